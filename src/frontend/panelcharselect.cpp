/*
 * Takes the player from choosing a character to starting a new game. The select panel pages
 * through the rows it read from the "players" table; a custom record, when there is one, replaces
 * the row's stats and styles but not its name or model. Accepting opens the keyboard, and the
 * accepted name opens the summary panel, filled from the row or the custom record. The summary
 * keeps its numbers in its labels' m_nUserValue, fades the screen out and then posts them as the
 * new game request. The select panel stays open behind the summary, so going back finds the same
 * row selected.
 */
#include "frontend/panelcharselect.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "frontend/frontendhost.h"
#include "frontend/masteralignment.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelcustomstyle.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "frontend/panelmodelview.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelkeyboard.h"
#include "gui/paneltypes.h"
#include "platform/crt/crt.h"
#include "render/engineservices.h"

#include <string>

namespace
{

constexpr int32_t kNameTitleStrRef = 301;
constexpr int32_t kCustomStatDescStrRef = 30279;
constexpr int32_t kCustomDescStrRef = 51696;
constexpr int32_t kMasterDescStrRef = 130648;
constexpr int32_t kCustomBackStrRef = 73131;
// The summary's style description: "<first style title><name>" and "<second style title><name>".
constexpr int32_t kFirstStyleTitleStrRef = 125770;
constexpr int32_t kSecondStyleTitleStrRef = 125771;
// The click areas of the paging arrows on "bNameStr", in panel coordinates.
constexpr int32_t kPreviousFrom = 14, kPreviousTo = 40, kNextFrom = 308, kNextTo = 334;

// Keeps the number beside its text, so that ShowStatBars and StartGame can read it back from the
// label without parsing what is displayed.
void ShowAndKeepNumber(CGuiLabel& label, int32_t n)
{
    label.GetText().SetText(CQorString(std::to_string(n).c_str()));
    label.m_nUserValue = n;
}

// Loads every control before adding any. The list order decides which slot each control takes in
// the panel, so reordering a list moves the controls' places.
void Bind(CGuiPanel& panel, std::initializer_list<std::pair<CGuiControl*, const char*>> controls)
{
    for (const auto& [control, tag] : controls)
        panel.LoadControl(control, tag, true);
    for (const auto& [control, tag] : controls)
        panel.AddControl(control);
}

} // namespace

// ---- Character select

