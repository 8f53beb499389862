// CCrustEffect: a timed visual crust on a game object (focus refused, resist feedback, player input
// flashes), made from a row of the crust table; and the process-wide registry of live crusts.
//
// So far a crust records its row, owner and duration and ends when its duration has passed, or, held
// "until ended", when it is ended or its owner leaves play; its model and sound join it with the visual
// effects. LoadCrustEffectColumns caches the visual-effect table's columns.
#pragma once

#include <cstdint>

class CCrustEffect
{
public:
    // Makes a crust of that row on the owner, or starts the owner's live crust of that row again with the
    // new timer; null for a negative row. The timer is the duration in milliseconds, kTimerUntilEnded for a
    // crust held until it is ended, kTimerByAnimation for the length of its "duration" animation (the
    // default duration until crusts play models). The other arguments are the level-of-detail class, the
    // attach flag, the source object and the rumble flag.
    static CCrustEffect* Create(int32_t row, uint32_t ownerId, int32_t lodClass, int32_t timerMs, int32_t attach,
                                int32_t source, int32_t rumble);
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
    // Per frame: ends the crusts whose owner is no longer an active creature (judged only where the object
    // storage exists), ages the timed ones and deletes the ended ones.
    static void UpdateAll(float frameTime);
    // Deletes every crust; when the active area is unloaded.
    static void ClearAll();
    static int32_t GetLiveCount();

    int32_t GetRow() const { return m_nRow; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    bool IsHeldUntilEnded() const { return m_bUntilEnded; }

    static constexpr int32_t kTimerByAnimation = -1;
    static constexpr int32_t kTimerUntilEnded = -2;
    // A crust timed by its animation lasts this long, in seconds, while crusts have no models.
    static constexpr float kDefaultDuration = 1.0f;

private:
    CCrustEffect(int32_t row, uint32_t ownerId);
    ~CCrustEffect() = default;

    void SetTimer(int32_t timerMs);

    int32_t m_nRow;
    uint32_t m_nOwnerId;
    float m_fRemaining = kDefaultDuration;
    bool m_bUntilEnded = false;
    bool m_bEnded = false;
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
