// CPanelMinigame: the minigame list (panel 58, layout "kyv_minigames"). From the main menu the player replays
// the flying minigame's missions outside the story: the groups of "mggroups" in their list order, each with
// its title (or a locked text), its high score and a scrollable description; the chosen mission starts
// through the application's minigame launch. Locked groups are listed but cannot be started.
#pragma once

#include "frontend/minigamegroups.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <vector>

class CPanelMinigame : public CGuiPanel
{
public:
    static constexpr int32_t kLockedTitleStrRef = 49245;
    static constexpr int32_t kLockedDescStrRef = 113184;

    explicit CPanelMinigame(CGuiManager* manager);
    ~CPanelMinigame() override;

    void LoadGroups();
    const std::vector<MinigameGroup>& GetGroups() const { return m_aGroups; }

    void OnSelectionChanged(CGuiControl* control, intptr_t value);
    void OnSelect(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void OnStickUp(CGuiControl* control, intptr_t value);
    void OnStickDown(CGuiControl* control, intptr_t value);
    void OnMoveUp(CGuiControl* control, intptr_t value);
    void OnMoveDown(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value) { m_ListDesc.HandleInputEvent(46, value); }
    void OnPageDown(CGuiControl* control, intptr_t value) { m_ListDesc.HandleInputEvent(47, value); }

    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonSelect;
    CGuiLabel m_LabelTitle;
    CGuiListBox m_ListBoxMiniGames;
    CGuiLabel m_OptionsDescLabel;
    CGuiListBox m_ListDesc;
    CGuiListBox m_ListScore;
    CGuiLabel m_LabelHeading;
    CGuiLabel m_LabelHigh;

private:
    bool IsLocked(int32_t index) const;
    void ShowDescription(int32_t index);

    std::vector<MinigameGroup> m_aGroups;
    std::vector<uint8_t> m_aLocked;
    int16_t m_nShown = -1;
};
