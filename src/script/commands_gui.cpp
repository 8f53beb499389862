// GUI panels and screens: the combat HUD's script timer and counter.
//
// Every command here acts only while the HUD (panel 39) is open; without it the setters do nothing and the
// readers answer their "no HUD" value, so a script run during a cutscene or on the menu does no harm.
#include "script/commands.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "screens/panelmgspecialselect.h"
#include "gui/guipanelmanager.h"
#include "gui/panelchapnarration.h"
#include "gui/panelconfirmation.h"
#include "gui/panelstatic.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/ingamepanels.h"
#include "screens/panelareaminimap.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelingametabs.h"
#include "script/virtualmachinecommands.h"
#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"

#include <iterator>

namespace
{

enum : int32_t
{
    CMD_SET_COMBAT_HUD_VALUE = 759,
    CMD_GET_COMBAT_HUD_VALUE = 760,
    CMD_SET_COMBAT_HUD_TIMER = 761,
    CMD_SET_COMBAT_HUD_TIMER_TARGET = 762,
    CMD_START_COMBAT_HUD_TIMER = 763,
    CMD_GET_COMBAT_HUD_TIMER = 764,
    CMD_GET_COMBAT_HUD_TIMER_RUNNING = 765,
    CMD_SHOW_COMBAT_HUD_VALUE = 869,
    CMD_SHOW_TIMED_HINT = 945,
    CMD_SHOW_TUTORIAL = 947,
};

CPanelFloatingCombat* OpenHud()
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    return gui ? gui->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat) : nullptr;
}

