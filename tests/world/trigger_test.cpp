// Triggers: their outlines (inside tests, saving), the walker's trigger list with its enter and exit events,
// area transitions, combat areas (joining, the delayed start, gates, leaving) and the bounded wait of a
// conversation for its voice-over.
#include "worldfixture.h"

#include "combat/animqueuering.h"
#include "combat/gameeffect.h"
#include "combat/styledescriptor.h"
#include "creatures/playercreature.h"
#include "creatures/rulesandmodels.h"
#include "objects/aimaster.h"
#include "objects/gameobject_effects.h"
#include "platform/crt/crt.h"
#include "script/scriptevent.h"
#include "support/gffbuilder.h"
#include "support/twodabuilder.h"

#include <gtest/gtest.h>

namespace triggertest
{
using worldtest::WarningCapture;

// Corners run counterclockwise from (x0, y0), so the edges come in the order bottom, right, top,
// left. The tests rely on this: the bottom edge's normal must face down, and the nearest-edge test
// counts on the bottom edge running from (0, 0) to (4, 0).
std::vector<Vector> Square(float x0, float y0, float x1, float y1)
{
    return {Vector{x0, y0, 0}, Vector{x1, y0, 0}, Vector{x1, y1, 0}, Vector{x0, y1, 0}};
}

// A point is inside when an odd number of edges lies above it on its vertical line. From (2, 2)
// only the top edge at y = 4 counts, so it is inside; from (2, -0.5) both the bottom and the top
// edge count, so it is outside.
TEST(Polygon, InsideTestsCountEdgesAboveThePoint)
{
    CPolygon square;
    square.SetVertices(Square(0, 0, 4, 4));
    // The same outline with a repeated corner answers alike.
    CPolygon repeated;
    // The second and third corners coincide, which makes an edge of no length. It must add nothing
    // to the count, or every answer that depends on parity would flip.
    repeated.SetVertices({Vector{0, 0, 0}, Vector{4, 0, 0}, Vector{4, 0, 0}, Vector{4, 4, 0}, Vector{0, 4, 0}});
    // Each point is asked of both outlines. The two border cases pin down which side owns a shared
    // border: the left one belongs to the square and the right one does not.
    struct Case
    {
        Vector point;
        bool inside;
        const char* why;
    } cases[] = {
        {{2, 2, 0}, true, "the middle"},
        {{5, 2, 0}, false, "beside the box"},
        {{2, -0.5f, 0}, false, "below the box"},
        {{0, 2, 0}, true, "on the left border: its vertical edge lies on the point's line above it"},
        {{4, 2, 0}, false, "on the right border: the vertical edge and the top both count"},
        {{2, 2, 9}, true, "height is not tested"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(square.ContainsPoint(c.point), c.inside) << c.why;
        EXPECT_EQ(repeated.ContainsPoint(c.point), c.inside) << "repeated corner: " << c.why;
    }
    // A steep edge (a diamond's sides) decides by the height of its crossing.
    CPolygon diamond;
    diamond.SetVertices({Vector{0, -4, 0}, Vector{1, 0, 0}, Vector{0, 4, 0}, Vector{-1, 0, 0}});
    // At x = 0.2 the upper right side, from (1, 0) to (0, 4), stands at y = 3.2, above the point's
    // 1, while the lower right side is at -3.2. One edge counts, so the point is inside.
    EXPECT_TRUE(diamond.ContainsPoint(Vector{0.2f, 1, 0}));
    // At x = 0.9 the same side has come down to y = 0.4, below the point's 3. No edge counts,
    // although the point lies within the diamond's bounding box.
    EXPECT_FALSE(diamond.ContainsPoint(Vector{0.9f, 3, 0}));

    Vector crossing;
    Vector normal;
    // The segment climbs along x = 2 from y = -1 to y = 1 and so meets the bottom edge at y = 0.
    // The edge runs in direction (1, 0), and a clockwise quarter turn makes that (0, -1), the
    // outward side.
    ASSERT_TRUE(square.IntersectsSegment(Vector{2, -1, 0}, Vector{2, 1, 0}, &crossing, &normal));
    EXPECT_NEAR(crossing.y, 0.0f, 1e-5f);
    EXPECT_NEAR(normal.y, -1.0f, 1e-3f) << "the bottom edge turned clockwise faces down";
    // Both ends lie inside and the segment touches no edge, so being within the area is not an
    // intersection. The two outputs may be null when the caller wants only the answer.
    EXPECT_FALSE(square.IntersectsSegment(Vector{1, 1, 0}, Vector{2, 2, 0}, nullptr, nullptr));
}

TEST(Polygon, SavesOriginVerticesWithoutTheirFieldAndLoadingGrowsTheOldBox)
{
    CPolygon outline;
    // The first vertex equals the default vector that the reading loop passes, and the others
    // differ from it. That is what separates a left-out field from a stored one.
    outline.SetVertices({Vector{0, 0, 0}, Vector{6, 0, 1}, Vector{6, 5, 0}});
    CResGFF out;
    CResStruct top;
    ASSERT_NE(out.CreateNew(&top, CQorString("GFF ")), 0);
    ASSERT_EQ(outline.Save(out, top), 1);
    const vesktest::Bytes image = vesktest::ImageOf(out);

    CResGFF in;
    ASSERT_EQ(vesktest::LoadGffFile(in, image, "outline.gff"), 0);
    CResStruct read;
    in.GetTopLevelStruct(&read);
    // The origin vertex still has its own list element, only without a "Vertex" field. The count
    // therefore stays 3, and a reader has to supply zero as the default to get the outline back.
    const CResListElements elements(in, &read, "Geometry");
    ASSERT_EQ(elements.Count(), 3);
    int32_t found = 1;
    for (CResListElement element : elements)
    {
        // The call reports through found whether the field was present. Comparing that with the
        // element's position shows that element 0 lacks the field while elements 1 and 2 carry it.
        in.ReadFieldVector(&element, "Vertex", &found, Vector());
        EXPECT_EQ(found != 0, element.m_nPosition != 0) << "only the origin goes without its field";
    }

    // A polygon loaded over a wider box keeps that box: the box is not reset.
    CPolygon again;
    again.SetVertices(Square(-10, -10, -8, -8));
    ASSERT_EQ(again.Load(in, read), 1);
    ASSERT_EQ(again.GetVertexCount(), 3);
    EXPECT_FLOAT_EQ(again.GetVertex(0)->x, 0.0f);
    EXPECT_FLOAT_EQ(again.GetVertex(1)->z, 1.0f);
    // The old box started at -10 and the loaded vertices span x from 0 to 6, so the result runs
    // from -10 to 6. The vertices themselves are replaced, but the box is only widened to take in
    // the new ones.
    EXPECT_FLOAT_EQ(again.GetMinX(), -10.0f);
    EXPECT_FLOAT_EQ(again.GetMaxX(), 6.0f);

    CResStruct empty;
    CResGFF bare;
    ASSERT_NE(bare.CreateNew(&empty, CQorString("GFF ")), 0);
    EXPECT_EQ(CPolygon().Load(bare, empty), 0) << "no \"Geometry\" list";
}

// World with three creatures and three triggers in one area. All triggers share one square and all
// creatures start as raiders, so a test picks its case by giving a trigger a blueprint or a combat
// area and by moving a creature to the player's side.
class TriggerTest : public worldtest::WorldTest
{
protected:
    static constexpr int32_t kPlayerFaction = 1;
    static constexpr int32_t kRaiderFaction = 2;

    void SetUp() override
    {
        WorldTest::SetUp();
        // The lists are sized before anything else asks for the objects; Creature(i) and
        // Trigger(i) are used with indexes 0 to 2 throughout.
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 3, 0));
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 3, 0));
        // Faction 1 (the player's side) and faction 2 (raiders) hate each other.
        vesktest::TwoDATable repute;
        repute.columns = {"Label", "F1", "F2"};
        // Row 0 is a filler that keeps row numbers equal to faction ids: row 1 is the player's
        // side and row 2 the raiders. Each side gives itself 100 and the other 0.
        repute.Row({"nobody", "50", "50"});
        repute.Row({"player", "100", "0"});
        repute.Row({"raider", "0", "100"});
        vesktest::WriteFile(m_dir.Join("override/repute.2da"), vesktest::Build2DAText(repute));
        // Arguments after the name are the transition flag, the one-shot flag, the target area and
        // the target waypoint tag. The gate leaves its tag empty on purpose, to exercise the
        // fallback waypoint.
        PutTrigger("tr_gate", 1, 0, "fen", "");
        PutTrigger("tr_named", 1, 0, "fen", "wp_dock");
        PutTrigger("tr_once", 0, 1, "", "");
        // The tables are loaded from the override folder, so this has to come after repute.2da is
        // written. A test that adds another table later must call Load again, as the mission and
        // style tests do.
        m_pRules = std::make_unique<creaturetest::ScopedRulesTables>(m_dir.Join("override"));
        m_pRules->Load();
        Player()->SetFlags(Player()->GetFlags() | OBJECT_FLAG_ACTIVE);
        Player()->GetAI()->SetFaction(kPlayerFaction);
        for (uint32_t i = 0; i < 3; ++i)
        {
            CTrigger* trigger = Trigger(i);
            // The three outlines coincide, so a single position such as (2, 2) lies in all of them
            // and one move can show how differently a transition, a combat area and a plain
            // trigger react.
            trigger->GetGeometry().SetVertices(Square(0, 0, 4, 4));
            // An inactive trigger contains no point and ignores exits, so without this flag a
            // walker would find nothing here.
            trigger->SetFlags(trigger->GetFlags() | OBJECT_FLAG_ACTIVE);
            CCreature* creature = Creature(i);
            creature->SetFlags(creature->GetFlags() | OBJECT_FLAG_ACTIVE);
            creature->GetAI()->SetFaction(kRaiderFaction);
        }
    }

    void TearDown() override
    {
        m_pRules.reset();
        WorldTest::TearDown();
    }

    // Writes a minimal .trg file into the override folder. It has no "Geometry" list, so the
    // trigger keeps the square that SetUp gave it; the walker test depends on that when it enters
    // the gate after its blueprint is loaded.
    void PutTrigger(const char* name, int transition, int oneShot, const char* area, const char* tag)
    {
        vesktest::WriteFile(m_dir.Join(std::string("override/") + name + ".trg"),
                            vesktest::BuildGff("TRG ", [&](CResGFF& gff, const CResStruct& top) {
                                gff.WriteFieldByte(&top, uint8_t(transition), "IsAreaTrans");
                                gff.WriteFieldByte(&top, uint8_t(oneShot), "IsOneShot");
                                gff.WriteFieldString(&top, CQorString(area), "LinkedToArea");
                                gff.WriteFieldString(&top, CQorString(tag), "LinkedToTag");
                                CResStruct scripts;
                                gff.AddStructField(&scripts, &top, "Scripts", 0);
                            }));
    }

    CTrigger* Trigger(uint32_t i) { return Object<CTrigger>(kObjectTypeTrigger, i, true); }
    CCreature* Creature(uint32_t i) { return Object<CCreature>(kObjectTypeCreature, i, true); }
    // The ASSERT returns only from this helper. After a failure the calling test is marked as
    // failed but carries on with its next statement.
    void UseBlueprint(CTrigger* trigger, const char* name)
    {
        trigger->SetResRef(CResRef(name));
        ASSERT_EQ(trigger->CreateBlueprint(), 1);
    }

    CAIMaster& Master() { return *GameObjectServices::GetAIMaster(); }
    // The queued script events of that type sent to the object.
    std::vector<const CAIEventNode*> Queued(uint32_t target, int32_t type)
    {
        std::vector<const CAIEventNode*> out;
        for (int32_t i = 0; i < Master().GetEventCount(); ++i)
        {
            // The queue also holds events that are not script events, such as a deactivation;
            // those have no script event to peek at and are skipped. The returned vector only
            // borrows the nodes from the queue.
            const CAIEventNode* node = Master().GetEventAt(i);
            const CScriptEvent* event = node->m_Payload.PeekScriptEvent();
            if (node->m_nObjectId == target && event != nullptr && event->m_nType == type)
                out.push_back(node);
        }
        return out;
    }
    // Hands the event straight to the target's handler and bypasses the queue, so its effects can
    // be checked on the next line. Whatever the handler posts in response stays in the queue,
    // where Queued finds it. In these tests type 12 is an enter and 13 an exit, with the mover as
    // object 0.
    static void Send(CGameObject* target, uint32_t caller, uint16_t type, uint32_t object0 = kInvalidObjectId)
    {
        auto* event = new CScriptEvent;
        event->m_nType = type;
        if (object0 != kInvalidObjectId)
            event->SetObject(0, object0);
        CAIVariantData payload;
        payload.SetScriptEvent(event);
        target->EventHandler(AI_EVENT_SCRIPT_EVENT, caller, payload, 0, 0);
    }

    std::unique_ptr<creaturetest::ScopedRulesTables> m_pRules;
};

