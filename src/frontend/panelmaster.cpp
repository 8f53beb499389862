/*
 * Lists the manual saves and lets the player carry a character from one of them into a new game.
 * The constructor wires the controls, notes the character panel and its row, then fills the list.
 * A focused row goes to PreviewSave, which shows its values and moves the character panel to
 * match. Accept, or a row itself, leads to ConfirmLoad, whose question runs LoadMaster to post the
 * load request. Cancel puts the noted character row back.
 */
#include "frontend/panelmaster.h"

#include "frontend/frontendhost.h"
#include "frontend/masteralignment.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/savelist.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"

#include <string>
#include <vector>

namespace
{
void ShowMasterNumber(CGuiLabel& label, int64_t n)
{
    label.GetText().SetText(CQorString(std::to_string(n).c_str()));
}

} // namespace

CPanelMaster::CPanelMaster(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_master");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_LabelTitle, "TitleLabel"},   {&m_lInstructions, "lInstructions"}, {&m_lbGames, "lbGames"},
        {&m_bAccept, "bAccept"},         {&m_bCancel, "bCancel"},             {&m_bStyles, "bStyles"},
        {&m_lBody, "lBody"},             {&m_lHealth, "lHealth"},             {&m_lSpirit, "lSpirit"},
        {&m_lChi, "lChi"},               {&m_lMind, "lMind"},                 {&m_lFocus, "lFocus"},
        {&m_lBodyStat, "lBodyStat"},     {&m_lHealthStat, "lHealthStat"},     {&m_lSpiritStat, "lSpiritStat"},
        {&m_lChiStat, "lChiStat"},       {&m_lMindStat, "lMindStat"},         {&m_lFocusStat, "lFocusStat"},
        {&m_lAlignment, "lAlignment"},   {&m_lSilver, "lSilver"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);
    m_lbGames.SetSelectOnClick(true);
    // Focus starts on Accept, so the panel itself takes these two events and passes them on; the
    // list can be moved without being focused.
    AddEventHandler(25, this, &CPanelMaster::OnListUp);
    AddEventHandler(13, this, &CPanelMaster::OnListDown);
    for (int32_t event : {6, 38})
        AddEventHandler(event, this, &CPanelMaster::Cancel);
    for (int32_t event : {5, 41})
    {
        m_bAccept.SetEventHandler(event, this, &CPanelMaster::ConfirmLoad);
        m_bCancel.SetEventHandler(event, this, &CPanelMaster::Cancel);
        m_bStyles.SetEventHandler(event, this, &CPanelMaster::OnNothing);
    }
    for (CGuiButton* button : {&m_bAccept, &m_bCancel, &m_bStyles})
        button->SetEventHandler(29, this, &CPanelMaster::OnFocus);
    m_bStyles.SetVisible(false);
    EndLoadFromLayout();
    m_lbGames.SetVisible(true);

    if (CGuiPanelManager* panels = PanelsOf(this))
        m_pCharSelect = panels->GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    // Read before FillSaveList, because a preview moves the character panel and Cancel needs the
    // row from before that. Without a character panel it is -1, which Cancel takes as nothing to
    // restore.
    m_nCharSelectRow = m_pCharSelect ? m_pCharSelect->GetCurrent() : -1;

    FillSaveList();
    SetFocusControl(&m_bAccept, 0);
}

CPanelMaster::~CPanelMaster()
{
    m_lbGames.ClearItems();
}

void CPanelMaster::FillSaveList()
{
    std::vector<CSaveFolder> folders;
    GetFrontEndHost().ListSaveFolders(folders);
    std::vector<CSaveListItem*> items;
    for (const CSaveFolder& folder : folders)
    {
        // A leading dot drops the directory entries "." and ".." as well as hidden names; what is
        // left must also pass the manual-save test.
        if (folder.m_sName.IsEmpty() || folder.m_sName.CStr()[0] == '.' || !IsMsavSlot(folder.m_sName.CStr()))
            continue;
        CSaveListItem* item = MakeSaveListItem(m_lbGames, folder.m_sName, PackLocalFileTime(folder.m_nCreationTime));
        item->SetEventHandler(29, this, &CPanelMaster::OnPreview);
        // Event 42 on a row asks to load directly, without going through Accept.
        item->SetEventHandler(42, this, &CPanelMaster::ConfirmLoad);
        items.push_back(item);
    }
    // Newest first, as the load panel lists them.
    SortSaveListItems(items, false);
    // Clearing first makes a second call replace the rows instead of adding to them. The vector is
    // copied because one of CSaveListItem* does not convert to one of CGuiControl*.
    m_lbGames.ClearItems();
    m_lbGames.AddControls(std::vector<CGuiControl*>(items.begin(), items.end()), true, false, false, false);
    if (!items.empty())
        m_lbGames.SelectItem(0, false);
}

