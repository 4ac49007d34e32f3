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

// Empties the number, waiting for a decode still under way.
void forget(int n) {
    drop_texture(n);
    BackdropImage& image = backdrop_store.images[n];
    if (image.pending) picture_job_take(image.pending);
    image = BackdropImage();
}

}  // namespace

int64_t images_held_bytes() {
    int64_t bytes = 0;
    // The size is known from the start; the pixels may still be on their way.
    for (const BackdropImage& image : backdrop_store.images)
        bytes += static_cast<int64_t>(image.picture.width) * image.picture.height * 4;
    return bytes;
}

void drawing_close() { backdrop_store.drawing = false; }

int backdrop_load(int n, const char* path, int max_texture_side) {
    if (n < 0 || n >= IMAGE_SLOTS) return 0;
    forget(n);
    BackdropImage& image = backdrop_store.images[n];
    const int max_side = max_texture_side > 0 ? max_texture_side : IMAGE_MAX_SIDE_NO_DISPLAY;
    if (!picture_load_start(path, max_side, false, image.picture, image.pending)) {
        image = BackdropImage();
        return 0;
    }
    image.loaded = true;
    // Pixels still being decoded get their copy at the first draw, which takes them.
    if (image.pending) return 1;
    // The back buffer is the only target: have the pixels at its size ready before the first
    // frame. The texture follows at the first copy, if the image is ever copied rather than laid.
    if (max_texture_side > 0) backdrop_pixels(n, SCREEN_WIDTH, SCREEN_HEIGHT, max_texture_side);
    return 1;
}

const Picture* backdrop_pixels(int n, int w, int h, int max_texture_side) {
    BackdropImage& image = backdrop_store.images[n];
    if (image.pending) {
        image.picture = picture_job_take(image.pending);
        image.pending = nullptr;
    }
    if (static_cast<int64_t>(w) * h * 4 > PICTURE_MAX_BYTES || w > max_texture_side || h > max_texture_side)
        return nullptr;
    if (w == image.picture.width && h == image.picture.height) {
        image.scaled = Picture();  // drawn at its own size: no resampled copy is kept
        return &image.picture;
    }
    if (image.scaled.width != w || image.scaled.height != h)
        image.scaled = resample_picture(image.picture, w, h);
    return &image.scaled;
}

bool backdrop_prepare(int n, int w, int h, int max_texture_side) {
    BackdropImage& image = backdrop_store.images[n];
    if (image.textured && image.scaled_w == w && image.scaled_h == h) return true;
    drop_texture(n);
    const Picture* pixels = backdrop_pixels(n, w, h, max_texture_side);
    if (!pixels || !backdrop_texture_make(n, *pixels)) return false;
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
    for (int n = 0; n < IMAGE_SLOTS; ++n) forget(n);
    backdrop_store.drawing = false;
}