CPanelCharSelect::CPanelCharSelect(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_char_select2");
    Bind(*this, {{&m_ButtonBack, "ButtonBack"},
                 {&m_ButtonAccept, "ButtonAccept"},
                 {&m_ButtonTechnique, "ButtonTechnique"},
                 {&m_ButtonHelp, "ButtonHelp"},
                 {&m_bNameStr, "bNameStr"},
                 {&m_ButtonMaster, "ButtonMaster"},
                 {&m_LabelArrowLeft, "LabelArrowLeft"},
                 {&m_LabelArrowRight, "LabelArrowRight"},
                 {&m_lStyle1, "lStyle1"},
                 {&m_lStyle2, "lStyle2"},
                 {&m_ProgressBody, "ProgressBody"},
                 {&m_ProgressMind, "ProgressMind"},
                 {&m_ProgressSpirit, "ProgressSpirit"},
                 {&m_LabelBodyStat, "LabelBodyStat"},
                 {&m_LabelMindStat, "LabelMindStat"},
                 {&m_LabelSpiritStat, "LabelSpiritStat"},
                 {&m_LabelStatDesc, "LabelStatDesc"},
                 {&m_ListBoxDescStr, "ListBoxDescStr"},
                 {&m_LabelDescStr, "LabelDescStr"}});
    // The description label shows only as the description list's item, never as a panel control.
    // Its slot is emptied rather than removed, so the layout IDs of the other controls keep their places.
    for (CGuiControl*& control : m_aControls)
        if (control == &m_LabelDescStr)
            control = nullptr;
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelCharSelect::OnBack);
    AddEventHandler(20, this, &CPanelCharSelect::OnPrevious);
    AddEventHandler(24, this, &CPanelCharSelect::OnNext);
    AddEventHandler(26, this, &CPanelCharSelect::OnScrollUp);
    AddEventHandler(14, this, &CPanelCharSelect::OnScrollDown);
    AddEventHandler(46, this, &CPanelCharSelect::OnPageUp);
    AddEventHandler(47, this, &CPanelCharSelect::OnPageDown);
    for (int32_t event : {5, 41})
    {
        m_ButtonBack.SetEventHandler(event, this, &CPanelCharSelect::OnBack);
        m_ButtonAccept.SetEventHandler(event, this, &CPanelCharSelect::OnAccept);
        m_ButtonTechnique.SetEventHandler(event, this, &CPanelCharSelect::OnTechnique);
        m_ButtonMaster.SetEventHandler(event, this, &CPanelCharSelect::OnMaster);
        m_ButtonHelp.SetEventHandler(event, this, &CPanelCharSelect::OnHelp);
    }
    // The name button needs its own left handler because the two tests differ: OnNameLeft wants
    // -1, while OnPrevious wants 1. Its right move can share OnNext.
    m_bNameStr.SetEventHandler(18, this, &CPanelCharSelect::OnNameLeft);
    m_bNameStr.SetEventHandler(22, this, &CPanelCharSelect::OnNext);
    m_bNameStr.SetEventHandler(41, this, &CPanelCharSelect::OnNameClick);
    m_bNameStr.SetEventHandler(34, this, &CPanelCharSelect::OnNameWheel);
    m_bNameStr.SetEventHandler(30, this, &CPanelCharSelect::OnNameFocusLost);
    for (CGuiButton* button : {&m_ButtonBack, &m_ButtonAccept, &m_ButtonTechnique, &m_ButtonHelp, &m_bNameStr, &m_ButtonMaster})
        button->SetEventHandler(29, this, &CPanelCharSelect::OnFocus);

    m_ButtonHelp.SetVisible(false);
    // Without manual saves the button is dimmed to 0.3 but stays wired; OnMaster then answers a
    // press with a sound and opens nothing.
    if (!GetFrontEndHost().ManualSavesExist())
        m_ButtonMaster.GetScheduler().AddAlphaFade(1.0f, 0.3f, 0.05f, 0.5f, 0.0f, 1);
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (CGuiPanel* help = panels->GetPanel(kPanelHelpBar))
            help->GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, 0.5f, 0.0f, 1);
    EndLoadFromLayout();
    SetFocusControl(&m_bNameStr, 0);
    LoadCharacterRows();

    int32_t most = -1;
    // The three bars share one maximum, taken from the row with the largest total: stats 5, 3 and
    // 4 give 12 - 4 = 8. With no rows it stays -1, and the bars keep the maximum they already
    // have.
    for (const CCharacterRow& row : m_aRows)
        most = std::max(most, row.nBody + row.nMind + row.nSpirit - 4);
    for (CGuiProgressBar* bar : {&m_ProgressBody, &m_ProgressMind, &m_ProgressSpirit})
    {
        if (most >= 0)
            bar->SetMaxValue(most);
        bar->GetProgressBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kWholeAcross;
        bar->GetBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kWholeAcross;
    }
    // A table that lists no character leaves the panel empty, with nothing to accept.
    if (!m_aRows.empty())
    {
        // Starts on a random row. The check for an empty list must come first, since the remainder
        // by a size of 0 is undefined. CycleRow(0) then fills the controls for that row without
        // moving on.
        m_nCurrent = crt::rand() % int32_t(m_aRows.size());
        CycleRow(0);
    }
    else
        m_ButtonAccept.SetVisible(false);
    GetFrontEndHost().SetFrontEndIdle(0);
    // Until this is set, SetExtent calls reach the base class alone, so loading the layout cannot
    // open the model view early. Applying the current extent again then opens and places the view.
    m_bBuilt = true;
    SetExtent(GetExtent());
    // CycleRow above ran before LayoutModelView had a chance to open the view, so the chosen row
    // is shown on it again here.
    if (m_nCurrent >= 0 && m_nCurrent < int32_t(m_aRows.size()))
        if (CGuiPanelManager* panels = PanelsOf(this))
            if (auto* view = panels->GetPanelAs<CPanelModelView>(kPanelModelView))
                view->ShowCharacterRow(m_aRows[size_t(m_nCurrent)].nRow);
}

// Undoes what the constructor set up: the idle state goes back to 1, and the panel leaves the
// model view before the view is deleted.
CPanelCharSelect::~CPanelCharSelect()
{
    GetFrontEndHost().SetFrontEndIdle(1);
    LeaveModelView(this);
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (panels->GetPanel(kPanelModelView))
            panels->DeletePanel(kPanelModelView);
    // The description label is the list's item but a member of this panel.
    m_ListBoxDescStr.ClearItems();
}

void CPanelCharSelect::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    if (m_bBuilt)
        LayoutModelView();
}

// Works in two passes. The first call finds no view, creates one and pushes this panel; the push
// re-enters through SetExtent, finds the view and places it in the last branch. That is why the
// outer call can return without setting an extent.
void CPanelCharSelect::LayoutModelView()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    auto* view = panels->GetPanelAs<CPanelModelView>(kPanelModelView);
    if (!view)
    {
        view = panels->NewPanelAs<CPanelModelView>(kPanelModelView);
        if (!view)
            return;
        // Pushing re-applies this extent, which comes back here with the view open.
        view->PushClient(this);
        view->SetBackdropImage("ui_cg_backbor");
        return;
    }
    if (view->GetTopClient() == this)
    {
        const CGuiRect own = GetExtent();
        // The view fills the strip to the left of this panel, so its width is the panel's left
        // edge. A panel at left 300 with height 480 gives a view 300 wide and 480 high, starting
        // 16 above the top.
        view->SetExtent(CGuiRect{0, -16, own.left, own.height});
    }
}

