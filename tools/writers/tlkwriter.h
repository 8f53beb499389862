// Writer of talk-table files ("TLK " "V4.0"), byte-exact, from a list of entries. The layout it returns
// names every field, so a test can corrupt an offset or a length with CByteWriter's PatchU32 / PatchU16
// (base/bytecursor.h) or cut the file short, and check that the reader refuses it.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

struct TlkEntry
{
    uint32_t value = 0;
    std::string text;
};

struct TlkLayout
{
    static constexpr size_t kHeaderSignature = 0;
    static constexpr size_t kHeaderVersion = 4;
    static constexpr size_t kHeaderLanguage = 8;
    static constexpr size_t kHeaderEntryTable = 16;

    uint32_t entryTableOffset = 0;
    // File offset of each entry's text (texts follow the entry table, in entry order).
    std::vector<uint32_t> textOffsets;

    size_t EntryField(size_t i) const { return entryTableOffset + i * 10; }
    size_t EntryValueField(size_t i) const { return EntryField(i); }
    size_t EntryTextOffsetField(size_t i) const { return EntryField(i) + 4; }
    size_t EntryTextLengthField(size_t i) const { return EntryField(i) + 8; }
};

struct TlkOptions
{
    uint32_t language = 0;
    std::string version = "V4.0";
    // Bytes between the header and the entry table (the reader must follow the header's offset).
    uint32_t gapAfterHeader = 0;
    // Written into the bytes the reader ignores (12..15 and 20..31), to show that it ignores them.
    uint8_t unusedFill = 0;
};

// Entry n holds entries[n]. Texts are stored without terminator.
Bytes BuildTlk(const std::vector<TlkEntry>& entries, const TlkOptions& options = {},
               TlkLayout* layout = nullptr);

// Writes BuildTlk's bytes to `path` (a real path, '/' separators, folders created) and returns them.
Bytes WriteTlk(const std::string& path, const std::vector<TlkEntry>& entries, const TlkOptions& options = {});

} // namespace veskwriters
