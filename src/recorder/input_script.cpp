// Parsing the recorder's input script: "TURN EVENT ARGS" a line, # comments and blank lines.
#include "recorder/input_script.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace {

// A whole decimal integer in [lo, hi], nothing else.
bool to_int(const std::string& word, long lo, long hi, int& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool to_state(const std::string& word, const char* on, const char* off, int& out) {
    if (word == on) return out = 1, true;
    if (word == off) return out = 0, true;
    return false;
}

// One non-comment line; false with a reason when it is malformed.
bool parse_line(const std::string& line, InputEvent& ev, std::string& why) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (!to_int(w[0], 1, INT_MAX, ev.turn)) return why = "turn must be a whole number from 1", false;
    if (w.size() < 2) return why = "missing event", false;
    const std::string& name = w[1];
    size_t want = name == "motion" || name == "button" || name == "key" ? 4 : 3;
    if (name != "motion" && name != "wheel" && name != "button" && name != "key" && name != "focus")
        return why = "unknown event \"" + name + "\"", false;
    if (w.size() != want)
        return why = "\"" + name + "\" takes " + std::to_string(want - 2) + " argument(s)", false;
    ev.a = ev.b = 0;
    if (name == "motion") {
        ev.kind = INPUT_MOTION;
        if (!to_int(w[2], -100000, 100000, ev.a) || !to_int(w[3], -100000, 100000, ev.b))
            return why = "motion takes two whole numbers", false;
    } else if (name == "wheel") {
        ev.kind = INPUT_WHEEL;
        if (!to_int(w[2], -1000, 1000, ev.a)) return why = "wheel takes a whole number of notches", false;
    } else if (name == "button") {
        ev.kind = INPUT_BUTTON;
        if (!to_int(w[2], 1, 3, ev.a)) return why = "button must be 1, 2 or 3", false;
        if (!to_state(w[3], "down", "up", ev.b)) return why = "button state must be down or up", false;
    } else if (name == "key") {
        ev.kind = INPUT_KEY;
        if (!to_int(w[2], 0, 255, ev.a)) return why = "key code must be 0 to 255", false;
        if (!to_state(w[3], "down", "up", ev.b)) return why = "key state must be down or up", false;
    } else {
        ev.kind = INPUT_FOCUS;
        if (!to_state(w[2], "gained", "lost", ev.b)) return why = "focus must be lost or gained", false;
    }
    return true;
}

}  // namespace

bool parse_input_script(const std::string& text, std::vector<InputEvent>& events, std::string& error) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        InputEvent ev{};
        std::string why;
        // Events are applied in the order they are written: a turn earlier than one above it
        // would silently move before lines written ahead of it.
        if (parse_line(line, ev, why) && !events.empty() && ev.turn < events.back().turn)
            why = "turn " + std::to_string(ev.turn) + " comes after turn " +
                  std::to_string(events.back().turn) + ": lines must be in turn order";
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why + ": " + line;
            return false;
        }
        events.push_back(ev);
    }
    return true;
}
