// CAppBase: the per-frame update and its paused counterpart, pause and combat pause, the input states and
// their control maps, focus mode, the full-screen tint, the idle attract movie and the small loading bar.
#include "app/appbase.h"

#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/input/explorationcommands.h"
#include "app/inputstaterequest.h"
#include "app/shellhelpers.h"
#include "app/startup.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "combat/combat.h"
#include "combat/combatplayerinput.h"
#include "combat/crusteffect.h"
#include "combat/rumblemanager.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "creatures/playercontrol.h"
#include "models/gob.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "app/guihost.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "objects/aimaster.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "render/enginewindow.h"
#include "render/guicursor.h"
#include "render/rendersystem.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"
#include "script/virtualmachine.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"
#include "world/artplaceable.h"
#include "story/timedmessagequeue.h"
#include "world/area.h"

#include <algorithm>
#include <cmath>

namespace
{
// The minigame table's analog records: the left-right and forward-back steering axes.
constexpr int kMiniGameLeftRightRecord = 2;
constexpr int kMiniGameForwardBackRecord = 11;

// One player's minigame table as the mission reads it: the state words of the 13 controls and the two axes.
void ReadMiniGameInput(const CInputControlTable& table, CMGInputRecord& record)
{
    for (int32_t i = 0; i < CMGInputRecord::kControlCount; ++i)
    {
        if (i != kMiniGameLeftRightRecord && i != kMiniGameForwardBackRecord)
            record.m_aControls[i] = table.GetRecord(i).nValue;
    }
    record.m_fLeftRight = table.GetRecord(kMiniGameLeftRightRecord).value;
    record.m_fForwardBack = table.GetRecord(kMiniGameForwardBackRecord).value;
}

// The player-status notice that says the game is paused.
constexpr int kPausedNotice = 5;
// The paused load bar registers henchman data every half second of real time.
constexpr float kLoadBarRegisterInterval = 0.5f;
// Seconds the load bar stays up after a registration that found work.
constexpr float kLoadBarExtraTime = 3.0f;

// The player status that marks exploration or combat input.
constexpr int kPlayerInputStatus = 5;
// Focus mode: the crust and floating text shown when a creature has no focus points, and the sound-set
// entry the focus creature plays.
constexpr int32_t kNoFocusCrustRow = 181;
constexpr int32_t kNoFocusFloatyRow = 15;
constexpr int32_t kNoFocusStrRef = 75430;
constexpr int kFocusSoundSetEntry = 9;
// Layer mask of the gobs focus mode slows.
constexpr uint32_t kFocusLayerMask = 3;

// The factor focus mode applied when it started; leaving divides by it, so a factor changed meanwhile
// cannot leave the world slowed.
float g_fAppliedFocusFactor = 1.0f;

// Seconds of real time the paused load bar has run since its last henchman registration.
float g_fLoadBarAccumulator = 0.0f;

CPanelPlayerStatus* PlayerStatusPanel(CGuiPanelManager* gui)
{
    return gui ? gui->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus) : nullptr;
}

bool IsPanelShown(CGuiPanelManager* gui, int type)
{
    CGuiPanel* panel = gui ? gui->GetPanel(type) : nullptr;
    return panel && panel->IsShown();
}

// Writes the fixed entries of a control map: {control, record, kind}.
struct ControlMapEntry
{
    int8_t control;
    int8_t record;
    int8_t kind;
};

template <size_t N> void WriteControls(CInputControlTable& table, const ControlMapEntry (&entries)[N])
{
    for (const ControlMapEntry& entry : entries)
        table.SetControl(entry.control, entry.record, entry.kind);
}

// Controls first..last to records from firstRecord on, all of one kind.
void WriteControlRange(CInputControlTable& table, int first, int last, int firstRecord, int kind)
{
    for (int control = first; control <= last; ++control)
        table.SetControl(control, firstRecord + control - first, kind);
}

// The device control bound to an action of an options button map (-1, skipped by SetControl, when none).
void WriteAction(CInputControlTable& table, const CGameOptions* options, int map, int action, int record,
                 int kind)
{
    const int control = options ? options->GetButtonControl(map, action) : -1;
    table.SetControl(control, record, kind);
}

// The attract object's part of the attract mode: the attract movie behind the loading screen. False when
// there is no attract object.
bool PlayAttractMovie(CAppBase& app)
{
    if (!app.m_pAttract || !app.m_pGuiManager)
        return false;
    app.m_Input.ResetActivePort(0, 0);
    auto* loadingScreen = app.m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    if (!loadingScreen)
        return false;
    loadingScreen->AddMovie(CResRef(app.m_pAttract->CStr()));
    // Any input skips the movie while this is set.
    app.m_bAttractMoviePlaying = 1;
    RenderLoadingScreenFrame(0, 1);
    // Closing the loading screen plays its queued movies.
    app.m_pGuiManager->DeletePanel(kPanelLoadingScreen);
    app.m_bAttractMoviePlaying = 0;
    ShowGuiCursor();
    app.EndAttractMode();
    return true;
}

// ---- What the application asks of creatures and placeables
// -----------------------------------------------------

CPlayerCreature* Player(const CAppBase& app)
{
    return app.m_pCampaign ? app.m_pCampaign->GetPlayerCreature() : nullptr;
}

CArea* ActiveArea(const CAppBase& app)
{
    return app.m_pCampaign ? app.m_pCampaign->GetActiveArea() : nullptr;
}

