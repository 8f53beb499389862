// Melee hits: which body part a touch counts as, the two collision queues (scheduling, the hit window, the
// full player queue), who may be hit, and the knock controller's direction classes and slide targets.
#include "combat/combatcd.h"

#include "base/twoda_fixture.h"
#include "combat/combatai.h"
#include "combat/cutscenemovequeue.h"
#include "combat/gameeffect.h"
#include "combat/knockback.h"
#include "combat/styleanimstorage.h"
#include "creatures/riganimbase.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_fixture.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"
#include "world/walkmeshfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Bit n of the mask stands for part n. A touch of part 10 wins over the rest; then 7 and 5 come
// before parts with higher numbers, and otherwise the highest touched bit is taken.
TEST(HitPart, TheHeadThenTheLowerLegsThenTheHighestTouchedPartCounts)
{
    struct Case
    {
        uint32_t mask;
        int32_t part;
    };
    // The pair 5 and 9 gives 5, so a plain search for the highest bit would fail here, while 1 and
    // 3 give 3. An empty mask gives -1 instead of a part, and bit 31 checks that the search
    // reaches the top of the unsigned mask without sign trouble.
    const Case cases[] = {
        {0u, -1},
        {(1u << 5) | (1u << 7) | (1u << 10), 10},
        {(1u << 5) | (1u << 7), 7},
        {(1u << 5) | (1u << 9), 5},
        {(1u << 1) | (1u << 3), 3},
        {1u << 31, 31},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CCombatCD::PickHitPart(c.mask), c.part) << std::hex << c.mask;
}

// Player (faction 0), creatures hostile (1), neutral (2) and friendly (3) to it, all in one fight; the
// animation records and the sweep are the test's.
class HitWorld : public objtest::AIWorldTest
{
protected:
    // Eighteen slots cover the test with the largest demand: sixteen victims in slots 0 to 15 and
    // an attacker in slot 17. A test that needs a higher slot must raise this number, because
    // SetUp allocates and places exactly this many.
    static constexpr uint32_t kCreatures = 18;
    static constexpr int32_t kStyle = 3;
    static constexpr int32_t kAttackAnim = 40;
    static constexpr int32_t kHarmlessAnim = 41;

    // Starts from the base fixture's tables and replaces or adds entries by table number. The row
    // numbers below are relied on by the tests: a status parameter or timed mark of 1 selects row
    // 1 here, and 99 or 9 falls outside these two-row tables.
    std::map<int, std::string> Tables() override
    {
        std::map<int, std::string> tables = AIWorldTest::Tables();
        // Retaliation rows: row 1 answers with health (column 2) and focus (column 4).
        vesktest::TwoDATable retaliation;
        retaliation.columns = {"c0", "c1", "c2", "c3", "c4", "c5", "ImpactVisualEffect", "ImpactCrustEffect"};
        retaliation.Row({"0", "0", "0", "0", "0", "0", "0", "0"});
        retaliation.Row({"0", "0", "7", "0", "2", "0", "0", "0"});
        tables[51] = vesktest::Build2DAText(retaliation);
        // Chi moves: row 1 costs 10 chi and gives effect 40 with parameter 7.
        vesktest::TwoDATable chiMoves;
        chiMoves.columns = {"Label", "ChiCost", "Effect", "Parameter", "ScreenShake"};
        chiMoves.Row({"none", "0", "0", "0", "0"});
        chiMoves.Row({"sweep", "10", "40", "7", "0"});
        tables[57] = vesktest::Build2DAText(chiMoves);
        // Effect definitions: a creature whose health runs out is given row 32 (dying); its death, row 33.
        vesktest::TwoDATable effects;
        effects.columns = {"Label", "EffectID", "2DA", "Row", "DurationType"};
        // The rows run to 110 because that is the highest effect row the hits in these tests
        // build. Row 32 carries effect id 21, which the sinking test later looks for on the dead
        // creature.
        for (int32_t row = 0; row <= 110; ++row)
        {
            const bool dying = row == 32;
            const char* type = dying ? "21" : row == 33 ? "4" : "****";
            effects.Row({"e" + std::to_string(row), type, "****", dying ? "0" : "****", dying ? "1" : "2"});
        }
        tables[6] = vesktest::Build2DAText(effects);
        return tables;
    }

    std::map<std::string, std::string> NamedTables() override
    {
        // Row r, column Fc: how faction c sees faction r.
        vesktest::TwoDATable table;
        // Columns start at faction 1, so the table holds no column for the player's own view. Row
        // Hostile, column F1 is 100: members of faction 1 see each other as friends, which is why
        // a creature moved into faction 1 is then spared by another hostile.
        table.columns = {"Label", "F1", "F2", "F3", "F4"};
        table.Row({"Player", "0", "50", "100", "50"});
        table.Row({"Hostile", "100", "50", "0", "50"});
        table.Row({"Neutral", "50", "100", "50", "50"});
        table.Row({"Friend", "0", "50", "100", "50"});
        return {{"repute", vesktest::Build2DAText(table)}};
    }

