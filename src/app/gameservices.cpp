/*
 * Gives the game code a narrow view of the application object and wires the owned services to the
 * places that name them. Calls on the interface mostly read or set a field of the one CAppBase it
 * refers to, or forward to its method of the same purpose; a few go to globals or free functions
 * instead. The service set starts with only the hub slots known. Attach then creates the interface
 * and binds the application's raw fields, after which creating or dropping a service updates its
 * slot and its field together. The set keeps addresses inside the application object, so that
 * object must not move while the set exists.
 */
#include "app/gameservices.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/input/playerinput.h"
#include "app/inputstaterequest.h"
#include "app/shellhelpers.h"
#include "app/startup.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/settingsserializer.h"
#include "combat/combat.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "creatures/animationsystem.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gemtable.h"
#include "objects/worldtimer.h"
#include "render/enginewindow.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "sound/qormovieplayer.h"

int32_t CApplicationInterface::GetBuildNumber() const
{
    return m_App.m_nBuildNumber;
}

int32_t CApplicationInterface::GetInputState() const
{
    return m_App.m_nInputState;
}

// The pointer leads to a member of the application object, so it is never null and stays valid as
// long as that object lives.
const CDyingTypeTable* CApplicationInterface::GetDyingTypes() const
{
    return &m_App.m_DyingTypes;
}

void CApplicationInterface::BeginRoomHenchmanArrival(int32_t row, int32_t mode)
{
    m_App.BeginRoomHenchmanArrival(row, mode);
}

bool CApplicationInterface::IsSafePlacementMode() const
{
    return m_App.m_bSafePlacementMode != 0;
}

bool CApplicationInterface::IsKioskMode() const
{
    return m_App.m_bKioskMode != 0;
}

bool CApplicationInterface::IsAlternateControl() const
{
    return m_App.m_bAlternateControl != 0;
}

// Works on a loading screen that is already open and never creates one. Without a GUI manager or
// without that panel the call does nothing, so loading code can call it unconditionally.
void CApplicationInterface::StepLoadingScreen()
{
    CGuiPanelManager* gui = m_App.m_pGuiManager;
    if (CPanelLoadingScreen* panel =
            gui != nullptr ? gui->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr)
    {
        // Step first, then draw: the frame rendered next shows the new progress rather than the
        // previous one.
        panel->StepProgress();
        RenderLoadingScreenFrame(0, 1);
    }
}

bool CApplicationInterface::IsAutoLoadMode() const
{
    return g_bAutoLoadArea != 0;
}

CResRef CApplicationInterface::GetAutoLoadLayout() const
{
    return g_AutoLoadArea;
}

bool CApplicationInterface::ReadAutoLoadSetting(const char* key, CQorString& text) const
{
    return ReadIniString(text, g_sAutoLoadFile.CStr(), "autoload", key);
}

void CApplicationInterface::SetStartPositionOverride(bool hasPosition, float x, float y, float z)
{
    // The override is switched on even when no position comes with it. In that case the vector
    // keeps whatever it held before, so callers that pass false must not expect x, y and z to be
    // used.
    m_App.m_bStartPositionOverride = 1;
    if (hasPosition)
        m_App.m_vStartPositionOverride = Vector{x, y, z};
}

void CApplicationInterface::SetCombatAreaInput(int32_t noInput)
{
    m_App.SetCombatAreaInput(noInput);
}

void CApplicationInterface::DoMGEncounter(const CQorString& area, const CQorString& waypoint, int32_t row,
                                          uint32_t triggerId)
{
    m_App.DoMGEncounter(area, waypoint, row, triggerId);
}

bool CApplicationInterface::IsPlayerInCombatMode()
{
    return m_App.IsPlayerInCombatMode();
}

void CApplicationInterface::EndPlayerCombatAreas()
{
    m_App.EndPlayerCombatAreas();
}

// The caller owns the new input object. It is given the address of its combat, so the combat
// should own it or at least outlive it.
std::unique_ptr<ICombatPlayerInput> CApplicationInterface::CreatePlayerInput(CCombat& owner)
{
    return std::make_unique<CGamePlayerInput>(&owner);
}

