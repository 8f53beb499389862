// CPanelPlayerStatus: the player-status panel (68) with its notices (5 paused, 6 polymorphed, ...).
//
// So far it keeps the set of notices shown; drawing them joins it with the in-game screens.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CPanelPlayerStatus : public CGuiPanel
{
public:
    explicit CPanelPlayerStatus(CGuiManager* manager) : CGuiPanel(manager) { LoadLayout("playerstatus"); }

    // Notices 0..31; others are ignored.
    void ShowNotice(int notice);
    void RemoveNotice(int notice);
    bool HasNotice(int notice) const;

private:
    uint32_t m_nNotices = 0;
};
