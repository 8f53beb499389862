// The GL device at draw time: bringing the GL context up to date with the recorded device state, the
// program cache and uniform uploads, vertex input, the draw calls, clears, surface copies and Present.
#include "platform/d3d9/gl/gldevice.h"

#include "platform/d3d9/gl/glcontext.h"
#include "platform/d3d9/gl/glshaderregistry.h"

#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl/globjectcounts.h"
#include "platform/d3d9/primitivecount.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vesk::gl
{

namespace
{

// The top bit keeps interned fixed-function keys apart from the registry's source ids, since both
// travel in the same 32-bit id. The key interned sixth has index 5 and becomes 0x80000005; a plain
// 5 is shader source 5.
constexpr uint32_t kFixedFunctionId = 0x80000000u;
// A named vertex stage that bounds its light loop carries its light count + 1 in these bits of its id.
constexpr uint32_t kLightCountShift = 24;
// Bits 24 to 26. Zero here means that the id carries no bound, which is why the count is stored
// plus one. Three bits hold up to 7, so a stored light count may not exceed 6, and source ids must
// stay below 1 << 24 to keep clear of the field.
constexpr uint32_t kLightCountMask = 0x7u << kLightCountShift;
// Looks at x, y and z; the fourth component of the register is ignored. LiveLightCount uses it to
// rule out infinities and NaN before it calls a light dark.
bool LightRegisterFinite(const float* v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// The program-source id of a fixed-function key: its index among the keys seen so far (interned on first
// sight), marked as fixed function.
template <class Key, class Map>
uint32_t InternFixedFunctionKey(Map& ids, std::vector<const Key*>& keys, const Key& key)
{
    // The vector holds pointers to the keys inside the map, so Map has to be a container whose
    // elements stay put when others are inserted. Entries must not be erased either: an id is a
    // position in the vector, and CompileStage looks the key up again by that position.
    auto found = ids.find(key);
    if (found == ids.end())
    {
        // The size before the push is the new key's index. The first key gets 0 and the second 1,
        // and the push right after keeps the vector in step with the map.
        found = ids.emplace(key, uint32_t(keys.size())).first;
        keys.push_back(&found->first);
    }
    return kFixedFunctionId | found->second;
}

// Float render states arrive as the raw bits of a float in a DWORD, so the bits are copied rather
// than converted: 0x3F800000 gives 1.0, not 1065353216.0. memcpy does this without breaking the
// aliasing rules.
float BitsFloat(DWORD bits)
{
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// D3DCOLOR packs alpha, red, green and blue from the top byte down, while the output is in red,
// green, blue, alpha order. 0x80FF0000 gives {1, 0, 0, 0.502}.
void ColorToFloats(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float(color >> 24) / 255.0f;
}

// r = a x b for row-major 4x4 matrices. Elements of r are written while a and b are still being
// read, so r must not be the same array as either input.
void MultiplyRows(const float* a, const float* b, float* r)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
}

// The six primitive types have consecutive values from 1 to 6, so two comparisons cover them. The
// draw calls test this before they use the mode from PrimitiveMode.
bool ValidPrimitive(D3DPRIMITIVETYPE type)
{
    return type >= D3DPT_POINTLIST && type <= D3DPT_TRIANGLEFAN;
}

// GL's mode for a valid primitive type (GL_POINTS is 0, so validity is asked separately).
GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    // Reached for a value outside the enum. The draw calls compute the mode first and then return
    // an error when ValidPrimitive fails, so this result does not get as far as a GL draw.
    default: return GL_TRIANGLES;
    }
}

GLenum CompareFunc(DWORD func)
{
    // Indexed directly by the D3DCMPFUNC value, which runs from 1 (never) to 8 (always);
    // D3DCMP_LESSEQUAL is 4 and picks GL_LEQUAL. Entry 0 is no D3D value and passes everything,
    // the same as values above 8.
    static const GLenum kFuncs[] = {GL_ALWAYS, GL_NEVER,   GL_LESS,     GL_EQUAL, GL_LEQUAL,
                                    GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func <= 8 ? kFuncs[func] : GL_ALWAYS;
}

GLenum StencilOperation(DWORD op)
{
    // Indexed by the D3DSTENCILOP value, which starts at 1; entry 0 is filler that keeps the
    // stencil value. The saturating and wrapping forms are easy to swap: D3D's INCRSAT (4) is
    // GL_INCR, which clamps, and its INCR (7) is GL_INCR_WRAP.
    static const GLenum kOps[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,  GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op <= 8 ? kOps[op] : GL_KEEP;
}

// Maps one factor by itself. The two "both" factors affect source and destination together and are
// taken out by BlendPair before it calls here; a value without a case counts as one.
GLenum BlendFactor(DWORD blend)
{
    switch (blend)
    {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

// Source and destination factors of a pair; the "both" factors set the destination as well.
void BlendPair(DWORD source, DWORD dest, GLenum* glSource, GLenum* glDest)
{
    // D3DBLEND_BOTHSRCALPHA and its inverse are given as the source factor and override whatever
    // the destination state says, so dest is not looked at in these two branches.
    if (source == D3DBLEND_BOTHSRCALPHA)
    {
        *glSource = GL_SRC_ALPHA;
        *glDest = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (source == D3DBLEND_BOTHINVSRCALPHA)
    {
        *glSource = GL_ONE_MINUS_SRC_ALPHA;
        *glDest = GL_SRC_ALPHA;
    }
    else
    {
        *glSource = BlendFactor(source);
        *glDest = BlendFactor(dest);
    }
}

// Subtract is source minus destination in both APIs and the reverse form is destination minus
// source, so the names map straight across. Unknown values, zero included, fall back to adding.
GLenum BlendEquation(DWORD op)
{
    switch (op)
    {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

// The slot within a texture unit under which the state cache files a binding: 2D is 0, cube is 1,
// 3D is 2. ApplyTextures writes the same three numbers out when it empties a unit, so both places
// must agree.
int TextureSlot(GLenum target)
{
    return target == GL_TEXTURE_CUBE_MAP ? 1 : (target == GL_TEXTURE_3D ? 2 : 0);
}

// Part of the fixed-function pixel key, because the generated shader needs a sampler of the
// matching type. Binding a cube map where a 2D texture was therefore leads to a different shader.
// Zero stands for no usable texture.
uint8_t TextureTypeCode(const GLTextureCore* core)
{
    if (!core || !core->Valid())
        return 0;
    switch (core->Type())
    {
    case D3DRTYPE_CUBETEXTURE: return 2;
    case D3DRTYPE_VOLUMETEXTURE: return 3;
    default: return 1;
    }
}

// Size of one attribute in the vertex, used for the bounds check in VertexRangeValid. A component
// count of 0 marks a colour that ApplyVertexInput passes as GL_BGRA, which is four bytes. Types
// other than float and unsigned byte count two bytes a component, so two shorts are 4 bytes.
UINT AttributeBytes(const GLVertexAttribute& a)
{
    if (a.components == 0)
        return 4;
    switch (a.type)
    {
    case GL_FLOAT: return 4u * a.components;
    case GL_UNSIGNED_BYTE: return a.components;
    default: return 2u * a.components;
    }
}

// Empty and reversed rectangles fail as well as those that stick out. The signed tests come first:
// once left >= 0 and left < right hold, right is positive and its cast to unsigned cannot turn a
// negative number into a huge one.
bool RectInside(const RECT& r, UINT width, UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && UINT(r.right) <= width &&
           UINT(r.bottom) <= height;
}

void ReportOnce(const char* what, const std::string& detail)
{
    // One counter serves all the callers together: after sixteen messages of whatever kind,
    // nothing more is printed. This keeps a failure that repeats at each draw from flooding
    // stderr.
    static int reports = 0;
    if (reports++ < 16)
        fprintf(stderr, "GL device: %s%s%s\n", what, detail.empty() ? "" : ":\n", detail.c_str());
}

} // namespace

// ---- Bringing GL up to date ---------------------------------------------------------------------------

GLVertexDeclaration* GLDevice::CurrentDeclaration() const
{
    return m_declaration;
}

namespace
{

// Works on whichever framebuffer is bound to fboTarget, so the caller binds it first. A null
// surface detaches the point. A renderbuffer takes precedence over a texture, and a surface that
// is not a texture level is attached at level 0.
void AttachSurface(GLenum fboTarget, GLenum point, const GLSurface* surface)
{
    if (!surface)
        glFramebufferTexture2D(fboTarget, point, GL_TEXTURE_2D, 0, 0);
    else if (surface->GLRenderbuffer())
        glFramebufferRenderbuffer(fboTarget, point, GL_RENDERBUFFER, surface->GLRenderbuffer());
    else
        glFramebufferTexture2D(fboTarget, point, surface->GLTextureTarget(), surface->GLTexture(),
                               surface->Kind() == SurfaceKind::TextureLevel ? GLint(surface->Level()) : 0);
}

// A depth image without stencil cannot sit on the combined point, since the framebuffer would then
// be incomplete. The surface must not be null.
GLenum DepthPoint(const GLSurface* surface)
{
    return surface->Info().hasStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

} // namespace

// Decides whether the window's own framebuffer can stand in for the back buffer and the automatic
// depth surface, which saves the copy at Present. It takes matching formats, no multisample
// renderbuffer, the discard swap effect and a gamma ramp that needs no pass. The decision is only
// recorded here; ApplyFramebuffer acts on it.
void GLDevice::UpdateWindowDrawing()
{
    bool drawable = false;
    if (WindowDrawingAllowed() && m_windowFormatMatches && m_present.SwapEffect == D3DSWAPEFFECT_DISCARD &&
        m_present.BackBufferFormat == D3DFMT_X8R8G8B8 && m_backBuffer && !m_backBuffer->GLRenderbuffer() &&
        m_present.EnableAutoDepthStencil && m_autoDepth && m_autoDepth->Desc().Format == D3DFMT_D24S8 &&
        (GammaIsIdentity() || m_gammaByWindow))
    {
        // The direct path cannot scale, so the window must have exactly the back buffer's size: an
        // 800x600 back buffer in an 801x600 window goes the usual way. The size is asked for after
        // the other conditions have passed.
        int width = 0, height = 0;
        m_context->DrawableSize(&width, &height);
        drawable = UINT(width) == m_present.BackBufferWidth && UINT(height) == m_present.BackBufferHeight;
    }
    if (drawable != m_windowDrawable)
    {
        // The framebuffer is marked dirty only when the answer changes. The next draw or clear
        // then moves the images into the window or back out of it.
        m_windowDrawable = drawable;
        m_dirty |= kDirtyFramebuffer;
    }
}

void GLDevice::RebindDrawTarget()
{
    // Code that borrows the draw binding for a copy calls this afterwards, so that GL is again
    // bound to the place where the device is drawing: framebuffer 0 for the window, m_fbo
    // otherwise.
    m_cache.BindDrawFramebuffer(m_drawingToWindow ? 0 : m_fbo);
}

void GLDevice::SetWindowOrigin(bool window)
{
    // The member mirrors GL's clip-control state, so a repeated call costs nothing. A
    // glClipControl made elsewhere would leave it wrong and this test would then skip a needed
    // change.
    if (window == m_upperLeftOrigin)
        return;
    m_upperLeftOrigin = window;
    // The window's rows run bottom first: the upper-left origin (with clip y still negated) puts the device's
    // top row at the window's top with the rasterisation of the lower-left origin in the device's own images,
    // and sprite coordinates follow it.
    glClipControl(window ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, window ? GL_UPPER_LEFT : GL_LOWER_LEFT);
    // ApplyViewportAndScissor mirrors its rectangles for the window, so a viewport set under the
    // other origin no longer fits.
    m_dirty |= kDirtyViewport;
}

// Moves the back buffer's colour, the automatic depth surface's contents, or both, between the
// device's images and the window's framebuffer. It does not touch m_colorInWindow or
// m_depthInWindow; TakeFromWindow and ApplyFramebuffer keep those in step with what was copied.
void GLDevice::CopyWindowImages(bool toWindow, bool color, bool depth)
{
    if (!color && !depth)
        return;
    const GLint width = GLint(m_present.BackBufferWidth), height = GLint(m_present.BackBufferHeight);
    // The side of the blit that belongs to the device: it is read from when copying to the window
    // and drawn to when copying back. The attachments below go on this side, because framebuffer 0
    // accepts none.
    const GLenum own = toWindow ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
    if (toWindow)
    {
        m_cache.BindReadFramebuffer(m_readFbo);
        m_cache.BindDrawFramebuffer(0);
    }
    else
    {
        m_cache.BindReadFramebuffer(0);
        m_cache.BindDrawFramebuffer(m_blitFbo);
    }
    if (color)
        AttachSurface(own, GL_COLOR_ATTACHMENT0, m_backBuffer);
    if (depth)
        AttachSurface(own, GL_DEPTH_STENCIL_ATTACHMENT, m_autoDepth);
    // The window's own read and draw buffers stay as they are; only the device's framebuffer is pointed.
    const GLenum buffer = color ? GLenum(GL_COLOR_ATTACHMENT0) : GLenum(GL_NONE);
    // When depth alone is copied the colour buffer is set to GL_NONE, since no colour image is
    // attached to the borrowed framebuffer in that case.
    if (toWindow)
        glReadBuffer(buffer);
    else
        glDrawBuffers(1, &buffer);
    // A framebuffer blit is clipped by the scissor test of the draw side, so the test goes off or
    // part of the image would be left behind.
    m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
    const GLbitfield mask =
        (color ? GL_COLOR_BUFFER_BIT : 0u) | (depth ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0u);
    // The destination's y runs from height down to 0, which turns the image over: with 600 rows,
    // the device's row 0 lands in GL row 599 of the window, its top. The same flip serves both
    // directions. Depth and stencil may only be blitted with GL_NEAREST, and the sizes are equal
    // anyway.
    glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, mask, GL_NEAREST);
    // The borrowed framebuffers are left empty so that no stale attachment remains for their next
    // user, which may attach an image of another size or kind.
    glFramebufferTexture2D(own, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(own, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    RebindDrawTarget();
    // The scissor test was switched off above; the viewport step turns it on again if the device
    // state asks for it.
    m_dirty |= kDirtyViewport;
}

// Call this before touching a surface's own image outside the draw path. While the window holds
// the newer contents, the image is out of date; this copies them back. Surfaces other than the
// back buffer and the automatic depth surface are never in the window and return at once.
void GLDevice::TakeFromWindow(const GLSurface* surface, bool writing)
{
    if (!surface)
        return;
    // Picks the flag that belongs to the surface; null means the window can hold nothing of it.
    bool* inWindow = surface == m_backBuffer ? &m_colorInWindow : (surface == m_autoDepth ? &m_depthInWindow : nullptr);
    if (!inWindow || !*inWindow)
        return;
    MakeCurrent();
    CopyWindowImages(false, surface == m_backBuffer, surface == m_autoDepth);
    if (writing)
    {
        *inWindow = false;
        // A reader leaves the flag set: window and image now agree and drawing goes on in the
        // window. A writer is about to make the image the newer one, so the flag is cleared, and
        // the dirty framebuffer makes the next draw copy the image into the window again.
        m_dirty |= kDirtyFramebuffer;
    }
}

// Chooses between the window and m_fbo, moves image contents to the side about to be drawn, and
// brings m_fbo's attachments up to date. Other steps depend on its results: the target size, the
// origin and the alpha-less flag feed the viewport and raster steps, so it has to run before them.
void GLDevice::ApplyFramebuffer()
{
    // The window replaces one exact pair: the back buffer alone as target 0 together with the
    // automatic depth surface. A second render target, another depth surface or none at all sends
    // drawing to m_fbo.
    const bool toWindow = m_windowDrawable && m_renderTargets[0] == m_backBuffer && !m_renderTargets[1] &&
                          !m_renderTargets[2] && !m_renderTargets[3] && m_depthStencil == m_autoDepth;
    if (toWindow)
    {
        // Only what the window does not hold yet is copied in. If the colour is already there and
        // the depth was taken out for writing, the depth alone is blitted.
        if (!m_colorInWindow || !m_depthInWindow)
            CopyWindowImages(true, !m_colorInWindow, !m_depthInWindow);
        m_colorInWindow = m_depthInWindow = true;
    }
    else
    {
        // What the window holds of an image this framebuffer uses comes back into the image first.
        bool color = false;
        // Checks all four targets, since the back buffer may be bound in a slot other than the
        // first.
        for (const GLSurface* target : m_renderTargets)
            color = color || (m_colorInWindow && target == m_backBuffer);
        const bool depth = m_depthInWindow && m_depthStencil == m_autoDepth;
        // Cleared before the copy, because CopyWindowImages ends in RebindDrawTarget and this flag
        // decides what that binds.
        m_drawingToWindow = false;
        CopyWindowImages(false, color, depth);
        // An image that this framebuffer does not use stays in the window with its flag set.
        // Rendering to a texture with the automatic depth surface, for example, brings back the
        // depth and leaves the colour where it is.
        m_colorInWindow = m_colorInWindow && !color;
        m_depthInWindow = m_depthInWindow && !depth;
    }
    m_drawingToWindow = toWindow;
    SetWindowOrigin(toWindow);
    // The attachment calls below act on the bound draw framebuffer, so m_fbo must be bound by now.
    // When drawing to the window the loop is skipped.
    RebindDrawTarget();
    bool changed = false;
    GLenum drawBuffers[4];
    // The window's framebuffer takes no attachments; the device's keeps its own until it is bound again.
    for (int i = 0; i < 5 && !toWindow; ++i)
    {
        // Slots 0 to 3 are the render targets and slot 4 is the depth surface.
        const GLSurface* surface = i < 4 ? m_renderTargets[i] : m_depthStencil;
        Attachment want;
        if (surface)
        {
            want.renderbuffer = surface->GLRenderbuffer();
            want.texture = want.renderbuffer ? 0 : surface->GLTexture();
            want.target = want.renderbuffer ? GL_RENDERBUFFER : surface->GLTextureTarget();
            want.level = surface->Kind() == SurfaceKind::TextureLevel ? GLint(surface->Level()) : 0;
        }
        // m_attached records what m_fbo holds, so an unchanged slot costs a comparison and no GL
        // call. It describes m_fbo alone; the framebuffers borrowed for reads and blits are not
        // tracked here.
        Attachment& have = m_attached[i];
        if (have.texture != want.texture || have.renderbuffer != want.renderbuffer || have.target != want.target ||
            have.level != want.level)
        {
            if (i < 4)
            {
                AttachSurface(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, surface);
            }
            else
            {
                // Clears the depth and the stencil point together first. Going from a
                // depth-stencil surface to a depth-only one would otherwise leave the old stencil
                // attached next to the new depth.
                glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
                if (surface)
                    AttachSurface(GL_DRAW_FRAMEBUFFER, DepthPoint(surface), surface);
            }
            have = want;
            changed = true;
        }
        // An empty slot gets GL_NONE, so what a shader writes to that output is dropped.
        if (i < 4)
            drawBuffers[i] = surface ? GLenum(GL_COLOR_ATTACHMENT0 + i) : GLenum(GL_NONE);
    }
    if (changed)
    {
        // The list of draw buffers is state of the framebuffer object, so it is sent again only
        // after an attachment changed. An incomplete combination is reported and the function
        // carries on.
        glDrawBuffers(4, drawBuffers);
        if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            ReportOnce("the render target and depth surface cannot be drawn to together", "");
    }
    const GLSurface* target = m_renderTargets[0];
    // Render target 0 must not be null here. The height is also what window rectangles are
    // mirrored against, in the viewport step and in Clear.
    m_targetWidth = target->Desc().Width;
    m_targetHeight = target->Desc().Height;
    // Formats without alpha are stored with one; their alpha is kept at 1 so destination alpha reads 1.
    const bool alphaless = target->Info().swizzle[3] == GL_ONE;
    if (alphaless != m_drawToAlphaless)
    {
        // The colour mask depends on this flag, so switching between targets with and without
        // alpha has to run ApplyRasterState again.
        m_drawToAlphaless = alphaless;
        m_dirty |= kDirtyRaster;
    }
    m_dirty &= ~kDirtyFramebuffer;
}

void GLDevice::ApplyViewportAndScissor()
{
    // Rows are stored top first, so the device's top-left rectangles are GL's window rectangles as they are.
    // The device API puts pixel centres on whole coordinates, GL half a pixel further on: the viewport moves
    // by that half pixel. Moving the vertices instead (where GL has no fractional viewport) takes triangles
    // on the viewport's edges half a pixel past the clip volume, which costs the software rasteriser its
    // fast path.
    // In the window, whose rows run bottom first, the rectangles are mirrored and the half pixel goes up.
    const float half = m_hasFloatViewport ? 0.5f : 0.0f;
    // With a 600-row target and a viewport at Y 100 of height 200, an image gets y = 100.5. In the
    // window the viewport's lower edge counts from the bottom: 600 - 100 - 200 - 0.5 = 299.5.
    // Without fractional viewports the half pixel is 0 here and ApplyUniforms supplies it as a
    // shift.
    const float y = m_drawingToWindow ? float(m_targetHeight) - float(m_viewport.Y) - float(m_viewport.Height) - half
                                      : float(m_viewport.Y) + half;
    m_cache.Viewport(float(m_viewport.X) + half, y, float(m_viewport.Width), float(m_viewport.Height));
    m_cache.DepthRange(m_viewport.MinZ, m_viewport.MaxZ);
    const bool scissor = m_rs[D3DRS_SCISSORTESTENABLE] != 0;
    m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, scissor);
    if (scissor)
    {
        // Negative corners move to 0, and right and bottom are held at or beyond left and top.
        // Width and height therefore cannot be negative, which glScissor would refuse; a reversed
        // rectangle becomes an empty one.
        const LONG left = std::max<LONG>(m_scissor.left, 0), top = std::max<LONG>(m_scissor.top, 0);
        const LONG right = std::max(m_scissor.right, left), bottom = std::max(m_scissor.bottom, top);
        // GL wants the lower edge of the box. In a 600-row window a rectangle from row 100 to row
        // 300 starts at 600 - 300 = 300 and keeps its height of 200.
        m_cache.Scissor(left, m_drawingToWindow ? LONG(m_targetHeight) - bottom : top, right - left, bottom - top);
    }
    m_dirty &= ~kDirtyViewport;
}

// Translates blending, masks, depth, stencil, culling, fill mode and depth bias into GL calls
// through the state cache. Settings of a feature that is off are not sent, because GL ignores them
// until it is switched on.
void GLDevice::ApplyRasterState()
{
    const DWORD* rs = m_rs;
    const bool blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    m_cache.Enable(GL_BLEND, GLStateCache::kBlend, blend);
    if (blend)
    {
        GLenum source, dest, sourceAlpha, destAlpha;
        BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &source, &dest);
        GLenum equation = BlendEquation(rs[D3DRS_BLENDOP]), equationAlpha = equation;
        // Without separate alpha blending the alpha channel uses the colour factors and equation;
        // the alpha render states may hold anything then and are not read.
        if (rs[D3DRS_SEPARATEALPHABLENDENABLE])
        {
            BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sourceAlpha, &destAlpha);
            equationAlpha = BlendEquation(rs[D3DRS_BLENDOPALPHA]);
        }
        else
        {
            sourceAlpha = source;
            destAlpha = dest;
        }
        m_cache.BlendFunc(source, dest, sourceAlpha, destAlpha);
        m_cache.BlendEquation(equation, equationAlpha);
        m_cache.BlendColor(rs[D3DRS_BLENDFACTOR]);
    }
    // The device's write mask has red, green, blue and alpha in bits 0 to 3. Masking with 0x7
    // drops alpha writes, so a target without alpha keeps the 1 that Clear stored there.
    m_cache.ColorMask(rs[D3DRS_COLORWRITEENABLE] & (m_drawToAlphaless ? 0x7u : 0xFu));

    const bool depth = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    m_cache.Enable(GL_DEPTH_TEST, GLStateCache::kDepthTest, depth);
    if (depth)
    {
        m_cache.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        // The write mask is sent along with the test only. With the depth test disabled GL writes
        // no depth at all, whatever the mask says.
        m_cache.DepthMask(rs[D3DRS_ZWRITEENABLE] != 0);
    }

    const bool stencil = rs[D3DRS_STENCILENABLE] != 0;
    m_cache.Enable(GL_STENCIL_TEST, GLStateCache::kStencilTest, stencil);
    if (stencil)
    {
        // The device's plain stencil states are for clockwise triangles, which GL sees as back faces here;
        // in two-sided mode the counter-clockwise states take GL's front faces.
        const bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != 0;
        const GLint ref = GLint(rs[D3DRS_STENCILREF] & 0xFF);
        const GLuint mask = rs[D3DRS_STENCILMASK];
        // The first argument picks the face in the state cache: 1 is the back face, which takes
        // the plain states, and 0 the front.
        m_cache.StencilFunc(1, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
        m_cache.StencilOp(1, StencilOperation(rs[D3DRS_STENCILFAIL]), StencilOperation(rs[D3DRS_STENCILZFAIL]),
                          StencilOperation(rs[D3DRS_STENCILPASS]));
        if (twoSided)
        {
            m_cache.StencilFunc(0, CompareFunc(rs[D3DRS_CCW_STENCILFUNC]), ref, mask);
            m_cache.StencilOp(0, StencilOperation(rs[D3DRS_CCW_STENCILFAIL]),
                              StencilOperation(rs[D3DRS_CCW_STENCILZFAIL]), StencilOperation(rs[D3DRS_CCW_STENCILPASS]));
        }
        else
        {
            // In one-sided mode the plain states hold for both windings, so the front face gets
            // them too. Leaving it out would keep the states of an earlier two-sided draw on front
            // faces.
            m_cache.StencilFunc(0, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
            m_cache.StencilOp(0, StencilOperation(rs[D3DRS_STENCILFAIL]), StencilOperation(rs[D3DRS_STENCILZFAIL]),
                              StencilOperation(rs[D3DRS_STENCILPASS]));
        }
        m_cache.StencilWriteMask(rs[D3DRS_STENCILWRITEMASK]);
    }

    // Clockwise as seen is GL's back face (see the front face chosen at initialisation).
    const DWORD cull = rs[D3DRS_CULLMODE];
    // D3DCULL_NONE switches culling off. In that case the culled face is left as it was, since it
    // has no effect.
    m_cache.Enable(GL_CULL_FACE, GLStateCache::kCullFace, cull == D3DCULL_CW || cull == D3DCULL_CCW);
    if (cull == D3DCULL_CW)
        m_cache.CullFace(GL_BACK);
    else if (cull == D3DCULL_CCW)
        m_cache.CullFace(GL_FRONT);

    const DWORD fill = rs[D3DRS_FILLMODE];
    m_cache.PolygonMode(fill == D3DFILL_POINT ? GL_POINT : (fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL));

    // Both bias states hold float bits, not integers, so they go through BitsFloat before the
    // comparison with zero.
    const float bias = BitsFloat(rs[D3DRS_DEPTHBIAS]);
    const float slope = BitsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
    const bool offset = bias != 0.0f || slope != 0.0f;
    m_cache.Enable(GL_POLYGON_OFFSET_FILL, GLStateCache::kPolygonOffsetFill, offset);
    if (offset)
    {
        // The device's bias is in depth-buffer units of 0..1; GL's in steps of the depth buffer's resolution.
        const bool sixteen = m_depthStencil && m_depthStencil->Desc().Format == D3DFMT_D16;
        // GL takes the slope factor first and the constant second. A bias of 0.0001 becomes about
        // 1678 steps on a 24-bit depth buffer and about 6.6 on D16. The depth format enters here,
        // so a change of depth surface has to reach this step as well as a change of the bias.
        m_cache.PolygonOffset(slope, bias * (sixteen ? 65535.0f : 16777215.0f));
    }
    m_dirty &= ~kDirtyRaster;
}

void GLDevice::ApplyTextures()
{
    uint32_t mask = m_dirtyTextures;
    while (mask)
    {
        // Takes the lowest set bit as the unit, and the next line clears it: a mask of binary 1010
        // visits unit 1, then unit 3. The loop condition matters, because __builtin_ctz has no
        // defined result for 0.
        const int unit = __builtin_ctz(mask);
        mask &= mask - 1;
        const GLTextureCore* core = m_textures[unit];
        if (core && core->Valid())
        {
            // Binds the target of this texture and leaves the unit's other two targets alone. A
            // sampler reads just the target of its own type, so they do not disturb the draw.
            m_cache.BindTexture(unit, TextureSlot(core->Target()), core->Target(), core->Texture());
        }
        else
        {
            // An empty unit is cleared for all three targets, because the shader's sampler may be
            // of any of the three types and would otherwise find an older texture.
            m_cache.BindTexture(unit, 0, GL_TEXTURE_2D, 0);
            m_cache.BindTexture(unit, 1, GL_TEXTURE_CUBE_MAP, 0);
            m_cache.BindTexture(unit, 2, GL_TEXTURE_3D, 0);
        }
    }
    m_dirtyTextures = 0;
}

// Writes the device's sampler states into one GL sampler object per unit. The objects keep their
// parameters between draws, so each visit sets the full list rather than the differences.
void GLDevice::ApplySamplers(uint32_t mask)
{
    while (mask)
    {
        const int unit = __builtin_ctz(mask);
        mask &= mask - 1;
        const DWORD* s = m_samp[unit];
        const GLuint sampler = m_samplers[unit];
        // Unknown address modes, zero included, repeat. Where mirror-once is not available,
        // mirrored repeat takes its place: the two agree for coordinates from -1 to 1 and differ
        // beyond that.
        auto address = [this](DWORD mode) -> GLint {
            switch (mode)
            {
            case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            case D3DTADDRESS_MIRRORONCE: return m_hasMirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
            default: return GL_REPEAT;
            }
        };
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address(s[D3DSAMP_ADDRESSU]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address(s[D3DSAMP_ADDRESSV]));
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, address(s[D3DSAMP_ADDRESSW]));
        const DWORD mag = s[D3DSAMP_MAGFILTER], min = s[D3DSAMP_MINFILTER], mip = s[D3DSAMP_MIPFILTER];
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                            mag == D3DTEXF_POINT || mag == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
        const bool nearest = min == D3DTEXF_POINT || min == D3DTEXF_NONE;
        GLint minFilter;
        // GL folds the minification and mip filters into one value. With no mip filter it must be
        // one of the two plain ones, or GL would sample mip levels. An anisotropic minification
        // filter counts as linear here and gets its sample count below.
        if (mip == D3DTEXF_NONE)
            minFilter = nearest ? GL_NEAREST : GL_LINEAR;
        else if (mip == D3DTEXF_POINT)
            minFilter = nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
        else
            minFilter = nearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, minFilter);
        if (m_hasAnisotropy)
        {
            // Starts at 1 and is sent even when neither filter is anisotropic, since the sampler
            // object would otherwise keep the level of an earlier state. The clamp covers a
            // request of 0 as well as one above the driver's limit.
            float anisotropy = 1.0f;
            if (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
                anisotropy = std::clamp(float(s[D3DSAMP_MAXANISOTROPY]), 1.0f, CurrentGLLimits().maxAnisotropy);
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        }
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, BitsFloat(s[D3DSAMP_MIPMAPLODBIAS]));
        // D3D's MAXMIPLEVEL names the finest level that may be used, which is GL's minimum LOD: a
        // value of 2 keeps levels 0 and 1 out of mipmapped sampling.
        glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(s[D3DSAMP_MAXMIPLEVEL]));
        float border[4];
        ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    }
    // Clears the whole set and not just the bits in the argument, so the caller has to pass every
    // dirty unit, as PrepareDraw does.
    m_dirtySamplers = 0;
}

void GLDevice::UpdateFixedFunctionVertexKey(FFVertexKey& key) const
{
    // Starting from a fresh key leaves fields that do not matter at their defaults. Two states
    // that differ only in something irrelevant, such as a material source with lighting off, then
    // give the same key and share a shader.
    key = FFVertexKey();
    const GLVertexDeclaration* decl = CurrentDeclaration();
    const DWORD* rs = m_rs;
    if (decl)
    {
        key.pretransformed = decl->Pretransformed();
        key.hasNormal = decl->Has(kAttrNormal);
        key.hasColor0 = decl->Has(kAttrColor0);
        key.hasColor1 = decl->Has(kAttrColor1);
        key.hasPSize = decl->Has(kAttrPSize);
        for (int set = 0; set < 8; ++set)
            key.inputTexDims[set] = decl->TexCoordDims(set);
    }
    // Vertices that are already transformed skip lighting whatever the render state says, and the
    // lighting fields below stay at their defaults.
    key.lighting = rs[D3DRS_LIGHTING] != 0 && !key.pretransformed;
    if (key.lighting)
    {
        key.normalizeNormals = rs[D3DRS_NORMALIZENORMALS] != 0;
        key.localViewer = rs[D3DRS_LOCALVIEWER] != 0;
        key.specularEnable = rs[D3DRS_SPECULARENABLE] != 0;
        key.colorVertex = rs[D3DRS_COLORVERTEX] != 0;
        // The sources are 0 for the material and 1 or 2 for the two vertex colours. Limiting the
        // value keeps stray ones from producing further keys, and further shaders.
        key.diffuseSource = uint8_t(std::min<DWORD>(rs[D3DRS_DIFFUSEMATERIALSOURCE], 2));
        key.specularSource = uint8_t(std::min<DWORD>(rs[D3DRS_SPECULARMATERIALSOURCE], 2));
        key.ambientSource = uint8_t(std::min<DWORD>(rs[D3DRS_AMBIENTMATERIALSOURCE], 2));
        key.emissiveSource = uint8_t(std::min<DWORD>(rs[D3DRS_EMISSIVEMATERIALSOURCE], 2));
        int slot = 0;
        // Enabled lights are packed without gaps, in the order of the container: if lights 0, 3
        // and 7 are on, they take slots 0, 1 and 2. ApplyUniforms walks the same container with
        // the same rule, and the two must stay alike or a slot's type and its parameters would
        // belong to different lights.
        for (const auto& entry : m_lights)
        {
            if (!entry.second.enabled)
                continue;
            key.lightType[slot++] = uint8_t(entry.second.light.Type);
            if (slot == kFFLights)
                break;
        }
    }
    // Table fog is computed per pixel and takes precedence, so the vertex stage produces a fog
    // factor only when the table mode is none.
    if (rs[D3DRS_FOGENABLE] && rs[D3DRS_FOGTABLEMODE] == D3DFOG_NONE)
    {
        key.fogVertexMode = uint8_t(std::min<DWORD>(rs[D3DRS_FOGVERTEXMODE], 3));
        key.rangeFog = key.fogVertexMode && rs[D3DRS_RANGEFOGENABLE];
    }
    key.pointScale = rs[D3DRS_POINTSCALEENABLE] != 0;
    key.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    // With a pixel shader every coordinate set may be read, not only those of enabled stages.
    int stages = 0;
    // Without a pixel shader the count stops at the first stage whose colour operation is
    // disabled; later stages are off even if they have an operation set.
    if (m_pixelShader)
        stages = kFFStages;
    else
        while (stages < kFFStages && m_tss[stages][D3DTSS_COLOROP] != D3DTOP_DISABLE)
            ++stages;
    key.texStages = uint8_t(stages);
    for (int i = 0; i < stages; ++i)
    {
        // This state holds two things: the coordinate set in the low bits and the generation mode
        // from bit 16 up. 0x00020001 gives set 1 with mode 2, the camera-space position.
        const DWORD index = m_tss[i][D3DTSS_TEXCOORDINDEX];
        key.texSource[i] = uint8_t(index & 7);
        key.texGen[i] = uint8_t(std::min<DWORD>((index >> 16) & 0xF, 4));
        // The low byte is the number of coordinates to transform. The projection flag sits above
        // it, is cut off here, and is handled in the pixel key.
        key.texTransform[i] = uint8_t(std::min<DWORD>(m_tss[i][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF, 4));
    }
}

void GLDevice::UpdateFixedFunctionPixelKey(FFPixelKey& key) const
{
    key = FFPixelKey();
    for (int i = 0; i < kFFStages; ++i)
    {
        const DWORD* tss = m_tss[i];
        const DWORD op = tss[D3DTSS_COLOROP];
        // The cascade ends at the first disabled or invalid stage. Later entries stay at their
        // defaults, so leftover settings in unused stages do not create new shaders.
        if (op == D3DTOP_DISABLE || op == 0 || op > D3DTOP_LERP)
            break;
        FFStageKey& st = key.stage[i];
        st.colorOp = uint8_t(op);
        // Six bits keep the argument's source in the low four plus the complement and
        // alpha-replicate modifiers, 0x10 and 0x20.
        st.colorArg[0] = uint8_t(tss[D3DTSS_COLORARG0] & 0x3F);
        st.colorArg[1] = uint8_t(tss[D3DTSS_COLORARG1] & 0x3F);
        st.colorArg[2] = uint8_t(tss[D3DTSS_COLORARG2] & 0x3F);
        const DWORD alphaOp = tss[D3DTSS_ALPHAOP];
        st.alphaOp = uint8_t(alphaOp <= D3DTOP_LERP ? alphaOp : D3DTOP_DISABLE);
        st.alphaArg[0] = uint8_t(tss[D3DTSS_ALPHAARG0] & 0x3F);
        st.alphaArg[1] = uint8_t(tss[D3DTSS_ALPHAARG1] & 0x3F);
        st.alphaArg[2] = uint8_t(tss[D3DTSS_ALPHAARG2] & 0x3F);
        st.resultTemp = tss[D3DTSS_RESULTARG] == D3DTA_TEMP;
        st.textureType = TextureTypeCode(m_textures[i]);
        // The fixed-function vertex stage has already applied the coordinate index and writes the
        // result for stage i to output i, so i is read back here. A vertex shader knows nothing of
        // that state, so the index is applied on the pixel side.
        st.coordSource = uint8_t(m_vertexShader ? (tss[D3DTSS_TEXCOORDINDEX] & 7) : DWORD(i));
        const DWORD flags = tss[D3DTSS_TEXTURETRANSFORMFLAGS];
        if (flags & D3DTTFF_PROJECTED)
        {
            // The count says which coordinate is the divisor. Flags of 0x103 mean projected with
            // three coordinates, so the third one divides. After a vertex shader the fourth is
            // used, and a count outside 1 to 4 turns projection off.
            const DWORD count = m_vertexShader ? 4 : (flags & 0xFF);
            st.projected = uint8_t(count >= 1 && count <= 4 ? count : 0);
        }
    }
    key.specularAdd = m_rs[D3DRS_SPECULARENABLE] != 0;
    key.pointSprite = m_rs[D3DRS_POINTSPRITEENABLE] != 0;
    key.flatShade = m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
}

// Collects the state that ends the pixel stage, alpha test, fog and flat shading, which applies to
// shaders and fixed function alike. As it is part of the program's key, a change in one of these
// values selects another program.
PixelTailKey GLDevice::CurrentTailKey() const
{
    PixelTailKey tail;
    if (m_rs[D3DRS_ALPHATESTENABLE])
    {
        const DWORD func = m_rs[D3DRS_ALPHAFUNC];
        // A test that passes everything needs no code, so D3DCMP_ALWAYS is stored as 0, together
        // with values outside the enum.
        tail.alphaFunc = uint8_t(func >= D3DCMP_NEVER && func < D3DCMP_ALWAYS ? func : 0);
    }
    if (m_rs[D3DRS_FOGENABLE])
    {
        const DWORD table = m_rs[D3DRS_FOGTABLEMODE];
        // 1 to 3 are the table modes, computed per pixel. With fog on but no table mode the value
        // is 4, so that case still differs from fog being off.
        tail.fogMode = uint8_t(table >= D3DFOG_EXP && table <= D3DFOG_LINEAR ? table : 4);
    }
    tail.flatShade = m_rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    return tail;
}

// Works out the ids of the vertex stage, the pixel stage and the tail, and puts the matching
// program in use. On failure m_program is null and the draw must not go ahead, because
// ApplyUniforms dereferences it.
bool GLDevice::ApplyProgram()
{
    const uint32_t programBits = kDirtyVertexKey | kDirtyPixelKey | kDirtyTail | kDirtyProgram;
    // Light constants may change often while the number of lights that matter stays the same. The
    // id is compared first, so the program is looked up again only when the bound in it differs.
    if ((m_dirty & kDirtyLights) && m_vertexShader && m_vertexId != NamedVertexId(m_vertexShader->SourceId()))
        m_dirty |= kDirtyVertexKey;
    m_dirty &= ~kDirtyLights;
    if (!(m_dirty & programBits) && m_program)
        return true;
    if (m_vertexShader)
    {
        m_vertexId = NamedVertexId(m_vertexShader->SourceId());
    }
    else if ((m_dirty & (kDirtyVertexKey | kDirtyProgram)) || !(m_vertexId & kFixedFunctionId))
    {
        // Also taken when the last id belonged to a vertex shader, which the missing top bit
        // shows. The fixed-function key may be out of date by then, so it is built anew even if
        // its dirty bit is not set.
        UpdateFixedFunctionVertexKey(m_vertexKey);
        m_vertexId = InternFixedFunctionKey(m_vertexKeyIds, m_vertexKeys, m_vertexKey);
    }
    if (m_pixelShader)
    {
        m_pixelId = m_pixelShader->SourceId();
    }
    else if ((m_dirty & (kDirtyPixelKey | kDirtyProgram)) || !(m_pixelId & kFixedFunctionId))
    {
        UpdateFixedFunctionPixelKey(m_pixelKey);
        m_pixelId = InternFixedFunctionKey(m_pixelKeyIds, m_pixelKeys, m_pixelKey);
    }
    m_dirty &= ~programBits;
    // The dirty bits are cleared before the lookup, so the failure path below can set one again
    // without losing it.
    Program* program = LookupProgram(m_vertexId, m_pixelId, CurrentTailKey().Packed());
    m_program = program;
    if (!program)
    {
        m_dirty |= kDirtyProgram; // try again (and fail again) at the next draw rather than draw with the wrong one
        return false;
    }
    m_cache.UseProgram(program->program);
    return true;
}

// Tells whether a vertex body contains the light-bound macro. The answer is cached per source id,
// with -1 for not looked at yet, so the text is searched once.
bool GLDevice::ReadsLightCount(uint32_t sourceId)
{
    if (sourceId >= m_sourceReadsLights.size())
        m_sourceReadsLights.resize(sourceId + 1, -1);
    int8_t& reads = m_sourceReadsLights[sourceId];
    if (reads < 0)
        reads = ShaderSourceBody(ShaderStage::Vertex, sourceId).find("VESK_LIVE_LIGHTS") != std::string::npos;
    return reads != 0;
}

int GLDevice::LiveLightCount() const
{
    // A light adds (ambient + diffuse x lambert) x attenuation, exactly zero when both colours are zero, the
    // attenuation terms are finite and not negative (its divisor is then never NaN) and the positions are
    // finite; the loop may stop before such lights and the sum is the same to the bit.
    for (UINT r : {88u, 90u, 91u, 92u})
    {
        // A non-finite value in one of these registers could turn even a zero contribution into
        // NaN. The full loop runs then, so that skipping lights cannot change the result.
        if (!LightRegisterFinite(m_vsConstF[r]))
            return kNamedBodyLights;
    }
    int live = 0;
    for (int i = 0; i < kNamedBodyLights; ++i)
    {
        // Lights lie five registers apart, going down: light 0 is based at 87, with ambient at 86,
        // diffuse at 85 and attenuation at 83, and light 1 is based at 82.
        const int r = 87 - 5 * i;
        const float* ambient = m_vsConstF[r - 1];
        const float* diffuse = m_vsConstF[r - 2];
        const float* attenuation = m_vsConstF[r - 4];
        const bool dark = ambient[0] == 0.0f && ambient[1] == 0.0f && ambient[2] == 0.0f && diffuse[0] == 0.0f &&
                          diffuse[1] == 0.0f && diffuse[2] == 0.0f && LightRegisterFinite(m_vsConstF[r]) &&
                          LightRegisterFinite(attenuation) && attenuation[0] >= 0.0f && attenuation[1] >= 0.0f &&
                          attenuation[2] >= 0.0f;
        // The result is the position of the last light that matters plus one, not a count of such
        // lights. If lights 0 and 2 are lit and 1 is dark, it is 3, because the loop in the shader
        // can stop early but cannot skip.
        if (!dark)
            live = i + 1;
    }
    return live;
}

// Puts the light bound into the id, so the same body compiled for a different number of lights is
// a different stage. Source 5 with three live lights becomes 0x04000005; a body that does not use
// the bound keeps its plain id.
uint32_t GLDevice::NamedVertexId(uint32_t sourceId)
{
    if (!ReadsLightCount(sourceId))
        return sourceId;
    return sourceId | (uint32_t(LiveLightCount() + 1) << kLightCountShift);
}

// Returns the GL shader for a stage id, compiling it on first use, or 0 if it does not compile.
// Shaders are kept apart from programs so that several programs can share one.
unsigned GLDevice::CompileStage(bool vertex, uint32_t id, uint32_t tail)
{
    // Unpacks the three bytes in which the tail arrives: alpha function lowest, then fog mode,
    // then flat shading. This has to match the layout of PixelTailKey::Packed.
    PixelTailKey tailKey;
    tailKey.alphaFunc = uint8_t(tail & 0xFF);
    tailKey.fogMode = uint8_t((tail >> 8) & 0xFF);
    tailKey.flatShade = uint8_t((tail >> 16) & 0xFF);
    // The vertex stage depends on the tail only through flat shading (named bodies) or not at all (generated).
    const uint32_t stageTail = vertex ? ((id & kFixedFunctionId) ? 0u : tailKey.flatShade) : tail;
    // The id fills the upper half, bit 31 tells vertex from pixel, and the tail takes the bits
    // below. The stage bit is needed because vertex and pixel ids are numbered separately and can
    // be equal.
    const uint64_t key = (uint64_t(id) << 32) | (uint64_t(vertex) << 31) | stageTail;
    auto found = m_stageShaders.find(key);
    if (found != m_stageShaders.end())
        return found->second;

    // The text comes from one of four places: generated from an interned key or wrapped around a
    // registered body, for either stage. For a named vertex body the light field is taken off the
    // id before the lookup and reduced by one; an empty field means the full number of lights.
    std::string source;
    if (vertex)
        source = (id & kFixedFunctionId)
                     ? GenerateFFVertexShader(*m_vertexKeys[id & ~kFixedFunctionId])
                     : WrapNamedVertexShader(ShaderSourceBody(ShaderStage::Vertex, id & ~kLightCountMask),
                                             tailKey.flatShade,
                                             (id & kLightCountMask) ? int((id >> kLightCountShift) & 0x7u) - 1
                                                                    : kNamedBodyLights);
    else
        source = (id & kFixedFunctionId) ? GenerateFFPixelShader(*m_pixelKeys[id & ~kFixedFunctionId], tailKey)
                                         : WrapNamedPixelShader(ShaderSourceBody(ShaderStage::Pixel, id), tailKey);
    GLuint shader = CountedglCreateShader(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        ReportOnce(vertex ? "a vertex stage does not compile" : "a pixel stage does not compile", log);
        CountedglDeleteShader(shader);
        shader = 0;
    }
    // A failed stage is stored as 0 too. Later lookups get the 0 back at once instead of compiling
    // and reporting the same text again.
    m_stageShaders.emplace(key, shader);
    return shader;
}

// Finds or links the program for a combination of ids. A failure is stored as a null entry, so the
// retry that ApplyProgram makes at each draw costs a map lookup and not a link.
GLDevice::Program* GLDevice::LookupProgram(uint32_t vertexId, uint32_t pixelId, uint32_t tail)
{
    const ProgramKey key{vertexId, pixelId, tail};
    auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second.get();

    std::unique_ptr<Program> program;
    const GLuint vertexShader = CompileStage(true, vertexId, tail);
    const GLuint pixelShader = CompileStage(false, pixelId, tail);
    if (vertexShader && pixelShader)
    {
        const GLuint object = CountedglCreateProgram();
        glAttachShader(object, vertexShader);
        glAttachShader(object, pixelShader);
        glLinkProgram(object);
        // The shaders belong to m_stageShaders and may go into further programs. Once linked, the
        // program no longer needs them attached.
        glDetachShader(object, vertexShader);
        glDetachShader(object, pixelShader);
        GLint ok = GL_FALSE;
        glGetProgramiv(object, GL_LINK_STATUS, &ok);
        if (!ok)
        {
            char log[2048] = {};
            glGetProgramInfoLog(object, sizeof(log) - 1, nullptr, log);
            ReportOnce("a program does not link", log);
            CountedglDeleteProgram(object);
        }
        else
        {
            program = std::make_unique<Program>();
            Program& p = *program;
            p.program = object;
            // A value that the device's serials are not expected to have, so each uniform group is
            // sent when the program is first used.
            for (auto& serial : p.serial)
                serial = ~0u;
            // A uniform that the shader does not use has location -1. ApplyUniforms uses that to
            // skip work, and GL ignores uploads to -1.
            auto loc = [object](const char* name) { return glGetUniformLocation(object, name); };
            p.worldViewProj = loc("uWorldViewProj");
            p.worldView = loc("uWorldView");
            p.normalMatrix = loc("uNormalMatrix");
            p.texMatrix = loc("uTexMatrix");
            p.rhwScale = loc("uRhwScale");
            p.rhwOffset = loc("uRhwOffset");
            p.pixelShift = loc("uPixelShift");
            p.matDiffuse = loc("uMatDiffuse");
            p.matAmbient = loc("uMatAmbient");
            p.matSpecular = loc("uMatSpecular");
            p.matEmissive = loc("uMatEmissive");
            p.matPower = loc("uMatPower");
            p.globalAmbient = loc("uGlobalAmbient");
            p.lightDiffuse = loc("uLightDiffuse");
            p.lightSpecular = loc("uLightSpecular");
            p.lightAmbient = loc("uLightAmbient");
            p.lightPosition = loc("uLightPosition");
            p.lightDirection = loc("uLightDirection");
            p.lightAtten = loc("uLightAtten");
            p.lightSpot = loc("uLightSpot");
            p.fogParams = loc("uFogParams");
            p.fogColor = loc("uFogColor");
            p.pointParams = loc("uPointParams");
            p.pointScale = loc("uPointScale");
            p.tfactor = loc("uTFactor");
            p.stageConst = loc("uStageConst");
            p.bumpMat = loc("uBumpEnvMat");
            p.bumpLum = loc("uBumpEnvLum");
            p.alphaRef = loc("uAlphaRef");
            p.vc = loc("vc");
            p.pc = loc("pc");
            p.vcCount = p.pcCount = 0;
            // Upload only the part of the register arrays the program really reads.
            GLint uniforms = 0;
            glGetProgramiv(object, GL_ACTIVE_UNIFORMS, &uniforms);
            for (GLint i = 0; i < uniforms; ++i)
            {
                char name[64] = {};
                GLint size = 0;
                GLenum type = 0;
                glGetActiveUniform(object, GLuint(i), sizeof(name) - 1, nullptr, &size, &type, name);
                // Drivers may report an array with or without "[0]". The size counts up to the
                // highest element in use, so a shader that reads nothing above vc[9] may report 10
                // and gets 10 registers instead of the full file.
                if (strcmp(name, "vc[0]") == 0 || strcmp(name, "vc") == 0)
                    p.vcCount = std::min<GLint>(size, D3D_MAX_VS_CONSTANTS);
                else if (strcmp(name, "pc[0]") == 0 || strcmp(name, "pc") == 0)
                    p.pcCount = std::min<GLint>(size, D3D_MAX_PS_CONSTANTS);
            }
            // glUniform1i acts on the program in use. Going through the cache keeps its record of
            // the current program right.
            m_cache.UseProgram(object);
            static const char* const kSamplers[8] = {"s0", "s1", "s2", "s3", "s4", "s5", "s6", "s7"};
            for (int unit = 0; unit < 8; ++unit)
            {
                // Sampler sN is tied to texture unit N once, here; later draws change the texture
                // bound to the unit and leave the uniform alone.
                const GLint location = loc(kSamplers[unit]);
                if (location >= 0)
                    glUniform1i(location, unit);
            }
        }
    }
    Program* result = program.get();
    // The map takes ownership, so the raw pointer is taken beforehand. It stays valid because the
    // object itself does not move when the map grows.
    m_programs.emplace(key, std::move(program));
    return result;
}

// Sends what the current program lacks. Uniform values live in the program object, so each program
// remembers the serial of every group it last received. If the device's serial has moved on, even
// while another program was in use, the group is sent again; otherwise switching back costs
// nothing.
void GLDevice::ApplyUniforms()
{
    Program& p = *m_program;
    if (p.serial[kUTransform] != m_serial[kUTransform])
    {
        p.serial[kUTransform] = m_serial[kUTransform];
        if (p.worldViewProj >= 0 || p.worldView >= 0 || p.normalMatrix >= 0)
        {
            // The products are worked out once per change of a transform and then shared by the
            // programs that need them, so m_matrixSerial is separate from the programs' own
            // serials.
            if (m_matrixSerial != m_serial[kUTransform])
            {
                m_matrixSerial = m_serial[kUTransform];
                MultiplyRows(&m_world.m[0][0], &m_view.m[0][0], m_worldView);
                MultiplyRows(m_worldView, &m_projection.m[0][0], m_worldViewProj);
                // Row-vector normals multiply by the inverse transpose of world x view's upper 3x3.
                const float* w = m_worldView;
                const float a = w[0], b = w[1], c = w[2], d = w[4], e = w[5], f = w[6], g = w[8], h = w[9], i = w[10];
                // Cofactors of the first row, which also give the determinant along that row. For
                // a uniform scale by 2, A is 4 and det is 8, and the finished matrix is 0.5 on the
                // diagonal, as the inverse transpose should be.
                const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
                const float det = a * A + b * B + c * C;
                // A singular matrix has no inverse. The factor 0 then gives zero normals rather
                // than infinities or NaN.
                const float s = std::fabs(det) > 1e-20f ? 1.0f / det : 0.0f;
                // transpose(inverse(M)) = cofactor matrix / det, written in rows.
                const float cof[9] = {A, B, C, -(b * i - c * h), a * i - c * g, -(a * h - b * g),
                                      b * f - c * e, -(a * f - c * d), a * e - b * d};
                for (int k = 0; k < 9; ++k)
                    m_normalMatrix[k] = cof[k] * s;
            }
            // Row-major rows for row vectors are GL's column-major columns, for all three matrices: GLSL's
            // M * v is the device's v * M.
            if (p.worldViewProj >= 0)
                glUniformMatrix4fv(p.worldViewProj, 1, GL_FALSE, m_worldViewProj);
            if (p.worldView >= 0)
                glUniformMatrix4fv(p.worldView, 1, GL_FALSE, m_worldView);
            if (p.normalMatrix >= 0)
                glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, m_normalMatrix);
        }
    }
    if (p.serial[kUTextureMatrix] != m_serial[kUTextureMatrix])
    {
        p.serial[kUTextureMatrix] = m_serial[kUTextureMatrix];
        if (p.texMatrix >= 0)
            glUniformMatrix4fv(p.texMatrix, kFFStages, GL_FALSE, &m_textureMatrix[0].m[0][0]);
    }
    if (p.serial[kUViewport] != m_serial[kUViewport])
    {
        p.serial[kUViewport] = m_serial[kUViewport];
        const float w = float(m_viewport.Width), h = float(m_viewport.Height);
        if (p.pixelShift >= 0)
        {
            // Half a pixel right and down in GL's clip space (y already negated), unless the viewport has it.
            const float shift = m_hasFloatViewport ? 0.0f : 1.0f;
            // Clip space spans 2 units across the viewport, so half a pixel is 1 / w: 0.00125 for
            // a width of 800.
            glUniform2f(p.pixelShift, shift / w, shift / h);
        }
        if (p.rhwScale >= 0)
        {
            // Screen pixels to the device's clip space of the current viewport; z is final depth.
            const float depthRange = m_viewport.MaxZ - m_viewport.MinZ;
            // An empty depth range would divide by zero; the factor 0 puts the vertices at one
            // depth instead.
            const float zScale = depthRange != 0.0f ? 1.0f / depthRange : 0.0f;
            // Scale first, then offset. For an 800x600 viewport at the origin, pixel x 400 gives
            // 400 x 2/800 - 1 = 0 and y 150 gives 150 x -2/600 + 1 = 0.5. The sign turns the
            // device's downward y into an upward one.
            glUniform4f(p.rhwScale, 2.0f / w, -2.0f / h, zScale, 0.0f);
            glUniform4f(p.rhwOffset, -1.0f - 2.0f * float(m_viewport.X) / w,
                        1.0f + 2.0f * float(m_viewport.Y) / h, -m_viewport.MinZ * zScale, 0.0f);
        }
    }
    if (p.serial[kULighting] != m_serial[kULighting])
    {
        p.serial[kULighting] = m_serial[kULighting];
        // One test stands for the whole group. Locations that are -1 may still be passed below,
        // since GL ignores them.
        if (p.matDiffuse >= 0 || p.lightDiffuse >= 0 || p.globalAmbient >= 0)
        {
            const D3DMATERIAL9& m = m_material;
            glUniform4fv(p.matDiffuse, 1, &m.Diffuse.r);
            glUniform4fv(p.matAmbient, 1, &m.Ambient.r);
            glUniform4fv(p.matSpecular, 1, &m.Specular.r);
            glUniform4fv(p.matEmissive, 1, &m.Emissive.r);
            glUniform1f(p.matPower, m.Power);
            float ambient[4];
            ColorToFloats(m_rs[D3DRS_AMBIENT], ambient);
            glUniform4fv(p.globalAmbient, 1, ambient);
            // Zeroed, so slots beyond the enabled lights are sent as black lights and not as
            // leftovers.
            float diffuse[kFFLights][4] = {}, specular[kFFLights][4] = {}, lightAmbient[kFFLights][4] = {};
            float position[kFFLights][4] = {}, direction[kFFLights][4] = {}, atten[kFFLights][4] = {},
                  spot[kFFLights][4] = {};
            int slot = 0;
            const float* v = &m_view.m[0][0];
            // Must fill the slots exactly as UpdateFixedFunctionVertexKey does, because the
            // generated shader has each slot's light type built in.
            for (const auto& entry : m_lights)
            {
                if (!entry.second.enabled)
                    continue;
                const D3DLIGHT9& l = entry.second.light;
                memcpy(diffuse[slot], &l.Diffuse, sizeof(float) * 4);
                memcpy(specular[slot], &l.Specular, sizeof(float) * 4);
                memcpy(lightAmbient[slot], &l.Ambient, sizeof(float) * 4);
                // Lights are given in world space; the lighting runs in eye space.
                const float px = l.Position.x, py = l.Position.y, pz = l.Position.z;
                // A point times the view matrix, translation row included. As the result depends
                // on m_view, a change of the view has to advance the lighting serial and not just
                // the transform serial.
                position[slot][0] = px * v[0] + py * v[4] + pz * v[8] + v[12];
                position[slot][1] = px * v[1] + py * v[5] + pz * v[9] + v[13];
                position[slot][2] = px * v[2] + py * v[6] + pz * v[10] + v[14];
                // The fourth components carry scalars: the range goes with the position here, and
                // the spot falloff with the attenuation terms below.
                position[slot][3] = l.Range;
                const float dx = l.Direction.x, dy = l.Direction.y, dz = l.Direction.z;
                // A direction takes the rotation part of the view matrix and no translation.
                float ex = dx * v[0] + dy * v[4] + dz * v[8];
                float ey = dx * v[1] + dy * v[5] + dz * v[9];
                float ez = dx * v[2] + dy * v[6] + dz * v[10];
                const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
                // A zero direction is left at zero, because dividing by its length would give NaN.
                // A view matrix with scale in it is evened out by the division.
                if (length > 0.0f)
                {
                    ex /= length;
                    ey /= length;
                    ez /= length;
                }
                direction[slot][0] = ex;
                direction[slot][1] = ey;
                direction[slot][2] = ez;
                atten[slot][0] = l.Attenuation0;
                atten[slot][1] = l.Attenuation1;
                atten[slot][2] = l.Attenuation2;
                atten[slot][3] = l.Falloff;
                // Theta and Phi are the full angles of the inner and outer cone, while a shader
                // compares the cosine of the angle from the axis, hence the half. A Phi of 90
                // degrees gives cos 45 = 0.7071.
                spot[slot][0] = std::cos(l.Theta * 0.5f);
                spot[slot][1] = std::cos(l.Phi * 0.5f);
                if (++slot == kFFLights)
                    break;
            }
            glUniform4fv(p.lightDiffuse, kFFLights, diffuse[0]);
            glUniform4fv(p.lightSpecular, kFFLights, specular[0]);
            glUniform4fv(p.lightAmbient, kFFLights, lightAmbient[0]);
            glUniform4fv(p.lightPosition, kFFLights, position[0]);
            glUniform4fv(p.lightDirection, kFFLights, direction[0]);
            glUniform4fv(p.lightAtten, kFFLights, atten[0]);
            glUniform4fv(p.lightSpot, kFFLights, spot[0]);
        }
    }
    if (p.serial[kUFog] != m_serial[kUFog])
    {
        p.serial[kUFog] = m_serial[kUFog];
        if (p.fogParams >= 0 || p.fogColor >= 0)
        {
            const float start = BitsFloat(m_rs[D3DRS_FOGSTART]), end = BitsFloat(m_rs[D3DRS_FOGEND]);
            // The last value is the factor for linear fog, worked out here to save a division in
            // the shader: a start of 100 and an end of 300 give 0.005. Equal distances give 0
            // instead of a division by zero.
            glUniform4f(p.fogParams, start, end, BitsFloat(m_rs[D3DRS_FOGDENSITY]),
                        end != start ? 1.0f / (end - start) : 0.0f);
            float color[4];
            ColorToFloats(m_rs[D3DRS_FOGCOLOR], color);
            glUniform4fv(p.fogColor, 1, color);
        }
    }
    if (p.serial[kUPoint] != m_serial[kUPoint])
    {
        p.serial[kUPoint] = m_serial[kUPoint];
        if (p.pointParams >= 0)
        {
            glUniform4f(p.pointParams, BitsFloat(m_rs[D3DRS_POINTSIZE]), BitsFloat(m_rs[D3DRS_POINTSIZE_MIN]),
                        BitsFloat(m_rs[D3DRS_POINTSIZE_MAX]), 0.0f);
            // Point scaling is relative to the viewport's height, so a viewport change has to
            // advance the point serial too.
            glUniform4f(p.pointScale, BitsFloat(m_rs[D3DRS_POINTSCALE_A]), BitsFloat(m_rs[D3DRS_POINTSCALE_B]),
                        BitsFloat(m_rs[D3DRS_POINTSCALE_C]), float(m_viewport.Height));
        }
    }
    if (p.serial[kUStage] != m_serial[kUStage])
    {
        p.serial[kUStage] = m_serial[kUStage];
        if (p.tfactor >= 0 || p.stageConst >= 0 || p.bumpMat >= 0)
        {
            float factor[4];
            ColorToFloats(m_rs[D3DRS_TEXTUREFACTOR], factor);
            glUniform4fv(p.tfactor, 1, factor);
            float constants[kFFStages][4], bump[kFFStages][4], luminance[kFFStages][4];
            for (int i = 0; i < kFFStages; ++i)
            {
                // Values go up for all the stages, used or not, so this upload does not depend on
                // how many stages the key has enabled.
                ColorToFloats(m_tss[i][D3DTSS_CONSTANT], constants[i]);
                bump[i][0] = BitsFloat(m_tss[i][D3DTSS_BUMPENVMAT00]);
                bump[i][1] = BitsFloat(m_tss[i][D3DTSS_BUMPENVMAT01]);
                bump[i][2] = BitsFloat(m_tss[i][D3DTSS_BUMPENVMAT10]);
                bump[i][3] = BitsFloat(m_tss[i][D3DTSS_BUMPENVMAT11]);
                luminance[i][0] = BitsFloat(m_tss[i][D3DTSS_BUMPENVLSCALE]);
                luminance[i][1] = BitsFloat(m_tss[i][D3DTSS_BUMPENVLOFFSET]);
                luminance[i][2] = luminance[i][3] = 0.0f;
            }
            glUniform4fv(p.stageConst, kFFStages, constants[0]);
            glUniform4fv(p.bumpMat, kFFStages, bump[0]);
            glUniform4fv(p.bumpLum, kFFStages, luminance[0]);
        }
    }
    if (p.serial[kUAlphaRef] != m_serial[kUAlphaRef])
    {
        p.serial[kUAlphaRef] = m_serial[kUAlphaRef];
        // Sent on the scale of 0 to 255 and not normalised; a shader comparing with it has to use
        // the same scale.
        if (p.alphaRef >= 0)
            glUniform1f(p.alphaRef, float(m_rs[D3DRS_ALPHAREF] & 0xFF));
    }
    if (p.serial[kUVSConst] != m_serial[kUVSConst])
    {
        p.serial[kUVSConst] = m_serial[kUVSConst];
        // The serial says that registers changed; m_vsUpload knows which ones and may send just
        // that part.
        m_vsUpload.Upload(p, p.vc, p.vcCount, m_vsConstF);
    }
    if (p.serial[kUPSConst] != m_serial[kUPSConst])
    {
        p.serial[kUPSConst] = m_serial[kUPSConst];
        m_psUpload.Upload(p, p.pc, p.pcCount, m_psConstF);
    }
}

// Keeps a single range that covers the writes since the last upload. Writing registers 4 to 7 and
// then 20 and 21 gives [4, 22), so the ones between are sent again as well: more data, but one
// call. An end that is not past the begin means an empty range.
void GLDevice::ConstantUpload::MarkWritten(UINT start, UINT count)
{
    if (dirtyEnd <= dirtyBegin)
    {
        dirtyBegin = start;
        dirtyEnd = start + count;
    }
    else
    {
        dirtyBegin = std::min(dirtyBegin, start);
        dirtyEnd = std::max(dirtyEnd, start + count);
    }
}

void GLDevice::ConstantUpload::Upload(const Program& program, GLint location, GLint count,
                                      const float (*registers)[4])
{
    // A program that reads no registers leaves the range and the owner as they are. The writes are
    // still owed to the owner, which would miss them if the range were emptied here.
    if (location < 0 || count <= 0)
        return;
    // The program that uploaded last needs only the registers written since; any other needs all.
    UINT begin = 0, end = UINT(count);
    // The dirty range is relative to the last uploader and useful to it alone. Registers written
    // beyond the owner's count are cut off, because its shader does not read them.
    if (owner == &program)
    {
        begin = dirtyBegin;
        end = std::min(dirtyEnd, UINT(count));
    }
    if (begin < end)
        glUniform4fv(location + GLint(begin), GLsizei(end - begin), registers[begin]);
    owner = &program;
    // Emptying the range is right for other programs too: they are not the owner now, so their
    // next upload sends the full count.
    dirtyBegin = dirtyEnd = 0;
}

// Brings GL up to the recorded state before a draw. The framebuffer goes first, since it can mark
// the viewport and raster state dirty and supplies the target height. The program must be chosen
// before its uniforms are sent. False means that there is no program to draw with.
bool GLDevice::PrepareDraw()
{
    MakeCurrent();
    if (m_dirty & kDirtyFramebuffer)
        ApplyFramebuffer();
    if (m_dirty & kDirtyViewport)
        ApplyViewportAndScissor();
    if (m_dirty & kDirtyRaster)
        ApplyRasterState();
    if (m_dirtyTextures)
        ApplyTextures();
    if (m_dirtySamplers)
        ApplySamplers(m_dirtySamplers);
    if (!ApplyProgram())
        return false;
    ApplyUniforms();
    // Vertex input is applied after this call and changes the vertex array object in use, so the
    // device's own one has to be bound here; the gamma pass binds another.
    m_cache.BindVertexArray(m_vao);
    return true;
}

// Describes where an attribute reads from: buffer, start offset, stride and the byte position
// where the data ends. The end counts from the start of the GL buffer, not from the stream's
// offset, and VertexRangeValid depends on that. False means that nothing is bound to the stream.
bool GLDevice::SourceOf(const GLVertexAttribute& attribute, StreamSource* source) const
{
    // Stream 0 reads from the user-pointer upload while a DrawPrimitiveUP call is under way.
    if (attribute.stream == 0 && m_userStream.active)
    {
        *source = {m_userStream.buffer, m_userStream.offset, m_userStream.stride,
                   uint64_t(m_userStream.offset) + m_userStream.length};
        return true;
    }
    // Buffer and length are asked from the store at each call, not remembered in the stream.
    const Stream& stream = m_streams[attribute.stream];
    if (!stream.buffer)
        return false;
    *source = {stream.buffer->Store().Buffer(), stream.offset, stream.stride, stream.buffer->Store().Length()};
    return true;
}

// Points the attributes of m_vao at the current streams, so PrepareDraw must have bound that
// object. If a stream is missing it returns false with the dirty bit still set, and the next draw
// tries again.
bool GLDevice::ApplyVertexInput()
{
    const GLVertexDeclaration* decl = CurrentDeclaration();
    if (!decl)
        return false;
    if (!(m_dirty & kDirtyVertexInput))
        return true;
    uint32_t enabled = 0, divisors = 0;
    for (const GLVertexAttribute& a : decl->Attributes())
    {
        StreamSource source;
        if (!SourceOf(a, &source))
            return false;
        // glVertexAttribPointer records the buffer bound at the time of the call, so the binding
        // has to come first for each attribute.
        m_cache.BindArrayBuffer(source.buffer);
        // A component count of 0 stands for a D3DCOLOR, which lies in memory as blue, green, red,
        // alpha; GL_BGRA makes the shader see red first.
        glVertexAttribPointer(a.location, a.components ? GLint(a.components) : GL_BGRA, a.type,
                              a.normalized ? GL_TRUE : GL_FALSE, GLsizei(source.stride),
                              reinterpret_cast<const void*>(uintptr_t(source.offset) + a.offset));
        // A zero stride repeats the first vertex for every vertex (GL would read it as tightly packed).
        const bool repeat = source.stride == 0;
        if (repeat)
            divisors |= 1u << a.location;
        // A divisor of 1 advances the attribute once per instance. These draws have a single
        // instance, so each vertex reads element 0. The call is made only when the setting differs
        // from what GL already has.
        if (repeat != (((m_attributeDivisors >> a.location) & 1u) != 0))
            glVertexAttribDivisor(a.location, repeat ? 1 : 0);
        enabled |= 1u << a.location;
    }
    // Attributes not used this time keep their recorded bit, because GL keeps their divisor too.
    // When one comes back into use, the comparison above still knows its true state.
    m_attributeDivisors = (m_attributeDivisors & ~enabled) | divisors;
    // The exclusive or leaves the attributes whose state has to change: going from binary 0101 to
    // 0111 touches attribute 1 alone.
    uint32_t change = enabled ^ m_enabledAttributes;
    while (change)
    {
        const GLuint location = GLuint(__builtin_ctz(change));
        change &= change - 1;
        if ((enabled >> location) & 1u)
            glEnableVertexAttribArray(location);
        else
            glDisableVertexAttribArray(location);
    }
    m_enabledAttributes = enabled;
    m_dirty &= ~kDirtyVertexInput;
    return true;
}

// Checks that reading vertices first to last stays inside each stream the declaration uses. The
// arguments are 64-bit and signed, so a negative base index shows as a negative number. The
// declaration must not be null, which ApplyVertexInput has tested before.
bool GLDevice::VertexRangeValid(int64_t first, int64_t last) const
{
    if (first < 0 || last < first)
        return false;
    const GLVertexDeclaration* decl = CurrentDeclaration();
    for (const GLVertexAttribute& a : decl->Attributes())
    {
        StreamSource source;
        if (!SourceOf(a, &source))
            return false;
        // The highest vertex decides, as offsets grow with the index. With a stride of 0 the same
        // element is read again and again, so only its own bytes count.
        const uint64_t highest = source.stride ? uint64_t(last) : 0;
        // For a last vertex of 99, a stride of 32 and a two-float attribute at offset 24, the data
        // must reach 99 x 32 + 24 + 8 = 3200 bytes beyond the stream's offset. The sum is in 64
        // bits and does not wrap.
        if (source.offset + highest * source.stride + a.offset + AttributeBytes(a) > source.end)
            return false;
    }
    return true;
}

// Appends data to a streaming buffer and reports where it went. Space already used is not written
// again until the store is replaced, so draws issued earlier keep their data without waiting for
// the GPU.
void GLDevice::UploadStreamData(const void* data, UINT size, GLuint* buffer, UINT* offset, bool indices)
{
    const GLuint target = indices ? m_streamIndexBuffer : m_streamVertexBuffer;
    UINT& capacity = indices ? m_streamIndexSize : m_streamVertexSize;
    UINT& used = indices ? m_streamIndexUsed : m_streamVertexUsed;
    // Rounded up to 16 bytes, so the next upload starts aligned: 20 bytes use up 32.
    const UINT aligned = (size + 15u) & ~15u;
    // The element array binding is part of the vertex array object. Uploading indices through the
    // copy-write point leaves that binding, and m_boundElementBuffer, undisturbed.
    if (indices)
        m_cache.BindCopyWriteBuffer(target);
    else
        m_cache.BindArrayBuffer(target);
    const GLenum bindPoint = indices ? GL_COPY_WRITE_BUFFER : GL_ARRAY_BUFFER;
    // used does not pass capacity, so the subtraction does not wrap. The second test covers the
    // first use, when no store exists yet.
    if (aligned > capacity - used || capacity == 0)
    {
        // Start a fresh store (the GL keeps the old one for draws still in flight).
        UINT newCapacity = std::max<UINT>(capacity, 4u << 20);
        // The store is at least 4 MiB and doubles until the data fits: 9 MiB of vertices lead to a
        // store of 16 MiB. It does not shrink afterwards.
        while (newCapacity < aligned)
            newCapacity *= 2;
        glBufferData(bindPoint, GLsizeiptr(newCapacity), nullptr, GL_STREAM_DRAW);
        capacity = newCapacity;
        used = 0;
    }
    glBufferSubData(bindPoint, GLintptr(used), GLsizeiptr(size), data);
    *buffer = target;
    *offset = used;
    used += aligned;
}

// Both UP draws end here, whether the draw worked or not. Stream 0 and the index buffer are unset,
// so the application has to set them again before its next ordinary draw, and the attributes stop
// pointing at the streaming buffer.
void GLDevice::UnbindStreamZeroAfterUP()
{
    m_userStream.active = false;
    m_streams[0] = Stream();
    m_indices = nullptr;
    m_dirty |= kDirtyVertexInput | kDirtyIndices;
}

// ---- Draws --------------------------------------------------------------------------------------------

HRESULT GLDevice::DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex, UINT primitiveCount)
{
    const GLenum mode = PrimitiveMode(primitiveType);
    if (!ValidPrimitive(primitiveType))
        return D3DERR_INVALIDCALL;
    // Drawing nothing succeeds, and it does so before the GL is touched or the pending state
    // applied.
    if (primitiveCount == 0)
        return D3D_OK;
    const uint64_t count = PrimitiveVertexCount(primitiveType, primitiveCount);
    // GL takes signed 32-bit numbers, so the count and the end of the range must both fit. The sum
    // is made in 64 bits to catch a start near the top of the UINT range.
    if (count > 0x7FFFFFFF || uint64_t(startVertex) + count > 0x7FFFFFFF)
        return D3DERR_INVALIDCALL;
    // The order counts: ApplyVertexInput makes sure that there is a declaration, which
    // VertexRangeValid then reads. Two triangles of a list from vertex 10 need six vertices, so
    // vertices 10 to 15 are checked.
    if (!PrepareDraw() || !ApplyVertexInput() ||
        !VertexRangeValid(int64_t(startVertex), int64_t(startVertex) + int64_t(count) - 1))
        return D3DERR_INVALIDCALL;
    glDrawArrays(mode, GLint(startVertex), GLsizei(count));
    return D3D_OK;
}

HRESULT GLDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, INT baseVertexIndex, UINT minVertexIndex,
                                       UINT numVertices, UINT startIndex, UINT primitiveCount)
{
    const GLenum mode = PrimitiveMode(primitiveType);
    if (!ValidPrimitive(primitiveType) || !m_indices)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const uint64_t count = PrimitiveVertexCount(primitiveType, primitiveCount);
    const GLBufferStore& store = m_indices->Store();
    // Indices are 16-bit, so half the buffer's length is the number of them. The sum is 64-bit and
    // cannot wrap for a large startIndex.
    if (uint64_t(startIndex) + count > store.Length() / 2)
        return D3DERR_INVALIDCALL;
    if (!PrepareDraw() || !ApplyVertexInput())
        return D3DERR_INVALIDCALL;
    // Every index the GL will read must name a vertex inside the streams: a cheap bound first, the real
    // indices of the range when that bound does not settle it.
    if (baseVertexIndex < 0 || !VertexRangeValid(baseVertexIndex, int64_t(baseVertexIndex) + store.MaxIndex()))
    {
        // Scans the store's copy in memory for the true lowest and highest index. A negative base
        // takes this path and can still be valid: base -10 with indices 10 to 25 reads vertices 0
        // to 15.
        const auto* indices = reinterpret_cast<const uint16_t*>(store.Data()) + startIndex;
        uint16_t low = 0xFFFF, high = 0;
        for (uint64_t i = 0; i < count; ++i)
        {
            low = std::min(low, indices[i]);
            high = std::max(high, indices[i]);
        }
        if (!VertexRangeValid(int64_t(baseVertexIndex) + low, int64_t(baseVertexIndex) + high))
            return D3DERR_INVALIDCALL;
    }
    const GLuint buffer = store.Buffer();
    // The element binding belongs to m_vao, which PrepareDraw has bound, and m_boundElementBuffer
    // remembers what it holds.
    if (m_boundElementBuffer != buffer)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        m_boundElementBuffer = buffer;
    }
    m_dirty &= ~kDirtyIndices;
    // GL wants the start as a byte offset, two bytes an index: startIndex 30 is byte 60. The base
    // is added by the GL after it reads an index, so the buffer's contents need no change.
    glDrawElementsBaseVertex(mode, GLsizei(count), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(uintptr_t(startIndex) * 2), baseVertexIndex);
    return D3D_OK;
}

HRESULT GLDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                  const void* vertexStreamZeroData, UINT vertexStreamZeroStride)
{
    const GLenum mode = PrimitiveMode(primitiveType);
    if (!ValidPrimitive(primitiveType) || !vertexStreamZeroData || vertexStreamZeroStride == 0)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const uint64_t count = PrimitiveVertexCount(primitiveType, primitiveCount);
    const uint64_t bytes = count * vertexStreamZeroStride;
    // The limit of 256 MiB is tested on the 64-bit product, so the casts to UINT below lose
    // nothing and the doubling in UploadStreamData stays in range.
    if (bytes > (256u << 20))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    GLuint buffer = 0;
    UINT offset = 0;
    UploadStreamData(vertexStreamZeroData, UINT(bytes), &buffer, &offset, false);
    // Has to be set before ApplyVertexInput runs: SourceOf then answers for stream 0 from this
    // record. The dirty bit makes the attributes point there even if the declaration is unchanged.
    m_userStream = {true, buffer, offset, vertexStreamZeroStride, UINT(bytes)};
    m_dirty |= kDirtyVertexInput;
    HRESULT result = D3DERR_INVALIDCALL;
    if (PrepareDraw() && ApplyVertexInput() && VertexRangeValid(0, int64_t(count) - 1))
    {
        // Starts at vertex 0, because the place of the data inside the streaming buffer is already
        // part of the attribute pointers.
        glDrawArrays(mode, 0, GLsizei(count));
        result = D3D_OK;
    }
    UnbindStreamZeroAfterUP();
    return result;
}

HRESULT GLDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indexData, D3DFORMAT indexDataFormat,
                                         const void* vertexStreamZeroData, UINT vertexStreamZeroStride)
{
    const GLenum mode = PrimitiveMode(primitiveType);
    if (!ValidPrimitive(primitiveType) || !indexData || indexDataFormat != D3DFMT_INDEX16 || !vertexStreamZeroData ||
        vertexStreamZeroStride == 0 || numVertices == 0)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    const uint64_t count = PrimitiveVertexCount(primitiveType, primitiveCount);
    // Vertices are copied from the start of the caller's array, so indices keep their meaning
    // without a base. With minVertexIndex 4 and numVertices 8, twelve vertices go up and indices 0
    // to 11 are accepted. More than 65536 could not be reached by a 16-bit index.
    const uint64_t vertices = uint64_t(minVertexIndex) + numVertices;
    if (count > (64u << 20) || vertices > 0x10000 || vertices * vertexStreamZeroStride > (256u << 20))
        return D3DERR_INVALIDCALL;
    // Only the caller's vertices up to minVertexIndex + numVertices are copied: every index must stay below.
    const auto* indices = static_cast<const uint16_t*>(indexData);
    for (uint64_t i = 0; i < count; ++i)
    {
        if (indices[i] >= vertices)
            return D3DERR_INVALIDCALL;
    }
    MakeCurrent();
    GLuint vertexBuffer = 0, indexBuffer = 0;
    UINT vertexOffset = 0, indexOffset = 0;
    UploadStreamData(vertexStreamZeroData, UINT(vertices * vertexStreamZeroStride), &vertexBuffer, &vertexOffset,
                     false);
    // Vertices and indices go to different buffers, so this second upload cannot replace the store
    // that holds the vertices.
    UploadStreamData(indexData, UINT(count * 2), &indexBuffer, &indexOffset, true);
    m_userStream = {true, vertexBuffer, vertexOffset, vertexStreamZeroStride, UINT(vertices * vertexStreamZeroStride)};
    m_dirty |= kDirtyVertexInput;
    HRESULT result = D3DERR_INVALIDCALL;
    if (PrepareDraw() && ApplyVertexInput() && VertexRangeValid(0, int64_t(vertices) - 1))
    {
        if (m_boundElementBuffer != indexBuffer)
        {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
            m_boundElementBuffer = indexBuffer;
        }
        // The offset is already in bytes, as UploadStreamData returned it, so it is not multiplied
        // by the index size.
        glDrawElements(mode, GLsizei(count), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(indexOffset)));
        result = D3D_OK;
    }
    UnbindStreamZeroAfterUP();
    return result;
}

