/*
 * Plays sounds through DirectSound, keeping its voices in three fixed tables (2D, 3D and streams)
 * and naming them by 32-bit handles that pack a buffer index, kind bits and a table slot. A load
 * reads a WAV or Ogg file into a LoadData, takes a free slot, creates its buffers and copies the
 * data in; later calls decode the handle back to the slot and act on the buffers it names.
 * Loading, freeing and event calls share one recursive lock over the tables and lists. Start-up or
 * no-sound mode must come first, or a load fails. Finished voices move from the watch list to the
 * event list, where the game collects them. In no-sound mode the same slots work without buffers,
 * and the clock stands in for playback.
 */
#include "sound/soundapi.h"
#include "platform/bink/bink.h"

#include "platform/win32/system.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace
{

// Printed as the source path in DSERROR_Check reports.
constexpr const char* kSourcePath = ".\\SoundAPI";
// DirectSound volumes are attenuations in hundredths of a decibel, from 0 (full) down to this -100
// dB floor.
constexpr int32_t kVolumeSilent = -10000;
// A reverb pair plays both of its buffers this much louder.
constexpr int32_t kReverbPairBoost = 350;
// Shorter sounds never become reverb pairs.
constexpr int32_t kMinReverbMs = 150;

// While set, slots hold no buffer arrays, and a slot counts as used when its nBufferCount is above
// zero.
bool g_bNoSoundDevice = false;
// Non-null also means "already started": SOUNDAPI_Init refuses to open another device, and
// Shutdown releases this one.
IDirectSound8* g_pDevice = nullptr;
// Filled once at start-up; its low byte later picks the 3D algorithm of new buffers.
DWORD g_nSpeakerConfig = 0;
IDirectSoundBuffer8* g_pPrimary = nullptr;
IDirectSound3DListener* g_pListener = nullptr;
// Stays in force over many loads until cleared with 0, unlike the lead silence.
uint32_t g_nLoadFlags = 0;
// Milliseconds of silence for the next load alone: SOUNDAPI_Load takes the value and resets it,
// even if that load then fails.
int32_t g_nLeadSilence = 0;
// Voices still waited for. Nodes here and in g_pEvents keep raw pointers to table slots, so
// FreeSound must remove them before a slot is reused.
SOUNDAPI_EVENT* g_pWatches = nullptr;
// Events ready to be collected, oldest first.
SOUNDAPI_EVENT* g_pEvents = nullptr;
// Recursive because locked functions call each other: Shutdown holds it while SOUNDAPI_Clear takes
// it again.
std::recursive_mutex g_Section;
// Called with a voice's stored handle just before its buffers are released.
void (*g_pUnloadHook)(int32_t) = nullptr;
// Start-ups refused because a device was already open; each one's shutdown leaves that device to its owner.
int32_t g_nSharedInits = 0;

// Fixed arrays, so a slot's address never changes and may be kept in pPoolOwner and in event
// nodes.
SOUNDAPI_SOUND g_Sounds2D[SOUNDAPI_TABLE_SIZE];
SOUNDAPI_SOUND g_Sounds3D[SOUNDAPI_TABLE_SIZE];
SOUNDAPI_SOUND g_Streams[SOUNDAPI_TABLE_SIZE];

// The gate of the public calls: no-sound mode counts as active without any device.
bool Active()
{
    return g_pDevice != nullptr || g_bNoSoundDevice;
}

// The order of the tests matters: the stream bit is tested before the 3D bit, so a positioned
// stream carrying both lands in the stream table.
SOUNDAPI_SOUND* TableOf(uint32_t kind)
{
    if (kind & SOUNDAPI_KIND_2D)
        return g_Sounds2D;
    if (kind & SOUNDAPI_KIND_STREAM)
        return g_Streams;
    if (kind & SOUNDAPI_KIND_3D)
        return g_Sounds3D;
    return nullptr;
}

// A handle holds the buffer index in its top 4 bits, the kind in the next 12 and the slot in the
// low 16. The cast to unsigned matters: index 15 makes the handle negative, and a signed shift
// would give -1 instead of 15.
uint32_t BufferIndexOf(int32_t handle)
{
    return uint32_t(handle) >> 28;
}
uint32_t KindOf(int32_t handle)
{
    return (uint32_t(handle) >> 16) & 0xFFFu;
}
// Buffer 2, kind 0x001 and slot 7 give 0x20010007. Kind bits above the twelfth are cut off, and
// the slot must fit in 16 bits or it would spill into the kind.
int32_t MakeHandle(uint32_t buffer, uint32_t kind, int32_t slot)
{
    return int32_t((buffer << 28) | ((kind & 0xFFFu) << 16) | uint32_t(slot));
}

// Tells a used slot from an empty one in both modes; without a device there is no buffer array to
// look at.
bool HasBuffers(const SOUNDAPI_SOUND& sound)
{
    return g_bNoSoundDevice ? sound.nBufferCount > 0 : sound.ppBuffers != nullptr;
}

// The buffers a per-voice call acts on: both of a reverb pair, every buffer for index 15, else one.
template <class Action> void ForBuffers(int32_t handle, SOUNDAPI_SOUND* sound, Action action)
{
    // Without a device nothing is done here, so callers update flags and stored values themselves.
    if (!sound->ppBuffers)
        return;
    const uint32_t index = BufferIndexOf(handle);
    // The reverb bit wins over the index: a handle to a pair with index 0 still reaches both
    // buffers, which keeps them in step.
    if ((KindOf(handle) & SOUNDAPI_KIND_REVERB) || index == SOUNDAPI_BUFFER_ALL)
    {
        for (int32_t i = 0; i < sound->nBufferCount; ++i)
            if (sound->ppBuffers[i])
                action(sound->ppBuffers[i], i);
    }
    else if (int32_t(index) < sound->nBufferCount && sound->ppBuffers[index])
    {
        action(sound->ppBuffers[index], int32_t(index));
    }
}

// Gives null for a null buffer or one created without 3D control, so callers must test the result.
IDirectSound3DBuffer* Buffer3D(IDirectSoundBuffer8* buffer)
{
    IDirectSound3DBuffer* control = nullptr;
    return buffer && !FAILED(buffer->Get3DBuffer(&control)) ? control : nullptr;
}

void FreeList(SOUNDAPI_EVENT*& head)
{
    while (head)
    {
        // Read before the delete, since the node is gone afterwards. The loop ends with the
        // caller's head set to null.
        SOUNDAPI_EVENT* next = head->pNext;
        delete head;
        head = next;
    }
}

// Takes over the node and puts it last, so events come out in the order they went in. Walking a
// pointer to the link makes an empty list no special case.
void Append(SOUNDAPI_EVENT*& head, SOUNDAPI_EVENT* node)
{
    node->pNext = nullptr;
    SOUNDAPI_EVENT** tail = &head;
    while (*tail)
        tail = &(*tail)->pNext;
    *tail = node;
}

// Drops every node of a list that names the voice: its slot may be reused by another voice.
void Forget(SOUNDAPI_EVENT*& head, const SOUNDAPI_SOUND* sound)
{
    // `link` is the pointer that leads to the current node. After a removal it already leads to
    // the following node, so it moves on only when the node stays.
    for (SOUNDAPI_EVENT** link = &head; *link;)
    {
        if ((*link)->pSound == sound)
        {
            SOUNDAPI_EVENT* dead = *link;
            *link = dead->pNext;
            delete dead;
        }
        else
        {
            link = &(*link)->pNext;
        }
    }
}

// Copies `size` bytes into the buffer at `offset`. DirectSound buffers are circular, so a range
// past the end comes back in two parts: 200 bytes at offset 900 of a 1000-byte buffer give 100 at
// the end and 100 at the start. `line` is the caller's line for the error report.
void WriteBuffer(IDirectSoundBuffer8* buffer, DWORD offset, const uint8_t* data, DWORD size, int line)
{
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT result = buffer->Lock(offset, size, &part1, &bytes1, &part2, &bytes2, 0);
    // Lost memory must be restored before it can be locked, and its content is then undefined. The
    // whole buffer is zeroed first because the write may cover just a part of it.
    if (result == DSERR_BUFFERLOST)
    {
        buffer->Restore();
        void* all = nullptr;
        DWORD allBytes = 0;
        if (!FAILED(buffer->Lock(0, 0, &all, &allBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        {
            std::memset(all, 0, allBytes);
            buffer->Unlock(all, allBytes, nullptr, 0);
        }
        // If the restore did not help, this second result fails too and is reported below.
        result = buffer->Lock(offset, size, &part1, &bytes1, &part2, &bytes2, 0);
    }
    if (FAILED(result))
    {
        DSERROR_Check(result, kSourcePath, line);
        return;
    }
    std::memcpy(part1, data, bytes1);
    // The second part is null when the range does not wrap.
    if (part2 && bytes2)
        std::memcpy(part2, data + bytes1, bytes2);
    buffer->Unlock(part1, bytes1, part2, bytes2);
}

// Skips null entries, which a failed creation or a returned pool entry leaves behind. The pointer
// is nulled through the reference, so a second call does nothing.
void ReleaseBuffers(IDirectSoundBuffer8**& buffers, int32_t count)
{
    if (!buffers)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (buffers[i])
            buffers[i]->Release();
    delete[] buffers;
    buffers = nullptr;
}

// Gives a slot back: its buffers (a duplicate's lent pool entries go back to their owner), its pool
// (entries still lent pass to the duplicates that hold them), its files. The record is zeroed.
void FreeSound(SOUNDAPI_SOUND& sound)
{
    // Runs first, while the handle still decodes and the buffers still exist.
    if (g_pUnloadHook && HasBuffers(sound))
        g_pUnloadHook(sound.nHandle);
    // Both lists are cleared of this slot before it is zeroed, or a stale node would later speak
    // for the slot's next voice.
    Forget(g_pWatches, &sound);
    Forget(g_pEvents, &sound);
    // This voice is a duplicate that borrowed from another voice's pool. The borrowed buffer goes
    // back instead of being released.
    if (SOUNDAPI_SOUND* owner = sound.pPoolOwner)
    {
        for (int32_t i = 0; i < sound.nBufferCount && sound.ppBuffers; ++i)
        {
            for (int32_t entry = 0; entry < owner->nPoolSize; ++entry)
            {
                // The pool entry is found by its pointer, and the mask bit confirms that it is
                // lent out.
                if (owner->ppPool[entry] == sound.ppBuffers[i] && (owner->nPoolMask & (1u << entry)))
                {
                    // Stopped here because nulling the entry hides it from the stop and release
                    // below, and the next borrower should get an idle buffer.
                    sound.ppBuffers[i]->Stop();
                    owner->nPoolMask = uint16_t(owner->nPoolMask & ~(1u << entry));
                    sound.ppBuffers[i] = nullptr;
                }
            }
        }
    }
    // Duplicates that still hold entries lose their owner link, so freeing them later releases
    // those buffers as their own. The stream table needs no search, since duplicates are made in
    // the 2D and 3D tables.
    if (sound.ppPool)
    {
        for (SOUNDAPI_SOUND* table : {g_Sounds2D, g_Sounds3D})
            for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
                if (table[i].pPoolOwner == &sound)
                    table[i].pPoolOwner = nullptr;
        // Releases the entries not lent out. With a pool of 4 and mask 0101 in binary, entries 1
        // and 3 are released here, while 0 and 2 stay with their borrowers.
        for (int32_t entry = 0; entry < sound.nPoolSize; ++entry)
            if (sound.ppPool[entry] && !(sound.nPoolMask & (1u << entry)))
                sound.ppPool[entry]->Release();
        delete[] sound.ppPool;
    }
    if (sound.ppBuffers)
    {
        for (int32_t i = 0; i < sound.nBufferCount; ++i)
            if (sound.ppBuffers[i])
                sound.ppBuffers[i]->Stop();
    }
    ReleaseBuffers(sound.ppBuffers, sound.nBufferCount);
    SOUNDAPI_CloseStreamFile(&sound);
    // A zeroed record is what AllocateSlot takes as free, in both modes.
    sound = SOUNDAPI_SOUND{};
}

// Returns the first free slot, or -1 when the table is full. Nothing is reserved: the caller must
// fill the slot while it still holds the lock.
int32_t AllocateSlot(SOUNDAPI_SOUND* table)
{
    for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
        if (g_bNoSoundDevice ? table[i].nBufferCount == 0 : table[i].ppBuffers == nullptr)
            return i;
    return -1;
}

// The data of a load, before it goes into buffers.
struct LoadData
{
    // Owned here; it starts with the lead silence, followed by the audio read so far.
    uint8_t* pBlock = nullptr;
    uint32_t nBlockSize = 0;
    // The buffer's size: the block's, a stream's ring, or a progressive voice's whole sound.
    uint32_t nBufferSize = 0;
    // What the block fills of the buffer now; the rest comes from the file later.
    uint32_t nWritten = 0;
    // Whole length in bytes with lead silence, from which the playing time is worked out. For a
    // stream it can be far more than the buffer holds.
    uint32_t nTotal = 0;
    WAVEFORMATEX format{};
    // Holds the open file until SOUNDAPI_Load moves it into the table slot.
    SOUNDAPI_SOUND stream{};

    // Cleans up after every early return of a load. After a successful one the file handles have
    // been nulled, so the file now owned by the voice stays open.
    ~LoadData()
    {
        delete[] pBlock;
        SOUNDAPI_CloseStreamFile(&stream);
    }
};

// Looks at the last letter alone: a name ending in "ogg" passes and one ending in "wav" does not.
// An empty path gives false; the path must not be null.
bool IsOggPath(const char* path)
{
    const size_t length = std::strlen(path);
    return length > 0 && (path[length - 1] == 'g' || path[length - 1] == 'G');
}

// Opens the file for reading in chunks (a stream, or a static voice filled progressively). Its total
// size, without lead silence, in `total`.
bool OpenChunked(const char* path, bool ogg, LoadData& data, uint32_t& kind, int64_t& total)
{
    if (ogg)
    {
        if (!SOUNDAPI_OpenOgg(path, &data.stream.hOggFile, &data.stream.pOgg, &data.format, &total))
            return false;
        // Recorded in the kind so that the voice's flags tell later code which reader it uses.
        kind |= SOUNDAPI_KIND_OGG;
        // An unknown length is taken as ten seconds.
        if (total <= 0)
            total = int64_t(data.format.nAvgBytesPerSec) * 10;
        return true;
    }
    uint32_t size = 0, present = 0;
    // Two sizes come back: the first becomes the total length, the second is kept with the stream
    // as its data size.
    data.stream.hWav = WAV_OpenStream(path, &data.format, &size, &present);
    if (!data.stream.hWav)
    {
        SOUNDAPI_Printf("\t\tDSERROR! Unable to load Streaming WAV file %s!\r\n", path);
        return false;
    }
    // Seeking 0 bytes from the current position moves nothing and returns the offset where
    // WAV_OpenStream left the file, kept as the position of the samples.
    data.stream.nWavDataPos = mmioSeek(data.stream.hWav, 0, 1);
    data.stream.nWavDataSize = int32_t(present);
    total = size;
    return true;
}

// Allocates the block read at load time: lead silence first, then up to `audio` bytes from the file.
bool ReadBlock(const char* path, LoadData& data, uint32_t blockSize, uint32_t silence, uint32_t audio)
{
    // The trailing parentheses zero the block, so the lead silence and any part not read are zero
    // bytes. At least one byte is asked for even when the size is 0.
    data.pBlock = new (std::nothrow) uint8_t[std::max<uint32_t>(blockSize, 1)]();
    if (!data.pBlock)
    {
        SOUNDAPI_Printf("\t\tDSERROR! Unable to load(%s), cannot allocate buffer(%i)!\r\n", path, int(blockSize));
        return false;
    }
    data.nBlockSize = blockSize;
    // The test of `silence` against the block size keeps the unsigned subtraction from wrapping,
    // and the minimum keeps the read inside the block. Without a device the file is not read at
    // all.
    if (!g_bNoSoundDevice && audio > 0 && silence < blockSize)
        SOUNDAPI_ReadStream(&data.stream, data.pBlock + silence, std::min(audio, blockSize - silence), false);
    return true;
}

// The data part of a load; the kind may change (a short stream becomes a static voice).
bool LoadSoundData(const char* path, uint32_t& kind, bool progressive, int32_t leadMs, LoadData& data)
{
    const bool ogg = IsOggPath(path);
    // Plain static voices are read whole in one go. Streams and progressive voices take the
    // chunked path below.
    if (!(kind & SOUNDAPI_KIND_STREAM) && !progressive)
    {
        uint32_t size = 0;
        uint8_t* whole = ogg ? SOUNDAPI_LoadOggWhole(path, &data.format, &size, nullptr)
                             : WAV_LoadWhole(path, &data.format, &size);
        if (!whole)
        {
            SOUNDAPI_Printf("\t\tDSERROR! Unable to load WAV file %s!\r\n", path);
            return false;
        }
        const uint32_t silence = SOUNDAPI_LeadSilenceBytes(leadMs, int32_t(data.format.nAvgBytesPerSec));
        // Without lead silence the loader's block is taken over as it is; otherwise it is copied
        // behind a zeroed stretch and freed.
        if (silence == 0)
        {
            data.pBlock = whole;
        }
        else
        {
            data.pBlock = new (std::nothrow) uint8_t[size_t(size) + silence]();
            if (data.pBlock)
                std::memcpy(data.pBlock + silence, whole, size);
            delete[] whole;
            if (!data.pBlock)
                return false;
        }
        // Everything is in memory, so the four sizes agree: 88200 bytes of audio after 17640 of
        // silence make each of them 105840.
        data.nBlockSize = data.nBufferSize = data.nWritten = data.nTotal = size + silence;
        return true;
    }

    int64_t total = 0;
    if (!OpenChunked(path, ogg, data, kind, total))
        return false;
    const uint32_t bytesPerSecond = data.format.nAvgBytesPerSec;
    const uint32_t silence = SOUNDAPI_LeadSilenceBytes(leadMs, int32_t(bytesPerSecond));
    total += silence;
    // Totals above 268435455 bytes are refused before the 64-bit value is narrowed to 32 bits.
    if (total > 0x0FFFFFFF)
    {
        SOUNDAPI_Printf("\t\tDSERROR! Unable to load(%s), cannot allocate buffer(%i)!\r\n", path, int(total));
        return false;
    }
    data.nTotal = uint32_t(total);
    const uint32_t second = bytesPerSecond;
    if (!(kind & SOUNDAPI_KIND_STREAM))
    {
        // Progressive: the buffer holds the whole sound, the first second comes now.
        const uint32_t first = std::min<uint32_t>(data.nTotal, std::max(second, silence));
        // At 176400 bytes per second, with 17640 bytes of silence and a total of 1000000, the
        // block is 176400 bytes, of which 158760 come from the file. The remaining 823600 are left
        // to the refills.
        if (!ReadBlock(path, data, first, silence, first > silence ? first - silence : 0))
            return false;
        data.nBufferSize = data.nTotal;
        data.nWritten = first;
        return true;
    }

    // Kept in milliseconds so that a replay can put the same silence in front again.
    data.stream.nLeadSilence = leadMs;
    // A ring of three seconds; at 176400 bytes per second that is 529200 bytes.
    const uint32_t ring = second * 3;
    // A sound exactly as long as the ring is still streamed.
    const bool whole = data.nTotal < ring;
    const uint32_t blockSize = std::min(data.nTotal, ring);
    // A true stream reads just its first second now, silence included; the other two seconds of
    // the block stay zero. SOUNDAPI_Load sets the write position to one second to match, so the
    // refills carry on there.
    const uint32_t audio = whole ? blockSize : (second > silence ? second - silence : 0);
    if (!ReadBlock(path, data, blockSize, silence, audio))
        return false;
    if (whole)
    {
        // Shorter than the ring: not streamed, a static voice of the 2D or 3D table.
        SOUNDAPI_CloseStreamFile(&data.stream);
        // The file was closed just above. Resetting the record keeps the destructor from working
        // on the old handles again.
        data.stream = SOUNDAPI_SOUND{};
        const bool positioned = (kind & SOUNDAPI_KIND_3D) != 0;
        // The changed kind reaches the caller by reference, which is why SOUNDAPI_Load picks the
        // table and works out `stream` after this call.
        kind &= ~(SOUNDAPI_KIND_STREAM | SOUNDAPI_KIND_OGG);
        kind |= positioned ? SOUNDAPI_KIND_3D : SOUNDAPI_KIND_2D;
        data.nBufferSize = data.nWritten = blockSize;
        return true;
    }
    data.nBufferSize = ring;
    // The block spans the whole ring, zeros included, so no undefined buffer memory is left to be
    // heard.
    data.nWritten = ring;
    return true;
}

// Runs parallel to kErrorCodes: entry i here describes code i there, so both must be extended at
// the same place.
const char* const kErrorNames[][2] = {
    {"DS_OK", "The method succeeded."},
    {"DSERR_ALLOCATED", "The request failed because resources, such as a priority level, were already in use by another caller."},
    {"DSERR_CONTROLUNAVAIL", "The buffer control (volume, pan, and so on) requested by the caller is not available."},
    {"DSERR_INVALIDPARAM", "An invalid parameter was passed to the returning function."},
    {"DSERR_INVALIDCALL", "This function is not valid for the current state of this object."},
    {"DSERR_GENERIC", "An undetermined error occurred inside the DirectSound subsystem."},
    {"DSERR_PRIOLEVELNEEDED", "The caller does not have the priority level required for the function to succeed."},
    {"DSERR_OUTOFMEMORY", "The DirectSound subsystem could not allocate sufficient memory to complete the caller's request."},
    {"DSERR_BADFORMAT", "The specified wave format is not supported."},
    {"DSERR_NODRIVER", "No sound driver is available for use."},
    {"DSERR_ALREADYINITIALIZED", "The object is already initialized."},
    {"DSERR_NOAGGREGATION", "The object does not support aggregation."},
    {"DSERR_BUFFERLOST", "The buffer memory has been lost and must be restored."},
    {"DSERR_OTHERAPPHASPRIO", "Another application has a higher priority level, preventing this call from succeeding."},
    {"DSERR_UNINITIALIZED", "The Initialize method has not been called or has not been called successfully."},
    {"DSERR_NOINTERFACE", "The requested COM interface is not available."},
    {"DSERR_ACCESSDENIED", "The request failed because access was denied."},
    {"DSERR_BUFFERTOOSMALL", "The buffer size is not great enough to enable effects processing."},
    {"DSERR_DS8_REQUIRED", "A DirectSound object of class CLSID_DirectSound8 or later is required for the requested functionality."},
    {"DSERR_OBJECTNOTFOUND", "The requested object was not found."},
};
// DSERROR_Check loops over the length of this array and uses the same index in kErrorNames, which
// therefore must not be shorter.
const HRESULT kErrorCodes[] = {DS_OK,
                               DSERR_ALLOCATED,
                               DSERR_CONTROLUNAVAIL,
                               DSERR_INVALIDPARAM,
                               DSERR_INVALIDCALL,
                               DSERR_GENERIC,
                               DSERR_PRIOLEVELNEEDED,
                               DSERR_OUTOFMEMORY,
                               DSERR_BADFORMAT,
                               DSERR_NODRIVER,
                               DSERR_ALREADYINITIALIZED,
                               DSERR_NOAGGREGATION,
                               DSERR_BUFFERLOST,
                               DSERR_OTHERAPPHASPRIO,
                               DSERR_UNINITIALIZED,
                               DSERR_NOINTERFACE,
                               DSERR_ACCESSDENIED,
                               DSERR_BUFFERTOOSMALL,
                               DSERR_DS8_REQUIRED,
                               DSERR_OBJECTNOTFOUND};

// Plays one buffer of a voice (steps 3 to 5 of a play). -1 when the play fails.
int32_t PlayBuffer(SOUNDAPI_SOUND* sound, int32_t handle, uint32_t index, int loop, int startSilent)
{
    // The kind comes from the handle rather than from the voice's flags, so the handle returned at
    // the end keeps the bits the caller passed.
    const uint32_t kind = KindOf(handle);
    const int32_t slot = handle & 0xFFFF;
    if (!g_bNoSoundDevice)
    {
        IDirectSoundBuffer8* buffer = sound->ppBuffers[index];
        // Every play starts from the beginning, even if the buffer was in the middle of an earlier
        // one.
        buffer->Stop();
        buffer->SetCurrentPosition(0);
        // The first play of a stream uses the ring that the load filled. Later plays find old
        // audio in it and must fill it anew.
        if ((sound->nFlags & SOUNDAPI_KIND_STREAM) && !(sound->nFlags & SOUNDAPI_FLAG_NOT_PLAYED))
        {
            // A replay starts the stream again from its file.
            const uint32_t ring = uint32_t(sound->nBufferSize);
            uint8_t* block = new (std::nothrow) uint8_t[std::max<uint32_t>(ring, 1)]();
            if (!block)
            {
                SOUNDAPI_Printf("\t\tDSERROR! Sound type(%i)index(%i) not playable(streamData(%i) not allocatable)\r\n",
                                int(kind), int(slot), int(ring));
                return handle;
            }
            // The file position, write offset and end flags go back to their starting state before
            // the read, or the refills would carry on from the previous run.
            SOUNDAPI_RewindStream(sound);
            sound->nWritePos = 0;
            sound->nFlags &= ~(SOUNDAPI_FLAG_END | SOUNDAPI_FLAG_END_BEHIND);
            // Silence is capped at the ring size so the subtraction below cannot go under zero.
            const uint32_t silence = std::min(ring, SOUNDAPI_LeadSilenceBytes(sound->nLeadSilence, sound->nBytesPerSec));
            // Here the whole ring is filled, not just one second as at load time, so the next
            // write position is the start of the ring.
            SOUNDAPI_ReadStream(sound, block + silence, ring - silence, (sound->nFlags & SOUNDAPI_FLAG_LOOPING) != 0);
            bool written = true;
            for (int32_t i = 0; i < sound->nBufferCount; ++i)
            {
                void* part1 = nullptr;
                DWORD bytes1 = 0;
                // A lock of the full ring from offset 0 cannot wrap, so the second part is not
                // asked for.
                if (FAILED(sound->ppBuffers[i]->Lock(0, ring, &part1, &bytes1, nullptr, nullptr, 0)))
                {
                    // The other buffers are still filled, but a single failed lock makes the whole
                    // play fail below.
                    written = false;
                    continue;
                }
                std::memcpy(part1, block, bytes1);
                sound->ppBuffers[i]->Unlock(part1, bytes1, nullptr, 0);
            }
            delete[] block;
            if (!written)
            {
                SOUNDAPI_Printf("\t\tDSERROR! Sound type(%i)index(%i) No sound data written!\r\n", int(kind), int(slot));
                return -1;
            }
        }
        sound->nFlags &= ~SOUNDAPI_FLAG_NOT_PLAYED;
        // Muted before Play so that nothing is heard until the caller sets a volume.
        if (startSilent)
            buffer->SetVolume(kVolumeSilent);
        // A stream's ring has to loop in DirectSound whether or not the sound itself repeats.
        const bool looping = loop || (sound->nFlags & SOUNDAPI_KIND_STREAM);
        const HRESULT result = buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
        // The content went with the lost memory. The buffer is restored and zeroed so that no
        // undefined data can sound, and this play counts as failed.
        if (result == DSERR_BUFFERLOST)
        {
            buffer->Restore();
            void* all = nullptr;
            DWORD bytes = 0;
            if (!FAILED(buffer->Lock(0, 0, &all, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
            {
                std::memset(all, 0, bytes);
                buffer->Unlock(all, bytes, nullptr, 0);
            }
            return -1;
        }
        if (FAILED(result))
        {
            DSERROR_Check(result, kSourcePath, __LINE__);
            return -1;
        }
    }
    // Without a device this bookkeeping is the whole play.
    sound->nFlags |= SOUNDAPI_FLAG_PLAYING;
    // Records what the caller asked for, not how the buffer runs: a stream played once loops its
    // ring but leaves this flag clear.
    if (loop)
        sound->nFlags |= SOUNDAPI_FLAG_LOOPING;
    else
        sound->nFlags &= ~SOUNDAPI_FLAG_LOOPING;
    // The start time drives the no-sound status and the minimum waiting time in
    // SOUNDAPI_CheckWatches.
    sound->nTimeStamp = GetTickCount();
    // Names the buffer that was really used, so later calls with this handle reach it and not
    // another buffer of the voice.
    return MakeHandle(index, kind, slot);
}

// Pause or resume one voice (the pause functions treat every voice alike).
void PauseSound(SOUNDAPI_SOUND& sound, int pause)
{
    // Empty slots drop out here, which lets SOUNDAPI_PauseAll pass every slot without a check.
    if (!HasBuffers(sound))
        return;
    if (pause)
    {
        // Without a device a pause is just a flag, set when the voice was playing.
        if (!sound.ppBuffers)
        {
            if (sound.nFlags & SOUNDAPI_FLAG_PLAYING)
                sound.nFlags |= SOUNDAPI_FLAG_PAUSED;
            return;
        }
        for (int32_t i = 0; i < sound.nBufferCount; ++i)
        {
            DWORD status = 0;
            // The paused flag is set only when some buffer was really sounding, so a later resume
            // does not start an idle voice.
            if (sound.ppBuffers[i] && !FAILED(sound.ppBuffers[i]->GetStatus(&status)) && (status & DSBSTATUS_PLAYING))
            {
                // Changes the device's volume but not nVolume, from which the resume below
                // restores the level.
                sound.ppBuffers[i]->SetVolume(kVolumeSilent);
                sound.nFlags |= SOUNDAPI_FLAG_PAUSED;
                sound.ppBuffers[i]->Stop();
            }
        }
        return;
    }
    if (!(sound.nFlags & SOUNDAPI_FLAG_PAUSED))
        return;
    sound.nFlags &= ~SOUNDAPI_FLAG_PAUSED;
    if (!sound.ppBuffers || !sound.ppBuffers[0])
        return;
    // Resumed a little quieter, then set a little louder than stored: the device's volume change on a
    // restart is meant to be heard as a level step, not a click (kept as the game always did it).
    IDirectSoundBuffer8* buffer = sound.ppBuffers[0];
    // A stored volume of -600 restarts at -615 and ends at -585. The clamp matters at the edges: a
    // stored 0 restarts at -15 and ends at 0.
    buffer->SetVolume(std::clamp(sound.nVolume - 15, kVolumeSilent, 0));
    const bool looping = (sound.nFlags & (SOUNDAPI_FLAG_LOOPING | SOUNDAPI_KIND_STREAM)) != 0;
    // Stop leaves the play position where it was, so this continues from the point of the pause.
    buffer->Play(0, 0, looping ? DSBPLAY_LOOPING : 0);
    buffer->SetVolume(std::clamp(sound.nVolume + 15, kVolumeSilent, 0));
}

} // namespace

// ---- Start-up and globals --------------------------------------------------------------------------------

HRESULT SOUNDAPI_Init(HWND window, int exclusive)
{
    std::lock_guard lock(g_Section);
    // A second start-up while a device is open would drop that device unclosed and forget every loaded
    // voice: it is refused, and the caller shares what is open.
    if (g_pDevice)
    {
        // Every refused start-up needs its own SOUNDAPI_Shutdown call, which takes this count down
        // again.
        g_nSharedInits++;
        return DSERROR_Check(DSERR_ALLOCATED, kSourcePath, __LINE__);
    }
    g_nLoadFlags = 0;
    g_nLeadSilence = 0;
    HRESULT result = DS_OK;
    if (!g_bNoSoundDevice)
    {
        result = DSERROR_Check(DirectSoundCreate8(&DSDEVID_DefaultPlayback, &g_pDevice, nullptr), kSourcePath, __LINE__);
        if (g_pDevice)
        {
            DSCAPS caps = {};
            caps.dwSize = sizeof(caps);
            DSERROR_Check(g_pDevice->GetCaps(&caps), kSourcePath, __LINE__);
            DSERROR_Check(g_pDevice->GetSpeakerConfig(&g_nSpeakerConfig), kSourcePath, __LINE__);
            // DirectSound needs a cooperative level for the window before buffers can be heard.
            DSERROR_Check(g_pDevice->SetCooperativeLevel(window, exclusive ? DSSCL_EXCLUSIVE : DSSCL_NORMAL),
                          kSourcePath, __LINE__);
        }
    }
    // Only clears the records and releases nothing, so voices of an earlier session must already
    // have been freed by SOUNDAPI_Shutdown.
    for (SOUNDAPI_SOUND* table : {g_Sounds2D, g_Sounds3D, g_Streams})
        for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
            table[i] = SOUNDAPI_SOUND{};
    if (g_bNoSoundDevice)
        return DS_OK;
    if (!g_pDevice)
        return result;
    // Size and format stay zero, as DirectSound demands for a primary buffer. The 3D control flag
    // is what makes the listener available from it.
    DSBUFFERDESC description = {};
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    result = g_pDevice->CreateSoundBuffer(&description, &g_pPrimary, nullptr);
    if (FAILED(result))
        return DSERROR_Check(result, kSourcePath, __LINE__);
    // With the primary buffer kept playing, the mixer runs on between sounds instead of stopping
    // and starting.
    g_pPrimary->Play(0, 0, DSBPLAY_LOOPING);
    // A missing listener does not fail the start-up: the listener functions test the pointer and
    // do nothing without it.
    if (FAILED(DSERROR_Check(g_pPrimary->Get3DListener(&g_pListener), kSourcePath, __LINE__)))
        return DS_OK;
    DS3DLISTENER parameters = {};
    parameters.dwSize = sizeof(parameters);
    // The current values are read first, so fields not set here keep DirectSound's defaults.
    g_pListener->GetAllParameters(&parameters);
    parameters.flDistanceFactor = 1.0f;
    parameters.vPosition = {0.0f, 0.0f, 0.0f};
    g_pListener->SetAllParameters(&parameters, DS3D_IMMEDIATE);
    return DS_OK;
}

void SOUNDAPI_Shutdown()
{
    std::lock_guard lock(g_Section);
    // After one successful and two refused start-ups, the first two shutdowns just count down and
    // the third closes the device, whoever calls it.
    if (g_nSharedInits > 0)
    {
        g_nSharedInits--;
        return;
    }
    // Voices go before the primary buffer and the device. The unload hook may still run during
    // this step, so the tables must be intact.
    SOUNDAPI_Clear();
    SOUNDAPI_ForgetDecodedSounds();
    FreeList(g_pWatches);
    FreeList(g_pEvents);
    g_pListener = nullptr;
    if (g_pPrimary)
        g_pPrimary->Release();
    g_pPrimary = nullptr;
    // The movie layer keeps the device it was given for its sound; a movie opened later must not reach
    // the released one.
    BinkSetSoundSystem(BinkOpenDirectSound, 0);
    if (g_pDevice)
        g_pDevice->Release();
    g_pDevice = nullptr;
    g_nLoadFlags = 0;
    g_nLeadSilence = 0;
}

// To be set before SOUNDAPI_Init, which skips the device when it is on. The two modes also judge a
// used slot by different fields, so the mode should not change while voices are loaded.
void SOUNDAPI_SetNoSound(int noSound)
{
    g_bNoSoundDevice = noSound != 0;
}

int SOUNDAPI_IsNoSound()
{
    return g_bNoSoundDevice ? 1 : 0;
}

// No reference is added, so the pointer is good until SOUNDAPI_Shutdown. Null while no device is
// open.
IDirectSound8* SOUNDAPI_GetDevice()
{
    return g_pDevice;
}

// Flags add up over calls: 1 followed by 4 leaves 5. Passing 0 clears them all. The new value is
// returned.
uint32_t SOUNDAPI_SetLoadFlags(uint32_t flags)
{
    g_nLoadFlags = flags ? g_nLoadFlags | flags : 0;
    return g_nLoadFlags;
}

void SOUNDAPI_SetLeadSilence(int32_t milliseconds)
{
    g_nLeadSilence = milliseconds;
}

// One hook at a time; null removes it. It gets the voice's stored handle, whose buffer index can
// differ from that of the handle given to SOUNDAPI_Unload.
void SOUNDAPI_SetUnloadHook(void (*hook)(int32_t handle))
{
    g_pUnloadHook = hook;
}

// Points at the first of SOUNDAPI_TABLE_SIZE slots, free ones included; null when the kind has
// none of the three table bits.
SOUNDAPI_SOUND* SOUNDAPI_Table(uint32_t kind)
{
    return TableOf(kind);
}

// Every lock needs a matching unlock on the same thread. As the lock is recursive, that thread may
// go on calling the locking functions in between.
void SOUNDAPI_LockTables(bool lock)
{
    if (lock)
        g_Section.lock();
    else
        g_Section.unlock();
}

// Turns a handle into its slot, or null when it cannot name one. An empty slot is returned too, so
// callers test HasBuffers or ppBuffers themselves.
SOUNDAPI_SOUND* SOUNDAPI_Decode(int32_t handle)
{
    // -1 is what a failed load or play returns; callers may pass it on without harm.
    if (handle == -1)
        return nullptr;
    const uint32_t buffer = BufferIndexOf(handle);
    // Buffer indexes 0 to 8 and 15 are accepted; those between are not handed out.
    if (buffer >= 9 && buffer <= 14)
        return nullptr;
    const int32_t slot = handle & 0xFFFF;
    SOUNDAPI_SOUND* table = TableOf(KindOf(handle));
    if (!table || slot >= SOUNDAPI_TABLE_SIZE)
        return nullptr;
    return &table[slot];
}

// ---- Loading -----------------------------------------------------------------------------------------

int32_t SOUNDAPI_Load(const char* path, uint32_t kind, int32_t mode, int32_t count)
{
    std::lock_guard lock(g_Section);
    // Taken and reset before any check, so a failed load cannot pass its silence on to the next
    // one.
    const int32_t leadMs = g_nLeadSilence;
    g_nLeadSilence = 0;
    if (!Active() || !path)
        return -1;
    uint32_t loadFlags = g_nLoadFlags;
    // Without a device there is nothing to refill, so streams become static voices: a positioned
    // one keeps its 3D bit, and one with no other kind bit becomes 2D.
    if (g_bNoSoundDevice)
    {
        kind &= ~(SOUNDAPI_KIND_STREAM | SOUNDAPI_KIND_OGG);
        if (kind == 0)
            kind = SOUNDAPI_KIND_2D;
        loadFlags &= ~SOUNDAPI_LOAD_PROGRESSIVE;
    }
    const bool progressive = !(kind & SOUNDAPI_KIND_STREAM) && (loadFlags & SOUNDAPI_LOAD_PROGRESSIVE);
    LoadData data;
    // May change the kind, so whatever depends on it is worked out afterwards.
    if (!LoadSoundData(path, kind, progressive, leadMs, data))
        return -1;
    const WAVEFORMATEX& format = data.format;
    // The product is taken in 64 bits because the total times 1000 can pass 32 bits. At 176400
    // bytes per second, 264600 bytes give 1500 ms.
    const int32_t lengthMs = int32_t(uint64_t(data.nTotal) * 1000 / format.nAvgBytesPerSec);
    const bool stream = (kind & SOUNDAPI_KIND_STREAM) != 0;
    if (lengthMs < kMinReverbMs)
    {
        loadFlags &= ~SOUNDAPI_LOAD_REVERB;
        kind &= ~SOUNDAPI_KIND_REVERB;
    }
    // These two bits follow from the mode and the buffer count below, so the caller's own are
    // dropped.
    kind &= ~(SOUNDAPI_KIND_SINGLE | SOUNDAPI_KIND_MULTI);

    int32_t poolSize = 0;
    // Here `count` is the number of spare duplicates, not of buffers. It is capped at 16 because
    // nPoolMask has one bit per entry in 16 bits; the voice itself keeps a single buffer.
    if (mode == SOUNDAPI_MODE_POOLED && !stream)
    {
        poolSize = std::clamp(count, 0, 16);
        mode = SOUNDAPI_MODE_SINGLE;
        count = 1;
    }
    int32_t bufferCount = 1;
    const bool reverbPair = (loadFlags & SOUNDAPI_LOAD_REVERB) && (kind & SOUNDAPI_KIND_3D);
    if (mode == SOUNDAPI_MODE_MULTI)
    {
        bufferCount = std::clamp(count, 1, SOUNDAPI_MAX_BUFFERS);
        kind |= SOUNDAPI_KIND_MULTI;
    }
    else if (reverbPair)
    {
        bufferCount = 2;
        kind |= SOUNDAPI_KIND_MULTI;
    }
    else
    {
        kind |= SOUNDAPI_KIND_SINGLE;
    }

    SOUNDAPI_SOUND* table = TableOf(kind);
    const int32_t slot = table ? AllocateSlot(table) : -1;
    if (slot < 0)
    {
        SOUNDAPI_Printf("\t\tDSERROR! Too many sound effects, %s\r\n", path);
        return -1;
    }
    SOUNDAPI_SOUND& sound = table[slot];
    sound = SOUNDAPI_SOUND{};
    // Without a device this count alone marks the slot as taken.
    sound.nBufferCount = bufferCount;

    if (!g_bNoSoundDevice)
    {
        // Zeroed, so that after a failure part of the way ReleaseBuffers can tell created buffers
        // from missing ones.
        sound.ppBuffers = new (std::nothrow) IDirectSoundBuffer8*[size_t(bufferCount)]();
        if (!sound.ppBuffers)
        {
            sound = SOUNDAPI_SOUND{};
            return -1;
        }
        WAVEFORMATEX bufferFormat = format;
        DSBUFFERDESC description = {};
        description.dwSize = sizeof(DSBUFFERDESC);
        // Buffers that are refilled while playing, and reverb pairs, are fixed to software mixing;
        // for others DirectSound picks the place when they are played.
        description.dwFlags = (stream || progressive || reverbPair)
                                  ? DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME
                                  : DSBCAPS_LOCDEFER | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME;
        // Pan belongs to 2D voices and 3D control to the others, which is why SOUNDAPI_SetParam
        // ignores pan on a 3D voice.
        if (kind & SOUNDAPI_KIND_2D)
            description.dwFlags |= DSBCAPS_CTRLPAN;
        if (kind & SOUNDAPI_KIND_3D)
        {
            // Beyond its maximum distance the voice falls silent instead of staying at its lowest
            // level.
            description.dwFlags |= DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE;
            // The low byte holds the speaker type and the upper bits its geometry, so the mask is
            // needed. Stereo and headphones get the light head-related filter.
            description.guid3DAlgorithm =
                (g_nSpeakerConfig & 0xFF) == DSSPEAKER_STEREO || (g_nSpeakerConfig & 0xFF) == DSSPEAKER_HEADPHONE
                    ? DS3DALG_HRTF_LIGHT
                    : DS3DALG_DEFAULT;
        }
        // Gives exact play positions, on which the choice of buffer in SOUNDAPI_Play and the end
        // test in SOUNDAPI_CheckWatches rely.
        description.dwFlags |= DSBCAPS_GETCURRENTPOSITION2;
        description.dwBufferBytes = data.nBufferSize;
        description.lpwfxFormat = &bufferFormat;
        for (int32_t i = 0; i < bufferCount; ++i)
        {
            DSBUFFERDESC own = description;
            // Only the second buffer of a pair carries the reverb; the first plays the dry sound.
            const bool effect = i == 1 && reverbPair;
            if (effect)
                own.dwFlags |= DSBCAPS_CTRLFX;
            HRESULT result = g_pDevice->CreateSoundBuffer(&own, &sound.ppBuffers[i], nullptr);
            // Effects need a minimum buffer size. A shorter sound gets a plain second buffer, and
            // the cleared flag then skips the effect set-up below.
            if (result == DSERR_BUFFERTOOSMALL && effect)
            {
                own.dwFlags &= ~DSBCAPS_CTRLFX;
                result = g_pDevice->CreateSoundBuffer(&own, &sound.ppBuffers[i], nullptr);
            }
            if (FAILED(DSERROR_Check(result, kSourcePath, __LINE__)))
            {
                ReleaseBuffers(sound.ppBuffers, bufferCount);
                sound = SOUNDAPI_SOUND{};
                return -1;
            }
            if (own.dwFlags & DSBCAPS_CTRLFX)
            {
                DSEFFECTDESC effectDescription = {};
                effectDescription.dwSize = sizeof(DSEFFECTDESC);
                effectDescription.guidDSFXClass = GUID_DSFX_STANDARD_I3DL2REVERB;
                DWORD resultCode = 0;
                // The reverb bit is added once the effect is really in place. It ends up in the
                // handle and makes later calls act on both buffers.
                if (!FAILED(DSERROR_Check(sound.ppBuffers[i]->SetFX(1, &effectDescription, &resultCode), kSourcePath, __LINE__)))
                    kind |= SOUNDAPI_KIND_REVERB;
            }
            // Each buffer gets the same data. A progressive voice writes just its first second
            // here, less than the buffer holds.
            WriteBuffer(sound.ppBuffers[i], 0, data.pBlock, std::min(data.nWritten, data.nBufferSize), __LINE__);
        }
        if (poolSize > 0)
        {
            sound.ppPool = new (std::nothrow) IDirectSoundBuffer8*[size_t(poolSize)]();
            // If the array cannot be allocated, the voice still loads, with a pool of size 0.
            sound.nPoolSize = sound.ppPool ? int16_t(poolSize) : 0;
            for (int32_t entry = 0; entry < sound.nPoolSize; ++entry)
            {
                // Duplicates share the sample memory of buffer 0. A failed one leaves a null entry
                // that SOUNDAPI_Duplicate passes over.
                if (FAILED(g_pDevice->DuplicateSoundBuffer(sound.ppBuffers[0], &sound.ppPool[entry])))
                {
                    SOUNDAPI_Printf("\t\tDSERROR! Unable to create Duplicate Sound Buffers(%s,%i,%i)\r\n", path,
                                    int(slot), int(kind));
                    sound.ppPool[entry] = nullptr;
                }
            }
        }
    }

    sound.nSampleRate = int32_t(format.nSamplesPerSec);
    sound.nBytesPerSec = int32_t(format.nAvgBytesPerSec);
    sound.nLength = lengthMs;
    sound.nBufferSize = int32_t(data.nBufferSize);
    if ((stream || progressive) && !g_bNoSoundDevice)
    {
        // The file stays open: the refills read it half a second at a time.
        sound.hWav = data.stream.hWav;
        sound.hOggFile = data.stream.hOggFile;
        sound.pOgg = data.stream.pOgg;
        sound.nWavDataPos = data.stream.nWavDataPos;
        sound.nWavDataSize = data.stream.nWavDataSize;
        // The slot owns the file from here on; nulling these keeps the LoadData destructor from
        // closing it.
        data.stream.hWav = nullptr;
        data.stream.hOggFile = nullptr;
        data.stream.pOgg = nullptr;
        // The offset where the next refill writes: one second in for a stream, after the loaded
        // part for a progressive voice. If that part was the whole sound, the remainder wraps to
        // 0.
        sound.nWritePos = int32_t(stream ? format.nAvgBytesPerSec : data.nWritten) % std::max<int32_t>(1, sound.nBufferSize);
        // Half a second, rounded down to whole sample blocks so that no sample is split: at 22050
        // bytes per second with 2-byte blocks, 11025 becomes 11024.
        sound.nChunkSize = int32_t(format.nAvgBytesPerSec / 2) / std::max<int32_t>(1, format.nBlockAlign) *
                           std::max<int32_t>(1, format.nBlockAlign);
        sound.nLeadSilence = data.stream.nLeadSilence;
        sound.pChunk = new (std::nothrow) uint8_t[size_t(std::max(sound.nChunkSize, 1))];
        if (!sound.pChunk)
        {
            SOUNDAPI_Printf("\t\tDSERROR! Unable to load %s! cannot allocate stream data(%i)\r\n", path,
                            int(sound.nChunkSize));
            // Buffers, pool and file are all in the slot by now, so FreeSound can undo the whole
            // load.
            FreeSound(sound);
            return -1;
        }
    }
    sound.nFlags = kind | SOUNDAPI_FLAG_LOADED | (stream ? SOUNDAPI_FLAG_NOT_PLAYED : 0);
    sound.nTimeStamp = GetTickCount();
    // Index 15 names no single buffer: SOUNDAPI_Play then chooses one and returns a handle to it.
    sound.nHandle = MakeHandle(SOUNDAPI_BUFFER_ALL, kind, slot);
    return sound.nHandle;
}

int32_t SOUNDAPI_Duplicate(int32_t handle, uint32_t kind)
{
    std::lock_guard lock(g_Section);
    SOUNDAPI_SOUND* source = SOUNDAPI_Decode(handle);
    // Streams are refused, since the copy below gets no file or refill chunk of its own.
    if (!Active() || !source || !HasBuffers(*source) || (source->nFlags & SOUNDAPI_KIND_STREAM))
        return -1;
    // The caller chooses just between 2D and 3D; the single, multi and reverb bits come from the
    // source. If neither is given, no table is found and the call fails.
    const uint32_t ownKind = (source->nFlags & 0xFFu) & ~(SOUNDAPI_KIND_2D | SOUNDAPI_KIND_3D | SOUNDAPI_KIND_STREAM);
    kind = (kind & (SOUNDAPI_KIND_2D | SOUNDAPI_KIND_3D)) | ownKind;
    SOUNDAPI_SOUND* table = TableOf(kind);
    const int32_t slot = table ? AllocateSlot(table) : -1;
    if (slot < 0)
        return -1;
    SOUNDAPI_SOUND& copy = table[slot];
    // Takes over lengths, rates and flags. Everything the source owns is cleared next, so freeing
    // the copy cannot release the source's pool, chunk or file.
    copy = *source;
    copy.ppPool = nullptr;
    copy.nPoolSize = 0;
    copy.nPoolMask = 0;
    copy.pPoolOwner = nullptr;
    copy.nVolume = 0;
    copy.pChunk = nullptr;
    copy.hWav = nullptr;
    copy.hOggFile = nullptr;
    copy.pOgg = nullptr;
    copy.nFlags = (copy.nFlags & ~(SOUNDAPI_FLAG_PLAYING | SOUNDAPI_FLAG_PAUSED | 0xFFu)) | kind;
    copy.nHandle = MakeHandle(SOUNDAPI_BUFFER_ALL, kind, slot);
    // The returned handle names buffer 0, unlike the one from a load, so it can go straight to
    // SOUNDAPI_Watch.
    if (g_bNoSoundDevice)
        return MakeHandle(0, kind, slot);

    copy.ppBuffers = new (std::nothrow) IDirectSoundBuffer8*[size_t(copy.nBufferCount)]();
    bool ok = copy.ppBuffers != nullptr;
    // Borrows the first existing entry that is not lent out. With mask 0011 in binary, entry 2 is
    // taken and the mask becomes 0111. pPoolOwner lets FreeSound hand it back later.
    auto takeFromPool = [&](int32_t index) {
        for (int32_t entry = 0; entry < source->nPoolSize; ++entry)
        {
            if (source->ppPool[entry] && !(source->nPoolMask & (1u << entry)))
            {
                source->nPoolMask = uint16_t(source->nPoolMask | (1u << entry));
                copy.ppBuffers[index] = source->ppPool[entry];
                copy.pPoolOwner = source;
                return true;
            }
        }
        return false;
    };
    if (ok && (source->nFlags & SOUNDAPI_KIND_REVERB) && copy.nBufferCount > 1)
    {
        if (!takeFromPool(0))
            ok = !FAILED(g_pDevice->DuplicateSoundBuffer(source->ppBuffers[0], &copy.ppBuffers[0]));
        // A buffer with an effect cannot be duplicated: the effect buffer is made again and copied.
        WAVEFORMATEX format = {};
        DWORD written = 0;
        if (ok)
            ok = !FAILED(source->ppBuffers[1]->GetFormat(&format, sizeof(format), &written));
        void* bytes = nullptr;
        DWORD size = 0;
        // Locked to read the source's samples; the lock is held until they have been written to
        // the new buffer.
        if (ok)
            ok = !FAILED(source->ppBuffers[1]->Lock(0, 0, &bytes, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER));
        if (ok)
        {
            DSBUFFERDESC description = {};
            description.dwSize = sizeof(DSBUFFERDESC);
            source->ppBuffers[1]->GetCaps(&description.dwFlags);
            description.dwFlags |= DSBCAPS_CTRLFX;
            description.dwBufferBytes = size;
            description.lpwfxFormat = &format;
            HRESULT result = g_pDevice->CreateSoundBuffer(&description, &copy.ppBuffers[1], nullptr);
            if (result == DSERR_BUFFERTOOSMALL)
            {
                description.dwFlags &= ~DSBCAPS_CTRLFX;
                result = g_pDevice->CreateSoundBuffer(&description, &copy.ppBuffers[1], nullptr);
            }
            ok = !FAILED(result);
            // The reverb bit is dropped first and comes back only if the new buffer really gets
            // its effect.
            copy.nFlags &= ~SOUNDAPI_KIND_REVERB;
            kind &= ~SOUNDAPI_KIND_REVERB;
            if (ok && (description.dwFlags & DSBCAPS_CTRLFX))
            {
                DSEFFECTDESC effect = {};
                effect.dwSize = sizeof(effect);
                effect.guidDSFXClass = GUID_DSFX_STANDARD_I3DL2REVERB;
                if (!FAILED(copy.ppBuffers[1]->SetFX(1, &effect, nullptr)))
                    kind |= SOUNDAPI_KIND_REVERB;
            }
            if (ok)
                WriteBuffer(copy.ppBuffers[1], 0, static_cast<const uint8_t*>(bytes), size, __LINE__);
            // Reached whether or not the new buffer could be created, so the source never stays
            // locked.
            source->ppBuffers[1]->Unlock(bytes, size, nullptr, 0);
        }
    }
    else if (ok)
    {
        // Pools belong to single-buffer voices: one free entry is the whole duplicate.
        if (takeFromPool(0))
            copy.nBufferCount = 1;
        else
            for (int32_t i = 0; i < copy.nBufferCount && ok; ++i)
                ok = !FAILED(g_pDevice->DuplicateSoundBuffer(source->ppBuffers[i], &copy.ppBuffers[i]));
    }
    if (!ok)
    {
        // Returns a borrowed pool entry to its owner and releases whatever buffers were made so
        // far.
        FreeSound(copy);
        return -1;
    }
    // The reverb bit may have changed since the flags and handle were first set, so both are
    // written again to agree.
    copy.nFlags = (copy.nFlags & ~0xFFu) | kind;
    copy.nHandle = MakeHandle(SOUNDAPI_BUFFER_ALL, kind, slot);
    return MakeHandle(0, kind, slot);
}

// Frees the whole voice, whichever of its buffers the handle names.
void SOUNDAPI_Unload(int32_t handle)
{
    std::lock_guard lock(g_Section);
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound)
        return;
    FreeSound(*sound);
}

bool SOUNDAPI_IsLoaded(int32_t handle)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    return sound && Active() && HasBuffers(*sound);
}

void SOUNDAPI_Clear()
{
    std::lock_guard lock(g_Section);
    for (SOUNDAPI_SOUND* table : {g_Sounds2D, g_Sounds3D, g_Streams})
    {
        for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
        {
            // Slots hold no buffers in this mode, so zeroing is enough, and the unload hook is not
            // called.
            if (g_bNoSoundDevice)
                table[i] = SOUNDAPI_SOUND{};
            else if (table[i].ppBuffers || table[i].ppPool || table[i].pChunk)
                FreeSound(table[i]);
        }
    }
}

// ---- Playing -----------------------------------------------------------------------------------------

int32_t SOUNDAPI_Play(int32_t handle, int loop, int startSilent)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound)
        return -1;
    const uint32_t kind = KindOf(handle);
    if (!g_bNoSoundDevice && !sound->ppBuffers)
    {
        SOUNDAPI_Printf("\t\tDSERROR! Sound type(%i)index(%i) not loaded!\r\n", int(kind), int(handle & 0xFFFF));
        return handle;
    }
    if (g_bNoSoundDevice && sound->nBufferCount == 0)
        return -1;
    // Both buffers are started and the first one's result is returned. That handle has index 0 but
    // keeps the reverb bit, so later calls still reach the pair.
    if (kind & SOUNDAPI_KIND_REVERB)
    {
        const int32_t first = PlayBuffer(sound, handle, 0, loop, startSilent);
        if (sound->nBufferCount > 1)
            PlayBuffer(sound, handle, 1, loop, startSilent);
        return first;
    }
    uint32_t index = BufferIndexOf(handle);
    // A handle straight from a load: a single-buffer voice uses buffer 0, a multi-buffer voice
    // searches for one.
    if (index == SOUNDAPI_BUFFER_ALL)
    {
        index = 0;
        if ((sound->nFlags & SOUNDAPI_KIND_MULTI) && sound->ppBuffers)
        {
            // The first idle buffer, else the one furthest along.
            DWORD furthest = 0;
            bool found = false;
            for (int32_t i = 0; i < sound->nBufferCount && !found; ++i)
            {
                DWORD status = 0, play = 0, write = 0;
                // With three buffers all playing at positions 4000, 9000 and 2000, buffer 1 is cut
                // off and restarted, as it has the least left to play.
                sound->ppBuffers[i]->GetStatus(&status);
                if (!(status & DSBSTATUS_PLAYING))
                {
                    index = uint32_t(i);
                    found = true;
                }
                else if (!FAILED(sound->ppBuffers[i]->GetCurrentPosition(&play, &write)) && play > furthest)
                {
                    furthest = play;
                    index = uint32_t(i);
                }
            }
        }
    }
    // PlayBuffer indexes the array without a check, so the range is tested here.
    if (int32_t(index) >= sound->nBufferCount)
        return -1;
    return PlayBuffer(sound, handle, index, loop, startSilent);
}

void SOUNDAPI_Stop(int32_t handle)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound)
        return;
    // The device volume stays at silent after this and PlayBuffer does not raise it, so a voice
    // played again needs its volume set.
    ForBuffers(handle, sound, [](IDirectSoundBuffer8* buffer, int32_t) {
        buffer->SetVolume(kVolumeSilent);
        buffer->Stop();
    });
    sound->nFlags &= ~SOUNDAPI_FLAG_PLAYING;
}

