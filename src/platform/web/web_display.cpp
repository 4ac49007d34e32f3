// The display on WebGL: the page's canvas, the 800 x 600 back buffer and its presentation.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <climits>

#include "platform/music_service.h"
#include "platform/platform.h"
#include "platform/web/web_layer.h"

WebDisplay web_display;

namespace {

// Positions arrive in back-buffer pixels, y down; u_scale maps them to clip space. The fragment is
// the texel tinted by the vertex alpha, as the desktop renderer's modulation makes it.
const char* VERTEX_SHADER = R"(
attribute vec2 a_position;
attribute vec2 a_uv;
uniform vec2 u_scale;
varying vec2 v_uv;
void main() {
    v_uv = a_uv;
    gl_Position = vec4(a_position.x * u_scale.x - 1.0, 1.0 - a_position.y * u_scale.y, 0.0, 1.0);
}
)";
const char* FRAGMENT_SHADER = R"(
precision mediump float;
uniform sampler2D u_texture;
uniform float u_tint;
varying vec2 v_uv;
void main() {
    vec4 texel = texture2D(u_texture, v_uv);
    gl_FragColor = vec4(texel.rgb, texel.a * u_tint);
}
)";

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

bool make_program() {
    const GLuint vs = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
    if (!vs || !fs) return false;
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glBindAttribLocation(p, 0, "a_position");
    glBindAttribLocation(p, 1, "a_uv");
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return false;
    }
    web_display.program = p;
    web_display.tint_at = glGetUniformLocation(p, "u_tint");
    web_display.scale_at = glGetUniformLocation(p, "u_scale");
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "u_texture"), 0);
    glGenBuffers(1, &web_display.vertices);
    glBindBuffer(GL_ARRAY_BUFFER, web_display.vertices);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void*>(2 * sizeof(float)));
    return true;
}

bool make_back_buffer() {
    web_display.back_texture = web_make_texture(SCREEN_WIDTH, SCREEN_HEIGHT, nullptr);
    if (!web_display.back_texture) return false;
    glGenFramebuffers(1, &web_display.back_target);
    glBindFramebuffer(GL_FRAMEBUFFER, web_display.back_target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, web_display.back_texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void drop_sharp_stage() {
    if (web_display.sharp_target) glDeleteFramebuffers(1, &web_display.sharp_target);
    if (web_display.sharp_texture) glDeleteTextures(1, &web_display.sharp_texture);
    web_display.sharp_target = 0;
    web_display.sharp_texture = 0;
    web_display.sharp_factor = 0;
}

// The back buffer enlarged by the whole factor, as a render target; 0 when it cannot be made (the
// copy is then filtered in one step).
GLuint sharp_stage(int factor) {
    if (web_display.sharp_factor == factor && web_display.sharp_target) return web_display.sharp_target;
    drop_sharp_stage();
    web_display.sharp_texture = web_make_texture(SCREEN_WIDTH * factor, SCREEN_HEIGHT * factor, nullptr);
    if (!web_display.sharp_texture) return 0;
    glGenFramebuffers(1, &web_display.sharp_target);
    glBindFramebuffer(GL_FRAMEBUFFER, web_display.sharp_target);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, web_display.sharp_texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        drop_sharp_stage();
        return 0;
    }
    web_display.sharp_factor = factor;
    return web_display.sharp_target;
}

void set_sampling(GLuint texture, GLint filter) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}

// Copies the back buffer onto the canvas: pixel for pixel at 800 x 600; otherwise into the largest
// centred 4:3 rectangle with black bars around it, enlarged by the largest whole factor without
// filtering and only the rest of the way with bilinear filtering, so that a large screen shows
// sharp pixels rather than a soft picture (as the desktop does).
void show_back_buffer() {
    int out_w = 0, out_h = 0;
    emscripten_webgl_get_drawing_buffer_size(web_display.context, &out_w, &out_h);
    if (out_w < 1 || out_h < 1) return;
    glDisable(GL_BLEND);
    int w = out_w, h = out_h;
    // The larger scale at which 800 x 600 still fits: compare 800 * out_h with 600 * out_w.
    if (static_cast<int64_t>(out_w) * SCREEN_HEIGHT <= static_cast<int64_t>(out_h) * SCREEN_WIDTH)
        h = static_cast<int>(static_cast<int64_t>(out_w) * SCREEN_HEIGHT / SCREEN_WIDTH);
    else
        w = static_cast<int>(static_cast<int64_t>(out_h) * SCREEN_WIDTH / SCREEN_HEIGHT);
    int factor = std::min(w / SCREEN_WIDTH, h / SCREEN_HEIGHT);
    while (factor > 1 && SCREEN_WIDTH * factor > web_display.max_texture_side) --factor;
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};  // targets' rows run bottom-up
    GLuint source = web_display.back_texture;
    int enlarged = 1;  // the source's size in frames
    const GLuint stage = factor >= 2 ? sharp_stage(factor) : 0;
    if (stage) {
        glBindFramebuffer(GL_FRAMEBUFFER, stage);
        const float fw = static_cast<float>(SCREEN_WIDTH * factor),
                    fh = static_cast<float>(SCREEN_HEIGHT * factor);
        const float xy[8] = {0, 0, fw, 0, 0, fh, fw, fh};
        glViewport(0, 0, SCREEN_WIDTH * factor, SCREEN_HEIGHT * factor);
        glUniform2f(web_display.scale_at, 2.0f / fw, 2.0f / fh);
        set_sampling(web_display.back_texture, GL_NEAREST);
        web_draw_textured(web_display.back_texture, xy, uv, 1.0f);
        source = web_display.sharp_texture;
        enlarged = factor;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, out_w, out_h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const float x = static_cast<float>((out_w - w) / 2), y = static_cast<float>((out_h - h) / 2);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float xy[8] = {x, y, x + fw, y, x, y + fh, x + fw, y + fh};
    glUniform2f(web_display.scale_at, 2.0f / static_cast<float>(out_w), 2.0f / static_cast<float>(out_h));
    const bool exact = w == SCREEN_WIDTH * enlarged && h == SCREEN_HEIGHT * enlarged;
    set_sampling(source, exact ? GL_NEAREST : GL_LINEAR);
    web_draw_textured(source, xy, uv, 1.0f);
    web_bind_back_buffer(false);
}

