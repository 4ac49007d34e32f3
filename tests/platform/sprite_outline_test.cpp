// The part of a sprite a quad draws: every visible texel's sampling reach, little else.
#include "platform/sprite_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A w x h RGBA picture, transparent but for the texels visible(x, y) marks.
template <typename Visible>
std::vector<uint8_t> picture(int w, int h, Visible visible) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (visible(x, y)) rgba[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
    return rgba;
}

// True when the texel point (px, py) of a w x h picture lies inside the outline.
bool inside(const SpriteOutline& o, int w, int h, float px, float py) {
    for (int i = 0; i < o.count; ++i) {
        const int j = (i + 1) % o.count;
        const float ax = o.s[i] * w, ay = o.t[i] * h, bx = o.s[j] * w, by = o.t[j] * h;
        if ((bx - ax) * (py - ay) - (by - ay) * (px - ax) < -1e-3f) return false;
    }
    return true;
}

float area(const SpriteOutline& o, int w, int h) {
    float twice = 0;
    for (int i = 0; i < o.count; ++i) {
        const int j = (i + 1) % o.count;
        twice += o.s[i] * w * o.t[j] * h - o.s[j] * w * o.t[i] * h;
    }
    return std::fabs(twice) / 2;
}

TEST(SpriteOutline, HoldsEveryVisibleTexelsReachWithinThePicture) {
    const struct Case {
        const char* name;
        int w, h;
        bool (*visible)(int x, int y);
        float most_area;  // texels squared the outline may cover
    } cases[] = {
        // A cloud-like dome: flat below, round above, in a wide margin.
        {"dome", 64, 32,
         [](int x, int y) { return y < 24 && std::hypot((x - 32) / 24.0f, (y - 24) / 18.0f) < 1.0f; },
         0.62f * 64 * 32},
        {"one texel", 16, 16, [](int x, int y) { return x == 7 && y == 9; }, 6.0f},
        {"corner texel", 16, 16, [](int x, int y) { return x == 0 && y == 15; }, 3.0f},
        {"diagonal", 32, 32, [](int x, int y) { return x == y; }, 0.2f * 32 * 32},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> rgba = picture(c.w, c.h, c.visible);
        const SpriteOutline o = sprite_outline_of(rgba.data(), c.w, c.h);
        EXPECT_FALSE(o.whole) << c.name;
        ASSERT_GE(o.count, 3) << c.name;
        for (int i = 0; i < o.count; ++i) {
            EXPECT_TRUE(o.s[i] >= 0 && o.s[i] <= 1 && o.t[i] >= 0 && o.t[i] <= 1) << c.name;
        }
        // A sample takes the texels whose centres lie less than one texel away along each axis.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                if (!c.visible(x, y)) continue;
                for (float dy : {-0.99f, 0.0f, 0.99f})
                    for (float dx : {-0.99f, 0.0f, 0.99f}) {
                        const float px = std::fmin(std::fmax(x + 0.5f + dx, 0.0f), float(c.w));
                        const float py = std::fmin(std::fmax(y + 0.5f + dy, 0.0f), float(c.h));
                        ASSERT_TRUE(inside(o, c.w, c.h, px, py)) << c.name << " at " << px << ", " << py;
                    }
            }
        EXPECT_LE(area(o, c.w, c.h), c.most_area) << c.name;
    }
}

TEST(SpriteOutline, AWholePictureOrNothingVisible) {
    const std::vector<uint8_t> full = picture(8, 4, [](int, int) { return true; });
    EXPECT_TRUE(sprite_outline_of(full.data(), 8, 4).whole);
    // Visible texels reaching every edge leave nothing to cut.
    const std::vector<uint8_t> frame =
        picture(8, 4, [](int x, int y) { return x == 0 || y == 0 || x == 7 || y == 3; });
    EXPECT_TRUE(sprite_outline_of(frame.data(), 8, 4).whole);
    const std::vector<uint8_t> none = picture(8, 4, [](int, int) { return false; });
    const SpriteOutline o = sprite_outline_of(none.data(), 8, 4);
    EXPECT_FALSE(o.whole);
    EXPECT_EQ(o.count, 0);
}

TEST(SpriteOutline, PlacedThroughTheQuadsCorners) {
    const std::vector<uint8_t> rgba =
        picture(16, 8, [](int x, int y) { return x >= 6 && x < 10 && y >= 2 && y < 6; });
    const SpriteOutline o = sprite_outline_of(rgba.data(), 16, 8);
    ASSERT_FALSE(o.whole);
    // A quad twice across and three times down, turned a quarter clockwise about its centre.
    Quad& slot = quad_state.quads[0];
    slot = Quad();
    slot.sprite = 0;
    slot.width = 32;
    slot.height = 24;
    slot.rotation = std::acos(-1.0f) / 2;
    quads_open_pass();
    const Quad* placed = quad_to_draw(0, 255);
    quads_close_pass();
    ASSERT_NE(placed, nullptr);
    const Quad& quad = *placed;
    float whole[8];
    quad_place(quad, 100, 50, whole);
    float xy[2 * OUTLINE_CORNERS], st[2 * OUTLINE_CORNERS];
    ASSERT_EQ(quad_place_outline(quad, 100, 50, o, xy, st), o.count);
    for (int i = 0; i < o.count; ++i) {
        EXPECT_FLOAT_EQ(st[2 * i], o.s[i]);
        EXPECT_FLOAT_EQ(st[2 * i + 1], o.t[i]);
        // Across the picture runs down the frame, down the picture runs leftwards.
        EXPECT_NEAR(xy[2 * i], whole[0] - o.t[i] * 24, 1e-3f);
        EXPECT_NEAR(xy[2 * i + 1], whole[1] + o.s[i] * 32, 1e-3f);
    }
    // The whole picture is the quad as placed, in its corner order.
    SpriteOutline all;
    ASSERT_EQ(quad_place_outline(quad, 100, 50, all, xy, st), 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(xy[i], whole[i]);
    slot = Quad();
}

}  // namespace
