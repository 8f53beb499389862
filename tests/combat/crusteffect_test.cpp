// Crust effects: their elements built from the crust table's node columns, the phases and timers, the
// same crust asked for again, postponing and resuming, rumble, colour ramps, the level of detail, bad rows
// and owners that go while their crusts live.
#include "effects_fixture.h"

#include "models/gob.h"

namespace
{
using namespace effectstest;

class CrustEffectTest : public EffectsTest
{
protected:
    // Reads the creature itself, so the index has to lie inside m_Creatures, and an id needed
    // after that list is cleared must be saved beforehand.
    uint32_t Id(int index) const { return m_Creatures[size_t(index)]->GetObjectId(); }
    // Runs the crust list by `ms` in frames of 250 ms.
    static void RunCrusts(int32_t ms)
    {
        // Rounds up to whole frames: 600 would run three of them, 750 ms in all, while zero or a
        // negative span runs none.
        for (int32_t t = 0; t < ms; t += 250)
            CCrustEffect::UpdateAll(0.25f);
    }
};

TEST_F(CrustEffectTest, ElementsHangFromTheNodesTheRowNamesAndTheRestAreDropped)
{
    // The fourth argument is the crust's timer in milliseconds, with -2 for one held until ended.
    // The third is its level-of-detail class.
    CCrustEffect* crust = CCrustEffect::Create(kCrustRowGlow, Id(0), 0, -2, 1, 0, 1);
    ASSERT_NE(crust, nullptr);
    ASSERT_EQ(crust->GetElementCount(), 1) << "the body has no \"NoSuchNode\"";
    const CCrustElement* element = crust->GetElement(0);
    EXPECT_EQ(element->m_sNodeName, CQorString("HeadBone"));
    ASSERT_NE(element->m_pModel, nullptr);
    Gob* body = m_Creatures[0]->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    EXPECT_EQ(element->m_pModel->GetScene(), body->GetScene());
    // The fifth argument is the attach flag, which gives mode 2 here. The plain crust below passes
    // 0 there and 1 as the sixth, and gets mode 1.
    EXPECT_EQ(crust->GetAttachMode(), 2);
    // Zero is a real pattern and not a missing one: a crust of this same row starts a rumble in
    // the rumble test further down.
    EXPECT_EQ(element->m_nRumblePattern, 0);
    EXPECT_EQ(element->m_RampName, CResRef("ramp_red"));

    CCrustEffect* plain = CCrustEffect::Create(kCrustRowPlain, Id(0), 0, -2, 0, 1, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->GetElementCount(), 1);
    EXPECT_EQ(plain->GetElement(0)->m_sNodeName, CQorString("Hand"));
    EXPECT_EQ(plain->GetElement(0)->m_nMaterialRow, 0);
    EXPECT_FALSE(plain->IsPostponeable());
    EXPECT_EQ(plain->GetAttachMode(), 1) << "no attach flag, a source";

    CCrustEffect* bad = CCrustEffect::Create(kCrustRowBadModel, Id(1), 0, -2, 1, 0, 1);
    ASSERT_NE(bad, nullptr) << "a crust runs without the elements it could not make";
    EXPECT_EQ(bad->GetElementCount(), 0);
}

TEST_F(CrustEffectTest, CrustsAreRefusedForBadRowsMissingTablesAndOwnersOutOfPlay)
{
    // Has to exist before the first refused call, since the messages are checked only after the
    // whole loop.
    worldtest::WarningCapture warnings;
    struct Case
    {
        const char* what;
        int32_t row;
        uint32_t owner;
    };
    // Rows 0 and 1 are refused although they lie inside the table, so the lowest usable row is 2.
    // The last two cases use a good row, which leaves the owner as the only reason to refuse.
    const Case cases[] = {
        {"row 0", 0, Id(0)},
        {"row 1", 1, Id(0)},
        {"a row past the table", kCrustRowCount, Id(0)},
        {"a negative row", -5, Id(0)},
        {"no owner", kCrustRowPlain, kInvalidObjectId},
        {"an area owner", kCrustRowPlain, m_pArea->GetObjectId()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CCrustEffect::Create(c.row, c.owner, 0, -2, 1, 0, 1), nullptr);
    }
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
    // The number comes from the past-the-end case, so this text must change along with
    // kCrustRowCount.
    EXPECT_TRUE(warnings.Holds("no crust row 42"));

    // Comes last because no crust can be made once the rules are gone. The row and owner that
    // follow are good ones, so only the absent table can cause the refusal.
    m_pRules->Shutdown();
    EXPECT_EQ(CCrustEffect::Create(kCrustRowPlain, Id(0), 0, -2, 1, 0, 1), nullptr);
    EXPECT_TRUE(warnings.Holds("CCrustEffect::Create(): Could Not load visualcrusts.2da"));
}

TEST_F(CrustEffectTest, ACrustRunsItsPhasesAndItsTimer)
{
    CCrustEffect* crust = CCrustEffect::Create(kCrustRowPlain, Id(0), 0, 600, 1, 0, 1);
    ASSERT_NE(crust, nullptr);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseStarted);
    CCrustEffect::UpdateAll(0.25f);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseImpact);
    CCrustEffect::UpdateAll(0.25f);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseDuration) << "its element has no impact to wait for";
    // The timer runs only in the duration phase. The two frames before this left it at 600, and
    // these two take 250 each, leaving 100. The next frame uses that up and the crust turns to its
    // cessation, which lasts one more frame here.
    RunCrusts(500);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseDuration);
    EXPECT_EQ(crust->GetTimer(), 100);
    CCrustEffect::UpdateAll(0.25f);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseCessation);
    CCrustEffect::UpdateAll(0.25f);
    EXPECT_EQ(CCrustEffect::Find(Id(0), kCrustRowPlain), nullptr);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);

    // Held until ended: it stays in its duration however long it runs, and goes once ended.
    crust = CCrustEffect::Create(kCrustRowPlain, Id(0), 0, CCrustEffect::kTimerUntilEnded, 1, 0, 1);
    RunCrusts(60000);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseDuration);
    EXPECT_TRUE(crust->IsHeldUntilEnded());
    // Ending only changes the phase. The crust stays listed and readable until the next update
    // removes it, which is why the checks before that update may still use the pointer.
    CCrustEffect::End(crust);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseCessation);
    EXPECT_EQ(CCrustEffect::Find(Id(0), kCrustRowPlain, true), nullptr) << "skipping ending crusts";
    EXPECT_EQ(CCrustEffect::Find(Id(0), kCrustRowPlain, false), crust);
    RunCrusts(250);
    EXPECT_FALSE(CCrustEffect::IsLive(crust));
    // A kept pointer to a crust that has gone is in no list: ending it again does nothing (it is not
    // deleted a second time).
    CCrustEffect::End(crust);
    CCrustEffect::End(crust, 1);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
}

