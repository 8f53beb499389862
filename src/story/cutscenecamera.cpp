/*
 * Moves, turns, aims and zooms the camera over time for cutscenes and conversations. A request
 * either takes effect at once, when its time is 0 or less, or fills a record and sets a bit in
 * m_nFlags; Update then advances the records whose bits are set and clears the bits of those that
 * run out. A motion started with `wait` also holds the wait owner's conversation busy until it
 * ends. Camera waypoints can be queued as shots, which Update releases one by one. Shake is taken
 * off before the motions of a frame and put back after them, so they work on the steady
 * orientation.
 */
#include "story/cutscenecamera.h"

#include "combat/cdfighter.h"
#include "creatures/creature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "render/guicursor.h"
#include "scene/camera.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"
#include "sound/qorsound.h"
#include "story/conversation.h"
#include "world/area.h"
#include "world/camerawaypoint.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// Pi / 180, for the one rotation here that is built from an axis and an angle in radians.
constexpr float kCutsceneDegreesToRadians = 0.017453292f;
// Characters are aimed at 1.5 above their feet.
constexpr float kCutsceneCreatureAimHeight = 1.5f;
constexpr float kCutsceneDefaultHeadRadius = 0.15f;
constexpr float kCutsceneHookLift = 0.025f;
// The head's collision volume among a fighter's shapes.
constexpr int32_t kCutsceneHeadShape = 10;
// Panels: the input-panic notice stops the camera; while any of the others is open the cursor is left alone.
constexpr int32_t kCutscenePanicPanel = 21;
constexpr int32_t kCutsceneCursorPanels[] = {7, 44, 81, 20, 87};

// Shared lookup for ids that may be unset or whose object may have left: the invalid id gives null
// without a search.
CGameObject* CutsceneFindObject(uint32_t id)
{
    return id == kInvalidObjectId ? nullptr : GameObjectServices::FindObject(id);
}

bool CutsceneHasPosition(CGameObject* object)
{
    return object != nullptr && object->GetPositional() != nullptr;
}

// The speed or rate and the acceleration that cover `amount` in `time`: constant, or accelerating through
// the first half and braking through the second.
void CutsceneProfile(float amount, float time, bool accelerate, float& speed, float& acceleration)
{
    // Moving 10 in 4 seconds with acceleration gives 10 / (16 * 0.25) = 2.5. The speed climbs to 5
    // at 2 seconds and falls back to 0 at 4, which covers 5 in each half. Without acceleration the
    // speed is a steady 2.5.
    if (accelerate)
    {
        speed = 0.0f;
        acceleration = amount / (time * time * 0.25f);
    }
    else
    {
        speed = amount / time;
        acceleration = 0.0f;
    }
}

} // namespace

// ---- The shot queue ---------------------------------------------------------------------------------------

CCutsceneShotQueue::CCutsceneShotQueue(CBehaviorCutsceneCamera* owner)
    : m_pOwner(owner), m_nCreationTime(GameObjectServices::Microseconds()), m_nNextTime(m_nCreationTime)
{
}

// Appends at the back, while Update takes from the front, so shots play in the order they were
// queued.
void CCutsceneShotQueue::Add(uint32_t waypointId, float time)
{
    Node node;
    node.m_nWaypointId = waypointId;
    node.m_fTime = time;
    m_Nodes.push_back(node);
}

// Applies at most one shot per call. The next-shot time starts out as the creation time, so the
// first shot queued is due at the next Update, and each shot's own time then sets how long the
// following one is held back.
void CCutsceneShotQueue::Update()
{
    const uint64_t now = GameObjectServices::Microseconds();
    if (now < m_nNextTime || m_Nodes.empty())
        return;
    // The node leaves the list before it is applied, so the shot may queue further shots.
    const Node node = m_Nodes.front();
    m_Nodes.pop_front();
    // Whole seconds only; a time that is not a number or beyond a day counts as 0 or a day.
    float seconds = std::isnan(node.m_fTime) ? 0.0f : std::trunc(node.m_fTime);
    // Clamped before the cast because converting a float outside the integer's range is undefined.
    // A time of 2.7 holds the next shot back for 2 seconds, though the shot itself is still given
    // 2.7.
    seconds = std::fmax(-86400.0f, std::fmin(seconds, 86400.0f));
    m_nNextTime = now + uint64_t(int64_t(seconds) * 1000000);
    if (m_pOwner != nullptr)
        m_pOwner->ApplyCameraWaypoint(node.m_nWaypointId, node.m_fTime, false, false);
}

// ---- Construction ----------------------------------------------------------------------------------------

CBehaviorCutsceneCamera::CBehaviorCutsceneCamera(ICamera* camera, uint32_t waitOwnerId)
    : CBehaviorCamera(camera != nullptr ? camera->GetGob() : nullptr)
{
    // Must come first: it sets m_pCamera, which the saved position and orientation below are read
    // from. Those two are stored only here, so Reinitialize leaves them at the values from
    // construction.
    ResetState(camera, waitOwnerId);
    m_Turn.m_bRelative = 1;
    m_pShotQueue = std::make_unique<CCutsceneShotQueue>(this);
    if (m_pCamera != nullptr)
    {
        m_vSavedPosition = m_pCamera->GetPosition();
        m_qSavedOrientation = m_pCamera->GetOrientation();
    }
}

// Puts back the field of view read by the last ResetState, so a zoom does not outlive this
// behavior. Position and orientation are left as they are.
CBehaviorCutsceneCamera::~CBehaviorCutsceneCamera()
{
    if (m_pCamera != nullptr && m_CameraGob)
        m_pCamera->SetFov(m_fDefaultFov);
}

