// The picture files: every sprite with its quad, and the backdrop copied under each frame.
#include "driver/intro.h"
#include "driver/intro_types.h"
#include "platform/platform.h"

void load_assets() {
    // Letter paths are built character by character: "a" to "z", then "{" for the blank letter.
    char path[] = "fonts\\?.tif";
    for (int c = 97; c <= 123; ++c) {
        path[6] = static_cast<char>(c);
        load_sprite(c - 97, path, SPRITE_TEXTURE_MODE);
        create_quad(c - 97, c - 97);
    }
    load_sprite(SPRITE_GLOW, "fonts\\bib5.tif", SPRITE_TEXTURE_MODE);
    load_sprite(SPRITE_POINTER, "fonts\\sup4.tif", SPRITE_TEXTURE_MODE);
    load_sprite(SPRITE_CLOUD, "fonts\\bulut1.tif", SPRITE_TEXTURE_MODE);
    create_quad(SPRITE_GLOW, SPRITE_GLOW);
    create_quad(SPRITE_POINTER, SPRITE_POINTER);
    create_quad(SPRITE_CLOUD, SPRITE_CLOUD);
    load_sprite(SPRITE_MOUNTAIN, "fonts\\dag.tif", SPRITE_TEXTURE_MODE);
    create_quad(SPRITE_MOUNTAIN, SPRITE_MOUNTAIN);
    set_quad_filtering(1);
    load_image(BACKDROP_IMAGE, "fonts/grad1.tif");
}

void draw_backdrop() {
    begin_drawing(BACK_BUFFER);
    draw_image_scaled(BACKDROP_IMAGE, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    end_drawing();
}
