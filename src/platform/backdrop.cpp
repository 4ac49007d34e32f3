// Images and 2D drawing on the SDL renderer: each image's pixels copied opaquely onto the back
// buffer through a texture of the size it is drawn at.
#include "platform/backdrop_pictures.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

SDL_Texture* image_textures[IMAGE_SLOTS];  // each image's texture, by image number

}  // namespace

bool backdrop_texture_make(int n, const Picture& pixels) {
    SDL_Texture* texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGBA32,
                                             SDL_TEXTUREACCESS_STATIC, pixels.width, pixels.height);
    if (!texture) return false;
    if (SDL_UpdateTexture(texture, nullptr, pixels.rgba.data(), pixels.width * 4) != 0) {
        SDL_DestroyTexture(texture);  // its content is undefined: better no backdrop than that
        return false;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);  // opaque: alpha is ignored
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    image_textures[n] = texture;
    return true;
}

void backdrop_texture_drop(int n) {
    SDL_DestroyTexture(image_textures[n]);
    image_textures[n] = nullptr;
}

void images_drop_textures() { backdrop_drop_textures(); }

bool images_remake_textures() {
    bool all = true;
    for (int n = 0; n < IMAGE_SLOTS; ++n) {
        const BackdropImage& image = backdrop_store.images[n];
        if (image.loaded && image.scaled_w > 0 &&
            !backdrop_prepare(n, image.scaled_w, image.scaled_h, display.max_texture_side))
            all = false;
    }
    return all;
}

int load_image(int n, const char* path) {
    return backdrop_load(n, path, display.renderer ? display.max_texture_side : 0);
}

int begin_drawing(int target) {
    if (target != BACK_BUFFER || !display.open || !display_has_target()) return 0;
    quads_close_pass();
    backdrop_store.drawing = true;
    return 1;
}

void draw_image_scaled(int n, int x, int y, int w, int h) {
    if (!backdrop_ready(n, w, h, display.max_texture_side)) return;
    const SDL_Rect dst{x, y, w, h};
    if (display_rasterising()) SDL_RenderCopy(display.renderer, image_textures[n], nullptr, &dst);
}
