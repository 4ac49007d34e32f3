// Images and 2D drawing on WebGL: pictures in memory copied opaquely onto the back buffer.
#include <vector>

#include "platform/file_read.h"
#include "platform/picture_decode.h"
#include "platform/platform.h"
#include "platform/web/web_layer.h"

namespace {

constexpr int IMAGE_MAX_SIDE_NO_DISPLAY = 16384;  // decode limit while no context states one

struct Image {
    Picture picture;                 // the decoded pixels as the file holds them
    bool loaded = false;             // the number holds an image
    Picture scaled;                  // the picture resampled to scaled_w x scaled_h, when they differ
    int scaled_w = 0, scaled_h = 0;  // size of the texture below, pixels; 0: none
    GLuint texture = 0;              // opaque texture of the picture at scaled_w x scaled_h
};

struct ImageStore {
    Image images[WEB_SLOTS];  // by image number
    bool drawing = false;     // begin_drawing succeeded and end_drawing has not run
};

ImageStore image_store;

void drop_texture(Image& image) {
    if (image.texture) glDeleteTextures(1, &image.texture);
    image.texture = 0;
    image.scaled_w = image.scaled_h = 0;
}

// Makes the texture that copies image at w x h pixel for pixel, resampling once where the sizes
// differ. False when it cannot be made.
bool prepare(Image& image, int w, int h) {
    if (image.texture && image.scaled_w == w && image.scaled_h == h) return true;
    drop_texture(image);
    const bool native = w == image.picture.width && h == image.picture.height;
    if (static_cast<int64_t>(w) * h * 4 > PICTURE_MAX_BYTES || w > web_display.max_texture_side ||
        h > web_display.max_texture_side)
        return false;
    if (native) {
        image.scaled = Picture();
    } else if (image.scaled.width != w || image.scaled.height != h) {
        image.scaled = resample_picture(image.picture, w, h);
    }
    const Picture& source = native ? image.picture : image.scaled;
    image.texture = web_make_texture(w, h, source.rgba.data());
    if (!image.texture) return false;
    image.scaled_w = w;
    image.scaled_h = h;
    return true;
}

}  // namespace

int64_t web_images_held_bytes() {
    int64_t bytes = 0;
    for (const Image& image : image_store.images) bytes += static_cast<int64_t>(image.picture.rgba.size());
    return bytes;
}

void web_drawing_close() { image_store.drawing = false; }

void web_images_drop_textures() {
    for (Image& image : image_store.images) drop_texture(image);
}

int load_image(int n, const char* path) {
    if (n < 0 || n >= WEB_SLOTS) return 0;
    Image& image = image_store.images[n];
    drop_texture(image);
    image = Image();
    std::vector<uint8_t> data;
    const int max_side = web_display.context ? web_display.max_texture_side : IMAGE_MAX_SIDE_NO_DISPLAY;
    if (read_whole_file(path, PICTURE_FILE_LIMIT, 0, data) != FILE_READ_OK ||
        !decode_picture(data.data(), data.size(), web_tiff_enabled(), max_side, image.picture,
                        web_pictures_budget_left()) ||
        image.picture.width < 1 || image.picture.height < 1) {
        image = Image();
        return 0;
    }
    image.loaded = true;
    // The back buffer is the only target: have its copy ready before the first frame.
    if (web_display.context) prepare(image, SCREEN_WIDTH, SCREEN_HEIGHT);
    return 1;
}

int begin_drawing(int target) {
    if (target != BACK_BUFFER || !web_display.open || !web_display.back_target) return 0;
    web_quads_close_pass();
    image_store.drawing = true;
    return 1;
}

void draw_image_scaled(int n, int x, int y, int w, int h) {
    if (!image_store.drawing || w < 1 || h < 1 || n < 0 || n >= WEB_SLOTS) return;
    Image& image = image_store.images[n];
    if (!image.loaded || !prepare(image, w, h) || !web_rasterising()) return;
    web_bind_back_buffer(false);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float xy[8] = {fx, fy, fx + fw, fy, fx, fy + fh, fx + fw, fy + fh};
    static const float UV[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    web_draw_textured(image.texture, xy, UV, 1.0f);
}

void end_drawing() { image_store.drawing = false; }

void free_images() {
    for (Image& image : image_store.images) {
        drop_texture(image);
        image = Image();
    }
    image_store.drawing = false;
}
