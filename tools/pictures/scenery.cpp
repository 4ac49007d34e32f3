// The effect pictures and the backdrop: glow, pointer spark, cloud, mountain range and night sky.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace {

constexpr int GLOW_SIZE = 128;        // pixels, square
constexpr int POINTER_SIZE = 48;      // pixels, square
constexpr int CLOUD_WIDTH = 256;      // pixels
constexpr int CLOUD_HEIGHT = 128;     // pixels
constexpr int MOUNTAIN_WIDTH = 256;   // pixels
constexpr int MOUNTAIN_HEIGHT = 64;   // pixels
constexpr int BACKDROP_WIDTH = 800;   // pixels
constexpr int BACKDROP_HEIGHT = 600;  // pixels

// The glow is light added to the sky behind it: where its key cuts it off, it is the sky's own
// colour at the height where it usually stands (mirrored from the pointer's start), so the cut
// does not show. It stays small, so that over a cloud it reads as a star, not as a plate.
constexpr int GLOW_SCREEN_TOP = 120;        // screen row of the picture's top row
constexpr float GLOW_HALO_RADIUS = 22.0f;   // pixels to where the round halo is gone
constexpr float GLOW_RAY_LENGTH = 44.0f;    // pixels from the middle to the tip of a long ray
constexpr float GLOW_CROSS_LENGTH = 26.0f;  // ... of a short diagonal ray
constexpr float GLOW_RAY_WIDTH = 14.0f;     // pixels from a ray's axis to its edge at its root
constexpr float GLOW_CUT = 0.015f;          // fainter light than this is left transparent
constexpr Rgbf GLOW_TINT = {170, 205, 255};
constexpr Rgbf CLOUD_RIM_TINT = {168, 180, 222};

// The night sky's colour at a screen row, before its haze, stars and dither.
Rgbf sky_colour(float y) {
    const float t = y / (BACKDROP_HEIGHT - 1);
    Rgbf colour = mix(Rgbf{4, 6, 26}, Rgbf{16, 26, 78}, smoothstep(0.0f, 0.7f, t));
    colour = mix(colour, Rgbf{70, 62, 132}, smoothstep(0.62f, 1.0f, t) * 0.85f);
    return mix(colour, Rgbf{150, 96, 132}, smoothstep(0.9f, 1.0f, t) * 0.45f);
}

// Turns a supersampled canvas and its coverage (1 where the picture is) into the output picture.
RgbImage finish(const Canvas& canvas, const std::vector<float>& covered, int factor) {
    return canvas_downsample_keyed(canvas, covered, factor);
}

}  // namespace

RgbImage glow_draw_picture() {
    const int ss = 4;
    const int n = GLOW_SIZE * ss;
    Canvas canvas = canvas_make(n, n);
    std::vector<float> covered(static_cast<size_t>(n) * n, 0.0f);
    const float centre = GLOW_SIZE * 0.5f;
    for (int y = 0; y < n; ++y) {
        const Rgbf sky = sky_colour(static_cast<float>(GLOW_SCREEN_TOP) + (y + 0.5f) / ss);
        for (int x = 0; x < n; ++x) {
            // Distances in output pixels. The light falls off linearly (a cone for the halo,
            // wedges for the rays), so over the sky it changes by a bounded step per pixel.
            const float dx = (x + 0.5f) / ss - centre;
            const float dy = (y + 0.5f) / ss - centre;
            const float ax = std::fabs(dx);
            const float ay = std::fabs(dy);
            const float r = std::sqrt(dx * dx + dy * dy);
            const float halo = 1.0f - r / GLOW_HALO_RADIUS;
            const float rays = std::max(1.0f - ax / GLOW_RAY_LENGTH - ay / GLOW_RAY_WIDTH,
                                        1.0f - ay / GLOW_RAY_LENGTH - ax / GLOW_RAY_WIDTH);
            const float u = (ax + ay) * 0.70710678f;  // along the diagonals
            const float v = std::fabs(ax - ay) * 0.70710678f;
            const float cross = 1.0f - u / GLOW_CROSS_LENGTH - v / GLOW_RAY_WIDTH;
            const float light = std::max({halo * 1.25f, rays * 0.95f, cross * 0.5f, 0.0f});
            if (light < GLOW_CUT) continue;
            // Added to the sky it lies on: pale blue light, white-hot toward the middle.
            const Rgbf tint = mix(GLOW_TINT, Rgbf{255, 255, 255}, smoothstep(0.3f, 1.2f, light));
            Rgbf colour = {sky.r + tint.r * light, sky.g + tint.g * light, sky.b + tint.b * light};
            colour = {std::min(colour.r, 255.0f), std::min(colour.g, 255.0f), std::min(colour.b, 255.0f)};
            canvas_set(canvas, x, y, colour);
            covered[static_cast<size_t>(y) * n + x] = 1.0f;
        }
    }
    return finish(canvas, covered, ss);
}

