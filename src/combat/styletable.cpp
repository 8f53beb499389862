#include "combat/styletable.h"

#include "base/qortable.h"

#include <algorithm>
#include <cstdlib>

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
    // A record made without a school takes the one the table gives its row.
    if (record.m_nSchool == 0 && styleId < m_aSchools.size())
        m_aRecords[styleId].m_nSchool = m_aSchools[styleId];
}

void CStyleTable::LoadSchools(const CQorTable& styles)
{
    m_aSchools.assign(size_t(std::clamp(styles.GetRowCount(), 0, int32_t(kMaxStyles))), 0);
    CQorString cell;
    for (size_t row = 0; row < m_aSchools.size(); ++row)
        if (styles.GetCell(int32_t(row), kSchoolColumn, cell))
            m_aSchools[row] = int32_t(std::strtol(cell.CStr(), nullptr, 0));
    for (size_t id = 0; id < m_aRecords.size() && id < m_aSchools.size(); ++id)
        m_aRecords[id].m_nSchool = m_aSchools[id];
}

int32_t CStyleTable::GetSchool(uint32_t styleId) const
{
    if (const CStyleRecord* pRecord = GetRecord(styleId))
        return pRecord->m_nSchool;
    return styleId < m_aSchools.size() ? m_aSchools[styleId] : 0;
}
