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
    CMD_CLEAR_ALL_ACTIONS = 9,
    CMD_DO_NOTHING = 14,
    CMD_RANDOM_WALK = 20,
    CMD_MOVE_TO_LOCATION = 21,
    CMD_MOVE_TO_OBJECT = 22,
    CMD_MOVE_AWAY_FROM_OBJECT = 23,
    CMD_FOLLOW = 167,
    CMD_WAIT = 202,
    CMD_DO_COMMAND = 294,
    CMD_MOVE_AWAY_FROM_LOCATION = 360,
    CMD_FORCE_MOVE_TO_LOCATION = 382,
    CMD_FORCE_MOVE_TO_OBJECT = 383,
    CMD_CURRENT_GROUP_LAST_ACTION = 522,
    CMD_SET_CONVERSATION_WAIT = 36,
    CMD_OPEN_OBJECT = 43,
    CMD_CLOSE_OBJECT = 44,
    CMD_GIVE_ITEM = 135,
    CMD_TAKE_ITEM = 136,
    CMD_START_CONVERSATION = 204,
    CMD_QUEUE_CONVERSATION_WAIT = 205,
    CMD_LOWER_CONVERSATION_WAIT = 206,
    CMD_SPEAK_STRREF = 240,
    CMD_OPEN_OBJECT_AT_FRONT = 338,
    CMD_UNLOCK_OBJECT = 483,
    CMD_LOCK_OBJECT = 484,
    CMD_USE_OBJECT_AT_FRONT = 547,
    CMD_PLAY_SOUND = 740,
    CMD_PLAY_SOUND_ON_SELF = 741,
    CMD_PLAY_SOUND_AT = 742,
};

// The wait that lasts until something clears the queue.
constexpr int32_t kWaitForever = 2147483647;
// The radius of the follow, random walk and move-away checks that the move actions pass on.
constexpr int32_t kMoveCheckValue = 10;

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


// ---- Movement, waiting and stored commands

// The action the queue drops without doing anything when it reaches it.
constexpr int32_t kActionNothing = 2;

// Pops a location; null with a failed pop.
bool PopLocation(CVirtualMachine& vm, std::unique_ptr<CScriptLocation>& pLocation)
{
    void* pStructure = nullptr;
    if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
        return false;
    pLocation.reset(static_cast<CScriptLocation*>(pStructure));
    return pLocation != nullptr;
}

Vector LocationPosition(const CScriptLocation& location)
{
    return Vector{location.m_fPositionX, location.m_fPositionY, location.m_fPositionZ};
}

// Command 9: (). The valid caller drops what it may drop from its queue and stops facing anything.
int32_t ExecuteCommandClearAllActions(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller != nullptr && pCaller->GetAI() != nullptr)
    {
        pCaller->GetAI()->ClearAllActions();
        pCaller->GetAI()->FaceObject(kInvalidObjectId);
    }
    return 0;
}

// Command 14: (). An empty action that only takes a place in the queue.
int32_t ExecuteCommandDoNothing(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller != nullptr && pCaller->AI_GetAIActive() != 0)
        pCaller->AddAction(kActionNothing, AI_GROUP_NEW);
    return 0;
}

