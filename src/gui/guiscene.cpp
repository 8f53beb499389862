/*
 * Shows a 3D scene, made of a layout's rooms and added models, inside a rectangle of the 2D GUI.
 * CGuiScene owns the scene and the camera: LoadLayout fills the rooms, StartLookAtCamera picks the
 * room whose node carries the camera, and Draw poses the camera, updates the scene and renders it
 * into a clipped viewport. CGuiSceneControl wraps such a scene as a control, passes on its
 * rectangle and leaves 2D drawing around the scene's own draw. A table shared by the scenes counts
 * how many hold each layout.
 */
#include "gui/guiscene.h"

#include "base/layout.h"
#include "base/qordebug.h"
#include "gui/guidraw.h"
#include "gui/guimanager.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/part.h"
#include "models/roommodels.h"
#include "platform/crt/crt.h"
#include "render/engineservices.h"
#include "render/guioverlay.h"
#include "render/rendersystem.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

#include <algorithm>
#include <cstring>

namespace
{
// The layouts GUI scenes hold, by name, with the number of scenes holding each.
struct GuiLayoutUse
{
    CQorString name;
    int32_t count = 0;
};
std::vector<GuiLayoutUse> g_aGuiLayouts;

// Names match without regard to case. The pointer leads into the vector, so it holds only until an
// entry is added or erased.
GuiLayoutUse* FindGuiLayout(const char* name)
{
    for (GuiLayoutUse& use : g_aGuiLayouts)
        if (crt::stricmp(use.name.CStr(), name) == 0)
            return &use;
    return nullptr;
}

// Counts one more use of the name; false when the table is full and the name is not in it.
bool CountGuiLayout(const char* name)
{
    if (GuiLayoutUse* use = FindGuiLayout(name))
    {
        ++use->count;
        return true;
    }
    // The limit applies to new names alone: with a full table, a second scene can still load a
    // layout that another one holds.
    if (int32_t(g_aGuiLayouts.size()) >= CGuiScene::kMaxGuiLayouts)
        return false;
    g_aGuiLayouts.push_back(GuiLayoutUse{CQorString(name), 1});
    return true;
}

void UncountGuiLayout(const char* name)
{
    for (size_t i = 0; i < g_aGuiLayouts.size(); ++i)
        if (crt::stricmp(g_aGuiLayouts[i].name.CStr(), name) == 0)
        {
            // A count of 2 drops to 1 and the entry stays; a count of 1 drops to 0 and the entry
            // goes, which frees a place for another name. The return follows at once, so the
            // shifted vector is not walked further.
            if (--g_aGuiLayouts[i].count <= 0)
                g_aGuiLayouts.erase(g_aGuiLayouts.begin() + ptrdiff_t(i));
            return;
        }
}
} // namespace

int32_t CGuiScene::GetLayoutUseCount(const char* name)
{
    const GuiLayoutUse* use = name ? FindGuiLayout(name) : nullptr;
    return use ? use->count : 0;
}

// The scene and the camera exist together or not at all: if either fails, the other is deleted and
// both pointers are null, which the later methods test for.
CGuiScene::CGuiScene()
{
    m_pScene = ::CreateScene("scene");
    m_pCamera = CreateCamera("camera");
    if (!m_pScene || !m_pCamera)
    {
        QOR_WARNING("CGuiScene::CGuiScene - couldn't create scene or camera.  aborting gui scene construction.");
        delete m_pCamera;
        delete m_pScene;
        m_pCamera = nullptr;
        m_pScene = nullptr;
        return;
    }
    m_pScene->SetFogEnabled(false);
    m_pCamera->SetNearDistance(0.1f);
    m_pCamera->SetFarDistance(10000.0f);
    m_pCamera->SetScene(m_pScene, 0);
}

CGuiScene::~CGuiScene()
{
    // Models are taken from the back so the remaining indices do not shift. Models and rooms go
    // while the scene still exists, and the camera, which was given the scene, is deleted before
    // it.
    while (!m_apModels.empty())
        RemoveModel(int32_t(m_apModels.size()) - 1);
    UnloadLayout();
    delete m_pCamera;
    delete m_pScene;
}

