/*
 * Builds a sorted list of styles once, at opening, and writes the chosen one to m_nQuickSlot of
 * the player. BuildEntries collects and sorts the entries, then BuildList makes one row for each
 * and stores the entry's index in the row's m_nUserValue; SelectStyle, OnChoose and FillSideLabels
 * all find their entry through that index. Changes of focus or selection only set m_bLabelsDirty,
 * and the next Draw refills the icon and level labels. The constructor hides the floating selector
 * and takes a pause token, and the destructor undoes both.
 */
#include "screens/panelstylequick.h"

#include "combat/styledescriptor.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "render/guicursor.h"
#include "screens/panelfloatstyle.h"
#include "screens/stylescreenplayer.h"

#include <cstring>
#include <string>
#include <utility>

namespace
{
// Gives null when there is no manager, no panel manager, or the holder has no panel of this class,
// so callers must test the result.
CPanelFloatStyle* HeldSelector(CGuiManager* manager)
{
    CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr;
    return panels != nullptr ? dynamic_cast<CPanelFloatStyle*>(panels->GetHolder(CGuiPanelManager::kHolderFloatStyle))
                             : nullptr;
}
} // namespace

CPanelStyleQuick::CPanelStyleQuick(CGuiManager* manager) : CGuiPanel(manager), m_pPause(HoldPauseToken())
{
    StartLoadFromLayout("kyv_stylequick");
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_ListBoxStyles, "ListBoxStyles", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    // The layout counts from 1 and the arrays from 0: m_aLabelIcons[0] is LabelIcon1.
    for (int32_t i = 0; i < 4; ++i)
        LoadControl(&m_aLabelIcons[i], ("LabelIcon" + std::to_string(i + 1)).c_str(), true);
    for (int32_t i = 0; i < 4; ++i)
        LoadControl(&m_aLabelLevels[i], ("LabelLevel" + std::to_string(i + 1)).c_str(), true);
    for (int32_t event : {5, 41})
        m_ButtonCancel.SetEventHandler(event, this, &CPanelStyleQuick::OnClose);
    m_ButtonCancel.SetEventHandler(29, this, &CPanelStyleQuick::OnFocus);
    AddEventHandler(25, this, &CPanelStyleQuick::OnUp);
    AddEventHandler(13, this, &CPanelStyleQuick::OnDown);
    AddEventHandler(6, this, &CPanelStyleQuick::OnClose);
    m_ListBoxStyles.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    EndLoadFromLayout();
    // The entries must exist and be in final order before the rows are made, because the rows
    // refer to them by index.
    BuildEntries();
    BuildList();
    SetFocusControl(&m_ListBoxStyles, 0);
    if (CPanelFloatStyle* selector = HeldSelector(manager))
    {
        selector->SetShown(0);
        // Remembers that the selector had scheduled work pending, so that the destructor queues a
        // fade again only in that case.
        if (selector->GetScheduler().GetPendingCount() > 0)
        {
            m_bSelectorWasFading = 1;
            selector->GetScheduler().AddAlphaFade(0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0);
        }
    }
    ShowGuiCursor();
}

// Shows the selector again and lets go of the pause token. The selector is looked up afresh
// because it may be gone by now.
CPanelStyleQuick::~CPanelStyleQuick()
{
    m_aEntries.clear();
    if (CPanelFloatStyle* selector = HeldSelector(GetManager()))
    {
        selector->SetShown(1);
        if (m_bSelectorWasFading != 0)
            selector->GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 5.0f, 0);
    }
    m_pPause.reset();
}

// Leaves the list empty when there is no player. Names are fetched here as text because the sort
// below compares the text, not the string references.
void CPanelStyleQuick::BuildEntries()
{
    m_aEntries.clear();
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (!player.Exists())
        return;
    const int32_t count = player.GetStyleCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const CStyleDescriptor* style = player.GetStyle(i);
        // Timed styles never go on a quick slot.
        if (style == nullptr || style->m_nDuration >= 1 || !stylescreens::IsStyleShown(player, style))
            continue;
        CEntry entry;
        entry.m_sName = stylescreens::FetchText(style->m_nNameRef);
        entry.m_sIcon = style->m_sIconRef;
        entry.m_nStyleId = style->m_nStyleId;
        entry.m_nLevel = style->m_nStyleLevel;
        m_aEntries.push_back(std::move(entry));
    }
    // A pairwise swap sort by name, bytes compared as they are.
    for (size_t i = 0; i < m_aEntries.size(); ++i)
        for (size_t j = i + 1; j < m_aEntries.size(); ++j)
            if (std::strcmp(m_aEntries[j].m_sName.CStr(), m_aEntries[i].m_sName.CStr()) < 0)
                std::swap(m_aEntries[i], m_aEntries[j]);
}

