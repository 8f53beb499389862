/*
 * Lists the player's items of one chosen category and shows the text of the item in focus. A
 * change of category drives the rest: SelectNextCategory picks the number, sets the filter texts
 * and has FillList query the journal world and build one row per matching item. A row carries its
 * item type, from which OnControlFocused finds the description. Openers call AddCategory after
 * construction; until the first one arrives the panel shows all items. Layout then fits both lists
 * to the room the filter row leaves.
 */
#include "screens/panelcollplot.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "screens/journalworld.h"

#include <algorithm>

namespace
{
constexpr int32_t kCollHelpFilter = 71768;
constexpr int32_t kCollHelpBack = 130071;
constexpr int32_t kCollHelpNone = 130072;
constexpr int32_t kCollRowPadding = 7;

int32_t CollCategoryName(int32_t category)
{
    switch (category)
    {
    case CPanelCollPlot::kAllItems:
        return 128066;
    case CPanelCollPlot::kPlotItems:
        return 128067;
    case CPanelCollPlot::kImprovements:
        return 128068;
    // Minigame weapons get their name here, and so does a number outside the enum, which
    // AddCategory would accept.
    default:
        return 118965;
    }
}

// The item category a panel category lists; 0 for every item.
int32_t CollItemCategoryOf(int32_t category)
{
    switch (category)
    {
    // The two numberings do not run in parallel: panel categories 2, 3 and 4 become item
    // categories 6, 8 and 7, so no fixed offset could replace the switch.
    case CPanelCollPlot::kPlotItems:
        return 6;
    case CPanelCollPlot::kImprovements:
        return 8;
    case CPanelCollPlot::kMiniGameWeapons:
        return 7;
    default:
        return 0;
    }
}

// Lets a handler act on value 1 or on a value that AsGuiMouse recognises; OnFilter and OnBack
// ignore the others.
bool IsCollActivation(intptr_t value)
{
    return value == 1 || AsGuiMouse(value) != nullptr;
}
} // namespace

