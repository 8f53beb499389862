// A creature's fighting styles: switching out of a fight and through the queue, the list queries, removing
// styles, going back to the previous style, temporary styles, the chi a style costs and the damage factors
// of the current style.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "combat/combatservices.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "combat/combatanimqueue.h"
#include "creatures/playercreature.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "objects/ingamepanels.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;

// With this status an unforced switch answers 1 and yet leaves the current style as it was. A
// forced switch goes through.
constexpr int kStatusSwitchHeld = 29;
// Unlike 29, this status also stops a forced switch, again with 1 as the answer.
constexpr int kStatusSwitchRefused = 49;
// Its parameter is added to the health damage after scaling, so a parameter of 6 turns a blow of 4
// into 10.
constexpr int kStatusExtraDamage = 91;

// One style to teach. A duration of 0 makes an ordinary style, and a duration above 0 makes a
// temporary one with that many uses.
struct StyleSpec
{
    int32_t id;
    int32_t duration;
    uint8_t level;
};

// Counts the combat AI restarts the style code asks for.
class CountingServices : public ICombatServices
{
public:
    void RestartCombatAI(CCreature& /*creature*/) override { ++m_nRestarts; }
    // The count is never reset, so the test compares running totals: a value that stays the same
    // means that no restart was asked for.
    int m_nRestarts = 0;
};

class CreatureStylesTest : public creaturetest::CreatureFixture
{
protected:
    // Gives the creature the styles in order, the first current, no previous style.
    static void Teach(CCreature* pCreature, const std::vector<StyleSpec>& styles)
    {
        // The list is replaced rather than extended, so a test may teach the same creature again,
        // as several below do.
        pCreature->m_lstStyles.clear();
        for (const StyleSpec& spec : styles)
        {
            auto pStyle = std::make_unique<CStyleDescriptor>();
            pStyle->m_nStyleId = spec.id;
            pStyle->m_nDuration = spec.duration;
            pStyle->m_nStyleLevel = spec.level;
            pCreature->m_lstStyles.push_back(std::move(pStyle));
        }
        pCreature->m_nCurrentStyleIndex = 0;
        // The creature keeps its current style both as a list index and as an id, and the two must
        // agree. With an empty list the index is still 0 and the id becomes the unsigned form of
        // -1.
        pCreature->m_nCurrentStyleId = uint32_t(styles.empty() ? -1 : styles[0].id);
        // All bits set means that there is no previous style; cast to int32_t it reads as -1.
        pCreature->m_nPreviousStyleId = 0xFFFFFFFFu;
        pCreature->m_nTempStyleUses = 0;
        pCreature->m_bTempStyleActive = 0;
    }
    CCreature* Fighter(const std::vector<StyleSpec>& styles)
    {
        // The creature is always the one at index 0. Teach resets the style fields only, so
        // statuses and combat flags set by a test are that test's to undo.
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        Teach(pCreature, styles);
        return pCreature;
    }
};

