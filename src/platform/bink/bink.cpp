/*
 * Plays movie files through FFmpeg: one picture at a time for the caller to copy out, with the
 * sound written into a looping DirectSound buffer. BinkOpen builds a decoder that owns the file
 * and the FFmpeg objects, and BinkClose frees it. Per picture the caller polls BinkWait, then
 * calls BinkDoFrame, BinkCopyToBuffer and BinkNextFrame. BinkDoFrame pulls packets in file order,
 * so sound met on the way collects in a pending queue that is then fed to the ring. The sound
 * device and track choice are globals read at open, so they must be set beforehand.
 */
#include "platform/bink/bink.h"

#include "platform/d3d9/d3d9.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/bink/ffmpegapi.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kSoundRate = 44100;
constexpr int kSoundFrameBytes = 4; // 16-bit stereo
// The looping sound buffer holds one second; the movie's sound is written up to this far ahead of the
// play cursor, keeping a small gap so the writer never catches the reader.
constexpr DWORD kRingBytes = kSoundRate * kSoundFrameBytes;
// 1024 bytes are 256 stereo samples, about 5.8 ms. At most 176400 - 1024 = 175376 bytes are
// therefore queued ahead of the play cursor.
constexpr DWORD kRingGuard = 1024;
// Sound decoded but not yet written is kept up to four seconds; beyond that (a device that stopped
// playing) the oldest is dropped.
constexpr size_t kMaxPendingBytes = size_t(kRingBytes) * 4;
constexpr int kIoBufferSize = 32768;

// Cleared at the start of each BinkOpen, so the pointer BinkGetError returns should not be kept
// across opens.
std::string g_sLastError;
// Borrowed: no reference is added here, so the device must still exist when a movie is opened.
IDirectSound8* g_pSoundDevice = nullptr;
// Good for one open: BinkOpen reads the choice and resets it, even if that open then fails.
bool g_bTracksChosen = false;
uint32_t g_nTrackCount = 1;
// FFmpeg's functions, set by the first movie that opens (every decoder is made after that).
const ffmpegapi::Api* g_pAv = nullptr;

// Valid only once BinkOpen has set g_pAv. The decoder's destructor calls it too, so no BinkDecoder
// may be made before that.
const ffmpegapi::Api& Av()
{
    return *g_pAv;
}

// The platform clock, so a test's manual clock paces the frames.
uint64_t Now()
{
    return GetPlatformClock()->NowNanoseconds() / 1000u;
}

// Zero bytes must be reported as AVERROR_EOF, because FFmpeg does not take a return of 0 as the
// end. A read error that yields no bytes ends the stream in the same way.
int ReadPacketFromFile(void* opaque, uint8_t* buffer, int size)
{
    const size_t got = std::fread(buffer, 1, size_t(size), static_cast<FILE*>(opaque));
    return got == 0 ? AVERROR_EOF : int(got);
}

// Serves both of FFmpeg's uses of the callback: a size query, which must leave the read position
// where it was, and a real seek, which returns the new position.
int64_t SeekInFile(void* opaque, int64_t offset, int whence)
{
    FILE* file = static_cast<FILE*>(opaque);
    if (whence == AVSEEK_SIZE)
    {
        const long here = std::ftell(file);
        if (std::fseek(file, 0, SEEK_END) != 0)
            return -1;
        const long size = std::ftell(file);
        std::fseek(file, here, SEEK_SET);
        return size;
    }
    // AVSEEK_FORCE is an FFmpeg hint that may be combined with the origin; fseek knows just the
    // plain SEEK_ values.
    whence &= ~AVSEEK_FORCE;
    if (std::fseek(file, long(offset), whence) != 0)
        return -1;
    return std::ftell(file);
}

} // namespace

