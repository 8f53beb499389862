/*
 * Pairs a style row with a quick slot row and writes the pair to the player. Two groups of
 * parallel lists, two columns for styles and three for slots, share row numbers, and style row n
 * stands for m_aStyles[n], so FillStyleLists has to run before FillQuickLists. The first choice is
 * held in m_nChosenStyle or m_nChosenSlot (-1 for none) and locks its group; the second choice
 * calls ApplyMapping, which stores, unlocks and clears both. OnFocus keeps the columns of a group
 * on one row, and the direction handlers carry the focus between the groups and the Done button.
 */
#include "screens/panelpcstylemap.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "platform/win32/system.h"
#include "combat/styledescriptor.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "screens/panelpcstyles.h"
#include "screens/stylescreenplayer.h"

#include <algorithm>

namespace
{
constexpr int32_t kMapTextPulsing = 0x40;
constexpr int32_t kHelpDoneIdle = 130059;
constexpr int32_t kHelpDonePending = 130060;
constexpr int32_t kHelpStyleLocked = 130061;
constexpr int32_t kHelpStyleForSlot = 130062;
constexpr int32_t kHelpStyle = 130063;
constexpr int32_t kHelpSlotLocked = 130064;
constexpr int32_t kHelpSlotForStyle = 130065;
constexpr int32_t kHelpSlot = 130066;

bool IsPressValue(intptr_t value)
{
    return value == 1 || AsGuiMouse(value) != nullptr;
}

CGuiPanelManager* ManagerPanels(CGuiManager* manager)
{
    return manager != nullptr ? manager->GetPanelManager() : nullptr;
}

void SetHelp(CGuiManager* manager, int32_t strRef)
{
    if (CGuiPanelManager* panels = ManagerPanels(manager))
        panels->SetHelpStrRef(strRef);
}

CQorString ProtoImage(CGuiListBox& list)
{
    CQorString fill;
    if (CGuiButton* proto = list.GetProtoItem() != nullptr ? list.GetProtoItem()->AsButton() : nullptr)
        proto->GetBorder().GetProps().m_Fill.CopyToString(fill);
    return fill;
}

void SetItemAlpha(CGuiControl& item, float alpha)
{
    if (CGuiButton* button = item.AsButton())
    {
        button->GetBorder().GetProps().m_fAlpha = alpha;
        button->GetText().SetAlpha(alpha);
    }
}

void SetItemPulse(CGuiControl& item, bool pulsing)
{
    CGuiButton* button = item.AsButton();
    if (button == nullptr)
        return;
    CGuiTextProps props = button->GetText().GetProps();
    // Only the pulse bit changes, so the text's other flags survive: 0x41 becomes 0x01 when
    // pulsing stops and 0x41 again when it starts.
    props.m_nFlags = pulsing ? (props.m_nFlags | kMapTextPulsing) : (props.m_nFlags & ~kMapTextPulsing);
    button->GetText().CopyProps(props);
    button->GetBorder().GetProps().SetPulseFlags(pulsing, pulsing, pulsing);
}
} // namespace

CPanelPcStyleMap::CPanelPcStyleMap(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_stylemap2");
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_LabelAvailable, "LabelAvailable", true);
    LoadControl(&m_LabelMapped, "LabelMapped", true);
    LoadControl(&m_ListStyleIcons, "ListStyleIcons", true);
    LoadControl(&m_ListStyleNames, "ListStyleNames", true);
    LoadControl(&m_ListQuickMaps, "ListQuickMaps", true);
    LoadControl(&m_ListQuickIcons, "ListQuickIcons", true);
    LoadControl(&m_ListQuickNames, "ListQuickNames", true);
    LoadControl(&m_ButtonDone, "ButtonDone", true);
    for (int32_t event : {7, 6, 37})
        AddEventHandler(event, this, &CPanelPcStyleMap::OnDone);
    AddEventHandler(25, this, &CPanelPcStyleMap::OnUp);
    AddEventHandler(13, this, &CPanelPcStyleMap::OnDown);
    AddEventHandler(18, this, &CPanelPcStyleMap::OnLeft);
    AddEventHandler(22, this, &CPanelPcStyleMap::OnRight);
    for (int32_t event : {5, 41})
        m_ButtonDone.SetEventHandler(event, this, &CPanelPcStyleMap::OnDone);
    m_ButtonDone.SetEventHandler(29, this, &CPanelPcStyleMap::OnFocus);
    m_ListStyleIcons.SetEventHandler(45, this, &CPanelPcStyleMap::OnScrolled);
    m_ListQuickMaps.SetEventHandler(45, this, &CPanelPcStyleMap::OnScrolled);
    for (CGuiListBox* list : {&m_ListStyleIcons, &m_ListStyleNames, &m_ListQuickIcons, &m_ListQuickNames, &m_ListQuickMaps})
        list->SetListFlag(CGuiListBox::kKeepSelectedHilit, true);
    EndLoadFromLayout();
    m_nChosenStyle = -1;
    m_nChosenSlot = -1;
    FillStyleLists();
    FillQuickLists();
    SetFocusControl(&m_ListStyleNames, 0);
}

