// The resource objects of the GL device: buffers, textures (2D, cube, volume) with their level surfaces and
// volumes, stand-alone surfaces, vertex declarations and shaders.
//
// Lockable resources keep a CPU copy: a lock hands out a pointer into it and the unlock uploads the locked
// part, so reads through a lock see what was written, as the device API promises for managed and
// system-memory resources. Every resource holds a reference to its device; the device does not hold references
// to what is bound to it, so a resource that dies unbinds itself.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/gl/glformats.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk::gl
{

class GLDevice;
class GLSurface;
class GLVolume;

// AddRef/Release for an interface; the last Release deletes the object.
template <class Interface> class RefCounted : public Interface
{
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG refs = --m_refs;
        if (refs == 0)
            delete this;
        return refs;
    }

protected:
    RefCounted() = default;
    ULONG m_refs = 1;
};

// The device reference and the bookkeeping every resource shares.
template <class Interface> class GLResource : public RefCounted<Interface>
{
public:
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override
    {
        const DWORD old = m_priority;
        m_priority = priority;
        return old;
    }
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override {}

    GLDevice* Device() const { return m_device; }
    D3DPOOL Pool() const { return m_pool; }

protected:
    GLResource(GLDevice* device, D3DPOOL pool);
    ~GLResource() override;

    GLDevice* m_device;
    D3DPOOL m_pool;
    DWORD m_priority = 0;
};

// A GL buffer with its CPU copy; the vertex and index buffers are thin shells around it.
class GLBufferStore
{
public:
    GLBufferStore(GLDevice* device, UINT length, DWORD usage, unsigned target);
    ~GLBufferStore();
    bool Valid() const { return m_buffer != 0; }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    unsigned Buffer() const { return m_buffer; }
    UINT Length() const { return UINT(m_cpu.size()); }
    const uint8_t* Data() const { return m_cpu.data(); }
    // An upper bound of every 16-bit index uploaded so far (index buffers only).
    UINT MaxIndex() const { return m_maxIndex; }

private:
    GLDevice* m_device;
    DWORD m_usage;
    unsigned m_target;
    unsigned m_buffer = 0;
    std::vector<uint8_t> m_cpu;
    int m_lockCount = 0;
    UINT m_dirtyBegin = 0;
    UINT m_dirtyEnd = 0;
    bool m_discard = false;
    UINT m_maxIndex = 0;
};