// Everything FFmpeg needs for one open movie. The file is read through our own I/O context, so no name
// from the game's data ever reaches FFmpeg's protocol layer.
struct BinkDecoder
{
    FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* audioFrame = nullptr;
    SwrContext* resampler = nullptr;
    SwsContext* scaler = nullptr;
    AVPixelFormat scalerTarget = AV_PIX_FMT_NONE;
    std::vector<uint8_t> converted;
    int convertedPitch = 0;
    bool haveFrame = false;
    // Set once the video decoder has been sent the null packet that ends its input; it takes no
    // more packets until Rewind flushes it.
    bool videoDrained = false;
    bool demuxEnded = false;
    // Pictures decoded in this pass through the file. BinkDoFrame raises it to FrameNum, and
    // Rewind puts it back to 0.
    uint32_t decodedFrameNum = 0;

    double fps = 30.0;
    // The clock time at which frame 1 of the present pass is due. Resuming from a pause and
    // starting a new pass both move it forward.
    uint64_t startUs = 0;
    uint64_t pausedAtUs = 0;
    bool paused = false;

    int32_t volume = 32768;
    bool soundWanted = false;
    IDirectSoundBuffer8* sound = nullptr;
    // Stays set during a pause, which is how BinkPause knows that the buffer has to be played
    // again on resuming.
    bool soundStarted = false;
    // Offset in the ring where the next sound goes; it keeps equal to `written` modulo kRingBytes.
    DWORD writePos = 0;
    DWORD lastPlayPos = 0;
    // Running totals, not ring offsets: `written` minus `played` is the sound still queued in the
    // ring.
    uint64_t written = 0;
    uint64_t played = 0;
    std::vector<uint8_t> pending;
    uint64_t decodedSoundBytes = 0;

    // Also cleans up after an open that stopped halfway, as FFmpeg's free functions accept members
    // that are still null. The file is closed last because the I/O context reads through it.
    ~BinkDecoder()
    {
        if (sound)
        {
            sound->Stop();
            sound->Release();
        }
        Av().sws_freeContext(scaler);
        Av().swr_free(&resampler);
        Av().av_frame_free(&frame);
        Av().av_frame_free(&audioFrame);
        Av().av_packet_free(&packet);
        Av().avcodec_free_context(&video);
        Av().avcodec_free_context(&audio);
        CloseFormat();
        if (file)
            std::fclose(file);
    }

    void CloseFormat()
    {
        Av().avformat_close_input(&format);
        if (io)
        {
            // FFmpeg may have replaced the buffer allocated in OpenFormat, so the one the context
            // holds now is freed. Neither closing the format nor freeing the context releases it.
            Av().av_freep(&io->buffer);
            Av().avio_context_free(&io);
        }
    }

    // Used by BinkOpen and again for every Rewind, hence the return to the start of the file. On
    // failure, whatever was already made stays in `io` and `format` for CloseFormat to free.
    bool OpenFormat()
    {
        std::rewind(file);
        auto* buffer = static_cast<uint8_t*>(Av().av_malloc(kIoBufferSize));
        if (!buffer)
            return false;
        io = Av().avio_alloc_context(buffer, kIoBufferSize, 0, file, ReadPacketFromFile, nullptr, SeekInFile);
        if (!io)
        {
            // The context would have taken charge of the buffer; without one it has to be freed
            // here.
            Av().av_free(buffer);
            return false;
        }
        format = Av().avformat_alloc_context();
        if (!format)
            return false;
        format->pb = io;
        // Marks the I/O context as ours, so closing the format leaves it for CloseFormat to free.
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (Av().avformat_open_input(&format, nullptr, nullptr, nullptr) < 0)
        {
            format = nullptr; // freed by the failed open
            return false;
        }
        return Av().avformat_find_stream_info(format, nullptr) >= 0;
    }

    static AVCodecContext* OpenDecoder(const AVStream* stream)
    {
        const AVCodec* codec = Av().avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return nullptr;
        AVCodecContext* context = Av().avcodec_alloc_context3(codec);
        if (!context)
            return nullptr;
        // One thread: decoding stays on the caller's frame and gives the same frames on every run.
        context->thread_count = 1;
        // Freeing also nulls `context`, so a decoder that fails to open is returned as null, like
        // a missing one.
        if (Av().avcodec_parameters_to_context(context, stream->codecpar) < 0 ||
            Av().avcodec_open2(context, codec, nullptr) < 0)
            Av().avcodec_free_context(&context);
        return context;
    }

