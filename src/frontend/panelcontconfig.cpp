/*
 * Lets the player rebind the controller in two parallel lists, function names and bound controls,
 * which share row numbers. Edits go to m_Bindings, a copy of the live bindings, and reach the live
 * set only in OnSave. m_nMode drives the work: OnConfirm starts a capture or an axis choice,
 * Update runs the delay and polls the pad, and AdvanceStatus moves from one mode to the next. A
 * captured button runs through idle, arming, capturing, accepted, settling and back to idle, with
 * a detour through a question box when another function already holds it.
 */
#include "frontend/panelcontconfig.h"

#include "base/qordebug.h"
#include "base/tlkformat.h"
#include "frontend/frontendhost.h"
#include "frontend/masteralignment.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include <cstring>
#include <initializer_list>

namespace contconfig
{
// Axis codes run 0, 4, 8 up to 28, so 28 / 4 + 1 gives the eight of kAxisCount. The three
// constants have to change together.
constexpr int32_t kLastAxis = 28;
constexpr int32_t kAxisStep = 4;
constexpr int32_t kAxisCount = 8;
// Button i of the controller state has control code 48 + i, so the 32 buttons take codes 48 to 79,
// clear of the axis codes.
constexpr int32_t kFirstButton = 48;
constexpr int32_t kButtonCount = 32;
// The four stick functions (movement and look, each direction) choose an axis instead of a button.
constexpr int32_t kLastStickFunction = 3;
// The fighting-style functions: not shown, always the profile's.
constexpr int32_t kFirstStyleFunction = 6;
constexpr int32_t kLastStyleFunction = 9;
constexpr int32_t kTargetLeftFunction = 16;
constexpr int32_t kTargetRightFunction = 17;

// A control without a name is reported as null or as a lone dash, and both count as unnamed.
bool IsUnnamed(const char* name)
{
    return !name || std::strcmp(name, "-") == 0;
}

// A null name is looked up as an empty string, so the key-name lookup gets a valid pointer.
CQorString TalkTextOfName(const char* name)
{
    return FetchTalkText(CInputBindings::KeyNameToStrRef(name ? name : ""));
}

} // namespace contconfig

using namespace contconfig;