// The list starts as {a, b}; b and c are entered, a and b are left. Being in both sets cancels out
// for b, which keeps its place without an event, so the list ends as {b, c} with one exit for a
// and one enter for c.
TEST_F(TriggerTest, TheListPostsExitsAndEntersButNothingForATriggerBothEnteredAndLeft)
{
    CCreature* walker = Creature(0);
    walker->m_bTriggerUpdatePending = 0;
    const uint32_t a = Trigger(0)->GetObjectId();
    const uint32_t b = Trigger(1)->GetObjectId();
    const uint32_t c = Trigger(2)->GetObjectId();
    CTriggerIdList& list = walker->m_TriggerIds;
    // The list is driven directly instead of through a move of the walker, so its owner is filled
    // in by hand first.
    list.m_nOwnerId = walker->GetObjectId();
    list.Add(a);
    list.Add(b);

    CQorArrayList<uint32_t> entered;
    CQorArrayList<uint32_t> left;
    entered.Add(b);
    entered.Add(c);
    left.Add(a);
    left.Add(b);
    EXPECT_EQ(list.ProcessEnterExit(entered, left), 1);
    EXPECT_EQ(Queued(a, 13).size(), 1u) << "a was left";
    EXPECT_TRUE(Queued(b, 13).empty() && Queued(b, 12).empty()) << "b entered and left: neither event";
    EXPECT_EQ(Queued(c, 12).size(), 1u);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_NE(list.Contains(b), 0);
    EXPECT_NE(list.Contains(c), 0);
    // The list holds two entries; an index past the end gives the invalid id.
    EXPECT_EQ(list.GetAt(5), kInvalidObjectId);

    // Here a is no longer in the list and is both entered and left within one step. The result is
    // 0, nothing is posted and a is not added: entering and leaving together keep the membership
    // as it was before.
    CQorArrayList<uint32_t> passedOnly;
    passedOnly.Add(a);
    CQorArrayList<uint32_t> same = passedOnly;
    const int32_t before = Master().GetEventCount();
    EXPECT_EQ(list.ProcessEnterExit(passedOnly, same), 0);
    EXPECT_EQ(Master().GetEventCount(), before);
    EXPECT_EQ(list.Contains(a), 0) << "passing through records nothing";
}

