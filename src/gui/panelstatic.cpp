#include "gui/panelstatic.h"

#include "base/qorbase.h"
#include "gui/paneltypes.h"

CPanelStatic::CPanelStatic(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("staticpanel");
}

void CPanelStatic::ShowRandomBackground()
{
    const int32_t value = g_pQorBase ? g_pQorBase->Random() : 0;
    SetBackgroundImage(g_aszGuiBackgroundNames[value % 5]);
}

void CPanelStatic::Refresh()
{
    ++m_nRefreshCount;
}
