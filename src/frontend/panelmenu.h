// CPanelMenu: the main menu (panel 2), the hub every front-end screen returns to.
//
// A vertical list of text buttons (new game, load game, minigames, options, credits, quit) stands in front
// of a 3D room chosen by the "startrooms" table; a help line describes the focused entry. The panels it
// opens deactivate it rather than close it, and reactivate it with SetListMode (1, 0) when they return.
// Its first opening in a run opens the legal screen (or, when asked, starts the menu music).
#pragma once

#include "base/qorarraylist.h"
#include "base/resref.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guiscene.h"

#include <cstdint>

class CPanelMenu : public CGuiPanel
{
public:
    struct MenuEntry
    {
        int32_t labelStrRef;
        int32_t helpStrRef;
    };
    // The entries' label texts, which also pick their action.
    enum : int32_t
    {
        kNewGameStrRef = 111,
        kLoadGameStrRef = 112,
        kMiniGamesStrRef = 114,
        kOptionsStrRef = 116,
        kCreditsStrRef = 15709,
        // An entry of this text opens the corner map of the area (no menu of the game lists it).
        kCornerMapStrRef = 5560,
        kQuitStrRef = 112745,
        kQuitQuestionStrRef = 130248,
        kNoMoviesStrRef = 130644,
    };

    CPanelMenu(CGuiManager* manager, bool playMusicOnOpen = false);
    ~CPanelMenu() override;

    void OnOpen() override;
    void Update(float frameTime) override;
    // Every caller passes mode 1; with 0 seconds the change takes effect at once.
    void SetListMode(int32_t mode, float seconds);
    int32_t GetListMode() const { return m_nListMode; }
    void RestartRoomCamera();

    void OnEntryActivated(CGuiControl* control, intptr_t value);
    void OnEntryFocus(CGuiControl* control, intptr_t value);
    void AskQuit(CGuiControl* control, intptr_t value);
    void OnNewGame() { BeginNewGame(1); }
    void BeginNewGame(int32_t value);
    void PlayCredits();

    // The room row of "startrooms" for the "ShellChapter" setting: the last row when beyond the table.
    CQorString GetStartRoom();
    static const CQorArrayList<MenuEntry>& GetEntries() { return s_aEntries; }
    // Clears the run's opened-once flag (a new run in the same process: tests).
    static void ResetOpenedOnce() { s_bOpenedOnce = 0; }

    CGuiLabel m_TitleLabel;
    CGuiListBox m_ListBoxButtons;
    CGuiLabel m_LabelLegend;
    CGuiLabel m_Labellegends;
    CGuiLabel m_LabelHelp;
    CGuiLabel m_LabelLogos;
    CGuiSceneControl m_LabelScene;

    // Set while the menu waits for the player to press a button on a controller.
    int32_t m_bWaitingForController = 0;
    int32_t m_bNewGamePending = 0;
    int32_t m_nRoomCamera = -1;

private:
    void LoadRoom();
    void BuildEntryTable();
    void PostQuit(CGuiControl* control, intptr_t value);
    void CloseQuestion(CGuiControl* control, intptr_t value);
    void Deactivate() { SetActive(false); }
    void OpenPanel(int32_t type);

    int32_t m_nListMode = 0;
    CResRef m_ListBackground;
    int32_t m_bPlayMusicOnOpen = 0;

    static CQorArrayList<MenuEntry> s_aEntries;
    static int32_t s_bOpenedOnce;
};
