// CPanelTutorial: a tutorial picture with a blinking "continue" label (panel 80, layout "tutorial"). The
// game is paused while it shows; the continue or back input (events 7 and 9) closes it. The label stays lit
// for five seconds, dims over half a second and is brought back, again and again.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <memory>

class CGuiHostToken;

class CPanelTutorial : public CGuiPanel
{
public:
    explicit CPanelTutorial(CGuiManager* manager);
    ~CPanelTutorial() override;

    // The picture of LabelImage.
    void SetImage(const char* resref);
    void PreDraw(float frameTime) override;
    void OnClose(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelContinue;
    CGuiLabel m_LabelImage;

private:
    std::unique_ptr<CGuiHostToken> m_pPause;
};
