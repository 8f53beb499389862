// CPanelOptions: the options menu (panel 8), from which the player reaches the option pages (audio, video,
// difficulty, feedback, controls) and, as its last row, quits the running game or plays the credits.
//
// It opens from the main menu and as a tab of the in-game tabs, and tells the two apart by the GUI
// manager's game-running flag. It also holds what every option page shares: the message box, the
// discard-changes question, the rows built from a list's prototype item, the value arrows, the help bar
// fades, the closing step and the wrap-around between the rows and the buttons; and the process-wide
// counters the pages keep between visits.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;
class CGuiSlider;

class CPanelOptions : public CGuiPanel
{
public:
    // The string references of the rows, which also pick their action.
    enum : int32_t
    {
        kAudioStrRef = 132,
        kVideoStrRef = 133,
        kDifficultyStrRef = 149,
        kFeedbackStrRef = 150,
        kControlsStrRef = 151,
        kQuitStrRef = 26580,
        kCreditsStrRef = 15709,
        kRowCount = 6,
        kRowHeight = 25,
    };
    // The panel types of the pages the rows open.
    static constexpr int32_t kPanelAudio = 9;
    static constexpr int32_t kPanelBrightness = 10;
    static constexpr int32_t kPanelDifficulty = 11;
    static constexpr int32_t kPanelFeedback = 12;
    static constexpr int32_t kPanelControls = 13;
    static constexpr int32_t kPanelVideo = 105;

    struct RowInfo
    {
        int32_t strRef;
        int32_t descStrRef;
        int32_t panelType;
    };

    explicit CPanelOptions(CGuiManager* manager);
    ~CPanelOptions() override;

    void OnBack(CGuiControl* control, intptr_t value);
    // In a running game the back button and the middle button close the in-game tabs.
    void OnCloseTabs(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}
    void OnRowActivate(CGuiControl* control, intptr_t value);
    void OnWrapUp(CGuiControl* control, intptr_t value);
    void OnWrapDown(CGuiControl* control, intptr_t value);
    void OnQuitConfirmed(CGuiControl* control, intptr_t value);
    void PlayCredits();

    // The six rows shown now (front end or game, with or without a minigame mission).
    const RowInfo& GetRow(int32_t index) const { return m_aRows[index]; }
    bool IsInGame() const { return m_bInGame != 0; }

    CGuiButton m_ButtonUnused;
    CGuiButton m_ButtonBack;
    CGuiLabel m_TitleLabel;
    CGuiListBox m_OptionsListBox;
    CGuiLabel m_OptionsDescLabel;
    CGuiLabel m_Llegend;
    CGuiLabel m_Lopt;

    // ---- Process-wide values the options and their pages keep between visits
    // The last row that had the focus; the next options panel selects it again.
    static int32_t s_nRememberedRow;
    // The audio page's repeat counters (left, right) and the brightness page's step counter.
    static int32_t s_nAudioLeftRepeats;
    static int32_t s_nAudioRightRepeats;
    static int32_t s_nBrightnessSteps;
    // Back to the start of a run (tests).
    static void ResetProcessValues();

    // ---- The option page frame
    // A one-button message box with the text; nothing acts on its answer.
    static void ShowMessage(CGuiPanel* page, int32_t strRef);
    // The discard-changes question (130231, yes 35200, no 35201); yes (its press and click) goes to
    // `onYes`, the box closes itself on no. Null when the box cannot be opened.
    template <class T>
    static CPanelConfirmation* AskDiscardChanges(T* page, void (T::*onYes)(CGuiControl*, intptr_t))
    {
        CPanelConfirmation* box = OpenQuestion(page);
        if (!box)
            return nullptr;
        box->Ask(kDiscardStrRef, page, onYes, {5, 41});
        box->SetButtonStrRefs(35200, 35201);
        return box;
    }
    // The help bar fades in (0 to 1) or out, over half a second, keeping earlier entries.
    static void FadeHelpBar(CGuiPanel* page, bool in);
    // Closes the page and any message box; in the front end opens `frontEndPanel` (the options panel,
    // or the video options for the brightness page).
    static void ClosePage(CGuiPanel* page, int32_t frontEndPanel);
    // The rectangle and text alignment of a row built from the list's prototype item: its extent 25 high,
    // its horizontal alignment centred vertically.
    static CGuiRect RowRect(CGuiListBox& list);
    static int32_t RowAlignment(CGuiListBox& list);
    static CGuiHilightLabel* MakeRowLabel(CGuiListBox& list, int32_t strRef);
    static CGuiLabel* MakeValueLabel(CGuiListBox& list);
    static CGuiSlider* MakeValueSlider(CGuiListBox& list);
    static CGuiCheckButton* MakeValueCheck(CGuiListBox& list);
    // The left arrow just left of item `index` of the value list, the right arrow just right of it, both at
    // its top and of the left arrow's size; both shown. Nothing for an index without an item.
    static void PlaceArrows(CGuiListBox& values, int32_t index, CGuiControl& left, CGuiControl& right);
    // The arrows as the pages use them: clickable, hit by the pointer, hidden.
    static void PrepareArrow(CGuiControl& arrow);
    // One step of the wrap-around between the rows and the buttons (up: event 25, values 1 press and 3
    // repeat; down: event 13, -1 and -3). On the edge row a press moves the focus to `exitButton`; on another
    // row the event goes back to the list. On a button a press selects the last (up) or first (down) row and
    // gives the list the focus, unless `wrapFromButton` is false, when the event goes on to the button.
    // Repeats never leave the list or the button.
    static void WrapNavigate(CGuiPanel& page, CGuiListBox& rows, CGuiControl* exitButton, bool onRow,
                             bool wrapFromButton, bool up, intptr_t value);
    // A fresh press: 1 (or -1 for the other direction of an axis) or a pointer event.
    static bool IsStepPress(intptr_t value);

    static constexpr int32_t kDiscardStrRef = 130231;

private:
    static CPanelConfirmation* OpenQuestion(CGuiPanel* page);
    void BuildRows();
    void ShowDescription(int32_t row);

    RowInfo m_aRows[kRowCount] = {};
    int32_t m_bInGame = 0;
    int32_t m_bMiniGameMission = 0;
    std::unique_ptr<CGuiHostToken> m_pPause;
};
