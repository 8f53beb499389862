// Emitter drawing: the particle brackets, each emitter's draw states, the look of a particle at its age,
// texture-atlas cells and frame blending, and the three paths (quads, ribbon, streaks) that fill the shared
// vertex array and send it as one quad list.
#include "models/emitterpart.h"

#include "models/gob.h"
#include "models/lightningemitter.h"
#include "models/particles.h"
#include "platform/crt/crt.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/dx9state.h"
#include "scene/camera.h"
#include "scene/scenepasses.h"

#include <algorithm>
#include <cmath>

// Turns an emitter's live particles into textured quads in the shared vertex array and sends them
// to the device or hands them to the scene. Render picks the path by chunk name and render mode;
// each path grows the array, fetches its pointer, runs BeginQuadDraw, and gives every particle
// four vertices from its look, its atlas cell and a pair of axes. BeginDraw and EndDraw must pair
// up, since one pushes a matrix and saves addressing that the other gives back, and they belong
// inside the particle bracket. Quads sorted one by one skip those states until
// ParticleQuad::RenderQuad sets them for each quad.
bool GrowParticleVertexArray(int32_t vertices);

namespace
{
Vector AxisOf(const Quaternion& q, int which)
{
    Vector out;
    if (which == 0)
        return Quaternion::GetXAxis(q, out);
    if (which == 1)
        return Quaternion::GetYAxis(q, out);
    return Quaternion::GetZAxis(q, out);
}

Vector CrossOf(const Vector& a, const Vector& b)
{
    Vector out;
    return Vector::Cross(out, a, b);
}

Vector Lerp(const Vector& a, const Vector& b, float t)
{
    return a * (1.0f - t) + b * t;
}

ParticleVertex MakeVertex(const Vector& p, uint32_t colour, float u, float v)
{
    return ParticleVertex{p.x, p.y, p.z, colour, u, v};
}

// The camera the particles face; a fixed one looking down -y when no camera draws.
struct CameraFrame
{
    Vector position;
    Quaternion orientation;
    Vector x{1.0f, 0.0f, 0.0f};
    Vector y{0.0f, 1.0f, 0.0f};
    Vector z{0.0f, 0.0f, 1.0f};
    float nearDistance = 0.1f;
};

CameraFrame ReadCamera()
{
    CameraFrame frame;
    // Without a camera the member defaults remain, so the render paths can go on with valid axes
    // and a non-zero near distance.
    if (ICamera* camera = GetCurrentCamera())
    {
        frame.position = camera->GetPosition();
        frame.orientation = camera->GetOrientation();
        frame.nearDistance = camera->GetNearDistance();
        frame.x = AxisOf(frame.orientation, 0);
        frame.y = AxisOf(frame.orientation, 1);
        frame.z = AxisOf(frame.orientation, 2);
    }
    return frame;
}

void SetFog(bool on)
{
    ::SetRenderState(D3DRS_FOGENABLE, on ? TRUE : FALSE);
}
} // namespace

// Each state set here is put back by EndParticleRender, so the two calls have to come in pairs.
// Alpha testing starts off, and the punch-through blend turns it on for its own draw.
void BeginParticleRender()
{
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    D3DRender::EnableFeature(D3DRender::kFeatureColourVertex);
    D3DRender::DisableFeature(D3DRender::kFeature1);
    D3DRender::SetupDrawState(33, true, nullptr, nullptr, nullptr, nullptr);
}

void EndParticleRender()
{
    ::SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Depth writes and the blend function are reset here because BeginDraw changes them per
    // emitter and EndDraw does not write depth back on: between two emitters of one bracket depth
    // writing stays off.
    D3DRender::SetBlendFunc(0, 1);
    D3DRender::SetupDrawState(33, false, nullptr, nullptr, nullptr, nullptr);
    D3DRender::EnableFeature(D3DRender::kFeature1);
    D3DRender::DisableFeature(D3DRender::kFeatureColourVertex);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
}

