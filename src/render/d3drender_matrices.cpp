// D3DRender's transform state: four matrix stacks selected by the matrix mode, projection and camera
// set-ups, the upload of the combined matrices into the vertex-shader constants every engine program
// reads, and the viewport with its stack.
#include <cstring>

#include "base/d3dlog.h"
#include "base/enginearray.h"
#include "base/vectormath.h"
#include "platform/d3dx/d3dx9.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"

namespace D3DRender
{

namespace
{

// One stack per matrix mode, indexed by the mode.
ID3DXMatrixStack* s_stacks[4] = {nullptr, nullptr, nullptr, nullptr};
// Only records viewports: pushing or popping here never touches the device. Its count is the
// depth, and SetViewport cuts it back to a single entry.
EngineArray<D3DVIEWPORT9> s_viewportStack;

// Where the viewport read is logged.
constexpr const char* kViewportFile = "vrdrenderdx";

// The range test relies on projection being the lowest mode value and texture the highest, and it
// keeps s_stacks from being indexed out of bounds.
bool IsMode(int mode)
{
    return mode >= kMatrixProjection && mode <= kMatrixTexture;
}

// The stack of the current mode, or null outside 0..3.
ID3DXMatrixStack* CurrentStack()
{
    return IsMode(g_State.matrixMode) ? s_stacks[g_State.matrixMode] : nullptr;
}

// The stack of the current mode when it is one of view, world, texture.
ID3DXMatrixStack* CurrentNonProjectionStack()
{
    // Rigid transforms and axis rotations go through here, so they do nothing in projection mode,
    // while translation, scaling and MultMatrixLocal still change the projection.
    return g_State.matrixMode == kMatrixProjection ? nullptr : CurrentStack();
}

D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Returns a copy, with the identity standing in for a stack not yet created. The mode is not
// range-checked, so pass one of the four constants.
D3DXMATRIX Top(int mode)
{
    ID3DXMatrixStack* stack = s_stacks[mode];
    return stack ? *stack->GetTop() : Identity();
}

// D3DX matrices are meant for row vectors and keep the translation in the fourth row. Transposed,
// each register holds one column, so a program gets each output component from one dot product;
// _41, for example, lands in the w of the first register.
void UploadTransposed(IDirect3DDevice9* device, UINT firstRegister, const D3DXMATRIX& m)
{
    D3DXMATRIX t;
    D3DXMatrixTranspose(&t, &m);
    device->SetVertexShaderConstantF(firstRegister, &t._11, 4);
}

D3DXMATRIX ToD3DX(const Matrix& source)
{
    D3DXMATRIX m;
    std::memcpy(&m._11, &source.m[0][0], sizeof(source.m));
    return m;
}

} // namespace

bool CreateMatrixStacks()
{
    // Created in the order world, view, projection, texture; a failure leaves the later ones uncreated.
    constexpr int kOrder[4] = {kMatrixWorld, kMatrixView, kMatrixProjection, kMatrixTexture};
    for (int mode : kOrder)
    {
        // Existing stacks keep their contents, so calling again after a failure creates just the
        // missing ones.
        if (s_stacks[mode])
            continue;
        if (D3DXCreateMatrixStack(0, &s_stacks[mode]) < 0 || !s_stacks[mode])
        {
            s_stacks[mode] = nullptr;
            return false;
        }
        // This is the stack's own LoadIdentity, so a view scale is not applied here, only by the
        // function of that name below.
        s_stacks[mode]->LoadIdentity();
    }
    return true;
}

void ReleaseMatrixStacks()
{
    for (ID3DXMatrixStack*& stack : s_stacks)
        SafeRelease(stack);
}

// In view mode the result is the view scale rather than the plain identity. Later local operations
// multiply in front of it, so the scale stays the last step: with viewScaleX at 2, an eye-space x
// of 3 comes out as 6.
void LoadIdentity()
{
    ID3DXMatrixStack* stack = CurrentStack();
    if (!stack)
        return;
    stack->LoadIdentity();
    if (g_State.matrixMode == kMatrixView && !(g_State.viewScaleX == 1.0f && g_State.viewScaleY == 1.0f))
    {
        D3DXMATRIX scale;
        D3DXMatrixScaling(&scale, g_State.viewScaleX, g_State.viewScaleY, 1.0f);
        stack->MultMatrix(&scale);
    }
}

// Unlike the other operations, a mode out of range falls back to the world stack instead of being
// ignored.
void LoadMatrix(const D3DXMATRIX* matrix)
{
    ID3DXMatrixStack* stack =
        IsMode(g_State.matrixMode) ? s_stacks[g_State.matrixMode] : s_stacks[kMatrixWorld];
    if (stack)
        stack->LoadMatrix(matrix);
}

// Puts the matrix in front of the top (matrix * top), so vertices meet it before everything
// already there.
void MultMatrixLocal(const D3DXMATRIX* matrix)
{
    ID3DXMatrixStack* stack = CurrentStack();
    if (!stack)
        return;
    // The argument may be the top itself.
    const D3DXMATRIX copy = *matrix;
    stack->MultMatrixLocal(&copy);
}

void MultTransformLocal(const Quaternion& rotation, const Vector& position)
{
    ID3DXMatrixStack* stack = CurrentNonProjectionStack();
    if (!stack)
        return;
    Matrix rigid;
    Matrix::FromQuaternionAndPosition(rigid, position, rotation);
    const D3DXMATRIX m = ToD3DX(rigid);
    stack->MultMatrixLocal(&m);
}

// The angle is in radians, not in degrees as SetPerspective takes it.
void RotateAxisLocal(float angle, float x, float y, float z)
{
    ID3DXMatrixStack* stack = CurrentNonProjectionStack();
    if (!stack)
        return;
    const D3DXVECTOR3 axis(x, y, z);
    stack->RotateAxisLocal(&axis, angle);
}

void TranslateLocal(float x, float y, float z)
{
    if (ID3DXMatrixStack* stack = CurrentStack())
        stack->TranslateLocal(x, y, z);
}

void ScaleLocal(float x, float y, float z)
{
    if (x == 1.0f && y == 1.0f && z == 1.0f)
        return;
    if (ID3DXMatrixStack* stack = CurrentStack())
        stack->ScaleLocal(x, y, z);
}

void PushMatrix()
{
    if (ID3DXMatrixStack* stack = CurrentStack())
        stack->Push();
}

void PopMatrix()
{
    ID3DXMatrixStack* stack = CurrentStack();
    if (!stack)
        return;
    stack->Pop();
    // SetPerspective and SetOrtho also write the device's projection, so a pop has to put the
    // uncovered one back there. The view, world and texture transforms reach the device through
    // ApplyMatrixMode instead.
    if (g_State.matrixMode == kMatrixProjection && g_State.engineDevice)
        g_State.engineDevice->SetTransform(D3DTS_PROJECTION, stack->GetTop());
}

D3DXMATRIX* GetTopMatrix()
{
    return GetTopMatrixOf(g_State.matrixMode);
}

// The pointer leads into the live stack and is not a snapshot; copy the matrix if it must survive
// later stack operations, as DrawGuiElement does.
D3DXMATRIX* GetTopMatrixOf(int mode)
{
    if (!IsMode(mode) || !s_stacks[mode])
        return nullptr;
    return s_stacks[mode]->GetTop();
}

// Replaces the top of the projection stack whatever the current mode is; without a device the
// stack stays unchanged too. The field of view is the full vertical angle, so 90 degrees becomes
// about 1.571 radians.
void SetPerspective(double fovDegrees, double aspect, double zNear, double zFar)
{
    if (!g_State.engineDevice)
        return;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovRH(&projection, static_cast<float>(fovDegrees * 3.141592653589793 / 180.0),
                               static_cast<float>(aspect), static_cast<float>(zNear),
                               static_cast<float>(zFar));
    g_State.engineDevice->SetTransform(D3DTS_PROJECTION, &projection);
    if (s_stacks[kMatrixProjection])
        s_stacks[kMatrixProjection]->LoadMatrix(&projection);
}

// Maps left..right and bottom..top onto -1..1, so with left 0 and right 640 an x of 320 lands at
// 0. The space is right-handed: an eye z of -zNear gets depth 0.
void SetOrtho(double left, double right, double bottom, double top, double zNear, double zFar)
{
    if (!g_State.engineDevice)
        return;
    D3DXMATRIX projection;
    D3DXMatrixOrthoOffCenterRH(&projection, static_cast<float>(left), static_cast<float>(right),
                               static_cast<float>(bottom), static_cast<float>(top), static_cast<float>(zNear),
                               static_cast<float>(zFar));
    g_State.engineDevice->SetTransform(D3DTS_PROJECTION, &projection);
    if (s_stacks[kMatrixProjection])
        s_stacks[kMatrixProjection]->LoadMatrix(&projection);
}

// Builds the inverse of the camera's placement and leaves view mode selected, so callers must
// select their own mode again before touching another stack.
void SetCameraView(const Vector& position, const Quaternion& orientation)
{
    g_State.matrixMode = kMatrixView;
    LoadIdentity();
    Quaternion inverse;
    Quaternion::Inverse(inverse, orientation);
    Matrix rotation;
    Matrix::FromQuaternionAndPosition(rotation, Vector{}, inverse);
    const D3DXMATRIX m = ToD3DX(rotation);
    MultMatrixLocal(&m);
    // Called last but applied first, since local operations go in front: with the camera at x =
    // 10, a point at x = 12 becomes 2 before the inverse rotation turns it.
    TranslateLocal(-position.x, -position.y, -position.z);
}

// Hands the stack's top to the device's fixed-function transforms; vertex programs get theirs from
// UploadTransformConstants.
void ApplyMatrixMode(int mode)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device || !IsMode(mode) || !s_stacks[mode])
        return;
    const D3DXMATRIX* top = s_stacks[mode]->GetTop();
    switch (mode)
    {
    case kMatrixProjection:
        device->SetTransform(D3DTS_PROJECTION, top);
        break;
    case kMatrixView:
        device->SetTransform(D3DTS_VIEW, top);
        break;
    case kMatrixWorld:
        device->SetTransform(D3DTS_WORLD, top);
        break;
    case kMatrixTexture:
        // Only stages with a texture bound receive the matrix, so one bound afterwards needs
        // another call.
        for (DWORD stage = 0; stage < static_cast<DWORD>(kTextureStages); ++stage)
        {
            IDirect3DBaseTexture9* texture = nullptr;
            if (device->GetTexture(stage, &texture) != D3D_OK || !texture)
                continue;
            // GetTexture added a reference, and only the null test was needed, so it is given back
            // at once.
            texture->Release();
            device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), top);
        }
        break;
    default:
        break;
    }
}

