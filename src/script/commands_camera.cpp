// The cutscene camera's commands: motions, look-ats, orbits, waypoint shots, dialog shots, the animated
// camera model and the queries of the camera. Every command acts only while a cutscene runs; outside one it
// pops its arguments and leaves the camera alone (a query pushes its default).
#include "script/commands.h"

#include "base/qorstring.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "script/virtualmachinecommands.h"
#include "story/cutscenecamera.h"
#include "story/dialogshot.h"

namespace
{

// The ids are typed int32_t like the command parameter the handlers receive, so a handler that
// serves several commands can compare against them directly. InstallCameraCommands ties each one
// to its handler.
enum : int32_t
{
    CMD_CAMERA_LOOK_AT_POINT = 183,
    CMD_CAMERA_LOOK_AT_OBJECT = 184,
    CMD_CAMERA_MOVE_TO_POINT = 185,
    CMD_CAMERA_MOVE_TO_OBJECT = 186,
    CMD_CAMERA_DRIFT_FROM_POINT = 187,
    CMD_CAMERA_DRIFT_FROM_OBJECT = 188,
    CMD_CAMERA_MOVE_ALONG_LOCAL_X = 190,
    CMD_CAMERA_MOVE_ALONG_LOCAL_Z = 191,
    CMD_CAMERA_MOVE_VERTICAL = 192,
    CMD_CAMERA_TURN_HEADING = 193,
    CMD_CAMERA_TURN_PITCH = 194,
    CMD_CAMERA_TURN_ROLL = 201,
    CMD_CAMERA_CHANGE_FIELD_OF_VIEW = 210,
    CMD_CAMERA_STOP_MOTIONS = 211,
    CMD_CAMERA_STOP_DRIFT = 221,
    CMD_CAMERA_RESET = 238,
    CMD_CAMERA_SET_FIELD_OF_VIEW = 242,
    CMD_CAMERA_FACE_DIRECTION = 245,
    CMD_CAMERA_MOVE_TO_WAYPOINT = 246,
    CMD_CAMERA_PLAY_ANIMATION = 253,
    CMD_CAMERA_DIALOG_SHOT = 257,
    CMD_CAMERA_FRAME_TWO_OBJECTS = 323,
    CMD_CAMERA_DIALOG_SHOT_RESULT = 342,
    CMD_GET_DIALOG_SHOT_SIDE = 352,
    CMD_GET_CONVERSATION_SPEAKER = 354,
    CMD_GET_CONVERSATION_LISTENER = 355,
    CMD_GET_CUTSCENE_CAMERA_POSITION = 356,
    CMD_GET_CUTSCENE_CAMERA_FORWARD = 357,
};

// The player's cutscene camera while a cutscene runs, else null.
CBehaviorCutsceneCamera* ScriptCutsceneCamera()
{
    // Both conditions end in null: no campaign yet, or a cutscene depth of 0 or less. Nested
    // cutscenes (depth 2, say) count as running. The campaign's own answer is passed on as it is,
    // so callers test the pointer before every use.
    ICampaign* campaign = GameObjectServices::GetCampaign();
    if (campaign == nullptr || campaign->GetCutsceneDepth() <= 0)
        return nullptr;
    return campaign->GetPlayerCutsceneCamera();
}

// Pops the arguments in script order, each into its variable; false at the first pop that fails.
class CameraArguments
{
public:
    // Holds a reference to the machine, not a copy, so every pop works on the running script's
    // stack. Constructing it pops nothing; the chained calls do.
    explicit CameraArguments(CVirtualMachine& vm) : m_vm(vm) {}
    CameraArguments& Int(int32_t& value)
    {
        // m_bOk is tested first, so after one failed pop the rest of the chain leaves the stack
        // alone, and a later success cannot clear the failure. With Object, Float, Flag where
        // Float fails, Flag pops nothing and Ok() is false.
        m_bOk = m_bOk && m_vm.PopInteger(value) != 0;
        return *this;
    }
    CameraArguments& Flag(bool& value)
    {
        // Goes through Int so that it shares the failure state. The variable is written even when
        // the pop fails or is skipped, and then becomes false; any nonzero integer, negatives
        // included, becomes true.
        int32_t raw = 0;
        Int(raw);
        value = raw != 0;
        return *this;
    }
    CameraArguments& Float(float& value)
    {
        m_bOk = m_bOk && m_vm.PopFloat(value) != 0;
        return *this;
    }
    CameraArguments& Vec(Vector& value)
    {
        m_bOk = m_bOk && m_vm.PopVector(value) != 0;
        return *this;
    }
    CameraArguments& Object(uint32_t& value)
    {
        m_bOk = m_bOk && m_vm.PopObject(value) != 0;
        return *this;
    }
    CameraArguments& String(CQorString& value)
    {
        m_bOk = m_bOk && m_vm.PopString(value) != 0;
        return *this;
    }
    // Tells whether every pop so far succeeded; an empty chain counts as success. Handlers ask it
    // before they use a popped value, since after a failure some variables still hold their
    // initial values.
    bool Ok() const { return m_bOk; }

private:
    CVirtualMachine& m_vm;
    // Starts true and is only ever and-ed with further results, so it can go from true to false
    // but not back.
    bool m_bOk = true;
};

int32_t CameraPopFailed()
{
    return VM_ERROR_POP_FAILED;
}

// 183: (vector point, float time, int wait).
int32_t ExecuteCommandCameraLookAtPoint(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    Vector point;
    float time = 0.0f;
    bool wait = false;
    // The chain runs on a temporary that lives until the end of this expression, so Ok() has to be
    // asked here. Each call works on the result of the one before, which fixes the pop order to
    // the written order: point, time, wait.
    if (!CameraArguments(*commands.GetVirtualMachine()).Vec(point).Float(time).Flag(wait).Ok())
        return CameraPopFailed();
    // The camera is looked up after the pops, so a call outside a cutscene still takes its
    // arguments off the stack and returns 0, a success as far as the machine can tell.
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
        camera->LookAtPoint(point, time, wait);
    return 0;
}

// 184: (object, float time, int wait) or (object, float time, float height offset, int look mode, int wait).
int32_t ExecuteCommandCameraLookAtObject(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    uint32_t object = kInvalidObjectId;
    float time = 0.0f;
    float offset = 0.0f;
    int32_t mode = 0;
    bool wait = false;
    CameraArguments args(*commands.GetVirtualMachine());
    args.Object(object).Float(time);
    // The wait flag comes last in both forms, so the two extra values must be popped between time
    // and wait. With 3 arguments the order is object, time, wait, and offset and mode stay 0; any
    // other count is read as the five-argument form.
    if (argumentCount != 3)
        args.Float(offset).Int(mode);
    if (!args.Flag(wait).Ok())
        return CameraPopFailed();
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
        camera->LookAtObject(object, time, offset, mode, wait);
    return 0;
}

// 185: (vector point, float stop distance, float time, int wait [, int accelerate]).
int32_t ExecuteCommandCameraMoveToPoint(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    Vector point;
    float stop = 0.0f;
    float time = 0.0f;
    bool wait = false;
    bool accelerate = false;
    CameraArguments args(*commands.GetVirtualMachine());
    args.Vec(point).Float(stop).Float(time).Flag(wait);
    // Compared for equality: with 4 arguments nothing more is popped and accelerate stays false.
    // Popping it regardless would take a value that the call did not pass.
    if (argumentCount == 5)
        args.Flag(accelerate);
    if (!args.Ok())
        return CameraPopFailed();
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
        camera->MoveToPoint(point, stop, time, wait, accelerate);
    return 0;
}

// 186: (object, float stop distance, float time, int wait [, int accelerate]).
int32_t ExecuteCommandCameraMoveToObject(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    uint32_t object = kInvalidObjectId;
    float stop = 0.0f;
    float time = 0.0f;
    bool wait = false;
    bool accelerate = false;
    CameraArguments args(*commands.GetVirtualMachine());
    args.Object(object).Float(stop).Float(time).Flag(wait);
    if (argumentCount == 5)
        args.Flag(accelerate);
    if (!args.Ok())
        return CameraPopFailed();
    // The object id goes to the camera as popped; it is not looked up here, so an id that matches
    // no object reaches MoveToObject too.
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
        camera->MoveToObject(object, stop, time, wait, accelerate);
    return 0;
}

// 187: (vector centre, float speed); 188: (object, float speed).
int32_t ExecuteCommandCameraOrbit(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    // Both targets are declared, but a call fills just one of them: the vector for 187, the object
    // id for 188. The other keeps its initial value and is not passed on.
    Vector centre;
    uint32_t object = kInvalidObjectId;
    float speed = 0.0f;
    CameraArguments args(*commands.GetVirtualMachine());
    if (command == CMD_CAMERA_DRIFT_FROM_POINT)
        args.Vec(centre);
    else
        args.Object(object);
    if (!args.Float(speed).Ok())
        return CameraPopFailed();
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
    {
        // Has to make the same choice as the pop above; otherwise the camera would be given the
        // target that was never read.
        if (command == CMD_CAMERA_DRIFT_FROM_POINT)
            camera->OrbitPoint(centre, speed);
        else
            camera->OrbitObject(object, speed);
    }
    return 0;
}

// 190, 191, 192, 193, 194, 201, 210 and 242: (float amount, float time, int wait [, int accelerate]).
int32_t ExecuteCommandCameraTimedAmount(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t argumentCount)
{
    // These eight commands share one argument layout, so they are popped in one place and differ
    // just in the camera method chosen below. The fourth argument is read when the count is
    // exactly 4; a three-argument call runs with accelerate false.
    float amount = 0.0f;
    float time = 0.0f;
    bool wait = false;
    bool accelerate = false;
    CameraArguments args(*commands.GetVirtualMachine());
    args.Float(amount).Float(time).Flag(wait);
    if (argumentCount == 4)
        args.Flag(accelerate);
    if (!args.Ok())
        return CameraPopFailed();
    CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera();
    // Leaves after the pops, so the stack is already clear of the arguments, and spares each case
    // below its own null test.
    if (camera == nullptr)
        return 0;
    switch (command)
    {
    case CMD_CAMERA_MOVE_ALONG_LOCAL_X:
        camera->MoveRight(amount, time, wait, accelerate);
        break;
    case CMD_CAMERA_MOVE_ALONG_LOCAL_Z:
        camera->MoveForward(amount, time, wait, accelerate);
        break;
    case CMD_CAMERA_MOVE_VERTICAL:
        camera->MoveUp(amount, time, wait, accelerate);
        break;
    case CMD_CAMERA_TURN_HEADING:
        // Turn takes one more flag than its neighbours, between wait and accelerate. Both are
        // bool, so swapping or dropping one would still be easy to miss: accelerate belongs in
        // fifth place.
        camera->Turn(amount, time, wait, false, accelerate);
        break;
    case CMD_CAMERA_TURN_PITCH:
        camera->Pitch(amount, time, wait, accelerate);
        break;
    case CMD_CAMERA_TURN_ROLL:
        camera->Roll(amount, time, wait, accelerate);
        break;
    case CMD_CAMERA_CHANGE_FIELD_OF_VIEW:
        camera->ChangeFieldOfView(amount, time, wait, accelerate);
        break;
    // Takes 242, the one command of this handler without a case of its own. 210 goes to
    // ChangeFieldOfView and 242 to SetFieldOfView with the same four values.
    default:
        camera->SetFieldOfView(amount, time, wait, accelerate);
        break;
    }
    return 0;
}

// 211, 221 and 238: no arguments.
int32_t ExecuteCommandCameraStop(CVirtualMachineCommands&, int32_t command, int32_t)
{
    // There is nothing to pop, so the handler can leave at once without a camera and never needs
    // the machine.
    CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera();
    if (camera == nullptr)
        return 0;
    // 211 ends the look-at, 221 ends the orbit, and 238 falls to the last branch, which stops all
    // motions.
    if (command == CMD_CAMERA_STOP_MOTIONS)
        camera->StopLookAt(0);
    else if (command == CMD_CAMERA_STOP_DRIFT)
        camera->StopOrbit();
    else
        camera->StopAllMotions();
    return 0;
}

// 245: (vector direction, float time, int wait).
int32_t ExecuteCommandCameraSetDirection(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    Vector direction;
    float time = 0.0f;
    bool wait = false;
    if (!CameraArguments(*commands.GetVirtualMachine()).Vec(direction).Float(time).Flag(wait).Ok())
        return CameraPopFailed();
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
    {
        // The script gives a direction, not a point to look at. It is turned into an orientation
        // with the Z axis as up, and that is what the camera moves to over the given time. Without
        // a camera the conversion is skipped.
        Quaternion orientation;
        ComputeLookAtOrientation(orientation, direction, Vector::ZAxis);
        camera->SetOrientation(orientation, time, wait);
    }
    return 0;
}

// 246: (object waypoint, float time [, int queue [, int accelerate]]).
int32_t ExecuteCommandCameraWaypoint(CVirtualMachineCommands& commands, int32_t, int32_t argumentCount)
{
    uint32_t waypoint = kInvalidObjectId;
    float time = 0.0f;
    bool queue = false;
    bool accelerate = false;
    CameraArguments args(*commands.GetVirtualMachine());
    args.Object(waypoint).Float(time);
    // The optional flags nest: 2 arguments leave both false, 3 read queue, 4 read queue and then
    // accelerate. Queue must be popped first, since accelerate can only follow it.
    if (argumentCount >= 3)
        args.Flag(queue);
    if (argumentCount == 4)
        args.Flag(accelerate);
    if (!args.Ok())
        return CameraPopFailed();
    CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera();
    // An invalid waypoint id is dropped here without an error: the command returns 0 and the
    // camera keeps what it was doing.
    if (camera != nullptr && waypoint != kInvalidObjectId)
        camera->ApplyCameraWaypoint(waypoint, time, queue, accelerate);
    return 0;
}

// 257 and 342: (int type, int size, int side offset, float height, int reverse [, object speaker, object
// listener [, int use camera hook [, int side override]]]); 342 pushes the shot's answer.
int32_t ExecuteCommandCameraDialogShot(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t argumentCount)
{
    // Type, size and side offset are popped as full integers and narrowed to char when the shot is
    // requested. Just the low byte survives, so 355 would arrive as 99, the same as 'c'. The side
    // override is passed on whole.
    int32_t type = 0;
    int32_t size = 0;
    int32_t sideOffset = 0;
    float height = 0.0f;
    bool reverse = false;
    uint32_t speaker = kInvalidObjectId;
    uint32_t listener = kInvalidObjectId;
    bool hook = false;
    int32_t sideOverride = 0;
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CameraArguments args(vm);
    args.Int(type).Int(size).Int(sideOffset).Float(height).Flag(reverse);
    // The tests build on one another: 5 arguments stop at reverse, 7 add the speaker and listener
    // as a pair, 8 add the hook flag and 9 the side override. Speaker and listener stay invalid
    // ids when they are not given.
    if (argumentCount >= 7)
        args.Object(speaker).Object(listener);
    if (argumentCount >= 8)
        args.Flag(hook);
    if (argumentCount == 9)
        args.Int(sideOverride);
    if (!args.Ok())
        return CameraPopFailed();
    // The codes are bytes: 'c' (99) asks for the automatic choice.
    const int32_t answer = PlayerDialogShot(char(type), char(size), char(sideOffset), height, reverse,
                                            speaker, listener, hook, sideOverride);
    // The command is tested before the push, so 257 leaves nothing on the stack and its answer is
    // dropped. 342 pushes the answer, and a failed push is reported as an error even though the
    // shot has already been requested.
    if (command == CMD_CAMERA_DIALOG_SHOT_RESULT && vm.PushInteger(answer) == 0)
        return VM_ERROR_PUSH_FAILED;
    return 0;
}

// 323: (object first, object second, float time, int wait).
int32_t ExecuteCommandCameraLookAtObjects(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    uint32_t first = kInvalidObjectId;
    uint32_t second = kInvalidObjectId;
    float time = 0.0f;
    bool wait = false;
    if (!CameraArguments(*commands.GetVirtualMachine())
             .Object(first)
             .Object(second)
             .Float(time)
             .Flag(wait)
             .Ok())
        return CameraPopFailed();
    // The two ids are handed over in script order and unchecked, so which object is first or
    // second is for the caller to decide.
    if (CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera())
        camera->LookAtObjects(first, second, time, wait);
    return 0;
}

// 253: (string model, string animation, float field of view, int loop, int hold wait). The campaign hands
// the camera to the animated camera model; outside a cutscene it does nothing.
int32_t ExecuteCommandCameraPlayAnimation(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CQorString model;
    CQorString animation;
    float fieldOfView = 0.0f;
    bool loop = false;
    bool holdWait = false;
    if (!CameraArguments(*commands.GetVirtualMachine())
             .String(model)
             .String(animation)
             .Float(fieldOfView)
             .Flag(loop)
             .Flag(holdWait)
             .Ok())
        return CameraPopFailed();
    // Needs the campaign itself, not its camera, so it repeats the depth test of
    // ScriptCutsceneCamera the other way round: above 0 acts, 0 or less does nothing. The flags go
    // back to plain 1 or 0, whatever nonzero value the script passed.
    ICampaign* campaign = GameObjectServices::GetCampaign();
    if (campaign != nullptr && campaign->GetCutsceneDepth() > 0)
        campaign->CutsceneCameraAnimation(model, animation, fieldOfView, loop ? 1 : 0, holdWait ? 1 : 0);
    return 0;
}

// 352, 354, 355, 356 and 357: the camera's queries, with their defaults outside a cutscene.
int32_t ExecuteCommandCameraQuery(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    // May be null, and that is no reason to return early: a query owes the script a value, so
    // every branch below pushes either the camera's answer or a default of the same type.
    const CBehaviorCutsceneCamera* camera = ScriptCutsceneCamera();
    int pushed = 0;
    switch (command)
    {
    case CMD_GET_DIALOG_SHOT_SIDE:
        pushed = vm.PushInteger(camera != nullptr ? camera->GetRelativeSide() : 0);
        break;
    case CMD_GET_CONVERSATION_SPEAKER:
        pushed = vm.PushObject(camera != nullptr ? camera->GetConversationSpeaker() : kInvalidObjectId);
        break;
    case CMD_GET_CONVERSATION_LISTENER:
        pushed = vm.PushObject(camera != nullptr ? camera->GetConversationListener() : kInvalidObjectId);
        break;
    case CMD_GET_CUTSCENE_CAMERA_POSITION:
        pushed = vm.PushVector(camera != nullptr ? camera->GetPosition() : Vector());
        break;
    // Takes 357, the forward vector. A further query routed here without its own case would be
    // answered with this vector, whatever type the script expects.
    default:
        pushed = vm.PushVector(camera != nullptr ? camera->GetForward() : Vector());
        break;
    }
    // The push functions return 0 on failure, while a handler returns 0 on success, so the result
    // is turned round here.
    return pushed != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

} // namespace

// Registers every camera id with its handler. Several ids share one, and the shared handlers let
// their last branch catch whatever id is not named: 242 in ExecuteCommandCameraTimedAmount, 238 in
// ExecuteCommandCameraStop, 357 in ExecuteCommandCameraQuery. An id added to one of these
// therefore needs its own branch, or it acts as that last command.
void InstallCameraCommands(CScriptCommandTable& table)
{
    table.Install(CMD_CAMERA_LOOK_AT_POINT, "CameraLookAtPoint", ExecuteCommandCameraLookAtPoint);
    table.Install(CMD_CAMERA_LOOK_AT_OBJECT, "CameraLookAtObject", ExecuteCommandCameraLookAtObject);
    table.Install(CMD_CAMERA_MOVE_TO_POINT, "CameraMoveToPoint", ExecuteCommandCameraMoveToPoint);
    table.Install(CMD_CAMERA_MOVE_TO_OBJECT, "CameraMoveToObject", ExecuteCommandCameraMoveToObject);
    table.Install(CMD_CAMERA_DRIFT_FROM_POINT, "CameraDriftFromPoint", ExecuteCommandCameraOrbit);
    table.Install(CMD_CAMERA_DRIFT_FROM_OBJECT, "CameraDriftFromObject", ExecuteCommandCameraOrbit);
    table.Install(CMD_CAMERA_MOVE_ALONG_LOCAL_X, "CameraMoveAlongLocalX", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_MOVE_ALONG_LOCAL_Z, "CameraMoveAlongLocalZ", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_MOVE_VERTICAL, "CameraMoveVertical", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_TURN_HEADING, "CameraTurnHeading", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_TURN_PITCH, "CameraTurnPitch", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_TURN_ROLL, "CameraTurnRoll", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_CHANGE_FIELD_OF_VIEW, "CameraChangeFieldOfView",
                  ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_STOP_MOTIONS, "CameraStopMotions", ExecuteCommandCameraStop);
    table.Install(CMD_CAMERA_STOP_DRIFT, "CameraStopDrift", ExecuteCommandCameraStop);
    // Reaches the final else of ExecuteCommandCameraStop, so a reset stops the motions and does
    // nothing further in this handler.
    table.Install(CMD_CAMERA_RESET, "CameraReset", ExecuteCommandCameraStop);
    table.Install(CMD_CAMERA_SET_FIELD_OF_VIEW, "CameraSetFieldOfView", ExecuteCommandCameraTimedAmount);
    table.Install(CMD_CAMERA_FACE_DIRECTION, "CameraFaceDirection", ExecuteCommandCameraSetDirection);
    table.Install(CMD_CAMERA_MOVE_TO_WAYPOINT, "CameraMoveToWaypoint", ExecuteCommandCameraWaypoint);
    table.Install(CMD_CAMERA_PLAY_ANIMATION, "CameraPlayAnimation", ExecuteCommandCameraPlayAnimation);
    table.Install(CMD_CAMERA_DIALOG_SHOT, "CameraDialogShot", ExecuteCommandCameraDialogShot);
    table.Install(CMD_CAMERA_FRAME_TWO_OBJECTS, "CameraFrameTwoObjects", ExecuteCommandCameraLookAtObjects);
    table.Install(CMD_CAMERA_DIALOG_SHOT_RESULT, "CameraDialogShotResult", ExecuteCommandCameraDialogShot);
    table.Install(CMD_GET_DIALOG_SHOT_SIDE, "GetDialogShotSide", ExecuteCommandCameraQuery);
    table.Install(CMD_GET_CONVERSATION_SPEAKER, "GetConversationSpeaker", ExecuteCommandCameraQuery);
    table.Install(CMD_GET_CONVERSATION_LISTENER, "GetConversationListener", ExecuteCommandCameraQuery);
    table.Install(CMD_GET_CUTSCENE_CAMERA_POSITION, "GetCutsceneCameraPosition", ExecuteCommandCameraQuery);
    table.Install(CMD_GET_CUTSCENE_CAMERA_FORWARD, "GetCutsceneCameraForward", ExecuteCommandCameraQuery);
}
