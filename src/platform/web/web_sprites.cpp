// Sprites and quads on WebGL: decoded pictures kept in memory, each with its texture; the quad
// state's corners drawn as two textured, blended triangles in the quad pass.
#include <utility>

#include "platform/picture_load.h"
#include "platform/platform.h"
#include "platform/quad_state.h"
#include "platform/web/web_layer.h"

namespace {

// Keeps up to 256 numbered sprites, each a decoded picture in memory paired with a WebGL texture,
// and draws quads from them. A load empties the slot, decodes and keys the picture, uploads it,
// and only then stores it, so a nonzero texture is what marks a slot as filled. Drawing goes
// through begin_quads, which opens the pass and binds the back buffer with blending, then
// draw_quad, which looks the sprite's texture up by number.
struct Sprite {
    Picture picture;     // the decoded, keyed pixels
    GLuint texture = 0;  // RGBA texture of the same size; the sprite exists while it has one
    bool keyed = false;  // made under SPRITE_TEXTURE_MODE
    int filter = -1;     // sampling set on the texture: 0 nearest, 1 bilinear, -1 unknown
};

struct SpriteStore {
    Sprite sprites[WEB_SLOTS];  // by sprite number
    bool tiff = false;          // enable_tiff_decoding has run
};

SpriteStore sq;

bool valid_number(int n) { return n >= 0 && n < WEB_SLOTS; }

bool make_texture(Sprite& s) {
    s.texture = web_make_texture(s.picture.width, s.picture.height, s.picture.rgba.data());
    // Matches the nearest sampling web_make_texture sets, so the first nearest draw needs no GL
    // call.
    s.filter = 0;
    return s.texture != 0;
}

// The texture must be deleted before the reset, which overwrites its only stored name.
void free_sprite(int n) {
    Sprite& s = sq.sprites[n];
    if (s.texture) glDeleteTextures(1, &s.texture);
    s = Sprite();
    quads_forget_sprite(n);
}

}  // namespace

int64_t web_sprites_held_bytes() {
    int64_t bytes = 0;
    for (const Sprite& s : sq.sprites) bytes += static_cast<int64_t>(s.picture.rgba.size());
    return bytes;
}

// Sprites and images share one budget, and only decoded pixels count against it, not the textures.
int64_t pictures_budget_left() {
    return PICTURES_TOTAL_BYTES - web_sprites_held_bytes() - images_held_bytes();
}

bool tiff_decoding_enabled() { return sq.tiff; }

void enable_tiff_decoding() { sq.tiff = true; }

int load_sprite(int n, const char* path, int mode) {
    if (!valid_number(n)) return 0;
    // Emptied before any other check, so a failed load leaves the number without a sprite.
    free_sprite(n);
    if (!web_display.open || !path) return 0;
    Sprite s;
    if (!picture_load(path, web_display.max_texture_side, s.picture)) return 0;
    s.keyed = mode == SPRITE_TEXTURE_MODE;
    // Keying must precede the upload, since the texture is made from these pixels.
    if (s.keyed) apply_colour_key(s.picture);
    if (!make_texture(s)) return 0;
    // Sprite has no destructor that deletes its texture, so the moved-from local leaves the stored
    // one alive.
    sq.sprites[n] = std::move(s);
    return 1;
}

int sprite_width(int n) { return valid_number(n) && sq.sprites[n].texture ? sq.sprites[n].picture.width : 0; }

int sprite_height(int n) {
    return valid_number(n) && sq.sprites[n].texture ? sq.sprites[n].picture.height : 0;
}

GLuint web_sprite_texture(int n, bool* keyed, int* w, int* h) {
    if (!valid_number(n) || !sq.sprites[n].texture) return 0;
    const Sprite& s = sq.sprites[n];
    if (keyed) *keyed = s.keyed;
    if (w) *w = s.picture.width;
    if (h) *h = s.picture.height;
    return s.texture;
}

// Expects n within 0 to 255; draw_quad calls it only after web_sprite_texture has accepted the
// number.
void web_sprite_set_filter(int n, int mode) {
    Sprite& s = sq.sprites[n];
    if (!s.texture || s.filter == mode) return;
    const GLint f = mode ? GL_LINEAR : GL_NEAREST;
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    s.filter = mode;
}

void web_sprites_free_all() {
    for (int n = 0; n < WEB_SLOTS; ++n) free_sprite(n);
}

// False for a sprite loaded without keying, though w and h are then already filled in.
bool quad_sprite_size(int s, int* w, int* h) {
    bool keyed = false;
    return web_sprite_texture(s, &keyed, w, h) && keyed;
}

int begin_quads() {
    if (!web_display.open || !web_display.back_target) return 0;
    drawing_close();
    quads_open_pass();
    // While inactive the pass still opens and 1 is returned, but nothing is bound.
    if (web_rasterising()) web_bind_back_buffer(true);
    return 1;
}

void draw_quad(int q, int x, int y, int t) {
    // Only the low byte counts: t = 0x180 gives 128, a tint alpha of about 0.5.
    const int alpha = t & 0xFF;
    const Quad* quad = quad_to_draw(q, alpha);
    if (!quad) return;
    const GLuint texture = web_sprite_texture(quad->sprite, nullptr, nullptr, nullptr);
    if (!texture || !web_rasterising()) return;
    web_sprite_set_filter(quad->sprite, quad_state.pass_filter);
    static const float UV[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    float xy[8];
    quad_place(*quad, x, y, xy);
    web_draw_textured(texture, xy, UV, static_cast<float>(alpha) / 255.0f);
}
