/*
 * Turns PWK text into per-state collision meshes and walk-to points, then answers sweep and bounds
 * queries from the mesh of the current state. The set must be sized with Allocate and named before
 * Load reads the bytes, because Parse compares that size with the count in the text. Parse and its
 * helpers share one line reader, so each helper must leave it at the line the next one expects.
 * Vertices are stored before faces, and face planes are computed after both. Until SetCurrent
 * picks a state, the forwarding queries find no mesh and give their empty answers.
 */
#include "world/placeablewalkmesh.h"

#include "base/qordebug.h"
#include "world/hexgridparser.h"
#include "world/room.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- CArtPlaceableMesh ----

void CArtPlaceableMesh::ComputeFacePlanes()
{
    // With m_bShared set the planes stay as they are. Otherwise AllocateFaces must already have
    // sized the arrays, since the loop writes by face index.
    if (m_bShared != 0)
        return;
    for (size_t face = 0; face < m_aFaces.size(); ++face)
    {
        const Vector a = GetVertex(m_aFaces[face][0]);
        const Vector b = GetVertex(m_aFaces[face][1]);
        const Vector c = GetVertex(m_aFaces[face][2]);
        Vector normal;
        // The corner order decides which way the normal points: (0,0,2), (1,0,2), (0,1,2) give
        // (0,0,1), and swapping the last two corners gives (0,0,-1).
        Vector::Cross(normal, b - a, c - a);
        Vector::Normalize(normal);
        m_aNormals[face] = normal;
        // For that face at height 2 the stored distance is -2, so Dot(normal, p) + distance is 0
        // on the plane and positive on the side the normal points to.
        m_aPlaneDistances[face] = -Vector::Dot(normal, a);
    }
}

int CArtPlaceableMesh::GetBoundingBox(Vector& outMin, Vector& outMax) const
{
    const Vector origin;
    // The origin doubles as the mark of an empty cache. A box that really has a corner there is
    // measured again on every call, which costs the loop but gives the same box.
    if (Vector::Equals(m_vCachedMin, origin) || Vector::Equals(m_vCachedMax, origin))
    {
        if (m_aVertices.empty())
        {
            outMin = outMax = Vector();
            return 0;
        }
        // Starting from a real vertex keeps the origin out of the box: vertices at x 5 and 8 give
        // 5 to 8, not 0 to 8.
        m_vCachedMin = m_vCachedMax = m_aVertices[0];
        for (const Vector& v : m_aVertices)
        {
            Vector::Min(m_vCachedMin, m_vCachedMin, v);
            Vector::Max(m_vCachedMax, m_vCachedMax, v);
        }
    }
    outMin = m_vCachedMin;
    outMax = m_vCachedMax;
    return 1;
}

// An index out of range leaves a, b and c as the caller had them, so give them values before the
// call.
void CArtPlaceableMesh::GetFaceVertices(int32_t face, int32_t& a, int32_t& b, int32_t& c) const
{
    if (face < 0 || face >= GetFaceCount())
        return;
    a = m_aFaces[size_t(face)][0];
    b = m_aFaces[size_t(face)][1];
    c = m_aFaces[size_t(face)][2];
}

Vector CArtPlaceableMesh::GetVertex(int32_t index) const
{
    if (index < 0 || index >= GetVertexCount())
        return Vector();
    return m_aVertices[size_t(index)];
}

float CArtPlaceableMesh::GetFacePlaneDistance(int32_t face) const
{
    if (face < 0 || face >= GetFaceCount())
        return 0.0f;
    return m_aPlaneDistances[size_t(face)];
}

// For an index out of range the upward normal goes with the distance 0 of GetFacePlaneDistance:
// together they describe the plane z = 0.
Vector CArtPlaceableMesh::GetFaceNormal(int32_t face) const
{
    if (face < 0 || face >= GetFaceCount())
        return Vector::ZAxis;
    return m_aNormals[size_t(face)];
}

