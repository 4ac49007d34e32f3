// A fixed set of frame buffers handed between the frame loop and PNG encoding threads. Each file
// is encoded on its own, so the bytes do not depend on which thread wrote them.
#include "recorder/png_writers.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "recorder/media_files.h"

namespace {

constexpr int FRAME_PIXELS = SCREEN_WIDTH * SCREEN_HEIGHT;

struct PngJob {
    std::vector<uint32_t> pixels;  // the frame, 800 x 600 XRGB
    long number = 0;               // file number, from 1
};

struct PngWriters {
    std::string dir;                   // where the files go
    std::vector<PngJob> jobs;          // every buffer, busy or free
    std::deque<PngJob*> free_jobs;     // buffers ready for the next frame
    std::deque<PngJob*> queued;        // frames waiting for a worker
    std::vector<std::thread> workers;  // encoding threads
    std::mutex lock;                   // guards the two queues and the flags below
    std::condition_variable changed;   // a queue changed or the run is over
    bool stopping = false;             // no more frames will come
    bool failed = false;               // a file could not be written
};

PngWriters writers;

void work() {
    pthread_setname_np(pthread_self(), "png-writer");
    PngEncoder encoder;  // this worker's buffers, reused for every file
    std::unique_lock<std::mutex> hold(writers.lock);
    for (;;) {
        writers.changed.wait(hold, [] { return writers.stopping || !writers.queued.empty(); });
        if (writers.queued.empty()) {
            png_encoder_free(encoder);
            return;
        }
        PngJob* job = writers.queued.front();
        writers.queued.pop_front();
        hold.unlock();
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05ld.png", job->number);
        bool ok =
            write_png(encoder, (writers.dir + name).c_str(), job->pixels.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
        hold.lock();
        writers.failed = writers.failed || !ok;
        writers.free_jobs.push_back(job);
        writers.changed.notify_all();
    }
}

}  // namespace

void png_writers_start(const std::string& dir) {
    // One worker per core this process may run on.
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 2;
    const int threads = std::clamp(cores, 1, 8);
    writers.dir = dir;
    writers.jobs.resize(static_cast<size_t>(threads) * 2);
    for (auto& job : writers.jobs) {
        job.pixels.resize(FRAME_PIXELS);
        writers.free_jobs.push_back(&job);
    }
    for (int i = 0; i < threads; ++i) writers.workers.emplace_back(work);
}

void png_writers_queue(const uint32_t* xrgb, long number) {
    std::unique_lock<std::mutex> hold(writers.lock);
    writers.changed.wait(hold, [] { return !writers.free_jobs.empty(); });
    PngJob* job = writers.free_jobs.front();
    writers.free_jobs.pop_front();
    hold.unlock();
    std::copy(xrgb, xrgb + FRAME_PIXELS, job->pixels.begin());
    job->number = number;
    hold.lock();
    writers.queued.push_back(job);
    writers.changed.notify_all();
}

bool png_writers_failed() {
    std::lock_guard<std::mutex> hold(writers.lock);
    return writers.failed;
}

bool png_writers_finish() {
    {
        std::lock_guard<std::mutex> hold(writers.lock);
        writers.stopping = true;
    }
    writers.changed.notify_all();
    for (auto& t : writers.workers) t.join();
    writers.workers.clear();
    return !writers.failed;
}
