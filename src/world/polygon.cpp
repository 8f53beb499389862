/*
 * Keeps a closed outline with its bounding box in x and y, loads and saves it, and tests points
 * and segments against it. Load and SetVertices fill vertices and box together, and the inside
 * test relies on that box because it rejects points by it before counting edges. The scene volume
 * is built from the outline as it stands when CreateVolume runs; changing the vertices later does
 * not rebuild it.
 */
#include "world/polygon.h"

#include "base/geometry.h"
#include "base/resgff.h"
#include "scene/renderlist.h"
#include "scene/scene.h"

#include <cmath>

namespace
{
// The scene while it is the running one: a scene that is no longer current has gone with its rooms.
IScene* LiveScene(IScene* pScene)
{
    return pScene != nullptr && pScene == g_pScene ? pScene : nullptr;
}
} // namespace

CPolygon::~CPolygon()
{
    RemoveVolume();
}

// The scene pointer and the volume keep their null defaults, so the copy has nothing to take out
// of a scene when it is destroyed.
CPolygon::CPolygon(const CPolygon& other)
    : m_aVertices(other.m_aVertices), m_fMinX(other.m_fMinX), m_fMaxX(other.m_fMaxX), m_fMinY(other.m_fMinY),
      m_fMaxY(other.m_fMaxY)
{
}

CPolygon& CPolygon::operator=(const CPolygon& other)
{
    // Without this test, assigning a polygon to itself would remove its own volume.
    if (this == &other)
        return *this;
    RemoveVolume();
    m_aVertices = other.m_aVertices;
    m_fMinX = other.m_fMinX;
    m_fMaxX = other.m_fMaxX;
    m_fMinY = other.m_fMinY;
    m_fMaxY = other.m_fMaxY;
    return *this;
}

int CPolygon::Save(CResGFF& gff, const CResStruct& parent) const
{
    CResList geometry;
    if (gff.AddListField(&geometry, &parent, "Geometry") == 0)
        return 0;
    for (const Vector& vertex : m_aVertices)
    {
        // An origin vertex still gets its element, because the place in the list is the vertex's
        // index when it is read back.
        CResStruct element;
        if (gff.AddListElement(&element, &geometry, 0) == 0)
            return 0;
        // The reader's default restores a vertex at the origin.
        if ((vertex.x != 0.0f || vertex.y != 0.0f || vertex.z != 0.0f) &&
            gff.WriteFieldVector(&element, vertex, "Vertex") == 0)
            return 0;
    }
    return 1;
}

void CPolygon::CreateVolume(IScene* pScene, float red, float green, float blue, float value)
{
    m_pScene = pScene;
    if (m_pScene == nullptr || m_pVolume != nullptr)
        return;
    const float colour[4] = {red, green, blue, value};
    m_pVolume.reset(CreateTriggerMesh(LiveScene(m_pScene), m_aVertices.data(), int32_t(m_aVertices.size()), false,
                                      colour, this));
}

void CPolygon::RemoveVolume()
{
    if (m_pScene == nullptr || m_pVolume == nullptr)
        return;
    // Has to come before the reset, while the volume still exists. For a scene that is no longer
    // running LiveScene passes null, and the volume is deleted all the same.
    SceneRemoveTriggerMesh(LiveScene(m_pScene), m_pVolume.get());
    m_pVolume.reset();
}

void CPolygon::SetVolumeLook(bool highlighted, bool detectable, bool trap, bool transition)
{
    if (m_pVolume == nullptr)
        return;
    if (!highlighted)
    {
        const Vector red{1.0f, 0.0f, 0.0f};
        // The first match wins: a trap that is not detectable gets the undetectable look, and a
        // detectable trap that is also a transition gets the trap look.
        if (!detectable)
            m_pVolume->SetDrawParams(red, 0.01f, false, 0.4f, true);
        else if (trap)
            m_pVolume->SetDrawParams(red, 0.25f, true, 0.4f, true);
        else if (transition)
            m_pVolume->SetDrawParams(Vector{0.0f, 0.0f, 1.0f}, 0.25f, true, 0.4f, true);
        else
            m_pVolume->SetDrawParams(Vector{1.0f, 0.0f, 1.0f}, 0.25f, true, 0.4f, true);
    }
    m_pVolume->SetExtrusion(false, 0.0f, 0);
}

int CPolygon::Load(const CResGFF& gff, const CResStruct& parent)
{
    const CResListElements geometry(gff, &parent, "Geometry");
    if (!geometry.Found())
        return 0;
    // The count was checked against the file, so it bounds the allocation.
    m_aVertices.assign(size_t(geometry.Count()), Vector());
    for (CResListElement element : geometry)
    {
        if (!element.IsValid())
            return 0;
        int32_t found = 0;
        const Vector vertex = gff.ReadFieldVector(&element, "Vertex", &found, Vector());
        m_aVertices[size_t(element.m_nPosition)] = vertex;
        // Minimum and maximum are tested separately because the first vertex must set both ends of
        // a fresh box. From FLT_MAX and -FLT_MAX, x = 3 gives 3 to 3, and x = 1 then gives 1 to 3.
        if (vertex.x < m_fMinX)
            m_fMinX = vertex.x;
        if (vertex.x > m_fMaxX)
            m_fMaxX = vertex.x;
        if (vertex.y < m_fMinY)
            m_fMinY = vertex.y;
        if (vertex.y > m_fMaxY)
            m_fMaxY = vertex.y;
    }
    return 1;
}

