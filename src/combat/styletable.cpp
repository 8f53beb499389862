/*
 * Builds one entry per row of the fighting-style table and serves lookups by row number. Load
 * empties the table, records the sources in m_Context, copies each loadable row into an entry and
 * passes it to AddStyle, which stores it and builds its move storage from that context; the shared
 * animation table is filled last. The lookups by style id go through GetRecord and fall back to a
 * neutral value when it finds nothing. Shared and SetShared work on a process-wide pointer to the
 * table in use.
 */
#include "combat/styletable.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qordebug.h"

#include <utility>

namespace
{

// Not owned: set by SetShared, and cleared by the destructor of the table it points at.
CStyleTable* g_pInstalledStyleTable = nullptr;

// The read's result is ignored: a cell it leaves untouched gives the 0 set beforehand.
int32_t StyleTableInt(const C2DA& table, int32_t row, int32_t column)
{
    int32_t value = 0;
    table.GetIntByIndex(row, column, value);
    return value;
}

float StyleTableFloat(const C2DA& table, int32_t row, int32_t column)
{
    float value = 0.0f;
    table.GetFloatByIndex(row, column, value);
    return value;
}

CResRef StyleTableResRef(const C2DA& table, int32_t row, int32_t column)
{
    CQorString text;
    return table.GetCell(row, column, text) ? CResRef(text) : CResRef();
}

} // namespace

CStyleTable::CStyleTable() : m_pSharedAnims(std::make_unique<CStyleAnimStorage>())
{
}

CStyleTable::CStyleTable(const C2DAManager& tables) : CStyleTable()
{
    Load(tables);
}

CStyleTable::~CStyleTable()
{
    // Otherwise Shared would go on returning a destroyed table.
    if (g_pInstalledStyleTable == this)
        g_pInstalledStyleTable = nullptr;
}

void CStyleTable::Load(const C2DAManager& tables)
{
    Load(tables.GetTable(kStyleTableIndex), tables.GetTable(kSourceTableIndex), tables.GetUseExcel() != 0);
}

void CStyleTable::Load(const C2DA* styles, const C2DA* sources, bool useExcel)
{
    Unload();
    // Set before the loop, since AddStyle hands this context to the storages it builds; the shared
    // table's address is already valid, though its contents come only at the end.
    m_Context = CStyleSourceContext{sources, useExcel, m_pSharedAnims.get()};

    const int32_t rows = styles != nullptr ? styles->GetRowCount() : 0;
    // The entries are made up front so that the index stays equal to the style id: when row 5 is
    // skipped below, entry 5 keeps its defaults and row 6 still lands in entry 6.
    m_aEntries.resize(size_t(rows > 0 ? rows : 0));
    for (int32_t i = 0; i < rows; ++i)
    {
        const C2DA& table = *styles;
        const int32_t kind = StyleTableInt(table, i, 15);
        if (kind == CStyleTableEntry::kRowKindNotLoaded)
            continue;
        CStyleTableEntry entry;
        entry.m_nNameStrRef = StyleTableInt(table, i, 1);
        entry.m_nDescStrRef = StyleTableInt(table, i, 2);
        entry.m_cIcon = StyleTableResRef(table, i, 3);
        entry.m_nWeaponCount = StyleTableInt(table, i, 5);
        entry.m_cWeaponModel = StyleTableResRef(table, i, 6);
        entry.m_nSecWeaponCount = StyleTableInt(table, i, 37);
        entry.m_cSecWeaponModel = StyleTableResRef(table, i, 38);
        entry.m_nDuration = StyleTableInt(table, i, 7);
        entry.m_fHealSpeed = StyleTableFloat(table, i, 23);
        entry.m_fChiHealCost = StyleTableFloat(table, i, 24);
        entry.m_cFirstResImage = StyleTableResRef(table, i, 8);
        entry.m_bChained = StyleTableInt(table, i, 9);
        entry.m_nCombatAIRow = StyleTableInt(table, i, 10);
        entry.m_nChiUnit = StyleTableInt(table, i, 12);
        entry.m_nColumn13 = StyleTableInt(table, i, 13);
        entry.m_fColumn14 = StyleTableFloat(table, i, 14);
        if (entry.m_fColumn14 <= 0.0f)
            entry.m_fColumn14 = 2.0f;
        entry.m_nRowKind = kind;
        entry.m_nCrustRow3 = StyleTableInt(table, i, 27);
        entry.m_nCrustRow1 = StyleTableInt(table, i, 16);
        entry.m_nCrustRow2 = StyleTableInt(table, i, 17);
        entry.m_nEvadeFlag = StyleTableInt(table, i, 20);
        entry.m_fColumn21 = StyleTableFloat(table, i, 21);
        entry.m_nColumn22 = StyleTableInt(table, i, 22);
        entry.m_nColumn25 = StyleTableInt(table, i, 25);
        entry.m_nColumn26 = StyleTableInt(table, i, 26);
        entry.m_cSecondResImage = StyleTableResRef(table, i, 40);
        entry.m_cThirdResImage = StyleTableResRef(table, i, 39);
        // Read by name: the column is an addition of this game's tables, after the numbered ones.
        if (int32_t suppress = 0; table.GetInt(i, "SuppressReward", suppress))
            entry.m_bSuppressReward = suppress;
        CQorString name;
        table.GetCell(i, 19, name);
        AddStyle(uint32_t(i), std::move(entry), StyleTableInt(table, i, 4), name);
    }

    // The shared animations are never chained themselves.
    m_pSharedAnims->Load(kSharedSourceRow, 0, CStyleSourceContext{sources, useExcel, nullptr});
}

