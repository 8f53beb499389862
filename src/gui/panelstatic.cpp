#include "gui/panelstatic.h"

#include "base/qorbase.h"
#include "gui/paneltypes.h"

const char* const g_aszGuiBackgroundNames[5] = {"800x600back", "800x600store", "800x600tavvik", "800x600map",
                                                "800x600comp"};

CPanelStatic::CPanelStatic(int openArgument) : CGuiPanel(kPanelStatic, openArgument)
{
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
