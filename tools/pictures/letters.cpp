// The scroller's letters: FreeType outlines, supersampled, filled with a gradient and edged dark.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "pictures.h"

namespace {

constexpr int SUPERSAMPLE = 8;         // drawing resolution per output pixel, each way
constexpr int LETTER_PIXEL_SIZE = 56;  // font size in output pixels (em height)
// Dark edge around the glyph, output pixels: wide enough that the scroller's smallest letters
// (about a third of full size, sampled bilinearly) still show it against a bright cloud.
constexpr float OUTLINE_WIDTH = 4.0f;
constexpr float PADDING = 1.0f;      // black margin beyond the edge, output pixels
constexpr float BEVEL_WIDTH = 3.0f;  // lit or shaded band inside the glyph's rim, output pixels
// A gap the outline leaves inside a letter (a small counter, the mouth of a C) smaller than this
// many output pixels is filled with the outline's colour: through the colour key it would show
// as a speck of sky inside the letter.
constexpr int SMALLEST_COUNTER = 40;
constexpr Rgbf OUTLINE_COLOUR = {22, 14, 58};
constexpr Rgbf HIGHLIGHT_COLOUR = {255, 238, 150};  // the lit bevel: pale gold, not white

// One glyph's coverage at the drawing resolution.
struct GlyphBitmap {
    int width = 0;               // drawing pixels
    int rows = 0;                // drawing pixels
    int top = 0;                 // rows above the baseline
    std::vector<uint8_t> cover;  // width * rows coverage values, 0..255
};

// The fill's colour from the top of the capitals (t = 0) to the baseline (t = 1) and below:
// warm gold above a sharp horizon, deep orange to rose below it. The top stays saturated, so
// it never matches the clouds' near-white.
Rgbf letter_gradient(float t) {
    const Rgbf top = {255, 226, 112};
    const Rgbf upper = {255, 178, 36};
    const Rgbf lower = {255, 120, 24};
    const Rgbf bottom = {214, 38, 104};
    if (t < 0.52f) return mix(top, upper, smoothstep(0.0f, 0.52f, t));
    return mix(lower, bottom, clamp01((t - 0.52f) / 0.6f));
}

// Adds to the rim every gap (4-connected, neither glyph nor rim, not reaching the border) of fewer
// than `smallest` cells.
void fill_small_gaps(const std::vector<bool>& inside, std::vector<bool>& rim, int width, int height,
                     int smallest) {
    std::vector<int> region(inside.size(), -1);
    std::vector<int> members;
    for (int start = 0; start < width * height; ++start) {
        if (region[start] >= 0 || inside[start] || rim[start]) continue;
        members.assign(1, start);
        region[start] = start;
        bool border = false;
        for (size_t head = 0; head < members.size(); ++head) {
            const int k = members[head];
            const int x = k % width, y = k / width;
            border = border || x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const int next[4] = {x > 0 ? k - 1 : -1, x + 1 < width ? k + 1 : -1, y > 0 ? k - width : -1,
                                 y + 1 < height ? k + width : -1};
            for (int n : next) {
                if (n >= 0 && region[n] < 0 && !inside[n] && !rim[n]) {
                    region[n] = start;
                    members.push_back(n);
                }
            }
        }
        if (!border && static_cast<int>(members.size()) < smallest) {
            for (int k : members) rim[k] = true;
        }
    }
}

}  // namespace

