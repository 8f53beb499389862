// CByteBuffer: a small growable byte block whose owner keeps the used size itself.
#pragma once

#include <cstdint>

class CByteBuffer
{
public:
    CByteBuffer() = default;
    ~CByteBuffer();

    CByteBuffer(const CByteBuffer&) = delete;
    CByteBuffer& operator=(const CByteBuffer&) = delete;

    // n > 0: a new block of n bytes keeping the first min(n, m_nSize) bytes; false (and the old block
    // kept) when the allocation fails or n is negative. n == 0 frees the block. m_nSize is not changed.
    bool Resize(int32_t n);

    uint8_t* m_pData = nullptr;
    // Bytes the owner uses; set by the owner.
    int32_t m_nSize = 0;
    int32_t m_nCapacity = 0;
};
