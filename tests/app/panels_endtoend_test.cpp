// The sample game's pause banner and level-up screen driven as a player would: Escape pauses with the banner
// centred around its caption and Escape again resumes; after a level is earned the record's level-up button
// opens the level-up screen, the keys spend the points and Done gives them to the player.
#include "app/appbase.h"
#include "app/gameoptions.h"
#include "combat/rules.h"
#include "frontend/panelcharrecord.h"
#include "frontend/panellevelup.h"
#include "gui/panelpaused.h"
#include "gui/paneltypes.h"

#include "support/newgamefixture.h"

namespace panelsendtoend
{

class PanelsEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
};

TEST_F(PanelsEndToEnd, EscapeShowsTheCentredPauseBannerUntilThePauseEnds)
{
    ASSERT_NO_FATAL_FAILURE(BeginNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    Frames(*m_loop, 2);
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_EQ(g_pAppBase->m_bPaused, 1);
    auto* banner = Gui().GetPanelAs<CPanelPaused>(kPanelPauseBanner);
    ASSERT_NE(banner, nullptr) << "the pause shows its banner";
    CGuiText& caption = banner->GetCaption().GetText();
    EXPECT_STREQ(caption.GetProps().m_sText.CStr(), "Paused");
    const int32_t width = caption.GetTextWidth(1) + 50;
    EXPECT_GT(width, 50);
    EXPECT_EQ(banner->GetExtent().width, width);
    EXPECT_EQ(banner->GetExtent().left, (640 - width) / 2);
    EXPECT_EQ(CScopedPause::GetCount(), 1) << "the banner holds the pause";
    // It fades in over three quarters of a second of frames while the game stands still.
    Frames(*m_loop, 30);
    EXPECT_FLOAT_EQ(banner->GetAlpha(), 1.0f);
    EXPECT_EQ(g_pAppBase->m_bPaused, 1);

    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(g_pAppBase->m_bPaused, 0);
    EXPECT_EQ(Gui().GetPanel(kPanelPauseBanner), nullptr);
    EXPECT_EQ(CScopedPause::GetCount(), 0);
}

TEST_F(PanelsEndToEnd, ALevelEarnedIsSpentOnTheLevelUpScreenAndGivenToThePlayer)
{
    ASSERT_NO_FATAL_FAILURE(BeginNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    const int32_t level = player->m_nLevel;
    player->AddExperience(uint32_t(g_pRules->GetExperienceForLevel(level + 1)));
    ASSERT_EQ(player->m_nLevel, level + 1);
    const int32_t points = player->m_nUnassignedPts;
    ASSERT_GT(points, 0);
    const int32_t body = player->GetBody();
    const int32_t healthBase = player->GetHealthBase();

    // The record opens on its level-up button; Enter opens the screen.
    g_pAppBase->m_bOpenInGameTabs = 1;
    Frames(*m_loop, 40);
    auto* record = Gui().GetPanelAs<CPanelCharRecord>(kPanelCharRecord);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->m_ButtonLevelUp.IsVisible());
    ASSERT_EQ(record->GetFocusControl(), &record->m_ButtonLevelUp);
    Tap(SDL_SCANCODE_RETURN);
    auto* screen = Gui().GetPanelAs<CPanelLevelUp>(CPanelLevelUp::kPanelType);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetRemaining(), points);

    // Right spends the points on Body, the focused column; Done then takes them.
    for (int32_t i = 0; i < points; ++i)
        Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(screen->GetAdded(CPanelLevelUp::kBody), points);
    EXPECT_EQ(screen->GetRemaining(), 0);
    Tap(SDL_SCANCODE_UP);
    ASSERT_EQ(screen->GetFocusControl(), &screen->m_ButtonDone) << "up from Body leads to Done once all are spent";
    Tap(SDL_SCANCODE_RETURN);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(CPanelLevelUp::kPanelType), nullptr);
    EXPECT_EQ(player->GetBody(), body + points);
    EXPECT_EQ(player->GetHealthBase(), healthBase + 10 * points);
    EXPECT_EQ(player->m_nUnassignedPts, 0);
}

} // namespace panelsendtoend
