// The sample character's idle as the player sees it: the real program on the sample data, headless on the GL
// device, in the sample area after a new game. The follow camera shows the character whole, standing on the
// lit ground; two Print Screen shots half a second apart differ where the idle moves the character (its
// swaying body and waving cape), where the area's other creatures move, where their shadows move with them and
// where the grass sways in the wind, and nowhere else.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "world/area.h"

#include "support/programfixture.h"
#include "support/screenbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
using vesktest::Picture;

using IdlePictureEndToEnd = vesktest::ProgramPictureTest;

using vesktest::BoxOnScreen;
using vesktest::ScreenBox;

int Difference(const vesktest::Rgb& a, const vesktest::Rgb& b)
{
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

// The picture's pixel where a world point shows (the point must be on the screen).
vesktest::Rgb PixelAt(const ICamera& camera, const Picture& picture, const Vector& point)
{
    const Vector s = camera.WorldToScreen(point, true);
    const float x = s.x * float(picture.width);
    const float y = s.y * float(picture.height);
    EXPECT_TRUE(x >= 0.0f && x < float(picture.width) && y >= 0.0f && y < float(picture.height))
        << point.x << ", " << point.y << ", " << point.z << " lies off the screen at " << x << ", " << y;
    const unsigned cx = unsigned(std::clamp(x, 0.0f, float(picture.width - 1)));
    const unsigned cy = unsigned(std::clamp(y, 0.0f, float(picture.height - 1)));
    return picture.At(cx, cy);
}

TEST_F(IdlePictureEndToEnd, TwoFramesHalfASecondApartDifferOnlyWhereTheIdleMovesTheCharacter)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    CPlayerCreature* player = g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
    ASSERT_NE(player, nullptr);
    // A new game fades in from black after 10 s, over 1 s.
    for (int i = 0; i < 60; ++i)
        Frame(200);
    player->ReturnToIdle(0);
    Gob* body = player->GetAnimBase() ? player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(body, nullptr);
    // The shots' own pace for a while, so the frame-rate line reads the same in both.
    for (int i = 0; i < 80; ++i)
        Frame(20);
    float time = 0.0f;
    float length = 0.0f;
    ASSERT_TRUE(body->HasAnimation("pause", nullptr, nullptr));
    ASSERT_NE(body->FindAnimationInstance("pause", &time, &length), nullptr) << "the idle plays on the body";

    m_nFrameMs = 20;
    Picture first;
    Shoot(*m_loop, first, "Screen0001.bmp");
    if (HasFatalFailure())
        return;
    for (int i = 0; i < 23; ++i)
        Frame(20);
    Picture second;
    Shoot(*m_loop, second, "Screen0002.bmp");
    if (HasFatalFailure())
        return;

    // The follow camera shows the whole character, not a close-up: its box lies on the screen and is smaller.
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    const float width = float(first.width);
    const float height = float(first.height);
    const ScreenBox character = BoxOnScreen(*camera, *body, width, height);
    EXPECT_GE(character.left, 0.0f);
    EXPECT_LE(character.right, width);
    EXPECT_GE(character.top, 0.0f);
    EXPECT_LE(character.bottom, height);
    EXPECT_LT(character.right - character.left, width / 2.0f);
    EXPECT_LT(character.bottom - character.top, height * 0.8f);

    // The ground shows where the camera looks: around the character's feet and ahead of it it is not the clear
    // colour that the sky above the marsh keeps; the character's chest stands out from the ground beside it.
    const Vector feet = player->GetPosition();
    const vesktest::Rgb sky = first.At(first.width / 2, 4);
    for (const Vector& ground : {feet + Vector{1.2f, 0.0f, 0.0f}, feet + Vector{-1.2f, 0.0f, 0.0f},
                                 feet + Vector{0.0f, 4.0f, 0.0f}})
    {
        const vesktest::Rgb at = PixelAt(*camera, first, ground);
        EXPECT_GT(Difference(at, sky), 24) << "ground at " << ground.x << ", " << ground.y;
    }
    const vesktest::Rgb chest = PixelAt(*camera, first, feet + Vector{0.0f, 0.0f, 1.3f});
    const vesktest::Rgb beside = PixelAt(*camera, first, feet + Vector{1.2f, 0.0f, 0.0f});
    EXPECT_GT(Difference(chest, beside), 24) << "the character against the ground";

    // Between the shots only creatures change: the player's idle (its body and cape), and the other
    // creatures of the area, who idle or walk on their own, with their shadows. Nothing else (rooms, sky,
    // text) changes.
    std::vector<ScreenBox> others;
    CArea* area = g_pAppBase->m_pCampaign->GetActiveArea();
    ASSERT_NE(area, nullptr);
    for (int i = 0; i < area->GetStaticCreatureCount() + area->GetDynamicCreatureCount(); ++i)
    {
        CCreature* creature = area->GetCreatureSlot(i);
        Gob* model = creature && creature != player && creature->GetAnimBase()
                         ? creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)
                         : nullptr;
        if (model)
            others.push_back(BoxOnScreen(*camera, *model, width, height));
    }
    // The creatures' stencil shadows move with them: a change between a pixel and that pixel shaded in the
    // shadow light's colour at the focus's shadow strength (as the shadow pass blends it) is theirs.
    Vector shadeColour;
    float shadeAlpha = 0.0f;
    if (Scene* scene = dynamic_cast<Scene*>(camera->GetScene()))
    {
        const GobLightSet* set = scene->GetFocusGob()->GetLightSet();
        if (const SceneLight* lamp = set->shadowLight.Get())
        {
            shadeColour = lamp->shadowColour;
            shadeAlpha = float(int(set->shadowStrength * 255.0f)) / 255.0f;
        }
    }
    auto shaded = [&](const vesktest::Rgb& lit, const vesktest::Rgb& dark)
    {
        const float colour[3] = {shadeColour.x, shadeColour.y, shadeColour.z};
        for (int i = 0; i < 3; ++i)
        {
            const float expected =
                float(int(colour[i] * 255.0f)) * shadeAlpha + float(lit[size_t(i)]) * (1.0f - shadeAlpha);
            if (std::fabs(expected - float(dark[size_t(i)])) > 3.0f)
                return false;
        }
        return shadeAlpha > 0.0f;
    };
    int inside = 0;
    int outside = 0;
    unsigned outsideX = 0;
    unsigned outsideY = 0;
    vesktest::Rgb outsideBefore{};
    vesktest::Rgb outsideAfter{};
    for (unsigned y = 0; y < first.height; ++y)
    {
        for (unsigned x = 0; x < first.width; ++x)
        {
            if (Difference(first.At(x, y), second.At(x, y)) <= 12)
                continue;
            const vesktest::Rgb a = first.At(x, y);
            const vesktest::Rgb b = second.At(x, y);
            // The marsh's grass sways in the wind between the shots: a change to or from a blade (green, also
            // where far blades fade into the sky) is its own.
            auto bladeGreen = [](const vesktest::Rgb& p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; };
            // A blade's faint edge blended into the ground changes mostly in green.
            auto greenChange = [](const vesktest::Rgb& p, const vesktest::Rgb& q)
            {
                const int red = std::abs(p[0] - q[0]);
                const int green = std::abs(p[1] - q[1]);
                const int blue = std::abs(p[2] - q[2]);
                return green > 2 * red && green > 2 * blue;
            };
            if (character.Holds(float(x), float(y)))
                ++inside;
            else if (bladeGreen(a) || bladeGreen(b) || greenChange(a, b) || shaded(a, b) || shaded(b, a))
                continue;
            else if (std::none_of(others.begin(), others.end(),
                                  [&](const ScreenBox& box) { return box.Holds(float(x), float(y)); }) &&
                     ++outside == 1)
            {
                outsideX = x;
                outsideY = y;
                outsideBefore = a;
                outsideAfter = b;
            }
        }
    }
    EXPECT_GT(inside, 40) << "the idle moves the character between the shots; box " << character.left << ".."
                          << character.right << " x " << character.top << ".." << character.bottom;
    EXPECT_EQ(outside, 0) << "first change outside the creatures at " << outsideX << ", " << outsideY << " from "
                          << int(outsideBefore[0]) << "," << int(outsideBefore[1]) << "," << int(outsideBefore[2])
                          << " to " << int(outsideAfter[0]) << "," << int(outsideAfter[1]) << ","
                          << int(outsideAfter[2]);
}

} // namespace
