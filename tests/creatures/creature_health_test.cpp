// Tests of a creature's health, effects, combat exit and death: the way in for effects (boss rows, duration
// limits, merging), health limits and the start of dying, the shield, leaving a fight and
// the dying-type rows, on creatures in play with the effect handlers and the tables they read.

#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "combat/factions.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/gameobject_effects.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"

#include "../combat/effects_fixture.h"
#include "creaturefixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Effect-definition rows (table 6).
enum : int32_t
{
    kRowTimedStatus = 1, // type 5, temporary, status row 1 (status 40)
    kRowBossStatus = 3,  // type 5, temporary, status row 2 (status 43), its boss row names row 3 again
    kHealthRowDying = 32,      // type 21
    kHealthRowDead = 33,       // type 4
    kHealthEffectRows = 40,
};

constexpr int32_t kBossTable = 141;

std::string HealthEffectDefinitions()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "EffectID", "2DA", "Row", "DurationType"};
    for (int32_t row = 0; row < kHealthEffectRows; ++row)
    {
        if (row == kRowTimedStatus)
            t.Row({"timed", "5", "****", "1", "1"});
        else if (row == kRowBossStatus)
            t.Row({"boss", "5", std::to_string(kBossTable), "2", "1"});
        else if (row == kHealthRowDying)
            t.Row({"dying", "21", "****", "0", "1"});
        else if (row == kHealthRowDead)
            t.Row({"dead", "4", "****", "****", "2"});
        else
            t.Row({"e" + std::to_string(row), "****", "****", "****", "2"});
    }
    return vesktest::Build2DAText(t);
}

std::string HealthStatusTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Status", "Stackable"};
    t.Row({"none", "****", "****"});
    t.Row({"forty", "40", "1"});
    t.Row({"fortythree", "43", "1"});
    return vesktest::Build2DAText(t);
}

// Row 0 is ignored by a boss, row 1 becomes effect row 3 for 2.5 s, row 2 (row 3's own) names row 3 again.
std::string HealthBossTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "BossEffect", "BossEffectParam", "BossEffectDuration", "BossEffectFeedback"};
    t.Row({"ignored", "-1", "****", "****", "****"});
    t.Row({"swapped", "3", "0", "2.5", "0"});
    t.Row({"cycle", "3", "0", "2.5", "0"});
    return vesktest::Build2DAText(t);
}

// Table 52: 0 keeps the corpse, 1 takes it away at once, 2 ends crust 5 instead of starting it.
std::string HealthDyingTypeTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "DeactivateDelay", "Deactivate", "Animation", "CrustEffect", "PlayEndOnly"};
    t.Row({"keep", "2.0", "0", "****", "****", "****"});
    t.Row({"vanish", "2.0", "1", "****", "****", "****"});
    t.Row({"endonly", "2.0", "0", "****", "5", "1"});
    return vesktest::Build2DAText(t);
}

// Table 91 by column: 1 holds back (value in 5, 8 below 1), 2 keeps alive, 3 no hit reactions, 4 no effects,
// 6 and 7 an effect row and its parameter; 0 in a switch column turns it on.
std::string HealthNeutralBehaviorTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Fight", "Die", "React", "Effects", "HoldValue", "Effect", "EffectParam"};
    t.Row({"fights", "1", "1", "1", "1", "****", "****", "****"});
    t.Row({"bystander", "0", "1", "0", "1", "0", "1", "0"});
    return vesktest::Build2DAText(t);
}

std::string HealthAppearanceTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "LargeCreature"};
    t.Row({"plain", "0"});
    return vesktest::Build2DAText(t);
}

