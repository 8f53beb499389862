/*
 * Lends out a model's bytes between DemandAndStamp and Release, with one demanded flag gating the
 * data, the size and the give-back.
 */
#include "base/modelresholder.h"

CModelResHolder::CModelResHolder(const CResRef& name, int32_t request)
{
    SetResRef(name, request);
}

CModelResHolder::~CModelResHolder()
{
    Release();
}

bool CModelResHolder::DemandAndStamp()
{
    if (!m_pRes)
        return false;
    void* data = m_pRes->Demand();
    if (!data)
        return false;
    Stamp(data, true, RESTYPE_MDL);
    m_bDemanded = 1;
    return true;
}

void CModelResHolder::Release()
{
    // Makes a repeated call do nothing, so the destructor can safely follow an explicit Release.
    if (!m_bDemanded)
        return;
    m_bDemanded = 0;
    ClearStamps();
    if (m_pRes)
        m_pRes->Release();
}

void* CModelResHolder::GetData() const
{
    return m_bDemanded && m_pRes ? m_pRes->m_pResource : nullptr;
}

uint32_t CModelResHolder::GetSize() const
{
    return m_bDemanded && m_pRes ? m_pRes->m_nSize : 0;
}