TEST_F(TriggerTest, StatusEightyEightJoinsACombatAreaSilentlyAndAJustPlacedCreatureSkipsTransitions)
{
    CCreature* walker = Creature(0);
    UseBlueprint(Trigger(0), "tr_gate");
    Trigger(1)->CreateCombatArea();
    walker->SetStatus(88, 1, -1, 2.0f);
    ASSERT_NE(walker->m_bTriggerUpdatePending, 0) << "placed, not yet updated";
    const int32_t before = Master().GetEventCount();
    // Moving the creature runs the trigger check. At (2, 2) all three triggers contain it, yet it
    // is recorded in only two of them and just one enter event is posted, the plain trigger's.
    walker->SetPosition(Vector{2, 2, 0}, 0);
    CTriggerIdList& list = walker->m_TriggerIds;
    EXPECT_EQ(list.Contains(Trigger(0)->GetObjectId()), 0) << "the transition is not taken nor recorded";
    EXPECT_NE(list.Contains(Trigger(1)->GetObjectId()), 0) << "inside the combat area";
    EXPECT_NE(list.Contains(Trigger(2)->GetObjectId()), 0);
    EXPECT_TRUE(Queued(Trigger(1)->GetObjectId(), 12).empty()) << "status 88: no enter event";
    EXPECT_EQ(Queued(Trigger(2)->GetObjectId(), 12).size(), 1u) << "a plain trigger hears it";
    EXPECT_EQ(Master().GetEventCount(), before + 1);

    // After its first update the next check enters the transition.
    walker->m_bTriggerUpdatePending = 0;
    // The move stays within the square, so the combat area and the plain trigger are already in
    // the list. The gate is the only new entry once the pending flag is cleared.
    walker->SetPosition(Vector{2.5f, 2, 0}, 0);
    EXPECT_NE(list.Contains(Trigger(0)->GetObjectId()), 0);
    EXPECT_EQ(Queued(Trigger(0)->GetObjectId(), 12).size(), 1u);
}

