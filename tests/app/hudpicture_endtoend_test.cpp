// The heads-up display as the player sees it: the real program on the sample data, headless on the GL device,
// in the sample area after a new game; a wound shrinks the health bar's fill and flashes the strip it lost,
// and Print Screen shots during the flash and after it show both at their pixels.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "platform/d3d9/backends.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"
#include "screens/panelfloatingcombat.h"

#include "support/programfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace
{
using vesktest::Describe;
using vesktest::Near;
using vesktest::Picture;
using vesktest::Rgb;

// The sample layout's health fill colour (kyv_fltingcombat) in 8-bit channels.
Rgb Channels(float r, float g, float b)
{
    return {int(r * 255.0f + 0.5f), int(g * 255.0f + 0.5f), int(b * 255.0f + 0.5f)};
}
const Rgb kHealthFill = Channels(0.85f, 0.12f, 0.1f);

class HudPictureEndToEnd : public vesktest::ProgramPictureTest
{
protected:
    void Shoot(Picture& picture, const char* file)
    {
        m_nFrameMs = 20;
        ProgramPictureTest::Shoot(*m_loop, picture, file);
    }
    // The pixel of the shot at a point of the 640 x 480 GUI layout, which the GUI stretches over the screen.
    static Rgb At(const Picture& picture, float x, float y)
    {
        return picture.At(unsigned(x * float(ScreenWidth) / 640.0f), unsigned(y * float(ScreenHeight) / 480.0f));
    }
};

TEST_F(HudPictureEndToEnd, AWoundShowsTheShorterFillAndAFlashOverTheStripItLost)
{
    ASSERT_NO_FATAL_FAILURE(StartNewGame());
    CPlayerCreature* player = g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
    ASSERT_NE(player, nullptr);
    auto* hud = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr);
    // A bar wide enough to sample: 200 points make it 60 px.
    player->SetHealthBase(200);
    player->SetHealth(200);
    // A new game fades in from black after 10 s, over 1 s.
    for (int i = 0; i < 60; ++i)
        Frame(200);

    const CGuiRect bar = hud->m_ProgBarPlayerHealth.GetExtent();
    const CGuiRect full = hud->m_ProgBarPlayerHealth.GetProgressBorder().GetExtent();
    ASSERT_GT(full.width, 20);
    player->SetHealth(player->GetHealth() / 2);
    Frame(20);
    // The flash rises to half alpha over 0.5 s; shoot it on the way up.
    for (int i = 0; i < 4; ++i)
        Frame(100);
    const CGuiRect fill = hud->m_ProgBarPlayerHealth.GetProgressBorder().GetExtent();
    const CGuiRect flash = hud->m_LabelHealthFlash.GetExtent();
    const float alpha = hud->m_LabelHealthFlash.GetBorder().GetProps().m_fAlpha;
    ASSERT_LT(fill.width, full.width);
    ASSERT_GT(flash.width, 4);
    ASSERT_GE(alpha, 0.25f);
    Picture flashing;
    Shoot(flashing, "Screen0001.bmp");
    if (HasFatalFailure())
        return;
    // A second later the flash is over and the bar's bare background shows where the fill was lost.
    for (int i = 0; i < 6; ++i)
        Frame(200);
    ASSERT_EQ(hud->m_LabelHealthFlash.GetBorder().GetProps().m_fAlpha, 0.0f);
    Picture after;
    Shoot(after, "Screen0002.bmp");
    if (HasFatalFailure())
        return;

    const float y = float(fill.top) + float(fill.height) / 2.0f;
    const float keptX = float(fill.left) + 2.0f;
    const float lostX = float(flash.left) + float(flash.width) / 2.0f;
    for (const Picture* picture : {&flashing, &after})
    {
        const Rgb kept = At(*picture, keptX, y);
        EXPECT_TRUE(Near(kept, kHealthFill, 8)) << "the fill that is left: " << Describe(kept);
    }
    const Rgb bare = At(after, lostX, y);
    EXPECT_FALSE(Near(bare, kHealthFill, 40)) << "the fill is gone from the lost strip: " << Describe(bare);
    // White over the bare bar: each channel moved the same share of the way to 255 (the label's alpha at the
    // drawing, which lies on the way up to 0.5).
    const Rgb lost = At(flashing, lostX, y);
    float shares[3];
    for (int i = 0; i < 3; ++i)
        shares[i] = float(lost[i] - bare[i]) / float(255 - bare[i]);
    EXPECT_GE(shares[0], 0.2f) << Describe(lost) << " over " << Describe(bare);
    EXPECT_LE(shares[0], 0.55f) << Describe(lost) << " over " << Describe(bare);
    EXPECT_NEAR(shares[1], shares[0], 0.03f) << Describe(lost) << " over " << Describe(bare);
    EXPECT_NEAR(shares[2], shares[0], 0.03f) << Describe(lost) << " over " << Describe(bare);

    // The strip ends where the fill ended before the wound (the bar's end here) and covers no more than it.
    EXPECT_EQ(flash.left + flash.width, full.left + full.width);
    const Rgb inside = At(flashing, float(flash.left + flash.width) - 2.0f, y);
    EXPECT_TRUE(Near(inside, lost, 6)) << Describe(inside);
    const Rgb beyond = At(flashing, float(bar.left + bar.width) + 3.0f, y);
    EXPECT_FALSE(Near(beyond, lost, 24)) << "right of the bar: " << Describe(beyond);
    const Rgb below = At(flashing, lostX, float(bar.top + bar.height) + 3.0f);
    EXPECT_FALSE(Near(below, lost, 24)) << "below the strip: " << Describe(below);
    const Rgb beforeStrip = At(flashing, float(flash.left) - 2.0f, y);
    EXPECT_TRUE(Near(beforeStrip, kHealthFill, 8)) << "the kept fill up to the strip: " << Describe(beforeStrip);
}

} // namespace