void CStyleTable::Unload()
{
    // Styles go before the shared animations, so no chained storage is left when the table it may
    // point at is emptied.
    m_aEntries.clear();
    m_aEntries.shrink_to_fit();
    m_pSharedAnims->Unload();
    // Drops the pointer to the source table, which this class does not own; the shared animation
    // object itself lives on, empty.
    m_Context = CStyleSourceContext{nullptr, false, m_pSharedAnims.get()};
}

void CStyleTable::AddStyle(uint32_t index, CStyleTableEntry values, int32_t sourceRow, const CQorString& name)
{
    if (index >= m_aEntries.size())
    {
        QOR_ASSERT("CStyleTable::AddStyle: style index past the table");
        return;
    }
    CStyleTableEntry& entry = m_aEntries[index];
    entry = std::move(values);
    // Counting starts afresh, whatever count the passed values carry.
    entry.m_nUseCount = 0;
    entry.m_pStorage = std::make_unique<CStyleStorage>();
    // The chained flag comes from the entry because values has been moved from.
    entry.m_pStorage->Load(sourceRow, entry.m_bChained, name, m_Context);
}

void CStyleTable::SetEntry(uint32_t index, CStyleTableEntry entry)
{
    if (index >= kMaxStyles)
        return;
    // Growing can move the entries, so pointers from GetRecord may not outlive this call; the
    // storages they own stay where they are. With 1024 as the limit, 1023 is the last index
    // accepted.
    if (index >= m_aEntries.size())
        m_aEntries.resize(size_t(index) + 1);
    m_aEntries[index] = std::move(entry);
}

const CStyleTableEntry* CStyleTable::GetRecord(uint32_t index) const
{
    // The unsigned parameter makes one comparison enough: -1 arrives as 4294967295 and is refused
    // like an index past the end.
    return index < m_aEntries.size() ? &m_aEntries[index] : nullptr;
}

CStyleTableEntry* CStyleTable::GetRecord(uint32_t index)
{
    return index < m_aEntries.size() ? &m_aEntries[index] : nullptr;
}

const CStyleStorage* CStyleTable::GetStorage(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr ? entry->m_pStorage.get() : nullptr;
}

int32_t CStyleTable::GetStyleNameStrRef(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr ? entry->m_nNameStrRef : 0;
}

int32_t CStyleTable::GetStyleDescStrRef(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr ? entry->m_nDescStrRef : 0;
}

CResRef CStyleTable::GetStyleResRef(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr ? entry->m_cIcon : CResRef();
}

int32_t CStyleTable::GetStyleDuration(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr ? entry->m_nDuration : 0;
}

bool CStyleTable::IsRewardSuppressed(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr && entry->m_bSuppressReward != 0;
}

// A row that was not loaded answers 3, the default row kind, while an id outside the table answers
// 0.
int32_t CStyleTable::GetSchool(uint32_t index) const
{
    const CStyleTableEntry* entry = GetRecord(index);
    return entry != nullptr ? entry->m_nRowKind : 0;
}

CStyleTable& CStyleTable::Shared()
{
    static CStyleTable table;
    // The installed table is looked up on each call, so a reference kept by a caller does not
    // follow a later SetShared.
    return g_pInstalledStyleTable != nullptr ? *g_pInstalledStyleTable : table;
}

void CStyleTable::SetShared(CStyleTable* table)
{
    g_pInstalledStyleTable = table;
}
