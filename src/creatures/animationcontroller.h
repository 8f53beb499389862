// CAnimationController: a creature's front door to the animation system.
//
// It turns a request to play an animation id into an animation request, overrides it while the creature
// is held by a status, and remembers the animation it last started (saved as "AnimCurrent"). It also picks
// the locomotion animation that fits the creature's speed and plays it at the rate that keeps the feet
// from sliding, starting a new gait at the phase the old one had reached.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class CCreature;
struct CAnimRequest;

class CAnimationController
{
public:
    // Speeds at or above this fraction of a gait's reference speed select that gait (slightly less than
    // five sixths on purpose: the thresholds of the data were tuned against it).
    static constexpr float kGaitFactor = 0.83333f;
    static constexpr float kSprintFactor = 1.5f;
    // Animation ids the controller chooses.
    static constexpr int32_t kAnimWalk = 0;
    static constexpr int32_t kAnimCombatWalk = 2;
    static constexpr int32_t kAnimRun = 4;
    static constexpr int32_t kAnimIdle = 8;
    static constexpr int32_t kAnimJog = 28;
    static constexpr int32_t kAnimSprint = 270;

    CAnimationController() = default;
    explicit CAnimationController(CCreature* pOwner) : m_pOwner(pOwner) {}

    // 1 when the animation system played it.
    int32_t PlayAnimation(int32_t animation, float speed, uint32_t flags, float start, const CAnimRequest* pTemplate);
    // The locomotion animation for the movement kind (0 forward, 1-7 the others) and its reference speed.
    int32_t SelectMovementAnimation(int32_t kind, uint32_t flags, float& reference);
    // Plays the locomotion animation unless it already plays at the right rate (then 0).
    int32_t PlayMovementAnimation(int32_t kind, uint32_t flags);
    // Plays a model animation on body and head past the animation system.
    int32_t PlayNamed(const CQorString& name, float speed, uint32_t flags, float start, float blend);

    int32_t GetCurrent() const { return m_nCurrent; }
    void SetCurrent(int32_t animation) { m_nCurrent = animation; }
    CCreature* GetOwner() const { return m_pOwner; }
    void SetOwner(CCreature* pOwner) { m_pOwner = pOwner; }

private:
    CCreature* m_pOwner = nullptr;
    int32_t m_nCurrent = -1;
};