    // The steps depend on each other: the object maker must be in place before the trigger list is
    // allocated, the trigger must exist before it can create its combat area, and the fight must
    // exist before Prepare can add a participant to it.
    void SetUp() override
    {
        AIWorldTest::SetUp();
        // Triggers are made as real CTrigger objects, which the static_cast on slot 0 further down
        // relies on; other types go to the shared maker. The previous maker is kept so that
        // TearDown can put it back.
        m_PreviousMaker = SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type);
        });
        m_pArea = MakeActiveArea();
        AddFlatRoom(m_pArea, -30.0f, -30.0f, 30.0f, 30.0f, 0.0f, CRoom::kModelLoaded);
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, kCreatures, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 1, 0));
        m_pTrigger = static_cast<CTrigger*>(Campaign()->GetSlotObject(kObjectTypeTrigger, 0));
        m_pFight = m_pTrigger->CreateCombatArea();
        m_pFight->SetCombatState(1);
        Prepare(*Player(), 0, {0.0f, 0.0f, 0.0f});
        // Spare creatures are parked along x = 25, from y = 25 down to y = 8, still on the floor
        // but far outside the reach of a fighter near the origin. They don't go through Prepare,
        // so they join the fight only when a test calls Fighter for their slot.
        for (uint32_t slot = 0; slot < kCreatures; ++slot)
            Creature(slot)->GetPositional()->SetPosition({25.0f, 25.0f - float(slot), 0.0f});

        // A non-zero attacker mask is what lets a move schedule checks, and m_fColumn4 is the
        // move's share of the reach: 1.0 here, to which 2.4 is added in the scheduling test.
        // m_Harmless differs by its mask of 0.
        m_Attack.m_nAttackerPartMask = 0x3;
        m_Attack.m_fColumn4 = 1.0f;
        m_Attack.m_nBaseHealthDamage = 10;
        m_Harmless.m_nAttackerPartMask = 0;
        // The lookup hands out pointers to the fixture's own records, so a test that changes
        // m_Attack changes the move for the hits that follow. An unknown style or animation gives
        // null. Since the lambda holds this fixture, it must not stay installed after TearDown.
        CCombatCD::SetAnimLookup([this](int32_t style, int32_t anim) -> const CStyleAnim* {
            if (style != kStyle)
                return nullptr;
            return anim == kAttackAnim ? &m_Attack : anim == kHarmlessAnim ? &m_Harmless : nullptr;
        });
        // Stands in for the geometry: a call is recorded first, then answered with the part mask
        // the test stored for that victim, or 0 when none is stored. A recorded sweep therefore
        // means that a check was tested, not that it touched.
        m_CD.SetSweep([this](CCreature& attacker, CGameObject& victim, uint32_t mask, float tolerance) {
            m_Sweeps.push_back({attacker.GetObjectId(), victim.GetObjectId(), mask, tolerance});
            const auto touched = m_Touches.find(victim.GetObjectId());
            return touched != m_Touches.end() ? touched->second : 0u;
        });
        // OnHitOnEvent, OnHitOffEvent and the knock controller are not passed a queue object, yet
        // the tests expect them to change m_CD's checks, so m_CD has to be the active one.
        CCombatCD::SetActive(&m_CD);
    }

    // The active object, the lookup, the effect sink and the maker are static or global hooks that
    // outlive this fixture. They are reset before the base class takes the world down, so that
    // none is left pointing at a destroyed fixture or at a finished test's locals.
    void TearDown() override
    {
        CCombatCD::SetActive(nullptr);
        CCombatCD::SetAnimLookup(nullptr);
        CCombatCD::SetEffectSink(nullptr);
        SetGameObjectMaker(m_PreviousMaker);
        AIWorldTest::TearDown();
    }

    CPlayerCreature* Player() { return Campaign()->GetPlayerCreature(); }
    CCreature* Creature(uint32_t slot) { return Campaign()->GetSlotObject(kObjectTypeCreature, slot)->AsCreature(); }

    // Active, in the fight, of the faction, standing at the point and facing +y.
    void Prepare(CCreature& creature, int32_t faction, const Vector& at)
    {
        creature.SetFlags(creature.GetFlags() | OBJECT_FLAG_ACTIVE);
        creature.GetPositional()->SetPosition(at);
        creature.GetPositional()->SetOrientationVector({0.0f, 1.0f, 0.0f});
        creature.GetAI()->SetFaction(faction);
        creature.m_bInCombat = 1;
        // Membership is recorded on both sides: the fight lists the creature, and the creature
        // lists the trigger that owns the fight. Setting one without the other would leave the two
        // disagreeing about who stands in it.
        m_pFight->AddParticipant(creature.GetObjectId());
        creature.m_TriggerIds.AddUnique(m_pTrigger->GetObjectId());
    }
    // Places and enrols the creature of that slot again on each call, but does not clear statuses,
    // flags or marks left from earlier use. A test that needs an untouched creature has to take a
    // fresh slot.
    CCreature* Fighter(uint32_t slot, int32_t faction, const Vector& at)
    {
        Prepare(*Creature(slot), faction, at);
        return Creature(slot);
    }

    // Walks the whole queue and counts the slots that are not free, so gaps left by cleared checks
    // don't matter. A value other than kPlayerQueue is taken as the general queue.
    int32_t CountChecks(int32_t queue) const
    {
        int32_t used = 0;
        const int32_t size = queue == CCombatCD::kPlayerQueue ? CCombatCD::kPlayerChecks : CCombatCD::kGeneralChecks;
        for (int32_t i = 0; i < size; ++i)
            used += (queue == CCombatCD::kPlayerQueue ? m_CD.GetPlayerCheck(i) : m_CD.GetGeneralCheck(i)).IsFree() ? 0 : 1;
        return used;
    }

    struct SweepCall
    {
        uint32_t attacker;
        uint32_t victim;
        uint32_t mask;
        float tolerance;
    };

    CCombatCD m_CD{nullptr};
    CStyleAnim m_Attack;
    CStyleAnim m_Harmless;
    // Maps a victim's object id to the part mask the sweep reports for it. A victim without an
    // entry counts as not touched.
    std::map<uint32_t, uint32_t> m_Touches;
    // Grows through the whole test and is not cleared between frames, so the sizes the tests
    // compare are running totals.
    std::vector<SweepCall> m_Sweeps;
    GameObjectMaker m_PreviousMaker = nullptr;
    CArea* m_pArea = nullptr;
    CTrigger* m_pTrigger = nullptr;
    CTriggerCombatArea* m_pFight = nullptr;
};

// The near creature stands 3 units off and the far one 6. The normal reach of 3.4 takes in the
// first, and the evading reach of 7.4 takes in both. The queue is cleared between the two runs so
// that the second count does not include the first run's check.
TEST_F(HitWorld, SchedulingReachesWhatTheMoveReachesAndAPartMaskOfZeroNeverHits)
{
    CCreature* pNear = Fighter(0, 1, {0.0f, 3.0f, 0.0f});
    CCreature* pFar = Fighter(1, 1, {0.0f, 6.0f, 0.0f});
    const uint32_t player = Player()->GetObjectId();

    m_CD.ScheduleHitChecks(player, kHarmlessAnim, 2, kStyle, 1);
    m_CD.ScheduleHitChecks(player, kAttackAnim, 2, 99, 1);
    EXPECT_EQ(CountChecks(CCombatCD::kPlayerQueue), 0) << "mask 0 or an unknown style schedules nothing";

    // Reach 1.0 + 2.4: the near one only; the player never checks itself.
    m_CD.ScheduleHitChecks(player, kAttackAnim, 2, kStyle, 1);
    ASSERT_EQ(CountChecks(CCombatCD::kPlayerQueue), 1);
    EXPECT_EQ(m_CD.GetPlayerCheck(0).m_nVictim, pNear->GetObjectId());
    EXPECT_EQ(m_CD.GetPlayerCheck(0).m_bArmed, 0);
    m_CD.ClearAttacker(player);

    // Evading, the reach is 7.4.
    Player()->SetStatus(27, 1, -1, 2.0f);
    m_CD.ScheduleHitChecks(player, kAttackAnim, 2, kStyle, 1);
    EXPECT_EQ(CountChecks(CCombatCD::kPlayerQueue), 2);

    // Another attacker's checks go to the general queue, the player's one among them.
    pFar->GetPositional()->SetPosition({0.0f, 2.0f, 0.0f});
    m_CD.ScheduleHitChecks(pFar->GetObjectId(), kAttackAnim, 2, kStyle, 1);
    // The two checks are against the player, 2 units away, and against the other hostile, 1 unit
    // away. That second one shares the attacker's faction, so scheduling goes by reach alone and
    // leaves the question of friend or foe to CanHit.
    EXPECT_EQ(CountChecks(CCombatCD::kGeneralQueue), 2);
    m_CD.ClearAttacker(pFar->GetObjectId());
    EXPECT_EQ(CountChecks(CCombatCD::kGeneralQueue), 0);
    EXPECT_EQ(CountChecks(CCombatCD::kPlayerQueue), 2) << "clearing one attacker leaves the others' checks";
}

