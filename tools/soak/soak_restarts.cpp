// Restarts a short song many times in a row on the real audio output, the way the soundtrack
// restarts it at the end of the song, and reports resident memory and threads before and after.
// Usage: soak_restarts [RESTARTS]   (exit status 1 when memory grew or a thread was left behind)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/music_service.h"
#include "platform/platform.h"
#include "process_figures.h"
#include "xm_writer.h"

namespace {

constexpr int WARM_UP_RESTARTS = 20;  // the allocator settles its pools during these
constexpr long RSS_SLACK_KB = 512;    // growth still counted as none (page-granular noise)

// One restart as the soundtrack makes it: release, reload from the file, play from the start; the
// song then plays for a moment so that its feeder thread runs a few passes.
bool restart(const std::string& song) {
    free_music(0);
    if (load_music(0, song.c_str()) == 0 || play_music(0) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int restarts = argc > 1 ? std::atoi(argv[1]) : 1000;
    const std::string song =
        (std::filesystem::temp_directory_path() / ("zt_soak_" + std::to_string(getpid()) + ".xm")).string();
    XmFixtureShape shape;
    shape.pattern_count = 1;
    if (!xm_write_file(xm_fixture(shape), song)) return 2;
    setup_music();
    if (init_sound() == 0) {
        std::fprintf(stderr, "no audio output\n");
        return 2;
    }
    const int idle_threads = thread_count();
    for (int i = 0; i < WARM_UP_RESTARTS; ++i)
        if (!restart(song)) return 2;
    const long rss_before = resident_kb();
    const int playing_threads = thread_count();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < restarts; ++i) {
        if (!restart(song)) {
            std::fprintf(stderr, "restart %d failed\n", i);
            return 2;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long rss_after = resident_kb();
    const int threads_after = thread_count();
    free_all_music();
    const int threads_freed = thread_count();
    release_sound();
    std::filesystem::remove(song);
    std::printf("restarts: %d in %.1f s\n", restarts, seconds);
    std::printf("resident memory: %ld KiB after warm-up, %ld KiB after the restarts (%+ld KiB)\n", rss_before,
                rss_after, rss_after - rss_before);
    std::printf("threads: %d idle, %d playing before, %d playing after, %d once freed\n", idle_threads,
                playing_threads, threads_after, threads_freed);
    const bool ok = rss_after - rss_before <= RSS_SLACK_KB && threads_after == playing_threads &&
                    threads_freed == idle_threads;
    std::printf("%s\n", ok ? "no growth, no thread left behind" : "FAILED");
    return ok ? 0 : 1;
}