void CGuiScene::UnloadLayout()
{
    // A non-empty name marks a layout that was counted, so this test keeps a repeated unload from
    // lowering the table's count twice.
    if (m_sLayout.IsEmpty())
        return;
    if (m_pScene)
        for (SceneRoom* room : m_apRooms)
            m_pScene->UnloadRoom(room);
    m_apRooms.clear();
    UncountGuiLayout(m_sLayout.CStr());
    m_sLayout = CQorString();
    // Room numbers of the old layout mean nothing now, and -1 stops Draw and the hook queries from
    // following one.
    m_nLookAtRoom = -1;
}

int32_t CGuiScene::LoadLayout(const char* name)
{
    if (IsEmpty() || !name || !*name)
        return 0;
    // The old layout goes before the new one is tried, so a load that fails after this point
    // leaves the scene with no layout.
    UnloadLayout();
    CLayout layout;
    const bool counted = CountGuiLayout(name);
    if (!counted || !layout.LoadLayout(CQorString(name)))
    {
        QOR_WARNING("CGuiScene::LoadLayout(): Could not load Layout.");
        // Nothing of it stays: not its name, not its use of the table.
        if (counted)
            UncountGuiLayout(name);
        return 0;
    }
    // Set only once the layout has been read, so that UnloadLayout later gives back exactly the
    // use counted above.
    m_sLayout = name;
    // Room numbers elsewhere are positions in m_apRooms, not in the layout. If the second of three
    // rooms is refused, the third becomes room 1.
    for (int32_t i = 0; i < layout.GetRoomCount(); ++i)
    {
        const char* roomName = layout.GetRoomName(i).CStr();
        // The room's model is found by its name: a name that could leave the model folder is refused.
        if (!*roomName || std::strpbrk(roomName, "/\\:") || std::strstr(roomName, ".."))
        {
            QOR_WARNING_F("CGuiScene::LoadLayout(): room '%s' of '%s' refused", roomName, name);
            continue;
        }
        // A room this scene held before (the same layout loaded again) is loaded again in its place.
        SceneRoom* room = m_pScene->FindRoom(roomName);
        if (!room)
            room = m_pScene->AddRoom(roomName, layout.GetRoomPosition(i), Quaternion::Identity);
        // A layout that lists a name twice finds the same room again; holding it once keeps
        // UnloadLayout from unloading it twice.
        if (!room || std::find(m_apRooms.begin(), m_apRooms.end(), room) != m_apRooms.end())
            continue;
        m_apRooms.push_back(room);
        m_pScene->LoadRoom(room);
    }
    layout.Release();
    m_pScene->LoadVisibility(name);
    return 1;
}

// Returns the first match in the order of the room's objects, skipping those that are not a Gob.
// The out pointer is cleared first, so it is null after a bad room number or a missing part.
Part* CGuiScene::FindRoomPart(int32_t room, const char* name, Gob** outGob) const
{
    if (outGob)
        *outGob = nullptr;
    SceneRoom* sceneRoom = room >= 0 && room < GetRoomCount() ? m_apRooms[size_t(room)] : nullptr;
    if (!sceneRoom)
        return nullptr;
    for (int32_t i = 0; i < sceneRoom->GetGobCount(); ++i)
        if (auto* gob = dynamic_cast<Gob*>(sceneRoom->GetGob(i)))
            if (Part* part = gob->FindPart(name))
            {
                if (outGob)
                    *outGob = gob;
                return part;
            }
    return nullptr;
}

bool CGuiScene::StartLookAtCamera(int32_t room)
{
    Gob* model = nullptr;
    Part* lookAt = FindRoomPart(room, "lookat", &model);
    if (!lookAt || !m_pCamera)
        return false;
    // Stored only after the node was found, so a failed call leaves the previously chosen room in
    // use.
    m_nLookAtRoom = room;
    // The room's own camera move: the "lookat" node rides on it.
    model->PlayAnimation("ACTION", 1.0f, 0, 0.0f, -1.0f, nullptr);
    return true;
}

