/*
 * Lets the player buy and refund upgrade options of one fighting style on a grid of levels (rows)
 * and options (columns). Purchases change a working copy of the style and a local point count; the
 * real style and the player's points stay as they were until the closing question is answered with
 * yes. Input handlers move the cursor or toggle the option under it, and both paths end in
 * Refresh, which redraws the grid, cost, description and help from the working state. Leaving goes
 * through OnBack, then OnApply or OnDiscard where something changed, and Close.
 */
#include "screens/panelstylelevelup.h"

#include "base/qordebug.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "gui/guicontrol.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "objects/gameobjectservices.h"
#include "screens/stylescreenplayer.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t kStyleTable = 18;
constexpr int32_t kUpgradeTable = 87;
// Fighting-style table: the four rating bars' values (29, 31, 33, 35) and label StrRefs (30, 32, 34, 36).
constexpr int32_t kFirstRatingColumn = 29;
// Level table: option count, row title, then options 1-5 as rows of the upgrade table.
constexpr int32_t kOptionCountColumn = 0;
constexpr int32_t kRowTitleColumn = 1;
// The options fill consecutive columns, so option k is read from column kFirstOptionColumn + k -
// 1: option 3 is in column 4.
constexpr int32_t kFirstOptionColumn = 2;
// Upgrade table: description and cost.
constexpr int32_t kUpgradeDescColumn = 1;
constexpr int32_t kUpgradeCostColumn = 2;

// Refusals, questions and help texts.
constexpr int32_t kOwnedBeforeStrRef = 22620;
constexpr int32_t kNextOwnedStrRef = 22645;
constexpr int32_t kNeedsPreviousStrRef = 22621;
constexpr int32_t kTooCostlyStrRef = 37359;
constexpr int32_t kApplyQuestionStrRef = 19684;
constexpr int32_t kYesStrRef = 120;
constexpr int32_t kNoStrRef = 121;
constexpr int32_t kHelpLockedStrRef = 130055;
constexpr int32_t kHelpRefundStrRef = 130056;
constexpr int32_t kHelpUnavailableStrRef = 130057;
constexpr int32_t kHelpBuyStrRef = 130058;
constexpr int32_t kHelpBackStrRef = 130059;
// The special weapons description and the styles whose upgrade reads it.
constexpr int32_t kWeaponUpgradeStrRef = 118524;
constexpr int32_t kWeaponUpgradeArmedStrRef = 130250;

constexpr CGuiColour kRed{0.78f, 0.0f, 0.0f};
constexpr CGuiColour kGreen{0.392f, 0.749f, 0.004f};

// Null until the rules exist, so callers test the result before reading from it.
const C2DA* RulesTable(int32_t number)
{
    return g_pRules != nullptr ? g_pRules->GetTable(number) : nullptr;
}

// A press (1) or a pointer click; a release (2) or a move does nothing.
bool Acts(intptr_t value)
{
    return IsGuiPress(value);
}

CPlayerCreature* Player()
{
    return GameObjectServices::GetPlayerCreature();
}

// Option k (1-5) of level L owned: levels from 13 on own nothing.
bool Owns(const CStyleData& data, int32_t level, int32_t option)
{
    return data.IsLevelOptionChosen(level, option);
}

// One bit per option, five per level, with level and option both counted from 1: level 2, option 3
// is bit 5 * 1 + 2 = 7. Level 12, option 5 is bit 59, the last one that Owns can report.
uint64_t OptionBit(int32_t level, int32_t option)
{
    return uint64_t(1) << (CPanelStyleLevelUp::kOptions * (level - 1) + (option - 1));
}
} // namespace

