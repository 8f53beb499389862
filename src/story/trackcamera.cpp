/*
 * Moves the camera in two ways: along a track at a set distance from its target, or in eased steps
 * from where it stands to a destination. The track camera needs SetTrack before Update has any
 * effect; each frame it then finds the target point, moves the camera and aims it last, from the
 * new place. The transition works out its duration and travel once in Start and spends them in
 * Update through EaseStep. Start reads the flag that Begin sets, so Begin must come first for the
 * flag to affect the track and duration, and Stop clears it again.
 */
#include "story/trackcamera.h"

#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "render/guicursor.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "story/beziertrack.h"
#include "story/camerabehaviormanager.h"
#include "world/room.h"

#include <cmath>

namespace
{

// The world position of a gob's "camerahook" node, else of the gob.
Vector TrackHookOf(const Gob& gob)
{
    Vector hook;
    if (!gob.GetPartWorldTransform("camerahook", &hook, nullptr))
        hook = gob.GetPosition();
    return hook;
}

// The heading and pitch of a camera at `from` that looks at `at` (90 is level).
void AimAngles(const Vector& from, const Vector& at, float& heading, float& pitch)
{
    // This points from the target back to the camera, hence the half turn added to the heading and
    // the subtraction for the pitch: a direction pitch of 8, with the camera above the target,
    // gives 82, which looks down.
    Vector direction = from - at;
    Vector::Normalize(direction);
    heading = Vector::GetHeading(direction) + 180.0f;
    pitch = 90.0f - Vector::GetPitch(direction);
}

void FocusSceneOn(const Gob* target, const Vector& fallback)
{
    if (target != nullptr && target->GetScene() != nullptr)
    {
        const Vector& p = target->GetPosition();
        target->GetScene()->SetFocusPosition(p.x, p.y, p.z);
        return;
    }
    (void)fallback;
}

} // namespace

// ---- The track camera
// --------------------------------------------------------------------------------------

CBehaviorTrackCamera::CBehaviorTrackCamera(Gob* camera, Gob* target, const ISceneGob* source)
    : CBehaviorCamera(camera), m_pSource(source)
{
    if (target != nullptr)
    {
        m_Target.Assign(target);
        AddGob(target);
    }
}

CBehaviorTrackCamera::~CBehaviorTrackCamera()
{
    m_Target.Release();
}

Vector CBehaviorTrackCamera::SetTrack(const CAreaCameraTrack* settings, Gob* camera, Gob* target)
{
    // Camera and target change only as a pair; if either is null, both present ones stay. The old
    // gob is removed before Assign, after which the reference no longer leads to it.
    if (camera != nullptr && target != nullptr)
    {
        if (Gob* old = m_Target.Get())
            RemoveGob(old);
        m_Target.Assign(target);
        AddGob(target);
        SetOwner(camera);
    }
    m_fDistanceToTarget = 0.0f;
    m_fHeading = 0.0f;
    m_fPitch = 0.0f;
    m_fFrameTime = 0.0f;
    m_pSettings = settings;
    m_pTrack = settings != nullptr ? settings->m_pTrack.get() : nullptr;
    if (m_pTrack == nullptr)
        return Vector();
    // FollowTrack falls back on this direction when camera and target project to the same point,
    // so it is brought up to date before the first frame.
    m_pTrack->UpdateOverallDirection();
    m_pTrack->SelectCurve(0);
    // A track of one point has no curve: there is nowhere on it to stand.
    if (m_pTrack->GetCurveCount() == 0)
        return Vector();
    if (m_pTrack->m_bStationary == 1)
        return m_pTrack->Evaluate(0, 0.0f);
    const Gob* owner = GetOwner();
    // The path offset is not included here; the transition's Start adds it to the destination it
    // is given. With no owner the search starts from the origin.
    return m_pTrack->FindClosestPoint(owner != nullptr ? owner->GetPosition() : Vector(), true);
}