// The constants are a snapshot: a later stack change reaches the programs only after another
// upload. Row vectors make the order world, view, projection.
void UploadTransformConstants()
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device)
        return;
    const D3DXMATRIX world = Top(kMatrixWorld);
    const D3DXMATRIX view = Top(kMatrixView);
    const D3DXMATRIX projection = Top(kMatrixProjection);
    D3DXMATRIX worldView;
    D3DXMatrixMultiply(&worldView, &world, &view);
    D3DXMATRIX clip;
    D3DXMatrixMultiply(&clip, &worldView, &projection);
    UploadTransposed(device, kRegClipTransform, clip);
    UploadTransposed(device, kRegEyeTransform, worldView);
}

// Sends the inverse of world-view, transposed like the other uploads; a scale of 2 along x
// therefore arrives as 0.5.
void UploadNormalTransform(UINT firstRegister)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device)
        return;
    const D3DXMATRIX world = Top(kMatrixWorld);
    const D3DXMATRIX view = Top(kMatrixView);
    D3DXMATRIX worldView;
    D3DXMatrixMultiply(&worldView, &world, &view);
    // A singular world-view (a zero scale) has no inverse; the identity is sent instead.
    D3DXMATRIX inverse = Identity();
    if (!D3DXMatrixInverse(&inverse, nullptr, &worldView))
        inverse = Identity();
    UploadTransposed(device, firstRegister, inverse);
}

