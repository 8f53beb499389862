// Tests of the status and reaction effects: statuses that stack or not, stuns, evades, hosts, deaths,
// beheadings and revivals, on creatures in play with the tables those effects read.

#include "combat/effectlisthandler.h"

#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "objects/aimaster.h"
#include "objects/gameobject_effects.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "world/trigger.h"

#include "effects_fixture.h"

#include "models/gob.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Effect-definition rows (table 6) the tests and the handlers build.
enum : int32_t
{
    kRowStatus = 1,     // type 5
    kRowHost = 2,       // type 24
    kRowDying = 32,     // type 21, what a beheading builds
    kRowDead = 33,      // type 4, what the dead state carries
    kRowStunPulse = 63, // type 55: marks status 91 with the stun's row
    kEffectRows = 64,
};

std::string EffectDefinitions()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "EffectID", "2DA", "Row", "DurationType"};
    for (int32_t row = 0; row < kEffectRows; ++row)
    {
        const char* type = row == kRowStatus      ? "5"
                           : row == kRowHost      ? "24"
                           : row == kRowDying     ? "21"
                           : row == kRowDead      ? "4"
                           : row == kRowStunPulse ? "55"
                                                  : "****";
        t.Row({"e" + std::to_string(row), type, "****", "****", row == kRowDying ? "1" : "2"});
    }
    return vesktest::Build2DAText(t);
}

// Table 61: 1 and 2 hold status 40 without stacking, 3 is status 39, 4 stacks, 5 slows the creature, turns
// its AI off and wears crust 5 until it ends.
std::string StatusTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label",       "Status",           "Stackable",        "TimeFactor",     "DisableAI",   "ImpactVisualEffect",
                 "DurationCrustEffect", "LargeCrustEffect", "TextureReplace", "FloatyStrRef", "Animation"};
    t.Row({"none", "****", "****", "****", "****", "****", "****", "****", "****", "****", "****"});
    t.Row({"a", "40", "0", "****", "****", "****", "****", "****", "****", "****", "****"});
    t.Row({"b", "40", "0", "****", "****", "****", "****", "****", "****", "****", "****"});
    t.Row({"held", "39", "0", "****", "****", "****", "****", "****", "****", "****", "****"});
    t.Row({"stacks", "40", "1", "****", "****", "****", "****", "****", "****", "****", "****"});
    t.Row({"slow", "42", "0", "0.5", "1", "****", "5", "6", "****", "****", "****"});
    return vesktest::Build2DAText(t);
}

// Table 83: row 1 holds status 44, slows the creature and charms it (faction 8).
std::string FactionStatusTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Status", "Stackable", "Animation", "TimeFactor", "DisableAI", "ImpactVisualEffect",
                 "DurationCrustEffect", "ChangeFaction", "FloatyStrRef"};
    t.Row({"none", "****", "****", "****", "****", "****", "****", "****", "****", "****"});
    t.Row({"charm", "44", "0", "****", "0.5", "****", "****", "****", "1", "****"});
    return vesktest::Build2DAText(t);
}

// Table 69: host row 1 hosts effect row 2 (itself a host of row 1); row 2 hosts nothing.
std::string HostTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "HostEffect", "HostParameter"};
    t.Row({"none", "****", "****"});
    t.Row({"self", std::to_string(kRowHost), "1"});
    t.Row({"empty", "0", "0"});
    return vesktest::Build2DAText(t);
}

std::string StunTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Period", "DurationVFXCrust"};
    t.Row({"none", "****", "****"});
    t.Row({"stun", "1.5", "7"});
    return vesktest::Build2DAText(t);
}

std::string EvadeTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Duration", "Animation", "TeleportDistance"};
    t.Row({"none", "****", "****", "****"});
    t.Row({"evade", "0.75", "20", "3.0"});
    return vesktest::Build2DAText(t);
}

std::string MultiStatusTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Shield", "B", "C", "D", "DurationCrust"};
    t.Row({"none", "****", "****", "****", "****", "****"});
    t.Row({"all", "30", "1", "2", "3", "8"});
    return vesktest::Build2DAText(t);
}

// Table 68: row 1 beheads a neck of socket type 4, giving head 3 and dying type 7; row 2 names no dying
// type for the cut.
std::string DecapitateTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "NeckSocket", "ReplacementHead", "DyingEffect"};
    t.Row({"none", "****", "****", "****"});
    t.Row({"cut", "4", "3", "7"});
    return vesktest::Build2DAText(t);
}

std::string AppearanceTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "NeckSocketType", "LargeCreature"};
    t.Row({"plain", "4", "0"});
    return vesktest::Build2DAText(t);
}

