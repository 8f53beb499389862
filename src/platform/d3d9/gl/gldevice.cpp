// The GL device: creation, the state calls, resource creation, targets, frames and presentation.
// Draw-time work (bringing GL up to date, programs, uniforms, vertex input, draws, clears) is in
// gldevicedraw.cpp.
#include "platform/d3d9/gl/gldevice.h"

#include "platform/d3d9/gl/glcontext.h"
#include "platform/d3d9/gl/gldirect3d.h"
#include "platform/d3d9/gl/glshaderregistry.h"
#include "platform/win32/window.h"

#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl/globjectcounts.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vesk::gl
{

namespace
{

// Process-wide limits, not per device: Initialise fills them from the live context, and the
// multisample check and the size checks in the Create methods read them from here. Devices created
// later overwrite the same values.
GLLimits g_limits;
// Process-wide switch set through AllowWindowDrawing and read back through WindowDrawingAllowed;
// changing it does nothing by itself to a device that already exists.
bool g_windowDrawingAllowed = true;

// Render states are stored as DWORDs, so float-valued ones travel as their bit pattern, not as a
// converted number: 1.0f becomes 0x3F800000, whereas a cast would give 1. The memcpy reads the
// bits without breaking the aliasing rules.
DWORD FloatBits(float value)
{
    DWORD bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

D3DMATRIX Identity()
{
    // The empty braces zero all sixteen elements, so setting the diagonal is enough.
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Row-by-column product a * b. With the device API's row vectors (v * M), the result applies a
// first and then b, so the argument order matters to MultiplyTransform.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// The device API's documented render state after creation and Reset.
DWORD DefaultRenderState(DWORD state, bool autoDepth)
{
    switch (state)
    {
    // The one render state whose default depends on the device: depth testing starts on when an
    // automatic depth surface exists and off otherwise, since there would be nothing to test
    // against.
    case D3DRS_ZENABLE: return autoDepth ? D3DZB_TRUE : D3DZB_FALSE;
    case D3DRS_FILLMODE: return D3DFILL_SOLID;
    case D3DRS_SHADEMODE: return D3DSHADE_GOURAUD;
    case D3DRS_ZWRITEENABLE: return TRUE;
    case D3DRS_LASTPIXEL: return TRUE;
    case D3DRS_SRCBLEND: return D3DBLEND_ONE;
    case D3DRS_DESTBLEND: return D3DBLEND_ZERO;
    case D3DRS_CULLMODE: return D3DCULL_CCW;
    case D3DRS_ZFUNC: return D3DCMP_LESSEQUAL;
    case D3DRS_ALPHAFUNC: return D3DCMP_ALWAYS;
    // Float-valued states go through FloatBits here and below. Returning a plain 1 would be read
    // back as a tiny denormal number instead of 1.0.
    case D3DRS_FOGEND: return FloatBits(1.0f);
    case D3DRS_FOGDENSITY: return FloatBits(1.0f);
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS: return D3DSTENCILOP_KEEP;
    case D3DRS_STENCILFUNC:
    case D3DRS_CCW_STENCILFUNC: return D3DCMP_ALWAYS;
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TEXTUREFACTOR:
    case D3DRS_MULTISAMPLEMASK:
    case D3DRS_BLENDFACTOR: return 0xFFFFFFFFu;
    case D3DRS_CLIPPING:
    case D3DRS_LIGHTING:
    case D3DRS_COLORVERTEX:
    case D3DRS_LOCALVIEWER:
    case D3DRS_MULTISAMPLEANTIALIAS: return TRUE;
    case D3DRS_DIFFUSEMATERIALSOURCE: return D3DMCS_COLOR1;
    case D3DRS_SPECULARMATERIALSOURCE: return D3DMCS_COLOR2;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSCALE_A:
    case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL:
    case D3DRS_ADAPTIVETESS_Z: return FloatBits(1.0f);
    case D3DRS_POINTSIZE_MAX: return FloatBits(64.0f);
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_COLORWRITEENABLE1:
    case D3DRS_COLORWRITEENABLE2:
    // One bit for each of red, green, blue and alpha (1 + 2 + 4 + 8 = 15), so all four channels
    // are written on each of the four targets.
    case D3DRS_COLORWRITEENABLE3: return 0xF;
    case D3DRS_BLENDOP:
    case D3DRS_BLENDOPALPHA: return D3DBLENDOP_ADD;
    case D3DRS_POSITIONDEGREE: return D3DDEGREE_CUBIC;
    case D3DRS_NORMALDEGREE: return D3DDEGREE_LINEAR;
    case D3DRS_SRCBLENDALPHA: return D3DBLEND_ONE;
    case D3DRS_DESTBLENDALPHA: return D3DBLEND_ZERO;
    // States without an entry start at 0, which also covers the switches that begin as FALSE.
    // SetDefaultState asks for every index below D3DRS_COUNT, including numbers that name no
    // state.
    default: return 0;
    }
}

// Stage 0 starts by modulating texture with the current colour and taking alpha from the texture,
// and the later stages start disabled. So a device fresh from creation or Reset uses one
// fixed-function texture stage until the caller enables more.
DWORD DefaultStageState(DWORD stage, DWORD type)
{
    switch (type)
    {
    case D3DTSS_COLOROP: return stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    case D3DTSS_ALPHAOP: return stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    case D3DTSS_COLORARG1:
    case D3DTSS_ALPHAARG1: return D3DTA_TEXTURE;
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG2:
    case D3DTSS_COLORARG0:
    case D3DTSS_ALPHAARG0:
    case D3DTSS_RESULTARG: return D3DTA_CURRENT;
    // Each stage reads the texture coordinate set of its own number: stage 2 starts with set 2.
    case D3DTSS_TEXCOORDINDEX: return stage;
    default: return 0;
    }
}

// The defaults do not depend on the sampler number: wrapped addressing and point filtering, with 0
// for the rest, which for the mip filter means no mipmapping.
DWORD DefaultSamplerState(DWORD type)
{
    switch (type)
    {
    case D3DSAMP_ADDRESSU:
    case D3DSAMP_ADDRESSV:
    case D3DSAMP_ADDRESSW: return D3DTADDRESS_WRAP;
    case D3DSAMP_MAGFILTER:
    case D3DSAMP_MINFILTER: return D3DTEXF_POINT;
    case D3DSAMP_MAXANISOTROPY: return 1;
    default: return 0;
    }
}

// Decides whether a multisample type can be used with the current GL limits. It reads maxSamples,
// so during Initialise it must run after the limits have been queried.
bool ValidMultisample(D3DMULTISAMPLE_TYPE type)
{
    const UINT samples = UINT(type);
    // Non-maskable multisampling has no sample count to give GL: it is accepted and drawn without.
    if (samples == 0 || samples == D3DMULTISAMPLE_NONMASKABLE)
        return true;
    // A power of two has a single bit set, so clearing the lowest set bit leaves 0: 4 & 3 is 0 and
    // passes, 6 & 5 is 4 and is refused. The count must also be within what GL reports.
    return (samples & (samples - 1)) == 0 && samples <= CurrentGLLimits().maxSamples;
}

} // namespace

// Stores the switch and nothing more. A device takes up no new value here, because this static
// method has no device to update.
void GLDevice::AllowWindowDrawing(bool allow)
{
    g_windowDrawingAllowed = allow;
}

bool WindowDrawingAllowed()
{
    return g_windowDrawingAllowed;
}

// Hands out a reference to the shared limits, so a caller sees later updates as well. The values
// are meaningful once Initialise has set the known flag; before that they are the defaults of the
// type.
const GLLimits& CurrentGLLimits()
{
    return g_limits;
}

// ---- Creation -----------------------------------------------------------------------------------------

GLDevice::GLDevice(GLDirect3D* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags)
    : m_direct3d(direct3d), m_adapter(adapter), m_focusWindow(focusWindow), m_behaviorFlags(behaviorFlags)
{
    // The device holds a reference on its GLDirect3D for its whole life; the destructor gives it
    // back as its last step.
    m_direct3d->AddRef();
    m_vertexKey = FFVertexKey();
    m_pixelKey = FFPixelKey();
}

// Two-step creation: the constructor cannot fail, and Initialise does the work that can and
// reports an HRESULT. The caller gets either a finished device or null with the reason in *result.
GLDevice* GLDevice::Create(GLDirect3D* direct3d, UINT adapter, HWND focusWindow, DWORD behaviorFlags,
                           D3DPRESENT_PARAMETERS* parameters, HRESULT* result)
{
    auto* device = new GLDevice(direct3d, adapter, focusWindow, behaviorFlags);
    *result = device->Initialise(parameters);
    if (*result != D3D_OK)
    {
        // Giving up the creation reference runs the destructor, which frees whatever Initialise
        // had made before it failed and releases the GLDirect3D reference taken by the
        // constructor.
        device->Release();
        return nullptr;
    }
    return device;
}

ULONG GLDevice::Release()
{
    // The count is copied to a local because m_refs no longer exists after the delete, while the
    // caller still expects the new count back.
    const ULONG refs = --m_refs;
    if (refs == 0)
        delete this;
    return refs;
}

// Fills the fields a caller may leave at zero, in place. Initialise and Reset both pass a copy, so
// a refused call leaves the caller's structure as it was.
void GLDevice::CompletePresentParameters(D3DPRESENT_PARAMETERS* parameters) const
{
    if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0)
    {
        // A zero size means the window's client area; without a window the smallest game mode.
        UINT width = 640, height = 480;
        const HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : m_focusWindow;
        RECT client{};
        // An empty client rectangle, as a minimised window can have, does not count as a size, so
        // the 640 x 480 fallback stays.
        if (window && GetClientRect(window, &client) && client.right > client.left && client.bottom > client.top)
        {
            width = UINT(client.right - client.left);
            height = UINT(client.bottom - client.top);
        }
        // Width and height are filled independently: a request of 800 x 0 on a window with a 1024
        // x 768 client area becomes 800 x 768.
        if (parameters->BackBufferWidth == 0)
            parameters->BackBufferWidth = width;
        if (parameters->BackBufferHeight == 0)
            parameters->BackBufferHeight = height;
    }
    if (parameters->BackBufferFormat == D3DFMT_UNKNOWN)
        parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (parameters->BackBufferCount == 0)
        parameters->BackBufferCount = 1;
    // This comes after the size step, which makes the same choice of window for itself, so both
    // the size and the presentation use one window.
    if (!parameters->hDeviceWindow)
        parameters->hDeviceWindow = m_focusWindow;
}

// Brings the device up in a fixed order: check the parameters, make the context, read its features
// and limits, set the GL conventions, create the shared GL objects, then the surfaces, and last
// the default state that points at those surfaces. An early return may leave part of this done;
// Create then releases the device, and ReleaseGLObjects cleans up.
HRESULT GLDevice::Initialise(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    // All work is done on a copy. The caller's structure receives the completed values at the very
    // end, so it stays untouched when creation fails.
    D3DPRESENT_PARAMETERS pp = *parameters;
    CompletePresentParameters(&pp);
    const GLFormatInfo& backFormat = LookupGLFormat(pp.BackBufferFormat);
    // The back buffer must be an uncompressed colour format that GL can render to, with at most
    // three back buffers asked for. These checks need no context, so they come before one is made.
    if (backFormat.kind != FormatKind::Color || !backFormat.renderable || pp.BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    if (pp.EnableAutoDepthStencil && LookupGLFormat(pp.AutoDepthStencilFormat).kind != FormatKind::Depth)
        return D3DERR_INVALIDCALL;

    const HWND window = pp.hDeviceWindow;
    // Without a window the SDL pointer stays null, and the context is then created without a
    // surface. With one, Create may still fall back to a surfaceless context, so later code asks
    // IsHeadless instead of testing the window handle.
    SDL_Window* sdlWindow = window ? GetSDLWindow(window) : nullptr;
    std::string error;
    m_context.reset(GLContext::Create(sdlWindow, &error));
    if (!m_context)
    {
        fprintf(stderr, "GL device: no OpenGL 3.3 context: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    m_context->MakeCurrent();
    if (!m_context->IsHeadless())
    {
        // The back buffer can be drawn in the window only if the window's framebuffer holds what it and a
        // D24S8 auto depth surface hold. A new context has the window's framebuffer bound.
        GLint drawBuffer = GL_BACK;
        // A double-buffered window reports its back buffer and a single-buffered one GL_FRONT.
        // Attachment queries on the default framebuffer need the left/right names, hence the
        // mapping on the next line.
        glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
        const GLenum colour = drawBuffer == GL_FRONT ? GL_FRONT_LEFT : GL_BACK_LEFT;
        GLint red = 0, green = 0, blue = 0, depth = 0, stencil = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, colour, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, &red);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, colour, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
                                              &green);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, colour, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, &blue);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                              &depth);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                              &stencil);
        // glGetError is the first operand, so it runs whatever the sizes are and takes any query
        // error off the context. An error, or a layout such as 10-bit colour or 16-bit depth,
        // leaves the flag false. Alpha bits are not part of the comparison.
        m_windowFormatMatches = glGetError() == GL_NO_ERROR && red == 8 && green == 8 && blue == 8 && depth == 24 &&
                                stencil == 8;
    }

    // Each feature is accepted either from the GL version that made it core or from an extension,
    // because a 3.3 context may offer it as an extension alone.
    const int version = epoxy_gl_version();
    m_hasTextureStorage = version >= 42 || epoxy_has_gl_extension("GL_ARB_texture_storage");
    m_hasAnisotropy = version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    m_hasMirrorClamp = version >= 44 || epoxy_has_gl_extension("GL_ARB_texture_mirror_clamp_to_edge") ||
                       epoxy_has_gl_extension("GL_EXT_texture_mirror_clamp");
    m_hasFloatViewport = version >= 41 || epoxy_has_gl_extension("GL_ARB_viewport_array");
    m_hasCopyImage = version >= 43 || epoxy_has_gl_extension("GL_ARB_copy_image");
    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    // The driver's limit is capped, so a driver that allows 16384 is reported as 8192, while one
    // that allows 4096 keeps 4096. CreateTexture, CreateCubeTexture and the render target and
    // depth surface methods check sizes against this value.
    g_limits.maxTextureSize = UINT(std::min(value, 8192));
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &value);
    g_limits.max3DTextureSize = UINT(std::min(value, 2048));
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    // At least 1, so the comparison in ValidMultisample has a sensible upper bound even if the
    // driver reports 0.
    g_limits.maxSamples = UINT(std::max(value, 1));
    // The array starts with usable values, so a query that writes nothing leaves a largest point
    // size of 64.
    float range[2] = {1.0f, 64.0f};
    glGetFloatv(GL_POINT_SIZE_RANGE, range);
    g_limits.maxPointSize = range[1];
    if (m_hasAnisotropy)
    {
        float anisotropy = 1.0f;
        // This query is valid only where the anisotropy feature exists; without it GL would raise
        // an error. The other branch sets 1, which means no anisotropic filtering.
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        g_limits.maxAnisotropy = std::min(anisotropy, 16.0f);
    }
    else
    {
        g_limits.maxAnisotropy = 1.0f;
    }
    g_limits.known = true;
    // This check waits until here because it needs maxSamples from the new context. Reset can make
    // the same check up front, as the limits are known by then.
    if (!ValidMultisample(pp.MultiSampleType))
        return D3DERR_INVALIDCALL;

    // Rows are stored top first like the device API's surfaces: every vertex stage negates clip y, so the
    // top row lands on GL's window row 0. The upper-left origin would store the same rows, but its rasteriser
    // gives a pixel centre on a horizontal edge to the triangle above the edge, where the device API gives
    // it to the one below. Depth runs 0..1 as the device's projections give. The negation mirrors the
    // winding: clockwise as seen is GL's counter-clockwise, so clockwise faces are GL's back faces.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // GL_CW follows from the mirrored winding described above. It belongs together with the clip y
    // negation in the vertex stages: changing one without the other would make culling drop the
    // wrong faces.
    glFrontFace(GL_CW);
    // Sprite coordinates start at window row 0, which holds the top row, as the device API's do.
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // Lets the vertex shader set the size of each point through gl_PointSize; otherwise GL would
    // use the one fixed size set by glPointSize.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Flat shading in the device API takes its colour from the first vertex of a triangle, whereas
    // GL uses the last one by default.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // The calls above went straight to GL, past the state cache. It is invalidated before the
    // first bind made through it, so that no stale entry can stand in for a real bind.
    m_cache.Invalidate();

    CountedglGenVertexArrays(1, &m_vao);
    CountedglGenFramebuffers(1, &m_fbo);
    CountedglGenFramebuffers(1, &m_readFbo);
    CountedglGenFramebuffers(1, &m_blitFbo);
    CountedglGenSamplers(D3D_MAX_SAMPLERS, m_samplers);
    // Each texture unit gets a sampler object of its own. A bound sampler object overrides the
    // filter and wrap settings stored in a texture, so one texture can be sampled differently on
    // two units, as the device API allows.
    for (UINT unit = 0; unit < D3D_MAX_SAMPLERS; ++unit)
        m_cache.BindSampler(int(unit), m_samplers[unit]);
    CountedglGenBuffers(1, &m_streamVertexBuffer);
    CountedglGenBuffers(1, &m_streamIndexBuffer);
    m_cache.BindVertexArray(m_vao);
    // Attributes a vertex lacks read as the device API fills them: white colour 0, black colour 1.
    for (GLuint location = 0; location < kAttrCount; ++location)
        glVertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
    // These two override what the loop above set for every attribute, (0, 0, 0, 1), so they must
    // come after it. GL uses such constant values while no array is enabled for the location.
    glVertexAttrib4f(kAttrColor0, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib4f(kAttrColor1, 0.0f, 0.0f, 0.0f, 0.0f);

    // CreateImplicitSurfaces, SetDefaultState and UpdateWindowDrawing take no parameters and work
    // from m_present, so it has to be stored before they run.
    m_present = pp;
    if (!CreateImplicitSurfaces())
        return D3DERR_OUTOFVIDEOMEMORY;
    // Identity ramp: multiplying by 257 spreads 0..255 evenly over 0..65535, since 1 gives 257
    // (0x0101) and 255 gives 65535. GammaIsIdentity compares against the same formula, so the two
    // must stay in step.
    for (int i = 0; i < 256; ++i)
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = WORD(i * 257);
    // Runs after the surfaces exist, because it binds the back buffer and the automatic depth
    // surface as the current targets.
    SetDefaultState();
    UpdateWindowDrawing();
    // Every presentation interval other than immediate is treated as waiting for one vertical
    // blank.
    m_context->SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    *parameters = pp;
    return D3D_OK;
}

