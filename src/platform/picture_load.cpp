// Picture files read and decoded for sprites and images.
#include "platform/picture_load.h"

#include <vector>

#include "platform/file_read.h"

// Reads a picture file whole and decodes it within max_side and the remaining picture budget,
// either completely or with a TIFF's pixels left to a worker.
bool picture_load(const char* path, int max_side, Picture& picture) {
    std::vector<uint8_t> data;
    return read_whole_file(path, PICTURE_FILE_LIMIT, 0, data) == FILE_READ_OK &&
           decode_picture(data.data(), data.size(), tiff_decoding_enabled(), max_side, picture,
                          pictures_budget_left()) &&
           picture.width >= 1 && picture.height >= 1;
}

bool picture_load_start(const char* path, int max_side, bool keyed, Picture& picture, PictureJob*& pending) {
    pending = nullptr;
    std::vector<uint8_t> data;
    std::unique_ptr<PictureDecode> rest;
    // pictures_settle runs before libtiff reports on this header, so reports from decodes started
    // earlier come out first.
    if (read_whole_file(path, PICTURE_FILE_LIMIT, 0, data) != FILE_READ_OK ||
        !decode_picture_start(std::move(data), tiff_decoding_enabled(), max_side, picture,
                              pictures_budget_left(), pictures_settle, rest) ||
        picture.width < 1 || picture.height < 1) {
        picture = Picture();
        return false;
    }
    if (rest) pending = picture_job_start(rest, picture, keyed);
    // Here picture holds only its size; the worker applies the colour key itself.
    if (pending) return true;
    // Without a worker rest is still set; a BMP never sets it and already has its pixels.
    if (rest) decode_picture_finish(*rest, picture);
    if (keyed) apply_colour_key(picture);
    return true;
}
