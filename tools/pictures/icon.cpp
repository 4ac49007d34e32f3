// The application icon: the scene's night sky, mountain, cloud, glow and star in a rounded
// square, drawn once large and reduced to each size a desktop asks for.
#include "icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int ICON_MASTER = 768;  // drawn at this side, a multiple of every size
constexpr int ICON_SIZES[] = {48, 128, 256};
constexpr float ICON_MARGIN = 0.03f;  // empty border, share of the side
constexpr float ICON_CORNER = 0.17f;  // corner radius, share of the side

// Draws picture stretched to the w x h rectangle at (x, y) of the canvas, bilinear at pixel
// centres. Keyed: pure black is transparent, colour and key interpolated together; the result
// is blended at opacity (0..1).
void icon_draw(Canvas& canvas, const RgbImage& picture, float x, float y, float w, float h, bool keyed,
               float opacity) {
    auto texel = [&](int i, int j, float* out) {
        i = std::clamp(i, 0, picture.width - 1);
        j = std::clamp(j, 0, picture.height - 1);
        const uint8_t* p = &picture.rgb[(static_cast<size_t>(j) * picture.width + i) * 3];
        const float cover = !keyed || (p[0] | p[1] | p[2]) ? 1.0f : 0.0f;
        for (int k = 0; k < 3; ++k) out[k] = p[k] * cover;
        out[3] = cover;
    };
    const int x0 = std::max(0, static_cast<int>(std::floor(x)));
    const int y0 = std::max(0, static_cast<int>(std::floor(y)));
    const int x1 = std::min(canvas.width, static_cast<int>(std::ceil(x + w)));
    const int y1 = std::min(canvas.height, static_cast<int>(std::ceil(y + h)));
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            const float u = (px + 0.5f - x) * picture.width / w - 0.5f;
            const float v = (py + 0.5f - y) * picture.height / h - 0.5f;
            if (u < -0.5f || v < -0.5f || u > picture.width - 0.5f || v > picture.height - 0.5f) continue;
            const int u0 = static_cast<int>(std::floor(u));
            const int v0 = static_cast<int>(std::floor(v));
            const float fu = u - u0;
            const float fv = v - v0;
            float a[4], b[4], c[4], d[4], s[4];
            texel(u0, v0, a);
            texel(u0 + 1, v0, b);
            texel(u0, v0 + 1, c);
            texel(u0 + 1, v0 + 1, d);
            for (int k = 0; k < 4; ++k) {
                const float top = a[k] + (b[k] - a[k]) * fu;
                const float bottom = c[k] + (d[k] - c[k]) * fu;
                s[k] = top + (bottom - top) * fv;
            }
            if (s[3] <= 0.0f) continue;
            const Rgbf colour = {s[0] / s[3], s[1] / s[3], s[2] / s[3]};
            canvas_set(canvas, px, py, mix(canvas_get(canvas, px, py), colour, s[3] * opacity));
        }
    }
}

// 1 inside the rounded square, 0 outside, for the pixel whose centre is at (x, y).
float icon_inside(float x, float y) {
    const float lo = ICON_MASTER * ICON_MARGIN;
    const float hi = ICON_MASTER - lo;
    const float r = ICON_MASTER * ICON_CORNER;
    const float cx = std::clamp(x, lo + r, hi - r);
    const float cy = std::clamp(y, lo + r, hi - r);
    if (x < lo || y < lo || x > hi || y > hi) return 0.0f;
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r ? 1.0f : 0.0f;
}

// Averages factor x factor blocks of the masked master: colour weighted by coverage, alpha the
// covered share. Eight-bit RGBA, row by row.
std::vector<uint8_t> icon_reduce(const Canvas& master, int factor) {
    const int side = master.width / factor;
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            float sum[3] = {0, 0, 0};
            float covered = 0;
            for (int j = 0; j < factor; ++j) {
                for (int i = 0; i < factor; ++i) {
                    const int mx = x * factor + i;
                    const int my = y * factor + j;
                    const float in = icon_inside(mx + 0.5f, my + 0.5f);
                    const Rgbf c = canvas_get(master, mx, my);
                    sum[0] += c.r * in;
                    sum[1] += c.g * in;
                    sum[2] += c.b * in;
                    covered += in;
                }
            }
            uint8_t* p = &out[(static_cast<size_t>(y) * side + x) * 4];
            for (int k = 0; k < 3; ++k)
                p[k] = covered > 0
                           ? static_cast<uint8_t>(std::lrintf(std::clamp(sum[k] / covered, 0.0f, 255.0f)))
                           : 0;
            p[3] = static_cast<uint8_t>(std::lrintf(covered * 255.0f / static_cast<float>(factor * factor)));
        }
    }
    return out;
}

bool icon_write_png(const std::string& path, const std::vector<uint8_t>& rgba, int side) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * side * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

}  // namespace

bool icons_write(const std::string& dir, const IconArt& art) {
    const float m = ICON_MASTER;
    Canvas master = canvas_make(ICON_MASTER, ICON_MASTER);
    // A square of the night sky down to the violet horizon, the range standing on the bottom edge.
    const float sky_scale = m / static_cast<float>(art.backdrop.height);
    icon_draw(master, art.backdrop, -0.2f * m, 0, art.backdrop.width * sky_scale, m, false, 1.0f);
    icon_draw(master, art.cloud, -0.22f * m, 0.34f * m, 0.78f * m, 0.39f * m, true, 0.8f);
    icon_draw(master, art.mountain, -0.30f * m, 0.66f * m, 1.36f * m, 0.34f * m, true, 1.0f);
    // The star with its glow, in the upper right where the sky is darkest.
    icon_draw(master, art.glow, 0.22f * m, 0.06f * m, 0.66f * m, 0.66f * m, true, 0.55f);
    icon_draw(master, art.pointer, 0.30f * m, 0.14f * m, 0.50f * m, 0.50f * m, true, 1.0f);

    bool ok = true;
    for (int side : ICON_SIZES) {
        const std::string path = dir + "/zorva-telik-" + std::to_string(side) + ".png";
        if (icon_write_png(path, icon_reduce(master, ICON_MASTER / side), side)) continue;
        std::fprintf(stderr, "pictures: cannot write %s\n", path.c_str());
        ok = false;
    }
    return ok;
}
