/*
 * Turns arrays of interleaved 16-bit samples into complete sound files held in memory, and makes
 * the simple sounds to feed them. The tone and silence makers fill a PcmSound, which either
 * builder then takes unchanged. The WAV path works out its sizes first and writes straight
 * through, while the Ogg path runs the samples through the libvorbis encoder and appends each
 * finished page to the result. No state is kept between calls.
 */
#include "writers/soundwriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veskwriters
{

PcmSound MakeTone(float hz, float seconds, int rate, int channels, float amplitude, float fadeMs)
{
    PcmSound sound;
    sound.channels = channels;
    sound.rate = rate;
    // The cast drops a part frame: 0.5 seconds at 22050 gives 11025 frames.
    const size_t frames = size_t(double(seconds) * rate);
    // At least one frame, so that a fade of 0 doesn't divide by zero below. The default 5 ms at
    // 22050 gives 110.25 frames.
    const double fadeFrames = std::max(1.0, double(fadeMs) * 0.001 * rate);
    sound.samples.resize(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i)
    {
        // The smallest of full level, rise and fall, so a tone shorter than two fades peaks below
        // `amplitude`. The first and last frames come out as 0 even with no fade asked for.
        const double ramp = std::min({1.0, double(i) / fadeFrames, double(frames - 1 - i) / fadeFrames});
        // An amplitude above 1 could pass the 16-bit range in the cast below.
        const double value = std::sin(2.0 * M_PI * hz * double(i) / rate) * amplitude * ramp * 32767.0;
        for (int c = 0; c < channels; ++c)
            sound.samples[i * size_t(channels) + size_t(c)] = int16_t(std::lround(value));
    }
    return sound;
}

PcmSound MakeSilence(float seconds, int rate, int channels)
{
    PcmSound sound;
    sound.channels = channels;
    sound.rate = rate;
    sound.samples.assign(size_t(double(seconds) * rate) * size_t(channels), 0);
    return sound;
}

Bytes BuildWav(const PcmSound& sound, int bitsPerSample)
{
    // Any value but 8 stores two bytes per sample, though the header repeats the number given, so
    // pass 8 or 16.
    const uint32_t bytesPerSample = bitsPerSample == 8 ? 1 : 2;
    const uint32_t dataSize = uint32_t(sound.samples.size()) * bytesPerSample;
    const uint16_t blockAlign = uint16_t(sound.channels * int(bytesPerSample));
    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteBytes("RIFF", 4);
    // Counts what follows this field, including the pad byte. Three 8-bit mono samples give 4 + 8
    // + 16 + 8 + 3 + 1 = 40, in a file of 48 bytes.
    out.WriteU32(4 + 8 + 16 + 8 + dataSize + (dataSize & 1u));
    out.WriteBytes("WAVE", 4);
    out.WriteBytes("fmt ", 4);
    out.WriteU32(16);
    out.WriteU16(1);
    out.WriteU16(uint16_t(sound.channels));
    out.WriteU32(uint32_t(sound.rate));
    out.WriteU32(uint32_t(sound.rate) * blockAlign);
    out.WriteU16(blockAlign);
    out.WriteU16(uint16_t(bitsPerSample));
    out.WriteBytes("data", 4);
    out.WriteU32(dataSize);
    for (int16_t sample : sound.samples)
    {
        if (bitsPerSample == 8)
            out.WriteU8(uint8_t(sample / 256 + 128));
        else
            out.WriteU16(uint16_t(sample));
    }
    // RIFF chunks start on even offsets. The pad byte is left out of the data chunk's own size.
    if (dataSize & 1u)
        out.WriteU8(0);
    return bytes;
}

Bytes BuildOgg(const PcmSound& sound, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, sound.channels, sound.rate, quality) != 0)
    {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused the format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x56534b31);

    Bytes bytes;
    auto append = [&bytes](const ogg_page& page) {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    // A Vorbis stream opens with these three packets in this order, before any audio.
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces the headers out, so the first audio packet begins on a fresh page as the Ogg
    // mapping of Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);

    const size_t frames = sound.samples.size() / size_t(sound.channels);
    constexpr size_t kSlice = 1024;
    // The loop runs once past the samples: 2500 frames go in as 1024, 1024, 452 and then 0. An
    // empty sound goes straight to the 0.
    for (size_t done = 0;; done += kSlice)
    {
        const size_t count = done < frames ? std::min(kSlice, frames - done) : 0;
        if (count > 0)
        {
            float** channels = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t i = 0; i < count; ++i)
                for (int c = 0; c < sound.channels; ++c)
                    channels[c][i] = float(sound.samples[(done + i) * size_t(sound.channels) + size_t(c)]) / 32768.0f;
        }
        // A count of 0 tells the encoder that the stream ends, so this call must still be made on
        // the last pass, before the blocks are drained.
        vorbis_analysis_wrote(&dsp, int(count));
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    append(page);
            }
        }
        if (count == 0)
            break;
    }
    // Collects what the page-out calls may have held back.
    while (ogg_stream_flush(&stream, &page) != 0)
        append(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

} // namespace veskwriters