void CApplicationInterface::HoldCombatInput(int32_t hold)
{
    m_App.HoldCombatInput(hold);
}

void CApplicationInterface::HideHud()
{
    m_App.HideHud();
}

void CApplicationInterface::ShowHud()
{
    m_App.ShowHud();
}

void CApplicationInterface::OnCombatModeEnded()
{
    m_App.OnCombatModeEnded();
}

bool CApplicationInterface::CheckAndMarkCutsceneSeen(const CQorString& movie)
{
    return m_App.CheckAndMarkCutsceneSeen(movie);
}

void CApplicationInterface::PlayMovieWithLoadingScreen(const CQorString& movie, const CQorString& second)
{
    m_App.PlayMovieWithLoadingScreen(movie, second);
}

void CApplicationInterface::SetCommandLock(int32_t locked)
{
    m_App.m_bCommandLock = locked;
}

void CApplicationInterface::SetScreenFilter(int32_t on)
{
    m_App.m_bSepiaTint = on;
}

namespace
{
// The loading screen's background category at the end of the game.
constexpr int kEndGameLoadBackground = 667;
} // namespace

// Only records the wish in two fields; the pause state that IsPaused reports is unchanged when
// this returns.
void CApplicationInterface::RequestPause(int32_t pause, int32_t showMenu)
{
    m_App.m_bRequestedPause = pause;
    m_App.m_bRequestedPauseMenu = showMenu;
}

// The short form of PostMiniGameLaunch: the same request with flag 0, value -1 and fromList 0.
void CApplicationInterface::LaunchMiniGameMission(int32_t mission, const CQorString& first, const CQorString& second,
                                                  int32_t weapon1, int32_t weapon2, int32_t weapon3)
{
    RequestMiniGameLaunch(mission, first.CStr(), second.CStr(), 0, -1, 0, weapon1, weapon2, weapon3);
}

void CApplicationInterface::PostMiniGameLaunch(int32_t mission, const CQorString& first, const CQorString& second,
                                               uint8_t flag, int32_t value, uint8_t fromList, int32_t weapon1,
                                               int32_t weapon2, int32_t weapon3)
{
    RequestMiniGameLaunch(mission, first.CStr(), second.CStr(), flag, value, fromList, weapon1, weapon2, weapon3);
}

void CApplicationInterface::ReturnToMenus()
{
    m_App.SetPendingRequest(new CAppRequestReturn());
}

void CApplicationInterface::EndGameWithMovie(const CQorString& movie)
{
    // The loading screen shows the movie with a random hint, then the program returns to the menus with the
    // screen's background and hint.
    auto* screen = m_App.m_pGuiManager != nullptr
                       ? m_App.m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen)
                       : nullptr;
    // The request is made whether or not a loading screen could be opened, so the game still ends
    // without a GUI manager. It then keeps the background and hint it was constructed with.
    auto* request = new CAppRequest(CAppRequest::kReturn);
    if (screen != nullptr)
    {
        screen->AddMovie(CResRef(movie.CStr()));
        screen->SetProgressRange(1);
        screen->SetProgress(0);
        screen->SetLoadBackground(kEndGameLoadBackground);
        screen->SetLoadHint(-1, 1);
        RenderLoadingScreenFrame(0, 1);
        // Copied only after SetLoadBackground and SetLoadHint have run. Read earlier, the row and
        // the hint would be those of the fresh panel, and the menus would return with a different
        // picture and text than the player has just seen.
        request->m_nLoadScreenRow = screen->m_nBackgroundRow;
        request->m_nLoadHintStrRef = screen->m_nHint;
    }
    m_App.SetPendingRequest(request);
}

void CApplicationInterface::SendMemoryReport()
{
    // The report is passed as an argument and not as the format, so a percent sign in it is logged
    // as plain text.
    QorLog("%s\n", SendDebugMemoryReport(0).CStr());
}

CQorMoviePlayer* CApplicationInterface::GetMoviePlayer() const
{
    return m_App.m_pMoviePlayer;
}

