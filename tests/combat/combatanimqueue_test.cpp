/*
 * Drives a creature's combat animation queue by hand: a test queues entries, sends the named end
 * events that would normally come from the animation body, then checks what the body plays, what
 * the ring still holds and what the queue asked of the combat services. The fixture builds a small
 * world of animation records, style moves and rules tables, and the animation and move numbers in
 * the tests refer to it. The lookup, the services, the style table and the application pointer are
 * shared state, so they are installed before a fighter queues anything and taken out again
 * afterwards. Some tests swap in their own services or application for a while, to control frame
 * time, focus or the camera transition.
 */
#include "combat/combatanimqueue.h"

#include "combat/combatcd.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "combat/styleanimstorage.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creaturefixture.h"
#include "creatures/rulesandmodels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::ScopedRulesTables;

// Style 0's animation records: index → name, follow-up.
const CStyleAnim* Records(int32_t style, int32_t animation)
{
    // Built on the first call and not changed after that, so the record pointers handed out stay
    // valid for the whole run.
    static std::map<int32_t, CStyleAnim> records = [] {
        std::map<int32_t, CStyleAnim> out;
        // A follow-up of -1 means none. Record 14 names 15, so queueing combo1 also puts combo2 in
        // the ring behind it.
        const auto add = [&](int32_t index, const char* name, int32_t followUp = -1) {
            CStyleAnim record;
            record.m_sAnimName = CQorString(name);
            record.m_nFollowUpAnim = followUp;
            out[index] = record;
        };
        // The names matter beyond playback: the end event of an entry is "done" plus its name, so
        // atk1 ends on doneatk1, and its transition part is atk1tran, which ends on doneatk1tran.
        add(10, "atk1");
        add(11, "atk2");
        add(12, "atk3");
        add(13, "cheap");
        add(14, "combo1", 15);
        add(15, "combo2");
        add(20, "dodge");
        add(74, "block");
        add(65, "dying");
        add(1, "react");
        // Keeps its own pace whatever the creature's time factor; a flagged move.
        add(30, "slow");
        out[30].m_nTimeScaleFlag = 1;
        add(31, "flagged");
        out[31].m_bEffectFlag = 1;
        return out;
    }();
    // Records exist for style 0 alone; another style gets null, as does an index that was not
    // added above.
    if (style != 0)
        return nullptr;
    const auto found = records.find(animation);
    return found != records.end() ? &found->second : nullptr;
}

// Records what the queue asks of the rest of the fight.
struct RecordingServices : ICombatServices
{
    void ResetPlayerCombo() override { ++comboResets; }
    uint32_t GetPlayerButtonFlags() override { return buttons; }
    int32_t ActivateBlocking(CCreature&, int32_t animation) override
    {
        // Only notes the request and reports success. No block animation is started here, so a
        // test looks for the number in blocks and not on the body.
        blocks.push_back(animation);
        return 1;
    }
    // Gives the same answer for whatever index is asked, so a test sets scriptedLast to the
    // animation that should count as the end of the chain.
    int32_t GetScriptedMoveLastAnimation(int32_t) override { return scriptedLast; }
    // The index with the no-cancel and start-next flags.
    void RemoveScriptedMove(int32_t index, int32_t noCancel, int32_t startNext) override
    {
        removedMoves.push_back({index, noCancel, startNext});
    }
    int32_t comboResets = 0;
    uint32_t buttons = 0;
    std::vector<int32_t> blocks;
    int32_t scriptedLast = -1;
    std::vector<std::array<int32_t, 3>> removedMoves;
};

