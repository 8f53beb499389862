// The combat manager: its parts and per-frame step, the combat-AI probability modifiers, the player's
// automatic target and camera, and target cycling with its ordering.
#include "combat/combat.h"

#include "base/twoda_fixture.h"
#include "combat/combatcd.h"
#include "combat/combatplayerinput.h"
#include "combat/combatstyles.h"
#include "creatures/cutscenemovequeue.h"
#include "combat/combatanimqueue.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_fixture.h"
#include "objects/iapplication.h"
#include "story/camerabehaviormanager.h"
#include "support/testenv.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "world/walkmeshfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---- The ordering alone

CCycleCandidate At(float x, float y, float z = 0.0f, uint32_t id = 0)
{
    return CCycleCandidate{id, x, y, z};
}

TEST(CombatCycleOrder, OnTheCurrentBearingTheFartherComesFirstAndTheNearerLast)
{
    // Current (index 0) due east at 3; one beyond it and one short of it on the same bearing; others around.
    const std::vector<CCycleCandidate> list = {At(3, 0), At(0, 4), At(5, 0), At(-4, 0), At(1, 0), At(0, -4)};
    const Vector centre{0, 0, 0};
    EXPECT_EQ(CCombat::PickCycledTarget(list.data(), int32_t(list.size()), 0, centre, true, true), 2);
    EXPECT_EQ(CCombat::PickCycledTarget(list.data(), int32_t(list.size()), 0, centre, false, true), 4);
    // Farther also by height alone: the same horizontal distance, higher up.
    const std::vector<CCycleCandidate> raised = {At(3, 0), At(0, 4), At(3, 0, 1.0f)};
    EXPECT_EQ(CCombat::PickCycledTarget(raised.data(), 3, 0, centre, true, true), 2);
    EXPECT_EQ(CCombat::PickCycledTarget(raised.data(), 3, 0, centre, false, true), 1);
}

