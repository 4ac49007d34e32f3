// Whole runs of the recorder executable: determinism, input scripts, the mountain's first
// crossing, and the options and scripts it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string RECORDER = ZT_RECORDER_PATH;

// Removes the folders scratch made once every test has run.
struct ScratchFolders : ::testing::Environment {
    std::vector<std::string> made;
    void TearDown() override {
        for (const auto& dir : made) std::filesystem::remove_all(dir);
    }
};
ScratchFolders* scratch_folders =
    static_cast<ScratchFolders*>(::testing::AddGlobalTestEnvironment(new ScratchFolders));

// A fresh folder of this process for one test's files.
std::string scratch(const std::string& name) {
    std::string dir = std::string(::testing::TempDir()) + "zt-recorder-" + name + "-XXXXXX";
    if (!mkdtemp(dir.data())) ADD_FAILURE() << "no temporary folder";
    scratch_folders->made.push_back(dir);
    return dir;
}

// Runs the recorder from the repository root; returns its exit code, stderr into err.
int record(const std::string& args, std::string* err = nullptr, const std::string& dir = "/tmp",
           const std::string& env = "") {
    std::string err_file = dir + "/stderr.txt";
    int status = std::system((env + RECORDER + " " + args + " 2>'" + err_file + "'").c_str());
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

// What ffprobe says of a video's streams: "codec frames rate" a line.
std::string video_streams(const std::string& video, const std::string& dir) {
    std::string out = dir + "/streams.txt";
    std::system(("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames,r_frame_rate "
                 "-of compact=p=0:nk=1 '" +
                 video + "' >'" + out + "' 2>&1")
                    .c_str());
    return slurp(out);
}

TEST(Recorder, VideoIsStreamedToTheEncoder) {
    // The frames and the sound reach ffmpeg through pipes: nothing is left in the temporary
    // folder, the kept frames make the video at their rate, and the same options give the same
    // bytes.
    std::string a = scratch("video-a"), b = scratch("video-b"), tmp = scratch("video-tmp");
    for (const std::string& dir : {a, b})
        ASSERT_EQ(record("--frames 60 --png-every 3 --video " + dir + "/v.mp4", nullptr, dir,
                         "TMPDIR=" + tmp + " "),
                  0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    EXPECT_EQ(video_streams(a + "/v.mp4", a), "h264|20/1|20\naac|0/0|44\n");
    EXPECT_EQ(slurp(a + "/v.mp4"), slurp(b + "/v.mp4"));
    // With the frames as files too, and another quality.
    ASSERT_EQ(record("--frames 4 --crf 30 --video " + b + "/w.mp4 --png " + b + "/png", nullptr, b), 0);
    EXPECT_EQ(video_streams(b + "/w.mp4", b), "h264|60/1|4\naac|0/0|3\n");
    EXPECT_TRUE(std::filesystem::exists(b + "/png/frame-00004.png"));
}

TEST(Recorder, VideoTheEncoderCannotMakeFailsTheRun) {
    // An encoder that goes at once, or part way: the run stops with an error, no video is left.
    std::string dir = scratch("video-fails");
    for (const char* body : {"exit 1", "head -c 5000000 >/dev/null; exit 1"}) {
        std::ofstream(dir + "/ffmpeg") << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(dir + "/ffmpeg", std::filesystem::perms::owner_all);
        std::string err;
        EXPECT_EQ(record("--frames 60 --video " + dir + "/v.mp4", &err, dir, "PATH=" + dir + ":$PATH "), 2)
            << body;
        EXPECT_NE(err.find("could not make the video"), std::string::npos) << body << ": " << err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/v.mp4")) << body;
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
        EXPECT_NE(drawn[0].find("\"turn\":1802,"), std::string::npos) << drawn[0];
        EXPECT_NE(drawn[0].find("\"args\":[127,800,536,255]"), std::string::npos) << drawn[0];
    }
}

TEST(Recorder, RefusesBadOptionsAndScriptsBeforeRunning) {
    std::string dir = scratch("bad");
    std::ofstream(dir + "/bad.txt") << "1 motion 1 1\n5 jump 3\n";
    struct Case {
        std::string args;     // command line
        std::string message;  // part of what it must say
    } cases[] = {
        {"--frames 0", "--frames"},
        {"--frames ten", "--frames"},
        {"--bogus 1", "unknown option"},
        {"--refresh", "needs a value"},
        {"--input " + dir + "/missing.txt", "cannot read"},
        {"--input " + dir + "/bad.txt", "line 2"},
        {"--trace /nonexistent-dir/t.jsonl", "cannot write"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(record(c.args, &err, dir), 2) << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    }
}
