// Application requests: the request record, posting, the teardown of the running game, the rebuild of
// the game services and carrying each kind of request out at the end of the frame.
#include "app/apprequest.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/inputstaterequest.h"
#include "app/modelhold.h"
#include "app/shellhelpers.h"
#include "app/startup.h"
#include "base/d3dlog.h"
#include "base/heaprelease.h"
#include "combat/combat.h"
#include "combat/crusteffect.h"
#include "combat/dyingtypes.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "creatures/creature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "minigame/minigame.h"
#include "objects/aimaster.h"
#include "objects/gemtable.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"
#include "render/textureregistry.h"
#include "scene/verdaninterface.h"
#include "world/artplaceable.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"
#include "story/interpolator.h"
#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"
#include "world/area.h"

#include <cstdlib>
#include <cstring>

namespace
{
// Messages shown over the main menu when a request could not be carried out.
constexpr int32_t kStrRefNewGameFailed = 43781;
constexpr int32_t kStrRefLoadFailed = 46952;
// The current style id of a creature with no current style.
constexpr uint32_t kNoCurrentStyleId = 0x80000000u;

AppExitFunction s_pfnAppExit = nullptr;

bool IsKnownKind(int32_t kind)
{
    return kind >= CAppRequest::kReturn && kind <= CAppRequest::kQuit;
}

// A load path names a slot below "SAVE:", unless it holds "INPROGRESS": the in-progress folder is then
// read as it stands and the path is not used as a folder name.
bool IsSafeLoadPath(const CQorString& path)
{
    return std::strstr(path.CStr(), "INPROGRESS") != nullptr || IsSafeSaveSlotName(path);
}

} // namespace

void CAppBase::HandCreatedCharacterToPlayer(const CAppRequest& request)
{
    CPlayerCreature* player = m_pCampaign ? m_pCampaign->GetPlayerCreature() : nullptr;
    if (!player)
        return;
    player->m_nCharacter = request.m_nCharacter;
    // Only a new game keeps the second copy; a demo's saved player keeps its own.
    if (request.m_nKind == CAppRequest::kNewGame)
        player->m_nCharacterCopy = request.m_nCharacter;
    player->m_nCharacterFlag = request.m_nCharacterFlag;
    player->m_aLooks[0] = request.m_nLook0;
    player->m_aLooks[1] = request.m_nLook1;
    player->m_aLooks[2] = request.m_nLook2;
    // A base of 0 or below would start a dead player: a request without a made character (bare requests
    // of tools and tests) keeps the blueprint's bases.
    if (request.m_nHealth > 0)
    {
        player->SetHealthBase(request.m_nHealth);
        player->SetHealth(request.m_nHealth);
    }
    if (request.m_nFocus > 0)
    {
        player->SetFocusBase(request.m_nFocus);
        player->AddFocus(float(request.m_nFocus));
    }
    if (request.m_nChi > 0)
    {
        player->SetChiBase(request.m_nChi);
        player->SetChi(float(request.m_nChi));
    }
    player->SetPlayerName(request.m_sName, -1);
    // The character knows the two chosen styles, the first one current. A request without a made character
    // keeps the blueprint's.
    if (request.m_nStyle0 >= 0 || request.m_nStyle1 >= 0)
    {
        player->m_lstStyles.clear();
        player->m_nCurrentStyleIndex = -1;
        player->m_nCurrentStyleId = kNoCurrentStyleId;
        player->AddStyle(request.m_nStyle0, 1);
        player->AddStyle(request.m_nStyle1, 1);
        player->SetCurrentStyleById(request.m_nStyle0 >= 0 ? request.m_nStyle0 : request.m_nStyle1);
    }
    // The two chosen styles sit on the first two quick slots (keys 1 and 2); the others and the current
    // mapped style start empty.
    for (uint32_t& slot : player->m_aStyleMap)
        slot = CPlayerCreature::kEmptyStyleSlot;
    player->m_nMapCurrent = CPlayerCreature::kEmptyStyleSlot;
    player->m_aStyleMap[0] = uint32_t(request.m_nStyle0);
    player->m_aStyleMap[1] = uint32_t(request.m_nStyle1);
}

