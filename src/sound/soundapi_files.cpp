// The voice layer's files: RIFF WAVE through the multimedia file calls, Ogg Vorbis through vorbisfile over
// platform file handles. Both give 16-bit (or 8-bit WAV) PCM with a WAVEFORMATEX description.
#include "base/bytecursor.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "sound/soundapi.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace
{

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
// The device's largest buffer: a sound that decodes to more is refused rather than allocated.
constexpr int64_t kMaxSoundBytes = 0x0FFFFFFF;

void Debugger(const char* text)
{
    OutputDebugStringA(text);
}

// The format of a sound the device can play: PCM, one or two channels of 8 or 16 bits, a rate the
// device takes, and consistent block and byte rates (the length in milliseconds divides by the latter).
bool PlayableFormat(const WAVEFORMATEX& format)
{
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 &&
           format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX &&
           format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign;
}

// Descends into RIFF "WAVE" and "fmt ", reads the 18 bytes of a WAVEFORMATEX (a 16-byte chunk gives
// cbSize from the bytes that follow it, as the multimedia reader does) and ascends. True for a playable
// PCM format.
bool ReadWaveFormat(HMMIO file, MMCKINFO& riff, WAVEFORMATEX* format)
{
    riff = {};
    riff.fccType = kWave;
    if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        return false;
    MMCKINFO chunk = {};
    chunk.ckid = kFmt;
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return false;
    uint8_t bytes[18] = {};
    if (mmioRead(file, reinterpret_cast<char*>(bytes), 16) != 16)
        return false;
    mmioRead(file, reinterpret_cast<char*>(bytes + 16), 2);
    CByteReader reader(bytes, sizeof(bytes));
    format->wFormatTag = reader.ReadU16();
    format->nChannels = reader.ReadU16();
    format->nSamplesPerSec = reader.ReadU32();
    format->nAvgBytesPerSec = reader.ReadU32();
    format->nBlockAlign = reader.ReadU16();
    format->wBitsPerSample = reader.ReadU16();
    format->cbSize = reader.ReadU16();
    mmioAscend(file, &chunk, 0);
    return PlayableFormat(*format);
}

// Descends into "data"; the chunk's size as claimed and as far as the file really holds it.
bool FindData(HMMIO file, MMCKINFO& riff, uint32_t* claimed, uint32_t* present)
{
    MMCKINFO chunk = {};
    chunk.ckid = kData;
    if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR)
        return false;
    const LONG here = mmioSeek(file, 0, 1);
    const LONG end = mmioSeek(file, 0, 2);
    mmioSeek(file, here, 0);
    const uint32_t there = here >= 0 && end >= here ? uint32_t(end - here) : 0;
    *claimed = chunk.cksize;
    *present = std::min(chunk.cksize, there);
    return *present > 0;
}

uint32_t RoundUp4(uint32_t size)
{
    return (size + 3u) & ~3u;
}

// ---- Ogg callbacks over a platform file handle

size_t OggRead(void* out, size_t size, size_t count, void* source)
{
    if (size == 0 || count == 0)
        return 0;
    const uint64_t wanted = uint64_t(size) * count;
    DWORD read = 0;
    if (!ReadFile(static_cast<HANDLE>(source), out, DWORD(std::min<uint64_t>(wanted, 0x7FFFFFFF)), &read, nullptr))
        return 0;
    return read / size;
}

int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    const DWORD method = whence == SEEK_SET ? FILE_BEGIN : whence == SEEK_CUR ? FILE_CURRENT : FILE_END;
    return SetFilePointerEx(static_cast<HANDLE>(source), distance, nullptr, method) ? 0 : -1;
}

// The voice layer closes the handle itself.
int OggClose(void*)
{
    return 0;
}

long OggTell(void* source)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(static_cast<HANDLE>(source), zero, &position, FILE_CURRENT))
        return -1;
    return long(position.QuadPart);
}

