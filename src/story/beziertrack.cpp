#include "story/beziertrack.h"

#include "base/d3dlog.h"

bool CBezierTrack::AddCurve(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3)
{
    if (m_nCurveCount >= kMaxCurves)
    {
        D3DLogPrintf("CBezierTrack::AddCurve() - No Curves Left.\n");
        return false;
    }
    m_aCurves[m_nCurveCount++] = Curve{{p0, p1, p2, p3}};
    return true;
}

Vector CBezierTrack::Evaluate(int32_t curve, float t) const
{
    if (curve < 0 || curve >= m_nCurveCount)
        return Vector();
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const Vector* p = m_aCurves[curve].m_avPoints;
    const float u = 1.0f - t;
    return p[0] * (u * u * u) + p[1] * (3.0f * u * u * t) + p[2] * (3.0f * u * t * t) + p[3] * (t * t * t);
}
