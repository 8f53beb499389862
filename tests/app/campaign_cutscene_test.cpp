// Cutscene mode and the campaign's per-frame duties: nesting, the camera's framing, the suspended
// triggers, the cutscene wait and the player's death.
#include "app/campaign.h"

#include "app/appglobals.h"
#include "app/inputstaterequest.h"
#include "creatures/creature.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_soundsource.h"
#include "objects/iapplication.h"
#include "scene/camera.h"
#include "world/area.h"

#include "app/appfixture.h"
#include "support/mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Ids the tests pass to the panel manager: 22 and 23 together make up the letterbox, and 64 is the
// panel that opens after the player's death.
constexpr int32_t kEntryBar = 22;
constexpr int32_t kReplyBar = 23;
constexpr int32_t kDeathPanel = 64;

// Gives each test a campaign with an active area and a player that are plain members of the
// fixture. The campaign only points at them, so they have to be attached after the base set-up and
// detached before the base tear-down. Nothing is loaded into the area, which is why the camera
// test below finds no ground in it.
class CampaignCutscene : public vesktest::AppFrameFixture
{
protected:
    void SetUp() override
    {
        AppFrameFixture::SetUp();
        m_campaign = m_app->m_pCampaign;
        m_campaign->SetActiveAreaObject(&m_area);
        m_campaign->SetPlayerCreature(&m_player);
        // The camera test computes its start and expected positions from this point; the height of
        // 5 makes the 1.3 added above the player come out at 6.3.
        m_player.SetPosition(Vector{10.0f, 20.0f, 5.0f}, 0);
    }
    void TearDown() override
    {
        // Both pointers are cleared while the app is still up: the fixture owns the area and the
        // player and destroys them itself after TearDown, so the campaign must not still hold them
        // when the app goes.
        m_campaign->SetPlayerCreature(nullptr);
        m_campaign->SetActiveAreaObject(nullptr);
        AppFrameFixture::TearDown();
    }
    CGuiPanelManager& Gui() { return *m_app->m_pGuiManager; }

    CCampaign* m_campaign = nullptr;
    CArea m_area;
    CPlayerCreature m_player{0x28000000u};
};

TEST_F(CampaignCutscene, NestedCutscenesKeepTheLetterboxInputAndHudUntilTheOutermostEnds)
{
    // Kept for comparison, because the outermost end must bring back the state found before the
    // first start and not some fixed one.
    const int32_t inputBefore = m_app->m_nInputState;
    // A heading and an arc of -1 leave the camera alone, so only the depth and the things held by
    // the cutscene are at work here. The 1 in third place is what the secondary count follows, and
    // each start has to be matched by an end with the same 1.
    m_campaign->StartCutscene(kInvalidObjectId, 0, 1, -1.0f, -1.0f, 0);
    m_campaign->StartCutscene(kInvalidObjectId, 0, 1, -1.0f, -1.0f, 0);
    EXPECT_EQ(m_campaign->GetCutsceneDepth(), 2);
    EXPECT_EQ(m_campaign->m_nSecondaryCutsceneCount, 2);

    // Brings the depth from 2 to 1. All that the first start took must still be held, since
    // release is tied to the depth reaching 0.
    m_campaign->EndCutscene(0, 1, 0);
    EXPECT_EQ(m_campaign->GetCutsceneDepth(), 1);
    EXPECT_NE(m_campaign->m_pCutsceneInputToken, nullptr) << "an inner end keeps the input";
    EXPECT_EQ(m_app->m_nInputState, int32_t(kInputStateGui));
    EXPECT_NE(Gui().GetPanel(kEntryBar), nullptr) << "and the letterbox";
    EXPECT_NE(Gui().GetPanel(kReplyBar), nullptr);
    // Only the cutscene's own bits of the mask are compared, so the HUD may be hidden for other
    // reasons without upsetting the test.
    EXPECT_EQ(Gui().GetHudHiddenMask() & kHudHiddenByCutscene, uint32_t(kHudHiddenByCutscene));
    EXPECT_EQ(Gui().GetFloatiesHiddenMask() & kHudHiddenByCutscene, uint32_t(kHudHiddenByCutscene));
    EXPECT_EQ(m_area.GetGroundPilesShown(), 0);

    m_campaign->EndCutscene(0, 1, 0);
    EXPECT_EQ(m_campaign->GetCutsceneDepth(), 0);
    EXPECT_EQ(m_campaign->m_nSecondaryCutsceneCount, 0);
    EXPECT_EQ(m_campaign->m_pCutsceneInputToken, nullptr);
    EXPECT_EQ(m_app->m_nInputState, inputBefore);
    EXPECT_EQ(Gui().GetPanel(kEntryBar), nullptr);
    EXPECT_EQ(Gui().GetPanel(kReplyBar), nullptr);
    EXPECT_EQ(Gui().GetHudHiddenMask() & kHudHiddenByCutscene, 0u);
    EXPECT_EQ(Gui().GetFloatiesHiddenMask() & kHudHiddenByCutscene, 0u);
    EXPECT_EQ(m_area.GetGroundPilesShown(), 1);

    // One end more than there were starts: both counters have to stay at 0, because a depth of -1
    // would make the next cutscene count as already over.
    m_campaign->EndCutscene(0, 1, 0);
    EXPECT_EQ(m_campaign->GetCutsceneDepth(), 0) << "an end outside a cutscene changes nothing";
    EXPECT_EQ(m_campaign->m_nSecondaryCutsceneCount, 0);
}

