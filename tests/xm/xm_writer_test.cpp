// The XM writer: file bytes of a tiny module, and fixtures read back by libmodplug and libopenmpt.
#include "tools/xm/xm_writer.h"

#include <gtest/gtest.h>
#include <libmodplug/modplug.h>
#include <libopenmpt/libopenmpt.h>

namespace {

uint32_t le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// Two channels, two rows; one instrument with one 16-bit and one 8-bit sample.
XmModule tiny_module() {
    XmModule m;
    m.name = "tiny";
    m.tracker = "tracker";
    m.channels = 2;
    m.restart = 1;
    m.tempo = 5;
    m.bpm = 140;
    m.orders = {0, 0};
    XmPattern p = xm_pattern(2, 2);
    xm_cell(p, 0, 0) = {49, 1, 0, 0, 0};              // note and instrument only
    xm_cell(p, 0, 1) = {61, 1, 0x30, 0x0C, 0x20};     // every field: stored unpacked
    xm_cell(p, 1, 1) = {XM_NOTE_OFF, 0, 0, 0x0F, 3};  // note, effect and parameter
    m.patterns.push_back(p);
    XmInstrument ins;
    ins.name = "ins";
    ins.volume_envelope.on = true;
    ins.volume_envelope.points = {{0, 64}, {10, 32}, {40, 0}};
    ins.volume_envelope.sustain = 1;
    ins.fadeout = 0x200;
    ins.note_sample[60] = 1;
    XmSample s16;
    s16.data = {100, 50, -32768, 32767};
    s16.loop = XM_LOOP_FORWARD;
    s16.loop_start = 1;
    s16.loop_length = 2;
    s16.relative_note = -12;
    s16.finetune = -5;
    XmSample s8;
    s8.sixteen_bit = false;
    s8.data = {0x1000, -0x1000, 0x7F00};
    ins.samples = {s16, s8};
    m.instruments.push_back(ins);
    return m;
}

TEST(XmWriter, TinyModuleBytesFollowTheFormat) {
    const std::vector<uint8_t> b = xm_bytes(tiny_module());
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), "Extended Module: ");
    EXPECT_EQ(std::string(b.begin() + 17, b.begin() + 21), "tiny");
    EXPECT_EQ(b[21], 0);
    EXPECT_EQ(b[37], 0x1A);
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 45), "tracker");
    EXPECT_EQ(le16(b, 58), 0x0104u);
    EXPECT_EQ(le32(b, 60), 276u);
    EXPECT_EQ(le16(b, 64), 2u);    // song length
    EXPECT_EQ(le16(b, 66), 1u);    // restart
    EXPECT_EQ(le16(b, 68), 2u);    // channels
    EXPECT_EQ(le16(b, 70), 1u);    // patterns
    EXPECT_EQ(le16(b, 72), 1u);    // instruments
    EXPECT_EQ(le16(b, 74), 1u);    // linear frequency table
    EXPECT_EQ(le16(b, 76), 5u);    // tempo
    EXPECT_EQ(le16(b, 78), 140u);  // BPM

    // Pattern: header, then packed cells row by row.
    size_t at = 336;
    EXPECT_EQ(le32(b, at), 9u);
    EXPECT_EQ(b[at + 4], 0);
    EXPECT_EQ(le16(b, at + 5), 2u);
    const std::vector<uint8_t> packed = {0x83, 49, 1,                 // note, instrument
                                         61,   1,  0x30, 0x0C, 0x20,  // all five fields
                                         0x80,                        // empty
                                         0x99, 97, 0x0F, 3};          // note, effect, parameter
    EXPECT_EQ(le16(b, at + 7), packed.size());
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + at + 9, b.begin() + at + 9 + packed.size()), packed);
    at += 9 + packed.size();

    // Instrument header and its sample map, envelope and fadeout.
    EXPECT_EQ(le32(b, at), 263u);
    EXPECT_EQ(std::string(b.begin() + at + 4, b.begin() + at + 7), "ins");
    EXPECT_EQ(le16(b, at + 27), 2u);  // samples
    EXPECT_EQ(le32(b, at + 29), 40u);
    EXPECT_EQ(b[at + 33 + 60], 1);
    EXPECT_EQ(le16(b, at + 129 + 4), 10u);  // second volume point: tick 10, value 32
    EXPECT_EQ(le16(b, at + 129 + 6), 32u);
    EXPECT_EQ(b[at + 225], 3);  // volume points
    EXPECT_EQ(b[at + 227], 1);  // sustain point
    EXPECT_EQ(b[at + 233], 3);  // volume envelope on, with sustain
    EXPECT_EQ(le16(b, at + 239), 0x200u);
    at += 263;

    // Sample headers: lengths and loops in bytes, type with loop kind and 16-bit flag.
    EXPECT_EQ(le32(b, at), 8u);
    EXPECT_EQ(le32(b, at + 4), 2u);
    EXPECT_EQ(le32(b, at + 8), 4u);
    EXPECT_EQ(b[at + 13], static_cast<uint8_t>(-5));
    EXPECT_EQ(b[at + 14], 0x11);
    EXPECT_EQ(b[at + 16], static_cast<uint8_t>(-12));
    EXPECT_EQ(le32(b, at + 40), 3u);
    EXPECT_EQ(b[at + 40 + 14], 0x00);
    at += 80;

    // Sample data, delta encoded: 16-bit deltas wrap at 16 bits, 8-bit ones at 8 bits.
    const std::vector<uint8_t> data = {100,  0,    0xCE, 0xFF,  // 100, -50
                                       0xCE, 0x7F,              // -32768 - 50 wraps to 0x7FCE
                                       0xFF, 0xFF,              // 32767 - (-32768) wraps to -1
                                       0x10, 0xE0, 0x8F};       // 0x10, -0x20, 0x7F - (-0x10) wraps
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + at, b.end()), data);
}

