// A recording stand-in for the platform layer and the music service, for the scene tests.
//
// Every operation appends one Call (its name and its arguments with their types) to
// standin.calls and answers from the scripted state below. Like the platform, it draws quads
// only inside a quad pass and images only between begin_drawing and end_drawing: a draw outside
// its pass is recorded as refused.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// One argument as the operation took it: every integer type as long long, floats as float.
using Arg = std::variant<long long, float, std::string>;

struct Call {
    Call(std::string name, std::vector<Arg> arguments = {}, bool was_refused = false)
        : op(std::move(name)), args(std::move(arguments)), refused(was_refused) {}

    std::string op;         // the operation's name
    std::vector<Arg> args;  // its arguments, in order
    bool refused = false;   // a draw the platform would not make: no pass of its kind was open
    bool operator==(const Call&) const = default;

    long long number(size_t k) const { return std::get<long long>(args.at(k)); }  // integer argument k
};

void PrintTo(const Call& call, std::ostream* out);  // for test failure messages

struct StandIn {
    std::vector<Call> calls;  // every call, in order, while recording is on
    bool recording = true;    // off: calls are answered but not recorded (no allocation)

    int init_result[5] = {1, 1, 1, 1, 1};  // init_mouse, init_sprites, init_keyboard, init_sound, init_quads
    int open_display_result = 1;           // open_display's answer
    int begin_quads_result = 1;            // begin_quads' answer
    int present_result = 1;                // present_frame's answer: 0 gives up on a lost display
    int load_result = 1;                   // load_sprite / load_image answer
    int sprite_w[256] = {};                // sprite_width per sprite number (0 to 255)
    int sprite_h[256] = {};                // sprite_height per sprite number

    bool quad_pass = false;  // begin_quads succeeded; closed by end_quads, begin_drawing, present_frame
    bool drawing = false;    // begin_drawing succeeded; closed by end_drawing, begin_quads, present_frame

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
// The recorded calls whose operation is op.
std::vector<Call> standin_calls(const std::string& op);
// Opens a quad pass as begin_quads does, without recording it: for tests of one effect's step.
void standin_open_quad_pass();
