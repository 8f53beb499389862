// CPanelConvStats: the conversation-skill statistics (panel 98, layout "kyv_convstats"), opened from the
// character record. For Charm, Intuition and Intimidate it shows the player's value and the two base
// scores it comes from. The values are read once, when the panel opens.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelConvStats : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 98;

    explicit CPanelConvStats(CGuiManager* manager);
    ~CPanelConvStats() override;

    void FillScores();
    void OnClose(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelTitle, m_lBackground;
    CGuiLabel m_lCharm, m_lCharm1, m_lCharm2, m_lNumCharm, m_lCharm1Score, m_lCharm2Score;
    CGuiLabel m_lIntuition, m_lIntui1, m_lIntui2, m_lNumIntui, m_lIntui1Score, m_lIntui2Score;
    CGuiLabel m_lIntimidate, m_lIntimi1, m_lIntimi2, m_lNumIntim, m_lIntimi1Score, m_lIntimi2Score;
    CGuiButton m_ButtonClose;
};