// Creates the back buffer and the optional depth surface from m_present, or resizes the ones
// already there. On Reset the objects keep their addresses and only their storage is replaced.
// Returns false as soon as one of them has no valid storage.
bool GLDevice::CreateImplicitSurfaces()
{
    if (!m_backBuffer)
        m_backBuffer = new GLSurface(this, SurfaceKind::BackBuffer, m_present.BackBufferWidth,
                                     m_present.BackBufferHeight, m_present.BackBufferFormat,
                                     m_present.MultiSampleType, D3DPOOL_DEFAULT, true);
    else
        m_backBuffer->Reallocate(m_present.BackBufferWidth, m_present.BackBufferHeight, m_present.BackBufferFormat,
                                 m_present.MultiSampleType);
    if (!m_backBuffer->Valid())
        return false;
    if (m_present.EnableAutoDepthStencil)
    {
        // A Reset that turns the automatic depth surface off skips this block and leaves an
        // existing object in place, unbound; a later Reset that turns it on again reuses it.
        if (!m_autoDepth)
            m_autoDepth = new GLSurface(this, SurfaceKind::AutoDepth, m_present.BackBufferWidth,
                                        m_present.BackBufferHeight, m_present.AutoDepthStencilFormat,
                                        m_present.MultiSampleType, D3DPOOL_DEFAULT, false);
        else
            m_autoDepth->Reallocate(m_present.BackBufferWidth, m_present.BackBufferHeight,
                                    m_present.AutoDepthStencilFormat, m_present.MultiSampleType);
        if (!m_autoDepth->Valid())
            return false;
    }
    return true;
}

