// CCombatAnimQueue: a fighter's queue of combat animations, created when the creature activates.
//
// So far it keeps the meta-animations asked of it (an evade, a turn) in order for the combat animation
// system to take, and the camera-notification mark: a move that wants the combat camera told when its
// evade starts sets it, and the creature's "Evade" animation event tells the camera and clears it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CCombatAnimQueue
{
public:
    // The queue holds this many entries; a further request drops the oldest.
    static constexpr size_t kCapacity = 10;

    struct Entry
    {
        int32_t m_nMeta = -1;
        int32_t m_nParameter = 0;
    };

    void QueueMetaAnimation(int32_t meta, int32_t parameter);
    // True while entries wait.
    bool IsBusy() const { return !m_aEntries.empty(); }
    const std::vector<Entry>& GetEntries() const { return m_aEntries; }
    // Empties the queue (the mark stays).
    void Flush() { m_aEntries.clear(); }

    void SetCameraMark(bool on) { m_bCameraMark = on; }
    bool HasCameraMark() const { return m_bCameraMark; }

private:
    std::vector<Entry> m_aEntries;
    bool m_bCameraMark = false;
};
