// Grass: the process-wide grass types (one per surface material) and the grass objects that collect the
// faces of a room's ground mesh, one object per grass bin and surface material.
//
// The area's ".art" reader resets the types and sets up the kinds it reads; a room's set-up plants the
// faces of its grass-carrying mesh into grass bins (BuildGrassBins, Scene::PlantGrass) and finalises the
// objects, which the room then owns until it unloads. Blades are made from the collected faces later, when
// the grass is first drawn.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"

#include <cstdint>
#include <vector>

class ITexture;
class ISceneMesh;
class Scene;

// Squared camera distance below which grass is animated; never changed.
extern float g_fGrassAnimateRangeSq;
// Squared distance from which grass is not drawn: 30 squared at start, raised by SetupGrass, never lowered.
extern float g_fGrassRangeSq;

// One grass type.
struct GrassRecord
{
    // The distances take the two ranges' values at construction.
    GrassRecord();

    // A 2 x 2 atlas of blade images.
    char textureName[32] = {};
    // Blades per unit of face area.
    float density = 0.0f;
    // Width and height of a blade.
    float size = 0.0f;
    // Stored with the type; nothing reads them.
    float diffuse[3] = {};
    float ambient[3] = {};
    // Chance of each atlas quadrant.
    float probabilities[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    float nearDistanceSq = 0.0f;
    float farDistanceSq = 0.0f;
    float sizeRandomness = 0.2f;
    // Below this density blades grow in clumps of clumpSize within clumpRadius.
    float sparseLevel = 0.5f;
    int32_t clumpSize = 4;
    float clumpRadius = 1.0f;
    // The surface material has grass.
    uint8_t enabled = 0;
};

// The grass types by surface material id.
extern EngineArray<GrassRecord> g_aGrassTypes;

// Forgets the types (the storage stays); before an area file's grass is read.
void ResetGrass();
// Makes type `id` from a filled record; types below it that were never set up stay without grass.
void SetupGrass(int32_t id, const GrassRecord& record);
// Whether the surface material grows grass; false outside the table.
bool HasGrass(int32_t id);
// Frees the types' storage; at the renderer's shutdown.
void ClearGrassTypes();

// The mesh face a grass triangle came from: its surface material and vertex indices.
struct GrassFaceRef
{
    int32_t surfaceMaterial = 0;
    int16_t vertex[3] = {};
};

// One triangle of a grass object, in world space, with its number of blades.
struct GrassFace
{
    Vector vertices[3];
    GrassFaceRef face;
    int32_t bladeCount = 0;
};

enum GrassObjectFlag : uint8_t
{
    kGrassBoundsSet = 0x2,
    kGrassBuffersBuilt = 0x4,
    kGrassLightmapped = 0x8,
};

// A blade is one quad: its four corners (foot left, foot right, top right, top left) drawn as two triangles
// through the shared quad index buffer.
constexpr int kGrassBladeVertices = 4;

// The grass of one bin and one surface material of a room's ground mesh.
class GrassObject
{
public:
    // `mesh` is the ground mesh the faces come from (not owned); `lightmapped` when its mesh data has a
    // lightmap.
    GrassObject(ISceneMesh* mesh, bool lightmapped);
    ~GrassObject();
    GrassObject(const GrassObject&) = delete;
    GrassObject& operator=(const GrassObject&) = delete;

    // Adds one triangle (world space); its blade count is its area times its type's density, to the
    // nearest whole blade. A triangle worth no blade is dropped. The first face sets the object's type.
    void AddFace(const GrassFaceRef& face, const Vector& p0, const Vector& p1, const Vector& p2);
    // Centre and bounding-sphere radius from the bounds; once, after the faces are added.
    void Finalise();
    // The render list's squared distance from the camera to the object's sphere.
    void SetDistanceSq(float distanceSq) { m_fDistanceSq = distanceSq; }

