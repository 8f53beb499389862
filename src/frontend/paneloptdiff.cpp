/*
 * Edits two difficulty values in m_aValues and writes them to the front-end host only when Accept
 * goes through. The constructor loads and limits the stored values, Step wraps and shows them, and
 * OnFocus keeps the label and value lists on the same row. Combat value 3 can be looked at but not
 * taken: Step dims Accept on it, and OnAccept answers with a message while m_fAcceptTarget says
 * dimmed. In a game that already runs as Vesk Master, stepping, Default and Accept are refused
 * with a message, and Cancel remains the way out.
 */
#include "frontend/paneloptdiff.h"

#include "frontend/frontendhost.h"
#include "frontend/paneloptions.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"

#include <algorithm>

namespace
{

constexpr int32_t kDiffRowStrRefs[2] = {155, 164};
// Both rows share these names; the minigame row uses the first three, so its values must stay
// within 0..2.
constexpr int32_t kDiffValueNames[4] = {160, 161, 162, 130201};
constexpr int32_t kDiffCombatDescs[4] = {111492, 111493, 111494, 130202};
constexpr int32_t kDiffMinigameDescs[3] = {111495, 111496, 111497};
constexpr int32_t kDiffHelpAccept = 130114;
constexpr int32_t kDiffHelpCancel = 130084;
constexpr int32_t kDiffHelpDefault = 130094;
constexpr int32_t kDiffHelpRow = 130116;
constexpr int32_t kDiffDefaultValue = 1;

int32_t DiffCountOf(int32_t row)
{
    return row == CPanelOptDiff::kCombatRow ? 4 : 3;
}

void DiffSetHelp(CGuiPanel* panel, int32_t strRef)
{
    if (CGuiPanelManager* panels = PanelsOf(panel))
        panels->SetHelpStrRef(strRef);
}

} // namespace

CPanelOptDiff::CPanelOptDiff(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("kyv_opt_diff");
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_ArrowLeft, "ArrowLeft", true);
    LoadControl(&m_ArrowRight, "ArrowRight", true);
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_ListBoxLabels, "ListBoxLabels", true);
    LoadControl(&m_ListBoxDiff, "ListBoxDiff", true);
    LoadControl(&m_LabelDesc, "LabelDesc", true);
    LoadControl(&m_LabelLegend, "LabelLegend", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelOptDiff::OnAccept);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelOptDiff::OnCancel);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelOptDiff::OnDefault);
    }
    for (int32_t event : {6, 7, 37})
        AddEventHandler(event, this, &CPanelOptDiff::OnCancel);
    AddEventHandler(11, this, &CPanelOptDiff::OnDefault);
    m_ArrowLeft.SetEventHandler(41, this, &CPanelOptDiff::OnStepLeft);
    m_ArrowRight.SetEventHandler(41, this, &CPanelOptDiff::OnStepRight);
    AddEventHandler(18, this, &CPanelOptDiff::OnStepLeft);
    AddEventHandler(22, this, &CPanelOptDiff::OnStepRight);
    AddEventHandler(34, this, &CPanelOptDiff::OnWheel);
    AddEventHandler(25, this, &CPanelOptDiff::OnWrapUp);
    AddEventHandler(13, this, &CPanelOptDiff::OnWrapDown);
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
    {
        button->SetEventHandler(29, this, &CPanelOptDiff::OnFocus);
        button->SetEventHandler(30, this, &CPanelOptDiff::OnNothing);
    }
    EndLoadFromLayout();

    CPanelOptions::PrepareArrow(m_ArrowLeft);
    CPanelOptions::PrepareArrow(m_ArrowRight);
    m_ListBoxLabels.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    m_ListBoxDiff.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    CPanelOptions::FadeHelpBar(this, true);

    CFrontEndHost& host = GetFrontEndHost();
    const bool master = host.IsVeskMasterGame();
    // This also sets m_fAcceptTarget, so IsAcceptDimmed is true from the moment the page opens in
    // such a game.
    if (master)
        FadeButtons(kDimmed, true);
    const COptionSettings options = host.GetOptionSettings();
    // A combat value outside 0..3 becomes 1 rather than the nearest end: clamping a 7 would give
    // 3, which is Vesk Master. From here on m_aValues can index the name and description arrays
    // without a further check.
    m_aValues[kCombatRow] = options.nCombatDifficulty >= 0 && options.nCombatDifficulty <= 3
                                ? options.nCombatDifficulty
                                : kDiffDefaultValue;
    // A stored minigame difficulty above the page's values shows as the highest.
    m_aValues[kMinigameRow] = std::clamp(options.nMinigameDifficulty, 0, 2);

    std::vector<CGuiControl*> labels;
    std::vector<CGuiControl*> values;
    for (int32_t row = 0; row < 2; ++row)
    {
        CGuiHilightLabel* label = CPanelOptions::MakeRowLabel(m_ListBoxLabels, kDiffRowStrRefs[row]);
        CGuiLabel* value = CPanelOptions::MakeValueLabel(m_ListBoxDiff);
        value->GetText().SetStrRef(kDiffValueNames[m_aValues[row]]);
        // The combat text is dimmed when exactly one of the two holds: value 3 in an ordinary
        // game, or a lower value in a Vesk Master game. A 3 in a Vesk Master game keeps its full
        // strength.
        if (row == kCombatRow && ((m_aValues[row] == kVeskMaster) != master))
            value->GetText().SetAlpha(kDimmed);
        label->m_nUserValue = row;
        value->m_nUserValue = row;
        label->SetEventHandler(29, this, &CPanelOptDiff::OnFocus);
        value->SetEventHandler(29, this, &CPanelOptDiff::OnFocus);
        labels.push_back(label);
        values.push_back(value);
    }
    m_ListBoxLabels.AddControls(labels, true, false, false, false);
    m_ListBoxDiff.AddControls(values, true, false, false, false);
    m_ListBoxLabels.SelectItem(0, false);
    SetFocusControl(&m_ListBoxLabels, 0);
}

