#include "combat/rumblemanager.h"

void CRumbleManager::Update(float gameFrameTime, float focusFrameTime)
{
    ++m_nUpdates;
}

void CRumbleManager::StopAll(int keepMotors)
{
    m_nActive = 0;
}
