// CPanelSaveGame: the save-game panel (panel 4, layout "kyv_save"), a page of the in-game pause menu. It
// lists the manual slots (autosaves are left out) behind a new-save item, writes the running game into a
// new slot or over a chosen one after asking, deletes slots and reverses the order. Writing belongs to the
// application: the panel checks the space and the slot count, asks, shows the loading screen and hands the
// work over. A save that fails leaves the previous slots as they were, says so and keeps the pause menu open.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

class CSaveListItem;

class CPanelSaveGame : public CGuiPanel
{
public:
    static constexpr int32_t kNewSaveStrRef = 126;
    static constexpr int32_t kOverwriteStrRef = 127;
    static constexpr int32_t kDeleteStrRef = 119;
    static constexpr int32_t kInCombatStrRef = 52795;
    static constexpr int32_t kTooManyStrRef = 122691;
    static constexpr int32_t kLowSpaceStrRef = 6174;
    static constexpr int32_t kListFullStrRef = 111770;
    // Told when writing the slot failed.
    static constexpr int32_t kSaveFailedStrRef = 140410;
    static constexpr int32_t kMaxSlots = 4096;
    static constexpr uint64_t kMinFreeBytes = 26214400;
    // The loading screen stays up at least this long, so a quick save is seen.
    static constexpr uint32_t kMinScreenMs = 3000;

    explicit CPanelSaveGame(CGuiManager* manager);
    ~CPanelSaveGame() override;

    void BuildList();
    // "<manual prefix> <N> <slot text>", N one above the highest number of any slot.
    CQorString ComposeNewSaveName();
    void ShowThumbnail(CGuiControl* control, intptr_t value);
    void OnSave(CGuiControl* control, intptr_t value);
    void PerformSave(CGuiControl* control, intptr_t value);
    void AskDelete(CGuiControl* control, intptr_t value);
    void DeleteSelected(CGuiControl* control, intptr_t value);
    void ToggleSortOrder(CGuiControl* control, intptr_t value);
    void ReturnToGame(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void OnFocusLost(CGuiControl* control, intptr_t value);
    void CloseBox(CGuiControl* control, intptr_t value);
    void Ignore(CGuiControl* control, intptr_t value) {}
    void OnMoveUp(CGuiControl*, intptr_t value) { PassToList(25, value); }
    void OnMoveDown(CGuiControl*, intptr_t value) { PassToList(13, value); }
    void OnPageUp(CGuiControl*, intptr_t value) { PassToList(46, value); }
    void OnPageDown(CGuiControl*, intptr_t value) { PassToList(47, value); }
    // The focus ring ListboxGames, ButtonRtnToGame, ButtonRevOrder, ButtonDelete, ButtonSave: left with -1,
    // right (the other way) with 1.
    void OnFocusLeft(CGuiControl* control, intptr_t value);
    void OnFocusRight(CGuiControl* control, intptr_t value);

    CGuiButton m_ButtonSave;
    CGuiButton m_ButtonDelete;
    CGuiButton m_ButtonRevOrder;
    CGuiButton m_ButtonRtnToGame;
    CGuiListBox m_ListboxGames;
    CGuiLabel m_FeedbackLabel;
    CGuiLabel m_LabelPicture;
    CGuiLabel m_Llegend;
    CGuiLabel m_Lsav;
    CQorString m_sTargetFolder;
    CQorString m_sNewSaveName;
    int32_t m_bSortAscending = 0;
    int32_t m_bWarnFullOnce = 1;

private:
    CSaveListItem* SelectedSlot() const;
    void PassToList(int32_t event, intptr_t value);
    void StepFocus(int32_t direction);
    bool HasNewSaveItem() const;
    // The confirmation box with that message; its OK button's accept and click do nothing, so it closes
    // only by Cancel or by OK's start event.
    void Refuse(int32_t strRef, int32_t token);
};