// The creature of an object id: the player, or a creature of the active area's pool; null when none.
CCreature* FindCreature(const CAppBase& app, uint32_t id)
{
    if (id == CAppBase::kInvalidObjectId)
        return nullptr;
    if (CPlayerCreature* player = Player(app); player && player->GetObjectId() == id)
        return player;
    if (CArea* area = ActiveArea(app))
    {
        const int slots = area->GetStaticCreatureCount() + area->GetDynamicCreatureCount();
        for (int i = 0; i < slots; ++i)
        {
            CCreature* creature = area->GetCreatureSlot(i);
            if (creature && creature->GetObjectId() == id)
                return creature;
        }
    }
    return nullptr;
}

float FocusCreatureTimeFactor(CAppBase& app)
{
    CCreature* creature = FindCreature(app, app.m_nFocusCreature);
    return creature ? creature->m_FocusMeter.m_fTimeFactor : 1.0f;
}

bool PlayerHasTintStatus(CAppBase& app)
{
    CPlayerCreature* player = Player(app);
    return player && player->HasStatus(CCreature::kStatusScreenTint);
}

// Exploration records the player's movement reads: the left stick's forward and side axes, the look axes.
constexpr int kExplorationForward = 10;
constexpr int kExplorationSide = 17;
constexpr int kExplorationLookX = 2;
constexpr int kExplorationLookY = 3;

// The player's control step, right after the AI events: the control moves the player with the real frame
// time. The campaign's update then puts its camera behind the player (CCampaign::FollowPlayerWithCamera)
// until the camera behaviours take it over.
void UpdatePlayerControl(CAppBase& app)
{
    CPlayerCreature* player = Player(app);
    CPlayerControl* control = player ? player->GetPlayerControl() : nullptr;
    if (!control || !player->GetActiveBit() || app.m_bPaused)
        return;
    control->Update(app.m_fFrameTime);
}

// Leaving combat or exploration input drops the player's input status (5).
void EndPlayerInputStatus(CAppBase& app)
{
    if (CPlayerCreature* player = Player(app))
        player->SetStatus(kPlayerInputStatus, 0, -1, 2.0f);
}

} // namespace

// ---- The frame
// -------------------------------------------------------------------------------------------------

void CAppBase::Update(int sceneVisible)
{
    if (m_pAIMaster)
        m_pAIMaster->Update();

    PollInput();
    DispatchInput();

    if (m_fLoadBarTime >= 0.0f)
    {
        m_fLoadBarTime -= m_fFrameTime;
        StepRoomHenchmanRetries();
        if (m_fLoadBarTime <= 0.0f)
        {
            SetLoadBar(-1.0f, 0);
            m_nRoomHenchmanRow = -1;
        }
    }

    // The scene's current room is chosen once the player's control has started.
    UpdatePlayerControl(*this);
    ChooseSceneRoom();

    if (g_pScene)
        g_pScene->UpdateGobs(m_fFrameTime);

    const bool pausedOrPausing = m_bPaused || m_bRequestedPause;
    if (!pausedOrPausing && m_pCampaign)
        m_pCampaign->Update();

    if (sceneVisible && g_bRenderFrame && m_pCampaign && m_pCampaign->GetCamera())
        m_pCampaign->GetCamera()->RenderStage(1);

    // The player's room, and once the player stands in a room every object of the area finds its own.
    if (CPlayerCreature* player = Player(*this);
        player && player->GetActiveBit() && m_pCampaign && !m_pCampaign->IsMiniGameRunning())
    {
        player->UpdateRoom();
        const int32_t room = player->GetRoomIndex();
        if (room != ROOM_INDEX_UNKNOWN && room != ROOM_INDEX_NONE)
            m_pCampaign->RefreshActiveAreaObjects();
    }

    // Here the pause a campaign load asked for once the player stands in a room and the fade has ended
    // (m_bPauseAfterLoad), and the combat AI of the area's fighting creatures join with the rooms and the
    // combat AI.

    if (!pausedOrPausing && m_pCampaign)
        m_pCampaign->UpdateAreaAndRequests();

    if (m_pCampaign && !m_pCampaign->IsMiniGameRunning() && m_pCombat &&
        (m_pCombat->IsAnyCombatActive() & 0xFFFF) != 0)
        m_pCombat->Update();

    if (m_pAnimationSystem)
        m_pAnimationSystem->Update(m_fFrameTime);

    if (g_pScene)
        g_pScene->Update(m_fFrameTime, 0);

    CCrustEffect::UpdateAll(m_fFrameTime);
    UpdateFloaties(m_fGameFrameTime);
    CTimedMessageQueue().Update(m_fFrameTime);

    if (m_pRumble)
        m_pRumble->Update(m_fGameFrameTime, m_fFocusFrameTime);

    // The script a finished minigame mission left to run, once.
    if (m_MiniGameResult.m_nStats[0] != -1 && !m_bMiniGameScriptRun)
    {
        if (m_MiniGameResult.m_szScript[0] != '\0')
        {
            if (!m_pVirtualMachine ||
                !m_pVirtualMachine->RunScript(m_MiniGameResult.m_szScript, kInvalidObjectId, 0))
                QOR_WARNING("CAppBase::Update(): Couldn't run script after returning from minigame mission");
        }
        m_bMiniGameScriptRun = 1;
    }

    if (g_pResMan)
        g_pResMan->RemovePendingResourceImages();
}

