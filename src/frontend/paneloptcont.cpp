/*
 * Shows five input options and edits them in a private copy, m_aWorking, which the constructor
 * fills from the front-end host. A label list and a value list stand side by side with the same
 * row numbers; OnFocus keeps their selections together and leaves the focus on the label list,
 * which Step requires. A step changes one entry of the copy and ShowValue rewrites its text.
 * OnAccept hands the copy to the host, while OnCancel compares it with the live options and asks
 * before dropping a difference.
 */
#include "frontend/paneloptcont.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "frontend/frontendhost.h"
#include "frontend/paneloptions.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"

#include <string>

// The row number also indexes m_aWorking, so the order here has to match the order in which the
// host delivers the input options. OnDefault takes its values from its own array, whose first five
// entries equal the defaults here; change both together.
const CPanelOptCont::RowInfo CPanelOptCont::kRows[kRowCount] = {
    {130147, 0, 0, 1, 130152}, {130553, 5, 1, 10, 130153}, {130554, 5, 1, 10, 130154},
    {130150, 0, 0, 2, 130155}, {130151, 2, 0, 10, 130156},
};

namespace
{

constexpr int32_t kContOnStrRef = 147;
constexpr int32_t kContOffStrRef = 148;
constexpr int32_t kContStyleModeStrRefs[3] = {130144, 130141, 130142};
constexpr int32_t kContHelpKeyboard = 130157;
constexpr int32_t kContHelpController = 130158;
constexpr int32_t kContHelpAccept = 130114;
constexpr int32_t kContHelpCancel = 130084;
constexpr int32_t kContHelpDefault = 130117;
constexpr int32_t kContHelpRow = 130118;
// OnAccept passes these two rows on separately, so both numbers have to follow if kRows is
// reordered.
constexpr int32_t kContStyleModeRow = 3;
constexpr int32_t kContCameraRow = 4;

void ContSetContHelp(CGuiPanel* panel, int32_t strRef)
{
    if (CGuiPanelManager* panels = PanelsOf(panel))
        panels->SetHelpStrRef(strRef);
}

} // namespace

CPanelOptCont::CPanelOptCont(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    // The copy has to be filled before the ShowValue loop below, which reads it.
    GetFrontEndHost().GetInputOptions(m_aWorking);
    StartLoadFromLayout("kyv_opt_cont");
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_ListBoxToggle, "ListBoxToggle", true);
    LoadControl(&m_ListBoxLabels, "ListBoxLabels", true);
    LoadControl(&m_LabelDesc, "LabelDesc", true);
    LoadControl(&m_ArrowRight, "ArrowRight", true);
    LoadControl(&m_ArrowLeft, "ArrowLeft", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_ButtonKBMS, "ButtonKBMS", true);
    LoadControl(&m_ButtonCont, "ButtonCont", true);
    for (int32_t event : {6, 7, 37})
        AddEventHandler(event, this, &CPanelOptCont::OnCancel);
    for (int32_t event : {5, 41})
    {
        m_ButtonCancel.SetEventHandler(event, this, &CPanelOptCont::OnCancel);
        m_ButtonAccept.SetEventHandler(event, this, &CPanelOptCont::OnAccept);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelOptCont::OnDefault);
        m_ButtonKBMS.SetEventHandler(event, this, &CPanelOptCont::OnKeyboardBindings);
        m_ButtonCont.SetEventHandler(event, this, &CPanelOptCont::OnControllerBindings);
    }
    m_ArrowLeft.SetEventHandler(41, this, &CPanelOptCont::OnStepLeft);
    m_ArrowRight.SetEventHandler(41, this, &CPanelOptCont::OnStepRight);
    AddEventHandler(18, this, &CPanelOptCont::OnStepLeft);
    AddEventHandler(22, this, &CPanelOptCont::OnStepRight);
    AddEventHandler(25, this, &CPanelOptCont::OnWrapUp);
    AddEventHandler(13, this, &CPanelOptCont::OnWrapDown);
    for (CGuiButton* button :
         {&m_ButtonCancel, &m_ButtonAccept, &m_ButtonDefault, &m_ButtonKBMS, &m_ButtonCont})
        button->SetEventHandler(29, this, &CPanelOptCont::OnFocus);
    CPanelOptions::PrepareArrow(m_ArrowLeft);
    CPanelOptions::PrepareArrow(m_ArrowRight);
    SetFocusControl(&m_ListBoxLabels, 0);

    std::vector<CGuiControl*> labels;
    std::vector<CGuiControl*> values;
    for (int32_t row = 0; row < kRowCount; ++row)
    {
        CGuiHilightLabel* label = CPanelOptions::MakeRowLabel(m_ListBoxLabels, kRows[row].labelStrRef);
        CGuiLabel* value = CPanelOptions::MakeValueLabel(m_ListBoxToggle);
        // OnFocus learns from m_nUserValue alone which row was entered, so the label and the value
        // both carry it.
        label->m_nUserValue = row;
        value->m_nUserValue = row;
        label->SetEventHandler(29, this, &CPanelOptCont::OnFocus);
        value->SetEventHandler(29, this, &CPanelOptCont::OnFocus);
        labels.push_back(label);
        values.push_back(value);
    }
    EndLoadFromLayout();
    m_ListBoxLabels.AddControls(labels, true, false, false, false);
    m_ListBoxToggle.AddControls(values, true, false, false, false);
    // ShowValue looks its label up in m_ListBoxToggle, so the texts can be set only after
    // AddControls has filled that list.
    for (int32_t row = 0; row < kRowCount; ++row)
        ShowValue(row);
    m_ListBoxLabels.SelectItem(0, false);
    CPanelOptions::FadeHelpBar(this, true);
}

