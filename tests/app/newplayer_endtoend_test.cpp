// What a new player meets in the running program on the sample data: every button of the sample layouts
// names its words in the talk table, Escape in play asks for the pause with its banner, and the in-game tabs
// hold the menu's resources (the frame-buffer effects off) only while they are open.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/appservices.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "render/engineservices.h"
#include "support/newgamefixture.h"

#include "sampleapp_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{

// The words a control's "TEXT" struct gives it: the talk table's text when it names a string reference,
// else its own text.
std::string WordsOf(const CResGFF& gff, const CResStruct& control)
{
    CResStruct text;
    if (!gff.GetStructField(&text, &control, "TEXT"))
        return std::string();
    const uint32_t strRef = gff.ReadFieldDword(&text, "STRREF", nullptr, 0xFFFFFFFFu);
    if (strRef != 0xFFFFFFFFu)
    {
        CQorString words;
        g_pQorBase->GetTlkTable()->FetchString(words, int32_t(strRef), 0, 0);
        return words.CStr();
    }
    return gff.ReadFieldString(&text, "TEXT", nullptr, CQorString()).CStr();
}

class SampleLayoutsTest : public vesktest::SampleAppTest
{
};

// A button of a sample layout (a control drawn with a border and a hilight border) shows its words; only
// the buttons whose panel writes their words while it runs (names, styles, specials, the keys of the symbol
// pad), the frames laid over the custom stat bars, which carry none, and the pictures leave them out.
TEST_F(SampleLayoutsTest, EveryButtonOfTheSampleLayoutsNamesItsWordsInTheTalkTable)
{
    const std::set<std::string> wordedByTheirPanel = {
        "bNameStr", "bStyle1", "bStyle2", "bStyle3", "bStyle4", "LabelAlpha", "bBody", "bMind", "bSpirit",
        "BtnSpecial0", "BtnSpecial1", "BtnSpecial2", "TGuiLabel",
        // Pictures that carry their words themselves: the in-game tabs (their names show in the tab-name
        // label) and the arrows of the custom stats.
        "LabelTab1", "LabelTab3", "LabelTab4", "LabelTab5", "LabelTab6", "LabelTab7", "LabelTab8", "LabelTab9",
        "LabelTab10", "ArrowLeft", "ArrowRight"};
    const std::string suffix = ".gui.json";
    int buttons = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vesktest::ContentDir() + "/gui"))
    {
        const std::string file = entry.path().filename().string();
        if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string layout = file.substr(0, file.size() - suffix.size());
        if (layout == "guitest")
            continue;
        CResGFF gff(uint16_t(2047), CQorString("GUI "), CResRef(layout.c_str()));
        ASSERT_TRUE(gff.IsLoaded()) << layout << " is in the install folder";
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        CResList controls;
        if (!gff.GetListField(&controls, &top, "CONTROLS"))
            continue;
        for (CResListElement control : CResListElements(gff, controls))
        {
            CResStruct border, hilight;
            if (!gff.GetStructField(&border, &control, "BORDER") || !gff.GetStructField(&hilight, &control, "HILIGHT"))
                continue;
            const std::string tag = gff.ReadFieldString(&control, "TAG", nullptr, CQorString()).CStr();
            if (wordedByTheirPanel.count(tag))
                continue;
            ++buttons;
            EXPECT_FALSE(WordsOf(gff, control).empty()) << layout << ": " << tag << " shows no words";
        }
    }
    EXPECT_GT(buttons, 40) << "the sample layouts hold the game's buttons";
}

class NewPlayerEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(NewPlayerEndToEnd, EscapeInPlayAsksForThePauseWithItsBanner)
{
    ASSERT_NO_FATAL_FAILURE(BeginNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    Frames(*m_loop, 2);
    ASSERT_EQ(g_pAppBase->m_bPaused, 0);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frames(*m_loop, 1);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Frames(*m_loop, 2);
    EXPECT_EQ(g_pAppBase->m_bPaused, 1);
    EXPECT_NE(g_pAppBase->m_pGuiManager->GetPanel(kPanelPauseBanner), nullptr) << "the pause shows its banner";
}

TEST_F(NewPlayerEndToEnd, TheInGameTabsHoldTheMenuResourcesOnlyWhileTheyAreOpen)
{
    ASSERT_NO_FATAL_FAILURE(BeginNewGame());
    ASSERT_NO_FATAL_FAILURE(PlayUntilControlled());
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_EQ(CInGameMenuResources::GetUseCount(), 0);
    ASSERT_TRUE(D3DRender::GetFrameBufferFxRequest());

    g_pAppBase->m_bOpenInGameTabs = 1;
    Frames(*m_loop, 1);
    ASSERT_NE(gui.GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_GE(CInGameMenuResources::GetUseCount(), 1);
    EXPECT_FALSE(D3DRender::GetFrameBufferFxRequest()) << "the frame-buffer effects are off under the menu";
    Frames(*m_loop, 30);
    ASSERT_NE(gui.GetPanel(kPanelCharRecord), nullptr) << "the tabs opened on their first page";

    gui.DeletePanel(kPanelInGameTabs);
    Frames(*m_loop, 2);
    EXPECT_EQ(gui.GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_EQ(CInGameMenuResources::GetUseCount(), 0);
    EXPECT_TRUE(D3DRender::GetFrameBufferFxRequest()) << "and back on after it";
}

} // namespace
