// The soundtrack's score: chord progressions, melodies and the arrangement into patterns.
//
// Form, one 4-bar pattern (8 s at 120 BPM) per order: intro (2), theme (4), variation (4),
// break (2), return of the theme (4), ending (2). Key A minor; the bass, pad and arpeggio follow
// each bar's chord, the lead plays the melody on top with an echo, and in the return a second
// voice below it on the chord's tones. The theme starts thin and fills out; the variation has
// its own progression; the quiet intro and break and the loud, full return give the song its
// range of loudness.
#include <algorithm>
#include <cstring>
#include <string>

#include "compose.h"

namespace {

constexpr int ROWS = 64;       // rows per pattern: four bars of sixteenth notes
constexpr int BAR = 16;        // rows per bar
constexpr int TEMPO = 6;       // ticks per row
constexpr int BPM = 120;       // 24 ticks a beat at 48 ticks a second
constexpr int ECHO_DELAY = 3;  // rows between a lead note and its echo

enum ComposeChannel {
    CH_LEAD,
    CH_ECHO,
    CH_HARMONY,
    CH_BASS,
    CH_PAD,  // three pad voices: CH_PAD .. CH_PAD + 2
    CH_ARP = CH_PAD + 3,
    CH_KICK,
    CH_SNARE,
    CH_HAT,
    CH_CRASH,
    CH_COUNT
};

enum BassStyle { BASS_NONE, BASS_LONG, BASS_EIGHTHS, BASS_SYNCOPATED, BASS_DRIVING };
enum ArpStyle { ARP_NONE, ARP_ROLL, ARP_WIDE, ARP_HALF };
enum DrumStyle { DRUMS_NONE, DRUMS_INTRO, DRUMS_BEAT, DRUMS_BUSY, DRUMS_BUILD, DRUMS_FINAL };

// One pattern's arrangement.
struct Section {
    const char* chords[4];  // one chord per bar: root letter, optional '#', optional 'm'
    const char* melody;     // lead line ("E5:4 r:2 ..." in rows), nullptr for none
    bool harmony;           // second voice a diatonic third below the lead
    BassStyle bass;         // bass figure
    ArpStyle arp;           // arpeggio figure
    DrumStyle drums;        // drum groove
    bool crash;             // crash cymbal and kick on the first row
    bool fill;              // drum fill in the second half of the last bar
    int stop_row;           // from this row on everything is released (ROWS: never)
    int gain;               // percent of every voice's level in this section
};

// ---- Melodies: notes with lengths in rows, four bars of 16 rows each -----------------------------

const char* const THEME_A1 =
    "A4:2 C5:2 E5:4 D5:2 C5:2 D5:2 E5:2  F5:6 E5:2 C5:4 A4:4 "
    "G4:2 C5:2 E5:4 G5:4 E5:2 D5:2  D5:8 r:2 B4:2 D5:4";
const char* const THEME_A2 =
    "A4:2 C5:2 E5:4 D5:2 C5:2 E5:2 A5:2  A5:6 G5:2 F5:4 E5:2 F5:2 "
    "E5:4 G5:4 C6:4 B5:2 G5:2  A5:4 G5:4 D5:6 r:2";
const char* const THEME_B1 =
    "C6:4 A5:2 F5:2 A5:4 C6:4  B5:4 G5:2 D5:2 G5:4 B5:4 "
    "B5:6 A5:2 G5:4 E5:4  A5:12 r:4";
const char* const THEME_B2 =
    "C6:4 A5:2 F5:2 C6:2 D6:2 C6:4  B5:4 D6:4 B5:2 A5:2 G5:4 "
    "G#5:6 B5:2 E6:4 D6:2 B5:2  B5:6 A5:2 G#5:4 E5:4";
const char* const VARIATION_1 =
    "F5:3 A5:3 C6:2 A5:2 F5:2 C5:4  D5:3 F5:3 A5:2 C6:2 A5:2 F5:4 "
    "E5:3 A5:3 C6:2 B5:2 A5:2 E5:4  G#5:3 B5:3 E6:2 D6:2 B5:2 G#5:4";
const char* const VARIATION_2 =
    "F5:3 A5:3 C6:2 D6:2 C6:2 A5:4  D6:3 C6:3 A5:2 F5:4 A5:4 "
    "B5:3 D6:3 G5:2 B5:2 D6:2 F6:4  E6:3 D6:3 C6:2 G5:4 E5:4";
const char* const VARIATION_3 =
    "D6:4 A5:4 F5:4 A5:4  B5:4 G5:4 D6:8 "
    "E6:4 C6:4 G5:4 C6:4  A5:8 C6:4 F6:4";
const char* const VARIATION_4 =
    "F6:4 E6:2 D6:2 A5:8  G#5:4 B5:4 E6:8 "
    "C6:4 B5:2 A5:2 E5:8  E5:4 G#5:4 B5:4 D6:4";
const char* const BREAK_2 = "A5:8 F5:8  E5:8 C5:8  F5:8 A5:8  G#5:8 B5:6 r:2";
const char* const ENDING_1 =
    "A4:2 C5:2 E5:4 D5:2 C5:2 D5:2 E5:2  F5:6 E5:2 C5:4 A4:4 "
    "G4:4 C5:4 E5:8  D5:8 B4:8";
const char* const ENDING_2 = "C5:8 A4:8  B4:8 D5:8  A4:16 A4:16";

#define THEME_CHORDS \
    { "Am", "F", "C", "G" }

const Section SONG[] = {
    // intro: the chords alone, then bass and hats
    {THEME_CHORDS, nullptr, false, BASS_NONE, ARP_HALF, DRUMS_NONE, false, false, ROWS, 55},
    {THEME_CHORDS, nullptr, false, BASS_EIGHTHS, ARP_ROLL, DRUMS_INTRO, false, true, ROWS, 65},
    // theme: the melody over bass, pad and drums; the arpeggio joins in halves, then rolls
    {THEME_CHORDS, THEME_A1, false, BASS_SYNCOPATED, ARP_NONE, DRUMS_BEAT, true, false, ROWS, 80},
    {THEME_CHORDS, THEME_A2, false, BASS_SYNCOPATED, ARP_HALF, DRUMS_BEAT, false, false, ROWS, 82},
    {{"F", "G", "Em", "Am"}, THEME_B1, false, BASS_SYNCOPATED, ARP_ROLL, DRUMS_BEAT, false, false, ROWS, 88},
    {{"F", "G", "E", "E"}, THEME_B2, false, BASS_SYNCOPATED, ARP_ROLL, DRUMS_BEAT, false, true, ROWS, 88},
    // variation, on progressions of its own
    {{"F", "Dm", "Am", "E"}, VARIATION_1, false, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, true, false, ROWS, 92},
    {{"F", "Dm", "G", "C"}, VARIATION_2, false, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, false, false, ROWS, 92},
    {{"Dm", "G", "C", "F"}, VARIATION_3, false, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, false, false, ROWS, 95},
    {{"Dm", "E", "Am", "E"}, VARIATION_4, false, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, false, true, ROWS, 95},
    // break: quiet, then building up
    {{"Dm", "Am", "F", "E"}, nullptr, false, BASS_LONG, ARP_HALF, DRUMS_NONE, true, false, ROWS, 50},
    {{"Dm", "Am", "F", "E"}, BREAK_2, false, BASS_LONG, ARP_HALF, DRUMS_BUILD, false, false, ROWS, 62},
    // return of the theme: louder and full, with the second voice, driving bass and busy drums
    {THEME_CHORDS, THEME_A1, true, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, true, false, ROWS, 100},
    {THEME_CHORDS, THEME_A2, true, BASS_DRIVING, ARP_ROLL, DRUMS_BUSY, false, true, ROWS, 100},
    {{"F", "G", "Em", "Am"}, THEME_B1, true, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, false, false, ROWS, 100},
    {{"F", "G", "E", "E"}, THEME_B2, true, BASS_DRIVING, ARP_WIDE, DRUMS_BUSY, false, true, ROWS, 100},
    // ending
    {THEME_CHORDS, ENDING_1, false, BASS_SYNCOPATED, ARP_ROLL, DRUMS_BEAT, true, false, ROWS, 85},
    {{"F", "G", "Am", "Am"}, ENDING_2, false, BASS_LONG, ARP_ROLL, DRUMS_FINAL, false, false, 48, 75},
};

// ---- Levels and placement ---------------------------------------------------------------------------

// Every level is scaled by its section's gain and by this, which keeps the loudest section's
// true peak below -1 dBFS at the intro's mixer settings.
constexpr int MIX_PERCENT = 80;
constexpr int VOL_LEAD = 48, VOL_ECHO = 18, VOL_HARMONY = 28, VOL_BASS = 28, VOL_PAD = 18, VOL_ARP = 22;
constexpr int VOL_KICK = 56, VOL_SNARE = 64, VOL_HAT = 58, VOL_OPEN_HAT = 40, VOL_CRASH = 36;
constexpr uint8_t PAN_LEAD = 0x70, PAN_ECHO = 0xC8, PAN_HARMONY = 0x48, PAN_ARP_LEFT = 0x40,
                  PAN_ARP_RIGHT = 0xC0;
constexpr uint8_t PAN_PAD[3] = {0x48, 0x80, 0xB8};

// ---- Notes and chords --------------------------------------------------------------------------------

// Pitch class (0 = C) of a note name's letter and accidental.
int pitch_class(const char*& p) {
    static const int LETTER[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int pc = LETTER[*p++ - 'A'];
    if (*p == '#') {
        ++pc;
        ++p;
    }
    return pc % 12;
}

int note_pc(int note) { return (note - 1) % 12; }

// The note of the pitch class within the 12 notes from `low` up.
int place(int pc, int low) { return low + ((pc - note_pc(low)) % 12 + 12) % 12; }

struct Chord {
    int pcs[3];  // root, third, fifth
};

Chord parse_chord(const char* name) {
    const int root = pitch_class(name);
    const int third = *name == 'm' ? 3 : 4;
    return {{root, (root + third) % 12, (root + 7) % 12}};
}

// A melody event: note (or XM_NOTE_OFF for a rest) at a row.
struct Event {
    int row;   // row in the pattern
    int note;  // XM note, or XM_NOTE_OFF
};

std::vector<Event> parse_melody(const char* text) {
    std::vector<Event> events;
    int row = 0;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        int note = XM_NOTE_OFF;
        if (*p == 'r') {
            ++p;
        } else {
            const int pc = pitch_class(p);
            const int octave = *p++ - '0';
            note = 12 * octave + pc + 1;
        }
        ++p;  // ':'
        int length = 0;
        while (*p >= '0' && *p <= '9') length = length * 10 + (*p++ - '0');
        events.push_back({row, note});
        row += length;
    }
    return events;
}

// The second voice under a melody note: the highest tone of the bar's chord at least a minor
// third below it, so that it always agrees with the chord and never rubs against the melody.
int harmony_below(int note, const Chord& chord) {
    int below = note - 3;
    while (note_pc(below) != chord.pcs[0] && note_pc(below) != chord.pcs[1] && note_pc(below) != chord.pcs[2])
        --below;
    return below;
}

// ---- Writing cells ------------------------------------------------------------------------------------

struct Writer {
    XmPattern pattern;  // the pattern being written
    int stop_row;       // no new notes from this row on
    int gain;           // percent applied to every volume written
};

void put(Writer& w, int row, int channel, int note, int instrument, int volume, uint8_t effect = 0,
         uint8_t param = 0) {
    if (row < 0 || row >= ROWS || (row >= w.stop_row && note != XM_NOTE_OFF)) return;
    XmNote& n = xm_cell(w.pattern, row, channel);
    n.note = static_cast<uint8_t>(note);
    n.instrument = note == XM_NOTE_OFF ? 0 : static_cast<uint8_t>(instrument);
    const int level = std::min(64, (volume * w.gain * MIX_PERCENT + 5000) / 10000);
    n.volume = note == XM_NOTE_OFF || volume < 0 ? 0 : static_cast<uint8_t>(XM_VOLUME_SET + level);
    if (effect || param) {
        n.effect = effect;
        n.param = param;
    }
}

void put_off(Writer& w, int row, int channel) {
    if (row < ROWS && xm_cell(w.pattern, row, channel).note == 0) put(w, row, channel, XM_NOTE_OFF, 0, -1);
}

void write_lead(Writer& w, const Section& s) {
    // A voice that rests in this section releases what the previous one left sounding.
    if (!s.harmony) put(w, 0, CH_HARMONY, XM_NOTE_OFF, 0, -1);
    if (!s.melody) {
        put(w, 0, CH_LEAD, XM_NOTE_OFF, 0, -1);
        put(w, ECHO_DELAY, CH_ECHO, XM_NOTE_OFF, 0, -1);
        return;
    }
    const std::vector<Event> events = parse_melody(s.melody);
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        put(w, e.row, CH_LEAD, e.note, INS_LEAD, VOL_LEAD, XM_EFFECT_SET_PANNING, PAN_LEAD);
        put(w, e.row + ECHO_DELAY, CH_ECHO, e.note, INS_LEAD, VOL_ECHO, XM_EFFECT_SET_PANNING, PAN_ECHO);
        if (!s.harmony) continue;
        if (e.note == XM_NOTE_OFF) {
            put(w, e.row, CH_HARMONY, XM_NOTE_OFF, 0, -1);
            continue;
        }
        // A melody note held over a bar line gets its second voice anew for the next chord.
        const int end = i + 1 < events.size() ? events[i + 1].row : ROWS;
        for (int row = e.row; row < end; row = (row / BAR + 1) * BAR) {
            const Chord chord = parse_chord(s.chords[row / BAR]);
            put(w, row, CH_HARMONY, harmony_below(e.note, chord), INS_LEAD, VOL_HARMONY,
                XM_EFFECT_SET_PANNING, PAN_HARMONY);
        }
    }
}

