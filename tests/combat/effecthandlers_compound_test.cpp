/*
 * Applies effects that spawn, delay or repeat other effects to creatures, and checks what arrives
 * on whom and when. Make builds an effect from a definition row and a parameter, often a row of
 * that type's own table, and Give puts it on a creature through the real effect list. The recorder
 * notes an apply before passing it on, so instant effects that never stay listed can still be
 * examined. Time stands still until At sets both clocks, and due work happens only when the
 * creature's Update runs, so timed checks call At first and Update second.
 */
#include "effecthandlers_fixture.h"

namespace handlertest
{
namespace
{

class CompoundHandlerTest : public HandlerTest
{
protected:
    // The health restores (stat changes of row 1) that reached the object.
    std::vector<RecordingHandler::Applied> RestoresOf(const CGameObject* pObject) const
    {
        std::vector<RecordingHandler::Applied> found;
        // Type 13 is the stat change. Definition row 9 is of this type and names stat row 1, so
        // whatever the sample tables spawn through row 9 is found here, with its amount in int0.
        for (const auto& applied : m_pHandler->OfType(13))
        {
            if (applied.objectId == pObject->GetObjectId() && applied.rowIndex == kStatRestoreHealth)
                found.push_back(applied);
        }
        return found;
    }
};

TEST_F(CompoundHandlerTest, ABurstAtSpeedTenReachesACreatureTwentyFiveUnitsAwayAfterTwoAndAHalfSeconds)
{
    CCreature* pCarrier = Creature(0);
    CCreature* pNear = Creature(1);
    // The carrier stands at 100, so this is 25 units away and inside the radius of 30. At 10 units
    // a second the effect is due after 2500 ms, and the two clock readings below lie 100 ms on
    // either side of that.
    pNear->GetPositional()->SetPosition(Vector{125.0f, 0.0f, 0.0f});
    Give(pCarrier, Make(kRowAreaBurst, 1, Creature(3)->GetObjectId()));

    EXPECT_EQ(pNear->GetEffects()->GetDelayedCount(), 1);
    // "IncludeApplier" 0: the carrier never gets it, however long it waits.
    EXPECT_EQ(pCarrier->GetEffects()->GetDelayedCount(), 0);
    At(2400);
    pNear->GetEffects()->Update(0, 0);
    EXPECT_TRUE(RestoresOf(pNear).empty());
    At(2600);
    pNear->GetEffects()->Update(0, 0);
    const auto restores = RestoresOf(pNear);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].int0, 7);
    // The spread effect is credited to the carrier, not to Creature(3), which created the burst.
    EXPECT_EQ(restores[0].creator, pCarrier->GetObjectId());
    // Spread by a burst: origin code 1.
    EXPECT_EQ(restores[0].subtype & 0x18, 0x08);
    // Creatures and the player out of the radius get nothing.
    EXPECT_EQ(Creature(2)->GetEffects()->GetDelayedCount(), 0);
    EXPECT_EQ(Player()->GetEffects()->GetDelayedCount(), 0);
}

TEST_F(CompoundHandlerTest, ABurstWithoutSpeedDelaysUniformlyBetweenItsMinimumAndMaximum)
{
    CCreature* pCarrier = Creature(0);
    // The delay is random, so the bounds are checked over twenty draws. Table row 2 includes the
    // carrier, and the others stand at least 100 units off, beyond the radius of 30.
    for (int i = 0; i < 20; ++i)
    {
        Give(pCarrier, Make(kRowAreaBurst, 2, Creature(3)->GetObjectId()));
        ASSERT_EQ(pCarrier->GetEffects()->GetDelayedCount(), 1);
        uint32_t day = 0;
        uint32_t ms = 0;
        pCarrier->GetEffects()->m_aDelayed[0]->GetDueTime(day, ms);
        EXPECT_EQ(day, kStartDay);
        EXPECT_GE(ms, kStartMs + 1000);
        EXPECT_LE(ms, kStartMs + 2000);
        // Empties the queue again, so that entry 0 in the next round is the new effect and the
        // count is 1 once more.
        pCarrier->GetEffects()->RemoveEffectById(pCarrier->GetEffects()->m_aDelayed[0]->m_nId, 0);
    }
}

TEST_F(CompoundHandlerTest, ThePlayerJoinsABurstOnlyWhenItDidNotMakeItOrTheApplierIsIncluded)
{
    CCreature* pCarrier = Creature(0);
    // Ten units from the carrier, well inside the radius, so distance cannot be what keeps the
    // player out. At speed 10 the effect takes a second to arrive and therefore shows up as
    // delayed.
    Player()->GetPositional()->SetPosition(Vector{110.0f, 0.0f, 0.0f});
    Give(pCarrier, Make(kRowAreaBurst, 1, Player()->GetObjectId()));
    EXPECT_EQ(Player()->GetEffects()->GetDelayedCount(), 0);
    Give(pCarrier, Make(kRowAreaBurst, 1, Creature(3)->GetObjectId()));
    EXPECT_EQ(Player()->GetEffects()->GetDelayedCount(), 1);
}

