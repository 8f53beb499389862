// CPanelFloatingText: the floating-text panel (panel 24), the line an object speaks shown above it.
//
// One line at a time: the speaker, the line, who listens (whose gender picks the text) and whether the
// speaker's own voice is heard with it. The speaker's AI part opens it, and closes it when the line's time
// is up, but only while it still shows that speaker's line. Drawing the text above the speaker joins it
// with the GUI's drawables.
#pragma once

#include "base/objectid.h"
#include "base/qorstring.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelFloatingText : public CGuiPanel
{
public:
    explicit CPanelFloatingText(CGuiManager* manager);

    // Shows a line over the speaker; the text is fetched for the listener's gender.
    void ShowText(uint32_t speakerId, const CQorLocString& line, uint32_t listenerId, int32_t listenerGender,
                  int32_t ownVoice);
    uint32_t GetSpeakerId() const { return m_nSpeakerId; }
    const CQorLocString& GetLine() const { return m_Line; }
    const CQorString& GetText() const { return m_sText; }
    uint32_t GetListenerId() const { return m_nListenerId; }
    int32_t GetOwnVoice() const { return m_bOwnVoice; }

    // 1 draws the line as a subtitle of the conversation, 0 as floating text.
    void SetMode(int32_t mode) { m_nMode = mode; }
    int32_t GetMode() const { return m_nMode; }

private:
    uint32_t m_nSpeakerId = kInvalidObjectId;
    CQorLocString m_Line;
    CQorString m_sText;
    uint32_t m_nListenerId = kInvalidObjectId;
    int32_t m_bOwnVoice = 0;
    int32_t m_nMode = 0;
};
