/*
 * Turns the raw bytes of a TGA resource into pointers to its header, colour map and pixels.
 * OnResourceServiced checks the sizes, then either points at the pixels in place or allocates a
 * buffer and has ExpandRLE fill it. m_bOwnsPixels tells the two cases apart, and the destructor
 * and OnResourceFreed consult it before freeing. GetImageInfo answers only while m_bParsed is set.
 */
#include "base/restga.h"

#include "base/bytecursor.h"

#include <cstdlib>
#include <cstring>

CResTGA::CResTGA()
{
    m_bSuffixSpace = 1;
}

CResTGA::~CResTGA()
{
    // The manager frees the data on destruction without calling OnResourceFreed; the expanded pixels
    // are ours.
    if (m_bOwnsPixels)
        std::free(m_pPixelData);
}

// Also the failure path of OnResourceServiced: with the pointers cleared, a later attempt can
// start afresh instead of being turned away by the check for leftover pointers.
int CResTGA::OnResourceFreed()
{
    // Pixels used in place lie inside the resource data and must not go to free.
    if (m_bOwnsPixels)
        std::free(m_pPixelData);
    m_bOwnsPixels = 0;
    m_bColorMapped = 0;
    m_bRLE = 0;
    m_nPixelDataSize = 0;
    m_nCompressedLength = 0;
    m_pColorMap = nullptr;
    m_pPixelData = nullptr;
    m_pHeader = nullptr;
    m_bParsed = 0;
    return 1;
}

int CResTGA::OnResourceServiced()
{
    if (!m_pResource)
        return 0;
    if (m_bParsed)
        return 1;
    if (m_pHeader || m_pPixelData || m_pColorMap)
        return 0;
    if (m_nSize < kHeaderSize)
    {
        OnResourceFreed();
        return 0;
    }

    uint8_t* data = static_cast<uint8_t*>(m_pResource);
    const uint32_t idLength = data[0];
    const uint8_t imageType = data[2];
    // The map takes entry bits / 8 bytes per entry, rounded down.
    const uint32_t mapBytes = uint32_t(bytecursor::LoadU16(data + 5)) * (data[7] / 8u);
    const uint32_t width = bytecursor::LoadU16(data + 12);
    const uint32_t height = bytecursor::LoadU16(data + 14);
    const uint32_t depth = data[16];
    // A 10-byte ID and a map of 256 entries of 24 bits (768 bytes) put the pixels at 18 + 10 + 768
    // = 796.
    const uint64_t pixelOffset = uint64_t(kHeaderSize) + idLength + mapBytes;
    if (pixelOffset > m_nSize)
    {
        OnResourceFreed();
        return 0;
    }
    // At most 65535 × 65535 × 255 bits: no overflow in 64 bits.
    const uint64_t pixelSize = uint64_t(width) * height * depth / 8;
    // The check above keeps this subtraction from wrapping and ensures that the offset fits in 32
    // bits.
    const uint32_t available = m_nSize - static_cast<uint32_t>(pixelOffset);

    // Set before the image type is accepted; each break out of the switch ends in OnResourceFreed,
    // which clears them again.
    m_pHeader = data;
    m_pColorMap = mapBytes ? data + kHeaderSize + idLength : nullptr;
    uint8_t* pixels = data + pixelOffset;

    switch (imageType)
    {
    case 1:
    case 2:
    case 3:
        // A short image would hand out pixels that are not there.
        if (pixelSize > available)
            break;
        m_bColorMapped = imageType == 1;
        m_pPixelData = pixels;
        m_nPixelDataSize = available;
        m_bParsed = 1;
        return 1;
    case 9:
    case 10:
    {
        uint32_t pixelBytes = 1;
        if (imageType == 10)
        {
            if (depth == 24)
                pixelBytes = 3;
            else if (depth == 32)
                pixelBytes = 4;
            else
                break;
        }
        // Keeps the size plus the spare bytes within 32 bits, so the cast stored in
        // m_nPixelDataSize below loses nothing.
        if (pixelSize > UINT32_MAX - kPixelSpare)
            break;
        // Every packet carries at most 128 pixels and needs its header and one pixel: an image the input
        // cannot possibly fill is refused before its buffer is allocated.
        const uint64_t units = (pixelSize + pixelBytes - 1) / pixelBytes;
        // A 640 × 480 image at 24 bits has 307200 pixels, so at least 2400 packets of 4 bytes:
        // under 9600 bytes of input it is refused.
        const uint64_t minInput = (units + 127) / 128 * (1 + pixelBytes);
        if (minInput > available)
            break;
        m_pPixelData = static_cast<uint8_t*>(std::malloc(size_t(pixelSize) + kPixelSpare));
        if (!m_pPixelData)
            break;
        // Set before expanding, so that when ExpandRLE fails the buffer is still released by
        // OnResourceFreed.
        m_bOwnsPixels = 1;
        m_bRLE = 1;
        m_nPixelDataSize = static_cast<uint32_t>(pixelSize);
        m_nCompressedLength = available;
        // ExpandRLE takes its target and size from m_pPixelData and m_nPixelDataSize, so both have
        // to be set by now.
        if (!ExpandRLE(pixels, pixels + available, pixelBytes))
            break;
        m_bParsed = 1;
        return 1;
    }
    default:
        break;
    }
    OnResourceFreed();
    return 0;
}

bool CResTGA::ExpandRLE(const uint8_t* in, const uint8_t* end, uint32_t pixelBytes)
{
    uint8_t* out = m_pPixelData;
    const uint32_t size = m_nPixelDataSize;
    uint32_t filled = 0;
    // The size is a whole number of pixels, so there is room for at least one on each pass and the
    // loop always advances.
    while (filled < size)
    {
        if (in >= end)
            return false;
        const uint8_t packet = *in++;
        // The low seven bits hold the count less one and the top bit marks a run: 0x83 repeats one
        // pixel 4 times, 0x03 is followed by 4 separate pixels.
        uint32_t count = (packet & 0x7Fu) + 1;
        // A packet that runs past the image is cut at its end; the image is then full.
        const uint32_t room = (size - filled) / pixelBytes;
        if (count > room)
            count = room;
        const size_t left = size_t(end - in);
        if (packet & 0x80)
        {
            if (left < pixelBytes)
                return false;
            for (uint32_t i = 0; i < count; ++i)
            {
                std::memcpy(out + filled, in, pixelBytes);
                filled += pixelBytes;
            }
            in += pixelBytes;
        }
        else
        {
            const size_t bytes = size_t(count) * pixelBytes;
            // Tested with the count already cut, so a last packet needs only the bytes the image
            // still takes.
            if (left < bytes)
                return false;
            std::memcpy(out + filled, in, bytes);
            filled += static_cast<uint32_t>(bytes);
            in += bytes;
        }
    }
    return true;
}

// Reads the header inside the resource data on each call, so it works only between servicing and
// freeing. Any out pointer may be null.
bool CResTGA::GetImageInfo(int32_t* pWidth, int32_t* pHeight, int32_t* pBitsPerPixel) const
{
    if (!m_bParsed || !m_pHeader)
        return false;
    if (pWidth)
        *pWidth = bytecursor::LoadU16(m_pHeader + 12);
    if (pHeight)
        *pHeight = bytecursor::LoadU16(m_pHeader + 14);
    if (pBitsPerPixel)
        *pBitsPerPixel = m_pHeader[16];
    return true;
}