// Table 52: every dying type waits 2 s and keeps its corpse; the row number is what the tests look for.
std::string DyingTypeTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "DeactivateDelay", "Deactivate", "Animation"};
    for (int row = 0; row < 10; ++row)
        t.Row({"d" + std::to_string(row), "2.0", "0", "****"});
    return vesktest::Build2DAText(t);
}

std::string InvisibleTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Alpha", "CrustEffect"};
    t.Row({"none", "****", "****"});
    t.Row({"faded", "0.25", "9"});
    return vesktest::Build2DAText(t);
}

// Table 138: the plain row's animation is missing and its fallback rows name each other.
std::string CyclicReadyTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Speed", "Blend", "Fallback"};
    t.Row({"nosuch", "****", "****", "2"});
    t.Row({"ready36", "****", "****", "****"});
    t.Row({"other", "****", "****", "0"});
    return vesktest::Build2DAText(t);
}

// Table 75: row 1 knocks with animation 41, row 2 never knocks the player, row 27 is the blocked knock.
std::string KnockbackTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Slide", "Distance", "Speed", "Animation", "Kind", "Class", "NotPlayer", "GetUp"};
    for (int row = 0; row < 28; ++row)
    {
        if (row == 1)
            t.Row({"plain", "0", "****", "****", "41", "7", "1", "0", "****"});
        else if (row == 2)
            t.Row({"notplayer", "0", "****", "****", "41", "7", "1", "1", "****"});
        else if (row == 27)
            t.Row({"blocked", "1", "2.0", "4.0", "34", "5", "0", "0", "50"});
        else
            t.Row({"r" + std::to_string(row), "****", "****", "****", "****", "****", "****", "****", "****"});
    }
    return vesktest::Build2DAText(t);
}

// A scripted reaction table (named by the effect's 2DA): row 1 plays nothing and sinks 2.5 deep.
constexpr int32_t kReactionTable = 140;
std::string ReactionTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Animation", "Camera", "Visual", "Value"};
    t.Row({"none", "****", "****", "****", "****"});
    t.Row({"sink", "-1", "0", "0", "2.5"});
    t.Row({"played", "20", "0", "0", "1.0"});
    return vesktest::Build2DAText(t);
}

// Table 18: style 1 may evade.
std::string StyleTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "EvasionAllowed"};
    t.Row({"none", "0"});
    t.Row({"evader", "1"});
    return vesktest::Build2DAText(t);
}

class StatusEffectsTest : public effectstest::EffectsTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        std::map<int, std::string> tables = EffectsTest::Tables();
        tables[3] = AppearanceTable();
        tables[6] = EffectDefinitions();
        tables[18] = StyleTable();
        tables[49] = StunTable();
        tables[52] = DyingTypeTable();
        tables[61] = StatusTable();
        tables[64] = EvadeTable();
        tables[68] = DecapitateTable();
        tables[69] = HostTable();
        tables[83] = FactionStatusTable();
        tables[75] = KnockbackTable();
        tables[94] = InvisibleTable();
        tables[kReactionTable] = ReactionTable();
        tables[138] = CyclicReadyTable();
        tables[160] = MultiStatusTable();
        return tables;
    }

    void SetUp() override
    {
        EffectsTest::SetUp();
        SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type);
        });
        m_pServices->m_GameTimer.Create();
        m_pServices->m_FocusTimer.Create();
        m_pServices->m_AIMaster.Create();
        for (CCreature* creature : m_Creatures)
            creature->SetAppearanceOverride(0);
        m_pPlayer->SetAppearanceOverride(0);
        m_Handler.Initialize();
        crt::srand(1);
    }

    void TearDown() override
    {
        m_pServices->m_Campaign.Reset();
        m_pServices->m_AIMaster->Clear();
        EffectsTest::TearDown();
    }

    static std::unique_ptr<CGameEffect> Effect(uint16_t type, int32_t row)
    {
        auto effect = std::make_unique<CGameEffect>(1);
        effect->m_nType = type;
        effect->m_nRowIndex = row;
        return effect;
    }

    int32_t Apply(CCreature* creature, CGameEffect& effect, int32_t restoring = 0)
    {
        return m_Handler.OnApplyEffect(creature, &effect, restoring);
    }
    int32_t Remove(CCreature* creature, CGameEffect& effect) { return m_Handler.OnRemoveEffect(creature, &effect); }

    // A running fight that the player takes no part in, around the creature.
    void FightAround(CCreature* creature)
    {
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 1, 0));
        CTrigger* trigger = Campaign()->GetSlotObject(kObjectTypeTrigger, 0)->AsTrigger();
        ASSERT_NE(trigger, nullptr);
        CTriggerCombatArea* combat = trigger->CreateCombatArea();
        combat->SetCombatState(1);
        combat->AddParticipant(creature->GetObjectId());
        creature->m_TriggerIds.Add(trigger->GetObjectId());
    }

    // The first random draw after srand(seed), and a seed whose first draw is on the wanted side of 6553.
    static unsigned SeedWithFirstDraw(bool atMost6553)
    {
        for (unsigned seed = 1;; ++seed)
        {
            crt::srand(seed);
            if ((crt::rand() <= 6553) == atMost6553)
                return seed;
        }
    }

    CEffectListHandler m_Handler;
};