CPanelStyleLevelUp::CPanelStyleLevelUp(CGuiManager* manager, CStyleDescriptor* style)
    : CGuiPanel(manager), m_pStyle(style)
{
    const int32_t styleId = style != nullptr ? style->m_nStyleId : -1;
    const C2DA* styles = RulesTable(kStyleTable);
    // Zeroed so that a missing rules table gives empty bars, and label references of 0, which
    // leave the layout's own label texts in place below.
    int32_t ratings[4] = {};
    int32_t ratingNames[4] = {};
    for (int32_t i = 0; i < 4 && styles != nullptr; ++i)
    {
        // Value and label columns alternate: for i = 2 the value comes from column 33 and its
        // label from column 34.
        styles->GetIntByIndex(styleId, kFirstRatingColumn + 2 * i, ratings[i]);
        styles->GetIntByIndex(styleId, kFirstRatingColumn + 2 * i + 1, ratingNames[i]);
    }
    m_pLevelTable = CCreature::LoadStyleLevelUpTable(styleId);
    m_FlashImage.SetImage("ui_impact");
    // Edits go to this copy. m_pStyle keeps the state at opening, which later tells a fresh
    // purchase, open to refund, from an option owned before.
    if (style != nullptr)
        m_Working = *style;
    m_nFirstRow = 0;
    m_nColumn = 0;
    m_nRow = 1;

    StartLoadFromLayout("kyv_stylelevel");
    LoadControl(&m_lStyleName, "lStyleName", true);
    if (style != nullptr)
        m_lStyleName.GetText().SetStrRef(style->m_nNameRef);
    LoadControl(&m_lDescription, "lDescription", true);
    LoadControl(&m_lPoints, "lPoints", true);
    LoadControl(&m_lPointsNum, "lPointsNum", true);
    LoadControl(&m_lCost, "lCost", true);
    LoadControl(&m_lCostNum, "lCostNum", true);
    LoadControl(&m_lbDesc, "lbDesc", true);
    m_lbDesc.HandleInputEvent(3, -4);
    m_lbDesc.HandleInputEvent(4, 4);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    m_ButtonBack.SetEventHandler(5, this, &CPanelStyleLevelUp::OnBack);
    m_ButtonBack.SetEventHandler(41, this, &CPanelStyleLevelUp::OnBack);
    m_ButtonBack.SetEventHandler(29, this, &CPanelStyleLevelUp::OnFocus);
    AddEventHandler(6, this, &CPanelStyleLevelUp::OnBack);
    AddEventHandler(37, this, &CPanelStyleLevelUp::OnBack);
    // The shared page handlers of the base class, bound to events 46 and 47 below, are given the
    // description list as their target here.
    SetSharedHandlerTargets(nullptr, &m_lbDesc);
    AddEventHandler(46, static_cast<CGuiPanel*>(this), &CGuiPanel::OnPageListUp);
    AddEventHandler(47, static_cast<CGuiPanel*>(this), &CGuiPanel::OnPageListDown);
    LoadControl(&m_lOption1, "lOption1", true);
    LoadControl(&m_lOption2, "lOption2", true);
    LoadControl(&m_lOption3, "lOption3", true);

    for (int32_t n = 1; n <= kCells; ++n)
    {
        auto cell = std::make_unique<CGuiButton>();
        // Layout names count from 1 and the array from 0, row by row: bIcon6 becomes cell 5, the
        // first cell of the second row. DrawRow, OnFocus and the flash timers rely on this order.
        LoadControl(cell.get(), (std::string("bIcon") + std::to_string(n)).c_str(), true);
        cell->GetHilightBorder().GetProps().SetFillImage("ui_impact");
        cell->SetEventHandler(5, this, &CPanelStyleLevelUp::OnToggle);
        cell->SetEventHandler(41, this, &CPanelStyleLevelUp::OnToggle);
        cell->SetEventHandler(29, this, &CPanelStyleLevelUp::OnFocus);
        m_aCells[size_t(n - 1)] = std::move(cell);
    }

    CGuiLabel* labels[4] = {&m_LabelPower, &m_LabelSpeed, &m_LabelRange, &m_LabelSpecial};
    CGuiProgressBar* bars[4] = {&m_PBPower, &m_PBSpeed, &m_PBRange, &m_PBSpecial};
    const char* labelNames[4] = {"LabelPower", "LabelSpeed", "LabelRange", "LabelSpecial"};
    const char* barNames[4] = {"PBPower", "PBSpeed", "PBRange", "PBSpecial"};
    for (int32_t i = 0; i < 4; ++i)
    {
        LoadControl(labels[i], labelNames[i], true);
        if (ratingNames[i] > 0)
            labels[i]->GetText().SetStrRef(ratingNames[i]);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        LoadControl(bars[i], barNames[i], true);
        bars[i]->SetValue(ratings[i]);
    }
    LoadControl(&m_bUp, "bUp", true);
    LoadControl(&m_bDown, "bDown", true);
    AddEventHandler(25, this, &CPanelStyleLevelUp::OnUp);
    AddEventHandler(13, this, &CPanelStyleLevelUp::OnDown);
    AddEventHandler(18, this, &CPanelStyleLevelUp::OnLeft);
    AddEventHandler(22, this, &CPanelStyleLevelUp::OnRight);
    AddEventHandler(14, this, &CPanelStyleLevelUp::OnDescriptionAxis);
    AddEventHandler(26, this, &CPanelStyleLevelUp::OnDescriptionAxis);
    EndLoadFromLayout();

    const CPlayerCreature* player = Player();
    // The points are counted down locally from this snapshot. Without a player the count is 0, so
    // any option with a positive cost is refused.
    m_nPoints = m_nPointsAtOpening = player != nullptr ? int32_t(player->m_nMapAvailablePoints) : 0;
    const int32_t steps = (style != nullptr ? int32_t(style->m_nStyleLevel) : 0) + 1;
    for (int32_t i = 0; i < steps; ++i)
        MoveCursor(0, 1);
    SetFocusControl(m_aCells[0].get(), 0);
    Refresh();

    const int32_t descRef = style != nullptr ? style->m_nDescRef : -1;
    m_lbDesc.ShowSingleLabel(m_DescItem, [descRef](CGuiText& text) { text.SetStrRef(descRef); },
                             "Bad stylelevel.gui");
}

