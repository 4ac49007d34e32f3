// Shared state and internal calls of the browser platform layer; nothing outside src/platform/web
// uses it. The page (web/intro.js) drives the layer through the calls exported in web_main.cpp.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

#include "platform/backdrop_pictures.h"
#include "platform/picture_load.h"
#include "platform/platform.h"
#include "platform/quad_state.h"

constexpr int WEB_SLOTS = 256;  // sprite numbers 0 to 255

// The display: the page's WebGL context and the back buffer every drawing operation targets.
struct WebDisplay {
    int context = 0;            // the WebGL context of the page's canvas, 0 while there is none
    GLuint back_texture = 0;    // 800 x 600 RGBA colour of the back buffer
    GLuint back_target = 0;     // framebuffer drawing into back_texture
    GLuint program = 0;         // textured, tinted triangles in back-buffer pixels
    GLint tint_at = -1;         // the program's tint uniform
    GLint scale_at = -1;        // pixels to clip space: (2 / width, -2 / height) of the target
    GLuint vertices = 0;        // the vertex buffer of one draw
    GLuint sharp_texture = 0;   // the back buffer enlarged by sharp_factor, pixel for pixel
    GLuint sharp_target = 0;    // framebuffer drawing into sharp_texture
    int sharp_factor = 0;       // the whole factor sharp_texture holds, 0 while there is none
    int max_texture_side = 0;   // largest texture side the context takes, pixels
    bool open = false;          // open_display succeeded and close_display has not run
    bool active = false;        // frames can be shown: the page is visible and the intro running
    bool drawn_unseen = false;  // the last turn ran inactive: the back buffer is stale
    bool lost = false;          // the browser took the WebGL context away
};
extern WebDisplay web_display;

inline bool web_rasterising() { return web_display.open && web_display.active; }

// An RGBA texture of w x h pixels from rgba (null: undefined content), nearest sampling, edges
// clamped. 0 when the context cannot make it.
GLuint web_make_texture(int w, int h, const uint8_t* rgba);
// Draws a textured quad into the bound target: corners top-left, top-right, bottom-left,
// bottom-right as (x, y) pixel pairs, texture corners likewise as (u, v), tint alpha 0 to 1.
void web_draw_textured(GLuint texture, const float xy[8], const float uv[8], float alpha);
// Binds the back buffer as the drawing target with the blending of a pass: true source-alpha,
// false opaque copy.
void web_bind_back_buffer(bool blend);
// Copies the back buffer into rgba (800 x 600 pixels, row by row from the top, 4 bytes each).
void web_read_back_buffer(uint8_t* rgba);

// Sprites and images: what close_display frees or drops (the quads' and the images' shared state
// with its passes is in quad_state.h and backdrop_pictures.h).
GLuint web_sprite_texture(int n, bool* keyed, int* w, int* h);  // 0 when n holds no sprite
void web_sprite_set_filter(int n, int mode);
void web_sprites_free_all();
void web_images_drop_textures();
int64_t web_sprites_held_bytes();  // decoded picture bytes held by the sprites

// Input, fed by the page's events.
void web_input_release_capture();