// Builds one row per function in both lists, then ends in idle mode with the first row selected.
// The order at the end matters: the rows must be in the lists before their texts are filled, and
// the mode must be settling before AdvanceStatus can turn it into idle.
CPanelContConfig::CPanelContConfig(CGuiManager* manager) : CGuiPanel(manager)
{
    // Work on a copy, so that cancelling has nothing to undo. Without live bindings the copy keeps
    // its default state.
    if (const CInputBindings* live = GetFrontEndHost().GetLiveBindings())
        m_Bindings = *live;
    // Read once here: the row handlers, the first texts and OnConfirm all go by this value, not by
    // a later change of the device.
    m_bDevicePresent = m_Bindings.IsControllerPresent();
    m_pInputRequest = RequestGuiInputToken();
    m_pPause = HoldPauseToken();

    StartLoadFromLayout("kyv_cont_cfg");
    LoadControl(&m_ListBoxAction, "ListBoxAction", true);
    LoadControl(&m_ListBoxBound, "ListBoxBound", true);
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_LabelBG, "LabelBG", true);
    LoadControl(&m_LabelAction, "LabelAction", true);
    LoadControl(&m_LabelBound, "LabelBound", true);
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_LabelDirections, "LabelDirections", true);

    AddEventHandler(5, this, &CPanelContConfig::OnConfirm);
    AddEventHandler(6, this, &CPanelContConfig::OnBack);
    AddEventHandler(25, this, &CPanelContConfig::OnUp);
    AddEventHandler(13, this, &CPanelContConfig::OnDown);
    AddEventHandler(18, this, &CPanelContConfig::OnAxisPrevious);
    AddEventHandler(22, this, &CPanelContConfig::OnAxisNext);
    AddEventHandler(46, this, &CPanelContConfig::OnPageUp);
    AddEventHandler(47, this, &CPanelContConfig::OnPageDown);
    // Event 6 goes to OnClose for the lists as well as the buttons, but OnClose ignores the lists,
    // so there it leaves the panel open.
    m_ListBoxAction.SetEventHandler(6, this, &CPanelContConfig::OnClose);
    for (int32_t event : {33, 34, 43, 44, 25, 13})
        m_ListBoxAction.SetEventHandler(event, this, &CPanelContConfig::OnSync);
    m_ListBoxBound.SetEventHandler(6, this, &CPanelContConfig::OnClose);
    for (int32_t event : {33, 34})
        m_ListBoxBound.SetEventHandler(event, this, &CPanelContConfig::OnSync);
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
    {
        button->SetEventHandler(6, this, &CPanelContConfig::OnClose);
        button->SetEventHandler(33, this, &CPanelContConfig::OnSync);
    }
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelContConfig::OnAccept);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelContConfig::OnClose);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelContConfig::OnDefault);
    }

    // Both lists are filled from the same loop, so row n of one belongs to row n of the other.
    // SelectRow, OnSync and the paging handlers depend on that.
    std::vector<CGuiControl*> actions;
    std::vector<CGuiControl*> bound;
    for (int32_t row = 0; row < m_nRowCount; ++row)
    {
        const int32_t function = FunctionOfRow(row);
        auto* action = new CGuiHilightLabel;
        // The layout's sample item gives each row its look. If it is missing or of another kind,
        // the row gets only its rectangle.
        CGuiControl* actionProto = m_ListBoxAction.GetProtoItem();
        if (CGuiLabel* label = actionProto ? actionProto->AsLabel() : nullptr)
            action->Initialize(BindingRowRect(m_ListBoxAction, manager), *label);
        else
            action->SetExtent(BindingRowRect(m_ListBoxAction, manager));
        if (function == kFreeLookFunction)
            action->GetText().SetStrRef(kFreeLookNameStrRef);
        else
            action->GetText().SetText(TalkTextOfName(CInputBindings::GetControllerFunctionName(function)));
        actions.push_back(action);

        auto* button = new CGuiButton;
        CGuiControl* boundProto = m_ListBoxBound.GetProtoItem();
        if (CGuiButton* proto = boundProto ? boundProto->AsButton() : nullptr)
            button->Initialize(BindingRowRect(m_ListBoxBound, manager), *proto);
        else
            button->SetExtent(BindingRowRect(m_ListBoxBound, manager));
        button->SetHilight(0);
        // Free Look is not captured, and without a controller nothing is.
        if (m_bDevicePresent && function != kFreeLookFunction)
            button->SetEventHandler(41, this, &CPanelContConfig::OnConfirm);
        bound.push_back(button);
    }
    EndLoadFromLayout();
    m_ListBoxAction.AddControls(actions, true, false, false, false);
    m_ListBoxBound.AddControls(bound, true, false, false, false);
    // Passing true makes every row say that there is no controller when none was found. The rows
    // are looked up through the list, so this must follow AddControls.
    RefreshBoundTexts(true);

    SetListsLocked(false);
    m_ListBoxAction.SelectItem(-1, false);
    m_nMode = kBindingSettling;
    m_ListBoxBound.SelectItem(0, false);
    SetFocusControl(&m_ListBoxBound, 0);
    // The button list has row 0 selected by now, and OnSync copies that selection and the scroll
    // position to the name list.
    OnSync(&m_ListBoxBound, GuiMouseValue());
    AdvanceStatus();
}

CPanelContConfig::~CPanelContConfig() = default;

// The name list copies the selection and top row that the button list ended up with, not the
// requested row, so the two stay aligned even if the list settles on something else.
void CPanelContConfig::SelectRow(int32_t row)
{
    m_ListBoxBound.SelectItem(row, false);
    m_ListBoxAction.SelectItem(m_ListBoxBound.GetSelection(), false);
    m_ListBoxAction.SetTopItem(m_ListBoxBound.GetTopItem(), true);
    SetFocusControl(&m_ListBoxBound, 0);
}

bool CPanelContConfig::FocusOnButton() const
{
    const CGuiControl* focus = GetFocusControl();
    return focus == &m_ButtonAccept || focus == &m_ButtonCancel || focus == &m_ButtonDefault;
}

