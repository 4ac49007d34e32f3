// The music service (not built yet: no module ever loads).
#include "soundtrack/music_service.h"

void setup_music() {}
int load_music(int, const char*) { return 0; }
int play_music(int) { return 0; }
int music_pattern(int) { return 0; }
void free_music(int) {}
void free_all_music() {}
