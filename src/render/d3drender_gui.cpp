#include "render/d3drender_gui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/d3dlog.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/guioverlay.h"
#include "render/itexture.h"
#include "render/material.h"
#include "render/rendersystem.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"

namespace D3DRender
{

namespace
{

// The GUI buffers hold 2048 vertices; a quad becomes six, so one draw takes at most 341 quads.
constexpr int kGuiBufferVertices = 2048;
constexpr int kMaxGuiQuads = kGuiBufferVertices / 6;

constexpr int kSphereVertices = 324;
constexpr int kCylinderVertices = 216;
constexpr UINT kShapeStride = 16;

bool g_guiTiling = false;

int32_t g_sphereMesh = kNoBufferHandle;
int32_t g_cylinderMesh = kNoBufferHandle;

bool GuiIsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

DWORD GuiAddressMode(const ITexture* texture)
{
    return texture && g_guiTiling && GuiIsPowerOfTwo(texture->GetWidth()) && GuiIsPowerOfTwo(texture->GetHeight())
               ? D3DTADDRESS_WRAP
               : D3DTADDRESS_CLAMP;
}

void UnbindStage0(IDirect3DDevice9* device)
{
    device->SetTexture(0, nullptr);
    g_State.boundTexture[0] = 0;
}

// The clip rectangle of the draw in pixels, y measured from the bottom of the screen.
struct ClipRect
{
    float x, y, width, height;
};

ClipRect CurrentClip(const D3DVIEWPORT9& viewport, int viewportBottom)
{
    const int top = GetGuiClipTop();
    if (const GuiClipEntry* entry = top >= 0 ? GetGuiClipEntry(top) : nullptr)
        return {float(entry->x), float(int(viewport.Height) - entry->y - entry->height), float(entry->width),
                float(entry->height)};
    return {float(viewport.X), float(viewportBottom), float(viewport.Width), float(viewport.Height)};
}

// A vertex as written: coloured vertices keep their colour, plain ones written as coloured take `colour`.
inline void Convert(const GuiColourVertex& in, GuiColourVertex& out, uint32_t)
{
    out = in;
}
inline void Convert(const GuiPlainVertex& in, GuiPlainVertex& out, uint32_t)
{
    out = in;
}
inline void Convert(const GuiPlainVertex& in, GuiColourVertex& out, uint32_t colour)
{
    out = {in.x, in.y, in.z, colour, in.u, in.v};
}

// Writes the six vertices a, b, c, a, c, d of every quad, each position through the world matrix and into
// the fractions of the viewport.
template <class Out, class In>
void WriteQuads(Out* out, const In* in, int quads, const D3DXMATRIX& m, const ClipRect& c,
                const D3DVIEWPORT9& viewport, int viewportBottom, uint32_t colour)
{
    static constexpr int kOrder[6] = {0, 1, 2, 0, 2, 3};
    const float width = viewport.Width ? float(viewport.Width) : 1.0f;
    const float height = viewport.Height ? float(viewport.Height) : 1.0f;
    for (int q = 0; q < quads; ++q)
        for (int i : kOrder)
        {
            In source;
            std::memcpy(&source, in + (q * 4 + i), sizeof(source));
            Out v;
            Convert(source, v, colour);
            const float x = v.x * m._11 + v.y * m._21 + m._41;
            const float y = v.x * m._12 + v.y * m._22 + m._42;
            v.x = (c.x + c.width * x - float(viewport.X)) / width;
            v.y = (c.y + c.height * y - float(viewportBottom)) / height;
            std::memcpy(out++, &v, sizeof(v));
        }
}

void FillShapeColour(int32_t mesh, int vertices, const float colour[3])
{
    auto* bytes = static_cast<uint8_t*>(LockBuffer(mesh, 0, 0, D3DLOCK_DISCARD));
    if (!bytes)
        return;
    const uint32_t packed = 0xFF000000u | (uint32_t(uint8_t(int(colour[0] * 255.0f))) << 16) |
                            (uint32_t(uint8_t(int(colour[1] * 255.0f))) << 8) |
                            uint32_t(uint8_t(int(colour[2] * 255.0f)));
    for (int i = 0; i < vertices; ++i)
        std::memcpy(bytes + i * kShapeStride + 12, &packed, 4);
    UnlockBuffer(mesh);
}

using Positions = std::vector<float>;

// A pooled mesh of position + colour vertices; the positions come from `build`, the colours per draw.
int32_t EnsureShapeMesh(int32_t& handle, int vertices, void (*build)(Positions&))
{
    if (!GetEngineDevice())
        return kNoBufferHandle;
    if (handle != kNoBufferHandle)
        return handle;
    if (AllocBuffer(false, uint32_t(vertices) * kShapeStride, 0, kVertexPosition | kVertexDiffuse, &handle) ==
        kNoBufferHandle)
        return kNoBufferHandle;
    Positions positions;
    build(positions);
    if (auto* bytes = static_cast<uint8_t*>(LockBuffer(handle, 0, 0, 0)))
    {
        std::memset(bytes, 0, size_t(vertices) * kShapeStride);
        for (size_t i = 0; i < positions.size() / 3 && i < size_t(vertices); ++i)
            std::memcpy(bytes + i * kShapeStride, &positions[i * 3], 12);
        UnlockBuffer(handle);
    }
    return handle;
}

void BuildSphere(Positions& out)
{
    // Each face of the cube [-0.5, 0.5]^3 split into 3 x 3 squares, every corner pushed onto the unit sphere.
    auto corner = [&](int axis, float side, float a, float b) {
        float p[3];
        p[axis] = side;
        p[(axis + 1) % 3] = a;
        p[(axis + 2) % 3] = b;
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        out.insert(out.end(), {p[0] / length, p[1] / length, p[2] / length});
    };
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-0.5f, 0.5f})
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                {
                    const float a0 = -0.5f + float(i) / 3.0f, a1 = -0.5f + float(i + 1) / 3.0f;
                    const float b0 = -0.5f + float(j) / 3.0f, b1 = -0.5f + float(j + 1) / 3.0f;
                    corner(axis, side, a0, b0);
                    corner(axis, side, a1, b0);
                    corner(axis, side, a1, b1);
                    corner(axis, side, a0, b0);
                    corner(axis, side, a1, b1);
                    corner(axis, side, a0, b1);
                }
}