CPanelOptDiff::~CPanelOptDiff()
{
    m_pPause.reset();
}

int32_t CPanelOptDiff::GetValue(int32_t row) const
{
    return row == kCombatRow || row == kMinigameRow ? m_aValues[row] : -1;
}

CGuiLabel* CPanelOptDiff::GetValueLabel(int32_t row) const
{
    CGuiControl* item = m_ListBoxDiff.GetItem(row);
    return item ? item->AsLabel() : nullptr;
}

// Any row but the combat one gets a minigame text, with the value clamped to 0..2. Combat value 3
// has three outcomes: with manual saves present the text depends on whether the game already runs
// at Vesk Master, and without them the ordinary fourth description is used.
int32_t CPanelOptDiff::DescriptionOf(int32_t row, int32_t value) const
{
    if (row != kCombatRow)
        return kDiffMinigameDescs[std::clamp(value, 0, 2)];
    CFrontEndHost& host = GetFrontEndHost();
    if (value == kVeskMaster && host.ManualSavesExist())
        return host.IsVeskMasterGame() ? kVeskMasterStrRef : kVeskMasterSavedStrRef;
    return kDiffCombatDescs[std::clamp(value, 0, 3)];
}

// The fade starts from the opposite end: towards 0.3 it runs from 1.0, and towards 1.0 from 0.3. A
// second call with the same target would start the same fade over, so Step asks IsAcceptDimmed
// first. m_fAcceptTarget holds the target and not the current alpha, so IsAcceptDimmed changes at
// once while the fade still runs.
void CPanelOptDiff::FadeButtons(float to, bool withDefault)
{
    const float from = to < 1.0f ? 1.0f : kDimmed;
    m_ButtonAccept.GetText().GetScheduler().AddAlphaFade(from, to, 0.05f, 0.5f, 0.0f, 0);
    if (withDefault)
        m_ButtonDefault.GetText().GetScheduler().AddAlphaFade(from, to, 0.05f, 0.5f, 0.0f, 0);
    m_fAcceptTarget = to;
}

