// CTimedMessageQueue: the accessor of the process-wide queue of timed on-screen messages. It holds no
// state of its own: construct one on the stack around each use.
//
// So far a message is its text and the seconds it stays; the per-frame step ages them and drops the ones
// whose time is up. Drawing them joins the queue with the conversation screens.
#pragma once

#include "base/qorstring.h"

class CTimedMessageQueue
{
public:
    // Queues a text shown for `seconds`.
    void Add(const CQorString& text, float seconds);
    // Once per unpaused frame.
    void Update(float frameTime);
    // Empties the queue; at teardown.
    void Clear();
    int GetCount() const;
};
