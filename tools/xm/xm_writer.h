// Extended Module (XM 1.04) writer: plain records describing a module, and its file bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Note values of a pattern cell: 0 is "no note", 1 is C-0, 49 is C-4, 96 is B-7, 97 releases the key.
constexpr uint8_t XM_NO_NOTE = 0;
constexpr uint8_t XM_NOTE_C4 = 49;
constexpr uint8_t XM_NOTE_OFF = 97;

// Volume column values: 0x10 + v (v = 0..64) sets the volume; other ranges are effects.
constexpr uint8_t XM_VOLUME_SET = 0x10;

// Effect numbers used by the tools (the effect column holds 0x00..0x23).
constexpr uint8_t XM_EFFECT_POSITION_JUMP = 0x0B;  // Bxx: continue at order xx
constexpr uint8_t XM_EFFECT_SET_VOLUME = 0x0C;     // Cxx: volume 0..64
constexpr uint8_t XM_EFFECT_PATTERN_BREAK = 0x0D;  // Dxx: next order, row xx (decimal digits)
constexpr uint8_t XM_EFFECT_SET_PANNING = 0x08;    // 8xx: panning 0 (left) .. 255 (right)
constexpr uint8_t XM_EFFECT_SET_SPEED = 0x0F;      // Fxx: xx < 32 ticks per row, else BPM

// One cell of a pattern. All zero is an empty cell.
struct XmNote {
    uint8_t note = 0;        // 0 none, 1..96 (C-0..B-7), 97 key off
    uint8_t instrument = 0;  // 0 none, 1..128
    uint8_t volume = 0;      // volume column byte: 0 none, 0x10..0x50 set volume 0..64, ...
    uint8_t effect = 0;      // effect number 0x00..0x23
    uint8_t param = 0;       // effect parameter
};

// A pattern: `rows` rows of `channels` cells, row-major (cell of row r, channel c at r * channels + c).
struct XmPattern {
    int rows = 64;              // 1..256
    int channels = 0;           // must equal the module's channel count
    std::vector<XmNote> cells;  // rows * channels cells
};

// An empty pattern of the given size.
XmPattern xm_pattern(int rows, int channels);

// The cell at (row, channel); both must be in range.
XmNote& xm_cell(XmPattern& pattern, int row, int channel);

// Sample loop kinds, as stored in bits 0-1 of the sample type byte.
enum XmLoop : uint8_t { XM_LOOP_NONE = 0, XM_LOOP_FORWARD = 1, XM_LOOP_PINGPONG = 2 };

// One sample. Data is given as signed 16-bit values for both depths: a 16-bit sample stores them
// as they are, an 8-bit sample stores the high byte of each (value >> 8). Loop start and length
// are counted in sample frames; the writer converts them to bytes.
struct XmSample {
    std::string name;            // up to 22 characters, longer names are cut
    std::vector<int16_t> data;   // the sample frames
    bool sixteen_bit = true;     // 16-bit (true) or 8-bit (false) storage
    XmLoop loop = XM_LOOP_NONE;  // loop kind
    uint32_t loop_start = 0;     // first frame of the loop
    uint32_t loop_length = 0;    // frames in the loop; 0 with a loop kind set means no loop
    uint8_t volume = 64;         // default volume 0..64
    int8_t finetune = 0;         // -128..127, in 1/128 semitone
    uint8_t panning = 128;       // 0 (left) .. 255 (right)
    int8_t relative_note = 0;    // semitones added to the played note
};

// One envelope point: a tick offset from the note's start and a value 0..64.
struct XmEnvelopePoint {
    uint16_t tick = 0;   // ticks since the note started; increasing from point to point
    uint16_t value = 0;  // 0..64 (for panning, 32 is the centre)
};

// A volume or panning envelope of at most 12 points.
struct XmEnvelope {
    bool on = false;                      // envelope applies
    std::vector<XmEnvelopePoint> points;  // 0..12 points
    int sustain = -1;                     // point index held while the key is down, -1 none
    int loop_start = -1;                  // loop from this point index, -1 none
    int loop_end = -1;                    // to this point index (used with loop_start)
};

// An instrument: a keyboard map onto its samples, envelopes and automatic vibrato.
struct XmInstrument {
    std::string name;                       // up to 22 characters
    std::vector<XmSample> samples;          // 0..16 samples
    std::array<uint8_t, 96> note_sample{};  // sample index for each note 1..96 (all 0 by default)
    XmEnvelope volume_envelope;             // volume envelope
    XmEnvelope panning_envelope;            // panning envelope
    uint8_t vibrato_type = 0;               // 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibrato_sweep = 0;              // ticks until full depth
    uint8_t vibrato_depth = 0;              // 0..15
    uint8_t vibrato_rate = 0;               // 0..63
    uint16_t fadeout = 0;                   // volume fade per tick after key off, 0..0xFFF
};

// A whole module. Patterns and instruments are numbered from 0 and 1 respectively, as in the file.
struct XmModule {
    std::string name;                       // song name, up to 20 characters
    std::string tracker = "zt xm writer";   // tracker name, up to 20 characters
    int channels = 8;                       // 1..32
    int restart = 0;                        // order index the song continues at after its end
    bool linear_frequencies = true;         // linear frequency table (flags bit 0)
    int tempo = 6;                          // default ticks per row (players: 1..31)
    int bpm = 125;                          // default BPM (players: 32..255)
    std::vector<uint8_t> orders;            // song order: pattern numbers, 1..256 entries
    std::vector<XmPattern> patterns;        // 1..256 patterns
    std::vector<XmInstrument> instruments;  // 0..128 instruments
};

// Why the module cannot be written, or an empty string when it can. Only the file's own limits are
// checked (counts, sizes, ranges of stored fields), so that a test can also write a module that a
// player refuses: libmodplug rejects a default tempo outside 1..39, a BPM outside 32..255 and
// files shorter than 512 bytes.
std::string xm_check(const XmModule& module);

// The module's file bytes; empty when xm_check reports a problem.
std::vector<uint8_t> xm_bytes(const XmModule& module);

// Writes the module's bytes to a file; false when the module is invalid or the file cannot be written.
bool xm_write_file(const XmModule& module, const std::string& path);

// ---- Fixtures for tests of players --------------------------------------------------------------

// What xm_fixture builds. The defaults give three 16-row patterns played once each, in order.
struct XmFixtureShape {
    int pattern_count = 3;        // patterns 0 .. pattern_count-1
    int rows = 16;                // rows in every pattern
    std::vector<uint8_t> orders;  // the order list (each entry < pattern_count);
                                  // empty: every pattern once, in number order
    int jump_to = -1;             // >= 0: the last row of the pattern of the last order
                                  // carries Bxx to this order (a song that loops itself)
    int tempo = 6;                // ticks per row, 1..31 (libmodplug accepts 1..39)
    int bpm = 125;                // BPM, 32..255
};

// A small valid two-channel module with one instrument (a looped 8-bit square wave): pattern p
// plays note C-4 + p on channel 0 on every fourth row, so each pattern sounds distinct. The song
// ends at the end of its order list unless jump_to is set. The file it gives is always at least
// 512 bytes, which libmodplug's loader requires. One pattern lasts rows * tempo * 2.5 / bpm s
// (16 rows at 6/125: 1.92 s).
//   three patterns in order:          xm_fixture({})
//   a song that loops to its start:   XmFixtureShape s; s.jump_to = 0; xm_fixture(s)
//   the same pattern twice in a row:  XmFixtureShape s; s.orders = {0, 1, 1, 2}; xm_fixture(s)
XmModule xm_fixture(const XmFixtureShape& shape);