// Puts every state the device tracks back to its default and marks everything as changed, so the
// next draw brings GL fully up to date. It needs m_present and the implicit surfaces to be in
// place, and touches only the device's own record, with no GL calls here.
void GLDevice::SetDefaultState()
{
    // Both conditions count: the surface object may survive from earlier settings that had
    // automatic depth while the present ones do not.
    const bool autoDepth = m_present.EnableAutoDepthStencil && m_autoDepth;
    for (DWORD state = 0; state < D3DRS_COUNT; ++state)
        m_rs[state] = DefaultRenderState(state, autoDepth);
    for (DWORD stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage)
        for (DWORD type = 0; type < D3DTSS_COUNT; ++type)
            m_tss[stage][type] = DefaultStageState(stage, type);
    for (DWORD sampler = 0; sampler < D3D_MAX_SAMPLERS; ++sampler)
        for (DWORD type = 0; type < D3DSAMP_COUNT; ++type)
            m_samp[sampler][type] = DefaultSamplerState(type);
    m_world = m_view = m_projection = Identity();
    for (auto& matrix : m_textureMatrix)
        matrix = Identity();
    for (auto& matrix : m_extraWorld)
        matrix = Identity();
    m_viewport = {0, 0, m_present.BackBufferWidth, m_present.BackBufferHeight, 0.0f, 1.0f};
    m_scissor = {0, 0, LONG(m_present.BackBufferWidth), LONG(m_present.BackBufferHeight)};
    m_material = D3DMATERIAL9{};
    m_lights.clear();
    memset(m_clipPlanes, 0, sizeof(m_clipPlanes));
    // Bindings are dropped without a Release, because the setters take no reference either. The
    // Forget methods are what clears a binding when its object goes away.
    for (auto& texture : m_textures)
        texture = nullptr;
    for (auto& stream : m_streams)
        stream = Stream();
    m_indices = nullptr;
    m_declaration = nullptr;
    m_fvf = 0;
    m_vertexShader = nullptr;
    m_pixelShader = nullptr;
    memset(m_vsConstF, 0, sizeof(m_vsConstF));
    memset(m_vsConstI, 0, sizeof(m_vsConstI));
    memset(m_vsConstB, 0, sizeof(m_vsConstB));
    memset(m_psConstF, 0, sizeof(m_psConstF));
    memset(m_psConstI, 0, sizeof(m_psConstI));
    memset(m_psConstB, 0, sizeof(m_psConstB));
    // Target 0 is the back buffer and the other three are empty. The viewport and scissor
    // rectangle set above cover the same size, so the three agree.
    m_renderTargets[0] = m_backBuffer;
    m_renderTargets[1] = m_renderTargets[2] = m_renderTargets[3] = nullptr;
    m_depthStencil = autoDepth ? m_autoDepth : nullptr;
    m_inScene = false;
    m_userStream = UserStream();
    // The flags, the two 16-bit sampler masks and the serials are separate records of change. All
    // have to be raised here, since the values above were written directly and not through the
    // setters that normally mark them.
    m_dirty = kDirtyAll;
    m_dirtyTextures = 0xFFFF;
    m_dirtySamplers = 0xFFFF;
    // The serials move on instead of returning to zero, so a number noted before a Reset does not
    // come round again right after it and pass for current.
    for (auto& serial : m_serial)
        ++serial;
    // Both upload ranges are opened over the whole register file, because all the constants were
    // just cleared and whatever GL holds is out of date.
    m_vsUpload = {0, D3D_MAX_VS_CONSTANTS, nullptr};
    m_psUpload = {0, D3D_MAX_PS_CONSTANTS, nullptr};
    m_program = nullptr;
}

// GL objects go first, while the context they belong to still exists, and the GLDirect3D reference
// last.
GLDevice::~GLDevice()
{
    ReleaseGLObjects();
    m_direct3d->Release();
}

// Frees all GL objects the device owns and then the context. It does nothing without a context,
// which is the case when Initialise refused the parameters or could not make one, as no GL object
// can exist then.
void GLDevice::ReleaseGLObjects()
{
    if (!m_context)
        return;
    // GL names have meaning only in their own context. With another device's context current, the
    // deletes below would hit that device's objects.
    m_context->MakeCurrent();
    delete m_backBuffer;
    m_backBuffer = nullptr;
    delete m_autoDepth;
    m_autoDepth = nullptr;
    // The cache owns the declarations built by SetFVF, so they are deleted here directly and not
    // released.
    for (auto& entry : m_fvfDeclarations)
        delete entry.second;
    m_fvfDeclarations.clear();
    for (auto& entry : m_programs)
    {
        // An entry may hold a null program, so it is tested before its GL name is read.
        if (entry.second)
            CountedglDeleteProgram(entry.second->program);
    }
    m_programs.clear();
    for (auto& entry : m_stageShaders)
        CountedglDeleteShader(entry.second);
    m_stageShaders.clear();
    CountedglDeleteVertexArrays(1, &m_vao);
    CountedglDeleteFramebuffers(1, &m_fbo);
    CountedglDeleteFramebuffers(1, &m_readFbo);
    CountedglDeleteFramebuffers(1, &m_blitFbo);
    CountedglDeleteSamplers(D3D_MAX_SAMPLERS, m_samplers);
    CountedglDeleteBuffers(1, &m_streamVertexBuffer);
    CountedglDeleteBuffers(1, &m_streamIndexBuffer);
    // The objects below are made only when needed, so each is tested first; a zero name means it
    // was never created.
    if (m_gammaProgram)
        CountedglDeleteProgram(m_gammaProgram);
    if (m_gammaTexture)
        CountedglDeleteTextures(1, &m_gammaTexture);
    if (m_gammaVao)
        CountedglDeleteVertexArrays(1, &m_gammaVao);
    if (m_frontTexture)
        CountedglDeleteTextures(1, &m_frontTexture);
    // The context goes last: all the deletes above need it current, and m_context being null
    // afterwards makes a second call return at once.
    m_context.reset();
}

void GLDevice::MakeCurrent()
{
    m_context->MakeCurrent();
}

// Binds a texture to the unit set aside for uploads, so the bindings that draws use on the other
// units stay as they are. The slot tells the cache which target is meant: 0 for 2D, 1 for cube, 2
// for 3D.
void GLDevice::BindForUpload(unsigned target, unsigned texture)
{
    const int slot = target == GL_TEXTURE_CUBE_MAP ? 1 : (target == GL_TEXTURE_3D ? 2 : 0);
    m_cache.BindTexture(GLStateCache::kUploadUnit, slot, target, texture);
    // Upload calls act on the active unit, and the cache may have skipped the bind as already
    // done, so the unit is selected explicitly afterwards.
    m_cache.ActiveTexture(GLStateCache::kUploadUnit);
}

