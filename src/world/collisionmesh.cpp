/*
 * Sweeps a sphere along a segment against the triangles of a walk mesh and keeps the first
 * contact. SweepSphereInBox builds a query box for SweepSphere, which gathers the faces near it,
 * while SweepSphereEngine lets the engine mesh gather them. Both paths end in SweepFaces, which
 * turns the points into mesh space, filters faces by material slot and tests the rest one by one.
 * The filter reads m_aMaterialWords: AttachToResource or AllocateFaces gives that array its size
 * and CreateNewMaterialIDs then rewrites it in place, so they run in that order.
 */
#include "world/collisionmesh.h"

#include "base/2da.h"
#include "base/geometry.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "world/walkmeshdata.h"

#include <cmath>

namespace
{
struct SweepContact
{
    float m_fTime = 1.0f;
    Vector m_vPoint;
};

// Where a sphere of radius r moving from s by v first touches the triangle; false when it does not
// within the movement.
bool SweptSphereTriangle(const Vector& s, const Vector& v, float length, float r, const Vector& a, const Vector& b,
                         const Vector& c, const Vector& n, float planeD, SweepContact& contact)
{
    // Signed distance of the start from the plane n·p + planeD = 0; n has to be of unit length for
    // the comparisons with r to hold.
    const float sd = Vector::Dot(n, s) + planeD;
    const float nv = Vector::Dot(n, v);
    float t0 = 0.0f;
    // Moving along the plane, or not at all, the sphere either misses for good or overlaps the
    // plane from the start, with t0 left at 0.
    if (nv == 0.0f)
    {
        if (std::fabs(sd) >= r)
            return false;
    }
    else
    {
        // The two moments the centre is r away from the plane, one on each side. With sd 5, nv -10
        // and r 1 they are 0.6 and 0.4; after the swap t0 is 0.4, the first touch.
        t0 = (-r - sd) / nv;
        float t1 = (r - sd) / nv;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > 1.0f || t1 < 0.0f)
            return false;
        if (t0 < 0.0f)
            t0 = 0.0f;
    }
    if (t0 > 0.0f)
    {
        // Taking n * r off the centre is right only for an approach from the side n points to;
        // SweepFaces drops faces met from behind.
        const Vector touch = s + v * t0 - n * r;
        if (PointInTriangle(touch, a, b, c))
        {
            contact = {t0, touch};
            return true;
        }
    }
    else
    {
        // Overlap at the start: the triangle's nearest point is the centre's projection when that
        // falls inside, otherwise the nearest point on an edge. Within r it is a contact at time
        // 0.
        Vector nearest = s - n * sd;
        float distanceSquared = sd * sd;
        if (!PointInTriangle(nearest, a, b, c))
        {
            distanceSquared = FLT_MAX;
            const Vector* corners[3] = {&a, &b, &c};
            for (int i = 0; i < 3; ++i)
            {
                Vector onEdge;
                const float d2 = PointSegmentDistanceSquared(s, *corners[i], *corners[(i + 1) % 3], &onEdge);
                if (d2 < distanceSquared)
                {
                    distanceSquared = d2;
                    nearest = onEdge;
                }
            }
        }
        if (distanceSquared <= r * r)
        {
            contact = {0.0f, nearest};
            return true;
        }
    }
    // The overlap test has settled a sphere at rest. The negated form also stops a length that is
    // not a number.
    if (!(length > 0.0f))
        return false;
    // Corners, then edges: the first time the sphere's surface reaches them.
    bool found = false;
    float best = 1.0f;
    const float vv = Vector::LengthSquared(v);
    for (const Vector* corner : {&a, &b, &c})
    {
        const Vector toStart = s - *corner;
        float t = 0.0f;
        // Solves |toStart + v t|² = r². A corner 5 straight ahead with v of length 10 and r 1
        // gives 100 t² - 100 t + 24 = 0, so t is 0.4, with 1 left to the corner.
        if (SolveLowestRoot(vv, 2.0f * Vector::Dot(v, toStart), Vector::LengthSquared(toStart) - r * r, best, &t))
        {
            best = t;
            contact = {t, *corner};
            found = true;
        }
    }
    const Vector* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i)
    {
        const Vector& p1 = *corners[i];
        const Vector edge = *corners[(i + 1) % 3] - p1;
        const Vector base = p1 - s;
        const float ee = Vector::LengthSquared(edge);
        const float ev = Vector::Dot(edge, v);
        const float eb = Vector::Dot(edge, base);
        float t = 0.0f;
        // Sets the squared distance to the edge's endless line to r², multiplied through by -ee.
        // Edge (0,0) to (4,0), start (1,5), v (0,-10) and r 1 give -1600 t² + 1600 t - 384 = 0 and
        // t 0.4. An edge without length is skipped, since f divides by ee.
        if (ee == 0.0f ||
            !SolveLowestRoot(ee * -vv + ev * ev, ee * 2.0f * Vector::Dot(v, base) - 2.0f * ev * eb,
                             ee * (r * r - Vector::LengthSquared(base)) + eb * eb, best, &t))
            continue;
        // Place along the edge, 0 at p1 and 1 at the other end; the example gives 4 / 16 = 0.25,
        // the point (1,0). Past the ends the corner tests decide.
        const float f = (ev * t - eb) / ee;
        if (f >= 0.0f && f <= 1.0f)
        {
            best = t;
            contact = {t, p1 + edge * f};
            found = true;
        }
    }
    return found;
}
} // namespace

