// The soundtrack composition: its instruments, made by synthesis, and the arranged module.
#pragma once

#include <array>
#include <vector>

#include "tools/xm/xm_writer.h"

// Instrument numbers as used in the patterns (1-based, as in the file).
enum ComposeInstrument : uint8_t {
    INS_LEAD = 1,
    INS_BASS,
    INS_PAD,
    INS_ARP,
    INS_KICK,
    INS_SNARE,
    INS_HAT,
    INS_OPEN_HAT,
    INS_CRASH,
    INS_COUNT = INS_CRASH  // number of instruments
};

// Drum instruments sound as made when played at this note.
constexpr uint8_t COMPOSE_DRUM_NOTE = XM_NOTE_C4;

// The instruments, in the order of ComposeInstrument.
std::vector<XmInstrument> compose_instruments();

// The whole module: instruments, patterns and order list.
XmModule compose_module();

// A voice of the arrangement: the channels it plays on.
struct ComposeVoice {
    const char* name;   // "lead", "bass", ...
    int first_channel;  // its first channel
    int channels;       // how many channels from the first
};
std::vector<ComposeVoice> compose_voices();

// The chord of a bar as pitch classes (0 = C): root, third, fifth.
struct ComposeChord {
    int tones[3];
};
// Bars per pattern, and the chord of every bar of the song: one entry of four per order.
constexpr int COMPOSE_BARS = 4;
constexpr int COMPOSE_BAR_ROWS = 16;
std::vector<std::array<ComposeChord, COMPOSE_BARS>> compose_chords();

// The module with only one voice left sounding: every other channel's cells emptied.
XmModule compose_solo(const XmModule& module, const ComposeVoice& voice);
