// Renders a module file to a 16-bit stereo 44.1 kHz WAV file with the intro's mixer settings.
//
// Usage: render_module IN.xm OUT.wav. Plays the song once (no repeat) and prints its length and
// the number of clipped samples, to check the mix by ear and by eye (sox OUT.wav -n spectrogram).
#include <libmodplug/modplug.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "whole_file.h"

namespace {

// Turns a module file into a WAV file held in memory and then written in one go. The input is read
// whole, mixed by libmodplug into 16-bit values in left, right order, and those values are both
// scanned for clipping and copied behind a hand-built RIFF header. The mixer settings have to be
// in force before the module is loaded. The exit code is 2 for wrong usage and 1 for a file or
// module that fails.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.xm OUT.wav\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> file;
    if (!read_whole_file("render_module", argv[1], file)) return 1;

    ModPlug_Settings settings;
    ModPlug_GetSettings(&settings);
    settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING | MODPLUG_ENABLE_NOISE_REDUCTION;
    settings.mChannels = 2;
    settings.mBits = 16;
    settings.mFrequency = 44100;
    settings.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    settings.mStereoSeparation = 128;
    settings.mMaxMixChannels = 32;
    settings.mReverbDepth = settings.mReverbDelay = settings.mBassAmount = settings.mBassRange = 0;
    settings.mSurroundDepth = settings.mSurroundDelay = 0;
    settings.mLoopCount = 0;
    // Must come before ModPlug_Load: libmodplug applies channels, bits, frequency and loop count
    // only to modules loaded afterwards.
    ModPlug_SetSettings(&settings);
    ModPlugFile* mod = ModPlug_Load(file.data(), static_cast<int>(file.size()));
    if (!mod) {
        std::fprintf(stderr, "render_module: %s is not a module the mixer accepts\n", argv[1]);
        return 1;
    }
    ModPlug_SetMasterVolume(mod, 512);
    std::vector<int16_t> pcm;
    std::vector<int16_t> block(8192);
    // ModPlug_Read counts in bytes and returns 0 at the end of the song. A full block is 16384
    // bytes, or 4096 stereo frames; got / 2 keeps stale values of a short last block out.
    for (int got; (got = ModPlug_Read(mod, block.data(), static_cast<int>(block.size() * 2))) > 0;)
        pcm.insert(pcm.end(), block.begin(), block.begin() + got / 2);
    ModPlug_Unload(mod);

    long clipped = 0;
    for (int16_t v : pcm) clipped += v == 32767 || v == -32768;
    std::vector<uint8_t> wav;
    const uint32_t data_bytes = static_cast<uint32_t>(pcm.size() * 2);
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data header make 36.
    put_u32(wav, 36 + data_bytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(wav, 16);
    put_u16(wav, 1);
    put_u16(wav, 2);
    put_u32(wav, 44100);
    put_u32(wav, 44100 * 4);
    put_u16(wav, 4);
    put_u16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    put_u32(wav, data_bytes);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    wav.insert(wav.end(), bytes, bytes + data_bytes);
    FILE* out = std::fopen(argv[2], "wb");
    // fclose is checked too, because buffered bytes may reach the disk only then.
    if (!out || std::fwrite(wav.data(), 1, wav.size(), out) != wav.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "render_module: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%.2f s, %ld clipped samples\n", static_cast<double>(pcm.size()) / 2 / 44100, clipped);
    return 0;
}
