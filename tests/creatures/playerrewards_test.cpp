// What the player earns and carries: experience with its level-ups, money, the rewards shown afterwards, the
// focus meter's thresholds and saved form, and the gems carried and worn.
#include "creaturefixture.h"
#include "rulesandmodels.h"
#include "base/qortlktable.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "creatures/playercreature.h"
#include "creatures/statmeter.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemtable.h"
#include "screens/panelrewards.h"
#include "screens/panelstore.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;

// Records what reaches the effect lists: the first float of each applied effect, and each removal.
class RewardEffectRecorder : public CEffectListHandlerBase
{
public:
    void Initialize() override {}
    int32_t OnApplyEffect(CGameObject*, CGameEffect* pEffect, int32_t) override
    {
        // The focus table's Parameter arrives as float 0, so 1.5 or 2.5 in this list tells which
        // threshold fired and the order of the entries tells which fired first.
        m_aApplied.push_back(pEffect->GetFloat(0));
        return 0;
    }
    int32_t OnRemoveEffect(CGameObject*, CGameEffect*) override
    {
        ++m_nRemoved;
        return 1;
    }
    int32_t OnPulseEffect(CGameObject*, CGameEffect*) override { return 0; }
    std::vector<float> m_aApplied;
    // Counts removals without saying which effect went, so a test has to know from its own steps
    // what was taken off.
    int m_nRemoved = 0;
};

// Stands in for the game's text table with a handful of fixed strings, so that expected sentences
// can be written out in full. References that are not in the map come back as empty text with a
// false return, which is what a gem made with name reference 0 gets.
class RewardTalkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int) override
    {
        const auto it = m_Texts.find(strRef);
        result.m_sText = it == m_Texts.end() ? "" : it->second.c_str();
        // Token replacement has to run here as well, or the texts would keep a literal <CUSTOM0>
        // where the tests expect an amount, as in "+50 XP".
        if (parseTokens)
            ParseTokens(result.m_sText);
        return it != m_Texts.end();
    }
    // References 500 and 501 hold their letters in reverse order, so sorting gems by name gives a
    // different result from sorting them by reference number.
    std::map<int32_t, std::string> m_Texts = {{59187, "+<CUSTOM0> XP"},   {85262, "<CUSTOM0> silver"},
                                              {72314, "<CUSTOM0> experience"}, {500, "b"},
                                              {501, "a"},                     {502, "Moss"}};
};

// The row of "moss" in the item table that SetUp builds: coin is 0, key is 1, moss is 2.
// Reordering those rows means changing this number and the bare 1 passed to AddLostItem.
constexpr int32_t kMossItem = 2;

