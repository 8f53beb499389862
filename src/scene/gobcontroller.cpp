#include "scene/gobcontroller.h"

#include "models/gob.h"

GobController::GobController(Gob* owner)
{
    m_Owner.Assign(owner);
}

GobController::~GobController()
{
    for (WeakRef<ISceneGob>* entry : m_apTargets)
        delete entry;
    m_apTargets.Clear();
    if (Gob* owner = m_Owner.Get())
        owner->ForgetController(this);
    m_Owner.Release();
}

void GobController::AddGob(ISceneGob* gob)
{
    auto* entry = new WeakRef<ISceneGob>(gob);
    if (!m_apTargets.Append(entry))
        delete entry;
}

void GobController::RemoveGob(ISceneGob* gob)
{
    for (int32_t i = 0; i < m_apTargets.count; ++i)
    {
        if (m_apTargets[i]->Get() != gob)
            continue;
        delete m_apTargets[i];
        m_apTargets.RemoveAt(i);
        return;
    }
}

ISceneGob* GobController::GetTargetAt(int32_t index) const
{
    return index >= 0 && index < m_apTargets.count ? m_apTargets[index]->Get() : nullptr;
}

bool GobController::Update(float dt)
{
    WeakRef<Gob> owner(m_Owner.Get());
    if (!owner)
        return false;
    for (int32_t i = m_apTargets.count - 1; i >= 0; --i)
    {
        // A target's update may have removed entries.
        if (i >= m_apTargets.count)
            continue;
        WeakRef<ISceneGob>* entry = m_apTargets[i];
        ISceneGob* target = entry->Get();
        if (!target)
        {
            delete entry;
            m_apTargets.RemoveAt(i);
            continue;
        }
        target->Update(dt);
        // The target's update may have ended the owner or replaced (and so deleted) this controller.
        if (!owner || owner->GetController(-1) != this)
            return false;
    }
    return owner && owner->GetController(-1) == this;
}

// Out of line: the weak reference needs the whole Gob, which users of this header need not include.
Gob* GobController::GetOwner() const
{
    return m_Owner.Get();
}

void GobController::SetOwner(Gob* owner)
{
    m_Owner.Assign(owner);
}
