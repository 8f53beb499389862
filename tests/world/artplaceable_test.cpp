// A placeable in a loaded area with its machine, walk meshes and model: opening towards the user's
// walk-to point, breaking after its hit points, the lock, and saving a state that continues by itself.
#include "world/artplaceable.h"

#include "combat/crusteffect.h"
#include "creatures/playercreature.h"
#include "creatures/rulesandmodels.h"
#include "gui/floaty.h"
#include "models/gob.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "app/appbase.h"
#include "app/input/xbinput.h"
#include "app/inputstaterequest.h"
#include "objects/aimaster.h"
#include "support/soundinstall.h"
#include "support/testenv.h"
#include "script/scriptevent.h"
#include "world/fsm.h"
#include "world/worldfixture.h"
#include "writers/fsmwriter.h"
#include "writers/pwkwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Each test starts from one door, closed, locked and with three hit points, that SetUp builds from
// files it writes itself: a state machine, a walk mesh per state, a model and an area image. The
// tests then drive the door through Use, through script events handed straight to its handler, or
// by setting its fields, and read the result from its state name, counters and pointers. States
// are addressed by their position in the machine's list, so reordering that list changes what the
// numbers in the tests mean. Time passes for the door through m_fFrameTime and Update.
class PlaceableTest : public worldtest::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        veskwriters::Fsm fsm;
        // The position in this list is the number kept in m_nState: 1 is closed, 4 shutting, 5
        // spin1 and 7 ajar. The tests write these numbers directly, so new states belong at the
        // end.
        fsm.states = {"open", "closed", "destroyed", "openedc", "shutting", "spin1", "spin2", "ajar", "swing2CLOSED"};
        fsm.inputs = {"open", "closed", "destroyed", "openc", "auto"};
        // The auto input marks a state that moves on by itself. Three shapes are covered: shutting
        // ends in closed after one step, spin1 and spin2 lead to one another forever, and ajar
        // leads to a state whose name has CLOSED in capitals.
        fsm.transitions = {{"closed", "open", "open"},          {"closed", "openc", "openedc"},
                           {"open", "closed", "closed"},        {"openedc", "closed", "closed"},
                           {"closed", "destroyed", "destroyed"},
                           {"open", "destroyed", "destroyed"},  {"shutting", "auto", "closed"},
                           {"spin1", "auto", "spin2"},          {"spin2", "auto", "spin1"},
                           {"ajar", "auto", "swing2CLOSED"}};
        fsm.machineClass = 1;
        vesktest::WriteFile(m_dir.Join("override/tdoor.fsm"), ToString(veskwriters::BuildFsm(fsm)));
        veskwriters::Pwk pwk;
        // One entry for each of the nine machine states, matched by position. Entry 1 alone gets a
        // box, so the door has a walk mesh while closed and none once it is open.
        pwk.states.resize(9);
        pwk.states[1] = veskwriters::BlockingBoxState(-1.2f, -0.2f, 1.2f, 0.2f, 2.5f, 0);
        // The order matters, since GetWalkToPointIndex returns the position in this list. Point 0
        // lies in front at y -1.2, point 1 behind at y 1.2 and point 2 to the side at x 2; point 2
        // is the one that turns an open into openc.
        pwk.states[1].walkTo = {{{0.0f, -1.2f, 0.0f}, 0.0f}, {{0.0f, 1.2f, 0.0f}, 180.0f}, {{2.0f, 0.0f, 0.0f}, 90.0f}};
        vesktest::WriteFile(m_dir.Join("override/tdoor01.pwk"), veskwriters::BuildPwkText(pwk));
        // The directory is taken out and added again after the files are written and before the
        // area is loaded, because loading the door looks up its machine and walk mesh by name.
        g_pResMan->RemoveDirectory("OVERRIDE:");
        g_pResMan->AddDirectory("OVERRIDE:");
        // Breaking takes three seconds: the fade lasts four and the model reports the end at three.
        veskwriters::MdlModel model = creaturetest::ScopedServedModels::Plain("tdoor01");
        veskwriters::MdlAnimation breaking;
        breaking.name = "destroyed";
        breaking.length = 3.0f;
        breaking.root = creaturetest::ScopedServedModels::Node("tdoor01");
        breaking.root.kind = veskwriters::kMdlAnim;
        model.animations.push_back(breaking);
        m_models.Add(model);

        ASSERT_TRUE(LoadAreaImage(vesktest::BuildGff("SAV ", [](CResGFF& gff, const CResStruct& top) {
            CResStruct kind;
            CResList statics, dynamics;
            gff.AddStructField(&kind, &top, "PlaceableList", 0);
            gff.AddListField(&statics, &kind, "StaticList");
            gff.AddListField(&dynamics, &kind, "DynamicList");
            CResStruct door;
            gff.AddListElement(&door, &statics, 0);
            gff.WriteFieldString(&door, CQorString("door"), "Tag");
            gff.WriteFieldResRef(&door, CResRef("tdoor01"), "Appearance");
            gff.WriteFieldResRef(&door, CResRef("tdoor"), "FSM");
            gff.WriteFieldDword(&door, 5, "UniqueId");
            // State 1 is closed in the machine above, and the walk mesh has its box at the same
            // position.
            gff.WriteFieldInt(&door, 1, "State");
            gff.WriteFieldInt(&door, 3, "HitPoints");
            gff.WriteFieldByte(&door, 1, "Locked");
            // The number of the item that opens the lock. It ends up in m_nKeyItem, and the lock
            // test hands the player item 4 to match it.
            gff.WriteFieldInt(&door, 4, "KeyName");
            CResStruct positional;
            gff.AddStructField(&positional, &door, "Positional", 0);
            gff.WriteFieldVector(&positional, Vector{0, 0, 0}, "Position");
            gff.WriteFieldVector(&positional, Vector{0, 1, 0}, "Orientation");
            // A trigger around the door's spot.
            CResStruct triggers;
            CResList triggerStatics, triggerDynamics;
            gff.AddStructField(&triggers, &top, "TriggerList", 0);
            gff.AddListField(&triggerStatics, &triggers, "StaticList");
            gff.AddListField(&triggerDynamics, &triggers, "DynamicList");
            CResStruct trigger;
            gff.AddListElement(&trigger, &triggerStatics, 0);
            gff.WriteFieldString(&trigger, CQorString("porch"), "Tag");
            CResStruct at;
            gff.AddStructField(&at, &trigger, "Positional", 0);
            gff.WriteFieldVector(&at, Vector{-2, -2, 0}, "Position");
            CResList geometry;
            gff.AddListField(&geometry, &trigger, "Geometry");
            for (const Vector& corner : {Vector{-2, -2, 0}, Vector{2, -2, 0}, Vector{2, 2, 0}, Vector{-2, 2, 0}})
            {
                CResStruct vertex;
                gff.AddListElement(&vertex, &geometry, 0);
                gff.WriteFieldVector(&vertex, corner, "Vertex");
            }
        })));
        m_pDoor = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
        ASSERT_NE(m_pDoor, nullptr);
        // The trigger goes first because the door fills m_TriggerIds during its own activation and
        // should find the trigger already in place.
        if (CTrigger* porch = Object<CTrigger>(kObjectTypeTrigger, 0, true))
            porch->Activate();
        m_pDoor->Activate();
        ASSERT_NE(m_pDoor->GetFSM(), nullptr);
    }
    void TearDown() override
    {
        // A test whose door has been deleted, or was already deactivated for good, sets m_pDoor to
        // null so that it is not touched again here. The pointer is also null when SetUp stops
        // before finding the door.
        if (m_pDoor != nullptr)
            m_pDoor->Deactivate(0);
        WorldTest::TearDown();
    }
    static std::string ToString(const vesktest::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
    void PutPlayerAt(const Vector& point) { Player()->GetPositional()->SetPosition(point); }
    // Calls the door's handler directly instead of queueing the event, so its effect can be
    // checked as soon as this returns. The caller is the object the door remembers as its last
    // user or last damager.
    void Post(uint16_t type, uint32_t caller)
    {
        auto* event = new CScriptEvent;
        event->m_nType = type;
        CAIVariantData payload;
        payload.SetScriptEvent(event);
        m_pDoor->EventHandler(AI_EVENT_SCRIPT_EVENT, caller, payload, 0, 0);
    }
    int32_t SavedState()
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, CQorString("SAV "));
        EXPECT_EQ(m_pDoor->Save(&gff, &top), 1);
        // A missing field would read as 0, which is the open state, so a test that expects 1 also
        // proves that the field was written.
        return gff.ReadFieldInt(&top, "State", nullptr, 0);
    }

    creaturetest::ScopedServedModels m_models;
    // Found in the loaded area, not created or owned by the fixture. Set it to null once the
    // object behind it is gone.
    CArtPlaceable* m_pDoor = nullptr;
};

