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
class SceneRoom;

class CGuiScene : public CGuiDrawable
{
public:
    CGuiScene();
    ~CGuiScene() override;

    // Loads the rooms of a ".lyt" layout in place of the rooms of the one before; 0 (with nothing of it
    // loaded or counted) when it cannot be read or the table of GUI layouts is full.
    int32_t LoadLayout(const char* name);
    // Starts the look-at camera of one room and plays the "ACTION" animation of the model that carries the
    // "lookat" node; false when no model of the room has one.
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

    // The models standing in the scene (characters on show), in list order. AddModel inserts the model at
    // the index (appends it for an index outside 0..count); null when the model cannot be loaded.
    Gob* AddModel(const char* name, int32_t index = -1);
    // Takes the model at that index out of the scene, destroying it when asked (otherwise the caller owns
    // it from here on); false for an index out of range.
    bool RemoveModel(int32_t index, bool destroy = true);
    int32_t GetModelCount() const { return int32_t(m_apModels.size()); }
    Gob* GetModel(int32_t index) const;
    void Draw(float frameTime) override;

    bool IsEmpty() const { return !m_pScene || !m_pCamera; }
    Scene* GetScene() const { return m_pScene; }
    Camera* GetCamera() const { return m_pCamera; }
    // The rooms of the loaded layout.
    int32_t GetRoomCount() const { return int32_t(m_apRooms.size()); }
    // How many scenes hold a layout of that name (any case); the table keeps at most kMaxGuiLayouts names.
    static int32_t GetLayoutUseCount(const char* name);
    static constexpr int32_t kMaxGuiLayouts = 8;
    const CQorString& GetLayoutName() const { return m_sLayout; }
    int32_t GetLookAtRoom() const { return m_nLookAtRoom; }
    // Draws of the scene that reached the renderer (the rectangle could be clipped and set).
    int32_t GetSceneDraws() const { return m_nSceneDraws; }

private:
    void UnloadLayout();
    // The node of that name in the first model of the room that has one (and that model).
    Part* FindRoomPart(int32_t room, const char* name, Gob** outGob = nullptr) const;

    Scene* m_pScene = nullptr;
    Camera* m_pCamera = nullptr;
    CQorString m_sLayout;
    std::vector<SceneRoom*> m_apRooms;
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
