// In the running sample program the player opens the options, rebinds a key by pressing it on the keyboard
// binding panel, raises the music volume on the audio page and accepts; the settings file holds both and, in
// the game that follows, the new key walks the player forward while the old one no longer does.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "frontend/panelcontconfig.h"
#include "frontend/panelcustomvideo.h"
#include "frontend/panelkbmsconfig.h"
#include "frontend/panelmenu.h"
#include "frontend/paneloptaudio.h"
#include "frontend/paneloptcont.h"
#include "frontend/paneloptions.h"
#include "gui/guipanelmanager.h"
#include "gui/guislider.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/inputbindings.h"
#include "render/rendersystem.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace
{

constexpr int kMoveForward = 0;
// The K key's scan code, free in the default bindings.
constexpr int kKeyK = 0x25;

class BindingsEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void Tap(SDL_Scancode key)
    {
        PushKey(key, true);
        Frames(*m_loop, 1);
        PushKey(key, false);
        Frames(*m_loop, 1);
    }
    static CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
    // A click on the centre of a control of a panel, or of an item of one of its lists.
    void ClickOn(CGuiPanel& panel, CGuiControl& control)
    {
        const CGuiRect& p = panel.GetExtent();
        const CGuiRect& c = control.GetExtent();
        Click(*m_loop, p.left + c.left + c.width / 2, p.top + c.top + c.height / 2);
    }
    void ClickOnItem(CGuiPanel& panel, CGuiListBox& list, int32_t strRef)
    {
        for (int32_t i = 0; i < list.GetItemCount(); ++i)
        {
            CGuiControl* item = list.GetItem(i);
            CGuiLabel* label = item->AsLabel();
            CGuiButton* button = item->AsButton();
            const int32_t itemStrRef = label    ? label->GetText().GetProps().m_nStrRef
                                       : button ? button->GetText().GetProps().m_nStrRef
                                                : -1;
            if (itemStrRef != strRef)
                continue;
            const CGuiRect& p = panel.GetExtent();
            const CGuiRect& l = list.GetExtent();
            const CGuiRect& c = item->GetExtent();
            Click(*m_loop, p.left + l.left + c.left + c.width / 2, p.top + l.top + c.top + c.height / 2);
            return;
        }
        ADD_FAILURE() << "no item " << strRef;
    }
    static std::string ControlName(int control)
    {
        CQorString name;
        CInputBindings::GetControlName(control, name);
        return name.CStr();
    }
    // How far the player walks while a key is held for two seconds.
    float WalkWith(SDL_Scancode key)
    {
        const Vector start = Player()->GetPosition();
        PushKey(key, true);
        Frames(*m_loop, 40);
        PushKey(key, false);
        Frames(*m_loop, 10);
        const Vector end = Player()->GetPosition();
        const float dx = end.x - start.x;
        const float dy = end.y - start.y;
        return dx * dx + dy * dy;
    }
};

TEST_F(BindingsEndToEnd, AKeyRebindAndTheMusicVolumeAreSavedAndTheNewKeyWalksThePlayer)
{
    StartOnTheMainMenu();
    const int32_t music = SettingsSerializer::ReadInt("Sound", "MusicVolume", 80, true);

    // Main menu, Options, Controls, the keyboard bindings.
    auto* menu = Gui().GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    ClickOnItem(*menu, menu->m_ListBoxButtons, CPanelMenu::kOptionsStrRef);
    Frames(*m_loop, 2);
    auto* options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr);
    ClickOnItem(*options, options->m_OptionsListBox, 151);
    Frames(*m_loop, 2);
    auto* controls = Gui().GetPanelAs<CPanelOptCont>(CPanelOptions::kPanelControls);
    ASSERT_NE(controls, nullptr);
    ClickOn(*controls, controls->m_ButtonKBMS);
    Frames(*m_loop, 2);

    CInputBindings& live = g_pAppBase->m_Input.GetBindings(0);
    ASSERT_EQ(live.GetBinding(kMoveForward, 1), DIK_W);
    auto* panel = Gui().GetPanelAs<CPanelKbmsConfig>(kPanelKeyBindings);
    ASSERT_NE(panel, nullptr);
    Frames(*m_loop, 40);
    ASSERT_EQ(panel->GetMode(), kBindingIdle);
    ASSERT_EQ(panel->GetSelectedRow(), kMoveForward) << "the first action's first key is chosen";

    // Enter arms the capture; the next key pressed after the delay is taken.
    Tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(panel->GetMode(), kBindingArming);
    Frames(*m_loop, 40);
    ASSERT_EQ(panel->GetMode(), kBindingCapturing);
    Tap(SDL_SCANCODE_K);
    EXPECT_EQ(panel->GetWorkingBindings().GetBinding(kMoveForward, 1), kKeyK);
    Frames(*m_loop, 40);
    ASSERT_EQ(panel->GetMode(), kBindingIdle);

    // Up from the first row reaches Accept; Enter asks to save, and yes (left of the No the question
    // offers first) saves.
    Tap(SDL_SCANCODE_UP);
    ASSERT_EQ(panel->GetFocusControl(), &panel->m_ButtonAccept);
    Tap(SDL_SCANCODE_RETURN);
    auto* question = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(question, nullptr);
    Tap(SDL_SCANCODE_LEFT);
    ASSERT_EQ(question->GetFocusControl(), &question->GetOkButton());
    Tap(SDL_SCANCODE_RETURN);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelKeyBindings), nullptr);
    EXPECT_EQ(live.GetBinding(kMoveForward, 1), kKeyK);
    ASSERT_EQ(Gui().GetPanel(CPanelOptions::kPanelControls), controls) << "back on the controls page";

    // The controls page accepts; the options come back, and the audio page raises the music by five.
    ClickOn(*controls, controls->m_ButtonAccept);
    Frames(*m_loop, 2);
    options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr);
    ClickOnItem(*options, options->m_OptionsListBox, 132);
    Frames(*m_loop, 2);
    auto* audio = Gui().GetPanelAs<CPanelOptAudio>(CPanelOptions::kPanelAudio);
    ASSERT_NE(audio, nullptr);
    Tap(SDL_SCANCODE_DOWN);
    ASSERT_EQ(audio->m_ListBoxLabels.GetSelection(), 1) << "the music row";
    for (int i = 0; i < 5; ++i)
        Tap(SDL_SCANCODE_RIGHT);
    ASSERT_NE(audio->GetSlider(1), nullptr);
    EXPECT_EQ(audio->GetSlider(1)->GetValue(), music + 5);
    ClickOn(*audio, audio->m_ButtonAccept);
    Frames(*m_loop, 2);
    options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr);
    ClickOn(*options, options->m_ButtonBack);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), nullptr);

    // The settings file holds both.
    CQorString action;
    CInputBindings::GetActionName(kMoveForward, action);
    EXPECT_EQ(std::string(SettingsSerializer::ReadString("Config1", action.CStr(), "<absent>", true)),
              ControlName(kKeyK));
    EXPECT_EQ(SettingsSerializer::ReadInt("Sound", "MusicVolume", 0, true), music + 5);

    g_pAppBase->SetPendingRequest(new CAppRequestNewGame);
    Frames(*m_loop, 2);
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    EXPECT_LT(WalkWith(SDL_SCANCODE_W), 0.01f) << "W walks no more";
    EXPECT_GT(WalkWith(SDL_SCANCODE_K), 1.0f) << "K walks the player forward";
}

