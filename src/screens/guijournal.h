// CGuiJournal: the journal tab of the in-game tabs (panel 19).
//
// Lists the player's quests (newest first, one of four filters: open, open main, open side, completed) and,
// for the selected quest, the open tasks of its active task groups and its description. The tasks of a group
// of which any one completes it are separated by "or" rows that the selection skips. Buttons below cycle the
// filter, open the message log and the plot items, and close the tabs. It changes nothing of the quests but
// the updated bit of the quest the player reads.
#pragma once

#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <memory>

class CJournal;
class CQuest;

class CGuiJournal : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 19;
    static constexpr int32_t kFilterCount = 4;

    explicit CGuiJournal(CGuiManager* manager);
    ~CGuiJournal() override;

    void Update(float frameTime) override;
    void OnAdded() override;

    void FillQuestList();
    void ShowDescription(const CQorString& text);

    int32_t GetFilter() const { return m_nFilter; }
    CGuiListBox& GetQuestList() { return m_QuestList; }
    CGuiListBox& GetTaskList() { return m_TaskList; }
    CGuiListBox& GetDescriptionList() { return m_DescList; }
    CGuiLabel& GetDescription() { return m_Description; }
    CGuiLabel& GetFilterLabel() { return m_FilterLabel; }
    CGuiButton& GetFilterButton() { return m_ButtonFilter; }
    CGuiButton& GetReviewButton() { return m_ButtonReview; }
    CGuiButton& GetPlotButton() { return m_ButtonPlot; }
    CGuiButton& GetExitButton() { return m_ButtonExit; }
    // Whether a task row is an "or" separator.
    bool IsSeparatorRow(int32_t row) const;

    void OnFilter(CGuiControl* control, intptr_t value);
    void OnReview(CGuiControl* control, intptr_t value);
    void OnPlot(CGuiControl* control, intptr_t value);
    void OnButtonFocused(CGuiControl* control, intptr_t value);
    void OnButtonUnfocused(CGuiControl* control, intptr_t value);
    void OnQuestFocused(CGuiControl* control, intptr_t value);
    void OnTaskFocused(CGuiControl* control, intptr_t value);
    void OnScrollDescriptionUp(CGuiControl* control, intptr_t value);
    void OnScrollDescriptionDown(CGuiControl* control, intptr_t value);
    void OnPointerMove(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    void OnSide(CGuiControl* control, intptr_t value);
    void OnPageEvent46(CGuiControl* control, intptr_t value);
    void OnPageEvent47(CGuiControl* control, intptr_t value);

private:
    // The six controls of the hilight ring, in their order of precedence.
    enum ERing
    {
        kRingQuests,
        kRingTasks,
        kRingFilter,
        kRingReview,
        kRingPlot,
        kRingExit,
        kRingCount,
    };
    CGuiControl* RingControl(int32_t index);
    int32_t CurrentRing();
    void ClearRing();
    void FocusRing(int32_t index, int32_t sound);
    void FocusFilterButton();
    CQuest* SelectedQuest();
    void MarkSelectedQuestRead();
    void DimButton(CGuiButton& button);
    void PageEvent(int32_t event, intptr_t value);
    CQorString SeparatorText() const;

    CGuiButton m_ButtonFilter;
    CGuiButton m_ButtonReview;
    CGuiButton m_ButtonPlot;
    CGuiButton m_ButtonExit;
    CGuiListBox m_QuestList;
    CGuiListBox m_TaskList;
    CGuiLabel m_FilterLabel;
    CGuiListBox m_DescList;
    CGuiLabel m_Description;
    CJournal* m_pJournal = nullptr;
    int32_t m_nLastTaskRow = 0;
    int32_t m_nFilter = 0;
    CGuiLabel m_Legend;
    CGuiLabel m_Title;
    uint8_t m_nGender = 0;
    std::unique_ptr<CGuiMenuResourcesToken> m_pMenuResources;
    bool m_bNoJournal = false;
};
