// CBezierTrack: a room's camera path of at most kMaxCurves cubic Bézier curves, with the settings the track
// camera reads (stationary, target type and distances, path offset) and its walking state: the current
// curve and the progress along it, which persist so that each search starts where the last one ended.
//
// A plain record: the room's camera settings (CAreaCameraTrack, world/room.h) own it; copies are
// independent.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CBezierTrack
{
public:
    static constexpr int32_t kMaxCurves = 8;

    struct Curve
    {
        Vector m_avPoints[4];
    };

    // Appends a curve (P0, P1, P2, P3) and recomputes the overall direction; a full track warns
    // "CBezierTrack::AddCurve() - No Curves Left." and refuses it (false), unchanged.
    bool AddCurve(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3);
    int32_t GetCurveCount() const { return m_nCurveCount; }
    // Curve `index` of the ones in use (callers pass a valid index).
    const Curve& GetCurve(int32_t index) const { return m_aCurves[index]; }
    // The unit direction from the first curve's P0 to the last curve's P3; (1, 0, 0) when they coincide.
    void UpdateOverallDirection();
    // Makes curve n current with progress 0 and its chord; ignored for n outside the curves in use.
    void SelectCurve(int32_t n);
    // The point at t of curve n: t above 1 counts as 1, and below 0 the cubic is extrapolated. Curve n
    // must be in use.
    Vector Evaluate(int32_t n, float t) const;
    // The point nearest `point` on the straight span from the first curve's P0 to the last curve's P3.
    Vector ClosestPointOnSpan(const Vector& point) const;
    // Walks from the current curve over chord ends toward `point` (with `walk` as far as it goes, without
    // it one step at most), selects the curve reached and answers its point at the progress of the
    // nearest point of its chord. Needs at least one curve.
    Vector FindClosestPoint(const Vector& point, bool walk);

    int32_t GetCurrentCurve() const { return m_nCurrentCurve; }
    float GetProgress() const { return m_fProgress; }
    float GetChordLength() const { return m_fChordLength; }
    const Vector& GetChordDirection() const { return m_vChordDirection; }
    const Vector& GetOverallDirection() const { return m_vOverallDirection; }

    int32_t m_bStationary = 1;
    int32_t m_nTargetType = 0;
    // The progress along the current curve; "CamStartPosition" gives its first value.
    float m_fProgress = 0.0f;
    float m_fTargetDistance = 4.0f;
    float m_fTargetDistanceMin = 0.5f;
    // Subtracted from world positions before they are projected on the track, added back to the results.
    Vector m_vPathOffset;

private:
    // The nearest point to `point` on the current curve's chord.
    Vector ClosestOnChord(const Vector& point) const;

    Curve m_aCurves[kMaxCurves];
    Vector m_vOverallDirection;
    Vector m_vChordDirection;
    int32_t m_nCurveCount = 0;
    int32_t m_nCurrentCurve = 0;
    float m_fChordLength = 0.0f;
};
