// The video stream: the frame loop converts each kept frame straight from the renderer's buffer
// into one of a few YUV pictures and queues it with the sound; an encoder thread hands them to
// libx264 and the AAC encoder and the packets to the MP4 muxer. The frame loop waits only when
// every picture is still queued.
//
// The encoder runs in the recorder (libavcodec and libavformat, opened once a video is asked for:
// av_calls.h) rather than as the ffmpeg program: a frame
// goes to the encoder in memory, as 1.5 bytes a pixel, instead of being copied into a buffer and
// written through a pipe that the program reads and copies again; the encoder's own threads still
// run beside the frame loop. The settings are the ones the program would use for the same command
// line (libx264 at preset medium with its own thread count, the native AAC encoder), so the video
// is made at the encoder's speed; and there is no child process to end when the run fails.
#include "recorder/video_stream.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "recorder/av_calls.h"
#include "recorder/cleanup.h"
#include "recorder/yuv_frames.h"

namespace {

constexpr int FRAME_WIDTH = YUV_WIDTH, FRAME_HEIGHT = 600;
constexpr int PICTURES = 4;  // one being encoded, the others filled meanwhile
constexpr int SOUND_RATE_HZ = 44100;
constexpr int64_t SOUND_BIT_RATE = 192000;
// Sound waiting for the encoder thread while it is busy with a picture, at most: beyond it the
// frame loop waits too.
constexpr size_t SOUND_WAITING_MOST = 1 << 20;  // bytes, about 6 s

// A frame or a block of sound for the encoder thread, in the order the run made them.
struct VideoWork {
    int picture = -1;            // index of a queued picture, or -1 for sound
    std::vector<int16_t> sound;  // interleaved stereo
};

struct VideoStream {
    std::string path;                  // the video file
    AVFormatContext* muxer = nullptr;  // the MP4 file
    AVCodecContext* video = nullptr;   // libx264
    AVCodecContext* audio = nullptr;   // AAC
    AVStream* video_out = nullptr;     // the muxer's streams
    AVStream* audio_out = nullptr;
    AVPacket* packet = nullptr;      // encoded packets, one at a time
    AVFrame* sound = nullptr;        // the AAC encoder's frame being filled
    int sound_filled = 0;            // samples in it
    int64_t sound_pts = 0;           // samples handed to the AAC encoder
    int64_t picture_pts = 0;         // pictures handed to libx264
    std::vector<AVFrame*> pictures;  // YUV pictures, PICTURES of them
    std::deque<int> free_pictures;   // ready for the next frame
    std::deque<VideoWork> work;      // waiting for the encoder thread, oldest first
    size_t sound_waiting = 0;        // bytes of sound in work
    std::thread encoder;             // takes the work
    std::mutex lock;                 // guards the queues and flags
    std::condition_variable freed;   // a picture or sound was taken, or the encoder failed
    std::condition_variable queued;  // work was queued or the stream is closing
    bool closing = false;            // nothing more will be queued
    bool failed = false;             // the video cannot be made; error says why
    std::string error;
};

VideoStream stream;
const AvCalls* av = nullptr;  // the encoding libraries, once opened

std::string reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av->av_strerror(code, text, sizeof text);
    return text;
}

// With the lock held: the first failure is the one reported.
void fail_locked(const std::string& what) {
    if (!stream.failed) stream.error = what;
    stream.failed = true;
    stream.freed.notify_all();
}

