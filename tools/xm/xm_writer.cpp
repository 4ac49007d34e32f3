// Serialises an XmModule into the bytes of an XM 1.04 file.
#include "xm_writer.h"

#include <cstdio>

namespace {

// Flattens a module record into one byte buffer in file order: header, order table, patterns, then
// instruments with their samples. xm_bytes runs xm_check first and gives no bytes when it objects,
// because the low-level writers silently drop high bits and the block writers trust counts and
// ranges. Sizes precede the data they describe, so each is either a fixed constant or computed
// before its block is appended. xm_write_file adds only the disk access.
constexpr uint32_t XM_HEADER_SIZE = 276;           // header bytes counted from the size field on
constexpr uint32_t XM_PATTERN_HEADER_SIZE = 9;     // size field, packing type, rows, data size
// Must equal what write_instrument emits before the sample headers: 29 bytes as in the empty form,
// 4 for the sample header size, 96 for the note map, 96 for two envelopes, 14 for their counts,
// points and types with the vibrato, 2 for fadeout and 22 reserved.
constexpr uint32_t XM_INSTRUMENT_SIZE = 263;       // instrument header with its sample map
constexpr uint32_t XM_INSTRUMENT_EMPTY_SIZE = 29;  // instrument header without samples
constexpr uint32_t XM_SAMPLE_HEADER_SIZE = 40;     // one sample header
constexpr int XM_ENVELOPE_POINTS = 12;             // points stored per envelope

// Output buffer with little-endian writers.
struct XmOut {
    std::vector<uint8_t> bytes;  // file bytes so far
};

void out_u8(XmOut& out, uint32_t v) { out.bytes.push_back(static_cast<uint8_t>(v)); }
void out_u16(XmOut& out, uint32_t v) {
    out_u8(out, v & 0xFF);
    out_u8(out, (v >> 8) & 0xFF);
}
void out_u32(XmOut& out, uint32_t v) {
    out_u16(out, v & 0xFFFF);
    out_u16(out, v >> 16);
}
// A fixed-width text field, cut or padded with zero bytes.
void out_text(XmOut& out, const std::string& text, size_t width) {
    // Text that fills the width gets no terminating zero.
    for (size_t i = 0; i < width; ++i) out_u8(out, i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}
void out_zeros(XmOut& out, size_t count) { out.bytes.insert(out.bytes.end(), count, 0); }

// Packed cell: a flag byte (bit 7 set) naming the fields that follow, or all five bytes as they are
// when every field is present (which is shorter by one byte).
void pack_cell(XmOut& out, const XmNote& n) {
    // Note 49 with instrument 1 packs to 0x83, 0x31, 0x01; an empty cell is the single byte 0x80.
    uint8_t flags = 0x80;
    if (n.note) flags |= 0x01;
    if (n.instrument) flags |= 0x02;
    if (n.volume) flags |= 0x04;
    if (n.effect) flags |= 0x08;
    if (n.param) flags |= 0x10;
    // The unpacked form has no flag byte, so a reader tells it apart by bit 7 of the first byte.
    // That works because xm_check allows no note above 97, which keeps the bit clear.
    if (flags == 0x9F) {
        out_u8(out, n.note);
        out_u8(out, n.instrument);
        out_u8(out, n.volume);
        out_u8(out, n.effect);
        out_u8(out, n.param);
        return;
    }
    out_u8(out, flags);
    if (n.note) out_u8(out, n.note);
    if (n.instrument) out_u8(out, n.instrument);
    if (n.volume) out_u8(out, n.volume);
    if (n.effect) out_u8(out, n.effect);
    if (n.param) out_u8(out, n.param);
}

void write_pattern(XmOut& out, const XmPattern& pattern) {
    // Cells are packed into a buffer of their own because the header in front of them holds their
    // packed size.
    XmOut data;
    for (const XmNote& n : pattern.cells) pack_cell(data, n);
    out_u32(out, XM_PATTERN_HEADER_SIZE);
    out_u8(out, 0);  // packing type
    out_u16(out, static_cast<uint32_t>(pattern.rows));
    out_u16(out, static_cast<uint32_t>(data.bytes.size()));
    out.bytes.insert(out.bytes.end(), data.bytes.begin(), data.bytes.end());
}

void write_envelope_points(XmOut& out, const XmEnvelope& env) {
    // All 12 slots are written, 4 bytes each, so an envelope takes 48 bytes whatever its point
    // count and the fields behind it keep their offsets.
    for (int i = 0; i < XM_ENVELOPE_POINTS; ++i) {
        if (i < static_cast<int>(env.points.size())) {
            out_u16(out, env.points[i].tick);
            out_u16(out, env.points[i].value);
        } else {
            out_u32(out, 0);
        }
    }
}

// Envelope type byte: bit 0 on, bit 1 sustain, bit 2 loop.
uint8_t envelope_type(const XmEnvelope& env) {
    uint8_t type = 0;
    // Only the on bit needs points. Sustain and loop bits follow their indices even when the
    // envelope is off, so on with both gives 7.
    if (env.on && !env.points.empty()) type |= 1;
    if (env.sustain >= 0) type |= 2;
    if (env.loop_start >= 0) type |= 4;
    return type;
}

uint32_t sample_bytes(const XmSample& s) {
    return static_cast<uint32_t>(s.data.size()) * (s.sixteen_bit ? 2u : 1u);
}

// Both the header writer and xm_check ask this, so a loop that is not stored is not range-checked
// either.
bool sample_loops(const XmSample& s) { return s.loop != XM_LOOP_NONE && s.loop_length > 0; }

void write_sample_header(XmOut& out, const XmSample& s) {
    const uint32_t width = s.sixteen_bit ? 2 : 1;
    const bool loops = sample_loops(s);
    out_u32(out, sample_bytes(s));
    // Frames become bytes here: a 16-bit loop from frame 100 over 200 frames is stored as 200 and
    // 400. Without a loop both fields are 0, whatever the record holds.
    out_u32(out, loops ? s.loop_start * width : 0);
    out_u32(out, loops ? s.loop_length * width : 0);
    out_u8(out, s.volume);
    out_u8(out, static_cast<uint8_t>(s.finetune));
    // A 16-bit ping-pong sample gives 0x12.
    out_u8(out, (loops ? s.loop : 0) | (s.sixteen_bit ? 0x10 : 0));
    out_u8(out, s.panning);
    out_u8(out, static_cast<uint8_t>(s.relative_note));
    out_u8(out, 0);  // reserved
    out_text(out, s.name, 22);
}

// Sample data as differences from the previous value (the first from 0), wrapping at the width.
void write_sample_data(XmOut& out, const XmSample& s) {
    if (s.sixteen_bit) {
        uint16_t previous = 0;
        for (int16_t v : s.data) {
            const uint16_t value = static_cast<uint16_t>(v);
            // Unsigned arithmetic wraps modulo 65536, so a reader's running sum restores each
            // value: 100 then -100 is stored as 0x0064, 0xFF38.
            out_u16(out, static_cast<uint16_t>(value - previous));
            previous = value;
        }
    } else {
        uint8_t previous = 0;
        for (int16_t v : s.data) {
            // Narrowing comes before the difference, so the dropped low bytes never add up to
            // drift. 0x4000 then -0x4000 become 0x40 and 0xC0, stored as 0x40, 0x80.
            const uint8_t value = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
            out_u8(out, static_cast<uint8_t>(value - previous));
            previous = value;
        }
    }
}

void write_instrument(XmOut& out, const XmInstrument& ins) {
    // An instrument without samples ends after the sample count; the size field tells a reader
    // that no map or envelopes follow.
    if (ins.samples.empty()) {
        out_u32(out, XM_INSTRUMENT_EMPTY_SIZE);
        out_text(out, ins.name, 22);
        out_u8(out, 0);   // type
        out_u16(out, 0);  // samples
        return;
    }
    const XmEnvelope& vol = ins.volume_envelope;
    const XmEnvelope& pan = ins.panning_envelope;
    out_u32(out, XM_INSTRUMENT_SIZE);
    out_text(out, ins.name, 22);
    out_u8(out, 0);
    out_u16(out, static_cast<uint32_t>(ins.samples.size()));
    out_u32(out, XM_SAMPLE_HEADER_SIZE);
    for (uint8_t s : ins.note_sample) out_u8(out, s);
    write_envelope_points(out, vol);
    write_envelope_points(out, pan);
    out_u8(out, static_cast<uint32_t>(vol.points.size()));
    out_u8(out, static_cast<uint32_t>(pan.points.size()));
    // The file has no value for "none", so -1 is stored as 0 and the type bytes below decide
    // whether the index counts.
    out_u8(out, vol.sustain >= 0 ? vol.sustain : 0);
    out_u8(out, vol.loop_start >= 0 ? vol.loop_start : 0);
    out_u8(out, vol.loop_start >= 0 ? vol.loop_end : 0);
    out_u8(out, pan.sustain >= 0 ? pan.sustain : 0);
    out_u8(out, pan.loop_start >= 0 ? pan.loop_start : 0);
    out_u8(out, pan.loop_start >= 0 ? pan.loop_end : 0);
    out_u8(out, envelope_type(vol));
    out_u8(out, envelope_type(pan));
    out_u8(out, ins.vibrato_type);
    out_u8(out, ins.vibrato_sweep);
    out_u8(out, ins.vibrato_depth);
    out_u8(out, ins.vibrato_rate);
    out_u16(out, ins.fadeout);
    out_zeros(out, 22);  // reserved
    // All headers go out before any data, as the format requires. Merging the two loops would put
    // sample data where a reader expects the next header.
    for (const XmSample& s : ins.samples) write_sample_header(out, s);
    for (const XmSample& s : ins.samples) write_sample_data(out, s);
}

std::string check_envelope(const XmEnvelope& env, const std::string& where) {
    // The count is signed so that the -1 of an unset sustain or loop compares as less than it; as
    // an unsigned value it would look out of range.
    const int n = static_cast<int>(env.points.size());
    if (n > XM_ENVELOPE_POINTS) return where + ": more than 12 envelope points";
    for (int i = 1; i < n; ++i)
        if (env.points[i].tick <= env.points[i - 1].tick) return where + ": envelope ticks must increase";
    for (const XmEnvelopePoint& p : env.points)
        if (p.value > 64) return where + ": envelope value above 64";
    if (env.sustain >= n) return where + ": sustain point out of range";
    // The end is looked at only when a start is set. Start and end may be the same point.
    if (env.loop_start >= 0 && (env.loop_start >= n || env.loop_end < env.loop_start || env.loop_end >= n))
        return where + ": envelope loop out of range";
    return "";
}

}  // namespace

XmPattern xm_pattern(int rows, int channels) {
    XmPattern p;
    p.rows = rows;
    p.channels = channels;
    // A zero or negative size yields no cells, but rows and channels keep the given values, so
    // xm_check can report them.
    p.cells.assign(static_cast<size_t>(rows > 0 ? rows : 0) * (channels > 0 ? channels : 0), XmNote{});
    return p;
}

XmNote& xm_cell(XmPattern& pattern, int row, int channel) {
    // Not bounds-checked. In a two-channel pattern, row 3, channel 1 is cell 7. The reference
    // lasts only until the cells vector is resized or destroyed.
    return pattern.cells[static_cast<size_t>(row) * pattern.channels + channel];
}

// Returns the first problem found. The counts are checked before the entries that refer to them.
std::string xm_check(const XmModule& m) {
    if (m.channels < 1 || m.channels > 32) return "channel count must be 1..32";
    if (m.orders.empty() || m.orders.size() > 256) return "order list must have 1..256 entries";
    if (m.patterns.empty() || m.patterns.size() > 256) return "pattern count must be 1..256";
    if (m.instruments.size() > 128) return "at most 128 instruments";
    if (m.restart < 0 || m.restart >= static_cast<int>(m.orders.size()))
        return "restart position outside the order list";
    if (m.tempo < 0 || m.tempo > 0xFFFF || m.bpm < 0 || m.bpm > 0xFFFF) return "tempo or BPM out of range";
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return "order names a missing pattern";
    for (size_t i = 0; i < m.patterns.size(); ++i) {
        const XmPattern& p = m.patterns[i];
        const std::string where = "pattern " + std::to_string(i);
        if (p.rows < 1 || p.rows > 256) return where + ": rows must be 1..256";
        if (p.channels != m.channels) return where + ": channel count differs from the module's";
        // write_pattern walks the cells without looking at rows, so a wrong count would shift or
        // cut off the rows a reader unpacks.
        if (p.cells.size() != static_cast<size_t>(p.rows) * p.channels) return where + ": wrong cell count";
        for (const XmNote& n : p.cells) {
            if (n.note > XM_NOTE_OFF) return where + ": note above 97";
            // Instruments count from 1, so with 3 instruments the values 0 to 3 pass, 0 meaning
            // none.
            if (n.instrument > m.instruments.size()) return where + ": names a missing instrument";
        }
        // Each row packs to at most 5 bytes a cell; the data size field holds 16 bits.
        if (static_cast<size_t>(p.rows) * p.channels * 5 > 0xFFFF) {
            XmOut probe;
            for (const XmNote& n : p.cells) pack_cell(probe, n);
            if (probe.bytes.size() > 0xFFFF) return where + ": packed data above 65535 bytes";
        }
    }
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const XmInstrument& ins = m.instruments[i];
        const std::string where = "instrument " + std::to_string(i + 1);
        if (ins.samples.size() > 16) return where + ": more than 16 samples";
        for (uint8_t s : ins.note_sample)
            if (!ins.samples.empty() && s >= ins.samples.size())
                return where + ": note map names a missing sample";
        std::string e = check_envelope(ins.volume_envelope, where + " volume");
        if (e.empty()) e = check_envelope(ins.panning_envelope, where + " panning");
        if (!e.empty()) return e;
        if (ins.fadeout > 0xFFF) return where + ": fadeout above 0xFFF";
        for (const XmSample& s : ins.samples) {
            if (s.volume > 64) return where + ": sample volume above 64";
            // sample_bytes works in 32 bits. If the byte count wrapped, dividing it back no longer
            // gives the frame count: 2^31 frames of 16 bits wrap to 0.
            if (sample_bytes(s) / (s.sixteen_bit ? 2 : 1) != s.data.size())
                return where + ": sample too long";
            if (sample_loops(s) &&
                (s.loop_start > s.data.size() || s.loop_length > s.data.size() - s.loop_start))
                return where + ": sample loop outside the data";
        }
    }
    return "";
}

