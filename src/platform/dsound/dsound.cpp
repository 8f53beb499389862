/*
 * Implements DirectSound buffers, listener and I3DL2 reverb on OpenAL. Sample data stays in
 * ordinary memory; a playing buffer borrows a pooled source and keeps a short queue of copied
 * segments ahead of the play cursor. Feed retires played segments and tops the queue up, driven by
 * a background thread on a real device or by the render calls on a loopback device. Setters store
 * their value and push it to the source if one is attached; starting a voice applies the stored
 * values again. State reached from several threads is guarded by one global lock, and a single
 * device exists at a time.
 */
#include "platform/dsound/dsound.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

const GUID DSDEVID_DefaultPlayback = {0xdef00000, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};
const GUID DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const GUID DS3DALG_HRTF_LIGHT = {0xc2413342, 0x1c1b, 0x11d2, {0x94, 0xf5, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};
const GUID GUID_DSFX_STANDARD_I3DL2REVERB = {0xef985e71, 0xd5c7, 0x42d4, {0xba, 0x4d, 0x2d, 0x07, 0x3e, 0x2e, 0x96, 0xf4}};
const GUID IID_IDirectSoundFXI3DL2Reverb8 = {0x4b166a6a, 0x0d66, 0x43f3, {0x80, 0xe3, 0xee, 0x62, 0x80, 0xde, 0xe1, 0xa4}};

namespace
{

// The byte comparison is exact because a GUID's fields, 4 + 2 + 2 + 8 bytes, leave no padding.
bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Segments queued ahead of the play cursor, each 1/32 s long: about 125 ms are committed at any time.
constexpr size_t kQueueDepth = 4;
// With 44100 Hz 16-bit stereo a segment is 176400 / 32 = 5512 bytes, or 1378 frames. Longer
// segments make the write cursor run further ahead; shorter ones leave less time between feeds.
constexpr int kSegmentsPerSecond = 32;
// Bytes one loopback render slice mixes before the queues are fed again.
constexpr int kRenderSliceFrames = 256;

// A level in hundredths of a decibel as a linear gain (0 dB = 1).
float Level(LONG mB)
{
    // Hundredths of a decibel divided by 100 give decibels, and those divided by 20 give the power
    // of ten, hence 2000. For example -2000 gives 0.1 and +1000 gives about 3.16.
    return float(std::pow(10.0, double(mB) / 2000.0));
}
// Unlike Level, this never amplifies, and the bottom of the volume range becomes true silence
// instead of a very small gain.
float Gain(LONG mB)
{
    if (mB <= DSBVOLUME_MIN)
        return 0.0f;
    return mB >= 0 ? 1.0f : Level(mB);
}

float Distance(const D3DVECTOR& a, const D3DVECTOR& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Recursive because locked methods call each other: Lock asks GetCurrentPosition for the write
// cursor, the listener's SetPosition goes through SetAllParameters, and DirectSoundCreate8 holds
// it across Open.
std::recursive_mutex g_Lock;
// Above 0, the next device created renders into memory at this rate; at 0 it opens the real
// output.
int g_nLoopbackRate = 0;

class CBuffer;

// The one open device: the OpenAL device and context, the listener, every live buffer, and pools of
// OpenAL names so that starting a voice allocates nothing.
class CDevice final : public IDirectSound8, public IDirectSound3DListener
{
public:
    ULONG AddRef() override { return ++m_nRefs; }
    ULONG Release() override;
    HRESULT GetCaps(DSCAPS* caps) override;
    HRESULT GetSpeakerConfig(DWORD* config) override
    {
        if (config)
            *config = DSSPEAKER_STEREO;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer8** out, void*) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer8* original, IDirectSoundBuffer8** out) override;

    HRESULT GetAllParameters(DS3DLISTENER* parameters) override;
    HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;

    bool Open(bool loopback, int rate);
    void Feed();
    ALuint TakeSource();
    void GiveSource(ALuint source);
    ALuint TakeAlBuffer();
    void GiveAlBuffer(ALuint buffer);
    ALuint TakeSlot();
    void GiveSlot(ALuint slot);

    ULONG m_nRefs = 1;
    ALCdevice* m_pAlDevice = nullptr;
    ALCcontext* m_pContext = nullptr;
    bool m_bLoopback = false;
    bool m_bEfx = false;
    // A low-pass filter with gain 0, set as the direct filter of reverb voices so that only their
    // auxiliary send is heard.
    ALuint m_nSilentFilter = 0;
    DS3DLISTENER m_Listener{};
    // Not owned: a buffer removes itself in its own Release. The primary buffer is not listed
    // here, only in m_pPrimary.
    std::vector<CBuffer*> m_aBuffers;
    CBuffer* m_pPrimary = nullptr;
    // Names in the free lists are attached to nothing. A source goes back through GiveSource,
    // which resets what the next voice would not overwrite.
    std::vector<ALuint> m_aFreeSources;
    std::vector<ALuint> m_aFreeAlBuffers;
    std::vector<ALuint> m_aFreeSlots;
    // OpenAL sources and buffers generated and not yet deleted, pooled ones included.
    int32_t m_nGeneratedSources = 0;
    int32_t m_nGeneratedAlBuffers = 0;
    std::thread m_Feeder;
    std::atomic<bool> m_bStopFeeder{false};
};

// Set for the lifetime of the open device. Buffers may outlive it, so code that can run on a
// leftover buffer tests this for null first.
CDevice* g_pDevice = nullptr;

// One queued piece of a buffer: the byte range it was copied from and the OpenAL buffer holding
// the copy. The start offset is what lets a position in the queue be turned back into a position
// in the buffer.
struct Segment
{
    DWORD start;
    DWORD length;
    ALuint buffer;
};

// One sound buffer together with its 3D and reverb interfaces, all on the same object. It holds an
// OpenAL source only while playing; between plays it is just memory and settings. The sample data
// is shared with duplicates, whereas volume, pan, placement and cursor belong to each buffer.
class CBuffer final : public IDirectSoundBuffer8, public IDirectSound3DBuffer, public IDirectSoundFXI3DL2Reverb8
{
public:
    CBuffer(DWORD flags, const WAVEFORMATEX& format, std::shared_ptr<std::vector<uint8_t>> data)
        : m_dwFlags(flags), m_Format(format), m_pData(std::move(data))
    {
        m_3D.dwSize = sizeof(DS3DBUFFER);
        // Full 360-degree cones make the source sound equally in every direction, so
        // ApplyPlacement gives it no direction vector.
        m_3D.dwInsideConeAngle = 360;
        m_3D.dwOutsideConeAngle = 360;
        m_3D.vConeOrientation = {0.0f, 0.0f, 1.0f};
        m_3D.flMinDistance = 1.0f;
        m_3D.flMaxDistance = 1000000000.0f;
        m_3D.dwMode = DS3DMODE_NORMAL;
        // Starting values until the caller sets its own: room level -1000 is a gain of about 0.32,
        // reflections at -2602 about 0.05, and late reverb at +200 about 1.26.
        m_Reverb = {-1000, -100, 0.0f, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 5000.0f};
        if (format.nChannels == 1)
            m_nAlFormat = format.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        else
            m_nAlFormat = format.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
        const DWORD align = std::max<DWORD>(1, format.nBlockAlign);
        // The two divisions round down to whole frames: 22050 Hz 16-bit mono gives 44100 / 32 =
        // 1378 bytes, already a multiple of 2. The maximum keeps at least one frame when a very
        // low data rate would round to 0.
        m_nSegment = std::max(align, format.nAvgBytesPerSec / kSegmentsPerSecond / align * align);
    }

    // ---- IDirectSoundBuffer8
    ULONG AddRef() override
    {
        std::lock_guard lock(g_Lock);
        return ++m_nRefs;
    }
    ULONG Release() override;
    HRESULT GetCaps(DWORD* flags) override
    {
        if (flags)
            *flags = m_dwFlags;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        if (!format || size < sizeof(WAVEFORMATEX))
            return DSERR_INVALIDPARAM;
        *format = m_Format;
        if (written)
            *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override;
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
    HRESULT SetCurrentPosition(DWORD position) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override;
    // Lock hands out pointers into the sample memory itself, so there is nothing to copy back
    // here.
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    // Memory is never lost here.
    HRESULT Restore() override { return DS_OK; }
    HRESULT Play(DWORD, DWORD, DWORD flags) override;
    HRESULT Stop() override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT GetVolume(LONG* volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        *volume = m_nVolume;
        return DS_OK;
    }
    HRESULT SetPan(LONG pan) override;
    HRESULT GetPan(LONG* pan) override
    {
        if (!pan)
            return DSERR_INVALIDPARAM;
        if (!(m_dwFlags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        *pan = m_nPan;
        return DS_OK;
    }
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT GetFrequency(DWORD* frequency) override
    {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        *frequency = m_nFrequency ? m_nFrequency : m_Format.nSamplesPerSec;
        return DS_OK;
    }
    HRESULT SetFX(DWORD count, const DSEFFECTDESC* effects, DWORD* results) override;
    HRESULT GetObjectInPath(const GUID& object, DWORD index, const GUID& interfaceId, void** out) override;
    // The result is this same object and no reference is added, so the pointer is valid only as
    // long as the buffer itself is held.
    HRESULT Get3DBuffer(IDirectSound3DBuffer** out) override
    {
        if (!out || !(m_dwFlags & DSBCAPS_CTRL3D) || (m_dwFlags & DSBCAPS_PRIMARYBUFFER))
            return DSERR_CONTROLUNAVAIL;
        *out = this;
        return DS_OK;
    }
    HRESULT Get3DListener(IDirectSound3DListener** out) override
    {
        if (!out || !(m_dwFlags & DSBCAPS_PRIMARYBUFFER) || !g_pDevice)
            return DSERR_CONTROLUNAVAIL;
        *out = g_pDevice;
        return DS_OK;
    }

    // ---- IDirectSound3DBuffer
    HRESULT GetAllParameters(DS3DBUFFER* parameters) override
    {
        if (!parameters)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(g_Lock);
        *parameters = m_3D;
        return DS_OK;
    }
    // The apply argument is not used: each change reaches a playing source at once. The size field
    // is rewritten so that later reads return the proper one whatever the caller passed.
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD) override
    {
        if (!parameters)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(g_Lock);
        m_3D = *parameters;
        m_3D.dwSize = sizeof(DS3DBUFFER);
        ApplyPlacement();
        return DS_OK;
    }
    HRESULT SetMinDistance(float distance, DWORD) override
    {
        std::lock_guard lock(g_Lock);
        m_3D.flMinDistance = distance;
        ApplyPlacement();
        return DS_OK;
    }
    HRESULT SetMaxDistance(float distance, DWORD) override
    {
        std::lock_guard lock(g_Lock);
        m_3D.flMaxDistance = distance;
        ApplyPlacement();
        return DS_OK;
    }
    HRESULT SetMode(DWORD mode, DWORD) override
    {
        std::lock_guard lock(g_Lock);
        m_3D.dwMode = mode;
        ApplyPlacement();
        return DS_OK;
    }
    HRESULT SetPosition(float x, float y, float z, DWORD) override
    {
        std::lock_guard lock(g_Lock);
        m_3D.vPosition = {x, y, z};
        ApplyPlacement();
        return DS_OK;
    }

    // ---- IDirectSoundFXI3DL2Reverb8
    HRESULT SetAllParameters(const DSFXI3DL2Reverb* parameters) override
    {
        if (!parameters)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(g_Lock);
        m_Reverb = *parameters;
        ApplyReverb();
        return DS_OK;
    }
    HRESULT GetAllParameters(DSFXI3DL2Reverb* parameters) override
    {
        if (!parameters)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(g_Lock);
        *parameters = m_Reverb;
        return DS_OK;
    }

    // ---- Inside the stand-in (called under the lock)
    void Feed();
    // Gives back the OpenAL source, its queue and its effect slot; the buffer keeps its position.
    void Detach();
    DWORD Size() const { return DWORD(m_pData->size()); }
    // A 3D buffer whose mode is disabled counts as flat and is placed by its pan instead.
    bool Is3D() const { return (m_dwFlags & DSBCAPS_CTRL3D) && m_3D.dwMode != DS3DMODE_DISABLE; }
    void ApplyPlacement();

    ULONG m_nRefs = 1;
    DWORD m_dwFlags;
    WAVEFORMATEX m_Format;
    // Shared between a buffer and its duplicates, so samples written through one are heard in all,
    // and the memory lives until the last of them is released.
    std::shared_ptr<std::vector<uint8_t>> m_pData;
    ALenum m_nAlFormat = AL_FORMAT_MONO16;
    DWORD m_nSegment = 4;
    LONG m_nVolume = 0;
    LONG m_nPan = 0;
    // 0 means the format's own sample rate.
    DWORD m_nFrequency = 0;
    DS3DBUFFER m_3D{};
    bool m_bReverb = false;
    DSFXI3DL2Reverb m_Reverb{};

private:
    DWORD PlayCursor();
    void Enqueue();
    void ClearQueue();
    void ApplyGain();
    void ApplyReverb();
    bool StartSource();

    bool m_bPlaying = false;
    bool m_bLooping = false;
    // Where playing starts (or started): the play cursor of a stopped buffer.
    DWORD m_nPosition = 0;
    // The byte offset the next segment will be copied from. It runs ahead of the play cursor by
    // whatever is queued, may equal the buffer size, and is reported as the write cursor.
    DWORD m_nQueueEnd = 0;
    // In the same order as the source's own queue; the front entry is the oldest one not yet
    // unqueued. Both queues must change together, or PlayCursor reports the wrong place.
    std::deque<Segment> m_Queue;
    ALuint m_nSource = 0;
    // 0 unless a reverb voice is attached and a slot could be had.
    ALuint m_nSlot = 0;
};

// ---- CDevice -----------------------------------------------------------------------------------------

bool CDevice::Open(bool loopback, int rate)
{
    m_bLoopback = loopback;
    if (loopback)
    {
        m_pAlDevice = alcLoopbackOpenDeviceSOFT(nullptr);
        if (!m_pAlDevice)
            return false;
        // A loopback device has no hardware format to follow, so it is stated here: 16-bit stereo
        // at the given rate. HRTF is off, which keeps the rendered output a plain stereo mix.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT, ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, 0};
        m_pContext = alcCreateContext(m_pAlDevice, attributes);
    }
    else
    {
        m_pAlDevice = alcOpenDevice(nullptr);
        if (!m_pAlDevice)
            return false;
        m_pContext = alcCreateContext(m_pAlDevice, nullptr);
    }
    // The current context is process-wide, so the feeder thread and callers on other threads can
    // use it without making it current themselves.
    if (!m_pContext || !alcMakeContextCurrent(m_pContext))
        return false;
    // Loudness falls as minimum distance over distance: with a minimum of 1 and a rolloff of 1, a
    // source 4 units away plays at a quarter. Clamping stops the gain rising inside the minimum
    // distance and falling past the maximum.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    m_bEfx = alcIsExtensionPresent(m_pAlDevice, "ALC_EXT_EFX") == ALC_TRUE;
    if (!m_bEfx)
        fprintf(stderr, "Sound device: no EFX extension; environment reverb stays silent\n");
    if (m_bEfx)
    {
        alGenFilters(1, &m_nSilentFilter);
        alFilteri(m_nSilentFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        alFilterf(m_nSilentFilter, AL_LOWPASS_GAIN, 0.0f);
    }
    m_Listener.dwSize = sizeof(DS3DLISTENER);
    m_Listener.vOrientFront = {0.0f, 0.0f, 1.0f};
    m_Listener.vOrientTop = {0.0f, 1.0f, 0.0f};
    m_Listener.flDistanceFactor = 1.0f;
    m_Listener.flRolloffFactor = 1.0f;
    m_Listener.flDopplerFactor = 1.0f;
    SetAllParameters(&m_Listener, DS3D_IMMEDIATE);
    // A loopback device gets no thread: its queues advance only as DSoundRenderLoopback mixes,
    // which feeds them itself. The thread starts as the last step, since DirectSoundCreate8
    // releases a device that failed to open while still holding the lock, and joining a running
    // feeder there would deadlock.
    if (!loopback)
    {
        m_Feeder = std::thread([this] {
            while (!m_bStopFeeder.load())
            {
                // Sleeps outside the lock. Ten milliseconds is well inside the roughly 125 ms
                // queued at normal speed, so several wake-ups can be late before a voice runs dry.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::lock_guard lock(g_Lock);
                Feed();
            }
        });
    }
    return true;
}

ULONG CDevice::Release()
{
    // Teardown order matters: stop the feeder, detach the voices so that their names return to the
    // pools, delete the pooled names while the context is current, then destroy the context and
    // close the device.
    std::unique_lock lock(g_Lock);
    if (--m_nRefs > 0)
        return m_nRefs;
    m_bStopFeeder = true;
    if (m_Feeder.joinable())
    {
        // The feeder takes this lock in its loop, so joining it while holding the lock could wait
        // forever.
        lock.unlock();
        m_Feeder.join();
        lock.lock();
    }
    // Buffers still held by their owners stay valid as memory; they no longer sound.
    for (CBuffer* buffer : m_aBuffers)
        buffer->Detach();
    if (m_pContext)
    {
        for (ALuint source : m_aFreeSources)
            alDeleteSources(1, &source);
        for (ALuint buffer : m_aFreeAlBuffers)
            alDeleteBuffers(1, &buffer);
        for (ALuint slot : m_aFreeSlots)
            alDeleteAuxiliaryEffectSlots(1, &slot);
        if (m_nSilentFilter)
            alDeleteFilters(1, &m_nSilentFilter);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_pContext);
    }
    if (m_pAlDevice)
        alcCloseDevice(m_pAlDevice);
    // From here on leftover buffers find no device: Play on them returns DSERR_NODRIVER and Detach
    // does nothing.
    if (g_pDevice == this)
        g_pDevice = nullptr;
    delete this;
    return 0;
}

HRESULT CDevice::GetCaps(DSCAPS* caps)
{
    if (!caps)
        return DSERR_INVALIDPARAM;
    std::memset(caps, 0, sizeof(*caps));
    caps->dwSize = sizeof(DSCAPS);
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT CDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer8** out, void*)
{
    if (!description || !out)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    *out = nullptr;
    const DWORD flags = description->dwFlags;
    // There is one primary buffer per device, shared by all who ask for it. It makes no sound of
    // its own; its use is to lead to the listener, and its 4 bytes of data only give it a valid
    // size.
    if (flags & DSBCAPS_PRIMARYBUFFER)
    {
        if (!m_pPrimary)
        {
            WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
            m_pPrimary = new CBuffer(flags, format, std::make_shared<std::vector<uint8_t>>(4));
            // The device holds no reference: the last owner's Release deletes it.
            m_pPrimary->m_nRefs = 0;
        }
        m_pPrimary->m_nRefs++;
        *out = m_pPrimary;
        return DS_OK;
    }
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format || format->wFormatTag != WAVE_FORMAT_PCM || format->nChannels < 1 || format->nChannels > 2 ||
        (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) ||
        format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8 ||
        format->nSamplesPerSec < DSBFREQUENCY_MIN || format->nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    // The lower limit of 4 bytes is one frame of the largest accepted format, 16-bit stereo.
    // Enqueue relies on it: a looping buffer smaller than a frame would never yield a segment and
    // would keep wrapping.
    if (description->dwBufferBytes < 4 || description->dwBufferBytes > 0x0FFFFFFF)
        return DSERR_INVALIDPARAM;
    // Positioned sound needs a mono source.
    if ((flags & DSBCAPS_CTRL3D) && format->nChannels != 1)
        return DSERR_INVALIDPARAM;
    // An effect needs at least 150 ms of buffer to work on.
    if ((flags & DSBCAPS_CTRLFX) && uint64_t(description->dwBufferBytes) * 1000 < uint64_t(format->nAvgBytesPerSec) * 150)
        return DSERR_BUFFERTOOSMALL;
    auto data = std::make_shared<std::vector<uint8_t>>();
    try
    {
        // Filled with silence, which is the midpoint 0x80 for unsigned 8-bit samples and 0 for
        // signed 16-bit ones.
        data->assign(description->dwBufferBytes, format->wBitsPerSample == 8 ? 0x80 : 0);
    }
    catch (const std::bad_alloc&)
    {
        return DSERR_OUTOFMEMORY;
    }
    // DS3DALG_HRTF_LIGHT and the default algorithm sound alike here: OpenAL Soft chooses HRTF per device.
    auto* buffer = new CBuffer(flags, *format, std::move(data));
    m_aBuffers.push_back(buffer);
    *out = buffer;
    return DS_OK;
}

HRESULT CDevice::DuplicateSoundBuffer(IDirectSoundBuffer8* original, IDirectSoundBuffer8** out)
{
    if (!original || !out)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    *out = nullptr;
    auto* source = static_cast<CBuffer*>(original);
    // Effects cannot be shared between two buffers.
    if ((source->m_dwFlags & (DSBCAPS_CTRLFX | DSBCAPS_PRIMARYBUFFER)) != 0)
        return DSERR_INVALIDCALL;
    // The copy shares the sample memory but starts stopped at position 0 with its own cursor, so
    // the same sound can overlap itself.
    auto* copy = new CBuffer(source->m_dwFlags, source->m_Format, source->m_pData);
    copy->m_nVolume = source->m_nVolume;
    copy->m_nPan = source->m_nPan;
    copy->m_nFrequency = source->m_nFrequency;
    copy->m_3D = source->m_3D;
    m_aBuffers.push_back(copy);
    *out = copy;
    return DS_OK;
}

HRESULT CDevice::GetAllParameters(DS3DLISTENER* parameters)
{
    if (!parameters)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    *parameters = m_Listener;
    return DS_OK;
}

// Stores the listener, passes it to OpenAL and then places every buffer again, because the rolloff
// factor and the mute beyond maximum distance are worked out per source from the listener's
// values.
HRESULT CDevice::SetAllParameters(const DS3DLISTENER* parameters, DWORD)
{
    if (!parameters)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    m_Listener = *parameters;
    m_Listener.dwSize = sizeof(DS3DLISTENER);
    const D3DVECTOR& p = m_Listener.vPosition;
    const D3DVECTOR& v = m_Listener.vVelocity;
    const D3DVECTOR& f = m_Listener.vOrientFront;
    const D3DVECTOR& t = m_Listener.vOrientTop;
    alListener3f(AL_POSITION, p.x, p.y, p.z);
    alListener3f(AL_VELOCITY, v.x, v.y, v.z);
    const ALfloat orientation[6] = {f.x, f.y, f.z, t.x, t.y, t.z};
    alListenerfv(AL_ORIENTATION, orientation);
    alDopplerFactor(std::max(0.0f, m_Listener.flDopplerFactor));
    // The distance factor is 1.0 throughout the game: units are passed on unscaled.
    for (CBuffer* buffer : m_aBuffers)
        buffer->ApplyPlacement();
    return DS_OK;
}

HRESULT CDevice::SetPosition(float x, float y, float z, DWORD apply)
{
    std::lock_guard lock(g_Lock);
    DS3DLISTENER parameters = m_Listener;
    parameters.vPosition = {x, y, z};
    return SetAllParameters(&parameters, apply);
}

void CDevice::Feed()
{
    for (CBuffer* buffer : m_aBuffers)
        buffer->Feed();
}

// Reuses a pooled source or generates one; 0 means that no voice is left. The stale error is
// cleared before generating so that an earlier failure is not taken for this one.
ALuint CDevice::TakeSource()
{
    if (!m_aFreeSources.empty())
    {
        const ALuint source = m_aFreeSources.back();
        m_aFreeSources.pop_back();
        return source;
    }
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    ++m_nGeneratedSources;
    return source;
}

void CDevice::GiveSource(ALuint source)
{
    alSourceStop(source);
    // Drops whatever is still queued on the source; an OpenAL buffer cannot be refilled while a
    // source holds it.
    alSourcei(source, AL_BUFFER, 0);
    if (m_bEfx)
    {
        // Without this reset, a source last used for reverb would keep its silent direct filter
        // and its send, and the next ordinary sound to get it would be mute on its dry path.
        alSource3i(source, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
        alSourcei(source, AL_DIRECT_FILTER, AL_FILTER_NULL);
    }
    m_aFreeSources.push_back(source);
}

ALuint CDevice::TakeAlBuffer()
{
    if (!m_aFreeAlBuffers.empty())
    {
        const ALuint buffer = m_aFreeAlBuffers.back();
        m_aFreeAlBuffers.pop_back();
        return buffer;
    }
    ALuint buffer = 0;
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    ++m_nGeneratedAlBuffers;
    return buffer;
}

// The buffer must already be off every source's queue, because the next taker refills it straight
// away.
void CDevice::GiveAlBuffer(ALuint buffer)
{
    m_aFreeAlBuffers.push_back(buffer);
}

// Returns 0 when effects are unavailable or no further slot can be generated. A reused slot still
// carries its last user's reverb, so StartSource calls ApplyReverb right after taking one.
ALuint CDevice::TakeSlot()
{
    if (!m_bEfx)
        return 0;
    if (!m_aFreeSlots.empty())
    {
        const ALuint slot = m_aFreeSlots.back();
        m_aFreeSlots.pop_back();
        return slot;
    }
    alGetError();
    ALuint slot = 0;
    alGenAuxiliaryEffectSlots(1, &slot);
    if (alGetError() != AL_NO_ERROR)
        return 0;
    ALuint effect = 0;
    alGenEffects(1, &effect);
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    alAuxiliaryEffectSloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
    // The slot keeps its own copy of the effect's parameters; the effect object is only a template.
    alDeleteEffects(1, &effect);
    return slot;
}

void CDevice::GiveSlot(ALuint slot)
{
    m_aFreeSlots.push_back(slot);
}

// ---- CBuffer -----------------------------------------------------------------------------------------

ULONG CBuffer::Release()
{
    std::lock_guard lock(g_Lock);
    if (--m_nRefs > 0)
        return m_nRefs;
    // Detaching comes first, while the device is still reachable through the global; the list
    // entry must then go before the memory does, or the next Feed would touch a deleted buffer.
    Detach();
    if (g_pDevice)
    {
        auto& buffers = g_pDevice->m_aBuffers;
        buffers.erase(std::remove(buffers.begin(), buffers.end(), this), buffers.end());
        if (g_pDevice->m_pPrimary == this)
            g_pDevice->m_pPrimary = nullptr;
    }
    delete this;
    return 0;
}

DWORD CBuffer::PlayCursor()
{
    // A stopped buffer, or one with nothing queued, reports its stored position.
    if (!m_bPlaying || m_Queue.empty() || !m_nSource)
        return m_nPosition;
    ALint offset = 0;
    // OpenAL counts the offset from the head of the queue, so it is added to the front segment's
    // start. In a looping buffer of 4000 bytes, a front start of 3000 and an offset of 1500 give
    // 4500 % 4000 = 500.
    alGetSourcei(m_nSource, AL_BYTE_OFFSET, &offset);
    return DWORD((uint64_t(m_Queue.front().start) + uint64_t(std::max(offset, 0))) % Size());
}

// Fills the queue up to its depth from m_nQueueEnd. A looping 16-bit mono buffer of 4000 bytes
// with 1378-byte segments queues 1378, 1378 and 1244 bytes, then wraps and queues 1378 from the
// start. Without looping it stops at the end and leaves the queue short, which is how Feed later
// learns that the sound is over.
void CBuffer::Enqueue()
{
    const DWORD size = Size();
    const DWORD align = std::max<DWORD>(1, m_Format.nBlockAlign);
    while (m_Queue.size() < kQueueDepth)
    {
        if (m_nQueueEnd >= size)
        {
            if (!m_bLooping)
                break;
            m_nQueueEnd = 0;
        }
        const DWORD length = std::min(m_nSegment, size - m_nQueueEnd) / align * align;
        // A tail shorter than one frame cannot be played and is skipped as if the end had been
        // reached.
        if (length == 0)
        {
            m_nQueueEnd = size;
            if (!m_bLooping)
                break;
            continue;
        }
        const ALuint buffer = g_pDevice->TakeAlBuffer();
        if (!buffer)
            break;
        // OpenAL takes a copy, so samples written to this range afterwards are not heard until the
        // range is queued again.
        alBufferData(buffer, m_nAlFormat, m_pData->data() + m_nQueueEnd, ALsizei(length),
                     ALsizei(m_Format.nSamplesPerSec));
        alSourceQueueBuffers(m_nSource, 1, &buffer);
        m_Queue.push_back({m_nQueueEnd, length, buffer});
        m_nQueueEnd += length;
    }
}

void CBuffer::ClearQueue()
{
    if (m_nSource)
    {
        // Stopping and detaching the queue must come before the buffers return to the pool, where
        // another voice may refill them.
        alSourceStop(m_nSource);
        alSourcei(m_nSource, AL_BUFFER, 0);
    }
    for (const Segment& segment : m_Queue)
        g_pDevice->GiveAlBuffer(segment.buffer);
    m_Queue.clear();
}

// The cursor is read before the queue is cleared, since it is derived from the queue; this is what
// makes a later Play resume where Stop left off. The source goes back before the slot so that its
// send no longer points at a slot another voice may take.
void CBuffer::Detach()
{
    if (!g_pDevice)
        return;
    if (m_bPlaying)
        m_nPosition = PlayCursor();
    ClearQueue();
    if (m_nSource)
        g_pDevice->GiveSource(m_nSource);
    if (m_nSlot)
        g_pDevice->GiveSlot(m_nSlot);
    m_nSource = 0;
    m_nSlot = 0;
    m_bPlaying = false;
}

// The gain is worked out afresh from the stored volume, then forced to 0 where a rule demands
// silence. Nothing is remembered between calls, so the volume returns by itself once the listener
// is back in range.
void CBuffer::ApplyGain()
{
    if (!m_nSource)
        return;
    float gain = Gain(m_nVolume);
    // A buffer that mutes at its maximum distance is silent while the listener is beyond it.
    if ((m_dwFlags & DSBCAPS_MUTE3DATMAXDISTANCE) && Is3D() &&
        Distance(m_3D.vPosition, g_pDevice->m_Listener.vPosition) > m_3D.flMaxDistance)
        gain = 0.0f;
    // An effect buffer carries only reverberation: without EFX it has nothing to play, and playing its
    // dry copy would double the sound.
    if (m_bReverb && !g_pDevice->m_bEfx)
        gain = 0.0f;
    alSourcef(m_nSource, AL_GAIN, gain);
}

void CBuffer::ApplyPlacement()
{
    // With no source attached the stored values are enough: StartSource calls this before the
    // voice begins.
    if (!m_nSource)
        return;
    if (Is3D())
    {
        const DS3DBUFFER& p = m_3D;
        alSourcei(m_nSource, AL_SOURCE_RELATIVE, p.dwMode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
        alSource3f(m_nSource, AL_POSITION, p.vPosition.x, p.vPosition.y, p.vPosition.z);
        alSource3f(m_nSource, AL_VELOCITY, p.vVelocity.x, p.vVelocity.y, p.vVelocity.z);
        // OpenAL accepts a reference distance of 0 but then applies no attenuation, so a tiny
        // positive value replaces it.
        alSourcef(m_nSource, AL_REFERENCE_DISTANCE, std::max(p.flMinDistance, 0.0001f));
        alSourcef(m_nSource, AL_MAX_DISTANCE, std::max(p.flMaxDistance, p.flMinDistance));
        alSourcef(m_nSource, AL_ROLLOFF_FACTOR, std::max(0.0f, g_pDevice->m_Listener.flRolloffFactor));
        const bool cone = p.dwInsideConeAngle < 360 || p.dwOutsideConeAngle < 360;
        // A zero vector means no direction to OpenAL and switches the cone off altogether.
        alSource3f(m_nSource, AL_DIRECTION, cone ? p.vConeOrientation.x : 0.0f, cone ? p.vConeOrientation.y : 0.0f,
                   cone ? p.vConeOrientation.z : 0.0f);
        alSourcef(m_nSource, AL_CONE_INNER_ANGLE, float(std::min<DWORD>(p.dwInsideConeAngle, 360)));
        alSourcef(m_nSource, AL_CONE_OUTER_ANGLE, float(std::min<DWORD>(p.dwOutsideConeAngle, 360)));
        alSourcef(m_nSource, AL_CONE_OUTER_GAIN, Gain(p.lConeOutsideVolume));
    }
    else
    {
        // A pan is the nearest place on a half circle in front of the listener: 0 is the centre, a side
        // attenuated to silence is fully on the other side.
        const float side = 1.0f - Gain(-std::abs(m_nPan));
        // A pan of -600 leaves the right side at a gain of 0.5, so x is about -0.5 and z about
        // -0.87. At full left the gain is 0, x is -1 and z is 0. The point stays at distance 1
        // from the listener.
        const float x = m_nPan < 0 ? -side : side;
        alSourcei(m_nSource, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(m_nSource, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
        alSource3f(m_nSource, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
        alSource3f(m_nSource, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
        // No rolloff, so only the direction of a flat sound matters and the listener's distance
        // settings leave it alone.
        alSourcef(m_nSource, AL_ROLLOFF_FACTOR, 0.0f);
    }
    ApplyGain();
}

// Builds a temporary effect from the stored parameters and loads it into the slot, which copies
// them; later changes therefore need this whole call again. Each value is clamped to the range
// OpenAL accepts, since one outside it would be rejected and leave the effect's default in place.
void CBuffer::ApplyReverb()
{
    if (!m_nSlot)
        return;
    const DSFXI3DL2Reverb& r = m_Reverb;
    ALuint effect = 0;
    alGenEffects(1, &effect);
    alEffecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    alEffectf(effect, AL_REVERB_DENSITY, std::clamp(r.flDensity / 100.0f, 0.0f, 1.0f));
    alEffectf(effect, AL_REVERB_DIFFUSION, std::clamp(r.flDiffusion / 100.0f, 0.0f, 1.0f));
    alEffectf(effect, AL_REVERB_GAIN, std::clamp(Gain(r.lRoom), 0.0f, 1.0f));
    alEffectf(effect, AL_REVERB_GAINHF, std::clamp(Gain(r.lRoomHF), 0.0f, 1.0f));
    alEffectf(effect, AL_REVERB_DECAY_TIME, std::clamp(r.flDecayTime, 0.1f, 20.0f));
    alEffectf(effect, AL_REVERB_DECAY_HFRATIO, std::clamp(r.flDecayHFRatio, 0.1f, 2.0f));
    // Reflections and late reverb use Level rather than Gain because they may lie above 0 dB:
    // +1000 reaches the 3.16 limit here and +2000 the 10.0 limit below.
    alEffectf(effect, AL_REVERB_REFLECTIONS_GAIN, std::clamp(Level(r.lReflections), 0.0f, 3.16f));
    alEffectf(effect, AL_REVERB_REFLECTIONS_DELAY, std::clamp(r.flReflectionsDelay, 0.0f, 0.3f));
    alEffectf(effect, AL_REVERB_LATE_REVERB_GAIN, std::clamp(Level(r.lReverb), 0.0f, 10.0f));
    alEffectf(effect, AL_REVERB_LATE_REVERB_DELAY, std::clamp(r.flReverbDelay, 0.0f, 0.1f));
    alEffectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, std::clamp(r.flRoomRolloffFactor, 0.0f, 10.0f));
    alAuxiliaryEffectSloti(m_nSlot, AL_EFFECTSLOT_EFFECT, ALint(effect));
    alDeleteEffects(1, &effect);
}

// Takes a source, sets pitch, effect and placement, and fills the queue before playing, so the
// first sample already has the right sound. On failure everything taken is returned and both names
// are 0 again.
bool CBuffer::StartSource()
{
    m_nSource = g_pDevice->TakeSource();
    if (!m_nSource)
        return false;
    // Looping is done by Enqueue wrapping round the buffer. Looping in OpenAL would repeat the
    // queued segments, which would then never count as processed.
    alSourcei(m_nSource, AL_LOOPING, AL_FALSE);
    // The playback rate is expressed as a ratio: 44100 set on a 22050 Hz buffer gives a pitch of
    // 2.0.
    alSourcef(m_nSource, AL_PITCH, float(m_nFrequency ? m_nFrequency : m_Format.nSamplesPerSec) /
                                       float(m_Format.nSamplesPerSec));
    if (m_bReverb && g_pDevice->m_bEfx)
    {
        m_nSlot = g_pDevice->TakeSlot();
        ApplyReverb();
        // Set even when no slot could be had: the voice is then silent rather than doubling the
        // dry sound.
        alSourcei(m_nSource, AL_DIRECT_FILTER, ALint(g_pDevice->m_nSilentFilter));
        if (m_nSlot)
            alSource3i(m_nSource, AL_AUXILIARY_SEND_FILTER, ALint(m_nSlot), 0, AL_FILTER_NULL);
    }
    ApplyPlacement();
    m_nQueueEnd = m_nPosition;
    Enqueue();
    if (m_Queue.empty())
    {
        g_pDevice->GiveSource(m_nSource);
        if (m_nSlot)
            g_pDevice->GiveSlot(m_nSlot);
        m_nSource = 0;
        m_nSlot = 0;
        return false;
    }
    alSourcePlay(m_nSource);
    return true;
}

// Retires finished segments, refills the queue and ends the voice when nothing is left. Besides
// the periodic feed, status and position queries call it, so their answers do not lag behind a
// sound that has just ended.
void CBuffer::Feed()
{
    if (!m_bPlaying || !m_nSource)
        return;
    ALint processed = 0;
    alGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !m_Queue.empty(); --processed)
    {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_nSource, 1, &buffer);
        g_pDevice->GiveAlBuffer(buffer);
        m_Queue.pop_front();
    }
    Enqueue();
    if (m_Queue.empty())
    {
        // A buffer played without looping has reached its end.
        m_nPosition = 0;
        // The queue is empty at this point, so Detach reads back the 0 just stored and the next
        // Play starts from the beginning.
        Detach();
        return;
    }
    ALint state = AL_PLAYING;
    alGetSourcei(m_nSource, AL_SOURCE_STATE, &state);
    // The source stops by itself if it ran dry before this feed. Playing restarts at the head of
    // the queue, which is why the finished segments had to be removed first.
    if (state != AL_PLAYING)
        alSourcePlay(m_nSource);
    ApplyGain();
}

HRESULT CBuffer::GetStatus(DWORD* status)
{
    if (!status)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    Feed();
    *status = m_bPlaying ? (DSBSTATUS_PLAYING | (m_bLooping ? DSBSTATUS_LOOPING : 0)) : 0;
    return DS_OK;
}

HRESULT CBuffer::GetCurrentPosition(DWORD* play, DWORD* write)
{
    std::lock_guard lock(g_Lock);
    Feed();
    const DWORD playCursor = PlayCursor();
    if (play)
        *play = playCursor;
    // What lies between the two cursors is already copied to OpenAL, so new samples belong at or
    // after the write cursor. An end equal to the buffer size is reported as 0.
    if (write)
        *write = m_bPlaying && !m_Queue.empty() ? m_nQueueEnd % Size() : playCursor;
    return DS_OK;
}

HRESULT CBuffer::SetCurrentPosition(DWORD position)
{
    std::lock_guard lock(g_Lock);
    if (m_dwFlags & DSBCAPS_PRIMARYBUFFER)
        return DSERR_INVALIDCALL;
    if (position >= Size())
        return DSERR_INVALIDPARAM;
    // Rounded down to a whole frame: 1003 in a 4-byte format becomes 1000. Starting inside a frame
    // would swap channels or split samples.
    position -= position % std::max<DWORD>(1, m_Format.nBlockAlign);
    if (!m_bPlaying)
    {
        m_nPosition = position;
        return DS_OK;
    }
    // While playing, the voice keeps its source and settings; only its queued segments are
    // replaced by ones from the new position.
    ClearQueue();
    m_nPosition = position;
    m_nQueueEnd = position;
    Enqueue();
    alSourcePlay(m_nSource);
    return DS_OK;
}

// Gives direct pointers into the sample memory, in two parts when the range runs past the end. For
// a 1000-byte buffer, offset 900 and 300 bytes give 100 bytes at 900 and 200 at the start. A range
// that wraps needs both second-part arguments.
HRESULT CBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                      DWORD flags)
{
    if (!part1 || !bytes1)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    const DWORD size = Size();
    if (flags & DSBLOCK_ENTIREBUFFER)
    {
        offset = 0;
        bytes = size;
    }
    else if (flags & DSBLOCK_FROMWRITECURSOR)
    {
        DWORD play = 0;
        GetCurrentPosition(&play, &offset);
    }
    if (offset >= size || bytes == 0 || bytes > size)
        return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, size - offset);
    *part1 = m_pData->data() + offset;
    *bytes1 = first;
    if (part2)
        *part2 = first < bytes ? m_pData->data() : nullptr;
    if (bytes2)
        *bytes2 = bytes - first;
    if (first < bytes && (!part2 || !bytes2))
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT CBuffer::Play(DWORD, DWORD, DWORD flags)
{
    std::lock_guard lock(g_Lock);
    if (m_dwFlags & DSBCAPS_PRIMARYBUFFER)
        return DS_OK;
    if (!g_pDevice)
        return DSERR_NODRIVER;
    // Updated even on a buffer that is already playing, where it takes effect the next time the
    // queue is refilled; the sound itself is not restarted.
    m_bLooping = (flags & DSBPLAY_LOOPING) != 0;
    if (m_bPlaying)
        return DS_OK;
    if (!StartSource())
    {
        // A buffer positioned at its end plays nothing and ends at once; no voice left is an error.
        return m_nSource == 0 && m_nPosition < Size() ? DSERR_OUTOFMEMORY : DS_OK;
    }
    m_bPlaying = true;
    return DS_OK;
}

HRESULT CBuffer::Stop()
{
    std::lock_guard lock(g_Lock);
    Detach();
    return DS_OK;
}

// The volume is kept even with no voice attached and is applied when one starts. Out-of-range
// values are refused, not clamped.
HRESULT CBuffer::SetVolume(LONG volume)
{
    if (!(m_dwFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    m_nVolume = volume;
    ApplyGain();
    return DS_OK;
}

HRESULT CBuffer::SetPan(LONG pan)
{
    if (!(m_dwFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    m_nPan = pan;
    ApplyPlacement();
    return DS_OK;
}

HRESULT CBuffer::SetFrequency(DWORD frequency)
{
    if (!(m_dwFlags & DSBCAPS_CTRLFREQUENCY))
        return DSERR_CONTROLUNAVAIL;
    if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard lock(g_Lock);
    m_nFrequency = frequency;
    if (m_nSource)
        alSourcef(m_nSource, AL_PITCH, float(frequency ? frequency : m_Format.nSamplesPerSec) /
                                           float(m_Format.nSamplesPerSec));
    return DS_OK;
}

HRESULT CBuffer::SetFX(DWORD count, const DSEFFECTDESC* effects, DWORD* results)
{
    if (!(m_dwFlags & DSBCAPS_CTRLFX))
        return DSERR_CONTROLUNAVAIL;
    std::lock_guard lock(g_Lock);
    // The slot, send and direct filter are connected only in StartSource, so the effect cannot be
    // switched under a running voice.
    if (m_bPlaying)
        return DSERR_INVALIDCALL;
    if (count == 0)
    {
        m_bReverb = false;
        return DS_OK;
    }
    if (count != 1 || !effects || !SameGuid(effects[0].guidDSFXClass, GUID_DSFX_STANDARD_I3DL2REVERB))
        return DSERR_INVALIDPARAM;
    if (!g_pDevice || !g_pDevice->m_bEfx)
        return DSERR_CONTROLUNAVAIL;
    m_bReverb = true;
    if (results)
        results[0] = 0;
    return DS_OK;
}

// Finds the reverb only after SetFX has enabled it. The interface is this object itself, with no
// reference added.
HRESULT CBuffer::GetObjectInPath(const GUID& object, DWORD index, const GUID& interfaceId, void** out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!m_bReverb || index != 0 || !SameGuid(object, GUID_DSFX_STANDARD_I3DL2REVERB))
        return DSERR_OBJECTNOTFOUND;
    if (!SameGuid(interfaceId, IID_IDirectSoundFXI3DL2Reverb8))
        return DSERR_NOINTERFACE;
    *out = static_cast<IDirectSoundFXI3DL2Reverb8*>(this);
    return DS_OK;
}

} // namespace

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** out, void*)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (device && !SameGuid(*device, DSDEVID_DefaultPlayback))
        return DSERR_NODRIVER;
    std::lock_guard lock(g_Lock);
    if (g_pDevice)
        return DSERR_ALLOCATED;
    auto* created = new CDevice;
    // Published before Open because a failed Open ends in Release, which clears the pointer again
    // and leaves the way free for another attempt.
    g_pDevice = created;
    if (!created->Open(g_nLoopbackRate > 0, g_nLoopbackRate))
    {
        created->Release();
        return DSERR_NODRIVER;
    }
    *out = created;
    return DS_OK;
}

// Read only when a device is created, so it must be called before DirectSoundCreate8; a device
// already open is unaffected. Zero or a negative rate selects the real output.
void DSoundUseLoopback(int sampleRate)
{
    g_nLoopbackRate = std::max(0, sampleRate);
}

DSoundCounts DSoundGetCounts()
{
    std::lock_guard lock(g_Lock);
    DSoundCounts counts;
    if (!g_pDevice)
        return counts;
    counts.buffers = int32_t(g_pDevice->m_aBuffers.size());
    counts.sources = g_pDevice->m_nGeneratedSources;
    // Every generated source is either in the free list or attached to a voice, so the difference
    // is the number of voices holding one.
    counts.sourcesInUse = g_pDevice->m_nGeneratedSources - int32_t(g_pDevice->m_aFreeSources.size());
    counts.alBuffers = g_pDevice->m_nGeneratedAlBuffers;
    return counts;
}

void DSoundFeed()
{
    std::lock_guard lock(g_Lock);
    if (g_pDevice)
        g_pDevice->Feed();
}

// Mixes the given number of stereo frames into out, which must hold two samples per frame. Returns
// false without writing anything if the open device is not a loopback one.
bool DSoundRenderLoopback(int16_t* out, int frames)
{
    std::lock_guard lock(g_Lock);
    if (!g_pDevice || !g_pDevice->m_bLoopback || !out || frames < 0)
        return false;
    for (int done = 0; done < frames;)
    {
        // 600 frames are mixed as 256, 256 and 88. Feeding between slices keeps the queues from
        // running dry, as nothing else refills them during a long render.
        const int slice = std::min(kRenderSliceFrames, frames - done);
        g_pDevice->Feed();
        alcRenderSamplesSOFT(g_pDevice->m_pAlDevice, out + size_t(done) * 2, slice);
        done += slice;
    }
    // Lets sounds that ended in the last slice release their voices before the caller looks at
    // status or counts.
    g_pDevice->Feed();
    return true;
}
