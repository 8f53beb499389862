/*
 * Collects reward and removal lines, shows them in two list boxes and closes the panel on
 * confirmation. The methods that add an amount, item, style or text build a CLine and pass it to
 * AddLine, which records it and, if there is a row to copy, makes a control for it. New controls
 * reach the list boxes only in Draw, which then has Layout resize the panel before painting.
 * OnDone asks the panel manager to delete the panel and runs the close script.
 */
#include "screens/panelrewards.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/tlkformat.h"
#include "combat/rules.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachine.h"
#include "screens/screenrows.h"

#include <algorithm>
#include <utility>

namespace
{
// Talk-table texts of the lines: the experience and money formats and the style prefix.
constexpr int32_t kExperienceFormatStrRef = 46320;
constexpr int32_t kMoneyFormatStrRef = 46321;
constexpr int32_t kStyleGainedStrRef = 130054;
// Item table columns of the icon and the name.
constexpr int32_t kRewardIconColumn = 4;
constexpr int32_t kRewardNameColumn = 6;

// The talk table's text for gender 0, without tokens; the table's gender is left as it was.
CQorString RewardText(int32_t strRef)
{
    CQorString text;
    CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (talk == nullptr)
        return text;
    const uint8_t gender = talk->GetGender();
    talk->FetchString(text, strRef, 1, 0);
    talk->SetGender(gender);
    return text;
}

// The text with its one integer filled in; a text asking for anything else shows as it stands.
CQorString RewardAmount(int32_t strRef, int32_t amount)
{
    CQorString text;
    TlkFormat(text, RewardText(strRef).CStr(), amount);
    return text;
}

// Null items count as nothing. A sum of 0 is what makes Layout hide a list together with its
// header.
int32_t SumOfHeights(const CGuiListBox& list)
{
    int32_t height = 0;
    for (int32_t i = 0; i < list.GetItemCount(); ++i)
        if (CGuiControl* item = list.GetItem(i))
            height += item->GetHeight();
    return height;
}
} // namespace

CPanelRewards::CPanelRewards(CGuiManager* manager) : CGuiPanel(manager)
{
    // The token is held from here until the destructor, which keeps the game paused for as long as
    // the panel exists.
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("rewards");
    LoadControl(&m_RewardList, "ListBoxText", true);
    LoadControl(&m_DoneButton, "ButtonDone", true);
    LoadControl(&m_Header, "lHeader", true);
    LoadControl(&m_RemovedList, "LBRemoved", true);
    LoadControl(&m_RemovedHeader, "lRemoved", true);
    // Tokens in the layout's caption are filled in on a copy, which is then set back; without a
    // talk table it goes back unchanged.
    CQorString caption = m_DoneButton.GetText().GetProps().m_sText;
    if (CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr)
        talk->ParseTokens(caption);
    m_DoneButton.GetText().SetText(caption);
    // The list and the button only show: the panel takes the confirmation itself.
    for (CGuiControl* control : {static_cast<CGuiControl*>(&m_RewardList), static_cast<CGuiControl*>(&m_DoneButton)})
    {
        control->SetFlag(CGuiControl::kPointerTransparent, true);
        control->SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick, false);
    }
    AddEventHandler(0, this, &CPanelRewards::OnDone);
    AddEventHandler(5, this, &CPanelRewards::OnDone);
    EndLoadFromLayout();
    SetFocusControl(&m_RewardList, 0);
}

CPanelRewards::~CPanelRewards()
{
    // The lists still refer to the rows, so they are emptied before the rows are deleted.
    m_RewardList.ClearItems();
    m_RemovedList.ClearItems();
    for (CGuiControl* row : m_aRewardRows)
        delete row;
    for (CGuiControl* row : m_aRemovedRows)
        delete row;
    m_pPause.reset();
}

// Serves both lists, and removed items also copy their row from m_RewardList. `lines` grows on
// each call but `rows` only when a control is built, so their sizes can differ.
void CPanelRewards::AddLine(std::vector<CGuiControl*>& rows, std::vector<CLine>& lines, CLine line)
{
    // Without a row to copy nothing shows; the line is still what the panel was told.
    if (m_RewardList.GetProtoItem() == nullptr)
    {
        lines.push_back(std::move(line));
        return;
    }
    CGuiIconTextLabel* row = MakeListRow(m_RewardList, false);
    row->SetIcons(line.m_sIcon.CStr(), line.m_sIcon.CStr(), "", 0, 0);
    row->GetText().SetText(line.m_sText);
    FitRowToText(*row, kMinLineHeight);
    rows.push_back(row);
    lines.push_back(std::move(line));
}

void CPanelRewards::AddExperienceLine(int32_t experience)
{
    AddLine(m_aRewardRows, m_aRewardLines, {RewardAmount(kExperienceFormatStrRef, experience), "ui_ex_xpoints"});
}

void CPanelRewards::AddMoneyLine(int32_t amount)
{
    AddLine(m_aRewardRows, m_aRewardLines, {RewardAmount(kMoneyFormatStrRef, amount), "ui_i_money"});
}

