/*
 * Implements Direct3D 9 buffers, textures, volumes, surfaces, vertex declarations and shader
 * handles on top of OpenGL objects owned through one device. Application writes go through a CPU
 * copy: a lock hands out a pointer into it and records the range touched, and the matching unlock
 * sends that range to GL. Before GL work the device's context is made current, and buffer and
 * texture names are dropped from the device's binding cache before they are deleted. When storage
 * cannot be created the GL name stays 0 instead of an error being returned from the constructor.
 * Texture levels share the life of their texture, while standalone surfaces count their own
 * references or pass them to the device.
 */
#include "platform/d3d9/gl/glresources.h"

#include "platform/d3d9/gl/gldevice.h"

#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl/globjectcounts.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace vesk::gl
{

// ---- GLResource ---------------------------------------------------------------------------------------

template <class Interface>
GLResource<Interface>::GLResource(GLDevice* device, D3DPOOL pool) : m_device(device), m_pool(pool)
{
    // The reference keeps the device alive for as long as the resource exists, because the
    // destructors still call into it.
    m_device->AddRef();
    // Default-pool resources are counted on the device; the destructor takes the same step back,
    // so both must test the same pool.
    if (pool == D3DPOOL_DEFAULT)
        m_device->CountDefaultPool(1);
}

template <class Interface> GLResource<Interface>::~GLResource()
{
    // The count has to drop before Release, which may give up the last reference to the device.
    if (m_pool == D3DPOOL_DEFAULT)
        m_device->CountDefaultPool(-1);
    m_device->Release();
}

template <class Interface> HRESULT GLResource<Interface>::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // The caller receives its own reference and has to release it.
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

// The member templates are defined in this source file, so other translation units can link to
// them only for the interfaces instantiated here.
template class GLResource<IDirect3DVertexBuffer9>;
template class GLResource<IDirect3DIndexBuffer9>;
template class GLResource<IDirect3DTexture9>;
template class GLResource<IDirect3DCubeTexture9>;
template class GLResource<IDirect3DVolumeTexture9>;

// ---- Buffers ------------------------------------------------------------------------------------------

GLBufferStore::GLBufferStore(GLDevice* device, UINT length, DWORD usage, unsigned target)
    : m_device(device), m_usage(usage), m_target(target), m_cpu(length)
{
    // The context must be current before a name is generated. The buffer is filled through the
    // copy-write target whatever its real target is, which leaves the vertex and index bindings
    // used for drawing alone.
    m_device->MakeCurrent();
    CountedglGenBuffers(1, &m_buffer);
    m_device->Cache().BindCopyWriteBuffer(m_buffer);
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(length), m_cpu.data(),
                 (usage & D3DUSAGE_DYNAMIC) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    if (glGetError() != GL_NO_ERROR)
    {
        // GL may hand out a deleted name again, so the cache must not go on believing that this
        // one is bound. With the name back at 0, the destructor has nothing left to delete.
        m_device->Cache().ForgetBuffer(m_buffer);
        CountedglDeleteBuffers(1, &m_buffer);
        m_buffer = 0;
    }
}

GLBufferStore::~GLBufferStore()
{
    if (m_buffer)
    {
        m_device->MakeCurrent();
        m_device->Cache().ForgetBuffer(m_buffer);
        CountedglDeleteBuffers(1, &m_buffer);
    }
}

// Hands out a pointer into the CPU copy and widens the dirty range that Unlock will send. Locks
// may nest, and the output pointer is null whenever a non-null output argument meets a refused
// range.
HRESULT GLBufferStore::Lock(UINT offset, UINT size, void** data, DWORD flags)
{
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    const UINT length = Length();
    // A size of 0 means everything from the offset to the end. The offset is checked first because
    // the unsigned subtraction would wrap: in a buffer of 100 bytes, offset 60 gives size 40,
    // while offset 120 is refused.
    if (size == 0)
    {
        if (offset > length)
            return D3DERR_INVALIDCALL;
        size = length - offset;
    }
    // A range past the end would hand out memory the buffer does not own.
    if (offset > length || size > length - offset)
        return D3DERR_INVALIDCALL;
    *data = m_cpu.data() + offset;
    if (!(flags & D3DLOCK_READONLY))
    {
        // An end at or below the beginning marks an empty range, so the first writing lock sets it
        // outright. Taking a minimum with the resting value 0 would always stretch the range back
        // to the start.
        if (m_dirtyEnd <= m_dirtyBegin)
        {
            m_dirtyBegin = offset;
            m_dirtyEnd = offset + size;
        }
        else
        {
            // Nested locks are merged into one covering range: bytes 0 to 16 and 64 to 80 become 0
            // to 80, and the gap is uploaded from the CPU copy as well.
            m_dirtyBegin = std::min(m_dirtyBegin, offset);
            m_dirtyEnd = std::max(m_dirtyEnd, offset + size);
        }
        // Discard is honoured only for buffers created as dynamic, and only on a writing lock. The
        // flag is kept until the final Unlock, where the storage is replaced.
        if ((flags & D3DLOCK_DISCARD) && (m_usage & D3DUSAGE_DYNAMIC))
            m_discard = true;
    }
    // Read-only locks are counted too, so every successful Lock needs its own Unlock.
    ++m_lockCount;
    return D3D_OK;
}

// Uploads once, when the outermost lock is released. Calling it without a lock is an error.
HRESULT GLBufferStore::Unlock()
{
    if (m_lockCount == 0)
        return D3DERR_INVALIDCALL;
    // Inner unlocks leave the range to the last one. If every lock was read-only the range is
    // still empty and GL is not touched at all.
    if (--m_lockCount > 0 || m_dirtyEnd <= m_dirtyBegin)
        return D3D_OK;
    m_device->MakeCurrent();
    m_device->Cache().BindCopyWriteBuffer(m_buffer);
    if (m_discard)
    {
        // Orphan the storage so the GL can keep drawing from the old one; index buffers get their whole copy
        // so no index the GL reads is left undefined.
        glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(Length()), nullptr, GL_STREAM_DRAW);
        if (m_target == GL_ELEMENT_ARRAY_BUFFER)
        {
            // The new storage has undefined contents, so the range grows to the full length and
            // the upload below fills all of it.
            m_dirtyBegin = 0;
            m_dirtyEnd = Length();
        }
    }
    glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(m_dirtyBegin), GLsizeiptr(m_dirtyEnd - m_dirtyBegin),
                    m_cpu.data() + m_dirtyBegin);
    if (m_target == GL_ELEMENT_ARRAY_BUFFER)
    {
        // The written range is scanned as 16-bit indices, so byte offsets are halved: bytes 10 to
        // 20 cover indices 5 to 9. The maximum only ever grows, so overwriting a large index with
        // a smaller one leaves it as an upper bound rather than an exact value.
        const auto* indices = reinterpret_cast<const uint16_t*>(m_cpu.data());
        for (UINT i = m_dirtyBegin / 2; i < m_dirtyEnd / 2; ++i)
            m_maxIndex = std::max<UINT>(m_maxIndex, indices[i]);
    }
    // The next lock must start from an empty range, or it would send these bytes again.
    m_dirtyBegin = m_dirtyEnd = 0;
    m_discard = false;
    return D3D_OK;
}