TEST_F(CampaignCutscene, AConversationOrKeptInputTakesNoInputTokenButTheControlIsHeld)
{
    // The control must exist before the first cutscene starts, since its hold flag is what shows
    // that the player is kept still even when no input token is taken.
    CPlayerControl* control = m_player.StartPlayerControl(m_campaign->GetCamera());
    ASSERT_NE(control, nullptr);
    struct Case
    {
        int32_t conversation;
        int32_t keepInput;
        bool token;
    };
    // The token is expected only when both values are 0: a conversation alone or kept input alone
    // is enough to go without it.
    for (const Case& c : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, false}})
    {
        m_campaign->StartCutscene(kInvalidObjectId, c.conversation, 0, -1.0f, -1.0f, c.keepInput);
        EXPECT_EQ(m_campaign->m_pCutsceneInputToken != nullptr, c.token)
            << "conversation " << c.conversation << ", keep input " << c.keepInput;
        EXPECT_EQ(control->m_bHold, 1);
        // The conversation value of 0 or 1 doubles as the expected depth, as one start adds at
        // most one to it. The end must be given the same value to bring it back to 0.
        EXPECT_EQ(m_campaign->m_nConvCutsceneDepth, c.conversation);
        m_campaign->EndCutscene(c.conversation, 0, 0);
        EXPECT_EQ(control->m_bHold, 0);
        EXPECT_EQ(m_campaign->m_nConvCutsceneDepth, 0);
    }
}

