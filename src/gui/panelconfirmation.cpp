#include "gui/panelconfirmation.h"

#include "gui/paneltypes.h"

CPanelConfirmation::CPanelConfirmation(int openArgument) : CGuiPanel(kPanelConfirmation, openArgument)
{
}

void CPanelConfirmation::SetMessageStrRef(int32_t strRef)
{
    m_nMessageStrRef = strRef;
    m_sMessageText = "";
}

void CPanelConfirmation::SetMessageText(const char* text)
{
    m_sMessageText = text ? text : "";
    m_nMessageStrRef = -1;
}

void CPanelConfirmation::SetButtonStrRefs(int32_t confirm, int32_t cancel)
{
    m_nConfirmStrRef = confirm;
    m_nCancelStrRef = cancel;
}
