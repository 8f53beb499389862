// The option pages in the running program on the sample data, driven by pushed SDL events: the main menu's
// Options entry opens the options, Enter on Audio opens the audio page, the keys move the music slider and
// the volume is heard at once, Accept returns to the options, and leaving them writes the volume to the
// settings. The other pages open from their rows with their sample layouts.
#include "app/campaign.h"
#include "frontend/paneloptaudio.h"
#include "frontend/paneloptbright.h"
#include "frontend/paneloptcont.h"
#include "frontend/paneloptdiff.h"
#include "frontend/paneloptfeed.h"
#include "frontend/paneloptions.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/guislider.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "screens/panelingametabs.h"
#include "sound/qorsound.h"

#include "support/newgamefixture.h"

namespace
{

class OptionPagesEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void SetUp() override
    {
        NewGameEndToEndTest::SetUp();
        CPanelOptions::ResetProcessValues();
    }

    CGuiPanelManager& Gui() { return *g_pAppBase->m_pGuiManager; }
    CPanelOptions* OpenOptions()
    {
        auto* menu = Gui().GetPanelAs<CPanelMenu>(kPanelMainMenu);
        if (!menu)
            return nullptr;
        ClickOn(*m_loop, *menu, *menu->m_ListBoxButtons.GetItem(3), &menu->m_ListBoxButtons);
        return Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    }
};

TEST_F(OptionPagesEndToEnd, TheMusicRaisedOnTheAudioPageIsHeardAtOnceAndSavedWhenTheOptionsClose)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
    CPanelOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr) << "the menu's Options entry opens the options";
    EXPECT_EQ(options->m_OptionsListBox.GetItemCount(), 6);
    EXPECT_EQ(options->GetRow(5).strRef, CPanelOptions::kCreditsStrRef);
    EXPECT_GT(options->m_OptionsListBox.GetItem(0)->GetExtent().height, 0)
        << "the sample layout gives the rows room";

    // Enter on the first row: the audio page takes the options' place.
    Tap(SDL_SCANCODE_RETURN);
    auto* audio = Gui().GetPanelAs<CPanelOptAudio>(CPanelOptions::kPanelAudio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), nullptr);
    CGuiSlider* music = audio->GetSlider(1);
    ASSERT_NE(music, nullptr);
    const int32_t before = music->GetValue();

    Tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(audio->m_ListBoxLabels.GetSelection(), 1);
    EXPECT_TRUE(audio->m_ArrowLeft.IsVisible());
    Tap(SDL_SCANCODE_RIGHT);
    Tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(music->GetValue(), before + 2);
    ASSERT_NE(g_pSound, nullptr);
    EXPECT_NEAR(g_pSound->GetMusicVolume(), float(before + 2) * 0.01f, 1e-4f) << "heard before Accept";

    ClickOn(*m_loop, *audio, audio->m_ButtonAccept);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelAudio), nullptr);
    options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr) << "Accept returns to the options";
    EXPECT_EQ(options->m_OptionsListBox.GetSelection(), 0) << "on the row last chosen";

    ClickOn(*m_loop, *options, options->m_ButtonBack);
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), nullptr);
    EXPECT_TRUE(Gui().GetPanel(kPanelMainMenu)->IsActive());
    EXPECT_EQ(SettingsSerializer::ReadInt("Sound", "MusicVolume", -1, true), before + 2);
}

TEST_F(OptionPagesEndToEnd, EveryPageOpensFromItsRowWithItsSampleLayout)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
    struct Case
    {
        int32_t row;
        int32_t type;
        int32_t rows;
    };
    const Case cases[] = {
        {0, CPanelOptions::kPanelAudio, 5},
        {2, CPanelOptions::kPanelDifficulty, 2},
        {3, CPanelOptions::kPanelFeedback, 3},
        {4, CPanelOptions::kPanelControls, 5},
    };
    for (const Case& c : cases)
    {
        CPanelOptions* options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
        if (!options)
            options = OpenOptions();
        ASSERT_NE(options, nullptr);
        ClickOn(*m_loop, *options, *options->m_OptionsListBox.GetItem(c.row), &options->m_OptionsListBox);
        CGuiPanel* page = Gui().GetPanel(c.type);
        ASSERT_NE(page, nullptr) << c.type;
        CGuiListBox* labels = nullptr;
        for (CGuiControl* control : page->GetControls())
            if (control && control->AsListBox() && control->AsListBox()->GetItemCount() == c.rows)
                labels = control->AsListBox();
        ASSERT_NE(labels, nullptr) << c.type;
        EXPECT_GT(labels->GetItem(c.rows - 1)->GetExtent().height, 0) << c.type;
        // Cancel without a change: back to the options.
        Tap(SDL_SCANCODE_ESCAPE);
        Frames(*m_loop, 2);
        EXPECT_EQ(Gui().GetPanel(c.type), nullptr) << c.type;
        EXPECT_NE(Gui().GetPanel(kPanelOptions), nullptr) << c.type;
    }
}

// With "Render"/"NoMovies" set the credits row only says so, and the options stay.
TEST_F(OptionPagesEndToEnd, WithoutMoviesTheCreditsRowShowsItsNotice)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
    SettingsSerializer::WriteInt("Render", "NoMovies", 1);
    CPanelOptions* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    ClickOn(*m_loop, *options, *options->m_OptionsListBox.GetItem(5), &options->m_OptionsListBox);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 130644);
    EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    ClickOn(*m_loop, *box, box->GetOkButton());
    Frames(*m_loop, 2);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), options);
}

// In a game the options are a tab of the pause menu: their last row quits, and yes on its question takes
// the program back to the main menu with no game left.
TEST_F(OptionPagesEndToEnd, QuittingFromTheOptionsTabEndsTheGameAndReturnsToTheMainMenu)
{
    ASSERT_NO_FATAL_FAILURE(StartOnTheMainMenu());
    g_pAppBase->SetPendingRequest(new CAppRequestNewGame);
    Frames(*m_loop, 2);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr);
    int32_t optionsTab = -1;
    for (int32_t i = 0; i < kInGameTabCount; ++i)
        if (g_aInGameTabs[i].m_nPanelType == kPanelOptions)
            optionsTab = i;
    ASSERT_GE(optionsTab, 0);
    GetGuiHost()->SetSavedInGameTab(optionsTab);
    g_pAppBase->m_bOpenInGameTabs = 1;
    Frames(*m_loop, 30);
    ASSERT_NE(Gui().GetPanel(kPanelInGameTabs), nullptr);
    auto* options = Gui().GetPanelAs<CPanelOptions>(kPanelOptions);
    ASSERT_NE(options, nullptr) << "the options tab opens";
    EXPECT_TRUE(options->IsInGame());
    ASSERT_EQ(options->GetRow(5).strRef, CPanelOptions::kQuitStrRef);

    ClickOn(*m_loop, *options, *options->m_OptionsListBox.GetItem(5), &options->m_OptionsListBox);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 42620);
    ClickOn(*m_loop, *box, box->GetOkButton());
    Frames(*m_loop, 10);
    EXPECT_EQ(Gui().GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_EQ(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "no game runs any more";
    EXPECT_NE(Gui().GetPanel(kPanelMainMenu), nullptr);
    EXPECT_FALSE(Gui().m_bInGame);
}

} // namespace