    // Back to the start of the file for the next pass through the movie.
    bool Rewind()
    {
        CloseFormat();
        if (!OpenFormat())
            return false;
        // The codec contexts outlive the reopened container. Flushing drops what they buffered
        // from the last pass and lets them take packets again after having been drained.
        Av().avcodec_flush_buffers(video);
        if (audio)
            Av().avcodec_flush_buffers(audio);
        videoDrained = false;
        demuxEnded = false;
        decodedFrameNum = 0;
        return true;
    }

    // Needs the video decoder to be open already, since the counting path ends in Rewind, which
    // flushes it. Counting assumes one picture per video packet.
    uint32_t CountFrames()
    {
        const AVStream* stream = format->streams[videoIndex];
        if (stream->nb_frames > 0 && stream->nb_frames < INT32_MAX)
            return uint32_t(stream->nb_frames);
        // The container does not say: count the video packets once, then start again.
        uint32_t count = 0;
        while (Av().av_read_frame(format, packet) >= 0)
        {
            if (packet->stream_index == videoIndex)
                count++;
            Av().av_packet_unref(packet);
        }
        Rewind();
        return count;
    }

    // Converts one decoded frame to 16-bit stereo and appends it to `pending`. The resampler is
    // built from the first frame's format and kept for later frames and passes.
    void TakeSound(const AVFrame* decoded)
    {
        if (!resampler)
        {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (Av().swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kSoundRate,
                                         const_cast<AVChannelLayout*>(&decoded->ch_layout),
                                         AVSampleFormat(decoded->format), decoded->sample_rate, 0,
                                         nullptr) < 0 ||
                Av().swr_init(resampler) < 0)
            {
                Av().swr_free(&resampler);
                return;
            }
        }
        // An upper bound that includes samples held back inside the resampler. `pending` grows by
        // this much, then is cut to what was really made; a failed conversion leaves it at its old
        // length.
        const int capacity = Av().swr_get_out_samples(resampler, decoded->nb_samples);
        if (capacity <= 0)
            return;
        const size_t at = pending.size();
        pending.resize(at + size_t(capacity) * kSoundFrameBytes);
        uint8_t* out = pending.data() + at;
        const int made =
            Av().swr_convert(resampler, &out, capacity, const_cast<const uint8_t**>(decoded->extended_data),
                             decoded->nb_samples);
        const size_t bytes = made > 0 ? size_t(made) * kSoundFrameBytes : 0;
        pending.resize(at + bytes);
        decodedSoundBytes += bytes;
        if (volume != 32768)
        {
            for (size_t i = at; i + 1 < pending.size(); i += 2)
            {
                int16_t sample;
                std::memcpy(&sample, &pending[i], 2);
                // Volume is fixed point with 15 fraction bits: sample 20000 at volume 49152 gives
                // 30000, and at 65536 gives 40000, clamped to 32767. The gain is applied while
                // decoding, so sound already pending keeps its old volume.
                const int32_t scaled = std::clamp<int32_t>(int32_t((int64_t(sample) * volume) >> 15), -32768, 32767);
                sample = int16_t(scaled);
                std::memcpy(&pending[i], &sample, 2);
            }
        }
        if (pending.size() > kMaxPendingBytes)
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pending.size() - kMaxPendingBytes));
    }

    // A packet may yield no frame or several, so the decoder is emptied after each one. A null
    // packet makes it hand out its last frames; a packet it rejects is skipped.
    void DecodeSoundPacket(const AVPacket* soundPacket)
    {
        if (Av().avcodec_send_packet(audio, soundPacket) < 0)
            return;
        while (Av().avcodec_receive_frame(audio, audioFrame) >= 0)
        {
            TakeSound(audioFrame);
            Av().av_frame_unref(audioFrame);
        }
    }

    // Decodes the next video frame in file order; sound packets met on the way are decoded too.
    bool DecodeNextVideoFrame()
    {
        for (;;)
        {
            // The decoder is asked for a picture before it is given more input. A packet is thus
            // sent only after EAGAIN, when the decoder has room for it.
            const int received = Av().avcodec_receive_frame(video, frame);
            if (received >= 0)
                return true;
            if (received != AVERROR(EAGAIN) || videoDrained)
                return false;
            if (demuxEnded)
            {
                // The null packet makes the decoder release pictures it was holding back. The loop
                // then collects them one per call until the decoder reports the end.
                Av().avcodec_send_packet(video, nullptr);
                videoDrained = true;
                continue;
            }
            if (Av().av_read_frame(format, packet) < 0)
            {
                demuxEnded = true;
                if (audio)
                    DecodeSoundPacket(nullptr);
                continue;
            }
            if (packet->stream_index == videoIndex)
                Av().avcodec_send_packet(video, packet);
            else if (audio && packet->stream_index == audioIndex)
                DecodeSoundPacket(packet);
            Av().av_packet_unref(packet);
        }
    }

    // Decodes every sound packet left in the file (after the last picture).
    void DrainSound()
    {
        // Nothing is left to read, and the audio decoder has already been drained. This also makes
        // repeated calls on the last frame harmless.
        if (demuxEnded)
            return;
        while (Av().av_read_frame(format, packet) >= 0)
        {
            if (audio && packet->stream_index == audioIndex)
                DecodeSoundPacket(packet);
            Av().av_packet_unref(packet);
        }
        demuxEnded = true;
        if (audio)
            DecodeSoundPacket(nullptr);
    }

    // Writes pending sound into the looping buffer up to a little before its play cursor.
    void FeedSound()
    {
        // Without a device the sound is discarded here so that the queue does not build up.
        if (!sound)
        {
            pending.clear();
            return;
        }
        DWORD play = 0;
        DWORD write = 0;
        if (soundStarted)
        {
            if (FAILED(sound->GetCurrentPosition(&play, &write)))
                return;
            // Distance the cursor moved since the last call, across the wrap: from 176000 to 1000
            // gives (1000 + 176400 - 176000) % 176400 = 1400. Whole laps can't be seen, so calls
            // must come less than one second apart.
            played += (play + kRingBytes - lastPlayPos) % kRingBytes;
            lastPlayPos = play;
            if (written < played)
            {
                // The buffer ran dry: start writing just ahead of the cursor again.
                written = played;
                writePos = play;
            }
        }
        const uint64_t lead = written - played;
        if (lead + kRingGuard >= kRingBytes)
            return;
        const DWORD room = DWORD(kRingBytes - kRingGuard - lead);
        // Rounded down to whole 4-byte stereo samples, so left and right never swap.
        const DWORD bytes = std::min<DWORD>(room, DWORD(pending.size() & ~size_t(kSoundFrameBytes - 1)));
        if (bytes == 0)
            return;
        void* part1 = nullptr;
        void* part2 = nullptr;
        DWORD bytes1 = 0;
        DWORD bytes2 = 0;
        // Locks all the free room, not just `bytes`, because the silence after the new sound is
        // written too. The range may wrap past the buffer's end, in which case DirectSound returns
        // it in two parts.
        if (FAILED(sound->Lock(writePos, room, &part1, &bytes1, &part2, &bytes2, 0)))
            return;
        // What follows the new sound is silence, so a movie whose sound ends does not loop old sound.
        std::vector<uint8_t> block(room, 0);
        std::memcpy(block.data(), pending.data(), bytes);
        std::memcpy(part1, block.data(), bytes1);
        if (part2)
            std::memcpy(part2, block.data() + bytes1, bytes2);
        sound->Unlock(part1, bytes1, part2, bytes2);
        pending.erase(pending.begin(), pending.begin() + bytes);
        writePos = (writePos + bytes) % kRingBytes;
        written += bytes;
        if (!soundStarted && !paused)
        {
            sound->Play(0, 0, DSBPLAY_LOOPING);
            soundStarted = true;
        }
    }

    // Frames count from 1, so frameNum must be at least 1. At 25 fps frame 4 is due 3 x 1000000 /
    // 25 = 120000 us after startUs.
    uint64_t FrameDueUs(uint32_t frameNum) const
    {
        return startUs + uint64_t(double(frameNum - 1) * 1000000.0 / fps);
    }
};

