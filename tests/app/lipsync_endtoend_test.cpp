// A voiced line with a lip-sync table in the running program on the sample data: on a return visit the
// player walks up to the marsh heron with pushed keys and uses it; its greeting "Back again?" is spoken
// from the conversation's voice bank, the line's lip table plays as a facial track on the heron's body,
// and its head ("head_bob"), eyes ("FBeyeL", "FBeyeR") and jaw move while it talks; when the track has
// faded out the head is back at rest.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "scene/facialtrack.h"
#include "sound/soundcue.h"
#include "story/conversation.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
class LipSyncEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static float HorizontalDistance(CGameObject* a, CGameObject* b)
    {
        const Vector d = a->GetPosition() - b->GetPosition();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    // Degrees between two orientations.
    static float AngleBetween(const Quaternion& a, const Quaternion& b)
    {
        const float dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
        return 2.0f * std::acos(std::min(dot, 1.0f)) * 57.29578f;
    }
    static FacialTrackInstance* FacialTrack(Gob* gob)
    {
        for (AnimationInstance* instance : gob->m_aInstances)
            if (FacialTrackInstance* track = instance->AsFacialTrack())
                return track;
        return nullptr;
    }
    // Holds the key until the player stops closing in or is within `near` of the target.
    void WalkUpTo(SDL_Scancode key, CGameObject* target, float near)
    {
        CPlayerCreature* player = Player();
        PushKey(key, true);
        float previous = HorizontalDistance(player, target);
        for (int i = 0; i < 200; ++i)
        {
            Frames(*m_loop, 1);
            const float now = HorizontalDistance(player, target);
            if (now < near || (i > 3 && now > previous))
                break;
            previous = now;
        }
        PushKey(key, false);
        Frames(*m_loop, 6);
    }
};

TEST_F(LipSyncEndToEnd, TheHeronsVoicedGreetingMovesItsHeadEyesAndJawAndItsHeadComesBackToRest)
{
    BeginNewGame();
    PlayUntilControlled();
    // A return visit: the greeting for it is the voiced one.
    g_pAppBase->m_pCampaign->m_GlobalVariables.SetInt(0, 0, 2);
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    Gob* body = heron->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    Part* head = body->FindPartByName("head_bob");
    Part* eye = body->FindPartByName("FBeyeL");
    Part* jaw = body->FindPartByName("jaw");
    ASSERT_TRUE(head && eye && body->FindPartByName("FBeyeR") && jaw);
    const Quaternion headRest = head->m_pNode->m_qOrientation;

    // The player backs off, walks up to the heron and uses it (the first face button: comma).
    PushKey(SDL_SCANCODE_S, true);
    Frames(*m_loop, 40);
    PushKey(SDL_SCANCODE_S, false);
    Frames(*m_loop, 2);
    WalkUpTo(SDL_SCANCODE_W, heron, 3.0f);
    for (SDL_Scancode side : {SDL_SCANCODE_A, SDL_SCANCODE_D})
        if (HorizontalDistance(Player(), heron) > 3.0f)
            WalkUpTo(side, heron, 3.0f);
    PushKey(SDL_SCANCODE_COMMA, true);
    Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_COMMA, false);
    CGameObject_AI& ai = *heron->GetAI();
    for (int i = 0; i < 60 && ai.GetConversation() == nullptr; ++i)
        Frames(*m_loop, 1);
    ASSERT_NE(ai.GetConversation(), nullptr) << "the use key started the heron's conversation";
    EXPECT_EQ(ai.GetConversation()->m_nCurrentEntry, 0) << "the greeting of a return visit";
    EXPECT_EQ(std::string(ai.m_VoiceCue.GetName().CStr()), "hg_back") << "the line's voice-over";

    // While the line plays: the track of its 45 keys (30 a second) runs on the body, and the parts move.
    bool tracked = false;
    float headTurn = 0.0f;
    float eyeTurn = 0.0f;
    float jawTurn = 0.0f;
    const Quaternion eyeRest = eye->m_pNode->m_qOrientation;
    const Quaternion jawRest = jaw->m_pNode->m_qOrientation;
    for (int i = 0; i < 120; ++i)
    {
        Frames(*m_loop, 1);
        if (FacialTrackInstance* track = FacialTrack(body))
        {
            tracked = true;
            EXPECT_EQ(track->count, 45);
            EXPECT_NEAR(track->duration, 1.5f, 1e-4f);
            headTurn = std::max(headTurn, AngleBetween(head->m_qOrientation, headRest));
            eyeTurn = std::max(eyeTurn, AngleBetween(eye->m_qOrientation, eyeRest));
            jawTurn = std::max(jawTurn, AngleBetween(jaw->m_qOrientation, jawRest));
        }
    }
    ASSERT_TRUE(tracked) << "the line's lip table played on the heron's face";
    // The table turns the head by up to 10 degrees and the eyes by up to 8; the strongest visemes open
    // the jaw by most of the talk library's 20 degrees.
    EXPECT_GT(headTurn, 4.0f);
    EXPECT_GT(eyeTurn, 3.0f);
    EXPECT_GT(jawTurn, 5.0f);

    // The track ends and fades out: the head has come back to its rest but for the last fading step.
    EXPECT_EQ(FacialTrack(body), nullptr);
    EXPECT_LT(AngleBetween(head->m_qOrientation, headRest), headTurn * 0.3f);
}
} // namespace
