/*
 * Walks the control table in ascending command number and turns its nonzero records into actions
 * on the player creature, the GUI panels and the application object. HandleExplorationCommands
 * dispatches to the helpers in the unnamed namespace. The order matters: the room camera (6) comes
 * before pause (11) and the tabs (35-37), so a toggle that clears cameraInput holds those back in
 * the same pass. Pausing is only requested here, through flags on the application object.
 * HandleExplorationEvade is a separate step that spends one of two counters owned by its caller.
 */
#include "app/input/explorationcommands.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/input/playerinput.h"
#include "app/input/xbinput.h"
#include "combat/crusteffect.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "screens/panelareaminimap.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelfloatstyle.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"

#include <optional>

// HandleStyleSelectorCommand only ever raises this to 1, so it stays set until some other code
// writes it.
int32_t g_bStyleSelectorHidden = 0;

namespace
{
// The chi heal treats any nonzero state other than these two, such as 2, as the end of the heal.
constexpr int32_t kRecordPressed = 1;
constexpr int32_t kRecordHeld = 3;
constexpr int kStatusChiHealing = 5;
constexpr int kStatusFocusMode = 18;
constexpr int kStatusLunge = 27;
constexpr int kStatusAltMovement = 40;
constexpr int32_t kNoChiCrust = 180;
constexpr int32_t kNoFocusCrust = 181;
constexpr int32_t kWarningFloaty = 14;
constexpr int32_t kNoChiText = 113474;
constexpr int32_t kTauntAnimation = 218;
constexpr int32_t kGuiSoundPause = 3;
// The in-game tabs commands 35-37 open, by the key their tab is bound to.
constexpr int32_t kTabKeys[] = {55, 83, 19};
// The style selector's fade: in over half a second, out once five seconds have passed.
constexpr float kSelectorFadeSeconds = 0.5f;
// FadeSelectorIn counts the hold from the end of its fade-in, so its fade-out starts 0.5 + 5.0 =
// 5.5 seconds after the press. ScheduleSelectorFadeOut starts its own after 5.0.
constexpr float kSelectorHoldSeconds = 5.0f;

// Built on first use and shared by the calls that bring no host of their own.
CPlayerInputHost& DefaultHost()
{
    static CPlayerInputHost host;
    return host;
}

CGuiPanelManager* Gui()
{
    return g_pAppBase != nullptr ? g_pAppBase->m_pGuiManager : nullptr;
}

bool Paused()
{
    return g_pAppBase != nullptr && g_pAppBase->m_bPaused != 0;
}

int32_t RunningCamera(const CPlayerCreature& player)
{
    return player.m_pCameraManager != nullptr ? player.m_pCameraManager->GetRunningType() : 0;
}

// The floating text panel when it is open and showing.
CGuiPanel* ShownFloatingText()
{
    CGuiPanelManager* gui = Gui();
    CGuiPanel* panel = gui != nullptr ? gui->GetPanel(kPanelFloatingText) : nullptr;
    return panel != nullptr && panel->IsShown() ? panel : nullptr;
}

void CloseFloatingText()
{
    if (CGuiPanelManager* gui = Gui())
        gui->DeletePanel(kPanelFloatingText);
}

// Play with the controls of free play: the exploration input state and no lunge, unpaused, and not the
// trade-show build, whose visitors keep the camera and the scratch word as set.
bool FreePlayControls(const CPlayerCreature& player)
{
    return g_pAppBase != nullptr && g_pAppBase->m_nInputState == kInputStateExploration &&
           g_pAppBase->m_bKioskMode == 0 && !player.HasStatus(kStatusLunge) && !Paused();
}

// The request flips only on a press and only while the player, track or room behavior runs. A
// refused press returns before cameraInput is touched, so the look axes and the later commands
// keep working.
void ToggleRoomCamera(CPlayerCreature& player, int32_t state, bool& cameraInput)
{
    if (!FreePlayControls(player) || state != kRecordPressed)
        return;
    const int32_t camera = RunningCamera(player);
    if (camera != kCameraBehaviorPlayer && camera != kCameraBehaviorTrack && camera != kCameraBehaviorRoom)
        return;
    player.m_bRoomCameraRequest = player.m_bRoomCameraRequest != 0 ? 0 : 1;
    // The toggle word copies the request after the flip, so both end up equal: a request of 0
    // leaves both at 1.
    player.m_bRoomCameraToggle = player.m_bRoomCameraRequest;
    // HandleExplorationCommands reads this flag again for the pause and tab records later in the
    // same pass, and returns it to its caller.
    cameraInput = false;
}

void TogglePause(CPlayerCreature& player)
{
    CAppBase* app = g_pAppBase;
    if (app == nullptr)
        return;
    // The angles are cleared only on the way into a pause; leaving one keeps them.
    if (!app->m_bPaused)
        player.m_afCameraAngle[0] = player.m_afCameraAngle[1] = 0.0f;
    if (CGuiPanelManager* gui = Gui())
        gui->PlaySound(kGuiSoundPause);
    // The request is computed from m_bPaused, which does not change here. If command 16 is pressed
    // in the same pass it therefore writes the same value instead of undoing this one: with
    // m_bPaused at 0 both write 1.
    app->m_bRequestedPause = app->m_bPaused ? 0 : 1;
    app->m_bRequestedPauseMenu = 1;
}

// A shown floating text takes the press: it is closed and the status stays as it was. In both
// cases the room camera request and its toggle word are dropped.
void HandleStatus40Command(CPlayerCreature& player)
{
    if (ShownFloatingText() != nullptr)
        CloseFloatingText();
    else
    {
        const int32_t stance = g_pAppBase != nullptr ? g_pAppBase->m_nStanceWord : 0;
        CGameObject_AI* ai = player.GetAI();
        // The new value comes from the present conditions, not from the old status, so this is no
        // toggle. If one condition fails, the status is set to 0 rather than left alone. Without
        // an application object the stance reads 0, which also gives 0.
        const bool on = !Paused() && !player.HasStatus(kStatusFocusMode) && ai != nullptr &&
                        ai->GetAIActive() != 0 && (stance == 1 || stance == 2);
        player.SetStatus(kStatusAltMovement, on ? 1 : 0, -1, 0.0f);
    }
    player.m_bRoomCameraToggle = 0;
    player.m_bRoomCameraRequest = 0;
}

void HandleFocusCommand(CPlayerCreature& player)
{
    if (Paused() || player.m_bPolymorphed != 0)
        return;
    // A room camera request blocks entering focus mode but not leaving it.
    if (player.m_bRoomCameraRequest != 0 && !player.HasStatus(kStatusFocusMode))
        return;
    // With focus left the command toggles the status; with none it can only switch it off.
    if (player.GetFocus() > 0.0f)
        player.SetStatus(kStatusFocusMode, player.HasStatus(kStatusFocusMode) ? 0 : 1, -1, 0.0f);
    else
    {
        player.SetStatus(kStatusFocusMode, 0, -1, 0.0f);
        // One crust at a time: while the earlier one is still found on the player, another empty
        // attempt adds nothing.
        if (CCrustEffect::Find(player.GetObjectId(), kNoFocusCrust) == nullptr)
            CCrustEffect::Create(kNoFocusCrust, player.GetObjectId(), 3, -1, 1, 0, 1);
    }
    // Comes after both branches so that the tint is updated with the new status already set.
    if (g_pAppBase != nullptr)
        g_pAppBase->UpdateScreenTint();
}

void CycleMiniMap()
{
    CGuiPanelManager* gui = Gui();
    // An open pause banner keeps the map in its present mode.
    if (gui == nullptr || gui->IsPanelOpen(kPanelPauseBanner))
        return;
    if (auto* map = gui->GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap))
        map->CycleMapMode();
}