CPanelPcStyleMap::~CPanelPcStyleMap()
{
    m_aStyles.clear();
}

void CPanelPcStyleMap::FillStyleLists()
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    m_aStyles.clear();
    const int32_t count = player.GetStyleCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CStyleDescriptor* style = player.GetStyle(i);
        // Styles that IsStyleShown rejects are left out, so a row number is not the player's style
        // index: if index 1 of three is hidden, row 1 is index 2.
        if (stylescreens::IsStyleShown(player, style))
            m_aStyles.push_back(style);
    }
    std::vector<CGuiControl*> icons;
    std::vector<CGuiControl*> names;
    for (const CStyleDescriptor* style : m_aStyles)
    {
        auto* icon = stylescreens::MakeListItem<CGuiButton>(m_ListStyleIcons, 0);
        icon->GetBorder().GetProps().SetFillImage(style->m_sIconRef.CStr());
        icon->GetHilightBorder().GetProps().SetFillImage(style->m_sIconRef.CStr());
        auto* name = stylescreens::MakeListItem<CGuiButton>(m_ListStyleNames, 0);
        name->GetText().SetStrRef(style->m_nNameRef);
        for (CGuiButton* item : {icon, name})
        {
            for (int32_t event : {5, 41})
                item->SetEventHandler(event, this, &CPanelPcStyleMap::OnChooseStyle);
            item->SetEventHandler(29, this, &CPanelPcStyleMap::OnFocus);
        }
        icons.push_back(icon);
        names.push_back(name);
    }
    m_ListStyleIcons.AddControls(icons, true, false, false, false);
    m_ListStyleNames.AddControls(names, true, false, false, false);
}

// Rebuilds one row per quick slot and returns 1, or returns 0 with the lists untouched when
// m_aStyles is empty. ApplyMapping calls it again after a new mapping, so the rows show what the
// player now holds.
int32_t CPanelPcStyleMap::FillQuickLists()
{
    if (m_aStyles.empty())
    {
        OutputDebugStringA("FillQuickLists(): Style list is empty, call FillStyleLists() first.\n");
        return 0;
    }
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    const CQorString mapImage = ProtoImage(m_ListQuickMaps);
    const CQorString iconImage = ProtoImage(m_ListQuickIcons);
    std::vector<CGuiControl*> maps;
    std::vector<CGuiControl*> icons;
    std::vector<CGuiControl*> names;
    for (int32_t slot = 0; slot < IStyleScreenPlayer::kQuickSlots; ++slot)
    {
        // The slot holds a style id, not a row, so it is searched for among the shown styles. An
        // id of -1, or one whose style is not shown, finds nothing and the row appears as an empty
        // slot.
        const int32_t id = player.GetQuickSlot(slot);
        const CStyleDescriptor* style = nullptr;
        for (const CStyleDescriptor* candidate : m_aStyles)
        {
            if (id != -1 && candidate->m_nStyleId == id)
            {
                style = candidate;
                break;
            }
        }
        auto* map = stylescreens::MakeListItem<CGuiButton>(m_ListQuickMaps, 0);
        map->GetBorder().GetProps().SetFillImage(mapImage.CStr());
        map->GetHilightBorder().GetProps().SetFillImage(mapImage.CStr());
        map->GetText().SetText(stylescreens::SlotDigit(slot));
        auto* icon = stylescreens::MakeListItem<CGuiButton>(m_ListQuickIcons, 0);
        icon->GetBorder().GetProps().SetFillImage(style != nullptr ? style->m_sIconRef.CStr() : iconImage.CStr());
        icon->GetHilightBorder().GetProps().SetFillImage(style != nullptr ? style->m_sIconRef.CStr() : "");
        auto* name = stylescreens::MakeListItem<CGuiButton>(m_ListQuickNames, 0);
        name->GetText().SetStrRef(style != nullptr ? style->m_nNameRef : kEmptySlotStrRef);
        for (CGuiButton* item : {map, icon, name})
        {
            for (int32_t event : {5, 41})
                item->SetEventHandler(event, this, &CPanelPcStyleMap::OnChooseSlot);
            item->SetEventHandler(29, this, &CPanelPcStyleMap::OnFocus);
        }
        maps.push_back(map);
        icons.push_back(icon);
        names.push_back(name);
    }
    m_ListQuickMaps.AddControls(maps, true, false, false, false);
    m_ListQuickIcons.AddControls(icons, true, false, false, false);
    m_ListQuickNames.AddControls(names, true, false, false, false);
    return 1;
}

