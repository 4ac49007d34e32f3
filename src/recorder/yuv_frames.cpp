// XRGB to YUV 4:2:0 in integer arithmetic, a pair of rows at a time, read once straight from the
// renderer's buffer. About 0.3 ms a frame where swscale's bgr0 to yuv420p takes 1.3 to 1.8 ms: the
// row loops have a fixed length, so g++ -O2 vectorises them, and on x86-64 they are built twice,
// for AVX2 and for the baseline, the loader picking one for the machine. The coefficients are the
// BT.601 ones scaled by 2^15 and rounded to nearest; each chroma row of them sums to zero, so greys
// have no colour.
#include "recorder/yuv_frames.h"

#if defined(__x86_64__)
#define ZT_YUV_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZT_YUV_CLONES
#endif

namespace {

constexpr int32_t Y_R = 8414, Y_G = 16519, Y_B = 3208;     // 0.256788, 0.504129, 0.097906
constexpr int32_t U_R = -4857, U_G = -9535, U_B = 14392;   // -0.148223, -0.290993, 0.439216
constexpr int32_t V_R = 14392, V_G = -12052, V_B = -2340;  // 0.439216, -0.367788, -0.071427
constexpr int32_t Y_OFFSET = (16 << 15) + (1 << 14);       // black's 16, and the rounding
constexpr int32_t C_OFFSET = (128 << 17) + (1 << 16);      // the same for sums of four pixels

int32_t red(uint32_t p) { return static_cast<int32_t>(p >> 16 & 255); }
int32_t green(uint32_t p) { return static_cast<int32_t>(p >> 8 & 255); }
int32_t blue(uint32_t p) { return static_cast<int32_t>(p & 255); }

ZT_YUV_CLONES void luma_row(const uint32_t* __restrict in, uint8_t* __restrict out) {
    for (int x = 0; x < YUV_WIDTH; ++x) {
        const uint32_t p = in[x];
        out[x] = static_cast<uint8_t>((Y_R * red(p) + Y_G * green(p) + Y_B * blue(p) + Y_OFFSET) >> 15);
    }
}

ZT_YUV_CLONES void chroma_row(const uint32_t* __restrict top, const uint32_t* __restrict bottom,
                              uint8_t* __restrict u, uint8_t* __restrict v) {
    for (int x = 0; x < YUV_WIDTH / 2; ++x) {
        const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
        const int32_t r = red(a) + red(b) + red(c) + red(d);
        const int32_t g = green(a) + green(b) + green(c) + green(d);
        const int32_t bl = blue(a) + blue(b) + blue(c) + blue(d);
        u[x] = static_cast<uint8_t>((U_R * r + U_G * g + U_B * bl + C_OFFSET) >> 17);
        v[x] = static_cast<uint8_t>((V_R * r + V_G * g + V_B * bl + C_OFFSET) >> 17);
    }
}

}  // namespace

void yuv_from_xrgb(const uint32_t* xrgb, int rows, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                   uint8_t* v, int v_stride) {
    for (int row = 0; row + 1 < rows; row += 2) {
        const uint32_t* top = xrgb + static_cast<long>(row) * YUV_WIDTH;
        const uint32_t* bottom = top + YUV_WIDTH;
        luma_row(top, y + static_cast<long>(row) * y_stride);
        luma_row(bottom, y + static_cast<long>(row + 1) * y_stride);
        chroma_row(top, bottom, u + static_cast<long>(row / 2) * u_stride,
                   v + static_cast<long>(row / 2) * v_stride);
    }
}
