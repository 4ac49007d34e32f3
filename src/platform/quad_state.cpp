// Quads' state and corner geometry shared by the platform layers, and the quad operations that
// touch nothing but that state.
#include "platform/quad_state.h"

#include <cmath>

#include "platform/platform.h"

// Holds the quads by number and turns size and rotation into corners only when a quad is drawn.
// create_quad fills a slot, size_quad and rotate_quad change it and mark its corners stale, and
// quad_to_draw recomputes them before quad_place shifts them to the screen position. Drawing needs
// an open pass, whose sampling is kept apart from the lasting filtering choice.
QuadState quad_state;

namespace {

const float PI = std::acos(-1.0f);

Quad* quad_at(int q) {
    if (q < 0 || q >= QUAD_SLOTS || quad_state.quads[q].sprite < 0) return nullptr;
    return &quad_state.quads[q];
}

// Corners are relative to the unrotated top-left. A 100 x 50 quad turned 90 degrees has its centre
// at (50, 25), so its top-left corner lands at (75, -25).
void compute_corners(Quad& quad) {
    const float w = static_cast<float>(quad.width);
    const float h = static_cast<float>(quad.height);
    quad.corners[0] = {0.0f, 0.0f};
    quad.corners[1] = {w, 0.0f};
    quad.corners[2] = {0.0f, h};
    quad.corners[3] = {w, h};
    if (quad.rotation != 0.0f) {
        const float cx = w / 2.0f;
        const float cy = h / 2.0f;
        const float c = std::cos(quad.rotation);
        const float s = std::sin(quad.rotation);
        for (QuadCorner& k : quad.corners) {
            const float dx = k.x - cx;
            const float dy = k.y - cy;
            k.x = cx + (dx * c - dy * s);
            k.y = cy + (dx * s + dy * c);
        }
    }
    quad.corners_valid = true;
}

}  // namespace

void quads_open_pass() {
    quad_state.pass_open = true;
    quad_state.pass_filter = quad_state.filtering;
}

void quads_close_pass() {
    quad_state.pass_open = false;
    quad_state.pass_filter = 0;
}

// Clearing the whole slot keeps an old quad from showing a sprite loaded later under the same
// number.
void quads_forget_sprite(int s) {
    for (Quad& q : quad_state.quads)
        if (q.sprite == s) q = Quad();
}

const Quad* quad_to_draw(int q, int alpha) {
    Quad* quad = quad_at(q);
    if (!quad || !quad_state.pass_open || alpha == 0) return nullptr;
    // Two negative sides keep the winding, so -40 x -30 is drawn, while -40 x 30 is not.
    if (quad->width == 0 || quad->height == 0 || (quad->width < 0) != (quad->height < 0)) return nullptr;
    if (!quad->corners_valid) compute_corners(*quad);
    return quad;
}

void quad_place(const Quad& quad, int x, int y, float xy[8]) {
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    for (int i = 0; i < 4; ++i) {
        xy[i * 2] = quad.corners[i].x + fx;
        xy[i * 2 + 1] = quad.corners[i].y + fy;
    }
}

void free_quads() {
    for (Quad& q : quad_state.quads) q = Quad();
    quad_state.pass_open = false;
}

int create_quad(int q, int s) {
    if (q < 0 || q >= QUAD_SLOTS) return 0;
    Quad& quad = quad_state.quads[q];
    // Emptied before the sprite is checked, so a failed call leaves no quad under q.
    quad = Quad();
    int w = 0, h = 0;
    if (!quad_sprite_size(s, &w, &h)) return 0;
    quad.sprite = s;
    quad.width = w;
    quad.height = h;
    return 1;
}

void set_quad_filtering(int mode) {
    quad_state.filtering = mode ? 1 : 0;
    if (quad_state.pass_open) quad_state.pass_filter = quad_state.filtering;
}

void end_quads() { quads_close_pass(); }

void size_quad(int q, int w, int h) {
    Quad* quad = quad_at(q);
    if (!quad) return;
    quad->width = w;
    quad->height = h;
    quad->corners_valid = false;
}

void rotate_quad(int q, float angle, int /*mode*/) {
    Quad* quad = quad_at(q);
    if (!quad) return;
    quad->rotation = angle * 2.0f * PI / 360.0f;
    quad->corners_valid = false;
}