// Holds the shared set-up and the helpers. A test makes a creature, passes it through Fighter to
// give it a body and a fresh queue, and then works on that queue directly.
class CombatAnimQueueTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        CAnimQueueRing::SetAnimLookup(&Records);
        SetCombatServices(&m_Services);
        m_pRules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        // The tables are put in place first and take effect with the Load below, so both Put calls
        // have to come before it.
        m_pRules->Put(37, PlainCrustTable());
        vesktest::TwoDATable ready;
        ready.columns = {"Name", "Speed", "Blend", "Fallback"};
        // This row gives the idle stance its name; it is the "ready" that Fighter adds to the body
        // and that tests expect once a queue runs empty.
        ready.Row({"ready", "1.0", "-1", "-1"});
        m_pRules->Put(138, ready);
        m_pRules->Load();
        // Style 0: move 2 costs chi and falls back to move 3, which is free.
        std::vector<int32_t> words = {4};
        // Packs one move as 12 words. Word 5 is the animation, word 7 the chi cost and word 10 the
        // move to fall back to, with -1 for none; the other words are the same for all moves made
        // here.
        const auto move = [&](int32_t anim, int32_t chi, int32_t fallback) {
            const int32_t fields[12] = {0, 0, 200, 0, 1, anim, 0, chi, 0, 0, fallback, 0};
            words.insert(words.end(), fields, fields + 12);
        };
        // The order of these calls gives the move numbers: this is move 0, the 10 with a chi cost
        // of 5 is move 2, and its fallback 3 is the move that plays animation 13.
        move(74, 0, -1);
        move(0, 0, -1);
        move(10, 5, 3);
        move(13, 0, -1);
        // Move 4 costs the player 3 focus.
        move(11, 0, -1);
        // Word 8 of a move is its focus cost. The index skips the leading count word and four
        // whole moves: 1 + 4 * 12 + 8 = 57, inside the fifth move, which takes up words 49 to 60.
        words[1 + 4 * 12 + 8] = 3;
        // The leading word is the number of moves and started at 4, so it has to grow with the
        // extra move.
        words[0] = 5;
        CStyleTableEntry entry;
        entry.m_pStorage = std::make_unique<CStyleStorage>();
        // The size is passed in bytes: five moves make 1 + 5 * 12 = 61 words, or 244 bytes.
        ASSERT_EQ(entry.m_pStorage->SetMoves(words.data(), words.size() * 4), 1);
        CStyleTable::Shared().SetEntry(0, std::move(entry));
    }
    void TearDown() override
    {
        CStyleTable::Shared().Clear();
        // The services pointer refers to a member of this fixture, which is destroyed after the
        // test, so it must not stay registered.
        SetCombatServices(nullptr);
        CAnimQueueRing::SetAnimLookup(nullptr);
        m_pRules.reset();
        CreatureFixture::TearDown();
    }

    // An active fighter whose body knows every animation above, with their "tran" parts, and "ready".
    CCreature* Fighter(CCreature* pCreature)
    {
        std::map<std::string, float> lengths;
        for (const char* name : {"atk1", "atk2", "atk3", "cheap", "combo1", "combo2", "dodge", "block", "dying", "react",
                                 "slow", "flagged"})
        {
            lengths[name] = 1.0f;
            // Each animation of 1.0 gets a transition part of 0.5. The watchdog test depends on
            // these lengths when it advances the body past the end.
            lengths[std::string(name) + "tran"] = 0.5f;
        }
        lengths["ready"] = 2.0f;
        auto pBase = std::make_unique<CCreatureAnimBase>();
        pBase->UseCatalogueBody(lengths);
        pCreature->SetAnimBase(std::move(pBase));
        pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        // Most tests want a creature in a fight. A test about behaviour outside one has to set
        // this back to 0 after calling Fighter.
        pCreature->m_bInCombat = 1;
        // The creature owns the queue, and the queue is built with that same creature. Calling
        // Fighter again replaces the queue, so a reference taken from the earlier one must not be
        // used any more.
        pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
        return pCreature;
    }

    // Builds an entry from the few values tests care about. A command of 0 makes an entry that is
    // not part of a chain, and a move of -1 names an animation without a style move. The scripted
    // move test fills its entry by hand, because it needs m_bKeep and a second argument of 1.
    static int32_t Queue(CCombatAnimQueue& queue, int32_t animation, int32_t kind, int32_t command = 0,
                         int32_t move = -1)
    {
        CAnimQueueEntry entry;
        entry.m_nAnimation = animation;
        entry.m_nMove = move;
        entry.m_nKind = kind;
        entry.m_bChain = command != 0 ? 1 : 0;
        entry.m_nChainValue = command;
        return queue.QueueEntry(&entry, 0);
    }
    static bool Plays(CCreature* pCreature, const char* name)
    {
        // Channel 0 is the one compared; a body with nothing on it gives null and counts as not
        // playing the name.
        const CAnimChannel* pChannel = Body(pCreature).Get(0);
        return pChannel != nullptr && std::strcmp(pChannel->m_sName.CStr(), name) == 0;
    }
    // The animations of the live slots, head first.
    static std::vector<int32_t> Queued(const CCombatAnimQueue& queue)
    {
        std::vector<int32_t> out;
        const CAnimQueueRing& ring = queue.GetRing();
        // Goes through every slot once, starting at the head. With a head other than 0 the index
        // runs past the last slot, so the order of the result relies on GetSlot wrapping it round.
        for (int32_t n = 0; n < CAnimQueueRing::kSlots; ++n)
        {
            const CAnimQueueEntry& slot = ring.GetSlot(ring.GetHead() + n);
            if (slot.IsLive())
                out.push_back(slot.m_nAnimation);
        }
        return out;
    }

    RecordingServices m_Services;
    std::unique_ptr<ScopedRulesTables> m_pRules;
};

