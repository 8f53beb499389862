#include "scene/triggermesh.h"

#include "base/geometry.h"
#include "base/polygonqueries.h"
#include "base/qordebug.h"
#include "models/modelrecords.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "scene/verdaninterface.h"

#include <cmath>
#include <vector>

namespace
{
// The one node every trigger mesh is made over.
ModelNode& TriggerNode()
{
    static ModelNode node(kNodeTrigger);
    return node;
}

// Both searches of the ear clipping start here; trigger coordinates lie below it.
constexpr float kTriggerSearchStart = 1000000.0f;
// Surface-material column of the trigger flag: the ground rays pass through trigger faces.
constexpr int kTriggerMaterialColumn = 2;

Vector Flat(const Vector& v)
{
    return {v.x, v.y, 0.0f};
}

// The scene's render list when the scene is the engine's own (test doubles keep no rooms).
RenderList* TriggerRenderListOf(IScene* scene)
{
    Scene* engineScene = dynamic_cast<Scene*>(scene);
    return engineScene ? &engineScene->GetRenderList() : nullptr;
}

// Drops a point onto the ground under it: the first hit of a ray from high above, raised a little so the
// mesh is drawn over the ground; a second ray beside it when the first finds nothing.
void DropOntoGround(IScene& scene, SceneQuery& query, Vector& point)
{
    for (float offset : {0.0f, 0.01f})
    {
        const float x = point.x + offset;
        const float y = point.y + offset;
        Vector hit;
        query.Reset();
        if (scene.RayQuery({x, y, 1000.0f}, {x, y, -11.0f}, &hit, &query) != kSceneHitNone)
        {
            point = hit;
            point.z += 0.01f;
            return;
        }
    }
}
} // namespace

TriggerMesh::TriggerMesh() : Part(&TriggerNode()) {}

TriggerMesh::~TriggerMesh()
{
    // The frame's visible list outlives a scene that has gone: a mesh deleted after it must not be drawn.
    g_aVisibleTriggerMeshes.Remove(this);
}

void TriggerMesh::SetDrawParams(const Vector& colour, float alpha, bool pulse, float pulseRate, bool additive)
{
    m_vHighlightColour = colour;
    m_fHighlightAlpha = alpha;
    m_bPulse = pulse ? 1 : 0;
    m_fPulseRate = pulseRate;
    m_bAdditive = additive ? 1 : 0;
}

void TriggerMesh::SetExtrusion(bool extruded, float height, int32_t highlightLayer)
{
    m_bExtruded = extruded ? 1 : 0;
    m_fExtrudeHeight = std::fabs(height);
    m_nHighlightLayer = highlightLayer;
    if (!extruded || m_aPoints.count < 2)
        return;
    const float h = m_fExtrudeHeight;
    m_aWallStrip.Clear();
    m_aTopCap.Clear();
    m_aBottomCap.Clear();
    for (const Vector& p : m_aPoints)
    {
        m_aWallStrip.Append({p.x, p.y, p.z + h});
        m_aTopCap.Append({p.x, p.y, p.z + h});
        m_aWallStrip.Append({p.x, p.y, p.z - h});
    }
    for (int32_t i = m_aPoints.count; i-- > 0;)
        m_aBottomCap.Append({m_aPoints[i].x, m_aPoints[i].y, m_aPoints[i].z - h});
    const Vector first = m_aWallStrip[0];
    const Vector second = m_aWallStrip[1];
    m_aWallStrip.Append(first);
    m_aWallStrip.Append(second);
    VectorArrayMin(m_vBoundsMin, m_aWallStrip);
    VectorArrayMax(m_vBoundsMax, m_aWallStrip);
}