// Rebuilds the list from the rows whose column 13 is 1. A list index is therefore not a table row:
// if only rows 1 and 3 are listed, they become indices 0 and 1, and nRow keeps 1 and 3 for the
// model view. A table that fails to load leaves the list empty.
void CPanelCharSelect::LoadCharacterRows()
{
    m_aRows.clear();
    C2DA table(CResRef("players"), 0);
    if (!table.Load2DArray())
        return;
    CFrontEndHost& host = GetFrontEndHost();
    for (int32_t r = 0; r < table.GetRowCount(); ++r)
    {
        int32_t listed = 0;
        if (!table.GetIntByIndex(r, 13, listed) || listed != 1)
            continue;
        CCharacterRow row;
        row.nRow = r;
        table.GetIntByIndex(r, 1, row.nAppearance);
        int32_t female = 0;
        table.GetIntByIndex(r, 12, female);
        row.bFemale = int8_t(female);
        table.GetIntByIndex(r, 2, row.nNameStrRef);
        table.GetIntByIndex(r, 11, row.nDescStrRef);
        int32_t style = -1;
        // The style's name is looked up only when the cell could be read; otherwise the row keeps
        // its default style and name.
        if (table.GetIntByIndex(r, 3, style))
        {
            row.nStyle1 = style;
            row.nStyle1NameStrRef = host.GetStyleNameStrRef(style);
        }
        if (table.GetIntByIndex(r, 4, style))
        {
            row.nStyle2 = style;
            row.nStyle2NameStrRef = host.GetStyleNameStrRef(style);
        }
        table.GetIntByIndex(r, 5, row.nBody);
        table.GetIntByIndex(r, 6, row.nMind);
        table.GetIntByIndex(r, 7, row.nSpirit);
        table.GetIntByIndex(r, 16, row.nStatDescStrRef);
        m_aRows.push_back(row);
    }
}

// Wraps at both ends. With 5 rows, stepping 1 from 4 gives 5 % 5 = 0, and stepping -1 from 0 gives
// -1, because C++ keeps the sign of the remainder, which becomes 4. Any negative result goes to
// the last row, so this suits steps of -1, 0 and 1 but not longer jumps back.
void CPanelCharSelect::CycleRow(int32_t step)
{
    const int32_t count = int32_t(m_aRows.size());
    if (count == 0)
        return;
    int32_t index = (step + m_nCurrent) % count;
    if (index < 0)
        index = count - 1;
    SelectRow(index);
}

// Redraws everything that depends on the selection, and an index out of range changes nothing.
// Each value is picked separately from the custom record or the row, so a new field that the
// custom record can change needs the same choice here and in OnNameAccepted.
void CPanelCharSelect::SelectRow(int32_t index)
{
    if (index < 0 || index >= int32_t(m_aRows.size()))
        return;
    m_nCurrent = index;
    const CCharacterRow& row = m_aRows[size_t(index)];
    CFrontEndHost& host = GetFrontEndHost();
    m_bNameStr.GetText().SetStrRef(row.nNameStrRef);
    m_lStyle1.GetText().SetStrRef(m_pCustom ? host.GetStyleNameStrRef(m_pCustom->nStyleA) : row.nStyle1NameStrRef);
    m_lStyle2.GetText().SetStrRef(m_pCustom ? host.GetStyleNameStrRef(m_pCustom->nStyleB) : row.nStyle2NameStrRef);
    const int32_t body = m_pCustom ? m_pCustom->nBody : row.nBody;
    const int32_t mind = m_pCustom ? m_pCustom->nMind : row.nMind;
    const int32_t spirit = m_pCustom ? m_pCustom->nSpirit : row.nSpirit;
    m_ProgressBody.SetValue(body, 0.25f);
    m_ProgressMind.SetValue(mind, 0.25f);
    m_ProgressSpirit.SetValue(spirit, 0.25f);
    ShowAndKeepNumber(m_LabelBodyStat, body);
    ShowAndKeepNumber(m_LabelMindStat, mind);
    ShowAndKeepNumber(m_LabelSpiritStat, spirit);
    m_LabelStatDesc.GetText().SetStrRef(m_pCustom ? kCustomStatDescStrRef : row.nStatDescStrRef);
    // -1 is no valid row, which sends FillDescription to its text for a custom character.
    FillDescription(m_pCustom ? -1 : index);
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (auto* view = panels->GetPanelAs<CPanelModelView>(kPanelModelView))
            view->ShowCharacterRow(row.nRow);
}

// The first row with this appearance wins, and no match leaves the selection alone. Without force,
// a row that is already current is not selected again, which spares the bars and the model a
// restart.
void CPanelCharSelect::SelectRowByAppearance(int32_t appearance, int32_t force)
{
    for (size_t i = 0; i < m_aRows.size(); ++i)
        if (m_aRows[i].nAppearance == appearance)
        {
            if (int32_t(i) != m_nCurrent || force)
                SelectRow(int32_t(i));
            return;
        }
}

