// Drawing of gobs and their part trees: the gob's walk with its focus-trail ghosts, the mesh part's
// visibility, colours and fog, and the mesh draw through the render path of the part's material.
//
// The walk multiplies every part's local transform onto the world matrix stack, so each part draws in its
// own frame. The shaded render paths need the material's textures and draw states; a part without a
// material draws through the fixed-function replacement program of its vertex format.
#include <cstdio>

#include "base/d3dlog.h"
#include "base/vectormath.h"
#include "models/gob.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"
#include "render/vertexprogrammanager.h"

namespace
{

void SetVertexConstant(UINT reg, float x, float y, float z, float w)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        const float value[4] = {x, y, z, w};
        device->SetVertexShaderConstantF(reg, value, 1);
    }
}

// "Render"/"FocusTrails", on by default (also before the render system exists).
bool FocusTrailsOn()
{
    return !g_pRenderSystem || g_pRenderSystem->GetSettings().m_bFocusTrails;
}

// The world matrix stack, selected for one push/pop pair.
void PushWorld()
{
    D3DRender::SetMatrixMode(2);
    D3DRender::PushMatrix();
}

void ApplyGobTransform(const Vector& position, const Quaternion& orientation, float scale)
{
    D3DRender::MultTransformLocal(orientation, position);
    if (scale != 1.0f)
        D3DRender::ScaleLocal(scale, scale, scale);
}

// A part with no material draws with the fixed-function replacement for its vertex format, in the colour
// of register 94; a format without one draws nothing.
void RenderFlatNonTextured(MeshPart* part, float alpha)
{
    VertexProgram* program = VertexProgramManager::Get().SelectForMesh(part->GetMeshNode());
    if (!program)
        return;
    D3DRender::SetVertexProgramPath(true);
    program->Bind();
    VertexProgramManager::SetColourConstant(1.0f, 1.0f, 1.0f, alpha);
    part->PushPrimitives();
    D3DRender::SetVertexProgramPath(false);
}

} // namespace

// ---- Gob -------------------------------------------------------------------------------------------------

float Gob::GetTotalAlpha() const
{
    return m_fModAlpha * m_fFadeAlpha;
}

void Gob::SetModAlpha(float alpha)
{
    if (alpha == m_fModAlpha)
        return;
    m_fModAlpha = alpha;
    FireEvent(kGobEventModAlpha, nullptr);
}

