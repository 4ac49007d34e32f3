// Keyboard and mouse on SDL: events gathered by present_frame into the input latch, which the
// scene samples once a turn; the mouse captured, or under X11 followed by the pointer's place.
#include "platform/input_latch.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

// How the mouse is read: the capture, and the pointer's place where it is followed instead.
struct PointerCapture {
    bool captured = false;         // the mouse was claimed since the display last lost focus
    bool by_place = false;         // X11: motion read from the pointer's place, the pointer never grabbed
    bool place_known = false;      // place_x, place_y hold the pointer's place at the last sample
    int place_x = 0, place_y = 0;  // the pointer's place in the window at the last sample, pixels
};

PointerCapture capture;

// SDL's button numbers to ours: 1 left, 2 right, 3 middle, 4 the first side button.
int our_button(Uint8 sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return 1;
        case SDL_BUTTON_RIGHT:
            return 2;
        case SDL_BUTTON_MIDDLE:
            return 3;
        case SDL_BUTTON_X1:
            return 4;
        default:
            return 0;
    }
}

// Motion from the pointer's place since the last sample. Before it nears an edge of the window (and
// so of the screen, which would stop it) it is moved back to the centre, unseen, so that motion
// never runs out in any direction. Nothing is read or moved while the pointer is not over the
// window, for instance over a switcher the window manager shows.
void follow_pointer() {
    int px = 0, py = 0;
    if (SDL_GetMouseFocus() != display.window || !x11_pointer_place(&px, &py)) {
        capture.place_known = false;
        return;
    }
    if (capture.place_known) input_motion(px - capture.place_x, py - capture.place_y);
    int w = 0, h = 0;
    SDL_GetWindowSize(display.window, &w, &h);
    if (px < w / 8 || px >= w - w / 8 || py < h / 8 || py >= h - h / 8) {
        px = w / 2;
        py = h / 2;
        x11_pointer_move(px, py);
    }
    capture.place_x = px;
    capture.place_y = py;
    capture.place_known = true;
}

}  // namespace

void input_handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            input_key(pc_scan_code(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            // Motion while the display is inactive never reaches the stored position.
            if (display.active && !capture.by_place) input_motion(e.motion.xrel, e.motion.yrel);
            break;
        case SDL_MOUSEWHEEL:
            if (display.active) {
                const float notches = e.wheel.preciseY;
                input_wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (display.active) input_button(our_button(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        default:
            break;
    }
}

void input_release_capture() {
    if (capture.captured && !capture.by_place) SDL_SetRelativeMouseMode(SDL_FALSE);
    capture.captured = false;
    capture.place_known = false;
}

int init_mouse() {
    if (input_latch.mouse_open) return 1;
    // The mouse lives in SDL's video subsystem; its reference is held until release_mouse.
    if (!platform_video_init()) return 0;
    input_latch.mouse_open = true;
    return 1;
}

int init_keyboard() {
    if (input_latch.keyboard_open) return 1;
    if (!platform_video_init()) return 0;
    input_latch.keyboard_open = true;
    return 1;
}

int read_keyboard() { return input_sample_keys(input_latch.keyboard_open && display.open && display.active); }

int read_mouse() {
    const bool live = input_latch.mouse_open && display.open && display.active;
    if (live && !capture.captured) {
        // Relative mode: no system cursor, motion unbounded by the screen's edges. Under X11 it
        // grabs the pointer, and SDL raises its window at every grab, also when the pointer comes
        // back from under a window manager's switcher: alt-tab would bring the intro back on top
        // or keep the focus. There the pointer's place is followed instead, with no grab at all;
        // the cursor stays hidden over the window.
        capture.by_place = x11_pointer_available();
        if (!capture.by_place) SDL_SetRelativeMouseMode(SDL_TRUE);
        capture.captured = true;
        capture.place_known = false;
    }
    if (live && capture.by_place) follow_pointer();
    return input_sample_mouse(live);
}

void release_mouse() {
    input_release_capture();
    if (input_latch.mouse_open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    input_latch.mouse_open = false;
}

void release_keyboard() {
    if (input_latch.keyboard_open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    input_latch.keyboard_open = false;
    input_drop_keys();
}
