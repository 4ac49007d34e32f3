// A recording stand-in for the platform layer and the music service, for the scene tests.
//
// Every operation appends one line such as "draw_quad(126,800,290,150)" to standin.calls
// (floats with 9 significant digits, texts in quotes) and answers from the scripted state below.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct StandIn {
    std::vector<std::string> calls;  // every call, in order, while recording is on
    bool recording = true;           // off: calls are answered but not recorded (no allocation)

    int init_result[5] = {1, 1, 1, 1, 1};  // init_mouse, init_sprites, init_keyboard, init_sound, init_quads
    int open_display_result = 1;           // open_display's answer
    int begin_quads_result = 1;            // begin_quads' answer
    int load_result = 1;                   // load_sprite / load_image answer
    int sprite_w[256] = {};                // sprite_width per sprite number (0 to 255)
    int sprite_h[256] = {};                // sprite_height per sprite number

    bool keys[256] = {};          // keys held at the next read_keyboard
    bool key_state[256] = {};     // keys seen at the last read_keyboard
    int ending_signal_value = 0;  // ending_signal's answer

    int mouse_pos_x = 0, mouse_pos_y = 0;  // stored mouse position
    int pending_dx = 0, pending_dy = 0;    // motion the next read_mouse adds
    int pending_wheel = 0;                 // wheel notches the next read_mouse reports
    int wheel = 0;                         // this sample's wheel notches
    bool buttons[4] = {};                  // held buttons, 1 to 3

    uint32_t clock = 0;             // what elapsed_ms returns
    uint32_t clock_step = 0;        // added to clock after every elapsed_ms
    std::deque<int> random_values;  // what random_int returns, in order; 0 once empty

    int load_music_result = 1;       // load_music's answer
    int music_pattern_value = 0;     // music_pattern's answer
    std::deque<int> music_patterns;  // if not empty, music_pattern answers these first
};

extern StandIn standin;

// Resets every field to its start value.
void standin_reset();
// The recorded calls whose operation name is op.
std::vector<std::string> standin_calls(const std::string& op);
