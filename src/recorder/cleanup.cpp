// The recorder's signal flag and its registry of outputs.
#include "recorder/cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

struct CleanupPath {
    std::string path;  // as registered
    bool kept;         // whole: it stays
};

struct Cleanup {
    std::atomic<int> caught{0};      // the first of SIGINT, SIGTERM, SIGHUP to arrive, or 0
    std::mutex lock;                 // guards the lists below
    std::vector<CleanupPath> paths;  // outputs, in registration order
};

Cleanup cleanup;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores to it");

void on_signal(int sig) {
    int none = 0;
    cleanup.caught.compare_exchange_strong(none, sig);
}

// With the lock held: every unkept output removed.
void undo_locked() {
    for (auto it = cleanup.paths.rbegin(); it != cleanup.paths.rend(); ++it) {
        std::error_code ignored;
        // Only a plain file: an output named /dev/null or a link stays what it was.
        if (!it->kept &&
            std::filesystem::symlink_status(it->path, ignored).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(it->path, ignored);
    }
    cleanup.paths.clear();
}

}  // namespace

void cleanup_start() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // blocking calls go on; the loops poll the flag
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);  // a file past the size limit is a write error like a full disk
}

bool cleanup_interrupted() { return cleanup.caught.load() != 0; }

int cleanup_signal() { return cleanup.caught.load(); }

void cleanup_output(const std::string& path) {
    std::lock_guard<std::mutex> hold(cleanup.lock);
    cleanup.paths.push_back({path, false});
}

void cleanup_keep(const std::string& path) {
    std::lock_guard<std::mutex> hold(cleanup.lock);
    for (auto& p : cleanup.paths)
        if (p.path == path) p.kept = true;
}

void cleanup_finish() {
    {
        std::lock_guard<std::mutex> hold(cleanup.lock);
        undo_locked();
    }
    if (const int sig = cleanup_signal()) {
        std::fflush(nullptr);
        signal(sig, SIG_DFL);
        raise(sig);
        _exit(128 + sig);
    }
}

void cleanup_fail(const std::string& message) {
    std::fprintf(stderr, "zorva-telik-record: %s\n", message.c_str());
    std::lock_guard<std::mutex> hold(cleanup.lock);  // a second failing thread waits here for good
    undo_locked();
    _exit(2);
}
