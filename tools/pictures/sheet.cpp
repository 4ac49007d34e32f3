// A preview sheet: the pictures keyed and blended over the backdrop as the scene draws them.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace {

// Draws the picture keyed on pure black, stretched to w x h at (x, y), bilinear at pixel
// centres with colour and key interpolated together, blended at transparency t (0..255).
void sheet_draw_keyed(RgbImage& target, const RgbImage& picture, int x, int y, int w, int h, int t) {
    // Fetches one texel as colour plus key: 0 when all three channels are zero, otherwise 1, so
    // even (0, 0, 1) counts as solid. Coordinates beyond the border repeat the edge texel.
    auto texel = [&](int i, int j, float* out) {
        i = std::clamp(i, 0, picture.width - 1);
        j = std::clamp(j, 0, picture.height - 1);
        const uint8_t* p = &picture.rgb[(static_cast<size_t>(j) * picture.width + i) * 3];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = (p[0] | p[1] | p[2]) ? 1.0f : 0.0f;
    };
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int px = x + i;
            int py = y + j;
            if (px < 0 || py < 0 || px >= target.width || py >= target.height) continue;
            // Maps the target pixel's centre into texel space. At the picture's own size u equals
            // i and the texels are taken unmixed; at double width, i = 0 gives u = -0.25.
            float u = (i + 0.5f) * picture.width / w - 0.5f;
            float v = (j + 0.5f) * picture.height / h - 0.5f;
            // Rounding must go down, not toward zero: -0.25 becomes texel -1 with fu = 0.75, which
            // keeps the weights within 0..1.
            int u0 = static_cast<int>(std::floor(u));
            int v0 = static_cast<int>(std::floor(v));
            float fu = u - u0;
            float fv = v - v0;
            float a[4], b[4], c[4], d[4], s[4];
            texel(u0, v0, a);
            texel(u0 + 1, v0, b);
            texel(u0, v0 + 1, c);
            texel(u0 + 1, v0 + 1, d);
            for (int k = 0; k < 4; ++k) {
                float top = a[k] + (b[k] - a[k]) * fu;
                float bottom = c[k] + (d[k] - c[k]) * fu;
                s[k] = top + (bottom - top) * fv;
            }
            // The colour already has black mixed in at a keyed edge and is scaled by the key
            // again, so edges darken. Halfway between white and black at t = 255, s is 127.5 and
            // coverage 0.5; over a value of 100 that gives 63.75 + 50, stored as 114.
            float coverage = s[3] * static_cast<float>(t) / 255.0f;
            uint8_t* out = &target.rgb[(static_cast<size_t>(py) * target.width + px) * 3];
            for (int k = 0; k < 3; ++k) {
                out[k] = static_cast<uint8_t>(std::lrintf(s[k] * coverage + out[k] * (1.0f - coverage)));
            }
        }
    }
}

// Draws the word from left to right with two pixels between letters. Only a to z and the space are
// valid, since any other character would index outside the letters.
void sheet_draw_word(RgbImage& target, const LetterSet& letters, const char* word, int x, int y) {
    for (const char* c = word; *c != '\0'; ++c) {
        const RgbImage& letter = *c == ' ' ? letters.blank : letters.letters[*c - 'a'];
        sheet_draw_keyed(target, letter, x, y, letter.width, letter.height, 255);
        x += letter.width + 2;
    }
}

}  // namespace

RgbImage sheet_compose(const LetterSet& letters, const RgbImage& glow, const RgbImage& pointer,
                       const RgbImage& cloud, const RgbImage& mountain, const RgbImage& backdrop) {
    RgbImage sheet;
    sheet.width = 800;
    sheet.height = 800;
    sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 0);
    // The backdrop's rows land unshifted only because it is as wide as the sheet, 800 pixels; its
    // 600 rows fill the top and leave 200 for the raw pictures.
    std::copy(backdrop.rgb.begin(), backdrop.rgb.end(), sheet.rgb.begin());

    // From here the order of calls is the depth order, as each picture blends over what is already
    // there.
    sheet_draw_keyed(sheet, mountain, 420, 536, mountain.width, mountain.height, 255);
    sheet_draw_keyed(sheet, pointer, 300 - pointer.width / 2, 480 - pointer.height / 2, pointer.width,
                     pointer.height, 255);
    const int cw = cloud.width;
    const int ch = cloud.height;
    // Stretched to twice the width and one and a half times the height; at t = 150 a solid texel
    // covers about 59 percent.
    sheet_draw_keyed(sheet, cloud, 20, 40, cw * 2, ch * 3 / 2, 150);
    sheet_draw_keyed(sheet, cloud, 470, 150, cw, ch, 150);
    sheet_draw_keyed(sheet, cloud, 600, 330, cw / 2, ch / 2, 150);
    sheet_draw_word(sheet, letters, "abcdefghijklm", 30, 200);
    sheet_draw_word(sheet, letters, "nopqrstuvwxyz", 30, 270);
    // Drawn after the alphabet and before the next word, so this cloud can veil the former but not
    // the latter.
    sheet_draw_keyed(sheet, cloud, 150, 250, cw, ch, 120);
    sheet_draw_word(sheet, letters, "zorva telik", 200, 380);
    sheet_draw_keyed(sheet, glow, 480, 80, glow.width, glow.height, 255);

    // Below the scene: every picture unkeyed on a checkerboard, so the pure-black areas show.
    for (int y = 600; y < 800; ++y) {
        for (int x = 0; x < 800; ++x) {
            uint8_t v = ((x / 8 + y / 8) % 2) ? 96 : 64;
            uint8_t* out = &sheet.rgb[(static_cast<size_t>(y) * 800 + x) * 3];
            out[0] = out[1] = out[2] = v;
        }
    }
    // Copies a picture at its own size without blending, skipping pure-black pixels so the
    // checkerboard stays visible there. It clips only at the right and bottom, so x and y must not
    // be negative.
    auto place = [&](const RgbImage& picture, int x, int y) {
        for (int j = 0; j < picture.height && y + j < 800; ++j) {
            for (int i = 0; i < picture.width && x + i < 800; ++i) {
                const uint8_t* p = &picture.rgb[(static_cast<size_t>(j) * picture.width + i) * 3];
                if ((p[0] | p[1] | p[2]) == 0) continue;
                std::copy_n(p, 3, &sheet.rgb[(static_cast<size_t>(y + j) * 800 + x + i) * 3]);
            }
        }
    };
    // The offsets leave 8 pixels between pictures at their present widths: 8 + 256 + 8 = 272 for
    // the glow, then 408 and 464. A change of picture size means changing these too.
    place(cloud, 8, 608);
    place(glow, 272, 608);
    place(pointer, 408, 608);
    place(mountain, 464, 608);
    int x = 464;
    // Places a to f below the mountain, which ends at row 672; whatever passes column 800 is cut
    // off.
    for (int i = 0; i < 6; ++i) {
        place(letters.letters[i], x, 680);
        x += letters.letters[i].width + 4;
    }
    return sheet;
}
