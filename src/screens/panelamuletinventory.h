// CPanelAmuletInventory: the amulet tab of the in-game tabs (panel 55, layout "kyv_amuletinv"): the gem list,
// the amulet's sockets, and the buttons that use a gem, open the amulet view and put the carried gems in order.
#pragma once

#include "screens/panelamuletbase.h"

class CPanelAmuletInventory : public CPanelAmuletBase
{
public:
    explicit CPanelAmuletInventory(CGuiManager* manager);

    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void OnPrevButton(CGuiControl* control, intptr_t value);
    void OnNextButton(CGuiControl* control, intptr_t value);
    void OnOrganize(CGuiControl* control, intptr_t value);
    void OnOrganizeConfirmed(CGuiControl* control, intptr_t value);
    void OnTabsScrollUp(CGuiControl* control, intptr_t value);
    void OnTabsScrollDown(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    // Buttons 0..3: select, stats, organize, back.
    void FocusButton(int32_t index);

    CGuiButton& GetSelectButton() { return m_SelectButton; }
    CGuiButton& GetStatsButton() { return m_StatsButton; }
    CGuiButton& GetOrganizeButton() { return m_OrganizeButton; }
    CGuiButton& GetBackButton() { return m_BackButton; }

private:
    CGuiButton m_SelectButton;
    CGuiButton m_StatsButton;
    CGuiButton m_OrganizeButton;
    CGuiButton m_BackButton;
    int32_t m_nButton = 0;
};
