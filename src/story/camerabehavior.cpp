/*
 * Moves and turns a camera object, either from a subject's pose or directly from look and move
 * input. In the base class, StepPose runs the controller update, advances the shake, lets
 * ComputePose fill in a pose and writes it to the camera. The first-person camera keeps its own
 * heading and pitch: Begin sets them, HandleInput turns them, Update keeps the camera at the eye
 * and AlignPlayerWithCameraView ends the view. The free camera instead takes its angles from the
 * camera on each input call, so it carries on from whatever turned the camera last.
 */
#include "story/camerabehavior.h"

#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "render/guicursor.h"
#include "scene/scene.h"
#include "scene/camera.h"
#include "story/camerabehaviormanager.h"
#include "world/room.h"

#include <algorithm>
#include <cmath>

namespace
{

// Back within -180..180 (exclusive at both ends but for exact multiples).
float WrapDegrees(float degrees)
{
    // 190 becomes -170. Because the second loop runs after the first, both 180 and -180 end as
    // 180.
    while (degrees >= 180.0f)
        degrees -= 360.0f;
    while (degrees <= -180.0f)
        degrees += 360.0f;
    return degrees;
}

// The direction the camera's negative z axis takes under the rotation (the way a camera looks).
Vector ViewDirection(const Quaternion& q)
{
    Vector z;
    Quaternion::GetZAxis(q, z);
    return z * -1.0f;
}

} // namespace

// ---- The base ---------------------------------------------------------------------------------------------

CBehaviorCamera::CBehaviorCamera(Gob* camera) : GobController(camera)
{
}

CBehaviorCamera::~CBehaviorCamera()
{
    // The manager is told while the object still exists, so that it can drop its reference.
    if (m_pManager)
        m_pManager->ForgetBehavior(this);
}

bool CBehaviorCamera::Update(float dt)
{
    return GobController::Update(dt);
}

ICamera* CBehaviorCamera::GetCamera() const
{
    // The result is null when there is no owner or the owner is not a Camera, so callers have to
    // check it.
    return dynamic_cast<Camera*>(GetOwner());
}

void CBehaviorCamera::StartShake(int32_t strength, int32_t delayMs, int32_t durationMs)
{
    // A new shake replaces a running one; times are not added up.
    m_nShakeStrength = strength;
    m_nShakeDelay = delayMs;
    m_nShakeRemaining = durationMs;
}

void CBehaviorCamera::UpdateShake(float dt)
{
    // Whole milliseconds: a frame under 1 ms counts as none.
    int32_t elapsed = int32_t(dt * 1000.0f);
    // The duration is tested before the delay, so a shake without duration never waits. Clearing
    // the offsets keeps an old jolt out of the next pose.
    if (m_nShakeRemaining <= 0)
    {
        m_fShakePitchOffset = 0.0f;
        m_fShakeHeadingOffset = 0.0f;
        return;
    }
    if (m_nShakeDelay > 0)
    {
        // Time left over after the delay counts towards the shake: with 10 ms of delay and a 16 ms
        // frame, 6 ms are taken off the duration.
        if (m_nShakeDelay <= elapsed)
        {
            elapsed -= m_nShakeDelay;
            m_nShakeDelay = 0;
        }
        else
        {
            m_nShakeDelay -= elapsed;
        }
    }
    if (m_nShakeDelay != 0)
        return;
    if (m_nShakeRemaining > elapsed)
    {
        // The envelope term cos(2 pi R / R) + 1 is always 2: the amplitude follows the sine alone, whose
        // 30 ms period makes the offsets jump from frame to frame. The parity of each draw decides whether
        // the axis shakes this frame.
        const float remaining = float(m_nShakeRemaining);
        // With 100 ms remaining the sine is about 0.866, giving 2 * 0.866 * 0.349, or about 0.6
        // degrees. The remaining time is above 0 here, so the division holds.
        const float amplitude = (std::cos(6.2831855f * remaining / remaining) + 1.0f) *
                                std::sin(0.20943952f * remaining) * 0.34906584f;
        m_fShakeHeadingOffset = (crt::rand() & 1) != 0 ? -amplitude : 0.0f;
        m_nShakeRemaining -= elapsed;
        m_fShakePitchOffset = (crt::rand() & 1) != 0 ? -amplitude : 0.0f;
    }
    else
    {
        m_nShakeRemaining = 0;
        m_nShakeStrength = 0;
        m_fShakePitchOffset = 0.0f;
        m_fShakeHeadingOffset = 0.0f;
    }
}