int32_t Push(CVirtualMachineCommands& commands, int32_t value)
{
    return commands.GetVirtualMachine()->PushInteger(value) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// Commands 759, 761, 762 and 869: (int). 759 shows the counter with the value; 761 and 762 set the timer's
// present and target time from seconds; 869 shows (non-zero) or hides the counter.
int32_t ExecuteCommandCombatHudSetInt(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    int32_t value = 0;
    if (commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CPanelFloatingCombat* hud = OpenHud();
    if (hud == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_COMBAT_HUD_VALUE:
        hud->SetCounter(value);
        break;
    case CMD_SET_COMBAT_HUD_TIMER:
        hud->SetTimerTime(uint32_t(value));
        break;
    case CMD_SET_COMBAT_HUD_TIMER_TARGET:
        hud->SetTargetTime(uint32_t(value));
        break;
    case CMD_SHOW_COMBAT_HUD_VALUE:
        hud->ShowCounter(value != 0);
        break;
    default:
        break;
    }
    return 0;
}

// Command 763: (int run, [string script]). Run non-zero requests the start, with the script to run when the
// target is reached (none when not given); run 0 stops the timer and forgets its script.
int32_t ExecuteCommandStartCombatHudTimer(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t run = 0;
    if (vm.PopInteger(run) == 0)
        return VM_ERROR_POP_FAILED;
    CQorString script;
    if (argumentCount > 1 && vm.PopString(script) == 0)
        return VM_ERROR_POP_FAILED;
    CPanelFloatingCombat* hud = OpenHud();
    if (hud == nullptr)
        return 0;
    if (run != 0)
        hud->StartTimer(script.CStr());
    else
        hud->StopTimer();
    return 0;
}

// Commands 760, 764 and 765: () -> int. The counter (-1 without the HUD), the timer in whole seconds (-1
// without the HUD), and whether the timer runs (0 without the HUD).
int32_t ExecuteCommandGetCombatHud(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    const CPanelFloatingCombat* hud = OpenHud();
    switch (command)
    {
    case CMD_GET_COMBAT_HUD_VALUE:
        return Push(commands, hud ? hud->m_nCounter : -1);
    case CMD_GET_COMBAT_HUD_TIMER:
        return Push(commands, hud ? hud->m_nTimerMinutes * 60 + int32_t(hud->m_fTimerSeconds) : -1);
    default:
        return Push(commands, hud && hud->m_nTimerState != CPanelFloatingCombat::kTimerStopped ? 1 : 0);
    }
}

} // namespace

// 945: (int strref, float seconds). Queues a timed message.
int32_t ExecuteCommandShowTimedHint(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    int32_t strRef = 0;
    float seconds = 0.0f;
    if (commands.GetVirtualMachine()->PopInteger(strRef) == 0 || commands.GetVirtualMachine()->PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    CTimedMessageQueue().Add(strRef, seconds);
    return 0;
}

// 947: (int kind, int tutorial, [string dialog]). Shows a tutorial hint of the kind's category.
int32_t ExecuteCommandShowTutorial(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t kind = 0;
    int32_t tutorial = 0;
    CQorString dialog;
    if (vm.PopInteger(kind) == 0 || vm.PopInteger(tutorial) == 0 || (argumentCount >= 3 && vm.PopString(dialog) == 0))
        return VM_ERROR_POP_FAILED;
    static constexpr uint32_t kCategories[] = {2,  3,  4,  5,  6,  7,  9,  10, 11, 12,
                                               13, 15, 14, 16, 18, 19, 20, 21, 22};
    const uint32_t category = kind >= 0 && kind < int32_t(std::size(kCategories)) ? kCategories[kind] : 1;
    ShowTutorialPopup(nullptr, category, uint32_t(tutorial), dialog,
                      commands.m_bCallerValid ? commands.oidObjectRunScript : 0xFFFFFFFFu);
    return 0;
}

namespace guipanelcmd
{

enum : int32_t
{
    CMD_START_MINI_GAME_MISSION = 147,
    CMD_SHOW_MESSAGE = 208,
    CMD_MG_CONFIRMATION = 226,
    CMD_END_GAME_WITH_MOVIE = 564,
    CMD_OPEN_IN_GAME_TAB_BY_KEY = 752,
    CMD_QUEUE_CHAPTER_NARRATION_PAGE = 900,
    CMD_SET_FLOATIES_VISIBLE = 933,
    CMD_OPEN_FEEDBACK_TAB = 943,
    CMD_SET_MINI_MAP_MODE = 1012,
    CMD_SELECT_IN_GAME_TAB = 1025,
};

// The panel that shows a script's message (the one an area transition's text uses).
constexpr int32_t kMessagePanel = kPanelAreaTransition;
// The tabs that scripts select by number 0-8, as the panel types of their keys.
constexpr int32_t kInGameTabKeys[] = {35, 19, 27, 83, 55, 49, 4, 3, 8};
// The key of the tab that shows the player's feedback.
constexpr int32_t kFeedbackTabKey = 55;
// The floaty-hide reason that scripts switch.
constexpr uint32_t kScriptFloatyReason = 8;
// The minigame weapons a player may carry into a mission without choosing.
constexpr int32_t kMiniGameCarried = 3;
// The confirmation of a minigame encounter: its button labels.
constexpr int32_t kConfirmYesStrRef = 28504;
constexpr int32_t kConfirmNoStrRef = 109492;

// Command 208: (int strref, int replace). Replace closes the open message first; a message still open is
// kept, otherwise a new one shows the talk-table string.
int32_t ExecuteCommandShowMessage(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t strRef = 0;
    int32_t replace = 0;
    if (vm.PopInteger(strRef) == 0 || vm.PopInteger(replace) == 0)
        return VM_ERROR_POP_FAILED;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr)
        return 0;
    if (replace != 0)
        pGui->DeletePanel(kMessagePanel);
    if (pGui->IsPanelOpen(kMessagePanel))
        return 0;
    if (CGuiPanel* pPanel = pGui->NewPanel(kMessagePanel))
    {
        CQorLocString text;
        text.m_nStrRef = strRef;
        GetInGamePanels().DisplayLocString(*pPanel, text);
    }
    return 0;
}

// Command 900: (int title, int text, string extra, float extra, int done allowed, string image, [int, vector,
// int, vector (7 or more)], [int use background, string background (11 or more)]). A narration page, queued
// behind the open ones; the panel opens on the background "chapscreen" unless another one is asked for.
int32_t ExecuteCommandQueueChapterNarrationPage(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CNarrationPage page;
    CQorString image;
    if (vm.PopInteger(page.m_nTitleStrRef) == 0 || vm.PopInteger(page.m_nTextStrRef) == 0 ||
        vm.PopString(page.m_sExtra) == 0 || vm.PopFloat(page.m_fExtra) == 0 ||
        vm.PopInteger(page.m_bDoneAllowed) == 0 || vm.PopString(image) == 0)
        return VM_ERROR_POP_FAILED;
    page.m_Background = CResRef(image.CStr());
    if (argumentCount >= 7 &&
        (vm.PopInteger(page.m_bTitleColourUsed) == 0 || vm.PopVector(page.m_vTitleColour) == 0 ||
         vm.PopInteger(page.m_bTextColourUsed) == 0 || vm.PopVector(page.m_vTextColour) == 0))
        return VM_ERROR_POP_FAILED;
    int32_t useBackground = 0;
    CQorString background;
    if (argumentCount >= 11 && (vm.PopInteger(useBackground) == 0 || vm.PopString(background) == 0))
        return VM_ERROR_POP_FAILED;
    page.m_Layout = CResRef(useBackground != 0 ? background.CStr() : "chapscreen");
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        pGui->ShowChapterNarrationPage(page);
    return 0;
}

// Commands 752 (string key) and 1025 (int tab, string selection), 943 ([string selection]). The in-game tabs
// open on the asked tab; 943 first forgets what the player's feedback showed.
int32_t ExecuteCommandInGameTabs(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t tab = -1;
    CQorString text;
    switch (command)
    {
    case CMD_OPEN_IN_GAME_TAB_BY_KEY:
        if (vm.PopString(text) == 0)
            return VM_ERROR_POP_FAILED;
        break;
    case CMD_SELECT_IN_GAME_TAB:
        if (vm.PopInteger(tab) == 0 || vm.PopString(text) == 0)
            return VM_ERROR_POP_FAILED;
        break;
    default:
        if (argumentCount >= 1 && vm.PopString(text) == 0)
            return VM_ERROR_POP_FAILED;
        break;
    }
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr)
        return 0;
    if (command == CMD_OPEN_IN_GAME_TAB_BY_KEY)
    {
        pGui->OpenInGameTab(text);
        return 0;
    }
    int32_t key = -1;
    if (command == CMD_OPEN_FEEDBACK_TAB)
    {
        if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
        {
            pPlayer->m_nFeedbackXP = 0;
            pPlayer->m_nFeedbackSilver = 0;
            pPlayer->m_aFeedbackItems.SetSize(0);
            pPlayer->m_aFeedbackLostItems.SetSize(0);
            pPlayer->m_aFeedbackStyles.SetSize(0);
        }
        key = kFeedbackTabKey;
    }
    else if (tab >= 0 && tab < int32_t(std::size(kInGameTabKeys)))
        key = kInGameTabKeys[tab];
    auto* pTabs = pGui->NewPanelAs<CPanelInGameTabs>(kPanelInGameTabs);
    if (pTabs == nullptr)
        return 0;
    if (key >= 0)
        pTabs->SelectTabByKey(key, text);
    pTabs->m_sWorldMapDestination = text;
    pTabs->HilightCurrentTab(1);
    return 0;
}

// Commands 933 (int visible) and 1012 (int mode). Floating labels shown or hidden by scripts; the minimap's
// mode.
int32_t ExecuteCommandGuiInt(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    int32_t value = 0;
    if (commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr)
        return 0;
    if (command == CMD_SET_FLOATIES_VISIBLE)
    {
        // Shown clears every reason, hidden sets the script's.
        pGui->ShowFloaties(value, value != 0 ? 0xFFFFFFFFu : kScriptFloatyReason);
        return 0;
    }
    if (auto* pMap = pGui->NewPanelAs<CPanelAreaMiniMap>(kPanelMiniMap))
        pMap->SetMapMode(value);
    return 0;
}

// Command 147: (int mission, string first, string second). The game pauses without its menu and the mission
// starts with the player's minigame weapons; a player with more than three chooses first.
int32_t ExecuteCommandStartMiniGameMission(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t mission = 0;
    CQorString first;
    CQorString second;
    if (vm.PopInteger(mission) == 0 || vm.PopString(first) == 0 || vm.PopString(second) == 0)
        return VM_ERROR_POP_FAILED;
    IApplication* pApp = GameObjectServices::GetApplication();
    if (pApp != nullptr)
        pApp->RequestPause(1, 0);
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
    {
        if (pApp != nullptr)
            pApp->LaunchMiniGameMission(mission, first, second, -1, -1, -1);
        return 0;
    }
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui != nullptr)
        pGui->EndScreenFade();
    int32_t weapons[CCreature::kMinigameWeaponSlots] = {};
    const int32_t count = pPlayer->GetMinigameWeapons(weapons);
    if (count > kMiniGameCarried)
    {
        if (auto* pSelect = pGui != nullptr ? pGui->NewPanelAs<CPanelMGSpecialSelect>(kPanelMiniGameSpecialSelect)
                                            : nullptr)
            pSelect->SetMinigame(mission, first, second, 0, -1, 0);
        return 0;
    }
    if (pApp != nullptr)
        pApp->LaunchMiniGameMission(mission, first, second, weapons[0], weapons[1], weapons[2]);
    return 0;
}

