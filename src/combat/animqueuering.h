// The ring of ten entries that a fighter's combat animation queue keeps its coming animations in, and the
// style-history records a creature keeps beside it.
//
// The ring only stores, orders and cancels; CCombatAnimQueue decides what to queue and when to play. Slots
// run 0..9 and wrap; the head is the entry being played, the tail the newest one, and "the slots after the
// head" are head+1, head+2, ... up to the slot before the head.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct CStyleAnim;

// One queued combat animation: sixteen 32-bit words, no virtual functions.
struct CAnimQueueEntry
{
    // What an entry is (the queue knows more kinds; these are the ones the ring itself tells apart).
    static constexpr int32_t kKindMove = 0;
    static constexpr int32_t kKindBlock = 2;
    static constexpr int32_t kKindEvade = 11;
    static constexpr int32_t kKindPause = 12;
    static constexpr int32_t kKindPlain = 14;

    int32_t m_nAnimation = -1;  // index into the style's animation records; -1 = empty slot
    int32_t m_nMove = -1;       // style move index, -1 for none
    int32_t m_nStyle = 0;       // row of the combat manager's style table
    uint8_t m_nStyleLevel = 0;  // the style's level (low byte of the fourth word)
    uint8_t m_aLevelPad[3] = {0, 0, 0};
    float m_fSpeed = 1.0f;
    int32_t m_nAnimValue1 = 0;  // the animation record's column 15, copied when inserted
    int32_t m_nAnimValue2 = 0;  // the animation record's column 16, copied when inserted
    int32_t m_nCount = 1;       // the play flags the queue hands to the animation system
    int32_t m_nKind = 0;
    int32_t m_bChain = 0;       // a buffered command
    int32_t m_bRepeated = 0;    // repeats an earlier entry: the queue plays its transition-out part
    int32_t m_nChainValue = 0;  // the command id of a buffered entry
    int32_t m_bKeep = 0;        // continues the combo before it
    float m_fBlend = 0.0f;      // the queue's blend-in time (the ring only clears it)
    int32_t m_bLinked = 0;      // follow-up of the entry before it
    int32_t m_bCancelled = 0;

    bool IsLive() const { return m_nAnimation != -1 && m_bCancelled == 0; }
    bool IsTransition() const { return m_bRepeated != 0; }
};
static_assert(sizeof(CAnimQueueEntry) == 64, "an entry is sixteen words");

class CAnimQueueRing
{
public:
    static constexpr int32_t kSlots = 10;

    CAnimQueueRing() { Clear(); }

    // Every slot and the current copy back to a fresh entry; head and tail 0.
    void Clear();
    void ResetSlot(int32_t i);
    int32_t CountLive() const;
    int32_t CountLiveChained() const;
    // The first live slot of the kind from the head onward; -1 when none.
    int32_t FindKind(int32_t kind) const;
    // The chain value of the newest live chained slot (searching back from the slot before the head); 0
    // when none.
    int32_t GetNewestChainValue() const;
    // Stores the entry behind the others. Returns the live count, or, when nothing is stored (a full ring,
    // or a second block), the slot that stopped it.
    int32_t Insert(const CAnimQueueEntry& entry);
    // Finishes the head entry and moves to the next one; returns the live count.
    int32_t Advance();
    void RecomputeTail();
    // Moves the head to the first slot holding an entry at or after it; 1 when one was found.
    int32_t FindNextLive();

    void CancelAll(int32_t includePlain);
    void CancelUnlinked(int32_t includePlain);
    void CancelKind(int32_t kind);
    void CancelAllBut(int32_t kind, int32_t restart, int32_t keepLinked, int32_t keepPlain);
    void CancelAfterUnkept();
    // Cancels the newest buffered chain; returns whether the head entry is chained.
    int32_t CancelChainTail();
    void CancelNestedChains();
    // Cancels the oldest buffered chain behind the head (its first chained slot and the follow-ups linked
    // to it); returns that chain's first slot, -1 when none is queued.
    int32_t CancelOldestChain();
    void RepeatNewest();