void CAppBase::PausedFrame()
{
    m_bGameRunning = 0;
    if (!g_pRenderSystem->CheckDevice())
        return;

    PollInput();
    DispatchInput();

    DeleteDeferredGuiObjects();

    if (IsGameWindowActive() && m_bCombatPause)
    {
        // The player's finished camera switch and the visual effects of the fighting creatures and the
        // placeables join this step with the camera switches and the visual-effect parts.
        UpdateFloaties(m_fGameFrameTime);
        if (m_pCombat)
            m_pCombat->UpdatePlayerTarget();
    }

    ICamera* camera = m_pCampaign ? m_pCampaign->GetCamera() : nullptr;
    if (g_pSound)
    {
        if (camera)
        {
            CSoundListenerPose listener;
            listener.position = camera->GetPosition();
            listener.orientation = camera->GetOrientation();
            g_pSound->Update(&listener, 0);
        }
        else
        {
            g_pSound->Update(nullptr, 0);
        }
    }
    if (m_pRumble)
        m_pRumble->Update(0.0f, 0.0f);
    if (camera)
        camera->Update(m_fFrameTime);

    // While paused, the load bar keeps running on real time and registers henchman data as it goes.
    if (m_fLoadBarTime >= 0.0f)
    {
        g_fLoadBarAccumulator += m_fFrameTime;
        m_fLoadBarTime -= m_fFrameTime;
        // Whether the area's registration of the two rows' henchman data found work; the areas register it
        // once they load henchman data, until then there is none.
        const bool registeredWork = false;
        if (ActiveArea(*this) && g_fLoadBarAccumulator > kLoadBarRegisterInterval)
            g_fLoadBarAccumulator = 0.0f;
        StepRoomHenchmanRetries();
        if (m_fLoadBarTime <= 0.0f)
        {
            if (registeredWork)
                SetLoadBar(kLoadBarExtraTime, m_bLoadBarClose);
            else
            {
                SetLoadBar(-1.0f, 0);
                m_nRoomHenchmanRow = -1;
            }
        }
    }
}

// ---- Pause
// ---------------------------------------------------------------------------------------------------

void CAppBase::SetPaused(int pause, int showMenu)
{
    if (m_bCombatPause)
    {
        // A combat pause is lifted only through the combat pause itself, and only out of combat mode.
        if (!pause)
        {
            if (m_pCampaign && m_pCampaign->GetPlayerCreature() && !IsPlayerInCombatMode())
                SetCombatPause(0, 0);
            return;
        }
    }
    else if (!pause && IsPanelOpen(m_pGuiManager, kPanelKeyBindings))
    {
        // The key-binding page keeps the game paused while it is open.
        return;
    }

    IScene* areaScene = m_pCampaign && m_pCampaign->GetActiveArea() ? g_pScene : nullptr;
    if (pause && !m_bPaused && areaScene)
    {
        m_fSavedSecondaryTimeScale = areaScene->GetSecondaryTimeScale();
        areaScene->Disable();
        areaScene->SetSecondaryTimeScale(0.0f);
    }

    if ((pause != 0) != (m_bPaused != 0) && m_pGameTimer)
    {
        // Two updates make the next frame delta of each timer 0, so the paused span is never counted.
        if (pause)
        {
            m_pGameTimer->FreezeCalendar();
            m_pGameTimer->Update(1.0f);
            m_pGameTimer->Update(1.0f);
            if (m_pFocusTimer)
                m_pFocusTimer->FreezeCalendar();
        }
        else
        {
            m_pGameTimer->UnfreezeCalendar();
            m_pGameTimer->Update(1.0f);
            m_pGameTimer->Update(1.0f);
            if (m_pFocusTimer)
                m_pFocusTimer->UnfreezeCalendar();
        }
        if (m_pFocusTimer)
        {
            m_pFocusTimer->Update(1.0f);
            m_pFocusTimer->Update(1.0f);
        }
    }

    m_bPaused = pause;

    CPanelPlayerStatus* status = PlayerStatusPanel(m_pGuiManager);
    if (!pause)
    {
        if (areaScene)
        {
            areaScene->SetSecondaryTimeScale(m_fSavedSecondaryTimeScale);
            areaScene->Enable();
        }
        if (status)
            status->RemoveNotice(kPausedNotice);
        if (showMenu && m_pGuiManager)
            m_pGuiManager->DeletePanel(kPanelPauseBanner);
    }
    else if (showMenu)
    {
        if (m_pGuiManager)
            m_pGuiManager->NewPanel(kPanelPauseBanner);
        if (status)
            status->ShowNotice(kPausedNotice);
    }

    if (m_pGuiManager && m_pGuiManager->m_bInGame && g_pSound)
    {
        if (pause)
            g_pSound->PauseAll(false);
        else
            g_pSound->ResumeAll();
    }

    m_bRequestedPause = m_bPaused;
}

void CAppBase::SetCombatPause(int pause, int showMenu)
{
    m_bCombatPause = pause;

    // While a combat camera behaviour is active, the player's two combat camera controllers pause and
    // resume with it; they join this step with the player's camera.

    if (CPanelPlayerStatus* status = PlayerStatusPanel(m_pGuiManager))
    {
        if (pause)
            status->ShowNotice(kPausedNotice);
        else
            status->RemoveNotice(kPausedNotice);
    }

    if (!pause && m_pCombat)
        m_pCombat->ResetPlayerCommands();

    // The main loop applies the matching pause at the start of the next frame.
    m_bRequestedPause = pause;
    m_bRequestedPauseMenu = showMenu;
}

