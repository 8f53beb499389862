/*
 * Loads the hint box's four labels, fades them together and swaps the text when the string
 * reference changes.
 */
#include "screens/panelhint.h"

namespace
{
constexpr float kHintFadeStep = 0.05f;
} // namespace

CPanelHint::CPanelHint(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("hint");
    LoadControl(&m_LabelBack, "LabelBack", true);
    LoadControl(&m_LabelIcon, "LabelIcon", true);
    LoadControl(&m_LabelHint, "LabelHint", true);
    LoadControl(&m_LabelText, "LabelText", true);
    EndLoadFromLayout();
}

void CPanelHint::Fade(int32_t in, float seconds)
{
    m_nFadeIn = in != 0 ? 1 : 0;
    m_fFadeSeconds = seconds;
    // Fading in runs from 0 to 1 and fading out from 1 to 0, whatever alpha the labels have at
    // that moment.
    const float from = m_nFadeIn != 0 ? 0.0f : 1.0f;
    const float to = 1.0f - from;
    for (CGuiLabel* label : {&m_LabelIcon, &m_LabelHint, &m_LabelText, &m_LabelBack})
        label->GetScheduler().AddAlphaFade(from, to, kHintFadeStep, seconds, 0.0f, 1);
}

void CPanelHint::SetTextStrRef(int32_t strRef)
{
    // The queue states its head every frame: the same text is not fetched again.
    if (strRef == m_nStrRef)
        return;
    // Remembered so that the next call with the same reference returns early.
    m_nStrRef = strRef;
    m_LabelText.GetText().SetStrRef(strRef);
}
