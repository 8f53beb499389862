/*
 * Exposes a resource's bytes as its body: servicing points at them without copying, freeing clears
 * that pointer.
 */
#include "base/resbody.h"

int CResBody::OnResourceFreed()
{
    m_bParsed = 0;
    m_nBodySize = 0;
    m_pBody = nullptr;
    return 1;
}

int CResBody::OnResourceServiced()
{
    if (!m_pResource)
        return 0;
    if (m_bParsed)
        return 1;
    m_pBody = m_pResource;
    m_nBodySize = m_nSize;
    m_bParsed = 1;
    return 1;
}
