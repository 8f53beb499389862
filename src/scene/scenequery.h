// SceneQuery: which object a line segment through a scene hits first.
//
// The caller's filters go in (surface-material columns, an ignore list, switches) and the result comes out
// (what was hit, where, which face, material, gob and room). The scene's RayQuery tests the rooms' static
// geometry through the render list and then the gobs; the record is handed down to the segment tests of
// meshes and gobs, which fill in the face they hit. A reused query keeps its results until Reset.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "scene/weakref.h"

#include <cstdint>

class ISceneGob;
class SceneRoom;

enum SceneHitKind : int32_t
{
    kSceneHitNone = 0,
    kSceneHitStatic = 1,
    kSceneHitGob = 2,
};

constexpr int kMaxQueryMaterialColumns = 8;

class SceneQuery
{
public:
    explicit SceneQuery(int32_t staticOnly = 0, int32_t userValue = 0);
    ~SceneQuery();
    SceneQuery(const SceneQuery&) = delete;
    SceneQuery& operator=(const SceneQuery&) = delete;

    // Stores both values, empties the ignore list, puts the switches back to their defaults, forgets the
    // result and drops the material filters.
    void Init(int32_t staticOnly, int32_t userValue);
    // Forgets the result only.
    void Reset();

    void ClearMaterialFilters();
    // Adds a column of the surface material table that a face's material must have set (include) or clear;
    // at most eight of each, further ones are ignored.
    void AddMaterialFilter(int32_t column, bool include);
    // Whether a face of this surface material may be hit (every material without filters).
    bool AcceptsMaterial(int32_t material) const;

    ISceneGob* GetHitGob() const { return hitGob.Get(); }

    // Nonzero: gobs are not tested.
    int32_t staticOnly = 0;
    int32_t includeColumns[kMaxQueryMaterialColumns] = {};
    int32_t includeCount = 0;
    int32_t excludeColumns[kMaxQueryMaterialColumns] = {};
    int32_t excludeCount = 0;
    // Gobs that are never hit.
    EngineArray<ISceneGob*> ignoreList;
    int32_t userValue = 0;

    int32_t hitKind = kSceneHitNone;
    Vector hitPoint;
    Vector facePoint;
    int32_t hitMaterial = 0;
    WeakRef<ISceneGob> hitGob;
    int32_t hitFaceIndex = -1;
    Vector faceNormal;
    const char* hitVolumeName = nullptr;
    // The user of the trigger mesh hit (the game object that made it), null for none.
    void* hitTrigger = nullptr;
    SceneRoom* hitRoom = nullptr;
    int32_t modeValue = 0;

    // Switches.
    uint8_t skipMarkedModels = 0;
    uint8_t skipTriggerMeshes = 0;
    uint8_t skipFadedGobs = 1;
    uint8_t skipFlag2Gobs = 0;
    uint8_t skipStaticGeometry = 0;
    uint8_t visibleGobsOnly = 0;
    uint8_t treeMeshes = 1;
    uint8_t meshParts = 1;
    uint8_t unusedSwitch = 0;
    uint8_t volumes = 0;
};

// The nearest crossing of the segment with a triangle (either side), as the fraction t of the way from
// start to end; false when it misses or the triangle has no area.
bool SegmentHitsTriangle(const Vector& start, const Vector& end, const Vector& a, const Vector& b,
                         const Vector& c, float* outT);
