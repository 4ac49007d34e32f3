// zorva-telik-record: runs the intro headless and deterministically and writes what it did.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "recorder/cleanup.h"
#include "recorder/input_script.h"
#include "recorder/media_files.h"
#include "recorder/png_writers.h"
#include "recorder/trace.h"
#include "recorder/video_stream.h"
#include "scene.h"

namespace {

const char* USAGE =
    "Usage: zorva-telik-record [options]\n"
    "Runs the intro headless and deterministically. Its pictures and module come from the first\n"
    "fonts/ found in the working directory, beside the executable or in the installed data folder.\n"
    "Relative output paths are taken from the working directory.\n"
    "  --frames N        end the run at turn N's exit test (default 600)\n"
    "  --seed S          seed of the random source (default 1)\n"
    "  --refresh HZ      simulated refresh rate (default 60); above 60 the turns stay at 60 a second\n"
    "  --clock-start MS  clock reading during start-up (default 0)\n"
    "  --input FILE      input script: \"TURN EVENT ARGS\" a line\n"
    "  --trace FILE      JSON Lines trace of every platform call\n"
    "  --png DIR         write shown frames as DIR/frame-00001.png, ...\n"
    "  --png-every K     write every K-th frame only (default 1)\n"
    "  --wav FILE        write the sound heard as 44,100 Hz 16-bit stereo WAV\n"
    "  --video FILE.mp4  encode the kept frames and the sound as the run makes them, with\n"
    "                    libavcodec: H.264 video (libx264, preset medium, yuv420p) at\n"
    "                    HZ / K frames per second, AAC sound at 192 kb/s, in an MP4 file\n"
    "  --crf Q           the video's quality: x264's constant rate factor, 0 (lossless) to 51\n"
    "                    (smallest); default 18, visually lossless\n"
    "  --help            this text\n";

struct Options {
    long frames = 600;         // turn whose exit test ends the run
    uint32_t seed = 1;         // random seed
    long refresh = 60;         // simulated refreshes a second
    uint32_t clock_start = 0;  // elapsed_ms during start-up
    std::string input, trace, png, wav, video;
    long png_every = 1;  // frame interval of the PNG files and the video
    int crf = 18;        // the video's constant rate factor
};

// The recorder's run: what the callbacks need.
struct Recording {
    Options options;                 // the command line
    std::vector<InputEvent> events;  // input script, in turn order
    std::string png_dir;             // where frame files go, if anywhere
    std::string wav;                 // where the sound goes, if anywhere
    bool video = false;              // frames and sound are streamed to the video's encoder
    long unread_frame = 0;           // the first kept frame the display could not give back, 0: none
    long turn_rate = 60;             // turns a simulated second, as a display of that refresh gives
    bool png_writing = false;        // the frame writers are running
};

Recording rec;

// Ends a failed run. The frame writers finish first, so that the frame folder holds whole files.
[[noreturn]] void fail(const std::string& message) {
    if (rec.png_writing) {
        rec.png_writing = false;
        png_writers_finish();
    }
    cleanup_fail(message);
}

long number(const char* option, const char* text, long lo, long hi) {
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno || *end || end == text || v < lo || v > hi)
        fail(std::string(option) + " takes a whole number from " + std::to_string(lo) + " to " +
             std::to_string(hi) + ", not \"" + text + "\"");
    return static_cast<long>(v);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (a.rfind("--", 0) != 0) fail("unexpected argument \"" + a + "\" (see --help)");
        if (i + 1 >= argc || argv[i + 1][0] == '\0') fail(a + " needs a value (see --help)");
        const char* v = argv[++i];
        if (a == "--frames")
            o.frames = number("--frames", v, 1, 100000000);
        else if (a == "--seed")
            o.seed = static_cast<uint32_t>(number("--seed", v, 0, UINT32_MAX));
        else if (a == "--refresh")
            o.refresh = number("--refresh", v, 1, 1000);
        else if (a == "--clock-start")
            o.clock_start = static_cast<uint32_t>(number("--clock-start", v, 0, UINT32_MAX));
        else if (a == "--png-every")
            o.png_every = number("--png-every", v, 1, 100000000);
        else if (a == "--crf")
            o.crf = static_cast<int>(number("--crf", v, 0, 51));
        else if (a == "--input")
            o.input = v;
        else if (a == "--trace")
            o.trace = v;
        else if (a == "--png")
            o.png = v;
        else if (a == "--wav")
            o.wav = v;
        else if (a == "--video")
            o.video = v;
        else
            fail("unknown option " + a + " (see --help)");
    }
    return o;
}