std::vector<uint8_t> xm_bytes(const XmModule& m) {
    // A valid module always gives at least its header, so an empty result can only mean a refusal.
    if (!xm_check(m).empty()) return {};
    XmOut out;
    out_text(out, "Extended Module: ", 17);
    out_text(out, m.name, 20);
    out_u8(out, 0x1A);
    out_text(out, m.tracker, 20);
    out_u16(out, 0x0104);
    // Counts itself (4), eight 16-bit fields (16) and the order table (256). The 60 bytes before
    // it are not included, so the first pattern starts at byte 336.
    out_u32(out, XM_HEADER_SIZE);
    out_u16(out, static_cast<uint32_t>(m.orders.size()));
    out_u16(out, static_cast<uint32_t>(m.restart));
    out_u16(out, static_cast<uint32_t>(m.channels));
    out_u16(out, static_cast<uint32_t>(m.patterns.size()));
    out_u16(out, static_cast<uint32_t>(m.instruments.size()));
    out_u16(out, m.linear_frequencies ? 1 : 0);
    out_u16(out, static_cast<uint32_t>(m.tempo));
    out_u16(out, static_cast<uint32_t>(m.bpm));
    // The table has 256 bytes however short the song is; the order count above tells how many are
    // used.
    for (int i = 0; i < 256; ++i) out_u8(out, i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0);
    for (const XmPattern& p : m.patterns) write_pattern(out, p);
    for (const XmInstrument& ins : m.instruments) write_instrument(out, ins);
    return out.bytes;
}

bool xm_write_file(const XmModule& module, const std::string& path) {
    // The bytes are made before the file is opened, so an invalid module leaves an existing file
    // untouched.
    const std::vector<uint8_t> bytes = xm_bytes(module);
    if (bytes.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write.
    return std::fclose(f) == 0 && written;
}
