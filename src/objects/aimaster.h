// CAIMaster: the game's AI event master: the queue of timed events for game objects and the AI-level
// lists whose objects get their AI step each frame.
//
// So far the queue and the level lists exist but stay empty (no game object posts events or takes an AI
// level yet): Update delivers nothing and Clear and RemoveEventsFor have nothing to free. Events, their
// payloads, the level lists' time budget and saving the queue join it with the game-object model.
#pragma once

#include <cstdint>

class CAIMaster
{
public:
    // The number of AI levels; level 4 gets its AI step first.
    static constexpr int kLevelCount = 5;

    CAIMaster() = default;
    // Does not free queued events: the owner calls Clear first.
    ~CAIMaster() = default;
    CAIMaster(const CAIMaster&) = delete;
    CAIMaster& operator=(const CAIMaster&) = delete;

    // Once per unpaused frame: delivers the due events, then the objects of the level lists take their
    // AI step.
    void Update();
    // Frees every queued event without delivering it; the teardown before a request.
    void Clear();
    // Removes and frees every queued event whose receiver is that object.
    void RemoveEventsFor(uint32_t objectId);
    int32_t GetEventCount() const { return m_nEventCount; }

    // The id of the action the AI part has just run; nothing reads it.
    int32_t m_nLastActionId = -1;

private:
    int32_t m_nEventCount = 0;
};
