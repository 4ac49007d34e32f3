// Quads on the SDL renderer: the quad state's corners drawn as two textured, blended triangles.
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/quad_state.h"
#include "platform/sprite_outline.h"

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
    if (!display_rasterising()) return;
    const SpriteOutline* outline = nullptr;
    SDL_Texture* texture = sprite_drawable(quad->sprite, &outline);
    if (!texture) return;
    float xy[2 * OUTLINE_CORNERS], st[2 * OUTLINE_CORNERS];
    // Nearest sampling draws the whole quad: a texel boundary falling on a pixel centre would
    // otherwise go either way with the triangles, and show as a shifted texel, where bilinear
    // sampling moves by a rounding step.
    static const SpriteOutline WHOLE{};
    const SpriteOutline& shape =
        quad_state.pass_filter || (!outline->whole && outline->count == 0) ? *outline : WHOLE;
    const int corners = quad_place_outline(*quad, x, y, shape, xy, st);
    if (corners < 3) return;  // nothing of the sprite shows
    SDL_Vertex v[OUTLINE_CORNERS];
    for (int i = 0; i < corners; ++i) {
        v[i].position = {xy[i * 2], xy[i * 2 + 1]};
        v[i].color = {255, 255, 255, static_cast<Uint8>(alpha)};
        v[i].tex_coord = {st[i * 2], st[i * 2 + 1]};
    }
    int fan[3 * (OUTLINE_CORNERS - 2)];
    const int* indices = QUAD_INDICES;
    int count = 6;
    if (!shape.whole) {
        count = 0;
        for (int i = 1; i + 1 < corners; ++i) {
            fan[count++] = 0;
            fan[count++] = i;
            fan[count++] = i + 1;
        }
        indices = fan;
    }
    display_release_clear();
    SDL_RenderGeometry(display.renderer, texture, v, corners, indices, count);
}
