/*
 * Keeps textures, surfaces, volumes and buffers in ordinary memory, so that rendering code can
 * lock and write them and a test can read the bytes and the log of locks. Resource carries the
 * shared lifetime: an object dies when the application, the bindings and the device have all let
 * go of it. Textures own chains of Level memory, and the surfaces and volumes handed out for a
 * level work on that memory while holding a binding reference on their texture. Lock calls first
 * ask the device for an injected result, then check their arguments, and log the outcome through
 * the device.
 */
#include "platform/d3d9/recording/recordingresources.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace recording_detail
{

// Each resource holds an internal reference on its device, which keeps the device alive for as
// long as the destructor may need it, and appears in the device's register until it is destroyed.
Resource::Resource(RecordingDevice* device, D3DPOOL pool, DWORD usage, bool stateObject)
    : device(device), pool(pool), usage(usage), stateObject(stateObject)
{
    device->InternalAddRef();
    device->Register(this);
}

Resource::~Resource()
{
    // Leaving the register comes first: after the internal release this object no longer has a
    // claim on the device and must not call it.
    device->Unregister(this);
    device->InternalRelease();
}

ULONG Resource::ExternalAddRef()
{
    return ++refs;
}

ULONG Resource::ExternalRelease()
{
    if (refs == 0)
        return 0; // a release too many: ignored rather than destroying an object the device still uses
    // Saved before MaybeDestroy, which may delete this object; reading refs afterwards would touch
    // freed memory.
    const ULONG left = --refs;
    MaybeDestroy();
    return left;
}

void Resource::BindAddRef()
{
    ++bindRefs;
}

void Resource::BindRelease()
{
    if (bindRefs > 0)
        --bindRefs;
    MaybeDestroy();
}

// Clearing the flag can destroy the object on the spot if nothing else holds it, so a caller must
// not use the resource after passing false unless it has another claim on it.
void Resource::SetDeviceOwned(bool owned)
{
    deviceOwned = owned;
    MaybeDestroy();
}

// The single place where a resource ends its life. A texture released by the application while
// still bound has refs 0 and bindRefs 1 and survives; the later BindRelease brings both to 0 and
// deletes it. Callers must not touch members afterwards.
void Resource::MaybeDestroy()
{
    if (refs == 0 && bindRefs == 0 && !deviceOwned)
        delete this;
}

namespace
{
// Never freed: objects may still be released while the program exits.
std::unordered_map<const IUnknown*, Resource*>& RecordingObjects()
{
    static auto* objects = new std::unordered_map<const IUnknown*, Resource*>();
    return *objects;
}
} // namespace

// Links an interface pointer to its Resource, replacing an older entry for the same address. The
// entry has to be withdrawn before the object's memory goes away, or From would return a dangling
// pointer.
void Resource::Enrol(IUnknown* object, Resource* resource)
{
    RecordingObjects()[object] = resource;
}

void Resource::Withdraw(IUnknown* object)
{
    RecordingObjects().erase(object);
}

// Finds the resource behind an interface pointer by address, without calling into the object. Null
// and pointers that are not enrolled both give null, so the caller has to handle that result.
Resource* Resource::From(IUnknown* object)
{
    if (!object)
        return nullptr;
    const auto& objects = RecordingObjects();
    const auto found = objects.find(object);
    return found != objects.end() ? found->second : nullptr;
}

template <typename Interface> HRESULT ResourceBase<Interface>::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = this->device;
    // The caller receives a reference of its own on the device, following the COM rule for
    // returned interfaces, and has to release it.
    this->device->AddRef();
    return D3D_OK;
}

// ---- levels --------------------------------------------------------------------------------------------

void Level::Init(D3DFORMAT format, UINT w, UINT h, UINT d)
{
    width = w;
    height = h;
    depth = d;
    pitch = FormatPitch(format, w);
    slicePitch = pitch * FormatRowCount(format, h);
    bytes.assign(size_t(slicePitch) * d, 0);
}