// Command 226: (int row, string first, string second, string image). Offers the minigame encounter of row
// `row` of "mggroupdata" over its picture.
int32_t ExecuteCommandMGConfirmation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t row = 0;
    CQorString first;
    CQorString second;
    CQorString image;
    if (vm.PopInteger(row) == 0 || vm.PopString(first) == 0 || vm.PopString(second) == 0 ||
        vm.PopString(image) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t messageStrRef = -1;
    CQorString background;
    {
        C2DA table(CResRef("mggroupdata"), 0);
        if (!table.Load2DArray())
            QOR_WARNING("CVirtualMachineCommands::ExecuteCommandMGConfirmation(): Could not open and load "
                        "mggroupdata.2da");
        else if (!table.GetInt(row, "Message", messageStrRef) || !table.GetString(row, "Image", background))
        {
            QOR_WARNING("CVirtualMachineCommands::ExecuteCommandMGConfirmation(): Could not read STRREF of "
                        "image ResRef from mggroupdata.2da");
            background = CQorString();
        }
    }
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr)
        return 0;
    pGui->EndScreenFade();
    if (auto* pBackdrop = pGui->NewPanelAs<CPanelStatic>(kPanelStatic))
        pBackdrop->SetBackgroundImage(background.CStr());
    if (auto* pConfirm = pGui->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
    {
        pConfirm->SetMessageStrRef(messageStrRef);
        pConfirm->SetButtonStrRefs(kConfirmYesStrRef, kConfirmNoStrRef);
        pConfirm->SetMGEncounter(row, first, second);
    }
    return 0;
}