// Command 20: ([int value = 7]). The valid caller wanders about from where it stands now.
int32_t ExecuteCommandRandomWalk(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 7;
    if (argumentCount > 0 && vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindValidCaller(commands);
    const CArea* pArea = pCaller != nullptr ? pCaller->GetArea() : nullptr;
    if (pArea == nullptr || pCaller->AI_GetAIActive() == 0 || pCaller->GetPositional() == nullptr)
        return 0;
    const Vector position = pCaller->GetPosition();
    const uint32_t areaId = pArea->GetObjectId();
    pCaller->AddAction(AI_ACTION_RANDOM_WALK, AI_GROUP_NEW,
                       {{AI_PARAM_FLOAT, &position.x},
                        {AI_PARAM_FLOAT, &position.y},
                        {AI_PARAM_FLOAT, &position.z},
                        {AI_PARAM_OBJECT, &areaId},
                        {AI_PARAM_INT, &value}});
    return 0;
}

// Commands 21 and 382: (location target, int flags, [float timeout (382)], [int extra = -1]). A creature (not
// the player, whose input moves it) walks to the place; a location in no known area means the caller's own.
int32_t ExecuteCommandMoveToLocation(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const bool force = command == CMD_FORCE_MOVE_TO_LOCATION;
    std::unique_ptr<CScriptLocation> pLocation;
    int32_t flags = 0;
    float timeout = 0.0f;
    int32_t extra = -1;
    if (!PopLocation(vm, pLocation) || vm.PopInteger(flags) == 0 || (force && vm.PopFloat(timeout) == 0) ||
        (argumentCount > (force ? 3 : 2) && vm.PopInteger(extra) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindValidCaller(commands);
    CCreature* pCreature = pCaller != nullptr ? pCaller->AsCreature() : nullptr;
    if (pCreature == nullptr || CObjectId::GetType(pCreature->GetObjectId()) != kObjectTypeCreature)
        return 0;
    const CGameObject* pArea = GameObjectServices::FindObject(pLocation->m_nArea);
    if (pArea == nullptr)
        pArea = pCreature->GetArea();
    if (pArea == nullptr)
        return 0;
    pCreature->AddPositionAction(AI_GROUP_NEW, LocationPosition(*pLocation), kInvalidObjectId, flags, 0.0f,
                                 force ? timeout : 0.0f, extra, -1);
    return 0;
}

// Commands 22 and 383: (object target, int flags, float distance, [float timeout (383)], [int extra = -1]). A
// creature walks until it is within the distance of the target, and never closer than where it can use it;
// 22 then checks that it got there.
int32_t ExecuteCommandMoveToObject(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const bool force = command == CMD_FORCE_MOVE_TO_OBJECT;
    uint32_t targetId = kInvalidObjectId;
    int32_t flags = 0;
    float distance = 0.0f;
    float timeout = 0.0f;
    int32_t extra = -1;
    if (vm.PopObject(targetId) == 0 || vm.PopInteger(flags) == 0 || vm.PopFloat(distance) == 0 ||
        (force && vm.PopFloat(timeout) == 0) || (argumentCount > (force ? 4 : 3) && vm.PopInteger(extra) == 0))
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = AsActiveCreature(FindValidCaller(commands));
    CGameObject* pTarget = GameObjectServices::FindObject(targetId);
    if (pCreature == nullptr || pTarget == nullptr || pTarget->GetPositional() == nullptr)
        return 0;
    Vector point;
    float radius = 0.0f;
    if (pCreature->GetInteractionPoint(targetId, point, radius) != 0)
        distance = std::max(distance, radius);
    if (pTarget->GetArea() == nullptr)
        return 0;
    pCreature->AddPositionAction(AI_GROUP_NEW, pTarget->GetPosition(), targetId, flags, distance,
                                 force ? timeout : 0.0f, extra, -1);
    if (force || (pCreature->AsPlayerCreature() != nullptr && !GameObjectServices::InCutscene()))
        return 0;
    const int32_t one = 1;
    const int32_t zero = 0;
    const int32_t five = 5;
    pCreature->AddAction(AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, AI_GROUP_CURRENT,
                         {{AI_PARAM_OBJECT, &targetId},
                          {AI_PARAM_INT, &flags},
                          {AI_PARAM_FLOAT, &distance},
                          {AI_PARAM_FLOAT, &distance},
                          {AI_PARAM_INT, &one},
                          {AI_PARAM_INT, &zero},
                          {AI_PARAM_INT, &five},
                          {AI_PARAM_INT, &extra}});
    return 0;
}

// Command 23: (object target, int flags, float distance, [int extra = -1]). A creature backs away from the
// target until the distance lies between them.
int32_t ExecuteCommandMoveAwayFromObject(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    int32_t flags = 0;
    float distance = 0.0f;
    int32_t extra = -1;
    if (vm.PopObject(targetId) == 0 || vm.PopInteger(flags) == 0 || vm.PopFloat(distance) == 0 ||
        (argumentCount > 3 && vm.PopInteger(extra) == 0))
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = AsActiveCreature(FindValidCaller(commands));
    if (pCreature == nullptr || !ScriptObjectExists(targetId))
        return 0;
    const int32_t check = kMoveCheckValue;
    pCreature->AddAction(AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT, AI_GROUP_NEW,
                         {{AI_PARAM_OBJECT, &targetId},
                          {AI_PARAM_INT, &flags},
                          {AI_PARAM_FLOAT, &distance},
                          {AI_PARAM_INT, &check},
                          {AI_PARAM_INT, &extra}});
    return 0;
}

// Command 360: (location origin, int flags, float distance, [int extra = -1]). A creature within the distance of
// a place in its own area steps away from it and checks that it got far enough.
int32_t ExecuteCommandMoveAwayFromLocation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    std::unique_ptr<CScriptLocation> pLocation;
    int32_t flags = 0;
    float distance = 0.0f;
    int32_t extra = -1;
    if (!PopLocation(vm, pLocation) || vm.PopInteger(flags) == 0 || vm.PopFloat(distance) == 0 ||
        (argumentCount > 3 && vm.PopInteger(extra) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindValidCaller(commands);
    CCreature* pCreature = pCaller != nullptr ? pCaller->AsCreature() : nullptr;
    if (pCreature == nullptr || pCreature->AI_GetAIActive() != 1)
        return 0;
    CGameObject* pAreaObject = GameObjectServices::FindObject(pLocation->m_nArea);
    CArea* pArea = pAreaObject != nullptr ? pAreaObject->AsArea() : nullptr;
    if (pArea == nullptr || pArea != pCreature->GetArea())
        return 0;
    const Vector from = pCreature->GetPosition();
    const Vector origin = LocationPosition(*pLocation);
    const Vector offset = from - origin;
    if (!(std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z) <= distance))
        return 0;
    const Vector away =
        pArea->FindMoveAwayPoint(from, origin, distance, pCreature->GetPersonalRadius(), pCreature->GetObjectId());
    if (away.x != from.x || away.y != from.y || away.z != from.z)
        pCreature->AddPositionAction(AI_GROUP_NEW, away, kInvalidObjectId, flags, 0.0f, 0.0f, extra, -1);
    const int32_t check = kMoveCheckValue;
    pCreature->AddAction(AI_ACTION_CHECK_MOVE_AWAY_FROM_LOCATION, AI_GROUP_CURRENT,
                         {{AI_PARAM_FLOAT, &origin.x},
                          {AI_PARAM_FLOAT, &origin.y},
                          {AI_PARAM_FLOAT, &origin.z},
                          {AI_PARAM_INT, &flags},
                          {AI_PARAM_FLOAT, &distance},
                          {AI_PARAM_INT, &check},
                          {AI_PARAM_INT, &extra}});
    return 0;
}

// Command 167: (object leader, [float distance = 0.0], [int value = 0]). A creature follows the leader, then
// keeps checking that it still does.
int32_t ExecuteCommandFollow(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t leaderId = kInvalidObjectId;
    float distance = 0.0f;
    int32_t value = 0;
    if (vm.PopObject(leaderId) == 0 || (argumentCount > 1 && vm.PopFloat(distance) == 0) ||
        (argumentCount > 2 && vm.PopInteger(value) == 0))
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = AsActiveCreature(FindCaller(commands));
    if (pCreature == nullptr)
        return 0;
    const int32_t one = 1;
    const std::initializer_list<CAIActionArg> args = {
        {AI_PARAM_OBJECT, &leaderId}, {AI_PARAM_INT, &one}, {AI_PARAM_FLOAT, &distance}, {AI_PARAM_INT, &value}};
    pCreature->AddAction(AI_ACTION_FOLLOW_CREATURE, AI_GROUP_NEW, args);
    pCreature->AddAction(AI_ACTION_CHECK_FOLLOW_CREATURE, AI_GROUP_NEW, args);
    return 0;
}

// Command 202: (float seconds, [int count]). The caller waits; no count, or one of 0 or less, waits until
// something clears the queue.
int32_t ExecuteCommandWait(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float seconds = 0.0f;
    int32_t count = kWaitForever;
    if (vm.PopFloat(seconds) == 0 || (argumentCount > 1 && vm.PopInteger(count) == 0))
        return VM_ERROR_POP_FAILED;
    if (count <= 0)
        count = kWaitForever;
    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller != nullptr && pCaller->AI_GetAIActive() != 0)
        pCaller->AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_FLOAT, &seconds}, {AI_PARAM_INT, &count}});
    return 0;
}

