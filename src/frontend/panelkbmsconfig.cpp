/*
 * Lets the player rebind actions to keys and mouse buttons in three parallel lists, the action
 * names and two columns of bound controls, where a row index is also the action number. Edits go
 * to m_Bindings, a copy of the live bindings, and reach the live ones in OnSave. A rebind runs
 * through m_nMode: OnConfirm starts it from idle, a delay arms it, Update polls the held keys
 * through PollCapture, a control held by another action leads through Ask to a yes or no, and
 * AdvanceStatus shows the outcome and returns to idle. Navigation and new rebinds are accepted in
 * idle mode.
 */
#include "frontend/panelkbmsconfig.h"

#include "base/qordebug.h"
#include "base/tlkformat.h"
#include "frontend/frontendhost.h"
#include "frontend/masteralignment.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

namespace kbmsconfig
{
// Print Screen, Page Up and Page Down: the lists page with the two, and the first belongs to the desktop.
constexpr int32_t kSkippedKeys[] = {183, 201, 209};
// The actions that also take mouse buttons.
constexpr int32_t kFirstMouseAction = 4;
// Both ends are inclusive, so rows 4 to 11, eight actions, may take a mouse button.
constexpr int32_t kLastMouseAction = 11;
constexpr int32_t kMousePromptStrRef = 130650;
constexpr int32_t kKeyPromptStrRef = 130651;

// PollCapture treats a skipped key as not held, so it can neither be bound nor keep the mouse
// buttons from being looked at.
bool IsSkippedKey(int32_t key)
{
    for (int32_t skipped : kSkippedKeys)
        if (key == skipped)
            return true;
    return false;
}

// The list's layout must be loaded first, because the look of the row is taken from its proto
// item. When the proto item is absent or not a label, the row gets its extent and nothing else.
CGuiHilightLabel* MakeActionRow(CGuiListBox& list, const CGuiManager* manager)
{
    auto* row = new CGuiHilightLabel;
    CGuiControl* proto = list.GetProtoItem();
    const CGuiRect rect = BindingRowRect(list, manager);
    if (CGuiLabel* label = proto ? proto->AsLabel() : nullptr)
        row->Initialize(rect, *label);
    else
        row->SetExtent(rect);
    return row;
}

// Works as MakeActionRow does, but needs a button as the proto item, because these rows are
// clicked to start a rebind.
CGuiButton* MakeBoundRow(CGuiListBox& list, const CGuiManager* manager)
{
    auto* row = new CGuiButton;
    CGuiControl* proto = list.GetProtoItem();
    const CGuiRect rect = BindingRowRect(list, manager);
    if (CGuiButton* button = proto ? proto->AsButton() : nullptr)
        row->Initialize(rect, *button);
    else
        row->SetExtent(rect);
    row->SetHilight(0);
    return row;
}
} // namespace kbmsconfig

using namespace kbmsconfig;