void CAppBase::OnCombatModeEnded()
{
    // The pause the player took in the fight ends with it, or exploring would start paused.
    if (m_bCombatPause)
        SetCombatPause(0, 0);
}

// ---- Input states
// --------------------------------------------------------------------------------------------

void CAppBase::SetInputState(uint32_t state)
{
    if (state == kInputStateCombat && m_pCombat)
        m_pCombat->ResetPlayerCommands();

    if (state != uint32_t(m_nInputState))
    {
        if (m_nInputState == kInputStateCombat || m_nInputState == kInputStateExploration)
            EndPlayerInputStatus(*this);

        // Reading the new state's table once makes its previous values start from the devices as they are.
        switch (state)
        {
        case kInputStateCombat:
            OutputDebugStringA("COMBAT - Initial Input State Update.\n");
            m_Input.GetCombatInput();
            break;
        case kInputStateGui:
            OutputDebugStringA("GUI - Initial Input State Update.\n");
            m_Input.GetGUIInput(-1);
            break;
        case kInputStateMiniGame:
        {
            OutputDebugStringA("MINIGAME - Initial Input State Update.\n");
            CInputControlTable* first = nullptr;
            CInputControlTable* second = nullptr;
            m_Input.GetMinigameInput(&first, &second);
            break;
        }
        case kInputStateMovie:
            OutputDebugStringA("MOVIE - Initial Input State Update.\n");
            m_Input.GetMovieInput();
            break;
        case kInputStateExploration:
            OutputDebugStringA("PC - Initial Input State Update.\n");
            m_Input.GetExplorationInput();
            break;
        default:
            break;
        }
    }

    m_nInputState = int32_t(state);
}

void CAppBase::PollInput()
{
    if (m_Input.PollDevices())
        return;

    const bool noDevice = m_Input.GetConnectedCount() == 0;
    bool panic = false;
    if (auto* menu = m_pGuiManager ? m_pGuiManager->GetPanelAs<CPanelMenu>(kPanelMainMenu) : nullptr)
    {
        panic = noDevice && menu->m_bWaitingForController;
    }
    else if (m_pCampaign)
    {
        const bool playing = m_pCampaign->GetPlayerCreature() || m_pCampaign->IsMiniGameRunning();
        // Port 0 holds the keyboard and the mouse and is open for as long as the input layer is. A game
        // begun without a port (a new game that named none) is played from them, as confirming the input
        // notice would choose: a keyboard player has no controller to answer that notice with.
        const CInputPort* keyboardPort = m_Input.GetDevices().GetPort(0);
        if (playing && m_Input.GetActivePort() == -1 && m_Input.IsPortOpen(0) && keyboardPort &&
            keyboardPort->keyboard)
            m_Input.ResetActivePort(0, 0);
        panic = (m_Input.GetActivePort() == -1 && playing) || noDevice;
    }
    if (!panic || !m_pGuiManager || m_pGuiManager->GetPanel(kPanelInputPanic))
        return;

    if (auto* tabs = m_pGuiManager->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs))
        tabs->m_nPendingTab = -1;
    m_pGuiManager->NewPanel(kPanelInputPanic);
}

void CAppBase::DispatchInput()
{
    switch (m_nInputState)
    {
    case kInputStateCombat:
    {
        // Read every frame so that taps and held times stay current; the combat manager's player input
        // consumes it.
        CInputControlTable* table = m_Input.GetCombatInput();
        if (m_pCombat && m_pCombat->GetPlayerInput() && table)
            m_pCombat->GetPlayerInput()->ProcessCombatInput(table);
        break;
    }
    case kInputStateGui:
    {
        const int port = m_Input.GetActivePort();
        CInputControlTable* table = m_Input.GetGUIInput(port);
        if (m_pGuiManager)
        {
            CGuiInput input;
            MakeGuiInput(table, m_Input.GetDevices(), input);
            m_pGuiManager->HandleInput(input);
        }
        break;
    }
    case kInputStateMiniGame:
    {
        CInputControlTable* first = nullptr;
        CInputControlTable* second = nullptr;
        m_Input.GetMinigameInput(&first, &second);
        if (m_pCampaign && m_pCampaign->GetMiniGame())
        {
            CMGInputRecord records[2];
            CMGInputRecord* pointers[2] = {first ? &records[0] : nullptr, second ? &records[1] : nullptr};
            if (first)
                ReadMiniGameInput(*first, records[0]);
            if (second)
                ReadMiniGameInput(*second, records[1]);
            m_pCampaign->GetMiniGame()->ProcessInput(pointers);
        }
        break;
    }
    case kInputStateExploration:
    {
        // The table's commands first, then the sticks move the player.
        CInputControlTable* table = m_Input.GetExplorationInput();
        if (CPlayerCreature* player = Player(*this); player && table)
        {
            const bool cameraInput = HandleExplorationCommands(*player, *table);
            // A command that took the camera's input (the room camera's toggle) leaves the look axes and the
            // mouse still. The table read stored the frame's mouse movement in the port's bindings.
            const int port = std::max(m_Input.GetActivePort(), 0);
            const DIMOUSESTATE& mouse = m_Input.GetBindings(port).GetMouseState();
            const float mouseX = cameraInput ? float(mouse.lX) : 0.0f;
            const float mouseY = cameraInput ? float(mouse.lY) : 0.0f;
            const float lookX = cameraInput ? table->GetRecord(kExplorationLookX).value : 0.0f;
            const float lookY = cameraInput ? table->GetRecord(kExplorationLookY).value : 0.0f;
            // The free camera sinks while C (keyboard code 46) is held, else rises while B (48) is.
            const BYTE* keys = m_Input.GetDevices().GetKeyboardState();
            const int rise = keys == nullptr ? 0 : (keys[46] & 0x80) ? -1 : (keys[48] & 0x80) ? 1 : 0;
            player->HandleStickInput(table->GetRecord(kExplorationForward).value,
                                     table->GetRecord(kExplorationSide).value, lookX, lookY, mouseX, mouseY, rise);
        }
        break;
    }
    case kInputStatePlaceable:
    {
        CInputControlTable* table = m_Input.GetPlaceableInput();
        if (CArtPlaceable::GetDirectionalPlaceable() != nullptr)
            DirectionalPlaceableInput(table);
        else
            CArtPlaceable::EndDirectionalControl();
        break;
    }
    default:
        // The movie state's input is read by the movie player itself; state 4 has no consumer.
        break;
    }
}