Vector CBehaviorCamera::StepSpring(float dt, const Vector& target, float stiffness, float damping)
{
    const ICamera* camera = GetCamera();
    const Vector position =
        camera ? camera->GetPosition() : (GetOwner() ? GetOwner()->GetPosition() : Vector());
    // A frame longer than 0.05 s is cut to that, so a hitch cannot fling the camera past its
    // target.
    const float step = dt < 0.05f ? dt : 0.05f;
    const Vector acceleration = (position - target) * -stiffness - m_vSpringVelocity * damping;
    // The velocity is updated first and the new value moves the position. One unit from the target
    // at rest, with stiffness 10 and a step of 0.05, the velocity becomes -0.5 and the move
    // -0.025. The velocity carries over to the next call, while the caller has to apply the
    // returned position.
    m_vSpringVelocity += acceleration * step;
    return position + m_vSpringVelocity * step;
}

bool CBehaviorCamera::StepPose(float dt, bool shakes)
{
    // The qualified call runs the base update even where a derived class has its own Update, so
    // such an Update can call StepPose without recursion.
    if (!CBehaviorCamera::Update(dt))
        return false;
    if (shakes)
        UpdateShake(dt);
    ICamera* camera = GetCamera();
    if (!camera || !m_pManager)
        return true;
    // Starts from the camera's present pose, so whatever ComputePose leaves alone stays as it is.
    CCameraPose pose{camera->GetPosition(), camera->GetOrientation()};
    if (!ComputePose(m_pManager->Subject(), *camera, dt, pose))
        return true;
    // The shake is added after ComputePose, so the first-person heading and pitch never absorb it.
    if (m_fShakeHeadingOffset != 0.0f || m_fShakePitchOffset != 0.0f)
    {
        Quaternion shake;
        Quaternion::FromEulerDegrees(shake, m_fShakeHeadingOffset, m_fShakePitchOffset, 0.0f);
        pose.m_qOrientation = pose.m_qOrientation * shake;
    }
    camera->SetPosition(pose.m_vPosition);
    camera->SetOrientation(pose.m_qOrientation);
    return true;
}

Vector CBehaviorCamera::AimPoint(const CCameraSubject& subject, float targetOffset)
{
    if (subject.m_bHasHook)
        return subject.m_vHook + Vector{0.0f, 0.0f, targetOffset};
    return subject.m_vFeet + Vector{0.0f, 0.0f, kAimHeight + targetOffset};
}

Vector CBehaviorCamera::FlatFacing(const CCameraSubject& subject)
{
    Vector flat = subject.m_vFacing;
    flat.z = 0.0f;
    const float length = std::sqrt(flat.x * flat.x + flat.y * flat.y);
    // A subject facing almost straight up or down has no usable flat direction; it gets +y rather
    // than a division by nearly zero.
    return length > 1e-4f ? flat * (1.0f / length) : Vector{0.0f, 1.0f, 0.0f};
}

Quaternion CBehaviorCamera::LookAt(const Vector& eye, const Vector& aim)
{
    Quaternion orientation;
    Vector forward = aim - eye;
    // With eye and aim less than 0.0001 apart there is no direction to look in, so +y stands in.
    if (Vector::LengthSquared(forward) < 1e-8f)
        forward = Vector{0.0f, 1.0f, 0.0f};
    ComputeLookAtOrientation(orientation, forward, Vector{0.0f, 0.0f, 1.0f});
    return orientation;
}

// ---- The first-person camera ------------------------------------------------------------------------------

CBehaviorFirstPersonCamera::CBehaviorFirstPersonCamera(Gob* camera, Gob* anchor) : CBehaviorCamera(camera)
{
    m_Anchor.Assign(anchor);
}

void CBehaviorFirstPersonCamera::SetAnchor(Gob* anchor)
{
    m_Anchor.Assign(anchor);
}