// A custom record with all three stats at 0 is dropped before the redraw, so the row's own stats
// and styles come back. A single stat above 0 is enough to keep it.
void CPanelCharSelect::ReselectCurrent()
{
    if (m_pCustom && m_pCustom->nBody == 0 && m_pCustom->nMind == 0 && m_pCustom->nSpirit == 0)
        m_pCustom.reset();
    SelectRow(m_nCurrent);
}

// The index also carries the special cases: -5 asks for the master text, and any other value
// outside the list gives the custom text. A valid row gives its own description followed by those
// of its two styles.
void CPanelCharSelect::FillDescription(int32_t index)
{
    // The one label is reused for every text, so it has to leave the list before it is added again
    // below.
    m_ListBoxDescStr.ClearItems();
    std::string text;
    if (index == -5)
        text = FetchTalkText(kMasterDescStrRef).CStr();
    else if (index < 0 || index >= int32_t(m_aRows.size()))
        text = FetchTalkText(kCustomDescStrRef).CStr();
    else
    {
        const CCharacterRow& row = m_aRows[size_t(index)];
        CFrontEndHost& host = GetFrontEndHost();
        text = FetchTalkText(row.nDescStrRef).CStr();
        for (int32_t style : {row.nStyle1, row.nStyle2})
        {
            const int32_t desc = host.GetStyleDescStrRef(style);
            // A style without a description is skipped together with its name, so no heading is
            // left standing alone.
            if (desc == 0)
                continue;
            text += "\n\n";
            text += FetchTalkText(host.GetStyleNameStrRef(style)).CStr();
            text += "\n";
            text += FetchTalkText(desc).CStr();
        }
    }
    const CGuiRect list = m_ListBoxDescStr.GetExtent();
    // Room for the scroll bar is taken off whether or not it will show, so the text need not be
    // wrapped again once its height is known. A list 300 wide with a bar of 20 leaves 280.
    const int32_t width = list.width - m_ListBoxDescStr.GetScrollBar().GetExtent().width;
    m_LabelDescStr.SetExtent(CGuiRect{list.left, list.top, width, list.height});
    m_LabelDescStr.GetText().SetText(CQorString(text.c_str()));
    // The height depends on the wrapping, so it is measured at the final width after the text is
    // set, and is at least 1 even for an empty text. The scroll bar appears only when the text is
    // taller than the list: 350 in a list of 200 shows it, exactly 200 does not.
    const int32_t height = std::max(1, m_LabelDescStr.GetText().GetTextHeight(width));
    m_LabelDescStr.SetExtent(CGuiRect{list.left, list.top, width, height});
    m_LabelDescStr.SetVisible(true);
    m_ListBoxDescStr.AddControls({&m_LabelDescStr}, false, false, false, true);
    m_ListBoxDescStr.SetListFlag(CGuiListBox::kScrollBarShown, list.height < height);
}

// Draws nothing while the summary is open. The panel still exists then, and keeps its rows and
// selection for CPanelCharSummary::GoBack.
void CPanelCharSelect::Draw(float frameTime)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels || !panels->GetPanel(kPanelCharacterSummary))
        CGuiPanel::Draw(frameTime);
}

void CPanelCharSelect::OnNameLeft(CGuiControl* control, intptr_t value)
{
    // The name button's left move carries -1.
    if (value == -1)
        PagePrevious();
}

void CPanelCharSelect::OnPrevious(CGuiControl* control, intptr_t value)
{
    if (value == 1)
        PagePrevious();
}

// Shared by OnNameLeft and OnPrevious, which have already tested their different values.
void CPanelCharSelect::PagePrevious()
{
    if (GetManager())
        GetManager()->PlaySound(4);
    CycleRow(-1);
}

void CPanelCharSelect::OnNext(CGuiControl* control, intptr_t value)
{
    if (value != 1)
        return;
    if (GetManager())
        GetManager()->PlaySound(4);
    CycleRow(1);
}

// The click is converted to panel coordinates first, because the arrow areas are given in them.
// Both ends of an area count: x 14 to 40 steps back and 308 to 334 steps on. A click between them,
// say at 100, neither moves nor plays the sound. The height of the click is not tested.
void CPanelCharSelect::OnNameClick(CGuiControl* control, intptr_t value)
{
    CGuiMouse* mouse = AsGuiMouse(value);
    if (!mouse)
        return;
    int32_t x = mouse->x;
    int32_t y = mouse->y;
    GuiToLocalCoords(this, x, y);
    int32_t step = 0;
    if (x >= kPreviousFrom && x <= kPreviousTo)
        step = -1;
    else if (x >= kNextFrom && x <= kNextTo)
        step = 1;
    if (step == 0)
        return;
    if (GetManager())
        GetManager()->PlaySound(4);
    CycleRow(step);
}

