// The pause banner and the input-lost notice: the banner's size around its caption and the pause it holds;
// the notice's fit of its caption (which always ends), the pause it restores and the confirm it needs.
#include "app/gamepanels.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/panelinputpanic.h"
#include "gui/panelpaused.h"
#include "gui/paneltypes.h"

#include "guitest_fixture.h"

#include <string>

namespace pausedpaneltest
{
using namespace guitest;

class PausePanelsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        SetGuiHost(&m_host);
        m_gui = std::make_unique<CGuiPanelManager>();
    }
    void TearDown() override
    {
        m_gui.reset();
        SetGuiHost(nullptr);
        GuiTest::TearDown();
    }

    // A layout of one label `tag` showing `caption`, the panel at `panel`.
    void PutCaptionLayout(const std::string& name, const char* tag, const CGuiRect& panel, const std::string& caption)
    {
        PutLayout(name,
                  [&](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, panel);
                      CResList controls;
                      gff.AddListField(&controls, &top, "CONTROLS");
                      CResStruct label = AddControl(gff, controls, tag, 0, {0, 0, panel.width, panel.height});
                      gff.WriteFieldInt(&label, 4, "CONTROLTYPE");
                      CResStruct text;
                      gff.AddStructField(&text, &label, "TEXT", 0);
                      gff.WriteFieldString(&text, CQorString(caption.c_str()), "TEXT");
                  });
    }

    // Runs one frame of the manager, which frees closed panels.
    void Frame() { m_gui->Draw(0.01f); }

    PauseHost m_host;
    std::unique_ptr<CGuiPanelManager> m_gui;
};

TEST_F(PausePanelsTest, TheBannerCentresAroundItsCaptionAndHoldsThePauseWhileItExists)
{
    struct Case
    {
        std::string caption;
        int32_t left, width, height;
    } const cases[] = {
        // 25 characters are 200 units wide on one line.
        {"abcdefghijklmnopqrstuvwxy", 195, 250, 30},
        {"Paused", 271, 98, 30},
        // Wider than the label: the caption's height is measured at the label's width (two lines).
        {"aaaaaaaaaa bbbbbbbbbb cccccccccc", 167, 306, 46},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.caption);
        PutCaptionLayout("paused", "Label1", {0, 200, 200, 40}, c.caption);
        auto* banner = m_gui->NewPanelAs<CPanelPaused>(kPanelPauseBanner);
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(m_host.m_nPauseTokens, 1);
        const CGuiRect& r = banner->GetExtent();
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, 200) << "the banner keeps its loaded top";
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        const CGuiRect& label = banner->GetCaption().GetExtent();
        EXPECT_EQ(label.width, c.width);
        EXPECT_EQ(label.height, c.height);
        EXPECT_EQ(banner->GetGuiInput(), 0);
        EXPECT_FLOAT_EQ(banner->GetAlpha(), 0.0f) << "it fades in";

        m_gui->DeletePanel(kPanelPauseBanner);
        Frame();
        EXPECT_EQ(m_host.m_nPauseTokens, 0) << "the pause ends with the banner";
    }
}

TEST_F(PausePanelsTest, TheInputNoticeRestoresThePauseItFoundOnAConfirm)
{
    PutCaptionLayout("inputpanic", "LabelPanic", {100, 100, 300, 100}, "Press a button");
    for (int32_t wasPaused : {0, 1})
    {
        SCOPED_TRACE(wasPaused);
        m_host.m_nPaused = wasPaused;
        const int resets = m_host.m_nPortResets;
        auto* notice = m_gui->NewPanelAs<CPanelInputPanic>(kPanelInputPanic);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(m_host.m_nPaused, 1) << "the notice pauses the game";

        // A release or a move is no confirm.
        for (intptr_t value : {0, -1})
        {
            notice->HandleInputEvent(5, value);
            EXPECT_EQ(m_gui->GetPanel(kPanelInputPanic), notice);
        }
        notice->HandleInputEvent(9, 1);
        EXPECT_EQ(m_gui->GetPanel(kPanelInputPanic), nullptr);
        EXPECT_EQ(m_host.m_nPaused, wasPaused);
        EXPECT_EQ(m_host.m_nPortResets, resets + 1) << "the first port takes the input";
        Frame();
    }
}

TEST_F(PausePanelsTest, TheInputNoticeFitsItsCaptionAndEndsForAWordWiderThanTheLimit)
{
    // Two thirds of the 640-unit display: 426 units.
    struct Case
    {
        const char* what;
        std::string caption;
        int32_t width, height;
    } const cases[] = {
        {"fits on one line", "Press a button", 112, 16},
        // 60 characters of 4-letter words: 476 units on one line, two lines fit in 232.
        {"wraps to two lines", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll", 232, 32},
        // One 60-letter word (480 units) never fits; the search stops when a line more no longer narrows it.
        {"one word wider than the limit", std::string(60, 'w'), 480, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PutCaptionLayout("inputpanic", "LabelPanic", {100, 100, 300, 100}, c.caption);
        auto* notice = m_gui->NewPanelAs<CPanelInputPanic>(kPanelInputPanic);
        ASSERT_NE(notice, nullptr);
        const CGuiRect& label = notice->GetCaption().GetExtent();
        EXPECT_EQ(label.left, 16);
        EXPECT_EQ(label.top, 16);
        EXPECT_EQ(label.width, c.width);
        EXPECT_EQ(label.height, c.height);
        const CGuiRect& r = notice->GetExtent();
        EXPECT_EQ(r.left, (640 - c.width) / 2);
        EXPECT_EQ(r.top, (480 - c.height) / 2);
        EXPECT_EQ(r.width, c.width + 32);
        EXPECT_EQ(r.height, c.height + 32);
        m_gui->DeletePanel(kPanelInputPanic);
        Frame();
    }
}

} // namespace pausedpaneltest
