// The recorder's input script: events that take effect before a given turn.
#pragma once

#include <istream>
#include <string>
#include <vector>

constexpr int INPUT_MOTION = 0;  // a, b: relative motion in pixels
constexpr int INPUT_WHEEL = 1;   // a: notches, positive away from the user
constexpr int INPUT_BUTTON = 2;  // a: button 1 to 3, b: 1 down, 0 up
constexpr int INPUT_KEY = 3;     // a: PC scan code 0 to 255, b: 1 down, 0 up
constexpr int INPUT_FOCUS = 4;   // b: 1 gained, 0 lost

constexpr int INPUT_MAX_MOTION = 100000;  // pixels on each axis, one event or one turn's sum
constexpr int INPUT_MAX_WHEEL = 1000;     // notches, one event or one turn's sum
constexpr size_t INPUT_MAX_LINE = 1000;   // bytes in a line, its end not counted

struct InputEvent {
    int turn;  // the turn before whose first step the event takes effect, from 1
    int kind;  // one of the INPUT_ constants
    int a;     // first argument (see the kind)
    int b;     // second argument (see the kind)
};

// Parses a whole script, reading one bounded line at a time; its lines must be in turn order
// (several lines may share a turn), and the motion and the wheel of one turn must add up to no
// more than one event may carry. On a malformed line, one whose turn is earlier than the line
// before, or one that takes a sum past its range, returns false with error naming the line
// (counted from 1, comments and blank lines included) and quoting a short, escaped excerpt.
bool parse_input_script(std::istream& in, std::vector<InputEvent>& events, std::string& error);
bool parse_input_script(const std::string& text, std::vector<InputEvent>& events, std::string& error);
