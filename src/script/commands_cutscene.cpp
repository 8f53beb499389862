// Cutscene mode: scripts start and end cutscenes and hold the cutscene subject for a moment. Stunt models and
// staging: scripts give objects stand-in animations and props, place and turn objects, show or hide their
// models, change their animation rate and read a few values for their own timing, and suspend the area's
// triggers while a scene plays. Fight choreography: scripts queue scripted combat moves of one creature on
// another, cut in with one at once, or clear them.
#include "script/commands.h"

#include "base/2da.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatanimqueue.h"
#include "combat/rules.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "creatures/cutscenemovequeue.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_ADD_STUNT_PROP = 166,
    CMD_REMOVE_STUNT_MODEL = 169,
    CMD_ATTACH_STUNT_PROP = 172,
    CMD_STOP_STUNT_ANIMATION = 177,
    CMD_SET_STUNT_VALUES = 178,
    CMD_SET_STUNT_ORIENTATION = 179,
    CMD_PLAY_STUNT_ANIMATION = 180,
    CMD_START_CUTSCENE = 181,
    CMD_END_CUTSCENE = 182,
    CMD_ADD_STUNT_MODEL = 256,
    CMD_STAGE_SET_POSITION = 258,
    CMD_STAGE_SET_ORIENTATION = 259,
    CMD_GET_PLACEABLE_TRACKED_OBJECT = 260,
    CMD_STAGE_SHOW_MODEL_PARTS = 293,
    CMD_SUSPEND_AREA_TRIGGERS = 332,
    CMD_GET_CAMERA_HOOK_HEIGHT = 351,
    CMD_GET_STAGE_ANIMATION = 353,
    CMD_GET_CAMERA_WAYPOINT_DIRECTION = 359,
    CMD_STAGE_SET_MODEL_RATE = 362,
    CMD_SET_CUTSCENE_WAIT = 363,
    CMD_QUEUE_FIGHT_MOVE = 980,
    CMD_CLEAR_FIGHT_MOVES = 990,
    CMD_INTERRUPT_WITH_FIGHT_MOVE = 991,
};

// The rules table whose rows say how a scripted move begins: column 1 walks the actor up to its partner,
// column 2 lets the partner keep its own target.
constexpr int32_t kScriptedMoveTable = 26;

// 181: (object subject [, int mode = 1 [, float heading = -1, float view angle = -1 [, int option = 0]]]).
// Scripted cutscenes always count as started by a script.
int32_t ExecuteCommandStartCutscene(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t subject = kInvalidObjectId;
    int32_t mode = 1;
    float heading = -1.0f;
    float arc = -1.0f;
    int32_t option = 0;
    if (!vm.PopObject(subject))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 2 && !vm.PopInteger(mode))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 3 && (!vm.PopFloat(heading) || !vm.PopFloat(arc)))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 5 && !vm.PopInteger(option))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->StartCutscene(subject, mode, 1, heading, arc, option);
    return 0;
}

// 182: ([int mode = 1 [, int option = 1]]).
int32_t ExecuteCommandEndCutscene(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t mode = 1;
    int32_t option = 1;
    if (argumentCount >= 1 && !vm.PopInteger(mode))
        return VM_ERROR_POP_FAILED;
    if (argumentCount >= 2 && !vm.PopInteger(option))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->EndCutscene(mode, 1, option);
    return 0;
}

// 363: (int on); only in cutscene mode.
int32_t ExecuteCommandSetCutsceneWait(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    int32_t on = 0;
    if (!commands.GetVirtualMachine()->PopInteger(on))
        return VM_ERROR_POP_FAILED;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    if (campaign && campaign->GetCutsceneDepth() > 0)
        campaign->SetCutsceneWait(on != 0 ? 1 : 0);
    return 0;
}

// The campaign while a cutscene runs; stunt commands pop their arguments and then do nothing outside one.
ICampaign* CutsceneCampaign()
{
    ICampaign* campaign = GameObjectServices::GetCampaign();
    return campaign != nullptr && campaign->GetCutsceneDepth() > 0 ? campaign : nullptr;
}