const ov_callbacks kOggCallbacks = {OggRead, OggSeek, OggClose, OggTell};

HANDLE OpenForReading(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                       nullptr);
}

// Decodes into `out` until it is full or the decoder has nothing more; with `loop` the decoder starts
// again at the beginning (once per call of a read that found nothing, so an empty file cannot spin).
uint32_t DecodeOgg(OggVorbis_File* decoder, uint8_t* out, uint32_t count, bool loop)
{
    uint32_t done = 0;
    bool rewound = false;
    while (done < count)
    {
        int section = 0;
        const long got = ov_read(decoder, reinterpret_cast<char*>(out + done), int(std::min<uint32_t>(count - done, 1 << 20)),
                                 0, 2, 1, &section);
        if (got > 0)
        {
            done += uint32_t(got);
            rewound = false;
            continue;
        }
        if (got < 0)
            continue;
        if (!loop || rewound || ov_pcm_seek(decoder, 0) != 0)
            break;
        rewound = true;
    }
    return done;
}

} // namespace

uint8_t* WAV_LoadWhole(const char* path, WAVEFORMATEX* format, uint32_t* size)
{
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE)
    {
        char text[256] = {};
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, sizeof(text), nullptr);
        Debugger(text);
        return nullptr;
    }
    const DWORD fileSize = GetFileSize(file, nullptr);
    if (fileSize == INVALID_FILE_SIZE || fileSize > kMaxSoundBytes)
    {
        CloseHandle(file);
        return nullptr;
    }
    uint8_t* image = new (std::nothrow) uint8_t[fileSize ? fileSize : 1];
    DWORD read = 0;
    const BOOL ok = image && ReadFile(file, image, fileSize, &read, nullptr);
    CloseHandle(file);
    if (!image || read != fileSize)
    {
        if (image)
            Debugger(ok && read == 0 ? "Sizein bigger than file\n" : "Read Error\n");
        delete[] image;
        return nullptr;
    }
    MMIOINFO info = {};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(image);
    info.cchBuffer = LONG(fileSize);
    HMMIO memory = mmioOpenA(nullptr, &info, MMIO_READ);
    uint8_t* data = nullptr;
    MMCKINFO riff;
    uint32_t claimed = 0, present = 0;
    if (memory && ReadWaveFormat(memory, riff, format) && FindData(memory, riff, &claimed, &present))
    {
        // A chunk that claims more than the file holds keeps what is there.
        *size = RoundUp4(present);
        data = new (std::nothrow) uint8_t[*size]();
        if (data && !SOUNDAPI_IsNoSound())
            mmioRead(memory, reinterpret_cast<char*>(data), LONG(present));
    }
    if (memory)
        mmioClose(memory, 0);
    delete[] image;
    return data;
}

HMMIO WAV_OpenStream(const char* path, WAVEFORMATEX* format, uint32_t* size, uint32_t* dataSize)
{
    HMMIO file = mmioOpenA(path, nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!file)
        return nullptr;
    MMCKINFO riff;
    uint32_t claimed = 0, present = 0;
    if (!ReadWaveFormat(file, riff, format) || !FindData(file, riff, &claimed, &present))
    {
        mmioClose(file, 0);
        return nullptr;
    }
    *size = RoundUp4(present);
    *dataSize = present;
    return file;
}