// Gives the tests small rules tables of their own, a recorder in place of the effect list handler,
// a text table and a fixed frame time. The expected numbers in the tests are worked out from the
// tables in SetUp, so a changed cell there usually changes an expectation further down.
class PlayerRewardsTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        // Remembers the current process-wide rules, which come back when this helper is destroyed.
        // Put merely stores a table under its number; nothing is written or read until Load.
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable effects;
        effects.columns = {"Label", "EffectID", "DurationType"};
        // Effect columns in the gem and focus tables hold row numbers of this table, not effect
        // ids: an entry of 3 means the row whose EffectID is 103.
        for (int row = 0; row < 8; ++row)
            effects.Row({"e" + std::to_string(row), std::to_string(100 + row), "2"});
        m_rules->Put(6, effects);
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "Desc"};
        items.Row({"coin", "vesks", "", "1", "", "", "", ""});
        items.Row({"key", "plot_items", "", "", "i_key", "", "", ""});
        // The Kind cell links an item to its row in the gem table below: moss is kind 1, onyx is
        // kind 2.
        items.Row({"moss", "gems", "1", "", "i_moss", "", "502", ""});
        items.Row({"onyx", "gems", "2", "", "i_onyx", "", "", ""});
        m_rules->Put(12, items);
        vesktest::TwoDATable points;
        points.columns = {"Points"};
        // The row is the level reached and the value is the style points it brings. Going from
        // level 1 to 3 collects rows 2 and 3, 2 + 5 = 7.
        for (const char* value : {"0", "1", "2", "5"})
            points.Row({value});
        m_rules->Put(28, points);
        vesktest::TwoDATable gems;
        gems.columns = {"Label", "CombatOnly", "Level", "MinAlignment", "MaxAlignment", "Effect0", "Value0", "Duration0"};
        // Row 0 is a placeholder so that the row number equals the gem's kind. The moss gem has
        // alignment bounds that can fail, while the onyx accepts 0 to 255 but is marked
        // combat-only.
        gems.Row({"none", "0", "0", "0", "255", "0", "0", "0"});
        gems.Row({"moss", "0", "3", "100", "200", "3", "9", "0"});
        gems.Row({"onyx", "1", "5", "0", "255", "4", "2", "0"});
        m_rules->Put(71, gems);
        vesktest::TwoDATable experience;
        experience.columns = {"XP"};
        // The row is the level and the value the total experience it asks: level 2 at 100, level 3
        // at 300, level 4 at 600. Row 4 is the last, so 4 is the highest level that can be reached
        // with this table.
        for (const char* value : {"0", "0", "100", "300", "600"})
            experience.Row({value});
        m_rules->Put(CRules::kExperienceTable, experience);
        // Focus thresholds 20 and 30 give the effects of rows 3 and 4, told apart by their parameters.
        vesktest::TwoDATable focus;
        focus.columns = {"Label", "Threshold", "Effect", "Parameter"};
        focus.Row({"low", "20", "3", "1.5"});
        focus.Row({"high", "30", "4", "2.5"});
        // This table goes by file name and not by number, so it is written directly instead of
        // through Put. It has to be there before Load, which takes the override folder out of the
        // resource manager and adds it again.
        vesktest::WriteFile(m_dir.Join("override") + "/focuseffects.2da", vesktest::Build2DAText(focus));
        m_rules->Load();
        // Has to follow Load, since the gem rows it is built from belong to the rules object that
        // Load installs.
        GameObjectServices::GetGemTable()->Build();

        m_pRecorder = new RewardEffectRecorder;
        // The handler that was in place is kept so TearDown can put it back. From here on effects
        // are recorded and not carried out.
        m_pOriginal = GameObjectServices::GetAIMaster()->ReplaceEffectListHandler(m_pRecorder);
        m_pPreviousTalk = m_base->m_pTlkTable;
        m_base->m_pTlkTable = &m_talk;
        // Starts from fresh floaty lists, because the rewards test expects exactly one transient
        // floaty.
        CreateFloatyLists();
        // A quarter second is exact in binary, so adding two frames to a delay of -0.5 lands on 0
        // with no rounding error.
        CCreature::s_fFrameTimeOverride = 0.25f;
    }
    void TearDown() override
    {
        // The override is static and would otherwise carry over into tests that run later in the
        // same process.
        CCreature::s_fFrameTimeOverride = -1.0f;
        m_base->m_pTlkTable = m_pPreviousTalk;
        // Putting the original handler back returns the recorder, which is deleted here.
        // m_pRecorder dangles from this point on.
        delete GameObjectServices::GetAIMaster()->ReplaceEffectListHandler(m_pOriginal);
        CreateFloatyLists();
        // Destroyed before the base fixture goes down, so g_pRules points at the earlier rules
        // again by then.
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    // The active flag counts as being in play. Without it a newly learnt style is not noted for
    // the rewards panel.
    CPlayerCreature* ActivePlayer()
    {
        CPlayerCreature* pPlayer = Player();
        pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return pPlayer;
    }

    // Builds a gem without going through the item table. Kind and name reference are set by hand
    // afterwards, so the sorting test controls both sort keys whatever the factory filled in.
    static std::unique_ptr<CGem> MakeGem(int32_t kind, int32_t nameStrRef)
    {
        std::unique_ptr<CGem> pGem(CGem::CGemFromKind(kind));
        pGem->m_nKind = kind;
        pGem->m_nNameStrRef = nameStrRef;
        return pGem;
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    RewardEffectRecorder* m_pRecorder = nullptr;
    CEffectListHandlerBase* m_pOriginal = nullptr;
    RewardTalkTable m_talk;
    CQorTlkTable* m_pPreviousTalk = nullptr;
};

TEST_F(PlayerRewardsTest, ExperienceSaturatesAndLevelsUpAsFarAsTheTableGoes)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    pPlayer->m_nLevel = 1;
    pPlayer->SetHealthBase(100);
    // The fraction shows where the truncation happens: 50.7 becomes 50 and two levels add 20,
    // giving 70 and not 70.7.
    pPlayer->SetHealth(50.7f);
    pPlayer->SetChiBase(40);
    pPlayer->SetAttributes(2, 2, 2);
    // Starts below both focus thresholds. Two levels raise the maximum by 20 to 35, which passes
    // 20 and 30.
    pPlayer->m_FocusMeter.SetMaximum(15.0f);
    pPlayer->m_aHenchmanRecords[0].m_nLevel = 1;
    pPlayer->m_aHenchmanRecords[12].m_nLevel = 1;

    // 300 reaches levels 2 and 3 in one call; the companions follow to the last.
    pPlayer->AddExperience(300);
    EXPECT_EQ(pPlayer->m_nLevel, 3);
    EXPECT_EQ(pPlayer->m_aHenchmanRecords[0].m_nLevel, 3);
    EXPECT_EQ(pPlayer->m_aHenchmanRecords[12].m_nLevel, 3);
    EXPECT_EQ(pPlayer->GetBody(), 4);
    EXPECT_EQ(pPlayer->m_nUnassignedPts, 6);
    EXPECT_EQ(pPlayer->GetHealthBase(), 120);
    EXPECT_EQ(pPlayer->GetHealth(), 70) << "the truncated health plus 10 a level";
    EXPECT_EQ(pPlayer->GetChiBase(), 60);
    EXPECT_FLOAT_EQ(pPlayer->m_FocusMeter.GetMaximum(), 35.0f);
    EXPECT_EQ(m_pRecorder->m_aApplied, (std::vector<float>{1.5f, 2.5f})) << "both thresholds crossed upwards";
    EXPECT_EQ(pPlayer->m_nMapAvailablePoints, 7u) << "style points of rows 2 and 3";
    // The same gain goes into two counters that are spent separately: m_nFeedbackXP feeds the
    // rewards feedback, m_nCombatXP the floaty shown during a fight.
    EXPECT_EQ(pPlayer->m_nFeedbackXP, 300);
    EXPECT_EQ(pPlayer->m_nCombatXP, 300);
    EXPECT_TRUE(pPlayer->HasStatus(80));
    EXPECT_EQ(pPlayer->m_bLevelUpNotice2, 1);

    // Polymorphed, the experience grows but the level does not.
    pPlayer->m_bPolymorphed = 1;
    // The total of 700 is past the 600 that level 4 asks, so polymorphing is the one thing holding
    // the level at 3.
    pPlayer->AddExperience(400);
    EXPECT_EQ(pPlayer->GetExperience(), 700u);
    EXPECT_EQ(pPlayer->m_nLevel, 3);

    // No level past the table's last, however much experience: the level stays a level of the table.
    pPlayer->m_bPolymorphed = 0;
    pPlayer->SetExperience(0xFFFFFFF0u);
    // Plain 32-bit addition would wrap to 0x10, that is 16 experience. The sum is held at the
    // largest value instead, and with the polymorph over the overdue level 4 is granted in the
    // same call.
    pPlayer->AddExperience(0x20);
    EXPECT_EQ(pPlayer->GetExperience(), 0xFFFFFFFFu);
    EXPECT_EQ(pPlayer->m_nLevel, 4);
    EXPECT_FALSE(pPlayer->CanLevelUp());
}

