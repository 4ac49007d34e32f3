// zorva-telik-record: runs the intro headless and deterministically and writes what it did.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "recorder/input_script.h"
#include "recorder/media_files.h"
#include "recorder/png_writers.h"
#include "recorder/trace.h"
#include "scene.h"

extern char** environ;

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
    "  --video FILE.mp4  mux frames and sound into a video with ffmpeg\n"
    "  --help            this text\n";

struct Options {
    long frames = 600;         // turn whose exit test ends the run
    uint32_t seed = 1;         // random seed
    long refresh = 60;         // simulated refreshes a second
    uint32_t clock_start = 0;  // elapsed_ms during start-up
    std::string input, trace, png, wav, video;
    long png_every = 1;  // frame interval of the PNG files
};

// The recorder's run: what the callbacks need.
struct Recording {
    Options options;                 // the command line
    std::vector<InputEvent> events;  // input script, in turn order
    std::string png_dir;             // where frames go (a temporary one for --video alone)
    bool png_dir_temporary = false;  // png_dir was made for the video and goes with it
    long unread_frame = 0;           // the first kept frame the display could not give back, 0: none
    long turn_rate = 60;             // turns a simulated second, as a display of that refresh gives
};

Recording rec;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "zorva-telik-record: %s\n", message.c_str());
    std::exit(2);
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
        if (i + 1 >= argc) fail(a + " needs a value (see --help)");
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

// An output file that can be created; checked before anything runs.
void check_writable(const std::string& path, const char* what) {
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) fail(std::string("cannot write the ") + what + " \"" + path + "\": " + std::strerror(errno));
    std::fclose(f);
}

bool have_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

void prepare(const Options& o) {
    if (!o.input.empty()) {
        std::ifstream in(o.input, std::ios::binary);
        if (!in) fail("cannot read the input script \"" + o.input + "\"");
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!parse_input_script(text.str(), rec.events, error)) fail(o.input + ": " + error);
    }
    rec.png_dir = o.png;
    if (rec.png_dir.empty() && !o.video.empty()) {
        std::string dir = (std::filesystem::temp_directory_path() / "zorva-telik-record-XXXXXX").string();
        if (!mkdtemp(dir.data())) fail("cannot make a temporary folder for the video's frames");
        rec.png_dir = dir;
        rec.png_dir_temporary = true;
    }
    if (!rec.png_dir.empty()) {
        if (!is_dir(rec.png_dir) && mkdir(rec.png_dir.c_str(), 0777) != 0)
            fail("cannot make the frame folder \"" + rec.png_dir + "\": " + std::strerror(errno));
        if (access(rec.png_dir.c_str(), W_OK) != 0)
            fail("cannot write into the frame folder \"" + rec.png_dir + "\"");
    }
    if (!o.trace.empty()) check_writable(o.trace, "trace");
    if (!o.wav.empty()) check_writable(o.wav, "sound file");
    if (!o.video.empty()) {
        if (!have_program("ffmpeg"))
            fail("ffmpeg is not installed, so no video can be made (apt-get install ffmpeg)");
        check_writable(o.video, "video");
    }
}

void on_present(const uint32_t* xrgb, long number, void*) {
    if (xrgb)
        png_writers_queue(xrgb, number);
    else if (!rec.unread_frame)
        rec.unread_frame = number;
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

int make_video() {
    std::string rate = std::to_string(rec.turn_rate) + "/" + std::to_string(rec.options.png_every);
    std::string frames = rec.png_dir + "/frame-%05d.png";
    // Every path goes through the file protocol, so that no name is read as an option ("-x") or
    // as another protocol ("http:...").
    std::vector<std::string> args = {"ffmpeg",     "-y", "-loglevel", "error",
                                     "-framerate", rate, "-i",        "file:" + frames};
    if (!rec.options.wav.empty())
        args.insert(args.end(), {"-i", "file:" + rec.options.wav, "-c:a", "aac", "-b:a", "192k"});
    args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-shortest",
                             "file:" + rec.options.video});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return 1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    rec.options = parse(argc, argv);
    rec.turn_rate = headless_turns_per_second(static_cast<int>(rec.options.refresh));
    const Options& o = rec.options;
    prepare(o);
    std::string wav_path = o.wav;
    if (wav_path.empty() && !o.video.empty()) wav_path = rec.png_dir + "/sound.wav";
    rec.options.wav = wav_path;

    if (!o.trace.empty()) {
        trace.out = std::fopen(o.trace.c_str(), "wb");
        if (!trace.out) fail("cannot write the trace \"" + o.trace + "\"");
        static char buffer[1 << 16];
        std::setvbuf(trace.out, buffer, _IOFBF, sizeof buffer);
    }
    WavFile wav;
    if (!wav_path.empty() && !wav_open(wav, wav_path.c_str()))
        fail("cannot write the sound file \"" + wav_path + "\"");

    HeadlessConfig config;
    config.seed = o.seed;
    headless_enable(config);
    if (!rec.png_dir.empty()) {
        png_writers_start(rec.png_dir);
        headless_set_frame_sink(on_present, nullptr, o.png_every);
    }
    headless_set_clock(o.clock_start);
    setup_platform();

    trace.phase = "start";
    trace.turn = 0;
    std::vector<int16_t> sound;
    long carried = 0;  // remainder of SOUND_RATE / turn rate frames carried between turns
    size_t next_event = 0;
    if (start_intro()) {
        trace.phase = "loop";
        for (long turn = 1;; ++turn) {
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
            if (done || rec.unread_frame) break;  // a frame is missing: the run has failed
        }
    }
    trace.phase = "end";
    end_intro();
    trace.phase = "";

    bool ok = rec.png_dir.empty() || png_writers_finish();
    if (trace.out) ok = std::fclose(trace.out) == 0 && ok;
    if (wav.file) ok = wav_close(wav) && ok;
    if (!ok) fail("writing an output file failed (disk full?)");
    if (intro.display_lost) {
        if (rec.png_dir_temporary) std::filesystem::remove_all(rec.png_dir);
        fail("the display was lost and could not be restored");
    }
    if (rec.unread_frame) {
        if (rec.png_dir_temporary) std::filesystem::remove_all(rec.png_dir);
        fail("frame " + std::to_string(rec.unread_frame) + " could not be read back from the display");
    }
    const bool video_failed = !o.video.empty() && make_video() != 0;
    if (rec.png_dir_temporary) std::filesystem::remove_all(rec.png_dir);
    if (video_failed) fail("ffmpeg could not make the video \"" + o.video + "\"");
    return 0;
}
