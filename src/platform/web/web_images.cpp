// Images and 2D drawing on WebGL: each image's pixels copied opaquely onto the back buffer
// through a texture of the size it is drawn at.
#include "platform/backdrop_pictures.h"
#include "platform/platform.h"
#include "platform/web/web_layer.h"

namespace {

GLuint image_textures[IMAGE_SLOTS];  // each image's texture, by image number

}  // namespace

bool backdrop_texture_make(int n, const Picture& pixels) {
    image_textures[n] = web_make_texture(pixels.width, pixels.height, pixels.rgba.data());
    return image_textures[n] != 0;
}

void backdrop_texture_drop(int n) {
    glDeleteTextures(1, &image_textures[n]);
    image_textures[n] = 0;
}

void web_images_drop_textures() { backdrop_drop_textures(); }

int load_image(int n, const char* path) {
    return backdrop_load(n, path, web_display.context ? web_display.max_texture_side : 0);
}

int begin_drawing(int target) {
    if (target != BACK_BUFFER || !web_display.open || !web_display.back_target) return 0;
    quads_close_pass();
    backdrop_store.drawing = true;
    return 1;
}

void draw_image_scaled(int n, int x, int y, int w, int h) {
    if (!backdrop_ready(n, w, h, web_display.max_texture_side) || !web_rasterising()) return;
    web_bind_back_buffer(false);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float xy[8] = {fx, fy, fx + fw, fy, fx, fy + fh, fx + fw, fy + fh};
    static const float UV[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    web_draw_textured(image_textures[n], xy, UV, 1.0f);
}
