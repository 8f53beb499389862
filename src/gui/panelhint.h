// CPanelHint: the hint panel (panel 76), one line of text at the top of the screen that fades in and out;
// the timed message queue shows its messages in it.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CPanelHint : public CGuiPanel
{
public:
    explicit CPanelHint(CGuiManager* manager);

    // Starts a fade in (1) or out (0) lasting `seconds`; Update carries the panel's alpha along it.
    void Fade(int32_t in, float seconds);
    // Shows the talk-table text of the reference.
    void SetTextStrRef(int32_t strRef);
    int32_t GetTextStrRef() const { return m_nStrRef; }
    const CQorString& GetText() const { return m_sText; }
    int32_t GetFadeDirection() const { return m_nFadeIn; }
    float GetFadeSeconds() const { return m_fFadeSeconds; }

    void Update(float frameTime) override;

private:
    int32_t m_nStrRef = -1;
    CQorString m_sText;
    int32_t m_nFadeIn = -1; // -1 while no fade runs
    float m_fFadeSeconds = 0.0f;
    float m_fFadeElapsed = 0.0f;
};
