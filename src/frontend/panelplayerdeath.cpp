/*
 * Runs the screen shown when the player has died and turns its three buttons into work for the
 * front-end host. The constructor asks the host once for the most recent save, and a later reload
 * uses that stored name. Loading swaps this panel for the load panel, while reloading and quitting
 * raise the loading screen first and then post a request carrying its background and hint. A
 * reload whose slot check fails opens an error box instead and leaves this panel in place.
 */
#include "frontend/panelplayerdeath.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "frontend/frontendhost.h"
#include "frontend/panelloadgame.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

namespace
{
constexpr int32_t kDeathEventConfirm = 5;
constexpr int32_t kDeathEventClick = 41;
constexpr int32_t kDeathEventFocus = 29;

// Gives null when the panel has no manager, so every caller tests the result before using it.
CGuiPanelManager* DeathPanels(const CGuiPanel* panel)
{
    return panel->GetManager() ? panel->GetManager()->GetPanelManager() : nullptr;
}
} // namespace

CPanelPlayerDeath::CPanelPlayerDeath(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_playerdeath");
    LoadControl(&m_LabelDeath, "LabelDeath", true);
    LoadControl(&m_Ldead, "Ldead", true);
    LoadControl(&m_ButtonLoad, "ButtonLoad", true);
    LoadControl(&m_ButtonReload, "ButtonReload", true);
    LoadControl(&m_ButtonQuit, "ButtonQuit", true);
    // Both events lead to the same handler, so a button acts on confirm as well as on a click.
    for (int32_t event : {kDeathEventConfirm, kDeathEventClick})
    {
        m_ButtonLoad.SetEventHandler(event, this, &CPanelPlayerDeath::OnLoad);
        m_ButtonReload.SetEventHandler(event, this, &CPanelPlayerDeath::OnReload);
        m_ButtonQuit.SetEventHandler(event, this, &CPanelPlayerDeath::OnQuit);
    }
    for (CGuiButton* button : {&m_ButtonLoad, &m_ButtonReload, &m_ButtonQuit})
        button->SetEventHandler(kDeathEventFocus, this, &CPanelPlayerDeath::OnFocusHelp);

    CGuiPanelManager* panels = DeathPanels(this);
    if (panels)
        if (CGuiPanel* help = panels->NewPanel(kPanelHelpBar))
            help->GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, 0.5f, 0.0f, 1);
    SetFocusControl(&m_ButtonReload, 0);

    CFrontEndHost& host = GetFrontEndHost();
    // Taken once and kept: OnReload checks and loads exactly this slot without asking the host
    // again. An empty name means there is nothing to reload.
    m_sSaveName = host.UpdateMRUSaveGame();
    if (m_sSaveName.IsEmpty())
    {
        // Without a save the two load buttons dim but still act: the load panel may find one.
        m_ButtonLoad.GetScheduler().AddAlphaFade(1.0f, kNoSaveAlpha, -0.1f, 2.0f, 0.0f, 1);
        m_ButtonReload.GetScheduler().AddAlphaFade(1.0f, kNoSaveAlpha, -0.1f, 2.0f, 0.0f, 1);
    }
    EndLoadFromLayout();
    const int32_t message = host.GetDeathMessageStrRef();
    // At -1 the host has no special message and the label keeps the text it got from the layout.
    if (message != -1)
        m_LabelDeath.GetText().SetStrRef(message);
    SetActive(true);
}

// Tells the buttons apart by address. Another control leaves the current help text alone, and the
// value is ignored, so there is no press test here.
void CPanelPlayerDeath::OnFocusHelp(CGuiControl* control, intptr_t /*value*/)
{
    CGuiPanelManager* panels = DeathPanels(this);
    if (!panels)
        return;
    if (control == &m_ButtonLoad)
        panels->SetHelpStrRef(kLoadHelpStrRef);
    else if (control == &m_ButtonReload)
        panels->SetHelpStrRef(kReloadHelpStrRef);
    else if (control == &m_ButtonQuit)
        panels->SetHelpStrRef(kQuitHelpStrRef);
}

