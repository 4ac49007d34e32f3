// Sound synthesis primitives: sine table, noise, decay curve, additive tones, PCM conversion.
#include "synth.h"

#include <cmath>

namespace {

// Builds instrument waveforms as float signals and turns them into 16-bit samples. Tones are sums
// of steps through one shared sine table, which is filled on first use and only read after that.
// Noise keeps its state with the caller, so equal starting states give equal sequences. synth_pcm
// comes last, since it needs the whole signal to find its peak.
constexpr float SYNTH_PI = 3.14159265358979f;

// Table of one turn, built from the Taylor series of sine on the first quarter and mirrored.
struct SynthTable {
    std::vector<float> values;  // SYNTH_TABLE_SIZE entries, sin(2 pi i / size)
};

float taylor_sine(float x) {  // |x| <= pi / 2
    const float x2 = x * x;
    float term = x;
    float sum = x;
    for (int n = 1; n < 10; ++n) {
        // Each term comes from the one before: n = 1 gives -x^3 / 6, n = 2 gives x^5 / 120, and
        // the last is x^19.
        term = -term * x2 / static_cast<float>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

const SynthTable& synth_table() {
    static const SynthTable table = [] {
        SynthTable t;
        t.values.resize(SYNTH_TABLE_SIZE);
        const uint32_t quarter = SYNTH_TABLE_SIZE / 4;
        for (uint32_t i = 0; i <= quarter; ++i) {
            const float v =
                taylor_sine(SYNTH_PI * 0.5f * static_cast<float>(i) / static_cast<float>(quarter));
            t.values[i] = v;
            // With quarter = 16384, i = 1 fills entries 1, 32767, 32769 and 65535.
            t.values[(2 * quarter - i) % SYNTH_TABLE_SIZE] = v;
            t.values[(2 * quarter + i) % SYNTH_TABLE_SIZE] = -v;
            t.values[(4 * quarter - i) % SYNTH_TABLE_SIZE] = -v;
        }
        // The mirrored writes for i = 0 leave negative zero here and at half a turn.
        t.values[0] = 0.0f;
        t.values[2 * quarter] = 0.0f;
        return t;
    }();
    return table;
}

}  // namespace

float synth_sine(uint64_t index) { return synth_table().values[index % SYNTH_TABLE_SIZE]; }

float synth_sine_turns(float turns) {
    const float fraction = turns - std::floor(turns);
    const float position = fraction * static_cast<float>(SYNTH_TABLE_SIZE);
    // For -0.25 turns the fraction is 0.75 and i is 49152. Entry i + 1 may be 65536, which
    // synth_sine wraps to 0.
    const uint32_t i = static_cast<uint32_t>(position);
    const float t = position - static_cast<float>(i);
    return synth_sine(i) * (1.0f - t) + synth_sine(i + 1) * t;
}

float synth_noise(SynthNoise& noise) {
    uint32_t x = noise.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    noise.state = x;
    // The top 24 bits fit a float exactly; dividing by 2^23 gives [0, 2) before the shift down.
    return static_cast<float>(x >> 8) / 8388608.0f - 1.0f;
}

float synth_decay(float x) {
    // exp(-x) = exp(-x / 64) ^ 64: the series converges fast on the small argument.
    const float y = -x / 64.0f;
    float term = 1.0f;
    float sum = 1.0f;
    for (int n = 1; n < 8; ++n) {
        term = term * y / static_cast<float>(n);
        sum += term;
    }
    // Six squarings give the 64th power.
    for (int i = 0; i < 6; ++i) sum = sum * sum;
    return sum;
}

std::vector<float> synth_additive(const std::vector<SynthPartial>& partials, uint32_t frames,
                                  uint32_t loop_frames) {
    std::vector<float> out(frames, 0.0f);
    const uint64_t step = SYNTH_TABLE_SIZE / loop_frames;
    for (const SynthPartial& p : partials) {
        // With loop_frames 256, step is 256; 2 cycles at harmonic 3 advance 1536 entries a frame,
        // so 256 frames make exactly 6 turns.
        const uint64_t rate = static_cast<uint64_t>(p.cycles) * p.harmonic * step;
        for (uint32_t i = 0; i < frames; ++i) out[i] += p.amplitude * synth_sine(rate * i + p.phase);
    }
    return out;
}

std::vector<int16_t> synth_pcm(const std::vector<float>& signal, float peak) {
    float top = 0.0f;
    for (float v : signal) top = std::fmax(top, std::fabs(v));
    // Silence gets scale 0 instead of a division by zero.
    const float scale = top > 0.0f ? peak * 32767.0f / top : 0.0f;
    std::vector<int16_t> pcm(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) pcm[i] = static_cast<int16_t>(std::lrintf(signal[i] * scale));
    return pcm;
}