// The HUD's selector panel as the commands drive it: slots 10-13 are its down, left, right and up
// directions (in the order of commands 20-23), 0-9 its numbered slots.
class CFloatStyleCommands : public IFloatStyleSelector
{
public:
    // Adapts the panel to the selector interface by reference and does not own it, so it must not
    // outlive the panel. HandleStyleSelectorCommand builds one for the length of a single command.
    explicit CFloatStyleCommands(CPanelFloatStyle& panel) : m_Panel(panel) {}
    float GetSelectorAlpha() const override { return m_Panel.GetAlpha(); }
    bool IsSelectorActive() const override { return m_Panel.IsActive(); }
    void FadeSelectorIn(float alpha, float seconds, float holdSeconds) override
    {
        // Both fades are queued at once. From alpha 0 to 1 with 0.5 and 5.0 seconds, the first
        // runs at once for 0.5 seconds and the second starts at 5.5 and returns to 0.
        m_Panel.GetScheduler().AddAlphaFade(m_Panel.GetAlpha(), alpha, 0.05f, seconds, 0.0f, 0);
        m_Panel.GetScheduler().AddAlphaFade(alpha, 0.0f, 0.05f, seconds, seconds + holdSeconds, 1);
    }
    void ScheduleSelectorFadeOut(float holdSeconds) override
    {
        // Starts from the panel's current alpha. The interface passes only the hold, so the fade
        // length comes from the constant.
        m_Panel.GetScheduler().AddAlphaFade(m_Panel.GetAlpha(), 0.0f, 0.05f, kSelectorFadeSeconds, holdSeconds, 0);
    }
    // Press, repeat and release share one path into the panel; there only the code tells them
    // apart.
    void PressSelectorSlot(int32_t slot, int32_t code) override { Input(slot, code); }
    void RepeatSelectorSlot(int32_t slot, int32_t code) override { Input(slot, code); }
    void HandleSelectorInput(int32_t slot, int32_t state) override { Input(slot, state); }

private:
    void Input(int32_t slot, int32_t code)
    {
        // Numbered slots give a negative value here and reach the default branch: slot 4 becomes
        // -6, while slot 11 becomes 1 and goes left.
        switch (slot - kDirectionSlot)
        {
        case 0:
            m_Panel.OnDown(nullptr, code);
            break;
        case 1:
            m_Panel.OnLeft(nullptr, code);
            break;
        case 2:
            m_Panel.OnRight(nullptr, code);
            break;
        case 3:
            m_Panel.OnUp(nullptr, code);
            break;
        default:
            m_Panel.OnSlotInput(slot, code);
            break;
        }
    }
    CPanelFloatStyle& m_Panel;
};

