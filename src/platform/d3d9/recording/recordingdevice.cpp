// The recording device: state, records, resources and the checks the device API makes on its arguments.
#include "platform/d3d9/recording/recordingdevice.h"

#include "platform/d3d9/formats.h"
#include "platform/d3d9/primitivecount.h"
#include "platform/d3d9/recording/recordingresources.h"

#include <algorithm>
#include <bit>
#include <cstring>

using recording_detail::Resource;
using recording_detail::Surface;

namespace
{
// Render states are stored as DWORDs, so a float default is kept as its bit pattern and not as a
// converted number: 1.0f becomes 0x3F800000, where a plain cast would store 1. bit_cast also works
// in a constexpr function, which a cast through a pointer would not.
constexpr DWORD FloatBits(float value)
{
    return std::bit_cast<DWORD>(value);
}

// The empty braces zero the twelve elements off the diagonal, so setting the four diagonal ones is
// enough.
D3DMATRIX Identity()
{
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Accepts the view, projection and eight texture matrices, plus the 256 world matrices that the
// API numbers from 256 (D3DTS_WORLD is 256, and world matrix 3 is 259). The setter, getter and
// multiply methods share this test, so a transform that can be stored can also be read back.
bool ValidTransform(D3DTRANSFORMSTATETYPE state)
{
    const DWORD s = state;
    return s == D3DTS_VIEW || s == D3DTS_PROJECTION || (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) ||
           (s >= 256 && s < 512);
}

// Maps a vertex element type to the capability bit an adapter must report before it may be used. A
// result of 0 means that no bit is needed, as for the plain float types, and
// CreateVertexDeclaration then skips its capability test.
DWORD DeclTypeCap(BYTE type)
{
    switch (type)
    {
    case D3DDECLTYPE_UBYTE4:
        return D3DDTCAPS_UBYTE4;
    case D3DDECLTYPE_UBYTE4N:
        return D3DDTCAPS_UBYTE4N;
    case D3DDECLTYPE_SHORT2N:
        return D3DDTCAPS_SHORT2N;
    case D3DDECLTYPE_SHORT4N:
        return D3DDTCAPS_SHORT4N;
    case D3DDECLTYPE_USHORT2N:
        return D3DDTCAPS_USHORT2N;
    case D3DDECLTYPE_USHORT4N:
        return D3DDTCAPS_USHORT4N;
    case D3DDECLTYPE_UDEC3:
        return D3DDTCAPS_UDEC3;
    case D3DDECLTYPE_DEC3N:
        return D3DDTCAPS_DEC3N;
    case D3DDECLTYPE_FLOAT16_2:
        return D3DDTCAPS_FLOAT16_2;
    case D3DDECLTYPE_FLOAT16_4:
        return D3DDTCAPS_FLOAT16_4;
    default:
        return 0;
    }
}

// Yields null both for a null pointer and for a surface implemented by another class. Callers can
// therefore cast first and reject bad arguments with one null test, but where null is a legal
// argument they must look at the original pointer too.
Surface* AsSurface(IDirect3DSurface9* surface)
{
    return dynamic_cast<Surface*>(surface);
}

// Fills the part of a rectangle inside a surface's memory with one texel value of its format.
void FillRect(Surface* surface, const RECT& rect, const BYTE* texel, UINT bytes)
{
    recording_detail::Level& level = surface->Memory();
    // Clipping here lets callers pass a rectangle that reaches over the edge. On a 640x480 level,
    // {-5, 10, 700, 500} becomes {0, 10, 640, 480}. A rectangle wholly outside comes out with
    // right below left or bottom below top.
    const RECT inside = {std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
                         std::min<LONG>(rect.right, LONG(level.width)),
                         std::min<LONG>(rect.bottom, LONG(level.height))};
    FillTexelRect(level.bytes.data(), level.pitch, inside, texel, bytes);
}
} // namespace

// ---- documented default state ------------------------------------------------------------------------

DWORD DefaultRenderState(D3DRENDERSTATETYPE state, bool autoDepthStencil)
{
    // ApplyDefaultState calls this for each index below D3DRS_COUNT, including numbers that name
    // no render state. Those fall to the default label, so the whole array gets a defined value.
    // Whether depth testing starts enabled depends on the device having been created with an
    // automatic depth buffer.
    switch (state)
    {
    case D3DRS_ZENABLE:
        return autoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    case D3DRS_FILLMODE:
        return D3DFILL_SOLID;
    case D3DRS_SHADEMODE:
        return D3DSHADE_GOURAUD;
    case D3DRS_ZWRITEENABLE:
    case D3DRS_LASTPIXEL:
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_MULTISAMPLEANTIALIAS:
        return TRUE;
    case D3DRS_SRCBLEND:
    case D3DRS_SRCBLENDALPHA:
        return D3DBLEND_ONE;
    case D3DRS_DESTBLEND:
    case D3DRS_DESTBLENDALPHA:
        return D3DBLEND_ZERO;
    case D3DRS_CULLMODE:
        return D3DCULL_CCW;
    case D3DRS_ZFUNC:
        return D3DCMP_LESSEQUAL;
    case D3DRS_ALPHAFUNC:
    case D3DRS_STENCILFUNC:
    case D3DRS_CCW_STENCILFUNC:
        return D3DCMP_ALWAYS;
    // These states hold floats inside DWORDs, so their defaults are bit patterns. Returning a
    // plain 1 here would read back as a tiny denormal number.
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY:
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSCALE_A:
    case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL:
    case D3DRS_ADAPTIVETESS_Z:
        return FloatBits(1.0f);
    case D3DRS_POINTSIZE_MAX:
        return FloatBits(64.0f);
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
        return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_MULTISAMPLEMASK:
    case D3DRS_BLENDFACTOR:
        return 0xFFFFFFFFu;
    case D3DRS_DIFFUSEMATERIALSOURCE:
        return D3DMCS_COLOR1;
    case D3DRS_SPECULARMATERIALSOURCE:
        return D3DMCS_COLOR2;
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
        return 0x0F;
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA:
        return D3DBLENDOP_ADD;
    case D3DRS_POSITIONDEGREE:
        return D3DDEGREE_CUBIC;
    case D3DRS_NORMALDEGREE:
        return D3DDEGREE_LINEAR;
    default:
        return 0; // FALSE, zero colours, D3DFOG_NONE, D3DMCS_MATERIAL, 0.0f
    }
}

// Stage 0 starts by modulating and the later stages start disabled, so by default the
// fixed-function cascade ends after the first stage. The texture coordinate index defaults to the
// stage's own number: stage 3 reads coordinate set 3.
DWORD DefaultTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type)
{
    switch (type)
    {
    case D3DTSS_COLOROP:
        return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    case D3DTSS_ALPHAOP:
        return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1:
        return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_RESULTARG:
        return D3DTA_CURRENT;
    case D3DTSS_TEXCOORDINDEX:
        return stage;
    default:
        return 0;
    }
}

// The default does not depend on the sampler number, so one call per state type would give the
// same answer for each sampler. States that are not listed, the mip filter among them, start at 0,
// which for that filter is D3DTEXF_NONE.
DWORD DefaultSamplerState(D3DSAMPLERSTATETYPE type)
{
    switch (type)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW:
        return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER:
        return D3DTEXF_POINT;
    case D3DSAMP_MAXANISOTROPY:
        return 1;
    default:
        return 0;
    }
}

// A transform that has not been set is absent from the map and reads as identity, so clearing the
// map is all a reset has to do. The lookup uses find, which leaves the map unchanged and lets the
// method be const.
D3DMATRIX RecordingState::Transform(D3DTRANSFORMSTATETYPE type) const
{
    const auto it = transforms.find(type);
    return it == transforms.end() ? Identity() : it->second;
}

// Returns null when the pointer is null or the device is of another class, so the result has to be
// tested before the records are read.
RecordingDevice* AsRecordingDevice(IDirect3DDevice9* device)
{
    return dynamic_cast<RecordingDevice*>(device);
}

// ---- lifetime ------------------------------------------------------------------------------------------

RecordingDevice::RecordingDevice(RecordingDirect3D* d3d, UINT adapter, HWND window, DWORD behaviorFlags,
                                 const D3DPRESENT_PARAMETERS& parameters)
    : d3d_(d3d), adapterInfo_(d3d->Adapter(adapter)), adapter_(adapter), window_(window),
      behaviorFlags_(behaviorFlags), presentParameters_(parameters)
{
    // The device keeps its parent alive through this reference. Release gives it back when the
    // last outside reference to the device goes.
    d3d_->AddRef();
    for (UINT i = 0; i < 256; ++i)
    {
        // Multiplying by 257 spreads 0..255 evenly over the full 16-bit range: 0 gives 0, 128
        // gives 32896 and 255 gives 65535. This identity ramp is written only here, so a ramp set
        // by the caller survives Reset.
        const WORD value = WORD(i * 257);
        state.gammaRamp.red[i] = state.gammaRamp.green[i] = state.gammaRamp.blue[i] = value;
    }
    // The surfaces must exist before the default state is applied, because ApplyDefaultState binds
    // backBuffer_ and autoDepthStencil_ as the current targets.
    CreateImplicitSurfaces();
    ApplyDefaultState();
}

RecordingDevice::~RecordingDevice() = default;

ULONG RecordingDevice::AddRef()
{
    return ++refs_;
}

// Counts the references held by the code using the device; internalRefs_ is a separate count. When
// the outside count reaches zero the device lets go of its bindings, its own surfaces and its
// parent, but the object itself is deleted only once the internal count is zero as well.
ULONG RecordingDevice::Release()
{
    // The object can outlive its last outside reference while internal ones remain. A further
    // Release then returns 0 and does not run the teardown a second time.
    if (refs_ == 0)
        return 0;
    if (--refs_ > 0)
        return refs_;
    // The code let go of the device: drop what the device itself holds, as destroying it would. Objects the
    // code still references stay alive (and show as leaks).
    InternalAddRef(); // keeps this alive until the end of the call
    // Bindings go first, then the device's own surfaces, the same order that Reset uses. The back
    // buffer is normally bound as render target 0, so its binding ends before the device gives up
    // ownership.
    UnbindAll();
    DestroyImplicitSurfaces();
    RecordingDirect3D* d3d = d3d_;
    // The member is cleared before the parent is released, so no path can reach the parent through
    // d3d_ afterwards. Injected and GetDirect3D test for this null.
    d3d_ = nullptr;
    if (d3d)
        d3d->Release();
    // Pairs with the InternalAddRef above and may delete this object. No member may be touched
    // after it, which is why the method returns a constant.
    InternalRelease();
    return 0;
}

// The test keeps the unsigned-style count from stepping below zero. The delete check runs in
// either case, so the caller must treat the device as possibly gone when this returns.
void RecordingDevice::InternalRelease()
{
    if (internalRefs_ > 0)
        --internalRefs_;
    MaybeDelete();
}

// Both counts have to be zero. With only one of them tested, either the code using the device or
// an object that still holds an internal reference would be left with a dangling device pointer.
void RecordingDevice::MaybeDelete()
{
    if (refs_ == 0 && internalRefs_ == 0)
        delete this;
}

// The list holds plain pointers and takes no reference, so a resource has to be unregistered
// before its memory goes away. LiveResourceCount and Reset walk this list and read through each
// pointer.
void RecordingDevice::Register(Resource* resource)
{
    resources_.push_back(resource);
}