TEST_F(CreatureStylesTest, AnInstantSwitchOutOfAFightFollowsStatusesTemporaryStylesAndTheCurrentOne)
{
    struct Case
    {
        const char* what;
        int status;
        int32_t style;
        int32_t force;
        int32_t result;
        int32_t currentAfter;
        int32_t countAfter;
    };
    // Styles 4 (current), 7 and 9, a temporary one of three uses.
    const Case cases[] = {
        {"a known style becomes current", 0, 7, 0, 1, 7, 3},
        {"the current style changes nothing", 0, 4, 0, 0, 4, 3},
        {"an unknown style changes nothing", 0, 12, 0, 0, 4, 3},
        {"a temporary style is disabled, not taken up", 0, 9, 0, 0, 4, 2},
        {"status 29 holds an unforced switch", kStatusSwitchHeld, 7, 0, 1, 4, 3},
        {"status 29 lets a forced switch through", kStatusSwitchHeld, 7, 1, 1, 7, 3},
        {"status 49 refuses even a forced switch", kStatusSwitchRefused, 7, 1, 1, 4, 3},
    };
    // Every case starts from the same three styles: 4 current, 7 at level 2, and 9 with three
    // uses.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* pCreature = Fighter({{4, 0, 1}, {7, 0, 2}, {9, 3, 1}});
        if (c.status != 0)
            pCreature->SetStatus(c.status, 1, -1, 2.0f);
        // The result alone doesn't tell whether the style changed: it is 1 both for a finished
        // switch and for one stopped by status 29 or 49. The current style is therefore checked as
        // well.
        EXPECT_EQ(pCreature->StartStyleSwitch(c.style, c.force, 5), c.result);
        EXPECT_EQ(pCreature->GetCurrentStyleId(), c.currentAfter);
        EXPECT_EQ(int32_t(pCreature->m_nCurrentStyleId), c.currentAfter) << "the kept id follows the entry";
        EXPECT_EQ(pCreature->GetStyleCount(), c.countAfter);
        // Only the temporary case brings the count down to 2, and the style that is gone must be
        // 9.
        EXPECT_EQ(pCreature->KnowsStyle(9), c.countAfter == 3 ? 1 : 0);
        if (c.currentAfter == 7)
        {
            // A finished switch records the style it left, 4, and the tag passed as the third
            // argument, 5. The level now comes from the entry of style 7.
            EXPECT_EQ(int32_t(pCreature->m_nPreviousStyleId), 4);
            EXPECT_EQ(pCreature->m_nSwitchTag, 5);
            EXPECT_EQ(pCreature->GetCurrentStyleLevel(), 2);
        }
        // The status is switched off because the next case asks for the creature at index 0 again,
        // and Teach does not clear statuses.
        if (c.status != 0)
            pCreature->SetStatus(c.status, 0, -1, 2.0f);
    }
}

TEST_F(CreatureStylesTest, TheQueueFinishesASwitchOnlyWhileItsEntryStillNamesTheStyle)
{
    CCreature* pCreature = Fighter({{4, 0, 1}, {7, 0, 3}});
    CAnimQueueEntry entry;
    entry.m_nKind = CCombatAnimQueue::kKindMeta;
    entry.m_nAnimation = CCombatAnimQueue::kMetaStyleSwitch;
    // The queued entry carries both the list index, in m_nMove, and the style id. They are
    // compared when the switch finishes, since the list may have changed in between.
    entry.m_nMove = 1;
    entry.m_nStyle = 7;

    // Removed between queueing and finishing: the style stays.
    pCreature->m_lstStyles[1]->Disable();
    GetCombatServices().FinishStyleSwitchAnimations(*pCreature, entry);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 4);
    // Index 7 lies beyond the two entries and has to be refused before anything is read there.
    entry.m_nMove = 7;
    GetCombatServices().FinishStyleSwitchAnimations(*pCreature, entry);
    EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 0) << "an index outside the list is refused";

    // Writing the id back is enough to make the entry valid again, so the same queued switch now
    // goes through.
    pCreature->m_lstStyles[1]->m_nStyleId = 7;
    entry.m_nMove = 1;
    GetCombatServices().FinishStyleSwitchAnimations(*pCreature, entry);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 7);
    EXPECT_EQ(int32_t(pCreature->m_nPreviousStyleId), 4);
    // Style 7 has a duration of 0, so finishing the switch leaves no temporary uses.
    EXPECT_EQ(pCreature->m_nTempStyleUses, 0);
}

