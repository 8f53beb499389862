/*
 * Exercises effects that change a creature's meters, bonuses and settings, by handing them to
 * creatures and reading the result. A test builds an effect from a table row, passes it to the
 * fixture's Give, then checks the creature's values, its effect list and the record of effects
 * that reached the recording handler. Lasting effects are driven on by moving the clock with At
 * and then updating the creature's effect list, in that order. Several of them do their work at a
 * pulse by making further effects of type 13, the stat change, so those are counted in the record
 * rather than in the list. The last group sets up an active henchman first, since assist and boost
 * depend on who sent them.
 */
#include "effecthandlers_fixture.h"

#include "combat/combat.h"
#include "combat/styledescriptor.h"
#include "creatures/cutscenemovequeue.h"

namespace handlertest
{
namespace
{

class MeterHandlerTest : public HandlerTest
{
};

TEST_F(MeterHandlerTest, AStatChangeScalesTheRowAmountAndIsNotKept)
{
    struct Case
    {
        // The row picks the amount, int0 multiplies it and float0 scales it. The health field is
        // what remains after starting from 100.
        int32_t row;
        int32_t int0;
        float float0;
        int32_t health;
    } const cases[] = {
        {kStatTenHealth, 3, 0.5f, 115},    // 10 x 3 x 0.5
        {kStatTenHealth, 3, 0.0f, 130},    // a zero float leaves the scale alone
        {kStatNothing, 3, 0.5f, 100},      // four empty amounts do nothing
        {kStatDamageHealth, 20, 0.0f, 80}, // the apply flag takes the amount off
    };
    CCreature* pCreature = Creature(0);
    for (const Case& c : cases)
    {
        // Health goes back to 100 for each case, so the expected values do not build on one
        // another: the first gives 100 + 15 = 115, the last 100 - 20 = 80.
        pCreature->SetHealth(100);
        CGameEffect* pEffect = Make(kRowStatChange, c.row);
        pEffect->SetInteger(0, c.int0);
        pEffect->SetFloat(0, c.float0);
        Give(pCreature, pEffect);
        EXPECT_EQ(pCreature->GetHealth(), c.health) << "row " << c.row;
        // Type 13 acts at once and must leave nothing in the list, whether or not it changed the
        // health.
        EXPECT_EQ(Listed(pCreature, 13), nullptr);
    }
}

TEST_F(MeterHandlerTest, AStatChangeWithADamageRowReactsUnlessVetoed)
{
    CCreature* pCreature = Creature(0);
    CGameEffect* pEffect = Make(kRowStatChange, kStatDamageReact, Creature(1)->GetObjectId());
    // The spell id is what ends up as the creature's last meter change origin, so 4 is looked for
    // there, not the sender's object id.
    pEffect->m_nSpellId = 4;
    Give(pCreature, pEffect);
    // The creature starts with 200 health and this row takes 5. Status 6 is the reaction that
    // comes with the damage.
    EXPECT_EQ(pCreature->GetHealth(), 195);
    EXPECT_TRUE(pCreature->HasStatus(6));
    EXPECT_EQ(pCreature->m_nLastMeterChangeOrigin, 4);

    CCreature* pVetoed = Creature(2);
    // Status 59 is the veto. It holds back the reaction but not the damage, so health still drops
    // to 195 while status 6 stays away.
    pVetoed->SetStatus(59, 1, -1, 2.0f);
    Give(pVetoed, Make(kRowStatChange, kStatDamageReact));
    EXPECT_EQ(pVetoed->GetHealth(), 195);
    EXPECT_FALSE(pVetoed->HasStatus(6));
}

TEST_F(MeterHandlerTest, AStatChangeFromAScriptedMoveMarksItsOwnReactionPlayed)
{
    CCombat combat;
    combat.Initialize();
    CCutsceneMoveQueue& moves = *combat.GetCutsceneMoves();
    CCreature* pAttacker = Creature(1);
    // A move with a reaction of its own (5) is compared with one that has none (0). Both still
    // make the target react, but only the first has its reaction marked as played.
    for (const int32_t reaction : {5, 0})
    {
        SCOPED_TRACE(reaction);
        moves.Clear();
        moves.Add(pAttacker->GetObjectId(), Creature(0)->GetObjectId(), 0, reaction, -1, 0, 0.0f, 0, 0);
        // Index 0 points at the move just added, which is how the stat change finds the scripted
        // move its sender is carrying out. The queue is cleared on each pass so that this index
        // stays right.
        pAttacker->m_nScriptedMoveIndex = 0;
        Give(Creature(0), Make(kRowStatChange, kStatDamageReact, pAttacker->GetObjectId()));
        EXPECT_TRUE(Creature(0)->HasStatus(6));
        // The move's end then gives the partner no second reaction.
        EXPECT_EQ(moves[0].m_bReactionPlayed, reaction > 0 ? 1 : 0);
    }
    // The index is put back to -1 before the combat shuts down, so the attacker no longer points
    // into that combat's queue.
    pAttacker->m_nScriptedMoveIndex = -1;
    combat.Shutdown();
}

TEST_F(MeterHandlerTest, PercentRestoreBuildsTheRestoreRowOfTheBase)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(50);
    CGameEffect* pEffect = Make(kRowPercentRestore, kStatHealthFlag);
    // The percentage is taken of the full 200 health, not of the current 50: half of 200 is 100,
    // and 50 + 100 gives 150. Half of the current value would have restored just 25.
    pEffect->SetInteger(0, 50);
    Give(pCreature, pEffect);
    // Effect row 9 is the health restore: table-58 row 1 with the amount as its parameter.
    const auto restores = m_pHandler->OfType(13);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].rowIndex, kStatRestoreHealth);
    EXPECT_EQ(restores[0].int0, 100);
    // The effect that is built carries the hostile bit in its subtype even though it restores
    // health.
    EXPECT_NE(restores[0].subtype & CGameEffect::kHostileBit, 0);
    EXPECT_EQ(pCreature->GetHealth(), 150);

    // Nothing for a dying creature.
    m_pHandler->m_aApplied.clear();
    pCreature->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    // This flag is global, so it is raised for the one Give and lowered right after, or it would
    // carry over into later tests.
    g_bForcedEffectApplication = 1;
    Give(pCreature, Make(kRowPercentRestore, kStatHealthFlag));
    g_bForcedEffectApplication = 0;
    EXPECT_TRUE(m_pHandler->OfType(13).empty());
}

