/*
 * Keeps a column of controls in a bordered area beside a scroll bar and handles their selection,
 * scrolling, input and drawing. New items, sizes or paddings set kMeasureAgain, and OrganizeItems
 * then measures and picks a layout: equal slots, items at their own heights, or one item taller
 * than the area that scrolls by text lines. Input changes m_nSelection, m_nTopItem or m_nFirstLine
 * and lays out again; HitTest and Draw read the resulting extents. HitTest leaves its find in
 * m_pHitChild, so it has to run before HandleInputEvent passes pointer events on.
 */
#include "gui/guilistbox.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "gui/guilabel.h"
#include "gui/guimanager.h"
#include "platform/win32/system.h"

#include <algorithm>
#include <cmath>

namespace
{
// Items take the focus on click (and are clickable) or on hover; a label item becomes hittable either way.
void SetItemFocusFlags(CGuiControl& item, bool onClick)
{
    // kClickable is only turned on here, so a change back to hover leaves it set. The two focus
    // flags are opposites: exactly one of them is set afterwards.
    if (onClick)
        item.SetFlag(CGuiControl::kClickable, true);
    item.SetFlag(CGuiControl::kFocusOnClick, onClick);
    item.SetFlag(CGuiControl::kFocusOnHover, !onClick);
    item.SetFlag(CGuiControl::kPointerTransparent, false);
}
} // namespace

CGuiListBox::CGuiListBox()
{
    SetFlag(kFocusOnHover, false);
    m_ScrollBar.SetParent(this);
}

// ClearItems deletes the items the list owns and takes the parent from the others, so a control
// that outlives the list does not keep a pointer to it.
CGuiListBox::~CGuiListBox()
{
    m_pProtoItem.reset();
    ClearItems();
}

void CGuiListBox::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Border.LoadFromLayout(gff, s, "BORDER");
    m_ScrollBar.SetParent(this);
    CResStruct bar;
    if (gff.GetStructField(&bar, s, "SCROLLBAR"))
        m_ScrollBar.LoadFromLayout(gff, &bar);
    const bool left = gff.ReadFieldByte(s, "LEFTSCROLLBAR", nullptr, 1) != 0;
    // The bar moves only when its side changes. The flag is set first because SetScrollBarExtent
    // picks the left edge from it.
    if (left != ((m_nListFlags & kScrollBarLeft) != 0))
    {
        SetListFlag(kScrollBarLeft, left);
        SetScrollBarExtent(m_ScrollBar.GetExtent().width, true);
    }
    SetPadding(gff.ReadFieldInt(s, "PADDING", nullptr, 0));
    m_Colour = ReadGuiColour(gff, s, CGuiColour{0.0f, 0.0f, 0.0f});
    SetListFlag(kLooping, gff.ReadFieldByte(s, "LOOPING", nullptr, 0) != 0);
    CGuiSelectable::LoadFromLayout(gff, s);
    LoadProtoItem(gff, s);
}

// Builds the prototype from the layout. It is a child of the list but never one of its items, so
// it is neither laid out nor drawn; ShowSingleLabel copies its text and border properties.
void CGuiListBox::LoadProtoItem(const CResGFF& gff, const CResStruct* s)
{
    CResStruct proto;
    if (!gff.GetStructField(&proto, s, "PROTOITEM"))
        return;
    const int32_t type = gff.ReadFieldInt(&proto, "CONTROLTYPE", nullptr, 0);
    // The type is kept in a bit field of the list flags, and the mask stops a large or negative
    // value from spilling into the other flags. It is stored even if the switch below then refuses
    // it, in which case an earlier prototype stays.
    m_nListFlags = (m_nListFlags & ~kProtoTypeMask) | ((uint32_t(type) << kProtoTypeShift) & kProtoTypeMask);
    std::unique_ptr<CGuiControl> item;
    switch (type)
    {
    case 0:
        return;
    case 4:
        item = std::make_unique<CGuiLabel>();
        break;
    case 5:
        item = std::make_unique<CGuiHilightLabel>();
        break;
    case 6:
        item = std::make_unique<CGuiButton>();
        break;
    case 7:
        item = std::make_unique<CGuiCheckButton>();
        break;
    case 8:
        item = std::make_unique<CGuiSlider>();
        break;
    default:
        QOR_WARNING("CGuiListBox::LoadProtoItem - do not understand prototype item control type ID.");
        return;
    }
    item->SetParent(this);
    item->LoadFromLayout(gff, &proto);
    m_pProtoItem = std::move(item);
}

// Gives the border the part of the rectangle that the bar leaves free: with a bar 16 wide on the
// left, a list at 10 with width 200 gets a border at 26 with width 184. The bar itself is not
// moved here.
void CGuiListBox::Initialize(const CGuiRect& rect, const CGuiBorderProps& border, int32_t padding)
{
    m_Extent = rect;
    const int32_t sbw = m_ScrollBar.GetExtent().width;
    m_Border.CopyProps(border);
    m_Border.SetExtent({(m_nListFlags & kScrollBarLeft) ? rect.left + sbw : rect.left, rect.top,
                        std::max(0, rect.width - sbw), rect.height});
    // The item area has to be known before SetPadding, which compares with it and lays the items
    // out in it.
    m_ItemArea = m_Border.GetInnerRect();
    SetPadding(padding);
}