TEST_F(CreatureStylesTest, ListQueriesSkipDisabledEntriesAndSetCurrentStyleByIdTakesAnyEntry)
{
    CCreature* pCreature = Fighter({{4, 0, 1}, {7, 0, 1}, {9, 0, 1}});
    // The disabled entry keeps its place: the count falls to 2, but index 2 still gives style 9
    // and index 1 gives -1. Code that walks the list must not take the count for the last index.
    pCreature->m_lstStyles[1]->Disable();
    EXPECT_EQ(pCreature->GetStyleCount(), 2);
    EXPECT_EQ(pCreature->KnowsStyle(7), 0);
    EXPECT_EQ(pCreature->KnowsStyle(-1), 0) << "a negative id names no style, not a disabled entry";
    EXPECT_EQ(pCreature->GetStyleIdAt(1), -1);
    EXPECT_EQ(pCreature->GetStyleIdAt(2), 9);
    EXPECT_EQ(pCreature->GetStyleIdAt(3), -1);
    EXPECT_EQ(pCreature->GetStyleIdAt(-1), -1);

    pCreature->m_nCurrentStyleIndex = -1;
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 4) << "no current index reads entry 0";

    // The id is read from the disabled entry itself, so the lookup matches it there. KnowsStyle
    // refuses negative ids, but this call does not look at whether the entry is disabled.
    pCreature->SetCurrentStyleById(int32_t(pCreature->m_lstStyles[1]->m_nStyleId));
    EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 1) << "a disabled entry may be made current";
    pCreature->SetCurrentStyleById(12);
    EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 1) << "an absent id changes nothing";

    CCreature* pEmpty = Object<CCreature>(kObjectTypeCreature, 1, true);
    // With no entries at all, the queries must answer with -1 for the id and 0 for the level,
    // although the current index is 0.
    Teach(pEmpty, {});
    EXPECT_EQ(pEmpty->GetCurrentStyleId(), -1);
    EXPECT_EQ(pEmpty->GetCurrentStyleLevel(), 0);
    // Setting a level with no current entry must neither fail nor add an entry, which the last
    // check on the empty list confirms.
    pEmpty->SetCurrentStyleLevel(3);
    EXPECT_EQ(pEmpty->SwitchToPreviousStyle(), 0);
    EXPECT_TRUE(pEmpty->m_lstStyles.empty());
}

TEST_F(CreatureStylesTest, RemovingTheCurrentStyleFallsBackToThePreviousOrEntryZeroAndEmptiesThePlayersSlots)
{
    // The previous style takes over.
    CCreature* pCreature = Fighter({{4, 0, 1}, {7, 0, 1}, {9, 0, 1}});
    // Style 9 is current and 7 is the previous one, so removing 9 makes 7 current rather than
    // entry 0.
    pCreature->m_nCurrentStyleIndex = 2;
    pCreature->m_nPreviousStyleId = 7;
    pCreature->RemoveStyle(9);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 7);
    EXPECT_EQ(pCreature->KnowsStyle(9), 0);

    // The previous style is the one removed: entry 0, even disabled.
    Teach(pCreature, {{4, 0, 1}, {7, 0, 1}});
    // Entry 0 is disabled on purpose: the fallback takes it without asking whether it is usable,
    // and the count is 0 afterwards.
    pCreature->m_lstStyles[0]->Disable();
    pCreature->m_nCurrentStyleIndex = 1;
    pCreature->m_nPreviousStyleId = 7;
    pCreature->RemoveStyle(7);
    EXPECT_EQ(pCreature->GetCurrentStyleIndex(), 0);
    EXPECT_EQ(pCreature->GetStyleCount(), 0);

    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    Teach(pPlayer, {{4, 0, 1}, {7, 0, 1}});
    // Every slot starts with style 4 and two are changed to 7. Removing 7 must empty exactly those
    // two and leave the others alone.
    std::fill(std::begin(pPlayer->m_aStyleMap), std::end(pPlayer->m_aStyleMap), 4u);
    pPlayer->m_aStyleMap[3] = 7;
    pPlayer->m_aStyleMap[9] = 7;
    pPlayer->RemoveStyle(7);
    EXPECT_EQ(pPlayer->m_aStyleMap[3], CPlayerCreature::kEmptyStyleSlot);
    EXPECT_EQ(pPlayer->m_aStyleMap[9], CPlayerCreature::kEmptyStyleSlot);
    EXPECT_EQ(pPlayer->m_aStyleMap[0], 4u);
    EXPECT_EQ(pPlayer->GetCurrentStyleId(), 4);
}