void CPanelCharSelect::OnFocus(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels || value <= 0)
        return;
    if (control == &m_bNameStr)
    {
        panels->SetHelpStrRef(130139);
        // The paging arrows pulse while the name, which pages the characters, has the focus.
        for (CGuiLabel* arrow : {&m_LabelArrowLeft, &m_LabelArrowRight})
            arrow->GetBorder().GetProps().SetPulseFlags(true, false, true);
    }
    else if (control == &m_ButtonHelp)
        panels->SetHelpStrRef(130104);
    else if (control == &m_ButtonAccept)
        panels->SetHelpStrRef(130126);
    else if (control == &m_ButtonBack)
        panels->SetHelpStrRef(130088);
    else if (control == &m_ButtonTechnique)
        panels->SetHelpStrRef(130140);
    else if (control == &m_ButtonMaster)
        panels->SetHelpStrRef(130254);
}

// Ends the pulse that OnFocus started. The alpha is written back as well, so that an arrow does
// not stay at whatever faintness the pulse had reached.
void CPanelCharSelect::OnNameFocusLost(CGuiControl* control, intptr_t value)
{
    for (CGuiLabel* arrow : {&m_LabelArrowLeft, &m_LabelArrowRight})
    {
        arrow->GetBorder().GetProps().SetPulseFlags(false, false, false);
        arrow->GetBorder().GetProps().m_fAlpha = 1.0f;
    }
}

void CPanelCharSelect::OnNameWheel(CGuiControl* control, intptr_t value)
{
    // The wheel over the name scrolls the description; the pointer record carries its turn.
    const CGuiMouse* mouse = AsGuiMouse(value);
    if (mouse && mouse->wheel > 0)
        m_ListBoxDescStr.HandleInputEvent(25, 1);
    else
        m_ListBoxDescStr.HandleInputEvent(13, -1);
}

void CPanelCharSelect::OnScrollUp(CGuiControl* control, intptr_t value)
{
    // A value of 1 or 3 scrolls by the same single event, and other values are ignored.
    // OnScrollDown mirrors this with -1 and -3.
    if (value == 1 || value == 3)
        m_ListBoxDescStr.HandleInputEvent(25, 1);
}

void CPanelCharSelect::OnScrollDown(CGuiControl* control, intptr_t value)
{
    if (value == -1 || value == -3)
        m_ListBoxDescStr.HandleInputEvent(13, 1);
}

// The list receives the value unchanged and decides for itself what to do with it; StopEvent then
// ends the handling here.
void CPanelCharSelect::OnPageUp(CGuiControl* control, intptr_t value)
{
    m_ListBoxDescStr.HandleInputEvent(46, value);
    StopEvent();
}

void CPanelCharSelect::OnPageDown(CGuiControl* control, intptr_t value)
{
    m_ListBoxDescStr.HandleInputEvent(47, value);
    StopEvent();
}

void CPanelCharSelect::OnHelp(CGuiControl* control, intptr_t value)
{
    if (IsGuiPress(value))
        FillDescription(kHelpDescription);
}

void CPanelCharSelect::OnBack(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (GetManager())
        GetManager()->PlaySound(1);
    if (!panels)
        return;
    if (CGuiPanel* help = panels->GetPanel(kPanelHelpBar))
        help->GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 0.0f, 1);
    // This deletes the panel whose method is running, so the code after it works from the local
    // panels pointer and touches no member.
    panels->DeletePanel(kPanelCharacterSelect);
    if (auto* menu = panels->NewPanelAs<CPanelMenu>(kPanelMainMenu))
    {
        menu->SetActive(true);
        menu->RestartRoomCamera();
        menu->SetListMode(1, 0.0f);
    }
}

void CPanelCharSelect::OnAccept(CGuiControl* control, intptr_t value)
{
    if (IsGuiPress(value))
        Accept();
}

// The index check also covers an empty list, where m_nCurrent is not a valid row. The two
// callbacks capture this panel and run later, so it must outlive the keyboard's use of them. The
// keyboard starts with the row's own name, even for a custom character.
void CPanelCharSelect::Accept()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels || m_nCurrent < 0 || m_nCurrent >= int32_t(m_aRows.size()))
        return;
    panels->PlaySound(0);
    const CCharacterRow& row = m_aRows[size_t(m_nCurrent)];
    CPanelKeyboard* keyboard = panels->OpenKeyboard(kNameTitleStrRef);
    if (!keyboard)
    {
        QOR_ASSERT("cpanelcharselect: no keyboard");
        return;
    }
    keyboard->SetFemale(row.bFemale == 1);
    keyboard->SetAcceptCallback([this](const CQorString& name) { OnNameAccepted(name); });
    keyboard->SetCancelCallback([this](intptr_t) { OnNameCancelled(); });
    keyboard->SetText(FetchTalkText(row.nNameStrRef));
}

