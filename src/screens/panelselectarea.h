// CPanelSelectArea: the area list panel (84). Nothing fills its list; its index stays -1, which it hands to
// the world map on the back input.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

class CPanelSelectArea : public CGuiPanel
{
public:
    explicit CPanelSelectArea(CGuiManager* manager);
    ~CPanelSelectArea() override;

    int32_t GetAreaIndex() const { return m_nAreaIndex; }

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);

private:
    CGuiLabel m_Title;
    CGuiListBox m_Areas;
    CGuiLabel m_BtnA;
    CGuiLabel m_BtnAText;
    CGuiLabel m_BtnB;
    CGuiLabel m_BtnBText;
    int32_t m_nAreaIndex = -1;
};
