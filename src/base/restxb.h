// CResTXB: a binary texture (3017 "txb"): a 128-byte header, the pixel data (as many bytes as the
// header's first field says, compressed or plain) and trailing data up to the end. The header is read
// when the resource is serviced; the texture code interprets the values passed through.
#pragma once

#include "base/res.h"

#include <cstdint>

constexpr uint16_t RESTYPE_TXB = 3017;

class CResTXB : public CRes
{
public:
    static constexpr uint32_t kHeaderSize = 128;

    // Leaves 10 bytes after the data for a holder's stamp.
    CResTXB();
    ~CResTXB() override = default;

    int OnResourceFreed() override;
    // Refuses data shorter than the header or whose pixel-data size runs past the data.
    int OnResourceServiced() override;

    // False when not serviced. The format is 1, 3 or 4 from the flag bits 0, 1 and 2 of the byte at 12,
    // tested in that order; *pFormat is left unchanged when none is set. Any out pointer may be null.
    bool GetTextureInfo(int32_t* pWidth, int32_t* pHeight, int32_t* pFormat, uint32_t* pCompressedSize,
                        uint32_t* pPlainSize, uint32_t* pTrailingSize, uint8_t* pByte14, uint32_t* pValue4,
                        uint32_t* pValue16, uint8_t* pByte13) const;
    // The pixel data (header + 128), or null when not serviced.
    uint8_t* GetPixelData() const { return m_pPixelData; }
    uint8_t* GetTrailingData() const { return m_pTrailingData; }
    uint32_t GetTrailingSize() const { return m_nTrailingSize; }
    bool IsCompressed() const { return m_bCompressed != 0; }

private:
    int32_t m_bCompressed = 0;
    int32_t m_bParsed = 0;
    uint32_t m_nPlainSize = 0;
    uint32_t m_nCompressedSize = 0;
    uint32_t m_nTrailingSize = 0;
    uint8_t* m_pPixelData = nullptr;
    uint8_t* m_pHeader = nullptr;
    uint8_t* m_pTrailingData = nullptr;
};