Vector CBehaviorFirstPersonCamera::ComputeEyePosition(const CCameraSubject& subject) const
{
    const Gob* anchor = m_Anchor.Get();
    // Without an anchor the eye comes from the subject alone, using its hook or its feet plus the
    // aim height.
    if (anchor == nullptr)
        return AimPoint(subject, 0.0f) + FlatFacing(subject) * kEyeAhead;
    // A model without a camera hook is seen from its chest.
    Vector hook;
    if (!anchor->GetPartWorldTransform("camerahook", &hook, nullptr))
        hook = anchor->GetPosition() + Vector{0.0f, 0.0f, kAimHeight};
    Vector ahead;
    // The anchor's y axis is its forward direction. Unlike FlatFacing it is not flattened, so a
    // tilted anchor moves the eye up or down.
    Quaternion::GetYAxis(anchor->GetOrientation(), ahead);
    Vector::Normalize(ahead);
    return hook + ahead * kEyeAhead;
}

bool CBehaviorFirstPersonCamera::Update(float dt)
{
    if (!CBehaviorCamera::Update(dt))
        return false;
    ICamera* camera = GetCamera();
    // Until Begin has run, and again after AlignPlayerWithCameraView, the camera is left to
    // others.
    if (m_bRunning == 0 || camera == nullptr)
        return true;
    camera->SetPosition(ComputeEyePosition(m_pManager != nullptr ? m_pManager->Subject() : CCameraSubject{}));
    if (const Gob* anchor = m_Anchor.Get())
        if (IScene* scene = camera->GetScene())
        {
            // The scene's focus follows the anchor's own position, not the eye in front of it.
            const Vector& at = anchor->GetPosition();
            scene->SetFocusPosition(at.x, at.y, at.z);
        }
    return true;
}

CCameraPose CBehaviorFirstPersonCamera::Start(const CCameraSubject& subject)
{
    // Begin must come first, because View reads the heading and pitch that it sets.
    Begin(Vector::GetHeading(FlatFacing(subject)));
    return CCameraPose{ComputeEyePosition(subject), View()};
}

void CBehaviorFirstPersonCamera::Begin(float heading, float /*pitch*/)
{
    m_fHeading = WrapDegrees(heading);
    // The camera looks along its negative z axis, so a pitch of 90 is level and 0 looks straight
    // down. The view starts level whatever pitch the caller passes.
    m_fPitch = 90.0f;
    // The flag is set only if the anchor really was in a scene, so the end of the view does not
    // add one that was outside before.
    if (Gob* anchor = m_Anchor.Get(); anchor != nullptr && anchor->GetScene() != nullptr)
    {
        anchor->SetScene(nullptr, 3);
        m_bAnchorTakenOut = 1;
    }
    m_bRunning = 1;
}

Quaternion CBehaviorFirstPersonCamera::View() const
{
    Quaternion q;
    Quaternion::FromEulerDegrees(q, m_fHeading, m_fPitch, 0.0f);
    return q;
}

Vector CBehaviorFirstPersonCamera::HandleInput(float lookX, float lookY, ICamera& camera)
{
    HideGuiCursor();
    CentreGuiCursor();
    // The mean of this frame's and the last frame's input, a third of a degree per unit, at most 89.5.
    const float dy = std::clamp((lookY + m_fPreviousLookY) * 0.5f * 0.33333334f, -89.5f, 89.5f);
    // Averaging spreads a jolt over two calls: an input of 30 followed by 0 turns 5 degrees in
    // each.
    const float dx = std::clamp((lookX + m_fPreviousLookX) * 0.5f * 0.33333334f, -89.5f, 89.5f);
    m_fPreviousLookX = lookX;
    m_fPreviousLookY = lookY;
    m_fHeading = WrapDegrees(m_fHeading - dx);
    // The heading may go round and wraps, but the pitch stops at its limits so that the view
    // cannot tip over.
    m_fPitch = std::clamp(m_fPitch - dy, kMinPitch, kMaxPitch);
    const Quaternion q = View();
    camera.SetOrientation(q);
    return ViewDirection(q);
}