void TriggerMesh::Triangulate(const int32_t* list, int32_t count)
{
    if (!list || count < 3)
        return;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] < 0 || list[i] >= m_aPoints.count)
            return;
    // A split polygon is finished before what is left of the one it came from: a stack of index lists.
    std::vector<std::vector<int32_t>> work;
    work.emplace_back(list, list + count);
    // A well-formed outline ends in count - 2 triangles plus a few per split; outlines from data that
    // cross themselves or repeat points must not keep the loop going for ever.
    int64_t roundsLeft = 16 + int64_t(count) * 8;
    while (!work.empty() && roundsLeft > 0)
    {
        std::vector<int32_t>& polygon = work.back();
        if (polygon.size() <= 2)
        {
            work.pop_back();
            continue;
        }
        --roundsLeft;
        const int32_t n = int32_t(polygon.size());
        int32_t at = 0;
        float smallest = kTriggerSearchStart;
        for (int32_t i = 0; i < n; ++i)
        {
            if (m_aPoints[polygon[size_t(i)]].x < smallest)
            {
                smallest = m_aPoints[polygon[size_t(i)]].x;
                at = i;
            }
        }
        const int32_t p = polygon[size_t((at + n - 1) % n)];
        const int32_t v = polygon[size_t(at)];
        const int32_t next = polygon[size_t((at + 1) % n)];
        // Seen from above a counter-clockwise ear is crossed by a downward segment through its inside; a
        // clockwise one never is, so nothing counts as inside it.
        const Vector ear[3] = {Flat(m_aPoints[p]), Flat(m_aPoints[v]), Flat(m_aPoints[next])};
        int32_t inside = -1;
        float insideX = kTriggerSearchStart;
        for (int32_t w : polygon)
        {
            if (w == p || w == v || w == next)
                continue;
            const Vector& point = m_aPoints[w];
            if (point.x < insideX &&
                SegmentCrossesPolygon(ear, 3, {point.x, point.y, 1000.0f}, {point.x, point.y, -1000.0f}, nullptr,
                                      nullptr))
            {
                inside = w;
                insideX = point.x;
            }
        }
        if (inside < 0)
        {
            m_aTriangles.Append(m_aPoints[p]);
            m_aTriangles.Append(m_aPoints[v]);
            m_aTriangles.Append(m_aPoints[next]);
            polygon.erase(polygon.begin() + at);
            continue;
        }
        m_aTriangles.Append(m_aPoints[inside]);
        m_aTriangles.Append(m_aPoints[v]);
        m_aTriangles.Append(m_aPoints[next]);
        if (at == n - 1)
        {
            polygon.push_back(inside);
            continue;
        }
        polygon.insert(polygon.begin() + at + 1, inside);
        // Split along the diagonal from v to the inside point: the run after the first occurrence of that
        // point up to and including its second is a polygon of its own.
        size_t firstAt = 0;
        while (polygon[firstAt] != inside)
            ++firstAt;
        size_t secondAt = firstAt + 1;
        while (secondAt < polygon.size() && polygon[secondAt] != inside)
            ++secondAt;
        std::vector<int32_t> run(polygon.begin() + std::ptrdiff_t(firstAt + 1),
                                 polygon.begin() + std::ptrdiff_t(std::min(secondAt + 1, polygon.size())));
        polygon.erase(polygon.begin() + std::ptrdiff_t(firstAt + 1),
                      polygon.begin() + std::ptrdiff_t(std::min(secondAt + 1, polygon.size())));
        work.push_back(std::move(run));
    }
    if (roundsLeft <= 0 && !work.empty())
        QOR_WARNING("a trigger outline could not be triangulated to its end");
}

int TriggerMesh::TestSegment(const Vector& p0, Vector* p1, Vector* out, SceneQuery* query)
{
    if (!p1)
        return 0;
    const int32_t material = GetTriggerSurfaceMaterial();
    if (query && !query->AcceptsMaterial(material))
        return 0;
    if (SegmentHitsBox(p0, *p1, m_vBoundsMin, m_vBoundsMax) == 0)
        return 0;
    for (int32_t i = 0; i + 2 < m_aTriangles.count; i += 3)
    {
        Vector normal;
        if (!SegmentCrossesPolygon(&m_aTriangles[i], 3, p0, *p1, p1, &normal))
            continue;
        if (query)
            query->faceNormal = normal;
        if (out)
        {
            *out = *p1;
            if (query)
            {
                query->hitTrigger = m_pUser;
                query->hitMaterial = material;
            }
        }
        return 1;
    }
    return 0;
}