void SOUNDAPI_PauseVoice(int32_t handle, int pause)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (Active() && sound)
        PauseSound(*sound, pause);
}

void SOUNDAPI_PauseAll(int pause)
{
    if (!Active())
        return;
    for (SOUNDAPI_SOUND* table : {g_Sounds2D, g_Sounds3D, g_Streams})
        for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
            PauseSound(table[i], pause);
}

void SOUNDAPI_StopAll()
{
    std::lock_guard lock(g_Section);
    if (!Active())
        return;
    // Waiting and finished events are thrown away, so no end is reported for the voices stopped
    // here.
    FreeList(g_pWatches);
    FreeList(g_pEvents);
    for (SOUNDAPI_SOUND* table : {g_Sounds2D, g_Sounds3D, g_Streams})
    {
        for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
        {
            SOUNDAPI_SOUND& sound = table[i];
            if (!sound.ppBuffers)
            {
                sound.nFlags &= ~SOUNDAPI_FLAG_PLAYING;
                continue;
            }
            for (int32_t b = 0; b < sound.nBufferCount; ++b)
            {
                DWORD status = 0;
                // Only buffers in motion are stopped. Their volume is left alone, unlike in
                // SOUNDAPI_Stop.
                if (sound.ppBuffers[b] && !FAILED(sound.ppBuffers[b]->GetStatus(&status)) &&
                    (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)))
                    sound.ppBuffers[b]->Stop();
            }
            sound.nFlags &= ~SOUNDAPI_FLAG_PLAYING;
        }
    }
}

