/*
 * Runs a fixed ring of queued animations and, at the end, a list of style change records. Insert
 * writes at the tail, Advance drops the head and moves on to the next usable slot, and m_Current
 * is refreshed when either puts a new entry at the head. The cancel methods only mark slots behind
 * the head; Insert and Advance later turn marked slots into empty ones. Slots are addressed
 * relative to the head through Wrap, so walking n upwards from the head follows the queue order.
 */
#include "combat/animqueuering.h"

#include "combat/styleanimstorage.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"

namespace
{
// Yields null when the style, its storage or its animation storage is absent, so callers need a
// single null check.
const CStyleAnim* LookUpInStyleTable(int32_t style, int32_t animation)
{
    // Tested before the cast, which would turn -1 into 4294967295.
    if (style < 0)
        return nullptr;
    const CStyleStorage* pStorage = CStyleTable::Shared().GetStorage(uint32_t(style));
    const CStyleAnimStorage* pAnims = pStorage != nullptr ? pStorage->GetAnimStorage() : nullptr;
    return pAnims != nullptr ? pAnims->GetAnim(animation) : nullptr;
}

// One lookup serves every ring in the process, so replacing it affects them all.
CAnimQueueRing::AnimLookup g_pAnimLookup = &LookUpInStyleTable;
} // namespace

const CStyleAnim* CAnimQueueRing::FindAnimRecord(int32_t style, int32_t animation)
{
    return g_pAnimLookup(style, animation);
}

void CAnimQueueRing::SetAnimLookup(AnimLookup lookup)
{
    // Null restores the style table lookup, so FindAnimRecord can call the pointer without testing
    // it.
    g_pAnimLookup = lookup != nullptr ? lookup : &LookUpInStyleTable;
}

void CAnimQueueRing::Clear()
{
    for (CAnimQueueEntry& slot : m_aSlots)
        slot = CAnimQueueEntry();
    m_Current = CAnimQueueEntry();
    m_nTail = 0;
    m_nHead = 0;
}

void CAnimQueueRing::ResetSlot(int32_t i)
{
    m_aSlots[Wrap(i)] = CAnimQueueEntry();
}

int32_t CAnimQueueRing::CountLive() const
{
    int32_t count = 0;
    for (const CAnimQueueEntry& slot : m_aSlots)
        count += slot.IsLive() ? 1 : 0;
    return count;
}

int32_t CAnimQueueRing::CountLiveChained() const
{
    int32_t count = 0;
    for (const CAnimQueueEntry& slot : m_aSlots)
        count += slot.IsLive() && slot.m_bChain != 0 ? 1 : 0;
    return count;
}

// Searches from the head in queue order and returns a slot index, not a distance from the head.
// The head itself counts as a match; -1 means none.
int32_t CAnimQueueRing::FindKind(int32_t kind) const
{
    for (int32_t n = 0; n < kSlots; ++n)
    {
        const int32_t i = Wrap(m_nHead + n);
        if (m_aSlots[i].IsLive() && m_aSlots[i].m_nKind == kind)
            return i;
    }
    return -1;
}

int32_t CAnimQueueRing::GetNewestChainValue() const
{
    // Starts just behind the head and walks backwards, so the newest entries come first and the
    // head is tried last, at n = kSlots. The index passed to Wrap goes negative here.
    for (int32_t n = 1; n <= kSlots; ++n)
    {
        const CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead - n)];
        if (slot.IsLive() && slot.m_bChain != 0)
            return slot.m_nChainValue;
    }
    return 0;
}

