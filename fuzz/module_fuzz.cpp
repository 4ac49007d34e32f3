// Fuzz target: a module file as the soundtrack loads it: load_music (the size cap, the XM check,
// the zero padding, the mixer's loader), play_music's first render, then the feeder's passes over
// several seconds of playing (or until the song ends), music_pattern and free_music, on the audio
// output's manual mode (no device, no feeder thread). Inputs that pass the module
// check are also loaded by the mixer from a copy whose padding ends at an inaccessible page,
// which shows any read past the padding that load_music's heap block would hide.
#include <libmodplug/modplug.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "guarded_copy.h"
#include "platform/music_feeder.h"
#include "platform/music_service.h"
#include "platform/platform.h"
#include "platform/sound_output.h"

namespace {

int input_fd = -1;       // an in-memory file that holds the current input
std::string input_path;  // its name as load_music opens it

constexpr int PLAY_STEP_FRAMES = SOUND_RATE / 10;  // the output moves on 100 ms between passes
constexpr int PLAY_STEPS = 50;                     // 5 s of playing: eight or nine renders
constexpr int SONG_END_PATTERN = 255;              // music_pattern once the song has ended

void write_input(const uint8_t* data, size_t size) {
    if (ftruncate(input_fd, 0) != 0 || pwrite(input_fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    input_fd = memfd_create("module", MFD_CLOEXEC);
    if (input_fd < 0) std::abort();
    input_path = "/proc/self/fd/" + std::to_string(input_fd);
    sound_output_set_manual(true);
    music_set_manual(true);
    setup_music();
    if (init_sound() == 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    write_input(data, size);
    if (load_music(0, input_path.c_str()) == 1) {
        if (play_music(0) == 1) {
            for (int step = 0; step < PLAY_STEPS; ++step) {
                const int pattern = music_pattern(0);
                if (pattern < 0 || pattern > SONG_END_PATTERN) __builtin_trap();
                if (pattern == SONG_END_PATTERN) break;  // silence from here on
                sound_output_advance(PLAY_STEP_FRAMES, nullptr);
                music_feeder_pass(0);
            }
        }
        free_music(0);
    }
    if (music_is_extended_module(data, size)) {
        GuardedCopy copy = guarded_copy(data, size, MUSIC_LOAD_PADDING);
        if (ModPlugFile* module = ModPlug_Load(copy.data, static_cast<int>(size))) ModPlug_Unload(module);
        guarded_release(copy);
    }
    return 0;
}
