// CPanelTextTwoImage: the tutorial text box (panel 92, layout "kyv_texttwoimage"): a text with up to two
// pictures above it, sized to its text and standing on the HUD (the current-target panel, else the floating
// style selector). The tutorial service centres it and lets it close itself after five seconds.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelTextTwoImage : public CGuiPanel
{
public:
    explicit CPanelTextTwoImage(CGuiManager* manager);

    // Shows the text; with `relayout` the box is sized and placed again for it.
    void SetText(const CQorString& text, int32_t relayout = 1);
    // Sizes the box to its pictures and text and stands it on the HUD.
    void Layout();

    const CQorString& GetText() { return m_lText.GetText().GetProps().m_sText; }
    int32_t IsTextSet() const { return m_bTextSet; }

    CGuiLabel m_lImage1;
    CGuiLabel m_lImage2;
    CGuiLabel m_lText;

private:
    int32_t m_bTextSet = 0;
};
