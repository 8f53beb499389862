/*
 * Draws a scene through a camera and converts between screen and world. BeginView pushes the
 * matrix stacks, sets viewport and projection and builds six world-space frustum planes; the scene
 * then draws with this camera current, and EndView pops the stacks. Render does this in one call,
 * while RenderStage spreads it over three stages tracked in m_nStageCount, so a view opened at
 * stage 1 has to be closed by stage 2 or FinishStage. The clipping helpers read the planes, and
 * orthographic picking the unit scale, left by the last successful BeginView.
 */
#include "scene/camera.h"

#include "base/polygonqueries.h"
#include "platform/d3dx/d3dx9.h"
#include "render/d3drender.h"
#include "render/d3drender_gui.h"
#include "render/rendersystem.h"
#include "scene/chasecontroller.h"
#include "scene/scene.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>

namespace
{
// Set at stage 0 and cleared only when that camera is destroyed, so it stays set between frames.
// Neither pointer owns its camera.
ICamera* g_pStagedCamera = nullptr;
ICamera* g_pCurrentCamera = nullptr;

// Equal to the starting value of m_fFieldOfView in the class; the two have to change together.
constexpr float kDefaultFov = 45.0f;

// Makes a camera current for the lifetime of the guard.
class CurrentCameraGuard
{
public:
    // The guard ends with no current camera, whatever was current before it.
    explicit CurrentCameraGuard(ICamera* camera) { g_pCurrentCamera = camera; }
    ~CurrentCameraGuard() { g_pCurrentCamera = nullptr; }
};

// For a unit quaternion, w of 1 or -1 leaves nothing for x, y and z, and both signs mean the same
// rotation. The exact compare only skips work: an orientation just off the identity takes the
// general path.
bool IsUnrotated(const Quaternion& q)
{
    return q.w == 1.0f || q.w == -1.0f;
}
} // namespace

Camera::Camera(const char* name) : Gob(name) {}

Camera::~Camera()
{
    // GetStagedCamera and GetCurrentCamera hand these pointers out unchecked, so they must not
    // outlive the camera.
    if (g_pStagedCamera == this)
        g_pStagedCamera = nullptr;
    if (g_pCurrentCamera == this)
        g_pCurrentCamera = nullptr;
    // The gob's destructor takes the camera out of its scene.
}

int Camera::SetScene(IScene* scene, int layer)
{
    Gob::SetScene(scene, layer);
    m_nStageCount = 0;
    return 1;
}

void Camera::SetOrientation(const Quaternion& orientation)
{
    // A single NaN would spread through each rotated vector and into the frustum planes.
    const bool invalid =
        IsNaN(orientation.w) || IsNaN(orientation.x) || IsNaN(orientation.y) || IsNaN(orientation.z);
    m_qOrientation = invalid ? Quaternion::Identity : orientation;
}

const Vector& Camera::SetPosition(float x, float y, float z)
{
    SetPosition(Vector{x, y, z});
    return m_vPosition;
}

const Quaternion& Camera::SetOrientation(float w, float x, float y, float z)
{
    SetOrientation(Quaternion{w, x, y, z});
    return m_qOrientation;
}

void Camera::Draw()
{
    // Seen only through another camera; the gob has no model, so this draws its attached trees at most.
    ICamera* current = GetCurrentCamera();
    if (current && current != this)
        Gob::Render();
}

// The negated z column of the quaternion's rotation matrix, written out; it needs a unit
// quaternion. The identity gives (0, 0, -1); a quarter turn about x (w = x = 0.7071) gives (0, 1,
// 0), for which GetUp gives (0, 0, 1).
Vector Camera::GetForward() const
{
    const Quaternion& q = m_qOrientation;
    return {-2.0f * (q.w * q.y + q.x * q.z), -2.0f * (q.y * q.z - q.w * q.x),
            -(1.0f - 2.0f * (q.x * q.x + q.y * q.y))};
}

Vector Camera::GetUp() const
{
    const Quaternion& q = m_qOrientation;
    return {2.0f * (q.x * q.y - q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z),
            2.0f * (q.y * q.z + q.w * q.x)};
}

void Camera::SetViewport(int x, int y, int width, int height)
{
    m_aViewport[0] = x;
    m_aViewport[1] = y;
    // Zero sizes mark a viewport that was never set, so the minimum of 1 keeps a set viewport
    // recognisable and keeps BeginView's width / height division away from zero.
    m_aViewport[2] = std::max(width, 1);
    m_aViewport[3] = std::max(height, 1);
}