TEST_F(PlayerRewardsTest, ANothingGainedStillChecksTheLevelAndTheLevelStopsAt255)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    pPlayer->SetStatus(80, 0, -1, 0.0f);
    // A gain of zero leaves the feedback and status 80 alone but still runs the level check. Row 1
    // asks 0 experience and row 2 asks 100, so the check ends at level 1.
    pPlayer->AddExperience(0);
    EXPECT_EQ(pPlayer->m_nFeedbackXP, 0);
    EXPECT_FALSE(pPlayer->HasStatus(80));
    EXPECT_EQ(pPlayer->m_nLevel, 1) << "level 1 asks no experience";

    // A table of more rows than a byte counts: every level costs nothing, and the level stops at 255 rather
    // than wrap to 0 and climb again.
    vesktest::TwoDATable free;
    free.columns = {"XP"};
    // Rows 0 to 299 put levels 256 and up in the table, so it is the level's byte range and not
    // the end of the table that has to stop the climb.
    for (int row = 0; row < 300; ++row)
        free.Row({"0"});
    m_rules->Put(CRules::kExperienceTable, free);
    // Put replaced the stored table, but the rules in use change with this second Load, which
    // shuts down the earlier rules object and installs a new one.
    m_rules->Load();
    pPlayer->AddExperience(1);
    EXPECT_EQ(pPlayer->m_nLevel, 255);
}