bool CBehaviorTrackCamera::Update(float dt)
{
    if (m_pTrack == nullptr)
        return true;
    if (!CBehaviorCamera::Update(dt))
        return true;
    Gob* target = m_Target.Get();
    if (target == nullptr)
    {
        // The camera does not own this behaviour: clearing lets go of it.
        GetOwner()->SetController(nullptr, true);
        return true;
    }
    m_fFrameTime = dt;
    m_vTargetPoint = m_pSource != nullptr ? m_pSource->GetPosition() : TrackHookOf(*target);
    if (m_pTrack->GetCurveCount() > 0)
    {
        // FollowTrack has to see the target's own point. The step after it may replace that point
        // with the nearest one on the track, which then serves for aiming only.
        if (m_pTrack->m_bStationary == 0)
            FollowTrack();
        if (m_pTrack->m_nTargetType != 0)
            m_vTargetPoint = m_pTrack->FindClosestPoint(m_vTargetPoint, false);
    }
    Aim();
    return true;
}

void CBehaviorTrackCamera::FollowTrack()
{
    Gob* camera = GetOwner();
    if (camera == nullptr || m_pTrack == nullptr || m_pTrack->GetCurveCount() == 0)
        return;
    const Vector offset = m_pTrack->m_vPathOffset;
    const Vector p = m_pTrack->ClosestPointOnSpan(m_vTargetPoint);
    // The camera stands at a track point plus the offset, so the offset comes off before
    // projecting and goes back on when the camera is placed.
    const Vector d = m_pTrack->ClosestPointOnSpan(camera->GetPosition() - offset);
    const Vector v = p - d;
    m_fDistanceToTarget = Vector::Length(v);
    const float keep = m_pTrack->m_fTargetDistance;
    if (m_fDistanceToTarget == keep)
        return;
    // With the camera's projection on the target's, the way back is along the track's direction (a
    // direction of zero length would put the camera nowhere).
    const Vector away =
        m_fDistanceToTarget > 0.0f ? v * (1.0f / m_fDistanceToTarget) : m_pTrack->GetOverallDirection();
    // Steps back from the target's projection toward the camera's side. With the target at 10
    // along a straight track, the camera at 4 and a distance of 5 to keep, the unit direction is
    // +1 and the camera goes to 5; from 8 it backs away to 5 as well.
    const Vector q = p - away * keep;
    const Vector placed = m_pTrack->FindClosestPoint(m_pTrack->ClosestPointOnSpan(q), false) + offset;
    camera->SetPosition(placed.x, placed.y, placed.z);
}

void CBehaviorTrackCamera::Aim()
{
    Gob* camera = GetOwner();
    if (camera == nullptr)
        return;
    AimAngles(camera->GetPosition(), m_vTargetPoint, m_fHeading, m_fPitch);
    Quaternion orientation;
    Quaternion::FromEulerDegrees(orientation, m_fHeading, m_fPitch, 0.0f);
    camera->SetOrientation(orientation.w, orientation.x, orientation.y, orientation.z);
    FocusSceneOn(m_Target.Get(), Vector());
}

// ---- The transition camera
// ---------------------------------------------------------------------------------

CBehaviorTransitionCamera::CBehaviorTransitionCamera(Gob* camera, Gob* target) : CBehaviorCamera(camera)
{
    if (target != nullptr)
    {
        m_Target.Assign(target);
        AddGob(target);
    }
}

CBehaviorTransitionCamera::~CBehaviorTransitionCamera()
{
    m_Target.Release();
}

Vector CBehaviorTransitionCamera::HookPoint() const
{
    // Without a target the last look point stands in, so the view holds still instead of swinging
    // to the origin.
    const Gob* target = m_Target.Get();
    if (target == nullptr)
        return m_vLookPoint;
    Vector hook = TrackHookOf(*target);
    hook.z += m_fTargetOffset;
    return hook;
}

void CBehaviorTransitionCamera::Stop()
{
    // The flags from Begin go too, so a level transition needs a new Begin each time.
    m_bRunning = 0;
    m_bLevel = 0;
    m_bFade = 0;
}

