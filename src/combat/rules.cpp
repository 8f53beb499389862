#include "combat/rules.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "combat/styletable.h"

#include <cstdlib>

namespace
{
// The fighting-style table among the numbered tables.
constexpr int32_t kStyleTableIndex = 18;
} // namespace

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
    m_p2DAManager = new C2DAManager();
    const int32_t loaded = m_p2DAManager->LoadTables();
    if (const C2DA* pStyles = m_p2DAManager->GetTableCount() > kStyleTableIndex ? GetTable(kStyleTableIndex) : nullptr)
        CStyleTable::Shared().LoadSchools(*pStyles);
    // Without the reputation table every pair reads as neutral; the game still runs.
    if (!m_Factions.Load())
        D3DLogPrintf("CRules::Initialize: no faction table\n");
    return loaded;
}

void CRules::Shutdown()
{
    m_Factions.Clear();
    if (!m_p2DAManager)
        return;
    m_p2DAManager->UnloadTables();
    delete m_p2DAManager;
    m_p2DAManager = nullptr;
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

int32_t CRules::GetVisualEffectRow(int32_t id) const
{
    const C2DA* pTable = GetTable(7);
    if (pTable == nullptr)
        return -1;
    CQorString label;
    for (int32_t row = 0; row < pTable->GetRowCount(); row++)
    {
        // A label that is no number names no effect (an empty label would otherwise read as id 0).
        if (!pTable->GetRowLabel(row, label) || label.IsEmpty())
            continue;
        char* end = nullptr;
        const long value = std::strtol(label.CStr(), &end, 10);
        if (end != label.CStr() && *end == '\0' && value == id)
            return row;
    }
    return -1;
}