CPanelRewards::CLine CPanelRewards::ItemLine(int32_t itemId) const
{
    const C2DA* items = g_pRules != nullptr ? g_pRules->GetTable(ITEM_TABLE_INDEX) : nullptr;
    // The id is used directly as a row index, so a negative id or one at or past the row count
    // takes this fallback, which has no icon.
    if (items == nullptr || itemId < 0 || itemId >= items->GetRowCount())
        return {RewardText(0), CQorString()};
    CLine line;
    line.m_sText = RewardText(items->GetIntOrZero(itemId, kRewardNameColumn));
    items->GetCell(itemId, kRewardIconColumn, line.m_sIcon);
    return line;
}

void CPanelRewards::AddItemLine(int32_t itemId)
{
    AddLine(m_aRewardRows, m_aRewardLines, ItemLine(itemId));
}

void CPanelRewards::AddRemovedItemLine(int32_t itemId)
{
    AddLine(m_aRemovedRows, m_aRemovedLines, ItemLine(itemId));
}

void CPanelRewards::AddStyleLine(int32_t styleId)
{
    const CStyleTable& styles = CStyleTable::Shared();
    // A suppressed style leaves neither a row nor an entry in m_aRewardLines.
    if (styles.IsRewardSuppressed(uint32_t(styleId)))
        return;
    // Prefix and name are joined as they stand, so any space between them has to come from the
    // texts.
    CQorString text = RewardText(kStyleGainedStrRef);
    text += RewardText(styles.GetStyleNameStrRef(uint32_t(styleId)));
    CQorString icon;
    styles.GetStyleResRef(uint32_t(styleId)).CopyToString(icon);
    AddLine(m_aRewardRows, m_aRewardLines, {text, icon});
}

void CPanelRewards::AddTextLine(int32_t strRef, const CQorString& icon)
{
    AddLine(m_aRewardRows, m_aRewardLines, {RewardText(strRef), icon});
}

void CPanelRewards::Draw(float frameTime)
{
    bool changed = false;
    // Rows are only ever appended while the panel lives, so a differing count is enough to notice
    // new ones. The whole vector is handed over, not just the new rows.
    if (int32_t(m_aRewardRows.size()) != m_RewardList.GetItemCount())
    {
        m_RewardList.AddControls(m_aRewardRows, false, false, true, false);
        changed = true;
    }
    if (int32_t(m_aRemovedRows.size()) != m_RemovedList.GetItemCount())
    {
        m_RemovedList.AddControls(m_aRemovedRows, false, false, true, false);
        changed = true;
    }
    if (changed)
        Layout();
    CGuiPanel::Draw(frameTime);
}

void CPanelRewards::Layout()
{
    // y walks down the panel, starting at the border width d. With d 10, a header of 20, rewards
    // of 96, nothing removed and a button of 30, the list sits at 30, the button at 126, and the
    // panel is 166 tall.
    const int32_t d = GetBackground().GetProps().GetDimension();
    int32_t y = d;
    const int32_t rewards = SumOfHeights(m_RewardList);
    m_RewardList.SetVisible(rewards != 0);
    m_Header.SetVisible(rewards != 0);
    if (rewards != 0)
    {
        y = d + m_Header.GetExtent().height;
        const CGuiRect list = m_RewardList.GetExtent();
        m_RewardList.SetExtent({list.left, y, list.width, rewards});
        y += rewards;
    }
    const int32_t removed = SumOfHeights(m_RemovedList);
    m_RemovedList.SetVisible(removed != 0);
    m_RemovedHeader.SetVisible(removed != 0);
    // Without rewards y is still d, so this header moves up to the top border.
    if (removed != 0)
    {
        const CGuiRect header = m_RemovedHeader.GetExtent();
        m_RemovedHeader.SetExtent({header.left, y, header.width, header.height});
        y += header.height;
        const CGuiRect list = m_RemovedList.GetExtent();
        m_RemovedList.SetExtent({list.left, y, list.width, removed});
        y += removed;
    }
    const CGuiRect button = m_DoneButton.GetExtent();
    m_DoneButton.SetExtent({button.left, y, button.width, button.height});
    const int32_t height = y + button.height + d;
    const int32_t width = GetExtent().width;
    // Centres the panel in a 640 by 480 space: a height of 166 gives a top of 157.
    SetExtent({(640 - width) / 2, (480 - height) / 2, width, height});
}

void CPanelRewards::OnDone(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelRewards);
    // The panel stays until the manager's closing pass, so the name is still its own here.
    CVirtualMachine* vm = GameObjectServices::GetVirtualMachine();
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // This runs even when no panel manager was found. Without a player the script gets 0xFFFFFFFF
    // as its object id.
    if (!m_sCloseScript.IsEmpty() && vm != nullptr)
        vm->RunScript(m_sCloseScript.CStr(), player != nullptr ? player->GetObjectId() : 0xFFFFFFFFu, 1);
}
