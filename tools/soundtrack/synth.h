// Sound synthesis for the soundtrack's instruments: an exact sine table, noise, additive tones.
//
// Everything is computed with additions and multiplications of floats only (no library sine or
// exponential), so the samples, and with them the module's bytes, are the same on every machine.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t SYNTH_TABLE_SIZE = 65536;  // sine table entries per turn

// Sine of index / SYNTH_TABLE_SIZE turns (index taken modulo the table size).
float synth_sine(uint64_t index);

// Sine of a phase in turns (any value; only the fraction counts), interpolated from the table.
float synth_sine_turns(float turns);

// Noise generator state (xorshift).
struct SynthNoise {
    uint32_t state = 0x2545F491u;  // generator state, never 0
};

// A uniform value in [-1, 1).
float synth_noise(SynthNoise& noise);

// exp(-x) for x >= 0, from a power series on a reduced argument (deterministic).
float synth_decay(float x);

// One partial of an additive tone: harmonic `harmonic` of an oscillator that runs `cycles` whole
// cycles in the loop, at amplitude `amplitude`.
struct SynthPartial {
    uint32_t cycles;    // oscillator cycles per loop length
    uint32_t harmonic;  // harmonic number, 1 = fundamental
    float amplitude;    // linear amplitude
    uint32_t phase;     // start phase in table entries
};

// A periodic tone of `frames` frames made of the partials; every partial fits a whole number of
// cycles into `loop_frames` (a power of two dividing the table size), so the tone loops seamlessly.
std::vector<float> synth_additive(const std::vector<SynthPartial>& partials, uint32_t frames,
                                  uint32_t loop_frames);

// Scales the signal so its largest magnitude is `peak` (0..1) and converts it to 16-bit values.
std::vector<int16_t> synth_pcm(const std::vector<float>& signal, float peak);