CPanelCollPlot::CPanelCollPlot(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_coll_plot");
    LoadControl(&m_ButtonFilter, "ButtonFilter", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    for (CGuiButton* button : {&m_ButtonFilter, &m_ButtonBack})
    {
        button->SetEventHandler(29, this, &CPanelCollPlot::OnControlFocused);
        button->SetEventHandler(30, this, &CPanelCollPlot::OnControlUnfocused);
    }
    m_ButtonFilter.SetEventHandler(5, this, &CPanelCollPlot::OnFilter);
    m_ButtonFilter.SetEventHandler(41, this, &CPanelCollPlot::OnFilter);
    m_ButtonBack.SetEventHandler(5, this, &CPanelCollPlot::OnBack);
    m_ButtonBack.SetEventHandler(41, this, &CPanelCollPlot::OnBack);
    m_ItemList.SetVisible(true);
    m_ItemList.SetListFlag(CGuiListBox::kKeepSelectedHilit, true);
    AddEventHandler(6, this, &CPanelCollPlot::OnBack);
    AddEventHandler(37, this, &CPanelCollPlot::OnBack);
    AddEventHandler(25, this, &CPanelCollPlot::OnListUp);
    AddEventHandler(13, this, &CPanelCollPlot::OnListDown);
    AddEventHandler(46, this, &CPanelCollPlot::OnDescEvent46);
    AddEventHandler(47, this, &CPanelCollPlot::OnDescEvent47);
    RegisterScroll();
    if (CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr)
        panels->NewPanel(kPanelHelpBar);

    LoadControl(&m_Title, "LabelTitle", true);
    LoadControl(&m_DescList, "LBDesc", true);
    LoadControl(&m_ItemList, "ListBoxTitle", true);
    LoadControl(&m_LabelA, "LabelA", true);
    LoadControl(&m_LabelAText, "LabelAText", true);
    LoadControl(&m_LabelB, "LabelB", true);
    LoadControl(&m_LabelBText, "LabelBText", true);
    LoadControl(&m_FilterLabel, "LabelFilter", true);
    LoadControl(&m_FilterBack, "Lfilterback", true);
    EndLoadFromLayout();

    // Has to follow the loading of the controls, because FillList measures the item list, its row
    // prototype and the Back button. The category goes from 0 to kAllItems here, which counts as a
    // change and so fills the list for the first time.
    SelectNextCategory(false);
    SetFocusControl(&m_ButtonBack, 0);
    Layout();
}

CPanelCollPlot::~CPanelCollPlot()
{
    // m_DescLabel is declared after m_DescList and is therefore destroyed before it; emptying the
    // list here lets go of the label while it still exists.
    m_DescList.ClearItems();
}

void CPanelCollPlot::RegisterScroll()
{
    AddEventHandler(14, this, &CPanelCollPlot::OnScrollDescription);
    AddEventHandler(26, this, &CPanelCollPlot::OnScrollDescription);
}

void CPanelCollPlot::AddCategory(int32_t category)
{
    if (std::find(m_aCategories.begin(), m_aCategories.end(), category) != m_aCategories.end())
        return;
    m_aCategories.push_back(category);
    // Only the first category switches the view: adding 3 and then 4 shows 3 at once and leaves 4
    // to the filter button. If the first is kAllItems, which is already showing, nothing is
    // refilled.
    if (m_aCategories.size() == 1)
        SelectNextCategory(true);
    // The second category is what brings up the filter labels, so the lists must be fitted again.
    Layout();
}

void CPanelCollPlot::SetTitleStrRef(int32_t strRef)
{
    m_Title.GetText().SetStrRef(strRef);
}

// With no categories offered the result is kAllItems whatever the flag says; with some offered, a
// false flag leaves the category alone.
void CPanelCollPlot::SelectNextCategory(bool advance)
{
    const int32_t previous = m_nCategory;
    if (m_aCategories.empty())
    {
        m_nCategory = kAllItems;
    }
    else if (advance)
    {
        const auto it = std::find(m_aCategories.begin(), m_aCategories.end(), m_nCategory);
        // Wraps around, and also starts from the front when the current category was never
        // offered. With {2, 3, 4}, 4 leads to 2, and so does the initial 1.
        if (it == m_aCategories.end() || it + 1 == m_aCategories.end())
            m_nCategory = m_aCategories.front();
        else
            m_nCategory = *(it + 1);
    }
    // An unchanged category keeps its rows, selection and focus, as happens when the filter steps
    // through a list of one.
    if (m_nCategory == previous)
        return;
    m_FilterLabel.GetText().SetStrRef(CollCategoryName(m_nCategory));
    if (m_nCategory == kImprovements)
        m_ButtonFilter.GetText().SetStrRef(77647);
    else if (m_nCategory == kMiniGameWeapons)
        m_ButtonFilter.GetText().SetStrRef(98207);
    FillList();
}

// Builds one row and appends it to rows; FillList passes the whole batch to the item list, and
// this class keeps no pointer of its own.
void CPanelCollPlot::MakeItemRow(uint16_t itemType, std::vector<CGuiControl*>& rows)
{
    const CJournalItemInfo info = GetJournalWorld().GetItemInfo(itemType);
    auto* row = new CGuiIconTextLabel();
    CGuiButton* proto = m_ItemList.GetProtoItem() ? m_ItemList.GetProtoItem()->AsButton() : nullptr;
    // The scroll bar's width is left free: a list 300 wide with a bar of 20 gives rows of 280.
    const int32_t width = m_ItemList.GetExtent().width - m_ItemList.GetScrollBar().GetExtent().width;
    const int32_t height = proto ? proto->GetExtent().height : 24;
    if (proto)
        row->SetProperties(proto->GetText().GetProps(), proto->GetBorder().GetProps(),
                           proto->GetHilightBorder().GetProps(), width, height, 0);
    else
        row->SetExtent({0, 0, width, height});
    row->GetText().SetStrRef(info.m_nNameStrRef);
    // The height depends on how the name wraps at this width, so the text and its properties must
    // be set first. A name 32 high gives a row of 39.
    row->SetExtent({0, 0, width, row->GetText().GetTextHeight(width) + kCollRowPadding});
    // OnControlFocused reads the item type back from here.
    row->m_nUserValue = itemType;
    row->SetIconPair(info.m_sIcon.CStr(), info.m_sIcon.CStr(), 0);
    row->SetEventHandler(29, this, &CPanelCollPlot::OnControlFocused);
    rows.push_back(row);
}

void CPanelCollPlot::FillList()
{
    if (m_nCategory == kPlotItems)
    {
        // One category only: no filter, and Back in the middle.
        m_ButtonFilter.SetVisible(false);
        // Only the left edge moves: in a panel 640 wide, a button of 200 lands at 220.
        CGuiRect back = m_ButtonBack.GetExtent();
        back.left = (m_Extent.width - back.width) / 2;
        m_ButtonBack.SetExtent(back);
    }
    IJournalWorld& world = GetJournalWorld();
    const int32_t wanted = CollItemCategoryOf(m_nCategory);
    std::vector<CGuiControl*> rows;
    // Inventory order is kept. For plot items (wanted is 6), items of categories 6, 8 and 6 yield
    // rows for the first and the third.
    for (uint16_t itemType : world.GetInventoryItems())
        if (wanted == 0 || world.GetItemInfo(itemType).m_nCategory == wanted)
            MakeItemRow(itemType, rows);
    // The old description belongs to a row that is about to go, so it is cleared as well.
    m_DescList.ClearItems();
    m_ItemList.ClearItems();
    m_ItemList.AddControls(rows, true, false, true, false);
    SetFocusControl(&m_ButtonBack, 0);
    m_ItemList.SelectItem(0, false);
    RegisterScroll();
}

// Can be run repeatedly: the item list's bottom edge is read before any change and kept, so only
// the top moves.
void CPanelCollPlot::Layout()
{
    const bool several = m_aCategories.size() > 1;
    for (CGuiLabel* label : {&m_LabelA, &m_LabelAText, &m_FilterLabel, &m_FilterBack})
        label->SetVisible(several);
    // Depends on the visibility set just above. With the backing at top 60 and height 30 the lists
    // start at 94; with it hidden and the filter label at 64, they start at 68.
    const int32_t top =
        4 + (m_FilterBack.IsVisible() ? m_FilterBack.GetExtent().top + m_FilterBack.GetExtent().height
                                      : m_FilterLabel.GetExtent().top);
    const int32_t bottom = m_ItemList.GetExtent().top + m_ItemList.GetExtent().height;
    for (CGuiListBox* list : {&m_ItemList, &m_DescList})
    {
        CGuiRect r = list->GetExtent();
        r.top = top;
        r.height = bottom - top;
        list->SetExtent(r);
    }
}

// Replaces the description; -1 leaves it empty. The wording is fetched for the player's gender.
void CPanelCollPlot::ShowDescription(int32_t strRef)
{
    m_DescList.ClearItems();
    if (strRef == -1)
        return;
    CQorString text;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 1, GetJournalWorld().GetPlayerGender());
    m_DescList.ShowSingleLabel(
        m_DescLabel, [&text](CGuiText& out) { out.SetText(text); }, "CPanelCollPlot: description prototype");
}