void write_bass(Writer& w, const Section& s) {
    for (int bar = 0; bar < 4; ++bar) {
        const Chord c = parse_chord(s.chords[bar]);
        const int root = place(c.pcs[0], 24);
        const int fifth = root + 7;
        const int r0 = bar * BAR;
        switch (s.bass) {
            case BASS_NONE:
                break;
            case BASS_LONG:
                put(w, r0, CH_BASS, root, INS_BASS, VOL_BASS);
                put(w, r0 + 14, CH_BASS, XM_NOTE_OFF, 0, -1);
                break;
            case BASS_EIGHTHS:
                for (int i = 0; i < BAR; i += 2) {
                    put(w, r0 + i, CH_BASS, i % 8 == 6 ? root + 12 : root, INS_BASS,
                        VOL_BASS - (i % 4 ? 8 : 0));
                    put_off(w, r0 + i + 1, CH_BASS);
                }
                break;
            case BASS_SYNCOPATED: {
                const int rows[7] = {0, 3, 6, 8, 10, 12, 14};
                const int notes[7] = {root, root, root + 12, root, root, fifth, root + 12};
                for (int i = 0; i < 7; ++i) {
                    put(w, r0 + rows[i], CH_BASS, notes[i], INS_BASS, VOL_BASS);
                    if (i == 6 || rows[i + 1] - rows[i] > 2) put_off(w, r0 + rows[i] + 2, CH_BASS);
                }
                break;
            }
            case BASS_DRIVING: {
                const int steps[16] = {0, 0, 12, 0, 0, 12, 0, 0, 0, 0, 12, 0, 7, 0, 12, 0};
                for (int i = 0; i < BAR; ++i)
                    put(w, r0 + i, CH_BASS, root + steps[i], INS_BASS, VOL_BASS - (i % 4 ? 10 : 0));
                break;
            }
        }
    }
    put(w, w.stop_row, CH_BASS, XM_NOTE_OFF, 0, -1);
}