// ---- Clear --------------------------------------------------------------------------------------------

HRESULT GLDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil)
{
    if ((count > 0 && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !m_depthStencil)
        return D3DERR_INVALIDCALL;
    // Reads the depth surface without a null test, which the check before it has made for this
    // flag.
    if ((flags & D3DCLEAR_STENCIL) && !m_depthStencil->Info().hasStencil)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Binds what is to be cleared, and refreshes the target size and the alpha-less flag that are
    // used further down.
    if (m_dirty & kDirtyFramebuffer)
        ApplyFramebuffer();
    // The cleared area is the viewport, cut by the scissor rectangle when the scissor test is on.
    LONG left = LONG(m_viewport.X), top = LONG(m_viewport.Y);
    LONG right = LONG(m_viewport.X + m_viewport.Width), bottom = LONG(m_viewport.Y + m_viewport.Height);
    if (m_rs[D3DRS_SCISSORTESTENABLE])
    {
        left = std::max(left, m_scissor.left);
        top = std::max(top, m_scissor.top);
        right = std::min(right, m_scissor.right);
        bottom = std::min(bottom, m_scissor.bottom);
    }
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float c[4];
        ColorToFloats(color, c);
        // An alpha-less target is stored with an alpha channel, which must hold 1 so that blending
        // with destination alpha reads 1.
        glClearColor(c[0], c[1], c[2], m_drawToAlphaless ? 1.0f : c[3]);
        // GL applies the write masks to clears, while the device's Clear ignores its write states.
        // The masks are opened through the cache for this reason, for depth and stencil below as
        // well.
        m_cache.ColorMask(0xF);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        m_cache.DepthMask(true);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        glClearStencil(GLint(stencil & 0xFF));
        m_cache.StencilWriteMask(0xFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // Without rectangles the whole area is cleared once; the loop then uses the bounds computed
    // above as they are.
    const DWORD areas = count ? count : 1;
    for (DWORD i = 0; i < areas; ++i)
    {
        LONG l = left, t = top, r = right, b = bottom;
        if (count)
        {
            // Each rectangle is cut to the common area. One that ends up empty is skipped below,
            // since a negative size is not allowed for the scissor box.
            l = std::max(l, rects[i].x1);
            t = std::max(t, rects[i].y1);
            r = std::min(r, rects[i].x2);
            b = std::min(b, rects[i].y2);
        }
        if (l >= r || t >= b)
            continue;
        // A clear of the whole target goes without the scissor: drivers clear whole surfaces much faster.
        const bool whole = l == 0 && t == 0 && UINT(r) >= m_targetWidth && UINT(b) >= m_targetHeight;
        m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, !whole);
        // In the window the box is measured from the bottom: with 600 rows, a rectangle from row
        // 50 to row 150 starts at 600 - 150 = 450.
        if (!whole)
            m_cache.Scissor(l, m_drawingToWindow ? LONG(m_targetHeight) - b : t, r - l, b - t);
        glClear(bits);
    }
    // Masks and the scissor box are the draw state's again at the next draw.
    m_dirty |= kDirtyRaster | kDirtyViewport;
    return D3D_OK;
}

// ---- Surface copies -----------------------------------------------------------------------------------

namespace
{

// Copies rows of a rectangle out of a level image held in memory.
void CopyRect(const uint8_t* source, UINT sourcePitch, const GLFormatInfo& info, const RECT& rect, uint8_t* dest,
              UINT destPitch)
{
    // Compressed formats are stored in blocks of 4x4 texels, so rows and columns count blocks,
    // with the end rounded up. A rectangle from row 4 to row 10 copies block rows 1 and 2, and a
    // left edge of 8 skips two blocks. The destination begins at the rectangle's first row, not
    // the image's.
    const bool compressed = info.kind == FormatKind::Compressed;
    const UINT rowTop = compressed ? UINT(rect.top) / 4 : UINT(rect.top);
    const UINT rowBottom = compressed ? (UINT(rect.bottom) + 3) / 4 : UINT(rect.bottom);
    const UINT column = compressed ? UINT(rect.left) / 4 * info.bytesPerBlock : UINT(rect.left) * info.bytesPerTexel;
    const UINT rowBytes = compressed ? (UINT(rect.right - rect.left) + 3) / 4 * info.bytesPerBlock
                                     : UINT(rect.right - rect.left) * info.bytesPerTexel;
    for (UINT row = rowTop; row < rowBottom; ++row)
        memcpy(dest + size_t(row - rowTop) * destPitch, source + size_t(row) * sourcePitch + column, rowBytes);
}

} // namespace

// Fills memory with a rectangle of a surface, starting with its top-left texel. Surfaces with a
// copy in memory are answered from that, without the GL; render targets and depth images are read
// back through a framebuffer, which has to wait for the GPU.
bool GLDevice::ReadSurface(GLSurface* surface, const RECT& rect, uint8_t* destination, UINT pitch)
{
    const D3DSURFACE_DESC& desc = surface->Desc();
    const GLFormatInfo& info = surface->Info();
    if (!RectInside(rect, desc.Width, desc.Height))
        return false;
    if (surface->Kind() == SurfaceKind::OffscreenPlain)
    {
        // This kind of surface lives in memory, so its rows are at the format's own pitch.
        CopyRect(surface->CpuMemory().data(), FormatPitch(desc.Format, desc.Width), info, rect, destination, pitch);
        return true;
    }
    if (surface->Kind() == SurfaceKind::TextureLevel && !(surface->Container()->Usage() & D3DUSAGE_RENDERTARGET))
    {
        const std::vector<uint8_t>* data = surface->Container()->LevelData(surface->Face(), surface->Level());
        if (!data)
            return false;
        CopyRect(data->data(), FormatPitch(desc.Format, desc.Width), info, rect, destination, pitch);
        return true;
    }
    // GL takes the row length in texels, so a pitch that is not a whole number of them cannot be
    // expressed. Compressed images cannot be read through a framebuffer.
    if (info.kind == FormatKind::Compressed || !surface->Valid() || (info.bytesPerTexel && pitch % info.bytesPerTexel))
        return false;
    MakeCurrent();
    // Only reading, so the window goes on holding the frame and drawing there continues.
    TakeFromWindow(surface, false);
    GLuint resolved = 0;
    m_cache.BindReadFramebuffer(m_readFbo);
    const bool depth = info.kind == FormatKind::Depth;
    const GLenum point = depth ? DepthPoint(surface) : GL_COLOR_ATTACHMENT0;
    if (surface->GLRenderbuffer() && desc.MultiSampleType >= 2 && !depth)
    {
        // Multisampled images are resolved into a plain texture first: GL cannot read them directly.
        CountedglGenTextures(1, &resolved);
        BindForUpload(GL_TEXTURE_2D, resolved);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(info.internalFormat), GLsizei(desc.Width), GLsizei(desc.Height), 0,
                     info.format, info.type, nullptr);
        AttachSurface(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface);
        m_cache.BindDrawFramebuffer(m_blitFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved, 0);
        m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
        // The blit from a multisampled image resolves it. Source and destination rectangles must
        // be equal for that, so the whole image is resolved even when a small part is wanted.
        glBlitFramebuffer(0, 0, GLint(desc.Width), GLint(desc.Height), 0, 0, GLint(desc.Width), GLint(desc.Height),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        RebindDrawTarget();
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved, 0);
        m_dirty |= kDirtyViewport;
    }
    else
    {
        AttachSurface(GL_READ_FRAMEBUFFER, point, surface);
    }
    // With no colour attachment the read buffer must be GL_NONE for a depth-only framebuffer to
    // count as complete.
    glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok)
    {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Lets rows land at the caller's pitch: 3200 bytes at four bytes a texel are 800 texels,
        // however narrow the rectangle is. It is set back to 0 afterwards, which means tightly
        // packed rows.
        glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / info.bytesPerTexel));
        glReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, info.format, info.type,
                     destination);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, point, GL_TEXTURE_2D, 0, 0);
    if (resolved)
    {
        // GL may hand out a deleted name again. Were the cache to keep its record, a new texture
        // with this name would seem to be bound already and its bind would be skipped.
        m_cache.ForgetTexture(resolved);
        CountedglDeleteTextures(1, &resolved);
    }
    return ok;
}

