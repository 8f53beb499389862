// The font manager: the engine's bitmap fonts (at most eight), the registry of their font files, the one
// glyph cache they share, and the asynchronous two-stage glyph reads that fill it.
//
// A font is named by a definition file ("<name>.ini", looked up under LOCALIZEDFONTS: and then HD0:fonts\)
// that names, for the lower range (U+0000-U+2FFF) and the upper range (U+3000-U+FFFF), an index file and a
// bitmap file and a scale. The index file holds the set's height in byte 0 and an 8-byte record per
// character at 8 x code: the offset of the glyph's 1024-byte block in the bitmap file, its 2-bit plane, and
// the signed left offset, width and advance in 640x480 units. A bitmap block holds the 32x32 pixels of four
// glyphs, one per 2-bit plane, each value v an intensity of v x 85.
//
// Glyphs are read on demand into 32x32 cells of one 1024x1024 texture, recycled least recently used first.
// A read is issued into the platform's queue of completion routines and completes on the main thread
// during an alertable wait (SleepEx(…, TRUE)); callers issue the queued reads and wait while
// GetFontReadsInFlight() is above 0. Main thread only; the text objects hold the font-list lock around
// their issue-and-wait loops.
#pragma once

#include "base/qorcriticalsection.h"

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

class IDirect3DDevice9;
class IDirect3DTexture9;

// A glyph of one font file: character code and font-file id. Ordered by file id, then code.
struct GlyphKey
{
    uint16_t code = 0;
    uint8_t fileId = 0;

    uint32_t Hash() const { return uint32_t(fileId) * 65536u + code; }
};

// Glyph states.
constexpr uint8_t kGlyphPending = 0xFF;
constexpr uint8_t kGlyphReady = 0;

struct GlyphEntry
{
    uint8_t state = kGlyphPending;
    GlyphKey key;
    uint16_t cellTop = 0;
    uint16_t cellLeft = 0;
    int8_t left = -1;    // pen move before the glyph, virtual pixels
    int8_t width = -1;   // texels and virtual pixels
    int8_t advance = -1; // further pen move when another ready glyph follows
    // Which request of this cell the entry is: a read that completes for an older one is dropped.
    uint32_t generation = 0;
    std::list<uint32_t>::iterator lru;
};

// One loaded font: the font files of its two ranges and their scales.
class CFontRecord
{
public:
    uint8_t m_nFontIndex = 0;
    int16_t m_nLowerFileId = -1; // -1: the range has no font file
    int16_t m_nUpperFileId = -1;
    uint8_t m_nUpperOffset = 0; // virtual pixels added to the top of every upper-range glyph
    float m_fLowerScale = 1.0f;
    float m_fUpperScale = 1.0f;

    static bool IsUpperRange(uint16_t code) { return code >= 0x3000; }
    int GetFontFileId(uint16_t code) const { return IsUpperRange(code) ? m_nUpperFileId : m_nLowerFileId; }
    float GetScale(uint16_t code) const { return IsUpperRange(code) ? m_fUpperScale : m_fLowerScale; }
    // The larger of the two ranges' file height x scale; 0 when either range has no font file.
    float GetLineHeight() const;
};

// The glyph texture and the table of resident and pending glyphs, shared by every font.
class CGlyphCache
{
public:
    CGlyphCache(IDirect3DDevice9* device, int textureWidth, int textureHeight, int cellWidth, int cellHeight);
    ~CGlyphCache();
    CGlyphCache(const CGlyphCache&) = delete;
    CGlyphCache& operator=(const CGlyphCache&) = delete;

    // The glyph in any state, or null; a found glyph becomes the most recently used.
    GlyphEntry* FindGlyph(const GlyphKey& key);
    // Gives a glyph that is not in the table a cell (a new one, else the least recently used glyph's) and
    // queues its index read.
    GlyphEntry* RequestGlyph(const GlyphKey& key);
    // Requests every absent glyph of a NUL-terminated text; true while any glyph of it is absent or pending.
    bool RequestString(const uint16_t* text, const CFontRecord* record);

    void AddRef() { ++m_nRefCount; }
    // Drops a reference; the last one deletes the cache.
    void Release();

    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    // Forgets the texture and every glyph drawn into it, for a device that is going away; reads still in
    // flight for those glyphs are dropped by their generation.
    void DropTexture();
    // A cleared texture on `device` when the cache holds none.
    void CreateTexture(IDirect3DDevice9* device);
    int GetTextureWidth() const { return m_nTextureWidth; }
    int GetTextureHeight() const { return m_nTextureHeight; }
    int GetCellWidth() const { return m_nCellWidth; }
    int GetCellHeight() const { return m_nCellHeight; }
    int GetCellsUsed() const { return m_nCellsUsed; }
    int GetCapacity() const { return m_nCapacity; }