int32_t WalkMeshMaterialFromMask(int32_t index)
{
    static constexpr int32_t kSlots[] = {1, 0, 7, 4, 3, 6, 5};
    if (index < 0 || index > 6)
    {
        QOR_ASSERT("bad walkmesh material mask");
        return 0;
    }
    return kSlots[index];
}

bool SolveLowestRoot(float a, float b, float c, float limit, float* pRoot)
{
    if (a == 0.0f)
        return false;
    const float det = b * b - 4.0f * a * c;
    if (det < 0.0f)
        return false;
    const float root = std::sqrt(det);
    float r1 = (-b - root) / (2.0f * a);
    float r2 = (-b + root) / (2.0f * a);
    // A negative a, as the edge test passes, puts the larger root in r1.
    if (r1 > r2)
        std::swap(r1, r2);
    if (r1 >= 0.0f && r1 <= limit)
    {
        *pRoot = r1;
        return true;
    }
    // The range between the roots already holds 0: roots -0.2 and 0.3 with a limit of 1 give 0.3.
    // On false *pRoot keeps its old value.
    if (r1 < 0.0f && r2 >= 0.0f && r2 < limit)
    {
        *pRoot = r2;
        return true;
    }
    return false;
}

CCollisionMesh::CCollisionMesh(int16_t walkMeshType, int16_t modelType)
    : m_nWalkMeshType(walkMeshType), m_nModelType(modelType)
{
}

int CCollisionMesh::GetBoundingBox(Vector& outMin, Vector& outMax) const
{
    if (m_pEngineMesh == nullptr)
    {
        outMin = outMax = Vector();
        return 0;
    }
    outMin = m_pEngineMesh->m_vBoxMin;
    outMax = m_pEngineMesh->m_vBoxMax;
    return 1;
}

int CCollisionMesh::GetWorldBoundingBox(Vector& outMin, Vector& outMax) const
{
    Vector boxMin;
    Vector boxMax;
    if (GetBoundingBox(boxMin, boxMax) == 0)
        return 0;
    outMin = LocalToWorld(boxMin);
    outMax = LocalToWorld(boxMax);
    return 1;
}

int CCollisionMesh::GetCentre(Vector& out) const
{
    Vector boxMin;
    Vector boxMax;
    const int found = GetBoundingBox(boxMin, boxMax);
    out = (boxMin + boxMax) * 0.5f;
    return found;
}

int CCollisionMesh::GetRadiusSquared(float& out) const
{
    Vector boxMin;
    Vector boxMax;
    const int found = GetBoundingBox(boxMin, boxMax);
    // A quarter of the squared diagonal is the squared half diagonal: a 2 by 4 by 4 box gives 36 *
    // 0.25 = 9, a radius of 3.
    out = Vector::LengthSquared(boxMax - boxMin) * 0.25f;
    return found;
}

int32_t CCollisionMesh::GetFaceCount() const
{
    return m_pEngineMesh != nullptr ? int32_t(m_pEngineMesh->m_aFaces.size()) : 0;
}

