// CResTGA: a Truevision TGA image (3 "tga") of type 1, 2 or 3 (pixels used in place) or 9 or 10
// (run-length packets, expanded into a buffer of its own when the resource is serviced).
#pragma once

#include "base/res.h"

#include <cstdint>

constexpr uint16_t RESTYPE_TGA = 3;

class CResTGA : public CRes
{
public:
    static constexpr uint32_t kHeaderSize = 18;
    // Spare bytes after expanded pixels, as after the data, for a holder's stamp.
    static constexpr uint32_t kPixelSpare = 10;

    // Leaves 10 bytes after the data for a holder's stamp.
    CResTGA();
    ~CResTGA() override;

    // Frees expanded pixels and clears every field.
    int OnResourceFreed() override;
    // Reads the header and finds or expands the pixels; false (and freed) for anything it cannot use.
    int OnResourceServiced() override;

    // False when not serviced.
    bool GetImageInfo(int32_t* pWidth, int32_t* pHeight, int32_t* pBitsPerPixel) const;
    uint8_t* GetPixelData() const { return m_pPixelData; }
    // In-place images: the bytes from the pixels to the end of the data; expanded ones: width × height ×
    // depth / 8.
    uint32_t GetPixelDataSize() const { return m_nPixelDataSize; }
    const uint8_t* GetColorMap() const { return m_pColorMap; }
    bool IsColorMapped() const { return m_bColorMapped != 0; }
    bool IsRLE() const { return m_bRLE != 0; }

private:
    // Fills m_pPixelData (pixelSize bytes) from the packets in [in, end); false when the input runs out
    // before the image is full. A packet running past the image is cut at its end.
    bool ExpandRLE(const uint8_t* in, const uint8_t* end, uint32_t pixelBytes);

    int32_t m_bOwnsPixels = 0;
    int32_t m_bColorMapped = 0;
    int32_t m_bRLE = 0;
    uint32_t m_nPixelDataSize = 0;
    // Bytes of run-length input after the header, ID and colour map.
    uint32_t m_nCompressedLength = 0;
    uint8_t* m_pColorMap = nullptr;
    uint8_t* m_pPixelData = nullptr;
    uint8_t* m_pHeader = nullptr;
    int32_t m_bParsed = 0;
};