void CPanelCharSelect::OnNameAccepted(const CQorString& name)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    CloseKeyboard(*panels);
    m_sName = name;
    // Opened only once a name has been accepted. It copies what it needs through the setters below
    // and keeps no pointer to the row or the custom record.
    auto* summary = panels->NewPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
    if (!summary || m_nCurrent < 0 || m_nCurrent >= int32_t(m_aRows.size()))
        return;
    const CCharacterRow& row = m_aRows[size_t(m_nCurrent)];
    summary->SetName(name);
    summary->m_nAppearance = row.nAppearance;
    summary->m_bFemale = row.bFemale;
    summary->SetBody(m_pCustom ? m_pCustom->nBody : row.nBody);
    summary->SetMind(m_pCustom ? m_pCustom->nMind : row.nMind);
    summary->SetSpirit(m_pCustom ? m_pCustom->nSpirit : row.nSpirit);
    if (m_pCustom)
        summary->SetStyles(m_pCustom->nStyleB, m_pCustom->nStyleA);
    else
        summary->SetStyles(row.nStyle1, row.nStyle2);
    // Taken from the label, where SelectRow has already chosen between the custom text and the
    // row's.
    summary->SetStatDescStrRef(m_LabelStatDesc.GetText().GetProps().m_nStrRef);
    summary->m_bCustom = m_pCustom ? 1 : 0;
    // Has to come after SetBody, SetMind and SetSpirit, because it reads the numbers those calls
    // stored in the labels.
    summary->ShowStatBars();
}

// With a custom record, cancelling the name returns to the style panel with the same record.
// Without one there is nothing to reopen.
void CPanelCharSelect::OnNameCancelled()
{
    if (!m_pCustom)
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (auto* style = panels->NewPanelAs<CPanelCustomStyle>(kPanelCustomStyle))
            style->SetRecord(m_pCustom.get());
}

void CPanelCharSelect::OnTechnique(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The custom panels are given a plain pointer to this record, which the select panel owns. An
    // existing record is therefore cleared in place and keeps its address; a new one is allocated
    // only when there is none.
    if (m_pCustom)
        *m_pCustom = CCustomCharacter{};
    else
        m_pCustom = std::make_unique<CCustomCharacter>();
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (auto* stats = panels->NewPanelAs<CPanelCustomStats>(kPanelCustomStats))
            stats->SetRecord(m_pCustom.get());
}

void CPanelCharSelect::OnMaster(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    // The saves are checked again at the press and not remembered from the constructor.
    if (panels && GetFrontEndHost().ManualSavesExist())
        panels->NewPanel(kPanelMaster);
    else if (GetManager())
        GetManager()->PlaySound(1);
}

// ---- Character summary

CPanelCharSummary::CPanelCharSummary(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_char_sum");
    Bind(*this, {{&m_LabelName, "LabelName"},
                 {&m_LabelBodyStat, "LabelBodyStat"},
                 {&m_LabelMindStat, "LabelMindStat"},
                 {&m_LabelSpiritStat, "LabelSpiritStat"},
                 {&m_LabelHealthStat, "LabelHealthStat"},
                 {&m_LabelFocusStat, "LabelFocusStat"},
                 {&m_LabelChiStat, "LabelChiStat"},
                 {&m_lStyleHeader1, "lStyleHeader1"},
                 {&m_lStyleHeader2, "lStyleHeader2"},
                 {&m_LabelType, "LabelType"},
                 {&m_LBDesc, "LBDesc"},
                 {&m_ProgBarBody, "ProgBarBody"},
                 {&m_ProgBarMind, "ProgBarMind"},
                 {&m_ProgBarSpirit, "ProgBarSpirit"},
                 {&m_ButtonAccept, "ButtonAccept"},
                 {&m_ButtonBack, "ButtonBack"}});
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelCharSummary::OnAccept);
        m_ButtonBack.SetEventHandler(event, this, &CPanelCharSummary::OnBack);
    }
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelCharSummary::OnBack);
    AddEventHandler(26, this, &CPanelCharSummary::OnScrollUp);
    AddEventHandler(14, this, &CPanelCharSummary::OnScrollDown);
    AddEventHandler(46, this, &CPanelCharSummary::OnPageUp);
    AddEventHandler(47, this, &CPanelCharSummary::OnPageDown);
    m_ButtonAccept.SetEventHandler(29, this, &CPanelCharSummary::OnFocus);
    m_ButtonBack.SetEventHandler(29, this, &CPanelCharSummary::OnFocus);
    SetFocusControl(&m_ButtonAccept, 0);
    EndLoadFromLayout();
    for (CGuiProgressBar* bar : {&m_ProgBarBody, &m_ProgBarMind, &m_ProgBarSpirit})
        bar->GetProgressBorder().GetProps().m_nStyle &= ~CGuiBorderProps::kWholeAcross;
    if (CPanelModelView* view = JoinModelView(this))
        view->PlayStatReaction(3);
}

