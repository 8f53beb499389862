// CPanelFlightHud: the minigame's flight heads-up display, shown from the start of a mission until it is torn
// down: the ship's health and chi bars and two reserve-ship icons. It reuses the floating combat HUD's
// layout ("kyv_fltingcombat"); the GUI manager builds it for the mission and the ship feeds it each frame.
// It handles no input.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"
#include "minigame/mgship.h"

#include <cstdint>

class CPanelFlightHud : public CGuiPanel, public IMGFlightHud
{
public:
    // The health bar counts ten steps (armor / 100), the chi bar a hundred (chi / 10).
    static constexpr int32_t kHealthSteps = 10;
    static constexpr int32_t kChiSteps = 100;

    explicit CPanelFlightHud(CGuiManager* manager);
    ~CPanelFlightHud() override;

    // The flight HUD the GUI manager holds for the running mission (the ship feeds it); null when none.
    static CPanelFlightHud* Get();

    // Every frame, from the ship: the values are clamped to the bars' maximums.
    void SetBars(int32_t chi, int32_t health) override;
    // The ship's remaining lives after each respawn: 2 shows both icons, 1 the first, anything else none.
    void SetShipMode(int32_t count) override;
    // A special the ship could not pay for: the whole HUD blinks twice within a second.
    void Blink(int32_t flag) override;

    CGuiLabel m_LabelShip0;
    CGuiLabel m_LabelShip1;
    CGuiProgressBar m_ProgBarPlayerHealth;
    CGuiProgressBar m_ProgBarPlayerChi;
};