class CreatureHealthTest : public effectstest::EffectsTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        std::map<int, std::string> tables = EffectsTest::Tables();
        tables[3] = HealthAppearanceTable();
        tables[6] = HealthEffectDefinitions();
        tables[52] = HealthDyingTypeTable();
        tables[61] = HealthStatusTable();
        tables[91] = HealthNeutralBehaviorTable();
        tables[kBossTable] = HealthBossTable();
        return tables;
    }

    void SetUp() override
    {
        EffectsTest::SetUp();
        m_pServices->m_GameTimer.Create();
        m_pServices->m_FocusTimer.Create();
        m_pServices->m_AIMaster.Create();
        for (CCreature* creature : m_Creatures)
        {
            creature->SetAppearanceOverride(0);
            creature->SetHealthBase(100);
            creature->SetHealth(100.0f, 1);
        }
        m_pPlayer->SetAppearanceOverride(0);
        crt::srand(1);
    }

    void TearDown() override
    {
        CCreature::s_fFrameTimeOverride = -1.0f;
        m_pServices->m_Campaign.Reset();
        m_pServices->m_AIMaster->Clear();
        EffectsTest::TearDown();
    }

    static CGameEffect* Timed(uint16_t type, int32_t row, float seconds)
    {
        auto* effect = new CGameEffect(1);
        effect->m_nType = type;
        effect->m_nRowIndex = row;
        effect->SetDurationType(1);
        effect->m_fDuration = seconds;
        return effect;
    }

    // The creature's only listed effect of the type, or null.
    static CGameEffect* Listed(CCreature* creature, uint16_t type)
    {
        return creature->GetEffects()->FindEffect(type, -1);
    }
};

TEST_F(CreatureHealthTest, ATimedEffectIsCappedAt20SecondsAnd5ForThePlayerOrABoss)
{
    CCreature* boss = m_Creatures[1];
    boss->GetCombatAI().m_anRank[CCombatAI::kRankBoss] = 1;
    struct Case
    {
        const char* who;
        CCreature* creature;
        float expected;
    };
    for (const Case& c : {Case{"creature", m_Creatures[0], 20.0f}, Case{"player", m_pPlayer, 5.0f},
                          Case{"boss", boss, 5.0f}})
    {
        EXPECT_EQ(c.creature->ApplyEffect(Timed(5, 1, 30.0f), 0, 0), 1) << c.who;
        CGameEffect* listed = Listed(c.creature, 5);
        ASSERT_NE(listed, nullptr) << c.who;
        EXPECT_FLOAT_EQ(listed->m_fDuration, c.expected) << c.who;
        EXPECT_TRUE(c.creature->HasStatus(40)) << c.who;
    }

    // The same type and row again extends the running one: still one effect.
    CCreature* creature = m_Creatures[0];
    const int32_t before = creature->GetEffects()->GetEffectCount();
    EXPECT_EQ(creature->ApplyEffect(Timed(5, 1, 3.0f), 0, 0), 1);
    EXPECT_EQ(creature->GetEffects()->GetEffectCount(), before);
}

TEST_F(CreatureHealthTest, ACombatAIWithFlag4RefusesEveryEffect)
{
    CCreature* creature = m_Creatures[0];
    creature->GetCombatAI().SetFlag(4, 1, -1);
    EXPECT_EQ(creature->ApplyEffect(Timed(5, 1, 3.0f), 0, 0), 0);
    EXPECT_EQ(creature->ApplyEffect(nullptr, 0, 0), 0);
    EXPECT_EQ(creature->GetEffects()->GetEffectCount(), 0);
    EXPECT_FALSE(creature->HasStatus(40));
}

// A boss ignores a row whose "BossEffect" is -1 and takes the named row in place of another; the row put in
// place is not swapped again even when its own boss row names it once more.
TEST_F(CreatureHealthTest, ABossSwapsAnEffectOneLevelDeep)
{
    CCreature* boss = m_Creatures[0];
    boss->GetCombatAI().m_anRank[CCombatAI::kRankBoss] = 1;

    CGameEffect* ignored = Timed(5, 0, 3.0f);
    ignored->m_n2DA = kBossTable;
    EXPECT_EQ(boss->ApplyEffect(ignored, 0, 0), 0);
    EXPECT_EQ(boss->GetEffects()->GetEffectCount(), 0);

    CGameEffect* swapped = Timed(5, 1, 3.0f);
    swapped->m_n2DA = kBossTable;
    swapped->m_nCreator = m_pPlayer->GetObjectId();
    EXPECT_EQ(boss->ApplyEffect(swapped, 0, 0), 1);
    CGameEffect* listed = Listed(boss, 5);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->m_nRowIndex, 2) << "row 3 of the effect table, whose status row is 2";
    EXPECT_FLOAT_EQ(listed->m_fDuration, 2.5f);
    EXPECT_EQ(listed->m_nCreator, m_pPlayer->GetObjectId());
    EXPECT_TRUE(boss->HasStatus(43));
    EXPECT_FALSE(boss->HasStatus(40));

    // Not a boss: the table is not asked.
    CCreature* plain = m_Creatures[1];
    CGameEffect* kept = Timed(5, 0, 3.0f);
    kept->m_n2DA = kBossTable;
    EXPECT_EQ(plain->ApplyEffect(kept, 0, 0), 1);
}

