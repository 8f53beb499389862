/*
 * Turns the bytes of a walk-mesh file into vertex, face and box-tree tables, then answers
 * geometric queries by walking that tree. Parse checks the indices in the file up front, so the
 * queries index the tables without testing them again and may run only on an object whose Parse
 * returned true. A query keeps its own stack of node indices, starts at root 0, drops a subtree
 * whose box fails its test and takes a face at a leaf. The queries are const and keep nothing
 * between calls.
 */
#include "world/walkmeshdata.h"

#include "base/bytecursor.h"
#include "base/geometry.h"

#include <cmath>
#include <cstring>

namespace
{
// How far outside an edge a point may lie and still count as inside. Without it, rounding could
// make two neighbouring triangles both reject a point on their shared edge.
constexpr float kEdgeTolerance = 0.00001f;

Vector ReadVector(CByteReader& reader)
{
    // Separate statements fix the read order; as arguments of one call the three reads could run
    // in any order.
    Vector v;
    v.x = reader.ReadF32();
    v.y = reader.ReadF32();
    v.z = reader.ReadF32();
    return v;
}

bool Fail(CQorString* pError, const char* reason)
{
    // Callers that do not want the reason pass null; the result is false either way, so a check
    // can report and leave in one statement.
    if (pError != nullptr)
        *pError = reason;
    return false;
}

// Direction bits of a segment: 1/8 for x rising/not, 2/16 for y, 4/32 for z.
uint32_t DirectionBits(const Vector& p0, const Vector& p1)
{
    // One bit of each pair is set, and equal coordinates count as not rising: from (0,0,0) to
    // (1,0,-1) gives 1 | 16 | 32 = 49.
    return (p0.x < p1.x ? 1u : 8u) | (p0.y < p1.y ? 2u : 16u) | (p0.z < p1.z ? 4u : 32u);
}

bool BoxesOverlap(const Vector& aMin, const Vector& aMax, const Vector& bMin, const Vector& bMax)
{
    // Equality counts as overlap, so a level triangle's flat box is still found by a query box
    // that ends exactly at its height.
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
           aMax.z >= bMin.z;
}
} // namespace

// The point is on the inner side of an edge when the cross product of the edge with the vector
// from its start to the point agrees with the normal. The normal comes from the same corners, so
// either winding works. An offset along the normal drops out of the test: the caller must bring a
// point that already lies in the plane, as HitSegment does.
bool PointInTriangle(const Vector& point, const Vector& a, const Vector& b, const Vector& c)
{
    Vector ab = b - a;
    Vector ac = c - a;
    Vector normal;
    Vector::Cross(normal, ab, ac);
    // The normal's length is twice the area, so this catches triangles with an area below 5e-6,
    // whose normal is too short to give a usable direction.
    if (Vector::LengthSquared(normal) < 1e-10f)
    {
        // Degenerate: on the longest edge.
        const Vector* p = &a;
        const Vector* q = &b;
        // Compares with the current choice, so the second test runs against the longer of the
        // first two edges. Corners at x = 0, 1 and 3 give squared lengths 1, 4 and 9, and the edge
        // c-a is chosen.
        if (Vector::LengthSquared(c - b) > Vector::LengthSquared(*q - *p))
        {
            p = &b;
            q = &c;
        }
        if (Vector::LengthSquared(a - c) > Vector::LengthSquared(*q - *p))
        {
            p = &c;
            q = &a;
        }
        Vector closest;
        const float d2 = PointSegmentDistanceSquared(point, *p, *q, &closest);
        // The tolerance grows with the distance from the origin, as the rounding of float
        // coordinates does: at 100 units it is 1e-4. Both sides are compared squared.
        const float limit = 1e-6f * Vector::Length(point);
        return d2 <= limit * limit;
    }
    const Vector* corners[3] = {&a, &b, &c};
    const float scale = std::sqrt(Vector::LengthSquared(normal));
    for (int i = 0; i < 3; ++i)
    {
        const Vector& p = *corners[i];
        // The modulo closes the outline: for i = 2 the edge runs from c back to a.
        const Vector& q = *corners[(i + 1) % 3];
        Vector cross;
        Vector::Cross(cross, q - p, point - p);
        // Distance of the point outside the edge, in units of the edge's length.
        const float side = Vector::Dot(cross, normal) / scale;
        // Both sides carry the edge's length, so the tolerance is a plain distance. A point 0.5
        // outside an edge of length 2 gives side = -1 against a limit of -0.00002.
        if (side < -kEdgeTolerance * std::sqrt(Vector::LengthSquared(q - p)))
            return false;
    }
    return true;
}