CPanelKbmsConfig::CPanelKbmsConfig(CGuiManager* manager) : CGuiPanel(manager)
{
    // The panel edits its own copy, so leaving without saving needs no undo. Without live bindings
    // m_Bindings stays as it was constructed.
    if (const CInputBindings* live = GetFrontEndHost().GetLiveBindings())
        m_Bindings = *live;
    // Both tokens are kept in members, so they are held for as long as the panel exists.
    m_pInputRequest = RequestGuiInputToken();
    m_pPause = HoldPauseToken();

    StartLoadFromLayout("kyv_kbms_cfg");
    LoadControl(&m_ListBoxAction, "ListBoxAction", true);
    LoadControl(&m_aListBoxKey[0], "ListBoxKey1", true);
    LoadControl(&m_aListBoxKey[1], "ListBoxKey2", true);
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_LabelBG, "LabelBG", true);
    LoadControl(&m_LabelAction, "LabelAction", true);
    LoadControl(&m_LabelKey1, "LabelKey1", true);
    LoadControl(&m_LabelKey2, "LabelKey2", true);
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_LabelDirections, "LabelDirections", true);

    AddEventHandler(5, this, &CPanelKbmsConfig::OnConfirm);
    AddEventHandler(6, this, &CPanelKbmsConfig::OnBack);
    AddEventHandler(25, this, &CPanelKbmsConfig::OnUp);
    AddEventHandler(13, this, &CPanelKbmsConfig::OnDown);
    AddEventHandler(18, this, &CPanelKbmsConfig::OnSwitchColumn);
    AddEventHandler(22, this, &CPanelKbmsConfig::OnSwitchColumn);
    AddEventHandler(46, this, &CPanelKbmsConfig::OnPageUp);
    AddEventHandler(47, this, &CPanelKbmsConfig::OnPageDown);
    m_ListBoxAction.SetEventHandler(6, this, &CPanelKbmsConfig::OnClose);
    // Events 25 and 13 are among these because OnUp and OnDown forward them to this list, and the
    // key columns must then follow its selection. Events 46 and 47 are not, so the paging handlers
    // call SelectInLists themselves.
    for (int32_t event : {33, 34, 43, 44, 25, 13})
        m_ListBoxAction.SetEventHandler(event, this, &CPanelKbmsConfig::OnSync);
    for (CGuiListBox& list : m_aListBoxKey)
    {
        list.SetEventHandler(6, this, &CPanelKbmsConfig::OnClose);
        for (int32_t event : {33, 34})
            list.SetEventHandler(event, this, &CPanelKbmsConfig::OnSync);
    }
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
    {
        button->SetEventHandler(6, this, &CPanelKbmsConfig::OnClose);
        button->SetEventHandler(33, this, &CPanelKbmsConfig::OnSync);
    }
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelKbmsConfig::OnAccept);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelKbmsConfig::OnClose);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelKbmsConfig::OnDefault);
    }

    std::vector<CGuiControl*> actions;
    std::vector<CGuiControl*> keys[2];
    // Row N is built for action N in the three lists. GetSelectedRow, PollCapture and OnDefault
    // pass row numbers straight to m_Bindings as actions, so a sorted or filtered list would
    // rebind the wrong action.
    for (int32_t row = 0; row < m_nRowCount; ++row)
    {
        CGuiHilightLabel* action = MakeActionRow(m_ListBoxAction, manager);
        CQorString name;
        CInputBindings::GetActionName(row, name);
        action->GetText().SetText(name);
        actions.push_back(action);
        for (int32_t column = 0; column < 2; ++column)
        {
            CGuiButton* key = MakeBoundRow(m_aListBoxKey[column], manager);
            key->SetEventHandler(41, this, &CPanelKbmsConfig::OnConfirm);
            keys[column].push_back(key);
        }
    }
    EndLoadFromLayout();
    m_ListBoxAction.AddControls(actions, true, false, false, false);
    for (int32_t column = 0; column < 2; ++column)
        m_aListBoxKey[column].AddControls(keys[column], true, false, false, false);
    // Needs the rows to be in the lists already, since it finds the buttons through them.
    RefreshKeyTexts();

    SetPointerLocked(false);
    m_ListBoxAction.SelectItem(-1, false);
    m_aListBoxKey[1].SelectItem(-1, false);
    // The AdvanceStatus call below turns this into idle at once and sets the idle text, with no
    // delay to wait for.
    m_nMode = kBindingSettling;
    m_nColumn = 0;
    // Has to come before the OnSync call, which returns early when the key list it is given has no
    // selection.
    m_aListBoxKey[0].SelectItem(0, false);
    SetFocusControl(&m_ListBoxAction, 0);
    OnSync(&m_aListBoxKey[0], GuiMouseValue());
    AdvanceStatus();
}

CPanelKbmsConfig::~CPanelKbmsConfig() = default;

// Reads the active key column, because the other column is kept deselected. The result is -1 when
// nothing is selected, as when the focus is on a button.
int32_t CPanelKbmsConfig::GetSelectedRow() const
{
    return m_aListBoxKey[m_nColumn].GetSelection();
}

