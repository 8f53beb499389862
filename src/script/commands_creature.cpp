// Creatures: statistics and profile, state and appearance, and the henchmen the player keeps.
#include "script/commands.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/combatcd.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/creatureblueprint.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "scene/animinstance.h"
#include "script/virtualmachinecommands.h"
#include "world/artplaceable.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{

enum : int32_t
{
    CMD_SET_EMOTION = 282,
    CMD_GET_EMOTION = 283,
    CMD_SELECT_BODY_PART_SET_2 = 902,
    CMD_SELECT_BODY_PART_SET_1 = 903,
    CMD_SET_ALIGNMENT = 124,
    CMD_GET_ALIGNMENT = 125,
    CMD_SET_ORIENT_CHANGE_ENABLED = 164,
    CMD_GET_HEAD_BONE_HEIGHT = 479,
    CMD_SET_BODY_OVERRIDE = 956,
    CMD_SET_HEAD_OVERRIDE = 957,
    CMD_SET_ANIMATION_SPEED = 1011,
    CMD_GET_IS_PLOT_GIVER = 1022,
    CMD_SET_PLOT_GIVER = 1023,
    CMD_GET_FACING = 28,
    CMD_GET_APPEARANCE_TYPE = 109,
    CMD_CHANGE_APPEARANCE = 118,
    CMD_GET_HEAD_TYPE = 119,
    CMD_GET_IS_DEAD = 140,
    CMD_GET_STATUS_90_PARAM = 318,
    CMD_SET_STATUS_94 = 568,
    CMD_SET_STYLE_SWITCH_BLOCK = 1051,
    CMD_SET_STATUS_88 = 1052,
    CMD_SET_PLAYER_STATUS_54 = 1003,
    CMD_SET_CREATURE_STATUS_89 = 1053,
    CMD_SET_PLAYER_STATUS_92 = 1055,
    CMD_GET_HEALTH = 49,
    CMD_GET_HEALTH_BASE = 50,
    CMD_GET_PLAYER_ATTRIBUTE = 139,
    CMD_SET_HEALTH_BASE = 156,
    CMD_GET_PLAYER_CLASS = 341,
    CMD_GET_PLAYER_LEVEL = 343,
    CMD_GET_IS_IN_COMBAT_MODE = 566,
    CMD_GET_MINIMUM_HEALTH = 715,
    CMD_SET_MINIMUM_HEALTH = 716,
    CMD_GET_CHI_BASE = 907,
    CMD_GET_CHI = 909,
    CMD_SET_CHI_BASE = 1046,
    CMD_GET_FOCUS_MAX = 908,
    CMD_GET_FOCUS = 910,
    CMD_GET_FOCUS_FILLED_SEGMENTS = 911,
    CMD_GET_FOCUS_FILLED_PACKETS = 912,
    CMD_GET_FOCUS_SEGMENT_COUNT = 913,
    CMD_GET_FOCUS_PACKET_COUNT = 914,
    CMD_GET_IS_PLAYER_CREATURE = 217,
    CMD_GET_PLAYER_CREATURE = 548,
    CMD_SET_HENCHMAN_LOCKED_LINE = 292,
    CMD_POLYMORPH_INTO_HENCHMAN = 297,
    CMD_GET_HENCHMAN_STATE = 308,
    CMD_GET_HENCHMAN_LEVEL = 315,
    CMD_SET_HENCH_LOCK = 321,
    CMD_SET_HENCHMAN_PORTRAIT = 1019,
    CMD_SET_HENCHMAN_FOLLOW = 1045,
    CMD_SET_TARGETABLE = 1017,
    CMD_SET_CREATURE_PROTECTED = 919,
    CMD_SET_MATERIAL_OVERRIDE = 84,
    CMD_CLEAR_MATERIAL_OVERRIDE = 93,
    CMD_CLEAR_ILLUMINATION = 1007,
    CMD_SET_HENCHMAN_APPEARANCE = 299,
    CMD_SET_HENCHMAN_STATE = 307,
    CMD_SPAWN_HENCHMAN = 309,
    CMD_DISMISS_HENCHMAN = 311,
    CMD_SET_HENCHMAN_LEVEL = 312,
    CMD_SET_HENCHMAN_ROW = 316,
    CMD_SELECT_HENCHMAN = 327,
    CMD_SWAP_HENCHMAN = 1054,
    CMD_GET_CHARM = 276,
    CMD_SET_CHARM = 277,
    CMD_GET_INTIMIDATE = 278,
    CMD_SET_INTIMIDATE = 279,
    CMD_GET_INTUITION = 280,
    CMD_SET_INTUITION = 281,
    CMD_GET_OBTAIN_POWER_UP = 866,
    CMD_GET_AUTO_BALANCE = 1037,
    CMD_GET_RANK = 1014,
    CMD_GET_GENDER = 358,
    CMD_GET_IS_FOCUS_MODE_ACTIVE = 1056,
    CMD_GET_ZERO = 81,
    CMD_GET_CREATURE_VALUE_STUB = 409,
    CMD_GET_CREATURE_VALUE_STUB_B = 496,
    CMD_GET_PLACEABLE_VALUE_STUB = 545,
    CMD_GET_USE_DEFAULT_DEATH = 1008,
    CMD_GET_USE_DEFAULT_STYLE_AI = 862,
    CMD_SET_READY_ANIMATION = 1005,
    CMD_INTERRUPT_COMBAT_QUEUE = 148,
    CMD_SET_COMBAT_TEAM = 768,
    CMD_SET_FAVORED_MOVE = 792,
    CMD_SET_COMBAT_TEMPLATE = 865,
    CMD_SET_OBTAIN_POWER_UP = 867,
};

// Statuses that scripts switch by number; 49 blocks fighting-style switches.
constexpr int kStatusStyleSwitchBlock = 49;
constexpr int kStatus54 = 54;
constexpr int kStatus88 = 88;
constexpr int kStatus89 = 89;
constexpr int kStatus92 = 92;
constexpr int kStatus90 = 90;
constexpr int kStatus94 = 94;
// A creature with status 55 cannot be targeted.
constexpr int kStatusUntargetable = 55;
// The override materials (column "Mat").
constexpr int32_t kMaterialTable = 29;
constexpr const char* kMaterialNameColumn = "Mat";
constexpr double kRadiansToDegrees = 57.29578;

