// PNG frames deflated with libdeflate and a plain PCM WAV writer, both byte-for-byte deterministic.
#include "recorder/media_files.h"

#include <libdeflate.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace {

void put_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Writes one PNG chunk: length, type, data and the CRC of type and data.
bool put_chunk(FILE* f, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8], tail[4];
    put_be32(head, static_cast<uint32_t>(size));
    std::copy_n(type, 4, head + 4);
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (size) crc = libdeflate_crc32(crc, data, size);
    put_be32(tail, crc);
    return std::fwrite(head, 1, sizeof head, f) == sizeof head &&
           (size == 0 || std::fwrite(data, 1, size, f) == size) &&
           std::fwrite(tail, 1, sizeof tail, f) == sizeof tail;
}

}  // namespace

void png_encoder_free(PngEncoder& encoder) {
    if (encoder.compressor) libdeflate_free_compressor(encoder.compressor);
    encoder = PngEncoder{};
}

// The frames are many: each row gets the Sub filter and the whole picture one fast deflate
// stream, which keeps the encoding well under a frame's time.
bool write_png(PngEncoder& encoder, const char* path, const uint32_t* xrgb, int width, int height) {
    const size_t row_bytes = static_cast<size_t>(width) * 3 + 1;
    encoder.rows.resize(row_bytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &encoder.rows[row_bytes * static_cast<size_t>(y)];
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
    if (!encoder.compressor) encoder.compressor = libdeflate_alloc_compressor(1);
    if (!encoder.compressor) return false;
    encoder.packed.resize(libdeflate_zlib_compress_bound(encoder.compressor, encoder.rows.size()));
    const size_t packed_size =
        libdeflate_zlib_compress(encoder.compressor, encoder.rows.data(), encoder.rows.size(),
                                 encoder.packed.data(), encoder.packed.size());
    if (packed_size == 0) return false;

    static const uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    uint8_t header[13];
    put_be32(header, static_cast<uint32_t>(width));
    put_be32(header + 4, static_cast<uint32_t>(height));
    const uint8_t format[5] = {8, 2, 0, 0, 0};  // 8-bit RGB, deflate, adaptive filters, no interlace
    std::copy_n(format, 5, header + 8);

    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(SIGNATURE, 1, sizeof SIGNATURE, f) == sizeof SIGNATURE &&
                         put_chunk(f, "IHDR", header, sizeof header) &&
                         put_chunk(f, "IDAT", encoder.packed.data(), packed_size) &&
                         put_chunk(f, "IEND", nullptr, 0);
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