bool EmitterPart::BeginDraw()
{
    // A model whose fog flag is 0 draws its particles without fog; an emitter without a model
    // keeps the fog as it is.
    const Model* model = m_pNode ? AsModel(m_pNode->m_pOwner) : nullptr;
    bool fogOff = model && model->m_nFogFlag == 0;
    m_material.BindBaseTexture();
    m_material.ApplyBlend();
    ::SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const EmitterNode* node = GetEmitterNode();
    const bool billboard = m_nRenderMode == kEmitterRenderBillboardLocalZ ||
                           m_nRenderMode == kEmitterRenderBillboardWorldZ || m_nRenderMode == kEmitterRenderOther;
    // The camera-facing Normal mode is not among the billboards named above, so it changes the
    // cull mode as well, along with the ribbon, streak and aligned modes. A named billboard does
    // so only when its node asks for a two-sided texture. EndDraw sets mode 1 in either case.
    if (!billboard || (node && node->m_nTwoSidedTex != 0))
    {
        ::SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        SetCullMode(2);
    }
    // Punch-through swaps blending for the alpha test, so a pixel is either written whole or
    // dropped.
    if (m_nBlendMode == kEmitterBlendNormal)
        D3DRender::SetBlendFunc(0, 1);
    else if (m_nBlendMode == kEmitterBlendPunchThrough)
    {
        ::SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    }
    else
    {
        // Fog goes off for additive blending: a fogged particle would add the fog colour to what
        // is behind it and brighten the scene.
        D3DRender::SetBlendFunc(0, 2);
        fogOff = true;
    }
    // The particles are in world space: the emitter draws with an identity world matrix of its own.
    const int mode = D3DRender::GetMatrixMode();
    // The matrix mode is read first and set back after the push, so callers keep the mode they had
    // selected. The pushed matrix stays until EndDraw pops it.
    D3DRender::SetMatrixMode(2);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    D3DRender::SetMatrixMode(mode);
    // The addressing the draws after the particles expect comes back in EndDraw.
    m_nSavedAddressU = Dx9_State::s_samplerStates[0][D3DSAMP_ADDRESSU];
    // Clamping keeps filtering at the edge of the texture from blending in texels of the opposite
    // edge.
    m_nSavedAddressV = Dx9_State::s_samplerStates[0][D3DSAMP_ADDRESSV];
    D3DRender::SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DRender::SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // A distortion emitter writes no colour; with a write mask of 1 its quads can change just the
    // lowest stencil bit.
    if (HasFlag(kEmitterDistortion))
    {
        ::SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        SetStencilFunc(4, 1, 1);
        SetStencilOps(0, 0, 2);
        SetStencilWriteMask(1);
        ::SetRenderState(D3DRS_STENCILENABLE, TRUE);
    }
    bool fogWasOn = false;
    if (fogOff)
    {
        // The answer is true only when fog was on and this call switched it off, so EndDraw does
        // not turn on fog that was off before.
        fogWasOn = Dx9_State::s_renderStates[D3DRS_FOGENABLE] != 0;
        SetFog(false);
    }
    return fogWasOn;
}

EmitterPart::QuadDrawStart EmitterPart::BeginQuadDraw()
{
    QuadDrawStart start;
    const float fps = m_afParams[kEmitFps];
    // An emitter of 10 frames a second gets a period of 0.1 seconds. A rate of 0 gives period 0,
    // which the frame blending has to test before dividing by it.
    start.period = fps != 0.0f ? 1.0f / fps : 0.0f;
    start.perParticle = GetSortType() == kEmitterDrawnByParticle;
    if (!start.perParticle)
        start.fogWasOn = BeginDraw();
    // Atlas frames advance when the emitter is rendered. A path that returns before this call, for
    // instance with more than kMaxDrawnParticles particles, leaves the frames where they are.
    AdvanceFrames(start.period);
    return start;
}

void EmitterPart::FinishQuadDraw(const ParticleVertex* verts, int32_t quads, const QuadDrawStart& start)
{
    // BeginDraw was skipped for these quads, so EndDraw must be skipped too: it would pop a matrix
    // that was never pushed.
    if (start.perParticle)
    {
        HandOverQuads(verts, quads);
        GetParticleFrameStats().handedOverParticles += quads;
        return;
    }
    // Zero quads happen, as when a motion-blur emitter has a single particle. The draw call is
    // left out, but EndDraw still runs to undo the states.
    if (quads > 0)
    {
        D3DRender::DrawQuadList(verts, UINT(4 * quads));
        ++m_nDrawCalls;
    }
    EndDraw(start.fogWasOn);
    m_nDrawnQuads = quads;
    GetParticleFrameStats().drawnParticles += quads;
    GetParticleFrameStats().drawnQuads += quads;
}