TEST_F(CompoundHandlerTest, ACompoundEffectWhoseCheckedMeterIsEmptyAppliesNeither)
{
    CCreature* pTarget = Creature(0);
    CCreature* pAttacker = Creature(1);
    // Table row 1 checks meter 1, the chi, and an empty one blocks the attacker's gain as well as
    // the target's loss.
    pTarget->SetChi(0.0f, 1);
    CGameEffect* pEffect = Make(kRowCompound, 1, pAttacker->GetObjectId());
    Give(pTarget, pEffect);
    EXPECT_TRUE(m_pHandler->OfType(13).empty());

    // Without a meter to check both sides get theirs: the target's damage row, the attacker's restore row.
    pAttacker->SetHealth(100);
    CGameEffect* pAlways = Make(kRowCompound, 2, pAttacker->GetObjectId());
    // Integer 0 is the amount for both sides, and it must be set before the effect is given: the
    // target goes from 200 to 190, the attacker from 100 to 110.
    pAlways->SetInteger(0, 10);
    Give(pTarget, pAlways);
    EXPECT_EQ(pTarget->GetHealth(), 190);
    EXPECT_EQ(pAttacker->GetHealth(), 110);
}

TEST_F(CompoundHandlerTest, ABundleAppliesItsTriplesAndItsTemporaryEffectsKeepEachOther)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(100);
    // The third triple of this row is empty and the fourth restores 4 health, so a gap is skipped
    // and does not end the bundle. The restore is instant, which leaves the two markers as the
    // only listed effects.
    CGameEffect* pEffect = Make(kRowBundle, 1);
    pEffect->m_fDuration = 6.0f;
    Give(pCreature, pEffect);
    const auto markers = m_pHandler->OfType(31);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 2);
    EXPECT_EQ(pCreature->GetHealth(), 104);
    // A triple without a duration of its own takes the bundle's 6 seconds, while the second one
    // carries its 2.5 as an override.
    EXPECT_FLOAT_EQ(markers[0].duration, 6.0f);
    EXPECT_FLOAT_EQ(markers[1].overrideDuration, 2.5f);
    EXPECT_EQ(pCreature->GetEffects()->m_bNoReplacement, 0);

    // The same marker row twice is one running effect: the creature extends it rather than adding a second.
    m_pHandler->m_aApplied.clear();
    CCreature* pOther = Creature(1);
    CGameEffect* pTwice = Make(kRowBundle, 2);
    pTwice->m_fDuration = 6.0f;
    Give(pOther, pTwice);
    EXPECT_EQ(m_pHandler->OfType(31).size(), 1u);
    EXPECT_EQ(pOther->GetEffects()->GetEffectCount(), 1);
}

TEST_F(CompoundHandlerTest, ADelayedEffectParksItsRowForItsDelay)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(100);
    // The table row holds definition row 9, an amount of 6 and a delay of 1.5 s, so the clock is
    // read at 1400 and 1600 ms and health ends at 100 + 6.
    Give(pCreature, Make(kRowDelayed, 1));
    EXPECT_EQ(pCreature->GetEffects()->GetDelayedCount(), 1);
    At(1400);
    pCreature->GetEffects()->Update(0, 0);
    EXPECT_EQ(pCreature->GetHealth(), 100);
    At(1600);
    pCreature->GetEffects()->Update(0, 0);
    EXPECT_EQ(pCreature->GetHealth(), 106);
}

TEST_F(CompoundHandlerTest, AnOnExpireEffectAppliesItsRowWithTheParsedTextWhenRemoved)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(100);
    // The parameter is the definition row to apply at the end, and string 0 is parsed as its
    // amount: 100 + 12 = 112.
    CGameEffect* pEffect = Make(kRowOnExpire, 9);
    pEffect->m_fDuration = 5.0f;
    pEffect->SetString(0, CQorString("12"));
    Give(pCreature, pEffect);
    ASSERT_NE(Listed(pCreature, 17), nullptr);
    EXPECT_TRUE(RestoresOf(pCreature).empty());

    // The clock has not moved, so the removal itself sets off the row, not the running out of the
    // 5 seconds.
    pCreature->GetEffects()->RemoveEffect(Listed(pCreature, 17));
    const auto restores = RestoresOf(pCreature);
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0].int0, 12);
    EXPECT_EQ(pCreature->GetHealth(), 112);
}

TEST_F(CompoundHandlerTest, AHeartbeatWithoutAStatSpawnsItsEffectAtTheFirstPulseAndEnds)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(100);
    Give(pCreature, Make(kRowHeartbeat, 1));
    CGameEffect* pListed = Listed(pCreature, 23);
    ASSERT_NE(pListed, nullptr);
    // The -1 comes from the heartbeat table's duration column. The effect still leaves after one
    // pulse, because its row names no meter to keep it going.
    EXPECT_FLOAT_EQ(pListed->m_fDuration, -1.0f);
    At(1100);
    pCreature->GetEffects()->Update(0, 0);
    EXPECT_EQ(pCreature->GetHealth(), 103);
    EXPECT_EQ(Listed(pCreature, 23), nullptr);
}

