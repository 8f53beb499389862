// The voice layer: a flat set of SOUNDAPI_ functions over the sound device of the platform layer.
//
// It owns the device, its primary buffer and 3D listener, and three fixed tables of 256 voices each (2D
// sounds, 3D sounds and streams). Every other part of the sound subsystem names a voice by a 32-bit
// handle and never touches the device itself:
//   bits 28-31  buffer index: 0-8 one buffer of a multi-buffer voice, 15 the voice as a whole
//   bits 16-27  kind flags (SOUNDAPI_KIND_*)
//   bits 0-15   slot (0-255)
// -1 is no voice. A voice is a WAV or Ogg Vorbis file (soundapi_files.cpp) loaded into one or more
// device buffers, with optional pooled duplicates for one-shot playing and an optional reverb pair. Long
// sounds stream through a 3-second ring refilled half a second at a time (soundapi_stream.cpp). Finished
// voices reach the sound manager through a watch list and an event list.
//
// A no-sound mode keeps the whole interface working without a device: loads, plays and status queries
// keep their bookkeeping, and a sound counts as playing for its length after each play.
//
// One lock guards the tables and the two lists; the loads, unloads, list calls and refills take it.
#pragma once

#include "platform/dsound/dsound.h"
#include "platform/mmio/mmio.h"

#include <cstdint>

struct OggVorbis_File;

// Kind flags, kept in the voice's flag word too (whose upper bits hold its state).
constexpr uint32_t SOUNDAPI_KIND_2D = 0x1;
constexpr uint32_t SOUNDAPI_KIND_3D = 0x2;
constexpr uint32_t SOUNDAPI_KIND_STREAM = 0x4;
constexpr uint32_t SOUNDAPI_KIND_OGG = 0x8;
constexpr uint32_t SOUNDAPI_KIND_REVERB = 0x10;
constexpr uint32_t SOUNDAPI_KIND_SINGLE = 0x20;
constexpr uint32_t SOUNDAPI_KIND_MULTI = 0x40;
constexpr uint32_t SOUNDAPI_FLAG_LOADED = 0x80;
constexpr uint32_t SOUNDAPI_FLAG_PLAYING = 0x100;
constexpr uint32_t SOUNDAPI_FLAG_LOOPING = 0x200;
constexpr uint32_t SOUNDAPI_FLAG_PAUSED = 0x1000;
constexpr uint32_t SOUNDAPI_FLAG_END = 0x2000;
constexpr uint32_t SOUNDAPI_FLAG_END_BEHIND = 0x4000;
constexpr uint32_t SOUNDAPI_FLAG_NOT_PLAYED = 0x8000;

// Load modes: one buffer (or a reverb pair), up to 8 buffers, one buffer with a pool of duplicates.
constexpr int32_t SOUNDAPI_MODE_SINGLE = 32;
constexpr int32_t SOUNDAPI_MODE_MULTI = 64;
constexpr int32_t SOUNDAPI_MODE_POOLED = 128;

// Load flags for the next load.
constexpr uint32_t SOUNDAPI_LOAD_REVERB = 0x4;
constexpr uint32_t SOUNDAPI_LOAD_PROGRESSIVE = 0x8;

// Parameters of SOUNDAPI_SetParam/GetParam and SOUNDAPI_Set3DParam.
constexpr int32_t SOUNDAPI_PARAM_VOLUME = 1;
constexpr int32_t SOUNDAPI_PARAM_PAN = 2;
constexpr int32_t SOUNDAPI_PARAM_FREQUENCY = 3;
constexpr int32_t SOUNDAPI_PARAM_SAMPLERATE = 4;
constexpr int32_t SOUNDAPI_PARAM_LENGTH = 5;
constexpr int32_t SOUNDAPI_3D_POSITION = 6;
constexpr int32_t SOUNDAPI_3D_VELOCITY = 7;
constexpr int32_t SOUNDAPI_3D_INSIDE_CONE = 8;
constexpr int32_t SOUNDAPI_3D_OUTSIDE_CONE = 9;
constexpr int32_t SOUNDAPI_3D_CONE_ORIENTATION = 10;
constexpr int32_t SOUNDAPI_3D_CONE_OUTSIDE_VOLUME = 11;
constexpr int32_t SOUNDAPI_3D_MIN_DISTANCE = 12;
constexpr int32_t SOUNDAPI_3D_MAX_DISTANCE = 13;
constexpr int32_t SOUNDAPI_3D_MODE = 14;