TEST_F(CreatureHealthTest, HealthStaysAtItsMinimumAndBelowOneStartsDying)
{
    CCreature* guarded = m_Creatures[0];
    guarded->m_nMinimumHealth = 10;
    guarded->SetHealth(-50.0f);
    EXPECT_FLOAT_EQ(guarded->GetHealthValue(), 10.0f);
    EXPECT_FALSE(guarded->HasStatus(8));

    CCreature* kept = m_Creatures[1];
    kept->m_nCombatAIFlags |= CCreature::kCombatAIKeepAlive;
    kept->SetHealth(0.0f);
    EXPECT_FLOAT_EQ(kept->GetHealthValue(), 100.0f) << "a creature kept alive is not changed unforced";
    kept->SetHealth(250.0f, 1);
    EXPECT_FLOAT_EQ(kept->GetHealthValue(), 100.0f) << "never above the base";

    CCreature* falling = m_Creatures[2];
    falling->SetHealth(0.5f);
    // The dying effect's parameter 1 is dying type 1, which takes the corpse away at once.
    CGameEffect* dying = falling->GetEffects()->FindEffect(21, -1);
    ASSERT_NE(dying, nullptr) << "the dying effect took hold";
    EXPECT_EQ(dying->m_nRowIndex, 1);
    EXPECT_NE(dying->m_nSubtype & CGameEffect::kHostileBit, 0);
    EXPECT_TRUE(falling->HasStatus(9));
    EXPECT_NE(falling->GetEffects()->FindEffect(4, -1), nullptr) << "the dead effect";
}

// The style of the killing blow may name the death effect: a style naming none gives the plain dying row 32;
// row 2 gives it only at a second death, the first one marking status 95 and dying plainly.
TEST_F(CreatureHealthTest, TheKillingBlowsStyleNamesTheDeathEffect)
{
    CStyleTable::Shared().Clear();
    CStyleTableEntry plain;
    CStyleTableEntry dead;
    dead.m_nColumn25 = kHealthRowDead;
    CStyleTableEntry second;
    second.m_nColumn25 = 2;
    CStyleTable::Shared().SetEntry(4, std::move(plain));
    CStyleTable::Shared().SetEntry(5, std::move(dead));
    CStyleTable::Shared().SetEntry(6, std::move(second));
    struct Case
    {
        const char* what;
        int32_t style;
        bool secondDeath;
        bool dying;
        bool deadEffect;
    };
    const Case cases[] = {
        {"a style without a death row", 4, false, true, true},
        {"a style whose death row is the dead effect", 5, false, false, true},
        {"row 2 at the first death", 6, false, true, true},
        {"row 2 at the second death", 6, true, false, false},
    };
    size_t index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CCreature* creature = m_Creatures[index++];
        creature->m_nLastAttackerStyle = c.style;
        if (c.secondDeath)
            creature->SetStatus(95, 1, -1, 2.0f);
        creature->SetHealth(0.5f);
        EXPECT_EQ(creature->GetEffects()->FindEffect(21, -1) != nullptr, c.dying);
        EXPECT_EQ(creature->GetEffects()->FindEffect(4, -1) != nullptr, c.deadEffect);
        EXPECT_TRUE(creature->HasStatus(95) || c.style != 6);
    }
    CStyleTable::Shared().Clear();
}

