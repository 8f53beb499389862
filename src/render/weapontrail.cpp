/*
 * Turns the positions, orientations and ages recorded in a trail part into textured quads and
 * draws them in immediate mode. WeaponTrailPart::Render draws at once when no pass is open;
 * between BeginWeaponTrailPass and DrawWeaponTrailPass it stores the part with its world matrix,
 * and the pass later loads each matrix and calls DrawTrail. DrawTrail sets the render states, has
 * RibbonBuilder compute the quads in the part's current frame, and writes them out. The open flag,
 * the waiting list and the quad count are one shared state reached through TrailPass.
 */
#include "render/weapontrail.h"

#include <algorithm>

#include "base/curves.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/dx9state.h"
#include "render/immrender.h"
#include "render/material.h"

namespace
{
// The part is borrowed, not owned: its destructor takes the entry off the waiting list. The matrix
// is a copy, since the matrix stack may have changed by the time the pass draws.
struct WaitingTrail
{
    WeaponTrailPart* part;
    D3DXMATRIX world;
};

struct WeaponTrailPassState
{
    bool open = false;
    std::vector<WaitingTrail> waiting;
    // Keeps counting across passes; BeginWeaponTrailPass does not reset it.
    uint64_t quadsDrawn = 0;
};

// Never destroyed: a trail part destroyed at exit, after the statics, still leaves the pass safely.
WeaponTrailPassState& TrailPass()
{
    static WeaponTrailPassState& state = *new WeaponTrailPassState;
    return state;
}

Vector TurnedByTrail(const Quaternion& q, const Vector& v)
{
    // In a unit quaternion both signs of w = 1 mean no rotation, so the vector comes back exactly,
    // without rounding.
    if (q.w == 1.0f || q.w == -1.0f)
        return v;
    Vector out;
    return Quaternion::Rotate(out, q, v);
}

struct TrailEdge
{
    WeaponTrailVertex points[2];
};

// Builds the ribbon's edges from the samples; the quads go to `out`.
class RibbonBuilder
{
public:
    // Keeps references to the node, the part and the output, so all three must outlive the
    // builder. The inverse orientation is worked out once here because EdgeAt needs it for each
    // corner.
    RibbonBuilder(const WeaponTrailNode& node, const WeaponTrailPart& part, const Vector& position,
                  const Quaternion& orientation, std::vector<WeaponTrailQuad>& out)
        : m_node(node), m_part(part), m_position(position), m_inverse(orientation), m_out(out)
    {
        Quaternion::Inverse(m_inverse, orientation);
    }

