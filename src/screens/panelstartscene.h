// CPanelStartScene: the 3D scene behind the front end (panel 72, layout "startscene"): one scene control
// over the whole screen showing the scene layout "aui1", seen through its first look-at camera or from a
// fixed pose. The main menu closes it.
#pragma once

#include "gui/guipanel.h"
#include "gui/guiscene.h"

class CPanelStartScene : public CGuiPanel
{
public:
    explicit CPanelStartScene(CGuiManager* manager);

    CGuiSceneControl m_LabelScene;
};