CPanelStyleLevelUp::~CPanelStyleLevelUp()
{
    // The description item is a member declared after the list: let the list forget it first.
    m_lbDesc.ClearItems();
    // The buttons die with m_aCells, before the base class destructor runs, so the panel has to
    // drop its references to them while they still exist.
    for (const std::unique_ptr<CGuiButton>& cell : m_aCells)
        ForgetControl(cell.get());
}

// One flash image serves all cells: it is moved over each visible cell whose timer is still
// running and drawn there, so several cells can flash in the same frame.
void CPanelStyleLevelUp::PostDraw(float frameTime)
{
    for (int32_t i = 0; i < kCells; ++i)
    {
        if (m_afFlash[size_t(i)] <= 0.0f || !m_aCells[size_t(i)]->IsVisible())
            continue;
        m_FlashImage.SetExtent(m_aCells[size_t(i)]->GetExtent());
        m_FlashImage.Draw(frameTime);
    }
}

void CPanelStyleLevelUp::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    // Timers stop at exactly 0, which PostDraw reads as no flash.
    for (float& flash : m_afFlash)
        flash = std::max(0.0f, flash - frameTime);
}

// A missing table or unreadable row counts as no options, and larger numbers are cut to the five
// columns of the grid, so the result can be used as a bound for the cursor.
int32_t CPanelStyleLevelUp::OptionCount(int32_t row) const
{
    int32_t count = 0;
    if (m_pLevelTable == nullptr || !m_pLevelTable->GetIntByIndex(row, kOptionCountColumn, count))
        return 0;
    return std::clamp(count, 0, kOptions);
}

// Turns a grid position into a row of the upgrade table, which holds the cost and description.
// Both arguments count from 0, and -1 stands for a position without an upgrade.
int32_t CPanelStyleLevelUp::UpgradeRow(int32_t row, int32_t column) const
{
    int32_t upgrade = -1;
    if (m_pLevelTable == nullptr || column < 0 || column >= kOptions ||
        !m_pLevelTable->GetIntByIndex(row, kFirstOptionColumn + column, upgrade))
        return -1;
    return upgrade;
}