TEST_F(CampaignCutscene, TheCameraIsReframedOnlyOutsideTheArcAndSitsAboveThePlayerWithoutGround)
{
    ICamera* camera = m_campaign->GetCamera();
    const Vector player = m_player.GetPosition();
    struct Case
    {
        float cameraAngle;
        bool moves;
    };
    // Heading 90 with an arc of 60 leaves a camera within 30 degrees of the heading where it is.
    for (const Case& c : {Case{80.0f, false}, Case{10.0f, true}, Case{120.0f, false}, Case{-90.0f, true}})
    {
        // Degrees to radians, the factor being pi / 180.
        const float radians = c.cameraAngle * 0.017453292f;
        // Starts the camera 4 units from the player at the player's own height, in the direction
        // of the tested angle.
        const Vector start = {player.x + 4.0f * std::cos(radians), player.y + 4.0f * std::sin(radians),
                              player.z};
        camera->SetPosition(start);
        // Resets the view, so that the forward vector checked below can only come from the
        // reframing.
        camera->SetOrientation(Quaternion());
        m_campaign->StartCutscene(kInvalidObjectId, 0, 0, 90.0f, 60.0f, 0);
        if (!c.moves)
        {
            EXPECT_TRUE(vesktest::VectorsNear(camera->GetPosition(), start, 1e-5f))
                << "camera at " << c.cameraAngle;
        }
        else
        {
            // The area has no walk mesh: the height query fails and the camera sits 1.3 above the player.
            EXPECT_TRUE(vesktest::VectorsNear(camera->GetPosition(),
                                              (Vector{player.x, player.y + 4.0f, player.z + 1.3f}), 1e-4f))
                << "camera at " << c.cameraAngle;
            // Heading 90 is the positive y axis, so the camera moved to (10, 24, 6.3) must look
            // along negative y to face the player at (10, 20, 5).
            const Vector forward = camera->GetForward();
            EXPECT_NEAR(forward.x, 0.0f, 1e-4f);
            EXPECT_NEAR(forward.y, -1.0f, 1e-4f) << "facing the player";
        }
        m_campaign->EndCutscene(0, 0, 0);
    }

    // Without a heading or an arc the camera is never moved.
    const Vector start = {player.x + 4.0f, player.y, 7.5f};
    for (const auto& [heading, arc] : {std::pair{-1.0f, 60.0f}, std::pair{90.0f, -1.0f}})
    {
        camera->SetPosition(start);
        m_campaign->StartCutscene(kInvalidObjectId, 0, 0, heading, arc, 0);
        EXPECT_TRUE(vesktest::VectorsNear(camera->GetPosition(), start, 1e-5f));
        m_campaign->EndCutscene(0, 0, 0);
    }
}

TEST_F(CampaignCutscene, SuspendedTriggersAddUpAndAreAllReactivatedOnce)
{
    ASSERT_TRUE(m_campaign->AllocateList(0, kObjectTypeTrigger, 4, 0));
    CGameObject* triggers[4];
    for (uint32_t i = 0; i < 4; ++i)
    {
        triggers[i] = m_campaign->GetObjectByIndex(kObjectTypeTrigger, i, true);
        ASSERT_NE(triggers[i], nullptr);
        // The last trigger starts inactive, so that the first suspension finds three to switch off
        // and one to leave alone.
        triggers[i]->SetFlagBits(OBJECT_FLAG_ACTIVE, i != 3 ? 1 : 0);
    }
    m_campaign->SuspendAreaTriggers(0);
    // Only triggers that were active are remembered; the inactive fourth must not be in the list,
    // or reactivation would switch on something that was off before.
    EXPECT_EQ(m_campaign->m_aSuspendedTriggers.GetCount(), 3);
    // Between the two suspensions a script switches one trigger on again.
    triggers[3]->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    // The second call adds the newly active trigger to the three already remembered, giving 4.
    // Replacing the list would lose the first three, and adding them again would give 7.
    m_campaign->SuspendAreaTriggers(0);
    EXPECT_EQ(m_campaign->m_aSuspendedTriggers.GetCount(), 4);
    for (CGameObject* trigger : triggers)
        EXPECT_FALSE(trigger->GetActiveBit());

    // An argument of 1 reactivates the remembered triggers and empties the list, so a later
    // suspension begins from nothing.
    m_campaign->SuspendAreaTriggers(1);
    for (CGameObject* trigger : triggers)
        EXPECT_TRUE(trigger->GetActiveBit());
    EXPECT_EQ(m_campaign->m_aSuspendedTriggers.GetCount(), 0);

    // A suspended trigger that has left the registry is skipped.
    m_campaign->SuspendAreaTriggers(0);
    // The trigger goes away while it is still in the suspended list; reactivation has to pass over
    // it and still reach the ones after it.
    ASSERT_EQ(m_campaign->DeleteObject(triggers[0]->GetObjectId()), OBJECT_LOOKUP_FOUND);
    m_campaign->SuspendAreaTriggers(1);
    EXPECT_FALSE(triggers[0]->GetActiveBit());
    EXPECT_TRUE(triggers[1]->GetActiveBit());
    EXPECT_EQ(m_campaign->m_aSuspendedTriggers.GetCount(), 0);
}

