/*
 * Reallocates an owned byte block to an exact size, replacing the old block only once the new one
 * exists.
 */
#include "base/bytebuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

CByteBuffer::~CByteBuffer()
{
    delete[] m_pData;
}

bool CByteBuffer::Resize(int32_t n)
{
    if (n < 0)
        return false;
    if (n == 0)
    {
        delete[] m_pData;
        m_pData = nullptr;
        m_nCapacity = 0;
        return true;
    }
    uint8_t* block = new (std::nothrow) uint8_t[static_cast<size_t>(n)];
    if (block == nullptr)
        return false;
    // m_nSize is the owner's figure; never copy more than the old block holds.
    int32_t keep = std::min({n, m_nSize, m_nCapacity});
    // Growing from 4 used bytes to 16 copies 4; a first Resize copies none, since the capacity is
    // 0.
    if (keep > 0)
        std::memcpy(block, m_pData, static_cast<size_t>(keep));
    delete[] m_pData;
    m_pData = block;
    m_nCapacity = n;
    return true;
}
