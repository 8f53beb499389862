// GFF fixtures: files built in code through CResGFF's writer, a sample holding every field type, and
// raw-byte helpers that reach a header word, a record or a section byte of a file image so robustness
// tests can corrupt exactly one value.
#pragma once

#include "base/resgff.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesktest
{

using Bytes = std::vector<uint8_t>;

// Starts a GFF of `fileType`, lets `fill` add to its top-level struct, and returns the file image.
Bytes BuildGff(const char* fileType, const std::function<void(CResGFF&, const CResStruct&)>& fill);
// The file image WriteToBuffer gives for `gff` (a gtest expectation checks that it gives one).
Bytes ImageOf(CResGFF& gff);

// Adds one field of every type, nested structs, a list with a nested list, an empty list and a
// 16-character label under `top`.
void FillSampleGff(CResGFF& gff, const CResStruct& top);
// Checks (with gtest expectations) everything FillSampleGff wrote.
void ExpectSampleGff(const CResGFF& gff);
// The image of a "TST " file filled by FillSampleGff.
Bytes SampleGffBytes();

// A GFF serviced from a byte image the way the resource manager services one: the sections are read in
// place (borrowed) from an exactly sized heap copy, so a read past the end is caught by the sanitizer.
class ServicedGff : public CResGFF
{
public:
    ServicedGff(const Bytes& bytes, const char* fileType);
    ~ServicedGff() override;
    // The result of OnResourceServiced.
    int Result() const { return m_nResult; }

private:
    std::unique_ptr<uint8_t[]> m_pImage;
    int m_nResult = 0;
};

// Writes the image to `path` in the current folder and reads it with GetFileData; the result code.
int32_t LoadGffFile(CResGFF& gff, const Bytes& bytes, const std::string& path = "fixture.gff");

// Byte positions of the header words.
enum GffHeaderWord : size_t
{
    kGffStructOffset = 8,
    kGffStructCount = 12,
    kGffFieldOffset = 16,
    kGffFieldCount = 20,
    kGffLabelOffset = 24,
    kGffLabelCount = 28,
    kGffFieldDataOffset = 32,
    kGffFieldDataSize = 36,
    kGffFieldIndicesOffset = 40,
    kGffFieldIndicesSize = 44,
    kGffListIndicesOffset = 48,
    kGffListIndicesSize = 52,
};

uint32_t GetU32(const Bytes& bytes, size_t position);
void SetU32(Bytes& bytes, size_t position, uint32_t value);

// Byte positions, in the image, of struct record i, field record i, label i, and of a byte offset into
// the field data, field indices or list indices (taken from the image's own header).
size_t GffStructPos(const Bytes& bytes, uint32_t index);
size_t GffFieldPos(const Bytes& bytes, uint32_t index);
size_t GffLabelPos(const Bytes& bytes, uint32_t index);
size_t GffFieldDataPos(const Bytes& bytes, uint32_t offset);
size_t GffFieldIndicesPos(const Bytes& bytes, uint32_t offset);
size_t GffListIndicesPos(const Bytes& bytes, uint32_t offset);

// Index of the first field record whose label is `label` (-1 when none).
int32_t GffFindFieldRecord(const Bytes& bytes, const char* label);

} // namespace vesktest