void BuildCylinder(Positions& out)
{
    auto put = [&](float x, float y, float z) { out.insert(out.end(), {x, y, z}); };
    constexpr float kStep = 3.14159265358979f / 3.0f;
    for (int ring = 0; ring < 6; ++ring)
    {
        const float z0 = float(ring) / 6.0f, z1 = float(ring + 1) / 6.0f;
        for (int k = 0; k < 6; ++k)
        {
            const float x0 = std::sin(float(k) * kStep), y0 = std::cos(float(k) * kStep);
            const float x1 = std::sin(float(k + 1) * kStep), y1 = std::cos(float(k + 1) * kStep);
            put(x0, y0, z0);
            put(x0, y0, z1);
            put(x1, y1, z0);
            put(x1, y1, z0);
            put(x0, y0, z1);
            put(x1, y1, z1);
        }
    }
}

// Pixel shader off, the default texture (which unbinds the stage), alpha blending.
void PrepareShapeDraw(IDirect3DDevice9* device)
{
    device->SetPixelShader(nullptr);
    if (ITexture* none = GetDefaultTexture())
        none->Bind();
    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
}

// Turns +z onto the unit direction d, with the twist about z that the turn's quaternion implies.
void TurnZTowards(const float d[3])
{
    const float angle = std::acos(std::clamp(d[2], -1.0f, 1.0f));
    // The axis z x d; a tube pointing straight down has none, so it turns half a circle about x.
    float axis[3] = {-d[1], d[0], 0.0f};
    float axisLength = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    if (axisLength < 1e-6f)
        axis[0] = 1.0f, axis[1] = 0.0f, axisLength = 1.0f;
    RotateAxisLocal(angle, axis[0], axis[1], axis[2]);
    const float s = std::sin(angle * 0.5f) / axisLength;
    const float w = std::cos(angle * 0.5f), x = axis[0] * s, y = axis[1] * s, z = axis[2] * s;
    const float twist =
        (w == 1.0f || w == -1.0f) ? 0.0f : std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (y * y + z * z));
    RotateAxisLocal(twist, 0.0f, 0.0f, 1.0f);
}