// Cuts the line with each of the four side planes and keeps the cut nearest to the camera among
// those inside the other planes. Normals point outward, so a point is inside a plane when
// dot(normal, point) + d is 0 or less. When nothing qualifies, outPoint is left untouched.
float Camera::ClipSegment(const Vector& p0, const Vector& p1, Vector* outPoint, int* outFound) const
{
    float best = m_fFar;
    int found = 0;
    for (int side = 2; side < 6; ++side)
    {
        Vector q;
        LinePlaneIntersection(q, m_aPlanes[side].normal, m_aPlanes[side].d, p0, p1);
        bool inside = true;
        // The plane being cut is left out of the test, because rounding could put the point a hair
        // outside its own plane.
        for (int other = 0; other < 6 && inside; ++other)
            inside = other == side || Vector::Dot(m_aPlanes[other].normal, q) + m_aPlanes[other].d <= 0.0f;
        if (!inside)
            continue;
        // The far plane's outward normal is the view axis.
        const float depth = Vector::Dot(q - m_vPosition, m_aPlanes[1].normal);
        if (depth > 0.0f && depth < best)
        {
            best = depth;
            if (outPoint)
                *outPoint = q;
            found = 1;
        }
    }
    if (outFound)
        *outFound = found;
    return best;
}

// Geometrically, `out` is the point on the view axis from which the chosen corner ray, with the
// orientation unchanged, would meet the line through a and b.
int Camera::ViewAxisThroughLine(const Vector& a, const Vector& b, const Plane& plane, Vector* out) const
{
    // The four view corners as the meeting lines of neighbouring side planes.
    static constexpr int kCorners[4][2] = {{2, 4}, {3, 5}, {4, 3}, {5, 2}};
    const Vector ground{0.0f, 0.0f, 1.0f};
    bool chosen = false;
    float bestSide = 0.0f;
    Vector groundPoint;
    for (const auto& corner : kCorners)
    {
        Vector direction;
        // A corner ray lies in both neighbouring side planes, so it is perpendicular to both
        // normals and their cross product gives its direction.
        Vector::Cross(direction, m_aPlanes[corner[0]].normal, m_aPlanes[corner[1]].normal);
        Vector g;
        LinePlaneIntersection(g, ground, 0.0f, m_vPosition, m_vPosition + direction);
        const float side = Vector::Dot(plane.normal, g) + plane.d;
        // Only ground points strictly in front of `plane` compete, and the one with the largest
        // signed distance wins.
        if (side > 0.0f && (!chosen || side > bestSide))
        {
            chosen = true;
            bestSide = side;
            groundPoint = g;
        }
    }
    if (!chosen)
        return 0;
    Vector normal;
    // Perpendicular to both the corner ray and the line a-b; the offset -dot(normal, a) used below
    // then makes the plane pass through a, and so through b as well.
    Vector::Cross(normal, m_vPosition - groundPoint, b - a);
    Vector::Normalize(normal);
    Vector point;
    LinePlaneIntersection(point, normal, -Vector::Dot(normal, a), m_vPosition, m_vPosition + m_aPlanes[1].normal);
    if (out)
        *out = point;
    return 1;
}

void Camera::GetFrustumPlane(Plane* out, int index) const
{
    if (out && index >= 0 && index < 6)
        *out = m_aPlanes[index];
}

void Camera::GetActiveViewport(float out[4]) const
{
    if (m_aViewport[2] != 0 && m_aViewport[3] != 0)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = float(m_aViewport[i]);
        return;
    }
    const D3DVIEWPORT9& device = D3DRender::g_State.viewport;
    out[0] = float(device.X);
    // Direct3D measures Y down from the top, the camera up from the bottom. On a screen 720 high,
    // a device viewport with Y 100 and height 500 starts at 720 - 100 - 500 = 120.
    out[1] = float(ScreenHeight) - float(device.Y) - float(device.Height);
    out[2] = float(device.Width);
    out[3] = float(device.Height);
}

