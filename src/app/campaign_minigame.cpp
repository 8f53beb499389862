// Minigame missions: posting a launch request, launching the mission when the application carries it out,
// and ending it. While a mission runs the campaign holds it in place of an area: its own world scene, the
// campaign camera and a minigame input token.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/inputstaterequest.h"
#include "app/savegamearchive.h"
#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "combat/rumblemanager.h"
#include "creatures/playercreature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include <vector>

namespace
{

// The loading screen's progress range while a mission is posted: never reached, so the bar stays put.
constexpr int32_t kLaunchProgressRange = 99999999;
// Column of "mggroups" holding a mission's group, and of "loadmovie" holding the movie's name.
constexpr int32_t kMissionGroupColumn = 0;
constexpr int32_t kLoadMovieNameColumn = 1;
// The options' difficulty that a mission raises everything to.
constexpr int32_t kMiniGameForcedDifficulty = 3;

// The loading screen as a launch shows it: a background and hint of the panel's own choosing, read back
// for the request, and the load movie's row (-1 none). Null without a GUI manager.
CPanelLoadingScreen* ShowLaunchLoadingScreen(int32_t movieRow, int32_t& backgroundRow, int32_t& hint)
{
    backgroundRow = -1;
    hint = -1;
    CGuiPanelManager* gui = g_pAppBase ? g_pAppBase->m_pGuiManager : nullptr;
    auto* loading = gui ? gui->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr;
    if (!loading)
        return nullptr;
    loading->SetProgressRange(kLaunchProgressRange);
    loading->SetProgress(0);
    loading->SetLoadBackground(0);
    loading->SetLoadHint(-1, 1);
    backgroundRow = loading->m_nBackgroundRow;
    hint = loading->m_nHint;
    loading->PlayLoadMovie(movieRow, 0);
    return loading;
}

// The fields both launch requests fill alike.
void FillMiniGameRequest(CAppRequestMiniGame& request, uint8_t flagB, int32_t carried0, int32_t carried1,
                         int32_t carried2)
{
    request.m_nMiniGamePort = g_pAppBase ? g_pAppBase->m_Input.GetActivePort() : -1;
    request.m_bMiniGameFlagB = flagB;
    CQorString folder;
    if (ResolveInProgressFolder(folder))
        request.SetReturnFolder(folder.CStr());
    request.m_nCarried0 = carried0;
    request.m_nCarried1 = carried1;
    request.m_nCarried2 = carried2;
}

CCampaign* LaunchingCampaign()
{
    return g_pAppBase ? g_pAppBase->m_pCampaign : nullptr;
}

// The mission of a group: one of the "mggroups" rows whose group column holds the group, drawn with the
// base library's generator (one draw, and only when there is a row to draw from); mission 0 when the
// group has none or the table cannot be read.
int32_t DrawMissionOfGroup(int32_t group)
{
    C2DA table(CResRef("mggroups"), 0);
    if (!table.Load2DArray())
    {
        QOR_WARNING("CCampaign::LaunchMiniGame(): Couldn't load mggroups.2da");
        return 0;
    }
    std::vector<int32_t> missions;
    for (int32_t row = 0; row < table.GetRowCount(); ++row)
    {
        int32_t rowGroup = 0;
        if (table.GetIntByIndex(row, kMissionGroupColumn, rowGroup) && rowGroup == group)
            missions.push_back(row);
    }
    if (missions.empty())
    {
        QOR_WARNING("CCampaign::LaunchMiniGame(): No missions in selected mission group.");
        return 0;
    }
    const int32_t draw = g_pQorBase ? g_pQorBase->Random() : 0;
    return missions[size_t(draw) % missions.size()];
}

} // namespace

void RequestMiniGameLaunch(int32_t group, const char* areaTag, const char* waypointTag, uint8_t flagA,
                           int32_t missionValue, uint8_t flagB, int32_t carried0, int32_t carried1,
                           int32_t carried2)
{
    if (!g_pAppBase || g_pAppBase->IsPlayerInCombatMode())
        return;
    CCampaign* campaign = LaunchingCampaign();
    const int32_t movieRow = campaign ? campaign->PlayLoadMovie() : -1;
    int32_t backgroundRow = -1;
    int32_t hint = -1;
    CPanelLoadingScreen* loading = ShowLaunchLoadingScreen(movieRow, backgroundRow, hint);

    if (!flagB && campaign)
    {
        // The return from the mission loads this save and enters the area the launch names.
        if (CPlayerCreature* player = campaign->GetPlayerCreature())
        {
            player->m_sPendingArea = areaTag ? areaTag : "";
            player->m_sPendingWaypoint = waypointTag ? waypointTag : "";
            player->ClearSelectedObject(0);
        }
        // The launch goes on: only the return needs the save, and it finds the folder as last written.
        if (!campaign->SaveGame(CQorString(kInProgressFolderName), 4))
            D3DLogPrintf("RequestMiniGameLaunch(): the game in progress could not be saved\n");
    }
    if (loading)
        loading->SetProgress(0);

    auto* request = new CAppRequestMiniGame;
    request->m_nLoadScreenRow = backgroundRow;
    request->m_nLoadMovieRow = movieRow;
    request->m_nMiniGameHint = hint;
    request->m_nMiniGameGroup = group;
    request->m_nMission = missionValue;
    request->m_bMiniGameFlagA = flagA;
    // Flag B doubles as the relaunch marker: a mission chosen by number rather than drawn from a group.
    request->m_bRelaunch = flagB;
    FillMiniGameRequest(*request, flagB, carried0, carried1, carried2);
    g_pAppBase->SetPendingRequest(request);
}