// Works from the header to the counts, the table bounds and then the contents, so that a step
// relies on values checked before it. The object is reset first and keeps nothing of an earlier
// file. After a false return the tables may be partly filled and must not be queried.
bool CWalkMeshData::Parse(const uint8_t* data, size_t size, CQorString* pError)
{
    *this = CWalkMeshData();
    CByteReader reader(data, size);
    // The size is tested first, so that memcmp does not read past the end of a shorter buffer.
    if (size < kHeaderSize || std::memcmp(data, "WOK V1.0", 8) != 0)
        return Fail(pError, "not a walk-mesh file");
    reader.Seek(8);
    m_bWorldSpace = reader.ReadU32();
    m_avHeaderPoints[0] = ReadVector(reader);
    m_avHeaderPoints[1] = ReadVector(reader);
    m_vPosition = ReadVector(reader);
    const uint32_t vertexCount = reader.ReadU32();
    const uint32_t vertexOffset = reader.ReadU32();
    const uint32_t faceCount = reader.ReadU32();
    m_vPivot = ReadVector(reader);
    const uint32_t faceOffset = reader.ReadU32();
    const uint32_t nodeCount = reader.ReadU32();
    const uint32_t nodeOffset = reader.ReadU32();
    const uint32_t valueOffset = reader.ReadU32();
    const uint32_t materialOffset = reader.ReadU32();
    m_qOrientation.w = reader.ReadF32();
    m_qOrientation.x = reader.ReadF32();
    m_qOrientation.y = reader.ReadF32();
    m_qOrientation.z = reader.ReadF32();
    if (reader.Failed())
        return Fail(pError, "short header");
    // Vertex indices are 16 bits; a count beyond what the file can hold is refused before any allocation.
    if (vertexCount > 0x10000 || uint64_t(vertexCount) * 12 > size || uint64_t(faceCount) * kFaceSize > size ||
        uint64_t(nodeCount) * kAabbSize > size)
        return Fail(pError, "counts larger than the file");

    // The products cannot overflow, since the same counts were compared with the file size in 64
    // bits above. The test of 28 bytes per face also covers the two tables of 4 bytes per face.
    CByteReader vertices = reader.SubAt(vertexOffset, size_t(vertexCount) * 12);
    CByteReader faces = reader.SubAt(faceOffset, size_t(faceCount) * kFaceSize);
    CByteReader nodes = reader.SubAt(nodeOffset, size_t(nodeCount) * kAabbSize);
    CByteReader materials = reader.SubAt(materialOffset, size_t(faceCount) * 4);
    // With offset 0 m_aFaceValues stays empty, so users must look at its size before they index it
    // by face.
    CByteReader values = valueOffset != 0 ? reader.SubAt(valueOffset, size_t(faceCount) * 4) : CByteReader();
    if (vertices.Failed() || faces.Failed() || nodes.Failed() || materials.Failed() || values.Failed())
        return Fail(pError, "a table lies outside the file");

    m_aVertices.resize(vertexCount);
    for (Vector& v : m_aVertices)
        v = ReadVector(vertices);
    m_aFaces.resize(faceCount);
    for (CWalkMeshFace& face : m_aFaces)
    {
        face.m_vNormal = ReadVector(faces);
        face.m_fPlaneDistance = faces.ReadF32();
        face.m_nMaterial = faces.ReadU32();
        for (uint16_t& index : face.m_anVertex)
        {
            index = faces.ReadU16();
            // HitSegment uses these indices on m_aVertices without a test of its own.
            if (index >= vertexCount)
                return Fail(pError, "a face names a vertex past the vertex count");
        }
        // The fields above take 12 + 4 + 4 + 6 = 26 bytes; the skip reaches the next 28-byte
        // record.
        faces.Skip(2);
    }
    m_aNodes.resize(nodeCount);
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        CWalkMeshAabb& node = m_aNodes[i];
        node.m_vBoxMin = ReadVector(nodes);
        node.m_vBoxMax = ReadVector(nodes);
        node.m_nFirstChild = nodes.ReadI32();
        node.m_nSecondChild = nodes.ReadI32();
        node.m_nFace = nodes.ReadI32();
        node.m_nNearMask = nodes.ReadU32();
        // Anything but -1 counts as a leaf, so a face of -2 ends up in the range test below and is
        // refused.
        const bool leaf = node.m_nFace != -1;
        if (leaf && (node.m_nFace < 0 || uint32_t(node.m_nFace) >= faceCount || node.m_nFirstChild != -1 ||
                     node.m_nSecondChild != -1))
            return Fail(pError, "a leaf of the box tree names no face of the file");
        // Children after their parent: the tree cannot loop and every descent ends.
        auto childOk = [&](int32_t child) { return child > int32_t(i) && uint32_t(child) < nodeCount; };
        // In a tree of five nodes, node 3 can name only node 4. Naming it twice passes here and is
        // refused by the walk below.
        if (!leaf && (!childOk(node.m_nFirstChild) || !childOk(node.m_nSecondChild)))
            return Fail(pError, "an inner node of the box tree has a bad child");
    }
    // Each node is reached once from the root: a child shared by two parents would be walked once per
    // path to it, and a chain of such nodes doubles the work with every link.
    if (nodeCount > 0)
    {
        // Nodes that the root does not reach are accepted; the queries start at the root as well
        // and do not visit them.
        std::vector<uint8_t> reached(nodeCount, 0);
        std::vector<int32_t> stack{0};
        reached[0] = 1;
        while (!stack.empty())
        {
            const CWalkMeshAabb& node = m_aNodes[size_t(stack.back())];
            stack.pop_back();
            if (node.m_nFace != -1)
                continue;
            // The loop above has checked the children of every inner node, so they index both
            // arrays directly.
            for (const int32_t child : {node.m_nFirstChild, node.m_nSecondChild})
            {
                if (reached[size_t(child)] != 0)
                    return Fail(pError, "a node of the box tree is reached twice");
                // Marked when pushed, not when popped, so a second parent is noticed while the
                // child still waits on the stack.
                reached[size_t(child)] = 1;
                stack.push_back(child);
            }
        }
    }
    // HitSegment filters by these words, not by the m_nMaterial stored in the face record.
    m_aMaterials.resize(faceCount);
    for (uint32_t& word : m_aMaterials)
        word = materials.ReadU32();
    if (valueOffset != 0)
    {
        m_aFaceValues.resize(faceCount);
        for (float& value : m_aFaceValues)
            value = values.ReadF32();
    }
    if (!m_aVertices.empty())
    {
        // Starts from a real vertex: growing from zero would stretch the box of a mesh at x 50 to
        // 60 back to the origin.
        m_vBoxMin = m_vBoxMax = m_aVertices.front();
        for (const Vector& v : m_aVertices)
        {
            Vector::Min(m_vBoxMin, m_vBoxMin, v);
            Vector::Max(m_vBoxMax, m_vBoxMax, v);
        }
    }
    return true;
}