// ---- Forgetting resources -----------------------------------------------------------------------------

void GLDevice::ForgetTexture(GLTextureCore* texture)
{
    // The loop does not stop at the first match, since the same texture may be set on several
    // stages. The pixel key is marked as well, because an empty stage needs different shader code
    // from a textured one.
    for (UINT stage = 0; stage < D3D_MAX_SAMPLERS; ++stage)
    {
        if (m_textures[stage] == texture)
        {
            m_textures[stage] = nullptr;
            m_dirtyTextures |= 1u << stage;
            m_dirty |= kDirtyPixelKey;
        }
    }
}

// Removes a surface from the targets the caller set and from the record of what is attached to the
// GL framebuffer. Both are needed: GL may give a deleted name to a new image, and the old record
// would then make that image look attached already.
void GLDevice::ForgetSurface(GLSurface* surface)
{
    for (UINT i = 0; i < 4; ++i)
    {
        if (m_renderTargets[i] == surface)
        {
            // Render target 0 falls back to the back buffer so drawing always has a target.
            m_renderTargets[i] = i == 0 && surface != m_backBuffer ? m_backBuffer : nullptr;
            m_dirty |= kDirtyFramebuffer;
        }
    }
    if (m_depthStencil == surface)
    {
        m_depthStencil = nullptr;
        m_dirty |= kDirtyFramebuffer;
    }
    for (Attachment& attachment : m_attached)
    {
        // The tests for a non-zero name keep a surface without a texture or renderbuffer from
        // matching attachments that have none either.
        if ((surface->GLTexture() && attachment.texture == surface->GLTexture()) ||
            (surface->GLRenderbuffer() && attachment.renderbuffer == surface->GLRenderbuffer()))
        {
            attachment = Attachment();
            attachment.target = ~0u; // forces a re-attach
            m_dirty |= kDirtyFramebuffer;
        }
    }
}

// Clears each stream that reads from the buffer, including its offset and stride; one buffer can
// feed several streams.
void GLDevice::ForgetVertexBuffer(GLVertexBuffer* buffer)
{
    for (Stream& stream : m_streams)
    {
        if (stream.buffer == buffer)
        {
            stream = Stream();
            m_dirty |= kDirtyVertexInput;
        }
    }
}

void GLDevice::ForgetIndexBuffer(GLIndexBuffer* buffer)
{
    if (m_indices == buffer)
    {
        m_indices = nullptr;
        m_dirty |= kDirtyIndices;
    }
    // GL can reuse the name of a deleted buffer, and a new buffer with that name would then seem
    // bound already. The impossible name ~0u forces the next bind. This is separate from
    // m_indices, as the buffer may have been replaced there and still be the one bound in GL.
    if (m_context && buffer->Store().Buffer() == m_boundElementBuffer)
        m_boundElementBuffer = ~0u;
}

void GLDevice::ForgetDeclaration(GLVertexDeclaration* declaration)
{
    if (m_declaration == declaration)
    {
        m_declaration = nullptr;
        // The vertex key is marked too, since the fixed-function vertex program depends on which
        // elements the declaration holds.
        m_dirty |= kDirtyVertexInput | kDirtyVertexKey;
    }
}

void GLDevice::ForgetVertexShader(GLVertexShader* shader)
{
    if (m_vertexShader == shader)
    {
        m_vertexShader = nullptr;
        m_dirty |= kDirtyProgram;
    }
}

void GLDevice::ForgetPixelShader(GLPixelShader* shader)
{
    if (m_pixelShader == shader)
    {
        m_pixelShader = nullptr;
        m_dirty |= kDirtyProgram;
    }
}

// ---- Device object queries ----------------------------------------------------------------------------

UINT GLDevice::GetAvailableTextureMem()
{
    MakeCurrent();
    // Four values because the ATI query returns four integers, the first being the free total; the
    // NVX query writes one. Both count in kilobytes.
    GLint kilobytes[4] = {0, 0, 0, 0};
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
        glGetIntegerv(0x9049 /* GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX */, kilobytes);
    else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
        glGetIntegerv(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, kilobytes);
    // The product is formed in 64 bits and capped to fit a UINT: 8 GiB free is 8388608 KB, which
    // times 1024 would wrap to 0 in 32 bits, so 0xFFF00000 is returned. Zero or less counts as no
    // answer.
    if (kilobytes[0] > 0)
        return UINT(std::min<uint64_t>(uint64_t(kilobytes[0]) * 1024u, 0xFFF00000u));
    // No way to ask: a figure that lets every texture budget of the game through.
    return 512u << 20;
}

HRESULT GLDevice::GetDirect3D(IDirect3D9** direct3d)
{
    if (!direct3d)
        return D3DERR_INVALIDCALL;
    m_direct3d->AddRef();
    *direct3d = m_direct3d;
    return D3D_OK;
}

HRESULT GLDevice::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    GLDirect3D::FillCaps(m_adapter, caps);
    return D3D_OK;
}

// In a window the mode is the adapter's desktop mode. In full screen it is built from the back
// buffer, with 60 Hz when no refresh rate was asked for.
HRESULT GLDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    if (swapChain != 0 || !mode)
        return D3DERR_INVALIDCALL;
    if (m_present.Windowed)
        return m_direct3d->GetAdapterDisplayMode(m_adapter, mode);
    *mode = {m_present.BackBufferWidth, m_present.BackBufferHeight,
             m_present.FullScreen_RefreshRateInHz ? m_present.FullScreen_RefreshRateInHz : 60,
             m_present.BackBufferFormat};
    return D3D_OK;
}

HRESULT GLDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = {m_adapter, D3DDEVTYPE_HAL, m_focusWindow, m_behaviorFlags};
    return D3D_OK;
}

// Gives the device new presentation settings while keeping its context and shared GL objects. All
// checks come before the first change, so a refused call leaves the device as it was; after that
// the surfaces are reallocated and every state returns to its default.
HRESULT GLDevice::Reset(D3DPRESENT_PARAMETERS* presentationParameters)
{
    if (!presentationParameters)
        return D3DERR_INVALIDCALL;
    // As on the device API: every default-pool object must have been released first.
    if (m_defaultPoolObjects > 0)
        return D3DERR_INVALIDCALL;
    D3DPRESENT_PARAMETERS pp = *presentationParameters;
    CompletePresentParameters(&pp);
    const GLFormatInfo& backFormat = LookupGLFormat(pp.BackBufferFormat);
    if (backFormat.kind != FormatKind::Color || !backFormat.renderable || !ValidMultisample(pp.MultiSampleType))
        return D3DERR_INVALIDCALL;
    if (pp.EnableAutoDepthStencil && LookupGLFormat(pp.AutoDepthStencilFormat).kind != FormatKind::Depth)
        return D3DERR_INVALIDCALL;
    // The reallocation below creates and deletes GL images, so this device's context must be
    // current on the thread.
    MakeCurrent();
    m_present = pp;
    // The images are new: whatever the window held of the old ones is gone.
    m_colorInWindow = m_depthInWindow = false;
    if (!CreateImplicitSurfaces())
        return D3DERR_OUTOFVIDEOMEMORY;
    SetDefaultState();
    UpdateWindowDrawing();
    m_context->SetSwapInterval(pp.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    *presentationParameters = pp;
    return D3D_OK;
}

// Every valid index returns the same surface, as the device keeps one back buffer image whatever
// count was requested. The caller receives a reference and must release it.
HRESULT GLDevice::GetBackBuffer(UINT swapChain, UINT backBuffer, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (swapChain != 0 || backBuffer >= m_present.BackBufferCount)
        return D3DERR_INVALIDCALL;
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

// The call has no result to return, so a bad swap chain or null ramp is simply ignored.
void GLDevice::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp)
{
    if (swapChain != 0 || !ramp)
        return;
    m_gamma = *ramp;
    // The window system applies the ramp when it can; otherwise Present applies it as a last pass.
    m_gammaByWindow = m_present.hDeviceWindow && !m_context->IsHeadless() &&
                      SetWindowGammaRamp(m_present.hDeviceWindow, m_gamma.red, m_gamma.green, m_gamma.blue);
    // The ramp and who applies it may have changed, and with them whether a final gamma pass is
    // needed, so the choice to draw directly in the window is made again.
    UpdateWindowDrawing();
}

void GLDevice::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp)
{
    if (swapChain == 0 && ramp)
        *ramp = m_gamma;
}

// Compares with the ramp Initialise sets. One differing entry in any channel is enough to return
// false.
bool GLDevice::GammaIsIdentity() const
{
    for (int i = 0; i < 256; ++i)
    {
        const WORD expected = WORD(i * 257);
        if (m_gamma.red[i] != expected || m_gamma.green[i] != expected || m_gamma.blue[i] != expected)
            return false;
    }
    return true;
}

// ---- Resource creation --------------------------------------------------------------------------------

