// The shipped soundtrack module: read back by libmodplug, libopenmpt and libxmp, played through.
#include <gtest/gtest.h>
#include <libmodplug/modplug.h>
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "compose.h"

namespace {

// The path starts at ZT_SOURCE_DIR, or at the working directory when that variable is unset. A
// file that cannot be opened gives an empty vector instead of an error, so each caller has to
// check either the bytes or the loaded module.
std::vector<uint8_t> read_song() {
    const char* root = std::getenv("ZT_SOURCE_DIR");
    const std::string path = std::string(root ? root : ".") + "/fonts/selivorna-tumkari.xm";
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

// Built by position from each reader's answers, so every initializer must keep the order channels,
// patterns, instruments, orders. The defaulted comparison lets one EXPECT_EQ cover all four.
struct Counts {
    int channels, patterns, instruments, orders;
    bool operator==(const Counts&) const = default;
};

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator. It must stay in the
// namespace of Counts to be found.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << c.channels << " channels, " << c.patterns << " patterns, " << c.instruments
              << " instruments, " << c.orders << " orders";
}

// Null when libopenmpt rejects the bytes. The caller owns the module and must pass it to
// openmpt_module_destroy.
openmpt_module* openmpt_load(const std::vector<uint8_t>& bytes) {
    return openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
}

TEST(SoundtrackModule, RegeneratesByteForByte) {
    // xm_bytes returns no bytes for a module it refuses. Requiring a non-empty file first keeps a
    // missing file and a refused module from comparing equal. The comparison also needs
    // compose_module to give the same result on every run.
    const std::vector<uint8_t> committed = read_song();
    ASSERT_FALSE(committed.empty()) << "fonts/selivorna-tumkari.xm is missing";
    EXPECT_TRUE(xm_bytes(compose_module()) == committed)
        << "the composer's output differs from the committed module: run the regenerate_soundtrack target";
    EXPECT_LT(committed.size(), 400u * 1024);
}

TEST(SoundtrackModule, ThreeReadersAgreeOnItsShape) {
    const std::vector<uint8_t> bytes = read_song();
    ASSERT_FALSE(bytes.empty());
    const XmModule composed = compose_module();
    // The expected shape comes from the composer's own structures, not from one of the readers, so
    // a misreading shared by two libraries still shows up.
    const Counts expected{composed.channels, static_cast<int>(composed.patterns.size()),
                          static_cast<int>(composed.instruments.size()),
                          static_cast<int>(composed.orders.size())};
    EXPECT_GE(expected.channels, 8);

    ModPlugFile* mp = ModPlug_Load(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(mp, nullptr);
    // libmodplug counts the order list's entries as its patterns.
    EXPECT_EQ(static_cast<int>(ModPlug_NumChannels(mp)), expected.channels);
    EXPECT_EQ(static_cast<int>(ModPlug_NumInstruments(mp)), expected.instruments);
    EXPECT_EQ(static_cast<int>(ModPlug_NumPatterns(mp)), expected.orders);
    ModPlug_Unload(mp);

    openmpt_module* om = openmpt_load(bytes);
    ASSERT_NE(om, nullptr);
    const Counts from_openmpt{openmpt_module_get_num_channels(om), openmpt_module_get_num_patterns(om),
                              openmpt_module_get_num_instruments(om), openmpt_module_get_num_orders(om)};
    // Everything needed from the module is read before it is destroyed; the checks afterwards use
    // only the copies.
    const double openmpt_seconds = openmpt_module_get_duration_seconds(om);
    openmpt_module_destroy(om);
    EXPECT_EQ(from_openmpt, expected);

    xmp_context xc = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(xc, bytes.data(), static_cast<long>(bytes.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(xc, &info);
    // libxmp appends one blank pattern of its own to every XM module it loads (for order
    // entries that name a missing pattern): it is not in the file.
    const Counts from_xmp{info.mod->chn, info.mod->pat - 1, info.mod->ins, info.mod->len};
    // The duration is in milliseconds, so 120000 becomes 120.0 s. It has to be read before the
    // module is released, because info points into data the context owns.
    const double xmp_seconds = info.seq_data[0].duration / 1000.0;
    xmp_release_module(xc);
    xmp_free_context(xc);
    EXPECT_EQ(from_xmp, expected);

    EXPECT_GE(openmpt_seconds, 90.0);
    EXPECT_LE(openmpt_seconds, 180.0);
    EXPECT_NEAR(xmp_seconds, openmpt_seconds, 1.0);
}

TEST(SoundtrackModule, EndsAtTheEndOfItsOrderList) {
    const XmModule m = compose_module();
    // Looks at every stored pattern, whether or not the order list names it. Without jumps or
    // breaks, playback can only step from one order to the next, which the in-turn check below
    // relies on.
    for (size_t p = 0; p < m.patterns.size(); ++p)
        for (const XmNote& n : m.patterns[p].cells)
            EXPECT_TRUE(n.effect != XM_EFFECT_POSITION_JUMP && n.effect != XM_EFFECT_PATTERN_BREAK)
                << "pattern " << p << " jumps";
}

// Plays the song once through libopenmpt and measures each order: when it starts and how loud it is.
TEST(SoundtrackModule, EveryOrderPlaysInTurnLastsTwoSecondsAndSounds) {
    const std::vector<uint8_t> bytes = read_song();
    openmpt_module* om = openmpt_load(bytes);
    ASSERT_NE(om, nullptr);
    // A repeat count of 0 plays the song once, after which the read returns 0 frames and ends the
    // loop below.
    openmpt_module_set_repeat_count(om, 0);
    const int orders = openmpt_module_get_num_orders(om);
    constexpr int RATE = 44100, BLOCK = 441;  // 10 ms blocks
    std::vector<int16_t> left(BLOCK), right(BLOCK);
    std::vector<double> energy(orders, 0.0), frames(orders, 0.0);
    std::vector<int> visited;
    long total = 0, since_change = 0;
    for (size_t got;;) {
        // Asked before the read, because reading moves the position on. The whole block is
        // credited to the order it starts in, so a boundary inside a block shifts at most 10 ms
        // between neighbours.
        const int order = openmpt_module_get_current_order(om);  // where this block starts
        if ((got = openmpt_module_read_stereo(om, RATE, BLOCK, left.data(), right.data())) == 0) break;
        ASSERT_GE(order, 0);
        ASSERT_LT(order, orders);
        // Only a change of order is noted, so an order returned to later appears twice.
        // since_change then holds the length of the latest stretch, which tells a short tail from
        // a real visit.
        if (visited.empty() || visited.back() != order) {
            visited.push_back(order);
            since_change = 0;
        }
        since_change += static_cast<long>(got);
        for (size_t i = 0; i < got; ++i)
            energy[order] += double(left[i]) * left[i] + double(right[i]) * right[i];
        frames[order] += static_cast<double>(got);
        total += static_cast<long>(got);
        // Bounds the loop at 200 s, or 8,820,000 frames, should the module never stop.
        ASSERT_LT(total, 200L * RATE) << "the song does not end";
    }
    openmpt_module_destroy(om);
    // Once past the last row, libopenmpt names the restart order for the song's final row.
    if (visited.size() > 1 && visited.back() < visited[visited.size() - 2] && since_change < RATE / 4)
        visited.pop_back();

    // Comparing with 0, 1, 2 and so on catches skipped, repeated and misplaced orders at once.
    std::vector<int> in_turn(orders);
    for (int i = 0; i < orders; ++i) in_turn[i] = i;
    EXPECT_EQ(visited, in_turn);
    for (int i = 0; i < orders; ++i) {
        EXPECT_GE(frames[i] / RATE, 2.0) << "order " << i << " is shorter than 2 s";
        // The energy sums both channels, hence twice the frames; the added 1 avoids dividing by
        // zero for an order that never played. The limit of 0.01 of full scale is an RMS of about
        // 328 in 16-bit steps.
        const double rms = std::sqrt(energy[i] / (2.0 * frames[i] + 1.0)) / 32768.0;
        EXPECT_GT(rms, 0.01) << "order " << i << " is (nearly) silent";
    }
}

// The intro's mixer settings (master volume at the top of its range) must not drive the mix into clipping.
TEST(SoundtrackModule, IntroMixerPlaysItWithoutClipping) {
    const std::vector<uint8_t> bytes = read_song();
    ModPlug_Settings settings;
    // Fetching the current settings first fills the fields not assigned below. They are set before
    // ModPlug_Load because libmodplug applies the rate, channel count and loop count only on
    // loading.
    ModPlug_GetSettings(&settings);
    settings.mFlags = MODPLUG_ENABLE_OVERSAMPLING | MODPLUG_ENABLE_NOISE_REDUCTION;
    settings.mChannels = 2;
    settings.mBits = 16;
    settings.mFrequency = 44100;
    settings.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    settings.mLoopCount = 0;
    ModPlug_SetSettings(&settings);
    ModPlugFile* mp = ModPlug_Load(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_NE(mp, nullptr);
    ModPlug_SetMasterVolume(mp, 512);
    std::vector<int16_t> block(8192);
    long clipped = 0, samples = 0;
    // ModPlug_Read takes and returns bytes: 8192 samples are 16384 bytes, and got / 2 is the
    // number of samples, left and right counted separately. The cap is therefore 200 s of stereo.
    for (int got; (got = ModPlug_Read(mp, block.data(), static_cast<int>(block.size() * 2))) > 0 &&
                  samples < 400L * 44100;) {
        // A sample at either end of the 16-bit range counts as clipped, even if it only just
        // reached it.
        for (int i = 0; i < got / 2; ++i) clipped += block[i] == 32767 || block[i] == -32768;
        samples += got / 2;
    }
    ModPlug_Unload(mp);
    // Requires more than 90 s of stereo, so a render that stops early cannot pass for one without
    // clipping.
    EXPECT_GT(samples, 90L * 44100 * 2);
    EXPECT_EQ(clipped, 0);
}

}  // namespace