void CGuiListBox::Initialize(const CGuiRect& rect, CGuiListBox& other)
{
    Initialize(rect, other.m_Border.GetProps(), other.m_nPadding);
    m_ScrollBar.Initialize(other.m_ScrollBar.GetExtent(), other.m_ScrollBar);
}

// Measuring again sets m_nTopItem to 0, so a resized list goes back to its top and then scrolls
// only as far as the selection needs.
void CGuiListBox::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    const int32_t sbw = m_ScrollBar.GetExtent().width;
    m_Border.SetExtent({(m_nListFlags & kScrollBarLeft) ? rect.left + sbw : rect.left, rect.top,
                        std::max(0, rect.width - sbw), rect.height});
    m_ItemArea = m_Border.GetInnerRect();
    // No relayout here: with true, SetScrollBarExtent would call SetExtent again without end.
    SetScrollBarExtent(sbw, false);
    m_nListFlags |= kMeasureAgain;
    OrganizeItems();
}

void CGuiListBox::SetScrollBarExtent(int32_t width, bool relayout)
{
    // A list without a width has no edge to place the bar at, so the call does nothing until an
    // extent is set.
    if (m_Extent.width == 0)
        return;
    if (width > m_Extent.width)
    {
        QOR_WARNING("CGuiListBox::SetScrollBarExtent - the scroll bar really can't be wider than the list box");
        width = m_Extent.width;
    }
    const int32_t left = (m_nListFlags & kScrollBarLeft) ? m_Extent.left : m_Extent.left + m_Extent.width - width;
    m_ScrollBar.SetExtent({left, m_Extent.top, width, m_Extent.height});
    if (relayout)
        SetExtent(m_Extent);
}

void CGuiListBox::InitializeScrollbar(const CGuiRect& rect, const CGuiBorderProps& border, const char* arrow,
                                      const char* thumb, bool onLeft)
{
    SetListFlag(kScrollBarLeft, onLeft);
    int32_t width = rect.width;
    if (width > m_Extent.width)
    {
        QOR_WARNING("CGuiListBox::InitializeScrollbar - the scroll bar really can't be wider than the list box");
        width = m_Extent.width;
    }
    const CGuiRect bar{onLeft ? m_Extent.left : m_Extent.left + m_Extent.width - width, m_Extent.top, width,
                       m_Extent.height};
    m_ScrollBar.Initialize(bar, border, arrow, thumb);
    m_ScrollBar.SetMaxValue(GetItemCount());
    // SetExtent takes the bar's width from the bar itself, so the bar has to be initialized before
    // this call.
    SetExtent(m_Extent);
}

void CGuiListBox::SetPadding(int32_t padding)
{
    if (m_nPadding > m_ItemArea.width / 2 || m_nPadding > m_ItemArea.height / 2)
    {
        QOR_WARNING("CGuiListBox::SetPadding - uh, where is the control going to go exactly?");
        return;
    }
    // The padding is part of each slot's height, so the visible count and the scroll range have to
    // be worked out anew.
    m_nListFlags |= kMeasureAgain;
    m_nPadding = uint8_t(std::clamp(padding, 0, 255));
    OrganizeItems();
}

// ---- Items
// ---------------------------------------------------------------------------------------------------

void CGuiListBox::AddControls(const std::vector<CGuiControl*>& controls, bool ownsItems, bool restoreRects,
                              bool variableHeights, bool pruneDuplicates)
{
    // The old items go first, while the flags still say whether they are owned or get their
    // rectangles back; setting the new flags earlier would treat them by the wrong rule. Owned old
    // items are deleted here, so the new controls must not include them.
    ClearItems();
    SetListFlag(kOwnsItems, ownsItems);
    SetListFlag(kRestoreRects, restoreRects);
    for (CGuiControl* control : controls)
    {
        if (!control)
            continue;
        if (pruneDuplicates && std::find(m_aItems.begin(), m_aItems.end(), control) != m_aItems.end())
        {
            QOR_WARNING("CGuiListBox::AddControls - duplicate entry, pruning");
            continue;
        }
        control->SetParent(this);
        // The id is the item's index in the list, counted after null and pruned entries are
        // skipped, so ids run from 0 without gaps.
        control->SetId(int32_t(m_aItems.size()));
        SetItemFocusFlags(*control, (m_nListFlags & kSelectOnClick) != 0);
        m_aItems.push_back(control);
        // The original rectangle serves twice: the equal-slot layout measures from it, since it
        // stretches items, and RemoveItemAt can give it back.
        m_aItemRects.push_back(control->GetExtent());
    }
    SetListFlag(kVariableHeights, variableHeights);
    m_nListFlags |= kMeasureAgain;
    OrganizeItems();
}

