/*
 * Builds resource archives in memory, front to back. The sizes of the header and tables are worked
 * out first, so that the offsets can be written before the data they point to; each later write
 * must therefore follow the same order and sizes as that arithmetic. The layout arguments are
 * optional and only report the table offsets used. One function goes further and writes a key file
 * and its archives to disk, giving both the same numbering of resources.
 */
#include "writers/archivewriter.h"

namespace veskwriters
{

namespace
{

// A negative id asks for the resource's own position; other ids are cut to 32 bits.
uint32_t StoredIndex(int64_t id, size_t index)
{
    return id < 0 ? uint32_t(index) : uint32_t(id);
}

} // namespace

Bytes BuildBif(const std::vector<BifResource>& resources, BifLayout* layout)
{
    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteString("BIFF");
    out.WriteString("V1  ");
    out.WriteU32(uint32_t(resources.size()));
    out.WriteU32(0);
    out.WriteU32(20);
    // The header takes 20 bytes and each table entry 16. Two resources of 5 and 7 bytes have their
    // data at 20 + 32 = 52 and at 57.
    uint32_t dataOffset = 20 + uint32_t(resources.size()) * 16;
    for (size_t i = 0; i < resources.size(); i++)
    {
        out.WriteU32(uint32_t(i));
        out.WriteU32(dataOffset);
        out.WriteU32(uint32_t(resources[i].data.size()));
        out.WriteU32(resources[i].type);
        dataOffset += uint32_t(resources[i].data.size());
    }
    // The data must follow in table order with no padding, since the offsets above were summed
    // that way.
    for (const BifResource& resource : resources)
        out.WriteString(resource.data);
    if (layout)
        layout->variableTableOffset = 20;
    return bytes;
}

Bytes BuildKeyFile(const std::vector<std::string>& bifPaths, const std::vector<KeyEntry>& keys,
                   KeyLayout* layout)
{
    const uint32_t fileTableOffset = 24;
    // The header is 24 bytes and each file entry 12. For the single path data\one.bif, the names
    // start at 36 and take 13 bytes with the closing zero, so the key table starts at 49.
    uint32_t namesOffset = fileTableOffset + uint32_t(bifPaths.size()) * 12;
    uint32_t namesSize = 0;
    for (const std::string& path : bifPaths)
        namesSize += uint32_t(path.size()) + 1;
    const uint32_t keyTableOffset = namesOffset + namesSize;

    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteString("KEY ");
    out.WriteString("V1  ");
    out.WriteU32(uint32_t(bifPaths.size()));
    out.WriteU32(uint32_t(keys.size()));
    out.WriteU32(fileTableOffset);
    out.WriteU32(keyTableOffset);
    uint32_t nameAt = namesOffset;
    for (const std::string& path : bifPaths)
    {
        // Of the three fields only the name's offset is filled in; the other two stay 0.
        out.WriteU32(0);
        out.WriteU32(nameAt);
        out.WriteU32(0);
        nameAt += uint32_t(path.size()) + 1;
    }
    for (const std::string& path : bifPaths)
    {
        out.WriteString(path);
        out.WriteU8(0);
    }
    // A key entry is 16 + 2 + 4 = 22 bytes with no padding, the stride that KeyLayout::KeyIdField
    // counts on.
    for (const KeyEntry& key : keys)
    {
        out.WritePaddedString(key.name, 16);
        out.WriteU16(key.type);
        out.WriteU32(key.id);
    }
    if (layout)
    {
        layout->fileTableOffset = fileTableOffset;
        layout->keyTableOffset = keyTableOffset;
    }
    return bytes;
}

Bytes WriteKeyAndBifs(const std::string& folder, const std::string& keyFileName,
                      const std::vector<BifSpec>& bifs)
{
    std::vector<std::string> paths;
    std::vector<KeyEntry> keys;
    for (size_t b = 0; b < bifs.size(); b++)
    {
        paths.push_back(bifs[b].path);
        std::vector<BifResource> resources;
        for (size_t i = 0; i < bifs[b].resources.size(); i++)
        {
            const NamedResource& resource = bifs[b].resources[i];
            resources.push_back({resource.type, resource.data});
            // The BIF's position goes above bit 20 and the resource's position below it: resource
            // 2 of the second BIF gets 0x100002. This needs fewer than 1048576 resources in a BIF,
            // and `bifs` in the same order as `paths`.
            keys.push_back({resource.name, resource.type, uint32_t(b << 20) | uint32_t(i)});
        }
        // The key keeps the path as given, while the file on disk uses the form with slashes. The
        // archives are written before the key, so a failed write here throws before the key file
        // is touched.
        WriteBytesToFile(folder + "/" + ToSlashPath(bifs[b].path), BuildBif(resources));
    }
    Bytes key = BuildKeyFile(paths, keys);
    WriteBytesToFile(folder + "/" + keyFileName + ".key", key);
    return key;
}

Bytes BuildCapsule(const std::vector<CapsuleResource>& resources, CapsuleLayout* layout)
{
    // One localized string, read past by the reader.
    const std::string text = "capsule";
    // Two 32-bit fields and the 7 letters make 15 bytes, so the key list starts at 175. With two
    // resources the resource list starts at 223 and the data at 239.
    const uint32_t locStringSize = 8 + uint32_t(text.size());
    const uint32_t count = uint32_t(resources.size());
    const uint32_t locStringOffset = 160;
    const uint32_t keyListOffset = locStringOffset + locStringSize;
    const uint32_t resourceListOffset = keyListOffset + count * 24;
    const uint32_t dataOffset = resourceListOffset + count * 8;

    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteString("MOD ");
    out.WriteString("V1.0");
    out.WriteU32(1);
    out.WriteU32(locStringSize);
    out.WriteU32(count);
    out.WriteU32(locStringOffset);
    out.WriteU32(keyListOffset);
    out.WriteU32(resourceListOffset);
    // The fields so far take 32 bytes; zeros fill the header up to the fixed 160, where the
    // localized string begins.
    out.WriteZeros(160 - out.Tell());
    out.WriteU32(0);
    out.WriteU32(uint32_t(text.size()));
    out.WriteString(text);
    for (size_t i = 0; i < resources.size(); i++)
    {
        out.WritePaddedString(resources[i].name, 16);
        out.WriteU32(StoredIndex(resources[i].id, i));
        out.WriteU16(resources[i].type);
        out.WriteU16(0);
    }
    // Entry j of the resource list holds the data of the resource whose id names j.
    std::vector<const CapsuleResource*> byEntry(count, nullptr);
    for (size_t i = 0; i < resources.size(); i++)
    {
        // Only the low 14 bits of the id choose the entry, so 0x4001 means entry 1. An id past the
        // end of the list keeps its key but gets no data written, and when two ids choose the same
        // entry the later resource takes it.
        const uint32_t entry = StoredIndex(resources[i].id, i) & 0x3FFF;
        if (entry < count)
            byEntry[entry] = &resources[i];
    }
    uint32_t at = dataOffset;
    for (uint32_t j = 0; j < count; j++)
    {
        // An entry that no resource names gets size 0 and the offset at which the next data
        // begins.
        const uint32_t size = byEntry[j] ? uint32_t(byEntry[j]->data.size()) : 0;
        out.WriteU32(at);
        out.WriteU32(size);
        at += size;
    }
    for (uint32_t j = 0; j < count; j++)
    {
        if (byEntry[j])
            out.WriteString(byEntry[j]->data);
    }
    if (layout)
    {
        layout->locStringOffset = locStringOffset;
        layout->keyListOffset = keyListOffset;
        layout->resourceListOffset = resourceListOffset;
    }
    return bytes;
}

Bytes BuildResourceImage(const std::vector<ImageResource>& resources, ImageLayout* layout)
{
    const uint32_t count = uint32_t(resources.size());
    const uint32_t tableOffset = 20;
    // The header takes 20 bytes and each entry 32: the name's 16 and four 32-bit fields, the type
    // being widened to 32 bits.
    const uint32_t dataOffset = tableOffset + count * 32;
    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteString("RIM V1.0");
    out.WriteU32(0);
    out.WriteU32(count);
    out.WriteU32(tableOffset);
    // Entry i describes the resource stored with index i; an image keeps its data in entry order.
    std::vector<uint32_t> offsets(count, 0);
    uint32_t at = dataOffset;
    for (uint32_t i = 0; i < count; i++)
    {
        offsets[i] = at;
        at += uint32_t(resources[i].data.size());
    }
    for (uint32_t i = 0; i < count; i++)
    {
        out.WritePaddedString(resources[i].name, 16);
        out.WriteU32(resources[i].type);
        // Unlike in a capsule, a given id changes only this field; the data's place still follows
        // the order of the list.
        out.WriteU32(StoredIndex(resources[i].id, i));
        out.WriteU32(offsets[i]);
        out.WriteU32(uint32_t(resources[i].data.size()));
    }
    for (const ImageResource& resource : resources)
        out.WriteString(resource.data);
    if (layout)
        layout->tableOffset = tableOffset;
    return bytes;
}

} // namespace veskwriters