// ---- Parameters --------------------------------------------------------------------------------------

void SOUNDAPI_SetParam(int32_t handle, int32_t parameter, int32_t value)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound)
        return;
    const bool pair = (KindOf(handle) & SOUNDAPI_KIND_REVERB) != 0;
    switch (parameter)
    {
    case SOUNDAPI_PARAM_VOLUME:
        value = std::clamp(value, kVolumeSilent, 0);
        // Stored before the pair boost, so resume and jitter work from the value the caller asked
        // for.
        sound->nVolume = value;
        // A reverb pair asked for -600 plays at -250; one asked for -100 is capped at 0.
        if (pair)
            value = std::min(value + kReverbPairBoost, 0);
        ForBuffers(handle, sound, [value](IDirectSoundBuffer8* buffer, int32_t) { buffer->SetVolume(value); });
        break;
    case SOUNDAPI_PARAM_PAN:
        if (sound->nFlags & SOUNDAPI_KIND_3D)
            return;
        ForBuffers(handle, sound, [value](IDirectSoundBuffer8* buffer, int32_t) { buffer->SetPan(value); });
        break;
    case SOUNDAPI_PARAM_FREQUENCY:
        // The lower limit means that 0, DirectSound's value for the original rate, becomes the
        // minimum frequency instead.
        value = std::clamp<int32_t>(value, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX);
        ForBuffers(handle, sound, [value](IDirectSoundBuffer8* buffer, int32_t) { buffer->SetFrequency(DWORD(value)); });
        break;
    default:
        break;
    }
}