TEST_F(CreatureStylesTest, RemoveStylesExceptKeepsOnlyTheRowsStyleAndABadRowRemovesNothing)
{
    ScopedRulesTables rules(m_dir.Join("override"));
    vesktest::TwoDATable starts;
    starts.columns = {"Label", "ID"};
    starts.Row({"first", "7"});
    // The table's only row, row 0, names style 7 as the one to keep.
    rules.Put(40, starts);
    rules.Load();
    CCreature* pCreature = Fighter({{4, 0, 1}, {7, 0, 1}, {9, 0, 1}});
    // With 7 as the previous style, removing the current style 4 falls back to 7, the one that
    // stays.
    pCreature->m_nPreviousStyleId = 7;
    // Row 5 doesn't exist and the next call passes no table. Both are tried while the three styles
    // are still there, since a wrong removal could not be seen later.
    pCreature->RemoveStylesExcept(g_pRules->GetTable(40), 5);
    EXPECT_EQ(pCreature->GetStyleCount(), 3);
    pCreature->RemoveStylesExcept(nullptr, 0);
    EXPECT_EQ(pCreature->GetStyleCount(), 3);
    pCreature->RemoveStylesExcept(g_pRules->GetTable(40), 0);
    EXPECT_EQ(pCreature->GetStyleCount(), 1);
    EXPECT_EQ(pCreature->KnowsStyle(7), 1);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 7);
}

TEST_F(CreatureStylesTest, GoingBackTakesThePreviousStyleOrEntryZerosWhenItIsUnsetOrGone)
{
    CCreature* pCreature = Fighter({{4, 0, 1}, {7, 0, 1}, {9, 0, 1}});
    pCreature->m_nCurrentStyleIndex = 2;
    pCreature->m_nPreviousStyleId = 7;
    // Going back is a switch like any other: it answers 1 and leaves 1 as the switch tag.
    EXPECT_EQ(pCreature->SwitchToPreviousStyle(), 1);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 7);
    EXPECT_EQ(pCreature->m_nSwitchTag, 1);

    pCreature->m_nPreviousStyleId = 0xFFFFFFFFu;
    EXPECT_EQ(pCreature->SwitchToPreviousStyle(), 1);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 4);

    // Style 9 is current again and the remembered 7 is disabled, so the creature can't return to
    // it and takes entry 0 instead.
    pCreature->m_nCurrentStyleIndex = 2;
    pCreature->m_lstStyles[1]->Disable();
    pCreature->m_nPreviousStyleId = 7;
    EXPECT_EQ(pCreature->SwitchToPreviousStyle(), 1);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 4);
    EXPECT_EQ(int32_t(pCreature->m_nPreviousStyleId), 9) << "the switch remembers the style it left";
}

