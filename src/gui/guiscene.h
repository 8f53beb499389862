// CGuiScene and CGuiSceneControl: a small 3D world shown inside a panel.
//
// The GUI scene owns a scene and a camera of its own, loads a room layout into the scene and draws the
// camera's view into its rectangle every frame. Menu and character screens use it for their 3D backdrops.
// A room whose model has a "lookat" node can drive the camera: the camera then stands at that node and
// looks the way the node faces. Without one the owner places the camera with SetCameraPose. The scene
// control is the control a panel's layout binds; the pointer passes through it.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"
#include "gui/guicontrol.h"
#include "gui/guidrawable.h"

#include <memory>
#include <vector>

class Camera;
class Gob;
class Part;
class Scene;

class CGuiScene : public CGuiDrawable
{
public:
    CGuiScene();
    ~CGuiScene() override;

    // Loads the rooms of a ".lyt" layout; 0 (with the scene left empty) when it cannot be read.
    int32_t LoadLayout(const char* name);
    // Starts the look-at camera of one room; false when the room's model has no "lookat" node.
    bool StartLookAtCamera(int32_t room);
    // The first room whose look-at camera starts; -1 when none does.
    int32_t StartFirstLookAtCamera();
    // Turns the camera towards (x, y, z + heightOffset), after moving it to `cameraPosition` when given.
    void SetCameraPose(float x, float y, float z, float heightOffset, const float* cameraPosition);
    // Raises the look-at camera and its aim by this much on the z axis.
    void SetLookAtHeightOffset(float offset) { m_fHeightOffset = offset; }
    float GetLookAtHeightOffset() const { return m_fHeightOffset; }
    // The look-at room's "playerhook" in world space; the origin (and false) without a look-at room or hook.
    bool GetPlayerHookPosition(Vector& out) const;
    // Its world orientation; identity (and false) without a look-at room or hook.
    bool GetPlayerHookOrientation(Quaternion& out) const;

    // The models standing in the scene (characters on show), kept in the order they were added.
    // AddModel gives null when the model cannot be loaded.
    Gob* AddModel(const char* name);
    // Takes the model at that index out of the scene and destroys it; nothing for an index out of range.
    void RemoveModel(int32_t index);
    int32_t GetModelCount() const { return int32_t(m_apModels.size()); }
    Gob* GetModel(int32_t index) const;
    void Draw(float frameTime) override;

    bool IsEmpty() const { return !m_pScene || !m_pCamera; }
    Scene* GetScene() const { return m_pScene; }
    Camera* GetCamera() const { return m_pCamera; }
    int32_t GetRoomCount() const;
    const CQorString& GetLayoutName() const { return m_sLayout; }
    int32_t GetLookAtRoom() const { return m_nLookAtRoom; }
    // Draws of the scene that reached the renderer (the rectangle could be clipped and set).
    int32_t GetSceneDraws() const { return m_nSceneDraws; }

private:
    void UnloadLayout();
    Part* FindRoomPart(int32_t room, const char* name) const;

    Scene* m_pScene = nullptr;
    Camera* m_pCamera = nullptr;
    CQorString m_sLayout;
    int32_t m_nLookAtRoom = -1;
    int32_t m_nSceneDraws = 0;
    float m_fHeightOffset = 0.0f;
    std::vector<Gob*> m_apModels;
};

class CGuiSceneControl : public CGuiControl
{
public:
    CGuiSceneControl();
    ~CGuiSceneControl() override;

    // Replaces the scene the control held by a new one.
    void CreateScene();
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    CGuiScene* GetScene() const { return m_pScene.get(); }

private:
    std::unique_ptr<CGuiScene> m_pScene;
};
