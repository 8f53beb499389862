#include "gui/guiscene.h"

#include "base/qordebug.h"
#include "gui/guidraw.h"
#include "gui/guimanager.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/part.h"
#include "models/roommodels.h"
#include "render/engineservices.h"
#include "render/guioverlay.h"
#include "render/rendersystem.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

namespace
{
// The number of GUI layouts loaded at once; the screens never need more.
constexpr int kMaxGuiLayouts = 8;
int g_nGuiLayouts = 0;
} // namespace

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
    while (!m_apModels.empty())
        RemoveModel(int32_t(m_apModels.size()) - 1);
    UnloadLayout();
    delete m_pCamera;
    delete m_pScene;
}

int32_t CGuiScene::GetRoomCount() const
{
    return m_pScene ? m_pScene->GetRoomCount() : 0;
}

void CGuiScene::UnloadLayout()
{
    if (m_sLayout.IsEmpty())
        return;
    if (m_pScene)
        for (int32_t i = 0; i < m_pScene->GetRoomCount(); ++i)
            m_pScene->UnloadRoom(m_pScene->GetRoom(i));
    --g_nGuiLayouts;
    m_sLayout = CQorString();
    m_nLookAtRoom = -1;
}

int32_t CGuiScene::LoadLayout(const char* name)
{
    if (IsEmpty() || !name || !*name)
        return 0;
    UnloadLayout();
    if (g_nGuiLayouts >= kMaxGuiLayouts)
    {
        QOR_WARNING("CGuiScene::LoadLayout(): Could not load Layout.");
        return 0;
    }
    if (m_pScene->LoadLayout(name) <= 0)
    {
        QOR_WARNING("CGuiScene::LoadLayout(): Could not load Layout.");
        return 0;
    }
    m_sLayout = name;
    ++g_nGuiLayouts;
    for (int32_t i = 0; i < m_pScene->GetRoomCount(); ++i)
        m_pScene->LoadRoom(m_pScene->GetRoom(i));
    return 1;
}

Part* CGuiScene::FindRoomPart(int32_t room, const char* name) const
{
    SceneRoom* sceneRoom = m_pScene && room >= 0 && room < m_pScene->GetRoomCount() ? m_pScene->GetRoom(room) : nullptr;
    if (!sceneRoom)
        return nullptr;
    for (int32_t i = 0; i < sceneRoom->GetGobCount(); ++i)
        if (auto* gob = dynamic_cast<Gob*>(sceneRoom->GetGob(i)))
            if (Part* part = gob->FindPart(name))
                return part;
    return nullptr;
}

bool CGuiScene::StartLookAtCamera(int32_t room)
{
    Part* lookAt = FindRoomPart(room, "lookat");
    if (!lookAt || !m_pCamera)
        return false;
    m_nLookAtRoom = room;
    return true;
}

int32_t CGuiScene::StartFirstLookAtCamera()
{
    for (int32_t room = 0; room < GetRoomCount(); ++room)
        if (StartLookAtCamera(room))
            return room;
    return -1;
}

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

Gob* CGuiScene::AddModel(const char* name)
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
    m_apModels.push_back(gob);
    return gob;
}

void CGuiScene::RemoveModel(int32_t index)
{
    if (index < 0 || index >= int32_t(m_apModels.size()))
        return;
    Gob* gob = m_apModels[size_t(index)];
    m_apModels.erase(m_apModels.begin() + index);
    // Added to the scene's list without being told its scene, the gob cannot leave the list itself: the
    // scene would go on updating it after it is gone.
    if (m_pScene)
        m_pScene->RemoveGob(gob);
    delete gob;
}

Gob* CGuiScene::GetModel(int32_t index) const
{
    return index >= 0 && index < int32_t(m_apModels.size()) ? m_apModels[size_t(index)] : nullptr;
}

void CGuiScene::SetCameraPose(float x, float y, float z, float heightOffset, const float* cameraPosition)
{
    if (!m_pCamera)
        return;
    if (cameraPosition)
        m_pCamera->SetPosition(Vector{cameraPosition[0], cameraPosition[1], cameraPosition[2]});
    const Vector target{x, y, z + heightOffset};
    const Vector& at = m_pCamera->GetPosition();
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
        const int y = ScreenHeight - int(float(m_Extent.top) * sy) - h;
        m_pCamera->SetViewport(x, y, w, h);
        m_pCamera->Render();
        ++m_nSceneDraws;
    }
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
    m_pScene = std::make_unique<CGuiScene>();
}

void CGuiSceneControl::SetExtent(const CGuiRect& rect)
{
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
    if (CGuiObject* parent = GetParent())
        if (CGuiPanel* panel = parent->AsPanel())
            if (CGuiManager* manager = panel->GetManager())
                if (CGuiPanelManager* panels = manager->GetPanelManager())
                    frontEnd = panels->m_bInGame == 0;
    const int effects = g_bFrameBufferEffectsOn;
    if (!frontEnd)
        g_bFrameBufferEffectsOn = 0;
    const bool device = g_pRenderSystem->GetD3DDevice() != nullptr;
    if (device)
        EndLite2D();
    m_pScene->Draw(frameTime);
    if (device)
        BeginLite2D();
    g_bFrameBufferEffectsOn = effects;
}
