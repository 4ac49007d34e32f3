// The scene-wide numbers, types and rounding that the driver, the effects and the soundtrack share.
#pragma once

#include <cmath>

constexpr int SPRITE_SPACE = 26;      // the blank letter
constexpr int SPRITE_GLOW = 124;      // the mirrored glow
constexpr int SPRITE_POINTER = 125;   // the mouse pointer
constexpr int SPRITE_CLOUD = 126;     // one cloud, drawn 31 times a frame
constexpr int SPRITE_MOUNTAIN = 127;  // the mountain
constexpr int BACKDROP_IMAGE = 0;     // the full-screen backdrop

constexpr int KEY_ESCAPE = 1;  // PC scan code of Escape

constexpr int SLOT_ROWS = 31;    // rows of a slot table
constexpr int SLOT_COLUMNS = 7;  // floats per row

// 31 rows of 7 single-precision floats: the letters' and the clouds' tables.
struct SlotTable {
    float rows[SLOT_ROWS][SLOT_COLUMNS];  // meaning of each column is the owner's
};

// Float to integer, nearest with ties to even (the default rounding mode).
inline int round_even(float v) { return static_cast<int>(std::lrintf(v)); }
