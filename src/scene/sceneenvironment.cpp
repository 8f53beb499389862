/*
 * Keeps a side table of per-scene data, so that a scene's wind, texture and rain models live
 * outside the scene object. Every lookup goes through one function, which first drops the entries
 * of destroyed scenes and then searches by pointer. Setters and placement create a missing entry,
 * while the rain model queries only look. A rain model and its entry point at each other, and the
 * model undoes both links when it moves or dies. The clear colour is a single value shared by all
 * scenes.
 */
#include "scene/sceneenvironment.h"

#include "render/textureregistry.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
struct EnvironmentEntry
{
    WeakRef<IScene> scene;
    SceneEnvironment environment;
    // Not owned: each model takes its own pointer out when it leaves or is destroyed.
    std::vector<SceneRainModel*> rainModels;
};

// Entries hold weak references, so they must not move: each is allocated on its own.
std::vector<std::unique_ptr<EnvironmentEntry>>& Entries()
{
    static std::vector<std::unique_ptr<EnvironmentEntry>> entries;
    return entries;
}

// The entry of a live scene; with `make`, a new one when it has none. Entries of destroyed scenes go first.
EnvironmentEntry* FindEntry(IScene* scene, bool make)
{
    auto& entries = Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const std::unique_ptr<EnvironmentEntry>& entry)
                                 {
                                     // The reference tests false once its scene is gone. The
                                     // predicate runs once per entry, so the texture is given back
                                     // once.
                                     if (entry->scene)
                                         return false;
                                     if (entry->environment.texture != nullptr)
                                         ReleaseTexture(entry->environment.texture);
                                     return true;
                                 }),
                  entries.end());
    // Tested after the sweep, so a call with a null scene still clears out dead entries.
    if (scene == nullptr)
        return nullptr;
    for (const auto& entry : entries)
    {
        if (entry->scene.Get() == scene)
            return entry.get();
    }
    if (!make)
        return nullptr;
    auto entry = std::make_unique<EnvironmentEntry>();
    entry->scene.Assign(scene);
    entries.push_back(std::move(entry));
    return entries.back().get();
}

uint32_t g_nClearColour = 0xFF000000u;
} // namespace

// The pointer survives growth of the table, but not the first lookup after the scene is destroyed.
SceneEnvironment* GetSceneEnvironment(IScene* scene)
{
    EnvironmentEntry* entry = FindEntry(scene, true);
    return entry != nullptr ? &entry->environment : nullptr;
}

void SetSceneEnvironmentTexture(IScene* scene, const char* name)
{
    SceneEnvironment* environment = GetSceneEnvironment(scene);
    if (environment == nullptr)
        return;
    // Taken before the old one is released, so setting the same texture again cannot drop its last
    // reference in between.
    ITexture* texture = GetTexture(name != nullptr ? name : "");
    if (environment->texture != nullptr)
        ReleaseTexture(environment->texture);
    environment->texture = texture;
}

SceneRainModel::SceneRainModel(const char* name)
{
    // Keeps at most 16 characters; the zeroed last byte ends a longer name.
    std::strncpy(m_szName, name != nullptr ? name : "", sizeof(m_szName) - 1);
}

SceneRainModel::~SceneRainModel()
{
    LeaveScene();
}

void SceneRainModel::LeaveScene()
{
    if (EnvironmentEntry* entry = FindEntry(m_scene.Get(), false))
    {
        auto& models = entry->rainModels;
        models.erase(std::remove(models.begin(), models.end(), this), models.end());
    }
    m_scene.Assign(nullptr);
    m_nLayer = -1;
}

void SceneRainModel::AddToScene(IScene* scene, int32_t layer)
{
    // Leaving first prevents a double listing when the scene is the same; the model then moves to
    // the end of the list. With a null scene it stays out, at layer -1.
    LeaveScene();
    EnvironmentEntry* entry = FindEntry(scene, true);
    if (entry == nullptr)
        return;
    m_scene.Assign(scene);
    m_nLayer = layer;
    entry->rainModels.push_back(this);
}

int32_t GetSceneRainModelCount(IScene* scene)
{
    const EnvironmentEntry* entry = FindEntry(scene, false);
    return entry != nullptr ? int32_t(entry->rainModels.size()) : 0;
}

SceneRainModel* GetSceneRainModel(IScene* scene, int32_t index)
{
    const EnvironmentEntry* entry = FindEntry(scene, false);
    if (entry == nullptr || index < 0 || index >= int32_t(entry->rainModels.size()))
        return nullptr;
    return entry->rainModels[size_t(index)];
}

void SetRendererClearColour(uint32_t colour)
{
    g_nClearColour = colour;
}

uint32_t GetRendererClearColour()
{
    return g_nClearColour;
}