TEST_F(CampaignCutscene, TheSubjectsConversationWaitFollowsTheCutsceneWait)
{
    ASSERT_TRUE(m_campaign->AllocateList(0, kObjectTypeCreature, 2, 0));
    CGameObject* subject = m_campaign->GetObjectByIndex(kObjectTypeCreature, 0, true);
    CGameObject* owner = m_campaign->GetObjectByIndex(kObjectTypeCreature, 1, true);
    ASSERT_TRUE(subject && owner && subject->GetAI());
    CGameObject_AI& ai = *subject->GetAI();

    m_campaign->SetCutsceneWait(1);
    EXPECT_EQ(m_campaign->m_bCutsceneWaitActive, 1u) << "no subject: the wait runs for nobody";
    // Without a subject the release does not clear the flag either, so the test resets it by hand
    // before the part with a subject.
    m_campaign->SetCutsceneWait(0);
    EXPECT_EQ(m_campaign->m_bCutsceneWaitActive, 1u) << "nobody to release";
    m_campaign->m_bCutsceneWaitActive = 0;
    EXPECT_EQ(m_campaign->AddCutsceneObjectWait(), 0u);

    // The first creature becomes the cutscene's subject; the second only stands by, and its cue
    // mask shows what the cutscene does to others in the campaign.
    m_campaign->StartCutscene(subject->GetObjectId(), 0, 0, -1.0f, -1.0f, 0);
    ASSERT_NE(owner->GetSoundSource(), nullptr);
    EXPECT_EQ(owner->GetSoundSource()->GetCueMask(), CCampaign::kCutsceneCueMask) << "the area's voices";
    // The subject owns its own conversation here, which is the condition for the wait to raise its
    // busy count.
    ai.SetConversationOwner(subject->GetObjectId());
    m_campaign->SetCutsceneWait(1);
    EXPECT_EQ(ai.m_nConversationBusy, 1);
    // Adds a second, separate wait to the one from SetCutsceneWait, taking the count from 1 to 2.
    // The return of 0 means that no other owner has to be waited for.
    EXPECT_EQ(m_campaign->AddCutsceneObjectWait(), 0u);
    EXPECT_EQ(ai.m_nConversationBusy, 2);

    // The frame ends the wait once its 2 seconds have passed.
    m_clock.AdvanceMilliseconds(1999);
    m_campaign->UpdateAreaAndRequests();
    EXPECT_EQ(ai.m_nConversationBusy, 2);
    m_clock.AdvanceMilliseconds(1);
    m_campaign->UpdateAreaAndRequests();
    EXPECT_EQ(m_campaign->m_bCutsceneWaitActive, 0u);
    // The timeout gives back only the one count that SetCutsceneWait took; the count from
    // AddCutsceneObjectWait remains.
    EXPECT_EQ(ai.m_nConversationBusy, 1);
    m_campaign->SetCutsceneWait(0);
    EXPECT_EQ(ai.m_nConversationBusy, 1) << "no wait running";

    // Another object's conversation: its owner is named and the subject waits no more.
    ai.SetConversationOwner(owner->GetObjectId());
    EXPECT_EQ(m_campaign->AddCutsceneObjectWait(), owner->GetObjectId());
    m_campaign->SetCutsceneWait(1);
    EXPECT_EQ(ai.m_nConversationBusy, 1);
    // Sets the count to 0 while a wait is running, so the release has nothing left to take away
    // and must not go to -1.
    ai.m_nConversationBusy = 0;
    m_campaign->SetCutsceneWait(0);
    EXPECT_EQ(ai.m_nConversationBusy, 0) << "never below 0";
    m_campaign->EndCutscene(0, 0, 0);
    // A mask of -1 has every bit set: the end of the cutscene lifts the limit on the cues again.
    EXPECT_EQ(owner->GetSoundSource()->GetCueMask(), -1);
}

