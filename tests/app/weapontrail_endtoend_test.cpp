// The sample character's moving parts in the running program, headless on the GL device: walking with W,
// the blade trail on its chest records the motion and its ribbon is drawn after the gobs, white over what
// lies behind it; the two-bone tail swings with the walk. A blade with a trail of its own stands in the marsh.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "render/weapontrail.h"
#include "scene/camera.h"
#include "world/artplaceable.h"

#include "support/programfixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using vesktest::Picture;

using WeaponTrailEndToEnd = vesktest::ProgramPictureTest;

Vector TrailTurned(const Quaternion& q, const Vector& v)
{
    Vector out;
    return Quaternion::Rotate(out, q, v);
}

TEST_F(WeaponTrailEndToEnd, WalkingLeavesADrawnRibbonBehindTheBladeAndSwingsTheTail)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    CPlayerCreature* player = g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
    ASSERT_NE(player, nullptr);
    // A new game fades in from black over its first 11 s.
    for (int i = 0; i < 60; ++i)
        Frame(200);
    Gob* body = player->GetAnimBase() ? player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->m_apTrailParts.size(), 1u);
    WeaponTrailPart* trail = body->m_apTrailParts[0];
    const WeaponTrailNode* node = AsWeaponTrail(trail->m_pNode);
    ASSERT_NE(node, nullptr);
    Part* tipPart = body->FindPart("tail_tip");
    DanglyBonePart* tip = tipPart ? tipPart->AsDanglyBonePart() : nullptr;
    ASSERT_NE(tip, nullptr);

    // The blade placed in the marsh carries a trail of its own.
    CGameObject* placed =
        GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag(CQorString("pl_blade"), 0, 0));
    CArtPlaceable* blade = placed ? placed->AsPlaceable() : nullptr;
    ASSERT_NE(blade, nullptr);
    Gob* bladeModel = blade->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(bladeModel, nullptr);
    EXPECT_EQ(bladeModel->m_apTrailParts.size(), 1u);
    EXPECT_NE(bladeModel->GetScene(), nullptr);

    // Standing: at most the newest sample, and the blade hides inside the body.
    for (int i = 0; i < 10; ++i)
        Frame(20);
    EXPECT_LE(trail->m_nLiveCount, 1);
    const Vector restingTip = tip->m_vDirection;
    const Vector start = body->GetPosition();

    PushKey(SDL_SCANCODE_W, true);
    int most = 0;
    uint64_t mostQuads = 0;
    float tipSwing = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        const uint64_t before = GetWeaponTrailQuadsDrawn();
        Frame(20);
        most = std::max<int>(most, trail->m_nLiveCount);
        mostQuads = std::max(mostQuads, GetWeaponTrailQuadsDrawn() - before);
        tipSwing = std::max(tipSwing, Vector::Length(tip->m_vDirection - restingTip));
    }
    EXPECT_GT(Vector::Length(body->GetPosition() - start), 0.3f) << "the player walked";
    EXPECT_GE(most, 3) << "the walk leaves samples behind the blade";
    // The blade and its mirror are two quads; the ribbon adds its sub-steps.
    EXPECT_GT(mostQuads, 6u) << "the trail pass drew the ribbon";
    EXPECT_GT(tipSwing, 0.02f) << "the tail's second bone swings with the walk";

    // A shot while walking: the ribbon, additive white, lights the pixels along the path behind the
    // blade. The point checked is the lower side corner of the ribbon at a sample about 0.1 s old.
    Picture picture;
    Shoot(*m_loop, picture, "Screen0001.bmp");
    ASSERT_GE(trail->m_nLiveCount, 3);
    const int16_t newest = WeaponTrailPart::PreviousSlot(trail->m_nWriteIndex);
    const int16_t second = WeaponTrailPart::PreviousSlot(newest);
    const Vector side = TrailTurned(trail->m_aqOrientations[newest], node->m_avCorners[2] - node->m_avCorners[0]);
    const Vector back = trail->m_avPositions[second] - trail->m_avPositions[newest];
    const bool ownSide = Vector::Dot(back, side) >= 0.0f;
    int16_t index = newest;
    while (trail->m_afAges[index] < 0.1f && index != trail->m_nStartIndex)
        index = WeaponTrailPart::PreviousSlot(index);
    // Half-way between the blade line and the side corners, a third of the way along the blade.
    const Vector corner = ownSide ? node->m_avCorners[2] : node->m_avCorners[0] * 2.0f - node->m_avCorners[2];
    const Vector inside = (corner + node->m_avCorners[0]) * 0.5f + (node->m_avCorners[1] - node->m_avCorners[0]) * 0.33f;
    const Vector world = TrailTurned(trail->m_aqOrientations[index], inside) + trail->m_avPositions[index];
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    const Vector s = camera->WorldToScreen(world, true);
    const unsigned x = unsigned(std::clamp(s.x * float(picture.width), 0.0f, float(picture.width - 1)));
    const unsigned y = unsigned(std::clamp(s.y * float(picture.height), 0.0f, float(picture.height - 1)));
    const vesktest::Rgb pixel = picture.At(x, y);
    EXPECT_GE(std::min({pixel[0], pixel[1], pixel[2]}), 200)
        << "ribbon pixel at " << x << ", " << y << ": " << pixel[0] << " " << pixel[1] << " " << pixel[2];
    PushKey(SDL_SCANCODE_W, false);
    Frame(20);
}

} // namespace