// Gives the handle itself back when there is no answer: an invalid handle, an unknown parameter,
// or the pan of a 3D voice.
int32_t SOUNDAPI_GetParam(int32_t handle, int32_t parameter)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound)
        return handle;
    uint32_t index = BufferIndexOf(handle);
    if (index == SOUNDAPI_BUFFER_ALL)
        index = 0;
    IDirectSoundBuffer8* buffer =
        sound->ppBuffers && int32_t(index) < sound->nBufferCount ? sound->ppBuffers[index] : nullptr;
    switch (parameter)
    {
    case SOUNDAPI_PARAM_VOLUME:
    {
        // The device's value replaces the stored one when there is a buffer. For a reverb pair
        // that is the boosted level, not the one asked for.
        LONG volume = sound->nVolume;
        if (!g_bNoSoundDevice && buffer)
            buffer->GetVolume(&volume);
        return volume;
    }
    case SOUNDAPI_PARAM_PAN:
    {
        if (sound->nFlags & SOUNDAPI_KIND_3D)
            return handle;
        LONG pan = 0;
        if (!g_bNoSoundDevice && buffer)
            buffer->GetPan(&pan);
        return pan;
    }
    case SOUNDAPI_PARAM_FREQUENCY:
    {
        DWORD frequency = 44100;
        if (!g_bNoSoundDevice && buffer)
            buffer->GetFrequency(&frequency);
        return int32_t(frequency);
    }
    case SOUNDAPI_PARAM_SAMPLERATE:
        // Fixed at load time; frequency changes do not alter it.
        return sound->nSampleRate;
    case SOUNDAPI_PARAM_LENGTH:
        return sound->nLength;
    default:
        return handle;
    }
}

