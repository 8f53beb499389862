// D3DRender: the engine's device-level renderer.
//
// D3DRender is a set of free functions over one process-wide state (no instance): the scene, the model
// renderers, the 2D overlay and the game shell reach the device through it. This header holds the state
// every D3DRender file shares and the declarations of the frame bracket, the state shortcuts and their
// engine code tables, the feature word, the bound-texture cache, the capability mask and the transform
// state. Other D3DRender files (buffers and draw paths, device textures, pixel shaders, ...) declare their
// operations in their own headers (d3drender_*.h) in the same namespace and keep their own state in their
// own files; only what several of them read or write lives in `D3DRender::State`.
//
// Two routes lead to the device. "Direct" calls go to the engine device (`State::engineDevice`) and touch
// no shadow copy. "Cached" calls go to the current device through the render-state cache (dx9state.h),
// which checks the result and keeps the shadow copy.
//
// Everything here runs on the main thread; nothing is locked.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"

struct Vector;
struct Quaternion;

namespace D3DRender
{

// The source name the renderer's messages carry.
constexpr const char* kLogSource = "vrddxcore";

// ---------------------------------------------------------------------------------------------------------
// Engine codes

// Blend factors by engine code (source or destination). Pairs in use: (0, 1) alpha blending, (2, 3)
// opaque, (2, 2) additive, (2, 1), (0, 2) and (1, 0).
enum BlendCode : int
{
    kBlendSrcAlpha = 0,
    kBlendInvSrcAlpha = 1,
    kBlendOne = 2,
    kBlendZero = 3,
    kBlendSrcColor = 4,
    kBlendDestColor = 5,
    kBlendInvDestAlpha = 6,
    kBlendDestAlpha = 7,
};
constexpr int kBlendCodeCount = 8;

// Render states by engine code (SetRenderStateByCode, the enable/disable and fog setters). Codes without
// a state must not be passed.
enum StateCode : int
{
    kCodeAlphaBlendEnable = 0,
    kCodeAlphaTestEnable = 1,
    kCodeFogEnable = 2,
    kCodeLighting = 5,
    kCodeStencilEnable = 10,
    kCodeZEnable = 11,
    kCodeNormalizeNormals = 13,
    kCodeFogStart = 14,
    kCodeFogEnd = 15,
    kCodeFogDensity = 16,
    kCodeFogColor = 17,
};
constexpr int kStateCodeCount = 21;
// Table entry of the codes that name no state.
constexpr DWORD kNoStateForCode = 0x7FFFFFFF;

// Sampler parameters of SetSamplerParam.
enum SamplerParam : int
{
    kParamAddressU = 0,
    kParamAddressV = 1,
    kParamMagFilter = 2,
    kParamMinFilter = 3,
    kParamAddressW = 4,
};

// Engine features (EnableFeature / DisableFeature). Feature 0 is per texture stage.
enum Feature : int
{
    kFeatureTexture = 0,
    kFeature1 = 1,
    kFeatureColourVertex = 2,
    kFeature3 = 3,
};

// Matrix modes: which stack the stack operations address.
enum MatrixMode : int
{
    kMatrixProjection = 0,
    kMatrixView = 1,
    kMatrixWorld = 2,
    kMatrixTexture = 3,
};

// Bits of the device capability mask (QueryDeviceCaps). A capability query compares a fixed mask with it.
enum CapsBit : uint32_t
{
    kCapsAlways = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 6) | (1u << 14) | (1u << 15),
    kCapsPixelShaderAny = 1u << 3,
    kCapsCubeTextures = 1u << 4,
    kCapsVertexShader11 = 1u << 7,
    kCapsAnisotropicMin = 1u << 8,
    kCapsPixelShader10 = 1u << 10,
};

// Vertex-shader constant registers of the transform upload.
constexpr UINT kRegClipTransform = 0;   // c0..c3: transpose(world * view * projection)
constexpr UINT kRegNormalTransform = 4; // c4..c7: transpose(inverse(world * view)), on request
constexpr UINT kRegEyeTransform = 8;    // c8..c11: transpose(world * view)

constexpr int kTextureStages = 4;

// ---------------------------------------------------------------------------------------------------------
// Shared state