void CPanelOptDiff::Step(int32_t delta, int32_t row)
{
    if (row != kCombatRow && row != kMinigameRow)
        return;
    const int32_t n = DiffCountOf(row);
    // Adding n keeps the operand from going negative on a step of -1: combat 0 gives (0 + 4 - 1) %
    // 4 = 3, and minigame 2 stepped right gives (2 + 3 + 1) % 3 = 0.
    const int32_t value = (m_aValues[row] + n + delta) % n;
    m_aValues[row] = value;
    CGuiLabel* label = GetValueLabel(row);
    if (label)
        label->GetText().SetStrRef(kDiffValueNames[value]);
    m_LabelDesc.GetText().SetStrRef(row == kCombatRow ? kDiffCombatDescs[value] : kDiffMinigameDescs[value]);
    if (row != kCombatRow)
        return;
    CFrontEndHost& host = GetFrontEndHost();
    const bool master = host.IsVeskMasterGame();
    if (value == kVeskMaster)
    {
        if (label)
            label->GetText().SetAlpha(kDimmed);
        // Default is left bright, because OnDefault still works in an ordinary game and brings
        // Accept back through Step(0, kCombatRow).
        if (!IsAcceptDimmed())
            FadeButtons(kDimmed, false);
        m_LabelDesc.GetText().SetStrRef(master                    ? kVeskMasterStrRef
                                        : host.ManualSavesExist() ? kVeskMasterSavedStrRef
                                                                  : kDiffCombatDescs[kVeskMaster]);
    }
    else if (master)
    {
        if (label)
            label->GetText().SetAlpha(kDimmed);
        if (!IsAcceptDimmed())
            FadeButtons(kDimmed, true);
    }
    else
    {
        if (label)
            label->GetText().SetAlpha(1.0f);
        if (IsAcceptDimmed())
            FadeButtons(1.0f, false);
    }
}

// Takes -1 directly and other values through IsStepPress, but turns 1 away in any case, since that
// is the step to the right. These tests come before the message, so a Vesk Master game answers
// only a step that would otherwise count.
void CPanelOptDiff::OnStepLeft(CGuiControl* control, intptr_t value)
{
    if ((value != -1 && !CPanelOptions::IsStepPress(value)) || value == 1 ||
        m_pFocusControl != &m_ListBoxLabels)
        return;
    if (GetFrontEndHost().IsVeskMasterGame())
    {
        CPanelOptions::ShowMessage(this, kVeskMasterStrRef);
        return;
    }
    Step(-1, m_ListBoxLabels.GetSelection());
}

void CPanelOptDiff::OnStepRight(CGuiControl* control, intptr_t value)
{
    if (!CPanelOptions::IsStepPress(value) || value == -1 || m_pFocusControl != &m_ListBoxLabels)
        return;
    if (GetFrontEndHost().IsVeskMasterGame())
    {
        CPanelOptions::ShowMessage(this, kVeskMasterStrRef);
        return;
    }
    Step(1, m_ListBoxLabels.GetSelection());
}

// A wheel value of zero goes left along with the negative ones. The value is passed on unchanged,
// so IsStepPress in the step handlers still has its say.
void CPanelOptDiff::OnWheel(CGuiControl* control, intptr_t value)
{
    CGuiMouse* mouse = AsGuiMouse(value);
    if (!mouse)
        return;
    if (mouse->wheel <= 0)
        OnStepLeft(control, value);
    else
        OnStepRight(control, value);
}

void CPanelOptDiff::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control)
        return;
    if (control == &m_ButtonAccept || control == &m_ButtonCancel || control == &m_ButtonDefault)
    {
        m_LabelDesc.GetText().SetText(CQorString());
        m_ArrowLeft.SetVisible(false);
        m_ArrowRight.SetVisible(false);
        m_ListBoxDiff.SelectItem(-1, false);
        DiffSetHelp(this, control == &m_ButtonAccept   ? kDiffHelpAccept
                          : control == &m_ButtonCancel ? kDiffHelpCancel
                                                       : kDiffHelpDefault);
        return;
    }
    const int32_t row = int32_t(control->m_nUserValue);
    if (row != kCombatRow && row != kMinigameRow)
        return;
    // The list that did not receive the focus is brought to the same scroll position and row:
    // entering row 1 of m_ListBoxDiff scrolls m_ListBoxLabels and selects row 1 there. Without
    // this a name and its value could drift apart.
    CGuiListBox& other = control->GetParent() == &m_ListBoxDiff ? m_ListBoxLabels : m_ListBoxDiff;
    other.SetTopItem(control->GetParent() == &m_ListBoxDiff ? m_ListBoxDiff.GetTopItem()
                                                            : m_ListBoxLabels.GetTopItem(),
                     true);
    other.SelectItem(row, false);
    m_LabelDesc.GetText().SetStrRef(DescriptionOf(row, m_aValues[row]));
    CPanelOptions::PlaceArrows(m_ListBoxDiff, row, m_ArrowLeft, m_ArrowRight);
    // The step handlers insist on the focus being on m_ListBoxLabels, so it goes there even when a
    // value was entered.
    SetFocusControl(&m_ListBoxLabels, 0);
    DiffSetHelp(this, kDiffHelpRow);
}

