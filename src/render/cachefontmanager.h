// The font manager as the game window's per-frame flush sees it: the engine's fonts, their glyph caches,
// and the asynchronous glyph reads that complete on the main thread during alertable waits.
//
// So far the built-in manager holds no fonts (cachefontmanager.cpp says what is still missing). Tests install
// a manager of their own with SetCacheFontManager.
#pragma once

#include "base/qorcriticalsection.h"

class CGlyphCache;

// The one font manager of the process.
class CCacheFontManager
{
public:
    virtual ~CCacheFontManager() = default;

    // The installed manager (SetCacheFontManager), else the built-in one.
    static CCacheFontManager& Get();

    virtual int GetFontCount() const;
    // Creates the font's glyph cache on first use.
    virtual void EnsureGlyphCache(int index);
    // The font's glyph cache, or null when it has none (yet).
    virtual CGlyphCache* GetGlyphCache(int index);
    // Glyph reads in flight; their completion routines run during alertable waits on the main thread.
    virtual int PendingReads() const;
    // Issues the glyph reads that are queued.
    virtual void StartQueuedReads();
};

// Installs a manager (null restores the built-in one). The caller keeps ownership.
void SetCacheFontManager(CCacheFontManager* manager);

// The font-list lock: held by the per-frame flushes while they wait for glyph reads, and by the text
// objects around their own reads.
extern QorCriticalSectionHandle g_hFontListLock;
