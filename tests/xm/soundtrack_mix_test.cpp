// The soundtrack's mix as the intro plays it: each voice rendered alone and measured for loudness
// (EBU R 128: K-weighted, gated), and the whole song for its loudness range and true peak.
#include <gtest/gtest.h>
#include <libmodplug/modplug.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "compose.h"

namespace {

constexpr int RATE = 44100;
constexpr double PI = 3.14159265358979323846;

// The song rendered with the intro's mixer settings, once through: interleaved stereo, -1..1.
std::vector<double> render(const XmModule& module) {
    const std::vector<uint8_t> bytes = xm_bytes(module);
    ModPlug_Settings settings;
    ModPlug_GetSettings(&settings);
    settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING | MODPLUG_ENABLE_NOISE_REDUCTION;
    settings.mChannels = 2;
    settings.mBits = 16;
    settings.mFrequency = RATE;
    settings.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    settings.mStereoSeparation = 128;
    settings.mMaxMixChannels = 32;
    settings.mReverbDepth = settings.mReverbDelay = settings.mBassAmount = settings.mBassRange = 0;
    settings.mSurroundDepth = settings.mSurroundDelay = 0;
    settings.mLoopCount = 0;
    ModPlug_SetSettings(&settings);
    std::vector<double> out;
    ModPlugFile* mp = ModPlug_Load(bytes.data(), static_cast<int>(bytes.size()));
    if (!mp) return out;
    ModPlug_SetMasterVolume(mp, 512);
    std::vector<int16_t> block(8192);
    for (int got; (got = ModPlug_Read(mp, block.data(), static_cast<int>(block.size() * 2))) > 0 &&
                  out.size() < 400u * RATE * 2;) {
        for (int i = 0; i < got / 2; ++i) out.push_back(block[i] / 32768.0);
    }
    ModPlug_Unload(mp);
    return out;
}

// A second-order section, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The K-weighting of ITU-R BS.1770 at RATE: a high shelf (+4 dB above about 1.7 kHz) and a
// high-pass near 38 Hz. Returns the weighted signal's square summed over both channels, per frame.
std::vector<double> weighted_power(const std::vector<double>& stereo) {
    const double shelf_k = std::tan(PI * 1681.974450955533 / RATE), shelf_q = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    const double shelf_a0 = 1 + shelf_k / shelf_q + shelf_k * shelf_k;
    const Biquad shelf{
        (vh + vb * shelf_k / shelf_q + shelf_k * shelf_k) / shelf_a0, 2 * (shelf_k * shelf_k - vh) / shelf_a0,
        (vh - vb * shelf_k / shelf_q + shelf_k * shelf_k) / shelf_a0, 2 * (shelf_k * shelf_k - 1) / shelf_a0,
        (1 - shelf_k / shelf_q + shelf_k * shelf_k) / shelf_a0};
    const double pass_k = std::tan(PI * 38.13547087602444 / RATE), pass_q = 0.5003270373238773;
    const double pass_a0 = 1 + pass_k / pass_q + pass_k * pass_k;
    const Biquad pass{1, -2, 1, 2 * (pass_k * pass_k - 1) / pass_a0,
                      (1 - pass_k / pass_q + pass_k * pass_k) / pass_a0};
    Biquad filters[2][2] = {{shelf, pass}, {shelf, pass}};
    std::vector<double> power(stereo.size() / 2, 0.0);
    for (size_t i = 0; i < power.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            const double y = filters[c][1].step(filters[c][0].step(stereo[2 * i + c]));
            power[i] += y * y;
        }
    }
    return power;
}

double to_lufs(double mean_power) { return -0.691 + 10 * std::log10(mean_power); }

// Mean powers of windows of `window` s every `hop` s.
std::vector<double> windows(const std::vector<double>& power, double window, double hop) {
    const size_t length = static_cast<size_t>(window * RATE), step = static_cast<size_t>(hop * RATE);
    std::vector<double> means;
    for (size_t start = 0; start + length <= power.size(); start += step) {
        double sum = 0;
        for (size_t i = start; i < start + length; ++i) sum += power[i];
        means.push_back(sum / static_cast<double>(length));
    }
    return means;
}

