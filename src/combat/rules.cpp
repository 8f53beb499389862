#include "combat/rules.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorstring.h"

#include <algorithm>

CRules* g_pRules = nullptr;

CRules::CRules() = default;

CRules::~CRules()
{
    Shutdown();
    if (g_pRules == this)
        g_pRules = nullptr;
}

int32_t CRules::Initialize()
{
    Shutdown();
    // Without the reputation table every pair reads as neutral; the game still runs.
    if (!m_Factions.Load())
        D3DLogPrintf("CRules::Initialize: no faction table\n");
    m_AnimationContainer.Clear();
    m_FocusEffects.LoadFocusEffects();
    m_GemRules.Load();
    m_aVisualEffectIndex.clear();

    m_p2DAManager = new C2DAManager();
    const int32_t loaded = m_p2DAManager->LoadTables();

    BuildVisualEffectIndex();
    m_AnimationContainer.Load();
    return loaded;
}

void CRules::Shutdown()
{
    if (m_p2DAManager)
    {
        m_p2DAManager->UnloadTables();
        delete m_p2DAManager;
        m_p2DAManager = nullptr;
    }
    m_FocusEffects.FreeFocusEffects();
    m_aVisualEffectIndex.clear();
    CGemRules::FreeRecipes();
    m_AnimationContainer.Clear();
    m_Factions.Clear();
}

C2DA* CRules::GetTable(int32_t index) const
{
    return m_p2DAManager ? m_p2DAManager->GetTable(index) : nullptr;
}

C2DA* CRules::GetAppearanceTable() const
{
    if (!m_p2DAManager || m_p2DAManager->GetTableCount() <= 3)
    {
        QOR_ASSERT("CRules::GetAppearanceTable(): no appearance table");
        return nullptr;
    }
    return m_p2DAManager->GetTable(3);
}

void CRules::BuildVisualEffectIndex()
{
    m_aVisualEffectIndex.clear();
    if (!m_p2DAManager || m_p2DAManager->GetTableCount() <= kVisualEffectTable)
    {
        QOR_ASSERT("CRules::BuildVisualEffectIndex(): no visual effect table");
        return;
    }
    const C2DA* pTable = m_p2DAManager->GetTable(kVisualEffectTable);
    if (pTable == nullptr)
        return;
    CQorString label;
    const int32_t rows = pTable->GetRowCount();
    m_aVisualEffectIndex.reserve(size_t(std::max(rows, 0)));
    for (int32_t row = 0; row < rows; ++row)
    {
        pTable->GetRowLabel(row, label);
        // The id is the label read as a number (text that is not one reads as 0), not the row.
        const int32_t id = label.AsInt();
        const auto at = std::lower_bound(
            m_aVisualEffectIndex.begin(), m_aVisualEffectIndex.end(), id,
            [](const VisualEffectIndexEntry& entry, int32_t key) { return entry.m_nEffectId < key; });
        if (at != m_aVisualEffectIndex.end() && at->m_nEffectId == id)
        {
            CQorString message;
            message.Format("Duplicate effectids %d on rows %d and %d of the visual effect 2da", id, at->m_nRow, row);
            QOR_ASSERT(message.CStr());
            continue;
        }
        m_aVisualEffectIndex.insert(at, VisualEffectIndexEntry{id, row});
    }
}

int32_t CRules::GetVisualEffectRow(int32_t effectId) const
{
    size_t low = 0;
    size_t high = m_aVisualEffectIndex.size();
    while (low < high)
    {
        const size_t mid = (low + high) / 2;
        const VisualEffectIndexEntry& entry = m_aVisualEffectIndex[mid];
        if (effectId < entry.m_nEffectId)
            high = mid;
        else if (effectId > entry.m_nEffectId)
            low = mid + 1;
        else
            return entry.m_nRow;
    }
    return -1;
}

int32_t CRules::RollDice(int32_t dice, int32_t sides) const
{
    // A side count of 0 (or one that would wrap to it) would divide by zero; no caller asks for it.
    if (sides < 1 || sides > 255)
    {
        QOR_WARNING_F("CRules::RollDice: %d sides is not a die", sides);
        return 0;
    }
    const int32_t count = dice & 0xFF;
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t value = g_pQorBase != nullptr ? g_pQorBase->Random() : 0;
        total += value % sides + 1;
    }
    return total;
}

int32_t CRules::GetExperienceForLevel(int32_t level) const
{
    const int32_t row = level & 0xFF;
    const C2DA* pTable = GetTable(kExperienceTable);
    if (pTable == nullptr || row >= pTable->GetRowCount())
        return kExperienceBeyondTable;
    int32_t experience = 0;
    if (!pTable->GetIntByIndex(row, 0, experience))
        experience = 0;
    return experience;
}
