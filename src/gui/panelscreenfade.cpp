/*
 * Covers the screen with a colour and changes its alpha over time. StartFade sets colour,
 * direction and clock, and Update turns the elapsed time into alpha. Fading in uncovers the
 * picture, so alpha falls; fading out raises it. A finished fade in resets itself and tells the
 * manager, while a finished fade out leaves the screen covered.
 */
#include "gui/panelscreenfade.h"

#include "gui/guidraw.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "platform/win32/system.h"

#include <algorithm>

CPanelScreenFade::CPanelScreenFade(CGuiManager* manager) : CGuiPanel(manager)
{
    SetExtent({0, 0, manager ? manager->GetScreenWidth() : 640, manager ? manager->GetScreenHeight() : 480});
    Reset();
}

void CPanelScreenFade::Reset()
{
    SetColour(CGuiColour{0.0f, 0.0f, 0.0f});
    SetAlpha(0.0f);
    m_fDelay = 0.0f;
    m_fDuration = 0.0f;
    m_fElapsed = 0.0f;
    m_bFadeIn = 0;
    m_bFollowUp = 0;
    m_nLastTime = GetTickCount();
}

void CPanelScreenFade::StartFade(int32_t fadeIn, float delay, float duration, float red, float green, float blue)
{
    SetColour(CGuiColour{red, green, blue});
    // With no duration the end alpha is set at once, without waiting for the delay.
    if (duration == 0.0f)
        SetAlpha(fadeIn ? 0.0f : 1.0f);
    IGuiHost* host = GetGuiHost();
    if (fadeIn)
    {
        if (host)
            host->UpdateHeartbeat();
        SetGuiInput(0);
    }
    else
    {
        if (host)
            host->StopHeartbeat();
        // The player cannot act under a covered screen.
        SetGuiInput(1);
    }
    m_fDelay = delay;
    m_fDuration = duration;
    m_bFadeIn = fadeIn;
    // The clock starts 0.1 s into the fade.
    m_fElapsed = 0.1f;
    // Restarted here so that the time since the last Update is not counted into the new fade.
    m_nLastTime = GetTickCount();
}

bool CPanelScreenFade::IsDone() const
{
    // Zero elapsed is the idle state left by Reset. With a delay of 1 and a duration of 2, a
    // running fade is done once past 3 s.
    return m_fElapsed == 0.0f || m_fElapsed > m_fDelay + m_fDuration;
}

void CPanelScreenFade::Draw(float frameTime)
{
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    // Multisampling is resumed only if this call suspended it.
    const bool suspended = backend.SuspendMultisampling();
    CGuiPanel::Draw(frameTime);
    if (suspended)
        backend.ResumeMultisampling();
}

void CPanelScreenFade::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    const uint32_t now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const uint32_t step = now - m_nLastTime;
    // Stored before the rewards check, so time spent behind that panel is not added to the fade
    // later.
    m_nLastTime = now;
    CGuiPanelManager* manager = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    if (manager && manager->GetPanel(kPanelRewards))
    {
        // The rewards panel stops the fade where it stands.
        SetActive(false);
        m_bInputWhenInactive = 0;
        return;
    }
    SetActive(true);
    m_bInputWhenInactive = 1;
    const float seconds = float(step) * 0.001f;
    if (IsDone())
    {
        // Reset clears the direction and the elapsed time, so the manager is told once per fade.
        if (m_bFadeIn && m_fElapsed != 0.0f)
        {
            Reset();
            if (manager)
                manager->EndScreenFade();
        }
        return;
    }
    // A gap of 5 s or more (a load) is not counted.
    if (seconds < 5.0f)
        m_fElapsed += seconds;
    if (m_fElapsed <= m_fDelay)
        return;
    // With delay 1, duration 2 and 2 s elapsed, h is 0.5. It can pass 1 on the last step, hence
    // the clamps. Comparing with the present alpha keeps a fade in from darkening and a fade out
    // from lightening a screen that is already partly covered.
    const float h = m_fDuration > 0.0f ? (m_fElapsed - m_fDelay) / m_fDuration : 1.0f;
    if (m_bFadeIn)
        SetAlpha(std::min(GetAlpha(), std::max(0.0f, 1.0f - h)));
    else
        SetAlpha(std::max(GetAlpha(), std::min(1.0f, h)));
}
