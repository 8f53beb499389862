// A creature's style levels: the default style of a creature that knows none, and the rebuild of a style
// whose chosen upgrades are not applied yet, from its level-up table (a worksheet when one may be read,
// else a 2DA) and the advancement table.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "base/2damanager.h"
#include "combat/styledescriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
using creaturetest::ScopedRulesTables;

constexpr int32_t kLevelledStyle = 2;
constexpr int32_t kWorkbookStyle = 3;

class CreatureStyleLevelsTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_savedNoExcel = g_bNoExcel;
        // Workbooks may be read: the level-up index decides per style.
        g_bNoExcel = 0;
        const std::string folder = m_dir.Join("override");
        m_rules = std::make_unique<ScopedRulesTables>(folder);

        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "StyleSuper"};
        appearance.Row({"monk", "2"});
        appearance.Row({"plain", "****"});
        m_rules->Put(3, appearance);

        // Column 4 of a style's row is its row of the level-up index.
        vesktest::TwoDATable styles;
        styles.columns = {"Label", "a", "b", "c", "LevelUpIndex"};
        styles.Row({"none", "0", "0", "0", "0"});
        styles.Row({"one", "0", "0", "0", "0"});
        styles.Row({"levelled", "0", "0", "0", "0"});
        styles.Row({"workbook", "0", "0", "0", "1"});
        m_rules->Put(18, styles);

        // Row 1 asks for a worksheet of a workbook that is not there: its 2DA stands in.
        vesktest::TwoDATable index;
        index.columns = {"UseExcel", "Workbook", "LevelUpWorksheet", "LevelUp2DA"};
        index.Row({"0", "****", "****", "lvl_test"});
        index.Row({"1", "nosuchbook", "levels", "lvl_test"});
        m_rules->Put(77, index);

        // Level L is row L - 1; choice j names its upgrade in column j + 2.
        vesktest::TwoDATable levels;
        levels.columns = {"Label", "Points", "C1", "C2", "C3", "C4", "C5"};
        levels.Row({"l1", "0", "10", "11", "12", "13", "14"});
        levels.Row({"l2", "0", "20", "21", "22", "23", "24"});
        vesktest::WriteFile(folder + "/lvl_test.2da", vesktest::Build2DAText(levels));

        // Upgrades 10, 11 and 21 set a flag each (column 12) and the weapon count (column 14).
        vesktest::TwoDATable advancement;
        for (int c = 0; c < 16; ++c)
            advancement.columns.push_back("c" + std::to_string(c));
        for (int r = 0; r < 25; ++r)
        {
            std::vector<std::string> row(16, "****");
            row[0] = "u" + std::to_string(r);
            if (r == 10 || r == 11 || r == 21)
            {
                row[12] = std::to_string(r == 10 ? 1 : r == 11 ? 4 : 2);
                row[14] = std::to_string(r % 10);
            }
            advancement.Row(row);
        }
        m_rules->Put(87, advancement);
        m_rules->Load();
    }
    void TearDown() override
    {
        m_rules.reset();
        g_bNoExcel = m_savedNoExcel;
        CreatureFixture::TearDown();
    }

    CCreature* Creature(int32_t appearance)
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        pCreature->SetAppearanceOverride(appearance);
        pCreature->m_lstStyles.clear();
        pCreature->m_nCurrentStyleIndex = -1;
        return pCreature;
    }
    // A known style as a blueprint gives it: its choices, its level, and whether they are still to apply.
    static CStyleDescriptor& Give(CCreature* pCreature, int32_t id, uint64_t choices, uint8_t level, int32_t pending)
    {
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->m_nStyleId = id;
        pStyle->m_nLevelInfo = choices;
        pStyle->m_nStyleLevel = level;
        pStyle->m_nFirstLoad = pending;
        // Not a value of the style table: a reload puts 1.0 back.
        pStyle->m_aFactors[CStyleDescriptor::kChiOpp] = 0.25f;
        pCreature->m_lstStyles.push_back(std::move(pStyle));
        pCreature->m_nCurrentStyleIndex = 0;
        return *pCreature->m_lstStyles.back();
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    int32_t m_savedNoExcel = 1;
};

