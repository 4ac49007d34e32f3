// Float RGB canvases: set/get, box downsampling, rounding to bytes, value noise, distance fields.
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

// Pixels are drawn into a float canvas that starts black, then reduced block by block and rounded
// to bytes. Both downsamplers start from canvas_make; the keyed one also builds a mask for
// canvas_to_image, which keeps drawn pixels off the key colour. Noise starts with a seeded
// generator filling a lattice, which noise_at blends and noise_fractal samples at doubling
// frequencies. Distance fields come from running one line transform down the columns, then along
// the rows of that result.
Canvas canvas_make(int width, int height) {
    Canvas canvas;
    canvas.width = width;
    canvas.height = height;
    canvas.rgb.assign(static_cast<size_t>(width) * height * 3, 0.0f);
    return canvas;
}

void canvas_set(Canvas& canvas, int x, int y, Rgbf colour) {
    // Writes off the canvas are dropped, so shapes may overhang the edges; canvas_get instead
    // repeats the nearest edge pixel.
    if (x < 0 || y < 0 || x >= canvas.width || y >= canvas.height) return;
    float* p = &canvas.rgb[(static_cast<size_t>(y) * canvas.width + x) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
}

Rgbf canvas_get(const Canvas& canvas, int x, int y) {
    x = std::clamp(x, 0, canvas.width - 1);
    y = std::clamp(y, 0, canvas.height - 1);
    const float* p = &canvas.rgb[(static_cast<size_t>(y) * canvas.width + x) * 3];
    return {p[0], p[1], p[2]};
}

std::vector<float> field_downsample(const std::vector<float>& field, int width, int height, int factor) {
    // Integer division drops a partial block: width 10 with factor 4 gives 2 columns and leaves
    // the last 2 samples unread.
    int w = width / factor;
    int h = height / factor;
    std::vector<float> out(static_cast<size_t>(w) * h, 0.0f);
    float weight = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float sum = 0.0f;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    sum += field[static_cast<size_t>(y * factor + j) * width + x * factor + i];
                }
            }
            out[static_cast<size_t>(y) * w + x] = sum * weight;
        }
    }
    return out;
}

Canvas canvas_downsample(const Canvas& canvas, int factor) {
    Canvas out = canvas_make(canvas.width / factor, canvas.height / factor);
    float weight = 1.0f / static_cast<float>(factor * factor);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int j = 0; j < factor; ++j) {
                const float* row =
                    &canvas.rgb[(static_cast<size_t>(y * factor + j) * canvas.width + x * factor) * 3];
                // The block's samples lie side by side as r, g, b triples, so i % 3 picks the
                // channel; factor 8 walks 24 floats per row.
                for (int i = 0; i < factor * 3; ++i) sum[i % 3] += row[i];
            }
            canvas_set(out, x, y, {sum[0] * weight, sum[1] * weight, sum[2] * weight});
        }
    }
    return out;
}

RgbImage canvas_downsample_keyed(const Canvas& canvas, const std::vector<float>& covered, int factor) {
    Canvas out = canvas_make(canvas.width / factor, canvas.height / factor);
    std::vector<float> keep(static_cast<size_t>(out.width) * out.height, 0.0f);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            float sum[3] = {0.0f, 0.0f, 0.0f};
            float weight = 0.0f;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    size_t k = static_cast<size_t>(y * factor + j) * canvas.width + x * factor + i;
                    float c = covered[k];
                    weight += c;
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += canvas.rgb[k * 3 + ch] * c;
                }
            }
            // A skipped pixel keeps canvas_make's black and a keep value of 0, so it stays
            // transparent. This also prevents dividing by a zero weight below. With factor 8 the
            // limit is 32 of 64 samples.
            if (weight < 0.5f * static_cast<float>(factor * factor)) continue;
            // Dividing by the covered weight, not the block size, keeps undrawn black out of the
            // mean: 40 samples of red 200 among 64 give 200, not 125.
            canvas_set(out, x, y, {sum[0] / weight, sum[1] / weight, sum[2] / weight});
            keep[static_cast<size_t>(y) * out.width + x] = 1.0f;
        }
    }
    return canvas_to_image(out, keep);
}

RgbImage canvas_to_image(const Canvas& canvas, const std::vector<float>& keep_mask) {
    RgbImage image;
    image.width = canvas.width;
    image.height = canvas.height;
    image.rgb.resize(canvas.rgb.size());
    for (size_t i = 0; i < canvas.rgb.size(); ++i) {
        // Clamping comes before the byte cast, which would otherwise wrap 260 round to 4.
        float v = std::clamp(canvas.rgb[i], 0.0f, 255.0f);
        image.rgb[i] = static_cast<uint8_t>(std::lrintf(v));
    }
    if (!keep_mask.empty()) {
        for (size_t p = 0; p < keep_mask.size(); ++p) {
            uint8_t* px = &image.rgb[p * 3];
            // The test reads the rounded bytes, so a kept colour such as (0.3, 0.3, 0.3), which
            // rounds to black, is caught too and becomes (0, 0, 1).
            if (keep_mask[p] >= 0.5f && px[0] == 0 && px[1] == 0 && px[2] == 0) px[2] = 1;
        }
    }
    return image;
}

