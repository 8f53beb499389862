// A shadow of the OpenGL context state the device changes, so that each GL call is made only when the value
// really changes. The device is the only user of its context, so the shadow is authoritative; objects that
// are deleted are forgotten here so that a recycled GL name is bound again.
#pragma once

#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vesk::gl
{

// Each setter compares its arguments with the stored copy, returns early on a match, and otherwise
// stores them and makes the GL call. The members have no initialisers, so Invalidate has to run
// before the first setter. GL state changed behind this class leaves the copy stale, and a later
// setter may then skip a call that was needed. The Forget methods cover the other way the two can
// drift apart, the deletion of a bound object.
class GLStateCache
{
public:
    static constexpr int kUnits = 17; // 16 samplers and the unit textures are bound on for uploads
    static constexpr int kUploadUnit = 16;

    // Forgets everything: the next call of each setter reaches GL (after a context change or at start).
    void Invalidate()
    {
        // Fills the members with a pattern that ordinary values don't match: the int8_t flags
        // become -1, which is neither 0 nor 1, the active unit becomes -1, and the floats become
        // NaN, which compares unequal even to itself. Writing raw bytes over the object works only
        // while the class stays trivially copyable, so it can't gain a virtual method or a member
        // such as std::string.
        memset(this, 0xFF, sizeof(*this));
    }

    // The caller pairs cap with its slot; nothing here checks that they match. A wrong pair would
    // record one capability's state under another and suppress later calls for it.
    void Enable(GLenum cap, int slot, bool on)
    {
        if (m_caps[slot] == int8_t(on))
            return;
        m_caps[slot] = int8_t(on);
        on ? glEnable(cap) : glDisable(cap);
    }
    // Values index m_caps from 0, so a new capability goes before kCapSlots, which sizes the
    // array.
    enum CapSlot
    {
        kBlend,
        kDepthTest,
        kStencilTest,
        kCullFace,
        kScissorTest,
        kPolygonOffsetFill,
        kCapSlots,
    };

    void BlendFunc(GLenum src, GLenum dst, GLenum srcAlpha, GLenum dstAlpha)
    {
        const GLenum v[4] = {src, dst, srcAlpha, dstAlpha};
        if (memcmp(v, m_blendFunc, sizeof(v)) == 0)
            return;
        memcpy(m_blendFunc, v, sizeof(v));
        glBlendFuncSeparate(src, dst, srcAlpha, dstAlpha);
    }
    void BlendEquation(GLenum rgb, GLenum alpha)
    {
        if (m_blendEq[0] == rgb && m_blendEq[1] == alpha)
            return;
        m_blendEq[0] = rgb;
        m_blendEq[1] = alpha;
        glBlendEquationSeparate(rgb, alpha);
    }
    void BlendColor(uint32_t argb)
    {
        if (m_blendColor == argb)
            return;
        m_blendColor = argb;
        // Unpacks alpha from the top byte, then red, green and blue. For example 0x80FF0000 gives
        // red 1.0, green 0, blue 0 and alpha 128/255, about 0.502.
        glBlendColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    }
    void ColorMask(uint32_t mask)
    {
        if (m_colorMask == mask)
            return;
        m_colorMask = mask;
        // Bits 0 to 3 enable red, green, blue and alpha in that order, so mask 7 writes colour and
        // leaves alpha alone.
        glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    }
    void DepthFunc(GLenum func)
    {
        if (m_depthFunc == func)
            return;
        m_depthFunc = func;
        glDepthFunc(func);
    }
    void DepthMask(bool on)
    {
        if (m_depthMask == int8_t(on))
            return;
        m_depthMask = int8_t(on);
        glDepthMask(on ? GL_TRUE : GL_FALSE);
    }
    // face 0 front, 1 back.
    void StencilFunc(int face, GLenum func, GLint ref, GLuint mask)
    {
        Stencil& s = m_stencil[face];
        if (s.func == func && s.ref == ref && s.mask == mask)
            return;
        s.func = func;
        s.ref = ref;
        s.mask = mask;
        glStencilFuncSeparate(face ? GL_BACK : GL_FRONT, func, ref, mask);
    }
    // Shares the per-face record with StencilFunc but compares and stores only its own three
    // fields, so a change to one group does not resend the other.
    void StencilOp(int face, GLenum fail, GLenum zfail, GLenum pass)
    {
        Stencil& s = m_stencil[face];
        if (s.fail == fail && s.zfail == zfail && s.pass == pass)
            return;
        s.fail = fail;
        s.zfail = zfail;
        s.pass = pass;
        glStencilOpSeparate(face ? GL_BACK : GL_FRONT, fail, zfail, pass);
    }
    void StencilWriteMask(GLuint mask)
    {
        if (m_stencilWriteMask == mask)
            return;
        m_stencilWriteMask = mask;
        glStencilMask(mask);
    }
    // Chooses which face is culled; culling itself is switched through Enable with kCullFace.
    void CullFace(GLenum face)
    {
        if (m_cullFace == face)
            return;
        m_cullFace = face;
        glCullFace(face);
    }
    void PolygonMode(GLenum mode)
    {
        if (m_polygonMode == mode)
            return;
        m_polygonMode = mode;
        glPolygonMode(GL_FRONT_AND_BACK, mode);
    }
    void PolygonOffset(float factor, float units)
    {
        if (m_offsetFactor == factor && m_offsetUnits == units)
            return;
        m_offsetFactor = factor;
        m_offsetUnits = units;
        glPolygonOffset(factor, units);
    }
    // A fractional position needs glViewportIndexedf (GL 4.1 or ARB_viewport_array).
    void Viewport(float x, float y, float w, float h)
    {
        const float v[4] = {x, y, w, h};
        if (memcmp(v, m_viewport, sizeof(v)) == 0)
            return;
        memcpy(m_viewport, v, sizeof(v));
        // glViewport takes integers, so only a whole origin may go through it. An origin of (100,
        // 50) takes that path, while (100.5, 50) goes to viewport index 0 as floats and keeps its
        // half pixel.
        if (x == std::floor(x) && y == std::floor(y))
            glViewport(GLint(x), GLint(y), GLsizei(w), GLsizei(h));
        else
            glViewportIndexedf(0, x, y, w, h);
    }
    void DepthRange(float n, float f)
    {
        if (m_depthRange[0] == n && m_depthRange[1] == f)
            return;
        m_depthRange[0] = n;
        m_depthRange[1] = f;
        glDepthRange(n, f);
    }
    void Scissor(GLint x, GLint y, GLsizei w, GLsizei h)
    {
        const GLint v[4] = {x, y, w, h};
        if (memcmp(v, m_scissor, sizeof(v)) == 0)
            return;
        memcpy(m_scissor, v, sizeof(v));
        glScissor(x, y, w, h);
    }
    void UseProgram(GLuint program)
    {
        if (m_program == program)
            return;
        m_program = program;
        glUseProgram(program);
    }
    // The element array buffer binding is part of the vertex array object, so it changes with this
    // call; that is why this class keeps no copy of it. The GL_ARRAY_BUFFER binding is context
    // state and survives the switch.
    void BindVertexArray(GLuint vao)
    {
        if (m_vao == vao)
            return;
        m_vao = vao;
        glBindVertexArray(vao);
    }
    // Draw and read framebuffers are tracked apart. Binding GL_FRAMEBUFFER directly would change
    // both in GL and neither here.
    void BindDrawFramebuffer(GLuint fbo)
    {
        if (m_drawFbo == fbo)
            return;
        m_drawFbo = fbo;
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    }
    void BindReadFramebuffer(GLuint fbo)
    {
        if (m_readFbo == fbo)
            return;
        m_readFbo = fbo;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    }
    void BindArrayBuffer(GLuint buffer)
    {
        if (m_arrayBuffer == buffer)
            return;
        m_arrayBuffer = buffer;
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
    }
    void BindCopyWriteBuffer(GLuint buffer)
    {
        if (m_copyWriteBuffer == buffer)
            return;
        m_copyWriteBuffer = buffer;
        glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
    }
    void ActiveTexture(int unit)
    {
        if (m_activeUnit == unit)
            return;
        m_activeUnit = unit;
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    // target slot: 0 2D, 1 cube, 2 3D.
    void BindTexture(int unit, int slot, GLenum target, GLuint texture)
    {
        if (m_textures[unit][slot] == texture)
            return;
        // The active unit moves only when a bind is really needed. After an early return another
        // unit may still be active, so code that goes on to edit the bound texture has to call
        // ActiveTexture itself.
        ActiveTexture(unit);
        m_textures[unit][slot] = texture;
        glBindTexture(target, texture);
    }
    // glBindSampler names its unit directly, so the active unit plays no part.
    void BindSampler(int unit, GLuint sampler)
    {
        if (m_samplers[unit] == sampler)
            return;
        m_samplers[unit] = sampler;
        glBindSampler(unit, sampler);
    }

    // Deleting a texture makes GL revert its bindings in the current context to 0, and this
    // mirrors that in each unit and target. Without it, a new texture given the same name would
    // look already bound and its bind would be skipped.
    void ForgetTexture(GLuint texture)
    {
        for (auto& unit : m_textures)
            for (GLuint& bound : unit)
                if (bound == texture)
                    bound = 0;
    }
    void ForgetBuffer(GLuint buffer)
    {
        if (m_arrayBuffer == buffer)
            m_arrayBuffer = 0;
        if (m_copyWriteBuffer == buffer)
            m_copyWriteBuffer = 0;
    }
    // One framebuffer can be bound for both drawing and reading, so both entries are checked.
    void ForgetFramebuffer(GLuint fbo)
    {
        if (m_drawFbo == fbo)
            m_drawFbo = 0;
        if (m_readFbo == fbo)
            m_readFbo = 0;
    }
    // Clearing the entry makes the next UseProgram with a nonzero name reach GL, even if that name
    // is the deleted one handed out again.
    void ForgetProgram(GLuint program)
    {
        if (m_program == program)
            m_program = 0;
    }

private:
    struct Stencil
    {
        GLenum func, fail, zfail, pass;
        GLint ref;
        GLuint mask;
    };
    int8_t m_caps[kCapSlots];
    GLenum m_blendFunc[4];
    GLenum m_blendEq[2];
    uint32_t m_blendColor;
    uint32_t m_colorMask;
    GLenum m_depthFunc;
    int8_t m_depthMask;
    Stencil m_stencil[2];
    GLuint m_stencilWriteMask;
    GLenum m_cullFace;
    GLenum m_polygonMode;
    float m_offsetFactor, m_offsetUnits;
    float m_viewport[4];
    float m_depthRange[2];
    GLint m_scissor[4];
    GLuint m_program;
    GLuint m_vao;
    GLuint m_drawFbo, m_readFbo;
    GLuint m_arrayBuffer, m_copyWriteBuffer;
    int m_activeUnit;
    // Indexed by unit, then target slot, because GL keeps a separate binding per target on each
    // unit.
    GLuint m_textures[kUnits][3];
    GLuint m_samplers[kUnits];
};

} // namespace vesk::gl