// Makes the label the only item, as tall as its text needs at the list's width. The caller keeps
// ownership of the label. Text that is too tall for the area ends up in the oversized layout and
// scrolls by lines.
void CGuiListBox::ShowSingleLabel(CGuiLabel& label, const std::function<void(CGuiText&)>& setText,
                                  const char* badProto)
{
    // The list is emptied before the label is sized, because the label may still be its item and
    // removal can restore an old rectangle over the new one.
    ClearItems();
    CGuiLabel* protoLabel = m_pProtoItem ? m_pProtoItem->AsLabel() : nullptr;
    if (m_pProtoItem && !protoLabel)
        QOR_ASSERT(badProto);
    const int32_t width = m_Extent.width - m_ScrollBar.GetExtent().width;
    if (protoLabel)
        label.Initialize(CGuiRect{0, 0, width, m_Extent.height}, *protoLabel);
    else
        label.SetExtent(CGuiRect{0, 0, width, m_Extent.height});
    setText(label.GetText());
    // The text has to be set first, as the height depends on how it wraps at this width. An empty
    // text still gets height 1, since OrganizeItems gives up when the item height is 0.
    const int32_t height = std::max(1, label.GetText().GetTextHeight(width));
    label.SetExtent(CGuiRect{0, 0, width, height});
    AddControls({&label}, false, false, false, true);
    SetListFlag(kScrollBarShown, m_Extent.height < height);
}

void CGuiListBox::ClearItems()
{
    // The capture is released while the pointer is still there; RemoveItemAt only forgets it.
    if (m_pCaptureChild)
        ReleaseCapture(m_pCaptureChild);
    m_pHitChild = nullptr;
    for (int32_t i = int32_t(m_aItems.size()) - 1; i >= 0; --i)
        RemoveItemAt(i);
    m_aItems.clear();
    m_aItemRects.clear();
    m_nSelection = -1;
    m_nFirstLine = 1;
    ResetScrollBar();
}

// Empties the slot but does not close the gap, so the indexes of the other items and of their
// saved rectangles stay valid. This is why loops over m_aItems test for null.
void CGuiListBox::RemoveItemAt(int32_t index)
{
    if (index < 0 || index >= GetItemCount() || !m_aItems[size_t(index)])
        return;
    CGuiControl* item = m_aItems[size_t(index)];
    m_aItems[size_t(index)] = nullptr;
    // Both pointers are cleared before the item may be deleted; otherwise the next pointer event
    // would go to a dead control.
    if (m_pHitChild == item)
        m_pHitChild = nullptr;
    if (m_pCaptureChild == item)
        m_pCaptureChild = nullptr;
    if (m_nListFlags & kOwnsItems)
    {
        item->SetParent(nullptr);
        delete item;
        return;
    }
    if (m_nListFlags & kRestoreRects)
        item->SetExtent(m_aItemRects[size_t(index)]);
    item->SetParent(nullptr);
}

CGuiControl* CGuiListBox::GetItem(int32_t index) const
{
    return index >= 0 && index < GetItemCount() ? m_aItems[size_t(index)] : nullptr;
}

void CGuiListBox::ResetScrollBar()
{
    m_ScrollBar.SetMaxValue(0);
    m_ScrollBar.SetPosition(0);
    m_ScrollBar.SetVisibleValue(1);
    m_ScrollBar.m_nFirstVisible = 0;
}

// Sends event 30 to the old item and 29 to the new one, then lays out so that the selection
// scrolls into view. An index outside the list clears the selection. Indexes are kept in 16 bits,
// so a list must stay under 32768 items.
void CGuiListBox::SelectItem(int32_t index, bool playSound)
{
    // Selecting the same item again does nothing if it is already hilit and takes the focus on
    // hover. An item that takes it on click goes through the whole sequence again, sound included.
    if (index == m_nSelection)
    {
        if (index < 0)
            return;
        CGuiControl* item = GetItem(index);
        if (item && item->IsHilit() && !(item->GetFlags() & kFocusOnClick))
            return;
    }
    if (CGuiControl* old = GetItem(m_nSelection))
        old->HandleInputEvent(30, 1);
    if (index < 0 || index >= GetItemCount())
    {
        m_nSelection = -1;
    }
    else
    {
        m_nSelection = int16_t(index);
        if (CGuiControl* item = GetItem(index))
        {
            item->HandleInputEvent(29, 1);
            if (playSound)
                PlayPanelSound(item->m_nFocusSound);
        }
    }
    OrganizeItems();
}

void CGuiListBox::SetFocusItem(CGuiControl* item, int32_t playSound)
{
    const auto it = std::find(m_aItems.begin(), m_aItems.end(), item);
    // A null item has to be ruled out separately, because the search can match a slot that
    // RemoveItemAt has emptied.
    SelectItem(it == m_aItems.end() || !item ? -1 : int32_t(it - m_aItems.begin()), playSound != 0);
}

void CGuiListBox::SetTopItem(int32_t index, bool relayout)
{
    // The index is stored as given, without a range check. With relayout false the items keep
    // their old places until the next layout.
    m_nTopItem = int16_t(index);
    if (relayout)
        Relayout();
}

void CGuiListBox::Relayout()
{
    if (IsOversized())
        OrganizeOversized();
    else
        OrganizeItems();
}

CGuiListBox::CScrollState CGuiListBox::GetScrollState() const
{
    return {m_nSelection, m_nTopItem, m_nBottomItem, (m_nListFlags & kTopAnchor) ? 1 : 0};
}

void CGuiListBox::RestoreScrollState(const CScrollState& state)
{
    // The selection is restored first, since SelectItem lays out and may change the top item,
    // bottom item and anchor. The saved values then replace what it left behind.
    SelectItem(state.selection, false);
    m_nTopItem = state.topItem;
    SetListFlag(kTopAnchor, state.topAnchor != 0);
    m_nBottomItem = int16_t(state.bottomItem);
    OrganizeItems();
}