RgbImage pointer_draw_picture() {
    const int ss = 8;
    const int n = POINTER_SIZE * ss;
    Canvas canvas = canvas_make(n, n);
    std::vector<float> covered(static_cast<size_t>(n) * n, 0.0f);
    const float centre = n * 0.5f;
    const float outline = 1.5f * ss;
    // A star is the set |x|^p + |y|^p <= 1 for p below 1: four concave points along the axes.
    auto star = [](float x, float y, float reach, float p) {
        return std::pow(std::fabs(x) / reach, p) + std::pow(std::fabs(y) / reach, p);
    };
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float dx = x + 0.5f - centre;
            float dy = y + 0.5f - centre;
            float main_star = star(dx, dy, 22.5f * ss, 0.55f);
            float rx = (dx + dy) * 0.70710678f;
            float ry = (dy - dx) * 0.70710678f;
            float cross_star = star(rx, ry, 13.0f * ss, 0.6f);
            float shape = std::min(main_star, cross_star);
            // The edge is measured roughly in pixels by scaling the level set near 1.
            float grown_main = star(dx, dy, 22.5f * ss + outline, 0.55f);
            float grown_cross = star(rx, ry, 13.0f * ss + outline, 0.6f);
            float r = std::sqrt(dx * dx + dy * dy) / ss;
            if (shape <= 1.0f) {
                Rgbf tip =
                    mix(Rgbf{255, 170, 30}, Rgbf{255, 236, 130}, main_star <= cross_star ? 0.0f : 0.6f);
                Rgbf colour = mix(Rgbf{255, 255, 255}, tip, smoothstep(1.5f, 12.0f, r));
                canvas_set(canvas, x, y, colour);
                covered[static_cast<size_t>(y) * n + x] = 1.0f;
            } else if (std::min(grown_main, grown_cross) <= 1.0f) {
                canvas_set(canvas, x, y, Rgbf{110, 46, 8});
                covered[static_cast<size_t>(y) * n + x] = 1.0f;
            }
        }
    }
    return finish(canvas, covered, ss);
}

RgbImage cloud_draw_picture() {
    const int ss = 4;
    const int w = CLOUD_WIDTH * ss;
    const int h = CLOUD_HEIGHT * ss;
    Canvas canvas = canvas_make(w, h);
    std::vector<float> covered(static_cast<size_t>(w) * h, 0.0f);
    NoiseField noise = noise_make(0x51c0u, 32);
    // Puffs (centre x, centre y, radius in cloud pixels) heaped into a cumulus.
    const float puffs[][3] = {{62, 84, 26},  {96, 66, 34},  {134, 54, 40}, {172, 68, 32},
                              {202, 86, 24}, {112, 90, 28}, {150, 90, 30}, {84, 96, 20},
                              {186, 96, 18}, {44, 96, 14},  {218, 98, 12}, {124, 40, 22}};
    // The puffs' summed density, before the shaping of the whole cloud.
    auto puff_density = [&](float cx, float cy) {
        float density = 0.0f;
        for (const auto& p : puffs) {
            float dx = (cx - p[0]) / p[2];
            float dy = (cy - p[1]) / p[2];
            density += std::exp(-(dx * dx + dy * dy) * 1.6f);
        }
        return density;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float cx = (x + 0.5f) / ss;
            float cy = (y + 0.5f) / ss;
            float density = puff_density(cx, cy);
            float fluff = noise_fractal(noise, cx / 14.0f, cy / 14.0f, 4);
            density = density * (0.55f + 0.9f * fluff);
            // A flattish base that rises and sags along its length, and nothing near the
            // picture's border.
            const float base = 103.0f + 18.0f * (noise_fractal(noise, cx / 34.0f + 7.0f, 3.0f, 2) - 0.5f);
            density *= 1.0f - smoothstep(base - 12.0f, base + 4.0f, cy);
            float ex = (cx - 128.0f) / 124.0f;
            float ey = (cy - 68.0f) / 62.0f;
            density *= 1.0f - smoothstep(0.75f, 1.0f, std::sqrt(ex * ex + ey * ey));
            if (density < 0.22f) continue;
            float body = smoothstep(0.22f, 0.75f, density);
            // Lit from the upper left: bright tops, blue-grey undersides, and each puff's own
            // lit face where the puffs thin out toward the light.
            float height_light = 1.0f - smoothstep(30.0f, 112.0f, cy);
            float facing = clamp01(0.5f + 1.6f * (puff_density(cx, cy) - puff_density(cx - 3.0f, cy - 5.0f)));
            float light = clamp01(0.15f + 0.35f * height_light + 0.2f * smoothstep(0.9f, 2.2f, density) +
                                  0.45f * facing);
            Rgbf lit = mix(Rgbf{112, 122, 156}, Rgbf{250, 252, 255}, light);
            // The thin edge is the same cloud a little bluer, never a dark line: the clouds are
            // drawn half transparent over one another, and a dark rim would show as contours.
            canvas_set(canvas, x, y, mix(mix(lit, CLOUD_RIM_TINT, 0.35f), lit, body));
            covered[static_cast<size_t>(y) * w + x] = 1.0f;
        }
    }
    return finish(canvas, covered, ss);
}

