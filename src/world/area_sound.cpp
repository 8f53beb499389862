// The area's sound environments: which one the listener stands in, and what entering one changes.
#include "world/area.h"

#include "objects/areablueprint.h"
#include "sound/qorsound.h"

void CArea::CreateAmbients()
{
    m_pAmbients.reset();
    m_nListenerEnvironment = -1;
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
    // The first change after a saved game was loaded keeps the music it restored.
    if (m_bMusicRestored == 0 && g_pSound != nullptr)
        g_pSound->SetAreaMusic(uint16_t(m_nOverrideMusic != -1 ? m_nOverrideMusic : environment->m_nMusicState));
    m_bMusicRestored = 0;
    if (m_pAmbients != nullptr)
        m_pAmbients->SwitchEnvironment(index);
}

void CArea::TrackListenerSoundEnvironment(const Vector& point)
{
    if (m_nRoomIndex == -1 || m_pStaticCResObject == nullptr)
        return;
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
        return;
    int32_t environment = 0;
    for (int32_t i = 0; i < pBlueprint->GetNumberEnvironmentTriggers(); ++i)
    {
        const CEnvironmentTrigger* trigger = pBlueprint->GetSoundEnvironmentTrigger(i);
        if (trigger->m_nIndex != 0 && trigger->m_Polygon.ContainsPoint(point))
        {
            environment = trigger->m_nIndex;
            break;
        }
    }
    if (environment == m_nListenerEnvironment)
        return;
    m_nListenerEnvironment = environment;
    GetListenerSoundEnvironment(environment);
}
