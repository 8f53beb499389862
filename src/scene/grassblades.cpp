// Grass blades: building the two vertex streams of a grass object from its faces, bending the blades in the
// wind and drawing them faded by distance.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/polygonqueries.h"
#include "platform/crt/crt.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/dx9state.h"
#include "render/itexture.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "scene/animinstance.h"
#include "scene/grass.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scene/scenegob.h"

bool g_bGrassBadMaterialSeen = false;

namespace
{
// Buffer usage of the grass streams.
constexpr uint32_t kGrassBufferUsage = 66;
// Discarding lock.
constexpr uint32_t kLockDiscard = 8192;
constexpr float kTwoPi = 6.2831855f;

// For rand values of 0 to 32767 the result runs from 0 to just below 1.
float Random()
{
    return float(crt::rand()) / 32768.0f;
}

Vector Turn(const Quaternion& q, float x, float y, float z)
{
    Vector out;
    return Quaternion::Rotate(out, q, Vector{x, y, z});
}

// Copies `values` into the whole buffer through a discarding lock.
void Upload(int32_t handle, const std::vector<float>& values)
{
    // The discarding lock gives up the old contents, so the whole array is written each time. If
    // the lock fails, the upload is skipped and the array in memory is unaffected.
    if (void* target = D3DRender::LockBuffer(handle, 0, 0, kLockDiscard))
    {
        std::memcpy(target, values.data(), values.size() * sizeof(float));
        D3DRender::UnlockBuffer(handle);
    }
}
} // namespace

void GrassObject::Prepare()
{
    // Makes repeated calls cheap: once built, nothing happens until ReleaseBuffers clears the
    // flag.
    if ((m_nFlags & kGrassBuffersBuilt) || m_nBladeTotal == 0)
        return;
    // Counts both streams together: 12 bytes of position plus 8 for one coordinate pair or 16 for
    // two. BuildBuffers and Draw subtract the 12 to get the attribute stride.
    m_nVertexStride = (m_nFlags & kGrassLightmapped) ? 28 : 20;
    BuildBuffers();
}

void GrassObject::ReleaseBuffers()
{
    if (!(m_nFlags & kGrassBuffersBuilt))
        return;
    // Swapping with a temporary frees the memory, which clear() would keep. The faces stay, so
    // Prepare can build the blades again.
    std::vector<float>().swap(m_afPositions);
    std::vector<float>().swap(m_afAttributes);
    D3DRender::FreeBuffer(m_hPositionBuffer);
    D3DRender::FreeBuffer(m_hAttributeBuffer);
    m_hPositionBuffer = m_hAttributeBuffer = -1;
    m_nFlags = uint8_t(m_nFlags & ~kGrassBuffersBuilt);
}