Vector Camera::WorldToScreen(const Vector& point, bool normalise) const
{
    // Written as a negation so that a field of view that is NaN also ends here.
    if (!(m_fFieldOfView > 0.0f))
        return {};
    float viewport[4];
    GetActiveViewport(viewport);
    Quaternion inverse;
    Quaternion::Inverse(inverse, m_qOrientation);
    Vector v;
    Quaternion::Rotate(v, inverse, point - m_vPosition);
    Vector p;
    // The camera looks along -z, so a point in front has a negative v.z and dividing by -v.z
    // scales it to depth 1.
    if (v.z != 0.0f)
        p = v * (-1.0f / v.z);
    // Pixels per unit at depth 1. With an 800 x 600 viewport at (0, 0) and a 90 degree field of
    // view, f is 300; a camera-space point (2, 0, -4) becomes (0.5, 0, -1) and lands at x = 150 +
    // 400 = 550, y = 300.
    const float f = (viewport[3] / 2.0f) / std::tan(DegreesToRadians(m_fFieldOfView) / 2.0f);
    float x = f * p.x + viewport[2] / 2.0f + viewport[0];
    float y = f * p.y + viewport[3] / 2.0f + viewport[1];
    if (normalise)
    {
        x /= viewport[2];
        y = 1.0f - y / viewport[3];
    }
    return {x, y, 0.0f};
}

Vector Camera::ScreenToDirection(float x, float y) const
{
    float viewport[4];
    GetActiveViewport(viewport);
    const float t = std::tan(DegreesToRadians(m_fFieldOfView) / 2.0f);
    const float half = viewport[3] / 2.0f;
    // The reverse of WorldToScreen's mapping: x 550, y 300 in an 800 x 600 viewport at 90 degrees
    // gives (0.5, 0, -1). Both axes are divided by half the height, since the field of view is
    // vertical and pixels count the same both ways.
    const Vector d{t * (x - viewport[0] - viewport[2] / 2.0f) / half, t * (y - viewport[1] - half) / half,
                   -1.0f};
    Vector out = d;
    if (!IsUnrotated(m_qOrientation))
        Quaternion::Rotate(out, m_qOrientation, d);
    return Vector::Normalize(out);
}

// ---- Field of view

void Camera::AnimateFov(float target, float duration, int mode)
{
    // This has to come first, as the next statement takes the current field of view as the new
    // start value.
    if (m_fovAnimation.running)
        m_fFieldOfView = kDefaultFov;
    m_fovAnimation = {duration, 0.0f, m_fFieldOfView, target, mode, true};
}

void Camera::StopFovAnimation(bool reset)
{
    m_fovAnimation.running = false;
    if (reset)
        m_fFieldOfView = kDefaultFov;
}

void Camera::Update(float dt)
{
    bool animate = false, events = false, controller = false, callbacks = false;
    // Only the yes or no is used here; the four flags are dropped.
    if (!DecideUpdate(&animate, &events, &controller, &callbacks))
        return;
    // Runs before the gob's update, so whatever that update runs reads this frame's field of view.
    UpdateFovAnimation(dt);
    Gob::Update(dt);
}

void Camera::UpdateFovAnimation(float dt)
{
    FovAnimation& animation = m_fovAnimation;
    if (!animation.running)
        return;
    animation.elapsed += dt;
    if (animation.elapsed > animation.duration)
    {
        animation.running = false;
        return;
    }
    // With a duration of 0, elapsed is 0 as well when this point is reached; the fixed 1 avoids 0
    // / 0.
    float t = animation.duration > 0.0f ? animation.elapsed / animation.duration : 1.0f;
    const float pi = std::numbers::pi_v<float>;
    // Reshapes the linear progress. At t = 0.25, mode 0 keeps 0.25, mode 1 gives about 0.146, mode
    // 2 about 0.076 and mode 3 about 0.383. An unknown mode leaves the field of view alone while
    // the time still counts.
    switch (animation.mode)
    {
    case 0:
        break;
    case 1:
        t = 1.0f - (std::cos(pi * t) + 1.0f) / 2.0f;
        break;
    case 2:
        t = 1.0f - std::cos(t * pi / 2.0f);
        break;
    case 3:
        t = std::sin(t * pi / 2.0f);
        break;
    default:
        return;
    }
    m_fFieldOfView = (1.0f - t) * animation.start + t * animation.end;
}

// ---- Views

