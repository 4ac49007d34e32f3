// Picture files read and decoded for sprites and images.
#include "platform/picture_load.h"

#include <vector>

#include "platform/file_read.h"

bool picture_load(const char* path, int max_side, Picture& picture) {
    std::vector<uint8_t> data;
    return read_whole_file(path, PICTURE_FILE_LIMIT, 0, data) == FILE_READ_OK &&
           decode_picture(data.data(), data.size(), tiff_decoding_enabled(), max_side, picture,
                          pictures_budget_left()) &&
           picture.width >= 1 && picture.height >= 1;
}
