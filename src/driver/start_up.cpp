// Start-up and shut-down: the checked services, the fixed order of every start step, the release.
#include <cstdlib>

#include "driver/intro.h"
#include "effects/clouds.h"
#include "effects/pointer.h"
#include "effects/scroller.h"
#include "platform/platform.h"
#include "scene.h"
#include "soundtrack/soundtrack.h"

bool start_intro() {
    if (!init_mouse() || !init_sprites() || !init_keyboard() || !init_sound()) {
        show_message("hoyt", "bi sakatlık var, kolon cd keyim yok");
        return false;
    }
    if (!init_quads()) {
        show_message("tüh", "direct3D olmuyor");
        return false;
    }
    enable_tiff_decoding();
    scroller_reset_slots();
    cloud_start();  // the run's first random draws
    scroller_build_text();
    soundtrack_load();
    if (!open_display(SCREEN_WIDTH, SCREEN_HEIGHT, 32, "Zorva Telik")) {
        show_message("Yoh", "açamadık o ekranı vah vah");
        return false;
    }
    load_assets();
    scroller_start();
    pointer_start();
    cloud_read_sprite_size();
    soundtrack_start();
    mountain_start();  // last, so the scene clock counts from the end of start-up
    return true;
}

void end_intro() {
    release_mouse();
    free_all_music();  // waits for each feeder before its module and buffer go
    release_sound();
    release_keyboard();
    close_display();
    free_quads();
    free_images();
}

void run_intro() {
    setup_platform();
    const bool started = start_intro();
    if (started) frame_loop();
    end_intro();
    // 0 after Escape, 1 after a start-up that failed or a lost display, 128 + n after signal n,
    // as shells expect.
    const int signal = ending_signal();
    std::exit(signal != 0 ? 128 + signal : started && !intro.display_lost ? 0 : 1);
}