// Neighbouring commands differ (0x1, 0x100, 0x101, 0x1), since a repeat would be refused before
// the limit came into play. When 10 arrives, 14 is playing with 15 behind it, and 11 and 12 wait.
// Then 11 is dropped, while the playing entry and its follow-up stay.
TEST_F(CombatAnimQueueTest, AFourthBufferedCommandDropsTheOldestChain)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 14, 0, 0x1), 1);
    EXPECT_TRUE(Plays(pCreature, "combo1"));
    EXPECT_EQ(Queued(queue), (std::vector<int32_t>{14, 15})) << "the follow-up is queued behind it";
    ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
    ASSERT_EQ(Queue(queue, 12, 0, 0x101), 1);
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    EXPECT_EQ(Queued(queue), (std::vector<int32_t>{14, 15, 12, 10})) << "the oldest waiting command went";
}

// The command 0x100 comes twice in a row with different animations, which shows that the command
// is compared and not the animation. The refused entry returns 0 and leaves the ring as it was.
TEST_F(CombatAnimQueueTest, ARepeatedCommandIsRefusedAndStartsThePlayersComboOver)
{
    CCreature* pPlayer = Fighter(Player());
    CCombatAnimQueue& queue = *pPlayer->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
    // Queueing the first two entries may already have reset the combo, so the check is for growth
    // from here and not for a fixed count.
    const int32_t resets = m_Services.comboResets;
    EXPECT_EQ(Queue(queue, 12, 0, 0x100), 0);
    EXPECT_GT(m_Services.comboResets, resets);
    EXPECT_EQ(Queued(queue), (std::vector<int32_t>{10, 11}));
    // A block or an evade of the same command is not a repeat.
    EXPECT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x100), 1);
}

// Tries the kinds from 0 to 18 with the same animation, so the kind alone decides. Kinds 4 to 8
// are accepted: 3 gives 0, 4 gives 1, 8 gives 1 and 9 gives 0. The meta kind is skipped, so
// nothing is claimed about it.
TEST_F(CombatAnimQueueTest, ADeadCreatureAcceptsOnlyDeathsAndKnocks)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    pCreature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    for (int32_t kind = 0; kind <= 18; ++kind)
    {
        if (kind == CCombatAnimQueue::kKindMeta)
            continue;
        // Without this an entry accepted for one kind would still be in the ring when the next
        // kind is tried.
        queue.Flush(1, 1);
        EXPECT_EQ(Queue(queue, 65, kind), kind >= 4 && kind <= 8 ? 1 : 0) << "kind " << kind;
    }
}

// Move 2 costs 5 chi and the creature has 0, so the queue swaps in move 3 and its animation 13.
// The entry then has to wait for the end event of the swapped animation, because that is the one
// the body really plays.
TEST_F(CombatAnimQueueTest, AnUnaffordableMoveFallsBackAndItsEndEventIsTheFallbacks)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(pCreature->GetChi(), 0.0f);
    ASSERT_EQ(Queue(queue, 10, 0, 0x1, 2), 1);
    EXPECT_EQ(queue.GetCurrentMove(), 3);
    EXPECT_EQ(queue.GetCurrentAnimation(), 13);
    EXPECT_TRUE(Plays(pCreature, "cheap"));
    queue.OnAnimationEvent("doneatk1", 0);
    EXPECT_EQ(queue.GetCurrentAnimation(), 13) << "the first move's end is not this entry's";
    // With nothing else waiting, the end of the animation turns the head entry into its transition
    // instead of freeing the queue.
    queue.OnAnimationEvent("donecheap", 0);
    EXPECT_TRUE(queue.GetRing().GetHeadEntry().IsTransition());
    EXPECT_TRUE(Plays(pCreature, "cheaptran"));
}