TEST_F(TriggerTest, OnlyThePlayerTakesATransitionAndAnEmptyTagLeadsToStart)
{
    CTrigger* gate = Trigger(0);
    UseBlueprint(gate, "tr_gate");
    Send(gate, Creature(0)->GetObjectId(), 12, Creature(0)->GetObjectId());
    // The trigger notes who entered even when the transition is refused, so this field alone does
    // not show that somebody travelled.
    EXPECT_EQ(gate->m_nLastEnteringId, Creature(0)->GetObjectId());
    EXPECT_TRUE(Campaign().m_sPendingAreaTag.IsEmpty()) << "a creature goes nowhere";

    const uint32_t player = Player()->GetObjectId();
    Send(gate, player, 12, player);
    EXPECT_STREQ(Campaign().m_sPendingAreaTag.CStr(), "fen");
    EXPECT_STREQ(Campaign().m_sPendingWaypointTag.CStr(), "start") << "no \"LinkedToTag\"";

    CTrigger* named = Trigger(1);
    UseBlueprint(named, "tr_named");
    Send(named, player, 12, player);
    EXPECT_STREQ(Campaign().m_sPendingWaypointTag.CStr(), "wp_dock");
}

TEST_F(TriggerTest, ARandomEncounterWithoutItsMissionRowWarnsAndStillTransits)
{
    vesktest::TwoDATable missions;
    missions.columns = {"From", "To", "Unused", "Group"};
    missions.Row({"moor", "fen", "x", "3"});
    missions.Row({"marsh", "fen", "x", "****"});
    vesktest::WriteFile(m_dir.Join("override/mgrandom.2da"), vesktest::Build2DAText(missions));
    // SetUp loaded the tables before this file existed, so they are loaded again here.
    m_pRules->Load();
    // The result is the number in the "Group" column, not the row's index: moor to fen is row 0
    // and gives 3. A "****" cell and a missing pair both give -1.
    EXPECT_EQ(CTrigger::GetMissionRow(CQorString("moor"), CQorString("fen")), 3);
    EXPECT_EQ(CTrigger::GetMissionRow(CQorString("marsh"), CQorString("fen")), -1) << "unreadable group";
    EXPECT_EQ(CTrigger::GetMissionRow(CQorString("marsh"), CQorString("dale")), -1);

    CTrigger* gate = Trigger(0);
    UseBlueprint(gate, "tr_gate");
    gate->m_nRandomEncounter = 1;
    const uint32_t player = Player()->GetObjectId();
    WarningCapture warnings;
    // A fixed seed makes the sequence of draws the same in every run, so the number of entries
    // needed does not vary.
    crt::srand(7);
    // An odd draw looks the mission up; a few entries are sure to draw one.
    for (int i = 0; i < 16 && !warnings.Holds("mgrandom"); ++i)
    {
        // Cleared before each entry; otherwise "fen" left by the previous round would satisfy the
        // check even if this entry had set nothing.
        Campaign().m_sPendingAreaTag = "";
        Send(gate, player, 12, player);
        EXPECT_STREQ(Campaign().m_sPendingAreaTag.CStr(), "fen");
    }
    EXPECT_TRUE(warnings.Holds(
        "CTrigger::OnEnterAreaTransition(): Couldn't find from-area/to-area combination in mgrandom.2da"));
}

