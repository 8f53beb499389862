// The sample ring of a weapon trail: once a frame the samples age, the expired ones drop out (the newest
// always stays), and the part's world transform is recorded when one of the blade's two reference corners
// has moved far enough since the newest sample. The ribbon's resolution thus follows the blade's speed,
// not the frame rate.
#include <cstdint>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/scene.h"

namespace
{
Vector TrailPointAt(const Quaternion& orientation, const Vector& position, const Vector& point)
{
    if (orientation.w == 1.0f || orientation.w == -1.0f)
        return point + position;
    Vector turned;
    return Quaternion::Rotate(turned, orientation, point) + position;
}

// A gob that skipped a frame left a gap in the motion: its old samples would join across it.
bool GobSkippedAFrame(const Gob* gob)
{
    if (!gob)
        return false;
    const Scene* scene = dynamic_cast<const Scene*>(gob->GetScene());
    return scene && int64_t(gob->m_nUpdateStamp) < int64_t(scene->GetFrameCounter()) - 1;
}
} // namespace

void WeaponTrailPart::AdvanceTrail(float dt)
{
    const WeaponTrailNode* node = AsWeaponTrail(m_pNode);
    if (!node)
        return;
    if (GobSkippedAFrame(m_pGob))
        ClearTrail();
    const float step = dt > node->m_fMinDeltaT ? dt : node->m_fMinDeltaT;

    int16_t dropped = 0;
    int16_t index = m_nStartIndex;
    for (int16_t i = 0; i < m_nLiveCount; ++i)
    {
        m_afAges[index] += step;
        if (m_afAges[index] > node->m_fSegmentLife && m_nLiveCount - dropped > 1)
        {
            m_nStartIndex = NextSlot(m_nStartIndex);
            ++dropped;
        }
        index = NextSlot(index);
    }
    m_nLiveCount = int16_t(m_nLiveCount - dropped);

    Vector position;
    Quaternion orientation;
    GetWorldTransform(&position, &orientation);
    if (m_fScale >= 0.5f && !Vector::Equals(position, m_vLastPosition))
    {
        const Vector& p0 = node->m_avCorners[0];
        const float threshold = 0.5f * Vector::LengthSquared(node->m_avCorners[2] - p0);
        const int16_t newest = PreviousSlot(m_nWriteIndex);
        const Vector& referencePosition = m_nLiveCount > 0 ? m_avPositions[newest] : m_vLastPosition;
        const Quaternion& referenceOrientation = m_nLiveCount > 0 ? m_aqOrientations[newest] : m_qLastOrientation;
        for (const Vector& point : {p0, node->m_avCorners[1]})
        {
            const Vector before = TrailPointAt(referenceOrientation, referencePosition, point);
            const Vector now = TrailPointAt(orientation, position, point);
            if (Vector::LengthSquared(now - before) <= threshold)
                continue;
            m_afAges[m_nWriteIndex] = 0.0f;
            m_avPositions[m_nWriteIndex] = position;
            m_aqOrientations[m_nWriteIndex] = orientation;
            m_nWriteIndex = NextSlot(m_nWriteIndex);
            if (m_nLiveCount == kSamples)
                m_nStartIndex = NextSlot(m_nStartIndex);
            else
                ++m_nLiveCount;
            break;
        }
        m_vLastPosition = position;
    }
    m_qLastOrientation = orientation;
}