// Erases each entry equal to the pointer and keeps the order of the rest. A pointer that is not in
// the list changes nothing.
void RecordingDevice::Unregister(Resource* resource)
{
    resources_.erase(std::remove(resources_.begin(), resources_.end(), resource), resources_.end());
}

// Logs one call and hands the result straight back, so each exit can be written as a single return
// statement. The method name is kept as a pointer and not copied; it must outlive the log, and the
// callers here pass string literals.
HRESULT RecordingDevice::Record(const char* method, HRESULT result)
{
    calls.push_back({method, result});
    return result;
}

// Asks the parent whether a result was queued for this method, and fills `result` when there is
// one. After the teardown in Release d3d_ is null, and the answer is then false.
bool RecordingDevice::Injected(const char* method, HRESULT& result)
{
    return d3d_ && d3d_->TakeInjected(method, result);
}

const RecordingAdapter& RecordingDevice::AdapterInfo() const
{
    return adapterInfo_;
}

// Counts objects with at least one outside reference. An object that only a device binding keeps
// alive has refs at 0 and is not counted, and neither are the implicit surfaces, which are created
// with refs set to 0.
size_t RecordingDevice::LiveResourceCount() const
{
    return size_t(std::count_if(resources_.begin(), resources_.end(), [](const Resource* r) { return r->refs > 0; }));
}

// Leaves out state objects, since the pool has no meaning for them. The filter is the same one
// Reset uses, so a nonzero count for D3DPOOL_DEFAULT means that Reset would be refused.
size_t RecordingDevice::LiveResourceCount(D3DPOOL pool) const
{
    return size_t(std::count_if(resources_.begin(), resources_.end(), [pool](const Resource* r) {
        return r->refs > 0 && !r->stateObject && r->pool == pool;
    }));
}

// Draw records store this text and not the shader pointer, so they stay readable after the shader
// is released. The literal "(none)" marks a draw made with no vertex shader bound.
std::string RecordingDevice::ShaderName(IDirect3DVertexShader9* shader)
{
    return shader ? shader->GetName() : "(none)";
}

std::string RecordingDevice::ShaderName(IDirect3DPixelShader9* shader)
{
    return shader ? shader->GetName() : "(none)";
}

// Empties the logs and the counters but leaves `state` and the bindings alone. A caller can set up
// a scene, clear the records and then look only at what the next frame does.
void RecordingDevice::ClearRecords()
{
    calls.clear();
    renderStateWrites.clear();
    textureStageStateWrites.clear();
    samplerStateWrites.clear();
    textureWrites.clear();
    constantWrites.clear();
    transformWrites.clear();
    draws.clear();
    clears.clear();
    locks.clear();
    resets.clear();
    beginSceneCount = endSceneCount = presentCount = 0;
}

// Compares the text and not the pointers, because equal literals in different source files need
// not share an address. Failed and injected calls count too, as they are logged in the same list.
size_t RecordingDevice::CountCalls(const char* method) const
{
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [method](const CallRecord& c) { return std::strcmp(c.method, method) == 0; }));
}

// Returns the values in the order they were written, repeats included, so setting a state to 1, 0
// and 1 gives three entries. Refused writes are missing, since SetRenderState logs the value only
// after its range check.
std::vector<DWORD> RecordingDevice::WritesOf(D3DRENDERSTATETYPE renderState) const
{
    std::vector<DWORD> values;
    for (const RenderStateWrite& w : renderStateWrites)
        if (w.state == renderState)
            values.push_back(w.value);
    return values;
}

// Changes one binding slot and moves the device's bind reference with it. The new object is
// referenced before the old one is released, and the slot already holds the new pointer when
// BindRelease runs, so an old object destroyed there is no longer reachable through the state.
// Callers must pass an object of this backend or null, which CHECK_OWN ensures for caller-supplied
// pointers.
template <typename T> void RecordingDevice::Bind(T*& slot, T* object)
{
    if (slot == object)
        return;
    if (object)
        Resource::From(object)->BindAddRef();
    T* old = slot;
    slot = object;
    if (old)
        Resource::From(old)->BindRelease();
}

// Drops each bind reference the device holds. Null has no type from which the template could
// deduce T, hence the casts. Running it twice is harmless, because Bind returns at once when the
// slot is already null.
void RecordingDevice::UnbindAll()
{
    for (auto& texture : state.textures)
        Bind(texture, static_cast<IDirect3DBaseTexture9*>(nullptr));
    for (auto& stream : state.streams)
    {
        Bind(stream.buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
        // Offset and stride describe the buffer that was just removed. Left behind, they would
        // show up in later draw records and in GetStreamSource next to a null buffer.
        stream.offset = stream.stride = 0;
    }
    Bind(state.indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    Bind(state.vertexDeclaration, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    Bind(state.vertexShader, static_cast<IDirect3DVertexShader9*>(nullptr));
    Bind(state.pixelShader, static_cast<IDirect3DPixelShader9*>(nullptr));
    for (auto& target : state.renderTargets)
        Bind(target, static_cast<IDirect3DSurface9*>(nullptr));
    Bind(state.depthStencil, static_cast<IDirect3DSurface9*>(nullptr));
}

// Builds the back buffer and, when asked for, the automatic depth buffer from presentParameters_.
// One surface stands for the whole swap chain, whatever the back buffer count. The method
// overwrites the two members, so on a reset DestroyImplicitSurfaces has to run first.
void RecordingDevice::CreateImplicitSurfaces()
{
    const D3DPRESENT_PARAMETERS& pp = presentParameters_;
    Surface* back = new Surface(this, pp.BackBufferWidth, pp.BackBufferHeight, pp.BackBufferFormat,
                                D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, pp.MultiSampleType, pp.MultiSampleQuality,
                                (pp.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0);
    // The device owns these surfaces and the code using it has not asked for them yet, so the
    // outside count starts at zero. At 1 they would be reported as leaks and would make each Reset
    // fail its default-pool check.
    back->refs = 0;
    back->deviceOwned = true;
    backBuffer_ = back;
    if (pp.EnableAutoDepthStencil)
    {
        // Depth surfaces have no lockable flag among the presentation parameters; the format alone
        // decides, and these two are the lockable ones.
        const bool lockable =
            pp.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE || pp.AutoDepthStencilFormat == D3DFMT_D32F_LOCKABLE;
        Surface* depth = new Surface(this, pp.BackBufferWidth, pp.BackBufferHeight, pp.AutoDepthStencilFormat,
                                     D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, pp.MultiSampleType,
                                     pp.MultiSampleQuality, lockable);
        depth->refs = 0;
        depth->deviceOwned = true;
        autoDepthStencil_ = depth;
    }
}

// Ends the device's ownership but does not delete directly: a surface that the code still
// references may have to live on. Clearing both pointers stops a later ApplyDefaultState from
// binding the old surfaces.
void RecordingDevice::DestroyImplicitSurfaces()
{
    if (backBuffer_)
        AsSurface(backBuffer_)->SetDeviceOwned(false);
    if (autoDepthStencil_)
        AsSurface(autoDepthStencil_)->SetDeviceOwned(false);
    backBuffer_ = autoDepthStencil_ = nullptr;
}

// Brings the whole device state to its documented start, both for a new device and after a reset.
// It expects presentParameters_ and the implicit surfaces to be current already. The gamma ramp is
// the one piece it leaves as it was.
void RecordingDevice::ApplyDefaultState()
{
    // Slots must be emptied through Bind and not overwritten, or the references they hold would be
    // lost.
    UnbindAll();
    const bool autoDepth = presentParameters_.EnableAutoDepthStencil != FALSE;
    for (UINT i = 0; i < D3DRS_COUNT; ++i)
        state.renderStates[i] = DefaultRenderState(D3DRENDERSTATETYPE(i), autoDepth);
    for (UINT stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
        for (UINT type = 0; type < D3DTSS_COUNT; ++type)
            state.textureStageStates[stage][type] = DefaultTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type));
    for (UINT sampler = 0; sampler < D3D_MAX_SAMPLERS; ++sampler)
        for (UINT type = 0; type < D3DSAMP_COUNT; ++type)
            state.samplerStates[sampler][type] = DefaultSamplerState(D3DSAMPLERSTATETYPE(type));
    // An empty map means identity for each transform, as RecordingState::Transform supplies it.
    state.transforms.clear();
    // Viewport and scissor both cover the full back buffer. They are written directly and not
    // through the setters, so the reset leaves no entries in the call log.
    state.viewport = {0, 0, presentParameters_.BackBufferWidth, presentParameters_.BackBufferHeight, 0.0f, 1.0f};
    state.scissor = {0, 0, LONG(presentParameters_.BackBufferWidth), LONG(presentParameters_.BackBufferHeight)};
    std::memset(state.vsConstantsF, 0, sizeof state.vsConstantsF);
    std::memset(state.vsConstantsI, 0, sizeof state.vsConstantsI);
    std::memset(state.vsConstantsB, 0, sizeof state.vsConstantsB);
    std::memset(state.psConstantsF, 0, sizeof state.psConstantsF);
    std::memset(state.psConstantsI, 0, sizeof state.psConstantsI);
    std::memset(state.psConstantsB, 0, sizeof state.psConstantsB);
    state.fvf = 0;
    state.material = {};
    state.lights.clear();
    state.lightEnabled.clear();
    std::memset(state.clipPlanes, 0, sizeof state.clipPlanes);
    // A mixed-mode device starts in hardware mode, because its creation flags do not contain the
    // software flag.
    state.softwareVertexProcessing = (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE;
    state.inScene = false;
    // Target 0 is bound after UnbindAll emptied the slots, and targets 1 to 3 stay null. Without
    // an automatic depth buffer autoDepthStencil_ is null, and the depth slot then stays empty as
    // well.
    Bind(state.renderTargets[0], backBuffer_);
    Bind(state.depthStencil, autoDepthStencil_);
}

// Checks that an object passed in belongs to this device (and this backend).
#define CHECK_OWN(object)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if (object)                                                                                          \
        {                                                                                                    \
            Resource* owned_ = Resource::From(object);                                                       \
            if (!owned_ || owned_->device != this)                                                           \
                return Record(method, D3DERR_INVALIDCALL);                                                   \
        }                                                                                                    \
    } while (0)

// Opens a method that may be made to fail on demand. It defines `method`, which Record and
// CHECK_OWN use further down, so it has to come before them. A queued result returns before the
// body runs: the state is unchanged and output arguments are not written, yet the call is still
// logged with that result.
#define INJECTABLE(name)                                                                                     \
    static constexpr const char* method = name;                                                              \
    do                                                                                                       \
    {                                                                                                        \
        HRESULT injected_;                                                                                   \
        if (Injected(method, injected_))                                                                     \
            return Record(method, injected_);                                                                \
    } while (0)

// ---- device-wide -----------------------------------------------------------------------------------------

HRESULT RecordingDevice::TestCooperativeLevel()
{
    // Without a queued result the device reports that it is ready. A lost device is simulated by
    // queueing codes such as D3DERR_DEVICELOST under this name.
    INJECTABLE("TestCooperativeLevel");
    return Record(method, D3D_OK);
}

// Returns a size and not an HRESULT, so there is no failure to inject; the call is logged directly
// as a success. The figure is the adapter's fixed value and does not shrink as resources are
// created.
UINT RecordingDevice::GetAvailableTextureMem()
{
    calls.push_back({"GetAvailableTextureMem", D3D_OK});
    return adapterInfo_.availableTextureMem;
}

// Has no effect on the resources: there is no separate video memory from which managed copies
// could be dropped.
HRESULT RecordingDevice::EvictManagedResources()
{
    INJECTABLE("EvictManagedResources");
    return Record(method, D3D_OK);
}

// Adds a reference for the caller, who must release it. After the device's own teardown d3d_ is
// null, and the call is then refused.
HRESULT RecordingDevice::GetDirect3D(IDirect3D9** direct3d)
{
    static constexpr const char* method = "GetDirect3D";
    if (!direct3d || !d3d_)
        return Record(method, D3DERR_INVALIDCALL);
    d3d_->AddRef();
    *direct3d = d3d_;
    return Record(method, D3D_OK);
}

// The capabilities come from the adapter description, but the ordinal is replaced with the number
// this device was created with, so one description can serve under several adapter numbers.
HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    INJECTABLE("GetDeviceCaps");
    if (!caps)
        return Record(method, D3DERR_INVALIDCALL);
    *caps = adapterInfo_.caps;
    caps->AdapterOrdinal = adapter_;
    return Record(method, D3D_OK);
}

// In a window the desktop's mode applies, whatever the back buffer size. In full screen the mode
// follows the presentation parameters, so after a Reset to 800x600 it reports 800x600. Only swap
// chain 0 exists.
HRESULT RecordingDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    INJECTABLE("GetDisplayMode");
    if (swapChain != 0 || !mode)
        return Record(method, D3DERR_INVALIDCALL);
    if (presentParameters_.Windowed)
        *mode = adapterInfo_.desktopMode;
    else
        *mode = {presentParameters_.BackBufferWidth, presentParameters_.BackBufferHeight,
                 presentParameters_.FullScreen_RefreshRateInHz, presentParameters_.BackBufferFormat};
    return Record(method, D3D_OK);
}

// Reports the arguments of the creation call; the device type is fixed as hardware. Reset does not
// touch these values.
HRESULT RecordingDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    static constexpr const char* method = "GetCreationParameters";
    if (!parameters)
        return Record(method, D3DERR_INVALIDCALL);
    *parameters = {adapter_, D3DDEVTYPE_HAL, window_, behaviorFlags_};
    return Record(method, D3D_OK);
}

