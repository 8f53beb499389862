#include "scene/cloth.h"

#include <algorithm>
#include <cmath>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"

namespace
{
const GobNodePart* MotionPartOf(const ClothPart& cloth)
{
    const Gob* gob = cloth.GetGob();
    if (!gob)
        return nullptr;
    std::vector<Part*> work{gob->m_pRootPart};
    for (size_t next = 0; next < work.size() && next < 4096; ++next)
    {
        Part* part = work[next];
        if (!part)
            continue;
        if (GobNodePart* motion = part->AsGobNodePart())
            return motion;
        work.insert(work.end(), part->m_apChildren.begin(), part->m_apChildren.end());
    }
    return nullptr;
}

float TimeScaleOf(const ClothPart& cloth)
{
    return cloth.GetGob() ? cloth.GetGob()->GetTimeScale() : 1.0f;
}

bool InVertices(const ClothPart& cloth, int32_t v)
{
    return v >= 0 && size_t(v) < cloth.m_avPositions.size();
}

void ApplyAttachments(ClothPart& cloth)
{
    for (const ClothAttachmentEntry& attachment : cloth.m_aAttachments)
    {
        if (!attachment.m_pPart || !InVertices(cloth, attachment.m_nVertex))
            continue;
        Vector position;
        Quaternion orientation;
        attachment.m_pPart->GetWorldTransform(&position, &orientation);
        Vector offset;
        Quaternion::Rotate(offset, orientation,
                           {attachment.m_afValues[0], attachment.m_afValues[1], attachment.m_afValues[2]});
        cloth.m_avPositions[size_t(attachment.m_nVertex)] = position + offset;
    }
}

// Other gobs of the current scene push the cloth out of their volumes marked "collidewithroomsonly", when the
// cloth's model asks for it. One sphere test on the cloth's reference vertex picks the gobs near enough; only
// then is every vertex tested against their volumes.
void CollideClothWithOtherGobs(ClothPart& cloth)
{
    const ClothNode* node = AsCloth(cloth.m_pNode);
    const Gob* owner = cloth.GetGob();
    Scene* scene = GetCurrentScene();
    if (!node || !owner || !owner->m_pModel || !owner->m_pModel->m_bClothCollision || !scene ||
        !InVertices(cloth, node->m_nCentreVertex))
        return;
    const Vector c = cloth.m_avPositions[size_t(node->m_nCentreVertex)];
    const float clothRadius = node->m_fRadius;
    for (int list = 0; list < 2; ++list)
    {
        for (int i = 0; i < scene->GetGobListCount(list); ++i)
        {
            const Gob* other = dynamic_cast<const Gob*>(scene->GetGobInList(list, i));
            if (!other || other == owner || !(other->GetFlags() & kGobHasVolumes))
                continue;
            const float reach = other->m_fSphereRadius + clothRadius;
            if (Vector::LengthSquared(c - other->GetPosition()) >= reach * reach)
                continue;
            for (const CdVolume* volume : other->m_apVolumeParts)
            {
                const CdVolumeNode* volumeNode = volume ? ::AsCdVolume(volume->m_pNode) : nullptr;
                if (!volumeNode || !volumeNode->m_bCollideWithRoomsOnly)
                    continue;
                const float r = volume->GetScaledRadiusB() + clothRadius;
                if (!(r * r > volume->DistanceSquared(c)))
                    continue;
                for (Vector& x : cloth.m_avPositions)
                {
                    Vector moved;
                    if (volume->PushOutPoint(x, &moved))
                        x = moved;
                }
            }
        }
    }
}
} // namespace

Vector& ClothPart::TriangleNormal(Vector& out, const Vector& p1, const Vector& p2, const Vector& p0)
{
    return Vector::Cross(out, p1 - p0, p2 - p0);
}

void ClothPart::ApplyForces()
{
    const ClothNode* node = AsCloth(m_pNode);
    Scene* scene = GetCurrentScene();
    std::vector<Vector>& forces = m_avForces;
    forces.assign(m_avPositions.size(), Vector{});
    if (!node || !scene)
        return;
    const float h = std::max(g_fEngineFrameTime, 0.033333335f);
    Vector position;
    Quaternion orientation;
    Part::GetWorldTransform(&position, &orientation);
    const Vector v = scene->GetWindField().GetWindAt(position, false) * (3.5f / h);
    float a = Vector::Length(v);
    const Vector u = a != 0.0f ? v * (1.0f / a) : v;
    a *= node->m_fWindMultiplier;
    const GobNodePart* motion = MotionPartOf(*this);
    const Vector gravity = motion ? node->m_vGravity * motion->m_fGravityMultiplier : node->m_vGravity;
    for (size_t i = 0; i < forces.size(); ++i)
    {
        const Vector& n = i < m_avNormals.size() ? m_avNormals[i] : Vector::ZAxis;
        forces[i] = gravity + n * (a * Vector::Dot(u, n));
    }
}

