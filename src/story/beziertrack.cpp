/*
 * Builds a path from cubic curves and finds where on it a point belongs. The search works on the
 * chords, the straight lines between the ends of each curve, and evaluates the cubic only once,
 * for the final answer. FindClosestPoint starts from the current curve left by the previous call
 * and stores the curve and progress it reaches, so results depend on earlier calls.
 */
#include "story/beziertrack.h"

#include "base/geometry.h"
#include "base/qordebug.h"

bool CBezierTrack::AddCurve(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& p3)
{
    if (m_nCurveCount >= kMaxCurves)
    {
        QOR_WARNING("CBezierTrack::AddCurve() - No Curves Left.");
        return false;
    }
    m_aCurves[m_nCurveCount++] = Curve{{p0, p1, p2, p3}};
    UpdateOverallDirection();
    return true;
}

void CBezierTrack::UpdateOverallDirection()
{
    // An empty track has no end points, so the direction keeps its last value.
    if (m_nCurveCount <= 0)
        return;
    const Vector span = m_aCurves[m_nCurveCount - 1].m_avPoints[3] - m_aCurves[0].m_avPoints[0];
    Vector::Normalized(m_vOverallDirection, span);
}

void CBezierTrack::SelectCurve(int32_t n)
{
    if (n < 0 || n >= m_nCurveCount)
        return;
    m_nCurrentCurve = n;
    m_fProgress = 0.0f;
    const Vector chord = m_aCurves[n].m_avPoints[3] - m_aCurves[n].m_avPoints[0];
    m_fChordLength = Vector::Length(chord);
    // A curve whose ends coincide keeps a zero chord instead of dividing by zero.
    m_vChordDirection = m_fChordLength != 0.0f ? chord * (1.0f / m_fChordLength) : chord;
}

Vector CBezierTrack::Evaluate(int32_t n, float t) const
{
    if (t > 1.0f)
        t = 1.0f;
    const Vector* p = m_aCurves[n].m_avPoints;
    const float u = 1.0f - t;
    // The four weights add up to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    return p[0] * (u * u * u) + p[1] * (3.0f * t * u * u) + p[2] * (3.0f * t * t * u) + p[3] * (t * t * t);
}

Vector CBezierTrack::ClosestPointOnSpan(const Vector& point) const
{
    if (m_nCurveCount <= 0)
        return point;
    Vector closest;
    PointSegmentDistanceSquared(point, m_aCurves[0].m_avPoints[0], m_aCurves[m_nCurveCount - 1].m_avPoints[3],
                                &closest);
    return closest;
}

Vector CBezierTrack::ClosestOnChord(const Vector& point) const
{
    const Curve& curve = m_aCurves[m_nCurrentCurve];
    Vector closest;
    PointSegmentDistanceSquared(point, curve.m_avPoints[0], curve.m_avPoints[3], &closest);
    return closest;
}

Vector CBezierTrack::FindClosestPoint(const Vector& point, bool walk)
{
    if (m_nCurveCount <= 0)
        return point;
    if (m_nCurrentCurve < 0 || m_nCurrentCurve >= m_nCurveCount)
        m_nCurrentCurve = 0;
    // The curve the walk came from: a step straight back to it means the point lies beside the shared end
    // of a bend, where the two chords would hand it to each other for ever; the walk ends there instead.
    int32_t left = -1;
    for (;;)
    {
        const Curve& curve = m_aCurves[m_nCurrentCurve];
        const Vector c = ClosestOnChord(point);
        int32_t next = m_nCurrentCurve;
        // A nearest point equal to a chord end means the point lies at or beyond that end, so the
        // neighbouring curve may be nearer.
        if (c == curve.m_avPoints[0] && m_nCurrentCurve > 0)
            next = m_nCurrentCurve - 1;
        else if (c == curve.m_avPoints[3] && m_nCurrentCurve < m_nCurveCount - 1)
            next = m_nCurrentCurve + 1;
        if (next == m_nCurrentCurve || next == left)
            break;
        left = m_nCurrentCurve;
        m_nCurrentCurve = next;
        if (!walk)
            break;
    }
    // SelectCurve resets the progress to 0 and refreshes the chord length, so it has to run before
    // the progress is worked out.
    SelectCurve(m_nCurrentCurve);
    const Vector c = ClosestOnChord(point);
    // The share of the chord serves directly as the cubic's t: 2.5 along a chord of 10 gives 0.25.
    // The result lies on the curve but need not be its nearest point.
    m_fProgress = m_fChordLength > 0.0f
                      ? Vector::Length(c - m_aCurves[m_nCurrentCurve].m_avPoints[0]) / m_fChordLength
                      : 0.0f;
    return Evaluate(m_nCurrentCurve, m_fProgress);
}