// Brings the three lists to the same row and scroll position, so that an action stays level with
// its two bindings. With m_nColumn 1, row 7 and top 3, the first key list gets selection -1, the
// second gets 7, and both start at item 3.
void CPanelKbmsConfig::SelectInLists(int32_t row, int32_t top)
{
    for (int32_t column = 0; column < 2; ++column)
    {
        CGuiListBox& list = m_aListBoxKey[column];
        list.SelectItem(column == m_nColumn ? row : -1, false);
        list.SetTopItem(top, true);
    }
    m_ListBoxAction.SelectItem(row, false);
    m_ListBoxAction.SetTopItem(top, true);
}

void CPanelKbmsConfig::SelectRow(int32_t row)
{
    m_ListBoxAction.SelectItem(row, false);
    // The selection and top item are read back from the action list, so the key lists follow where
    // that list really ended up after the selection.
    SelectInLists(m_ListBoxAction.GetSelection(), m_ListBoxAction.GetTopItem());
    SetFocusControl(&m_ListBoxAction, 0);
}

bool CPanelKbmsConfig::FocusOnButton() const
{
    const CGuiControl* focus = GetFocusControl();
    return focus == &m_ButtonAccept || focus == &m_ButtonCancel || focus == &m_ButtonDefault;
}

bool CPanelKbmsConfig::IsListControl(const CGuiControl* control) const
{
    return control == &m_ListBoxAction || control == &m_aListBoxKey[0] || control == &m_aListBoxKey[1];
}

// Finds which key button sent an event by comparing pointers across both columns. When nothing
// matches it returns -1 and leaves column untouched, so callers can preset it.
int32_t CPanelKbmsConfig::FindKeyRow(const CGuiControl* control, int32_t& column) const
{
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t row = 0; row < m_aListBoxKey[c].GetItemCount(); ++row)
            if (m_aListBoxKey[c].GetItem(row) == control)
            {
                column = c;
                return row;
            }
    return -1;
}

void CPanelKbmsConfig::SetStatusStrRef(int32_t strRef)
{
    m_LabelDirections.GetText().SetStrRef(strRef);
}

void CPanelKbmsConfig::RefreshKeyTexts()
{
    for (int32_t column = 0; column < 2; ++column)
        for (int32_t row = 0; row < m_aListBoxKey[column].GetItemCount(); ++row)
        {
            CGuiButton* key =
                m_aListBoxKey[column].GetItem(row) ? m_aListBoxKey[column].GetItem(row)->AsButton() : nullptr;
            if (!key)
                continue;
            // A control the input layer cannot name leaves the row empty.
            CQorString text;
            // Binding slots count from 1 and columns from 0, hence the + 1 here and wherever
            // m_nColumn becomes a slot.
            m_Bindings.GetBindingText(row, column + 1, text);
            key->GetText().SetText(text);
        }
}

