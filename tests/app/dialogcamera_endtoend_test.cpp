// The camera through a conversation in the running program on the sample data: the player asks the marsh
// heron to talk, the cutscene camera takes over and its dialog shots hold both the one who speaks and the one
// who listens; when the conversation ends the player camera takes the camera back behind the player.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "scene/camera.h"
#include "story/camerabehaviormanager.h"
#include "story/conversation.h"
#include "story/conversationpanels.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class DialogCameraEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CGameObject* Heron() const
    {
        return GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag("cr_heron", 0, 0));
    }

    // Where a character's head is seen: its feet raised by a grown man's height.
    static Vector Head(CGameObject* object) { return object->GetPosition() + Vector{0.0f, 0.0f, 1.6f}; }

    // In front of the camera and inside its picture.
    static ::testing::AssertionResult InView(const ICamera& camera, const Vector& point)
    {
        const Vector screen = camera.WorldToScreen(point, true);
        const float ahead = Vector::Dot(camera.GetForward(), point - camera.GetPosition());
        if (ahead > 0.0f && screen.x > 0.0f && screen.x < 1.0f && screen.y > 0.0f && screen.y < 1.0f)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "at (" << screen.x << ", " << screen.y << "), " << ahead << " ahead";
    }

    // Both heads in the picture, and the camera looking roughly between them (within 30 degrees).
    static ::testing::AssertionResult FramesThePair(const ICamera& camera, CGameObject* a, CGameObject* b)
    {
        if (::testing::AssertionResult seen = InView(camera, Head(a)); !seen)
            return seen << " (the speaker)";
        if (::testing::AssertionResult seen = InView(camera, Head(b)); !seen)
            return seen << " (the listener)";
        Vector toMiddle = (Head(a) + Head(b)) * 0.5f - camera.GetPosition();
        Vector::Normalize(toMiddle);
        const float cosine = Vector::Dot(camera.GetForward(), toMiddle);
        if (cosine > std::cos(30.0f * 0.017453292f))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "looks " << std::acos(cosine) * 57.29578f << " degrees away from the middle of the pair";
    }

    // Where the player camera stands for the player at `distance` behind and `height` above its feet.
    Vector Behind(float distance, float height)
    {
        Vector back = Player()->GetOrientation();
        back.z = 0.0f;
        Vector::Normalize(back);
        return Player()->GetPosition() - back * distance + Vector{0.0f, 0.0f, height};
    }
};

TEST_F(DialogCameraEndToEnd, TheConversationFramesBothSpeakersAndItsEndGivesTheCameraBackToThePlayer)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    ICamera* camera = campaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    CGameObject* heronObject = Heron();
    ASSERT_NE(heronObject, nullptr);
    CGameObject_AI& heron = *heronObject->GetAI();
    Frames(*m_loop, 20);
    ASSERT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer);

    // The player asks to talk; the heron, within reach, receives the conversation event.
    uint32_t heronId = heronObject->GetObjectId();
    CQorString dialog;
    int32_t distance = 2, delay = 0, reach = 0, value = 1, cameraFlag = 0;
    ASSERT_EQ(player->GetAI()->AddAction(AI_ACTION_START_CONVERSATION, AI_GROUP_NEW,
                                         {{AI_PARAM_OBJECT, &heronId},
                                          {AI_PARAM_STRING, &dialog},
                                          {AI_PARAM_INT, &distance},
                                          {AI_PARAM_INT, &delay},
                                          {AI_PARAM_INT, &reach},
                                          {AI_PARAM_INT, &value},
                                          {AI_PARAM_INT, &cameraFlag}}),
              1);
    bool asked = false;
    for (int i = 0; i < 100; ++i)
    {
        asked |= heron.GetDelayedConversation() != 0;
        if (asked && heron.GetDelayedConversation() == 0)
            break;
        Frames(*m_loop, 1);
    }
    ASSERT_TRUE(asked) << "the heron was never asked";
    // The heron answers with its own dialog, whose cutscene hands the camera over.
    g_pAppBase->m_pGuiManager->NewPanel(kConvoEntryPanelType);
    g_pAppBase->m_pGuiManager->NewPanel(kConvoReplyPanelType);
    ASSERT_EQ(heron.StartConversation(player->GetObjectId(), CResRef(), 0, 1), 1);
    CConversation* conversation = heron.GetConversation();
    ASSERT_NE(conversation, nullptr);
    ASSERT_EQ(conversation->m_nCurrentEntry, 1) << "the greeting for a first visit";

    // The cutscene camera has taken over; the greeting's shot looks at the heron, who speaks.
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_TRUE(InView(*camera, Head(heronObject)));

    // The player's reply; the heron's answer gets a shot of its own in the next frame, of the two of them.
    Frames(*m_loop, 1);
    ASSERT_FALSE(conversation->m_OfferedReplies.empty());
    const Vector greetingShot = camera->GetPosition();
    heronObject->ContinueConversation(1, conversation->m_OfferedReplies[0].m_nLinkPosition, 0,
                                      conversation->m_nCurrentEntry);
    Frames(*m_loop, 1);
    ASSERT_EQ(heron.GetConversation(), conversation);
    ASSERT_EQ(conversation->m_nCurrentEntry, 2) << "\"Then mind the reeds.\"";
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_GT(Vector::Length(camera->GetPosition() - greetingShot), 1.0f) << "a new shot";
    EXPECT_TRUE(FramesThePair(*camera, heronObject, player));

    // To the end; then the player camera follows behind the player again.
    for (int i = 0; i < 1200 && heron.GetConversation() != nullptr; ++i)
        Frames(*m_loop, 1);
    ASSERT_EQ(heron.GetConversation(), nullptr);
    EXPECT_EQ(campaign->GetCutsceneDepth(), 0);
    Frames(*m_loop, 2);
    EXPECT_EQ(campaign->GetCameraBehaviorType(), kCameraBehaviorPlayer);
    float gap = Vector::Length(camera->GetPosition() - Behind(5.0f, 2.0f));
    for (int i = 0; i < 60 && gap > 0.01f; ++i)
    {
        Frames(*m_loop, 1);
        const float next = Vector::Length(camera->GetPosition() - Behind(5.0f, 2.0f));
        EXPECT_LE(next, gap + 1e-3f) << "closing in, frame " << i;
        gap = next;
    }
    EXPECT_LT(gap, 0.01f);
    EXPECT_EQ(player->m_pCameraManager->GetRunningType(), kCameraBehaviorPlayer);
}

} // namespace
