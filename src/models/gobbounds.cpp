// Bounds, camera depth and distance fade: the sphere around a part subtree, and the per-frame depth of a
// gob's box in front of the camera with the level-of-detail distance and the character fade that follow.
#include "models/gob.h"

#include <algorithm>
#include <cmath>

#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "scene/attachcontroller.h"
#include "scene/camera.h"
#include "scene/verdaninterface.h"

namespace
{
// A gob attached to one attached to itself must not send the walk round for ever.
constexpr int kMaxAttachDepth = 32;

bool BoundsTurned(const Quaternion& q)
{
    return q.w != 1.0f && q.w != -1.0f;
}

// (c1, r1) grown to enclose (c2, r2): the larger when one holds the other (or the centres coincide; the
// first on equal radii), else the smallest sphere around both.
void MergeSpheres(Vector& c1, float& r1, const Vector& c2, float r2)
{
    const float d = Vector::Length(c1 - c2);
    if (d + std::min(r1, r2) <= std::max(r1, r2) || d == 0.0f)
    {
        if (r2 > r1)
        {
            c1 = c2;
            r1 = r2;
        }
        return;
    }
    const float fraction = (d + r1 - r2) / (2.0f * d);
    c1 = c2 + (c1 - c2) * fraction;
    r1 = (r1 + d + r2) * 0.5f;
}

// The gob this one hangs from through an attach controller, or null.
Gob* AttachedParentOf(const Gob& gob)
{
    GobController* controller = gob.m_pController;
    AttachController* attach = controller ? controller->AsAttachController() : nullptr;
    return attach ? attach->GetTargetGob() : nullptr;
}

void UpdateCameraDepthOf(Gob& gob, ICamera& camera, int depth)
{
    Vector boxMin;
    Vector boxMax;
    gob.GetWorldBounds(&boxMin, &boxMax);
    // The cached box lies along the world axes around the gob's position: into the camera's frame it turns
    // by the camera's inverse only.
    Quaternion inverse;
    Quaternion::Inverse(inverse, camera.GetOrientation());
    const Vector offset = gob.m_vPosition - camera.GetPosition();
    Vector lo{1e30f, 1e30f, 1e30f};
    Vector hi = -lo;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector local{(corner & 1) ? gob.m_vLocalMax.x : gob.m_vLocalMin.x,
                           (corner & 2) ? gob.m_vLocalMax.y : gob.m_vLocalMin.y,
                           (corner & 4) ? gob.m_vLocalMax.z : gob.m_vLocalMin.z};
        Vector seen;
        Quaternion::Rotate(seen, inverse, local + offset);
        Vector::Min(lo, lo, seen);
        Vector::Max(hi, hi, seen);
    }
    const float z0 = lo.z;
    const float z1 = hi.z;
    if ((z0 < 0.0f && z1 > 0.0f) || (z0 > 0.0f && z1 < 0.0f))
        gob.m_fCameraDepth = 0.0f;
    else
        gob.m_fCameraDepth = std::min(std::fabs(z0), std::fabs(z1));
    if (depth < kMaxAttachDepth)
        if (Gob* parent = AttachedParentOf(gob))
            UpdateCameraDepthOf(*parent, camera, depth + 1);
}

void UpdateDistanceFadeOf(Gob& gob, int depth)
{
    if (!GetDistanceFadeEnabled())
    {
        gob.m_fLodDistance = 0.0f;
        gob.m_fFadeAlpha = 1.0f;
        return;
    }
    if (Gob* parent = AttachedParentOf(gob))
    {
        if (depth < kMaxAttachDepth)
            UpdateDistanceFadeOf(*parent, depth + 1);
        gob.m_fLodDistance = parent->m_fLodDistance;
        gob.m_fFadeAlpha = parent->m_fFadeAlpha;
        return;
    }
    const float cameraDepth = gob.m_fCameraDepth;
    const float size = Vector::Length(gob.m_vLocalMax - gob.m_vLocalMin);
    gob.m_fLodDistance = size > 3.52f ? cameraDepth / (size * 0.2840909f) : cameraDepth;
    const uint16_t flags = gob.m_pModel ? gob.m_pModel->m_nModelFlags : 0;
    if (gob.m_pModel && (flags & (kModelCharacterFade | kModelCharacterFade2)) && gob.IsFadeable())
    {
        float nearDistance = 0.0f;
        float farDistance = 0.0f;
        GetCharacterFade(&nearDistance, &farDistance);
        if (cameraDepth < nearDistance)
            gob.m_fFadeAlpha = 1.0f;
        else if (cameraDepth > farDistance || farDistance <= nearDistance)
            gob.m_fFadeAlpha = 0.0f;
        else
            gob.m_fFadeAlpha = (farDistance - cameraDepth) / (farDistance - nearDistance);
        return;
    }
    gob.m_fFadeAlpha = 1.0f;
}
} // namespace

bool GetDistanceFadeEnabled()
{
    // Cutscenes and the minigame switch it off; the anchor switch is that switch.
    return GetGobAnchorSync();
}

bool Part::GetBoundingSphere(Vector* centre, float* radius)
{
    Vector c;
    float r = 0.0f;
    if (EmitterPart* emitter = AsEmitterPart())
        if (m_pGob && m_pGob->m_pModel && (m_pGob->m_pModel->m_nModelFlags & 0x1))
            r = emitter->GetEmitterRadius();
    if (m_bHasGeometryBelow)
    {
        for (Part* child : m_apChildren)
        {
            if (!child)
                continue;
            Vector childCentre;
            float childRadius = 0.0f;
            child->GetBoundingSphere(&childCentre, &childRadius);
            if (BoundsTurned(child->m_qOrientation))
                Quaternion::Rotate(childCentre, child->m_qOrientation, childCentre);
            MergeSpheres(c, r, childCentre + child->m_vPosition, childRadius);
        }
    }
    *centre = c;
    *radius = r;
    return true;
}

bool MeshPart::GetBoundingSphere(Vector* centre, float* radius)
{
    Vector running;
    float runningRadius = 0.0f;
    Part::GetBoundingSphere(&running, &runningRadius);
    const MeshNode* mesh = GetMeshNode();
    if (!mesh)
    {
        *centre = running;
        *radius = runningRadius;
        return true;
    }
    Vector c = mesh->m_vCentre;
    float r = mesh->m_fRadius;
    MergeSpheres(c, r, running, runningRadius);
    *centre = c;
    *radius = r;
    return true;
}

void Gob::UpdateCameraDepth(ICamera* camera)
{
    if (camera)
        UpdateCameraDepthOf(*this, *camera, 0);
}

void Gob::UpdateDistanceFade()
{
    UpdateDistanceFadeOf(*this, 0);
}