    // Completion of the two read stages (called by the read machinery).
    void CompleteIndexRead(const GlyphKey& key, uint32_t generation, const uint8_t* record, bool* wantBitmap,
                           uint8_t* plane, uint32_t* bitmapOffset);
    void CompleteBitmapRead(const GlyphKey& key, uint32_t generation, const uint8_t* block, int plane);
    // A read that could not be made: the glyph becomes ready without pixels, so nobody waits for it.
    void AbandonGlyph(const GlyphKey& key, uint32_t generation);

private:
    GlyphEntry* Live(const GlyphKey& key, uint32_t generation);

    int m_nTextureWidth, m_nTextureHeight, m_nCellWidth, m_nCellHeight;
    int m_nCellsPerRow, m_nCapacity;
    int m_nCellsUsed = 0;
    uint32_t m_nGeneration = 0;
    IDirect3DTexture9* m_pTexture = nullptr;
    std::unordered_map<uint32_t, GlyphEntry> m_glyphs;
    std::list<uint32_t> m_recency; // glyph hashes, most recently used first
    int m_nRefCount = 1;
};

constexpr int kMaxFonts = 8;

// The one font manager of the process.
class CCacheFontManager
{
public:
    virtual ~CCacheFontManager() = default;

    // The installed manager (SetCacheFontManager), else the built-in one.
    static CCacheFontManager& Get();

    // The font's index (0-7), loading it into the next slot when no slot has that name (any case); -1 for
    // a null name or when eight fonts are loaded. A name whose definition is missing still takes a slot,
    // without a record: it draws nothing.
    int LoadFont(const char* name);
    int FindOrLoadFont(const char* name) { return LoadFont(name); }
    int FindFont(const char* name) const;

    virtual int GetFontCount() const;
    // Creates the shared glyph cache (once the engine device exists) and points the slot at it.
    virtual void EnsureGlyphCache(int index);
    // The slot's glyph cache after EnsureGlyphCache; null outside the slots in use.
    virtual CGlyphCache* GetGlyphCache(int index);
    CFontRecord* GetFontRecord(int index) const;
    // The slot's name (16 characters), null outside the slots in use.
    const char* GetFontName(int index) const;
    // The font's line height in virtual pixels; 0 without a record.
    float GetLineHeight(int index) const;
    // Glyph reads in flight; their completion routines run during alertable waits on the main thread.
    virtual int PendingReads() const;
    // Issues the glyph reads that are queued.
    virtual void StartQueuedReads();
    // Releases everything: the queue, the cache, the font files and records; the count becomes 0.
    void Clean();
    // The glyph texture follows the engine device: a change or release of the device (not a reset, which
    // keeps managed textures) drops it, and the next device gets a new one with the loaded fonts' common
    // characters queued again. Hooked to the renderer's device-object lifetime.
    void OnDeviceObjectsReleased();
    void OnDeviceObjectsRestored();

private:
    CFontRecord* m_pRecords[kMaxFonts] = {};
    CGlyphCache* m_pCaches[kMaxFonts] = {};
    char m_szNames[kMaxFonts][16] = {};
    int m_nFontCount = 0;
};

// Installs a manager (null restores the built-in one). The caller keeps ownership.
void SetCacheFontManager(CCacheFontManager* manager);

// The font-list lock: held by the per-frame flushes while they wait for glyph reads, and by the text
// objects around their own reads.
extern QorCriticalSectionHandle g_hFontListLock;

// Reads issued whose completion has not run yet.
int GetFontReadsInFlight();
// Issues queued reads (in key order) while fewer than 20 are in flight.
void IssueQueuedGlyphReads();
// Issues the queued reads and waits alertably until none is in flight.
void WaitForGlyphReads();

// The font-file registry: ids from 0 up, at most 256 entries (beyond that the lowest id is reused).
int RegisterFontFiles(const char* indexName, const char* bitmapName, uint8_t height);
void UnregisterFontFiles(int id);
void UnregisterAllFonts();
int GetFontFileHeight(int id); // -1 when not registered

// Parses a definition file into records of the font index; 0, or E_FAIL with ERROR_INVALID_DATA set.
int32_t ParseFontDefinition(const char* path, int fontIndex);
// The file-system path of a font file name: lower-cased, "d:\fonts\" becomes "HD0:fonts\", resolved
// as an alias path without extension ("" when it cannot be resolved).
std::string MakeFontFilePath(const char* name);
// Opens every registered font file once (each read through to its last unit); a file that cannot be
// opened is left out and opened for each read instead.
void OpenFontFiles();
void CloseFontFiles();
int GetOpenFontFileCount();

// Whether a line may break before text[position], the line having begun at `start`.
bool CanBreakBefore(const uint16_t* text, int position, int start);
bool IsIdeographic(uint16_t code);