// Command 294: (action). The rest of the script runs later, in the caller's turn on its queue.
int32_t ExecuteCommandDoCommand(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CGameObject* pCaller = FindCaller(commands);
    if (pCaller == nullptr)
        return 0;
    CDeferredScript* pScript = nullptr;
    if (commands.GetVirtualMachine()->CaptureDeferredScript(&pScript) == 0)
        return VM_ERROR_POP_FAILED;
    // The queue owns the script once it takes the action; a caller whose queue takes nothing drops it here.
    if (pCaller->AI_GetAIActive() == 0 ||
        pCaller->AddAction(AI_ACTION_DO_COMMAND, AI_GROUP_NEW, {{AI_PARAM_DEFERRED_SCRIPT, pScript}}) == 0)
        DeleteDeferredScript(pScript);
    return 0;
}

// Command 522: (object) -> the code of the last action of the group at the head of the object's queue; 0 for
// no object, no queue or an empty one.
int32_t ExecuteCommandGetCurrentGroupLastAction(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CGameObject_AI* pAI = pObject != nullptr ? pObject->GetAI() : nullptr;
    int32_t last = 0;
    if (pAI != nullptr && !pAI->GetActionQueue().IsEmpty())
    {
        const CQorLinkedList& queue = pAI->GetActionQueue();
        const uint16_t group = static_cast<const CAIAction*>(queue.GetAtPos(queue.GetHeadPosition()))->m_nGroupId;
        for (QorListPosition p = queue.GetHeadPosition(); p != nullptr; p = p->next)
        {
            const CAIAction* pAction = static_cast<const CAIAction*>(queue.GetAtPos(p));
            if (pAction->m_nGroupId != group)
                break;
            last = pAction->m_nActionId;
        }
    }
    return vm.PushInteger(last) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}