TEST_F(HitWorld, TheSixteenthPlayerCheckIsDroppedAndReported)
{
    std::vector<uint32_t> victims;
    for (uint32_t slot = 0; slot < 16; ++slot)
        victims.push_back(Fighter(slot, 1, {float(slot), 2.0f, 0.0f})->GetObjectId());
    // AddHitChecks is given the victims outright, so the reach plays no part: the victims stand as
    // far as x = 15 and are still queued. With sixteen requested, one dropped and reported once,
    // the queue holds fifteen, and index 14 is its last slot.
    m_CD.AddHitChecks(Player()->GetObjectId(), 16, victims.data(), kAttackAnim, 2, kStyle, 1);
    EXPECT_EQ(CountChecks(CCombatCD::kPlayerQueue), CCombatCD::kPlayerChecks);
    EXPECT_EQ(m_CD.GetPlayerQueueFullReports(), 1);
    EXPECT_EQ(m_CD.GetPlayerCheck(14).m_nVictim, victims[14]);

    // A full general queue drops silently.
    std::vector<uint32_t> many(41, Player()->GetObjectId());
    CCreature* pAttacker = Fighter(17, 1, {0.0f, -2.0f, 0.0f});
    m_CD.AddHitChecks(pAttacker->GetObjectId(), 41, many.data(), kAttackAnim, 2, kStyle, 1);
    EXPECT_EQ(CountChecks(CCombatCD::kGeneralQueue), CCombatCD::kGeneralChecks);
    EXPECT_EQ(m_CD.GetPlayerQueueFullReports(), 1);
}

// Follows one check through its cycle. Scheduling leaves it disarmed, OnHitOnEvent arms it, and
// the first frame that lands a hit disarms it again while it stays in the queue. That is what lets
// a later window of the same move hit once more without new scheduling.
TEST_F(HitWorld, AWindowGivesOneHitUntilTheNextHitOn)
{
    CCreature* pVictim = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    const uint32_t player = Player()->GetObjectId();
    m_Touches[pVictim->GetObjectId()] = (1u << 5) | (1u << 7) | (1u << 10);
    m_CD.ScheduleHitChecks(player, kAttackAnim, 2, kStyle, 1);

    // Disarmed checks are not swept.
    m_CD.ProcessPlayerQueue();
    EXPECT_TRUE(m_Sweeps.empty());

    Player()->OnHitOnEvent();
    m_CD.ProcessPlayerQueue();
    ASSERT_EQ(m_Sweeps.size(), 1u);
    EXPECT_EQ(m_Sweeps[0].mask, 0x3u);
    EXPECT_FLOAT_EQ(m_Sweeps[0].tolerance, CCombatCD::kPlayerTolerance);
    EXPECT_TRUE(pVictim->HasStatus(95)) << "a touch of part 10 marks the victim";
    EXPECT_EQ(pVictim->m_nLastAttacker, player);
    EXPECT_EQ(m_CD.GetPlayerCheck(0).m_bArmed, 0);

    // Still touching in the same window: no second hit.
    m_CD.ProcessPlayerQueue();
    EXPECT_EQ(m_Sweeps.size(), 1u);

    // The next "HitOn" arms the check again; "HitOff" closes it.
    Player()->OnHitOnEvent();
    Player()->OnHitOffEvent();
    m_CD.ProcessPlayerQueue();
    EXPECT_EQ(m_Sweeps.size(), 1u);
    Player()->OnHitOnEvent();
    m_CD.ProcessPlayerQueue();
    EXPECT_EQ(m_Sweeps.size(), 2u);

    // Parts 5 and 7 count as 7: no head mark.
    pVictim->SetStatus(95, 0, -1, 2.0f);
    m_Touches[pVictim->GetObjectId()] = (1u << 5) | (1u << 7);
    Player()->OnHitOnEvent();
    m_CD.ProcessPlayerQueue();
    EXPECT_FALSE(pVictim->HasStatus(95));
}

TEST_F(HitWorld, AParalysedPlayerTestsNoneOfItsChecksThatFrame)
{
    CCreature* pFirst = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    Fighter(1, 1, {1.0f, 2.0f, 0.0f});
    m_Touches[pFirst->GetObjectId()] = 1u;
    m_CD.ScheduleHitChecks(Player()->GetObjectId(), kAttackAnim, 2, kStyle, 1);
    Player()->OnHitOnEvent();
    // Status 1 on the attacker stops its checks before the sweep, but leaves them armed. Once the
    // status is gone, the next frame sweeps both victims without a new OnHitOnEvent, including the
    // second one, for which no touch is stored.
    Player()->SetStatus(1, 1, -1, 2.0f);
    m_CD.ProcessPlayerQueue();
    EXPECT_TRUE(m_Sweeps.empty());
    Player()->SetStatus(1, 0, -1, 2.0f);
    m_CD.ProcessPlayerQueue();
    EXPECT_EQ(m_Sweeps.size(), 2u);
}