void HandleStyleSelectorCommand(CPlayerCreature& player, int32_t command, int32_t state)
{
    CGuiPanelManager* gui = Gui();
    CGuiPanel* held = gui != nullptr ? gui->GetHolder(CGuiPanelManager::kHolderFloatStyle) : nullptr;
    // The holder may implement the interface itself. Only if it does not, but is a
    // CPanelFloatStyle, is it wrapped in the adapter; any other holder, or none, ends the command.
    auto* selector = dynamic_cast<IFloatStyleSelector*>(held);
    auto* panel = dynamic_cast<CPanelFloatStyle*>(held);
    // Declared outside the if so that the adapter lives as long as the selector pointer that
    // refers to it.
    std::optional<CFloatStyleCommands> commands;
    if (selector == nullptr && panel != nullptr)
        selector = &commands.emplace(*panel);
    if (selector == nullptr)
        return;
    // Commands 20-23 become slots 10-13 and commands 24-33 become slots 0-9: 21 gives 10 + 1 = 11,
    // and 24 gives 24 - 24 = 0.
    const int32_t slot = command <= kCommandStyleDirectionLast
                             ? IFloatStyleSelector::kDirectionSlot + (command - kCommandStyleFirst)
                             : command - (kCommandStyleDirectionLast + 1);
    // The first two directions answer with negative codes.
    const int32_t sign = command < kCommandStyleFirst + 2 ? -1 : 1;
    if (state == 1 || state == -1)
    {
        // A selector that is faded or inactive is brought in with a fade-out queued behind it. One
        // already at full alpha only gets a new fade-out time.
        if (selector->GetSelectorAlpha() < 1.0f || !selector->IsSelectorActive())
            selector->FadeSelectorIn(1.0f, kSelectorFadeSeconds, kSelectorHoldSeconds);
        else
            selector->ScheduleSelectorFadeOut(kSelectorHoldSeconds);
        // States 1 and -1 become codes 1 and 2, negated for down and left: command 21 with state
        // -1 sends -2, command 22 with state 1 sends 1. Repeats and releases pass their state on
        // unchanged.
        selector->PressSelectorSlot(slot, sign * (state == 1 ? 1 : 2));
    }
    else if ((state == 3 || state == -3) && player.m_bInCombat == 0)
        selector->RepeatSelectorSlot(slot, state);
    else if (state == 2 || state == -2)
        selector->HandleSelectorInput(slot, state);
    // Tested after the input was handled, on exact zero, so a selector still partly faded does not
    // count.
    if (selector->GetSelectorAlpha() == 0.0f)
        g_bStyleSelectorHidden = 1;
}

