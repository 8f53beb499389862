// Grass on the sample area's ground as the player sees it: the real program on the sample data, headless on
// the GL device, in the sample area after a new game. The marsh's walk meshes grow the art file's grass, drawn
// in the blade image under the ground's light map.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "base/vectormath.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

namespace
{
using vesktest::Picture;

using GrassPictureEndToEnd = vesktest::ProgramPictureTest;

TEST_F(GrassPictureEndToEnd, BladesCoverTheGroundBelowTheHorizonAndNothingAboveIt)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    // A new game fades in from black after 10 s, over 1 s.
    for (int i = 0; i < 60; ++i)
        Frame(200);
    ASSERT_GT(g_aVisibleGrass.count, 0) << "the camera sees grass of the shown rooms";
    Picture shot;
    Shoot(*m_loop, shot, "Screen0001.bmp");
    if (HasFatalFailure())
        return;
    // The blade image (111, 160, 64) under the pale light map: clearly green, unlike the dark olive ground
    // and the grey sky.
    auto bladeGreen = [&](unsigned x, unsigned y)
    {
        const vesktest::Rgb p = shot.At(x, y);
        return p[1] > 110 && p[1] > p[0] + 30 && p[1] > p[2] + 60;
    };
    // The camera looks down on the ground from above the character: the lower half of the screen is ground
    // (left of the debug text), the top sixth sky.
    int ground = 0;
    int grass = 0;
    for (unsigned y = shot.height / 2; y < shot.height * 7 / 8; ++y)
        for (unsigned x = 0; x < shot.width / 4; ++x)
        {
            ++ground;
            grass += bladeGreen(x, y) ? 1 : 0;
        }
    EXPECT_GT(grass * 4, ground) << "blades cover at least a quarter of the ground in view";
    int sky = 0;
    for (unsigned y = 0; y < shot.height / 6; ++y)
        for (unsigned x = shot.width / 2; x < shot.width; ++x)
            sky += bladeGreen(x, y) ? 1 : 0;
    EXPECT_EQ(sky, 0);

    // Grass memory follows the camera: blades are held only by grass of the rooms now shown that lies
    // within half again its reach of the camera.
    const ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    const IScene* scene = camera->GetScene();
    ASSERT_NE(scene, nullptr);
    const float range = float(FastSqrt(g_fGrassRangeSq));
    int built = 0;
    for (int i = 0; i < scene->GetRoomCount(); ++i)
    {
        const SceneRoom* room = scene->GetRoom(i);
        for (const GrassObject* object : room->content.grass)
        {
            if (!(object->GetFlags() & kGrassBuffersBuilt))
                continue;
            ++built;
            EXPECT_TRUE(room->seen) << "room " << i;
            const float reach = range + object->GetRadius();
            EXPECT_LE(Vector::LengthSquared(object->GetCentre() - camera->GetPosition()), 2.25f * reach * reach)
                << "room " << i;
        }
    }
    EXPECT_GT(built, 0);
}

} // namespace