HRESULT GLDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    const GLFormatInfo& info = LookupGLFormat(format);
    // Shared handles are not supported, and the largest size comes from the limits read at
    // creation. The caller's pointer was already set to null, so every failure from here on leaves
    // it null.
    if (sharedHandle || width == 0 || height == 0 || info.kind == FormatKind::Unsupported ||
        width > g_limits.maxTextureSize || height > g_limits.maxTextureSize)
        return D3DERR_INVALIDCALL;
    // Textures that GL draws into must live in the default pool, as the device API requires.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (info.kind != FormatKind::Color || !info.renderable))
        return D3DERR_INVALIDCALL;
    // The two sides must agree: a depth format without depth-stencil usage is refused, and so is
    // depth-stencil usage with a colour format.
    if ((info.kind == FormatKind::Depth) != ((usage & D3DUSAGE_DEPTHSTENCIL) != 0))
        return D3DERR_INVALIDCALL;
    auto* created = new GLTexture(this, width, height, levels, usage, format, pool);
    // The constructor cannot return an error, so its storage is checked afterwards. The object
    // already counts as a device resource, so it is dropped through Release like any other.
    if (!created->Core().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *texture = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                      D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** volumeTexture,
                                      HANDLE* sharedHandle)
{
    if (!volumeTexture)
        return D3DERR_INVALIDCALL;
    *volumeTexture = nullptr;
    const GLFormatInfo& info = LookupGLFormat(format);
    // Volumes take uncompressed colour formats only and cannot be drawn into, so neither target
    // usage is accepted.
    if (sharedHandle || width == 0 || height == 0 || depth == 0 || info.kind != FormatKind::Color ||
        (usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
        return D3DERR_INVALIDCALL;
    // Volumes have a limit of their own, usually well below the 2D one, and it applies to all
    // three sides.
    const UINT limit = g_limits.max3DTextureSize;
    if (width > limit || height > limit || depth > limit)
        return D3DERR_INVALIDCALL;
    auto* created = new GLVolumeTexture(this, width, height, depth, levels, usage, format, pool);
    if (!created->Core().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *volumeTexture = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** cubeTexture, HANDLE* sharedHandle)
{
    if (!cubeTexture)
        return D3DERR_INVALIDCALL;
    *cubeTexture = nullptr;
    const GLFormatInfo& info = LookupGLFormat(format);
    // One edge length serves all six faces, so a single size check is enough. Compressed formats
    // are accepted, depth-stencil use is not.
    if (sharedHandle || edgeLength == 0 || edgeLength > g_limits.maxTextureSize ||
        (info.kind != FormatKind::Color && info.kind != FormatKind::Compressed) || (usage & D3DUSAGE_DEPTHSTENCIL))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !info.renderable))
        return D3DERR_INVALIDCALL;
    auto* created = new GLCubeTexture(this, edgeLength, levels, usage, format, pool);
    if (!created->Core().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *cubeTexture = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** vertexBuffer, HANDLE* sharedHandle)
{
    if (!vertexBuffer)
        return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    if (sharedHandle || length == 0)
        return D3DERR_INVALIDCALL;
    auto* created = new GLVertexBuffer(this, length, usage, fvf, pool);
    if (!created->Store().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *vertexBuffer = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** indexBuffer, HANDLE* sharedHandle)
{
    if (!indexBuffer)
        return D3DERR_INVALIDCALL;
    *indexBuffer = nullptr;
    // Index buffers hold 16-bit indices only; a request for 32-bit ones fails here, not at draw
    // time.
    if (sharedHandle || length == 0 || format != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    auto* created = new GLIndexBuffer(this, length, usage, format, pool);
    if (!created->Store().Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *indexBuffer = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                     DWORD multisampleQuality, BOOL lockable, IDirect3DSurface9** surface,
                                     HANDLE* sharedHandle)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const GLFormatInfo& info = LookupGLFormat(format);
    // The multisample check uses the same rule as the back buffer, so a target can be given the
    // sample count of the automatic depth surface it is used with.
    if (sharedHandle || width == 0 || height == 0 || info.kind != FormatKind::Color || !info.renderable ||
        !ValidMultisample(multiSample) || width > g_limits.maxTextureSize || height > g_limits.maxTextureSize)
        return D3DERR_INVALIDCALL;
    auto* created = new GLSurface(this, SurfaceKind::RenderTarget, width, height, format, multiSample,
                                  D3DPOOL_DEFAULT, lockable != FALSE);
    if (!created->Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                            D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL discard,
                                            IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The mirror image of CreateRenderTarget: the format must be a depth one, and the surface is
    // made non-lockable.
    if (sharedHandle || width == 0 || height == 0 || LookupGLFormat(format).kind != FormatKind::Depth ||
        !ValidMultisample(multiSample) || width > g_limits.maxTextureSize || height > g_limits.maxTextureSize)
        return D3DERR_INVALIDCALL;
    auto* created = new GLSurface(this, SurfaceKind::DepthStencil, width, height, format, multiSample,
                                  D3DPOOL_DEFAULT, false);
    if (!created->Valid())
    {
        created->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    *surface = created;
    return D3D_OK;
}

HRESULT GLDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatKind kind = LookupGLFormat(format).kind;
    // Plain surfaces may be compressed and may be larger than a texture, with a fixed bound of
    // 16384 a side. The managed pool is refused, as in the device API.
    if (sharedHandle || width == 0 || height == 0 || pool == D3DPOOL_MANAGED ||
        (kind != FormatKind::Color && kind != FormatKind::Compressed) || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    auto* created = new GLSurface(this, SurfaceKind::OffscreenPlain, width, height, format, D3DMULTISAMPLE_NONE,
                                  pool, true);
    *surface = created;
    return D3D_OK;
}

// Copies every face and level of the destination from the source's CPU-side level data. Types and
// formats must match because the bytes are passed on unconverted, and a render target is not
// accepted as destination.
HRESULT GLDevice::UpdateTexture(IDirect3DBaseTexture9* sourceTexture, IDirect3DBaseTexture9* destTexture)
{
    GLTextureCore* source = TextureCore(sourceTexture);
    GLTextureCore* dest = TextureCore(destTexture);
    if (!source || !dest || source->Type() != dest->Type() || source->Format() != dest->Format() ||
        (dest->Usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    // A source with more levels skips its top levels until the sizes meet.
    UINT skip = 0;
    // For example, a source 256 wide with 9 levels and a destination 64 wide with 7: levels 0 and
    // 1 are too wide, so skip is 2, the sizes meet at 64, and 9 - 2 leaves the 7 levels needed.
    while (skip < source->Levels() && source->LevelWidth(skip) > dest->LevelWidth(0))
        ++skip;
    // The search above went by width alone, so height and depth are checked here. The last test
    // makes sure the source has a level for each one of the destination, and the first must come
    // before the LevelWidth call it protects.
    if (skip >= source->Levels() || source->LevelWidth(skip) != dest->LevelWidth(0) ||
        source->LevelHeight(skip) != dest->LevelHeight(0) || source->LevelDepth(skip) != dest->LevelDepth(0) ||
        source->Levels() - skip < dest->Levels())
        return D3DERR_INVALIDCALL;
    for (UINT face = 0; face < dest->Faces(); ++face)
    {
        for (UINT level = 0; level < dest->Levels(); ++level)
        {
            const std::vector<uint8_t>* data = source->LevelData(face, level + skip);
            if (!data)
                return D3DERR_INVALIDCALL;
            dest->WriteLevel(face, level, data->data());
        }
    }
    return D3D_OK;
}

// ---- Targets ------------------------------------------------------------------------------------------

HRESULT GLDevice::SetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9* renderTarget)
{
    // Target 0 cannot be empty, because the viewport check and the reset below read its size.
    // Targets 1 to 3 accept null, which switches them off.
    if (renderTargetIndex >= 4 || (renderTargetIndex == 0 && !renderTarget))
        return D3DERR_INVALIDCALL;
    auto* surface = static_cast<GLSurface*>(renderTarget);
    if (surface && (!surface->IsRenderTargetImage() || !surface->Valid()))
        return D3DERR_INVALIDCALL;
    m_renderTargets[renderTargetIndex] = surface;
    m_dirty |= kDirtyFramebuffer;
    // This happens even when the same surface is set again, so a caller with its own viewport has
    // to set it after the target.
    if (renderTargetIndex == 0)
    {
        // A new render target 0 resets the viewport and the scissor rectangle to its size.
        m_viewport = {0, 0, surface->Desc().Width, surface->Desc().Height, 0.0f, 1.0f};
        m_scissor = {0, 0, LONG(surface->Desc().Width), LONG(surface->Desc().Height)};
        m_dirty |= kDirtyViewport;
        Touch(kUViewport);
        Touch(kUPoint);
    }
    return D3D_OK;
}

HRESULT GLDevice::GetRenderTarget(DWORD renderTargetIndex, IDirect3DSurface9** renderTarget)
{
    if (renderTargetIndex >= 4 || !renderTarget)
        return D3DERR_INVALIDCALL;
    *renderTarget = m_renderTargets[renderTargetIndex];
    // The caller's pointer has been set to null by now; an empty target is reported as not found.
    if (!*renderTarget)
        return D3DERR_NOTFOUND;
    (*renderTarget)->AddRef();
    return D3D_OK;
}

// Null is accepted and means drawing without depth. Unlike render target 0, a new depth surface
// leaves the viewport alone.
HRESULT GLDevice::SetDepthStencilSurface(IDirect3DSurface9* newZStencil)
{
    auto* surface = static_cast<GLSurface*>(newZStencil);
    if (surface && (!surface->IsDepthImage() || !surface->Valid()))
        return D3DERR_INVALIDCALL;
    m_depthStencil = surface;
    m_dirty |= kDirtyFramebuffer;
    return D3D_OK;
}

HRESULT GLDevice::GetDepthStencilSurface(IDirect3DSurface9** zStencilSurface)
{
    if (!zStencilSurface)
        return D3DERR_INVALIDCALL;
    *zStencilSurface = m_depthStencil;
    if (!m_depthStencil)
        return D3DERR_NOTFOUND;
    m_depthStencil->AddRef();
    return D3D_OK;
}

// ---- Frame --------------------------------------------------------------------------------------------

HRESULT GLDevice::BeginScene()
{
    // Scenes do not nest: a second BeginScene fails until EndScene, and EndScene without a scene
    // fails too.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT GLDevice::EndScene()
{
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// ---- Transforms, viewport, material and lights -------------------------------------------------------

HRESULT GLDevice::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (state)
    {
    case D3DTS_WORLD:
        m_world = *matrix;
        Touch(kUTransform);
        return D3D_OK;
    case D3DTS_VIEW:
        m_view = *matrix;
        Touch(kUTransform);
        Touch(kULighting); // lights live in eye space
        return D3D_OK;
    case D3DTS_PROJECTION:
        m_projection = *matrix;
        Touch(kUTransform);
        return D3D_OK;
    case D3DTS_WORLD1:
    case D3DTS_WORLD2:
    case D3DTS_WORLD3: m_extraWorld[state - D3DTS_WORLD1] = *matrix; return D3D_OK;
    default:
        // Texture matrices have consecutive state numbers, so subtracting D3DTS_TEXTURE0 gives the
        // index 0 to 7. Any state outside the handled ranges is an invalid call.
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        {
            m_textureMatrix[state - D3DTS_TEXTURE0] = *matrix;
            Touch(kUTextureMatrix);
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

HRESULT GLDevice::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (state)
    {
    case D3DTS_WORLD: *matrix = m_world; return D3D_OK;
    case D3DTS_VIEW: *matrix = m_view; return D3D_OK;
    case D3DTS_PROJECTION: *matrix = m_projection; return D3D_OK;
    case D3DTS_WORLD1:
    case D3DTS_WORLD2:
    case D3DTS_WORLD3: *matrix = m_extraWorld[state - D3DTS_WORLD1]; return D3D_OK;
    default:
        if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        {
            *matrix = m_textureMatrix[state - D3DTS_TEXTURE0];
            return D3D_OK;
        }
        return D3DERR_INVALIDCALL;
    }
}

// Works through GetTransform and SetTransform, so an unknown state is refused by the former and
// the right uniforms are marked by the latter.
HRESULT GLDevice::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    D3DMATRIX current;
    const HRESULT hr = GetTransform(state, &current);
    if (hr != D3D_OK)
        return hr;
    // The given matrix is on the left, so with row vectors it acts on a vertex before the current
    // one does.
    const D3DMATRIX product = Multiply(*matrix, current);
    return SetTransform(state, &product);
}

HRESULT GLDevice::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    const GLSurface* target = m_renderTargets[0];
    // The sums are made in 64 bits so they cannot wrap: X = 0xFFFFFFFF with Width = 2 gives
    // 4294967297 and is refused, where 32 bits would give 1 and pass.
    const uint64_t right = uint64_t(viewport->X) + viewport->Width;
    const uint64_t bottom = uint64_t(viewport->Y) + viewport->Height;
    // The depth test is written as a negated condition so that a NaN in MinZ or MaxZ fails it, as
    // every comparison with NaN is false.
    if (viewport->Width == 0 || viewport->Height == 0 || right > target->Desc().Width ||
        bottom > target->Desc().Height || !(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    m_dirty |= kDirtyViewport;
    // Besides the GL viewport itself, shader values derived from its size change, among them the
    // ones for point sizes.
    Touch(kUViewport);
    Touch(kUPoint);
    return D3D_OK;
}

HRESULT GLDevice::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return D3D_OK;
}

HRESULT GLDevice::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    m_material = *material;
    Touch(kULighting);
    return D3D_OK;
}

HRESULT GLDevice::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = m_material;
    return D3D_OK;
}

// Creates the light on first use of an index, and indices may have gaps because the lights are
// kept in a map. Setting a light does not switch it on.
HRESULT GLDevice::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    Light& slot = m_lights[index];
    // The comparison must come before the new values are stored. The type of an enabled light is
    // part of the vertex program key, so a change needs another program, while new colours or
    // positions need only a uniform update.
    if (slot.enabled && slot.light.Type != light->Type)
        m_dirty |= kDirtyVertexKey;
    slot.light = *light;
    // A disabled light does not reach the shader, so its values cost no upload; LightEnable marks
    // the group when it is turned on.
    if (slot.enabled)
        Touch(kULighting);
    return D3D_OK;
}

HRESULT GLDevice::GetLight(DWORD index, D3DLIGHT9* light)
{
    auto found = m_lights.find(index);
    if (!light || found == m_lights.end())
        return D3DERR_INVALIDCALL;
    *light = found->second.light;
    return D3D_OK;
}

HRESULT GLDevice::LightEnable(DWORD index, BOOL enable)
{
    auto found = m_lights.find(index);
    if (found == m_lights.end())
    {
        // Enabling a light never set gives the device API's default: white, directional, along +z.
        Light light;
        light.light.Type = D3DLIGHT_DIRECTIONAL;
        light.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.light.Direction = {0.0f, 0.0f, 1.0f};
        // The default light is added for a disable call as well, so GetLight and GetLightEnable
        // succeed for this index afterwards.
        found = m_lights.emplace(index, light).first;
    }
    const bool on = enable != FALSE;
    // Only a real change marks anything, so switching on a light that is already on does not make
    // the next draw look up its program again.
    if (found->second.enabled != on)
    {
        found->second.enabled = on;
        m_dirty |= kDirtyVertexKey;
        Touch(kULighting);
    }
    return D3D_OK;
}

HRESULT GLDevice::GetLightEnable(DWORD index, BOOL* enable)
{
    auto found = m_lights.find(index);
    if (!enable || found == m_lights.end())
        return D3DERR_INVALIDCALL;
    *enable = found->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT GLDevice::SetClipPlane(DWORD index, const float* plane)
{
    if (index >= 6 || !plane)
        return D3DERR_INVALIDCALL;
    memcpy(m_clipPlanes[index], plane, sizeof(m_clipPlanes[index]));
    return D3D_OK;
}

HRESULT GLDevice::GetClipPlane(DWORD index, float* plane)
{
    if (index >= 6 || !plane)
        return D3DERR_INVALIDCALL;
    memcpy(plane, m_clipPlanes[index], sizeof(m_clipPlanes[index]));
    return D3D_OK;
}

// ---- States -------------------------------------------------------------------------------------------

HRESULT GLDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (DWORD(state) >= D3DRS_COUNT)
        return D3DERR_INVALIDCALL;
    // Setting a state to the value it holds is common between draws, and returning here saves the
    // draw from redoing work.
    if (m_rs[state] == value)
        return D3D_OK;
    m_rs[state] = value;
    switch (state)
    {
    case D3DRS_ZENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_ZFUNC:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_CULLMODE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_FILLMODE:
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_BLENDOP:
    case D3DRS_SLOPESCALEDEPTHBIAS:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
    case D3DRS_BLENDFACTOR:
    case D3DRS_DEPTHBIAS:
    case D3DRS_SEPARATEALPHABLENDENABLE:
    case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA:
    case D3DRS_BLENDOPALPHA: m_dirty |= kDirtyRaster; break;
    // The scissor test is handled together with the viewport and scissor rectangle, not with the
    // raster states.
    case D3DRS_SCISSORTESTENABLE: m_dirty |= kDirtyViewport; break;
    // Whether and how alpha is compared is built into the end of the pixel program, whereas the
    // reference value below is a uniform and can change cheaply.
    case D3DRS_ALPHATESTENABLE:
    case D3DRS_ALPHAFUNC: m_dirty |= kDirtyTail; break;
    case D3DRS_ALPHAREF: Touch(kUAlphaRef); break;
    // The fog mode concerns both ends: the vertex program computes the fog input or factor and the
    // pixel program blends with it. Colour, range and density are plain uniforms.
    case D3DRS_FOGENABLE:
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE: m_dirty |= kDirtyTail | kDirtyVertexKey; break;
    case D3DRS_RANGEFOGENABLE: m_dirty |= kDirtyVertexKey; break;
    case D3DRS_FOGCOLOR:
    case D3DRS_FOGSTART:
    case D3DRS_FOGEND:
    case D3DRS_FOGDENSITY: Touch(kUFog); break;
    case D3DRS_SHADEMODE: m_dirty |= kDirtyVertexKey | kDirtyPixelKey | kDirtyTail; break;
    case D3DRS_LIGHTING:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_LOCALVIEWER:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_POINTSCALEENABLE: m_dirty |= kDirtyVertexKey; break;
    case D3DRS_SPECULARENABLE: m_dirty |= kDirtyVertexKey | kDirtyPixelKey; break;
    case D3DRS_POINTSPRITEENABLE: m_dirty |= kDirtyPixelKey; break;
    case D3DRS_AMBIENT: Touch(kULighting); break;
    case D3DRS_TEXTUREFACTOR: Touch(kUStage); break;
    case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN:
    case D3DRS_POINTSIZE_MAX:
    case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B:
    case D3DRS_POINTSCALE_C: Touch(kUPoint); break;
    // States without a case are stored so that GetRenderState returns them, and they mark nothing.
    default: break;
    }
    return D3D_OK;
}

HRESULT GLDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (DWORD(state) >= D3DRS_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_rs[state];
    return D3D_OK;
}

HRESULT GLDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture)
{
    if (!texture || stage >= D3D_MAX_SAMPLERS)
        return D3DERR_INVALIDCALL;
    *texture = m_textures[stage] ? m_textures[stage]->Owner() : nullptr;
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT GLDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (stage >= D3D_MAX_SAMPLERS)
        return stage >= 256 ? D3D_OK : D3DERR_INVALIDCALL; // displacement and vertex samplers do not exist here
    GLTextureCore* core = TextureCore(texture);
    GLTextureCore* previous = m_textures[stage];
    if (core == previous)
        return D3D_OK;
    // The pixel key depends on whether a stage has a texture and on its type. Exchanging one 2D
    // texture for another only rebinds, while 2D to cube, or to or from null, needs different
    // shader code.
    if (!core || !previous || core->Type() != previous->Type())
        m_dirty |= kDirtyPixelKey;
    m_textures[stage] = core;
    m_dirtyTextures |= 1u << stage;
    return D3D_OK;
}

HRESULT GLDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= D3D_MAX_TEXTURE_STAGES || DWORD(type) >= D3DTSS_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_tss[stage][type];
    return D3D_OK;
}

HRESULT GLDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= D3D_MAX_TEXTURE_STAGES || DWORD(type) >= D3DTSS_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_tss[stage][type] == value)
        return D3D_OK;
    m_tss[stage][type] = value;
    switch (type)
    {
    // These are numbers the shader reads as uniforms. Every other stage state shapes the generated
    // code, so the default case marks both program keys.
    case D3DTSS_BUMPENVMAT00:
    case D3DTSS_BUMPENVMAT01:
    case D3DTSS_BUMPENVMAT10:
    case D3DTSS_BUMPENVMAT11:
    case D3DTSS_BUMPENVLSCALE:
    case D3DTSS_BUMPENVLOFFSET:
    case D3DTSS_CONSTANT: Touch(kUStage); break;
    default: m_dirty |= kDirtyVertexKey | kDirtyPixelKey; break;
    }
    return D3D_OK;
}

HRESULT GLDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= D3D_MAX_SAMPLERS || DWORD(type) >= D3DSAMP_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = m_samp[sampler][type];
    return D3D_OK;
}

HRESULT GLDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    // Numbers of 256 and up belong to special samplers and are accepted without effect, as in
    // SetTexture; numbers between the sampler count and 255 are errors.
    if (sampler >= D3D_MAX_SAMPLERS)
        return sampler >= 256 ? D3D_OK : D3DERR_INVALIDCALL;
    if (DWORD(type) >= D3DSAMP_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_samp[sampler][type] == value)
        return D3D_OK;
    // Sampler states have a mask of their own, apart from the texture mask, so a filter change
    // updates the sampler object of this unit without rebinding its texture.
    m_samp[sampler][type] = value;
    m_dirtySamplers |= 1u << sampler;
    return D3D_OK;
}

