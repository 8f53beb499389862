// The sample area's skinned character as the player sees it: the real program on the sample data, headless
// on the GL device, after a new game. The reedling's skin follows 18 bones; its idle pose holds the right
// arm up, and the right hand is its eighteenth bone, the one whose rows sit in the palette's upper register
// block. Its raised forearm and hand must show above its shoulder, and nothing where they hang in the bind
// pose, against the same view without it; on the card's skinned programs and with "SkinSW" alike.
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/settingsserializer.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "render/engineservices.h"
#include "scene/camera.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
using vesktest::Picture;
using Colour = std::array<float, 3>;

class SkinnedCharacterEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    // A new game, played until the screen has faded in from black, then a while at 20 ms a frame.
    void StartAndFadeIn()
    {
        ASSERT_NO_FATAL_FAILURE(StartNewGame());
        for (int i = 0; i < 56; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(200));
        for (int i = 0; i < 40; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(20));
        ASSERT_NE(Camera(), nullptr);
    }
    void PlayFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_NO_FATAL_FAILURE(Frame(20));
    }
    void ShootNext(Picture& picture)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "Screen%04d.bmp", ++m_nShots);
        Shoot(*m_loop, picture, name);
    }
    static ICamera* Camera() { return g_pAppBase->m_pCampaign->GetCamera(); }
    static CCreature* CreatureByTag(const char* tag)
    {
        CGameObject* object = GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    static Gob* Body(CCreature* creature) { return creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY); }

    // The mean colour of the 3 x 3 pixels where a world point shows.
    static Colour PatchAt(const Picture& picture, const Vector& point)
    {
        const Vector s = Camera()->WorldToScreen(point, true);
        const int cx = int(s.x * float(picture.width));
        const int cy = int(s.y * float(picture.height));
        EXPECT_TRUE(cx >= 1 && cy >= 1 && cx + 1 < int(picture.width) && cy + 1 < int(picture.height))
            << point.x << ", " << point.y << ", " << point.z << " lies off the screen";
        Colour sum{};
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
            {
                const vesktest::Rgb p = picture.At(unsigned(std::clamp(x, 0, int(picture.width) - 1)),
                                                   unsigned(std::clamp(y, 0, int(picture.height) - 1)));
                for (int c = 0; c < 3; ++c)
                    sum[size_t(c)] += float(p[size_t(c)]) / 9.0f;
            }
        return sum;
    }
    static float Change(const Colour& a, const Colour& b)
    {
        return std::max({std::fabs(a[0] - b[0]), std::fabs(a[1] - b[1]), std::fabs(a[2] - b[2])});
    }
    static std::string Show(const Colour& c)
    {
        return "(" + std::to_string(int(c[0])) + ", " + std::to_string(int(c[1])) + ", " + std::to_string(int(c[2])) +
               ")";
    }

    void CheckRaisedArm();

    int m_nShots = 0;
};

