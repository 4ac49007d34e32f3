// The soundtrack's score: the voices that carry the harmony play tones of the chord of their bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compose.h"

namespace {

// Notes count from 1, so note 49 gives (49 - 1) % 12 = 0 and note 61 gives 0 as well: the octave
// is ignored. Empty cells and note-offs must be filtered out by the caller.
bool chord_tone(int note, const ComposeChord& chord) {
    const int pc = (note - 1) % 12;
    return std::find(std::begin(chord.tones), std::end(chord.tones), pc) != std::end(chord.tones);
}

// Walks the song in order and checks every note of the voice where it starts, and every note
// still held where a bar begins, against that bar's chord.
void expect_chord_tones(const XmModule& m, const ComposeVoice& voice) {
    // Chords are indexed by place in the order list, not by pattern, so a pattern used twice is
    // checked against each place's own chords. The size check guards that index.
    const auto chords = compose_chords();
    ASSERT_EQ(chords.size(), m.orders.size());
    // Lives outside the order loop so that a note held across a pattern boundary is still known in
    // the next pattern.
    std::vector<int> sounding(voice.channels, XM_NO_NOTE);
    int checked = 0;
    for (size_t order = 0; order < m.orders.size(); ++order) {
        XmPattern pattern = m.patterns[m.orders[order]];
        for (int row = 0; row < pattern.rows; ++row) {
            const ComposeChord& chord = chords[order][row / COMPOSE_BAR_ROWS];
            for (int v = 0; v < voice.channels; ++v) {
                const XmNote& cell = xm_cell(pattern, row, voice.first_channel + v);
                const bool struck = cell.note != XM_NO_NOTE && cell.note != XM_NOTE_OFF;
                if (cell.note == XM_NOTE_OFF) sounding[v] = XM_NO_NOTE;
                if (struck) sounding[v] = cell.note;
                // Runs after the note-off and the new note have updated sounding. A note struck
                // mid-bar and held into the next is checked twice: on its own row, and on the next
                // bar's first row against the new chord.
                if (sounding[v] == XM_NO_NOTE || (!struck && row % COMPOSE_BAR_ROWS != 0)) continue;
                ++checked;
                EXPECT_TRUE(chord_tone(sounding[v], chord))
                    << voice.name << ": note " << sounding[v] << " in order " << order << ", row " << row
                    << (struck ? "" : " (held)") << " is not a tone of the bar's chord";
            }
        }
    }
    // Without this, a voice with no notes would pass because nothing was compared.
    EXPECT_GT(checked, 0) << voice.name << " plays nothing";
}

}  // namespace

TEST(SoundtrackScore, HarmonyAndAccompanimentPlayTonesOfTheirBarsChord) {
    const XmModule m = compose_module();
    for (const std::string name : {"harmony", "bass", "pad", "arp"}) {
        SCOPED_TRACE(name);
        // Kept in a local because the iterator found below points into it.
        const auto voices = compose_voices();
        const auto voice =
            std::find_if(voices.begin(), voices.end(), [&](const ComposeVoice& v) { return v.name == name; });
        ASSERT_NE(voice, voices.end());
        expect_chord_tones(m, *voice);
    }
}

// A stem keeps its voice's cells and nothing of the others: what the mix is measured with.
TEST(SoundtrackScore, SoloKeepsOneVoice) {
    const XmModule m = compose_module();
    for (const ComposeVoice& voice : compose_voices()) {
        SCOPED_TRACE(voice.name);
        const XmModule solo = compose_solo(m, voice);
        ASSERT_EQ(solo.patterns.size(), m.patterns.size());
        int kept = 0;
        for (size_t p = 0; p < m.patterns.size(); ++p) {
            for (size_t i = 0; i < m.patterns[p].cells.size(); ++i) {
                // Cells lie row by row, so the remainder is the channel: with 4 channels, cell 9
                // is row 2, channel 1.
                const int channel = static_cast<int>(i) % m.channels;
                const XmNote& a = m.patterns[p].cells[i];
                const XmNote& b = solo.patterns[p].cells[i];
                const bool own =
                    channel >= voice.first_channel && channel < voice.first_channel + voice.channels;
                // Outside the voice's channels every field must be blank, so a stray effect
                // without a note fails too.
                const XmNote expected = own ? a : XmNote{};
                EXPECT_TRUE(b.note == expected.note && b.instrument == expected.instrument &&
                            b.volume == expected.volume && b.effect == expected.effect &&
                            b.param == expected.param);
                // Counts the voice's own non-empty notes, note-offs included, so an empty stem
                // cannot pass.
                kept += own && a.note != XM_NO_NOTE;
            }
        }
        EXPECT_GT(kept, 0);
    }
}
