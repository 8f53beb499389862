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

    // An effect on the owner (not for an area: 0). A looping effect of the same id and model name that is
    // not ending takes the new target instead of a second effect being made (never for ids 3 and 4, nor
    // with `instant` set). `angle` turns the effect about z, in degrees. The arguments are those of
    // CVisualEffect::LoadVisualEffect: instant, lodClass, duration (ms), node and model name, offset.
    // 1 when made, refreshed or diverted to a global effect; 0 when the row cannot be loaded.
    int32_t CreateVisualEffect(uint16_t id, int32_t instant, int32_t lodClass, CGameObject* pTarget,
                               float angle, int32_t duration, const CQorString& node,
                               const CQorString& modelName, const Vector& position);
    // An effect at a point of the owning area (only for an area: else 0); `unused` is kept for the
    // callers. 1, or 0 when the row cannot be loaded.
    int32_t CreateVisualEffectInArea(uint16_t id, int32_t instant, int32_t lodClass, int32_t unused,
                                     float angle, const Vector& position);
    // Ends the first listed effect of that id that is not ending yet; 0 when there is none.
    int32_t DestroyVisualEffect(uint16_t id);
    // Takes every effect off the list and deletes it.
    void DestroyAll();
    bool HasVisualEffect(uint16_t id) const;
    // Per frame (CGameObject::Update; an area calls it itself): advances and arbitrates every effect and
    // deletes the finished ones.
    void Update();
    // The lighting animation of a pixel-flare row (2DA 73). 1.
    int32_t CreatePixelFlare(int32_t row);
    // A colour-ramp entry from an amp-effect row (2DA 110). 1.
    int32_t CreateAmpEffect(int32_t row);

    // Shows the winner of kind `kind` and hides the other prioritised effects of that kind: priority-0
    // effects always show; of the rest the smallest priority wins, the later one among equals.
    void ArbitrateKind(uint8_t kind);

    int32_t GetEffectCount() const { return m_Effects.GetCount(); }
    // The listed effect at a position in creation order; null out of range.
    CVisualEffect* GetEffectAt(int32_t index) const;

private:
    // From the list's end, the first other prioritised effect of e's kind that is not ending is hidden
    // (never for kind 3).
    void HidePreviousOfKind(CVisualEffect* pEffect);
    // Appends, orients, advances once and arbitrates a freshly loaded effect.
    void AddLoaded(CVisualEffect* pEffect, float angle);
    bool OwnerIsArea() const;

    CGameObject* m_pOwner = nullptr;
    // Owned CVisualEffect pointers in creation order.
    CQorLinkedList m_Effects;
};