CCreature* FindCreature(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// The queries of one creature argument: pops it and pushes what `answer` gives for a creature, `none` for
// anything else (an integer or a float result, by the type of `none`).
template <typename Value, typename Answer>
int32_t AnswerForCreature(CVirtualMachineCommands& commands, Value none, Answer answer)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    const Value value = pCreature != nullptr ? Value(answer(*pCreature)) : none;
    if constexpr (std::is_floating_point_v<Value>)
        return vm.PushFloat(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    else
        return PushInt(vm, value);
}

// The setters of one creature and an integer: pops both and hands them to `apply` for a creature; anything else
// is left alone.
template <typename Apply>
int32_t ApplyToCreatureWithInt(CVirtualMachineCommands& commands, Apply apply)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        apply(*pCreature, value);
    return 0;
}

// Command 282: (object creature, int emotion). The creature's face shows the emotion at once; anything that
// is not a creature is left alone.
int32_t ExecuteCommandSetEmotion(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands, [](CCreature& creature, int32_t emotion)
                                  { creature.SetEmotion(emotion, 1.0f, 0.0f); });
}

// Command 283: (object creature) -> the emotion the creature's face was last given; -1 for no creature.
int32_t ExecuteCommandGetEmotion(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, -1, [](const CCreature& creature) { return creature.m_nEmotion; });
}

// Commands 902 and 903: (object creature). The creature's body model draws its mesh-part set 2 or 1.
int32_t ExecuteCommandSelectBodyPartSet(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (CCreatureAppearance* pAppearance = pCreature != nullptr ? pCreature->FindAppearance() : nullptr)
    {
        if (command == CMD_SELECT_BODY_PART_SET_1)
            pAppearance->SelectPartSet1();
        else
            pAppearance->SelectPartSet2();
    }
    return 0;
}

// Command 1023: (object creature, int value). The plot-giver flag; a plot giver's models follow the
// distance rule of animating like any scenery.
int32_t ExecuteCommandSetPlotGiver(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands,
                                  [](CCreature& creature, int32_t value) { creature.SetPlotGiver(value); });
}

// Command 1022: (object) -> 1 for a creature that gives plot, else 0.
int32_t ExecuteCommandGetIsPlotGiver(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [](const CCreature& creature) { return creature.m_bPlotGiver != 0 ? 1 : 0; });
}

// Command 164: (object creature, int value). Whether scripts and conversations may turn the creature.
int32_t ExecuteCommandSetOrientChangeEnabled(CVirtualMachineCommands& commands, int32_t /*command*/,
                                             int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands, [](CCreature& creature, int32_t value)
                                  { creature.m_bEnableOrientationChanges = value != 0 ? 1 : 0; });
}

// Command 479: (object) -> the height of the creature's head bone (1.5 when its model has none); 0.0 for
// anything that is not a creature.
int32_t ExecuteCommandGetHeadBoneHeight(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0.0f,
                             [](CCreature& creature)
                             {
                                 const CCreatureAppearance* pAppearance = creature.FindAppearance();
                                 return pAppearance != nullptr ? pAppearance->GetHeadBoneHeight() : 0.0f;
                             });
}

// Commands 956 and 957: (object, int variant) -> the body or head variant's result; 0 without a game or a
// creature.
int32_t ExecuteCommandSetModelOverride(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t variant = 0;
    if (!PopCreatureAndInt(vm, pCreature, variant))
        return VM_ERROR_POP_FAILED;
    int32_t result = 0;
    if (GameObjectServices::GetCampaign() != nullptr && pCreature != nullptr)
        result = command == CMD_SET_BODY_OVERRIDE ? pCreature->SetBodyOverride(variant)
                                                  : pCreature->SetHeadOverride(variant);
    return PushInt(vm, result);
}

// Command 1011: (object, float factor [, int]). The creature's animations run `factor` times as fast; a
// negative factor changes nothing. The optional integer is taken off the stack and not used.
int32_t ExecuteCommandSetAnimationSpeed(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    float factor = 0.0f;
    if (!PopCreature(vm, pCreature) || vm.PopFloat(factor) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t unused = 0;
    if (argumentCount > 2 && vm.PopInteger(unused) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr && factor >= 0.0f)
        pCreature->MultiplyAnimationSpeed(factor);
    return 0;
}

// Command 124: (object, int value). The player's alignment meter, kept within 0..255; other objects are
// left alone.
int32_t ExecuteCommandSetAlignment(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr && pCreature->IsPlayer())
        pCreature->SetAlignment(value);
    return 0;
}

// Command 125: (object) -> the player's alignment; -1 for anything else.
int32_t ExecuteCommandGetAlignment(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, -1,
                             [](const CCreature& creature)
                             { return creature.IsPlayer() ? creature.GetAlignment() : -1; });
}

