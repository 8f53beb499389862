/*
 * Loads and saves uncompressed TGA images and runs whole-image operations on raw pixel buffers.
 * Loading goes from opening the file to the header, then to a check of the promised size against
 * the bytes left, and only then to allocation and the channel swap. Saving builds the complete
 * file in memory and flips and swaps that copy, so the caller's pixels stay as they were. The
 * functions share no state; they meet in ImageBytes, whose 0 for an empty or negative dimension is
 * what turns bad sizes into an early return or an empty loop.
 */
#include "render/tgafile.h"

#include "base/bytecursor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr size_t kTgaHeaderSize = 18;

// Each factor is widened before the product, so the multiplication is not done in 32-bit signed
// integers. 640 x 480 x 3 gives 921600.
size_t ImageBytes(int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (width <= 0 || height <= 0 || bytesPerPixel <= 0)
        return 0;
    return size_t(width) * size_t(height) * size_t(bytesPerPixel);
}

// Opens the name as given, else with ".tga" appended.
FILE* OpenTga(const char* name)
{
    if (!name || !*name)
        return nullptr;
    if (FILE* file = std::fopen(name, "rb"))
        return file;
    // Tried only after the plain name fails, so a file called "rock" wins over "rock.tga".
    const std::string withExtension = std::string(name) + ".tga";
    return std::fopen(withExtension.c_str(), "rb");
}

// The bytes left in the file from where it stands, or 0 when that cannot be told.
size_t BytesLeft(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    // The position is put back because the caller reads the pixels from where the header ended.
    if (end < here || std::fseek(file, here, SEEK_SET) != 0)
        return 0;
    return size_t(end - here);
}

bool ReadHeader(FILE* file, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    uint8_t header[kTgaHeaderSize];
    if (std::fread(header, 1, sizeof(header), file) != sizeof(header))
        return false;
    CByteReader reader(header, sizeof(header));
    // Width, height and depth start at byte 12. The depth is in bits and the division drops the
    // remainder: 24 gives 3, 32 gives 4, 15 gives 1, and anything below 8 gives 0, which
    // LoadTgaFile then refuses as an empty image.
    reader.Seek(12);
    *width = reader.ReadU16();
    *height = reader.ReadU16();
    *bytesPerPixel = reader.ReadU8() / 8;
    return !reader.Failed();
}

} // namespace

// The outputs are written only on success; after a null return the caller's variables hold what
// they held before.
uint8_t* LoadTgaFile(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    FILE* file = OpenTga(name);
    if (!file)
        return nullptr;
    int32_t w = 0, h = 0, b = 0;
    uint8_t* pixels = nullptr;
    const bool headerRead = ReadHeader(file, &w, &h, &b);
    const size_t size = ImageBytes(w, h, b);
    // A header can promise more than the file holds: the bytes present are counted before any allocation.
    if (headerRead && size > 0 && size <= BytesLeft(file))
    {
        pixels = static_cast<uint8_t*>(std::malloc(size));
        // A short read gives the buffer back, so a partly filled image never reaches the caller.
        if (pixels && std::fread(pixels, 1, size, file) != size)
        {
            std::free(pixels);
            pixels = nullptr;
        }
    }
    std::fclose(file);
    if (!pixels)
        return nullptr;
    SwapRedBlue(pixels, w, h, b);
    *width = w;
    *height = h;
    *bytesPerPixel = b;
    return pixels;
}

uint8_t* LoadTgaRaster(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    return LoadTgaFile(name, width, height, bytesPerPixel);
}

// Unlike LoadTgaFile this clears the outputs first and does not judge the values: a full header
// with width 0 still answers 1.
int GetTgaFileInfo(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel)
{
    *width = *height = *bytesPerPixel = 0;
    FILE* file = OpenTga(name);
    if (!file)
        return 0;
    int32_t w = 0, h = 0, b = 0;
    const bool read = ReadHeader(file, &w, &h, &b);
    std::fclose(file);
    if (!read)
        return 0;
    *width = w;
    *height = h;
    *bytesPerPixel = b;
    return 1;
}

bool WriteTgaFile(const char* path, int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* pixels)
{
    const size_t size = ImageBytes(width, height, bytesPerPixel);
    // The header stores width and height in 16 bits and the depth in 8. 31 bytes a pixel make 248
    // bits, which still fits; 32 would make 256 and be stored as 0.
    if (!path || !pixels || size == 0 || width > 0xFFFF || height > 0xFFFF || bytesPerPixel > 31)
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve(kTgaHeaderSize + size);
    CByteWriter writer(bytes);
    writer.WriteU8(0).WriteU8(0).WriteU8(2);
    // The five colour map bytes, unused by type 2. With the 3 before them, 8 for origin and size
    // and 2 for depth and descriptor, the header comes to 18 bytes.
    for (int i = 0; i < 5; ++i)
        writer.WriteU8(0);
    writer.WriteU16(0).WriteU16(0).WriteU16(uint16_t(width)).WriteU16(uint16_t(height));
    writer.WriteU8(uint8_t(bytesPerPixel * 8)).WriteU8(0);
    writer.WriteBytes(pixels, size);
    // Taken after the last write, since a growing vector could move its storage. The zero
    // descriptor declares a bottom-left origin, hence the row flip.
    uint8_t* body = bytes.data() + kTgaHeaderSize;
    FlipImageRows(body, width, height, bytesPerPixel);
    SwapRedBlue(body, width, height, bytesPerPixel);

    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        std::remove(path);
    return written && closed;
}

