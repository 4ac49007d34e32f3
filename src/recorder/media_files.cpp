// PNG frames deflated with libdeflate and a plain PCM WAV writer, both byte-for-byte deterministic.
#include "recorder/media_files.h"

#include <libdeflate.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace {

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// One PNG chunk: length, type, data and the CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    put_be32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    put_be32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

}  // namespace

// The frames are many: each row gets the Sub filter and the whole picture one fast deflate
// stream, which keeps the encoding well under a frame's time.
bool write_png(const char* path, const uint32_t* xrgb, int width, int height) {
    const size_t row_bytes = static_cast<size_t>(width) * 3 + 1;
    std::vector<uint8_t> rows(row_bytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &rows[row_bytes * static_cast<size_t>(y)];
        const uint32_t* src = xrgb + static_cast<size_t>(y) * width;
        row[0] = 1;  // Sub: each byte minus the same channel of the pixel to its left
        uint32_t left = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            row[1 + 3 * x] = static_cast<uint8_t>((p >> 16) - (left >> 16));
            row[2 + 3 * x] = static_cast<uint8_t>((p >> 8) - (left >> 8));
            row[3 + 3 * x] = static_cast<uint8_t>(p - left);
            left = p;
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
    if (!compressor) return false;
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(compressor, rows.size()));
    const size_t packed_size =
        libdeflate_zlib_compress(compressor, rows.data(), rows.size(), packed.data(), packed.size());
    libdeflate_free_compressor(compressor);
    if (packed_size == 0) return false;

    std::vector<uint8_t> file = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, adaptive filters, no interlace
    put_chunk(file, "IHDR", header.data(), header.size());
    put_chunk(file, "IDAT", packed.data(), packed_size);
    put_chunk(file, "IEND", nullptr, 0);

    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    if (std::fclose(f) == 0 && written) return true;
    std::remove(path);  // a cut-off frame is no frame
    return false;
}

namespace {

void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

constexpr int WAV_RATE = SOUND_RATE;

// The 44-byte RIFF header of a 44,100 Hz 16-bit stereo file holding frames frames (at most
// WAV_MAX_FRAMES).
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
    wav_header(h, std::min(wav.frames, WAV_MAX_FRAMES));
    bool ok = wav.frames <= WAV_MAX_FRAMES;
    ok = std::fseek(wav.file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, wav.file) == sizeof h && ok;
    ok = !std::ferror(wav.file) && ok;
    ok = std::fclose(wav.file) == 0 && ok;
    wav.file = nullptr;
    return ok;
}
