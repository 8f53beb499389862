// CPanelPlayerDeath: the player-death panel (panel 64, layout "kyv_playerdeath"). It offers loading a game,
// reloading the most recent save and quitting to the front end. Reloading checks the save's picture and
// archive first, so a damaged or crafted slot shows the saved-game error and the panel stays.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelPlayerDeath : public CGuiPanel
{
public:
    // Help texts of the three buttons.
    static constexpr int32_t kLoadHelpStrRef = 130073;
    static constexpr int32_t kReloadHelpStrRef = 130074;
    static constexpr int32_t kQuitHelpStrRef = 26593;
    // The error box of a save that cannot be read names the slot.
    static constexpr int32_t kSaveErrorStrRef = 5664;
    // The loading screen's background row for the reload and the quit.
    static constexpr int32_t kLoadBackgroundRow = 667;
    // Alpha of the two load buttons while there is no save to load.
    static constexpr float kNoSaveAlpha = 0.4f;

    static constexpr int32_t kPanelType = 64;

    explicit CPanelPlayerDeath(CGuiManager* manager);

    void OnLoad(CGuiControl* control, intptr_t value);
    void OnReload(CGuiControl* control, intptr_t value);
    void OnQuit(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void CloseErrorBox(CGuiControl* control, intptr_t value);

    const CQorString& GetSaveName() const { return m_sSaveName; }

    CGuiLabel m_LabelDeath;
    CGuiLabel m_Ldead;
    CGuiButton m_ButtonLoad;
    CGuiButton m_ButtonReload;
    CGuiButton m_ButtonQuit;

private:
    // Opens the loading screen for a reload or a quit; its chosen background and hint go into the request.
    void OpenLoadingScreen(int32_t& backgroundRow, int32_t& hintStrRef);

    CQorString m_sSaveName;
};