// Runs once with no button and once with 0x10 held. Ending atk2 starts atk2tran while the entry
// keeps its kind; ending the transition frees the queue, and the buttons then decide between the
// ready stance and a request for block animation 74.
TEST_F(CombatAnimQueueTest, AnIdleQueuePlaysTheTransitionThenTheReadyAnimationOrTheBlockWhileItIsHeld)
{
    for (const uint32_t buttons : {0u, 0x10u})
    {
        SCOPED_TRACE(buttons);
        CCreature* pPlayer = Fighter(Player());
        CCombatAnimQueue& queue = *pPlayer->m_pAnimQueue;
        m_Services.blocks.clear();
        // The button is pressed only after the transition has started, so the result depends on
        // what is held when the queue runs empty and not on what was held when the attack began.
        m_Services.buttons = 0;
        ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
        queue.OnAnimationEvent("doneatk2", 0);
        EXPECT_TRUE(Plays(pPlayer, "atk2tran"));
        EXPECT_EQ(queue.GetCurrentKind(), CCombatAnimQueue::kKindMove);
        m_Services.buttons = buttons;
        // The second argument is 1 for the end of a transition part and 0 for the end of a main
        // animation, here and in the other tests.
        queue.OnAnimationEvent("doneatk2tran", 1);
        EXPECT_FALSE(queue.IsBusy());
        if (buttons == 0)
        {
            EXPECT_TRUE(Plays(pPlayer, "ready"));
            EXPECT_FLOAT_EQ(queue.GetLastPlayBlend(), 0.04f);
        }
        else
        {
            EXPECT_EQ(m_Services.blocks, std::vector<int32_t>{74});
            // The services stub starts no block animation, so the check here is only that the
            // ready stance was not played over it.
            EXPECT_FALSE(Plays(pPlayer, "ready"));
        }
    }
}

// Kinds come from data and from other code (a status handler queues 65): a kind outside the table plays as
// a plain entry, with no start or end actions of its own.
TEST_F(CombatAnimQueueTest, AKindOutsideTheTablePlaysAsAPlainEntry)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    // One kind is negative and two are large, so a lookup by kind has to be guarded at both ends.
    for (const int32_t kind : {65, -3, 1000})
    {
        SCOPED_TRACE(kind);
        queue.Flush(1, 1);
        ASSERT_EQ(Queue(queue, 1, kind), 1);
        // The unknown kind is kept as given and not replaced by a default; only its start and end
        // actions are missing.
        EXPECT_EQ(queue.GetCurrentKind(), kind);
        EXPECT_TRUE(Plays(pCreature, "react"));
        queue.OnAnimationEvent("donereact", 0);
        EXPECT_TRUE(Plays(pCreature, "reacttran"));
        queue.OnAnimationEvent("donereacttran", 1);
        EXPECT_FALSE(queue.IsBusy());
        // These would be traces of a start action. Two of them appear in other tests: an evade
        // holds 27 and a get-up raises 24.
        for (const int status : {6, 7, 17, 24, 27})
            EXPECT_FALSE(pCreature->HasStatus(status)) << status;
    }
}

// The evade drops the waiting attack 11 but not 15, which belongs to the playing 14, so 14, 15, 11
// becomes 14, 15, 20. The evade starts only after both combo parts have ended.
TEST_F(CombatAnimQueueTest, AnEvadeInterruptsAnAttackButKeepsItsFollowUpsAndEndsWithoutTurningWhileAnotherWaits)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 14, 0, 0x1), 1);
    ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
    ASSERT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x10), 1);
    EXPECT_EQ(Queued(queue), (std::vector<int32_t>{14, 15, 20})) << "the attack behind the follow-up went";
    queue.OnAnimationEvent("donecombo1", 0);
    // Another entry is waiting, so combo2 hands over straight to the evade with no transition in
    // between.
    queue.OnAnimationEvent("donecombo2", 0);
    EXPECT_TRUE(Plays(pCreature, "dodge"));
    EXPECT_TRUE(pCreature->HasStatus(27));
    // The same command 0x10 as the evade before is accepted, because the repeat rule does not hold
    // for evades.
    ASSERT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x10), 1);
    queue.OnAnimationEvent("donedodge", 0);
    EXPECT_TRUE(pCreature->HasStatus(27)) << "the next evade keeps the status";
    // A creature with status 47 asking for an evade while something plays gets an empty queue.
    pCreature->SetStatus(47, 1, -1, 2.0f);
    queue.Flush(1, 1);
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    // The call still returns 1, although neither the evade nor the attack that was playing is left
    // in the queue.
    EXPECT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x10), 1);
    EXPECT_FALSE(queue.IsBusy());
}

