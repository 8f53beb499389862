// The DirectSound-shaped sound device of the platform layer, over OpenAL Soft.
//
// The voice layer of the sound subsystem was shaped around a device of secondary buffers with play and
// write cursors, lockable memory, volumes in hundredths of a decibel, 3D parameters and an I3DL2 reverb
// effect. This stand-in offers those calls under their usual names:
//   - Every buffer keeps its bytes in memory (duplicates share them). While it plays, the bytes ahead of
//     the play cursor are queued to an OpenAL source in short segments, fresh from memory, so a buffer
//     that is written while it plays (a stream's ring, a progressive fill) is heard as written. The write
//     cursor is the end of what is queued: bytes between the two cursors are already committed.
//   - Volumes and pans in hundredths of a decibel become gains 10^(mB/2000); frequencies become pitch.
//   - 3D buffers are OpenAL sources with the inverse-distance-clamped model (DirectSound's law); a buffer
//     made with DSBCAPS_MUTE3DATMAXDISTANCE is silent beyond its maximum distance. Positions and listener
//     vectors are passed through unchanged: both sides use the game's frame, and OpenAL places sources
//     from the listener's own front and top vectors.
//   - The I3DL2 reverb effect of a buffer is an EFX reverb on an auxiliary slot that the buffer's source
//     sends to; that source's direct path is silent, so the effect buffer carries only the reverberation.
// The queue is fed by a feeding thread on an output device, and by DSoundRenderLoopback on the loopback
// device that tests render through (deterministic: nothing moves unless the test renders). One lock
// guards every buffer.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

// ---- Result codes ------------------------------------------------------------------------------------