void CAppBase::SetCombatAreaInput(int noInput)
{
    if (!IsPlayerInCombatMode())
        return;
    delete m_pCombatToken;
    m_pCombatToken =
        new CInputStateRequest(noInput ? CInputStateRequest::kNoInput : CInputStateRequest::kCombat);
}

void CAppBase::HoldCombatInput(int hold)
{
    if (!hold)
    {
        delete m_pCombatToken;
        m_pCombatToken = nullptr;
        return;
    }
    if (!m_pCombatToken && IsPlayerInCombatMode())
        m_pCombatToken = new CInputStateRequest(CInputStateRequest::kCombat);
}

void CAppBase::SetupInputControlTables()
{
    // The GUI reads accept from record 5, cancel from 6, start from 9, the left stick from 15 (x) and 27 (y),
    // the right stick from 16 and 28, the mouse buttons from 0-2 and the wheel from 3 and 4. The map is
    // written in this layer's device numbering (d-pad 0-3, A..White 4-9, Start 10, Back 11, triggers 12-13,
    // sticks 16-19, mouse buttons 24-26, wheel 27-28), so A (and Enter) confirms and the d-pad and arrow
    // keys move the focus; the d-pad shares the left stick's records.
    static constexpr ControlMapEntry kGui[] = {
        {0, 27, 2},  {1, 27, 2},  {2, 15, 2},  {3, 15, 2},  {4, 5, 4},  {5, 6, 4},   {6, 11, 4},
        {7, 12, 4},  {8, 8, 4},   {9, 10, 4},  {10, 9, 4},  {11, 7, 4}, {12, 20, 5}, {13, 24, 5},
        {16, 15, 2}, {17, 27, 2}, {18, 16, 2}, {19, 28, 2}, {24, 0, 5}, {26, 1, 5},  {25, 2, 5},
        {27, 3, 4},  {28, 4, 4},
    };
    static constexpr ControlMapEntry kMinigame[] = {
        {0, 11, 0}, {1, 11, 0}, {2, 2, 0},  {3, 2, 0},  {4, 0, 5},  {5, 1, 5},   {6, 7, 5},   {7, 8, 5},
        {10, 9, 4}, {11, 4, 4}, {12, 3, 5}, {13, 6, 5}, {16, 2, 0}, {17, 11, 0},
    };
    static constexpr ControlMapEntry kMovie[] = {{4, 1, 4}, {5, 1, 4}, {10, 0, 4}};
    static constexpr ControlMapEntry kPlaceable[] = {{5, 0, 4},  {11, 3, 4}, {16, 1, 2},
                                                     {17, 2, 2}, {18, 4, 2}, {19, 5, 2}};

    WriteControls(m_Input.GetTable(CXbInput::kTableGui), kGui);

    // Exploration: fixed controls and the actions of options map 0, in the order that decides which of
    // two writes to one control stays.
    {
        CInputControlTable& table = m_Input.GetTable(CXbInput::kTableExploration);
        static constexpr ControlMapEntry kSticks[] = {{17, 10, 0}, {16, 17, 0}, {2, 21, 5}, {3, 22, 5},
                                                      {0, 23, 5},  {1, 20, 5},  {19, 3, 0}, {18, 2, 0}};
        WriteControls(table, kSticks);
        WriteAction(table, m_pOptions, 0, 0, 0, 4);
        WriteAction(table, m_pOptions, 0, 2, 13, 5);
        WriteAction(table, m_pOptions, 0, 9, 19, 4);
        WriteAction(table, m_pOptions, 0, 7, 18, 5);
        table.SetControl(10, 16, 5);
        WriteAction(table, m_pOptions, 0, 1, 7, 5);
        table.SetControl(14, 6, 4);
        table.SetControl(20, 34, 4);
        table.SetControl(23, 35, 4);
        WriteControlRange(table, 39, 43, 36, 4);
        WriteControlRange(table, 29, 38, 24, 5);
        WriteAction(table, m_pOptions, 0, 5, 15, 4);
        WriteAction(table, m_pOptions, 0, 6, 14, 4);
        table.SetControl(11, 11, 4);
    }

    // Combat: the same with options map 1.
    {
        CInputControlTable& table = m_Input.GetTable(CXbInput::kTableCombat);
        static constexpr ControlMapEntry kFixed[] = {{0, 24, 2}, {1, 20, 2},  {2, 21, 2},
                                                     {3, 23, 2}, {17, 15, 0}, {16, 19, 0}};
        WriteControls(table, kFixed);
        WriteAction(table, m_pOptions, 1, 0, 17, 5);
        WriteAction(table, m_pOptions, 1, 2, 0, 5);
        WriteAction(table, m_pOptions, 1, 1, 14, 5);
        WriteAction(table, m_pOptions, 1, 5, 11, 4);
        table.SetControl(10, 18, 5);
        WriteAction(table, m_pOptions, 1, 3, 13, 5);
        WriteAction(table, m_pOptions, 1, 4, 3, 5);
        WriteAction(table, m_pOptions, 1, 6, 25, 5);
        WriteAction(table, m_pOptions, 1, 7, 26, 5);
        table.SetControl(19, 1, 0);
        table.SetControl(18, 2, 0);
        table.SetControl(11, 16, 4);
        table.SetControl(42, 41, 4);
        WriteControlRange(table, 29, 38, 28, 5);
    }

    WriteControls(m_Input.GetTable(CXbInput::kTableMinigame), kMinigame);
    WriteControls(m_Input.GetTable(CXbInput::kTableMovie), kMovie);
    WriteControls(m_Input.GetTable(CXbInput::kTablePlaceable), kPlaceable);
}

