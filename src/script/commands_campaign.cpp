// The running campaign: its mode and flags, saves, pending transitions and scripts, the time scale and the
// player's input.
//
// The campaign's and the application's own state is reached through their interfaces (ICampaign,
// IApplication); without a campaign the setters do nothing and the getters answer their defaults.
#include "script/commands.h"

#include "base/qorstring.h"
#include "base/resref.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatplayerinput.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "scene/scene.h"
#include "script/virtualmachinecommands.h"
#include "sound/qorsound.h"
#include "world/area.h"

namespace campaigncmd
{

enum : int32_t
{
    CMD_REFRESH_CAMPAIGN_PARAMETERS = 107,
    CMD_ANIMATE_ENVIRONMENT_FROM_CACHE = 108,
    CMD_GET_IS_IN_CUTSCENE = 120,
    CMD_SET_LOAD_MOVIE = 203,
    CMD_GET_WORLD_MAP_DESTINATION = 296,
    CMD_GET_IS_PLAYER_IN_COMBAT_MODE = 320,
    CMD_SET_CAMPAIGN_FLAGS = 348,
    CMD_SET_PENDING_CAMPAIGN_SCRIPT = 497,
    CMD_SET_PENDING_TRANSITION = 509,
    CMD_REQUEST_SAVE_GAME = 512,
    CMD_REQUEST_AUTO_SAVE = 514,
    CMD_GET_AREA_STATE = 753,
    CMD_SET_AREA_STATE = 754,
    CMD_SET_HINT_OVERRIDE = 917,
    CMD_SET_HINT_CHOICE = 920,
    CMD_SCALE_AREA_TIME = 931,
    CMD_SET_CAMPAIGN_VALUE = 954,
    CMD_SEND_MEMORY_REPORT = 1018,
    CMD_DISABLE_PLAYER_ACTIONS = 986,
    CMD_ENABLE_PLAYER_ACTIONS = 987,
    CMD_SET_PLAYER_ACTION_ENABLED = 988,
    CMD_SET_BLOCK_BREAK_EVENT = 994,
    CMD_SET_COMBAT_TUTORIAL_STEP = 995,
    CMD_GET_BLOCK_BREAK_EVENT = 998,
    CMD_SET_APP_COMMAND_LOCK = 1057,
    CMD_SAVE_TO_NEW_SLOT = 1058,
};

// The player's actions that scripts switch: 0 to 13.
constexpr int32_t kPlayerActionCount = 14;
// The least time factor a script may set: a frozen world still moves, so it can be thawed.
constexpr float kLeastTimeFactor = 0.00001f;

// Commands 120, 320, 998: () -> int.
int32_t ExecuteCommandGetCampaignMode(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    switch (command)
    {
    case CMD_GET_IS_IN_CUTSCENE:
        return PushInt(vm, GameObjectServices::InCutscene() ? 1 : 0);
    case CMD_GET_IS_PLAYER_IN_COMBAT_MODE:
    {
        IApplication* pApp = GameObjectServices::GetApplication();
        return PushInt(vm, pApp != nullptr && pApp->IsPlayerInCombatMode() ? 1 : 0);
    }
    default:
    {
        const CCombat* pCombat = CCombatAI::GetCombatManager();
        return PushInt(vm, pCombat != nullptr ? pCombat->m_bCombatEvents : 0);
    }
    }
}

// Commands 203, 348, 917, 920, 954, 994, 995 and 1057: (int). Each stores one value of the campaign, the
// combat manager or the application; 1057 answers 1.
int32_t ExecuteCommandSetCampaignInt(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CCombat* pCombat = CCombatAI::GetCombatManager();
    switch (command)
    {
    case CMD_SET_LOAD_MOVIE:
        if (pCampaign != nullptr)
            pCampaign->SetLoadMovie(value);
        break;
    case CMD_SET_CAMPAIGN_FLAGS:
        if (pCampaign != nullptr)
            pCampaign->SetCameraFlags(uint32_t(value));
        break;
    case CMD_SET_HINT_OVERRIDE:
        if (pCampaign != nullptr)
            pCampaign->SetHintOverride(value);
        break;
    case CMD_SET_HINT_CHOICE:
        if (pCampaign != nullptr)
            pCampaign->SetHintChoice(value);
        break;
    case CMD_SET_CAMPAIGN_VALUE:
        if (pCampaign != nullptr)
            pCampaign->SetCampaignValue(value);
        break;
    case CMD_SET_BLOCK_BREAK_EVENT:
        if (pCombat != nullptr)
            pCombat->m_bCombatEvents = value;
        break;
    case CMD_SET_COMBAT_TUTORIAL_STEP:
        if (pCombat != nullptr)
            pCombat->m_nTutorialStep = value;
        break;
    case CMD_SET_APP_COMMAND_LOCK:
        if (IApplication* pApp = GameObjectServices::GetApplication())
            pApp->SetCommandLock(value);
        return PushInt(vm, 1);
    default:
        break;
    }
    return 0;
}

// Commands 986, 987 and 988: all player actions off, all on, or (int action, int on) one of them.
int32_t ExecuteCommandPlayerActions(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t action = 0;
    int32_t on = 0;
    if (command == CMD_SET_PLAYER_ACTION_ENABLED && (vm.PopInteger(action) == 0 || vm.PopInteger(on) == 0))
        return VM_ERROR_POP_FAILED;
    const CCombat* pCombat = CCombatAI::GetCombatManager();
    ICombatPlayerInput* pInput = pCombat != nullptr ? pCombat->GetPlayerInput() : nullptr;
    if (pInput == nullptr)
        return 0;
    if (command == CMD_SET_PLAYER_ACTION_ENABLED)
    {
        if (action >= 0 && action < kPlayerActionCount)
            pInput->SetActionEnabled(action, on != 0);
        return 0;
    }
    for (int32_t i = 0; i < kPlayerActionCount; ++i)
        pInput->SetActionEnabled(i, command == CMD_ENABLE_PLAYER_ACTIONS);
    return 0;
}

// Command 931: (float factor). The active area's creatures and the player run at that multiple of their
// present pace (factors multiply), the area's scene with them; slowed time slows the sounds.
int32_t ExecuteCommandScaleAreaTime(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float factor = 0.0f;
    if (vm.PopFloat(factor) == 0)
        return VM_ERROR_POP_FAILED;
    // Not above the floor (NaN included): the factor is never 0 or negative.
    if (!(factor > kLeastTimeFactor))
        factor = kLeastTimeFactor;
    CArea* pArea = GameObjectServices::GetActiveArea();
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pArea != nullptr)
    {
        const int32_t slots = pArea->GetStaticCreatureCount() + pArea->GetDynamicCreatureCount();
        for (int32_t i = 0; i < slots; ++i)
        {
            CCreature* pCreature = pArea->GetCreatureSlot(i);
            if (pCreature != nullptr && pCreature != pPlayer)
                pCreature->ScaleTimeFactor(factor);
        }
    }
    if (pPlayer != nullptr)
        pPlayer->ScaleTimeFactor(factor);
    if (IScene* pScene = pArea != nullptr ? pArea->GetProviderScene() : nullptr)
        pScene->MultiplyTimeScale(factor, 3, 1);
    if (pPlayer != nullptr && g_pSound != nullptr)
    {
        const float pace = pPlayer->GetAnimationSpeed();
        if (pace < 1.0f)
            g_pSound->EnterFocus(pace, 0, 0);
        else if (pace == 1.0f)
            g_pSound->ExitFocus(0, 0);
    }
    return 0;
}