// Locked while a control is captured, since a mouse button may itself be the input and should not
// work the lists or buttons as well. OnConfirm locks, and AdvanceStatus unlocks once an outcome is
// shown.
void CPanelKbmsConfig::SetPointerLocked(bool locked)
{
    for (CGuiControl* control :
         std::initializer_list<CGuiControl*>{&m_ListBoxAction, &m_aListBoxKey[0], &m_aListBoxKey[1],
                                             &m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
        control->SetFlag(CGuiControl::kPointerTransparent, locked);
}

// Takes the mode one step on. A rebind goes idle, arming, capturing, accepted or cancelled,
// settling and back to idle. Capturing and asking fall to the default case, because they end
// through input and not through time.
void CPanelKbmsConfig::AdvanceStatus()
{
    switch (m_nMode)
    {
    case kBindingSettling:
        m_nMode = kBindingIdle;
        SetStatusStrRef(kBindingIdleStrRef);
        break;
    case kBindingIdle:
        m_nMode = kBindingArming;
        // Polling waits until this delay has expired, which gives the key that confirmed the row
        // time to be released before it could be taken as the new binding.
        m_Delay.Start();
        break;
    case kBindingArming:
        m_nMode = kBindingCapturing;
        break;
    case kBindingAccepted:
    case kBindingCancelled:
        // The text must be picked before m_nMode is overwritten on the next line. It stays up for
        // the length of the delay, after which settling puts the idle text back.
        SetStatusStrRef(m_nMode == kBindingAccepted ? kBindingAcceptedStrRef : kBindingCancelledStrRef);
        m_nMode = kBindingSettling;
        m_Delay.Start();
        SetPointerLocked(false);
        RefreshKeyTexts();
        break;
    default:
        break;
    }
}

void CPanelKbmsConfig::Update(float frameTime)
{
    // A running delay takes precedence over capture, so keys are not polled until it has expired.
    if (m_Delay.IsRunning())
    {
        if (m_Delay.Expire())
            AdvanceStatus();
    }
    else if (m_nMode == kBindingCapturing)
    {
        PollCapture();
    }
    CGuiPanel::Update(frameTime);
}

// Looks at what is held down in this frame and ends in one of four ways: nothing usable is held
// and polling goes on, the control already belongs to the selected action, another action holds it
// and Ask takes over, or it is free and gets bound.
void CPanelKbmsConfig::PollCapture()
{
    const CInputBindings* live = GetFrontEndHost().GetLiveBindings();
    const int32_t selected = GetSelectedRow();
    if (!live || selected < 0)
        return;
    const int32_t slot = m_nColumn + 1;
    const bool freeLook = m_Bindings.GetInputOption(CInputBindings::kOptionFreeLook) != 0;
    // With free look off, actions from kActionFreeLook on are left out of the search, so a key
    // held by one of them counts as free.
    const int32_t actionCount = freeLook ? CInputBindings::kActionCount : CInputBindings::kActionFreeLook;
    int32_t pending = -1;
    bool anyKeyDown = false;
    const BYTE* keys = live->GetKeyboardState();
    for (int32_t key = 0; key < 255; ++key)
    {
        // The high bit of a key's state byte means it is down.
        if (IsSkippedKey(key) || !(keys[key] & 0x80))
            continue;
        anyKeyDown = true;
        int32_t holder = -1;
        int32_t holderSlot = 1;
        // The inner break leaves just the slot loop; the holder < 0 condition then ends the outer
        // one, so the lowest action with this key is found.
        for (int32_t action = 0; action < actionCount && holder < 0; ++action)
            for (int32_t s = 1; s <= 2; ++s)
                if (m_Bindings.GetBinding(action, s) == key)
                {
                    holder = action;
                    holderSlot = s;
                    break;
                }
        // The key is already on this action, in either slot, so the rebind ends as accepted with
        // the bindings unchanged.
        if (holder == selected)
        {
            m_nPendingAction = -1;
            m_nPendingKey = -1;
            m_nMode = kBindingAccepted;
            AdvanceStatus();
            return;
        }
        if (holder >= 0)
        {
            Ask(holder, holderSlot, key);
            return;
        }
        // The scan goes on after a free key, as a later held key may have a holder. If free keys
        // 30 and 31 are both down, 31 overwrites 30 and is bound.
        pending = key;
    }
    // Mouse buttons count only when no usable key is down and the selected action lies in the
    // mouse range.
    if (!anyKeyDown && selected >= kFirstMouseAction && selected <= kLastMouseAction)
    {
        const DIMOUSESTATE& mouse = live->GetMouseState();
        for (int32_t button = 0; button < 4; ++button)
        {
            if (!(mouse.rgbButtons[button] & 0x80))
                continue;
            const int32_t control = CInputBindings::kFirstMouseControl + button;
            for (int32_t s = 1; s <= 2; ++s)
            {
                const int32_t found = m_Bindings.FindActionSlotForControl(control, s);
                if (found < 0)
                    continue;
                // The search result counts from the first mouse action, so a result of 2 means
                // action 6.
                const int32_t holder = found + kFirstMouseAction;
                if (holder == selected)
                {
                    m_nPendingAction = -1;
                    m_nPendingKey = -1;
                    m_nMode = kBindingAccepted;
                    AdvanceStatus();
                    return;
                }
                Ask(holder, s, control);
                return;
            }
            pending = control;
        }
    }
    if (pending < 0)
        return;
    m_Bindings.SetBinding(selected, slot, pending);
    m_nMode = kBindingAccepted;
    AdvanceStatus();
}

// Opens the yes or no question about taking a control from its holder and stores the holder, its
// slot and the control for the answer. The mode changes last, so if the box cannot be made the
// panel stays in capturing and polls again on the next update.
void CPanelKbmsConfig::Ask(int32_t holder, int32_t slot, int32_t key)
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
    {
        QOR_ASSERT("CPanelKbmsConfig::Ask(): no confirmation panel");
        return;
    }
    CQorString controlName;
    CInputBindings::GetControlName(key, controlName);
    CQorString holderName;
    CInputBindings::GetActionName(holder, holderName);
    CQorString selectedName;
    CInputBindings::GetActionName(GetSelectedRow(), selectedName);
    CQorString message;
    TlkFormat(message, FetchTalkText(kBindingConflictStrRef).CStr(), controlName, holderName, selectedName);
    box->SetSingleButton(0);
    box->SetMessageText(message);
    box->SetButtonStrRefs(kBindingYesStrRef, kBindingNoStrRef);
    for (int32_t event : {5, 41})
    {
        box->GetOkButton().SetEventHandler(event, this, &CPanelKbmsConfig::OnConflictYes);
        box->GetCancelButton().SetEventHandler(event, this, &CPanelKbmsConfig::OnConflictNo);
    }
    m_nPendingAction = holder;
    m_nPendingSlot = slot;
    m_nPendingKey = key;
    // Leaving the capturing mode stops Update from polling, so the still held key does not open a
    // second question.
    m_nMode = kBindingAsking;
}

void CPanelKbmsConfig::OnConflictYes(CGuiControl* control, intptr_t value)
{
    // The mode test makes a repeated Yes harmless, because the first one has already moved the
    // mode on.
    if (!IsGuiPress(value) || m_nMode != kBindingAsking)
        return;
    const int32_t selected = GetSelectedRow();
    if (m_nPendingAction >= 0 && m_nPendingKey >= 0 && selected >= 0)
    {
        // Writing 0 empties the holder's slot, so the control ends up on one of the two actions.
        // If action 7 holds key 30 in slot 2 and action 5 is selected in the first column, slot 2
        // of action 7 becomes 0 and slot 1 of action 5 becomes 30.
        m_Bindings.SetBinding(m_nPendingAction, m_nPendingSlot, 0);
        m_Bindings.SetBinding(selected, m_nColumn + 1, m_nPendingKey);
    }
    m_nPendingAction = -1;
    m_nPendingKey = -1;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelConfirmation);
        panels->NewPanel(kPanelKeyBindings);
    }
    // Members are still used after the panel calls above, so those calls must not destroy this
    // panel.
    m_nMode = kBindingAccepted;
    AdvanceStatus();
}

