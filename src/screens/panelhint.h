// CPanelHint: the timed hint box (panel 76, layout "hint"): a backdrop, an icon, a heading and the hint's
// text. The timed message queue opens it with a fade-in, shows its head message's text in it, fades it out
// during the last message's final moments and deletes it when the queue is empty.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelHint : public CGuiPanel
{
public:
    explicit CPanelHint(CGuiManager* manager);

    // Fades the four labels in (1, from 0 to 1) or out (0, from 1 to 0) over the seconds.
    void Fade(int32_t in, float seconds);
    // The hint text: that string of the talk table.
    void SetTextStrRef(int32_t strRef);

    int32_t GetTextStrRef() const { return m_nStrRef; }
    const CQorString& GetText() { return m_LabelText.GetText().GetProps().m_sText; }
    // The last fade asked for: 1 in, 0 out, -1 none yet; and its length.
    int32_t GetFadeDirection() const { return m_nFadeIn; }
    float GetFadeSeconds() const { return m_fFadeSeconds; }

    CGuiLabel m_LabelBack;
    CGuiLabel m_LabelIcon;
    CGuiLabel m_LabelHint;
    CGuiLabel m_LabelText;

private:
    int32_t m_nStrRef = -1;
    int32_t m_nFadeIn = -1;
    float m_fFadeSeconds = 0.0f;
};