int32_t CPanelStyleLevelUp::OptionCost(int32_t row, int32_t column) const
{
    const C2DA* upgrades = RulesTable(kUpgradeTable);
    // Stays 0 when the upgrade table is missing, so the option then counts as free.
    int32_t cost = 0;
    if (upgrades != nullptr)
        upgrades->GetIntByIndex(UpgradeRow(row, column), kUpgradeCostColumn, cost);
    return cost;
}

int32_t CPanelStyleLevelUp::OptionStatus(int32_t row, int32_t column) const
{
    if (row > OptionCount(row))
        return 2;
    // The column counts from 0 and options from 1, so the column number is also the number of the
    // option before it: column 2 is option 3 and asks for option 2. Column 0 has no predecessor.
    if (column > 0 && !Owns(m_Working, row + 1, column))
        return 1;
    return 0;
}

CGuiLabel* CPanelStyleLevelUp::RowTitle(int32_t row)
{
    CGuiLabel* titles[kRows] = {&m_lOption1, &m_lOption2, &m_lOption3};
    return row >= 0 && row < kRows ? titles[row] : nullptr;
}

void CPanelStyleLevelUp::DrawRow(int32_t row)
{
    const int32_t level = row + 1;
    const bool backFocused = GetFocusControl() == &m_ButtonBack;
    // The later tests win: owned or not is the base, a missing predecessor replaces it with the
    // disabled picture, and the cursor replaces both. A locked option under the cursor therefore
    // shows "unselecth". With the focus on the Back button no cell gets the cursor picture.
    for (int32_t k = 1; k <= kOptions; ++k)
    {
        CGuiButton& cell = *m_aCells[size_t(kOptions * row + k - 1)];
        const bool owned = Owns(m_Working, level, k);
        const char* image = owned ? "select" : "unselect";
        if (k >= 2 && !Owns(m_Working, level, k - 1))
            image = "unselectd";
        if (row == m_nRow && k - 1 == m_nColumn && !backFocused)
            image = owned ? "selecth" : "unselecth";
        cell.GetBorder().GetProps().SetFillImage(image);
    }
    int32_t title = -1;
    // Rows are table rows counted from 0. The title keeps its last text when the table has none
    // for the row, and RowTitle is not null here because Refresh passes rows 0 to kRows - 1.
    if (m_pLevelTable != nullptr && m_pLevelTable->GetIntByIndex(row, kRowTitleColumn, title))
        RowTitle(row)->GetText().SetStrRef(title);
}

