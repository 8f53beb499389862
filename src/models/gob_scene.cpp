// The gob as the scene sees it: its model's flags, bounds, per-frame step, lights and its place in the
// scene's lists.
#include "models/gob.h"

#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/renderlist.h"
#include "scene/scene.h"

namespace
{
// Calls `fn` on every light part of the tree, parents before children; the depth is bounded like the
// draw walk's, for trees that code built deeper than any model.
template <class Fn> void ForEachLightPart(Part* part, int depth, Fn&& fn)
{
    if (!part || depth > 64)
        return;
    if (LightPart* light = part->AsLightPart())
        fn(light);
    for (Part* child : part->m_apChildren)
        ForEachLightPart(child, depth + 1, fn);
}

template <class Fn> void ForEachGobLight(const Gob& gob, Fn&& fn)
{
    ForEachLightPart(gob.m_pRootPart, 0, fn);
    for (Part* root : gob.m_apFurtherRoots)
        ForEachLightPart(root, 0, fn);
}

Scene* SceneOf(const Gob& gob)
{
    return dynamic_cast<Scene*>(gob.GetScene());
}
} // namespace

uint16_t Gob::GetModelFlags() const
{
    return m_pModel ? m_pModel->m_nModelFlags : 0;
}

void Gob::GetLocalBounds(Vector& outMin, Vector& outMax) const
{
    outMin = m_vBoundsMin;
    outMax = m_vBoundsMax;
}

void Gob::CollectSceneLights(EngineArray<SceneLight*>& out) const
{
    ForEachGobLight(*this, [&out](LightPart* light) { out.Append(light); });
}

void Gob::RefreshLightPositions()
{
    ForEachGobLight(*this,
                    [](LightPart* light)
                    {
                        Vector position;
                        Quaternion orientation;
                        light->GetWorldTransform(&position, &orientation);
                        light->SyncSceneLight(&position);
                    });
}

void Gob::JoinSceneLists(int list, uint32_t flags)
{
    Scene* scene = SceneOf(*this);
    if (!scene)
        return;
    scene->AddGobToList(this, list, flags);
    RegisterSceneLights();
}

void Gob::RegisterSceneLights()
{
    Scene* scene = SceneOf(*this);
    if (!scene)
        return;
    if (m_nHasLights)
        RefreshLightPositions();
    scene->GetRenderList().AddGob(this);
}

void Gob::LeaveSceneLists()
{
    Scene* scene = SceneOf(*this);
    if (!scene)
        return;
    scene->GetRenderList().RemoveGob(this);
    scene->RemoveGob(this);
}

void ForgetSceneLight(Gob* gob, SceneLight* light)
{
    if (Scene* scene = gob ? SceneOf(*gob) : nullptr)
        scene->GetRenderList().RemoveGobLight(light);
}

void ForgetScenePart(Gob* gob, Part* part)
{
    if (Scene* scene = gob ? SceneOf(*gob) : nullptr)
        scene->GetRenderList().RemovePart(part);
}
