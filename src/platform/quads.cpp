// Quads on the SDL renderer: the quad state's corners drawn as two textured, blended triangles.
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/quad_state.h"

namespace {

const int QUAD_INDICES[6] = {0, 1, 2, 1, 3, 2};  // the strip TL, TR, BL, BR as two triangles

}  // namespace

bool quad_sprite_size(int s, int* w, int* h) {
    bool keyed = false;
    return sprite_texture(s, &keyed, w, h) && keyed;
}

int init_quads() {
    for (Quad& q : quad_state.quads) q = Quad();
    quad_state.pass_open = false;
    return 1;
}

int begin_quads() {
    if (!display.open || !display_has_target()) return 0;
    drawing_close();
    quads_open_pass();
    return 1;
}

void draw_quad(int q, int x, int y, int t) {
    const int alpha = t & 0xFF;
    const Quad* quad = quad_to_draw(q, alpha);
    if (!quad) return;
    if (!sprite_texture(quad->sprite, nullptr, nullptr, nullptr)) return;
    sprite_set_filter(quad->sprite, quad_state.pass_filter);
    static const float U[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    static const float V[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float xy[8];
    quad_place(*quad, x, y, xy);
    SDL_Vertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].position = {xy[i * 2], xy[i * 2 + 1]};
        v[i].color = {255, 255, 255, static_cast<Uint8>(alpha)};
        v[i].tex_coord = {U[i], V[i]};
    }
    if (!display_rasterising()) return;
    SDL_Texture* texture = sprite_drawable(quad->sprite);
    if (!texture) return;
    display_release_clear();
    SDL_RenderGeometry(display.renderer, texture, v, 4, QUAD_INDICES, 6);
}