uint32_t prng_next(Prng& prng) {
    // Shifts and xors turn a zero state into zero again, so the sequence would stick there;
    // noise_make passes its seed straight in, so that must be nonzero as well.
    uint32_t x = prng.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    prng.state = x;
    return x;
}

// The top 24 bits fit a float exactly, so the largest result is 16777215 / 16777216; converting
// all 32 bits could round up to 1.
float prng_unit(Prng& prng) { return static_cast<float>(prng_next(prng) >> 8) * (1.0f / 16777216.0f); }

NoiseField noise_make(uint32_t seed, int period) {
    NoiseField noise;
    noise.period = period;
    Prng prng{seed};
    noise.values.resize(static_cast<size_t>(period) * period);
    for (float& v : noise.values) v = prng_unit(prng);
    return noise;
}

float noise_at(const NoiseField& noise, float x, float y) {
    float fx = std::floor(x);
    float fy = std::floor(y);
    int p = noise.period;
    // The remainder of a negative number is negative or zero in C++, hence the added period: cell
    // -1 with period 8 becomes 7.
    int x0 = ((static_cast<int>(fx) % p) + p) % p;
    int y0 = ((static_cast<int>(fy) % p) + p) % p;
    int x1 = (x0 + 1) % p;
    int y1 = (y0 + 1) % p;
    float tx = x - fx;
    float ty = y - fy;
    // Easing flattens the slope at lattice lines, hiding the grid's creases: 0.25 becomes 0.15625,
    // while 0, 0.5 and 1 stay put.
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    auto at = [&](int i, int j) { return noise.values[static_cast<size_t>(j) * p + i]; };
    float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
    float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
    return top + (bottom - top) * ty;
}

float noise_fractal(const NoiseField& noise, float x, float y, int octaves) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    float norm = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * noise_at(noise, x, y);
        norm += amplitude;
        // The octaves share one lattice, so the offsets keep them from lining up at the origin:
        // (0, 0) moves to (17, 31), then (51, 93). Whole-number steps also preserve the wrap at
        // each period.
        x = x * 2.0f + 17.0f;
        y = y * 2.0f + 31.0f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed amplitudes (0.875 for three octaves) keeps the lattice's range;
    // octaves must be at least 1, or this is 0 / 0.
    return sum / norm;
}

// One pass of the lower-envelope-of-parabolas distance transform along a line of n values.
static void distance_line(const std::vector<float>& f, int n, std::vector<float>& d) {
    const float inf = std::numeric_limits<float>::infinity();
    // v lists the positions whose parabolas form the envelope, left to right; v[k] is lowest
    // between z[k] and z[k + 1].
    std::vector<int> v(n);
    std::vector<float> z(n + 1);
    int k = 0;
    int first = 0;
    while (first < n && f[first] == inf) ++first;
    if (first == n) {
        std::fill(d.begin(), d.begin() + n, inf);
        return;
    }
    v[0] = first;
    z[0] = -inf;
    z[1] = inf;
    for (int q = first + 1; q < n; ++q) {
        // Infinite entries have no parabola, and subtracting two infinities would give NaN.
        if (f[q] == inf) continue;
        float s;
        for (;;) {
            int r = v[k];
            // Where the two parabolas cross: zeros at r = 0 and q = 4 give (16 - 0) / 8 = 2. If
            // that is at or before the start of the top one's span, the top one is hidden and gets
            // popped.
            s = ((f[q] + static_cast<float>(q) * q) - (f[r] + static_cast<float>(r) * r)) / (2.0f * (q - r));
            if (s <= z[k]) {  // z[0] is -inf, so this stops at k == 0
                --k;
            } else {
                break;
            }
        }
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = inf;
    }
    // Both q and the spans increase, so k only moves forward and the readout stays linear.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < static_cast<float>(q)) ++k;
        float dq = static_cast<float>(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

std::vector<float> distance_squared(const std::vector<bool>& seed, int width, int height) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> grid(static_cast<size_t>(width) * height);
    // Seeds start at 0 and the rest at infinity; with no seed at all, the whole result stays
    // infinite.
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = seed[i] ? 0.0f : inf;
    int longest = std::max(width, height);
    std::vector<float> f(longest);
    std::vector<float> d(longest);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) f[y] = grid[static_cast<size_t>(y) * width + x];
        distance_line(f, height, d);
        for (int y = 0; y < height; ++y) grid[static_cast<size_t>(y) * width + x] = d[y];
    }
    // Rows add the horizontal part to the column result: for a seed at (0, 0), cell (0, 4) holds
    // 16 after the columns, and (3, 4) then gets 9 + 16 = 25.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) f[x] = grid[static_cast<size_t>(y) * width + x];
        distance_line(f, width, d);
        for (int x = 0; x < width; ++x) grid[static_cast<size_t>(y) * width + x] = d[x];
    }
    return grid;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float v) {
    // The edges must differ, since their difference is the divisor.
    float t = clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// t is not clamped here; values outside 0..1 extrapolate past a or b.
Rgbf mix(Rgbf a, Rgbf b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgbf scale(Rgbf a, float s) { return {a.r * s, a.g * s, a.b * s}; }
