// The soundtrack composition: its instruments, made by synthesis, and the arranged module.
#pragma once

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
