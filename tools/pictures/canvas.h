// Float RGB canvases for drawing the shipped pictures: supersampling, noise, distance fields.
#pragma once

#include <cstdint>
#include <vector>

// A picture being drawn: width x height pixels, row by row from the top, three floats each
// (red, green, blue on the 0..255 scale).
struct Canvas {
    int width = 0;           // pixels
    int height = 0;          // pixels
    std::vector<float> rgb;  // width * height * 3 channel values, 0..255
};

// A finished picture: 8-bit RGB, the form the files hold.
struct RgbImage {
    int width = 0;             // pixels
    int height = 0;            // pixels
    std::vector<uint8_t> rgb;  // width * height * 3 bytes: red, green, blue
};

// A fixed-seed pseudo-random sequence (xorshift32), so every run draws the same pictures.
struct Prng {
    uint32_t state;  // current state, never 0
};

struct Rgbf {
    float r, g, b;  // channel values, 0..255
};

Canvas canvas_make(int width, int height);
void canvas_set(Canvas& canvas, int x, int y, Rgbf colour);
Rgbf canvas_get(const Canvas& canvas, int x, int y);
// Averages each factor x factor block into one pixel (the supersampling step).
Canvas canvas_downsample(const Canvas& canvas, int factor);
// Same for a single-channel field of width x height values.
std::vector<float> field_downsample(const std::vector<float>& field, int width, int height, int factor);
// Downsamples a keyed picture: a pixel whose drawn coverage is below one half becomes pure black
// (transparent), any other takes the mean colour of its drawn samples and is kept off pure
// black. The key edge is then hard in the file, with no dark fringe; the renderer's bilinear
// sampling softens it on screen.
RgbImage canvas_downsample_keyed(const Canvas& canvas, const std::vector<float>& covered, int factor);
// Rounds to bytes, ties to even. Where keep_mask is non-empty and its value is at least 0.5 the
// pixel is kept off pure black (blue at least 1), so the colour key never punches a hole there.
RgbImage canvas_to_image(const Canvas& canvas, const std::vector<float>& keep_mask);

uint32_t prng_next(Prng& prng);
float prng_unit(Prng& prng);  // uniform in [0, 1)

// Smooth value noise over a grid of cell size pixels, summed over octaves (fractal), about 0..1.
// Deterministic for a seed; wraps around every period cells horizontally and vertically.
struct NoiseField {
    int period;                 // lattice cells before the pattern repeats
    std::vector<float> values;  // period * period lattice values, 0..1
};
NoiseField noise_make(uint32_t seed, int period);
float noise_at(const NoiseField& noise, float x, float y);
float noise_fractal(const NoiseField& noise, float x, float y, int octaves);

// Squared Euclidean distance from every cell to the nearest cell where seed is true.
std::vector<float> distance_squared(const std::vector<bool>& seed, int width, int height);

float clamp01(float v);
float smoothstep(float edge0, float edge1, float v);
Rgbf mix(Rgbf a, Rgbf b, float t);
Rgbf scale(Rgbf a, float s);
