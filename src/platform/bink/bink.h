// The movie library of the platform layer, over FFmpeg (libavformat, libavcodec, libswscale, libswresample).
//
// The movie player was shaped around a small library that opens a movie file, tells its size and frame
// count, paces frames by the clock, decodes one frame at a time, copies it into a locked texture in the
// texture's pixel format, and plays the movie's sound itself on the game's sound device. This stand-in
// offers those calls under their usual names:
//   - Any file FFmpeg recognises by its content plays, whatever its extension (FFmpeg's own decoder reads
//     the game's movies; the sample data and tests carry movies made with another codec).
//   - Frames are numbered from 1; after the last one BinkNextFrame seeks back to the first.
//   - The sound track is decoded to 16-bit stereo at 44100 Hz, scaled by the volume (32768 is unity,
//     up to 65536) and written into a looping buffer of the sound device handed over by
//     BinkSetSoundSystem, a little ahead of its play cursor. Without a device it is decoded and dropped.
//   - Frames are paced by the platform clock (platform/win32/system.h), so a test's manual clock steps
//     them without sleeping.
// Error texts are kept for BinkGetError: "Error opening file." when the file cannot be read, "Not a Bink
// file." when its content is not a movie (no video stream or no decoder for it).
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

class IDirectSound8;
class IDirect3DSurface9;
struct BinkDecoder;

// Open flags: only the sound tracks chosen by BinkSetSoundTrack play (BinkSetSoundTrack(0, 0) means none).
constexpr uint32_t BINKSNDTRACK = 0x4000;

// Copy flags: the destination pixel format in the low bits, and "copy every line" in the top bit.
constexpr uint32_t BINKSURFACE32 = 0x3;    // 32-bit B, G, R, A bytes (alpha 255)
constexpr uint32_t BINKSURFACE565 = 0xA;   // 16-bit R5G6B5, little-endian words
constexpr uint32_t BINKSURFACEYUY2 = 0xD;  // 16-bit Y0 U Y1 V pairs
constexpr uint32_t BINKSURFACEMASK = 0xF;
constexpr uint32_t BINKCOPYALL = 0x80000000u;

// The open movie. The four numbers are read by the caller; the rest is the decoder's.
struct BINK
{
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Frames = 0;
    // The frame that BinkDoFrame decodes next, from 1 to Frames.
    uint32_t FrameNum = 1;
    BinkDecoder* pDecoder = nullptr;
};
using HBINK = BINK*;

// The sound system of later opens: the device `param` names (an IDirectSound8 pointer) or none (0).
using BINKSNDSYSOPEN = int (*)(uintptr_t param);
int BinkOpenDirectSound(uintptr_t param);
int BinkSetSoundSystem(BINKSNDSYSOPEN open, uintptr_t param);
// Chooses the sound tracks of the next open with BINKSNDTRACK: count 0 plays none.
void BinkSetSoundTrack(uint32_t count, const uint32_t* tracks);

// Opens a movie file (a platform path with '\' or '/'); null with the reason kept for BinkGetError.
HBINK BinkOpen(const char* path, uint32_t flags);
// The reason the last open failed; "" when it did not.
const char* BinkGetError();
void BinkClose(HBINK bink);
// Volume of a track: 0 silent, 32768 as recorded, 65536 twice as loud.
void BinkSetVolume(HBINK bink, uint32_t track, int32_t volume);
// Non-zero while it is not yet time to show the current frame.
int BinkWait(HBINK bink);
// Decodes the current frame (and the sound that comes before the next one). 0 on success.
int BinkDoFrame(HBINK bink);
// Copies the decoded frame into `destination` (rows `pitch` bytes apart, at most `destHeight` rows) at
// (x, y), in the format of `flags`. 0 when the frame was copied.
int BinkCopyToBuffer(HBINK bink, void* destination, int32_t pitch, uint32_t destHeight, uint32_t x, uint32_t y,
                     uint32_t flags);
// Moves to the next frame; after the last one the movie goes on from its first.
void BinkNextFrame(HBINK bink);
// Pauses (1) or resumes (0) the clock and the sound.
int BinkPause(HBINK bink, int pause);
// The copy flags for a surface's format; 0xFFFFFFFF when no copy can write it.
uint32_t BinkDX9SurfaceType(IDirect3DSurface9* surface);

// ---- Platform extras ------------------------------------------------------------------------------------

// Frames per second of the movie (its video stream's average rate; 30 when it gives none).
double BinkFrameRate(HBINK bink);
// Bytes of 16-bit stereo sound decoded so far (all passes through the movie together).
uint64_t BinkDecodedSoundBytes(HBINK bink);
// The sound device buffer that plays the movie's sound, or null.
class IDirectSoundBuffer8;
IDirectSoundBuffer8* BinkSoundBuffer(HBINK bink);
