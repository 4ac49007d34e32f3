// A video made by the ffmpeg program from the frames and the sound as the run makes them: raw
// frames go through one pipe and the sound through another, so nothing is stored on the way.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct VideoSettings {
    long frames_per_second = 60;  // kept frames per second: refresh rate over the interval...
    long interval = 1;            // ...between kept frames
    int crf = 18;                 // x264 constant rate factor: 0 lossless, 51 worst
};

// Starts ffmpeg writing path; false and a reason when it cannot run.
bool video_start(const std::string& path, const VideoSettings& settings, std::string& error);
// Queues a copy of an 800 x 600 XRGB frame (top byte ignored); waits while every buffer is busy.
void video_frame(const uint32_t* xrgb);
// Queues frames stereo frames of 16-bit sound.
void video_sound(const int16_t* samples, int frames);
// Ends both streams and waits for ffmpeg; false when the video could not be made (then it is
// removed).
bool video_finish();
// Ends ffmpeg at once and removes what it wrote; for failures and signals.
void video_abort();
// The ffmpeg process while it runs, else -1.
pid_t video_process();