bool CBehaviorFirstPersonCamera::AlignPlayerWithCameraView(int32_t activeType, Vector& direction)
{
    // The model the view took out of the world comes back into it, unless something put it in a scene since.
    Gob* anchor = m_Anchor.Get();
    if (m_bAnchorTakenOut != 0 && anchor != nullptr && anchor->GetScene() == nullptr && g_pScene != nullptr)
        anchor->SetScene(g_pScene, 0);
    // Both flags are cleared even if the anchor was not put back, so a second call does not add it
    // again.
    m_bAnchorTakenOut = 0;
    m_bRunning = 0;
    if (activeType == kCameraBehaviorPlayer)
    {
        // The player behaviour receives the view's positive z axis, which points opposite to the
        // look direction; the room behaviour below receives the look direction itself. For other
        // types `direction` stays untouched and the answer is false.
        Quaternion::GetZAxis(View(), direction);
        return true;
    }
    if (activeType == kCameraBehaviorRoom)
    {
        direction = ViewDirection(View());
        return true;
    }
    return false;
}

bool CBehaviorFirstPersonCamera::ComputePose(const CCameraSubject& subject, const ICamera&, float,
                                             CCameraPose& pose)
{
    // Before Begin there is no valid view, and false makes StepPose leave the camera where it is.
    if (!m_bRunning)
        return false;
    pose.m_vPosition = ComputeEyePosition(subject);
    pose.m_qOrientation = View();
    return true;
}

// ---- The free camera --------------------------------------------------------------------------------------

CBehaviorFreeCamera::CBehaviorFreeCamera(Gob* camera, Gob* anchor) : CBehaviorCamera(camera)
{
    m_Anchor.Assign(anchor);
}

void CBehaviorFreeCamera::SetAnchor(Gob* anchor)
{
    m_Anchor.Assign(anchor);
}

void CBehaviorFreeCamera::HandleInput(float a, float b, float lookX, float lookY, float dt, int rise,
                                      ICamera& camera)
{
    // Without an anchor the input is ignored and the camera stays still.
    if (m_Anchor.Get() == nullptr)
        return;
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    if (gui == nullptr || !gui->IsPanelOpen(kTabsPanel))
    {
        HideGuiCursor();
        CentreGuiCursor();
    }
    const Quaternion q = camera.GetOrientation();
    Vector x, y, z;
    Quaternion::GetXAxis(q, x);
    Quaternion::GetYAxis(q, y);
    Quaternion::GetZAxis(q, z);
    // The flat right: the camera's x axis, unless it leans steeply; then from its up axis and the world's.
    Vector right{x.x, x.y, 0.0f};
    // An x axis leaning more than about 44 degrees is too short when flattened to be reliable. The
    // sign of z.z keeps the replacement pointing to the camera's right when it is upside down.
    if (std::fabs(x.z) > 0.7f)
        Vector::Cross(right, y, Vector{0.0f, 0.0f, z.z >= 0.0f ? 1.0f : -1.0f});
    Vector::Normalize(right);
    Vector flatForward;
    Vector::Cross(flatForward, Vector{0.0f, 0.0f, 1.0f}, right);
    // The heading and pitch the camera has now (whatever turned it last) are what the look input turns.
    m_fPitch = std::atan2(y.z, Vector::Dot(y, flatForward)) * 57.29578f;
    const float heading = std::atan2(right.y, right.x);
    m_fHeading = heading * 57.29578f;

    // A positive `a` moves along positive z, so backwards from the view, and changes the height
    // when the camera is pitched. The sideways move by `b` uses the flat heading and keeps the
    // height.
    Vector position = camera.GetPosition() + z * (a * dt * kSpeed);
    position += Vector{std::cos(heading), std::sin(heading), 0.0f} * (b * dt * kSpeed);
    // The rise is a fixed 0.5 per call and, unlike the other moves, does not scale with dt.
    if (rise < 0)
        position.z -= 0.5f;
    else if (rise > 0)
        position.z += 0.5f;
    camera.SetPosition(position);
    m_fPitch = std::clamp(m_fPitch - lookY * dt * kTurnDegreesPerSecond, 0.0f, kMaxPitch);
    // No wrapping is needed, as the next call derives the heading from the orientation again. The
    // move above used the heading from before this turn.
    m_fHeading -= lookX * dt * kTurnDegreesPerSecond;
    Quaternion turned;
    Quaternion::FromEulerDegrees(turned, m_fHeading, m_fPitch, 0.0f);
    camera.SetOrientation(turned);
}