// Checks everything first and changes the device only once nothing can be refused any more, so a
// failed reset leaves state, surfaces and the caller's structure as they were. On success the
// surfaces are rebuilt from the new parameters and the state returns to its defaults.
HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    INJECTABLE("Reset");
    if (!parameters)
        return Record(method, D3DERR_INVALIDCALL);
    // As on the device API: every default-pool object the code holds must be gone before a reset.
    for (const Resource* r : resources_)
        if (r->refs > 0 && !r->stateObject && r->pool == D3DPOOL_DEFAULT)
            return Record(method, D3DERR_INVALIDCALL);
    // Validation works on a copy, and the caller's structure is written only after it succeeds.
    // The caller then sees the same values the device uses.
    D3DPRESENT_PARAMETERS checked = *parameters;
    const HRESULT valid = recording_detail::ValidatePresentation(adapterInfo_, checked);
    if (valid != D3D_OK)
        return Record(method, valid);
    *parameters = checked;
    presentParameters_ = checked;
    // The order matters: the old surfaces are unbound, then given up, then replaced, and only then
    // can the defaults bind the new ones. presentParameters_ is already updated, because both
    // creating the surfaces and setting the viewport read it.
    UnbindAll();
    DestroyImplicitSurfaces();
    CreateImplicitSurfaces();
    ApplyDefaultState();
    resets.push_back(checked);
    return Record(method, D3D_OK);
}

// Counts the frame and ignores the rectangles, the window and the dirty region. Pixels are not
// moved, so the back buffer keeps its contents, and GetFrontBufferData relies on that.
HRESULT RecordingDevice::Present(const RECT*, const RECT*, HWND, const RGNDATA*)
{
    INJECTABLE("Present");
    ++presentCount;
    return Record(method, D3D_OK);
}

// A back buffer count of 0 is treated as 1. With a count of 2, indices 0 and 1 are both accepted
// and give the same surface, as the device has a single one. The caller receives a reference and
// must release it before the next Reset.
HRESULT RecordingDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface)
{
    INJECTABLE("GetBackBuffer");
    if (!surface || swapChain != 0 || backBuffer >= std::max(1u, presentParameters_.BackBufferCount) || !backBuffer_)
        return Record(method, D3DERR_INVALIDCALL);
    backBuffer_->AddRef();
    *surface = backBuffer_;
    return Record(method, D3D_OK);
}

// The API gives these two methods no result, so a null ramp is ignored without an error and the
// call is still logged. Swap chain and flags are not looked at.
void RecordingDevice::SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* ramp)
{
    if (ramp)
        state.gammaRamp = *ramp;
    calls.push_back({"SetGammaRamp", D3D_OK});
}

void RecordingDevice::GetGammaRamp(UINT, D3DGAMMARAMP* ramp)
{
    if (ramp)
        *ramp = state.gammaRamp;
    calls.push_back({"GetGammaRamp", D3D_OK});
}

// ---- resource creation -----------------------------------------------------------------------------------

namespace
{
// A format must pass two tests: its texel layout must be known to the format helpers, which the
// memory copies depend on, and the adapter must list it. Depth usage looks in the depth list;
// anything else, render targets included, looks in the texture list.
bool TextureFormatAllowed(const RecordingAdapter& info, D3DFORMAT format, DWORD usage)
{
    if (!IsKnownTexelFormat(format))
        return false;
    const auto& list = (usage & D3DUSAGE_DEPTHSTENCIL) ? info.depthFormats : info.textureFormats;
    return std::find(list.begin(), list.end(), format) != list.end();
}

// The checks every texture kind shares; levels 0 becomes the full chain.
HRESULT CheckTexture(const RecordingAdapter& info, UINT width, UINT height, UINT depth, UINT& levels, DWORD usage,
                     D3DFORMAT format, D3DPOOL pool, const void* out, HANDLE* sharedHandle)
{
    // Shared handles are refused for each kind of texture. The pool test relies on D3DPOOL_SCRATCH
    // having the highest value of the pool enumeration.
    if (!out || sharedHandle || width == 0 || height == 0 || depth == 0 || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (width > info.caps.MaxTextureWidth || height > info.caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    // Targets can live only in the default pool, which is also why they are lost on a reset. The
    // next test refuses dynamic managed textures, a combination the API forbids.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    if (!TextureFormatAllowed(info, format, usage))
        return D3DERR_INVALIDCALL;
    // The level count is passed by reference, so the caller's own variable holds the final number
    // when it builds the texture. With automatic mipmaps the requested count is replaced by 1,
    // since the application sees just the top level; otherwise a request above the full chain is
    // refused.
    const UINT full = FullMipLevelCount(width, height, depth);
    if (usage & D3DUSAGE_AUTOGENMIPMAP)
        levels = 1;
    else if (levels == 0)
        levels = full;
    else if (levels > full)
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}
} // namespace

// The output pointer is cleared before the checks, so after a refused call the caller holds null
// and not a stale pointer. CheckTexture receives the same pointer as `out` and refuses null, which
// makes the later write through it valid.
HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    INJECTABLE("CreateTexture");
    if (texture)
        *texture = nullptr;
    // A flat texture passes a depth of 1, which satisfies the test for zero and leaves the length
    // of the mip chain to width and height.
    const HRESULT checked =
        CheckTexture(adapterInfo_, width, height, 1, levels, usage, format, pool, texture, sharedHandle);
    if (checked != D3D_OK)
        return Record(method, checked);
    *texture = new recording_detail::Texture(this, width, height, levels, usage, format, pool);
    return Record(method, D3D_OK);
}

// Tests what is particular to volumes first, namely support, depth limit and usage, and leaves the
// rest to CheckTexture. A volume cannot serve as a render target or depth buffer, so those usage
// bits are refused here.
HRESULT RecordingDevice::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture,
                                             HANDLE* sharedHandle)
{
    INJECTABLE("CreateVolumeTexture");
    if (volumeTexture)
        *volumeTexture = nullptr;
    if (!(adapterInfo_.caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) || depth > adapterInfo_.caps.MaxVolumeExtent ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return Record(method, D3DERR_INVALIDCALL);
    const HRESULT checked =
        CheckTexture(adapterInfo_, width, height, depth, levels, usage, format, pool, volumeTexture, sharedHandle);
    if (checked != D3D_OK)
        return Record(method, checked);
    *volumeTexture = new recording_detail::VolumeTexture(this, width, height, depth, levels, usage, format, pool);
    return Record(method, D3D_OK);
}

// The edge length stands for both width and height in the shared checks, so faces are square by
// construction and one value is tested against both size limits.
HRESULT RecordingDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle)
{
    INJECTABLE("CreateCubeTexture");
    if (cubeTexture)
        *cubeTexture = nullptr;
    if (!(adapterInfo_.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
        return Record(method, D3DERR_INVALIDCALL);
    const HRESULT checked =
        CheckTexture(adapterInfo_, edgeLength, edgeLength, 1, levels, usage, format, pool, cubeTexture, sharedHandle);
    if (checked != D3D_OK)
        return Record(method, checked);
    *cubeTexture = new recording_detail::CubeTexture(this, edgeLength, levels, usage, format, pool);
    return Record(method, D3D_OK);
}

// The vertex format code is stored with the buffer and not checked against the length. Null
// output, shared handles, zero length, dynamic managed buffers and target usage bits are all
// refused together.
HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle)
{
    INJECTABLE("CreateVertexBuffer");
    if (vertexBuffer)
        *vertexBuffer = nullptr;
    if (!vertexBuffer || sharedHandle || length == 0 || pool > D3DPOOL_SCRATCH ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return Record(method, D3DERR_INVALIDCALL);
    *vertexBuffer = new recording_detail::VertexBuffer(this, length, usage, fvf, pool);
    return Record(method, D3D_OK);
}

// Accepting just the 16-bit format is what lets the draw methods compute index offsets as two
// bytes each without looking at the buffer's format. Allowing 32-bit indices would mean changing
// those places as well.
HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle)
{
    INJECTABLE("CreateIndexBuffer");
    if (indexBuffer)
        *indexBuffer = nullptr;
    // 16-bit indices only: the renderer never uses 32-bit ones.
    if (!indexBuffer || sharedHandle || length == 0 || format != D3DFMT_INDEX16 || pool > D3DPOOL_SCRATCH ||
        ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return Record(method, D3DERR_INVALIDCALL);
    *indexBuffer = new recording_detail::IndexBuffer(this, length, usage, format, pool);
    return Record(method, D3D_OK);
}

// The surface goes into the default pool, so it counts against Reset while the code holds it.
// Compressed formats are refused even when the adapter lists them for textures, because single
// texels in them cannot be written.
HRESULT RecordingDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                            DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                            HANDLE* sharedHandle)
{
    INJECTABLE("CreateRenderTarget");
    if (surface)
        *surface = nullptr;
    if (!surface || sharedHandle || width == 0 || height == 0 ||
        !TextureFormatAllowed(adapterInfo_, format, D3DUSAGE_RENDERTARGET) || IsCompressedFormat(format))
        return Record(method, D3DERR_INVALIDCALL);
    *surface = new Surface(this, width, height, format, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample,
                           multisampleQuality, lockable != FALSE);
    return Record(method, D3D_OK);
}

// The discard argument is accepted and ignored, so the contents stay after a surface is unbound.
HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL,
                                                   IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    INJECTABLE("CreateDepthStencilSurface");
    if (surface)
        *surface = nullptr;
    if (!surface || sharedHandle || width == 0 || height == 0 ||
        !TextureFormatAllowed(adapterInfo_, format, D3DUSAGE_DEPTHSTENCIL))
        return Record(method, D3DERR_INVALIDCALL);
    // The same rule as for the automatic depth buffer: the format decides whether the surface can
    // be locked.
    const bool lockable = format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D32F_LOCKABLE;
    *surface = new Surface(this, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample,
                           multisampleQuality, lockable);
    return Record(method, D3D_OK);
}