// The attack is playing, so the block only waits behind it. Queueing the block made no request to
// the services; the single 74 in blocks comes from GetUp, which also raises status 24 and becomes
// the current entry.
TEST_F(CombatAnimQueueTest, AGetUpWhileABlockIsPendingRaisesTheBlockAgain)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    ASSERT_EQ(Queue(queue, 74, CCombatAnimQueue::kKindBlock, 0x10), 1);
    queue.GetUp(0, 1);
    EXPECT_EQ(m_Services.blocks, std::vector<int32_t>{74});
    EXPECT_TRUE(pCreature->HasStatus(24));
    EXPECT_EQ(queue.GetCurrentKind(), CCombatAnimQueue::kKindGetUp);
}

// QueueDeath is given no animation number by the test and ends up with 65, at speed 1.5. It clears
// both the playing attack and the waiting one.
TEST_F(CombatAnimQueueTest, ADeathEmptiesTheQueueAndEndsInTheDeadPose)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
    pCreature->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    ASSERT_EQ(queue.QueueDeath(0), 1);
    EXPECT_EQ(Queued(queue), std::vector<int32_t>{65});
    EXPECT_FLOAT_EQ(queue.GetRing().GetHeadEntry().m_fSpeed, 1.5f);
    // The records give dying a transition part too, but a death skips it: the creature is dead and
    // the queue is idle right after this event.
    queue.OnAnimationEvent("donedying", 0);
    EXPECT_TRUE(pCreature->HasStatus(CCreature::kStatusDead));
    EXPECT_FALSE(queue.IsBusy());
    EXPECT_EQ(queue.GetCurrentKind(), CCombatAnimQueue::kKindIdle);
}

} // namespace

namespace
{
// An application whose frames last a tenth of a second.
class TenthSecondApplication : public IApplication
{
public:
    TenthSecondApplication() : m_pPrevious(GameObjectServices::Hub().m_pApplication)
    {
        // Takes over as the application for the lifetime of this object. The destructor puts the
        // earlier pointer back, so the object must be a local that goes before the test ends.
        GameObjectServices::Hub().m_pApplication = this;
    }
    ~TenthSecondApplication() override { GameObjectServices::Hub().m_pApplication = m_pPrevious; }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    // Longer than the 0.05 s start delay, so a single frame is enough to get past it.
    float GetFrameTime() const override { return 0.1f; }

private:
    IApplication* m_pPrevious;
};

// An end event that never comes: once the animation no longer plays, the per-frame step ends the entry itself,
// but not before the entry has run for 0.05 s.
TEST_F(CombatAnimQueueTest, TheWatchdogEndsAnEntryWhoseAnimationStoppedWithoutItsEvent)
{
    TenthSecondApplication app;
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    // Runs the body past the length of 1.0 that atk1 has, without sending doneatk1 to the queue.
    // This is the lost event that the watchdog has to make up for.
    Body(pCreature).Update(1.5f);
    queue.Update();
    EXPECT_TRUE(Plays(pCreature, "atk1")) << "the start delay runs first";
    // The first step only counted off the delay; this one finds the animation stopped and moves on
    // to the transition, just as the event would have done.
    queue.Update();
    EXPECT_TRUE(Plays(pCreature, "atk1tran"));
    EXPECT_TRUE(queue.GetRing().GetHeadEntry().IsTransition());
    // The same again for the transition: 1.0 is more than its 0.5, and the steps after it empty
    // the queue.
    Body(pCreature).Update(1.0f);
    queue.Update();
    queue.Update();
    EXPECT_FALSE(queue.IsBusy());
    EXPECT_TRUE(Plays(pCreature, "ready"));
}
} // namespace

