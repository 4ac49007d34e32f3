// The video stream: a feeder thread writes queued frames and sound into ffmpeg's two pipes as
// fast as it reads them, so the frame loop only waits when every frame buffer is still queued.
//
// The encoder is the ffmpeg program rather than its libraries linked in: it encodes in a process
// of its own, on cores of its own, while the run draws the next frames; the same settings give the
// same file as the program run by hand on the raw frames and sound; a failing or hanging encoder
// is a child the run's clean-up ends and whose file it removes; and the recorder needs no codec
// libraries to build, nor to run without --video.
#include "recorder/video_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "recorder/cleanup.h"

extern char** environ;

namespace {

constexpr int FRAME_PIXELS = 800 * 600;
constexpr size_t FRAME_BYTES = FRAME_PIXELS * 4;
constexpr int FRAME_BUFFERS = 3;  // one being written to ffmpeg, the others filled meanwhile
constexpr int SOUND_FD = 3;       // ffmpeg reads the sound as pipe:3

struct VideoStream {
    std::string path;                           // the video file
    pid_t child = -1;                           // ffmpeg
    int video_fd = -1, sound_fd = -1;           // our ends of the two pipes, non-blocking
    int wake_fd = -1;                           // tells the feeder that something was queued
    std::thread feeder;                         // writes into the pipes
    std::vector<std::vector<uint32_t>> frames;  // the frame buffers
    std::deque<int> free_frames;                // buffers ready for the next frame
    std::deque<int> queued_frames;              // buffers waiting for the pipe, oldest first
    // The sound waiting for the pipe, a block a turn: it takes as much memory as it holds, where one
    // growing buffer would keep twice its largest size.
    std::deque<std::vector<uint8_t>> sound;
    std::mutex lock;                  // guards the queues and flags
    std::condition_variable changed;  // a buffer was freed or the feeder stopped
    bool closing = false;             // nothing more will be queued
    bool failed = false;              // a pipe broke: ffmpeg is gone
};

VideoStream stream;

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

void wake_feeder() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(stream.wake_fd, &one, sizeof one);
}

// Writes what the pipe takes now; false when it broke.
bool write_some(int fd, const uint8_t* data, size_t size, size_t& done) {
    while (done < size) {
        const ssize_t n = write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

void feed() {
    pthread_setname_np(pthread_self(), "video-feeder");
    int frame = -1;              // buffer being written, -1 for none
    size_t frame_done = 0;       // its bytes written
    std::vector<uint8_t> sound;  // sound being written
    size_t sound_done = 0;
    bool ok = true;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(stream.lock);
            if (frame < 0 && !stream.queued_frames.empty()) {
                frame = stream.queued_frames.front();
                frame_done = 0;
            }
            if (sound_done == sound.size() && !stream.sound.empty()) {
                sound.swap(stream.sound.front());
                stream.sound.pop_front();
                sound_done = 0;
            }
            if (stream.failed) break;
            // Each stream ends on its own once all of it is written: ffmpeg may want the end of
            // one before it reads the rest of the other.
            if (stream.closing && frame < 0 && stream.video_fd >= 0) close_fd(stream.video_fd);
            if (stream.closing && sound_done == sound.size() && stream.sound.empty() && stream.sound_fd >= 0)
                close_fd(stream.sound_fd);
            if (stream.video_fd < 0 && stream.sound_fd < 0) break;
        }
        // ffmpeg reads its inputs on threads of their own, so each pipe is served as it drains.
        pollfd fds[3] = {{stream.wake_fd, POLLIN, 0}, {-1, POLLOUT, 0}, {-1, POLLOUT, 0}};
        if (frame >= 0) fds[1].fd = stream.video_fd;
        if (sound_done < sound.size()) fds[2].fd = stream.sound_fd;
        if (poll(fds, 3, -1) < 0 && errno != EINTR) {
            ok = false;
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] ssize_t n = read(stream.wake_fd, &count, sizeof count);
        }
        if ((fds[1].revents | fds[2].revents) & (POLLERR | POLLHUP)) {
            ok = false;
            break;
        }
        if (fds[1].revents & POLLOUT) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(stream.frames[frame].data());
            if (!write_some(stream.video_fd, bytes, FRAME_BYTES, frame_done)) {
                ok = false;
                break;
            }
            if (frame_done == FRAME_BYTES) {
                std::lock_guard<std::mutex> hold(stream.lock);
                stream.queued_frames.pop_front();
                stream.free_frames.push_back(frame);
                stream.changed.notify_all();
                frame = -1;
            }
        }
        if ((fds[2].revents & POLLOUT) &&
            !write_some(stream.sound_fd, sound.data(), sound.size(), sound_done)) {
            ok = false;
            break;
        }
    }
    // The ends of both streams: ffmpeg finishes the file, or sees that it cannot.
    close_fd(stream.video_fd);
    close_fd(stream.sound_fd);
    std::lock_guard<std::mutex> hold(stream.lock);
    stream.failed = stream.failed || !ok;
    stream.changed.notify_all();
}

}  // namespace

