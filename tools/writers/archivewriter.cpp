#include "writers/archivewriter.h"

namespace veskwriters
{

namespace
{

uint32_t StoredIndex(int64_t id, size_t index)
{
    return id < 0 ? uint32_t(index) : uint32_t(id);
}

} // namespace

Bytes BuildBif(const std::vector<BifResource>& resources, BifLayout* layout)
{
    Bytes bytes;
    Append(bytes, "BIFF");
    Append(bytes, "V1  ");
    AppendLE32(bytes, uint32_t(resources.size()));
    AppendLE32(bytes, 0);
    AppendLE32(bytes, 20);
    uint32_t dataOffset = 20 + uint32_t(resources.size()) * 16;
    for (size_t i = 0; i < resources.size(); i++)
    {
        AppendLE32(bytes, uint32_t(i));
        AppendLE32(bytes, dataOffset);
        AppendLE32(bytes, uint32_t(resources[i].data.size()));
        AppendLE32(bytes, resources[i].type);
        dataOffset += uint32_t(resources[i].data.size());
    }
    for (const BifResource& resource : resources)
        Append(bytes, resource.data);
    if (layout)
        layout->variableTableOffset = 20;
    return bytes;
}

Bytes BuildKeyFile(const std::vector<std::string>& bifPaths, const std::vector<KeyEntry>& keys,
                   KeyLayout* layout)
{
    const uint32_t fileTableOffset = 24;
    uint32_t namesOffset = fileTableOffset + uint32_t(bifPaths.size()) * 12;
    uint32_t namesSize = 0;
    for (const std::string& path : bifPaths)
        namesSize += uint32_t(path.size()) + 1;
    const uint32_t keyTableOffset = namesOffset + namesSize;

    Bytes bytes;
    Append(bytes, "KEY ");
    Append(bytes, "V1  ");
    AppendLE32(bytes, uint32_t(bifPaths.size()));
    AppendLE32(bytes, uint32_t(keys.size()));
    AppendLE32(bytes, fileTableOffset);
    AppendLE32(bytes, keyTableOffset);
    uint32_t nameAt = namesOffset;
    for (const std::string& path : bifPaths)
    {
        AppendLE32(bytes, 0);
        AppendLE32(bytes, nameAt);
        AppendLE32(bytes, 0);
        nameAt += uint32_t(path.size()) + 1;
    }
    for (const std::string& path : bifPaths)
    {
        Append(bytes, path);
        bytes.push_back(0);
    }
    for (const KeyEntry& key : keys)
    {
        AppendName16(bytes, key.name);
        AppendLE16(bytes, key.type);
        AppendLE32(bytes, key.id);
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
            keys.push_back({resource.name, resource.type, uint32_t(b << 20) | uint32_t(i)});
        }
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
    const uint32_t locStringSize = 8 + uint32_t(text.size());
    const uint32_t count = uint32_t(resources.size());
    const uint32_t locStringOffset = 160;
    const uint32_t keyListOffset = locStringOffset + locStringSize;
    const uint32_t resourceListOffset = keyListOffset + count * 24;
    const uint32_t dataOffset = resourceListOffset + count * 8;

    Bytes bytes;
    Append(bytes, "MOD ");
    Append(bytes, "V1.0");
    AppendLE32(bytes, 1);
    AppendLE32(bytes, locStringSize);
    AppendLE32(bytes, count);
    AppendLE32(bytes, locStringOffset);
    AppendLE32(bytes, keyListOffset);
    AppendLE32(bytes, resourceListOffset);
    bytes.resize(160, 0);
    AppendLE32(bytes, 0);
    AppendLE32(bytes, uint32_t(text.size()));
    Append(bytes, text);
    for (size_t i = 0; i < resources.size(); i++)
    {
        AppendName16(bytes, resources[i].name);
        AppendLE32(bytes, StoredIndex(resources[i].id, i));
        AppendLE16(bytes, resources[i].type);
        AppendLE16(bytes, 0);
    }
    // Entry j of the resource list holds the data of the resource whose id names j.
    std::vector<const CapsuleResource*> byEntry(count, nullptr);
    for (size_t i = 0; i < resources.size(); i++)
    {
        const uint32_t entry = StoredIndex(resources[i].id, i) & 0x3FFF;
        if (entry < count)
            byEntry[entry] = &resources[i];
    }
    uint32_t at = dataOffset;
    for (uint32_t j = 0; j < count; j++)
    {
        const uint32_t size = byEntry[j] ? uint32_t(byEntry[j]->data.size()) : 0;
        AppendLE32(bytes, at);
        AppendLE32(bytes, size);
        at += size;
    }
    for (uint32_t j = 0; j < count; j++)
    {
        if (byEntry[j])
            Append(bytes, byEntry[j]->data);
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
    const uint32_t dataOffset = tableOffset + count * 32;
    Bytes bytes;
    Append(bytes, "RIM V1.0");
    AppendLE32(bytes, 0);
    AppendLE32(bytes, count);
    AppendLE32(bytes, tableOffset);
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
        AppendName16(bytes, resources[i].name);
        AppendLE32(bytes, resources[i].type);
        AppendLE32(bytes, StoredIndex(resources[i].id, i));
        AppendLE32(bytes, offsets[i]);
        AppendLE32(bytes, uint32_t(resources[i].data.size()));
    }
    for (const ImageResource& resource : resources)
        Append(bytes, resource.data);
    if (layout)
        layout->tableOffset = tableOffset;
    return bytes;
}

} // namespace veskwriters