void write_pad(Writer& w, const Section& s) {
    for (int bar = 0; bar < 4; ++bar) {
        if (bar > 0 && std::strcmp(s.chords[bar], s.chords[bar - 1]) == 0) continue;  // held
        const Chord c = parse_chord(s.chords[bar]);
        for (int v = 0; v < 3; ++v)
            put(w, bar * BAR, CH_PAD + v, place(c.pcs[v], 45), INS_PAD, VOL_PAD, XM_EFFECT_SET_PANNING,
                PAN_PAD[v]);
    }
    for (int v = 0; v < 3; ++v) put(w, w.stop_row, CH_PAD + v, XM_NOTE_OFF, 0, -1);
}

void write_arp(Writer& w, const Section& s) {
    static const int ROLL[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    static const int WIDE[8] = {0, 2, 4, 5, 3, 1, 3, 5};
    static const int HALF[8] = {0, 1, 2, 4, 3, 2, 1, 2};
    if (s.arp == ARP_NONE) {
        put(w, 0, CH_ARP, XM_NOTE_OFF, 0, -1);  // releases what the previous section left
        return;
    }
    for (int bar = 0; bar < 4; ++bar) {
        const Chord c = parse_chord(s.chords[bar]);
        int tones[6];
        int low[3] = {place(c.pcs[0], 40), place(c.pcs[1], 40), place(c.pcs[2], 40)};
        std::sort(low, low + 3);
        for (int i = 0; i < 3; ++i) {
            tones[i] = low[i];
            tones[i + 3] = low[i] + 12;
        }
        const int step = s.arp == ARP_HALF ? 2 : 1;
        for (int i = 0; i < BAR; i += step) {
            const int k = i / step;
            const int index = s.arp == ARP_ROLL ? ROLL[k % 8] : s.arp == ARP_WIDE ? WIDE[k % 8] : HALF[k % 8];
            put(w, bar * BAR + i, CH_ARP, tones[index], INS_ARP, VOL_ARP + (i % 4 ? 0 : 6),
                XM_EFFECT_SET_PANNING, k % 2 ? PAN_ARP_RIGHT : PAN_ARP_LEFT);
        }
    }
}

void drum(Writer& w, int row, int channel, int instrument, int volume) {
    put(w, row, channel, COMPOSE_DRUM_NOTE, instrument, volume);
}

void write_drums(Writer& w, const Section& s) {
    for (int bar = 0; bar < 4; ++bar) {
        const int r0 = bar * BAR;
        const bool fill_bar = s.fill && bar == 3;
        for (int i = 0; i < BAR; ++i) {
            const int r = r0 + i;
            if (fill_bar && i >= 8) continue;
            switch (s.drums) {
                case DRUMS_NONE:
                    break;
                case DRUMS_INTRO:
                    if (i % 2 == 0) drum(w, r, CH_HAT, INS_HAT, i % 4 ? VOL_HAT : VOL_HAT - 10);
                    if (bar >= 2 && i % 8 == 0) drum(w, r, CH_KICK, INS_KICK, VOL_KICK - 10);
                    break;
                case DRUMS_BEAT:
                    if (i == 0 || i == 8 || (bar % 2 == 1 && i == 10))
                        drum(w, r, CH_KICK, INS_KICK, VOL_KICK);
                    if (i == 4 || i == 12) drum(w, r, CH_SNARE, INS_SNARE, VOL_SNARE);
                    if (i == 14)
                        drum(w, r, CH_HAT, INS_OPEN_HAT, VOL_OPEN_HAT);
                    else if (i % 2 == 0)
                        drum(w, r, CH_HAT, INS_HAT, i % 4 ? VOL_HAT : VOL_HAT - 10);
                    break;
                case DRUMS_BUSY: {
                    static const int HAT_ACCENT[4] = {-8, -16, 0, -16};
                    if (i == 0 || i == 6 || i == 8 || (bar % 2 == 1 && i == 11))
                        drum(w, r, CH_KICK, INS_KICK, VOL_KICK);
                    if (i == 4 || i == 12) drum(w, r, CH_SNARE, INS_SNARE, VOL_SNARE);
                    if (bar % 2 == 1 && i == 15) drum(w, r, CH_SNARE, INS_SNARE, VOL_SNARE - 20);
                    if (i == 6 || i == 14)
                        drum(w, r, CH_HAT, INS_OPEN_HAT, VOL_OPEN_HAT);
                    else
                        drum(w, r, CH_HAT, INS_HAT, VOL_HAT + HAT_ACCENT[i % 4]);
                    break;
                }
                case DRUMS_BUILD:
                    if (i % 4 == 0) drum(w, r, CH_KICK, INS_KICK, VOL_KICK - 24 + 6 * bar);
                    if (bar == 2 && i % 2 == 0) drum(w, r, CH_SNARE, INS_SNARE, 14 + i);
                    if (bar == 3) drum(w, r, CH_SNARE, INS_SNARE, 18 + 2 * i);
                    if (bar >= 1 && i % 2 == 0) drum(w, r, CH_HAT, INS_HAT, VOL_HAT - 12 + 3 * bar);
                    break;
                case DRUMS_FINAL:
                    if (bar < 2) {
                        if (i == 0 || i == 8) drum(w, r, CH_KICK, INS_KICK, VOL_KICK);
                        if (i == 8 || (bar == 1 && i >= 12))
                            drum(w, r, CH_SNARE, INS_SNARE, VOL_SNARE - 4 * (i == 8));
                        if (i % 2 == 0) drum(w, r, CH_HAT, INS_HAT, i % 4 ? VOL_HAT : VOL_HAT - 10);
                    } else if (bar == 2 && i == 0) {
                        drum(w, r, CH_KICK, INS_KICK, VOL_KICK);
                        drum(w, r, CH_CRASH, INS_CRASH, VOL_CRASH + 8);
                    }
                    break;
            }
        }
        if (fill_bar) {
            static const int FILL_ROWS[6] = {8, 10, 12, 13, 14, 15};
            for (int k = 0; k < 6; ++k) drum(w, r0 + FILL_ROWS[k], CH_SNARE, INS_SNARE, 26 + 4 * k);
            drum(w, r0 + 8, CH_KICK, INS_KICK, VOL_KICK);
            drum(w, r0 + 14, CH_KICK, INS_KICK, VOL_KICK - 10);
        }
    }
    if (s.crash) {
        drum(w, 0, CH_CRASH, INS_CRASH, VOL_CRASH);
        drum(w, 0, CH_KICK, INS_KICK, VOL_KICK);
    }
}

XmPattern arrange(const Section& s) {
    Writer w{xm_pattern(ROWS, CH_COUNT), s.stop_row, s.gain};
    write_drums(w, s);
    write_pad(w, s);
    write_bass(w, s);
    write_arp(w, s);
    write_lead(w, s);
    if (s.stop_row < ROWS) {
        put(w, s.stop_row, CH_LEAD, XM_NOTE_OFF, 0, -1);
        put(w, s.stop_row, CH_ECHO, XM_NOTE_OFF, 0, -1);
        put(w, s.stop_row, CH_ARP, XM_NOTE_OFF, 0, -1);
    }
    return w.pattern;
}

bool same_pattern(const XmPattern& a, const XmPattern& b) {
    if (a.rows != b.rows || a.cells.size() != b.cells.size()) return false;
    for (size_t i = 0; i < a.cells.size(); ++i) {
        const XmNote &x = a.cells[i], &y = b.cells[i];
        if (x.note != y.note || x.instrument != y.instrument || x.volume != y.volume ||
            x.effect != y.effect || x.param != y.param)
            return false;
    }
    return true;
}

}  // namespace