HRESULT GLDevice::ValidateDevice(DWORD* numPasses)
{
    if (!numPasses)
        return D3DERR_INVALIDCALL;
    *numPasses = 1;
    return D3D_OK;
}

HRESULT GLDevice::SetScissorRect(const RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    // The rectangle is stored as given, without checking it against the target. It is marked with
    // the viewport, the two being updated together.
    m_scissor = *rect;
    m_dirty |= kDirtyViewport;
    return D3D_OK;
}

HRESULT GLDevice::GetScissorRect(RECT* rect)
{
    if (!rect)
        return D3DERR_INVALIDCALL;
    *rect = m_scissor;
    return D3D_OK;
}

HRESULT GLDevice::SetSoftwareVertexProcessing(BOOL software)
{
    m_softwareVertexProcessing = software;
    return D3D_OK;
}

// ---- Vertex input -------------------------------------------------------------------------------------

HRESULT GLDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* vertexElements,
                                          IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (!vertexElements)
        return D3DERR_INVALIDCALL;
    auto* created = new GLVertexDeclaration(this, vertexElements, false);
    if (!created->Valid())
    {
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    *declaration = created;
    return D3D_OK;
}

HRESULT GLDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration)
{
    auto* decl = static_cast<GLVertexDeclaration*>(declaration);
    // The same declaration is skipped only if no FVF is recorded. After SetFVF, an explicit
    // declaration must still clear the code so that GetFVF returns 0.
    if (decl == m_declaration && m_fvf == 0)
        return D3D_OK;
    m_declaration = decl;
    m_fvf = 0;
    m_dirty |= kDirtyVertexInput | kDirtyVertexKey;
    return D3D_OK;
}