void CPanelStyleLevelUp::Refresh()
{
    for (int32_t row = 0; row < kRows; ++row)
        DrawRow(row);
    // The cursor may stand on the Back row, outside the grid. Status, cost and ownership then take
    // neutral values, so no table or cell is read for it.
    const bool onGrid = m_nRow >= 0 && m_nRow < kRows;
    const int32_t row = m_nRow;
    const int32_t column = m_nColumn;
    const int32_t level = row + 1;
    const int32_t status = onGrid ? OptionStatus(row, column) : 0;
    const int32_t cost = onGrid ? OptionCost(row, column) : 0;
    const bool owned = onGrid && Owns(m_Working, level, column + 1);

    if (!onGrid)
        m_lCostNum.GetText().SetText(CQorString());
    else if (status != 2)
        m_lCostNum.GetText().SetText(CQorString(std::to_string(cost).c_str()));
    // Green marks an option that can be bought now. Red covers a cost above the remaining points,
    // a missing predecessor and an option already owned: with 1 point left, a cost of 2 is red.
    const bool red = cost > m_nPoints || status == 1 || (status == 0 && owned);
    m_lCostNum.GetText().SetColour(red ? kRed : kGreen);

    int32_t description = -1;
    const C2DA* upgrades = RulesTable(kUpgradeTable);
    if (onGrid && upgrades != nullptr)
        upgrades->GetIntByIndex(UpgradeRow(row, column), kUpgradeDescColumn, description);
    // The armed text replaces the normal one only when the style has a weapon and both its id and
    // its name reference match a listed pair; the same id under another name keeps the normal
    // text.
    if (description == kWeaponUpgradeStrRef && m_Working.m_nWeaponCount > 0 &&
        ((m_Working.m_nStyleId == 29 && m_Working.m_nNameRef == 38158) ||
         (m_Working.m_nStyleId == 39 && m_Working.m_nNameRef == 124587) ||
         (m_Working.m_nStyleId == 49 && m_Working.m_nNameRef == 38637)))
        description = kWeaponUpgradeArmedStrRef;
    if (onGrid && description != -1)
        m_lDescription.GetText().SetStrRef(description);
    else
        m_lDescription.GetText().SetText(CQorString());

    m_lPointsNum.GetText().SetText(CQorString(std::to_string(m_nPoints).c_str()));

    CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    if (panels != nullptr && onGrid && GetFocusControl() != &m_ButtonBack)
    {
        int32_t help = 0;
        if (owned)
            help = (m_pStyle != nullptr && Owns(*m_pStyle, level, column + 1)) || Owns(m_Working, level, column + 2)
                       ? kHelpLockedStrRef
                       : kHelpRefundStrRef;
        else
            help = cost > m_nPoints || (column > 0 && !Owns(m_Working, level, column)) ? kHelpUnavailableStrRef
                                                                                      : kHelpBuyStrRef;
        panels->SetHelpStrRef(help);
    }
}

void CPanelStyleLevelUp::MoveCursor(int32_t dx, int32_t dy)
{
    if (dx != 0 || dy != 0)
    {
        // A call with 0, 0 makes no sound: OnFocus uses it just to redraw.
        if (CGuiManager* manager = GetManager())
            manager->PlaySound(4);
    }
    dx = std::clamp(dx, -1, 1);
    dy = std::clamp(dy, -1, 1);
    if (dx != 0)
    {
        m_nColumn += dx;
        // The wrap uses the full width of five, and the clamp below then brings the column back to
        // the row's own options. In a row of three, left from column 0 goes to 4 and ends at 2,
        // while right from column 2 goes to 3 and ends at 2 again.
        if (m_nColumn > kOptions - 1)
            m_nColumn = 0;
        else if (m_nColumn < 0)
            m_nColumn = kOptions - 1;
        if (m_nRow >= 0 && m_nRow < kRows)
            m_nColumn = std::clamp(m_nColumn, 0, std::max(OptionCount(m_nRow) - 1, 0));
    }
    if (dy != 0)
    {
        switch (m_nRow)
        {
        case 0:
            m_nRow = dy < 0 ? kBackRow : 1;
            break;
        case 1:
            m_nRow = dy < 0 ? 0 : 2;
            break;
        case 2:
            m_nRow = dy < 0 ? 1 : kBackRow;
            break;
        default:
            if (dy < 0)
            {
                m_nRow = 2;
                // Cell 10 is the first cell of the third row: 5 * 2 + 0.
                SetFocusControl(m_aCells[10].get(), 0);
            }
            else
            {
                m_nRow = 0;
                m_ButtonBack.SetHilight(0);
            }
            break;
        }
        // OnFocus ends in MoveCursor(0, 0), which skips this vertical part, so setting the focus
        // from here cannot start an endless exchange between the two.
        if (m_nRow == kBackRow && GetFocusControl() != &m_ButtonBack)
            SetFocusControl(&m_ButtonBack, 0);
        // The three rows stand for table rows 0 to 2 without scrolling, so the first row stays 0
        // and both scroll buttons are hidden.
        m_nFirstRow = 0;
        m_bUp.SetVisible(false);
        m_bDown.SetVisible(false);
    }
    Refresh();
}