TEST(XmWriter, RefusesModulesTheFormatCannotHold) {
    struct Case {
        const char* what;
        void (*spoil)(XmModule&);
    };
    const Case cases[] = {
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"order names a missing pattern", [](XmModule& m) { m.orders.push_back(1); }},
        {"33 channels", [](XmModule& m) { m.channels = 33; }},
        {"pattern of another width", [](XmModule& m) { m.patterns[0] = xm_pattern(2, 3); }},
        {"missing instrument", [](XmModule& m) { m.patterns[0].cells[0].instrument = 2; }},
        {"restart past the end", [](XmModule& m) { m.restart = 2; }},
        {"loop past the data", [](XmModule& m) { m.instruments[0].samples[0].loop_length = 4; }},
        {"13 envelope points", [](XmModule& m) { m.instruments[0].volume_envelope.points.resize(13); }},
    };
    for (const Case& c : cases) {
        XmModule m = tiny_module();
        c.spoil(m);
        EXPECT_FALSE(xm_check(m).empty()) << c.what;
        EXPECT_TRUE(xm_bytes(m).empty()) << c.what;
    }
    EXPECT_EQ(xm_check(tiny_module()), "");
}

// libopenmpt's duration of a module, in seconds; negative when it does not load.
double openmpt_duration(const std::vector<uint8_t>& bytes) {
    openmpt_module* mod = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!mod) return -1;
    const double seconds = openmpt_module_get_duration_seconds(mod);
    openmpt_module_destroy(mod);
    return seconds;
}

TEST(XmFixture, LoadsInTheMixerAndPlaysItsOrderList) {
    XmFixtureShape three;
    XmFixtureShape looping;
    looping.jump_to = 0;
    XmFixtureShape repeated;
    repeated.orders = {0, 1, 1, 2};
    XmFixtureShape fast;
    fast.rows = 4;
    fast.tempo = 1;
    fast.bpm = 255;
    const struct {
        const char* what;
        XmFixtureShape shape;
        double seconds;  // one pass through the order list
    } cases[] = {
        {"three patterns", three, 3 * 1.92},
        {"loops to its start", looping, 3 * 1.92},
        {"same pattern twice", repeated, 4 * 1.92},
        {"short and fast", fast, 3 * 4 * 2.5 / 255},
    };
    ModPlug_Settings settings;
    ModPlug_GetSettings(&settings);
    settings.mLoopCount = 0;
    ModPlug_SetSettings(&settings);
    for (const auto& c : cases) {
        const XmModule m = xm_fixture(c.shape);
        const std::vector<uint8_t> bytes = xm_bytes(m);
        EXPECT_GE(bytes.size(), 512u) << c.what;
        ModPlugFile* mod = ModPlug_Load(bytes.data(), static_cast<int>(bytes.size()));
        ASSERT_NE(mod, nullptr) << c.what;
        EXPECT_EQ(ModPlug_NumChannels(mod), 2u) << c.what;
        EXPECT_EQ(ModPlug_NumInstruments(mod), 1u) << c.what;
        // The mixer reaches the end of the song and reports the pattern it plays on the way.
        std::vector<int16_t> pcm(4096);
        std::vector<int> patterns;
        long frames = 0;
        for (int got; (got = ModPlug_Read(mod, pcm.data(), 4096 * 2)) > 0 && frames < 44100 * 60;) {
            frames += got / 4;
            const int p = ModPlug_GetCurrentPattern(mod);
            if (patterns.empty() || patterns.back() != p) patterns.push_back(p);
        }
        ModPlug_Unload(mod);
        EXPECT_LT(frames, 44100 * 60) << c.what << ": the song does not end";
        EXPECT_GE(patterns.size(), 3u) << c.what;
        EXPECT_NEAR(openmpt_duration(bytes), c.seconds, 0.01) << c.what;
    }
}

}  // namespace
