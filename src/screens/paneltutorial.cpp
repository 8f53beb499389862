/*
 * Shows one picture until the player dismisses it, with a label whose alpha drives its own blink.
 * The constructor queues the first dimming, and PreDraw watches the alpha and queues the next
 * round once it reaches the dim level. The pause token is held as long as the panel lives.
 */
#include "screens/paneltutorial.h"

#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

namespace
{
constexpr float kLitSeconds = 5.0f;
constexpr float kDimSeconds = 0.5f;
constexpr float kDimAlpha = 0.3f;
constexpr float kBackAlpha = 0.31f;
constexpr float kBlinkStep = 0.01f;
} // namespace

CPanelTutorial::CPanelTutorial(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("tutorial");
    LoadControl(&m_LabelContinue, "LabelContinue", true);
    LoadControl(&m_LabelImage, "LabelImage", true);
    EndLoadFromLayout();
    for (int32_t event : {7, 9})
        AddEventHandler(event, this, &CPanelTutorial::OnClose);
    m_LabelContinue.GetScheduler().AddAlphaFade(1.0f, kDimAlpha, kBlinkStep, kDimSeconds, kLitSeconds, 0);
    m_pPause = HoldPauseToken();
}

// Defaulted here because the header just forward-declares CGuiHostToken, and unique_ptr needs the
// full type to delete it.
CPanelTutorial::~CPanelTutorial() = default;

void CPanelTutorial::SetImage(const char* resref)
{
    m_LabelImage.GetBorder().GetProps().SetFillImage(resref != nullptr ? resref : "");
}

void CPanelTutorial::PreDraw(float /*frameTime*/)
{
    CGuiText& text = m_LabelContinue.GetText();
    if (text.GetAlpha() > kDimAlpha)
        return;
    // Dimmed: back up at once, then lit for five seconds before it dims again.
    CGuiEventScheduler& scheduler = m_LabelContinue.GetScheduler();
    scheduler.AddAlphaFade(kBackAlpha, 1.0f, kBlinkStep, kDimSeconds, 0.0f, 0);
    scheduler.AddAlphaFade(1.0f, kDimAlpha, kBlinkStep, kDimSeconds, kLitSeconds, 1);
    // 0.31 lies just above the 0.3 limit tested above, so the next frame does not queue the same
    // pair of fades again.
    text.SetAlpha(kBackAlpha);
}

void CPanelTutorial::OnClose(CGuiControl* /*control*/, intptr_t /*value*/)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelTutorial);
}
