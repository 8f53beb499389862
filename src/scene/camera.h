// The engine camera: a scene object through which a scene is drawn.
//
// A camera sets up the projection (right-handed perspective with a vertical field of view, or orthographic
// for a field of view of 0 or below), the view transform and the six frustum planes the scene's culling
// uses, around each drawing of its scene; it draws in one call (Render) or in three stages a frame
// (RenderStage). It maps between screen and world (screen pixels from the bottom-left corner, y up) and
// animates its field of view. It looks along the negative z axis of its orientation with y up. While a
// scene draws through a camera, that camera is the current camera (GetCurrentCamera).
#pragma once

#include "base/geometry.h"
#include "base/vectormath.h"
#include "models/gob.h"
#include "scene/scenegob.h"
#include "scene/weakref.h"

class Camera;
class ChaseController;
class IScene;
class Part;
class SceneQuery;

// ICamera: what the game holds of a camera.
class ICamera
{
public:
    virtual ~ICamera() = default;

    // The camera's scene object, and the camera itself.
    virtual Gob* GetGob() = 0;
    virtual Camera* AsCamera() = 0;

    // Draws the camera's scene in one call; nothing without a scene.
    virtual void Render() = 0;
    // The staged form: 0 at the frame's start, 1 after the game's update, 2 to finish.
    virtual void RenderStage(int stage) = 0;
    // Ends a stage sequence that is still open (stage 2 without drawing); used before the frame is cut
    // short, e.g. when a menu takes over the screen mid-frame.
    virtual void FinishStage() = 0;
    // The camera's per-frame step with the frame time: its gob's update (the field-of-view animation, then
    // the controller) with the camera's scene current, even if the scene updated the camera this frame.
    // Not virtual: a camera's own update and its gob's update (which the scene calls) are two operations.
    void Update(float dt) { UpdateCamera(dt); }
    virtual void UpdateCamera(float dt) = 0;

    // Joins a scene on a layer (its gob list 1); null leaves it. Always 1.
    virtual int SetScene(IScene* scene, int layer) = 0;
    virtual IScene* GetScene() const = 0;

    virtual void SetPosition(const Vector& position) = 0;
    virtual const Vector& GetPosition() const = 0;
    // An orientation with a component that is not a number is stored as the identity.
    virtual void SetOrientation(const Quaternion& orientation) = 0;
    virtual const Quaternion& GetOrientation() const = 0;
    // The orientation's negative z axis and its y axis.
    virtual Vector GetForward() const = 0;
    virtual Vector GetUp() const = 0;

    // Vertical field of view in degrees; 0 or below is an orthographic camera.
    virtual void SetFieldOfView(float degrees) = 0;
    virtual float GetFieldOfView() const = 0;
    virtual void SetNearDistance(float distance) = 0;
    virtual float GetNearDistance() const = 0;
    virtual void SetFarDistance(float distance) = 0;
    virtual float GetFarDistance() const = 0;

    // The camera's own viewport (x, y from the bottom-left); sizes below 1 become 1. Until set, the
    // device viewport is used and the height reads 0.
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual int GetViewportHeight() const = 0;

    // Screen position of a world point (pixels, or with `normalise` x in 0..1 from the left and y in 0..1
    // from the top); (0, 0, 0) for an orthographic camera. Points behind the camera are not rejected.
    virtual Vector WorldToScreen(const Vector& point, bool normalise) const = 0;
    // Unit world direction through a screen point.
    virtual Vector ScreenToDirection(float x, float y) const = 0;

    // Eases the field of view from its current value to `target` over `duration` seconds; modes 0 linear,
    // 1 ease in-out, 2 ease in, 3 ease out. A running animation is dropped and the fov reset to 45 first.
    virtual void AnimateFov(float target, float duration, int mode) = 0;
    virtual void StopFovAnimation(bool reset) = 0;

    // Whether the frustum planes are set (after the first successful view start), and plane 0..5 (near,
    // far, left, right, top, bottom; normals outward).
    virtual bool HasFrustum() const = 0;
    virtual void GetFrustumPlane(Plane* out, int index) const = 0;