TEST(CombatCycleOrder, OffTheBearingTheCycleRunsCounterClockwiseFromTheCurrentOne)
{
    struct Case
    {
        const char* what;
        std::vector<CCycleCandidate> list;
        int32_t current;
        bool pickFirst;
        int32_t expected;
    };
    const Case cases[] = {
        {"north comes before west and south", {At(3, 0), At(0, -3), At(-3, 0), At(0, 3)}, 0, true, 3},
        {"south comes last", {At(3, 0), At(0, -3), At(-3, 0), At(0, 3)}, 0, false, 1},
        {"past 2 pi the cycle wraps", {At(0, -3), At(3, 0.5f), At(-3, 0)}, 0, true, 1},
        // Within a degree of the current bearing: just counter-clockwise first, just clockwise last.
        {"half a degree left first", {At(4, 0.1f), At(0, 4), At(4, 0.135f), At(4, 0.065f)}, 0, true, 2},
        {"half a degree right last", {At(4, 0.1f), At(0, 4), At(4, 0.135f), At(4, 0.065f)}, 0, false, 3},
        {"alone: the current one", {At(3, 0)}, 0, true, 0},
        {"a current index outside the list", {At(3, 0), At(0, 3)}, 5, true, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCombat::PickCycledTarget(c.list.data(), int32_t(c.list.size()), c.current, {0, 0, 0},
                                            c.pickFirst, true),
                  c.expected)
            << c.what;
}

TEST(CombatCycleOrder, NarrowCyclingOrdersOnlyCandidatesWithinSixUnits)
{
    // The one at 15 units just counter-clockwise of the current would come first in the wide order.
    const std::vector<CCycleCandidate> list = {At(3, 0), At(0, 3), At(-3, 0), At(15, 1)};
    EXPECT_EQ(CCombat::PickCycledTarget(list.data(), 4, 0, {0, 0, 0}, true, true), 3);
    EXPECT_EQ(CCombat::PickCycledTarget(list.data(), 4, 0, {0, 0, 0}, true, false), 1);
    // Nothing within reach: the current one stays.
    const std::vector<CCycleCandidate> far = {At(3, 0), At(25, 0)};
    EXPECT_EQ(CCombat::PickCycledTarget(far.data(), 2, 0, {0, 0, 0}, true, true), 0);
}

// ---- The probability modifiers

class CombatAIProbTest : public twodatest::TwoDATest
{
protected:
    static std::string ProbTable(const std::vector<std::pair<std::string, std::vector<std::string>>>& rows)
    {
        vesktest::TwoDATable table;
        table.columns = {"Label", "Mode", "Attack", "Block", "Heal", "Move", "Switch", "Idle"};
        for (const auto& [label, cells] : rows)
        {
            table.rowLabels.push_back(label);
            std::vector<std::string> row = {"row" + label};
            row.insert(row.end(), cells.begin(), cells.end());
            table.cells.push_back(row);
        }
        return vesktest::Build2DAText(table);
    }
};

TEST_F(CombatAIProbTest, GroupsTakeTheirNumberedRowsAndReadZeroPastTheirEnd)
{
    Put2DA("CombatAIProb", ProbTable({{"1000", {"0", "10", "11", "12", "13", "14", "15"}},
                                      {"1001", {"1", "20", "21", "22", "23", "24", "25"}},
                                      // 1002 is missing: 1003 belongs to no group.
                                      {"1003", {"0", "9", "9", "9", "9", "9", "9"}},
                                      {"3000", {"1", "30", "31", "32", "33", "34", "0x10"}},
                                      // An empty cell reads 0 and keeps the rows after it in place.
                                      {"3001", {"0", "40", "", "42", "43", "44", "45"}},
                                      {"3002", {"0", "50", "51", "52", "53", "54", "55"}}}));
    Mount();
    vesktest::BoxCapture boxes;
    CCombat combat;
    combat.LoadCombatAIProb();
    const CAIProbModifierTable& table = combat.GetAIProbTable();
    EXPECT_EQ(table.GetGroup(0).GetCount(), 14);
    EXPECT_EQ(table.GetGroup(1).GetCount(), 0) << "its first label is missing";
    EXPECT_EQ(table.GetGroup(2).GetCount(), 21);

    EXPECT_EQ(combat.GetAIProbRowMode(0, 1), 1);
    EXPECT_EQ(combat.GetAIProbRowValue(0, 0, 0), 10);
    EXPECT_EQ(combat.GetAIProbRowValue(0, 5, 1), 25);
    EXPECT_EQ(combat.GetAIProbRowValue(2, 5, 0), 16) << "cells read like %i";
    EXPECT_EQ(combat.GetAIProbRowValue(2, 1, 1), 0) << "the empty cell";
    EXPECT_EQ(combat.GetAIProbRowValue(2, 2, 1), 42);
    EXPECT_EQ(combat.GetAIProbRowValue(2, 0, 2), 50) << "the row after the short one stays in place";

    // Past a group's end, outside the groups, and before the first row: 0.
    EXPECT_EQ(combat.GetAIProbRowMode(0, 2), 0);
    EXPECT_EQ(combat.GetAIProbRowValue(0, 0, 2), 0);
    EXPECT_EQ(combat.GetAIProbRowValue(1, 0, 0), 0);
    EXPECT_EQ(combat.GetAIProbRowMode(6, 0), 0);
    EXPECT_EQ(combat.GetAIProbRowValue(-1, 0, 0), 0);
    EXPECT_EQ(combat.GetAIProbRowMode(0, -1), 0);
    EXPECT_EQ(combat.GetAIProbRowValue(0, 0, 0x40000000), 0);
    EXPECT_EQ(boxes.AssertCount(), 0);

    // Read again: the groups are rebuilt, not appended to.
    combat.LoadCombatAIProb();
    EXPECT_EQ(combat.GetAIProbTable().GetGroup(0).GetCount(), 14);
}

TEST_F(CombatAIProbTest, WithoutTheTableEveryLookupIsZero)
{
    Mount();
    CCombat combat;
    combat.LoadCombatAIProb();
    for (int32_t group = 0; group < CAIProbModifierTable::kGroupCount; ++group)
        EXPECT_EQ(combat.GetAIProbTable().GetGroup(group).GetCount(), 0);
    EXPECT_EQ(combat.GetAIProbRowMode(0, 0), 0);
    EXPECT_EQ(combat.GetAIProbRowValue(5, 5, 0), 0);
}

// ---- In a world

// The application's side the manager asks: the window, the combat pause, the depth-of-field focus and a
// player input that records its steps.
class CombatTestApplication : public IApplication
{
public:
    struct Input : ICombatPlayerInput
    {
        explicit Input(CombatTestApplication& app) : m_App(app) {}
        void Reset() override { m_App.log.push_back("reset"); }
        void Update() override { m_App.log.push_back("update"); }
        void ProcessCombatInput(CInputControlTable*) override {}
        CombatTestApplication& m_App;
    };

    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    bool IsCombatPaused() const override { return paused; }
    bool IsGameWindowActive() const override { return windowActive; }
    std::unique_ptr<ICombatPlayerInput> CreatePlayerInput(CCombat& owner) override
    {
        madeFor = &owner;
        return std::make_unique<Input>(*this);
    }

    bool paused = false;
    bool windowActive = true;
    CCombat* madeFor = nullptr;
    std::vector<std::string> log;
};

// A player at the origin of a flat room, creatures and placeables around it, and one trigger with a combat
// area. Faction 2 is hostile to the player's faction 0 in the reputation table.
class CombatWorld : public objtest::AIWorldTest
{
protected:
    static constexpr uint32_t kCreatures = 34;

    std::map<std::string, std::string> NamedTables() override
    {
        vesktest::TwoDATable table;
        table.columns = {"Label", "F1", "F2", "F3"};
        table.Row({"Player", "100", "0", "50"});
        table.Row({"Friend", "100", "0", "50"});
        table.Row({"Hostile", "0", "100", "50"});
        return {{"repute", vesktest::Build2DAText(table)}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        m_PreviousMaker = SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type);
        });
        m_pServices->m_GuiManager.Create();
        m_pServices->m_GuiManager->CreateCurSelObjPanel();
        m_pArea = MakeActiveArea();
        // The ground lies a unit below everyone: the player has no model, so its sight line starts at its
        // feet, which must not graze the walk mesh.
        AddFlatRoom(m_pArea, -60.0f, -60.0f, 60.0f, 60.0f, -1.0f, CRoom::kModelLoaded);
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, kCreatures, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 2, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 1, 0));
        Player()->SetFlags(Player()->GetFlags() | OBJECT_FLAG_ACTIVE);
        Player()->GetPositional()->SetPosition({0.0f, 0.0f, 0.0f});
        Player()->GetAI()->SetFaction(0);
        Player()->m_bInCombat = 1;
        m_pTrigger = static_cast<CTrigger*>(Campaign()->GetSlotObject(kObjectTypeTrigger, 0));
        m_pFight = m_pTrigger->CreateCombatArea();
        m_pFight->SetCombatState(1);
        Join(*Player());
        for (uint32_t slot = 0; slot < kCreatures; ++slot)
            Creature(slot)->GetPositional()->SetPosition({50.0f, 50.0f - float(slot), 0.0f});
        for (uint32_t slot = 0; slot < 2; ++slot)
            Placeable(slot)->GetPositional()->SetPosition({-50.0f, -50.0f + float(slot), 0.0f});
        m_PreviousApp = std::exchange(GameObjectServices::Hub().m_pApplication, &m_App);
    }

    void TearDown() override
    {
        m_Combat.Shutdown();
        GameObjectServices::Hub().m_pApplication = m_PreviousApp;
        SetGameObjectMaker(m_PreviousMaker);
        AIWorldTest::TearDown();
    }

    CPlayerCreature* Player() { return Campaign()->GetPlayerCreature(); }
    CCreature* Creature(uint32_t slot)
    {
        return Campaign()->GetSlotObject(kObjectTypeCreature, slot)->AsCreature();
    }
    CArtPlaceable* Placeable(uint32_t slot)
    {
        return Campaign()->GetSlotObject(kObjectTypePlaceable, slot)->AsPlaceable();
    }
    CPanelCurSelObj& Panel() { return *m_pServices->m_GuiManager->GetCurSelObjPanel(); }

    // The object takes part in the fight and stands in its trigger.
    void Join(CCreature& creature)
    {
        m_pFight->AddParticipant(creature.GetObjectId());
        creature.m_TriggerIds.AddUnique(m_pTrigger->GetObjectId());
    }
    // An active hostile creature in the fight at the point.
    CCreature* Hostile(uint32_t slot, const Vector& at)
    {
        CCreature* creature = Creature(slot);
        creature->SetFlags(creature->GetFlags() | OBJECT_FLAG_ACTIVE);
        creature->GetPositional()->SetPosition(at);
        creature->GetAI()->SetFaction(2);
        creature->m_bInCombat = 1;
        Join(*creature);
        return creature;
    }
    CArtPlaceable* ActivePlaceable(uint32_t slot, const Vector& at)
    {
        CArtPlaceable* placeable = Placeable(slot);
        // Placeables come untargetable until their data say otherwise.
        placeable->SetFlags((placeable->GetFlags() | OBJECT_FLAG_ACTIVE) & ~OBJECT_FLAG_UNTARGETABLE);
        placeable->GetPositional()->SetPosition(at);
        return placeable;
    }
    CCameraBehaviorManager& MakeCameraManager()
    {
        Player()->m_pCameraManager = std::make_unique<CCameraBehaviorManager>(*Player());
        return *Player()->m_pCameraManager;
    }

    CCombat m_Combat;
    CombatTestApplication m_App;
    IApplication* m_PreviousApp = nullptr;
    GameObjectMaker m_PreviousMaker = nullptr;
    CArea* m_pArea = nullptr;
    CTrigger* m_pTrigger = nullptr;
    CTriggerCombatArea* m_pFight = nullptr;
};