TEST_F(PlaceableTest, OpeningTowardsWalkToPointTwoTakesTheOpenCInputAndTheMeshFollowsTheState)
{
    EXPECT_NE(m_pDoor->m_pWalkMesh, nullptr) << "the closed door blocks";
    // About 0.2 from point 2 and roughly 2.5 from the other two, so point 2 is clearly the
    // nearest.
    PutPlayerAt({2.2f, 0.1f, 0.0f});
    // The door is still locked here and opens all the same: Use runs the machine without asking
    // the lock. The lock is honoured on the way through the used event.
    ASSERT_EQ(m_pDoor->Use("open", Player()->GetObjectId(), 0), 1);
    EXPECT_EQ(m_pDoor->GetWalkToPointIndex(), 2);
    EXPECT_STREQ(m_pDoor->GetStateName(), "openedc");
    EXPECT_EQ(m_pDoor->m_pWalkMesh, nullptr) << "the open state has no faces";
    // Two kinds of refusal are told apart: -1 for an input the machine knows but has no transition
    // for in this state, 0 for a name such as knock that is not among its inputs.
    EXPECT_EQ(m_pDoor->Use("open", Player()->GetObjectId(), 0), -1) << "no transition from there";
    EXPECT_EQ(m_pDoor->Use("knock", Player()->GetObjectId(), 0), 0);

    ASSERT_EQ(m_pDoor->Use("closed", Player()->GetObjectId(), 0), 1);
    EXPECT_NE(m_pDoor->m_pWalkMesh, nullptr);
    PutPlayerAt({0.0f, -1.5f, 0.0f});
    ASSERT_EQ(m_pDoor->Use("open", Player()->GetObjectId(), 0), 1);
    EXPECT_EQ(m_pDoor->GetWalkToPointIndex(), 0);
    EXPECT_STREQ(m_pDoor->GetStateName(), "open") << "point 0 opens plainly";
    EXPECT_STREQ(m_pDoor->GetPreviousStateName(), "closed");
}

