// The headless mode: the layer's clock, seed, events, pacing and frames switched to the caller's.
#include "platform/headless.h"

#include <sched.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/music_feeder.h"
#include "platform/platform_internal.h"
#include "platform/sound_output.h"

namespace {

struct Headless {
    HeadlessConfig config;               // the seed
    uint32_t clock = 0;                  // what the clock reads now, milliseconds
    HeadlessFrameSink sink = nullptr;    // receives each shown frame
    void* sink_user = nullptr;           // handed back to the sink
    long sink_every = 1;                 // the sink gets every sink_every-th shown frame
    long shown = 0;                      // frames shown so far
    std::deque<SDL_Event> events;        // input made by the caller, handed out by present_frame
    std::vector<uint32_t> frame;         // the shown frame, 800 x 600 XRGB
    SDL_Scancode scancode_of[256] = {};  // an SDL scancode for every PC scan code that has one
    uint64_t audio_frames = 0;           // sound frames the output has played so far
    uint64_t next_pass_frames = 0;       // output time of the music feeders' next pass, frames
};

constexpr int PASS_FRAMES = SOUND_RATE * MUSIC_PASS_MS / 1000;  // output frames between feeder passes

Headless headless;

uint32_t headless_ticks() { return headless.clock; }
uint32_t headless_seed() { return headless.config.seed; }
void headless_pace_wait(int64_t) {}
int64_t headless_now_ns() { return 0; }  // no present interval is ever measured: no self-pacing

// The caller's events first; of SDL's own only the renderer's resets, which must be recovered.
int headless_next_event(SDL_Event* e) {
    if (!headless.events.empty()) {
        *e = headless.events.front();
        headless.events.pop_front();
        return 1;
    }
    while (SDL_PollEvent(e))
        if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) return 1;
    return 0;
}

void headless_frame_shown() {
    if (!headless.sink || headless.shown++ % headless.sink_every != 0) return;
    headless.frame.resize(static_cast<size_t>(DISPLAY_WIDTH) * DISPLAY_HEIGHT);
    const bool read = read_back_buffer(headless.frame.data()) != 0;
    headless.sink(read ? headless.frame.data() : nullptr, (headless.shown - 1) / headless.sink_every + 1,
                  headless.sink_user);
}

void push(const SDL_Event& e) { headless.events.push_back(e); }

}  // namespace

void headless_enable(const HeadlessConfig& config) {
    headless.config = config;
    // No window system and no sound card: the same pictures and sound on every machine.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Mesa's software rasteriser starts a thread per core of the machine, not of this process:
    // on the cores a run is given, fewer threads spend less time waiting on each other.
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        setenv("LP_NUM_THREADS", std::to_string(CPU_COUNT(&cpus)).c_str(), 0);
    for (int sc = SDL_NUM_SCANCODES - 1; sc > 0; --sc)
        if (const int code = pc_scan_code(static_cast<SDL_Scancode>(sc)))
            headless.scancode_of[code] = static_cast<SDL_Scancode>(sc);
    platform_sources = {headless_ticks,     headless_seed,   headless_next_event,
                        headless_pace_wait, headless_now_ns, headless_frame_shown};
    display.draw_pixels = false;
    display.to_screen = false;  // nobody looks at the window: the sink reads the back buffer
    sound_output_set_manual(true);
    music_set_manual(true);
}

int headless_turns_per_second(int refresh_hz) { return turns_per_second(refresh_hz); }

void headless_set_clock(uint32_t ms) { headless.clock = ms; }

void headless_set_frame_sink(HeadlessFrameSink sink, void* user, long every) {
    headless.sink = sink;
    headless.sink_user = user;
    headless.sink_every = every > 0 ? every : 1;
    display.draw_pixels = sink != nullptr;  // without a sink no pixel is ever looked at
}

void headless_mouse_motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    push(e);
}

void headless_mouse_wheel(int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.preciseY = static_cast<float>(notches);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void headless_mouse_button(int button, bool down) {
    static const Uint8 sdl_button[4] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (button < 1 || button > 3) return;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = sdl_button[button];
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    push(e);
}

void headless_key(int code, bool down) {
    if (code < 0 || code > 255 || headless.scancode_of[code] == SDL_SCANCODE_UNKNOWN) return;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = headless.scancode_of[code];
    push(e);
}

void headless_focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    push(e);
}

void headless_advance_audio(int frames, int16_t* out) {
    // Play up to each pass time, run every module's pass there, and go on: the mixer's lead over
    // the sound heard is what the feeder threads would keep live.
    while (frames > 0) {
        if (headless.audio_frames == headless.next_pass_frames) {
            for (int n = 0; n < MUSIC_NUMBERS; ++n) music_feeder_pass(n);
            headless.next_pass_frames += PASS_FRAMES;
        }
        const int step = static_cast<int>(std::min<uint64_t>(
            static_cast<uint64_t>(frames), headless.next_pass_frames - headless.audio_frames));
        sound_output_advance(step, out);
        if (out) out += static_cast<ptrdiff_t>(step) * 2;
        headless.audio_frames += static_cast<uint64_t>(step);
        frames -= step;
    }
}
