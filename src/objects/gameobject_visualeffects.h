// CGameObject_VisualEffects: the optional part that holds the visual effects shown on or around an
// object (glows, trails, hit sparks, selection markers), or, for an area, at points of the area.
//
// CGameObject_VisualEffects is responsible for creating effects from rows of the visual-effect table,
// for turning "PixelFlare" and "AmpEffect" rows into their global effects instead (a lighting animation,
// a colour-ramp entry), for ending, advancing and deleting its effects, and for the arbitration that
// shows only one prioritised effect of a kind at a time. Creatures, the player's creature, placeables and
// areas carry one; it saves nothing.
#pragma once

#include "base/qorlinkedlist.h"
#include "base/qorstring.h"
#include "base/vectormath.h"
#include "combat/visualeffect.h"

#include <cstdint>

class CGameObject;

class CGameObject_VisualEffects
{
public:
    CGameObject_VisualEffects() = default;
    // Deletes every effect (DestroyAll).
    ~CGameObject_VisualEffects();
    CGameObject_VisualEffects(const CGameObject_VisualEffects&) = delete;
    CGameObject_VisualEffects& operator=(const CGameObject_VisualEffects&) = delete;

    CGameObject* GetOwner() const { return m_pOwner; }
    // CGameObject::BindParts sets it.
    void SetOwner(CGameObject* pOwner) { m_pOwner = pOwner; }

    // An effect on the owner (not for an area: 0): the row's "PixelFlare" or "AmpEffect" diverts the
    // request to a lighting animation or a colour-ramp entry. An unfinished effect of the same id with a
    // duration phase on the same owner node is extended instead of a second one being made (never for ids
    // 3 and 4, nor for an instant request): a duration of 0 adds a hold, so it needs one more End. `angle`
    // turns an area model about z, in degrees. `ownerNode` is where the model hangs, `targetNode` where a
    // beam ends on the target; both fall back to "root". A negative duration counts as 0 (until ended).
    // 1 when made, extended or diverted; 0 when the row cannot be loaded.
    int32_t CreateVisualEffect(uint16_t id, int32_t instant, int32_t lodClass, CGameObject* pTarget,
                               float angle, int32_t duration, const CQorString& ownerNode,
                               const CQorString& targetNode, const Vector& offset);
    // An effect at a point of the owning area (only for an area: else 0); `unused` is kept for the
    // callers. 1, or 0 when the row cannot be loaded.
    int32_t CreateVisualEffectInArea(uint16_t id, int32_t instant, int32_t lodClass, int32_t unused,
                                     float angle, const Vector& position);
    // Ends (unforced) the first unfinished effect of that id; 0 when there is none.
    int32_t DestroyVisualEffect(uint16_t id);
    // Destroys and deletes every effect.
    void DestroyAll();
    bool HasVisualEffect(uint16_t id) const;
    // Per frame (CGameObject::Update; an area calls it itself): advances every effect and deletes the
    // removable ones.
    void Update();
    // The lighting animation of a pixel-flare row (2DA 73). 1.
    int32_t CreatePixelFlare(int32_t row);
    // A colour-ramp entry from an amp-effect row (2DA 110). 1.
    int32_t CreateAmpEffect(int32_t row);

    // The type-priority pass: shows (re-attaches) the winner of kind `kind` and hides (detaches) the other
    // prioritised effects of that kind: priority-0 effects always show; of the rest the smallest priority
    // wins, the later one among equals.
    void ArbitrateKind(uint8_t kind);

    int32_t GetEffectCount() const { return m_Effects.GetCount(); }
    // The listed effect at a position in creation order; null out of range.
    CVisualEffect* GetEffectAt(int32_t index) const;

private:
    // Appends, attaches, starts and arbitrates a freshly loaded effect.
    void AddLoaded(CVisualEffect* pEffect, float angle);
    bool OwnerIsArea() const;

    CGameObject* m_pOwner = nullptr;
    // Owned CVisualEffect pointers in creation order.
    CQorLinkedList m_Effects;
};