// Corners, normals and distances are resized together, so one face index fits all three. The base
// class is called as well because the material words that SetFace writes are not among this
// class's own arrays.
void CArtPlaceableMesh::AllocateFaces(int32_t count)
{
    const size_t n = size_t(std::max(count, 0));
    CCollisionMesh::AllocateFaces(count);
    m_aFaces.assign(n, {0, 0, 0});
    m_aNormals.assign(n, Vector());
    m_aPlaneDistances.assign(n, 0.0f);
}

// Values pair one to one with faces, so AllocateFaces has to come first. Another count is refused
// and the old values stay.
void CArtPlaceableMesh::AllocateFaceValues(int32_t count)
{
    if (count != GetFaceCount())
    {
        QOR_ASSERT("CArtPlaceableMesh::AllocateFaceValues(): count differs from the face count");
        return;
    }
    m_aFaceValues.assign(size_t(std::max(count, 0)), 0.0f);
}

void CArtPlaceableMesh::AllocateVertices(int32_t count)
{
    m_aVertices.assign(size_t(std::max(count, 0)), Vector());
    // Back to the origin, which makes the next GetBoundingBox measure the new vertices. SetVertex
    // does not touch the cache, so fill in the vertices before asking for the box.
    m_vCachedMin = m_vCachedMax = Vector();
}

void CArtPlaceableMesh::SetVertex(int32_t index, const Vector& v)
{
    if (index >= 0 && index < GetVertexCount())
        m_aVertices[size_t(index)] = v;
}

// The corner indices are stored as given. ReadStateMesh compares them with the vertex count before
// it calls this.
void CArtPlaceableMesh::SetFace(int32_t face, int32_t a, int32_t b, int32_t c, uint32_t material)
{
    if (face < 0 || face >= GetFaceCount())
        return;
    m_aFaces[size_t(face)] = {a, b, c};
    m_aMaterialWords[size_t(face)] = material;
}

// A count of zero or less returns 0 and keeps the old points. A positive one replaces them, and
// pointers from GetWalkToPoint are then no longer valid.
int CArtPlaceableMesh::AllocateWalkToPoints(int32_t count)
{
    if (count <= 0)
        return 0;
    m_aWalkTo.assign(size_t(count), CArtPlaceableWalkToPoint());
    return 1;
}

CArtPlaceableWalkToPoint* CArtPlaceableMesh::GetWalkToPoint(int32_t index)
{
    if (index < 0 || index >= GetWalkToCount())
        return nullptr;
    return &m_aWalkTo[size_t(index)];
}

// ---- Reading ----

namespace
{
// The lines of a PWK text; line ends become NULs as they are read.
class CPwkLines
{
public:
    // The reader keeps pointers into the caller's buffer, which must outlive it.
    CPwkLines(char* text, const char* end) : m_pNext(text), m_pEnd(end) {}