namespace
{
// An application with a creature in focus mode.
class FocusApplication : public IApplication
{
public:
    explicit FocusApplication(uint32_t focusId)
        : m_pPrevious(GameObjectServices::Hub().m_pApplication), m_nFocus(focusId)
    {
        GameObjectServices::Hub().m_pApplication = this;
    }
    ~FocusApplication() override { GameObjectServices::Hub().m_pApplication = m_pPrevious; }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    // The test passes 0xFFFFFFFF for the cases that are to run without a focus creature.
    uint32_t GetFocusCreatureId() const override { return m_nFocus; }

private:
    IApplication* m_pPrevious;
    uint32_t m_nFocus;
};

// Gives the speed at which the body plays channel 0, or -1 when nothing plays, a value that none
// of the expected speeds can match.
float PlayedSpeed(CCreature* pCreature)
{
    const CAnimChannel* pChannel = pCreature->GetAnimBase()->GetChannels(CANIMBASE_CREATURE_BODY)->Get(0);
    return pChannel != nullptr ? pChannel->m_fSpeed : -1.0f;
}

// Animations marked to keep their pace undo the creature's time factor; a frozen dying creature's death
// plays at the pace of the creature in focus.
TEST_F(CombatAnimQueueTest, TheSpeedUndoesTheCreaturesTimeFactorForMarkedAnimationsAndFrozenDeaths)
{
    struct Case
    {
        const char* what;
        int32_t animation;
        int32_t kind;
        float timeFactor;
        bool dying;
        bool focus;
        float speed;
    };
    // The correction is one divided by the time factor: 0.5 gives 2. A factor of 0 cannot be
    // divided by and leaves the speed at 1. For a frozen death the focus creature's factor goes on
    // top: 0.25 / 0.000001 = 250000. The last two rows show that a death needs both conditions,
    // dying and frozen, to be corrected.
    const Case cases[] = {
        {"marked, slowed", 30, 0, 0.5f, false, false, 2.0f},
        {"plain, slowed", 10, 0, 0.5f, false, false, 1.0f},
        {"marked, stopped", 30, 0, 0.0f, false, false, 1.0f},
        {"frozen death", 65, 4, 0.000001f, true, false, 1000000.0f},
        {"frozen death, focus at a quarter", 65, 4, 0.000001f, true, true, 250000.0f},
        {"frozen far knock-back while dying", 10, 6, 0.000001f, true, false, 1000000.0f},
        {"frozen, living", 65, 4, 0.000001f, false, false, 1.0f},
        {"slowed death", 65, 4, 0.5f, true, false, 1.0f},
    };
    CCreature* pFocus = Object<CCreature>(kObjectTypeCreature, 1, true);
    pFocus->m_FocusMeter.m_fTimeFactor = 0.25f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Made anew in each pass, and its destructor restores the previous application at the end
        // of the pass, so the focus of one case does not reach the next.
        FocusApplication app(c.focus ? pFocus->GetObjectId() : 0xFFFFFFFFu);
        CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
        pCreature->SetAnimationSpeed(c.timeFactor);
        pCreature->SetStatus(CCreature::kStatusDying, c.dying ? 1 : 0, -1, 2.0f);
        pCreature->m_pKnockback.reset();
        ASSERT_EQ(Queue(*pCreature->m_pAnimQueue, c.animation, c.kind), 1);
        // Compares the ratio, so the tolerance is relative. At a speed of 1000000 neighbouring
        // float values are 0.0625 apart, and a fixed tolerance of 0.0001 would accept only an
        // exact match.
        EXPECT_NEAR(PlayedSpeed(pCreature) / c.speed, 1.0f, 1e-4f);
        pCreature->m_pAnimQueue.reset();
        pCreature->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
    }
}

