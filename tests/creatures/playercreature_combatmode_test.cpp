// The player's combat mode: the heartbeat and its rumble, the chi check of the styles and the style a fight
// starts in, the end-of-fight pose and wait, engagement and the alignment glow.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "combat/animqueuering.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/crusteffect.h"
#include "combat/rumblemanager.h"
#include "combat/styledescriptor.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "story/camerabehaviormanager.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// The player's focus meter holding `value` (its capacity raised to hold it).
void SetFocus(CPlayerCreature& player, float value)
{
    // The maximum is raised before the value is set and never lowered, so a large amount set by
    // one table row leaves the meter big for later rows. With a maximum of 100, asking for 19
    // changes the current value alone.
    player.m_FocusMeter.SetMaximum(std::max(player.m_FocusMeter.GetMaximum(), value));
    player.m_FocusMeter.SetCurrent(value);
}

using creaturetest::ScopedRulesTables;

// Gives each test its own rules tables and a player who knows styles 5, 1, 2 and 3. A style's
// price is found in two steps: style 2 reads row 2 of table 18, whose "StyleCost" is 2, and row 2
// of table 65 then asks for 20 focus and names crust 41 for a refusal. The expected numbers in the
// tests come from these rows, so a changed row changes them too.
class PlayerCombatModeTest : public creaturetest::CreatureFixture
{
protected:
    // The order matters here: the tables are put and loaded before the player is activated,
    // because activation already reads the appearance's style, and the style list is replaced only
    // after that.
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_pRules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "StyleSuper"};
        // Row 0 is the appearance picked below with SetAppearanceOverride(0). Its "StyleSuper" of
        // 5 is the style a fight falls back to when the current one cannot be paid for.
        appearance.Row({"player", "5"});
        m_pRules->Put(3, appearance);
        // Style 1 costs chi, 2 focus, 3 health; 5 is free.
        vesktest::TwoDATable styles;
        styles.columns = {"Label", "StyleCost"};
        // The position in this list is the style id, so the six costs belong to styles 0 to 5.
        for (const char* cost : {"0", "1", "2", "3", "0", "0"})
            styles.Row({"s", cost});
        m_pRules->Put(18, styles);
        m_pRules->Put(37, PlainCrustTable());
        vesktest::TwoDATable costs;
        // "Stat" chooses the meter (1 chi, 2 focus, 0 health), "Condition" is the amount it must
        // hold and "NoStat" the crust shown when it does not.
        costs.columns = {"Label", "Stat", "Condition", "NoStat"};
        costs.Row({"none", "1", "0", "0"});
        costs.Row({"chi", "1", "30", "40"});
        costs.Row({"focus", "2", "20", "41"});
        costs.Row({"health", "0", "50", "42"});
        m_pRules->Put(65, costs);
        // Seven bands of 40; band 2 (80..119) shows crust 30 and idles in animation 120.
        vesktest::TwoDATable bands;
        bands.columns = {"Label", "Low", "High", "Crust", "Unused", "Icon", "Idle"};
        // Band n runs from n * 40 to n * 40 + 39, so the last one ends at 279 and an alignment of
        // 1000 lies in none.
        for (int band = 0; band < 7; ++band)
            bands.Row({"b", std::to_string(band * 40), std::to_string(band * 40 + 39), band == 2 ? "30" : "0",
                       "0", "icon" + std::to_string(band), band == 2 ? "120" : "-1"});
        m_pRules->Put(164, bands);
        m_pRules->Load();

        CPlayerCreature& player = *Player();
        player.SetAppearanceOverride(0);
        player.SetHealthBase(100);
        player.SetHealth(100);
        player.SetChiBase(100);
        player.Activate();
        // The activation gave the player the appearance's style; these replace it.
        player.m_lstStyles.clear();
        // The order fixes the indices that the tests set by hand: index 0 is style 5, 1 is style
        // 1, 2 is style 2 and 3 is style 3.
        for (int32_t id : {5, 1, 2, 3})
        {
            auto style = std::make_unique<CStyleDescriptor>();
            style->m_nStyleId = id;
            player.m_lstStyles.push_back(std::move(style));
        }
        player.m_nCurrentStyleIndex = 0;
        // The timer is static and outlives the player, so it is set here to the full 15 seconds;
        // otherwise the time used up by one test would shorten the wait in the next.
        CPlayerCreature::s_fAlignmentIdleTimer = 15.0f;
    }
    void TearDown() override
    {
        // The hub holds the address of a rumble manager that is a local of the test body and is
        // already gone by now, so the pointer is cleared before the player is taken down.
        GameObjectServices::Hub().m_pRumble = nullptr;
        // Also static: a frame time left at one second would speed up whatever runs after this
        // test.
        CCreature::s_fFrameTimeOverride = 0.0f;
        // The camera manager was built on the player, so it goes while the player still exists.
        if (Player() != nullptr)
            Player()->m_pCameraManager.reset();
        // The tables were made from a folder below the fixture's directory and are let go before
        // the base class cleans up.
        m_pRules.reset();
        CreatureFixture::TearDown();
    }

    std::unique_ptr<ScopedRulesTables> m_pRules;
};

