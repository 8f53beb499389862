// The sample game's rules data as the running program reads it: the experience table, the visual-effect
// index, the gem recipes, the focus effects and the marsh's hostile faction, and the character record's
// experience query.
#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/styletable.h"
#include "combat/rules.h"
#include "frontend/frontendhost.h"

#include "app/sampleapp_fixture.h"

namespace
{

class RulesSampleEndToEnd : public vesktest::SampleAppTest
{
};

TEST_F(RulesSampleEndToEnd, TheSampleTablesReachTheRulesObject)
{
    ASSERT_NE(g_pRules, nullptr);
    const CRules& rules = *g_pRules;

    const C2DA* experience = rules.GetTable(CRules::kExperienceTable);
    ASSERT_NE(experience, nullptr);
    EXPECT_EQ(rules.GetExperienceForLevel(1), 0);
    EXPECT_EQ(rules.GetExperienceForLevel(2), 500);
    EXPECT_EQ(rules.GetExperienceForLevel(experience->GetRowCount()), 2147483647);
    uint32_t needed = 0;
    ASSERT_TRUE(GetFrontEndHost().GetExperienceForLevel(3, needed));
    EXPECT_EQ(needed, 1500u) << "the character record asks the rules";

    EXPECT_EQ(rules.GetVisualEffectRow(1), 0);
    EXPECT_EQ(rules.GetVisualEffectRow(3), 2);
    EXPECT_EQ(CGemRules::GetRecipeCount(), 3);
    EXPECT_EQ(rules.GetFocusEffects().GetCount(), 3);

    // Faction 9 of the marsh: hostile to the player (row 0), friends with faction 2 both ways.
    const CFactions& factions = rules.GetFactions();
    EXPECT_EQ(factions.GetColumnCount(), factions.GetRowCount()) << "the sample table is square";
    EXPECT_EQ(factions.GetReputation(9, 0), 0);
    EXPECT_EQ(factions.GetReputation(9, 9), 100);
    EXPECT_EQ(factions.GetReputation(9, 2), 100);
    EXPECT_EQ(factions.GetReputation(2, 9), 100);
}

// The henchman roster names a companion's mode from column 7 of the mode table (80), by the mode row of
// the companion's table (84) column 2; the style table's gains are all announced on the rewards panel.
TEST_F(RulesSampleEndToEnd, EveryCompanionsModeHasANameAndEveryStyleGainIsAnnounced)
{
    ASSERT_NE(g_pRules, nullptr);
    const C2DA* companions = g_pRules->GetTable(84);
    const C2DA* modes = g_pRules->GetTable(80);
    ASSERT_NE(companions, nullptr);
    ASSERT_NE(modes, nullptr);
    int32_t named = 0;
    for (int32_t row = 0; row < companions->GetRowCount(); ++row)
    {
        CQorString base;
        if (!companions->GetCell(row, 1, base) || base.IsEmpty())
            continue;
        ++named;
        const int32_t mode = companions->GetIntOrZero(row, 2);
        ASSERT_LT(mode, modes->GetRowCount()) << "companion " << row;
        const int32_t name = modes->GetIntOrZero(mode, 7);
        EXPECT_NE(name, 0) << "companion " << row;
        CQorString text;
        g_pQorBase->GetTlkTable()->FetchString(text, name, 0, 0);
        EXPECT_FALSE(text.IsEmpty()) << "companion " << row << " mode " << mode;
    }
    EXPECT_EQ(named, 2) << "Reed and Wren";

    const CStyleTable& styles = CStyleTable::Shared();
    ASSERT_GT(styles.GetEntryCount(), 0u);
    for (uint32_t style = 0; style < styles.GetEntryCount(); ++style)
        EXPECT_FALSE(styles.IsRewardSuppressed(style)) << style;
}

} // namespace
