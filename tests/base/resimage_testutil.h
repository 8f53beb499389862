// Services an image resource directly over an exact-size copy of its bytes, so that any read past them
// is caught by the address sanitizer (the manager's blocks have spare room after the data).
#pragma once

#include "support/archivebuilder.h"

#include <cstring>
#include <memory>

template <class TRes> class DirectRes
{
public:
    ~DirectRes()
    {
        m_res.OnResourceFreed();
        m_res.m_pResource = nullptr;
    }
    int Service(const vesktest::Bytes& bytes)
    {
        m_buffer.reset(new uint8_t[bytes.size()]);
        if (!bytes.empty())
            std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
        m_res.m_pResource = m_buffer.get();
        m_res.m_nSize = static_cast<uint32_t>(bytes.size());
        return m_res.OnResourceServiced();
    }
    const uint8_t* Data() const { return m_buffer.get(); }
    TRes& Res() { return m_res; }

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    TRes m_res;
};
