// Resource objects of the recording device (textures, surfaces, buffers, declarations, shaders). Private to
// the recording backend.
#pragma once

#include "platform/d3d9/formats.h"
#include "platform/d3d9/recording/recordingdevice.h"

#include <string>
#include <vector>

namespace recording_detail
{

// Checks (and completes: default back-buffer size and format when windowed) presentation parameters for an
// adapter, as CreateDevice and Reset do.
HRESULT ValidatePresentation(const RecordingAdapter& info, D3DPRESENT_PARAMETERS& parameters);

// Reference counts of one recording object. `refs` are the code's references (AddRef/Release); `bindRefs`
// are the device's own (bound to a slot, or a level surface holding its texture). The object is destroyed
// when both are zero and the device does not own it (its back buffer and automatic depth surface).
class Resource
{
public:
    Resource(RecordingDevice* device, D3DPOOL pool, DWORD usage, bool stateObject);
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    ULONG ExternalAddRef();
    ULONG ExternalRelease();
    void BindAddRef();
    void BindRelease();
    void SetDeviceOwned(bool owned);

    // The recording object behind an interface of this backend, null for any other object.
    static Resource* From(IUnknown* object);
    // Every live recording object is listed under its interface: From looks it up there rather than
    // cross-casting, which the device did for every bind and check. The recording backend runs on one thread.
    static void Enrol(IUnknown* object, Resource* resource);
    static void Withdraw(IUnknown* object);

    RecordingDevice* device;
    D3DPOOL pool;
    DWORD usage;
    bool stateObject; // declaration or shader: no pool, survives Reset
    ULONG refs = 1;
    ULONG bindRefs = 0;
    bool deviceOwned = false;

protected:
    void MaybeDestroy();
};

template <typename Interface> class Counted : public Interface, public Resource
{
public:
    Counted(RecordingDevice* device, D3DPOOL pool, DWORD usage, bool stateObject)
        : Resource(device, pool, usage, stateObject)
    {
        Enrol(static_cast<IUnknown*>(static_cast<Interface*>(this)), this);
    }
    ~Counted() override { Withdraw(static_cast<IUnknown*>(static_cast<Interface*>(this))); }
    ULONG AddRef() override { return ExternalAddRef(); }
    ULONG Release() override { return ExternalRelease(); }
};

template <typename Interface> class ResourceBase : public Counted<Interface>
{
public:
    ResourceBase(RecordingDevice* device, D3DPOOL pool, DWORD usage, D3DRESOURCETYPE type)
        : Counted<Interface>(device, pool, usage, false), type_(type)
    {
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    DWORD SetPriority(DWORD priority) override
    {
        const DWORD old = priority_;
        priority_ = priority;
        return old;
    }
    DWORD GetPriority() override { return priority_; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return type_; }

private:
    D3DRESOURCETYPE type_;
    DWORD priority_ = 0;
};

// Memory of one mip level (one face of a cube level; all slices of a volume level).
struct Level
{
    UINT width = 0;
    UINT height = 0;
    UINT depth = 1;
    UINT pitch = 0;      // bytes per row (block row for compressed formats)
    UINT slicePitch = 0; // bytes per slice
    std::vector<BYTE> bytes;
    bool locked = false;

    void Init(D3DFORMAT format, UINT w, UINT h, UINT d);
};

// Checks a lock rectangle (null: the whole level) and returns the address of its first texel.
HRESULT LockLevelRect(D3DFORMAT format, Level& level, const RECT* rect, D3DLOCKED_RECT* locked);
HRESULT LockLevelBox(D3DFORMAT format, Level& level, const D3DBOX* box, D3DLOCKED_BOX* locked);

// Mip levels of one or six faces with their format and usage; shared by the three texture kinds.
template <typename Interface> class TextureBase : public ResourceBase<Interface>
{
public:
    TextureBase(RecordingDevice* device, D3DPOOL pool, DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format)
        : ResourceBase<Interface>(device, pool, usage, type), format(format)
    {
    }
    DWORD SetLOD(DWORD lod) override
    {
        const DWORD old = lod_;
        lod_ = lod;
        return old;
    }
    DWORD GetLOD() override { return lod_; }
    DWORD GetLevelCount() override { return faces.empty() ? 0 : DWORD(faces[0].size()); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override
    {
        autoGenFilter_ = filter;
        return D3D_OK;
    }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return autoGenFilter_; }
    void GenerateMipSubLevels() override {}

    // Whether the code may lock levels of this texture (not default-pool textures unless dynamic).
    bool Lockable() const { return this->pool != D3DPOOL_DEFAULT || (this->usage & D3DUSAGE_DYNAMIC); }

    D3DFORMAT format;
    std::vector<std::vector<Level>> faces; // faces[face][level]

private:
    DWORD lod_ = 0;
    D3DTEXTUREFILTERTYPE autoGenFilter_ = D3DTEXF_LINEAR;
};

class Texture : public TextureBase<IDirect3DTexture9>
{
public:
    Texture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
            D3DPOOL pool);
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }
};