    void Build()
    {
        const Vector* p = m_node.m_avCorners;
        // Reflects p[2] through p[0] and p[3] through p[1]: with p[0] = (0,0,0) and p[2] =
        // (1,0,0), mirror0 is (-1,0,0).
        const Vector mirror0 = p[0] * 2.0f - p[2];
        const Vector mirror1 = p[1] * 2.0f - p[3];
        const int16_t count = m_part.m_nLiveCount;
        // A direction of travel needs two samples; with fewer, the blade quad and its mirror are
        // the whole trail.
        if (count < 2)
        {
            PushBladeQuads(mirror0, mirror1);
            return;
        }
        const int16_t newest = WeaponTrailPart::PreviousSlot(m_part.m_nWriteIndex);
        const int16_t second = WeaponTrailPart::PreviousSlot(newest);
        // The ribbon hangs from the side the blade came from. `back` points from the newest sample
        // to the one before it; if p[2] lies that way, p[2] and p[3] carry the ribbon, otherwise
        // their mirrors do. For back = (-1,0,0) and side = (1,0,0) the dot product is -1, so the
        // mirrors are taken.
        const Vector side = TurnedByTrail(m_part.m_aqOrientations[newest], p[2] - p[0]);
        const Vector back = m_part.m_avPositions[second] - m_part.m_avPositions[newest];
        m_ownSide = Vector::Dot(back, side) >= 0.0f;
        m_sides[0] = m_ownSide ? p[2] : mirror0;
        m_sides[1] = m_ownSide ? p[3] : mirror1;
        PushBladeQuads(mirror0, mirror1);

        m_oldest = m_part.m_afAges[m_part.m_nStartIndex];
        m_axis = p[1] - p[0];
        Vector::Normalize(m_axis);
        const bool smooth = (m_node.m_nTrailFlags & kTrailSplines) && FitSpline(count, newest);

        float t = m_part.m_afAges[newest];
        TrailEdge previous = EdgeAt(m_part.m_avPositions[newest], m_part.m_aqOrientations[newest], t / m_oldest);
        for (int k = 0; k < 2; ++k)
        {
            previous.points[k].u = m_node.m_afCornerUVs[k][0] + (m_node.m_afCornerUVs[k + 2][0] - m_node.m_afCornerUVs[k][0]) * t;
            previous.points[k].v = m_node.m_afCornerUVs[k][1] + (m_node.m_afCornerUVs[k + 2][1] - m_node.m_afCornerUVs[k][1]) * t;
        }
        const float interval = m_node.m_fSegmentInterval;
        int quads = 0;
        int16_t i = newest;
        // t is an age that runs on across spans, while f is its place between samples i and o and
        // is worked out afresh for each span. With ages 0, 0.1 and 0.2 and an interval of 0.04, f
        // goes 0, 0.4, 0.8 in the first span; t is then 0.12, so the second span starts at f =
        // 0.2.
        for (int j = 0; j + 1 < count && quads < kMaxWeaponTrailRibbonQuads; ++j)
        {
            const int16_t o = WeaponTrailPart::PreviousSlot(i);
            const float span = m_part.m_afAges[o] - m_part.m_afAges[i];
            const float step = interval / span;
            float f = (t - m_part.m_afAges[i]) / span;
            while (f < 1.0f && quads < kMaxWeaponTrailRibbonQuads)
            {
                Vector position;
                // Spline piece j joins samples j and j + 1 counted from the newest, the order in
                // which FitSpline loads them. It takes the age t itself, not an offset from the
                // knot.
                if (smooth)
                    position = m_a[j] + m_b[j] * t + m_c[j] * (t * t) + m_d[j] * (t * t * t);
                else
                    position = m_part.m_avPositions[i] * (1.0f - f) + m_part.m_avPositions[o] * f;
                Quaternion orientation;
                Quaternion::Slerp(orientation, m_part.m_aqOrientations[i], m_part.m_aqOrientations[o], f);
                const TrailEdge next = EdgeAt(position, orientation, t / m_oldest);
                PushRibbonQuad(previous, next);
                ++quads;
                previous = next;
                t += interval;
                if (t > m_node.m_fSegmentLife)
                    break;
                f += step;
            }
            i = o;
        }
    }

private:
    void PushBladeQuads(const Vector& mirror0, const Vector& mirror1)
    {
        const Vector* p = m_node.m_avCorners;
        const auto& uv = m_node.m_afCornerUVs;
        auto vertex = [&](int k, const Vector& at) { return WeaponTrailVertex{uv[k][0], uv[k][1], at}; };
        m_out.push_back({{vertex(0, p[0]), vertex(2, p[2]), vertex(1, p[1]), vertex(3, p[3])}});
        m_out.push_back({{vertex(2, mirror0), vertex(0, p[0]), vertex(3, mirror1), vertex(1, p[1])}});
    }

