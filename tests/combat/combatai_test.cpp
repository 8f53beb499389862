// The combat AI: its weights and their adjustments, the move data it reads of a style, its planners and the
// execution of its orders, over creatures of the registry fighting in one small style.
#include "../creatures/creaturefixture.h"
#include "../creatures/rulesandmodels.h"

#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatservices.h"
#include "combat/combataistyles.h"
#include "combat/crusteffect.h"
#include "combat/styleanimstorage.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/room.h"
#include "writers/walkmeshwriter.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace
{
// The one style id the fake answers for. Another id gives a null record, a null move or animation
// and a move count of 0.
constexpr int32_t kStyle = 0;

// One style: moves and the animation records they play, by index.
class FakeStyles : public ICombatAIStyles
{
public:
    // GetMove hands out addresses into this vector, and an AddAttack can move its elements, so a
    // pointer from GetMove must not be kept across an add.
    std::vector<CStyleMove> moves;
    // Moves refer to these by position through m_nAnimIndex, so records are appended and not
    // reordered.
    std::vector<CStyleAnim> anims;
    // The movement tests set m_fColumn14 here to give the style its walk speed.
    CStyleTableEntry record;

    const CStyleTableEntry* GetRecord(int32_t styleId) const override { return styleId == kStyle ? &record : nullptr; }
    int32_t GetMoveCount(int32_t styleId) const override { return styleId == kStyle ? int32_t(moves.size()) : 0; }
    const CStyleMove* GetMove(int32_t styleId, int32_t index) const override
    {
        // The sign and the upper bound are checked before the cast to size_t; a negative index
        // cast first would become a huge one.
        return styleId == kStyle && index >= 0 && index < int32_t(moves.size()) ? &moves[size_t(index)] : nullptr;
    }
    const CStyleAnim* GetAnim(int32_t styleId, int32_t index) const override
    {
        return styleId == kStyle && index >= 0 && index < int32_t(anims.size()) ? &anims[size_t(index)] : nullptr;
    }
    int32_t GetMoveEffectRow(int32_t styleId, int32_t index) const override
    {
        // Goes through GetAnim, so a bad style or index ends in the same -1 as an animation whose
        // effect row is below 1.
        const CStyleAnim* pAnim = GetAnim(styleId, index);
        return pAnim != nullptr && pAnim->m_nEffectRow >= 1 ? pAnim->m_nEffectRow : -1;
    }

    // Adds an attack: class code (buttons), kind, power, near and far range; the move's index.
    int32_t AddAttack(int32_t code, int32_t kind, int32_t power, float near, float far, int32_t chi = 0)
    {
        // The animation is appended before the move, so that its index is the size less one when
        // the move is linked to it. Kind, power and ranges live in the animation; class code and
        // chi cost live in the move.
        CStyleAnim anim;
        anim.m_nColumn32 = kind;
        anim.m_nColumn33 = power;
        anim.m_fColumn3 = near;
        anim.m_fColumn4 = far;
        anims.push_back(anim);
        CStyleMove move;
        move.m_nInputMask = code;
        move.m_nAnimIndex = int32_t(anims.size()) - 1;
        move.m_nColumn9 = chi;
        moves.push_back(move);
        // SetUp has already filled slot 0, so in a fixture test the first attack returns 1, the
        // second 2, and the expectations below count on that.
        return int32_t(moves.size()) - 1;
    }
};

// Two fighters face each other across a gap of 12 in one small style, with the rules tables, the
// style source and the combat manager replaced for the length of a test. The AI reaches these
// through static hooks, so SetUp installs them before the creatures are made and TearDown takes
// them out again. A test normally adds attacks to m_Styles, calls AI() to start the fight and read
// the style, then drives a planner or the order list directly.
class CombatAITest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_PreviousClock = CCombatAI::s_SeedClock;
        // A combat AI seeds the random generator from this clock when it is created. A constant
        // clock set before the fighters are made gives the tests the same draws on each run.
        CCombatAI::s_SeedClock = [] { return 1u; };
        // Slot 0 is a plain animation record so that move index 0 means "no move".
        m_Styles.anims.emplace_back();
        m_Styles.moves.emplace_back();
        SetCombatAIStyles(&m_Styles);

        // The tables are put in place first and loaded together; the modifier table goes out as a
        // file in the override directory, which must be written before LoadCombatAIProb reads it.
        m_pRules = std::make_unique<creaturetest::ScopedRulesTables>(m_dir.Join("override"));
        m_pRules->Put(37, PlainCrustTable());
        m_pRules->Put(CCombatAI::kCombatAITable, CombatAITable());
        m_pRules->Put(CCombatAI::kDifficultyTable, DifficultyTable());
        m_pRules->Put(CCombatAI::kRankTable, RankTable());
        m_pRules->Put(CCombatAI::kAttackPatternTable, PatternTable());
        vesktest::WriteFile(m_dir.Join("override") + "/CombatAIProb.2da", vesktest::Build2DAText(ModifierTable()));
        m_pRules->Load();
        m_Combat.LoadCombatAIProb();
        CCombatAI::SetCombatManager(&m_Combat);

        m_pOwner = Fighter(0, Vector(10.0f, 10.0f, 0.0f));
        // Same x and 12 further along y. With the personal radius at 0 the gap is the plain
        // distance, 22 - 10 = 12, which the range tests compute with.
        m_pTarget = Fighter(1, Vector(10.0f, 22.0f, 0.0f));
        // The owner looks along +y, straight at the target. Movement depends on this, since a
        // fighter turned away from its move stops it.
        m_pOwner->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
    }

    void TearDown() override
    {
        // The hooks point at members of this fixture, so they are cleared before those members are
        // destroyed.
        SetCombatAIStyles(nullptr);
        CCombatAI::SetCombatManager(nullptr);
        CCombatAI::s_SeedClock = m_PreviousClock;
        // Crust effects are found through static lookups by object id, so one started by the chi
        // test would otherwise still be there for the next test.
        CCrustEffect::ClearAll();
        m_pRules.reset();
        CreatureFixture::TearDown();
    }

    // Group 0 (the owner's statuses): status 2 replaces with +50 attack / -200 block, status 3 would add heal.
    static vesktest::TwoDATable ModifierTable()
    {
        // Label 1002 is the row of status 2 and 1003 that of status 3. Mode 0 replaces and mode 1
        // adds, so 1002 is the row that hides what follows it.
        vesktest::TwoDATable t;
        t.columns = {"Label", "Mode", "Attack", "Block", "Heal", "Move", "Switch", "Idle"};
        t.rowLabels = {"1000", "1001", "1002", "1003"};
        t.cells = {{"s0", "1", "0", "0", "0", "0", "0", "0"},
                   {"s1", "1", "0", "0", "0", "0", "0", "0"},
                   {"s2", "0", "50", "-200", "0", "0", "0", "0"},
                   {"s3", "1", "0", "0", "500", "0", "0", "0"}};
        return t;
    }

    static vesktest::TwoDATable CombatAITable()
    {
        // Row 1 is built to need correction: its weights sum to 0.8 + 0.4 + 0.2 + 0.4 + 0.1 + 0.1
        // = 2, and its aggressiveness of 12 lies above the limit of 9.
        vesktest::TwoDATable t;
        t.columns = {"ProbAttack", "ProbBlock", "ProbHeal", "ProbMove", "ProbSwitchStyle", "ProbIdle", "Aggressiveness",
                     "RecoveryTime"};
        t.Row({"0", "0", "0", "0", "0", "0", "0", "0"});
        t.Row({"0.8", "0.4", "0.2", "0.4", "0.1", "0.1", "12", "7"});
        return t;
    }
    // Level 1 (the default): aggressiveness +0, pause lengths halved, ranges +0.
    static vesktest::TwoDATable DifficultyTable()
    {
        vesktest::TwoDATable t;
        t.columns = {"C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "Aggr", "Pause", "Range"};
        t.Row({"", "", "", "", "", "", "", "", "", "0", "1.0", "0"});
        t.Row({"", "", "", "", "", "", "", "", "", "0", "0.5", "0"});
        return t;
    }
    static vesktest::TwoDATable RankTable()
    {
        // One row serves the tests; those that need another rank value write m_anRank on the AI
        // after AI() has returned.
        vesktest::TwoDATable t;
        t.columns = {"C0", "Keep", "Focus", "Evade", "C4", "Counter", "Strike", "Dodge", "Stunned"};
        t.Row({"", "0", "0", "0", "0", "3", "100", "0", "100"});
        return t;
    }
    static vesktest::TwoDATable PatternTable()
    {
        // Row 1 reads as two choices, then a pause of 30. The -1 ends the pattern, so the 5 behind
        // it is not taken.
        vesktest::TwoDATable t;
        t.columns = {"C0", "V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V9", "V10"};
        t.Row({"", "", "", "", "", "", "", "", "", "", ""});
        t.Row({"", "2", "30", "-1", "5", "", "", "", "", "", ""});
        return t;
    }

    CCreature* Fighter(uint32_t index, const Vector& position)
    {
        // Builds a fighter ready to act: the animation queue exists, the style is known before it
        // is made current, and the combat flag is set so that the queue accepts moves.
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index, true);
        pCreature->SetPosition(position, 0);
        pCreature->SetFlags(pCreature->GetFlags() | OBJECT_FLAG_ACTIVE);
        pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
        // Fighters queue moves only in a fight.
        pCreature->m_bInCombat = 1;
        pCreature->AddStyle(kStyle, 1);
        pCreature->SetCurrentStyleById(kStyle);
        // A base of 100 lets the tests read health as a percentage: SetHealth(90) is 90 %.
        pCreature->SetHealthBase(100);
        pCreature->SetHealth(100);
        pCreature->SetChiBase(100);
        pCreature->SetChi(50.0f, 1);
        // Without a radius the gap equals the distance between the two positions, which keeps the
        // numbers in the range tests exact.
        pCreature->m_fPersonalRadius = 0.0f;
        return pCreature;
    }

    // The owner's AI against the target, with its style data read.
    CCombatAI& AI()
    {
        // This is the creature's own AI, not a fresh one, so orders and fields set by a test
        // survive a second call. The style's moves are read on the way, so attacks must be added
        // to m_Styles before calling this.
        CCombatAI& ai = m_pOwner->GetCombatAI();
        ai.StartCombat(m_pOwner->GetObjectId());
        ai.SetTarget(m_pOwner->GetObjectId(), m_pTarget->GetObjectId(), 1);
        return ai;
    }

    // The clock is static and shared with other tests; the one found at SetUp is put back in
    // TearDown.
    std::function<uint32_t()> m_PreviousClock;
    CCombat m_Combat;
    FakeStyles m_Styles;
    std::unique_ptr<creaturetest::ScopedRulesTables> m_pRules;
    CCreature* m_pOwner = nullptr;
    CCreature* m_pTarget = nullptr;
};

