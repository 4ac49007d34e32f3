// Fuzz target: a picture file as load_sprite and load_image take it: recognition, decoding with
// the size caps, then the sprite colour key or a resample of the decoded picture.
#include <cstddef>
#include <cstdint>

#include "guarded_copy.h"
#include "platform/picture_decode.h"

namespace {

constexpr int MAX_SIDE = 16384;  // the largest texture side a renderer reports on this machine

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GuardedCopy copy = guarded_copy(data, size, 0);
    Picture picture;
    if (decode_picture(copy.data, size, true, MAX_SIDE, picture)) {
        // The two ways the program uses a picture, one per input (chosen by its last byte): a
        // sprite takes the colour key, a background image is resampled to the size it is drawn
        // at (here a small one taken from the source's, so uneven factors are covered).
        if (data[size - 1] & 1) {
            apply_colour_key(picture);
        } else {
            const int w = 1 + picture.width % 37;
            const int h = 1 + picture.height % 23;
            Picture small = resample_picture(picture, w, h);
            if (small.width != w || small.height != h) __builtin_trap();
        }
    }
    guarded_release(copy);
    return 0;
}