void EmitterPart::EndDraw(bool fogWasOn)
{
    const int mode = D3DRender::GetMatrixMode();
    D3DRender::SetMatrixMode(2);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(mode);
    m_material.RestoreBlend();
    // Direct3D 9 has no addressing mode 0, so a saved zero is not a value that can be set back,
    // and the clamp then stays.
    if (m_nSavedAddressU != 0)
        D3DRender::SetSamplerState(0, D3DSAMP_ADDRESSU, m_nSavedAddressU);
    if (m_nSavedAddressV != 0)
        D3DRender::SetSamplerState(0, D3DSAMP_ADDRESSV, m_nSavedAddressV);
    ::SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    SetCullMode(1);
    // Puts back what the particle bracket set, blending on and alpha test off, so that the next
    // emitter in the same bracket starts from it.
    if (m_nBlendMode == kEmitterBlendPunchThrough)
    {
        ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
    if (fogWasOn)
        SetFog(true);
    // 15 enables the red, green, blue and alpha channels together; without this, draws after a
    // distortion emitter would leave no colour.
    if (HasFlag(kEmitterDistortion))
    {
        ::SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        SetStencilWriteMask(0);
        ::SetRenderState(D3DRS_STENCILENABLE, FALSE);
    }
}

void EmitterPart::ParticleLook(const Particle& particle, int32_t index, Vector* colour, float* alpha, float* size,
                               float* sizeY, bool landedSizes) const
{
    const float* p = m_afParams;
    const Vector colorStart{p[kEmitColorStart], p[kEmitColorStart + 1], p[kEmitColorStart + 2]};
    const Vector colorMid{p[kEmitColorMid], p[kEmitColorMid + 1], p[kEmitColorMid + 2]};
    const Vector colorEnd{p[kEmitColorEnd], p[kEmitColorEnd + 1], p[kEmitColorEnd + 2]};
    const float lifeExp = p[kEmitLifeExp];
    // f is the place on the look's time line. It is normally age over life expectancy; on a
    // lightning bolt it is the particle's index over the count, so 4 points get 0, 0.25, 0.5 and
    // 0.75.
    const float f = m_nUpdateKind == kEmitterUpdateLightning
                        ? (m_aParticles.count > 0 ? float(index) / float(m_aParticles.count) : 0.0f)
                        : (lifeExp != 0.0f ? particle.m_fAge / lifeExp : 0.0f);
    const float s = p[kEmitPercentStart];
    const float m = p[kEmitPercentMid];
    const float e = p[kEmitPercentEnd];
    // Before the start mark the start look holds unchanged. A life expectancy of zero or less
    // stays in this branch for good, whatever the marks say.
    if (lifeExp <= 0.0f || f < s)
    {
        *colour = colorStart;
        *alpha = p[kEmitAlphaStart];
        *size = p[kEmitSizeStart];
        if (lifeExp <= 0.0f)
            *sizeY = (p[kEmitSizeStartY] != 0.0f || p[kEmitSizeMidY] != 0.0f || p[kEmitSizeEndY] != 0.0f)
                         ? p[kEmitSizeStartY]
                         : p[kEmitSizeStart];
        else
            *sizeY = p[kEmitSizeStartY] != 0.0f ? p[kEmitSizeStartY] : p[kEmitSizeStart];
    }
    else if (f < m)
    {
        // f has passed s and is below m here, so the divisor is above zero. With s = 0, m = 0.5, a
        // life of 4 and an age of 1, f is 0.25 and t is 0.5: halfway between the start and mid
        // values. The next branch works the same way from m to e.
        const float t = (f - s) / (m - s);
        *colour = Lerp(colorStart, colorMid, t);
        *alpha = (1.0f - t) * p[kEmitAlphaStart] + t * p[kEmitAlphaMid];
        *size = (1.0f - t) * p[kEmitSizeStart] + t * p[kEmitSizeMid];
        *sizeY = (p[kEmitSizeStartY] == 0.0f && p[kEmitSizeMidY] == 0.0f)
                     ? *size
                     : (1.0f - t) * p[kEmitSizeStartY] + t * p[kEmitSizeMidY];
    }
    else if (f < e)
    {
        const float t = (f - m) / (e - m);
        *colour = Lerp(colorMid, colorEnd, t);
        *alpha = (1.0f - t) * p[kEmitAlphaMid] + t * p[kEmitAlphaEnd];
        *size = (1.0f - t) * p[kEmitSizeMid] + t * p[kEmitSizeEnd];
        *sizeY = (p[kEmitSizeMidY] == 0.0f && p[kEmitSizeEndY] == 0.0f)
                     ? *size
                     : (1.0f - t) * p[kEmitSizeMidY] + t * p[kEmitSizeEndY];
    }
    else
    {
        *colour = colorEnd;
        *alpha = p[kEmitAlphaEnd];
        *size = p[kEmitSizeEnd];
        *sizeY = p[kEmitSizeEndY] != 0.0f ? p[kEmitSizeEndY] : p[kEmitSizeEnd];
    }
    // Parameters are animatable and may leave the unit range, so colour and alpha are clamped once
    // here, after the branches. The sizes are not.
    colour->x = std::clamp(colour->x, 0.0f, 1.0f);
    colour->y = std::clamp(colour->y, 0.0f, 1.0f);
    colour->z = std::clamp(colour->z, 0.0f, 1.0f);
    *alpha = std::clamp(*alpha, 0.0f, 1.0f);
    // For splat emitters the sizes chosen above are replaced: start size while in flight, end size
    // once landed, with no step between. Colour and alpha still follow the age. A Y size of zero
    // takes the X size.
    if (landedSizes)
    {
        if (particle.m_bLanded)
        {
            *size = p[kEmitSizeEnd];
            *sizeY = p[kEmitSizeEndY] != 0.0f ? p[kEmitSizeEndY] : p[kEmitSizeEnd];
        }
        else
        {
            *size = p[kEmitSizeStart];
            *sizeY = p[kEmitSizeStartY] != 0.0f ? p[kEmitSizeStartY] : p[kEmitSizeStart];
        }
    }
}

uint32_t EmitterPart::VertexColour(const Vector& colour, float alpha, float weight) const
{
    // The gob's total alpha fades the particles along with their owner; a part without a gob
    // counts as opaque.
    const float g = m_pGob ? m_pGob->GetTotalAlpha() : 1.0f;
    // Frame-blend weights turn negative once a particle's frames have stopped; the byte must not wrap.
    const int32_t a = std::clamp(crt::FloatToInt(g * weight * alpha * 255.0f), 0, 255);
    const int32_t r = std::clamp(crt::FloatToInt(colour.x * 255.0f), 0, 255);
    const int32_t gr = std::clamp(crt::FloatToInt(colour.y * 255.0f), 0, 255);
    const int32_t b = std::clamp(crt::FloatToInt(colour.z * 255.0f), 0, 255);
    // This is Direct3D's ARGB order: opaque red packs to 0xFFFF0000. The blend weight has entered
    // the alpha byte alone, so a weight of 0 leaves the colour bytes unchanged.
    return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(gr) << 8) | uint32_t(b);
}