CQorString CApplicationInterface::GetWorldMapDestination() const
{
    return CQorString(m_App.GetWorldMapDestination());
}

void CApplicationInterface::SetWorldMapDestination(const CQorString& name)
{
    m_App.SetWorldMapDestination(name);
}

void CApplicationInterface::SetFadeColour(const Vector& colour, float alpha)
{
    m_App.SetFadeColour(colour, alpha);
}

void CApplicationInterface::GetFadeColour(Vector& colour, float& alpha) const
{
    m_App.GetFadeColour(colour, alpha);
}

// Either the combat or its player input can be absent, and then there is nothing to reset.
void CApplicationInterface::ResetCombatPlayerInput()
{
    if (m_App.m_pCombat != nullptr && m_App.m_pCombat->GetPlayerInput() != nullptr)
        m_App.m_pCombat->GetPlayerInput()->Reset();
}

bool CApplicationInterface::IsGameWindowActive() const
{
    // The leading colons select the free function. Without them the name would find this method
    // and call itself without end.
    return ::IsGameWindowActive() != 0;
}

void CApplicationInterface::SetDepthOfFieldFocus(uint32_t objectId)
{
    m_App.m_nDepthOfFieldFocus = objectId;
}

uint32_t CApplicationInterface::GetDepthOfFieldFocus() const
{
    return m_App.m_nDepthOfFieldFocus;
}

void CApplicationInterface::SetDepthOfFieldFocusValue(float value)
{
    m_App.m_fDepthOfFieldFocusValue = value;
}

float CApplicationInterface::GetDepthOfFieldFocusValue() const
{
    return m_App.m_fDepthOfFieldFocusValue;
}

// An index outside 0..kMiniGameStatCount - 1 gives 0, which a caller cannot tell from a stored 0.
int32_t CApplicationInterface::GetMiniGameStat(int32_t index) const
{
    return index >= 0 && index < CAppBase::kMiniGameStatCount ? m_App.m_aMiniGameStats[index] : 0;
}

// The result only tells whether the bindings returned a text; the text itself goes to `out`. Like
// the other binding queries here, it asks binding set 0.
bool CApplicationInterface::GetBindingText(int32_t action, int32_t slot, CQorString& out) const
{
    return m_App.m_Input.GetBindings(0).GetBindingText(action, slot, out) != nullptr;
}

const char* CApplicationInterface::GetDeviceControlName(int32_t function) const
{
    return m_App.m_Input.GetBindings(0).GetDeviceControlName(function);
}

int32_t CApplicationInterface::KeyNameToStrRef(const char* name) const
{
    return CInputBindings::KeyNameToStrRef(name);
}

int32_t CApplicationInterface::GetGameMode() const
{
    return g_nGameMode;
}

bool CApplicationInterface::IsPaused() const
{
    return m_App.m_bPaused != 0;
}

bool CApplicationInterface::IsCombatPaused() const
{
    return m_App.m_bCombatPause != 0;
}

float CApplicationInterface::GetFrameTime() const
{
    return m_App.m_fFrameTime;
}

float CApplicationInterface::GetGameFrameTime() const
{
    return m_App.m_fGameFrameTime;
}

uint64_t CApplicationInterface::GetFrameCounter() const
{
    return g_nFrameCount;
}

bool CApplicationInterface::IsFirstInputPortIdle() const
{
    return m_App.m_Input.GetBindings(0).IsIdle();
}

void CApplicationInterface::UpdateScreenTint()
{
    m_App.UpdateScreenTint();
}

// This is the application's live list and not a copy, so changes made through the pointer take
// effect there.
CQorArrayList<CInterpolator*>* CApplicationInterface::GetRunningInterpolators()
{
    return &m_App.m_Interpolators;
}

uint32_t CApplicationInterface::GetFocusCreatureId() const
{
    return m_App.m_nFocusCreature;
}

void CApplicationInterface::DeactivateFocusMode(int32_t playSound)
{
    m_App.DeactivateFocusMode(playSound);
}

