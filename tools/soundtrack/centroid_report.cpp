// Prints how a stretch of a rendered song spreads over the spectrum: the spectral centroid
// (the power-weighted mean frequency) and the share of the power below 5 kHz.
//
// Usage: centroid_report IN.wav [FROM_S TO_S]. IN.wav is 16-bit stereo as render_module writes it;
// the channels are mixed to mono and analysed in Hann-windowed blocks of 4,096 frames.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "whole_file.h"

namespace {

constexpr int BLOCK = 4096;
constexpr double PI = 3.14159265358979323846;

// In-place radix-2 transform of BLOCK values.
void fft(std::vector<std::complex<double>>& a) {
    const int n = static_cast<int>(a.size());
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * PI / len);
        for (int i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (int k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s IN.wav [FROM_S TO_S]\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> file;
    if (!read_whole_file("centroid_report", argv[1], file)) return 1;
    // A canonical 44-byte header: PCM, 2 channels, 16 bits.
    if (file.size() < 44 || std::memcmp(file.data(), "RIFF", 4) != 0 || le32(&file[24]) == 0 ||
        file[22] != 2 || file[34] != 16) {
        std::fprintf(stderr, "centroid_report: %s is not 16-bit stereo WAV\n", argv[1]);
        return 1;
    }
    const double rate = le32(&file[24]);
    const size_t frames = (file.size() - 44) / 4;
    size_t from = 0, to = frames;
    if (argc == 4) {
        from = static_cast<size_t>(std::atof(argv[2]) * rate);
        to = std::min(frames, static_cast<size_t>(std::atof(argv[3]) * rate));
    }
    std::vector<double> power(BLOCK / 2 + 1, 0.0);
    std::vector<std::complex<double>> block(BLOCK);
    for (size_t start = from; start + BLOCK <= to; start += BLOCK / 2) {
        for (int i = 0; i < BLOCK; ++i) {
            const uint8_t* p = &file[44 + (start + i) * 4];
            const double mono =
                (static_cast<int16_t>(p[0] | p[1] << 8) + static_cast<int16_t>(p[2] | p[3] << 8)) / 65536.0;
            block[i] = mono * (0.5 - 0.5 * std::cos(2 * PI * i / BLOCK));
        }
        fft(block);
        for (int k = 0; k <= BLOCK / 2; ++k) power[k] += std::norm(block[k]);
    }
    double total = 0, weighted = 0, below = 0;
    for (int k = 1; k <= BLOCK / 2; ++k) {  // without the constant term
        const double hz = k * rate / BLOCK;
        total += power[k];
        weighted += power[k] * hz;
        if (hz < 5000) below += power[k];
    }
    if (total <= 0) {
        std::printf("silent\n");
        return 0;
    }
    std::printf("centroid %.0f Hz, %.1f %% of the power below 5 kHz\n", weighted / total,
                100 * below / total);
    return 0;
}