class GLVertexBuffer final : public GLResource<IDirect3DVertexBuffer9>
{
public:
    GLVertexBuffer(GLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
    ~GLVertexBuffer() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    GLBufferStore& Store() { return m_store; }

private:
    GLBufferStore m_store;
    DWORD m_usage;
    DWORD m_fvf;
};

class GLIndexBuffer final : public GLResource<IDirect3DIndexBuffer9>
{
public:
    GLIndexBuffer(GLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~GLIndexBuffer() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    GLBufferStore& Store() { return m_store; }

private:
    GLBufferStore m_store;
    DWORD m_usage;
    D3DFORMAT m_format;
};

// Storage shared by the three texture kinds: the GL texture, the level sizes, the per-level CPU copies
// behind locks, and the level surfaces/volumes handed out.
class GLTextureCore
{
public:
    GLTextureCore(GLDevice* device, IDirect3DBaseTexture9* owner, D3DRESOURCETYPE type, UINT width, UINT height,
                  UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~GLTextureCore();
    // False when GL refused the texture (the creating call then fails).
    bool Valid() const { return m_texture != 0; }

    D3DRESOURCETYPE Type() const { return m_type; }
    unsigned Target() const { return m_target; }
    unsigned Texture() const { return m_texture; }
    D3DFORMAT Format() const { return m_format; }
    const GLFormatInfo& Info() const { return *m_info; }
    DWORD Usage() const { return m_usage; }
    D3DPOOL Pool() const { return m_pool; }
    UINT Levels() const { return m_levels; }
    UINT LevelWidth(UINT level) const;
    UINT LevelHeight(UINT level) const;
    UINT LevelDepth(UINT level) const;
    UINT Faces() const { return m_type == D3DRTYPE_CUBETEXTURE ? 6 : 1; }
    IDirect3DBaseTexture9* Owner() const { return m_owner; }
    GLDevice* Device() const { return m_device; }

    HRESULT LockRect(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect(UINT face, UINT level);
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags);
    HRESULT UnlockBox(UINT level);
    // Replaces a whole level's contents (UpdateTexture, read-backs into textures).
    void WriteLevel(UINT face, UINT level, const uint8_t* data);
    // The level's CPU copy, filled from GL when it has none yet. Null for render targets.
    const std::vector<uint8_t>* LevelData(UINT face, UINT level);
    void GenerateMips();
    DWORD SetLOD(DWORD lod);
    DWORD LOD() const { return m_lod; }
    D3DTEXTUREFILTERTYPE autoGenFilter = D3DTEXF_LINEAR;

    GLSurface* Surface(UINT face, UINT level);
    GLVolume* Volume(UINT level);

private:
    struct LevelStore
    {
        std::vector<uint8_t> cpu;
        bool locked = false;
        bool readOnly = false;
        UINT top = 0, bottom = 0, front = 0, back = 0; // locked rows/slices, for the upload
        UINT left = 0, right = 0;                      // locked columns (whole rows: 0 and the width)
    };
    LevelStore& Store(UINT face, UINT level) { return m_store[face * m_levels + level]; }
    void EnsureCpu(UINT face, UINT level);
    // Sends rows top..bottom (block rows when compressed) and slices front..back of the level to GL;
    // uncompressed 2D levels send only columns left..right of those rows (right 0: the whole width).
    void Upload(UINT face, UINT level, UINT top, UINT bottom, UINT front, UINT back, UINT left = 0, UINT right = 0);

    GLDevice* m_device;
    IDirect3DBaseTexture9* m_owner;
    D3DRESOURCETYPE m_type;
    unsigned m_target = 0;
    unsigned m_texture = 0;
    UINT m_width, m_height, m_depth, m_levels;
    DWORD m_usage;
    D3DFORMAT m_format;
    D3DPOOL m_pool;
    const GLFormatInfo* m_info;
    DWORD m_lod = 0;
    std::vector<LevelStore> m_store;
    std::vector<std::unique_ptr<GLSurface>> m_surfaces;
    std::vector<std::unique_ptr<GLVolume>> m_volumes;
};

// The interface methods every texture kind answers from its core.
template <class Interface> class GLTextureBase : public GLResource<Interface>
{
public:
    DWORD SetLOD(DWORD lodNew) override { return m_core.SetLOD(lodNew); }
    DWORD GetLOD() override { return m_core.LOD(); }
    DWORD GetLevelCount() override;
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filterType) override
    {
        m_core.autoGenFilter = filterType;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return m_core.autoGenFilter; }
    void GenerateMipSubLevels() override { m_core.GenerateMips(); }

    GLTextureCore& Core() { return m_core; }

protected:
    GLTextureBase(GLDevice* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth, UINT levels,
                  DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ~GLTextureBase() override;

    GLTextureCore m_core;
};

class GLTexture final : public GLTextureBase<IDirect3DTexture9>
{
public:
    GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surfaceLevel) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT* dirtyRect) override { return D3D_OK; }
};

class GLCubeTexture final : public GLTextureBase<IDirect3DCubeTexture9>
{
public:
    GLCubeTexture(GLDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES faceType, UINT level, IDirect3DSurface9** cubeMapSurface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES faceType, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES faceType, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES faceType, const RECT* dirtyRect) override { return D3D_OK; }
};

class GLVolumeTexture final : public GLTextureBase<IDirect3DVolumeTexture9>
{
public:
    GLVolumeTexture(GLDevice* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                    D3DFORMAT format, D3DPOOL pool);
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VOLUMETEXTURE; }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volumeLevel) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    HRESULT AddDirtyBox(const D3DBOX* dirtyBox) override { return D3D_OK; }
};

// The texture core behind a texture interface of this backend.
GLTextureCore* TextureCore(IDirect3DBaseTexture9* texture);

// Where a surface's pixels live.
enum class SurfaceKind
{
    TextureLevel,   // a level (or cube face level) of a texture; counts references on the texture
    RenderTarget,   // CreateRenderTarget
    DepthStencil,   // CreateDepthStencilSurface
    BackBuffer,     // the device's back buffer; counts references on the device
    AutoDepth,      // the device's automatic depth-stencil surface; counts references on the device
    OffscreenPlain, // CPU memory only
};

// A 2D image in one of the places above. GL images are either a texture level or a renderbuffer
// (multisampled targets and depth surfaces).
class GLSurface final : public RefCounted<IDirect3DSurface9>
{
public:
    // Stand-alone surfaces (render targets, depth-stencil, offscreen plain) and the device's implicit ones.
    GLSurface(GLDevice* device, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format,
              D3DMULTISAMPLE_TYPE samples, D3DPOOL pool, bool lockable);
    // A texture level.
    GLSurface(GLTextureCore* container, UINT face, UINT level);
    ~GLSurface() override;

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    DWORD SetPriority(DWORD priority) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    IDirect3DBaseTexture9* GetContainerTexture() override;

