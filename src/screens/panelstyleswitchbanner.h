// CPanelStyleSwitchBanner: the large style-switch banner (panel 63, layout "styleswitchbig"). The game is
// paused while it shows; releasing its input (GUI event 24 with value 2) deletes it and so lets the game
// run again.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <memory>

class CGuiHostToken;

class CPanelStyleSwitchBanner : public CGuiPanel
{
public:
    explicit CPanelStyleSwitchBanner(CGuiManager* manager);
    ~CPanelStyleSwitchBanner() override;

    void OnInput(CGuiControl* control, intptr_t value);

private:
    std::unique_ptr<CGuiHostToken> m_pPause;
};

// The two panels that nothing opens by number: the ring-scrolling hint (panel 69, layout "ringscrolling")
// and the focus-time meter (panel 71, layout "focustime"). They are built from their layouts and nothing
// more.
class CPanelRingScrolling : public CGuiPanel
{
public:
    explicit CPanelRingScrolling(CGuiManager* manager);

    CGuiLabel m_LabelLeft;
    CGuiLabel m_LabelRight;
};

class CPanelFocusTime : public CGuiPanel
{
public:
    explicit CPanelFocusTime(CGuiManager* manager);

    CGuiProgressBar m_ProgBarMain;
    CGuiLabel m_FocusHelp;
};