const char* GetDirectionalPlaceableInput(const CInputControlTable& table)
{
    static constexpr struct
    {
        int record;
        const char* negative;
        const char* positive;
    } kAxes[] = {{1, "left", "right"}, {2, "down", "up"}, {5, "closed", "open"}};
    // The direction-change records hold integer codes: -1 and 1 are fresh moves from neutral.
    for (const auto& axis : kAxes)
    {
        const int32_t value = table.GetRecord(axis.record).nValue;
        if (value == -1)
            return axis.negative;
        if (value == 1)
            return axis.positive;
    }
    return nullptr;
}

void CAppBase::DirectionalPlaceableInput(CInputControlTable* table)
{
    if (!table)
        return;
    // A move drives the controlled placeable with its input name; only without one do Back and B count.
    if (const char* input = GetDirectionalPlaceableInput(*table))
    {
        if (CArtPlaceable* pPlaceable = CArtPlaceable::GetDirectionalPlaceable())
        {
            const CPlayerCreature* pPlayer = Player(*this);
            pPlaceable->Use(input, pPlayer != nullptr ? pPlayer->GetObjectId() : kInvalidObjectId, 0);
        }
        return;
    }
    // Back toggles the pause with the menu; B (record 0) gives the placeable up.
    if (table->GetRecord(3).nValue != 0)
    {
        m_bRequestedPause = !m_bPaused;
        m_bRequestedPauseMenu = 1;
    }
    if (table->GetRecord(0).nValue != 0)
        CArtPlaceable::EndDirectionalControl();
}

// ---- Focus mode
// ----------------------------------------------------------------------------------------------

float CAppBase::GetFocusTimeScale()
{
    if (m_nFocusCreature == kInvalidObjectId)
        return 1.0f;
    // A focus creature that no longer resolves has no scale of its own: the timer runs unscaled.
    return FocusCreatureTimeFactor(*this);
}

// ---- Screen tint
// ---------------------------------------------------------------------------------------------

void CAppBase::UpdateScreenTint()
{
    static constexpr float kSepiaR = 0.753f, kSepiaG = 0.465f, kSepiaB = 0.262f, kSepiaAmount = 0.18f;
    static constexpr float kFocusTintAmount = 0.4f;

    if (m_bSepiaTint)
    {
        EnableScreenTint();
        SetScreenTint(kSepiaR, kSepiaG, kSepiaB, kSepiaAmount);
        return;
    }
    if (m_nFocusCreature != kInvalidObjectId || PlayerHasTintStatus(*this))
    {
        EnableScreenTint();
        const EngineColour white;
        SetScreenTintPair(white, 0.0f, white, kFocusTintAmount);
        return;
    }
    if (CMiniGame* miniGame = m_pCampaign ? m_pCampaign->GetMiniGame() : nullptr)
    {
        if (miniGame->HasScreenTint())
        {
            float r = 1.0f, g = 1.0f, b = 1.0f, alpha = 1.0f;
            miniGame->GetScreenTint(r, g, b, alpha);
            EnableScreenTint();
            SetScreenTint(r, g, b, alpha);
            return;
        }
    }
    if (m_fFadeAlpha < 1.0f)
    {
        EnableScreenTint();
        SetScreenTint(m_vFadeColour.x, m_vFadeColour.y, m_vFadeColour.z, m_fFadeAlpha);
        return;
    }
    DisableScreenTint();
}

void CAppBase::SetFadeColour(const Vector& colour, float alpha)
{
    m_vFadeColour = colour;
    m_fFadeAlpha = alpha < 0.0f ? 0.0f : alpha;
    UpdateScreenTint();
}

void CAppBase::GetFadeColour(Vector& colour, float& alpha) const
{
    colour = m_vFadeColour;
    alpha = m_fFadeAlpha;
}

// ---- Attract movie
// -------------------------------------------------------------------------------------------

