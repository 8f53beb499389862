#include "combat/combatanimqueue.h"

#include "combat/combatservices.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "combat/styleanimstorage.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creaturefixture.h"
#include "creatures/rulesandmodels.h"

#include <gtest/gtest.h>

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
    static std::map<int32_t, CStyleAnim> records = [] {
        std::map<int32_t, CStyleAnim> out;
        const auto add = [&](int32_t index, const char* name, int32_t followUp = -1) {
            CStyleAnim record;
            record.m_sAnimName = CQorString(name);
            record.m_nFollowUpAnim = followUp;
            out[index] = record;
        };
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
        return out;
    }();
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
        blocks.push_back(animation);
        return 1;
    }
    int32_t comboResets = 0;
    uint32_t buttons = 0;
    std::vector<int32_t> blocks;
};

class CombatAnimQueueTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        CAnimQueueRing::SetAnimLookup(&Records);
        SetCombatServices(&m_Services);
        m_pRules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        m_pRules->Put(37, PlainCrustTable());
        vesktest::TwoDATable ready;
        ready.columns = {"Name", "Speed", "Blend", "Fallback"};
        ready.Row({"ready", "1.0", "-1", "-1"});
        m_pRules->Put(138, ready);
        m_pRules->Load();
        // Style 0: move 2 costs chi and falls back to move 3, which is free.
        std::vector<int32_t> words = {4};
        const auto move = [&](int32_t anim, int32_t chi, int32_t fallback) {
            const int32_t fields[12] = {0, 0, 200, 0, 1, anim, 0, chi, 0, 0, fallback, 0};
            words.insert(words.end(), fields, fields + 12);
        };
        move(74, 0, -1);
        move(0, 0, -1);
        move(10, 5, 3);
        move(13, 0, -1);
        CStyleTableEntry entry;
        entry.m_pStorage = std::make_unique<CStyleStorage>();
        ASSERT_EQ(entry.m_pStorage->SetMoves(words.data(), words.size() * 4), 1);
        CStyleTable::Shared().SetEntry(0, std::move(entry));
    }
    void TearDown() override
    {
        CStyleTable::Shared().Clear();
        SetCombatServices(nullptr);
        CAnimQueueRing::SetAnimLookup(nullptr);
        m_pRules.reset();
        CreatureFixture::TearDown();
    }

    // An active fighter whose body knows every animation above, with their "tran" parts, and "ready".
    CCreature* Fighter(CCreature* pCreature)
    {
        std::map<std::string, float> lengths;
        for (const char* name : {"atk1", "atk2", "atk3", "cheap", "combo1", "combo2", "dodge", "block", "dying", "react"})
        {
            lengths[name] = 1.0f;
            lengths[std::string(name) + "tran"] = 0.5f;
        }
        lengths["ready"] = 2.0f;
        auto pBase = std::make_unique<CCreatureAnimBase>();
        pBase->UseCatalogueBody(lengths);
        pCreature->SetAnimBase(std::move(pBase));
        pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        pCreature->m_bInCombat = 1;
        pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
        return pCreature;
    }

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
        const CAnimChannel* pChannel = Body(pCreature).Get(0);
        return pChannel != nullptr && std::strcmp(pChannel->m_sName.CStr(), name) == 0;
    }
    // The animations of the live slots, head first.
    static std::vector<int32_t> Queued(const CCombatAnimQueue& queue)
    {
        std::vector<int32_t> out;
        const CAnimQueueRing& ring = queue.GetRing();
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

TEST_F(CombatAnimQueueTest, ARepeatedCommandIsRefusedAndStartsThePlayersComboOver)
{
    CCreature* pPlayer = Fighter(Player());
    CCombatAnimQueue& queue = *pPlayer->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
    const int32_t resets = m_Services.comboResets;
    EXPECT_EQ(Queue(queue, 12, 0, 0x100), 0);
    EXPECT_GT(m_Services.comboResets, resets);
    EXPECT_EQ(Queued(queue), (std::vector<int32_t>{10, 11}));
    // A block or an evade of the same command is not a repeat.
    EXPECT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x100), 1);
}