constexpr HRESULT MakeDsResult(uint32_t code)
{
    return HRESULT(0x88780000u | code);
}
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
constexpr HRESULT DSERR_ALLOCATED = MakeDsResult(10);
constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeDsResult(30);
constexpr HRESULT DSERR_INVALIDPARAM = HRESULT(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = MakeDsResult(50);
constexpr HRESULT DSERR_GENERIC = HRESULT(0x80004005u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeDsResult(70);
constexpr HRESULT DSERR_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT DSERR_BADFORMAT = MakeDsResult(100);
constexpr HRESULT DSERR_NODRIVER = MakeDsResult(120);
constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeDsResult(130);
constexpr HRESULT DSERR_NOAGGREGATION = HRESULT(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = MakeDsResult(150);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = MakeDsResult(160);
constexpr HRESULT DSERR_UNINITIALIZED = MakeDsResult(170);
constexpr HRESULT DSERR_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT DSERR_ACCESSDENIED = HRESULT(0x80070005u);
constexpr HRESULT DSERR_BUFFERTOOSMALL = MakeDsResult(180);
constexpr HRESULT DSERR_DS8_REQUIRED = MakeDsResult(190);
constexpr HRESULT DSERR_OBJECTNOTFOUND = MakeDsResult(4449);

inline bool FAILED(HRESULT result)
{
    return result < 0;
}

// ---- Constants -----------------------------------------------------------------------------------------

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLFX = 0x200;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x40000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_EXCLUSIVE = 3;

constexpr DWORD DSSPEAKER_HEADPHONE = 1;
constexpr DWORD DSSPEAKER_MONO = 2;
constexpr DWORD DSSPEAKER_STEREO = 4;

constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;

constexpr DWORD WAVE_FORMAT_PCM = 1;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;

// Devices, algorithms, effects and interfaces named by GUID (only compared by identity).
extern const GUID DSDEVID_DefaultPlayback;
extern const GUID DS3DALG_DEFAULT;
extern const GUID DS3DALG_HRTF_LIGHT;
extern const GUID GUID_DSFX_STANDARD_I3DL2REVERB;
extern const GUID IID_IDirectSoundFXI3DL2Reverb8;

// ---- Structures ----------------------------------------------------------------------------------------

struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

// Shared by the Direct3D and DirectSound stand-ins; whichever header comes first defines it.
#ifndef VESK_D3DVECTOR_DEFINED
#define VESK_D3DVECTOR_DEFINED
struct D3DVECTOR
{
    float x;
    float y;
    float z;
};
#endif

struct DSBUFFERDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};

struct DSCAPS
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

struct DS3DBUFFER
{
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};

struct DS3DLISTENER
{
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};

struct DSEFFECTDESC
{
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidDSFXClass;
    DWORD_PTR dwReserved1;
    DWORD_PTR dwReserved2;
};

// The twelve values of an I3DL2 reverb: levels in hundredths of a decibel, times in seconds, diffusion
// and density in percent.
struct DSFXI3DL2Reverb
{
    LONG lRoom;
    LONG lRoomHF;
    float flRoomRolloffFactor;
    float flDecayTime;
    float flDecayHFRatio;
    LONG lReflections;
    float flReflectionsDelay;
    LONG lReverb;
    float flReverbDelay;
    float flDiffusion;
    float flDensity;
    float flHFReference;
};

// ---- Interfaces ----------------------------------------------------------------------------------------

class IDirectSound3DListener
{
public:
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;

protected:
    ~IDirectSound3DListener() = default;
};

class IDirectSound3DBuffer
{
public:
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};

class IDirectSoundFXI3DL2Reverb8
{
public:
    virtual HRESULT SetAllParameters(const DSFXI3DL2Reverb* parameters) = 0;
    virtual HRESULT GetAllParameters(DSFXI3DL2Reverb* parameters) = 0;

protected:
    ~IDirectSoundFXI3DL2Reverb8() = default;
};

// One sound buffer. The 3D, listener and effect interfaces it hands out live as long as the buffer and
// need no release of their own.
class IDirectSoundBuffer8
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual HRESULT GetCaps(DWORD* flags) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT SetPan(LONG pan) = 0;
    virtual HRESULT GetPan(LONG* pan) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
    // One effect, GUID_DSFX_STANDARD_I3DL2REVERB, on a buffer made with DSBCAPS_CTRLFX.
    virtual HRESULT SetFX(DWORD count, const DSEFFECTDESC* effects, DWORD* results) = 0;
    virtual HRESULT GetObjectInPath(const GUID& object, DWORD index, const GUID& interfaceId, void** out) = 0;
    // The 3D control of a DSBCAPS_CTRL3D buffer; the listener of the primary buffer.
    virtual HRESULT Get3DBuffer(IDirectSound3DBuffer** out) = 0;
    virtual HRESULT Get3DListener(IDirectSound3DListener** out) = 0;

protected:
    ~IDirectSoundBuffer8() = default;
};

class IDirectSound8
{
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT GetSpeakerConfig(DWORD* config) = 0;
    // Nothing to arbitrate on this platform: every level is accepted.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer8** out,
                                      void* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8* original, IDirectSoundBuffer8** out) = 0;

protected:
    ~IDirectSound8() = default;
};

// Opens the default output device, or the loopback device after DSoundUseLoopback. DSERR_NODRIVER when
// OpenAL has no device. One device exists at a time.
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void* outer);

// ---- Platform extras -----------------------------------------------------------------------------------

// With a rate above 0 the next device is OpenAL Soft's loopback device rendering 16-bit stereo at that
// rate, which mixes only when DSoundRenderLoopback is called; 0 restores the output device.
void DSoundUseLoopback(int sampleRate);
// Mixes `frames` stereo frames of the loopback device into `out` (2 x frames samples), feeding the
// buffers' queues between short slices as the feeding thread would. False without a loopback device.
bool DSoundRenderLoopback(int16_t* out, int frames);
// What the open device holds now: its live sound buffers, the OpenAL sources it generated (pooled ones
// included) and of those the ones a buffer holds, and its OpenAL buffers. All zero without a device.
struct DSoundCounts
{
    int32_t buffers = 0;
    int32_t sources = 0;
    int32_t sourcesInUse = 0;
    int32_t alBuffers = 0;
};
DSoundCounts DSoundGetCounts();
// Feeds every playing buffer's queue now (the loopback renderer and the feeding thread call it).
void DSoundFeed();
