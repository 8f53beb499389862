/*
 * The null test on each slot carries these calls: Create fills only a null slot and the others
 * skip one, so Enter excludes other threads only once Create has run.
 */
#include "base/qorcriticalsection.h"

#include <mutex>

class CQorCriticalSection
{
public:
    std::recursive_mutex m_mutex;
};

void QorCriticalSectionCreate(QorCriticalSectionHandle* slot)
{
    if (slot && !*slot)
        *slot = new CQorCriticalSection;
}

void QorCriticalSectionDestroy(QorCriticalSectionHandle* slot)
{
    if (!slot || !*slot)
        return;
    delete *slot;
    *slot = nullptr;
}

void QorCriticalSectionEnter(QorCriticalSectionHandle* slot)
{
    if (slot && *slot)
        (*slot)->m_mutex.lock();
}

void QorCriticalSectionLeave(QorCriticalSectionHandle* slot)
{
    if (slot && *slot)
        (*slot)->m_mutex.unlock();
}
