/*
 * Connects the movie player to the running game through a table of callbacks, and the loading
 * screen's player to the render system through a small adapter. The callbacks keep no state of
 * their own: when called, they look up the application, campaign, options or loading screen
 * through the globals. Those lookups are null-checked and have fallback answers, so the table can
 * be installed before the objects behind it exist.
 */
#include "app/moviehost.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/inputstaterequest.h"
#include "combat/rumblemanager.h"
#include "creatures/playercreature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "platform/win32/window.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/rendersystem.h"
#include "sound/qormovieplayer.h"

namespace
{

CPlayerCreature* MovieHostPlayer()
{
    return g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
}

// The movie-state record: Start in the first control, the confirm and cancel buttons in the second, and a
// left click in either where nothing else set it (CXbInput::kMoviePointerClick).
void ReadMovieControls(int32_t* first, int32_t* second, int32_t* pointerClick)
{
    *pointerClick = CXbInput::kMoviePointerClick;
    *first = 0;
    *second = 0;
    // The outputs are filled in before this lookup, so without a table the caller still gets the
    // click code and two controls at 0.
    CInputControlTable* table = g_pAppBase ? g_pAppBase->m_Input.GetMovieInput() : nullptr;
    if (!table)
        return;
    *first = table->GetRecord(0).nValue;
    *second = table->GetRecord(1).nValue;
}

// Key or mouse-button messages waiting in the window's queue (the movie loop may run before the main
// loop takes them), as the system's input-state query reports them.
bool InputMessagesPending()
{
    constexpr UINT kLastKeyMessage = 0x0108;
    MSG message;
    // PM_NOREMOVE leaves the messages queued for the main loop's pump. The mouse range starts at
    // WM_LBUTTONDOWN, one above WM_MOUSEMOVE, so merely moving the mouse does not count as input.
    return PeekMessageA(&message, nullptr, WM_KEYDOWN, kLastKeyMessage, PM_NOREMOVE) ||
           PeekMessageA(&message, nullptr, WM_LBUTTONDOWN, WM_MOUSEWHEEL, PM_NOREMOVE);
}

// Polls the devices; true when a port delivered input or input is pending.
bool PollMovieInput()
{
    if (!g_pAppBase)
        return false;
    // The devices are polled first on every call; the queue is looked at only when PollDevices
    // returns 0.
    return g_pAppBase->m_Input.PollDevices() != 0 || InputMessagesPending();
}

CPanelLoadingScreen* LoadingScreen()
{
    return g_pAppBase && g_pAppBase->m_pGuiManager
               ? g_pAppBase->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen)
               : nullptr;
}

// The loading screen's player behind the render system's movie interface.
class CLoadingScreenMovie : public IEngineMoviePlayer
{
public:
    // Borrowed from the loading screen panel and set anew by each LoadingScreenEngineMovie call;
    // the adapter never deletes it.
    CQorMoviePlayer* m_pPlayer = nullptr;

    bool IsPlaying() override { return m_pPlayer && m_pPlayer->IsPlaying(); }
    void Pause() override
    {
        if (m_pPlayer)
            m_pPlayer->Pause();
    }
    void Resume() override
    {
        if (m_pPlayer)
            m_pPlayer->Resume();
    }
};

} // namespace

IEngineMoviePlayer* LoadingScreenEngineMovie()
{
    // One adapter serves all callers, so a later call changes the player behind a pointer returned
    // earlier. Ask again after the panel may have opened or closed instead of keeping the result.
    static CLoadingScreenMovie s_Movie;
    CPanelLoadingScreen* panel = LoadingScreen();
    s_Movie.m_pPlayer = panel ? panel->GetMoviePlayer() : nullptr;
    return s_Movie.m_pPlayer ? &s_Movie : nullptr;
}

void InstallGameMovieHooks()
{
    MoviePlayerHostHooks hooks;
    hooks.resetIdleTimer = [] {
        if (g_pAppBase)
            g_pAppBase->ResetIdleTimer();
    };
    // The token travels as void*, so this cast must name the same class that createInputToken
    // news, or the wrong destructor would run.
    hooks.deleteInputToken = [](void* token) { delete static_cast<CInputStateRequest*>(token); };
    hooks.createInputToken = []() -> void* { return new CInputStateRequest(CInputStateRequest::kMovie); };
    hooks.isQuitRequested = [] { return g_bQuitRequested; };
    hooks.renderDevice = []() -> IDirect3DDevice9* { return g_pRenderSystem ? g_pRenderSystem->GetD3DDevice() : nullptr; };
    hooks.screenSize = [](int* width, int* height) {
        *width = ScreenWidth;
        *height = ScreenHeight;
    };
    hooks.getRenderState = [](D3DRENDERSTATETYPE state) -> DWORD {
        // Answers from the Dx9_State array, not the device. The unsigned compare also turns a
        // negative state into a huge number, so anything outside the array reads as 0.
        return unsigned(state) < unsigned(Dx9_State::kRenderStates) ? Dx9_State::s_renderStates[state] : 0;
    };
    hooks.setRenderState = [](D3DRENDERSTATETYPE state, DWORD value) { SetRenderState(state, value); };
    hooks.setTextureStageState = [](DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        SetTextureStageState(stage, type, value);
    };
    hooks.setSamplerState = [](DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) { SetSamplerState(stage, type, value); };
    // Switching on restores the stored setting and not a plain 1, so effects that are disabled in
    // the setting stay off after a movie.
    hooks.enableFrameBufferEffects = [](bool on) { g_bFrameBufferEffectsOn = on ? g_bFrameBufferEffectsSetting : 0; };
    hooks.checkAndMarkSeen = [](const char* name) {
        return g_pAppBase && g_pAppBase->CheckAndMarkCutsceneSeen(CQorString(name));
    };
    // Without a player creature the appearance is -1, while the gender below falls back to 0.
    hooks.playerAppearance = [] {
        CPlayerCreature* player = MovieHostPlayer();
        return player ? int(player->GetAppearanceType()) : -1;
    };
    hooks.playerGender = [] {
        CPlayerCreature* player = MovieHostPlayer();
        return player ? int(player->GetGender()) : 0;
    };
    // Until the options object exists, movies play at 80 percent.
    hooks.movieVolumePercent = [] {
        return g_pAppBase && g_pAppBase->m_pOptions ? int(g_pAppBase->m_pOptions->m_nMovieVolume) : 80;
    };
    hooks.startRumble = [](const char* movieName) {
        if (g_pAppBase && g_pAppBase->m_pRumble)
            g_pAppBase->m_pRumble->PlayMovieRumble(movieName);
    };
    hooks.stopRumble = [] {
        if (g_pAppBase && g_pAppBase->m_pRumble)
            g_pAppBase->m_pRumble->EndMovieRumble();
    };
    hooks.readMovieControls = ReadMovieControls;
    hooks.pollInput = PollMovieInput;
    hooks.skipAnyMovie = [] { return g_pAppBase && g_pAppBase->m_bAttractMoviePlaying != 0; };
    hooks.loadingScreenPlayer = []() -> CQorMoviePlayer* {
        CPanelLoadingScreen* panel = LoadingScreen();
        return panel ? panel->GetMoviePlayer() : nullptr;
    };
    hooks.showLoadingSubtitle = [](const char* text) {
        if (CPanelLoadingScreen* panel = LoadingScreen())
            panel->SetSubtitle(text);
    };
    InstallMoviePlayerHostHooks(hooks);
}
