// CPanelMapLegend: the world map's legend (panel 100): the first seven map-note types, each an icon and
// its name.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

class CPanelMapLegend : public CGuiPanel
{
public:
    static constexpr int32_t kRows = 7;

    explicit CPanelMapLegend(CGuiManager* manager);
    ~CPanelMapLegend() override;

    CGuiLabel& GetIcon(int32_t row) { return m_aIcons[row]; }
    CGuiLabel& GetName(int32_t row) { return m_aNames[row]; }
    CGuiButton& GetBackButton() { return m_ButtonBack; }

    void OnBack(CGuiControl* control, intptr_t value);

private:
    CGuiLabel m_Title;
    CGuiButton m_ButtonBack;
    CGuiLabel m_aIcons[kRows];
    CGuiLabel m_aNames[kRows];
};
