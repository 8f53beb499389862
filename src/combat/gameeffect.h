// CGameEffect: one typed, timed change applied to a game object (a status, damage over time, a stat
// change, ...).
//
// CGameEffect is responsible for the effect record itself: its identity from the process-wide id counter,
// its type and duration kind, its timing fields on the world clock, its parameter lists and its two
// linked sub-effects, and for copying, extending and saving it. What an effect does is decided by the
// handlers of its type; the effects part of an object owns an applied record, a script stack cell owns its
// own copy.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class CGameObject;
class CResGFF;
struct CResStruct;

class CGameEffect
{
public:
    static constexpr int32_t kIntegerCount = 8;
    static constexpr int32_t kFloatCount = 4;
    static constexpr int32_t kStringCount = 6;
    static constexpr int32_t kObjectCount = 4;

    // Subtype word: bits 0-2 the duration type, bits 3-4 the origin code, bit 5 hostile.
    static constexpr uint16_t kDurationTypeMask = 0x0007;
    static constexpr uint16_t kOriginBit3 = 0x0008;
    static constexpr uint16_t kOriginBit4 = 0x0010;
    static constexpr uint16_t kHostileBit = 0x0020;

    // Every field to its default. With newId 1 the record takes the next value of the id counter and is
    // marked exposed; with 0 (records about to be loaded) its id stays 0.
    explicit CGameEffect(int32_t newId);
    // Frees the linked effects (each recursively).
    ~CGameEffect();
    CGameEffect(const CGameEffect&) = delete;
    CGameEffect& operator=(const CGameEffect&) = delete;

    // Makes a fresh record (new id flag 0) the image of a template's identity and timing: its id, subtype,
    // duration, expiry, creator, spell id, effective damage and the Scripted, ImmediatePulse and
    // KeepBlockEffect flags; SkipOnLoad 0. The type and the parameters keep their defaults. Null does
    // nothing.
    void CopyFrom(const CGameEffect* pTemplate);
    // Copies the source's values into this record: its id only when this one has none, the type, subtype,
    // timing, origin and table fields, new copies of its linked effects, and (unless keepParameters) the
    // four parameter lists. ShowFloaties, SkipOnLoad, the delay and due time, OverrideDuration and the
    // managed floaty stay this record's own. Null does nothing.
    void CopyValues(const CGameEffect* pSource, int32_t keepParameters);
    // Takes ownership of both effects as the linked effects (the old ones are freed), then propagates.
    void SetLinkedEffects(CGameEffect* pLinkedA, CGameEffect* pLinkedB);
    // Hands this record's origin code, then (after recursing) its creator, duration, duration type,
    // expiry, spell id, effective damage and id on to the linked effects.
    void PropagateToLinked();
    // Extends a running effect by `addedSeconds`: the duration becomes the time it has left plus the
    // added seconds, at most 5 s with shortCap (the player, a boss) and 20 s otherwise, and the expiry
    // moves to now plus that, on the clock chosen by Scripted.
    void ExtendExpiry(float addedSeconds, int32_t shortCap);
    // Whether feedback floating texts may be shown for this effect on `pObject`: not when ShowFloaties is
    // 0, nor on a creature that is dead or dying, or neutral and fighting; yes otherwise.
    bool ShouldShowFloaties(CGameObject* pObject) const;

    // Parameter lists; an index outside the list asserts, then reads 0 (or the invalid id, "") and
    // writes nothing.
    int32_t GetInteger(int32_t index) const;
    void SetInteger(int32_t index, int32_t value);
    float GetFloat(int32_t index) const;
    void SetFloat(int32_t index, float value);
    uint32_t GetObjectRef(int32_t index) const;
    void SetObject(int32_t index, uint32_t objectId);
    const CQorString& GetString(int32_t index) const;
    void SetString(int32_t index, const CQorString& text);