// A null entry, or one that is not a save row, fails the cast and is ignored. When the values
// cannot be read, a message comes up and both the old numbers and the character row stay as they
// were.
void CPanelMaster::PreviewSave(CGuiControl* entry)
{
    auto* item = dynamic_cast<CSaveListItem*>(entry);
    if (!item || !item->AsButton())
        return;
    CMasterSaveValues values;
    if (!GetFrontEndHost().ReadMasterSaveValues(item->GetFolder(), values))
    {
        ShowMessage(kUnreadableStrRef);
        return;
    }
    ShowValues(values);
    if (m_pCharSelect)
        m_pCharSelect->SelectRowByAppearance(values.nOrigAppearance, 0);
}

void CPanelMaster::ShowValues(const CMasterSaveValues& values)
{
    ShowMasterNumber(m_lBodyStat, values.nBody);
    ShowMasterNumber(m_lHealthStat, values.nHealthBase);
    ShowMasterNumber(m_lSpiritStat, values.nSpirit);
    ShowMasterNumber(m_lChiStat, values.nChiBase);
    ShowMasterNumber(m_lMindStat, values.nMind);
    ShowMasterNumber(m_lFocusStat, values.nFocus);
    m_lAlignment.GetText().SetText(MasterAlignmentText(values.nAlignment));
    m_lSilver.GetText().SetText(FormatTalkTextWithInt(FetchTalkText(kGoldStrRef), values.nGold));
}

void CPanelMaster::ShowMessage(int32_t strRef)
{
    ShowMessageText(FetchTalkText(strRef));
}

void CPanelMaster::ShowMessageText(const CQorString& text)
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
        return;
    box->SetSingleButton(1);
    box->SetMessageText(text);
    for (int32_t event : {5, 9, 41})
        box->GetOkButton().SetEventHandler(event, this, &CPanelMaster::OnCloseBox);
}

void CPanelMaster::OnCloseBox(CGuiControl* control, intptr_t value)
{
    if (IsGuiPress(value))
        if (CGuiPanelManager* panels = PanelsOf(this))
            panels->DeletePanel(kPanelConfirmation);
}

// Nothing is loaded yet: LoadMaster is handed to the question box as the handler of its answer.
void CPanelMaster::ConfirmLoad(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
        return;
    box->Ask(kConfirmStrRef, this, &CPanelMaster::LoadMaster);
}

void CPanelMaster::LoadMaster(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The question is removed before anything can fail, because ShowMessage opens a panel of the
    // same type for its own text.
    CGuiPanelManager* panels = PanelsOf(this);
    if (panels)
        panels->DeletePanel(kPanelConfirmation);
    auto* item = dynamic_cast<CSaveListItem*>(m_lbGames.GetSelectedItem());
    if (!item || !item->AsButton())
    {
        if (GetManager())
            GetManager()->PlaySound(1);
        return;
    }
    if (GetManager())
        GetManager()->PlaySound(0);
    CFrontEndHost& host = GetFrontEndHost();
    // Unpacking comes before the loading screen, so a failure leaves this panel in place with a
    // message, and no request is posted.
    if (!host.UnpackSaveSlot(item->GetFolder()))
    {
        ShowMessage(kUnreadableStrRef);
        return;
    }
    CLoadChoice choice;
    choice.m_sSlot = item->GetFolder();
    choice.m_nInputPort = host.GetConfirmPort();
    choice.m_bMaster = 1;
    auto* loading = panels ? panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr;
    if (loading)
    {
        loading->SetProgressRange(30);
        loading->SetProgress(0);
        loading->SetLoadHint(-1, 1);
        loading->SetLoadBackground(667);
        // The hint was asked for with -1 and the background by group, so the actual choices are
        // read back only after those calls and travel with the request.
        choice.m_nLoadScreenRow = loading->m_nBackgroundRow;
        choice.m_nLoadHintStrRef = loading->m_nHint;
    }
    // This frame shows 0 of 30 before the request goes out, the next one 1 of 30 after it. Without
    // a loading screen the request is still posted, just without a chosen row and hint.
    host.RenderLoadingFrame(0, 0);
    host.PostLoadRequest(choice);
    if (loading)
        loading->SetProgress(1);
    host.RenderLoadingFrame(0, 0);
}

void CPanelMaster::Cancel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (GetManager())
        GetManager()->PlaySound(1);
    // Deleting the panel can destroy this object, so the pointer and the row are copied to locals
    // and no member is used after the call.
    CPanelCharSelect* select = m_pCharSelect;
    const int32_t row = m_nCharSelectRow;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelMaster);
        // The panel the master panel was opened over may have gone meanwhile.
        if (select && panels->GetPanel(kPanelCharacterSelect) != select)
            select = nullptr;
    }
    if (select && row >= 0)
        select->SelectRow(row);
}

void CPanelMaster::OnFocus(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    if (control == &m_bAccept)
        panels->SetHelpStrRef(130256);
    else if (control == &m_bCancel)
        panels->SetHelpStrRef(130257);
    else if (control == &m_bStyles)
        panels->SetHelpStrRef(130258);
}

void CPanelMaster::OnListUp(CGuiControl* control, intptr_t value)
{
    m_lbGames.HandleInputEvent(25, value);
}

void CPanelMaster::OnListDown(CGuiControl* control, intptr_t value)
{
    m_lbGames.HandleInputEvent(13, value);
}