void Camera::SetDeviceViewport(int x, int y, int width, int height)
{
    const int screenWidth = ScreenWidth;
    const int screenHeight = ScreenHeight;
    // The asked size over the part that fits on the screen. On a screen 800 wide, x 600 with width
    // 400 leaves 200 visible, so scaleX is 2. BeginView turns away x or y at or past the screen
    // size, which keeps its divisors here above zero.
    const float scaleY = y + height > screenHeight ? float(height) / float(screenHeight - y) : 1.0f;
    const float scaleX = x + width > screenWidth ? float(width) / float(screenWidth - x) : 1.0f;
    D3DRender::SetViewScale(scaleX, scaleY);
    int lastX = 0;
    int lastTop = 0;
    const int stackCount = D3DRender::GetViewportStackCount();
    if ((x != 0 || y != 0) && stackCount > 0)
    {
        // Has to be read before the SetViewport call below, which replaces the stack's contents.
        const D3DVIEWPORT9* last = D3DRender::GetViewportStackEntry(stackCount - 1);
        lastX = int(last->X);
        lastTop = int(last->Y);
    }
    if (y + height + lastTop > screenHeight)
        height = screenHeight - lastTop - y;
    if (x + width + lastX > screenWidth)
        width = screenWidth - lastX - x;
    // A negative size or position would wrap to a huge number when converted to DWORD.
    height = std::max(height, 0);
    width = std::max(width, 0);
    const D3DVIEWPORT9 viewport = {DWORD(std::max(x + lastX, 0)),
                                   DWORD(std::max(screenHeight - height - lastTop - y, 0)),
                                   DWORD(width),
                                   DWORD(height),
                                   0.0f,
                                   1.0f};
    // Setting the device viewport makes it the only entry of the viewport stack.
    D3DRender::SetViewport(viewport.X, viewport.Y, viewport.Width, viewport.Height);
}

bool Camera::BeginView()
{
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    D3DRender::SetMatrixMode(D3DRender::kMatrixView);
    D3DRender::PushMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PushMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    // Saved before the camera's own viewport is applied: EndView puts it back, and without an own
    // viewport it supplies the aspect and height below.
    D3DRender::GetViewport(m_aSavedViewport);

    float aspect = 1.0f;
    float height = 0.0f;
    const bool ownViewport = m_aViewport[2] != 0 || m_aViewport[3] != 0;
    if (ownViewport)
    {
        const int x = m_aViewport[0], y = m_aViewport[1], w = m_aViewport[2], h = m_aViewport[3];
        // Turns away only a rectangle wholly outside the screen; one that overlaps an edge is cut
        // down by SetDeviceViewport.
        if (x >= ScreenWidth || x + w < 0 || y >= ScreenHeight || y + h < 0)
        {
            // Callers skip EndView after a failed start, so the three pushes are undone here. The
            // device viewport has not been touched yet.
            PopStacks();
            return false;
        }
        SetDeviceViewport(x, y, w, h);
        aspect = float(w) / float(h);
        height = float(h);
    }
    else if (m_aSavedViewport[3] > 0)
    {
        aspect = float(m_aSavedViewport[2]) / float(m_aSavedViewport[3]);
        height = float(m_aSavedViewport[3]);
    }
    // Orthographic views show 100 pixels per world unit: a viewport 600 high covers 6 units.
    m_fUnitScale = height * 0.01f;

    // The planes are built in camera space first. With near at 0.1, a point at z = -5 gives -5 +
    // 0.1 = -4.9 and is inside.
    m_aPlanes[0] = {{0.0f, 0.0f, 1.0f}, m_fNear};
    m_aPlanes[1] = {{0.0f, 0.0f, -1.0f}, -m_fFar};
    if (m_fFieldOfView > 0.0f)
    {
        D3DRender::SetPerspective(m_fFieldOfView, aspect, m_fNear, m_fFar);
        const float t = std::tan(DegreesToRadians(m_fFieldOfView) / 2.0f);
        const Vector eye;
        const Vector leftTop{-t * aspect, t, -1.0f}, leftBottom{-t * aspect, -t, -1.0f};
        const Vector rightTop{t * aspect, t, -1.0f}, rightBottom{t * aspect, -t, -1.0f};
        // The corner order sets which way each normal faces; swapping two corners would turn the
        // inside test round. The side planes pass through the eye, hence d = 0 below.
        TriangleNormal(m_aPlanes[2].normal, eye, leftTop, leftBottom);
        TriangleNormal(m_aPlanes[3].normal, eye, rightBottom, rightTop);
        TriangleNormal(m_aPlanes[4].normal, eye, rightTop, leftTop);
        TriangleNormal(m_aPlanes[5].normal, eye, leftBottom, rightBottom);
        for (int i = 2; i < 6; ++i)
            m_aPlanes[i].d = 0.0f;
    }
    else
    {
        // The orthographic view box starts at the camera's position instead of being centred on
        // it: an 800 x 600 viewport spans 0 to 8 in x and 0 to 6 in y.
        const float width = aspect * m_fUnitScale;
        D3DRender::SetOrtho(0.0, width, 0.0, m_fUnitScale, m_fNear, m_fFar);
        m_aPlanes[2] = {{-1.0f, 0.0f, 0.0f}, 0.0f};
        m_aPlanes[3] = {{1.0f, 0.0f, 0.0f}, -width};
        m_aPlanes[4] = {{0.0f, -1.0f, 0.0f}, 0.0f};
        m_aPlanes[5] = {{0.0f, 1.0f, 0.0f}, -m_fUnitScale};
    }
    D3DRender::SetCameraView(m_vPosition, m_qOrientation);
    // Moves the planes into world space. The rotation comes first because the new d needs the
    // world normal. For an unrotated camera at z = 10 with near at 0.1, the near plane's d becomes
    // 0.1 - 10 = -9.9, so z = 9.9 lies on it.
    for (Plane& plane : m_aPlanes)
    {
        if (!IsUnrotated(m_qOrientation))
        {
            const Vector local = plane.normal;
            Quaternion::Rotate(plane.normal, m_qOrientation, local);
        }
        plane.d -= Vector::Dot(plane.normal, m_vPosition);
    }
    // Stays set from here on; a later failed start leaves the planes of the last successful one.
    m_bFrustumValid = true;
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    return true;
}

