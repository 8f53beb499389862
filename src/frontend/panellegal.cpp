/*
 * Runs a numbered sequence of start-up steps and removes its own panel at the end. Advance moves
 * m_nStep on and carries out the new step, which starts m_StepTimer; Update calls Advance again
 * when that timer runs out, and OnPress does so early during the legal text. The constructor makes
 * the first Advance call, so the controls have to exist by then. Idle handling in the front end is
 * switched off at the start and back on in the last step.
 */
#include "frontend/panellegal.h"

#include "base/settingsserializer.h"
#include "frontend/frontendhost.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "render/guicursor.h"

namespace
{
// The pending request kind that launches a minigame: the music then starts in its minigame form.
constexpr int32_t kMiniGameRequest = 5;
constexpr float kNextStepDelay = 0.01f;
constexpr float kLegalSeconds = 5.0f;
} // namespace

CPanelLegal::CPanelLegal(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("esrb");
    for (int32_t event : {5, 6, 11, 9, 35})
        AddEventHandler(event, this, &CPanelLegal::OnPress);
    LoadControl(&m_lLegal, "lLegal", true);
    AddControl(&m_lLegal);
    EndLoadFromLayout();

    m_pScrolling = std::make_unique<CGuiScrollingLabel>();
    m_pScrolling->Initialize(m_lLegal.GetExtent(), m_lLegal);
    m_pScrolling->SetViewRect(m_lLegal.GetExtent());
    AddControl(m_pScrolling.get());
    SetFocusControl(m_pScrolling.get(), 0);

    // Matched by SetFrontEndIdle(1) in the end step of Advance.
    GetFrontEndHost().SetFrontEndIdle(0);
    // Either setting skips the movies: the step starts at 8, so the Advance call below goes to 9
    // and shows the legal text.
    if (SettingsSerializer::ReadInt("Render", "NoLogos", 0, true) != 0 ||
        SettingsSerializer::ReadInt("Render", "NoMovies", 0, true) != 0)
        m_nStep = 8;
    HideGuiCursor();
    Advance();
}

CPanelLegal::~CPanelLegal()
{
    ShowGuiCursor();
    // The label is owned here and goes with the members, before the base class destructor runs, so
    // the panel has to drop its pointer first.
    if (m_pScrolling)
        ForgetControl(m_pScrolling.get());
}

void CPanelLegal::Advance()
{
    ++m_nStep;
    // The first two steps do nothing: the first movie follows at once.
    while (m_nStep == 1 || m_nStep == 2)
        ++m_nStep;
    switch (m_nStep)
    {
    case 3:
    case 6:
        PlayLogoMovie("black");
        break;
    case 4:
        PlayLogoMovie("publisher");
        break;
    case 5:
        PlayLogoMovie("Tnlogo");
        break;
    case 7:
        PlayLogoMovie("Kyvmovie");
        break;
    case 8:
        m_StepTimer.Start(kNextStepDelay);
        break;
    case 9:
        ShowLegalText();
        break;
    default:
        break;
    }
    // Reached from step 9, by the timer or a press. The panel's deletion comes last because no
    // member may be used after it.
    if (m_nStep >= kEndStep)
    {
        m_nStep = kEndStep;
        m_StepTimer.Stop();
        m_bSkippable = 0;
        CFrontEndHost& host = GetFrontEndHost();
        host.ResetIdleTimer();
        host.SetFrontEndIdle(1);
        if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
            panels->DeletePanel(kPanelLegal);
    }
}

void CPanelLegal::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    if (m_StepTimer.Expire())
        Advance();
}

void CPanelLegal::OnPress(CGuiControl* control, intptr_t value)
{
    // Presses count only once ShowLegalText has set m_bSkippable, so they cannot jump over a logo
    // step.
    if (value > 0 && m_bSkippable && m_nStep < kEndStep)
        Advance();
}

void CPanelLegal::PlayLogoMovie(const char* movie)
{
    SetBackgroundImage("black");
    m_pScrolling->SetVisible(false);
    m_lLegal.SetVisible(false);
    m_aPlayed.push_back(CQorString(movie));
    CFrontEndHost& host = GetFrontEndHost();
    CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr;
    if (auto* loading = panels ? panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr)
    {
        loading->AddMovie(CResRef(movie));
        loading->m_bSkipHandOver = 0;
        host.SetFrontEndMovie(1);
        host.RenderLoadingFrame(0, 1);
        // Closing the loading screen plays the movie to its end or until it is skipped.
        panels->DeletePanel(kPanelLoadingScreen);
    }
    // Runs even when no loading screen could be made, so the timer still leads to the next step.
    host.SetFrontEndMovie(0);
    m_StepTimer.Start(kNextStepDelay);
}

void CPanelLegal::ShowLegalText()
{
    SetBackgroundImage("black");
    m_pScrolling->SetVisible(false);
    m_lLegal.SetVisible(true);
    m_lLegal.GetText().SetStrRef(kLegalStrRef);
    m_StepTimer.Start(kLegalSeconds);
    m_bSkippable = 1;
    CFrontEndHost& host = GetFrontEndHost();
    host.StartMusic(host.GetPendingRequestKind() == kMiniGameRequest);
}