// The move's costs go out as effects: focus only for the player, not while it is polymorphed nor with status
// 76.
TEST_F(CombatAnimQueueTest, TheFocusCostIsThePlayersOwnUnlessPolymorphedOrExempt)
{
    std::vector<std::pair<int32_t, int32_t>> charged; // (row, integer 0)
    // The sink receives the effect in place of the creature and has to delete it, so the two
    // values of interest are copied out first.
    CCombatCD::SetEffectSink([&](uint32_t, int32_t row, CGameEffect* pEffect) {
        charged.emplace_back(row, pEffect->GetInteger(0));
        delete pEffect;
    });
    struct Case
    {
        const char* what;
        bool player;
        int32_t polymorphed;
        bool exempt;
        bool pays;
    };
    const Case cases[] = {
        {"player", true, 0, false, true},
        {"polymorphed player", true, 1, false, false},
        {"player with status 76", true, 0, true, false},
        {"other creature", false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* pCreature = Fighter(c.player ? Player() : Object<CCreature>(kObjectTypeCreature, 0, true));
        if (CPlayerCreature* pPlayer = pCreature->AsPlayerCreature())
            pPlayer->m_bPolymorphed = c.polymorphed;
        pCreature->SetStatus(76, c.exempt ? 1 : 0, -1, 2.0f);
        // Drops whatever the set-up of this case may have charged, so that only the move itself is
        // counted.
        charged.clear();
        // Move 4 is the one with a focus cost of 3. The entry is accepted in all four cases; what
        // differs is whether a charge of -3 goes out.
        ASSERT_EQ(Queue(*pCreature->m_pAnimQueue, 11, 0, 0x100, 4), 1);
        using Charges = std::vector<std::pair<int32_t, int32_t>>;
        const Charges expected = c.pays ? Charges{{11, -3}} : Charges{};
        EXPECT_EQ(charged, expected);
        pCreature->m_pAnimQueue.reset();
    }
    // The sink refers to the local list of charges, so it must not outlast this test.
    CCombatCD::SetEffectSink(nullptr);
}

// The move crust (row 142) shows while a flagged move plays, and any move shows it with status 61.
TEST_F(CombatAnimQueueTest, TheMoveCrustFollowsTheMovesFlag)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    // Looks the crust up by creature and row, so it tells whether the crust exists at that moment
    // and not which move put it there.
    const auto crusted = [&] { return CCrustEffect::Find(pCreature->GetObjectId(), 142, true) != nullptr; };
    ASSERT_EQ(Queue(queue, 31, 0), 1);
    EXPECT_TRUE(crusted());
    queue.Flush(1, 1);
    ASSERT_EQ(Queue(queue, 10, 0), 1);
    EXPECT_FALSE(crusted());
    queue.Flush(1, 1);
    // Removes any crust that is left, so that the one found below can only come from status 61.
    // Animation 12 has no flag of its own.
    CCrustEffect::ClearAll();
    pCreature->SetStatus(61, 1, -1, 2.0f);
    ASSERT_EQ(Queue(queue, 12, 0), 1);
    EXPECT_TRUE(crusted());
}

struct TransitionServices : RecordingServices
{
    // Off by default, so until a test turns the switch on, this behaves like the plain recording
    // services.
    bool IsTargetModeTransitionRunning(CCreature&) override { return transition; }
    bool transition = false;
};

// While the player's camera takes it out of the fight, an idle queue leaves the player's pose alone; a
// creature whose appearance plays no damage animations takes no hit reactions.
TEST_F(CombatAnimQueueTest, NoReadyStanceDuringTheCombatEndTransitionAndNoReactionsWithoutDamageAnimations)
{
    TransitionServices services;
    SetCombatServices(&services);
    CCreature* pPlayer = Fighter(Player());
    CCombatAnimQueue& queue = *pPlayer->m_pAnimQueue;
    services.transition = true;
    queue.PlayReady(-1.0f);
    EXPECT_FALSE(Plays(pPlayer, "ready"));
    services.transition = false;
    queue.PlayReady(-1.0f);
    EXPECT_TRUE(Plays(pPlayer, "ready"));
    // The local services end with this test, so the fixture's own go back in before the second
    // half, which has no need of the switch.
    SetCombatServices(&m_Services);

    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    for (const int32_t plays : {1, 0})
    {
        SCOPED_TRACE(plays);
        // Clears the reaction accepted in the first pass; otherwise the second pass could not
        // expect an idle queue.
        pCreature->m_pAnimQueue->Flush(1, 1);
        pCreature->GetAppearance().m_bPlayDamageAnimations = plays;
        pCreature->m_pAnimQueue->QueueHitReaction(1, CCombatAnimQueue::kKindHitReaction, 0, 0);
        EXPECT_EQ(pCreature->m_pAnimQueue->GetCurrentKind(),
                  plays != 0 ? CCombatAnimQueue::kKindHitReaction : CCombatAnimQueue::kKindIdle);
    }
}
} // namespace