// Only stored here; the current view matrix changes at the next LoadIdentity in view mode, which
// SetCameraView performs.
void SetViewScale(float x, float y)
{
    g_State.viewScaleX = x;
    g_State.viewScaleY = y;
}

// Takes y from the top, as the device does, and uses the full depth range 0..1. It also resets
// culling, the stage 0 alpha operation and the material colour sources, so callers wanting other
// values must set them afterwards.
void SetViewport(DWORD x, DWORD y, DWORD width, DWORD height)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device)
        return;
    const D3DVIEWPORT9 viewport = {x, y, width, height, 0.0f, 1.0f};
    g_State.viewport = viewport;
    device->SetViewport(&viewport);
    ::SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    ::SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    ::SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    ::SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    // The new viewport becomes the sole entry; records pushed earlier can no longer be popped.
    s_viewportStack.count = 0;
    s_viewportStack.Append(viewport);
}

// Writes x, y, width and height with y measured from the bottom of render target 0. On a target
// 1080 high, a viewport at Y 100 with height 200 gives 1080 - 100 - 200 = 780. Without a device
// the result is 0, ScreenHeight, 0, 0.
void GetViewport(int32_t out[4])
{
    IDirect3DDevice9* device = g_State.engineDevice;
    D3DVIEWPORT9 viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    UINT targetHeight = static_cast<UINT>(ScreenHeight); // when the target cannot be asked
    if (device)
    {
        CheckHResult(device->GetViewport(&viewport), kViewportFile, 54);
        IDirect3DSurface9* target = nullptr;
        if (device->GetRenderTarget(0, &target) == D3D_OK && target)
        {
            D3DSURFACE_DESC desc{};
            if (target->GetDesc(&desc) == D3D_OK)
                targetHeight = desc.Height;
            // GetRenderTarget added a reference; a default-pool surface still held would make a
            // device reset fail.
            target->Release();
        }
    }
    out[0] = static_cast<int32_t>(viewport.X);
    // The casts to signed come before the subtraction, so a viewport reaching below the target
    // gives a negative y instead of wrapping.
    out[1] = static_cast<int32_t>(targetHeight) - static_cast<int32_t>(viewport.Y) -
             static_cast<int32_t>(viewport.Height);
    out[2] = static_cast<int32_t>(viewport.Width);
    out[3] = static_cast<int32_t>(viewport.Height);
}

int GetViewportStackCount()
{
    return s_viewportStack.count;
}

const D3DVIEWPORT9* GetViewportStackEntry(int index)
{
    return index >= 0 && index < s_viewportStack.count ? &s_viewportStack.data[index] : nullptr;
}

void PushViewportRecord(const D3DVIEWPORT9& viewport)
{
    s_viewportStack.Append(viewport);
}

// Leaves applying the viewport to the caller; doing so through SetViewport would cut the stack
// down to that one entry.
bool PopViewportRecord(D3DVIEWPORT9* out)
{
    if (s_viewportStack.count <= 0)
        return false;
    // Lowering the count first makes it the index of the removed entry: from 3 it drops to 2, and
    // data[2] is returned.
    --s_viewportStack.count;
    if (out)
        *out = s_viewportStack.data[s_viewportStack.count];
    return true;
}

void ClearViewportStack()
{
    s_viewportStack.count = 0;
}

} // namespace D3DRender
