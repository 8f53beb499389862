// CStatMeter: a creature's focus meter. Its capacity (the maximum) grows as the character develops, its
// current value fills in fights and drains over time in portions ("packets"), and it carries the focus-state
// values that the focus effects write while focus mode is on (time factor, damage factor, swing, dazed,
// invulnerable, vulnerable).
//
// Raising the maximum past a threshold of the "focuseffects" table gives the creature that row's effect once
// (ApplyFocusThresholdEffects). The meter of the player asks the heads-up display to lay its bars out again
// whenever its maximum changes.
//
// Saved inside the creature's "Focus" struct, each field only when it is not 0: "STAT_MAX", "STAT_CUR",
// "PACKETS" (floats), then "TIMEFACTOR", "DAMAGE", "SWING", "DAZED" (floats), "INVUL", "VUL" (ints). A
// missing field reads 0, so a saved time factor or damage of 0 stays 0. Values from a file that are not
// finite, or negative, read as 0, and the current value is kept within 0 .. maximum.
#pragma once

#include <cstdint>

class CCreature;
class CResGFF;
struct CResStruct;

class CStatMeter
{
public:
    static constexpr float kDefaultTimeFactor = 0.5f;
    static constexpr float kDefaultDamage = 1.0f;
    // Share of the rate drained per second: in focus mode (fast) and otherwise.
    static constexpr float kFastDecay = 0.2f;
    static constexpr float kSlowDecay = 0.01f;

    CStatMeter();
    virtual ~CStatMeter() = default;
    CStatMeter(const CStatMeter&) = default;
    CStatMeter& operator=(const CStatMeter&) = default;

    // New capacity (0 for a value at or below 0): the current value moves by the same difference and stays
    // within 0 .. maximum. The player's meter then asks the heads-up display to redraw its bars.
    virtual void SetMaximum(float value);
    // With `apply`, the owner creature first receives the "focuseffects" rows whose thresholds the change
    // crosses upwards; then SetMaximum.
    void SetMaximumWithEffects(float value, int32_t apply);
    // Raises the capacity by `amount` (and the current value with it), effects applied.
    void Add(float amount) { SetMaximumWithEffects(m_fMaximum + amount, 1); }
    // The number of portions the meter drains in (0 for a count at or below 0).
    void SetPackets(int32_t count);
    // Drains rate x dt, a fifth of the rate a second when fast, a hundredth otherwise.
    void Decay(float dt, int32_t fast);
    // The current value, kept within 0 .. maximum (not a number reads 0).
    void SetCurrent(float value);
    void AddCurrent(float amount) { SetCurrent(m_fCurrent + amount); }
    void Fill() { m_fCurrent = m_fMaximum; }

    float GetMaximum() const { return m_fMaximum; }
    float GetCurrent() const { return m_fCurrent; }
    float GetPackets() const { return m_fPackets; }
    float GetRate() const { return m_fRate; }
    uint32_t GetOwner() const { return m_nOwner; }
    void SetOwner(uint32_t objectId) { m_nOwner = objectId; }

    int LoadBase(CResGFF* pGFF, CResStruct* pStruct);
    int SaveBase(CResGFF* pGFF, CResStruct* pStruct) const;
    int LoadFocus(CResGFF* pGFF, CResStruct* pStruct);
    int SaveFocus(CResGFF* pGFF, CResStruct* pStruct) const;

    // Gives the creature, in table order, the effect of every "focuseffects" row whose threshold t lies in
    // a < t <= b, each applied with the forced-application flag raised. 1; 0 without a creature.
    static int32_t ApplyFocusThresholdEffects(CCreature* pCreature, int32_t a, int32_t b);

    // Focus-state values: written by the focus effects, read by focus mode, the animation queue, the
    // creature's damage and its actions.
    float m_fTimeFactor = kDefaultTimeFactor;
    float m_fDamage = kDefaultDamage;
    float m_fSwing = 0.0f;
    float m_fDazed = 0.0f;
    int32_t m_bInvulnerable = 0;
    int32_t m_bVulnerable = 0;

private:
    void UpdateRate();

    float m_fMaximum = 0.0f;
    float m_fCurrent = 0.0f;
    float m_fPackets = 0.0f;
    float m_fRate = 0.0f;
    uint32_t m_nOwner;
};