int32_t PushFloatResult(CVirtualMachine& vm, float value)
{
    return vm.PushFloat(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 28: (object) -> the way the object faces, in degrees within [0, 360) around the vertical; -1.0 for
// no object or one without a place.
int32_t ExecuteCommandGetFacing(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr || pObject->GetPositional() == nullptr)
        return PushFloatResult(vm, -1.0f);
    const Vector facing = pObject->GetOrientation();
    float degrees = float(std::atan2(double(facing.y), double(facing.x)) * kRadiansToDegrees);
    if (degrees < 0.0f)
        degrees += 360.0f;
    // A facing a hair below 0 degrees rounds up to 360 in float; that is 0 again.
    if (degrees >= 360.0f)
        degrees = 0.0f;
    return PushFloatResult(vm, degrees);
}

// Command 140: (object) -> 1 for a creature that is dead or dying, or another object that is dead; also 1 for
// an id that names nothing (it is gone); else 0.
int32_t ExecuteCommandGetIsDead(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    int32_t dead = 1;
    if (const CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr)
        dead = pCreature->HasStatus(CCreature::kStatusDead) || pCreature->HasStatus(CCreature::kStatusDying) ? 1 : 0;
    else if (pObject != nullptr)
        dead = pObject->IsDead() ? 1 : 0;
    return PushInt(vm, dead);
}

// Command 109: (object) -> a creature's appearance row, a placeable's blueprint appearance; -1 otherwise.
int32_t ExecuteCommandGetAppearanceType(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    int32_t appearance = -1;
    if (const CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr)
        appearance = pCreature->GetAppearanceType();
    else if (const CArtPlaceable* pPlaceable = pObject != nullptr ? pObject->AsPlaceable() : nullptr)
        appearance = pPlaceable->GetAppearanceType();
    return PushInt(vm, appearance);
}

// Command 119: (object) -> a creature's head type; -1 otherwise.
int32_t ExecuteCommandGetHeadType(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, -1, [](const CCreature& creature) { return creature.GetHeadType(); });
}

// Command 118: (object, int appearance, int head). The creature turns into the appearance row where it stands
// and settles into its idle; the player also takes the row as the one it returns to. A negative row changes
// nothing.
int32_t ExecuteCommandChangeAppearance(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t appearance = 0;
    int32_t head = 0;
    if (!PopCreatureAndInt(vm, pCreature, appearance) || vm.PopInteger(head) == 0)
        return VM_ERROR_POP_FAILED;
    if (appearance < 0 || pCreature == nullptr)
        return 0;
    if (CPlayerCreature* pPlayer = pCreature->AsPlayerCreature())
        pPlayer->m_nPlayerOrigApp = appearance;
    pCreature->Transform(appearance, head);
    pCreature->GetAnimController().PlayAnimation(CAnimationController::kAnimIdle, 1.0f, 0, 0.0f, nullptr);
    pCreature->RefreshStyleAppearances();
    return 0;
}

// Command 318: (object) -> the parameter of the creature's status 90; -1 without it or for no creature.
int32_t ExecuteCommandGetStatus90Param(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, -1,
                             [](const CCreature& creature) { return creature.GetStatusParam(kStatus90); });
}

// Commands 568, 1052, 1053 and 1051: (object, int on). Switches the creature's status 94, 88, 89 or 49 (the
// style switch block) on or off.
int32_t ExecuteCommandSetNumberedStatus(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t on = 0;
    if (!PopCreatureAndInt(vm, pCreature, on))
        return VM_ERROR_POP_FAILED;
    const int status = command == CMD_SET_STATUS_94            ? kStatus94
                       : command == CMD_SET_STATUS_88          ? kStatus88
                       : command == CMD_SET_CREATURE_STATUS_89 ? kStatus89
                                                               : kStatusStyleSwitchBlock;
    if (pCreature != nullptr)
        pCreature->SetStatus(status, on, -1, 2.0f);
    return 0;
}

// Commands 1003 and 1055: (int on). Switches the player's status 54 or 92 on or off; nothing without a player.
int32_t ExecuteCommandSetPlayerStatus(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t on = 0;
    if (vm.PopInteger(on) == 0)
        return VM_ERROR_POP_FAILED;
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr)
        pPlayer->SetStatus(command == CMD_SET_PLAYER_STATUS_54 ? kStatus54 : kStatus92, on, -1, 2.0f);
    return 0;
}

// Commands 49, 50, 907, 909, 715 and 566: (object) -> one of the creature's meter values as a whole number
// (current health and chi truncated), or its in-combat flag as 0 or 1; 0 for anything that is no creature.
int32_t ExecuteCommandGetMeterValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [command](const CCreature& creature)
                             {
                                 switch (command)
                                 {
                                 case CMD_GET_HEALTH: return int32_t(creature.GetHealth());
                                 case CMD_GET_HEALTH_BASE: return int32_t(creature.GetHealthBase());
                                 case CMD_GET_CHI_BASE: return int32_t(creature.GetChiBase());
                                 case CMD_GET_CHI: return int32_t(creature.GetChi());
                                 case CMD_GET_MINIMUM_HEALTH: return creature.m_nMinimumHealth;
                                 default: return creature.m_bInCombat != 0 ? 1 : 0;
                                 }
                             });
}

// Commands 908, 910 and 913: (object) -> the creature's focus maximum, its current focus (truncated) or the
// number of segments its packets make (5 a packet); 0 for anything that is no creature.
int32_t ExecuteCommandGetFocusCount(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [command](CCreature& creature)
                             {
                                 return command == CMD_GET_FOCUS_MAX ? crt::FloatToInt(creature.m_FocusMeter.GetMaximum())
                                        : command == CMD_GET_FOCUS   ? int32_t(creature.GetStatValue(2))
                                                                     : int32_t(creature.GetFocusPacketValue());
                             });
}

// Commands 914, 912 and 911: (object) -> as floats, the creature's focus packets, the packets its current focus
// fills (current / maximum x packets) and the segments that fills (x 5); 0.0 for anything that is no creature.
int32_t ExecuteCommandGetFocusFill(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0.0f,
                             [command](CCreature& creature)
                             {
                                 return command == CMD_GET_FOCUS_PACKET_COUNT     ? float(creature.GetFocusPackets())
                                        : command == CMD_GET_FOCUS_FILLED_PACKETS ? creature.GetFocusFillValue()
                                                                                  : creature.GetFocusFillValue5();
                             });
}

// Command 217: (object) -> 1 for the player creature, else 0.
int32_t ExecuteCommandGetIsPlayerCreature(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [](CCreature& creature) { return creature.AsPlayerCreature() != nullptr ? 1 : 0; });
}

// Command 548: () -> the player creature; the invalid id when there is none.
int32_t ExecuteCommandGetPlayerCreature(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    return vm.PushObject(pPlayer != nullptr ? pPlayer->GetObjectId() : kInvalidObjectId) != 0 ? 0
                                                                                             : VM_ERROR_PUSH_FAILED;
}