// The process-wide state that several D3DRender files read and write. One instance, `g_State`; zero
// (or the value given) at start.
struct State
{
    // The device the engine draws with ("direct" route); null until the engine is given one.
    IDirect3DDevice9* engineDevice = nullptr;
    // A BeginScene is outstanding for this frame.
    bool sceneOpen = false;
    // The texture stage (0..3) that stage-relative operations address: binding, sampler parameters,
    // feature 0, the bound-texture query. Callers set it before they bind and put it back to 0.
    int currentStage = 0;
    // Per stage, the texture handle last bound there (0 = none). Every bind and unbind writes it.
    int boundTexture[kTextureStages] = {0, 0, 0, 0};
    // Bookkeeping only, no drawing code tests it: bit 0 feature 3, bit 1 feature 1, bit 2 feature 2,
    // bits 3..6 feature 0 on stages 0..3.
    uint16_t featureWord = 0;
    // Blend codes of the last SetBlendFunc; -1 = unknown (start, and after every device release/reset).
    int lastSrcBlend = -1;
    int lastDestBlend = -1;
    // The device capability mask; only ever OR-ed.
    uint32_t capsMask = 0;
    // Colour of the caller-array draws; (0.8, 0.8, 0.8, 1) after Initialize.
    float currentColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Matrix mode of the stack operations; callers that change it restore it themselves.
    int matrixMode = kMatrixWorld;
    // How much a requested viewport had to shrink to fit the screen; the view-mode LoadIdentity applies
    // it. Set by the camera's viewport set-up.
    float viewScaleX = 1.0f;
    float viewScaleY = 1.0f;
    // The last viewport given to SetViewport.
    D3DVIEWPORT9 viewport = {0, 0, 0, 0, 0.0f, 0.0f};
};

extern State g_State;

inline IDirect3DDevice9* GetEngineDevice()
{
    return g_State.engineDevice;
}
inline int GetCurrentStage()
{
    return g_State.currentStage;
}
inline void SetCurrentStage(int stage)
{
    g_State.currentStage = stage;
}
inline int GetMatrixMode()
{
    return g_State.matrixMode;
}
inline void SetMatrixMode(int mode)
{
    g_State.matrixMode = mode;
}

// ---------------------------------------------------------------------------------------------------------
// Frame, state shortcuts, features, capabilities

// Opens the frame's scene when none is open, an engine device exists and the render system reports the
// device usable. A second call in the same frame does nothing, so nested callers are safe.
void BeginFrame();
// Closes the scene opened by BeginFrame; nothing when none is open.
void EndFrame();

// Blending with the factors of two blend codes (cached). Skipped when both equal the last pair; on any
// change alpha blending is switched on as well, so a caller that switched it off directly must pass a
// different pair (or set the state itself) to get it back.
void SetBlendFunc(int sourceCode, int destCode);

// Sets / clears a feature's bit in the feature word. Feature 0 takes the bit of the current stage (none
// above stage 3); feature 2 also switches vertex colour and the emissive source (direct).
void EnableFeature(int feature);
void DisableFeature(int feature);

// Cached SetSamplerState.
void SetSamplerState(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value);
// A sampler parameter (SamplerParam) of the current stage from a sampler kind: 1, 2 clamp; 3, 4 wrap /
// point; 5 linear; 6 linear and mip filter linear; 7 point and mip filter point; 8 0 and mip filter none;
// other kinds write 0. Cached.
void SetSamplerParam(int param, int kind);
// Cached mip LOD bias of a stage; the bias travels as its float bits.
void SetMipLodBias(DWORD stage, DWORD biasBits);

void SetCurrentColour(float r, float g, float b, float a);
void SetCurrentColourV(const float* rgba);
// A colour (channels in 0..1) packed as ARGB the way every engine colour is: each channel the low 8 bits of
// trunc(value x 255).
DWORD PackColour(float r, float g, float b, float a);

void SetBoundTextureCache(int stage, int textureHandle);
// The texture handle last bound on the current stage.
int GetBoundTexture();

// The scene's fog set-up: linear table fog, then the fog colour, start, end and density by code (direct).
void SetFogLinear();
// Direct SetRenderState of the state a code names; floats travel as their bits.
void SetRenderStateByCode(int code, DWORD value);
// Direct SetRenderState of a code's state with the colour {r, g, b} as X8R8G8B8, alpha 0.
void SetColourStateByCode(int code, const float* rgb);

// ORs the bits the engine device's capabilities give into the capability mask and returns the mask.
uint32_t QueryDeviceCaps();

// Kept for callers of an old interface; they only report their use on the debugger output.
void PushAttrib();
void PopAttrib();

// Forgets what D3DRender believes the device holds: the last blend pair (-1, -1) and the bound-texture
// cache (all 0). Run on every release and every reset of the device objects, because the device is then
// set back to its defaults and unbound; a remembered pair would skip the next SetBlendFunc.
void InvalidateDeviceStateCaches();

// ---------------------------------------------------------------------------------------------------------
// Device-object lifetime
//
// Every device reset and every change or release of the engine device runs ReleaseDeviceObjects before and
// RestoreDeviceObjects after. Files that keep device objects or beliefs about device state register a hook
// pair once (RegisterDeviceObjectHooks); the release hooks run after D3DRender's own release, the restore
// hooks after its own restore, both in registration order.

using DeviceObjectsHook = void (*)();
// Registers a release/restore pair (either may be null). Registering the same pair again does nothing.
void RegisterDeviceObjectHooks(DeviceObjectsHook release, DeviceObjectsHook restore);
void UnregisterDeviceObjectHooks(DeviceObjectsHook release, DeviceObjectsHook restore);

