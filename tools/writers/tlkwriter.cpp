/*
 * Lays out a talk table in one buffer of its final size: header, optional gap, ten-byte entries,
 * then the texts. Sizes are added up first, so the fields can be patched in place.
 */
#include "writers/tlkwriter.h"

#include <cstring>

namespace veskwriters
{

Bytes BuildTlk(const std::vector<TlkEntry>& entries, const TlkOptions& options, TlkLayout* layout)
{
    TlkLayout local;
    // Lets the code below fill a layout whether or not the caller wants one.
    TlkLayout& out = layout ? *layout : local;
    out.entryTableOffset = 32 + options.gapAfterHeader;
    out.textOffsets.clear();

    size_t textBytes = 0;
    for (const TlkEntry& entry : entries)
        textBytes += entry.text.size();
    const size_t textStart = out.entryTableOffset + entries.size() * 10;
    Bytes bytes(textStart + textBytes, 0);
    CByteWriter fields(bytes);

    std::memcpy(&bytes[0], "TLK ", 4);
    // A short version is padded with blanks and a long one cut to four characters.
    for (size_t i = 0; i < 4; i++)
        bytes[4 + i] = uint8_t(i < options.version.size() ? options.version[i] : ' ');
    fields.PatchU32(TlkLayout::kHeaderLanguage, options.language);
    for (size_t i = 12; i < 16; i++)
        bytes[i] = options.unusedFill;
    fields.PatchU32(TlkLayout::kHeaderEntryTable, out.entryTableOffset);
    for (size_t i = 20; i < 32; i++)
        bytes[i] = options.unusedFill;

    // Texts "ab" and "c" with no gap start at 52 and 54, in a file of 55 bytes.
    size_t textAt = textStart;
    for (size_t i = 0; i < entries.size(); i++)
    {
        const TlkEntry& entry = entries[i];
        out.textOffsets.push_back(uint32_t(textAt));
        fields.PatchU32(out.EntryValueField(i), entry.value);
        fields.PatchU32(out.EntryTextOffsetField(i), uint32_t(textAt));
        // The field has 16 bits, so a text must stay below 65536 bytes.
        fields.PatchU16(out.EntryTextLengthField(i), uint16_t(entry.text.size()));
        // An empty last text would otherwise index one past the buffer.
        if (!entry.text.empty())
            std::memcpy(&bytes[textAt], entry.text.data(), entry.text.size());
        textAt += entry.text.size();
    }
    return bytes;
}

Bytes WriteTlk(const std::string& path, const std::vector<TlkEntry>& entries, const TlkOptions& options)
{
    Bytes bytes = BuildTlk(entries, options);
    WriteBytesToFile(path, bytes);
    return bytes;
}

} // namespace veskwriters