CPlayerCreature* CampaignPlayer()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
}

// Command 297: (int henchman) -> nothing. The player takes the henchman's body; -1 turns it back.
int32_t ExecuteCommandPolymorphIntoHenchman(CVirtualMachineCommands& commands, int32_t /*command*/,
                                            int32_t /*argumentCount*/)
{
    int32_t henchman = 0;
    if (commands.GetVirtualMachine()->PopInteger(henchman) == 0)
        return VM_ERROR_POP_FAILED;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->PolymorphIntoHenchman(henchman);
    return 0;
}

// Command 308: (int henchman [, int which = 0]) -> the henchman record's first (0) or second (1) state byte; 0
// for any other which, a henchman outside 0..12 or without a player.
int32_t ExecuteCommandGetHenchmanState(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    int32_t which = 0;
    if (vm.PopInteger(henchman) == 0 || (argumentCount > 1 && vm.PopInteger(which) == 0))
        return VM_ERROR_POP_FAILED;
    const CPlayerCreature* pPlayer = CampaignPlayer();
    const bool known = pPlayer != nullptr && (which == 0 || which == 1);
    return PushInt(vm, known ? pPlayer->GetHenchmanFlag(henchman, which) : 0);
}

// Command 315: (int henchman) -> the henchman record's level; -1 outside 0..12 or without a player.
int32_t ExecuteCommandGetHenchmanLevel(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    if (vm.PopInteger(henchman) == 0)
        return VM_ERROR_POP_FAILED;
    const CPlayerCreature* pPlayer = CampaignPlayer();
    return PushInt(vm, pPlayer != nullptr ? pPlayer->GetHenchmanLevel(henchman) : -1);
}

// Commands 1045, 1019 and 292: (int henchman, int value). The record's follow setting, portrait type or the
// line it speaks when a switch is refused; a henchman outside 0..12 is left alone.
int32_t ExecuteCommandSetHenchmanValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    int32_t value = 0;
    if (vm.PopInteger(henchman) == 0 || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = CampaignPlayer();
    if (pPlayer == nullptr || henchman < 0 || henchman >= CPlayerCreature::kHenchmanSlotCount)
        return 0;
    CHenchmanRecord* pRecord = &pPlayer->m_aHenchmanRecords[henchman];
    if (command == CMD_SET_HENCHMAN_FOLLOW)
        pRecord->m_nFollowPlayer = value;
    else if (command == CMD_SET_HENCHMAN_PORTRAIT)
        pRecord->m_nHmPortType = value;
    else
        pRecord->m_nLockedLine = value;
    return 0;
}

// Command 307: (int henchman, int state [, int which = 0]). The state of the companion's form and the
// availability it gives.
int32_t ExecuteCommandSetHenchmanState(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    int32_t state = 0;
    int32_t which = 0;
    if (vm.PopInteger(henchman) == 0 || vm.PopInteger(state) == 0 || (argumentCount > 2 && vm.PopInteger(which) == 0))
        return VM_ERROR_POP_FAILED;
    if (CPlayerCreature* pPlayer = CampaignPlayer())
        pPlayer->SetHenchmanState(henchman, which, state);
    return 0;
}

// Command 309: (int henchman, object anchor, int value [, int which = 0]). The companion's form brought into
// play by the anchor, forced and without its effect.
int32_t ExecuteCommandSpawnHenchman(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    uint32_t anchor = kInvalidObjectId;
    int32_t value = 0;
    int32_t which = 0;
    if (vm.PopInteger(henchman) == 0 || vm.PopObject(anchor) == 0 || vm.PopInteger(value) == 0 ||
        (argumentCount > 3 && vm.PopInteger(which) == 0))
        return VM_ERROR_POP_FAILED;
    if (CPlayerCreature* pPlayer = CampaignPlayer())
    {
        CHenchmanSpawnRequest request;
        request.m_nIndex = henchman;
        request.m_nSubtype = which;
        request.m_bPlaceBehind = value;
        request.m_nAnchorId = anchor;
        request.m_bSkipEffect = 1;
        request.m_bForce = 1;
        pPlayer->SpawnHenchman(request);
    }
    return 0;
}

// Commands 311, 312, 316 and 1054: (int henchman [, int value]). Dismissal, the level, the combat mode, and the
// swap of the companion with another.
int32_t ExecuteCommandHenchmanOrder(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    int32_t value = 0;
    if (vm.PopInteger(henchman) == 0 || (command != CMD_DISMISS_HENCHMAN && vm.PopInteger(value) == 0))
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = CampaignPlayer();
    if (pPlayer == nullptr)
        return 0;
    if (command == CMD_DISMISS_HENCHMAN)
    {
        if (pPlayer->GetHenchmanObject(henchman) != nullptr)
            pPlayer->DismissHenchman(henchman);
    }
    else if (command == CMD_SET_HENCHMAN_LEVEL)
        pPlayer->SetHenchmanLevel(henchman, value, 1);
    else if (command == CMD_SET_HENCHMAN_ROW)
        pPlayer->SetHenchmanRow(henchman, uint16_t(value));
    else
        pPlayer->SwapHenchman(henchman, value);
    return 0;
}

// Command 327: (int henchman [, object waypoint, object other, int flag [, int subtype]]). Selects the
// companion (above 12: none).
int32_t ExecuteCommandSelectHenchman(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t henchman = 0;
    uint32_t waypoint = kInvalidObjectId;
    uint32_t other = kInvalidObjectId;
    int32_t flag = 0;
    int32_t subtype = 0;
    if (vm.PopInteger(henchman) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 4 && (vm.PopObject(waypoint) == 0 || vm.PopObject(other) == 0 || vm.PopInteger(flag) == 0))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 5 && vm.PopInteger(subtype) == 0)
        return VM_ERROR_POP_FAILED;
    if (CPlayerCreature* pPlayer = CampaignPlayer())
        pPlayer->SelectHenchman(henchman, subtype, waypoint, other, flag);
    return 0;
}