void CCollisionMesh::GetFaceVertices(int32_t face, int32_t& a, int32_t& b, int32_t& c) const
{
    // A bad face leaves a, b and c as they were, so the sweeps set them to 0 first.
    if (face < 0 || face >= GetFaceCount())
        return;
    const CWalkMeshFace& f = m_pEngineMesh->m_aFaces[size_t(face)];
    a = f.m_anVertex[0];
    b = f.m_anVertex[1];
    c = f.m_anVertex[2];
}

Vector CCollisionMesh::GetVertex(int32_t index) const
{
    if (index < 0 || index >= GetVertexCount())
        return Vector();
    return m_pEngineMesh->m_aVertices[size_t(index)];
}

int32_t CCollisionMesh::GetVertexCount() const
{
    return m_pEngineMesh != nullptr ? int32_t(m_pEngineMesh->m_aVertices.size()) : 0;
}

uint32_t CCollisionMesh::GetFaceMaterial(int32_t face) const
{
    if (face < 0 || size_t(face) >= m_aMaterialWords.size())
        return 0xFFFFFFFFu;
    return m_aMaterialWords[size_t(face)];
}

int CCollisionMesh::IsFaceWalkable(int32_t face) const
{
    const uint32_t word = GetFaceMaterial(face);
    // The all-ones word of a bad face would pass any nonzero mask, so it is ruled out first; & 15
    // keeps the row number's bits out of the test.
    return word != 0xFFFFFFFFu && (word & 15u & m_nWalkMask) != 0 ? 1 : 0;
}

int CCollisionMesh::IsFaceDrivable(int32_t face) const
{
    const uint32_t word = GetFaceMaterial(face);
    return word != 0xFFFFFFFFu && (word & 15u & m_nDrivableMask) != 0 ? 1 : 0;
}

float CCollisionMesh::GetFacePlaneDistance(int32_t face) const
{
    if (face < 0 || face >= GetFaceCount())
        return 0.0f;
    return m_pEngineMesh->m_aFaces[size_t(face)].m_fPlaneDistance;
}

float CCollisionMesh::GetFaceValue(int32_t face) const
{
    if (m_pEngineMesh == nullptr || face < 0 || size_t(face) >= m_pEngineMesh->m_aFaceValues.size())
        return -1.0f;
    return m_pEngineMesh->m_aFaceValues[size_t(face)];
}

Vector CCollisionMesh::GetFaceNormal(int32_t face) const
{
    if (face < 0 || face >= GetFaceCount())
        return Vector();
    return m_pEngineMesh->m_aFaces[size_t(face)].m_vNormal;
}

Vector CCollisionMesh::WorldToLocal(const Vector& point) const
{
    if (m_bWorldSpace != 0)
        return point;
    Quaternion inverse;
    Vector out;
    if (m_pEngineMesh != nullptr)
        return Quaternion::Rotate(out, Quaternion::Inverse(inverse, m_qEngineOrientation), point - m_vEnginePosition);
    // Without an engine mesh the pivot comes off last, after the turn; LocalToWorld adds it first,
    // so the two undo each other. The engine placement uses no pivot.
    Quaternion::Rotate(out, Quaternion::Inverse(inverse, m_qOrientation), point - m_vPosition);
    return out - m_vPivot;
}

Vector CCollisionMesh::LocalToWorld(const Vector& point) const
{
    if (m_bWorldSpace != 0)
        return point;
    Vector out;
    if (m_pEngineMesh != nullptr)
        return Quaternion::Rotate(out, m_qEngineOrientation, point) + m_vEnginePosition;
    return Quaternion::Rotate(out, m_qOrientation, point + m_vPivot) + m_vPosition;
}

Vector CCollisionMesh::RotateToWorld(const Vector& vector) const
{
    Vector out;
    if (m_bWorldSpace != 0)
        return vector;
    return Quaternion::Rotate(out, m_pEngineMesh != nullptr ? m_qEngineOrientation : m_qOrientation, vector);
}

Vector CCollisionMesh::RotateToLocal(const Vector& vector) const
{
    if (m_bWorldSpace != 0)
        return vector;
    Quaternion inverse;
    Vector out;
    return Quaternion::Rotate(
        out, Quaternion::Inverse(inverse, m_pEngineMesh != nullptr ? m_qEngineOrientation : m_qOrientation), vector);
}