// Blocks above the absolute gate (-70 LUFS) and then above `relative` LU under their mean.
std::vector<double> gated(const std::vector<double>& blocks, double relative) {
    std::vector<double> loud;
    for (double b : blocks)
        if (to_lufs(b) > -70) loud.push_back(b);
    if (loud.empty()) return loud;
    double mean = 0;
    for (double b : loud) mean += b / static_cast<double>(loud.size());
    std::vector<double> kept;
    for (double b : loud)
        if (to_lufs(b) > to_lufs(mean) + relative) kept.push_back(b);
    return kept;
}

// Integrated loudness, LUFS: 400 ms blocks every 100 ms, gated at -10 LU.
double integrated_loudness(const std::vector<double>& stereo) {
    const std::vector<double> blocks = gated(windows(weighted_power(stereo), 0.4, 0.1), -10);
    if (blocks.empty()) return -HUGE_VAL;
    double mean = 0;
    for (double b : blocks) mean += b / static_cast<double>(blocks.size());
    return to_lufs(mean);
}

// Loudness range, LU: the spread from the 10th to the 95th percentile of the 3 s loudness,
// gated at -20 LU.
double loudness_range(const std::vector<double>& stereo) {
    std::vector<double> blocks = gated(windows(weighted_power(stereo), 3.0, 0.1), -20);
    if (blocks.empty()) return 0;
    std::sort(blocks.begin(), blocks.end());
    const auto at = [&](double p) { return to_lufs(blocks[static_cast<size_t>(p * (blocks.size() - 1))]); };
    return at(0.95) - at(0.10);
}

// The highest level between the samples too, dBFS: each channel upsampled four times with a
// windowed sinc.
double true_peak(const std::vector<double>& stereo) {
    constexpr int TAPS = 12;  // on each side
    double taps[4][2 * TAPS];
    for (int phase = 0; phase < 4; ++phase) {
        for (int k = 0; k < 2 * TAPS; ++k) {
            const double t = (k - TAPS + 1) - phase / 4.0;  // distance from the sample, in samples
            const double sinc = t == 0 ? 1 : std::sin(PI * t) / (PI * t);
            taps[phase][k] = sinc * (0.5 + 0.5 * std::cos(PI * t / TAPS));
        }
    }
    const size_t frames = stereo.size() / 2;
    double peak = 0;
    for (size_t i = TAPS; i + TAPS < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            for (int phase = 0; phase < 4; ++phase) {
                double v = 0;
                for (int k = 0; k < 2 * TAPS; ++k) v += taps[phase][k] * stereo[2 * (i - TAPS + 1 + k) + c];
                peak = std::max(peak, std::fabs(v));
            }
        }
    }
    return 20 * std::log10(peak);
}

}  // namespace

// Kick, snare and hats within reach of each other, and the bass under the melody.
TEST(SoundtrackMix, VoicesKeepTheirBalance) {
    const XmModule m = compose_module();
    std::map<std::string, double> lufs;
    for (const ComposeVoice& voice : compose_voices())
        lufs[voice.name] = integrated_loudness(render(compose_solo(m, voice)));
    for (const auto& [name, level] : lufs) std::printf("%-8s %6.1f LUFS\n", name.c_str(), level);
    EXPECT_NEAR(lufs["snare"], lufs["kick"], 6.0);
    EXPECT_GT(lufs["hat"], lufs["kick"] - 15.0) << "the hats are lost";
    double loudest_other = -HUGE_VAL;
    for (const auto& [name, level] : lufs)
        if (name != "bass") loudest_other = std::max(loudest_other, level);
    EXPECT_LT(lufs["bass"], loudest_other) << "the bass leads the mix";
}

// Quiet and loud sections far enough apart to be heard as such, and no overshoot between the
// samples when the output is converted to sound.
TEST(SoundtrackMix, SongHasARangeOfLoudnessAndHeadroom) {
    const std::vector<double> song = render(compose_module());
    ASSERT_GT(song.size(), 90u * RATE * 2);
    const double range = loudness_range(song);
    const double peak = true_peak(song);
    std::printf("loudness %.1f LUFS, range %.1f LU, true peak %.2f dBFS\n", integrated_loudness(song), range,
                peak);
    EXPECT_GE(range, 6.0);
    EXPECT_LT(peak, -1.0);
}