void CBehaviorTransitionCamera::Start(const Vector& destination, const CAreaCameraTrack* settings,
                                      const Vector& targetPoint, Gob* camera, Gob* target)
{
    if (target != m_Target.Get())
    {
        if (Gob* old = m_Target.Get())
            RemoveGob(old);
        m_Target.Assign(target);
        if (target != nullptr)
            AddGob(target);
    }
    if (camera != nullptr)
        SetOwner(camera);
    Gob* owner = GetOwner();
    if (owner == nullptr)
        return;
    // The distance is measured to the destination as passed in, before any path offset is added.
    if (settings == nullptr || Vector::FastLength(owner->GetPosition() - destination) < 0.0001f)
    {
        owner->SetPosition(destination.x, destination.y, destination.z);
        Stop();
        return;
    }
    m_vDestination = destination;
    m_pSettings = settings;
    m_fTargetOffset = settings->m_fTargetOffset;
    // A fading transition ignores the track: its destination gets no path offset and its look
    // point is not drawn to the track.
    m_pTrack = m_bFade != 0 ? nullptr : settings->m_pTrack.get();
    const int32_t active = m_pManager != nullptr ? m_pManager->GetActiveType() : 0;
    const int32_t previous = m_pManager != nullptr ? m_pManager->GetPreviousType() : 0;
    // The room's own easing and time count only when leaving the player or track camera without a
    // fade. Otherwise the sine easing runs for 1 s if combat is the active or previous kind, or
    // for 0.3 s if it is not or if first person is either of them: first person active after
    // combat gives 0.3 s.
    if (settings->m_fTransitionTime > 0.0f && m_bFade == 0 &&
        (active == kCameraBehaviorPlayer || active == kCameraBehaviorTrack))
    {
        m_nEasing = settings->m_anTransitions[0];
        m_fDuration = settings->m_fTransitionTime;
    }
    else
    {
        m_nEasing = 1;
        const bool combat = active == kCameraBehaviorCombat || previous == kCameraBehaviorCombat;
        const bool firstPerson =
            active == kCameraBehaviorFirstPerson || previous == kCameraBehaviorFirstPerson;
        m_fDuration = combat && !firstPerson ? kCombatDuration : kDefaultDuration;
    }
    if (m_pTrack != nullptr)
        m_vDestination += m_pTrack->m_vPathOffset;
    if (!(m_fDuration > 0.0f))
    {
        owner->SetPosition(m_vDestination.x, m_vDestination.y, m_vDestination.z);
        Stop();
        return;
    }
    m_vLookPoint = m_Target.Get() != nullptr ? HookPoint() : targetPoint;
    // Measured after the path offset went into the destination, so the eased fractions of this
    // vector add up to the whole way.
    m_vTravel = m_vDestination - owner->GetPosition();
    if (m_pTrack != nullptr && m_pTrack->m_nTargetType != 0 && m_pTrack->GetCurveCount() > 0)
        m_vLookTravel = m_pTrack->FindClosestPoint(m_vLookPoint, false) - m_vLookPoint;
    else
        m_vLookTravel = m_vLookPoint - targetPoint;
    m_fElapsed = 0.0f;
    m_bRunning = 1;
}

void CBehaviorTransitionCamera::Begin(int32_t flag)
{
    m_bLevel = m_bFade = flag;
    if (const Gob* owner = GetOwner())
        AimAngles(owner->GetPosition(), m_vLookPoint, m_fHeading, m_fPitch);
}

// Returns the difference between two values of the easing curve, so the steps of a transition sum
// to 1 when elapsed reaches the duration. For a first step of 0.1 s out of 0.3 s, easing 1 gives
// 0.5, easing 2 about 0.11, easing 3 about 0.58 and the default 0.33. The duration must be above
// zero, which Update checks before calling.
float CBehaviorTransitionCamera::EaseStep(float dt)
{
    const float e = m_fElapsed;
    const float d = m_fDuration;
    m_fElapsed += dt;
    switch (m_nEasing)
    {
    case 1:
        return std::sin((e + dt) / d * 1.5707964f) - std::sin(e / d * 1.5707964f);
    case 2:
        return ((e + dt) / d) * ((e + dt) / d) - (e / d) * (e / d);
    case 3:
        return std::sqrt((e + dt) / d) - std::sqrt(e / d);
    default:
        return dt / d;
    }
}