TEST_F(HitWorld, ThePlayerNeverHitsANeutralCreatureNorAnyoneItsFriend)
{
    CCreature* pHostile = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    CCreature* pNeutral = Fighter(1, 2, {1.0f, 2.0f, 0.0f});
    CCreature* pFriend = Fighter(2, 3, {-1.0f, 2.0f, 0.0f});
    CCombatCD& cd = m_CD;
    EXPECT_EQ(cd.CanHit(Player(), pHostile, kAttackAnim, kStyle, 2), 1);
    EXPECT_EQ(cd.CanHit(Player(), pNeutral, kAttackAnim, kStyle, 2), 0);
    EXPECT_EQ(cd.CanHit(Player(), pFriend, kAttackAnim, kStyle, 2), 0);
    // Outside the fighting factions a neutral is fair game; a friend is spared but learns who struck it.
    EXPECT_EQ(cd.CanHit(pHostile, pNeutral, kAttackAnim, kStyle, 2), 1);
    // Now both creatures are of faction 1, which sees itself at 100. The refused hit still writes
    // m_nLastFriendlyAttacker, so CanHit is not a pure question: calling it changes the target.
    pNeutral->GetAI()->SetFaction(1);
    EXPECT_EQ(cd.CanHit(pHostile, pNeutral, kAttackAnim, kStyle, 2), 0);
    EXPECT_EQ(pNeutral->m_nLastFriendlyAttacker, pHostile->GetObjectId());

    // Through the whole road: no damage lands on the neutral.
    CCreature* pBystander = Fighter(3, 2, {0.0f, 1.5f, 0.0f});
    m_Touches[pBystander->GetObjectId()] = 1u;
    // All four creatures are within the reach of 3.4, but only the bystander has a touch stored.
    // Its m_nLastAttacker keeping the value for no object shows that the faction rule holds even
    // for a touch reported in an armed window.
    m_CD.ScheduleHitChecks(Player()->GetObjectId(), kAttackAnim, 2, kStyle, 1);
    Player()->OnHitOnEvent();
    m_CD.ProcessPlayerQueue();
    EXPECT_EQ(pBystander->m_nLastAttacker, 0xFFFFFFFFu);
}

// ---- The knock controller

TEST(KnockDirection, TheDirectionClassesFollowTheFacing)
{
    const Vector facing{0.0f, 1.0f, 0.0f};
    struct Case
    {
        Vector direction;
        int32_t dirClass;
    };
    // The last two cases lie on either side of the 45 degree line. With (0.7, 0.72) the part along
    // the facing is larger, giving class 1; with (0.72, 0.7) the sideways part is larger, giving
    // class 2.
    const Case cases[] = {
        {{0.0f, 1.0f, 0.0f}, 1},  {{0.0f, -1.0f, 0.0f}, 0}, {{1.0f, 0.0f, 0.0f}, 2},
        {{-1.0f, 0.0f, 0.0f}, 3}, {{0.7f, 0.72f, 0.0f}, 1}, {{0.72f, 0.7f, 0.0f}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKnockback::ClassifyDirection(facing, c.direction), c.dirClass)
            << c.direction.x << "," << c.direction.y;
    int32_t anim = 0;
    int32_t kind = 0;
    CKnockback::GetClassReaction(7, &anim, &kind);
    EXPECT_EQ(anim, 32);
    EXPECT_EQ(kind, CKnockback::kKindFaceUp);
}

// The source starts 2 units behind a victim that faces +y, so the push runs along +y, the victim's
// own facing: class 1, animation 41, kind 5. From the front the push is reversed: class 0,
// animation 34, kind 6.
TEST_F(HitWorld, AKnockFromBehindFellsTheCreatureFaceDownAndFromTheFrontFaceUp)
{
    CCreature* pVictim = Fighter(0, 1, {0.0f, 0.0f, 0.0f});
    CCreature* pSource = Fighter(1, 1, {0.0f, -2.0f, 0.0f});
    CKnockback& knock = *pVictim->m_pKnockback;
    knock.m_nSource = pSource->GetObjectId();
    knock.ChooseReaction(0);
    EXPECT_EQ(knock.m_nDirClass, 1);
    EXPECT_EQ(knock.m_nReactionAnim, 41);
    EXPECT_EQ(knock.m_nKind, 5);
    EXPECT_NEAR(knock.m_vDirection.y, 1.0f, 1e-6f);

    pSource->GetPositional()->SetPosition({0.0f, 2.0f, 0.0f});
    // Turning the source around keeps its facing and its position in agreement: both now give a
    // push along -y, whichever of the two the direction is taken from.
    pSource->GetPositional()->SetOrientationVector({0.0f, -1.0f, 0.0f});
    knock.ChooseReaction(0);
    EXPECT_EQ(knock.m_nDirClass, 0);
    EXPECT_EQ(knock.m_nReactionAnim, 34);
    EXPECT_EQ(knock.m_nKind, 6);

    // Requests name a class outright; a knock without a source pushes backwards.
    knock.ChooseReaction(4);
    EXPECT_EQ(knock.m_nDirClass, 2);
    EXPECT_EQ(knock.m_nReactionAnim, 37);
    knock.m_nSource = 0xFFFFFFFFu;
    knock.ChooseReaction(0);
    EXPECT_EQ(knock.m_nDirClass, 0);

    // Reset keeps owner and source.
    knock.m_nSource = pSource->GetObjectId();
    knock.Reset();
    EXPECT_EQ(knock.m_nSource, pSource->GetObjectId());
    EXPECT_EQ(knock.m_pCreature, pVictim);
    EXPECT_EQ(knock.m_nReactionAnim, -1);
}

// Floor east of the first one, over [30, 40] x [-30, 30], whose faces east of x = 34 are walk-checked but neither
// walkable nor drivable: a wall along x = 34 for the player and the other creatures alike.
void AddKnockWallRoom(CArea* pArea)
{
    veskwriters::WalkMesh mesh = veskwriters::FlatWalkMesh(30.0f, -30.0f, 40.0f, 30.0f, 0.0f, 10, 2, 0, 15);
    for (veskwriters::WalkMeshTriangle& face : mesh.faces)
    {
        // The average x of a face's three corners decides its side. Corners at 33, 34 and 34
        // average 33.67 and stay floor; corners at 34, 34 and 35 average 34.33 and become wall.
        // Comparing a single corner would misjudge faces that merely touch the line.
        float centre = 0.0f;
        for (const uint16_t vertex : face.vertices)
            centre += mesh.vertices[vertex][0] / 3.0f;
        if (centre > 34.0f)
            face.flags = 8;
    }
    // The mesh is set before ComputeBounds, which needs the geometry to measure, and the room is
    // marked as loaded before the area takes it over. After the move the local pointer is empty
    // and must not be used.
    auto room = std::make_unique<CRoom>(CQorString("walled"));
    room->SetWalkMeshModel(worldtest::GeometryOf(mesh));
    room->ComputeBounds();
    room->SetModelState(true, CRoom::kModelLoaded);
    pArea->AddRoom(std::move(room));
}

TEST_F(HitWorld, ASlideCrossesOpenFloorStopsAtAWallAndOffTheWalkMeshThereIsNone)
{
    AddKnockWallRoom(m_pArea);
    CCreature* pCreature = Fighter(0, 1, {0.0f, 0.0f, 0.0f});
    struct Case
    {
        bool player;
        Vector start;
        float endX;
        const char* what;
    };
    // Twelve units east: over open floor the whole way, else up to where the wall is touched.
    const Case cases[] = {
        {false, {0.0f, -10.0f, 0.0f}, 12.0f, "a creature over open floor"},
        {true, {0.0f, -20.0f, 0.0f}, 12.0f, "the player over open floor"},
        {false, {26.0f, -10.0f, 0.0f}, 34.0f, "a creature against the wall"},
        {true, {26.0f, -20.0f, 0.0f}, 34.0f, "the player against the wall"},
    };
    for (const Case& c : cases)
    {
        CCreature* pVictim = c.player ? static_cast<CCreature*>(Player()) : pCreature;
        pVictim->GetPositional()->SetPosition(c.start);
        pVictim->GetAppearance();
        CKnockback& knock = *pVictim->m_pKnockback;
        // The same creature, and the same controller, serves two of the cases. Clearing the target
        // keeps an earlier result from passing as a new one; without it, the 12 from the first
        // case would still be there in the third.
        knock.m_vTarget = Vector();
        knock.m_vStart = c.start;
        knock.m_vDirection = Vector{1.0f, 0.0f, 0.0f};
        knock.m_fDistance = 12.0f;
        knock.ComputeSlideTarget();
        EXPECT_NEAR(knock.m_vTarget.x, c.endX, 0.05f) << c.what;
        EXPECT_NEAR(knock.m_vTarget.y, c.start.y, 1e-4f) << c.what;
    }

    CCreature* pVictim = pCreature;
    CKnockback& knock = *pVictim->m_pKnockback;
    // Off every walk mesh (height -9.0): the creature stays where it is.
    knock.m_vTarget = Vector();
    knock.m_vDirection = Vector{0.0f, 1.0f, 0.0f};
    knock.m_vStart = Vector{100.0f, 100.0f, 0.0f};
    knock.m_fDistance = 20.0f;
    pVictim->GetPositional()->SetPosition(knock.m_vStart);
    knock.ComputeSlideTarget();
    EXPECT_FLOAT_EQ(knock.m_vTarget.x, knock.m_vStart.x);
    EXPECT_FLOAT_EQ(knock.m_vTarget.y, knock.m_vStart.y);
}

} // namespace