int BinkOpenDirectSound(uintptr_t param)
{
    g_pSoundDevice = reinterpret_cast<IDirectSound8*>(param);
    return 1;
}

// A null `open` returns 0 and leaves the present device in place.
int BinkSetSoundSystem(BINKSNDSYSOPEN open, uintptr_t param)
{
    return open ? open(param) : 0;
}

void BinkSetSoundTrack(uint32_t count, const uint32_t* tracks)
{
    g_bTracksChosen = true;
    g_nTrackCount = count;
}

const char* BinkGetError()
{
    return g_sLastError.c_str();
}

HBINK BinkOpen(const char* path, uint32_t flags)
{
    g_sLastError.clear();
    // Sound is off only when the flag is given and a track choice with count 0 was made since the
    // last open.
    const bool soundWanted = !((flags & BINKSNDTRACK) && g_bTracksChosen && g_nTrackCount == 0);
    g_bTracksChosen = false;
    g_nTrackCount = 1;

    std::string resolved;
    FILE* file = path && ResolvePlatformPath(path, resolved) ? std::fopen(resolved.c_str(), "rb") : nullptr;
    if (!file)
    {
        g_sLastError = "Error opening file.";
        return nullptr;
    }
    std::string reason;
    if (!g_pAv && !(g_pAv = ffmpegapi::Get(&reason)))
    {
        std::fclose(file);
        g_sLastError = "No movie decoder: " + reason;
        return nullptr;
    }
    // From here the decoder owns the file and every early return frees all of it; before this
    // point the file is closed by hand.
    auto decoder = std::make_unique<BinkDecoder>();
    decoder->file = file;
    decoder->packet = Av().av_packet_alloc();
    decoder->frame = Av().av_frame_alloc();
    decoder->audioFrame = Av().av_frame_alloc();
    if (!decoder->packet || !decoder->frame || !decoder->audioFrame)
    {
        g_sLastError = "Out of memory.";
        return nullptr;
    }
    if (!decoder->OpenFormat())
    {
        g_sLastError = "Not a Bink file.";
        return nullptr;
    }
    decoder->videoIndex = Av().av_find_best_stream(decoder->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (decoder->videoIndex < 0)
    {
        g_sLastError = "Not a Bink file.";
        return nullptr;
    }
    const AVStream* videoStream = decoder->format->streams[decoder->videoIndex];
    decoder->video = BinkDecoder::OpenDecoder(videoStream);
    if (!decoder->video || decoder->video->width <= 0 || decoder->video->height <= 0)
    {
        g_sLastError = "Not a Bink file.";
        return nullptr;
    }
    if (soundWanted)
    {
        decoder->audioIndex = Av().av_find_best_stream(decoder->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // A sound track that has no decoder does not fail the open; the movie plays silent.
        if (decoder->audioIndex >= 0)
            decoder->audio = BinkDecoder::OpenDecoder(decoder->format->streams[decoder->audioIndex]);
    }
    // Must come before CountFrames, which may reopen the container and so free the stream that
    // videoStream points to.
    const AVRational rate = videoStream->avg_frame_rate.num > 0 ? videoStream->avg_frame_rate : videoStream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        decoder->fps = std::clamp(av_q2d(rate), 1.0, 240.0);

    auto* bink = new BINK;
    bink->Width = uint32_t(decoder->video->width);
    bink->Height = uint32_t(decoder->video->height);
    bink->Frames = decoder->CountFrames();
    if (bink->Frames == 0)
    {
        delete bink;
        g_sLastError = "Not a Bink file.";
        return nullptr;
    }
    if (decoder->audio && g_pSoundDevice)
    {
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = 2;
        wave.nSamplesPerSec = kSoundRate;
        wave.wBitsPerSample = 16;
        wave.nBlockAlign = kSoundFrameBytes;
        wave.nAvgBytesPerSec = kSoundRate * kSoundFrameBytes;
        DSBUFFERDESC description{};
        description.dwSize = sizeof(description);
        description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME;
        description.dwBufferBytes = kRingBytes;
        description.lpwfxFormat = &wave;
        if (FAILED(g_pSoundDevice->CreateSoundBuffer(&description, &decoder->sound, nullptr)))
            decoder->sound = nullptr;
    }
    decoder->soundWanted = decoder->audio != nullptr;
    // Taken last, so the time spent opening and counting frames does not make the first frames
    // late.
    decoder->startUs = Now();
    bink->pDecoder = decoder.release();
    return bink;
}

void BinkClose(HBINK bink)
{
    if (!bink)
        return;
    delete bink->pDecoder;
    delete bink;
}

void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume)
{
    if (bink && bink->pDecoder)
        bink->pDecoder->volume = std::clamp<int32_t>(volume, 0, 65536);
}

int BinkWait(HBINK bink)
{
    if (!bink || !bink->pDecoder)
        return 0;
    BinkDecoder& decoder = *bink->pDecoder;
    if (decoder.paused)
        return 1;
    // Stays 0 once the frame is due, until BinkNextFrame moves on. Late frames are not skipped
    // here.
    return Now() < decoder.FrameDueUs(bink->FrameNum) ? 1 : 0;
}

int BinkDoFrame(HBINK bink)
{
    if (!bink || !bink->pDecoder)
        return -1;
    // With FrameNum 5 and 2 pictures decoded, three more are decoded and the fifth is kept.
    // Calling again for the same frame decodes no picture but still tops up the sound.
    BinkDecoder& decoder = *bink->pDecoder;
    // Frames skipped by BinkNextFrame without a decode are decoded and dropped to keep the count in step.
    while (decoder.decodedFrameNum < bink->FrameNum)
    {
        if (!decoder.DecodeNextVideoFrame())
            break;
        decoder.haveFrame = true;
        decoder.decodedFrameNum++;
    }
    // The sound that follows the last picture in the file plays with it, before the movie starts again.
    if (decoder.decodedFrameNum >= bink->Frames)
        decoder.DrainSound();
    decoder.FeedSound();
    return decoder.haveFrame ? 0 : -1;
}

int BinkCopyToBuffer(HBINK bink, void* destination, int32_t pitch, uint32_t destHeight, uint32_t x, uint32_t y,
                     uint32_t flags)
{
    if (!bink || !bink->pDecoder || !destination || !bink->pDecoder->haveFrame)
        return -1;
    BinkDecoder& decoder = *bink->pDecoder;
    AVPixelFormat target;
    int bytesPerPixel;
    switch (flags & BINKSURFACEMASK)
    {
    case BINKSURFACE32:
        target = AV_PIX_FMT_BGRA;
        bytesPerPixel = 4;
        break;
    case BINKSURFACE565:
        target = AV_PIX_FMT_RGB565LE;
        bytesPerPixel = 2;
        break;
    case BINKSURFACEYUY2:
        target = AV_PIX_FMT_YUYV422;
        bytesPerPixel = 2;
        break;
    default:
        return -1;
    }
    const int width = int(bink->Width);
    const int height = int(bink->Height);
    // The sum is made in 64 bits so a large x cannot wrap: 640 pixels of 4 bytes at x 0 need a
    // pitch of at least 2560. Refusing y at or past destHeight keeps the subtraction for `rows`
    // from going below 0.
    if (pitch <= 0 || int64_t(x + uint64_t(width)) * bytesPerPixel > pitch || y >= destHeight)
        return -1;
    const AVFrame* frame = decoder.frame;
    if (frame->width != width || frame->height != height)
        return -1;
    // Reuses the scaler while formats and size are unchanged, else frees it and makes another, so
    // the result must replace the stored pointer.
    decoder.scaler =
        Av().sws_getCachedContext(decoder.scaler, width, height, AVPixelFormat(frame->format), width, height,
                                  target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!decoder.scaler)
        return -1;
    // Converted into our own aligned block, then copied row by row: the destination's pitch and height
    // bound every write.
    const int rowBytes = width * bytesPerPixel;
    // Rounds up to a multiple of 64: a row of 2568 bytes gets a pitch of (2568 + 63) & ~63 = 2624.
    decoder.convertedPitch = (rowBytes + 63) & ~63;
    decoder.converted.resize(size_t(decoder.convertedPitch) * size_t(height) + 64);
    uint8_t* planes[4] = {decoder.converted.data(), nullptr, nullptr, nullptr};
    int strides[4] = {decoder.convertedPitch, 0, 0, 0};
    if (decoder.scalerTarget != target)
        decoder.scalerTarget = target;
    if (Av().sws_scale(decoder.scaler, frame->data, frame->linesize, 0, height, planes, strides) != height)
        return -1;
    // Rows past the bottom are cut off, while a picture too wide was refused above. Height 480 at
    // y 100 in 512 rows copies 412.
    const uint32_t rows = std::min<uint32_t>(uint32_t(height), destHeight - y);
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t row = 0; row < rows; row++)
        std::memcpy(out + size_t(y + row) * size_t(pitch) + size_t(x) * size_t(bytesPerPixel),
                    decoder.converted.data() + size_t(row) * size_t(decoder.convertedPitch), size_t(rowBytes));
    return 0;
}

