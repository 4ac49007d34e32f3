// The soundtrack: the module played for the whole run, its restart at the song's end and the beat
// flash that picks each frame's clear colour.
#include "soundtrack/soundtrack.h"

#include <cstdint>
#include <string>

#include "platform/platform.h"

constexpr int SOUNDTRACK_MUSIC = 0;                                     // music number of the module
constexpr const char* SOUNDTRACK_FILE = "fonts\\selivorna-tumkari.xm";  // looked up under data_folders()
constexpr int SONG_END_PATTERN = 255;                      // music_pattern once the song has ended
constexpr uint32_t FLASH_COLOUR = 0xFFFFFF;                // white
constexpr uint32_t NIGHT_COLOUR = 0 | 20 << 8 | 50 << 16;  // red 0, green 20, blue 50

Soundtrack soundtrack;

void soundtrack_load() {
    if (load_music(SOUNDTRACK_MUSIC, SOUNDTRACK_FILE)) return;
    // The message goes on to say where the module was looked for.
    std::string text = "müzik nerde?!\n\nLooked for fonts/selivorna-tumkari.xm in:\n";
    text += data_folders();
    show_message("lan!", text.c_str());
}

void soundtrack_start() {
    play_music(SOUNDTRACK_MUSIC);
    soundtrack.last_pattern = music_pattern(SOUNDTRACK_MUSIC);
}

void soundtrack_watch() {
    soundtrack.current_pattern = music_pattern(SOUNDTRACK_MUSIC);
    if (soundtrack.current_pattern != soundtrack.last_pattern) {
        clear_frame(FLASH_COLOUR);
        soundtrack.last_pattern = soundtrack.current_pattern;
    } else {
        clear_frame(NIGHT_COLOUR);
    }
}

// last_pattern stays 255, so the first reading of the new run flashes as well.
void soundtrack_restart() {
    if (soundtrack.current_pattern != SONG_END_PATTERN) return;
    free_music(SOUNDTRACK_MUSIC);
    load_music(SOUNDTRACK_MUSIC, SOUNDTRACK_FILE);
    play_music(SOUNDTRACK_MUSIC);
}
