// The voice layer's refills: streams keep a 3-second ring filled half a second ahead of the play cursor,
// progressive static voices are filled half a second per frame until their file is read.
#include "sound/soundapi.h"

#include <algorithm>
#include <cstring>

namespace
{

// Whether `x` lies in [from, to) going round a ring.
bool InRing(DWORD x, DWORD from, DWORD to)
{
    return from <= to ? x >= from && x < to : x >= from || x < to;
}

void WriteRange(IDirectSoundBuffer8* buffer, DWORD offset, const uint8_t* bytes, DWORD count)
{
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT result = buffer->Lock(offset, count, &part1, &bytes1, &part2, &bytes2, 0);
    if (result == DSERR_BUFFERLOST)
    {
        buffer->Restore();
        void* all = nullptr;
        DWORD size = 0;
        if (!FAILED(buffer->Lock(0, 0, &all, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
        {
            std::memset(all, 0, size);
            buffer->Unlock(all, size, nullptr, 0);
        }
        result = buffer->Lock(offset, count, &part1, &bytes1, &part2, &bytes2, 0);
    }
    if (FAILED(result))
    {
        DSERROR_Check(result, ".\\SoundAPI", __LINE__);
        return;
    }
    std::memcpy(part1, bytes, bytes1);
    if (part2 && bytes2)
        std::memcpy(part2, bytes + bytes1, bytes2);
    buffer->Unlock(part1, bytes1, part2, bytes2);
}

// Writes the range into the buffer and, for a reverb pair, into its effect buffer too.
void WriteVoiceRange(SOUNDAPI_SOUND* sound, uint32_t index, DWORD offset, const uint8_t* bytes, DWORD count)
{
    WriteRange(sound->ppBuffers[index], offset, bytes, count);
    if ((sound->nFlags & SOUNDAPI_KIND_REVERB) && index == 0 && sound->nBufferCount > 1 && sound->ppBuffers[1])
        WriteRange(sound->ppBuffers[1], offset, bytes, count);
}

uint32_t AlignDown(uint32_t value, const SOUNDAPI_SOUND* sound)
{
    const uint32_t align = sound->nBytesPerSec > 0 && sound->nSampleRate > 0
                               ? std::max<uint32_t>(1, uint32_t(sound->nBytesPerSec / sound->nSampleRate))
                               : 1;
    return value / align * align;
}

template <class Action> void ForVoiceBuffers(SOUNDAPI_SOUND* table, uint32_t kindBit, Action action)
{
    for (int32_t slot = 0; slot < SOUNDAPI_TABLE_SIZE; ++slot)
    {
        SOUNDAPI_SOUND& sound = table[slot];
        if (!sound.ppBuffers || !(sound.nFlags & kindBit))
            continue;
        // A reverb pair's effect buffer is written together with buffer 0.
        const int32_t count = (sound.nFlags & SOUNDAPI_KIND_REVERB) ? 1 : sound.nBufferCount;
        for (int32_t i = 0; i < count; ++i)
            action(sound, uint32_t(i));
    }
}

} // namespace

void SOUNDAPI_RefillStream(int32_t handle)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    const uint32_t index = uint32_t(handle) >> 28;
    if (!sound || !sound->ppBuffers || int32_t(index) >= sound->nBufferCount || !sound->ppBuffers[index] ||
        !sound->pChunk)
        return;
    const DWORD ring = DWORD(sound->nBufferSize);
    const DWORD chunk = DWORD(sound->nChunkSize);
    if (ring == 0 || chunk == 0 || chunk >= ring)
        return;
    DWORD play = 0, hardware = 0;
    sound->ppBuffers[index]->GetCurrentPosition(&play, &hardware);
    if (play == hardware)
        hardware = (play + 64) % ring;
    DWORD write = DWORD(sound->nWritePos) % ring;

    if (sound->nFlags & SOUNDAPI_FLAG_END)
    {
        if (sound->nFlags & SOUNDAPI_FLAG_END_BEHIND)
        {
            if (play <= write)
                sound->nFlags &= ~SOUNDAPI_FLAG_END_BEHIND;
        }
        else if (play >= write)
        {
            SOUNDAPI_Stop(sound->nHandle);
            SOUNDAPI_PostStreamEnd(sound);
            sound->nFlags &= ~(SOUNDAPI_FLAG_END | SOUNDAPI_FLAG_END_BEHIND);
            return;
        }
    }

    DWORD end = (write + chunk) % ring;
    if (InRing(play, write, end))
        return;
    if (InRing(write, play, hardware))
    {
        write = (hardware + 4) % ring;
        end = (write + chunk) % ring;
    }
    DWORD length = chunk;
    if (InRing(end, play, hardware))
    {
        // Stop 4 bytes short of the play cursor.
        length = AlignDown((play + ring - 4 - write) % ring, sound);
        if (length == 0 || length > chunk)
            return;
    }

    const bool ended = (sound->nFlags & SOUNDAPI_FLAG_END) != 0;
    std::memset(sound->pChunk, 0, length);
    if (!ended)
    {
        const bool loop = (sound->nFlags & SOUNDAPI_FLAG_LOOPING) != 0;
        if (SOUNDAPI_ReadStream(sound, sound->pChunk, length, loop) == 0 && !loop)
            sound->nFlags |= SOUNDAPI_FLAG_END;
    }
    WriteVoiceRange(sound, index, write, sound->pChunk, length);
    if (!ended)
    {
        write = (write + length) % ring;
        if ((sound->nFlags & SOUNDAPI_FLAG_END) && write < play)
            sound->nFlags |= SOUNDAPI_FLAG_END_BEHIND;
    }
    else
    {
        // After the end the silence goes wherever the hardware needs it, but the end position stays
        // where the data ended, so the play cursor can reach it. It only moves when it sits right at
        // either end of the ring, and then wraps like any other position.
        write = DWORD(sound->nWritePos) % ring;
        if (write < chunk)
        {
            write += chunk;
        }
        else if (ring - write < chunk)
        {
            write = (write + chunk) % ring;
            if (write < play)
                sound->nFlags |= SOUNDAPI_FLAG_END_BEHIND;
        }
    }
    sound->nWritePos = int32_t(write);
}

void SOUNDAPI_FillProgressive(int32_t handle)
{
    SOUNDAPI_SOUND* sound = SOUNDAPI_Decode(handle);
    const uint32_t index = uint32_t(handle) >> 28;
    if (!sound || !sound->ppBuffers || !sound->pChunk || int32_t(index) >= sound->nBufferCount ||
        !sound->ppBuffers[index])
        return;
    const DWORD size = DWORD(sound->nBufferSize);
    const DWORD chunk = DWORD(sound->nChunkSize);
    const DWORD write = DWORD(sound->nWritePos);
    std::memset(sound->pChunk, 0, chunk);
    const uint32_t read = write < size ? SOUNDAPI_ReadStream(sound, sound->pChunk, chunk, false) : 0;
    if (read == 0)
    {
        // Everything is in the buffer: the voice is complete.
        SOUNDAPI_CloseStreamFile(sound);
        return;
    }
    // The last chunk ends at the buffer's end: wrapping would overwrite the start of the sound.
    const DWORD length = std::min<DWORD>(chunk, size - write);
    WriteVoiceRange(sound, index, write, sound->pChunk, length);
    sound->nWritePos = int32_t(write + length);
    if (write + length >= size)
        SOUNDAPI_CloseStreamFile(sound);
}

void SOUNDAPI_UpdateStreams()
{
    SOUNDAPI_LockTables(true);
    ForVoiceBuffers(SOUNDAPI_Table(SOUNDAPI_KIND_STREAM), SOUNDAPI_KIND_STREAM, [](SOUNDAPI_SOUND& sound, uint32_t index) {
        if (!(sound.nFlags & (SOUNDAPI_FLAG_PLAYING | SOUNDAPI_FLAG_NOT_PLAYED)))
            return;
        const int32_t handle = int32_t((index << 28) | (uint32_t(sound.nHandle) & 0x0FFFFFFFu));
        SOUNDAPI_GetStatus(handle);
        SOUNDAPI_RefillStream(handle);
    });
    SOUNDAPI_LockTables(false);
}

void SOUNDAPI_UpdateProgressive()
{
    SOUNDAPI_LockTables(true);
    for (uint32_t kind : {SOUNDAPI_KIND_2D, SOUNDAPI_KIND_3D})
    {
        ForVoiceBuffers(SOUNDAPI_Table(kind), kind, [](SOUNDAPI_SOUND& sound, uint32_t index) {
            if (!sound.pChunk)
                return;
            SOUNDAPI_FillProgressive(int32_t((index << 28) | (uint32_t(sound.nHandle) & 0x0FFFFFFFu)));
        });
    }
    SOUNDAPI_LockTables(false);
}