// Checks the rectangle and turns it into a pointer into the level's memory. The level is marked
// locked only after all checks have passed, so a refused lock changes nothing. A null rectangle
// means the whole level, and a second lock before the unlock is refused.
HRESULT LockLevelRect(D3DFORMAT format, Level& level, const RECT* rect, D3DLOCKED_RECT* locked)
{
    if (!locked || level.locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (rect)
    {
        // Right and bottom are exclusive, so they may equal the level's size. The sign and order
        // tests come first; once they pass, right and bottom are positive and can be converted to
        // unsigned.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > level.width || UINT(rect->bottom) > level.height)
            return D3DERR_INVALIDCALL;
        if (IsCompressedFormat(format))
        {
            // Compressed formats are addressed in blocks of 4x4 texels, so the corner must lie on
            // a block boundary. For left 8 and top 4 the offset is one row of blocks plus two
            // blocks; left 6 is refused.
            if ((rect->left & 3) || (rect->top & 3))
                return D3DERR_INVALIDCALL;
            offset = size_t(rect->top / 4) * level.pitch + size_t(rect->left / 4) * FormatBlockBytes(format);
        }
        else
            offset = size_t(rect->top) * level.pitch + size_t(rect->left) * FormatBytesPerTexel(format);
    }
    level.locked = true;
    locked->Pitch = INT(level.pitch);
    locked->pBits = level.bytes.data() + offset;
    return D3D_OK;
}

HRESULT LockLevelBox(D3DFORMAT format, Level& level, const D3DBOX* box, D3DLOCKED_BOX* locked)
{
    if (!locked || level.locked)
        return D3DERR_INVALIDCALL;
    size_t offset = 0;
    if (box)
    {
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back ||
            box->Right > level.width || box->Bottom > level.height || box->Back > level.depth)
            return D3DERR_INVALIDCALL;
        if (IsCompressedFormat(format))
        {
            if ((box->Left & 3) || (box->Top & 3))
                return D3DERR_INVALIDCALL;
            // Whole slices are skipped first, then rows, then blocks or texels. Uncompressed, with
            // 4 bytes per texel, Front 2, Top 3 and Left 5 give two slice pitches, three row
            // pitches and 20 bytes.
            offset = size_t(box->Front) * level.slicePitch + size_t(box->Top / 4) * level.pitch +
                     size_t(box->Left / 4) * FormatBlockBytes(format);
        }
        else
            offset = size_t(box->Front) * level.slicePitch + size_t(box->Top) * level.pitch +
                     size_t(box->Left) * FormatBytesPerTexel(format);
    }
    level.locked = true;
    locked->RowPitch = INT(level.pitch);
    locked->SlicePitch = INT(level.slicePitch);
    locked->pBits = level.bytes.data() + offset;
    return D3D_OK;
}

namespace
{
void FillSurfaceDesc(D3DSURFACE_DESC* desc, D3DFORMAT format, DWORD usage, D3DPOOL pool, const Level& level)
{
    desc->Format = format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage;
    desc->Pool = pool;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->MultiSampleQuality = 0;
    desc->Width = level.width;
    desc->Height = level.height;
}

// Allocates the levels of one face, each with its own size and lock state. The level count is
// taken literally: 0 gives an empty chain, so the Direct3D meaning of 0, a full chain, has to be
// resolved by the caller.
std::vector<Level> MakeChain(D3DFORMAT format, UINT width, UINT height, UINT depth, UINT levels)
{
    std::vector<Level> chain(levels);
    for (UINT i = 0; i < levels; ++i)
        chain[i].Init(format, MipDimension(width, i), MipDimension(height, i), MipDimension(depth, i));
    return chain;
}
} // namespace

// ---- textures ------------------------------------------------------------------------------------------

Texture::Texture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool)
    : TextureBase(device, pool, usage, D3DRTYPE_TEXTURE, format)
{
    faces.push_back(MakeChain(format, width, height, 1, levels));
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= faces[0].size())
        return D3DERR_INVALIDCALL;
    FillSurfaceDesc(desc, format, usage, pool, faces[0][level]);
    return D3D_OK;
}

// Each call makes a new surface object, so two calls for one level give different pointers. They
// still share the level's bytes and its lock flag, because the surface points at the chain instead
// of copying it.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (!surface || level >= faces[0].size())
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, this, &faces[0], level, format);
    return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    HRESULT result;
    if (device->Injected("LockRect", result))
        return device->Record("LockRect", result);
    if (level >= faces[0].size() || !Lockable())
        return device->Record("LockRect", D3DERR_INVALIDCALL);
    result = LockLevelRect(format, faces[0][level], rect, locked);
    // Only successful locks enter this list, whereas the call log also receives the failures. The
    // two zeros are the offset and size that buffers fill in.
    if (result == D3D_OK)
        device->locks.push_back({static_cast<IDirect3DTexture9*>(this), level, 0, 0, flags});
    return device->Record("LockRect", result);
}

HRESULT Texture::UnlockRect(UINT level)
{
    if (level >= faces[0].size() || !faces[0][level].locked)
        return D3DERR_INVALIDCALL;
    faces[0][level].locked = false;
    return D3D_OK;
}