    uint16_t GetDurationType() const { return uint16_t(m_nSubtype & kDurationTypeMask); }
    // Replaces the low three bits of the subtype word; the other bits stay.
    void SetDurationType(int32_t durationType)
    {
        m_nSubtype = uint16_t((m_nSubtype & ~kDurationTypeMask) | (uint32_t(durationType) & kDurationTypeMask));
    }
    // Marks the effect as coming from an attack (nonzero) or clears that mark.
    void SetHostile(int32_t hostile)
    {
        m_nSubtype = hostile != 0 ? uint16_t(m_nSubtype | kHostileBit) : uint16_t(m_nSubtype & ~kHostileBit);
    }
    // Duration types 1, 5, 6 and 7 expire (and 5 and 7 pulse); 0, 2, 3 and 4 never expire.
    bool IsTemporaryDuration() const;

    void SetCreator(uint32_t objectId) { m_nCreator = objectId; }
    void SetExpiry(uint32_t day, uint32_t ms)
    {
        m_nExpireDay = day;
        m_nExpireTime = ms;
    }
    void GetExpiry(uint32_t& day, uint32_t& ms) const
    {
        day = m_nExpireDay;
        ms = m_nExpireTime;
    }
    // The next pulse of a pulsing effect.
    void SetSecondTime(uint32_t day, uint32_t ms)
    {
        m_nNextPulseDay = day;
        m_nNextPulseTime = ms;
    }
    void GetSecondTime(uint32_t& day, uint32_t& ms) const
    {
        day = m_nNextPulseDay;
        ms = m_nNextPulseTime;
    }
    // When a delayed (parked) effect takes hold.
    void SetDueTime(uint32_t day, uint32_t ms)
    {
        m_nDueDay = day;
        m_nDueTime = ms;
    }
    void GetDueTime(uint32_t& day, uint32_t& ms) const
    {
        day = m_nDueDay;
        ms = m_nDueTime;
    }

    // The value the next record made with a new id would take; ids are never reused within a run.
    static uint64_t PeekNextId();

    // Writes the saved fields into a struct chosen by the caller (an object's "EffectList" element, an AI
    // event payload, a script structure): each scalar only when it is not zero, then the four parameter
    // lists always, with all their elements. Linked effects, the remove flag, the pulse period, the next
    // pulse and the due time are not saved. 1, or 0 at the first failed write.
    int Save(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads the saved fields back; an absent field reads as 0 (0.0, ""), so a record saved fresh comes
    // back as it was. "IntegerList" elements past the eighth go to SetInteger and assert. 1.
    int Load(CResGFF* pGFF, CResStruct* pStruct);

    uint64_t m_nId = 0;
    uint16_t m_nType = 0;
    uint16_t m_nSubtype = 0;
    // Seconds; -1.0 means the expiry test never ends the effect.
    float m_fDuration = 0.0f;
    uint32_t m_nExpireDay = 0;
    uint32_t m_nExpireTime = 0;
    uint32_t m_nCreator = 0xFFFFFFFFu;
    // Origin tag, -1 for none; the style id for an effect of a fighting-style move.
    int32_t m_nSpellId = -1;
    uint32_t m_nEffectiveDamage = 0;
    int32_t m_bExposed = 0;
    int32_t m_bShowFloaties = 1;
    CGameEffect* m_pLinkedA = nullptr;
    CGameEffect* m_pLinkedB = nullptr;
    int32_t m_aIntegers[kIntegerCount] = {};
    float m_aFloats[kFloatCount] = {};
    CQorString m_aStrings[kStringCount];
    uint32_t m_aObjects[kObjectCount] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    int32_t m_bSkipOnLoad = 0;
    int32_t m_bRemoveInProgress = 0;
    float m_fPulsePeriod = 0.0f;
    uint32_t m_nNextPulseDay = 0;
    uint32_t m_nNextPulseTime = 0;
    // The 2DA table number and the row in it that parameterise the effect; -1 for none.
    int32_t m_n2DA = -1;
    int32_t m_nRowIndex = -1;
    float m_fDelay = 0.0f;
    uint32_t m_nDueDay = 0;
    uint32_t m_nDueTime = 0;
    // Nonzero: timed on the game clock; zero: on the focus-scaled clock.
    int32_t m_bScripted = 0;
    float m_fOverrideDuration = 0.0f;
    int32_t m_bImmediatePulse = 0;
    uint32_t m_nManagedFloatyId = 0;
    int32_t m_bKeepBlockEffect = 0;
};