    // The next non-empty line, or null at the end.
    const char* Next()
    {
        int32_t length = 0;
        char* line = ParseNextToken(m_pNext, m_pEnd, &length);
        if (line == nullptr)
        {
            // A null m_pNext marks the end; AtEnd and Remaining both take it as nothing left.
            m_pNext = nullptr;
            m_szLine[0] = '\0';
            return nullptr;
        }
        char* after = line + length;
        // Steps over the character that ended the line: a line of 5 characters at offset 0 puts
        // the next read at offset 6. A line that runs up to m_pEnd has no such character, so
        // reading stops there.
        m_pNext = after < m_pEnd ? after + 1 : nullptr;
        // A bounded copy: the last line of a file may have no end after it.
        const size_t n = std::min(size_t(length), sizeof(m_szLine) - 1);
        // The returned pointer refers to m_szLine, so a line is good until the next call. Lines
        // longer than 255 characters are cut.
        std::memcpy(m_szLine, line, n);
        m_szLine[n] = '\0';
        return m_szLine;
    }
    bool AtEnd()
    {
        if (m_pNext == nullptr)
            return true;
        int32_t length = 0;
        // Looks past blanks and NULs with a pointer of its own. Trailing blank lines thus count as
        // the end, and the following Next is not affected.
        char* probe = m_pNext;
        while (probe < m_pEnd && (*probe == '\0' || *probe == ' ' || *probe == '\t' || *probe == '\n' ||
                                  *probe == '\r'))
            ++probe;
        (void)length;
        return probe >= m_pEnd;
    }
    // Bytes not yet read: no count may promise more lines than these could hold.
    int64_t Remaining() const { return m_pNext != nullptr ? int64_t(m_pEnd - m_pNext) : 0; }

private:
    char* m_pNext;
    const char* m_pEnd;
    char m_szLine[256];
};

// Compares over the keyword's length alone, so "WalkMesh 1" matches "WalkMesh" and the number is
// left for IntAfterKeyword. A null line, which means the text has ended, does not match.
bool StartsWithKeyword(const char* line, const char* keyword)
{
    return line != nullptr && std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

// The line must already have matched the keyword, because the offset is taken without a test. Text
// without digits gives 0, and values beyond 32 bits are clamped to the nearest limit.
int32_t IntAfterKeyword(const char* line, const char* keyword)
{
    const long value = std::strtol(line + std::strlen(keyword), nullptr, 10);
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : int32_t(value));
}

// A true answer also proves that the line is not null, so callers can go on to read what follows
// the keyword.
bool ExpectTag(const char* line, const char* keyword)
{
    if (StartsWithKeyword(line, keyword))
        return true;
    QOR_WARNING_F("PWK parser did not find expected tag \"%s\".", keyword);
    return false;
}

// A count read from the file is refused when negative or when the rest of the text could not hold that
// many lines (each needs at least two bytes).
bool CountFits(int32_t count, const CPwkLines& lines)
{
    // The count is widened to 64 bits so that doubling a large one cannot overflow. With 10 bytes
    // left, 5 lines pass and 6 are refused.
    return count >= 0 && int64_t(count) * 2 <= lines.Remaining();
}

enum class WalkToResult
{
    Ok,
    Failed,
};

WalkToResult ReadWalkToPoints(CPwkLines& lines, CArtPlaceableMesh& mesh)
{
    const char* line = lines.Next();
    if (!ExpectTag(line, "WalkToPoints"))
        return WalkToResult::Failed;
    const int32_t count = IntAfterKeyword(line, "WalkToPoints");
    // Having no points is valid: nothing is allocated and the reader stays at the line after the
    // tag.
    if (count < 1)
        return WalkToResult::Ok;
    if (!CountFits(count, lines))
    {
        // The text cannot hold that many points: refused before anything is allocated for them.
        QOR_WARNING("PWK parser did not find expected number of walk-to points.");
        return WalkToResult::Failed;
    }
    if (mesh.AllocateWalkToPoints(count) == 0)
    {
        QOR_WARNING("Could not allocate memory for walk-to points.");
        return WalkToResult::Failed;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        line = lines.Next();
        if (line == nullptr)
        {
            QOR_WARNING("PWK parser did not find expected number of walk-to points.");
            return WalkToResult::Failed;
        }
        if (!ExpectTag(line, "WalkTo"))
            return WalkToResult::Failed;
        // Cannot be null here, since i stays below the count that was just allocated.
        CArtPlaceableWalkToPoint* point = mesh.GetWalkToPoint(i);
        line = lines.Next();
        if (!ExpectTag(line, "Position"))
            return WalkToResult::Failed;
        // The result is not tested: a number that does not parse leaves its field at the 0.0f set
        // by AllocateWalkToPoints.
        std::sscanf(line + std::strlen("Position"), "%f %f %f", &point->x, &point->y, &point->z);
        line = lines.Next();
        if (!ExpectTag(line, "Orientation"))
            return WalkToResult::Failed;
        std::sscanf(line + std::strlen("Orientation"), "%f", &point->orientation);
    }
    return WalkToResult::Ok;
}

// The vertices and faces of a state with a mesh; false on any fault.
bool ReadStateMesh(CPwkLines& lines, CArtPlaceableMesh& mesh)
{
    const char* line = lines.Next();
    if (!ExpectTag(line, "Verts"))
        return false;
    const int32_t vertexCount = IntAfterKeyword(line, "Verts");
    if (!CountFits(vertexCount, lines))
    {
        QOR_WARNING("PWK parser did not find expected number of verts.");
        return false;
    }
    mesh.AllocateVertices(vertexCount);
    int32_t read = 0;
    for (; read < vertexCount; ++read)
    {
        line = lines.Next();
        Vector v;
        // Leaving the loop instead of returning lets the test below report a short list in one
        // place, whether the text ran out or a line lacks three numbers.
        if (line == nullptr || std::sscanf(line, "%f %f %f", &v.x, &v.y, &v.z) != 3)
            break;
        mesh.SetVertex(read, v);
    }
    if (read < vertexCount)
    {
        QOR_WARNING("PWK parser did not find expected number of verts.");
        return false;
    }
    line = lines.Next();
    if (!ExpectTag(line, "Faces"))
        return false;
    const int32_t faceCount = IntAfterKeyword(line, "Faces");
    if (!CountFits(faceCount, lines))
    {
        QOR_WARNING("PWK parser did not find expected number of faces.");
        return false;
    }
    mesh.AllocateFaces(faceCount);
    for (read = 0; read < faceCount; ++read)
    {
        line = lines.Next();
        int32_t a = 0, b = 0, c = 0, material = 0;
        if (line == nullptr || std::sscanf(line, "%d %d %d %d", &a, &b, &c, &material) != 4)
            break;
        // A corner naming no vertex of this state would be read outside the mesh.
        if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount)
        {
            QOR_WARNING_F("PWK face %d names a vertex outside 0..%d.", read, vertexCount - 1);
            return false;
        }
        mesh.SetFace(read, a, b, c, uint32_t(material));
    }
    if (read < faceCount)
    {
        QOR_WARNING("PWK parser did not find expected number of faces.");
        return false;
    }
    // The planes are derived from corners and vertices, so this has to wait until both are stored.
    mesh.ComputeFacePlanes();
    return true;
}
} // namespace

