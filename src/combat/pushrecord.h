// CSinkReaction: a creature sinking into the ground (status 41): each frame it goes down a little and fades,
// and once it has sunk to its depth limit it vanishes, its visual effect goes and it dies. The creature makes
// one when its slot is set up; the effect that starts the sinking fills the limit and the effect id, and the
// creature's update steps it while status 41 holds.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CCreature;

struct CSinkReaction
{
    // The creature is first moved this far away from where its knock started, then sinks by the step and
    // fades by the alpha step each frame.
    static constexpr float kFirstMove = 3.0f;
    static constexpr float kDepthStep = 0.2f;
    static constexpr float kAlphaStep = 0.02f;
    static constexpr int32_t kStatusSinking = 41;

    uint32_t m_idOwner = 0xFFFFFFFFu;
    float m_fDepthLimit = 0.0f;
    // The visual effect destroyed when the creature has sunk; 0 for none.
    uint16_t m_nVisualEffect = 0;
    float m_fDepth = 0.0f;
    int32_t m_nStep = 0;
    Vector m_vPosition;

    explicit CSinkReaction(uint32_t owner) : m_idOwner(owner) {}

    // One frame of the sinking of `creature` (its owner).
    void Step(CCreature& creature);
};

