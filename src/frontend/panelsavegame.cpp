/*
 * Lets the player write, overwrite, delete and reorder manual saves from the pause menu. BuildList
 * rereads the save folders and refills the list, and it runs again after a deletion, a change of
 * order or a failed save. OnSave makes the checks and stores the target folder and the new name in
 * members; PerformSave picks them up, either directly or as the callback of the overwrite
 * question. An item with an empty folder name stands for a new save, and the handlers rely on that
 * mark. Questions and refusals share one confirmation panel type, whose texts take their variable
 * part from talk table token 0.
 */
#include "frontend/panelsavegame.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "frontend/frontendhost.h"
#include "frontend/masteralignment.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/savelist.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kManualPrefixStrRef = 93204;
constexpr int32_t kAutosavePrefixStrRef = 57810;
constexpr int32_t kSaveBackInGameStrRef = 115254;
constexpr int32_t kSavingStrRef = 4065;
constexpr int32_t kProgressSteps = 17;

// Token 0 is shared by all messages, so callers set it right before they ask. Without a talk table
// nothing happens.
void SetSaveToken0(const CQorString& text)
{
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->SetCustomToken(0, text);
}

// An empty prefix matches nothing. Comparing zero characters would match every name, and an empty
// autosave text would then hide all slots from the list.
bool StartsWith(const CQorString& name, const CQorString& prefix)
{
    return !prefix.IsEmpty() && std::strncmp(name.CStr(), prefix.CStr(), std::strlen(prefix.CStr())) == 0;
}

// The integer after the prefix, as the C library reads one: blanks skipped, then digits; 0 without any.
int32_t NumberAfter(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    int64_t n = 0;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    // Clamping at each digit keeps n * 10 far inside 64 bits however long the digits run:
    // "99999999999" gives 2147483647. Reading stops at the first other character, so "12 abc"
    // gives 12.
    for (; *text >= '0' && *text <= '9'; ++text)
        n = std::min<int64_t>(n * 10 + (*text - '0'), INT32_MAX);
    return int32_t(negative ? -n : n);
}
} // namespace

CPanelSaveGame::CPanelSaveGame(CGuiManager* manager) : CGuiPanel(manager)
{
    CGuiPanelManager* panels = PanelsOf(this);
    StartLoadFromLayout("kyv_save");
    LoadControl(&m_ListboxGames, "ListboxGames", true);
    LoadControl(&m_FeedbackLabel, "FeedbackLabel", true);
    m_FeedbackLabel.SetVisible(false);
    LoadControl(&m_LabelPicture, "LabelPicture", true);
    LoadControl(&m_ButtonSave, "ButtonSave", true);
    LoadControl(&m_ButtonDelete, "ButtonDelete", true);
    LoadControl(&m_ButtonRevOrder, "ButtonRevOrder", true);
    LoadControl(&m_ButtonRtnToGame, "ButtonRtnToGame", true);
    LoadControl(&m_Llegend, "Llegend", true);
    LoadControl(&m_Lsav, "Lsav", true);
    m_ListboxGames.SetSelectOnClick(true);
    if (panels && panels->m_bInGame)
        m_ButtonRtnToGame.GetText().SetStrRef(kSaveBackInGameStrRef);
    for (int32_t event : {5, 41})
    {
        m_ButtonSave.SetEventHandler(event, this, &CPanelSaveGame::OnSave);
        m_ButtonDelete.SetEventHandler(event, this, &CPanelSaveGame::AskDelete);
        m_ButtonRevOrder.SetEventHandler(event, this, &CPanelSaveGame::ToggleSortOrder);
        m_ButtonRtnToGame.SetEventHandler(event, this, &CPanelSaveGame::ReturnToGame);
    }
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelSaveGame::ReturnToGame);
    // The panel itself receives the move and page events and forwards them, so the list can be
    // scrolled while a button has the focus.
    AddEventHandler(25, this, &CPanelSaveGame::OnMoveUp);
    AddEventHandler(13, this, &CPanelSaveGame::OnMoveDown);
    AddEventHandler(46, this, &CPanelSaveGame::OnPageUp);
    AddEventHandler(47, this, &CPanelSaveGame::OnPageDown);
    AddEventHandler(18, this, &CPanelSaveGame::OnFocusLeft);
    AddEventHandler(22, this, &CPanelSaveGame::OnFocusRight);
    // The element type is spelled out because buttons and a list box have no common type that a
    // plain braced list could deduce.
    for (CGuiControl* control : std::initializer_list<CGuiControl*>{&m_ButtonSave, &m_ButtonDelete, &m_ButtonRevOrder,
                                                                    &m_ButtonRtnToGame, &m_ListboxGames})
    {
        control->SetEventHandler(29, this, &CPanelSaveGame::OnFocusHelp);
        control->SetEventHandler(30, this, &CPanelSaveGame::OnFocusLost);
    }
    if (panels)
        if (CGuiPanel* help = panels->NewPanel(kPanelHelpBar))
            help->SetActive(true);
    EndLoadFromLayout();
    SetFocusControl(&m_ListboxGames, 0);
    // The order and the warning flag must be set before BuildList, which sorts by the one and
    // tests the other.
    m_bSortAscending = SettingsSerializer::ReadInt("Game", "SaveGameSortAscending", 0, true);
    m_bWarnFullOnce = 1;
    BuildList();
    SetFocusControl(&m_ButtonSave, 0);
}

