// Images and 2D drawing on the SDL renderer: each image's pixels copied opaquely onto the back
// buffer through a texture of the size it is drawn at, or, over the whole frame right after its
// clear, written straight into the back buffer.
#include <SDL2/SDL_opengl.h>

#include "platform/backdrop_pictures.h"
#include "platform/gl_calls.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

SDL_Texture* image_textures[IMAGE_SLOTS];  // each image's texture, by image number
uint64_t image_versions[IMAGE_SLOTS];      // which texture each is: each one made gets a new number
uint64_t textures_made = 0;                // the last version given out

// The OpenGL calls that write a picture into the back buffer's texture, for the renderer they were
// looked up for; null calls where that renderer is not the OpenGL one, its back buffer is not a
// plain 2D texture or it refused a write.
struct LayCalls {
    uint64_t renderer = 0;  // display.renderers_made when looked up
    void(APIENTRY* tex_sub_image)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    void(APIENTRY* pixel_store)(GLenum, GLint);
    void(APIENTRY* get_integer)(GLenum, GLint*);
    GLenum(APIENTRY* get_error)();
};
LayCalls lay_calls;

const LayCalls* lay_calls_for_renderer() {
    LayCalls& gl = lay_calls;
    if (gl.renderer == display.renderers_made) return gl.tex_sub_image ? &gl : nullptr;
    gl = LayCalls();
    gl.renderer = display.renderers_made;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(display.renderer, &info) != 0 || SDL_strcmp(info.name, "opengl") != 0 ||
        !gl_call(gl.pixel_store, "glPixelStorei") || !gl_call(gl.get_integer, "glGetIntegerv") ||
        !gl_call(gl.get_error, "glGetError") || !gl_call(gl.tex_sub_image, "glTexSubImage2D")) {
        gl.tex_sub_image = nullptr;
        return nullptr;
    }
    return &gl;
}

// Writes a frame's worth of pixels into the back buffer as they are, where the OpenGL renderer
// draws into it: a software rasteriser pays more for copying them there through a texture than for
// the rest of the scene. False, with the buffer as it was, where it cannot.
bool lay_into_back_buffer(const Picture& pixels) {
    if (display.direct || !display.back_buffer || pixels.width != SCREEN_WIDTH ||
        pixels.height != SCREEN_HEIGHT)
        return false;
    const LayCalls* gl = lay_calls_for_renderer();
    if (!gl) return false;
    SDL_RenderFlush(display.renderer);  // whatever was queued before goes first
    if (SDL_GL_BindTexture(display.back_buffer, nullptr, nullptr) != 0) return false;
    for (int i = 0; i < 16 && gl->get_error() != GL_NO_ERROR; ++i) {
        // errors left over from before: the check below is this write's own
    }
    GLint bound = 0;
    gl->get_integer(GL_TEXTURE_BINDING_2D, &bound);
    bool laid = false;
    if (bound != 0) {
        gl->pixel_store(GL_UNPACK_ROW_LENGTH, 0);  // the renderer sets its own before each upload
        gl->tex_sub_image(GL_TEXTURE_2D, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE,
                          pixels.rgba.data());
        laid = gl->get_error() == GL_NO_ERROR;
    }
    // A rectangle texture, or a write the driver refused: drawn as a copy from now on.
    if (!laid) lay_calls.tex_sub_image = nullptr;
    SDL_GL_UnbindTexture(display.back_buffer);
    return laid;
}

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
    const bool whole_frame = x == 0 && y == 0 && w == SCREEN_WIDTH && h == SCREEN_HEIGHT;
    if (display.to_screen && display.clear_held && whole_frame && backdrop_store.drawing &&
        display_rasterising() && n >= 0 && n < IMAGE_SLOTS && backdrop_store.images[n].loaded) {
        // Over the whole frame right after its clear: neither the clear nor a texture is needed.
        const Picture* pixels = backdrop_pixels(n, w, h, display.max_texture_side);
        if (pixels && lay_into_back_buffer(*pixels)) {
            display.clear_held = false;
            return;
        }
    }
    if (!backdrop_ready(n, w, h, display.max_texture_side) || !display_rasterising()) return;
    // Copied over the whole frame right after its clear: the texel under each pixel, nothing of
    // what was there before. A buffer that already holds it needs neither.
    if (display.hold_clears && display.clear_held && whole_frame) {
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