void RequestMiniGameRelaunch(int32_t mission, uint8_t flagB, int32_t carried0, int32_t carried1,
                             int32_t carried2)
{
    if (!g_pAppBase)
        return;
    CCampaign* campaign = LaunchingCampaign();
    const int32_t movieRow = campaign ? campaign->PlayLoadMovie() : -1;
    int32_t backgroundRow = -1;
    int32_t hint = -1;
    CPanelLoadingScreen* loading = ShowLaunchLoadingScreen(movieRow, backgroundRow, hint);
    if (loading)
        loading->SetProgress(0);

    auto* request = new CAppRequestMiniGame;
    request->m_nLoadScreenRow = backgroundRow;
    request->m_nMiniGameHint = hint;
    request->m_nMiniGameGroup = mission;
    request->m_nMission = -1;
    request->m_bMiniGameFlagA = 0;
    request->m_bRelaunch = 1;
    FillMiniGameRequest(*request, flagB, carried0, carried1, carried2);
    g_pAppBase->SetPendingRequest(request);
}

int32_t CCampaign::PlayLoadMovie()
{
    if (m_nLoadMovieRow == -1)
        return -1;
    const int32_t row = m_nLoadMovieRow;
    m_nLoadMovieRow = -1;
    C2DA table(CResRef("loadmovie"), 0);
    CQorString movie;
    if (!table.Load2DArray() || !table.GetCell(row, kLoadMovieNameColumn, movie) || movie.IsEmpty())
    {
        QOR_WARNING_F("CCampaign::PlayLoadMovie(): no movie in row %d of loadmovie.2da", int(row));
        return -1;
    }
    if (g_pAppBase)
        g_pAppBase->PlayMovieWithLoadingScreen(movie, CQorString());
    return -1;
}

void CCampaign::LaunchMiniGame(int32_t group, int32_t loadScreenRow, int32_t hint, uint8_t flagA,
                               int32_t missionValue, uint8_t flagB, const int32_t* carried, uint8_t relaunch)
{
    int32_t mission = group;
    if (relaunch)
        group = -1;
    else
        mission = DrawMissionOfGroup(group);

    CAppBase* app = g_pAppBase;
    if (app && app->m_pRumble)
        app->m_pRumble->StopAll(1);
    // A mission still held (a launch without the teardown before it) goes with its token, or both would
    // be lost.
    if (m_pMiniGame)
        DestroyMiniGame();

    delete g_pScene;
    g_pScene = CreateScene("scene");

    D3DLogPrintf("CMiniGame::LaunchMiniGame: %i %i %i %i\n", int(mission), int(group), int(loadScreenRow),
                 int(hint));

    m_pMiniGame = new CMiniGame;
    if (m_pCamera)
    {
        m_pCamera->SetScene(g_pScene, 3);
        m_pCamera->SetController(nullptr, true);
    }
    m_pMiniGame->SetCamera(m_pCamera);

    UnloadActiveArea();
    m_pMiniGame->Go(mission, group, loadScreenRow, hint, flagA, missionValue, flagB, carried);

    delete m_pMiniGameInputToken;
    m_pMiniGameInputToken = new CInputStateRequest(CInputStateRequest::kMiniGame);

    CGameOptions* options = app ? app->m_pOptions : nullptr;
    if (options && options->m_nCombatDifficulty == kMiniGameForcedDifficulty)
    {
        options->SetMinigameDifficulty(kMiniGameForcedDifficulty);
        options->SetCombatDifficulty(kMiniGameForcedDifficulty);
        m_nMinCombatDifficulty = kMiniGameForcedDifficulty;
        app->m_bDifficulty3 = 1;
    }
}

void CCampaign::EndMiniGame()
{
    if (!m_pMiniGame)
        return;
    // The mission has already said how it ends (its request is the one being carried out, or a menu's):
    // finishing it again here would post another request over that one.
    DestroyMiniGame();
}

void CCampaign::DestroyMiniGame()
{
    delete m_pMiniGameInputToken;
    m_pMiniGameInputToken = nullptr;
    // The mission goes before its scene: its objects take their models out of the scene as they go.
    // The world scene is the mission's only while one runs; otherwise it is the loaded area's.
    const bool ownsScene = m_pMiniGame != nullptr;
    delete m_pMiniGame;
    m_pMiniGame = nullptr;
    if (ownsScene)
    {
        delete g_pScene;
        g_pScene = nullptr;
    }
}

void CCampaign::MarkMiniGameRelaunching()
{
    if (m_pMiniGame)
        m_pMiniGame->m_bRelaunching = 1;
}
