// The recording stand-in: each platform and music operation records itself and answers from script.
#include "standin.h"

#include <algorithm>
#include <initializer_list>

#include "platform/platform.h"

// The functions below share this one object: it holds the log of calls, the scripted answers and
// the drawing, input and clock state.
StandIn standin;

// Replaces the whole object, so the log, the scripts and the state go back to StandIn's defaults
// together.
void standin_reset() { standin = StandIn(); }

std::vector<Call> standin_calls(const std::string& op) {
    std::vector<Call> out;
    for (const Call& c : standin.calls)
        if (c.op == op) out.push_back(c);
    return out;
}

// Opens the quad pass without logging a call. A quad pass and a drawing exclude each other, so the
// drawing flag is cleared; begin_drawing does the reverse.
void standin_open_quad_pass() {
    standin.quad_pass = true;
    standin.drawing = false;
}

// GoogleTest finds this overload by its name and uses it in failure messages. A draw outside a
// pass prints as draw_quad(1,2,3,4) refused; floats get an f and strings get quotes.
void PrintTo(const Call& call, std::ostream* out) {
    *out << call.op << '(';
    for (size_t i = 0; i < call.args.size(); ++i) {
        if (i) *out << ',';
        if (const auto* n = std::get_if<long long>(&call.args[i]))
            *out << *n;
        else if (const auto* f = std::get_if<float>(&call.args[i]))
            *out << *f << 'f';
        else
            *out << '"' << std::get<std::string>(call.args[i]) << '"';
    }
    *out << ')' << (call.refused ? " refused" : "");
}

namespace {

// Only the log entry depends on recording: callers still change state and give their answers when
// it is off. A refused call is logged too, with its flag set.
void record(const char* op, std::initializer_list<Arg> args = {}, bool refused = false) {
    if (!standin.recording) return;
    standin.calls.push_back(Call{op, args, refused});
}

// An n outside 0 to 255 gives 0 without indexing the table, which must have 256 entries.
int size_of(const int* table, int n) { return n >= 0 && n < 256 ? table[n] : 0; }

}  // namespace

void setup_platform() { record("setup_platform"); }
int init_mouse() {
    record("init_mouse");
    return standin.init_result[0];
}
int init_sprites() {
    record("init_sprites");
    return standin.init_result[1];
}
int init_keyboard() {
    record("init_keyboard");
    return standin.init_result[2];
}
int init_sound() {
    record("init_sound");
    return standin.init_result[3];
}
int init_quads() {
    record("init_quads");
    return standin.init_result[4];
}
void enable_tiff_decoding() { record("enable_tiff_decoding"); }
const char* data_folders() {
    record("data_folders");
    return "/work\n/opt/zt";
}
int show_message(const char* title, const char* text) {
    record("show_message", {title, text});
    return 1;
}
int open_display(int width, int height, int depth, const char* title) {
    record("open_display", {width, height, depth, title});
    return standin.open_display_result;
}

// Ends both the quad pass and the drawing, so a draw in the next frame is marked refused until a
// new begin call.
int present_frame() {
    record("present_frame");
    standin.quad_pass = standin.drawing = false;
    return standin.present_result;
}
int display_active() { return 1; }
void clear_frame(uint32_t colour) { record("clear_frame", {static_cast<long long>(colour)}); }
// Copies the scripted keys into key_state, the table key_pressed looks at, so a change to keys
// shows only after the next read.
int read_keyboard() {
    record("read_keyboard");
    std::copy(std::begin(standin.keys), std::end(standin.keys), std::begin(standin.key_state));
    return 1;
}
int key_pressed(int code) {
    record("key_pressed", {code});
    return code >= 0 && code < 256 && standin.key_state[code];
}
int ending_signal() {
    record("ending_signal", {});
    return standin.ending_signal_value;
}