TEST_F(PlayerRewardsTest, MoneyChangesJoinTheFeedbackAndTheSameAmountReportsNothing)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    pPlayer->SetMoney(40, 1);
    EXPECT_EQ(pPlayer->m_nFeedbackSilver, 40);
    EXPECT_TRUE(pPlayer->HasStatus(80)) << "shown out of combat";
    pPlayer->SetStatus(80, 0, -1, 0.0f);
    // SetMoney returns the amount now held. Setting the amount already there is a change of 0, so
    // the cleared status 80 stays cleared.
    EXPECT_EQ(pPlayer->SetMoney(40, 1), 40);
    EXPECT_EQ(pPlayer->m_nFeedbackSilver, 40);
    EXPECT_FALSE(pPlayer->HasStatus(80));
    // The feedback holds the net change: 40 gained less 15 taken is 25. It equals the money held
    // because the player started with none.
    EXPECT_EQ(pPlayer->TakeMoney(15), 25);
    EXPECT_EQ(pPlayer->m_nFeedbackSilver, 25);
    EXPECT_FALSE(pPlayer->HasStatus(80)) << "taking money is never shown";

    // What is paid at a store is no reward to show.
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    ASSERT_NE(pGui, nullptr);
    ASSERT_NE(pGui->NewPanel(CPanelStore::kPanelType), nullptr);
    // Here the two numbers part: the money drops from 25 to 20 while the feedback stays at 25. The
    // store panel merely has to exist for this.
    EXPECT_EQ(pPlayer->TakeMoney(5), 20);
    EXPECT_EQ(pPlayer->m_nFeedbackSilver, 25);
    pGui->DeletePanel(CPanelStore::kPanelType);
}

