/*
 * Passes news about creatures and objects on to GUI panels through a replaceable set of virtual
 * methods. Callers go through GetInGamePanels, which returns the installed implementation or the
 * static default. The default's style methods ask the GUI manager for the selector on each call,
 * while its other methods work on the panel they are handed. A missing manager or selector, or a
 * panel of another class, makes the call do nothing.
 */
#include "objects/ingamepanels.h"

#include "base/qorstring.h"
#include "gui/guicontrol.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "screens/panelimprovweapon.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"

namespace
{
IInGamePanels g_DefaultInGamePanels;
IInGamePanels* g_pInGamePanels = nullptr;

// Null without a GUI manager, so callers must test the result.
CGuiPanel* HeldStyleSelector()
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    return pGui != nullptr ? pGui->GetHolder(CGuiPanelManager::kHolderFloatStyle) : nullptr;
}
} // namespace

void IInGamePanels::SetupImprovWeapon(CGuiPanel& panel, const CResRef& icon, int32_t nameStrRef, int32_t remaining)
{
    // Panels of another class are left untouched.
    if (auto* meter = dynamic_cast<CPanelImprovWeapon*>(&panel))
        meter->Setup(icon.GetTerminated().m_sName, nameStrRef, remaining);
}

void IInGamePanels::SetImprovWeaponRemaining(CGuiPanel& panel, int32_t value)
{
    if (auto* meter = dynamic_cast<CPanelImprovWeapon*>(&panel))
        meter->AddRemaining(value);
}

// A finished switch shows the style without a flash: a switch the selector started has shown it already.
void IInGamePanels::ShowHudStyle(int32_t styleId)
{
    if (CGuiPanel* pSelector = HeldStyleSelector())
        pSelector->SetCurrentStyle(styleId, 0);
}

void IInGamePanels::RefreshHudStyles()
{
    if (CGuiPanel* pSelector = HeldStyleSelector())
        pSelector->RefreshSlots(1);
}

void IInGamePanels::SetHudImprovisedWeapon(int32_t flag)
{
    if (CGuiPanel* pSelector = HeldStyleSelector())
        pSelector->SetImprovisedWeapon(flag);
}

void IInGamePanels::DisplayLocString(CGuiPanel& panel, const CQorLocString& text)
{
    for (CGuiControl* pControl : panel.GetControls())
    {
        // Null entries are skipped, and the first label in list order takes the text; later labels
        // keep theirs.
        if (auto* pLabel = pControl != nullptr ? pControl->AsLabel() : nullptr)
        {
            pLabel->GetText().SetText(text.GetText(0));
            return;
        }
    }
}

void IInGamePanels::ShowHenchman(CGuiPanel& panel, int32_t index, const CQorString& name, const CQorString& portrait)
{
    panel.ShowHenchman(index, name, portrait);
}

IInGamePanels& GetInGamePanels()
{
    return g_pInGamePanels != nullptr ? *g_pInGamePanels : g_DefaultInGamePanels;
}

void SetInGamePanels(IInGamePanels* panels)
{
    g_pInGamePanels = panels;
}