// The pattern follows the share of the health base of 100 that is left: 29 plays pattern 29, 12
// and 10 play 28, 9 plays 27, and at 30, exactly three tenths, nothing plays. The cases run in
// order on one player, so they also cover the same pattern asked for twice, a change of pattern, a
// stop and a new start.
TEST_F(PlayerCombatModeTest, TheHeartbeatRumblesByTheHealthLeftAndStopsAtThreeTenths)
{
    CRumbleManager rumble;
    CRumblePattern pattern;
    pattern.looping = 1;
    pattern.left.magnitudes = {1.0f, 1.0f};
    pattern.left.times = {0.0f, 1.0f};
    pattern.left.count = 2;
    // The heartbeat asks for patterns 27 to 29, so thirty are needed for the highest of them to
    // exist.
    while (rumble.GetPatternCount() < 30)
        rumble.AddPattern(pattern);
    GameObjectServices::Hub().m_pRumble = &rumble;
    CPlayerCreature& player = *Player();
    player.SetCombatMode(1);
    struct Case
    {
        int32_t health;
        int32_t pattern;
    };
    for (const Case& c : {Case{29, 29}, Case{29, 29}, Case{10, 28}, Case{9, 27}, Case{30, -1}, Case{12, 28}})
    {
        player.SetHealth(c.health);
        player.UpdateHeartbeat();
        EXPECT_EQ(player.m_nHeartbeatRumble, c.pattern) << c.health;
        // A pattern of -1 means no heartbeat, and then there is no playing entry to look at.
        if (c.pattern < 0)
        {
            EXPECT_EQ(rumble.GetActiveCount(), 0) << c.health;
            continue;
        }
        // This has to be an ASSERT, since the next line reads the first playing entry.
        ASSERT_EQ(rumble.GetActiveCount(), 1) << c.health << ": one pattern, never two";
        EXPECT_EQ(rumble.GetPlaying()[0].pattern, c.pattern);
    }
    // Combat mode is left while pattern 28 still plays, and no further heartbeat update is made:
    // SetCombatMode itself must stop the rumble.
    player.SetCombatMode(0);
    EXPECT_EQ(rumble.GetActiveCount(), 0) << "leaving the fight stops it";
    EXPECT_EQ(player.m_nHeartbeatRumble, -1);
}

