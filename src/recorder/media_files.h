// The recorder's output files: 800 x 600 PNG frames and a 16-bit stereo WAV file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct libdeflate_compressor;

// What encoding a PNG needs, kept from one frame to the next so that no frame allocates.
struct PngEncoder {
    std::vector<uint8_t> rows;                    // filtered rows
    std::vector<uint8_t> packed;                  // the deflated rows
    libdeflate_compressor* compressor = nullptr;  // made on first use
};
void png_encoder_free(PngEncoder& encoder);

// Writes an XRGB picture (blue in bits 0-7, top byte ignored) as an 8-bit RGB PNG. A file that
// could not be written whole is removed.
bool write_png(PngEncoder& encoder, const char* path, const uint32_t* xrgb, int width, int height);

// The most stereo frames a WAV file can say it holds: its sizes are 32-bit, the RIFF one counts
// the 36 header bytes after it, and a frame is 4 bytes.
constexpr uint64_t WAV_MAX_FRAMES = (UINT32_MAX - 36) / 4;

// A WAV file being written: the header is completed by wav_close.
struct WavFile {
    FILE* file = nullptr;  // open output, or null
    uint64_t frames = 0;   // stereo frames written so far
};

bool wav_open(WavFile& wav, const char* path);
void wav_write(WavFile& wav, const int16_t* samples, int frames);
// Fills in the sizes and closes; false when writing failed at any point or the frames are more
// than the header can hold.
bool wav_close(WavFile& wav);