// A status that does not stack is refused for the row it already holds, but another row adds a second
// entry; a stacking one comes again.
TEST_F(StatusEffectsTest, ANonStackableStatusIsRefusedForTheRowItHolds)
{
    CCreature* creature = m_Creatures[0];
    auto first = Effect(5, 1);
    EXPECT_EQ(Apply(creature, *first), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(40, 1));
    EXPECT_EQ(Apply(creature, *Effect(5, 1)), 1) << "the same row is held";
    EXPECT_EQ(Apply(creature, *Effect(5, 2)), 0) << "another row";
    EXPECT_TRUE(creature->HasStatusWithParam(40, 2));
    EXPECT_EQ(Apply(creature, *Effect(5, 4)), 0);
    EXPECT_EQ(Apply(creature, *Effect(5, 4)), 0) << "a stacking status";

    EXPECT_EQ(Remove(creature, *first), 1);
    EXPECT_FALSE(creature->HasStatusWithParam(40, 1));
    EXPECT_TRUE(creature->HasStatusWithParam(40, 2)) << "only the effect's own entry goes";
}

// The ready-animation rows whose fallbacks name each other end after one pass over the table.
TEST_F(StatusEffectsTest, ReadyAnimationFallbacksThatLoopStillEnd)
{
    CCreature* creature = m_Creatures[0];
    EXPECT_EQ(Apply(creature, *Effect(5, 1)), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(40, 1));
}

// Invisibility fades body and head (and the player's own opacity) to "Alpha", wears its crust for the
// effect's duration with status 68, and gives everything back at removal.
TEST_F(StatusEffectsTest, InvisibilityFadesTheCreatureUntilItIsRemoved)
{
    auto effect = Effect(36, 1);
    effect->m_fDuration = 4.0f;
    ASSERT_EQ(Apply(m_pPlayer, *effect), 0);
    EXPECT_FLOAT_EQ(m_pPlayer->m_fDestAlpha, 0.25f);
    EXPECT_TRUE(m_pPlayer->HasStatus(68));
    CCrustEffect* crust = CCrustEffect::Find(m_pPlayer->GetObjectId(), 9);
    ASSERT_NE(crust, nullptr);
    EXPECT_EQ(crust->GetTimer(), 4000);
    EXPECT_EQ(Remove(m_pPlayer, *effect), 1);
    EXPECT_FLOAT_EQ(m_pPlayer->m_fDestAlpha, 1.0f);
    EXPECT_FALSE(m_pPlayer->HasStatus(68));
    EXPECT_EQ(CCrustEffect::Find(m_pPlayer->GetObjectId(), 9, true), nullptr);
}

TEST_F(StatusEffectsTest, Status39AlsoHoldsTheCreatureUntilItGoes)
{
    CCreature* creature = m_Creatures[0];
    auto effect = Effect(5, 3);
    ASSERT_EQ(Apply(creature, *effect), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(39, 3));
    EXPECT_TRUE(creature->HasStatusWithParam(1, 3));
    EXPECT_EQ(Remove(creature, *effect), 1);
    EXPECT_FALSE(creature->HasStatus(39));
    EXPECT_FALSE(creature->HasStatus(1));
}

TEST_F(StatusEffectsTest, AStatusDoesNotTakeHoldOnAPlotDeadOrDyingCreature)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        int status;
    };
    for (const Case& c : {Case{"plot", OBJECT_FLAG_PLOT, -1}, Case{"dead", 0, 9}, Case{"dying", 0, 8}})
    {
        CCreature* creature = m_Creatures[1];
        creature->SetFlagBits(OBJECT_FLAG_PLOT, 0);
        creature->SetStatus(8, 0, -1, 2.0f);
        creature->SetStatus(9, 0, -1, 2.0f);
        creature->SetFlagBits(c.flags, 1);
        if (c.status >= 0)
            creature->SetStatus(c.status, 1, -1, 2.0f);
        EXPECT_EQ(Apply(creature, *Effect(5, 1)), 1) << c.what;
        EXPECT_EQ(Apply(creature, *Effect(29, 1)), 1) << c.what;
        EXPECT_FALSE(creature->HasStatus(40)) << c.what;
    }
}

