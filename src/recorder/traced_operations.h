// The operations the recorder traces: every platform and music operation the program's own code
// calls. The wrappers (trace.cpp), the linker's --wrap options (CMakeLists.txt reads the names
// from the lines below) and the recorder's tests all come from this one list.
//
// X(name, return type, (parameters), (arguments passed on), (arguments as traced))
#pragma once

// clang-format off
#define ZT_TRACED_OPERATIONS(X)                                                                    \
    X(init_mouse, int, (), (), ())                                                                 \
    X(init_sprites, int, (), (), ())                                                               \
    X(init_keyboard, int, (), (), ())                                                              \
    X(init_sound, int, (), (), ())                                                                 \
    X(init_quads, int, (), (), ())                                                                 \
    X(enable_tiff_decoding, void, (), (), ())                                                      \
    X(show_message, int, (const char* title, const char* text), (title, text), (title, text))      \
    X(open_display, int, (int w, int h, int depth, const char* title), (w, h, depth, title),       \
      (w, h, depth, title))                                                                        \
    X(present_frame, int, (), (), ())                                                              \
    X(ending_signal, int, (), (), ())                                                              \
    X(display_active, int, (), (), ())                                                             \
    X(clear_frame, void, (uint32_t colour), (colour), (colour))                                    \
    X(read_keyboard, int, (), (), ())                                                              \
    X(key_pressed, int, (int code), (code), (code))                                                \
    X(load_sprite, int, (int n, const char* path, int mode), (n, path, mode), (n, path, mode))     \
    X(create_quad, int, (int q, int s), (q, s), (q, s))                                            \
    X(set_quad_filtering, void, (int mode), (mode), (mode))                                        \
    X(sprite_width, int, (int n), (n), (n))                                                        \
    X(sprite_height, int, (int n), (n), (n))                                                       \
    X(begin_quads, int, (), (), ())                                                                \
    X(end_quads, void, (), (), ())                                                                 \
    X(size_quad, void, (int q, int w, int h), (q, w, h), (q, w, h))                                \
    X(rotate_quad, void, (int q, float angle, int mode), (q, angle, mode), (q, angle, mode))       \
    X(draw_quad, void, (int q, int x, int y, int t), (q, x, y, t), (q, x, y, t))                   \
    X(load_image, int, (int n, const char* path), (n, path), (n, path))                            \
    X(begin_drawing, int, (int target), (target), (target == BACK_BUFFER ? "back_buffer" : "other")) \
    X(draw_image_scaled, void, (int image, int x, int y, int w, int h), (image, x, y, w, h),       \
      (image, x, y, w, h))                                                                         \
    X(end_drawing, void, (), (), ())                                                               \
    X(read_mouse, int, (), (), ())                                                                 \
    X(mouse_x, int, (), (), ())                                                                    \
    X(mouse_y, int, (), (), ())                                                                    \
    X(mouse_wheel, int, (), (), ())                                                                \
    X(mouse_button, int, (int n), (n), (n))                                                        \
    X(place_mouse, void, (int x, int y), (x, y), (x, y))                                           \
    X(elapsed_ms, uint32_t, (), (), ())                                                            \
    X(random_int, int, (int max), (max), (max))                                                    \
    X(release_mouse, void, (), (), ())                                                             \
    X(release_sound, void, (), (), ())                                                             \
    X(release_keyboard, void, (), (), ())                                                          \
    X(close_display, void, (), (), ())                                                             \
    X(free_quads, void, (), (), ())                                                                \
    X(free_images, void, (), (), ())                                                               \
    X(load_music, int, (int n, const char* path), (n, path), (n, path))                            \
    X(play_music, int, (int n), (n), (n))                                                          \
    X(music_pattern, int, (int n), (n), (n))                                                       \
    X(free_music, void, (int n), (n), (n))                                                         \
    X(free_all_music, void, (), (), ())
// clang-format on