TEST_F(CombatWorld, InitializeBuildsThePartsAndUpdateStepsThemInOrder)
{
    m_Combat.Initialize();
    ASSERT_TRUE(m_Combat.IsInitialized());
    EXPECT_EQ(m_App.madeFor, &m_Combat) << "the player input is made with the manager as owner";
    ASSERT_NE(m_Combat.GetPlayerInput(), nullptr);
    ASSERT_NE(m_Combat.GetStyles(), nullptr);
    EXPECT_EQ(m_Combat.GetStyles()->GetOwner(), &m_Combat);
    EXPECT_NE(m_Combat.GetStyles()->GetStyleTable(), nullptr);
    ASSERT_NE(m_Combat.GetCollision(), nullptr);
    EXPECT_EQ(m_Combat.GetCollision()->GetOwner(), &m_Combat);
    ASSERT_NE(m_Combat.GetCutsceneMoves(), nullptr);
    EXPECT_EQ(m_Combat.GetCutsceneMoves()->GetCount(), 0);
    EXPECT_EQ(m_Combat.GetCutsceneMoves()->GetCapacity(), 5);
    EXPECT_EQ(m_Combat.m_nTutorialStep, -1);
    EXPECT_EQ(m_Combat.m_bCombatEvents, 0);
    EXPECT_EQ(m_Combat.m_bHostileRecheck, 0);

    // In combat mode: the player's input, then the player's collision queue, then the general one.
    m_Combat.Update();
    EXPECT_EQ(m_App.log, std::vector<std::string>{"update"});
    const CCombatCD& collision = *m_Combat.GetCollision();
    EXPECT_EQ(collision.GetPlayerQueueStamp(), 1);
    EXPECT_EQ(collision.GetGeneralQueueStamp(), 2);
    // Out of combat mode the input is not stepped; the queues are.
    Player()->m_bInCombat = 0;
    m_Combat.Update();
    EXPECT_EQ(m_App.log.size(), 1u);
    EXPECT_EQ(collision.GetStepCount(), 4);

    // Resetting the commands reaches the input and the styles' words.
    m_Combat.GetStyles()->m_nPrevMove = 3;
    m_Combat.GetStyles()->m_nHeldButtons = 0x11;
    m_Combat.ResetPlayerCommands();
    EXPECT_EQ(m_App.log.back(), "reset");
    EXPECT_EQ(m_Combat.GetStyles()->GetPreviousMove(), CCombatStyles::kNoPreviousMove);
    EXPECT_EQ(m_Combat.GetStyles()->m_nHeldButtons, 0);

    m_Combat.Shutdown();
    EXPECT_FALSE(m_Combat.IsInitialized());
    EXPECT_EQ(m_Combat.GetPlayerInput(), nullptr);
    EXPECT_EQ(m_Combat.GetStyles(), nullptr);
    EXPECT_EQ(m_Combat.GetCollision(), nullptr);
    EXPECT_EQ(m_Combat.GetCutsceneMoves(), nullptr);
    m_Combat.Shutdown();
    m_Combat.Update();
    m_Combat.ResetPlayerCommands();
}