TEST_F(PlaceableTest, ADoorDoesNotSwingShutOnThePlayerAndTriesAgainEverySecond)
{
    // Put straight into ajar, whose auto transition is the one that would shut the door.
    m_pDoor->m_nState = 7;
    // Inside the closed box, which reaches from -1.2 to 1.2 in x and from -0.2 to 0.2 in y. Use
    // then leaves the state alone and sets m_bClosePending, which makes Update try again later.
    PutPlayerAt({0.3f, 0.0f, 0.0f});
    EXPECT_EQ(m_pDoor->Use("auto", kInvalidObjectId, 0), 0) << "the player stands where the closed door goes";
    EXPECT_EQ(m_pDoor->m_bClosePending, 1);
    // Two updates of 0.6 add up to 1.2 seconds, so the second one passes the one-second mark and
    // tries again while the first does not.
    m_app->m_fFrameTime = 0.6f;
    m_pDoor->Update();
    m_pDoor->Update();
    EXPECT_STREQ(m_pDoor->GetStateName(), "ajar") << "tried again after a second, still in the way";
    EXPECT_EQ(m_pDoor->m_bClosePending, 1);

    PutPlayerAt({0.3f, -4.0f, 0.0f});
    // Clearing the way does not shut the door at once. The wait began anew with the failed try, so
    // one more update of 0.6 is too short and the one after it gets past the second.
    m_pDoor->Update();
    EXPECT_STREQ(m_pDoor->GetStateName(), "ajar") << "not before the next second";
    m_pDoor->Update();
    EXPECT_STREQ(m_pDoor->GetStateName(), "swing2CLOSED");
    EXPECT_EQ(m_pDoor->m_bClosePending, 0);
    m_app->m_fFrameTime = 0.0f;
}