CPanelSaveGame::~CPanelSaveGame() = default;

// Rebuilds the whole list from the save folders. Item pointers and indexes taken before the call
// must not be relied on afterwards, which is why DeleteSelected and ToggleSortOrder note their
// numbers first and reselect at the end.
void CPanelSaveGame::BuildList()
{
    std::vector<CSaveFolder> folders;
    GetFrontEndHost().ListSaveFolders(folders);
    const CQorString autosave = FetchTalkText(kAutosavePrefixStrRef);
    std::vector<CSaveListItem*> items;
    for (const CSaveFolder& folder : folders)
    {
        // Skips unnamed folders, dot entries such as "." and "..", and the autosaves.
        if (folder.m_sName.IsEmpty() || folder.m_sName.CStr()[0] == '.' || StartsWith(folder.m_sName, autosave))
            continue;
        items.push_back(MakeSaveListItem(m_ListboxGames, folder.m_sName, PackLocalFileTime(folder.m_nCreationTime)));
    }
    // Noted before the new-save item joins the list; otherwise the list would never count as empty
    // and the delete button would never dim.
    const bool anySaves = !items.empty();
    SortSaveListItems(items, m_bSortAscending != 0);
    // The new-save item goes in after sorting, so it is first in either order. With 4095 manual
    // slots it is still offered; with 4096 it is left out.
    if (int32_t(items.size()) < kMaxSlots)
    {
        CSaveListItem* newSave = MakeSaveListItem(m_ListboxGames, CQorString(), 0);
        newSave->GetText().SetStrRef(kNewSaveStrRef);
        items.insert(items.begin(), newSave);
    }
    else if (m_bWarnFullOnce)
    {
        // Cleared at the first warning, so later rebuilds of a full list do not open the box
        // again.
        m_bWarnFullOnce = 0;
        if (CGuiPanelManager* panels = PanelsOf(this))
            if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
            {
                box->SetSingleButton(1);
                box->SetMessageStrRef(kListFullStrRef);
            }
    }
    for (CSaveListItem* item : items)
    {
        for (int32_t event : {5, 9, 42})
            item->SetEventHandler(event, this, &CPanelSaveGame::OnSave);
        item->SetEventHandler(11, this, &CPanelSaveGame::AskDelete);
        item->SetEventHandler(12, this, &CPanelSaveGame::ToggleSortOrder);
        item->SetEventHandler(29, this, &CPanelSaveGame::ShowThumbnail);
    }
    m_FeedbackLabel.SetVisible(false);
    m_ListboxGames.ClearItems();
    m_ListboxGames.AddControls(std::vector<CGuiControl*>(items.begin(), items.end()), true, false, false, false);
    m_ListboxGames.SelectItem(0, false);
    // Called directly, so the picture fits the selection without depending on a focus event from
    // the list.
    ShowThumbnail(m_ListboxGames.GetSelectedItem(), 1);
    // Dimming is only a look: the button still reacts, and AskDelete turns away an item without a
    // folder.
    m_ButtonDelete.GetText().SetAlpha(anySaves ? 1.0f : 0.3f);
}