float Sum(const float* values)
{
    return std::accumulate(values, values + CCombatAI::kOptionCount, 0.0f);
}
} // namespace

// ---- Weights --------------------------------------------------------------------------------------------

TEST(CombatAIWeights, NormalisingLeavesNearOneAndScalesTheRest)
{
    struct Case
    {
        float in[6];
        float out[6];
    };
    // A sum within a small tolerance of 1 is left alone, so 1.0005 passes unchanged. A sum of 0
    // cannot be scaled, and the six options then get equal shares of 1/6.
    const Case cases[] = {
        {{0.5f, 0.2505f, 0.1f, 0.1f, 0.05f, 0.0f}, {0.5f, 0.2505f, 0.1f, 0.1f, 0.05f, 0.0f}}, // sum 1.0005 stays
        {{0.8f, 0.4f, 0.2f, 0.4f, 0.1f, 0.1f}, {0.4f, 0.2f, 0.1f, 0.2f, 0.05f, 0.05f}},       // sum 2 is halved
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f, 1 / 6.f}},
    };
    for (const Case& c : cases)
    {
        float values[6];
        std::copy(std::begin(c.in), std::end(c.in), values);
        // Works in place, so the case's input is copied first and stays readable for the
        // comparison.
        CCombatAI::NormalizeProbabilities(6, values);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(values[i], c.out[i]) << i;
    }
}

