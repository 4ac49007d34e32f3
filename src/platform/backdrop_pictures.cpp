// The images' pictures, their resampled copies and the life of their textures, shared by the
// platform layers, and the image operations that draw nothing.
#include "platform/backdrop_pictures.h"

#include "platform/picture_load.h"
#include "platform/platform.h"

BackdropStore backdrop_store;

namespace {

constexpr int IMAGE_MAX_SIDE_NO_DISPLAY = 16384;  // decode limit while no renderer states one

void drop_texture(int n) {
    BackdropImage& image = backdrop_store.images[n];
    if (image.textured) backdrop_texture_drop(n);
    image.textured = false;
}

}  // namespace

int64_t images_held_bytes() {
    int64_t bytes = 0;
    for (const BackdropImage& image : backdrop_store.images)
        bytes += static_cast<int64_t>(image.picture.rgba.size());
    return bytes;
}

void drawing_close() { backdrop_store.drawing = false; }

int backdrop_load(int n, const char* path, int max_texture_side) {
    if (n < 0 || n >= IMAGE_SLOTS) return 0;
    BackdropImage& image = backdrop_store.images[n];
    drop_texture(n);
    image = BackdropImage();
    const int max_side = max_texture_side > 0 ? max_texture_side : IMAGE_MAX_SIDE_NO_DISPLAY;
    if (!picture_load(path, max_side, image.picture)) {
        image = BackdropImage();
        return 0;
    }
    image.loaded = true;
    // The back buffer is the only target: have its copy ready before the first frame.
    if (max_texture_side > 0) backdrop_prepare(n, SCREEN_WIDTH, SCREEN_HEIGHT, max_texture_side);
    return 1;
}

bool backdrop_prepare(int n, int w, int h, int max_texture_side) {
    BackdropImage& image = backdrop_store.images[n];
    if (image.textured && image.scaled_w == w && image.scaled_h == h) return true;
    drop_texture(n);
    const bool native = w == image.picture.width && h == image.picture.height;
    if (static_cast<int64_t>(w) * h * 4 > PICTURE_MAX_BYTES || w > max_texture_side || h > max_texture_side)
        return false;
    if (native) {
        image.scaled = Picture();
    } else if (image.scaled.width != w || image.scaled.height != h) {
        image.scaled = resample_picture(image.picture, w, h);
    }
    if (!backdrop_texture_make(n, native ? image.picture : image.scaled)) return false;
    image.textured = true;
    image.scaled_w = w;
    image.scaled_h = h;
    return true;
}

bool backdrop_ready(int n, int w, int h, int max_texture_side) {
    if (!backdrop_store.drawing || w < 1 || h < 1 || n < 0 || n >= IMAGE_SLOTS) return false;
    return backdrop_store.images[n].loaded && backdrop_prepare(n, w, h, max_texture_side);
}

void backdrop_drop_textures() {
    for (int n = 0; n < IMAGE_SLOTS; ++n) drop_texture(n);
}

void end_drawing() { backdrop_store.drawing = false; }

void free_images() {
    backdrop_drop_textures();
    for (BackdropImage& image : backdrop_store.images) image = BackdropImage();
    backdrop_store.drawing = false;
}