TEST_F(CreatureHealthTest, AShieldTakesHealthLossesUntilItIsSpent)
{
    CCreature* creature = m_Creatures[0];
    creature->SetStatus(69, 1, 50, 2.0f);
    creature->ModifyStat(0, -30.0f);
    EXPECT_FLOAT_EQ(creature->GetHealthValue(), 100.0f);
    EXPECT_EQ(creature->GetStatusParam(69), 20);

    creature->ModifyStat(0, -30.0f);
    EXPECT_FLOAT_EQ(creature->GetHealthValue(), 90.0f) << "the 10 the shield could not hold";
    EXPECT_FALSE(creature->HasStatus(69));

    creature->ModifyStat(1, 7.0f);
    creature->ModifyStat(9, -50.0f);
    EXPECT_FLOAT_EQ(creature->GetHealthValue(), 90.0f) << "an unknown meter changes nothing";
}

TEST_F(CreatureHealthTest, LeavingAFightKeepsADyingCreaturesEffectsOnlyWhenAsked)
{
    struct Case
    {
        int32_t keep;
        int32_t expectedEffects;
    };
    int index = 0;
    for (const Case& c : {Case{1, 1}, Case{0, 0}})
    {
        CCreature* creature = m_Creatures[size_t(index++)];
        ASSERT_EQ(creature->ApplyEffect(Timed(5, 1, 3.0f), 0, 0), 1);
        creature->m_bInCombat = 1;
        creature->SetStatus(8, 1, -1, 2.0f);
        creature->LeaveCombat(c.keep);
        EXPECT_EQ(creature->GetEffects()->GetEffectCount(), c.expectedEffects) << "keep " << c.keep;
        EXPECT_EQ(creature->m_bInCombat, 0);
    }
}

TEST_F(CreatureHealthTest, LeavingAFightBooksTheTimeInTheStyle)
{
    CCreature* creature = m_Creatures[0];
    auto style = std::make_unique<CStyleDescriptor>();
    style->m_nStyleId = 1;
    style->m_fTimeSpentInStyle = 1.0f;
    // In place of the style the activation gave it.
    creature->m_lstStyles.clear();
    creature->m_lstStyles.push_back(std::move(style));
    creature->m_nCurrentStyleIndex = 0;
    m_pServices->m_GameTimer->m_nTime = 10000000;
    creature->m_bInCombat = 1;
    creature->m_nCombatStartTime = 10000000 - 2500000;
    creature->m_nScriptedMoveIndex = 4;
    creature->LeaveCombat(0);
    EXPECT_FLOAT_EQ(creature->m_lstStyles[0]->m_fTimeSpentInStyle, 3.5f);
    EXPECT_EQ(creature->m_nScriptedMoveIndex, -1);

    creature->m_nScriptedMoveIndex = 4;
    creature->LeaveCombat(0);
    EXPECT_EQ(creature->m_nScriptedMoveIndex, 4) << "not in a fight: nothing happens";
}

TEST_F(CreatureHealthTest, EnteringAFightDeadOrAlreadyFightingChangesNothing)
{
    CCreature* dead = m_Creatures[0];
    dead->SetStatus(9, 1, -1, 2.0f);
    dead->m_nCombatCounter = 7;
    EXPECT_NE(dead->EnterCombat(), 0);
    EXPECT_EQ(dead->m_bInCombat, 0);
    EXPECT_EQ(dead->m_nCombatCounter, 0);
}