// A hit moves p1 to the crossing, and the later box and plane tests use the shortened segment. A
// later face therefore replaces the hit only when it is crossed no farther along, and the last one
// kept is the nearest. p1 is unchanged when the result is -1.
int32_t CWalkMeshData::HitSegment(const Vector& p0, Vector& p1, uint32_t mask) const
{
    if (m_aNodes.empty())
        return -1;
    // Computed once, since shortening p1 along the segment does not turn it.
    const uint32_t bits = DirectionBits(p0, p1);
    int32_t hitFace = -1;
    // Depth-first, near child first; an explicit stack keeps a deep tree off the call stack.
    std::vector<int32_t> stack{0};
    while (!stack.empty())
    {
        const CWalkMeshAabb& node = m_aNodes[size_t(stack.back())];
        stack.pop_back();
        if (SegmentHitsBox(p0, p1, node.m_vBoxMin, node.m_vBoxMax) == 0)
            continue;
        if (node.m_nFace == -1)
        {
            const bool firstNear = (node.m_nNearMask & bits) != 0;
            // The last index pushed is popped first, so the near child goes on last. An early hit
            // shortens p1 and lets more of the far boxes be dropped.
            stack.push_back(firstNear ? node.m_nSecondChild : node.m_nFirstChild);
            stack.push_back(firstNear ? node.m_nFirstChild : node.m_nSecondChild);
            continue;
        }
        const CWalkMeshFace& face = m_aFaces[size_t(node.m_nFace)];
        // A face whose word is 0 is passed over by every nonzero mask.
        if (mask != 0 && (m_aMaterials[size_t(node.m_nFace)] & mask) == 0)
            continue;
        // One-sided: from the front (or on the plane) to the back (or on it).
        const float d0 = Vector::Dot(face.m_vNormal, p0) + face.m_fPlaneDistance;
        const float d1 = Vector::Dot(face.m_vNormal, p1) + face.m_fPlaneDistance;
        // After the first two tests d0 can equal d1 only when both are 0, a segment lying in the
        // plane; the division below would then be 0 / 0.
        if (d0 < 0.0f || d1 > 0.0f || d0 == d1)
            continue;
        // With d0 = 3 and d1 = -1 the crossing lies at 3 / 4 of the way from p0 to p1.
        const Vector crossing = p0 + (p1 - p0) * (d0 / (d0 - d1));
        if (!PointInTriangle(crossing, m_aVertices[face.m_anVertex[0]], m_aVertices[face.m_anVertex[1]],
                             m_aVertices[face.m_anVertex[2]]))
            continue;
        p1 = crossing;
        hitFace = node.m_nFace;
    }
    return hitFace;
}