GLVertexBuffer::GLVertexBuffer(GLDevice* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : GLResource(device, pool), m_store(device, length, usage, GL_ARRAY_BUFFER), m_usage(usage), m_fvf(fvf)
{
}

GLVertexBuffer::~GLVertexBuffer()
{
    // The device drops its pointer to this buffer while the object is still whole. The store and
    // then the base class, which releases the device, are destroyed after this body.
    m_device->ForgetVertexBuffer(this);
}

HRESULT GLVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    return m_store.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT GLVertexBuffer::Unlock()
{
    return m_store.Unlock();
}

HRESULT GLVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, m_usage, m_pool, m_store.Length(), m_fvf};
    return D3D_OK;
}

GLIndexBuffer::GLIndexBuffer(GLDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GLResource(device, pool), m_store(device, length, usage, GL_ELEMENT_ARRAY_BUFFER), m_usage(usage),
      m_format(format)
{
}

GLIndexBuffer::~GLIndexBuffer()
{
    // As with vertex buffers, the device must stop referring to the object before its store goes
    // away.
    m_device->ForgetIndexBuffer(this);
}

HRESULT GLIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags)
{
    return m_store.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT GLIndexBuffer::Unlock()
{
    return m_store.Unlock();
}

HRESULT GLIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_format, D3DRTYPE_INDEXBUFFER, m_usage, m_pool, m_store.Length()};
    return D3D_OK;
}

// ---- Textures -----------------------------------------------------------------------------------------