bool CAppBase::CanStartAttractMode()
{
    CGuiPanelManager* gui = m_pGuiManager;
    if (m_bAttract || !m_bMainMenuShown || !gui)
        return false;
    if (IsPanelShown(gui, kPanelCharacterSelect) || IsPanelShown(gui, kPanelCharacterModel) ||
        IsPanelShown(gui, kPanelCharacterSummary))
        return false;
    if (IsPanelOpen(gui, kPanelMiniGameSpecialSelect) || IsPanelOpen(gui, kPanelMiniGameList))
        return false;
    if (!IsPanelShown(gui, kPanelMainMenu))
        return false;
    if (m_bPaused || (m_pCampaign && m_pCampaign->IsMiniGameRunning()) || IsPlayerInCombatMode())
        return false;
    return !(m_pCampaign && m_pCampaign->GetActiveArea());
}

void CAppBase::StartAttractMode()
{
    m_bAttract = 1;
    if (!::PlayAttractMovie(*this))
        m_bAttract = 0;
}

void CAppBase::EndAttractMode()
{
    m_bAttract = 0;
    if (m_pMoviePlayer)
        m_pMoviePlayer->ReleaseInputState();
    ResetIdleTimer();
}

void CAppBase::ResetIdleTimer()
{
    m_nIdleClock = BaseClockMicroseconds();
}

// ---- Queries and the load bar
// --------------------------------------------------------------------------------

bool CAppBase::IsCombatActive()
{
    return m_pCombat && (m_pCombat->IsAnyCombatActive() & 0xFFFF) != 0;
}

void CAppBase::BeginRoomHenchmanArrival(int32_t row, int32_t mode)
{
    m_nRoomHenchmanRow = row;
    m_nRoomHenchmanMode = mode;
    m_fRoomHenchmanRetryTime = 0.0f;
    SetLoadBar(kLoadBarExtraTime, 1);
}

void CAppBase::StepRoomHenchmanRetries()
{
    if (m_nRoomHenchmanRow < 0)
        return;
    m_fRoomHenchmanRetryTime += m_fFrameTime;
    if (m_fRoomHenchmanRetryTime < kLoadBarRegisterInterval)
        return;
    m_fRoomHenchmanRetryTime = 0.0f;
    if (ActivateRoomHenchmen(m_nRoomHenchmanRow, m_nRoomHenchmanMode, nullptr) != 0)
        SetLoadBar(kLoadBarExtraTime, m_bLoadBarClose);
}

void CAppBase::ChooseSceneRoom()
{
    CPlayerCreature* player = Player(*this);
    CArea* area = ActiveArea(*this);
    // The player's control object is made as the player's control starts (the exploration token).
    if (!player || !area || !g_pScene || !m_pExplorationToken)
        return;
    int32_t index = -1;
    if (m_pCampaign->GetCutsceneDepth() > 0)
    {
        // Some cutscenes are staged across rooms and keep the room they started in.
        if (area->CheckCutsceneRoomTracking() == 0)
            return;
        if (area->m_nRoomIndex >= 0)
            index = area->m_nRoomIndex;
        else if (player->GetRoomIndex() >= 0)
            index = player->GetRoomIndex();
        else if (ICamera* camera = m_pCampaign->GetCamera())
        {
            index = area->GetRoomIndexAtPoint(camera->GetPosition());
            area->m_nRoomIndex = index;
        }
    }
    else if (player->GetRoomIndex() >= 0)
        index = player->GetRoomIndex();
    else if (player->HasPositional())
    {
        index = area->GetRoomIndexAtPoint(player->GetPosition());
        player->SetRoomIndex(index);
    }
    // The area's rooms stand in the scene as its own rooms, which may sit behind rooms of earlier areas.
    const CRoom* room = area->GetRoom(index);
    g_pScene->SetCurrentRoom(room != nullptr ? room->GetSceneRoom() : nullptr);
}

void CAppBase::SetLoadBar(float value, int close, int rowA, int rowB)
{
    if (value < 0.0f)
    {
        m_fLoadBarTime = -1.0f;
        return;
    }
    // A bar re-armed by the paused frame keeps the rows it was opened with.
    if (rowA >= 0 || rowB >= 0)
    {
        m_nLoadBarRowA = rowA;
        m_nLoadBarRowB = rowB;
    }
    m_fLoadBarTime = value;
    m_bLoadBarClose = close;
    if (auto* bar = m_pGuiManager ? m_pGuiManager->NewPanelAs<CPanelHideLoad>(kPanelHideLoad) : nullptr)
        bar->SetProgress(value, close);
}

bool CAppBase::IsPlayerInCombatMode()
{
    CPlayerCreature* player = Player(*this);
    return player && player->m_bInCombat;
}

int CAppBase::CountAreaCreatures()
{
    CArea* area = ActiveArea(*this);
    return area ? area->GetStaticCreatureCount() + area->GetDynamicCreatureCount() : 0;
}