TEST(CombatAIWeights, BalancingScalesTheLargerSide)
{
    struct Case
    {
        float in[6];
        float out[6];
    };
    // The factors behind the numbers: 50 / 200 = 0.25 turns -200 into -50. In the second case 100
    // / 300 turns 300 into 100, and 100 / 200 halves -150 and -50 to -75 and -25. In the third 60
    // / 30 doubles 30 to 60.
    const Case cases[] = {
        // +50 / -200: the negatives are scaled to sum -50.
        {{50, -200, 0, 0, 0, 0}, {50, -50, 0, 0, 0, 0}},
        // Both above 100: both sides become 100.
        {{300, -150, 0, 0, 0, -50}, {100, -75, 0, 0, 0, -25}},
        // Both at most 100: the larger magnitude.
        {{30, -60, 0, 0, 0, 0}, {60, -60, 0, 0, 0, 0}},
        // One side missing: all cleared; equal sides stay.
        {{30, 0, 20, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {{40, -40, 0, 0, 0, 0}, {40, -40, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        float values[6];
        std::copy(std::begin(c.in), std::end(c.in), values);
        // Order within a side does not matter: the sums of the positive and of the negative
        // entries are compared, and a scaled side keeps the proportions between its entries.
        CCombatAI::BalanceModifiers(6, values);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(values[i], c.out[i]) << i;
    }
}

TEST_F(CombatAITest, WeightsLoadFromTheRowOrTheCreatureAndRedistribute)
{
    // Row 1 of the combat-AI table sums to 2: halved; aggressiveness 12 is clamped to 9.
    m_pOwner->SetCombatTemplate(1);
    // The template has to be set before AI() runs, because the base weights are taken over when
    // the fight starts.
    m_pOwner->m_nCombatTemplate = 1;
    CCombatAI& ai = AI();
    EXPECT_FLOAT_EQ(ai.m_afBaseWeights[0], 0.4f);
    EXPECT_FLOAT_EQ(ai.m_afBaseWeights[1], 0.2f);
    EXPECT_EQ(ai.m_nAggressiveness, 9);
    EXPECT_EQ(ai.GetRecoveryTime(), 7);

    // A single style never switches: its weight goes to attack; heal (rank value 1 clear) likewise.
    float w[6];
    // Option order is attack, block, heal, move, switch, idle. The halved row is 0.4, 0.2, 0.1,
    // 0.2, 0.05, 0.05; switch and heal fall to 0 and attack grows to 0.55, so the sum stays 1.
    ai.ComputeOptionWeights(w);
    EXPECT_FLOAT_EQ(w[4], 0.0f);
    EXPECT_FLOAT_EQ(w[2], 0.0f);
    EXPECT_FLOAT_EQ(w[0], 0.4f + 0.05f + 0.1f);
    EXPECT_NEAR(Sum(w), 1.0f, 1e-5f);

    // Every option forbidden by script: nothing is redistributed.
    for (int i = 0; i < 6; ++i)
        ai.SetScriptValue(i, 1);
    // With no option left to receive a share, the weights come back as if nothing had been
    // forbidden, so the fighter still has something to choose from.
    float all[6];
    ai.ComputeOptionWeights(all);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(all[i], w[i]);
    // Attack alone forbidden: its share goes to the five others.
    ai.ClearScriptValues();
    // The earlier script values were cleared first; otherwise this would still be the case with
    // everything forbidden. Attack's 0.55 splits into five parts of 0.11, so block rises from 0.2
    // to 0.31.
    ai.SetScriptValue(0, 1);
    float some[6];
    ai.ComputeOptionWeights(some);
    EXPECT_FLOAT_EQ(some[0], 0.0f);
    EXPECT_FLOAT_EQ(some[1], w[1] + w[0] / 5.0f);
    // Script values exist for options 0 to 5. Setting 6 is refused with 0, and reading -1 gives 0.
    EXPECT_EQ(ai.SetScriptValue(6, 1), 0);
    EXPECT_EQ(ai.GetScriptValue(-1), 0);
}

TEST_F(CombatAITest, AReplacingModifierHidesTheLaterRowsOfItsGroup)
{
    CCombatAI& ai = AI();
    m_pOwner->SetStatus(2, 1, -1, 2.0f);
    m_pOwner->SetStatus(3, 1, -1, 2.0f);
    // Block drops from 0.2 to 0.1, and half of the freed 0.1 takes attack from 0.4 to 0.45. The
    // sum is then 0.95, hence the divisor below. Heal starts at 0 so that a share from the +500
    // row would show.
    float w[6] = {0.4f, 0.2f, 0.0f, 0.2f, 0.1f, 0.1f};
    ai.ApplyProbModifiers(w);
    // +50 / -200 balance to +50 / -50: block gives up half its weight, attack gains half of that, and the
    // weights are normalised again; the heal row after the replacing row is not read.
    EXPECT_FLOAT_EQ(w[1], 0.1f / 0.95f);
    EXPECT_FLOAT_EQ(w[0], 0.45f / 0.95f);
    EXPECT_FLOAT_EQ(w[2], 0.0f);
    EXPECT_NEAR(Sum(w), 1.0f, 1e-5f);
}

TEST_F(CombatAITest, TheStepAgainstTheTargetQueuesAnAttackOnceRecovered)
{
    // The far range of 30 covers the gap of 12, so the attack needs no approach before it and can
    // reach the queue in a single step.
    m_Styles.AddAttack(1, 11, 10, 0.0f, 30.0f);
    // All the weight lies on attack, so the planner's random choice has one possible outcome.
    m_pOwner->m_fCombatProb[0] = 1.0f;
    for (int i = 1; i < 6; ++i)
        m_pOwner->m_fCombatProb[i] = 0.0f;
    ICombatServices& services = GetCombatServices();
    services.StartCombat(*m_pOwner);
    // Set after StartCombat and before the target is given, so that planning happens while the
    // counter is still running. Planning and execution are thereby seen apart: the order appears,
    // but the queue stays idle.
    m_pOwner->m_nRecoveryCounter = 3;
    services.SetCombatAITarget(*m_pOwner, m_pTarget, 1);
    services.StartAttack(*m_pOwner);
    services.AddAttacker(*m_pTarget, *m_pOwner);
    EXPECT_FALSE(m_pOwner->m_pAnimQueue->IsBusy()) << "no order runs while recovering";
    EXPECT_EQ(m_pOwner->GetCombatAI().GetOrders().GetNewestKind(), CCombatAIOrder::kAttack) << "but one is planned";

    // With the counter at 0, giving the target and starting the attack again is enough to run an
    // order.
    m_pOwner->m_nRecoveryCounter = 0;
    services.SetCombatAITarget(*m_pOwner, m_pTarget, 1);
    services.StartAttack(*m_pOwner);
    ASSERT_TRUE(m_pOwner->m_pAnimQueue->IsBusy());
    const CAnimQueueRing& ring = m_pOwner->m_pAnimQueue->GetRing();
    ASSERT_GE(ring.FindKind(0), 0);
    // Move 1 is the attack added above, since slot 0 holds the empty move.
    EXPECT_EQ(ring.GetSlot(ring.FindKind(0)).m_nMove, 1);
    EXPECT_EQ(m_pOwner->GetCombatAI().GetLastOrderKind(), 0);
}

TEST_F(CombatAITest, RowsOutsideTheirTablesAreRefused)
{
    // A combat template past the table falls back to the creature's own weights.
    m_pOwner->m_nCombatTemplate = 40;
    // The combat-AI table has rows 0 and 1, so row 40 cannot be read. The creature's own weights
    // are made distinct, 1 for attack and 0 for the rest, to show where the base weights came
    // from.
    m_pOwner->m_fCombatProb[0] = 1.0f;
    for (int i = 1; i < 6; ++i)
        m_pOwner->m_fCombatProb[i] = 0.0f;
    CCombatAI& ai = AI();
    EXPECT_FLOAT_EQ(ai.m_afBaseWeights[0], 1.0f);

    // The pattern table has two rows. A refused row returns 0 and leaves the pattern row at 0.
    EXPECT_EQ(ai.SetAttackPattern(9), 0);
    EXPECT_EQ(ai.m_nPatternRow, 0);
    EXPECT_EQ(ai.SetAttackPattern(-1), 0);
    // The pattern stops at the first value that is not positive.
    EXPECT_EQ(ai.SetAttackPattern(1), 1);
    EXPECT_EQ(ai.m_aPattern, (std::vector<int32_t>{2, 30}));
}

// ---- Style data and class moves -------------------------------------------------------------------------

TEST_F(CombatAITest, StyleDataWithoutAttacksAndWithThem)
{
    // With just the empty move in slot 0 there is no attack to measure: the reach is 0 and the
    // band limits fall to 0 and 1.
    CCombatAI& empty = AI();
    EXPECT_EQ(empty.m_anBandLimits[0], 0);
    EXPECT_EQ(empty.m_anBandLimits[1], 1);
    EXPECT_FLOAT_EQ(empty.GetAttackReach(), 0.0f);
    EXPECT_FLOAT_EQ(empty.m_fReachPlusOne, 1.0f);

    // Reach 3 lies halfway between the far ranges 2 and 4 of the two moves that count. The two
    // left-out attacks reach 30 and cost 0 chi, so counting them would change both the reach and
    // the smallest cost of 3.
    m_Styles.AddAttack(1, 11, 10, 0.0f, 2.0f, 5);
    m_Styles.AddAttack(256, 12, 40, 0.0f, 4.0f, 3);
    // A class-257 move is left out of the reach while the counter skill is not 1; a charge move likewise.
    m_Styles.AddAttack(257, 13, 70, 0.0f, 30.0f);
    m_Styles.AddAttack(1, 17, 5, 0.0f, 30.0f);
    CCombatAI& ai = AI();
    EXPECT_FLOAT_EQ(ai.GetAttackReach(), 3.0f);
    EXPECT_EQ(ai.m_nSmallestChiCost, 3);
    EXPECT_EQ(ai.m_bHasChargeMoves, 1);
    // lo 5, hi 70: e = 21; bands below 26, from 48.
    EXPECT_EQ(ai.m_anBandLimits[0], 26);
    // Powers 10 and 5 are below 26 and go to group 0, 40 lies between the limits and goes to group
    // 1, 70 goes to group 2. Moves 3 and 4 are grouped although they are left out of the reach.
    EXPECT_EQ(ai.m_anBandLimits[1], 48);
    EXPECT_EQ(ai.GetMoveGroup(0), (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(ai.GetMoveGroup(1), (std::vector<int32_t>{2}));
    EXPECT_EQ(ai.GetMoveGroup(2), (std::vector<int32_t>{3}));
}

TEST_F(CombatAITest, ExtremeValuesFromDataDoNotOverflow)
{
    // Powers at the ends of the int32 range (the sanitizer build reports an overflow).
    m_Styles.AddAttack(1, 11, INT32_MIN, 0.0f, 2.0f);
    // The difference between the highest and lowest power does not fit in an int32_t, and signed
    // overflow is undefined behaviour. The checks ask just that both moves land in a group and
    // that the limits stay in order.
    m_Styles.AddAttack(1, 12, INT32_MAX, 0.0f, 2.0f);
    CCombatAI& ai = AI();
    EXPECT_EQ(ai.GetMoveGroup(0).size() + ai.GetMoveGroup(1).size() + ai.GetMoveGroup(2).size(), 2u);
    EXPECT_LE(ai.m_anBandLimits[0], ai.m_anBandLimits[1]);

    // Mode values at the bottom of the range make the longest block.
    m_pOwner->SetModeValue(0, INT32_MIN);
    // Both mode values sit at the bottom of the range, so arithmetic on them could leave the int32
    // range too. The block must still come out at the upper clamp of 150.
    m_pOwner->SetModeValue(1, INT32_MIN);
    ai.m_afBaseWeights[1] = 1.0f;
    ai.PlanBlock(0);
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_FLOAT_EQ(ai.GetOrders().GetAt(0).m_fAmount, 150.0f);
}

TEST_F(CombatAITest, ClassMovesOnlyForTheThreeClassCodes)
{
    m_Styles.AddAttack(1, 11, 10, 0.0f, 2.0f);
    // The second move of code 1 gets index 2 and the code-256 move below gets 3.
    const int32_t last = m_Styles.AddAttack(1, 12, 10, 0.0f, 2.0f);
    m_Styles.AddAttack(256, 12, 10, 0.0f, 2.0f);
    CCombatAI& ai = AI();
    // Indices past the class codes name none (they read past the code words otherwise).
    for (const int32_t classIndex : {0, 4, 10, 11, -3})
        EXPECT_EQ(ai.PickClassMove(classIndex), -1) << classIndex;
    ai.m_anRank[1] = 1;
    // With rank value 1 set, class 1 yields the later of its two moves. Class 2 stands for code
    // 256, and class 3 finds nothing because the style has no move of code 257.
    EXPECT_EQ(ai.PickClassMove(1), last);
    EXPECT_EQ(ai.PickClassMove(2), 3);
    EXPECT_EQ(ai.PickClassMove(3), -1);
}

TEST_F(CombatAITest, ChiShortOfTheMovePlaysTheNoChiCrust)
{
    // A cost of 10 is tried from both sides: 9 chi is too little, exactly 10 is enough.
    const int32_t move = m_Styles.AddAttack(1, 11, 10, 0.0f, 2.0f, 10);
    m_pOwner->SetChi(9.0f, 1);
    CCombatAI& ai = AI();
    EXPECT_EQ(ai.MeetsMoveRequirements(move), 0);
    // The refusal is visible on the fighter: the crust is attached to the owner's object id.
    EXPECT_NE(CCrustEffect::Find(m_pOwner->GetObjectId(), CCombatAI::kNoChiCrust), nullptr);
    m_pOwner->SetChi(10.0f, 1);
    EXPECT_EQ(ai.MeetsMoveRequirements(move), 1);
    // An index outside the style's moves fails the requirements instead of being read.
    EXPECT_EQ(ai.MeetsMoveRequirements(99), 0);
    EXPECT_EQ(ai.MeetsMoveRequirements(-1), 0);
}

// ---- Planners ---------------------------------------------------------------------------------------------

TEST_F(CombatAITest, GroupAttacksRepeatByAggressiveness)
{
    // Only group 0 has moves; a gap inside the range.
    m_Styles.AddAttack(0, 11, 10, 0.0f, 20.0f);
    // Powers 10 and 70 lie at opposite ends of the power bands, so the order can come from group 0
    // or group 2, and the expected count below depends on which.
    m_Styles.AddAttack(0, 11, 70, 0.0f, 20.0f);
    CCombatAI& ai = AI();
    ai.m_nAggressiveness = 9;
    ASSERT_EQ(ai.PlanAttack(-1), 1);
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    const CCombatAIOrder& order = ai.GetOrders().GetAt(0);
    EXPECT_EQ(order.m_nKind, CCombatAIOrder::kAttack);
    // Group 0: 9 / 5 + 1; group 2 would give 9 / 15 + 1.
    const int32_t group = order.m_nParam == 1 ? 0 : 2;
    // The divisions are integer ones: 9 / 5 + 1 = 2 attacks for group 0, 9 / 15 + 1 = 1 for group
    // 2.
    EXPECT_FLOAT_EQ(order.m_fAmount, group == 0 ? 2.0f : 1.0f);
}

TEST(CombatAIBlock, BlockLengthsAreClamped)
{
    // The clamp is not a plain range. 30, positive but under the minimum of 45, gives 0 and so no
    // block, while 0 and -8 are raised to 45. 200 is cut to 150, and both bounds map to
    // themselves.
    const std::pair<int32_t, int32_t> cases[] = {{30, 0}, {200, 150}, {0, 45}, {-8, 45}, {45, 45}, {150, 150}};
    for (const auto& [computed, length] : cases)
        EXPECT_EQ(CCombatAI::ClampBlockLength(computed), length) << computed;
}

TEST_F(CombatAITest, BlocksAndHeals)
{
    CCombatAI& ai = AI();
    ai.m_afBaseWeights[1] = 1.0f; // no evade draw
    ai.PlanBlock(0);
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_EQ(ai.GetOrders().GetAt(0).m_nParam, CCombatAI::kBlockAnimation);
    EXPECT_GE(ai.GetOrders().GetAt(0).m_fAmount, 45.0f);
    EXPECT_LE(ai.GetOrders().GetAt(0).m_fAmount, 150.0f);
    // No second block while one is the newest order.
    ai.PlanBlock(0);
    EXPECT_EQ(ai.GetOrders().GetCount(), 1);

    // The block must go first, so that the counts after PlanHeal speak of heal orders alone.
    ai.GetOrders().Clear();
    m_pOwner->SetHealth(90);
    ai.PlanHeal();
    EXPECT_TRUE(ai.GetOrders().IsEmpty()); // 90 % is above the 80 % threshold
    m_pOwner->SetHealth(50);
    // The fighter has 4 chi to spend, and the planned amount may not exceed it.
    m_pOwner->SetChi(4.0f, 1);
    ai.PlanHeal();
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_EQ(ai.GetOrders().GetAt(0).m_nKind, CCombatAIOrder::kHeal);
    EXPECT_LE(ai.GetOrders().GetAt(0).m_fAmount, 4.0f);
}

TEST_F(CombatAITest, ABlockEndsUnlessItsDecisionWasAllBlock)
{
    struct Case
    {
        const char* what;
        float frameBlock;
        int32_t counter;
        bool stillBlocking;
        int32_t counterAfter;
    };
    const Case cases[] = {
        {"all block: blocks on", 1.0f, 10, true, 65535},
        {"a long block ends", 0.5f, 151, false, 0},
        {"a short block near the target goes on", 0.5f, 20, true, 20},
    };
    // A gap of 1 makes the target near, which the third case needs for its block to go on.
    m_pTarget->SetPosition(Vector(10.0f, 11.0f, 0.0f), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCombatAI& ai = AI();
        ai.m_nForcedMode = 0;
        // Status 17 is the blocking state. It is set again for each case because the second one
        // ends it.
        m_pOwner->SetStatus(17, 1, -1, 2.0f);
        m_pOwner->m_nBlockHold = c.counter;
        // An order waits behind the recovery: the step neither plans anew nor executes.
        m_pOwner->m_nRecoveryCounter = 1;
        ai.GetOrders().Add({0, CCombatAIOrder::kNothing, 0.0f, {}});
        // The weight of the last decision is written by hand after AI(), at index 1 for block. A
        // weight of 1 holds the block and sets the counter to 65535; at 0.5 the counter decides,
        // and 151 is one past the longest block of 150.
        ai.m_afFrameWeights[1] = c.frameBlock;
        ai.UpdateAgainstTarget();
        EXPECT_EQ(m_pOwner->HasStatus(17), c.stillBlocking);
        EXPECT_EQ(m_pOwner->m_nBlockHold, c.counterAfter);
    }
}

TEST_F(CombatAITest, EvadeTypeZeroChoosesByGapAndEvadeStyle)
{
    CCombatAI& ai = AI();
    ai.m_fGap = 1.5f;
    ai.m_anRank[3] = 2;
    // The type is drawn at random, so one call proves little; forty draws check that none leaves
    // the allowed set.
    for (int i = 0; i < 40; ++i)
    {
        ai.PlanEvade(0);
        const int32_t type = ai.GetOrders().GetAt(ai.GetOrders().GetCount() - 1).m_nParam;
        EXPECT_TRUE(type >= -4 && type <= -1) << type;
        // Cleared on each pass so that the next type read belongs to the next draw.
        ai.GetOrders().Clear();
    }
    // At a gap of 3 the choice narrows from the four types -4 to -1 to just -3 and -4.
    ai.m_fGap = 3.0f;
    for (int i = 0; i < 40; ++i)
    {
        ai.PlanEvade(0);
        const int32_t type = ai.GetOrders().GetAt(0).m_nParam;
        EXPECT_TRUE(type == -3 || type == -4) << type;
        ai.GetOrders().Clear();
    }
}

TEST_F(CombatAITest, AttackPatternPausesAfterItsChoices)
{
    CCombatAI& ai = AI();
    ASSERT_EQ(ai.SetAttackPattern(1), 1);
    ai.m_afBaseWeights[5] = 1.0f; // every free choice is an idle (which plans a pause too)
    for (int i = 0; i < 5; ++i)
        ai.m_afBaseWeights[i] = 0.0f;
    ai.m_fGap = 0.5f; // idle plans nothing this close: only the pattern's pause is an order
    // The pattern is {2, 30}. The first two calls use up the two free choices on idles that leave
    // no order; the third reaches the 30 and plans the pause.
    ai.PlanNext();
    ai.PlanNext();
    EXPECT_TRUE(ai.GetOrders().IsEmpty());
    ai.PlanNext();
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_EQ(ai.GetOrders().GetAt(0).m_nKind, CCombatAIOrder::kPause);
    // The planned length is the raw 30. The difficulty's pause factor is applied when the order is
    // executed, not here.
    EXPECT_FLOAT_EQ(ai.GetOrders().GetAt(0).m_fAmount, 30.0f);
}

// ---- Execution ----------------------------------------------------------------------------------------------

TEST_F(CombatAITest, AnAttackOutOfRangeApproachesFirst)
{
    const int32_t move = m_Styles.AddAttack(1, 11, 10, 0.0f, 4.0f);
    CCombatAI& ai = AI();
    ASSERT_FLOAT_EQ(ai.GetGap(), 12.0f);
    // An order is written as parameter, kind, amount and a last empty member. For an attack the
    // parameter is the move index and the amount is the number of times to strike.
    ai.GetOrders().Add({move, CCombatAIOrder::kAttack, 1.0f, {}});
    ai.GetOrders().PrepareAttack(ai);
    // The order list is a stack whose newest entry runs first. The attack stays at index 0 and the
    // approach is put on top of it, so the fighter walks before it strikes. To bring a gap of 12
    // within a range of 4 it must cover at least 8.
    ASSERT_EQ(ai.GetOrders().GetCount(), 2);
    const CCombatAIOrder& approach = ai.GetOrders().GetAt(1);
    EXPECT_EQ(approach.m_nKind, CCombatAIOrder::kMove);
    EXPECT_EQ(approach.m_nParam, 0);
    EXPECT_GE(approach.m_fAmount, 8.0f);
    EXPECT_LE(approach.m_fAmount, 12.0f);
}

TEST_F(CombatAITest, TooCloseBacksOffOnce)
{
    // The near range is 3 and the target is moved to a gap of 1, so the fighter has to give 3 - 1
    // = 2 units of ground.
    const int32_t move = m_Styles.AddAttack(1, 11, 10, 3.0f, 4.0f);
    m_pTarget->SetPosition(Vector(10.0f, 11.0f, 0.0f), 0);
    CCombatAI& ai = AI();
    ai.GetOrders().Add({move, CCombatAIOrder::kAttack, 1.0f, {}});
    ai.GetOrders().PrepareAttack(ai);
    ASSERT_EQ(ai.GetOrders().GetCount(), 2);
    // For a movement order the parameter is the direction: 0 approaches, 1 backs off, 2 and 3 step
    // aside.
    EXPECT_EQ(ai.GetOrders().GetAt(1).m_nParam, 1);
    EXPECT_FLOAT_EQ(ai.GetOrders().GetAt(1).m_fAmount, 2.0f);
    // Until an attack runs, later preparations do nothing.
    ai.GetOrders().RemoveAt(1);
    ai.GetOrders().PrepareAttack(ai);
    EXPECT_EQ(ai.GetOrders().GetCount(), 1);
}

TEST_F(CombatAITest, PauseLengthFollowsTheDifficulty)
{
    CCombatAI& ai = AI();
    ai.GetOrders().Add({CCombatAI::kPauseAnimation, CCombatAIOrder::kPause, 40.0f, {}});
    ai.GetOrders().ExecuteNewest(ai);
    // Difficulty level 1 has a pause factor of 0.5, so 40 becomes a hold of 20.
    EXPECT_EQ(m_pOwner->m_nActionHold, 20);
    // Last-order kinds are numbered like the option weights: 0 attack, 1 block, 3 move, 5 idle.
    // The creature's m_nCombatAIState shows the same number.
    EXPECT_EQ(ai.GetLastOrderKind(), 5);
    EXPECT_EQ(m_pOwner->m_nCombatAIState, 5);
    EXPECT_TRUE(ai.GetOrders().IsEmpty());
}

TEST_F(CombatAITest, ABlockOrderQueuesTheBlockAndTheQueueTakesItsLength)
{
    CCombatAI& ai = AI();
    // A block is an animation order told apart by its parameter, and it is reported as kind 1 once
    // it has run.
    ai.GetOrders().Add({CCombatAI::kBlockAnimation, CCombatAIOrder::kAnimation, 60.0f, {}});
    ai.GetOrders().ExecuteNewest(ai);
    EXPECT_EQ(ai.GetLastOrderKind(), 1);
    EXPECT_EQ(m_pOwner->m_nBlockAnimation, CCombatAI::kBlockAnimation);
    ASSERT_EQ(ai.GetBlockTime(), 60) << "the queue took the block";
    EXPECT_TRUE(m_pOwner->m_pAnimQueue->IsBusy());

    // What the queue asks of the combat AI.
    ICombatServices& services = GetCombatServices();
    // The length travels in two steps: executing the order stores 60 as the AI's block time, and
    // this call copies it into the creature's hold counter.
    services.LoadBlockTimer(*m_pOwner);
    EXPECT_EQ(m_pOwner->m_nBlockHold, 60);
    // A value unlike the other numbers in this test, so the 9 in the creature's counter can be
    // traced to the AI's recovery time.
    ai.m_nRecoveryTime = 9;
    services.StartRecoveryWait(*m_pOwner);
    EXPECT_EQ(m_pOwner->m_nRecoveryCounter, 9);
    EXPECT_FLOAT_EQ(services.GetReadySpeed(*m_pOwner), ai.GetReadyFactor());
    EXPECT_FALSE(services.RefusesHitReactions(*m_pOwner));
    ai.SetFlag(3, 1, 0);
    EXPECT_TRUE(services.RefusesHitReactions(*m_pOwner));
    // Both flags are set so that the sum below is 0 only if the call has cleared both.
    ai.m_bBlockReacted = ai.m_bCounterReacted = 1;
    services.ClearComboReactionFlags(*m_pOwner);
    EXPECT_EQ(ai.m_bBlockReacted + ai.m_bCounterReacted, 0);
}

TEST_F(CombatAITest, RepeatedAttackStaysUntilItsCountIsSpent)
{
    const int32_t move = m_Styles.AddAttack(1, 11, 10, 0.0f, 30.0f);
    CCombatAI& ai = AI();
    // An amount of 2 asks for two strikes. One execution queues a strike and lowers the count to
    // 1, and the order stays on the stack for the next.
    ai.GetOrders().Add({move, CCombatAIOrder::kAttack, 2.0f, {}});
    ai.GetOrders().ExecuteNewest(ai);
    ASSERT_EQ(ai.GetOrders().GetCount(), 1);
    EXPECT_FLOAT_EQ(ai.GetOrders().GetAt(0).m_fAmount, 1.0f);
    EXPECT_EQ(ai.GetLastOrderKind(), 0);
    EXPECT_TRUE(m_pOwner->m_pAnimQueue->IsBusy());
    EXPECT_EQ(ai.GetOrders().m_bAttackExecuted, 1);
}

TEST_F(CombatAITest, NoMoveToABlockedCell)
{
    const uint8_t costs[16] = {254, 254, 254, 254, 255, 255, 255, 255, 254, 254, 254, 254, 255, 255, 255, 255};
    ASSERT_EQ(Area()->GetGrid().Create(4, 4, 10.0f, 0.0f, 0.0f, costs), 1);
    CCombatAI& ai = AI();
    // The order is planned once and remains after the refused start, so the second StartMove below
    // works on the same order after the grid has been replaced.
    ai.PlanMoveToPoint(12.0f, 14.0f, 0.0f, -1);
    EXPECT_EQ(ai.GetOrders().StartMove(ai), 0);
    // A refused start leaves the creature without an action.
    EXPECT_EQ(m_pOwner->GetAI()->GetCurrentAction(), 0);

    // A walkable cell takes the move.
    const uint8_t open[16] = {};
    ASSERT_EQ(Area()->GetGrid().Create(4, 4, 10.0f, 0.0f, 0.0f, open), 1);
    EXPECT_EQ(ai.GetOrders().StartMove(ai), 1);
    // The movement kind is the -1 given to PlanMoveToPoint.
    EXPECT_EQ(ai.m_nMovementKind, -1);
}

TEST_F(CombatAITest, AnApproachStepsTowardsTheTargetAndABlockedStepCircles)
{
    auto geometry = std::make_shared<CRoomModelGeometry>();
    // A flat floor from 0 to 30 in x and y. Movement is checked against ground, so the room must
    // have its mesh and bounds before it joins the area.
    const veskwriters::Bytes bytes =
        veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(0, 0, 30, 30, 0.0f, 15, 15, 1, 15));
    geometry->m_Data.Parse(bytes.data(), bytes.size());
    auto room = std::make_unique<CRoom>(CQorString("ground"));
    room->SetWalkMeshModel(geometry);
    room->ComputeBounds();
    Area()->AddRoom(std::move(room));
    m_pOwner->SetPosition(Vector(10.0f, 10.0f, 0.0f), 0);
    m_pOwner->GetAppearance();
    m_Styles.record.m_fColumn14 = 2.0f;
    // Fixes the frame length at 0.1 s. It is a static of CCreature, so the test sets it back to -1
    // at its end.
    CCreature::s_fFrameTimeOverride = 0.1f;

    CCombatAI& ai = AI();
    // Planning puts an order on the stack, executing it sets m_bMoving, and UpdateMovement then
    // takes the steps, one per call.
    ai.PlanApproach(5.0f);
    ai.GetOrders().ExecuteNewest(ai);
    ASSERT_EQ(ai.m_bMoving, 1);
    EXPECT_EQ(ai.GetLastOrderKind(), 3);
    const float before = m_pOwner->GetPosition().y;
    EXPECT_TRUE(ai.UpdateMovement(0.1f));
    // Walk speed 2.0 over 0.1 s, engaged: between 0.15 and 0.267 a step.
    EXPECT_GT(m_pOwner->GetPosition().y - before, 0.14f);
    EXPECT_LT(m_pOwner->GetPosition().y - before, 0.27f);
    EXPECT_EQ(ai.m_bActing, 1);

    // Facing away from the move ends it.
    m_pOwner->SetFacingImmediate(Vector(0.0f, -1.0f, 0.0f));
    EXPECT_FALSE(ai.UpdateMovement(0.1f));
    EXPECT_EQ(ai.m_bMoving, 0);

    // A step off the ground is refused: the fighter circles (a new movement order) and stops.
    m_pOwner->SetPosition(Vector(10.0f, 29.9f, 0.0f), 0);
    m_pOwner->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
    // The target is put beyond the floor's edge at y = 30, and the owner at 29.9. A step of at
    // least 0.15 therefore leaves the ground.
    m_pTarget->SetPosition(Vector(10.0f, 45.0f, 0.0f), 0);
    // The target is given again after both fighters have been moved, so that the AI works with the
    // new positions.
    ai.SetTarget(m_pOwner->GetObjectId(), m_pTarget->GetObjectId(), 1);
    ai.GetOrders().Clear();
    m_pOwner->SetStatus(44, 0, -1, 2.0f); // the turn to the target is over
    ai.PlanApproach(5.0f);
    ai.GetOrders().ExecuteNewest(ai);
    ASSERT_EQ(ai.m_bMoving, 1);
    EXPECT_FALSE(ai.UpdateMovement(0.1f));
    EXPECT_EQ(ai.m_bMoving, 0);
    EXPECT_EQ(ai.GetOrders().GetNewestKind(), CCombatAIOrder::kMove);
    CCreature::s_fFrameTimeOverride = -1.0f;
}

TEST_F(CombatAITest, AScriptedMovesWalkUpIsStartedByTheApproachStepAndEndsOnArrival)
{
    auto geometry = std::make_shared<CRoomModelGeometry>();
    const veskwriters::Bytes bytes =
        veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(0, 0, 30, 30, 0.0f, 15, 15, 1, 15));
    geometry->m_Data.Parse(bytes.data(), bytes.size());
    auto room = std::make_unique<CRoom>(CQorString("ground"));
    room->SetWalkMeshModel(geometry);
    room->ComputeBounds();
    Area()->AddRoom(std::move(room));
    m_pOwner->SetPosition(Vector(10.0f, 10.0f, 0.0f), 0);
    m_pOwner->GetAppearance();
    m_Styles.record.m_fColumn14 = 2.0f;
    CCreature::s_fFrameTimeOverride = 0.1f;
    CCombatAI& ai = AI();

    // The walk-up's order is taken as the step on the first frame, and the orders are emptied.
    m_pOwner->m_nCombatFlags = 1;
    // The combat flag marks the move as scripted. No ExecuteNewest follows: UpdateMovement itself
    // takes the waiting order and starts the walk.
    ai.PlanApproach(2.0f);
    ASSERT_EQ(ai.GetOrders().GetNewestKind(), CCombatAIOrder::kMove);
    ai.UpdateMovement(0.1f);
    EXPECT_EQ(ai.m_bMoving, 1);
    EXPECT_TRUE(ai.GetOrders().IsEmpty());
    int frames = 0;
    // Arrival clears the combat flag and so ends the loop. Two units at about 0.2 a frame need
    // some ten frames; the cap of 100 turns a walk that does not end into a failed check instead
    // of a hang.
    while (m_pOwner->m_nCombatFlags != 0 && frames < 100)
    {
        m_pOwner->SetStatus(44, 0, -1, 2.0f); // each step's turn to the target is over by the next
        ai.UpdateMovement(0.1f);
        ++frames;
    }
    EXPECT_EQ(m_pOwner->m_nCombatFlags, 0) << "the walk never ended";
    // From y = 10 a walk of 2 ends near 12. The tolerance of 0.3 allows for a little more than one
    // step.
    EXPECT_NEAR(m_pOwner->GetPosition().y, 12.0f, 0.3f);

    // A sideways step keeps its point beside the walker, at its distance from the old point.
    m_pOwner->m_nCombatFlags = 1;
    // The moving state is written by hand, so this part tests the step alone without a planner or
    // an order.
    ai.m_bMoving = 1;
    ai.m_nMovementKind = 3;
    // The offset (3, 4) has length 5. After one update the point should lie at the same distance
    // but straight to the side, at (5, 0).
    ai.m_vMoveDestination = m_pOwner->GetPosition() + Vector(3.0f, 4.0f, 0.0f);
    // Taken before the update, because the new point is measured from where the walker stood when
    // the step began.
    const Vector at = m_pOwner->GetPosition();
    m_pOwner->SetStatus(44, 0, -1, 2.0f);
    ai.UpdateMovement(0.1f);
    const Vector side = ai.m_vMoveDestination - at;
    EXPECT_NEAR(side.x, 5.0f, 0.3f) << "to the right of a walker facing +y";
    EXPECT_NEAR(side.y, 0.0f, 0.3f);
    m_pOwner->m_nCombatFlags = 0;
    CCreature::s_fFrameTimeOverride = -1.0f;
}

TEST_F(CombatAITest, BackingOffAndSteppingAsideMoveWhileTheFighterKeepsItsFacing)
{
    // The same floor as before, but raised to 1.5, so the positions below carry that height as
    // well.
    auto geometry = std::make_shared<CRoomModelGeometry>();
    const veskwriters::Bytes bytes =
        veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(0, 0, 30, 30, 1.5f, 15, 15, 1, 15));
    geometry->m_Data.Parse(bytes.data(), bytes.size());
    auto room = std::make_unique<CRoom>(CQorString("ground"));
    room->SetWalkMeshModel(geometry);
    room->ComputeBounds();
    Area()->AddRoom(std::move(room));
    m_pOwner->GetAppearance();
    // Half a unit from the edges of the floor's cells, which the step's sweep passes over.
    m_pOwner->m_fPersonalRadius = 0.5f;
    m_Styles.record.m_fColumn14 = 2.0f;
    CCreature::s_fFrameTimeOverride = 0.1f;
    CCombatAI& ai = AI();

    // Facing +y: back off along -y, strafe side 1 along -x, side 0 along +x.
    struct Case
    {
        int32_t direction;
        float dx, dy;
    };
    for (const Case& c : {Case{1, 0.0f, -1.0f}, Case{2, -1.0f, 0.0f}, Case{3, 1.0f, 0.0f}})
    {
        SCOPED_TRACE(c.direction);
        m_pOwner->SetPosition(Vector(10.5f, 10.5f, 1.5f), 0);
        m_pOwner->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
        // The cases share one AI, so the running move of the previous case is dropped together
        // with its orders.
        ai.ResetState();
        ai.GetOrders().Clear();
        m_pOwner->SetStatus(44, 0, -1, 2.0f); // the turn to the target is over
        if (c.direction == 1)
            ai.PlanBackOff(2.0f);
        else
            ai.PlanStrafe(2.0f, c.direction == 2 ? 1 : 0);
        ai.GetOrders().ExecuteNewest(ai);
        ASSERT_EQ(ai.m_bMoving, 1);
        EXPECT_TRUE(ai.UpdateMovement(0.1f));
        const Vector moved = m_pOwner->GetPosition() - Vector(10.5f, 10.5f, 1.5f);
        // The dot product measures progress along the expected direction: a step the wrong way
        // gives a negative value and a step across it gives about 0, and both fail.
        EXPECT_GT(moved.x * c.dx + moved.y * c.dy, 0.14f);
        // One step covers about a tenth of the planned 2 units, so the move must still be running.
        EXPECT_EQ(ai.m_bMoving, 1);
    }

    // Turned well away from the facing the move was planned with, the move ends.
    m_pOwner->SetFacingImmediate(Vector(1.0f, 0.0f, 0.0f));
    // The owner has turned a quarter circle from +y to +x since the move was planned.
    EXPECT_FALSE(ai.UpdateMovement(0.1f));
    EXPECT_EQ(ai.m_bMoving, 0);
    CCreature::s_fFrameTimeOverride = -1.0f;
}

TEST(CombatAIOrderList, StackOfAtMostTen)
{
    CCombatAIOrderList list;
    // Parameters count 0 to 12 and kinds alternate, even ones moving and odd ones pausing, so
    // position and kind of each survivor can be foretold.
    for (int i = 0; i < 13; ++i)
        list.Add({i, i % 2 == 0 ? CCombatAIOrder::kMove : CCombatAIOrder::kPause, 0.0f, {}});
    list.TrimToTen();
    ASSERT_EQ(list.GetCount(), 10);
    // Trimming drops the oldest entries: 0, 1 and 2 go, and 3 to 12 keep their order.
    EXPECT_EQ(list.GetParamAt(0), 3);
    EXPECT_EQ(list.GetParamAt(9), 12);
    EXPECT_EQ(list.GetKindAt(10), -1);
    EXPECT_EQ(list.GetParamAt(-1), -1);
    list.RemoveKind(CCombatAIOrder::kPause);
    // The pauses 3, 5, 7, 9 and 11 are gone. The moves 4, 6, 8, 10 and 12 remain, with 12 the
    // newest.
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(list.GetNewestKind(), CCombatAIOrder::kMove);
}

TEST(CombatAIRandom, SeededFromTheClockAtCreation)
{
    const std::function<uint32_t()> previous = CCombatAI::s_SeedClock;
    CCombatAI::s_SeedClock = [] { return 7u; };
    CCombatAI first;
    // Drawn straight after the first AI is built. Building the second seeds the generator with 7
    // again and makes the same draws, so the next number must be this one; without the new seed
    // the sequence would simply run on.
    const int next = crt::rand();
    CCombatAI second;
    EXPECT_EQ(crt::rand(), next);
    EXPECT_FLOAT_EQ(first.GetReadyFactor(), second.GetReadyFactor());
    // The ready factor is drawn at creation and lies from 0.6 up to, but not including, 1.2.
    EXPECT_GE(first.GetReadyFactor(), 0.6f);
    EXPECT_LT(first.GetReadyFactor(), 1.2f);
    CCombatAI::s_SeedClock = previous;
}
