// CPanelInputPanic: the notice shown when the input device is lost (panel 21, layout "inputpanic"). It
// pauses the game until the player confirms on a device, then hands the input to the first port and puts
// the pause back as it found it.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelInputPanic : public CGuiPanel
{
public:
    explicit CPanelInputPanic(CGuiManager* manager);

    void Dismiss(CGuiControl* control, intptr_t value);

    // The widest wrap of the caption whose width is within `limit`; a caption that cannot be narrowed
    // that far (one word wider than the limit) keeps the narrowest width it has.
    static int32_t FitCaptionWidth(CGuiText& text, int32_t limit);

    CGuiLabel& GetCaption() { return m_LabelPanic; }
    int32_t GetRememberedPause() const { return m_nRememberedPause; }

private:
    CGuiLabel m_LabelPanic;
    int32_t m_nRememberedPause = 0;
};
