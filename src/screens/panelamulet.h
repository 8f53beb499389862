// CPanelAmulet: the amulet view (panel 59, layout "kyv_amulet3"), modal over the amulet tab: the sockets with
// their gems and the player's attribute scores as the worn gems leave them.
#pragma once

#include "screens/panelamuletbase.h"

#include <map>
#include <memory>
#include <string>

class CPanelAmulet : public CPanelAmuletBase
{
public:
    explicit CPanelAmulet(CGuiManager* manager);
    ~CPanelAmulet() override;

    void ShowStats();
    void OnClose(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);

    // A score label by its layout name; null for a name the view has not.
    CGuiLabel* GetScoreLabel(const char* name) const;

private:
    CGuiButton m_BackButton;
    CGuiLabel m_ButtonBLabel;
    CGuiLabel m_ButtonBText;
    std::map<std::string, std::unique_ptr<CGuiLabel>> m_Labels;
};