void CGuiListBox::SetSelectOnClick(bool on)
{
    if (on == ((m_nListFlags & kSelectOnClick) != 0))
        return;
    // Items already in the list are switched here; later ones get the same flags from AddControls,
    // which reads kSelectOnClick.
    for (CGuiControl* item : m_aItems)
        if (item)
            SetItemFocusFlags(*item, on);
    SetListFlag(kSelectOnClick, on);
}

void CGuiListBox::ResetRepeat()
{
    // A timer of -1 means that no repeat is running: Draw counts down only positive values, so it
    // cannot reach the 0 that lets a held key act again.
    m_fRepeatTimer = -1.0f;
    m_fRepeatInterval = m_fRepeatReset;
}

bool CGuiListBox::IsItemWhollyVisible(CGuiControl* item) const
{
    const auto it = std::find(m_aItems.begin(), m_aItems.end(), item);
    if (!item || it == m_aItems.end())
        return false;
    return m_nTopItem >= GetTopItemFor(int32_t(it - m_aItems.begin()));
}

void CGuiListBox::SetHilight(int32_t flag)
{
    SetFlag(kHilit, flag != 0);
    if (flag)
    {
        // A list that gains the hilight without a selection takes its first item, unless it
        // scrolls its view without one. On losing the hilight, kKeepSelectedHilit turns the
        // selected item's hilight back on.
        if (m_nSelection < 0 && !(m_nListFlags & kViewScrolling))
            SelectItem(0, false);
        else
            OrganizeItems();
    }
    else if ((m_nListFlags & kKeepSelectedHilit))
    {
        if (CGuiControl* item = GetItem(m_nSelection))
            item->SetHilight(1);
    }
}

// ---- Layout
// --------------------------------------------------------------------------------------------------

bool CGuiListBox::IsOversized() const
{
    // This rests on the m_nItemHeight of the last measurement, so the answer is meaningful only
    // after OrganizeItems has measured the current items.
    return !(m_nListFlags & kVariableHeights) && !m_aItems.empty() &&
           m_nPadding + m_nItemHeight > m_ItemArea.height;
}

// Walks up from the given item until the area is full and returns the lowest top index that still
// shows it. With an area of 100, no padding and items of 30, the room for item 9 goes 102, 72, 42,
// 12, -18, so the answer is 6, whose top is cut off, or 7 with kWholeItemsOnly.
int32_t CGuiListBox::GetTopItemFor(int32_t last) const
{
    int32_t room = m_ItemArea.height - m_nPadding + 2;
    for (int32_t i = std::min(last, GetItemCount() - 1); i > 0; --i)
    {
        CGuiControl* item = GetItem(i);
        room -= m_nPadding + (item ? item->GetHeight() : 0);
        if (room < -4)
            return i + ((m_nListFlags & kWholeItemsOnly) && room < 0 && i < last ? 1 : 0);
    }
    return 0;
}

int32_t CGuiListBox::GetLastFirstLine() const
{
    if (m_ItemArea.height == 0 || m_nPageHeight <= 0)
        return 1;
    return int32_t(float(m_nItemHeight) * m_fLinesPerPage / float(m_nPageHeight) + 0.9999f) -
           int32_t(m_fLinesPerPage) + 1;
}

// Shows the bar only if there is something to scroll. OrganizeItems hides it at the start, so a
// list whose items all fit ends up without one.
void CGuiListBox::FinishScrollBar()
{
    m_ScrollBar.m_nFirstVisible = m_nTopItem;
    m_ScrollBar.SetPosition(std::clamp<int32_t>(m_nTopItem, 0, m_ScrollBar.GetMaxValue()));
    if (m_ScrollBar.GetMaxValue() > 0)
    {
        m_nListFlags |= kScrollBarShown;
        m_ScrollBar.SetVisible(true);
    }
}