HRESULT GLDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration)
{
    if (!declaration)
        return D3DERR_INVALIDCALL;
    *declaration = m_declaration;
    if (m_declaration)
        m_declaration->AddRef();
    return D3D_OK;
}

// Turns an FVF code into a vertex declaration, builds each one once and keeps it in
// m_fvfDeclarations for the life of the device. Drawing then has a single path, through
// m_declaration, for both ways of describing vertices.
HRESULT GLDevice::SetFVF(DWORD fvf)
{
    if (fvf == m_fvf && m_declaration)
        return D3D_OK;
    // Zero drops the FVF code but leaves the current declaration in force, so nothing needs to be
    // marked.
    if (fvf == 0)
    {
        m_fvf = 0;
        return D3D_OK;
    }
    auto found = m_fvfDeclarations.find(fvf);
    if (found == m_fvfDeclarations.end())
    {
        const std::vector<D3DVERTEXELEMENT9> elements = DeclarationFromFVF(fvf);
        // A code that cannot be translated, or that gives an invalid declaration, fails before
        // anything is assigned, so the previous vertex format stays current.
        if (elements.empty())
            return D3DERR_INVALIDCALL;
        auto* decl = new GLVertexDeclaration(this, elements.data(), true);
        if (!decl->Valid())
        {
            delete decl;
            return D3DERR_INVALIDCALL;
        }
        found = m_fvfDeclarations.emplace(fvf, decl).first;
    }
    // The cached declaration is set without a reference. The cache keeps it alive until
    // ReleaseGLObjects, which runs when the device is destroyed.
    m_declaration = found->second;
    m_fvf = fvf;
    m_dirty |= kDirtyVertexInput | kDirtyVertexKey;
    return D3D_OK;
}

HRESULT GLDevice::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = m_fvf;
    return D3D_OK;
}

HRESULT GLDevice::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9* streamData, UINT offsetInBytes,
                                  UINT stride)
{
    if (streamNumber >= D3D_MAX_STREAMS)
        return D3DERR_INVALIDCALL;
    Stream& stream = m_streams[streamNumber];
    auto* buffer = static_cast<GLVertexBuffer*>(streamData);
    // Offset and stride are compared along with the buffer, because changing either alone also
    // changes where the attributes are read from.
    if (stream.buffer == buffer && stream.offset == offsetInBytes && stream.stride == stride)
        return D3D_OK;
    // A null buffer is accepted and empties the stream. No reference is taken, so
    // ForgetVertexBuffer has to run before the buffer is destroyed.
    stream.buffer = buffer;
    stream.offset = offsetInBytes;
    stream.stride = stride;
    m_dirty |= kDirtyVertexInput;
    return D3D_OK;
}

HRESULT GLDevice::GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer9** streamData, UINT* offsetInBytes,
                                  UINT* stride)
{
    if (streamNumber >= D3D_MAX_STREAMS || !streamData || !offsetInBytes || !stride)
        return D3DERR_INVALIDCALL;
    const Stream& stream = m_streams[streamNumber];
    *streamData = stream.buffer;
    if (stream.buffer)
        stream.buffer->AddRef();
    *offsetInBytes = stream.offset;
    *stride = stream.stride;
    return D3D_OK;
}

HRESULT GLDevice::SetIndices(IDirect3DIndexBuffer9* indexData)
{
    auto* buffer = static_cast<GLIndexBuffer*>(indexData);
    if (buffer == m_indices)
        return D3D_OK;
    m_indices = buffer;
    m_dirty |= kDirtyIndices;
    return D3D_OK;
}