TEST_F(CreatureStylesTest, ATemporaryStyleEndsOnlyWhileInUseOrSpent)
{
    // A positive count means that the style is in use, and -10 that it is spent. At 0 or -3 the
    // call changes nothing.
    for (const int32_t uses : {2, -10, 0, -3})
    {
        SCOPED_TRACE(uses);
        CCreature* pCreature = Fighter({{4, 0, 1}, {11, 3, 1}});
        pCreature->m_nCurrentStyleIndex = 1;
        pCreature->m_nTempStyleUses = uses;
        pCreature->m_bTempStyleActive = 1;
        pCreature->EndTemporaryStyle(1);
        const bool ends = uses > 0 || uses == -10;
        EXPECT_EQ(pCreature->KnowsStyle(11), ends ? 0 : 1);
        // Ending resets the count to 0 and the flag along with it. Otherwise both keep the values
        // set above.
        EXPECT_EQ(pCreature->m_nTempStyleUses, ends ? 0 : uses);
        EXPECT_EQ(pCreature->m_bTempStyleActive, ends ? 0 : 1);
    }

    // Selecting another entry leaves the temporary style and keeps the style it was taken up from.
    CCreature* pCreature = Fighter({{4, 0, 1}, {11, 3, 1}, {7, 0, 1}});
    // Selecting the entry loads its duration, 3, as the number of uses, raises the flag, and
    // remembers 4 as the style to return to.
    pCreature->SelectStyleIndex(1, 11, 0);
    EXPECT_EQ(pCreature->m_nTempStyleUses, 3);
    EXPECT_EQ(pCreature->m_bTempStyleActive, 1);
    EXPECT_EQ(int32_t(pCreature->m_nPreviousStyleId), 4);
    pCreature->SelectStyleIndex(2, 7, 0);
    EXPECT_EQ(pCreature->KnowsStyle(11), 0);
    // The previous style stays 4 and does not become 11, because the temporary style is gone and
    // could not be returned to.
    EXPECT_EQ(int32_t(pCreature->m_nPreviousStyleId), 4);
    EXPECT_EQ(pCreature->m_bTempStyleActive, 0);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 7);

    // The last use spends the borrowed style: the count reads -10 and the creature goes back to the style
    // it was taken up from; a use after that changes nothing.
    pCreature = Fighter({{4, 0, 1}, {11, 3, 1}});
    pCreature->SelectStyleIndex(1, 11, 0);
    // The count is lowered to 2 so that the second use is the last one: 2 goes to 1, then 1 goes
    // to the spent mark of -10.
    pCreature->m_nTempStyleUses = 2;
    pCreature->UseTempStyle();
    EXPECT_EQ(pCreature->m_nTempStyleUses, 1);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 11);
    pCreature->UseTempStyle();
    EXPECT_EQ(pCreature->m_nTempStyleUses, -10);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 4);
    pCreature->UseTempStyle();
    EXPECT_EQ(pCreature->m_nTempStyleUses, -10);
    EXPECT_EQ(pCreature->GetCurrentStyleId(), 4);
}

TEST_F(CreatureStylesTest, AStylesChiConditionComesFromItsCostRowOfTheRightStat)
{
    ScopedRulesTables rules(m_dir.Join("override"));
    vesktest::TwoDATable styles;
    styles.columns = {"Label", "StyleCost"};
    styles.Row({"free", "0"});
    styles.Row({"chi", "1"});
    styles.Row({"health", "2"});
    styles.Row({"beyond", "40"});
    // A style's id is its row here, and its StyleCost names a row of the cost table below. Style 1
    // leads to cost row 1 and style 3 to row 40, which that table lacks.
    rules.Put(18, styles);
    vesktest::TwoDATable costs;
    costs.columns = {"Label", "Stat", "Condition", "NoStat"};
    costs.Row({"none", "1", "99", "1"});
    costs.Row({"chi", "1", "30", "4"});
    costs.Row({"health", "0", "50", "2"});
    rules.Put(65, costs);
    rules.Load();

    // The value -7 stands in neither table, so finding it unchanged after a call shows that the
    // output is written only on a match.
    int32_t noStat = -7;
    // Style 1 leads to the cost row with stat 1, condition 30 and no-stat value 4. Asking for stat
    // 1 therefore gives 30 and writes 4.
    EXPECT_EQ(CCreature::GetStyleCostCondition(1, 1, &noStat), 30);
    EXPECT_EQ(noStat, 4);
    noStat = -7;
    EXPECT_EQ(CCreature::GetStyleCostCondition(2, 1, &noStat), 0) << "the row is of another stat";
    EXPECT_EQ(noStat, -7);
    // Cost row 0 holds a condition of 99 for the right stat, yet the answer is 0: the row number
    // alone decides that there is no cost.
    EXPECT_EQ(CCreature::GetStyleCostCondition(0, 1, &noStat), 0) << "row 0 is no cost";
    EXPECT_EQ(CCreature::GetStyleCostCondition(3, 1, &noStat), 0) << "a cost row beyond the table";
    EXPECT_EQ(CCreature::GetStyleCostCondition(99, 1, &noStat), 0) << "a style beyond the table";

    CCreature* pCreature = Fighter({{1, 0, 1}});
    pCreature->SetChiBase(100);
    // The fraction is dropped before the comparison, so 29.9 counts as 29 and misses the 30 that
    // is needed. At exactly 30 the style is allowed.
    pCreature->SetChi(29.9f, 1);
    EXPECT_EQ(pCreature->HasChiForStyle(1), 0) << "the chi is truncated";
    pCreature->SetChi(30.0f, 1);
    EXPECT_EQ(pCreature->HasChiForStyle(1), 1);
    pCreature->SetChi(0.0f, 1);
    // The cost of style 2 is on the other stat, so its chi condition is 0 and an empty meter is
    // enough.
    EXPECT_EQ(pCreature->HasChiForStyle(2), 1);
}