void CPanelPlayerDeath::OnLoad(CGuiControl* /*control*/, intptr_t value)
{
    CGuiPanelManager* panels = DeathPanels(this);
    if (!IsGuiPress(value) || !panels)
        return;
    if (auto* load = panels->NewPanelAs<CPanelLoadGame>(kPanelLoad))
    {
        // Backing out of the load panel brings this panel back.
        load->m_bOpenedInGame = 0;
        load->m_nReturnPanel = kPanelType;
    }
    // This removes the panel whose handler is running, so what follows uses only the local panels
    // pointer and no member.
    panels->DeletePanel(kPanelType);
    panels->StartScreenFade(1, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f);
}

void CPanelPlayerDeath::OpenLoadingScreen(int32_t& backgroundRow, int32_t& hintStrRef)
{
    // Both results start at -1, so a caller has defined values to post even when no loading screen
    // could be made.
    backgroundRow = -1;
    hintStrRef = -1;
    CGuiPanelManager* panels = DeathPanels(this);
    auto* loading = panels ? panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr;
    if (!loading)
        return;
    loading->SetProgressRange(1);
    loading->SetProgress(0);
    loading->SetLoadBackground(kLoadBackgroundRow);
    loading->SetLoadHint(-1, 1);
    // Read back only after the two setters above, because they settle which background and hint
    // the screen shows.
    backgroundRow = loading->m_nBackgroundRow;
    hintStrRef = loading->m_nHint;
}

void CPanelPlayerDeath::OnReload(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CFrontEndHost& host = GetFrontEndHost();
    // The picture and the archive are both read through before anything changes: the archive reader
    // refuses records that would be written outside the working folder.
    const int32_t result = m_sSaveName.IsEmpty() ? 1 : host.CheckSaveSlot(m_sSaveName);
    // Zero is the only result that lets the load go on. A missing save counts as result 1 without
    // the host being asked, so it ends in the same error box.
    if (result != 0)
    {
        CGuiPanelManager* panels = DeathPanels(this);
        if (!panels)
            return;
        // A box left from an earlier attempt goes first, so a second failed reload starts with a
        // new one.
        panels->DeletePanel(kPanelConfirmation);
        auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
        if (!box)
            return;
        // Results 1 to 4 put the slot's name into token 0; any other failure, such as 5 or -1,
        // clears the token so that no older text shows up in the message.
        if (g_pQorBase && g_pQorBase->GetTlkTable())
            g_pQorBase->GetTlkTable()->SetCustomToken(0, result >= 1 && result <= 4 ? m_sSaveName : CQorString());
        box->SetSingleButton(1);
        box->SetMessageStrRef(kSaveErrorStrRef);
        for (int32_t event : {kDeathEventConfirm, kDeathEventClick})
            box->GetOkButton().SetEventHandler(event, this, &CPanelPlayerDeath::CloseErrorBox);
        return;
    }
    CLoadChoice choice;
    choice.m_sSlot = m_sSaveName;
    choice.m_nInputPort = host.GetConfirmPort();
    choice.m_nLoadMovieRow = host.PlayLoadMovie();
    // Fills the last two fields of the request in place, so it has to come before the post.
    // Without a loading screen both are -1 and the load is still requested.
    OpenLoadingScreen(choice.m_nLoadScreenRow, choice.m_nLoadHintStrRef);
    host.PostLoadRequest(choice);
}

void CPanelPlayerDeath::OnQuit(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    int32_t row = -1;
    int32_t hint = -1;
    // Quitting reads no save, so it needs no slot check and goes straight to the loading screen.
    OpenLoadingScreen(row, hint);
    GetFrontEndHost().PostReturnRequest(row, hint, false);
}

// Removes just the error box; the death panel beneath it was never closed, so the player can
// choose again.
void CPanelPlayerDeath::CloseErrorBox(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = DeathPanels(this))
        panels->DeletePanel(kPanelConfirmation);
}