// The status was switched off meanwhile: the removal still undoes the speed, the AI switch and the crust.
// The faction status in the same case keeps its speed change.
TEST_F(StatusEffectsTest, RemovingAStatusSwitchedOffMeanwhileStillUndoesItsSideEffects)
{
    CCreature* creature = m_Creatures[0];
    auto slow = Effect(5, 5);
    ASSERT_EQ(Apply(creature, *slow), 0);
    EXPECT_FLOAT_EQ(creature->GetAnimationSpeed(), 0.5f);
    EXPECT_EQ(creature->m_bDisableCombatAI, 1);
    EXPECT_NE(CCrustEffect::Find(creature->GetObjectId(), 5), nullptr);
    creature->SetStatus(42, 0, -1, 2.0f);
    EXPECT_EQ(Remove(creature, *slow), 1);
    EXPECT_FLOAT_EQ(creature->GetAnimationSpeed(), 1.0f);
    EXPECT_EQ(creature->m_bDisableCombatAI, 0);
    EXPECT_EQ(CCrustEffect::Find(creature->GetObjectId(), 5, true), nullptr);

    auto charm = Effect(29, 1);
    ASSERT_EQ(Apply(creature, *charm), 0);
    EXPECT_FLOAT_EQ(creature->GetAnimationSpeed(), 0.5f);
    creature->SetStatus(44, 0, -1, 2.0f);
    EXPECT_EQ(Remove(creature, *charm), 1);
    EXPECT_FLOAT_EQ(creature->GetAnimationSpeed(), 0.5f) << "a faction status undoes no speed it no longer holds";
}

// A charm takes the creature to faction 8 at aggressiveness 9 and drops its target; its end gives both back
// and turns the creature on the charmer.
TEST_F(StatusEffectsTest, ACharmGivesTheFactionBackAndTurnsTheCreatureOnItsCreator)
{
    CCreature* creature = m_Creatures[0];
    creature->GetAI()->SetFaction(2);
    creature->SetAggressiveness(3);
    creature->m_Targeting.SetTargetId(m_pPlayer->GetObjectId());
    auto charm = Effect(29, 1);
    charm->SetCreator(m_Creatures[1]->GetObjectId());
    ASSERT_EQ(Apply(creature, *charm), 0);
    EXPECT_EQ(creature->GetAI()->GetFaction(), 8);
    EXPECT_EQ(creature->m_nAggressiveness, 9);
    EXPECT_EQ(creature->GetCurrentTargetId(), OBJECT_INVALID);

    EXPECT_EQ(Remove(creature, *charm), 1);
    EXPECT_EQ(creature->GetAI()->GetFaction(), 2);
    EXPECT_EQ(creature->m_nAggressiveness, 3);
    EXPECT_EQ(creature->GetCurrentTargetId(), m_Creatures[1]->GetObjectId());

    // Already charmed by something else: this effect changed nothing, so it gives nothing back.
    creature->GetAI()->SetFaction(8);
    auto second = Effect(29, 1);
    ASSERT_EQ(Apply(creature, *second), 0);
    Remove(creature, *second);
    EXPECT_EQ(creature->GetAI()->GetFaction(), 8);
}

TEST_F(StatusEffectsTest, AMultiStatusSwitchesOnFourStatusesButItsRemovalOnlyTheShield)
{
    CCreature* creature = m_Creatures[0];
    auto multi = Effect(50, 1);
    ASSERT_EQ(Apply(creature, *multi), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(69, 30));
    EXPECT_TRUE(creature->HasStatusWithParam(70, 1));
    EXPECT_TRUE(creature->HasStatusWithParam(71, 2));
    EXPECT_TRUE(creature->HasStatusWithParam(72, 3));
    EXPECT_NE(CCrustEffect::Find(creature->GetObjectId(), 8), nullptr);
    EXPECT_EQ(Remove(creature, *multi), 1);
    EXPECT_FALSE(creature->HasStatus(69));
    EXPECT_TRUE(creature->HasStatus(70) && creature->HasStatus(71) && creature->HasStatus(72));
    EXPECT_EQ(CCrustEffect::Find(creature->GetObjectId(), 8, true), nullptr);
}

