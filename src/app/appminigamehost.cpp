/*
 * Answers the minigame's questions and carries its orders to the application object, its options,
 * its input and its GUI. Scores, difficulty, pause state and pad ports are read or written
 * directly through g_pAppBase. Leaving a mission works differently: a request record is built and
 * posted, and the application acts on it only at the end of the frame, so the mission keeps
 * running until then. Without an application object the calls do nothing or return a neutral
 * value.
 */
#include "app/appminigamehost.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/startup.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigamehost.h"
#include "minigame/minigameresult.h"
#include "render/guicursor.h"
#include "screens/panelmgspecials.h"

namespace
{
// Holds no data of its own. Each call looks g_pAppBase and its members up again, so the object can
// be installed early and keeps no pointer that a teardown between games would leave dangling.
class CAppMiniGameHost : public IMiniGameHost
{
public:
    // Without options the answer is -1, which keeps "no score available" apart from a real score
    // of 0.
    int32_t GetHighScore(int32_t mission) override { return Options() ? Options()->GetHighScore(mission) : -1; }
    void RecordHighScore(int32_t mission, int32_t score) override
    {
        if (Options())
            Options()->RecordHighScore(mission, score);
    }
    int32_t GetMinigameDifficulty() override { return Options() ? Options()->GetMinigameDifficulty() : 0; }
    float GetDamageFactor() override { return Options() ? Options()->GetMinigameModifier() : 1.0f; }

    bool IsPaused() override { return g_pAppBase && g_pAppBase->m_bPaused != 0; }
    void SetRequestedPause(bool pause, bool showMenu) override
    {
        if (!g_pAppBase)
            return;
        // Only the wish is stored here. IsPaused reads m_bPaused, which this call leaves alone, so
        // its answer does not change through this call itself.
        g_pAppBase->m_bRequestedPause = pause ? 1 : 0;
        g_pAppBase->m_bRequestedPauseMenu = showMenu ? 1 : 0;
    }
    bool HasPendingRequest() override { return g_pAppBase && g_pAppBase->m_pPendingRequest; }
    void PostFrontEndRequest(int32_t background, int32_t hint) override
    {
        if (!g_pAppBase)
            return;
        // Message 0 and list flag 1: the request opens the minigame list, with no message box.
        auto* request = new CAppRequestReturn(0, 1);
        request->m_nLoadScreenRow = background;
        request->m_nLoadHintStrRef = hint;
        // The application owns the request from here on. A request still pending is freed and
        // replaced, so the last one posted in a frame wins.
        g_pAppBase->SetPendingRequest(request);
    }
    void PostQuitRequest(const CMiniGameResult& result, int32_t background, int32_t hint) override
    {
        if (!g_pAppBase)
            return;
        // Ends the mission, not the program: with the list flag at 0 this return request opens the
        // main menu.
        auto* request = new CAppRequestReturn(0, 0);
        request->m_nLoadScreenRow = background;
        request->m_nLoadHintStrRef = hint;
        request->SetReturnLocation(result);
        g_pAppBase->SetPendingRequest(request);
    }
    void PostReturnRequest(const CMiniGameResult& result, const char* path, int32_t background,
                           int32_t hint) override
    {
        if (!g_pAppBase)
            return;
        // A null path becomes an empty one, which the load refuses as a slot name; the player then
        // lands in the main menu with the load-failed message. The current game mode and active
        // port are passed along so that the loaded game continues with them.
        auto* request = new CAppRequestLoad(CQorString(path ? path : ""), g_nGameMode,
                                            g_pAppBase->m_Input.GetActivePort());
        request->m_nLoadScreenRow = background;
        request->m_nLoadHintStrRef = hint;
        request->SetReturnLocation(result);
        g_pAppBase->SetPendingRequest(request);
    }
    void RequestRelaunch(int32_t mission, uint8_t fromList, const int32_t* carried) override
    {
        // A non-null carried must point to at least three values; null passes -1 for each.
        RequestMiniGameRelaunch(mission, fromList, carried ? carried[0] : -1, carried ? carried[1] : -1,
                                carried ? carried[2] : -1);
    }

