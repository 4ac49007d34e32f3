// Small modules for tests of players: a few short patterns, one square-wave instrument.
#include "xm_writer.h"

namespace {

constexpr int FIXTURE_CHANNELS = 2;         // channel 0 carries the notes, channel 1 stays empty
constexpr int FIXTURE_SAMPLE_FRAMES = 256;  // eight cycles of a 32-frame square wave
constexpr size_t FIXTURE_MIN_BYTES = 512;   // libmodplug's loader refuses shorter files

XmInstrument fixture_square() {
    XmInstrument ins;
    ins.name = "square";
    XmSample s;
    s.name = "square";
    s.sixteen_bit = false;
    for (int i = 0; i < FIXTURE_SAMPLE_FRAMES; ++i) s.data.push_back((i % 32) < 16 ? 0x4000 : -0x4000);
    s.loop = XM_LOOP_FORWARD;
    s.loop_start = 0;
    s.loop_length = FIXTURE_SAMPLE_FRAMES;
    s.volume = 48;
    ins.samples.push_back(s);
    return ins;
}

}  // namespace

XmModule xm_fixture(const XmFixtureShape& shape) {
    XmModule m;
    m.name = "fixture";
    m.channels = FIXTURE_CHANNELS;
    m.tempo = shape.tempo;
    m.bpm = shape.bpm;
    m.orders = shape.orders;
    if (m.orders.empty())
        for (int p = 0; p < shape.pattern_count; ++p) m.orders.push_back(static_cast<uint8_t>(p));
    m.instruments.push_back(fixture_square());
    for (int p = 0; p < shape.pattern_count; ++p) {
        XmPattern pattern = xm_pattern(shape.rows, FIXTURE_CHANNELS);
        for (int r = 0; r < shape.rows; r += 4) {
            XmNote& n = xm_cell(pattern, r, 0);
            n.note = static_cast<uint8_t>(XM_NOTE_C4 + p % 48);
            n.instrument = 1;
        }
        m.patterns.push_back(pattern);
    }
    if (shape.jump_to >= 0 && !m.orders.empty() && m.orders.back() < m.patterns.size()) {
        XmNote& last = xm_cell(m.patterns[m.orders.back()], shape.rows - 1, 1);
        last.effect = XM_EFFECT_POSITION_JUMP;
        last.param = static_cast<uint8_t>(shape.jump_to);
    }
    // Lengthen the sample until the file reaches the loader's minimum size.
    const size_t size = xm_bytes(m).size();
    if (size > 0 && size < FIXTURE_MIN_BYTES) {
        XmSample& s = m.instruments[0].samples[0];
        s.data.resize(s.data.size() + (FIXTURE_MIN_BYTES - size), 0);
    }
    return m;
}