bool is_dir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An output file that can be written: an existing file that is not a folder, or a new name in a
// folder that can take it. Checked before anything runs, and nothing is created.
void check_writable(const std::string& path, const char* what) {
    const std::string where = std::string("cannot write the ") + what + " \"" + path + "\": ";
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) fail(where + "it is a folder");
        if (access(path.c_str(), W_OK) != 0) fail(where + std::strerror(errno));
        return;
    }
    if (errno != ENOENT) fail(where + std::strerror(errno));
    std::string parent = std::filesystem::path(path).parent_path().string();
    if (parent.empty()) parent = ".";
    if (!is_dir(parent)) fail(where + "no folder \"" + parent + "\"");
    if (access(parent.c_str(), W_OK | X_OK) != 0) fail(where + std::strerror(errno));
}

// What a path names, for telling whether two names are one file: the device and inode of an
// existing file, else the path with every existing folder's links resolved. Empty for things
// that can be written to twice, such as /dev/null.
std::string identity(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "";
        return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
    std::error_code ignored;
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path), ignored).string();
}

// A name the frame writers use: frame-<digits>.png.
bool is_frame_name(const std::string& name) {
    const size_t digits = name.size() > 10 ? name.size() - 10 : 0;
    return digits > 0 && name.rfind("frame-", 0) == 0 && name.compare(name.size() - 4, 4, ".png") == 0 &&
           name.find_first_not_of("0123456789", 6) == 6 + digits;
}

// The first frame file already in a folder, or "".
std::string first_frame_in(const std::string& dir) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (is_frame_name(e->d_name) && (found.empty() || found > e->d_name)) found = e->d_name;
        closedir(d);
    }
    return found;
}

// Two outputs on one file (the frame folder counted), an output over the script, or an output
// named like a frame in the frame folder would be written over each other: refused.
void check_distinct(const Options& o) {
    struct Named {
        const char* what;
        std::string path;
    } files[] = {
        {"--input", o.input}, {"--trace", o.trace}, {"--wav", o.wav}, {"--video", o.video}, {"--png", o.png}};
    const std::string frames = o.png.empty() ? "" : identity(o.png);
    for (size_t i = 0; i < std::size(files); ++i) {
        if (files[i].path.empty()) continue;
        const std::string id = identity(files[i].path);
        for (size_t j = i + 1; j < std::size(files) && !id.empty(); ++j)
            if (!files[j].path.empty() && identity(files[j].path) == id)
                fail(std::string(files[i].what) + " and " + files[j].what + " name the same file \"" +
                     files[j].path + "\"");
        const std::filesystem::path p(files[i].path);
        std::string parent = p.parent_path().string();
        if (!frames.empty() && identity(parent.empty() ? "." : parent) == frames &&
            is_frame_name(p.filename().string()))
            fail(std::string(files[i].what) + " \"" + files[i].path +
                 "\" is one of the frames that --png writes");
    }
}

// Stereo frames of sound a run of o.frames turns makes: SOUND_RATE / turn rate a turn.
uint64_t sound_frames(const Options& o) {
    return static_cast<uint64_t>(o.frames) * SOUND_RATE / static_cast<uint64_t>(rec.turn_rate);
}

// Reads and parses the script; only a readable file that is not a folder will do.
void read_script(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) fail("cannot read the input script \"" + path + "\": " + std::strerror(errno));
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        fail("cannot read the input script \"" + path + "\": it is a folder");
    }
    FILE* f = fdopen(fd, "rb");
    // The parser reads a line at a time from a stream over the file, never the whole file.
    struct FileBuf : std::streambuf {
        FILE* file;
        char data[1 << 16];
        explicit FileBuf(FILE* f) : file(f) {}
        int_type underflow() override {
            const size_t got = std::fread(data, 1, sizeof data, file);
            if (got == 0) return traits_type::eof();
            setg(data, data, data + got);
            return traits_type::to_int_type(data[0]);
        }
    } source(f);
    std::istream stream(&source);
    std::string error;
    const bool parsed = parse_input_script(stream, rec.events, error);
    const bool read_failed = std::ferror(f) != 0;
    std::fclose(f);
    if (read_failed) fail("cannot read the input script \"" + path + "\"");
    if (!parsed) fail(path + ": " + error);
}