// Decides whether a press may flip the option under the cursor; refusal is written only when the
// answer is false. The rules keep each level's purchases an unbroken run from option 1: buying
// needs the option before, and a refund needs the option after to be unowned.
bool CPanelStyleLevelUp::CanToggle(int32_t& refusal) const
{
    const int32_t row = m_nRow;
    const int32_t c = m_nColumn;
    const int32_t level = row + 1;
    if (row < 0 || row >= kRows || c < 0 || c >= kOptions)
    {
        refusal = kNeedsPreviousStrRef;
        return false;
    }
    if (Owns(m_Working, level, c + 1))
    {
        // Options already in the real style were paid for in an earlier visit and cannot be
        // refunded. This is tested before the successor, so its message wins when both apply.
        if (m_pStyle != nullptr && Owns(*m_pStyle, level, c + 1))
        {
            refusal = kOwnedBeforeStrRef;
            return false;
        }
        if (c < kOptions - 1 && Owns(m_Working, level, c + 2))
        {
            refusal = kNextOwnedStrRef;
            return false;
        }
        return true;
    }
    if (c > 0 && !Owns(m_Working, level, c))
    {
        refusal = kNeedsPreviousStrRef;
        return false;
    }
    if (OptionCost(row, c) > m_nPoints)
    {
        refusal = kTooCostlyStrRef;
        return false;
    }
    return true;
}

void CPanelStyleLevelUp::Toggle()
{
    CGuiManager* manager = GetManager();
    int32_t refusal = 0;
    // A refusal changes neither points nor bits; it plays a sound and shows the reason in a box
    // with one button.
    if (!CanToggle(refusal))
    {
        if (manager != nullptr)
            manager->PlaySound(6);
        CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
        if (auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr)
        {
            box->SetMessageStrRef(refusal);
            box->SetSingleButton(1);
        }
        return;
    }
    const int32_t level = m_nRow + 1;
    const int32_t option = m_nColumn + 1;
    const int32_t cost = OptionCost(m_nRow, m_nColumn);
    // Has to be read before the bit changes, since Owns gives the opposite answer afterwards and
    // both the flash and the branch depend on it.
    const bool purchase = !Owns(m_Working, level, option);
    if (purchase)
    {
        m_Working.m_nLevelInfo |= OptionBit(level, option);
        m_nPoints -= cost;
    }
    else
    {
        m_Working.m_nLevelInfo &= ~OptionBit(level, option);
        // A refund returns the same table cost that the purchase took: from 5 points, an option
        // costing 2 leaves 3 and its refund restores 5.
        m_nPoints += cost;
    }
    Refresh();
    if (purchase)
        m_afFlash[size_t(kOptions * m_nRow + m_nColumn)] = kFlashTime;
    if (manager != nullptr)
        manager->PlaySound(9);
}

void CPanelStyleLevelUp::OnToggle(CGuiControl* /*control*/, intptr_t value)
{
    if (Acts(value))
        Toggle();
}

void CPanelStyleLevelUp::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value != 1)
        return;
    if (control == &m_ButtonBack)
    {
        m_nRow = kBackRow;
        if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
            panels->SetHelpStrRef(kHelpBackStrRef);
    }
    else
    {
        for (int32_t i = 0; i < kCells; ++i)
        {
            if (m_aCells[size_t(i)].get() == control)
            {
                m_nColumn = i % kOptions;
                // Inverse of the cell order: cell 7 gives column 2 and row 1.
                m_nRow = i / kOptions + m_nFirstRow;
            }
        }
    }
    MoveCursor(0, 0);
}