TEST_F(MeterHandlerTest, DamageOverTimeHoldsItsStatusesPulsesItsDamageAndRefusesTheSameRowTwice)
{
    CCreature* pCreature = Creature(0);
    CGameEffect* pEffect = Make(kRowDamageOverTime, 1);
    // Only the duration is set by hand. The pulse period, the amount in integer 1 and the three
    // statuses checked below come with applying the row.
    pEffect->m_fDuration = 10.0f;
    Give(pCreature, pEffect);
    CGameEffect* pListed = Listed(pCreature, 3);
    ASSERT_NE(pListed, nullptr);
    EXPECT_FLOAT_EQ(pListed->m_fPulsePeriod, 1.0f);
    EXPECT_EQ(pListed->GetInteger(1), 30);
    EXPECT_TRUE(pCreature->HasStatusWithParam(25, 1));
    EXPECT_TRUE(pCreature->HasStatusWithParam(11, 1));
    EXPECT_TRUE(pCreature->HasStatusWithParam(12, 1));

    CGameEffect* pAgain = Make(kRowDamageOverTime, 1);
    pAgain->m_fDuration = 10.0f;
    // The id is read before Give, because a refused effect must not be touched afterwards.
    // Comparing ids then shows that the effect left in the list is the first one, not a
    // replacement.
    const uint64_t againId = pAgain->m_nId;
    Give(pCreature, pAgain);
    EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 1);
    EXPECT_NE(pCreature->GetEffects()->GetEffectAt(0)->m_nId, againId);

    // 1100 ms is just past the one second period, so a single pulse is due: 200 - 30 = 170.
    At(1100);
    pCreature->GetEffects()->Update(0, 0);
    EXPECT_EQ(pCreature->GetHealth(), 170);
    const auto damage = m_pHandler->OfType(13);
    ASSERT_EQ(damage.size(), 2u); // health and chi
    EXPECT_EQ(damage[0].rowIndex, kStatDamageHealth);
    EXPECT_EQ(damage[0].int0, 30);

    // Taking the effect out of the list must also release all three statuses it held.
    pCreature->GetEffects()->RemoveEffect(Listed(pCreature, 3));
    EXPECT_FALSE(pCreature->HasStatus(25));
    EXPECT_FALSE(pCreature->HasStatus(11));
    EXPECT_FALSE(pCreature->HasStatus(12));
}