// Every check of the command line, its files and its tools, before anything is made or run.
void check(const Options& o) {
    if (!o.input.empty()) read_script(o.input);
    check_distinct(o);
    if (!o.png.empty()) {
        struct stat st;
        if (stat(o.png.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) fail("the frame folder \"" + o.png + "\" is a file");
            if (access(o.png.c_str(), W_OK | X_OK) != 0)
                fail("cannot write into the frame folder \"" + o.png + "\"");
            const std::string stale = first_frame_in(o.png);
            if (!stale.empty())
                fail("the frame folder \"" + o.png + "\" already holds frames (" + stale +
                     "): empty it or name another");
        } else {
            check_writable(o.png, "frame folder");
        }
    }
    if (!o.trace.empty()) check_writable(o.trace, "trace");
    if (!o.wav.empty() && sound_frames(o) > WAV_MAX_FRAMES) {
        const uint64_t most = WAV_MAX_FRAMES * static_cast<uint64_t>(rec.turn_rate) / SOUND_RATE;
        fail("--wav: " + std::to_string(o.frames) +
             " turns make more sound than a WAV file holds (4 GiB); at most " + std::to_string(most) +
             " turns fit");
    }
    if (!o.wav.empty()) check_writable(o.wav, "sound file");
    if (!o.video.empty()) {
        std::string error;
        if (!video_available(error)) fail(error);
        check_writable(o.video, "video");
    }
}

// Makes what the run writes into, once every check has passed.
void prepare(const Options& o) {
    rec.png_dir = o.png;
    if (!rec.png_dir.empty() && !is_dir(rec.png_dir)) {
        if (mkdir(rec.png_dir.c_str(), 0777) != 0)
            fail("cannot make the frame folder \"" + rec.png_dir + "\": " + std::strerror(errno));
    }
    rec.wav = o.wav;
}

void on_present(const uint32_t* xrgb, long number, void*) {
    if (!xrgb) {
        if (!rec.unread_frame) rec.unread_frame = number;
        return;
    }
    if (!rec.png_dir.empty()) png_writers_queue(xrgb, number);
    if (rec.video) video_frame(xrgb);
}

void apply(const InputEvent& e) {
    switch (e.kind) {
        case INPUT_MOTION:
            headless_mouse_motion(e.a, e.b);
            break;
        case INPUT_WHEEL:
            headless_mouse_wheel(e.a);
            break;
        case INPUT_BUTTON:
            headless_mouse_button(e.a, e.b != 0);
            break;
        case INPUT_KEY:
            headless_key(e.a, e.b != 0);
            break;
        case INPUT_FOCUS:
            headless_focus(e.b != 0);
            break;
    }
}

// The clock during turn k: clock-start + floor((k - 1) * 1000 / HZ), wrapping at 2^32.
uint32_t clock_at(long turn) {
    uint64_t ms = static_cast<uint64_t>(turn - 1) * 1000 / static_cast<uint64_t>(rec.turn_rate);
    return rec.options.clock_start + static_cast<uint32_t>(ms);
}

// Says which of the intro's files did not load; the run goes on without them, as the intro does.
void warn_missing_files() {
    const auto& missing = trace_missing_files();
    if (missing.empty()) return;
    std::string list;
    for (size_t i = 0; i < missing.size() && i < 4; ++i) {
        std::string name = missing[i];
        std::replace(name.begin(), name.end(), '\\', '/');
        list += (i ? ", " : "") + name;
    }
    if (missing.size() > 4) list += " and " + std::to_string(missing.size() - 4) + " more";
    std::string folders = data_folders();
    while (!folders.empty() && folders.back() == '\n') folders.pop_back();
    std::replace(folders.begin(), folders.end(), '\n', ' ');
    std::fprintf(stderr,
                 "zorva-telik-record: warning: %zu of the intro's files did not load, so the recording "
                 "lacks them: %s (looked for under: %s)\n",
                 missing.size(), list.c_str(), folders.c_str());
}

// Closes the outputs; the ones that are whole stay, the others go with the failure.
void close_outputs(WavFile& wav) {
    bool ok = !rec.png_writing || png_writers_finish();
    rec.png_writing = false;
    if (trace.out) {
        ok = std::fclose(trace.out) == 0 && ok;
        trace.out = nullptr;
    }
    if (wav.file) ok = wav_close(wav) && ok;
    if (!ok) fail("writing an output file failed (disk full?)");
    for (const std::string* out : {&rec.options.trace, &rec.options.wav})
        if (!out->empty()) cleanup_keep(*out);
}

}  // namespace