TEST_F(TriggerTest, APlayerJoiningAHostileAreaOutsideCombatModeStartsTheFightHalfASecondLater)
{
    CTrigger* arena = Trigger(1);
    CTriggerCombatArea* area = arena->CreateCombatArea();
    const uint32_t self = arena->GetObjectId();
    const uint32_t raider = Creature(0)->GetObjectId();
    const uint32_t player = Player()->GetObjectId();

    // Switched on without a hostile pair: only on.
    area->SetCombatState(1);
    Send(arena, raider, 12, raider);
    // An area may be on without a hostile pair. The check that switches it off is seen when a
    // participant leaves or a hold is dropped, not at the moment it is switched on.
    EXPECT_TRUE(area->IsOn());
    EXPECT_FALSE(area->IsFighting());
    EXPECT_TRUE(area->IsPlayerAbsent());

    ASSERT_EQ(Player()->m_bInCombat, 0);
    Send(arena, player, 12, player);
    EXPECT_FALSE(area->IsPlayerAbsent());
    EXPECT_FALSE(area->IsFighting()) << "not at once";
    // The leave gate is already shut during the wait, before the fight itself has begun.
    EXPECT_FALSE(area->IsLeaveAllowed());
    const std::vector<const CAIEventNode*> start = Queued(self, CTriggerCombatArea::kEventStartFight);
    ASSERT_EQ(start.size(), 1u);
    // Game time is in milliseconds here, so 500 is the half second of delay.
    EXPECT_EQ(start[0]->m_nTime - GameObjectServices::GameTimeNow().m_nTime, 500u);

    // The clock is not advanced in this test. The start event is delivered by hand, sent by the
    // trigger to itself, and the queued one stays where it is.
    Send(arena, self, CTriggerCombatArea::kEventStartFight);
    EXPECT_TRUE(area->IsFighting());
    EXPECT_NE(Creature(0)->m_bInCombat, 0);

    // A second start only refreshes the fighters.
    Send(arena, self, CTriggerCombatArea::kEventStartFight);
    EXPECT_TRUE(area->IsFighting());

    // The raider leaves: no hostile pair is left, so the area switches off and lets its fighters go.
    Send(arena, raider, 13, raider);
    EXPECT_FALSE(area->IsOn());
    EXPECT_FALSE(area->IsFighting());
    EXPECT_EQ(Creature(0)->m_bInCombat, 0);
    EXPECT_TRUE(area->IsLeaveAllowed());
    EXPECT_EQ(Queued(self, CTriggerCombatArea::kEventCombatEnd).size(), 1u) << "\"OnCombatEnd\" follows";
}