// Shared by the constructor and Reinitialize. The move and field-of-view records are not cleared
// here, and need not be: Update reads a record only while its bit in m_nFlags is set, and starting
// a motion refills its record.
void CBehaviorCutsceneCamera::ResetState(ICamera* camera, uint32_t waitOwnerId)
{
    m_pCamera = camera;
    m_CameraGob.Assign(camera != nullptr ? camera->GetGob() : nullptr);
    // Also the value SetFieldOfView returns to when it is asked for -1 or less, so it has to be
    // read before any zoom starts.
    m_fDefaultFov = camera != nullptr ? camera->GetFov() : 0.0f;
    m_nMoveObject = m_nLookObject = m_nSecondLookObject = kInvalidObjectId;
    m_nFlags = 0;
    m_nPendingWaitBits = 0;
    m_nPendingWaitCount = 0;
    // The owner is kept by id and looked up at each use: the object may leave the game while the camera
    // still waits for it.
    m_nWaitOwner = CutsceneFindObject(waitOwnerId) != nullptr ? waitOwnerId : kInvalidObjectId;
    m_nShotCounter = kFirstShotCounter;
    m_Turn.m_fRemaining = m_Pitch.m_fRemaining = m_Roll.m_fRemaining = -1.0f;
    m_acShotCodes[0] = m_acShotCodes[1] = m_acShotCodes[2] = kDialogShotAuto;
    m_bLastReverse = 0;
    m_anPreviousPair[0] = m_anPreviousPair[1] = kInvalidObjectId;
    m_nRepeatCount = m_nSide = m_nRelativeSide = 0;
    m_nSideObject = kInvalidObjectId;
    m_fLookHeightOffset = 0.0f;
    m_nLookMode = 0;
    m_Right.m_bAccelerate = m_Forward.m_bAccelerate = m_Up.m_bAccelerate = 0;
    m_Turn.m_bAccelerate = m_Pitch.m_bAccelerate = m_Roll.m_bAccelerate = 0;
    m_bFocus = 0;
}

// Replacing the queue drops the shots still in it and restarts its clock, so a shot queued
// afterwards is due at once.
void CBehaviorCutsceneCamera::Reinitialize(ICamera* camera, uint32_t waitOwnerId)
{
    ResetState(camera, waitOwnerId);
    if (m_pShotQueue)
        m_pShotQueue = std::make_unique<CCutsceneShotQueue>(this);
}

CGameObject* CBehaviorCutsceneCamera::GetWaitOwner() const
{
    return CutsceneFindObject(m_nWaitOwner);
}

// An id that finds no object now is stored as invalid, so an object that appears under that id
// later does not become the owner by itself.
void CBehaviorCutsceneCamera::SetWaitOwner(uint32_t objectId)
{
    m_nWaitOwner = CutsceneFindObject(objectId) != nullptr ? objectId : kInvalidObjectId;
}

// ---- Waits -----------------------------------------------------------------------------------------------

void CBehaviorCutsceneCamera::BeginWait(uint32_t bit)
{
    // Without an owner no bit is recorded, so the motion still runs but nothing waits for it.
    CGameObject* owner = GetWaitOwner();
    if (owner == nullptr)
        return;
    // Restarting a motion that is still waited for ends the old wait first. Each bit is thus
    // counted once at most, and m_nPendingWaitCount stays equal to the number of bits set.
    if (m_nPendingWaitBits & bit)
        EndWait(bit);
    CGameObject_AI* ai = owner->GetAI();
    // Only an owner whose AI names that same object as the conversation owner is held busy; the
    // bit and the count are recorded either way.
    if (ai != nullptr && ai->GetConversationOwner() == owner->GetObjectId())
        ai->m_nConversationBusy++;
    m_nPendingWaitBits |= bit;
    m_nPendingWaitCount++;
}

// Motions call this when they end whether or not they were started with `wait`; the bit test turns
// the call into nothing for those that were not, and for repeated calls.
void CBehaviorCutsceneCamera::EndWait(uint32_t bit)
{
    CGameObject* owner = GetWaitOwner();
    if (owner == nullptr || (m_nPendingWaitBits & bit) == 0)
        return;
    if (CGameObject_AI* ai = owner->GetAI(); ai != nullptr && ai->m_nConversationBusy > 0)
        ai->m_nConversationBusy--;
    m_nPendingWaitBits &= ~bit;
    m_nPendingWaitCount--;
}

// ---- Stops -----------------------------------------------------------------------------------------------

void CBehaviorCutsceneCamera::StopLookAt(int32_t keepFocus)
{
    // The camera stays turned as it is; only the tracking ends. The look timing is shared with
    // SetOrientation, whose bit is not cleared here: with a duration of 0, Update takes such a
    // change as complete and sets its target orientation on the next frame.
    m_nFlags &= ~uint32_t(kCutsceneLookAtPoint | kCutsceneLookAtObject);
    m_fLookDuration = m_fLookElapsed = 0.0f;
    m_nMoveObject = m_nLookObject = m_nSecondLookObject = kInvalidObjectId;
    m_bFocus = keepFocus;
    m_fLookHeightOffset = 0.0f;
    m_nLookMode = 0;
}

// Clearing the bit is what ends the orbit, as it has no duration of its own to run out.
void CBehaviorCutsceneCamera::StopOrbit()
{
    m_fOrbitSpeed = 0.0f;
    m_nFlags &= ~uint32_t(kCutsceneOrbit);
}

// Freezes the camera where it stands: with no bits set, Update advances none of the records.
// Position, orientation and field of view keep their present values, so a half-finished zoom stays
// half finished.
void CBehaviorCutsceneCamera::StopAllMotions()
{
    m_nFlags = 0;
    m_fLookDuration = m_fLookElapsed = 0.0f;
    m_nMoveObject = m_nLookObject = m_nSecondLookObject = kInvalidObjectId;
    m_bFocus = 0;
    m_fLookHeightOffset = 0.0f;
    m_nLookMode = 0;
    m_Turn.m_bRelative = 1;
}

// ---- Aim points ------------------------------------------------------------------------------------------