TEST_F(CreatureStylesTest, TheCurrentStylesOpponentFactorsScaleAndThePlayerDealsAtLeastOne)
{
    CCreature* pCreature = Fighter({{4, 0, 1}});
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    Teach(pPlayer, {{4, 0, 1}});
    // The cast gives both elements of the list the same pointer type, which the loop needs to
    // deduce what it runs over.
    for (CCreature* pWho : {pCreature, static_cast<CCreature*>(pPlayer)})
    {
        CStyleDescriptor& style = *pWho->m_lstStyles[0];
        style.m_aFactors[CStyleDescriptor::kChiOpp] = 0.05f;
        style.m_aFactors[CStyleDescriptor::kFocusOpp] = 2.5f;
        style.m_aFactors[CStyleDescriptor::kDrunkOpp] = -0.5f;
        style.m_aFactors[CStyleDescriptor::kEffectOpp] = 0.0f;
        style.m_aFactors[CStyleDescriptor::kHealthOpp] = 0.5f;
    }
    // The product is cut towards zero: 10 times 0.05 is 0.5 and gives 0, and 20 times 0.05 gives
    // 1. The player's minimum of 1 does not apply to chi.
    EXPECT_EQ(pCreature->ScaleByStyleChiOpp(10), 0);
    EXPECT_EQ(pPlayer->ScaleByStyleChiOpp(10), 0) << "nothing stays nothing for the player too";
    EXPECT_EQ(pCreature->ScaleByStyleChiOpp(20), 1);
    EXPECT_EQ(pPlayer->ScaleByStyleChiOpp(20), 1);
    // 3 times 2.5 is 7.5 and gives 7. The drunk factor below makes -1.5 and gives -1, not -2.
    EXPECT_EQ(pCreature->ScaleByStyleFocusOpp(3), 7);
    EXPECT_EQ(pCreature->ScaleByStyleDrunkOpp(3), -1) << "truncated towards zero";
    EXPECT_EQ(pPlayer->ScaleByStyleDrunkOpp(3), -1);
    EXPECT_EQ(pCreature->ScaleByStyleEffectOpp(40), 0);

    EXPECT_EQ(pCreature->ScaleByStyleHealthOpp(9), 4);
    // With the parameter 6 a blow of 9 gives 4 + 6 = 10, and -30 gives -15 + 6 = -9. The status is
    // on this creature only, so the player's results below are without it.
    pCreature->SetStatus(kStatusExtraDamage, 1, 6, 2.0f);
    EXPECT_EQ(pCreature->ScaleByStyleHealthOpp(9), 10) << "status 91 adds its parameter";
    EXPECT_EQ(pCreature->ScaleByStyleHealthOpp(-30), -9) << "a negative result comes back unchanged";

    // A henchman's assist for the school of the player's style weighs the blow; what is left is at least 1.
    pPlayer->m_nAssistValue = CStyleTable::Shared().GetSchool(4);
    // The assist weighs the damage after it has been cut: 9 times 0.5 gives 4, and 4 times 2 gives
    // 8. Weighing the uncut 4.5 would give 9.
    pPlayer->m_fAssistFactor = 2.0f;
    EXPECT_EQ(pPlayer->ScaleByStyleHealthOpp(9), 8);
    // Now 4 times 0.1 is 0.4 and would be cut to 0, so the player's minimum lifts the blow to 1.
    pPlayer->m_fAssistFactor = 0.1f;
    EXPECT_EQ(pPlayer->ScaleByStyleHealthOpp(9), 1);
    pPlayer->m_nAssistValue = CStyleTable::Shared().GetSchool(4) + 1;
    EXPECT_EQ(pPlayer->ScaleByStyleHealthOpp(9), 4) << "another school's assist does nothing";
    pPlayer->m_nAssistValue = -1;
}