TEST_F(TriggerTest, HostileCreaturesStartAtOnceAndAnArmedAreaHoldsItsLeaveGate)
{
    CTriggerCombatArea* area = Trigger(1)->CreateCombatArea();
    // Creature 0 remains a raider, so the two creatures form a hostile pair. The fight begins
    // within the second AddParticipant call, without a queued start event.
    Creature(1)->GetAI()->SetFaction(kPlayerFaction);
    area->SetCombatState(1);
    area->AddParticipant(Creature(0)->GetObjectId());
    area->AddParticipant(Creature(1)->GetObjectId());
    EXPECT_TRUE(area->IsFighting()) << "no player involved: no delay";
    EXPECT_EQ(area->GetParticipant(2), kInvalidObjectId);

    // State 1 is on, 2 is armed but off, and 0 is neither. Arming a fighting area ends its being
    // on, and SetLeaveAllowed has no effect until state 0 opens the gate again.
    area->SetCombatState(2);
    EXPECT_FALSE(area->IsOn());
    EXPECT_TRUE(area->IsArmed());
    area->SetLeaveAllowed(1);
    EXPECT_FALSE(area->IsLeaveAllowed()) << "armed: the gate stays shut";
    area->SetCombatState(0);
    EXPECT_TRUE(area->IsLeaveAllowed()) << "disarmed: open again";

    // A hold keeps the area on without hostiles; dropping it switches the area off.
    area->RemoveParticipant(Creature(1)->GetObjectId());
    area->SetCombatState(1);
    area->SetHold(1);
    area->SetHold(0);
    EXPECT_FALSE(area->IsOn());
}

// The fighter that walks out leaves combat keeping a dying body's effects; the ones the ended fight lets go
// lose theirs, dying or not.
TEST_F(TriggerTest, AFighterWalkingOutKeepsItsDyingEffectsButTheEndedFightStripsTheRest)
{
    CTriggerCombatArea* area = Trigger(1)->CreateCombatArea();
    CCreature* leaver = Creature(0);
    CCreature* stayer = Creature(1);
    stayer->GetAI()->SetFaction(kPlayerFaction);
    area->SetCombatState(1);
    area->AddParticipant(leaver->GetObjectId());
    area->AddParticipant(stayer->GetObjectId());
    ASSERT_TRUE(area->IsFighting());
    for (CCreature* fighter : {leaver, stayer})
    {
        ASSERT_NE(fighter->m_bInCombat, 0);
        auto* effect = new CGameEffect(1);
        // A timed effect of 30 seconds; no time passes in the test, so a count of 0 afterwards
        // means it was stripped and did not run out.
        effect->m_nType = 5;
        effect->m_nRowIndex = 1;
        effect->SetDurationType(1);
        effect->m_fDuration = 30.0f;
        ASSERT_EQ(fighter->ApplyEffect(effect, 0, 0), 1);
        // Both fighters are dying, so the difference in their effects can come only from the way
        // each one left the fight.
        fighter->SetStatus(8, 1, -1, 2.0f);
        // Any value other than -1 would do. Winding up the combat resets the index to -1, which
        // clearing the combat flag alone would not show.
        fighter->m_nScriptedMoveIndex = 4;
    }

    // One call covers both paths: the leaver goes out by itself, and since that breaks the last
    // hostile pair, the fight ends and releases the stayer.
    area->RemoveParticipant(leaver->GetObjectId());
    EXPECT_FALSE(area->IsOn()) << "no hostile pair left";
    struct Case
    {
        const char* who;
        CCreature* creature;
        int32_t effects;
    };
    for (const Case& c : {Case{"walked out", leaver, 1}, Case{"let go by the ended fight", stayer, 0}})
    {
        EXPECT_EQ(c.creature->m_bInCombat, 0) << c.who;
        EXPECT_EQ(c.creature->m_nScriptedMoveIndex, -1) << c.who << ": its combat was wound up, not only flagged off";
        EXPECT_EQ(c.creature->GetEffects()->GetEffectCount(), c.effects) << c.who;
    }
}

// A raider dying beside the player's ally keeps the area engaged under the extended rule, which the player's
// flag for the plain rule turns off: then only a plainly hostile pair holds the fight.
TEST_F(TriggerTest, ADyingParticipantHoldsTheFightUnlessThePlayerAsksForThePlainRule)
{
    for (const int32_t plain : {0, 1})
    {
        SCOPED_TRACE(plain);
        CTriggerCombatArea* area = Trigger(1)->CreateCombatArea();
        Player()->m_bPlainHostileRule = plain;
        Creature(1)->GetAI()->SetFaction(kPlayerFaction);
        area->SetCombatState(1);
        // Creatures 0 and 2 are raiders and creature 1 is the ally. The second raider is there to
        // leave: its removal makes the area judge again whether the fight holds.
        for (uint32_t i = 0; i < 3; ++i)
            area->AddParticipant(Creature(i)->GetObjectId());
        ASSERT_TRUE(area->IsFighting());
        Creature(0)->SetStatus(8, 1, -1, 2.0f);
        area->RemoveParticipant(Creature(2)->GetObjectId());
        // Left are the dying raider 0 and the ally 1. With the flag at 0 the dying raider still
        // counts and the area stays on; with 1 it does not, and the area switches off.
        EXPECT_EQ(area->IsOn(), plain == 0);
        area->SetCombatState(0);
        // The creatures and the trigger serve both rounds, so participants are taken out and the
        // dying status is cleared; otherwise the second round would not start with a living
        // raider.
        for (uint32_t i = 0; i < 3; ++i)
        {
            area->RemoveParticipant(Creature(i)->GetObjectId());
            Creature(i)->SetStatus(8, 0, -1, 2.0f);
        }
    }
    Player()->m_bPlainHostileRule = 0;
}