TEST_F(PlaceableTest, ATrapGlowsOnlyWhileThePlayerHoldsTheTrapSightGemAndGoesWhenItBreaks)
{
    m_models.Add(creaturetest::ScopedServedModels::Plain("v_trap_glow"));
    m_pDoor->m_bTrapped = 1;
    // The effects are counted for the whole program, so the test compares with the count at its
    // start rather than with zero.
    const int32_t before = CCrustEffect::GetLiveCount();
    m_pDoor->Update();
    EXPECT_EQ(CCrustEffect::GetLiveCount(), before) << "no gem, no glow";

    auto* gem = new CGem;
    gem->m_nKind = 16;
    Player()->GetGemHolder().PlaceGem(gem, 0);
    ASSERT_EQ(Player()->GetGemHolder().CountGem(16), 1);
    m_pDoor->Update();
    m_pDoor->Update();
    EXPECT_EQ(CCrustEffect::GetLiveCount(), before + 1) << "one glow, made once";

    m_pDoor->Use("destroyed", kInvalidObjectId, 0);
    m_pDoor->Update();
    // The count is read after five seconds of effect time have run, not straight after the door's
    // update, which leaves the glow time to end.
    CCrustEffect::UpdateAll(5.0f);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), before) << "a broken trap shows nothing";
    // The effects live outside the fixture, so they are emptied here before another test counts
    // them.
    CCrustEffect::ClearAll();
}

TEST_F(PlaceableTest, PointingAtItShowsTheSelectionMarkerUntilThePointingEnds)
{
    const int before = GetManagedFloatyCount();
    m_pDoor->HighlightOn();
    m_pDoor->HighlightOn();
    EXPECT_EQ(GetManagedFloatyCount(), before + 1) << "once while highlighted";
    EXPECT_STREQ(GetManagedFloatyImage(uint32_t(m_pDoor->GetMarkerFloatyId())), "ui_select_ad");
    m_pDoor->SetMarkerMode(0);
    EXPECT_STREQ(GetManagedFloatyImage(uint32_t(m_pDoor->GetMarkerFloatyId())), "ui_select_a");
    m_pDoor->HighlightOff();
    EXPECT_EQ(GetManagedFloatyCount(), before);
    EXPECT_EQ(m_pDoor->m_bHighlighted, 0);
}

// Each frame its floaties tell the placeable whether the player can reach it; the marker follows in the
// placeable's own update (the far image out of reach), and its floaties stop stacking.
TEST_F(PlaceableTest, AHighlightedPlaceableShowsTheInReachMarkerOnlyWhileThePlayerCanReachIt)
{
    const uint32_t door = m_pDoor->GetObjectId();
    auto marker = [&] { return std::string(GetManagedFloatyImage(uint32_t(m_pDoor->GetMarkerFloatyId()))); };
    m_pDoor->HighlightOn();
    m_pDoor->Update();
    EXPECT_EQ(marker(), "ui_select_ad") << "nothing told yet";
    PutPlayerAt({20.0f, 20.0f, 0.0f});
    // No time passes, yet the floaties still report the reach. This changes what IsPlayerInReach
    // returns; the marker image waits for the door's next Update.
    UpdateFloaties(0.0f);
    EXPECT_EQ(m_pDoor->IsPlayerInReach(), 0);
    ASSERT_NE(FindManagedFloatyGroup(door), nullptr);
    EXPECT_EQ(FindManagedFloatyGroup(door)->m_bStacking, 0);
    m_pDoor->Update();
    EXPECT_EQ(marker(), "ui_select_a");
    // Stands in for the report of the floaties. The player is still far away, so another
    // UpdateFloaties before the next Update would set the reach back to 0.
    m_pDoor->ShowInReachFloaty(1);
    m_pDoor->Update();
    EXPECT_EQ(marker(), "ui_select_ad");
    m_pDoor->HighlightOff();
    // An update after the highlight has ended must not bring the marker back; -1 means there is
    // none.
    m_pDoor->Update();
    EXPECT_EQ(m_pDoor->GetMarkerFloatyId(), -1);
}