// An event counts as coming from a row if its control sits inside a list box or is the label list
// itself.
void CPanelOptDiff::OnWrapUp(CGuiControl* control, intptr_t value)
{
    const bool onRow = control && control->GetParent() && control->GetParent()->AsListBox();
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, onRow || control == &m_ListBoxLabels,
                                true, true, value);
}

void CPanelOptDiff::OnWrapDown(CGuiControl* control, intptr_t value)
{
    const bool onRow = control && control->GetParent() && control->GetParent()->AsListBox();
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, onRow || control == &m_ListBoxLabels,
                                true, false, value);
}

void CPanelOptDiff::OnDefault(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (GetFrontEndHost().IsVeskMasterGame())
    {
        CPanelOptions::ShowMessage(this, kVeskMasterStrRef);
        return;
    }
    m_aValues[kCombatRow] = kDiffDefaultValue;
    m_aValues[kMinigameRow] = kDiffDefaultValue;
    // A delta of 0 leaves the values as set and refreshes the texts; for combat it also lifts the
    // dimming of Accept. Each call writes m_LabelDesc, so the minigame text stands there after the
    // second one, and the lines below restore the description of the selected row. A selection of
    // -1 is raised to row 0.
    Step(0, kCombatRow);
    Step(0, kMinigameRow);
    const int32_t row = std::max(0, m_ListBoxLabels.GetSelection());
    m_LabelDesc.GetText().SetStrRef(DescriptionOf(row, m_aValues[row]));
}

void CPanelOptDiff::Leave()
{
    CPanelOptions::FadeHelpBar(this, false);
    CPanelOptions::ClosePage(this, kPanelOptions);
}

void CPanelOptDiff::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CFrontEndHost& host = GetFrontEndHost();
    if (host.IsVeskMasterGame())
    {
        CPanelOptions::ShowMessage(this, kVeskMasterStrRef);
        return;
    }
    // The page stays open after the message, so another level can still be chosen.
    if (IsAcceptDimmed())
    {
        CPanelOptions::ShowMessage(this, host.ManualSavesExist() ? kAcceptSavedStrRef : kAcceptStrRef);
        return;
    }
    // A 3 reached by stepping was stopped above, but a 3 loaded by the constructor in an ordinary
    // game leaves Accept undimmed and gets this far. It is not written back; the minigame value
    // still is.
    if (m_aValues[kCombatRow] != kVeskMaster)
    {
        host.SetMinCombatDifficulty(m_aValues[kCombatRow]);
        host.SetCombatDifficulty(m_aValues[kCombatRow]);
    }
    host.SetMinigameDifficulty(m_aValues[kMinigameRow]);
    Leave();
}

void CPanelOptDiff::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(1);
    const COptionSettings options = GetFrontEndHost().GetOptionSettings();
    const int32_t combat = m_aValues[kCombatRow];
    // Combat value 3 does not count as a change, since Accept would not store it: with 1 stored, 3
    // shown and the minigame value untouched, the page closes without a question.
    const bool differs = (combat != options.nCombatDifficulty && combat != kVeskMaster) ||
                         m_aValues[kMinigameRow] != options.nMinigameDifficulty;
    if (differs)
        CPanelOptions::AskDiscardChanges(this, &CPanelOptDiff::OnDiscardConfirmed);
    else
        Leave();
}

void CPanelOptDiff::OnDiscardConfirmed(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    Leave();
}