// When a fight ends through its ending wait, the player goes back from the style its last switch took up: by
// removing the transformed effect that charged for it when one holds, else by switching at once.
TEST_F(TriggerTest, TheEndingOfAFightTakesThePlayerBackFromItsLastStyleChange)
{
    CPlayerCreature* player = Player();
    constexpr uint64_t kChargeId = 4242;
    // A transformed row that only waits to be removed.
    vesktest::TwoDATable transformed;
    transformed.columns = {"Label", "Duration", "Period", "HeartbeatEffect", "HeartbeatParameter",
                           "OnlyCheckForRemove", "Stat"};
    transformed.Row({"wait", "-1.0", "1.0", "0", "0", "1", "****"});
    // The charge effect below uses row 0 of this table, the single row added here. Load has to
    // follow Put before an effect can be applied from it.
    m_pRules->Put(65, transformed);
    m_pRules->Load();
    for (const bool transformed : {false, true})
    {
        SCOPED_TRACE(transformed);
        player->m_lstStyles.clear();
        for (const int32_t id : {4, 8})
        {
            auto style = std::make_unique<CStyleDescriptor>();
            style->m_nStyleId = id;
            player->m_lstStyles.push_back(std::move(style));
        }
        // Index and id have to agree: entry 1 of the list {4, 8} is style 8.
        player->m_nCurrentStyleIndex = 1;
        player->m_nCurrentStyleId = 8;
        player->m_StyleChanges.DeleteAll();
        // The record names the style taken up, 8, the style to return to, 4, and the id of the
        // effect that charged for the switch. That id decides between the two ways back: it is
        // matched when the player holds such an effect and finds nothing in the first round.
        player->m_StyleChanges.Append(std::make_unique<CStyleChangeRecord>(8, 4, kChargeId), 0);
        if (transformed)
        {
            auto* charge = new CGameEffect(0);
            charge->m_nId = kChargeId;
            charge->m_nType = 23;
            charge->m_nRowIndex = 0;
            ASSERT_EQ(player->ApplyEffect(charge, 0, 0), 1);
            ASSERT_EQ(player->GetEffects()->GetEffectCount(), 1);
        }

        CTriggerCombatArea* area = Trigger(1)->CreateCombatArea();
        Creature(1)->GetAI()->SetFaction(kPlayerFaction);
        area->SetCombatState(1);
        area->AddParticipant(Creature(0)->GetObjectId());
        area->AddParticipant(Creature(1)->GetObjectId());
        ASSERT_TRUE(area->IsFighting());
        // Status 74 marks the player as being in the ending wait, the state from which
        // FinishCombat takes the style back.
        player->SetStatus(74, 1, -1, 2.0f);
        area->FinishCombat();
        EXPECT_FALSE(area->IsFighting());
        if (transformed)
        {
            EXPECT_EQ(player->GetEffects()->GetEffectCount(), 0) << "the charge is taken off";
            EXPECT_TRUE(player->HasStatusWithParam(42, 1)) << "marked to change back";
            EXPECT_EQ(player->GetCurrentStyleId(), 8) << "the effect's removal decides the way back";
        }
        else
        {
            EXPECT_EQ(player->GetCurrentStyleId(), 4);
            EXPECT_FALSE(player->HasStatus(42));
        }
        // The second round leaves the mark set; clearing it here keeps it from showing up in the
        // later check that 42 is absent.
        player->SetStatus(42, 0, -1, 2.0f);
        area->SetCombatState(0);
    }

    // Without a record, or with one whose style the player no longer knows, nothing changes.
    player->m_StyleChanges.DeleteAll();
    // Style 11 is not in the player's list {4, 8}, so the record offers no way back: the style
    // stays 4 and no mark is set.
    player->m_StyleChanges.Append(std::make_unique<CStyleChangeRecord>(4, 11, kChargeId), 0);
    player->m_nCurrentStyleIndex = 0;
    // Creature 1 still belongs to the player's side from the loop, so adding the two creatures
    // makes a hostile pair again.
    CTriggerCombatArea* area = Trigger(1)->CreateCombatArea();
    area->SetCombatState(1);
    area->AddParticipant(Creature(0)->GetObjectId());
    area->AddParticipant(Creature(1)->GetObjectId());
    player->SetStatus(74, 1, -1, 2.0f);
    area->FinishCombat();
    EXPECT_EQ(player->GetCurrentStyleId(), 4);
    EXPECT_FALSE(player->HasStatus(42));
}