// Status words of SOUNDAPI_GetStatus.
constexpr uint32_t SOUNDAPI_STATUS_PLAYING = 384;
constexpr uint32_t SOUNDAPI_STATUS_LOOPING = 896;
constexpr uint32_t SOUNDAPI_STATUS_STOPPED = 1152;
constexpr uint32_t SOUNDAPI_STATUS_PAUSED = 4224;
constexpr uint32_t SOUNDAPI_STATUS_NO_BUFFER = 128;

constexpr int32_t SOUNDAPI_TABLE_SIZE = 256;
constexpr int32_t SOUNDAPI_MAX_BUFFERS = 8;
constexpr uint32_t SOUNDAPI_BUFFER_ALL = 15;

// One voice. All zero while its slot is free.
struct SOUNDAPI_SOUND
{
    IDirectSoundBuffer8** ppBuffers;
    uint32_t nFlags;
    int32_t nBufferCount;
    int32_t nSampleRate;
    int32_t nBytesPerSec;
    int32_t nVolume;
    int32_t nLength;
    uint32_t nTimeStamp;
    IDirectSoundBuffer8** ppPool;
    int16_t nPoolSize;
    uint16_t nPoolMask;
    SOUNDAPI_SOUND* pPoolOwner;
    // Stream and progressive-fill state (soundapi_stream.cpp).
    HMMIO hWav;
    int32_t nWavDataPos;
    int32_t nWavDataSize;
    int32_t nBufferSize;
    int32_t nWritePos;
    int32_t nChunkSize;
    uint8_t* pChunk;
    HANDLE hOggFile;
    OggVorbis_File* pOgg;
    // Streams only: the end event asked for by SOUNDAPI_Watch, and the lead silence of every replay.
    uint8_t bEndEvent;
    int32_t nEndEventHandle;
    void* pEndUser1;
    void* pEndUser2;
    int32_t nLeadSilence;
    // The voice's own handle (buffer index 15).
    int32_t nHandle;
};

// A node of the watch list and of the event list.
struct SOUNDAPI_EVENT
{
    int32_t nHandle;
    SOUNDAPI_SOUND* pSound;
    // 0 posted directly, -1 the voice has finished.
    int32_t nKind;
    void* pUser1;
    void* pUser2;
    SOUNDAPI_EVENT* pNext;
};

// Once, from the sound manager's start-up. A device result; 0 in no-sound mode. While a device is open
// a further call returns DSERR_ALLOCATED and changes nothing; its matching SOUNDAPI_Shutdown does nothing.
HRESULT SOUNDAPI_Init(HWND window, int exclusive);
// Before SOUNDAPI_Init.
void SOUNDAPI_SetNoSound(int noSound);
int SOUNDAPI_IsNoSound();
// The device; null when none (the movie player hands it to its video library).
IDirectSound8* SOUNDAPI_GetDevice();
// ORs flags into the next load's flags; 0 clears them. Returns the flags.
uint32_t SOUNDAPI_SetLoadFlags(uint32_t flags);
// Milliseconds of silence ahead of the next loaded sound.
void SOUNDAPI_SetLeadSilence(int32_t milliseconds);

int32_t SOUNDAPI_Load(const char* path, uint32_t kind, int32_t mode, int32_t count);
int32_t SOUNDAPI_Duplicate(int32_t handle, uint32_t kind);
void SOUNDAPI_Unload(int32_t handle);
bool SOUNDAPI_IsLoaded(int32_t handle);
int32_t SOUNDAPI_Play(int32_t handle, int loop, int startSilent);
void SOUNDAPI_Stop(int32_t handle);
void SOUNDAPI_PauseVoice(int32_t handle, int pause);
void SOUNDAPI_PauseAll(int pause);
void SOUNDAPI_StopAll();
void SOUNDAPI_Clear();
void SOUNDAPI_SetParam(int32_t handle, int32_t parameter, int32_t value);
int32_t SOUNDAPI_GetParam(int32_t handle, int32_t parameter);
uint32_t SOUNDAPI_GetStatus(int32_t handle);
void SOUNDAPI_SetDistances(int32_t handle, float minimum, float maximum);
void SOUNDAPI_Set3DParam(int32_t handle, int32_t parameter, float x, float y, float z, int32_t value);
bool SOUNDAPI_SetListener(const float* position, const float* velocity, const float* front, const float* top,
                          float distanceFactor, float rolloffFactor, float dopplerFactor);