TEST_F(CombatWorld, CombatIsActiveForThePlayerInCombatOrAnAreaWithACombatTrigger)
{
    EXPECT_EQ(m_Combat.IsAnyCombatActive(), 1);
    Player()->m_bInCombat = 0;
    EXPECT_EQ(m_Combat.IsAnyCombatActive(), 2) << "a combat trigger, whatever its state";
    m_pFight->SetCombatState(0);
    EXPECT_EQ(m_Combat.IsAnyCombatActive(), 2);
    Campaign()->SetActiveAreaObject(nullptr);
    EXPECT_EQ(m_Combat.IsAnyCombatActive(), 0);
}

TEST_F(CombatWorld, APlayerNeedsANewTargetWhenItsTargetIsGoneDownOrOutOfTheFight)
{
    CCreature* foe = Hostile(0, {3.0f, 0.0f, 0.0f});
    CArtPlaceable* crate = ActivePlaceable(0, {0.0f, 3.0f, 0.0f});
    Player()->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(Player());
    struct Case
    {
        const char* what;
        std::function<void()> set;
        bool needs;
    };
    const Case cases[] = {
        {"no target", [&] { Player()->SetCurrentTargetId(kNone); }, true},
        {"a target no longer there", [&] { Player()->SetCurrentTargetId(0x1234567u); }, true},
        {"a living hostile", [&] { Player()->SetCurrentTargetId(foe->GetObjectId()); }, false},
        {"an untargetable one",
         [&] { foe->SetFlags(foe->GetFlags() | OBJECT_FLAG_UNTARGETABLE); }, true},
        {"back to targetable", [&] { foe->SetFlags(foe->GetFlags() & ~OBJECT_FLAG_UNTARGETABLE); }, false},
        {"gone neutral", [&] { foe->GetAI()->SetFaction(5); }, true},
        {"a placeable", [&] { Player()->SetCurrentTargetId(crate->GetObjectId()); }, false},
        {"a spent placeable", [&] { crate->m_nState = 2; }, true},
        {"free targeting", [&] { Player()->SetFreeTargetMode(0); }, false},
    };
    for (const Case& c : cases)
    {
        c.set();
        EXPECT_EQ(m_Combat.PlayerNeedsAutoTarget(), c.needs) << c.what;
    }

    // A dying target drops the moves the player queued against it.
    Player()->SetFreeTargetMode(1);
    foe->GetAI()->SetFaction(2);
    Player()->SetCurrentTargetId(foe->GetObjectId());
    { CAnimQueueEntry busy; busy.m_nAnimation = 12; busy.m_nKind = CCombatAnimQueue::kKindPause; Player()->m_pAnimQueue->GetRing().Insert(busy); }
    ASSERT_TRUE(Player()->m_pAnimQueue->IsBusy());
    foe->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    EXPECT_TRUE(m_Combat.PlayerNeedsAutoTarget());
    EXPECT_FALSE(Player()->m_pAnimQueue->IsBusy());
}

