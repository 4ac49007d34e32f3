// The frame loop: one turn shows the previous frame and draws the next, layer by layer.
#include "driver/intro.h"
#include "effects/clouds.h"
#include "effects/pointer.h"
#include "effects/scroller.h"
#include "platform/platform.h"
#include "scene.h"
#include "soundtrack/soundtrack.h"

Intro intro;

bool frame_turn() {
    if (!present_frame()) {
        // The display could not be restored: it would stay dark and deaf to Escape for good.
        intro.display_lost = true;
        show_message("Zorva Telik", "the display was lost and could not be restored");
        return true;
    }
    soundtrack_watch();  // clears the back buffer
    draw_backdrop();
    scene_clock_check();
    read_keyboard();
    pointer_update();
    scroller_emit();
    soundtrack_restart();
    if (begin_quads()) {
        mountain_draw();
        pointer_draw();
        scroller_advance();
        for (int row = 0; row < SLOT_ROWS; ++row) {
            scroller_draw_slot(row);  // letter i lies under cloud i, cloud i under letter i + 1
            cloud_step(row);
        }
        glow_draw();
        end_quads();
    }
    return key_pressed(KEY_ESCAPE) != 0 || ending_signal() != 0;  // a signal ends it as Escape does
}

void frame_loop() {
    while (!frame_turn()) {
    }
}