// Command 321: (int value). While set, the selected henchman cannot be swapped freely.
int32_t ExecuteCommandSetHenchLock(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    if (CPlayerCreature* pPlayer = CampaignPlayer())
        pPlayer->m_nHenchLock = value;
    return 0;
}

// Commands 156 and 1046: (object, int base). The creature's own health or chi base, and the meter refilled to
// it.
int32_t ExecuteCommandSetMeterBase(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t base = 0;
    if (!PopCreatureAndInt(vm, pCreature, base))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    if (command == CMD_SET_HEALTH_BASE)
    {
        pCreature->SetHealthBase(base);
        pCreature->SetHealth(float(base), 1);
    }
    else
    {
        pCreature->SetChiBase(base);
        pCreature->SetChi(float(base), 1);
    }
    return 0;
}

// Command 716: (object, int value). The health the creature cannot be brought below. A missing argument is a
// failed pop like any other: the script must not go on over a stack it misread.
int32_t ExecuteCommandSetMinimumHealth(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->SetMinHealth(value);
    return 0;
}

// Command 139: (object, int which) -> the player's Body (0), Mind (1) or Spirit (2); 0 for any other which or
// object.
int32_t ExecuteCommandGetPlayerAttribute(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t which = 0;
    if (!PopCreatureAndInt(vm, pCreature, which))
        return VM_ERROR_POP_FAILED;
    int32_t value = 0;
    if (pCreature != nullptr && pCreature->IsPlayer())
        value = which == 0 ? pCreature->GetBody() : which == 1 ? pCreature->GetMind() : which == 2 ? pCreature->GetSpirit() : 0;
    return PushInt(vm, value);
}

// Commands 341 and 343: (object) -> the player's class or level; -1 for anything else.
int32_t ExecuteCommandGetPlayerClassOrLevel(CVirtualMachineCommands& commands, int32_t command,
                                            int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, -1,
                             [command](CCreature& creature)
                             {
                                 const CPlayerCreature* pPlayer = creature.AsPlayerCreature();
                                 if (pPlayer == nullptr)
                                     return -1;
                                 return command == CMD_GET_PLAYER_CLASS ? int32_t(pPlayer->m_nClass)
                                                                        : int32_t(pPlayer->m_nLevel);
                             });
}

// Command 1017: (object, int targetable). A creature that is not targetable carries status 55, and the hit
// checks it runs as attacker (the player's 15, else the 40 general ones) have both switches set to match.
int32_t ExecuteCommandSetTargetable(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands,
                                  [](CCreature& creature, int32_t targetable)
                                  {
                                      CCombatCD* pCollision = CCombatCD::GetActive();
                                      const uint32_t id = creature.GetObjectId();
                                      // Arming is refused while status 55 is on: disarm before it goes on,
                                      // arm after it went off.
                                      if (targetable == 0 && pCollision != nullptr)
                                          pCollision->SetAttackerArmed(id, 0);
                                      creature.SetStatus(kStatusUntargetable, targetable == 0 ? 1 : 0, -1, 2.0f);
                                      if (targetable != 0 && pCollision != nullptr)
                                          pCollision->SetAttackerArmed(id, 1);
                                  });
}

// Command 919: (object, int on). A protected (plot) creature is not allowed to die.
int32_t ExecuteCommandSetCreatureProtected(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands, [](CCreature& creature, int32_t on)
                                  { creature.SetFlagBits(OBJECT_FLAG_PLOT, on); });
}

Gob* CreatureModel(CCreature* pCreature, uint8_t slot)
{
    CAnimBase* pBase = pCreature->GetAnimBase();
    return pBase != nullptr ? pBase->GetModel(slot) : nullptr;
}

// Command 84: (object, string material) -> 1 when body and head took the material. An empty name stands for
// the creature's own override row; without any name the overrides are only dropped and 0 comes back.
int32_t ExecuteCommandSetMaterialOverride(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    CQorString material;
    if (!PopCreature(vm, pCreature) || vm.PopString(material) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return PushInt(vm, 0);
    if (material.IsEmpty() && pCreature->m_nMaterialOverride > 0)
    {
        const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kMaterialTable) : nullptr;
        CQorString row;
        if (pTable != nullptr && pTable->GetString(pCreature->m_nMaterialOverride, kMaterialNameColumn, row))
            material = row;
    }
    Gob* pBody = CreatureModel(pCreature, CANIMBASE_CREATURE_BODY);
    Gob* pHead = CreatureModel(pCreature, CANIMBASE_CREATURE_HEAD);
    bool done = false;
    if (pBody != nullptr)
    {
        pBody->DropPartMaterials();
        done = !material.IsEmpty() && pBody->SetMaterial(material.CStr());
    }
    // The head follows the body: it keeps its own look when the body could not take the material.
    if (pHead != nullptr && (done || material.IsEmpty()))
    {
        pHead->DropPartMaterials();
        if (!material.IsEmpty())
            done = pHead->SetMaterial(material.CStr());
    }
    return PushInt(vm, done ? 1 : 0);
}