RgbImage mountain_draw_picture() {
    const int ss = 4;
    const int w = MOUNTAIN_WIDTH * ss;
    const int h = MOUNTAIN_HEIGHT * ss;
    Canvas canvas = canvas_make(w, h);
    std::vector<float> covered(static_cast<size_t>(w) * h, 0.0f);
    // Roughness along the ridge: midpoint displacement over 257 points.
    Prng prng{0x0da6u};
    std::vector<float> rough(257, 0.0f);
    float spread = 9.0f;
    for (int step = 128; step >= 1; step /= 2) {
        for (int i = step; i < 256; i += 2 * step) {
            rough[i] = (rough[i - step] + rough[i + step]) * 0.5f + (prng_unit(prng) - 0.5f) * spread;
        }
        spread *= 0.6f;
    }
    // Peaks (x, height, half-width at the foot, in pixels): the ridge is the highest of them.
    const float peaks[][3] = {{40, 24, 44},  {80, 44, 46},  {114, 34, 32},
                              {150, 58, 52}, {192, 40, 40}, {222, 26, 40}};
    auto ridge_height = [&](float px) {  // pixels above the foot
        float u = std::clamp(px, 0.0f, 255.999f);
        int i = static_cast<int>(u);
        float detail = rough[i] + (rough[i + 1] - rough[i]) * (u - static_cast<float>(i));
        float top = 0.0f;
        for (const auto& p : peaks) {
            float d = std::fabs(px - p[0]) / p[2];
            top = std::max(top, p[1] * (1.0f - d) * (1.0f - 0.25f * d));
        }
        // Both ends come down to the foot, so the range does not end in a wall.
        float ends = smoothstep(-8.0f, 40.0f, px) * smoothstep(-8.0f, 40.0f, 256.0f - px);
        return std::clamp((top + detail * smoothstep(4.0f, 20.0f, top)) * ends, 0.0f, 63.0f);
    };
    NoiseField grain = noise_make(0x70c4u, 32);
    for (int x = 0; x < w; ++x) {
        float px = (x + 0.5f) / ss;
        float top = ridge_height(px);
        for (int y = 0; y < h; ++y) {
            float above_foot = MOUNTAIN_HEIGHT - (y + 0.5f) / ss;
            if (above_foot > top) continue;
            float depth = top - above_foot;  // pixels below the ridge
            // Moonlight from the upper left: faces rising to the right are lit. The face is judged
            // from the ridge's slope a little above this point, so it changes along gullies.
            float slope = ridge_height(px + 2.0f + depth * 0.3f) - ridge_height(px - 2.0f + depth * 0.3f);
            float streak = noise_fractal(grain, px / 3.0f + depth * 0.35f, above_foot / 12.0f, 3);
            float facing = clamp01(0.5f + slope * 0.12f + (streak - 0.5f) * 0.5f);
            Rgbf rock = mix(Rgbf{22, 22, 48}, Rgbf{70, 72, 118}, facing);
            rock = mix(rock, Rgbf{12, 12, 30}, smoothstep(0.0f, 44.0f, depth) * 0.75f);
            // Snow on the high ground, ragged at its lower edge.
            float snow_line = 40.0f + (streak - 0.5f) * 10.0f;
            float snow = smoothstep(snow_line, snow_line + 3.0f, above_foot);
            Rgbf colour = mix(rock, mix(Rgbf{128, 140, 186}, Rgbf{236, 240, 255}, facing), snow);
            // A thin moonlit rim along the ridge.
            colour = mix(colour, Rgbf{140, 150, 200}, (1.0f - smoothstep(0.0f, 1.0f, depth)) * 0.5f);
            canvas_set(canvas, x, y, colour);
            covered[static_cast<size_t>(y) * w + x] = 1.0f;
        }
    }
    return finish(canvas, covered, ss);
}

