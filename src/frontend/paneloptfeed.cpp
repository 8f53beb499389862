/*
 * Edits rumble, gore and the subtitle mode, and hands all three to the front-end host in one call
 * on Accept. The on/off states live in the check buttons themselves and are read through
 * IsChecked, while the subtitle mode, 0..3, is held in m_nSubtitleMode and named by a separate
 * label. The gore row is built only when IsGoreAvailable says so, and the handlers cope with two
 * rows or three. OnFocus keeps the focus on the label list, which Step needs to find its row.
 */
#include "frontend/paneloptfeed.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "frontend/frontendhost.h"
#include "frontend/paneloptions.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"

namespace
{

constexpr int32_t kFeedRowStrRefs[3] = {43038, 171, 74562};
constexpr int32_t kFeedModeNames[4] = {77529, 129153, 129154, 129155};
constexpr int32_t kFeedModeDescs[4] = {129156, 129157, 129158, 129159};
constexpr int32_t kFeedRumbleDesc = 43039;
constexpr int32_t kFeedGoreDesc = 74563;
constexpr int32_t kFeedOnStrRef = 147;
constexpr int32_t kFeedOffStrRef = 148;
constexpr int32_t kFeedHelpAccept = 130114;
constexpr int32_t kFeedHelpCancel = 130084;
constexpr int32_t kFeedHelpDefault = 130117;
constexpr int32_t kFeedHelpRow = 130118;

void FeedSetFeedHelp(CGuiPanel* panel, int32_t strRef)
{
    if (CGuiPanelManager* panels = PanelsOf(panel))
        panels->SetHelpStrRef(strRef);
}

} // namespace

// True only with a text table whose file 0 is present and whose language number is 0; without
// g_pQorBase or the table the answer is false. The constructor, OnDefault and OnAccept each ask
// anew.
bool CPanelOptFeed::IsGoreAvailable()
{
    const CQorTlkTable* table = g_pQorBase ? g_pQorBase->GetTlkTable() : nullptr;
    return table && table->GetFile(0) && table->GetLanguageNumber() == 0;
}

CPanelOptFeed::CPanelOptFeed(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("kyv_opt_feed");
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_ArrowLeft, "ArrowLeft", true);
    LoadControl(&m_ArrowRight, "ArrowRight", true);
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_ListBoxToggle, "ListBoxToggle", true);
    LoadControl(&m_ListBoxLabels, "ListBoxLabels", true);
    LoadControl(&m_LabelDesc, "LabelDesc", true);
    LoadControl(&m_LabelLegend, "LabelLegend", true);
    LoadControl(&m_LabelSubtitle, "LabelSubtitle", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelOptFeed::OnAccept);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelOptFeed::OnCancel);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelOptFeed::OnDefault);
    }
    for (int32_t event : {6, 7, 37})
        AddEventHandler(event, this, &CPanelOptFeed::OnCancel);
    m_ArrowLeft.SetEventHandler(41, this, &CPanelOptFeed::OnStepLeft);
    m_ArrowRight.SetEventHandler(41, this, &CPanelOptFeed::OnStepRight);
    AddEventHandler(18, this, &CPanelOptFeed::OnStepLeft);
    AddEventHandler(22, this, &CPanelOptFeed::OnStepRight);
    AddEventHandler(25, this, &CPanelOptFeed::OnWrapUp);
    AddEventHandler(13, this, &CPanelOptFeed::OnWrapDown);
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
    {
        button->SetEventHandler(29, this, &CPanelOptFeed::OnFocus);
        button->SetEventHandler(30, this, &CPanelOptFeed::OnNothing);
    }
    EndLoadFromLayout();

    CPanelOptions::PrepareArrow(m_ArrowLeft);
    CPanelOptions::PrepareArrow(m_ArrowRight);
    m_ListBoxLabels.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    m_ListBoxToggle.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    CPanelOptions::FadeHelpBar(this, true);

    const COptionSettings options = GetFrontEndHost().GetOptionSettings();
    // With two rows the last entry of kFeedRowStrRefs is left out, so the gore row has to stay at
    // the end.
    const int32_t rows = IsGoreAvailable() ? 3 : 2;
    std::vector<CGuiControl*> labels;
    std::vector<CGuiControl*> checks;
    for (int32_t row = 0; row < rows; ++row)
    {
        CGuiHilightLabel* label = CPanelOptions::MakeRowLabel(m_ListBoxLabels, kFeedRowStrRefs[row]);
        CGuiCheckButton* check = CPanelOptions::MakeValueCheck(m_ListBoxToggle);
        // The subtitle check takes bit 0 of the mode, so modes 1 and 3 start selected and 0 and 2
        // do not. It gets no on/off text, because m_LabelSubtitle names the mode.
        const bool on = row == kRumbleRow ? options.bRumble != 0
                        : row == kGoreRow ? options.bGore != 0
                                          : (options.nSubtitles & 1) != 0;
        check->SetSelected(on);
        if (row != kSubtitleRow)
            check->GetText().SetStrRef(on ? kFeedOnStrRef : kFeedOffStrRef);
        // The page flips the states itself: a press on the check button changes nothing.
        check->m_nToggleEvent = -1;
        label->m_nUserValue = row;
        check->m_nUserValue = row;
        label->SetEventHandler(29, this, &CPanelOptFeed::OnFocus);
        check->SetEventHandler(29, this, &CPanelOptFeed::OnFocus);
        check->SetEventHandler(41, this, &CPanelOptFeed::OnCheckClicked);
        labels.push_back(label);
        checks.push_back(check);
    }
    m_ListBoxLabels.AddControls(labels, true, false, false, false);
    m_ListBoxToggle.AddControls(checks, true, false, false, false);
    CGuiText& subtitle = m_LabelSubtitle.GetText();
    // Keeps the low three bits of the current flags and sets 16, dropping the rest: flags of 42
    // give (42 & 7) | 16 = 18.
    subtitle.SetAlignment((subtitle.GetProps().m_nFlags & 7) | 16);
    // SetSubtitleMode indexes its arrays unchecked, so a stored mode outside 0..3 is replaced by
    // the default before the call.
    SetSubtitleMode(options.nSubtitles >= 0 && options.nSubtitles <= 3 ? options.nSubtitles
                                                                       : kDefaultSubtitles);
    m_ListBoxLabels.SelectItem(0, false);
    SetFocusControl(&m_ListBoxLabels, 0);
}