// Looking at item 0 is enough because BuildList puts the new-save item nowhere else.
bool CPanelSaveGame::HasNewSaveItem() const
{
    auto* first = dynamic_cast<CSaveListItem*>(m_ListboxGames.GetItem(0));
    return first && first->GetFolder().IsEmpty();
}

// Null when nothing is selected or the selected control is no slot item; callers have to test it.
CSaveListItem* CPanelSaveGame::SelectedSlot() const
{
    return dynamic_cast<CSaveListItem*>(m_ListboxGames.GetSelectedItem());
}

void CPanelSaveGame::ShowThumbnail(CGuiControl* control, intptr_t value)
{
    // Only a slot of the list changes the picture.
    if (auto* item = dynamic_cast<CSaveListItem*>(control))
        ShowSlotThumbnail(m_LabelPicture, item, "vesklogo");
}

// Numbers come from every folder, autosaves included, although the list hides those. If the
// highest found is 12, the new name carries 13, and gaps left by deleted slots are not filled.
// With no numbered folder the first name gets 1.
CQorString CPanelSaveGame::ComposeNewSaveName()
{
    const CQorString manual = FetchTalkText(kManualPrefixStrRef);
    const CQorString autosave = FetchTalkText(kAutosavePrefixStrRef);
    std::vector<CSaveFolder> folders;
    CFrontEndHost& host = GetFrontEndHost();
    host.ListSaveFolders(folders);
    int32_t highest = 0;
    for (const CSaveFolder& folder : folders)
    {
        const char* name = folder.m_sName.CStr();
        if (!*name || *name == '.')
            continue;
        const char* found = nullptr;
        size_t length = 0;
        // The first prefix that occurs anywhere in the name wins, and the number is read right
        // behind it. If none occurs, found ends up null and the folder does not count.
        for (const CQorString& prefix : {manual, autosave, CQorString("Msav")})
        {
            if (prefix.IsEmpty())
                continue;
            if ((found = std::strstr(name, prefix.CStr())) != nullptr)
            {
                length = std::strlen(prefix.CStr());
                break;
            }
        }
        if (found)
            highest = std::max(highest, NumberAfter(found + length));
    }
    // At INT32_MAX the number stays put, since adding one would overflow.
    const int32_t next = highest < INT32_MAX ? highest + 1 : highest;
    CQorString name = manual;
    name += " ";
    name += CQorString(std::to_string(next).c_str());
    name += " ";
    name += host.GetSlotDetailText();
    return name;
}

// The number goes into token 0 before the message is set up. Without a box the token keeps its old
// text.
void CPanelSaveGame::Refuse(int32_t strRef, int32_t token)
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
        return;
    SetSaveToken0(CQorString(std::to_string(token).c_str()));
    box->Ask(strRef, this, &CPanelSaveGame::Ignore, {5, 41});
}

void CPanelSaveGame::OnSave(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (g_pSound)
        g_pSound->PlayOneShotCueByName("gui_button_a", -1);
    CSaveListItem* item = SelectedSlot();
    CGuiPanelManager* panels = PanelsOf(this);
    if (!item || !panels)
        return;
    CFrontEndHost& host = GetFrontEndHost();
    // Combat is tested first, before any folder is listed or a name composed.
    if (host.IsPlayerInCombat())
    {
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kInCombatStrRef);
        }
        return;
    }
    // Target and name are kept in members because the overwrite box calls PerformSave later with
    // nothing but a control and a value.
    m_sTargetFolder = item->GetFolder();
    m_sNewSaveName = ComposeNewSaveName();
    std::vector<CSaveFolder> folders;
    host.ListSaveFolders(folders);
    // Counts autosaves too, unlike the list, so the total can be higher than the number of slots
    // shown.
    const int32_t count = int32_t(std::count_if(folders.begin(), folders.end(), [](const CSaveFolder& f)
                                                { return !f.m_sName.IsEmpty() && f.m_sName.CStr()[0] != '.'; }));
    const uint64_t free = host.GetFreeDiskBytes();
    if (free < kMinFreeBytes)
    {
        // Free space is below 26214400 here, so the figure lies between 26214401 and 52428800 and
        // fits an int32_t. With 20000000 bytes free the message gets 32428800.
        Refuse(kLowSpaceStrRef, int32_t(2 * kMinFreeBytes - free));
        return;
    }
    // Saving stops at 3996 slots, and the number passed on is how many must go: 3996 gives 1, 4000
    // gives 5. Overwriting is held to the same limit, because PerformSave writes the new slot
    // before it removes the old one.
    if (count + 101 > kMaxSlots)
    {
        Refuse(kTooManyStrRef, count - 3995);
        return;
    }
    if (m_sTargetFolder.IsEmpty())
    {
        // No question is needed for a new slot. The 1 stands in for a press, so that PerformSave's
        // own test lets the call through.
        PerformSave(control, 1);
        return;
    }
    if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
    {
        SetSaveToken0(item->GetText().GetProps().m_sText);
        box->Ask(kOverwriteStrRef, this, &CPanelSaveGame::PerformSave);
    }
}

