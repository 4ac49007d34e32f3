// Whole runs of the recorder executable: determinism, input scripts, the mountain's first
// crossing, and the options and scripts it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string RECORDER = ZT_RECORDER_PATH;

// A fresh folder for one test's files, in the build tree's scratch folder (emptied by the tests'
// fixture, so that nothing stays behind when a test is killed).
std::string scratch(const std::string& name) {
    std::filesystem::create_directories(ZT_RECORDER_SCRATCH);
    std::string dir = std::string(ZT_RECORDER_SCRATCH) + "/" + name + "-XXXXXX";
    if (!mkdtemp(dir.data())) ADD_FAILURE() << "no scratch folder in " << ZT_RECORDER_SCRATCH;
    return dir;
}

// What one run may write and how long it may take: a recorder that no longer ends stops at
// the first file past the size (the cap holds for this process and every run it starts), or at
// the time limit.
constexpr rlim_t RUN_FILE_LIMIT = 64 << 20;  // bytes, each file
constexpr int RUN_SECONDS = 60;

struct FileSizeCap : ::testing::Environment {
    void SetUp() override {
        const rlimit cap{RUN_FILE_LIMIT, RUN_FILE_LIMIT};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &cap), 0);
    }
};
const auto* file_size_cap = ::testing::AddGlobalTestEnvironment(new FileSizeCap);