Vector CBehaviorCutsceneCamera::GetAimPoint(CGameObject* object, CGameObject* second, float heightOffset)
{
    // Raises creatures only, since their position is at their feet; other objects are aimed at by
    // their plain position.
    auto raised = [](CGameObject* o)
    {
        Vector p = o->GetPositional()->GetPosition();
        if (o->AsCreature() != nullptr)
            p.z += kCutsceneCreatureAimHeight;
        return p;
    };
    // With two objects the point lies midway between their raised positions: a creature standing
    // at height 0 and a placed object at height 1 give (1.5 + 1) / 2 = 1.25. The second object
    // counts only when the first has a position as well.
    Vector point;
    if (CutsceneHasPosition(object) && CutsceneHasPosition(second))
        point = (raised(object) + raised(second)) * 0.5f;
    else if (CutsceneHasPosition(object))
        point = raised(object);
    point.z += heightOffset;
    return point;
}

// Reads the radius from the head shape of an active creature. Any gap on the way there, such as no
// fighter shapes, no head part or a part that is not a volume, falls back to 0.15, so callers get
// a usable value.
float CBehaviorCutsceneCamera::GetHeadRadius(CGameObject* object)
{
    CCreature* creature = object != nullptr ? object->AsCreature() : nullptr;
    if (creature == nullptr || !object->GetActiveBit() || creature->m_pFighterShapes == nullptr)
        return kCutsceneDefaultHeadRadius;
    Part* head = creature->m_pFighterShapes->GetPart(kCutsceneHeadShape);
    const CdVolume* volume = head != nullptr ? head->AsCdVolume() : nullptr;
    return volume != nullptr ? volume->GetScaledRadius() : kCutsceneDefaultHeadRadius;
}

// Takes the named node of the creature's model, which follows its animation, rather than a fixed
// height. If the object is no active creature, or its model lacks the node, the result is its
// position raised by 1.5.
Vector CBehaviorCutsceneCamera::GetHookPoint(CGameObject* object, bool useCameraHook)
{
    if (!CutsceneHasPosition(object))
        return Vector();
    if (object->AsCreature() != nullptr && object->GetActiveBit())
    {
        CAnimBase* anim = object->GetAnimBase();
        Gob* body = anim != nullptr ? anim->GetModel(0) : nullptr;
        Vector node;
        if (body != nullptr &&
            body->GetPartWorldTransform(useCameraHook ? "camerahook" : "headbone", &node, nullptr))
        {
            node.z += kCutsceneHookLift;
            return node;
        }
    }
    Vector p = object->GetPositional()->GetPosition();
    p.z += kCutsceneCreatureAimHeight;
    return p;
}

Vector CBehaviorCutsceneCamera::GetHeadPoint(CGameObject* object, bool useCameraHook)
{
    if (!CutsceneHasPosition(object))
        return Vector();
    if (object->AsCreature() != nullptr && object->GetActiveBit())
    {
        Vector p = GetHookPoint(object, useCameraHook);
        p.z -= GetHeadRadius(object);
        return p;
    }
    Vector p = object->GetPositional()->GetPosition();
    p.z += GetHeadRadius(object);
    return p;
}

// Only fills m_vLookPoint and m_qLookTarget; the callers decide whether to turn at once or blend
// towards the target. The result depends on where the camera stands, so it has to be computed
// again after a move.
void CBehaviorCutsceneCamera::ComputeLookOrientation(const Vector& point, int32_t mode)
{
    m_vLookPoint = point;
    const Vector d = point - GetPosition();
    const Quaternion present = m_pCamera != nullptr ? m_pCamera->GetOrientation() : Quaternion::Identity;
    Vector unit;
    switch (mode)
    {
    // Mode 0 aims fully with the world's Z axis as up. Mode 1 changes the heading and keeps the
    // camera's pitch, mode 2 the reverse, and other values set both. All but mode 0 build the
    // result from Euler angles with a roll of 0, so a rolled camera is levelled.
    case 0:
        ComputeLookAtOrientation(m_qLookTarget, d, Vector::ZAxis);
        break;
    case 1:
        Quaternion::FromEulerDegrees(m_qLookTarget, Vector::GetHeading(Vector::Normalized(unit, d)),
                                     Quaternion::GetPitch(present), 0.0f);
        break;
    case 2:
        // The camera looks along its negative Z axis, so an orientation of pitch 0 looks straight
        // down and a level one has pitch 90. A level direction, pitch 0, therefore needs the 90
        // added; mode 1 reads its pitch from the camera and needs none.
        Quaternion::FromEulerDegrees(m_qLookTarget, Quaternion::GetHeading(present),
                                     Vector::GetPitch(d) + 90.0f, 0.0f);
        break;
    default:
        Quaternion::FromEulerDegrees(m_qLookTarget, Vector::GetHeading(d), Vector::GetPitch(d) + 90.0f, 0.0f);
        break;
    }
}

// ---- Queries ---------------------------------------------------------------------------------------------

Vector CBehaviorCutsceneCamera::GetPosition() const
{
    return m_pCamera != nullptr ? m_pCamera->GetPosition() : Vector();
}

Vector CBehaviorCutsceneCamera::GetForward() const
{
    return m_pCamera != nullptr ? m_pCamera->GetForward() : Vector();
}

// The speaker comes from the conversation held by the wait owner's AI. An owner that has gone, has
// no AI or is in no conversation gives the invalid id.
uint32_t CBehaviorCutsceneCamera::GetConversationSpeaker() const
{
    CGameObject* owner = GetWaitOwner();
    if (owner == nullptr)
        return kInvalidObjectId;
    CGameObject_AI* ai = owner->GetAI();
    CConversation* conversation = ai != nullptr ? ai->GetConversation() : nullptr;
    return conversation != nullptr ? conversation->m_nSpeakerId : kInvalidObjectId;
}