TEST_F(CampaignCutscene, TheDeathPanelOpensSixtyThreeFramesAfterDeathWhateverTheFrameTime)
{
    // A known start value for the counter the sequence measures by: death at 1000 puts the panel
    // at 1063.
    g_nFrameCount = 1000;
    m_campaign->StartPlayerDeathSequence();
    EXPECT_EQ(m_campaign->GetCutsceneDepth(), 1);
    EXPECT_EQ(m_campaign->m_nConvCutsceneDepth, 1);
    // A cutscene started meanwhile is ended with the death one.
    m_campaign->StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    for (int frame = 1; frame <= 63; ++frame)
    {
        ++g_nFrameCount;
        // Alternates long and tiny frame times, about 8 seconds over the 63 frames. A sequence
        // that added up seconds instead of counting frames would have to hit frame 63 by chance.
        m_app->m_fFrameTime = frame % 2 ? 0.25f : 0.0001f;
        m_campaign->UpdateAreaAndRequests();
        if (frame < 63)
        {
            ASSERT_EQ(Gui().GetPanel(kDeathPanel), nullptr) << "frame " << frame;
        }
    }
    EXPECT_NE(Gui().GetPanel(kDeathPanel), nullptr);
    EXPECT_EQ(m_campaign->m_bDeathSequencePending, 0u);
    EXPECT_EQ(m_campaign->GetCutsceneDepth(), 0);
    // The game is to pause behind the panel, but without asking for the pause menu, which would
    // compete with it.
    EXPECT_EQ(m_app->m_bRequestedPause, 1);
    EXPECT_EQ(m_app->m_bRequestedPauseMenu, 0);
    // With the panel removed, one more frame shows that the cleared pending flag, and not the
    // panel's presence, keeps it from opening again.
    Gui().DeletePanel(kDeathPanel);
    ++g_nFrameCount;
    m_campaign->UpdateAreaAndRequests();
    EXPECT_EQ(Gui().GetPanel(kDeathPanel), nullptr) << "once";
}

TEST_F(CampaignCutscene, StoppingThePartnerRestsItsFaceUnlessItIsDownAndForgetsIt)
{
    ASSERT_TRUE(m_campaign->AllocateList(0, kObjectTypeCreature, 2, 0));
    CCreature* standing = m_campaign->GetObjectByIndex(kObjectTypeCreature, 0, true)->AsCreature();
    CCreature* dying = m_campaign->GetObjectByIndex(kObjectTypeCreature, 1, true)->AsCreature();
    ASSERT_TRUE(standing && dying);
    dying->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    for (CCreature* creature : {standing, dying})
    {
        // Any value other than the resting 0 serves, as it makes a reset visible on one creature
        // and its absence on the other.
        creature->m_nEmotion = 3;
        m_campaign->SetConversationPartnerId(creature->GetObjectId());
        m_campaign->StopConversationPartner(342);
        // The partner is forgotten in both cases; being down spares only the face.
        EXPECT_EQ(m_campaign->GetConversationPartnerId(), kInvalidObjectId);
    }
    EXPECT_EQ(standing->m_nEmotion, 0) << "back to the resting face";
    EXPECT_EQ(dying->m_nEmotion, 3) << "a dying creature keeps its face";
    m_campaign->StopConversationPartner(342);
    EXPECT_EQ(m_campaign->GetConversationPartnerId(), kInvalidObjectId) << "no partner: nothing to stop";
}

} // namespace
