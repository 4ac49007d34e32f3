// Reading a picture file into decoded pixels within the pictures' budget, for sprites and images
// alike, in every platform layer.
#pragma once

#include <cstdint>

#include "platform/picture_decode.h"
#include "platform/picture_jobs.h"

// Defined by each layer: whether enable_tiff_decoding has run, and what PICTURES_TOTAL_BYTES leaves
// for one more picture beside the sprites' and images' pictures held now.
bool tiff_decoding_enabled();
int64_t pictures_budget_left();

// Reads and decodes the file at path into picture, no side longer than max_side, within the
// budget left once the caller has freed what the picture replaces. False when it cannot be read
// or decoded, or holds no pixel.
bool picture_load(const char* path, int max_side, Picture& picture);
// picture_load whose pixels may still be on their way: picture gets its size, and pending the job
// decoding the pixels (picture_job_take gives them) or null when they are there already. keyed
// applies the sprite colour key to them.
bool picture_load_start(const char* path, int max_side, bool keyed, Picture& picture, PictureJob*& pending);
