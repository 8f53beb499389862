/*
 * Shows a weapon icon with a bar of remaining uses, and tells the floating style selector when the
 * meter appears and goes.
 */
#include "screens/panelimprovweapon.h"

#include "gui/guipanelmanager.h"

namespace
{
// The floating style selector the GUI manager holds, or null.
CGuiPanel* StyleSelectorOf(CGuiManager* manager)
{
    CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
    return panels != nullptr ? panels->GetHolder(CGuiPanelManager::kHolderFloatStyle) : nullptr;
}
} // namespace

CPanelImprovWeapon::CPanelImprovWeapon(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("improv_weap");
    LoadControl(&m_LabelIcon, "LabelIcon", true);
    LoadControl(&m_PBRemain, "PBRemain", true);
    EndLoadFromLayout();
    // The bar's fill does not pulse.
    m_PBRemain.GetProgressBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kPulseFill;
    // The destructor undoes this with 0, so the selector's state follows the panel's lifetime. A
    // missing selector is skipped.
    if (CGuiPanel* selector = StyleSelectorOf(manager))
        selector->SetImprovisedWeapon(1);
}

CPanelImprovWeapon::~CPanelImprovWeapon()
{
    if (CGuiPanel* selector = StyleSelectorOf(GetManager()))
        selector->SetImprovisedWeapon(0);
}

// A null icon becomes an empty image name. The maximum is set before the value, since the bar
// limits values to its maximum.
void CPanelImprovWeapon::Setup(const char* icon, int32_t /*unused*/, int32_t uses)
{
    m_LabelIcon.GetBorder().GetProps().SetFillImage(icon != nullptr ? icon : "");
    m_PBRemain.SetMaxValue(uses);
    m_PBRemain.SetValue(uses);
}

// A negative amount uses the weapon up: 10 left and -1 gives 9.
void CPanelImprovWeapon::AddRemaining(int32_t amount)
{
    m_PBRemain.SetValue(m_PBRemain.GetValue() + amount);
}
