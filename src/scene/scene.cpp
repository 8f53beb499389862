#include "scene/scene.h"

#include "platform/crt/crt.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

IScene* g_pScene = nullptr;
int g_bDynamicLightListingRequested = 0;

namespace
{
// Every scene alive, in creation order.
std::vector<Scene*>& SceneList()
{
    static std::vector<Scene*> list;
    return list;
}
} // namespace

Scene::Scene(const char* name)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
    SceneList().push_back(this);
}

Scene::~Scene()
{
    auto& list = SceneList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (g_pScene == this)
        g_pScene = nullptr;
}

void Scene::Render()
{
    RenderStage(0);
    RenderStage(1);
    RenderStage(2);
}

void Scene::RenderStage(int stage)
{
    // Nothing is drawn yet; the last stage marks the frame's drawing as finished.
    if (stage == 2)
        m_bRendered = true;
}

void Scene::FinishStage(int stage)
{
    if (stage >= 2)
        m_bRendered = true;
}

void Scene::UpdateGobs(float dt)
{
    m_bRendered = false;
}

void Scene::Update(float dt, int updateCameras)
{
    ++m_nFrameCounter;
}

void Scene::SetCurrentRoomByIndex(int index)
{
    // No rooms exist yet, so every index is out of range.
    m_pCurrentRoom = nullptr;
}

void Scene::SetTimeScale(float scale, uint32_t flags, int allGobs)
{
    m_fTimeScale = scale;
}

void Scene::SetLayerBit(int bit, bool on)
{
    const uint32_t mask = 1u << (static_cast<uint32_t>(bit) % 32u);
    m_nLayerMask = on ? (m_nLayerMask | mask) : (m_nLayerMask & ~mask);
}

bool Scene::TestLayerBit(int bit) const
{
    return (m_nLayerMask & (1u << (static_cast<uint32_t>(bit) % 32u))) != 0;
}

Scene* CreateScene(const char* name)
{
    return new (std::nothrow) Scene(name);
}

Scene* FindSceneByName(const char* name)
{
    if (!name)
        return nullptr;
    for (Scene* scene : SceneList())
        if (crt::stricmp(scene->GetName(), name) == 0)
            return scene;
    return nullptr;
}

int GetSceneCount()
{
    return static_cast<int>(SceneList().size());
}
