// CCombatAnimQueue: a fighter's queue of combat animations, created when the creature activates.
//
// It keeps the meta-animations asked of it (an evade, a turn, a style switch) in order, and the
// camera-notification mark: a move that wants the combat camera told when its evade starts sets it, and the
// creature's "Evade" animation event tells the camera and clears it. Each update step takes the entry at the
// head as the current one and lets the previous current one end; a style switch is carried out when it
// becomes current. The combat animation system that plays each entry's animations joins it with combat.
#pragma once

#include "base/vectormath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCreature;

// One entry of the queue. Evades and turns carry a meta-animation id and its parameter; style switches are
// kind 14 with the first field 2, the style entry's index, the style id and its level.
struct CAnimQueueEntry
{
    int32_t m_nMeta = -1;
    int32_t m_nParameter = 0;
    int32_t m_nKind = -1;
    int32_t m_nField = 0;
    int32_t m_nStyleIndex = -1;
    int32_t m_nStyleId = -1;
    int32_t m_nStyleLevel = 0;
    int32_t m_nPriority = 0;
    float m_fSpeed = 1.0f;
    float m_fBlend = 0.0f;
    int32_t m_nCount = 1;
    // The animation the entry plays; -1 for none.
    int32_t m_nAnimation = -1;
};

// The creature's record of the fighting move that carries it along (a lunge, a knock-back): the slide reads
// its kind, move id, direction and target, and tells it when the creature arrived.
struct CCombatMoveState
{
    // Kinds whose slide goes on for a creature that is down, and the one whose crust goes with the slide.
    static constexpr int32_t kKindLunge = 5;
    static constexpr int32_t kKindKnockBack = 6;
    static constexpr int32_t kKindCrusted = 16;

    int32_t m_nKind = 0;
    // The queue's move that drives the slide; -1 for none.
    int32_t m_nMoveId = -1;
    Vector m_vDirection;
    Vector m_vTarget;
    float m_fDistance = 0.0f;
    bool m_bArrived = false;

    // The move is over: nothing drives a slide any more.
    void Stop()
    {
        m_nKind = 0;
        m_nMoveId = -1;
    }
};

class CCombatAnimQueue
{
public:
    using Entry = CAnimQueueEntry;
    // The queue holds this many entries; a further request drops the oldest.
    static constexpr size_t kCapacity = 10;
    // The kind the queue reports while no entry is current.
    static constexpr int32_t kKindIdle = 15;
    static constexpr int32_t kKindStyleSwitch = 14;
    static constexpr int32_t kFieldQueuedSwitch = 2;

    void QueueMetaAnimation(int32_t meta, int32_t parameter);
    // Queues a whole entry; it is started by a later step, never at once.
    void QueueMetaAnimation(const CAnimQueueEntry& entry);
    // True while entries wait or one is current.
    bool IsBusy() const { return !m_aEntries.empty() || m_bHasCurrent; }
    const std::vector<Entry>& GetEntries() const { return m_aEntries; }
    // Empties the queue and drops the current entry (the mark stays).
    void Flush()
    {
        m_aEntries.clear();
        m_bHasCurrent = false;
    }

    void SetCameraMark(bool on) { m_bCameraMark = on; }
    bool HasCameraMark() const { return m_bCameraMark; }

    // ---- The current entry
    bool HasCurrentEntry() const { return m_bHasCurrent; }
    const CAnimQueueEntry& GetCurrentEntry() const { return m_Current; }
    // The current entry's animation; -1 while idle.
    int32_t GetCurrentAnimation() const { return m_bHasCurrent ? m_Current.m_nAnimation : -1; }
    // The current entry's kind; 15 while idle.
    int32_t GetCurrentKind() const { return m_bHasCurrent ? m_Current.m_nKind : kKindIdle; }
    // The creature goes back to its ready stance: the current entry ends (what waits stays queued).
    void PlayReady(float blend);
    // How often the queue went back to the ready stance, and the blend last asked for.
    int32_t GetReadyCount() const { return m_nReadyCount; }
    float GetLastReadyBlend() const { return m_fLastReadyBlend; }
    // Drops the first queued style switch (kind 14, first field 2); nothing when none waits.
    void CancelQueuedStyleSwitch();

    // May the owner start a new move? In a fight an idle queue first lets go of the holds that only its
    // animations keep (statuses 6, 7, 27 and 24); then a granted interrupt allows it, else only an empty
    // queue does. Out of a fight it may.
    bool CanStartMove(CCreature& owner);
    // A request that interrupted a held entry lets the owner move meanwhile.
    void SetInterruptGranted(bool on) { m_bInterruptGranted = on; }
    bool IsInterruptGranted() const { return m_bInterruptGranted; }

    // One step, from the owner's update: the current entry has had its turn and ends; the next waiting one
    // becomes current. A style switch that becomes current is carried out for the owner.
    void Step(CCreature& owner);

private:
    std::vector<Entry> m_aEntries;
    CAnimQueueEntry m_Current;
    bool m_bHasCurrent = false;
    bool m_bCameraMark = false;
    bool m_bInterruptGranted = false;
    int32_t m_nReadyCount = 0;
    float m_fLastReadyBlend = 0.0f;
};
