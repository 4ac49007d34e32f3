// PNG frames through libpng and a plain PCM WAV writer, both byte-for-byte deterministic.
#include "recorder/media_files.h"

#include <png.h>

#include <algorithm>
#include <vector>

bool write_png(const char* path, const uint32_t* xrgb, int width, int height) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        // Fast settings: the frames are many and mostly smooth gradients.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            const uint32_t* src = xrgb + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                row[x * 3 + 0] = static_cast<png_byte>(src[x] >> 16);
                row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
                row[x * 3 + 2] = static_cast<png_byte>(src[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    return std::fclose(f) == 0 && ok;
}

namespace {

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

constexpr int WAV_RATE = 44100;

// The 44-byte RIFF header of a 44,100 Hz 16-bit stereo file holding frames frames.
void wav_header(unsigned char* h, uint64_t frames) {
    uint32_t data = static_cast<uint32_t>(frames * 4);
    std::fill(h, h + 44, 0);
    std::copy_n("RIFF", 4, h);
    put32(h + 4, 36 + data);
    std::copy_n("WAVEfmt ", 8, h + 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 2);
    put32(h + 24, WAV_RATE);
    put32(h + 28, WAV_RATE * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    put32(h + 40, data);
}

}  // namespace

bool wav_open(WavFile& wav, const char* path) {
    wav.file = std::fopen(path, "wb");
    wav.frames = 0;
    if (!wav.file) return false;
    unsigned char h[44];
    wav_header(h, 0);
    return std::fwrite(h, 1, sizeof h, wav.file) == sizeof h;
}

void wav_write(WavFile& wav, const int16_t* samples, int frames) {
    if (!wav.file || frames <= 0) return;
    unsigned char buf[4096];
    for (int i = 0; i < frames * 2;) {
        int n = 0;
        for (; n < static_cast<int>(sizeof buf) && i < frames * 2; n += 2, ++i)
            put16(buf + n, static_cast<uint16_t>(samples[i]));
        std::fwrite(buf, 1, n, wav.file);
    }
    wav.frames += frames;
}

bool wav_close(WavFile& wav) {
    if (!wav.file) return false;
    unsigned char h[44];
    wav_header(h, wav.frames);
    bool ok = std::fseek(wav.file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, wav.file) == sizeof h;
    ok = !std::ferror(wav.file) && ok;
    ok = std::fclose(wav.file) == 0 && ok;
    wav.file = nullptr;
    return ok;
}
