// The soundtrack's instruments: tones from additive synthesis, drums from noise and pitch sweeps.
//
// Tuning: a tone whose cycle is 32 * 2^m frames carries relative note 12 * m, so every tonal
// instrument plays note C-4 at 8363 / 32 Hz (261.3 Hz) and all of them agree with each other.
// Drums are made at DRUM_RATE and carry relative note 24, so note C-4 plays them at that rate.
#include <cmath>

#include "compose.h"
#include "synth.h"

namespace {

constexpr float DRUM_RATE = 33452.0f;       // frames per second of drum samples at C-4
constexpr float BASE_HZ = 8363.0f / 32.0f;  // pitch of note C-4
constexpr float TOP_HZ = 14000.0f;          // highest partial allowed at the highest note played
constexpr float SAMPLE_PEAK = 0.9f;         // peak level of every sample

// Pitch in Hz of an XM note.
float note_hz(int note) {
    float hz = BASE_HZ;
    int steps = note - XM_NOTE_C4;
    const float semitone = 1.05946309f;
    for (; steps > 0; --steps) hz *= semitone;
    for (; steps < 0; ++steps) hz /= semitone;
    return hz;
}

// Highest harmonic that stays below TOP_HZ at the note, and below the cycle's limit.
uint32_t harmonic_limit(int top_note, uint32_t period) {
    uint32_t h = static_cast<uint32_t>(TOP_HZ / note_hz(top_note));
    if (h > period / 2 - 1) h = period / 2 - 1;
    return h < 1 ? 1 : h;
}

// A sawtooth's partials through a gentle low-pass at harmonic `cutoff`, for an oscillator that
// runs `cycles` cycles per loop.
void add_saw(std::vector<SynthPartial>& out, uint32_t cycles, uint32_t top, float cutoff, float level,
             uint32_t phase_seed) {
    for (uint32_t h = 1; h <= top; ++h) {
        const float r = static_cast<float>(h) / cutoff;
        const float a = level / static_cast<float>(h) / (1.0f + r * r * r * r);
        out.push_back({cycles, h, a, (phase_seed * h * 7919u) % SYNTH_TABLE_SIZE});
    }
}

// A square wave's partials (odd harmonics) through the same low-pass.
void add_square(std::vector<SynthPartial>& out, uint32_t cycles, uint32_t top, float cutoff, float level) {
    for (uint32_t h = 1; h <= top; h += 2) {
        const float r = static_cast<float>(h) / cutoff;
        out.push_back({cycles, h, level / static_cast<float>(h) / (1.0f + r * r * r * r), 0});
    }
}

XmSample tone_sample(const char* name, const std::vector<float>& signal, uint32_t loop_start,
                     uint32_t loop_length, int octaves_down) {
    XmSample s;
    s.name = name;
    s.data = synth_pcm(signal, SAMPLE_PEAK);
    s.loop = XM_LOOP_FORWARD;
    s.loop_start = loop_start;
    s.loop_length = loop_length;
    s.relative_note = static_cast<int8_t>(12 * octaves_down);
    return s;
}

XmEnvelope envelope(std::vector<XmEnvelopePoint> points, int sustain) {
    XmEnvelope e;
    e.on = true;
    e.points = std::move(points);
    e.sustain = sustain;
    return e;
}

// Plays sample 0 below `split`, sample 1 from it upwards.
void split_map(XmInstrument& ins, int split) {
    for (int n = 1; n <= 96; ++n) ins.note_sample[n - 1] = n < split ? 0 : 1;
}

// Lead: two slightly detuned saw-square mixes, a soft low-pass; a brighter sample for the lower
// notes and a darker one from C-6 up, so that no partial folds back at the top.
XmInstrument lead() {
    constexpr uint32_t PERIOD = 64, LOOP = 8192, CYCLES = LOOP / PERIOD;
    XmInstrument ins;
    ins.name = "lead";
    const int splits[2][2] = {{70, 13}, {82, 8}};  // highest note, low-pass harmonic
    for (const auto& split : splits) {
        std::vector<SynthPartial> p;
        const uint32_t top = harmonic_limit(split[0], PERIOD);
        add_saw(p, CYCLES, top, static_cast<float>(split[1]), 0.6f, 0);
        add_square(p, CYCLES + 1, top, static_cast<float>(split[1]), 0.5f);
        ins.samples.push_back(tone_sample("lead", synth_additive(p, LOOP, LOOP), 0, LOOP, 1));
    }
    split_map(ins, 71);
    ins.volume_envelope = envelope({{0, 0}, {2, 64}, {14, 50}, {60, 44}}, 3);
    ins.fadeout = 0x400;
    ins.vibrato_type = 0;
    ins.vibrato_sweep = 40;
    ins.vibrato_depth = 3;
    ins.vibrato_rate = 12;
    return ins;
}

// Bass: a saw with a sine under it whose brightness falls after the attack (a plucked filter),
// then one looped cycle at the final brightness.
XmInstrument bass() {
    constexpr uint32_t PERIOD = 256, ATTACK = 4096;
    const uint32_t top = harmonic_limit(40, PERIOD);
    std::vector<float> signal(ATTACK + PERIOD, 0.0f);
    for (uint32_t i = 0; i < ATTACK + PERIOD; ++i) {
        const float t = i < ATTACK ? 1.0f - static_cast<float>(i) / ATTACK : 0.0f;
        const float cutoff = 3.0f + 22.0f * t * t * t;
        float v = 0.0f;
        for (uint32_t h = 1; h <= top; ++h) {
            const float r = static_cast<float>(h) / cutoff;
            v += synth_sine(static_cast<uint64_t>(h) * i * (SYNTH_TABLE_SIZE / PERIOD)) /
                 static_cast<float>(h) / (1.0f + r * r * r * r);
        }
        signal[i] = v + 0.6f * synth_sine(static_cast<uint64_t>(i) * (SYNTH_TABLE_SIZE / PERIOD));
    }
    XmInstrument ins;
    ins.name = "bass";
    ins.samples.push_back(tone_sample("bass", signal, ATTACK, PERIOD, 3));
    ins.volume_envelope = envelope({{0, 64}, {8, 54}, {40, 44}}, 2);
    ins.fadeout = 0x1000 - 1;
    return ins;
}

// Pad: three saws a few cents apart (127, 128 and 129 cycles in the loop), dark and wide.
XmInstrument pad() {
    constexpr uint32_t PERIOD = 128, LOOP = 16384, CYCLES = LOOP / PERIOD;
    std::vector<SynthPartial> p;
    const uint32_t top = harmonic_limit(58, PERIOD);
    add_saw(p, CYCLES - 1, top, 7.0f, 1.0f, 3);
    add_saw(p, CYCLES, top, 7.0f, 1.0f, 0);
    add_saw(p, CYCLES + 1, top, 7.0f, 1.0f, 11);
    XmInstrument ins;
    ins.name = "pad";
    ins.samples.push_back(tone_sample("pad", synth_additive(p, LOOP, LOOP), 0, LOOP, 2));
    ins.volume_envelope = envelope({{0, 0}, {10, 56}, {40, 48}}, 2);
    ins.fadeout = 0x300;
    return ins;
}

// Arpeggio: a bright pluck (square and a little saw) whose upper partials die away quickly.
XmInstrument arp() {
    constexpr uint32_t PERIOD = 64, ATTACK = 2048;
    const uint32_t top = harmonic_limit(80, PERIOD);
    std::vector<float> signal(ATTACK + PERIOD, 0.0f);
    for (uint32_t i = 0; i < ATTACK + PERIOD; ++i) {
        const float t = i < ATTACK ? 1.0f - static_cast<float>(i) / ATTACK : 0.0f;
        const float cutoff = 4.5f + 12.0f * t * t;
        float v = 0.0f;
        for (uint32_t h = 1; h <= top; ++h) {
            const float r = static_cast<float>(h) / cutoff;
            const float weight = (h % 2 ? 1.0f : 0.3f) / static_cast<float>(h);
            v += weight * synth_sine(static_cast<uint64_t>(h) * i * (SYNTH_TABLE_SIZE / PERIOD)) /
                 (1.0f + r * r * r * r);
        }
        signal[i] = v;
    }
    XmInstrument ins;
    ins.name = "arp";
    ins.samples.push_back(tone_sample("arp", signal, ATTACK, PERIOD, 1));
    ins.volume_envelope = envelope({{0, 64}, {3, 46}, {12, 22}, {30, 8}, {60, 0}}, -1);
    ins.fadeout = 0x800;
    return ins;
}

XmInstrument drum(const char* name, const std::vector<float>& signal, bool sixteen_bit) {
    XmInstrument ins;
    ins.name = name;
    XmSample s;
    s.name = name;
    s.data = synth_pcm(signal, SAMPLE_PEAK);
    s.sixteen_bit = sixteen_bit;
    s.relative_note = 24;
    ins.samples.push_back(s);
    return ins;
}

// Kick: a sine falling from 160 Hz to 46 Hz, with a click of noise at its start.
XmInstrument kick() {
    const uint32_t frames = static_cast<uint32_t>(0.42f * DRUM_RATE);
    std::vector<float> signal(frames);
    SynthNoise noise;
    float phase = 0.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / DRUM_RATE;
        const float hz = 46.0f + 114.0f * synth_decay(t / 0.035f);
        phase += hz / DRUM_RATE;
        const float body = synth_sine_turns(phase) * synth_decay(t / 0.22f);
        const float click = synth_noise(noise) * synth_decay(t / 0.003f) * 0.5f;
        float v = body + click;
        v = v / (1.0f + 0.4f * std::fabs(v));  // soft saturation for punch
        signal[i] = v * (i + 64 > frames ? static_cast<float>(frames - i) / 64.0f : 1.0f);
    }
    return drum("kick", signal, true);
}