namespace
{
// Out of a fight the player may not start a move while its animation's row of the animation table has a
// movement factor of 0; an id the table lacks holds nothing.
TEST_F(CombatAnimQueueTest, OutOfAFightThePlayerWaitsForAnAnimationWithoutMovement)
{
    // Only the movement factor differs between the two rows: this one is set to 0, while the other
    // keeps its default.
    CAnimationEntry still;
    still.m_fMoveFactor = 0.0f;
    CAnimationEntry moving;
    g_pRules->GetAnimationContainer().SetEntry(5, still);
    g_pRules->GetAnimationContainer().SetEntry(6, moving);
    CCreature* pPlayer = Fighter(Player());
    // Fighter put the player into a fight, and the rule tested here applies only outside one.
    pPlayer->m_bInCombat = 0;
    const struct
    {
        // Rows 5 and 6 exist, while -1 and 4000 do not. A missing row lets the move start, so only
        // an explicit factor of 0 makes the player wait.
        int32_t animation;
        bool may;
    } cases[] = {{5, false}, {6, true}, {-1, true}, {4000, true}};
    for (const auto& c : cases)
    {
        pPlayer->GetAnimController().SetCurrent(c.animation);
        EXPECT_EQ(pPlayer->m_pAnimQueue->CanStartMove(), c.may) << c.animation;
    }
    // The two rows were put into the shared rules object, so they are taken out here and not left
    // for other tests.
    g_pRules->GetAnimationContainer().Clear();
}
} // namespace

namespace
{
// A scripted move lets its actor go when the last animation of its chain ends, not an earlier one; an entry
// queued from elsewhere takes the actor off its scripted move at once.
TEST_F(CombatAnimQueueTest, AScriptedMoveEndsWithTheLastAnimationOfItsChain)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    pCreature->m_nScriptedMoveIndex = 2;
    m_Services.scriptedLast = 11;
    // Animation 10 is not the last of the chain, so its end removes nothing; animation 11 matches
    // scriptedLast and triggers the removal. Each one is played through its main part and its
    // transition.
    for (const int32_t animation : {10, 11})
    {
        SCOPED_TRACE(animation);
        CAnimQueueEntry entry;
        entry.m_nAnimation = animation;
        // Together with the 1 passed to QueueEntry below, this queues the entry as part of the
        // scripted move, which therefore survives it.
        entry.m_bKeep = 1;
        ASSERT_EQ(queue.QueueEntry(&entry, 1), 1);
        const CQorString name = CAnimQueueRing::FindAnimRecord(0, animation)->m_sAnimName;
        queue.OnAnimationEvent((CQorString("done") + name).CStr(), 0);
        queue.OnAnimationEvent((CQorString("done") + name + "tran").CStr(), 1);
        EXPECT_FALSE(queue.IsBusy());
    }
    // The move's own end gives the partner its reaction and starts the next moves.
    using Removal = std::array<int32_t, 3>;
    // Two animations ended but there is one removal, for index 2 with the no-cancel flag 0 and the
    // start-next flag 1.
    EXPECT_EQ(m_Services.removedMoves, std::vector<Removal>{Removal({2, 0, 1})});
    EXPECT_EQ(pCreature->m_nScriptedMoveIndex, -1);

    pCreature->m_nScriptedMoveIndex = 3;
    // Goes through the helper, which sets no m_bKeep and passes 0, so the move is dropped on
    // queueing, before an animation has ended.
    ASSERT_EQ(Queue(queue, 12, 0), 1);
    // Any other entry queued drops the move without a reaction and starts nothing.
    EXPECT_EQ(m_Services.removedMoves, (std::vector<Removal>{Removal({2, 0, 1}), Removal({3, 1, 0})}));
    EXPECT_EQ(pCreature->m_nScriptedMoveIndex, -1);
}
} // namespace

namespace
{
// Unloading a style out of a fight also drops what waits behind the playing animations; in a fight it stays.
TEST_F(CombatAnimQueueTest, UnloadingAStyleOutOfAFightDropsQueuedAnimations)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    for (const int32_t inCombat : {1, 0})
    {
        SCOPED_TRACE(inCombat);
        pCreature->m_bInCombat = inCombat;
        // Starts afresh without the queued flag, so the channels left over from the first pass do
        // not add up; the count of 2 below confirms it.
        Body(pCreature).Play("atk1", 1.0f, 0, 0.0f, -1.0f);
        Body(pCreature).Play("atk2", 1.0f, kAnimPlayQueued, 0.0f, -1.0f);
        ASSERT_EQ(Body(pCreature).GetCount(), 2);
        pCreature->m_pAnimQueue->UnloadStyleResources(0);
        // Out of a fight the waiting atk2 is dropped and the one channel that was playing remains;
        // in a fight both stay.
        EXPECT_EQ(Body(pCreature).GetCount(), inCombat != 0 ? 2 : 1);
    }
}
} // namespace