uint32_t CBehaviorCutsceneCamera::GetConversationListener() const
{
    CGameObject* owner = GetWaitOwner();
    if (owner == nullptr)
        return kInvalidObjectId;
    CGameObject_AI* ai = owner->GetAI();
    CConversation* conversation = ai != nullptr ? ai->GetConversation() : nullptr;
    return conversation != nullptr ? conversation->m_nListenerId : kInvalidObjectId;
}

// ---- Motions ---------------------------------------------------------------------------------------------

void CBehaviorCutsceneCamera::StartMove(CCutsceneMoveRecord& record, uint32_t bit, const Vector& target,
                                        float length, float time, bool wait, bool accelerate)
{
    // The way is fixed by start and target, but how far the camera gets is decided by `length` and
    // `time` alone, since nothing checks for arrival. That is why callers take a stop distance off
    // the length and leave the target as it is.
    record.m_vStart = GetPosition();
    record.m_vTarget = target;
    record.m_fRemaining = record.m_fTotal = time;
    record.m_bAccelerate = accelerate ? 1 : 0;
    CutsceneProfile(length, time, accelerate, record.m_fSpeed, record.m_fAcceleration);
    m_nFlags |= bit;
    if (wait)
        BeginWait(bit);
}

// The stop distance applies to timed moves; an immediate one goes to the point itself.
void CBehaviorCutsceneCamera::MoveToPoint(const Vector& point, float stopDistance, float time, bool wait,
                                          bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    if (time <= 0.0f)
    {
        m_pCamera->SetPosition(point);
        return;
    }
    // From 10 away with a stop distance of 2 the length is 8, or a speed of 2 over 4 seconds. From
    // 3 away with a stop distance of 5 it is -2, and the camera backs off until it is 5 away.
    const float length = Vector::Length(GetPosition() - point) - stopDistance;
    StartMove(m_MoveTo, kCutsceneMoveToPoint, point, length, time, wait, accelerate);
}

// Aims for where the object is at the call; if it walks on, the move does not follow. The result
// is false when the object has no position or there is no camera.
bool CBehaviorCutsceneCamera::MoveToObject(uint32_t objectId, float stopDistance, float time, bool wait,
                                           bool accelerate)
{
    m_nMoveObject = objectId;
    CGameObject* object = CutsceneFindObject(objectId);
    if (!CutsceneHasPosition(object) || m_pCamera == nullptr)
        return false;
    const Vector target = GetAimPoint(object, nullptr, 0.0f);
    // A running look-at without a look object reads this same field in Update, so it aims at the
    // new target from the next frame on.
    m_vLookPoint = target;
    if (time <= 0.0f)
    {
        m_pCamera->SetPosition(target);
        return true;
    }
    const float length = Vector::Length(GetPosition() - target) - stopDistance;
    StartMove(m_MoveTo, kCutsceneMoveToObject, target, length, time, wait, accelerate);
    return true;
}

// The axis is taken once, so turning the camera during the move does not bend its path. A negative
// distance moves left: the target then lies on that side and carries the sign, which is why the
// length is passed as an absolute value.
void CBehaviorCutsceneCamera::MoveRight(float distance, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    Vector axis;
    Quaternion::GetXAxis(m_pCamera->GetOrientation(), axis);
    Vector::Normalize(axis);
    const Vector target = GetPosition() + axis * distance;
    if (time <= 0.0f)
        m_pCamera->SetPosition(target);
    else
        StartMove(m_Right, kCutsceneMoveRight, target, std::fabs(distance), time, wait, accelerate);
}

void CBehaviorCutsceneCamera::MoveForward(float distance, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    Vector axis;
    Quaternion::GetZAxis(m_pCamera->GetOrientation(), axis);
    Vector::Normalize(axis);
    // Subtracted because the camera looks along its negative Z axis, so a positive distance moves
    // it the way it is looking.
    const Vector target = GetPosition() - axis * distance;
    if (time <= 0.0f)
        m_pCamera->SetPosition(target);
    else
        StartMove(m_Forward, kCutsceneMoveForward, target, std::fabs(distance), time, wait, accelerate);
}

void CBehaviorCutsceneCamera::MoveUp(float distance, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    // Up is the world's Z axis, not the camera's own, so a tilted camera still rises straight up.
    const Vector target = GetPosition() + Vector{0.0f, 0.0f, distance};
    if (time <= 0.0f)
        m_pCamera->SetPosition(target);
    else
        StartMove(m_Up, kCutsceneMoveUp, target, std::fabs(distance), time, wait, accelerate);
}

// Prepares both profiles, and AdvanceTurn picks one by m_bAccelerate. For 90 degrees in 2 seconds
// the steady rate is 45 and the acceleration 90, which peaks at 90 degrees per second after 1
// second. The time must be above 0; the callers handle 0 and less themselves. The current rate has
// to start at 0, or acceleration would build on what the last motion left behind.
void CBehaviorCutsceneCamera::StartRate(CCutsceneTurnRecord& record, uint32_t bit, float amount, float time,
                                        bool wait, bool accelerate)
{
    record.m_fRemaining = record.m_fTotal = time;
    record.m_bAccelerate = accelerate ? 1 : 0;
    record.m_fCurrentRate = 0.0f;
    record.m_fRate = amount / time;
    record.m_fAcceleration = amount / (time * time * 0.25f);
    m_nFlags |= bit;
    if (wait)
        BeginWait(bit);
}

void CBehaviorCutsceneCamera::Turn(float degrees, float time, bool wait, bool relative, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    if (time <= 0.0f)
    {
        // Relative turns go round the camera's own up axis, others round the world's vertical,
        // which keeps the horizon level.
        const Vector axis = relative ? m_pCamera->GetUp() : Vector::ZAxis;
        m_pCamera->SetOrientation(Quaternion::FromAxisAngle(axis, degrees * kCutsceneDegreesToRadians) *
                                  m_pCamera->GetOrientation());
        return;
    }
    m_Turn.m_bRelative = relative ? 1 : 0;
    // The timed turn steps about the same axis the other way round: kept as scripts were written for it.
    StartRate(m_Turn, kCutsceneTurn, -degrees, time, wait, accelerate);
}

