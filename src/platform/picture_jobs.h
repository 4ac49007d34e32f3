// Picture pixels decoded on worker threads: load_sprite and load_image read and check a picture's
// header themselves (their result depends on nothing else) and hand its pixels over here, so that
// start-up goes on with the display and the first frame while they decode. What needs the pixels
// takes them, waiting first for every decode started before.
#pragma once

#include <memory>

#include "platform/picture_decode.h"

struct PictureJob;

// Hands the decode of the pixels to a worker; picture has the size decode_picture_start gave and
// keyed says whether the sprite colour key is applied to them. Null, with rest left as it was,
// when no worker can be had: the caller then decodes them itself.
PictureJob* picture_job_start(std::unique_ptr<PictureDecode>& rest, const Picture& picture, bool keyed);
// The decoded picture of the job, which ends with it.
Picture picture_job_take(PictureJob* job);
// Waits for every decode started and writes what libtiff reported during them to standard error,
// in the order they were started. show_message calls it first, so that those reports come before
// its text, as they would after a decode at load.
void pictures_settle();
