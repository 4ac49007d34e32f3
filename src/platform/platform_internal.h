// Shared state and internal calls of the SDL platform layer; nothing outside src/platform uses it.
#pragma once

#include <SDL2/SDL.h>

#include <csignal>
#include <cstdint>

#include "platform/backdrop_pictures.h"
#include "platform/picture_load.h"
#include "platform/platform.h"
#include "platform/quad_state.h"

constexpr int SPRITE_SLOTS = 256;  // sprite numbers 0 to 255

struct SpriteOutline;

// The machine-dependent sources the layer reads. Each is one function so that a deterministic
// headless run can replace it before setup_platform.
struct PlatformSources {
    uint32_t (*ticks)();                  // milliseconds since a fixed origin, wrapping at 32 bits
    uint32_t (*random_seed)();            // seed of the random source, taken at its first draw
    int (*next_event)(SDL_Event* e);      // 1 and the next pending event, 0 when none is pending
    void (*pace_wait)(int64_t until_ns);  // waits until the steady clock reads until_ns
    int64_t (*now_ns)();                  // steady clock in nanoseconds, for pacing
    void (*frame_shown)();                // called after each shown frame; may be null
};
extern PlatformSources platform_sources;

// An image as its texture holds it: its number, which texture it has (a new one gets a new
// version), and its pixels, SCREEN_WIDTH x SCREEN_HEIGHT RGBA bytes. Number -1: none.
struct LaidImage {
    int number = -1;
    uint64_t version = 0;
    const uint8_t* rgba = nullptr;
};

// The display: window, renderer and the back buffer every drawing operation targets.
struct PlatformDisplay {
    bool video_for_display = false;      // the display holds a reference on SDL's video subsystem
    SDL_Window* window = nullptr;        // the one window; hidden until open_display
    SDL_Renderer* renderer = nullptr;    // accelerated, presentation synchronised to the retrace
    uint64_t renderers_made = 0;         // renderers made so far: what is known of one is not the next's
    SDL_Texture* back_buffer = nullptr;  // 800 x 600 XRGB render target, made when first needed
    bool direct = false;                 // the frame is drawn straight into the 800 x 600 window
    SDL_Texture* sharp_stage = nullptr;  // the back buffer enlarged by sharp_factor, for big screens
    int sharp_factor = 0;                // whole factor of sharp_stage, 0: none made
    int max_texture_side = 0;            // largest texture side the renderer takes, pixels
    bool open = false;                   // open_display succeeded and close_display has not run
    bool active = false;                 // frames can be shown (open, in the foreground, not lost)
    bool targets_reset = false;          // the renderer lost its render targets' content
    bool device_reset = false;           // the renderer lost every texture
    int64_t refresh_ns = 0;              // one refresh interval of the display mode, nanoseconds
    int64_t turn_ns = 0;                 // one turn: the refresh interval, at most 60 turns a second
    bool self_paced = false;             // presentation does not wait for the retrace: we do
    int fast_presents = 0;               // consecutive presents much shorter than a refresh
    int64_t last_present_ns = 0;         // steady clock at the end of the last present, 0: none
    int64_t last_turn_ns = 0;            // when the last paced turn was due, 0: none yet
    bool draw_pixels = true;             // false: every state moves on but nothing is rasterised
    bool drawn_unseen = false;           // the last turn ran inactive: the back buffer is stale
    bool to_screen = true;               // false: headless, frames only go to frame_shown
    // A frame's clear is held until something is drawn: an image copied opaquely over the whole
    // frame right after it is then written into the back buffer instead (see backdrop.cpp). A
    // headless run lays that image into each back buffer before its frame is drawn (see
    // headless.cpp), and then needs no drawing at all when the buffer already holds it.
    bool hold_clears = false;  // clear_frame only notes its colour even off screen (headless)
    bool clear_held = false;   // a clear noted and not yet drawn
    uint32_t held_clear = 0;   // its colour, 0x00BBGGRR
    LaidImage covering;        // the image last copied over the whole frame after its clear
    LaidImage laid;            // the image the buffer drawn into holds, number -1: none
    // Side of the hidden window as first made. Drivers without a window system size its drawing
    // surface only then; a headless run never shows it, so it costs nothing at 1.
    int first_window_side = 1;
};
extern PlatformDisplay display;

