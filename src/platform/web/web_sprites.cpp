// Sprites and quads on WebGL: decoded pictures kept in memory, each with its texture, drawn as
// sized, rotated, blended rectangles of two triangles in the quad pass.
#include <cmath>
#include <utility>
#include <vector>

#include "platform/file_read.h"
#include "platform/picture_decode.h"
#include "platform/platform.h"
#include "platform/web/web_layer.h"

namespace {

struct Sprite {
    Picture picture;     // the decoded, keyed pixels
    GLuint texture = 0;  // RGBA texture of the same size; the sprite exists while it has one
    bool keyed = false;  // made under SPRITE_TEXTURE_MODE
    int filter = -1;     // sampling set on the texture: 0 nearest, 1 bilinear, -1 unknown
};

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

struct SpriteQuadState {
    Sprite sprites[WEB_SLOTS];  // by sprite number
    Quad quads[WEB_SLOTS];      // by quad number
    bool tiff = false;          // enable_tiff_decoding has run
    int filtering = 0;          // set_quad_filtering's mode: 1 bilinear, 0 nearest
    int pass_filter = 0;        // the sampling of the open pass
    bool pass_open = false;     // begin_quads succeeded and the pass has not been closed
};

SpriteQuadState sq;

const float PI = std::acos(-1.0f);

bool valid_number(int n) { return n >= 0 && n < WEB_SLOTS; }

bool make_texture(Sprite& s) {
    s.texture = web_make_texture(s.picture.width, s.picture.height, s.picture.rgba.data());
    s.filter = 0;
    return s.texture != 0;
}

void free_sprite(int n) {
    Sprite& s = sq.sprites[n];
    if (s.texture) glDeleteTextures(1, &s.texture);
    s = Sprite();
    web_quads_forget_sprite(n);
}

Quad* quad_at(int q) { return valid_number(q) && sq.quads[q].sprite >= 0 ? &sq.quads[q] : nullptr; }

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

int64_t web_sprites_held_bytes() {
    int64_t bytes = 0;
    for (const Sprite& s : sq.sprites) bytes += static_cast<int64_t>(s.picture.rgba.size());
    return bytes;
}

int64_t web_pictures_budget_left() {
    return PICTURES_TOTAL_BYTES - web_sprites_held_bytes() - web_images_held_bytes();
}

bool web_tiff_enabled() { return sq.tiff; }

void enable_tiff_decoding() { sq.tiff = true; }

int load_sprite(int n, const char* path, int mode) {
    if (!valid_number(n)) return 0;
    free_sprite(n);
    if (!web_display.open || !path) return 0;
    std::vector<uint8_t> data;
    Sprite s;
    if (read_whole_file(path, PICTURE_FILE_LIMIT, 0, data) != FILE_READ_OK ||
        !decode_picture(data.data(), data.size(), sq.tiff, web_display.max_texture_side, s.picture,
                        web_pictures_budget_left()))
        return 0;
    if (s.picture.width < 1 || s.picture.height < 1) return 0;
    s.keyed = mode == SPRITE_TEXTURE_MODE;
    if (s.keyed) apply_colour_key(s.picture);
    if (!make_texture(s)) return 0;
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

void web_quads_close_pass() {
    sq.pass_open = false;
    sq.pass_filter = 0;
}

void web_quads_forget_sprite(int s) {
    for (Quad& q : sq.quads)
        if (q.sprite == s) q = Quad();
}

void free_quads() {
    for (Quad& q : sq.quads) q = Quad();
    sq.pass_open = false;
}

int create_quad(int q, int s) {
    if (!valid_number(q)) return 0;
    Quad& quad = sq.quads[q];
    quad = Quad();
    bool keyed = false;
    int w = 0, h = 0;
    if (!web_sprite_texture(s, &keyed, &w, &h) || !keyed) return 0;
    quad.sprite = s;
    quad.width = w;
    quad.height = h;
    return 1;
}

void set_quad_filtering(int mode) {
    sq.filtering = mode ? 1 : 0;
    if (sq.pass_open) sq.pass_filter = sq.filtering;
}

int begin_quads() {
    if (!web_display.open || !web_display.back_target) return 0;
    web_drawing_close();
    sq.pass_open = true;
    sq.pass_filter = sq.filtering;
    if (web_rasterising()) web_bind_back_buffer(true);
    return 1;
}

void end_quads() { web_quads_close_pass(); }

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
    if (!quad || !sq.pass_open || alpha == 0) return;
    // Zero area, or mirrored in one direction (the back face): nothing to draw.
    if (quad->width == 0 || quad->height == 0 || (quad->width < 0) != (quad->height < 0)) return;
    const GLuint texture = web_sprite_texture(quad->sprite, nullptr, nullptr, nullptr);
    if (!texture) return;
    if (!quad->corners_valid) compute_corners(*quad);
    if (!web_rasterising()) return;
    web_sprite_set_filter(quad->sprite, sq.pass_filter);
    static const float UV[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    float xy[8];
    for (int i = 0; i < 4; ++i) {
        xy[i * 2] = quad->corners[i].x + fx;
        xy[i * 2 + 1] = quad->corners[i].y + fy;
    }
    web_draw_textured(texture, xy, UV, static_cast<float>(alpha) / 255.0f);
}
