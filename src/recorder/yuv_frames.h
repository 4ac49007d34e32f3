// Frames as the video's encoder takes them: 8-bit YUV 4:2:0 with the BT.601 coefficients in
// limited range (luma 16-235, chroma 16-240), each chroma sample the average of a 2 x 2 block of
// pixels (sited at its centre).
#pragma once

#include <cstdint>

constexpr int YUV_WIDTH = 800;  // pixels a row: the recorder's frames

// Converts rows rows (an even number) of an XRGB frame (0x00RRGGBB, top byte ignored, YUV_WIDTH
// pixels a row) into the three planes: rows rows of YUV_WIDTH luma samples and rows / 2 rows of
// YUV_WIDTH / 2 samples of each chroma, each row of a plane its stride bytes after the one before.
void yuv_from_xrgb(const uint32_t* xrgb, int rows, uint8_t* y, int y_stride, uint8_t* u, int u_stride,
                   uint8_t* v, int v_stride);
