// The engine camera: a view onto a scene, drawing that scene in one call or in three stages a frame.
//
// So far a camera holds its name, scene, transform, field of view and clip distances and runs the stage
// sequence (stage 0 records it as the staged camera, stage 1 starts the view, stage 2 ends it) around its
// scene's own stages. Frustum planes, viewports and the projection join it with the scene's drawing.
#pragma once

#include "base/vectormath.h"

class IScene;

// ICamera: what the game holds of a camera.
class ICamera
{
public:
    virtual ~ICamera() = default;

    // Draws the camera's scene in one call; nothing without a scene.
    virtual void Render() = 0;
    // The staged form: 0 at the frame's start, 1 after the game's update, 2 to finish.
    virtual void RenderStage(int stage) = 0;
    // Ends a stage sequence that is still open (stage 2 without drawing); used before the frame is cut
    // short, e.g. when a menu takes over the screen mid-frame.
    virtual void FinishStage() = 0;
    // The camera's per-frame step with the frame time.
    virtual void Update(float dt) = 0;

    // Joins a scene on a layer; null leaves it.
    virtual void SetScene(IScene* scene, int layer) = 0;
    virtual IScene* GetScene() const = 0;

    virtual void SetPosition(const Vector& position) = 0;
    virtual Vector GetPosition() const = 0;
    virtual void SetOrientation(const Quaternion& orientation) = 0;
    virtual Quaternion GetOrientation() const = 0;
    // Field of view in degrees; 0 or below is an orthographic camera.
    virtual void SetFieldOfView(float degrees) = 0;
    virtual float GetFieldOfView() const = 0;
    virtual void SetNearDistance(float distance) = 0;
    virtual float GetNearDistance() const = 0;
    virtual void SetFarDistance(float distance) = 0;
    virtual float GetFarDistance() const = 0;

    virtual const char* GetName() const = 0;
};

// Camera: the engine's implementation of ICamera.
class Camera : public ICamera
{
public:
    explicit Camera(const char* name);
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    void Render() override;
    void RenderStage(int stage) override;
    void FinishStage() override;
    void Update(float dt) override;
    void SetScene(IScene* scene, int layer) override;
    IScene* GetScene() const override { return m_pScene; }
    void SetPosition(const Vector& position) override { m_vPosition = position; }
    Vector GetPosition() const override { return m_vPosition; }
    void SetOrientation(const Quaternion& orientation) override { m_qOrientation = orientation; }
    Quaternion GetOrientation() const override { return m_qOrientation; }
    void SetFieldOfView(float degrees) override { m_fFieldOfView = degrees; }
    float GetFieldOfView() const override { return m_fFieldOfView; }
    void SetNearDistance(float distance) override { m_fNear = distance; }
    float GetNearDistance() const override { return m_fNear; }
    void SetFarDistance(float distance) override { m_fFar = distance; }
    float GetFarDistance() const override { return m_fFar; }
    const char* GetName() const override { return m_szName; }

    // Stage 1 ran and stage 2 has not yet closed the view.
    bool IsStageOpen() const { return m_bStageOpen; }
    // Stage sequences begun since construction.
    int GetStageCount() const { return m_nStageCount; }

private:
    char m_szName[64] = {};
    IScene* m_pScene = nullptr;
    int m_nLayer = 0;
    Vector m_vPosition;
    Quaternion m_qOrientation;
    float m_fFieldOfView = 60.0f;
    float m_fNear = 0.1f;
    float m_fFar = 1000.0f;
    bool m_bStageOpen = false;
    int m_nStageCount = 0;
};

// A new camera of that name; null when memory runs out.
Camera* CreateCamera(const char* name);

// The camera that recorded stage 0 most recently (the camera of this frame's world view), or null.
ICamera* GetStagedCamera();
