// CPanelHelpBar: the help line of the menus (panel 106, layout "kyv_help_bar"). Other code reaches it
// through the GUI manager's SetHelpText and SetHelpStrRef, which do nothing while it is closed; the manager
// draws it after every other panel.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"

class CPanelHelpBar : public CGuiPanel, public IGuiHelpText
{
public:
    explicit CPanelHelpBar(CGuiManager* manager);

    void SetText(const CQorString& text) override;
    void SetStrRef(int32_t strRef) override;

    CGuiLabel m_LabelHelp;
};
