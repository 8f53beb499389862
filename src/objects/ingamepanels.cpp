#include "objects/ingamepanels.h"

#include "base/qorstring.h"
#include "gui/guicontrol.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "screens/panelimprovweapon.h"

namespace
{
IInGamePanels g_DefaultInGamePanels;
IInGamePanels* g_pInGamePanels = nullptr;
} // namespace

void IInGamePanels::SetupImprovWeapon(CGuiPanel& panel, const CResRef& icon, int32_t nameStrRef, int32_t remaining)
{
    if (auto* meter = dynamic_cast<CPanelImprovWeapon*>(&panel))
        meter->Setup(icon.GetTerminated().m_sName, nameStrRef, remaining);
}

void IInGamePanels::SetImprovWeaponRemaining(CGuiPanel& panel, int32_t value)
{
    if (auto* meter = dynamic_cast<CPanelImprovWeapon*>(&panel))
        meter->AddRemaining(value);
}

void IInGamePanels::ShowHudStyle(int32_t /*styleId*/) {}

void IInGamePanels::RefreshHudStyles() {}

void IInGamePanels::DisplayLocString(CGuiPanel& panel, const CQorLocString& text)
{
    for (CGuiControl* pControl : panel.GetControls())
    {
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