// Command 93: (object). Body and head draw with their own materials again.
int32_t ExecuteCommandClearMaterialOverride(CVirtualMachineCommands& commands, int32_t /*command*/,
                                            int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (pCreature == nullptr)
        return 0;
    for (const uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
    {
        if (Gob* pModel = CreatureModel(pCreature, slot))
            pModel->DropPartMaterials();
    }
    return 0;
}

// Command 1007: (object). The creature's parts get their own colours back and the stored glow is forgotten.
int32_t ExecuteCommandClearIllumination(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->IlluminationSet(Vector(), 0.0f);
    return 0;
}

// Command 299: (int appearance [, int henchman = the selected one]). A henchman whose creature is out and
// active changes into the appearance and settles in its pause; otherwise not even the record changes.
int32_t ExecuteCommandSetHenchmanAppearance(CVirtualMachineCommands& commands, int32_t /*command*/,
                                            int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t appearance = 0;
    int32_t henchman = -1;
    if (vm.PopInteger(appearance) == 0 || (argumentCount > 1 && vm.PopInteger(henchman) == 0))
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = CampaignPlayer();
    if (pPlayer == nullptr)
        return 0;
    if (argumentCount <= 1)
        henchman = pPlayer->m_nActiveHenchman;
    if (henchman < 0 || henchman >= CPlayerCreature::kHenchmanSlotCount)
        return 0;
    CCreature* pCreature = FindCreature(pPlayer->m_aHenchmen[henchman]);
    if (pCreature == nullptr || !pCreature->IsActive())
        return 0;
    pPlayer->m_aHenchmanRecords[henchman].m_nCurrAppearance = appearance;
    pCreature->Transform(appearance, -1);
    if (Gob* pBody = CreatureModel(pCreature, CANIMBASE_CREATURE_BODY))
        pBody->PlayAnimation("pause", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr);
    return 0;
}

// Commands 276, 278 and 280: (object) -> the creature's charm, intimidation or intuition (the player's include
// its attributes); 0 for anything that is no creature.
int32_t ExecuteCommandGetSocialValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [command](const CCreature& creature)
                             {
                                 return command == CMD_GET_CHARM       ? creature.GetCharm()
                                        : command == CMD_GET_INTIMIDATE ? creature.GetIntimidate()
                                                                        : creature.GetIntuition();
                             });
}

// Commands 277, 279 and 281: (object, int value). The creature's own charm, intimidation or intuition.
int32_t ExecuteCommandSetSocialValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands,
                                  [command](CCreature& creature, int32_t value)
                                  {
                                      if (command == CMD_SET_CHARM)
                                          creature.m_nCharm = value;
                                      else if (command == CMD_SET_INTIMIDATE)
                                          creature.m_nIntimidate = value;
                                      else
                                          creature.m_nIntuition = value;
                                  });
}

// Commands 866, 1037, 1014, 1008 and 862: (object) -> one of the creature's profile values: whether it takes
// power-ups, the blueprint's auto-balance and rank, whether it dies the default way, whether it fights with the
// style's default AI; 0 for anything that is no creature.
int32_t ExecuteCommandGetProfileValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [command](const CCreature& creature) -> int32_t
                             {
                                 switch (command)
                                 {
                                 case CMD_GET_OBTAIN_POWER_UP: return creature.m_bObtainPowerUp;
                                 case CMD_GET_AUTO_BALANCE:
                                 {
                                     const CCreatureBlueprint* pBlueprint =
                                         BlueprintOf<CCreatureBlueprint>(creature.GetStaticCResObject());
                                     return pBlueprint != nullptr ? int32_t(pBlueprint->GetAutoBalance()) : 0;
                                 }
                                 case CMD_GET_RANK: return creature.GetRank();
                                 case CMD_GET_USE_DEFAULT_DEATH: return creature.m_bUseDefaultDeath;
                                 default: return creature.m_bUseDefaultStyleAI;
                                 }
                             });
}

// Command 358: (object) -> the object's gender, 0..255, for anything that is found; -1 for an id that names
// nothing.
int32_t ExecuteCommandGetGender(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return PushInt(vm, pObject != nullptr ? int32_t(uint8_t(pObject->GetGender())) : -1);
}

// Command 1056: (object) -> 1 for a creature while the game is in focus mode (some creature is its focus),
// else 0.
int32_t ExecuteCommandGetIsFocusModeActive(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    return AnswerForCreature(commands, 0,
                             [](const CCreature&)
                             {
                                 const IApplication* pApp = GameObjectServices::GetApplication();
                                 return pApp != nullptr && pApp->GetFocusCreatureId() != kInvalidObjectId ? 1 : 0;
                             });
}

// Command 81: () -> 0.
int32_t ExecuteCommandGetZero(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    return PushInt(*commands.GetVirtualMachine(), 0);
}

// Commands 409, 496 and 545: (object) -> 0. Values the game no longer keeps; the object is taken off the stack
// and left alone.
int32_t ExecuteCommandGetValueStub(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    return PushInt(vm, 0);
}

// Command 1005: (object, int animation). The ready animation the creature's combat queue plays instead of the
// one its statuses call for (-1: theirs again); a new one of 0 or more is played at once.
int32_t ExecuteCommandSetReadyAnimation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands,
                                  [](CCreature& creature, int32_t animation)
                                  {
                                      CCombatAnimQueue* pQueue = creature.m_pAnimQueue.get();
                                      if (pQueue == nullptr)
                                          return;
                                      const bool changed = pQueue->m_nReadyAnimOverride != animation;
                                      pQueue->m_nReadyAnimOverride = animation;
                                      if (changed && animation >= 0)
                                          pQueue->PlayReady(-1.0f);
                                  });
}

// Command 148: (object). The creature's combat queue drops what it plays and goes on with the next entry.
int32_t ExecuteCommandInterruptCombatQueue(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr && pCreature->m_pAnimQueue != nullptr)
        pCreature->m_pAnimQueue->Interrupt(1, 0);
    return 0;
}

// Commands 768, 792, 865 and 867: (object, int value). Combat settings saved with a creature that is not the
// player: its team, its favoured move (0..3), its combat template (the combat AI reloads its weights for a new
// one) and whether it takes power-ups (a byte).
int32_t ExecuteCommandSetCombatSetting(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    return ApplyToCreatureWithInt(commands,
                                  [command](CCreature& creature, int32_t value)
                                  {
                                      if (creature.IsPlayer())
                                          return;
                                      switch (command)
                                      {
                                      case CMD_SET_COMBAT_TEAM: creature.m_nCombatTeam = int16_t(value); break;
                                      case CMD_SET_FAVORED_MOVE:
                                          if (value >= 0 && value <= 3)
                                              creature.m_nFavoredMove = int16_t(value);
                                          break;
                                      case CMD_SET_COMBAT_TEMPLATE:
                                          if (uint16_t(value) != creature.m_nCombatTemplate)
                                          {
                                              creature.SetCombatTemplate(value);
                                              CCombatAI& ai = creature.GetCombatAI();
                                              ai.SetTarget(creature.GetObjectId(), kInvalidObjectId, 0);
                                              ai.LoadProbabilities();
                                          }
                                          break;
                                      default: creature.m_bObtainPowerUp = value & 0xFF; break;
                                      }
                                  });
}

} // namespace