void CPanelStyleLevelUp::OnBack(CGuiControl* /*control*/, intptr_t value)
{
    // Events 5 and 41 share this handler, and other events lead here too, so m_bClosed stops a
    // repeated press from closing the panel twice.
    if (!Acts(value) || m_bClosed)
        return;
    // Whatever the points say: a purchase of cost 0 is kept, a purchase refunded again is not.
    if (m_pStyle == nullptr || m_Working.m_nLevelInfo == m_pStyle->m_nLevelInfo)
    {
        Close();
        return;
    }
    CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    // Without a box the question cannot be asked, so the panel stays open with the working copy
    // intact instead of dropping the purchases.
    if (box == nullptr)
    {
        QOR_ASSERT("CPanelStyleLevelUp::OnBack: no confirmation box");
        return;
    }
    box->Ask(kApplyQuestionStrRef, this, &CPanelStyleLevelUp::OnApply, {5, 41});
    box->SetButtonStrRefs(kYesStrRef, kNoStrRef);
    // The cancel button gets a handler of its own because "no" has to close this panel as well as
    // the box.
    for (int32_t event : {5, 41})
        box->GetCancelButton().SetEventHandler(event, this, &CPanelStyleLevelUp::OnDiscard);
}

void CPanelStyleLevelUp::OnApply(CGuiControl* /*control*/, intptr_t value)
{
    if (!Acts(value) || m_bClosed)
        return;
    CPlayerCreature* player = Player();
    if (player != nullptr && m_pStyle != nullptr && m_pLevelTable != nullptr)
    {
        // The amount spent is taken from the player's points before the next line overwrites them:
        // 5 held and 3 left passes 2. Swapping the two statements would pass 0 whenever points
        // remain.
        player->ApplyStyleUpgrades(*m_pStyle, m_Working, *m_pLevelTable,
                                   int32_t(player->m_nMapAvailablePoints) - m_nPoints);
        // The player's field is unsigned, so a negative count would become a huge number of
        // points; it is cut to 0 first.
        player->m_nMapAvailablePoints = uint32_t(std::max(m_nPoints, 0));
    }
    if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
        panels->DeletePanel(kPanelConfirmation);
    Close();
}

void CPanelStyleLevelUp::OnDiscard(CGuiControl* /*control*/, intptr_t value)
{
    if (!Acts(value) || m_bClosed)
        return;
    if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
        panels->DeletePanel(kPanelConfirmation);
    // The working copy is simply abandoned. Neither the style nor the player was touched, so
    // nothing has to be undone.
    Close();
}

void CPanelStyleLevelUp::Close()
{
    // Set first, so that a handler reached while the panel is being taken down returns at once.
    // The level table goes next, and the functions that read it accept its absence.
    m_bClosed = true;
    m_pLevelTable.reset();
    CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    // The holder is released only while it still refers to this panel, so another panel registered
    // there is left alone.
    if (panels != nullptr && panels->GetHolder(CGuiPanelManager::kHolderStyleLevelUp) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderStyleLevelUp);
    if (panels != nullptr)
        stylescreens::ClosePopup(*panels);
    CGuiPanel::Close(false);
    // The stances screen shows the new level and points.
    if (CGuiPanel* stances = panels != nullptr ? panels->GetPanel(kPanelStyles) : nullptr)
        stances->RefreshSlots(1);
}

void CPanelStyleLevelUp::OnUp(CGuiControl* /*control*/, intptr_t value)
{
    // Each of the four direction handlers accepts a single value, 1 here and -1 for down, so a 0
    // or a value of the other sign does not move the cursor.
    if (value == 1)
        MoveCursor(0, -1);
}

void CPanelStyleLevelUp::OnDown(CGuiControl* /*control*/, intptr_t value)
{
    if (value == -1)
        MoveCursor(0, 1);
}

void CPanelStyleLevelUp::OnLeft(CGuiControl* /*control*/, intptr_t value)
{
    if (value == -1)
        MoveCursor(-1, 0);
}

void CPanelStyleLevelUp::OnRight(CGuiControl* /*control*/, intptr_t value)
{
    if (value == 1)
        MoveCursor(1, 0);
}

void CPanelStyleLevelUp::OnDescriptionAxis(CGuiControl* /*control*/, intptr_t value)
{
    // The sign picks the event and the value itself is passed on to the list; 0 and 2 scroll
    // nothing.
    if (value == -1 || value == -3)
        m_lbDesc.HandleInputEvent(13, value);
    else if (value == 1 || value == 3)
        m_lbDesc.HandleInputEvent(25, value);
}