void CPanelCollPlot::OnControlFocused(CGuiControl* control, intptr_t)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (control == &m_ButtonFilter)
    {
        if (panels)
            panels->SetHelpStrRef(kCollHelpFilter);
    }
    else if (control == &m_ButtonBack)
    {
        if (panels)
            panels->SetHelpStrRef(kCollHelpBack);
    }
    else if (control)
    {
        // Whatever is neither button is taken for an item row, so a new control using this handler
        // needs a branch of its own or its user value is read as an item type.
        ShowDescription(GetJournalWorld().GetItemInfo(uint16_t(control->m_nUserValue)).m_nDescStrRef);
    }
}

void CPanelCollPlot::OnControlUnfocused(CGuiControl*, intptr_t)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(kCollHelpNone);
}

void CPanelCollPlot::OnFilter(CGuiControl*, intptr_t value)
{
    if (IsCollActivation(value))
        SelectNextCategory(true);
}

void CPanelCollPlot::OnBack(CGuiControl*, intptr_t value)
{
    if (!IsCollActivation(value))
        return;
    // Stopped only once the value counts as an activation; other values leave the event running.
    StopEvent();
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        // Opened under either of its numbers, the panel closes by the one that holds it.
        const int32_t type = panels->GetPanelType(this);
        // Type 0 falls back to the panel's usual number. This stays the last step, so no member is
        // used after the panel has been deleted.
        panels->DeletePanel(type != 0 ? type : kPanelCollPlot);
    }
}

// Lets the list be moved while a button has the focus; when the list itself has it, nothing is
// forwarded.
void CPanelCollPlot::OnListUp(CGuiControl*, intptr_t value)
{
    if (GetFocusControl() != &m_ItemList)
        m_ItemList.HandleInputEvent(25, value);
}

void CPanelCollPlot::OnListDown(CGuiControl*, intptr_t value)
{
    if (GetFocusControl() != &m_ItemList)
        m_ItemList.HandleInputEvent(13, value);
}

// Turns the sign of the value into one list step: 1 and 3 send event 25, the one OnListUp uses,
// while -1 and -3 send 13. Other values do nothing.
void CPanelCollPlot::OnScrollDescription(CGuiControl*, intptr_t value)
{
    if (value == 1 || value == 3)
        m_DescList.HandleInputEvent(25, 1);
    else if (value == -1 || value == -3)
        m_DescList.HandleInputEvent(13, 1);
}

// Passed to the description whatever has the focus, with the value unchanged.
void CPanelCollPlot::OnDescEvent46(CGuiControl*, intptr_t value)
{
    StopEvent();
    m_DescList.HandleInputEvent(46, value);
}

void CPanelCollPlot::OnDescEvent47(CGuiControl*, intptr_t value)
{
    StopEvent();
    m_DescList.HandleInputEvent(47, value);
}