// Runs the recorder from the repository root; returns its exit code, stderr into err. A shell
// prefix can change the folder or set the environment ("cd X &&", "TMPDIR=Y").
int record(const std::string& args, std::string* err, const std::string& dir,
           const std::string& prefix = "") {
    std::string err_file = dir + "/stderr.txt";
    int status = std::system((prefix + " timeout -k 5 " + std::to_string(RUN_SECONDS) + " " + RECORDER + " " +
                              args + " 2>'" + err_file + "'")
                                 .c_str());
    if (err) {
        std::ifstream in(err_file);
        std::stringstream s;
        s << in.rdbuf();
        *err = s.str();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
}

// The trace lines of one operation.
std::vector<std::string> calls(const std::vector<std::string>& trace, const std::string& op) {
    std::vector<std::string> out;
    for (const auto& l : trace)
        if (l.find("\"op\":\"" + op + "\"") != std::string::npos) out.push_back(l);
    return out;
}

// The arguments of a trace line, as the text between its brackets.
std::string args_of(const std::string& line) {
    const size_t from = line.find("\"args\":[") + 8;
    return line.substr(from, line.find(']', from) - from);
}

// The names in a folder, sorted.
std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Starts the recorder from the repository root with a shell prefix, held to the run's file size;
// returns its process id.
pid_t start_recorder(const std::string& args, const std::string& err_file, const std::string& prefix = "") {
    const std::string command = prefix + " exec " + RECORDER + " " + args + " 2>'" + err_file + "'";
    const pid_t pid = fork();
    if (pid == 0) {
        // A run that never ends dies with the test that started it, even when ctest kills the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        rlimit cap{RUN_FILE_LIMIT, RUN_FILE_LIMIT};
        setrlimit(RLIMIT_FSIZE, &cap);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void pause_ms(long ms) {
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// The children of a process (of any of its threads), from /proc.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code gone;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
        std::ifstream in(task.path() / "children");
        for (pid_t child; in >> child;) out.push_back(child);
    }
    return out;
}

uint32_t le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Frames of a video's picture stream, as ffprobe counts them.
int video_frames(const std::string& path) {
    const std::string command =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 'file:" +
        path + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    int frames = -1;
    if (std::fscanf(p, "%d", &frames) != 1) frames = -1;
    pclose(p);
    return frames;
}

// Waits for a started recorder for up to RUN_SECONDS; one that does not end by then is killed.
int wait_recorder(pid_t pid) {
    int status = 0;
    for (int waited = 0; waited < RUN_SECONDS * 1000; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        pause_ms(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the recorder did not end";
    return status;
}

}  // namespace

TEST(Recorder, SameOptionsGiveIdenticalFiles) {
    std::string a = scratch("a"), b = scratch("b");
    for (const std::string& dir : {a, b})
        ASSERT_EQ(record("--frames 90 --png " + dir + " --png-every 30 --wav " + dir + "/s.wav --trace " +
                             dir + "/t.jsonl",
                         nullptr, dir),
                  0);
    for (const char* f : {"/t.jsonl", "/s.wav", "/frame-00001.png", "/frame-00002.png", "/frame-00003.png"}) {
        std::string x = slurp(a + f);
        EXPECT_FALSE(x.empty()) << f;
        EXPECT_EQ(x, slurp(b + f)) << f;
    }
    // 90 turns of 735 sound frames at 60 Hz, 4 bytes each, after the 44-byte header.
    EXPECT_EQ(slurp(a + "/s.wav").size(), 44u + 90u * 735u * 4u);
    auto trace = lines(slurp(a + "/t.jsonl"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "{\"phase\":\"start\",\"turn\":0,\"op\":\"init_mouse\",\"args\":[],\"ret\":1}");
    EXPECT_NE(slurp(a + "/t.jsonl").find("\"op\":\"load_sprite\",\"args\":[0,\"fonts\\\\a.tif\",4]"),
              std::string::npos);
    EXPECT_EQ(calls(trace, "present_frame").size(), 90u);

    // The clouds' start: five draws for each of the 31 clouds, each with its range.
    std::vector<std::string> start_draws;
    for (const auto& l : calls(trace, "random_int"))
        if (l.rfind("{\"phase\":\"start\"", 0) == 0) start_draws.push_back(args_of(l));
    ASSERT_EQ(start_draws.size(), 155u);
    for (size_t i = 0; i < start_draws.size(); ++i)
        EXPECT_EQ(start_draws[i], (std::vector<std::string>{"450", "250", "10", "150", "100"}[i % 5])) << i;

    // A traced float reads back as the very float the program passed: the pointer's tilt.
    const auto tilts = calls(trace, "rotate_quad");
    ASSERT_GE(tilts.size(), 2u);
    for (int turn : {1, 2}) {
        const std::string a = args_of(tilts[turn - 1]);
        const float phase = turn == 1 ? 180.0f : 180.0f + 0.1f;
        EXPECT_EQ(std::strtof(a.c_str() + a.find(',') + 1, nullptr), std::sin(phase) * 2.0f) << a;
    }
    EXPECT_EQ(trace.back().rfind("{\"phase\":\"end\",\"turn\":90,", 0), 0u) << trace.back();
}

TEST(Recorder, KeptFramesAreTheFramesShown) {
    // The frames are read back while the next ones are drawn: each file must still hold the frame
    // shown at its turn, the last one included, whatever the interval between kept frames.
    std::string all = scratch("all"), shorter = scratch("shorter"), sparse = scratch("sparse");
    ASSERT_EQ(record("--frames 13 --png " + all, nullptr, all), 0);
    ASSERT_EQ(record("--frames 12 --png " + shorter, nullptr, shorter), 0);
    ASSERT_EQ(record("--frames 13 --png-every 4 --png " + sparse, nullptr, sparse), 0);
    auto frame = [](const std::string& dir, int n) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%05d.png", n);
        return slurp(dir + name);
    };
    ASSERT_FALSE(frame(all, 13).empty());
    EXPECT_NE(frame(all, 12), frame(all, 13));  // the scene moves every frame
    EXPECT_EQ(frame(shorter, 12), frame(all, 12));
    EXPECT_TRUE(frame(shorter, 13).empty());
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(frame(sparse, k), frame(all, 1 + 4 * (k - 1))) << "kept frame " << k;
    EXPECT_TRUE(frame(sparse, 5).empty());
}

// Kept frames are read on a thread of their own, and the backdrop is laid into a buffer before
// its frame: each frame must be the very one that a run reading every frame on its own thread,
// with everything drawn, gives, also with frames nobody keeps in between.
TEST(Recorder, FramesReadOnTheirOwnThreadAreTheFramesDrawnInFull) {
    const std::string env = std::string("LD_PRELOAD=") + ZT_NO_SECOND_CONTEXT +
                            " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0";
    for (const char* every : {"1", "3"}) {
        const std::string ours = scratch("ours"), plain = scratch("plain");
        const std::string options = std::string("--frames 40 --png-every ") + every + " --png ";
        ASSERT_EQ(record(options + ours, nullptr, ours), 0);
        ASSERT_EQ(record(options + plain, nullptr, plain, env), 0);
        const auto files = listing(plain);
        EXPECT_GE(files.size(), 13u) << every;
        for (const std::string& f : files) {
            if (f == "stderr.txt") continue;
            EXPECT_EQ(slurp(ours + "/" + f), slurp(plain + "/" + f)) << f << ", every " << every;
        }
    }
}

TEST(Recorder, InputScriptReachesThePointer) {
    std::string dir = scratch("input");
    std::ofstream(dir + "/input.txt") << "# move, wheel, pin, leave\n"
                                         "2 motion 50 -30\n"
                                         "3 wheel 2\n"
                                         "4 button 3 down\n"
                                         "6 button 3 up\n"
                                         "8 key 1 down\n";
    ASSERT_EQ(record("--frames 100 --input " + dir + "/input.txt --trace " + dir + "/t.jsonl", nullptr, dir),
              0);
    auto trace = lines(slurp(dir + "/t.jsonl"));
    auto at_turn = [&](const std::string& op, int turn) {
        for (const auto& l : calls(trace, op))
            if (l.find("\"turn\":" + std::to_string(turn) + ",") != std::string::npos) return l;
        return std::string();
    };
    // The pointer starts at (300, 480); turn 2 moves it.
    EXPECT_NE(at_turn("mouse_x", 2).find("\"ret\":350"), std::string::npos);
    EXPECT_NE(at_turn("mouse_y", 2).find("\"ret\":450"), std::string::npos);
    EXPECT_NE(at_turn("mouse_wheel", 3).find("\"ret\":2"), std::string::npos);
    EXPECT_NE(at_turn("place_mouse", 4).find("\"args\":[400,300]"), std::string::npos);
    EXPECT_EQ(at_turn("place_mouse", 7), "");
    EXPECT_NE(at_turn("key_pressed", 8).find("\"ret\":1"), std::string::npos);
    EXPECT_EQ(calls(trace, "present_frame").size(), 8u);  // Escape at turn 8 ends the run early
}

TEST(Recorder, MountainFirstCrossesAfterThirtySeconds) {
    // Turn k reads floor((k - 1) * 1000 / 60) ms past the start: turn 1802 is the first past 30000.
    for (const char* start : {"0", "4294967000"}) {
        std::string dir = scratch("mountain");
        ASSERT_EQ(record(std::string("--frames 1805 --clock-start ") + start + " --trace " + dir + "/t.jsonl",
                         nullptr, dir),
                  0);
        auto mountain = calls(lines(slurp(dir + "/t.jsonl")), "draw_quad");
        std::vector<std::string> drawn;
        for (const auto& l : mountain)
            if (l.find("\"args\":[127,") != std::string::npos) drawn.push_back(l);
        ASSERT_EQ(drawn.size(), 4u) << start;
        std::set<std::string> colours;  // whole 24-bit colours: the night blue and the white flash
        for (const auto& l : calls(lines(slurp(dir + "/t.jsonl")), "clear_frame")) colours.insert(args_of(l));
        EXPECT_EQ(colours, (std::set<std::string>{"3281920", "16777215"})) << start;
        EXPECT_NE(drawn[0].find("\"turn\":1802,"), std::string::npos) << drawn[0];
        EXPECT_NE(drawn[0].find("\"args\":[127,800,536,255]"), std::string::npos) << drawn[0];
    }
}

// A faster simulated display keeps 60 turns a simulated second, as the live intro does; a slower
// one gives one turn a refresh. Turn 61 (or 51 at 50 Hz) reads one second, and each turn's sound
// is a turn's share of 44,100 frames.
TEST(Recorder, SimulatedRefreshAboveSixtyKeepsSixtyTurnsASecond) {
    const struct {
        const char* hz;
        int second_turn;  // the first turn whose clock reads 1000 ms
        long wav_frames;  // 61 turns of sound
    } cases[] = {{"144", 61, 61 * 735}, {"60", 61, 61 * 735}, {"50", 51, 61 * 882}};
    for (const auto& c : cases) {
        std::string dir = scratch("refresh");
        ASSERT_EQ(record(std::string("--frames 61 --refresh ") + c.hz + " --wav " + dir + "/s.wav --trace " +
                             dir + "/t.jsonl",
                         nullptr, dir),
                  0);
        std::string second;
        for (const auto& l : calls(lines(slurp(dir + "/t.jsonl")), "elapsed_ms"))
            if (l.find("\"ret\":1000}") != std::string::npos) {
                second = l;
                break;
            }
        EXPECT_NE(second.find("\"turn\":" + std::to_string(c.second_turn) + ","), std::string::npos)
            << c.hz << " Hz: " << second;
        EXPECT_EQ(static_cast<long>(slurp(dir + "/s.wav").size()), 44 + c.wav_frames * 4) << c.hz << " Hz";
    }
}

TEST(Recorder, RefusesBadOptionsAndScriptsBeforeRunning) {
    std::string dir = scratch("bad");
    std::ofstream(dir + "/bad.txt") << "1 motion 1 1\n5 jump 3\n";
    std::ofstream(dir + "/good.txt") << "1 motion 1 1\n";
    std::filesystem::create_directory(dir + "/used");
    std::ofstream(dir + "/used/frame-00007.png") << "an older run's frame";
    struct Case {
        std::string args;     // command line
        std::string message;  // part of what it must say
    } cases[] = {
        {"--frames 0", "--frames"},
        {"--frames ten", "--frames"},
        {"--bogus 1", "unknown option"},
        {"--refresh", "needs a value"},
        {"--trace '' --frames 2", "needs a value"},  // not a run without the trace
        {"--input " + dir + "/missing.txt", "cannot read"},
        {"--input " + dir + "/bad.txt", "line 2"},
        {"--trace /nonexistent-dir/t.jsonl", "cannot write"},
        {"--input " + dir, "is a folder"},
        {"--wav " + dir, "is a folder"},
        // 1,500,000 turns at 60 Hz are 4.4 GB of sound: more than a WAV's sizes can say.
        {"--frames 1500000 --wav " + dir + "/long.wav", "4 GiB"},
        {"--trace " + dir + "/x --wav " + dir + "/x", "same file"},
        {"--wav " + dir + "/x --video " + dir + "/../" + std::filesystem::path(dir).filename().string() +
             "/x",
         "same file"},
        {"--input " + dir + "/good.txt --trace " + dir + "/good.txt", "same file"},
        {"--png " + dir + "/new --trace " + dir + "/new/frame-00001.png", "frames that --png writes"},
        {"--png " + dir + "/used --frames 2", "already holds frames (frame-00007.png)"},
        {"--png " + dir + "/good.txt", "is a file"},
        {"--png " + dir + "/y --trace " + dir + "/y", "same file"},
    };
    std::filesystem::create_directory(dir + "/tmp");
    const auto before = listing(dir);
    const std::string tmp = "TMPDIR='" + dir + "/tmp'";
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(record(c.args, &err, dir, tmp), 2) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
        // Refused before any work: nothing made, nothing written over.
        auto after = listing(dir);
        after.erase(std::remove(after.begin(), after.end(), "stderr.txt"), after.end());
        EXPECT_EQ(after, before) << c.args;
        EXPECT_EQ(slurp(dir + "/good.txt"), "1 motion 1 1\n") << c.args;
        EXPECT_EQ(listing(dir + "/used"), std::vector<std::string>{"frame-00007.png"}) << c.args;
        EXPECT_TRUE(listing(dir + "/tmp").empty()) << c.args;
    }
}

TEST(Recorder, WarnsAboutTheFilesThatDidNotLoad) {
    // A data folder with two pictures missing: the run goes on and says which.
    std::string dir = scratch("missing");
    std::filesystem::copy("fonts", dir + "/fonts");  // the tests run from the repository root
    for (const char* gone : {"/fonts/b.tif", "/fonts/dag.tif"}) std::filesystem::remove(dir + gone);
    std::string err;
    ASSERT_EQ(record("--frames 2", &err, dir, "cd '" + dir + "' &&"), 0) << err;
    EXPECT_NE(err.find("warning: 2 of the intro's files did not load"), std::string::npos) << err;
    EXPECT_NE(err.find("fonts/b.tif, fonts/dag.tif"), std::string::npos) << err;
    // With every file in place nothing is said.
    ASSERT_EQ(record("--frames 2", &err, dir), 0) << err;
    EXPECT_EQ(err, "");
}

TEST(Recorder, SignalsStopTheRunBetweenTurnsAndLeaveWholeFiles) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        std::string dir = scratch("signal");
        std::filesystem::create_directory(dir + "/tmp");
        const pid_t pid = start_recorder("--frames 100000 --png-every 50 --png " + dir + "/png --wav " + dir +
                                             "/s.wav --trace " + dir + "/t.jsonl",
                                         dir + "/stderr.txt", "TMPDIR='" + dir + "/tmp'");
        // Stop it once it is well into the loop.
        std::error_code none;
        for (int i = 0; i < 6000 && std::filesystem::file_size(dir + "/s.wav", none) + 1 < 100001; ++i)
            pause_ms(5);
        kill(pid, sig);
        const int status = wait_recorder(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << sig << ": " << slurp(dir + "/stderr.txt");
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_NE(slurp(dir + "/stderr.txt").find("stopped by"), std::string::npos);
        // The WAV's header says what it holds: whole turns of 735 frames of 4 bytes.
        const std::string wav = slurp(dir + "/s.wav");
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(le32(wav, 40), wav.size() - 44) << sig;
        EXPECT_EQ(le32(wav, 4), wav.size() - 8) << sig;
        EXPECT_EQ((wav.size() - 44) % (735 * 4), 0u) << sig;
        // The trace ends with whole lines and the shut-down the run had.
        const std::string text = slurp(dir + "/t.jsonl");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        EXPECT_NE(lines(text).back().find("\"phase\":\"end\""), std::string::npos) << lines(text).back();
        for (const auto& name : listing(dir + "/png"))
            EXPECT_GT(std::filesystem::file_size(dir + "/png/" + name), 1000u);
        EXPECT_TRUE(listing(dir + "/tmp").empty()) << sig;
    }
}

TEST(Recorder, AnInterruptedVideoLeavesNoVideoAndNoTemporaryFiles) {
    for (int sig : {SIGINT, SIGTERM}) {
        std::string dir = scratch("video-signal");
        std::filesystem::create_directories(dir + "/tmp");
        const pid_t pid = start_recorder("--frames 100000 --png-every 10 --video " + dir + "/v.mp4",
                                         dir + "/stderr.txt", "TMPDIR='" + dir + "/tmp'");
        // Stop it once the encoder has written some of the video.
        std::error_code none;
        for (int i = 0; i < 12000 && std::filesystem::file_size(dir + "/v.mp4", none) + 1 < 100001; ++i)
            pause_ms(5);
        ASSERT_GT(std::filesystem::file_size(dir + "/v.mp4", none) + 1, 100001u) << "no video written";
        EXPECT_TRUE(children_of(pid).empty()) << "the video is encoded in the recorder itself";
        kill(pid, sig);
        const int status = wait_recorder(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << slurp(dir + "/stderr.txt");
        EXPECT_NE(slurp(dir + "/stderr.txt").find("no video was made"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir + "/v.mp4"));
        EXPECT_TRUE(listing(dir + "/tmp").empty());
    }
}

TEST(Recorder, AVideoEncoderThatIsMissingOrWillNotStartLeavesAnOlderFileAlone) {
    // No libavformat to open, libavcodec without libx264, or a libx264 that fails to open: the run
    // fails before the file is opened, so an earlier video of that name stays as it was.
    struct Case {
        const char* fails;    // ZT_ENCODER_FAILS for the preloaded library
        const char* message;  // part of what the run must say
    } cases[] = {{"unopened", "cannot open libavformat.so."},
                 {"missing", "no libx264 encoder"},
                 {"start", "could not make the video"}};
    for (const auto& c : cases) {
        std::string dir = scratch("video-fail");
        std::filesystem::create_directory(dir + "/tmp");
        std::ofstream(dir + "/v.mp4") << "older";
        std::string err;
        // ASan checks that its runtime is loaded first; the preloaded library would come before it.
        const std::string env =
            std::string("LD_PRELOAD=") + ZT_ENCODER_FAILS + " ZT_ENCODER_FAILS=" + c.fails +
            " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 TMPDIR='" + dir + "/tmp'";
        EXPECT_EQ(record("--frames 60 --video " + dir + "/v.mp4", &err, dir, env), 2) << c.fails;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.fails << ": " << err;
        EXPECT_EQ(slurp(dir + "/v.mp4"), "older") << c.fails;
        EXPECT_TRUE(listing(dir + "/tmp").empty());
    }
}

// What ffprobe says of a video's streams, a line each: "codec|range|matrix|rate|seconds|frames" for
// the picture, "codec|rate|seconds|frames" for the sound.
std::string video_streams(const std::string& video, const std::string& dir) {
    const std::string out = dir + "/streams.txt";
    std::system(("ffprobe -v error -count_frames -show_entries "
                 "stream=codec_name,color_range,color_space,r_frame_rate,duration,"
                 "nb_read_frames "
                 "-of compact=p=0:nk=1 'file:" +
                 video + "' >'" + out + "' 2>&1")
                    .c_str());
    return slurp(out);
}

// How close a video's decoded sound is to the WAV of the same run, channel by channel: the
// signal-to-noise ratio in dB of each, or nothing when the video's sound could not be decoded.
std::vector<double> sound_likeness(const std::string& video, const std::string& wav, const std::string& dir) {
    const std::string raw = dir + "/decoded.raw";
    if (std::system(
            ("ffmpeg -nostdin -v error -y -i 'file:" + video + "' -map 0:a -f s16le -ac 2 'file:" + raw + "'")
                .c_str()) != 0)
        return {};
    const std::string want = slurp(wav).substr(44), got = slurp(raw);
    const auto sample = [](const std::string& bytes, size_t i) {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                    static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    };
    std::vector<double> out;
    for (size_t channel = 0; channel < 2; ++channel) {
        double signal = 0, noise = 0;
        for (size_t i = channel; i < std::min(want.size(), got.size()) / 2; i += 2) {
            const double w = sample(want, i), g = sample(got, i);
            signal += w * w;
            noise += (w - g) * (w - g);
        }
        out.push_back(10 * std::log10(signal / std::max(noise, 1.0)));
    }
    return out;
}

// How close a video's decoded pictures are to the PNG frames of the same run: their mean PSNR in
// dB over red, green and blue, as ffmpeg measures it, or -1 when it could not.
double picture_likeness(const std::string& video, const std::string& png, const std::string& dir) {
    const std::string out = dir + "/psnr.txt";
    std::system(
        ("ffmpeg -nostdin -hide_banner -i 'file:" + video + "' -framerate 60 -i 'file:" + png +
         "/frame-%05d.png' -lavfi '[0:v]format=gbrp[a];[1:v]format=gbrp[b];[a][b]psnr' -f null - 2>'" + out +
         "'")
            .c_str());
    const std::string text = slurp(out);
    const size_t at = text.find("average:");
    return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 8);
}

TEST(Recorder, VideoIsStreamedToTheEncoder) {
    // The frames and the sound are encoded as the run makes them: nothing goes to the temporary
    // folder, the kept frames make the video at their rate, the sound spans the same time, and the
    // same options give the same bytes.
    std::string a = scratch("video-a"), b = scratch("video-b");
    for (const std::string& dir : {a, b}) {
        std::filesystem::create_directory(dir + "/tmp");
        ASSERT_EQ(record("--frames 60 --png-every 3 --video " + dir + "/v.mp4 --wav " + dir + "/s.wav",
                         nullptr, dir, "TMPDIR='" + dir + "/tmp'"),
                  0);
        EXPECT_TRUE(listing(dir + "/tmp").empty());
    }
    // Limited-range BT.601 colours, as the converter makes them.
    EXPECT_EQ(video_streams(a + "/v.mp4", a), "h264|tv|smpte170m|20/1|1.000000|20\naac|0/0|1.000000|44\n");
    EXPECT_EQ(slurp(a + "/v.mp4"), slurp(b + "/v.mp4"));
    // The sound is the run's, each channel in its place: 22 and 30 dB from the AAC encoder at
    // 192 kb/s; silence, swapped channels or a wrong scale give 0 to 3.
    const auto likeness = sound_likeness(a + "/v.mp4", a + "/s.wav", a);
    ASSERT_EQ(likeness.size(), 2u);
    EXPECT_GT(likeness[0], 15) << "left";
    EXPECT_GT(likeness[1], 15) << "right";
    // Frame files beside it, and another quality.
    ASSERT_EQ(record("--frames 4 --crf 30 --video " + b + "/w.mp4 --png " + b + "/png", nullptr, b), 0);
    // 2,940 samples: the AAC encoder gives its last packet 863 of the 892 it was given, as it does
    // for the same sound from a file.
    EXPECT_EQ(video_streams(b + "/w.mp4", b), "h264|tv|smpte170m|60/1|0.066667|4\naac|0/0|0.066009|3\n");
    EXPECT_EQ(listing(b + "/png").size(), 4u);
    // Its pictures are the frames, in their colours: about 42 dB at this quality.
    EXPECT_GT(picture_likeness(b + "/w.mp4", b + "/png", b), 35);
    EXPECT_NE(slurp(b + "/w.mp4"), slurp(a + "/v.mp4"));
}

TEST(Recorder, AFullDiskEndsTheRunAtOnceAndLeavesDevicesAlone) {
    // A device of its own that is always full, so that nothing outside the scratch folder is at
    // stake should the failure path remove what it must not.
    std::string dir = scratch("full");
    if (mknod((dir + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "no mknod here";
    for (const char* output : {"--wav", "--trace"}) {
        std::string err;
        EXPECT_EQ(record("--frames 1000000 " + std::string(output) + " " + dir + "/full", &err, dir), 2)
            << output;
        EXPECT_NE(err.find("disk full"), std::string::npos) << output << ": " << err;
        struct stat st;
        ASSERT_EQ(stat((dir + "/full").c_str(), &st), 0) << output << ": the device was removed";
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST(Recorder, AFullDiskUnderTheFramesOrTheVideoEndsTheRunAtOnce) {
    // A file size cap of 100 KiB stands for the full disk, for the recorder and its encoder alike.
    // The video is not left cut off; frames in a --png folder are the user's and stay, each one
    // whole, and the run ends at the first that failed.
    struct Case {
        const char* option;
        const char* name;     // of the output, in the scratch folder
        const char* message;  // part of what it must say
    } cases[] = {{"--video", "v.mp4", "could not make the video"}, {"--png", "png", "disk full"}};
    for (const auto& c : cases) {
        std::string dir = scratch("full-frames");
        std::filesystem::create_directory(dir + "/tmp");
        std::string err;
        const std::string args = std::string("--frames 100000 ") + c.option + " " + dir + "/" + c.name;
        EXPECT_EQ(record(args, &err, dir, "ulimit -f 200; TMPDIR='" + dir + "/tmp'"), 2)
            << args << ": " << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << args << ": " << err;
        EXPECT_TRUE(listing(dir + "/tmp").empty()) << args;
        EXPECT_FALSE(std::filesystem::exists(dir + "/v.mp4")) << args;
        if (!std::filesystem::exists(dir + "/png")) continue;
        const auto frames = listing(dir + "/png");
        EXPECT_LT(frames.size(), 20u) << "the run went on past the full disk";
        for (const auto& name : frames) {
            const std::string frame = slurp(dir + "/png/" + name);
            EXPECT_EQ(frame.substr(frame.size() < 8 ? 0 : frame.size() - 8), "IEND\xae\x42\x60\x82")
                << name << " is cut off";
        }
    }
}

TEST(Recorder, VideoNamesAreTakenAsTheyAre) {
    // Names that libavformat could read otherwise, a % as an image sequence's pattern or a
    // "pipe:" as a protocol, are the user's own names of folders and files.
    struct Case {
        std::string png;    // --png folder under the scratch folder, or "" for none
        std::string tmp;    // TMPDIR under the scratch folder
        std::string video;  // the video's name, relative to the scratch folder the run starts in
    } cases[] = {{"frames%d", "tmp", "v.mp4"}, {"", "tmp%05d", "v%d.mp4"}, {"", "tmp", "pipe:1"}};
    for (const auto& c : cases) {
        std::string dir = scratch("names");
        std::filesystem::create_directory(dir + "/" + c.tmp);
        const std::string png = c.png.empty() ? "" : " --png '" + c.png + "'";
        std::string err;
        ASSERT_EQ(record("--frames 30" + png + " --video '" + c.video + "' >'" + dir + "/stdout.txt'", &err,
                         dir, "cd '" + dir + "' && TMPDIR='" + dir + "/" + c.tmp + "'"),
                  0)
            << err;
        EXPECT_EQ(video_frames(dir + "/" + c.video), 30) << c.video;
        EXPECT_EQ(slurp(dir + "/stdout.txt"), "") << c.video;
        EXPECT_TRUE(listing(dir + "/" + c.tmp).empty());
        if (!c.png.empty()) {
            EXPECT_EQ(listing(dir + "/" + c.png).size(), 30u);  // frames only, no sound file
        }
    }
}

TEST(Recorder, AFrameTheDisplayCannotGiveBackFailsTheRun) {
    std::string dir = scratch("unread");
    std::string err;
    // ASan checks that its runtime is loaded first; the preloaded library would come before it.
    const std::string env = std::string("LD_PRELOAD=") + ZT_READ_BACK_FAILS +
                            " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0";
    EXPECT_EQ(record("--frames 30 --png " + dir + " --trace " + dir + "/t.jsonl", &err, dir, env), 2);
    EXPECT_NE(err.find("frame 1 could not be read back"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame-00001.png"));
    EXPECT_EQ(calls(lines(slurp(dir + "/t.jsonl")), "present_frame").size(), 1u) << "the run stops there";
}

// A copy of the recorder in a folder of its own, started from another folder: the data is found
// beside the executable or above it, relative output paths land in the starting folder, and with
// no data anywhere the message names every folder looked in.
TEST(Recorder, FindsItsDataFromAnyFolderAndWritesWhereItIsStarted) {
    namespace fs = std::filesystem;
    const fs::path fonts = fs::path(ZT_SOURCE_FONTS);
    struct Case {
        const char* name;
        const char* exe_folder;    // where the copy of the recorder goes, under the scratch folder
        const char* fonts_folder;  // where fonts/ goes, or nullptr for nowhere
    } cases[] = {
        {"build-tree", "tree/build", "tree"},
        {"beside", "bin", "bin"},
        {"nowhere", "bin", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path top = scratch(c.name);
        fs::create_directories(top / c.exe_folder);
        fs::create_directories(top / "start");
        const fs::path copy = top / c.exe_folder / "zorva-telik-record";
        fs::copy_file(RECORDER, copy);
        if (c.fonts_folder) fs::create_directory_symlink(fonts, top / c.fonts_folder / "fonts");
        const std::string command = "cd '" + (top / "start").string() + "' && timeout -k 5 " +
                                    std::to_string(RUN_SECONDS) + " '" + copy.string() +
                                    "' --frames 2 --png out --trace t.jsonl 2>err.txt";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        EXPECT_TRUE(fs::exists(top / "start" / "out" / "frame-00002.png"));
        const auto trace = lines(slurp((top / "start" / "t.jsonl").string()));
        const std::string err = slurp((top / "start" / "err.txt").string());
        if (c.fonts_folder) {
            for (const char* op : {"load_music", "load_sprite", "load_image"})
                for (const auto& l : calls(trace, op))
                    EXPECT_NE(l.find("\"ret\":1}"), std::string::npos) << l;
            EXPECT_TRUE(calls(trace, "show_message").empty()) << err;
        } else if (fs::exists(fs::path(ZT_INSTALLED_DATA) / "fonts")) {
            // This machine has the intro installed: the data is found there, correctly.
        } else {
            EXPECT_NE(err.find("lan!: müzik nerde?!"), std::string::npos) << err;
            for (const fs::path& folder : {top / "start", top / "bin", top, fs::path(ZT_INSTALLED_DATA)})
                EXPECT_NE(err.find(std::string("\n") + folder.string() + "\n"), std::string::npos)
                    << folder << " in " << err;
        }
    }
}

namespace {

// Writes a w x h picture of pure black, which a keyed sprite shows as wholly transparent (and
// an image as black), as a 24-bit BMP: the loader tells files by their content.
void write_black_picture(const std::string& path, int w, int h) {
    const int row = (w * 3 + 3) / 4 * 4;
    const uint32_t data = static_cast<uint32_t>(row) * static_cast<uint32_t>(h);
    std::vector<uint8_t> b(54 + data, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + data);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    b[26] = 1;   // planes
    b[28] = 24;  // bits a pixel
    put32(34, data);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// The size the trace reports for sprite n.
std::pair<int, int> traced_size(const std::vector<std::string>& trace, int n) {
    auto ret = [&](const char* op) {
        for (const auto& l : calls(trace, op))
            if (args_of(l) == std::to_string(n)) return std::stoi(l.substr(l.find("\"ret\":") + 6));
        return 0;
    };
    return {ret("sprite_width"), ret("sprite_height")};
}

}  // namespace

// The shipped scene with each layer in turn made invisible (its pictures replaced by transparent
// ones of the same size, so that nothing else moves): every layer must change the frame. The
// frame is taken while the mountain crosses: at 5 turns a second it starts at turn 152.
TEST(Recorder, EveryLayerOfTheShippedSceneReachesTheFrame) {
    namespace fs = std::filesystem;
    const std::string options = " --refresh 5 --frames 400 --png-every 399 --png frames --trace t.jsonl";
    const std::string full = scratch("scene");
    fs::create_directory_symlink(fs::absolute("fonts"), full + "/fonts");
    ASSERT_EQ(record(options, nullptr, full, "cd '" + full + "' &&"), 0);
    const std::string frame = slurp(full + "/frames/frame-00002.png");
    ASSERT_FALSE(frame.empty());
    const auto trace = lines(slurp(full + "/t.jsonl"));

    std::vector<std::string> letters;
    for (char c = 'a'; c <= '{'; ++c) letters.push_back(std::string(1, c));
    const struct {
        const char* layer;
        std::vector<std::string> files;  // picture names in fonts/, without ".tif"
        int first_sprite;                // the sprite number of the first file, -1 for the backdrop
    } layers[] = {
        {"backdrop", {"grad1"}, -1}, {"mountain", {"dag"}, 127},  {"pointer", {"sup4"}, 125},
        {"letters", letters, 0},     {"clouds", {"bulut1"}, 126}, {"glow", {"bib5"}, 124},
    };
    std::vector<std::string> dirs;
    for (const auto& l : layers) {
        const std::string dir = scratch(l.layer);
        fs::create_directory(dir + "/fonts");
        for (const auto& e : fs::directory_iterator("fonts"))
            fs::create_symlink(fs::absolute(e.path()), dir + "/fonts/" + e.path().filename().string());
        for (size_t i = 0; i < l.files.size(); ++i) {
            const std::string path = dir + "/fonts/" + l.files[i] + ".tif";
            fs::remove(path);
            // The scene asks the size of the letters, the pointer and the cloud, which steers them;
            // the backdrop, the mountain and the glow only cover what their size covers.
            auto [w, h] = l.first_sprite < 0 ? std::pair{0, 0} : traced_size(trace, l.first_sprite + int(i));
            if (w == 0) w = h = 1;
            write_black_picture(path, w, h);
        }
        dirs.push_back(dir);
    }
    std::vector<int> status;
    for (const auto& dir : dirs) status.push_back(record(options, nullptr, dir, "cd '" + dir + "' &&"));
    for (size_t i = 0; i < dirs.size(); ++i) {
        ASSERT_EQ(status[i], 0) << layers[i].layer;
        const std::string without = slurp(dirs[i] + "/frames/frame-00002.png");
        EXPECT_FALSE(without.empty()) << layers[i].layer;
        EXPECT_NE(without, frame) << "the frame looks the same without the " << layers[i].layer;
    }
}
