// The models a gob borrows animations from besides its own, kept in priority order.
#include <cstdint>
#include <vector>

#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"
#include "scene/animinstance.h"
#include "scene/weakref.h"

// Returns 1 when the model is in the list afterwards, 0 for a null name or a failed load. Each
// entry holds one reference to its model, and adding a listed model again takes no second one.
int32_t Gob::AddAnimationModel(const char* name, int32_t priority)
{
    if (!name)
        return 0;
    Model* model = nullptr;
    const int32_t found = FindAddAnimationModel(name);
    if (found >= 0)
    {
        // Re-inserted below with the new priority, keeping its reference.
        model = m_aAddAnimationModels[size_t(found)].model;
        m_aAddAnimationModels.erase(m_aAddAnimationModels.begin() + found);
    }
    if (!model)
    {
        model = LoadModel(name);
        if (!model)
            return 0;
        ModelBase::AddRef(model);
    }
    size_t at = 0;
    // Highest priority first, and equals keep their order of arrival: with 5, 3, 3 in the list, a
    // new 3 goes to the end and a 4 to index 1.
    while (at < m_aAddAnimationModels.size() && m_aAddAnimationModels[at].priority >= priority)
        ++at;
    m_aAddAnimationModels.insert(m_aAddAnimationModels.begin() + long(at), AddAnimationModelEntry{model, priority});
    return 1;
}

void Gob::RemoveAnimationModelAt(size_t index)
{
    if (index >= m_aAddAnimationModels.size())
        return;
    Model* model = m_aAddAnimationModels[index].model;
    // The entry goes first, so a listener that looks up animations while the instances finish no
    // longer finds this model.
    m_aAddAnimationModels.erase(m_aAddAnimationModels.begin() + long(index));
    WeakRef<ISceneGob> self(this);
    for (int32_t i = m_aInstances.count - 1; i >= 0 && self; --i)
    {
        // A listener may have shortened the list during FinishInstance, so the index is checked
        // again.
        if (i >= m_aInstances.count)
            continue;
        AnimationInstance* instance = m_aInstances[i];
        if (!instance->animation || instance->animation->m_pModel != model)
            continue;
        m_aInstances.RemoveAt(i);
        FinishInstance(instance, false);
    }
    // The reference goes even when a listener destroyed the gob: the entry was already out of its list.
    ModelBase::Release(model);
}

void Gob::RemoveAnimationModel(const char* name)
{
    WeakRef<ISceneGob> self(this);
    if (!name)
    {
        // A null name removes every model. Size and gob are tested on each pass because the
        // listeners run in between.
        while (self && !m_aAddAnimationModels.empty())
            RemoveAnimationModelAt(m_aAddAnimationModels.size() - 1);
        return;
    }
    const int32_t found = FindAddAnimationModel(name);
    if (found >= 0)
        RemoveAnimationModelAt(size_t(found));
}

// The pointers are handed out without a reference of their own, in priority order.
int32_t Gob::GetAnimationModels(std::vector<Model*>& out) const
{
    out.clear();
    for (const AddAnimationModelEntry& entry : m_aAddAnimationModels)
        out.push_back(entry.model);
    return int32_t(out.size());
}

int32_t Gob::FindAddAnimationModel(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < m_aAddAnimationModels.size(); ++i)
        if (crt::stricmp(m_aAddAnimationModels[i].model->m_szName, name) == 0)
            return int32_t(i);
    return -1;
}