HRESULT GLDevice::GetIndices(IDirect3DIndexBuffer9** indexData)
{
    if (!indexData)
        return D3DERR_INVALIDCALL;
    *indexData = m_indices;
    if (m_indices)
        m_indices->AddRef();
    return D3D_OK;
}

// ---- Shaders ------------------------------------------------------------------------------------------

HRESULT GLDevice::CreateVertexShaderByName(const char* name, const void* fileBytes, UINT size,
                                           IDirect3DVertexShader9** shader)
{
    // A shader is identified by its name here: ShaderSourceId turns the stage and name into the id
    // by which its GL source is known.
    if (!shader || !name)
        return D3DERR_INVALIDCALL;
    *shader = new GLVertexShader(this, name, ShaderSourceId(ShaderStage::Vertex, name));
    return D3D_OK;
}

HRESULT GLDevice::CreatePixelShaderByName(const char* name, const void* fileBytes, UINT size,
                                          IDirect3DPixelShader9** shader)
{
    if (!shader || !name)
        return D3DERR_INVALIDCALL;
    *shader = new GLPixelShader(this, name, ShaderSourceId(ShaderStage::Pixel, name));
    return D3D_OK;
}

HRESULT GLDevice::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader)
{
    if (!shader || !function)
        return D3DERR_INVALIDCALL;
    *shader = new GLVertexShader(this, "", kStandInShaderSource);
    return D3D_OK;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader)
{
    if (!shader || !function)
        return D3DERR_INVALIDCALL;
    *shader = new GLPixelShader(this, "", kStandInShaderSource);
    return D3D_OK;
}

HRESULT GLDevice::SetVertexShader(IDirect3DVertexShader9* shader)
{
    auto* vs = static_cast<GLVertexShader*>(shader);
    // Setting the same shader again marks nothing. Null is allowed and selects the fixed-function
    // vertex path.
    if (vs != m_vertexShader)
    {
        m_vertexShader = vs;
        m_dirty |= kDirtyProgram;
    }
    return D3D_OK;
}

HRESULT GLDevice::GetVertexShader(IDirect3DVertexShader9** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = m_vertexShader;
    if (m_vertexShader)
        m_vertexShader->AddRef();
    return D3D_OK;
}

HRESULT GLDevice::SetPixelShader(IDirect3DPixelShader9* shader)
{
    auto* ps = static_cast<GLPixelShader*>(shader);
    if (ps != m_pixelShader)
    {
        m_pixelShader = ps;
        m_dirty |= kDirtyProgram;
    }
    return D3D_OK;
}

HRESULT GLDevice::GetPixelShader(IDirect3DPixelShader9** shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    *shader = m_pixelShader;
    if (m_pixelShader)
        m_pixelShader->AddRef();
    return D3D_OK;
}

namespace
{

// Tests start + count <= limit without forming the sum, which could wrap. With limit 256, start
// 250 and count 10 compare 10 with 6 and fail; start 1 and count 0xFFFFFFFF would wrap to 0 as a
// sum, but here fail against 255. A count of 0 at start == limit passes.
bool RangeFits(UINT start, UINT count, UINT limit)
{
    return start <= limit && count <= limit - start;
}

} // namespace

HRESULT GLDevice::SetVertexShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount)
{
    if (!constantData || !RangeFits(startRegister, vector4fCount, D3D_MAX_VS_CONSTANTS))
        return D3DERR_INVALIDCALL;
    // An empty write succeeds and ends here, before startRegister is used as an index; it may
    // equal the array size at this point.
    if (vector4fCount == 0)
        return D3D_OK;
    // Registers written again with what they hold already (the lights and the colour registers of every draw
    // of one model, a palette that did not change) cost no upload.
    const size_t bytes = size_t(vector4fCount) * 4 * sizeof(float);
    // The comparison is by bytes, not by float value: a NaN with the same bits counts as
    // unchanged, and 0.0 against -0.0 as changed, which costs at most an extra upload.
    if (memcmp(m_vsConstF[startRegister], constantData, bytes) == 0)
        return D3D_OK;
    memcpy(m_vsConstF[startRegister], constantData, bytes);
    // The written registers are added to the pending range, so the next upload need not send the
    // whole register file.
    m_vsUpload.MarkWritten(startRegister, vector4fCount);
    Touch(kUVSConst);
    // Tests whether the written range overlaps the light registers, both ranges excluding their
    // end. A write that stops exactly at kFirstLightRegister or starts at kEndLightRegister does
    // not count. The sum cannot wrap, as RangeFits has bounded it.
    if (startRegister < kEndLightRegister && startRegister + vector4fCount > kFirstLightRegister)
        m_dirty |= kDirtyLights;
    return D3D_OK;
}

HRESULT GLDevice::GetVertexShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount)
{
    if (!constantData || !RangeFits(startRegister, vector4fCount, D3D_MAX_VS_CONSTANTS))
        return D3DERR_INVALIDCALL;
    // Returns the device's own copy, so reading constants back needs no GL call and sees values
    // that have not been uploaded yet.
    memcpy(constantData, m_vsConstF[startRegister], size_t(vector4fCount) * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT GLDevice::SetVertexShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount)
{
    // The device API has 16 integer registers of four components each; the boolean ones further
    // down are also 16, but of a single value each.
    if (!constantData || !RangeFits(startRegister, vector4iCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(m_vsConstI[startRegister], constantData, size_t(vector4iCount) * 4 * sizeof(int));
    return D3D_OK;
}

HRESULT GLDevice::GetVertexShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount)
{
    if (!constantData || !RangeFits(startRegister, vector4iCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(constantData, m_vsConstI[startRegister], size_t(vector4iCount) * 4 * sizeof(int));
    return D3D_OK;
}

HRESULT GLDevice::SetVertexShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount)
{
    if (!constantData || !RangeFits(startRegister, boolCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(&m_vsConstB[startRegister], constantData, size_t(boolCount) * sizeof(BOOL));
    return D3D_OK;
}

HRESULT GLDevice::GetVertexShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount)
{
    if (!constantData || !RangeFits(startRegister, boolCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(constantData, &m_vsConstB[startRegister], size_t(boolCount) * sizeof(BOOL));
    return D3D_OK;
}

HRESULT GLDevice::SetPixelShaderConstantF(UINT startRegister, const float* constantData, UINT vector4fCount)
{
    if (!constantData || !RangeFits(startRegister, vector4fCount, D3D_MAX_PS_CONSTANTS))
        return D3DERR_INVALIDCALL;
    if (vector4fCount == 0)
        return D3D_OK;
    const size_t bytes = size_t(vector4fCount) * 4 * sizeof(float);
    // Same saving as for the vertex constants: unchanged registers return before anything is
    // marked. Pixel constants have no light registers, so no further flag is involved.
    if (memcmp(m_psConstF[startRegister], constantData, bytes) == 0)
        return D3D_OK;
    memcpy(m_psConstF[startRegister], constantData, bytes);
    // Pixel constants keep their own pending range and uniform group, so writing them does not
    // cause the vertex constants to be sent again.
    m_psUpload.MarkWritten(startRegister, vector4fCount);
    Touch(kUPSConst);
    return D3D_OK;
}

HRESULT GLDevice::GetPixelShaderConstantF(UINT startRegister, float* constantData, UINT vector4fCount)
{
    if (!constantData || !RangeFits(startRegister, vector4fCount, D3D_MAX_PS_CONSTANTS))
        return D3DERR_INVALIDCALL;
    memcpy(constantData, m_psConstF[startRegister], size_t(vector4fCount) * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT GLDevice::SetPixelShaderConstantI(UINT startRegister, const int* constantData, UINT vector4iCount)
{
    if (!constantData || !RangeFits(startRegister, vector4iCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(m_psConstI[startRegister], constantData, size_t(vector4iCount) * 4 * sizeof(int));
    return D3D_OK;
}

HRESULT GLDevice::GetPixelShaderConstantI(UINT startRegister, int* constantData, UINT vector4iCount)
{
    if (!constantData || !RangeFits(startRegister, vector4iCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(constantData, m_psConstI[startRegister], size_t(vector4iCount) * 4 * sizeof(int));
    return D3D_OK;
}

HRESULT GLDevice::SetPixelShaderConstantB(UINT startRegister, const BOOL* constantData, UINT boolCount)
{
    if (!constantData || !RangeFits(startRegister, boolCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(&m_psConstB[startRegister], constantData, size_t(boolCount) * sizeof(BOOL));
    return D3D_OK;
}

HRESULT GLDevice::GetPixelShaderConstantB(UINT startRegister, BOOL* constantData, UINT boolCount)
{
    if (!constantData || !RangeFits(startRegister, boolCount, 16))
        return D3DERR_INVALIDCALL;
    memcpy(constantData, &m_psConstB[startRegister], size_t(boolCount) * sizeof(BOOL));
    return D3D_OK;
}

} // namespace vesk::gl