void InstallCreatureCommands(CScriptCommandTable& table)
{
    table.Install(CMD_SET_EMOTION, "SetEmotion", ExecuteCommandSetEmotion);
    table.Install(CMD_GET_EMOTION, "GetEmotion", ExecuteCommandGetEmotion);
    table.Install(CMD_SELECT_BODY_PART_SET_2, "SelectBodyPartSet2", ExecuteCommandSelectBodyPartSet);
    table.Install(CMD_SELECT_BODY_PART_SET_1, "SelectBodyPartSet1", ExecuteCommandSelectBodyPartSet);
    table.Install(CMD_SET_ALIGNMENT, "SetAlignment", ExecuteCommandSetAlignment);
    table.Install(CMD_GET_ALIGNMENT, "GetAlignment", ExecuteCommandGetAlignment);
    table.Install(CMD_SET_ORIENT_CHANGE_ENABLED, "SetOrientChangeEnabled", ExecuteCommandSetOrientChangeEnabled);
    table.Install(CMD_GET_HEAD_BONE_HEIGHT, "GetHeadBoneHeight", ExecuteCommandGetHeadBoneHeight);
    table.Install(CMD_SET_BODY_OVERRIDE, "SetBodyOverride", ExecuteCommandSetModelOverride);
    table.Install(CMD_SET_HEAD_OVERRIDE, "SetHeadOverride", ExecuteCommandSetModelOverride);
    table.Install(CMD_SET_ANIMATION_SPEED, "SetAnimationSpeed", ExecuteCommandSetAnimationSpeed);
    table.Install(CMD_GET_IS_PLOT_GIVER, "GetIsPlotGiver", ExecuteCommandGetIsPlotGiver);
    table.Install(CMD_SET_PLOT_GIVER, "SetPlotGiver", ExecuteCommandSetPlotGiver);
    table.Install(CMD_GET_FACING, "GetFacing", ExecuteCommandGetFacing);
    table.Install(CMD_GET_APPEARANCE_TYPE, "GetAppearanceType", ExecuteCommandGetAppearanceType);
    table.Install(CMD_CHANGE_APPEARANCE, "ChangeAppearance", ExecuteCommandChangeAppearance);
    table.Install(CMD_GET_HEAD_TYPE, "GetHeadType", ExecuteCommandGetHeadType);
    table.Install(CMD_GET_IS_DEAD, "GetIsDead", ExecuteCommandGetIsDead);
    table.Install(CMD_GET_STATUS_90_PARAM, "GetStatus90Param", ExecuteCommandGetStatus90Param);
    table.Install(CMD_SET_STATUS_94, "SetStatus94", ExecuteCommandSetNumberedStatus);
    table.Install(CMD_SET_STYLE_SWITCH_BLOCK, "SetStyleSwitchBlock", ExecuteCommandSetNumberedStatus);
    table.Install(CMD_SET_STATUS_88, "SetStatus88", ExecuteCommandSetNumberedStatus);
    table.Install(CMD_SET_CREATURE_STATUS_89, "SetCreatureStatus89", ExecuteCommandSetNumberedStatus);
    table.Install(CMD_SET_PLAYER_STATUS_54, "SetPlayerStatus54", ExecuteCommandSetPlayerStatus);
    table.Install(CMD_SET_PLAYER_STATUS_92, "SetPlayerStatus92", ExecuteCommandSetPlayerStatus);
    table.Install(CMD_GET_HEALTH, "GetHealth", ExecuteCommandGetMeterValue);
    table.Install(CMD_GET_HEALTH_BASE, "GetHealthBase", ExecuteCommandGetMeterValue);
    table.Install(CMD_GET_CHI_BASE, "GetChiBase", ExecuteCommandGetMeterValue);
    table.Install(CMD_GET_CHI, "GetChi", ExecuteCommandGetMeterValue);
    table.Install(CMD_GET_MINIMUM_HEALTH, "GetMinimumHealth", ExecuteCommandGetMeterValue);
    table.Install(CMD_GET_IS_IN_COMBAT_MODE, "GetIsInCombatMode", ExecuteCommandGetMeterValue);
    table.Install(CMD_SET_HEALTH_BASE, "SetHealthBase", ExecuteCommandSetMeterBase);
    table.Install(CMD_SET_CHI_BASE, "SetChiBase", ExecuteCommandSetMeterBase);
    table.Install(CMD_SET_MINIMUM_HEALTH, "SetMinimumHealth", ExecuteCommandSetMinimumHealth);
    table.Install(CMD_GET_PLAYER_ATTRIBUTE, "GetPlayerAttribute", ExecuteCommandGetPlayerAttribute);
    table.Install(CMD_GET_PLAYER_CLASS, "GetPlayerClass", ExecuteCommandGetPlayerClassOrLevel);
    table.Install(CMD_GET_PLAYER_LEVEL, "GetPlayerLevel", ExecuteCommandGetPlayerClassOrLevel);
    table.Install(CMD_GET_FOCUS_MAX, "GetFocusMax", ExecuteCommandGetFocusCount);
    table.Install(CMD_GET_FOCUS, "GetFocus", ExecuteCommandGetFocusCount);
    table.Install(CMD_GET_FOCUS_SEGMENT_COUNT, "GetFocusSegmentCount", ExecuteCommandGetFocusCount);
    table.Install(CMD_GET_FOCUS_PACKET_COUNT, "GetFocusPacketCount", ExecuteCommandGetFocusFill);
    table.Install(CMD_GET_FOCUS_FILLED_PACKETS, "GetFocusFilledPackets", ExecuteCommandGetFocusFill);
    table.Install(CMD_GET_FOCUS_FILLED_SEGMENTS, "GetFocusFilledSegments", ExecuteCommandGetFocusFill);
    table.Install(CMD_GET_IS_PLAYER_CREATURE, "GetIsPlayerCreature", ExecuteCommandGetIsPlayerCreature);
    table.Install(CMD_GET_PLAYER_CREATURE, "GetPlayerCreature", ExecuteCommandGetPlayerCreature);
    table.Install(CMD_GET_HENCHMAN_STATE, "GetHenchmanState", ExecuteCommandGetHenchmanState);
    table.Install(CMD_GET_HENCHMAN_LEVEL, "GetHenchmanLevel", ExecuteCommandGetHenchmanLevel);
    table.Install(CMD_SET_HENCHMAN_FOLLOW, "SetHenchmanFollow", ExecuteCommandSetHenchmanValue);
    table.Install(CMD_SET_HENCHMAN_PORTRAIT, "SetHenchmanPortrait", ExecuteCommandSetHenchmanValue);
    table.Install(CMD_SET_HENCHMAN_LOCKED_LINE, "SetHenchmanLockedLine", ExecuteCommandSetHenchmanValue);
    table.Install(CMD_SET_HENCH_LOCK, "SetHenchLock", ExecuteCommandSetHenchLock);
    table.Install(CMD_SET_HENCHMAN_STATE, "SetHenchmanState", ExecuteCommandSetHenchmanState);
    table.Install(CMD_SPAWN_HENCHMAN, "SpawnHenchman", ExecuteCommandSpawnHenchman);
    table.Install(CMD_DISMISS_HENCHMAN, "DismissHenchman", ExecuteCommandHenchmanOrder);
    table.Install(CMD_SET_HENCHMAN_LEVEL, "SetHenchmanLevel", ExecuteCommandHenchmanOrder);
    table.Install(CMD_SET_HENCHMAN_ROW, "SetHenchmanRow", ExecuteCommandHenchmanOrder);
    table.Install(CMD_SWAP_HENCHMAN, "SwapHenchman", ExecuteCommandHenchmanOrder);
    table.Install(CMD_SELECT_HENCHMAN, "SelectHenchman", ExecuteCommandSelectHenchman);
    table.Install(CMD_SET_TARGETABLE, "SetTargetable", ExecuteCommandSetTargetable);
    table.Install(CMD_SET_CREATURE_PROTECTED, "SetCreatureProtected", ExecuteCommandSetCreatureProtected);
    table.Install(CMD_SET_MATERIAL_OVERRIDE, "SetMaterialOverride", ExecuteCommandSetMaterialOverride);
    table.Install(CMD_CLEAR_MATERIAL_OVERRIDE, "ClearMaterialOverride", ExecuteCommandClearMaterialOverride);
    table.Install(CMD_CLEAR_ILLUMINATION, "ClearIllumination", ExecuteCommandClearIllumination);
    table.Install(CMD_SET_HENCHMAN_APPEARANCE, "SetHenchmanAppearance", ExecuteCommandSetHenchmanAppearance);
    table.Install(CMD_POLYMORPH_INTO_HENCHMAN, "PolymorphIntoHenchman", ExecuteCommandPolymorphIntoHenchman);
    table.Install(CMD_GET_CHARM, "GetCharm", ExecuteCommandGetSocialValue);
    table.Install(CMD_GET_INTIMIDATE, "GetIntimidate", ExecuteCommandGetSocialValue);
    table.Install(CMD_GET_INTUITION, "GetIntuition", ExecuteCommandGetSocialValue);
    table.Install(CMD_SET_CHARM, "SetCharm", ExecuteCommandSetSocialValue);
    table.Install(CMD_SET_INTIMIDATE, "SetIntimidate", ExecuteCommandSetSocialValue);
    table.Install(CMD_SET_INTUITION, "SetIntuition", ExecuteCommandSetSocialValue);
    table.Install(CMD_GET_OBTAIN_POWER_UP, "GetObtainPowerUp", ExecuteCommandGetProfileValue);
    table.Install(CMD_GET_AUTO_BALANCE, "GetAutoBalance", ExecuteCommandGetProfileValue);
    table.Install(CMD_GET_RANK, "GetRank", ExecuteCommandGetProfileValue);
    table.Install(CMD_GET_USE_DEFAULT_DEATH, "GetUseDefaultDeath", ExecuteCommandGetProfileValue);
    table.Install(CMD_GET_USE_DEFAULT_STYLE_AI, "GetUseDefaultStyleAI", ExecuteCommandGetProfileValue);
    table.Install(CMD_GET_GENDER, "GetGender", ExecuteCommandGetGender);
    table.Install(CMD_GET_IS_FOCUS_MODE_ACTIVE, "GetIsFocusModeActive", ExecuteCommandGetIsFocusModeActive);
    table.Install(CMD_GET_ZERO, "GetZero", ExecuteCommandGetZero);
    table.Install(CMD_GET_CREATURE_VALUE_STUB, "GetCreatureValueStub", ExecuteCommandGetValueStub);
    table.Install(CMD_GET_CREATURE_VALUE_STUB_B, "GetCreatureValueStubB", ExecuteCommandGetValueStub);
    table.Install(CMD_GET_PLACEABLE_VALUE_STUB, "GetPlaceableValueStub", ExecuteCommandGetValueStub);
    table.Install(CMD_SET_READY_ANIMATION, "SetReadyAnimation", ExecuteCommandSetReadyAnimation);
    table.Install(CMD_INTERRUPT_COMBAT_QUEUE, "InterruptCombatQueue", ExecuteCommandInterruptCombatQueue);
    table.Install(CMD_SET_COMBAT_TEAM, "SetCombatTeam", ExecuteCommandSetCombatSetting);
    table.Install(CMD_SET_FAVORED_MOVE, "SetFavoredMove", ExecuteCommandSetCombatSetting);
    table.Install(CMD_SET_COMBAT_TEMPLATE, "SetCombatTemplate", ExecuteCommandSetCombatSetting);
    table.Install(CMD_SET_OBTAIN_POWER_UP, "SetObtainPowerUp", ExecuteCommandSetCombatSetting);
}