// Command 564: (string movie). The game ends with the movie and returns to the menus.
int32_t ExecuteCommandEndGameWithMovie(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CQorString movie;
    if (commands.GetVirtualMachine()->PopString(movie) == 0)
        return VM_ERROR_POP_FAILED;
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->EndGameWithMovie(movie);
    return 0;
}

} // namespace guipanelcmd

void InstallGuiCommands(CScriptCommandTable& table)
{
    using namespace guipanelcmd;
    table.Install(CMD_SHOW_MESSAGE, "ShowMessage", ExecuteCommandShowMessage);
    table.Install(CMD_QUEUE_CHAPTER_NARRATION_PAGE, "QueueChapterNarrationPage",
                  ExecuteCommandQueueChapterNarrationPage);
    table.Install(CMD_OPEN_IN_GAME_TAB_BY_KEY, "OpenInGameTabByKey", ExecuteCommandInGameTabs);
    table.Install(CMD_SELECT_IN_GAME_TAB, "SelectInGameTab", ExecuteCommandInGameTabs);
    table.Install(CMD_OPEN_FEEDBACK_TAB, "OpenFeedbackTab", ExecuteCommandInGameTabs);
    table.Install(CMD_SET_FLOATIES_VISIBLE, "SetFloatiesVisible", ExecuteCommandGuiInt);
    table.Install(CMD_SET_MINI_MAP_MODE, "SetMiniMapMode", ExecuteCommandGuiInt);
    table.Install(CMD_START_MINI_GAME_MISSION, "StartMiniGameMission", ExecuteCommandStartMiniGameMission);
    table.Install(CMD_MG_CONFIRMATION, "ExecuteCommandMGConfirmation", ExecuteCommandMGConfirmation);
    table.Install(CMD_END_GAME_WITH_MOVIE, "EndGameWithMovie", ExecuteCommandEndGameWithMovie);
    table.Install(CMD_SHOW_TIMED_HINT, "ShowTimedHint", ExecuteCommandShowTimedHint);
    table.Install(CMD_SHOW_TUTORIAL, "ShowTutorial", ExecuteCommandShowTutorial);
    table.Install(CMD_SET_COMBAT_HUD_VALUE, "SetCombatHudValue", ExecuteCommandCombatHudSetInt);
    table.Install(CMD_GET_COMBAT_HUD_VALUE, "GetCombatHudValue", ExecuteCommandGetCombatHud);
    table.Install(CMD_SET_COMBAT_HUD_TIMER, "SetCombatHudTimer", ExecuteCommandCombatHudSetInt);
    table.Install(CMD_SET_COMBAT_HUD_TIMER_TARGET, "SetCombatHudTimerTarget", ExecuteCommandCombatHudSetInt);
    table.Install(CMD_START_COMBAT_HUD_TIMER, "StartCombatHudTimer", ExecuteCommandStartCombatHudTimer);
    table.Install(CMD_GET_COMBAT_HUD_TIMER, "GetCombatHudTimer", ExecuteCommandGetCombatHud);
    table.Install(CMD_GET_COMBAT_HUD_TIMER_RUNNING, "GetCombatHudTimerRunning", ExecuteCommandGetCombatHud);
    table.Install(CMD_SHOW_COMBAT_HUD_VALUE, "ShowCombatHudValue", ExecuteCommandCombatHudSetInt);
}