void ClothPart::Integrate()
{
    const ClothNode* node = AsCloth(m_pNode);
    if (!node)
        return;
    const float s = TimeScaleOf(*this);
    const float k = 0.09f * (s / 30.0f) * (s / 30.0f);
    const GobNodePart* motion = MotionPartOf(*this);
    const float e = 1.0f - s * node->m_fFriction * (motion ? motion->m_fFrictionMultiplier : 1.0f);
    const std::vector<Vector>& forces = m_avForces;
    const size_t count = std::min({m_avPositions.size(), m_avPreviousPositions.size(), forces.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const Vector& x = m_avPositions[i];
        Vector& previous = m_avPreviousPositions[i];
        previous = x + (x - previous) * e + forces[i] * k;
    }
    // The new positions were written over the previous ones: swapping makes the old positions previous.
    std::swap(m_avPositions, m_avPreviousPositions);
}

void ClothPart::SatisfyConstraints()
{
    ClothPart& cloth = *this;
    const ClothNode* node = AsCloth(m_pNode);
    if (!node)
        return;
    ApplyAttachments(cloth);
    std::vector<Vector>& x = m_avPositions;
    float r = 1.0f;
    if (!node->m_aFixedConstraints.empty())
    {
        const ClothConstraint& c = node->m_aFixedConstraints.front();
        if (c.m_fRestDistance != 0.0f && InVertices(cloth, c.m_nVertexA) && InVertices(cloth, c.m_nVertexB))
            r = std::fabs(Vector::Length(x[size_t(c.m_nVertexA)] - x[size_t(c.m_nVertexB)]) - c.m_fRestDistance) /
                c.m_fRestDistance;
    }
    const float c = std::clamp(std::log2(r) + 1.0f, 1.0f, 4.0f);
    const GobNodePart* motion = MotionPartOf(cloth);
    const float passes = float(node->m_nAccuracy) * (motion ? motion->m_fAccuracyMultiplier : 1.0f) *
                         (g_fEngineFrameTime <= 0.04f ? c : 1.0f);
    if (!(passes > 0.0f))
        return;
    for (int pass = 0; float(pass) < passes && pass < 256; ++pass)
    {
        for (const ClothConstraint& k : node->m_aFixedConstraints)
        {
            if (!InVertices(cloth, k.m_nVertexA) || !InVertices(cloth, k.m_nVertexB))
                continue;
            const Vector delta = x[size_t(k.m_nVertexA)] - x[size_t(k.m_nVertexB)];
            const float l2 = k.m_fRestDistance * k.m_fRestDistance;
            const float w = l2 / (l2 + Vector::LengthSquared(delta)) - 0.5f;
            x[size_t(k.m_nVertexB)] -= delta * (2.0f * w);
        }
        for (const ClothConstraint& k : node->m_aMovableConstraints)
        {
            if (!InVertices(cloth, k.m_nVertexA) || !InVertices(cloth, k.m_nVertexB))
                continue;
            const Vector delta = x[size_t(k.m_nVertexB)] - x[size_t(k.m_nVertexA)];
            const float l2 = k.m_fRestDistance * k.m_fRestDistance;
            const float w = l2 / (l2 + Vector::LengthSquared(delta)) - 0.5f;
            x[size_t(k.m_nVertexA)] -= delta * w;
            x[size_t(k.m_nVertexB)] += delta * w;
        }
    }
}

void ClothPart::Collide()
{
    CollideClothWithOtherGobs(*this);
    for (const CdVolume* volume : m_apCollisionParts)
    {
        if (!volume)
            continue;
        Vector low;
        Vector high;
        volume->GetBounds(&low, &high, volume->GetScaledRadiusB());
        for (Vector& x : m_avPositions)
        {
            if (x.x < low.x || x.y < low.y || x.z < low.z || x.x > high.x || x.y > high.y || x.z > high.z)
                continue;
            Vector moved;
            if (volume->PushOutPoint(x, &moved))
                x = moved;
        }
    }
    ApplyAttachments(*this);
}

void ClothPart::UpdateNormals()
{
    const ClothPart& cloth = *this;
    const ClothNode* node = AsCloth(m_pNode);
    if (!node)
        return;
    const std::vector<Vector>& x = m_avPositions;
    std::vector<Vector> faceNormals(node->m_aFaces.size());
    for (size_t f = 0; f < node->m_aFaces.size(); ++f)
    {
        const int16_t* v = node->m_aFaces[f].m_anVertex;
        if (InVertices(cloth, v[0]) && InVertices(cloth, v[1]) && InVertices(cloth, v[2]))
            TriangleNormal(faceNormals[f], x[size_t(v[1])], x[size_t(v[2])], x[size_t(v[0])]);
    }
    m_avNormals.resize(x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        Vector sum;
        if (i < node->m_aVertexFaces.size())
            for (int32_t f : node->m_aVertexFaces[i])
                if (f >= 0 && size_t(f) < faceNormals.size())
                    sum += faceNormals[size_t(f)];
        Vector::Normalized(m_avNormals[i], sum);
    }
}

void ClothPart::UpdateBounds()
{
    ClothPart& cloth = *this;
    const ClothNode* node = AsCloth(m_pNode);
    bool first = true;
    auto grow = [&](const Vector& p)
    {
        if (first)
            cloth.m_vSimMin = cloth.m_vSimMax = p;
        Vector::Min(cloth.m_vSimMin, cloth.m_vSimMin, p);
        Vector::Max(cloth.m_vSimMax, cloth.m_vSimMax, p);
        first = false;
    };
    if (node && !node->m_anDistinctVertices.empty())
    {
        for (int32_t v : node->m_anDistinctVertices)
            if (InVertices(cloth, v))
                grow(cloth.m_avPositions[size_t(v)]);
    }
    else
        for (const Vector& p : cloth.m_avPositions)
            grow(p);
}

void ClothPart::Step(float /*frameTime*/)
{
    if (!GetCurrentScene())
        return;
    if (TimeScaleOf(*this) >= 0.05f)
    {
        ApplyForces();
        Integrate();
    }
    SatisfyConstraints();
    Collide();
    UpdateNormals();
    UpdateBounds();
}

void ClothPart::RescaleVelocity(float newScale, float oldScale)
{
    const size_t count = std::min(m_avPositions.size(), m_avPreviousPositions.size());
    for (size_t i = 0; i < count; ++i)
    {
        const Vector& x = m_avPositions[i];
        Vector& previous = m_avPreviousPositions[i];
        previous = oldScale <= 0.001f ? x : x - (x - previous) * (newScale / oldScale);
    }
}
