// CPanelStatic: the static backdrop (panel 85), a full-screen picture chosen at random while the program
// starts and while a minigame encounter is offered.
//
// So far it picks its picture name from the GUI background names and remembers it; drawing the picture
// joins it with the GUI's drawables.
#pragma once

#include "gui/guipanel.h"

class CPanelStatic : public CGuiPanel
{
public:
    explicit CPanelStatic(CGuiManager* manager);

    // Chooses one of the GUI background pictures at random (the base random generator).
    void ShowRandomBackground();
    // Applies the chosen picture to the panel again (after a new choice).
    void Refresh();
    int GetRefreshCount() const { return m_nRefreshCount; }

private:
    int m_nRefreshCount = 0;
};