// The pointer refers into the vertex array and is lost when the outline is replaced.
const Vector* CPolygon::GetVertex(int32_t index) const
{
    if (index < 0 || index >= GetVertexCount())
        return nullptr;
    return &m_aVertices[size_t(index)];
}

int CPolygon::GetFirstVertex(Vector& out) const
{
    if (m_aVertices.empty())
        return 0;
    out = m_aVertices[0];
    return 1;
}

void CPolygon::SetVertices(const std::vector<Vector>& vertices)
{
    m_aVertices = vertices;
    // An inverted box lets the first vertex set both ends. An empty outline keeps it inverted, so
    // ContainsPoint refuses finite points at once.
    m_fMinX = m_fMinY = FLT_MAX;
    m_fMaxX = m_fMaxY = -FLT_MAX;
    for (const Vector& vertex : m_aVertices)
    {
        m_fMinX = std::fmin(m_fMinX, vertex.x);
        m_fMaxX = std::fmax(m_fMaxX, vertex.x);
        m_fMinY = std::fmin(m_fMinY, vertex.y);
        m_fMaxY = std::fmax(m_fMaxY, vertex.y);
    }
}

bool CPolygon::ContainsPoint(const Vector& p) const
{
    return OutlineContainsPoint(m_aVertices.data(), m_aVertices.size(), m_fMinX, m_fMaxX, m_fMinY, m_fMaxY, p);
}

// Counts the edges above the point. For the square (0,0), (4,0), (4,4), (0,4) and the point (1,1),
// the bottom edge lies below, the two vertical edges are at other x values, and the top edge
// counts: one crossing, so inside.
bool CPolygon::OutlineContainsPoint(const Vector* vertices, size_t count, float minX, float maxX, float minY,
                                    float maxY, const Vector& p)
{
    if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY)
        return false;
    uint32_t crossings = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const Vector& a = vertices[i];
        // The modulo joins the last vertex to the first. With count 0 the loop does not run, so
        // there is no division by zero.
        const Vector& b = vertices[(i + 1) % count];
        if (a.x == b.x && a.y == b.y)
            continue;
        if (a.x != b.x)
        {
            const float slope = (b.y - a.y) / (b.x - a.x);
            // Height of the edge's line at the point's x: from (0,0) to (4,2) with p.x = 2 the
            // slope is 0.5 and yi is 1.
            const float yi = a.y - slope * (a.x - p.x);
            if (yi > p.y)
            {
                // The divisor keeps its sign: an edge running towards smaller x is never steep.
                const bool steep = std::fabs(b.y - a.y) / (b.x - a.x) > 1.0f;
                bool counts = false;
                // The edge's start corner is included and its end corner left out, here and in the
                // steep cases, so two neighbouring edges do not both count the corner they share.
                if (!steep)
                    counts = b.x > a.x ? (a.x <= p.x && p.x < b.x) : (b.x < p.x && p.x <= a.x);
                else if (b.y > a.y)
                    counts = a.y <= yi && yi < b.y;
                else if (b.y < a.y)
                    counts = b.y < yi && yi <= a.y;
                if (counts)
                    ++crossings;
            }
        }
        // A vertical edge on the line through the point counts once when any of it is above the point.
        if (a.x == p.x && b.x == p.x && (b.y > p.y || a.y >= p.y))
            ++crossings;
    }
    return (crossings & 1u) != 0;
}

bool CPolygon::IntersectsSegment(const Vector& a, const Vector& b, Vector* pPoint, Vector* pNormal) const
{
    const size_t count = m_aVertices.size();
    for (size_t i = 0; i < count; ++i)
    {
        const Vector& e0 = m_aVertices[i];
        const Vector& e1 = m_aVertices[(i + 1) % count];
        Vector crossing;
        // Edges are tried in outline order and the first crossing ends the search, which need not
        // be the one nearest to a. Without a crossing neither output is written.
        if (!SegmentsIntersect2D(a, b, e0, e1, crossing, false, false, false, false))
            continue;
        if (pPoint != nullptr)
            *pPoint = crossing;
        if (pNormal != nullptr)
        {
            // An edge from (0,0) to (1,0) gives (0,-1,0), which points outwards when the outline
            // runs counter-clockwise.
            Vector normal{e1.y - e0.y, -(e1.x - e0.x), 0.0f};
            Vector::FastNormalize(normal);
            *pNormal = normal;
        }
        return true;
    }
    return false;
}
