// Visual effects on creatures in play: the phases their models' animations give them, holds and
// extensions, type effects and their priority pass, low-gore models, camera shake, rumble reach, effects
// standing in the area, and owners or targets that go while their effects live.
#include "effects_fixture.h"

#include "models/gob.h"
#include "scene/verdaninterface.h"

namespace
{
using namespace effectstest;

using VisualEffectTest = EffectsTest;

TEST_F(VisualEffectTest, AnInstantEffectWithoutImpactLastsOneSecondThenLingersThreeBeforeItGoes)
{
    CCreature* owner = m_Creatures[0];
    // Make takes the owner, the effect id, the instant flag and then the duration in milliseconds.
    // Here the flag is 1, so no duration is passed.
    CVisualEffect* effect = Make(owner, kNoImpact, 1);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->GetModel(), nullptr);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseImpact);
    EXPECT_EQ(effect->GetPhaseTimer(), 1000u);
    EXPECT_TRUE(effect->IsAttached());
    // The model has to join the scene that already holds the owner's body model, or the two would
    // not stand together.
    EXPECT_EQ(effect->GetModel()->GetScene(), owner->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->GetScene());

    Run(Effects(owner), 750);
    EXPECT_FALSE(effect->IsFinished());
    Run(Effects(owner), 250);
    // Finished and removed are separate states. A finished effect stays in the owner's list until
    // its linger timer is spent, and the finishing frame already takes 250 ms off it: 3000 - 250 =
    // 2750.
    EXPECT_TRUE(effect->IsFinished());
    // The 3000 ms of lingering count from the frame that finished the impact.
    EXPECT_EQ(effect->GetLingerTimer(), 2750u);
    // 2750 - 2500 leaves 250 ms, so the effect is still listed here and the next 250 ms remove it.
    // That last check asks the list by id, because the pointer may no longer be valid by then.
    Run(Effects(owner), 2500);
    EXPECT_TRUE(Effects(owner).HasVisualEffect(kNoImpact)) << "still lingering";
    EXPECT_FALSE(effect->IsDone());
    Run(Effects(owner), 250);
    EXPECT_FALSE(Effects(owner).HasVisualEffect(kNoImpact));
}

TEST_F(VisualEffectTest, ADurationEffectPlaysImpactDurationAndCessationFromItsModel)
{
    CCreature* owner = m_Creatures[0];
    // With the instant flag at 0 the effect walks through all three phases: 500 ms of impact, the
    // 1000 ms asked for, then 250 ms of cessation, 1750 ms in total.
    CVisualEffect* effect = Make(owner, kPhases, 0, 1000);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseImpact);
    EXPECT_EQ(effect->GetPhaseTimer(), 500u) << "the impact animation's length";
    Run(Effects(owner), 500);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseDuration);
    EXPECT_EQ(effect->GetPhaseTimer(), 1000u);
    Run(Effects(owner), 1000);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseCessation);
    EXPECT_EQ(effect->GetPhaseTimer(), 250u);
    EXPECT_TRUE(effect->IsDone()) << "a timed duration arms the linger, which has long run out";
    Run(Effects(owner), 250);
    EXPECT_FALSE(Effects(owner).HasVisualEffect(kPhases)) << "so it goes as its cessation ends";

    // Without a "cessation" animation a timed effect stays in its duration until it is ended by force.
    effect = Make(owner, kLoopOnly, 0, 500);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseDuration) << "no impact: straight into the duration";
    // Extending by the duration it already has must be accepted without ending anything. The 5000
    // ms that follow are ten times that duration, which shows that the timer alone does not finish
    // this effect.
    ASSERT_TRUE(effect->Extend(500));
    Run(Effects(owner), 5000);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseDuration);
    EXPECT_FALSE(effect->IsFinished());
    // The forced end has no cessation to play here, so it finishes the effect at once. For
    // kPhases, which has a cessation animation, the same call moves to that phase instead.
    effect->End(1);
    EXPECT_TRUE(effect->IsFinished());
    Run(Effects(owner), 250);
    EXPECT_FALSE(Effects(owner).HasVisualEffect(kLoopOnly));
}