    // The first frame the object is seen: builds the blades' two vertex streams (position, and texture plus
    // lightmap coordinates) and the position copy. Each face reseeds the C run-time generator, so a rebuild
    // makes the same blades. A failed allocation leaves nothing built; the next call tries again.
    void Prepare();
    // Gives the streams and the copy back (far away, or the room is no longer seen).
    void ReleaseBuffers();
    // Fades by distance, bends the blades near the camera and draws them with the mesh's lightmap; between
    // BeginGrassRender and EndGrassRender.
    void Draw(Scene* scene);
    // Moves the blade tops in the scene's wind (flat mode, sampled at each blade's foot) and pulls them back
    // over their feet; only x and y of the tops change.
    void Animate(Scene* scene);
    // The blade positions, four vertices (the corners) of three floats a blade; empty while not built.
    const std::vector<float>& GetPositionCopy() const { return m_afPositions; }
    // The attribute stream as built: per vertex u, v (and the lightmap u, v when lightmapped).
    const std::vector<float>& GetAttributeCopy() const { return m_afAttributes; }
    int32_t GetPositionBuffer() const { return m_hPositionBuffer; }
    int32_t GetAttributeBuffer() const { return m_hAttributeBuffer; }
    uint16_t GetVertexStride() const { return m_nVertexStride; }

    int32_t GetType() const { return m_nType; }
    uint8_t GetFlags() const { return m_nFlags; }
    int32_t GetBladeTotal() const { return m_nBladeTotal; }
    const EngineArray<GrassFace>& GetFaces() const { return m_aFaces; }
    const Vector& GetBoundsMin() const { return m_vBoundsMin; }
    const Vector& GetBoundsMax() const { return m_vBoundsMax; }
    const Vector& GetCentre() const { return m_vCentre; }
    float GetRadius() const { return m_fRadius; }
    float GetDistanceSq() const { return m_fDistanceSq; }
    ISceneMesh* GetMesh() const { return m_pMesh; }
    ITexture* GetTexture() const { return m_pTexture; }

private:
    void BuildBuffers();

    uint16_t m_nVertexStride = 0;
    uint8_t m_nFlags = 0;
    float m_fDistanceSq = 0.0f;
    float m_fRadius = 0.0f;
    int32_t m_nBladeTotal = 0;
    int32_t m_nType = -1;
    Vector m_vBoundsMin;
    Vector m_vBoundsMax;
    Vector m_vCentre;
    ISceneMesh* m_pMesh = nullptr;
    EngineArray<GrassFace> m_aFaces;
    ITexture* m_pTexture = nullptr;
    int32_t m_hPositionBuffer = -1;
    int32_t m_hAttributeBuffer = -1;
    std::vector<float> m_afPositions;
    std::vector<float> m_afAttributes;
};

// Set the first time a face names a grass material beyond the table; never cleared.
extern bool g_bGrassBadMaterialSeen;

// The grass pass's device state around GrassObject::Draw: render path 14, the grass vertex program, the
// lightmap stage and culling off; End puts them back.
void BeginGrassRender();
void EndGrassRender();

// The grass cells of a room: columns by rows, each cell a square of the grass-bin size over the room's grass
// bounds, holding the grass objects planted there (owned until handed to the room).
struct GrassBins
{
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<EngineArray<GrassObject*>> cells;

    EngineArray<GrassObject*>& Cell(int32_t column, int32_t row) { return cells[size_t(column) * size_t(rows) + size_t(row)]; }
    // Sets the size; every cell empty.
    void Reset(int32_t newColumns, int32_t newRows);
};

// The most cells a room's grass may have: a ground mesh reaching further is planted without grass.
constexpr int64_t kMaxGrassCells = 1 << 16;

// Sizes the bins over the grass bounds in cells of the grass-bin size (rounded up); they stay empty when the
// bounds are empty, not finite or would need more than kMaxGrassCells cells.
void BuildGrassBins(const Vector& boundsMin, const Vector& boundsMax, GrassBins& bins);

// The engine values that each area may set (see performancesettings.h): the grass-bin size, the two-pass
// ocean switch and the far distances of shadows and cloth.
void SetGrassBinSize(float value);
float GetDefaultGrassBinSize();
void SetShadowLodFar(float value);
void SetUse2PassOcean(int32_t value);
void SetClothLodFar(float value);