CubeTexture::CubeTexture(RecordingDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
    : TextureBase(device, pool, usage, D3DRTYPE_CUBETEXTURE, format)
{
    // The six faces get chains of equal length, which is why the methods below can check a level
    // against the first face whatever face is asked for.
    for (int face = 0; face < 6; ++face)
        faces.push_back(MakeChain(format, edge, edge, 1, levels));
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= faces[0].size())
        return D3DERR_INVALIDCALL;
    FillSurfaceDesc(desc, format, usage, pool, faces[0][level]);
    return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface)
{
    // The unsigned cast makes a negative face value large, so one comparison covers both ends of
    // the range before the value is used as an index.
    if (!surface || UINT(face) >= 6 || level >= faces[0].size())
        return D3DERR_INVALIDCALL;
    *surface = new Surface(this, this, &faces[face], level, format);
    return D3D_OK;
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags)
{
    HRESULT result;
    if (device->Injected("LockRect", result))
        return device->Record("LockRect", result);
    if (UINT(face) >= 6 || level >= faces[0].size() || !Lockable())
        return device->Record("LockRect", D3DERR_INVALIDCALL);
    result = LockLevelRect(format, faces[face][level], rect, locked);
    if (result == D3D_OK)
        device->locks.push_back({static_cast<IDirect3DCubeTexture9*>(this), UINT(face) * 100 + level, 0, 0, flags});
    return device->Record("LockRect", result);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    if (UINT(face) >= 6 || level >= faces[0].size() || !faces[face][level].locked)
        return D3DERR_INVALIDCALL;
    faces[face][level].locked = false;
    return D3D_OK;
}

VolumeTexture::VolumeTexture(RecordingDevice* device, UINT width, UINT height, UINT depth, UINT levels,
                             DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : TextureBase(device, pool, usage, D3DRTYPE_VOLUMETEXTURE, format)
{
    faces.push_back(MakeChain(format, width, height, depth, levels));
}

HRESULT VolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (!desc || level >= faces[0].size())
        return D3DERR_INVALIDCALL;
    const Level& l = faces[0][level];
    *desc = {format, D3DRTYPE_VOLUME, usage, pool, l.width, l.height, l.depth};
    return D3D_OK;
}

HRESULT VolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** volume)
{
    if (!volume || level >= faces[0].size())
        return D3DERR_INVALIDCALL;
    *volume = new Volume(this, level);
    return D3D_OK;
}

HRESULT VolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    HRESULT result;
    if (device->Injected("LockBox", result))
        return device->Record("LockBox", result);
    if (level >= faces[0].size() || !Lockable())
        return device->Record("LockBox", D3DERR_INVALIDCALL);
    result = LockLevelBox(format, faces[0][level], box, locked);
    if (result == D3D_OK)
        device->locks.push_back({static_cast<IDirect3DVolumeTexture9*>(this), level, 0, 0, flags});
    return device->Record("LockBox", result);
}

HRESULT VolumeTexture::UnlockBox(UINT level)
{
    if (level >= faces[0].size() || !faces[0][level].locked)
        return D3DERR_INVALIDCALL;
    faces[0][level].locked = false;
    return D3D_OK;
}

// ---- surfaces and volumes ------------------------------------------------------------------------------

Surface::Surface(RecordingDevice* device, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool,
                 D3DMULTISAMPLE_TYPE multiSample, DWORD quality, bool lockable)
    : ResourceBase(device, pool, usage, D3DRTYPE_SURFACE), format(format), multiSample(multiSample),
      multiSampleQuality(quality), lockable(lockable)
{
    own_.Init(format, width, height, 1);
}

// Wraps one level of a texture, taking device, pool and usage from it. The binding reference keeps
// the texture, and so the chain this surface points to, alive even after the application has
// released the texture itself.
Surface::Surface(Resource* container, IDirect3DBaseTexture9* containerInterface, std::vector<Level>* face,
                 UINT level, D3DFORMAT format)
    : ResourceBase(container->device, container->pool, container->usage, D3DRTYPE_SURFACE), format(format),
      container_(container), containerInterface_(containerInterface), face_(face), levelIndex_(level)
{
    container_->BindAddRef();
}

Surface::~Surface()
{
    // May delete the texture if this was its last holder, so the level memory must not be used
    // after this point. Stand-alone surfaces have no container and skip the step.
    if (container_)
        container_->BindRelease();
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    // The shared helper sets the multisample fields to none, so the surface's own values have to
    // be written after it.
    FillSurfaceDesc(desc, format, usage, pool, Memory());
    desc->MultiSampleType = multiSample;
    desc->MultiSampleQuality = multiSampleQuality;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    HRESULT result;
    if (device->Injected("LockRect", result))
        return device->Record("LockRect", result);
    // Texture levels follow their texture's rule; stand-alone surfaces must have been made lockable.
    const bool allowed = container_ ? (pool != D3DPOOL_DEFAULT || (usage & D3DUSAGE_DYNAMIC)) : lockable;
    if (!allowed)
        return device->Record("LockRect", D3DERR_INVALIDCALL);
    result = LockLevelRect(format, Memory(), rect, locked);
    if (result == D3D_OK)
        device->locks.push_back({static_cast<IDirect3DSurface9*>(this), levelIndex_, 0, 0, flags});
    return device->Record("LockRect", result);
}