// 256: (object target, string model, string animation, int loop, int reset placement, int wait
// [, float scale = 1.0 [, float (ignored)]]).
int32_t ExecuteCommandAddStuntModel(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    CQorString model;
    CQorString animation;
    int32_t loop = 0;
    int32_t reset = 0;
    int32_t wait = 0;
    float scale = 1.0f;
    float ignored = 0.0f;
    if (!vm.PopObject(target) || !vm.PopString(model) || !vm.PopString(animation) || !vm.PopInteger(loop) ||
        !vm.PopInteger(reset) || !vm.PopInteger(wait))
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 6 && !vm.PopFloat(scale))
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 7 && !vm.PopFloat(ignored))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = CutsceneCampaign())
        campaign->AddCutsceneStuntModel(target, model, animation, loop != 0 ? 1 : 0, reset != 0 ? 1 : 0,
                                        wait != 0 ? 1 : 0, scale);
    return 0;
}

// 166: (string prop model, string name).
int32_t ExecuteCommandAddStuntProp(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString model;
    CQorString name;
    if (!vm.PopString(model) || !vm.PopString(name))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = CutsceneCampaign())
        campaign->AddCutsceneStuntProp(CQorString(CResRef(model.CStr()).GetTerminated().m_sName), name);
    return 0;
}

// 172: (string prop, string target, string attach point).
int32_t ExecuteCommandAttachStuntProp(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString prop;
    CQorString target;
    CQorString point;
    if (!vm.PopString(prop) || !vm.PopString(target) || !vm.PopString(point))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = CutsceneCampaign())
        campaign->AttachCutsceneStuntProp(prop, target, point);
    return 0;
}

// 180: (string name, string animation, int loop).
int32_t ExecuteCommandPlayStuntAnimation(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    CQorString animation;
    int32_t loop = 0;
    if (!vm.PopString(name) || !vm.PopString(animation) || !vm.PopInteger(loop))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = CutsceneCampaign())
        campaign->PlayCutsceneStuntAnimation(name, animation, loop != 0 ? 1 : 0);
    return 0;
}

// 177 (string name), 169 (string name).
template <int32_t (ICampaign::*Operation)(const CQorString&)>
int32_t ExecuteCommandStuntByName(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CQorString name;
    if (!commands.GetVirtualMachine()->PopString(name))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = CutsceneCampaign())
        (campaign->*Operation)(name);
    return 0;
}

// 178: (string name, vector values); 179: (string name, vector heading, pitch, roll in degrees).
template <bool kOrientation>
int32_t ExecuteCommandSetStuntVector(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    Vector value;
    if (!vm.PopString(name) || !vm.PopVector(value))
        return VM_ERROR_POP_FAILED;
    ICampaign* campaign = CutsceneCampaign();
    if (campaign == nullptr)
        return 0;
    if constexpr (kOrientation)
    {
        Quaternion orientation;
        Quaternion::FromEulerDegrees(orientation, value.x, value.y, value.z);
        campaign->SetCutsceneStuntOrientation(name, orientation);
    }
    else
        campaign->SetCutsceneStuntValues(name, value.x, value.y, value.z);
    return 0;
}

// ---- Staging of game objects ------------------------------------------------------------------------------

// The object of the id while a cutscene runs; null outside one or when the id names nothing.
CGameObject* StagedObject(uint32_t id)
{
    return CutsceneCampaign() != nullptr ? GameObjectServices::FindObject(id) : nullptr;
}

// 258: (object target, vector position).
int32_t ExecuteCommandStageSetPosition(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    Vector position;
    if (!vm.PopObject(target) || !vm.PopVector(position))
        return VM_ERROR_POP_FAILED;
    if (CGameObject* pObject = StagedObject(target))
        pObject->SetPosition(position, 0);
    return 0;
}

// 259: (object target, vector orientation). A creature turns to it at once through its own turning (always
// the shorter way, never with a turn animation); any other placed object takes the vector as it is.
int32_t ExecuteCommandStageSetOrientation(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    Vector orientation;
    if (!vm.PopObject(target) || !vm.PopVector(orientation))
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = StagedObject(target);
    if (pObject == nullptr)
        return 0;
    if (CCreature* pCreature = pObject->AsCreature())
        pCreature->SetOrientation(orientation, 1, 0, 360.0f);
    else if (CGameObject_Positional* pPositional = pObject->GetPositional())
        pPositional->SetOrientationVector(orientation);
    return 0;
}