// Places all items and is safe to call after any change of selection or top item. Sizes are
// measured only while kMeasureAgain is set; if every height is 0 the flag stays set, and the next
// call measures again.
void CGuiListBox::OrganizeItems()
{
    m_nListFlags &= ~kScrollBarShown;
    m_ScrollBar.SetVisible(false);
    if (m_aItems.empty())
    {
        if (m_nListFlags & kMeasureAgain)
        {
            ResetScrollBar();
            m_nListFlags &= ~kMeasureAgain;
        }
        return;
    }
    if (m_nListFlags & kVariableHeights)
    {
        OrganizeVariableHeights();
        return;
    }
    const int32_t padding = m_nPadding;
    if (m_nListFlags & kMeasureAgain)
    {
        m_nItemHeight = 0;
        for (size_t i = 0; i < m_aItems.size(); ++i)
        {
            if (!m_aItems[i])
                continue;
            // The last layout may have stretched the item, so its original rectangle is put back
            // before its height is read. Without this, items would grow with each measurement.
            m_aItems[i]->SetExtent(m_aItemRects[i]);
            m_nItemHeight = std::max(m_nItemHeight, m_aItems[i]->GetHeight());
        }
        m_nTopItem = 0;
        if (m_nItemHeight == 0)
        {
            ResetScrollBar();
            return;
        }
        const int32_t slot = m_nItemHeight + padding;
        m_nVisibleCount = int16_t((m_ItemArea.height - padding) / slot);
        m_fLinesPerPage = 1.0f;
        if (slot > m_ItemArea.height)
        {
            CGuiLabel* label = m_aItems[0] ? m_aItems[0]->AsLabel() : nullptr;
            if (!label)
            {
                D3DLogPrintf("!!! An oversized control that doesn't use a label!!");
            }
            else if (const int32_t lineHeight = label->GetText().GetLineHeight(); lineHeight > 0)
            {
                // The page holds whole lines only, and the item is rounded up to whole lines. With
                // a line height of 10, an area of 55 gives 5 lines and a page of 50; an item of 83
                // becomes 90, and the bar runs from 0 to 40.
                const int32_t lines = m_ItemArea.height / lineHeight;
                m_nPageHeight = lines * lineHeight;
                m_fLinesPerPage = float(m_nPageHeight) / float(lineHeight);
                m_nItemHeight = (m_nItemHeight + lineHeight - 1) / lineHeight * lineHeight;
                m_ScrollBar.SetMaxValue(m_nItemHeight - m_nPageHeight);
                m_ScrollBar.SetVisibleValue(m_nPageHeight);
            }
            else
            {
                D3DLogPrintf("!!! An oversized label without font height!\n");
            }
            // Without whole lines (no label, no line height, or lines taller than the area) the item scrolls
            // by units: a page is the area and a line one unit, so nothing divides by zero.
            if (m_fLinesPerPage <= 1.0f || m_nPageHeight <= 0)
            {
                m_fLinesPerPage = 1.0f;
                if (m_nPageHeight <= 0)
                    m_nPageHeight = std::max(1, m_ItemArea.height);
                m_ScrollBar.SetMaxValue(m_nItemHeight);
                m_ScrollBar.SetVisibleValue(m_ItemArea.height);
            }
        }
        else if (m_nListFlags & kViewScrolling)
        {
            // The range is at least 1, so in this mode the bar is shown even when all items fit: 3
            // items with room for 5 still give a maximum of 1.
            m_ScrollBar.SetMaxValue(std::max(1, GetItemCount() - m_nVisibleCount));
            m_ScrollBar.SetVisibleValue(1);
        }
        else
        {
            const int32_t max = GetItemCount() - m_nVisibleCount;
            if (max >= 0)
                m_ScrollBar.SetMaxValue(max);
            m_ScrollBar.SetVisibleValue(std::min<int32_t>(m_nVisibleCount, GetItemCount()));
        }
        m_nListFlags &= ~kMeasureAgain;
    }
    if (IsOversized())
    {
        OrganizeOversized();
        return;
    }
    const int32_t visible = m_nVisibleCount;
    // Scrolls just far enough to show the selection. With 4 visible slots, selecting item 6 from
    // the top gives a top item of 3, so it takes the last slot. Without a selection the top item
    // stays.
    if (m_nSelection >= 0 && m_nSelection < m_nTopItem)
        m_nTopItem = m_nSelection;
    else if (visible > 0 && m_nSelection >= m_nTopItem + visible)
        m_nTopItem = int16_t(std::max(0, m_nSelection - visible + 1));
    FinishScrollBar();

    const int32_t slot = m_nItemHeight + padding;
    // A list where no slot fits shows its items at their own height: nothing divides by the count.
    const int32_t rest = m_ItemArea.height - visible * slot - padding;
    // The height left over is shared among the visible slots. An area of 100 with padding 2 and
    // items of 20 holds 4 slots of 22 and leaves 10: each item grows by 2 and the first two by 1
    // more, which fills the area exactly.
    const int32_t extra = visible > 0 ? rest / visible : 0;
    const int32_t spare = visible > 0 ? rest - extra * visible : 0;
    const int32_t width = m_ItemArea.width - 2 * padding;
    const int32_t count = GetItemCount();
    const int32_t lastVisible = std::min(m_nTopItem + visible, count);
    // Items above the view keep the plain slot height. The one just before the top item ends
    // exactly at 0, so Draw leaves it out.
    int32_t y = padding - m_nTopItem * slot;
    for (int32_t i = 0; i < m_nTopItem && i < count; ++i, y += slot)
        if (m_aItems[size_t(i)])
            m_aItems[size_t(i)]->SetExtent({padding, y, width, m_nItemHeight});
    y = padding;
    for (int32_t i = m_nTopItem; i < count; ++i)
    {
        const bool inView = i < lastVisible;
        const int32_t h = m_nItemHeight + (inView ? extra + (i - m_nTopItem < spare ? 1 : 0) : 0);
        if (m_aItems[size_t(i)])
            m_aItems[size_t(i)]->SetExtent({padding, y, width, h});
        y += h + padding;
    }
}