HRESULT Surface::UnlockRect()
{
    if (!Memory().locked)
        return D3DERR_INVALIDCALL;
    Memory().locked = false;
    return D3D_OK;
}

// Hands out the owning texture with a reference added, which the caller must release. Stand-alone
// surfaces return null.
IDirect3DBaseTexture9* Surface::GetContainerTexture()
{
    if (!containerInterface_)
        return nullptr;
    containerInterface_->AddRef();
    return containerInterface_;
}

// Stores just the texture and a level number; the calls below are passed on to the texture, which
// does the checking and logging. Locks made through a volume therefore appear in the log under the
// texture's pointer.
Volume::Volume(VolumeTexture* container, UINT level)
    : Counted(container->device, container->pool, container->usage, false), container_(container), level_(level)
{
    container_->BindAddRef();
}

Volume::~Volume()
{
    container_->BindRelease();
}

HRESULT Volume::GetDevice(IDirect3DDevice9** out)
{
    return container_->GetDevice(out);
}

HRESULT Volume::GetDesc(D3DVOLUME_DESC* desc)
{
    return container_->GetLevelDesc(level_, desc);
}

HRESULT Volume::LockBox(D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    return container_->LockBox(level_, locked, box, flags);
}

HRESULT Volume::UnlockBox()
{
    return container_->UnlockBox(level_);
}

// ---- buffers -------------------------------------------------------------------------------------------

template <typename Interface, typename Desc>
HRESULT Buffer<Interface, Desc>::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    RecordingDevice* dev = this->device;
    HRESULT result;
    if (dev->Injected("Lock", result))
    {
        // Failed locks clear the caller's pointer, so code that ignores the result cannot go on
        // writing through an old one.
        if (data)
            *data = nullptr;
        return dev->Record("Lock", result);
    }
    if (!data)
        return dev->Record("Lock", D3DERR_INVALIDCALL);
    // Size 0 locks from the offset to the end; a range past the end is refused (it would be written
    // outside the buffer).
    const size_t length = bytes.size();
    // An offset equal to the length is allowed with size 0 and yields an empty range. For a buffer
    // of 100 bytes, offset 40 with size 0 is logged as 60 bytes, and offset 40 with size 61 is
    // refused.
    if (offset > length || (size != 0 && size_t(offset) + size > length))
    {
        *data = nullptr;
        return dev->Record("Lock", D3DERR_INVALIDCALL);
    }
    // Buffers count their locks, so they may be locked again before the first unlock, unlike
    // texture levels with their single flag. Each successful lock needs its own Unlock.
    ++lockCount;
    *data = bytes.data() + offset;
    dev->locks.push_back({static_cast<Interface*>(this), 0, offset, size == 0 ? UINT(length - offset) : size, flags});
    return dev->Record("Lock", D3D_OK);
}

template <typename Interface, typename Desc> HRESULT Buffer<Interface, Desc>::Unlock()
{
    if (lockCount == 0)
        return D3DERR_INVALIDCALL;
    --lockCount;
    return D3D_OK;
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, UINT(bytes.size()), fvf};
    return D3D_OK;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {format, D3DRTYPE_INDEXBUFFER, usage, pool, UINT(bytes.size())};
    return D3D_OK;
}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = device;
    device->AddRef();
    return D3D_OK;
}

// Meant to be called twice: with a null array it reports just the number of elements, then it
// fills an array of that size. The incoming count is not read, so the array must have room for
// them all.
HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count)
{
    if (!count)
        return D3DERR_INVALIDCALL;
    if (out)
        std::copy(elements.begin(), elements.end(), out);
    *count = UINT(elements.size());
    return D3D_OK;
}

// The template members are defined in this source file, where other source files cannot
// instantiate them. These lines generate the code for each interface in use; a new resource type
// built on these templates needs its own line, or linking can fail.
template class ResourceBase<IDirect3DTexture9>;
template class ResourceBase<IDirect3DCubeTexture9>;
template class ResourceBase<IDirect3DVolumeTexture9>;
template class ResourceBase<IDirect3DSurface9>;
template class ResourceBase<IDirect3DVertexBuffer9>;
template class ResourceBase<IDirect3DIndexBuffer9>;
template class Buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>;

} // namespace recording_detail