// Chi, then focus, then health must cover the style's cost; status 72 waives the chi alone and status 49
// refuses every style. Shown, a refusal puts the cost row's crust on the player, and a floaty for chi and
// focus.
TEST_F(PlayerCombatModeTest, AStyleIsAffordableWhenItsMeterCoversItsCostAndTheChiIsWaivedInATransformation)
{
    CPlayerCreature& player = *Player();
    const uint32_t self = player.GetObjectId();
    struct Case
    {
        const char* what;
        int32_t style;
        float chi;
        float focus;
        int32_t health;
        int status;
        int32_t affordable;
        // A crust of 0 means that none is looked for. A refusal for lack of health has a crust but
        // no floaty, so the two are listed apart.
        int32_t crust;
        int floaties;
    } const cases[] = {
        {"chi short", 1, 29.9f, 0.0f, 100, 0, 0, 40, 1},
        {"chi covered", 1, 30.0f, 0.0f, 100, 0, 1, 0, 0},
        {"chi waived", 1, 0.0f, 0.0f, 100, 72, 1, 0, 0},
        {"focus still asked with 72", 2, 0.0f, 19.0f, 100, 72, 0, 41, 1},
        {"focus covered", 2, 0.0f, 20.0f, 100, 0, 1, 0, 0},
        {"health still asked with 72", 3, 0.0f, 0.0f, 49, 72, 0, 42, 0},
        {"nothing affordable", 5, 100.0f, 100.0f, 100, 49, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        player.SetChi(c.chi, 1);
        SetFocus(player, c.focus);
        player.SetHealth(c.health);
        // Both statuses are written in every row, so the 72 of one row is taken off again before a
        // row that expects the full price.
        for (int status : {49, 72})
            player.SetStatus(status, status == c.status ? 1 : 0, -1, 0.0f);
        const int before = GetFloatyCount();
        // The silent question comes first and must leave the floaty count alone; the same question
        // with showing on must then give the same answer.
        EXPECT_EQ(player.HasChiForStyle(c.style, 0), c.affordable);
        EXPECT_EQ(GetFloatyCount(), before) << "nothing shown without asking";
        EXPECT_EQ(player.HasChiForStyle(c.style, 1), c.affordable);
        EXPECT_EQ(GetFloatyCount() - before, c.floaties);
        if (c.crust > 0)
        {
            EXPECT_NE(CCrustEffect::Find(self, c.crust), nullptr);
        }
        // Without this, a crust from an earlier row could still be on the player and satisfy the
        // check of a later one.
        CCrustEffect::ClearAll();
    }
}

// The price is checked when combat mode starts. With 25 focus, style 2 and its price of 20 stay;
// with 5 the player is moved to style 5, which costs nothing. The refusal is shown even though
// nobody asked for the style by hand.
TEST_F(PlayerCombatModeTest, AFightStartedInAStyleThePlayerCannotPayForStartsInTheAppearancesStyle)
{
    CPlayerCreature& player = *Player();
    player.m_nCurrentStyleIndex = 2; // style 2: "StyleCost" 2, 20 focus
    SetFocus(player, 25.0f);
    player.SetCombatMode(1);
    EXPECT_EQ(player.GetCurrentStyleId(), 2) << "affordable: kept";
    player.SetCombatMode(0);

    SetFocus(player, 5.0f);
    player.SetCombatMode(1);
    EXPECT_EQ(player.GetCurrentStyleId(), 5) << "the appearance's \"StyleSuper\"";
    EXPECT_NE(CCrustEffect::Find(player.GetObjectId(), 41), nullptr) << "the refusal shows";
    player.SetCombatMode(0);

    // A default style the player does not know leaves no style current.
    player.m_lstStyles.erase(player.m_lstStyles.begin());
    // The erase took style 5 from the front, so index 1 is now style 2, still too dear with 5
    // focus. The fallback to 5 finds no entry and the index becomes -1 instead of staying on the
    // refused style.
    player.m_nCurrentStyleIndex = 1;
    player.SetCombatMode(1);
    EXPECT_EQ(player.GetCurrentStyleIndex(), -1);
    player.SetCombatMode(0);
}

// One player goes through a whole fight here, and each part starts from the state the last one
// left: entering, the conditions for being engaged, the wait at the end, and leaving.
TEST_F(PlayerCombatModeTest, EnteringAndLeavingCombatModeSwitchTheRewardStatusesEngagementAndTheEndWait)
{
    CPlayerCreature& player = *Player();
    // Statuses 80 and 81 are set by hand so that their removal on entering can be seen; leaving
    // combat mode gives both back.
    player.SetStatus(80, 1, -1, 0.0f);
    player.SetStatus(81, 1, -1, 0.0f);
    player.SetCombatMode(1);
    EXPECT_FALSE(player.HasStatus(80));
    EXPECT_FALSE(player.HasStatus(81));
    EXPECT_TRUE(player.IsAutoTargeting()) << "free targeting on";

    // Engaged only with someone to fight, allowed to engage and not held out.
    const uint32_t foe = Object<CCreature>(kObjectTypeCreature, 0, true)->GetObjectId();
    EXPECT_FALSE(player.IsEngaged()) << "no target";
    player.SetCurrentTargetId(foe);
    EXPECT_TRUE(player.IsEngaged());
    player.SetStatus(45, 1, -1, 0.0f);
    EXPECT_FALSE(player.IsEngaged()) << "held out";
    player.SetStatus(45, 0, -1, 0.0f);
    player.SetCurrentTargetId(kInvalidObjectId);
    // The targeting's own flag is enough for IsEngaged even without a target id, so it is taken
    // back before the next checks, which depend on the target.
    player.m_Targeting.m_bEngaged = 1;
    EXPECT_TRUE(player.IsEngaged()) << "engaged without a target of its own";
    player.m_Targeting.m_bEngaged = 0;
    player.SetCurrentTargetId(foe);
    player.SetFreeTargetMode(0);
    EXPECT_FALSE(player.IsEngaged()) << "engaging switched off";
    // Free targeting was switched off just above. While status 72 is set, asking for it again
    // changes nothing, so it has to be asked for once more after the status is gone.
    player.SetStatus(72, 1, -1, 0.0f);
    player.SetFreeTargetMode(1);
    EXPECT_FALSE(player.IsAutoTargeting()) << "a transformation keeps the mode";
    player.SetStatus(72, 0, -1, 0.0f);
    player.SetFreeTargetMode(1);

    // The camera waits at the end of the fight: the pose once, then 300 frames at most.
    player.SetAttributes(5, 5, 3);
    player.m_pCameraManager = std::make_unique<CCameraBehaviorManager>(player);
    CCombat combat;
    // The combat object is a local, registered only for the one update that reports the win and
    // taken out again at once.
    CCombatAI::SetCombatManager(&combat);
    player.m_pCameraManager->BeginCombatEndTransition();
    player.UpdateCombatEndWait();
    CCombatAI::SetCombatManager(nullptr);
    EXPECT_EQ(combat.m_bVictory, 1) << "the manager hears of the win";
    EXPECT_EQ(player.m_bVictoryPosePlayed, 1);
    EXPECT_EQ(player.m_nCombatEndPose, 189);
    // These values would choose pose 190. The pose staying at 189 through the following frames
    // shows that it is chosen only once.
    player.SetAttributes(5, 4, 6);
    // Together with the update above this makes 300 calls, and the transition must still be
    // waiting; the call after the loop is number 301 and gives up.
    for (int frame = 2; frame <= 300; ++frame)
        player.UpdateCombatEndWait();
    EXPECT_EQ(player.m_nCombatEndPose, 189) << "played once";
    EXPECT_EQ(player.m_pCameraManager->m_bTransitionFlag, 1);
    player.UpdateCombatEndWait();
    EXPECT_EQ(player.m_pCameraManager->m_bTransitionFlag, 0) << "abandoned past 300 frames";
    EXPECT_FALSE(player.m_pCameraManager->HoldsInputToken());

    // The last transition was abandoned, so a new one is begun to give SetCombatMode(0) something
    // to end.
    player.m_pCameraManager->BeginCombatEndTransition();
    player.SetCombatMode(0);
    EXPECT_EQ(player.m_bVictoryPosePlayed, 0);
    EXPECT_EQ(player.m_pCameraManager->m_bTransitionFlag, 0) << "leaving ends a waiting transition";
    EXPECT_FALSE(player.m_pCameraManager->HoldsInputToken());
    EXPECT_TRUE(player.HasStatus(80));
    EXPECT_TRUE(player.HasStatus(81));
}

// Leaving a fight takes the player back to the style it had before its last switch, when it still knows it,
// and plays the largest victory animation of the won combat areas it stands in.
TEST_F(PlayerCombatModeTest, LeavingAFightGoesBackToTheStyleBeforeItAndPlaysTheWonAreasVictoryAnimation)
{
    CPlayerCreature& player = *Player();
    struct Case
    {
        int32_t previous;
        int32_t expected;
    };
    // Style 3 is in the player's list and comes back after the fight. Style 9 is not, so the
    // player stays in style 5.
    for (const Case& c : {Case{3, 3}, Case{9, 5}})
    {
        player.m_nCurrentStyleIndex = 0; // style 5
        player.m_nCurrentStyleId = 5;
        player.m_StyleChanges.DeleteAll();
        // The record pairs the current style 5 with the one before it. The list is emptied first,
        // so the previous round's record cannot be the one that is read.
        player.m_StyleChanges.Append(std::make_unique<CStyleChangeRecord>(5, c.previous, 0), 0);
        player.SetCombatMode(1);
        player.SetCombatMode(0);
        EXPECT_EQ(player.GetCurrentStyleId(), c.expected) << "previous style " << c.previous;
        EXPECT_FALSE(player.HasStatus(42)) << "the way back is over";
    }

    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 3, 0));
    const int32_t victory[] = {130, -2, 150};
    for (int32_t i = 0; i < 3; ++i)
    {
        CTrigger* pTrigger = Object<CTrigger>(kObjectTypeTrigger, i, true);
        CTriggerCombatArea* pArea = pTrigger->CreateCombatArea();
        pArea->m_Rewards.m_nRewardVictoryAnimation = victory[i];
        // The player takes part in all three areas, but only the first two triggers are among
        // those it stands in. The 150 of the third therefore does not count until its id is added
        // further down.
        pArea->AddParticipant(player.GetObjectId());
        if (i < 2)
            player.m_TriggerIds.Add(pTrigger->GetObjectId());
    }
    EXPECT_EQ(player.GetCombatAreaEndAnimation(), 130) << "none is -2";
    player.m_TriggerIds.Add(Object<CTrigger>(kObjectTypeTrigger, 2, true)->GetObjectId());
    EXPECT_EQ(player.GetCombatAreaEndAnimation(), 150) << "the largest";
    player.SetCombatMode(1);
    player.SetCombatMode(0);
    EXPECT_EQ(player.GetLastAnimation(), 150);
    EXPECT_FLOAT_EQ(player.GetLastAnimationSpeed(), 1.0f);

    // The application hears of the end of the fight, once for each.
    struct EndApp : IApplication
    {
        int32_t GetBuildNumber() const override { return 0; }
        int32_t GetInputState() const override { return 0; }
        void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
        void OnCombatModeEnded() override { ++ended; }
        int32_t ended = 0;
    } app;
    // The hub points to a local object from here on, so the previous application is kept and put
    // back below.
    IApplication* previous = std::exchange(GameObjectServices::Hub().m_pApplication, &app);
    player.SetCombatMode(1);
    EXPECT_EQ(app.ended, 0);
    // The second call finds combat mode already off and must not report another end.
    player.SetCombatMode(0);
    player.SetCombatMode(0);
    EXPECT_EQ(app.ended, 1);
    GameObjectServices::Hub().m_pApplication = previous;

    // A scripted fight's end lets go of the scene the fight held and takes no input token.
    CCombat combat;
    CCombatAI::SetCombatManager(&combat);
    // With the player marked as being in a scripted fight, beginning the end transition must clear
    // this hold by itself, without any update in between.
    combat.m_bScriptedHold = 1;
    player.m_bScriptedCombat = 1;
    player.m_pCameraManager = std::make_unique<CCameraBehaviorManager>(player);
    player.m_pCameraManager->BeginCombatEndTransition();
    CCombatAI::SetCombatManager(nullptr);
    EXPECT_EQ(combat.m_bScriptedHold, 0);
    EXPECT_FALSE(player.m_pCameraManager->HoldsInputToken());
    player.m_bScriptedCombat = 0;

    // The fight's music is the area's own track, else the area's first sound environment's (none here).
    CTriggerCombatArea* pFirst = Object<CTrigger>(kObjectTypeTrigger, 0, true)->GetCombatArea();
    // A track of its own, here 7, is returned as it stands. A 0 sends the search on to the sound
    // environment, and with a null one the result is 0.
    pFirst->m_nCombatMusicState = 7;
    EXPECT_EQ(CPlayerCreature::GetCombatAreaMusic(*pFirst, nullptr), 7);
    pFirst->m_nCombatMusicState = 0;
    EXPECT_EQ(CPlayerCreature::GetCombatAreaMusic(*pFirst, nullptr), 0);
}