// The stun holds the creature, pulses at once and then every "Period"; each pulse hands the creature the
// stun's damage effect (here one that marks status 91 with the stun's row).
TEST_F(StatusEffectsTest, AStunHoldsTheCreatureAndItsPulseAppliesTheDamageRow)
{
    CCreature* creature = m_Creatures[0];
    auto stun = Effect(12, 1);
    stun->SetCreator(m_pPlayer->GetObjectId());
    ASSERT_EQ(Apply(creature, *stun), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(32, 1));
    EXPECT_TRUE(creature->HasStatus(1));
    EXPECT_EQ(stun->m_bImmediatePulse, 1);
    EXPECT_FLOAT_EQ(stun->m_fPulsePeriod, 1.5f);
    EXPECT_NE(CCrustEffect::Find(creature->GetObjectId(), 7), nullptr);
    EXPECT_EQ(Apply(creature, *Effect(12, 1)), 1) << "one stun at a time";

    EXPECT_EQ(m_Handler.OnPulseEffect(creature, stun.get()), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(91, 1));

    EXPECT_EQ(Remove(creature, *stun), 1);
    EXPECT_FALSE(creature->HasStatus(32));
    EXPECT_FALSE(creature->HasStatus(1));
}

// A host effect whose hosted effect is the same host again stops at the second level instead of recursing.
TEST_F(StatusEffectsTest, AHostThatHostsItselfIsAppliedOnce)
{
    CCreature* creature = m_Creatures[0];
    auto host = Effect(24, 1);
    EXPECT_EQ(Apply(creature, *host), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(43, 1));
    EXPECT_EQ(creature->GetEffects()->GetEffectCount(), 0) << "the hosted copy found the host held";
    EXPECT_EQ(Apply(creature, *Effect(24, 2)), 1) << "no host effect";
    EXPECT_EQ(Apply(creature, *Effect(24, 0)), 1);
    EXPECT_EQ(Apply(creature, *Effect(24, 99)), 1) << "a row past the table";
    EXPECT_EQ(Remove(creature, *host), 1);
    EXPECT_FALSE(creature->HasStatus(43));
}

// An evade that was not queued (the creature has no style that allows it) lands at removal: next to the
// object it evaded towards when that is farther than "TeleportDistance"; one that was queued only clears 47.
TEST_F(StatusEffectsTest, AnUnqueuedEvadeMovesTheCreatureOntoItsObjectAtRemoval)
{
    CCreature* creature = m_Creatures[0];
    CCreature* far = m_Creatures[3]; // 3 units away
    far->GetPositional()->SetPosition(Vector{10.0f, 0.0f, 0.0f});
    auto evade = Effect(22, 1);
    evade->SetObject(0, far->GetObjectId());
    EXPECT_EQ(Apply(creature, *evade), 0);
    EXPECT_EQ(evade->GetDurationType(), 1);
    EXPECT_FLOAT_EQ(evade->m_fDuration, 0.75f);
    EXPECT_FALSE(creature->HasStatus(47));
    EXPECT_EQ(Remove(creature, *evade), 1);
    EXPECT_FLOAT_EQ(creature->GetPosition().x, 10.0f);

    auto near = Effect(22, 1);
    near->SetObject(0, m_Creatures[1]->GetObjectId()); // at x 3
    creature->GetPositional()->SetPosition(Vector{2.5f, 0.0f, 0.0f});
    Apply(creature, *near);
    Remove(creature, *near);
    EXPECT_FLOAT_EQ(creature->GetPosition().x, 2.5f) << "close enough";

    auto queued = Effect(22, 1);
    queued->SetObject(0, far->GetObjectId());
    creature->SetStatus(47, 1, -1, 2.0f);
    Remove(creature, *queued);
    EXPECT_FALSE(creature->HasStatus(47));
    EXPECT_FLOAT_EQ(creature->GetPosition().x, 2.5f) << "a queued evade moved the creature itself";
}

