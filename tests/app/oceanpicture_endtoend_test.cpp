// The sea around the sample marsh as the player sees it: the real program on the sample data, headless on
// the GL device, after a new game on the shore. The shore's art keys switch the ocean on below the land; the
// free camera, put under the water, looks up at it and flies on the C and B keys.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/ocean.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"

#include "support/programfixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using vesktest::Picture;

using OceanPictureEndToEnd = vesktest::ProgramPictureTest;

// Columns of the right half of the picture in which the sea shows: the camera looks along the marsh from
// behind the player, sky above and the land's far edge a little below the middle of the screen. Between them,
// where only the clear colour (the shore's fog colour) would show without the sea, the water lies: bluish,
// brighter in blue than the fogged sky and the land.
int SeaColumns(const Picture& shot)
{
    const vesktest::Rgb clear = shot.At(shot.width - 1, shot.height / 10);
    auto bluish = [](const vesktest::Rgb& p) { return p[2] > p[0] + 25 && p[2] > p[1] + 10; };
    if (bluish(clear))
        return 0;
    int columns = 0;
    for (unsigned x = shot.width * 9 / 16; x < shot.width; x += shot.width / 40)
    {
        // Down from the sky: the rows just below it are the sea's (the farthest fade into the fog).
        unsigned y = shot.height / 10;
        while (y < shot.height * 3 / 4 && shot.At(x, y) == clear)
            ++y;
        int water = 0;
        for (const unsigned end = std::min(y + 24, shot.height); y < end; ++y)
            water += bluish(shot.At(x, y)) ? 1 : 0;
        columns += water >= 6 ? 1 : 0;
    }
    return columns;
}

TEST_F(OceanPictureEndToEnd, TheSeaShowsBeyondTheMarshAndFromBelowWhereTheFreeCameraSinksAndRises)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    for (int i = 0; i < 60; ++i)
        Frame(200);
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    auto* scene = static_cast<Scene*>(camera->GetScene());
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->GetOceanState().enabled) << "the shore's art keys switch the sea on";
    // The one-pass sea, then the two-pass one (the area setting "use2passocean"), which draws the water once
    // under everything and once over it.
    struct Case
    {
        int32_t twoPass;
        const char* file;
    };
    for (const Case c : {Case{0, "Screen0001.bmp"}, Case{1, "Screen0002.bmp"}})
    {
        SCOPED_TRACE(c.twoPass);
        SetUse2PassOcean(c.twoPass);
        Picture shot;
        Shoot(*m_loop, shot, c.file);
        if (HasFatalFailure())
            break;
        EXPECT_GE(SeaColumns(shot), 12) << "a band of sea between the sky and the land across the right";
    }
    SetUse2PassOcean(0);

    // Under the water (the free camera holds the camera where it is put), looking up 40 degrees: the
    // surface turns its other side to the camera and fills the upper half of the screen.
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->m_pCameraManager, nullptr);
    player->m_pCameraManager->SetCameraBehavior(kCameraBehaviorFree, nullptr);
    Frame(50);
    ASSERT_EQ(player->m_pCameraManager->GetRunningType(), kCameraBehaviorFree);
    ICamera* free = camera;
    free->SetPosition(Vector{0.0f, 0.0f, scene->GetOceanHeight() - 2.5f});
    Quaternion up;
    Quaternion::FromEulerDegrees(up, 0.0f, 130.0f, 0.0f);
    free->SetOrientation(up);
    Frame(50);
    Picture below;
    Shoot(*m_loop, below, "Screen0003.bmp");
    if (HasFatalFailure())
        return;
    // Below the corner minimap (the top quarter of the right half), above the middle.
    int water = 0, looked = 0;
    for (unsigned y = below.height * 3 / 10; y < below.height / 2; y += 8)
        for (unsigned x = below.width / 2; x < below.width; x += 8)
        {
            const vesktest::Rgb p = below.At(x, y);
            ++looked;
            water += p[2] > p[0] + 40 && p[2] > p[1] + 15 ? 1 : 0;
        }
    EXPECT_GT(water * 10, looked * 9) << "the water's underside covers the view upwards";

    // The free camera sinks half a unit a frame while C is held, also with B held, and rises with B alone
    // (a key reaches the camera a frame after it is pushed, or the same frame).
    const float depth = free->GetPosition().z;
    PushKey(SDL_SCANCODE_C, true);
    PushKey(SDL_SCANCODE_B, true);
    for (int i = 0; i < 3; ++i)
        Frame(50);
    PushKey(SDL_SCANCODE_C, false);
    Frame(50);
    const float sunk = free->GetPosition().z;
    EXPECT_LT(sunk, depth - 0.9f);
    Frame(50);
    Frame(50);
    PushKey(SDL_SCANCODE_B, false);
    Frame(50);
    EXPECT_GT(free->GetPosition().z, sunk + 0.9f);
}

} // namespace
