// Parsing the recorder's input script: "TURN EVENT ARGS" a line, # comments and blank lines.
#include "recorder/input_script.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// Blank is any of the C locale's white space, so lines of \v, \f or a stray \r are blank too.
constexpr const char* BLANK = " \t\r\v\f\n";
constexpr size_t EXCERPT = 40;  // bytes of a malformed line quoted in its error

// A whole decimal integer in [lo, hi], nothing else (a NUL inside the word included).
bool to_int(const std::string& word, long lo, long hi, int& out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || end != word.c_str() + word.size() || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool to_state(const std::string& word, const char* on, const char* off, int& out) {
    if (word == on) return out = 1, true;
    if (word == off) return out = 0, true;
    return false;
}

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> w;
    for (size_t at = line.find_first_not_of(BLANK); at != std::string::npos;) {
        const size_t end = line.find_first_of(BLANK, at);
        w.push_back(line.substr(at, end - at));
        at = end == std::string::npos ? end : line.find_first_not_of(BLANK, end);
    }
    return w;
}

// The start of a line as it can be shown on a terminal: printable ASCII kept, every other byte,
// the quote and the backslash escaped, cut after EXCERPT bytes.
std::string excerpt(const std::string& line) {
    std::string out = "\"";
    for (size_t i = 0; i < line.size() && i < EXCERPT; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    out += '"';
    if (line.size() > EXCERPT) out += "...";
    return out;
}

// One non-blank, non-comment line; false with a reason when it is malformed.
bool parse_line(const std::vector<std::string>& w, InputEvent& ev, std::string& why) {
    if (!to_int(w[0], 1, INT_MAX, ev.turn)) return why = "turn must be a whole number from 1", false;
    if (w.size() < 2) return why = "missing event", false;
    const std::string& name = w[1];
    size_t want = name == "motion" || name == "button" || name == "key" ? 4 : 3;
    if (name != "motion" && name != "wheel" && name != "button" && name != "key" && name != "focus")
        return why = "unknown event", false;
    if (w.size() != want)
        return why = "\"" + name + "\" takes " + std::to_string(want - 2) + " argument(s)", false;
    ev.a = ev.b = 0;
    if (name == "motion") {
        ev.kind = INPUT_MOTION;
        if (!to_int(w[2], -INPUT_MAX_MOTION, INPUT_MAX_MOTION, ev.a) ||
            !to_int(w[3], -INPUT_MAX_MOTION, INPUT_MAX_MOTION, ev.b))
            return why = "motion takes two whole numbers from -100000 to 100000", false;
    } else if (name == "wheel") {
        ev.kind = INPUT_WHEEL;
        if (!to_int(w[2], -INPUT_MAX_WHEEL, INPUT_MAX_WHEEL, ev.a))
            return why = "wheel takes a whole number of notches from -1000 to 1000", false;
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

// The motion and wheel of the current turn so far, in 64 bits so that one more cannot overflow.
struct TurnSums {
    int turn = 0;            // the turn summed
    long long x = 0, y = 0;  // pixels
    long long wheel = 0;     // notches
};

// Adds an event to its turn's sums; false with a reason when a sum leaves its range. The lines
// come in turn order, so a new turn starts from nothing.
bool add_to_turn(TurnSums& s, const InputEvent& ev, std::string& why) {
    if (ev.turn != s.turn) s = TurnSums{ev.turn};
    if (ev.kind == INPUT_MOTION) {
        s.x += ev.a;
        s.y += ev.b;
        if (std::llabs(s.x) > INPUT_MAX_MOTION || std::llabs(s.y) > INPUT_MAX_MOTION)
            return why = "the motion of turn " + std::to_string(ev.turn) + " adds up past 100000 pixels",
                   false;
    } else if (ev.kind == INPUT_WHEEL) {
        s.wheel += ev.a;
        if (std::llabs(s.wheel) > INPUT_MAX_WHEEL)
            return why = "the wheel of turn " + std::to_string(ev.turn) + " adds up past 1000 notches", false;
    }
    return true;
}

// Reads up to the next line end into line; too_long when the line has more than INPUT_MAX_LINE
// bytes (the rest of it is left unread). False at the end of the input.
bool read_line(std::streambuf& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = in.sbumpc()) {
        if (line.size() == INPUT_MAX_LINE) return too_long = true, true;
        line.push_back(static_cast<char>(c));
    }
    return true;
}

}  // namespace

bool parse_input_script(std::istream& in, std::vector<InputEvent>& events, std::string& error) {
    TurnSums turn;
    std::string line;
    bool too_long = false;
    std::streambuf* buffer = in.rdbuf();
    for (long number = 1; buffer && read_line(*buffer, line, too_long); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        if (too_long) {
            error = where + "longer than " + std::to_string(INPUT_MAX_LINE) + " bytes: " + excerpt(line);
            return false;
        }
        const size_t first = line.find_first_not_of(BLANK);
        if (first == std::string::npos || line[first] == '#') continue;
        InputEvent ev{};
        std::string why;
        // Events are applied in the order they are written: a turn earlier than one above it
        // would silently move before lines written ahead of it.
        if (parse_line(words_of(line), ev, why) && !events.empty() && ev.turn < events.back().turn)
            why = "turn " + std::to_string(ev.turn) + " comes after turn " +
                  std::to_string(events.back().turn) + ": lines must be in turn order";
        if (!why.empty() || !add_to_turn(turn, ev, why)) {
            error = where + why + ": " + excerpt(line);
            return false;
        }
        events.push_back(ev);
    }
    return true;
}

bool parse_input_script(const std::string& text, std::vector<InputEvent>& events, std::string& error) {
    std::istringstream in(text);
    return parse_input_script(in, events, error);
}
