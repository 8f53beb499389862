// Actions run later or on behalf of another object: the deferred commands. The action argument of the call is
// the rest of the calling script from its recorded resume point, captured as a deferred script and posted to
// the receiver through the AI event queue (event id 0), whose event handling runs it with the receiver as
// the calling object.
//
// The other actions are queued on the calling object's AI action queue, which runs them frame by frame; the
// commands only check their caller and target and pass the arguments on (jumps, animations, casts). Facing is
// immediate: the caller or a named creature turns at once or starts its turn.
#include "script/commands.h"

#include "base/objectid.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "world/area.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace
{

enum : int32_t
{
    CMD_ASSIGN_COMMAND = 6,
    CMD_DELAY_COMMAND = 7,
    CMD_SET_FACING = 10,
    CMD_PLAY_ANIMATION = 40,
    CMD_SET_FACING_POINT = 143,
    CMD_FACE_OBJECT = 160,
    CMD_SET_FACING_TARGET = 146,
    CMD_JUMP_TO_OBJECT = 196,
    CMD_JUMP_TO_LOCATION = 214,
    CMD_CAST_SPELL = 234,
    CMD_PLAY_ANIMATION_AT_FRONT = 300,
    CMD_JUMP_TO_LOCATION_AT_FRONT = 313,
    CMD_JUMP_TO_OBJECT_AT_FRONT = 385,
    CMD_PLAY_ANIMATION_EX = 1033,
};

// The radius the jump's safe-point search uses when a script sends a creature somewhere.
constexpr float kScriptJumpRadius = 20.0f;
// The rate at which a gradual script turn goes.
constexpr float kScriptTurnRate = 15.0f;
constexpr double kDegreesToRadians = 0.017453292519943295;

// Posts the deferred script to the receiver (the queue owns it from then on).
void PostDeferredScript(uint32_t days, uint32_t ms, uint32_t senderId, uint32_t receiverId, CDeferredScript* pScript)
{
    CAIVariantData payload;
    payload.SetDeferredScript(pScript);
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->AddEvent(days, ms, senderId, receiverId, AI_EVENT_RUN_SCRIPT, payload);
    else
        payload.Free();
}

// Command 6: (object target, action). The action runs on the target at the next event processing.
int32_t ExecuteCommandAssignCommand(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    CDeferredScript* pScript = nullptr;
    if (vm.PopObject(target) == 0 || vm.CaptureDeferredScript(&pScript) == 0)
        return VM_ERROR_POP_FAILED;
    if (!ScriptObjectExists(target))
    {
        DeleteDeferredScript(pScript);
        return 0;
    }
    const uint32_t sender = commands.m_bCallerValid == 1 ? commands.oidObjectRunScript : kInvalidObjectId;
    PostDeferredScript(0, 0, sender, target, pScript);
    return 0;
}

// Command 7: (float seconds, action). The action runs on the calling object after the delay.
int32_t ExecuteCommandDelayCommand(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float seconds = 0.0f;
    CDeferredScript* pScript = nullptr;
    if (vm.PopFloat(seconds) == 0 || vm.CaptureDeferredScript(&pScript) == 0)
        return VM_ERROR_POP_FAILED;
    const uint32_t caller = commands.oidObjectRunScript;
    if (commands.m_bCallerValid != 1 || !ScriptObjectExists(caller))
    {
        // Only an object can wait: the action is dropped and the script goes on.
        DeleteDeferredScript(pScript);
        return 0;
    }
    // The delay comes from data: a NaN, negative or huge one is taken as 0 or the longest delay, and a
    // delay longer than a calendar day is carried into whole days.
    uint32_t days = 0;
    uint32_t ms = 0;
    if (const CWorldTimer* pTimer = GameObjectServices::GetGameTimer())
    {
        days = uint32_t(pTimer->GetDaysFromSeconds(seconds));
        ms = uint32_t(pTimer->GetTimeOfDayFromSeconds(seconds));
    }
    else if (seconds > 0.0f)
        ms = uint32_t(std::min(double(seconds) * 1000.0, double(INT_MAX)));
    PostDeferredScript(days, ms, caller, caller, pScript);
    return 0;
}

// The caller as the registry finds it (null when its id names no live object); the valid-caller flag is not
// looked at.
CGameObject* FindCaller(const CVirtualMachineCommands& commands)
{
    return GameObjectServices::FindObject(commands.oidObjectRunScript);
}

// The caller when the valid-caller flag is set and the registry finds it.
CGameObject* FindValidCaller(const CVirtualMachineCommands& commands)
{
    return commands.m_bCallerValid == 1 ? FindCaller(commands) : nullptr;
}

// A creature whose queue runs: the actions below are only queued on one.
CCreature* AsActiveCreature(CGameObject* pObject)
{
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    return pCreature != nullptr && pCreature->AI_GetAIActive() != 0 ? pCreature : nullptr;
}

bool IsDeadOrDying(const CCreature& creature)
{
    return creature.HasStatus(CCreature::kStatusDead) || creature.HasStatus(CCreature::kStatusDying);
}

// Commands 196 and 385: (object target, int value). A creature caller jumps to the object when the action
// comes up: 196 after what it has queued, 385 before.
int32_t ExecuteCommandJumpToObject(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    int32_t value = 0;
    if (vm.PopObject(targetId) == 0 || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = AsActiveCreature(FindCaller(commands));
    if (pCreature == nullptr)
        return 0;
    const std::initializer_list<CAIActionArg> args = {{AI_PARAM_OBJECT, &targetId}, {AI_PARAM_INT, &value}};
    if (command == CMD_JUMP_TO_OBJECT_AT_FRONT)
        pCreature->AddActionToFront(AI_ACTION_JUMP_TO_OBJECT, AI_GROUP_NEW, args);
    else
        pCreature->AddAction(AI_ACTION_JUMP_TO_OBJECT, AI_GROUP_NEW, args);
    return 0;
}

// Commands 214 and 313: (location target, int flag). A valid creature caller jumps to the place, facing the
// location's way: 214 after what it has queued, 313 before. A location whose area names nothing means the
// caller's own area.
int32_t ExecuteCommandJumpToLocation(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    void* pStructure = nullptr;
    if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
        return VM_ERROR_POP_FAILED;
    const std::unique_ptr<CScriptLocation> pLocation(static_cast<CScriptLocation*>(pStructure));
    int32_t flag = 0;
    if (vm.PopInteger(flag) == 0 || pLocation == nullptr)
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = AsActiveCreature(FindValidCaller(commands));
    if (pCreature == nullptr)
        return 0;
    const CGameObject* pAreaObject = GameObjectServices::FindObject(pLocation->m_nArea);
    if (pAreaObject == nullptr)
        pAreaObject = pCreature->GetArea();
    if (pAreaObject == nullptr || CObjectId::GetType(pAreaObject->GetObjectId()) != kObjectTypeArea)
        return 0;
    uint32_t areaId = pLocation->m_nArea;
    float radius = kScriptJumpRadius;
    const std::initializer_list<CAIActionArg> args = {
        {AI_PARAM_FLOAT, &pLocation->m_fPositionX},    {AI_PARAM_FLOAT, &pLocation->m_fPositionY},
        {AI_PARAM_FLOAT, &pLocation->m_fPositionZ},    {AI_PARAM_OBJECT, &areaId},
        {AI_PARAM_INT, &flag},                         {AI_PARAM_FLOAT, &radius},
        {AI_PARAM_FLOAT, &pLocation->m_fOrientationX}, {AI_PARAM_FLOAT, &pLocation->m_fOrientationY}};
    if (command == CMD_JUMP_TO_LOCATION_AT_FRONT)
        pCreature->AddActionToFront(AI_ACTION_JUMP_TO_POINT, AI_GROUP_NEW, args);
    else
        pCreature->AddAction(AI_ACTION_JUMP_TO_POINT, AI_GROUP_NEW, args);
    return 0;
}

// Commands 40, 300 and 1033: (int animation, float speed, float duration) and for 1033 (float extra [, int
// flags]). A valid caller that is alive plays the animation when the action comes up: 40 after what it has
// queued, 300 and 1033 before.
int32_t ExecuteCommandPlayAnimation(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t animation = 0;
    float speed = 0.0f;
    float duration = 0.0f;
    if (vm.PopInteger(animation) == 0 || vm.PopFloat(speed) == 0 || vm.PopFloat(duration) == 0)
        return VM_ERROR_POP_FAILED;
    const bool extended = command == CMD_PLAY_ANIMATION_EX;
    float extra = 0.0f;
    int32_t flags = 0;
    if (extended && vm.PopFloat(extra) == 0)
        return VM_ERROR_POP_FAILED;
    const bool withFlags = extended && argumentCount >= 5;
    if (withFlags && vm.PopInteger(flags) == 0)
        return VM_ERROR_POP_FAILED;

    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller == nullptr || pCaller->AI_GetAIActive() == 0 || pCaller->IsDead())
        return 0;
    if (const CCreature* pCreature = pCaller->AsCreature(); pCreature != nullptr && IsDeadOrDying(*pCreature))
        return 0;
    const int32_t firstRun = 1;
    const CAIActionArg args[] = {{AI_PARAM_INT, &animation}, {AI_PARAM_FLOAT, &speed},
                                 {AI_PARAM_FLOAT, &duration}, {AI_PARAM_INT, &firstRun},
                                 {AI_PARAM_FLOAT, &extra},   {AI_PARAM_INT, &flags}};
    const int32_t count = extended ? (withFlags ? 6 : 5) : 4;
    CGameObject_AI* pAI = pCaller->GetAI();
    if (command == CMD_PLAY_ANIMATION)
        pAI->AddAction(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW, args, count);
    else
        pAI->AddActionToFront(AI_ACTION_PLAY_ANIMATION, AI_GROUP_NEW, args, count);
    return 0;
}

// Command 234: (object target, int spell, int kind). A valid creature caller casts the spell row at a creature
// in its area, in the group it queued last. Kinds 0 to 3 pass as they are, 4 is cast as 5; any other kind
// casts nothing.
int32_t ExecuteCommandCastSpell(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    int32_t spell = 0;
    int32_t kind = 0;
    if (vm.PopObject(targetId) == 0 || vm.PopInteger(spell) == 0 || vm.PopInteger(kind) == 0)
        return VM_ERROR_POP_FAILED;
    if (kind == 4)
        kind = 5;
    else if (kind < 0 || kind > 3)
        return 0;
    CCreature* pCreature = AsActiveCreature(FindValidCaller(commands));
    if (pCreature != nullptr && ScriptObjectExists(targetId))
        pCreature->AddCastSpellAction(spell, targetId, kind);
    return 0;
}

// Command 160: (object target, int value). A valid caller (any object with a running queue) turns to the
// target when the action comes up.
int32_t ExecuteCommandFaceObject(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    int32_t value = 0;
    if (vm.PopObject(targetId) == 0 || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller == nullptr || pCaller->AI_GetAIActive() == 0)
        return 0;
    const int32_t one = 1;
    pCaller->AddAction(AI_ACTION_SET_FACING, AI_GROUP_NEW,
                       {{AI_PARAM_OBJECT, &targetId}, {AI_PARAM_INT, &value}, {AI_PARAM_INT, &one}});
    return 0;
}

// Command 146: (object creature, object target). At once: the creature keeps facing the target as it moves;
// the invalid id as the target ends the facing and the head's tracking.
int32_t ExecuteCommandSetFacingTarget(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t creatureId = kInvalidObjectId;
    uint32_t targetId = kInvalidObjectId;
    if (vm.PopObject(creatureId) == 0 || vm.PopObject(targetId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(creatureId);
    CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pCreature == nullptr)
        return 0;
    if (targetId == kInvalidObjectId)
        pCreature->LookAtObject(kInvalidObjectId, 1000.0f, 0);
    pCreature->GetAI()->FaceObject(targetId);
    return 0;
}

// Commands 10 and 143: (float degrees | vector point [, int turn, object unused, int mode]). A valid caller
// turns to the angle or toward the point: an object at once, a creature at once when turn is 0, else gradually,
// and it stops facing any object. A point on the caller's own spot turns nothing.
int32_t ExecuteCommandSetFacing(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    Vector direction;
    if (command == CMD_SET_FACING_POINT)
    {
        if (vm.PopVector(direction) == 0)
            return VM_ERROR_POP_FAILED;
    }
    else
    {
        float degrees = 0.0f;
        if (vm.PopFloat(degrees) == 0)
            return VM_ERROR_POP_FAILED;
        const double radians = double(degrees) * kDegreesToRadians;
        direction = Vector{float(std::cos(radians)), float(std::sin(radians)), 0.0f};
    }
    int32_t turn = 0;
    uint32_t unused = kInvalidObjectId;
    int32_t mode = 0;
    if ((argumentCount > 1 && vm.PopInteger(turn) == 0) || (argumentCount > 2 && vm.PopObject(unused) == 0) ||
        (argumentCount > 3 && vm.PopInteger(mode) == 0))
        return VM_ERROR_POP_FAILED;

    CGameObject* pCaller = FindCaller(commands);
    if (pCaller == nullptr || pCaller->GetPositional() == nullptr)
        return 0;
    if (command == CMD_SET_FACING_POINT)
    {
        const Vector position = pCaller->GetPosition();
        direction = Vector{direction.x - position.x, direction.y - position.y, 0.0f};
        if (direction.x == 0.0f && direction.y == 0.0f)
            return 0;
    }
    if (commands.m_bCallerValid == 0)
        return 0;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0.0f))
        return 0;
    direction = Vector{direction.x / length, direction.y / length, direction.z / length};
    CCreature* pCreature = pCaller->AsCreature();
    if (pCreature == nullptr)
    {
        pCaller->SetOrientation(direction);
        return 0;
    }
    pCreature->SetOrientation(direction, turn == 0 ? 1 : 0, mode, kScriptTurnRate);
    pCreature->GetAI()->FaceObject(kInvalidObjectId);
    return 0;
}

} // namespace