namespace
{

// Start(1) begins the knock and Start(0) ends it. The statuses set beforehand check that beginning
// it swaps the old parameter of status 7 for the new kind and removes status 24, and the later
// part that ending it clears 7 and 6.
TEST_F(HitWorld, StartingAKnockSetsItsStatusesAndStoppingItDropsTheCreaturesChecks)
{
    CCreature* pVictim = Fighter(0, 1, {0.0f, 0.0f, 0.0f});
    CKnockback& knock = *pVictim->m_pKnockback;
    knock.m_nKind = CKnockback::kKindFaceDown;
    knock.m_fDistance = 3.5f;
    pVictim->SetStatus(7, 1, 6, 2.0f);
    pVictim->SetStatus(24, 1, -1, 2.0f);
    knock.Start(1);
    EXPECT_EQ(knock.m_bActive, 1);
    EXPECT_TRUE(pVictim->HasStatusWithParam(7, CKnockback::kKindFaceDown));
    EXPECT_FALSE(pVictim->HasStatusWithParam(7, 6)) << "the old knock's status is replaced";
    EXPECT_FALSE(pVictim->HasStatus(24));
    EXPECT_FLOAT_EQ(knock.m_fSavedDistance, 3.5f);

    // The knocked creature's own attack ends with the knock.
    m_CD.ScheduleHitChecks(pVictim->GetObjectId(), kAttackAnim, 2, kStyle, 1);
    ASSERT_EQ(CountChecks(CCombatCD::kGeneralQueue), 1);
    pVictim->SetStatus(6, 1, -1, 2.0f);
    knock.Start(0);
    EXPECT_EQ(knock.m_bActive, 0);
    EXPECT_FALSE(pVictim->HasStatus(7));
    EXPECT_FALSE(pVictim->HasStatus(6));
    EXPECT_EQ(CountChecks(CCombatCD::kGeneralQueue), 0);
}

} // namespace

namespace
{

// Calls ResolveHit directly, past the queues, the reach and the sweep. The sink receives the
// effects in the order they are built and takes ownership of them; the unique_ptr frees them when
// the list is cleared.
TEST_F(HitWorld, AHitBuildsItsEffectsAndARetaliatingVictimStrikesBackOnce)
{
    struct Applied
    {
        uint32_t target;
        int32_t row;
        std::unique_ptr<CGameEffect> effect;
    };
    std::vector<Applied> applied;
    CCombatCD::SetEffectSink([&](uint32_t target, int32_t row, CGameEffect* pEffect) {
        applied.push_back({target, row, std::unique_ptr<CGameEffect>(pEffect)});
    });
    CCreature* pVictim = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    const uint32_t player = Player()->GetObjectId();
    const uint32_t victim = pVictim->GetObjectId();
    // Together with the fixture's 10 points of health damage, each value switches on one effect:
    // m_nBaseChiDamage gives row 23 and m_nColumn41 gives the status in row 5. Setting both back
    // to 0 later leaves the list to the retaliation effects.
    m_Attack.m_nBaseChiDamage = 4;
    m_Attack.m_nColumn40 = 9;
    m_Attack.m_nColumn41 = 12;

    // Damage armed: the move's status (row 5), health (22) and chi (23), each carrying part, side and style.
    m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 1, Vector(), 1, 7, 9, 0);
    std::vector<int32_t> rows;
    for (const Applied& a : applied)
        rows.push_back(a.row);
    EXPECT_EQ(rows, (std::vector<int32_t>{5, 22, 23}));
    const CGameEffect& health = *applied[1].effect;
    EXPECT_EQ(applied[1].target, victim);
    EXPECT_EQ(health.GetInteger(0), 10);
    EXPECT_EQ(health.GetInteger(1), 7);
    EXPECT_EQ(health.GetInteger(2), 1);
    EXPECT_EQ(health.GetInteger(3), 9);
    EXPECT_EQ(health.GetInteger(4), kStyle);
    EXPECT_EQ(health.m_nCreator, player);
    EXPECT_EQ(health.m_nSubtype & (CGameEffect::kOriginBit3 | CGameEffect::kOriginBit4), CGameEffect::kOriginBit4);
    EXPECT_EQ(applied[0].effect->GetInteger(2), 1) << "a blockable move's status";
    EXPECT_EQ(pVictim->m_nLastAttacker, player);