// Defined here because the header only forward-declares CGuiHostToken, and the unique_ptr needs
// the complete type to delete it.
CPanelOptCont::~CPanelOptCont()
{
    m_pPause.reset();
}

CGuiLabel* CPanelOptCont::GetValueLabel(int32_t row) const
{
    CGuiControl* item = m_ListBoxToggle.GetItem(row);
    return item ? item->AsLabel() : nullptr;
}

// Row 0 shows on for exactly 1 and off for anything else, the style row shows a name, and the
// others show the number itself, so a 7 in row 1 reads "7". A style value outside 0..2 shows the
// first name instead of reading past the array; the stored value stays as it is.
void CPanelOptCont::ShowValue(int32_t row)
{
    CGuiLabel* label = GetValueLabel(row);
    if (!label)
        return;
    const int32_t value = m_aWorking[row];
    if (row == 0)
        label->GetText().SetStrRef(value == 1 ? kContOnStrRef : kContOffStrRef);
    else if (row == kContStyleModeRow)
        label->GetText().SetStrRef(kContStyleModeStrRefs[value >= 0 && value <= 2 ? value : 0]);
    else
        label->GetText().SetText(CQorString(std::to_string(value).c_str()));
}

// Moves the selected row by delta and wraps at both ends of its range: row 1 runs from 1 to 10, so
// 10 + 1 = 11 becomes 1, and 1 - 1 = 0 becomes 10. With the focus on a button there is no row to
// change and the step is dropped.
void CPanelOptCont::Step(int32_t delta)
{
    if (m_pFocusControl != &m_ListBoxLabels)
        return;
    const int32_t row = m_ListBoxLabels.GetSelection();
    if (row < 0 || row >= kRowCount)
        return;
    const RowInfo& info = kRows[row];
    int32_t value = m_aWorking[row] + delta;
    if (value < info.minimum)
        value = info.maximum;
    else if (value > info.maximum)
        value = info.minimum;
    m_aWorking[row] = value;
    ShowValue(row);
}

// The panel's step event and the arrow label share this handler, so it takes -1 as well as a value
// that AsGuiMouse recognises.
void CPanelOptCont::OnStepLeft(CGuiControl* control, intptr_t value)
{
    if (value == -1 || AsGuiMouse(value))
        Step(-1);
}

void CPanelOptCont::OnStepRight(CGuiControl* control, intptr_t value)
{
    if (value == 1 || AsGuiMouse(value))
        Step(1);
}

bool CPanelOptCont::IsButton(CGuiControl* control) const
{
    return control == &m_ButtonCancel || control == &m_ButtonAccept || control == &m_ButtonDefault ||
           control == &m_ButtonKBMS || control == &m_ButtonCont;
}