    // Where the line through p0 and p1 first enters the view through a side of the frustum: the depth along
    // the view axis of the nearest crossing point inside the frustum (the far distance when there is none),
    // that point in `outPoint` and whether there was one in `outFound` (either may be null). Needs the planes
    // of a view start.
    virtual float ClipSegment(const Vector& p0, const Vector& p1, Vector* outPoint, int* outFound) const = 0;
    // The view corner whose ray meets the ground (z = 0) furthest in front of `plane` is taken; the plane
    // through a and b that holds the line from that ground point is cut with the view axis, giving `out`.
    // 0 when no corner's ground point lies in front of `plane`.
    virtual int ViewAxisThroughLine(const Vector& a, const Vector& b, const Plane& plane, Vector* out) const = 0;

    virtual const char* GetName() const = 0;

    // The same values under the names the game's camera code uses.
    virtual void GetNearFar(float* nearDistance, float* farDistance) const
    {
        if (nearDistance)
            *nearDistance = GetNearDistance();
        if (farDistance)
            *farDistance = GetFarDistance();
    }
    virtual void SetNearFar(float nearDistance, float farDistance)
    {
        SetNearDistance(nearDistance);
        SetFarDistance(farDistance);
    }
    virtual void SetFov(float degrees) { SetFieldOfView(degrees); }
    virtual float GetFov() const { return GetFieldOfView(); }

    // The scene's segment query through a screen point, from the near to the far distance (outHit and the
    // query are passed on); the hit kind, 0 without a scene or, for an orthographic camera, for a point
    // outside the viewport.
    virtual int PickScreenPoint(float x, float y, Vector* outHit, SceneQuery* query) = 0;

    // The camera follows the gob with a chase controller as its controller (null clears the controller).
    virtual void SetChaseTarget(ISceneGob* gob) = 0;
    // A key line for the camera's controller ("dist 12", "clampyaw TRUE", ...); nothing without one.
    virtual void SendControllerKey(const char* line) = 0;
    // The heading, pitch and distance of the controller when it is a chase controller; 0 otherwise.
    virtual float GetChaseYaw() const = 0;
    virtual float GetChasePitch() const = 0;
    virtual float GetChaseDistance() const = 0;

    // The gob operations on the camera's gob: hang the camera from a part of another gob (kinds 0..3 of
    // the attach family), replace or read its controller (-1 answers whichever controller it has).
    virtual GobController* AttachToGobPart(Gob* gob, const char* partName, int kind, uint32_t flags) = 0;
    virtual GobController* CreateController(Gob* target, Part* targetPart, int kind, uint32_t flags) = 0;
    virtual GobController* SetController(GobController* controller, bool owned) = 0;
    virtual GobController* GetController(int kind) const = 0;

    // A wireframe sphere drawn with this camera's transforms (the debug overlay); `hidden` skips the draw.
    virtual void DrawDebugSphere(float radius, const Vector& centre, const Vector& colour, bool hidden) = 0;
};

// Camera: the engine's implementation of ICamera. It is a gob (without a model) of its scene's gob list 1
// and of the scene's camera list; its position and orientation are the gob's, and its controller (a chase
// or an attach controller) is the gob's controller.
class Camera : public ICamera, public Gob
{
public:
    explicit Camera(const char* name);
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    Gob* GetGob() override { return this; }
    Camera* AsCamera() override { return this; }
    void Render() override;
    void RenderStage(int stage) override;
    void FinishStage() override;
    void UpdateCamera(float dt) override { UpdateInOwnScene(dt); }
    int SetScene(IScene* scene, int layer) override;
    IScene* GetScene() const override { return Gob::GetScene(); }
    void SetPosition(const Vector& position) override { m_vPosition = position; }
    const Vector& GetPosition() const override { return m_vPosition; }
    void SetOrientation(const Quaternion& orientation) override;
    const Quaternion& GetOrientation() const override { return m_qOrientation; }
    // The gob-side setters, so the camera's checks apply to calls through the gob.
    const Vector& SetPosition(float x, float y, float z) override;
    const Quaternion& SetOrientation(float w, float x, float y, float z) override;
    Vector GetForward() const override;
    Vector GetUp() const override;
    void SetFieldOfView(float degrees) override { m_fFieldOfView = degrees; }
    float GetFieldOfView() const override { return m_fFieldOfView; }
    void SetNearDistance(float distance) override { m_fNear = distance; }
    float GetNearDistance() const override { return m_fNear; }
    void SetFarDistance(float distance) override { m_fFar = distance; }
    float ClipSegment(const Vector& p0, const Vector& p1, Vector* outPoint, int* outFound) const override;
    int ViewAxisThroughLine(const Vector& a, const Vector& b, const Plane& plane, Vector* out) const override;
    float GetFarDistance() const override { return m_fFar; }
    void SetViewport(int x, int y, int width, int height) override;
    int GetViewportHeight() const override { return m_aViewport[3]; }
    Vector WorldToScreen(const Vector& point, bool normalise) const override;
    Vector ScreenToDirection(float x, float y) const override;
    void AnimateFov(float target, float duration, int mode) override;
    void StopFovAnimation(bool reset) override;
    bool HasFrustum() const override { return m_bFrustumValid; }
    void GetFrustumPlane(Plane* out, int index) const override;
    const char* GetName() const override { return Gob::GetName(); }
    int PickScreenPoint(float x, float y, Vector* outHit, SceneQuery* query) override;
    void SetChaseTarget(ISceneGob* gob) override;
    void SendControllerKey(const char* line) override { ForwardControllerKey(line); }
    float GetChaseYaw() const override;
    float GetChasePitch() const override;
    float GetChaseDistance() const override;
    // The controller when it is a chase controller.
    ChaseController* GetChaseController() const;
    GobController* AttachToGobPart(Gob* gob, const char* partName, int kind, uint32_t flags) override
    {
        return Gob::AttachToGobPart(gob, partName, kind, flags);
    }
    GobController* CreateController(Gob* target, Part* targetPart, int kind, uint32_t flags) override
    {
        return Gob::CreateController(target, targetPart, kind, flags);
    }
    GobController* SetController(GobController* controller, bool owned) override
    {
        return Gob::SetController(controller, owned);
    }
    GobController* GetController(int kind) const override { return Gob::GetController(kind); }
    void DrawDebugSphere(float radius, const Vector& centre, const Vector& colour, bool hidden) override;

