#include "screens/panelflighthud.h"

#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"

namespace
{
// A bar moves to its new value over this many seconds.
constexpr float kFlightBarGlide = 0.1f;
// One blink: the HUD fades out and back in, a quarter second each way.
constexpr float kFlightBlinkStep = 0.1f;
constexpr float kFlightBlinkRamp = 0.25f;
} // namespace

CPanelFlightHud::CPanelFlightHud(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_fltingcombat");
    LoadControl(&m_LabelShip0, "LabelShip0", true);
    LoadControl(&m_LabelShip1, "LabelShip1", true);
    LoadControl(&m_ProgBarPlayerHealth, "ProgBarPlayerHealth", true);
    LoadControl(&m_ProgBarPlayerChi, "ProgBarPlayerChi", true);
    // The combat HUD's bars fill in whole pictures; these fill smoothly.
    for (CGuiProgressBar* bar : {&m_ProgBarPlayerHealth, &m_ProgBarPlayerChi})
        bar->GetProgressBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kWholeAcross;
    m_ProgBarPlayerHealth.SetMaxValue(kHealthSteps);
    m_ProgBarPlayerChi.SetMaxValue(kChiSteps);
    m_ProgBarPlayerHealth.SetValue(0);
    m_ProgBarPlayerChi.SetValue(0);
    EndLoadFromLayout();
}

CPanelFlightHud::~CPanelFlightHud() = default;

CPanelFlightHud* CPanelFlightHud::Get()
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    // Only this panel is ever held in the minigame slot.
    return gui ? static_cast<CPanelFlightHud*>(gui->GetHolder(CGuiPanelManager::kHolderMinigame)) : nullptr;
}

void CPanelFlightHud::SetBars(int32_t chi, int32_t health)
{
    m_ProgBarPlayerChi.SetValue(chi, kFlightBarGlide);
    m_ProgBarPlayerHealth.SetValue(health, kFlightBarGlide);
}

void CPanelFlightHud::SetShipMode(int32_t count)
{
    m_LabelShip0.SetVisible(count == 1 || count == 2);
    m_LabelShip1.SetVisible(count == 2);
}

void CPanelFlightHud::Blink(int32_t flag)
{
    if (flag == 0)
        return;
    CGuiEventScheduler& scheduler = GetScheduler();
    scheduler.AddAlphaFade(1.0f, 0.0f, kFlightBlinkStep, kFlightBlinkRamp, 0.0f, 1);
    scheduler.AddAlphaFade(0.0f, 1.0f, kFlightBlinkStep, kFlightBlinkRamp, kFlightBlinkRamp, 1);
    scheduler.AddAlphaFade(1.0f, 0.0f, kFlightBlinkStep, kFlightBlinkRamp, 2.0f * kFlightBlinkRamp, 1);
    scheduler.AddAlphaFade(0.0f, 1.0f, kFlightBlinkStep, kFlightBlinkRamp, 3.0f * kFlightBlinkRamp, 1);
}
