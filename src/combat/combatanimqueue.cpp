#include "combat/combatanimqueue.h"

#include "combat/combatservices.h"
#include "creatures/creature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

namespace
{
bool GamePaused()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr && pApp->IsPaused();
}
} // namespace

CCombatAnimQueue::CCombatAnimQueue(CCreature* pCreature) : m_pCreature(pCreature)
{
    m_Ring.Clear();
    Reset();
}

CCombatAnimQueue::~CCombatAnimQueue() = default;

int32_t CCombatAnimQueue::QueueEntry(CAnimQueueEntry* pEntry, int32_t /*keepCutsceneMove*/)
{
    if (pEntry == nullptr)
        return 0;
    if (pEntry->m_nKind == kKindMeta)
        return QueueMetaAnimation(pEntry);
    if (pEntry->m_nKind == kKindBlock || pEntry->m_nKind == kKindPlain)
        pEntry->m_nCount = 0x40;
    else
        pEntry->m_nCount |= 0x40;
    const bool empty = m_Ring.CountLive() == 0;
    m_Ring.Insert(*pEntry);
    if (empty)
        PlayNextAnimationInQueue(0, 0.0f);
    return 1;
}

int32_t CCombatAnimQueue::QueueMetaAnimation(CAnimQueueEntry* pEntry)
{
    if (pEntry == nullptr || pEntry->m_nAnimation > kMetaIgnore || pEntry->m_nAnimation < 0)
        return 0;
    CAnimQueueEntry entry = *pEntry;
    entry.m_nKind = kKindMeta;
    bool merged = false;
    if (entry.m_nAnimation == kMetaStyleSwitch || entry.m_nAnimation == kMetaTurn)
    {
        for (int32_t i = 0; i < CAnimQueueRing::kSlots && !merged; ++i)
        {
            CAnimQueueEntry& slot = m_Ring.GetSlot(i);
            if (slot.IsLive() && slot.m_nKind == kKindMeta && slot.m_nAnimation == entry.m_nAnimation)
            {
                if (entry.m_nAnimation == kMetaStyleSwitch)
                {
                    slot.m_nStyle = entry.m_nStyle;
                    slot.m_nStyleLevel = entry.m_nStyleLevel;
                }
                slot.m_nMove = entry.m_nMove;
                merged = true;
            }
        }
    }
    if (!merged)
        m_Ring.Insert(entry);
    if (m_bPlayNextPending == 0 && !GamePaused() && m_Ring.CountLive() == 1)
        PlayNextAnimationInQueue(0, 0.0f);
    return 1;
}

void CCombatAnimQueue::QueueHitReaction(int32_t animation, int32_t kind, int32_t /*veto*/, int32_t /*keepStatus*/)
{
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nKind = kind;
    entry.m_bKeep = 1;
    QueueEntry(&entry, 0);
}

int32_t CCombatAnimQueue::QueueBlock(CAnimQueueEntry* pEntry)
{
    return QueueEntry(pEntry, 0);
}

int32_t CCombatAnimQueue::QueueDeath(int32_t animation)
{
    Flush(1, 1);
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation > 0 ? animation : 65;
    entry.m_nKind = kKindDeath;
    return QueueEntry(&entry, 0);
}

int32_t CCombatAnimQueue::GetUp(int32_t faceDown, int32_t animation)
{
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation > 0 ? animation : (faceDown != 0 ? 59 : 48);
    entry.m_nKind = kKindGetUp;
    entry.m_bKeep = 1;
    entry.m_fBlend = 0.4f;
    return QueueEntry(&entry, 0);
}

void CCombatAnimQueue::Recover()
{
    GetUp(0, -1);
}

void CCombatAnimQueue::PlayNextAnimationInQueue(int32_t /*useBlend*/, float /*blend*/)
{
    if (m_Ring.CountLive() == 0)
        return;
    m_fStartDelay = 0.0f;
    CAnimQueueEntry& head = m_Ring.GetHeadEntry();
    if (head.m_nKind == kKindMeta && head.m_nAnimation == kMetaStyleSwitch)
    {
        const CAnimQueueEntry switchEntry = head;
        m_Ring.Clear();
        StartStyleSwitchAnimations(switchEntry.m_nStyle, switchEntry.m_nStyleLevel, switchEntry.m_nMove, 0);
    }
}

void CCombatAnimQueue::OnAnimationEvent(const char* /*event*/, int32_t /*wasTransition*/)
{
    if (m_Ring.CountLive() > 1)
    {
        m_Ring.Advance();
        PlayNextAnimationInQueue(0, 0.0f);
    }
    else
        m_Ring.Clear();
}

