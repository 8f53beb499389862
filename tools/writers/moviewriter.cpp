/*
 * Paints each frame through the caller's callback, converts it to planar YUV, encodes it together
 * with PCM sound and muxes both into an AVI held in memory. FFmpeg's output goes through the write
 * and seek callbacks into one MemoryOut, while an Encode object holds the contexts, frame and
 * packet that every step shares. The order is fixed: codecs are opened before the header is
 * written, sound and picture then alternate per frame, and both encoders are flushed before the
 * trailer. Failures leave by exception, and unwinding releases the FFmpeg objects.
 */
#include "writers/moviewriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace veskwriters
{
namespace
{

// The muxer writes into a growing byte image it can seek back into (AVI patches its sizes at the end).
struct MemoryOut
{
    Bytes bytes;
    // Offset of the next write. A seek may put it past the end of the bytes; the next write then
    // grows the image and the gap reads as zeros.
    int64_t position = 0;
};

// FFmpeg 5 passes the bytes without const.
int WriteToMemory(void* opaque, uint8_t* data, int size)
{
    auto* out = static_cast<MemoryOut*>(opaque);
    // Grows only when the write passes the end, so a patch inside the image keeps what follows: 4
    // bytes written at position 4 of a 100-byte image leave it 100 bytes long.
    const size_t end = size_t(out->position) + size_t(size);
    if (out->bytes.size() < end)
        out->bytes.resize(end);
    std::memcpy(out->bytes.data() + out->position, data, size_t(size));
    out->position = int64_t(end);
    return size;
}

int64_t SeekInMemory(void* opaque, int64_t offset, int whence)
{
    auto* out = static_cast<MemoryOut*>(opaque);
    // FFmpeg may add this flag to any whence value; left in, it would defeat the comparisons
    // below.
    whence &= ~AVSEEK_FORCE;
    // A size query, answered without moving the position.
    if (whence == AVSEEK_SIZE)
        return int64_t(out->bytes.size());
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = out->position;
    else if (whence == SEEK_END)
        base = int64_t(out->bytes.size());
    if (base + offset < 0)
        return -1;
    out->position = base + offset;
    return out->position;
}

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(std::string("movie writer: ") + what);
}

// Owns what one encode allocates, so every exit frees it.
struct Encode
{
    // The pointers start null because a failure can strike at any stage; the FFmpeg free calls
    // used here accept null, and the two guarded blocks cover the rest.
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encode()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format)
            avformat_free_context(format);
        if (io)
        {
            // Freeing the AVIO context does not free its buffer. The pointer is read from the
            // context because libavformat may have replaced the buffer it was given.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// Moves the packets the encoder has ready into the muxer, and is called after every frame sent and
// after each flush. The muxer takes over the packet's reference and leaves it blank, so one packet
// serves both streams.
void Drain(Encode& encode, AVCodecContext* codec, AVStream* stream)
{
    while (avcodec_receive_packet(codec, encode.packet) >= 0)
    {
        // The muxer may choose its own stream time base when the header is written, so timestamps
        // counted in codec units are converted here.
        av_packet_rescale_ts(encode.packet, codec->time_base, stream->time_base);
        encode.packet->stream_index = stream->index;
        if (av_interleaved_write_frame(encode.format, encode.packet) < 0)
            Fail("cannot write a packet");
    }
}

uint8_t Clamp8(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

} // namespace

Bytes BuildMovie(const MovieSpec& spec)
{
    // The OR catches an odd value in either dimension; 4:2:0 chroma has half the width and half
    // the height, so both must be even.
    if (spec.width <= 0 || spec.height <= 0 || (spec.width | spec.height) & 1 || spec.framesPerSecond <= 0 ||
        spec.frameCount <= 0)
        Fail("bad size, rate or frame count");
    Encode encode;
    MemoryOut out;
    constexpr int kIoSize = 65536;
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIoSize));
    if (!ioBuffer)
        Fail("out of memory");
    encode.io = avio_alloc_context(ioBuffer, kIoSize, 1, &out, nullptr, WriteToMemory, SeekInMemory);
    if (!encode.io)
    {
        // The context would have owned the buffer; without one it has to be freed by hand.
        av_free(ioBuffer);
        Fail("out of memory");
    }
    if (avformat_alloc_output_context2(&encode.format, nullptr, "avi", nullptr) < 0 || !encode.format)
        Fail("no AVI muxer");
    encode.format->pb = encode.io;
    encode.format->flags |= AVFMT_FLAG_BITEXACT;

    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!videoCodec)
        Fail("no MPEG-4 encoder");
    AVStream* videoStream = avformat_new_stream(encode.format, nullptr);
    encode.video = avcodec_alloc_context3(videoCodec);
    if (!videoStream || !encode.video)
        Fail("out of memory");
    encode.video->width = spec.width;
    encode.video->height = spec.height;
    encode.video->pix_fmt = AV_PIX_FMT_YUV420P;
    encode.video->time_base = AVRational{1, spec.framesPerSecond};
    encode.video->framerate = AVRational{spec.framesPerSecond, 1};
    encode.video->gop_size = 12;
    encode.video->max_b_frames = 0;
    encode.video->thread_count = 1;
    // QSCALE makes the encoder hold a constant quantiser, here 2 as set through global_quality, in
    // place of aiming at a bit rate.
    encode.video->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
    encode.video->global_quality = FF_QP2LAMBDA * 2;
    // Has to be set before the codec is opened, since the stream parameters are copied from the
    // opened encoder.
    if (encode.format->oformat->flags & AVFMT_GLOBALHEADER)
        encode.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encode.video, videoCodec, nullptr) < 0 ||
        avcodec_parameters_from_context(videoStream->codecpar, encode.video) < 0)
        Fail("cannot open the video encoder");
    videoStream->time_base = encode.video->time_base;
    videoStream->avg_frame_rate = encode.video->framerate;

    AVStream* audioStream = nullptr;
    const bool hasSound = !spec.sound.samples.empty() && spec.sound.channels > 0;
    if (hasSound)
    {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        audioStream = avformat_new_stream(encode.format, nullptr);
        encode.audio = audioCodec ? avcodec_alloc_context3(audioCodec) : nullptr;
        if (!audioStream || !encode.audio)
            Fail("no PCM encoder");
        encode.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        encode.audio->sample_rate = spec.sound.rate;
        av_channel_layout_default(&encode.audio->ch_layout, spec.sound.channels);
        encode.audio->time_base = AVRational{1, spec.sound.rate};
        encode.audio->flags |= AV_CODEC_FLAG_BITEXACT;
        if (avcodec_open2(encode.audio, audioCodec, nullptr) < 0 ||
            avcodec_parameters_from_context(audioStream->codecpar, encode.audio) < 0)
            Fail("cannot open the sound encoder");
        audioStream->time_base = encode.audio->time_base;
    }

    if (avformat_write_header(encode.format, nullptr) < 0)
        Fail("cannot write the header");
    encode.frame = av_frame_alloc();
    encode.packet = av_packet_alloc();
    if (!encode.frame || !encode.packet)
        Fail("out of memory");

    // Samples are interleaved, so this counts sample groups, one value per channel: 3000 stereo
    // values make 1500.
    const size_t soundFrames = hasSound ? spec.sound.samples.size() / size_t(spec.sound.channels) : 0;
    size_t soundDone = 0;
    for (int index = 0; index < spec.frameCount; index++)
    {
        // The sound that belongs before the end of this frame goes first, so the file interleaves them.
        if (hasSound)
        {
            // Computed from the start of the movie, so rounding does not add up: at 44100 Hz and
            // 24 frames per second the limits are 1837, then 3675. The 64-bit product avoids
            // overflow in long movies.
            const size_t until = std::min(soundFrames, size_t((int64_t(index) + 1) * spec.sound.rate / spec.framesPerSecond));
            // The last frame takes all the sound left, so a track longer than the picture is not
            // cut.
            const size_t finalUntil = index + 1 == spec.frameCount ? soundFrames : until;
            while (soundDone < finalUntil)
            {
                const size_t count = std::min<size_t>(finalUntil - soundDone, 1024);
                // The frame object is shared by sound and picture. Dropping its buffer and taking
                // a new one leaves untouched any data the encoder still references.
                av_frame_unref(encode.frame);
                encode.frame->format = AV_SAMPLE_FMT_S16;
                encode.frame->sample_rate = spec.sound.rate;
                encode.frame->nb_samples = int(count);
                av_channel_layout_copy(&encode.frame->ch_layout, &encode.audio->ch_layout);
                if (av_frame_get_buffer(encode.frame, 0) < 0)
                    Fail("out of memory");
                std::memcpy(encode.frame->data[0], spec.sound.samples.data() + soundDone * size_t(spec.sound.channels),
                            count * size_t(spec.sound.channels) * sizeof(int16_t));
                encode.frame->pts = int64_t(soundDone);
                if (avcodec_send_frame(encode.audio, encode.frame) < 0)
                    Fail("cannot encode sound");
                Drain(encode, encode.audio, audioStream);
                soundDone += count;
            }
        }

        av_frame_unref(encode.frame);
        encode.frame->format = AV_PIX_FMT_YUV420P;
        encode.frame->width = spec.width;
        encode.frame->height = spec.height;
        if (av_frame_get_buffer(encode.frame, 0) < 0)
            Fail("out of memory");
        for (int y = 0; y < spec.height; y++)
        {
            for (int x = 0; x < spec.width; x++)
            {
                // Rows are addressed by linesize, which may exceed the width because of padding.
                // White gives (220 * 255 + 128) >> 8 = 219, plus 16 is luma 235; black gives 16.
                const uint32_t rgb = spec.paint ? spec.paint(index, x, y) : 0;
                const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
                // Studio-range BT.601, as the decoders expect for this codec.
                encode.frame->data[0][y * encode.frame->linesize[0] + x] =
                    Clamp8(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                // One chroma pair covers a 2x2 block and comes from its top-left pixel, not from
                // an average. Pure red gives U 90 and V 240.
                if ((x & 1) == 0 && (y & 1) == 0)
                {
                    encode.frame->data[1][(y / 2) * encode.frame->linesize[1] + x / 2] =
                        Clamp8(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                    encode.frame->data[2][(y / 2) * encode.frame->linesize[2] + x / 2] =
                        Clamp8(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                }
            }
        }
        // Counted in the codec time base, where one unit is one frame.
        encode.frame->pts = index;
        if (avcodec_send_frame(encode.video, encode.frame) < 0)
            Fail("cannot encode a frame");
        Drain(encode, encode.video, videoStream);
    }
    // A null frame tells the encoder that the input has ended, so the drain that follows collects
    // whatever it still held back.
    avcodec_send_frame(encode.video, nullptr);
    Drain(encode, encode.video, videoStream);
    if (encode.audio)
    {
        avcodec_send_frame(encode.audio, nullptr);
        Drain(encode, encode.audio, audioStream);
    }
    if (av_write_trailer(encode.format) < 0)
        Fail("cannot finish the file");
    // Pushes what is still in the AVIO buffer into the byte image, which must be complete before
    // it is copied out.
    avio_flush(encode.io);
    return out.bytes;
}

} // namespace veskwriters
