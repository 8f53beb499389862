#include "story/timedmessagequeue.h"

#include <algorithm>
#include <vector>

namespace
{
struct TimedMessage
{
    CQorString text;
    float remaining;
};

// The one queue behind every accessor.
std::vector<TimedMessage>& Queue()
{
    static std::vector<TimedMessage> queue;
    return queue;
}
} // namespace

void CTimedMessageQueue::Add(const CQorString& text, float seconds)
{
    Queue().push_back({text, seconds});
}

void CTimedMessageQueue::Update(float frameTime)
{
    auto& queue = Queue();
    for (TimedMessage& message : queue)
        message.remaining -= frameTime;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [](const TimedMessage& message) { return message.remaining <= 0.0f; }),
                queue.end());
}

void CTimedMessageQueue::Clear()
{
    Queue().clear();
}

int CTimedMessageQueue::GetCount() const
{
    return static_cast<int>(Queue().size());
}
