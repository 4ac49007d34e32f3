// The video's frame converter against the BT.601 formulas in limited range.
#include "recorder/yuv_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Yuv {
    int y, u, v;
};

// The formulas, in real numbers, rounded to nearest.
Yuv bt601(double r, double g, double b) {
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    return {static_cast<int>(std::lround(16 + 219 * luma / 255)),
            static_cast<int>(std::lround(128 + 224 * (b - luma) / (1.772 * 255))),
            static_cast<int>(std::lround(128 + 224 * (r - luma) / (1.402 * 255)))};
}

// Planes with rows longer than the picture's, so that a stride taken for the width shows.
struct Planes {
    static constexpr int Y_STRIDE = YUV_WIDTH + 32, C_STRIDE = YUV_WIDTH / 2 + 16;
    int rows;
    std::vector<uint8_t> y, u, v;
    explicit Planes(int r)
        : rows(r),
          y(static_cast<size_t>(Y_STRIDE) * r, 0),
          u(static_cast<size_t>(C_STRIDE) * r / 2, 0),
          v(static_cast<size_t>(C_STRIDE) * r / 2, 0) {}
    void convert(const std::vector<uint32_t>& xrgb) {
        yuv_from_xrgb(xrgb.data(), rows, y.data(), Y_STRIDE, u.data(), C_STRIDE, v.data(), C_STRIDE);
    }
    Yuv at(int x, int row) const {
        const size_t c = static_cast<size_t>(row / 2) * C_STRIDE + static_cast<size_t>(x / 2);
        return {y[static_cast<size_t>(row) * Y_STRIDE + static_cast<size_t>(x)], u[c], v[c]};
    }
};

void expect_yuv(const Yuv& got, const Yuv& want, const std::string& what) {
    EXPECT_EQ(got.y, want.y) << what;
    EXPECT_EQ(got.u, want.u) << what;
    EXPECT_EQ(got.v, want.v) << what;
}

TEST(YuvFrames, PlainColoursAreTheFormulasValues) {
    struct Case {
        uint32_t xrgb;
        Yuv expected;  // the textbook values, which the formulas must give too
    } cases[] = {
        {0x000000, {16, 128, 128}},   {0xffffff, {235, 128, 128}}, {0x808080, {126, 128, 128}},
        {0xff0000, {81, 90, 240}},    {0x00ff00, {145, 54, 34}},   {0x0000ff, {41, 240, 110}},
        {0xff123456, {55, 148, 111}},  // the top byte is not part of the colour
    };
    for (const auto& c : cases) {
        const std::vector<uint32_t> frame(static_cast<size_t>(YUV_WIDTH) * 4, c.xrgb);
        Planes planes(4);
        planes.convert(frame);
        const double r = c.xrgb >> 16 & 255, g = c.xrgb >> 8 & 255, b = c.xrgb & 255;
        const std::string what = std::to_string(c.xrgb);
        expect_yuv(bt601(r, g, b), c.expected, what + " (formulas)");
        for (const auto& [x, row] : {std::pair{0, 0}, std::pair{YUV_WIDTH - 1, 3}, std::pair{417, 2}})
            expect_yuv(planes.at(x, row), c.expected,
                       what + " at " + std::to_string(x) + "," + std::to_string(row));
    }
}

TEST(YuvFrames, ChromaIsTheAverageOfEachTwoByTwoBlock) {
    // On black, the block of pixels 2-3 across and 2-3 down: red, yellow, blue, green.
    std::vector<uint32_t> frame(static_cast<size_t>(YUV_WIDTH) * 6, 0);
    const uint32_t block[2][2] = {{0xff0000, 0xffff00}, {0x0000ff, 0x00ff00}};
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            frame[static_cast<size_t>(2 + dy) * YUV_WIDTH + 2 + dx] = block[dy][dx];
    Planes planes(6);
    planes.convert(frame);
    const Yuv mean = bt601((255 + 255) / 4.0, (255 + 255) / 4.0, 255 / 4.0);
    EXPECT_EQ(planes.at(2, 2).u, mean.u);
    EXPECT_EQ(planes.at(2, 2).v, mean.v);
    // Each pixel keeps its own luma, and the blocks around stay black's chroma.
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const uint32_t p = block[dy][dx];
            EXPECT_EQ(planes.at(2 + dx, 2 + dy).y, bt601(p >> 16 & 255, p >> 8 & 255, p & 255).y) << dx << dy;
        }
    for (const auto& [x, row] : {std::pair{0, 2}, std::pair{4, 2}, std::pair{2, 0}, std::pair{2, 4}}) {
        EXPECT_EQ(planes.at(x, row).u, 128) << x << "," << row;
        EXPECT_EQ(planes.at(x, row).v, 128) << x << "," << row;
        EXPECT_EQ(planes.at(x, row).y, 16) << x << "," << row;
    }
}

}  // namespace