bool GLDevice::WriteSurface(GLSurface* surface, const RECT& rect, const uint8_t* source, UINT pitch)
{
    const GLFormatInfo& info = surface->Info();
    // Takes texture-backed colour surfaces only. Multisampled renderbuffers cannot be written from
    // memory, and the pitch must be a whole number of texels for GL_UNPACK_ROW_LENGTH.
    if (!surface->GLTexture() || surface->GLRenderbuffer() || info.kind != FormatKind::Color ||
        !RectInside(rect, surface->Desc().Width, surface->Desc().Height) || pitch % info.bytesPerTexel)
        return false;
    MakeCurrent();
    // The window's contents come back before the write, since the rectangle may cover just a part
    // of the surface and the rest has to survive.
    TakeFromWindow(surface, true);
    const GLenum target = surface->GLTextureTarget();
    // A cube face is updated through its own face target, but the texture is bound as a whole
    // under the cube map target.
    BindForUpload(target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z
                      ? GLenum(GL_TEXTURE_CUBE_MAP)
                      : target,
                  surface->GLTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / info.bytesPerTexel));
    glTexSubImage2D(target, surface->Kind() == SurfaceKind::TextureLevel ? GLint(surface->Level()) : 0, rect.left,
                    rect.top, rect.right - rect.left, rect.bottom - rect.top, info.format, info.type, source);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return true;
}

