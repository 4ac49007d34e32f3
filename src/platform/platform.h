// The platform layer: every display, input, sound, clock and random operation the intro uses.
//
// This header is the only way scene code (driver, effects, soundtrack) reaches the machine.
// The program links the SDL implementation in src/platform; the scene tests link a recording
// stand-in (tests/standin) with the same symbols. Operations report success with a non-zero
// result. All integers are 32-bit signed unless stated.
#pragma once

#include <cstdint>

constexpr int SCREEN_WIDTH = 800;   // the display's back buffer, pixels: the only size open_display takes
constexpr int SCREEN_HEIGHT = 600;  // ... and its height
constexpr int SOUND_RATE = 44100;   // the audio output's frames a second

// C linkage: the recorder interposes its trace on these names at link time.
extern "C" {

// ---------------------------------------------------------------------------------------------
// Layer set-up and services
// ---------------------------------------------------------------------------------------------

// Sets the layer's process-wide settings before any service starts: SDL's hints (batched quad
// drawing, no signal handlers of SDL's own), the intro's handlers of the ending signals (not in
// headless mode) and the music mixer's settings. Called once, first thing in the process.
// Cannot fail, shows nothing.
void setup_platform();

// Opens the system mouse for relative motion, wheel and buttons. Non-zero on success.
int init_mouse();
// Sets up accelerated drawing and creates the hidden display window if it does not exist yet.
// Non-zero when the window exists and a renderer with at least one usable display mode is there.
int init_sprites();
// Opens the keyboard for reading all 256 scan codes. Non-zero on success.
int init_keyboard();
// Opens the default audio output (SOUND_RATE, 16-bit, stereo) on which music streams play.
// Needs no window. Non-zero on success.
int init_sound();
// Prepares an empty quad table and the default blending. Always succeeds.
int init_quads();
// Makes load_sprite and load_image accept TIFF files. A second call changes nothing.
void enable_tiff_decoding();
// The folders a relative file path (load_sprite, load_image, load_music) is looked up under, one
// a line, in the order tried: the working directory, the executable's folder and its parent, the
// installed data folder. Each file is read from the first that holds it.
const char* data_folders();
// Shows a modal box with one OK button and returns when the user has dismissed it. Where no
// box can be shown at all (no display server), writes "title: text" to standard error.
int show_message(const char* title, const char* text);
// Opens the full-screen display: title, top-left placement, hidden cursor, vsync'd renderer,
// an 800 x 600 XRGB back buffer cleared to black; marks the display open and active.
// Returns 0, showing nothing, when the display cannot be set up.
int open_display(int width, int height, int depth, const char* title);

// ---------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------

// Handles pending window messages, then (while the display is active) recovers a lost device,
// closes any open drawing pass and shows the back buffer, at most once per refresh.
// Returns 0 only when it had to give up on a lost display.
int present_frame();
// The number of the interrupt, termination or hang-up signal that asked the intro to end, 0 while
// none has. The frame loop ends on it as on Escape; during a start-up box the process ends at
// once with status 128 + the number, as it does on a second such signal.
int ending_signal();
// Non-zero while frames can be shown: the display is open, in the foreground and not lost.
int display_active();
// Fills the back buffer with colour (red in bits 0-7, green 8-15, blue 16-23). Does nothing
// while there is no display.
void clear_frame(uint32_t colour);
// Samples the up/down state of all 256 keys. Fails (returns 0) while the display is not in the
// foreground; the next call claims the keyboard again.
int read_keyboard();
// Non-zero if the key with that PC scan code was down at the last sample or went down since the
// sample before (so a tap between two samples is seen once); 0 after a failed one.
int key_pressed(int code);

// ---------------------------------------------------------------------------------------------
// Sprites, quads and images
// ---------------------------------------------------------------------------------------------

constexpr int SPRITE_TEXTURE_MODE = 4;  // keyed texture: pure black transparent, rest opaque
constexpr int ROTATE_ABSOLUTE = 0;      // the angle replaces the quad's rotation
constexpr int BACK_BUFFER = 0;          // the only target begin_drawing is given

// Reads the whole file (TIFF once enabled, BMP always, recognised by content), decodes it at
// full size and makes sprite n from it, freeing what n named before. Needs an open display.
// "\" and "/" both separate directories in path.
int load_sprite(int n, const char* path, int mode);
// Makes quad q show sprite s at the sprite's size, rotation 0. Fails when s holds no keyed sprite.
int create_quad(int q, int s);
// 1: bilinear sampling, 0: nearest. Takes effect at every later begin_quads (and at once inside
// an open pass).
void set_quad_filtering(int mode);
// The loaded sprite's size in pixels; 0 for a number that holds no sprite.
int sprite_width(int n);
int sprite_height(int n);
// Opens the frame's quad pass (source-alpha blending, no depth test). 0 when drawing cannot begin.
int begin_quads();
// Closes the quad pass and sets sampling back to nearest.
void end_quads();
// Sets the size at which quad q is drawn; the image is stretched to fill it.
void size_quad(int q, int w, int h);
// Sets quad q's rotation to angle degrees, positive clockwise, about the rectangle's centre.
void rotate_quad(int q, float angle, int mode);
// Draws quad q with its unrotated top-left corner at (x, y), transparency t (0 to 255).
void draw_quad(int q, int x, int y, int t = 255);
// Decodes the file into a 32-bit image held in system memory under number n.
int load_image(int n, const char* path);
// Starts 2D drawing into the back buffer, finishing any open quad drawing first.
int begin_drawing(int target);
// Opaque copy of image into the w x h rectangle at (x, y); resampled when the sizes differ.
// Does nothing when w or h is below 1 or 2D drawing has not begun.
void draw_image_scaled(int image, int x, int y, int w, int h);
// Ends 2D drawing.
void end_drawing();

// ---------------------------------------------------------------------------------------------
// Mouse, clock and random source
// ---------------------------------------------------------------------------------------------

// Takes this frame's sample: relative motion since the last sample added to the stored position
// and clamped to the display, the wheel in whole notches, the held buttons. While the display is
// inactive only the wheel count changes (to zero).
int read_mouse();
int mouse_x();
int mouse_y();
// This sample's wheel notches, positive away from the user.
int mouse_wheel();
// Non-zero while button n is held, or when it went down since the sample before: 1 left,
// 2 right, 3 middle.
int mouse_button(int n);
// Sets the stored position without clamping.
void place_mouse(int x, int y);
// Milliseconds since a fixed origin as a 32-bit count that wraps.
uint32_t elapsed_ms();
// Uniform over 0 to max inclusive; one shared sequence seeded on its first use.
int random_int(int max);

// ---------------------------------------------------------------------------------------------
// Shut-down, in the order end_intro calls them. Each does nothing for what was never set up.
// ---------------------------------------------------------------------------------------------

void release_mouse();     // lifts any capture of the mouse
void release_sound();     // every sound, then the audio output
void release_keyboard();  // the input system goes with the last of mouse and keyboard
void close_display();     // sprite textures, back buffer, renderer; shows the cursor, hides the window
void free_quads();
void free_images();

}  // extern "C"

// The music service's operations (load_music, play_music, ...) belong to the same contract.
#include "platform/music_service.h"
