// The recording backend: a device object and device that draw nothing but remember everything.
//
// Tests of the renderer run on it. A test configures adapters, display modes, capabilities, depth and
// multisample support and texture memory; injects results for chosen calls (device lost, creation, reset
// and lock failures); then reads back what the code under test did: the current device state, the ordered
// writes of states and constants, every draw with the state bound at the time, clears, frames and resets.
// Resources have real CPU memory behind their locks. Default-pool resources must be released before a
// Reset, as on the real device API; managed resources survive it. Reference counts are kept so tests can
// detect leaks (LiveResourceCount, LiveObjectCount).
//
// Typical use:
//     ScopedRecordingDirect3D d3d;               // Direct3DCreate9 now returns this object
//     d3d->Adapter(0).caps.MaxTextureBlendStages = 4;
//     ... code under test creates its device ...
//     RecordingDevice* device = d3d->LastDevice();
//     EXPECT_EQ(device->state.renderStates[D3DRS_CULLMODE], D3DCULL_CW);
#pragma once

#include "platform/d3d9/d3d9.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingDevice;
class RecordingDirect3D;

// One adapter as a test describes it. The defaults describe a capable vs_2_0/ps_2_0 card with one
// 1024x768 desktop and the usual modes in X8R8G8B8 and R5G6B5.
struct RecordingAdapter
{
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktopMode{};
    // Every full-screen mode, all formats together; GetAdapterModeCount/EnumAdapterModes filter by format.
    std::vector<D3DDISPLAYMODE> modes;
    D3DCAPS9 caps{};
    // Depth-stencil formats that CheckDeviceFormat(DEPTHSTENCIL) and CheckDepthStencilMatch accept.
    std::vector<D3DFORMAT> depthFormats;
    // Multisample types (besides NONE, always supported) and their quality level count.
    std::vector<D3DMULTISAMPLE_TYPE> multisampleTypes;
    DWORD multisampleQualityLevels = 1;
    // Formats CheckDeviceFormat accepts for textures, render targets and the other usages.
    std::vector<D3DFORMAT> textureFormats;
    UINT availableTextureMem = 256u << 20;

    RecordingAdapter(); // the defaults above
};

// A result to return from a named call instead of doing its work.
struct InjectedResult
{
    std::string method; // the interface method name: "CreateDevice", "Reset", "TestCooperativeLevel",
                        // "Lock", "LockRect", "LockBox", "CreateTexture", "CreateVertexBuffer", "Present", ...
                        // The by-name shader calls also take "CreateVertexShader"/"CreatePixelShader".
    HRESULT result;
    int skip;  // calls that still do their work before the injection applies
    int count; // calls that return the result; kForever for every later call
};

// Records and state of one device. Everything is public so tests read it directly.
struct RecordingState
{
    struct Stream
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    DWORD renderStates[D3DRS_COUNT]{};
    DWORD textureStageStates[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT]{};
    DWORD samplerStates[D3D_MAX_SAMPLERS][D3DSAMP_COUNT]{};
    IDirect3DBaseTexture9* textures[D3D_MAX_SAMPLERS]{};
    std::map<DWORD, D3DMATRIX> transforms; // by D3DTRANSFORMSTATETYPE; identity when absent
    D3DVIEWPORT9 viewport{};
    RECT scissor{};
    float vsConstantsF[D3D_MAX_VS_CONSTANTS][4]{};
    int vsConstantsI[16][4]{};
    BOOL vsConstantsB[16]{};
    float psConstantsF[D3D_MAX_PS_CONSTANTS][4]{};
    int psConstantsI[16][4]{};
    BOOL psConstantsB[16]{};
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    DWORD fvf = 0;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    Stream streams[D3D_MAX_STREAMS]{};
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DSurface9* renderTargets[4]{};
    IDirect3DSurface9* depthStencil = nullptr;
    D3DMATERIAL9 material{};
    std::map<DWORD, D3DLIGHT9> lights;
    std::map<DWORD, BOOL> lightEnabled;
    float clipPlanes[6][4]{};
    D3DGAMMARAMP gammaRamp{};
    BOOL softwareVertexProcessing = FALSE;
    bool inScene = false;

    // The matrix of a transform state (identity when never set).
    D3DMATRIX Transform(D3DTRANSFORMSTATETYPE type) const;
};

struct RenderStateWrite
{
    D3DRENDERSTATETYPE state;
    DWORD value;
};

struct StageStateWrite
{
    DWORD stage;
    DWORD type; // D3DTEXTURESTAGESTATETYPE or D3DSAMPLERSTATETYPE
    DWORD value;
};

struct TextureWrite
{
    DWORD stage;
    IDirect3DBaseTexture9* texture;
};

struct ConstantWrite
{
    bool pixelShader;
    UINT startRegister;
    std::vector<float> values; // 4 per register
};

struct TransformWrite
{
    D3DTRANSFORMSTATETYPE state;
    D3DMATRIX matrix;
};