RgbImage backdrop_draw_picture() {
    Canvas canvas = canvas_make(BACKDROP_WIDTH, BACKDROP_HEIGHT);
    Prng prng{0x6ad1u};
    NoiseField haze = noise_make(0xa5e1u, 16);
    for (int y = 0; y < BACKDROP_HEIGHT; ++y) {
        const float t = static_cast<float>(y) / (BACKDROP_HEIGHT - 1);
        const Rgbf colour = sky_colour(static_cast<float>(y));
        for (int x = 0; x < BACKDROP_WIDTH; ++x) {
            // A faint band of haze across the sky, and a little noise against banding.
            float band = noise_fractal(haze, x / 90.0f, y / 60.0f, 4);
            float lift = smoothstep(0.45f, 0.8f, band) * (1.0f - smoothstep(0.4f, 0.9f, t)) * 10.0f;
            float dither = prng_unit(prng) - 0.5f;
            canvas_set(canvas, x, y,
                       {colour.r + lift * 0.7f + dither, colour.g + lift * 0.8f + dither,
                        colour.b + lift * 1.4f + dither});
        }
    }
    // Stars: many faint, a few bright with a small cross of light; fewer toward the horizon.
    for (int s = 0; s < 520; ++s) {
        float sx = prng_unit(prng) * BACKDROP_WIDTH;
        float sy = prng_unit(prng) * BACKDROP_HEIGHT;
        float keep = prng_unit(prng);
        float brightness = prng_unit(prng);
        float hue = prng_unit(prng);
        if (keep < smoothstep(0.3f, 1.0f, sy / BACKDROP_HEIGHT) * 0.9f) continue;
        brightness = brightness * brightness * brightness;
        float peak = 60.0f + 195.0f * brightness;
        float sigma = 0.45f + 0.5f * brightness;
        Rgbf tint =
            hue < 0.2f ? Rgbf{1.0f, 0.85f, 0.7f} : (hue < 0.45f ? Rgbf{0.8f, 0.88f, 1.0f} : Rgbf{1, 1, 1});
        int reach = brightness > 0.55f ? 5 : 2;
        for (int j = -reach; j <= reach; ++j) {
            for (int i = -reach; i <= reach; ++i) {
                int px = static_cast<int>(sx) + i;
                int py = static_cast<int>(sy) + j;
                if (px < 0 || py < 0 || px >= BACKDROP_WIDTH || py >= BACKDROP_HEIGHT) continue;
                float dx = px + 0.5f - sx;
                float dy = py + 0.5f - sy;
                float d2 = dx * dx + dy * dy;
                float light = std::exp(-d2 / (2.0f * sigma * sigma));
                if (reach > 2) {
                    float cross = std::exp(-std::fabs(dx) * 1.8f) * std::exp(-dy * dy * 3.0f) +
                                  std::exp(-std::fabs(dy) * 1.8f) * std::exp(-dx * dx * 3.0f);
                    light += cross * 0.35f;
                }
                Rgbf c = canvas_get(canvas, px, py);
                float add = peak * light;
                canvas_set(canvas, px, py, {c.r + add * tint.r, c.g + add * tint.g, c.b + add * tint.b});
            }
        }
    }
    return canvas_to_image(canvas,
                           std::vector<float>(static_cast<size_t>(BACKDROP_WIDTH) * BACKDROP_HEIGHT, 1.0f));
}