void CBehaviorCutsceneCamera::Pitch(float degrees, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    if (time <= 0.0f)
    {
        const Quaternion present = m_pCamera->GetOrientation();
        Quaternion step;
        // The step is built in the camera's present frame, so it pitches about the camera's own
        // axis whatever its heading, and is then multiplied in front of the orientation it was
        // built from.
        Quaternion::FromEulerDegreesInFrame(step, present, 0.0f, degrees, 0.0f);
        m_pCamera->SetOrientation(step * present);
        return;
    }
    StartRate(m_Pitch, kCutscenePitch, degrees, time, wait, accelerate);
}

void CBehaviorCutsceneCamera::Roll(float degrees, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    if (time <= 0.0f)
    {
        const Quaternion present = m_pCamera->GetOrientation();
        Quaternion step;
        Quaternion::FromEulerDegreesInFrame(step, present, 0.0f, 0.0f, degrees);
        m_pCamera->SetOrientation(step * present);
        return;
    }
    StartRate(m_Roll, kCutsceneRoll, degrees, time, wait, accelerate);
}

// Uses the same start, target and timing fields as the look-ats, so starting one of them replaces
// the timing of the other. Unlike a look-at, it lets go of the camera once the target is reached.
void CBehaviorCutsceneCamera::SetOrientation(const Quaternion& orientation, float time, bool wait)
{
    if (m_pCamera == nullptr)
        return;
    if (time <= 0.0f)
    {
        m_pCamera->SetOrientation(orientation);
        return;
    }
    m_fLookDuration = time;
    m_fLookElapsed = 0.0f;
    m_qLookStart = m_pCamera->GetOrientation();
    m_qLookTarget = orientation;
    m_nFlags |= kCutsceneSetOrientation;
    if (wait)
        BeginWait(kCutsceneSetOrientation);
}

// The sign is reversed: a positive amount narrows the view, so 10 takes a field of view of 60 to
// 50.
void CBehaviorCutsceneCamera::ChangeFieldOfView(float amount, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    if (time <= 0.0f)
    {
        m_pCamera->SetFov(m_pCamera->GetFov() - amount);
        // Lets a timed change that is still running expire on the next Update, before it can alter
        // the value just set.
        m_Fov.m_fRemaining = 0.0f;
        return;
    }
    StartRate(m_Fov, kCutsceneChangeFov, -amount, time, wait, accelerate);
}

void CBehaviorCutsceneCamera::SetFieldOfView(float degrees, float time, bool wait, bool accelerate)
{
    if (m_pCamera == nullptr)
        return;
    // Values of -1 and below ask for the default field of view.
    if (degrees <= -1.0f)
        degrees = m_fDefaultFov;
    if (time <= 0.0f)
    {
        m_pCamera->SetFov(degrees);
        m_Fov.m_fRemaining = 0.0f;
        return;
    }
    // Turned into a difference, since the record holds a rate: going from 60 to 40 in 2 seconds is
    // -20, or -10 degrees per second.
    StartRate(m_Fov, kCutsceneSetFov, degrees - m_pCamera->GetFov(), time, wait, accelerate);
}

// The caller must have checked the camera and filled m_qLookTarget and m_vLookPoint. The bit is
// set for an immediate look too, because Update goes on tracking until the look-at is stopped.
void CBehaviorCutsceneCamera::StartLook(uint32_t bit, float time, bool wait)
{
    if (time <= 0.0f)
    {
        m_pCamera->SetOrientation(m_qLookTarget);
    }
    else
    {
        m_fLookDuration = time;
        m_fLookElapsed = 0.0f;
        m_qLookStart = m_pCamera->GetOrientation();
        if (wait)
            BeginWait(bit);
    }
    m_nFlags |= bit;
    // The scene's focus goes to the look point as well and stays there after the turn is done;
    // StopAllMotions, or StopLookAt with 0, hands it back to the gob nearest the camera.
    m_vFocusPoint = m_vLookPoint;
    m_bFocus = 1;
}

void CBehaviorCutsceneCamera::LookAtPoint(const Vector& point, float time, bool wait)
{
    if (m_pCamera == nullptr)
        return;
    m_vLookPoint = point;
    ComputeLookAtOrientation(m_qLookTarget, point - GetPosition(), Vector::ZAxis);
    StartLook(kCutsceneLookAtPoint, time, wait);
}

bool CBehaviorCutsceneCamera::LookAtObject(uint32_t objectId, float time, float heightOffset, int32_t mode,
                                           bool wait)
{
    // Stored before the lookup: a look-at already running takes them even when this one fails.
    m_nLookObject = objectId;
    m_nSecondLookObject = kInvalidObjectId;
    m_fLookHeightOffset = heightOffset;
    m_nLookMode = mode;
    CGameObject* object = CutsceneFindObject(objectId);
    if (!CutsceneHasPosition(object) || m_pCamera == nullptr)
        return false;
    ComputeLookOrientation(GetAimPoint(object, nullptr, heightOffset), mode);
    StartLook(kCutsceneLookAtObject, time, wait);
    return true;
}

// Aims at the midpoint of the two. Both need a position at the start, or nothing is started and
// the result is false; the ids are stored even so.
bool CBehaviorCutsceneCamera::LookAtObjects(uint32_t firstId, uint32_t secondId, float time, bool wait)
{
    m_nLookObject = firstId;
    m_nSecondLookObject = secondId;
    m_fLookHeightOffset = 0.0f;
    m_nLookMode = 0;
    CGameObject* first = CutsceneFindObject(firstId);
    CGameObject* second = CutsceneFindObject(secondId);
    if (!CutsceneHasPosition(first) || !CutsceneHasPosition(second) || m_pCamera == nullptr)
        return false;
    ComputeLookOrientation(GetAimPoint(first, second, 0.0f), 0);
    StartLook(kCutsceneLookAtObject, time, wait);
    return true;
}