// These surfaces can be locked whatever their format and are not limited to the adapter's format
// lists; a known, non-depth texel format is enough. The managed pool is refused, while system
// memory is the pool that GetRenderTargetData and GetFrontBufferData demand for their
// destinations.
HRESULT RecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                     IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    INJECTABLE("CreateOffscreenPlainSurface");
    if (surface)
        *surface = nullptr;
    if (!surface || sharedHandle || width == 0 || height == 0 || pool == D3DPOOL_MANAGED ||
        pool > D3DPOOL_SCRATCH || !IsKnownTexelFormat(format) || IsDepthStencilFormat(format))
        return Record(method, D3DERR_INVALIDCALL);
    *surface = new Surface(this, width, height, format, 0, pool, D3DMULTISAMPLE_NONE, 0, true);
    return Record(method, D3D_OK);
}

// ---- copies between resources ----------------------------------------------------------------------------

namespace
{
// Null when the texture is of another kind or from another implementation, so TextureFaces can try
// the three kinds one after another.
template <typename T> recording_detail::TextureBase<T>* AsTextureBase(IDirect3DBaseTexture9* texture)
{
    return dynamic_cast<recording_detail::TextureBase<T>*>(texture);
}

// Level storage of any texture kind (null for another backend's object).
std::vector<std::vector<recording_detail::Level>>* TextureFaces(IDirect3DBaseTexture9* texture, D3DFORMAT& format,
                                                               D3DPOOL& pool)
{
    // The comma expression fills the two output arguments and then yields the address of the
    // storage. They are written only on a match, so a caller must check for null before using
    // them. The outer vector holds the faces and the inner one the levels of a face.
    if (auto* t = AsTextureBase<IDirect3DTexture9>(texture))
        return format = t->format, pool = t->pool, &t->faces;
    if (auto* t = AsTextureBase<IDirect3DCubeTexture9>(texture))
        return format = t->format, pool = t->pool, &t->faces;
    if (auto* t = AsTextureBase<IDirect3DVolumeTexture9>(texture))
        return format = t->format, pool = t->pool, &t->faces;
    return nullptr;
}

// Requires a non-empty rectangle wholly inside the level. The signs are tested first, and right
// and bottom lie above left and top, so the casts to unsigned cannot turn a negative edge into a
// large number. On a 64x64 level, {0, 0, 64, 64} passes and {0, 0, 65, 64} does not.
bool ValidRect(const RECT& rect, const recording_detail::Level& level)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           UINT(rect.right) <= level.width && UINT(rect.bottom) <= level.height;
}

RECT WholeRect(const recording_detail::Level& level)
{
    return {0, 0, LONG(level.width), LONG(level.height)};
}
} // namespace

// Copies level storage from a system-memory texture to a default-pool texture of the same kind,
// format and face count. Dirty regions are not tracked, so whole levels are copied each time.
HRESULT RecordingDevice::UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destTexture)
{
    INJECTABLE("UpdateTexture");
    CHECK_OWN(sourceTexture);
    CHECK_OWN(destTexture);
    D3DFORMAT sourceFormat{}, destFormat{};
    D3DPOOL sourcePool{}, destPool{};
    auto* source = sourceTexture ? TextureFaces(sourceTexture, sourceFormat, sourcePool) : nullptr;
    auto* dest = destTexture ? TextureFaces(destTexture, destFormat, destPool) : nullptr;
    // The null tests come first because GetType is called through the original pointers later in
    // the same condition. Pools are compared exactly: the source must be in system memory and the
    // destination in the default pool.
    if (!source || !dest || sourceTexture->GetType() != destTexture->GetType() || sourceFormat != destFormat ||
        sourcePool != D3DPOOL_SYSTEMMEM || destPool != D3DPOOL_DEFAULT || source->size() != dest->size())
        return Record(method, D3DERR_INVALIDCALL);
    // The destination's levels must match the source's from the top.
    for (size_t face = 0; face < dest->size(); ++face)
    {
        // The destination may have fewer levels than the source but not more. A source with 9
        // levels can fill a destination with 1, which then receives the top level.
        if ((*dest)[face].size() > (*source)[face].size())
            return Record(method, D3DERR_INVALIDCALL);
        for (size_t level = 0; level < (*dest)[face].size(); ++level)
        {
            if ((*dest)[face][level].bytes.size() != (*source)[face][level].bytes.size())
                return Record(method, D3DERR_INVALIDCALL);
            (*dest)[face][level].bytes = (*source)[face][level].bytes;
        }
    }
    return Record(method, D3D_OK);
}

// Reads a render target back into system memory. Format and size have to match exactly and the
// source must not be multisampled, so no conversion or scaling is needed.
HRESULT RecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    INJECTABLE("GetRenderTargetData");
    CHECK_OWN(renderTarget);
    CHECK_OWN(destSurface);
    Surface* source = AsSurface(renderTarget);
    Surface* dest = AsSurface(destSurface);
    if (!source || !dest || !(source->usage & D3DUSAGE_RENDERTARGET) || source->multiSample != D3DMULTISAMPLE_NONE ||
        dest->pool != D3DPOOL_SYSTEMMEM || source->format != dest->format ||
        source->Memory().width != dest->Memory().width || source->Memory().height != dest->Memory().height)
        return Record(method, D3DERR_INVALIDCALL);
    // With format, width and height equal, the whole byte array can be assigned in one step, row
    // padding included.
    dest->Memory().bytes = source->Memory().bytes;
    return Record(method, D3D_OK);
}

// Serves as the screenshot path: it reads the back buffer, whose contents Present leaves in place.
// The destination has to be 32-bit ARGB in system memory, so the source is first decoded from its
// own format.
HRESULT RecordingDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface)
{
    INJECTABLE("GetFrontBufferData");
    CHECK_OWN(destSurface);
    Surface* dest = AsSurface(destSurface);
    Surface* source = AsSurface(backBuffer_);
    if (swapChain != 0 || !dest || !source || dest->pool != D3DPOOL_SYSTEMMEM || dest->format != D3DFMT_A8R8G8B8)
        return Record(method, D3DERR_INVALIDCALL);
    // The last frame is whatever the back buffer holds; copied into the top-left corner.
    const recording_detail::Level& from = source->Memory();
    recording_detail::Level& to = dest->Memory();
    // The decoded image is packed, with `width` texels to a row, while the destination rows are
    // `pitch` bytes apart. That is why the copy below goes row by row with two different strides.
    std::vector<uint32_t> texels(size_t(from.width) * from.height);
    if (!DecodeToARGB(source->format, from.bytes.data(), INT(from.pitch), from.width, from.height, texels.data()))
        return Record(method, D3DERR_INVALIDCALL);
    // Copies the overlap of the two sizes. A 640x480 back buffer in an 800x600 surface fills 480
    // rows of 640 * 4 = 2560 bytes and leaves the remaining texels as they were.
    const UINT w = std::min(from.width, to.width), h = std::min(from.height, to.height);
    for (UINT y = 0; y < h; ++y)
        std::memcpy(to.bytes.data() + size_t(y) * to.pitch, texels.data() + size_t(y) * from.width, size_t(w) * 4);
    return Record(method, D3D_OK);
}

// Copies or scales between two default-pool surfaces. Depth surfaces are copied whole; for colour
// there is a direct path between the 32-bit RGB formats and a general one that decodes and
// re-encodes. Arguments are checked in full even when texel copying is switched off, so the result
// code does not depend on that switch.
HRESULT RecordingDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                                     IDirect3DSurface9* destSurface, const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    INJECTABLE("StretchRect");
    CHECK_OWN(sourceSurface);
    CHECK_OWN(destSurface);
    Surface* source = AsSurface(sourceSurface);
    Surface* dest = AsSurface(destSurface);
    // A surface cannot be stretched onto itself, since the loops would read texels they had
    // already overwritten. The filter test admits none, point and linear, which are the three
    // lowest values of the enumeration.
    if (!source || !dest || source == dest || source->pool != D3DPOOL_DEFAULT || dest->pool != D3DPOOL_DEFAULT ||
        filter > D3DTEXF_LINEAR)
        return Record(method, D3DERR_INVALIDCALL);
    recording_detail::Level& from = source->Memory();
    recording_detail::Level& to = dest->Memory();
    const RECT s = sourceRect ? *sourceRect : WholeRect(from);
    const RECT d = destRect ? *destRect : WholeRect(to);
    if (!ValidRect(s, from) || !ValidRect(d, to))
        return Record(method, D3DERR_INVALIDCALL);
    if (IsDepthStencilFormat(source->format) || IsDepthStencilFormat(dest->format))
    {
        // Depth copies: whole surfaces of one format and size only.
        if (sourceRect || destRect || source->format != dest->format || from.bytes.size() != to.bytes.size())
            return Record(method, D3DERR_INVALIDCALL);
        to.bytes = from.bytes;
        return Record(method, D3D_OK);
    }
    // A destination that is a level of a texture must have render target usage; a standalone
    // surface needs no such flag. Compressed destinations are refused because the loops write one
    // texel at a time.
    if (IsCompressedFormat(dest->format) || (dest->IsTextureLevel() && !(dest->usage & D3DUSAGE_RENDERTARGET)))
        return Record(method, D3DERR_INVALIDCALL);
    // The switch sits after the checks, so turning it off skips the pixel work and keeps the
    // validation. Depth copies have already returned above and are made either way.
    if (!d3d_->copiesStretchedTexels)
        return Record(method, D3D_OK);
    const LONG dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // Nearest texel; the recording device does not filter. The source column of every destination column is
    // worked out once, not once per texel.
    std::vector<LONG> sourceColumns(size_t(std::max<LONG>(dw, 0)));
    // Adding half the source width picks a texel near the middle of the range that a destination
    // column covers. Shrinking 4 columns to 2 takes (0 + 2) / 2 = 1 and (4 + 2) / 2 = 3; growing 2
    // to 4 takes 0, 0, 1, 1. The product is 64-bit so that large rectangles do not overflow. Rows
    // use the same formula.
    for (LONG x = 0; x < dw; ++x)
        sourceColumns[size_t(x)] = std::min(s.left + LONG((int64_t(x) * sw + sw / 2) / dw), s.right - 1);
    const auto sourceRow = [&](LONG y) { return std::min(s.top + LONG((int64_t(y) * sh + sh / 2) / dh), s.bottom - 1); };
    // 32-bit RGB to 32-bit RGB (the back buffer into a screen texture): the texels move without decoding, as
    // the decode and encode would leave them (an X source reads with an opaque alpha).
    const auto isRgb32 = [](D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; };
    if (isRgb32(source->format) && isRgb32(dest->format))
    {
        // An X source has no meaningful alpha byte, so it is forced to 0xFF. For an ARGB source
        // the mask is 0 and the OR leaves the texel as it is.
        const uint32_t opaque = source->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
        for (LONG y = 0; y < dh; ++y)
        {
            const BYTE* in = from.bytes.data() + size_t(sourceRow(y)) * from.pitch;
            BYTE* out = to.bytes.data() + size_t(d.top + y) * to.pitch + size_t(d.left) * 4;
            for (LONG x = 0; x < dw; ++x)
            {
                uint32_t argb;
                // memcpy moves the four bytes without assuming that the byte array is aligned for
                // uint32_t.
                std::memcpy(&argb, in + size_t(sourceColumns[size_t(x)]) * 4, 4);
                argb |= opaque;
                std::memcpy(out + size_t(x) * 4, &argb, 4);
            }
        }
        return Record(method, D3D_OK);
    }
    // The whole source is decoded, even for a small rectangle, so the row and column numbers
    // computed above index the packed array directly. A source format that cannot be decoded fails
    // here, before anything has been written.
    std::vector<uint32_t> texels(size_t(from.width) * from.height);
    if (!DecodeToARGB(source->format, from.bytes.data(), INT(from.pitch), from.width, from.height, texels.data()))
        return Record(method, D3DERR_INVALIDCALL);
    const UINT bytes = FormatBytesPerTexel(dest->format);
    for (LONG y = 0; y < dh; ++y)
    {
        const uint32_t* in = texels.data() + size_t(sourceRow(y)) * from.width;
        BYTE* out = to.bytes.data() + size_t(d.top + y) * to.pitch + size_t(d.left) * bytes;
        for (LONG x = 0; x < dw; ++x)
            WriteTexelARGB(dest->format, in[sourceColumns[size_t(x)]], out + size_t(x) * bytes);
    }
    return Record(method, D3D_OK);
}