// Returns the number of live entries after a successful insert. A refused block returns the slot
// of the block already queued, and a full ring returns the tail's slot index.
int32_t CAnimQueueRing::Insert(const CAnimQueueEntry& entry)
{
    // Cancelled slots are emptied first, so that they neither count below nor hold up the tail.
    for (CAnimQueueEntry& slot : m_aSlots)
    {
        if (slot.m_bCancelled != 0)
            slot = CAnimQueueEntry();
    }
    if (CountLive() > 0)
    {
        // A second block is refused before the tail moves: moving it first would leave an empty slot in
        // the run for every refused block, until the ring reports itself full with room to spare.
        if (entry.m_nKind == CAnimQueueEntry::kKindBlock)
        {
            const int32_t block = FindKind(CAnimQueueEntry::kKindBlock);
            if (block != -1)
                return block;
        }
        // The tail moves only when something is live; in an empty ring the entry goes into the
        // tail slot itself. A live slot after the tail means the ring is full, and the step is
        // undone.
        m_nTail = Next(m_nTail);
        if (m_aSlots[m_nTail].IsLive())
        {
            m_nTail = Prev(m_nTail);
            return m_nTail;
        }
    }
    CAnimQueueEntry& slot = m_aSlots[m_nTail];
    slot = entry;
    if (slot.m_nKind != CAnimQueueEntry::kKindPlain)
    {
        const CStyleAnim* pRecord = FindAnimRecord(slot.m_nStyle, slot.m_nAnimation);
        // A speed of exactly 1, or one not above 0, means the record's own speed is used. So 1.5
        // is kept, while 1.0, 0 and -2 are replaced by m_fColumn2, or by 0 without a record.
        if (slot.m_fSpeed == 1.0f || !(slot.m_fSpeed > 0.0f))
            slot.m_fSpeed = pRecord != nullptr ? pRecord->m_fColumn2 : 0.0f;
        slot.m_nAnimValue1 = pRecord != nullptr ? pRecord->m_nColumn15 : 0;
        slot.m_nAnimValue2 = pRecord != nullptr ? pRecord->m_nColumn16 : 0;
    }
    const int32_t live = CountLive();
    // The new entry is the only live one, so the head has to jump to it wherever Advance left it.
    if (live == 1)
    {
        m_nHead = m_nTail;
        RefreshCurrent();
    }
    return live;
}

int32_t CAnimQueueRing::Advance()
{
    ResetSlot(m_nHead);
    // Every slot is visited at most once before a stop is certain; the bound only guards the loop.
    for (int32_t n = 0; n < 2 * kSlots; ++n)
    {
        m_nHead = Next(m_nHead);
        CAnimQueueEntry& slot = m_aSlots[m_nHead];
        // With nothing live the first uncancelled slot will do; otherwise empty slots are skipped
        // as well, so gaps left by cancelled entries do not stop the queue.
        if (slot.m_bCancelled == 0 && (CountLive() == 0 || slot.m_nAnimation != -1))
            break;
        slot = CAnimQueueEntry();
    }
    RefreshCurrent();
    return CountLive();
}

// Sets the tail to the end of the unbroken run of filled slots that starts at the head. If slots
// head to head + 2 are filled and head + 3 is empty, the tail becomes head + 2. An empty head
// clears the whole ring, including entries further on.
void CAnimQueueRing::RecomputeTail()
{
    if (m_aSlots[m_nHead].m_nAnimation == -1)
    {
        Clear();
        return;
    }
    m_nTail = m_nHead;
    for (int32_t n = 1; n < kSlots; ++n)
    {
        const int32_t i = Wrap(m_nHead + n);
        if (m_aSlots[i].m_nAnimation == -1)
            break;
        m_nTail = i;
    }
}

// Moves the head to the first live slot, starting with the present head. The tail is recomputed
// from the new head, so the head must be set first. With nothing live it returns 0 and changes
// nothing.
int32_t CAnimQueueRing::FindNextLive()
{
    for (int32_t n = 0; n <= kSlots; ++n)
    {
        const int32_t i = Wrap(m_nHead + n);
        if (m_aSlots[i].IsLive())
        {
            m_nHead = i;
            RecomputeTail();
            RefreshCurrent();
            return 1;
        }
    }
    return 0;
}

