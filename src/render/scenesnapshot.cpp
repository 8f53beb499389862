#include "render/scenesnapshot.h"

#include "base/bytecursor.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

// Longest name taken from the caller, without the appended extension.
constexpr size_t kMaxSnapshotName = 256;
// Side of the stand-in picture, in pixels: small, since every save slot keeps one.
constexpr int kPlaceholderSide = 8;
constexpr size_t kTgaHeaderSize = 18;

int32_t s_nSnapshotCounter = 0;

// An uncompressed 32-bit true-colour TGA, rows bottom-up, every pixel opaque black.
std::vector<uint8_t> EncodePlaceholderTga(int width, int height)
{
    std::vector<uint8_t> bytes(kTgaHeaderSize + size_t(width) * size_t(height) * 4, 0);
    bytes[2] = 2; // true colour, uncompressed
    CByteWriter header(bytes);
    header.PatchU16(12, uint16_t(width));
    header.PatchU16(14, uint16_t(height));
    bytes[16] = 32;
    bytes[17] = 8; // eight alpha bits, origin bottom-left
    for (size_t pixel = kTgaHeaderSize + 3; pixel < bytes.size(); pixel += 4)
        bytes[pixel] = 0xFF;
    return bytes;
}

} // namespace

void SceneSnapshotFileName(const char* name, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    if (!name || std::strcmp(name, "NULL") == 0)
    {
        ++s_nSnapshotCounter;
        std::snprintf(out, outSize, "snap%d.tga", int(s_nSnapshotCounter));
        return;
    }
    const size_t length = strnlen(name, kMaxSnapshotName);
    const bool hasExtension = length >= 4 && crt::stricmp(name + length - 4, ".tga") == 0;
    std::snprintf(out, outSize, "%.*s%s", int(length), name, hasExtension ? "" : ".tga");
}

bool SaveSceneSnapshot(const char* name, int size, int square)
{
    char fileName[kMaxSnapshotName + 8];
    SceneSnapshotFileName(name, fileName, sizeof(fileName));
    (void)size;
    (void)square;

    const std::vector<uint8_t> bytes = EncodePlaceholderTga(kPlaceholderSide, kPlaceholderSide);
    return WriteFileReplacing(fileName, bytes.data(), bytes.size()) != FALSE;
}
