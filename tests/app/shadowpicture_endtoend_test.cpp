// The player's stencil shadow as the player sees it: the real program on the sample data, headless on the GL
// device, in the sample area after a new game. The shore's lamp is the shadow light of the point the camera
// follows; the character stands between it and the ground, so the ground where the lamp's ray past the
// character's body meets it is darker with the shadow pass on than with "EnableShadows" off, and ground away
// from the shadow is not.
#include "app/appbase.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using vesktest::Picture;

using ShadowPictureEndToEnd = vesktest::ProgramPictureTest;

// Grass blades (green) would sway in the wind between the shots; only the ground is compared.
bool BladeGreen(const vesktest::Rgb& p)
{
    return p[1] > p[0] + 10 && p[1] > p[2] + 10;
}

bool DarkerGround(const Picture& first, const Picture& second, unsigned x, unsigned y, bool* ground)
{
    const vesktest::Rgb a = first.At(x, y);
    const vesktest::Rgb b = second.At(x, y);
    *ground = !BladeGreen(a) && !BladeGreen(b);
    return *ground && float(a[0] + a[1] + a[2]) < float(b[0] + b[1] + b[2]) * 0.8f;
}

// Counts the ground pixels of the 41 x 41 square around where a world point shows, and those of them that
// are darker by a fifth or more in the first picture than in the second.
void CountDarkerGround(const ICamera& camera, const Picture& first, const Picture& second, const Vector& point,
                       int* ground, int* darker)
{
    const Vector s = camera.WorldToScreen(point, true);
    const int cx = int(s.x * float(first.width));
    const int cy = int(s.y * float(first.height));
    EXPECT_TRUE(cx >= 0 && cy >= 0 && cx < int(first.width) && cy < int(first.height))
        << point.x << ", " << point.y << ", " << point.z << " lies off the screen at " << cx << ", " << cy;
    for (int y = std::max(cy - 20, 0); y <= std::min(cy + 20, int(first.height) - 1); ++y)
        for (int x = std::max(cx - 20, 0); x <= std::min(cx + 20, int(first.width) - 1); ++x)
        {
            bool isGround = false;
            *darker += DarkerGround(first, second, unsigned(x), unsigned(y), &isGround) ? 1 : 0;
            *ground += isGround ? 1 : 0;
        }
}

TEST_F(ShadowPictureEndToEnd, TheGroundBehindThePlayerFromTheLampIsDarkerWithTheShadowPassThanWithout)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    CPlayerCreature* player = g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
    ASSERT_NE(player, nullptr);
    // A new game fades in from black after 10 s, over 1 s.
    for (int i = 0; i < 60; ++i)
        Frame(200);
    Gob* body = player->GetAnimBase() ? player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(body, nullptr);
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    Scene* scene = dynamic_cast<Scene*>(camera->GetScene());
    ASSERT_NE(scene, nullptr);

    // The lamp is the focus's shadow light, well above it, and the character is its caster.
    SceneLight* lamp = scene->GetFocusGob()->GetLightSet()->shadowLight.Get();
    ASSERT_NE(lamp, nullptr) << "the focus has a shadow light";
    EXPECT_STREQ(lamp->name, "dm_shore_lamp");
    EXPECT_LT(scene->GetFocusPosition().z + 1.75f, lamp->position.z);
    EngineArray<Gob*> casters, others;
    scene->CollectShadowCasters(*lamp, casters, others);
    EXPECT_NE(casters.Find(body), -1) << "the player's body casts the stencil shadow";

    // The marsh's grass is switched off for the shots, so that the ground shows all round the character
    // (its tall blades would take the shadow each at its own height).
    std::vector<uint8_t> grassWas;
    for (GrassRecord& type : g_aGrassTypes)
    {
        grassWas.push_back(type.enabled);
        type.enabled = 0;
    }
    m_nFrameMs = 20;
    Picture lit;
    Shoot(*m_loop, lit, "Screen0001.bmp");
    if (HasFatalFailure())
        return;
    g_bEnableShadows = 0;
    Picture unshaded;
    Shoot(*m_loop, unshaded, "Screen0002.bmp");
    g_bEnableShadows = 1;
    for (int32_t i = 0; i < g_aGrassTypes.count && size_t(i) < grassWas.size(); ++i)
        g_aGrassTypes[i].enabled = grassWas[size_t(i)];
    if (HasFatalFailure())
        return;

    // Where the lamp's rays past the character's legs, hips and chest meet the ground it stands on: inside
    // the shadow, beyond the feet as seen from the lamp.
    const Vector feet = body->GetPosition();
    const Vector light = lamp->position;
    int ground = 0;
    int darker = 0;
    for (float height : {0.5f, 0.9f, 1.3f})
    {
        const Vector middle = feet + Vector{0.0f, 0.0f, height};
        CountDarkerGround(*camera, lit, unshaded, light + (middle - light) * ((light.z - feet.z) / (light.z - middle.z)),
                          &ground, &darker);
    }
    EXPECT_GT(ground, 2000) << "the ground shows";
    EXPECT_GT(darker * 10, ground * 6) << darker << " of " << ground << " ground pixels in the shadow are darker";
    // Ground as near the feet on the lamp's side is lit the same either way.
    Vector toLight{light.x - feet.x, light.y - feet.y, 0.0f};
    toLight = toLight * (1.0f / Vector::Length(toLight));
    ground = darker = 0;
    for (float reach : {1.0f, 1.5f})
        CountDarkerGround(*camera, lit, unshaded, feet + toLight * reach, &ground, &darker);
    EXPECT_GT(ground, 2000);
    EXPECT_EQ(darker, 0) << "ground toward the lamp";

    // Over the whole picture the pass darkens a good deal of ground, and nearly all of it lies beyond the
    // character's feet as seen from the lamp's image (the other creatures' shadows fall that way too).
    const Vector lampOnScreen = camera->WorldToScreen(light, true);
    const Vector feetOnScreen = camera->WorldToScreen(feet, true);
    const float lx = lampOnScreen.x * float(lit.width), ly = lampOnScreen.y * float(lit.height);
    const float fx = feetOnScreen.x * float(lit.width), fy = feetOnScreen.y * float(lit.height);
    darker = 0;
    int beyond = 0;
    for (unsigned y = 0; y < lit.height; ++y)
        for (unsigned x = 0; x < lit.width; ++x)
        {
            bool isGround = false;
            if (!DarkerGround(lit, unshaded, x, y, &isGround))
                continue;
            ++darker;
            beyond += (float(x) - fx) * (fx - lx) + (float(y) - fy) * (fy - ly) > 0.0f ? 1 : 0;
        }
    EXPECT_GT(darker, 1000);
    EXPECT_GT(beyond * 10, darker * 9);
}

} // namespace