// Draws a debug mesh in one flat colour with the fill mode (through the render-state cache or, for the
// cylinder, directly), culling off, and the world matrix that `transform` builds from the identity; the
// fill and cull modes and the matrix stack are put back.
template <class Transform>
void DrawShape(int32_t mesh, int vertices, const float colour[3], DWORD fill, bool cachedFill, Transform transform)
{
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device || mesh == kNoBufferHandle)
        return;
    DWORD savedFill = D3DFILL_SOLID;
    device->GetRenderState(D3DRS_FILLMODE, &savedFill);
    const DWORD savedCull = Dx9_State::s_renderStates[D3DRS_CULLMODE];
    if (cachedFill)
        ::SetRenderState(D3DRS_FILLMODE, fill);
    else
        device->SetRenderState(D3DRS_FILLMODE, fill);
    ::SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    PrepareShapeDraw(device);
    FillShapeColour(mesh, vertices, colour);

    const int savedMode = GetMatrixMode();
    SetMatrixMode(kMatrixWorld);
    PushMatrix();
    LoadIdentity();
    transform();
    // Without a created vertex program the device's fixed-function path draws the mesh: it takes the layout
    // from the vertex format, the matrices from the device's transforms and the colour unlit from the
    // vertices. The device's transforms and lighting are put back afterwards.
    const VertexProgram* program = VertexProgramManager::Get().Find("FFDiffuseVP");
    const bool fixedFunction = !program || !IsVertexProgramSlot(program->ShaderId());
    static constexpr D3DTRANSFORMSTATETYPE kTransforms[3] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION};
    static constexpr int kModes[3] = {kMatrixWorld, kMatrixView, kMatrixProjection};
    D3DMATRIX savedTransforms[3] = {};
    const DWORD savedLighting = Dx9_State::s_renderStates[D3DRS_LIGHTING];
    if (fixedFunction)
    {
        VertexProgramManager::Get().SetCurrent(nullptr);
        BindVertexProgram(0);
        device->SetVertexShader(nullptr);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        ::SetRenderState(D3DRS_LIGHTING, FALSE);
        for (int i = 0; i < 3; ++i)
        {
            device->GetTransform(kTransforms[i], &savedTransforms[i]);
            if (const D3DXMATRIX* top = GetTopMatrixOf(kModes[i]))
                device->SetTransform(kTransforms[i], top);
        }
    }
    RenderObjectsVC(kPrimTriangles, mesh, UINT(vertices));
    if (fixedFunction)
    {
        for (int i = 0; i < 3; ++i)
            device->SetTransform(kTransforms[i], &savedTransforms[i]);
        ::SetRenderState(D3DRS_LIGHTING, savedLighting);
    }
    PopMatrix();
    SetMatrixMode(savedMode);

    if (cachedFill)
        ::SetRenderState(D3DRS_FILLMODE, savedFill);
    else
        device->SetRenderState(D3DRS_FILLMODE, savedFill);
    ::SetRenderState(D3DRS_CULLMODE, savedCull);
}

} // namespace

void SetGuiTiling(bool on)
{
    g_guiTiling = on;
}

bool GetGuiTiling()
{
    return g_guiTiling;
}