uint32_t SOUNDAPI_GetStatus(int32_t handle)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound)
        return 0;
    // The answer for a voice that is not sounding: paused when its flag says so, stopped
    // otherwise.
    const uint32_t paused = (sound->nFlags & SOUNDAPI_FLAG_PAUSED) ? SOUNDAPI_STATUS_PAUSED : SOUNDAPI_STATUS_STOPPED;
    if (g_bNoSoundDevice)
    {
        if (sound->nBufferCount == 0)
            return 0;
        // A 1500 ms sound started 1000 ms ago still counts as playing. The unsigned difference
        // stays right when the tick counter wraps around.
        const bool sounding = (sound->nFlags & SOUNDAPI_FLAG_PLAYING) && !(sound->nFlags & SOUNDAPI_FLAG_PAUSED) &&
                              GetTickCount() - sound->nTimeStamp < uint32_t(sound->nLength);
        return sounding ? SOUNDAPI_STATUS_PLAYING : paused;
    }
    if (!sound->ppBuffers)
        return 0;
    uint32_t index = BufferIndexOf(handle);
    if (index == SOUNDAPI_BUFFER_ALL)
        index = 0;
    if (int32_t(index) >= sound->nBufferCount || !sound->ppBuffers[index])
        return SOUNDAPI_STATUS_NO_BUFFER;
    DWORD status = 0;
    sound->ppBuffers[index]->GetStatus(&status);
    // The looping state is that of the DirectSound buffer, so a playing stream reports looping
    // even if its sound does not repeat.
    if (status & DSBSTATUS_PLAYING)
        return (status & DSBSTATUS_LOOPING) ? SOUNDAPI_STATUS_LOOPING : SOUNDAPI_STATUS_PLAYING;
    return paused;
}