// Each row carries its entry's index, so m_aEntries must not be reordered or shortened while the
// rows are in use.
void CPanelStyleQuick::BuildList()
{
    std::vector<CGuiControl*> items;
    for (size_t i = 0; i < m_aEntries.size(); ++i)
    {
        CGuiButton* item = stylescreens::MakeListItem<CGuiButton>(m_ListBoxStyles, 0);
        item->GetText().SetText(m_aEntries[i].m_sName);
        item->m_nUserValue = intptr_t(i);
        item->SetEventHandler(29, this, &CPanelStyleQuick::OnFocus);
        // Both events on a row mean choosing it, just as both close the panel on the cancel
        // button.
        for (int32_t event : {5, 41})
            item->SetEventHandler(event, this, &CPanelStyleQuick::OnChoose);
        items.push_back(item);
    }
    m_ListBoxStyles.AddControls(items, true, false, false, false);
    m_bLabelsDirty = 1;
}

// Rows whose stored index lies outside m_aEntries are passed over. If no row matches, match stays
// null and the list is given no focus item.
int32_t CPanelStyleQuick::SelectStyle(int32_t styleId)
{
    CGuiControl* match = nullptr;
    for (int32_t i = 0; i < m_ListBoxStyles.GetItemCount(); ++i)
    {
        CGuiControl* item = m_ListBoxStyles.GetItem(i);
        const intptr_t entry = item != nullptr ? item->m_nUserValue : -1;
        if (entry >= 0 && size_t(entry) < m_aEntries.size() && m_aEntries[size_t(entry)].m_nStyleId == styleId)
        {
            match = item;
            break;
        }
    }
    m_ListBoxStyles.SetFocusItem(match, 0);
    m_bLabelsDirty = 1;
    return 1;
}

void CPanelStyleQuick::PlaceAtSlot(int32_t x, int32_t y, int32_t width, int32_t height)
{
    (void)width;
    const CGuiRect own = GetExtent();
    // The panel grows upwards from the slot. With a slot at y 100 and height 40 and a panel 120
    // high, the top is 100 + 40 - 120 + 2 = 22, so the bottom is at 142, 2 below the slot's 140.
    SetExtent(CGuiRect{x - 2, y + height - own.height + 2, own.width, own.height});
}

void CPanelStyleQuick::CloseSelf()
{
    if (CGuiPanelManager* panels = GetManager() != nullptr ? GetManager()->GetPanelManager() : nullptr)
        panels->DeletePanel(kPanelType);
    else
        Close(false);
}

// Puts the chosen style into the quick slot. The panel closes whether or not the choice turns out
// to be usable; a bad index, a bad slot or a missing player then leaves the slot unchanged.
void CPanelStyleQuick::OnChoose(CGuiControl* control, intptr_t)
{
    // The list's selection wins; the control that sent the event is used only when nothing is
    // selected.
    CGuiControl* selected = m_ListBoxStyles.GetSelectedItem();
    if (selected == nullptr)
        selected = control;
    const intptr_t index = selected != nullptr ? selected->m_nUserValue : -1;
    const int32_t slot = m_nQuickSlot;
    CloseSelf();
    if (index < 0 || size_t(index) >= m_aEntries.size() || slot < 0 || slot >= IStyleScreenPlayer::kQuickSlots)
        return;
    const int32_t styleId = m_aEntries[size_t(index)].m_nStyleId;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (!player.Exists())
        return;
    player.SetQuickSlot(slot, styleId);
    // Everything from here on depends on the selector: without it the quick slot is set, but
    // neither SelectSlot nor SetMapCurrent is called.
    if (CPanelFloatStyle* selector = HeldSelector(GetManager()))
    {
        selector->RefreshSlots(0);
        if (player.IsInCombat())
            selector->SelectSlot(slot, 1);
        else
            // Every row, the first one too, stores the style chosen.
            player.SetMapCurrent(styleId);
    }
}