// Copies between surfaces by the cheapest way that fits: a direct texel copy for equal sizes and
// formats, a framebuffer blit otherwise. The rectangles must have been checked by the caller, as
// StretchRect does.
bool GLDevice::BlitSurface(GLSurface* source, const RECT& sourceRect, GLSurface* dest, const RECT& destRect,
                           bool linear)
{
    MakeCurrent();
    const GLFormatInfo& sourceInfo = source->Info();
    const bool depth = sourceInfo.kind == FormatKind::Depth;
    // Colour and depth do not mix in a blit, and a destination in memory has no GL image to draw
    // to.
    if (depth != dest->IsDepthImage() || dest->Kind() == SurfaceKind::OffscreenPlain)
        return false;
    // These come before the framebuffers are bound below, because they borrow the same ones and
    // leave them without attachments. The destination counts as written, so the window gives up
    // its copy.
    TakeFromWindow(source, false);
    TakeFromWindow(dest, true);
    // A colour copy of the same size between two 2D textures of one format is a plain copy of texels: no
    // framebuffer blit, which a software driver runs as a draw with shaders it compiles first.
    const bool sameSize = sourceRect.right - sourceRect.left == destRect.right - destRect.left &&
                          sourceRect.bottom - sourceRect.top == destRect.bottom - destRect.top;
    const auto plainTexture = [](const GLSurface* surface)
    {
        return surface->Kind() != SurfaceKind::OffscreenPlain && !surface->GLRenderbuffer() && surface->GLTexture() &&
               surface->GLTextureTarget() == GL_TEXTURE_2D;
    };
    if (m_hasCopyImage && !depth && sameSize && sourceInfo.kind == FormatKind::Color &&
        source->Desc().Format == dest->Desc().Format && plainTexture(source) && plainTexture(dest))
    {
        const auto level = [](const GLSurface* surface)
        { return surface->Kind() == SurfaceKind::TextureLevel ? GLint(surface->Level()) : 0; };
        // Works on texture names and needs no framebuffer, scissor or mask, so no draw state has
        // to be marked dirty afterwards. The sizes are equal, so one extent serves for both sides.
        glCopyImageSubData(source->GLTexture(), GL_TEXTURE_2D, level(source), sourceRect.left, sourceRect.top, 0,
                           dest->GLTexture(), GL_TEXTURE_2D, level(dest), destRect.left, destRect.top, 0,
                           sourceRect.right - sourceRect.left, sourceRect.bottom - sourceRect.top, 1);
        return true;
    }
    GLuint staging = 0;
    m_cache.BindReadFramebuffer(m_readFbo);
    if (source->Kind() == SurfaceKind::OffscreenPlain)
    {
        // A surface in memory reaches the GL through a temporary texture.
        if (sourceInfo.kind != FormatKind::Color)
            return false;
        CountedglGenTextures(1, &staging);
        BindForUpload(GL_TEXTURE_2D, staging);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(sourceInfo.internalFormat), GLsizei(source->Desc().Width),
                     GLsizei(source->Desc().Height), 0, sourceInfo.format, sourceInfo.type, source->CpuMemory().data());
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, staging, 0);
    }
    else
    {
        AttachSurface(GL_READ_FRAMEBUFFER, depth ? DepthPoint(source) : GL_COLOR_ATTACHMENT0, source);
    }
    m_cache.BindDrawFramebuffer(m_blitFbo);
    AttachSurface(GL_DRAW_FRAMEBUFFER, depth ? DepthPoint(dest) : GL_COLOR_ATTACHMENT0, dest);
    // For depth both colour buffers are GL_NONE, or the framebuffers without a colour image would
    // not be complete.
    glReadBuffer(depth ? GL_NONE : GL_COLOR_ATTACHMENT0);
    const GLenum drawBuffer = depth ? GL_NONE : GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    const bool ok = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                    glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok)
    {
        m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
        const GLbitfield mask =
            depth ? (GL_DEPTH_BUFFER_BIT | (sourceInfo.hasStencil && dest->Info().hasStencil ? GL_STENCIL_BUFFER_BIT : 0))
                  : GL_COLOR_BUFFER_BIT;
        // Stencil goes along only when both surfaces have it. Linear filtering is an error for
        // depth and stencil blits, so depth falls back to nearest whatever the caller asked for.
        glBlitFramebuffer(sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom, destRect.left,
                          destRect.top, destRect.right, destRect.bottom, mask,
                          linear && !depth ? GL_LINEAR : GL_NEAREST);
        m_dirty |= kDirtyViewport;
    }
    // Detaches both points on both framebuffers whichever was used, so the next borrower finds
    // them empty even after a failed check.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    RebindDrawTarget();
    if (staging)
    {
        // The cache must drop the temporary texture's name before it is deleted, since GL can give
        // the same name to a later texture.
        m_cache.ForgetTexture(staging);
        CountedglDeleteTextures(1, &staging);
    }
    // The copied-to texture may also be the one a texture's CPU copy describes; that copy is stale now only for
    // render targets, which keep none.
    return ok;
}