void SOUNDAPI_SetDistances(int32_t handle, float minimum, float maximum)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound || !(sound->nFlags & SOUNDAPI_KIND_3D))
        return;
    // Immediate settings take effect at once instead of waiting for a commit of deferred ones.
    ForBuffers(handle, sound, [minimum, maximum](IDirectSoundBuffer8* buffer, int32_t) {
        if (IDirectSound3DBuffer* control = Buffer3D(buffer))
        {
            control->SetMinDistance(minimum, DS3D_IMMEDIATE);
            control->SetMaxDistance(maximum, DS3D_IMMEDIATE);
        }
    });
}

void SOUNDAPI_Set3DParam(int32_t handle, int32_t parameter, float x, float y, float z, int32_t value)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    if (!Active() || !sound || !(sound->nFlags & SOUNDAPI_KIND_3D))
        return;
    ForBuffers(handle, sound, [=](IDirectSoundBuffer8* buffer, int32_t) {
        IDirectSound3DBuffer* control = Buffer3D(buffer);
        if (!control)
            return;
        // Handled apart because the common path below sets the mode to normal, which would undo a
        // disable.
        if (parameter == SOUNDAPI_3D_MODE)
        {
            control->SetMode(value == 1 ? DS3DMODE_DISABLE : DS3DMODE_NORMAL, DS3D_IMMEDIATE);
            return;
        }
        DS3DBUFFER block = {};
        block.dwSize = sizeof(block);
        // Reads the full parameter block so that changing one field leaves the rest as they were.
        control->GetAllParameters(&block);
        switch (parameter)
        {
        case SOUNDAPI_3D_POSITION:
            block.vPosition = {x, y, z};
            break;
        case SOUNDAPI_3D_VELOCITY:
            block.vVelocity = {x, y, z};
            break;
        case SOUNDAPI_3D_INSIDE_CONE:
            block.dwInsideConeAngle = DWORD(value);
            break;
        case SOUNDAPI_3D_OUTSIDE_CONE:
            block.dwOutsideConeAngle = DWORD(value);
            break;
        case SOUNDAPI_3D_CONE_ORIENTATION:
            block.vConeOrientation = {x, y, z};
            break;
        case SOUNDAPI_3D_CONE_OUTSIDE_VOLUME:
            block.lConeOutsideVolume = value;
            break;
        case SOUNDAPI_3D_MIN_DISTANCE:
            // The two distances arrive in `x`; cone angles and the cone volume arrive in `value`.
            block.flMinDistance = x;
            break;
        case SOUNDAPI_3D_MAX_DISTANCE:
            block.flMaxDistance = x;
            break;
        // An unknown parameter leaves before anything is written back.
        default:
            return;
        }
        // Any parameter set this way turns 3D processing on again after it was disabled.
        block.dwMode = DS3DMODE_NORMAL;
        control->SetAllParameters(&block, DS3D_IMMEDIATE);
    });
}

