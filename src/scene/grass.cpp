/*
 * Keeps the table of grass types, indexed by surface material id, and gathers ground triangles
 * into grass objects with a blade count for each triangle. A type has to be set up before faces of
 * its material are added, because AddFace reads the density and texture name at that moment.
 * Finalise then turns the gathered bounds into a sphere. BuildGrassBins only sizes the grid of
 * cells and puts no object in it.
 */
#include "scene/grass.h"

#include <cmath>
#include <cstring>

#include "base/qordebug.h"
#include "render/itexture.h"
#include "render/textureregistry.h"
#include "scene/performancesettings.h"

float g_fGrassAnimateRangeSq = 225.0f;
float g_fGrassRangeSq = 900.0f;
EngineArray<GrassRecord> g_aGrassTypes;

// A record made after SetupGrass has raised the range starts with the raised value, for example
// 1600 instead of 900.
GrassRecord::GrassRecord() : nearDistanceSq(g_fGrassAnimateRangeSq), farDistanceSq(g_fGrassRangeSq) {}

void ResetGrass()
{
    g_aGrassTypes.count = 0;
}

void SetupGrass(int32_t id, const GrassRecord& record)
{
    if (id < 0)
        return;
    // Fills the gap up to id with default records: id 5 in a table of 2 appends entries 2 to 5,
    // and 2 to 4 stay disabled. If an append fails, no type is written.
    while (id >= g_aGrassTypes.count)
        if (!g_aGrassTypes.Append(GrassRecord()))
            return;
    GrassRecord& type = g_aGrassTypes[id];
    type.density = record.density;
    type.size = record.size;
    std::memcpy(type.diffuse, record.diffuse, sizeof(type.diffuse));
    std::memcpy(type.ambient, record.ambient, sizeof(type.ambient));
    type.nearDistanceSq = record.nearDistanceSq;
    type.farDistanceSq = record.farDistanceSq;
    type.sizeRandomness = record.sizeRandomness;
    if (record.farDistanceSq > g_fGrassRangeSq)
        g_fGrassRangeSq = record.farDistanceSq;
    float sum = 0.0f;
    // Weights of 2, 1, 1, 0 sum to 4 and become 0.5, 0.25, 0.25, 0.
    for (int k = 0; k < 4; ++k)
        sum += type.probabilities[k] = record.probabilities[k];
    // Spread evenly; a sum of 0 stays 0 (every blade then takes the first quadrant).
    if (sum != 1.0f && sum != 0.0f)
        for (float& p : type.probabilities)
            p *= 1.0f / sum;
    std::memcpy(type.textureName, record.textureName, sizeof(type.textureName));
    // The copied name may fill all 32 bytes, so the last one is forced to zero.
    type.textureName[sizeof(type.textureName) - 1] = '\0';
    type.enabled = 1;
}

bool HasGrass(int32_t id)
{
    return id >= 0 && id < g_aGrassTypes.count && g_aGrassTypes[id].enabled != 0;
}

void ClearGrassTypes()
{
    g_aGrassTypes.Clear();
}

GrassObject::GrassObject(ISceneMesh* mesh, bool lightmapped) : m_pMesh(mesh)
{
    if (mesh && lightmapped)
        m_nFlags |= kGrassLightmapped;
}

GrassObject::~GrassObject()
{
    ReleaseBuffers();
    if (m_pTexture)
        ::ReleaseTexture(m_pTexture);
}

void GrassObject::AddFace(const GrassFaceRef& face, const Vector& p0, const Vector& p1, const Vector& p2)
{
    const int32_t material = face.surfaceMaterial;
    // The first face fixes type and texture even if it is dropped below for being worth no blade.
    if (m_nType == -1)
    {
        m_nType = material;
        if (HasGrass(material))
            m_pTexture = ::GetTexture(g_aGrassTypes[material].textureName);
    }
    // A material outside the table grows nothing.
    const float density = material >= 0 && material < g_aGrassTypes.count ? g_aGrassTypes[material].density : 0.0f;
    // The cross product's length is twice the area, hence the half. An area of 6 at density 0.75
    // gives 4.5, which rounds to 4 blades.
    Vector cross;
    Vector::Cross(cross, p1 - p0, p2 - p1);
    // To the nearest whole blade, halves to even.
    const float blades = std::nearbyint(Vector::FastLength(cross) * 0.5f * density);
    // Written as a negation so that NaN from a degenerate triangle is dropped too.
    if (!(blades >= 1.0f))
        return;
    GrassFace added;
    added.vertices[0] = p0;
    added.vertices[1] = p1;
    added.vertices[2] = p2;
    added.face = face;
    added.bladeCount = blades < 2.0e9f ? int32_t(blades) : int32_t(2000000000);
    // Total and bounds change only after the append succeeds, so they describe just the stored
    // faces.
    if (!m_aFaces.Append(added))
        return;
    m_nBladeTotal += added.bladeCount;
    // Starts the bounds at a real corner; otherwise their initial values would count as a point.
    if (!(m_nFlags & kGrassBoundsSet))
    {
        m_vBoundsMin = m_vBoundsMax = p0;
        m_nFlags |= kGrassBoundsSet;
    }
    for (const Vector& p : {p0, p1, p2})
    {
        Vector::Min(m_vBoundsMin, m_vBoundsMin, p);
        Vector::Max(m_vBoundsMax, m_vBoundsMax, p);
    }
    m_vCentre = (m_vBoundsMin + m_vBoundsMax) * 0.5f;
}

void GrassObject::Finalise()
{
    m_vCentre = (m_vBoundsMin + m_vBoundsMax) * 0.5f;
    m_fRadius = 0.5f * Vector::Length(m_vBoundsMin - m_vBoundsMax);
}

void GrassBins::Reset(int32_t newColumns, int32_t newRows)
{
    cells.clear();
    columns = newColumns;
    rows = newRows;
    cells.resize(size_t(columns) * size_t(rows));
}

void BuildGrassBins(const Vector& boundsMin, const Vector& boundsMax, GrassBins& bins)
{
    bins.Reset(0, 0);
    const float size = g_EnginePerformance.grassBinSize;
    const double nx = std::ceil(double(boundsMax.x - boundsMin.x) / double(size));
    const double ny = std::ceil(double(boundsMax.y - boundsMin.y) / double(size));
    // Rejects inverted bounds and NaN.
    if (!(nx >= 0.0 && ny >= 0.0))
        return;
    // Each side is tested as well as the product, since 0 by 100000 cells has a product of 0.
    if (nx * ny > double(kMaxGrassCells) || nx > double(kMaxGrassCells) || ny > double(kMaxGrassCells))
    {
        QOR_WARNING_F("BuildGrassBins(): grass bounds of %.0f x %.0f cells refused", nx, ny);
        return;
    }
    bins.Reset(int32_t(nx), int32_t(ny));
}

void SetGrassBinSize(float value)
{
    // Read when bins are built, so bins already sized keep their cells.
    g_EnginePerformance.grassBinSize = value;
}

float GetDefaultGrassBinSize()
{
    return 12.6f;
}

void SetShadowLodFar(float value)
{
    g_EnginePerformance.shadowLodFar = value;
}

void SetUse2PassOcean(int32_t value)
{
    g_EnginePerformance.twoPassOcean = value;
}

void SetClothLodFar(float value)
{
    g_EnginePerformance.clothLodFar = value;
}
