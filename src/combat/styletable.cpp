#include "combat/styletable.h"

CStyleTable& CStyleTable::Shared()
{
    static CStyleTable table;
    return table;
}

const CStyleRecord* CStyleTable::GetRecord(uint32_t styleId) const
{
    return styleId < m_aRecords.size() ? &m_aRecords[styleId] : nullptr;
}

void CStyleTable::SetRecord(uint32_t styleId, const CStyleRecord& record)
{
    if (styleId >= kMaxStyles)
        return;
    if (styleId >= m_aRecords.size())
        m_aRecords.resize(size_t(styleId) + 1);
    m_aRecords[styleId] = record;
}