// Command 509: (string area, string waypoint). A transition the next update carries out; both names are
// compared in lower case.
int32_t ExecuteCommandSetPendingTransition(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString area;
    CQorString waypoint;
    if (vm.PopString(area) == 0 || vm.PopString(waypoint) == 0)
        return VM_ERROR_POP_FAILED;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->SetPendingAreaNames(area.LowerCase().CStr(), waypoint.LowerCase().CStr());
    return 0;
}

// Command 497: (string script, [string movie]). The script runs on the campaign's next update unless a movie
// is named that the player sees now for the first time: that is only recorded as seen, so the script runs
// the next time the same request comes.
int32_t ExecuteCommandSetPendingCampaignScript(CVirtualMachineCommands& commands, int32_t /*command*/,
                                               int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString script;
    CQorString movie;
    if (vm.PopString(script) == 0 || (argumentCount >= 2 && vm.PopString(movie) == 0))
        return VM_ERROR_POP_FAILED;
    IApplication* pApp = GameObjectServices::GetApplication();
    const bool seen = movie.IsEmpty() || (pApp != nullptr && pApp->CheckAndMarkCutsceneSeen(movie));
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (seen && pCampaign != nullptr)
        pCampaign->SetPendingScript(CResRef(script.CStr()));
    return 0;
}

