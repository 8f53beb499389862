// CBezierTrack: a camera path of at most kMaxCurves cubic Bézier curves, with the settings the track
// camera reads (stationary, target type and distances, start position, path offset).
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

    // Appends a curve with its four control points; a full track logs "CBezierTrack::AddCurve() - No
    // Curves Left." and refuses it (false).
    bool AddCurve(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3);
    int32_t GetCurveCount() const { return m_nCurveCount; }
    const Curve& GetCurve(int32_t index) const { return m_aCurves[index]; }
    // The point at t in [0, 1] of a curve (clamped).
    Vector Evaluate(int32_t curve, float t) const;

    int32_t m_bStationary = 1;
    int32_t m_nTargetType = 0;
    float m_fTargetDistance = 4.0f;
    float m_fTargetDistanceMin = 0.5f;
    float m_fStartPosition = 0.0f;
    Vector m_vPathOffset;

private:
    Curve m_aCurves[kMaxCurves];
    int32_t m_nCurveCount = 0;
};