// The dying effect: refused inside a fight the player takes no part in unless scripted, and for a creature
// that may not fall below a minimum health; otherwise the creature dies and the effect waits out the dying
// type's "DeactivateDelay".
TEST_F(StatusEffectsTest, DyingInsideACombatAreaIsIgnoredUnlessScripted)
{
    CCreature* creature = m_Creatures[0];
    FightAround(creature);
    EXPECT_EQ(Apply(creature, *Effect(21, 1)), 1);
    EXPECT_FALSE(creature->HasStatus(8));

    auto scripted = Effect(21, 1);
    scripted->m_bScripted = 1;
    EXPECT_EQ(Apply(creature, *scripted), 0);
    EXPECT_TRUE(creature->HasStatusWithParam(8, 888));
    EXPECT_EQ(creature->GetHealth(), 0);
    EXPECT_FLOAT_EQ(scripted->m_fDuration, 2.0f);
    EXPECT_EQ(Apply(creature, *Effect(21, 1)), 1) << "already dying";

    CCreature* guarded = m_Creatures[1];
    guarded->m_nMinimumHealth = 1;
    EXPECT_EQ(Apply(guarded, *Effect(21, 1)), 1);
    guarded->m_nMinimumHealth = 0;
    EXPECT_EQ(Apply(guarded, *Effect(21, 1)), 0) << "outside any fight";
    EXPECT_TRUE(guarded->HasStatus(8));

    // Out of combat the death animation's end makes it dead.
    Gob* body = guarded->GetCreatureAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    body->FireEvent("donesomethingelse", 0);
    EXPECT_FALSE(guarded->HasStatus(9));
    body->FireEvent("DONEdiebck2", 0);
    EXPECT_TRUE(guarded->HasStatus(9));
    EXPECT_FALSE(guarded->HasStatus(8));
}

// Health running out applies the hostile dying effect of row 32 (dying type 1): in a fight the creature's
// queue plays its death. In a fight the player takes no part in the scripts keep the lives: an ordinary
// change leaves the health as it was, and when they force it to nothing the handler refuses the death,
// leaving the creature at no health for them to decide.
TEST_F(StatusEffectsTest, HealthRunningOutAppliesTheDyingEffect)
{
    CCreature* walker = m_Creatures[0];
    walker->SetHealthBase(40);
    walker->SetHealth(40);
    walker->SetHealth(0);
    const CGameEffect* dying = walker->GetEffects()->FindEffect(21, 1);
    ASSERT_NE(dying, nullptr);
    EXPECT_NE(dying->m_nSubtype & CGameEffect::kHostileBit, 0);
    EXPECT_TRUE(walker->HasStatus(8));

    CCreature* fighter = m_Creatures[2];
    fighter->SetHealthBase(40);
    fighter->SetHealth(40);
    fighter->m_bInCombat = 1;
    ASSERT_NE(fighter->m_pAnimQueue, nullptr);
    fighter->SetHealth(0);
    EXPECT_TRUE(fighter->HasStatus(8));
    EXPECT_TRUE(fighter->m_pAnimQueue->GetRing().FindKind(4) >= 0 || fighter->m_pAnimQueue->GetCurrentKind() == 4)
        << "the death is queued";

    CCreature* kept = m_Creatures[1];
    kept->SetHealthBase(40);
    kept->SetHealth(40);
    FightAround(kept);
    kept->SetHealth(0);
    EXPECT_EQ(kept->GetHealth(), 40);
    EXPECT_FALSE(kept->HasStatus(8));
    kept->SetHealth(0, 1);
    EXPECT_EQ(kept->GetHealth(), 0);
    EXPECT_FALSE(kept->HasStatus(8));
    EXPECT_EQ(kept->GetEffects()->FindEffect(21, -1), nullptr);
}

// The beheading draw: rand() at most 6553 (r <= 0.2) keeps the head and the dying effect takes parameter 1;
// above it the cut happens, the head is replaced and the row's dying type is used.
TEST_F(StatusEffectsTest, TheDecapitationDrawKeepsTheHeadAtOrBelow6553)
{
    CCreature* kept = m_Creatures[0];
    crt::srand(SeedWithFirstDraw(true));
    EXPECT_EQ(Apply(kept, *Effect(20, 1)), 1);
    EXPECT_EQ(kept->m_nHeadTypeOverride, -1);
    EXPECT_NE(kept->GetEffects()->FindEffect(21, 1), nullptr) << "dying type 1";

    CCreature* cut = m_Creatures[1];
    crt::srand(SeedWithFirstDraw(false));
    EXPECT_EQ(Apply(cut, *Effect(20, 1)), 1);
    EXPECT_EQ(cut->m_nHeadTypeOverride, 3);
    EXPECT_NE(cut->GetEffects()->FindEffect(21, 7), nullptr) << "the row's dying type";
    CGameEffect* dying = cut->GetEffects()->FindEffect(21, 7);
    ASSERT_NE(dying, nullptr);
    EXPECT_EQ(dying->m_nCreator, cut->GetObjectId());
    EXPECT_NE(dying->m_nSubtype & CGameEffect::kHostileBit, 0);
}