// Commands 107 and 108: the campaign remembers the animated scene values, or ([float seconds, int blend])
// glides every one changed since back to what it remembered.
int32_t ExecuteCommandCampaignParameters(CVirtualMachineCommands& commands, int32_t command,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (command == CMD_REFRESH_CAMPAIGN_PARAMETERS)
    {
        if (pCampaign != nullptr)
            pCampaign->RefreshAnimatedParameters();
        return 0;
    }
    float seconds = 0.0f;
    int32_t blend = 0;
    if (vm.PopFloat(seconds) == 0 || vm.PopInteger(blend) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCampaign != nullptr && GameObjectServices::GetActiveArea() != nullptr)
        pCampaign->AnimateParametersFromCache(seconds, blend);
    return 0;
}

// Command 512: ([string unused,] string resref [, int name strref]). A named save at the end of the frame.
// With three arguments the first string is not used and the name's string reference follows the resref;
// otherwise the save has no name reference (-1).
int32_t ExecuteCommandRequestSaveGame(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString unused;
    CQorString resRef;
    int32_t strRef = -1;
    if (argumentCount == 3)
    {
        if (vm.PopString(unused) == 0 || vm.PopString(resRef) == 0 || vm.PopInteger(strRef) == 0)
            return VM_ERROR_POP_FAILED;
    }
    else if (vm.PopString(resRef) == 0)
        return VM_ERROR_POP_FAILED;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->RequestNamedSave(strRef, CResRef(resRef.CStr()));
    return 0;
}

// Command 1018: a debug report of the area and the memory in use.
int32_t ExecuteCommandSendMemoryReport(CVirtualMachineCommands& /*commands*/, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    if (IApplication* pApp = GameObjectServices::GetApplication())
        pApp->SendMemoryReport();
    return 0;
}

// Commands 514 and 1058: an automatic save at the end of the frame, or a save into a new slot now.
int32_t ExecuteCommandSaveNow(CVirtualMachineCommands& /*commands*/, int32_t command, int32_t /*argumentCount*/)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr)
        return 0;
    if (command == CMD_REQUEST_AUTO_SAVE)
        pCampaign->RequestAutoSave();
    else
        pCampaign->SaveGameToNewSlot();
    return 0;
}

// Command 296: () -> string. The destination the world map chose.
int32_t ExecuteCommandGetWorldMapDestination(CVirtualMachineCommands& commands, int32_t /*command*/,
                                             int32_t /*argumentCount*/)
{
    IApplication* pApp = GameObjectServices::GetApplication();
    const CQorString destination = pApp != nullptr ? pApp->GetWorldMapDestination() : CQorString();
    return commands.GetVirtualMachine()->PushString(destination) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// Commands 753 (string area) -> int and 754 (string area, int state). The area list's state of an area,
// read as an unsigned 16-bit value (65535 for an empty name, 0 for an area the list lacks).
int32_t ExecuteCommandAreaState(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString area;
    int32_t state = 0;
    if (vm.PopString(area) == 0 || (command == CMD_SET_AREA_STATE && vm.PopInteger(state) == 0))
        return VM_ERROR_POP_FAILED;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (command == CMD_SET_AREA_STATE)
    {
        if (pCampaign != nullptr)
            pCampaign->SetAreaState(area.CStr(), uint16_t(state));
        return 0;
    }
    const int32_t value = pCampaign != nullptr ? pCampaign->GetAreaState(area.CStr()) : (area.IsEmpty() ? 0xFFFF : 0);
    return PushInt(vm, value);
}

} // namespace campaigncmd