TEST_F(VisualEffectTest, EachCreationOnOneNodeIsAHoldThatNeedsItsOwnEnd)
{
    CCreature* owner = m_Creatures[0];
    // A duration of 0 sets no time limit: after 2000 ms the effect is still in its duration phase
    // and waits for someone to end it.
    CVisualEffect* effect = Make(owner, kPhases, 0, 0);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(Make(owner, kPhases, 0, 0), effect) << "the second creation extends the first";
    EXPECT_EQ(Effects(owner).GetEffectCount(), 1);
    EXPECT_EQ(effect->GetHoldCount(), 2);
    Run(Effects(owner), 2000);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseDuration);

    // The return value counts the effect whose hold was released, even though it goes on playing.
    // A caller can't read a result of 1 as "stopped".
    EXPECT_EQ(Effects(owner).DestroyVisualEffect(kPhases), 1);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseDuration) << "one hold is left";
    EXPECT_FALSE(effect->IsFinished());
    EXPECT_EQ(Effects(owner).DestroyVisualEffect(kPhases), 1);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseCessation);
    // The effect is in its cessation and may still be listed, but an ending effect is passed over,
    // so a surplus call does no harm to it.
    EXPECT_EQ(Effects(owner).DestroyVisualEffect(kPhases), 0) << "nothing unfinished of that id is left";

    // A forced End ends every hold at once; another node, an instant request and an ending effect each
    // get an effect of their own.
    effect = Make(owner, kPhases, 0, 0);
    // This second hold is there so that the forced end below has two holds to clear. An unforced
    // end of one hold would leave the effect in its duration.
    Make(owner, kPhases, 0, 0);
    effect->End(1);
    EXPECT_EQ(effect->GetPhase(), CVisualEffect::kPhaseCessation);
    // No frame runs between this count and the last one, so nothing can be removed meanwhile and
    // the difference is exactly the number of new effects.
    const int32_t before = Effects(owner).GetEffectCount();
    // The effect with the same id and node is in its cessation, so this request can't extend it
    // and starts a new one. The instant request next and the one on the "Hand" node also refuse to
    // share it, which makes three.
    Make(owner, kPhases, 0, 0);
    Make(owner, kPhases, 1);
    EXPECT_EQ(Effects(owner).CreateVisualEffect(kPhases, 0, 3, nullptr, 0.0f, 0, CQorString("Hand"), CQorString(),
                                                Vector()),
              1);
    EXPECT_EQ(Effects(owner).GetEffectCount(), before + 3);
}

TEST_F(VisualEffectTest, ExtendingFollowsThePhase)
{
    CCreature* owner = m_Creatures[0];
    CVisualEffect* effect = Make(owner, kPhases, 0, 1000);
    ASSERT_NE(effect, nullptr);
    // During the impact the phase timer belongs to the impact animation, so extending changes the
    // stored duration: the larger of 1000 and 3000. The phase timer takes it over when the
    // duration phase begins.
    EXPECT_TRUE(effect->Extend(3000));
    EXPECT_EQ(effect->GetDuration(), 3000u) << "impact: the longer duration";
    Run(Effects(owner), 500);
    ASSERT_EQ(effect->GetPhase(), CVisualEffect::kPhaseDuration);
    EXPECT_EQ(effect->GetPhaseTimer(), 3000u);
    // In the duration phase the running timer is what gets extended, again to the larger value:
    // 1000 against the 3000 left keeps 3000.
    EXPECT_TRUE(effect->Extend(1000));
    EXPECT_EQ(effect->GetPhaseTimer(), 3000u) << "never shortened";
    effect->End(0);
    EXPECT_FALSE(effect->Extend(500)) << "ending: the holder makes a new one";
}