namespace
{

// Starts `vorbis` on an open source and describes its PCM; false after the message of the step that failed
// (the decoder is then cleared).
bool StartOgg(const char* path, void* source, const ov_callbacks& callbacks, OggVorbis_File* vorbis,
              WAVEFORMATEX* format, int64_t* totalBytes)
{
    if (ov_test_callbacks(source, vorbis, nullptr, 0, callbacks) != 0)
    {
        SOUNDAPI_Printf("SoundAPI: Opening OGG callbacks failed on file(%s).\r\n", path);
        return false;
    }
    const vorbis_info* info = ov_test_open(vorbis) == 0 ? ov_info(vorbis, -1) : nullptr;
    // The device plays one or two channels.
    if (!info || info->channels < 1 || info->channels > 2 || info->rate < long(DSBFREQUENCY_MIN) ||
        info->rate > long(DSBFREQUENCY_MAX))
    {
        SOUNDAPI_Printf("SoundAPI: Fully opening OGG failed on file(%s).\r\n", path);
        ov_clear(vorbis);
        return false;
    }
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = WORD(info->channels);
    format->nSamplesPerSec = DWORD(info->rate);
    format->wBitsPerSample = 16;
    format->nBlockAlign = WORD(info->channels * 2);
    format->nAvgBytesPerSec = DWORD(info->channels * info->rate * 2);
    format->cbSize = 0;
    const ogg_int64_t samples = ov_pcm_total(vorbis, -1);
    *totalBytes = samples > 0 && samples < kMaxSoundBytes ? int64_t(samples) * format->nBlockAlign : 0;
    return true;
}

// ---- Ogg callbacks over a file's bytes in memory

struct OggMemory
{
    const uint8_t* pData;
    size_t nSize;
    size_t nPosition;
};

size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* memory = static_cast<OggMemory*>(source);
    if (size == 0 || count == 0 || memory->nPosition >= memory->nSize)
        return 0;
    const size_t items = std::min(count, (memory->nSize - memory->nPosition) / size);
    std::memcpy(out, memory->pData + memory->nPosition, items * size);
    memory->nPosition += items * size;
    return items;
}

int MemorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto* memory = static_cast<OggMemory*>(source);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? ogg_int64_t(memory->nPosition)
                                                  : ogg_int64_t(memory->nSize);
    if (offset < -base || offset > ogg_int64_t(memory->nSize) - base)
        return -1;
    memory->nPosition = size_t(base + offset);
    return 0;
}

long MemoryTell(void* source)
{
    return long(static_cast<OggMemory*>(source)->nPosition);
}

const ov_callbacks kMemoryCallbacks = {MemoryRead, MemorySeek, OggClose, MemoryTell};

// Decoded whole Ogg files, kept after their voices are gone: the sound manager's reset unloads every
// voice and loads its fixed banks again (twice in each game load), and decoding is nearly all of that.
// An entry is used only while the file still holds exactly the bytes it was decoded from, so a changed
// file is decoded again. Bounded in bytes, the least recently used entry goes first; emptied at shutdown.
class DecodedOggCache
{
public:
    static constexpr size_t kMaxFileBytes = size_t(1) << 20;
    static constexpr size_t kMaxTotalBytes = size_t(24) << 20;

    // A copy (new[]) of the samples decoded from exactly `file`, or null.
    uint8_t* Find(const std::string& path, const std::vector<uint8_t>& file, WAVEFORMATEX* format, uint32_t* size)
    {
        std::lock_guard lock(m_Mutex);
        for (auto entry = m_Entries.begin(); entry != m_Entries.end(); ++entry)
        {
            if (entry->sPath != path)
                continue;
            if (entry->aFile != file)
                return nullptr;
            auto* copy = new (std::nothrow) uint8_t[std::max<size_t>(entry->aPcm.size(), 1)];
            if (!copy)
                return nullptr;
            std::memcpy(copy, entry->aPcm.data(), entry->aPcm.size());
            *format = entry->format;
            *size = uint32_t(entry->aPcm.size());
            m_Entries.splice(m_Entries.begin(), m_Entries, entry);
            return copy;
        }
        return nullptr;
    }

