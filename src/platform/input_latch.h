// Keyboard and mouse state the same in every platform layer: what the events between two samples
// say, latched so that a press shorter than a turn still counts, and what the last sample read.
// A layer feeds the events in and decides when the keyboard and mouse can be read.
#pragma once

constexpr int KEY_CODES = 256;    // PC scan codes 0 to 255
constexpr int MOUSE_BUTTONS = 5;  // our numbers 1 to 4 (left, right, middle, fourth); 0 unused

struct InputLatch {
    bool mouse_open = false;                   // init_mouse succeeded
    bool keyboard_open = false;                // init_keyboard succeeded
    bool keys_down[KEY_CODES] = {};            // keys held as the events so far say, by PC scan code
    bool keys_pressed[KEY_CODES] = {};         // keys that went down since the last sample
    bool keys_sampled[KEY_CODES] = {};         // keys held at the last successful read_keyboard
    bool buttons_down[MOUSE_BUTTONS] = {};     // buttons held as the events so far say
    bool buttons_pressed[MOUSE_BUTTONS] = {};  // buttons that went down since the last sample
    bool buttons_sampled[MOUSE_BUTTONS] = {};  // buttons held at the last sample
    int motion_x = 0, motion_y = 0;            // relative motion since the last sample, pixels
    float wheel_sum = 0;  // wheel motion since the last sample, notches away from the user
    int x = 0, y = 0;     // stored mouse position, pixels
    int wheel = 0;        // this sample's whole notches
};
extern InputLatch input_latch;

// Events: key code (1 to 255; others are ignored) or button b (1 to 4; others are ignored) went
// down or up; relative motion in pixels; wheel motion in notches away from the user.
void input_key(int code, bool down);
void input_button(int b, bool down);
void input_motion(int dx, int dy);
void input_wheel(float notches);
// Keys and buttons released while the layer could not see it: none is held any more.
void input_forget_held();

// One sample, for read_keyboard and read_mouse. With live false (not open, or the display not
// active) the sample is empty, what was gathered is dropped and 0 is returned; else 1.
int input_sample_keys(bool live);
int input_sample_mouse(bool live);
// Forgets the keys sampled and pressed (release_keyboard).
void input_drop_keys();