// The step is a velocity at right angles to the line from the centre, and always horizontal, so
// the camera keeps its height. A camera due east of the centre moves along the north-south line.
// Its length is the orbit speed in units per second, so the same speed takes longer to go round a
// wider circle.
void CBehaviorCutsceneCamera::ComputeOrbitStep()
{
    Vector away = GetPosition() - m_vOrbitCentre;
    Vector::Normalize(away);
    Vector side;
    Vector::Cross(side, away, Vector::ZAxis);
    Vector::Normalize(side);
    m_vOrbitStep = side * m_fOrbitSpeed;
}

void CBehaviorCutsceneCamera::OrbitPoint(const Vector& centre, float speed)
{
    m_vOrbitCentre = centre;
    m_fOrbitSpeed = speed;
    // Needed before the first frame, because Update applies the stored step and only then computes
    // the next one.
    ComputeOrbitStep();
    m_nFlags |= kCutsceneOrbit;
}

// The centre is the object's position at the call and does not follow it. Storing the look object
// does not turn the camera by itself, but a look-at that is already running takes it over.
void CBehaviorCutsceneCamera::OrbitObject(uint32_t objectId, float speed)
{
    m_nLookObject = objectId;
    m_nSecondLookObject = kInvalidObjectId;
    m_fLookHeightOffset = 0.0f;
    m_nLookMode = 0;
    CGameObject* object = CutsceneFindObject(objectId);
    if (CutsceneHasPosition(object))
        OrbitPoint(object->GetPositional()->GetPosition(), speed);
}

// With `queue` set the shot is only stored, and the shot queue calls back here with it cleared
// when the time comes. The steps below depend on their order: StopAllMotions clears m_nFlags, so
// it has to run before the move, the turn and the zoom set their bits. None of the three is waited
// for.
void CBehaviorCutsceneCamera::ApplyCameraWaypoint(uint32_t waypointId, float time, bool queue,
                                                  bool accelerate)
{
    if (queue)
    {
        if (m_pShotQueue)
            m_pShotQueue->Add(waypointId, time);
        return;
    }
    // Taken off first so that the timed turn below starts from the steady orientation and not from
    // a shaken one.
    RemoveShake();
    CGameObject* object = CutsceneFindObject(waypointId);
    CCameraWaypoint* waypoint = object != nullptr ? object->AsCameraWaypoint() : nullptr;
    if (waypoint != nullptr && m_pCamera != nullptr)
    {
        StopLookAt(0);
        StopAllMotions();
        if (g_pSound != nullptr)
            g_pSound->SetMicDistance(waypoint->m_fMicDistance);
        MoveToPoint(waypoint->GetPositional()->GetPosition(), 0.0f, time, false, accelerate);
        Vector facing;
        // A waypoint stores its facing as a direction vector, which becomes heading and pitch with
        // the same 90 degrees added as in ComputeLookOrientation.
        Vector::Normalized(facing, waypoint->GetPositional()->GetOrientation());
        Quaternion orientation;
        Quaternion::FromEulerDegrees(orientation, Vector::GetHeading(facing),
                                     Vector::GetPitch(facing) + 90.0f, 0.0f);
        SetOrientation(orientation, time, false);
        // A waypoint stored without a field of view reads 0: the shot keeps the camera's own rather than
        // collapse the projection.
        if (waypoint->m_fFieldOfView > 0.0f && waypoint->m_fFieldOfView != m_pCamera->GetFov())
            SetFieldOfView(waypoint->m_fFieldOfView, time, false, accelerate);
    }
    ApplyShake();
    m_nSide = m_nRelativeSide = 0;
    m_nSideObject = kInvalidObjectId;
}

// ---- The frame -------------------------------------------------------------------------------------------

float CBehaviorCutsceneCamera::ShakeHeading() const
{
    return GetShakeHeadingOffset();
}

float CBehaviorCutsceneCamera::ShakePitch() const
{
    return GetShakePitchOffset();
}

// Turns the camera back by the offsets ApplyShake used. The offsets must not change between the
// two, so Update steps the shake only after this call and before the next ApplyShake. The zero
// times matter: an immediate turn or pitch changes the orientation without touching the timed
// records.
void CBehaviorCutsceneCamera::RemoveShake()
{
    if (ShakePitch() != 0.0f || ShakeHeading() != 0.0f)
    {
        Turn(ShakeHeading(), 0.0f, false, true, false);
        Pitch(-ShakePitch(), 0.0f, false, false);
    }
}

void CBehaviorCutsceneCamera::ApplyShake()
{
    if (ShakePitch() != 0.0f || ShakeHeading() != 0.0f)
    {
        Turn(-ShakeHeading(), 0.0f, false, true, false);
        Pitch(ShakePitch(), 0.0f, false, false);
    }
}

// Runs each frame to keep the cursor hidden and centred. It stands back while the game is paused,
// in a cutscene or showing one of the listed panels; without a GUI manager the panel test is
// skipped.
void CBehaviorCutsceneCamera::RecentreCursor()
{
    IApplication* application = GameObjectServices::GetApplication();
    if (application != nullptr && application->IsPaused())
        return;
    if (GameObjectServices::InCutscene())
        return;
    if (CGuiPanelManager* gui = GameObjectServices::GetGuiManager())
    {
        for (const int32_t panel : kCutsceneCursorPanels)
        {
            if (gui->IsPanelOpen(panel))
                return;
        }
    }
    HideGuiCursor();
    CentreGuiCursor();
}