void EmitterPart::AtlasCell(int32_t frame, float* u0, float* u1, float* vBottom, float* vTop) const
{
    const EmitterNode* node = GetEmitterNode();
    // A missing node or a grid of zero counts as one cell, which avoids dividing by zero and shows
    // the whole texture.
    const int32_t xg = node && node->m_nXGrid > 0 ? node->m_nXGrid : 1;
    const int32_t yg = node && node->m_nYGrid > 0 ? node->m_nYGrid : 1;
    const int32_t f = std::max(frame, 0);
    // Frames run left to right, then down, with v = 1 at the top. On a grid of 4 by 2, frame 5 is
    // column 1, row 1: u goes from 0.25 to 0.5 and v from 0 at the bottom to 0.5 at the top.
    const int32_t cx = f % xg;
    const int32_t cy = f / xg;
    *u0 = float(cx) / float(xg);
    *u1 = float(cx + 1) / float(xg);
    *vBottom = 1.0f - float(cy + 1) / float(yg);
    *vTop = 1.0f - float(cy) / float(yg);
}

void EmitterPart::RenderFrame(Vector* axis, Quaternion* frame, Vector* up) const
{
    *axis = Vector{};
    *frame = Quaternion::Identity;
    *up = Vector{};
    const CameraFrame camera = ReadCamera();
    // Computes once per emitter what QuadAxes needs for each particle: the axis a quad turns
    // about, the frame whose X axis it starts from, and an up vector that is used by the world-Z
    // aligned mode alone.
    switch (m_nRenderMode)
    {
    case kEmitterRenderNormal:
        *axis = camera.z;
        *frame = camera.orientation;
        break;
    case kEmitterRenderBillboardLocalZ:
        *axis = m_vAxisZ;
        *frame = m_qWorldOrientation;
        break;
    // The frame stays the identity, so these quads lie flat in the world's XY plane wherever the
    // camera looks.
    case kEmitterRenderBillboardWorldZ:
        *axis = Vector::ZAxis;
        break;
    case kEmitterRenderAlignedWorldZ:
        *axis = camera.z;
        *frame = camera.orientation;
        *up = camera.y.z >= 0.0f ? Vector::ZAxis : -Vector::ZAxis;
        break;
    default:
        break;
    }
}

void EmitterPart::QuadAxes(Vector* right, Vector* up, const Particle& particle, const Vector& B, const Vector& A,
                           const Quaternion& Q) const
{
    // These quads take X and Z of the particle's own orientation; its rotation angle has no effect
    // here, nor in the world-Z aligned mode.
    if (m_nRenderMode == kEmitterRenderAlignedParticleDir)
    {
        *right = AxisOf(particle.m_qOrientation, 0);
        *up = AxisOf(particle.m_qOrientation, 2);
        return;
    }
    if (m_nRenderMode == kEmitterRenderAlignedWorldZ)
    {
        *up = B;
        // Crossing the vertical with the view axis turns the quad about Z towards the camera.
        // Looking straight up or down the cross product is zero and cannot be normalised, so the
        // world X axis steps in.
        Vector r = CrossOf(B, A);
        if (Vector::IsZero(r))
            r = Vector::XAxis;
        else
            Vector::Normalize(r);
        *right = r;
        return;
    }
    // In the remaining modes the quad spins about k by the particle's rotation. With k = Z and x =
    // X, angle 0 gives right = X and up = Y, while 90 degrees gives right = Y and up = -X.
    Vector k = A;
    Vector x = AxisOf(Q, 0);
    // A landed splat stops following the camera and turns about its own direction, starting from
    // its own X axis.
    if (HasFlag(kEmitterSplat) && particle.m_bLanded)
    {
        k = particle.m_vDirection;
        x = AxisOf(particle.m_qOrientation, 0);
    }
    // Rodrigues' rotation of x about k (k need not be a unit vector).
    const float c = std::cos(particle.m_fRotation);
    const float s = std::sin(particle.m_fRotation);
    *right = x * c + CrossOf(k, x) * s + k * (Vector::Dot(k, x) * (1.0f - c));
    *up = CrossOf(k, *right);
}

