#include "story/engineanimation.h"

#include "objects/gameobjectservices.h"
#include "world/area.h"

void AddEngineAnimation(CEngineAnimation* pAnimation)
{
    if (pAnimation == nullptr)
        return;
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr)
    {
        delete pAnimation;
        return;
    }
    CEngineAnimationList& list = pArea->m_aEngineAnimations;
    for (int32_t i = list.GetCount() - 1; i >= 0; i--)
    {
        if (list[i]->GetIdentifier() == pAnimation->GetIdentifier())
        {
            delete list[i];
            list.RemoveAt(i);
        }
    }
    list.Add(pAnimation);
}

void StepEngineAnimations(CEngineAnimationList& list, float dt)
{
    for (int32_t i = 0; i < list.GetCount();)
    {
        CEngineAnimation* pAnimation = list[i];
        if (pAnimation->Step(dt) >= 1.0f)
        {
            list.RemoveAt(i);
            delete pAnimation;
            continue;
        }
        ++i;
    }
}

void DeleteEngineAnimations(CEngineAnimationList& list)
{
    for (CEngineAnimation* pAnimation : list)
        delete pAnimation;
    list.SetSize(0);
}