void OpenTab(int32_t key)
{
    CGuiPanelManager* gui = Gui();
    // The key binding and conversation reply panels keep the tabs from opening over them.
    if (gui == nullptr || gui->IsPanelOpen(kPanelKeyBindings) || gui->IsPanelOpen(kPanelConversationReply))
        return;
    if (CGuiPanel* tabs = gui->NewPanel(kPanelInGameTabs))
        tabs->SelectTabByKey(key, CQorString());
}
} // namespace

void HandleChiHealCommand(CPlayerCreature& player, int32_t state)
{
    HandleChiHealCommand(player, state, DefaultHost());
}

// The tests run in a fixed order and each outcome returns: release, full health, enough chi, then
// the warning. A release thus ends the heal whatever health and chi are.
void HandleChiHealCommand(CPlayerCreature& player, int32_t state, CPlayerInputHost& host)
{
    if (state != kRecordPressed && state != kRecordHeld)
    {
        player.SetStatus(kStatusChiHealing, 0, -1, 2.0f);
        return;
    }
    const bool healthShort = player.GetHealth() < player.GetHealthBase();
    if (!healthShort)
    {
        // Only the press gives the cue, so holding the button at full health does not repeat it.
        // The status is not changed on this path.
        if (state == kRecordPressed)
        {
            host.PlayFullHealthFeedback(player);
            CGuiPanelManager* gui = Gui();
            if (auto* hud =
                    gui != nullptr ? gui->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat) : nullptr)
                hud->Blink(0.5f);
        }
        return;
    }
    // Less than one whole point counts as no chi: 0.5 leads to the warning, 1.0 starts the heal.
    if (player.GetChi() >= 1.0f)
    {
        player.SetStatus(kStatusChiHealing, 1, -1, 2.0f);
        return;
    }
    // The crust marks the warning as shown: holding the button does not repeat it while the crust lasts.
    if (CCrustEffect::Find(player.GetObjectId(), kNoChiCrust) != nullptr)
        return;
    CCrustEffect::Create(kNoChiCrust, player.GetObjectId(), 3, -1, 1, 0, 1);
    AddFloatyStrRef(player.GetObjectId(), kWarningFloaty, kNoChiText);
}