// Snare: a short falling tone for the body and band-limited noise for the rattle.
XmInstrument snare() {
    const uint32_t frames = static_cast<uint32_t>(0.3f * DRUM_RATE);
    std::vector<float> signal(frames);
    SynthNoise noise;
    noise.state = 0x9E3779B9u;
    float phase = 0.0f, low = 0.0f, previous = 0.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / DRUM_RATE;
        phase += (175.0f + 60.0f * synth_decay(t / 0.01f)) / DRUM_RATE;
        const float body = synth_sine_turns(phase) * synth_decay(t / 0.05f);
        const float n = synth_noise(noise);
        low += 0.45f * (n - low);           // low-pass near 4 kHz
        const float band = low - previous;  // then a first difference: removes the lows
        previous = low;
        // Saturated, so that its level follows the rattle's body rather than its first peak.
        const float v = 1.6f * body + 3.2f * band * synth_decay(t / 0.14f);
        signal[i] = v / (1.0f + 0.8f * std::fabs(v));
    }
    return drum("snare", signal, false);
}

// Hi-hat: high-passed noise with a short (closed) or longer (open) decay.
std::vector<float> hat_signal(float seconds, float decay, uint32_t seed) {
    const uint32_t frames = static_cast<uint32_t>(seconds * DRUM_RATE);
    std::vector<float> signal(frames);
    SynthNoise noise;
    noise.state = seed;
    float a = 0.0f, b = 0.0f;
    for (uint32_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / DRUM_RATE;
        const float n = synth_noise(noise);
        const float high = n - a;  // first difference, twice: a steep high-pass
        a = n;
        const float higher = high - b;
        b = high;
        signal[i] = higher * synth_decay(t / decay);
    }
    return signal;
}

// Crash: 0.4 s of bright noise looped, shaped by a long volume envelope.
XmInstrument crash() {
    std::vector<float> signal = hat_signal(0.4f, 1000.0f, 0x1234567u);
    XmInstrument ins = drum("crash", signal, false);
    ins.samples[0].loop = XM_LOOP_FORWARD;
    ins.samples[0].loop_length = static_cast<uint32_t>(signal.size());
    ins.volume_envelope = envelope({{0, 64}, {12, 40}, {60, 16}, {140, 4}, {200, 0}}, -1);
    return ins;
}

}  // namespace

std::vector<XmInstrument> compose_instruments() {
    std::vector<XmInstrument> list = {lead(), bass(), pad(), arp(), kick(), snare(), {}, {}, crash()};
    list[INS_HAT - 1] = drum("hat", hat_signal(0.09f, 0.03f, 0xBADC0DEu), false);
    list[INS_OPEN_HAT - 1] = drum("open hat", hat_signal(0.35f, 0.12f, 0xC0FFEEu), false);
    return list;
}