// Heights are shifted without turning, which agrees with WorldToLocal as long as the mesh is
// turned about the z axis only.
float CCollisionMesh::WorldZToLocal(float z) const
{
    if (m_bWorldSpace != 0)
        return z;
    return m_pEngineMesh != nullptr ? z - m_vEnginePosition.z : z - m_vPosition.z - m_vPivot.z;
}

float CCollisionMesh::LocalZToWorld(float z) const
{
    if (m_bWorldSpace != 0)
        return z;
    return m_pEngineMesh != nullptr ? z + m_vEnginePosition.z : z + m_vPosition.z + m_vPivot.z;
}

// No geometry comes across here: the face and vertex accessors still answer from the mesh given to
// SetEngineMesh.
int32_t CCollisionMesh::AttachToResource(const CWalkMeshData* file)
{
    if (file == nullptr)
        return 0;
    m_bShared = 1;
    m_bWorldSpace = file->m_bWorldSpace;
    m_avHeaderPoints[0] = file->m_avHeaderPoints[0];
    m_avHeaderPoints[1] = file->m_avHeaderPoints[1];
    m_vPivot = file->m_vPivot;
    // The file's words until the layout step makes them anew from the surface-material table.
    m_aMaterialWords = file->m_aMaterials;
    return 1;
}

int32_t CCollisionMesh::Detach()
{
    m_bShared = 0;
    return 1;
}

void CCollisionMesh::AllocateFaces(int32_t count)
{
    m_aMaterialWords.assign(size_t(count > 0 ? count : 0), 0u);
    m_bShared = 0;
}

void CCollisionMesh::CreateNewMaterialIDs()
{
    C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(0) : nullptr;
    if (table == nullptr)
    {
        QOR_WARNING("CCollisionMesh::CreateNewMaterialIDs(): No Surfacemat.2da");
        return;
    }
    // The columns are found once for the whole mesh, not for every face.
    const int32_t walkCheck = table->GetColumnIndex("WalkCheck");
    const int32_t lineOfSight = table->GetColumnIndex("LineOfSight");
    const int32_t walk = table->GetColumnIndex("Walk");
    const int32_t drivable = table->GetColumnIndex("Drivable");
    const int32_t faces = int32_t(m_aMaterialWords.size());
    // A mesh has thousands of faces but only a handful of materials: each small id's flags are read from
    // the table once per call (the table does not change during it); larger ids are read every time.
    constexpr uint32_t kKnownIds = 256;
    uint32_t knownFlags[kKnownIds];
    bool known[kKnownIds] = {};
    for (int32_t face = 0; face < faces; ++face)
    {
        // Without an engine face the present word is taken as the bare row number, so it must not
        // have been formed by this function yet: afterwards it holds the row shifted up by 4.
        const uint32_t id = m_pEngineMesh != nullptr && face < GetFaceCount()
                                ? m_pEngineMesh->m_aFaces[size_t(face)].m_nMaterial
                                : GetFaceMaterial(face);
        auto flag = [&](int32_t column, uint32_t mask) {
            int32_t value = 0;
            table->GetIntByIndex(int32_t(id), column, value);
            return value != 0 ? mask : 0u;
        };
        auto flags = [&] {
            return flag(walkCheck, m_nWalkCheckMask) | flag(lineOfSight, m_nLineOfSightMask) |
                   flag(walk, m_nWalkMask) | flag(drivable, m_nDrivableMask);
        };
        uint32_t bits = 0;
        if (id < kKnownIds)
        {
            if (!known[id])
            {
                knownFlags[id] = flags();
                known[id] = true;
            }
            bits = knownFlags[id];
        }
        else
            bits = flags();
        // Row 3 with walk 1, line of sight 4 and walk check 8 set becomes 48 | 13 = 61;
        // GetFootstepSound gets the row back with >> 4.
        m_aMaterialWords[size_t(face)] = id << 4 | bits;
    }
}

CResRef CCollisionMesh::GetFootstepSound(int32_t face) const
{
    C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(0) : nullptr;
    CQorString name;
    if (table == nullptr || !table->GetString(int32_t(GetFaceMaterial(face) >> 4), "Footstep", name))
        return CResRef();
    return CResRef(name);
}