TEST_F(PlayerRewardsTest, PendingRewardsWaitOutTheirDelayThenFillThePanelAndTheHistory)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    pPlayer->m_nLevel = 1;
    // Stays under the 100 that level 2 asks, so no level-up mixes into the rewards.
    pPlayer->AddExperience(50);
    pPlayer->SetMoney(12, 1);
    pPlayer->m_aFeedbackItems.Add(kMossItem);
    // Row 1 of the item table, the key. It has an icon but no name reference, so its line is
    // recognised by "i_key".
    pPlayer->AddLostItem(1);
    // The delay is a negative number that counts up to 0, a frame's time per update.
    pPlayer->m_fFeedbackDelay = -0.5f;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    ASSERT_NE(pGui, nullptr);
    // The count before the panel opens is also the index of the line that will be added, which is
    // how it is looked up below.
    const int32_t history = Campaign().GetConversationHistoryCount();

    // In combat the feedback waits and the floaty shows the fight's experience instead.
    pPlayer->m_bInCombat = 1;
    pPlayer->UpdateCombatXPFloaty();
    ASSERT_EQ(GetTransientFloaties().size(), 1u);
    EXPECT_STREQ(GetTransientFloaties()[0].text.CStr(), "+50 XP");
    // Showing the floaty spends the combat counter alone; the 50 in m_nFeedbackXP is still there
    // for the history line.
    EXPECT_EQ(pPlayer->m_nCombatXP, 0);
    // The delay does not run during combat either. Had this call taken a quarter second off, the
    // panel would already be open at the second pass of the loop below.
    pPlayer->UpdateRewardsFeedback();
    EXPECT_EQ(pGui->GetPanel(kPanelRewards), nullptr);
    pPlayer->m_bInCombat = 0;

    // Two frames of a quarter second wait out the half second.
    for (int frame = 0; frame < 2; ++frame)
    {
        ASSERT_TRUE(pPlayer->HasPendingRewards());
        pPlayer->UpdateRewardsFeedback();
        EXPECT_EQ(pGui->GetPanel(kPanelRewards), nullptr) << frame;
    }
    // The first two updates bring the delay from -0.5 to -0.25 and then to 0. This third one finds
    // it used up and opens the panel.
    pPlayer->UpdateRewardsFeedback();
    auto* pRewards = pGui->GetPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(pRewards, nullptr);
    // Silver and experience make no lines here, and the lost key goes into a list of its own, so
    // the moss stands alone.
    ASSERT_EQ(pRewards->GetRewardLines().size(), 1u);
    EXPECT_STREQ(pRewards->GetRewardLines()[0].m_sText.CStr(), "Moss");
    EXPECT_STREQ(pRewards->GetRewardLines()[0].m_sIcon.CStr(), "i_moss");
    ASSERT_EQ(pRewards->GetRemovedLines().size(), 1u);
    EXPECT_STREQ(pRewards->GetRemovedLines()[0].m_sIcon.CStr(), "i_key");
    ASSERT_EQ(Campaign().GetConversationHistoryCount(), history + 1);
    // The parts are joined in a fixed order: silver, experience, then items. The lost key is not
    // mentioned.
    EXPECT_STREQ(Campaign().GetConversationHistoryLine(history)->m_Text.m_sText.CStr(),
                 "12 silver, 50 experience, Moss");
    EXPECT_FALSE(pPlayer->HasPendingRewards());
    EXPECT_FALSE(pPlayer->HasStatus(80));
}

// A style learnt in play waits for the rewards panel, once; the first style a character is given, and styles
// read while the player is not in play, do not.
TEST_F(PlayerRewardsTest, AStyleLearntInPlayIsTold)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    pPlayer->m_lstStyles.clear();
    // An index of -1 stands for having no style yet, which is what makes the next AddStyle count
    // as the first.
    pPlayer->m_nCurrentStyleIndex = -1;
    pPlayer->AddStyle(1, 1);
    EXPECT_EQ(pPlayer->m_aFeedbackStyles.GetCount(), 0) << "the first style";
    // Set by hand so that the following styles no longer count as the first.
    pPlayer->m_nCurrentStyleIndex = 0;
    pPlayer->AddStyle(2, 1);
    // The same style at another level is not noted a second time.
    pPlayer->AddStyle(2, 3);
    ASSERT_EQ(pPlayer->m_aFeedbackStyles.GetCount(), 1) << "learnt once";
    EXPECT_EQ(pPlayer->m_aFeedbackStyles[0], 2);
    pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    pPlayer->AddStyle(3, 1);
    EXPECT_EQ(pPlayer->m_aFeedbackStyles.GetCount(), 1) << "not in play";
    pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);

    // With the delay already at 0 a single update is enough to show the panel.
    pPlayer->m_fFeedbackDelay = 0.0f;
    pPlayer->UpdateRewardsFeedback();
    auto* pRewards = GameObjectServices::GetGuiManager()->GetPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(pRewards, nullptr);
    EXPECT_EQ(pRewards->GetRewardLines().size(), 1u) << "the style's line";
    EXPECT_EQ(pPlayer->m_aFeedbackStyles.GetCount(), 0);
}