// Each pointer must lead to three floats. Gives false when there is no listener or DirectSound
// refuses the values.
bool SOUNDAPI_SetListener(const float* position, const float* velocity, const float* front, const float* top,
                          float distanceFactor, float rolloffFactor, float dopplerFactor)
{
    if (!g_pListener)
        return false;
    DS3DLISTENER parameters = {};
    parameters.dwSize = sizeof(parameters);
    g_pListener->GetAllParameters(&parameters);
    parameters.vPosition = {position[0], position[1], position[2]};
    parameters.vVelocity = {velocity[0], velocity[1], velocity[2]};
    parameters.vOrientFront = {front[0], front[1], front[2]};
    parameters.vOrientTop = {top[0], top[1], top[2]};
    parameters.flDistanceFactor = distanceFactor;
    parameters.flRolloffFactor = rolloffFactor;
    parameters.flDopplerFactor = dopplerFactor;
    return !FAILED(g_pListener->SetAllParameters(&parameters, DS3D_IMMEDIATE));
}

void SOUNDAPI_SetListenerPosition(float x, float y, float z)
{
    if (g_pListener)
        g_pListener->SetPosition(x, y, z, DS3D_IMMEDIATE);
}

void SOUNDAPI_SetReverbPreset(int32_t handle, const DSFXI3DL2Reverb* preset)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    // Needs a complete pair with its effect in place; a pair that fell back to a plain second
    // buffer has no reverb object to set.
    if (!Active() || !sound || !preset || !sound->ppBuffers || sound->nBufferCount != 2 ||
        !(sound->nFlags & SOUNDAPI_KIND_REVERB))
        return;
    void* object = nullptr;
    // Buffer 1 is the one that carries the effect; buffer 0 stays dry.
    if (!FAILED(sound->ppBuffers[1]->GetObjectInPath(GUID_DSFX_STANDARD_I3DL2REVERB, 0, IID_IDirectSoundFXI3DL2Reverb8,
                                                     &object)))
        static_cast<IDirectSoundFXI3DL2Reverb8*>(object)->SetAllParameters(preset);
}