bool CCollisionMesh::SlotAccepts(int32_t slot, uint32_t word, bool* pTestsAnything) const
{
    uint32_t mask = 255;
    bool with = true;
    switch (slot)
    {
    case 0: mask = m_nWalkMask; break;
    case 1: mask = m_nWalkMask; with = false; break;
    case 2: mask = m_nLineOfSightMask; break;
    case 3: mask = m_nDrivableMask; break;
    case 4: mask = m_nDrivableMask; with = false; break;
    case 5: mask = m_nFifthMask; break;
    case 7: mask = m_nLineOfSightMask; with = false; break;
    case -1: break;
    // Slot 6 and unknown slots: SweepFaces then ends the whole sweep without a hit.
    default: *pTestsAnything = false; return false;
    }
    *pTestsAnything = true;
    // Faces without walk check count only for line-of-sight masks. With walk 1, line of sight 4
    // and walk check 8, word 53 (row 3, flags 5) is refused for slot 0 but accepted for slot 2.
    if ((mask & 15u) != m_nLineOfSightMask && (word & m_nWalkCheckMask) == 0)
        return false;
    return with == ((word & mask) != 0);
}

int CCollisionMesh::SweepFaces(const Vector& start, const Vector& end, const std::vector<int32_t>& faces,
                               float radius, bool flat, CWalkMeshHitTest* pHit) const
{
    const Vector s = WorldToLocal(start);
    Vector direction = WorldToLocal(end) - s;
    if (flat)
        direction.z = 0.0f;
    const float length = Vector::Length(direction);
    if (length != 0.0f)
        direction *= 1.0f / length;
    const Vector movement = direction * length;
    const int32_t slot = pHit != nullptr ? pHit->m_nMaterialIndex : -1;

    float nearest = length + radius + 0.01f;
    int32_t hitFace = -1;
    SweepContact hit;
    for (int32_t face : faces)
    {
        bool testsAnything = true;
        if (!SlotAccepts(slot, GetFaceMaterial(face), &testsAnything))
        {
            if (!testsAnything)
                return 1;
            continue;
        }
        int32_t ia = 0, ib = 0, ic = 0;
        GetFaceVertices(face, ia, ib, ic);
        Vector a = GetVertex(ia), b = GetVertex(ib), c = GetVertex(ic);
        Vector normal = GetFaceNormal(face);
        float planeD = GetFacePlaneDistance(face);
        if (flat)
        {
            // Presses the triangle to the start's height and lays the plane through the centre, so
            // a circle is tested against a flat triangle. The plane distance is then 0, and a
            // radius of 0 hits nothing.
            a.z = b.z = c.z = s.z;
            normal = Vector::ZAxis;
            planeD = -s.z;
        }
        else if (Vector::Dot(normal, direction) > 0.0f)
            continue;
        SweepContact contact;
        if (!SweptSphereTriangle(s, movement, length, radius, a, b, c, normal, planeD, contact))
            continue;
        const float distance = contact.m_fTime * length;
        if (distance >= 0.0f && distance < nearest)
        {
            nearest = distance;
            hitFace = face;
            hit = contact;
            if (distance == 0.0f)
                break;
        }
    }
    // On a miss the record is untouched, so a caller that looks at m_bHit has to Reset it
    // beforehand.
    if (hitFace < 0)
        return 1;
    if (pHit != nullptr)
    {
        // Points from the contact to the sphere's centre at that moment, so an edge or corner hit
        // can give a normal other than the face's own.
        Vector contactNormal = s + movement * hit.m_fTime - hit.m_vPoint;
        Vector::Normalize(contactNormal);
        pHit->m_bHit = 1;
        pHit->m_nFace = hitFace;
        pHit->m_vHitPoint = LocalToWorld(hit.m_vPoint);
        pHit->m_vNormal = RotateToWorld(contactNormal);
        pHit->m_vReferencePoint = start;
        pHit->m_vStartPoint = end;
        pHit->m_bContact = 1;
        pHit->m_vSecondNormal = RotateToWorld(flat ? Vector::ZAxis : GetFaceNormal(hitFace));
        pHit->m_fSquaredDistance = nearest;
    }
    return 0;
}

