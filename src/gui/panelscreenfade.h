// CPanelScreenFade: a panel without a layout that covers the screen with one colour and ramps its alpha,
// to fade the game to a colour (fade out) or from it back to the game (fade in).
//
// The GUI manager owns the single instance, created by the first fade request. The ramp runs on the
// real-time clock, starts 0.1 s early, never moves backwards (a fade in only lowers the alpha, a fade out
// only raises it) and does not count a frame gap of 5 s or more, such as a load.
#pragma once

#include "gui/guipanel.h"

class CPanelScreenFade : public CGuiPanel
{
public:
    explicit CPanelScreenFade(CGuiManager* manager);

    void Reset();
    void StartFade(int32_t fadeIn, float delay, float duration, float red, float green, float blue);
    bool IsDone() const;
    void Update(float frameTime) override;
    // The panel's colour quad, drawn with multisampling off so that its edges on the screen's border are not
    // blended with the game beneath.
    void Draw(float frameTime) override;

    float GetElapsed() const { return m_fElapsed; }
    int32_t IsFadeIn() const { return m_bFadeIn; }

private:
    float m_fDelay = 0.0f;
    float m_fDuration = 0.0f;
    float m_fElapsed = 0.0f;
    int32_t m_bFadeIn = 0;
    int32_t m_bFollowUp = 0;
    uint32_t m_nLastTime = 0;
};