TEST_F(CombatAnimQueueTest, ADeadCreatureAcceptsOnlyDeathsAndKnocks)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    pCreature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    for (int32_t kind = 0; kind <= 18; ++kind)
    {
        if (kind == CCombatAnimQueue::kKindMeta)
            continue;
        queue.Flush(1, 1);
        EXPECT_EQ(Queue(queue, 65, kind), kind >= 4 && kind <= 8 ? 1 : 0) << "kind " << kind;
    }
}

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
    queue.OnAnimationEvent("donecheap", 0);
    EXPECT_TRUE(queue.GetRing().GetHeadEntry().IsTransition());
    EXPECT_TRUE(Plays(pCreature, "cheaptran"));
}

TEST_F(CombatAnimQueueTest, AnIdleQueuePlaysTheTransitionThenTheReadyAnimationOrTheBlockWhileItIsHeld)
{
    for (const uint32_t buttons : {0u, 0x10u})
    {
        SCOPED_TRACE(buttons);
        CCreature* pPlayer = Fighter(Player());
        CCombatAnimQueue& queue = *pPlayer->m_pAnimQueue;
        m_Services.blocks.clear();
        m_Services.buttons = 0;
        ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
        queue.OnAnimationEvent("doneatk2", 0);
        EXPECT_TRUE(Plays(pPlayer, "atk2tran"));
        EXPECT_EQ(queue.GetCurrentKind(), CCombatAnimQueue::kKindMove);
        m_Services.buttons = buttons;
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
    for (const int32_t kind : {65, -3, 1000})
    {
        SCOPED_TRACE(kind);
        queue.Flush(1, 1);
        ASSERT_EQ(Queue(queue, 1, kind), 1);
        EXPECT_EQ(queue.GetCurrentKind(), kind);
        EXPECT_TRUE(Plays(pCreature, "react"));
        queue.OnAnimationEvent("donereact", 0);
        EXPECT_TRUE(Plays(pCreature, "reacttran"));
        queue.OnAnimationEvent("donereacttran", 1);
        EXPECT_FALSE(queue.IsBusy());
        for (const int status : {6, 7, 17, 24, 27})
            EXPECT_FALSE(pCreature->HasStatus(status)) << status;
    }
}

TEST_F(CombatAnimQueueTest, AnEvadeInterruptsAnAttackButKeepsItsFollowUpsAndEndsWithoutTurningWhileAnotherWaits)
{
    CCreature* pCreature = Fighter(Object<CCreature>(kObjectTypeCreature, 0, true));
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    ASSERT_EQ(Queue(queue, 14, 0, 0x1), 1);
    ASSERT_EQ(Queue(queue, 11, 0, 0x100), 1);
    ASSERT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x10), 1);
    EXPECT_EQ(Queued(queue), (std::vector<int32_t>{14, 15, 20})) << "the attack behind the follow-up went";
    queue.OnAnimationEvent("donecombo1", 0);
    queue.OnAnimationEvent("donecombo2", 0);
    EXPECT_TRUE(Plays(pCreature, "dodge"));
    EXPECT_TRUE(pCreature->HasStatus(27));
    ASSERT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x10), 1);
    queue.OnAnimationEvent("donedodge", 0);
    EXPECT_TRUE(pCreature->HasStatus(27)) << "the next evade keeps the status";
    // A creature with status 47 asking for an evade while something plays gets an empty queue.
    pCreature->SetStatus(47, 1, -1, 2.0f);
    queue.Flush(1, 1);
    ASSERT_EQ(Queue(queue, 10, 0, 0x1), 1);
    EXPECT_EQ(Queue(queue, 20, CCombatAnimQueue::kKindEvade, 0x10), 1);
    EXPECT_FALSE(queue.IsBusy());
}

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
        GameObjectServices::Hub().m_pApplication = this;
    }
    ~TenthSecondApplication() override { GameObjectServices::Hub().m_pApplication = m_pPrevious; }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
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
    Body(pCreature).Update(1.5f);
    queue.Update();
    EXPECT_TRUE(Plays(pCreature, "atk1")) << "the start delay runs first";
    queue.Update();
    EXPECT_TRUE(Plays(pCreature, "atk1tran"));
    EXPECT_TRUE(queue.GetRing().GetHeadEntry().IsTransition());
    Body(pCreature).Update(1.0f);
    queue.Update();
    queue.Update();
    EXPECT_FALSE(queue.IsBusy());
    EXPECT_TRUE(Plays(pCreature, "ready"));
}
} // namespace
