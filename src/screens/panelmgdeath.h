// CPanelMGDeath: the minigame's death panel (panel 104, layout "kyv_mgdeath"), opened when a mission ends in
// failure. It offers Retry and Return and keeps the game paused while it is open.
#pragma once

#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <memory>

class CPanelMGDeath : public CGuiPanel
{
public:
    // The two buttons are laid out again as a pair centred on the screen, this far apart.
    static constexpr int32_t kButtonGap = 12;
    static constexpr int32_t kButtonMargin = 14;

    explicit CPanelMGDeath(CGuiManager* manager);
    ~CPanelMGDeath() override;

    void OnRetry(CGuiControl* control, intptr_t value);
    void OnReturn(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelDeath;
    CGuiButton m_ButtonRetry;
    CGuiButton m_ButtonReturn;

private:
    std::unique_ptr<CGuiHostToken> m_pPause = HoldPauseToken();
};