void CBehaviorCutsceneCamera::AdvanceMove(CCutsceneMoveRecord& record, uint32_t bit, Vector& displacement,
                                          bool axisRecord)
{
    // The frame time has already been taken off the remaining time.
    if (record.m_fRemaining <= 0.0f)
    {
        // Ends where it stands: the camera is not snapped to the target.
        EndWait(bit);
        m_nFlags &= ~bit;
        record.m_fRemaining = 0.0f;
        if (axisRecord)
        {
            record.m_fSpeed = 0.0f;
            record.m_bAccelerate = 0;
        }
        return;
    }
    // Taken from the fixed start, not from where the camera is now, so several moves running
    // together add up without bending each other. The sum is a velocity, which Update multiplies
    // by the frame time once.
    Vector direction = record.m_vTarget - record.m_vStart;
    Vector::Normalize(direction);
    displacement += direction * record.m_fSpeed;
}

// Counts the time down and returns whether the caller should turn the camera this frame. The frame
// in which the time runs out makes no step: 1 second at 0.25 per frame gives three steps, and the
// fourth frame only ends the motion.
bool CBehaviorCutsceneCamera::AdvanceTurn(CCutsceneTurnRecord& record, uint32_t bit, float dt)
{
    record.m_fRemaining -= dt;
    if (record.m_fRemaining <= 0.0f)
    {
        EndWait(bit);
        m_nFlags &= ~bit;
        record.m_fRemaining = 0.0f;
        record.m_fRate = 0.0f;
        record.m_bAccelerate = 0;
        // The record type is shared with pitch and roll, but only the turn reads this flag; it
        // goes back to relative, its value at construction.
        if (&record == &m_Turn)
            record.m_bRelative = 1;
        return false;
    }
    // Speeds up while at least half the time remains and slows down after that, so the rate
    // returns to about 0 at the end.
    if (record.m_bAccelerate == 0)
        record.m_fCurrentRate = record.m_fRate;
    else if (record.m_fRemaining >= record.m_fTotal * 0.5f)
        record.m_fCurrentRate += dt * record.m_fAcceleration;
    else
        record.m_fCurrentRate -= dt * record.m_fAcceleration;
    return true;
}

// Expects a camera, which Update has checked. While a look-at holds the focus it is placed on the
// ground below the look point; otherwise it follows the gob nearest the camera. If there is none,
// the scene keeps its last focus.
void CBehaviorCutsceneCamera::UpdateFocus()
{
    IScene* scene = m_pCamera->GetScene();
    if (scene == nullptr)
        return;
    if (m_bFocus != 0)
    {
        if (CArea* area = GameObjectServices::GetActiveArea())
            m_vFocusPoint.z = area->GetHeightAtPoint(m_vFocusPoint, 0, 0);
        scene->SetFocusPosition(m_vFocusPoint.x, m_vFocusPoint.y, m_vFocusPoint.z);
        return;
    }
    if (ISceneGob* nearest = scene->FindNearestGob(m_pCamera->GetGob()))
    {
        const Vector p = nearest->GetPosition();
        scene->SetFocusPosition(p.x, p.y, p.z);
    }
}