int32_t CGuiScene::StartFirstLookAtCamera()
{
    for (int32_t room = 0; room < GetRoomCount(); ++room)
        if (StartLookAtCamera(room))
            return room;
    return -1;
}

// Needs a room chosen by StartLookAtCamera that has a "playerhook" part. Otherwise it returns
// false with the output reset to a default value, not left as the caller had it.
bool CGuiScene::GetPlayerHookPosition(Vector& out) const
{
    out = Vector();
    Part* hook = m_nLookAtRoom >= 0 ? FindRoomPart(m_nLookAtRoom, "playerhook") : nullptr;
    if (!hook)
        return false;
    Quaternion unused;
    hook->GetWorldTransform(&out, &unused);
    return true;
}

bool CGuiScene::GetPlayerHookOrientation(Quaternion& out) const
{
    out = Quaternion();
    Part* hook = m_nLookAtRoom >= 0 ? FindRoomPart(m_nLookAtRoom, "playerhook") : nullptr;
    if (!hook)
        return false;
    Vector unused;
    hook->GetWorldTransform(&unused, &out);
    return true;
}

Gob* CGuiScene::AddModel(const char* name, int32_t index)
{
    if (IsEmpty() || !name || !*name)
        return nullptr;
    Gob* gob = CreateModelGob(name, nullptr, nullptr, nullptr, nullptr);
    if (!gob)
    {
        QOR_WARNING_F("CGuiScene::AddModel - couldn't load model %s", name);
        return nullptr;
    }
    m_pScene->AddGob(gob);
    // With three models, index 1 inserts before the second and 3 adds at the end; -1 or 7 is out
    // of range and also adds at the end. An insertion moves the later models up by one index.
    if (index >= 0 && index <= GetModelCount())
        m_apModels.insert(m_apModels.begin() + index, gob);
    else
        m_apModels.push_back(gob);
    return gob;
}

// Later models move down by one index. With destroy false the model leaves the scene but is not
// deleted, so the caller has to take care of it.
bool CGuiScene::RemoveModel(int32_t index, bool destroy)
{
    if (index < 0 || index >= GetModelCount())
        return false;
    Gob* gob = m_apModels[size_t(index)];
    m_apModels.erase(m_apModels.begin() + index);
    // Added to the scene's list without being told its scene, the gob cannot leave the list itself: the
    // scene would go on updating it after it is gone.
    if (m_pScene)
        m_pScene->RemoveGob(gob);
    if (destroy)
        delete gob;
    return true;
}

Gob* CGuiScene::GetModel(int32_t index) const
{
    return index >= 0 && index < int32_t(m_apModels.size()) ? m_apModels[size_t(index)] : nullptr;
}

// Turns the camera towards the target raised by heightOffset, so z 1.0 with an offset of 0.5 aims
// at 1.5. A null cameraPosition keeps the camera where it is.
void CGuiScene::SetCameraPose(float x, float y, float z, float heightOffset, const float* cameraPosition)
{
    if (!m_pCamera)
        return;
    if (cameraPosition)
        m_pCamera->SetPosition(Vector{cameraPosition[0], cameraPosition[1], cameraPosition[2]});
    const Vector target{x, y, z + heightOffset};
    const Vector& at = m_pCamera->GetPosition();
    // This direction runs from the target to the camera, so the heading is turned by 180 degrees
    // to face the target. The pitch is measured the other way round: a GetPitch of 30 becomes 60.
    Vector d{at.x - target.x, at.y - target.y, at.z - target.z};
    Vector::Normalize(d);
    const float heading = Vector::GetHeading(d) + 180.0f;
    const float pitch = 90.0f - Vector::GetPitch(d);
    Quaternion orientation;
    Quaternion::FromEulerDegrees(orientation, heading, pitch, 0.0f);
    m_pCamera->SetOrientation(orientation);
}