TEST_F(CrustEffectTest, AskingForTheSameCrustAgainRestartsItWithTheNewTimer)
{
    CCrustEffect* crust = CCrustEffect::Create(kCrustRowGlow, Id(0), 0, CCrustEffect::kTimerUntilEnded, 1, 0, 1);
    ASSERT_NE(crust, nullptr);
    RunCrusts(1000);
    ASSERT_EQ(crust->GetPhase(), CCrustEffect::kPhaseDuration);
    // Owner and row alone identify a crust: the different third argument and timer still lead to
    // the existing object. The finite 1500 replaces the until-ended timer, and the phases start
    // over.
    EXPECT_EQ(CCrustEffect::Create(kCrustRowGlow, Id(0), 3, 1500, 1, 0, 1), crust);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 1);
    EXPECT_EQ(crust->GetTimer(), 1500);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseStarted);
    EXPECT_EQ(crust->GetElementCount(), 1) << "its elements are kept";

    // An ending crust is brought back too; another owner gets its own.
    CCrustEffect::End(crust);
    EXPECT_EQ(CCrustEffect::Create(kCrustRowGlow, Id(0), 3, -2, 1, 0, 1), crust);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseStarted);
    EXPECT_NE(CCrustEffect::Create(kCrustRowGlow, Id(1), 3, -2, 1, 0, 1), crust);
}