std::vector<ComposeVoice> compose_voices() {
    return {{"lead", CH_LEAD, 1}, {"echo", CH_ECHO, 1},  {"harmony", CH_HARMONY, 1}, {"bass", CH_BASS, 1},
            {"pad", CH_PAD, 3},   {"arp", CH_ARP, 1},    {"kick", CH_KICK, 1},       {"snare", CH_SNARE, 1},
            {"hat", CH_HAT, 1},   {"crash", CH_CRASH, 1}};
}

std::vector<std::array<ComposeChord, COMPOSE_BARS>> compose_chords() {
    std::vector<std::array<ComposeChord, COMPOSE_BARS>> chords;
    for (const Section& s : SONG) {
        std::array<ComposeChord, COMPOSE_BARS> bars;
        for (int bar = 0; bar < COMPOSE_BARS; ++bar) {
            const Chord c = parse_chord(s.chords[bar]);
            bars[bar] = {{c.pcs[0], c.pcs[1], c.pcs[2]}};
        }
        chords.push_back(bars);
    }
    return chords;
}

XmModule compose_solo(const XmModule& module, const ComposeVoice& voice) {
    XmModule solo = module;
    for (XmPattern& p : solo.patterns) {
        for (int row = 0; row < p.rows; ++row) {
            for (int channel = 0; channel < p.channels; ++channel) {
                if (channel < voice.first_channel || channel >= voice.first_channel + voice.channels)
                    xm_cell(p, row, channel) = XmNote{};
            }
        }
    }
    return solo;
}

XmModule compose_module() {
    XmModule m;
    m.name = "selivorna tumkari";
    m.tracker = "zt compose";
    m.channels = CH_COUNT;
    m.tempo = TEMPO;
    m.bpm = BPM;
    m.instruments = compose_instruments();
    for (const Section& s : SONG) {
        const XmPattern p = arrange(s);
        size_t number = 0;
        while (number < m.patterns.size() && !same_pattern(m.patterns[number], p)) ++number;
        if (number == m.patterns.size()) m.patterns.push_back(p);
        m.orders.push_back(static_cast<uint8_t>(number));
    }
    return m;
}