// Allocates both streams for m_nBladeTotal blades, fills the arrays in memory face by face, then
// uploads them. The built flag is set only after filling, so each early return leaves the object
// unbuilt. Prepare must have set the stride first.
void GrassObject::BuildBuffers()
{
    const int64_t blades = m_nBladeTotal;
    const int attributeFloats = (m_nVertexStride - 12) / 4;
    const uint64_t positionBytes = uint64_t(blades) * 12 * kGrassBladeVertices;
    const uint64_t attributeBytes = uint64_t(attributeFloats) * 4 * kGrassBladeVertices * uint64_t(blades);
    auto fail = [this]
    {
        std::vector<float>().swap(m_afPositions);
        std::vector<float>().swap(m_afAttributes);
        D3DRender::FreeBuffer(m_hPositionBuffer);
        D3DRender::FreeBuffer(m_hAttributeBuffer);
        m_hPositionBuffer = m_hAttributeBuffer = -1;
    };
    // A position quad takes 48 bytes and a lightmapped attribute quad 64, so the second limit is
    // met first, above 33554431 blades. The sizes are computed in 64 bits so that they cannot wrap
    // before this test.
    if (blades <= 0 || positionBytes > 0x7FFFFFFF || attributeBytes > 0x7FFFFFFF)
        return;
    m_hPositionBuffer = D3DRender::AllocBuffer(false, uint32_t(positionBytes), kGrassBufferUsage, 0, nullptr);
    m_hAttributeBuffer = D3DRender::AllocBuffer(false, uint32_t(attributeBytes), kGrassBufferUsage, 0, nullptr);
    if (m_hPositionBuffer == -1 || m_hAttributeBuffer == -1)
    {
        fail();
        return;
    }
    // Skipped faces do not advance j, so any unused blades are left at the end as zeros, quads
    // without area.
    m_afPositions.assign(size_t(blades) * 3 * kGrassBladeVertices, 0.0f);
    m_afAttributes.assign(size_t(blades) * kGrassBladeVertices * size_t(attributeFloats), 0.0f);

    const GrassRecord* own = m_nType >= 0 && m_nType < g_aGrassTypes.count ? &g_aGrassTypes[m_nType] : nullptr;
    int64_t j = 0;
    for (const GrassFace& face : m_aFaces)
    {
        const int32_t c = face.bladeCount;
        if (c <= 0)
            continue;
        const int32_t m = face.face.surfaceMaterial;
        if (m < 0 || m >= g_aGrassTypes.count || !own)
        {
            if (!g_bGrassBadMaterialSeen)
            {
                g_bGrassBadMaterialSeen = true;
                char text[160];
                std::snprintf(text, sizeof(text),
                              "A walkmesh face is using grass material %d, but the maximum known material is %d.  "
                              "Aborting render of the grass.",
                              m, g_aGrassTypes.count - 1);
                (void)text;
            }
            continue;
        }
        // The face's material decides density and clumping, while the object's type (own) supplies
        // blade size and atlas chances.
        const GrassRecord& type = g_aGrassTypes[m];
        const Vector* p = face.vertices;
        const bool sparse = type.density < type.sparseLevel;
        Vector normal;
        Vector across;
        Vector along;
        // Two axes in the triangle's plane, needed only to place clump blades around their centre.
        if (sparse)
        {
            Vector::Cross(normal, p[1] - p[0], p[2] - p[0]);
            Vector::Normalize(normal);
            Vector::Perpendicular(across, normal);
            Vector::Cross(along, normal, across);
        }
        // Each face reseeds the generator: its blades are the same at every rebuild.
        crt::srand(unsigned(int32_t(std::lrint(p[0].x + p[1].y + p[2].z))));
        // Without a mesh the coordinates stay 0.
        float uv[3][2] = {};
        for (int k = 0; k < 3; ++k)
            if (m_pMesh)
                m_pMesh->GetGroundLightmapUV(face.face.vertex[k], uv[k][0], uv[k][1]);
        // Keeps the modulo below from dividing by zero.
        const int32_t clumpSize = type.clumpSize > 0 ? type.clumpSize : 1;
        Vector centre;
        // The test on j keeps writes inside arrays sized from the blade total.
        for (int32_t i = 0; i < c && j < blades; ++i, ++j)
        {
            Vector point;
            Vector weights;
            // A short remainder joins the previous clump instead of starting its own. With clumps
            // of 4 and 9 blades, i = 8 fails 8 + 2 <= 9 and stays with the clump begun at 4; with
            // 10 blades it starts a new one.
            const bool clumpStart = i % clumpSize == 0 && (i == 0 || i + clumpSize / 2 <= c);
            if (!sparse || clumpStart)
            {
                // The order and number of random draws decide the look of the face: one draw more
                // or less changes every blade after it.
                const float q1 = Random();
                const float q2 = Random();
                // The small addition keeps the sum above zero. Dividing by the sum makes the
                // weights add up to 1, which puts the point inside the triangle.
                const float q3 = Random() + 0.000001f;
                const float sum = q1 + q2 + q3;
                weights = {q2 / sum, q1 / sum, q3 / sum};
                point = p[0] * weights.x + p[1] * weights.y + p[2] * weights.z;
                if (clumpStart)
                    centre = point;
            }
            else
            {
                // A point around the clump centre may fall outside the triangle, so it is moved to
                // the closest point on it. The weights are then worked out from that final point,
                // as the lightmap coordinates depend on them.
                const float theta = Random() * kTwoPi;
                const Vector q = centre + (across * std::cos(theta) + along * std::sin(theta)) * type.clumpRadius;
                TriangleClosestPoint(point, q, p, normal);
                TriangleBarycentricWeights(weights, point, p, normal, true);
            }
            const Quaternion turn = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, Random() * kTwoPi);
            // Taken at the foot and shared by all four corners, so a blade is lit evenly by the
            // ground it stands on.
            const float lu = weights.x * uv[0][0] + weights.y * uv[1][0] + weights.z * uv[2][0];
            const float lv = weights.x * uv[0][1] + weights.y * uv[1][1] + weights.z * uv[2][1];
            // Walks the chances, subtracting each one passed. With 0.5, 0.25, 0.25, 0 a draw of
            // 0.6 passes the first, leaves 0.1 and picks quadrant 1. If rounding leaves a
            // remainder past the last, quadrant 0 is used.
            float x = Random();
            int quadrant = 0;
            for (int k = 0; k < 4; ++k)
            {
                if (x < own->probabilities[k])
                {
                    quadrant = k;
                    break;
                }
                x -= own->probabilities[k];
            }
            const float du = (quadrant & 1) ? 0.5f : 0.0f;
            const float dv = quadrant >= 2 ? 0.5f : 0.0f;
            // Scales the draw to -1 to 1 before applying the randomness: 0.2 gives 0.8 to 1.2
            // times the type's size.
            const float size =
                ((float(crt::rand()) / 32767.0f - 0.5f) * 2.0f * own->sizeRandomness + 1.0f) * own->size;
            // The blade stands upright on z, centred on the point: at size 2 its feet are 1 to
            // either side and its top is 2 higher.
            const Vector corners[4] = {point + Turn(turn, -0.5f, 0.0f, 0.0f) * size,
                                       point + Turn(turn, 0.5f, 0.0f, 0.0f) * size,
                                       point + Turn(turn, 0.5f, 0.0f, 1.0f) * size,
                                       point + Turn(turn, -0.5f, 0.0f, 1.0f) * size};
            // The corners in the shared quad index buffer's order: its two triangles are 0 1 2 and 0 2 3.
            const float texture[4][2] = {{du, dv}, {du + 0.5f, dv}, {du + 0.5f, dv + 0.5f}, {du, dv + 0.5f}};
            for (int v = 0; v < kGrassBladeVertices; ++v)
            {
                float* position = &m_afPositions[size_t(j * kGrassBladeVertices + v) * 3];
                const Vector& corner = corners[v];
                position[0] = corner.x;
                position[1] = corner.y;
                position[2] = corner.z;
                float* attribute = &m_afAttributes[size_t(j * kGrassBladeVertices + v) * size_t(attributeFloats)];
                attribute[0] = texture[v][0];
                attribute[1] = texture[v][1];
                if (attributeFloats == 4)
                {
                    attribute[2] = lu;
                    attribute[3] = lv;
                }
            }
        }
    }
    Upload(m_hAttributeBuffer, m_afAttributes);
    m_nFlags |= kGrassBuffersBuilt;
    // The array is kept after the upload because Animate reads and moves the blade tops in it.
    Upload(m_hPositionBuffer, m_afPositions);
}