    // The gob's segment test (a camera has no model, so nothing is hit).
    bool TestSegment(const Vector& start, Vector* end, SceneQuery* query) override;
    // Two values the game keeps with the camera; the engine does not read them.
    void SetExtraValues(const float (&first)[4], const float (&second)[4]);
    const float* GetExtraValue(int index) const { return m_afExtra[index == 0 ? 0 : 1]; }

    // The gob side: no bounds, and the gob is drawn only through another camera.
    bool IsCamera() const override { return true; }
    Gob* AsModelGob() override { return nullptr; }
    void GetLocalBounds(Vector&, Vector&) const override {}
    void GetWorldBounds(Vector&, Vector&) override {}
    void Draw() override;
    // The gob's per-frame step: the field-of-view animation, then the gob's update. Both are skipped when
    // the gob is not updated this frame (the scene reaches a camera through its camera list and its gob
    // list in one frame).
    void Update(float dt) override;

    // Sets the projection, view, viewport and frustum planes; false, with nothing left changed, when the
    // camera's viewport lies off the screen. EndView undoes a successful start.
    bool BeginView();
    void EndView();

    // Stage 1 ran and stage 2 has not yet closed the view.
    bool IsStageOpen() const { return m_nStageCount >= 2; }

private:
    struct FovAnimation
    {
        float duration = 0.0f;
        float elapsed = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
        int mode = 0;
        bool running = false;
    };

    void UpdateFovAnimation(float dt);
    // The viewport in use: the camera's own, else the device's (y from the bottom).
    void GetActiveViewport(float out[4]) const;
    void SetDeviceViewport(int x, int y, int width, int height);
    // Pops the projection, view and world stacks that the view start pushed.
    void PopStacks();

    float m_fFieldOfView = 45.0f;
    FovAnimation m_fovAnimation;
    float m_fUnitScale = 1.0f;
    float m_fNear = 0.1f;
    float m_fFar = 100.0f;
    int m_aViewport[4] = {0, 0, 0, 0};
    bool m_bFrustumValid = false;
    Plane m_aPlanes[6];
    bool m_bStageSkip = false;
    int m_nStageCount = 0;
    int m_aSavedViewport[4] = {0, 0, 0, 0};
    float m_afExtra[2][4] = {};
};

// A new camera of that name; null when memory runs out.
Camera* CreateCamera(const char* name);

// The camera that recorded stage 0 most recently (the camera of this frame's world view), or null.
ICamera* GetStagedCamera();
// The camera the scene is drawn through right now, or null.
ICamera* GetCurrentCamera();
void SetCurrentCamera(ICamera* camera);

// The orientation that looks along `forward` with its up axis turned as near `up` as a roll allows.
Quaternion& ComputeLookAtOrientation(Quaternion& out, const Vector& forward, const Vector& up);
