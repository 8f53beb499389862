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
    // The player's automatic targeting, each frame in combat mode and in the combat-paused frame: the camera
    // follows the player's current target (the combat camera with one, the player camera without).
    void UpdatePlayerTarget();
    // Empties the player command buffer; when a combat pause ends.
    void ResetPlayerCommands();
    int32_t GetPlayerCommandResets() const { return m_nCommandResets; }
    // Ends every active combat area the player stands in (`ask` 0: without a question).
    void EndPlayerCombatAreas(int ask);

    // Fields of a fighting-style move (move index, style slot): its effect-definition row, its flag, its
    // effect duration and its effect value. Each answers 0 when the slot is outside the style table or
    // holds no style; the style table joins the manager with the fighting styles, so until then every
    // slot is empty.
    int32_t GetStyleMoveEffectRow(int32_t /*move*/, int32_t /*slot*/) const { return 0; }
    int32_t GetStyleMoveFlag(int32_t /*move*/, int32_t /*slot*/) const { return 0; }
    float GetStyleMoveDuration(int32_t /*move*/, int32_t /*slot*/) const { return 0.0f; }
    int32_t GetStyleMoveEffectValue(int32_t /*move*/, int32_t /*slot*/) const { return 0; }

private:
    bool m_bInitialized = false;
    int32_t m_nCommandResets = 0;
};
