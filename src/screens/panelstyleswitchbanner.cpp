/*
 * Holds the game paused from the construction of the switch banner until its input event arrives
 * with the value 2, which also removes the panel. The ring scrolling and focus time panels only
 * bind their layout's controls.
 */
#include "screens/panelstyleswitchbanner.h"

#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

namespace
{
constexpr int32_t kBannerInputEvent = 24;
constexpr intptr_t kReleased = 2;
} // namespace

CPanelStyleSwitchBanner::CPanelStyleSwitchBanner(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("styleswitchbig");
    AddEventHandler(kBannerInputEvent, this, &CPanelStyleSwitchBanner::OnInput);
    m_pPause = HoldPauseToken();
}

CPanelStyleSwitchBanner::~CPanelStyleSwitchBanner() = default;

void CPanelStyleSwitchBanner::OnInput(CGuiControl* /*control*/, intptr_t value)
{
    // Other values of the event leave both the banner and the pause in place.
    if (value != kReleased)
        return;
    // The pause token is dropped first, so it is given up even when no panel manager is found.
    m_pPause.reset();
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelStyleSwitchBanner);
}

CPanelRingScrolling::CPanelRingScrolling(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("ringscrolling");
    LoadControl(&m_LabelLeft, "LabelLeft", true);
    LoadControl(&m_LabelRight, "LabelRight", true);
    EndLoadFromLayout();
}

CPanelFocusTime::CPanelFocusTime(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("focustime");
    LoadControl(&m_ProgBarMain, "ProgBarMain", true);
    LoadControl(&m_FocusHelp, "FocusHelp", true);
    EndLoadFromLayout();
}