bool HandleExplorationCommands(CPlayerCreature& player, const CInputControlTable& table,
                               CPlayerInputHost* host)
{
    CPlayerInputHost& services = host != nullptr ? *host : DefaultHost();
    bool cameraInput = true;
    for (int32_t command = 0; command < kCommandCount; ++command)
    {
        const int32_t state = table.GetRecord(command).nValue;
        // Idle records are skipped, so the handlers below never see state 0.
        if (state == 0)
            continue;
        // Checked besides cameraInput: the flag covers the pass in which the toggle is made, this
        // covers the passes in which the room camera is already running.
        const bool roomCameraRunning = RunningCamera(player) == kCameraBehaviorRoom;
        switch (command)
        {
        case kCommandUseSelection:
            if (state != kRecordPressed)
                break;
            // A shown floating text takes the press, so dismissing it does not also use the
            // selection.
            if (ShownFloatingText() != nullptr)
                CloseFloatingText();
            else if (!player.HasStatus(kStatusLunge) && !Paused())
                player.UseSelection();
            break;
        case kCommandRoomCamera:
            ToggleRoomCamera(player, state, cameraInput);
            break;
        case kCommandChiHeal:
            // Only presses and holds are dropped during a room camera request. A release still
            // passes, so a running heal can end.
            if ((state == kRecordPressed || state == kRecordHeld) && player.m_bRoomCameraRequest != 0)
                break;
            HandleChiHealCommand(player, state, services);
            break;
        case kCommandTaunt:
            if (state == kRecordPressed || state == kRecordHeld)
                player.PlayAnimation(kTauntAnimation, 1.0f, 0, 0, 0);
            break;
        case kCommandPause:
            if (state == kRecordPressed && cameraInput && !roomCameraRunning)
                TogglePause(player);
            break;
        case kCommandStatus40:
            if (state == kRecordPressed)
                HandleStatus40Command(player);
            break;
        case kCommandSelectNext:
        case kCommandSelectPrevious:
            if (state == kRecordPressed && !Paused())
                player.StepSelection(command == kCommandSelectPrevious ? 1 : 0);
            break;
        case kCommandRequest:
            // Start (Escape on the keyboard): a pause toggle with its banner, applied by the main loop.
            if (state == kRecordPressed && g_pAppBase != nullptr)
            {
                // Unlike command 11, this request is not held back by the room camera, and it
                // neither clears the camera angles nor plays the sound.
                g_pAppBase->m_bCommandRequest = 1;
                g_pAppBase->m_bRequestedPause = g_pAppBase->m_bPaused ? 0 : 1;
                g_pAppBase->m_bRequestedPauseMenu = 1;
            }
            break;
        case kCommandFocus:
            HandleFocusCommand(player);
            break;
        case kCommandMiniMap:
        case kCommandMiniMapAlt:
            if (state == kRecordPressed)
                CycleMiniMap();
            break;
        case kCommandInputScratch:
            if (state == kRecordPressed && FreePlayControls(player))
                player.m_nInputScratch = player.m_nInputScratch != 0 ? 0 : 1;
            break;
        case kCommandQuickLoad:
            StartQuickLoad(services);
            break;
        case kCommandGlobalRequest:
            // The quick save (F5 on the keyboard): the main loop serves the request at the end of the frame.
            g_bQuickSaveRequested = 1;
            break;
        default:
            // Numbers outside both ranges, such as 5, do nothing. Command 35 takes the first tab
            // key, 55, and 37 the last, 19. The room camera holds back the tabs but not the style
            // selector.
            if (command >= kCommandStyleFirst && command <= kCommandStyleLast)
                HandleStyleSelectorCommand(player, command, state);
            else if (command >= kCommandTabFirst && command <= kCommandTabLast && cameraInput &&
                     !roomCameraRunning)
                OpenTab(kTabKeys[command - kCommandTabFirst]);
            break;
        }
    }
    return cameraInput;
}

bool HandleExplorationEvade(CPlayerCreature& player, int32_t& counterA, int32_t& counterB, float forward,
                            float side)
{
    // Without an application object the stance reads 0, which the test below accepts.
    const int32_t stance = g_pAppBase != nullptr ? g_pAppBase->m_nStanceWord : 0;
    CGameObject_AI* ai = player.GetAI();
    // A refusal leaves both counters as they are, so a pending evade can still be spent by a later
    // call.
    if ((stance != 0 && stance != 2) || Paused() || ai == nullptr || ai->GetAIActive() == 0 ||
        player.HasStatus(kStatusFocusMode))
        return false;
    // Only one counter is spent per call. With counterA at 1 and counterB at 2, counterB goes to 0
    // and counterA stays at 1 for a later call.
    int32_t* counter = counterB >= 1 ? &counterB : (counterA >= 1 ? &counterA : nullptr);
    if (counter == nullptr)
        return false;
    // The forward value changes sign on its way into the evade: a forward of 1 is passed as -1.
    player.DoEvade(side, -forward, 0);
    *counter = 0;
    if (CPlayerControl* control = player.GetPlayerControl())
        control->ZeroMotion();
    // An evade out of combat does not set off the clicks it passes through.
    if (player.m_bInCombat == 0 && g_pAppBase != nullptr && g_pAppBase->m_pAIMaster != nullptr)
        g_pAppBase->m_pAIMaster->HoldScriptEventsOfType30(1000);
    return true;
}
