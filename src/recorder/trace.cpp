// Trace interposition: the recorder links with --wrap for every operation below, so calls from
// the driver, effects and soundtrack reach these wrappers, which log and forward them.
#include "recorder/trace.h"

#include <algorithm>
#include <cstdint>

#include "platform/platform.h"
#include "soundtrack/music_service.h"

TraceState trace;

namespace {

bool tracing() { return trace.out != nullptr && trace.phase[0] != '\0'; }

bool first_arg = true;  // no comma before the next argument

std::vector<std::string> missing_files;  // what load_sprite, load_image and load_music could not load

int note_load(int loaded, const char* path) {
    const std::string name = path ? path : "";
    if (!loaded && std::find(missing_files.begin(), missing_files.end(), name) == missing_files.end())
        missing_files.push_back(name);
    return loaded;
}

void begin(const char* op) {
    std::fprintf(trace.out, "{\"phase\":\"%s\",\"turn\":%d,\"op\":\"%s\",\"args\":[", trace.phase, trace.turn,
                 op);
    first_arg = true;
}

void sep() {
    if (!first_arg) std::fputc(',', trace.out);
    first_arg = false;
}

void arg(long long v) {
    sep();
    std::fprintf(trace.out, "%lld", v);
}

void arg(int v) { arg(static_cast<long long>(v)); }

void arg(float v) {
    sep();
    std::fprintf(trace.out, "%.9g", static_cast<double>(v));
}

// A JSON string of the program's bytes: quotes, backslashes and control bytes escaped, the rest
// (UTF-8 included) as it stands.
void arg(const char* s) {
    sep();
    std::fputc('"', trace.out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            std::fputc('\\', trace.out);
            std::fputc(*p, trace.out);
        } else if (*p < 0x20) {
            std::fprintf(trace.out, "\\u%04x", *p);
        } else {
            std::fputc(*p, trace.out);
        }
    }
    std::fputc('"', trace.out);
}

void end() { std::fputs("]}\n", trace.out); }

void end(long long ret) { std::fprintf(trace.out, "],\"ret\":%lld}\n", ret); }

}  // namespace

const std::vector<std::string>& trace_missing_files() { return missing_files; }