void FlipImageRows(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    const size_t row = ImageBytes(width, 1, bytesPerPixel);
    if (!pixels || row == 0 || height < 2)
        return;
    std::vector<uint8_t> scratch(row);
    // The two rows move towards each other and stop at the middle: with 5 rows, 0 and 4 then 1 and
    // 3 are exchanged, and row 2 stays.
    for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* a = pixels + size_t(top) * row;
        uint8_t* b = pixels + size_t(bottom) * row;
        std::memcpy(scratch.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, scratch.data(), row);
    }
}

void SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    if (!pixels || bytesPerPixel < 3)
        return;
    const size_t size = ImageBytes(width, height, bytesPerPixel);
    for (size_t i = 0; i + 2 < size; i += size_t(bytesPerPixel))
    {
        const uint8_t red = pixels[i];
        pixels[i] = pixels[i + 2];
        pixels[i + 2] = red;
    }
}

void ApplyImageGamma(int32_t width, int32_t height, int32_t bytesPerPixel, uint8_t* pixels, float gamma)
{
    // Written as a negated comparison so that a NaN gamma is turned away too.
    if (!pixels || gamma == 1.0f || !(gamma > 0.0f))
        return;
    uint8_t table[256];
    // One table serves every byte, alpha included. With gamma 2, 64 becomes 127 (127.75 cut off).
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(std::pow(float(v) / 255.0f, 1.0f / gamma) * 255.0f);
    const size_t size = ImageBytes(width, height, bytesPerPixel);
    for (size_t i = 0; i < size; ++i)
        pixels[i] = table[pixels[i]];
}

float MeanAlpha(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel)
{
    // A depth of 1 makes this the pixel count. An image without pixels counts as opaque, like one
    // without alpha.
    const size_t count = ImageBytes(width, height, 1);
    if (!pixels || bytesPerPixel < 4 || count == 0)
        return 1.0f;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        sum += pixels[i * size_t(bytesPerPixel) + 3];
    return float(sum / double(count) / 255.0);
}

float MeanIntensity(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                    int32_t rowStride)
{
    const size_t row = ImageBytes(width, 1, bytesPerPixel);
    if (!pixels || row == 0 || height <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int32_t y = 0; y < height; ++y)
    {
        // Only the first `row` bytes of each line are summed, so padding up to the stride does not
        // affect the mean.
        const uint8_t* line = pixels + size_t(y) * size_t(rowStride);
        for (size_t i = 0; i < row; ++i)
            sum += line[i];
    }
    return float(sum / double(row * size_t(height)) / 255.0);
}

uint8_t* CropImage(const uint8_t* pixels, int32_t sourceWidth, int32_t sourceHeight, int32_t bytesPerPixel,
                   int32_t x0, int32_t y0, int32_t width, int32_t height)
{
    const size_t size = ImageBytes(width, height, bytesPerPixel);
    // The sums are made in 64 bits, because a large x0 plus the width could overflow 32 bits and
    // pass the test.
    if (!pixels || size == 0 || x0 < 0 || y0 < 0 || int64_t(x0) + width > sourceWidth ||
        int64_t(y0) + height > sourceHeight)
        return nullptr;
    auto* out = static_cast<uint8_t*>(std::malloc(size));
    if (!out)
        return nullptr;
    // Rows are packed in the copy but keep the source's width when read: for a source 8 wide, 4
    // bytes a pixel, x0 2 and y0 1, the first row starts at byte (1 x 8 + 2) x 4 = 40.
    const size_t row = size_t(width) * size_t(bytesPerPixel);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(out + size_t(y) * row,
                    pixels + ((size_t(y0) + size_t(y)) * size_t(sourceWidth) + size_t(x0)) * size_t(bytesPerPixel),
                    row);
    return out;
}

void CompositeOverColour(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                         const float* colour)
{
    if (!pixels || !colour || bytesPerPixel != 4)
        return;
    const size_t count = ImageBytes(width, height, 1);
    for (size_t i = 0; i < count; ++i)
    {
        // Alpha is read before it is overwritten below. A byte of 200 with alpha 128 over a colour
        // of 0 gives 100 (100.39 rounded).
        uint8_t* p = pixels + i * 4;
        const float a = p[3] / 255.0f;
        for (int k = 0; k < 3; ++k)
            p[k] = uint8_t(std::lround((p[k] / 255.0f * a + (1.0f - a) * colour[k]) * 255.0f));
        p[3] = 255;
    }
}
