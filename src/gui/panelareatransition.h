// CPanelAreaTransition: the area transition banner (panel 66, layout "areatrans"), one line naming where a
// transition leads. The HUD-hiding reasons switch it on and off.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

class CPanelAreaTransition : public CGuiPanel
{
public:
    explicit CPanelAreaTransition(CGuiManager* manager);

    // The banner shows the text; a string reference is shown from the talk table.
    void SetText(const CQorLocString& text);
    CGuiLabel& GetLabel() { return m_LabelAreaTrans; }

private:
    CGuiLabel m_LabelAreaTrans;
};
