// The deterministic headless mode of the platform layer, used by the recorder.
//
// Once enabled (before setup_platform), the clock reads what the caller sets, the random source
// is seeded by the caller, input comes only from the calls below, presentation never waits and
// hands each shown frame to a sink, and the audio output has no device: the caller advances it.
#pragma once

#include <cstdint>

struct HeadlessConfig {
    uint32_t seed = 1;  // seed of the random source
};

// Receives a kept frame as present_frame showed it: 800 x 600 XRGB pixels, row by row (the top
// byte of each pixel is undefined), and the frame's number among those kept (from 1). The pixels
// are valid during the call only; null when the frame could not be read back. A frame reaches the
// sink in order, at a later present or at headless_finish_frames.
using HeadlessFrameSink = void (*)(const uint32_t* xrgb, long number, void* user);

void headless_enable(const HeadlessConfig& config);
// Turns a second on a display refreshing refresh_hz times a second, as the live intro paces them:
// one a refresh up to 60, 60 above.
int headless_turns_per_second(int refresh_hz);
void headless_set_clock(uint32_t ms);
// Keeps shown frames 1, 1 + every, 1 + 2 * every, ...: only those are read back and handed over.
void headless_set_frame_sink(HeadlessFrameSink sink, void* user, long every);
// Waits for the frames still being drawn and hands the kept ones to the sink; call it after the
// last turn, before the display closes.
void headless_finish_frames();

void headless_mouse_motion(int dx, int dy);
void headless_mouse_wheel(int notches);
void headless_mouse_button(int button, bool down);
void headless_key(int code, bool down);
void headless_focus(bool gained);

// Advances the audio output by frames stereo frames, running the music feeders' 10 ms passes
// at their simulated times, and writes the sound that was heard (frames * 2 samples) to out.
void headless_advance_audio(int frames, int16_t* out);