// Free Look is taken to be the last row, so it gets its own hint. With no selection (-1) the
// general hint is shown.
void CPanelContConfig::SetIdleStatus()
{
    m_LabelDirections.GetText().SetStrRef(
        m_ListBoxBound.GetSelection() == m_nRowCount - 1 ? kFreeLookIdleStrRef : kBindingIdleStrRef);
}

// Writes what the working copy binds to the row's function. A row with no button item is skipped.
void CPanelContConfig::SetBoundText(int32_t row)
{
    CGuiControl* item = m_ListBoxBound.GetItem(row);
    CGuiButton* button = item ? item->AsButton() : nullptr;
    if (!button)
        return;
    const int32_t function = FunctionOfRow(row);
    if (function == kFreeLookFunction)
    {
        button->GetText().SetStrRef(kFreeLookBoundStrRef);
        return;
    }
    // The text depends on three functions: this one and both target functions. A change to either
    // target button therefore alters this row too, which is why a finished capture refreshes the
    // whole list and not just one row.
    if (function == kNoTargetFunction)
    {
        const char* left = m_Bindings.GetDeviceControlName(kTargetLeftFunction);
        const char* right = m_Bindings.GetDeviceControlName(kTargetRightFunction);
        const char* own = m_Bindings.GetDeviceControlName(kNoTargetFunction);
        // Pads without a button of its own clear the target with both target buttons together.
        if (!IsUnnamed(left) && !IsUnnamed(right) && !CInputBindings::UsesXInput())
        {
            CQorString text;
            TlkFormat(text, FetchTalkText(kTargetPairStrRef).CStr(), own, right, left);
            button->GetText().SetText(text);
        }
        else
        {
            button->GetText().SetText(CQorString(own));
        }
        return;
    }
    button->GetText().SetStrRef(CInputBindings::KeyNameToStrRef(m_Bindings.GetDeviceControlName(function)));
}

// With checkPresence set and no controller, every row gets the same notice instead of its binding.
// Only the constructor asks for that check.
void CPanelContConfig::RefreshBoundTexts(bool checkPresence)
{
    for (int32_t row = 0; row < m_ListBoxBound.GetItemCount(); ++row)
    {
        if (checkPresence && !m_bDevicePresent)
        {
            if (CGuiButton* button =
                    m_ListBoxBound.GetItem(row) ? m_ListBoxBound.GetItem(row)->AsButton() : nullptr)
                button->GetText().SetStrRef(kNoControllerStrRef);
            continue;
        }
        SetBoundText(row);
    }
}

// While locked, the mouse passes through both lists and cannot change the selection. That matters
// because PollCapture and OnConflictYes read the selected row afresh instead of remembering which
// function was being bound.
void CPanelContConfig::SetListsLocked(bool locked)
{
    m_ListBoxAction.SetFlag(CGuiControl::kPointerTransparent, locked);
    m_ListBoxBound.SetFlag(CGuiControl::kPointerTransparent, locked);
}

// With hover focus off, moving the mouse over a button does not take the focus from the list.
// OnConfirm returns at once when a button has the focus, so the press that ends an axis choice
// would otherwise be ignored.
void CPanelContConfig::SetButtonsTakeFocus(bool take)
{
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
        button->SetFlag(CGuiControl::kFocusOnHover, take);
}

// Takes one step from the current mode, either when the delay runs out or directly from a handler
// that has just set the mode. Choosing an axis, capturing and asking are not advanced here; they
// end through their own handlers.
void CPanelContConfig::AdvanceStatus()
{
    switch (m_nMode)
    {
    case kBindingSettling:
        m_nMode = kBindingIdle;
        SetIdleStatus();
        break;
    // PollCapture reads the raw button state, so without this pause the button that confirmed the
    // row could still be down and be captured at once.
    case kBindingIdle:
        m_nMode = kBindingArming;
        m_Delay.Start();
        break;
    case kBindingArming:
        m_nMode = kBindingCapturing;
        break;
    // The result message stays up for the length of the delay; the settling step then brings back
    // the idle hint. Unlocking and refreshing happen right away, so the new binding shows together
    // with the message.
    case kBindingAccepted:
    case kBindingCancelled:
        m_LabelDirections.GetText().SetStrRef(m_nMode == kBindingAccepted ? kBindingAcceptedStrRef
                                                                          : kBindingCancelledStrRef);
        m_nMode = kBindingSettling;
        m_Delay.Start();
        SetListsLocked(false);
        RefreshBoundTexts(false);
        break;
    default:
        break;
    }
}