namespace
{

GLenum TargetOf(D3DRESOURCETYPE type)
{
    switch (type)
    {
    case D3DRTYPE_CUBETEXTURE: return GL_TEXTURE_CUBE_MAP;
    case D3DRTYPE_VOLUMETEXTURE: return GL_TEXTURE_3D;
    default: return GL_TEXTURE_2D;
    }
}

// Counts the levels down to a single texel along the largest side. For 256 by 64 the size is
// halved eight times, which gives 9 levels; sizes 0 and 1 both give 1.
UINT FullChain(UINT width, UINT height, UINT depth)
{
    UINT size = std::max({width, height, depth});
    UINT levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

// A cube map is bound as a whole but its images are specified face by face. The six face constants
// are consecutive in GL, so face 3 is the positive X constant plus 3, the negative Y face. Other
// targets pass through unchanged.
GLenum FaceTarget(GLenum target, UINT face)
{
    return target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
}

} // namespace

GLTextureCore::GLTextureCore(GLDevice* device, IDirect3DBaseTexture9* owner, D3DRESOURCETYPE type, UINT width,
                             UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_device(device), m_owner(owner), m_type(type), m_target(TargetOf(type)), m_width(width), m_height(height),
      m_depth(depth), m_levels(levels), m_usage(usage), m_format(format), m_pool(pool),
      m_info(&LookupGLFormat(format))
{
    // Depth counts towards the chain only for volumes, whose third side shrinks with each level.
    const UINT chain = FullChain(width, height, type == D3DRTYPE_VOLUMETEXTURE ? depth : 1);
    // Zero levels asks for the full chain, and a request beyond it is cut: 64 by 16 with 10 levels
    // ends up with 7. After this m_levels is at least 1.
    if (m_levels == 0 || m_levels > chain)
        m_levels = chain;
    // An automatically mipmapped texture shows one level but keeps the whole chain in GL.
    UINT glLevels = m_levels;
    // The application sees and locks one level only, while GL gets the levels that GenerateMips
    // fills. That method skips compressed formats, so they get no extra levels that would stay
    // unfilled.
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
    {
        m_levels = 1;
        glLevels = m_info->kind == FormatKind::Compressed ? 1 : chain;
    }
    // The tables are sized before the early return below, so an index that passes the face and
    // level checks is in range even for a texture without GL storage.
    m_store.resize(size_t(Faces()) * m_levels);
    m_surfaces.resize(size_t(Faces()) * m_levels);
    if (type == D3DRTYPE_VOLUMETEXTURE)
        m_volumes.resize(m_levels);
    if (m_info->kind == FormatKind::Unsupported || width == 0 || height == 0 || depth == 0)
        return;

    m_device->MakeCurrent();
    // Errors left over from earlier calls are drained here, so the check at the end speaks for
    // this texture alone.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    CountedglGenTextures(1, &m_texture);
    m_device->BindForUpload(m_target, m_texture);
    const GLFormatInfo& fmt = *m_info;
    // Texture storage allocates the whole chain in one call. Without it, each level of each face
    // has to be specified separately with its own size.
    if (m_device->HasTextureStorage())
    {
        if (m_target == GL_TEXTURE_3D)
            glTexStorage3D(m_target, GLsizei(glLevels), fmt.internalFormat, GLsizei(width), GLsizei(height),
                           GLsizei(depth));
        else
            glTexStorage2D(m_target, GLsizei(glLevels), fmt.internalFormat, GLsizei(width), GLsizei(height));
    }
    else
    {
        std::vector<uint8_t> zeros;
        for (UINT level = 0; level < glLevels; ++level)
        {
            // Sides stop shrinking at 1: a 16 by 4 texture has 2 by 1 texels at level 3, where the
            // plain shift would give a height of 0.
            const GLsizei w = GLsizei(std::max(1u, width >> level));
            const GLsizei h = GLsizei(std::max(1u, height >> level));
            const GLsizei d = GLsizei(std::max(1u, depth >> level));
            for (UINT face = 0; face < Faces(); ++face)
            {
                const GLenum target = FaceTarget(m_target, face);
                if (fmt.kind == FormatKind::Compressed)
                {
                    const UINT size = FormatLevelSize(format, UINT(w), UINT(h));
                    // Compressed levels are created from zero bytes, with the size computed for
                    // this level; the buffer is reused from level to level.
                    zeros.assign(size, 0);
                    glCompressedTexImage2D(target, GLint(level), fmt.internalFormat, w, h, 0, GLsizei(size),
                                           zeros.data());
                }
                else if (m_target == GL_TEXTURE_3D)
                {
                    glTexImage3D(target, GLint(level), GLint(fmt.internalFormat), w, h, d, 0, fmt.format, fmt.type,
                                 nullptr);
                }
                else
                {
                    glTexImage2D(target, GLint(level), GLint(fmt.internalFormat), w, h, 0, fmt.format, fmt.type,
                                 nullptr);
                }
            }
        }
    }
    glTexParameteri(m_target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default maximum level lies far beyond a short chain, and a texture missing levels in
    // its range is incomplete when sampled with a mipmapping filter. The limit is the number of
    // allocated levels, which can be larger than m_levels.
    glTexParameteri(m_target, GL_TEXTURE_MAX_LEVEL, GLint(glLevels - 1));
    static const GLenum kSwizzle[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B,
                                       GL_TEXTURE_SWIZZLE_A};
    for (int c = 0; c < 4; ++c)
    {
        // A negative entry means the channel keeps GL's default mapping.
        if (fmt.swizzle[c] >= 0)
            glTexParameteri(m_target, kSwizzle[c], fmt.swizzle[c]);
    }
    // One check covers allocation and parameters together. On failure the name goes back to 0,
    // which Upload, LevelData and GenerateMips test before doing anything.
    if (glGetError() != GL_NO_ERROR)
    {
        m_device->Cache().ForgetTexture(m_texture);
        CountedglDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
}

GLTextureCore::~GLTextureCore()
{
    // The device may still refer to the level surfaces, and their own destructors return early for
    // this kind, so they have to be reported here while they still exist.
    for (auto& surface : m_surfaces)
    {
        if (surface)
            m_device->ForgetSurface(surface.get());
    }
    // This runs even when no GL texture was created, since the device knows the object by its
    // pointer and not by its GL name.
    m_device->ForgetTexture(this);
    if (m_texture)
    {
        m_device->MakeCurrent();
        m_device->Cache().ForgetTexture(m_texture);
        CountedglDeleteTextures(1, &m_texture);
    }
}

UINT GLTextureCore::LevelWidth(UINT level) const
{
    return std::max(1u, m_width >> level);
}

UINT GLTextureCore::LevelHeight(UINT level) const
{
    return std::max(1u, m_height >> level);
}

UINT GLTextureCore::LevelDepth(UINT level) const
{
    // Flat and cube textures report a depth of 1, so size calculations can multiply by it without
    // a special case.
    return m_type == D3DRTYPE_VOLUMETEXTURE ? std::max(1u, m_depth >> level) : 1u;
}

// Allocates the CPU copy of a level on first use, filled with zeros, and leaves an existing copy
// untouched. Nothing is read back from GL here; LevelData does that itself after calling this
// method.
void GLTextureCore::EnsureCpu(UINT face, UINT level)
{
    LevelStore& store = Store(face, level);
    if (store.cpu.empty())
        store.cpu.assign(size_t(FormatLevelSize(m_format, LevelWidth(level), LevelHeight(level))) * LevelDepth(level),
                         0);
}

// Locks a rectangle of one level for CPU access. The range is stored in the level's record, and
// UnlockRect passes it to Upload.
HRESULT GLTextureCore::LockRect(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    // Clearing the result first means that a failed lock leaves a null pointer and no stale pitch.
    locked->pBits = nullptr;
    locked->Pitch = 0;
    if (face >= Faces() || level >= m_levels || m_type == D3DRTYPE_VOLUMETEXTURE || !Valid())
        return D3DERR_INVALIDCALL;
    // Render targets and depth textures live only in GL: the device API does not lock them either.
    if ((m_usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) || m_info->kind == FormatKind::Depth)
        return D3DERR_INVALIDCALL;
    LevelStore& store = Store(face, level);
    // A level can be locked once at a time, since its record holds a single range. Other levels
    // and faces have their own records.
    if (store.locked)
        return D3DERR_INVALIDCALL;
    const UINT width = LevelWidth(level);
    const UINT height = LevelHeight(level);
    RECT r = {0, 0, LONG(width), LONG(height)};
    if (rect)
    {
        // Empty and inverted rectangles are refused. The signs are checked before the casts to
        // unsigned, where a negative edge would turn into a huge number.
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > width || UINT(rect->bottom) > height)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    EnsureCpu(face, level);
    const UINT pitch = FormatPitch(m_format, width);
    const bool compressed = m_info->kind == FormatKind::Compressed;
    // Compressed data is addressed in rows of 4 by 4 blocks, so the top rounds down and the bottom
    // rounds up: texel rows 5 to 10 become block rows 1 to 3. The column works the same way: left
    // 9 falls in block 2, which with 8 bytes per block is byte 16.
    const UINT rowTop = compressed ? UINT(r.top) / 4 : UINT(r.top);
    const UINT rowBottom = compressed ? (UINT(r.bottom) + 3) / 4 : UINT(r.bottom);
    const UINT column = compressed ? UINT(r.left) / 4 * m_info->bytesPerBlock : UINT(r.left) * m_info->bytesPerTexel;
    locked->pBits = store.cpu.data() + size_t(rowTop) * pitch + column;
    locked->Pitch = INT(pitch);
    store.locked = true;
    store.readOnly = (flags & D3DLOCK_READONLY) != 0;
    // Top and bottom are stored as rows of the CPU copy, meaning block rows for compressed
    // formats. Upload expects them in this unit.
    store.top = rowTop;
    store.bottom = rowBottom;
    store.front = 0;
    store.back = 1;
    // Only what the lock covered goes back to GL: a small rectangle of a large texture stays small.
    store.left = compressed ? 0 : UINT(r.left);
    store.right = compressed ? width : UINT(r.right);
    return D3D_OK;
}

HRESULT GLTextureCore::UnlockRect(UINT face, UINT level)
{
    if (face >= Faces() || level >= m_levels || m_type == D3DRTYPE_VOLUMETEXTURE)
        return D3DERR_INVALIDCALL;
    LevelStore& store = Store(face, level);
    if (!store.locked)
        return D3DERR_INVALIDCALL;
    // The lock is released before the upload, so the level can be locked again whatever becomes of
    // the GL calls.
    store.locked = false;
    if (!store.readOnly)
        Upload(face, level, store.top, store.bottom, 0, 1, store.left, store.right);
    return D3D_OK;
}

// The counterpart of LockRect for volume textures, which have a single face, so face 0 is used
// throughout.
HRESULT GLTextureCore::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags)
{
    if (!locked)
        return D3DERR_INVALIDCALL;
    locked->pBits = nullptr;
    locked->RowPitch = locked->SlicePitch = 0;
    if (m_type != D3DRTYPE_VOLUMETEXTURE || level >= m_levels || !Valid())
        return D3DERR_INVALIDCALL;
    LevelStore& store = Store(0, level);
    if (store.locked)
        return D3DERR_INVALIDCALL;
    const UINT width = LevelWidth(level), height = LevelHeight(level), depth = LevelDepth(level);
    // The fields are in the order left, top, right, bottom, front, back. Without a box the whole
    // level is locked.
    D3DBOX b = {0, 0, width, height, 0, depth};
    if (box)
    {
        // The box fields are unsigned, so there are no negative values to refuse, only empty,
        // inverted or overlarge ranges.
        if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back || box->Right > width ||
            box->Bottom > height || box->Back > depth)
            return D3DERR_INVALIDCALL;
        b = *box;
    }
    EnsureCpu(0, level);
    const UINT pitch = FormatPitch(m_format, width);
    const UINT slice = pitch * FormatRowCount(m_format, height);
    locked->RowPitch = INT(pitch);
    locked->SlicePitch = INT(slice);
    // With a pitch of 64, a slice of 512 and 4 bytes per texel, front 2, top 3 and left 5 give
    // 1024 + 192 + 20 = byte 1236.
    locked->pBits = store.cpu.data() + size_t(b.Front) * slice + size_t(b.Top) * pitch + size_t(b.Left) * m_info->bytesPerTexel;
    store.locked = true;
    store.readOnly = (flags & D3DLOCK_READONLY) != 0;
    // Upload sends complete slices of a volume, so only front and back narrow what goes back to
    // GL.
    store.top = 0;
    store.bottom = height;
    store.front = b.Front;
    store.back = b.Back;
    return D3D_OK;
}

HRESULT GLTextureCore::UnlockBox(UINT level)
{
    if (m_type != D3DRTYPE_VOLUMETEXTURE || level >= m_levels)
        return D3DERR_INVALIDCALL;
    LevelStore& store = Store(0, level);
    if (!store.locked)
        return D3DERR_INVALIDCALL;
    store.locked = false;
    if (!store.readOnly)
        Upload(0, level, 0, LevelHeight(level), store.front, store.back);
    return D3D_OK;
}

// Copies part of a level from its CPU copy to GL. Rows are counted as the copy stores them, front
// and back matter only for volumes, and left and right only for uncompressed flat or cube images.
// The CPU copy must exist already.
void GLTextureCore::Upload(UINT face, UINT level, UINT top, UINT bottom, UINT front, UINT back, UINT left,
                           UINT right)
{
    if (!m_texture || top >= bottom)
        return;
    LevelStore& store = Store(face, level);
    m_device->MakeCurrent();
    m_device->BindForUpload(m_target, m_texture);
    // GL assumes by default that rows start at multiples of four bytes. A row of 3 one-byte texels
    // would then be read as 4 bytes apart, which shifts each following row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const UINT width = LevelWidth(level), height = LevelHeight(level);
    const UINT pitch = FormatPitch(m_format, width);
    const GLenum target = FaceTarget(m_target, face);
    if (m_info->kind == FormatKind::Compressed)
    {
        // Whole rows of blocks: the data is contiguous and GL accepts the partial height at the level's edge.
        const UINT pixelTop = top * 4;
        // Block rows are turned back into texels and cut at the level's edge: in a level 6 texels
        // high, block row 1 covers rows 4 to 6, not 4 to 8. The byte count still includes the
        // whole block row.
        const UINT pixelBottom = std::min(bottom * 4, height);
        glCompressedTexSubImage2D(target, GLint(level), 0, GLint(pixelTop), GLsizei(width),
                                  GLsizei(pixelBottom - pixelTop), m_info->internalFormat,
                                  GLsizei((bottom - top) * pitch), store.cpu.data() + size_t(top) * pitch);
    }
    else if (m_target == GL_TEXTURE_3D)
    {
        // The stride is taken in size_t so that the offset to the front slice is not computed in
        // 32 bits.
        const size_t slice = size_t(pitch) * height;
        glTexSubImage3D(target, GLint(level), 0, 0, GLint(front), GLsizei(width), GLsizei(height),
                        GLsizei(back - front), m_info->format, m_info->type, store.cpu.data() + front * slice);
    }
    else if (right > left && right <= width && (left > 0 || right < width))
    {
        // A column range: the copy's rows are the level's, `width` texels apart.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(width));
        // The source pointer is moved to the first texel of the rectangle, and the row length set
        // above makes GL step over the rest of each row.
        glTexSubImage2D(target, GLint(level), GLint(left), GLint(top), GLsizei(right - left), GLsizei(bottom - top),
                        m_info->format, m_info->type,
                        store.cpu.data() + size_t(top) * pitch + size_t(left) * m_info->bytesPerTexel);
        // The row length is context state. Left in place, it would skew later uploads that expect
        // their rows to be as wide as the image.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    else
    {
        // Reached for full-width ranges and for an empty column range, which counts as the full
        // width.
        glTexSubImage2D(target, GLint(level), 0, GLint(top), GLsizei(width), GLsizei(bottom - top), m_info->format,
                        m_info->type, store.cpu.data() + size_t(top) * pitch);
    }
    // The smaller levels derive from level 0 and are out of date as soon as it changes.
    if ((m_usage & D3DUSAGE_AUTOGENMIPMAP) && level == 0)
        GenerateMips();
}

// Replaces a whole level. The caller's data must hold as many bytes as the CPU copy, in the same
// pitch and with all slices for a volume; a face or level out of range is ignored.
void GLTextureCore::WriteLevel(UINT face, UINT level, const uint8_t* data)
{
    if (face >= Faces() || level >= m_levels)
        return;
    EnsureCpu(face, level);
    LevelStore& store = Store(face, level);
    memcpy(store.cpu.data(), data, store.cpu.size());
    Upload(face, level, 0, FormatRowCount(m_format, LevelHeight(level)), 0, LevelDepth(level));
}

// Returns the CPU copy of a level, reading it from GL when there is none yet. The pointer refers
// to the texture's own storage, so it must not outlive the texture. Render targets and depth
// formats yield null because their contents live in GL.
const std::vector<uint8_t>* GLTextureCore::LevelData(UINT face, UINT level)
{
    if (face >= Faces() || level >= m_levels || !m_texture || (m_usage & D3DUSAGE_RENDERTARGET) ||
        m_info->kind == FormatKind::Depth)
        return nullptr;
    LevelStore& store = Store(face, level);
    if (store.cpu.empty())
    {
        // The buffer must have its full size before GL writes into it. This also means that the
        // next call finds a copy and skips the read-back.
        EnsureCpu(face, level);
        m_device->MakeCurrent();
        m_device->BindForUpload(m_target, m_texture);
        // Packing without row padding matches the layout that Upload assumes in the other
        // direction.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const GLenum target = FaceTarget(m_target, face);
        if (m_info->kind == FormatKind::Compressed)
            glGetCompressedTexImage(target, GLint(level), store.cpu.data());
        else
            glGetTexImage(target, GLint(level), m_info->format, m_info->type, store.cpu.data());
    }
    return &store.cpu;
}

void GLTextureCore::GenerateMips()
{
    if (!m_texture || m_info->kind == FormatKind::Compressed)
        return;
    m_device->MakeCurrent();
    m_device->BindForUpload(m_target, m_texture);
    glGenerateMipmap(m_target);
}

// Returns the previous value. Outside the managed pool the setting has no effect and 0 is
// returned.
DWORD GLTextureCore::SetLOD(DWORD lod)
{
    const DWORD old = m_lod;
    if (m_pool != D3DPOOL_MANAGED)
        return 0;
    // The value is held to the last level, so 5 on a texture with 3 levels becomes 2. Since
    // m_levels is at least 1, the subtraction cannot wrap.
    m_lod = std::min<DWORD>(lod, m_levels - 1);
    if (m_texture)
    {
        m_device->MakeCurrent();
        m_device->BindForUpload(m_target, m_texture);
        // Raising the base level makes GL sample from the smaller images; the larger ones stay
        // allocated and can be chosen again.
        glTexParameteri(m_target, GL_TEXTURE_BASE_LEVEL, GLint(m_lod));
    }
    return old;
}

// Finds the surface object of a face and level. The slot owns the object and no reference is
// added, so callers that pass it on must call AddRef themselves.
GLSurface* GLTextureCore::Surface(UINT face, UINT level)
{
    if (face >= Faces() || level >= m_levels || m_type == D3DRTYPE_VOLUMETEXTURE)
        return nullptr;
    // Levels of one face lie together: in a cube map with 4 levels, face 2 and level 1 use slot 9.
    auto& slot = m_surfaces[face * m_levels + level];
    // The surface is created on first request and then kept, so repeated calls return the same
    // pointer.
    if (!slot)
        slot = std::make_unique<GLSurface>(this, face, level);
    return slot.get();
}

GLVolume* GLTextureCore::Volume(UINT level)
{
    if (m_type != D3DRTYPE_VOLUMETEXTURE || level >= m_levels)
        return nullptr;
    auto& slot = m_volumes[level];
    if (!slot)
        slot = std::make_unique<GLVolume>(this, level);
    return slot.get();
}

// The base class comes first and takes the device reference before the core uses the device; on
// destruction the core goes before that reference is released. The core receives this object while
// it is still under construction and merely stores the pointer.
template <class Interface>
GLTextureBase<Interface>::GLTextureBase(GLDevice* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                                        UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GLResource<Interface>(device, pool), m_core(device, this, type, width, height, depth, levels, usage, format, pool)
{
}

template <class Interface> GLTextureBase<Interface>::~GLTextureBase() = default;

template <class Interface> DWORD GLTextureBase<Interface>::GetLevelCount()
{
    // For automatically mipmapped textures this is 1, whatever the number of levels held in GL.
    return m_core.Levels();
}

template class GLTextureBase<IDirect3DTexture9>;
template class GLTextureBase<IDirect3DCubeTexture9>;
template class GLTextureBase<IDirect3DVolumeTexture9>;

namespace
{

// Describes one level as a surface, for flat and cube textures alike; a cube's faces are all the
// same size, so no face is needed. Callers check the level first.
D3DSURFACE_DESC LevelDesc(GLTextureCore& core, UINT level)
{
    D3DSURFACE_DESC desc{};
    desc.Format = core.Format();
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = core.Usage();
    desc.Pool = core.Pool();
    desc.MultiSampleType = D3DMULTISAMPLE_NONE;
    desc.Width = core.LevelWidth(level);
    desc.Height = core.LevelHeight(level);
    return desc;
}

} // namespace

GLTexture::GLTexture(GLDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                     D3DPOOL pool)
    : GLTextureBase(device, D3DRTYPE_TEXTURE, width, height, 1, levels, usage, format, pool)
{
}

HRESULT GLTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= m_core.Levels())
        return D3DERR_INVALIDCALL;
    *desc = LevelDesc(m_core, level);
    return D3D_OK;
}

// Returns a level's surface with a reference added. The surface forwards that reference to the
// texture, so holding one level keeps the whole texture alive.
HRESULT GLTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surfaceLevel)
{
    if (!surfaceLevel)
        return D3DERR_INVALIDCALL;
    *surfaceLevel = m_core.Surface(0, level);
    // Null stands for a level out of range, and the caller's pointer has already been set to null
    // by then.
    if (!*surfaceLevel)
        return D3DERR_INVALIDCALL;
    (*surfaceLevel)->AddRef();
    return D3D_OK;
}

HRESULT GLTexture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    return m_core.LockRect(0, level, lockedRect, rect, flags);
}