    // A natural spline through the sample positions with their ages as knots, newest first. Two samples
    // join by the straight line, which the plain interpolation already draws.
    bool FitSpline(int16_t count, int16_t newest)
    {
        if (count < 3)
            return false;
        std::vector<Vector> points;
        std::vector<float> ages;
        for (int16_t k = 0, index = newest; k < count; ++k, index = WeaponTrailPart::PreviousSlot(index))
        {
            points.push_back(m_part.m_avPositions[index]);
            ages.push_back(m_part.m_afAges[index]);
        }
        const Vector flat;
        CubicSplineFit3(count, points.data(), ages.data(), true, flat, true, flat, m_a, m_b, m_c, m_d);
        // There must be one cubic for each gap between samples; with another count Build falls
        // back to straight interpolation.
        return m_a.count == count - 1;
    }

    // The side corners for a sample transform at normalised age g, in the part's frame now: the part of
    // each corner along the blade shrinks from 1 to the taper as g goes from 0 to 1.
    TrailEdge EdgeAt(const Vector& position, const Quaternion& orientation, float g) const
    {
        TrailEdge edge;
        for (int k = 0; k < 2; ++k)
        {
            const Vector& s = m_sides[k];
            // Only the share of the corner along the blade is scaled. With 2 units along the axis
            // and a taper of 0.5, g = 0.5 leaves 2 + 2 * 0.5 * -0.5 = 1.5, and g = 1 leaves 1.
            const Vector shrunk = s + m_axis * (Vector::Dot(m_axis, s) * g * (m_node.m_fTaper - 1.0f));
            // The sample's transform takes the corner to world space. The part's present transform
            // is then undone, because the world matrix in force at the draw applies it again.
            const Vector world = TurnedByTrail(orientation, shrunk) + position;
            edge.points[k].position = TurnedByTrail(m_inverse, world - m_position);
            edge.points[k].u = m_node.m_afCornerUVs[k][0] + (m_node.m_afCornerUVs[k + 2][0] - m_node.m_afCornerUVs[k][0]) * g;
            edge.points[k].v = m_node.m_afCornerUVs[k][1] + (m_node.m_afCornerUVs[k + 2][1] - m_node.m_afCornerUVs[k][1]) * g;
        }
        return edge;
    }

    void PushRibbonQuad(const TrailEdge& previous, const TrailEdge& next)
    {
        // Keeps the vertex order of the blade quad on the same side: near edge first on the
        // blade's own side, far edge first on the mirrored one.
        if (m_ownSide)
            m_out.push_back({{previous.points[0], next.points[0], previous.points[1], next.points[1]}});
        else
            m_out.push_back({{next.points[0], previous.points[0], next.points[1], previous.points[1]}});
    }

    const WeaponTrailNode& m_node;
    const WeaponTrailPart& m_part;
    Vector m_position;
    Quaternion m_inverse;
    std::vector<WeaponTrailQuad>& m_out;
    bool m_ownSide = true;
    Vector m_sides[2];
    Vector m_axis;
    float m_oldest = 0.0f;
    EngineArray<Vector> m_a, m_b, m_c, m_d;
};

void RestoreAfterTrail(bool ribbon)
{
    if (ribbon)
        SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    // These are fixed values, not the states found before the trail, so a caller that had set
    // others must set them again.
    D3DRender::SetBlendFunc(0, 1);
    SetRenderState(D3DRS_LIGHTING, TRUE);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    SetRenderState(D3DRS_STENCILWRITEMASK, 255);
}
} // namespace

void BuildWeaponTrailQuads(const WeaponTrailNode& node, const WeaponTrailPart& part, const Vector& position,
                           const Quaternion& orientation, std::vector<WeaponTrailQuad>& out)
{
    RibbonBuilder(node, part, position, orientation, out).Build();
}

WeaponTrailPart::~WeaponTrailPart()
{
    ClearTrail();
    // Without this the pass would call DrawTrail through a pointer to a destroyed part.
    std::erase_if(TrailPass().waiting, [this](const WaitingTrail& each) { return each.part == this; });
}

bool WeaponTrailPart::IsVisible()
{
    const MeshNode* mesh = GetMeshNode();
    return mesh && !m_bOutOfPartSet && m_fAlpha > 0.001f && (mesh->m_nRenderFlags & kMeshRender);
}