// Places item 0 by m_nFirstLine and matches the bar to it. Further items are not placed, and Draw
// does not show them in this mode.
void CGuiListBox::OrganizeOversized()
{
    if (m_aItems.size() > 1)
        QOR_WARNING("CGuiListBox::OrganizeOversized - this is not intended to be used with more than one control "
                    "at this point");
    m_nListFlags |= kScrollBarShown;
    m_ScrollBar.SetVisible(true);
    CGuiControl* item = GetItem(0);
    if (!item)
        return;
    const int32_t padding = m_nPadding;
    CGuiRect rect{padding, 0, m_ItemArea.width - 2 * padding, m_nItemHeight};
    const int32_t last = GetLastFirstLine();
    const int32_t first = m_nFirstLine;
    // The last page is set against the bottom of the area instead of on a line step. With an area
    // of 55, an item of 90 and no padding the top is -35; the line step would give -40 and leave 5
    // units empty.
    if (first == last)
    {
        rect.top = m_ItemArea.height - m_nItemHeight - padding;
        m_ScrollBar.SetPosition(m_ScrollBar.GetMaxValue());
        m_ScrollBar.m_nFirstVisible = m_ScrollBar.GetMaxValue();
    }
    else if (first == 1)
    {
        m_ScrollBar.SetPosition(0);
        m_ScrollBar.m_nFirstVisible = 0;
    }
    else
    {
        rect.top = padding - int32_t(float(first - 1) * float(m_nPageHeight) / m_fLinesPerPage);
        const int32_t offset =
            last <= 1 ? 0 : int32_t(float(m_nItemHeight - m_nPageHeight) * float(first - 1) / float(last - 1));
        m_ScrollBar.SetPosition(offset);
        m_ScrollBar.m_nFirstVisible = offset;
    }
    item->SetExtent(rect);
}

// Lays out items of different heights from one anchor item, at the top or the bottom of the area,
// and then finds the item at the other end. The list must not be empty, which OrganizeItems checks
// before it calls this.
void CGuiListBox::OrganizeVariableHeights()
{
    const int32_t padding = m_nPadding;
    const int32_t count = GetItemCount();
    if (m_nListFlags & kMeasureAgain)
    {
        m_nItemHeight = 0;
        // The last item counts only if it is the sole one, so a tall last item does not lower the
        // visible count.
        for (int32_t i = 0; i < std::max(1, count - 1); ++i)
            if (CGuiControl* item = GetItem(i))
                m_nItemHeight = std::max(m_nItemHeight, item->GetHeight());
        m_nListFlags |= kTopAnchor;
        m_nTopItem = 0;
        m_nBottomItem = -1;
        if (m_nItemHeight == 0)
            return;
        m_nVisibleCount = int16_t((m_Extent.height + 5) / m_nItemHeight);
        m_ScrollBar.SetVisibleValue(m_nVisibleCount);
        // kWholeItemsOnly is set just for this call, so that the bar's range ends at a top item
        // from which the last item is seen with no cut item above it. The saved flags come back
        // afterwards, without kMeasureAgain.
        const uint32_t saved = m_nListFlags;
        m_nListFlags |= kWholeItemsOnly;
        m_ScrollBar.SetMaxValue(GetTopItemFor(count - 1));
        m_nListFlags = saved & ~kMeasureAgain;
    }
    // A selection above the view becomes the top anchor. One below a known bottom item becomes the
    // bottom anchor, so the item at the top may be cut off. Otherwise the top moves down as far as
    // needed, but not while m_bHoverSelection is set, which would scroll the list under the
    // pointer.
    if (m_nSelection >= 0)
    {
        if (m_nSelection < m_nTopItem)
        {
            m_nTopItem = m_nSelection;
            m_nListFlags |= kTopAnchor;
            m_nBottomItem = -1;
        }
        else if (!(m_nListFlags & kWholeItemsOnly) && m_nBottomItem >= 0 && m_nSelection > m_nBottomItem)
        {
            m_nTopItem = -1;
            m_nBottomItem = m_nSelection;
            m_nListFlags &= ~kTopAnchor;
        }
        else
        {
            const int32_t t = GetTopItemFor(m_nSelection);
            if (t > m_nTopItem && !m_bHoverSelection)
                m_nTopItem = int16_t(t);
            m_nListFlags |= kTopAnchor;
            m_nBottomItem = -1;
        }
    }
    const bool top = (m_nListFlags & kTopAnchor) != 0;
    const int32_t anchor = std::clamp<int32_t>(top ? m_nTopItem : m_nBottomItem, 0, std::max(0, count - 1));
    const int32_t width = m_ItemArea.width - 2 * padding;
    auto height = [this](int32_t i) { return GetItem(i) ? GetItem(i)->GetHeight() : 0; };
    std::vector<int32_t> tops(size_t(count), 0);
    // Only the anchor is placed directly; the others are chained outwards from it. With padding 2,
    // heights of 20 and item 2 as top anchor, item 2 lies at 2, item 1 at -20 and item 3 at 24.
    tops[size_t(anchor)] = top ? padding : m_ItemArea.height - height(anchor) - padding;
    for (int32_t i = anchor - 1; i >= 0; --i)
        tops[size_t(i)] = tops[size_t(i + 1)] - padding - height(i);
    for (int32_t i = anchor + 1; i < count; ++i)
        tops[size_t(i)] = tops[size_t(i - 1)] + height(i - 1) + padding;
    for (int32_t i = 0; i < count; ++i)
        if (CGuiControl* item = GetItem(i))
            item->SetExtent({padding, tops[size_t(i)], width, height(i)});
    if (top)
    {
        m_nTopItem = int16_t(anchor);
        int32_t bottom = -1;
        for (int32_t i = anchor + 1; i < count; ++i)
            if (tops[size_t(i)] + height(i) > m_ItemArea.height)
            {
                bottom = i - 1;
                break;
            }
        if (bottom >= 0)
            m_nBottomItem = int16_t(bottom);
        else if (m_nBottomItem == -1)
            m_nBottomItem = int16_t(count - 1);
    }
    else
    {
        m_nBottomItem = int16_t(anchor);
        int32_t first = 0;
        for (int32_t i = anchor - 1; i >= 0; --i)
            if (tops[size_t(i)] < 0)
            {
                first = i + 1;
                break;
            }
        m_nTopItem = int16_t(first);
    }
    FinishScrollBar();
}

