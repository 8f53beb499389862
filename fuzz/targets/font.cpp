// Bitmap fonts as the text objects load them by name: the definition file ("fonts\<name>.ini", naming the
// index and bitmap files of each range with a scale), the index file's height and per-character records and
// the bitmap file's glyph blocks, read into the shared glyph cache on the recording device by the
// asynchronous glyph reads. The input holds the definition, the index file and the bitmap file (see
// veskfuzz::SplitInput); the definition finds the other two as "d:\fonts\fuzzidx" and "d:\fonts\fuzzbmp".
#include "support/fuzzenv.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "render/cachefontmanager.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    veskfuzz::EnsureRecordingDevice();
    static bool s_aliases = []
    {
        // The localized fonts folder comes first; this one is empty, so the fonts folder serves.
        g_pQorBase->GetAliasList()->AddAlias("LOCALIZEDFONTS", (veskfuzz::ScratchFolder() + "/English/Fonts").c_str());
        return true;
    }();
    (void)s_aliases;
    const std::vector<veskfuzz::Bytes> parts = veskfuzz::SplitInput(data, size, 3);
    veskfuzz::WriteScratchFile("fonts/fuzz.ini", parts[0].data(), parts[0].size());
    veskfuzz::WriteScratchFile("fonts/fuzzidx", parts[1].data(), parts[1].size());
    veskfuzz::WriteScratchFile("fonts/fuzzbmp", parts[2].data(), parts[2].size());

    CCacheFontManager& fonts = CCacheFontManager::Get();
    const int index = fonts.LoadFont("fuzz");
    if (index >= 0)
    {
        fonts.GetLineHeight(index);
        if (CGlyphCache* cache = fonts.GetGlyphCache(index))
        {
            // Both ranges, a code past any index, and a second request of the same glyphs.
            const uint16_t text[] = {'A', 'g', 0x00e9, 0x2fff, 0x3000, 0x4e00, 0xffff, ' ', 0};
            cache->RequestString(text, fonts.GetFontRecord(index));
            WaitForGlyphReads();
            cache->RequestString(text, fonts.GetFontRecord(index));
            WaitForGlyphReads();
        }
    }
    fonts.Clean();
    return 0;
}
