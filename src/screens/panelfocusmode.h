// CPanelFocusMode and CPanelFreeTargetMode: the banners of the early chapters that explain focus mode
// (panel 79, layout "e3focusmode") and free targeting (panel 101, layout "FreeTargetMode"). Their texts
// come from their layouts; neither draws while the game is paused or combat-paused.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

class CPanelFocusMode : public CGuiPanel
{
public:
    explicit CPanelFocusMode(CGuiManager* manager);
    void Draw(float frameTime) override;

    CGuiLabel m_LabelText;
    CGuiLabel m_LabelTexts;
    CGuiLabel m_LYText;
    CGuiLabel m_LYTexts;
};

class CPanelFreeTargetMode : public CGuiPanel
{
public:
    explicit CPanelFreeTargetMode(CGuiManager* manager);
    void Draw(float frameTime) override;

    CGuiLabel m_LabelText;
    CGuiLabel m_LabelTexts;
    CGuiLabel m_LExit;
    CGuiLabel m_LExits;
};

// Whether the banners draw: the application is neither paused nor combat-paused.
bool BannersMayDraw();
