// Images and 2D drawing on the SDL renderer: each image's pixels copied opaquely onto the back
// buffer through a texture of the size it is drawn at.
#include "platform/backdrop_pictures.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

SDL_Texture* image_textures[IMAGE_SLOTS];  // each image's texture, by image number
uint64_t image_versions[IMAGE_SLOTS];      // which texture each is: each one made gets a new number
uint64_t textures_made = 0;                // the last version given out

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
    image_versions[n] = ++textures_made;
    return true;
}

void backdrop_texture_drop(int n) {
    // The image's pixels are going: the display no longer names it as covering the frame.
    if (display.covering.number >= 0 && display.covering.version == image_versions[n])
        display.covering = LaidImage();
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
    if (!backdrop_ready(n, w, h, display.max_texture_side) || !display_rasterising()) return;
    // Copied over the whole frame right after its clear: the texel under each pixel, nothing of
    // what was there before. A buffer that already holds it needs neither.
    if (display.clear_held && x == 0 && y == 0 && w == SCREEN_WIDTH && h == SCREEN_HEIGHT) {
        const BackdropImage& image = backdrop_store.images[n];
        const Picture& source = image.scaled.width == w ? image.scaled : image.picture;
        display.covering = {n, image_versions[n], source.rgba.data()};
        if (display.laid.number == n && display.laid.version == image_versions[n]) {
            display.clear_held = false;
            return;
        }
    }
    display_release_clear();
    const SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(display.renderer, image_textures[n], nullptr, &dst);
}