void CPanelSaveGame::PerformSave(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CFrontEndHost& host = GetFrontEndHost();
    CGuiPanelManager* panels = PanelsOf(this);
    // This return comes before the sounds are paused; from there on every path reaches the resume
    // at the end.
    if (!panels)
        return;
    host.PauseAllSounds();
    host.SleepMs(250);
    // Local copies keep the two names fixed for the whole save, whatever happens to the members
    // while panels change and frames are drawn.
    const CQorString target = m_sTargetFolder;
    const CQorString name = m_sNewSaveName;
    SetActive(false);
    if (CGuiPanel* tabs = panels->GetPanel(kPanelInGameTabs))
        tabs->SetActive(false);
    panels->DeletePanel(kPanelConfirmation);
    auto* loading = panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    if (loading)
    {
        loading->SetProgressRange(20);
        loading->SetProgress(0);
        loading->SetBackgroundByRow(0);
        loading->SetLoadHint(kSavingStrRef, 0);
    }
    // The clock starts before the writing, so the time spent on it counts towards the 3000 ms
    // minimum.
    const uint32_t started = GetTickCount();
    // One frame is drawn now because the save call below blocks; without it the loading screen
    // would not be seen until the writing was over.
    host.RenderLoadingFrame(0, 1);
    // The new slot is written first and the old one replaced only when that worked: a failed save never
    // costs the slot it was meant to replace.
    const bool saved = host.SaveGameToSlot(name) == 1;
    // If the new name equals the target, the slot just written is the target, and deleting it
    // would lose the save.
    if (saved && !target.IsEmpty() && target != name)
        host.DeleteSaveSlot(target);
    // Unsigned subtraction gives the right span even when the tick count wraps around between the
    // two readings.
    const uint32_t elapsed = GetTickCount() - started;
    uint32_t remaining = elapsed < kMinScreenMs ? kMinScreenMs - elapsed : 0;
    // Spreads the rest of the minimum time over 17 steps. A save of 1300 ms leaves 1700, so each
    // step sleeps 100 ms. Dividing by the steps still to come hands rounding leftovers to later
    // steps, and the last one takes all that remains. After a save of 3000 ms or more the steps
    // are drawn without sleeping.
    for (int32_t n = kProgressSteps; n >= 1; --n)
    {
        CPanelLoadingScreen::StepProgress(loading);
        host.RenderLoadingFrame(0, 1);
        const uint32_t step = remaining / uint32_t(n);
        if (step > 0)
            host.SleepMs(step);
        remaining -= step;
    }
    panels->DeletePanel(kPanelLoadingScreen);
    if (saved)
    {
        // The pause menu closes with this page.
        panels->DeletePanel(kPanelInGameTabs);
    }
    else
    {
        // The player is told and stays in the pause menu, free to try another slot; nothing was replaced.
        SetActive(true);
        if (CGuiPanel* tabs = panels->GetPanel(kPanelInGameTabs))
            tabs->SetActive(true);
        // Comes before the failure box because a first build of a full list may open its own
        // warning in the same panel type.
        BuildList();
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kSaveFailedStrRef);
        }
    }
    // Runs after success and failure alike. It uses only the host reference, as on success the
    // menu that holds this page has just been deleted.
    host.ResumeAllSounds();
    host.SleepMs(50);
}

void CPanelSaveGame::AskDelete(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CSaveListItem* item = SelectedSlot();
    CGuiPanelManager* panels = PanelsOf(this);
    // The new-save item has no folder, so there is nothing to delete.
    if (!item || item->GetFolder().IsEmpty() || !panels)
        return;
    if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
    {
        SetSaveToken0(item->GetText().GetProps().m_sText);
        box->Ask(kDeleteStrRef, this, &CPanelSaveGame::DeleteSelected);
    }
}