TEST_F(MeterHandlerTest, ALethalDamageOverTimePulseStopsOnceTheDeathStrippedItsEffect)
{
    CCreature* pCreature = Creature(0);
    // 20 health is less than the 30 that the first pulse takes, so the health part of that pulse
    // kills.
    pCreature->SetHealth(20);
    CGameEffect* pEffect = Make(kRowDamageOverTime, 1);
    pEffect->m_fDuration = 10.0f;
    Give(pCreature, pEffect);
    ASSERT_NE(Listed(pCreature, 3), nullptr);

    At(1100);
    m_pHandler->m_aApplied.clear();
    // Both the record and the id counter are marked just before the update, so the comparison at
    // the end covers the pulse and nothing earlier.
    const uint64_t nextId = CGameEffect::PeekNextId();
    pCreature->GetEffects()->Update(0, 0);
    // The health damage brought the creature down: it was given the dying effect, whose death stripped
    // the damage over time in the middle of its pulse.
    // Without a body model to play a death on, it is dead at once.
    EXPECT_EQ(m_pHandler->OfType(21).size(), 1u);
    EXPECT_TRUE(pCreature->HasStatus(CCreature::kStatusDead));
    EXPECT_EQ(Listed(pCreature, 3), nullptr);
    // The chi damage after the deadly health damage is never built from the stripped effect: every
    // effect made during the pulse reached its handler, and only one of them changed a meter.
    EXPECT_EQ(m_pHandler->OfType(13).size(), 1u);
    // Each new effect uses up one id. A chi effect that was made but never applied would make the
    // id difference larger than the number of applied effects.
    EXPECT_EQ(CGameEffect::PeekNextId() - nextId, m_pHandler->m_aApplied.size());
}

TEST_F(MeterHandlerTest, APeriodicEffectAppliesItsRowWithTheTextParameterAtEveryPulse)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(100);
    Give(pCreature, Make(kRowPeriodic, 1));
    CGameEffect* pListed = Listed(pCreature, 6);
    ASSERT_NE(pListed, nullptr);
    EXPECT_TRUE(pCreature->HasStatusWithParam(26, 1));
    // The test sets no duration, so the 10 seconds and the immediate pulse flag are filled in when
    // the row is applied.
    EXPECT_FLOAT_EQ(pListed->m_fDuration, 10.0f);
    EXPECT_EQ(pListed->m_bImmediatePulse, 1);

    // Held already: a second one is refused.
    Give(pCreature, Make(kRowPeriodic, 1));
    EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 1);

    // The immediate pulse falls due at the first update, without waiting for a period. The second
    // comes at 1100 ms, so two pulses of 12 raise the health from 100 to 124.
    At(1);
    pCreature->GetEffects()->Update(0, 0);
    At(1100);
    pCreature->GetEffects()->Update(0, 0);
    const auto pulses = m_pHandler->OfType(13);
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].int0, 12);
    EXPECT_EQ(pCreature->GetHealth(), 124);

    pCreature->GetEffects()->RemoveEffect(Listed(pCreature, 6));
    EXPECT_FALSE(pCreature->HasStatus(26));
}

TEST_F(MeterHandlerTest, APlayerBonusLastsForGoodOrUntilItsEffectGoes)
{
    CPlayerCreature* pPlayer = Player();
    const int32_t before = pPlayer->m_nCharm;
    Give(pPlayer, Make(kRowCharm, 3)); // duration type 0: for good
    EXPECT_EQ(pPlayer->m_nCharm, before + 3);
    EXPECT_EQ(Listed(pPlayer, 27), nullptr);

    CGameEffect* pTimed = Make(kRowCharm, 4);
    // Duration type 1 makes the bonus a timed one that is kept in the list and taken back on
    // removal. With 3 already added for good, 4 more makes 7, and removal must return to 3, not to
    // the starting value.
    pTimed->SetDurationType(1);
    pTimed->m_fDuration = 5.0f;
    Give(pPlayer, pTimed);
    EXPECT_EQ(pPlayer->m_nCharm, before + 7);
    pPlayer->GetEffects()->RemoveEffect(Listed(pPlayer, 27));
    EXPECT_EQ(pPlayer->m_nCharm, before + 3);

    // Another creature is refused.
    CCreature* pCreature = Creature(0);
    Give(pCreature, Make(kRowCharm, 5));
    EXPECT_EQ(pCreature->m_nCharm, 0);
}