void Camera::PopStacks()
{
    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixView);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    D3DRender::PopMatrix();
}

void Camera::EndView()
{
    PopStacks();
    // Without an own viewport, BeginView did not change the device viewport, so there is nothing
    // to put back.
    if (m_aViewport[2] != 0 || m_aViewport[3] != 0)
        SetDeviceViewport(m_aSavedViewport[0], m_aSavedViewport[1], m_aSavedViewport[2], m_aSavedViewport[3]);
}

void Camera::Render()
{
    IScene* scene = GetScene();
    if (!scene)
        return;
    if (!BeginView())
    {
        // The scene is not drawn, yet its frame counter still moves on.
        if (Scene* engineScene = dynamic_cast<Scene*>(scene))
            engineScene->IncrementFrameCounter();
        return;
    }
    {
        CurrentCameraGuard current(this);
        scene->Render();
    }
    EndView();
}

// m_nStageCount is 0 when idle, 1 after stage 0 and 2 after stage 1; stage 2 brings it back to 0.
// A view that lies off the screen still counts, so stage 2 passes its check but neither draws nor
// pops anything.
void Camera::RenderStage(int stage)
{
    IScene* scene = GetScene();
    if (!scene)
        return;
    switch (stage)
    {
    case 0:
        // A frame left open (its stage 2 never came) is closed before the next one starts.
        if (m_nStageCount >= 2)
            FinishStage();
        g_pStagedCamera = this;
        // Stage 0 draws before any view is open, so a skip left over from the previous frame must
        // not suppress it.
        m_bStageSkip = false;
        m_nStageCount = 0;
        break;
    case 1:
        // Opening a second view over an open one would leave the matrix stacks one push too deep.
        if (m_nStageCount >= 2)
            FinishStage();
        // The view opens here whether or not stage 0 ran this frame, and one that lay off the screen in an
        // earlier frame is tried afresh.
        m_bStageSkip = !BeginView();
        if (m_bStageSkip)
        {
            if (Scene* engineScene = dynamic_cast<Scene*>(scene))
                engineScene->IncrementFrameCounter();
        }
        break;
    case 2:
        // Stage 2 closes a view that stage 1 opened; after a finish there is nothing to close.
        if (m_nStageCount < 2)
            return;
        break;
    default:
        return;
    }
    if (!m_bStageSkip)
    {
        CurrentCameraGuard current(this);
        scene->RenderStage(stage);
    }
    // Counted by the stage reached: a frame begun at stage 1 is as far on as one that ran stage 0 first.
    m_nStageCount = stage + 1;
    if (stage == 2)
    {
        if (!m_bStageSkip)
            EndView();
        m_nStageCount = 0;
    }
}

void Camera::FinishStage()
{
    if (m_nStageCount < 2)
        return;
    // The scene is told even when the view was skipped, but EndView runs only if BeginView
    // succeeded, which keeps pushes and pops paired.
    if (IScene* scene = GetScene())
        scene->FinishStage(m_nStageCount);
    if (!m_bStageSkip)
        EndView();
    m_nStageCount = 0;
}

// ---- Picking, chase and debug