void CPanelContConfig::Update(float frameTime)
{
    // Polling is held back while the delay runs, even if the mode were already capturing.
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

// Looks for a pressed button and binds it to the selected function. The state comes from the live
// bindings, while holders are looked up in the working copy, so earlier unsaved changes count as
// taken.
void CPanelContConfig::PollCapture()
{
    const CInputBindings* live = GetFrontEndHost().GetLiveBindings();
    const int32_t row = GetSelectedRow();
    if (!live || row < 0)
        return;
    const int32_t selected = FunctionOfRow(row);
    const bool freeLook = m_Bindings.GetInputOption(CInputBindings::kOptionFreeLook) != 0;
    // With the Free Look option off, the search stops before kFreeLookFunction, so a button held
    // only by that function or a later one counts as free.
    const int32_t functionCount = freeLook ? CInputBindings::kFunctionCount : kFreeLookFunction;
    const DIJOYSTATE& state = live->GetControllerState();
    int32_t pending = -1;
    for (int32_t i = 0; i < kButtonCount; ++i)
    {
        // DirectInput sets the high bit of a button's byte while it is down.
        if (!(state.rgbButtons[i] & 0x80))
            continue;
        const int32_t control = kFirstButton + i;
        int32_t holder = -1;
        for (int32_t function = 0; function < functionCount; ++function)
            if (m_Bindings.GetDeviceControl(function) == control)
            {
                holder = function;
                break;
            }
        // Pressing the button the function already has counts as accepted and changes nothing.
        if (holder == selected)
        {
            m_nPendingFunction = -1;
            m_nPendingControl = -1;
            m_nMode = kBindingAccepted;
            AdvanceStatus();
            return;
        }
        // A button held by another function ends the scan with a question, even if a free button
        // was found earlier in the loop.
        if (holder >= 0)
        {
            Ask(holder, control);
            return;
        }
        // The loop goes on, so of several free buttons pressed together the highest wins: with
        // buttons 2 and 5 down, pending is 50 and then 53, and 53 is bound.
        pending = control;
    }
    if (pending < 0)
        return;
    m_Bindings.SetDeviceControl(selected, pending);
    m_nMode = kBindingAccepted;
    AdvanceStatus();
}

// Asks whether the button may be taken from its present holder. If the box cannot be created the
// mode stays at capturing, so the next update polls again.
void CPanelContConfig::Ask(int32_t holder, int32_t control)
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
    {
        QOR_ASSERT("CPanelContConfig::Ask(): no confirmation panel");
        return;
    }
    const char* selectedName = CInputBindings::GetControllerFunctionName(FunctionOfRow(GetSelectedRow()));
    const char* holderName = CInputBindings::GetControllerFunctionName(holder);
    CQorString message;
    TlkFormat(message, FetchTalkText(kBindingConflictStrRef).CStr(),
              TalkTextOfName(m_Bindings.GetDeviceControlName(holder)), holderName ? holderName : "",
              selectedName ? selectedName : "");
    box->SetSingleButton(0);
    box->SetMessageText(message);
    box->SetButtonStrRefs(kBindingYesStrRef, kBindingNoStrRef);
    for (int32_t event : {5, 41})
    {
        box->GetOkButton().SetEventHandler(event, this, &CPanelContConfig::OnConflictYes);
        box->GetCancelButton().SetEventHandler(event, this, &CPanelContConfig::OnConflictNo);
    }
    // The two pending values carry the conflict over to OnConflictYes. Leaving the capturing mode
    // stops the polling, so a button still held down does not open another question on the next
    // frame.
    m_nPendingFunction = holder;
    m_nPendingControl = control;
    m_nMode = kBindingAsking;
}