// Dying twice with the scripted mark adds status 8 (888) once; a row that takes the corpse away makes the
// creature dead in the same call and destroys its crusts at once; "PlayEndOnly" ends the row's crust.
TEST_F(CreatureHealthTest, TheDyingTypeRowSaysHowTheCreatureDies)
{
    CCreature* scripted = m_Creatures[0];
    scripted->ApplyDeath(1, 0, 0);
    scripted->ApplyDeath(1, 0, 0);
    EXPECT_TRUE(scripted->HasStatusWithParam(8, 888));
    EXPECT_FLOAT_EQ(scripted->GetHealthValue(), 0.0f);
    scripted->SetStatus(8, 0, 888, 2.0f);
    EXPECT_FALSE(scripted->HasStatus(8)) << "only one entry was added";

    CCreature* vanishing = m_Creatures[1];
    ASSERT_NE(CCrustEffect::Create(7, vanishing->GetObjectId(), 0, CCrustEffect::kTimerUntilEnded, 0, 0, 1),
              nullptr);
    vanishing->ApplyDeath(0, 1, 0);
    EXPECT_TRUE(vanishing->HasStatus(9));
    EXPECT_FALSE(vanishing->HasStatus(8));
    EXPECT_EQ(CCrustEffect::Find(vanishing->GetObjectId(), 7), nullptr) << "destroyed at once";

    CCreature* ending = m_Creatures[2];
    ASSERT_NE(CCrustEffect::Create(5, ending->GetObjectId(), 0, CCrustEffect::kTimerUntilEnded, 0, 0, 1), nullptr);
    ending->ApplyDeath(0, 2, 0);
    EXPECT_EQ(CCrustEffect::Find(ending->GetObjectId(), 5, true), nullptr) << "crust 5 ends, none starts";
    EXPECT_FALSE(ending->HasStatus(9)) << "the corpse waits for its death animation";

    Gob* body = ending->GetCreatureAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    body->FireEvent("donediebck1", 0);
    EXPECT_FALSE(ending->HasStatus(9));
    body->FireEvent("DoneDiebck2", 0);
    EXPECT_FALSE(ending->HasStatus(9)) << "only the prefix ignores case";
    body->FireEvent("DONEdiebck2", 0);
    EXPECT_TRUE(ending->HasStatus(9));
    EXPECT_NE(ending->GetEffects()->FindEffect(4, -1), nullptr) << "the dead effect";
}

// Extending a running effect with a marked one breaks a block that the hit's worth does not hold.
TEST_F(CreatureHealthTest, AMarkedEffectExtendingARunningOneBreaksABlock)
{
    CCreature* creature = m_Creatures[0];
    ASSERT_EQ(creature->ApplyEffect(Timed(5, 1, 3.0f), 0, 0), 1);
    creature->SetStatus(CCreature::kStatusBlocking, 1, -1, 2.0f);
    EXPECT_EQ(creature->ApplyEffect(Timed(5, 1, 3.0f), 0, 0), 1);
    EXPECT_TRUE(creature->HasStatus(CCreature::kStatusBlocking)) << "an unmarked one is blocked";

    CGameEffect* marked = Timed(5, 1, 3.0f);
    marked->SetHostile(1);
    EXPECT_EQ(creature->ApplyEffect(marked, 0, 0), 1);
    EXPECT_FALSE(creature->HasStatus(CCreature::kStatusBlocking));
    EXPECT_EQ(creature->GetEffects()->GetEffectCount(), 1);
}

// A creature whose block breaks posts itself the break event when scripts asked the combat manager for it.
TEST_F(CreatureHealthTest, ABrokenBlockTellsScriptsThatAskedForIt)
{
    CCombat* previous = CCombatAI::GetCombatManager();
    CCombat combat;
    CCombatAI::SetCombatManager(&combat);
    for (const int32_t events : {0, 1})
    {
        SCOPED_TRACE(events);
        CCreature* creature = m_Creatures[size_t(events)];
        combat.m_bCombatEvents = events;
        creature->SetStatus(CCreature::kStatusBlocking, 1, -1, 2.0f);
        const int32_t before = m_pServices->m_AIMaster->GetEventCount();
        creature->BreakBlock();
        EXPECT_FALSE(creature->HasStatus(CCreature::kStatusBlocking));
        EXPECT_EQ(m_pServices->m_AIMaster->GetEventCount(), before + events);
    }
    CCombatAI::SetCombatManager(previous);
}