// The summary only leaves the model view. Deleting it is up to CPanelCharSelect, which still uses
// it after a step back.
CPanelCharSummary::~CPanelCharSummary()
{
    LeaveModelView(this);
}

void CPanelCharSummary::Draw(float frameTime)
{
    // The summary is drawn flat, without the frame-buffer effects the model view behind it may use.
    const int effects = g_bFrameBufferEffectsOn;
    g_bFrameBufferEffectsOn = 0;
    CGuiPanel::Draw(frameTime);
    // Restores the saved value and not a fixed 1, since the effects may have been off already.
    g_bFrameBufferEffectsOn = effects;
}

void CPanelCharSummary::OnFocus(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        if (control == &m_ButtonAccept)
            panels->SetHelpStrRef(130126);
        else if (control == &m_ButtonBack)
            panels->SetHelpStrRef(130127);
    }
}

void CPanelCharSummary::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    PlaceModelView(this);
}

void CPanelCharSummary::SetName(const CQorString& name)
{
    m_LabelName.GetText().SetText(name);
}

// Sets the derived label along with the stat: body 5 gives health (5 + 10) * 10 = 150. SetMind
// does the same for focus and SetSpirit for chi, and StartGame sends the derived numbers too.
void CPanelCharSummary::SetBody(int32_t n)
{
    ShowAndKeepNumber(m_LabelBodyStat, n);
    ShowAndKeepNumber(m_LabelHealthStat, (n + 10) * 10);
}

void CPanelCharSummary::SetMind(int32_t n)
{
    ShowAndKeepNumber(m_LabelMindStat, n);
    ShowAndKeepNumber(m_LabelFocusStat, (n + 10) * 10);
}

void CPanelCharSummary::SetSpirit(int32_t n)
{
    ShowAndKeepNumber(m_LabelSpiritStat, n);
    ShowAndKeepNumber(m_LabelChiStat, (n + 10) * 10);
}

// The style numbers are kept in the headers' m_nUserValue for StartGame. A negative styleA leaves
// both headers as they are and shows an empty description; styleB is not tested.
void CPanelCharSummary::SetStyles(int32_t styleA, int32_t styleB)
{
    CFrontEndHost& host = GetFrontEndHost();
    CQorString description;
    if (styleA >= 0)
    {
        m_lStyleHeader1.GetText().SetStrRef(host.GetStyleNameStrRef(styleA));
        m_lStyleHeader1.m_nUserValue = styleA;
        m_lStyleHeader2.GetText().SetStrRef(host.GetStyleNameStrRef(styleB));
        m_lStyleHeader2.m_nUserValue = styleB;
        description = FetchTalkText(kFirstStyleTitleStrRef) + FetchTalkText(host.GetStyleNameStrRef(styleA)) +
                      "\n" + FetchTalkText(host.GetStyleDescStrRef(styleA)) + "\n\n" +
                      FetchTalkText(kSecondStyleTitleStrRef) +
                      FetchTalkText(host.GetStyleNameStrRef(styleB)) + "\n" +
                      FetchTalkText(host.GetStyleDescStrRef(styleB));
    }
    // The lambda refers to the local description, so it has to run before this method returns.
    m_LBDesc.ShowSingleLabel(
        m_DescLabel, [&](CGuiText& text) { text.SetText(description); },
        "Character summary description has a bad prototype");
}

// The second vertical axis and the page keys scroll the style description, whatever has the focus.
void CPanelCharSummary::OnScrollUp(CGuiControl* control, intptr_t value)
{
    if (value > 0)
        m_LBDesc.HandleInputEvent(25, 1);
}

void CPanelCharSummary::OnScrollDown(CGuiControl* control, intptr_t value)
{
    if (value < 0)
        m_LBDesc.HandleInputEvent(13, 1);
}

void CPanelCharSummary::OnPageUp(CGuiControl* control, intptr_t value)
{
    m_LBDesc.HandleInputEvent(46, value);
    StopEvent();
}

void CPanelCharSummary::OnPageDown(CGuiControl* control, intptr_t value)
{
    m_LBDesc.HandleInputEvent(47, value);
    StopEvent();
}

// The maximum is this character's own total less 4, unlike the select panel, which takes it from
// the largest row: stats 5, 3 and 4 give 8. Each bar is first put at 0 with no delay and then sent
// to its value, so it fills from empty.
void CPanelCharSummary::ShowStatBars()
{
    const int32_t body = int32_t(m_LabelBodyStat.m_nUserValue);
    const int32_t mind = int32_t(m_LabelMindStat.m_nUserValue);
    const int32_t spirit = int32_t(m_LabelSpiritStat.m_nUserValue);
    const int32_t values[3] = {body, mind, spirit};
    CGuiProgressBar* bars[3] = {&m_ProgBarBody, &m_ProgBarMind, &m_ProgBarSpirit};
    for (int i = 0; i < 3; ++i)
    {
        bars[i]->SetMaxValue(body + mind + spirit - 4);
        bars[i]->SetValue(0, 0.0f);
        bars[i]->SetValue(values[i], 1.0f);
    }
}