CPanelOptFeed::~CPanelOptFeed()
{
    m_pPause.reset();
}

CGuiCheckButton* CPanelOptFeed::GetCheck(int32_t row) const
{
    CGuiControl* item = m_ListBoxToggle.GetItem(row);
    return item ? item->AsCheckButton() : nullptr;
}

// A row without a check button reads as off; OnCancel has to allow for that with the gore row.
bool CPanelOptFeed::IsChecked(int32_t row) const
{
    CGuiCheckButton* check = GetCheck(row);
    return check && check->IsSelected();
}

// Sets state and text together so that they agree. A missing check button is passed over, which
// lets OnDefault name the gore row without first asking whether it was built.
void CPanelOptFeed::SetCheck(int32_t row, bool on)
{
    CGuiCheckButton* check = GetCheck(row);
    if (!check)
        return;
    check->SetSelected(on);
    if (row != kSubtitleRow)
        check->GetText().SetStrRef(on ? kFeedOnStrRef : kFeedOffStrRef);
}

// Expects a mode of 0..3. The description is rewritten only while the subtitle row is selected;
// otherwise OnDefault would overwrite the text of another row.
void CPanelOptFeed::SetSubtitleMode(int32_t mode)
{
    m_nSubtitleMode = mode;
    m_LabelSubtitle.GetText().SetStrRef(kFeedModeNames[mode]);
    if (m_ListBoxLabels.GetSelection() == kSubtitleRow)
        m_LabelDesc.GetText().SetStrRef(kFeedModeDescs[mode]);
}

void CPanelOptFeed::Step(bool right)
{
    if (m_pFocusControl != &m_ListBoxLabels)
        return;
    const int32_t row = m_ListBoxLabels.GetSelection();
    // Adding 3 modulo 4 is a step back without a negative operand: 0 going left gives 3, and 3
    // going right gives (3 + 1) % 4 = 0. The other rows have two states, so left and right both
    // flip them.
    if (row == kSubtitleRow)
        SetSubtitleMode((m_nSubtitleMode + (right ? 1 : 3)) % 4);
    else if (row >= 0 && row < GetRowCount())
        SetCheck(row, !IsChecked(row));
}

