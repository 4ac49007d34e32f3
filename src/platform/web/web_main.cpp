// The intro's life in the browser. The page cannot block in a loop, so it runs the program's steps
// itself: start-up once the pictures and the module are in the file system, one turn of the frame
// loop per animation frame, and the release after Escape. Clock and seed come from the page.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver/intro.h"
#include "platform/music_feeder.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/sound_output.h"
#include "platform/web/web_layer.h"

namespace {

constexpr int PASS_FRAMES = SOUND_RATE * MUSIC_PASS_MS / 1000;  // output frames between feeder passes

struct WebSound {
    uint64_t frames_out = 0;        // sound frames handed to the page so far
    uint64_t next_pass_frames = 0;  // output time of the music feeders' next pass, frames
    std::vector<int16_t> samples;   // the frames of one hand-over, left then right
};

WebSound web_sound;

EM_JS(uint32_t, page_clock, (), { return Module.ztClock() >>> 0; });
EM_JS(uint32_t, page_seed, (), { return Module.ztSeed() >>> 0; });
EM_JS(void, page_sound, (const int16_t* samples, int frames),
      { Module.ztSound(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2)); });

uint32_t web_ticks() { return page_clock(); }
uint32_t web_seed() { return page_seed(); }

}  // namespace

// The layer's clock and random seed; the page has no events to poll and no pacing to do.
PlatformSources platform_sources = {web_ticks, web_seed, nullptr, nullptr, nullptr, nullptr};

extern "C" {

// Start-up: the mixer's settings, then the intro's own. The music service and the audio output run
// in their manual modes: the page hands the sound on (see zt_web_sound). 1 when the turns can run.
EMSCRIPTEN_KEEPALIVE int zt_web_start() {
    sound_output_set_manual(true);
    music_set_manual(true);
    setup_platform();
    return start_intro() ? 1 : 0;
}

// One turn of the frame loop; 1 when it found Escape held, and the intro is to end.
EMSCRIPTEN_KEEPALIVE int zt_web_turn() { return frame_turn() ? 1 : 0; }

// Releases everything, as after the desktop's frame loop.
EMSCRIPTEN_KEEPALIVE void zt_web_end() { end_intro(); }

// Mixes the next frames of sound, running the music feeders' 10 ms passes at their times in the
// output, and hands them to the page.
EMSCRIPTEN_KEEPALIVE void zt_web_sound(int frames) {
    if (frames <= 0) return;
    web_sound.samples.resize(static_cast<size_t>(frames) * 2);
    int16_t* out = web_sound.samples.data();
    for (int left = frames; left > 0;) {
        if (web_sound.frames_out == web_sound.next_pass_frames) {
            for (int n = 0; n < MUSIC_NUMBERS; ++n) music_feeder_pass(n);
            web_sound.next_pass_frames += PASS_FRAMES;
        }
        const int step = static_cast<int>(std::min<uint64_t>(
            static_cast<uint64_t>(left), web_sound.next_pass_frames - web_sound.frames_out));
        sound_output_advance(step, out);
        out += static_cast<ptrdiff_t>(step) * 2;
        web_sound.frames_out += static_cast<uint64_t>(step);
        left -= step;
    }
    page_sound(web_sound.samples.data(), frames);
}

// The browser took the WebGL context away (the page's webglcontextlost): the next present gives up.
EMSCRIPTEN_KEEPALIVE void zt_web_context_lost() { web_display.lost = true; }

}  // extern "C"

// A page gets no signals: it ends by Escape or by being closed.
int ending_signal() { return 0; }

// Why a service cannot be had, for the browser's console (the shared sound output calls it).
bool platform_refused(const char* what) {
    std::fprintf(stderr, "Zorva Telik: %s\n", what);
    return false;
}

int main() { return 0; }  // the page starts the intro once its files are in place