TEST_F(CompoundHandlerTest, ALethalHeartbeatStopsOnceTheDeathStrippedItsEffect)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(40);
    // Table row 2 deals 50 through definition row 21, more than the 40 health left, and watches
    // meter 0, the health. That definition row is not the effect type 21 counted below, which is
    // the dying effect.
    Give(pCreature, Make(kRowHeartbeat, 2));
    ASSERT_NE(Listed(pCreature, 23), nullptr);
    At(1100);
    pCreature->GetEffects()->Update(0, 0);
    // Its 50 damage gave the creature the dying effect, and the death stripped the heartbeat before it read
    // its meter: the meter's running out marks nothing.
    // Without a body model to play a death on, it is dead at once.
    EXPECT_EQ(m_pHandler->OfType(21).size(), 1u);
    EXPECT_TRUE(pCreature->HasStatus(CCreature::kStatusDead));
    EXPECT_EQ(Listed(pCreature, 23), nullptr);
    EXPECT_FALSE(pCreature->HasStatus(96));
}

TEST_F(CompoundHandlerTest, RowsOutsideTheirTablesChangeNothing)
{
    CCreature* pCreature = Creature(0);
    pCreature->SetHealth(100);
    const int32_t effectRows[] = {kRowStatChange,     kRowDamageOverTime, kRowPeriodic,
                                  kRowPercentRestore, kRowAreaBurst,      kRowCompound,
                                  kRowBundle,         kRowDelayed,        kRowHeartbeat};
    for (int32_t effectRow : effectRows)
    {
        // One row past the end of the tables and one negative, tried for each effect.
        for (int32_t row : {999, -5})
        {
            m_pHandler->m_aApplied.clear();
            Give(pCreature, Make(effectRow, row, Creature(1)->GetObjectId()));
            // The one apply is the outer effect itself, so a count above 1 would mean that
            // something was spawned from a row that does not exist.
            EXPECT_EQ(m_pHandler->m_aApplied.size(), 1u)
                << "effect row " << effectRow << ", table row " << row;
            EXPECT_EQ(pCreature->GetEffects()->GetEffectCount(), 0) << "effect row " << effectRow;
            EXPECT_EQ(pCreature->GetEffects()->GetDelayedCount(), 0) << "effect row " << effectRow;
        }
    }
    EXPECT_EQ(pCreature->GetHealth(), 100);
}

} // namespace
} // namespace handlertest

namespace handlertest
{
namespace
{

TEST_F(CompoundHandlerTest, ATransformFreezesTheAreaUntilItsEndEffectComesAfterTheDelay)
{
    CCreature* pCreature = Creature(0);
    CGameEffect* pEffect = Make(kRowTransform, 1);
    // Integer 1 comes back as the parameter of status 31, which lasts only until the delayed end
    // effect arrives.
    pEffect->SetInteger(1, 5);
    Give(pCreature, pEffect);
    CGameEffect* pListed = Listed(pCreature, 16);
    ASSERT_NE(pListed, nullptr);
    EXPECT_EQ(pListed->m_bScripted, 1);
    EXPECT_TRUE(pCreature->HasStatus(72));
    EXPECT_TRUE(pCreature->HasStatusWithParam(29, 1));
    EXPECT_TRUE(pCreature->HasStatusWithParam(31, 5));
    EXPECT_EQ(pCreature->GetEffects()->GetDelayedCount(), 1);
    // Only the creature was given the effect, so the player's status shows that the freeze reaches
    // others in the area.
    EXPECT_TRUE(Player()->HasStatus(73)) << "the area stands still";
    ASSERT_EQ(pCreature->m_aTransformations.size(), 1u) << "the creature knows which effect keeps its form";
    EXPECT_EQ(pCreature->m_aTransformations.back().m_nTransformation, pListed->m_nRowIndex);
    EXPECT_EQ(pCreature->m_aTransformations.back().m_nEffectId, pListed->m_nId);

    // The table's delay is 2.0 s, so these readings fall just before and just after it. Updating
    // the creature alone is enough to release the player.
    At(1900);
    pCreature->GetEffects()->Update(0, 0);
    EXPECT_TRUE(Player()->HasStatus(73));
    At(2100);
    pCreature->GetEffects()->Update(0, 0);
    EXPECT_FALSE(Player()->HasStatus(73));
    EXPECT_TRUE(pCreature->HasStatusWithParam(67, 1));
    EXPECT_FALSE(pCreature->HasStatus(31));

    // The end effect left the transform itself listed. Status 29 and the transformation entry go
    // only when that effect is removed.
    pCreature->GetEffects()->RemoveEffect(Listed(pCreature, 16));
    EXPECT_FALSE(pCreature->HasStatus(29));
    EXPECT_TRUE(pCreature->m_aTransformations.empty()) << "the entry goes with its effect";
}

} // namespace
} // namespace handlertest