void CPanelContConfig::OnConflictYes(CGuiControl* control, intptr_t value)
{
    // Events 5 and 41 both lead here. The mode check lets only the first press through, since the
    // mode has moved on by the end of this handler.
    if (!IsGuiPress(value) || m_nMode != kBindingAsking)
        return;
    const int32_t row = GetSelectedRow();
    if (m_nPendingFunction >= 0 && m_nPendingControl >= 0 && row >= 0)
    {
        // The old holder is unbound with -1 before the selected function takes the button. If
        // function 10 held 50 and 12 is selected, 10 ends at -1 and 12 at 50, so the two never
        // share it.
        m_Bindings.SetDeviceControl(m_nPendingFunction, -1);
        m_Bindings.SetDeviceControl(FunctionOfRow(row), m_nPendingControl);
    }
    m_nPendingFunction = -1;
    m_nPendingControl = -1;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelConfirmation);
        panels->NewPanel(kPanelControllerBindings);
    }
    m_nMode = kBindingAccepted;
    AdvanceStatus();
}

// Drops the pending pair and leaves both bindings as they were; AdvanceStatus then shows the
// cancelled message and unlocks the lists.
void CPanelContConfig::OnConflictNo(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    m_nPendingFunction = -1;
    m_nPendingControl = -1;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelConfirmation);
        panels->NewPanel(kPanelControllerBindings);
    }
    m_nMode = kBindingCancelled;
    AdvanceStatus();
}

// Handles a confirm on the panel and a click on a row. It starts the binding of the selected row
// or, during an axis choice, ends that choice.
void CPanelContConfig::OnConfirm(CGuiControl* control, intptr_t value)
{
    if (FocusOnButton() || !IsBindingPress(value))
        return;
    StopEvent();
    // This must come before the idle check below, which would turn the ending press away. The axis
    // is already in the working copy, so nothing is left to store.
    if (m_nMode == kBindingChoosingAxis)
    {
        m_nMode = kBindingIdle;
        SetListsLocked(false);
        SetButtonsTakeFocus(true);
        SetIdleStatus();
        return;
    }
    if (m_nMode != kBindingIdle || !m_bDevicePresent)
        return;
    // A click arrives with the row's button as its control, so that row is selected first. A
    // confirm from the panel matches no row and keeps the current selection.
    for (int32_t row = 0; row < m_ListBoxBound.GetItemCount(); ++row)
        if (control && control == m_ListBoxBound.GetItem(row))
            SelectRow(row);
    const int32_t row = GetSelectedRow();
    if (row < 0)
        return;
    const int32_t function = FunctionOfRow(row);
    // Free Look cannot be rebound. Settling with the delay only brings the idle hint back, and
    // nothing gets locked.
    if (function == kFreeLookFunction)
    {
        m_Delay.Start();
        m_nMode = kBindingSettling;
        return;
    }
    SetListsLocked(true);
    SetButtonsTakeFocus(false);
    // Functions 0 to 3 are changed with the previous and next events through StepAxis. When this
    // delay expires AdvanceStatus does nothing, as it has no step for this mode.
    if (function <= kLastStickFunction)
    {
        m_nMode = kBindingChoosingAxis;
        m_LabelDirections.GetText().SetStrRef(kChooseAxisStrRef);
        m_Delay.Start();
        return;
    }
    m_LabelDirections.GetText().SetStrRef(kPressButtonStrRef);
    m_Delay.Start();
    // The mode is still idle here, so this step makes it arming and restarts the delay.
    AdvanceStatus();
}

// Moves a stick function to the next axis in the given direction that has a name on this device,
// wrapping at both ends: 28 + 4 gives 0, and 0 - 4 gives 28.
void CPanelContConfig::StepAxis(int32_t step)
{
    const int32_t row = GetSelectedRow();
    if (row < 0)
        return;
    const int32_t function = FunctionOfRow(row);
    if (function > kLastStickFunction)
        return;
    const int32_t start = m_Bindings.GetDeviceControl(function);
    int32_t code = start;
    // The name can only be asked for a bound control, so each candidate is bound first and then
    // tested. Eight tries cover every axis code once.
    for (int32_t i = 0; i < kAxisCount; ++i)
    {
        code += step;
        if (code < 0)
            code = kLastAxis;
        else if (code > kLastAxis)
            code = 0;
        // An unbound start (or a control that is no axis) joins the axis codes at the nearest below.
        code -= code % kAxisStep;
        // Stepping up from unbound: -1 + 4 is 3, and 3 - 3 % 4 gives 0. Stepping down gives -5,
        // which wraps to 28. From button 48 either direction lands above 28 and so starts at 0.
        m_Bindings.SetDeviceControl(function, code);
        if (!IsUnnamed(m_Bindings.GetDeviceControlName(function)))
        {
            SetBoundText(row);
            return;
        }
    }
    // No axis has a name, so the trial bindings are undone.
    m_Bindings.SetDeviceControl(function, start);
}