void Gob::Render()
{
    if (m_nSnapshotState >= 0 && FocusTrailsOn())
    {
        Vector d = m_vPreviousPosition - m_vPosition;
        if (Vector::LengthSquared(d) > 0.0625f)
        {
            Vector::FastNormalize(d);
            for (int i = 0; i < 4; ++i)
            {
                m_avHistoryPositions[i] = m_vPosition + d * (0.25f * float(i));
                m_aqHistoryOrientations[i] = m_qOrientation;
            }
            m_nSnapshotState = 3;
        }
        else
        {
            m_nSnapshotState = 0;
        }
    }
    if (!m_pRootPart || !(m_nFlags & kGobHasDrawable) || GetTotalAlpha() == 0.0f)
    {
        m_vPreviousPosition = m_vPosition;
        m_qPreviousOrientation = m_qOrientation;
        return;
    }
    SetVertexConstant(6, m_avShaderLight[0].x, m_avShaderLight[0].y, m_avShaderLight[0].z, 1.0f);
    SetVertexConstant(7, m_avShaderLight[1].x, m_avShaderLight[1].y, m_avShaderLight[1].z, 1.0f);

    if (m_nSnapshotState > 0)
    {
        const float modAlpha = m_fModAlpha;
        SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        for (int k = 1; k <= 4; ++k)
        {
            SetModAlpha((0.13f * float(k) + 0.01f) * modAlpha);
            PushWorld();
            ApplyGobTransform(m_avHistoryPositions[4 - k], m_aqHistoryOrientations[4 - k], m_fScale);
            RenderPartTree(m_pRootPart, false);
            D3DRender::PopMatrix();
        }
        SetModAlpha(modAlpha);
        SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
    PushWorld();
    ApplyGobTransform(m_vPosition, m_qOrientation, m_fScale);
    RenderPartTree(m_pRootPart, false);
    m_vPreviousPosition = m_vPosition;
    m_qPreviousOrientation = m_qOrientation;
    D3DRender::PopMatrix();
}

void Gob::RenderPartTree(Part* part, bool setupOnly)
{
    if (!part || !part->m_bHasGeometryBelow || IsCdVolume(part->m_pNode))
        return;
    PushWorld();
    part->ApplyTransform();
    if (part->IsVisible())
    {
        part->BeginRender();
        part->Render(setupOnly);
        part->EndRender();
    }
    // The budget bounds the walk on trees that code built deeper than any model.
    if (m_nDepthBudget > 0)
    {
        --m_nDepthBudget;
        for (Part* child : part->m_apChildren)
            RenderPartTree(child, setupOnly);
        ++m_nDepthBudget;
    }
    D3DRender::SetMatrixMode(2);
    D3DRender::PopMatrix();
}

// ---- Parts -----------------------------------------------------------------------------------------------

void LightPart::BeginRender()
{
    D3DRender::SetCurrentColour(m_vColor.x, m_vColor.y, m_vColor.z, 1.0f);
}

bool MeshPart::IsVisible()
{
    const MeshNode* mesh = GetMeshNode();
    return m_fAlpha > 0.001f && (mesh->m_nRenderFlags & kMeshRender) && mesh->m_nVertexCount != 0;
}

void MeshPart::BeginRender()
{
    const float alpha = m_fAlpha * (m_pGob ? m_pGob->GetTotalAlpha() : 1.0f);
    Vector ambient{1.0f, 1.0f, 1.0f};
    Vector emissive = m_vSelfIllumColor;
    if (!m_bFog)
        SetRenderState(D3DRS_FOGENABLE, FALSE);
    D3DRender::SetBlendFunc(0, 1);
    if (m_pGob && m_pGob->m_nRimLightActive)
        emissive += m_pGob->m_vRimLight;
    float total = alpha;
    if (m_pGob && m_pGob->m_nColourModifierActive)
    {
        emissive += m_pGob->m_vColourModifier;
        total *= m_pGob->m_fColourModifierAlpha;
    }
    SetVertexConstant(93, emissive.x, emissive.y, emissive.z, total);
    SetVertexConstant(94, 1.0f, 1.0f, 1.0f, total);
    SetVertexConstant(95, ambient.x, ambient.y, ambient.z, total);
}

void MeshPart::EndRender()
{
    if (!m_bFog)
        SetRenderState(D3DRS_FOGENABLE, TRUE);
}

void MeshPart::Render(bool setupOnly)
{
    if (!m_pGob)
    {
        if (!IsVisible())
            return;
        PushWorld();
        ApplyTransform();
    }
    Material* material = GetEffectiveMaterial();
    if (!setupOnly && !material && !m_pTexture)
        RenderFlatNonTextured(this, m_fAlpha * (m_pGob ? m_pGob->GetTotalAlpha() : 1.0f));
    if (!m_pGob)
    {
        D3DRender::SetMatrixMode(2);
        D3DRender::PopMatrix();
    }
}

void MeshPart::BindVertexStreams()
{
    const MeshNode* mesh = GetMeshNode();
    const Model* model = AsModel(mesh->m_pOwner);
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots))
        return;
    for (int i = 0; i < kVertexStreams; ++i)
    {
        const int pool = table->pool[i];
        // Pool 2 is the software-skinning pool: its deformed copy is bound by the skin renderer.
        if (pool != 0 && pool != 1)
            continue;
        const int32_t handle = model->m_pStreamBuffers[size_t(i * kVertexPools + pool)];
        D3DRender::SetStreamFromPool(UINT(i), handle, UINT(table->offset[i]), UINT(table->stride[i]));
    }
}

void MeshPart::PushPrimitives()
{
    BindVertexStreams();
    const MeshNode* mesh = GetMeshNode();
    if (mesh->m_hIndexBuffer == -1)
    {
        D3DLogPrintf("INVALID -1 INDEX TOKEN IN PushPrimitives!\n");
        return;
    }
    D3DRender::DrawIndexedFromPool(mesh->m_nPrimitiveType, UINT(mesh->m_nIndexCount), 0, mesh->m_hIndexBuffer);
}