// Fills a rectangle, or the whole surface when none is given. It encodes the colour once into the
// surface's format and repeats those bytes. Unlike Clear it ignores the viewport, and a rectangle
// that reaches outside the surface is refused and not clipped.
HRESULT RecordingDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    INJECTABLE("ColorFill");
    CHECK_OWN(surface);
    Surface* target = AsSurface(surface);
    if (!target || target->pool != D3DPOOL_DEFAULT || IsCompressedFormat(target->format) ||
        IsDepthStencilFormat(target->format))
        return Record(method, D3DERR_INVALIDCALL);
    const RECT r = rect ? *rect : WholeRect(target->Memory());
    // Sixteen bytes hold the widest texel, four 32-bit floats.
    BYTE texel[16];
    if (!ValidRect(r, target->Memory()) || !WriteTexelARGB(target->format, color, texel))
        return Record(method, D3DERR_INVALIDCALL);
    FillRect(target, r, texel, FormatBytesPerTexel(target->format));
    return Record(method, D3D_OK);
}

// ---- targets and frame -----------------------------------------------------------------------------------

HRESULT RecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* renderTarget)
{
    INJECTABLE("SetRenderTarget");
    CHECK_OWN(renderTarget);
    // The limit is the adapter's target count held between 1 and 4: a reported 0 still allows
    // target 0, and a reported 8 is cut to the four slots in the state. Target 0 cannot be
    // removed, while the others can be set to null.
    if (index >= std::min<DWORD>(4, std::max<DWORD>(1, adapterInfo_.caps.NumSimultaneousRTs)) ||
        (index == 0 && !renderTarget))
        return Record(method, D3DERR_INVALIDCALL);
    Surface* surface = AsSurface(renderTarget);
    // The original pointer is tested first because null is legal for targets 1 to 3 and has to
    // pass.
    if (renderTarget && (!surface || !(surface->usage & D3DUSAGE_RENDERTARGET)))
        return Record(method, D3DERR_INVALIDCALL);
    Bind(state.renderTargets[index], renderTarget);
    // A new target 0 brings a viewport covering all of it, so code that wants a smaller viewport
    // must set it after the target. `surface` is known to be valid here, since index 0 with a null
    // target was refused above.
    if (index == 0)
        state.viewport = {0, 0, surface->Memory().width, surface->Memory().height, 0.0f, 1.0f};
    return Record(method, D3D_OK);
}

// An empty slot gives D3DERR_NOTFOUND with a null output, where GetTexture reports success for an
// empty stage. The index is checked against the four slots and not against the adapter's count, so
// an unsupported slot reads as empty.
HRESULT RecordingDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** renderTarget)
{
    INJECTABLE("GetRenderTarget");
    if (!renderTarget || index >= 4)
        return Record(method, D3DERR_INVALIDCALL);
    *renderTarget = state.renderTargets[index];
    if (!*renderTarget)
        return Record(method, D3DERR_NOTFOUND);
    (*renderTarget)->AddRef();
    return Record(method, D3D_OK);
}

// Null is accepted and removes the depth buffer; Clear then refuses the depth and stencil flags.
// Neither the size nor the multisample type is compared with the render target.
HRESULT RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil)
{
    INJECTABLE("SetDepthStencilSurface");
    CHECK_OWN(newZStencil);
    Surface* surface = AsSurface(newZStencil);
    if (newZStencil && (!surface || !(surface->usage & D3DUSAGE_DEPTHSTENCIL)))
        return Record(method, D3DERR_INVALIDCALL);
    Bind(state.depthStencil, newZStencil);
    return Record(method, D3D_OK);
}

// Like GetRenderTarget, it reports an empty slot as D3DERR_NOTFOUND, and a surface it returns
// carries a reference for the caller to release.
HRESULT RecordingDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface)
{
    INJECTABLE("GetDepthStencilSurface");
    if (!zStencilSurface)
        return Record(method, D3DERR_INVALIDCALL);
    *zStencilSurface = state.depthStencil;
    if (!*zStencilSurface)
        return Record(method, D3DERR_NOTFOUND);
    (*zStencilSurface)->AddRef();
    return Record(method, D3D_OK);
}

// Scenes do not nest: a second BeginScene without an EndScene is refused and not counted. The draw
// methods read inScene and refuse to draw while it is false.
HRESULT RecordingDevice::BeginScene()
{
    INJECTABLE("BeginScene");
    if (state.inScene)
        return Record(method, D3DERR_INVALIDCALL);
    state.inScene = true;
    ++beginSceneCount;
    return Record(method, D3D_OK);
}

// Refused when no scene is open, so endSceneCount cannot run ahead of beginSceneCount within one
// recording. Reset also closes an open scene, without counting it here.
HRESULT RecordingDevice::EndScene()
{
    INJECTABLE("EndScene");
    if (!state.inScene)
        return Record(method, D3DERR_INVALIDCALL);
    state.inScene = false;
    ++endSceneCount;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    INJECTABLE("Clear");
    Surface* depth = AsSurface(state.depthStencil);
    // Lists the formats that contain stencil bits. Without a depth buffer this is false, which
    // makes a stencil clear invalid.
    const bool hasStencil = depth && (depth->format == D3DFMT_D24S8 || depth->format == D3DFMT_D24X4S4 ||
                                      depth->format == D3DFMT_D15S1 || depth->format == D3DFMT_D24FS8);
    // The first test demands that count and rectangle pointer agree: either both are given or
    // neither is. At least one known clear flag must be set, and a depth or stencil flag needs a
    // buffer that has that part.
    if ((count != 0) != (rects != nullptr) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) ||
        ((flags & D3DCLEAR_ZBUFFER) && !depth) || ((flags & D3DCLEAR_STENCIL) && !hasStencil) || z < 0.0f || z > 1.0f)
        return Record(method, D3DERR_INVALIDCALL);
    // The record keeps its own copy of the rectangles, as the caller's array need not outlive the
    // call. With a count of 0 the pointer is null and the range is empty. Refused clears do not
    // reach `clears`, just the call log.
    ClearCall call{std::vector<D3DRECT>(rects, rects + count), flags, color, z, stencil};
    clears.push_back(call);
    if (!d3d_->fillsClearedMemory)
        return Record(method, D3D_OK);

    // Clear the memory too, so read-backs (screenshots, stencil dumps) see the cleared values.
    const D3DVIEWPORT9& vp = state.viewport;
    std::vector<RECT> regions;
    // The API limits a clear to the viewport. With no rectangles the viewport itself is the
    // region; otherwise each rectangle is cut to it, so {50, 50, 200, 200} in a 100x100 viewport
    // at the origin becomes {50, 50, 100, 100}.
    const RECT viewportRect = {LONG(vp.X), LONG(vp.Y), LONG(vp.X + vp.Width), LONG(vp.Y + vp.Height)};
    if (count == 0)
        regions.push_back(viewportRect);
    for (DWORD i = 0; i < count; ++i)
        regions.push_back({std::max(rects[i].x1, viewportRect.left), std::max(rects[i].y1, viewportRect.top),
                           std::min(rects[i].x2, viewportRect.right), std::min(rects[i].y2, viewportRect.bottom)});
    // The fill reaches render target 0 and the depth buffer; targets 1 to 3 keep their memory. A
    // target format that WriteTexelARGB cannot encode is skipped and the call still succeeds.
    Surface* target = AsSurface(state.renderTargets[0]);
    BYTE texel[16];
    if ((flags & D3DCLEAR_TARGET) && target && WriteTexelARGB(target->format, color, texel))
        for (const RECT& r : regions)
            FillRect(target, r, texel, FormatBytesPerTexel(target->format));
    if (depth && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
    {
        recording_detail::Level& level = depth->Memory();
        const UINT bytes = FormatBytesPerTexel(depth->format);
        for (const RECT& r : regions)
            for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, LONG(level.height)); ++y)
                for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, LONG(level.width)); ++x)
                {
                    BYTE* p = level.bytes.data() + size_t(y) * level.pitch + size_t(x) * bytes;
                    if (bytes == 4)
                    {
                        uint32_t v;
                        std::memcpy(&v, p, 4);
                        if (flags & D3DCLEAR_ZBUFFER)
                            v = (v & 0xFFu) | (uint32_t(z * 16777215.0f + 0.5f) << 8);
                        // Replaces the low 8 bits and keeps the 24 above them, so clearing the
                        // stencil alone does not disturb the stored depth. Stencil values are cut
                        // to 8 bits: 0x1FF is stored as 0xFF.
                        if (flags & D3DCLEAR_STENCIL)
                            v = (v & ~0xFFu) | (stencil & 0xFF);
                        std::memcpy(p, &v, 4);
                    }
                    else if (bytes == 2 && (flags & D3DCLEAR_ZBUFFER))
                    {
                        const uint16_t v = uint16_t(z * 65535.0f + 0.5f);
                        std::memcpy(p, &v, 2);
                    }
                }
    }
    return Record(method, D3D_OK);
}

