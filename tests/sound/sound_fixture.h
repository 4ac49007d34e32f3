// Helpers of the sound tests: fixture module files, the output modes, simulated playback.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/music_feeder.h"
#include "platform/music_service.h"
#include "platform/platform.h"
#include "platform/sound_output.h"
#include "xm_writer.h"

constexpr int SIM_STEP_FRAMES = SOUND_RATE / 100;  // the output's progress during one 10 ms pass

// A fresh folder for this test's files, removed when the object goes.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "zt_sound_XXXXXX").string();
        path = mkdtemp(templ.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string file = (path / name).string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return file;
    }
};

inline std::vector<uint8_t> fixture_bytes(const XmFixtureShape& shape) { return xm_bytes(xm_fixture(shape)); }

// Releases every module and the output, then opens the output again in the given mode: manual
// (no device, no feeder threads, the test runs the passes) or on SDL's device with feeder threads.
inline void use_output(bool manual) {
    free_all_music();
    release_sound();
    sound_output_set_manual(manual);
    music_set_manual(manual);
    setup_music();
    ASSERT_NE(init_sound(), 0);
}

// Manual mode: runs steps 10 ms passes of simulated time for music n (the output plays 441 frames,
// then the feeder's pass runs) and returns the reading after each. heard gets the sound played.
inline std::vector<int> simulate(int n, int steps, std::vector<int16_t>* heard = nullptr) {
    std::vector<int> readings;
    std::vector<int16_t> out(SIM_STEP_FRAMES * 2);
    for (int i = 0; i < steps; ++i) {
        sound_output_advance(SIM_STEP_FRAMES, out.data());
        if (heard) heard->insert(heard->end(), out.begin(), out.end());
        music_feeder_pass(n);
        readings.push_back(music_pattern(n));
    }
    return readings;
}

// The readings with repeats of the same value in a row collapsed: one entry per flash.
inline std::vector<int> changes(const std::vector<int>& readings) {
    std::vector<int> out;
    for (int r : readings)
        if (out.empty() || out.back() != r) out.push_back(r);
    return out;
}

// Threads of this process just now.
inline int thread_count() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Threads of this process once the count has settled on expected, or after a second: a joined
// thread may still be listed for a moment while the kernel finishes its exit.
inline int thread_count_settled(int expected) {
    int n = thread_count();
    for (int waited = 0; n != expected && waited < 1000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = thread_count();
    }
    return n;
}