void CPanelSaveGame::DeleteSelected(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // Passes 1 so that CloseBox accepts the call as a press. The box goes away even if the
    // selection turns out to have no folder.
    CloseBox(control, 1);
    CSaveListItem* item = SelectedSlot();
    if (!item || item->GetFolder().IsEmpty())
        return;
    const int32_t oldIndex = m_ListboxGames.GetSelection();
    const int32_t oldCount = m_ListboxGames.GetItemCount();
    GetFrontEndHost().DeleteSaveSlot(item->GetFolder());
    BuildList();
    // Keeps the selection in place, so the slot after the deleted one moves under it. With 5
    // items, index 2 stays 2, while the last index 4 becomes 3, the end of the shorter list. The
    // lower bound of 0 covers a list that had one item.
    m_ListboxGames.SelectItem(std::max(std::min(oldIndex, oldCount - 2), 0), false);
}

void CPanelSaveGame::ToggleSortOrder(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    const int32_t count = m_ListboxGames.GetItemCount();
    const int32_t index = m_ListboxGames.GetSelection();
    // Read before the rebuild, because the way the index is mirrored depends on the list it came
    // from.
    const bool hadNewSave = HasNewSaveItem();
    m_bSortAscending = m_bSortAscending ? 0 : 1;
    BuildList();
    // Follows the selected slot to its mirrored place. With a new-save item and 4 slots, count is
    // 5: index 1 becomes 4 and index 0 stays. With 4 slots alone, index 1 becomes 2.
    int32_t again = index;
    if (hadNewSave)
        again = index <= 0 ? 0 : count - index;
    else if (index >= 0)
        again = count - 1 - index;
    m_ListboxGames.SelectItem(again, false);
}

// Leaves by deleting the whole pause menu, not just this page. Its test differs from the other
// handlers: any value but 0 and -1 is accepted.
void CPanelSaveGame::ReturnToGame(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1)
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelInGameTabs);
}

void CPanelSaveGame::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // The general help text, also restored by OnFocusLost; it stays for a control that is none of
    // those compared below.
    int32_t help = 130123;
    if (control == &m_ButtonSave)
        help = 130124;
    else if (control == &m_ButtonDelete)
        help = 130087;
    else if (control == &m_ButtonRevOrder)
        help = 130122;
    else if (control == &m_ButtonRtnToGame)
        help = 88618;
    else if (control == &m_ListboxGames)
        help = 130125;
    panels->SetHelpStrRef(help);
}

void CPanelSaveGame::OnFocusLost(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(130123);
}

void CPanelSaveGame::PassToList(int32_t event, intptr_t value)
{
    PassMoveToSlotList(m_ListboxGames, GetFocusControl(), event, value);
}

// Expects 1 or -1. Adding 5 keeps the index from going negative: from the list at 0, -1 gives 4,
// the save button, and from 4, 1 wraps to 0.
void CPanelSaveGame::StepFocus(int32_t direction)
{
    CGuiControl* const ring[5] = {&m_ListboxGames, &m_ButtonRtnToGame, &m_ButtonRevOrder, &m_ButtonDelete,
                                  &m_ButtonSave};
    CGuiControl* focus = GetFocusControl();
    for (int32_t i = 0; i < 5; ++i)
        if (ring[i] == focus)
        {
            SetFocusControl(ring[(i + direction + 5) % 5], 1);
            return;
        }
    // A focus outside the ring is treated as if it were on the list, so the step lands on one of
    // the list's two neighbours.
    SetFocusControl(direction > 0 ? static_cast<CGuiControl*>(&m_ButtonRtnToGame) : &m_ButtonSave, 1);
}

void CPanelSaveGame::OnFocusLeft(CGuiControl* control, intptr_t value)
{
    if (value == -1)
        StepFocus(1);
}

void CPanelSaveGame::OnFocusRight(CGuiControl* control, intptr_t value)
{
    if (value == 1)
        StepFocus(-1);
}

// Looks the box up first, so a call with no box open does nothing.
void CPanelSaveGame::CloseBox(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (CGuiPanel* box = panels->GetPanel(kPanelConfirmation))
            panels->ClosePanel(box);
}