// ---- fixed-function state --------------------------------------------------------------------------------

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE transform, const D3DMATRIX* matrix)
{
    // Stores the matrix and logs it as a separate write, so a test can see intermediate values
    // that a later call replaced.
    INJECTABLE("SetTransform");
    if (!matrix || !ValidTransform(transform))
        return Record(method, D3DERR_INVALIDCALL);
    state.transforms[transform] = *matrix;
    transformWrites.push_back({transform, *matrix});
    return Record(method, D3D_OK);
}

// Reads a transform that was never set as identity and reports success; only an unknown transform
// number or a null output is refused.
HRESULT RecordingDevice::GetTransform(D3DTRANSFORMSTATETYPE transform, D3DMATRIX* matrix)
{
    INJECTABLE("GetTransform");
    if (!matrix || !ValidTransform(transform))
        return Record(method, D3DERR_INVALIDCALL);
    *matrix = state.Transform(transform);
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE transform, const D3DMATRIX* matrix)
{
    INJECTABLE("MultiplyTransform");
    if (!matrix || !ValidTransform(transform))
        return Record(method, D3DERR_INVALIDCALL);
    // The new matrix applies first: result = matrix * current.
    const D3DMATRIX current = state.Transform(transform);
    // Starts at zero because the loops add to it. It is a separate matrix: writing into the stored
    // one would change `current` values still needed for later rows. With the API's row vectors, v
    // * result equals (v * matrix) * current.
    D3DMATRIX result{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                result.m[r][c] += matrix->m[r][k] * current.m[k][c];
    state.transforms[transform] = result;
    // The log receives the product and not the argument, so transformWrites shows the value in
    // effect after each write, whichever method made it.
    transformWrites.push_back({transform, result});
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    INJECTABLE("SetViewport");
    // Without a render target there is nothing to measure against, and the call is refused. The
    // sums are 64-bit because X and Width are 32-bit: X = 0xFFFFFFFF with Width = 2 would
    // otherwise wrap to 1 and pass.
    Surface* target = AsSurface(state.renderTargets[0]);
    // The viewport must lie inside render target 0, as the device API requires.
    if (!viewport || !target || uint64_t(viewport->X) + viewport->Width > target->Memory().width ||
        uint64_t(viewport->Y) + viewport->Height > target->Memory().height || viewport->MinZ < 0.0f ||
        viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
        return Record(method, D3DERR_INVALIDCALL);
    state.viewport = *viewport;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    INJECTABLE("GetViewport");
    if (!viewport)
        return Record(method, D3DERR_INVALIDCALL);
    *viewport = state.viewport;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL9* material)
{
    INJECTABLE("SetMaterial");
    if (!material)
        return Record(method, D3DERR_INVALIDCALL);
    state.material = *material;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetMaterial(D3DMATERIAL9* material)
{
    INJECTABLE("GetMaterial");
    if (!material)
        return Record(method, D3DERR_INVALIDCALL);
    *material = state.material;
    return Record(method, D3D_OK);
}

// The index is a key and not a position, so light 1000 can be set without creating those below it.
// Setting a light does not enable it. The type test covers point, spot and directional, which are
// consecutive values.
HRESULT RecordingDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    INJECTABLE("SetLight");
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return Record(method, D3DERR_INVALIDCALL);
    state.lights[index] = *light;
    return Record(method, D3D_OK);
}

// Finds lights that were set or that LightEnable created; any other index is refused. The lookup
// comes before the null test on the output, which is harmless as it changes nothing.
HRESULT RecordingDevice::GetLight(DWORD index, D3DLIGHT9* light)
{
    INJECTABLE("GetLight");
    const auto it = state.lights.find(index);
    if (!light || it == state.lights.end())
        return Record(method, D3DERR_INVALIDCALL);
    *light = it->second;
    return Record(method, D3D_OK);
}

// Works even for an index that was never set, by adding a light first, and it does so for
// disabling as well. GetLight then succeeds for that index too.
HRESULT RecordingDevice::LightEnable(DWORD index, BOOL enable)
{
    INJECTABLE("LightEnable");
    if (state.lights.find(index) == state.lights.end())
    {
        // Enabling a light never set gives it the default: white directional light down +z.
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        state.lights[index] = light;
    }
    // Normalised to TRUE or FALSE, so that a caller passing 5 reads back 1.
    state.lightEnabled[index] = enable ? TRUE : FALSE;
    return Record(method, D3D_OK);
}

// Whether a light exists is decided by `lights`, not by `lightEnabled`. A light that was set but
// never switched has no entry in the second map, and the subscript adds one with the value FALSE.
HRESULT RecordingDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    INJECTABLE("GetLightEnable");
    if (!enable || state.lights.find(index) == state.lights.end())
        return Record(method, D3DERR_INVALIDCALL);
    *enable = state.lightEnabled[index];
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetClipPlane(DWORD index, const float* plane)
{
    INJECTABLE("SetClipPlane");
    // The limit is the adapter's plane count, held to the six planes the state has room for. The
    // getter tests just against six, so a plane the adapter does not support can be read and holds
    // its zeroed default.
    if (!plane || index >= std::min<DWORD>(6, adapterInfo_.caps.MaxUserClipPlanes))
        return Record(method, D3DERR_INVALIDCALL);
    std::memcpy(state.clipPlanes[index], plane, sizeof state.clipPlanes[index]);
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetClipPlane(DWORD index, float* plane)
{
    INJECTABLE("GetClipPlane");
    if (!plane || index >= 6)
        return Record(method, D3DERR_INVALIDCALL);
    std::memcpy(plane, state.clipPlanes[index], sizeof state.clipPlanes[index]);
    return Record(method, D3D_OK);
}

// The number is checked for range and not for being a real render state, and values are stored
// without a check. Each accepted write is logged even when it repeats the current value, which
// lets a test find redundant state changes.
HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE renderState, DWORD value)
{
    INJECTABLE("SetRenderState");
    if (DWORD(renderState) >= D3DRS_COUNT)
        return Record(method, D3DERR_INVALIDCALL);
    state.renderStates[renderState] = value;
    renderStateWrites.push_back({renderState, value});
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetRenderState(D3DRENDERSTATETYPE renderState, DWORD* value)
{
    INJECTABLE("GetRenderState");
    if (!value || DWORD(renderState) >= D3DRS_COUNT)
        return Record(method, D3DERR_INVALIDCALL);
    *value = state.renderStates[renderState];
    return Record(method, D3D_OK);
}

// An empty stage is a success with a null output. A texture that is returned carries a reference,
// which the caller must release.
HRESULT RecordingDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    INJECTABLE("GetTexture");
    if (!texture || stage >= D3D_MAX_SAMPLERS)
        return Record(method, D3DERR_INVALIDCALL);
    *texture = state.textures[stage];
    if (*texture)
        (*texture)->AddRef();
    return Record(method, D3D_OK);
}

// Ownership is checked before the stage number, so a texture from another device is refused first.
// Null clears the stage and is logged like any other write.
HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    INJECTABLE("SetTexture");
    CHECK_OWN(texture);
    if (stage >= D3D_MAX_SAMPLERS)
        return Record(method, D3DERR_INVALIDCALL);
    Bind(state.textures[stage], texture);
    textureWrites.push_back({stage, texture});
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    INJECTABLE("GetTextureStageState");
    if (!value || stage >= D3D_MAX_TEXTURE_STAGES || DWORD(type) >= D3DTSS_COUNT)
        return Record(method, D3DERR_INVALIDCALL);
    *value = state.textureStageStates[stage][type];
    return Record(method, D3D_OK);
}

// Both indices are tested because they address a two-dimensional array directly. The write log
// stores stage, type and value in call order, apart from the current state that the getter reads.
HRESULT RecordingDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    INJECTABLE("SetTextureStageState");
    if (stage >= D3D_MAX_TEXTURE_STAGES || DWORD(type) >= D3DTSS_COUNT)
        return Record(method, D3DERR_INVALIDCALL);
    state.textureStageStates[stage][type] = value;
    textureStageStateWrites.push_back({stage, DWORD(type), value});
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    INJECTABLE("GetSamplerState");
    if (!value || sampler >= D3D_MAX_SAMPLERS || DWORD(type) >= D3DSAMP_COUNT)
        return Record(method, D3DERR_INVALIDCALL);
    *value = state.samplerStates[sampler][type];
    return Record(method, D3D_OK);
}

// Follows the same pattern as the texture stage states, but with the sampler count as its limit.
// Values such as filter modes are not compared with the capabilities.
HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    INJECTABLE("SetSamplerState");
    if (sampler >= D3D_MAX_SAMPLERS || DWORD(type) >= D3DSAMP_COUNT)
        return Record(method, D3DERR_INVALIDCALL);
    state.samplerStates[sampler][type] = value;
    samplerStateWrites.push_back({sampler, DWORD(type), value});
    return Record(method, D3D_OK);
}

// Reports one pass for whatever state is set; combinations are not examined. A test that needs a
// failure here has to queue one.
HRESULT RecordingDevice::ValidateDevice(DWORD* numPasses)
{
    INJECTABLE("ValidateDevice");
    if (!numPasses)
        return Record(method, D3DERR_INVALIDCALL);
    *numPasses = 1;
    return Record(method, D3D_OK);
}