bool CBehaviorTransitionCamera::Update(float dt)
{
    const IApplication* app = GameObjectServices::GetApplication();
    if (app == nullptr || !app->IsPaused())
    {
        HideGuiCursor();
        CentreGuiCursor();
    }
    if (m_pSettings == nullptr)
        return false;
    Gob* camera = GetOwner();
    if (camera == nullptr)
        return true;
    const Vector look = HookPoint();
    Gob* target = m_Target.Get();
    if (m_bFade != 0 && target != nullptr)
    {
        // Only the horizontal distance counts: closer than 1 unit the model turns fully
        // transparent in one step, whatever the height difference.
        const Vector near = camera->GetPosition() - look;
        if (near.x * near.x + near.y * near.y < 1.0f && target->GetModAlpha() > 0.0f)
            target->SetModAlpha(0.0f);
    }
    if (m_bRunning == 0 || !(m_fDuration > 0.0f))
        return true;
    const float f = EaseStep(dt);
    // Without a track, the target's movement since the last frame is added to the travel before
    // scaling, as the look point still holds last frame's hook. With a track the travel stays as
    // Start set it.
    Vector next = m_pTrack != nullptr ? camera->GetPosition() + m_vTravel * f
                                      : camera->GetPosition() + (m_vTravel + (look - m_vLookPoint)) * f;
    // The last step can overshoot, as when 0.28 s of 0.3 s have passed and the frame adds 0.1 s,
    // so the camera is put exactly on the destination. On a moving track it stays where the steps
    // took it.
    if (m_fElapsed >= m_fDuration && (m_pTrack == nullptr || m_pTrack->m_bStationary != 0))
        next = m_vDestination;
    camera->SetPosition(next.x, next.y, next.z);
    if (m_pTrack != nullptr && m_pTrack->m_nTargetType != 0 && m_pTrack->GetCurveCount() > 0)
        m_vLookPoint = m_pTrack->FindClosestPoint(look, false) + m_vLookTravel * f;
    else
        m_vLookPoint = look;
    Aim(dt);
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // Ends the transition early when the player is more than 4 units away, measured after this
    // frame's move.
    const bool far = player != nullptr && player->HasPositional() &&
                     Vector::Length(camera->GetPosition() - player->GetPosition()) > kMaxPlayerDistance;
    // Stop clears the level flag that Aim reads, so it has to come after aiming.
    if (m_fElapsed >= m_fDuration || far)
        Stop();
    return true;
}

void CBehaviorTransitionCamera::Aim(float dt)
{
    Gob* camera = GetOwner();
    if (camera == nullptr)
        return;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    Quaternion orientation;
    if (m_bLevel == 0)
    {
        Vector forward = m_vLookPoint - camera->GetPosition();
        Vector::Normalize(forward);
        Quaternion look;
        ComputeLookAtOrientation(look, forward, Vector{0.0f, 0.0f, 1.0f});
        // The remaining turn halves every millisecond: a frame of 0.001 s covers half of it, one
        // of 1/60 s practically all, and a frame time of 0 leaves the camera as it was.
        Quaternion::Slerp(orientation, camera->GetOrientation(), look, 1.0f - std::pow(0.5f, 1000.0f * dt));
        const Gob* target = m_Target.Get();
        if (target != nullptr && target->GetScene() != nullptr)
            FocusSceneOn(target, Vector());
        else if (player != nullptr && player->HasPositional() && camera->GetScene() != nullptr)
        {
            const Vector p = player->GetPosition();
            camera->GetScene()->SetFocusPosition(p.x, p.y, p.z);
        }
    }
    else
    {
        // A level camera ignores the look point and takes its heading from the player's direction,
        // or from +y when there is no player with a position. The scene's focus is left alone
        // here.
        const Vector direction = player != nullptr && player->HasPositional() ? player->GetOrientation()
                                                                              : Vector{0.0f, 1.0f, 0.0f};
        Quaternion::FromEulerDegrees(orientation, Vector::GetHeading(direction), 90.0f, 0.0f);
    }
    camera->SetOrientation(orientation.w, orientation.x, orientation.y, orientation.z);
}