// Only one dead effect: a second is refused. The restoring application after a load lays the corpse down
// again (status 57, dead) instead of waiting for a death.
TEST_F(StatusEffectsTest, ASecondDeadEffectIsRefusedAndARestoredOneLaysTheCorpse)
{
    CCreature* creature = m_Creatures[0];
    auto* dead = new CGameEffect(1);
    dead->m_nType = 4;
    dead->m_nSubtype = 2; // permanent
    ASSERT_EQ(creature->ApplyEffect(dead, 0, 0), 1);
    ASSERT_EQ(creature->GetEffects()->FindEffect(4, -1), dead);
    EXPECT_TRUE(creature->HasStatus(9));
    EXPECT_EQ(Apply(creature, *Effect(4, -1)), 1);

    CCreature* restored = m_Creatures[1];
    FightAround(restored);
    EXPECT_EQ(Apply(restored, *Effect(4, -1)), 1) << "inside a fight, neither scripted nor restoring";
    EXPECT_EQ(Apply(restored, *Effect(4, -1), 1), 0);
    EXPECT_TRUE(restored->HasStatus(57));
    EXPECT_TRUE(restored->HasStatus(9));
}

// A revival takes the dying and dead effects off (running their removal), empties the statuses, and
// gives the creature its full health again.
TEST_F(StatusEffectsTest, AResurrectionStripsTheDeathAndRestoresHealth)
{
    CCreature* creature = m_Creatures[0];
    creature->SetHealthBase(40);
    auto* dying = new CGameEffect(1);
    dying->m_nType = 21;
    dying->m_nRowIndex = 1;
    dying->m_nSubtype = 2;
    ASSERT_EQ(creature->ApplyEffect(dying, 0, 0), 1);
    ASSERT_TRUE(creature->HasStatus(8));
    creature->SetStatus(76, 1, -1, 2.0f);

    EXPECT_EQ(Apply(creature, *Effect(11, 0)), 1);
    EXPECT_EQ(creature->GetEffects()->FindEffect(21, -1), nullptr);
    EXPECT_FALSE(creature->HasStatus(8));
    EXPECT_FALSE(creature->HasStatus(76));
    EXPECT_EQ(creature->GetHealth(), 40);
}

// A knock with integer 2 set against a blocking creature always takes row 27, whatever its row; a row that
// may not knock the player leaves the player's controller idle.
TEST_F(StatusEffectsTest, ABlockedKnockbackAlwaysUsesRow27)
{
    CCreature* blocking = m_Creatures[0];
    blocking->SetStatus(17, 1, -1, 2.0f);
    auto blocked = Effect(8, 1);
    blocked->SetInteger(2, 1);
    blocked->SetCreator(m_pPlayer->GetObjectId());
    EXPECT_EQ(Apply(blocking, *blocked), 1);
    ASSERT_NE(blocking->m_pKnockback, nullptr);
    EXPECT_EQ(blocking->m_pKnockback->m_nRow, 27);
    EXPECT_EQ(blocking->m_pKnockback->m_nReactionAnim, 34);
    EXPECT_EQ(blocking->m_pKnockback->m_nGetUpAnim, 50);
    EXPECT_EQ(blocking->m_pKnockback->m_bSlide, 1);
    EXPECT_FLOAT_EQ(blocking->m_pKnockback->m_fDistance, 2.0f);
    EXPECT_EQ(blocking->m_pKnockback->m_nSource, m_pPlayer->GetObjectId());

    CCreature* open = m_Creatures[1];
    auto plain = Effect(8, 1);
    plain->SetInteger(2, 1);
    EXPECT_EQ(Apply(open, *plain), 1);
    EXPECT_EQ(open->m_pKnockback->m_nRow, 1) << "not blocking";
    EXPECT_EQ(open->m_pKnockback->m_nReactionAnim, 41);

    EXPECT_EQ(Apply(m_Creatures[2], *Effect(8, 0)), 1);
    EXPECT_EQ(m_Creatures[2]->m_pKnockback->m_bActive, 0) << "row 0 knocks nothing";
    EXPECT_EQ(Apply(m_Creatures[2], *Effect(8, 28)), 1);
    EXPECT_EQ(m_Creatures[2]->m_pKnockback->m_bActive, 0) << "a row past the table";
    EXPECT_EQ(Apply(m_pPlayer, *Effect(8, 2)), 1);
    EXPECT_EQ(m_pPlayer->m_pKnockback->m_bActive, 0) << "a row that never knocks the player";
}

