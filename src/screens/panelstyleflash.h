// CPanelStyleFlash: the short flash of a picked style (panel 88, layout "styleflash"): the slot's picture
// flies from the style selector to the player's head on screen and fades, and the panel closes itself half
// a second later. A head behind the camera or hidden by scenery shows nothing.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>

class CPanelStyleFlash : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 88;
    static constexpr float kFlightSeconds = 0.5f;
    static constexpr int32_t kTargetSize = 100;

    explicit CPanelStyleFlash(CGuiManager* manager);

    // Starts the flight of the picture from the start rectangle (screen units).
    void Start(const char* image, int32_t x, int32_t y, int32_t width, int32_t height);
};
