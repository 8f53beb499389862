#include "gui/panelfloatingtext.h"

#include "gui/paneltypes.h"

CPanelFloatingText::CPanelFloatingText(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("floatingtext");
}

void CPanelFloatingText::ShowText(uint32_t speakerId, const CQorLocString& line, uint32_t listenerId,
                                  int32_t listenerGender, int32_t ownVoice)
{
    m_nSpeakerId = speakerId;
    m_Line = line;
    m_sText = line.GetText(static_cast<uint8_t>(listenerGender == 1 ? 1 : 0));
    m_nListenerId = listenerId;
    m_bOwnVoice = ownVoice;
}