// A scripted reaction needs a living creature knocked by a creature: it then starts sinking by the row's
// value.
TEST_F(StatusEffectsTest, AReactionSinksACreatureKnockedByAnother)
{
    CCreature* creature = m_Creatures[0];
    creature->SetHealthBase(40);
    creature->SetHealth(40);
    auto reaction = Effect(28, 1);
    reaction->m_n2DA = kReactionTable;
    EXPECT_EQ(Apply(creature, *reaction), 1);
    EXPECT_FALSE(creature->HasStatus(41)) << "no attacker";

    creature->m_pKnockback->m_nSource = m_pPlayer->GetObjectId();
    creature->SetStatus(7, 1, -1, 2.0f);
    EXPECT_EQ(Apply(creature, *reaction), 1);
    EXPECT_TRUE(creature->HasStatus(41));
    EXPECT_FALSE(creature->HasStatus(7));
    ASSERT_NE(creature->m_pSinkReaction, nullptr);
    EXPECT_FLOAT_EQ(creature->m_pSinkReaction->m_fDepthLimit, 2.5f);

    // A reaction with an animation queues it as an entry of kind 65, outside the queue's own kinds.
    CCreature* fighter = m_Creatures[2];
    fighter->SetHealthBase(40);
    fighter->SetHealth(40);
    fighter->m_bInCombat = 1;
    fighter->m_pKnockback->m_nSource = m_pPlayer->GetObjectId();
    ASSERT_NE(fighter->m_pAnimQueue, nullptr);
    auto played = Effect(28, 2);
    played->m_n2DA = kReactionTable;
    EXPECT_EQ(Apply(fighter, *played), 1);
    EXPECT_EQ(fighter->m_pAnimQueue->GetRing().FindKind(65) >= 0 || fighter->m_pAnimQueue->GetCurrentKind() == 65,
              true);
    fighter->m_pAnimQueue->Update();

    CCreature* dead = m_Creatures[1];
    dead->m_pKnockback->m_nSource = m_pPlayer->GetObjectId();
    dead->SetStatus(9, 1, -1, 2.0f);
    EXPECT_EQ(Apply(dead, *reaction), 1);
    EXPECT_FALSE(dead->HasStatus(41));
}

// In a style that allows evasion the evade is queued on the fighter's queue (kind 11) with statuses 27
// and 47; its removal then only clears 47.
TEST_F(StatusEffectsTest, AnEvadeInAnEvadingStyleIsQueued)
{
    CCreature* creature = m_Creatures[0];
    creature->AddStyle(1, 1);
    creature->SetCurrentStyleById(1);
    ASSERT_EQ(creature->GetCurrentStyleId(), 1);
    creature->m_bInCombat = 1;
    auto evade = Effect(22, 1);
    evade->SetObject(0, m_Creatures[3]->GetObjectId());
    EXPECT_EQ(Apply(creature, *evade), 0);
    EXPECT_TRUE(creature->HasStatus(27));
    EXPECT_TRUE(creature->HasStatus(47));
    const float x = creature->GetPosition().x;
    EXPECT_EQ(Remove(creature, *evade), 1);
    EXPECT_FALSE(creature->HasStatus(47));
    EXPECT_FLOAT_EQ(creature->GetPosition().x, x);
}

TEST_F(StatusEffectsTest, CrustAndFlagStatuses)
{
    CCreature* creature = m_Creatures[0];
    auto fixed = Effect(49, 0);
    ASSERT_EQ(Apply(creature, *fixed), 0);
    EXPECT_TRUE(creature->HasStatus(61));
    EXPECT_EQ(Remove(creature, *fixed), 1);
    EXPECT_FALSE(creature->HasStatus(61));

    EXPECT_EQ(Apply(creature, *Effect(2, 1)), 1) << "a crust status needs combat mode";
    EXPECT_EQ(Apply(creature, *Effect(53, 0)), 1);
    EXPECT_TRUE(creature->HasStatus(76)) << "not kept, but the status stays";
    EXPECT_EQ(Apply(creature, *Effect(55, 9)), 1);
    EXPECT_TRUE(creature->HasStatusWithParam(91, 9));

    auto time = Effect(51, 5);
    ASSERT_EQ(Apply(creature, *time), 0);
    EXPECT_TRUE(creature->HasStatus(73));
    EXPECT_FLOAT_EQ(creature->GetAnimationSpeed(), 0.5f);
    EXPECT_EQ(Remove(creature, *time), 1);
    EXPECT_FLOAT_EQ(creature->GetAnimationSpeed(), 1.0f);
    EXPECT_EQ(Apply(creature, *Effect(51, 1)), 1) << "no time factor";
}

} // namespace