int CCollisionMesh::SweepSphere(const Vector& start, const Vector& end, const Vector& boxMin, const Vector& boxMax,
                                float radius, CWalkMeshHitTest* pHit) const
{
    const bool flat = pHit != nullptr && pHit->m_nFlag != 0;
    std::vector<int32_t> candidates;
    // The box is in mesh space, unlike start and end. Without an engine mesh each face the
    // accessors offer becomes a candidate.
    if (m_pEngineMesh != nullptr)
        m_pEngineMesh->CollectFacesInBox(boxMin, boxMax, candidates);
    else
        for (int32_t face = 0; face < GetFaceCount(); ++face)
            candidates.push_back(face);
    // Faces whose own box lies wholly on one side of the query box take no part.
    std::vector<int32_t> faces;
    for (int32_t face : candidates)
    {
        int32_t ia = 0, ib = 0, ic = 0;
        GetFaceVertices(face, ia, ib, ic);
        const Vector a = GetVertex(ia), b = GetVertex(ib), c = GetVertex(ic);
        Vector lo, hi;
        Vector::Min(lo, a, b);
        Vector::Min(lo, lo, c);
        Vector::Max(hi, a, b);
        Vector::Max(hi, hi, c);
        // A flat sweep ignores height, so faces above and below stay in. Boxes that merely touch
        // stay in too.
        const bool zApart = !flat && (hi.z < boxMin.z || lo.z > boxMax.z);
        if (hi.x < boxMin.x || lo.x > boxMax.x || hi.y < boxMin.y || lo.y > boxMax.y || zApart)
            continue;
        faces.push_back(face);
    }
    return SweepFaces(start, end, faces, radius, flat, pHit);
}

int CCollisionMesh::SweepSphereInBox(const Vector& start, const Vector& end, float lowZ, float highZ, float radius,
                                     CWalkMeshHitTest* pHit) const
{
    const bool flat = pHit != nullptr && pHit->m_nFlag != 0;
    const Vector s = WorldToLocal(start);
    const Vector e = WorldToLocal(end);
    Vector direction = e - s;
    if (flat)
        direction.z = 0.0f;
    Vector::Normalize(direction);
    Vector side;
    Vector::Cross(side, Vector::ZAxis, direction);
    if (flat)
        side.z = 0.0f;
    const float reach = radius + 0.1f;
    side *= reach;
    direction *= reach;
    // The start is padded sideways, the end also forwards. With radius 0.4 and a move from (0,0)
    // to (3,0), reach is 0.5 and x spans 0 to 3.5, y -0.5 to 0.5; the radius then widens that to
    // -0.4 to 3.9 and -0.9 to 0.9.
    const Vector corners[4] = {s + side, s - side, e + direction + side, e + direction - side};
    Vector boxMin = corners[0];
    Vector boxMax = corners[0];
    for (const Vector& corner : corners)
    {
        Vector::Min(boxMin, boxMin, corner);
        Vector::Max(boxMax, boxMax, corner);
    }
    boxMin.x -= radius;
    boxMin.y -= radius;
    boxMax.x += radius;
    boxMax.y += radius;
    // The caller's world heights replace what the corners gave, with 0.05 to spare for faces right
    // at a limit.
    boxMin.z = WorldZToLocal(lowZ) - 0.05f;
    boxMax.z = WorldZToLocal(highZ) + 0.05f;
    // start and end go on in world space, since SweepFaces converts them; only the box is in mesh
    // space already.
    return SweepSphere(start, end, boxMin, boxMax, radius, pHit);
}

int CCollisionMesh::SweepSphereEngine(const Vector& start, const Vector& end, float radius,
                                      CWalkMeshHitTest* pHit) const
{
    if (m_pEngineMesh == nullptr)
        return 1;
    std::vector<int32_t> faces;
    // The engine mesh picks the faces from the path and radius in mesh space; the box filter of
    // SweepSphere plays no part.
    m_pEngineMesh->CollectFaces(WorldToLocal(start), WorldToLocal(end), radius, faces);
    return SweepFaces(start, end, faces, radius, pHit != nullptr && pHit->m_nFlag != 0, pHit);
}