// Both ways of skinning draw the same pose: the skinned programs, and the processor with "SkinSW".
void SkinnedCharacterEndToEnd::CheckRaisedArm()
{
    ASSERT_NO_FATAL_FAILURE(StartAndFadeIn());
    CCreature* reedling = CreatureByTag("cr_reedling");
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    ASSERT_NE(reedling, nullptr);
    ASSERT_NE(player, nullptr);
    Gob* body = Body(reedling);
    ASSERT_NE(body, nullptr);
    Part* skinPart = body->FindPart("reedling_skin");
    ASSERT_NE(skinPart, nullptr);
    ASSERT_NE(skinPart->AsSkinPart(), nullptr);
    const SkinNode* skin = AsSkin(skinPart->m_pNode);
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(std::count_if(skin->m_anBoneSlots.begin(), skin->m_anBoneSlots.end(), [](int16_t s) { return s >= 0; }),
              18);
    Part* hand = body->FindPart("hand_r");
    Part* forearm = body->FindPart("lowarm_r");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(forearm, nullptr);
    EXPECT_EQ(skin->m_anBoneSlots[size_t(hand->m_pNode->m_nNodeNumber)], 17);

    // Ahead of the player and to the left, facing the camera, where the ground shows behind it.
    Vector ahead = player->GetOrientation();
    ahead.z = 0.0f;
    Vector::Normalize(ahead);
    const Vector right{ahead.y, -ahead.x, 0.0f};
    reedling->GetAI()->ClearAllActions();
    reedling->SetPosition(player->GetPosition() - ahead * 15.0f, 1);
    ASSERT_NO_FATAL_FAILURE(PlayFrames(6));
    Picture without;
    ASSERT_NO_FATAL_FAILURE(ShootNext(without));

    reedling->SetPosition(player->GetPosition() + ahead * 3.0f - right * 1.5f, 1);
    Vector toCamera = Camera()->GetPosition() - reedling->GetPosition();
    toCamera.z = 0.0f;
    Vector::Normalize(toCamera);
    reedling->SetFacingImmediate(toCamera);
    ASSERT_NO_FATAL_FAILURE(PlayFrames(30));
    Picture with;
    ASSERT_NO_FATAL_FAILURE(ShootNext(with));

    // The idle pose holds the arm up: the hand's bone stands above the head.
    Vector handAt, forearmAt;
    Quaternion handTurn, forearmTurn;
    hand->GetWorldTransform(&handAt, &handTurn);
    forearm->GetWorldTransform(&forearmAt, &forearmTurn);
    const Vector feet = reedling->GetPosition();
    EXPECT_GT(handAt.z - feet.z, 1.7f);
    // The middles of the hand's and the forearm's boxes, down each bone's own axis from where it starts.
    Vector down;
    Quaternion::Rotate(down, handTurn, Vector{0.0f, 0.0f, -0.085f});
    const Vector handMiddle = handAt + down;
    Quaternion::Rotate(down, forearmTurn, Vector{0.0f, 0.0f, -0.13f});
    const Vector forearmMiddle = forearmAt + down;
    // Where the hand would hang in the bind pose: beside the hip, on the body's right.
    Vector bindHand;
    Quaternion::Rotate(bindHand, body->GetOrientation(), Vector{0.22f, 0.0f, 0.9f});
    bindHand = bindHand + body->GetPosition();

    struct Probe
    {
        const char* what;
        Vector point;
        bool covered;
    };
    const Probe probes[] = {{"the raised hand (bone slot 17)", handMiddle, true},
                            {"the raised forearm", forearmMiddle, true},
                            {"where the hand hangs in the bind pose", bindHand, false}};
    for (const Probe& probe : probes)
    {
        const Colour a = PatchAt(without, probe.point);
        const Colour b = PatchAt(with, probe.point);
        SCOPED_TRACE(std::string(probe.what) + ": without " + Show(a) + ", with " + Show(b));
        if (probe.covered)
        {
            // The reedling's orange: red well above blue, and a clear change from the ground behind.
            EXPECT_GT(Change(a, b), 30.0f);
            EXPECT_GT(b[0], b[2] + 40.0f);
        }
        else
        {
            EXPECT_LT(Change(a, b), 14.0f);
        }
    }
}

TEST_F(SkinnedCharacterEndToEnd, TheReedlingsRaisedArmShowsWhereItsBonesCarryIt)
{
    ASSERT_NO_FATAL_FAILURE(CheckRaisedArm());
}

TEST_F(SkinnedCharacterEndToEnd, WithSkinSWTheProcessorDrawsTheSamePose)
{
    SettingsSerializer::WriteInt("Render", "SkinSW", 1);
    CheckRaisedArm();
    EXPECT_EQ(g_bSoftwareSkinning, 1) << "the device took the setting";
    g_bSoftwareSkinning = 0;
}

} // namespace
