// The HUD's floating style selector in the running program on the sample data: the quick slots the player
// set come back from a save, and in a fight a release of the pad's d-pad switches to the slot's style and
// plays the style flash.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "screens/panelfloatstyle.h"
#include "screens/panelstyleflash.h"
#include "support/newgamefixture.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

class StyleSelectorEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void TearDown() override
    {
        NewGameEndToEndTest::TearDown();
        m_pad.Unplug();
    }
    CPanelFloatStyle* Selector() const
    {
        return dynamic_cast<CPanelFloatStyle*>(
            g_pAppBase->m_pGuiManager->GetHolder(CGuiPanelManager::kHolderFloatStyle));
    }
    void SaveAndLoad(const char* name)
    {
        ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame(name, 0), 1);
        g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString(name), 0, 0));
        Frames(*m_loop, 10);
        PlayUntilControlled();
    }

    vesktest::PluggedPad m_pad;
};

TEST_F(StyleSelectorEndToEnd, TheQuickSlotsSurviveALoadAndADpadReleaseInAFightSwitchesWithAFlash)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug()) << SDL_GetError();
    BeginNewGame();
    PlayUntilControlled();
    ASSERT_NE(Selector(), nullptr) << "the area's activation built the selector";
    EXPECT_FALSE(Selector()->IsActive()) << "out of a fight the selector rests";

    // A second style on the left quick slot, the current one on the right.
    CPlayerCreature* player = Player();
    const int32_t current = player->GetCurrentStyleId();
    const int32_t second = current == 1 ? 0 : 1;
    player->AddStyle(second, 1);
    player->m_aStyleMap[0] = uint32_t(second);
    player->m_aStyleMap[1] = uint32_t(current);
    SaveAndLoad("StyleSlots");
    player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_aStyleMap[0], uint32_t(second)) << "the quick slots came back";
    EXPECT_EQ(player->m_aStyleMap[1], uint32_t(current));
    EXPECT_EQ(player->m_aStyleMap[2], 0xFFFFFFFFu);
    ASSERT_NE(Selector(), nullptr) << "the loaded area built a selector again";

    // Into the raiders' fight: the selector comes up with the fight.
    ASSERT_NO_FATAL_FAILURE(WalkIntoTheRaidersFight());
    Frames(*m_loop, 2);
    ASSERT_TRUE(Selector()->IsActive()) << "the fight shows the selector";

    // The d-pad's left pressed, then released: the release switches to the left slot's style.
    SDL_JoystickSetVirtualButton(m_pad.Get(), SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    Frames(*m_loop, 2);
    EXPECT_EQ(player->GetCurrentStyleId(), current) << "a press only chooses";
    SDL_JoystickSetVirtualButton(m_pad.Get(), SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
    bool flashed = false;
    bool switched = false;
    for (int frame = 0; frame < 60 && !(flashed && switched); ++frame)
    {
        Frames(*m_loop, 1);
        flashed |= g_pAppBase->m_pGuiManager->IsPanelOpen(CPanelStyleFlash::kPanelType);
        switched |= player->GetCurrentStyleId() == second;
    }
    EXPECT_TRUE(flashed) << "the style flash played";
    EXPECT_TRUE(switched) << "the player fights in the left slot's style";
    EXPECT_EQ(int32_t(player->m_nMapCurrent), second);
    m_loop.reset();
}

} // namespace