HRESULT GLTexture::UnlockRect(UINT level)
{
    return m_core.UnlockRect(0, level);
}

GLCubeTexture::GLCubeTexture(GLDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : GLTextureBase(device, D3DRTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, pool)
{
}

HRESULT GLCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc)
{
    if (!desc || level >= m_core.Levels())
        return D3DERR_INVALIDCALL;
    *desc = LevelDesc(m_core, level);
    return D3D_OK;
}

// The face constant is used directly as an index from 0 to 5, and the core refuses anything
// outside the range.
HRESULT GLCubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES faceType, UINT level, IDirect3DSurface9** cubeMapSurface)
{
    if (!cubeMapSurface)
        return D3DERR_INVALIDCALL;
    *cubeMapSurface = m_core.Surface(UINT(faceType), level);
    if (!*cubeMapSurface)
        return D3DERR_INVALIDCALL;
    (*cubeMapSurface)->AddRef();
    return D3D_OK;
}

HRESULT GLCubeTexture::LockRect(D3DCUBEMAP_FACES faceType, UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                DWORD flags)
{
    return m_core.LockRect(UINT(faceType), level, lockedRect, rect, flags);
}

HRESULT GLCubeTexture::UnlockRect(D3DCUBEMAP_FACES faceType, UINT level)
{
    return m_core.UnlockRect(UINT(faceType), level);
}