// Tells the page that start-up could not go on, or what went wrong, in place of a message box.
EM_JS(void, page_message, (const char* title, const char* text),
      { Module.ztMessage(UTF8ToString(title), UTF8ToString(text)); });

}  // namespace

GLuint web_make_texture(int w, int h, const uint8_t* rgba) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

void web_draw_textured(GLuint texture, const float xy[8], const float uv[8], float alpha) {
    float v[16];
    for (int i = 0; i < 4; ++i) {
        v[i * 4 + 0] = xy[i * 2];
        v[i * 4 + 1] = xy[i * 2 + 1];
        v[i * 4 + 2] = uv[i * 2];
        v[i * 4 + 3] = uv[i * 2 + 1];
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1f(web_display.tint_at, alpha);
    glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);  // triangles TL TR BL and TR BL BR
}

void web_bind_back_buffer(bool blend) {
    glBindFramebuffer(GL_FRAMEBUFFER, web_display.back_target);
    glViewport(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    glUniform2f(web_display.scale_at, 2.0f / SCREEN_WIDTH, 2.0f / SCREEN_HEIGHT);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
}

void web_read_back_buffer(uint8_t* rgba) {
    glBindFramebuffer(GL_FRAMEBUFFER, web_display.back_target);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        glReadPixels(0, SCREEN_HEIGHT - 1 - y, SCREEN_WIDTH, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                     rgba + y * SCREEN_WIDTH * 4);
}

void setup_platform() { setup_music(); }

int init_sprites() {
    if (web_display.context) return 1;
    EmscriptenWebGLContextAttributes attrs;
    emscripten_webgl_init_context_attributes(&attrs);
    attrs.alpha = false;
    attrs.depth = false;
    attrs.stencil = false;
    attrs.antialias = false;
    attrs.premultipliedAlpha = false;
    attrs.preserveDrawingBuffer = true;  // the shown frame stays for the page's screenshots
    const int context = emscripten_webgl_create_context("#screen", &attrs);
    if (context <= 0) return 0;
    emscripten_webgl_make_context_current(context);
    web_display.context = context;
    if (!make_program()) {
        emscripten_webgl_destroy_context(context);
        web_display.context = 0;
        return 0;
    }
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    web_display.max_texture_side = side > 0 ? side : INT_MAX;
    return 1;
}

int init_quads() {
    quads_close_pass();
    return 1;
}

int show_message(const char* title, const char* text) {
    page_message(title ? title : "", text ? text : "");
    return 1;
}

int open_display(int width, int height, int /*depth*/, const char* title) {
    if (web_display.open) return 1;
    if (!web_display.context || width != SCREEN_WIDTH || height != SCREEN_HEIGHT) return 0;
    if (!make_back_buffer()) return 0;
    emscripten_set_window_title(title);
    web_display.open = true;
    web_display.active = true;
    return 1;
}

int present_frame() {
    if (!web_display.open) return 1;
    // Every texture went with the context: the frame cannot be shown again.
    if (web_display.lost) {
        web_display.active = false;
        return 0;
    }
    if (!web_display.active) {
        web_display.drawn_unseen = true;  // the coming turn draws nothing
        return 1;
    }
    quads_close_pass();
    drawing_close();
    if (web_display.drawn_unseen) {
        // Back in view: the last turn drew nothing, so the next frame is the first worth showing.
        web_display.drawn_unseen = false;
        return 1;
    }
    show_back_buffer();
    return 1;
}

int display_active() { return web_display.open && web_display.active; }

void clear_frame(uint32_t colour) {
    if (!web_rasterising()) return;
    web_bind_back_buffer(false);
    glClearColor(static_cast<float>(colour & 0xFF) / 255.0f,
                 static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((colour >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void close_display() {
    quads_close_pass();
    drawing_close();
    web_sprites_free_all();
    web_images_drop_textures();
    drop_sharp_stage();
    if (web_display.back_target) glDeleteFramebuffers(1, &web_display.back_target);
    if (web_display.back_texture) glDeleteTextures(1, &web_display.back_texture);
    web_display.back_target = 0;
    web_display.back_texture = 0;
    // The canvas keeps its last frame; the page covers it with the line to start again.
    web_display.open = false;
    web_display.active = false;
}

// The still frame under the page's "click to start" line: the back buffer as it stands, shown
// without counting as a presented frame.
extern "C" EMSCRIPTEN_KEEPALIVE void zt_web_show_still() {
    if (web_display.open) show_back_buffer();
}
