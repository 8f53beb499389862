/*
 * Keeps one list of messages for the whole process and lets the front one drive the hint panel.
 * Accessor objects made in different places work on that same list. Update ages the front message
 * alone, deletes it once its time falls below zero, and otherwise opens the panel if needed and
 * sets its text. On an empty list Update closes the panel.
 */
#include "story/timedmessagequeue.h"

#include "gui/guipanelmanager.h"
#include "screens/panelhint.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace timedmessage_detail
{
// The one queue behind every accessor, in arrival order.
std::vector<std::unique_ptr<CTimedMessage>>& Queue()
{
    static std::vector<std::unique_ptr<CTimedMessage>> queue;
    return queue;
}
} // namespace timedmessage_detail

using timedmessage_detail::Queue;

void CTimedMessageQueue::Add(CTimedMessage* pMessage, float seconds)
{
    if (pMessage == nullptr)
        return;
    pMessage->m_fRemaining = seconds;
    // The queue now deletes the message, so it must come from new and must not be queued already.
    Queue().emplace_back(pMessage);
}

void CTimedMessageQueue::Add(int32_t strRef, float seconds)
{
    auto* pMessage = new CTimedMessage();
    pMessage->m_nStrRef = strRef;
    Add(pMessage, seconds);
}

void CTimedMessageQueue::Remove(CTimedMessage* pMessage)
{
    auto& queue = Queue();
    auto it = std::find_if(queue.begin(), queue.end(), [&](const auto& p) { return p.get() == pMessage; });
    if (it == queue.end())
        return;
    (void)it->release();
    // The entry was released first, so erasing it deletes nothing and the caller gets a live
    // message back.
    queue.erase(it);
}

void CTimedMessageQueue::Update(float frameTime)
{
    auto& queue = Queue();
    CGuiPanelManager* pPanels = GameObjectServices::GetGuiManager();
    if (queue.empty())
    {
        if (pPanels != nullptr && pPanels->IsPanelOpen(kPanelHint))
            pPanels->DeletePanel(kPanelHint);
        return;
    }
    CTimedMessage& head = *queue.front();
    const float before = head.m_fRemaining;
    const float after = before - frameTime;
    head.m_fRemaining = after;
    if (after < 0.0f)
    {
        // The next message shows from the next update on.
        queue.erase(queue.begin());
        return;
    }
    if (pPanels == nullptr)
        return;
    CPanelHint* pHint = pPanels->GetPanelAs<CPanelHint>(kPanelHint);
    if (pHint == nullptr && !pPanels->IsPanelOpen(kPanelHint))
    {
        pHint = pPanels->NewPanelAs<CPanelHint>(kPanelHint);
        if (pHint != nullptr)
            pHint->Fade(1, kFadeSeconds);
    }
    if (pHint == nullptr)
        return;
    pHint->SetTextStrRef(head.m_nStrRef);
    // Holds in the frame whose step crosses 0.75 s, say from 0.76 to 0.74, so later frames don't
    // restart the fade. A message queued behind this one keeps the panel up.
    if (before > kFadeSeconds && after < kFadeSeconds && queue.size() == 1)
        pHint->Fade(0, kFadeSeconds);
}

void CTimedMessageQueue::Clear()
{
    Queue().clear();
    // With the list empty this closes the panel now rather than at the next frame's update.
    Update(0.0f);
}

int CTimedMessageQueue::GetCount() const
{
    return static_cast<int>(Queue().size());
}

const CTimedMessage* CTimedMessageQueue::GetHead() const
{
    return Queue().empty() ? nullptr : Queue().front().get();
}