// Works in place on the position copy, so each step starts from the bend the last one left.
void GrassObject::Animate(Scene* scene)
{
    if (!(m_nFlags & kGrassBuffersBuilt) || !scene || !scene->IsEnabled() || m_nType < 0 ||
        m_nType >= g_aGrassTypes.count)
        return;
    // A still frame (a loading frame, a saved game's picture) is drawn between the world's steps: the
    // engine's frame time is the last step's, often of a scene that is gone, and bending the blades by it
    // on every such frame would move the grass while no time passes.
    if (scene->IsDrawingStillFrame())
        return;
    // Caps a long frame at 0.1, since the pull back over the feet scales with the step and a large
    // one would overshoot.
    const float frame = g_fEngineFrameTime < 0.1f ? g_fEngineFrameTime : 0.1f;
    const float dt = frame * scene->GetSecondaryTimeScale();
    // No time passed (a paused scene): every blade would stay where it is, and the buffer already holds
    // them there.
    if (dt == 0.0f)
        return;
    const float size = g_aGrassTypes[m_nType].size;
    // The movement below is multiplied by size, so this holds the wind's share at 5 for large
    // blades: size 10 gives 0.5, and 0.5 times 10 is 5.
    const float k = size > 5.0f ? 5.0f / size : 1.0f;
    const WindField& wind = scene->GetWindField();
    constexpr size_t kBladeFloats = 3 * kGrassBladeVertices;
    for (size_t blade = 0; blade + 1 <= m_afPositions.size() / kBladeFloats; ++blade)
    {
        float* v = &m_afPositions[blade * kBladeFloats];
        const Vector c0{v[0], v[1], v[2]};
        const Vector c1{v[3], v[4], v[5]};
        const Vector c2{v[6], v[7], v[8]};
        Vector c3{v[9], v[10], v[11]};
        const Vector foot{(c0.x + c1.x) * 0.5f, (c0.y + c1.y) * 0.5f, c0.z};
        Vector w = wind.GetWindAt(foot, true) * k;
        const Vector push = wind.GetPushAt(foot);
        const Vector top = (c2 + c3) * 0.5f;
        // This is the squared length, so a blade 0.5 long gets a quarter of the wind. The push is
        // not reduced.
        const float height = Vector::LengthSquared(top - foot);
        if (height < 1.0f)
            w = w * height;
        // The last term is the spring: it points from the top left corner back over the left foot.
        // With no wind, an offset of 0.4 at size 1 and a step of 0.1 shrinks by 0.04.
        const Vector force = w + push + Vector{c0.x - c3.x, c0.y - c3.y, 0.0f};
        if (Vector::IsZero(force))
            continue;
        c3.x += force.x * size * dt;
        c3.y += force.y * size * dt;
        // The right top takes the left top's offset from its foot, so the top edge stays parallel
        // to the bottom one and the blade keeps its width.
        const float c2x = c1.x + (c3.x - c0.x);
        const float c2y = c1.y + (c3.y - c0.y);
        v[9] = c3.x;
        v[10] = c3.y;
        v[6] = c2x;
        v[7] = c2y;
    }
    Upload(m_hPositionBuffer, m_afPositions);
}