// ---- Input and drawing
// ---------------------------------------------------------------------------------------

void CGuiListBox::MoveUp()
{
    // An oversized item scrolls by a line whatever the selection is. Without a selection,
    // kViewScrolling moves only the view, and other lists select their first item. Wrapping round
    // needs at least two items.
    if (m_nSelection < 0 && !IsOversized())
    {
        if (m_nListFlags & kViewScrolling)
        {
            m_nTopItem = int16_t(std::max(0, m_nTopItem - 1));
            OrganizeItems();
        }
        else if (!m_aItems.empty())
        {
            SelectItem(0, false);
        }
    }
    else if (IsOversized())
    {
        m_nFirstLine = int16_t(std::max(1, m_nFirstLine - 1));
        OrganizeOversized();
    }
    else if (m_nSelection > 0)
    {
        SelectItem(m_nSelection - 1, true);
    }
    else if ((m_nListFlags & kLooping) && GetItemCount() >= 2)
    {
        SelectItem(GetItemCount() - 1, true);
    }
}

void CGuiListBox::MoveDown()
{
    if (m_nSelection < 0 && !IsOversized())
    {
        if (m_nListFlags & kViewScrolling)
        {
            // The view stops at the last full page: with 10 items and 4 visible, the top item is
            // at most 6.
            m_nTopItem = int16_t(std::min<int32_t>(m_nTopItem + 1, std::max(0, GetItemCount() - m_nVisibleCount)));
            OrganizeItems();
        }
        else if (!m_aItems.empty())
        {
            SelectItem(0, GetItemCount() > 1);
        }
    }
    else if (IsOversized())
    {
        m_nFirstLine = int16_t(std::min(GetLastFirstLine(), m_nFirstLine + 1));
        OrganizeOversized();
    }
    else if (m_nSelection < GetItemCount() - 1)
    {
        SelectItem(m_nSelection + 1, true);
    }
    else if ((m_nListFlags & kLooping) && GetItemCount() >= 2)
    {
        SelectItem(0, true);
    }
}

// Moves the top item and the selection by the same amount, so the selection keeps its row and the
// layout does not pull the view back: top 3 to 6 takes selection 5 to 8. Clamping matters because
// SelectItem clears the selection for an index past the end.
void CGuiListBox::ShiftView(int32_t newTop, bool clampToLast)
{
    const int32_t oldTop = m_nTopItem;
    m_nTopItem = int16_t(newTop);
    int32_t selection = m_nSelection - oldTop + newTop;
    if (clampToLast)
        selection = std::min(selection, GetItemCount() - 1);
    SelectItem(selection, false);
    // SelectItem can return before its layout when the selection does not change, so the new top
    // item is applied here in any case.
    OrganizeItems();
}

