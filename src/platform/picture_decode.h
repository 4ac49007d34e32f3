// Decoding picture files held in memory into upright 8-bit RGBA pixels; needs no display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A decoded picture: width x height pixels, row by row from the top, 4 bytes each in the
// order red, green, blue, alpha.
struct Picture {
    int width = 0;              // pixels
    int height = 0;             // pixels
    std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

constexpr int64_t PICTURE_MAX_BYTES = 64 * 1024 * 1024;  // largest decoded picture accepted
constexpr size_t PICTURE_FILE_LIMIT = 64 * 1024 * 1024;  // larger picture files are refused unread
// All decoded pictures held at once, sprites and images together; a picture that would take the
// total past it is refused.
constexpr int64_t PICTURES_TOTAL_BYTES = 256 * 1024 * 1024;
// Recognises the data by its content (TIFF when tiff_enabled, BMP always) and decodes it at
// full size. False for unknown formats, refused TIFF compressions (6, 32946 and 34661),
// pictures whose side exceeds max_side or whose decoded size exceeds PICTURE_MAX_BYTES or
// max_bytes (refused before any pixel memory is allocated). A TIFF whose header reads but whose
// picture data cannot be decoded gives a picture of the stated size, transparent black where the
// data failed.
bool decode_picture(const uint8_t* data, size_t size, bool tiff_enabled, int max_side, Picture& out,
                    int64_t max_bytes = PICTURE_MAX_BYTES);
// The sprite colour key: pure black becomes alpha 0, every other colour alpha 255.
void apply_colour_key(Picture& picture);
// An averaging resample of the picture to w x h (each target pixel averages the source area
// under it); alpha is carried the same way.
Picture resample_picture(const Picture& picture, int w, int h);