void CGuiScene::Draw(float frameTime)
{
    CGuiDrawable::Draw(frameTime);
    if (IsEmpty())
        return;
    if (Part* lookAt = m_nLookAtRoom >= 0 ? FindRoomPart(m_nLookAtRoom, "lookat") : nullptr)
    {
        Vector position;
        Quaternion orientation;
        lookAt->GetWorldTransform(&position, &orientation);
        position.z += m_fHeightOffset;
        m_pCamera->SetPosition(position);
        m_pCamera->SetOrientation(orientation);
        // Aimed along the room: at its "playerhook", where the screens place the player.
        if (Part* hook = FindRoomPart(m_nLookAtRoom, "playerhook"))
        {
            Vector target;
            Quaternion unused;
            hook->GetWorldTransform(&target, &unused);
            // The null position keeps the one just taken from the node; only the orientation is
            // replaced. The height offset was added to the camera and is added to the target too,
            // so the view moves up without tilting.
            SetCameraPose(target.x, target.y, target.z, m_fHeightOffset, nullptr);
        }
    }
    m_pScene->Update(frameTime, 1);

    // Without a drawing device (tests, a lost window) the scene only updates.
    if (!g_pRenderSystem->GetD3DDevice())
        return;
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    // Clipped, not filled: what stands behind the label shows wherever the room draws nothing.
    if (!backend.PushClipRect(m_Extent, CGuiColour{-1.0f, -1.0f, -1.0f}, true, 1.0f))
        return;
    // The rectangle is on the 640 x 480 screen; the camera's viewport is in pixels from the bottom left.
    const float sx = float(ScreenWidth) / 640.0f;
    const float sy = float(ScreenHeight) / 480.0f;
    const int w = int(float(m_Extent.width) * sx);
    const int h = int(float(m_Extent.height) * sy);
    if (w > 0 && h > 0)
    {
        const int x = int(float(m_Extent.left) * sx);
        // The vertical axis is flipped. On a 1280 x 960 screen, top 20 and height 50 give h 100
        // and y 960 - 40 - 100 = 820.
        const int y = ScreenHeight - int(float(m_Extent.top) * sy) - h;
        m_pCamera->SetViewport(x, y, w, h);
        m_pCamera->Render();
        ++m_nSceneDraws;
    }
    // Reached even when the rectangle has no size and nothing was rendered, so each successful
    // push is matched by a pop.
    backend.PopClipRect();
}

CGuiSceneControl::CGuiSceneControl()
{
    CreateScene();
    SetFlag(kPointerTransparent, true);
    SetFlag(kClickable | kFocusOnHover | kFocusOnClick, false);
}

CGuiSceneControl::~CGuiSceneControl() = default;

void CGuiSceneControl::CreateScene()
{
    // Assigning a new scene deletes the one held before, along with its rooms and camera.
    m_pScene = std::make_unique<CGuiScene>();
}

void CGuiSceneControl::SetExtent(const CGuiRect& rect)
{
    // The scene clips and places its viewport by its own rectangle, so it has to receive every
    // change the control gets.
    if (m_pScene)
        m_pScene->SetExtent(rect);
    CGuiControl::SetExtent(rect);
}

void CGuiSceneControl::Draw(float frameTime)
{
    Update(frameTime);
    if (!m_pScene)
        return;
    // In the front end (no game running) the frame-buffer effects stay as they are.
    bool frontEnd = false;
    // Only the direct parent is looked at. If it is no panel, or the chain to the panel manager
    // breaks, the control counts as in game and the effects are switched off for this draw.
    if (CGuiObject* parent = GetParent())
        if (CGuiPanel* panel = parent->AsPanel())
            if (CGuiManager* manager = panel->GetManager())
                if (CGuiPanelManager* panels = manager->GetPanelManager())
                    frontEnd = panels->m_bInGame == 0;
    const int effects = g_bFrameBufferEffectsOn;
    if (!frontEnd)
        g_bFrameBufferEffectsOn = 0;
    // Tested once, so that ending and restarting the 2D drawing stay paired around the scene's
    // draw.
    const bool device = g_pRenderSystem->GetD3DDevice() != nullptr;
    if (device)
        EndLite2D();
    m_pScene->Draw(frameTime);
    if (device)
        BeginLite2D();
    // Puts back the value saved above, whichever branch was taken, so the change lasts for this
    // scene's draw alone.
    g_bFrameBufferEffectsOn = effects;
}