TEST_F(VisualEffectTest, TheTypeCellIsExactAndAnMEffectTakesPriorityTwenty)
{
    struct Case
    {
        uint16_t id;
        uint8_t type;
        uint8_t priority;
    };
    // The value 255 stands for no type effect. The lower-case letter ends up there just like an
    // empty type, since the cell is compared with case. The 20 for kTypeM is the one priority here
    // that isn't 0.
    const Case cases[] = {
        {kTypeT, 1, 0}, {kTypeLowerT, 255, 0}, {kTypeE, 2, 0}, {kTypeB, 3, 0},
        {kTypeM, 5, 20}, {kTypeR, 6, 0}, {kTypeNone, 255, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // The effects are left on the same creature from case to case. They don't push each other
        // out, because no two of them compete with a priority above 0.
        CVisualEffect* effect = Make(m_Creatures[1], c.id, 1);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->GetKind(), c.type);
        EXPECT_EQ(effect->GetPriority(), c.priority);
        EXPECT_EQ(effect->IsTypeEffectActive(), c.type != 255);
        EXPECT_EQ(effect->GetTypeEffectState(), c.type != 255 ? 1 : 0);
    }
    // An instant type effect stops after its second, and then the effect is done with.
    Run(Effects(m_Creatures[1]), 1000);
    for (int32_t i = 0; i < Effects(m_Creatures[1]).GetEffectCount(); ++i)
        EXPECT_FALSE(Effects(m_Creatures[1]).GetEffectAt(i)->IsTypeEffectActive());
    // The blur count is static and so shared by all effects. One left over here would upset the
    // test below that expects exactly 1.
    EXPECT_EQ(CVisualEffect::GetMotionBlurCount(), 0) << "the blur was taken back";
}

TEST_F(VisualEffectTest, OnlyTheLowestPriorityOfATypeShowsAndTheOtherReturnsWhenItEnds)
{
    CCreature* owner = m_Creatures[0];
    CVisualEffect* first = Make(owner, kTypeM, 0, 0);
    // The other node keeps this from becoming a second hold on the first effect. New effects are
    // appended, so the second one is found at index 1.
    CVisualEffect* second = Effects(owner).CreateVisualEffect(kTypeM, 0, 3, nullptr, 0.0f, 0, CQorString("Hand"),
                                                               CQorString(), Vector()) != 0
                                ? Effects(owner).GetEffectAt(1)
                                : nullptr;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Losing the priority pass takes the model off its owner and stops the type effect, but the
    // effect stays in the list and can still be ended by id.
    EXPECT_FALSE(first->IsAttached()) << "equal priorities: the later one shows";
    EXPECT_FALSE(first->IsTypeEffectActive());
    EXPECT_TRUE(second->IsAttached());
    EXPECT_TRUE(second->IsTypeEffectActive());

    // Both effects share one id, and a call ends the first unfinished match in list order. Ending
    // the hidden one must not disturb the one that shows; the next call then reaches that one.
    Effects(owner).DestroyVisualEffect(kTypeM); // ends the first listed: the hidden one
    EXPECT_TRUE(second->IsAttached());
    Effects(owner).DestroyVisualEffect(kTypeM);
    EXPECT_FALSE(second->IsTypeEffectActive());

    // A priority-0 type effect shows beside the winner.
    CVisualEffect* plain = Make(owner, kTypeT, 0, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->IsAttached());
    EXPECT_TRUE(plain->IsTypeEffectActive());
}