TEST_F(MeterHandlerTest, FocusSettingsAndPacketsChangeForGood)
{
    CCreature* pCreature = Creature(0);
    auto apply = [&](uint16_t type, float value)
    {
        // The effect is made on the heap because Give takes it over; the tests never delete it.
        CGameEffect* pEffect = new CGameEffect(1);
        pEffect->m_nType = type;
        pEffect->SetFloat(0, value);
        Give(pCreature, pEffect);
    };
    pCreature->SetFocusPackets(4);
    // 4 packets less 10 would be -6, and the count stops at 0.
    apply(35, -10.0f);
    EXPECT_EQ(pCreature->GetFocusPackets(), 0);
    apply(41, 1.5f);
    apply(42, 0.25f);
    // Types 43 and 44 set flags, so the value is turned into 1 or 0 and not copied: 2.0 becomes 1
    // and -1.0 becomes 0. Types 41, 42 and 45 store their floats as given.
    apply(43, 2.0f);
    apply(44, -1.0f);
    apply(45, 0.75f);
    EXPECT_FLOAT_EQ(pCreature->m_FocusMeter.m_fDamage, 1.5f);
    EXPECT_FLOAT_EQ(pCreature->m_FocusMeter.m_fTimeFactor, 0.25f);
    EXPECT_EQ(pCreature->m_FocusMeter.m_bInvulnerable, 1);
    EXPECT_EQ(pCreature->m_FocusMeter.m_bVulnerable, 0);
    EXPECT_FLOAT_EQ(pCreature->m_FocusMeter.m_fDazed, 0.75f);
    EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 0);
}

TEST_F(MeterHandlerTest, AStyleDescriptorModIsTakenBackUnlessPermanent)
{
    CCreature* pCreature = Creature(0);
    pCreature->AddStyle(3, 1);
    ASSERT_EQ(pCreature->FindKnownStyle(3), 0);
    // The reference and the index 0 checked above rely on the style list staying unchanged for the
    // rest of the test.
    CStyleDescriptor& style = *pCreature->m_lstStyles[0];
    const float before = style.m_fAOEMult;
    auto make = [](int32_t durationType)
    {
        CGameEffect* pEffect = new CGameEffect(1);
        pEffect->m_nType = 31;
        pEffect->SetDurationType(durationType);
        pEffect->m_fDuration = 5.0f;
        // The row index selects which multiplier changes, integer 0 names the style (3) and float
        // 0 is the amount added.
        pEffect->m_nRowIndex = CStyleDescriptor::kModAOEMult;
        pEffect->SetInteger(0, 3);
        pEffect->SetFloat(0, 0.5f);
        return pEffect;
    };
    Give(pCreature, make(1));
    EXPECT_FLOAT_EQ(style.m_fAOEMult, before + 0.5f);
    pCreature->GetEffects()->RemoveEffect(Listed(pCreature, 31));
    EXPECT_FLOAT_EQ(style.m_fAOEMult, before);

    // Duration type 2 is permanent: the same 0.5 is added but the effect is not listed, although a
    // duration of 5 seconds is set, so nothing is left to take it back.
    Give(pCreature, make(2));
    EXPECT_FLOAT_EQ(style.m_fAOEMult, before + 0.5f);
    EXPECT_EQ(Listed(pCreature, 31), nullptr);
}

} // namespace
} // namespace handlertest