TEST_F(PlayerRewardsTest, TheFocusMeterCrossesThresholdsUpwardsOnlyAndSavesWhatIsNotZero)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    CStatMeter& meter = pPlayer->m_FocusMeter;
    // Set on the meter itself, which applies no effects. The threshold check belongs to the
    // player's SetFocusMaximum.
    meter.SetMaximum(20.0f);
    // A threshold fires when the old maximum is below it and the new one reaches it. Going from 20
    // to 30, the threshold 20 had already been met and 30 is met exactly, so 2.5 alone is
    // recorded.
    pPlayer->SetFocusMaximum(30.0f);
    EXPECT_EQ(m_pRecorder->m_aApplied, (std::vector<float>{2.5f})) << "20 was reached before";
    pPlayer->SetFocusMaximum(10.0f);
    EXPECT_EQ(m_pRecorder->m_aApplied.size(), 1u) << "a drop applies nothing";

    // Saves one meter into a GFF in memory, lists which known labels were written, and loads the
    // result into another meter. A negative field type means the label is absent. Labels are
    // appended to the list, so it must be cleared between uses.
    const auto Saved = [](const CStatMeter& from, CStatMeter& to, std::vector<std::string>& fields) {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        from.SaveFocus(&gff, &top);
        for (const char* label : {"STAT_MAX", "STAT_CUR", "PACKETS", "TIMEFACTOR", "DAMAGE", "SWING", "DAZED",
                                  "INVUL", "VUL"})
            if (gff.GetFieldType(&top, label, -1) >= 0)
                fields.emplace_back(label);
        to.LoadFocus(&gff, &top);
    };
    // A meter whose every value is 0 writes nothing and reads back empty.
    CStatMeter zero;
    // These two do not start at 0 in a new meter, as the second round shows by writing TIMEFACTOR
    // and DAMAGE without setting them.
    zero.m_fTimeFactor = 0.0f;
    zero.m_fDamage = 0.0f;
    CStatMeter read;
    // Given a value beforehand, so that reading 0 afterwards proves the load overwrites the meter
    // even where the field is absent.
    read.SetMaximum(5.0f);
    std::vector<std::string> fields;
    Saved(zero, read, fields);
    EXPECT_TRUE(fields.empty());
    EXPECT_FLOAT_EQ(read.GetMaximum(), 0.0f);
    // An absent field reads back as 0 and not as a new meter's 0.5. Otherwise a meter saved with 0
    // would come back changed.
    EXPECT_FLOAT_EQ(read.m_fTimeFactor, 0.0f);

    CStatMeter full;
    full.SetMaximum(100.0f);
    full.SetCurrent(40.0f);
    full.SetPackets(4);
    full.m_fSwing = 0.5f;
    full.m_bVulnerable = 1;
    fields.clear();
    Saved(full, read, fields);
    // DAZED and INVUL are still 0 and so are left out, which shows that fields are skipped one by
    // one and not as a group.
    EXPECT_EQ(fields, (std::vector<std::string>{"STAT_MAX", "STAT_CUR", "PACKETS", "TIMEFACTOR", "DAMAGE", "SWING",
                                                "VUL"}));
    EXPECT_FLOAT_EQ(read.GetCurrent(), 40.0f);
    // The rate is the maximum divided by the packets: 100 / 4 = 25.
    EXPECT_FLOAT_EQ(read.GetRate(), 25.0f);
    EXPECT_FLOAT_EQ(read.m_fTimeFactor, 0.5f);
    EXPECT_EQ(read.m_bVulnerable, 1);
}