void EmitterPart::RenderQuads()
{
    const int32_t n = m_aParticles.count;
    if (n <= 0 || n > kMaxDrawnParticles)
        return;
    if (!GrowParticleVertexArray(4 * n))
        return;
    // Fetched after growing, since growth replaces the array and would leave an earlier pointer
    // dangling.
    ParticleVertex* verts = GetParticleVertexArray();
    const EmitterNode* node = GetEmitterNode();
    // Frame blending draws the particles five times: the current frame, then the next, the
    // previous, the second next and the second previous, added on top with weights that depend on
    // the time within the frame.
    const int passes = node && node->m_bFrameBlending ? 5 : 1;
    Vector A, B;
    Quaternion Q;
    RenderFrame(&A, &Q, &B);
    const QuadDrawStart start = BeginQuadDraw();
    const float period = start.period;
    const bool perParticle = start.perParticle;
    const bool splat = HasFlag(kEmitterSplat);
    for (int pass = 0; pass < passes; ++pass)
    {
        float base = passes > 1 ? 0.5f : 1.0f;
        if (pass > 0)
        {
            D3DRender::SetBlendFunc(0, 2);
            SetFog(false);
            base = pass <= 2 ? 0.5f : 0.25f;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            const Particle& particle = *m_aParticles[i];
            float weight = base;
            int32_t frame = particle.m_nFrame;
            if (pass > 0)
            {
                // t is the elapsed part of the current frame. At t = 0.25, passes 1 to 4 weigh
                // 0.125, 0.375, 0.0625 and 0.1875: next frames rise with t while previous ones
                // fade.
                const float t = period > 0.0f ? (particle.m_fAge - particle.m_fFrameClock) / period : 0.0f;
                weight *= (pass == 1 || pass == 3) ? t : 1.0f - t;
                if (pass == 1)
                    frame = NextFrame(frame);
                else if (pass == 2)
                    frame = PrevFrame(frame);
                else if (pass == 3)
                    frame = NextFrame(frame) < 0 ? -1 : NextFrame(NextFrame(frame));
                else
                    frame = PrevFrame(frame) < 0 ? -1 : PrevFrame(PrevFrame(frame));
                // A quad without a frame is made fully transparent and not left out, because the
                // list always sends 4 * n vertices and a gap would show what the previous pass
                // wrote there.
                if (frame == -1)
                {
                    frame = 0;
                    weight = 0.0f;
                }
            }
            Vector colour;
            float alpha = 0.0f, size = 0.0f, sizeY = 0.0f;
            ParticleLook(particle, i, &colour, &alpha, &size, &sizeY, splat);
            Vector right, up;
            QuadAxes(&right, &up, particle, B, A, Q);
            // Half extents, since the particle's position is the centre of its quad.
            const Vector r = right * (size / 2.0f);
            const Vector h = up * (sizeY / 2.0f);
            float ua, ub, vb, va;
            AtlasCell(frame, &ua, &ub, &vb, &va);
            const uint32_t c = VertexColour(colour, alpha, weight);
            const Vector& P = particle.m_vPosition;
            ParticleVertex* quad = verts + 4 * i;
            // The corners go round from bottom left to bottom right, top right and top left. The
            // texture coordinates follow the same order, and HandOverQuads copies the vertices in
            // these groups of four.
            quad[0] = MakeVertex(P - r - h, c, ua, vb);
            quad[1] = MakeVertex(P + r - h, c, ub, vb);
            quad[2] = MakeVertex(P + r + h, c, ub, va);
            quad[3] = MakeVertex(P - r + h, c, ua, va);
        }
        if (!perParticle)
        {
            // Passes reuse the same vertices, so each one has to be sent before the next pass
            // overwrites them.
            D3DRender::DrawQuadList(verts, UINT(4 * n));
            ++m_nDrawCalls;
        }
    }
    if (perParticle)
    {
        HandOverQuads(verts, n);
        GetParticleFrameStats().handedOverParticles += n;
        return;
    }
    EndDraw(start.fogWasOn);
    // Quads count each pass and particles count once: 100 blended particles add 500 quads and 100
    // particles to the statistics.
    m_nDrawnQuads = n * passes;
    GetParticleFrameStats().drawnParticles += n;
    GetParticleFrameStats().drawnQuads += n * passes;
}

void EmitterPart::HandOverQuads(const ParticleVertex* verts, int32_t n)
{
    if (int32_t(m_aQuads.size()) < n)
    {
        // The pool doubles from at least 8 and never shrinks: 20 quads on an empty pool make 32.
        // Quads are held by pointer, so growing the vector does not move those already filed in a
        // bucket.
        size_t capacity = std::max<size_t>(m_aQuads.size(), 8);
        while (capacity < size_t(n))
            capacity *= 2;
        while (m_aQuads.size() < capacity)
            m_aQuads.push_back(std::make_unique<ParticleQuad>());
    }
    m_nQuadCount = n;
    for (int32_t i = 0; i < n; ++i)
    {
        ParticleQuad& quad = *m_aQuads[size_t(i)];
        quad.m_pOwner = this;
        // The vertices are copied because the shared array is filled again by the next emitter,
        // before the scene draws these quads.
        std::copy(verts + 4 * i, verts + 4 * i + 4, quad.m_aVertices);
        // The pooled quad may still hold the box and depth of an earlier frame; clearing the flag
        // makes GetWorldBounds compute them again.
        quad.m_bBoundsComputed = 0;
    }
}

