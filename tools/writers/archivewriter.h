// Writers of the resource archive formats: key files with their BIF archives, capsules and resource
// images, byte-exact. Each writer can report where its fields lie (the layouts), so a test can corrupt
// one with CByteWriter's PatchU32/PatchU16 and check that the reader refuses it or skips only the bad entry.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

// ---- BIF ("BIFF" "V1  ") ----

struct BifResource
{
    uint16_t type = 0;
    std::string data;
};

struct BifLayout
{
    uint32_t variableTableOffset = 0;
    // Field offsets of variable entry i: {id, offset, size, type}.
    static constexpr size_t kHeaderCount = 8;
    static constexpr size_t kHeaderTableOffset = 16;
    size_t EntryOffsetField(size_t i) const { return variableTableOffset + i * 16 + 4; }
    size_t EntrySizeField(size_t i) const { return variableTableOffset + i * 16 + 8; }
};

// Resource i gets the id i and lies in the data after the variable table.
Bytes BuildBif(const std::vector<BifResource>& resources, BifLayout* layout = nullptr);

// ---- KEY ("KEY " "V1  ") ----

struct KeyEntry
{
    std::string name;
    uint16_t type = 0;
    uint32_t id = 0; // (BIF index << 20) | index in that BIF
};

struct KeyLayout
{
    uint32_t fileTableOffset = 0;
    uint32_t keyTableOffset = 0;
    static constexpr size_t kHeaderBifCount = 8;
    static constexpr size_t kHeaderKeyCount = 12;
    static constexpr size_t kHeaderFileTable = 16;
    static constexpr size_t kHeaderKeyTable = 20;
    size_t BifNameOffsetField(size_t i) const { return fileTableOffset + i * 12 + 4; }
    size_t KeyIdField(size_t i) const { return keyTableOffset + i * 22 + 18; }
};

// `bifPaths` are the paths stored in the key file, relative to its alias ("data\\one.bif").
Bytes BuildKeyFile(const std::vector<std::string>& bifPaths, const std::vector<KeyEntry>& keys,
                   KeyLayout* layout = nullptr);

// A named resource for the convenience writers.
struct NamedResource
{
    std::string name;
    uint16_t type = 0;
    std::string data;
};

struct BifSpec
{
    std::string path; // as stored in the key file, e.g. "data\\one.bif"
    std::vector<NamedResource> resources;
};

// Writes "<keyFileName>.key" and every BIF (their stored paths resolved below `folder`, with '\' turned
// into '/') and returns the key file's bytes. Keys are listed in order, BIF by BIF. Throws
// std::runtime_error when a file cannot be written.
Bytes WriteKeyAndBifs(const std::string& folder, const std::string& keyFileName,
                      const std::vector<BifSpec>& bifs);

// ---- Capsule ("MOD " "V1.0") ----

struct CapsuleResource
{
    std::string name;
    uint16_t type = 0;
    std::string data;
    // Id stored in the key list; -1 (default) stores the resource's index.
    int64_t id = -1;
};

struct CapsuleLayout
{
    uint32_t locStringOffset = 0;
    uint32_t keyListOffset = 0;
    uint32_t resourceListOffset = 0;
    static constexpr size_t kHeaderResourceCount = 16;
    static constexpr size_t kHeaderKeyList = 24;
    static constexpr size_t kHeaderResourceList = 28;
    size_t KeyIdField(size_t i) const { return keyListOffset + i * 24 + 16; }
    size_t ListOffsetField(size_t i) const { return resourceListOffset + i * 8; }
    size_t ListSizeField(size_t i) const { return resourceListOffset + i * 8 + 4; }
};

// The key list holds the resources in the order given; resource-list entry i holds resource i's data
// unless a resource stores another id (then the data is placed at the entry its id names).
Bytes BuildCapsule(const std::vector<CapsuleResource>& resources, CapsuleLayout* layout = nullptr);

// ---- Resource image ----

struct ImageResource
{
    std::string name;
    uint16_t type = 0;
    std::string data;
    int64_t id = -1; // -1 stores the resource's index
};

struct ImageLayout
{
    uint32_t tableOffset = 0;
    static constexpr size_t kHeaderCount = 12;
    static constexpr size_t kHeaderTable = 16;
    size_t EntryOffsetField(size_t i) const { return tableOffset + i * 32 + 24; }
    size_t EntrySizeField(size_t i) const { return tableOffset + i * 32 + 28; }
    size_t EntryIdField(size_t i) const { return tableOffset + i * 32 + 20; }
};

Bytes BuildResourceImage(const std::vector<ImageResource>& resources, ImageLayout* layout = nullptr);

} // namespace veskwriters
