// CEffectListHandler: what each type of game effect does when it is applied, removed or pulsed.
#pragma once

#include <cstdint>

class CGameEffect;
class CGameObject;

// The abstract base of the effect list handler: the effects part reaches the handler only through the
// AI master, which owns one and forwards to these operations.
class CEffectListHandlerBase
{
public:
    virtual ~CEffectListHandlerBase() = default;
    // Builds the per-type dispatch; called once, right after construction.
    virtual void Initialize() = 0;
    // Carries out an effect arriving on an object. 1: the effect completed at once (the effects part then
    // deletes it); 0: it stays listed on the object.
    virtual int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading) = 0;
    // Undoes a listed effect. 1: it may leave the list; anything else keeps it listed.
    virtual int32_t OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect) = 0;
    // One pulse of a pulsing effect. 1 ends the effect.
    virtual int32_t OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect) = 0;
};

// CEffectListHandler is responsible for dispatching an effect by its type to that type's handlers.
// So far only the focus-packet type has a handler; every other effect is kept when applied, may always be
// removed, and pulses without ending (the effect types join with the combat subsystem).
class CEffectListHandler : public CEffectListHandlerBase
{
public:
    CEffectListHandler() = default;
    ~CEffectListHandler() override = default;

    void Initialize() override { m_bInitialized = 1; }
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading) override;
    int32_t OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect) override;
    int32_t OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect) override;

    // Type 35: the creature's focus meter drains in as many more portions as float 0 says (whole numbers;
    // the count never drops below 0). The change is permanent: 1, the effect is not kept.
    static constexpr uint16_t kTypeFocusPackets = 35;
    static int32_t OnApplyEffectFocusPackets(CGameObject* pObject, CGameEffect* pEffect);

    int32_t m_bInitialized = 0;
};
