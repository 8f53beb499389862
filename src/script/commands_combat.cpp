// Combat: targets and queued moves, the combat AI's settings, factions and reputations, a creature's combat
// settings and fighting styles, and the combat areas of triggers.
#include "script/commands.h"

#include "base/qordebug.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combataistyles.h"
#include "combat/combatanimqueue.h"
#include "combat/combatstyles.h"
#include "combat/factions.h"
#include "combat/rules.h"
#include "combat/styleanimstorage.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "story/camerabehaviormanager.h"
#include "story/combatcamera.h"
#include "story/conversation.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace combatcmd
{

enum : int32_t
{
    // Factions, the combat AI's switches and a creature's combat settings.
    CMD_SET_FACTION = 412,
    CMD_COPY_FACTION = 173,
    CMD_GET_FACTION = 712,
    CMD_GET_FACTION_CHECKED = 713,
    CMD_GET_REPUTATION = 235,
    CMD_GET_REPUTATION_B = 236,
    CMD_GET_REPUTATION_C = 237,
    CMD_GET_IS_HOSTILE_IN_SHARED_COMBAT_AREA = 892,
    CMD_SET_AREA_COMBAT_AI_SUSPENDED = 930,
    CMD_SET_DISABLE_COMBAT_AI = 935,
    CMD_SET_CUTSCENE_WALK = 150,
    CMD_GET_ATTACK_PATTERN = 941,
    CMD_GET_COMBAT_AI_SCRIPT_VALUE = 925,
    CMD_GET_COMBAT_PROB_ATTACK = 793,
    CMD_GET_COMBAT_PROB_BLOCK = 794,
    CMD_GET_COMBAT_PROB_HEAL = 795,
    CMD_GET_COMBAT_PROB_MOVE = 796,
    CMD_GET_COMBAT_PROB_SWITCH_STYLE = 797,
    CMD_GET_COMBAT_PROB_IDLE = 798,
    CMD_GET_COMBAT_TEMPLATE = 864,
    CMD_GET_AGGRESSIVENESS = 769,
    CMD_GET_COMBAT_TEAM = 767,
    CMD_GET_RECOVERY_TIME = 784,
    CMD_GET_FAVORED_MOVE = 791,
    CMD_GET_READY_ANIM_OVERRIDE = 1004,
    CMD_GET_COMBAT_TRIGGER = 939,
    CMD_GET_PLAYER_VISIBLE = 289,

    // Fighting styles.
    CMD_SWITCH_STYLE = 709,
    CMD_GET_CURRENT_STYLE_ID = 708,
    CMD_GET_KNOWS_STYLE = 499,
    CMD_GET_STYLE_COUNT = 500,
    CMD_GET_KNOWN_STYLE = 501,
    CMD_GET_KNOWN_STYLE_LEVEL = 138,
    CMD_REMOVE_CREATURE_STYLE = 78,

    // Combat areas.
    CMD_SET_COMBAT_AREA_STATE = 872,
    CMD_SET_COMBAT_AREA_ENTER_FLAG = 873,
    CMD_SET_COMBAT_AREA_LEAVE_ALLOWED = 874,
    CMD_ADD_COMBAT_AREA_PARTICIPANT = 875,
    CMD_REMOVE_COMBAT_AREA_PARTICIPANT = 876,
    CMD_SET_COMBAT_AREA_VALUE = 879,
    CMD_SET_COMBAT_AREA_FLAG_WORD = 880,
    CMD_SET_COMBAT_AREA_HOLD = 890,
    CMD_END_COMBAT_AREA = 1001,
    CMD_LEAVE_COMBAT_AREAS = 921,
    CMD_GET_COMBAT_AREA_STATE = 883,
    CMD_GET_COMBAT_AREA_PARTICIPANT_COUNT = 882,
    CMD_GET_COMBAT_AREA_PARTICIPANT = 881,
    CMD_IS_IN_COMBAT_AREA = 884,
    CMD_GET_TAGGED_CREATURE_IN_ACTIVE_COMBAT_AREA = 885,

    // Targets, moves, the combat AI and AI parts.
    CMD_SET_TARGET = 37,
    CMD_QUEUE_COMBAT_MOVE = 940,
    CMD_COMBAT_MOVE_TO = 1010,
    CMD_SET_AGGRESSIVENESS = 770,
    CMD_SET_COMBAT_PROBABILITIES = 799,
    CMD_SET_ATTACK_PATTERN = 942,
    CMD_SET_COMBAT_SCRIPT_VALUE = 926,
    CMD_GET_STYLE_ROW_KIND = 1036,
    CMD_SET_FACTION_REPUTATION = 775,
    CMD_SET_AI_LEVEL = 286,
    CMD_SET_EVENT_NUMBER = 212,
    CMD_SET_IS_AI_ACTIVE = 162,
    CMD_SET_CONVERSATION_FACING = 39,
    CMD_SET_CONVERSATION_OWNER = 112,
    CMD_CLEAR_DELAYED_COMMANDS = 94,
    CMD_HOLD_SCRIPT_EVENTS_30 = 130,
    CMD_SET_LOCKED = 324,

    // A creature's combat settings, styles and calming down.
    CMD_SET_RECOVERY_TIME = 785,
    CMD_SET_USE_DEFAULT_STYLE_AI = 863,
    CMD_SET_USE_DEFAULT_DEATH = 1009,
    CMD_SET_TRAVEL_GIVER = 335,
    CMD_SET_NEUTRAL_BEHAVIOR = 984,
    CMD_GET_NEUTRAL_BEHAVIOR = 983,
    CMD_GET_LAST_HIT_STYLE = 985,
    CMD_SET_IGNORE_STYLE_RESISTANCE = 1020,
    CMD_ADD_CREATURE_STYLE = 870,
    CMD_APPLY_STYLE_ADVANCE = 989,
    CMD_SET_CREATURE_ILLUMINATION = 1006,
    CMD_CLEAR_SECONDARY_TARGET = 38,
    CMD_STAND_DOWN_CALLER = 476,
    CMD_END_CALLER_CONVERSATION = 133,
    CMD_RELEASE_ACTION_WAIT = 110,
    CMD_GET_EVENT_NUMBER = 247,
};

// Aggressiveness runs 0 to 9; a creature has six combat probabilities.
constexpr int32_t kMaxAggressiveness = 9;
constexpr int32_t kCombatProbabilityCount = 6;
// The script event an object hears when a script locks it.
constexpr uint16_t kScriptEventLocked = 28;
// Factions scripts may set by number.
constexpr int32_t kFirstScriptFaction = 1;
constexpr int32_t kLastScriptFaction = 8;

CCreature* CreatureOf(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

CGameObject_AI* AIOf(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->GetAI() : nullptr;
}

bool IsPlayerCreature(const CCreature* pCreature)
{
    return pCreature != nullptr &&
           static_cast<const CCreature*>(GameObjectServices::GetPlayerCreature()) == pCreature;
}

// The combat area of the trigger with that id; null for anything else or a trigger without one.
CTriggerCombatArea* CombatAreaOf(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
    return pTrigger != nullptr ? pTrigger->GetCombatArea() : nullptr;
}

int32_t Reputation(int32_t column, int32_t row)
{
    return g_pRules != nullptr ? g_pRules->GetFactions().GetReputation(column, row)
                               : CFactions::kOutsideReputation;
}

int32_t PushReal(CVirtualMachine& vm, float value)
{
    return vm.PushFloat(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

int32_t PushId(CVirtualMachine& vm, uint32_t value)
{
    return vm.PushObject(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// ---- Factions --------------------------------------------------------------------------------------------

// Commands 412 (object, faction) and 173 (target, source): the faction goes to the target's AI part; the
// player creature keeps its own. Only 412 limits the faction to the ones scripts may name.
int32_t ExecuteCommandSetFaction(CVirtualMachineCommands& commands, int32_t command,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    if (vm.PopObject(targetId) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t faction = 0;
    if (command == CMD_SET_FACTION)
    {
        if (vm.PopInteger(faction) == 0)
            return VM_ERROR_POP_FAILED;
        if (faction < kFirstScriptFaction || faction > kLastScriptFaction)
            return 0;
    }
    else
    {
        uint32_t sourceId = kInvalidObjectId;
        if (vm.PopObject(sourceId) == 0)
            return VM_ERROR_POP_FAILED;
        const CGameObject_AI* pSource = AIOf(sourceId);
        if (pSource == nullptr)
            return 0;
        faction = pSource->GetFaction();
    }
    CGameObject* pTarget = GameObjectServices::FindObject(targetId);
    if (pTarget == nullptr || pTarget->GetAI() == nullptr || IsPlayerCreature(pTarget->AsCreature()))
        return 0;
    pTarget->GetAI()->SetFaction(faction);
    return 0;
}

// Commands 712 and 713: (object) -> its faction (0 without an AI part); 713 gives -1 for one outside 0..8.
int32_t ExecuteCommandGetFaction(CVirtualMachineCommands& commands, int32_t command,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    const CGameObject_AI* pAI = AIOf(objectId);
    int32_t faction = pAI != nullptr ? pAI->GetFaction() : 0;
    if (command == CMD_GET_FACTION_CHECKED && (faction < 0 || faction > kLastScriptFaction))
        faction = -1;
    return PushInt(vm, faction);
}

// Commands 235, 236 and 237: (a [, b]) -> how b's faction regards a's, a byte. A without an AI part counts as
// faction 0; b missing (or without an AI part) as a's faction.
int32_t ExecuteCommandGetReputation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t firstId = kInvalidObjectId;
    uint32_t secondId = kInvalidObjectId;
    if (vm.PopObject(firstId) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 1 && vm.PopObject(secondId) == 0)
        return VM_ERROR_POP_FAILED;
    const CGameObject_AI* pFirst = AIOf(firstId);
    const int32_t firstFaction = pFirst != nullptr ? pFirst->GetFaction() : 0;
    const CGameObject_AI* pSecond = AIOf(secondId);
    const int32_t secondFaction = pSecond != nullptr ? pSecond->GetFaction() : firstFaction;
    return PushInt(vm, Reputation(secondFaction, firstFaction) & 0xFF);
}

// Command 892: (object) -> 1 when the creature (not the player) is hostile by faction to the player and
// shares a combat area with it while the player rates none of its areas' participants hostile; else 0.
int32_t ExecuteCommandGetIsHostileInSharedCombatArea(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pCreature == nullptr || pPlayer == nullptr || IsPlayerCreature(pCreature))
        return PushInt(vm, 0);
    int32_t hostiles = 0;
    for (int32_t i = 0; i < pPlayer->m_TriggerIds.GetCount(); ++i)
    {
        const CTriggerCombatArea* pArea = pPlayer->m_TriggerIds.GetCombatArea(i, 1);
        for (int32_t p = 0; pArea != nullptr && p < pArea->GetParticipantCount(); ++p)
        {
            const CCreature* pParticipant = CreatureOf(pArea->GetParticipant(p));
            if (pParticipant != nullptr && pPlayer->IsHostileTarget(pParticipant))
                ++hostiles;
        }
    }
    const int32_t result =
        hostiles == 0 && Reputation(pCreature->GetAI()->GetFaction(), pPlayer->GetAI()->GetFaction()) == 0 &&
                pCreature->SharesCombatAreaWith(pPlayer)
            ? 1
            : 0;
    return PushInt(vm, result);
}

// Command 930: (suspend) -> nothing. Every creature of the active area.
int32_t ExecuteCommandSetAreaCombatAISuspended(CVirtualMachineCommands& commands, int32_t /*command*/,
                                               int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t suspend = 0;
    if (vm.PopInteger(suspend) == 0)
        return VM_ERROR_POP_FAILED;
    if (CCombat* pCombat = CCombatAI::GetCombatManager())
        pCombat->SetAreaCombatAISuspended(suspend);
    return 0;
}

// Commands 935 (object, disable) and 150 (object, run): the combat AI's off switch; walking in cutscenes
// unless told to run.
int32_t ExecuteCommandSetCreatureCombatSwitch(CVirtualMachineCommands& commands, int32_t command,
                                              int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    if (command == CMD_SET_DISABLE_COMBAT_AI)
        pCreature->SetDisableCombatAI(value);
    else
        pCreature->m_bCutsceneWalk = value == 0 ? 1 : 0;
    return 0;
}

// Commands 941 (object) and 925 (object, index): the combat AI's attack-pattern row (-1 for no creature) and
// its script values (0 for no creature or an index outside 0..5).
int32_t ExecuteCommandGetCombatAIValue(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    // A creature whose combat AI was never made answers as a new one would.
    const CCombatAI* pAI = pCreature != nullptr ? pCreature->FindCombatAI() : nullptr;
    if (command == CMD_GET_ATTACK_PATTERN)
        return PushInt(vm, pCreature == nullptr ? -1 : (pAI != nullptr ? pAI->m_nPatternRow : 0));
    int32_t index = 0;
    if (vm.PopInteger(index) == 0)
        return VM_ERROR_POP_FAILED;
    return PushInt(vm, pAI != nullptr ? pAI->GetScriptValue(index) : 0);
}

// Commands 793 to 798: (object) -> one of the six combat probabilities; 0.0 for no creature.
int32_t ExecuteCommandGetCombatProb(CVirtualMachineCommands& commands, int32_t command,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    const int32_t index = command - CMD_GET_COMBAT_PROB_ATTACK;
    return PushReal(vm, pCreature != nullptr ? pCreature->m_fCombatProb[index] : 0.0f);
}

// Commands 864, 769, 767, 784, 791, 1004 and 289: (object) -> a 16-bit combat setting (unsigned), the ready
// animation override of its combat animation queue, or the AI part's "PlayerVisible"; 0 for no creature.
int32_t ExecuteCommandGetCombatSetting(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    int32_t value = 0;
    if (pCreature != nullptr)
    {
        switch (command)
        {
        case CMD_GET_COMBAT_TEMPLATE:
            value = pCreature->m_nCombatTemplate;
            break;
        case CMD_GET_AGGRESSIVENESS:
            value = uint16_t(pCreature->m_nAggressiveness);
            break;
        case CMD_GET_COMBAT_TEAM:
            value = uint16_t(pCreature->m_nCombatTeam);
            break;
        case CMD_GET_RECOVERY_TIME:
            value = uint16_t(pCreature->m_nRecoveryTime);
            break;
        case CMD_GET_FAVORED_MOVE:
            value = uint16_t(pCreature->m_nFavoredMove);
            break;
        case CMD_GET_READY_ANIM_OVERRIDE:
            value = pCreature->m_pAnimQueue != nullptr ? pCreature->m_pAnimQueue->m_nReadyAnimOverride : 0;
            break;
        default:
            value = pCreature->GetAI()->m_bPlayerVisible;
            break;
        }
    }
    return PushInt(vm, value);
}

// Command 939: (object, index [, active only = 1]) -> the combat trigger at that place of the creature's
// trigger list; the invalid id when there is none.
int32_t ExecuteCommandGetCombatTrigger(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t index = 0;
    int32_t activeOnly = 1;
    if (!PopCreatureAndInt(vm, pCreature, index))
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 2 && vm.PopInteger(activeOnly) == 0)
        return VM_ERROR_POP_FAILED;
    const CTrigger* pTrigger =
        pCreature != nullptr ? pCreature->m_TriggerIds.GetCombatTrigger(index, activeOnly) : nullptr;
    return PushId(vm, pTrigger != nullptr ? pTrigger->GetObjectId() : kInvalidObjectId);
}

// ---- Fighting styles -------------------------------------------------------------------------------------

// Command 709: (object, style [, force = 1]) -> nothing. The style id is 16 bits wide; the script's force
// travels as the switch's tag.
int32_t ExecuteCommandSwitchStyle(CVirtualMachineCommands& commands, int32_t /*command*/,
                                  int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t style = 0;
    int32_t force = 1;
    if (!PopCreatureAndInt(vm, pCreature, style))
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 2 && vm.PopInteger(force) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->StartStyleSwitch(int32_t(int16_t(style)), 0, force);
    return 0;
}

// Commands 708 and 500: (object) -> the current style id / the number of known styles; 0 for no creature.
int32_t ExecuteCommandGetStyleValue(CVirtualMachineCommands& commands, int32_t command,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    int32_t value = 0;
    if (pCreature != nullptr)
        value =
            command == CMD_GET_CURRENT_STYLE_ID ? pCreature->GetCurrentStyleId() : pCreature->GetStyleCount();
    return PushInt(vm, value);
}

// Commands 499, 501 and 138: (object, int) -> whether the style is known / the id at the index (-1) / the
// level of the known style (0).
int32_t ExecuteCommandGetKnownStyleValue(CVirtualMachineCommands& commands, int32_t command,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    int32_t result = command == CMD_GET_KNOWN_STYLE ? -1 : 0;
    if (pCreature != nullptr)
    {
        if (command == CMD_GET_KNOWS_STYLE)
            result = pCreature->KnowsStyle(value);
        else if (command == CMD_GET_KNOWN_STYLE)
            result = pCreature->GetStyleIdAt(value);
        else if (const int32_t index = pCreature->FindKnownStyle(value); index >= 0)
            result = pCreature->m_lstStyles[size_t(index)]->m_nStyleLevel;
    }
    return PushInt(vm, result);
}

// Command 78: (object, style) -> nothing. Not while the creature fights.
int32_t ExecuteCommandRemoveCreatureStyle(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t style = 0;
    if (!PopCreatureAndInt(vm, pCreature, style))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    if (pCreature->m_bInCombat != 0)
    {
        QOR_WARNING("Can not remove temporary style from a creature while it is in combat");
        return 0;
    }
    if (style >= 0)
        pCreature->RemoveStyle(style);
    return 0;
}

// ---- Combat areas ----------------------------------------------------------------------------------------

// Commands 872, 873, 874, 879, 880 and 890: (trigger, int) -> nothing; the setting of its combat area.
int32_t ExecuteCommandSetCombatAreaValue(CVirtualMachineCommands& commands, int32_t command,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    int32_t value = 0;
    if (vm.PopObject(triggerId) == 0 || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    if (pArea == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_COMBAT_AREA_STATE:
        pArea->SetCombatState(value);
        break;
    case CMD_SET_COMBAT_AREA_ENTER_FLAG:
        pArea->SetEnterAllowed(value);
        break;
    case CMD_SET_COMBAT_AREA_LEAVE_ALLOWED:
        pArea->SetLeaveAllowed(value);
        break;
    case CMD_SET_COMBAT_AREA_VALUE:
        pArea->m_nScriptValue = value;
        break;
    case CMD_SET_COMBAT_AREA_FLAG_WORD:
        pArea->SetPlayerAbsent(value);
        break;
    default:
        pArea->SetHold(value);
        break;
    }
    return 0;
}

// Commands 875 and 876: (trigger, participant) -> nothing. Only a participant that exists joins; any id may
// be asked to leave.
int32_t ExecuteCommandChangeCombatAreaParticipant(CVirtualMachineCommands& commands, int32_t command,
                                                  int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    uint32_t participantId = kInvalidObjectId;
    if (vm.PopObject(triggerId) == 0 || vm.PopObject(participantId) == 0)
        return VM_ERROR_POP_FAILED;
    CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    if (pArea == nullptr)
        return 0;
    if (command == CMD_REMOVE_COMBAT_AREA_PARTICIPANT)
        pArea->RemoveParticipant(participantId);
    else if (GameObjectServices::FindObject(participantId) != nullptr)
        pArea->AddParticipant(participantId);
    return 0;
}

// Command 1001: (trigger) -> nothing. The area's encounter ends.
int32_t ExecuteCommandEndCombatArea(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    if (vm.PopObject(triggerId) == 0)
        return VM_ERROR_POP_FAILED;
    if (CTriggerCombatArea* pArea = CombatAreaOf(triggerId))
        pArea->EndCombat();
    return 0;
}

// Command 921: (creature) -> nothing. The creature leaves the combat area of every trigger it stands in.
int32_t ExecuteCommandLeaveCombatAreas(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    const uint32_t creatureId = pCreature->GetObjectId();
    // Leaving may end an area's fight and run its scripts: the list is read by index and bounds each time.
    for (int32_t i = 0; i < pCreature->m_TriggerIds.GetCount(); ++i)
    {
        if (CTriggerCombatArea* pArea = pCreature->m_TriggerIds.GetCombatArea(i, 0))
            pArea->RemoveParticipant(creatureId);
        pCreature = CreatureOf(creatureId);
        if (pCreature == nullptr)
            break;
    }
    return 0;
}

// Commands 883 and 882: (trigger) -> the area's state / its number of participants; 0 without an area.
int32_t ExecuteCommandGetCombatAreaValue(CVirtualMachineCommands& commands, int32_t command,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    if (vm.PopObject(triggerId) == 0)
    {
        PushInt(vm, 0);
        return VM_ERROR_POP_FAILED;
    }
    const CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    int32_t value = 0;
    if (pArea != nullptr)
        value = command == CMD_GET_COMBAT_AREA_STATE ? pArea->GetCombatState() : pArea->GetParticipantCount();
    return PushInt(vm, value);
}

// Command 881: (trigger, index) -> the participant at the index; the invalid id out of range.
int32_t ExecuteCommandGetCombatAreaParticipant(CVirtualMachineCommands& commands, int32_t /*command*/,
                                               int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    int32_t index = 0;
    if (vm.PopObject(triggerId) == 0 || vm.PopInteger(index) == 0)
    {
        PushId(vm, kInvalidObjectId);
        return VM_ERROR_POP_FAILED;
    }
    const CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    return PushId(vm, pArea != nullptr ? pArea->GetParticipant(index) : kInvalidObjectId);
}

// Command 884: (creature) -> 1 when the first trigger the creature stands in carries a combat area (in any
// state); else 0.
int32_t ExecuteCommandIsInCombatArea(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
    {
        PushInt(vm, 0);
        return VM_ERROR_POP_FAILED;
    }
    return PushInt(vm, pCreature != nullptr && pCreature->m_TriggerIds.FirstIsCombatTrigger(0) ? 1 : 0);
}

// Command 885: (flag source, tag) -> the creature of the tag when its first trigger carries a combat area;
// the first argument's value is the "active only" switch (any real object asks for an area that is on).
int32_t ExecuteCommandGetTaggedCreatureInActiveCombatArea(CVirtualMachineCommands& commands,
                                                          int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t flagSource = kInvalidObjectId;
    CQorString tag;
    if (vm.PopObject(flagSource) == 0 || vm.PopString(tag) == 0)
    {
        PushId(vm, kInvalidObjectId);
        return VM_ERROR_POP_FAILED;
    }
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const uint32_t creatureId =
        pCampaign != nullptr ? pCampaign->GetObjectIdByTag(tag, 0, 0) : kInvalidObjectId;
    const CCreature* pCreature = CreatureOf(creatureId);
    const bool inArea =
        pCreature != nullptr && pCreature->m_TriggerIds.FirstIsCombatTrigger(int32_t(flagSource));
    return PushId(vm, inArea ? creatureId : kInvalidObjectId);
}

// ---- Targets, moves and the combat AI's settings --------------------------------------------------------

// The combat AI starts over against the creature itself and takes up its changed settings.
void ReloadCombatAI(CCreature& creature)
{
    CCombatAI& ai = creature.GetCombatAI();
    ai.SetTarget(creature.GetObjectId(), kInvalidObjectId, 0);
    ai.LoadProbabilities();
}

// Command 37: (attacker, target) -> 1 when the attacker took the target. The player takes a hostile creature
// other than its current target, or a targetable placeable; any other creature takes what its targeting lets
// a script assign.
int32_t ExecuteCommandSetTarget(CVirtualMachineCommands& commands, int32_t /*command*/,
                                int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t attackerId = kInvalidObjectId;
    uint32_t targetId = kInvalidObjectId;
    if (vm.PopObject(attackerId) == 0 || vm.PopObject(targetId) == 0)
        return VM_ERROR_POP_FAILED;
    CCreature* pAttacker = CreatureOf(attackerId);
    if (pAttacker == nullptr)
        return PushInt(vm, 0);
    if (!IsPlayerCreature(pAttacker))
        return PushInt(vm, pAttacker->m_Targeting.AssignTarget(targetId) != 0 ? 1 : 0);

    CGameObject* pTarget = GameObjectServices::FindObject(targetId);
    const CCreature* pTargetCreature = pTarget != nullptr ? pTarget->AsCreature() : nullptr;
    bool take = false;
    if (pTargetCreature != nullptr)
        take = targetId != pAttacker->GetCurrentTargetId() && pAttacker->IsHostileTarget(pTargetCreature);
    else if (pTarget != nullptr && pTarget->AsPlaceable() != nullptr)
        take = (pTarget->GetFlags() & OBJECT_FLAG_UNTARGETABLE) == 0;
    if (!take)
        return PushInt(vm, 0);
    pAttacker->SetTarget(targetId, 1);
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer != nullptr && pPlayer->m_pCameraManager != nullptr)
    {
        if (CBehaviorCombatCamera* pCamera = pPlayer->m_pCameraManager->GetCombatCamera())
            pCamera->SetCombatants(attackerId, targetId, true);
    }
    return PushInt(vm, 1);
}

// The queue kind of a style animation by the kind its record gives (its first animation value).
int32_t QueueKindOfAnimation(int32_t recordKind)
{
    switch (recordKind)
    {
    case 0:
        return 4;
    case 1:
    case 2:
    case 3:
        return 1;
    case 4:
        return 2;
    case 6:
        return 3;
    case 14:
        return 6;
    case 15:
        return 10;
    case 16:
        return 11;
    default:
        return 0;
    }
}

// Command 940: (object, style move, move, keep queue, repeat) -> 1 when the move was queued on a fighting
// creature: with its combo chain for a style move, else the animation as one entry that may repeat.
int32_t ExecuteCommandQueueCombatMove(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t styleMove = 0;
    int32_t move = 0;
    int32_t keepQueue = 0;
    int32_t repeat = 0;
    if (!PopCreatureAndInt(vm, pCreature, styleMove) || vm.PopInteger(move) == 0 ||
        vm.PopInteger(keepQueue) == 0 || vm.PopInteger(repeat) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr || pCreature->m_bInCombat == 0 || pCreature->m_pAnimQueue == nullptr)
        return PushInt(vm, 0);
    if (keepQueue == 0)
    {
        pCreature->m_nRepeatCount = 0;
        pCreature->m_pAnimQueue->Flush(0, 0);
    }
    if (styleMove != 0)
    {
        if (CCombatStyles* pStyles = CCombatStyles::Get())
            pStyles->QueueMoveChain(move, pCreature);
        return PushInt(vm, 1);
    }
    CAnimQueueEntry entry;
    entry.m_nAnimation = move;
    entry.m_nStyle = pCreature->m_lstStyles.empty() ? 0 : pCreature->GetCurrentStyleId();
    entry.m_nStyleLevel = pCreature->m_lstStyles.empty() ? 0 : pCreature->GetCurrentStyleLevel();
    entry.m_fSpeed = 1.0f;
    const CStyleAnim* pRecord = CombatAIStyles().GetAnim(entry.m_nStyle, move);
    entry.m_nKind = QueueKindOfAnimation(pRecord != nullptr ? pRecord->m_nColumn15 : 0);
    if (repeat == -1 || repeat > 0)
    {
        pCreature->m_nRepeatCount = repeat;
        entry.m_bRepeated = 1;
    }
    else
        pCreature->m_nRepeatCount = 0;
    pCreature->m_RepeatEntry = entry;
    pCreature->m_pAnimQueue->QueueEntry(&entry, 0);
    return PushInt(vm, 1);
}

// Command 1010: (creature, target, mode, distance [, tag = -1 [, point = 0]]) -> nothing. A fighter whose
// combat AI the script holds (or the player) is moved by its combat AI: toward (mode 0), away from (1) or
// around (2, 3) the target, or relative to the point (a negative mode picks the side the point lies on).
int32_t ExecuteCommandCombatMoveTo(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    uint32_t targetId = kInvalidObjectId;
    int32_t mode = 0;
    float distance = 0.0f;
    int32_t tag = -1;
    Vector point{0.0f, 0.0f, 0.0f};
    if (!PopCreature(vm, pCreature) || vm.PopObject(targetId) == 0 || vm.PopInteger(mode) == 0 ||
        vm.PopFloat(distance) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 4 && vm.PopInteger(tag) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 5 && vm.PopVector(point) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr || pCreature->m_bInCombat == 0)
        return 0;
    const bool scripted = pCreature->m_bCombatAISuspended != 0 || pCreature->m_bDisableCombatAI != 0;
    if (!scripted && !IsPlayerCreature(pCreature))
        return 0;

    CCombatAI& ai = pCreature->GetCombatAI();
    // Engaged only when the target is the one the creature fights.
    ai.SetTarget(pCreature->GetObjectId(), targetId, targetId == pCreature->GetCurrentTargetId() ? 1 : 0);
    if (ai.IsActing(1))
        ai.ResetState();
    if (pCreature->m_pAnimQueue != nullptr && pCreature->m_pAnimQueue->IsBusy())
        pCreature->m_pAnimQueue->Flush(0, 0);

    if (point.x != 0.0f || point.y != 0.0f || point.z != 0.0f)
    {
        if (mode < 0)
            mode = ai.ClassifySide(point, pCreature->GetOrientation(), 0);
        const Vector position = pCreature->GetPosition();
        const float dx = point.x - position.x;
        const float dy = point.y - position.y;
        const float horizontal = std::sqrt(dx * dx + dy * dy);
        const Vector toward =
            horizontal > 0.0f ? Vector{dx / horizontal, dy / horizontal, 0.0f} : Vector{0, 1, 0};
        Vector facing = toward;
        if (mode == 1)
            facing = Vector{-toward.x, -toward.y, 0.0f};
        else if (mode == 2 || mode == 3)
        {
            // Up x direction; mode 2 goes the other way round.
            facing = Vector{-toward.y, toward.x, 0.0f};
            if (mode == 2)
                facing = Vector{-facing.x, -facing.y, 0.0f};
        }
        pCreature->SetOrientation(facing, 1, 0, 360.0f);
        ai.m_bScriptedFacing = 1;
        distance = horizontal;
    }
    else
    {
        if (mode < 0 || mode > 3)
            mode = 0;
        CGameObject* pTarget = GameObjectServices::FindObject(targetId);
        if (pTarget != nullptr && pTarget->AsCreature() != nullptr)
            pCreature->FaceTarget(pTarget, 1, 0);
    }

    ai.GetOrders().TrimToTen();
    if (mode == 0)
        ai.PlanApproach(distance);
    else if (mode == 1)
        ai.PlanBackOff(distance);
    else if (mode == 2 || mode == 3)
        ai.PlanStrafe(distance, mode == 2 ? 1 : 0);
    ai.m_bMovedByScript = 1;
    ai.m_nScriptMoveTag = tag;
    return 0;
}

// Command 770: (object, value) -> nothing. Not the player: the aggressiveness as 16 bits unsigned, at most 9.
int32_t ExecuteCommandSetAggressiveness(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr || IsPlayerCreature(pCreature))
        return 0;
    const int32_t aggressiveness = std::min(int32_t(uint16_t(value)), kMaxAggressiveness);
    pCreature->m_nAggressiveness = int16_t(aggressiveness);
    pCreature->GetCombatAI().m_nAggressiveness = aggressiveness;
    ReloadCombatAI(*pCreature);
    return 0;
}

// Command 799: (object, attack, block, heal, move, switch style, idle) -> nothing. Not the player.
int32_t ExecuteCommandSetCombatProbabilities(CVirtualMachineCommands& commands, int32_t /*command*/,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    float values[kCombatProbabilityCount] = {};
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    for (float& value : values)
    {
        if (vm.PopFloat(value) == 0)
            return VM_ERROR_POP_FAILED;
    }
    if (pCreature == nullptr || IsPlayerCreature(pCreature))
        return 0;
    for (int32_t i = 0; i < kCombatProbabilityCount; ++i)
        pCreature->m_fCombatProb[i] = values[i];
    ReloadCombatAI(*pCreature);
    return 0;
}

// Commands 942 (object, row) and 926 (object, index, value) -> the combat AI's answer for the attack pattern
// or the script value; 0 for no creature.
int32_t ExecuteCommandSetCombatAIValue(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t first = 0;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, first))
        return VM_ERROR_POP_FAILED;
    if (command == CMD_SET_COMBAT_SCRIPT_VALUE && vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t result = 0;
    if (pCreature != nullptr)
    {
        CCombatAI& ai = pCreature->GetCombatAI();
        result =
            command == CMD_SET_ATTACK_PATTERN ? ai.SetAttackPattern(first) : ai.SetScriptValue(first, value);
    }
    return PushInt(vm, result);
}

// Command 1036: (style) -> the school of the style's row of the style table; -1 for a style not below the
// table's entry count.
int32_t ExecuteCommandGetStyleRowKind(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t style = 0;
    if (vm.PopInteger(style) == 0)
        return VM_ERROR_POP_FAILED;
    const CStyleTableEntry* pEntry = CStyleTable::Shared().GetRecord(uint32_t(style));
    return PushInt(vm, pEntry != nullptr ? pEntry->m_nRowKind : -1);
}

// Command 775: (faction, other faction, value) -> nothing.
int32_t ExecuteCommandSetFactionReputation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t faction = 0;
    int32_t other = 0;
    int32_t value = 0;
    if (vm.PopInteger(faction) == 0 || vm.PopInteger(other) == 0 || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    if (g_pRules != nullptr)
        g_pRules->GetFactions().SetReputation(faction, other, value);
    return 0;
}

// Commands 286 (object, level), 212 (object, number) and 162 (active, object) -> nothing; the object's AI
// part takes its AI level, its event number or its active flag.
int32_t ExecuteCommandSetAIPartValue(CVirtualMachineCommands& commands, int32_t command,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t value = 0;
    const bool valueFirst = command == CMD_SET_IS_AI_ACTIVE;
    if ((valueFirst && vm.PopInteger(value) == 0) || vm.PopObject(objectId) == 0 ||
        (!valueFirst && vm.PopInteger(value) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CGameObject_AI* pAI = pObject != nullptr ? pObject->GetAI() : nullptr;
    if (pAI == nullptr)
        return 0;
    if (command == CMD_SET_EVENT_NUMBER)
        pAI->m_nUserDefinedEventNumber = value;
    else if (command == CMD_SET_IS_AI_ACTIVE)
        pAI->SetAIActive(value != 0 ? 1 : 0);
    else
    {
        // A listed object moves to the new level's list (it would otherwise stay on the old one, still
        // updated, and never leave it); a level outside the lists takes it off them.
        CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        if (pMaster != nullptr && pAI->GetAILevel() != -1 && value >= 0 && value < CAIMaster::kLevelCount)
            pMaster->SetAILevel(pObject, value);
        else
        {
            if (pMaster != nullptr && pAI->GetAILevel() != -1)
                pMaster->RemoveFromLevelList(pObject);
            pAI->SetAILevel(value);
        }
    }
    return 0;
}

// Commands 39 (value) and 112 (object): the caller's turn-to-face switch and owner for its conversation:
// the running one, else the next one it starts.
int32_t ExecuteCommandSetConversationSetting(CVirtualMachineCommands& commands, int32_t command,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t facing = 0;
    uint32_t ownerId = kInvalidObjectId;
    if (command == CMD_SET_CONVERSATION_FACING ? vm.PopInteger(facing) == 0 : vm.PopObject(ownerId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject_AI* pAI = AIOf(commands.oidObjectRunScript);
    if (pAI == nullptr)
        return 0;
    CConversation* pConversation = pAI->GetConversation();
    if (command == CMD_SET_CONVERSATION_FACING)
    {
        int32_t& flag = pConversation != nullptr ? pConversation->m_bSpeakerFlag : pAI->m_bSpeakerFlag;
        flag = facing != 0 ? 1 : 0;
    }
    else if (pConversation != nullptr)
        pConversation->SetOwnerObject(ownerId);
    else
        pAI->m_nPendingOwnerObject = ownerId;
    return 0;
}

// Commands 94 (object) and 130 (milliseconds): the AI master drops the object's delayed commands / holds
// back script events of type 30.
int32_t ExecuteCommandAIMasterEvents(CVirtualMachineCommands& commands, int32_t command,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (command == CMD_CLEAR_DELAYED_COMMANDS)
    {
        uint32_t objectId = kInvalidObjectId;
        if (vm.PopObject(objectId) == 0)
            return VM_ERROR_POP_FAILED;
        if (pMaster != nullptr)
            pMaster->RemoveDelayedScripts(objectId);
        return 0;
    }
    int32_t milliseconds = 0;
    if (vm.PopInteger(milliseconds) == 0)
        return VM_ERROR_POP_FAILED;
    if (pMaster != nullptr)
        pMaster->HoldScriptEventsOfType30(uint32_t(milliseconds));
    return 0;
}

// Command 324: (object, locked) -> nothing. A placeable takes the lock; the object hears of it (script event
// 28 locked, 29 unlocked) at once, from the caller.
int32_t ExecuteCommandSetLocked(CVirtualMachineCommands& commands, int32_t /*command*/,
                                int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t locked = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(locked) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr)
        return 0;
    if (CArtPlaceable* pPlaceable = pObject->AsPlaceable())
        pPlaceable->m_bLocked = locked;
    GameObjectServices::PostScriptEvent(
        objectId, commands.oidObjectRunScript,
        locked != 0 ? kScriptEventLocked : uint16_t(SCRIPT_EVENT_TYPE_UNLOCKED));
    return 0;
}

// ---- A creature's combat settings and styles ------------------------------------------------------------

// Commands 785, 863, 1009, 335, 984 and 1020: (creature, value) -> nothing.
int32_t ExecuteCommandSetCreatureCombatValue(CVirtualMachineCommands& commands, int32_t command,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    switch (command)
    {
    case CMD_SET_RECOVERY_TIME:
        pCreature->m_nRecoveryTime = int16_t(value);
        ReloadCombatAI(*pCreature);
        break;
    case CMD_SET_USE_DEFAULT_STYLE_AI:
        if (IsPlayerCreature(pCreature))
            break;
        pCreature->m_bUseDefaultStyleAI = value & 0xFF;
        ReloadCombatAI(*pCreature);
        break;
    case CMD_SET_USE_DEFAULT_DEATH:
        pCreature->m_bUseDefaultDeath = value;
        break;
    case CMD_SET_TRAVEL_GIVER:
        pCreature->SetTravelGiver(value);
        break;
    case CMD_SET_NEUTRAL_BEHAVIOR:
        pCreature->SetNeutralBehavior(value);
        break;
    default:
        pCreature->m_bIgnoreResistances = value;
        break;
    }
    return 0;
}

// Commands 983 and 985: (creature) -> its neutral behaviour / the style of the last attacker whose hit
// landed; 0 for no creature.
int32_t ExecuteCommandGetCreatureCombatValue(CVirtualMachineCommands& commands, int32_t command,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    int32_t value = 0;
    if (pCreature != nullptr)
        value = command == CMD_GET_NEUTRAL_BEHAVIOR ? pCreature->m_nNeutralBehavior
                                                    : pCreature->m_nLastAttackerStyle;
    return PushInt(vm, value);
}

// The slot of the player's style map a newly learnt style goes to by the script's slot mode: the first empty
// slot from the mode's start (going round), else the mode's own slot; -1 for mode 0, a mode the map has no
// slot for, or a full map whose default slot lies outside it.
int32_t ChooseStyleMapSlot(const uint32_t* pMap, int32_t mode)
{
    constexpr int32_t kSlots = CPlayerCreature::kStyleMapSlots;
    constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    if (mode <= 0)
        return -1;
    int32_t defaultSlot = 0;
    int32_t start = 0;
    if (mode == 1)
    {
        for (int32_t slot = 0; slot < 4; ++slot)
        {
            if (pMap[slot] == kEmpty)
            {
                defaultSlot = slot;
                break;
            }
        }
    }
    else
    {
        defaultSlot = mode - 2;
        start = defaultSlot % kSlots;
    }
    for (int32_t i = 0; i < kSlots; ++i)
    {
        const int32_t slot = (start + i) % kSlots;
        if (pMap[slot] == kEmpty)
            return slot;
    }
    return defaultSlot < kSlots ? defaultSlot : -1;
}

// Command 870: (creature [, style = -1 [, level = 1 [, slot mode = 0 [, report = 1]]]]) -> nothing. The
// creature learns the style; the player also reports it and places it in its style map by the slot mode.
int32_t ExecuteCommandAddCreatureStyle(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t creatureId = kInvalidObjectId;
    int32_t style = -1;
    int32_t level = 1;
    int32_t mode = 0;
    int32_t report = 1;
    // Every pop is tried; a failure still ends the command with its error.
    bool popped = vm.PopObject(creatureId) != 0;
    if (argumentCount > 1)
        popped = vm.PopInteger(style) != 0 && popped;
    if (argumentCount > 2)
        popped = vm.PopInteger(level) != 0 && popped;
    if (argumentCount > 3)
        popped = vm.PopInteger(mode) != 0 && popped;
    if (argumentCount > 4)
        popped = vm.PopInteger(report) != 0 && popped;
    report = report != 0 ? 1 : 0;
    const int32_t result = popped ? 0 : VM_ERROR_POP_FAILED;

    CCreature* pCreature = creatureId != kInvalidObjectId ? CreatureOf(creatureId) : nullptr;
    if (pCreature == nullptr || style < 0)
        return result;
    pCreature->AddStyle(style, level);
    if (!IsPlayerCreature(pCreature))
        return result;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (report != 0 && CStyleTable::Shared().GetStyleDuration(uint32_t(style)) == 0 &&
        pPlayer->m_aFeedbackStyles.IndexOf(style) < 0)
        pPlayer->AddFeedbackStyle(style);
    const int32_t slot = ChooseStyleMapSlot(pPlayer->m_aStyleMap, mode);
    if (slot < 0)
        return result;
    pPlayer->m_aStyleMap[slot] = uint32_t(style);
    // The stances screen, when open, shows the new slot.
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
    {
        if (CGuiPanel* pStances = pGui->GetPanel(kPanelStyles))
            pStances->RefreshSlots(1);
    }
    return result;
}

// Command 989: (creature, style, row) -> nothing. Every entry of the style takes the advancement row; a
// fighting creature draws its weapons anew.
int32_t ExecuteCommandApplyStyleAdvance(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t style = 0;
    int32_t row = 0;
    if (!PopCreatureAndInt(vm, pCreature, style) || vm.PopInteger(row) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    for (const std::unique_ptr<CStyleDescriptor>& pStyle : pCreature->m_lstStyles)
    {
        if (pStyle == nullptr || pStyle->m_nStyleId != style)
            continue;
        pCreature->ApplyStyleAdvancement(*pStyle, row);
        pStyle->RefreshWeapon();
    }
    if (pCreature->IsActive() && pCreature->m_bInCombat != 0)
        pCreature->UpdateStyleWeapon(0);
    return 0;
}

// Command 1006: (creature, colour, seconds) -> nothing. The creature glows in the colour.
int32_t ExecuteCommandSetCreatureIllumination(CVirtualMachineCommands& commands, int32_t /*command*/,
                                              int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t creatureId = kInvalidObjectId;
    Vector colour;
    float seconds = 0.0f;
    if (vm.PopObject(creatureId) == 0 || vm.PopVector(colour) == 0 || vm.PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = CreatureOf(creatureId);
    // The player's id reaches the player even while the registry does not hold it.
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pCreature == nullptr && pPlayer != nullptr && pPlayer->GetObjectId() == creatureId)
        pCreature = pPlayer;
    if (pCreature != nullptr)
        pCreature->IlluminationSet(colour, seconds);
    return 0;
}

// Command 38: (creature) -> 1 when the creature exists (its script-assigned target is dropped), else 0.
int32_t ExecuteCommandClearSecondaryTarget(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->m_Targeting.ClearSecondary();
    return PushInt(vm, pCreature != nullptr ? 1 : 0);
}

// Commands 476 and 133: no arguments. The calling creature (not the player) stands down; the caller ends its
// conversation.
int32_t ExecuteCommandCallerStandDown(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    if (command == CMD_END_CALLER_CONVERSATION)
    {
        if (CGameObject_AI* pAI = AIOf(commands.oidObjectRunScript))
            pAI->EndConversation();
        return 0;
    }
    if (commands.m_bCallerValid != 1)
        return 0;
    CCreature* pCreature = CreatureOf(commands.oidObjectRunScript);
    if (pCreature != nullptr && !IsPlayerCreature(pCreature))
        pCreature->MakeNeutral();
    return 0;
}

// Command 110: (object, count) -> nothing. The count comes off the AI part's wait counter (not below 0).
int32_t ExecuteCommandReleaseActionWait(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t count = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(count) == 0)
        return VM_ERROR_POP_FAILED;
    if (CGameObject_AI* pAI = AIOf(objectId))
    {
        const int64_t left = int64_t(pAI->m_nActionWaitParameter) - int64_t(count);
        pAI->m_nActionWaitParameter = int32_t(std::clamp<int64_t>(left, 0, INT32_MAX));
    }
    return 0;
}

// Command 247: () -> the calling object's event number; -1 without an AI part.
int32_t ExecuteCommandGetEventNumber(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const CGameObject_AI* pAI = AIOf(commands.oidObjectRunScript);
    return PushInt(vm, pAI != nullptr ? pAI->m_nUserDefinedEventNumber : -1);
}

} // namespace combatcmd

void InstallCombatCommands(CScriptCommandTable& table)
{
    using namespace combatcmd;
    table.Install(CMD_SET_FACTION, "SetFaction", ExecuteCommandSetFaction);
    table.Install(CMD_COPY_FACTION, "CopyFaction", ExecuteCommandSetFaction);
    table.Install(CMD_GET_FACTION, "GetFaction", ExecuteCommandGetFaction);
    table.Install(CMD_GET_FACTION_CHECKED, "GetFactionChecked", ExecuteCommandGetFaction);
    table.Install(CMD_GET_REPUTATION, "GetReputation", ExecuteCommandGetReputation);
    table.Install(CMD_GET_REPUTATION_B, "GetReputationB", ExecuteCommandGetReputation);
    table.Install(CMD_GET_REPUTATION_C, "GetReputationC", ExecuteCommandGetReputation);
    table.Install(CMD_GET_IS_HOSTILE_IN_SHARED_COMBAT_AREA, "GetIsHostileInSharedCombatArea",
                  ExecuteCommandGetIsHostileInSharedCombatArea);
    table.Install(CMD_SET_AREA_COMBAT_AI_SUSPENDED, "SetAreaCombatAISuspended",
                  ExecuteCommandSetAreaCombatAISuspended);
    table.Install(CMD_SET_DISABLE_COMBAT_AI, "SetDisableCombatAI", ExecuteCommandSetCreatureCombatSwitch);
    table.Install(CMD_SET_CUTSCENE_WALK, "SetCutsceneWalk", ExecuteCommandSetCreatureCombatSwitch);
    table.Install(CMD_GET_ATTACK_PATTERN, "GetAttackPattern", ExecuteCommandGetCombatAIValue);
    table.Install(CMD_GET_COMBAT_AI_SCRIPT_VALUE, "GetCombatAIScriptValue", ExecuteCommandGetCombatAIValue);
    table.Install(CMD_GET_COMBAT_PROB_ATTACK, "GetCombatProbAttack", ExecuteCommandGetCombatProb);
    table.Install(CMD_GET_COMBAT_PROB_BLOCK, "GetCombatProbBlock", ExecuteCommandGetCombatProb);
    table.Install(CMD_GET_COMBAT_PROB_HEAL, "GetCombatProbHeal", ExecuteCommandGetCombatProb);
    table.Install(CMD_GET_COMBAT_PROB_MOVE, "GetCombatProbMove", ExecuteCommandGetCombatProb);
    table.Install(CMD_GET_COMBAT_PROB_SWITCH_STYLE, "GetCombatProbSwitchStyle", ExecuteCommandGetCombatProb);
    table.Install(CMD_GET_COMBAT_PROB_IDLE, "GetCombatProbIdle", ExecuteCommandGetCombatProb);
    table.Install(CMD_GET_COMBAT_TEMPLATE, "GetCombatTemplate", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_AGGRESSIVENESS, "GetAggressiveness", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_COMBAT_TEAM, "GetCombatTeam", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_RECOVERY_TIME, "GetRecoveryTime", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_FAVORED_MOVE, "GetFavoredMove", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_READY_ANIM_OVERRIDE, "GetReadyAnimOverride", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_PLAYER_VISIBLE, "GetPlayerVisible", ExecuteCommandGetCombatSetting);
    table.Install(CMD_GET_COMBAT_TRIGGER, "GetCombatTrigger", ExecuteCommandGetCombatTrigger);

    table.Install(CMD_SWITCH_STYLE, "SwitchStyle", ExecuteCommandSwitchStyle);
    table.Install(CMD_GET_CURRENT_STYLE_ID, "GetCurrentStyleId", ExecuteCommandGetStyleValue);
    table.Install(CMD_GET_STYLE_COUNT, "GetStyleCount", ExecuteCommandGetStyleValue);
    table.Install(CMD_GET_KNOWS_STYLE, "GetKnowsStyle", ExecuteCommandGetKnownStyleValue);
    table.Install(CMD_GET_KNOWN_STYLE, "GetKnownStyle", ExecuteCommandGetKnownStyleValue);
    table.Install(CMD_GET_KNOWN_STYLE_LEVEL, "GetKnownStyleLevel", ExecuteCommandGetKnownStyleValue);
    table.Install(CMD_REMOVE_CREATURE_STYLE, "RemoveCreatureStyle", ExecuteCommandRemoveCreatureStyle);

    table.Install(CMD_SET_COMBAT_AREA_STATE, "SetCombatAreaState", ExecuteCommandSetCombatAreaValue);
    table.Install(CMD_SET_COMBAT_AREA_ENTER_FLAG, "SetCombatAreaEnterFlag", ExecuteCommandSetCombatAreaValue);
    table.Install(CMD_SET_COMBAT_AREA_LEAVE_ALLOWED, "SetCombatAreaLeaveAllowed",
                  ExecuteCommandSetCombatAreaValue);
    table.Install(CMD_SET_COMBAT_AREA_VALUE, "SetCombatAreaValue", ExecuteCommandSetCombatAreaValue);
    table.Install(CMD_SET_COMBAT_AREA_FLAG_WORD, "SetCombatAreaFlagWord", ExecuteCommandSetCombatAreaValue);
    table.Install(CMD_SET_COMBAT_AREA_HOLD, "SetCombatAreaHold", ExecuteCommandSetCombatAreaValue);
    table.Install(CMD_ADD_COMBAT_AREA_PARTICIPANT, "AddCombatAreaParticipant",
                  ExecuteCommandChangeCombatAreaParticipant);
    table.Install(CMD_REMOVE_COMBAT_AREA_PARTICIPANT, "RemoveCombatAreaParticipant",
                  ExecuteCommandChangeCombatAreaParticipant);
    table.Install(CMD_END_COMBAT_AREA, "EndCombatArea", ExecuteCommandEndCombatArea);
    table.Install(CMD_LEAVE_COMBAT_AREAS, "LeaveCombatAreas", ExecuteCommandLeaveCombatAreas);
    table.Install(CMD_GET_COMBAT_AREA_STATE, "GetCombatAreaState", ExecuteCommandGetCombatAreaValue);
    table.Install(CMD_GET_COMBAT_AREA_PARTICIPANT_COUNT, "GetCombatAreaParticipantCount",
                  ExecuteCommandGetCombatAreaValue);
    table.Install(CMD_GET_COMBAT_AREA_PARTICIPANT, "GetCombatAreaParticipant",
                  ExecuteCommandGetCombatAreaParticipant);
    table.Install(CMD_IS_IN_COMBAT_AREA, "IsInCombatArea", ExecuteCommandIsInCombatArea);
    table.Install(CMD_GET_TAGGED_CREATURE_IN_ACTIVE_COMBAT_AREA, "GetTaggedCreatureInActiveCombatArea",
                  ExecuteCommandGetTaggedCreatureInActiveCombatArea);

    table.Install(CMD_SET_TARGET, "SetTarget", ExecuteCommandSetTarget);
    table.Install(CMD_QUEUE_COMBAT_MOVE, "QueueCombatMove", ExecuteCommandQueueCombatMove);
    table.Install(CMD_COMBAT_MOVE_TO, "CombatMoveTo", ExecuteCommandCombatMoveTo);
    table.Install(CMD_SET_AGGRESSIVENESS, "SetAggressiveness", ExecuteCommandSetAggressiveness);
    table.Install(CMD_SET_COMBAT_PROBABILITIES, "SetCombatProbabilities",
                  ExecuteCommandSetCombatProbabilities);
    table.Install(CMD_SET_ATTACK_PATTERN, "SetAttackPattern", ExecuteCommandSetCombatAIValue);
    table.Install(CMD_SET_COMBAT_SCRIPT_VALUE, "SetCombatScriptValue", ExecuteCommandSetCombatAIValue);
    table.Install(CMD_GET_STYLE_ROW_KIND, "GetStyleRowKind", ExecuteCommandGetStyleRowKind);
    table.Install(CMD_SET_FACTION_REPUTATION, "SetFactionReputation", ExecuteCommandSetFactionReputation);
    table.Install(CMD_SET_AI_LEVEL, "SetAILevel", ExecuteCommandSetAIPartValue);
    table.Install(CMD_SET_EVENT_NUMBER, "SetEventNumber", ExecuteCommandSetAIPartValue);
    table.Install(CMD_SET_IS_AI_ACTIVE, "SetIsAIActive", ExecuteCommandSetAIPartValue);
    table.Install(CMD_SET_CONVERSATION_FACING, "SetConversationFacing", ExecuteCommandSetConversationSetting);
    table.Install(CMD_SET_CONVERSATION_OWNER, "SetConversationOwner", ExecuteCommandSetConversationSetting);
    table.Install(CMD_CLEAR_DELAYED_COMMANDS, "ClearDelayedCommands", ExecuteCommandAIMasterEvents);
    table.Install(CMD_HOLD_SCRIPT_EVENTS_30, "HoldScriptEvents30", ExecuteCommandAIMasterEvents);
    table.Install(CMD_SET_LOCKED, "SetLocked", ExecuteCommandSetLocked);

    table.Install(CMD_SET_RECOVERY_TIME, "SetRecoveryTime", ExecuteCommandSetCreatureCombatValue);
    table.Install(CMD_SET_USE_DEFAULT_STYLE_AI, "SetUseDefaultStyleAI", ExecuteCommandSetCreatureCombatValue);
    table.Install(CMD_SET_USE_DEFAULT_DEATH, "SetUseDefaultDeath", ExecuteCommandSetCreatureCombatValue);
    table.Install(CMD_SET_TRAVEL_GIVER, "SetTravelGiver", ExecuteCommandSetCreatureCombatValue);
    table.Install(CMD_SET_NEUTRAL_BEHAVIOR, "SetNeutralBehavior", ExecuteCommandSetCreatureCombatValue);
    table.Install(CMD_SET_IGNORE_STYLE_RESISTANCE, "SetIgnoreStyleResistance",
                  ExecuteCommandSetCreatureCombatValue);
    table.Install(CMD_GET_NEUTRAL_BEHAVIOR, "GetNeutralBehavior", ExecuteCommandGetCreatureCombatValue);
    table.Install(CMD_GET_LAST_HIT_STYLE, "GetLastHitStyle", ExecuteCommandGetCreatureCombatValue);
    table.Install(CMD_ADD_CREATURE_STYLE, "AddCreatureStyle", ExecuteCommandAddCreatureStyle);
    table.Install(CMD_APPLY_STYLE_ADVANCE, "ApplyStyleAdvance", ExecuteCommandApplyStyleAdvance);
    table.Install(CMD_SET_CREATURE_ILLUMINATION, "SetCreatureIllumination",
                  ExecuteCommandSetCreatureIllumination);
    table.Install(CMD_CLEAR_SECONDARY_TARGET, "ClearSecondaryTarget", ExecuteCommandClearSecondaryTarget);
    table.Install(CMD_STAND_DOWN_CALLER, "StandDownCaller", ExecuteCommandCallerStandDown);
    table.Install(CMD_END_CALLER_CONVERSATION, "EndCallerConversation", ExecuteCommandCallerStandDown);
    table.Install(CMD_RELEASE_ACTION_WAIT, "ReleaseActionWait", ExecuteCommandReleaseActionWait);
    table.Install(CMD_GET_EVENT_NUMBER, "GetEventNumber", ExecuteCommandGetEventNumber);
}