TEST_F(CombatWorld, AutomaticTargetingTakesTheNearestAndAPlaceableBeatsAFartherCreature)
{
    CCameraBehaviorManager& cameras = MakeCameraManager();
    struct Case
    {
        const char* what;
        float creature;
        float placeable;
        bool creatureWins;
    };
    const Case cases[] = {
        {"the nearer creature", 3.0f, 5.0f, true},
        {"the nearer placeable", 5.0f, 3.0f, false},
        {"a tie goes to the creature", 4.0f, 4.0f, true},
    };
    for (const Case& c : cases)
    {
        CCreature* foe = Hostile(0, {c.creature, 0.0f, 0.0f});
        CArtPlaceable* crate = ActivePlaceable(0, {0.0f, -c.placeable, 0.0f});
        Player()->SetCurrentTargetId(kNone);
        m_Combat.UpdatePlayerTarget();
        const uint32_t expected = c.creatureWins ? foe->GetObjectId() : crate->GetObjectId();
        EXPECT_EQ(Player()->GetCurrentTargetId(), expected) << c.what;
        EXPECT_EQ(Panel().GetObjectId(), expected) << c.what;
        EXPECT_EQ(cameras.GetCombatCamera()->GetSecondCombatant(), expected) << c.what;
        EXPECT_EQ(cameras.GetActiveType(), kCameraBehaviorCombat) << c.what;
    }
}

