// Decoding picture files held in memory into upright 8-bit RGBA pixels; needs no display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
// A TIFF whose header decode_picture_start read and accepted, with everything its pixels are decoded
// from later, possibly on another thread: the file's bytes, libtiff's open handle on them, and
// where libtiff's reports go meanwhile.
struct PictureDecode {
    std::vector<uint8_t> owned;         // the whole file, when the decode holds it itself
    const uint8_t* data = nullptr;      // the whole file: owned's bytes or the caller's
    uint64_t size = 0;                  // bytes in the file
    uint64_t position = 0;              // libtiff's read position (may lie past the end)
    struct tiff* tiff = nullptr;        // libtiff's handle, open on data
    void (*before_report)() = nullptr;  // called before a report is written, while not kept
    bool keep_reports = false;          // reports go to `reports` instead of standard error
    std::string reports;                // the kept reports, each ending in a line break
    PictureDecode() = default;
    PictureDecode(const PictureDecode&) = delete;
    PictureDecode& operator=(const PictureDecode&) = delete;
    ~PictureDecode();
};
constexpr size_t PICTURE_REPORTS_KEPT = 64 * 1024;  // kept report text; past it they are written
// The first half of decode_picture, on the file's bytes: the same result, and out holds the
// picture's size, but a TIFF's pixels are left to decode_picture_finish: `rest` is then set and
// out.rgba empty (BMP pictures are decoded whole). before_report (may be null) is called before
// libtiff reports anything on the way, the reports going to standard error as decode_picture's do.
bool decode_picture_start(std::vector<uint8_t>&& data, bool tiff_enabled, int max_side, Picture& out,
                          int64_t max_bytes, void (*before_report)(), std::unique_ptr<PictureDecode>& rest);
// Decodes the pixels of a picture decode_picture_start left pending into out (of the size that
// call gave), as decode_picture would have, and closes the file. Any one thread.
void decode_picture_finish(PictureDecode& rest, Picture& out);
// The sprite colour key: pure black becomes alpha 0, every other colour alpha 255.
void apply_colour_key(Picture& picture);
// An averaging resample of the picture to w x h (each target pixel averages the source area
// under it); alpha is carried the same way.
Picture resample_picture(const Picture& picture, int w, int h);
