/*
 * Holds the filters and result of a segment query and does the triangle tests behind it. Init sets
 * the switches and clears everything else, Reset clears only the result, so one query can be
 * reused with the same filters. A mesh's IntersectSegment asks AcceptsMaterial about each face,
 * runs SegmentHitsTriangle on those accepted and writes the nearest face into the query.
 */
#include "scene/scenequery.h"

#include "scene/grass.h"
#include "scene/scenegob.h"
#include "scene/verdaninterface.h"

#include <cmath>

SceneQuery::SceneQuery(int32_t staticOnlyValue, int32_t user)
{
    Init(staticOnlyValue, user);
}

SceneQuery::~SceneQuery()
{
    hitGob.Release();
}

void SceneQuery::Init(int32_t staticOnlyValue, int32_t user)
{
    staticOnly = staticOnlyValue;
    userValue = user;
    ignoreList.count = 0;
    modeValue = 0;
    skipMarkedModels = 0;
    skipTriggerMeshes = 0;
    skipFadedGobs = 1;
    skipFlag2Gobs = 0;
    skipStaticGeometry = 0;
    visibleGobsOnly = 0;
    treeMeshes = 1;
    meshParts = 1;
    unusedSwitch = 0;
    volumes = 0;
    Reset();
    ClearMaterialFilters();
}

void SceneQuery::Reset()
{
    hitKind = kSceneHitNone;
    hitGob.Assign(nullptr);
    hitPoint = {};
    facePoint = {};
    faceNormal = {};
    hitMaterial = 0;
    // Face 0 is a valid hit, so -1 marks none.
    hitFaceIndex = -1;
    hitVolumeName = nullptr;
    hitTrigger = nullptr;
    hitRoom = nullptr;
}

void SceneQuery::ClearMaterialFilters()
{
    includeCount = 0;
    excludeCount = 0;
}

void SceneQuery::AddMaterialFilter(int32_t column, bool include)
{
    int32_t* columns = include ? includeColumns : excludeColumns;
    int32_t& count = include ? includeCount : excludeCount;
    if (count < kMaxQueryMaterialColumns)
        columns[count++] = column;
}

// Filters combine strictly: a face needs all the include columns set and all the exclude columns
// clear, so a column in both lists refuses every material.
bool SceneQuery::AcceptsMaterial(int32_t material) const
{
    for (int32_t i = 0; i < includeCount; ++i)
        if (!GetSurfaceMaterialFlag(material, includeColumns[i]))
            return false;
    for (int32_t i = 0; i < excludeCount; ++i)
        if (GetSurfaceMaterialFlag(material, excludeColumns[i]))
            return false;
    return true;
}

bool SegmentHitsTriangle(const Vector& start, const Vector& end, const Vector& a, const Vector& b,
                         const Vector& c, float* outT)
{
    const Vector direction = end - start;
    const Vector edge1 = b - a;
    const Vector edge2 = c - a;
    Vector p;
    Vector::Cross(p, direction, edge2);
    const float det = Vector::Dot(edge1, p);
    // A determinant near zero means the segment runs parallel to the triangle or the triangle has
    // no area; dividing by it would be meaningless.
    if (std::fabs(det) < 1e-12f)
        return false;
    // Dividing by the signed determinant makes the test work from either side of the triangle.
    const float inverse = 1.0f / det;
    const Vector s = start - a;
    const float u = Vector::Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f)
        return false;
    Vector q;
    Vector::Cross(q, s, edge1);
    const float v = Vector::Dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    const float t = Vector::Dot(edge2, q) * inverse;
    // The direction is not normalised, so t is 0 at start and 1 at end, and outT is written only
    // on a hit.
    if (t < 0.0f || t > 1.0f)
        return false;
    *outT = t;
    return true;
}

bool ISceneMesh::IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float /*weight*/,
                                  Vector* outPoint) const
{
    // Every ground face, nearest crossing wins; faces of materials the query refuses are passed through.
    const int faceCount = GetGroundFaceCount();
    // Accepted fractions never exceed 1, so 2 loses to the first hit. The strict comparison keeps
    // the lower face index on a tie.
    float best = 2.0f;
    int bestFace = -1;
    GrassFaceRef bestRef;
    Vector bestVertices[3];
    for (int i = 0; i < faceCount; ++i)
    {
        GrassFaceRef face;
        Vector world[3];
        if (!GetGroundFace(i, face, world))
            continue;
        if (query && !query->AcceptsMaterial(face.surfaceMaterial))
            continue;
        float t = 0.0f;
        if (SegmentHitsTriangle(start, end, world[0], world[1], world[2], &t) && t < best)
        {
            best = t;
            bestFace = i;
            bestRef = face;
            for (int k = 0; k < 3; ++k)
                bestVertices[k] = world[k];
        }
    }
    if (bestFace < 0)
        return false;
    const Vector point = start + (end - start) * best;
    if (outPoint)
        *outPoint = point;
    // Only the face fields are filled in; hit kind, hit point and gob are left alone, and a miss
    // changes nothing.
    if (query)
    {
        query->facePoint = point;
        query->hitMaterial = bestRef.surfaceMaterial;
        query->hitFaceIndex = bestFace;
        Vector normal;
        // The normal follows the vertex winding and is not turned towards the start of the
        // segment.
        Vector::Cross(normal, bestVertices[1] - bestVertices[0], bestVertices[2] - bestVertices[0]);
        query->faceNormal = normal;
        Vector::Normalize(query->faceNormal);
    }
    return true;
}