// The argument works the other way round from the method's name: 0 locks, any other value unlocks.
// Locking makes the selected row pulse, dims the others to 0.3 and stops clicks. Only the row
// selected at the time of the call has its pulse changed, so the chosen row must be selected both
// when locking and when unlocking, or its pulse would stay on.
void CPanelPcStyleMap::LockList(CGuiListBox& list, int32_t unlocked)
{
    const bool locked = unlocked == 0;
    for (int32_t i = 0; i < list.GetItemCount(); ++i)
    {
        CGuiControl* item = list.GetItem(i);
        if (item == nullptr)
            continue;
        if (i == list.GetSelection())
            SetItemPulse(*item, locked);
        else
            SetItemAlpha(*item, locked ? 0.3f : 1.0f);
    }
    list.SetFlag(CGuiControl::kClickable, !locked);
    if (locked)
        list.SetHilight(0);
}

// Finishes or cancels, depending on what is pending. With both choices set the style goes to the
// slot and the quick lists are rebuilt; with one set nothing is stored and its group is just
// unlocked. Both ways end with no choice pending and the Done text back on the button.
void CPanelPcStyleMap::ApplyMapping()
{
    const bool styleChosen = m_nChosenStyle != -1;
    const bool slotChosen = m_nChosenSlot != -1;
    if (styleChosen && slotChosen && m_nChosenStyle >= 0 && size_t(m_nChosenStyle) < m_aStyles.size())
    {
        const CStyleDescriptor& style = *m_aStyles[size_t(m_nChosenStyle)];
        D3DLogPrintf("CPanelPcStyleMap: Style \"%s\" mapped to QuickSlot[%i]\n",
                     stylescreens::FetchText(style.m_nNameRef).CStr(), m_nChosenSlot + 1);
        IStyleScreenPlayer& player = GetStyleScreenPlayer();
        if (m_nChosenSlot > 9)
            QOR_ASSERT("CPanelPcStyleMap::ApplyMapping(): the quick slot lies beyond 9");
        else if (player.Exists())
        {
            player.SetQuickSlot(m_nChosenSlot, style.m_nStyleId);
            FillQuickLists();
        }
    }
    if (styleChosen)
    {
        LockList(m_ListStyleIcons, 1);
        LockList(m_ListStyleNames, 1);
    }
    if (slotChosen)
    {
        LockList(m_ListQuickMaps, 1);
        LockList(m_ListQuickIcons, 1);
        LockList(m_ListQuickNames, 1);
    }
    m_nChosenStyle = -1;
    m_nChosenSlot = -1;
    m_ButtonDone.GetText().SetStrRef(kDoneStrRef);
}

void CPanelPcStyleMap::SelectRow(std::initializer_list<CGuiListBox*> lists, int32_t row)
{
    for (CGuiListBox* list : lists)
        list->SelectItem(row, false);
}

void CPanelPcStyleMap::FocusRow(CGuiListBox& list, int32_t row)
{
    list.SelectItem(row, false);
    SetFocusControl(&list, 0);
}

void CPanelPcStyleMap::OnChooseStyle(CGuiControl* control, intptr_t value)
{
    if (!IsPressValue(value) || control == nullptr)
        return;
    auto* column = dynamic_cast<CGuiListBox*>(control->GetParent());
    // The column's selection wins over the item's id, which is used only when the parent is no
    // list or has nothing selected: selection 3 gives row 3, selection -1 with id 2 gives row 2.
    const int32_t row = column != nullptr && column->GetSelection() >= 0 ? column->GetSelection() : control->GetId();
    if (row < 0 || size_t(row) >= m_aStyles.size())
        return;
    m_nChosenStyle = row;
    if (m_nChosenSlot != -1)
    {
        ApplyMapping();
        return;
    }
    // Selecting comes before locking, as LockList pulses the selected row and dims the rest.
    // m_nChosenStyle is already set by now, so a later focus on the style columns meets the lock
    // in OnFocus.
    SelectRow({&m_ListStyleIcons, &m_ListStyleNames}, row);
    LockList(m_ListStyleIcons, 0);
    LockList(m_ListStyleNames, 0);
    m_ButtonDone.GetText().SetStrRef(kCancelStrRef);
    FocusRow(m_ListQuickNames, 0);
}