    // Not armed: the status only, no meter damage.
    applied.clear();
    m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 0, Vector(), 1, 7, 9, 0);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0].row, 5);

    // Retaliation: columns 2 and 4 of the victim's row answer with rows 21 and 24 on the attacker; not while
    // the victim blocks, and not for a hit that allows none.
    pVictim->SetStatus(35, 1, 1, 2.0f);
    m_Attack.m_nColumn41 = 0;
    m_Attack.m_nBaseChiDamage = 0;
    applied.clear();
    m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 0, Vector(), 1, 7, 9, 0);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].row, 21);
    EXPECT_EQ(applied[0].target, player);
    EXPECT_EQ(applied[0].effect->GetInteger(0), 7);
    EXPECT_EQ(applied[0].effect->m_nCreator, victim);
    EXPECT_EQ(applied[1].row, 24);
    applied.clear();
    // Two hits are checked with one comparison at the end: one against a blocking victim, and one
    // with the last argument set to 1, which rules out retaliation. The block is lifted in
    // between, so the second hit is judged on that argument alone.
    pVictim->SetStatus(17, 1, -1, 2.0f);
    m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 0, Vector(), 1, 7, 9, 0);
    pVictim->SetStatus(17, 0, -1, 2.0f);
    m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 0, Vector(), 1, 7, 9, 1);
    EXPECT_TRUE(applied.empty());

    // A retaliation row outside the table answers with nothing.
    pVictim->SetStatus(35, 0, -1, 2.0f);
    pVictim->SetStatus(35, 1, 99, 2.0f);
    m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 0, Vector(), 1, 7, 9, 0);
    EXPECT_TRUE(applied.empty());
    CCombatCD::SetEffectSink(nullptr);
}

} // namespace

namespace
{

// Starting a sliding knock works out the target and passes it on as a combat move at the head of
// the victim's action queue. Float parameters 0 and 1 are the target's x and y, so 3 units
// forwards from the origin give (0, 3). Parameter 3 must be at least 1.0.
TEST_F(HitWorld, ASlidingKnockCarriesTheBodyToItsTargetAtLeastAtTheLeastSpeed)
{
    CCreature* pVictim = Fighter(0, 1, {0.0f, 0.0f, 0.0f});
    // The player out of the way: a body standing where the slide starts would stop it there.
    Player()->GetPositional()->SetPosition({-10.0f, 0.0f, 0.0f});
    pVictim->SetAnimBase(std::make_unique<vesktest::RigAnimBase>());
    pVictim->GetAppearance();
    pVictim->GetAI()->SetAILevel(1);
    CKnockback& knock = *pVictim->m_pKnockback;
    knock.m_bSlide = 1;
    knock.m_fDistance = 3.0f;
    knock.m_nDirClass = CKnockback::kClassForwards;
    knock.m_nReactionAnim = 41;
    knock.m_nKind = CKnockback::kKindFaceDown;
    knock.Start(1);

    CAIAction* pSlide = QueuedAt(*pVictim->GetAI(), 0);
    ASSERT_NE(pSlide, nullptr);
    EXPECT_EQ(pSlide->m_nActionId, int32_t(AI_ACTION_COMBAT_MOVE));
    EXPECT_NEAR(pSlide->GetFloatParameter(0), 0.0f, 1e-4f);
    EXPECT_NEAR(pSlide->GetFloatParameter(1), 3.0f, 1e-4f) << "forwards along the facing";
    EXPECT_GE(pSlide->GetFloatParameter(3), 1.0f);
    EXPECT_NEAR(knock.m_fDistance, 3.0f, 1e-4f);
    EXPECT_EQ(pVictim->m_pCombatReaction->m_nKind, CKnockback::kKindFaceDown);
    EXPECT_TRUE(knock.m_vTarget.x == 0.0f && knock.m_vTarget.y == 0.0f) << "the target is used up";
}

} // namespace

namespace
{

// The first Step throws the creature away from the knock's start: from x = 2, with the start at 0,
// 3 units on to x = 5. The second lowers it by 0.2. The third ends the sinking at the limit of
// 0.4, resets the step counter and kills the creature.
TEST_F(HitWorld, ASinkingCreatureIsThrownClearSinksStepByStepAndDiesAtItsDepth)
{
    CCreature* pVictim = Fighter(0, 1, {2.0f, 0.0f, 0.0f});
    pVictim->SetAnimBase(std::make_unique<vesktest::RigAnimBase>());
    pVictim->m_pKnockback->m_vStart = Vector{0.0f, 0.0f, 0.0f};
    pVictim->SetStatus(41, 1, -1, 2.0f);
    CSinkReaction& sink = *pVictim->m_pSinkReaction;
    sink.m_fDepthLimit = 0.4f;

    sink.Step(*pVictim);
    EXPECT_NEAR(pVictim->GetPosition().x, 5.0f, 1e-4f) << "3 units on, away from where the knock began";
    EXPECT_EQ(sink.m_nStep, 1);
    sink.Step(*pVictim);
    EXPECT_NEAR(pVictim->GetPosition().z, -0.2f, 1e-4f);
    EXPECT_TRUE(pVictim->HasStatus(41));
    sink.Step(*pVictim);
    EXPECT_FALSE(pVictim->HasStatus(41));
    EXPECT_EQ(sink.m_nStep, 0);
    EXPECT_TRUE(pVictim->HasStatus(8) || pVictim->HasStatus(9)) << "sunk to its depth, it dies";
    EXPECT_NE(pVictim->GetEffects()->FindEffect(21, -1), nullptr) << "through the dying effect";
}

} // namespace