void DrawGuiElement(bool coloured, const void* vertices, int count, Material* material, ITexture* texture,
                    uint32_t colour, IDirect3DBaseTexture9* deviceTexture)
{
    IDirect3DDevice9* device = GetEngineDevice();
    const int quads = std::min(count / 4, kMaxGuiQuads);
    if (!device || !vertices || quads <= 0)
        return;

    D3DVIEWPORT9 viewport{};
    CheckHResult(device->GetViewport(&viewport), kLogSource, __LINE__);
    const int viewportBottom = ScreenHeight - int(viewport.Height) - int(viewport.Y);
    const ClipRect clip = CurrentClip(viewport, viewportBottom);

    D3DXMATRIX world;
    if (const D3DXMATRIX* top = GetTopMatrixOf(kMatrixWorld))
        world = *top;
    else
        D3DXMatrixIdentity(&world);
    const int savedMode = GetMatrixMode();
    SetMatrixMode(kMatrixWorld);
    PushMatrix();
    LoadIdentity();
    UploadTransformConstants();

    // Stage 0: a device texture, else a texture, else the material's base texture, else nothing.
    DWORD address = 0;
    if (deviceTexture)
    {
        device->SetTexture(0, deviceTexture);
        g_State.boundTexture[0] = 0;
        address = D3DTADDRESS_CLAMP;
    }
    else if (texture)
    {
        texture->Bind();
        address = GuiAddressMode(texture);
    }
    else if (material)
    {
        material->BindBaseTexture();
        address = GuiAddressMode(material->Texture[0]);
    }
    else
        UnbindStage0(device);
    if (address)
    {
        D3DRender::SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        D3DRender::SetSamplerState(0, D3DSAMP_ADDRESSV, address);
    }

    if (material)
        material->ApplyBlend2D();
    else
        SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);

    RECT scissor;
    scissor.left = std::clamp(LONG(clip.x), LONG(0), LONG(ScreenWidth));
    scissor.right = std::clamp(LONG(clip.x + clip.width), scissor.left, LONG(ScreenWidth));
    scissor.top = std::clamp(LONG(float(ScreenHeight) - clip.height - clip.y), LONG(0), LONG(ScreenHeight));
    scissor.bottom = std::clamp(LONG(float(ScreenHeight) - clip.y), scissor.top, LONG(ScreenHeight));
    ::SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    CheckHResult(device->SetScissorRect(&scissor), kLogSource, __LINE__);
    CheckHResult(device->SetPixelShader(nullptr), kLogSource, __LINE__);

    // Without the engine's vertex program for plain vertices (none made on this device) the fixed-function
    // path draws: it takes its layout from the vertex format, and the colour of plain vertices travels in
    // the vertices (added as they are written). Whether a program is bound now says nothing about that.
    const bool plainInput = !coloured;
    const VertexProgram* plainProgram = VertexProgramManager::Get().Find("FFTex1VP");
    if (!plainProgram || !IsVertexProgramSlot(plainProgram->ShaderId()))
        coloured = true;

    IDirect3DVertexBuffer9* buffer = nullptr;
    UINT stride = 0;
    if (coloured)
    {
        VertexProgramManager::Get().Find("FFDiffuseTex1VP")->Bind();
        // The program multiplies the vertex colour by the colour constant, which a plain draw before set.
        VertexProgramManager::SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
        buffer = GetGuiColourBuffer();
        stride = sizeof(GuiColourVertex);
    }
    else
    {
        VertexProgramManager::Get().Find("FFTex1VP")->Bind();
        VertexProgramManager::SetConstantColour(float((colour >> 16) & 0xFF) / 255.0f,
                                                float((colour >> 8) & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f,
                                                float(colour >> 24) / 255.0f);
        buffer = GetGuiPlainBuffer();
        stride = sizeof(GuiPlainVertex);
    }

    // Only the vertices written are locked, so only they travel to the device.
    void* data = nullptr;
    const UINT bytes = UINT(quads) * 6 * stride;
    if (buffer && !CheckHResult(buffer->Lock(0, bytes, &data, D3DLOCK_DISCARD), kLogSource, __LINE__) && data)
    {
        if (!plainInput)
            WriteQuads(static_cast<GuiColourVertex*>(data), static_cast<const GuiColourVertex*>(vertices), quads,
                       world, clip, viewport, viewportBottom, colour);
        else if (coloured)
            WriteQuads(static_cast<GuiColourVertex*>(data), static_cast<const GuiPlainVertex*>(vertices), quads,
                       world, clip, viewport, viewportBottom, colour);
        else
            WriteQuads(static_cast<GuiPlainVertex*>(data), static_cast<const GuiPlainVertex*>(vertices), quads,
                       world, clip, viewport, viewportBottom, colour);
        buffer->Unlock();
        if (!IsVertexProgramActive())
            device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1 | (coloured ? D3DFVF_DIFFUSE : 0));
        ::SetStreamSource(0, buffer, 0, stride);
        CheckHResult(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(quads * 2)), kLogSource, __LINE__);
    }

    ::SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    if (material)
        material->RestoreBlend2D();
    PopMatrix();
    SetMatrixMode(savedMode);
}

void DrawSphere(float radius, const float centre[3], const float colour[3], int fill)
{
    static constexpr DWORD kFill[3] = {D3DFILL_POINT, D3DFILL_WIREFRAME, D3DFILL_SOLID};
    DrawShape(EnsureShapeMesh(g_sphereMesh, kSphereVertices, BuildSphere), kSphereVertices, colour,
              kFill[std::clamp(fill, 0, 2)], true, [&] {
                  TranslateLocal(centre[0], centre[1], centre[2]);
                  ScaleLocal(radius, radius, radius);
              });
}

void DrawCylinder(float radius, const float from[3], const float to[3], const float colour[3], int fill)
{
    const DWORD fillMode = fill == 1 ? D3DFILL_WIREFRAME : D3DFILL_SOLID;
    DrawShape(EnsureShapeMesh(g_cylinderMesh, kCylinderVertices, BuildCylinder), kCylinderVertices, colour,
              fillMode, false, [&] {
                  TranslateLocal(from[0], from[1], from[2]);
                  const float delta[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
                  const float length =
                      std::sqrt(delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2]);
                  float d[3] = {1.0f, 0.0f, 0.0f};
                  if (length >= 1e-9f)
                      d[0] = delta[0] / length, d[1] = delta[1] / length, d[2] = delta[2] / length;
                  if (std::fabs(1.0f - d[2]) > 0.00001f)
                      TurnZTowards(d);
                  ScaleLocal(radius, radius, length);
              });
}

void ForgetDebugShapes()
{
    g_sphereMesh = kNoBufferHandle;
    g_cylinderMesh = kNoBufferHandle;
}

} // namespace D3DRender