// Also closes the notice about fixed actions, which opens in idle mode. That is why there is no
// test for the asking mode here, unlike in OnConflictYes.
void CPanelKbmsConfig::OnConflictNo(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    m_nPendingAction = -1;
    m_nPendingKey = -1;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelConfirmation);
        panels->NewPanel(kPanelKeyBindings);
    }
    m_nMode = kBindingCancelled;
    AdvanceStatus();
}

// Serves both the panel's confirm event and clicks on key buttons. A click first moves the
// selection to its row and column, then both go on to the same start of a rebind.
void CPanelKbmsConfig::OnConfirm(CGuiControl* control, intptr_t value)
{
    // Returns before StopEvent, so the focused button can still get the event.
    if (FocusOnButton())
        return;
    int32_t column = m_nColumn;
    const int32_t clickedRow = FindKeyRow(control, column);
    if (clickedRow >= 0)
    {
        if (m_nMode != kBindingIdle)
            return;
        // A click on a key row chooses that slot.
        m_nColumn = column;
        // m_nColumn must be set first, because SelectInLists puts the selection in that column.
        SelectRow(clickedRow);
    }
    StopEvent();
    const int32_t row = GetSelectedRow();
    if (row < 0)
        return;
    // These two actions cannot be rebound: a box with a single button says so and the capture does
    // not start.
    if (row == kFixedActionA || row == kFixedActionB)
    {
        if (m_nMode != kBindingIdle || !IsBindingPress(value))
            return;
        CGuiPanelManager* panels = PanelsOf(this);
        auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
        if (!box)
        {
            QOR_ASSERT("CPanelKbmsConfig::OnConfirm(): no confirmation panel");
            return;
        }
        box->SetSingleButton(1);
        box->SetMessageStrRef(kFixedActionStrRef);
        for (int32_t event : {5, 41})
            box->GetOkButton().SetEventHandler(event, this, &CPanelKbmsConfig::OnConflictNo);
        return;
    }
    if (!IsBindingPress(value) || m_nMode != kBindingIdle)
        return;
    CQorString name;
    CInputBindings::GetActionName(row, name);
    const int32_t prompt =
        row >= kFirstMouseAction && row <= kLastMouseAction ? kMousePromptStrRef : kKeyPromptStrRef;
    CQorString status;
    TlkFormat(status, FetchTalkText(prompt).CStr(), name);
    m_LabelDirections.GetText().SetText(status);
    // Idle becomes arming here without a change of text, so the prompt set above stays visible
    // during the capture.
    AdvanceStatus();
    SetPointerLocked(true);
}