GLVolumeTexture::GLVolumeTexture(GLDevice* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                 D3DFORMAT format, D3DPOOL pool)
    : GLTextureBase(device, D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels, usage, format, pool)
{
}

HRESULT GLVolumeTexture::GetLevelDesc(UINT level, D3DVOLUME_DESC* desc)
{
    if (!desc || level >= m_core.Levels())
        return D3DERR_INVALIDCALL;
    *desc = {m_core.Format(), D3DRTYPE_VOLUME, m_core.Usage(), m_core.Pool(), m_core.LevelWidth(level),
             m_core.LevelHeight(level), m_core.LevelDepth(level)};
    return D3D_OK;
}

HRESULT GLVolumeTexture::GetVolumeLevel(UINT level, IDirect3DVolume9** volumeLevel)
{
    if (!volumeLevel)
        return D3DERR_INVALIDCALL;
    *volumeLevel = m_core.Volume(level);
    // The core answers null for a level out of range, before any reference is taken.
    if (!*volumeLevel)
        return D3DERR_INVALIDCALL;
    (*volumeLevel)->AddRef();
    return D3D_OK;
}

HRESULT GLVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags)
{
    return m_core.LockBox(level, lockedVolume, box, flags);
}

HRESULT GLVolumeTexture::UnlockBox(UINT level)
{
    return m_core.UnlockBox(level);
}

// Gets from an interface pointer to the shared core. The reported type selects the cast, so the
// texture must be one of this back end's own classes. Null and unknown types give null.
GLTextureCore* TextureCore(IDirect3DBaseTexture9* texture)
{
    if (!texture)
        return nullptr;
    switch (texture->GetType())
    {
    case D3DRTYPE_TEXTURE: return &static_cast<GLTexture*>(static_cast<IDirect3DTexture9*>(texture))->Core();
    case D3DRTYPE_CUBETEXTURE:
        return &static_cast<GLCubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture))->Core();
    case D3DRTYPE_VOLUMETEXTURE:
        return &static_cast<GLVolumeTexture*>(static_cast<IDirect3DVolumeTexture9*>(texture))->Core();
    default: return nullptr;
    }
}

HRESULT GLVolume::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    // A volume has no device pointer of its own and uses its container's.
    m_container->Device()->AddRef();
    *device = m_container->Device();
    return D3D_OK;
}

HRESULT GLVolume::GetDesc(D3DVOLUME_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = {m_container->Format(), D3DRTYPE_VOLUME, m_container->Usage(), m_container->Pool(),
             m_container->LevelWidth(m_level), m_container->LevelHeight(m_level), m_container->LevelDepth(m_level)};
    return D3D_OK;
}