// Both the panel's step event and the arrow label arrive here, hence the test for -1 or a mouse
// value.
void CPanelOptFeed::OnStepLeft(CGuiControl* control, intptr_t value)
{
    if (value == -1 || AsGuiMouse(value))
        Step(false);
}

void CPanelOptFeed::OnStepRight(CGuiControl* control, intptr_t value)
{
    if (value == 1 || AsGuiMouse(value))
        Step(true);
}

void CPanelOptFeed::OnCheckClicked(CGuiControl* control, intptr_t value)
{
    // The click has flipped the state already; the text follows.
    if (CGuiCheckButton* check = control ? control->AsCheckButton() : nullptr)
        SetCheck(int32_t(check->m_nUserValue), check->IsSelected());
}

void CPanelOptFeed::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control)
        return;
    if (control == &m_ButtonAccept || control == &m_ButtonCancel || control == &m_ButtonDefault)
    {
        m_ArrowLeft.SetVisible(false);
        m_ArrowRight.SetVisible(false);
        m_ListBoxToggle.SelectItem(-1, false);
        FeedSetFeedHelp(this, control == &m_ButtonAccept   ? kFeedHelpAccept
                              : control == &m_ButtonCancel ? kFeedHelpCancel
                                                           : kFeedHelpDefault);
        return;
    }
    const int32_t row = int32_t(control->m_nUserValue);
    if (row < 0 || row >= GetRowCount())
        return;
    // A check button that gains the focus passes its row to the label list; the description and
    // the arrows are set in the branch for the labels.
    if (control->GetParent() == &m_ListBoxToggle)
    {
        m_ListBoxLabels.SelectItem(row, false);
        SetFocusControl(&m_ListBoxLabels, 0);
    }
    else
    {
        m_LabelDesc.GetText().SetStrRef(row == kRumbleRow ? kFeedRumbleDesc
                                        : row == kGoreRow ? kFeedGoreDesc
                                                          : kFeedModeDescs[m_nSubtitleMode]);
        m_ListBoxToggle.SelectItem(row, false);
        CPanelOptions::PlaceArrows(m_ListBoxToggle, row, m_ArrowLeft, m_ArrowRight);
        SetFocusControl(&m_ListBoxLabels, 0);
    }
    FeedSetFeedHelp(this, kFeedHelpRow);
}

// Comparing m_pFocusControl is enough to tell rows from buttons, because OnFocus puts the focus on
// m_ListBoxLabels for every valid row.
void CPanelOptFeed::OnWrapUp(CGuiControl* control, intptr_t value)
{
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, m_pFocusControl == &m_ListBoxLabels,
                                true, true, value);
}

void CPanelOptFeed::OnWrapDown(CGuiControl* control, intptr_t value)
{
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, m_pFocusControl == &m_ListBoxLabels,
                                true, false, value);
}

// Changes the page alone; the host keeps its options until OnAccept.
void CPanelOptFeed::OnDefault(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    SetCheck(kRumbleRow, true);
    SetCheck(kGoreRow, IsGoreAvailable());
    SetSubtitleMode(kDefaultSubtitles);
}

// Stores nothing, so OnAccept has to write its values before calling this, and the cancel path
// drops them by calling it directly.
void CPanelOptFeed::Leave()
{
    CPanelOptions::FadeHelpBar(this, false);
    CPanelOptions::ClosePage(this, kPanelOptions);
}

void CPanelOptFeed::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // Where gore is not available the option is stored as 0, whatever it was before.
    const int32_t gore = IsGoreAvailable() && IsChecked(kGoreRow) ? 1 : 0;
    GetFrontEndHost().SetOptionFeedback(IsChecked(kRumbleRow) ? 1 : 0, gore, m_nSubtitleMode);
    Leave();
}

void CPanelOptFeed::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(1);
    const COptionSettings options = GetFrontEndHost().GetOptionSettings();
    // The gore option is compared only when its row exists. Without the row IsChecked returns
    // false, and a stored 1 would then raise the discard question although nothing was changed.
    const bool differs = m_nSubtitleMode != options.nSubtitles ||
                         IsChecked(kRumbleRow) != (options.bRumble != 0) ||
                         (GetRowCount() > kGoreRow && IsChecked(kGoreRow) != (options.bGore != 0));
    if (differs)
        CPanelOptions::AskDiscardChanges(this, &CPanelOptFeed::OnDiscardConfirmed);
    else
        Leave();
}

void CPanelOptFeed::OnDiscardConfirmed(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    Leave();
}