struct DrawCall
{
    enum Kind
    {
        Primitive,
        IndexedPrimitive,
        PrimitiveUP,
        IndexedPrimitiveUP,
    };
    Kind kind;
    D3DPRIMITIVETYPE primitiveType;
    INT baseVertexIndex;  // indexed draws
    UINT minVertexIndex;  // indexed draws
    UINT numVertices;     // indexed draws
    UINT start;           // start vertex (non-indexed) or start index (indexed)
    UINT primitiveCount;
    // State bound when the call was made.
    RecordingState::Stream streams[4];
    IDirect3DIndexBuffer9* indices;
    IDirect3DVertexDeclaration9* vertexDeclaration;
    DWORD fvf;
    std::string vertexShader; // program names; "" for an unnamed shader, "(none)" when none bound
    std::string pixelShader;
    IDirect3DBaseTexture9* textures[8];
    // Caller memory of the UP draws: the vertices read and, for the indexed form, the 16-bit indices (kept
    // even when the call failed, e.g. outside BeginScene/EndScene, as long as the arguments were usable).
    std::vector<BYTE> vertexData;
    std::vector<WORD> indexData;
    UINT vertexStride;
    // Indexed draws: some index (plus the base vertex) falls outside minVertexIndex .. + numVertices.
    bool indicesOutsideRange;
    HRESULT result; // draws outside BeginScene/EndScene fail with D3DERR_INVALIDCALL, as on the device API
};

struct ClearCall
{
    std::vector<D3DRECT> rects;
    DWORD flags;
    D3DCOLOR color;
    float z;
    DWORD stencil;
};

struct LockCall
{
    IUnknown* resource; // buffer, texture, surface or volume texture
    UINT level;         // texture level (cube: face * 100 + level), 0 for buffers
    UINT offset;        // buffers
    UINT size;          // buffers
    DWORD flags;
};

// Every call of the device in order, by method name, with the result it returned.
struct CallRecord
{
    const char* method;
    HRESULT result;
};

// Device object of the recording backend.
class RecordingDirect3D : public IDirect3D9
{
public:
    static constexpr int kForever = -1;

    RecordingDirect3D(); // one default adapter, refcount 1

    // Configuration. SetAdapterCount fills new adapters with the defaults; Adapter(i) past the count adds
    // default adapters up to i. Devices copy their adapter's description when they are created.
    void SetAdapterCount(UINT count);
    RecordingAdapter& Adapter(UINT index);

    // Injects `result` for calls to `method` on this object, its devices and their resources: after `skip`
    // calls that work normally, `count` calls (kForever: all) return the result without doing their work.
    void InjectResult(const char* method, HRESULT result, int count = 1, int skip = 0);
    void ClearInjectedResults();
    // Consumes an injection for the method; true with `result` set when one applies. (Used by the backend.)
    bool TakeInjected(const char* method, HRESULT& result);

    // Devices created so far, in order (kept alive for inspection even after the code released them).
    RecordingDevice* LastDevice();
    const std::vector<RecordingDevice*>& Devices() const { return devices_; }
    // Resources alive with outside references, over every device, plus devices the code still holds.
    size_t LiveObjectCount() const;
    ULONG RefCount() const { return refs_; }

    ULONG AddRef() override;
    ULONG Release() override;
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            BOOL windowed) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT surfaceFormat, BOOL windowed,
                                       D3DMULTISAMPLE_TYPE multiSampleType, DWORD* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT sourceFormat,
                                        D3DFORMAT targetFormat) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* presentationParameters, IDirect3DDevice9** returnedDevice) override;

    // Calls made on this object, in order.
    std::vector<CallRecord> calls;
    // Whether its devices' clears also fill the cleared memory (so read-backs see them). Benchmarks that
    // time the code around a loading screen turn it off: a software clear is a cost of this backend only.
    bool fillsClearedMemory = true;
    // Whether StretchRect moves the texels (so read-backs see the copy) or only checks and records the call.
    // The same benchmarks turn it off for the same reason: a software copy of the frame per effect pass is a
    // cost of this backend only.
    bool copiesStretchedTexels = true;

private:
    ~RecordingDirect3D() override;
    HRESULT Record(const char* method, HRESULT result);

    ULONG refs_ = 1;
    std::vector<RecordingAdapter> adapters_;
    std::vector<InjectedResult> injections_;
    std::vector<RecordingDevice*> devices_;
};

namespace recording_detail
{
class Resource;
}

// Device of the recording backend.
class RecordingDevice : public IDirect3DDevice9
{
public:
    // Current state (defaults as the device API documents them after creation and Reset).
    RecordingState state;