bool video_start(const std::string& path, const VideoSettings& settings, std::string& error) {
    const std::string rate =
        std::to_string(settings.frames_per_second) + "/" + std::to_string(settings.interval);
    // Every path goes through the file protocol, so that no name is read as an option ("-x") or
    // as another protocol ("http:...").
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-y", "-loglevel", "error",
        // The frames as the renderer gives them: 800 x 600, blue, green, red and an unused byte.
        // Both streams are described here, so neither is probed: probing one would wait for more of it
        // than the run makes before the other has moved on.
        "-nofind_stream_info", "-f", "rawvideo", "-pixel_format", "bgr0", "-video_size", "800x600",
        "-framerate", rate, "-i", "pipe:0", "-nofind_stream_info", "-f", "s16le", "-ar", "44100", "-ac", "2",
        "-i", "pipe:" + std::to_string(SOUND_FD), "-map", "0:v", "-map", "1:a", "-r", rate, "-c:v", "libx264",
        "-preset", "medium", "-crf", std::to_string(settings.crf), "-pix_fmt", "yuv420p", "-c:a", "aac",
        "-b:a", "192k", "-shortest", "file:" + path};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int video[2], sound[2];
    if (pipe2(video, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (pipe2(sound, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        close(video[0]);
        close(video[1]);
        return false;
    }
    // A larger pipe holds a whole frame, so each write moves one.
    fcntl(video[1], F_SETPIPE_SZ, static_cast<int>(FRAME_BYTES));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    posix_spawn_file_actions_adddup2(&actions, sound[0], SOUND_FD);
    // The recorder ignores SIGPIPE and SIGXFSZ (a broken pipe or a file past the size limit is an
    // error it reports); ffmpeg gets their usual meaning back.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    const int spawned = posix_spawnp(&stream.child, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(video[0]);
    close(sound[0]);
    if (spawned != 0) {
        stream.child = -1;
        close(video[1]);
        close(sound[1]);
        error = std::string("cannot run ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    // From here on a failed or interrupted run ends ffmpeg and removes what it wrote.
    cleanup_child(stream.child);
    cleanup_output(path);
    stream.path = path;
    stream.video_fd = video[1];
    stream.sound_fd = sound[1];
    fcntl(stream.video_fd, F_SETFL, O_NONBLOCK);
    fcntl(stream.sound_fd, F_SETFL, O_NONBLOCK);
    stream.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stream.frames.assign(FRAME_BUFFERS, std::vector<uint32_t>(FRAME_PIXELS));
    for (int i = 0; i < FRAME_BUFFERS; ++i) stream.free_frames.push_back(i);
    stream.feeder = std::thread(feed);
    return true;
}

void video_frame(const uint32_t* xrgb) {
    std::unique_lock<std::mutex> hold(stream.lock);
    // An encoder that stops reading must not hold the run past a signal.
    while (!stream.changed.wait_for(hold, std::chrono::milliseconds(50),
                                    [] { return !stream.free_frames.empty() || stream.failed; }))
        if (cleanup_interrupted()) return;
    if (stream.failed) return;
    const int frame = stream.free_frames.front();
    stream.free_frames.pop_front();
    hold.unlock();
    std::copy(xrgb, xrgb + FRAME_PIXELS, stream.frames[frame].begin());
    hold.lock();
    stream.queued_frames.push_back(frame);
    hold.unlock();
    wake_feeder();
}

void video_sound(const int16_t* samples, int frames) {
    if (frames <= 0) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(frames) * 4);
    for (int i = 0; i < frames * 2; ++i) {  // little-endian, as the stream is declared
        const auto v = static_cast<uint16_t>(samples[i]);
        bytes[2 * static_cast<size_t>(i)] = static_cast<uint8_t>(v);
        bytes[2 * static_cast<size_t>(i) + 1] = static_cast<uint8_t>(v >> 8);
    }
    {
        std::lock_guard<std::mutex> hold(stream.lock);
        if (stream.failed) return;
        stream.sound.push_back(std::move(bytes));
    }
    wake_feeder();
}

bool video_broken() {
    std::lock_guard<std::mutex> hold(stream.lock);
    return stream.failed;
}

bool video_finish() {
    {
        std::lock_guard<std::mutex> hold(stream.lock);
        stream.closing = true;
    }
    wake_feeder();
    if (stream.feeder.joinable()) stream.feeder.join();
    close_fd(stream.wake_fd);
    const int status = stream.child > 0 ? cleanup_wait_child(stream.child) : -1;
    stream.child = -1;
    return status == 0 && !stream.failed;
}
