// The player's side of its fighting styles: a temporary style taken up shows the improvised-weapon panel.
#include "creatures/playercreature.h"

#include "base/qordebug.h"
#include "base/resref.h"
#include "combat/styledescriptor.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/ingamepanels.h"

// Runs the base class's selection first, then, while a temporary style is active, fills a new
// panel from the chosen list entry and switches on the HUD's improvised-weapon state.
void CPlayerCreature::SelectStyleIndex(int32_t index, int32_t row, int32_t flag)
{
    CCreature::SelectStyleIndex(index, row, flag);
    if (m_bTempStyleActive == 0)
        return;
    // The order matters: the bounds tests guard the element read, so with three styles index 3
    // stops at the size test.
    if (index < 0 || size_t(index) >= m_lstStyles.size() || m_lstStyles[size_t(index)] == nullptr)
    {
        QOR_ASSERT("CPlayerCreature::SelectStyleIndex(): the index lies outside the style list");
        return;
    }
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    CGuiPanel* pPanel = pGui != nullptr ? pGui->NewPanel(kPanelImprovWeapon) : nullptr;
    // Without a manager or panel the HUD state stays untouched, but the base selection stands.
    if (pPanel == nullptr)
        return;
    const CStyleDescriptor& style = *m_lstStyles[size_t(index)];
    GetInGamePanels().SetupImprovWeapon(*pPanel, CResRef(style.m_sIconRef.CStr()), style.m_nNameRef,
                                        m_nTempStyleUses);
    GetInGamePanels().SetHudImprovisedWeapon(1);
}
