// A video made in the recorder itself from the frames and the sound as the run makes them:
// libavcodec's libx264 and AAC encoders and libavformat's MP4 muxer, on an encoder thread of their
// own, so nothing is stored on the way and the frame loop goes on while they work.
#pragma once

#include <cstdint>
#include <string>

struct VideoSettings {
    long frames_per_second = 60;  // kept frames per second: refresh rate over the interval...
    long interval = 1;            // ...between kept frames
    int crf = 18;                 // x264 constant rate factor: 0 lossless, 51 worst
};

// True when the libraries can make a video; else false and the reason.
bool video_available(std::string& error);
// Opens the encoders and path (emptying it) and starts the encoder thread; false and a message
// ("could not make the video ...") when it cannot. From then on the run's clean-up removes the
// file unless it is kept.
bool video_start(const std::string& path, const VideoSettings& settings, std::string& error);
// Converts an 800 x 600 XRGB frame (top byte ignored) to YUV and queues it; waits while every
// picture is still queued.
void video_frame(const uint32_t* xrgb);
// Queues frames stereo frames of 16-bit sound; waits while too much is queued.
void video_sound(const int16_t* samples, int frames);
// True once encoding or writing failed: the video cannot be made.
bool video_broken();
// Encodes what is queued and what the encoders hold, and closes the file; true when the video is
// whole, else false and a message. An interrupted run does not call it: its clean-up removes the
// file.
bool video_finish(std::string& error);
