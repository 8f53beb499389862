#include "story/camerabehavior.h"

#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "story/camerabehaviormanager.h"
#include "world/room.h"

#include <algorithm>
#include <cmath>

namespace
{

// Samples per curve when the track camera looks for the point nearest the player.
constexpr int kNearestSamples = 32;

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// Back within -180..180 (exclusive at both ends but for exact multiples).
float WrapDegrees(float degrees)
{
    while (degrees >= 180.0f)
        degrees -= 360.0f;
    while (degrees <= -180.0f)
        degrees += 360.0f;
    return degrees;
}

float FlatLength(const Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// The direction the camera's negative z axis takes under the rotation (the way a camera looks).
Vector ViewDirection(const Quaternion& q)
{
    Vector z;
    Quaternion::GetZAxis(q, z);
    return z * -1.0f;
}

} // namespace

CCameraSettings::CCameraSettings(const CAreaCameraTrack& room)
    : m_bHasTrack(room.m_pTrack != nullptr), m_fFieldOfView(room.m_fFieldOfView),
      m_fDistance(room.m_fDistance), m_fHeight(room.m_fHeight), m_fTargetOffset(room.m_fTargetOffset),
      m_fTransitionTime(room.m_fTransitionTime), m_fHeightMax(room.m_fHeightMax)
{
    if (room.m_pTrack)
        m_Track = *room.m_pTrack;
}

// ---- The base ---------------------------------------------------------------------------------------------

CBehaviorCamera::CBehaviorCamera(Gob* camera) : GobController(camera)
{
}

CBehaviorCamera::~CBehaviorCamera()
{
    if (m_pManager)
        m_pManager->ForgetBehavior(this);
}

bool CBehaviorCamera::Update(float dt)
{
    return GobController::Update(dt);
}

ICamera* CBehaviorCamera::GetCamera() const
{
    return dynamic_cast<Camera*>(GetOwner());
}

void CBehaviorCamera::StartShake(int32_t strength, int32_t delayMs, int32_t durationMs)
{
    m_nShakeStrength = strength;
    m_nShakeDelay = delayMs;
    m_nShakeRemaining = durationMs;
}

void CBehaviorCamera::UpdateShake(float dt)
{
    // Whole milliseconds: a frame under 1 ms counts as none.
    int32_t elapsed = int32_t(dt * 1000.0f);
    if (m_nShakeRemaining <= 0)
    {
        m_fShakePitchOffset = 0.0f;
        m_fShakeHeadingOffset = 0.0f;
        return;
    }
    if (m_nShakeDelay > 0)
    {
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
    const float step = dt < 0.05f ? dt : 0.05f;
    const Vector acceleration = (position - target) * -stiffness - m_vSpringVelocity * damping;
    m_vSpringVelocity += acceleration * step;
    return position + m_vSpringVelocity * step;
}

bool CBehaviorCamera::StepPose(float dt, bool shakes)
{
    if (!CBehaviorCamera::Update(dt))
        return false;
    if (shakes)
        UpdateShake(dt);
    ICamera* camera = GetCamera();
    if (!camera || !m_pManager)
        return true;
    CCameraPose pose{camera->GetPosition(), camera->GetOrientation()};
    if (!ComputePose(m_pManager->Subject(), *camera, dt, pose))
        return true;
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
    return subject.m_vFeet + Vector{0.0f, 0.0f, CBehaviorPlayerCamera::kAimHeight + targetOffset};
}

Vector CBehaviorCamera::FlatFacing(const CCameraSubject& subject)
{
    Vector flat = subject.m_vFacing;
    flat.z = 0.0f;
    const float length = std::sqrt(flat.x * flat.x + flat.y * flat.y);
    return length > 1e-4f ? flat * (1.0f / length) : Vector{0.0f, 1.0f, 0.0f};
}

Quaternion CBehaviorCamera::LookAt(const Vector& eye, const Vector& aim)
{
    Quaternion orientation;
    Vector forward = aim - eye;
    if (Vector::LengthSquared(forward) < 1e-8f)
        forward = Vector{0.0f, 1.0f, 0.0f};
    ComputeLookAtOrientation(orientation, forward, Vector{0.0f, 0.0f, 1.0f});
    return orientation;
}

// ---- The player camera ------------------------------------------------------------------------------------

void CBehaviorPlayerCamera::Attach(const CCameraSettings* settings)
{
    m_fDistance = settings ? settings->m_fDistance : kDefaultDistance;
    m_fHeight = settings ? settings->m_fHeight : kDefaultHeight;
    m_fTargetOffset = settings ? settings->m_fTargetOffset : 0.0f;
}

bool CBehaviorPlayerCamera::ComputePose(const CCameraSubject& subject, const ICamera&, float,
                                        CCameraPose& pose)
{
    // Only the heading of the facing counts, swung by the look input's yaw.
    Vector back = FlatFacing(subject);
    if (m_fYaw != 0.0f)
    {
        const float c = std::cos(m_fYaw * kDegreesToRadians), s = std::sin(m_fYaw * kDegreesToRadians);
        back = Vector{back.x * c - back.y * s, back.x * s + back.y * c, 0.0f};
    }
    pose.m_vPosition = subject.m_vFeet - back * m_fDistance + Vector{0.0f, 0.0f, m_fHeight};
    pose.m_qOrientation = LookAt(pose.m_vPosition, AimPoint(subject, m_fTargetOffset));
    return true;
}

void CBehaviorPlayerCamera::HandleInput(float lookX, float /*lookY*/, float dt)
{
    // Pushing right turns the view right: the camera swings clockwise around the player.
    m_fYaw -= lookX * kLookDegreesPerSecond * dt;
    m_fYaw = WrapDegrees(m_fYaw);
}

// ---- The track camera -------------------------------------------------------------------------------------

void CBehaviorTrackCamera::Attach(const CCameraSettings& settings)
{
    m_Settings = settings;
}

Vector CBehaviorTrackCamera::PointAt(float position) const
{
    const int32_t count = m_Settings.m_Track.GetCurveCount();
    if (count <= 0)
        return Vector();
    if (!(position > 0.0f))
        return m_Settings.m_Track.Evaluate(0, 0.0f);
    if (position >= float(count))
        return m_Settings.m_Track.Evaluate(count - 1, 1.0f);
    const int32_t curve = int32_t(position);
    return m_Settings.m_Track.Evaluate(curve, position - float(curve));
}

Vector CBehaviorTrackCamera::NearestPoint(const Vector& target) const
{
    const CBezierTrack& track = m_Settings.m_Track;
    Vector best = track.Evaluate(0, 0.0f);
    float bestDistance = Vector::LengthSquared(best - target);
    for (int32_t curve = 0; curve < track.GetCurveCount(); ++curve)
    {
        for (int step = 0; step <= kNearestSamples; ++step)
        {
            const Vector p = track.Evaluate(curve, float(step) / float(kNearestSamples));
            const float d = Vector::LengthSquared(p - target);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = p;
            }
        }
    }
    return best;
}

bool CBehaviorTrackCamera::ComputePose(const CCameraSubject& subject, const ICamera& camera, float,
                                       CCameraPose& pose)
{
    const Vector aim = AimPoint(subject, m_Settings.m_fTargetOffset);
    const CBezierTrack& track = m_Settings.m_Track;
    if (track.GetCurveCount() <= 0)
        pose.m_vPosition = camera.GetPosition();
    else if (track.m_bStationary != 0)
        pose.m_vPosition = PointAt(track.m_fStartPosition);
    else
        pose.m_vPosition = NearestPoint(aim) + track.m_vPathOffset;
    pose.m_qOrientation = LookAt(pose.m_vPosition, aim);
    return true;
}

// ---- The first-person camera ------------------------------------------------------------------------------

Vector CBehaviorFirstPersonCamera::ComputeEyePosition(const CCameraSubject& subject) const
{
    return AimPoint(subject, 0.0f) + FlatFacing(subject) * kEyeAhead;
}

CCameraPose CBehaviorFirstPersonCamera::Start(const CCameraSubject& subject)
{
    Begin(Vector::GetHeading(FlatFacing(subject)));
    return CCameraPose{ComputeEyePosition(subject), View()};
}

void CBehaviorFirstPersonCamera::Begin(float heading)
{
    m_fHeading = WrapDegrees(heading);
    m_fPitch = 90.0f;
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
    // The mean of this frame's and the last frame's input, a third of a degree per unit, at most 89.5.
    const float dy = std::clamp((lookY + m_fPreviousLookY) * 0.5f * 0.33333334f, -89.5f, 89.5f);
    const float dx = std::clamp((lookX + m_fPreviousLookX) * 0.5f * 0.33333334f, -89.5f, 89.5f);
    m_fPreviousLookX = lookX;
    m_fPreviousLookY = lookY;
    m_fHeading = WrapDegrees(m_fHeading - dx);
    m_fPitch = std::clamp(m_fPitch - dy, kMinPitch, kMaxPitch);
    const Quaternion q = View();
    camera.SetOrientation(q);
    return ViewDirection(q);
}

bool CBehaviorFirstPersonCamera::AlignPlayerWithCameraView(int32_t activeType, Vector& direction)
{
    m_bRunning = 0;
    if (activeType == kCameraBehaviorPlayer)
    {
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
    if (!m_bRunning)
        return false;
    pose.m_vPosition = ComputeEyePosition(subject);
    pose.m_qOrientation = View();
    return true;
}

// ---- The free camera --------------------------------------------------------------------------------------

void CBehaviorFreeCamera::HandleInput(float a, float b, float lookX, float lookY, float dt, int rise,
                                      ICamera& camera)
{
    const Quaternion q = camera.GetOrientation();
    Vector x, y, z;
    Quaternion::GetXAxis(q, x);
    Quaternion::GetYAxis(q, y);
    Quaternion::GetZAxis(q, z);
    // The flat right: the camera's x axis, unless it leans steeply; then from its up axis and the world's.
    Vector right{x.x, x.y, 0.0f};
    if (std::fabs(x.z) > 0.7f)
        Vector::Cross(right, y, Vector{0.0f, 0.0f, z.z >= 0.0f ? 1.0f : -1.0f});
    if (FlatLength(right) < 1e-6f)
        right = Vector{1.0f, 0.0f, 0.0f};
    const float heading = std::atan2(right.y, right.x);
    Vector position = camera.GetPosition() + z * (a * dt * kSpeed);
    position += Vector{std::cos(heading), std::sin(heading), 0.0f} * (b * dt * kSpeed);
    if (rise < 0)
        position.z -= 0.5f;
    else if (rise > 0)
        position.z += 0.5f;
    camera.SetPosition(position);
    m_fPitch = std::clamp(m_fPitch - lookY * dt * kTurnDegreesPerSecond, 0.0f, kMaxPitch);
    m_fHeading -= lookX * dt * kTurnDegreesPerSecond;
    Quaternion turned;
    Quaternion::FromEulerDegrees(turned, m_fHeading, m_fPitch, 0.0f);
    camera.SetOrientation(turned);
}

// ---- The transition ---------------------------------------------------------------------------------------

void CBehaviorTransitionCamera::Start(const CCameraPose& from, CBehaviorCamera* target,
                                      const CCameraSubject& subject, const ICamera& camera, float duration)
{
    m_From = from;
    m_pTarget = target;
    m_fElapsed = 0.0f;
    m_fDuration = duration > 0.0f ? duration : kDefaultDuration;
    m_bRunning = 0;
    if (target == nullptr || target == this)
        return;
    CCameraPose to = from;
    if (!target->ComputePose(subject, camera, 0.0f, to))
        return;
    const float turn =
        std::fabs(from.m_qOrientation.w * to.m_qOrientation.w + from.m_qOrientation.x * to.m_qOrientation.x +
                  from.m_qOrientation.y * to.m_qOrientation.y + from.m_qOrientation.z * to.m_qOrientation.z);
    if (Vector::LengthSquared(to.m_vPosition - from.m_vPosition) < 1e-6f && turn > 0.99999f)
        return;
    m_bRunning = 1;
}

void CBehaviorTransitionCamera::Forget(const CBehaviorCamera* behavior)
{
    if (m_pTarget == behavior)
    {
        m_pTarget = nullptr;
        m_bRunning = 0;
    }
}

bool CBehaviorTransitionCamera::ComputePose(const CCameraSubject& subject, const ICamera& camera, float dt,
                                            CCameraPose& pose)
{
    if (m_pTarget == nullptr)
    {
        m_bRunning = 0;
        return false;
    }
    CCameraPose to = pose;
    const bool targetMoves = m_pTarget->ComputePose(subject, camera, dt, to);
    if (!m_bRunning)
    {
        pose = to;
        return targetMoves;
    }
    m_fElapsed += dt;
    const float f = Clamp01(m_fElapsed / m_fDuration);
    if (f >= 1.0f)
        m_bRunning = 0;
    // Eased in and out, so that neither end jerks.
    const float s = f * f * (3.0f - 2.0f * f);
    const Vector from = m_From.m_vPosition;
    pose.m_vPosition = from + (to.m_vPosition - from) * s;
    Quaternion::Slerp(pose.m_qOrientation, m_From.m_qOrientation, to.m_qOrientation, s);
    return true;
}