// A smaller capacity takes its difference off the current value; the packets set the drain: a quarter of 100
// with 4 packets, 0.2 of that a second fast and 0.01 slow.
TEST(FocusMeter, ACutCapacityTakesItsDifferenceAndPacketsSetTheDrain)
{
    CStatMeter meter;
    meter.SetMaximum(50.0f);
    meter.SetCurrent(40.0f);
    meter.SetMaximum(30.0f);
    // The capacity falls by 20, so 40 becomes 20. Merely clamping to the new capacity would have
    // left 30.
    EXPECT_FLOAT_EQ(meter.GetCurrent(), 20.0f);

    struct Case
    {
        int32_t fast;
        float drained;
    };
    for (const Case& c : {Case{1, 5.0f}, Case{0, 0.25f}})
    {
        CStatMeter full;
        full.SetMaximum(100.0f);
        full.SetPackets(4);
        // Filled to the capacity of 100, so what is missing from 100 after one second is the
        // drain.
        full.Fill();
        full.Decay(1.0f, c.fast);
        EXPECT_FLOAT_EQ(100.0f - full.GetCurrent(), c.drained) << "fast " << c.fast;
    }
}

TEST_F(PlayerRewardsTest, GemsSortByKindThenNameAndMoveBetweenListAndSocket)
{
    CPlayerCreature* pPlayer = ActivePlayer();
    // The starting order is onyx, "b", "a", wrong both by kind and by name. The onyx has name
    // reference 0, which has no text, but kind is compared first and puts it last anyway.
    pPlayer->m_aGems.push_back(MakeGem(2, 0));
    pPlayer->m_aGems.push_back(MakeGem(1, 500));
    pPlayer->m_aGems.push_back(MakeGem(1, 501));
    EXPECT_FALSE(pPlayer->IsGemInventorySorted());
    pPlayer->SortGemInventory();
    EXPECT_TRUE(pPlayer->IsGemInventorySorted());
    ASSERT_EQ(pPlayer->m_aGems.size(), 3u);
    EXPECT_EQ(pPlayer->m_aGems[0]->m_nNameStrRef, 501) << "a";
    EXPECT_EQ(pPlayer->m_aGems[1]->m_nNameStrRef, 500) << "b";
    EXPECT_EQ(pPlayer->m_aGems[2]->m_nKind, 2);
    EXPECT_EQ(pPlayer->CountGemsOfKind(1), 2);
    EXPECT_EQ(pPlayer->FindGemIndexOfKind(2), 2);
    EXPECT_EQ(pPlayer->GetGemRequirement(2), 5);
    // Kind 7 lies beyond the three rows of the gem table and asks nothing, where an existing kind
    // gives its Level cell.
    EXPECT_EQ(pPlayer->GetGemRequirement(7), 0);
    pPlayer->SetAlignment(90);
    EXPECT_FALSE(pPlayer->IsGemAllowed(1)) << "the moss gem asks 100 to 200";
    pPlayer->SetAlignment(200);
    EXPECT_TRUE(pPlayer->IsGemAllowed(1)) << "both bounds inclusive";

    // Neither an empty socket nor a bad index or socket changes anything.
    EXPECT_EQ(pPlayer->UnequipGem(3), 1);
    // Index 3 is one past the three gems carried, and kSocketCount below is likewise one past the
    // last socket.
    EXPECT_EQ(pPlayer->EquipGem(3, 0), 0);
    EXPECT_EQ(pPlayer->EquipGem(-1, 0), 0);
    EXPECT_EQ(pPlayer->EquipGem(0, CGemHolder::kSocketCount), 0);
    EXPECT_EQ(pPlayer->m_aGems.size(), 3u);
    EXPECT_TRUE(m_pRecorder->m_aApplied.empty());

    // Worn, the moss gem acts; the combat-only onyx waits for a fight, and coming off it takes nothing off.
    ASSERT_EQ(pPlayer->EquipGem(0, 0), 1);
    EXPECT_EQ(m_pRecorder->m_aApplied.size(), 1u);
    // The first argument is an index into the list as it is now: with one moss gem gone, the onyx
    // has moved from 2 to 1.
    ASSERT_EQ(pPlayer->EquipGem(1, 1), 1);
    EXPECT_EQ(m_pRecorder->m_aApplied.size(), 1u);
    EXPECT_EQ(pPlayer->m_aGems.size(), 1u);
    EXPECT_EQ(pPlayer->UnequipGem(1), 1);
    // The onyx never had its effect applied outside combat, so there was nothing to remove when it
    // came off.
    EXPECT_EQ(m_pRecorder->m_nRemoved, 0);
    ASSERT_EQ(pPlayer->m_aGems.size(), 2u);
    EXPECT_EQ(pPlayer->m_aGems[1]->m_nKind, 2);
    // A gem set where one is worn sends that one back to the list.
    ASSERT_EQ(pPlayer->EquipGem(1, 0), 1);
    EXPECT_EQ(m_pRecorder->m_nRemoved, 1);
    ASSERT_EQ(pPlayer->m_aGems.size(), 2u);
    EXPECT_EQ(pPlayer->m_aGems[1]->m_nKind, 1);
    EXPECT_EQ(pPlayer->GetGemHolder().GetSocket(0)->m_nKind, 2);
}