int Camera::PickScreenPoint(float x, float y, Vector* outHit, SceneQuery* query)
{
    IScene* scene = GetScene();
    if (!scene)
        return 0;
    if (m_fFieldOfView > 0.0f)
    {
        const Vector d = ScreenToDirection(x, y);
        // d has unit length, so near and far are distances along the ray, not depths along the
        // view axis.
        return scene->RayQuery(m_vPosition + d * m_fNear, m_vPosition + d * m_fFar, outHit, query);
    }
    float viewport[4];
    GetActiveViewport(viewport);
    const float localX = x - viewport[0];
    const float localY = y - viewport[1];
    if (localX < 0.0f || localY < 0.0f || localX >= viewport[2] || localY >= viewport[3])
        return 0;
    // The half aims at the pixel's centre. Dividing by the height suits both axes because
    // m_fUnitScale is derived from the height: with 600 pixels and a scale of 6, localX 99 gives
    // 99.5 / 600 * 6 = 0.995.
    const float px = (localX + 0.5f) / viewport[3] * m_fUnitScale;
    const float py = (localY + 0.5f) / viewport[3] * m_fUnitScale;
    return scene->RayQuery(m_vPosition + Vector{px, py, -m_fNear}, m_vPosition + Vector{px, py, -m_fNear - m_fFar},
                           outHit, query);
}

void Camera::SetChaseTarget(ISceneGob* gob)
{
    // The true passes ownership of the new controller to the gob.
    SetController(gob ? new ChaseController(*this, *gob) : nullptr, true);
}

ChaseController* Camera::GetChaseController() const
{
    GobController* controller = GetController(-1);
    return controller ? controller->AsChaseController() : nullptr;
}

float Camera::GetChaseYaw() const
{
    const ChaseController* chase = GetChaseController();
    return chase ? chase->yaw : 0.0f;
}

float Camera::GetChasePitch() const
{
    const ChaseController* chase = GetChaseController();
    return chase ? chase->pitch : 0.0f;
}

float Camera::GetChaseDistance() const
{
    const ChaseController* chase = GetChaseController();
    return chase ? chase->dist : 0.0f;
}

void Camera::DrawDebugSphere(float radius, const Vector& centre, const Vector& colour, bool hidden)
{
    CurrentCameraGuard current(this);
    if (hidden)
        return;
    const float c[3] = {centre.x, centre.y, centre.z};
    const float rgb[3] = {colour.x, colour.y, colour.z};
    D3DRender::DrawSphere(radius, c, rgb, 1);
}

bool Camera::TestSegment(const Vector& start, Vector* end, SceneQuery* query)
{
    return Gob::TestSegment(start, end, query);
}

void Camera::SetExtraValues(const float (&first)[4], const float (&second)[4])
{
    for (int i = 0; i < 4; ++i)
    {
        m_afExtra[0][i] = first[i];
        m_afExtra[1][i] = second[i];
    }
}

Camera* CreateCamera(const char* name)
{
    return new (std::nothrow) Camera(name);
}

ICamera* GetStagedCamera()
{
    return g_pStagedCamera;
}

ICamera* GetCurrentCamera()
{
    return g_pCurrentCamera;
}

void SetCurrentCamera(ICamera* camera)
{
    g_pCurrentCamera = camera;
}

Quaternion& ComputeLookAtOrientation(Quaternion& out, const Vector& forwardIn, const Vector& upIn)
{
    Vector forward = forwardIn;
    Vector up = upIn;
    Vector::Normalize(forward);
    Vector::Normalize(up);
    Quaternion q1;
    // The shortest swing from -z onto `forward` fixes the view direction but leaves the roll
    // arbitrary; the rest corrects that roll.
    Quaternion::FromTwoVectors(q1, Vector{0.0f, 0.0f, -1.0f}, forward);
    Vector y1;
    Quaternion::GetYAxis(q1, y1);
    Vector side;
    Vector::Cross(side, forward, y1);
    // Measures the roll about `forward` from y1 towards `up`. Both axes are perpendicular to
    // `forward`, so the part of `up` along it drops out. Forward (0, 0, -1) with up (1, 0, 0)
    // gives y1 (0, 1, 0), side (1, 0, 0) and atan2(1, 0), a quarter turn.
    const float angle = std::atan2(Vector::Dot(side, up), Vector::Dot(y1, up));
    const Quaternion q2 = Quaternion::FromAxisAngle(forward, angle);
    // The swing q1 acts first and the roll q2 second; since the roll turns about `forward`, it
    // leaves the view direction as it is.
    out = q2 * q1;
    return out;
}
