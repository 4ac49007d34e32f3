// The images, the same in every platform layer: decoded pictures by image number, each with the
// one copy resampled to the size it is drawn at and the texture that copies it, and the state of
// the 2D drawing pass. A layer makes and drops the textures and draws them.
#pragma once

#include <cstdint>

#include "platform/picture_decode.h"

constexpr int IMAGE_SLOTS = 256;  // image numbers 0 to 255

struct PictureJob;

struct BackdropImage {
    Picture picture;                 // the decoded pixels as the file holds them
    PictureJob* pending = nullptr;   // the pixels are still being decoded; picture has the size
    bool loaded = false;             // the number holds an image
    Picture scaled;                  // the picture resampled to scaled_w x scaled_h, when they differ
    int scaled_w = 0, scaled_h = 0;  // size the texture was last made at, pixels; 0: never made
    bool textured = false;           // the layer holds the image's texture at scaled_w x scaled_h
};

struct BackdropStore {
    BackdropImage images[IMAGE_SLOTS];  // by image number
    bool drawing = false;               // begin_drawing succeeded and end_drawing has not run
};
extern BackdropStore backdrop_store;

// Defined by each layer: makes image n's opaque texture from pixels, copied pixel for pixel at
// their size (false, with no texture, when it cannot), and drops the texture made last.
bool backdrop_texture_make(int n, const Picture& pixels);
void backdrop_texture_drop(int n);

// Decoded picture bytes held by the images.
int64_t images_held_bytes();
// Ends the 2D drawing pass (end_drawing, and what present_frame and begin_quads end).
void drawing_close();
// load_image for a layer whose textures take no side longer than max_texture_side; 0 while it
// has no renderer: the picture is then decoded up to 16384 pixels a side and no texture made.
int backdrop_load(int n, const char* path, int max_texture_side);
// Image n's pixels at w x h, resampled once where the sizes differ, its decode taken first; null
// when no texture could hold them at that size. No texture is made.
const Picture* backdrop_pixels(int n, int w, int h, int max_texture_side);
// Makes image n's texture at w x h unless it has it, from backdrop_pixels. False when it cannot
// be made.
bool backdrop_prepare(int n, int w, int h, int max_texture_side);
// Whether image n can be drawn at w x h in the open pass, its texture made for that size.
bool backdrop_ready(int n, int w, int h, int max_texture_side);
// Drops every image's texture; the images keep their pictures and sizes.
void backdrop_drop_textures();
