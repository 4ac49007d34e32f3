// Start-up from process start to the first shown frame that holds the scene, against a bare SDL
// display presenting its first frame: interleaved pairs, the median of the per-pair ratios.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

extern char** environ;

namespace {

int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Starts the program and returns the nanoseconds from just before its start to its first frame.
int64_t time_to_first_frame(const char* program) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const int64_t start = now_ns();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char text[64] = {};
    ssize_t got = 0, n = 0;
    while ((n = read(out[0], text + got, sizeof text - 1 - got)) > 0) got += n;
    close(out[0]);
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || got == 0) return -1;
    return std::atoll(text) - start;
}

template <typename T>
double median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0.0;
    const size_t h = v.size() / 2;
    return v.size() % 2 ? static_cast<double>(v[h]) : (static_cast<double>(v[h - 1]) + v[h]) / 2.0;
}

// Each iteration starts the bare display and the intro once each, the one first that went second
// in the iteration before, so that both see the same machine state; the iteration's ratio is the
// intro's time over the bare display's. The iteration time is the intro's.
void BM_StartUpAgainstBareDisplay(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(ZT_SOURCE_DIR) != 0) state.SkipWithError("no source folder");
    std::vector<int64_t> bare, intro;
    std::vector<double> ratios;
    for (auto _ : state) {
        int64_t b = 0, i = 0;
        if (ratios.size() % 2 == 0) {
            b = time_to_first_frame(BARE_DISPLAY);
            i = time_to_first_frame(INTRO_FIRST_FRAME);
        } else {
            i = time_to_first_frame(INTRO_FIRST_FRAME);
            b = time_to_first_frame(BARE_DISPLAY);
        }
        if (b <= 0 || i <= 0) {
            state.SkipWithError("a program failed to show its first frame");
            break;
        }
        bare.push_back(b);
        intro.push_back(i);
        ratios.push_back(static_cast<double>(i) / static_cast<double>(b));
        state.SetIterationTime(static_cast<double>(i) / 1e9);
    }
    cpu_set_t cpus;
    state.counters["cores"] = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    state.counters["bare_ms"] = median(bare) / 1e6;
    state.counters["intro_ms"] = median(intro) / 1e6;
    state.counters["ratio"] = median(ratios);  // median of the pairs' ratios; target: at most 1.15
}
BENCHMARK(BM_StartUpAgainstBareDisplay)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
