// Speed of the music service: rendering one half-buffer, the turn that restarts the song, and the
// feeder thread's share of one core while the module plays on SDL's (dummy) audio device.
#include <benchmark/benchmark.h>
#include <libmodplug/modplug.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/music_feeder.h"
#include "platform/music_service.h"
#include "platform/platform.h"
#include "xm_writer.h"

namespace {

constexpr double HALF_SECONDS = MUSIC_HALF_BYTES / 4 / 44100.0;  // 0.5805 s of sound

// The shipped module, or a fixture standing in for it while there is none.
std::string module_path() {
    const std::string shipped = std::string(ZT_SOURCE_DIR) + "/fonts/selivorna-tumkari.xm";
    if (std::filesystem::exists(shipped)) return shipped;
    XmFixtureShape shape;
    shape.pattern_count = 8;
    shape.rows = 64;
    const std::string path = (std::filesystem::temp_directory_path() / "zt_bench_song.xm").string();
    xm_write_file(xm_fixture(shape), path);
    std::fprintf(stderr, "no fonts/selivorna-tumkari.xm: measuring a fixture module\n");
    return path;
}

std::vector<char> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> task_ids() {
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(e.path().filename());
    return ids;
}

// Nanoseconds the thread has run on a CPU.
long long run_ns(const std::string& tid) {
    long long ns = 0;
    std::ifstream("/proc/self/task/" + tid + "/schedstat") >> ns;
    return ns;
}

// Mixing alone: ModPlug_Read of one half-buffer with the intro's settings, over the whole song.
void BM_RenderHalfBuffer(benchmark::State& state) {
    setup_music();
    const std::vector<char> file = read_all(module_path());
    ModPlugFile* module = ModPlug_Load(file.data(), static_cast<int>(file.size()));
    if (!module) return state.SkipWithError("the module does not load");
    ModPlug_SetMasterVolume(module, MUSIC_MASTER_VOLUME);
    std::vector<char> half(MUSIC_HALF_BYTES);
    for (auto _ : state) {
        ModPlug_Read(module, half.data(), MUSIC_HALF_BYTES);
        benchmark::DoNotOptimize(half.data());
        if (ModPlug_GetCurrentPattern(module) == 255) {  // start the song again, untimed
            state.PauseTiming();
            ModPlug_Unload(module);
            module = ModPlug_Load(file.data(), static_cast<int>(file.size()));
            ModPlug_SetMasterVolume(module, MUSIC_MASTER_VOLUME);
            state.ResumeTiming();
        }
    }
    ModPlug_Unload(module);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * HALF_SECONDS,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderHalfBuffer)->Unit(benchmark::kMicrosecond);

// The frame loop's whole restart: free (stopping the feeder), reload from disk, first render.
void BM_RestartTurn(benchmark::State& state) {
    setup_music();
    if (!init_sound()) return state.SkipWithError("no audio output");
    const std::string path = module_path();
    load_music(0, path.c_str());
    play_music(0);
    double free_s = 0, load_s = 0, play_s = 0;
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the feeder is mid-sleep
        state.ResumeTiming();
        const auto t0 = clock::now();
        free_music(0);
        const auto t1 = clock::now();
        load_music(0, path.c_str());
        const auto t2 = clock::now();
        play_music(0);
        const auto t3 = clock::now();
        free_s += std::chrono::duration<double>(t1 - t0).count();
        load_s += std::chrono::duration<double>(t2 - t1).count();
        play_s += std::chrono::duration<double>(t3 - t2).count();
    }
    free_all_music();
    release_sound();
    const double n = static_cast<double>(state.iterations());
    state.counters["free_ms"] = free_s / n * 1e3;
    state.counters["load_ms"] = load_s / n * 1e3;
    state.counters["play_ms"] = play_s / n * 1e3;
}
BENCHMARK(BM_RestartTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

// The feeder's CPU time over wall time while the module plays for a few seconds.
void BM_FeederCoreShare(benchmark::State& state) {
    setup_music();
    if (!init_sound()) return state.SkipWithError("no audio output");
    const std::string path = module_path();
    load_music(0, path.c_str());
    double share = 0;
    for (auto _ : state) {
        const std::set<std::string> before = task_ids();
        play_music(0);
        std::string feeder;
        for (const std::string& id : task_ids())
            if (!before.count(id)) feeder = id;
        const long long cpu0 = run_ns(feeder);
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const long long cpu1 = run_ns(feeder);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        share = (cpu1 - cpu0) * 1e-9 / wall;
        free_music(0);
        load_music(0, path.c_str());
    }
    free_all_music();
    release_sound();
    state.counters["core_share_pct"] = share * 100;
}
BENCHMARK(BM_FeederCoreShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
