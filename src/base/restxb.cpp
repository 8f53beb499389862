/*
 * Splits a binary texture into header, pixel data and trailing data without copying: the pointers
 * all lead into the resource's own bytes. OnResourceServiced sets them once the sizes fit,
 * GetTextureInfo reads header fields through them, and OnResourceFreed clears them.
 */
#include "base/restxb.h"

#include "base/bytecursor.h"
#include "base/qordebug.h"

CResTXB::CResTXB()
{
    m_bSuffixSpace = 1;
}

int CResTXB::OnResourceFreed()
{
    // There is no memory to release here, because the three pointers never own what they point at.
    m_bCompressed = 0;
    m_bParsed = 0;
    m_nPlainSize = 0;
    m_nCompressedSize = 0;
    m_nTrailingSize = 0;
    m_pPixelData = nullptr;
    m_pHeader = nullptr;
    m_pTrailingData = nullptr;
    return 1;
}

int CResTXB::OnResourceServiced()
{
    if (!m_pResource)
        return 0;
    if (m_bParsed)
        return 1;
    if (m_pHeader || m_pPixelData)
        return 0;

    uint8_t* data = static_cast<uint8_t*>(m_pResource);
    if (m_nSize < kHeaderSize)
    {
        QOR_WARNING("Bad binary texture format!");
        return 0;
    }
    const uint32_t pixelSize = bytecursor::LoadU32(data);
    // The header check above keeps the subtraction from wrapping, and a huge pixelSize cannot
    // overflow as it could in pixelSize + 128.
    if (pixelSize > m_nSize - kHeaderSize)
    {
        QOR_WARNING("Bad binary texture format!");
        return 0;
    }
    // A zero pixel size is only reported; the data is still taken and the texture code decides.
    if (pixelSize == 0)
        QOR_WARNING("Bad binary texture format!");

    m_pHeader = data;
    m_pPixelData = data + kHeaderSize;
    m_bCompressed = data[15] != 0;
    // The pixel size goes to one of the two fields and the other is zeroed.
    if (m_bCompressed)
    {
        m_nCompressedSize = pixelSize;
        m_nPlainSize = 0;
    }
    else
    {
        m_nPlainSize = pixelSize;
        m_nCompressedSize = 0;
    }
    m_pTrailingData = m_pPixelData + pixelSize;
    // A resource of 1000 bytes with 800 bytes of pixels has 1000 - 128 - 800 = 72 trailing bytes.
    m_nTrailingSize = m_nSize - kHeaderSize - pixelSize;
    m_bParsed = 1;
    return 1;
}

bool CResTXB::GetTextureInfo(int32_t* pWidth, int32_t* pHeight, int32_t* pFormat, uint32_t* pCompressedSize,
                             uint32_t* pPlainSize, uint32_t* pTrailingSize, uint8_t* pByte14,
                             uint32_t* pValue4, uint32_t* pValue16, uint8_t* pByte13) const
{
    if (!m_bParsed || !m_pHeader)
        return false;
    const uint8_t* h = m_pHeader;
    if (pWidth)
        *pWidth = bytecursor::LoadU16(h + 8);
    if (pHeight)
        *pHeight = bytecursor::LoadU16(h + 10);
    if (pFormat)
    {
        // The lowest set bit wins, so flags of 6 give format 3. Callers should preset *pFormat for
        // the case where none of the three is set.
        const uint8_t flags = h[12];
        if (flags & 0x1)
            *pFormat = 1;
        else if (flags & 0x2)
            *pFormat = 3;
        else if (flags & 0x4)
            *pFormat = 4;
    }
    if (pCompressedSize)
        *pCompressedSize = m_nCompressedSize;
    if (pPlainSize)
        *pPlainSize = m_nPlainSize;
    if (pTrailingSize)
        *pTrailingSize = m_nTrailingSize;
    if (pByte14)
        *pByte14 = h[14];
    if (pValue4)
        *pValue4 = bytecursor::LoadU32(h + 4);
    if (pValue16)
        *pValue16 = bytecursor::LoadU32(h + 16);
    if (pByte13)
        *pByte13 = h[13];
    return true;
}