namespace
{

TEST_F(HitWorld, AContactFromStraightAheadCountsAsFrontal)
{
    std::vector<std::pair<int32_t, int32_t>> frontal; // (row, integer 2)
    CCombatCD::SetEffectSink([&](uint32_t, int32_t row, CGameEffect* pEffect) {
        frontal.emplace_back(row, pEffect->GetInteger(2));
        delete pEffect;
    });
    struct Case
    {
        Vector facing;
        int32_t expected;
    };
    // The player stands at the origin, the victim 2 units up +y.
    const Case cases[] = {{{0.0f, -1.0f, 0.0f}, 1}, {{0.6f, -0.8f, 0.0f}, 1}, {{1.0f, 0.0f, 0.0f}, 0},
                          {{0.0f, 1.0f, 0.0f}, 0}};
    CCreature* pVictim = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    m_Touches[pVictim->GetObjectId()] = 1u;
    for (const Case& c : cases)
    {
        pVictim->GetPositional()->SetOrientationVector(c.facing);
        frontal.clear();
        // A check stays in the queue after its hit, and OnHitOnEvent would arm the old one along
        // with the new. Clearing first keeps a round to one check, and so to the single effect
        // asserted below.
        m_CD.ClearAttacker(Player()->GetObjectId());
        m_CD.ScheduleHitChecks(Player()->GetObjectId(), kAttackAnim, 2, kStyle, 1);
        Player()->OnHitOnEvent();
        m_CD.ProcessPlayerQueue();
        ASSERT_EQ(frontal.size(), 1u);
        EXPECT_EQ(frontal[0].first, 22);
        EXPECT_EQ(frontal[0].second, c.expected) << c.facing.x << "," << c.facing.y;
    }
}

} // namespace

