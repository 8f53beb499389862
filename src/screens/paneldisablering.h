// CPanelDisableRing: the notice that an in-game tab is not available (panel 75, layout "disablering"): a
// title and the reason. The in-game tabs open it when the player picks such a tab and delete it when an
// available one is picked.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelDisableRing : public CGuiPanel
{
public:
    static constexpr int32_t kTitleStrRef = 114868;
    // The title in another game mode (a minigame's).
    static constexpr int32_t kOtherModeTitleStrRef = 117002;

    explicit CPanelDisableRing(CGuiManager* manager);

    // The reason (-1 empties it) and whether the title shows.
    void SetText(int32_t descriptionStrRef, int32_t titleVisible);

    CGuiLabel m_LabelText;
    CGuiLabel m_LabelDescription;
};