void SOUNDAPI_SetListenerPosition(float x, float y, float z);
// Sets every parameter of the reverb of a reverb pair (the environment tables give the twelve values).
void SOUNDAPI_SetReverbPreset(int32_t handle, const DSFXI3DL2Reverb* preset);
void SOUNDAPI_JitterVolumes();
bool SOUNDAPI_Watch(int32_t handle, int wait, void* user1, void* user2);
void SOUNDAPI_CheckWatches();
int32_t SOUNDAPI_GetEvent(int32_t* kind, void** user1, void** user2);
void SOUNDAPI_UpdateStreams();
void SOUNDAPI_UpdateProgressive();
HRESULT DSERROR_Check(HRESULT result, const char* path, int line);
void SOUNDAPI_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The voice record a handle names; null when it names none.
SOUNDAPI_SOUND* SOUNDAPI_Decode(int32_t handle);
// The table of a kind (2D, 3D or stream), and the lock that guards the tables and lists.
SOUNDAPI_SOUND* SOUNDAPI_Table(uint32_t kind);
void SOUNDAPI_LockTables(bool lock);
// Clears the tables and releases the device, so that SOUNDAPI_Init can run again (the shell's exit, tests).
void SOUNDAPI_Shutdown();
// Told the handle (buffer index 15) of every voice just before it is unloaded, so that holders of the
// handle (the sound manager's fades) drop it before the slot can be reused.
void SOUNDAPI_SetUnloadHook(void (*hook)(int32_t handle));

// ---- The file side (soundapi_files.cpp, soundapi_stream.cpp) -------------------------------------------

// Whole files: decoded PCM (new[], owned by the caller) or null. `size` is the data size rounded up to a
// multiple of 4 (WAV) or the decoded size (Ogg).
uint8_t* WAV_LoadWhole(const char* path, WAVEFORMATEX* format, uint32_t* size);
uint8_t* SOUNDAPI_LoadOggWhole(const char* path, WAVEFORMATEX* format, uint32_t* size, uint32_t* bufferSize);
// Empties the samples LoadOggWhole keeps of files it decoded (done at shutdown).
void SOUNDAPI_ForgetDecodedSounds();
// An open WAV file positioned at its data, or null; `size` the data size rounded up to a multiple of 4
// and `dataSize` the chunk's bytes that are really there.
HMMIO WAV_OpenStream(const char* path, WAVEFORMATEX* format, uint32_t* size, uint32_t* dataSize);
// Opens an Ogg Vorbis file for decoding; false after the message of the step that failed.
bool SOUNDAPI_OpenOgg(const char* path, HANDLE* file, OggVorbis_File** decoder, WAVEFORMATEX* format,
                      int64_t* totalBytes);
// Closes what a voice's stream state holds open (decoder, file, chunk buffer).
void SOUNDAPI_CloseStreamFile(SOUNDAPI_SOUND* sound);
// Reads up to `count` bytes of PCM from the voice's file into `out`; with `loop`, the end of the data goes
// on at its start. The bytes read.
uint32_t SOUNDAPI_ReadStream(SOUNDAPI_SOUND* sound, uint8_t* out, uint32_t count, bool loop);
// Rewinds the voice's file to the start of its data.
void SOUNDAPI_RewindStream(SOUNDAPI_SOUND* sound);
// Bytes of a lead silence: trunc(ms x 0.001 x bytes per second) + 1, rounded down to an even number.
uint32_t SOUNDAPI_LeadSilenceBytes(int32_t milliseconds, int32_t bytesPerSecond);
void SOUNDAPI_RefillStream(int32_t handle);
// Posts the end event a watched stream asked for, once (the refill calls it when the stream ends).
void SOUNDAPI_PostStreamEnd(SOUNDAPI_SOUND* sound);
void SOUNDAPI_FillProgressive(int32_t handle);
