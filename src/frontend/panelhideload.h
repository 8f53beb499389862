// CPanelHideLoad: the small loading bar (panel 103) shown while henchman data registers in the background.
//
// So far it keeps its progress value and close flag; drawing joins it with the front-end screens.
#pragma once

#include "gui/guipanel.h"

class CPanelHideLoad : public CGuiPanel
{
public:
    explicit CPanelHideLoad(CGuiManager* manager) : CGuiPanel(manager) { LoadLayout("hideload"); }

    void SetProgress(float value, int close)
    {
        m_fProgress = value;
        m_bClose = close;
    }
    float GetProgress() const { return m_fProgress; }
    int GetClose() const { return m_bClose; }

private:
    float m_fProgress = 0.0f;
    int m_bClose = 0;
};