TEST_F(VisualEffectTest, TheLowGoreModelReplacesTheModelOnlyWhenGoreIsOffAndItIsNamed)
{
    struct Case
    {
        int32_t gore;
        uint16_t id;
        const char* model;
    };
    // With gore on, a named low-gore model is ignored. With gore off it is used if the row names
    // one, and otherwise the normal model stays, so an effect is not left without a model.
    const Case cases[] = {
        {1, kGoreLowModel, "fx_phase"}, {0, kGoreLowModel, "fx_plain"}, {0, kGoreNoLowModel, "fx_phase"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.gore << " " << c.id);
        m_Options.m_nGore = c.gore;
        // Instant requests get an effect of their own each time, so an effect left from an earlier
        // case can't be handed back with the old model.
        CVisualEffect* effect = Make(m_Creatures[2], c.id, 1);
        ASSERT_NE(effect, nullptr);
        ASSERT_NE(effect->GetModel(), nullptr);
        EXPECT_STREQ(effect->GetModel()->GetModelName(), c.model);
    }
}

TEST_F(VisualEffectTest, RumbleReachesThePlayerAsTheRowAndTheOwnerSay)
{
    struct Case
    {
        const char* what;
        uint16_t id;
        bool ownerIsPlayer;
        float distance;
        int32_t playerInCombat;
        int32_t playing;
    };
    // The radius of kRumbleNear lies between the two distances tried, 3 and 9. A radius of 0
    // reaches the player solely as the owner, so even 0.5 away on another creature gives nothing.
    // Out of combat a rumble is refused except for ids 9035 to 9037; 9038 marks the end of that
    // range.
    const Case cases[] = {
        {"within the radius", kRumbleNear, false, 3.0f, 1, 1},
        {"outside the radius", kRumbleNear, false, 9.0f, 1, 0},
        {"radius 0 on another owner", kRumbleNoRadius, false, 0.5f, 1, 0},
        {"radius 0 on the player", kRumbleNoRadius, true, 0.0f, 1, 1},
        {"out of combat: refused", kRumbleNoRadius, true, 0.0f, 0, 0},
        {"9035 out of combat", 9035, true, 0.0f, 0, 1},
        {"9036 out of combat", 9036, true, 0.0f, 0, 1},
        {"9037 out of combat", 9037, true, 0.0f, 0, 1},
        {"9038 out of combat", 9038, true, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rumble state outlives the effects, so it is cleared for each case. Otherwise the
        // count below would include rumbles from earlier ones.
        ResetRumble();
        m_pPlayer->m_bInCombat = c.playerInCombat;
        CCreature* owner = c.ownerIsPlayer ? m_pPlayer : m_Creatures[3];
        owner->GetPositional()->SetPosition(Vector{c.distance, 0.0f, 0.0f});
        if (c.ownerIsPlayer)
            m_pPlayer->GetPositional()->SetPosition(Vector());
        CVisualEffect* effect = Make(owner, c.id, 1);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(Rumble().GetActiveCount(), c.playing);
        Effects(owner).DestroyAll();
    }
    m_pPlayer->m_bInCombat = 0;
}

TEST_F(VisualEffectTest, ShakeTimeKeepsAnEffectUntilItRunsOutUnlessThereIsNoShake)
{
    CCreature* owner = m_Creatures[0];
    CVisualEffect* shake = Make(owner, kShake, 1);
    ASSERT_NE(shake, nullptr);
    // The 400 ms cover the shaking alone. The 100 ms of delay come first and don't count against
    // them, so the first 250 ms leave 400 - 150 = 250.
    EXPECT_EQ(shake->GetShakeDuration(), 400);
    EXPECT_TRUE(shake->IsFinished()) << "no model and no type: finished at once";
    Run(Effects(owner), 250); // 100 ms of delay, then 150 ms of shaking
    EXPECT_EQ(shake->GetShakeDuration(), 250);
    EXPECT_TRUE(Effects(owner).HasVisualEffect(kShake)) << "kept while it shakes";
    // This spends the remaining 250 ms exactly. The effect was finished all along, so the end of
    // the shake is what lets it go.
    Run(Effects(owner), 250);
    EXPECT_FALSE(Effects(owner).HasVisualEffect(kShake));

    // A shake duration without a strength never runs down: it must not keep its effect for ever.
    CVisualEffect* idle = Make(m_Creatures[1], kShakeNoStrength, 1);
    ASSERT_NE(idle, nullptr);
    Run(Effects(m_Creatures[1]), 4000);
    EXPECT_FALSE(Effects(m_Creatures[1]).HasVisualEffect(kShakeNoStrength));
}

TEST_F(VisualEffectTest, AMotionBlurOnThePlayerStartsTheTrailsAndItsEndStopsThem)
{
    CVisualEffect* blur = Make(m_pPlayer, kTypeR, 0, 0);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(CVisualEffect::GetMotionBlurCount(), 1);
    EXPECT_FLOAT_EQ(GetFocusTrailStrength(), 0.75f);
    blur->End(1);
    EXPECT_EQ(CVisualEffect::GetMotionBlurCount(), 0);
    // End has already given the blur back. A second removal must do nothing, or the shared count
    // would go negative and a later blur would not bring it to 1.
    blur->RemoveMotionBlur();
    EXPECT_EQ(CVisualEffect::GetMotionBlurCount(), 0) << "never below 0";
}

TEST_F(VisualEffectTest, UnknownIdsAndMissingModelsAreHandled)
{
    // The capture has to exist before the effect is requested, since the warning is raised during
    // that call.
    worldtest::WarningCapture warnings;
    EXPECT_EQ(Make(m_Creatures[0], kUnknown, 1), nullptr);
    EXPECT_EQ(Effects(m_Creatures[0]).GetEffectCount(), 0);
    EXPECT_TRUE(warnings.Holds("No row for visual effect 999"));

    // An effect without a model and without a type effect is finished at once and goes.
    CVisualEffect* bare = Make(m_Creatures[0], kNoModel, 1);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->IsFinished());
    Run(Effects(m_Creatures[0]), 250);
    EXPECT_FALSE(Effects(m_Creatures[0]).HasVisualEffect(kNoModel));
}

