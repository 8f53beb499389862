#include "world/area.h"

CCreature* CArea::GetCreatureSlot(int index) const
{
    if (index < 0)
        return nullptr;
    if (index < GetStaticCreatureCount())
        return m_aStaticCreatures[size_t(index)];
    index -= GetStaticCreatureCount();
    return index < GetDynamicCreatureCount() ? m_aDynamicCreatures[size_t(index)] : nullptr;
}