float CApplicationInterface::GetSecondsSinceInput() const
{
    const uint64_t now = BaseClockMicroseconds();
    // The clock values are unsigned, so the comparison comes before the subtraction: an idle clock
    // equal to or ahead of now gives 0 instead of a huge wrapped number. The division is done in
    // double and narrowed last. For example, an idle clock of 4000000 and a current time of
    // 6500000 give 2.5 seconds.
    return now > m_App.m_nIdleClock ? float(double(now - m_App.m_nIdleClock) / 1000000.0) : 0.0f;
}

namespace
{
// An input-state request held for the game's code below the shell.
class CNoInputToken final : public CApplicationToken
{
public:
    // Being a member, the request begins when the token is constructed and ends when it is
    // destroyed; no separate release call exists.
    CInputStateRequest m_Request{CInputStateRequest::kNoInput};
};
} // namespace

// The caller must keep the returned pointer for as long as the state is wanted. Ignoring the
// result destroys the token, and with it the request, at once.
std::unique_ptr<CApplicationToken> CApplicationInterface::RequestNoInputState()
{
    return std::make_unique<CNoInputToken>();
}

namespace
{
class CPlaceableInputToken final : public CApplicationToken
{
public:
    CInputStateRequest m_Request{CInputStateRequest::kPlaceable};
};
} // namespace

std::unique_ptr<CApplicationToken> CApplicationInterface::RequestPlaceableInputState()
{
    return std::make_unique<CPlaceableInputToken>();
}

namespace
{
CGameServiceHub& Hub()
{
    return GameObjectServices::Hub();
}
} // namespace

// Hands each service the address of the pointer that names it for the rest of the game; no service
// is created yet. The rules use g_pRules instead of a hub slot. The command table, the combat, the
// attract name and the movie player are not listed, so they have no slot and are reached through
// the application's fields alone.
CGameServices::CGameServices()
    : m_Application(&Hub().m_pApplication), m_GuiManager(&Hub().m_pGuiManager), m_Options(&Hub().m_pOptions),
      m_AnimationSystem(&Hub().m_pAnimationSystem), m_Rules(&g_pRules),
      m_VirtualMachine(&Hub().m_pVirtualMachine), m_AIMaster(&Hub().m_pAIMaster),
      m_FocusTimer(&Hub().m_pFocusTimer), m_GameTimer(&Hub().m_pGameTimer), m_RealTimer(&Hub().m_pRealTimer),
      m_Campaign(&Hub().m_pCampaign), m_Rumble(&Hub().m_pRumble), m_GemTable(&Hub().m_pGemTable)
{
}

// Defined here and not in the header because destroying the owned services needs their complete
// types, which the header only declares.
CGameServices::~CGameServices() = default;

void CGameServices::Attach(CAppBase& app)
{
    // The interface has a hub slot but no raw field, so creating it is enough to publish it. It
    // keeps a reference to `app`.
    m_Application.Create(app);
    // Each binding writes the field at once: the current service, or null when none exists yet. A
    // service created later fills its field by itself; m_pCombat, for instance, is null after this
    // call until m_Combat gets a service. The fields are also written when services are dropped,
    // so they must still exist when the set is destroyed. The rules are not bound, as g_pRules
    // already names them.
    m_GuiManager.BindField(&app.m_pGuiManager);
    m_Options.BindField(&app.m_pOptions);
    m_AnimationSystem.BindField(&app.m_pAnimationSystem);
    m_Commands.BindField(&app.m_pCommands);
    m_VirtualMachine.BindField(&app.m_pVirtualMachine);
    m_AIMaster.BindField(&app.m_pAIMaster);
    m_FocusTimer.BindField(&app.m_pFocusTimer);
    m_GameTimer.BindField(&app.m_pGameTimer);
    m_RealTimer.BindField(&app.m_pRealTimer);
    m_Campaign.BindField(&app.m_pCampaign);
    m_Combat.BindField(&app.m_pCombat);
    m_Attract.BindField(&app.m_pAttract);
    m_Rumble.BindField(&app.m_pRumble);
    m_MoviePlayer.BindField(&app.m_pMoviePlayer);
    m_GemTable.BindField(&app.m_pGemTable);
}