void InstallActionCommands(CScriptCommandTable& table)
{
    table.Install(CMD_ASSIGN_COMMAND, "AssignCommand", ExecuteCommandAssignCommand);
    table.Install(CMD_DELAY_COMMAND, "DelayCommand", ExecuteCommandDelayCommand);
    table.Install(CMD_SET_FACING, "SetFacing", ExecuteCommandSetFacing);
    table.Install(CMD_SET_FACING_POINT, "SetFacingPoint", ExecuteCommandSetFacing);
    table.Install(CMD_FACE_OBJECT, "ActionFaceObject", ExecuteCommandFaceObject);
    table.Install(CMD_SET_FACING_TARGET, "SetFacingTarget", ExecuteCommandSetFacingTarget);
    table.Install(CMD_JUMP_TO_OBJECT, "ActionJumpToObject", ExecuteCommandJumpToObject);
    table.Install(CMD_JUMP_TO_OBJECT_AT_FRONT, "ActionJumpToObjectAtFront", ExecuteCommandJumpToObject);
    table.Install(CMD_JUMP_TO_LOCATION, "ActionJumpToLocation", ExecuteCommandJumpToLocation);
    table.Install(CMD_JUMP_TO_LOCATION_AT_FRONT, "ActionJumpToLocationAtFront", ExecuteCommandJumpToLocation);
    table.Install(CMD_PLAY_ANIMATION, "ActionPlayAnimation", ExecuteCommandPlayAnimation);
    table.Install(CMD_PLAY_ANIMATION_AT_FRONT, "ActionPlayAnimationAtFront", ExecuteCommandPlayAnimation);
    table.Install(CMD_PLAY_ANIMATION_EX, "ActionPlayAnimationEx", ExecuteCommandPlayAnimation);
    table.Install(CMD_CAST_SPELL, "CastSpell", ExecuteCommandCastSpell);
}