using namespace campaigncmd;

void InstallCampaignCommands(CScriptCommandTable& table)
{
    table.Install(CMD_REFRESH_CAMPAIGN_PARAMETERS, "RefreshCampaignParameters", ExecuteCommandCampaignParameters);
    table.Install(CMD_ANIMATE_ENVIRONMENT_FROM_CACHE, "AnimateEnvironmentFromCache",
                  ExecuteCommandCampaignParameters);
    table.Install(CMD_GET_IS_IN_CUTSCENE, "GetIsInCutscene", ExecuteCommandGetCampaignMode);
    table.Install(CMD_GET_IS_PLAYER_IN_COMBAT_MODE, "GetIsPlayerInCombatMode", ExecuteCommandGetCampaignMode);
    table.Install(CMD_GET_BLOCK_BREAK_EVENT, "GetBlockBreakEvent", ExecuteCommandGetCampaignMode);
    table.Install(CMD_SET_LOAD_MOVIE, "SetLoadMovie", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_CAMPAIGN_FLAGS, "SetCampaignFlags", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_HINT_OVERRIDE, "SetHintOverride", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_HINT_CHOICE, "SetHintChoice", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_CAMPAIGN_VALUE, "SetCampaignValue", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_BLOCK_BREAK_EVENT, "SetBlockBreakEvent", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_COMBAT_TUTORIAL_STEP, "SetCombatTutorialStep", ExecuteCommandSetCampaignInt);
    table.Install(CMD_SET_APP_COMMAND_LOCK, "SetAppCommandLock", ExecuteCommandSetCampaignInt);
    table.Install(CMD_DISABLE_PLAYER_ACTIONS, "DisablePlayerActions", ExecuteCommandPlayerActions);
    table.Install(CMD_ENABLE_PLAYER_ACTIONS, "EnablePlayerActions", ExecuteCommandPlayerActions);
    table.Install(CMD_SET_PLAYER_ACTION_ENABLED, "SetPlayerActionEnabled", ExecuteCommandPlayerActions);
    table.Install(CMD_SCALE_AREA_TIME, "ScaleAreaTime", ExecuteCommandScaleAreaTime);
    table.Install(CMD_SET_PENDING_TRANSITION, "SetPendingTransition", ExecuteCommandSetPendingTransition);
    table.Install(CMD_SET_PENDING_CAMPAIGN_SCRIPT, "SetPendingCampaignScript", ExecuteCommandSetPendingCampaignScript);
    table.Install(CMD_REQUEST_SAVE_GAME, "RequestSaveGame", ExecuteCommandRequestSaveGame);
    table.Install(CMD_REQUEST_AUTO_SAVE, "RequestAutoSave", ExecuteCommandSaveNow);
    table.Install(CMD_SAVE_TO_NEW_SLOT, "SaveToNewSlot", ExecuteCommandSaveNow);
    table.Install(CMD_GET_WORLD_MAP_DESTINATION, "GetWorldMapDestination", ExecuteCommandGetWorldMapDestination);
    table.Install(CMD_GET_AREA_STATE, "GetAreaState", ExecuteCommandAreaState);
    table.Install(CMD_SEND_MEMORY_REPORT, "SendMemoryReport", ExecuteCommandSendMemoryReport);
    table.Install(CMD_SET_AREA_STATE, "SetAreaState", ExecuteCommandAreaState);
}
