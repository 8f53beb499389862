#include "objects/aimaster.h"

void CAIMaster::Update()
{
}

void CAIMaster::Clear()
{
    m_nEventCount = 0;
}

void CAIMaster::RemoveEventsFor(uint32_t /*objectId*/)
{
}
