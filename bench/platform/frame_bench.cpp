// One ordinary frame of the shipped intro on the headless renderer: its time, and the heap
// allocations on its thread (SDL and the GL driver included) and those by operator new.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "driver/intro.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {
std::atomic<long> c_allocations{0};    // malloc, calloc and realloc calls on the frame loop's thread
std::atomic<long> new_allocations{0};  // operator new calls on the frame loop's thread
thread_local bool counting = false;    // this thread is the frame loop's (the music feeder and
                                       // the GL driver's workers are not counted)
bool intro_started = false;            // start_intro ran: end_intro is due at the end
}  // namespace

// Counting front ends of the C library's allocator, for every library in the process.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* malloc(size_t n) {
    if (counting) c_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    if (counting) c_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    if (counting) c_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (counting) new_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void no_wait(int64_t) {}

void BM_OrdinaryFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(ZT_SOURCE_DIR) != 0) state.SkipWithError("no source folder");
    counting = true;
    if (!intro_started) {
        platform_sources.pace_wait = no_wait;  // unpaced: the frame's own cost
        setup_platform();
        if (!start_intro()) {
            state.SkipWithError("the intro did not start");
            return;
        }
        intro_started = true;
        for (int i = 0; i < 60; ++i) frame_turn();  // warm up caches and the renderer's queues
    }
    const long c0 = c_allocations.load(), n0 = new_allocations.load();
    long frames = 0;
    for (auto _ : state) {
        frame_turn();
        ++frames;
    }
    state.counters["mallocs_per_frame"] = static_cast<double>(c_allocations.load() - c0) / frames;
    state.counters["news_per_frame"] = static_cast<double>(new_allocations.load() - n0) / frames;
}
BENCHMARK(BM_OrdinaryFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (intro_started) end_intro();  // stops the music feeder before the process ends
    return 0;
}