// The binding panels and the video panel open in the front end with their sample layouts: lists that show
// their rows, and status and value texts the sample talk table words.
TEST_F(BindingsEndToEnd, TheBindingAndVideoPanelsOpenWithTheirSampleLayouts)
{
    StartOnTheMainMenu();

    auto* keys = Gui().NewPanelAs<CPanelKbmsConfig>(kPanelKeyBindings);
    ASSERT_NE(keys, nullptr);
    Frames(*m_loop, 40);
    EXPECT_GT(keys->m_ListBoxAction.GetExtent().height, 0);
    EXPECT_GT(keys->m_ListBoxAction.GetVisibleCount(), 10);
    EXPECT_EQ(std::string(keys->m_aListBoxKey[0].GetItem(0)->AsButton()->GetText().GetProps().m_sText.CStr()),
              ControlName(DIK_W));
    EXPECT_FALSE(keys->m_LabelDirections.GetText().GetProps().m_sText.IsEmpty()) << "the idle text is worded";
    Gui().DeletePanel(kPanelKeyBindings);
    Frames(*m_loop, 2);

    auto* pad = Gui().NewPanelAs<CPanelContConfig>(kPanelControllerBindings);
    ASSERT_NE(pad, nullptr);
    Frames(*m_loop, 2);
    EXPECT_EQ(pad->m_ListBoxBound.GetItemCount(), CPanelContConfig::kRowCount);
    EXPECT_FALSE(pad->m_ListBoxBound.GetItem(0)->AsButton()->GetText().GetProps().m_sText.IsEmpty());
    Gui().DeletePanel(kPanelControllerBindings);
    Frames(*m_loop, 2);

    // The video panel opens from the options' Video row.
    auto* menu = Gui().GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    ClickOnItem(*menu, menu->m_ListBoxButtons, CPanelMenu::kOptionsStrRef);
    Frames(*m_loop, 2);
    auto* options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr);
    ClickOnItem(*options, options->m_OptionsListBox, 133);
    Frames(*m_loop, 2);
    auto* video = Gui().GetPanelAs<CPanelCustomVideo>(kPanelCustomVideo);
    ASSERT_NE(video, nullptr);
    EXPECT_GE(video->GetRowCount(), 8);
    EXPECT_GT(video->m_ListValues.GetVisibleCount(), 7) << "every row shows";
    const RenderSettings& current = g_pRenderSystem->GetSettings();
    EXPECT_EQ(std::string(
                  video->ValueRow(CPanelCustomVideo::kOptionResolution)->GetText().GetProps().m_sText.CStr()),
              std::to_string(current.m_nWidth) + " x " + std::to_string(current.m_nHeight));
    video->OnAccept(&video->m_ButtonAccept, 1);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomVideo), nullptr) << "Accept without a change closes";
    EXPECT_NE(Gui().GetPanel(kPanelOptions), nullptr) << "and the options come back";
}

} // namespace