TEST_F(TriggerTest, AConversationWaitsForItsVoiceAtMostThreeHundredTimes)
{
    CTrigger* talker = Trigger(2);
    UseBlueprint(talker, "tr_once");
    bool (*previous)(CGameObject*) = CCreature::s_pfnVoiceOverReady;
    // The hook is a static pointer shared by all creatures, so the old one is kept and put back
    // below. An ASSERT placed between the two assignments could return early and leave the hook in
    // place for later tests.
    CCreature::s_pfnVoiceOverReady = [](CGameObject*) { return false; };
    const uint32_t player = Player()->GetObjectId();
    int reposts = 0;
    // The bound of 400 lies above the expected 300, so a wait without a limit would end as a wrong
    // count instead of a loop that never stops.
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        const size_t before = Queued(talker->GetObjectId(), 7).size();
        // Built by hand because Send cannot set the dialog name in string 0. Every attempt brings
        // a fresh event, so the number of tries cannot be carried by the event itself.
        auto* event = new CScriptEvent;
        event->m_nType = 7;
        event->SetString(0, CQorString("dlg_gate"));
        CAIVariantData payload;
        payload.SetScriptEvent(event);
        talker->EventHandler(AI_EVENT_SCRIPT_EVENT, player, payload, 0, 0);
        // While the voice is not ready the handler posts the event again and the queue grows by
        // one. No growth means the conversation went ahead, which happens on the 301st attempt.
        if (Queued(talker->GetObjectId(), 7).size() == before)
            break;
        ++reposts;
    }
    CCreature::s_pfnVoiceOverReady = previous;
    EXPECT_EQ(reposts, 300) << "then it goes on without the voice";
    EXPECT_EQ(talker->GetAI()->m_nConversationPartner, player);
}

TEST_F(TriggerTest, AOneShotTriggerDeactivatesItselfAndAnInactiveOneIgnoresExits)
{
    CTrigger* once = Trigger(2);
    UseBlueprint(once, "tr_once");
    const uint32_t walker = Creature(0)->GetObjectId();
    Send(once, walker, 12, walker);
    bool deactivation = false;
    // Queued lists script events only, so the deactivation has to be searched for by its own event
    // id.
    for (int32_t i = 0; i < Master().GetEventCount(); ++i)
    {
        const CAIEventNode* node = Master().GetEventAt(i);
        deactivation |= node->m_nObjectId == once->GetObjectId() && node->m_nEventId == AI_EVENT_DESTROY;
    }
    EXPECT_TRUE(deactivation);
    // The trigger is switched off by this queued event and not by the entry itself, so the test
    // delivers it by hand before checking the state.
    once->EventHandler(AI_EVENT_DESTROY, once->GetObjectId(), CAIVariantData(), 0, 0);
    EXPECT_FALSE(once->IsActive());
    EXPECT_FALSE(once->ContainsPoint(Vector{2, 2, 0})) << "an inactive trigger holds nothing";
    Send(once, walker, 13, walker);
    // The exit was delivered to the handler, yet the field keeps its initial invalid id: the
    // inactive trigger did not record it.
    EXPECT_EQ(once->m_nLastExitingId, kInvalidObjectId);
}

TEST_F(TriggerTest, TheNearestEdgeGivesItsEndFartherFromThePlayer)
{
    CTrigger* square = Trigger(0);
    // Each row gives the player's position and the expected end. For (5, 3) the right edge is
    // nearest; its end (4, 4) is about 1.4 away and (4, 0) about 3.2, so (4, 0) is returned.
    struct Case
    {
        Vector player;
        float x, y;
    } cases[] = {
        {{1, -1, 0}, 4, 0},  // below the bottom edge, nearer its first end
        {{3, -1, 0}, 0, 0},  // nearer its second end
        {{2, -1, 0}, 4, 0},  // a tie gives the edge's second end
        {{5, 3, 0}, 4, 0},   // beside the right edge, nearer its top
    };
    for (const Case& c : cases)
    {
        Player()->SetPosition(c.player, 0);
        Vector end;
        ASSERT_TRUE(square->GetNearestEdgeFarEnd(end));
        EXPECT_FLOAT_EQ(end.x, c.x) << c.player.x << ", " << c.player.y;
        EXPECT_FLOAT_EQ(end.y, c.y) << c.player.x << ", " << c.player.y;
    }
}

} // namespace triggertest