namespace
{

// Holds copies of the fields the tests compare, because their sinks delete the effect before
// returning and a stored pointer would dangle.
struct AppliedEffect
{
    uint32_t target;
    int32_t row;
    int32_t integer0;
    uint32_t creator;
    int32_t scripted;
};

// A flagged move of the player landing on a creature marked with a chi move spends the row's chi; with the
// chi there the row's effect takes the hit's place. The mark goes either way.
TEST_F(HitWorld, AChiMoveSpendsItsCostAndWithTheChiThereTakesTheHit)
{
    std::vector<AppliedEffect> applied;
    CCombatCD::SetEffectSink([&](uint32_t target, int32_t row, CGameEffect* pEffect) {
        applied.push_back({target, row, pEffect->GetInteger(0), pEffect->m_nCreator, pEffect->m_bScripted});
        delete pEffect;
    });
    CCreature* pVictim = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    const uint32_t player = Player()->GetObjectId();
    const uint32_t victim = pVictim->GetObjectId();
    struct Case
    {
        const char* what;
        int16_t mark;
        int32_t flag;
        float chi;
        std::vector<int32_t> rows;
        bool struck;
        bool markLeft;
    };
    // The cost is 10. With 20 chi, effect 40 replaces health row 22; with 5, the cost is taken and
    // the normal hit follows. An unflagged move leaves the mark for later, while a flagged one
    // uses it up even when row 9 does not exist and nothing is charged.
    const Case cases[] = {
        {"chi enough", 1, 1, 20.0f, {40, 10}, true, false},
        {"chi short", 1, 1, 5.0f, {10, 22}, false, false},
        {"move not flagged", 1, 0, 20.0f, {22}, false, true},
        {"row outside the table", 9, 1, 20.0f, {22}, false, false},
        {"no mark", 0, 1, 20.0f, {22}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        applied.clear();
        // The victim is shared by all cases, so the mark and status 90 from the previous one are
        // removed before the next begins.
        pVictim->GetTimedStatusList().RemoveAll(0);
        pVictim->SetStatus(90, 0, -1, 2.0f);
        if (c.mark != 0)
            pVictim->GetTimedStatusList().AddTimed(c.mark, 5.0f, -1, -1, 0);
        m_Attack.m_bEffectFlag = c.flag;
        Player()->SetChiBase(100);
        Player()->SetChi(c.chi, 1);
        m_CD.ResolveHit(player, victim, kAttackAnim, kStyle, 2, 1, Vector(), 1, 7, 9, 0);
        std::vector<int32_t> rows;
        for (const AppliedEffect& a : applied)
            rows.push_back(a.row);
        EXPECT_EQ(rows, c.rows);
        for (const AppliedEffect& a : applied)
        {
            if (a.row == 40)
            {
                EXPECT_TRUE(a.target == victim && a.creator == victim);
            }
            if (a.row == 10)
            {
                // The sink deletes the effects instead of applying them, so the payment shows as
                // row 10 with -10 aimed at the player, not as a lower chi value.
                EXPECT_TRUE(a.target == player && a.integer0 == -10) << "the cost is paid even when short";
            }
        }
        EXPECT_EQ(pVictim->HasStatus(90), c.struck);
        EXPECT_EQ(pVictim->GetTimedStatusList().GetCount() > 0, c.markLeft);
    }
    m_Attack.m_bEffectFlag = 0;
    CCombatCD::SetEffectSink(nullptr);
}

// A player's move with a lasting effect parameter puts effect row 110 on an ordinary victim, delayed by the
// move's timing and naming the move; a chi move landing afterwards marks the victim with that move.
TEST_F(HitWorld, APlayersMoveWithALastingEffectMarksAnOrdinaryVictim)
{
    struct Lasting
    {
        uint32_t target;
        int32_t row;
        int32_t parameter;
        float delay;
        int32_t spell;
    };
    std::vector<Lasting> lasting;
    CCombatCD::SetEffectSink([&](uint32_t target, int32_t row, CGameEffect* pEffect) {
        if (row == 110)
            lasting.push_back({target, row, pEffect->m_nRowIndex, pEffect->m_fDelay, pEffect->m_nSpellId});
        delete pEffect;
    });
    // 0x10003 is 65539; keeping the low 16 bits drops the 0x10000 and leaves 3, the parameter
    // expected in the effect.
    m_Attack.m_nEffectParameter = 0x10003; // only the low 16 bits count: 3
    m_Attack.m_fColumn36 = 0.4f;
    const uint32_t player = Player()->GetObjectId();
    struct Case
    {
        const char* what;
        bool byPlayer;
        void (*prepare)(CCreature&);
        bool marked;
    };
    // Apart from the first, each case changes one condition and expects no mark. The lambdas
    // capture nothing, which is what allows them to be stored as plain function pointers.
    const Case cases[] = {
        {"an ordinary victim", true, [](CCreature&) {}, true},
        {"a protected victim", true, [](CCreature& c) { c.SetFlags(c.GetFlags() | OBJECT_FLAG_PLOT); }, false},
        {"a boss", true, [](CCreature& c) { c.GetCombatAI().m_anRank[CCombatAI::kRankBoss] = 1; }, false},
        {"a victim with its own death", true, [](CCreature& c) { c.m_bUseDefaultDeath = 0; }, false},
        {"a victim a scripted move holds", true, [](CCreature& c) { c.m_bCombatWaiting = 1; }, false},
        {"struck by another creature", false, [](CCreature&) {}, false},
    };
    uint32_t slot = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        lasting.clear();
        // Each case takes a new pair of slots, since flags, rank and the other changes stay on the
        // creature. Six cases use slots 0 to 11, within the eighteen available. The striking
        // creature is put in faction 0 like the player, so it differs in not being the player.
        CCreature* pVictim = Fighter(slot, 1, {0.0f, 2.0f, 0.0f});
        c.prepare(*pVictim);
        const uint32_t attacker = c.byPlayer ? player : Fighter(slot + 1, 0, {0.0f, 0.0f, 0.0f})->GetObjectId();
        slot += 2;
        m_CD.ResolveHit(attacker, pVictim->GetObjectId(), kAttackAnim, kStyle, 2, 1, Vector(), 1, 7, 9, 0);
        ASSERT_EQ(lasting.size(), c.marked ? 1u : 0u);
        EXPECT_EQ(pVictim->m_nLastMoveIndex, c.marked ? kAttackAnim : -1);
        if (c.marked)
        {
            EXPECT_EQ(lasting[0].target, pVictim->GetObjectId());
            EXPECT_EQ(lasting[0].parameter, 3);
            EXPECT_FLOAT_EQ(lasting[0].delay, 0.4f);
            EXPECT_EQ(lasting[0].spell, kAttackAnim);
        }
    }

    // A chi move on the marked victim names that move in its status 90; without a move, a plain entry.
    CCreature* pMarked = Creature(0);
    pMarked->GetTimedStatusList().AddTimed(1, 5.0f, -1, -1, 0);
    m_Attack.m_bEffectFlag = 1;
    Player()->SetChiBase(100);
    Player()->SetChi(20.0f, 1);
    m_CD.ResolveHit(player, pMarked->GetObjectId(), kAttackAnim, kStyle, 2, 1, Vector(), 1, 7, 9, 0);
    EXPECT_TRUE(pMarked->HasStatusWithParam(90, kAttackAnim));
    m_Attack.m_bEffectFlag = 0;
    m_Attack.m_nEffectParameter = 0;
    CCombatCD::SetEffectSink(nullptr);
}

// The player falling holds the fights it stands in: they neither end nor let their fighters go.
TEST_F(HitWorld, ThePlayersDeathHoldsTheFightsItStandsIn)
{
    Fighter(0, 1, {0.0f, 2.0f, 0.0f})->ApplyDeath(0, 0, 0);
    EXPECT_EQ(m_pFight->GetHold(), 0) << "another creature's death holds nothing";
    Player()->ApplyDeath(0, 0, 0);
    EXPECT_EQ(m_pFight->GetHold(), 1);
    EXPECT_TRUE(Player()->HasStatus(8));
}

// A scripted move may name the effect its hit gives (0: none) in place of the move's own; such an effect runs
// on the game clock and the move's status effect stays out.
TEST_F(HitWorld, AScriptedMovesOwnEffectReplacesTheMovesEffectAndItsStatus)
{
    std::vector<AppliedEffect> applied;
    CCombatCD::SetEffectSink([&](uint32_t target, int32_t row, CGameEffect* pEffect) {
        applied.push_back({target, row, pEffect->GetInteger(0), pEffect->m_nCreator, pEffect->m_bScripted});
        delete pEffect;
    });
    CCutsceneMoveQueue moves;
    CCombatCD::SetCutsceneMoves(&moves);
    CCreature* pVictim = Fighter(0, 1, {0.0f, 2.0f, 0.0f});
    const uint32_t player = Player()->GetObjectId();
    m_Attack.m_nEffectRow = 30;
    m_Attack.m_nColumn41 = 12;
    // With no health damage, row 22 stays out of the lists. What remains is the move's own effect
    // in row 30 and its status in row 5, the two that a scripted effect is to replace.
    m_Attack.m_nBaseHealthDamage = 0;
    CCutsceneMove move;
    move.m_nActorId = player;
    move.m_nTargetId = pVictim->GetObjectId();
    moves.Add(move);
    struct Case
    {
        const char* what;
        int32_t slot;
        uint32_t actor;
        int32_t effect;
        std::vector<std::pair<int32_t, int32_t>> rows; // (row, scripted)
    };
    // An effect of -1 falls back to the move's own, while 0 is a real choice that gives nothing,
    // not even the status. The scripted entry counts only if the slot exists in the one-entry
    // queue and its actor is the attacker; otherwise the hit gives rows 30 and 5.
    const Case cases[] = {
        {"no scripted move", -1, player, 44, {{30, 0}, {5, 0}}},
        {"the move's own effect", 0, player, -1, {{30, 0}, {5, 0}}},
        {"its own row", 0, player, 44, {{44, 1}}},
        {"no effect at all", 0, player, 0, {}},
        {"someone else's move", 0, pVictim->GetObjectId(), 44, {{30, 0}, {5, 0}}},
        {"a slot past the queue", 3, player, 44, {{30, 0}, {5, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        applied.clear();
        // The cases edit the entry inside the queue, which is where ResolveHit finds it through
        // the player's m_nScriptedMoveIndex; the local variable move is no longer involved.
        moves[0].m_nActorId = c.actor;
        moves[0].m_nEffectType = c.effect;
        Player()->m_nScriptedMoveIndex = c.slot;
        m_CD.ResolveHit(player, pVictim->GetObjectId(), kAttackAnim, kStyle, 2, 1, Vector(), 1, 7, 9, 0);
        std::vector<std::pair<int32_t, int32_t>> rows;
        for (const AppliedEffect& a : applied)
            rows.emplace_back(a.row, a.scripted);
        EXPECT_EQ(rows, c.rows);
    }
    Player()->m_nScriptedMoveIndex = -1;
    m_Attack.m_nEffectRow = -1;
    m_Attack.m_nColumn41 = 0;
    m_Attack.m_nBaseHealthDamage = 10;
    // This has to be reached before the local queue goes out of scope, because TearDown does not
    // reset this hook. The loop therefore uses EXPECT checks, which do not leave the function
    // early as an ASSERT would.
    CCombatCD::SetCutsceneMoves(nullptr);
    CCombatCD::SetEffectSink(nullptr);
}

} // namespace