void GrassObject::Draw(Scene* scene)
{
    if (!(m_nFlags & kGrassBuffersBuilt) || m_nBladeTotal == 0 || m_nType < 0 || m_nType >= g_aGrassTypes.count)
        return;
    const GrassRecord& type = g_aGrassTypes[m_nType];
    float alpha = 1.0f;
    if (m_fDistanceSq >= type.nearDistanceSq)
    {
        // Returning here also guards the division: past this point far is greater than near, even
        // for a type where the two were set equal.
        if (!(m_fDistanceSq < type.farDistanceSq))
            return;
        // Fades linearly in squared distance: with near 225 and far 900, a value of 562.5 gives
        // 0.5.
        alpha = 1.0f - (m_fDistanceSq - type.nearDistanceSq) / (type.farDistanceSq - type.nearDistanceSq);
        if (alpha <= 0.0f)
            return;
    }
    // Uses the global range, not the type's near distance. Blades further away keep their last
    // bend.
    if (m_fDistanceSq < g_fGrassAnimateRangeSq)
        Animate(scene);
    // Only the lightmapped variant has a drawing path.
    ITexture* lightmap = m_pMesh ? m_pMesh->GetLightmapTexture() : nullptr;
    if (!(m_nFlags & kGrassLightmapped) || !lightmap || lightmap->IsMissing())
        return;
    SetShaderConstant4f(94, 0.0f, 0.0f, 0.0f, alpha);
    SetPixelShaderConstant4f(1, 0.0f, 0.0f, 0.0f, alpha);
    // Bind acts on the current stage, so the lightmap goes to stage 1 and stage 0 is selected
    // again for the blade texture.
    D3DRender::SetCurrentStage(1);
    lightmap->Bind();
    D3DRender::SetCurrentStage(0);
    if (m_pTexture)
        m_pTexture->Bind();
    ::DrawLightmappedGrass(m_hPositionBuffer, m_hAttributeBuffer, UINT(m_nVertexStride - 12),
                                    UINT(m_nBladeTotal));
    g_FrameDrawCounters.primitives += m_nBladeTotal;
}

void BeginGrassRender()
{
    // Leaves stage 0 current, as the set-up that follows and Draw's texture binding expect.
    D3DRender::SetCurrentStage(1);
    D3DRender::EnableFeature(0);
    D3DRender::SetCurrentStage(0);
    D3DRender::SetupDrawState(14, true, nullptr, nullptr, nullptr, nullptr);
    SetPixelShaderConstant4f(0, 0.5f, 0.5f, 0.5f, 1.0f);
    // If the program is not found, the pass continues without binding one.
    if (VertexProgram* program = VertexProgramManager::Get().Find("LightmapGrassVP"))
        program->Bind();
    D3DRender::UploadTransformConstants();
    ::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

void EndGrassRender()
{
    D3DRender::SetCurrentStage(1);
    D3DRender::DisableFeature(0);
    // Replaces the last object's lightmap in stage 1 so that it does not stay bound after the
    // pass.
    if (ITexture* texture = GetDefaultTexture())
        texture->Bind();
    D3DRender::SetCurrentStage(0);
    // Together with the cull mode below this sets fixed values; the state from before
    // BeginGrassRender is not saved.
    D3DRender::SetupDrawState(14, false, nullptr, nullptr, nullptr, nullptr);
    ::SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}