// Bits 0 and 6: choice 0 of level 1 (upgrade 10, column 2 of row 0), then choice 1 of level 2 (upgrade 21,
// column 3 of row 1). The later upgrade's weapon count wins; both flags stay; the level grows by two.
TEST_F(CreatureStyleLevelsTest, ChosenUpgradesApplyInLevelOrderAndRaiseTheLevel)
{
    const uint64_t choices = (uint64_t(1) << 0) | (uint64_t(1) << 6);
    for (const int32_t id : {kLevelledStyle, kWorkbookStyle})
    {
        SCOPED_TRACE(id == kLevelledStyle ? "the 2DA" : "the missing workbook's 2DA");
        CCreature* pCreature = Creature(0);
        CStyleDescriptor& style = Give(pCreature, id, choices, 1, 1);
        pCreature->ApplyStyleLevelUps();
        EXPECT_EQ(style.m_nAdvanceInfo, 1u | 2u);
        EXPECT_EQ(style.m_nWeaponCount, 1);
        EXPECT_EQ(style.m_nStyleLevel, 3);
        EXPECT_EQ(style.m_nLevelInfo, choices);
        EXPECT_EQ(style.m_nFirstLoad, 0);
        EXPECT_FLOAT_EQ(style.m_aFactors[CStyleDescriptor::kChiOpp], 1.0f) << "reloaded from the tables";

        // Applied once: a second pass leaves the style alone.
        style.m_aFactors[CStyleDescriptor::kChiOpp] = 0.25f;
        pCreature->ApplyStyleLevelUps();
        EXPECT_EQ(style.m_nStyleLevel, 3);
        EXPECT_FLOAT_EQ(style.m_aFactors[CStyleDescriptor::kChiOpp], 0.25f);
    }
}

TEST_F(CreatureStyleLevelsTest, OnlyPendingEnabledStylesAreRebuilt)
{
    CCreature* pCreature = Creature(0);
    CStyleDescriptor& saved = Give(pCreature, kLevelledStyle, 1, 2, 0);
    CStyleDescriptor& disabled = Give(pCreature, kLevelledStyle, 1, 1, 1);
    disabled.Disable();
    CStyleDescriptor& pending = Give(pCreature, 1, uint64_t(1) << 1, 1, 1);
    pCreature->ApplyStyleLevelUps();
    EXPECT_FLOAT_EQ(saved.m_aFactors[CStyleDescriptor::kChiOpp], 0.25f);
    EXPECT_EQ(saved.m_nStyleLevel, 2);
    EXPECT_FLOAT_EQ(disabled.m_aFactors[CStyleDescriptor::kChiOpp], 0.25f);
    EXPECT_EQ(disabled.m_nFirstLoad, 1);
    EXPECT_EQ(pending.m_nAdvanceInfo, 4u) << "upgrade 11";
    EXPECT_EQ(pending.m_nStyleLevel, 2);
}

TEST_F(CreatureStyleLevelsTest, AStylelessCreatureTakesItsAppearancesStyleOrStyleZero)
{
    for (const auto& [appearance, style] : {std::pair{0, kLevelledStyle}, std::pair{1, 0}})
    {
        SCOPED_TRACE(appearance);
        CCreature* pCreature = Creature(appearance);
        pCreature->InitStyles();
        ASSERT_EQ(pCreature->GetStyleCount(), 1);
        EXPECT_EQ(pCreature->GetCurrentStyleId(), style);
        EXPECT_EQ(pCreature->GetCurrentStyleLevel(), 1);
        EXPECT_EQ(int32_t(pCreature->m_nPreviousStyleId), -1);
        EXPECT_EQ(pCreature->m_lstStyles[0]->m_nFirstLoad, 0) << "and its level-ups are applied";
    }
}

} // namespace
