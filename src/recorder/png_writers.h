// PNG frames written by worker threads while the intro goes on drawing the next ones.
#pragma once

#include <cstdint>
#include <string>

// Starts the workers; frames go to dir/frame-NNNNN.png.
void png_writers_start(const std::string& dir);
// Queues a copy of an 800 x 600 XRGB frame as file number (from 1); waits while every buffer is busy.
void png_writers_queue(const uint32_t* xrgb, long number);
// True once a frame could not be written (the run has failed).
bool png_writers_failed();
// Waits for every queued frame; false when any could not be written.
bool png_writers_finish();
