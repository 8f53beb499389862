// CPanelStyleInfo: a read-only card of a style's ratings (panel 26, layout "styleinfo"). Its texts all
// come from the layout; Back closes it and the pad's second axis scrolls its description.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

class CPanelStyleInfo : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 26;

    explicit CPanelStyleInfo(CGuiManager* manager);
    ~CPanelStyleInfo() override;

    void OnClose(CGuiControl* control, intptr_t value);
    void OnScroll(CGuiControl* control, intptr_t value);

    CGuiLabel m_lStyleName;
    CGuiListBox m_LBDesc;
    CGuiLabel m_LabelPower;
    CGuiLabel m_LabelSpeed;
    CGuiLabel m_LabelDamage;
    CGuiLabel m_LabelMagic;
    CGuiLabel m_LabelButtonB;
    CGuiLabel m_LabelButtonBText;
};
