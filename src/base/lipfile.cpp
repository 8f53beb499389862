/*
 * Loads one lip-sync table, from text or binary data, into a holder that owns its arrays. Load
 * demands the resource, has BuildLipSyncTable fill a local table and takes the arrays over from
 * it. Unload reverses this, and m_bLoaded tells it whether there is a demand to give back.
 */
#include "base/lipfile.h"

#include "base/lipsyncdata.h"

#include <vector>

bool BuildLipSyncTable(const CResBody& res, bool binary, CLipSyncData& table)
{
    const uint8_t* body = static_cast<const uint8_t*>(res.GetBody());
    const uint32_t size = res.GetBodySize();
    if (!body)
        return false;
    if (binary)
        return table.Copy(body, size) != 0;
    // The text parser writes line terminators into what it reads; the cached body stays as read.
    std::vector<char> text(body, body + size);
    return table.ParseText(text.data(), text.data() + text.size()) != 0;
}

template <class TRes, uint16_t kType, bool kBinary>
bool CLipSyncHolder<TRes, kType, kBinary>::Load(const CResRef& name)
{
    Unload();
    this->SetResRef(name, 0);
    TRes* res = this->GetResource();
    if (!res || !res->Demand())
        return false;
    CLipSyncData table;
    if (!BuildLipSyncTable(*res, kBinary, table))
    {
        // m_bLoaded is still 0, so Unload would skip this demand; it has to be returned here.
        res->Release();
        return false;
    }
    m_nFrameCount = table.GetKeyCount();
    m_fDuration = table.GetDuration();
    m_pKeys = table.TakeKeys();
    m_pAngles = table.TakeAngles();
    m_bLoaded = 1;
    return true;
}

template <class TRes, uint16_t kType, bool kBinary> void CLipSyncHolder<TRes, kType, kBinary>::Unload()
{
    if (!m_bLoaded)
        return;
    if (this->m_pRes)
        this->m_pRes->Release();
    m_pKeys.reset();
    m_pAngles.reset();
    m_nFrameCount = 0;
    m_fDuration = 0.0f;
    m_bLoaded = 0;
}

// The header declares both instantiations extern, so they must be defined here for users of the
// holders to link.
template class CLipSyncHolder<CResLIP, RESTYPE_LIP, false>;
template class CLipSyncHolder<CResBIP, RESTYPE_BIP, true>;
