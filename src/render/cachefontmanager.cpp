/*
 * Loads bitmap fonts from definition files and keeps their glyphs in one texture that all fonts
 * share, reading each glyph from disk when it is first asked for. RequestString finds or reserves
 * a cell per character and queues a read of its index record. IssueQueuedGlyphReads turns queued
 * requests into file reads, whose completions run only during an alertable wait. An index
 * completion queues the bitmap read, and the bitmap completion fills the cell and marks the glyph
 * ready. Callers therefore alternate RequestString with WaitForGlyphReads until nothing is
 * missing. The registry, open handles, queue and in-flight count are file globals, which
 * CCacheFontManager::Clean empties in a fixed order.
 */
#include "render/cachefontmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorstring.h"
#include "platform/crt/crt.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/rendersystem.h"

QorCriticalSectionHandle g_hFontListLock = nullptr;

namespace
{

// Negative as an HRESULT, which is what LoadFont tests to decide whether to try the second path.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr DWORD kErrorInvalidData = 13;
// Reads start and end on multiples of this many bytes, so a request usually fetches more than it
// needs.
constexpr int kReadUnit = 1024;
constexpr int kMaxReadsInFlight = 20;
// RequestString narrows a file id to one byte for the glyph key, and a byte tells 256 ids apart.
constexpr int kMaxFontFiles = 256;
constexpr uint16_t kResTypeIni = 7;

// Not owned: Get prefers it over the built-in manager while it is set.
CCacheFontManager* g_pInstalledFontManager = nullptr;
// Raised when a read is issued and lowered first thing in CompleteRead; both wait loops end on it,
// so each issued read must complete exactly once.
int g_nFontReadsInFlight = 0;

// ---- Font-file registry

struct FontFileEntry
{
    // The name as the definition file spells it; MakeFontFilePath turns it into a path at each
    // use.
    std::string indexName;
    std::string bitmapName;
    uint8_t height = 0;
};
std::map<int, FontFileEntry> g_fontFiles;
int g_nNextFontFileId = 0;

// The records parsed per font index; the first record of an index is kept.
std::map<int, CFontRecord> g_fontRecords;

// Open font files by path.
std::map<std::string, HANDLE> g_fontHandles;

// ---- Reads

struct GlyphReadRequest
{
    std::vector<uint8_t> buffer;
    // Where the wanted bytes begin inside the buffer, since the read starts at a unit boundary
    // before them.
    int dataOffset = 0;
    int bitmapSize = 0;
    GlyphKey key;
    // A plain pointer, so the cache must outlive each request that names it; Clean drains and
    // deletes the requests before releasing the cache.
    CGlyphCache* cache = nullptr;
    // The generation of the entry that asked. If the cell has been given to another glyph since,
    // the numbers differ and the result is dropped.
    uint32_t generation = 0;
    int stage = 0; // 0 index record, 1 bitmap block
    int plane = 0;
};

struct QueuedRead
{
    // The wanted range in the file, before it is widened to whole units.
    uint32_t offset;
    uint32_t count;
    GlyphReadRequest* request;
};

// Sorts by file first and character second: file 2, code 0x41 gives 0x20041. Index records lie in
// character order, so index reads of one file go out with rising offsets.
uint32_t QueueOrder(const GlyphKey& key)
{
    return uint32_t(key.fileId) << 16 | key.code;
}

// A multimap, because a glyph that was evicted and asked for again can be queued twice under the
// same order value with different generations.
std::multimap<uint32_t, QueuedRead> g_readQueue;

void QueueRead(GlyphReadRequest* request, uint32_t offset, uint32_t count)
{
    g_readQueue.insert({QueueOrder(request->key), {offset, count, request}});
}

// Takes ownership of the request: it is deleted on each path out except the one that queues it
// again for its bitmap. The data pointer refers to the request's own buffer, so the cache must
// take what it needs before returning.
void CompleteRead(GlyphReadRequest* request, bool ok)
{
    --g_nFontReadsInFlight;
    std::unique_ptr<GlyphReadRequest> owned(request);
    // The buffer must hold the whole item behind dataOffset: 8 bytes for an index record, one
    // cell's bytes for a bitmap.
    if (!ok || request->buffer.size() < size_t(request->dataOffset) + (request->stage ? request->bitmapSize : 8))
    {
        // Without this the glyph would stay pending and a caller looping on RequestString would
        // never finish.
        request->cache->AbandonGlyph(request->key, request->generation);
        return;
    }
    const uint8_t* data = request->buffer.data() + request->dataOffset;
    if (request->stage == 1)
    {
        request->cache->CompleteBitmapRead(request->key, request->generation, data, request->plane);
        return;
    }
    bool wantBitmap = false;
    uint8_t plane = 0;
    uint32_t bitmapOffset = 0;
    request->cache->CompleteIndexRead(request->key, request->generation, data, &wantBitmap, &plane, &bitmapOffset);
    if (!wantBitmap)
        return;
    request->stage = 1;
    // Masked to 0 to 3 because a block byte holds four planes of two bits.
    request->plane = plane & 3;
    request->bitmapSize = request->cache->GetCellWidth() * request->cache->GetCellHeight();
    // The order value is read from the request, so ownership passes to the queue and the request
    // is not deleted here.
    QueueRead(owned.release(), bitmapOffset, uint32_t(request->bitmapSize));
}

// An empty path is reported like a file that cannot be opened, so callers need only one check.
HANDLE OpenForRead(const std::string& path)
{
    if (path.empty())
        return INVALID_HANDLE_VALUE;
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Reads whole units covering [offset, offset + count) and queues the completion for the next alertable
// wait. False when the read cannot be made (it is then not in flight).
bool IssueGlyphRead(const std::string& name, uint32_t count, uint32_t offset, GlyphReadRequest* request)
{
    const std::string path = MakeFontFilePath(name.c_str());
    HANDLE file = INVALID_HANDLE_VALUE;
    bool own = false;
    // Files opened by OpenFontFiles are shared; any other is opened for this one read and closed
    // again.
    auto found = g_fontHandles.find(path);
    if (found != g_fontHandles.end())
        file = found->second;
    else
    {
        file = OpenForRead(path);
        own = true;
    }
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Rounds outwards to whole units. For 8 bytes at offset 520 it reads 0 to 1024 with dataOffset
    // 520; for 1024 bytes at offset 1500 it reads 1024 to 3072 with dataOffset 476.
    const uint32_t start = offset / kReadUnit * kReadUnit;
    const uint32_t end = std::max(start + kReadUnit, (offset + count + kReadUnit - 1) / kReadUnit * kReadUnit);
    request->buffer.assign(end - start, 0);
    request->dataOffset = int(offset - start);
    OVERLAPPED overlapped{};
    overlapped.Offset = start;
    DWORD read = 0;
    // The handle was opened without overlapped mode, so the structure only supplies the position
    // and the data is there on return. That is why the file can be closed before the completion
    // has run.
    const bool ok = ReadFile(file, request->buffer.data(), end - start, &read, &overlapped) != FALSE;
    if (own)
        CloseHandle(file);
    if (!ok)
        return false;
    // A short read leaves zeros: a record past the end of an index file means "no glyph".
    const bool complete = read >= offset - start + count || request->stage == 0;
    // Counted before the completion is queued, so the count covers it by the time it can run.
    ++g_nFontReadsInFlight;
    QueueCompletionRoutine([request, complete] { CompleteRead(request, complete); });
    return true;
}

std::string Lower(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string ResolveAlias(const std::string& name, uint16_t resType)
{
    if (!g_pQorBase || !g_pQorBase->GetAliasList())
        return "";
    return g_pQorBase->GetAliasList()->ResolveFileName(CQorString(name.c_str()), resType).CStr();
}

// ---- Definition files

// The next line: after the next line feed, skipping tabs, line feeds, carriage returns, blanks and bytes
// of 0x80 and above. Null at the end of the text.
const char* NextLine(const char* p)
{
    // The search stops on the line feed itself, and the loop below then swallows it with any blank
    // lines and indentation after it. The argument must not be null.
    p = std::strchr(p, '\n');
    if (!p)
        return nullptr;
    while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ' || static_cast<unsigned char>(*p) >= 0x80)
        ++p;
    return *p ? p : nullptr;
}

// One range's two lines: the font-file id (-1 when the index file cannot be read) and the scale.
bool ParseRange(const char*& p, int16_t* fileId, float* scale)
{
    char key[21], indexName[257], bitmapName[257];
    float value = 1.0f;
    // The name set runs from '!' to 'z' and so ends at '{', the next character. "a.idx{1.5}" after
    // the equals sign gives the name a.idx and scale 1.5; without braces two fields match and the
    // scale stays 1. The field widths leave room for the terminators.
    if (!p || std::sscanf(p, "%20[a-z]=%256[!-z]{%f}", key, indexName, &value) < 2)
        return false;
    p = NextLine(p);
    if (!p || std::sscanf(p, "%20[a-z]=%256s", key, bitmapName) < 2)
        return false;
    p = NextLine(p);
    *fileId = -1;
    HANDLE file = OpenForRead(MakeFontFilePath(indexName));
    if (file == INVALID_HANDLE_VALUE)
        return true;
    uint8_t height = 0;
    DWORD read = 0;
    // The index file's first byte is the glyph height. It falls in the 8-byte record of character
    // 0, which zero-terminated text can never request.
    if (ReadFile(file, &height, 1, &read, nullptr) && read == 1)
    {
        *fileId = int16_t(RegisterFontFiles(indexName, bitmapName, height));
        *scale = value;
    }
    else
        SetLastError(kErrorInvalidData);
    CloseHandle(file);
    return true;
}

// The 87 characters every font loads at once.
const uint16_t* PreloadSet()
{
    // 26 + 26 + 10 letters and digits and 25 signs make 87, plus the terminating zero that
    // RequestString stops at. Filled on the first call; a nonzero first element marks it as done.
    static uint16_t s_set[88] = {};
    if (!s_set[0])
    {
        int n = 0;
        for (char c = 'a'; c <= 'z'; ++c)
            s_set[n++] = uint16_t(c);
        for (char c = 'A'; c <= 'Z'; ++c)
            s_set[n++] = uint16_t(c);
        for (char c = '0'; c <= '9'; ++c)
            s_set[n++] = uint16_t(c);
        for (const char* p = "-+=`'\",.!@#$%^&*()<>:;/\\?"; *p; ++p)
            s_set[n++] = uint16_t(*p);
        s_set[n] = 0;
    }
    return s_set;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Records and registry

float CFontRecord::GetLineHeight() const
{
    const int lower = GetFontFileHeight(m_nLowerFileId);
    const int upper = GetFontFileHeight(m_nUpperFileId);
    if (lower < 0 || upper < 0)
        return 0.0f;
    return std::max(float(lower) * m_fLowerScale, float(upper) * m_fUpperScale);
}

int RegisterFontFiles(const char* indexName, const char* bitmapName, uint8_t height)
{
    if (int(g_fontFiles.size()) >= kMaxFontFiles)
        return g_fontFiles.begin()->first;
    // Fonts that name the same index file share one id, and so share cached glyphs; the bitmap
    // name and height of the first registration stay.
    for (const auto& [id, entry] : g_fontFiles)
        if (entry.indexName == indexName)
            return id;
    const int id = g_nNextFontFileId++;
    g_fontFiles[id] = {indexName, bitmapName, height};
    return id;
}

void UnregisterFontFiles(int id)
{
    g_fontFiles.erase(id);
}

// Ids start again at 0, so the records that hold old ids must go too. Managers keep pointers to
// these records and have to clear them, as Clean does.
void UnregisterAllFonts()
{
    g_fontFiles.clear();
    g_nNextFontFileId = 0;
    g_fontRecords.clear();
}

int GetFontFileHeight(int id)
{
    auto found = g_fontFiles.find(id);
    return found == g_fontFiles.end() ? -1 : found->second.height;
}

// The result is also the key of the open-handle map, so opening and reading must both build paths
// here. The fixed prefix is 9 characters long: "D:\Fonts\A.idx" becomes "HD0:fonts\a.idx" before
// it is resolved.
std::string MakeFontFilePath(const char* name)
{
    std::string lower = Lower(name);
    if (lower.rfind("d:\\fonts\\", 0) == 0)
        lower = "HD0:fonts\\" + lower.substr(9);
    return ResolveAlias(lower, 0xFFFF);
}

// Each record is six lines: a heading, two lines for the lower range, two for the upper, and a
// number. Lines starting with ';' are skipped only between records. A malformed record fails the
// call, but records stored before it remain; an empty file returns 0 and stores none.
int32_t ParseFontDefinition(const char* path, int fontIndex)
{
    HANDLE file = OpenForRead(path ? path : "");
    if (file == INVALID_HANDLE_VALUE)
        return kFail;
    const DWORD size = GetFileSize(file, nullptr);
    std::string text(size == INVALID_FILE_SIZE ? 0 : size, '\0');
    DWORD read = 0;
    if (!text.empty() && !ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr))
        read = 0;
    CloseHandle(file);
    text.resize(read);

    const char* p = text.c_str();
    while (p && *p)
    {
        while (p && *p == ';')
            p = NextLine(p);
        if (!p)
            break;
        p = NextLine(p); // the record's heading
        CFontRecord record;
        record.m_nFontIndex = uint8_t(fontIndex);
        char key[257];
        long value = 0;
        // ParseRange moves p on by two lines each time, and p may be null after the second, hence
        // the check before the number is read.
        if (!ParseRange(p, &record.m_nLowerFileId, &record.m_fLowerScale) ||
            !ParseRange(p, &record.m_nUpperFileId, &record.m_fUpperScale) || !p ||
            std::sscanf(p, "%256[a-z]=%ld", key, &value) < 2)
        {
            SetLastError(kErrorInvalidData);
            return kFail;
        }
        // Only the low byte is kept: 300 becomes 44.
        record.m_nUpperOffset = uint8_t(value & 0xFF);
        // Does nothing when the index already has a record, so the first one parsed wins.
        g_fontRecords.try_emplace(fontIndex, record);
        p = NextLine(p);
    }
    return 0;
}

// Reads the file's last whole unit once when it is opened, so the first glyph reads of a freshly opened
// file do not pay for reaching its end; the bytes are discarded. The wait ends when the read completes, and
// a read that cannot be made (an empty file has no last unit) is not waited for.
static void ProbeFontFile(HANDLE file)
{
    const DWORD size = GetFileSize(file, nullptr);
    if (size == 0 || size == INVALID_FILE_SIZE)
        return;
    std::vector<uint8_t> scratch(kReadUnit);
    OVERLAPPED overlapped{};
    // The start of the unit holding the last byte: 1024 for a size of 2048, 2048 for a size of
    // 2049.
    overlapped.Offset = (size - 1) / kReadUnit * kReadUnit;
    DWORD read = 0;
    if (!ReadFile(file, scratch.data(), kReadUnit, &read, &overlapped))
        return;
    bool done = false;
    // The routine writes to a local variable, so this function must not return before it has run;
    // the loop waits for that and not for a time limit. Other completions due in the meantime run
    // here as well.
    QueueCompletionRoutine([&done] { done = true; });
    while (!done)
        SleepEx(1000, TRUE);
}

void OpenFontFiles()
{
    // Starts afresh, so files registered since the last call are picked up and none is opened
    // twice.
    CloseFontFiles();
    for (const auto& [id, entry] : g_fontFiles)
        for (const std::string* name : {&entry.indexName, &entry.bitmapName})
        {
            const std::string path = MakeFontFilePath(name->c_str());
            if (g_fontHandles.count(path))
                continue;
            HANDLE file = OpenForRead(path);
            // A file that fails to open is left out of the map; IssueGlyphRead tries it again for
            // each read.
            if (file == INVALID_HANDLE_VALUE)
                continue;
            ProbeFontFile(file);
            g_fontHandles[path] = file;
        }
}

int GetOpenFontFileCount()
{
    return int(g_fontHandles.size());
}

void CloseFontFiles()
{
    for (auto& [path, handle] : g_fontHandles)
        CloseHandle(handle);
    g_fontHandles.clear();
}

bool IsIdeographic(uint16_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3000 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

// A line may break before a blank and on either side of an ideographic character: before 'a' when
// it follows one, but not between 'a' and 'b'. Never at the line's own start, which would leave an
// empty line.
bool CanBreakBefore(const uint16_t* text, int position, int start)
{
    if (position == start)
        return false;
    const uint16_t c = text[position];
    if (c == '\t' || c == '\r' || c == ' ' || c == 0x3000)
        return true;
    return IsIdeographic(c) || (position > 0 && IsIdeographic(text[position - 1]));
}

// ---------------------------------------------------------------------------------------------------------
// Reads

int GetFontReadsInFlight()
{
    return g_nFontReadsInFlight;
}

// Sends reads until the limit is reached or the queue is empty. An issued request then belongs to
// its completion, while one that could not be issued is settled and deleted here.
void IssueQueuedGlyphReads()
{
    while (!g_readQueue.empty() && g_nFontReadsInFlight < kMaxReadsInFlight)
    {
        auto first = g_readQueue.begin();
        QueuedRead read = first->second;
        // Removed before issuing, so the queue never holds a request that is in flight or deleted.
        g_readQueue.erase(first);
        GlyphReadRequest* request = read.request;
        auto entry = g_fontFiles.find(request->key.fileId);
        const bool issued = entry != g_fontFiles.end() &&
                            IssueGlyphRead(request->stage ? entry->second.bitmapName : entry->second.indexName,
                                           read.count, read.offset, request);
        if (!issued)
        {
            // Nobody may wait for a read that was never made.
            request->cache->AbandonGlyph(request->key, request->generation);
            delete request;
        }
    }
}

// Completed index reads queue bitmap reads, so the queue must be issued again after each wait.
// Issuing stops short of the limit only when the queue is empty, so a count of zero means both
// stages are finished.
void WaitForGlyphReads()
{
    IssueQueuedGlyphReads();
    while (g_nFontReadsInFlight > 0)
    {
        SleepEx(1, TRUE);
        IssueQueuedGlyphReads();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Glyph cache

CGlyphCache::CGlyphCache(IDirect3DDevice9* device, int textureWidth, int textureHeight, int cellWidth,
                         int cellHeight)
    : m_nTextureWidth(textureWidth), m_nTextureHeight(textureHeight), m_nCellWidth(cellWidth),
      m_nCellHeight(cellHeight), m_nCellsPerRow(textureWidth / cellWidth),
      m_nCapacity(textureHeight / cellHeight * (textureWidth / cellWidth))
{
    CreateTexture(device);
}

CGlyphCache::~CGlyphCache()
{
    if (m_pTexture)
        m_pTexture->Release();
}

// Does nothing while a texture exists, so it can be called again after DropTexture. The texels are
// cleared because a new texture's contents are undefined.
void CGlyphCache::CreateTexture(IDirect3DDevice9* device)
{
    if (m_pTexture || !device)
        return;
    if (device->CreateTexture(UINT(m_nTextureWidth), UINT(m_nTextureHeight), 1, 0, D3DFMT_A8R8G8B8,
                              D3DPOOL_MANAGED, &m_pTexture, nullptr) < 0)
        m_pTexture = nullptr;
    D3DLOCKED_RECT locked{};
    if (m_pTexture && m_pTexture->LockRect(0, &locked, nullptr, 0) >= 0)
    {
        for (int y = 0; y < m_nTextureHeight; ++y)
            std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, 0, size_t(m_nTextureWidth) * 4);
        m_pTexture->UnlockRect(0);
    }
}

void CGlyphCache::DropTexture()
{
    if (m_pTexture)
    {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    // Every glyph lived in the texture; the generation counter keeps rising, so an old read finds nothing.
    m_glyphs.clear();
    m_recency.clear();
    m_nCellsUsed = 0;
}

void CGlyphCache::Release()
{
    if (--m_nRefCount <= 0)
        delete this;
}

// A lookup counts as use: the glyph moves to the front of the recency list. Splicing keeps list
// iterators valid, so the entry's stored position still holds.
GlyphEntry* CGlyphCache::FindGlyph(const GlyphKey& key)
{
    auto found = m_glyphs.find(key.Hash());
    if (found == m_glyphs.end())
        return nullptr;
    m_recency.splice(m_recency.begin(), m_recency, found->second.lru);
    return &found->second;
}

// Returns an entry at once, usually still pending; the read is only queued. A full cache evicts a
// glyph, so pointers to entries should not be kept across calls.
GlyphEntry* CGlyphCache::RequestGlyph(const GlyphKey& key)
{
    if (GlyphEntry* present = FindGlyph(key))
        return present;
    uint16_t top = 0, left = 0;
    std::list<uint32_t>::iterator node;
    if (m_nCellsUsed < m_nCapacity)
    {
        // Cells fill row by row: with 32 cells of 32 pixels per row, cell 33 lands at left 32, top
        // 32.
        const int cell = m_nCellsUsed++;
        left = uint16_t(cell % m_nCellsPerRow * m_nCellWidth);
        top = uint16_t(cell / m_nCellsPerRow * m_nCellHeight);
        m_recency.push_front(key.Hash());
        node = m_recency.begin();
    }
    else
    {
        // The least recently used glyph gives up its cell; a read still in flight for it is dropped by its
        // generation.
        node = std::prev(m_recency.end());
        // The victim's position is copied before it is erased, and its list node is reused, so the
        // list keeps one node per used cell.
        auto victim = m_glyphs.find(*node);
        top = victim->second.cellTop;
        left = victim->second.cellLeft;
        m_glyphs.erase(victim);
        *node = key.Hash();
        m_recency.splice(m_recency.begin(), m_recency, node);
    }
    GlyphEntry& entry = m_glyphs[key.Hash()];
    entry.state = kGlyphPending;
    entry.key = key;
    entry.cellTop = top;
    entry.cellLeft = left;
    entry.generation = ++m_nGeneration;
    entry.lru = node;
    auto* request = new GlyphReadRequest;
    request->key = key;
    request->cache = this;
    request->generation = entry.generation;
    // Index records are 8 bytes each and ordered by character code: code 65 is at offset 520.
    QueueRead(request, uint32_t(key.code) * 8u, 8u);
    return &entry;
}

// True means that at least one glyph is not ready yet. The whole string is walked even after the
// first miss, so that a single wait can fetch all of them.
bool CGlyphCache::RequestString(const uint16_t* text, const CFontRecord* record)
{
    if (!text || !*text || !record)
        return false;
    bool missing = false;
    for (const uint16_t* p = text; *p; ++p)
    {
        const int fileId = record->GetFontFileId(*p);
        if (fileId < 0)
            continue; // a range without a font file has no glyphs to wait for
        const GlyphKey key{*p, uint8_t(fileId)};
        GlyphEntry* entry = FindGlyph(key);
        if (!entry)
            entry = RequestGlyph(key);
        missing |= entry->state != kGlyphReady;
    }
    return missing;
}

// Finds an entry only if it still belongs to the request that is completing. Unlike FindGlyph, it
// leaves the recency order alone.
GlyphEntry* CGlyphCache::Live(const GlyphKey& key, uint32_t generation)
{
    auto found = m_glyphs.find(key.Hash());
    return found != m_glyphs.end() && found->second.generation == generation ? &found->second : nullptr;
}

// The record holds the bitmap offset in bytes 0 to 3, low byte first, the plane in byte 4, and the
// signed left, width and advance in bytes 5 to 7. Bytes 00 04 01 00 give offset 66560. Asks for a
// bitmap only when one of the three metrics is nonzero.
void CGlyphCache::CompleteIndexRead(const GlyphKey& key, uint32_t generation, const uint8_t* record,
                                    bool* wantBitmap, uint8_t* plane, uint32_t* bitmapOffset)
{
    *wantBitmap = false;
    GlyphEntry* entry = Live(key, generation);
    if (!entry)
        return;
    m_recency.splice(m_recency.begin(), m_recency, entry->lru);
    entry->left = int8_t(record[5]);
    entry->width = int8_t(record[6]);
    entry->advance = int8_t(record[7]);
    *plane = record[4];
    if (record[5] == 0 && record[6] == 0 && record[7] == 0)
    {
        entry->state = kGlyphReady; // a glyph without pixels
        return;
    }
    *bitmapOffset = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                    uint32_t(record[3]) << 24;
    *wantBitmap = true;
}

void CGlyphCache::CompleteBitmapRead(const GlyphKey& key, uint32_t generation, const uint8_t* block, int plane)
{
    GlyphEntry* entry = Live(key, generation);
    if (!entry)
        return;
    m_recency.splice(m_recency.begin(), m_recency, entry->lru);
    // Only the glyph's cell is locked, so only the cell goes to the device.
    D3DLOCKED_RECT locked{};
    const RECT cell = {LONG(entry->cellLeft), LONG(entry->cellTop), LONG(entry->cellLeft + m_nCellWidth),
                       LONG(entry->cellTop + m_nCellHeight)};
    if (m_pTexture && m_pTexture->LockRect(0, &locked, &cell, 0) >= 0)
    {
        const int size = m_nCellWidth * m_nCellHeight;
        for (int i = 0; i < size; ++i)
        {
            // Each byte carries one pixel for four glyphs, two bits per plane. Byte 0xE4 with
            // plane 2 gives 2, hence level 170; the four possible levels are 0, 85, 170 and 255.
            const int value = (block[i] >> (plane * 2)) & 3;
            const uint8_t level = uint8_t(value * 85);
            // Pixel 33 of a 32-pixel cell is row 1, column 1. Rows are stepped by the locked
            // pitch, which need not equal the cell's width in bytes.
            uint8_t* texel =
                static_cast<uint8_t*>(locked.pBits) + (i / m_nCellWidth) * locked.Pitch + (i % m_nCellWidth) * 4;
            // Alpha and all three colours get the same level.
            std::memset(texel, level, 4);
        }
        m_pTexture->UnlockRect(0);
    }
    // Set even when there was no texture to write to, so that a caller waiting for the string can
    // finish.
    entry->state = kGlyphReady;
}

// Settles a failed read as a ready glyph with zero metrics. It keeps its cell and is not read
// again until it has been evicted or the cache dropped.
void CGlyphCache::AbandonGlyph(const GlyphKey& key, uint32_t generation)
{
    if (GlyphEntry* entry = Live(key, generation))
    {
        entry->left = entry->width = entry->advance = 0;
        entry->state = kGlyphReady;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Manager

CCacheFontManager& CCacheFontManager::Get()
{
    static CCacheFontManager s_builtIn;
    return g_pInstalledFontManager ? *g_pInstalledFontManager : s_builtIn;
}

void SetCacheFontManager(CCacheFontManager* manager)
{
    g_pInstalledFontManager = manager;
}

// Compares at most 15 characters without regard to case, so longer names that agree that far count
// as the same font.
int CCacheFontManager::FindFont(const char* name) const
{
    if (!name)
        return -1;
    for (int i = 0; i < m_nFontCount; ++i)
        if (crt::strnicmp(m_szNames[i], name, 15) == 0)
            return i;
    return -1;
}

// Returns the index of a loaded font or adds a new one, then blocks until the preload characters
// are ready. A font whose definition cannot be read still takes an index, with a null record; -1
// means a null name or a full table.
int CCacheFontManager::LoadFont(const char* name)
{
    if (!name)
        return -1;
    const int existing = FindFont(name);
    if (existing >= 0)
    {
        EnsureGlyphCache(existing);
        return existing;
    }
    if (m_nFontCount >= kMaxFonts)
        return -1;
    const int n = m_nFontCount;
    EnsureGlyphCache(n);
    CQorString path;
    path.Format("LOCALIZEDFONTS:%s", name);
    if (ParseFontDefinition(ResolveAlias(path.CStr(), kResTypeIni).c_str(), n) < 0)
    {
        path.Format("HD0:fonts\\%s", name);
        ParseFontDefinition(ResolveAlias(path.CStr(), kResTypeIni).c_str(), n);
    }
    // Parsing has just registered this font's files, so they are opened before the preload reads
    // them.
    OpenFontFiles();
    auto record = g_fontRecords.find(n);
    // Points into the map's node, which later insertions do not move; it holds until
    // UnregisterAllFonts clears the map.
    m_pRecords[n] = record == g_fontRecords.end() ? nullptr : &record->second;
    std::snprintf(m_szNames[n], sizeof(m_szNames[n]), "%s", name);
    m_nFontCount = n + 1;
    if (m_pRecords[n] && m_pCaches[n])
        while (m_pCaches[n]->RequestString(PreloadSet(), m_pRecords[n]))
            WaitForGlyphReads();
    return n;
}

int CCacheFontManager::GetFontCount() const
{
    return m_nFontCount;
}

// All fonts use the one cache made for slot 0. Without a device nothing happens, and GetGlyphCache
// tries again on a later call.
void CCacheFontManager::EnsureGlyphCache(int index)
{
    if (index < 0 || index >= kMaxFonts || m_pCaches[index])
        return;
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!device)
        return;
    if (!m_pCaches[0])
    {
        // 32 by 32 cells give room for 1024 glyphs across all fonts.
        m_pCaches[0] = new CGlyphCache(device, 1024, 1024, 32, 32);
        // Registering again does nothing.
        D3DRender::RegisterDeviceObjectHooks([] { CCacheFontManager::Get().OnDeviceObjectsReleased(); },
                                             [] { CCacheFontManager::Get().OnDeviceObjectsRestored(); });
    }
    // No reference is added for the further slots, which is why Clean releases slot 0 only.
    m_pCaches[index] = m_pCaches[0];
    OpenFontFiles();
}

CGlyphCache* CCacheFontManager::GetGlyphCache(int index)
{
    if (index < 0 || index >= m_nFontCount)
        return nullptr;
    EnsureGlyphCache(index);
    return m_pCaches[index];
}

CFontRecord* CCacheFontManager::GetFontRecord(int index) const
{
    return index >= 0 && index < m_nFontCount ? m_pRecords[index] : nullptr;
}

const char* CCacheFontManager::GetFontName(int index) const
{
    return index >= 0 && index < m_nFontCount ? m_szNames[index] : nullptr;
}

float CCacheFontManager::GetLineHeight(int index) const
{
    const CFontRecord* record = GetFontRecord(index);
    return record ? record->GetLineHeight() : 0.0f;
}

// Counts issued reads only, not requests still waiting in the queue.
int CCacheFontManager::PendingReads() const
{
    return g_nFontReadsInFlight;
}

void CCacheFontManager::StartQueuedReads()
{
    IssueQueuedGlyphReads();
}

// The order matters: completions run first, then queued requests are deleted, then the cache they
// point to is released, and the record pointers are cleared along with the records themselves.
void CCacheFontManager::Clean()
{
    OutputDebugStringA("BEGIN CCacheFontManager::Clean()\n");
    // Completions still queued would reach the cache: let them run first.
    while (g_nFontReadsInFlight > 0)
        SleepEx(0, TRUE);
    // The wait above issues nothing, so bitmap reads queued by the last index completions end up
    // here, still owned by the queue.
    for (auto& [order, read] : g_readQueue)
        delete read.request;
    g_readQueue.clear();
    if (m_pCaches[0])
        m_pCaches[0]->Release();
    std::fill(std::begin(m_pCaches), std::end(m_pCaches), nullptr);
    std::fill(std::begin(m_pRecords), std::end(m_pRecords), nullptr);
    UnregisterAllFonts();
    CloseFontFiles();
    std::memset(m_szNames, 0, sizeof(m_szNames));
    m_nFontCount = 0;
    OutputDebugStringA("END CCacheFontManager::Clean()\n");
}

void CCacheFontManager::OnDeviceObjectsReleased()
{
    // A reset keeps managed textures; only a device that goes takes the glyph texture with it.
    if (DeviceResetting || !m_pCaches[0])
        return;
    m_pCaches[0]->DropTexture();
}

// After a reset the texture is still there and nothing needs doing. Otherwise the texture is made
// before the glyphs are requested, because a bitmap that completes without one is marked ready
// with nothing drawn.
void CCacheFontManager::OnDeviceObjectsRestored()
{
    CGlyphCache* cache = m_pCaches[0];
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!cache || cache->GetTexture() || !device)
        return;
    cache->CreateTexture(device);
    // Queued only: the next text drawn issues the reads and waits for what it needs.
    for (int i = 0; i < m_nFontCount; ++i)
        if (m_pRecords[i])
            cache->RequestString(PreloadSet(), m_pRecords[i]);
}