// A block that is not forced open adds the block amount of its animation, scaled by the style's effect block
// factor, to the hit query's answer, reports the block, and, for the player, tells the combat input.
TEST_F(CreatureHealthTest, ABlockAddsItsAmountToTheHitQuery)
{
    struct BlockServices : ICombatServices
    {
        int32_t GetBlockCount(int32_t, uint32_t) override { return 10; }
        void NotifyPlayerInput(int32_t category, int32_t event) override { m_Notes.push_back({category, event}); }
        std::vector<std::pair<int32_t, int32_t>> m_Notes;
    } services;
    SetCombatServices(&services);
    struct Case
    {
        const char* what;
        CCreature* creature;
        bool blocking;
        int32_t mark;
        int32_t answer;
        size_t notes;
    };
    const Case cases[] = {
        {"a creature blocking", m_Creatures[0], true, 0, 5, 0},
        {"the player blocking", m_pPlayer, true, 0, 5, 1},
        {"a marked hit", m_Creatures[1], true, 1, 0, 0},
        {"not blocking", m_Creatures[2], false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        services.m_Notes.clear();
        auto style = std::make_unique<CStyleDescriptor>();
        style->m_nStyleId = 1;
        style->m_aFactors[CStyleData::kEffectBlk] = 0.55f;
        c.creature->m_lstStyles.clear();
        c.creature->m_lstStyles.push_back(std::move(style));
        c.creature->m_nCurrentStyleIndex = 0;
        c.creature->SetStatus(CCreature::kStatusBlocking, c.blocking ? 1 : 0, -1, 2.0f);
        int32_t blocked = -1;
        EXPECT_EQ(c.creature->HitQuery(-1, c.mark, m_Creatures[3]->GetObjectId(), &blocked), c.answer);
        EXPECT_EQ(blocked, c.answer > 0 ? 1 : 0);
        ASSERT_EQ(services.m_Notes.size(), c.notes);
        if (c.notes > 0)
        {
            EXPECT_EQ(services.m_Notes[0].first, 21);
            EXPECT_EQ(services.m_Notes[0].second, 1066);
        }
    }
    SetCombatServices(nullptr);
}

// A neutral fighter takes its behaviour row's combat AI flags and effect; another faction is left alone.
TEST_F(CreatureHealthTest, ANeutralFightersBehaviourRowSetsItsCombatAIFlags)
{
    CCreature* bystander = m_Creatures[0];
    bystander->GetAI()->SetFaction(CCreature::kNeutralFaction);
    bystander->m_bInCombat = 1;
    bystander->SetNeutralBehavior(1);
    CCombatAI& ai = bystander->GetCombatAI();
    EXPECT_TRUE(ai.HasFlag(1));
    EXPECT_EQ(ai.GetFlagValue(1), 8) << "a hold value below 1 is 8";
    EXPECT_FALSE(ai.HasFlag(2));
    EXPECT_TRUE(ai.HasFlag(3));
    EXPECT_FALSE(ai.HasFlag(4));
    EXPECT_TRUE(ai.HasFlag(5)) << "the row's effect took hold";
    EXPECT_TRUE(bystander->HasStatus(40));
    EXPECT_FALSE(bystander->IsCombatCapable());

    CCreature* fighter = m_Creatures[1];
    fighter->GetAI()->SetFaction(2);
    fighter->m_bInCombat = 1;
    fighter->SetNeutralBehavior(1);
    EXPECT_FALSE(fighter->GetCombatAI().HasFlag(1));
    EXPECT_EQ(fighter->m_nNeutralBehavior, 1);
}

// Made neutral, a creature leaves its fight without its effects, and the player leaves too unless their
// factions like each other.
TEST_F(CreatureHealthTest, MakingACreatureNeutralEndsTheFightsItsFactionCausedIt)
{
    CFactions& factions = g_pRules->GetFactions();
    creaturetest::MemTable repute(10, 11);
    for (int32_t row = 0; row < 10; ++row)
        for (int32_t column = 1; column <= 10; ++column)
            repute.Set(row, column, "50");
    factions.LoadFromTable(repute);
    CCreature* liked = m_Creatures[0];
    CCreature* hated = m_Creatures[1];
    liked->GetAI()->SetFaction(2);
    hated->GetAI()->SetFaction(3);
    const int32_t playerFaction = 1;
    m_pPlayer->GetAI()->SetFaction(playerFaction);
    factions.SetReputation(2, playerFaction, 60);
    factions.SetReputation(3, playerFaction, 10);
    for (CCreature* creature : {liked, hated, static_cast<CCreature*>(m_pPlayer)})
        ASSERT_EQ(creature->ApplyEffect(Timed(5, 1, 3.0f), 0, 0), 1);
    liked->m_bInCombat = 1;
    liked->MakeNeutral();
    EXPECT_EQ(liked->m_bInCombat, 0);
    EXPECT_EQ(liked->GetEffects()->GetEffectCount(), 0);
    EXPECT_EQ(liked->GetAI()->GetFaction(), 50);
    EXPECT_EQ(m_pPlayer->GetEffects()->GetEffectCount(), 1) << "reputation 60: the player keeps its fight";

    hated->MakeNeutral();
    EXPECT_EQ(m_pPlayer->GetEffects()->GetEffectCount(), 0);
}

// A companion's style row becomes its current style with the row's own values; a known style is not added
// again.
TEST_F(CreatureHealthTest, ACompanionsStyleRowAddsItsStyleOnce)
{
    creaturetest::MemTable rows(1, 6);
    rows.m_labels = {"ID", "LEVEL", "SCHOOL", "HEALTHOPP", "HEALSPEED", "SPEEDMULT"};
    rows.Set(0, 0, "7");
    rows.Set(0, 1, "3");
    rows.Set(0, 2, "2");
    rows.Set(0, 3, "0.5");
    rows.Set(0, 4, "7");
    const std::unique_ptr<C2DA> table = creaturetest::ToTable(rows);
    CCreature* companion = m_Creatures[0];
    const size_t before = companion->m_lstStyles.size();
    companion->AddHenchmanStyle(0, table.get());
    ASSERT_EQ(companion->m_lstStyles.size(), before + 1);
    const CStyleDescriptor& style = *companion->m_lstStyles.back();
    EXPECT_EQ(style.m_nStyleId, 7);
    EXPECT_EQ(style.m_nStyleLevel, 3);
    EXPECT_FLOAT_EQ(style.m_aFactors[CStyleData::kHealthOpp], 0.5f);
    EXPECT_FLOAT_EQ(style.m_fHealSpeed, 7.0f);
    EXPECT_FLOAT_EQ(style.m_fSpeedMult, 1.0f) << "an empty cell keeps the style's own";
    EXPECT_EQ(companion->m_nCurrentStyleIndex, int32_t(before));

    companion->AddHenchmanStyle(0, table.get());
    companion->AddHenchmanStyle(5, table.get());
    EXPECT_EQ(companion->m_lstStyles.size(), before + 1);
}

} // namespace