// Floaties sit on the floaty point turned and placed with the placeable, drawn half a unit in towards it.
TEST_F(PlaceableTest, ItsFloatiesSitOnItsFloatyPointDrawnHalfAUnitInwards)
{
    const Vector at = m_pDoor->GetPosition();
    EXPECT_EQ(m_pDoor->GetFloatyAnchor(), at) << "no point: its position";
    // A point straight above has no horizontal length and so no direction to pull it in along,
    // which is why it is used as it stands.
    m_pDoor->SetFloatyPoint({0.0f, 0.0f, 2.0f});
    EXPECT_EQ(m_pDoor->GetFloatyAnchor(), at + Vector(0.0f, 0.0f, 2.0f)) << "straight above: nothing to draw in";
    m_pDoor->SetFloatyPoint({0.0f, 2.0f, 1.0f});
    const Vector anchor = m_pDoor->GetFloatyAnchor();
    // The point lies 2 units out and is drawn in by half a unit, leaving 1.5. Only the horizontal
    // distance shrinks; the height of 1 stays. Measuring the length keeps the check independent of
    // the way the door is turned.
    EXPECT_NEAR(std::hypot(anchor.x - at.x, anchor.y - at.y), 1.5f, 1e-4f);
    EXPECT_NEAR(anchor.z, at.z + 1.0f, 1e-4f);
    EXPECT_EQ(m_pDoor->GetMaxHitPoints(), 3) << "without a blueprint its own hit points";
}

TEST_F(PlaceableTest, PlacedInATriggerItStandsInItsListAndSharesItWithAnotherPlaceableThere)
{
    CTrigger* porch = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    ASSERT_NE(porch, nullptr);
    ASSERT_EQ(m_pDoor->m_TriggerIds.GetCount(), 1) << "placed at activation";
    EXPECT_EQ(m_pDoor->m_TriggerIds.GetAt(0), porch->GetObjectId());
    // Compared with itself the door has the same trigger in both lists, which is the simplest case
    // of two placeables sharing one.
    EXPECT_TRUE(m_pDoor->SharesCombatAreaWithObject(m_pDoor->GetObjectId()));
    EXPECT_FALSE(m_pDoor->SharesCombatAreaWithObject(Player()->GetObjectId())) << "a creature outside it";
    // The point is passed in, so the list can be worked out anew without the test moving the door
    // first.
    EXPECT_EQ(m_pDoor->UpdateTriggersAt({9.0f, 9.0f, 0.0f}), 1);
    EXPECT_EQ(m_pDoor->m_TriggerIds.GetCount(), 0) << "moved out";
}

TEST_F(PlaceableTest, UsedWhileStillLockedItStaysShutOnceUnlockedItOpens)
{
    constexpr uint16_t kUsed = 25;
    // Sent as an event and not through Use, because the handler is where the lock is checked.
    Post(kUsed, Player()->GetObjectId());
    EXPECT_STREQ(m_pDoor->GetStateName(), "closed") << "the lock holds";
    m_pDoor->m_bLocked = 0;
    Post(kUsed, Player()->GetObjectId());
    EXPECT_STREQ(m_pDoor->GetStateName(), "open");
    EXPECT_EQ(m_pDoor->m_nLastUser, Player()->GetObjectId());
}

TEST_F(PlaceableTest, ThreeHitPointsBreakAtTheThirdDamageEventAndAPlotPlaceableNeverBreaks)
{
    const uint32_t hitter = Player()->GetObjectId();
    // The hit points go from 3 to 2 to 1 and then to 0. The first two hits leave the door in state
    // 1 and the third sends it to the destroyed state.
    for (int hit = 1; hit <= 3; ++hit)
    {
        Post(SCRIPT_EVENT_TYPE_DAMAGED, hitter);
        EXPECT_EQ(m_pDoor->m_nState, hit < 3 ? 1 : CArtPlaceable::kStateDestroyed) << "hit " << hit;
    }
    EXPECT_EQ(m_pDoor->m_nLastDamager, hitter);
    EXPECT_FLOAT_EQ(m_pDoor->m_fLootTimer, 1.0f) << "the loot drops a second later";

    // The door is put back by hand to closed with a single hit point, so that one ordinary hit
    // would break it. With the plot flag set, the hit does not even lower the hit points.
    m_pDoor->m_nState = 1;
    m_pDoor->m_nHitPoints = 1;
    m_pDoor->SetFlagBits(OBJECT_FLAG_PLOT, 1);
    Post(SCRIPT_EVENT_TYPE_DAMAGED, hitter);
    EXPECT_EQ(m_pDoor->m_nHitPoints, 1);
    EXPECT_EQ(m_pDoor->m_nState, 1);
}