// ---- Surfaces -----------------------------------------------------------------------------------------

GLSurface::GLSurface(GLDevice* device, SurfaceKind kind, UINT width, UINT height, D3DFORMAT format,
                     D3DMULTISAMPLE_TYPE samples, D3DPOOL pool, bool lockable)
    : m_device(device), m_kind(kind), m_info(&LookupGLFormat(format)), m_lockable(lockable)
{
    m_desc.Format = format;
    m_desc.Type = D3DRTYPE_SURFACE;
    m_desc.Pool = pool;
    m_desc.MultiSampleType = samples;
    m_desc.Width = width;
    m_desc.Height = height;
    // The usage flags reported by GetDesc are derived from the kind of surface, as the constructor
    // takes no usage argument.
    switch (kind)
    {
    case SurfaceKind::RenderTarget:
    case SurfaceKind::BackBuffer: m_desc.Usage = D3DUSAGE_RENDERTARGET; break;
    case SurfaceKind::DepthStencil:
    case SurfaceKind::AutoDepth: m_desc.Usage = D3DUSAGE_DEPTHSTENCIL; break;
    default: break;
    }
    // Back buffers and the automatic depth surface take no device reference of their own here, and
    // the destructor gives none back. A standing reference from them would keep the device's count
    // from reaching zero.
    const bool implicit = kind == SurfaceKind::BackBuffer || kind == SurfaceKind::AutoDepth;
    if (implicit)
        m_refs = 0; // references held by users count on the device as well
    else
    {
        m_device->AddRef();
        if (pool == D3DPOOL_DEFAULT)
            m_device->CountDefaultPool(1);
    }
    CreateStorage();
}

GLSurface::GLSurface(GLTextureCore* container, UINT face, UINT level)
    : m_device(container->Device()), m_kind(SurfaceKind::TextureLevel), m_info(&container->Info()),
      m_container(container), m_face(face), m_level(level)
{
    // A level surface is a view of its texture: it has no storage, takes no device reference and
    // does not add to the default-pool count, as the texture already does all three.
    m_desc.Format = container->Format();
    m_desc.Type = D3DRTYPE_SURFACE;
    m_desc.Usage = container->Usage();
    m_desc.Pool = container->Pool();
    m_desc.Width = container->LevelWidth(level);
    m_desc.Height = container->LevelHeight(level);
}

GLSurface::~GLSurface()
{
    if (m_kind == SurfaceKind::TextureLevel)
        return; // the container forgets its surfaces
    // The device is told before the storage goes, so it does not keep using a surface whose GL
    // names are deleted.
    m_device->ForgetSurface(this);
    DestroyStorage();
    if (m_kind != SurfaceKind::BackBuffer && m_kind != SurfaceKind::AutoDepth)
    {
        if (m_desc.Pool == D3DPOOL_DEFAULT)
            m_device->CountDefaultPool(-1);
        // Releasing the device comes last because the steps above still need it.
        m_device->Release();
    }
}

// Where a reference is counted depends on the kind: level surfaces count on their texture, back
// buffers and automatic depth count on the device and keep a local tally, and the rest count for
// themselves.
ULONG GLSurface::AddRef()
{
    switch (m_kind)
    {
    case SurfaceKind::TextureLevel: return m_container->Owner()->AddRef();
    case SurfaceKind::BackBuffer:
    case SurfaceKind::AutoDepth: ++m_refs; return m_device->AddRef();
    default: return ++m_refs;
    }
}

ULONG GLSurface::Release()
{
    switch (m_kind)
    {
    case SurfaceKind::TextureLevel: return m_container->Owner()->Release();
    case SurfaceKind::BackBuffer:
    case SurfaceKind::AutoDepth:
        // The tally is unsigned and must not go below 0. These surfaces are not deleted here when
        // it reaches 0.
        if (m_refs > 0)
            --m_refs;
        return m_device->Release();
    default: break;
    }
    // The count is copied first, because the member no longer exists once the object has deleted
    // itself.
    const ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT GLSurface::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

HRESULT GLSurface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = m_desc;
    return D3D_OK;
}

// Tells whether there is storage behind the surface, which depends on where this kind keeps it: in
// the container, in the CPU copy or in a GL object.
bool GLSurface::Valid() const
{
    switch (m_kind)
    {
    case SurfaceKind::TextureLevel: return m_container->Valid();
    case SurfaceKind::OffscreenPlain: return !m_cpu.empty();
    default: return m_texture != 0 || m_renderbuffer != 0;
    }
}

unsigned GLSurface::GLTexture() const
{
    return m_kind == SurfaceKind::TextureLevel ? m_container->Texture() : m_texture;
}

// For a level of a cube map this is the constant of the single face, not the cube target that the
// texture is bound to.
unsigned GLSurface::GLTextureTarget() const
{
    if (m_kind == SurfaceKind::TextureLevel)
        return FaceTarget(m_container->Target(), m_face);
    return GL_TEXTURE_2D;
}

// True for a colour image that can be drawn to. A texture level qualifies only if its texture was
// created as a render target and is not a volume.
bool GLSurface::IsRenderTargetImage() const
{
    if (m_info->kind != FormatKind::Color || !m_info->renderable)
        return false;
    switch (m_kind)
    {
    case SurfaceKind::TextureLevel:
        return (m_container->Usage() & D3DUSAGE_RENDERTARGET) && m_container->Type() != D3DRTYPE_VOLUMETEXTURE;
    case SurfaceKind::RenderTarget:
    case SurfaceKind::BackBuffer: return true;
    default: return false;
    }
}