    void Keep(const std::string& path, std::vector<uint8_t> file, const WAVEFORMATEX& format, const uint8_t* pcm,
              uint32_t size)
    {
        const size_t bytes = file.size() + size;
        if (bytes > kMaxTotalBytes / 4)
            return;
        std::lock_guard lock(m_Mutex);
        m_Entries.remove_if(
            [&](const Entry& entry)
            {
                if (entry.sPath != path)
                    return false;
                m_nBytes -= entry.aFile.size() + entry.aPcm.size();
                return true;
            });
        while (!m_Entries.empty() && m_nBytes + bytes > kMaxTotalBytes)
        {
            m_nBytes -= m_Entries.back().aFile.size() + m_Entries.back().aPcm.size();
            m_Entries.pop_back();
        }
        m_Entries.push_front({path, std::move(file), format, std::vector<uint8_t>(pcm, pcm + size)});
        m_nBytes += bytes;
    }

    void Clear()
    {
        std::lock_guard lock(m_Mutex);
        m_Entries.clear();
        m_nBytes = 0;
    }

private:
    struct Entry
    {
        std::string sPath;
        std::vector<uint8_t> aFile;
        WAVEFORMATEX format;
        std::vector<uint8_t> aPcm;
    };
    std::mutex m_Mutex;
    std::list<Entry> m_Entries;
    size_t m_nBytes = 0;
};

DecodedOggCache& OggCache()
{
    static DecodedOggCache cache;
    return cache;
}

// The whole file when it opens and is small enough to keep; false otherwise (nothing is reported).
bool ReadSmallFile(const char* path, std::vector<uint8_t>& bytes)
{
    HANDLE file = OpenForReading(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const DWORD fileSize = GetFileSize(file, nullptr);
    bool ok = fileSize != INVALID_FILE_SIZE && fileSize <= DecodedOggCache::kMaxFileBytes;
    if (ok)
    {
        bytes.resize(fileSize);
        DWORD read = 0;
        ok = fileSize == 0 || (ReadFile(file, bytes.data(), fileSize, &read, nullptr) && read == fileSize);
    }
    CloseHandle(file);
    return ok;
}

// Decodes a whole file from its bytes, as the file-handle path does.
uint8_t* DecodeOggBytes(const char* path, const std::vector<uint8_t>& bytes, WAVEFORMATEX* format, uint32_t* size)
{
    OggMemory memory{bytes.data(), bytes.size(), 0};
    OggVorbis_File vorbis;
    int64_t total = 0;
    if (!StartOgg(path, &memory, kMemoryCallbacks, &vorbis, format, &total))
        return nullptr;
    if (total <= 0)
        total = int64_t(format->nAvgBytesPerSec) * 5;
    uint8_t* data = total <= kMaxSoundBytes ? new (std::nothrow) uint8_t[size_t(total)]() : nullptr;
    if (data)
        DecodeOgg(&vorbis, data, uint32_t(total), false);
    ov_clear(&vorbis);
    if (data)
        *size = uint32_t(total);
    return data;
}

} // namespace

void SOUNDAPI_ForgetDecodedSounds()
{
    OggCache().Clear();
}

bool SOUNDAPI_OpenOgg(const char* path, HANDLE* file, OggVorbis_File** decoder, WAVEFORMATEX* format,
                      int64_t* totalBytes)
{
    *file = OpenForReading(path);
    *decoder = nullptr;
    if (*file == INVALID_HANDLE_VALUE)
    {
        SOUNDAPI_Printf("SoundAPI: Opening OGG stream failed on file(%s).\r\n", path);
        *file = nullptr;
        return false;
    }
    auto* vorbis = new OggVorbis_File;
    if (!StartOgg(path, *file, kOggCallbacks, vorbis, format, totalBytes))
    {
        delete vorbis;
        CloseHandle(*file);
        *file = nullptr;
        return false;
    }
    *decoder = vorbis;
    return true;
}

