// CKnockback: a creature's knock controller. The knockback effect fills it from a row of the knockback
// table and starts it; it then drives the knock: statuses 7 and 24, the reaction entry of the combat
// animation queue and, for sliding knocks, a slide of the body to a target point that the walk mesh allows.
// The queue stops it when the knock-back entry ends and gets the creature up with the controller's get-up
// animation.
//
// Every creature owns one (made with the creature); it points back at its owner and never outlives it.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CCreature;

class CKnockback
{
public:
    // Direction classes relative to the owner's facing: pushed backwards, forwards (a blow from behind),
    // and to either side.
    static constexpr int32_t kClassBackwards = 0;
    static constexpr int32_t kClassForwards = 1;
    static constexpr int32_t kClassSideA = 2;
    static constexpr int32_t kClassSideB = 3;
    // Queue kinds of the reaction entry: a face-down fall, a face-up fall, and a face-up fall that also
    // shows crust row 78.
    static constexpr int32_t kKindFaceDown = 5;
    static constexpr int32_t kKindFaceUp = 6;
    static constexpr int32_t kKindCrusted = 16;
    static constexpr int32_t kCrustedRow = 78;
    // The knock-down kinds a creature with status 33 gets instead of a slide (43 is the heavy animation).
    static constexpr int32_t kKindKnockDown = 7;
    static constexpr int32_t kKindKnockDownHeavy = 8;
    static constexpr int32_t kHeavyKnockDownAnim = 43;
    // An area's height where it has no walk mesh.
    static constexpr float kNoGroundHeight = -9.0f;

    explicit CKnockback(CCreature* pOwner);
    CKnockback(const CKnockback&) = delete;
    CKnockback& operator=(const CKnockback&) = delete;

    // Every field back to its reset value except the owner and the source.
    void Reset();
    // Direction and class from the request (ComputeDirection), then the animation and kind of the class.
    void ChooseReaction(int32_t request);
    // Request 1, 2, 3, 4 takes class 0, 1, 3, 2; 0 derives the direction from the source (a creature
    // other than the owner pushes from 0.1 behind itself towards the owner; anything else pushes the
    // owner backwards) and classifies it; any other value keeps the direction. z is cleared and the
    // direction normalised in every case.
    void ComputeDirection(int32_t request);
    // The class's direction (z 0, normalised); a class other than 1, 2 or 3 gives the backwards one and
    // class 0.
    void SetDirectionByClass(int32_t dirClass);
    // 1 when the direction lies within 45 degrees of the facing, 0 within 45 degrees of its opposite,
    // otherwise 2 or 3 by the side.
    static int32_t ClassifyDirection(const Vector& facing, const Vector& direction);
    // The reaction animation and queue kind a class gets when the knock names no animation.
    static void GetClassReaction(int32_t dirClass, int32_t* pAnim, int32_t* pKind);
    // Seconds the reaction animation and its follow-ups play (the last follow-up not counted); never 0.
    float GetAnimLength() const;
    // A personal radius of at least 1.0 on an appearance other than 55.
    bool IsLargeTarget() const;
    // The slide's end from the start, direction (the class's when zero) and distance, or the given target:
    // at most 1.0 away for a large target with a reaction animation (outside cutscenes), stopped where the
    // walk-mesh test is blocked, and the start itself when the area has no ground there. The owner's path
    // request takes it as its destination.
    void ComputeSlideTarget();
    // 1 starts the knock, 0 stops it.
    void Start(int32_t active);

    int32_t m_nRow = 0;
    int32_t m_bActive = 0;
    float m_fDistance = 0.0f;
    float m_fSpeed = 0.0f;
    Vector m_vStart;
    // Zero: computed from the direction and the distance when the knock starts.
    Vector m_vTarget;
    // Zero: taken from the class when the knock starts.
    Vector m_vDirection;
    CCreature* m_pCreature = nullptr;
    uint32_t m_nSource = 0xFFFFFFFFu;
    int32_t m_bSlide = 0;
    int32_t m_nReactionAnim = -1;
    int32_t m_nKind = kKindFaceUp;
    // -1: the queue chooses.
    int32_t m_nGetUpAnim = -1;
    int32_t m_nDirClass = 0;
    float m_fAnimLength = 0.0f;
    float m_fSavedDistance = 0.0f;

private:
    // Start (1) itself.
    void StartKnock();
    bool m_bStarting = false;
    // The owner's facing, or (0, 1, 0) when it has none.
    Vector GetFacing() const;
};
