// CPanelImprovWeapon: the improvised-weapon meter (panel 89, layout "improv_weap"): the weapon style's icon
// and a bar of the uses left. Opened when the player takes up an improvised weapon, deleted when it is
// dropped; while it exists the floating style selector knows a weapon is held.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>

class CPanelImprovWeapon : public CGuiPanel
{
public:
    explicit CPanelImprovWeapon(CGuiManager* manager);
    ~CPanelImprovWeapon() override;

    // The icon fills "LabelIcon"; the bar is full at `uses`. The middle value is not shown.
    void Setup(const char* icon, int32_t unused, int32_t uses);
    // The bar moves by the amount (kept within 0..maximum by the bar).
    void AddRemaining(int32_t amount);

    CGuiLabel m_LabelIcon;
    CGuiProgressBar m_PBRemain;
};
