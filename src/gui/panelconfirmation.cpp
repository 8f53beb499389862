/*
 * Builds a message box whose size follows its message and whose buttons end it. Setting a message
 * runs FitToMessage, which measures the text, sizes label and panel, places the buttons beneath
 * and centres the result; each stage reads extents that the stage before has written. The
 * single-button form is not a stored flag but Cancel's visibility, which the fitting, the layout
 * and OnCancel all read. The minigame and cancel-script fields wait until an answer arrives, when
 * OnOk or OnCancel closes the box and passes the matching request to the GUI host.
 */
#include "gui/panelconfirmation.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "render/guicursor.h"

#include <algorithm>

CPanelConfirmation::CPanelConfirmation(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_confirmation");
    LoadControl(&m_Message, "LabelConfirmation", true);
    LoadControl(&m_OkButton, "ButtonOk", true);
    LoadControl(&m_CancelButton, "ButtonCancel", true);
    // Both buttons answer to the same three events; Ask later puts its caller's handler on OK for
    // the events it is given.
    for (int32_t event : {5, 9, 41})
    {
        m_OkButton.SetEventHandler(event, this, &CPanelConfirmation::OnOk);
        m_CancelButton.SetEventHandler(event, this, &CPanelConfirmation::OnCancel);
    }
    EndLoadFromLayout();
    // Cancel starts with the focus, so a confirm on an untouched question declines it.
    // SetSingleButton moves the focus to OK when it hides Cancel.
    SetFocusControl(&m_CancelButton, 0);
    ShowGuiCursor();
}

CPanelConfirmation::~CPanelConfirmation()
{
    // The pause goes first, so the game resumes when this was its last token.
    m_pPause.reset();
}

void CPanelConfirmation::SetMessageStrRef(int32_t strRef)
{
    m_Message.GetText().SetStrRef(strRef);
    FitToMessage();
    // The talk table's tokens of the text are expanded once more for gender 0, as the original fetch did.
    if (g_pQorBase && g_pQorBase->GetTlkTable())
    {
        CQorTlkTable* table = g_pQorBase->GetTlkTable();
        CQorString discarded;
        table->FetchString(discarded, strRef, 1, 0);
    }
}

void CPanelConfirmation::SetMessageText(const CQorString& text)
{
    m_Message.GetText().SetText(text);
    FitToMessage();
}

// Only the buttons are placed anew here; the panel keeps its width. Ask therefore sets the form
// before the message, so that FitToMessage counts the right buttons.
void CPanelConfirmation::SetSingleButton(int32_t single)
{
    if ((single != 0) == (GetSingleButton() != 0))
        return;
    if (single)
    {
        m_CancelButton.SetVisible(false);
        if (GetFocusControl() == &m_CancelButton)
            SetFocusControl(&m_OkButton, 0);
    }
    else
    {
        m_CancelButton.SetVisible(true);
    }
    LayoutButtons();
}

// A second call keeps the token already held; the destructor gives it up.
void CPanelConfirmation::HoldGamePause()
{
    if (!m_pPause)
        m_pPause = HoldPauseToken();
}

// Nothing starts here: the flag makes OnOk start the encounter, and OnCancel may use the two
// names.
void CPanelConfirmation::SetMGEncounter(int32_t row, const CQorString& area, const CQorString& waypoint)
{
    m_nMGRow = row;
    m_sMGArea = area;
    m_sMGTag = waypoint;
    m_bMGEncounterPending = 1;
}

void CPanelConfirmation::SetButtonStrRefs(int32_t ok, int32_t cancel)
{
    m_OkButton.GetText().SetStrRef(ok);
    m_CancelButton.GetText().SetStrRef(cancel);
}