// The scene object of one model part of the object's model binding; null when it has none.
Gob* StagedModel(CGameObject* pObject, uint8_t part)
{
    CAnimBase* pAnimBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    return pAnimBase != nullptr ? pAnimBase->GetModel(part) : nullptr;
}

// 293: (object target, int on). Sets (on) or clears the hidden flag of the body and head models present.
int32_t ExecuteCommandStageShowModelParts(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    int32_t on = 0;
    if (!vm.PopObject(target) || !vm.PopInteger(on))
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = StagedObject(target);
    for (uint8_t part : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
    {
        Gob* pModel = StagedModel(pObject, part);
        if (pModel == nullptr)
            continue;
        if (on != 0)
            pModel->SetHidden();
        else
            pModel->ClearHidden();
    }
    return 0;
}

// 362: (object target, float rate). The body model's time scale, which every running animation channel
// follows.
int32_t ExecuteCommandStageSetModelRate(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    float rate = 1.0f;
    if (!vm.PopObject(target) || !vm.PopFloat(rate))
        return VM_ERROR_POP_FAILED;
    if (Gob* pModel = StagedModel(StagedObject(target), CANIMBASE_CREATURE_BODY))
        pModel->SetTimeScale(rate, true);
    return 0;
}

// 351: (object target) -> float. The height of the body model's "camerahook" node above the object's
// position: a model without the node counts it at 0, an object without a place is not lowered.
int32_t ExecuteCommandGetCameraHookHeight(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    if (!vm.PopObject(target))
        return VM_ERROR_POP_FAILED;
    float height = 0.0f;
    CGameObject* pObject = StagedObject(target);
    if (Gob* pModel = StagedModel(pObject, CANIMBASE_CREATURE_BODY))
    {
        Vector hook(0.0f, 0.0f, 0.0f);
        pModel->GetPartWorldTransform("camerahook", &hook, nullptr);
        height = hook.z;
        if (CGameObject_Positional* pPositional = pObject->GetPositional())
            height -= pPositional->GetPosition().z;
    }
    return vm.PushFloat(height) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// 353: (object target) -> int. The animation the animation system last played on the creature; 0 for none.
int32_t ExecuteCommandGetStageAnimation(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    if (!vm.PopObject(target))
        return VM_ERROR_POP_FAILED;
    int32_t animation = 0;
    if (CGameObject* pObject = StagedObject(target))
    {
        CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem();
        if (pSystem == nullptr)
            QOR_ASSERT("GetStageAnimation: there is no animation system");
        CCreature* pCreature = pObject->AsCreature();
        if (const CAnimRequest* pEntry =
                pSystem != nullptr && pCreature != nullptr ? pSystem->FindCurrentRequest(pCreature) : nullptr)
            animation = pEntry->m_nAnimation;
    }
    return vm.PushInteger(animation) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// 359: (object waypoint) -> vector. The direction a camera waypoint looks in; (0, 0, 0) for other objects.
int32_t ExecuteCommandGetCameraWaypointDirection(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    if (!vm.PopObject(target))
        return VM_ERROR_POP_FAILED;
    Vector direction(0.0f, 0.0f, 0.0f);
    CGameObject* pObject = StagedObject(target);
    if (pObject != nullptr && pObject->AsCameraWaypoint() != nullptr)
        direction = pObject->GetPositional()->GetOrientation();
    return vm.PushVector(direction) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// 260: (object placeable) -> object. Placeables track no third object in this game (only their making would
// set one), so the answer is always the invalid id; scripts that ask keep working.
int32_t ExecuteCommandGetPlaceableTrackedObject(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    if (!vm.PopObject(target))
        return VM_ERROR_POP_FAILED;
    return vm.PushObject(kInvalidObjectId) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// 332: (int restore). Works outside cutscenes too.
int32_t ExecuteCommandSuspendAreaTriggers(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    int32_t restore = 0;
    if (!commands.GetVirtualMachine()->PopInteger(restore))
        return VM_ERROR_POP_FAILED;
    if (ICampaign* campaign = GameObjectServices::GetCampaign())
        campaign->SuspendAreaTriggers(restore);
    return 0;
}

// ---- Fight choreography -----------------------------------------------------------------------------------

// The arguments of a scripted fight move, in pop order.
struct FightMoveArguments
{
    uint32_t actorId = kInvalidObjectId;
    uint32_t partnerId = kInvalidObjectId;
    int32_t move = 0;
    int32_t reaction = 0;
    int32_t effectType = 0;
    int32_t effectParameter = 0;
    float effectTime = 0.0f;
    int32_t row = 0;
};

bool PopFightMove(CVirtualMachine& vm, FightMoveArguments& a)
{
    return vm.PopObject(a.actorId) != 0 && vm.PopObject(a.partnerId) != 0 && vm.PopInteger(a.move) != 0 &&
           vm.PopInteger(a.reaction) != 0 && vm.PopInteger(a.effectType) != 0 &&
           vm.PopInteger(a.effectParameter) != 0 && vm.PopFloat(a.effectTime) != 0 &&
           vm.PopInteger(a.row) != 0;
}

CCreature* FightMoveCreature(uint32_t id)
{
    CGameObject* pObject = id != kInvalidObjectId ? GameObjectServices::FindObject(id) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

CCutsceneMoveQueue* FightMoves()
{
    CCombat* pCombat = CCombatAI::GetCombatManager();
    return pCombat != nullptr ? pCombat->GetCutsceneMoves() : nullptr;
}

// Appends the move with the walk-up and keep-target values of its table row (the table's default for a row
// outside it; 1 and 1 without the table).
void AddFightMove(CCutsceneMoveQueue& moves, const FightMoveArguments& a, const CCreature* pPartner)
{
    int32_t approach = 1;
    int32_t keepPartnerTarget = 1;
    if (const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kScriptedMoveTable) : nullptr)
    {
        pTable->GetIntByIndex(a.row, 1, approach);
        pTable->GetIntByIndex(a.row, 2, keepPartnerTarget);
    }
    moves.Add(a.actorId, pPartner != nullptr ? a.partnerId : kInvalidObjectId, a.move, a.reaction,
              a.effectType, a.effectParameter, a.effectTime, approach, keepPartnerTarget);
}

int32_t PushFightMoveResult(CVirtualMachine& vm)
{
    return vm.PushInteger(0) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// The actor of a popped fight move when it can act and the scripted-move queue exists; else null.
CCreature* FightMoveActor(const FightMoveArguments& a, CCutsceneMoveQueue*& pMoves)
{
    CCreature* pActor = FightMoveCreature(a.actorId);
    pMoves = FightMoves();
    return pActor != nullptr && !pActor->IsDeadOrDying() && pMoves != nullptr ? pActor : nullptr;
}

// Starts the entry at `index`, stamped with the clock's present microseconds.
void StartFightMove(CCutsceneMoveQueue& moves, int32_t index)
{
    if (CCutsceneMove* pEntry = moves.GetAt(index))
        pEntry->m_nStartTimeUs = GameObjectServices::Microseconds();
    moves.Start(index);
}

// 980: (object actor, object partner, int move, int reaction, int effect type, int effect parameter,
// float effect time, int row) -> 0. The first move queued starts at once, after the fight around its actor
// has been calmed; a later one waits for the queue. A missing, dead or dying actor queues nothing.
int32_t ExecuteCommandQueueFightMove(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    FightMoveArguments a;
    if (!PopFightMove(vm, a))
        return VM_ERROR_POP_FAILED;
    CCutsceneMoveQueue* pMoves = nullptr;
    if (FightMoveActor(a, pMoves) == nullptr)
        return PushFightMoveResult(vm);
    AddFightMove(*pMoves, a, FightMoveCreature(a.partnerId));
    if (pMoves->GetCount() == 1)
    {
        pMoves->CalmCombatArea();
        StartFightMove(*pMoves, 0);
    }
    return PushFightMoveResult(vm);
}

// 991: as 980, but the move plays at once: the actor's scripted move or animation under way is cut short
// (the partner of a cut move gets no reaction of it).
int32_t ExecuteCommandInterruptWithFightMove(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    FightMoveArguments a;
    if (!PopFightMove(vm, a))
        return VM_ERROR_POP_FAILED;
    CCutsceneMoveQueue* pMoves = nullptr;
    CCreature* pActor = FightMoveActor(a, pMoves);
    if (pActor == nullptr)
        return PushFightMoveResult(vm);
    pActor->GetCombatAI().StopBlocking();
    CCombatAnimQueue* pQueue = pActor->m_pAnimQueue.get();
    const int32_t linked = pActor->m_nScriptedMoveIndex;
    if (pQueue != nullptr && (linked != -1 || pQueue->IsBusy()))
    {
        pQueue->Reset();
        pQueue->PlayReady(-1.0f);
    }
    if (linked != -1)
        pMoves->RemoveAt(linked, 1, 0);
    AddFightMove(*pMoves, a, FightMoveCreature(a.partnerId));
    StartFightMove(*pMoves, pMoves->GetCount() - 1);
    return PushFightMoveResult(vm);
}

// 990: () -> nothing. Calms the fight of the first move's actor and drops every move without cancelling.
int32_t ExecuteCommandClearFightMoves(CVirtualMachineCommands&, int32_t, int32_t)
{
    if (CCutsceneMoveQueue* pMoves = FightMoves())
    {
        pMoves->CalmCombatArea();
        pMoves->Clear();
    }
    return 0;
}

} // namespace

void InstallCutsceneCommands(CScriptCommandTable& table)
{
    table.Install(CMD_START_CUTSCENE, "StartCutscene", ExecuteCommandStartCutscene);
    table.Install(CMD_ADD_STUNT_MODEL, "AddStuntModel", ExecuteCommandAddStuntModel);
    table.Install(CMD_ADD_STUNT_PROP, "AddStuntProp", ExecuteCommandAddStuntProp);
    table.Install(CMD_ATTACH_STUNT_PROP, "AttachStuntProp", ExecuteCommandAttachStuntProp);
    table.Install(CMD_PLAY_STUNT_ANIMATION, "PlayStuntAnimation", ExecuteCommandPlayStuntAnimation);
    table.Install(CMD_STOP_STUNT_ANIMATION, "StopStuntAnimation",
                  ExecuteCommandStuntByName<&ICampaign::StopCutsceneStuntAnimation>);
    table.Install(CMD_SET_STUNT_VALUES, "SetStuntValues", ExecuteCommandSetStuntVector<false>);
    table.Install(CMD_SET_STUNT_ORIENTATION, "SetStuntOrientation", ExecuteCommandSetStuntVector<true>);
    table.Install(CMD_REMOVE_STUNT_MODEL, "RemoveStuntModel",
                  ExecuteCommandStuntByName<&ICampaign::RemoveCutsceneStuntModel>);
    table.Install(CMD_STAGE_SET_POSITION, "StageSetPosition", ExecuteCommandStageSetPosition);
    table.Install(CMD_STAGE_SET_ORIENTATION, "StageSetOrientation", ExecuteCommandStageSetOrientation);
    table.Install(CMD_STAGE_SHOW_MODEL_PARTS, "StageShowModelParts", ExecuteCommandStageShowModelParts);
    table.Install(CMD_STAGE_SET_MODEL_RATE, "StageSetModelRate", ExecuteCommandStageSetModelRate);
    table.Install(CMD_GET_CAMERA_HOOK_HEIGHT, "GetCameraHookHeight", ExecuteCommandGetCameraHookHeight);
    table.Install(CMD_GET_STAGE_ANIMATION, "GetStageAnimation", ExecuteCommandGetStageAnimation);
    table.Install(CMD_GET_CAMERA_WAYPOINT_DIRECTION, "GetCameraWaypointDirection",
                  ExecuteCommandGetCameraWaypointDirection);
    table.Install(CMD_GET_PLACEABLE_TRACKED_OBJECT, "GetPlaceableTrackedObject",
                  ExecuteCommandGetPlaceableTrackedObject);
    table.Install(CMD_SUSPEND_AREA_TRIGGERS, "SuspendAreaTriggers", ExecuteCommandSuspendAreaTriggers);
    table.Install(CMD_END_CUTSCENE, "EndCutscene", ExecuteCommandEndCutscene);
    table.Install(CMD_SET_CUTSCENE_WAIT, "SetCutsceneWait", ExecuteCommandSetCutsceneWait);
    table.Install(CMD_QUEUE_FIGHT_MOVE, "QueueFightMove", ExecuteCommandQueueFightMove);
    table.Install(CMD_CLEAR_FIGHT_MOVES, "ClearFightMoves", ExecuteCommandClearFightMoves);
    table.Install(CMD_INTERRUPT_WITH_FIGHT_MOVE, "InterruptWithFightMove",
                  ExecuteCommandInterruptWithFightMove);
}
