// Quads' state and corner geometry, the same in every platform layer: each quad number holds a
// keyed sprite drawn at a size and a rotation, as the four corners of two triangles. A layer adds
// only the target checks of begin_quads and the drawing itself.
#pragma once

constexpr int QUAD_SLOTS = 256;  // quad numbers 0 to 255

struct QuadCorner {
    float x, y;  // position relative to the placing point, pixels
};

struct Quad {
    int sprite = -1;             // the sprite it shows; -1: the number holds no quad
    int width = 0;               // drawn width, pixels
    int height = 0;              // drawn height, pixels
    float rotation = 0;          // radians, positive clockwise on the display
    QuadCorner corners[4];       // top-left, top-right, bottom-left, bottom-right
    bool corners_valid = false;  // corners match the size and rotation
};

struct QuadState {
    Quad quads[QUAD_SLOTS];  // by quad number
    int filtering = 0;       // set_quad_filtering's mode: 1 bilinear, 0 nearest
    int pass_filter = 0;     // the sampling of the open pass
    bool pass_open = false;  // begin_quads succeeded and the pass has not been closed
};
extern QuadState quad_state;

// Defined by each layer: true when sprite s exists and was made for quads (SPRITE_TEXTURE_MODE),
// with its size in pixels in *w and *h.
bool quad_sprite_size(int s, int* w, int* h);

// Opens the pass (begin_quads, once the layer has a target) and closes it (end_quads, and what
// present_frame and begin_drawing end).
void quads_open_pass();
void quads_close_pass();
// A sprite went: quads showing it hold nothing any more.
void quads_forget_sprite(int s);

// The quad q to draw at alpha (0 to 255), its corners up to date. Null when nothing is drawn: no
// quad, no open pass, fully transparent, zero area or mirrored in one direction (the back face).
const Quad* quad_to_draw(int q, int alpha);
// The corners of quad placed at (x, y), as (x, y) pairs in back-buffer pixels: top-left,
// top-right, bottom-left, bottom-right.
void quad_place(const Quad& quad, int x, int y, float xy[8]);
