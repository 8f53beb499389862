// FFmpeg's libraries as the movie layer uses them, loaded when the first movie opens instead of with the
// program: they are large, take a good part of a second to map and relocate, and nothing before the first
// movie needs them. The headers give the types; the functions come through this table.
#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace ffmpegapi
{

// Every function the movie layer calls, by its own name.
#define VESK_FFMPEG_FUNCTIONS(X)                                                                               \
    X(av_find_best_stream)                                                                                     \
    X(av_frame_alloc)                                                                                          \
    X(av_frame_free)                                                                                           \
    X(av_frame_unref)                                                                                          \
    X(av_free)                                                                                                 \
    X(av_freep)                                                                                                \
    X(av_malloc)                                                                                               \
    X(av_packet_alloc)                                                                                         \
    X(av_packet_free)                                                                                          \
    X(av_packet_unref)                                                                                         \
    X(av_read_frame)                                                                                           \
    X(avcodec_alloc_context3)                                                                                  \
    X(avcodec_find_decoder)                                                                                    \
    X(avcodec_flush_buffers)                                                                                   \
    X(avcodec_free_context)                                                                                    \
    X(avcodec_open2)                                                                                           \
    X(avcodec_parameters_to_context)                                                                           \
    X(avcodec_receive_frame)                                                                                   \
    X(avcodec_send_packet)                                                                                     \
    X(avformat_alloc_context)                                                                                  \
    X(avformat_close_input)                                                                                    \
    X(avformat_find_stream_info)                                                                               \
    X(avformat_open_input)                                                                                     \
    X(avio_alloc_context)                                                                                      \
    X(avio_context_free)                                                                                       \
    X(swr_alloc_set_opts2)                                                                                     \
    X(swr_convert)                                                                                             \
    X(swr_free)                                                                                                \
    X(swr_get_out_samples)                                                                                     \
    X(swr_init)                                                                                                \
    X(sws_freeContext)                                                                                         \
    X(sws_getCachedContext)                                                                                    \
    X(sws_scale)

struct Api
{
#define VESK_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
    VESK_FFMPEG_FUNCTIONS(VESK_FFMPEG_MEMBER)
#undef VESK_FFMPEG_MEMBER
};

// The functions, loading the libraries (of the major versions the headers describe) on the first call; null
// when a library or a function is missing, with the reason in *error. The libraries stay loaded.
const Api* Get(std::string* error = nullptr);

// Whether an earlier Get loaded them.
bool IsLoaded();

} // namespace ffmpegapi
