#include "screens/panelsplash.h"

#include "gui/guicontrol.h"

CPanelSplash::CPanelSplash(CGuiManager* manager, const CQorString& image) : CGuiPanel(manager), m_sImage(image)
{
    SetBackgroundImage(m_sImage.CStr());
}

void CPanelSplash::HandleInputEvent(int32_t event, intptr_t /*value*/)
{
    if (!IsPointerEvent(event))
        Close(false);
}