void CAppBase::ActivateFocusMode(uint32_t creatureId)
{
    QOR_ASSERT_IF(!m_pCampaign, "CAppBase::ActivateFocusMode(): no campaign");
    if (!m_pCampaign || m_nFocusCreature != kInvalidObjectId)
        return;
    CCreature* focus = FindCreature(*this, creatureId);
    if (!focus || focus->HasStatus(CCreature::kStatusNoFocusMode))
        return;

    if (!(focus->GetFocus() > 0.0f))
    {
        if (!CCrustEffect::Find(creatureId, kNoFocusCrustRow))
        {
            CCrustEffect::Create(kNoFocusCrustRow, creatureId, 3, -1, 1, 0, 1);
            AddFloatyStrRef(creatureId, kNoFocusFloatyRow, kNoFocusStrRef);
        }
        return;
    }

    // A factor of 0 or below (or not a number) would stop the world and divide by zero when focus mode
    // ends: such a creature cannot start focus mode.
    const float factor = focus->m_FocusMeter.m_fTimeFactor;
    if (!(factor > 0.0f) || !std::isfinite(factor))
        return;

    m_nFocusCreature = creatureId;
    g_fAppliedFocusFactor = factor;
    CPlayerCreature* player = Player(*this);
    if (player)
    {
        if (focus == player)
            player->m_fFocusScale = factor;
        else
            player->SetAnimationSpeed(player->GetAnimationSpeed() * factor);
    }
    bool focusMet = focus == player;
    CArea* area = ActiveArea(*this);
    const int slots = CountAreaCreatures();
    for (int i = 0; i < slots; ++i)
    {
        CCreature* creature = area->GetCreatureSlot(i);
        if (!creature || creature == player)
            continue;
        if (creature == focus)
        {
            focusMet = true;
            continue;
        }
        creature->SetAnimationSpeed(creature->GetAnimationSpeed() * factor);
    }
    QOR_ASSERT_IF(!focusMet, "CAppBase::ActivateFocusMode(): focus creature not in the active area");

    // The scene slows every gob; the focus creature's own channels keep their pace.
    const float bodySpeed = focus->GetAnimationChannelSpeed(CCreature::kBodyChannel);
    // The factor multiplies the scene's time scale, so that leaving restores it with the inverse.
    if (area && g_pScene)
        g_pScene->SetTimeScale(g_pScene->GetTimeScale() * factor, kFocusLayerMask, 1);
    focus->SetAnimationChannelSpeed(CCreature::kBodyChannel, bodySpeed);
    if (focus->HasAnimationChannel(CCreature::kHeadChannel))
        focus->SetAnimationChannelSpeed(CCreature::kHeadChannel, bodySpeed);

    if (g_pSound)
        g_pSound->EnterFocus(1.0f, 1, 1);
    focus->PlaySoundSetEntry(kFocusSoundSetEntry);
    UpdateScreenTint();
    SetDepthOfField(true);

    if (focus == player)
    {
        player->SendCombatCameraEvent(1);
        if (m_pCampaign->m_nChapter <= 1 && m_pGuiManager)
            m_pGuiManager->NewPanel(kPanelFocusBanner);
    }
}

void CAppBase::DeactivateFocusMode(int playSound, int unused)
{
    if (m_nFocusCreature == kInvalidObjectId)
        return;
    CArea* area = ActiveArea(*this);
    QOR_ASSERT_IF(!area, "No active area when deactivating focus mode.");

    CCreature* focus = FindCreature(*this, m_nFocusCreature);
    CPlayerCreature* player = Player(*this);
    const bool playerFocus = player && focus == player;
    const float inverse = 1.0f / g_fAppliedFocusFactor;
    if (playerFocus)
        player->m_fFocusScale = -1.0f;

    if (playSound && g_pSound)
        g_pSound->ExitFocus(1, 1);

    const float bodySpeed = focus ? focus->GetAnimationChannelSpeed(CCreature::kBodyChannel) : 1.0f;
    if (area && g_pScene)
        g_pScene->SetTimeScale(g_pScene->GetTimeScale() * inverse, kFocusLayerMask, 1);
    if (focus)
    {
        focus->SetAnimationChannelSpeed(CCreature::kBodyChannel, bodySpeed);
        if (focus->HasAnimationChannel(CCreature::kHeadChannel))
            focus->SetAnimationChannelSpeed(CCreature::kHeadChannel, bodySpeed);
    }

    if (player)
        player->SetAnimationSpeed(player->GetAnimationSpeed() * inverse);
    const int slots = CountAreaCreatures();
    for (int i = 0; i < slots; ++i)
    {
        CCreature* creature = area->GetCreatureSlot(i);
        if (creature && creature != player)
            creature->SetAnimationSpeed(creature->GetAnimationSpeed() * inverse);
    }
    if (focus)
        focus->SetAnimationSpeed(bodySpeed);

    m_nFocusCreature = kInvalidObjectId;
    g_fAppliedFocusFactor = 1.0f;
    SetDepthOfField(false);
    if (playerFocus)
    {
        player->SendCombatCameraEvent(0);
        if (m_pGuiManager)
            m_pGuiManager->DeletePanel(kPanelFocusBanner);
    }
    UpdateScreenTint();
}

void CAppBase::RestorePlaceableAnimationSpeeds()
{
    // The active area has no placeables until the world's objects exist; nothing is slowed.
}

void CAppBase::PrepareAreaTransition()
{
    CPlayerCreature* player = Player(*this);
    if (!player)
        return;
    player->m_sPendingArea = m_pCampaign->m_sPendingAreaTag;
    player->m_sPendingWaypoint = m_pCampaign->m_sPendingWaypointTag;
    // The player's selection and henchmen are let go here once something sets them.
    if (m_pAIMaster)
        m_pAIMaster->RemoveEventsFor(player->GetObjectId());
    // Nothing the player was doing or about to say carries into the next area or its save.
    player->AI_ClearActions();
    player->AI_SetDelayedConversation(0);
    // The load request rebuilds the game from the in-progress folder.
    m_pCampaign->SaveGame(CQorString("INPROGRESS"), 4);
}