// An effect ended before it ever started still goes: it lingers like an ended one instead of waiting for a
// phase that never comes.
TEST_F(VisualEffectTest, AnEffectEndedBeforeItStartedBecomesRemovable)
{
    // This effect is built directly and is not in the creature's list. The test therefore updates
    // it by hand and asks IsRemovable, as no list would drop it.
    CVisualEffect effect(&Effects(m_Creatures[0]));
    ASSERT_TRUE(effect.LoadVisualEffect(kPhases, 1, 0, 3, m_Creatures[0]->GetObjectId(), kInvalidObjectId,
                                        CQorString(), CQorString("HeadBone"), Vector(), Vector()));
    effect.End(0);
    EXPECT_TRUE(effect.IsFinished());
    for (int frame = 0; frame < 4 && !effect.IsRemovable(); ++frame)
        effect.Update();
    EXPECT_TRUE(effect.IsRemovable());
}

TEST_F(VisualEffectTest, AreasStandEffectsAtAPointAndRefuseEffectsOnThemselves)
{
    CGameObject_VisualEffects* areaPart = m_pArea->GetVisualEffects();
    ASSERT_NE(areaPart, nullptr);
    // Each kind of owner accepts one of the two creation calls: an area refuses effects attached
    // to itself, and a creature refuses effects placed in an area. Both report this by returning
    // 0.
    EXPECT_EQ(areaPart->CreateVisualEffect(kPhases, 1, 3, nullptr, 0.0f, 0, CQorString(), CQorString(), Vector()), 0);
    EXPECT_EQ(Effects(m_Creatures[0]).CreateVisualEffectInArea(kPhases, 1, 0, 0, 0.0f, Vector()), 0);
    EXPECT_EQ(areaPart->CreateVisualEffectInArea(kNoModel, 1, 0, 0, 0.0f, Vector()), 0)
        << "an area effect without a model loads only when it shakes the camera";

    const Vector point{4.0f, 5.0f, 6.0f};
    ASSERT_EQ(areaPart->CreateVisualEffectInArea(kNoImpact, 1, 0, 0, 90.0f, point), 1);
    CVisualEffect* effect = areaPart->GetEffectAt(0);
    EXPECT_TRUE(effect->IsPlacedInArea());
    EXPECT_EQ(effect->GetTargetId(), kInvalidObjectId);
    EXPECT_EQ(effect->GetPosition(), point);
    ASSERT_NE(effect->GetModel(), nullptr);
    // A turn by 90 degrees about z has sin(45 degrees) = 0.7071 as the z part of its quaternion.
    EXPECT_NEAR(effect->GetModel()->GetOrientation().z, 0.70710678f, 1e-5f) << "90 degrees about z";
    // The area itself is updated here, not its effects part, which shows that an area's own update
    // drives and removes the effects standing in it.
    for (int frame = 0; frame < 16; ++frame)
        m_pArea->Update();
    EXPECT_EQ(areaPart->GetEffectCount(), 0);
}