TEST_F(CombatWorld, AutomaticTargetingSkipsWhatItMayNotTargetAndWaitsForTheWindow)
{
    CCreature* friendly = Hostile(0, {2.0f, 0.0f, 0.0f});
    friendly->GetAI()->SetFaction(1);
    CCreature* outside = Hostile(1, {3.0f, 0.0f, 0.0f});
    outside->m_TriggerIds.SetSize(0);
    CCreature* marked = Hostile(2, {4.0f, 0.0f, 0.0f});
    marked->SetFlags(marked->GetFlags() | OBJECT_FLAG_UNTARGETABLE);
    CCreature* farAway = Hostile(3, {21.0f, 0.0f, 0.0f});
    CCreature* foe = Hostile(4, {9.0f, 0.0f, 0.0f});

    m_App.windowActive = false;
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(Player()->GetCurrentTargetId(), kNone) << "no retargeting while the window is inactive";
    m_App.windowActive = true;
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(Player()->GetCurrentTargetId(), foe->GetObjectId());
    (void)farAway;

    // The target dies: the field keeps it until the next targeting frame, which drops it for lack of another.
    foe->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_EQ(Player()->GetCurrentTargetId(), foe->GetObjectId());
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(Player()->GetCurrentTargetId(), kNone);
    EXPECT_EQ(Panel().GetObjectId(), kNone);
}