void CAnimQueueRing::CancelAll(int32_t includePlain)
{
    // Starts at 1 to leave the head entry alone, as the other cancel loops do.
    for (int32_t n = 1; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        if (slot.IsLive() && (slot.m_nKind != CAnimQueueEntry::kKindPlain || includePlain != 0))
            slot.m_bCancelled = 1;
    }
}

void CAnimQueueRing::CancelUnlinked(int32_t includePlain)
{
    bool unlinked = false;
    for (int32_t n = 1; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        // Checked before the live test, so an empty or cancelled slot can end the linked run too.
        // The flag then stays set: after linked, linked, unlinked, linked, the last two are
        // cancelled if they are live and not plain.
        if (slot.m_bLinked == 0)
            unlinked = true;
        if (!slot.IsLive())
            continue;
        if (slot.m_nKind == CAnimQueueEntry::kKindPlain)
        {
            if (includePlain != 0)
                slot.m_bCancelled = 1;
        }
        else if (unlinked)
            slot.m_bCancelled = 1;
    }
}

void CAnimQueueRing::CancelKind(int32_t kind)
{
    for (int32_t n = 1; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        if (slot.IsLive() && slot.m_nKind == kind)
            slot.m_bCancelled = 1;
    }
}

void CAnimQueueRing::CancelAllBut(int32_t kind, int32_t restart, int32_t keepLinked, int32_t keepPlain)
{
    bool linkedRun = keepLinked != 0;
    for (int32_t n = 1; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        // Linked slots directly behind the head are spared whatever their kind. The first unlinked
        // slot ends this for good, so a linked slot further on is judged by its kind.
        if (linkedRun && slot.m_bLinked != 0)
            continue;
        linkedRun = false;
        if (!slot.IsLive() || slot.m_nKind == kind)
            continue;
        if (keepPlain != 0 && slot.m_nKind == CAnimQueueEntry::kKindPlain)
            continue;
        slot.m_bCancelled = 1;
    }
    // Comes after the marking, so that Advance passes over the entries just cancelled.
    if (restart != 0 && m_aSlots[m_nHead].m_nKind != kind)
        Advance();
}

void CAnimQueueRing::CancelAfterUnkept()
{
    bool unkept = false;
    for (int32_t n = 1; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        // Once one slot lacks m_bKeep, later slots are cancelled even if they have it; blocks and
        // plain entries are spared.
        if (slot.m_bKeep == 0)
            unkept = true;
        if (unkept && slot.IsLive() && slot.m_nKind != CAnimQueueEntry::kKindBlock &&
            slot.m_nKind != CAnimQueueEntry::kKindPlain)
            slot.m_bCancelled = 1;
    }
}

int32_t CAnimQueueRing::CancelChainTail()
{
    int32_t start = -1;
    // Walks backwards from the slot before the head, so the chained entry found is the last one in
    // the queue.
    for (int32_t i = Prev(m_nHead); i != m_nHead; i = Prev(i))
    {
        if (m_aSlots[i].IsLive() && m_aSlots[i].m_bChain != 0)
        {
            start = i;
            break;
        }
    }
    if (start != -1)
    {
        // Cancels that entry and what follows it while slots are chained or linked; reaching the
        // head ends the walk around the ring.
        for (int32_t i = start; i != m_nHead; i = Next(i))
        {
            CAnimQueueEntry& slot = m_aSlots[i];
            if (slot.m_bChain == 0 && slot.m_bLinked == 0)
                break;
            if (slot.IsLive())
                slot.m_bCancelled = 1;
        }
    }
    // Reports whether the head entry is itself chained; the loops above never cancel it.
    return m_aSlots[m_nHead].m_bChain != 0 ? 1 : 0;
}