// An owner that leaves play, or whose object is deleted, takes its effects along: nothing of theirs stays
// in the level-of-detail list, and a beam whose target goes stops reaching for it.
TEST_F(VisualEffectTest, EffectsSurviveTheirOwnerOrTargetGoing)
{
    CCreature* owner = m_Creatures[0];
    CCreature* target = m_Creatures[1];
    CVisualEffect* beam = Make(owner, kTypeB, 0, 0, 3, target);
    ASSERT_NE(beam, nullptr);
    EXPECT_NE(beam->GetBeamModel(), nullptr);
    // The fifth argument is 2 here and 3 for the beam, and it decides who enters the
    // level-of-detail list: the count below is 3, so the beam is not in it.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(Make(owner, kPhases, 1, 0, 2), nullptr);
    EXPECT_EQ(CEffectLodManager::GetCount(), 3);
    CVisualEffect* held = Effects(owner).CreateVisualEffect(kLoopOnly, 0, 3, nullptr, 0.0f, 0, CQorString("Hand"),
                                                             CQorString(), Vector()) != 0
                              ? Effects(owner).GetEffectAt(Effects(owner).GetEffectCount() - 1)
                              : nullptr;
    ASSERT_NE(held, nullptr);

    // The target is deleted from the registry: the beam's owner still updates and ends it.
    ASSERT_EQ(Campaign()->DeleteObject(target->GetObjectId()), OBJECT_LOOKUP_FOUND);
    // Deleting the target takes it out of the registry, so the beam must look it up by id in every
    // update and cope when nothing is found. A kept pointer would dangle once the object is freed.
    Run(Effects(owner), 500);
    beam->End(0);
    Run(Effects(owner), 500);

    // The owner is deleted from the registry: its effects stop where they are.
    ASSERT_EQ(Campaign()->DeleteObject(owner->GetObjectId()), OBJECT_LOOKUP_FOUND);
    // The owner object still exists at this point, which is why its effects can be reached. It
    // just no longer resolves by id, so held stays in its duration and reports the zero position.
    Run(Effects(owner), 500);
    ASSERT_TRUE(Effects(owner).HasVisualEffect(kLoopOnly));
    EXPECT_EQ(held->GetPosition(), Vector()) << "an owner that does not resolve stands nowhere";
    EXPECT_EQ(held->GetPhase(), CVisualEffect::kPhaseDuration);

    // The owner object itself goes: its effects leave the level-of-detail list with it.
    Campaign()->GetList(kObjectTypeCreature)->Free();
    // The pointers in the fixture refer to creatures that were just freed, so they are dropped
    // before anything can use them.
    m_Creatures.clear();
    EXPECT_EQ(CEffectLodManager::GetCount(), 0);
    EXPECT_TRUE(CEffectLodManager::GetEntries().empty());
    // No expectation follows: the call itself has to get through an emptied list without reaching
    // for effects that are gone.
    CEffectLodManager::Trim();
}

} // namespace