TEST_F(CreatureStylesTest, ANewLevelRestartsTheCombatAIOfAFighterInAFightButNotOfThePlayer)
{
    CountingServices services;
    // The services are registered globally while the object is local, so the last line has to
    // unregister them before it dies.
    SetCombatServices(&services);
    CCreature* pCreature = Fighter({{4, 0, 1}});
    // Outside a fight the new level is stored, but there is no combat AI to restart, so the count
    // stays 0.
    pCreature->SetCurrentStyleLevel(3);
    EXPECT_EQ(pCreature->GetCurrentStyleLevel(), 3);
    EXPECT_EQ(services.m_nRestarts, 0);
    pCreature->m_bInCombat = 1;
    pCreature->SetCurrentStyleLevel(4);
    EXPECT_EQ(services.m_nRestarts, 1);

    CPlayerCreature* pPlayer = Player();
    Teach(pPlayer, {{4, 0, 1}});
    pPlayer->m_bInCombat = 1;
    pPlayer->SetCurrentStyleLevel(2);
    // The player is in a fight as well, and the count still does not move, because the restart is
    // meant for other fighters only.
    EXPECT_EQ(services.m_nRestarts, 1);
    pPlayer->m_bInCombat = 0;
    // With the combat flag down, the restart counted next can't come from the rule for new levels.
    // It comes from the finished switch itself.
    pCreature->m_bInCombat = 0;

    // A switch finished for a fighter without the player's style panel starts its combat AI again.
    EXPECT_EQ(pCreature->OnCurrentStyleChanged(4), 0);
    EXPECT_EQ(services.m_nRestarts, 2);
    SetCombatServices(nullptr);
}

} // namespace

namespace
{
// What the style code tells the in-game panels.
class StyleRecordingPanels : public IInGamePanels
{
public:
    // The recorder registers itself for as long as it lives, and its destructor leaves no panels
    // registered, so one recorder at a time is the rule.
    StyleRecordingPanels() { SetInGamePanels(this); }
    ~StyleRecordingPanels() override { SetInGamePanels(nullptr); }
    void SetupImprovWeapon(CGuiPanel& /*panel*/, const CResRef& icon, int32_t nameStrRef, int32_t remaining) override
    {
        m_sIcon = icon.CStr();
        // The icon name is compared in lower case, so the check does not depend on how the
        // resource name keeps its letters. The cast matters because tolower is undefined for
        // negative char values.
        for (char& c : m_sIcon)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        m_nName = nameStrRef;
        m_nSetupUses = remaining;
    }
    void SetImprovWeaponRemaining(CGuiPanel& /*panel*/, int32_t value) override { m_aRemaining.push_back(value); }
    std::string m_sIcon;
    int32_t m_nName = 0;
    int32_t m_nSetupUses = 0;
    void ShowHudStyle(int32_t styleId) override { m_aShown.push_back(styleId); }
    void RefreshHudStyles() override { ++m_nRefreshes; }
    std::vector<int32_t> m_aRemaining;
    std::vector<int32_t> m_aShown;
    int m_nRefreshes = 0;
};
} // namespace

