// Sprites: decoded pictures kept in system memory, each with its texture in the renderer.
#include "platform/picture_load.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/sprite_outline.h"

namespace {

struct Sprite {
    Picture picture;                 // the decoded, keyed pixels; kept to remake the texture
    PictureJob* pending = nullptr;   // the pixels are still being decoded; picture has the size
    SDL_Texture* texture = nullptr;  // RGBA texture of the same size, source-alpha blended
    bool filled = false;             // the texture holds the pixels
    bool keyed = false;              // made under SPRITE_TEXTURE_MODE
    int filter = -1;                 // sampling set on the texture: 0 nearest, 1 bilinear, -1 unknown
    SpriteOutline outline;           // the part worth drawing, known once the texture is filled
};

struct SpriteStore {
    Sprite sprites[SPRITE_SLOTS];  // by sprite number; a sprite exists while it has a texture
    bool tiff = false;             // enable_tiff_decoding has run
};

SpriteStore sprite_store;

bool valid_number(int n) { return n >= 0 && n < SPRITE_SLOTS; }

bool create_texture(Sprite& s) {
    s.texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                  s.picture.width, s.picture.height);
    if (!s.texture) return false;
    SDL_SetTextureBlendMode(s.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
    s.filter = 0;
    s.filled = false;
    return true;
}

// Puts the pixels into the texture, taking them from their decode first. False when the texture
// would not take them: its content is then undefined.
bool fill_texture(Sprite& s) {
    if (s.filled) return true;
    if (s.pending) {
        s.picture = picture_job_take(s.pending);
        s.pending = nullptr;
    }
    if (SDL_UpdateTexture(s.texture, nullptr, s.picture.rgba.data(), s.picture.width * 4) != 0) return false;
    s.outline = sprite_outline_of(s.picture.rgba.data(), s.picture.width, s.picture.height);
    s.filled = true;
    return true;
}

bool make_texture(Sprite& s) {
    if (!create_texture(s)) return false;
    if (fill_texture(s)) return true;
    SDL_DestroyTexture(s.texture);
    s.texture = nullptr;
    return false;
}

void free_sprite(int n) {
    Sprite& s = sprite_store.sprites[n];
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.pending) picture_job_take(s.pending);
    s = Sprite();
    quads_forget_sprite(n);
}

}  // namespace

int64_t sprites_held_bytes() {
    int64_t bytes = 0;
    // The size is known from the start; the pixels may still be on their way.
    for (const Sprite& s : sprite_store.sprites)
        bytes += static_cast<int64_t>(s.picture.width) * s.picture.height * 4;
    return bytes;
}

int64_t pictures_budget_left() { return PICTURES_TOTAL_BYTES - sprites_held_bytes() - images_held_bytes(); }

bool tiff_decoding_enabled() { return sprite_store.tiff; }

void enable_tiff_decoding() {
    sprite_store.tiff = true;
    // Pictures are loaded soon: their library opens while the module loads and the display opens.
    open_tiff_ahead();
}

int load_sprite(int n, const char* path, int mode) {
    if (!valid_number(n)) return 0;
    free_sprite(n);
    if (!display.open || !path) return 0;
    Sprite s;
    s.keyed = mode == SPRITE_TEXTURE_MODE;
    PictureJob* pending = nullptr;
    if (!picture_load_start(path, display.max_texture_side, s.keyed, s.picture, pending)) return 0;
    if (pending) {
        // The texture is made now, so that a failure shows here; its pixels follow at the first draw.
        if (!create_texture(s)) {
            picture_job_take(pending);
            return 0;
        }
        s.pending = pending;
    } else if (!make_texture(s)) {
        return 0;
    }
    sprite_store.sprites[n] = std::move(s);
    return 1;
}

int sprite_width(int n) {
    return valid_number(n) && sprite_store.sprites[n].texture ? sprite_store.sprites[n].picture.width : 0;
}

int sprite_height(int n) {
    return valid_number(n) && sprite_store.sprites[n].texture ? sprite_store.sprites[n].picture.height : 0;
}

SDL_Texture* sprite_texture(int n, bool* keyed, int* w, int* h) {
    if (!valid_number(n) || !sprite_store.sprites[n].texture) return nullptr;
    const Sprite& s = sprite_store.sprites[n];
    if (keyed) *keyed = s.keyed;
    if (w) *w = s.picture.width;
    if (h) *h = s.picture.height;
    return s.texture;
}

SDL_Texture* sprite_drawable(int n, const SpriteOutline** outline) {
    Sprite& s = sprite_store.sprites[n];
    if (!s.texture) return nullptr;
    if (fill_texture(s)) {
        if (outline) *outline = &s.outline;
        return s.texture;
    }
    free_sprite(n);  // nothing defined to show
    return nullptr;
}

void sprite_set_filter(int n, int mode) {
    Sprite& s = sprite_store.sprites[n];
    if (!s.texture || s.filter == mode) return;
    // The renderer applies a texture's sampling when it runs its queued draws: run the draws
    // queued so far first, so that they keep the sampling they were made with.
    SDL_RenderFlush(display.renderer);
    SDL_SetTextureScaleMode(s.texture, mode ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    s.filter = mode;
}

void sprites_drop_textures() {
    for (Sprite& s : sprite_store.sprites) {
        if (s.texture) SDL_DestroyTexture(s.texture);
        s.texture = nullptr;
        s.filled = false;
        s.filter = -1;
    }
}

bool sprites_remake_textures() {
    bool all = true;
    for (Sprite& s : sprite_store.sprites) {
        if (s.picture.width > 0 && !s.texture && !make_texture(s)) all = false;
    }
    return all;
}

void sprites_free_all() {
    for (int n = 0; n < SPRITE_SLOTS; ++n) free_sprite(n);
}
