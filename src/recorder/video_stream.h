// A video made by the ffmpeg program from the frames and the sound as the run makes them: raw
// frames go through one pipe and the sound through another, so nothing is stored on the way.
#pragma once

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
// True once ffmpeg stopped taking the streams: the video cannot be made.
bool video_broken();
// Ends both streams and waits for ffmpeg; true when it made the video. The run's clean-up ends
// ffmpeg and removes the file when the run fails or is interrupted.
bool video_finish();
