// CTimedMessageQueue: the accessor of the process-wide first-in-first-out queue of timed on-screen
// messages. It holds no state of its own: construct one on the stack around each use.
//
// The head message shows in the hint panel (76) until its time runs out, then the next follows. The panel
// fades in as the queue starts showing and fades out over the last 0.75 s of the last message.
#pragma once

#include <cstdint>

class CTimedMessage
{
public:
    int32_t m_nStrRef = 0;
    float m_fRemaining = 0.0f;
};

class CTimedMessageQueue
{
public:
    static constexpr float kFadeSeconds = 0.75f;

    virtual ~CTimedMessageQueue() = default;

    // Takes the message over, sets its time and appends it.
    void Add(CTimedMessage* pMessage, float seconds);
    // A message showing the talk-table text `strRef` for `seconds`.
    void Add(int32_t strRef, float seconds);
    // Takes that message out of the queue (the caller owns it again); nothing when it is not queued.
    void Remove(CTimedMessage* pMessage);
    // Once per frame: ages the head, drops it when its time is up, and opens, fills and fades the panel.
    void Update(float frameTime);
    // Deletes every message and closes the panel.
    void Clear();
    int GetCount() const;
    // The head message, null when empty.
    const CTimedMessage* GetHead() const;
};