// At display start-up: the matrix stacks (each the identity), the current colour (0.8, 0.8, 0.8, 1), and
// the texture and vertex-program tables emptied to their 16 free slots. False when a matrix stack cannot be
// created; the rest of the initialisation is then skipped. After a Shutdown it starts a new life of the
// renderer.
bool Initialize();
// Before a reset of the device (the render system, with its resetting flag set) and before the engine
// device changes: unbinds shaders, streams 0 and 1, indices and textures, releases the default-pool
// objects, invalidates the state caches, runs the release hooks and releases the colour-ramp tables. A
// change of device (resetting flag clear) also empties the viewport stack and ends a colour-ramp fade.
void ReleaseDeviceObjects();
// After a reset and for a newly given device: recreates the colour-ramp tables (a new device also gets
// the identity ramps) and the default-pool objects, invalidates the state caches again, runs the restore
// hooks.
void RestoreDeviceObjects();
// The engine's device hand-over: releases the objects of a held device, takes the new one (may be null)
// and restores the objects for it.
void SetEngineDevice(IDirect3DDevice9* device);
// Once at exit (confirm = true): releases the device objects, the matrix stacks, the buffer pool, the
// texture and vertex-program tables, then shuts the render system down. A second call does nothing.
void Shutdown(bool confirm);

// ---------------------------------------------------------------------------------------------------------
// Matrices and transforms
//
// Four matrix stacks, one per matrix mode, with row-vector matrices (v' = v * M). "Local" operations
// multiply on the left of the top, so the last operation applies first to a vertex, as in OpenGL.

// Creates the four stacks (world, view, projection, texture), each holding the identity; false when one
// cannot be created (the later ones are then not created). Part of Initialize.
bool CreateMatrixStacks();
void ReleaseMatrixStacks();

// Identity; in view mode then scaled by the view scale unless both factors are exactly 1.
void LoadIdentity();
// Replaces the top; a mode outside 0..3 loads the world stack.
void LoadMatrix(const D3DXMATRIX* matrix);
// top := matrix * top.
void MultMatrixLocal(const D3DXMATRIX* matrix);
// Multiplies locally by the rigid transform of a rotation and a translation; not in projection mode.
void MultTransformLocal(const Quaternion& rotation, const Vector& position);
// Local rotation by an angle (radians) about an axis; not in projection mode.
void RotateAxisLocal(float angle, float x, float y, float z);
void TranslateLocal(float x, float y, float z);
// Local scaling; nothing when all three factors are exactly 1.
void ScaleLocal(float x, float y, float z);
void PushMatrix();
// Pops; in projection mode the new top is sent to the device as its PROJECTION transform.
void PopMatrix();
// The top of the current stack; null for a mode outside 0..3 or before the stacks exist.
D3DXMATRIX* GetTopMatrix();
// The top of a given mode's stack (null outside 0..3), whatever the current mode.
D3DXMATRIX* GetTopMatrixOf(int mode);

// Right-handed perspective projection (fov in degrees) set on the device and loaded into the projection
// stack; nothing without an engine device.
void SetPerspective(double fovDegrees, double aspect, double zNear, double zFar);
// Right-handed off-centre orthographic projection, likewise.
void SetOrtho(double left, double right, double bottom, double top, double zNear, double zFar);
// The camera view: selects view mode (and leaves it selected), loads the identity and multiplies by the
// inverse camera rotation and the translation by minus the position.
void SetCameraView(const Vector& position, const Quaternion& orientation);
// Sends the top of a mode's stack to the device as a fixed-function transform; mode 3 sets the texture
// transform of every stage 0..3 that has a texture on the device. The current mode is unchanged.
void ApplyMatrixMode(int mode);
// c0..c3 := transpose(world * view * projection), c8..c11 := transpose(world * view). Called by every
// draw path right before it draws.
void UploadTransformConstants();
// Four registers from firstRegister := transpose(inverse(world * view)); the mesh paths pass 4.
void UploadNormalTransform(UINT firstRegister);

void SetViewScale(float x, float y);

// Sets the device viewport (depth 0..1) and remembers it, then (cached) clockwise culling, stage 0 alpha
// modulate and material colour sources; the viewport stack then holds this viewport only. Nothing without
// an engine device.
void SetViewport(DWORD x, DWORD y, DWORD width, DWORD height);
// The device viewport as {x, y, width, height} with y measured from the bottom of the render target.
void GetViewport(int32_t out[4]);

// The viewport stack of the 2D overlay and the cameras.
int GetViewportStackCount();
const D3DVIEWPORT9* GetViewportStackEntry(int index);
void PushViewportRecord(const D3DVIEWPORT9& viewport);
// Removes the newest record; false when the stack is empty.
bool PopViewportRecord(D3DVIEWPORT9* out);
void ClearViewportStack();

} // namespace D3DRender