void CPanelPcStyleMap::OnChooseSlot(CGuiControl* control, intptr_t value)
{
    if (!IsPressValue(value) || control == nullptr)
        return;
    auto* column = dynamic_cast<CGuiListBox*>(control->GetParent());
    const int32_t row = column != nullptr && column->GetSelection() >= 0 ? column->GetSelection() : control->GetId();
    if (row < 0 || row >= IStyleScreenPlayer::kQuickSlots)
        return;
    m_nChosenSlot = row;
    if (m_nChosenStyle == -1)
    {
        SelectRow({&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, row);
        LockList(m_ListQuickMaps, 0);
        LockList(m_ListQuickIcons, 0);
        LockList(m_ListQuickNames, 0);
        m_ButtonDone.GetText().SetStrRef(kCancelStrRef);
        FocusRow(m_ListStyleNames, 0);
        return;
    }
    // ApplyMapping resets m_nChosenSlot and may rebuild the quick lists, so the row is kept in a
    // local and selected again afterwards.
    ApplyMapping();
    SelectRow({&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, row);
    SetFocusControl(&m_ListQuickNames, 0);
}

void CPanelPcStyleMap::Close()
{
    // The panel manager is fetched first because DeletePanel takes this panel away; what follows
    // uses only that local. The styles panel, if there is one, and the float style are refreshed
    // after the deletion.
    CGuiPanelManager* panels = ManagerPanels(GetManager());
    if (panels == nullptr)
    {
        CGuiPanel::Close(false);
        return;
    }
    panels->DeletePanel(kPanelType);
    if (auto* stances = panels->GetPanelAs<CPanelPcStyles>(CPanelPcStyles::kPanelType))
        stances->Refresh();
    stylescreens::RefreshFloatStyle(panels, 1);
}

// The same events both cancel and close: with a choice pending the first press drops it and the
// panel stays open, and a second press closes it.
void CPanelPcStyleMap::OnDone(CGuiControl*, intptr_t value)
{
    if (!IsPressValue(value))
        return;
    if (m_nChosenStyle == -1 && m_nChosenSlot == -1)
    {
        Close();
        return;
    }
    // The selection is cleared only after ApplyMapping, because unlocking has to find the pulsing
    // row still selected.
    ApplyMapping();
    SelectRow({&m_ListStyleIcons, &m_ListStyleNames, &m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, -1);
}

// Gives the other lists the scroll position and selected row of `from`. The list itself is
// skipped, so callers can pass the whole group, as OnFocus does with the three slot columns.
void CPanelPcStyleMap::Follow(CGuiListBox& from, std::initializer_list<CGuiListBox*> lists)
{
    for (CGuiListBox* list : lists)
    {
        if (list == &from)
            continue;
        list->SetTopItem(from.GetTopItem(), true);
        list->SelectItem(from.GetSelection(), false);
    }
}

void CPanelPcStyleMap::OnFocus(CGuiControl* control, intptr_t)
{
    // A focus event that arrives while another is being handled returns here at once, so the row
    // changes below cannot start the work again. Each way out after m_bInFocus is set must clear
    // it, or focus handling would stop for good.
    if (m_bInFocus != 0 || control == nullptr)
        return;
    m_bInFocus = 1;
    if (control == &m_ButtonDone)
    {
        SetHelp(GetManager(), m_nChosenStyle == -1 && m_nChosenSlot == -1 ? kHelpDoneIdle : kHelpDonePending);
        if (m_nChosenStyle == -1)
            SelectRow({&m_ListStyleIcons, &m_ListStyleNames}, -1);
        if (m_nChosenSlot == -1)
            SelectRow({&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, -1);
        m_bInFocus = 0;
        return;
    }
    auto* column = dynamic_cast<CGuiListBox*>(control->GetParent());
    if (column != nullptr && IsStyleColumn(column))
    {
        CGuiListBox& other = column == &m_ListStyleIcons ? m_ListStyleNames : m_ListStyleIcons;
        // With no style chosen the focused row becomes the selection and its sibling follows. The
        // slot rows lose their selection unless a slot is pending, since that row must stay
        // selected for the unlock.
        if (m_nChosenStyle == -1)
        {
            column->SelectItem(control->GetId(), false);
            Follow(*column, {&other});
            SetHelp(GetManager(), m_nChosenSlot != -1 ? kHelpStyleForSlot : kHelpStyle);
            if (m_nChosenSlot == -1)
                SelectRow({&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, -1);
        }
        else
        {
            // The style group is locked: the focused column is put back on its sibling's row, so
            // the focus cannot move the chosen style.
            SetHelp(GetManager(), kHelpStyleLocked);
            Follow(other, {column});
        }
    }
    else if (column != nullptr && IsSlotColumn(column))
    {
        if (m_nChosenSlot == -1)
        {
            column->SelectItem(control->GetId(), false);
            Follow(*column, {&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames});
            SetHelp(GetManager(), m_nChosenStyle != -1 ? kHelpSlotForStyle : kHelpSlot);
            if (m_nChosenStyle == -1)
                SelectRow({&m_ListStyleIcons, &m_ListStyleNames}, -1);
        }
        else
        {
            SetHelp(GetManager(), kHelpSlotLocked);
            SelectRow({column}, m_nChosenSlot);
        }
    }
    m_bInFocus = 0;
}

void CPanelPcStyleMap::OnScrolled(CGuiControl* control, intptr_t)
{
    auto* list = control != nullptr ? control->AsListBox() : nullptr;
    if (list == nullptr)
        return;
    SetFocusControl(list, 0);
    list->SelectItem(list->GetTopItem(), false);
}

CGuiListBox* CPanelPcStyleMap::FocusedColumn() const
{
    CGuiControl* focus = GetFocusControl();
    if (focus == nullptr || focus == &m_ButtonDone)
        return nullptr;
    if (CGuiListBox* list = focus->AsListBox())
        return list;
    return dynamic_cast<CGuiListBox*>(focus->GetParent());
}

void CPanelPcStyleMap::OnUp(CGuiControl*, intptr_t value)
{
    if (value != 1)
        return;
    if (GetFocusControl() == &m_ButtonDone)
    {
        CGuiListBox& target = m_nChosenStyle != -1 ? m_ListQuickNames : m_ListStyleNames;
        FocusRow(target, target.GetItemCount() - 1);
        StopEvent();
        return;
    }
    CGuiListBox* column = FocusedColumn();
    // Only the top row, or no selection, is handled here, by moving to Done. On other rows the
    // event is not stopped, which leaves the step to the usual handling.
    if (column != nullptr && column->GetSelection() <= 0)
    {
        column->SelectItem(-1, false);
        SetFocusControl(&m_ButtonDone, 0);
        StopEvent();
    }
}

void CPanelPcStyleMap::OnDown(CGuiControl*, intptr_t value)
{
    if (value != -1)
        return;
    if (GetFocusControl() == &m_ButtonDone)
    {
        FocusRow(m_nChosenStyle == -1 ? m_ListStyleNames : m_ListQuickNames, 0);
        StopEvent();
        return;
    }
    CGuiListBox* column = FocusedColumn();
    // The mirror of OnUp, for value -1. In a list of five items row 4 is the last, so 4 >= 4 moves
    // to Done; an empty list with no selection gives -1 >= -1 and does so too.
    if (column != nullptr && column->GetSelection() >= column->GetItemCount() - 1)
    {
        column->SelectItem(-1, false);
        SetFocusControl(&m_ButtonDone, 0);
        StopEvent();
    }
}

// There are only two groups, so left and right both mean the other one.
void CPanelPcStyleMap::OnLeft(CGuiControl* control, intptr_t value)
{
    OnRight(control, value);
}

void CPanelPcStyleMap::OnRight(CGuiControl*, intptr_t)
{
    // The event is stopped even when nothing moves. While a choice is pending its group is locked,
    // and the focus must stay out of it.
    StopEvent();
    if (m_nChosenStyle != -1 || m_nChosenSlot != -1)
        return;
    CGuiListBox* column = FocusedColumn();
    if (column == nullptr)
        return;
    const int32_t row = column->GetSelection();
    if (IsStyleColumn(column))
    {
        // The row is carried over as far as the other group reaches: row 6 against a list of four
        // gives min(6, 3) = 3, and no selection stays -1. It was read before the deselection
        // below, which would turn it into -1.
        const int32_t target = std::min(row, m_ListQuickNames.GetItemCount() - 1);
        SelectRow({&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, target);
        SelectRow({&m_ListStyleIcons, &m_ListStyleNames}, -1);
        SetFocusControl(&m_ListQuickNames, 0);
    }
    else
    {
        const int32_t target = std::min(row, m_ListStyleNames.GetItemCount() - 1);
        SelectRow({&m_ListStyleIcons, &m_ListStyleNames}, target);
        SelectRow({&m_ListQuickMaps, &m_ListQuickIcons, &m_ListQuickNames}, -1);
        SetFocusControl(&m_ListStyleNames, 0);
    }
}