class CubeTexture : public TextureBase<IDirect3DCubeTexture9>
{
public:
    CubeTexture(RecordingDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT AddDirtyRect(D3DCUBEMAP_FACES, const RECT*) override { return D3D_OK; }
};

class VolumeTexture : public TextureBase<IDirect3DVolumeTexture9>
{
public:
    VolumeTexture(RecordingDevice* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                  D3DFORMAT format, D3DPOOL pool);
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override;
    HRESULT GetVolumeLevel(UINT level, IDirect3DVolume9** volume) override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    HRESULT AddDirtyBox(const D3DBOX*) override { return D3D_OK; }
};

// A surface: a level of a texture or cube face (memory in the container), or stand-alone with its own
// memory (render target, depth-stencil, offscreen plain, back buffer).
class Surface : public ResourceBase<IDirect3DSurface9>
{
public:
    // Stand-alone.
    Surface(RecordingDevice* device, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
            D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool lockable);
    // A level of a texture; holds the container.
    Surface(Resource* container, IDirect3DBaseTexture9* containerInterface, std::vector<Level>* face, UINT level,
            D3DFORMAT format);
    ~Surface() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    IDirect3DBaseTexture9* GetContainerTexture() override;

    Level& Memory() { return face_ ? (*face_)[levelIndex_] : own_; }
    bool IsTextureLevel() const { return container_ != nullptr; }
    D3DFORMAT format;
    D3DMULTISAMPLE_TYPE multiSample = D3DMULTISAMPLE_NONE;
    DWORD multiSampleQuality = 0;
    bool lockable = true;

private:
    Level own_;
    Resource* container_ = nullptr;
    IDirect3DBaseTexture9* containerInterface_ = nullptr;
    std::vector<Level>* face_ = nullptr;
    UINT levelIndex_ = 0;
};

class Volume : public Counted<IDirect3DVolume9>
{
public:
    Volume(VolumeTexture* container, UINT level);
    ~Volume() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DVOLUME_DESC* desc) override;
    HRESULT LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox() override;

private:
    VolumeTexture* container_;
    UINT level_;
};

// Vertex and index buffers share their memory handling.
template <typename Interface, typename Desc> class Buffer : public ResourceBase<Interface>
{
public:
    Buffer(RecordingDevice* device, UINT length, DWORD usage, D3DPOOL pool, D3DRESOURCETYPE type)
        : ResourceBase<Interface>(device, pool, usage, type), bytes(length)
    {
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    std::vector<BYTE> bytes;
    int lockCount = 0;
};

class VertexBuffer : public Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>
{
public:
    VertexBuffer(RecordingDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : Buffer(device, length, usage, pool, D3DRTYPE_VERTEXBUFFER), fvf(fvf)
    {
    }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    DWORD fvf;
};

class IndexBuffer : public Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>
{
public:
    IndexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Buffer(device, length, usage, pool, D3DRTYPE_INDEXBUFFER), format(format)
    {
    }
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DFORMAT format;
};

class VertexDeclaration : public Counted<IDirect3DVertexDeclaration9>
{
public:
    VertexDeclaration(RecordingDevice* device, std::vector<D3DVERTEXELEMENT9> elements)
        : Counted(device, D3DPOOL_MANAGED, 0, true), elements(std::move(elements))
    {
    }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) override;
    std::vector<D3DVERTEXELEMENT9> elements; // with the end marker
};

template <typename Interface> class Shader : public Counted<Interface>
{
public:
    Shader(RecordingDevice* device, std::string name, UINT fileSize)
        : Counted<Interface>(device, D3DPOOL_MANAGED, 0, true), name(std::move(name)), fileSize(fileSize)
    {
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override
    {
        if (!out)
            return D3DERR_INVALIDCALL;
        *out = this->device;
        this->device->AddRef();
        return D3D_OK;
    }
    const char* GetName() override { return name.c_str(); }
    std::string name;
    UINT fileSize;
};

using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

} // namespace recording_detail