TEST_F(CrustEffectTest, PostponedCrustsAreRecreatedFromTheirRowOnResume)
{
    CCrustEffect* glow = CCrustEffect::Create(kCrustRowGlow, Id(0), 0, -2, 1, 0, 1);
    CCrustEffect* plain = CCrustEffect::Create(kCrustRowPlain, Id(0), 0, -2, 1, 0, 1);
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(plain, nullptr);
    // The glowing crust leaves the live list and only a postponed record remains, so its old
    // pointer must not be dereferenced from here on.
    CCrustEffect::Postpone(Id(0));
    EXPECT_EQ(CCrustEffect::GetPostponedCount(), 1);
    EXPECT_FALSE(CCrustEffect::IsLive(glow));
    EXPECT_EQ(plain->GetPhase(), CCrustEffect::kPhaseCessation) << "not postponeable: it ends";
    // Gives the plain crust time to finish its cessation before the resume.
    RunCrusts(500);

    CCrustEffect::Resume(Id(0));
    EXPECT_EQ(CCrustEffect::GetPostponedCount(), 0);
    // The resumed crust has to be looked up by owner and row, as it is not reached through the old
    // pointer. It begins at the started phase but keeps the held-until-ended timer of the one that
    // was postponed.
    CCrustEffect* back = CCrustEffect::Find(Id(0), kCrustRowGlow);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPhase(), CCrustEffect::kPhaseStarted);
    EXPECT_EQ(back->GetElementCount(), 1);
    EXPECT_TRUE(back->IsHeldUntilEnded());
}

TEST_F(CrustEffectTest, AnElementWithoutRadiusRumblesForThePlayerAnywhereAndItsRampComesAndGoes)
{
    // Set before Create, because the rumble and the ramp are expected straight after it, with no
    // frame run in between.
    m_pPlayer->m_bInCombat = 1;
    m_Creatures[2]->GetPositional()->SetPosition(Vector{500.0f, 0.0f, 0.0f});
    CCrustEffect* crust = CCrustEffect::Create(kCrustRowGlow, Id(2), 0, 250, 1, 0, 1);
    ASSERT_NE(crust, nullptr);
    EXPECT_EQ(Rumble().GetActiveCount(), 1);
    ASSERT_EQ(CAmpEffect::GetCount(), 1);
    EXPECT_EQ(CAmpEffect::GetAt(0)->GetRampName(), CResRef("ramp_red"));
    // Eight frames leave room for the started and impact phases, the 250 ms timer and the
    // cessation.
    RunCrusts(2000);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
    EXPECT_EQ(CAmpEffect::GetCount(), 0) << "the ramp goes with its element";
    m_pPlayer->m_bInCombat = 0;
}