// Only plays the sound; closing on event 6 is done by OnClose, which is set on the lists and
// buttons.
void CPanelKbmsConfig::OnBack(CGuiControl* control, intptr_t value)
{
    if (value == 1 && (m_nMode == kBindingSettling || m_nMode == kBindingIdle) && GetManager())
        GetManager()->PlaySound(1);
}

// Rows and buttons form a ring: up from a button goes to the last row, and up from the first row,
// or from no selection, goes to Accept. In between the action list does the move itself.
void CPanelKbmsConfig::OnUp(CGuiControl* control, intptr_t value)
{
    StopEvent();
    if (m_nMode != kBindingIdle || !IsBindingPress(value))
        return;
    if (FocusOnButton())
    {
        SelectRow(m_nRowCount - 1);
        return;
    }
    if (m_ListBoxAction.GetSelection() <= 0)
    {
        m_ListBoxAction.SelectItem(-1, false);
        m_aListBoxKey[m_nColumn].SelectItem(-1, false);
        SetFocusControl(&m_ButtonAccept, 1);
        return;
    }
    m_ListBoxAction.HandleInputEvent(25, value);
}

// Mirrors OnUp: down from a button goes to row 0, and down from the last row goes to Accept. With
// 20 rows that happens at selection 19.
void CPanelKbmsConfig::OnDown(CGuiControl* control, intptr_t value)
{
    StopEvent();
    if (m_nMode != kBindingIdle || !IsBindingPress(value))
        return;
    if (FocusOnButton())
    {
        SelectRow(0);
        return;
    }
    if (m_ListBoxAction.GetSelection() >= m_nRowCount - 1)
    {
        m_ListBoxAction.SelectItem(-1, false);
        m_aListBoxKey[m_nColumn].SelectItem(-1, false);
        SetFocusControl(&m_ButtonAccept, 1);
        return;
    }
    m_ListBoxAction.HandleInputEvent(13, value);
}

// Serves both sideways events, since with two columns either direction leads to the other one: 1 -
// 0 is 1 and 1 - 1 is 0. The event is stopped only after the tests, so it passes on when a button
// has the focus.
void CPanelKbmsConfig::OnSwitchColumn(CGuiControl* control, intptr_t value)
{
    if (m_nMode != kBindingIdle || !IsBindingPress(value) || FocusOnButton())
        return;
    StopEvent();
    // Read before the old column is deselected, which would lose the row.
    const int32_t row = m_aListBoxKey[m_nColumn].GetSelection();
    m_aListBoxKey[1 - m_nColumn].SelectItem(row, false);
    m_aListBoxKey[m_nColumn].SelectItem(-1, false);
    m_nColumn = 1 - m_nColumn;
    m_ListBoxAction.SelectItem(row, false);
}