uint8_t* SOUNDAPI_LoadOggWhole(const char* path, WAVEFORMATEX* format, uint32_t* size, uint32_t* bufferSize)
{
    // Without sound nothing is decoded, so there is nothing worth keeping.
    std::vector<uint8_t> bytes;
    if (!SOUNDAPI_IsNoSound() && ReadSmallFile(path, bytes))
    {
        uint32_t decoded = 0;
        uint8_t* data = OggCache().Find(path, bytes, format, &decoded);
        if (!data)
        {
            data = DecodeOggBytes(path, bytes, format, &decoded);
            if (data)
                OggCache().Keep(path, std::move(bytes), *format, data, decoded);
        }
        if (!data)
            return nullptr;
        *size = decoded;
        if (bufferSize)
            *bufferSize = decoded;
        return data;
    }
    HANDLE file = nullptr;
    OggVorbis_File* decoder = nullptr;
    int64_t total = 0;
    if (!SOUNDAPI_OpenOgg(path, &file, &decoder, format, &total))
        return nullptr;
    // An unknown length is taken as five seconds; a length past the device's largest buffer is refused.
    if (total <= 0)
        total = int64_t(format->nAvgBytesPerSec) * 5;
    uint8_t* data = total <= kMaxSoundBytes ? new (std::nothrow) uint8_t[size_t(total)]() : nullptr;
    if (data && !SOUNDAPI_IsNoSound())
        DecodeOgg(decoder, data, uint32_t(total), false);
    ov_clear(decoder);
    delete decoder;
    CloseHandle(file);
    if (!data)
        return nullptr;
    *size = uint32_t(total);
    if (bufferSize)
        *bufferSize = uint32_t(total);
    return data;
}

void SOUNDAPI_CloseStreamFile(SOUNDAPI_SOUND* sound)
{
    if (sound->pOgg)
    {
        ov_clear(sound->pOgg);
        delete sound->pOgg;
        sound->pOgg = nullptr;
    }
    if (sound->hOggFile)
    {
        CloseHandle(sound->hOggFile);
        sound->hOggFile = nullptr;
    }
    if (sound->hWav)
    {
        mmioClose(sound->hWav, 0);
        sound->hWav = nullptr;
    }
    delete[] sound->pChunk;
    sound->pChunk = nullptr;
}

uint32_t SOUNDAPI_ReadStream(SOUNDAPI_SOUND* sound, uint8_t* out, uint32_t count, bool loop)
{
    if (sound->pOgg)
        return DecodeOgg(sound->pOgg, out, count, loop);
    if (!sound->hWav)
        return 0;
    // Reads stay inside the data chunk: a file may hold further chunks after it.
    const uint32_t dataEnd = uint32_t(sound->nWavDataPos) + uint32_t(sound->nWavDataSize);
    uint32_t done = 0;
    bool rewound = false;
    while (done < count)
    {
        const LONG position = mmioSeek(sound->hWav, 0, 1);
        const uint32_t left = position >= 0 && uint32_t(position) < dataEnd ? dataEnd - uint32_t(position) : 0;
        const LONG got = left ? mmioRead(sound->hWav, reinterpret_cast<char*>(out + done), LONG(std::min(count - done, left))) : 0;
        if (got > 0)
        {
            done += uint32_t(got);
            rewound = false;
            continue;
        }
        if (!loop || rewound)
            break;
        mmioSeek(sound->hWav, sound->nWavDataPos, 0);
        rewound = true;
    }
    return done;
}

void SOUNDAPI_RewindStream(SOUNDAPI_SOUND* sound)
{
    if (sound->pOgg)
        ov_pcm_seek(sound->pOgg, 0);
    else if (sound->hWav)
        mmioSeek(sound->hWav, sound->nWavDataPos, 0);
}

uint32_t SOUNDAPI_LeadSilenceBytes(int32_t milliseconds, int32_t bytesPerSecond)
{
    if (milliseconds <= 0 || bytesPerSecond <= 0)
        return 0;
    const uint32_t bytes = uint32_t(double(milliseconds) * 0.001 * double(bytesPerSecond)) + 1u;
    return bytes & ~1u;
}
