// CPanelHenchMode: a modal list of henchman modes (panel 102, layout "henchmode") that closes on any confirm
// or back input; the game stays paused while it is open.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <memory>

class CGuiHostToken;

class CPanelHenchMode : public CGuiPanel
{
public:
    explicit CPanelHenchMode(CGuiManager* manager);
    ~CPanelHenchMode() override;

    void OnClose(CGuiControl* control, intptr_t value);
    bool HoldsPause() const { return m_pPause != nullptr; }

private:
    std::unique_ptr<CGuiHostToken> m_pPause;
    CGuiListBox m_Modes;
    CGuiLabel m_Ok;
    CGuiLabel m_OkText;
    CGuiLabel m_Cancel;
    CGuiLabel m_CancelText;
    CGuiLabel m_Title;
};