// Ignores values of zero or less. A button clears all that belongs to a row, a value label passes
// its row on to the label list, and a row label selects the matching value, fills in the
// description and places the arrows.
void CPanelOptCont::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control)
        return;
    if (IsButton(control))
    {
        m_ListBoxLabels.SelectItem(-1, false);
        m_ListBoxToggle.SelectItem(-1, false);
        m_LabelDesc.GetText().SetText(CQorString());
        m_ArrowLeft.SetVisible(false);
        m_ArrowRight.SetVisible(false);
        // The last branch stands for m_ButtonDefault without testing for it, so a button added to
        // IsButton needs a branch of its own here.
        ContSetContHelp(this, control == &m_ButtonKBMS     ? kContHelpKeyboard
                              : control == &m_ButtonCont   ? kContHelpController
                              : control == &m_ButtonAccept ? kContHelpAccept
                              : control == &m_ButtonCancel ? kContHelpCancel
                                                           : kContHelpDefault);
        return;
    }
    const int32_t row = int32_t(control->m_nUserValue);
    if (control->GetParent() == &m_ListBoxToggle)
    {
        m_ListBoxLabels.SelectItem(row, false);
        SetFocusControl(&m_ListBoxLabels, 0);
        return;
    }
    m_ListBoxToggle.SelectItem(row, false);
    if (row < 0 || row >= kRowCount)
    {
        m_LabelDesc.GetText().SetText(CQorString());
        m_ArrowLeft.SetVisible(false);
        m_ArrowRight.SetVisible(false);
        return;
    }
    m_LabelDesc.GetText().SetStrRef(kRows[row].descStrRef);
    ContSetContHelp(this, kContHelpRow);
    CPanelOptions::PlaceArrows(m_ListBoxToggle, row, m_ArrowLeft, m_ArrowRight);
    SetFocusControl(&m_ListBoxLabels, 0);
}

void CPanelOptCont::OnWrapUp(CGuiControl* control, intptr_t value)
{
    const bool onRow = m_pFocusControl && m_pFocusControl->AsListBox();
    // From the buttons only the keyboard button leads back up to the last row.
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, onRow, control == &m_ButtonKBMS,
                                true, value);
}

// Names m_ButtonKBMS where OnWrapUp names m_ButtonAccept, and allows the wrap from every control
// except the two binding buttons.
void CPanelOptCont::OnWrapDown(CGuiControl* control, intptr_t value)
{
    const bool onRow = m_pFocusControl && m_pFocusControl->AsListBox();
    const bool wrap = control != &m_ButtonKBMS && control != &m_ButtonCont;
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonKBMS, onRow, wrap, false, value);
}

// Changes the working copy and the texts; the host hears of it only through OnAccept, so OnCancel
// can still drop the defaults.
void CPanelOptCont::OnDefault(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(0);
    // The defaults of every input option, the two the page does not show included.
    const int32_t defaults[kOptionCount] = {0, 5, 5, 0, 2, 0, 0};
    for (int32_t i = 0; i < kOptionCount; ++i)
        m_aWorking[i] = defaults[i];
    for (int32_t row = 0; row < kRowCount; ++row)
        ShowValue(row);
}

void CPanelOptCont::Leave(bool withSound)
{
    if (withSound)
        if (CGuiManager* manager = GetManager())
            manager->PlaySound(1);
    CPanelOptions::FadeHelpBar(this, false);
    CPanelOptions::ClosePage(this, kPanelOptions);
}

void CPanelOptCont::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CPanelOptions::FadeHelpBar(this, false);
    CFrontEndHost& host = GetFrontEndHost();
    host.ApplyInputOptions(m_aWorking);
    host.SetPlayerCameraOption(m_aWorking[kContCameraRow]);
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->SetTextVariant(m_aWorking[kContStyleModeRow]);
    CPanelOptions::ClosePage(this, kPanelOptions);
}

// The live options are read afresh, so stepping a row from 5 to 6 and back counts as unchanged and
// closes the page without a question. The sound is played up front, which is why the direct way
// out calls Leave(false); OnDiscardConfirmed answers a second press and passes true.
void CPanelOptCont::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(1);
    int32_t live[kOptionCount] = {};
    GetFrontEndHost().GetInputOptions(live);
    bool same = true;
    for (int32_t row = 0; row < kRowCount; ++row)
        same = same && live[row] == m_aWorking[row];
    if (same)
        Leave(false);
    else
        CPanelOptions::AskDiscardChanges(this, &CPanelOptCont::OnDiscardConfirmed);
}

void CPanelOptCont::OnDiscardConfirmed(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    Leave(true);
}

// Opens the binding panel without applying m_aWorking, so edits made on this page are still
// pending at that point.
void CPanelOptCont::OnKeyboardBindings(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->NewPanel(kKeyBindingsPanel);
}

void CPanelOptCont::OnControllerBindings(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->NewPanel(kControllerBindingsPanel);
}