void CAnimQueueRing::CancelNestedChains()
{
    // Every chained slot goes, and while a chain is open so do the follow-ups linked into it; a slot that
    // is neither closes one level.
    int32_t depth = m_aSlots[m_nHead].m_bChain != 0 ? 1 : 0;
    for (int32_t n = 1; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        if (slot.m_bChain != 0)
        {
            if (slot.IsLive())
                slot.m_bCancelled = 1;
            // With a chained head depth starts at 1, and a chained slot makes it 2. One slot that
            // is neither brings it back to 1, so a linked slot after it is still cancelled; a
            // second one brings it to 0, and linked slots then stay.
            ++depth;
        }
        else if (depth > 0)
        {
            if (slot.m_bLinked == 0)
                --depth;
            else if (slot.IsLive())
                slot.m_bCancelled = 1;
        }
    }
}

// Returns the slot index of the chained entry it cancelled, or -1 when none is queued behind the
// head.
int32_t CAnimQueueRing::CancelOldestChain()
{
    int32_t n = 1;
    for (; n < kSlots; ++n)
    {
        const CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        if (slot.IsLive() && slot.m_bChain != 0)
            break;
    }
    if (n >= kSlots)
        return -1;
    const int32_t first = Wrap(m_nHead + n);
    m_aSlots[first].m_bCancelled = 1;
    // Its follow-ups go with it.
    for (++n; n < kSlots; ++n)
    {
        CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead + n)];
        if (!slot.IsLive() || slot.m_bLinked == 0)
            break;
        slot.m_bCancelled = 1;
    }
    return first;
}

void CAnimQueueRing::RepeatNewest()
{
    for (int32_t n = 1; n <= kSlots; ++n)
    {
        const CAnimQueueEntry& slot = m_aSlots[Wrap(m_nHead - n)];
        if (!slot.IsLive())
            continue;
        if (slot.m_bRepeated != 0)
            return;
        // A copy, because Insert may reset slots while it runs and the queued original must keep
        // its own fields. m_bRepeated on the copy stops a further call from repeating the repeat.
        CAnimQueueEntry repeat = slot;
        repeat.m_nCount = 1;
        repeat.m_nKind = CAnimQueueEntry::kKindMove;
        repeat.m_bChain = 0;
        repeat.m_nChainValue = 0;
        repeat.m_bKeep = 0;
        repeat.m_bRepeated = 1;
        Insert(repeat);
        return;
    }
}

// ---- Style history ------------------------------------------------------------------------------------

void CStyleChangeRecord::GetValues(int32_t* pPrevStyle, uint64_t* pEffectId, int32_t* pPrevAppearance,
                                   int32_t* pSpare) const
{
    if (pPrevStyle != nullptr)
        *pPrevStyle = m_nPrevStyle;
    if (pEffectId != nullptr)
        *pEffectId = m_nEffectId;
    // This record stores no appearance, so -1 is reported for it and for the spare value. Null
    // pointers are skipped.
    if (pPrevAppearance != nullptr)
        *pPrevAppearance = -1;
    if (pSpare != nullptr)
        *pSpare = -1;
}

void CStyleChangeRecordLong::GetValues(int32_t* pPrevStyle, uint64_t* pEffectId, int32_t* pPrevAppearance,
                                       int32_t* pSpare) const
{
    if (pPrevStyle != nullptr)
        *pPrevStyle = m_nPrevStyle;
    if (pEffectId != nullptr)
        *pEffectId = m_nEffectId;
    if (pPrevAppearance != nullptr)
        *pPrevAppearance = m_nPrevAppearance;
    if (pSpare != nullptr)
        *pSpare = m_nSpare2;
}

void CStyleChangeList::Append(std::unique_ptr<CStyleChangeRecord> record, int32_t carry)
{
    if (record == nullptr)
        return;
    // Has to happen before the push, while back() is still the previous record. With carry set,
    // the new record takes over that record's effect id; in an empty list it keeps its own.
    if (carry != 0 && !m_aRecords.empty())
        record->m_nEffectId = m_aRecords.back()->m_nEffectId;
    m_aRecords.push_back(std::move(record));
}

void CStyleChangeList::DeleteAll()
{
    // Removes from the back, so the records are destroyed newest first.
    while (!m_aRecords.empty())
        m_aRecords.pop_back();
}
