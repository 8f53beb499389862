#include "story/camerabehavior.h"

#include "scene/camera.h"
#include "world/room.h"

#include <cmath>

namespace
{

// Samples per curve when the track camera looks for the point nearest the player.
constexpr int kNearestSamples = 32;

float Clamp01(float t)
{
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

} // namespace

CCameraSettings::CCameraSettings(const CAreaCameraTrack& room)
    : m_bHasTrack(room.m_pTrack != nullptr), m_fFieldOfView(room.m_fFieldOfView), m_fDistance(room.m_fDistance),
      m_fHeight(room.m_fHeight), m_fTargetOffset(room.m_fTargetOffset), m_fTransitionTime(room.m_fTransitionTime)
{
    if (room.m_pTrack)
        m_Track = *room.m_pTrack;
}

// ---- The base ---------------------------------------------------------------------------------------------

void CBehaviorCamera::Step(ICamera& camera, const CCameraSubject& subject, float dt)
{
    CCameraPose pose{camera.GetPosition(), camera.GetOrientation()};
    const bool moves = ComputePose(subject, camera, dt, pose);
    if (m_fShakeStrength > 0.0f)
    {
        m_fShakeClock += dt;
        if (m_fShakeDelay > 0.0f)
            m_fShakeDelay -= dt;
        else if (m_fShakeLeft > 0.0f)
        {
            m_fShakeLeft -= dt;
            // Three unrelated frequencies keep the shake from tracing a line.
            const float t = m_fShakeClock;
            pose.m_vPosition += Vector{std::sin(t * 37.0f), std::sin(t * 29.0f + 1.0f), std::sin(t * 23.0f + 2.0f)} *
                                m_fShakeStrength;
            camera.SetPosition(pose.m_vPosition);
            if (moves)
                camera.SetOrientation(pose.m_qOrientation);
            if (m_fShakeLeft <= 0.0f)
                m_fShakeStrength = 0.0f;
            return;
        }
        else
            m_fShakeStrength = 0.0f;
    }
    if (!moves)
        return;
    camera.SetPosition(pose.m_vPosition);
    camera.SetOrientation(pose.m_qOrientation);
}

void CBehaviorCamera::StartShake(float strength, int32_t delayMs, int32_t durationMs)
{
    if (!(strength > 0.0f) || durationMs <= 0)
    {
        m_fShakeStrength = 0.0f;
        return;
    }
    m_fShakeStrength = strength;
    m_fShakeDelay = delayMs > 0 ? float(delayMs) / 1000.0f : 0.0f;
    m_fShakeLeft = float(durationMs) / 1000.0f;
    m_fShakeClock = 0.0f;
}

Vector CBehaviorCamera::AimPoint(const CCameraSubject& subject, float targetOffset)
{
    return subject.m_vFeet + Vector{0.0f, 0.0f, CBehaviorPlayerCamera::kAimHeight + targetOffset};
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

bool CBehaviorPlayerCamera::ComputePose(const CCameraSubject& subject, const ICamera&, float, CCameraPose& pose)
{
    // Only the heading of the facing counts; a facing straight up or down puts the camera south of the player.
    Vector back = subject.m_vFacing;
    back.z = 0.0f;
    const float length = std::sqrt(back.x * back.x + back.y * back.y);
    back = length > 1e-4f ? back * (1.0f / length) : Vector{0.0f, 1.0f, 0.0f};
    pose.m_vPosition = subject.m_vFeet - back * m_fDistance + Vector{0.0f, 0.0f, m_fHeight};
    pose.m_qOrientation = LookAt(pose.m_vPosition, AimPoint(subject, m_fTargetOffset));
    return true;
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

// ---- The transition ---------------------------------------------------------------------------------------

void CBehaviorTransitionCamera::Start(const CCameraPose& from, CBehaviorCamera* target, const CCameraSubject& subject,
                                      const ICamera& camera, float duration)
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
    const float turn = std::fabs(from.m_qOrientation.w * to.m_qOrientation.w + from.m_qOrientation.x * to.m_qOrientation.x +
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
