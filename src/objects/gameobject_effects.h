// CGameObject_Effects: the optional part that holds the game effects applied to an object.
//
// CGameObject_Effects is responsible for deciding whether an arriving effect takes hold (the owner being
// active, resistance, a creature's block), for delaying it when it has a delay, for timing its expiry and
// pulses on the world clock, for keeping it in a list ordered by effect type, for expiring and pulsing it
// every frame, for removing it on request and for its saved form. What an effect does is not decided
// here: its apply, remove and pulse operations run through the AI event master, which hands them to the
// effect list handler of the effect's type. The part owns every effect it holds (listed, pending after a
// load, or delayed). Creatures, the player's creature and placeables carry one.
//
// Saved form inside the object's struct: "EffectListPosition" (word, written when not 0) and
// "EffectList" (a list, always written, one struct per listed effect). Pending and delayed effects are
// not saved; loaded effects wait in the pending list until the owner is activated.
#pragma once

#include "base/qorarraylist.h"

#include <cstdint>

class CGameEffect;
class CGameObject;
class CResGFF;
struct CResStruct;

// Set by the focus meter while it applies its threshold effects: effects then take hold even on an
// inactive, resisting or blocking owner.
extern int32_t g_bForcedEffectApplication;

class CGameObject_Effects
{
public:
    CGameObject_Effects() = default;
    // Deletes every effect still held, without running any handler (the owner is gone by then).
    ~CGameObject_Effects();
    CGameObject_Effects(const CGameObject_Effects&) = delete;
    CGameObject_Effects& operator=(const CGameObject_Effects&) = delete;

    CGameObject* GetOwner() const { return m_pOwner; }
    // CGameObject::BindParts sets it.
    void SetOwner(CGameObject* pOwner) { m_pOwner = pOwner; }

    // Takes ownership of the effect. 1 when it was delayed, kept, or completed at once by its apply
    // handler; 0 when it was refused (it is deleted then). `loading` is passed to the apply handler;
    // `replace` lets an effect of type 1 replace the listed one of its id (see m_bType1Replacement).
    int ApplyEffect(CGameEffect* pEffect, int32_t loading, int32_t replace);
    // Runs the remove handler of a listed effect. When it answers 1 the effect leaves the list, its
    // creator forgets this owner as a target if nothing else of the creator's is on it, and the effect is
    // deleted; any other answer leaves it listed. The handler's answer.
    int RemoveEffect(CGameEffect* pEffect);
    // RemoveEffect for every listed effect with that id; true when at least one went. When none went and
    // keepDelayed is 0, the first delayed effect with that id is dropped and deleted (still false).
    bool RemoveEffectById(uint64_t id, int32_t keepDelayed);
    // RemoveEffect for every listed effect whose creator is that object, each visited once.
    void RemoveEffectsByCreator(uint32_t creatorId);
    // False for -1; else whether a listed effect has that spell id.
    bool HasEffectWithSpellId(int32_t spellId) const;

    int32_t GetEffectCount() const { return m_aEffects.GetCount(); }
    // Whether the effect is one of the listed ones (pointer identity; a removed effect is never reused
    // while a handler runs, see the handler scope in the .cpp).
    bool IsListed(const CGameEffect* pEffect) const;
    // The listed effect at an index; null when out of range.
    CGameEffect* GetEffectAt(int32_t index) const;
    // The first listed effect of that type whose row index equals `rowIndex` (any row index for -1).
    CGameEffect* FindEffect(uint16_t type, int32_t rowIndex) const;
    // FindEffect with the type read from column "EffectID" of the effect table (2DA table 6) at `row`;
    // null when the table or the cell is missing.
    CGameEffect* FindEffectByRow(int32_t row, int32_t rowIndex) const;

    // The objects carrying effects created by this part's owner.
    void AddTarget(uint32_t objectId);
    // Drops the target unless an effect on it still names this part's owner as creator (nothing happens
    // when the target no longer exists or has no effects part).
    void ForgetTarget(uint32_t objectId);
    int32_t GetTargetCount() const { return m_aTargets.GetCount(); }
    uint32_t GetTargetAt(int32_t index) const;

    // The per-frame step (CGameObject::Update): expires and pulses the listed effects, last first, then
    // applies the delayed effects whose due time has passed. The arguments are not used; each effect reads
    // its own clock.
    void Update(uint32_t day, uint32_t time);
    // Puts the effects read by Load back in the list, in order, and empties the pending list; a creature
    // calls it when it is activated. Each runs its apply handler (loading 1) and comes back as it was
    // saved: with its saved expiry, and without the rules of an arriving effect (resistance, blocking,
    // replacement of temporary effects), which it passed when it first came.
    void ApplyPendingEffects();
    // CGameObject::Remove calls it as the object leaves play: strips the owner's removable effects, then
    // deletes every effect still held (listed, pending, delayed) and forgets the targets.
    void Clear();

    int32_t GetPendingCount() const { return m_aPending.GetCount(); }
    int32_t GetDelayedCount() const { return m_aDelayed.GetCount(); }

    int Save(CResGFF* pGFF, CResStruct* pStruct);
    // Reads "EffectListPosition" and appends one new effect per readable "EffectList" element to the
    // pending list. 1.
    int Load(CResGFF* pGFF, CResStruct* pStruct);

    // Field order kept as the object's description gives it.
    CGameObject* m_pOwner = nullptr;
    // Nothing sets it; while set, every arriving effect is marked skip-on-load.
    int32_t m_bSkipOnLoadAll = 0;
    // Set by the script command that applies an effect to every object around a location, around each
    // type-1 application with replace 1, so that the new effect replaces the listed one of its id. Cleared
    // whenever an effect stays in the list.
    int32_t m_bType1Replacement = 0;
    int32_t m_nReserved = -1;
    // Owned; ordered by effect type ascending, arrival order within a type.
    CQorArrayList<CGameEffect*> m_aEffects;
    CQorArrayList<uint32_t> m_aTargets;
    // Owned; read by Load and not yet applied.
    CQorArrayList<CGameEffect*> m_aPending;
    // Owned; waiting for their due time.
    CQorArrayList<CGameEffect*> m_aDelayed;
    // The cursor of the script commands that step through the effects one by one.
    int16_t m_nEffectListPosition = 0;
    // Set by the compound-effect handler while it applies its further effects, so that those do not
    // replace one another.
    int32_t m_bNoReplacement = 0;

private:
    // Keeps a listed effect: expiry (unless `keepExpiry`, for a loaded effect) and pulse times, its place
    // in the list, the creator's target list.
    void KeepEffect(CGameEffect* pEffect, uint32_t nowDay, uint32_t nowMs, bool keepExpiry);
    // Removes the listed effects that a new exclusive temporary effect replaces.
    void ReplaceTemporaryEffects();
    // The feedback of a resisted effect on a creature owner: crust, sound-set line, floating text.
    void ShowResistFeedback(const CGameEffect* pEffect);
    // Due to expire now (never for duration -1.0).
    static bool HasExpired(const CGameEffect* pEffect);
    static void DeleteAll(CQorArrayList<CGameEffect*>& list);
};