float ScreenSegmentAxes(Vector* side, Vector* along, const Vector& P, const Vector& Q, const Vector& cameraX,
                        const Vector& cameraY, const Vector& cameraZ, float nearDistance,
                        const Vector& cameraPosition)
{
    *side = Vector{};
    *along = Vector{};
    const Vector a3 = P - cameraPosition;
    // Q mirrored through P, so the step from a to b has the direction from Q to P. With the camera
    // at the origin, P = (0, 0, -10), Q = (0, -2, -10) and the camera axes equal to the world's,
    // side comes out as +X, along as +Y, and the result is 2.
    const Vector b3 = (P * 2.0f - Q) - cameraPosition;
    const Vector a{Vector::Dot(a3, cameraX), Vector::Dot(a3, cameraY), Vector::Dot(a3, cameraZ)};
    const Vector b{Vector::Dot(b3, cameraX), Vector::Dot(b3, cameraY), Vector::Dot(b3, cameraZ)};
    auto project = [nearDistance](const Vector& v)
    {
        // Depth is taken without its sign, so points behind the camera project like those in
        // front. Nearer than the near distance there is no division, which would blow the
        // coordinates up.
        const float z = std::fabs(v.z);
        return z >= nearDistance && z > 0.0f ? Vector{v.x * nearDistance / z, v.y * nearDistance / z, 0.0f}
                                             : Vector{v.x, v.y, 0.0f};
    };
    const Vector pa = project(a);
    const Vector pb = project(b);
    const Vector d = pb - pa;
    const float dLength = std::sqrt(d.x * d.x + d.y * d.y);
    // A segment seen end-on, or of no length, has no direction on the screen. Both axes stay zero
    // and the 0 returned tells RenderLinked that this segment gives no usable edge.
    if (dLength < 0.001f * nearDistance || dLength == 0.0f)
        return 0.0f;
    const float depth = std::max(std::fabs((a.z + b.z) / 2.0f), 0.001f * nearDistance);
    float sx = d.y / dLength * 0.01f * depth;
    float sy = -d.x / dLength * 0.01f * depth;
    float gx = b.x - a.x;
    float gy = b.y - a.y;
    const float sLength = std::sqrt(sx * sx + sy * sy);
    const float gLength = std::sqrt(gx * gx + gy * gy);
    // sLength equals a hundredth of the depth, so segments less than 0.1 from the camera along its
    // view axis are given up here too.
    if (gLength < 0.001f || sLength < 0.001f)
        return 0.0f;
    sx /= sLength;
    sy /= sLength;
    gx /= gLength;
    gy /= gLength;
    *side = cameraX * sx + cameraY * sy;
    *along = cameraX * gx + cameraY * gy;
    // The length across the view, not the true length: depth between the two points is not part of
    // it.
    return gLength;
}

float ScreenDirectionAxes(Vector* side, Vector* along, const Vector& direction, const Vector& cameraX,
                          const Vector& cameraY)
{
    const float a = Vector::Dot(direction, cameraX);
    const float b = Vector::Dot(direction, cameraY);
    const float l = std::sqrt(a * a + b * b);
    // For a direction of 3 along the camera's X and 4 along its Y, l is 5, along is (0.6, 0.8) and
    // side is (0.8, -0.6). Motion straight towards the camera falls back to the camera's own axes,
    // while the tiny l is still returned.
    if (l > 0.00001f)
    {
        *along = (cameraX * a + cameraY * b) * (1.0f / l);
        *side = (cameraX * b - cameraY * a) * (1.0f / l);
    }
    else
    {
        *along = cameraY;
        *side = cameraX;
    }
    return l;
}