int CArtPlaceableMeshSet::Parse(char* text, const char* end)
{
    CPwkLines lines(text, end);
    const char* line = lines.Next();
    if (line == nullptr || std::strncmp(line, "PWK v1.0", 8) != 0)
    {
        QOR_WARNING("The PWK version does not match the expected one or this is not a PWK file.");
        return 0;
    }
    line = lines.Next();
    // A text that stops after its version line is accepted, and the meshes are left as they were.
    if (!StartsWithKeyword(line, "States"))
        return 1;
    // States are matched to meshes by position, so a differing count is refused before a mesh has
    // been changed.
    if (IntAfterKeyword(line, "States") != GetCount())
        return 0;
    for (int32_t state = 0; state < GetCount() && !lines.AtEnd(); ++state)
    {
        CArtPlaceableMesh& mesh = *m_aMeshes[size_t(state)];
        const bool last = state == GetCount() - 1;
        line = lines.Next();
        if (!StartsWithKeyword(line, "State"))
        {
            QOR_WARNING("PWK parser did not find expected tag \"State\".");
            return 0;
        }
        line = lines.Next();
        if (!ExpectTag(line, "WalkMesh"))
        {
            mesh.CreateNewMaterialIDs();
            return 0;
        }
        const bool withMesh = IntAfterKeyword(line, "WalkMesh") != 0;
        bool ok = !withMesh || ReadStateMesh(lines, mesh);
        // A text that ends before the last state counts as a fault. With two states and nothing
        // after the first, ok becomes false, and the call returns 0 if that first state had a mesh
        // and 1 if it had none.
        if (ok)
            ok = ReadWalkToPoints(lines, mesh) == WalkToResult::Ok && (last || !lines.AtEnd());
        // Also runs for a state that failed, before the result is returned.
        mesh.CreateNewMaterialIDs();
        if (!ok)
            // A state without a mesh ends the reading without failing it; one with a mesh fails it.
            return withMesh ? 0 : 1;
    }
    return 1;
}