// Allocates what this kind of surface needs from m_desc and m_info, which must be set beforehand.
// When it gives up, no storage is left and Valid reports false.
void GLSurface::CreateStorage()
{
    const UINT width = m_desc.Width, height = m_desc.Height;
    if (m_info->kind == FormatKind::Unsupported || width == 0 || height == 0)
        return;
    if (m_kind == SurfaceKind::OffscreenPlain)
    {
        // Offscreen plain surfaces exist only in system memory, so no GL object is made.
        m_cpu.assign(FormatLevelSize(m_desc.Format, width, height), 0);
        return;
    }
    const bool depth = m_kind == SurfaceKind::DepthStencil || m_kind == SurfaceKind::AutoDepth;
    // The kind of surface and the kind of format must agree: a depth surface with a colour format
    // gets no storage, nor does a colour surface with a depth format.
    if (depth != (m_info->kind == FormatKind::Depth) || m_info->kind == FormatKind::Compressed)
        return;
    m_device->MakeCurrent();
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // From 2 upwards the numeric value of the type is the sample count, so 4 means four samples.
    // Lower values are treated as not multisampled.
    const GLsizei samples = m_desc.MultiSampleType >= 2 ? GLsizei(m_desc.MultiSampleType) : 0;
    // Depth and multisampled surfaces become renderbuffers, and single-sampled colour becomes a
    // texture. LockRect relies on this when it takes a renderbuffer as the sign that a surface
    // cannot be locked.
    if (depth || samples)
    {
        CountedglGenRenderbuffers(1, &m_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        if (samples)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, m_info->internalFormat, GLsizei(width),
                                             GLsizei(height));
        else
            glRenderbufferStorage(GL_RENDERBUFFER, m_info->internalFormat, GLsizei(width), GLsizei(height));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    else
    {
        CountedglGenTextures(1, &m_texture);
        m_device->BindForUpload(GL_TEXTURE_2D, m_texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(m_info->internalFormat), GLsizei(width), GLsizei(height), 0,
                     m_info->format, m_info->type, nullptr);
        // The texture has one level only, and without this limit it would be incomplete under a
        // mipmapping filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    }
    if (glGetError() != GL_NO_ERROR)
        DestroyStorage();
}

// Frees the GL objects and empties the CPU copy. Names are set back to 0, so it can be called
// again, or followed by CreateStorage as Reallocate does.
void GLSurface::DestroyStorage()
{
    if (m_texture || m_renderbuffer)
        m_device->MakeCurrent();
    if (m_texture)
    {
        m_device->Cache().ForgetTexture(m_texture);
        CountedglDeleteTextures(1, &m_texture);
        m_texture = 0;
    }
    if (m_renderbuffer)
    {
        CountedglDeleteRenderbuffers(1, &m_renderbuffer);
        m_renderbuffer = 0;
    }
    m_cpu.clear();
}

// Gives the surface new storage while the object and its references stay the same, so pointers
// held by users remain valid. The old contents are lost, and the description and m_info must be
// updated before CreateStorage reads them.
void GLSurface::Reallocate(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples)
{
    m_device->ForgetSurface(this);
    DestroyStorage();
    m_desc.Width = width;
    m_desc.Height = height;
    m_desc.Format = format;
    m_desc.MultiSampleType = samples;
    m_info = &LookupGLFormat(format);
    CreateStorage();
}

HRESULT GLSurface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags)
{
    // Level surfaces share the lock state of their texture, so locking through the surface and
    // through the texture exclude each other.
    if (m_kind == SurfaceKind::TextureLevel)
        return m_container->LockRect(m_face, m_level, lockedRect, rect, flags);
    if (!lockedRect)
        return D3DERR_INVALIDCALL;
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (m_locked || !Valid())
        return D3DERR_INVALIDCALL;
    RECT r = {0, 0, LONG(m_desc.Width), LONG(m_desc.Height)};
    if (rect)
    {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > m_desc.Width || UINT(rect->bottom) > m_desc.Height)
            return D3DERR_INVALIDCALL;
        r = *rect;
    }
    const UINT pitch = FormatPitch(m_desc.Format, m_desc.Width);
    if (m_kind != SurfaceKind::OffscreenPlain)
    {
        // Render targets lock through a read-back; the back buffer only when it is not multisampled.
        const bool lockable = m_kind == SurfaceKind::BackBuffer || (m_kind == SurfaceKind::RenderTarget && m_lockable);
        if (!lockable || m_renderbuffer || m_info->kind != FormatKind::Color)
            return D3DERR_INVALIDCALL;
        // The whole surface is read back even for a small rectangle, because UnlockRect writes the
        // whole surface again and the rest must hold its current contents.
        m_cpu.assign(size_t(pitch) * m_desc.Height, 0);
        const RECT whole = {0, 0, LONG(m_desc.Width), LONG(m_desc.Height)};
        // If the read-back fails, the surface stays unlocked and the caller's pointer is still
        // null.
        if (!m_device->ReadSurface(this, whole, m_cpu.data(), pitch))
            return D3DERR_INVALIDCALL;
    }
    const bool compressed = m_info->kind == FormatKind::Compressed;
    // Rows and columns are counted in blocks for compressed formats, as in
    // GLTextureCore::LockRect.
    const UINT row = compressed ? UINT(r.top) / 4 : UINT(r.top);
    const UINT column = compressed ? UINT(r.left) / 4 * m_info->bytesPerBlock : UINT(r.left) * m_info->bytesPerTexel;
    lockedRect->pBits = m_cpu.data() + size_t(row) * pitch + column;
    lockedRect->Pitch = INT(pitch);
    m_locked = true;
    m_lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    return D3D_OK;
}

HRESULT GLSurface::UnlockRect()
{
    if (m_kind == SurfaceKind::TextureLevel)
        return m_container->UnlockRect(m_face, m_level);
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    if (m_kind != SurfaceKind::OffscreenPlain)
    {
        // After a read-only lock GL still holds the same image, so the write is skipped.
        if (!m_lockReadOnly)
        {
            const RECT whole = {0, 0, LONG(m_desc.Width), LONG(m_desc.Height)};
            m_device->WriteSurface(this, whole, m_cpu.data(), FormatPitch(m_desc.Format, m_desc.Width));
        }
        m_cpu.clear();
        // Clearing keeps the memory reserved, so the container is asked to give it back. An
        // offscreen plain surface keeps its copy because that is its only storage.
        m_cpu.shrink_to_fit();
    }
    return D3D_OK;
}

IDirect3DBaseTexture9* GLSurface::GetContainerTexture()
{
    if (m_kind != SurfaceKind::TextureLevel)
        return nullptr;
    // The caller gets a reference to the texture and has to release it. Other kinds of surface
    // have no container and return null.
    m_container->Owner()->AddRef();
    return m_container->Owner();
}

// ---- Vertex declarations ------------------------------------------------------------------------------

namespace
{

// How GL reads one vertex element type. The table below is indexed by the Direct3D type number, so
// the order of its rows matters. The byte size also serves DeclarationFromFVF when it places the
// elements one after another.
struct DeclType
{
    uint8_t components; // 0: D3DCOLOR (GL_BGRA)
    GLenum type;
    uint8_t normalized;
    uint8_t bytes;
};

// By D3DDECLTYPE; bytes 0 marks a type the device cannot read.
const DeclType kDeclTypes[] = {
    {1, GL_FLOAT, 0, 4},          {2, GL_FLOAT, 0, 8},          {3, GL_FLOAT, 0, 12},
    {4, GL_FLOAT, 0, 16},         {0, GL_UNSIGNED_BYTE, 1, 4},  {4, GL_UNSIGNED_BYTE, 0, 4},
    {2, GL_SHORT, 0, 4},          {4, GL_SHORT, 0, 8},          {4, GL_UNSIGNED_BYTE, 1, 4},
    {2, GL_SHORT, 1, 4},          {4, GL_SHORT, 1, 8},          {2, GL_UNSIGNED_SHORT, 1, 4},
    {4, GL_UNSIGNED_SHORT, 1, 8}, {0, 0, 0, 0},                 {0, 0, 0, 0},
    {2, GL_HALF_FLOAT, 0, 4},     {4, GL_HALF_FLOAT, 0, 8},
};

// Maps a Direct3D usage and index to the attribute location the programs read, or -1 when there is
// none. Both kinds of position share one location. A second tangent vector, index 1, lands on
// texture set 6, and index 2 on set 7.
int LocationOf(BYTE usage, BYTE index)
{
    switch (usage)
    {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return index == 0 ? kAttrPosition : -1;
    case D3DDECLUSAGE_BLENDWEIGHT: return index == 0 ? kAttrBlendWeight : -1;
    case D3DDECLUSAGE_BLENDINDICES: return index == 0 ? kAttrBlendIndices : -1;
    case D3DDECLUSAGE_NORMAL: return index == 0 ? kAttrNormal : -1;
    case D3DDECLUSAGE_PSIZE: return index == 0 ? kAttrPSize : -1;
    case D3DDECLUSAGE_COLOR: return index < 2 ? kAttrColor0 + index : -1;
    case D3DDECLUSAGE_TEXCOORD: return index < 8 ? kAttrTexCoord0 + index : -1;
    // The tangent frame's second and third vectors take the inputs of texture sets 6 and 7 (all sixteen
    // attribute locations are in use); no declaration of the engine has those sets beside a frame.
    case D3DDECLUSAGE_TANGENT: return index == 0 ? kAttrTangent : index < 3 ? kAttrTexCoord0 + 5 + index : -1;
    default: return -1;
    }
}

} // namespace