TEST_F(PlaceableTest, WithoutTheKeyTheLockRattlesWithTheKeyOneIsTakenAndItOpens)
{
    const uint32_t player = Player()->GetObjectId();
    // The return value tells whether the door was locked when tried, not whether it opened: it is
    // 1 with and without the key, and 0 once the lock is off. Read m_bLocked to learn the outcome.
    EXPECT_EQ(m_pDoor->TryUnlock(player), 1);
    EXPECT_EQ(m_pDoor->m_bLocked, 1);
    EXPECT_STREQ(m_pDoor->m_sLockSoundCue.CStr(), "pl_locked");

    // Two keys, so that taking one leaves a count of 1 that can be checked instead of an entry
    // that might be gone.
    Player()->GetInventory()->AddItem(4, 2, 1);
    EXPECT_EQ(m_pDoor->TryUnlock(player), 1);
    EXPECT_EQ(m_pDoor->m_bLocked, 0);
    int32_t index = -1;
    ASSERT_TRUE(Player()->GetInventory()->FindItem(4, &index));
    EXPECT_EQ(Player()->GetInventory()->GetItemAt(index)->m_nCount, 1) << "one key taken";
    EXPECT_EQ(m_pDoor->TryUnlock(player), 0) << "no longer locked";
}

TEST_F(PlaceableTest, SavingAStateThatContinuesByItselfStoresWhereTheChainEnds)
{
    // Shutting has an auto transition to closed, so Save follows it and writes 1 instead of 4.
    m_pDoor->m_nState = 4;
    EXPECT_EQ(SavedState(), 1) << "shutting ends closed";

    worldtest::WarningCapture warnings;
    // The two spin states lead to each other, so following the chain would never end. Save has to
    // notice this, warn, and still return 1, which SavedState checks.
    m_pDoor->m_nState = 5;
    SavedState();
    EXPECT_TRUE(warnings.Holds("CArtPlaceable::Save(): Placeable with infinite auto transitions"));
}

TEST_F(PlaceableTest, ASavedAndLoadedPlaceableKeepsItsFields)
{
    m_pDoor->Use("destroyed", kInvalidObjectId, 0);
    m_pDoor->m_nGold = 12;
    m_pDoor->m_bTransparent = 0;
    m_pDoor->SetFloatyPoint({0.5f, 1.0f, 2.0f});
    // The image is taken while the door is still active. After that the old door is let go and the
    // pointer cleared before the load, so a failed load leaves TearDown nothing stale to use.
    const vesktest::Bytes image = SaveAreaImage();
    m_pDoor->Deactivate(0);
    m_pDoor = nullptr;
    ASSERT_TRUE(LoadAreaImage(image));
    CArtPlaceable* loaded = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_nState, CArtPlaceable::kStateDestroyed);
    EXPECT_EQ(loaded->m_nPreviousState, 1);
    EXPECT_EQ(loaded->m_nGold, 12u);
    EXPECT_EQ(loaded->HasFloatyPoint(), 1);
    EXPECT_EQ(loaded->m_bTransparent, 0);
    EXPECT_EQ(loaded->m_nKeyItem, 4);
    // SetUp wrote both names in lower case; they come back in upper case.
    EXPECT_STREQ(loaded->m_FSMName.CStr(), "TDOOR");
    EXPECT_STREQ(loaded->m_Reference.CStr(), "TDOOR01");
}

TEST_F(PlaceableTest, AConversationWaitingForItsVoiceOverIsPostedAgainAtMost300Times)
{
    // The hook is static and shared by all creatures, so the old one is kept and put back at the
    // end. The replacement says the voice-over is never ready, which forces a retry for each
    // event.
    bool (*previous)(CGameObject*) = CCreature::s_pfnVoiceOverReady;
    CCreature::s_pfnVoiceOverReady = [](CGameObject*) { return false; };
    vesktest::BoxCapture boxes;
    for (int attempt = 1; attempt <= CArtPlaceable::kMaxConversationRetries; ++attempt)
        Post(7, Player()->GetObjectId());
    EXPECT_EQ(m_pDoor->m_nConversationRetries, CArtPlaceable::kMaxConversationRetries);
    EXPECT_EQ(boxes.AssertCount(), 0);
    // One event beyond the limit: the door stops waiting, sets the counter back to 0 and reports
    // it through an assert, which the box capture catches.
    Post(7, Player()->GetObjectId());
    EXPECT_EQ(m_pDoor->m_nConversationRetries, 0) << "the conversation goes on without its voice-over";
    EXPECT_GE(boxes.AssertCount(), 1) << "reported";
    CCreature::s_pfnVoiceOverReady = previous;
    // The retries posted by the door are still waiting in the queue, so they are dropped before
    // the door goes away.
    g_pAppBase->m_pAIMaster->Clear();
}

} // namespace