void CCombatAnimQueue::Update()
{
    if (m_bPlayNextPending != 0)
    {
        m_bPlayNextPending = 0;
        PlayNextAnimationInQueue(0, 0.0f);
    }
    if (m_pCreature != nullptr && m_pCreature->HasStatus(16) && IsSwitchStyleLoaded() && !m_pCreature->HasStatus(31))
        FinishStyleSwitchAnimations(m_nSwitchStyle, m_nSwitchStyleLevel);
}

void CCombatAnimQueue::PlayReady(float /*blend*/)
{
    CCreature* pCreature = m_pCreature;
    if (pCreature == nullptr || pCreature->HasStatus(CCreature::kStatusDead) ||
        pCreature->HasStatus(CCreature::kStatusDying))
        return;
    if (pCreature->HasStatus(1) && !pCreature->HasStatus(78) && !pCreature->HasStatus(29))
        return;
    if (pCreature->HasStatus(17) || pCreature->HasStatus(27) || IsBusy())
        return;
    if (m_nReadyAnimOverride != -1)
    {
        if (pCreature->GetLastAnimation() != m_nReadyAnimOverride)
            pCreature->PlayAnimation(m_nReadyAnimOverride, 1.0f, 0, 0, 0);
        return;
    }
}

int32_t CCombatAnimQueue::CancelKind(int32_t kind, int32_t advance)
{
    if (m_Ring.CountLive() == 0)
        return 0;
    m_Ring.CancelKind(kind);
    const bool current = m_Ring.GetCurrent().m_nKind == kind;
    if (current && advance != 0)
        m_Ring.Advance();
    return current ? 1 : 0;
}

void CCombatAnimQueue::CancelKindAndResume(int32_t kind)
{
    if (CancelKind(kind, 1) != 0 && m_Ring.CountLive() > 0)
        PlayNextAnimationInQueue(0, 0.0f);
}

void CCombatAnimQueue::Interrupt(int32_t playNext, int32_t keepCurrentMove)
{
    if (keepCurrentMove != 0)
        m_Ring.CancelUnlinked(0);
    else
        m_Ring.CancelAll(0);
    if (playNext != 0 && m_Ring.GetHeadEntry().m_nKind != kKindMeta)
        m_Ring.Advance();
    Reset();
    if (playNext != 0 && m_Ring.CountLive() > 0)
        PlayNextAnimationInQueue(0, 0.0f);
}

void CCombatAnimQueue::Flush(int32_t /*evenWhenDead*/, int32_t /*force*/)
{
    m_Ring.Clear();
    Reset();
}

void CCombatAnimQueue::Reset()
{
    m_nComboResetDelay = 0;
    m_bComboResetPending = 0;
    m_bStyleSwitching = 0;
    m_bInterruptGranted = 0;
    m_bPlayNextPending = 0;
    m_fStartDelay = 0.0f;
}

void CCombatAnimQueue::DropTurnEntries()
{
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        CAnimQueueEntry& slot = m_Ring.GetSlot(i);
        if (slot.m_nKind == kKindMeta && slot.m_nAnimation == kMetaTurn)
            slot.m_nAnimation = kMetaIgnore;
    }
}

void CCombatAnimQueue::DropOldestBuffered()
{
    if (m_Ring.CountLive() > 0)
        m_Ring.CancelOldestChain();
}

void CCombatAnimQueue::CancelStyleSwitchMeta()
{
    for (int32_t i = 0; i < CAnimQueueRing::kSlots; ++i)
    {
        CAnimQueueEntry& slot = m_Ring.GetSlot(i);
        if (slot.IsLive() && slot.m_nKind == kKindMeta && slot.m_nAnimation == kMetaStyleSwitch)
        {
            m_Ring.ResetSlot(i);
            if (!m_Ring.FindNextLive())
                m_Ring.Clear();
            return;
        }
    }
}

bool CCombatAnimQueue::IsBusy() const
{
    return m_Ring.CountLive() > 0;
}

bool CCombatAnimQueue::CanStartMove()
{
    if (m_pCreature == nullptr || m_pCreature->m_bInCombat == 0)
        return true;
    if (!IsBusy())
    {
        for (const int status : {6, 7, 27, 24})
        {
            if (m_pCreature->HasStatus(status))
                m_pCreature->SetStatus(status, 0, -1, 2.0f);
        }
    }
    return m_bInterruptGranted != 0 || !IsBusy();
}

int32_t CCombatAnimQueue::GetCurrentAnimation() const
{
    return IsBusy() ? m_Ring.GetHeadEntry().m_nAnimation : -1;
}

int32_t CCombatAnimQueue::GetCurrentMove() const
{
    return IsBusy() ? m_Ring.GetHeadEntry().m_nMove : -1;
}

int32_t CCombatAnimQueue::GetCurrentKind() const
{
    return IsBusy() ? m_Ring.GetHeadEntry().m_nKind : kKindIdle;
}