    // Ordered records; ClearRecords empties them (the state stays).
    std::vector<CallRecord> calls;
    std::vector<RenderStateWrite> renderStateWrites;
    std::vector<StageStateWrite> textureStageStateWrites;
    std::vector<StageStateWrite> samplerStateWrites;
    std::vector<TextureWrite> textureWrites;
    std::vector<ConstantWrite> constantWrites;
    std::vector<TransformWrite> transformWrites;
    std::vector<DrawCall> draws;
    std::vector<ClearCall> clears;
    std::vector<LockCall> locks;
    std::vector<D3DPRESENT_PARAMETERS> resets; // parameters of every successful Reset
    int beginSceneCount = 0;
    int endSceneCount = 0;
    int presentCount = 0;
    void ClearRecords();

    // How many calls of a method were recorded (since the last ClearRecords).
    size_t CountCalls(const char* method) const;
    // Render-state writes of one state, in order.
    std::vector<DWORD> WritesOf(D3DRENDERSTATETYPE state) const;

    // Lifetime and leaks.
    ULONG RefCount() const { return refs_; }
    bool Released() const { return refs_ == 0; }
    // Resources (textures, surfaces, buffers, declarations, shaders) that the code still references, all
    // pools or one pool; the device's own back buffer and depth surface count only while the code holds them.
    size_t LiveResourceCount() const;
    size_t LiveResourceCount(D3DPOOL pool) const;

    UINT Adapter() const { return adapter_; }
    DWORD BehaviorFlags() const { return behaviorFlags_; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return presentParameters_; }
    RecordingDirect3D* Direct3D() const { return d3d_; }
    // The name of a bound shader ("(none)" for null).
    static std::string ShaderName(IDirect3DVertexShader9* shader);
    static std::string ShaderName(IDirect3DPixelShader9* shader);

    // IDirect3DDevice9
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vertexBuffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                               HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destTexture) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override;
    HRESULT StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget) override;
    HRESULT GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* newZStencil) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* numPasses) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetSoftwareVertexProcessing(BOOL software) override;
    BOOL GetSoftwareVertexProcessing() override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                 UINT numVertices, UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount, const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData, UINT vertexStreamZeroStride) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indexData) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indexData) override;
    HRESULT CreateVertexShaderByName(const char* name, const void* fileBytes, UINT size,
                                     IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShaderByName(const char* name, const void* fileBytes, UINT size,
                                    IDirect3DPixelShader9** shader) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) override;
    HRESULT SetVertexShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override;
    HRESULT GetVertexShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override;
    HRESULT SetVertexShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override;
    HRESULT GetVertexShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount) override;
    HRESULT SetPixelShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount) override;
    HRESULT GetPixelShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount) override;
    HRESULT SetPixelShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount) override;
    HRESULT GetPixelShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount) override;

    // Backend internals (resources register here).
    RecordingDevice(RecordingDirect3D* d3d, UINT adapter, HWND window, DWORD behaviorFlags,
                    const D3DPRESENT_PARAMETERS& parameters);
    void InternalAddRef() { ++internalRefs_; }
    void InternalRelease();
    void Register(recording_detail::Resource* resource);
    void Unregister(recording_detail::Resource* resource);
    HRESULT Record(const char* method, HRESULT result);
    bool Injected(const char* method, HRESULT& result);
    const RecordingAdapter& AdapterInfo() const;

private:
    ~RecordingDevice() override;
    void ApplyDefaultState();
    void UnbindAll();
    void CreateImplicitSurfaces();
    void DestroyImplicitSurfaces();
    void SnapshotDraw(DrawCall& draw) const;
    template <typename T> void Bind(T*& slot, T* object);
    void MaybeDelete();

    RecordingDirect3D* d3d_; // held while the code holds the device
    RecordingAdapter adapterInfo_;
    UINT adapter_;
    HWND window_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS presentParameters_;
    ULONG refs_ = 1;
    ULONG internalRefs_ = 0;
    std::vector<recording_detail::Resource*> resources_;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* autoDepthStencil_ = nullptr;
};

// Installs a fresh RecordingDirect3D as the object Direct3DCreate9 returns, for one test's scope.
class ScopedRecordingDirect3D
{
public:
    ScopedRecordingDirect3D();
    ~ScopedRecordingDirect3D();
    ScopedRecordingDirect3D(const ScopedRecordingDirect3D&) = delete;
    ScopedRecordingDirect3D& operator=(const ScopedRecordingDirect3D&) = delete;

    RecordingDirect3D* get() const { return d3d_; }
    RecordingDirect3D* operator->() const { return d3d_; }

private:
    RecordingDirect3D* d3d_;
};

// The recording device behind an interface pointer, or null when it belongs to another backend.
RecordingDevice* AsRecordingDevice(IDirect3DDevice9* device);

// The device API's documented state after device creation and Reset (the recording device starts there).
DWORD DefaultRenderState(D3DRENDERSTATETYPE state, bool autoDepthStencil);
DWORD DefaultTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type);
DWORD DefaultSamplerState(D3DSAMPLERSTATETYPE type);