// Body gives 188, Mind 189 and Spirit 190. Body wins a tie with Spirit (5/3/5 gives 188) but loses
// one with Mind (5/5/3 gives 189). The row 0/-4/0 ends like three equal values, so the numbers are
// not compared as they stand: taken raw, Mind would be the weakest.
TEST(PlayerCombatEndPose, TheStrongestOfBodyMindAndSpiritChoosesThePoseAndMindWinsATieWithBody)
{
    struct Case
    {
        int32_t body, mind, spirit, pose;
    } const cases[] = {
        {5, 5, 3, 189}, {5, 4, 6, 190}, {6, 4, 3, 188}, {3, 3, 3, 189},
        {5, 3, 5, 188}, {2, 2, 5, 190}, {0, -4, 0, 189},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPlayerCreature::ChooseCombatEndPose(c.body, c.mind, c.spirit), c.pose)
            << c.body << "/" << c.mind << "/" << c.spirit;
}

TEST_F(PlayerCombatModeTest, FifteenIdleSecondsShowTheAlignmentBandsCrustAndIdleAndMovingResetsTheWait)
{
    CPlayerCreature& player = *Player();
    const uint32_t self = player.GetObjectId();
    player.SetAlignment(100); // band 2
    // With frames of one second, each UpdateAlignmentGlow call counts as one second of the wait.
    CCreature::s_fFrameTimeOverride = 1.0f;
    for (int second = 1; second < 15; ++second)
        player.UpdateAlignmentGlow(8);
    EXPECT_EQ(CCrustEffect::Find(self, 30, true), nullptr) << "14 s";
    player.UpdateAlignmentGlow(8);
    EXPECT_NE(CCrustEffect::Find(self, 30, true), nullptr) << "15 s";
    EXPECT_EQ(player.m_nAlignmentCrust, 30);
    EXPECT_EQ(player.m_nAlignmentAnim, 120);
    EXPECT_EQ(player.GetLastAnimation(), 120);
    // The animation now running is the glow's own 120. If it were taken for movement, the glow
    // would end itself on the frame after it began.
    player.UpdateAlignmentGlow(120);
    EXPECT_NE(CCrustEffect::Find(self, 30, true), nullptr) << "its own idle keeps it";

    // Any animation other than the idle 8 or the glow's 120 counts as movement; 10 stands for one
    // here.
    player.UpdateAlignmentGlow(10);
    EXPECT_EQ(CCrustEffect::Find(self, 30, true), nullptr) << "moving ends it";
    EXPECT_EQ(player.m_nAlignmentAnim, 8);
    for (int second = 1; second < 15; ++second)
        player.UpdateAlignmentGlow(8);
    EXPECT_EQ(CCrustEffect::Find(self, 30, true), nullptr) << "the wait starts again";

    // Another band without a crust, and combat mode, show nothing.
    player.SetAlignment(200);
    player.UpdateAlignmentGlow(8);
    EXPECT_EQ(CCrustEffect::Find(self, 30, true), nullptr);
    EXPECT_EQ(CPlayerCreature::GetAlignmentIcon(100), CQorString("icon2"));
    // 1000 is above the last band's 279, so no row matches and the icon name is empty.
    EXPECT_EQ(CPlayerCreature::GetAlignmentIcon(1000), CQorString(""));
}

} // namespace