void WeaponTrailPart::Render(bool /*setupOnly*/)
{
    WeaponTrailPassState& pass = TrailPass();
    if (!pass.open)
    {
        DrawTrail();
        return;
    }
    const D3DXMATRIX* world = D3DRender::GetTopMatrixOf(D3DRender::kMatrixWorld);
    if (!world)
        return;
    // A gob walked more than once in a frame (its focus ghosts first) keeps the matrix of its last walk.
    for (WaitingTrail& each : pass.waiting)
    {
        if (each.part == this)
        {
            each.world = *world;
            return;
        }
    }
    pass.waiting.push_back({this, *world});
}

void WeaponTrailPart::DrawTrail()
{
    Material* material = GetEffectiveMaterial();
    const WeaponTrailNode* node = AsWeaponTrail(m_pNode);
    // Leaves before a render state has been touched, so there is nothing to restore.
    if (!material || !node)
        return;
    Vector position;
    Quaternion orientation;
    // Read at draw time, while a waiting trail's matrix dates from Render: the part must not move
    // in between, or the quads would be placed with two different transforms.
    GetWorldTransform(&position, &orientation);

    SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (node->m_nTrailFlags & kTrailAdditiveBlend)
    {
        D3DRender::SetBlendFunc(2, 2);
        SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        SetRenderState(D3DRS_STENCILWRITEMASK, 0);
    }
    SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DRender::SetCurrentColour(1.0f, 1.0f, 1.0f, 1.0f);
    D3DRender::SelectImmStream(D3DRender::kVertexPosition | D3DRender::kVertexTex1);
    D3DRender::SetupDrawState(33, true, material->Texture[0], nullptr, nullptr, nullptr);

    std::vector<WeaponTrailQuad> quads;
    BuildWeaponTrailQuads(*node, *this, position, orientation, quads);
    for (const WeaponTrailQuad& quad : quads)
    {
        // A quad that cannot begin is skipped and not counted.
        if (!D3DRender::ImmBegin(kImmQuad))
            continue;
        for (const WeaponTrailVertex& corner : quad.corners)
        {
            D3DRender::ImmVertex(kImmTexCoord0, corner.u, corner.v);
            D3DRender::ImmAttribute(kImmPosition, corner.position.x, corner.position.y, corner.position.z, 1.0f);
        }
        D3DRender::ImmEnd(-1);
        ++TrailPass().quadsDrawn;
    }

    D3DRender::SetupDrawState(33, false, nullptr, nullptr, nullptr, nullptr);
    RestoreAfterTrail(m_nLiveCount >= 2);
}

void BeginWeaponTrailPass()
{
    WeaponTrailPassState& pass = TrailPass();
    // Drops trails left over from a pass that was begun but not drawn.
    pass.waiting.clear();
    pass.open = true;
}

void DrawWeaponTrailPass()
{
    WeaponTrailPassState& pass = TrailPass();
    pass.open = false;
    if (pass.waiting.empty())
        return;
    // Taken out first: a trail's draw never re-enters the pass, but the list is not walked while it may.
    std::vector<WaitingTrail> waiting;
    waiting.swap(pass.waiting);
    const int mode = D3DRender::GetMatrixMode();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    // One push serves all the trails, since LoadMatrix replaces the top matrix each time.
    D3DRender::PushMatrix();
    D3DRender::SetBlendFunc(0, 1);
    for (WaitingTrail& each : waiting)
    {
        D3DRender::LoadMatrix(&each.world);
        each.part->DrawTrail();
    }
    // The world mode is set again so that the pop meets the stack that was pushed, whatever mode
    // the draws left.
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(mode);
}

bool IsWeaponTrailPassOpen()
{
    return TrailPass().open;
}

uint64_t GetWeaponTrailQuadsDrawn()
{
    return TrailPass().quadsDrawn;
}