// Outside an axis choice the event is not stopped, so it stays available to other handlers.
void CPanelContConfig::OnAxisPrevious(CGuiControl* control, intptr_t value)
{
    if (m_nMode != kBindingChoosingAxis)
        return;
    StopEvent();
    if (value == 1 || value == -1)
        StepAxis(-kAxisStep);
}

void CPanelContConfig::OnAxisNext(CGuiControl* control, intptr_t value)
{
    if (m_nMode != kBindingChoosingAxis)
        return;
    StopEvent();
    if (value == 1 || value == -1)
        StepAxis(kAxisStep);
}

// Only plays the sound, and only while no capture, question or axis choice is under way.
void CPanelContConfig::OnBack(CGuiControl* control, intptr_t value)
{
    if (value == 1 && (m_nMode == kBindingSettling || m_nMode == kBindingIdle) && GetManager())
        GetManager()->PlaySound(1);
}

// Moves up a row, with the buttons as one extra stop in the cycle: from the first row to Accept,
// and from any button to the last row. Steps between rows wait for idle mode, so the selection
// does not move while a button is being armed.
void CPanelContConfig::OnUp(CGuiControl* control, intptr_t value)
{
    StopEvent();
    if (m_nMode == kBindingCapturing || m_nMode == kBindingChoosingAxis || !IsBindingPress(value))
        return;
    if (FocusOnButton())
        SelectRow(m_nRowCount - 1);
    else if (m_ListBoxBound.GetSelection() <= 0)
    {
        m_ListBoxBound.SelectItem(-1, false);
        m_ListBoxAction.SelectItem(-1, false);
        SetFocusControl(&m_ButtonAccept, 1);
    }
    else if (m_nMode == kBindingIdle)
        SelectRow(m_ListBoxBound.GetSelection() - 1);
    SetIdleStatus();
}

// Mirrors OnUp: the last row leads to Accept, and any button leads to row 0.
void CPanelContConfig::OnDown(CGuiControl* control, intptr_t value)
{
    StopEvent();
    if (m_nMode == kBindingCapturing || m_nMode == kBindingChoosingAxis || !IsBindingPress(value))
        return;
    if (FocusOnButton())
        SelectRow(0);
    else if (m_ListBoxBound.GetSelection() >= m_nRowCount - 1)
    {
        m_ListBoxBound.SelectItem(-1, false);
        m_ListBoxAction.SelectItem(-1, false);
        SetFocusControl(&m_ButtonAccept, 1);
    }
    else if (m_nMode == kBindingIdle)
        SelectRow(m_ListBoxBound.GetSelection() + 1);
    SetIdleStatus();
}

// The button list does the paging itself; the name list then copies its selection and scroll
// position.
void CPanelContConfig::OnPageUp(CGuiControl* control, intptr_t value)
{
    StopEvent();
    m_ListBoxBound.HandleInputEvent(46, value);
    m_ListBoxAction.SelectItem(m_ListBoxBound.GetSelection(), false);
    m_ListBoxAction.SetTopItem(m_ListBoxBound.GetTopItem(), true);
    SetIdleStatus();
}

void CPanelContConfig::OnPageDown(CGuiControl* control, intptr_t value)
{
    StopEvent();
    m_ListBoxBound.HandleInputEvent(47, value);
    m_ListBoxAction.SelectItem(m_ListBoxBound.GetSelection(), false);
    m_ListBoxAction.SetTopItem(m_ListBoxBound.GetTopItem(), true);
    SetIdleStatus();
}