TEST_F(CrustEffectTest, TheLevelOfDetailSparesRows19And41AndHidesTheOldestOthers)
{
    struct Case
    {
        int32_t row;
        int32_t lodClass;
        bool registered;
    };
    // Classes 1 and 2 are registered, 0 and 3 are not. Rows 19 and 41 are left out even with class
    // 2, which registers row 20.
    const Case cases[] = {{19, 2, false}, {41, 2, false}, {20, 2, true}, {21, 1, true}, {22, 3, false},
                          {23, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        CCrustEffect* crust = CCrustEffect::Create(c.row, Id(1), c.lodClass, -2, 1, 0, 1);
        ASSERT_NE(crust, nullptr);
        EXPECT_EQ(crust->IsLodRegistered(), c.registered);
    }
    // The player's crusts are never trimmed.
    CCrustEffect* own = CCrustEffect::Create(24, m_pPlayer->GetObjectId(), 1, -2, 1, 0, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->IsLodRegistered());

    // Nine more optional crusts make eleven: the oldest optional one is hidden and loses its models.
    CCrustEffect* oldest = CCrustEffect::Find(Id(1), 20);
    for (int32_t row = 25; row < 34; ++row)
        ASSERT_NE(CCrustEffect::Create(row, Id(2), 1, -2, 1, 0, 1), nullptr);
    EXPECT_EQ(CEffectLodManager::GetCount(), 10);
    EXPECT_TRUE(oldest->IsLodHidden());
    EXPECT_EQ(oldest->GetElementCount(), 0);
    // Row 19 is older than row 20, yet it was never registered and so cannot be chosen.
    EXPECT_FALSE(CCrustEffect::Find(Id(1), 19)->IsLodHidden());
}

// Owners that leave play or are deleted while their crusts live: the crusts end or go, and nothing reads
// the owner afterwards.
TEST_F(CrustEffectTest, CrustsOutliveNoOwner)
{
    CCrustEffect* held = CCrustEffect::Create(kCrustRowGlow, Id(0), 0, -2, 1, 0, 1);
    CCrustEffect* other = CCrustEffect::Create(kCrustRowGlow, Id(1), 2, -2, 1, 0, 1);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(other, nullptr);
    // Deletes the owner by id while its crust is live. The crust is checked after one crust frame,
    // and the other creature's crust must survive that frame.
    ASSERT_EQ(Campaign()->DeleteObject(Id(0)), OBJECT_LOOKUP_FOUND);
    RunCrusts(250);
    EXPECT_FALSE(CCrustEffect::IsLive(held)) << "deleted from play: its crust went";
    EXPECT_NE(CCrustEffect::Find(Id(1), kCrustRowGlow), nullptr);

    // The owner object itself is freed while its crust lives (and is registered for the level of detail).
    EXPECT_TRUE(other->IsLodRegistered());
    // Leaves this owner with one postponed record, and the next line adds a live, registered
    // crust, so both kinds are present when the owner is freed.
    CCrustEffect::Postpone(Id(1));
    CCrustEffect::Create(kCrustRowPlain, Id(1), 2, -2, 1, 0, 1);
    // Saved now because Id() reads the creature, which the next line frees.
    const uint32_t gone = Id(1);
    Campaign()->GetList(kObjectTypeCreature)->Free();
    // The pointers in this list dangle once the creatures are freed.
    m_Creatures.clear();
    RunCrusts(1000);
    EXPECT_EQ(CCrustEffect::Find(gone, kCrustRowPlain), nullptr);
    EXPECT_EQ(CCrustEffect::GetPostponedCount(), 0);
    EXPECT_EQ(CEffectLodManager::GetCount(), 0);
    // The postponed record went with its owner, so there is nothing to bring back.
    CCrustEffect::Resume(gone);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
}

TEST_F(CrustEffectTest, AFireAndForgetCrustStandsInTheAreaRunsAndGoes)
{
    // Built from a model name instead of a table row, hence the row of -1 and the single element.
    CCrustEffect* crust = CCrustEffect::CreateFireAndForget(CResRef("fx_phase"), Vector{1.0f, 2.0f, 0.0f}, 0,
                                                            -1, Vector{0.0f, 1.0f, 0.0f});
    ASSERT_NE(crust, nullptr);
    EXPECT_TRUE(crust->IsPlacedInArea());
    EXPECT_EQ(crust->GetRow(), -1);
    ASSERT_EQ(crust->GetElementCount(), 1);
    EXPECT_EQ(crust->GetElement(0)->m_pModel->GetPosition(), (Vector{1.0f, 2.0f, 0.0f}));
    // Nothing calls End here: the crust has to finish by itself within twelve frames.
    RunCrusts(3000);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
    // A missing model refuses the whole crust here, whereas a table crust lives on without that
    // element. Both counts must be back at zero, so the refused one leaves no object behind.
    EXPECT_EQ(CCrustEffect::CreateFireAndForget(CResRef("fx_missing"), Vector(), 0, -1, Vector()), nullptr);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
    EXPECT_EQ(CCrustEffect::GetExistingCount(), 0);
}

} // namespace
