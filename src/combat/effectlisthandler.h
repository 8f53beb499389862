// CEffectListHandler: what each type of game effect does when it is applied, removed or pulsed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class C2DA;
class CCreature;
class CGameEffect;
class CGameObject;
class CPlayerCreature;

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

// CEffectListHandler dispatches an effect by its 16-bit type to that type's apply, remove and pulse handlers.
// Types without a handler (0, 7, 9, 10 and 56 up) answer 1 for every event: discarded at apply, removed at
// removal, ended at a pulse. The handlers live in four files, one per family.
class CEffectListHandler : public CEffectListHandlerBase
{
public:
    static constexpr uint16_t kTypeCount = 56;
    using ApplyHandler = int32_t (*)(CEffectListHandler*, CGameObject*, CGameEffect*, int32_t);
    using RemoveHandler = int32_t (*)(CEffectListHandler*, CGameObject*, CGameEffect*);
    using PulseHandler = int32_t (*)(CEffectListHandler*, CGameObject*, CGameEffect*);

    CEffectListHandler() = default;
    ~CEffectListHandler() override = default;

    // Fills the three tables; the tables never change afterwards.
    void Initialize() override;
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading) override;
    int32_t OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect) override;
    int32_t OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect) override;

    // The handlers one type has; an empty entry means none.
    ApplyHandler GetApplyHandler(uint16_t type) const { return type < kTypeCount && m_pApply ? (*m_pApply)[type] : nullptr; }
    RemoveHandler GetRemoveHandler(uint16_t type) const { return type < kTypeCount && m_pRemove ? (*m_pRemove)[type] : nullptr; }
    PulseHandler GetPulseHandler(uint16_t type) const { return type < kTypeCount && m_pPulse ? (*m_pPulse)[type] : nullptr; }
    bool IsInitialized() const { return m_pApply != nullptr; }

    // The remove handler of the types whose removal undoes nothing.
    static int32_t OnRemoveEffectNone(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);

    static constexpr uint16_t kTypeFocusPackets = 35;

    // ---- Shared by every handler family
    // The creature a handler acts on: the object as a creature when the object and the effect are both
    // present; null otherwise (the handler then answers 1 and changes nothing).
    static CCreature* HandlerCreature(CGameObject* pObject, const CGameEffect* pEffect);
    // The player creature for the handlers that serve only the player; for any other object the warning
    // "pObject MUST be the player creature!\n" is reported and the answer is null.
    static CPlayerCreature* HandlerPlayerCreature(CGameObject* pObject, const CGameEffect* pEffect);
    // The 2DA table `number` when `row` is one of its rows; null (with a warning naming the table and the
    // row) when the table is missing or the row, which comes from data, lies outside it.
    static const C2DA* GetTableRow(int32_t number, int32_t row);
    // A new effect from row `row` of the effect-definition table with `value` as its parameter; null when
    // there is no campaign or the row makes none (the caller then skips what needed it).
    static CGameEffect* CreateEffect(int32_t row, int32_t value);
    // Feedback text of an effect taking hold, when the effect's ShouldShowFloaties allows it: on the
    // active henchman the henchman panel (33, when open) gains the text and ManagedFloatyID keeps the text
    // reference; on any other creature a managed floating text of floaty row 12 goes up and
    // ManagedFloatyID keeps its id. Nothing for a text reference of 0 or less.
    static void ShowEffectFeedback(CCreature* pCreature, CGameEffect* pEffect, int32_t strRef);
    // Takes the feedback of ShowEffectFeedback down again: the henchman panel loses the text, or the
    // managed floating text of ManagedFloatyID leaves the creature.
    static void RemoveEffectFeedback(CCreature* pCreature, CGameEffect* pEffect);
    // Whether the effect is still listed on the object. A handler that applies further effects asks it
    // after each such apply: a nested apply can kill the creature, whose death strips its effects. An
    // effect removed while any handler runs stays allocated until the outermost handler has returned,
    // so the question is always safe to ask, and a handler whose effect is gone must leave it alone.
    static bool IsEffectListed(CGameObject* pObject, const CGameEffect* pEffect);

    // ---- Status and reaction effects: statuses, stuns, knock-downs, deaths, evades and the like. (effecthandlers_status.cpp)
    // Type 2: crust status.
    static int32_t OnApplyEffectCrustStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                           int32_t restoring);
    static int32_t OnRemoveEffectCrustStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 4: dead.
    static int32_t OnApplyEffectDead(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                    int32_t restoring);
    static int32_t OnRemoveEffectDead(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 5: status.
    static int32_t OnApplyEffectStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                      int32_t restoring);
    static int32_t OnRemoveEffectStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 8: knockback.
    static int32_t OnApplyEffectKnockback(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                         int32_t restoring);
    // Type 11: resurrect.
    static int32_t OnApplyEffectResurrect(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                         int32_t restoring);
    // Type 12: stun.
    static int32_t OnApplyEffectStun(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                    int32_t restoring);
    static int32_t OnRemoveEffectStun(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static int32_t OnPulseEffectStun(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 20: decapitate.
    static int32_t OnApplyEffectDecapitate(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    // Type 21: dying.
    static int32_t OnApplyEffectDying(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                     int32_t restoring);
    static int32_t OnRemoveEffectDying(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 22: evade.
    static int32_t OnApplyEffectEvade(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                     int32_t restoring);
    static int32_t OnRemoveEffectEvade(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 24: host.
    static int32_t OnApplyEffectHost(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                    int32_t restoring);
    static int32_t OnRemoveEffectHost(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 28: reaction.
    static int32_t OnApplyEffectReaction(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                        int32_t restoring);
    // Type 29: faction status.
    static int32_t OnApplyEffectFactionStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                             int32_t restoring);
    static int32_t OnRemoveEffectFactionStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 36: invisible.
    static int32_t OnApplyEffectInvisible(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                         int32_t restoring);
    static int32_t OnRemoveEffectInvisible(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 40: texture replace.
    static int32_t OnApplyEffectTextureReplace(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                              int32_t restoring);
    static int32_t OnRemoveEffectTextureReplace(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 49: fixed crust status.
    static int32_t OnApplyEffectFixedCrustStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                                int32_t restoring);
    static int32_t OnRemoveEffectFixedCrustStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 50: multi status.
    static int32_t OnApplyEffectMultiStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                           int32_t restoring);
    static int32_t OnRemoveEffectMultiStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 51: time factor status.
    static int32_t OnApplyEffectTimeFactorStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                                int32_t restoring);
    static int32_t OnRemoveEffectTimeFactorStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 53: flag status.
    static int32_t OnApplyEffectFlagStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    static int32_t OnRemoveEffectFlagStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 55: row status.
    static int32_t OnApplyEffectRowStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                         int32_t restoring);
    static int32_t OnRemoveEffectRowStatus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static void RegisterStatusHandlers(CEffectListHandler* pHandler);

    // ---- Meter, stat and style effects: health, chi and focus changes, stats and style modifiers. (effecthandlers_meter.cpp)
    // Type 3: damage over time.
    static int32_t OnApplyEffectDamageOverTime(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                              int32_t restoring);
    static int32_t OnRemoveEffectDamageOverTime(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static int32_t OnPulseEffectDamageOverTime(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 6: periodic.
    static int32_t OnApplyEffectPeriodic(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                        int32_t restoring);
    static int32_t OnRemoveEffectPeriodic(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static int32_t OnPulseEffectPeriodic(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 13: stat change.
    static int32_t OnApplyEffectStatChange(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    // Type 19: stat modify base.
    static int32_t OnApplyEffectStatModifyBase(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                              int32_t restoring);
    static int32_t OnRemoveEffectStatModifyBase(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 25: intimidate bonus.
    static int32_t OnApplyEffectIntimidateBonus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                               int32_t restoring);
    static int32_t OnRemoveEffectIntimidateBonus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 26: intuition bonus.
    static int32_t OnApplyEffectIntuitionBonus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                              int32_t restoring);
    static int32_t OnRemoveEffectIntuitionBonus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 27: charm bonus.
    static int32_t OnApplyEffectCharmBonus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    static int32_t OnRemoveEffectCharmBonus(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 30: henchman boost.
    static int32_t OnApplyEffectHenchmanBoost(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                             int32_t restoring);
    static int32_t OnRemoveEffectHenchmanBoost(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static int32_t OnPulseEffectHenchmanBoost(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 31: style descriptor mod.
    static int32_t OnApplyEffectStyleDescriptorMod(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                                  int32_t restoring);
    static int32_t OnRemoveEffectStyleDescriptorMod(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 33: henchman assist.
    static int32_t OnApplyEffectHenchmanAssist(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                              int32_t restoring);
    static int32_t OnRemoveEffectHenchmanAssist(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 34: henchman gift.
    static int32_t OnApplyEffectHenchmanGift(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                            int32_t restoring);
    static int32_t OnRemoveEffectHenchmanGift(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static int32_t OnPulseEffectHenchmanGift(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 35: focus packets.
    static int32_t OnApplyEffectFocusPackets(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                            int32_t restoring);
    // Type 41: focus damage.
    static int32_t OnApplyEffectFocusDamage(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                           int32_t restoring);
    // Type 42: focus time factor.
    static int32_t OnApplyEffectFocusTimeFactor(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                               int32_t restoring);
    // Type 43: focus invulnerable.
    static int32_t OnApplyEffectFocusInvulnerable(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                                 int32_t restoring);
    // Type 44: focus vulnerable.
    static int32_t OnApplyEffectFocusVulnerable(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                               int32_t restoring);
    // Type 45: focus dazed.
    static int32_t OnApplyEffectFocusDazed(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    // Type 47: percent restore.
    static int32_t OnApplyEffectPercentRestore(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                              int32_t restoring);
    static void RegisterMeterHandlers(CEffectListHandler* pHandler);

    // ---- Compound, delayed and area effects: bursts, bundles, delays, links and transformations. (effecthandlers_compound.cpp)
    // Type 1: area burst.
    static int32_t OnApplyEffectAreaBurst(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                         int32_t restoring);
    // Type 14: compound.
    static int32_t OnApplyEffectCompound(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                        int32_t restoring);
    // Type 15: transform end.
    static int32_t OnApplyEffectTransformEnd(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                            int32_t restoring);
    // Type 16: transform.
    static int32_t OnApplyEffectTransform(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                         int32_t restoring);
    static int32_t OnRemoveEffectTransform(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 17: on expire.
    static int32_t OnApplyEffectOnExpire(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                        int32_t restoring);
    static int32_t OnRemoveEffectOnExpire(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 23: transformed.
    static int32_t OnApplyEffectTransformed(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                           int32_t restoring);
    static int32_t OnRemoveEffectTransformed(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static int32_t OnPulseEffectTransformed(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 32: bundle.
    static int32_t OnApplyEffectBundle(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                      int32_t restoring);
    // Type 37: delayed.
    static int32_t OnApplyEffectDelayed(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                       int32_t restoring);
    // Type 39: projectile.
    static int32_t OnApplyEffectProjectile(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    // Type 48: signal creator.
    static int32_t OnApplyEffectSignalCreator(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                             int32_t restoring);
    static void RegisterCompoundHandlers(CEffectListHandler* pHandler);

    // ---- Presentation effects: floating texts, crusts, shrinking, markers and debug pulses. (effecthandlers_presentation.cpp)
    // Type 18: floaty.
    static int32_t OnApplyEffectFloaty(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                      int32_t restoring);
    // Type 38: crust.
    static int32_t OnApplyEffectCrust(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                     int32_t restoring);
    // Type 46: shrink.
    static int32_t OnApplyEffectShrink(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                      int32_t restoring);
    static int32_t OnPulseEffectShrink(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    // Type 52: proximity marker.
    static int32_t OnApplyEffectProximityMarker(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                               int32_t restoring);
    // Type 54: debug pulse.
    static int32_t OnApplyEffectDebugPulse(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect,
                                          int32_t restoring);
    static int32_t OnPulseEffectDebugPulse(CEffectListHandler* pHandler, CGameObject* pObject, CGameEffect* pEffect);
    static void RegisterPresentationHandlers(CEffectListHandler* pHandler);

private:
    void SetHandlers(uint16_t type, ApplyHandler apply, RemoveHandler remove, PulseHandler pulse);

    std::unique_ptr<std::array<ApplyHandler, kTypeCount>> m_pApply;
    std::unique_ptr<std::array<RemoveHandler, kTypeCount>> m_pRemove;
    std::unique_ptr<std::array<PulseHandler, kTypeCount>> m_pPulse;
};
