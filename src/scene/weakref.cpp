#include "scene/weakref.h"

WeakRefList::~WeakRefList()
{
    for (int32_t i = m_aRefs.count - 1; i >= 0; --i)
    {
        m_aRefs[i]->m_pTarget = nullptr;
        m_aRefs[i]->m_pList = nullptr;
    }
    m_aRefs.Clear();
}

void WeakRefBase::Release()
{
    if (m_pList)
        m_pList->m_aRefs.Remove(this);
    m_pList = nullptr;
}

void WeakRefBase::AssignTo(void* target, WeakRefList* list)
{
    Release();
    m_pTarget = target;
    // A reference that cannot be listed would dangle when its target dies, so it stays null instead.
    if (list && list->m_aRefs.Append(this))
        m_pList = list;
    else
        m_pTarget = nullptr;
}
