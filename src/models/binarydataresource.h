// BinaryDataResource: the holder through which opaque compiled data blocks (resource type 11, "pvd") are
// loaded: the fighting styles' packed move and animation tables and the engine files of that extension.
//
// It names one resource, demands it on request, hands out its bytes and size while demanded, and gives the
// demand back when released or destroyed. A demand stamps type 11 and this holder in front of the data, so
// the engine's close callback can find the holder from the bare data pointer (ResolveHolderStamp).
#pragma once

#include "base/qordebug.h"
#include "base/qorresholder.h"
#include "base/resbody.h"

#include <cstdint>

constexpr uint16_t RESTYPE_PVD = 11;

// The resource object of a data block: its body is the whole data, with room for the stamp in front.
class CResPVD : public CResBody
{
public:
    CResPVD() { m_bPrefixSpace = 1; }
};

class BinaryDataResource : public CQorResHolder<CResPVD, RESTYPE_PVD>
{
public:
    explicit BinaryDataResource(const CResRef& name);
    ~BinaryDataResource() override;

    // 1 when the data is there (also when this holder already demands it), 0 when nothing is held or the
    // resource cannot be read.
    int32_t Demand();
    // Gives back this holder's demand; nothing when it holds none.
    void Release();

    bool IsDemanded() const { return m_bDemanded != 0; }
    // The bytes while demanded, else null and 0.
    const void* GetData() const;
    uint32_t GetSize() const;

private:
    int32_t m_bDemanded = 0;
};

// Kept in the header: the holder is small, and its users are few.

inline BinaryDataResource::BinaryDataResource(const CResRef& name)
{
    SetResRef(name, 0);
}

inline BinaryDataResource::~BinaryDataResource()
{
    Release();
}

inline int32_t BinaryDataResource::Demand()
{
    if (m_pRes == nullptr)
        return 0;
    if (m_bDemanded)
        return 1;
    void* data = m_pRes->Demand();
    if (data == nullptr)
        return 0;
    // Another holder demanding the same block would share the one stamp in front of it.
    QOR_ASSERT_IF(m_pRes->GetDemands() != 1, nullptr);
    Stamp(data, true, RESTYPE_PVD);
    m_bDemanded = 1;
    return 1;
}

inline void BinaryDataResource::Release()
{
    if (!m_bDemanded)
        return;
    m_bDemanded = 0;
    ClearStamps();
    if (m_pRes)
        m_pRes->Release();
}

inline const void* BinaryDataResource::GetData() const
{
    return m_bDemanded && m_pRes ? m_pRes->m_pResource : nullptr;
}

inline uint32_t BinaryDataResource::GetSize() const
{
    return m_bDemanded && m_pRes ? m_pRes->m_nSize : 0;
}
