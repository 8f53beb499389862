/*
 * Forwards a resource object's calls to the global manager g_pResMan, passing the object itself,
 * so that loading, counting and caching are decided there. Without a manager each forwarder
 * answers a fixed value: null from Demand, -1 from Release, 0 from the others. OnResourceFreed and
 * OnResourceServiced only return 1 here, so a subclass with nothing to parse can leave them alone.
 */
#include "base/res.h"

#include "base/qorkeytable.h"
#include "base/qorresfile.h"
#include "base/qorresman.h"
#include "base/resref.h"

#include <cstdlib>

CRes::CRes() = default;

CRes::~CRes()
{
    if (g_pResMan)
    {
        g_pResMan->OnResDestroyed(this);
        return;
    }
    // No manager any more (it let go of every CRes when it went): only the block is ours to free.
    std::free(m_pBlock);
    m_pBlock = nullptr;
    m_pResource = nullptr;
}

void* CRes::Demand()
{
    return g_pResMan ? g_pResMan->Demand(this) : nullptr;
}

int32_t CRes::GetAsyncRequestId() const
{
    return -1;
}

int32_t CRes::IsAsyncReadPending() const
{
    return 0;
}

int CRes::OnResourceFreed()
{
    return 1;
}

int CRes::OnResourceServiced()
{
    return 1;
}

int CRes::Release()
{
    return g_pResMan ? g_pResMan->Release(this) : -1;
}

void CRes::GetResRefAndType(CResRef* pResRef, uint16_t* pResType) const
{
    // The two outputs are handled independently, so a caller may ask for just one.
    if (pResRef)
        *pResRef = m_pKeyEntry ? m_pKeyEntry->m_cResRef : CResRef();
    if (pResType)
        *pResType = m_pKeyEntry ? m_pKeyEntry->m_nResType : kResTypeInvalid;
}

int CRes::Request()
{
    return g_pResMan ? g_pResMan->Request(this) : 0;
}

int CRes::CancelRequest()
{
    return g_pResMan ? g_pResMan->CancelRequest(this) : 0;
}

int CRes::FreeIfUnused()
{
    return g_pResMan ? g_pResMan->FreeIfUnused(this) : 0;
}

int CRes::ReadRaw(uint32_t size, void* buffer)
{
    return g_pResMan ? g_pResMan->ReadRaw(this, size, buffer) : 0;
}