void CPanelConfirmation::FitToMessage()
{
    CGuiText& text = m_Message.GetText();
    // Lines are added until the text fits 400 units; a line more that no longer narrows the text (a single
    // word wider than 400) ends the search instead of looping for ever.
    int32_t width = text.GetTextWidth(1);
    // With widths of 900, 460 and 310 for one, two and three lines, the loop ends at 310.
    for (int32_t lines = 2; width > 400 && lines <= 512; ++lines)
    {
        const int32_t next = text.GetTextWidth(lines);
        if (next >= width)
            break;
        width = next;
    }
    CGuiRect label = m_Message.GetExtent();
    // The label takes the chosen width before its height is asked for, because the height follows
    // from how the text wraps.
    m_Message.SetExtent({label.left, label.top, width, label.height});
    const int32_t height = text.GetTextHeight(-1);
    m_Message.SetExtent({label.left, label.top, width + 10, height + 10});
    const int32_t dimension = GetBackground().GetProps().GetDimension();
    int32_t minimum = m_OkButton.GetExtent().width + 4 * dimension;
    if (m_CancelButton.IsVisible())
        minimum += m_CancelButton.GetExtent().width;
    // With a 310-unit label, a border of 10 and two 100-unit buttons the choice is between 350 and
    // 240, so the panel is 350 wide and the label moves to 20.
    const int32_t panelWidth = std::max(m_Message.GetExtent().width + 40, minimum);
    const CGuiRect& extent = GetExtent();
    SetExtent({extent.left, extent.top, panelWidth, extent.height});
    const CGuiRect fitted = m_Message.GetExtent();
    m_Message.SetExtent({(panelWidth - fitted.width) / 2, fitted.top, fitted.width, fitted.height});
    LayoutButtons();
    const CGuiRect& ok = m_OkButton.GetExtent();
    SetExtent({GetExtent().left, GetExtent().top, panelWidth, ok.top + ok.height + 20});
    CenterOnScreen();
}

void CPanelConfirmation::LayoutButtons()
{
    const CGuiRect& label = m_Message.GetExtent();
    const int32_t y = label.top + label.height + 10;
    const CGuiRect ok = m_OkButton.GetExtent();
    const CGuiRect cancel = m_CancelButton.GetExtent();
    const int32_t panelWidth = GetExtent().width;
    if (m_CancelButton.IsVisible())
    {
        // Three equal gaps: a 350-unit panel with two 100-unit buttons gives 50, so OK starts at
        // 50 and Cancel at 200.
        const int32_t gap = (panelWidth - cancel.width - ok.width) / 3;
        m_OkButton.SetExtent({gap, y, ok.width, ok.height});
        m_CancelButton.SetExtent({ok.width + 2 * gap, y, cancel.width, cancel.height});
    }
    else
    {
        m_OkButton.SetExtent({(panelWidth - ok.width) / 2, y, ok.width, ok.height});
    }
}

void CPanelConfirmation::CenterOnScreen()
{
    const CGuiRect& r = GetExtent();
    SetExtent({(640 - r.width) / 2, (480 - r.height) / 2, r.width, r.height});
}

void CPanelConfirmation::CloseBox()
{
    CGuiPanelManager* manager = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    if (!manager)
        return;
    manager->DeletePanel(kPanelConfirmation);
    manager->DeletePanel(kPanelStatic);
}

void CPanelConfirmation::OnOk(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1 || control != &m_OkButton)
        return;
    CloseBox();
    if (m_bMGEncounterPending)
        if (IGuiHost* host = GetGuiHost())
            host->StartMiniGameEncounter(m_nMGRow, m_sMGArea.CStr(), m_sMGTag.CStr());
}

// At most one follow-up runs, tried in the order script, trigger, area names; the names count only
// when both are set. In the one-button form a cancel event does nothing.
void CPanelConfirmation::OnCancel(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1 || GetSingleButton())
        return;
    CloseBox();
    IGuiHost* host = GetGuiHost();
    if (!host)
        return;
    if (m_CancelScript.IsValid())
    {
        host->RunScript(m_CancelScript.CStr());
        return;
    }
    if (m_nMGTrigger != 0xFFFFFFFFu)
    {
        host->RetryAreaTransition(m_nMGTrigger);
        return;
    }
    if (!m_sMGArea.IsEmpty() && !m_sMGTag.IsEmpty())
        host->SetPendingAreaNames(m_sMGArea.LowerCase().CStr(), m_sMGTag.LowerCase().CStr());
}