// Keeps the two lists and the focus in step after a hover, click or scroll on one of them. Nothing
// may move during a capture or an axis choice, because both act on the selected row.
void CPanelContConfig::OnSync(CGuiControl* control, intptr_t value)
{
    if (m_nMode == kBindingCapturing || m_nMode == kBindingChoosingAxis)
        return;
    // Moving to a button clears both selections, so no row looks active while the button has the
    // focus.
    if (control == &m_ButtonAccept || control == &m_ButtonCancel || control == &m_ButtonDefault)
    {
        m_ListBoxAction.SelectItem(-1, false);
        m_ListBoxBound.SelectItem(-1, false);
        SetFocusControl(control, 0);
        return;
    }
    if (control == &m_ListBoxAction)
    {
        if (m_ListBoxAction.GetSelection() >= 0)
        {
            m_ListBoxBound.SelectItem(m_ListBoxAction.GetSelection(), false);
            m_ListBoxBound.SetTopItem(m_ListBoxAction.GetTopItem(), true);
        }
    }
    else if (control == &m_ListBoxBound)
    {
        if (m_ListBoxBound.GetSelection() >= 0)
        {
            m_ListBoxAction.SelectItem(m_ListBoxBound.GetSelection(), false);
            m_ListBoxAction.SetTopItem(m_ListBoxBound.GetTopItem(), true);
        }
    }
    else
    {
        return;
    }
    // Focus ends on the button list even when the name list was used, so FocusOnButton reports
    // false and a confirm acts on the row.
    if (GetFocusControl() != &m_ListBoxBound && m_ListBoxBound.GetSelection() >= 0)
        SetFocusControl(&m_ListBoxBound, 0);
    SetIdleStatus();
}

// Puts the controller profile's controls into the shown rows of the working copy. The live
// bindings stay as they are until the player accepts and saves.
void CPanelContConfig::OnDefault(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    for (int32_t row = 0; row < m_nRowCount; ++row)
    {
        const int32_t function = FunctionOfRow(row);
        m_Bindings.SetDeviceControl(function, m_Bindings.GetProfileControl(function));
    }
    RefreshBoundTexts(false);
}

// Compares results, not edits: a button that was changed and then changed back leaves without a
// question. With no live bindings to compare, everything counts as changed.
void CPanelContConfig::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    const CInputBindings* live = GetFrontEndHost().GetLiveBindings();
    bool changed = false;
    for (int32_t function = 0; function < CInputBindings::kFunctionCount; ++function)
        if (!live || live->GetDeviceControl(function) != m_Bindings.GetDeviceControl(function))
            changed = true;
    if (!changed)
    {
        LeaveBindingPanel(*this, kPanelControllerBindings, false);
        return;
    }
    AskToSaveBindings(*this, &CPanelContConfig::OnSave, &CPanelContConfig::OnClose,
                      "CPanelContConfig::OnAccept(): no confirmation panel");
}

void CPanelContConfig::OnSave(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The fighting-style functions always follow the connected controller's profile.
    if (m_Bindings.IsControllerPresent())
        for (int32_t function = kFirstStyleFunction; function <= kLastStyleFunction; ++function)
            m_Bindings.SetDeviceControl(function, m_Bindings.GetProfileControl(function));
    // The copy is written out first and then handed to the live bindings, so the new controls
    // apply without a reload. The style functions must be set before both, or the two would get
    // stale values.
    m_Bindings.Save();
    if (CInputBindings* live = GetFrontEndHost().GetLiveBindings())
        live->AssignBindings(m_Bindings);
    ClosePanel();
}

// Serves Cancel, the back event on the buttons and the refusal in the save question. The working
// copy is simply dropped, so the live bindings keep their values.
void CPanelContConfig::OnClose(CGuiControl* control, intptr_t value)
{
    // Back on a list does not close this panel.
    if (!IsGuiPress(value) || control == &m_ListBoxAction || control == &m_ListBoxBound)
        return;
    ClosePanel();
}

void CPanelContConfig::ClosePanel()
{
    if (GetManager())
        GetManager()->PlaySound(1);
    LeaveBindingPanel(*this, kPanelControllerBindings, true);
}