// The old meshes are destroyed, so pointers from GetMesh and GetCurrent go stale, and no state is
// current until SetCurrent is called.
int CArtPlaceableMeshSet::Allocate(int32_t count)
{
    m_aMeshes.clear();
    m_nCurrent = -1;
    if (count <= 0)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        m_aMeshes.push_back(std::make_unique<CArtPlaceableMesh>());
    return 1;
}

int CArtPlaceableMeshSet::Load()
{
    std::vector<uint8_t> bytes;
    if (!ReadResourceBytes(m_Name, kResType, bytes) || bytes.empty())
        return 0;
    // Parse writes into this buffer. The meshes keep numbers and no pointers into the text, so the
    // bytes can go when Load returns.
    auto* text = reinterpret_cast<char*>(bytes.data());
    return Parse(text, text + bytes.size());
}

// A bad index returns 0 and keeps the state that was current.
int CArtPlaceableMeshSet::SetCurrent(int32_t index)
{
    if (index < 0 || index >= GetCount())
        return 0;
    m_nCurrent = index;
    return 1;
}

CArtPlaceableMesh* CArtPlaceableMeshSet::GetMesh(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_aMeshes[size_t(index)].get();
}

// Without a current mesh the answer is 1, the no-hit result, and pHit is not written.
int CArtPlaceableMeshSet::SweepSphereInBox(const Vector& start, const Vector& end, float lowZ, float highZ,
                                           float radius, CWalkMeshHitTest* pHit) const
{
    const CArtPlaceableMesh* mesh = GetCurrent();
    return mesh != nullptr ? mesh->SweepSphereInBox(start, end, lowZ, highZ, radius, pHit) : 1;
}

int CArtPlaceableMeshSet::SweepSphere(const Vector& start, const Vector& end, const Vector& boxMin,
                                      const Vector& boxMax, float radius, CWalkMeshHitTest* pHit) const
{
    const CArtPlaceableMesh* mesh = GetCurrent();
    return mesh != nullptr ? mesh->SweepSphere(start, end, boxMin, boxMax, radius, pHit) : 1;
}

int CArtPlaceableMeshSet::GetWorldBoundingBox(Vector& outMin, Vector& outMax) const
{
    const CArtPlaceableMesh* mesh = GetCurrent();
    if (mesh == nullptr)
    {
        // The corners are cleared along with the 0 result, so the caller is not left with values
        // from an earlier query.
        outMin = outMax = Vector();
        return 0;
    }
    return mesh->GetWorldBoundingBox(outMin, outMax);
}

int CArtPlaceableMeshSet::GetBoundingBox(Vector& outMin, Vector& outMax) const
{
    const CArtPlaceableMesh* mesh = GetCurrent();
    if (mesh == nullptr)
    {
        outMin = outMax = Vector();
        return 0;
    }
    return mesh->GetBoundingBox(outMin, outMax);
}

int CArtPlaceableMeshSet::GetCentre(Vector& out) const
{
    const CArtPlaceableMesh* mesh = GetCurrent();
    if (mesh == nullptr)
    {
        out = Vector();
        return 0;
    }
    return mesh->GetCentre(out);
}

// A radius of 0 alone does not tell that a mesh is lacking; test the returned value.
int CArtPlaceableMeshSet::GetRadiusSquared(float& out) const
{
    const CArtPlaceableMesh* mesh = GetCurrent();
    if (mesh == nullptr)
    {
        out = 0.0f;
        return 0;
    }
    return mesh->GetRadiusSquared(out);
}
