#include "story/interpolator.h"

CInterpolator::CInterpolator(int32_t setter, uint32_t target, float duration)
    : m_nSetter(setter), m_nTarget(target), m_fDuration(duration)
{
}

float CInterpolator::Update(float frameTime)
{
    m_fElapsed += frameTime;
    // A duration of 0 or less finishes at once instead of dividing by zero.
    const float t = m_fDuration > 0.0f ? m_fElapsed / m_fDuration : 1.0f;
    Apply(t < 1.0f ? t : 1.0f);
    return t;
}

void RemoveRunningInterpolators(CInterpolatorList& list, int32_t setter, uint32_t target)
{
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
    {
        CInterpolator* interpolator = list[i];
        if (interpolator->GetSetter() == setter && interpolator->GetTarget() == target)
        {
            list.RemoveAt(i);
            delete interpolator;
        }
    }
}

void AddRunningInterpolator(CInterpolatorList& list, CInterpolator* interpolator)
{
    if (!interpolator)
        return;
    if (const void* object = interpolator->GetTargetObject())
    {
        for (int32_t i = list.GetCount() - 1; i >= 0; --i)
        {
            CInterpolator* running = list[i];
            if (running->GetSetter() == interpolator->GetSetter() && running->GetTargetObject() == object)
            {
                list.RemoveAt(i);
                delete running;
            }
        }
    }
    else
    {
        RemoveRunningInterpolators(list, interpolator->GetSetter(), interpolator->GetTarget());
    }
    list.Add(interpolator);
}

void UpdateRunningInterpolators(CInterpolatorList& list, float frameTime)
{
    for (int32_t i = 0; i < list.GetCount();)
    {
        CInterpolator* interpolator = list[i];
        if (interpolator->Update(frameTime) >= 1.0f)
        {
            list.RemoveAt(i);
            delete interpolator;
        }
        else
        {
            ++i;
        }
    }
}

void DeleteAllInterpolators(CInterpolatorList& list)
{
    for (CInterpolator* interpolator : list)
        delete interpolator;
    list.SetSize(0);
}