TEST_F(CreatureHealthTest, AStyleChangeTakesOffTheNewestTransformationUnlessItIsStillBeingApplied)
{
    CCreature* creature = m_Creatures[0];
    for (const int32_t style : {4, 6})
    {
        creature->m_lstStyles.push_back(std::make_unique<CStyleDescriptor>());
        creature->m_lstStyles.back()->m_nStyleId = style;
    }
    creature->m_nCurrentStyleIndex = 0;
    CGameEffect* form = Timed(5, 1, 10.0f);
    const uint64_t formId = form->m_nId;
    ASSERT_EQ(creature->ApplyEffect(form, 0, 0), 1);

    // Only the newest entry counts: an older form's effect is not the one a change takes off.
    creature->m_aTransformations = {{3, formId}, {4, formId + 1000}};
    creature->SelectStyleIndex(1, -1, 0);
    EXPECT_NE(creature->GetEffects()->FindEffect(5, 1), nullptr);

    // While the transformation is being applied (status 42) the change keeps it.
    creature->m_aTransformations = {{4, formId}};
    creature->SetStatus(42, 1, -1, 0.0f);
    creature->SelectStyleIndex(0, -1, 0);
    EXPECT_NE(creature->GetEffects()->FindEffect(5, 1), nullptr);
    creature->SetStatus(42, 0, -1, 0.0f);

    creature->SelectStyleIndex(1, -1, 0);
    EXPECT_EQ(creature->GetEffects()->FindEffect(5, 1), nullptr) << "the newest entry's effect went";
}
