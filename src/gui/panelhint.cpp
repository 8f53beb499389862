/*
 * Looks up the hint's text by string reference and drives the panel's alpha over time. Fade
 * records direction and length, and each Update advances the alpha until the fade has run out.
 */
#include "gui/panelhint.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"

CPanelHint::CPanelHint(CGuiManager* manager) : CGuiPanel(manager)
{
    LoadLayout("hint");
}

void CPanelHint::Fade(int32_t in, float seconds)
{
    m_nFadeIn = in != 0 ? 1 : 0;
    m_fFadeSeconds = seconds;
    m_fFadeElapsed = 0.0f;
    SetAlpha(m_nFadeIn != 0 && seconds > 0.0f ? 0.0f : float(m_nFadeIn));
}

void CPanelHint::SetTextStrRef(int32_t strRef)
{
    // Asking again for the current reference costs no lookup.
    if (strRef == m_nStrRef)
        return;
    m_nStrRef = strRef;
    m_sText = CQorString();
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(m_sText, strRef, 0, 0);
}

void CPanelHint::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    if (m_nFadeIn < 0)
        return;
    m_fFadeElapsed += frameTime;
    // Fraction of the fade that has passed: 0.5 s of 2 s gives 0.25, so alpha is 0.25 fading in
    // and 0.75 fading out. A length of zero gives 1 without dividing.
    const float t = m_fFadeSeconds > 0.0f && m_fFadeElapsed < m_fFadeSeconds ? m_fFadeElapsed / m_fFadeSeconds : 1.0f;
    SetAlpha(m_nFadeIn != 0 ? t : 1.0f - t);
    if (t >= 1.0f)
        m_nFadeIn = -1;
}
