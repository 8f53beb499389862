// Talk tables as the game opens them ("HD0:dialog" and its female twin): the header checked, then entries
// fetched on demand across and past the entry table, their tokens expanded; the entries that read are
// written again with the writer and must read back the same.
#include "support/fuzzenv.h"

#include "base/qortlktable.h"
#include "writers/tlkwriter.h"

#include <algorithm>
#include <vector>

namespace
{

constexpr int32_t kMaxEntries = 512;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    veskfuzz::WriteScratchFile("fuzz.tlk", data, size);
    std::vector<veskwriters::TlkEntry> entries;
    {
        CQorTlkTable table;
        if (!table.Load(CQorString("HD0:fuzz")))
            return 0;
        table.GetLanguageNumber();
        const int32_t count = int32_t(std::min<size_t>(size / 10 + 2, kMaxEntries));
        for (int32_t ref = -1; ref < count; ++ref)
        {
            CQorTlkResult result;
            const bool fetched = table.Fetch(ref, result, 1, 1);
            CQorString plain;
            table.FetchString(plain, ref, 1, uint8_t(ref & 1));
            if (ref < 0)
                continue;
            // The entries in a row from the first, as far as they read, for the round trip.
            if (fetched && int32_t(entries.size()) == ref)
            {
                uint32_t value = 0;
                uint32_t offset = 0;
                uint16_t length = 0;
                CQorString text;
                CQorTlkFile* file = table.GetFile(0);
                if (file->ReadEntry(uint32_t(ref), value, offset, length) && file->ReadText(offset, length, text))
                    entries.push_back({value, std::string(text.CStr(), size_t(text.GetLength()))});
            }
        }
        // Far past any table: a reference the file cannot hold must fail, not read.
        CQorTlkResult result;
        table.Fetch(0x7fffffff, result, 0, 0);
        table.Fetch(CQorTlkTable::kTextVariantRef, result, 1, 0);
    }

    // Texts with a zero byte cannot come back whole from a C string.
    for (const veskwriters::TlkEntry& entry : entries)
        if (entry.text.find('\0') != std::string::npos)
            return 0;
    const veskwriters::Bytes written = veskwriters::BuildTlk(entries);
    veskfuzz::WriteScratchFile("fuzzagain.tlk", written.data(), written.size());
    CQorTlkTable again;
    if (!again.Load(CQorString("HD0:fuzzagain")))
        veskfuzz::Fail("tlk", "a written table does not load");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        uint32_t value = 0;
        uint32_t offset = 0;
        uint16_t length = 0;
        CQorString text;
        CQorTlkFile* file = again.GetFile(0);
        if (!file->ReadEntry(uint32_t(i), value, offset, length) || !file->ReadText(offset, length, text) ||
            value != entries[i].value || std::string(text.CStr(), size_t(text.GetLength())) != entries[i].text)
            veskfuzz::Fail("tlk", "a written entry reads back differently");
    }
    return 0;
}
