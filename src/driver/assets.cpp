// The picture files: every sprite with its quad, and the backdrop copied under each frame.
#include "driver/intro.h"
#include "platform/platform.h"
#include "scene.h"

void load_assets() {
    // Letter n is file "a" + n: "a" to "z", then "{" for the blank letter.
    char path[] = "fonts\\?.tif";
    for (int n = 0; n <= SPRITE_SPACE; ++n) {
        path[6] = static_cast<char>('a' + n);
        load_sprite(n, path, SPRITE_TEXTURE_MODE);
        create_quad(n, n);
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