    // ---- Access for the queue and its readers
    CAnimQueueEntry& GetSlot(int32_t i) { return m_aSlots[Wrap(i)]; }
    const CAnimQueueEntry& GetSlot(int32_t i) const { return m_aSlots[Wrap(i)]; }
    CAnimQueueEntry& GetHeadEntry() { return m_aSlots[m_nHead]; }
    const CAnimQueueEntry& GetHeadEntry() const { return m_aSlots[m_nHead]; }
    // The copy of the entry being played that end events are matched against.
    CAnimQueueEntry& GetCurrent() { return m_Current; }
    const CAnimQueueEntry& GetCurrent() const { return m_Current; }
    void RefreshCurrent() { m_Current = m_aSlots[m_nHead]; }
    int32_t GetHead() const { return m_nHead; }
    int32_t GetTail() const { return m_nTail; }
    static int32_t Wrap(int32_t i) { return ((i % kSlots) + kSlots) % kSlots; }
    static int32_t Next(int32_t i) { return Wrap(i + 1); }
    static int32_t Prev(int32_t i) { return Wrap(i - 1); }

    // The animation record that insertion reads the speed and the two values from: null for a style
    // outside the style table or one not loaded. Tests may install their own lookup.
    using AnimLookup = const CStyleAnim* (*)(int32_t style, int32_t animation);
    static const CStyleAnim* FindAnimRecord(int32_t style, int32_t animation);
    static void SetAnimLookup(AnimLookup lookup);

private:
    CAnimQueueEntry m_aSlots[kSlots];
    CAnimQueueEntry m_Current;
    int32_t m_nTail = 0;
    int32_t m_nHead = 0;
};

// ---- Style history ------------------------------------------------------------------------------------

// A finished style switch: the new style, the one before it and the id of the effect that charged for it.
class CStyleChangeRecord
{
public:
    CStyleChangeRecord() = default;
    CStyleChangeRecord(int32_t newStyle, int32_t prevStyle, uint64_t effectId)
        : m_nNewStyle(newStyle), m_nPrevStyle(prevStyle), m_nEffectId(effectId)
    {
    }
    virtual ~CStyleChangeRecord() = default;

    // {previous style, effect id, previous appearance, -1}; a short record has no appearance: -1, -1.
    virtual void GetValues(int32_t* pPrevStyle, uint64_t* pEffectId, int32_t* pPrevAppearance,
                           int32_t* pSpare) const;

    int32_t m_nNewStyle = -1;
    int32_t m_nPrevStyle = -1;
    uint64_t m_nEffectId = 0;
};

// A switch into a transformation style also remembers the appearances to change back between.
class CStyleChangeRecordLong : public CStyleChangeRecord
{
public:
    CStyleChangeRecordLong() = default;
    CStyleChangeRecordLong(int32_t newStyle, int32_t prevStyle, uint64_t effectId, int32_t appearance,
                           int32_t prevAppearance, int32_t statusParameter)
        : CStyleChangeRecord(newStyle, prevStyle, effectId), m_nAppearance(appearance),
          m_nPrevAppearance(prevAppearance), m_nStatusParameter(statusParameter)
    {
    }

    void GetValues(int32_t* pPrevStyle, uint64_t* pEffectId, int32_t* pPrevAppearance,
                   int32_t* pSpare) const override;

    int32_t m_nAppearance = -1;
    int32_t m_nSpare1 = -1;
    int32_t m_nPrevAppearance = -1;
    int32_t m_nSpare2 = -1;
    int32_t m_nStatusParameter = 0;
};

// The creature's owned list of style-change records.
class CStyleChangeList
{
public:
    CStyleChangeList() = default;
    ~CStyleChangeList() { DeleteAll(); }
    CStyleChangeList(const CStyleChangeList&) = delete;
    CStyleChangeList& operator=(const CStyleChangeList&) = delete;

    // Takes the record. With `carry` and a record before it, the new record first takes the last record's
    // effect id, so the charge of a chain of switches stays with the chain.
    void Append(std::unique_ptr<CStyleChangeRecord> record, int32_t carry);
    // Deletes every record, the last first.
    void DeleteAll();
    CStyleChangeRecord* GetLast() const { return m_aRecords.empty() ? nullptr : m_aRecords.back().get(); }
    int32_t GetCount() const { return int32_t(m_aRecords.size()); }
    CStyleChangeRecord* GetAt(int32_t i) const
    {
        return i >= 0 && i < GetCount() ? m_aRecords[size_t(i)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CStyleChangeRecord>> m_aRecords;
};