void BinkNextFrame(HBINK bink)
{
    if (!bink || !bink->pDecoder)
        return;
    BinkDecoder& decoder = *bink->pDecoder;
    if (bink->FrameNum < bink->Frames)
    {
        bink->FrameNum++;
        return;
    }
    // After the last frame the movie goes on from its first, one movie length later on the clock.
    decoder.startUs = decoder.FrameDueUs(bink->Frames + 1);
    bink->FrameNum = 1;
    // Pending and queued sound is left alone, so it plays on across the restart.
    decoder.Rewind();
}

int BinkPause(HBINK bink, int pause)
{
    if (!bink || !bink->pDecoder)
        return 0;
    BinkDecoder& decoder = *bink->pDecoder;
    // Repeating the present state must do nothing: a second pause would overwrite pausedAtUs and
    // lose the time already paused.
    if ((pause != 0) == decoder.paused)
        return pause;
    decoder.paused = pause != 0;
    if (decoder.paused)
    {
        decoder.pausedAtUs = Now();
        if (decoder.sound && decoder.soundStarted)
            decoder.sound->Stop();
    }
    else
    {
        // Every due time moves by the length of the pause, so playback resumes at the same frame
        // instead of rushing to catch up.
        decoder.startUs += Now() - decoder.pausedAtUs;
        if (decoder.sound && decoder.soundStarted)
            decoder.sound->Play(0, 0, DSBPLAY_LOOPING);
    }
    return pause;
}

uint32_t BinkDX9SurfaceType(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    if (!surface || FAILED(surface->GetDesc(&desc)))
        return 0xFFFFFFFFu;
    switch (desc.Format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return BINKSURFACE32;
    case D3DFMT_R5G6B5:
        return BINKSURFACE565;
    case D3DFMT_YUY2:
        return BINKSURFACEYUY2;
    default:
        return 0xFFFFFFFFu;
    }
}

double BinkFrameRate(HBINK bink)
{
    return bink && bink->pDecoder ? bink->pDecoder->fps : 0.0;
}

uint64_t BinkDecodedSoundBytes(HBINK bink)
{
    return bink && bink->pDecoder ? bink->pDecoder->decodedSoundBytes : 0;
}

// Still owned by the decoder, with no reference added; BinkClose stops and releases it.
IDirectSoundBuffer8* BinkSoundBuffer(HBINK bink)
{
    return bink && bink->pDecoder ? bink->pDecoder->sound : nullptr;
}
