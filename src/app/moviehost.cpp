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
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/rendersystem.h"
#include "sound/qormovieplayer.h"

namespace
{

CPlayerCreature* Player()
{
    return g_pAppBase && g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
}

// The movie records carry key and button events only (1 a press, -1 a release); no pointer event reaches
// them, so no record value stands for a pointer click.
constexpr int32_t kNoPointerClick = 0x7FFFFFFF;

bool ReadMovieControls(int32_t* first, int32_t* second, int32_t* pointerClick)
{
    *pointerClick = kNoPointerClick;
    *first = 0;
    *second = 0;
    if (!g_pAppBase)
        return false;
    CInputControlTable* table = g_pAppBase->m_Input.GetMovieInput();
    if (!table)
        return false;
    *first = table->GetRecord(0).nValue;
    *second = table->GetRecord(1).nValue;
    return *first != 0 || *second != 0;
}

CPanelLoadingScreen* LoadingScreen()
{
    return g_pAppBase && g_pAppBase->m_pGuiManager
               ? g_pAppBase->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen)
               : nullptr;
}

} // namespace

void InstallGameMovieHooks()
{
    MoviePlayerHostHooks hooks;
    hooks.resetIdleTimer = [] {
        if (g_pAppBase)
            g_pAppBase->ResetIdleTimer();
    };
    hooks.deleteInputToken = [](void* token) { delete static_cast<CInputStateRequest*>(token); };
    hooks.isQuitRequested = [] { return g_bQuitRequested; };
    hooks.renderDevice = []() -> IDirect3DDevice9* { return g_pRenderSystem ? g_pRenderSystem->GetD3DDevice() : nullptr; };
    hooks.screenSize = [](int* width, int* height) {
        *width = ScreenWidth;
        *height = ScreenHeight;
    };
    hooks.getRenderState = [](D3DRENDERSTATETYPE state) -> DWORD {
        return unsigned(state) < unsigned(Dx9_State::kRenderStates) ? Dx9_State::s_renderStates[state] : 0;
    };
    hooks.setRenderState = [](D3DRENDERSTATETYPE state, DWORD value) { SetRenderState(state, value); };
    hooks.setTextureStageState = [](DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        SetTextureStageState(stage, type, value);
    };
    hooks.setSamplerState = [](DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) { SetSamplerState(stage, type, value); };
    hooks.enableFrameBufferEffects = [](bool on) { g_bFrameBufferEffectsOn = on ? g_bFrameBufferEffectsSetting : 0; };
    hooks.checkAndMarkSeen = [](const char* name) {
        return g_pAppBase && g_pAppBase->CheckAndMarkCutsceneSeen(CQorString(name));
    };
    hooks.playerAppearance = [] {
        CPlayerCreature* player = Player();
        return player ? int(player->GetAppearanceType()) : -1;
    };
    hooks.playerGender = [] {
        CPlayerCreature* player = Player();
        return player ? int(player->GetGender()) : 0;
    };
    hooks.movieVolumePercent = [] {
        return g_pAppBase && g_pAppBase->m_pOptions ? int(g_pAppBase->m_pOptions->m_nMovieVolume) : 80;
    };
    hooks.stopRumble = [] {
        if (g_pAppBase && g_pAppBase->m_pRumble)
            g_pAppBase->m_pRumble->StopAll(0);
    };
    hooks.readMovieControls = ReadMovieControls;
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