namespace
{
// The common end of a new game, a load and a demo: the game runs, the player's input state is held, the
// request's port drives it, and the player's area (or the one it was heading for) becomes active.
void EnterStartedGame(CAppBase& app, const CAppRequest& request)
{
    app.m_pGuiManager->m_bInGame = 1;
    if (!app.m_pExplorationToken)
        app.m_pExplorationToken = new CInputStateRequest(CInputStateRequest::kExploration);
    app.m_Input.SetActivePort(request.m_nInputPort);

    // The area the player was heading for (after a transition) becomes active at the pending entry point;
    // otherwise the area the player stands in.
    CCampaign& campaign = *app.m_pCampaign;
    if (CPlayerCreature* player = campaign.GetPlayerCreature())
    {
        // The area the player stands in is the one the load read ("CurrentArea"); the active area's id
        // carries its list index, which the next save writes back.
        int32_t areaIndex = player->m_nCurrentArea;
        if (!player->m_sPendingArea.IsEmpty())
        {
            const int32_t found = campaign.GetAreaListIndex(player->m_sPendingArea.CStr());
            if (found >= 0)
            {
                areaIndex = found;
                player->m_nCurrentArea = found;
            }
            campaign.m_bEnteredByTransition = 1;
            campaign.SetActiveArea(areaIndex, player->m_sPendingWaypoint.CStr(), request.m_nLoadHintStrRef);
            player->m_sPendingWaypoint = "";
            player->m_sPendingArea = "";
        }
        else
        {
            campaign.SetActiveArea(areaIndex, "", request.m_nLoadHintStrRef);
        }
    }

    if (g_pSound)
        g_pSound->SetMusicVolume(float(app.m_pOptions->m_nMusicVolume) * 0.01f);
}

// Handles the game window's waiting messages. A quit met here is queued again, so that the main loop's
// own message pump still sees it and the program ends.
void DrainGameWindowMessages()
{
    MSG message;
    while (PeekMessageA(&message, g_hGameWindow, 0, 0, PM_NOREMOVE))
    {
        const BOOL result = GetMessageA(&message, g_hGameWindow, 0, 0);
        if (result == 0)
        {
            PostQuitMessage(int(message.wParam));
            return;
        }
        if (result < 0)
            return;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
} // namespace

// ---- The request record -----------------------------------------------------------------------------------

CAppRequest::CAppRequest(int32_t kind) : m_nKind(kind), m_nGameMode(g_nGameMode)
{
}

void CAppRequest::SetReturnLocation(const CMiniGameResult& result)
{
    for (int i = 0; i < 4; ++i)
        m_MiniGameResult.m_nStats[i] = result.m_nStats[i];
    // The source may fill all 64 characters; the copy keeps its terminator.
    CopyBounded(m_MiniGameResult.m_szScript, sizeof(m_MiniGameResult.m_szScript), result.m_szScript);
}

void CAppRequest::SetReturnFolder(const char* folder)
{
    CopyBounded(m_szReturnFolder, sizeof(m_szReturnFolder), folder);
}

CAppRequestReturn::CAppRequestReturn(int32_t messageStrRef, int32_t toMiniGameList) : CAppRequest(kReturn)
{
    m_nMessageStrRef = messageStrRef;
    m_bToMiniGameList = toMiniGameList;
}

CAppRequestNewGame::CAppRequestNewGame() : CAppRequestNewGame(kNewGame)
{
}

CAppRequestNewGame::CAppRequestNewGame(int32_t kind) : CAppRequest(kind)
{
    // The character creation fills every value; until then none is chosen.
    m_nInputPort = -1;
    m_nLook0 = m_nLook1 = m_nLook2 = -1;
    m_nHealth = m_nFocus = m_nChi = -1;
    m_nStyle0 = m_nStyle1 = -1;
    m_nCharacter = -1;
}

CAppRequestLoad::CAppRequestLoad() : CAppRequest(kLoad)
{
}

CAppRequestLoad::CAppRequestLoad(const CQorString& path, int32_t gameMode, int32_t inputPort)
    : CAppRequest(kLoad)
{
    m_sLoadPath = path;
    m_nGameMode = gameMode;
    m_nInputPort = inputPort;
}

CAppRequestMiniGame::CAppRequestMiniGame() : CAppRequest(kMiniGame)
{
}

CAppRequestDemo::CAppRequestDemo() : CAppRequestNewGame(kDemo)
{
}

bool IsSafeSaveSlotName(const CQorString& name)
{
    if (name.IsEmpty() || name == "." || name == "..")
        return false;
    return std::strpbrk(name.CStr(), "\\/:") == nullptr;
}

void SetAppExitFunction(AppExitFunction exitFunction)
{
    s_pfnAppExit = exitFunction;
}

// ---- Posting and carrying out -----------------------------------------------------------------------------

void CAppBase::SetPendingRequest(CAppRequest* request)
{
    // Posting the pending request again must not free it.
    if (request == m_pPendingRequest)
        return;
    delete m_pPendingRequest;
    m_pPendingRequest = request;
}

void CAppBase::CarryOutPendingRequest()
{
    if (!m_pPendingRequest)
        return;
    // A request that nobody can carry out would otherwise tear the game down again every frame.
    if (!IsKnownKind(m_pPendingRequest->m_nKind))
    {
        D3DLogPrintf("CAppBase::CarryOutPendingRequest: dropped a request of unknown kind %d\n",
                     m_pPendingRequest->m_nKind);
        SetPendingRequest(nullptr);
        return;
    }

    const bool worldHidden = g_nPanelScenesActive != 0;
    // A request that enters an area may enter the one loaded now: its models are kept over the teardown
    // until the next frame has drawn the area (rooms take their models up as they are first drawn).
    const int32_t kind = m_pPendingRequest->m_nKind;
    if (kind == CAppRequest::kLoad || kind == CAppRequest::kNewGame || kind == CAppRequest::kDemo)
    {
        if (CArea* area = m_pCampaign ? m_pCampaign->GetActiveArea() : nullptr)
            HoldModelsForArea(area->GetResRef());
    }
    // The images the teardown lets go of are mostly asked for again by what the request builds (the
    // loading screen, the interface, the area): their device textures wait until the next frame has drawn.
    HoldReleasedTextures();
    ShutdownGame();

    if (m_pGuiManager && m_pGuiManager->GetPanel(kPanelLoadingScreen))
        RenderLoadingScreenFrame(0, worldHidden ? 0 : 1);

    FlushFontLoads();
    FlushGlyphCacheLoads();
    // The teardown has freed the campaign, so no active area is left whose rooms would go back into a scene.
    if (g_pSound)
        g_pSound->m_nMusicLock = 0;

    if (m_pPendingRequest->m_nKind == CAppRequest::kQuit)
    {
        D3DLogPrintf("Leave Kiosk on Potential Reboot - Shutdown\n");
        g_bQuitRequested = true;
    }

    PerformPendingRequest();
}

void CAppBase::ShutdownGame()
{
    const int32_t kind = m_pPendingRequest ? m_pPendingRequest->m_nKind : 0;

    if (g_pSound)
    {
        g_pSound->RequestMusic(0, 1, 0);
        g_pSound->UpdateMusic();
    }

    SetPaused(0, 0);
    // A placeable still steered gives the controls back with the game.
    CArtPlaceable::EndDirectionalControl();
    m_bSepiaTint = 0;
    m_fFadeAlpha = 1.0f;

    DeactivateFocusMode(1);

    SetDepthOfField(false);
    DisableScreenTint();
    StopFocusTrails();
    DisableScreenTintB();
    const EngineColour white;
    SetScreenTintPair(white, 0.0f, white, 0.0f);

    if (g_pSound)
        g_pSound->StopAll();

    // Leaving for a minigame keeps the difficulty the mission forces; every other request gives the
    // player's own settings back.
    if (kind != CAppRequest::kMiniGame && m_pOptions)
        m_pOptions->RestoreDifficultySettings();

    if (m_pAIMaster)
        m_pAIMaster->Clear();

    if (m_pCampaign)
    {
        if (m_pCampaign->IsMiniGameRunning() && !m_pCampaign->GetActiveArea())
        {
            if (kind == CAppRequest::kMiniGame)
                m_pCampaign->MarkMiniGameRelaunching();
            m_pCampaign->EndMiniGame();
        }
        else
        {
            m_pCampaign->ReleaseAreas();
        }
    }

    if (m_pCombat)
        m_pCombat->Shutdown();
    m_Services.m_Combat.Reset();
    m_Services.m_Campaign.Reset();

    ResetAmpEffects();
    CTimedMessageQueue().Clear();
    DeleteAllInterpolators(m_Interpolators);
    FreeDyingTypeTable(m_DyingTypes);
    m_Services.m_GemTable.Reset();

    delete m_pExplorationToken;
    m_pExplorationToken = nullptr;
    delete m_pCombatToken;
    m_pCombatToken = nullptr;

    CreateFloatyLists();

    m_Services.m_Rumble.Reset();
    m_Services.m_MoviePlayer.Reset();
    m_Services.m_Attract.Reset();
    m_Services.m_FocusTimer.Reset();
    m_Services.m_GameTimer.Reset();
    m_Services.m_RealTimer.Reset();
    m_Services.m_AIMaster.Reset();
    m_Services.m_VirtualMachine.Reset();
    m_Services.m_Commands.Reset();
    if (g_pRules)
        g_pRules->Shutdown();
    m_Services.m_Rules.Reset();

    ClearTutorialList();
    ClearEffectLodManager();
    if (m_pGuiManager)
    {
        m_pGuiManager->DestroyPanels();
        m_pGuiManager->m_bInGame = 0;
    }
    m_bDifficulty3 = 0;
}

void CAppBase::RecreateGameServices()
{
    CreateGameServices();
    m_bMiniGameScriptRun = 0;
}

bool CAppBase::PerformPendingRequest()
{
    if (!m_pPendingRequest)
        return false;
    CAppRequest* request = m_pPendingRequest;
    const int32_t kind = request->m_nKind;
    if (!IsKnownKind(kind))
    {
        D3DLogPrintf("CAppBase::PerformPendingRequest: dropped a request of unknown kind %d\n", kind);
        SetPendingRequest(nullptr);
        return true;
    }

    if (kind != CAppRequest::kQuit)
    {
        RecreateGameServices();
        m_pGuiManager->EndScreenFade();
        if (g_pSound)
            g_pSound->StopAll();
    }
    else
    {
        m_pGuiManager->DeletePanel(kPanelLoadingScreen);
    }

    // A failure posts a return to the menus, which frees this request; it is carried out next frame.
    auto fail = [this](int32_t messageStrRef)
    {
        SetPendingRequest(new CAppRequestReturn(messageStrRef));
        return false;
    };

    switch (kind)
    {
    case CAppRequest::kReturn:
        m_pGuiManager->DeletePanel(kPanelLoadingScreen);
        if (request->m_bToMiniGameList)
        {
            m_pGuiManager->NewPanel(kPanelMiniGameList);
        }
        else
        {
            m_pGuiManager->NewPanel(kPanelMainMenu);
            if (g_pSound)
                g_pSound->SetAreaMusic(0);
            if (request->m_nMessageStrRef > 0)
            {
                if (auto* box = m_pGuiManager->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
                {
                    box->SetSingleButton(1);
                    box->SetMessageStrRef(request->m_nMessageStrRef);
                }
            }
        }
        break;

    case CAppRequest::kMainMenu:
        m_pGuiManager->NewPanel(kPanelMainMenu);
        break;

    case CAppRequest::kNewGame:
    case CAppRequest::kLoad:
    case CAppRequest::kDemo:
        m_pGuiManager->DeletePanel(kPanelMainMenu);
        m_pOptions->Save();
        m_pCampaign->m_nLoadScreenRow = request->m_nLoadScreenRow;
        m_pCampaign->m_nLoadMovieRow = request->m_nLoadMovieRow;

        if (kind == CAppRequest::kNewGame)
        {
            if (!m_pCampaign->StartNewCampaign())
                return fail(kStrRefNewGameFailed);
            HandCreatedCharacterToPlayer(*request);
            g_nGameMode = request->m_nGameMode;
        }
        else if (kind == CAppRequest::kLoad)
        {
            g_nGameMode = request->m_nGameMode;
            if (!IsSafeLoadPath(request->m_sLoadPath))
            {
                D3DLogPrintf("CAppBase::PerformPendingRequest: refused save name '%s'\n",
                             request->m_sLoadPath.CStr());
                return fail(kStrRefLoadFailed);
            }
            if (request->m_bRestart)
            {
                if (m_pCampaign->LoadPlayerOnly(request->m_sLoadPath) != 0)
                    return fail(kStrRefLoadFailed);
                if (!m_pCampaign->StartNewCampaign())
                    return fail(kStrRefNewGameFailed);
                m_bDifficulty3 = 1;
            }
            else if (m_pCampaign->Load(request->m_sLoadPath) != 0)
            {
                return fail(kStrRefLoadFailed);
            }
            m_MiniGameResult = request->m_MiniGameResult;
        }
        else
        {
            if (!IsSafeLoadPath(request->m_sDemoFolder))
            {
                D3DLogPrintf("CAppBase::PerformPendingRequest: refused save name '%s'\n",
                             request->m_sDemoFolder.CStr());
                return fail(kStrRefLoadFailed);
            }
            if (m_pCampaign->Load(request->m_sDemoFolder) != 0)
                return fail(kStrRefLoadFailed);
            HandCreatedCharacterToPlayer(*request);
            g_nGameMode = request->m_nDemoGameMode;
        }
        EnterStartedGame(*this, *request);
        break;

    case CAppRequest::kMiniGame:
        m_Input.SetActivePort(request->m_nMiniGamePort);
        if (m_pCampaign)
        {
            const int32_t carried[3] = {request->m_nCarried0, request->m_nCarried1, request->m_nCarried2};
            m_pCampaign->LaunchMiniGame(request->m_nMiniGameGroup, request->m_nLoadScreenRow,
                                        request->m_nMiniGameHint, request->m_bMiniGameFlagA,
                                        request->m_nMission, request->m_bMiniGameFlagB, carried,
                                        request->m_bRelaunch);
            if (CMiniGame* miniGame = m_pCampaign->GetMiniGame())
                miniGame->SetReturnFolder(request->m_szReturnFolder);
        }
        break;

    case CAppRequest::kQuit:
        if (s_pfnAppExit)
            s_pfnAppExit(0);
        else
            std::exit(0);
        break;
    }

    if (kind != CAppRequest::kQuit)
    {
        // Give the window at least 100 ms of message handling before the next frame.
        Sleep(100);
        for (int i = 0; i < 100; ++i)
        {
            DrainGameWindowMessages();
            Sleep(0);
        }

        if (g_pSound)
        {
            if (m_pCampaign && m_pCampaign->IsMiniGameRunning())
                g_pSound->StartMusic(true);
            else if (kind == CAppRequest::kReturn)
                g_pSound->StartMusic(false);
            else
                g_pSound->RestoreLoopingCues();
        }
    }

    SetPendingRequest(nullptr);
    // The teardown freed the previous game among the blocks the new one keeps.
    ReleaseFreedHeapMemory();
    return true;
}
