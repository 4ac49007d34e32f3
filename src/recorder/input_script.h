// The recorder's input script: events that take effect before a given turn.
#pragma once

#include <string>
#include <vector>

constexpr int INPUT_MOTION = 0;  // a, b: relative motion in pixels
constexpr int INPUT_WHEEL = 1;   // a: notches, positive away from the user
constexpr int INPUT_BUTTON = 2;  // a: button 1 to 3, b: 1 down, 0 up
constexpr int INPUT_KEY = 3;     // a: PC scan code 0 to 255, b: 1 down, 0 up
constexpr int INPUT_FOCUS = 4;   // b: 1 gained, 0 lost

struct InputEvent {
    int turn;  // the turn before whose first step the event takes effect, from 1
    int kind;  // one of the INPUT_ constants
    int a;     // first argument (see the kind)
    int b;     // second argument (see the kind)
};

// Parses a whole script, whose lines must be in turn order (several lines may share a turn). On a
// malformed line, or one whose turn is earlier than the line before, returns false with error
// naming the line (counted from 1, comments and blank lines included).
bool parse_input_script(const std::string& text, std::vector<InputEvent>& events, std::string& error);