bool TriggerMesh::IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float /*weight*/,
                                   Vector* outPoint)
{
    Vector p1 = end;
    Vector point;
    if (TestSegment(start, &p1, &point, query) == 0)
        return false;
    if (outPoint)
        *outPoint = point;
    return true;
}

void TriggerMesh::GetBounds(Vector& outMin, Vector& outMax) const
{
    outMin = m_vBoundsMin;
    outMax = m_vBoundsMax;
}

void TriggerMesh::Draw()
{
    if (m_afColour[3] == 0.0f || m_aPoints.count == 0)
        return;
    D3DRender::SetCurrentColourV(m_afColour);
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    DrawFromVerts(D3DRender::kPrimLineLoop, {&m_aPoints[0].x, m_aPoints.count});
    if (m_aTriangles.count > 0)
    {
        ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        if (m_bAdditive)
            D3DRender::SetBlendFunc(2, 2);
        else
            D3DRender::SetBlendFunc(0, 1);
        DrawFromVerts(D3DRender::kPrimTriangles, {&m_aTriangles[0].x, m_aTriangles.count});
    }
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
}

void TriggerMesh::DrawWalls()
{
    if (m_aWallStrip.count > 0)
        DrawFromVerts(D3DRender::kPrimTriangleStrip, {&m_aWallStrip[0].x, m_aWallStrip.count});
    if (m_aTopCap.count > 0)
        DrawFromVerts(D3DRender::kPrimPolygon, {&m_aTopCap[0].x, m_aTopCap.count});
    if (m_aBottomCap.count > 0)
        DrawFromVerts(D3DRender::kPrimPolygon, {&m_aBottomCap[0].x, m_aBottomCap.count});
}

TriggerMesh* CreateTriggerMesh(IScene* scene, const Vector* points, int32_t count, bool grounded,
                               const float colour[4], void* user)
{
    if (!points || count < 0)
        return nullptr;
    auto* mesh = new TriggerMesh();
    SceneQuery query(1, 0);
    query.AddMaterialFilter(kTriggerMaterialColumn, false);
    mesh->m_vBoundsMin = {100000.0f, 100000.0f, 100000.0f};
    mesh->m_vBoundsMax = {-100000.0f, -100000.0f, -100000.0f};
    for (int32_t i = 0; i < count; ++i)
    {
        Vector point = points[i];
        if (!grounded && scene)
            DropOntoGround(*scene, query, point);
        mesh->m_aPoints.Append(point);
        mesh->m_vBoundsMin = {std::fmin(mesh->m_vBoundsMin.x, point.x), std::fmin(mesh->m_vBoundsMin.y, point.y),
                              std::fmin(mesh->m_vBoundsMin.z, point.z)};
        mesh->m_vBoundsMax = {std::fmax(mesh->m_vBoundsMax.x, point.x), std::fmax(mesh->m_vBoundsMax.y, point.y),
                              std::fmax(mesh->m_vBoundsMax.z, point.z)};
    }
    if (colour)
        for (int k = 0; k < 4; ++k)
            mesh->m_afColour[k] = colour[k];
    mesh->m_pUser = user;
    std::vector<int32_t> list(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        list[size_t(i)] = i;
    mesh->Triangulate(list.data(), count);
    if (RenderList* renderList = TriggerRenderListOf(scene))
        renderList->AddToRooms(mesh);
    return mesh;
}

void SceneRemoveTriggerMesh(IScene* scene, TriggerMesh* mesh)
{
    if (RenderList* renderList = TriggerRenderListOf(scene))
        renderList->RemoveFromRooms(mesh);
}