// Advances everything by `dt` seconds. The order matters: shake off, then position, then
// orientation, then look-ats, which aim from the new position, then the field of view, and last
// the queued shots and the shake. The result is false on every path.
bool CBehaviorCutsceneCamera::Update(float dt)
{
    if (m_pCamera == nullptr)
        return false;
    // While this panel is open nothing is counted down, so the motions carry on from the same
    // point once it closes.
    if (CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
        gui != nullptr && gui->IsPanelOpen(kCutscenePanicPanel))
        return false;
    RecentreCursor();
    RemoveShake();

    // Moves: the move-to record, then the camera's right, forward and up records.
    Vector displacement;
    if (m_nFlags & (kCutsceneMoveToPoint | kCutsceneMoveToObject))
    {
        m_MoveTo.m_fRemaining -= dt;
        // The speed is brought up to date before AdvanceMove uses it: up during the first half of
        // the time, down during the second. In the frame that ends the move it is left alone.
        if (m_MoveTo.m_fRemaining > 0.0f && m_MoveTo.m_bAccelerate != 0)
            m_MoveTo.m_fSpeed +=
                (m_MoveTo.m_fRemaining >= m_MoveTo.m_fTotal * 0.5f ? dt : -dt) * m_MoveTo.m_fAcceleration;
        AdvanceMove(m_MoveTo,
                    (m_nFlags & kCutsceneMoveToPoint) ? kCutsceneMoveToPoint : kCutsceneMoveToObject,
                    displacement, false);
    }
    struct AxisMove
    {
        CCutsceneMoveRecord* record;
        uint32_t bit;
    } const axisMoves[] = {
        {&m_Right, kCutsceneMoveRight}, {&m_Forward, kCutsceneMoveForward}, {&m_Up, kCutsceneMoveUp}};
    // These three have separate records, so they can run together and alongside the move-to; their
    // velocities add up.
    for (const AxisMove& move : axisMoves)
    {
        if ((m_nFlags & move.bit) == 0)
            continue;
        CCutsceneMoveRecord& record = *move.record;
        record.m_fRemaining -= dt;
        if (record.m_fRemaining > 0.0f && record.m_bAccelerate != 0)
            record.m_fSpeed +=
                (record.m_fRemaining >= record.m_fTotal * 0.5f ? dt : -dt) * record.m_fAcceleration;
        AdvanceMove(record, move.bit, displacement, true);
    }

    // The orbit step used now was computed from last frame's position.
    if (m_nFlags & kCutsceneOrbit)
    {
        displacement += m_vOrbitStep;
        ComputeOrbitStep();
    }
    // One write for all the moves. It has to come before the look-ats below, or they would aim
    // from last frame's position and trail behind a moving camera.
    m_pCamera->SetPosition(GetPosition() + displacement * dt);
    UpdateFocus();

    // Turn, pitch and roll.
    if ((m_nFlags & kCutsceneTurn) && AdvanceTurn(m_Turn, kCutsceneTurn, dt))
    {
        Quaternion frame = m_pCamera->GetOrientation();
        // For a turn that is not relative, a level frame stands in for the camera's own. Pitch 90
        // is level, so its up axis is the world's vertical, the same axis the immediate turn uses.
        if (m_Turn.m_bRelative == 0)
            Quaternion::FromEulerDegrees(frame, 0.0f, 90.0f, 0.0f);
        Quaternion step;
        Quaternion::FromEulerDegreesInFrame(step, frame, dt * m_Turn.m_fCurrentRate, 0.0f, 0.0f);
        m_pCamera->SetOrientation(step * m_pCamera->GetOrientation());
    }
    // Reads the orientation again after the turn, as the roll does after the pitch, so the three
    // build on each other within one frame.
    if ((m_nFlags & kCutscenePitch) && AdvanceTurn(m_Pitch, kCutscenePitch, dt))
    {
        const Quaternion present = m_pCamera->GetOrientation();
        Quaternion step;
        Quaternion::FromEulerDegreesInFrame(step, present, 0.0f, dt * m_Pitch.m_fCurrentRate, 0.0f);
        m_pCamera->SetOrientation(step * present);
    }
    if ((m_nFlags & kCutsceneRoll) && AdvanceTurn(m_Roll, kCutsceneRoll, dt))
    {
        const Quaternion present = m_pCamera->GetOrientation();
        Quaternion step;
        Quaternion::FromEulerDegreesInFrame(step, present, 0.0f, 0.0f, dt * m_Roll.m_fCurrentRate);
        m_pCamera->SetOrientation(step * present);
    }

    // A timed orientation change.
    if (m_nFlags & kCutsceneSetOrientation)
    {
        m_fLookElapsed = std::fmin(m_fLookElapsed + dt, m_fLookDuration);
        const float t = m_fLookDuration > 0.0f ? m_fLookElapsed / m_fLookDuration : 1.0f;
        Quaternion q;
        m_pCamera->SetOrientation(Quaternion::Slerp(q, m_qLookStart, m_qLookTarget, t));
        // The bit is cleared on arrival, so later turns are free to change the orientation.
        if (t >= 1.0f)
        {
            EndWait(kCutsceneSetOrientation);
            m_nFlags &= ~uint32_t(kCutsceneSetOrientation);
        }
    }

    // Look-ats keep tracking after they have reached their target.
    if (m_nFlags & (kCutsceneLookAtPoint | kCutsceneLookAtObject))
    {
        m_fLookElapsed = std::fmin(m_fLookElapsed + dt, m_fLookDuration);
        if (m_nLookObject != kInvalidObjectId)
        {
            // A look object that has gone aims at (0, 0, height offset): kept as it is, scripts look away
            // from a character that leaves by stopping the look-at.
            m_vLookPoint = GetAimPoint(CutsceneFindObject(m_nLookObject),
                                       CutsceneFindObject(m_nSecondLookObject), m_fLookHeightOffset);
        }
        // Computed anew each frame, since the object, the camera or both may have moved.
        ComputeLookOrientation(m_vLookPoint, m_nLookMode);
        const float t = m_fLookDuration > 0.0f ? m_fLookElapsed / m_fLookDuration : 1.0f;
        // Blends from the fixed start to a target that may still be moving, by the share of time
        // passed: 0.5 of 2 seconds gives 0.25. The turn thus arrives on time however far the
        // target has gone.
        if (t < 1.0f)
        {
            Quaternion q;
            m_pCamera->SetOrientation(Quaternion::Slerp(q, m_qLookStart, m_qLookTarget, t));
        }
        else
        {
            m_pCamera->SetOrientation(m_qLookTarget);
            // Reached on each frame after arrival too; EndWait does nothing once its bit has been
            // cleared. The motion bit stays set, which keeps the tracking going.
            EndWait((m_nFlags & kCutsceneLookAtPoint) ? kCutsceneLookAtPoint : kCutsceneLookAtObject);
        }
    }

    // The field of view still changes in the frame in which its time reaches exactly 0.
    if (m_nFlags & (kCutsceneChangeFov | kCutsceneSetFov))
    {
        m_Fov.m_fRemaining -= dt;
        if (m_Fov.m_fRemaining < 0.0f)
        {
            m_Fov.m_fRemaining = 0.0f;
            m_Fov.m_fRate = 0.0f;
            // Both kinds of change share the m_Fov record, so when it runs out both bits and both
            // waits are ended, whichever was started.
            EndWait(kCutsceneChangeFov);
            EndWait(kCutsceneSetFov);
            m_nFlags &= ~uint32_t(kCutsceneChangeFov | kCutsceneSetFov);
        }
        else
        {
            if (m_Fov.m_bAccelerate == 0)
                m_Fov.m_fCurrentRate = m_Fov.m_fRate;
            else if (m_Fov.m_fRemaining >= m_Fov.m_fTotal * 0.5f)
                m_Fov.m_fCurrentRate += dt * m_Fov.m_fAcceleration;
            else
                m_Fov.m_fCurrentRate -= dt * m_Fov.m_fAcceleration;
            m_pCamera->SetFov(m_pCamera->GetFov() + dt * m_Fov.m_fCurrentRate);
        }
    }

    // Comes after the motions, so a timed shot released here makes its first step on the next
    // frame.
    if (m_pShotQueue)
        m_pShotQueue->Update();
    // The only point in the frame where the offsets may change: the old ones have been taken off
    // and the new ones are not yet on.
    AdvanceShake(dt);
    ApplyShake();
    return false;
}

void CBehaviorCutsceneCamera::AdvanceShake(float dt)
{
    UpdateShake(dt);
}