TEST_F(CombatWorld, TheCameraFollowsTheTargetUnlessCombatIsPausedAndFreeTargetingDropsIt)
{
    CCameraBehaviorManager& cameras = MakeCameraManager();
    CCreature* foe = Hostile(0, {3.0f, 0.0f, 0.0f});
    m_App.paused = true;
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(Player()->GetCurrentTargetId(), foe->GetObjectId()) << "chosen while paused";
    EXPECT_NE(cameras.GetCombatCamera()->GetSecondCombatant(), foe->GetObjectId()) << "but not framed";
    EXPECT_NE(cameras.GetActiveType(), kCameraBehaviorCombat);
    m_App.paused = false;
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(cameras.GetActiveType(), kCameraBehaviorCombat);
    cameras.Update(0.1f);
    ASSERT_EQ(cameras.GetRunningType(), kCameraBehaviorCombat);

    // Free targeting off: the target goes and the player camera is asked for, framing the player alone.
    Player()->SetFreeTargetMode(0);
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(Player()->GetCurrentTargetId(), kNone);
    EXPECT_EQ(cameras.GetActiveType(), kCameraBehaviorPlayer);
    EXPECT_EQ(cameras.GetCombatCamera()->GetSecondCombatant(), kNone);

    // The hostile re-check with no hostile left near turns the camera to the player alone though a target
    // is held (the camera holder itself refuses the player camera while the combat camera has a target).
    Player()->SetFreeTargetMode(1);
    CArtPlaceable* crate = ActivePlaceable(0, {0.0f, 2.0f, 0.0f});
    foe->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    m_Combat.UpdatePlayerTarget();
    ASSERT_EQ(Player()->GetCurrentTargetId(), crate->GetObjectId());
    cameras.ActivateBehavior(kCameraBehaviorCombat, nullptr);
    cameras.Update(0.1f);
    m_Combat.m_bHostileRecheck = 1;
    m_Combat.UpdatePlayerTarget();
    EXPECT_EQ(m_Combat.m_bHostileRecheck, 0);
    EXPECT_EQ(cameras.GetCombatCamera()->GetSecondCombatant(), kNone);
    EXPECT_EQ(Player()->GetCurrentTargetId(), crate->GetObjectId());
}

TEST_F(CombatWorld, CyclingWithOnlyTheCurrentTargetFlashesItsName)
{
    CCreature* foe = Hostile(0, {3.0f, 0.0f, 0.0f});
    Player()->SetCurrentTargetId(foe->GetObjectId());
    for (const int32_t direction : {0, 1})
        m_Combat.CyclePlayerTarget(direction);
    EXPECT_EQ(Panel().GetFlashCount(), 2);
    EXPECT_EQ(Player()->GetCurrentTargetId(), foe->GetObjectId());
    EXPECT_EQ(Player()->m_Targeting.m_nSwitchCountdown, 0);

    // Without a target nothing happens.
    Player()->SetCurrentTargetId(kNone);
    m_Combat.CyclePlayerTarget(0);
    EXPECT_EQ(Panel().GetFlashCount(), 2);
}

TEST_F(CombatWorld, CyclingMovesTheTargetAroundThePlayerAndOrdersOnlyCloseOnesWhenThreeAreClose)
{
    CCameraBehaviorManager& cameras = MakeCameraManager();
    CCreature* current = Hostile(0, {3.0f, 0.0f, 0.0f});
    CCreature* north = Hostile(1, {0.0f, 3.0f, 0.0f});
    CCreature* south = Hostile(2, {0.0f, -3.0f, 0.0f});
    // Counter-clockwise of the current target, before the north one, but 11 units out.
    CCreature* farOne = Hostile(3, {10.0f, 5.0f, 0.0f});
    struct Case
    {
        const char* what;
        int32_t direction;
        bool southClose;
        CCreature* expected;
    };
    const Case cases[] = {
        {"three close: the far one takes no part", 0, true, north},
        {"three close, the other way", 1, true, south},
        {"two close: everyone within 20 takes part", 0, false, farOne},
    };
    for (const Case& c : cases)
    {
        south->GetPositional()->SetPosition({0.0f, c.southClose ? -3.0f : -8.0f, 0.0f});
        Player()->SetCurrentTargetId(current->GetObjectId());
        Player()->m_Targeting.m_nSwitchCountdown = 0;
        m_Combat.CyclePlayerTarget(c.direction);
        EXPECT_EQ(Player()->GetCurrentTargetId(), c.expected->GetObjectId()) << c.what;
        // Set to 30; taking the new target runs the first frame of it.
        EXPECT_EQ(Player()->m_Targeting.m_nSwitchCountdown, 29) << c.what;
        EXPECT_EQ(Panel().GetObjectId(), c.expected->GetObjectId()) << c.what;
        EXPECT_EQ(cameras.GetCombatCamera()->GetSecondCombatant(), c.expected->GetObjectId()) << c.what;
    }
    EXPECT_EQ(Panel().GetFlashCount(), 0);
}