HRESULT GLDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface)
{
    auto* source = static_cast<GLSurface*>(renderTarget);
    auto* dest = static_cast<GLSurface*>(destSurface);
    // No scaling or conversion takes place, so size and format have to be equal, and the
    // destination must be a surface in memory.
    if (!source || !dest || dest->Kind() != SurfaceKind::OffscreenPlain || !source->IsRenderTargetImage() ||
        source->Desc().Width != dest->Desc().Width || source->Desc().Height != dest->Desc().Height ||
        source->Desc().Format != dest->Desc().Format)
        return D3DERR_INVALIDCALL;
    const RECT whole = {0, 0, LONG(source->Desc().Width), LONG(source->Desc().Height)};
    // The destination's own pitch is passed, so the rows arrive in the layout its memory already
    // has.
    return ReadSurface(source, whole, dest->CpuMemory().data(), FormatPitch(dest->Desc().Format, dest->Desc().Width))
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect, IDirect3DSurface9* destSurface,
                              const RECT* destRect, D3DTEXTUREFILTERTYPE filter)
{
    auto* source = static_cast<GLSurface*>(sourceSurface);
    auto* dest = static_cast<GLSurface*>(destSurface);
    // Refuses copies within one surface, where source and destination could overlap.
    if (!source || !dest || source == dest)
        return D3DERR_INVALIDCALL;
    const RECT sourceWhole = {0, 0, LONG(source->Desc().Width), LONG(source->Desc().Height)};
    const RECT destWhole = {0, 0, LONG(dest->Desc().Width), LONG(dest->Desc().Height)};
    const RECT s = sourceRect ? *sourceRect : sourceWhole;
    const RECT d = destRect ? *destRect : destWhole;
    if (!RectInside(s, source->Desc().Width, source->Desc().Height) ||
        !RectInside(d, dest->Desc().Width, dest->Desc().Height))
        return D3DERR_INVALIDCALL;
    if (source->IsDepthImage() &&
        (s.right - s.left != d.right - d.left || s.bottom - s.top != d.bottom - d.top))
        return D3DERR_INVALIDCALL; // depth copies do not stretch
    // Filters other than linear and anisotropic, none included, give nearest sampling.
    return BlitSurface(source, s, dest, d, filter == D3DTEXF_LINEAR || filter == D3DTEXF_ANISOTROPIC)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}

