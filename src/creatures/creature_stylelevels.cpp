// A creature's style levels: the default style of a creature that knows none, and the rebuild of every
// style whose chosen upgrades have not been applied yet. A style's upgrades are recorded as a mask of five
// choices per level (levels 1 to 12); its level-up table names the upgrade of each choice, and the
// advancement table says what an upgrade changes.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qordebug.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"

#include <memory>

namespace
{
constexpr int32_t kLevelAppearanceTable = 3;
constexpr int32_t kLevelStyleTable = 18;
constexpr int32_t kLevelUpIndexTable = 77;
constexpr int32_t kAdvancementTable = 87;
// Column of the style table naming the style's row of the level-up index table.
constexpr int32_t kLevelUpRowColumn = 4;
// The level-up table: row L - 1 is level L; choice j of a level names its upgrade in column j + 2.
constexpr int32_t kUpgradeLevels = 12;
constexpr int32_t kChoicesPerLevel = 5;
constexpr int32_t kFirstChoiceColumn = 2;
// Columns of the advancement table.
constexpr int32_t kAdvanceFlagsColumn = 12;
constexpr int32_t kAdvanceWeaponColumn = 13;
constexpr int32_t kAdvanceWeaponCountColumn = 14;
constexpr int32_t kAdvanceSecWeaponCountColumn = 15;
constexpr int32_t kAdvanceEffectColumns[3] = {3, 6, 9};

const C2DA* LevelRulesTable(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

bool StyleLevelExcelAllowed()
{
    const C2DAManager* pManager = g_pRules != nullptr ? g_pRules->Get2DAManager() : nullptr;
    return pManager != nullptr && pManager->GetUseExcel() != 0;
}

} // namespace

std::unique_ptr<C2DA> CCreature::LoadStyleLevelUpTable(int32_t styleId)
{
    int32_t indexRow = -1;
    const C2DA* pStyles = LevelRulesTable(kLevelStyleTable);
    if (pStyles != nullptr)
        pStyles->GetIntByIndex(styleId, kLevelUpRowColumn, indexRow);
    const C2DA* pIndex = LevelRulesTable(kLevelUpIndexTable);
    int32_t useExcel = 0;
    if (pIndex != nullptr)
        pIndex->GetInt(indexRow, "UseExcel", useExcel);

    auto pTable = std::make_unique<C2DA>();
    if (StyleLevelExcelAllowed() && useExcel != 0)
    {
        CQorString workbook;
        CQorString worksheet;
        pIndex->GetString(indexRow, "Workbook", workbook);
        pIndex->GetString(indexRow, "LevelUpWorksheet", worksheet);
        if (pTable->LoadFromExcel(workbook, worksheet))
            return pTable;
    }
    CQorString name;
    if (pIndex != nullptr)
        pIndex->GetString(indexRow, "LevelUp2DA", name);
    if (name.IsEmpty())
        return pTable;
    auto pNamed = std::make_unique<C2DA>(CResRef(name.CStr()), 0);
    if (!pNamed->Load2DArray())
    {
        CQorString warning;
        warning.Format("CCreature::ApplyStyleLevelUps(): level-up table '%s' of style %d did not load", name.CStr(),
                       styleId);
        QOR_WARNING(warning.CStr());
    }
    return pNamed;
}

void CCreature::InitStyles()
{
    if (m_nCurrentStyleIndex == -1)
    {
        int32_t style = 0;
        const C2DA* pTable = LevelRulesTable(kLevelAppearanceTable);
        const bool hasAppearance = m_pStaticCResObject != nullptr || GetAppearanceOverride() >= 0;
        if (!hasAppearance || pTable == nullptr || !pTable->GetInt(GetAppearanceType(), "StyleSuper", style))
            style = 0;
        AddStyle(style, 1);
        m_nPreviousStyleId = 0xFFFFFFFFu;
        m_nCurrentStyleIndex = FindKnownStyle(style);
        // The id goes with the index: the style's own movement and crusts read it.
        if (m_nCurrentStyleIndex >= 0)
            m_nCurrentStyleId = uint32_t(style);
    }
    ApplyStyleLevelUps();
}

void CCreature::ApplyStyleLevelUps()
{
    for (const std::unique_ptr<CStyleDescriptor>& pEntry : m_lstStyles)
    {
        // "FirstLoad" marks a descriptor whose upgrades were not applied yet (one from a blueprint or just
        // learnt); a saved one carries them applied.
        if (pEntry == nullptr || pEntry->m_nStyleId < 0 || pEntry->m_nFirstLoad == 0)
            continue;
        CStyleDescriptor& style = *pEntry;
        // The choices are taken before the reload, which starts the record afresh (level 1, no choices);
        // taken after it there would be none to apply.
        const CStyleData saved = style;
        style.Load(saved.m_nStyleId, saved.m_nStyleLevel, saved.m_nSchool, GetAppearanceType());
        std::unique_ptr<C2DA> pTable = LoadStyleLevelUpTable(saved.m_nStyleId);
        style.m_nLevelInfo = 0;
        ApplyLevelUpRows(style, saved, *pTable);
        // The reload starts at level 1 and each upgrade adds one; a record that states a higher level (a
        // blueprint's fighter, levelled without choices) keeps it.
        if (style.m_nStyleLevel < saved.m_nStyleLevel)
            style.m_nStyleLevel = saved.m_nStyleLevel;
        style.m_nFirstLoad = 0;
    }
}

void CCreature::ApplyLevelUpRows(CStyleDescriptor& style, const CStyleData& saved, const C2DA& table)
{
    int32_t applied = 0;
    for (int32_t level = 1; level <= kUpgradeLevels; ++level)
    {
        for (int32_t choice = 0; choice < kChoicesPerLevel; ++choice)
        {
            const uint64_t bit = uint64_t(1) << (kChoicesPerLevel * (level - 1) + choice);
            if ((saved.m_nLevelInfo & bit) == 0 || (style.m_nLevelInfo & bit) != 0)
                continue;
            int32_t upgrade = 0;
            table.GetIntByIndex(level - 1, kFirstChoiceColumn + choice, upgrade);
            ApplyStyleAdvancement(style, upgrade);
            ++applied;
        }
    }
    // Each upgrade was a level gained.
    const int32_t level = int32_t(style.m_nStyleLevel) + applied;
    style.m_nStyleLevel = uint8_t(level > 255 ? 255 : level);
    style.m_nLevelInfo = saved.m_nLevelInfo;
}

void CCreature::ApplyStyleAdvancement(CStyleDescriptor& style, int32_t row)
{
    const C2DA* pTable = LevelRulesTable(kAdvancementTable);
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount())
        return;
    int32_t value = 0;
    if (pTable->GetIntByIndex(row, kAdvanceFlagsColumn, value))
        style.m_nAdvanceInfo |= uint32_t(value);
    // An upgrade may arm the style: how many weapons it draws, of which model, and its second weapons.
    if (pTable->GetIntByIndex(row, kAdvanceWeaponCountColumn, value))
        style.m_nWeaponCount = value;
    if (pTable->GetIntByIndex(row, kAdvanceSecWeaponCountColumn, value))
        style.m_nSecWeaponCount = value;
    CQorString weapon;
    if (pTable->GetCell(row, kAdvanceWeaponColumn, weapon))
        style.m_sWeaponRef = weapon;

    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr)
        return;
    for (const int32_t column : kAdvanceEffectColumns)
    {
        int32_t effectRow = 0;
        float amount = 0.0f;
        int32_t flag = 0;
        pTable->GetIntByIndex(row, column, effectRow);
        pTable->GetFloatByIndex(row, column + 1, amount);
        pTable->GetIntByIndex(row, column + 2, flag);
        if (effectRow <= 0)
            continue;
        CGameEffect* pEffect = pCampaign->CreateGameEffect(effectRow, 0);
        if (pEffect == nullptr)
            continue;
        pEffect->SetInteger(0, style.m_nStyleId);
        pEffect->SetFloat(0, amount);
        if (flag != 0)
            pEffect->m_nRowIndex = row;
        ApplyEffect(pEffect, 0, 0);
    }
}