TEST_F(PlaceableTest, ItStopsBlowsUntilItBreaksAndGoesOnceItsModelReportsTheBreakingDoneAndTheLootIsOut)
{
    EXPECT_TRUE(m_pDoor->HasFighterShapes()) << "the collision tree is built from the model";
    Gob* model = m_pDoor->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(model, nullptr);
    const uint32_t id = m_pDoor->GetObjectId();

    // Without DeleteOnKill the broken door stays, shown whole.
    m_pDoor->Use("destroyed", kInvalidObjectId, 0);
    EXPECT_FALSE(m_pDoor->HasFighterShapes()) << "broken, it no longer stops blows";
    // Fired by hand, so the test need not play the three-second animation.
    model->FireEvent("donedestroyed", 0);
    // Two seconds are more than the loot's one, so after two updates both waits are over and the
    // missing m_bDeleteOnKill is what keeps the door.
    m_app->m_fFrameTime = 2.0f;
    m_pDoor->Update();
    m_pDoor->Update();
    EXPECT_EQ(GameObjectServices::FindObject(id), m_pDoor);
    EXPECT_FLOAT_EQ(model->GetModAlpha(), 1.0f);
    m_app->m_fFrameTime = 0.0f;
}

TEST_F(PlaceableTest, DeletedOnKillItFadesAndGoesWhenTheModelReportsTheBreakingDoneNotWhenTheFadeEnds)
{
    Gob* model = m_pDoor->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(model, nullptr);
    // Kept so that the door can be looked up after its deletion without going through the pointer.
    const uint32_t id = m_pDoor->GetObjectId();
    m_pDoor->m_bDeleteOnKill = 1;
    m_pDoor->Use("destroyed", kInvalidObjectId, 0);
    m_app->m_fFrameTime = 0.4f;
    m_pDoor->Update();
    // The animation lasts 3 seconds and the fade one more, so 0.4 of 4 seconds brings the alpha to
    // 0.9.
    EXPECT_NEAR(model->GetModAlpha(), 1.0f - 0.4f / 4.0f, 1e-4f) << "faded over the animation plus a second";

    // Reported early, it still waits for its loot to drop.
    model->FireEvent("donedestroyed", 0);
    // The event is merely noted and the deletion left to a later Update, since the model sending
    // it belongs to the door.
    EXPECT_EQ(GameObjectServices::FindObject(id), m_pDoor) << "not deleted inside the model's own event";
    m_pDoor->Update();
    ASSERT_EQ(GameObjectServices::FindObject(id), m_pDoor) << "the loot second is not over";
    // The third update brings the time to 1.2 seconds, past the loot's one. The four-second fade
    // is then less than a third done, which shows that its end is not what removes the door.
    m_pDoor->Update();
    EXPECT_EQ(GameObjectServices::FindObject(id), nullptr);
    m_pDoor = nullptr;
    m_app->m_fFrameTime = 0.0f;
}