// Stores the rectangle without comparing it to the render target. Clear does not consult it.
HRESULT RecordingDevice::SetScissorRect(const RECT* rect)
{
    INJECTABLE("SetScissorRect");
    if (!rect)
        return Record(method, D3DERR_INVALIDCALL);
    state.scissor = *rect;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetScissorRect(RECT* rect)
{
    INJECTABLE("GetScissorRect");
    if (!rect)
        return Record(method, D3DERR_INVALIDCALL);
    *rect = state.scissor;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetSoftwareVertexProcessing(BOOL software)
{
    INJECTABLE("SetSoftwareVertexProcessing");
    // Only a mixed-mode device can switch; the others keep the mode they were created with.
    if (!(behaviorFlags_ & D3DCREATE_MIXED_VERTEXPROCESSING))
    {
        // Asking for the mode the device already has succeeds, while asking for the other one is
        // refused. The comparison goes through bool because any nonzero BOOL counts as true.
        const bool isSoftware = (behaviorFlags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0;
        if ((software != FALSE) != isSoftware)
            return Record(method, D3DERR_INVALIDCALL);
    }
    state.softwareVertexProcessing = software ? TRUE : FALSE;
    return Record(method, D3D_OK);
}

// Returns a BOOL and so cannot report an injected result; the call is logged as a success.
BOOL RecordingDevice::GetSoftwareVertexProcessing()
{
    calls.push_back({"GetSoftwareVertexProcessing", D3D_OK});
    return state.softwareVertexProcessing;
}

// ---- drawing ---------------------------------------------------------------------------------------------

void RecordingDevice::SnapshotDraw(DrawCall& draw) const
{
    // Copies the state a draw depends on, so that later state changes do not alter the record.
    // Streams 0 to 3 and textures 0 to 7 are kept; bindings above those do not appear in the
    // record. Draws that change bindings must call this before doing so.
    for (int i = 0; i < 4; ++i)
        draw.streams[i] = state.streams[i];
    draw.indices = state.indices;
    draw.vertexDeclaration = state.vertexDeclaration;
    draw.fvf = state.fvf;
    draw.vertexShader = ShaderName(state.vertexShader);
    draw.pixelShader = ShaderName(state.pixelShader);
    for (int i = 0; i < 8; ++i)
        draw.textures[i] = state.textures[i];
}

namespace
{
// Whether `count` vertices from `first` of a stream fit in its buffer.
bool StreamHolds(const RecordingState::Stream& stream, uint64_t first, uint64_t count)
{
    // The cast gives null for an empty slot as well as for a foreign buffer. A zero stride is
    // refused because the size test below would then pass for any number of vertices.
    auto* buffer = dynamic_cast<recording_detail::VertexBuffer*>(stream.buffer);
    if (!buffer || stream.stride == 0)
        return false;
    // With offset 0, stride 32, first vertex 4 and 6 vertices the buffer needs (4 + 6) * 32 = 320
    // bytes, and exactly 320 is enough. `first` and `count` are 64-bit, so their sum does not wrap
    // at 32 bits.
    return stream.offset + (first + count) * stream.stride <= buffer->bytes.size();
}
} // namespace

// Each draw that is not injected leaves a full record, including refused ones, whose `result`
// holds the error. Nothing is rasterised.
HRESULT RecordingDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    INJECTABLE("DrawPrimitive");
    DrawCall draw{};
    draw.kind = DrawCall::Primitive;
    draw.primitiveType = type;
    draw.start = startVertex;
    draw.primitiveCount = primitiveCount;
    SnapshotDraw(draw);
    // The count is 0 for an unknown primitive type and for an empty point, line or triangle list,
    // and the draw is then refused. Two triangles read 6 vertices as a list but 4 as a strip.
    const uint64_t vertices = PrimitiveVertexCount(type, primitiveCount);
    // Reading past the end of stream 0 would read outside the buffer: refused.
    draw.result = (!state.inScene || vertices == 0 || !StreamHolds(state.streams[0], startVertex, vertices))
                      ? D3DERR_INVALIDCALL
                      : D3D_OK;
    draws.push_back(std::move(draw));
    // The result is read from the stored record because `draw` has been moved from.
    return Record(method, draws.back().result);
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    // Reads the index buffer to check what the draw would touch. Too few indices or vertices
    // refuses the draw, while an index outside the range the caller declared only sets a flag in
    // the record, so a test can tell the two apart.
    INJECTABLE("DrawIndexedPrimitive");
    DrawCall draw{};
    draw.kind = DrawCall::IndexedPrimitive;
    draw.primitiveType = type;
    draw.baseVertexIndex = baseVertexIndex;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.start = startIndex;
    draw.primitiveCount = primitiveCount;
    SnapshotDraw(draw);
    const uint64_t indexCount = PrimitiveVertexCount(type, primitiveCount);
    auto* indices = dynamic_cast<recording_detail::IndexBuffer*>(state.indices);
    // Indices are two bytes each, as CreateIndexBuffer ensures. Starting at index 6 and drawing 2
    // triangles of a list needs (6 + 6) * 2 = 24 bytes. This must hold before the loop below reads
    // the buffer.
    const bool indicesInBuffer =
        indexCount != 0 && indices && (uint64_t(startIndex) + indexCount) * 2 <= indices->bytes.size();
    if (indicesInBuffer)
    {
        for (uint64_t i = 0; i < indexCount; ++i)
        {
            WORD index;
            std::memcpy(&index, indices->bytes.data() + (size_t(startIndex) + i) * 2, 2);
            // The declared range is half open: a minimum of 10 with 4 vertices allows 10 to 13.
            // The upper bound is computed in 64 bits so that it cannot wrap.
            if (index < minVertexIndex || index >= uint64_t(minVertexIndex) + numVertices)
                draw.indicesOutsideRange = true;
        }
    }
    // Reading indices or vertices past the end of their buffers is refused.
    const bool verticesInBuffer =
        int64_t(baseVertexIndex) + minVertexIndex >= 0 &&
        StreamHolds(state.streams[0], uint64_t(int64_t(baseVertexIndex) + minVertexIndex), numVertices);
    draw.result = (state.inScene && indicesInBuffer && verticesInBuffer) ? D3D_OK : D3DERR_INVALIDCALL;
    draws.push_back(std::move(draw));
    return Record(method, draws.back().result);
}

HRESULT RecordingDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertexData,
                                         UINT vertexStride)
{
    // Draws from memory that belongs to the caller, so the record takes a copy of it. The size
    // comes entirely from the type, the primitive count and the stride; the caller must supply
    // that many bytes.
    INJECTABLE("DrawPrimitiveUP");
    DrawCall draw{};
    draw.kind = DrawCall::PrimitiveUP;
    draw.primitiveType = type;
    draw.primitiveCount = primitiveCount;
    draw.vertexStride = vertexStride;
    // Taken before stream 0 is cleared below, so the record shows which buffer was bound when the
    // call was made.
    SnapshotDraw(draw);
    const uint64_t vertices = PrimitiveVertexCount(type, primitiveCount);
    const bool argumentsValid = vertices != 0 && vertexData && vertexStride != 0;
    // The caller's memory is recorded even when the call fails (outside a scene), for inspection.
    if (argumentsValid)
    {
        const BYTE* bytes = static_cast<const BYTE*>(vertexData);
        draw.vertexData.assign(bytes, bytes + size_t(vertices) * vertexStride);
    }
    draw.result = (argumentsValid && state.inScene) ? D3D_OK : D3DERR_INVALIDCALL;
    // A refused draw leaves the bindings alone. After a successful one the caller has to set
    // stream 0 again before the next DrawPrimitive, which would otherwise be refused.
    if (draw.result == D3D_OK)
    {
        // The device API leaves stream 0 unset after a draw from caller memory.
        Bind(state.streams[0].buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
        state.streams[0].offset = state.streams[0].stride = 0;
    }
    draws.push_back(std::move(draw));
    return Record(method, draws.back().result);
}

HRESULT RecordingDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                                UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                                const void* vertexData, UINT vertexStride)
{
    // Combines the copy of caller memory with the index range check. No buffer sizes are known for
    // either pointer, so the arguments themselves determine how much is read.
    INJECTABLE("DrawIndexedPrimitiveUP");
    DrawCall draw{};
    draw.kind = DrawCall::IndexedPrimitiveUP;
    draw.primitiveType = type;
    draw.minVertexIndex = minVertexIndex;
    draw.numVertices = numVertices;
    draw.primitiveCount = primitiveCount;
    draw.vertexStride = vertexStride;
    SnapshotDraw(draw);
    const uint64_t indexCount = PrimitiveVertexCount(type, primitiveCount);
    const bool argumentsValid = indexCount != 0 && indexData && vertexData && vertexStride != 0 && numVertices != 0 &&
                                indexFormat == D3DFMT_INDEX16;
    if (argumentsValid)
    {
        // Sized in indices, then filled as bytes: 6 indices take 12 bytes. The format was checked
        // above, so two bytes per index is right.
        draw.indexData.resize(indexCount);
        std::memcpy(draw.indexData.data(), indexData, size_t(indexCount) * 2);
        for (WORD index : draw.indexData)
            if (index < minVertexIndex || index >= uint64_t(minVertexIndex) + numVertices)
                draw.indicesOutsideRange = true;
        const BYTE* bytes = static_cast<const BYTE*>(vertexData);
        // The vertex pointer refers to vertex 0, so the copy starts there and includes the
        // vertices below the minimum. With a minimum of 2, 4 vertices and a stride of 20 it holds
        // (2 + 4) * 20 = 120 bytes, and the recorded indices address it without adjustment.
        draw.vertexData.assign(bytes, bytes + (size_t(minVertexIndex) + numVertices) * vertexStride);
    }
    draw.result = (argumentsValid && state.inScene) ? D3D_OK : D3DERR_INVALIDCALL;
    if (draw.result == D3D_OK)
    {
        // This form uses up both inputs: stream 0 and the index buffer are unset after a
        // successful draw, while DrawPrimitiveUP leaves the index buffer bound.
        Bind(state.streams[0].buffer, static_cast<IDirect3DVertexBuffer9*>(nullptr));
        state.streams[0].offset = state.streams[0].stride = 0;
        Bind(state.indices, static_cast<IDirect3DIndexBuffer9*>(nullptr));
    }
    draws.push_back(std::move(draw));
    return Record(method, draws.back().result);
}

// ---- vertex input ----------------------------------------------------------------------------------------

HRESULT RecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                 IDirect3DVertexDeclaration9** declaration)
{
    INJECTABLE("CreateVertexDeclaration");
    if (declaration)
        *declaration = nullptr;
    if (!elements || !declaration)
        return Record(method, D3DERR_INVALIDCALL);
    // The caller passes an array without a length, closed by an end marker. Elements are checked
    // and collected one at a time until the marker is found.
    std::vector<D3DVERTEXELEMENT9> list;
    for (UINT i = 0;; ++i)
    {
        // Tested before the element is read, so a missing marker cannot make the loop run on
        // through memory. Index MAXD3DDECLLENGTH is still allowed: that many elements may be
        // followed by the marker.
        if (i > MAXD3DDECLLENGTH)
            return Record(method, D3DERR_INVALIDCALL); // no end marker
        const D3DVERTEXELEMENT9& e = elements[i];
        // Appended before the test for the marker, so the stored list ends with the marker just as
        // the caller's array does.
        list.push_back(e);
        if (e.Stream == 0xFF && e.Type == D3DDECLTYPE_UNUSED)
            break;
        // Types that need no capability give 0 and pass; the others must have their bit in the
        // adapter's DeclTypes. An element of type UNUSED on an ordinary stream is no end marker
        // and is refused by the type test.
        const DWORD cap = DeclTypeCap(e.Type);
        if (e.Stream >= D3D_MAX_STREAMS || e.Type >= D3DDECLTYPE_UNUSED || e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED ||
            e.Usage > D3DDECLUSAGE_SAMPLE || (cap && !(adapterInfo_.caps.DeclTypes & cap)))
            return Record(method, D3DERR_INVALIDCALL);
    }
    *declaration = new recording_detail::VertexDeclaration(this, std::move(list));
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    INJECTABLE("SetVertexDeclaration");
    CHECK_OWN(declaration);
    // A declaration and a vertex format code exclude each other: setting one clears the other,
    // here and in SetFVF. Passing null leaves the device with neither.
    Bind(state.vertexDeclaration, declaration);
    state.fvf = 0;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    // Success with a null output means that none is bound, for instance after SetFVF, which does
    // not create a declaration for its code.
    INJECTABLE("GetVertexDeclaration");
    if (!declaration)
        return Record(method, D3DERR_INVALIDCALL);
    *declaration = state.vertexDeclaration;
    if (*declaration)
        (*declaration)->AddRef();
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetFVF(DWORD fvf)
{
    // The code is stored as given and not checked. Removing the declaration keeps the rule that at
    // most one of the two describes the vertices.
    INJECTABLE("SetFVF");
    Bind(state.vertexDeclaration, static_cast<IDirect3DVertexDeclaration9*>(nullptr));
    state.fvf = fvf;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetFVF(DWORD* fvf)
{
    INJECTABLE("GetFVF");
    if (!fvf)
        return Record(method, D3DERR_INVALIDCALL);
    *fvf = state.fvf;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                         UINT stride)
{
    // Binds a buffer to a stream. A null buffer is accepted, and offset and stride are stored with
    // it all the same. Whether the stride suits the buffer comes out at draw time, in StreamHolds.
    INJECTABLE("SetStreamSource");
    CHECK_OWN(streamData);
    // Offsets must be 4-byte aligned, as the device API requires.
    if (streamNumber >= std::min<DWORD>(D3D_MAX_STREAMS, std::max<DWORD>(1, adapterInfo_.caps.MaxStreams)) ||
        (offsetInBytes & 3))
        return Record(method, D3DERR_INVALIDCALL);
    Bind(state.streams[streamNumber].buffer, streamData);
    state.streams[streamNumber].offset = offsetInBytes;
    state.streams[streamNumber].stride = stride;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                         UINT* stride)
{
    // All three outputs are required. An empty stream is a success with a null buffer, and a
    // buffer that is returned carries a reference for the caller.
    INJECTABLE("GetStreamSource");
    if (!streamData || !offsetInBytes || !stride || streamNumber >= D3D_MAX_STREAMS)
        return Record(method, D3DERR_INVALIDCALL);
    const RecordingState::Stream& stream = state.streams[streamNumber];
    *streamData = stream.buffer;
    if (*streamData)
        (*streamData)->AddRef();
    *offsetInBytes = stream.offset;
    *stride = stream.stride;
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* indexData)
{
    // Null unbinds the buffer. The position of the first index is not part of the binding; it is
    // an argument of the draw.
    INJECTABLE("SetIndices");
    CHECK_OWN(indexData);
    Bind(state.indices, indexData);
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetIndices(IDirect3DIndexBuffer9** indexData)
{
    INJECTABLE("GetIndices");
    if (!indexData)
        return Record(method, D3DERR_INVALIDCALL);
    *indexData = state.indices;
    if (*indexData)
        (*indexData)->AddRef();
    return Record(method, D3D_OK);
}

// ---- shaders ---------------------------------------------------------------------------------------------

// The by-name forms take injections under their own name or the plain form's ("CreatePixelShader"), so a
// test can fail shader creation without knowing which form the code uses. Shader versions are not checked
// against the caps: the program files are not parsed, so their version is unknown here.
HRESULT RecordingDevice::CreateVertexShaderByName(const char* name, const void*, UINT size,
                                                  IDirect3DVertexShader9** shader)
{
    // Defined by hand and not through INJECTABLE, because two names have to be tried. The output
    // is cleared before the injection test, so here an injected failure also leaves the caller
    // with null.
    static constexpr const char* method = "CreateVertexShaderByName";
    if (shader)
        *shader = nullptr;
    HRESULT injected;
    // The second name is tried only if nothing was queued under the first, so one call uses up at
    // most one injected result. Either way the log shows the ByName form.
    if (Injected(method, injected) || Injected("CreateVertexShader", injected))
        return Record(method, injected);
    if (!name || !shader)
        return Record(method, D3DERR_INVALIDCALL);
    *shader = new recording_detail::VertexShader(this, name, size);
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::CreatePixelShaderByName(const char* name, const void*, UINT size,
                                                 IDirect3DPixelShader9** shader)
{
    // Mirrors the vertex shader version, falling back to "CreatePixelShader". The program bytes
    // are ignored; name and size are what the shader object receives.
    static constexpr const char* method = "CreatePixelShaderByName";
    if (shader)
        *shader = nullptr;
    HRESULT injected;
    if (Injected(method, injected) || Injected("CreatePixelShader", injected))
        return Record(method, injected);
    if (!name || !shader)
        return Record(method, D3DERR_INVALIDCALL);
    *shader = new recording_detail::PixelShader(this, name, size);
    return Record(method, D3D_OK);
}

// Creates the shader through the by-name form, so both share the output handling and the
// injections. A null program is refused before that, without using up a queued result.
HRESULT RecordingDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (!function)
    {
        if (shader)
            *shader = nullptr;
        return Record("CreateVertexShader", D3DERR_INVALIDCALL);
    }
    const HRESULT result = CreateVertexShaderByName("", nullptr, 0, shader);
    // The by-name form logs exactly one entry on each of its paths, so the last entry is this
    // call. Renaming it keeps the log in terms of what the code really called, and CountCalls
    // depends on that.
    calls.back().method = "CreateVertexShader";
    return result;
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (!function)
    {
        if (shader)
            *shader = nullptr;
        return Record("CreatePixelShader", D3DERR_INVALIDCALL);
    }
    const HRESULT result = CreatePixelShaderByName("", nullptr, 0, shader);
    // Corrects the log entry in the same way. Nothing may be logged between the forwarded call and
    // this line, or the wrong entry would be renamed.
    calls.back().method = "CreatePixelShader";
    return result;
}

HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    // Null is accepted and returns the device to fixed-function vertex processing. The bind
    // reference keeps the shader alive after the code releases its own.
    INJECTABLE("SetVertexShader");
    CHECK_OWN(shader);
    Bind(state.vertexShader, shader);
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetVertexShader(IDirect3DVertexShader9** shader)
{
    // No shader bound is a success with a null output; otherwise the caller owns one more
    // reference.
    INJECTABLE("GetVertexShader");
    if (!shader)
        return Record(method, D3DERR_INVALIDCALL);
    *shader = state.vertexShader;
    if (*shader)
        (*shader)->AddRef();
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    // Works like SetVertexShader on its own slot; whether the two shaders fit together is not
    // checked.
    INJECTABLE("SetPixelShader");
    CHECK_OWN(shader);
    Bind(state.pixelShader, shader);
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetPixelShader(IDirect3DPixelShader9** shader)
{
    INJECTABLE("GetPixelShader");
    if (!shader)
        return Record(method, D3DERR_INVALIDCALL);
    *shader = state.pixelShader;
    if (*shader)
        (*shader)->AddRef();
    return Record(method, D3D_OK);
}

namespace
{
// Writes consecutive registers into a bank whose size the compiler takes from the array type, so a
// call cannot state a wrong size. `count` is in registers, not in single values, and a refused
// call writes nothing.
template <typename T, size_t Registers, size_t Width>
bool CopyRegisters(T (&bank)[Registers][Width], UINT start, const T* data, UINT count, UINT limit)
{
    // The smaller of the bank size and the limit applies, so a large reported capability cannot
    // lead to writes past the array. With 256 registers, start 250 and count 8 end at 258 and are
    // refused. The sum is 64-bit so that a huge start cannot wrap round to a small one.
    if (!data || uint64_t(start) + count > std::min<uint64_t>(Registers, limit))
        return false;
    std::memcpy(bank[start], data, sizeof(T) * Width * count);
    return true;
}

// Reads back against the bank size alone. Registers above the adapter's limit can be read and hold
// their zeroed default, since CopyRegisters does not let them be written.
template <typename T, size_t Registers, size_t Width>
bool ReadRegisters(const T (&bank)[Registers][Width], UINT start, T* data, UINT count)
{
    if (!data || uint64_t(start) + count > Registers)
        return false;
    std::memcpy(data, bank[start], sizeof(T) * Width * count);
    return true;
}

// Boolean registers are single values, so there is no width to multiply by and the count is the
// number of BOOLs. Values are stored as passed, not normalised to 0 and 1.
template <size_t Registers> bool CopyBools(BOOL (&bank)[Registers], UINT start, const BOOL* data, UINT count)
{
    if (!data || uint64_t(start) + count > Registers)
        return false;
    std::memcpy(bank + start, data, sizeof(BOOL) * count);
    return true;
}

template <size_t Registers> bool ReadBools(const BOOL (&bank)[Registers], UINT start, BOOL* data, UINT count)
{
    if (!data || uint64_t(start) + count > Registers)
        return false;
    std::memcpy(data, bank + start, sizeof(BOOL) * count);
    return true;
}
} // namespace

HRESULT RecordingDevice::SetVertexShaderConstantF(UINT start, const float* data, UINT count)
{
    INJECTABLE("SetVertexShaderConstantF");
    // The limit is what the adapter reports, or the full bank if it reports 0.
    const UINT limit = adapterInfo_.caps.MaxVertexShaderConst ? adapterInfo_.caps.MaxVertexShaderConst
                                                              : D3D_MAX_VS_CONSTANTS;
    if (!CopyRegisters(state.vsConstantsF, start, data, count, limit))
        return Record(method, D3DERR_INVALIDCALL);
    // Runs after the range check, so `data` is known not to be null. Four floats make one
    // register, so 3 registers log 12 values. The first field tells the two shader kinds apart:
    // false for vertex, true for pixel.
    constantWrites.push_back({false, start, std::vector<float>(data, data + size_t(count) * 4)});
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetVertexShaderConstantF(UINT start, float* data, UINT count)
{
    INJECTABLE("GetVertexShaderConstantF");
    return Record(method, ReadRegisters(state.vsConstantsF, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::SetVertexShaderConstantI(UINT start, const int* data, UINT count)
{
    // Sixteen is the number of integer registers in the API. Integer and boolean writes appear in
    // the call log but not in constantWrites, which holds floats.
    INJECTABLE("SetVertexShaderConstantI");
    return Record(method, CopyRegisters(state.vsConstantsI, start, data, count, 16) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::GetVertexShaderConstantI(UINT start, int* data, UINT count)
{
    INJECTABLE("GetVertexShaderConstantI");
    return Record(method, ReadRegisters(state.vsConstantsI, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    INJECTABLE("SetVertexShaderConstantB");
    return Record(method, CopyBools(state.vsConstantsB, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::GetVertexShaderConstantB(UINT start, BOOL* data, UINT count)
{
    INJECTABLE("GetVertexShaderConstantB");
    return Record(method, ReadBools(state.vsConstantsB, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::SetPixelShaderConstantF(UINT start, const float* data, UINT count)
{
    INJECTABLE("SetPixelShaderConstantF");
    // Uses a fixed limit, where the vertex version reads its limit from the capabilities, which
    // have no matching count for pixel shaders.
    if (!CopyRegisters(state.psConstantsF, start, data, count, D3D_MAX_PS_CONSTANTS))
        return Record(method, D3DERR_INVALIDCALL);
    constantWrites.push_back({true, start, std::vector<float>(data, data + size_t(count) * 4)});
    return Record(method, D3D_OK);
}

HRESULT RecordingDevice::GetPixelShaderConstantF(UINT start, float* data, UINT count)
{
    INJECTABLE("GetPixelShaderConstantF");
    return Record(method, ReadRegisters(state.psConstantsF, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::SetPixelShaderConstantI(UINT start, const int* data, UINT count)
{
    INJECTABLE("SetPixelShaderConstantI");
    return Record(method, CopyRegisters(state.psConstantsI, start, data, count, 16) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::GetPixelShaderConstantI(UINT start, int* data, UINT count)
{
    INJECTABLE("GetPixelShaderConstantI");
    return Record(method, ReadRegisters(state.psConstantsI, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count)
{
    // Keeps its own bank, so setting boolean register 0 here does not change register 0 of the
    // vertex shader.
    INJECTABLE("SetPixelShaderConstantB");
    return Record(method, CopyBools(state.psConstantsB, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}

HRESULT RecordingDevice::GetPixelShaderConstantB(UINT start, BOOL* data, UINT count)
{
    INJECTABLE("GetPixelShaderConstantB");
    return Record(method, ReadBools(state.psConstantsB, start, data, count) ? D3D_OK : D3DERR_INVALIDCALL);
}