// Checks the saved layout of the statistics: counters at their starting value are left out, while
// the three lists are written even when empty, so a reader can rely on finding them.
TEST_F(PlayerRewardsTest, FreshStatisticsSaveNoCountersAndThreeEmptyLists)
{
    CPlayerStats stats; // no table of tracked kills here
    // Appearance 30 with no kills and 31 with two. The record without kills is the one examined at
    // the end.
    stats.m_aKills.push_back({30, 0});
    stats.m_aKills.push_back({31, 2});
    CResGFF gff;
    CResStruct top;
    ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
    CPlayerStats fresh;
    CResStruct empty;
    // The fresh statistics go into a nested struct of the same GFF, so their fields stay apart
    // from those saved into the top struct later.
    ASSERT_NE(gff.AddStructField(&empty, &top, "Fresh", 0), 0);
    ASSERT_EQ(fresh.Save(&gff, &empty), 1);
    for (const char* label : {"Kills", "Romance", "Hits", "HitChances", "Success", "SuccessChances", "HighScore"})
        EXPECT_LT(gff.GetFieldType(&empty, label, -1), 0) << label;
    for (const char* label : {"KillList", "SynergyList", "ScriptList"})
    {
        CResList list;
        ASSERT_NE(gff.GetListField(&list, &empty, label), 0) << label;
        EXPECT_EQ(gff.GetListCount(&list), 0) << label;
    }

    // A kill record that counts nothing keeps only its appearance.
    ASSERT_EQ(stats.Save(&gff, &top), 1);
    CResList kills;
    ASSERT_NE(gff.GetListField(&kills, &top, "KillList"), 0);
    // The record with a count of 0 is still written as an element, so saving does not drop or
    // renumber entries.
    ASSERT_EQ(gff.GetListCount(&kills), 2);
    CResStruct first;
    ASSERT_NE(gff.GetListElement(&first, &kills, 0), 0);
    EXPECT_GE(gff.GetFieldType(&first, "App", -1), 0);
    EXPECT_LT(gff.GetFieldType(&first, "Data", -1), 0);
}

} // namespace