namespace handlertest
{
namespace
{

// Puts creature 3 into the player's first henchman slot and makes that slot the active one. The
// base setup has to run first, because it provides the player and creatures used here. Creature 1
// stays outside the slots and serves as the wrong sender.
class HenchmanHandlerTest : public HandlerTest
{
protected:
    void SetUp() override
    {
        HandlerTest::SetUp();
        Player()->m_aHenchmen[0] = Creature(3)->GetObjectId();
        Player()->m_nActiveHenchman = 0;
    }
    uint32_t Henchman() { return Creature(3)->GetObjectId(); }
};

TEST_F(HenchmanHandlerTest, AssistAndBoostTakeHoldOnThePlayerOnlyFromTheActiveHenchman)
{
    CPlayerCreature* pPlayer = Player();
    Give(pPlayer, Make(kRowAssist, 1, Creature(1)->GetObjectId()));
    // -1 stands for no assist, both in the value here and in the factor, and removal of the effect
    // must bring both back to it.
    EXPECT_EQ(pPlayer->m_nAssistValue, -1);
    Give(pPlayer, Make(kRowBoost, 1, Creature(1)->GetObjectId()));
    EXPECT_EQ(Listed(pPlayer, 30), nullptr);

    CGameEffect* pAssist = Make(kRowAssist, 1, Henchman());
    pAssist->m_fDuration = 5.0f;
    Give(pPlayer, pAssist);
    EXPECT_EQ(pPlayer->m_nAssistValue, 2);
    EXPECT_FLOAT_EQ(pPlayer->m_fAssistFactor, 1.5f);
    pPlayer->GetEffects()->RemoveEffect(Listed(pPlayer, 33));
    EXPECT_EQ(pPlayer->m_nAssistValue, -1);
    EXPECT_FLOAT_EQ(pPlayer->m_fAssistFactor, -1.0f);

    // An assist on any other creature is refused.
    Give(Creature(0), Make(kRowAssist, 1, Henchman()));
    EXPECT_EQ(Listed(Creature(0), 33), nullptr);
}

TEST_F(HenchmanHandlerTest, ABoostRestoresAtItsPulsesOnlyInCombat)
{
    CPlayerCreature* pPlayer = Player();
    pPlayer->SetHealth(100);
    Give(pPlayer, Make(kRowBoost, 1, Henchman()));
    CGameEffect* pBoost = Listed(pPlayer, 30);
    ASSERT_NE(pBoost, nullptr);
    EXPECT_EQ(pBoost->GetInteger(1), 10);
    EXPECT_FLOAT_EQ(pBoost->m_fPulsePeriod, 1.0f);
    EXPECT_TRUE(pPlayer->HasStatusWithParam(71, 1));

    At(1100);
    pPlayer->GetEffects()->Update(0, 0);
    EXPECT_EQ(pPlayer->GetHealth(), 100) << "out of combat";
    // The pulse at 1100 ms passed with no gain and is not made up for later: after the one at 2200
    // ms health is 110, not 120.
    pPlayer->m_bInCombat = 1;
    At(2200);
    pPlayer->GetEffects()->Update(0, 0);
    EXPECT_EQ(pPlayer->GetHealth(), 110);

    pPlayer->GetEffects()->RemoveEffect(Listed(pPlayer, 30));
    EXPECT_FALSE(pPlayer->HasStatus(71));
}

// Separates what a stat base change leaves behind from what it merely holds. The drunk base goes
// from 10 to 20 and stays there, while the plot flag and status 70 go when the effect is removed.
// The 8 second duration comes with the row, as the test sets none.
TEST_F(MeterHandlerTest, AStatBaseChangeActsOnThePlayerOnlyAndItsFlagAndStatusLastWhileItIsKept)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetDrunkBase(10);
    CGameEffect* pOther = Make(kRowStatBase, 1);
    pOther->SetInteger(0, 2);
    Give(pCreature, pOther);
    EXPECT_EQ(pCreature->GetDrunkBase(), 10) << "only the player's bases change";

    CPlayerCreature* pPlayer = Player();
    pPlayer->SetDrunkBase(10);
    CGameEffect* pEffect = Make(kRowStatBase, 1);
    pEffect->SetInteger(0, 2);
    Give(pPlayer, pEffect);
    EXPECT_EQ(pPlayer->GetDrunkBase(), 20);
    EXPECT_NE(pPlayer->GetFlags() & OBJECT_FLAG_PLOT, 0u);
    EXPECT_TRUE(pPlayer->HasStatus(70));
    CGameEffect* pListed = Listed(pPlayer, 19);
    ASSERT_NE(pListed, nullptr);
    EXPECT_FLOAT_EQ(pListed->m_fDuration, 8.0f);

    pPlayer->GetEffects()->RemoveEffect(pListed);
    EXPECT_EQ(pPlayer->GetFlags() & OBJECT_FLAG_PLOT, 0u);
    EXPECT_FALSE(pPlayer->HasStatus(70));
    EXPECT_EQ(pPlayer->GetDrunkBase(), 20) << "the base change stays";
}

} // namespace
} // namespace handlertest
