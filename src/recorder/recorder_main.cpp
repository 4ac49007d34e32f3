// zorva-telik-record: runs the intro headless and deterministically and writes what it did.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "recorder/video_stream.h"

namespace {

const char* USAGE =
    "Usage: zorva-telik-record [options]\n"
    "Runs the intro headless and deterministically; run it from the folder that holds fonts/.\n"
    "  --frames N        end the run at turn N's exit test (default 600)\n"
    "  --seed S          seed of the random source (default 1)\n"
    "  --refresh HZ      simulated refresh rate (default 60)\n"
    "  --clock-start MS  clock reading during start-up (default 0)\n"
    "  --input FILE      input script: \"TURN EVENT ARGS\" a line\n"
    "  --trace FILE      JSON Lines trace of every platform call\n"
    "  --png DIR         write shown frames as DIR/frame-00001.png, ...\n"
    "  --png-every K     write every K-th frame only (default 1)\n"
    "  --wav FILE        write the sound heard as 44,100 Hz 16-bit stereo WAV\n"
    "  --video FILE.mp4  stream the kept frames and the sound to ffmpeg: H.264 video (libx264,\n"
    "                    preset medium, yuv420p) at HZ / K frames per second, AAC sound at\n"
    "                    192 kb/s, in an MP4 file\n"
    "  --crf Q           the video's quality: x264's constant rate factor, 0 (lossless) to 51\n"
    "                    (smallest); default 18, visually lossless\n"
    "  --help            this text\n";

struct Options {
    long frames = 600;         // turn whose exit test ends the run
    uint32_t seed = 1;         // random seed
    long refresh = 60;         // turns per simulated second
    uint32_t clock_start = 0;  // elapsed_ms during start-up
    std::string input, trace, png, wav, video;
    long png_every = 1;  // frame interval of the PNG files and the video
    int crf = 18;        // the video's constant rate factor
};

// The recorder's run: what the callbacks need.
struct Recording {
    Options options;                 // the command line
    std::vector<InputEvent> events;  // input script, sorted by turn
    bool video = false;              // the video is being streamed to ffmpeg
    long frames_lost = 0;            // kept frames the renderer could not hand back
};

Recording rec;

[[noreturn]] void fail(const std::string& message) {
    if (rec.video) video_abort();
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
        std::stable_sort(rec.events.begin(), rec.events.end(),
                         [](const InputEvent& a, const InputEvent& b) { return a.turn < b.turn; });
    }
    if (!o.png.empty()) {
        if (!is_dir(o.png) && mkdir(o.png.c_str(), 0777) != 0)
            fail("cannot make the frame folder \"" + o.png + "\": " + std::strerror(errno));
        if (access(o.png.c_str(), W_OK) != 0) fail("cannot write into the frame folder \"" + o.png + "\"");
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
    if (!xrgb) {
        ++rec.frames_lost;
        return;
    }
    if (!rec.options.png.empty()) png_writers_queue(xrgb, number);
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
    uint64_t ms = static_cast<uint64_t>(turn - 1) * 1000 / static_cast<uint64_t>(rec.options.refresh);
    return rec.options.clock_start + static_cast<uint32_t>(ms);
}

}  // namespace

int main(int argc, char** argv) {
    rec.options = parse(argc, argv);
    const Options& o = rec.options;
    prepare(o);
    const std::string& wav_path = o.wav;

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
    config.refresh_hz = static_cast<int>(o.refresh);
    if (!o.video.empty()) {
        VideoSettings video;
        video.frames_per_second = o.refresh;
        video.interval = o.png_every;
        video.crf = o.crf;
        std::string error;
        if (!video_start(o.video, video, error)) fail(error);
        rec.video = true;
    }
    headless_enable(config);
    if (!o.png.empty()) png_writers_start(o.png);
    if (!o.png.empty() || rec.video) headless_set_frame_sink(on_present, nullptr, o.png_every);
    headless_set_clock(o.clock_start);
    setup_platform();

    trace.phase = "start";
    trace.turn = 0;
    std::vector<int16_t> sound;
    long carried = 0;  // remainder of 44,100 / HZ frames carried between turns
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
                headless_key(1, true);
            }
            bool done = frame_turn();
            // The sound heard while this turn's frame waited for its refresh.
            carried += 44100;
            int frames = static_cast<int>(carried / o.refresh);
            carried %= o.refresh;
            sound.resize(static_cast<size_t>(frames) * 2);
            headless_advance_audio(frames, sound.data());
            wav_write(wav, sound.data(), frames);
            if (rec.video) video_sound(sound.data(), frames);
            if (done) break;
        }
    }
    headless_finish_frames();
    trace.phase = "end";
    end_intro();
    trace.phase = "";

    bool ok = o.png.empty() || png_writers_finish();
    if (trace.out) ok = std::fclose(trace.out) == 0 && ok;
    if (wav.file) ok = wav_close(wav) && ok;
    if (!ok) fail("writing an output file failed (disk full?)");
    if (rec.frames_lost)
        fail("the renderer could not hand back " + std::to_string(rec.frames_lost) + " frames");
    if (rec.video) {
        rec.video = false;
        if (!video_finish()) fail("ffmpeg could not make the video \"" + o.video + "\"");
    }
    return 0;
}
