// Images and 2D drawing: pictures in system memory copied opaquely onto the back buffer.
#include <climits>
#include <vector>

#include "platform/file_read.h"
#include "platform/picture_decode.h"
#include "platform/picture_jobs.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr int IMAGE_MAX_SIDE_NO_DISPLAY = 16384;  // decode limit while no renderer states one

struct Image {
    Picture picture;                 // the decoded pixels as the file holds them
    PictureJob* pending = nullptr;   // the pixels are still being decoded; picture has the size
    bool loaded = false;             // the number holds an image
    Picture scaled;                  // the picture resampled to scaled_w x scaled_h, when they differ
    int scaled_w = 0, scaled_h = 0;  // size of the cached copy below, pixels; 0: none
    SDL_Texture* texture = nullptr;  // opaque texture of the picture at scaled_w x scaled_h
};

struct ImageStore {
    Image images[SPRITE_SLOTS];  // by image number
    bool drawing = false;        // begin_drawing succeeded and end_drawing has not run
};

ImageStore image_store;

void drop_texture(Image& image) {
    if (image.texture) SDL_DestroyTexture(image.texture);
    image.texture = nullptr;
}

// Empties the number, waiting for a decode still under way.
void forget(Image& image) {
    drop_texture(image);
    if (image.pending) picture_job_take(image.pending);
    image = Image();
}

// Makes the texture that copies image at w x h pixel for pixel, resampling once where the
// sizes differ, once the pixels are decoded. False when it cannot be made.
bool prepare(Image& image, int w, int h) {
    if (image.texture && image.scaled_w == w && image.scaled_h == h) return true;
    drop_texture(image);
    if (image.pending) {
        image.picture = picture_job_take(image.pending);
        image.pending = nullptr;
    }
    const bool native = w == image.picture.width && h == image.picture.height;
    if (static_cast<int64_t>(w) * h * 4 > PICTURE_MAX_BYTES || w > display.max_texture_side ||
        h > display.max_texture_side)
        return false;
    if (native) {
        image.scaled = Picture();
    } else if (image.scaled.width != w || image.scaled.height != h) {
        image.scaled = resample_picture(image.picture, w, h);
    }
    const Picture& source = native ? image.picture : image.scaled;
    image.texture =
        SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!image.texture) return false;
    if (SDL_UpdateTexture(image.texture, nullptr, source.rgba.data(), w * 4) != 0) {
        drop_texture(image);  // its content is undefined: better no backdrop than that
        return false;
    }
    SDL_SetTextureBlendMode(image.texture, SDL_BLENDMODE_NONE);  // opaque: alpha is ignored
    SDL_SetTextureScaleMode(image.texture, SDL_ScaleModeNearest);
    image.scaled_w = w;
    image.scaled_h = h;
    return true;
}

}  // namespace

int64_t images_held_bytes() {
    int64_t bytes = 0;
    // The size is known from the start; the pixels may still be on their way.
    for (const Image& image : image_store.images)
        bytes += static_cast<int64_t>(image.picture.width) * image.picture.height * 4;
    return bytes;
}

void drawing_close() { image_store.drawing = false; }

void images_drop_textures() {
    for (Image& image : image_store.images) drop_texture(image);
}

bool images_remake_textures() {
    bool all = true;
    for (Image& image : image_store.images)
        if (image.loaded && image.scaled_w > 0 && !prepare(image, image.scaled_w, image.scaled_h))
            all = false;
    return all;
}

int load_image(int n, const char* path) {
    if (n < 0 || n >= SPRITE_SLOTS) return 0;
    Image& image = image_store.images[n];
    forget(image);
    std::vector<uint8_t> data;
    std::unique_ptr<PictureDecode> rest;
    const int max_side = display.renderer ? display.max_texture_side : IMAGE_MAX_SIDE_NO_DISPLAY;
    if (read_whole_file(path, PICTURE_FILE_LIMIT, 0, data) != FILE_READ_OK ||
        !decode_picture_start(std::move(data), tiff_decoding_enabled(), max_side, image.picture,
                              pictures_budget_left(), pictures_settle, rest) ||
        image.picture.width < 1 || image.picture.height < 1) {
        image = Image();
        return 0;
    }
    image.loaded = true;
    if (rest) {
        // Its copy for the back buffer is made at the first draw, when the pixels are needed.
        image.pending = picture_job_start(rest, image.picture, false);
        if (!image.pending) decode_picture_finish(*rest, image.picture);
        if (image.pending) return 1;
    }
    // The back buffer is the only target: have its copy ready before the first frame.
    if (display.renderer) prepare(image, SCREEN_WIDTH, SCREEN_HEIGHT);
    return 1;
}

int begin_drawing(int target) {
    if (target != BACK_BUFFER || !display.open || !display_has_target()) return 0;
    quads_close_pass();
    image_store.drawing = true;
    return 1;
}

void draw_image_scaled(int n, int x, int y, int w, int h) {
    if (!image_store.drawing || w < 1 || h < 1 || n < 0 || n >= SPRITE_SLOTS) return;
    Image& image = image_store.images[n];
    if (!image.loaded || !prepare(image, w, h)) return;
    const SDL_Rect dst{x, y, w, h};
    if (display_rasterising()) SDL_RenderCopy(display.renderer, image.texture, nullptr, &dst);
}

void end_drawing() { image_store.drawing = false; }

void free_images() {
    for (Image& image : image_store.images) forget(image);
    image_store.drawing = false;
}