void EmitterPart::RenderLinked()
{
    const int32_t n = m_aParticles.count;
    // A ribbon needs two points, since the direction at each one comes from a neighbour.
    if (n < 2 || n > kMaxDrawnParticles)
        return;
    if (!GrowParticleVertexArray(4 * n))
        return;
    ParticleVertex* verts = GetParticleVertexArray();
    const CameraFrame camera = ReadCamera();
    const QuadDrawStart start = BeginQuadDraw();
    float previousLength = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const Particle& particle = *m_aParticles[i];
        Vector colour;
        float alpha = 0.0f, size = 0.0f, sizeY = 0.0f;
        ParticleLook(particle, i, &colour, &alpha, &size, &sizeY, false);
        const bool last = i == n - 1;
        // The last particle has no successor, so it takes the direction of the segment that ends
        // in it.
        const Vector& P = last ? m_aParticles[i - 1]->m_vPosition : particle.m_vPosition;
        const Vector& Qp = last ? particle.m_vPosition : m_aParticles[i + 1]->m_vPosition;
        Vector side, along;
        const float length =
            ScreenSegmentAxes(&side, &along, P, Qp, camera.x, camera.y, camera.z, camera.nearDistance, camera.position);
        side *= size / 2.0f;
        // along points back from the next particle to this one, so subtracting half of it reaches
        // the middle of the segment. For points at y = 0, 2 and 4 faced by the camera, the quads
        // cover 0 to 1, 1 to 3 and 3 to 4.
        along *= length / 2.0f;
        const Vector& Pi = particle.m_vPosition;
        float ua, ub, vb, va;
        AtlasCell(particle.m_nFrame, &ua, &ub, &vb, &va);
        const uint32_t c = VertexColour(colour, alpha, 1.0f);
        ParticleVertex* quad = verts + 4 * i;
        Vector c0, c1;
        if (i == 0)
        {
            c0 = Pi - side;
            c1 = Pi + side;
        }
        else if (previousLength != 0.0f)
        {
            // The far edge of the previous quad becomes the near edge of this one, so the ribbon
            // has no gap at a bend. This relies on the loop filling the array in order.
            const ParticleVertex& e3 = verts[4 * (i - 1) + 3];
            const ParticleVertex& e2 = verts[4 * (i - 1) + 2];
            c0 = Vector{e3.x, e3.y, e3.z};
            c1 = Vector{e2.x, e2.y, e2.z};
        }
        else
        {
            // The previous segment had no direction on the screen, so its edge has no width to
            // share and this quad builds a near edge of its own.
            const Vector depth = camera.z * Vector::Dot(P - Qp, camera.z);
            c0 = Pi - side + along + depth;
            c1 = Pi + side + along + depth;
        }
        Vector c2, c3;
        if (last)
        {
            c2 = Pi + side;
            c3 = Pi - side;
        }
        else
        {
            c2 = Pi + side - along;
            c3 = Pi - side - along;
        }
        quad[0] = MakeVertex(c0, c, ua, vb);
        quad[1] = MakeVertex(c1, c, ub, vb);
        quad[2] = MakeVertex(c2, c, ub, va);
        quad[3] = MakeVertex(c3, c, ua, va);
        // Kept for the next particle, which decides by it whether this quad's far edge can be
        // reused.
        previousLength = length;
    }
    FinishQuadDraw(verts, n, start);
}

void EmitterPart::RenderMotionBlur()
{
    const int32_t n = m_aParticles.count;
    if (n <= 0 || n > kMaxDrawnParticles)
        return;
    if (!GrowParticleVertexArray(4 * n))
        return;
    ParticleVertex* verts = GetParticleVertexArray();
    const CameraFrame camera = ReadCamera();
    const QuadDrawStart start = BeginQuadDraw();
    D3DRender::UploadTransformConstants();
    for (int32_t i = 0; i < n; ++i)
    {
        const Particle& particle = *m_aParticles[i];
        Vector colour;
        float alpha = 0.0f, size = 0.0f, sizeY = 0.0f;
        ParticleLook(particle, i, &colour, &alpha, &size, &sizeY, false);
        const Vector& P = particle.m_vPosition;
        // The streak runs from the trail point, which lags behind, to the particle's present
        // position.
        const Vector& T = particle.m_vTrailPoint;
        Vector side, along;
        const float l = ScreenDirectionAxes(&side, &along, P - T, camera.x, camera.y);
        // The tail fades as the streak gets longer than the particle: size 1 over length 4 gives
        // the tail a quarter of the alpha, and up to length 1 it keeps the full alpha. The lower
        // limit on l avoids dividing by zero for a particle at rest.
        const float ratio = std::min(size / std::max(l, 1e-7f), 1.0f);
        side *= size / 2.0f;
        along *= sizeY / 2.0f;
        float ua, ub, vb, va;
        AtlasCell(particle.m_nFrame, &ua, &ub, &vb, &va);
        const uint32_t head = VertexColour(colour, alpha, 1.0f);
        const uint32_t tail = VertexColour(colour, alpha * ratio, 1.0f);
        ParticleVertex* quad = verts + 4 * i;
        // Half of sizeY is added beyond each end, so a particle at rest still shows a full quad
        // and not a line.
        quad[0] = MakeVertex(P + side + along, head, ub, va);
        quad[1] = MakeVertex(P - side + along, head, ua, va);
        quad[2] = MakeVertex(T - side - along, tail, ua, vb);
        quad[3] = MakeVertex(T + side - along, tail, ub, vb);
    }
    // The streak of the last particle is left out.
    FinishQuadDraw(verts, n - 1, start);
}