void CGuiListBox::HandleInputEvent(int32_t event, intptr_t value)
{
    if (event == 0 || (event >= 33 && event <= 42))
    {
        // While a child holds the capture it gets all pointer events, whatever HitTest found last.
        if (m_pCaptureChild)
            m_pHitChild = m_pCaptureChild;
        if (CGuiObject* hit = m_pHitChild)
            hit->HandleInputEvent(event, value);
        CGuiMouse* mouse = AsGuiMouse(value);
        if (event == 34 && mouse && (mouse->pressed & CGuiMouse::kWheel))
        {
            // The wheel is used up here, so the base handler called below does not see it again.
            mouse->pressed &= ~CGuiMouse::kWheel;
            const bool shown = (m_nListFlags & kScrollBarShown) != 0;
            if (mouse->wheel > 0 && shown && m_ScrollBar.CanScrollUp())
            {
                if (IsOversized())
                    HandleInputEvent(25, 1);
                else
                {
                    // The selection moves with the view; if it stayed behind, the layout could
                    // scroll back to show it.
                    m_nTopItem = int16_t(m_nTopItem - 1);
                    SelectItem(m_nSelection - 1, false);
                }
            }
            else if (mouse->wheel < 0 && shown && m_ScrollBar.CanScrollDown())
            {
                if (IsOversized())
                    HandleInputEvent(13, 1);
                else
                {
                    m_nTopItem = int16_t(m_nTopItem + 1);
                    SelectItem(m_nSelection + 1, false);
                }
            }
        }
        CGuiControl::HandleInputEvent(event, value);
        return;
    }
    if (event == 43 || ((event == 25) && (value == 1 || value == -1)))
        MoveUp();
    else if (event == 44 || ((event == 13) && (value == 1 || value == -1)))
        MoveDown();
    else if (event == 46 && value == 1)
    {
        if (IsOversized())
        {
            m_nFirstLine = int16_t(std::max(1, m_nFirstLine - int32_t(m_fLinesPerPage)));
            OrganizeOversized();
        }
        else
        {
            ShiftView(std::max(0, m_nTopItem - m_nVisibleCount), false);
        }
    }
    else if (event == 47 && value == 1)
    {
        if (IsOversized())
        {
            m_nFirstLine = int16_t(std::min(GetLastFirstLine(), m_nFirstLine + int32_t(m_fLinesPerPage)));
            OrganizeOversized();
        }
        else
        {
            const int32_t lastTop = std::max(0, GetItemCount() - m_nVisibleCount);
            ShiftView(std::min(m_nTopItem + m_nVisibleCount, lastTop), true);
        }
    }
    else if (event == 45)
    {
        const int32_t v = int32_t(value);
        if (IsOversized())
        {
            const int32_t lines = std::max(1, int32_t(m_fLinesPerPage));
            const int32_t lineHeight = std::max(1, m_nPageHeight / lines);
            m_nFirstLine = int16_t(std::min(GetLastFirstLine(), v / lineHeight + 1));
            OrganizeOversized();
        }
        else
        {
            ShiftView(std::min(v, std::max(0, GetItemCount() - m_nVisibleCount)), false);
        }
        // The position means something only to the list, so the selected item and the base handler
        // get 0 instead.
        value = 0;
    }
    // Value 1 or -1 starts the repeat timer and 2 or -2 stops it. A value of 3 or -3 acts only
    // once Draw has counted the timer down to exactly 0, and then runs the event again as 1 or -1,
    // which also restarts the timer.
    if (event == 13 || event == 25 || event == 46 || event == 47)
    {
        if (value == 1 || value == -1)
        {
            m_fRepeatTimer = m_fRepeatInterval;
        }
        else if (value == 2 || value == -2)
        {
            ResetRepeat();
        }
        else if (m_fRepeatTimer == 0.0f && (value == 3 || value == -3))
        {
            HandleInputEvent(event, value > 0 ? 1 : -1);
            return;
        }
    }
    // The selection may have changed above, so the event goes to the newly selected item.
    if (CGuiControl* selected = GetSelectedItem())
        selected->HandleInputEvent(event, value);
    CGuiControl::HandleInputEvent(event, value);
}

// Returns the list itself for any point inside it and keeps the child in m_pHitChild. Item extents
// are relative to the list, so the point is shifted for them, also past a bar on the left; the bar
// is tested with the unshifted point.
CGuiObject* CGuiListBox::HitTest(int32_t x, int32_t y)
{
    if ((m_nFlags & kPointerTransparent) || !CGuiObject::HitTest(x, y))
        return nullptr;
    int32_t lx = x - m_Extent.left;
    const int32_t ly = y - m_Extent.top;
    if (m_nListFlags & kScrollBarLeft)
        lx -= m_ScrollBar.GetExtent().width;
    if (m_pHitChild == &m_ScrollBar)
    {
        if (m_ScrollBar.HitTest(x, y))
            return this;
    }
    else
    {
        // The selected item is tested before the others, so it wins where items overlap.
        m_pHitChild = GetSelectedItem();
        if (m_pHitChild && m_pHitChild->HitTest(lx, ly))
            return this;
    }
    if (m_ScrollBar.HitTest(x, y))
    {
        m_pHitChild = &m_ScrollBar;
        return this;
    }
    m_pHitChild = nullptr;
    for (CGuiControl* item : m_aItems)
        if (item && item->HitTest(lx, ly))
        {
            m_pHitChild = item;
            break;
        }
    return this;
}

void CGuiListBox::Draw(float frameTime)
{
    Update(frameTime);
    // The timer stops at exactly 0, which HandleInputEvent compares with, and a stopped timer of
    // -1 is left alone.
    if (m_fRepeatTimer > 0.0f)
        m_fRepeatTimer = std::max(0.0f, m_fRepeatTimer - frameTime);
    if (m_nListFlags & kScrollBarShown)
    {
        if (m_nListFlags & kPulsingArrows)
            m_ScrollBar.GetArrow().GetProps().m_fAlpha = GetGuiControlPulse();
        m_ScrollBar.Draw(frameTime);
    }
    m_Border.Draw(frameTime);
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    // Nothing was pushed in this case, so the early return must not pop a clip rectangle.
    if (!backend.PushClipRect(m_ItemArea, m_Colour, false, 1.0f))
        return;
    if (IsOversized())
    {
        if (CGuiControl* item = GetItem(0))
            item->Draw(frameTime);
    }
    else
    {
        for (CGuiControl* item : m_aItems)
        {
            if (!item)
                continue;
            // Extents are relative to the item area, so an item is drawn if any part lies between
            // 0 and the area's height. With kWholeItemsOnly an item cut off at the top is left
            // out, while one cut off at the bottom is still drawn.
            const CGuiRect& r = item->GetExtent();
            if (r.top + r.height > 0 && r.top < m_ItemArea.height &&
                !((m_nListFlags & kWholeItemsOnly) && r.top < 0))
                item->Draw(frameTime);
        }
    }
    backend.PopClipRect();
}
