// The cloud field: random start, then per frame each cloud's pulse, bob, drift and respawn.
#include "effects/clouds.h"

#include <cmath>

#include "platform/platform.h"

CloudField clouds;

namespace {

constexpr int CLOUD_COLUMN_X = 1;               // left edge, pixels
constexpr int CLOUD_COLUMN_Y = 2;               // top edge before the bob, pixels
constexpr int CLOUD_COLUMN_SPEED = 3;           // pixels per frame leftwards
constexpr int CLOUD_COLUMN_WIDTH_PERCENT = 4;   // of the image's natural width
constexpr int CLOUD_COLUMN_HEIGHT_PERCENT = 5;  // of the image's natural height
constexpr int CLOUD_TRANSPARENCY_ROW = 2;       // this row's width percent is every cloud's transparency

float random_float(int max, int offset) { return static_cast<float>(random_int(max) + offset); }

}  // namespace

void cloud_start() {
    clouds.cloud_slots = SlotTable{};          // columns 0 and 6 stay 0 for the run
    for (auto& c : clouds.cloud_slots.rows) {  // five draws per cloud, in this order
        c[CLOUD_COLUMN_Y] = random_float(450, 100);
        c[CLOUD_COLUMN_X] = random_float(250, SCREEN_WIDTH);  // every cloud starts at or past the right edge
        c[CLOUD_COLUMN_SPEED] = random_float(10, 1);
        c[CLOUD_COLUMN_WIDTH_PERCENT] = random_float(150, 50);
        c[CLOUD_COLUMN_HEIGHT_PERCENT] = random_float(100, 50);
    }
}

void cloud_read_sprite_size() {
    clouds.cloud_sprite_width = sprite_width(SPRITE_CLOUD);
    clouds.cloud_sprite_height = sprite_height(SPRITE_CLOUD);
}

void cloud_step(int i) {
    float* c = clouds.cloud_slots.rows[i];
    float w = static_cast<float>(clouds.cloud_sprite_width);
    float h = static_cast<float>(clouds.cloud_sprite_height);

    // Sized and drawn from the place before the move; the one quad is shared, so its size is set
    // right before each cloud's draw. The height pulses by 3 px and the top bobs by 10 px with x.
    size_quad(SPRITE_CLOUD, round_even(c[CLOUD_COLUMN_WIDTH_PERCENT] / 100.0f * w),
              round_even(c[CLOUD_COLUMN_HEIGHT_PERCENT] / 100.0f * h +
                         std::sin(c[CLOUD_COLUMN_X] / 180.0f) * 3.0f));
    draw_quad(SPRITE_CLOUD, round_even(c[CLOUD_COLUMN_X]),
              round_even(c[CLOUD_COLUMN_Y] - std::sin(c[CLOUD_COLUMN_X] / 100.0f) * 10.0f),
              round_even(clouds.cloud_slots.rows[CLOUD_TRANSPARENCY_ROW][CLOUD_COLUMN_WIDTH_PERCENT]));

    c[CLOUD_COLUMN_X] = c[CLOUD_COLUMN_X] - c[CLOUD_COLUMN_SPEED];
    // Back to the right once the scaled image lies wholly left of the screen (unrounded width).
    if (c[CLOUD_COLUMN_X] < -(w * c[CLOUD_COLUMN_WIDTH_PERCENT] / 100.0f)) {
        c[CLOUD_COLUMN_X] = random_float(550, SCREEN_WIDTH);  // x first, then y
        c[CLOUD_COLUMN_Y] = random_float(550, 0);
    }
}