    int32_t GetActivePort() override { return g_pAppBase ? g_pAppBase->m_Input.GetActivePort() : 0; }
    // The fallback is -1 rather than 0, because 0 is what GetActivePort falls back to.
    int32_t GetSecondPort() override { return g_pAppBase ? g_pAppBase->m_Input.GetSecondPlayerPort() : -1; }
    void BeginTwoPlayers() override
    {
        if (!g_pAppBase)
            return;
        g_pAppBase->m_Input.ResetSecondPlayerMinigameTable();
        g_pAppBase->m_Input.OpenSecondPlayerPort();
    }
    void EndTwoPlayers() override
    {
        if (g_pAppBase)
            g_pAppBase->m_Input.CloseSecondPlayerPort();
    }
    void ResetActivePort(int32_t port) override
    {
        if (g_pAppBase)
            g_pAppBase->m_Input.ResetActivePort(port, 1);
    }
    int Rumble(int motor, float strength, uint32_t durationMs, int port) override
    {
        return g_pAppBase ? g_pAppBase->m_Input.Rumble(motor, strength, durationMs, port) : 0;
    }

    void StepLoadingScreen() override
    {
        CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
        // With no loading screen open, neither the progress step nor the extra frame happens.
        if (CPanelLoadingScreen* panel = gui ? gui->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr)
        {
            panel->StepProgress();
            RenderLoadingScreenFrame(0, 1);
        }
    }
    void ShowCursor(bool show) override
    {
        if (show)
            ShowGuiCursor();
        else
            HideGuiCursor();
    }
    void UpdateScreenTint() override
    {
        if (g_pAppBase)
            g_pAppBase->UpdateScreenTint();
    }

    void CreateFlightHud() override
    {
        if (CGuiPanelManager* gui = Gui())
            gui->CreateFlightHud();
    }
    CPanelMGSpecials* OpenSpecialsHud(const int32_t* specials, int32_t highScore) override
    {
        CGuiPanelManager* gui = Gui();
        auto* hud = gui ? gui->NewPanelAs<CPanelMGSpecials>(kPanelMiniGameSpecials) : nullptr;
        if (!hud)
            return nullptr;
        // A null list is replaced by -1 in the three slots, so SetSpecials is given an array
        // either way.
        const int32_t none[CPanelMGSpecials::kSlots] = {-1, -1, -1};
        hud->SetSpecials(specials ? specials : none);
        hud->SetHighScore(highScore);
        return hud;
    }
    // The mission keeps the pointer it was given; the GUI may have torn the panel down since.
    void SetSpecialsScore(CPanelMGSpecials* hud, int32_t score) override
    {
        if (IsOpenSpecialsHud(hud))
            hud->SetScore(score);
    }
    void CycleSpecialsHud(CPanelMGSpecials* hud, int32_t step) override
    {
        if (IsOpenSpecialsHud(hud))
            hud->CycleSpecial(step);
    }

private:
    static CGameOptions* Options() { return g_pAppBase ? g_pAppBase->m_pOptions : nullptr; }
    static CGuiPanelManager* Gui() { return g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr; }
    // Compares addresses only and never reads through hud, so a pointer to a panel already
    // destroyed can be passed in. A null hud, as OpenSpecialsHud returns on failure, is turned
    // down as well.
    static bool IsOpenSpecialsHud(const CPanelMGSpecials* hud)
    {
        CGuiPanelManager* gui = Gui();
        return hud != nullptr && gui != nullptr && gui->GetPanel(kPanelMiniGameSpecials) == hud;
    }
};

// Has static lifetime because the minigame side is handed its address, not a copy.
CAppMiniGameHost s_MiniGameHost;
} // namespace

void InstallMiniGameHost()
{
    MiniGameHost::Set(&s_MiniGameHost);
}
