// Quads: sprites drawn as sized, rotated, blended rectangles of two triangles in the quad pass.
#include <cmath>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

struct Corner {
    float x, y;  // position relative to the placing point, pixels
};

struct Quad {
    int sprite = -1;             // the sprite it shows; -1: the number holds no quad
    int width = 0;               // drawn width, pixels
    int height = 0;              // drawn height, pixels
    float rotation = 0;          // radians, positive clockwise on the display
    Corner corners[4];           // top-left, top-right, bottom-left, bottom-right
    bool corners_valid = false;  // corners match the size and rotation
};

struct QuadState {
    Quad quads[SPRITE_SLOTS];  // by quad number
    int filtering = 0;         // set_quad_filtering's mode: 1 bilinear, 0 nearest
    int pass_filter = 0;       // the sampling of the open pass
    bool pass_open = false;    // begin_quads succeeded and the pass has not been closed
};

QuadState quad_state;

const float PI = std::acos(-1.0f);
const int QUAD_INDICES[6] = {0, 1, 2, 1, 3, 2};  // the strip TL, TR, BL, BR as two triangles

Quad* quad_at(int q) {
    if (q < 0 || q >= SPRITE_SLOTS || quad_state.quads[q].sprite < 0) return nullptr;
    return &quad_state.quads[q];
}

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
        for (Corner& k : quad.corners) {
            const float dx = k.x - cx;
            const float dy = k.y - cy;
            k.x = cx + (dx * c - dy * s);
            k.y = cy + (dx * s + dy * c);
        }
    }
    quad.corners_valid = true;
}

}  // namespace

void quads_close_pass() {
    quad_state.pass_open = false;
    quad_state.pass_filter = 0;
}

void quads_forget_sprite(int s) {
    for (Quad& q : quad_state.quads)
        if (q.sprite == s) q = Quad();
}

int init_quads() {
    for (Quad& q : quad_state.quads) q = Quad();
    quad_state.pass_open = false;
    return 1;
}

void free_quads() {
    for (Quad& q : quad_state.quads) q = Quad();
    quad_state.pass_open = false;
}

int create_quad(int q, int s) {
    if (q < 0 || q >= SPRITE_SLOTS) return 0;
    Quad& quad = quad_state.quads[q];
    quad = Quad();
    bool keyed = false;
    int w = 0, h = 0;
    if (!sprite_texture(s, &keyed, &w, &h) || !keyed) return 0;
    quad.sprite = s;
    quad.width = w;
    quad.height = h;
    return 1;
}

void set_quad_filtering(int mode) {
    quad_state.filtering = mode ? 1 : 0;
    if (quad_state.pass_open) quad_state.pass_filter = quad_state.filtering;
}

int begin_quads() {
    if (!display.open || !display_has_target()) return 0;
    drawing_close();
    quad_state.pass_open = true;
    quad_state.pass_filter = quad_state.filtering;
    return 1;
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

void draw_quad(int q, int x, int y, int t) {
    Quad* quad = quad_at(q);
    const int alpha = t & 0xFF;
    if (!quad || !quad_state.pass_open || alpha == 0) return;
    // Zero area, or mirrored in one direction (the back face): nothing to draw.
    if (quad->width == 0 || quad->height == 0 || (quad->width < 0) != (quad->height < 0)) return;
    if (!sprite_texture(quad->sprite, nullptr, nullptr, nullptr)) return;
    if (!quad->corners_valid) compute_corners(*quad);
    sprite_set_filter(quad->sprite, quad_state.pass_filter);
    static const float U[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float V[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position = {quad->corners[i].x + fx, quad->corners[i].y + fy};
        v[i].color = {255, 255, 255, static_cast<Uint8>(alpha)};
        v[i].tex_coord = {U[i], V[i]};
    }
    if (!display_rasterising()) return;
    if (SDL_Texture* texture = sprite_drawable(quad->sprite))
        SDL_RenderGeometry(display.renderer, texture, v, 4, QUAD_INDICES, 6);
}
