// Holds the font-list lock, the installable manager and a built-in manager without fonts, which is all the
// per-frame glyph flushes need. Loading fonts, glyph caches, glyph reads, line heights and line breaking come
// with the font manager itself.
#include "render/cachefontmanager.h"

QorCriticalSectionHandle g_hFontListLock = nullptr;

namespace
{
CCacheFontManager* g_pInstalledFontManager = nullptr;
}

CCacheFontManager& CCacheFontManager::Get()
{
    static CCacheFontManager s_builtIn;
    return g_pInstalledFontManager ? *g_pInstalledFontManager : s_builtIn;
}

void SetCacheFontManager(CCacheFontManager* manager)
{
    g_pInstalledFontManager = manager;
}

int CCacheFontManager::GetFontCount() const
{
    return 0;
}

void CCacheFontManager::EnsureGlyphCache(int index)
{
}

CGlyphCache* CCacheFontManager::GetGlyphCache(int index)
{
    return nullptr;
}

int CCacheFontManager::PendingReads() const
{
    return 0;
}

void CCacheFontManager::StartQueuedReads()
{
}
