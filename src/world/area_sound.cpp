// The area's sound environments: which one the listener stands in, and what entering one changes.
#include "world/area.h"

#include "objects/areablueprint.h"
#include "sound/qorsound.h"

void CArea::CreateAmbients()
{
    m_pAmbients.reset();
    // The environments start afresh: the next listener step enters the one under the listener even when
    // it has the number the previous area's environment had.
    if (g_pSound != nullptr)
        g_pSound->ForgetListenerEnvironment();
    // An area always has a blueprint in play; without one there are no environments to read.
    if (m_pStaticCResObject != nullptr)
        m_pAmbients = std::make_unique<CAreaAmbients>(this);
}

void CArea::GetListenerSoundEnvironment(int32_t index)
{
    if (index < 0 || index >= GetNumberEnvironments())
        return;
    const CSoundEnvironment* environment = GetSoundEnvironment(index);
    if (environment == nullptr)
        return;
    if (g_pSound != nullptr)
        g_pSound->SelectEnvironment(environment->m_nReverb);
    // The first change after a saved game was loaded keeps the music it restored.
    if (m_bMusicRestored == 0 && g_pSound != nullptr)
        g_pSound->SetAreaMusic(uint16_t(m_nOverrideMusic != -1 ? m_nOverrideMusic : environment->m_nMusicState));
    m_bMusicRestored = 0;
    if (m_pAmbients != nullptr)
        m_pAmbients->SwitchEnvironment(index);
}

int32_t CArea::FindListenerSoundEnvironment(const Vector& point) const
{
    if (m_nRoomIndex == -1)
        return -1;
    const CAreaBlueprint* pBlueprint =
        m_pStaticCResObject != nullptr ? BlueprintOf<CAreaBlueprint>(m_pStaticCResObject) : nullptr;
    if (pBlueprint == nullptr)
        return 0;
    for (int32_t i = 0; i < pBlueprint->GetNumberEnvironmentTriggers(); ++i)
    {
        const CEnvironmentTrigger* trigger = pBlueprint->GetSoundEnvironmentTrigger(i);
        // A trigger of environment 0 (the area's own) gives way to a real environment it overlaps.
        if (trigger->m_nIndex != 0 && trigger->m_Polygon.ContainsPoint(point))
            return trigger->m_nIndex;
    }
    return 0;
}
