// CPanelStyleLevelUp (layout "kyv_stylelevel"): spends the player's style points on the upgrades of one
// fighting style. Each style level is a row of the style's level table offering up to five options,
// bought left to right; the screen shows the first three levels as rows of five cells, the style's four
// rating bars, the option's description and cost and the points left, and works on a copy of the style's
// data: nothing reaches the player until the player confirms on leaving.
//
// It has no panel type: the GUI manager opens it for one style (OpenStyleLevelUp) and holds it.
#pragma once

#include "base/2da.h"
#include "combat/styledescriptor.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <array>
#include <cstdint>
#include <memory>

class CPanelStyleLevelUp : public CGuiPanel
{
public:
    static constexpr int32_t kRows = 3;
    static constexpr int32_t kOptions = 5;
    static constexpr int32_t kCells = kRows * kOptions;
    // The cursor row of the back button.
    static constexpr int32_t kBackRow = 4;
    static constexpr float kFlashTime = 2.0f;

    CPanelStyleLevelUp(CGuiManager* manager, CStyleDescriptor* style);
    ~CPanelStyleLevelUp() override;

    void Update(float frameTime) override;
    // Cells bought a moment ago flash their impact image.
    void PostDraw(float frameTime) override;

    // Draws the rows, the cost, the description, the points and the help text.
    void Refresh();
    void MoveCursor(int32_t dx, int32_t dy);
    // Whether the cursor's option may be bought or refunded; otherwise `refusal` gets the StrRef saying why.
    bool CanToggle(int32_t& refusal) const;
    // Buys or refunds the cursor's option, or says why not.
    void Toggle();

    // Handlers.
    void OnToggle(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnApply(CGuiControl* control, intptr_t value);
    void OnDiscard(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    void OnLeft(CGuiControl* control, intptr_t value);
    void OnRight(CGuiControl* control, intptr_t value);
    void OnDescriptionAxis(CGuiControl* control, intptr_t value);

    int32_t GetCursorColumn() const { return m_nColumn; }
    int32_t GetCursorRow() const { return m_nRow; }
    int32_t GetPoints() const { return m_nPoints; }
    const CStyleData& GetWorkingCopy() const { return m_Working; }
    CGuiButton& GetCell(int32_t index) { return *m_aCells[size_t(index)]; }
    float GetCellFlash(int32_t index) const { return m_afFlash[size_t(index)]; }
    const C2DA* GetLevelTable() const { return m_pLevelTable.get(); }

    CGuiLabel m_lStyleName;
    CGuiLabel m_lOption1;
    CGuiLabel m_lOption2;
    CGuiLabel m_lOption3;
    CGuiLabel m_lDescription;
    CGuiLabel m_lPoints;
    CGuiLabel m_lPointsNum;
    CGuiLabel m_lCost;
    CGuiLabel m_lCostNum;
    CGuiListBox m_lbDesc;
    CGuiButton m_ButtonBack;
    CGuiLabel m_LabelPower;
    CGuiLabel m_LabelSpeed;
    CGuiLabel m_LabelRange;
    CGuiLabel m_LabelSpecial;
    CGuiProgressBar m_PBPower;
    CGuiProgressBar m_PBSpeed;
    CGuiProgressBar m_PBRange;
    CGuiProgressBar m_PBSpecial;
    CGuiButton m_bUp;
    CGuiButton m_bDown;
    // The description shown as the list's only item.
    CGuiLabel m_DescItem;

private:
    // The option count of a table row (at most five; 0 for a row the table lacks).
    int32_t OptionCount(int32_t row) const;
    // The upgrade-table row of an option (-1 when the level table has none).
    int32_t UpgradeRow(int32_t row, int32_t column) const;
    int32_t OptionCost(int32_t row, int32_t column) const;
    int32_t OptionStatus(int32_t row, int32_t column) const;
    void DrawRow(int32_t row);
    void Close();
    CGuiLabel* RowTitle(int32_t row);

    std::unique_ptr<C2DA> m_pLevelTable;
    std::array<std::unique_ptr<CGuiButton>, kCells> m_aCells;
    std::array<float, kCells> m_afFlash{};
    CGuiImage m_FlashImage;
    CStyleDescriptor* m_pStyle;
    CStyleData m_Working;
    int32_t m_nColumn = 0;
    int32_t m_nRow = 1;
    uint8_t m_nFirstRow = 0;
    int32_t m_nPoints = 0;
    int32_t m_nPointsAtOpening = 0;
    bool m_bClosed = false;
};