void CPanelStyleQuick::OnClose(CGuiControl*, intptr_t)
{
    CloseSelf();
}

// When a row gets the focus it is handed back to the list as a whole, since OnUp and OnDown tell
// list and cancel button apart by the panel's focus control.
void CPanelStyleQuick::OnFocus(CGuiControl* control, intptr_t)
{
    if (control == &m_ButtonCancel)
        return;
    SetFocusControl(&m_ListBoxStyles, 0);
    m_bLabelsDirty = 1;
}

// Moves through a ring made of the rows and the cancel button. With three rows, up from row 0 goes
// to cancel, and up from cancel goes to row 2; in between the list handles the step itself.
void CPanelStyleQuick::OnUp(CGuiControl*, intptr_t value)
{
    if (value != 1)
        return;
    const int32_t last = m_ListBoxStyles.GetItemCount() - 1;
    if (GetFocusControl() == &m_ButtonCancel)
    {
        m_ListBoxStyles.SelectItem(last, false);
        SetFocusControl(&m_ListBoxStyles, 0);
    }
    else if (m_ListBoxStyles.GetSelection() <= 0)
        SetFocusControl(&m_ButtonCancel, 0);
    else
        m_ListBoxStyles.HandleInputEvent(25, value);
    m_bLabelsDirty = 1;
    StopEvent();
}

// The mirror of OnUp, but it reacts to -1 instead of 1. With three rows, down from row 2 goes to
// cancel and down from cancel goes to row 0.
void CPanelStyleQuick::OnDown(CGuiControl*, intptr_t value)
{
    if (value != -1)
        return;
    const int32_t last = m_ListBoxStyles.GetItemCount() - 1;
    if (GetFocusControl() == &m_ButtonCancel)
    {
        m_ListBoxStyles.SelectItem(0, false);
        SetFocusControl(&m_ListBoxStyles, 0);
    }
    else if (m_ListBoxStyles.GetSelection() >= last)
        SetFocusControl(&m_ButtonCancel, 0);
    else
        m_ListBoxStyles.HandleInputEvent(13, value);
    m_bLabelsDirty = 1;
    StopEvent();
}

// Gives the first four rows in view their icon and level, top to bottom. Skipped rows don't use up
// a label pair.
void CPanelStyleQuick::FillSideLabels()
{
    int32_t pair = 0;
    for (int32_t i = 0; i < m_ListBoxStyles.GetItemCount() && pair < 4; ++i)
    {
        CGuiControl* item = m_ListBoxStyles.GetItem(i);
        // A row whose bottom edge is at or above 0 is scrolled out: top -30 with height 30 gives 0
        // and is skipped, top -29 gives 1 and counts.
        if (item == nullptr || item->GetExtent().top + item->GetExtent().height <= 0 || !item->IsVisible())
            continue;
        const intptr_t entry = item->m_nUserValue;
        if (entry < 0 || size_t(entry) >= m_aEntries.size())
            continue;
        const CEntry& e = m_aEntries[size_t(entry)];
        m_aLabelIcons[pair].GetBorder().GetProps().SetFillImage(e.m_sIcon.CStr());
        // The number shown is one below the stored level, so level 3 reads 2; a negative level
        // shows no text.
        m_aLabelLevels[pair].GetText().SetText(e.m_nLevel >= 0 ? CQorString(std::to_string(e.m_nLevel - 1).c_str())
                                                               : CQorString());
        ++pair;
    }
}

void CPanelStyleQuick::Draw(float frameTime)
{
    // Filling the labels here, ahead of the base draw, puts them in this same frame, and several
    // changes between two frames cost only one fill.
    if (m_bLabelsDirty != 0)
    {
        m_bLabelsDirty = 0;
        FillSideLabels();
        GetGuiDrawBackend().ProcessPendingTextures();
    }
    CGuiPanel::Draw(frameTime);
}
