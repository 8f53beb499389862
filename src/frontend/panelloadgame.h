// CPanelLoadGame: the load-game panel (panel 3, layout "kyv_mainload"). It lists every save slot with the
// thumbnail of the selected one, loads the chosen slot by posting a load request behind the loading screen,
// deletes slots and reverses the list's order. Reached from the main menu, the pause menu and the
// player-death panel. Reading the slot belongs to the application; the panel only checks that the slot can
// be read, so a damaged slot shows its error and leaves the running game as it is.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

class CSaveListItem;

class CPanelLoadGame : public CGuiPanel
{
public:
    static constexpr int32_t kMsavRefusedStrRef = 130660;
    static constexpr int32_t kLoadQuestionStrRef = 118;
    static constexpr int32_t kDeleteQuestionStrRef = 119;
    static constexpr int32_t kLoadErrorStrRef = 5664;
    // The picture shown when no thumbnail can be.
    static constexpr const char* kLogoPicture = "vesklogo";

    explicit CPanelLoadGame(CGuiManager* manager);
    ~CPanelLoadGame() override;

    void Update(float frameTime) override;

    void BuildList();
    void RefreshView();
    void ShowThumbnail(CGuiControl* control, intptr_t value);
    void OnLoad(CGuiControl* control, intptr_t value);
    void LoadSelected(CGuiControl* control, intptr_t value);
    void AskDelete(CGuiControl* control, intptr_t value);
    void DeleteSelected(CGuiControl* control, intptr_t value);
    void ToggleSortOrder(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void CloseInGame(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void OnFocusLost(CGuiControl* control, intptr_t value);
    void OnMoveUp(CGuiControl*, intptr_t value) { PassToList(25, value); }
    void OnMoveDown(CGuiControl*, intptr_t value) { PassToList(13, value); }
    void OnPageUp(CGuiControl*, intptr_t value) { PassToList(46, value); }
    void OnPageDown(CGuiControl*, intptr_t value) { PassToList(47, value); }
    void CloseBox(CGuiControl* control, intptr_t value);

    // The error box of a slot that cannot be read: StrRef 5664 naming the slot for results 1 to 4.
    void ShowSaveGameError(int32_t result, const CQorString& slotText);

    CGuiListBox m_ListboxGames;
    CGuiListBox m_ListboxPlots;
    CGuiLabel m_TitleLabel;
    CGuiLabel m_LabelPicture;
    CGuiButton m_RevButton;
    int32_t m_bSortAscending = 0;
    CGuiButton m_ButtonLoad;
    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonDelete;
    CGuiButton m_ButtonMaster;
    CGuiLabel m_LabelNoGames;
    CGuiLabel m_Llegend;
    CGuiLabel m_Lmai;
    CQorString m_sChosenFolder;
    CQorString m_sChosenText;
    uint8_t m_bOpenedInGame = 1;
    uint8_t m_bPlotsMode = 0;
    int32_t m_nReturnPanel = 2;
    float m_fThumbnailDelay = 0.5f;
    uint8_t m_bImport = 0;

private:
    CSaveListItem* SelectedSlot() const;
    void PassToList(int32_t event, intptr_t value);
    void DimDelete();
    bool m_bBackInGame = false;
};