int load_sprite(int n, const char* path, int mode) {
    record("load_sprite", {n, path, mode});
    return standin.load_result;
}
int create_quad(int q, int s) {
    record("create_quad", {q, s});
    return 1;
}
void set_quad_filtering(int mode) { record("set_quad_filtering", {mode}); }
int sprite_width(int n) {
    record("sprite_width", {n});
    return size_of(standin.sprite_w, n);
}
int sprite_height(int n) {
    record("sprite_height", {n});
    return size_of(standin.sprite_h, n);
}
// A scripted 0 is a failed begin: the call is logged, but no pass opens and the flags stay as they
// were.
int begin_quads() {
    record("begin_quads");
    if (!standin.begin_quads_result) return 0;
    standin_open_quad_pass();
    return standin.begin_quads_result;
}
void end_quads() {
    record("end_quads");
    standin.quad_pass = false;
}
void size_quad(int q, int w, int h) { record("size_quad", {q, w, h}); }
void rotate_quad(int q, float angle, int mode) { record("rotate_quad", {q, angle, mode}); }
void draw_quad(int q, int x, int y, int t) { record("draw_quad", {q, x, y, t}, !standin.quad_pass); }
int load_image(int n, const char* path) {
    record("load_image", {n, path});
    return standin.load_result;
}
int begin_drawing(int target) {
    record("begin_drawing", {target});
    standin.quad_pass = false;
    standin.drawing = true;
    return 1;
}
void draw_image_scaled(int image, int x, int y, int w, int h) {
    record("draw_image_scaled", {image, x, y, w, h}, !standin.drawing);
}
void end_drawing() {
    record("end_drawing");
    standin.drawing = false;
}

// Applies the pending movement once and clears it. From x = 5 a pending -20 stops at 0 and the
// rest is lost. wheel is replaced, not summed, so a second read without new input gives 0.
int read_mouse() {
    record("read_mouse");
    standin.mouse_pos_x = std::clamp(standin.mouse_pos_x + standin.pending_dx, 0, SCREEN_WIDTH - 1);
    standin.mouse_pos_y = std::clamp(standin.mouse_pos_y + standin.pending_dy, 0, SCREEN_HEIGHT - 1);
    standin.pending_dx = standin.pending_dy = 0;
    standin.wheel = standin.pending_wheel;
    standin.pending_wheel = 0;
    return 1;
}
int mouse_x() {
    record("mouse_x");
    return standin.mouse_pos_x;
}
int mouse_y() {
    record("mouse_y");
    return standin.mouse_pos_y;
}
int mouse_wheel() {
    record("mouse_wheel");
    return standin.wheel;
}
int mouse_button(int n) {
    record("mouse_button", {n});
    return n >= 1 && n <= 3 && standin.buttons[n];
}
// Sets the position without clamping it. Pending movement is kept and is added at the next
// read_mouse.
void place_mouse(int x, int y) {
    record("place_mouse", {x, y});
    standin.mouse_pos_x = x;
    standin.mouse_pos_y = y;
}
// Returns the time before the step: with clock at 100 and clock_step at 10, successive calls
// answer 100, 110, 120.
uint32_t elapsed_ms() {
    record("elapsed_ms");
    uint32_t now = standin.clock;
    standin.clock += standin.clock_step;
    return now;
}
// Hands out the queued values in order and as they are, without applying max, so a script must
// keep to the range itself. An empty queue gives 0.
int random_int(int max) {
    record("random_int", {max});
    if (standin.random_values.empty()) return 0;
    int v = standin.random_values.front();
    standin.random_values.pop_front();
    return v;
}

void release_mouse() { record("release_mouse"); }
void release_sound() { record("release_sound"); }
void release_keyboard() { record("release_keyboard"); }
void close_display() { record("close_display"); }
void free_quads() { record("free_quads"); }
void free_images() { record("free_images"); }

void setup_music() { record("setup_music"); }
int load_music(int n, const char* path) {
    record("load_music", {n, path});
    return standin.load_music_result;
}
int play_music(int n) {
    record("play_music", {n});
    return 1;
}
// Each call takes one queued reading, and the last one stays once the queue is empty: {0, 1}
// answers 0, 1, 1, 1. Freeing or restarting the music does not reset it.
int music_pattern(int n) {
    record("music_pattern", {n});
    if (!standin.music_patterns.empty()) {
        standin.music_pattern_value = standin.music_patterns.front();
        standin.music_patterns.pop_front();
    }
    return standin.music_pattern_value;
}
void free_music(int n) { record("free_music", {n}); }
void free_all_music() { record("free_all_music"); }