TEST_F(PlaceableTest, ItsSoundCueLoopsFromActivationUntilItBreaks)
{
    vesktest::SoundInstallBank bank;
    bank.bank.name = "PLS";
    bank.bank.categories = {"Effects"};
    for (const char* name : {"hum", "creak"})
    {
        // Both numbers are read before the list they count grows, so hum gets 0 and creak gets 1.
        // Adding the wave or the cue earlier would shift them.
        vesktest::SoundInstallBank::Sound sound = vesktest::OneWaveSound("PLS", name, int(bank.waves.size()));
        if (std::string(name) == "hum")
            sound.loopCount = 0xFFFF;
        bank.bank.sounds.push_back(sound);
        bank.bank.cues.push_back({std::string("pl_") + name, 0, {{name, int(bank.bank.cues.size())}}, {}});
        bank.waves.push_back({std::string(name) + ".wav", vesktest::ShortTone()});
    }
    // The sound files have to be in place before the manager below starts.
    vesktest::WriteSoundInstall({bank});
    vesktest::ScopedSoundManager sound;
    ASSERT_TRUE(sound->IsOn());

    struct Case
    {
        const char* cue;
        bool loops;
    };
    for (const Case& c : {Case{"pl_hum", true}, Case{"pl_creak", false}})
    {
        // The cue is started during activation, so the door is deactivated before its cue is
        // changed and then activated again.
        m_pDoor->Deactivate(0);
        m_pDoor->m_nState = 1;
        m_pDoor->m_sSoundCue = CQorString(c.cue);
        m_pDoor->Activate();
        // Started (playing, or muted while the listener is out of its reach) on the placeable's source.
        EXPECT_EQ(m_pDoor->m_LoopCue.IsLooping(), c.loops) << c.cue << ": only a looping cue is started";
        EXPECT_EQ(m_pDoor->m_LoopCue.m_pSource != nullptr, c.loops) << c.cue;
    }
    m_pDoor->Deactivate(0);
    m_pDoor->m_sSoundCue = CQorString("pl_hum");
    m_pDoor->Activate();
    ASSERT_TRUE(m_pDoor->m_LoopCue.IsLooping());
    m_pDoor->Use("destroyed", kInvalidObjectId, 0);
    EXPECT_FALSE(m_pDoor->m_LoopCue.IsLooping()) << "released when it breaks";
    EXPECT_EQ(m_pDoor->m_LoopCue.m_pSource, nullptr);
    // The sound manager is a local of this test and ends before TearDown runs, so the door is
    // deactivated here while the manager still exists.
    m_pDoor->Deactivate(0);
    m_pDoor = nullptr;
}

// A lever whose machine steers left and right: using it hands the controls to it; the placeable input moves it
// by its steering inputs, and B gives the controls back.
TEST_F(PlaceableTest, ASteerablePlaceableTakesTheControlsUntilTheyAreGivenUp)
{
    veskwriters::Fsm fsm;
    fsm.states = {"middle", "leftpos", "rightpos"};
    fsm.inputs = {"open", "closed", "destroyed", "left", "right"};
    fsm.transitions = {{"middle", "left", "leftpos"}, {"middle", "right", "rightpos"},
                       {"leftpos", "right", "middle"}, {"rightpos", "left", "middle"}};
    fsm.machineClass = 2;
    vesktest::WriteFile(m_dir.Join("override/tlever.fsm"), ToString(veskwriters::BuildFsm(fsm)));
    g_pResMan->RemoveDirectory("OVERRIDE:");
    g_pResMan->AddDirectory("OVERRIDE:");
    m_pDoor->m_FSMName = CResRef("tlever");
    // Replaces the machine of a door that is already active. Its old state number would now mean
    // leftpos, which is why the state is set to 0, middle, right after.
    m_pDoor->LoadFSM();
    ASSERT_NE(m_pDoor->GetFSM(), nullptr);
    m_pDoor->m_nState = 0;
    // The door was loaded locked, and the lock is not what this test is about.
    m_pDoor->m_bLocked = 0;
    const int before = GetInputStateRequestCount();

    m_pDoor->Interact();
    EXPECT_EQ(CArtPlaceable::GetDirectionalPlaceable(), m_pDoor);
    EXPECT_EQ(m_app->m_nInputState, kInputStatePlaceable);
    EXPECT_EQ(GetInputStateRequestCount(), before + 1);
    EXPECT_STREQ(m_pDoor->GetStateName(), "middle") << "taking it over moves nothing";

    struct Step
    {
        int record;
        int32_t value;
        const char* state;
    };
    // Left, left again (no transition from there), then right back to the middle.
    for (const Step& step : {Step{1, -1, "leftpos"}, Step{1, -1, "leftpos"}, Step{1, 1, "middle"}})
    {
        // A new table for each step keeps the value of the step before from steering again. Record
        // 1 carries the direction: -1 is left and 1 is right.
        CInputControlTable table;
        table.GetRecord(step.record).nValue = step.value;
        m_app->DirectionalPlaceableInput(&table);
        EXPECT_STREQ(m_pDoor->GetStateName(), step.state);
    }
    CInputControlTable giveUp;
    // Record 0 is the button that gives the controls back. It clears the static pointer to the
    // steered placeable, so nothing refers to this door once the test is over.
    giveUp.GetRecord(0).nValue = 1;
    m_app->DirectionalPlaceableInput(&giveUp);
    EXPECT_EQ(CArtPlaceable::GetDirectionalPlaceable(), nullptr);
    EXPECT_EQ(GetInputStateRequestCount(), before) << "its input state is given back";
}