HRESULT GLDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    auto* target = static_cast<GLSurface*>(surface);
    if (!target)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& desc = target->Desc();
    const RECT whole = {0, 0, LONG(desc.Width), LONG(desc.Height)};
    const RECT r = rect ? *rect : whole;
    if (!RectInside(r, desc.Width, desc.Height))
        return D3DERR_INVALIDCALL;
    if (target->Kind() == SurfaceKind::OffscreenPlain)
    {
        // The colour is converted to the surface's format once, and the resulting bytes are
        // repeated over the rectangle. Block-compressed and depth formats have no single colour
        // texel and are refused.
        BYTE texel[16];
        if (IsCompressedFormat(desc.Format) || IsDepthStencilFormat(desc.Format) ||
            !WriteTexelARGB(desc.Format, color, texel))
            return D3DERR_INVALIDCALL;
        FillTexelRect(target->CpuMemory().data(), FormatPitch(desc.Format, desc.Width), r, texel,
                      FormatBytesPerTexel(desc.Format));
        return D3D_OK;
    }
    if (!target->IsRenderTargetImage() || !target->Valid())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // The rectangle may cover only a part, so the current contents have to be in the image before
    // it is filled, and the window's copy is given up.
    TakeFromWindow(target, true);
    m_cache.BindDrawFramebuffer(m_blitFbo);
    AttachSurface(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    float c[4];
    ColorToFloats(color, c);
    glClearColor(c[0], c[1], c[2], target->Info().swizzle[3] == GL_ONE ? 1.0f : c[3]);
    m_cache.ColorMask(0xF);
    // The fill is a clear limited by the scissor box. The rows need no mirroring, since this goes
    // to the surface's own image and not to the window.
    m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, true);
    m_cache.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(GL_COLOR_BUFFER_BIT);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    RebindDrawTarget();
    m_dirty |= kDirtyRaster | kDirtyViewport;
    return D3D_OK;
}

