// The part of a sprite worth drawing, the same in every platform layer. Most sprites are keyed
// pictures with a wide fully transparent margin (a cloud fills about half of its picture), and a
// software rasteriser pays for every fragment a quad covers, transparent or not. A sample takes
// texels within one texel of where it falls, so texels out of that reach of every visible texel
// only ever give fully transparent samples, which leave the frame as it was: a quad is drawn as
// the convex outline around that reach, which changes no pixel beyond rounding. (Quads sampled
// nearest are drawn whole: see quads.cpp.) The rasteriser also shades the pixels along each inner
// side of a quad's triangles once for every triangle beside it, so the outline has few sides: a
// fan over 16 cost it more than the bounding rectangle, one over 8 about a tenth less.
#pragma once

#include <cstdint>

#include "platform/quad_state.h"

constexpr int OUTLINE_DIRECTIONS = 8;                    // sides the outline may have, besides the picture's
constexpr int OUTLINE_CORNERS = OUTLINE_DIRECTIONS + 4;  // most corners an outline can have

struct SpriteOutline {
    int count = 0;             // corners; 0: nothing visible, nothing to draw
    float s[OUTLINE_CORNERS];  // corners in the picture, 0 to 1 across...
    float t[OUTLINE_CORNERS];  // ...and down, in order around the outline
    bool whole = true;         // the outline is the whole picture: the quad is drawn as it stands
};

// The outline of w x h RGBA pixels (alpha 0 is fully transparent).
SpriteOutline sprite_outline_of(const uint8_t* rgba, int w, int h);

// The quad placed at (x, y) as a fan of triangles over outline: each corner's position (x, y
// pairs in back-buffer pixels) and texture coordinates (s, t pairs); the number of corners. The
// whole picture gives quad_place's four corners in its order (top-left, top-right, bottom-left,
// bottom-right), drawn as the two triangles 0-1-2 and 1-3-2; any other outline is a fan around
// corner 0.
int quad_place_outline(const Quad& quad, int x, int y, const SpriteOutline& outline,
                       float xy[2 * OUTLINE_CORNERS], float st[2 * OUTLINE_CORNERS]);