TEST_F(CombatWorld, CyclingSkipsWhatItMayNotTarget)
{
    CCreature* current = Hostile(0, {3.0f, 0.0f, 0.0f});
    CCreature* friendly = Hostile(1, {0.0f, 3.0f, 0.0f});
    friendly->GetAI()->SetFaction(1);
    CCreature* marked = Hostile(2, {-3.0f, 0.0f, 0.0f});
    marked->SetFlags(marked->GetFlags() | OBJECT_FLAG_UNTARGETABLE);
    CCreature* arena = Hostile(3, {0.0f, -3.0f, 0.0f});
    arena->GetAI()->SetFaction(8);
    Player()->SetCurrentTargetId(current->GetObjectId());
    m_Combat.CyclePlayerTarget(0);
    EXPECT_EQ(Player()->GetCurrentTargetId(), arena->GetObjectId()) << "faction 8 is cycled to, the others not";

    // A fight that is off offers nobody. Switching it off let the player out of combat, which dropped its target.
    m_pFight->SetCombatState(0);
    EXPECT_EQ(Player()->GetCurrentTargetId(), kInvalidObjectId);
    Player()->SetCurrentTargetId(arena->GetObjectId());
    m_Combat.CyclePlayerTarget(0);
    EXPECT_EQ(Player()->GetCurrentTargetId(), arena->GetObjectId());
    EXPECT_EQ(Panel().GetFlashCount(), 0);
}

TEST_F(CombatWorld, TheThirtyFirstCandidateAssertsAndIsLeftOut)
{
    // Thirty-one hostiles on a ring, the current target among them; the one left out is the last to join.
    for (uint32_t slot = 0; slot < 31; ++slot)
    {
        const float angle = float(slot) * 0.2f;
        Hostile(slot, {10.0f * std::cos(angle), 10.0f * std::sin(angle), 0.0f});
    }
    Player()->SetCurrentTargetId(Creature(0)->GetObjectId());
    vesktest::BoxCapture boxes;
    m_Combat.CyclePlayerTarget(1);
    // The target name panel asks the chosen creature's name, which asserts here (no blueprint): only the
    // list's own assertion counts.
    int32_t tooMany = 0;
    for (const auto& box : boxes.Boxes())
        tooMany += box.text.find("Too many targets in area. Increase list size.") != std::string::npos ? 1 : 0;
    EXPECT_EQ(tooMany, 1);
    // Going clockwise the next would be the last of the ring (slot 30) had it been listed; slot 29 is.
    EXPECT_EQ(Player()->GetCurrentTargetId(), Creature(29)->GetObjectId());
}

TEST_F(CombatWorld, EndingThePlayersCombatAreasAndSuspendingTheAreasCombatAI)
{
    m_Combat.EndPlayerCombatAreas(0);
    EXPECT_TRUE(m_pFight->IsOn()) << "the application's call only notifies";
    m_Combat.EndPlayerCombatAreas(1);
    EXPECT_FALSE(m_pFight->IsOn());

    CCreature* a = Hostile(0, {3.0f, 0.0f, 0.0f});
    CCreature* b = Hostile(1, {0.0f, 3.0f, 0.0f});
    m_Combat.SetAreaCombatAISuspended(1);
    EXPECT_EQ(a->m_bCombatAISuspended, 1);
    EXPECT_EQ(b->m_bCombatAISuspended, 1);
    m_Combat.SetAreaCombatAISuspended(0);
    EXPECT_EQ(a->m_bCombatAISuspended, 0);
}

} // namespace