constexpr int SCENE_TURN_RATE = 60;  // turns a second the scene's per-turn motions were made for

// Turns a second on a display that refreshes hz times a second: one a refresh up to 60, and 60
// on faster displays (each turn then spans several refreshes). A rate of 0 is unknown: 60.
inline int turns_per_second(int hz) { return hz > 0 && hz <= SCENE_TURN_RATE ? hz : SCENE_TURN_RATE; }

// Where the 800 x 600 frame goes on an output of out_w x out_h pixels: the largest centred 4:3
// rectangle, and the largest whole factor (at least 1) by which the frame can be enlarged without
// filtering on its way there, within the renderer's largest texture side.
struct OutputFit {
    SDL_Rect frame;  // the frame's rectangle on the output; black bars around it
    int factor;      // enlarged by this pixel for pixel first, the rest with bilinear filtering
};
OutputFit fit_output(int out_w, int out_h, int max_texture_side);

// Sets the refresh interval and the turn interval for a display refreshing hz times a second.
void display_set_refresh(int hz);

// Whether drawing reaches the back buffer. Not while the display is inactive: nothing drawn then
// is ever shown, and the driver would only pile up the unpaced turns' work.
inline bool display_rasterising() { return display.draw_pixels && display.active; }

// Draws the clear held for the frame, if any: before anything else is drawn into it.
void display_release_clear();

// Whether the frame has somewhere to be drawn: the window itself, or the back buffer.
inline bool display_has_target() { return display.direct || display.back_buffer != nullptr; }

// Starts opening libtiff on a helper thread, once (see library_calls.cpp).
void open_tiff_ahead();
// Takes a reference on SDL's video subsystem. False when there is no display to show anything on.
// Tells on standard error why a service cannot be had ("Zorva Telik: WHAT: SDL's reason"), so a
// start-up refused in a box also says why; returns false for the caller to pass on.
bool platform_refused(const char* what);
bool platform_video_init();
// Creates the hidden 1 x 1 display window if it does not exist yet. False when it cannot.
bool display_ensure_window();
// Copies the frame drawn so far into xrgb (800 x 600 pixels, row by row, 0x00RRGGBB), from the
// window or from the back buffer, wherever it is drawn. 0 on failure.
int read_back_buffer(uint32_t* xrgb);

// Sprites and images: textures made from the pixels kept in system memory (the quads' and the
// images' shared state with its passes is in quad_state.h and backdrop_pictures.h).
void sprites_drop_textures();    // forgets every sprite texture (the renderer is going)
bool sprites_remake_textures();  // re-uploads every sprite after a device reset
void sprites_free_all();         // frees every sprite with its pixels
SDL_Texture* sprite_texture(int n, bool* keyed, int* w, int* h);  // null when n holds none
// Sprite n's texture with its pixels in it, once they are decoded, and in *outline the part of it
// worth drawing; null when n holds none (or the pixels could not be put in: the sprite is then freed).
SDL_Texture* sprite_drawable(int n, const SpriteOutline** outline = nullptr);
void sprite_set_filter(int n, int mode);  // sampling of sprite n's texture, applied lazily
void images_drop_textures();
bool images_remake_textures();
int64_t sprites_held_bytes();  // decoded picture bytes held by the sprites

// The pointer under X11, without a grab: whether the display window is an X11 window, the
// pointer's place in it (false when it cannot be read), and a move of the pointer to a place in it.
bool x11_pointer_available();
bool x11_pointer_place(int* x, int* y);
void x11_pointer_move(int x, int y);

// Input: events handed over by present_frame, and the capture that focus loss lifts.
void input_handle_event(const SDL_Event& e);
void input_release_capture();
// The PC scan code (set 1; keys sent with the E0 prefix as 0x80 + code) of an SDL scancode,
// 0 for keys without one.
int pc_scan_code(SDL_Scancode scancode);

// Signals that end the intro: set by the handler, read by the main thread.
struct PlatformSignals {
    volatile sig_atomic_t ending = 0;      // the signal that asked the intro to end, 0: none yet
    volatile sig_atomic_t message_up = 0;  // a start-up box is waiting for its OK
};
extern PlatformSignals platform_signals;

// Makes interrupt, termination and hang-up ask the intro to end (ending_signal).
void signals_install();
