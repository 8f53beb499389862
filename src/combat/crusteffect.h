// CCrustEffect: a timed visual crust on a game object (focus refused, resist feedback, player input
// flashes), made from a row of the crust table; and the process-wide registry of live crusts.
//
// So far a crust records its row, owner and duration and ends when its duration has passed; its model and
// sound join it with the visual effects. LoadCrustEffectColumns caches the visual-effect table's columns.
#pragma once

#include <cstdint>

class CCrustEffect
{
public:
    // Makes a crust of that row on the owner (the remaining arguments as the callers pass them:
    // 3, -1, 1, 0, 1); null for a negative row.
    static CCrustEffect* Create(int32_t row, uint32_t ownerId, int32_t a, int32_t b, int32_t c, int32_t d,
                                int32_t e);
    // The live crust of that owner and row, or null.
    static CCrustEffect* Find(uint32_t ownerId, int32_t row);
    // Lets a live crust finish rather than vanish: it ends at the next update (its closing phase has no
    // model to play yet). Nothing for null.
    static void End(CCrustEffect* crust);
    // Deletes every crust of the owner at once (no closing phase).
    static void DestroyAllForObject(uint32_t ownerId);
    // Whether the crust is still in the registry (a kept pointer is checked before use: the registry deletes
    // ended crusts).
    static bool IsLive(const CCrustEffect* crust);
    // Per frame: ages every live crust and deletes the ended ones.
    static void UpdateAll(float frameTime);
    // Deletes every crust; when the active area is unloaded.
    static void ClearAll();
    static int32_t GetLiveCount();

    int32_t GetRow() const { return m_nRow; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }

    // A crust without a table entry lasts this long, in seconds.
    static constexpr float kDefaultDuration = 1.0f;

private:
    CCrustEffect(int32_t row, uint32_t ownerId);
    ~CCrustEffect() = default;

    int32_t m_nRow;
    uint32_t m_nOwnerId;
    float m_fRemaining = kDefaultDuration;
};

// Column indexes of the visual-effect table (2DA table 7) and of table 110, -1 when absent; filled by
// LoadCrustEffectColumns at start-up.
struct CCrustEffectColumns
{
    int32_t model = -1, rumblePattern = -1, rumbleCutOff = -1, rumbleRadius = -1, shakeType = -1,
            shakeDelay = -1, shakeDuration = -1, sound = -1, ampEffect = -1, orientWithGround = -1,
            lowGoreModel = -1;
    int32_t ampFile = -1, ampBlendTime = -1;
};
extern CCrustEffectColumns g_CrustEffectColumns;
// Reads the column indexes from the rules object's tables 7 and 110 (all -1 without them).
void LoadCrustEffectColumns();

// The colour ramp back to identity and the process-wide colour-ramp effect removed; at teardown.
void ResetAmpEffects();
// Empties the visual-effect level-of-detail manager; at teardown.
void ClearEffectLodManager();