void SOUNDAPI_JitterVolumes()
{
    if (!Active() || g_bNoSoundDevice)
        return;
    for (SOUNDAPI_SOUND* table : {g_Sounds2D, g_Sounds3D, g_Streams})
    {
        // Runs from 0 to 19, so the volume shifts by +10 down to -9 hundredths of a decibel. A
        // stored -500 becomes -490 at 0 and -509 at 19. nVolume is not changed, so the shifts do
        // not add up over calls.
        const int32_t t = int32_t(GetTickCount() % 20);
        for (int32_t i = 0; i < SOUNDAPI_TABLE_SIZE; ++i)
        {
            SOUNDAPI_SOUND& sound = table[i];
            if (sound.ppBuffers && sound.ppBuffers[0] && (sound.nFlags & SOUNDAPI_FLAG_LOADED))
                sound.ppBuffers[0]->SetVolume(std::clamp(sound.nVolume - (t - 10), kVolumeSilent, 0));
        }
    }
}

// ---- Finished voices ---------------------------------------------------------------------------------

bool SOUNDAPI_Watch(int32_t handle, int wait, void* user1, void* user2)
{
    std::lock_guard lock(g_Section);
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    // Needs a handle to one buffer, as SOUNDAPI_Play returns it; the all-buffers handle of a load
    // is refused.
    if (!Active() || !sound || !HasBuffers(*sound) || BufferIndexOf(handle) == SOUNDAPI_BUFFER_ALL)
        return false;
    // A stream's ring loops, so its position never shows the end. The request is stored in the
    // voice and answered by SOUNDAPI_PostStreamEnd. There is room for one request, so a later one
    // replaces it.
    if (wait && (sound->nFlags & SOUNDAPI_KIND_STREAM))
    {
        sound->bEndEvent = 1;
        sound->nEndEventHandle = handle;
        sound->pEndUser1 = user1;
        sound->pEndUser2 = user2;
        return true;
    }
    // Without `wait` the event is ready for collection at once, with kind 0; finished voices carry
    // kind -1.
    auto* node = new SOUNDAPI_EVENT{handle, sound, 0, user1, user2, nullptr};
    Append(wait ? g_pWatches : g_pEvents, node);
    return true;
}

// Moves at most one finished voice to the event list and returns right after changing the watch
// list, so several voices ending together take several calls.
void SOUNDAPI_CheckWatches()
{
    std::lock_guard lock(g_Section);
    const uint32_t now = GetTickCount();
    for (SOUNDAPI_EVENT** link = &g_pWatches; *link; link = &(*link)->pNext)
    {
        SOUNDAPI_EVENT* node = *link;
        SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(node->nHandle);
        // The voice was unloaded meanwhile: its watch is dropped without an event.
        if (!sound || !HasBuffers(*sound))
        {
            if (sound)
                SOUNDAPI_Printf("SOUNDAPI: sound has buffers == NULL. Removing\n");
            *link = node->pNext;
            delete node;
            return;
        }
        const uint32_t index = BufferIndexOf(node->nHandle);
        if (index == SOUNDAPI_BUFFER_ALL)
            continue;
        bool finished;
        if (g_bNoSoundDevice)
        {
            finished = now - sound->nTimeStamp >= uint32_t(sound->nLength);
        }
        else
        {
            // Started with different values, so a missing buffer or a failed query does not look
            // finished.
            DWORD play = 0, write = 1;
            if (int32_t(index) < sound->nBufferCount && sound->ppBuffers[index])
                sound->ppBuffers[index]->GetCurrentPosition(&play, &write);
            // A stopped buffer has its play and write positions at the same place, but so may one
            // that has just started. The minimum wait covers that: a 400 ms sound is reported
            // after more than 1500 ms, a 3000 ms one after more than 3000.
            finished = play == write && now - sound->nTimeStamp > uint32_t(std::max(sound->nLength, 1500));
        }
        if (finished)
        {
            *link = node->pNext;
            node->nKind = -1;
            // Append overwrites pNext, so the node had to be unlinked from the watch list first.
            Append(g_pEvents, node);
            return;
        }
    }
}

// Removes the oldest event and returns its handle, or -1 when there is none. Each output pointer
// may be null if its value is not wanted.
int32_t SOUNDAPI_GetEvent(int32_t* kind, void** user1, void** user2)
{
    std::lock_guard lock(g_Section);
    SOUNDAPI_EVENT* head = g_pEvents;
    if (!head)
        return -1;
    // A head node with handle -1 empties the whole list.
    if (head->nHandle == -1)
    {
        FreeList(g_pEvents);
        return -1;
    }
    g_pEvents = head->pNext;
    const int32_t handle = head->nHandle;
    if (kind)
        *kind = head->nKind;
    if (user1)
        *user1 = head->pUser1;
    if (user2)
        *user2 = head->pUser2;
    delete head;
    return handle;
}

// Posts the end event a watched stream asked for (the stream refill calls it).
void SOUNDAPI_PostStreamEnd(SOUNDAPI_SOUND* sound)
{
    // Does nothing unless SOUNDAPI_Watch left a request. It takes no lock although it changes the
    // shared event list, so call it with the tables locked.
    if (!sound->bEndEvent)
        return;
    // Cleared so that one request gives one event, even if the end is reported again.
    sound->bEndEvent = 0;
    Append(g_pEvents, new SOUNDAPI_EVENT{sound->nEndEventHandle, sound, -1, sound->pEndUser1, sound->pEndUser2, nullptr});
}

// ---- Reports -------------------------------------------------------------------------------------------

HRESULT DSERROR_Check(HRESULT result, const char* path, int line)
{
    // Success and the virtualization notice are not failures.
    if (result == DS_OK || result == DS_NO_VIRTUALIZATION)
        return result;
    // Remains for a code missing from the table; the report still shows its number in hexadecimal.
    char text[256] = "Unknown";
    for (size_t i = 0; i < std::size(kErrorCodes); ++i)
    {
        if (kErrorCodes[i] == result)
        {
            std::snprintf(text, sizeof(text), "%s: %s", kErrorNames[i][0], kErrorNames[i][1]);
            break;
        }
    }
    char line1[512];
    std::snprintf(line1, sizeof(line1), "DS Error: [%s], line %d: %s (%08x)\r\n", path, line, text, unsigned(result));
    OutputDebugStringA(line1);
    // The result passes through unchanged, so a call can be wrapped in this check and tested in
    // the same expression.
    return result;
}

void SOUNDAPI_Printf(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Text beyond 511 characters is cut off rather than overrunning the buffer.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    OutputDebugStringA(text);
}
