// The GL device: the drawing device interface over an OpenGL 3.3 core context.
//
// State calls only record the device state and mark what changed; a draw or clear brings the GL context up
// to date (framebuffer, viewport, raster state, textures and samplers, the program and its uniforms, vertex
// input) and then issues one GL draw. The device renders into its own framebuffer objects, with rows stored
// top first like the device API's surfaces (clip y negated under the lower-left origin, depth 0..1), so
// viewports, scissor rectangles, locks and read-backs need no flipping; Present flips once onto the window.
// When the window shows the back buffer as it is (same size, no gamma pass, no multisampling, a discarded
// swap), the back buffer and its auto depth surface are drawn straight into the window's default framebuffer
// under the upper-left clip origin instead, which stores the same picture with the same rasterisation, and
// Present only swaps. Their pixels then live in the window: anything else that reads or writes them (a lock,
// a copy, another target paired with the auto depth surface) first copies them back into their own images.
// Fixed-function state selects generated programs (glshadergen.h); named shaders run their registered GLSL
// (glshaderregistry.h). Programs are cached by the state that selects them.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/glresources.h"
#include "platform/d3d9/gl/glshadergen.h"
#include "platform/d3d9/gl/glstatecache.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vesk::gl
{

class GLContext;
class GLDirect3D;

// Limits read from the first context made; the device object reports them in its capabilities.
struct GLLimits
{
    UINT maxTextureSize = 4096;
    UINT max3DTextureSize = 256;
    UINT maxSamples = 4;
    float maxAnisotropy = 16.0f;
    float maxPointSize = 64.0f;
    bool known = false;
};
const GLLimits& CurrentGLLimits();
// Whether GLDevice::AllowWindowDrawing last allowed drawing in the window.
bool WindowDrawingAllowed();

class GLDevice final : public IDirect3DDevice9
{
public:
    // Creates the context, the back buffer and the default state. On failure *result is set and null returned.
    // For benchmarks: whether devices may draw the back buffer in the window (the default) or always present it
    // with a copy from their own image, as a baseline. Taken up by each device at its next present.
    static void AllowWindowDrawing(bool allow);

    static GLDevice* Create(GLDirect3D* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                            D3DPRESENT_PARAMETERS* parameters, HRESULT* result);

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override { return D3D_OK; }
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
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle) override;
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
    BOOL GetSoftwareVertexProcessing() override { return m_softwareVertexProcessing; }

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

    // ---- For the resources of this device -----------------------------------------------------------
    // Makes the device's context current when another one is (tests and tools may hold several).
    void MakeCurrent();
    GLStateCache& Cache() { return m_cache; }
    // Default-pool resources alive (Reset refuses while any is).
    void CountDefaultPool(int delta) { m_defaultPoolObjects += delta; }
    // A resource is going away: drop every binding that names it.
    void ForgetTexture(GLTextureCore* texture);
    void ForgetSurface(GLSurface* surface);
    void ForgetVertexBuffer(GLVertexBuffer* buffer);
    void ForgetIndexBuffer(GLIndexBuffer* buffer);
    void ForgetDeclaration(GLVertexDeclaration* declaration);
    void ForgetVertexShader(GLVertexShader* shader);
    void ForgetPixelShader(GLPixelShader* shader);
    // Binds a texture on the unit kept for uploads.
    void BindForUpload(unsigned target, unsigned texture);
    // Reads a rectangle of a surface's GL image into memory with the given pitch (rows top first).
    bool ReadSurface(GLSurface* surface, const RECT& rect, uint8_t* destination, UINT pitch);
    // Writes memory (rows top first) into a rectangle of a render target surface's GL image.
    bool WriteSurface(GLSurface* surface, const RECT& rect, const uint8_t* source, UINT pitch);
    bool HasTextureStorage() const { return m_hasTextureStorage; }
    bool HasAnisotropy() const { return m_hasAnisotropy; }

private:
    GLDevice(GLDirect3D* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags);
    ~GLDevice();
    HRESULT Initialise(D3DPRESENT_PARAMETERS* parameters);
    bool CreateImplicitSurfaces();
    void SetDefaultState();
    void CompletePresentParameters(D3DPRESENT_PARAMETERS* parameters) const;

    // Draw-time work.
    bool PrepareDraw();
    void ApplyFramebuffer();
    void ApplyViewportAndScissor();
    void ApplyRasterState();
    void ApplyTextures();
    void ApplySamplers(uint32_t mask);
    bool ApplyProgram();
    void ApplyUniforms();
    // Points the attributes at the streams; false when a stream the declaration reads is unset.
    bool ApplyVertexInput();
    // Whether vertices first..last (absolute, base vertex included) lie inside every stream they are read from.
    bool VertexRangeValid(int64_t first, int64_t last) const;
    // Where an attribute reads its vertices from: the buffer, the stream's offset and stride, and the end of the
    // bytes that may be read.
    struct StreamSource
    {
        GLuint buffer = 0;
        uint64_t offset = 0, stride = 0, end = 0;
    };
    bool SourceOf(const GLVertexAttribute& attribute, StreamSource* source) const;
    GLVertexDeclaration* CurrentDeclaration() const;
    void UpdateFixedFunctionVertexKey(FFVertexKey& key) const;
    void UpdateFixedFunctionPixelKey(FFPixelKey& key) const;
    PixelTailKey CurrentTailKey() const;
    struct Program;
    Program* LookupProgram(uint32_t vertexId, uint32_t pixelId, uint32_t tail);
    unsigned CompileStage(bool vertex, uint32_t id, uint32_t tail);
    // Lit named bodies get a stage per count of lights that can shine: whether a body bounds its light loop
    // (by source id, remembered), the count the light registers give now, and the stage id for the body.
    bool ReadsLightCount(uint32_t sourceId);
    int LiveLightCount() const;
    // The registers of those lights (87 down to 73) and of the camera that places them (88 to 92).
    static constexpr UINT kFirstLightRegister = 73;
    static constexpr UINT kEndLightRegister = 93;
    uint32_t NamedVertexId(uint32_t sourceId);
    // Copies caller memory into the streaming vertex or index buffer; answers the buffer and offset.
    void UploadStreamData(const void* data, UINT size, GLuint* buffer, UINT* offset, bool indices);
    void UnbindStreamZeroAfterUP();
    bool BlitSurface(GLSurface* source, const RECT& sourceRect, GLSurface* dest, const RECT& destRect, bool linear);
    void PresentToWindow(const RECT* sourceRect);
    // Whether the back buffer can be drawn in the window now (see the top of the file); re-evaluated when the
    // window, the gamma ramp or the back buffer changes and at every present.
    void UpdateWindowDrawing();
    // Binds the framebuffer that draws go to: the window's or the device's own.
    void RebindDrawTarget();
    // Sets the clip origin and the point sprite origin for drawing into the window (upper left) or into the
    // device's framebuffer objects (lower left).
    void SetWindowOrigin(bool window);
    // Copies the back buffer's colour and/or the auto depth surface between the window and their own images,
    // rows mirrored.
    void CopyWindowImages(bool toWindow, bool color, bool depth);
    // Before `surface` is read or written outside a draw: the pixels the window holds for it come back into
    // its own image. `writing` leaves them there, so the window takes them again at the next draw.
    void TakeFromWindow(const GLSurface* surface, bool writing);
    void EnsureFrontTexture();
    void CopyFrontBuffer();
    bool GammaIsIdentity() const;
    // Draws the source through the gamma ramp into the bound draw framebuffer; flip for the window's rows.
    void DrawGammaPass(GLuint sourceTexture, int destWidth, int destHeight, bool flip);
    void ReleaseGLObjects();

    struct Light
    {
        D3DLIGHT9 light{};
        bool enabled = false;
    };
    struct Stream
    {
        GLVertexBuffer* buffer = nullptr;
        UINT offset = 0;
        UINT stride = 0;
    };

    ULONG m_refs = 1;
    GLDirect3D* m_direct3d;
    UINT m_adapter;
    HWND m_focusWindow;
    DWORD m_behaviorFlags;
    D3DPRESENT_PARAMETERS m_present{};
    std::unique_ptr<GLContext> m_context;
    GLStateCache m_cache;
    bool m_hasTextureStorage = false;
    bool m_hasAnisotropy = false;
    bool m_hasMirrorClamp = false;
    bool m_hasFloatViewport = false; // glViewportIndexedf takes the half-pixel offset
    bool m_hasCopyImage = false;     // glCopyImageSubData copies between textures without a draw
    int m_defaultPoolObjects = 0;
    bool m_inScene = false;
    BOOL m_softwareVertexProcessing = FALSE;

    // Device state.
    DWORD m_rs[D3DRS_COUNT];
    DWORD m_tss[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT];
    DWORD m_samp[D3D_MAX_SAMPLERS][D3DSAMP_COUNT];
    D3DMATRIX m_world{}, m_view{}, m_projection{};
    D3DMATRIX m_textureMatrix[D3D_MAX_TEXTURE_STAGES]{};
    D3DMATRIX m_extraWorld[3]{};
    D3DVIEWPORT9 m_viewport{};
    RECT m_scissor{};
    D3DMATERIAL9 m_material{};
    std::map<DWORD, Light> m_lights; // ordered: the first eight enabled lights are the active ones
    float m_clipPlanes[6][4]{};
    GLTextureCore* m_textures[D3D_MAX_SAMPLERS]{};
    Stream m_streams[D3D_MAX_STREAMS];
    GLIndexBuffer* m_indices = nullptr;
    GLVertexDeclaration* m_declaration = nullptr;
    DWORD m_fvf = 0;
    GLVertexShader* m_vertexShader = nullptr;
    GLPixelShader* m_pixelShader = nullptr;
    float m_vsConstF[D3D_MAX_VS_CONSTANTS][4]{};
    int m_vsConstI[16][4]{};
    BOOL m_vsConstB[16]{};
    float m_psConstF[D3D_MAX_PS_CONSTANTS][4]{};
    int m_psConstI[16][4]{};
    BOOL m_psConstB[16]{};
    GLSurface* m_renderTargets[4]{};
    GLSurface* m_depthStencil = nullptr;
    D3DGAMMARAMP m_gamma{};
    bool m_gammaByWindow = false;

    // Implicit surfaces and FVF declarations the device owns.
    GLSurface* m_backBuffer = nullptr;
    GLSurface* m_autoDepth = nullptr;
    std::unordered_map<DWORD, GLVertexDeclaration*> m_fvfDeclarations;

    // Change tracking: what a draw must bring up to date.
    enum Dirty : uint32_t
    {
        kDirtyFramebuffer = 1u << 0,
        kDirtyViewport = 1u << 1,
        kDirtyRaster = 1u << 2,
        kDirtyVertexKey = 1u << 3,
        kDirtyPixelKey = 1u << 4,
        kDirtyTail = 1u << 5,
        kDirtyProgram = 1u << 6,
        kDirtyVertexInput = 1u << 7,
        kDirtyIndices = 1u << 8,
        kDirtyLights = 1u << 9, // the light or camera registers the named bodies read changed
        kDirtyAll = 0xFFFFFFFFu,
    };
    uint32_t m_dirty = kDirtyAll;
    uint32_t m_dirtyTextures = 0xFFFF;
    uint32_t m_dirtySamplers = 0xFFFF;

    // Uniform groups: each change bumps a serial; a program uploads a group whose serial it has not seen.
    enum UniformGroup
    {
        kUTransform,
        kUTextureMatrix,
        kUViewport,
        kULighting,
        kUFog,
        kUPoint,
        kUStage,
        kUAlphaRef,
        kUVSConst,
        kUPSConst,
        kUCount,
    };
    uint32_t m_serial[kUCount] = {};
    void Touch(UniformGroup group) { ++m_serial[group]; }

    // Programs by (vertex id, pixel id, tail). Fixed-function keys are interned to ids with the top bit set.
    struct Program
    {
        GLuint program = 0;
        uint32_t serial[kUCount];
        GLint worldViewProj, worldView, normalMatrix, texMatrix, rhwScale, rhwOffset, pixelShift;
        GLint matDiffuse, matAmbient, matSpecular, matEmissive, matPower, globalAmbient;
        GLint lightDiffuse, lightSpecular, lightAmbient, lightPosition, lightDirection, lightAtten, lightSpot;
        GLint fogParams, fogColor, pointParams, pointScale, tfactor, stageConst, bumpMat, bumpLum, alphaRef;
        GLint vc, pc;
        GLint vcCount, pcCount;
    };
    struct ProgramKey
    {
        uint32_t vertex, pixel, tail;
        bool operator==(const ProgramKey& o) const
        {
            return vertex == o.vertex && pixel == o.pixel && tail == o.tail;
        }
    };
    struct ProgramKeyHash
    {
        size_t operator()(const ProgramKey& k) const
        {
            return size_t(HashBytes(&k, sizeof(k)));
        }
    };
    std::unordered_map<ProgramKey, std::unique_ptr<Program>, ProgramKeyHash> m_programs;
    std::unordered_map<FFVertexKey, uint32_t, FFVertexKeyHash> m_vertexKeyIds;
    std::unordered_map<FFPixelKey, uint32_t, FFPixelKeyHash> m_pixelKeyIds;
    std::vector<const FFVertexKey*> m_vertexKeys; // by interned index
    std::vector<const FFPixelKey*> m_pixelKeys;
    std::unordered_map<uint64_t, GLuint> m_stageShaders; // compiled stages by (id, tail)
    FFVertexKey m_vertexKey;
    FFPixelKey m_pixelKey;
    uint32_t m_vertexId = 0, m_pixelId = 0;
    std::vector<int8_t> m_sourceReadsLights; // by vertex source id: 1 yes, 0 no, -1 not looked at yet
    Program* m_program = nullptr;
    bool m_programFailed = false;

    // GL objects of the device.
    GLuint m_vao = 0;
    GLuint m_fbo = 0;
    GLuint m_readFbo = 0;
    GLuint m_blitFbo = 0;
    GLuint m_samplers[D3D_MAX_SAMPLERS] = {};
    GLuint m_streamVertexBuffer = 0, m_streamIndexBuffer = 0;
    UINT m_streamVertexSize = 0, m_streamVertexUsed = 0;
    UINT m_streamIndexSize = 0, m_streamIndexUsed = 0;
    uint32_t m_enabledAttributes = 0;
    GLuint m_boundElementBuffer = 0;
    struct Attachment
    {
        GLuint texture = 0, renderbuffer = 0;
        GLenum target = 0;
        GLint level = 0;
    };
    Attachment m_attached[5]; // colour 0..3, depth
    bool m_drawToAlphaless = false; // the target's format has no alpha: its alpha stays 1
    UINT m_targetWidth = 0, m_targetHeight = 0;
    // Stream 0 of a draw from caller memory: the streaming buffer range holding the copied vertices.
    struct UserStream
    {
        bool active = false;
        GLuint buffer = 0;
        UINT offset = 0, stride = 0, length = 0;
    } m_userStream;
    uint32_t m_attributeDivisors = 0;
    // World x view, its product with the projection and the normal matrix, as of m_matrixSerial.
    uint32_t m_matrixSerial = ~0u;
    float m_worldView[16], m_worldViewProj[16], m_normalMatrix[9];
    // One bank of float constants on its way to the programs: the registers changed since `owner` (the
    // program that uploaded last) took them. Any other program needs all of them.
    struct ConstantUpload
    {
        UINT dirtyBegin = 0, dirtyEnd = 0;
        const Program* owner = nullptr;

        void MarkWritten(UINT start, UINT count);
        // Makes `program`'s `count` registers at `location` current from `registers`.
        void Upload(const Program& program, GLint location, GLint count, const float (*registers)[4]);
    };
    ConstantUpload m_vsUpload, m_psUpload;
    GLuint m_gammaProgram = 0, m_gammaTexture = 0, m_gammaVao = 0;
    GLint m_gammaSourceLocation = -1, m_gammaLutLocation = -1, m_gammaFlipLocation = -1;
    GLuint m_frontTexture = 0;
    UINT m_frontWidth = 0, m_frontHeight = 0;
    bool m_keepFront = false;
    // Drawing into the window: possible for the next frame (m_windowDrawable), bound now (m_drawingToWindow),
    // and whether the window holds the back buffer's colour and the auto depth surface's current pixels.
    bool m_windowDrawable = false;
    bool m_windowFormatMatches = false; // the window's framebuffer is 8-bit RGB with 24-bit depth, 8-bit stencil
    bool m_drawingToWindow = false;
    bool m_colorInWindow = false, m_depthInWindow = false;
    bool m_upperLeftOrigin = false;
    std::vector<uint8_t> m_scratch;
};

} // namespace vesk::gl