void CPanelKbmsConfig::OnPageUp(CGuiControl* control, intptr_t value)
{
    StopEvent();
    if (m_nMode != kBindingIdle || value != 1)
        return;
    m_ListBoxAction.HandleInputEvent(46, value);
    SelectInLists(m_ListBoxAction.GetSelection(), m_ListBoxAction.GetTopItem());
}

void CPanelKbmsConfig::OnPageDown(CGuiControl* control, intptr_t value)
{
    StopEvent();
    if (m_nMode != kBindingIdle || value != 1)
        return;
    m_ListBoxAction.HandleInputEvent(47, value);
    SelectInLists(m_ListBoxAction.GetSelection(), m_ListBoxAction.GetTopItem());
}

// Makes the other lists follow the control that changed. A button clears the row selection, a key
// list also makes its column the active one, and the action list keeps the current column.
void CPanelKbmsConfig::OnSync(CGuiControl* control, intptr_t value)
{
    if (control == &m_ButtonAccept || control == &m_ButtonCancel || control == &m_ButtonDefault)
    {
        m_ListBoxAction.SelectItem(-1, false);
        m_aListBoxKey[m_nColumn].SelectItem(-1, false);
        SetFocusControl(control, 0);
        return;
    }
    if (control == &m_aListBoxKey[0] || control == &m_aListBoxKey[1])
    {
        const int32_t column = control == &m_aListBoxKey[0] ? 0 : 1;
        const int32_t row = m_aListBoxKey[column].GetSelection();
        // A key list without a selection must not clear the row chosen in the others.
        if (row < 0)
            return;
        m_nColumn = column;
        SelectInLists(row, m_aListBoxKey[column].GetTopItem());
        SetFocusControl(&m_ListBoxAction, 0);
        return;
    }
    if (control == &m_ListBoxAction)
        SelectInLists(m_ListBoxAction.GetSelection(), m_ListBoxAction.GetTopItem());
}

// Resets the working copy and the shown texts; the live bindings change only if the player then
// accepts and saves.
void CPanelKbmsConfig::OnDefault(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    for (int32_t action = 0; action < m_nRowCount; ++action)
        for (int32_t slot = 1; slot <= 2; ++slot)
            m_Bindings.SetBinding(action, slot, m_Bindings.GetDefaultBinding(action, slot));
    RefreshKeyTexts();
}

void CPanelKbmsConfig::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    const CInputBindings* live = GetFrontEndHost().GetLiveBindings();
    bool changed = false;
    // Compares both slots of the full action range and stops at the first action that differs.
    // Missing live bindings count as a change, so the player is still asked to save.
    for (int32_t action = 0; action < CInputBindings::kActionCount && !changed; ++action)
        for (int32_t slot = 1; slot <= 2; ++slot)
            if (!live || live->GetBinding(action, slot) != m_Bindings.GetBinding(action, slot))
                changed = true;
    if (!changed)
    {
        LeaveBindingPanel(*this, kPanelKeyBindings, false);
        return;
    }
    // Of the two handlers given here, OnSave writes the edits and OnClose leaves without touching
    // the live bindings.
    AskToSaveBindings(*this, &CPanelKbmsConfig::OnSave, &CPanelKbmsConfig::OnClose,
                      "CPanelKbmsConfig::OnAccept(): no confirmation panel");
}

void CPanelKbmsConfig::OnSave(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The edited copy is saved first and then assigned to the live bindings, so both hold the same
    // set when the panel closes.
    m_Bindings.Save();
    if (CInputBindings* live = GetFrontEndHost().GetLiveBindings())
        live->AssignBindings(m_Bindings);
    ClosePanel();
}

void CPanelKbmsConfig::OnClose(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    ClosePanel();
}

void CPanelKbmsConfig::ClosePanel()
{
    if (GetManager())
        GetManager()->PlaySound(1);
    // Comes last, so no member is used once the panel has been left.
    LeaveBindingPanel(*this, kPanelKeyBindings, true);
}