int main(int argc, char** argv) {
    // Every frame the renderer and the read-back take and give back blocks of a few hundred KB
    // to 2 MB. With the allocator's defaults each is mapped and unmapped, or trimmed off the heap,
    // and faulted in again the next frame: here they stay in the heap and are reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    rec.options = parse(argc, argv);
    rec.turn_rate = headless_turns_per_second(static_cast<int>(rec.options.refresh));
    const Options& o = rec.options;
    cleanup_start();
    check(o);
    prepare(o);

    // Each output is this run's once it is opened (and emptied), and a failure removes it.
    if (!o.trace.empty()) {
        trace.out = std::fopen(o.trace.c_str(), "wb");
        if (!trace.out) fail("cannot write the trace \"" + o.trace + "\": " + std::strerror(errno));
        cleanup_output(o.trace);
        static char buffer[1 << 16];
        std::setvbuf(trace.out, buffer, _IOFBF, sizeof buffer);
    }
    WavFile wav;
    if (!rec.wav.empty()) {
        const bool opened = wav_open(wav, rec.wav.c_str());
        if (wav.file && !o.wav.empty()) cleanup_output(o.wav);
        if (!opened) fail("cannot write the sound file \"" + rec.wav + "\": " + std::strerror(errno));
    }

    HeadlessConfig config;
    config.seed = o.seed;
    if (!o.video.empty()) {
        VideoSettings video;
        video.frames_per_second = rec.turn_rate;
        video.interval = o.png_every;
        video.crf = o.crf;
        std::string error;
        if (!video_start(o.video, video, error)) fail(error);
        rec.video = true;
    }
    headless_enable(config);
    if (!rec.png_dir.empty()) {
        png_writers_start(rec.png_dir);
        rec.png_writing = true;
    }
    if (!rec.png_dir.empty() || rec.video) headless_set_frame_sink(on_present, nullptr, o.png_every);
    headless_set_clock(o.clock_start);
    setup_platform();

    trace.phase = "start";
    trace.turn = 0;
    std::vector<int16_t> sound;
    long carried = 0;  // remainder of SOUND_RATE / turn rate frames carried between turns
    size_t next_event = 0;
    long turns = 0;  // turns run to their end
    const bool started = start_intro();
    warn_missing_files();
    if (started) {
        trace.phase = "loop";
        // A signal stops the run between turns, so every output ends with a whole turn.
        for (long turn = 1; !cleanup_interrupted(); ++turn) {
            trace.turn = static_cast<int>(turn);
            headless_set_clock(clock_at(turn));
            for (; next_event < rec.events.size() && rec.events[next_event].turn <= turn; ++next_event)
                apply(rec.events[next_event]);
            if (turn == o.frames) {  // a user pressing Escape has the display in front
                headless_focus(true);
                headless_key(KEY_ESCAPE, true);
            }
            bool done = frame_turn();
            // The sound heard while this turn's frame waited for its refresh.
            carried += SOUND_RATE;
            int frames = static_cast<int>(carried / rec.turn_rate);
            carried %= rec.turn_rate;
            sound.resize(static_cast<size_t>(frames) * 2);
            headless_advance_audio(frames, sound.data());
            wav_write(wav, sound.data(), frames);
            if (rec.video) video_sound(sound.data(), frames);
            turns = turn;
            if (done || rec.unread_frame) break;     // a frame is missing: the run has failed
            if (rec.video && video_broken()) break;  // the encoder is gone: so is the video
            // A full disk ends the run at once rather than after every remaining turn.
            if ((trace.out && std::ferror(trace.out)) || (wav.file && std::ferror(wav.file)) ||
                (rec.png_writing && png_writers_failed()))
                fail("writing an output file failed (disk full?)");
        }
    }
    headless_finish_frames();
    trace.phase = "end";
    end_intro();
    trace.phase = "";

    close_outputs(wav);
    if (!started) fail("the intro could not start (see its message above)");
    if (intro.display_lost) fail("the display was lost and could not be restored");
    if (rec.unread_frame)
        fail("frame " + std::to_string(rec.unread_frame) + " could not be read back from the display");
    if (rec.video && !cleanup_interrupted()) {
        std::string error;
        if (!video_finish(error) && !cleanup_interrupted()) fail(error);
        if (!cleanup_interrupted()) cleanup_keep(o.video);
    }
    if (const int sig = cleanup_signal())
        std::fprintf(stderr, "zorva-telik-record: stopped by %s after %ld turns%s\n", strsignal(sig), turns,
                     o.video.empty() ? "" : "; no video was made");
    cleanup_finish();
    return 0;
}
