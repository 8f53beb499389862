// CCombat: the combat manager, owned by the application.
//
// So far it has its life cycle (Initialize builds its parts, Shutdown frees them) and answers the
// application's per-frame calls for a game in which no fight runs: no combat is active, no combat area
// holds the player, and the player's command buffer is empty. Fighting styles, the player input, targeting
// and the combat AI join it with the combat subsystem.
#pragma once

#include <cstdint>

class CCombat
{
public:
    CCombat();
    ~CCombat();
    CCombat(const CCombat&) = delete;
    CCombat& operator=(const CCombat&) = delete;

    void Initialize();
    void Shutdown();
    bool IsInitialized() const { return m_bInitialized; }

    // True while the player or its area is in combat; blocks saving.
    bool IsAnyCombatActive() const { return false; }
    // Per frame while some combat is active and no minigame runs.
    void Update();
    // The combat-paused frame's choice of the player's target.
    void UpdatePlayerTarget();
    // Empties the player command buffer; when a combat pause ends.
    void ResetPlayerCommands();
    int32_t GetPlayerCommandResets() const { return m_nCommandResets; }
    // Ends every active combat area the player stands in (`ask` 0: without a question).
    void EndPlayerCombatAreas(int ask);

private:
    bool m_bInitialized = false;
    int32_t m_nCommandResets = 0;
};