void EmitterPart::PlaceChunks()
{
    const bool turning = m_afParams[kEmitParticleRot] != 0.0f;
    // The scene draws the chunks' gobs; this only moves them to where their particles are.
    // Particles that are no chunks, or whose gob is gone, are passed over.
    for (Particle* particle : m_aParticles)
    {
        ChunkyParticle* chunk = particle->IsChunky();
        if (!chunk || !chunk->m_pGob)
            continue;
        chunk->m_pGob->SetPosition(chunk->m_vPosition.x, chunk->m_vPosition.y, chunk->m_vPosition.z);
        // A landed chunk is no longer turned and rests in the orientation it had last.
        if (turning && !chunk->m_bLanded)
        {
            const Quaternion q = chunk->ChunkOrientation();
            chunk->m_pGob->SetOrientation(q.w, q.x, q.y, q.z);
        }
    }
}

void EmitterPart::Render(bool /*setupOnly*/)
{
    ++m_nRenderCount;
    // Cleared before the early returns, so an emitter that draws nothing this time reports zeros
    // and does not offer the quads of an earlier frame.
    m_nDrawnQuads = 0;
    m_nDrawCalls = 0;
    m_nQuadCount = 0;
    // A point-to-point emitter has nowhere to send its particles without a target, so it stays
    // invisible until one is found.
    if (HasFlag(kEmitterP2P) && !GetTarget())
        return;
    if (GetChunkName()[0] != '\0')
    {
        PlaceChunks();
        return;
    }
    switch (m_nRenderMode)
    {
    case kEmitterRenderLinked:
        // A bolt's branches come before its main ribbon. RenderLinked fetches the array pointer
        // for itself, so it does not depend on what was drawn before.
        if (LightningEmitterPart* lightning = AsLightning())
            lightning->RenderBranches();
        RenderLinked();
        break;
    case kEmitterRenderMotionBlur:
        RenderMotionBlur();
        break;
    default:
        RenderQuads();
        break;
    }
}

// ---- Sorted particle quads

const char* ParticleQuad::GetName() const
{
    return m_pOwner ? m_pOwner->GetName() : "";
}

uint16_t ParticleQuad::GetModelFlags() const
{
    return m_pOwner ? m_pOwner->GetModelFlags() : 0;
}

void ParticleQuad::GetLocalBounds(Vector& outMin, Vector& outMax) const
{
    // Unlike GetWorldBounds this does not compute the box on demand, so UpdateBounds, which
    // PrepareRender calls, has to have run for the current vertices.
    outMin = m_vMin - m_vCentre;
    outMax = m_vMax - m_vCentre;
}

void ParticleQuad::GetWorldBounds(Vector& outMin, Vector& outMax)
{
    if (!m_bBoundsComputed)
        UpdateBounds();
    outMin = m_vMin;
    outMax = m_vMax;
}

void ParticleQuad::UpdateBounds()
{
    m_vMin = m_vMax = Vector{m_aVertices[0].x, m_aVertices[0].y, m_aVertices[0].z};
    Vector sum;
    for (const ParticleVertex& v : m_aVertices)
    {
        const Vector p{v.x, v.y, v.z};
        Vector::Min(m_vMin, m_vMin, p);
        Vector::Max(m_vMax, m_vMax, p);
        sum += p;
    }
    // The mean of the four corners, which for a quad built evenly around a particle is the
    // particle's position.
    m_vCentre = sum * 0.25f;
    m_fDepth = 0.0f;
    if (ICamera* camera = GetCurrentCamera())
    {
        const Vector forward = camera->GetForward();
        float nearest = 0.0f;
        int positive = 0;
        for (int i = 0; i < 4; ++i)
        {
            const ParticleVertex& v = m_aVertices[i];
            const float d = Vector::Dot(Vector{v.x, v.y, v.z} - camera->GetPosition(), forward);
            positive += d > 0.0f ? 1 : 0;
            nearest = i == 0 ? std::fabs(d) : std::min(nearest, std::fabs(d));
        }
        // Corners at 4, 5, 6 and 7 in front give depth 4. Corners at -1, 2, 2 and 3 straddle the
        // camera plane and give 0, as does having no camera.
        m_fDepth = (positive == 0 || positive == 4) ? nearest : 0.0f;
    }
    m_bBoundsComputed = 1;
}

void ParticleQuad::GetBoundingSphere(Vector* centre, float* radius) const
{
    Vector sum;
    for (const ParticleVertex& v : m_aVertices)
        sum += Vector{v.x, v.y, v.z};
    *centre = sum * 0.25f;
    // Works from the vertices each time, so it holds even before UpdateBounds has run; the radius
    // reaches the farthest corner.
    float r = 0.0f;
    for (const ParticleVertex& v : m_aVertices)
        r = std::max(r, Vector::Length(Vector{v.x, v.y, v.z} - *centre));
    *radius = r;
}

void ParticleQuad::RenderQuad()
{
    if (!m_pOwner)
        return;
    // The neighbours in the translucent bucket may be of any kind, so each quad sets up and undoes
    // the complete particle state around a single draw call. That makes sorting by particle costly
    // for large emitters.
    BeginParticleRender();
    const bool fogWasOn = m_pOwner->BeginDraw();
    D3DRender::DrawQuadList(m_aVertices, 4);
    m_pOwner->EndDraw(fogWasOn);
    EndParticleRender();
    ++GetParticleFrameStats().quadDraws;
}
