// Plays the intro's song on the real audio output for a while, restarting it at its end the way the
// soundtrack does, and reports the output's underruns, resident memory and threads.
// Usage: soak_sound [SECONDS [MODULE]]   (default 600 s, fonts/selivorna-tumkari.xm under
// ZT_SOURCE_DIR or the working directory; exit status 1 on any underrun, 2 when it cannot play)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/music_service.h"
#include "platform/platform.h"
#include "platform/sound_output.h"
#include "process_figures.h"

namespace {

constexpr int SONG = 0;                // music number of the song
constexpr int SONG_END_PATTERN = 255;  // music_pattern once the song has ended
constexpr int POLL_MS = 10;            // the pattern is read this often, about a frame's time
constexpr int REPORT_SECONDS = 60;     // figures printed this often while it runs

// Loads the song and plays it from its start, as the soundtrack's start and restart do.
bool start_song(const std::string& song) {
    free_music(SONG);
    return load_music(SONG, song.c_str()) != 0 && play_music(SONG) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    const char* root = std::getenv("ZT_SOURCE_DIR");
    const std::string song =
        argc > 2 ? argv[2]
                 : (std::filesystem::path(root ? root : ".") / "fonts/selivorna-tumkari.xm").string();
    setup_music();
    if (init_sound() == 0) {
        std::fprintf(stderr, "no audio output\n");
        return 2;
    }
    const int idle_threads = thread_count();
    if (!start_song(song)) {
        std::fprintf(stderr, "cannot play %s\n", song.c_str());
        return 2;
    }
    const long rss_before = resident_kb();
    const int threads_before = thread_count();
    std::printf("sound: %s for %d s; %ld KiB resident, %d threads (%d idle)\n", song.c_str(), seconds,
                rss_before, threads_before, idle_threads);
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto next_report = start + std::chrono::seconds(REPORT_SECONDS);
    int restarts = 0;
    for (auto now = start; now < end; now = Clock::now()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
        if (music_pattern(SONG) == SONG_END_PATTERN) {
            if (!start_song(song)) {
                std::fprintf(stderr, "restart %d failed\n", restarts + 1);
                return 2;
            }
            ++restarts;
        }
        if (now >= next_report) {
            std::printf(
                "sound: %lld s: %d underruns, %d restarts, %ld KiB resident, %d threads\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()),
                sound_output_underruns(), restarts, resident_kb(), thread_count());
            std::fflush(stdout);
            next_report += std::chrono::seconds(REPORT_SECONDS);
        }
    }
    const double ran = std::chrono::duration<double>(Clock::now() - start).count();
    const long rss_after = resident_kb();
    const int threads_after = thread_count();
    const int underruns = sound_output_underruns();
    free_all_music();
    const int threads_freed = thread_count();
    release_sound();

    std::printf("sound: %.1f s played, %d restarts of the song\n", ran, restarts);
    std::printf("underruns: %d\n", underruns);
    std::printf("resident memory: %ld KiB at the start, %ld KiB at the end (%+ld KiB)\n", rss_before,
                rss_after, rss_after - rss_before);
    std::printf("threads: %d playing at the start, %d at the end, %d once freed (%d idle)\n", threads_before,
                threads_after, threads_freed, idle_threads);
    std::printf("%s\n", underruns == 0 ? "no underrun" : "FAILED: the audio output ran short");
    return underruns == 0 ? 0 : 1;
}
