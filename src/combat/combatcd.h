// CCombatCD: collision detection and hit resolution for all fighters, owned by the combat manager.
//
// So far it holds its owner and the manager's two per-frame steps, the sweep of the player's hit checks and
// then the sweep of everyone else's; the sweeps and the resolution of hits join it with hit detection.
#pragma once

#include <cstdint>

class CCombat;

class CCombatCD
{
public:
    explicit CCombatCD(CCombat* owner) : m_pOwner(owner) {}
    CCombatCD(const CCombatCD&) = delete;
    CCombatCD& operator=(const CCombatCD&) = delete;

    // The player's collision queue; each frame before the general one.
    void UpdatePlayerQueue() { m_nPlayerStamp = ++m_nSteps; }
    // Every other fighter's collision queue; each frame after the player's.
    void UpdateGeneralQueue() { m_nGeneralStamp = ++m_nSteps; }

    CCombat* GetOwner() const { return m_pOwner; }
    // Steps taken so far, and the number of the last step of each queue (0 before its first).
    int32_t GetStepCount() const { return m_nSteps; }
    int32_t GetPlayerQueueStamp() const { return m_nPlayerStamp; }
    int32_t GetGeneralQueueStamp() const { return m_nGeneralStamp; }

private:
    CCombat* m_pOwner = nullptr;
    int32_t m_nSteps = 0;
    int32_t m_nPlayerStamp = 0;
    int32_t m_nGeneralStamp = 0;
};
