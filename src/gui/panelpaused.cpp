/*
 * Loads the pause banner, schedules its fade in and fits the panel around its caption, centred
 * across a 640-unit screen. The pause lasts as long as the token member, so destroying the panel
 * also gives up its hold.
 */
#include "gui/panelpaused.h"

namespace
{
// Room around the caption: 25 units on either side, 7 above and below.
constexpr int32_t kPausedWidthPad = 50;
constexpr int32_t kPausedHeightPad = 14;
constexpr int32_t kPausedVirtualWidth = 640;
} // namespace

CPanelPaused::CPanelPaused(CGuiManager* manager) : CGuiPanel(manager), m_pPause(HoldPauseToken())
{
    StartLoadFromLayout("paused");
    LoadControl(&m_Label1, "Label1", true);
    EndLoadFromLayout();

    SetGuiInput(0);
    // Starts invisible so that the full banner does not flash up before the fade.
    SetAlpha(0.0f);
    GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.02f, 0.75f, 0.0f, 1);

    CGuiText& caption = m_Label1.GetText();
    // A caption 150 wide gives 200, which puts the left edge at (640 - 200) / 2 = 220.
    const int32_t width = caption.GetTextWidth(1) + kPausedWidthPad;
    const int32_t height = caption.GetTextHeight(caption.GetExtent().width) + kPausedHeightPad;
    SetExtent({(kPausedVirtualWidth - width) / 2, m_Extent.top, width, height});
    m_Label1.SetExtent({0, 0, width, height});
}

CPanelPaused::~CPanelPaused() = default;
