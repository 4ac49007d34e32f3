// Writes small seed modules for the module fuzz target with the project's XM writer: the test
// fixtures in their shapes, and modules that use envelopes, 16-bit and ping-pong samples, many
// channels and the effect column. Usage: module_seeds DIR
#include <cmath>
#include <cstdio>
#include <string>

#include "xm_writer.h"

namespace {

std::string out_dir;  // where the files go
int written = 0;      // files written so far

void save(const XmModule& m, const char* name) {
    if (xm_write_file(m, out_dir + "/" + name + ".xm")) ++written;
}

// An instrument with envelopes, vibrato and the given sample shape.
XmInstrument rich_instrument(bool sixteen_bit, XmLoop loop, int frames) {
    XmInstrument ins;
    ins.name = "rich";
    XmSample s;
    s.name = "wave";
    s.sixteen_bit = sixteen_bit;
    for (int i = 0; i < frames; ++i)
        s.data.push_back(static_cast<int16_t>(12000.0f * std::sin(0.19634954f * static_cast<float>(i))));
    s.loop = loop;
    s.loop_start = static_cast<uint32_t>(frames / 4);
    s.loop_length = static_cast<uint32_t>(frames / 2);
    s.finetune = -16;
    s.relative_note = 12;
    s.panning = 96;
    ins.samples.push_back(s);
    ins.note_sample.fill(0);
    ins.volume_envelope = {true, {{0, 64}, {8, 40}, {20, 48}, {40, 0}}, 1, 1, 2};
    ins.panning_envelope = {true, {{0, 32}, {10, 0}, {20, 64}}, -1, 0, 2};
    ins.vibrato_type = 1;
    ins.vibrato_sweep = 4;
    ins.vibrato_depth = 3;
    ins.vibrato_rate = 10;
    ins.fadeout = 0x400;
    return ins;
}

// Every channel plays something, with one effect per row from the effect column.
XmModule effects_module(int channels) {
    XmModule m;
    m.name = "effects";
    m.channels = channels;
    m.tempo = 3;
    m.bpm = 150;
    m.orders = {0, 1, 0};
    m.instruments.push_back(rich_instrument(true, XM_LOOP_PINGPONG, 300));
    m.instruments.push_back(rich_instrument(false, XM_LOOP_FORWARD, 200));
    XmInstrument empty;
    empty.name = "empty";
    m.instruments.push_back(empty);
    const uint8_t effects[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                               0x0C, 0x0E, 0x0F, 0x10, 0x11, 0x14, 0x15, 0x19, 0x1B, 0x1D, 0x21};
    for (int p = 0; p < 2; ++p) {
        XmPattern pattern = xm_pattern(24, channels);
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < channels; ++c) {
                XmNote& n = xm_cell(pattern, r, c);
                if ((r + c) % 3 == 0) {
                    n.note = static_cast<uint8_t>(25 + (r * 5 + c * 7) % 60);
                    n.instrument = static_cast<uint8_t>(1 + (r + c) % 3);
                }
                if (r % 8 == 7 && c == 0) n.note = XM_NOTE_OFF;
                n.volume =
                    static_cast<uint8_t>(r % 4 == 1 ? XM_VOLUME_SET + 32 : (r % 4 == 2 ? 0x60 + c % 16 : 0));
                const uint8_t e = effects[(r * channels + c + p) % sizeof effects];
                if (e == 0x0F) {
                    n.effect = e;
                    n.param = static_cast<uint8_t>(r % 2 ? 4 : 140);
                } else if (e != 0) {
                    n.effect = e;
                    n.param = static_cast<uint8_t>(0x11 * (1 + (r + c) % 5));
                }
            }
        }
        if (p == 1) {
            XmNote& brk = xm_cell(pattern, 23, 0);
            brk.effect = XM_EFFECT_PATTERN_BREAK;
            brk.param = 0x04;
        }
        m.patterns.push_back(pattern);
    }
    // The sample maps give every note a sample; the empty instrument keeps its map at 0.
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    out_dir = argv[1];
    save(xm_fixture({}), "fixture_three_patterns");
    {
        XmFixtureShape s;
        s.jump_to = 0;
        save(xm_fixture(s), "fixture_loop");
    }
    {
        XmFixtureShape s;
        s.orders = {0, 1, 1, 2};
        save(xm_fixture(s), "fixture_repeat");
    }
    {
        XmFixtureShape s;
        s.pattern_count = 1;
        s.rows = 1;
        s.tempo = 1;
        s.bpm = 255;
        save(xm_fixture(s), "fixture_one_row_fast");
    }
    {
        XmFixtureShape s;
        s.pattern_count = 2;
        s.rows = 256;
        s.tempo = 31;
        s.bpm = 32;
        s.jump_to = 1;
        save(xm_fixture(s), "fixture_long_slow");
    }
    save(effects_module(4), "effects_4ch");
    save(effects_module(32), "effects_32ch");
    {
        XmModule m = effects_module(2);
        m.linear_frequencies = false;
        m.restart = 1;
        save(m, "effects_amiga_restart");
    }
    std::printf("%d seed modules in %s\n", written, out_dir.c_str());
    return written > 0 ? 0 : 1;
}