// The improvised-weapon bar hears of the uses a temporary style taken up again adds, only while it is open and
// only when the count rises; the HUD's style panel shows a finished switch and refreshes on a removal while
// it exists.
TEST_F(CreatureStylesTest, ThePanelsHearOfAddedTemporaryUsesTheNewStyleAndARemovalWhileTheyAreOpen)
{
    StyleRecordingPanels panels;
    CGuiPanelManager& gui = *m_app->m_pGuiManager;
    CCreature* pCreature = Fighter({{4, 0, 1}, {8, 3, 1}});
    // The temporary style 8 is already the current one, so the switches below take it up again and
    // refill its uses instead of changing styles.
    pCreature->m_nCurrentStyleIndex = 1;
    pCreature->m_bInCombat = 1;
    struct Case
    {
        bool panelOpen;
        int32_t usesBefore;
        std::vector<int32_t> told;
    };
    // The panel is told the uses added, not the new total: from 1 back to 3 it hears 2. With the
    // panel closed or the count already full it hears nothing.
    const Case cases[] = {{false, 1, {}}, {true, 1, {2}}, {true, 3, {}}};
    for (const Case& c : cases)
    {
        panels.m_aRemaining.clear();
        if (c.panelOpen)
        {
            ASSERT_NE(gui.NewPanel(kPanelImprovWeapon), nullptr);
        }
        pCreature->m_nTempStyleUses = c.usesBefore;
        // The answer is 0 because the style does not change, yet the uses are back at 3 in each
        // case, whether or not a panel was open.
        EXPECT_EQ(pCreature->StartStyleSwitch(8, 0, 0), 0);
        EXPECT_EQ(pCreature->m_nTempStyleUses, 3);
        EXPECT_EQ(panels.m_aRemaining, c.told) << "open " << c.panelOpen << ", uses " << c.usesBefore;
        // The panel is deleted after each case, so whether it is open in the next one depends only
        // on that case's own flag.
        gui.DeletePanel(kPanelImprovWeapon);
    }
    pCreature->m_bInCombat = 0;

    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    Teach(pPlayer, {{4, 0, 1}, {7, 0, 1}, {9, 0, 1}});
    pPlayer->RemoveStyle(9);
    pPlayer->OnCurrentStyleChanged(7);
    EXPECT_EQ(panels.m_nRefreshes, 0) << "no style panel";
    EXPECT_TRUE(panels.m_aShown.empty());
    // The style panel is put in its holder only now. The same calls made before it existed reached
    // no panel, and from here on they do.
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, new CGuiPanel(&gui));
    // The answer is 1 when the style panel takes the news. The fighter in the test before got 0
    // and a restart of its combat AI instead.
    EXPECT_EQ(pPlayer->OnCurrentStyleChanged(7), 1);
    EXPECT_EQ(panels.m_aShown, std::vector<int32_t>{7});
    pPlayer->RemoveStyle(7);
    EXPECT_EQ(panels.m_nRefreshes, 1);
    // The holder is emptied so that the switches below run without the style panel again.
    gui.SetHolder(CGuiPanelManager::kHolderFloatStyle, nullptr);

    // The player taking up a temporary style opens the improvised-weapon panel with the style's icon, name
    // and uses; an ordinary style opens nothing.
    Teach(pPlayer, {{4, 0, 1}, {8, 3, 1}});
    pPlayer->m_lstStyles[1]->m_sIconRef = CQorString("ic_bottle");
    pPlayer->m_lstStyles[1]->m_nNameRef = 5150;
    pPlayer->SelectStyleIndex(1, 8, 0);
    ASSERT_NE(gui.GetPanel(kPanelImprovWeapon), nullptr);
    EXPECT_EQ(panels.m_sIcon, "ic_bottle");
    EXPECT_EQ(panels.m_nName, 5150);
    // The uses shown come from the duration of 3 that style 8 was taught with.
    EXPECT_EQ(panels.m_nSetupUses, 3);
    // The panel has to be gone before the ordinary style is selected, or the null check at the end
    // could not show that nothing was opened.
    gui.DeletePanel(kPanelImprovWeapon);
    pPlayer->SelectStyleIndex(0, 4, 0);
    EXPECT_EQ(gui.GetPanel(kPanelImprovWeapon), nullptr);
}