// Starts the fade but not the game; Update does that when the fade is done. The flag makes further
// presses do nothing in the meantime.
void CPanelCharSummary::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value) || m_bStartRequested)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (GetManager())
        GetManager()->PlaySound(11);
    m_bStartRequested = 1;
    if (panels)
        panels->StartScreenFade(0, 0.0f, kFadeSeconds, 0.0f, 0.0f, 0.0f);
}

void CPanelCharSummary::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    CGuiPanelManager* panels = PanelsOf(this);
    if (m_bStartRequested && panels && panels->IsScreenFadeDone())
    {
        // Cleared first so that the game starts once. StartGame deletes this panel, so nothing
        // that uses a member may follow it.
        m_bStartRequested = 0;
        StartGame();
    }
}

// Finds the load screen by appearance, among all rows and not just the listed ones. The search
// does not stop at a match, so the last one wins: if rows 2 and 6 both match and hold 4 and 7 in
// column 18, the result is 7. A missing table or no match gives 0.
int32_t CPanelCharSummary::GetLoadScreenRow()
{
    C2DA table(CResRef("players"), 0);
    int32_t result = 0;
    if (!table.Load2DArray())
        return result;
    for (int32_t r = 0; r < table.GetRowCount(); ++r)
    {
        int32_t appearance = 0;
        if (table.GetIntByIndex(r, 1, appearance) && appearance == m_nAppearance)
        {
            // Reset at each match, so a value from an earlier match is not carried over when this
            // row's cell cannot be read.
            result = 0;
            table.GetIntByIndex(r, 18, result);
        }
    }
    return result;
}

void CPanelCharSummary::StartGame()
{
    CFrontEndHost& host = GetFrontEndHost();
    CNewGameChoice choice;
    choice.m_nCharacter = m_nAppearance;
    choice.m_nCharacterFlag = uint8_t(m_bFemale & 0xFF);
    choice.m_nInputPort = host.GetConfirmPort();
    choice.m_nLook0 = int32_t(m_LabelBodyStat.m_nUserValue);
    choice.m_nLook1 = int32_t(m_LabelMindStat.m_nUserValue);
    choice.m_nLook2 = int32_t(m_LabelSpiritStat.m_nUserValue);
    choice.m_nHealth = int32_t(m_LabelHealthStat.m_nUserValue);
    choice.m_nFocus = int32_t(m_LabelFocusStat.m_nUserValue);
    choice.m_nChi = int32_t(m_LabelChiStat.m_nUserValue);
    choice.m_sName = m_LabelName.GetText().GetProps().m_sText;
    choice.m_nStyle0 = int32_t(m_lStyleHeader1.m_nUserValue);
    choice.m_nStyle1 = int32_t(m_lStyleHeader2.m_nUserValue);
    CGuiPanelManager* panels = PanelsOf(this);
    // The loading screen is opened before the request is posted, because the background row and
    // the hint it settles on are part of the request. If it cannot be opened, the request keeps
    // its defaults for both.
    if (auto* loading = panels ? panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr)
    {
        loading->SetProgressRange(1);
        loading->SetProgress(0);
        loading->SetBackgroundByRow(GetLoadScreenRow());
        loading->SetLoadHint(-1, 1);
        choice.m_nLoadScreenRow = loading->m_nBackgroundRow;
        choice.m_nLoadHintStrRef = loading->m_nHint;
        loading->PlayLoadMovie(-1, 0);
    }
    host.PostNewGameRequest(choice);
    if (panels)
    {
        // Comes last, after every label has been read and the request posted. Deleting the select
        // panel also closes the model view, through its destructor.
        panels->DeletePanel(kPanelCharacterSummary);
        panels->DeletePanel(kPanelCharacterSelect);
    }
}

// A custom character would be lost by going back, so it is confirmed first, with GoBack as the
// answer's handler. If the box cannot be opened, or the character is not custom, GoBack is called
// directly, with 1 standing for the press it tests for.
void CPanelCharSummary::OnBack(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (m_bCustom && panels)
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->Ask(kCustomBackStrRef, this, &CPanelCharSummary::GoBack);
            return;
        }
    GoBack(control, 1);
}

void CPanelCharSummary::GoBack(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // This panel goes first, so the rest relies on the local pointer alone.
    panels->DeletePanel(kPanelCharacterSummary);
    if (auto* select = panels->GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect))
    {
        // Freed before the reselection; otherwise SelectRow would show the custom stats again in
        // place of the row's own.
        select->FreeCustomRecord();
        select->ReselectCurrent();
    }
    panels->PlaySound(1);
    panels->DeletePanel(kPanelConfirmation);
}