// Each wrapper: log name and arguments, forward to the real operation, log the result.
#define ZT_TRACE_RET(name, call, ...) \
    if (!tracing()) return call;      \
    begin(#name);                     \
    __VA_ARGS__;                      \
    auto ret = call;                  \
    end(static_cast<long long>(ret)); \
    return ret;
#define ZT_TRACE_VOID(name, call, ...) \
    if (tracing()) {                   \
        begin(#name);                  \
        __VA_ARGS__;                   \
        end();                         \
    }                                  \
    call;

extern "C" {

int __real_init_mouse();
int __real_init_sprites();
int __real_init_keyboard();
int __real_init_sound();
int __real_init_quads();
void __real_enable_tiff_decoding();
int __real_show_message(const char*, const char*);
int __real_open_display(int, int, int, const char*);
int __real_present_frame();
void __real_clear_frame(uint32_t);
int __real_read_keyboard();
int __real_key_pressed(int);
int __real_load_sprite(int, const char*, int);
int __real_create_quad(int, int);
void __real_set_quad_filtering(int);
int __real_sprite_width(int);
int __real_sprite_height(int);
int __real_begin_quads();
void __real_end_quads();
void __real_size_quad(int, int, int);
void __real_rotate_quad(int, float, int);
void __real_draw_quad(int, int, int, int);
int __real_load_image(int, const char*);
int __real_begin_drawing(int);
void __real_draw_image_scaled(int, int, int, int, int);
void __real_end_drawing();
int __real_read_mouse();
int __real_mouse_x();
int __real_mouse_y();
int __real_mouse_wheel();
int __real_mouse_button(int);
void __real_place_mouse(int, int);
uint32_t __real_elapsed_ms();
int __real_random_int(int);
void __real_release_mouse();
void __real_release_sound();
void __real_release_keyboard();
void __real_close_display();
void __real_free_quads();
void __real_free_images();
int __real_load_music(int, const char*);
int __real_play_music(int);
int __real_music_pattern(int);
void __real_free_music(int);
void __real_free_all_music();

int __wrap_init_mouse() { ZT_TRACE_RET(init_mouse, __real_init_mouse()) }
int __wrap_init_sprites() { ZT_TRACE_RET(init_sprites, __real_init_sprites()) }
int __wrap_init_keyboard() { ZT_TRACE_RET(init_keyboard, __real_init_keyboard()) }
int __wrap_init_sound() { ZT_TRACE_RET(init_sound, __real_init_sound()) }
int __wrap_init_quads() { ZT_TRACE_RET(init_quads, __real_init_quads()) }
void __wrap_enable_tiff_decoding() { ZT_TRACE_VOID(enable_tiff_decoding, __real_enable_tiff_decoding()) }
int __wrap_show_message(const char* title, const char* text) {
    ZT_TRACE_RET(show_message, __real_show_message(title, text), arg(title), arg(text))
}
int __wrap_open_display(int w, int h, int depth, const char* title) {
    ZT_TRACE_RET(open_display, __real_open_display(w, h, depth, title), arg(w), arg(h), arg(depth),
                 arg(title))
}
int __wrap_present_frame() { ZT_TRACE_RET(present_frame, __real_present_frame()) }
void __wrap_clear_frame(uint32_t colour) {
    ZT_TRACE_VOID(clear_frame, __real_clear_frame(colour), arg(static_cast<long long>(colour)))
}
int __wrap_read_keyboard() { ZT_TRACE_RET(read_keyboard, __real_read_keyboard()) }
int __wrap_key_pressed(int code) { ZT_TRACE_RET(key_pressed, __real_key_pressed(code), arg(code)) }
int __wrap_load_sprite(int n, const char* path, int mode) {
    ZT_TRACE_RET(load_sprite, note_load(__real_load_sprite(n, path, mode), path), arg(n), arg(path),
                 arg(mode))
}
int __wrap_create_quad(int q, int s) { ZT_TRACE_RET(create_quad, __real_create_quad(q, s), arg(q), arg(s)) }
void __wrap_set_quad_filtering(int mode) {
    ZT_TRACE_VOID(set_quad_filtering, __real_set_quad_filtering(mode), arg(mode))
}
int __wrap_sprite_width(int n) { ZT_TRACE_RET(sprite_width, __real_sprite_width(n), arg(n)) }
int __wrap_sprite_height(int n) { ZT_TRACE_RET(sprite_height, __real_sprite_height(n), arg(n)) }
int __wrap_begin_quads() { ZT_TRACE_RET(begin_quads, __real_begin_quads()) }
void __wrap_end_quads() { ZT_TRACE_VOID(end_quads, __real_end_quads()) }
void __wrap_size_quad(int q, int w, int h) {
    ZT_TRACE_VOID(size_quad, __real_size_quad(q, w, h), arg(q), arg(w), arg(h))
}
void __wrap_rotate_quad(int q, float angle, int mode) {
    ZT_TRACE_VOID(rotate_quad, __real_rotate_quad(q, angle, mode), arg(q), arg(angle), arg(mode))
}
void __wrap_draw_quad(int q, int x, int y, int t) {
    ZT_TRACE_VOID(draw_quad, __real_draw_quad(q, x, y, t), arg(q), arg(x), arg(y), arg(t))
}
int __wrap_load_image(int n, const char* path) {
    ZT_TRACE_RET(load_image, note_load(__real_load_image(n, path), path), arg(n), arg(path))
}
int __wrap_begin_drawing(int target) {
    ZT_TRACE_RET(begin_drawing, __real_begin_drawing(target),
                 arg(target == BACK_BUFFER ? "back_buffer" : "other"))
}
void __wrap_draw_image_scaled(int image, int x, int y, int w, int h) {
    ZT_TRACE_VOID(draw_image_scaled, __real_draw_image_scaled(image, x, y, w, h), arg(image), arg(x), arg(y),
                  arg(w), arg(h))
}
void __wrap_end_drawing() { ZT_TRACE_VOID(end_drawing, __real_end_drawing()) }
int __wrap_read_mouse() { ZT_TRACE_RET(read_mouse, __real_read_mouse()) }
int __wrap_mouse_x() { ZT_TRACE_RET(mouse_x, __real_mouse_x()) }
int __wrap_mouse_y() { ZT_TRACE_RET(mouse_y, __real_mouse_y()) }
int __wrap_mouse_wheel() { ZT_TRACE_RET(mouse_wheel, __real_mouse_wheel()) }
int __wrap_mouse_button(int n) { ZT_TRACE_RET(mouse_button, __real_mouse_button(n), arg(n)) }
void __wrap_place_mouse(int x, int y){
    ZT_TRACE_VOID(place_mouse, __real_place_mouse(x, y), arg(x), arg(y))} uint32_t __wrap_elapsed_ms() {
    ZT_TRACE_RET(elapsed_ms, __real_elapsed_ms())
}
int __wrap_random_int(int max) { ZT_TRACE_RET(random_int, __real_random_int(max), arg(max)) }
void __wrap_release_mouse() { ZT_TRACE_VOID(release_mouse, __real_release_mouse()) }
void __wrap_release_sound() { ZT_TRACE_VOID(release_sound, __real_release_sound()) }
void __wrap_release_keyboard() { ZT_TRACE_VOID(release_keyboard, __real_release_keyboard()) }
void __wrap_close_display() { ZT_TRACE_VOID(close_display, __real_close_display()) }
void __wrap_free_quads() { ZT_TRACE_VOID(free_quads, __real_free_quads()) }
void __wrap_free_images() { ZT_TRACE_VOID(free_images, __real_free_images()) }
int __wrap_load_music(int n, const char* path) {
    ZT_TRACE_RET(load_music, note_load(__real_load_music(n, path), path), arg(n), arg(path))
}
int __wrap_play_music(int n) { ZT_TRACE_RET(play_music, __real_play_music(n), arg(n)) }
int __wrap_music_pattern(int n) { ZT_TRACE_RET(music_pattern, __real_music_pattern(n), arg(n)) }
void __wrap_free_music(int n) { ZT_TRACE_VOID(free_music, __real_free_music(n), arg(n)) }
void __wrap_free_all_music() { ZT_TRACE_VOID(free_all_music, __real_free_all_music()) }

}  // extern "C"