// ---- Presentation -------------------------------------------------------------------------------------

void GLDevice::EnsureFrontTexture()
{
    const UINT width = m_present.BackBufferWidth, height = m_present.BackBufferHeight;
    // The storage is replaced only when the back buffer's size has changed; the texture name stays
    // the same.
    if (m_frontTexture && m_frontWidth == width && m_frontHeight == height)
        return;
    if (!m_frontTexture)
        CountedglGenTextures(1, &m_frontTexture);
    BindForUpload(GL_TEXTURE_2D, m_frontTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists. Without this limit the default minification filter would expect a full
    // mip chain and treat the texture as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    m_frontWidth = width;
    m_frontHeight = height;
}

// Draws the source texture through the gamma ramp over the whole of the framebuffer that the
// caller has bound for drawing. flip is for the window, whose rows run bottom first.
void GLDevice::DrawGammaPass(GLuint sourceTexture, int destWidth, int destHeight, bool flip)
{
    // The pass places its pixels by gl_FragCoord under the lower-left origin; the next draw sets the origin again.
    SetWindowOrigin(false);
    m_dirty |= kDirtyFramebuffer;
    if (!m_gammaProgram)
    {
        // Makes one triangle from the vertex number, with no buffer: vertices 0, 1 and 2 land at
        // (-1,-1), (3,-1) and (-1,3), which covers the whole viewport without a diagonal seam.
        static const char* const kVertex = "#version 330 core\n"
                                           "void main()\n{\n"
                                           "    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
                                           "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n}\n";
        // Ramp rounds the colour to its 8-bit step and reads the middle of that table entry: 1.0
        // becomes 255.5 / 256. The edge between two entries is not hit.
        static const char* const kPixel =
            "#version 330 core\n"
            "uniform sampler2D uSource;\n"
            "uniform sampler2D uLut;\n"
            "uniform vec4 uMap;\n"
            "out vec4 fragColor;\n"
            "float Ramp(float v, int channel)\n{\n"
            "    return texture(uLut, vec2((floor(clamp(v, 0.0, 1.0) * 255.0 + 0.5) + 0.5) / 256.0, 0.5))[channel];\n}\n"
            "void main()\n{\n"
            "    vec2 uv = gl_FragCoord.xy * uMap.xy;\n"
            "    if (uMap.z > 0.5)\n        uv.y = 1.0 - uv.y;\n"
            "    vec4 c = texture(uSource, uv);\n"
            "    fragColor = vec4(Ramp(c.r, 0), Ramp(c.g, 1), Ramp(c.b, 2), c.a);\n}\n";
        GLuint shaders[2];
        const char* sources[2] = {kVertex, kPixel};
        for (int i = 0; i < 2; ++i)
        {
            shaders[i] = CountedglCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
            glShaderSource(shaders[i], 1, &sources[i], nullptr);
            glCompileShader(shaders[i]);
        }
        m_gammaProgram = CountedglCreateProgram();
        glAttachShader(m_gammaProgram, shaders[0]);
        glAttachShader(m_gammaProgram, shaders[1]);
        glLinkProgram(m_gammaProgram);
        CountedglDeleteShader(shaders[0]);
        CountedglDeleteShader(shaders[1]);
        m_gammaSourceLocation = glGetUniformLocation(m_gammaProgram, "uSource");
        m_gammaLutLocation = glGetUniformLocation(m_gammaProgram, "uLut");
        m_gammaFlipLocation = glGetUniformLocation(m_gammaProgram, "uMap");
        CountedglGenTextures(1, &m_gammaTexture);
        CountedglGenVertexArrays(1, &m_gammaVao);
    }
    // The device keeps three separate ramps of 256 words; the texture wants red, green and blue
    // side by side. The table is built and uploaded on each pass, so a changed ramp is picked up
    // without a flag.
    WORD lut[256 * 3];
    for (int i = 0; i < 256; ++i)
    {
        lut[i * 3] = m_gamma.red[i];
        lut[i * 3 + 1] = m_gamma.green[i];
        lut[i * 3 + 2] = m_gamma.blue[i];
    }
    BindForUpload(GL_TEXTURE_2D, m_gammaTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB16, 256, 1, 0, GL_RGB, GL_UNSIGNED_SHORT, lut);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

    // A pass of its own: plain samplers on units 0 and 1, no tests, the whole destination.
    m_cache.BindTexture(0, 0, GL_TEXTURE_2D, sourceTexture);
    m_cache.BindTexture(1, 0, GL_TEXTURE_2D, m_gammaTexture);
    // A bound sampler object overrides the texture's own parameters, so both units go without one
    // here and the settings in the loop below take effect.
    m_cache.BindSampler(0, 0);
    m_cache.BindSampler(1, 0);
    for (int unit = 0; unit < 2; ++unit)
    {
        m_cache.ActiveTexture(unit);
        // The image may be scaled and is filtered linearly. The table must be read at exact
        // entries, as blending neighbours would alter the ramp.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, unit == 0 ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, unit == 0 ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    m_cache.UseProgram(m_gammaProgram);
    glUniform1i(m_gammaSourceLocation, 0);
    glUniform1i(m_gammaLutLocation, 1);
    // Turns gl_FragCoord into texture coordinates: at 800x600 the first pixel, 0.5, gives
    // 0.000625. The third value tells the shader to turn y over.
    glUniform4f(m_gammaFlipLocation, 1.0f / float(destWidth), 1.0f / float(destHeight), flip ? 1.0f : 0.0f, 0.0f);
    m_cache.Enable(GL_BLEND, GLStateCache::kBlend, false);
    m_cache.Enable(GL_DEPTH_TEST, GLStateCache::kDepthTest, false);
    m_cache.Enable(GL_STENCIL_TEST, GLStateCache::kStencilTest, false);
    m_cache.Enable(GL_CULL_FACE, GLStateCache::kCullFace, false);
    m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
    m_cache.Enable(GL_POLYGON_OFFSET_FILL, GLStateCache::kPolygonOffsetFill, false);
    m_cache.PolygonMode(GL_FILL);
    m_cache.ColorMask(0xF);
    m_cache.Viewport(0.0f, 0.0f, float(destWidth), float(destHeight));
    m_cache.DepthRange(0.0f, 1.0f);
    m_cache.BindVertexArray(m_gammaVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);

    // The sampler objects go back by hand, because ApplySamplers changes parameters and does not
    // bind them. Textures, program and the other states come back through the dirty flags below.
    m_cache.BindSampler(0, m_samplers[0]);
    m_cache.BindSampler(1, m_samplers[1]);
    m_dirtyTextures |= 0x3;
    m_dirty |= kDirtyRaster | kDirtyViewport | kDirtyProgram;
    // With no current program, ApplyProgram cannot take its early exit and puts the device's own
    // program in use again.
    m_program = nullptr;
}

// Stores the frame as it is shown, top row first, in m_frontTexture for GetFrontBufferData. It has
// to run before the swap, because the window's contents are not defined after it.
void GLDevice::CopyFrontBuffer()
{
    EnsureFrontTexture();
    // The pass samples a texture, so a back buffer in a renderbuffer is left out here and copied
    // without gamma. PresentToWindow applies the ramp afterwards in that case.
    const bool gammaPass = !GammaIsIdentity() && !m_gammaByWindow && !m_backBuffer->GLRenderbuffer();
    // A gamma pass samples the back buffer's own image; a plain copy reads the window when it holds the frame.
    if (gammaPass)
        TakeFromWindow(m_backBuffer, false);
    // Must be decided before m_blitFbo is bound, as taking the image back from the window borrows
    // that same framebuffer and rebinds the draw target.
    const bool fromWindow = m_colorInWindow && !gammaPass;
    m_cache.BindDrawFramebuffer(m_blitFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_frontTexture, 0);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &drawBuffer);
    if (gammaPass)
    {
        // No flip: back buffer and front texture both store the top row first.
        DrawGammaPass(m_backBuffer->GLTexture(), int(m_frontWidth), int(m_frontHeight), false);
    }
    else if (fromWindow)
    {
        m_cache.BindReadFramebuffer(0);
        m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
        // The window's rows run bottom first, so the destination's y is reversed to store the top
        // row first.
        glBlitFramebuffer(0, 0, GLint(m_frontWidth), GLint(m_frontHeight), 0, GLint(m_frontHeight),
                          GLint(m_frontWidth), 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        m_dirty |= kDirtyViewport;
    }
    else
    {
        m_cache.BindReadFramebuffer(m_readFbo);
        AttachSurface(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_backBuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
        // For a multisampled back buffer this blit is also the resolve, which is why both
        // rectangles are the same.
        glBlitFramebuffer(0, 0, GLint(m_frontWidth), GLint(m_frontHeight), 0, 0, GLint(m_frontWidth),
                          GLint(m_frontHeight), GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        m_dirty |= kDirtyViewport;
    }
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    RebindDrawTarget();
}

void GLDevice::PresentToWindow(const RECT* sourceRect)
{
    int destWidth = 0, destHeight = 0;
    m_context->DrawableSize(&destWidth, &destHeight);
    // A window without an area, such as a minimised one, has nothing to blit to; the function
    // returns without a swap.
    if (destWidth <= 0 || destHeight <= 0)
        return;
    const int width = int(m_present.BackBufferWidth), height = int(m_present.BackBufferHeight);
    RECT s = {0, 0, LONG(width), LONG(height)};
    // A rectangle that does not fit the back buffer is ignored and the whole image shown, in line
    // with how Present judges wholeSource.
    if (sourceRect && RectInside(*sourceRect, UINT(width), UINT(height)))
        s = *sourceRect;
    GLuint source = m_backBuffer->GLTexture();
    if (m_backBuffer->GLRenderbuffer())
    {
        // Resolve first: a multisampled image cannot be flipped or scaled in one blit.
        const bool keep = m_keepFront;
        m_keepFront = true;
        CopyFrontBuffer();
        m_keepFront = keep;
        // The resolved copy takes the place of the back buffer. It holds no gamma yet, so the
        // branch below applies the ramp exactly once.
        source = m_frontTexture;
    }
    if (!GammaIsIdentity() && !m_gammaByWindow)
    {
        // DrawGammaPass draws to whatever is bound, so the window has to be bound before the call.
        m_cache.BindDrawFramebuffer(0);
        DrawGammaPass(source, destWidth, destHeight, true);
    }
    else
    {
        m_cache.BindReadFramebuffer(m_readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        m_cache.BindDrawFramebuffer(0);
        m_cache.Enable(GL_SCISSOR_TEST, GLStateCache::kScissorTest, false);
        // Equal sizes copy texel by texel and stay sharp; linear filtering is for a window of
        // another size.
        const bool same = s.right - s.left == destWidth && s.bottom - s.top == destHeight;
        // The window shows its bottom row first: the image goes in upside down.
        glBlitFramebuffer(s.left, s.top, s.right, s.bottom, 0, destHeight, destWidth, 0, GL_COLOR_BUFFER_BIT,
                          same ? GL_NEAREST : GL_LINEAR);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        m_dirty |= kDirtyViewport;
    }
    m_context->Swap();
    // Framebuffer 0 was bound for the blit or the pass, so the device's draw target is bound again
    // for the next frame.
    RebindDrawTarget();
}

HRESULT GLDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                          const RGNDATA* dirtyRegion)
{
    MakeCurrent();
    // A frame drawn in the window is shown by the swap alone when the window shows the whole back buffer as it
    // is (the window may have been resized or the gamma ramp changed since it was bound); otherwise it comes
    // back into the back buffer's image for the usual pass.
    UpdateWindowDrawing();
    const UINT width = m_present.BackBufferWidth, height = m_present.BackBufferHeight;
    // A rectangle that is missing or does not fit counts as the whole back buffer, as
    // PresentToWindow treats it.
    const bool wholeSource = !sourceRect || !RectInside(*sourceRect, width, height) ||
                             (sourceRect->left == 0 && sourceRect->top == 0 && UINT(sourceRect->right) == width &&
                              UINT(sourceRect->bottom) == height);
    // Three conditions for a bare swap: the frame is in the window, the window still qualifies,
    // and the whole image is wanted.
    const bool direct = m_colorInWindow && m_windowDrawable && wholeSource;
    // The frame has to leave the window before PresentToWindow draws over it. Taken as a write, it
    // also makes the next draw decide afresh where to draw.
    if (!direct)
        TakeFromWindow(m_backBuffer, true);
    // Before the swap on either path, as the copy may read from the window.
    if (m_keepFront)
        CopyFrontBuffer();
    // There is no window to swap when headless; the flush gets the queued commands going instead.
    if (m_context->IsHeadless())
        glFlush();
    else if (direct)
        m_context->Swap();
    else
        PresentToWindow(sourceRect);
    return D3D_OK;
}

HRESULT GLDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface)
{
    auto* dest = static_cast<GLSurface*>(destSurface);
    // The front copy is read back as 32-bit BGRA, which is the byte order of A8R8G8B8 in memory,
    // and at the back buffer's size. Other formats or sizes would need a conversion, so they are
    // refused.
    if (swapChain != 0 || !dest || dest->Kind() != SurfaceKind::OffscreenPlain ||
        dest->Desc().Format != D3DFMT_A8R8G8B8 || dest->Desc().Width != m_present.BackBufferWidth ||
        dest->Desc().Height != m_present.BackBufferHeight)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // Keeping the front image costs a copy per frame, so it starts with the first request and goes
    // on from there.
    if (!m_keepFront)
    {
        // From now on every Present keeps a copy of what it showed; the first answer is the current frame.
        m_keepFront = true;
        CopyFrontBuffer();
    }
    m_cache.BindReadFramebuffer(m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_frontTexture, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows are written without gaps, four bytes a texel, so an 800-wide image takes 3200 bytes a
    // row.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, GLsizei(m_frontWidth), GLsizei(m_frontHeight), GL_BGRA, GL_UNSIGNED_BYTE,
                 dest->CpuMemory().data());
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    return D3D_OK;
}

} // namespace vesk::gl
