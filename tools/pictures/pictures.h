// The shipped pictures: letters, blank, glow, pointer, cloud, mountain and backdrop, and their files.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

// The scroller's letters a to z (drawn as capitals) and the blank letter, all of one height.
struct LetterSet {
    std::vector<RgbImage> letters;  // 26 pictures, a to z
    RgbImage blank;                 // the space: its width in the font, all pure black
};

// Renders the letters from the font file; false (with a message on stderr) when it cannot.
bool letters_draw(const char* font_path, LetterSet& out);

RgbImage glow_draw_picture();      // soft radiant blob on pure black
RgbImage pointer_draw_picture();   // bright four-pointed spark, centred
RgbImage cloud_draw_picture();     // soft white-and-grey cloud on pure black
RgbImage mountain_draw_picture();  // range silhouette, pure black sky above the ridge
RgbImage backdrop_draw_picture();  // 800 x 600 night sky with stars

// Writes an RGB Deflate (Compression 8) TIFF without alpha. False when the file cannot be written.
bool picture_write_tiff(const std::string& path, const RgbImage& image);
// Writes an 8-bit RGB PNG (for looking at the pictures). False when it cannot be written.
bool picture_write_png(const std::string& path, const RgbImage& image);

// A preview of the pictures as the scene keys and blends them, over the backdrop, with the raw
// pictures beneath on a checkerboard.
RgbImage sheet_compose(const LetterSet& letters, const RgbImage& glow, const RgbImage& pointer,
                       const RgbImage& cloud, const RgbImage& mountain, const RgbImage& backdrop);