GLVertexDeclaration::GLVertexDeclaration(GLDevice* device, const D3DVERTEXELEMENT9* elements, bool owned)
    : m_device(device), m_owned(owned)
{
    // An owned declaration takes no device reference, and its destructor then neither releases the
    // device nor asks it to forget the declaration. The two tests must stay in step.
    if (!m_owned)
        m_device->AddRef();
    UINT count = 0;
    for (; count < MAXD3DDECLLENGTH && elements[count].Stream != 0xFF; ++count)
    {
        const D3DVERTEXELEMENT9& e = elements[count];
        // Elements are kept even when they turn out invalid or unread, so GetDeclaration can
        // return the layout as it was given.
        m_elements.push_back(e);
        // The type is compared with the limit before it indexes the table. A bad element marks the
        // whole declaration invalid, but the loop goes on and collects the rest.
        if (e.Type >= D3DDECLTYPE_UNUSED || kDeclTypes[e.Type].bytes == 0 || e.Stream >= D3D_MAX_STREAMS)
        {
            m_valid = false;
            continue;
        }
        const int location = LocationOf(e.Usage, e.UsageIndex);
        // If two elements map to the same location, the first one wins and the later one is left
        // out, so a location has one source at most.
        if (location < 0 || (m_locations >> location) & 1u)
            continue; // an input no program of this device reads
        const DeclType& t = kDeclTypes[e.Type];
        m_attributes.push_back({uint8_t(e.Stream), uint8_t(location), t.components, t.normalized, e.Offset, t.type});
        m_locations |= 1u << location;
        m_streamMask |= 1u << e.Stream;
        if (e.Usage == D3DDECLUSAGE_POSITIONT)
            m_pretransformed = true;
        // The index is below 8 here, as LocationOf refuses higher texture sets. A component count
        // of 0 stands for a packed colour, which supplies four values.
        if (e.Usage == D3DDECLUSAGE_TEXCOORD)
            m_texDims[e.UsageIndex] = t.components ? t.components : 4;
    }
    if (count == MAXD3DDECLLENGTH)
        m_valid = false; // no end marker within the limit
    // The marker is not copied by the loop and is added back here, so the stored list is
    // terminated and has at least one entry.
    m_elements.push_back(D3DDECL_END());
}

GLVertexDeclaration::~GLVertexDeclaration()
{
    if (!m_owned)
    {
        m_device->ForgetDeclaration(this);
        m_device->Release();
    }
}

HRESULT GLVertexDeclaration::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

// With a null array it only reports the number of elements, so a caller can ask for the size
// first. The count includes the end marker, and the array must have room for all of it.
HRESULT GLVertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* numElements)
{
    if (!numElements)
        return D3DERR_INVALIDCALL;
    if (elements)
        memcpy(elements, m_elements.data(), m_elements.size() * sizeof(D3DVERTEXELEMENT9));
    *numElements = UINT(m_elements.size());
    return D3D_OK;
}

// Translates a fixed vertex format code into an element list for stream 0. Position layouts it
// does not handle give an empty list, which differs from the lone end marker returned for a code
// of 0.
std::vector<D3DVERTEXELEMENT9> DeclarationFromFVF(DWORD fvf)
{
    std::vector<D3DVERTEXELEMENT9> elements;
    WORD offset = 0;
    // Elements are packed in the order they are added, each at the running offset: position,
    // normal and diffuse colour land at 0, 12 and 24, and the next would start at 28. The calls
    // below must therefore follow the format's fixed order.
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        elements.push_back({0, offset, type, D3DDECLMETHOD_DEFAULT, usage, index});
        offset = WORD(offset + kDeclTypes[type].bytes);
    };
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    switch (position)
    {
    case 0: break;
    case D3DFVF_XYZ: add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZRHW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0); break;
    case D3DFVF_XYZW: add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0); break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
    {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        int betas = int((position - D3DFVF_XYZ) / 2);
        const bool lastIsIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
        int weights = lastIsIndices ? betas - 1 : betas;
        if (weights > 4)
            return {};
        if (weights > 0)
            add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
        if (lastIsIndices)
            add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_BLENDINDICES,
                0);
        break;
    }
    default: return {};
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // The count field can express more than eight sets, and the excess is cut because the
    // attribute locations end at set 7.
    const DWORD sets = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    for (DWORD set = 0; set < sets; ++set)
    {
        // Each set has a two-bit size code from bit 16 upwards, so set 1 uses bits 18 and 19.
        // Codes 0, 1, 2 and 3 mean 2, 3, 4 and 1 floats, which makes two coordinates the default
        // when no bits are set.
        static const BYTE kSizeToType[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                            D3DDECLTYPE_FLOAT1};
        add(kSizeToType[(fvf >> (16 + set * 2)) & 3], D3DDECLUSAGE_TEXCOORD, BYTE(set));
    }
    elements.push_back(D3DDECL_END());
    return elements;
}

// ---- Shaders ------------------------------------------------------------------------------------------

template <class Interface>
GLShader<Interface>::GLShader(GLDevice* device, const char* name, uint32_t sourceId)
    : m_device(device), m_name(name ? name : ""), m_sourceId(sourceId)
{
    // The shader keeps the device alive until its destructor has told the device to forget it.
    m_device->AddRef();
}

// The destructor is specialised for each interface because the device has a separate call for
// forgetting vertex and pixel shaders. Forgetting comes before Release, which may end the device.
template <> GLShader<IDirect3DVertexShader9>::~GLShader()
{
    m_device->ForgetVertexShader(this);
    m_device->Release();
}

template <> GLShader<IDirect3DPixelShader9>::~GLShader()
{
    m_device->ForgetPixelShader(this);
    m_device->Release();
}

template <class Interface> HRESULT GLShader<Interface>::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
}

// These instantiations must follow the specialised destructors, since a specialisation has to be
// declared before its first use.
template class GLShader<IDirect3DVertexShader9>;
template class GLShader<IDirect3DPixelShader9>;

} // namespace vesk::gl