bool letters_draw(const char* font_path, LetterSet& out) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        std::fprintf(stderr, "pictures: cannot start FreeType\n");
        return false;
    }
    FT_Face face;
    if (FT_New_Face(library, font_path, 0, &face) != 0) {
        std::fprintf(stderr, "pictures: cannot open the font %s\n", font_path);
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, LETTER_PIXEL_SIZE * SUPERSAMPLE);

    std::vector<GlyphBitmap> glyphs(26);
    int ascent = 0;
    int descent = 0;
    int cap_height = 0;
    for (int i = 0; i < 26; ++i) {
        if (FT_Load_Char(face, 'A' + i, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) {
            std::fprintf(stderr, "pictures: the font has no letter %c\n", 'A' + i);
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return false;
        }
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        GlyphBitmap& g = glyphs[i];
        g.width = static_cast<int>(bitmap.width);
        g.rows = static_cast<int>(bitmap.rows);
        g.top = face->glyph->bitmap_top;
        g.cover.resize(static_cast<size_t>(g.width) * g.rows);
        for (int y = 0; y < g.rows; ++y) {
            std::copy_n(bitmap.buffer + y * bitmap.pitch, g.width, g.cover.begin() + y * g.width);
        }
        ascent = std::max(ascent, g.top);
        descent = std::max(descent, g.rows - g.top);
        if ('A' + i == 'H') cap_height = g.top;
    }
    FT_Load_Char(face, ' ', FT_LOAD_NO_HINTING);
    float space_width = static_cast<float>(face->glyph->advance.x) / 64.0f / SUPERSAMPLE;
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const int margin = static_cast<int>(std::ceil((OUTLINE_WIDTH + PADDING) * SUPERSAMPLE));
    const int height = (ascent + descent + 2 * margin + SUPERSAMPLE - 1) / SUPERSAMPLE;
    const int canvas_height = height * SUPERSAMPLE;
    const int baseline = (canvas_height - ascent - descent) / 2 + ascent;
    const float outline = OUTLINE_WIDTH * SUPERSAMPLE;
    const float bevel = BEVEL_WIDTH * SUPERSAMPLE;

    out.letters.clear();
    for (const GlyphBitmap& g : glyphs) {
        const int width = (g.width + 2 * margin + SUPERSAMPLE - 1) / SUPERSAMPLE;
        const int canvas_width = width * SUPERSAMPLE;
        const int left = (canvas_width - g.width) / 2;
        const int top = baseline - g.top;
        std::vector<bool> inside(static_cast<size_t>(canvas_width) * canvas_height, false);
        for (int y = 0; y < g.rows; ++y) {
            for (int x = 0; x < g.width; ++x) {
                inside[static_cast<size_t>(top + y) * canvas_width + left + x] =
                    g.cover[y * g.width + x] >= 128;
            }
        }
        std::vector<bool> outside(inside.size());
        for (size_t k = 0; k < inside.size(); ++k) outside[k] = !inside[k];
        std::vector<float> to_glyph = distance_squared(inside, canvas_width, canvas_height);
        std::vector<float> to_rim = distance_squared(outside, canvas_width, canvas_height);
        for (float& d : to_glyph) d = std::sqrt(d);
        for (float& d : to_rim) d = std::sqrt(d);

        std::vector<bool> rim(inside.size());
        for (size_t k = 0; k < inside.size(); ++k) rim[k] = !inside[k] && to_glyph[k] <= outline;
        fill_small_gaps(inside, rim, canvas_width, canvas_height,
                        SMALLEST_COUNTER * SUPERSAMPLE * SUPERSAMPLE);

        Canvas canvas = canvas_make(canvas_width, canvas_height);
        std::vector<float> covered(inside.size(), 0.0f);
        auto rim_at = [&](int x, int y) {
            x = std::clamp(x, 0, canvas_width - 1);
            y = std::clamp(y, 0, canvas_height - 1);
            return to_rim[static_cast<size_t>(y) * canvas_width + x];
        };
        for (int y = 0; y < canvas_height; ++y) {
            const float t = static_cast<float>(y - (baseline - cap_height)) / static_cast<float>(cap_height);
            const Rgbf fill = letter_gradient(t);
            for (int x = 0; x < canvas_width; ++x) {
                const size_t k = static_cast<size_t>(y) * canvas_width + x;
                if (inside[k]) {
                    // The distance to the rim grows inward; its slope is the inward normal.
                    // Rims facing the light (up and left) are lit, the others shaded.
                    float gx = rim_at(x + 2, y) - rim_at(x - 2, y);
                    float gy = rim_at(x, y + 2) - rim_at(x, y - 2);
                    float length = std::sqrt(gx * gx + gy * gy);
                    float facing = length > 0.0f ? (gx * 0.45f + gy * 0.89f) / length : 0.0f;
                    float band = 1.0f - smoothstep(0.0f, bevel, to_rim[k]);
                    Rgbf colour = fill;
                    if (facing > 0.0f) {
                        colour = mix(colour, HIGHLIGHT_COLOUR, 0.6f * band * facing);
                    } else {
                        colour = scale(colour, 1.0f + 0.45f * band * facing);
                    }
                    canvas_set(canvas, x, y, colour);
                    covered[k] = 1.0f;
                } else if (rim[k]) {
                    canvas_set(canvas, x, y, OUTLINE_COLOUR);
                    covered[k] = 1.0f;
                }
            }
        }
        Canvas small = canvas_downsample(canvas, SUPERSAMPLE);
        out.letters.push_back(
            canvas_to_image(small, field_downsample(covered, canvas_width, canvas_height, SUPERSAMPLE)));
    }

    out.blank.width = static_cast<int>(std::lrintf(space_width));
    out.blank.height = height;
    out.blank.rgb.assign(static_cast<size_t>(out.blank.width) * height * 3, 0);
    return true;
}
