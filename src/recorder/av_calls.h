// The calls the video stream makes into libavcodec, libavformat and libavutil, through a table:
// the libraries (and the many they bring: every codec Debian builds in) are opened only when a
// video is asked for, so that every other run starts without them and needs none installed.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

// Every call, as X(name).
#define ZT_AV_CALLS(X)                 \
    X(av_channel_layout_copy)          \
    X(av_frame_alloc)                  \
    X(av_frame_free)                   \
    X(av_frame_get_buffer)             \
    X(av_frame_is_writable)            \
    X(av_frame_make_writable)          \
    X(av_frame_unref)                  \
    X(av_guess_format)                 \
    X(av_interleaved_write_frame)      \
    X(av_log_set_level)                \
    X(av_opt_set)                      \
    X(av_opt_set_double)               \
    X(av_packet_alloc)                 \
    X(av_packet_free)                  \
    X(av_packet_rescale_ts)            \
    X(av_reduce)                       \
    X(av_strerror)                     \
    X(av_write_trailer)                \
    X(avcodec_alloc_context3)          \
    X(avcodec_find_encoder_by_name)    \
    X(avcodec_free_context)            \
    X(avcodec_open2)                   \
    X(avcodec_parameters_from_context) \
    X(avcodec_receive_packet)          \
    X(avcodec_send_frame)              \
    X(avformat_alloc_output_context2)  \
    X(avformat_free_context)           \
    X(avformat_new_stream)             \
    X(avformat_write_header)           \
    X(avio_closep)                     \
    X(avio_open)

struct AvCalls {
#define ZT_AV_MEMBER(name) decltype(&::name) name = nullptr;
    ZT_AV_CALLS(ZT_AV_MEMBER)
#undef ZT_AV_MEMBER
};

// The libraries' calls, opened on the first use; null, with the reason in error, when they cannot
// be opened.
const AvCalls* av_calls(std::string& error);
