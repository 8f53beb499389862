// The sample character's idle as the player sees it: the real program on the sample data, headless on the GL
// device, in the sample area after a new game. Two Print Screen shots half a second apart differ where the
// idle moves the character (its swaying body and waving cape) and, apart from the grass in the wind,
// nowhere else.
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

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
using vesktest::Picture;

using IdlePictureEndToEnd = vesktest::ProgramPictureTest;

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
    for (int i = 0; i < 5; ++i)
        Frame(100);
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

    // The character's box on the screen, from the corners of its world box, with a margin for the cape.
    ICamera* camera = g_pAppBase->m_pCampaign->GetCamera();
    ASSERT_NE(camera, nullptr);
    Vector low;
    Vector high;
    body->GetWorldBounds(&low, &high);
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector p{(corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z};
        const Vector s = camera->WorldToScreen(p, true);
        left = std::min(left, s.x * float(first.width));
        right = std::max(right, s.x * float(first.width));
        top = std::min(top, s.y * float(first.height));
        bottom = std::max(bottom, s.y * float(first.height));
    }
    const float margin = 12.0f;
    int inside = 0;
    int outside = 0;
    unsigned outsideX = 0;
    unsigned outsideY = 0;
    for (unsigned y = 0; y < first.height; ++y)
    {
        for (unsigned x = 0; x < first.width; ++x)
        {
            const vesktest::Rgb a = first.At(x, y);
            const vesktest::Rgb b = second.At(x, y);
            const bool differs = std::abs(a[0] - b[0]) > 12 || std::abs(a[1] - b[1]) > 12 || std::abs(a[2] - b[2]) > 12;
            if (!differs)
                continue;
            const bool inBox = float(x) >= left - margin && float(x) <= right + margin && float(y) >= top - margin &&
                               float(y) <= bottom + margin;
            // The marsh's grass sways in the wind between the shots: a change to or from a blade (green, also
            // where far blades fade into the sky) is its own.
            auto bladeGreen = [](const vesktest::Rgb& p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; };
            if (inBox)
                ++inside;
            else if (bladeGreen(a) || bladeGreen(b))
                continue;
            else if (++outside == 1)
            {
                outsideX = x;
                outsideY = y;
            }
        }
    }
    EXPECT_GT(inside, 40) << "the idle moves the character between the shots; box " << left << ".." << right
                          << " x " << top << ".." << bottom;
    EXPECT_EQ(outside, 0) << "first change outside the character at " << outsideX << ", " << outsideY;
}

} // namespace