    bool Valid() const;
    SurfaceKind Kind() const { return m_kind; }
    const D3DSURFACE_DESC& Desc() const { return m_desc; }
    const GLFormatInfo& Info() const { return *m_info; }
    GLTextureCore* Container() const { return m_container; }
    UINT Face() const { return m_face; }
    UINT Level() const { return m_level; }
    // The GL image: a texture (target GL_TEXTURE_2D or a cube face) at a level, or a renderbuffer.
    unsigned GLTexture() const;
    unsigned GLTextureTarget() const;
    unsigned GLRenderbuffer() const { return m_renderbuffer; }
    bool IsRenderTargetImage() const; // may be bound as colour target
    bool IsDepthImage() const { return m_info->kind == FormatKind::Depth; }
    std::vector<uint8_t>& CpuMemory() { return m_cpu; }
    // Re-creates the GL storage at a new size (the implicit surfaces at Reset).
    void Reallocate(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples);

private:
    void CreateStorage();
    void DestroyStorage();

    GLDevice* m_device;
    SurfaceKind m_kind;
    D3DSURFACE_DESC m_desc{};
    const GLFormatInfo* m_info;
    bool m_lockable = false;
    GLTextureCore* m_container = nullptr;
    UINT m_face = 0;
    UINT m_level = 0;
    unsigned m_texture = 0;
    unsigned m_renderbuffer = 0;
    std::vector<uint8_t> m_cpu; // offscreen plain memory, or the read-back of a locked render target
    bool m_locked = false;
    bool m_lockReadOnly = false;
};

// One level of a volume texture; references count on the texture.
class GLVolume final : public IDirect3DVolume9
{
public:
    GLVolume(GLTextureCore* container, UINT level) : m_container(container), m_level(level) {}
    ~GLVolume() override = default;
    ULONG AddRef() override { return m_container->Owner()->AddRef(); }
    ULONG Release() override { return m_container->Owner()->Release(); }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) override
    {
        return m_container->LockBox(m_level, lockedVolume, box, flags);
    }
    HRESULT UnlockBox() override { return m_container->UnlockBox(m_level); }

private:
    GLTextureCore* m_container;
    UINT m_level;
};

// How one declaration element feeds one attribute location.
struct GLVertexAttribute
{
    uint8_t stream;
    uint8_t location;
    uint8_t components; // 1..4, or GL_BGRA's marker 0 for D3DCOLOR
    uint8_t normalized;
    uint16_t offset;
    unsigned type; // GL type
};

// A vertex declaration checked and turned into GL attribute pointers: one entry per element the programs
// read, at the attribute location of its usage. FVF codes become declarations the device owns.
class GLVertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9>
{
public:
    // Fails (Valid false) on a type or usage the device cannot read.
    GLVertexDeclaration(GLDevice* device, const D3DVERTEXELEMENT9* elements, bool owned);
    ~GLVertexDeclaration() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements) override;

    bool Valid() const { return m_valid; }
    const std::vector<GLVertexAttribute>& Attributes() const { return m_attributes; }
    bool Pretransformed() const { return m_pretransformed; }
    bool Has(uint8_t location) const { return (m_locations >> location) & 1u; }
    // Components of texture coordinate set `set` (0 when absent).
    uint8_t TexCoordDims(int set) const { return m_texDims[set]; }
    uint32_t StreamMask() const { return m_streamMask; }

private:
    GLDevice* m_device;
    bool m_owned; // an FVF declaration the device keeps: holds no device reference
    bool m_valid = true;
    std::vector<D3DVERTEXELEMENT9> m_elements; // with the end marker
    std::vector<GLVertexAttribute> m_attributes;
    bool m_pretransformed = false;
    uint32_t m_locations = 0;
    uint32_t m_streamMask = 0;
    uint8_t m_texDims[8] = {};
};

// The declaration an FVF code describes (elements end with D3DDECL_END); empty when the code is invalid.
std::vector<D3DVERTEXELEMENT9> DeclarationFromFVF(DWORD fvf);

// A vertex or pixel shader: the program name and the id of the GLSL body the device uses for it.
template <class Interface> class GLShader final : public RefCounted<Interface>
{
public:
    GLShader(GLDevice* device, const char* name, uint32_t sourceId);
    ~GLShader() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    const char* GetName() override { return m_name.c_str(); }
    uint32_t SourceId() const { return m_sourceId; }

private:
    GLDevice* m_device;
    std::string m_name;
    uint32_t m_sourceId;
};

using GLVertexShader = GLShader<IDirect3DVertexShader9>;
using GLPixelShader = GLShader<IDirect3DPixelShader9>;

} // namespace vesk::gl