// ---- Interaction with objects

// Commands 43 and 44: (object target). A creature in an area opens or closes the target in its turn.
int32_t ExecuteCommandOpenCloseObject(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    if (vm.PopObject(targetId) == 0)
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = AsActiveCreature(FindValidCaller(commands));
    if (pCreature == nullptr || pCreature->GetArea() == nullptr)
        return 0;
    const int32_t one = 1;
    if (command == CMD_OPEN_OBJECT)
        pCreature->AddAction(AI_ACTION_OPEN_OBJECT, AI_GROUP_NEW, {{AI_PARAM_OBJECT, &targetId}, {AI_PARAM_INT, &one}});
    else
        pCreature->AddAction(AI_ACTION_CLOSE_OBJECT, AI_GROUP_NEW, {{AI_PARAM_OBJECT, &targetId}});
    return 0;
}

// Commands 338 and 547: (object target, int gate). With gate 0 the caller opens or uses the placeable before
// anything else it has queued.
int32_t ExecuteCommandPlaceableAtFront(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    int32_t gate = 0;
    if (vm.PopObject(targetId) == 0 || vm.PopInteger(gate) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindCaller(commands);
    CGameObject* pTarget = GameObjectServices::FindObject(targetId);
    if (pCaller == nullptr || pTarget == nullptr || pTarget->AsPlaceable() == nullptr || gate != 0)
        return 0;
    const int32_t one = 1;
    if (command == CMD_OPEN_OBJECT_AT_FRONT)
        pCaller->AddActionToFront(AI_ACTION_OPEN_OBJECT, AI_GROUP_NEW,
                                  {{AI_PARAM_OBJECT, &targetId}, {AI_PARAM_INT, &one}});
    else
        pCaller->AddActionToFront(AI_ACTION_USE_OBJECT, AI_GROUP_NEW, {{AI_PARAM_OBJECT, &targetId}});
    return 0;
}

// Commands 483 and 484: (object target). The caller unlocks or locks the target in its turn.
int32_t ExecuteCommandLockObject(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    if (vm.PopObject(targetId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindCaller(commands);
    if (pCaller == nullptr || pCaller->AI_GetAIActive() == 0)
        return 0;
    const int32_t one = 1;
    pCaller->AddAction(command == CMD_UNLOCK_OBJECT ? AI_ACTION_UNLOCK_OBJECT : AI_ACTION_LOCK_OBJECT, AI_GROUP_NEW,
                       {{AI_PARAM_OBJECT, &targetId}, {AI_PARAM_INT, &one}});
    return 0;
}

// Commands 135 and 136: (object other, string item). The caller hands the item to the other object or takes
// it from it.
int32_t ExecuteCommandGiveTakeItem(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t otherId = kInvalidObjectId;
    CQorString item;
    if (vm.PopObject(otherId) == 0 || vm.PopString(item) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindCaller(commands);
    if (pCaller == nullptr || pCaller->AI_GetAIActive() == 0)
        return 0;
    pCaller->AddAction(command == CMD_GIVE_ITEM ? AI_ACTION_GIVE_ITEM : AI_ACTION_TAKE_ITEM, AI_GROUP_NEW,
                       {{AI_PARAM_STRING, &item}, {AI_PARAM_OBJECT, &otherId}});
    return 0;
}

// Commands 740, 741 and 742: (string cue) and for 742 (vector position). An object with a sound source plays
// the cue in its turn: where it stands, on itself, or at the position.
int32_t ExecuteCommandPlaySound(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString cue;
    Vector position;
    if (vm.PopString(cue) == 0 || (command == CMD_PLAY_SOUND_AT && vm.PopVector(position) == 0))
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = commands.m_bCallerValid != 0 ? FindCaller(commands) : nullptr;
    if (pCaller == nullptr || pCaller->GetSoundSource() == nullptr || pCaller->AI_GetAIActive() == 0)
        return 0;
    const int32_t self = int32_t(pCaller->GetObjectId());
    if (command == CMD_PLAY_SOUND_ON_SELF)
        pCaller->AddAction(AI_ACTION_PLAY_SOUND, AI_GROUP_NEW, {{AI_PARAM_STRING, &cue}, {AI_PARAM_INT, &self}});
    else if (command == CMD_PLAY_SOUND_AT)
        pCaller->AddAction(AI_ACTION_PLAY_SOUND, AI_GROUP_NEW,
                           {{AI_PARAM_STRING, &cue},
                            {AI_PARAM_FLOAT, &position.x},
                            {AI_PARAM_FLOAT, &position.y},
                            {AI_PARAM_FLOAT, &position.z}});
    else
        pCaller->AddAction(AI_ACTION_PLAY_SOUND, AI_GROUP_NEW, {{AI_PARAM_STRING, &cue}});
    return 0;
}

// Command 204: (object target, string dialog, int a, b, c, d, e, [int f = 1]). The caller walks up to the target
// and starts the conversation; a and b are never below 0 and d is turned over.
int32_t ExecuteCommandStartConversation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t targetId = kInvalidObjectId;
    CQorString dialog;
    int32_t values[6] = {0, 0, 0, 0, 0, 1};
    if (vm.PopObject(targetId) == 0 || vm.PopString(dialog) == 0)
        return VM_ERROR_POP_FAILED;
    for (int32_t i = 0; i < 5; i++)
        if (vm.PopInteger(values[i]) == 0)
            return VM_ERROR_POP_FAILED;
    if (argumentCount > 7 && vm.PopInteger(values[5]) == 0)
        return VM_ERROR_POP_FAILED;
    values[0] = std::max(values[0], 0);
    values[1] = std::max(values[1], 0);
    values[3] = values[3] == 0 ? 1 : 0;
    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller == nullptr || pCaller->AI_GetAIActive() == 0)
        return 0;
    // A caller on the lowest AI level would never run its queue.
    if (pCaller->AI_GetAILevel() == 0)
        if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
            pMaster->ChangeAILevel(pCaller, 1);
    pCaller->AddAction(AI_ACTION_START_CONVERSATION, AI_GROUP_NEW,
                       {{AI_PARAM_OBJECT, &targetId},
                        {AI_PARAM_STRING, &dialog},
                        {AI_PARAM_INT, &values[0]},
                        {AI_PARAM_INT, &values[1]},
                        {AI_PARAM_INT, &values[2]},
                        {AI_PARAM_INT, &values[3]},
                        {AI_PARAM_INT, &values[4]},
                        {AI_PARAM_INT, &values[5]}});
    return 0;
}

// Commands 240 and 206: (int value). The valid caller speaks the talk-table line, or lowers the wait count of
// its conversation, in its turn.
int32_t ExecuteCommandQueueIntAction(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = FindValidCaller(commands);
    if (pCaller == nullptr || pCaller->AI_GetAIActive() == 0)
        return 0;
    pCaller->AddAction(command == CMD_SPEAK_STRREF ? AI_ACTION_SPEAK_ONE_LINER : AI_ACTION_RESUME_CONVERSATION,
                       AI_GROUP_NEW, {{AI_PARAM_INT, &value}});
    return 0;
}

// Commands 36 and 205: (int count, [object owner = caller]). The conversation's wait count: 36 sets it at once,
// 205 when the owner's queue comes to it. The invalid id names the player's conversation.
int32_t ExecuteCommandConversationWait(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t count = 0;
    uint32_t ownerId = commands.oidObjectRunScript;
    if (vm.PopInteger(count) == 0 || (argumentCount > 1 && vm.PopObject(ownerId) == 0))
        return VM_ERROR_POP_FAILED;
    if (ownerId == kInvalidObjectId)
    {
        CGameObject* pPlayer = GameObjectServices::GetPlayerCreature();
        ownerId = pPlayer != nullptr && pPlayer->GetAI() != nullptr ? pPlayer->GetAI()->GetConversationOwner()
                                                                    : kInvalidObjectId;
    }
    CGameObject* pOwner = GameObjectServices::FindObject(ownerId);
    CGameObject_AI* pAI = pOwner != nullptr ? pOwner->GetAI() : nullptr;
    if (pAI == nullptr)
        return 0;
    if (command == CMD_SET_CONVERSATION_WAIT)
        pAI->m_nConversationBusy = count > 0 ? count : 0;
    else if (pAI->GetAIActive() != 0)
        pAI->AddAction(AI_ACTION_PAUSE_CONVERSATION, AI_GROUP_NEW, {{AI_PARAM_INT, &count}});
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
    table.Install(CMD_CLEAR_ALL_ACTIONS, "ClearAllActions", ExecuteCommandClearAllActions);
    table.Install(CMD_DO_NOTHING, "ActionDoNothing", ExecuteCommandDoNothing);
    table.Install(CMD_RANDOM_WALK, "ActionRandomWalk", ExecuteCommandRandomWalk);
    table.Install(CMD_MOVE_TO_LOCATION, "ActionMoveToLocation", ExecuteCommandMoveToLocation);
    table.Install(CMD_FORCE_MOVE_TO_LOCATION, "ActionForceMoveToLocation", ExecuteCommandMoveToLocation);
    table.Install(CMD_MOVE_TO_OBJECT, "ActionMoveToObject", ExecuteCommandMoveToObject);
    table.Install(CMD_FORCE_MOVE_TO_OBJECT, "ActionForceMoveToObject", ExecuteCommandMoveToObject);
    table.Install(CMD_MOVE_AWAY_FROM_OBJECT, "ActionMoveAwayFromObject", ExecuteCommandMoveAwayFromObject);
    table.Install(CMD_MOVE_AWAY_FROM_LOCATION, "ActionMoveAwayFromLocation", ExecuteCommandMoveAwayFromLocation);
    table.Install(CMD_FOLLOW, "ActionFollow", ExecuteCommandFollow);
    table.Install(CMD_WAIT, "ActionWait", ExecuteCommandWait);
    table.Install(CMD_DO_COMMAND, "ActionDoCommand", ExecuteCommandDoCommand);
    table.Install(CMD_CURRENT_GROUP_LAST_ACTION, "GetCurrentGroupLastAction", ExecuteCommandGetCurrentGroupLastAction);
    table.Install(CMD_OPEN_OBJECT, "ActionOpenObject", ExecuteCommandOpenCloseObject);
    table.Install(CMD_CLOSE_OBJECT, "ActionCloseObject", ExecuteCommandOpenCloseObject);
    table.Install(CMD_OPEN_OBJECT_AT_FRONT, "ActionOpenObjectAtFront", ExecuteCommandPlaceableAtFront);
    table.Install(CMD_USE_OBJECT_AT_FRONT, "ActionUseObjectAtFront", ExecuteCommandPlaceableAtFront);
    table.Install(CMD_UNLOCK_OBJECT, "ActionUnlockObject", ExecuteCommandLockObject);
    table.Install(CMD_LOCK_OBJECT, "ActionLockObject", ExecuteCommandLockObject);
    table.Install(CMD_GIVE_ITEM, "ActionGiveItem", ExecuteCommandGiveTakeItem);
    table.Install(CMD_TAKE_ITEM, "ActionTakeItem", ExecuteCommandGiveTakeItem);
    table.Install(CMD_PLAY_SOUND, "ActionPlaySound", ExecuteCommandPlaySound);
    table.Install(CMD_PLAY_SOUND_ON_SELF, "ActionPlaySoundOnSelf", ExecuteCommandPlaySound);
    table.Install(CMD_PLAY_SOUND_AT, "ActionPlaySoundAt", ExecuteCommandPlaySound);
    table.Install(CMD_START_CONVERSATION, "ActionStartConversation", ExecuteCommandStartConversation);
    table.Install(CMD_SPEAK_STRREF, "ActionSpeakStrRef", ExecuteCommandQueueIntAction);
    table.Install(CMD_LOWER_CONVERSATION_WAIT, "ActionLowerConversationWait", ExecuteCommandQueueIntAction);
    table.Install(CMD_SET_CONVERSATION_WAIT, "SetConversationWait", ExecuteCommandConversationWait);
    table.Install(CMD_QUEUE_CONVERSATION_WAIT, "ActionSetConversationWait", ExecuteCommandConversationWait);
}