// Appends to `faces` without clearing it and tests boxes, not triangles, so the caller still has
// to test the faces themselves. Materials are not looked at.
void CWalkMeshData::CollectFaces(const Vector& p0, const Vector& p1, float radius, std::vector<int32_t>& faces) const
{
    if (m_aNodes.empty())
        return;
    Vector direction;
    Vector::FastNormalized(direction, p1 - p0);
    const uint32_t bits = DirectionBits(p0, p1);
    std::vector<int32_t> stack{0};
    while (!stack.empty())
    {
        const CWalkMeshAabb& node = m_aNodes[size_t(stack.back())];
        stack.pop_back();
        if (!SweptSphereNearSegment(p0, p1, direction, radius, node.m_vBoxMin, node.m_vBoxMax))
            continue;
        if (node.m_nFace != -1)
        {
            faces.push_back(node.m_nFace);
            continue;
        }
        // Here the choice affects just the order of the output, since no hit shortens the segment.
        const bool firstNear = (node.m_nNearMask & bits) != 0;
        stack.push_back(firstNear ? node.m_nSecondChild : node.m_nFirstChild);
        stack.push_back(firstNear ? node.m_nFirstChild : node.m_nSecondChild);
    }
}

void CWalkMeshData::CollectFacesInBox(const Vector& boxMin, const Vector& boxMax, std::vector<int32_t>& faces) const
{
    if (m_aNodes.empty())
    {
        // Without a tree every face is a candidate, whereas the two segment queries find nothing
        // in that case.
        for (size_t i = 0; i < m_aFaces.size(); ++i)
            faces.push_back(int32_t(i));
        return;
    }
    std::vector<int32_t> stack{0};
    while (!stack.empty())
    {
        const CWalkMeshAabb& node = m_aNodes[size_t(stack.back())];
        stack.pop_back();
        if (!BoxesOverlap(node.m_vBoxMin, node.m_vBoxMax, boxMin, boxMax))
            continue;
        if (node.m_nFace != -1)
            faces.push_back(node.m_nFace);
        else
        {
            // Pushed in reverse, so that the faces under the first child come out first.
            stack.push_back(node.m_nSecondChild);
            stack.push_back(node.m_nFirstChild);
        }
    }
}
