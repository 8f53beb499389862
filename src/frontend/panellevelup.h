// CPanelLevelUp: the level-up screen (panel 36, layout "kyv_levelup"), opened from the character record.
// Opening it takes every level the player's experience reaches; the unassigned points are then spent on
// Body, Mind and Spirit, each point raising the linked meter (health, focus, chi) by 10. Nothing reaches
// the player before Done, and Done refuses while points remain.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelLevelUp : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 36;
    // Each point adds this much to the column's meter.
    static constexpr int32_t kMeterPerPoint = 10;
    static constexpr float kDimmedDoneAlpha = 0.3f;
    // The notices: points left on Done, and the cancel question.
    static constexpr int32_t kPointsLeftStrRef = 66885;
    static constexpr int32_t kCancelQuestionStrRef = 107035;

    enum EColumn : int32_t
    {
        kBody,
        kMind,
        kSpirit,
        kColumnCount
    };

    explicit CPanelLevelUp(CGuiManager* manager);
    ~CPanelLevelUp() override;

    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;

    // Moves `pool` points onto three values: the lowest (ties in column order) is raised to the next
    // higher of the others (at least 1, at most what is left) until the pool is empty. Gives the points
    // each column received.
    static void BalancePoints(const int32_t values[kColumnCount], int32_t pool, int32_t added[kColumnCount]);

    // Changes the focused column by +1 or -1.
    void ChangeColumn(int32_t delta);
    void FocusColumn(int32_t column);
    int32_t GetFocusedColumn() const { return m_nFocused; }
    int32_t GetBase(int32_t column) const { return m_aBase[column]; }
    int32_t GetAdded(int32_t column) const { return m_aAdded[column]; }
    int32_t GetRemaining() const { return m_nRemaining; }

    void OnDone(CGuiControl* control, intptr_t value);
    void OnBalance(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnCancelConfirmed(CGuiControl* control, intptr_t value);
    void OnCloseNotice(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnArrow(CGuiControl* control, intptr_t value);
    void OnMoveDown(CGuiControl* control, intptr_t value);
    void OnMoveUp(CGuiControl* control, intptr_t value);
    void OnRaise(CGuiControl* control, intptr_t value);
    void OnLower(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelTitle;
    CGuiHilightLabel m_LabelBody, m_LabelMind, m_LabelSpirit;
    CGuiLabel m_LabelBodyDisplay, m_LabelMindDisplay, m_LabelSpiritDisplay;
    CGuiLabel m_LabelHealth, m_LabelFocus, m_LabelChi;
    CGuiLabel m_LabelHealthDisplay, m_LabelFocusDisplay, m_LabelChiDisplay;
    CGuiLabel m_LabelLevel, m_LabelLevelDisplay, m_LabelPoints, m_lPointsNum, m_LabelHelp, m_LabelBaseScores;
    CGuiButton m_ButtonDone, m_ButtonBalanced, m_ButtonCancel;
    CGuiLabel m_LabelBodyL, m_LabelBodyR, m_LabelMindL, m_LabelMindR, m_LabelSpiritL, m_LabelSpiritR;
    CGuiLabel m_LBorder;

private:
    CGuiLabel& Display(int32_t column);
    CGuiLabel& Derived(int32_t column);
    CGuiLabel& LeftArrow(int32_t column);
    CGuiLabel& RightArrow(int32_t column);
    int32_t ColumnOf(const CGuiControl* control) const;
    bool IsDoneDimmed();
    void SetDoneAlpha(float alpha);
    void ShowColumns();
    void ShowPoints();
    // Closes the panel and the box over it.
    void CloseWithBox();

    int32_t m_aBase[kColumnCount] = {};
    // Health base, the focus maximum truncated, chi base.
    int32_t m_aMeterBase[kColumnCount] = {};
    int32_t m_aAdded[kColumnCount] = {};
    int32_t m_nRemaining = 0;
    CQorString m_sPointsText;
    CGuiColour m_Highlight;
    int32_t m_nFocused = kBody;
};
