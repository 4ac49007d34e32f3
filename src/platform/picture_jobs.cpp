// The workers decoding picture pixels, at most one fewer than the cores the process may use (and
// at least one, at most three): start-up's own thread keeps one for the display. The browser
// build has none.
#include "platform/picture_jobs.h"

#include <sched.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

struct PictureJob {
    std::unique_ptr<PictureDecode> rest;  // the file and libtiff's handle on it
    Picture picture;                      // its size from the start, its pixels once done
    bool keyed = false;                   // the sprite colour key is applied after decoding
};

namespace {

constexpr int WORKERS_MAX = 3;
// File bytes the jobs not yet settled may hold; a start past it settles them first.
constexpr uint64_t PENDING_FILE_BYTES_MAX = 64 * 1024 * 1024;

int workers_wanted() {
#ifdef __EMSCRIPTEN__
    return 0;  // the page runs on one thread: every picture is decoded as it is loaded
#endif
    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return cores - 1 < 1 ? 1 : cores - 1 > WORKERS_MAX ? WORKERS_MAX : cores - 1;
}

struct PicturePool {
    std::mutex lock;                     // guards queue, unfinished, idle and closing
    std::condition_variable wake;        // a job was queued, or the workers are to end
    std::condition_variable finished;    // a job was done
    std::deque<PictureJob*> queue;       // started, waiting for a worker
    int unfinished = 0;                  // jobs queued or being decoded
    int idle = 0;                        // workers waiting for a job
    bool closing = false;                // the workers end once the queue is empty
    std::thread first;                   // the first worker since the last settle; start-up's thread only
    std::vector<PictureJob*> unsettled;  // jobs started since the last settle, in order; ditto
    uint64_t unsettled_bytes = 0;        // file bytes they hold; ditto
    int wanted = workers_wanted();

    ~PicturePool() { settle(); }

    // The first worker: starts the others, so that the thread queuing the jobs waits for one
    // thread's start only (each took it about a tenth of a millisecond), decodes beside them and
    // ends after them. Fewer start where the system refuses more threads.
    void lead() {
        std::vector<std::thread> others;
        for (int i = 1; i < wanted; ++i) {
            try {
                others.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        work();
        for (std::thread& other : others) other.join();
    }

    // A worker: decodes queued jobs until the pool closes.
    void work() {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            ++idle;
            wake.wait(hold, [this] { return closing || !queue.empty(); });
            --idle;
            if (queue.empty()) return;
            PictureJob* job = queue.front();
            queue.pop_front();
            hold.unlock();
            decode_picture_finish(*job->rest, job->picture);
            if (job->keyed) apply_colour_key(job->picture);
            hold.lock();
            --unfinished;
            finished.notify_all();
        }
    }

    void settle() {
        {
            std::unique_lock<std::mutex> hold(lock);
            finished.wait(hold, [this] { return unfinished == 0; });
            closing = true;
        }
        wake.notify_all();
        if (first.joinable()) first.join();
        {
            std::lock_guard<std::mutex> hold(lock);
            closing = false;
        }
        for (PictureJob* job : unsettled) {
            // Every report of the decode goes out here, none later: the job is done with libtiff.
            job->rest->keep_reports = false;
            if (!job->rest->reports.empty()) {
                std::fputs(job->rest->reports.c_str(), stderr);
                std::fflush(stderr);
            }
            job->rest.reset();
        }
        unsettled.clear();
        unsettled_bytes = 0;
    }
};

PicturePool& pool() {
    static PicturePool p;
    return p;
}

}  // namespace

PictureJob* picture_job_start(std::unique_ptr<PictureDecode>& rest, const Picture& picture, bool keyed) {
    PicturePool& p = pool();
    if (p.wanted < 1) return nullptr;
    if (p.unsettled_bytes + rest->size > PENDING_FILE_BYTES_MAX) p.settle();
    auto job = std::make_unique<PictureJob>();
    job->picture.width = picture.width;
    job->picture.height = picture.height;
    job->keyed = keyed;
    job->rest = std::move(rest);
    job->rest->keep_reports = true;
    std::unique_lock<std::mutex> hold(p.lock);
    if (!p.first.joinable()) {
        try {
            p.first = std::thread([&p] { p.lead(); });
        } catch (const std::system_error&) {
            // No worker at all: the caller decodes the pixels itself.
            job->rest->keep_reports = false;
            rest = std::move(job->rest);
            return nullptr;
        }
    }
    p.queue.push_back(job.get());
    ++p.unfinished;
    const bool wake = p.idle > 0;  // a busy worker finds the job itself
    p.unsettled.push_back(job.get());
    p.unsettled_bytes += job->rest->size;
    hold.unlock();
    if (wake) p.wake.notify_one();  // unlocked, so that the worker does not wait for the lock at once
    return job.release();
}

Picture picture_job_take(PictureJob* job) {
    if (job->rest) pictures_settle();
    Picture picture = std::move(job->picture);
    delete job;
    return picture;
}

void pictures_settle() {
    PicturePool& p = pool();
    if (!p.unsettled.empty() || p.first.joinable()) p.settle();
}