// Hands every packet the encoder has ready to the muxer; 0 or an error code.
int write_packets(AVCodecContext* encoder, AVStream* out) {
    for (;;) {
        int got = av->avcodec_receive_packet(encoder, stream.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
        if (got < 0) return got;
        av->av_packet_rescale_ts(stream.packet, encoder->time_base, out->time_base);
        stream.packet->stream_index = out->index;
        // The muxer takes the packet's data; packets of the two streams are put in time order.
        if ((got = av->av_interleaved_write_frame(stream.muxer, stream.packet)) < 0) return got;
    }
}

// Encodes a frame, or flushes the encoder with none; 0 or an error code.
int encode(AVCodecContext* encoder, AVStream* out, const AVFrame* frame) {
    const int sent = av->avcodec_send_frame(encoder, frame);
    return sent < 0 ? sent : write_packets(encoder, out);
}

// Encodes the sound frame, as much of it as is filled; 0 or an error code.
int encode_sound() {
    const int frame_size = stream.audio->frame_size;
    if (stream.sound_filled < frame_size &&
        !(stream.audio->codec->capabilities &
          (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE))) {
        // An encoder that takes whole frames only gets the last one filled up with silence.
        for (int c = 0; c < 2; ++c)
            std::fill_n(reinterpret_cast<float*>(stream.sound->data[c]) + stream.sound_filled,
                        frame_size - stream.sound_filled, 0.0f);
        stream.sound_filled = frame_size;
    }
    stream.sound->nb_samples = stream.sound_filled;
    stream.sound->pts = stream.sound_pts;
    stream.sound_pts += stream.sound_filled;
    stream.sound_filled = 0;
    const int result = encode(stream.audio, stream.audio_out, stream.sound);
    stream.sound->nb_samples = frame_size;
    return result;
}

// Adds interleaved 16-bit stereo to the AAC encoder's planar float frames; 0 or an error code.
int add_sound(const std::vector<int16_t>& samples) {
    const int frame_size = stream.audio->frame_size;
    for (size_t at = 0; at < samples.size();) {
        if (stream.sound_filled == 0) {
            const int writable = av->av_frame_make_writable(stream.sound);
            if (writable < 0) return writable;
        }
        auto* left = reinterpret_cast<float*>(stream.sound->data[0]) + stream.sound_filled;
        auto* right = reinterpret_cast<float*>(stream.sound->data[1]) + stream.sound_filled;
        const int n =
            std::min<int>(frame_size - stream.sound_filled, static_cast<int>((samples.size() - at) / 2));
        for (int i = 0; i < n; ++i, at += 2) {
            left[i] = static_cast<float>(samples[at]) * (1.0f / 32768);
            right[i] = static_cast<float>(samples[at + 1]) * (1.0f / 32768);
        }
        stream.sound_filled += n;
        if (stream.sound_filled == frame_size) {
            const int result = encode_sound();
            if (result < 0) return result;
        }
    }
    return 0;
}

void run_encoder() {
    pthread_setname_np(pthread_self(), "video-encoder");
    for (;;) {
        VideoWork next;
        {
            std::unique_lock<std::mutex> hold(stream.lock);
            stream.queued.wait(hold, [] { return !stream.work.empty() || stream.closing || stream.failed; });
            if (stream.failed || stream.work.empty()) return;
            next = std::move(stream.work.front());
            stream.work.pop_front();
            stream.sound_waiting -= next.sound.size() * sizeof(int16_t);
            if (next.picture < 0) stream.freed.notify_all();
        }
        // An interrupted run removes the file: nothing more is encoded into it.
        if (cleanup_interrupted()) return;
        int result = 0;
        if (next.picture >= 0) {
            AVFrame* picture = stream.pictures[static_cast<size_t>(next.picture)];
            picture->pts = stream.picture_pts++;
            result = encode(stream.video, stream.video_out, picture);
            std::lock_guard<std::mutex> hold(stream.lock);
            stream.free_pictures.push_back(next.picture);
            stream.freed.notify_all();
        } else {
            result = add_sound(next.sound);
        }
        if (result < 0) {
            std::lock_guard<std::mutex> hold(stream.lock);
            fail_locked("encoding or writing it failed: " + reason(result));
            return;
        }
    }
}

// A YUV picture of the frame's size; false when there was no memory for it.
bool new_picture(AVFrame* picture) {
    av->av_frame_unref(picture);
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = FRAME_WIDTH;
    picture->height = FRAME_HEIGHT;
    return av->av_frame_get_buffer(picture, 0) == 0;
}

void release() {
    if (stream.muxer) {
        av->avio_closep(&stream.muxer->pb);
        av->avformat_free_context(stream.muxer);
        stream.muxer = nullptr;
    }
    av->avcodec_free_context(&stream.video);
    av->avcodec_free_context(&stream.audio);
    av->av_packet_free(&stream.packet);
    av->av_frame_free(&stream.sound);
    for (AVFrame*& picture : stream.pictures) av->av_frame_free(&picture);
    stream.pictures.clear();
}

// Opens an encoder with the muxer's header placement; 0 or an error code.
int open_encoder(AVCodecContext* encoder, const AVCodec* codec, const AVOutputFormat* format) {
    if (format->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return av->avcodec_open2(encoder, codec, nullptr);
}

// Sets up the encoders, the file and its header; "" or what went wrong.
std::string open_stream(const std::string& path, const VideoSettings& settings) {
    const AVCodec* x264 = av->avcodec_find_encoder_by_name("libx264");
    const AVCodec* aac = av->avcodec_find_encoder_by_name("aac");
    if (!x264) return "this libavcodec has no libx264 encoder";
    if (!aac) return "this libavcodec has no AAC encoder";
    const AVOutputFormat* mp4 = av->av_guess_format("mp4", nullptr, nullptr);
    if (!mp4) return "this libavformat has no MP4 muxer";
    stream.video = av->avcodec_alloc_context3(x264);
    stream.audio = av->avcodec_alloc_context3(aac);
    stream.packet = av->av_packet_alloc();
    stream.sound = av->av_frame_alloc();
    if (!stream.video || !stream.audio || !stream.packet || !stream.sound) return "out of memory";

    // H.264 at the frame rate of the kept frames; the thread count and everything not named here
    // are libx264's own for preset medium.
    AVCodecContext* v = stream.video;
    av->av_reduce(&v->framerate.num, &v->framerate.den, settings.frames_per_second, settings.interval,
                  INT32_MAX);
    v->time_base = av_inv_q(v->framerate);
    v->width = FRAME_WIDTH;
    v->height = FRAME_HEIGHT;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    v->sample_aspect_ratio = {1, 1};
    // What the converter makes, so that players show the colours the renderer drew.
    v->color_range = AVCOL_RANGE_MPEG;
    v->colorspace = AVCOL_SPC_SMPTE170M;
    v->color_primaries = AVCOL_PRI_SMPTE170M;
    v->color_trc = AVCOL_TRC_SMPTE170M;
    v->chroma_sample_location = AVCHROMA_LOC_CENTER;
    v->thread_count = 0;  // libx264 chooses from the cores
    av->av_opt_set(v->priv_data, "preset", "medium", 0);
    av->av_opt_set_double(v->priv_data, "crf", settings.crf, 0);
    int result = open_encoder(v, x264, mp4);
    if (result < 0) return "libx264 would not start: " + reason(result);

    AVCodecContext* a = stream.audio;
    a->sample_fmt = AV_SAMPLE_FMT_FLTP;
    a->sample_rate = SOUND_RATE_HZ;
    a->time_base = {1, SOUND_RATE_HZ};
    a->bit_rate = SOUND_BIT_RATE;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av->av_channel_layout_copy(&a->ch_layout, &stereo);
    if ((result = open_encoder(a, aac, mp4)) < 0) return "the AAC encoder would not start: " + reason(result);
    stream.sound->format = a->sample_fmt;
    stream.sound->sample_rate = a->sample_rate;
    stream.sound->nb_samples = a->frame_size;
    av->av_channel_layout_copy(&stream.sound->ch_layout, &a->ch_layout);
    if (av->av_frame_get_buffer(stream.sound, 0) < 0) return "out of memory";
    for (int i = 0; i < PICTURES; ++i) {
        stream.pictures.push_back(av->av_frame_alloc());
        if (!stream.pictures.back() || !new_picture(stream.pictures.back())) return "out of memory";
        stream.free_pictures.push_back(i);
    }

    if ((result = av->avformat_alloc_output_context2(&stream.muxer, mp4, nullptr, nullptr)) < 0)
        return "no MP4 muxer: " + reason(result);
    // No library version in the file: the same run makes the same bytes.
    stream.muxer->flags |= AVFMT_FLAG_BITEXACT;
    stream.video_out = av->avformat_new_stream(stream.muxer, nullptr);
    stream.audio_out = av->avformat_new_stream(stream.muxer, nullptr);
    if (!stream.video_out || !stream.audio_out) return "out of memory";
    for (auto [encoder, out] : {std::pair{v, stream.video_out}, std::pair{a, stream.audio_out}}) {
        if ((result = av->avcodec_parameters_from_context(out->codecpar, encoder)) < 0) return reason(result);
        out->time_base = encoder->time_base;
    }
    stream.video_out->avg_frame_rate = v->framerate;
    // The file protocol takes the path as it is: no name is read as another protocol ("http:...").
    if ((result = av->avio_open(&stream.muxer->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE)) < 0)
        return reason(result);
    // From here on a failed or interrupted run removes what was written.
    cleanup_output(path);
    if ((result = av->avformat_write_header(stream.muxer, nullptr)) < 0) return reason(result);
    return "";
}

std::string failure(const std::string& why) {
    return "could not make the video \"" + stream.path + "\": " + why;
}

}  // namespace

bool video_available(std::string& error) {
    if (!av && !(av = av_calls(error))) return false;
    if (!av->avcodec_find_encoder_by_name("libx264")) {
        error = "this libavcodec has no libx264 encoder, so no video can be made";
        return false;
    }
    return true;
}

bool video_start(const std::string& path, const VideoSettings& settings, std::string& error) {
    if (!av && !(av = av_calls(error))) return false;
    av->av_log_set_level(AV_LOG_ERROR);
    stream.path = path;
    const std::string why = open_stream(path, settings);
    if (!why.empty()) {
        release();
        error = failure(why);
        return false;
    }
    stream.encoder = std::thread(run_encoder);
    return true;
}

void video_frame(const uint32_t* xrgb) {
    std::unique_lock<std::mutex> hold(stream.lock);
    // An encoder that stops taking frames must not hold the run past a signal.
    while (!stream.freed.wait_for(hold, std::chrono::milliseconds(50),
                                  [] { return !stream.free_pictures.empty() || stream.failed; }))
        if (cleanup_interrupted()) return;
    if (stream.failed) return;
    const int index = stream.free_pictures.front();
    stream.free_pictures.pop_front();
    hold.unlock();
    // The encoder gave back its reference to the picture before it was freed; a new buffer
    // otherwise.
    AVFrame* picture = stream.pictures[static_cast<size_t>(index)];
    const bool ready = av->av_frame_is_writable(picture) || new_picture(picture);
    if (ready)
        yuv_from_xrgb(xrgb, FRAME_HEIGHT, picture->data[0], picture->linesize[0], picture->data[1],
                      picture->linesize[1], picture->data[2], picture->linesize[2]);
    hold.lock();
    if (!ready) {
        stream.free_pictures.push_back(index);
        fail_locked("out of memory");
        return;
    }
    stream.work.push_back({index, {}});
    stream.queued.notify_one();
}

void video_sound(const int16_t* samples, int frames) {
    if (frames <= 0) return;
    const size_t bytes = static_cast<size_t>(frames) * 2 * sizeof(int16_t);
    std::unique_lock<std::mutex> hold(stream.lock);
    while (!stream.freed.wait_for(hold, std::chrono::milliseconds(50),
                                  [] { return stream.sound_waiting < SOUND_WAITING_MOST || stream.failed; }))
        if (cleanup_interrupted()) return;
    if (stream.failed) return;
    stream.work.push_back({-1, std::vector<int16_t>(samples, samples + static_cast<size_t>(frames) * 2)});
    stream.sound_waiting += bytes;
    stream.queued.notify_one();
}

bool video_broken() {
    std::lock_guard<std::mutex> hold(stream.lock);
    return stream.failed;
}

bool video_finish(std::string& error) {
    {
        std::lock_guard<std::mutex> hold(stream.lock);
        stream.closing = true;
        stream.queued.notify_one();
    }
    if (stream.encoder.joinable()) stream.encoder.join();
    int result = 0;
    if (!stream.failed) {
        // The last short frame of sound (the AAC encoder takes one at the end), then what both
        // encoders still hold.
        if (stream.sound_filled > 0) result = encode_sound();
        if (result >= 0) result = encode(stream.audio, stream.audio_out, nullptr);
        if (result >= 0) result = encode(stream.video, stream.video_out, nullptr);
        if (result >= 0) result = av->av_write_trailer(stream.muxer);
        if (result >= 0) result = av->avio_closep(&stream.muxer->pb);
        if (result < 0) fail_locked("finishing it failed: " + reason(result));
    }
    const bool made = !stream.failed;
    if (!made) error = failure(stream.error);
    release();
    return made;
}
