// Status and reaction effects: statuses, stuns, knock-downs, deaths, evades and the like.
//
// These handlers keep no state of their own: what an apply sets up, the matching remove undoes by reading
// the same table row again (so a table must not change while effects of it are applied). Every row and
// index that comes from data is range-checked; a row that is missing reads as zeros, which leaves the
// steps it parameterises out.
#include "combat/effectlisthandler.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "scene/animinstance.h"
#include "objects/animbase.h"
#include "objects/creatureblueprint.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "platform/crt/crt.h"

#include <cmath>
#include <cstring>
#include <map>
#include <strings.h>

namespace status_effects
{
// The numbered tables these handlers read.
constexpr int32_t kStatusTable = 61;
constexpr int32_t kFactionStatusTable = 83;
constexpr int32_t kCrustStatusTable = 51;
constexpr int32_t kMultiStatusTable = 160;
constexpr int32_t kInvisibleTable = 94;
constexpr int32_t kHostTable = 69;
constexpr int32_t kStunTable = 49;
constexpr int32_t kEvadeTable = 64;
// Indexed by the creature's current style id, not by the effect's row.
constexpr int32_t kStyleTable = 18;
constexpr int32_t kKnockbackTable = 75;
constexpr int32_t kDyingTypeTable = 52;
constexpr int32_t kDecapitateTable = 68;
// Indexed by the creature's appearance type; its neck socket is compared with the one in the
// decapitate row.
constexpr int32_t kAppearanceTable = 3;
constexpr int32_t kReadyAnimationTable = 138;
// The queue kind of a scripted reaction: outside the queue's own kinds, it plays as a plain entry.
constexpr int32_t kReactionKind = 65;

// Effect rows the handlers build.
constexpr int32_t kStunPulseEffectRow = 63;
constexpr int32_t kDyingEffectRow = 32;

constexpr int kStatusBlocking = 17;
constexpr uint32_t kNoObject = OBJECT_INVALID;

// Nested applies that these handlers start (a host effect, a beheading's dying effect, a stun's pulse) may
// reach the same handlers again; a table row that names its own effect would recurse without end.
int32_t s_nSpawnDepth = 0;
// Depths 0 to 7 go through, so eight applies may nest and the ninth effect is dropped.
constexpr int32_t kMaxSpawnDepth = 8;

// Passes null through, so the result of an object look-up can go straight in and one check
// afterwards covers both a missing object and one that is no creature.
CCreature* CreatureOf(CGameObject* pObject)
{
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

bool IsPlotProtected(const CCreature& creature)
{
    return (creature.GetFlags() & OBJECT_FLAG_PLOT) != 0;
}

const C2DA* Table(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

// Negative rows are refused as well as those past the end: with ten rows, 0 to 9 pass. The cell
// readers below all ask this first, which is why handlers may pass them a row straight from an
// effect.
bool HasRow(const C2DA* pTable, int32_t row)
{
    return pTable != nullptr && row >= 0 && row < pTable->GetRowCount();
}

// A cell of a row that exists; 0 (0.0) for a missing row or cell.
int32_t Int(int32_t table, int32_t row, const char* column)
{
    const C2DA* pTable = Table(table);
    int32_t value = 0;
    if (!HasRow(pTable, row) || !pTable->GetInt(row, column, value))
        return 0;
    return value;
}

// A value that is not finite reads as 0 like a missing one. The handlers test factors with ">
// 0.0f" before using or inverting them, so one test covers all these cases and keeps the divisions
// away from 0.
float Float(int32_t table, int32_t row, const char* column)
{
    const C2DA* pTable = Table(table);
    float value = 0.0f;
    if (!HasRow(pTable, row) || !pTable->GetFloat(row, column, value) || !std::isfinite(value))
        return 0.0f;
    return value;
}

// A cell by column number (column 0 is the row label); `empty` for a missing row or an empty cell.
int32_t IntAt(int32_t table, int32_t row, int32_t column, int32_t empty = 0)
{
    const C2DA* pTable = Table(table);
    int32_t value = 0;
    if (!HasRow(pTable, row) || !pTable->GetIntByIndex(row, column, value))
        return empty;
    return value;
}

float FloatAt(int32_t table, int32_t row, int32_t column)
{
    const C2DA* pTable = Table(table);
    float value = 0.0f;
    if (!HasRow(pTable, row) || !pTable->GetFloatByIndex(row, column, value) || !std::isfinite(value))
        return 0.0f;
    return value;
}

// Seconds as the crust timer's milliseconds.
int32_t Milliseconds(float seconds)
{
    // Table and effect times are in seconds: 2.5 becomes 2500.
    return crt::FloatToInt(seconds * 1000.0f);
}

// Hands a built effect to the creature; one built past the nesting limit is dropped with a warning.
void ApplySpawned(CCreature& creature, CGameEffect* pEffect)
{
    if (pEffect == nullptr)
        return;
    // The effect belongs to this function until the creature takes it, so a dropped one has to be
    // deleted here.
    if (s_nSpawnDepth >= kMaxSpawnDepth)
    {
        QOR_WARNING_F("A status effect spawned effects %d deep; effect type %u dropped", int(s_nSpawnDepth),
                      unsigned(pEffect->m_nType));
        delete pEffect;
        return;
    }
    // Counted only around the apply, so effects spawned one after another start at the same depth
    // and only nested ones add up. A missing decrement would use up the limit after eight effects
    // and drop all later ones.
    ++s_nSpawnDepth;
    creature.ApplyEffect(pEffect, 0, 0);
    --s_nSpawnDepth;
}

// An empty table cell reads 0 and means no crust, so callers can pass a cell without testing it.
// The crust has no time of its own; the handler that starts it must take it down through
// RemoveCrust with the same row.
void CreateHeldCrust(int32_t row, CCreature& creature, int32_t lodClass, int32_t attach)
{
    if (row > 0)
        CCrustEffect::Create(row, creature.GetObjectId(), lodClass, CCrustEffect::kTimerUntilEnded, attach, -1, 1);
}

// Skips the same rows as CreateHeldCrust, so a remove handler can read its cell again and pass it
// on even when no crust was started.
void RemoveCrust(int32_t row, CCreature& creature)
{
    if (row > 0)
        CCrustEffect::Remove(creature.GetObjectId(), row, 0);
}

void ImpactVisualEffect(CCreature& creature, int32_t row)
{
    // The upper bound guards the cast to 16 bits: 65537 would otherwise show effect 1. 0 and
    // negative cells mean no visual effect.
    if (row >= 1 && row <= 0xFFFF)
        creature.VisualEffect_Create(uint16_t(row), 1, 3, nullptr, 0.0f, 0, CQorString("Root"), CQorString("Root"),
                                     Vector());
}

// A status switched on with the creature's status feedback held back for the call.
void SetStatusQuietly(CCreature& creature, int status, int parameter)
{
    // The flag is saved and put back, not set to 1, so feedback that was already off stays off
    // after the call.
    const int32_t feedback = creature.m_bStatusFloaty;
    creature.m_bStatusFloaty = 0;
    creature.SetStatus(status, 1, parameter, 2.0f);
    creature.m_bStatusFloaty = feedback;
}

void ResetCollisionSweeps(CCreature& creature)
{
    if (creature.m_pFighterShapes != nullptr)
        creature.m_pFighterShapes->ResetSweepModes();
}

// The creature's target: the player's is the one its input follows, another creature's its own.
void SetCreatureTarget(CCreature& creature, uint32_t targetId)
{
    creature.SetTarget(targetId, 0);
}

bool IsPlayer(const CCreature& creature)
{
    return creature.IsPlayer();
}

Gob* BodyModel(CCreature& creature)
{
    CCreatureAnimBase* pBase = creature.GetCreatureAnimBase();
    return pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// Answers null when the head slot gives the same model as the body, so that a caller working
// through body and head does not treat one model twice.
Gob* HeadModel(CCreature& creature)
{
    CCreatureAnimBase* pBase = creature.GetCreatureAnimBase();
    if (pBase == nullptr || !pBase->HasHead())
        return nullptr;
    Gob* pHead = pBase->GetModel(CANIMBASE_CREATURE_HEAD);
    return pHead != BodyModel(creature) ? pHead : nullptr;
}

// The instance's time and length are asked for only because the call needs somewhere to put them;
// the answer is whether the animation is on the body at all. Without a body model it is false.
bool BodyPlays(CCreature& creature, const char* animation)
{
    Gob* pBody = BodyModel(creature);
    float time = 0.0f;
    float length = 0.0f;
    return pBody != nullptr && pBody->FindAnimationInstance(animation, &time, &length) != nullptr;
}

// ---- The combat animation queue

void InterruptAndReady(CCreature& creature)
{
    if (creature.m_pAnimQueue == nullptr)
        return;
    // The interrupt comes first, so that it ends what was playing and not the ready animation
    // started after it.
    creature.m_pAnimQueue->Interrupt(1, 0);
    creature.m_pAnimQueue->PlayReady(-1.0f);
}

void PlayReady(CCreature& creature)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->PlayReady(-1.0f);
}

// Whether the ready animation the queue picks for the creature's statuses is the plain "ready".
bool ReadyIsPlain(CCreature& creature)
{
    if (creature.m_pAnimQueue == nullptr)
        return false;
    CQorString name;
    float factor = 1.0f;
    float blend = -1.0f;
    // Only asks which animation would be chosen and starts nothing. The choice depends on the
    // creature's statuses, so ask after a status has been switched; factor and blend are not used
    // here.
    creature.m_pAnimQueue->ChooseReadyAnimation(name, factor, blend);
    return strcasecmp(name.CStr(), "ready") == 0;
}

void InterruptQueue(CCreature& creature)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->Interrupt(1, 0);
}

int32_t CurrentQueueKind(CCreature& creature)
{
    // A creature without a queue counts as idle, so callers can compare kinds without checking for
    // the queue.
    return creature.m_pAnimQueue != nullptr ? creature.m_pAnimQueue->GetCurrentKind() : CCombatAnimQueue::kKindIdle;
}

void FlushQueue(CCreature& creature)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->Flush(0, 0);
}

// Queues a plain entry; false when the queue refused it (or there is none).
bool QueueAnimation(CCreature& creature, int32_t animation, int32_t kind)
{
    if (creature.m_pAnimQueue == nullptr)
        return false;
    // A single play of the animation in the creature's current style and level. The queue may turn
    // the entry down, and callers that set statuses for the animation must wait for the true
    // result.
    CAnimQueueEntry entry;
    entry.m_nAnimation = animation;
    entry.m_nKind = kind;
    entry.m_nStyle = creature.GetCurrentStyleId();
    entry.m_nStyleLevel = uint8_t(creature.GetCurrentStyleLevel());
    entry.m_nCount = 1;
    return creature.m_pAnimQueue->QueueEntry(&entry, 0) != 0;
}

void GetUp(CCreature& creature, int32_t faceDown, int32_t animation)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->GetUp(faceDown, animation);
}

// ---- Shared by the status pair (types 5 and 29)

// Step 1 of both applies: a status that may not stack is refused when the creature already holds it with
// this effect's row (status 0 never stacks).
bool RefusesSecondStatus(const CCreature& creature, int32_t status, int32_t stackable, int32_t row)
{
    // The row is part of the question: with a status of 12 that does not stack, row 3 is refused
    // while 12 is held with row 3, but row 4 goes through. A negative status is not refused here.
    return (status == 0 || (status >= 1 && stackable == 0)) && creature.HasStatusWithParam(status, row);
}

// The player's active henchman speaks an entry of its sound set, unless it is down.
void ActiveHenchmanSpeak(int32_t entry)
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return;
    // The id starts out invalid, so a player without a henchman leads to a failed look-up and
    // silence.
    uint32_t henchmanId = kNoObject;
    pPlayer->GetActiveHenchmanId(&henchmanId);
    CCreature* pHenchman = CreatureOf(GameObjectServices::FindObject(henchmanId));
    if (pHenchman != nullptr && pHenchman->GetActiveBit() && !pHenchman->IsDeadOrDying())
        pHenchman->PlaySoundSetEntry(entry);
}

// The invalid id is turned away before the comparison. Without a henchman the local id can stay
// invalid too, and two invalid ids would otherwise count as a match and credit a henchman that
// does not exist.
bool IsActiveHenchmanId(uint32_t objectId)
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr || objectId == kNoObject)
        return false;
    uint32_t henchmanId = kNoObject;
    pPlayer->GetActiveHenchmanId(&henchmanId);
    return henchmanId == objectId;
}

CCombat* CombatManager()
{
    return CCombatAI::GetCombatManager();
}
} // namespace status_effects

void SetCreatureDead(CCreature& creature)
{
    creature.SetDead();
}

// ---- Type 5: status ------------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    // Refusals return 1 before anything has changed, so there is nothing for the remove handler to
    // undo. The null check on the creature has to stand before the two questions put to it.
    if (pCreature == nullptr || pEffect == nullptr || IsPlotProtected(*pCreature) || pCreature->IsDeadOrDying())
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    const int32_t status = Int(kStatusTable, row, "Status");
    if (RefusesSecondStatus(creature, status, Int(kStatusTable, row, "Stackable"), row))
        return 1;

    // The row goes in as the status parameter. The remove handler looks for that pair, which is
    // how one effect can tell its own status from the same status set by another row.
    creature.SetStatus(status, 1, row, 2.0f);
    // Status 39 brings the held status with it; the remove handler switches both off together.
    if (status == 39)
        creature.SetStatus(CCreature::kStatusHeld, 1, row, 0.0f);
    ResetCollisionSweeps(creature);
    // Asked only after the statuses are on, because the queue picks its ready animation from them.
    // When the pick is still the plain one, the current entry is interrupted and ready is started
    // afresh.
    if (creature.m_pAnimQueue != nullptr && ReadyIsPlain(creature))
    {
        InterruptQueue(creature);
        PlayReady(creature);
    }
    // Factors multiply into the creature's speed, and the remove handler multiplies by the
    // inverse: 0.5 on apply is answered by 2.0. A cell of 0 or below leaves the speed alone on
    // both sides.
    const float timeFactor = Float(kStatusTable, row, "TimeFactor");
    if (timeFactor > 0.0f)
        creature.MultiplyAnimationSpeed(timeFactor);
    if (Int(kStatusTable, row, "DisableAI") >= 1)
        creature.m_bDisableCombatAI = 1;
    ImpactVisualEffect(creature, Int(kStatusTable, row, "ImpactVisualEffect"));
    // The column depends on the creature's size, and the remove handler makes the same choice
    // again. The answer of IsLargeCreature must therefore not change while the effect is on, or
    // the crust that was started would not be the one removed.
    const int32_t crust = Int(kStatusTable, row, creature.IsLargeCreature() ? "LargeCrustEffect" : "DurationCrustEffect");
    if (crust >= 1)
        CreateHeldCrust(crust, creature, 1, 0);
    const int32_t texture = Int(kStatusTable, row, "TextureReplace");
    if (texture >= 1)
        creature.ApplyTextureReplacement(texture);
    // During a cutscene the effect works as usual and only its text is left out.
    if (!GameObjectServices::InCutscene())
        CEffectListHandler::ShowEffectFeedback(&creature, pEffect, Int(kStatusTable, row, "FloatyStrRef"));
    // 0 keeps the effect on the creature's list, so that its remove handler can later undo the
    // steps above.
    return 0;
}

// Reads the row again and undoes what the apply did with it. It returns 1 at the end as it does
// for a missing creature; no step may rely on the apply having left notes, since none are kept for
// this type.
int32_t CEffectListHandler::OnRemoveEffectStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                 CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    const int32_t status = Int(kStatusTable, row, "Status");
    // Status 0 is switched off without asking. Any other goes only while it is held with this
    // effect's row, so a status that another row has set since stays on, and with it the held
    // status that came with 39.
    if (status == 0)
        creature.SetStatus(0, 0, row, 2.0f);
    else if (status > 0 && creature.HasStatusWithParam(status, row))
    {
        creature.SetStatus(status, 0, row, 2.0f);
        if (status == 39)
            creature.SetStatus(CCreature::kStatusHeld, 0, -1, 2.0f);
    }
    // The apply scaled the speed whatever became of the status afterwards, so the inverse is
    // applied whether or not the status was still held.
    const float timeFactor = Float(kStatusTable, row, "TimeFactor");
    if (timeFactor > 0.0f)
        creature.MultiplyAnimationSpeed(1.0f / timeFactor);
    if (Int(kStatusTable, row, "DisableAI") > 0)
        creature.m_bDisableCombatAI = 0;
    RemoveCrust(Int(kStatusTable, row, creature.IsLargeCreature() ? "LargeCrustEffect" : "DurationCrustEffect"),
                creature);
    // The status has been switched off by now, so the ready animation is chosen without it.
    if (Int(kStatusTable, row, "Animation") > 0)
        PlayReady(creature);
    if (Int(kStatusTable, row, "TextureReplace") > 0)
        creature.ApplyTextureReplacement(0);
    CEffectListHandler::RemoveEffectFeedback(&creature, pEffect);
    return 1;
}

// ---- Type 29: faction status ---------------------------------------------------------------------------------------

namespace status_effects
{
// What the faction change of a type-29 effect remembers, kept in the effect itself so that it survives a
// save: whether it changed the faction, the faction and the aggressiveness before.
constexpr int32_t kRememberedSlot = 5;
// Slots 6 and 7 mean something only while slot 5 is 1; the remove handler checks slot 5 before it
// reads them.
constexpr int32_t kRememberedFactionSlot = 6;
constexpr int32_t kRememberedAggressionSlot = 7;
// A creature already in this faction is not remembered, so that the faction itself is never noted
// as the one to go back to.
constexpr int32_t kCharmedFaction = 8;
} // namespace status_effects

int32_t CEffectListHandler::OnApplyEffectFactionStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                       CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr || IsPlotProtected(*pCreature) || pCreature->IsDeadOrDying())
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    const int32_t status = Int(kFactionStatusTable, row, "Status");
    // The same rule as for type 5, but read from this type's own table, so row numbers of the two
    // types do not mean the same thing.
    if (RefusesSecondStatus(creature, status, Int(kFactionStatusTable, row, "Stackable"), row))
        return 1;

    int32_t animation = Int(kFactionStatusTable, row, "Animation");
    // Read before anything interrupts the queue, since the test below is about what was playing
    // when the effect arrived. During kinds 5 and 6 the row's animation is left out, while the
    // status and all later steps still happen.
    const int32_t kind = CurrentQueueKind(creature);
    if (animation > 0 && kind != 5 && kind != 6)
    {
        // Only a creature in combat has its queue interrupted; the animation itself is then played
        // directly and not as a queue entry.
        if (creature.m_bInCombat != 0)
            InterruptQueue(creature);
        // Appearance type 55 plays 249 where the row asks for 253; other animations of that
        // appearance stay as the row has them.
        if (animation == 253 && creature.GetAppearanceType() == 55)
            animation = 249;
        creature.PlayAnimation(animation, 1.0f, 0, 0, 0);
    }
    creature.SetStatus(status, 1, row, 2.0f);
    ResetCollisionSweeps(creature);
    const float timeFactor = Float(kFactionStatusTable, row, "TimeFactor");
    if (timeFactor > 0.0f)
        creature.MultiplyAnimationSpeed(timeFactor);
    if (Int(kFactionStatusTable, row, "DisableAI") >= 1)
        creature.m_bDisableCombatAI = 1;
    ImpactVisualEffect(creature, Int(kFactionStatusTable, row, "ImpactVisualEffect"));
    // The crust ends with the effect when the effect has a duration: 4.0 seconds give 4000 ms.
    // Without one its animation sets the end. The remove handler takes it down in either case,
    // which also covers an effect that is removed early.
    const int32_t crust = Int(kFactionStatusTable, row, "DurationCrustEffect");
    if (crust >= 1)
        CCrustEffect::Create(crust, creature.GetObjectId(), 1,
                             pEffect->m_fDuration > 0.0f ? Milliseconds(pEffect->m_fDuration)
                                                         : CCrustEffect::kTimerByAnimation,
                             0, -1, 1);
    if (Int(kFactionStatusTable, row, "ChangeFaction") != 0)
    {
        CGameObject_AI* pAI = creature.GetAI();
        // Without this test a second such effect would note faction 8 as the original one and, on
        // ending, leave the creature in it.
        if (pAI != nullptr && pAI->GetFaction() != kCharmedFaction)
        {
            // All three values are stored before the two setters run; afterwards the old faction
            // and aggressiveness could no longer be read from the creature.
            pEffect->SetInteger(kRememberedSlot, 1);
            pEffect->SetInteger(kRememberedFactionSlot, pAI->GetFaction());
            pEffect->SetInteger(kRememberedAggressionSlot, creature.m_nAggressiveness);
            pAI->SetFaction(kCharmedFaction);
            creature.SetAggressiveness(9);
        }
        // The target is dropped even when the faction was already 8, so the creature does not go
        // on with an opponent picked before the effect.
        SetCreatureTarget(creature, kNoObject);
    }
    // The text appears only for an effect with a duration of its own.
    if (pEffect->m_fDuration > 0.0f)
        CEffectListHandler::ShowEffectFeedback(&creature, pEffect, Int(kFactionStatusTable, row, "FloatyStrRef"));
    return 0;
}

// Undoes the apply in its order: status and speed, animation, AI, crust, faction, text. What the
// table cannot tell, the faction and aggressiveness from before, comes out of the effect's own
// integer slots.
int32_t CEffectListHandler::OnRemoveEffectFactionStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                        CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    const int32_t status = Int(kFactionStatusTable, row, "Status");
    const float timeFactor = Float(kFactionStatusTable, row, "TimeFactor");
    // The speed is given back only together with the status. Here, unlike with type 5, an effect
    // whose status has already gone leaves the speed as it is.
    bool statusWent = false;
    if (status == 0)
    {
        creature.SetStatus(0, 0, row, 2.0f);
        statusWent = true;
    }
    else if (status > 0 && creature.HasStatusWithParam(status, row))
    {
        creature.SetStatus(status, 0, row, 2.0f);
        statusWent = true;
    }
    if (statusWent && timeFactor > 0.0f)
        creature.MultiplyAnimationSpeed(1.0f / timeFactor);

    const int32_t animation = Int(kFactionStatusTable, row, "Animation");
    if (animation > 0)
    {
        // Row 5 has its own ways out. In combat the creature gets up if the row's animation was
        // its last one and goes to ready otherwise; out of combat it plays 313; in combat with
        // status 7 held nothing is played. Creatures of other rows go to ready, except the player.
        if (row == 5 && creature.m_bInCombat != 0 && !creature.HasStatus(7))
        {
            if (creature.GetLastAnimation() == animation)
                GetUp(creature, 0, 180);
            else
                PlayReady(creature);
        }
        else if (row == 5 && creature.m_bInCombat == 0)
            creature.PlayAnimation(313, 1.0f, 0, 0, 0);
        else if (row != 5 && !IsPlayer(creature))
            PlayReady(creature);
    }
    if (Int(kFactionStatusTable, row, "DisableAI") > 0)
        creature.m_bDisableCombatAI = 0;
    RemoveCrust(Int(kFactionStatusTable, row, "DurationCrustEffect"), creature);
    if (Int(kFactionStatusTable, row, "ChangeFaction") >= 1)
    {
        // Only a faction this effect changed is given back.
        CGameObject_AI* pAI = creature.GetAI();
        // Slot 5 is 0 for an effect that found the creature already in faction 8, and then neither
        // the faction nor the aggressiveness is touched.
        if (pAI != nullptr && pEffect->GetInteger(kRememberedSlot) != 0)
        {
            pAI->SetFaction(pEffect->GetInteger(kRememberedFactionSlot));
            creature.SetAggressiveness(pEffect->GetInteger(kRememberedAggressionSlot));
        }
        // The creator may have gone during the effect, so it is looked up before it becomes the
        // target. This happens whether or not the effect changed the faction.
        if (pEffect->m_nCreator != kNoObject && GameObjectServices::FindObject(pEffect->m_nCreator) != nullptr)
            SetCreatureTarget(creature, pEffect->m_nCreator);
    }
    CEffectListHandler::RemoveEffectFeedback(&creature, pEffect);
    return 1;
}

// ---- Type 51: time factor status -----------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectTimeFactorStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                          CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    // Shares the status table with type 5 but uses only its TimeFactor column; the status it sets
    // is 73, whatever the row's Status cell says.
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const float factor = Float(kStatusTable, pEffect->m_nRowIndex, "TimeFactor");
    // A factor of 0 or below is refused before anything is scaled or switched on. The remove
    // handler divides by the same cell, so an accepted factor must be above 0.
    if (!(factor > 0.0f))
        return 1;
    pCreature->MultiplyAnimationSpeed(factor);
    // Integer 0 of the effect decides whether the creature's projectiles change speed too: 0
    // includes them, any other value leaves them out. The remove handler tests it again, so it
    // must not change while the effect is on.
    if (pEffect->GetInteger(0) == 0)
        pCreature->MultiplyOwnedProjectileSpeed(factor);
    pCreature->SetStatus(73, 1, -1, 2.0f);
    return 0;
}

// Scales back by the inverse of the same cell: 0.25 on apply becomes 4.0 here. Status 73 is
// switched off even when the cell no longer gives a usable factor.
int32_t CEffectListHandler::OnRemoveEffectTimeFactorStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                           CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const float factor = Float(kStatusTable, pEffect->m_nRowIndex, "TimeFactor");
    if (factor > 0.0f)
    {
        pCreature->MultiplyAnimationSpeed(1.0f / factor);
        if (pEffect->GetInteger(0) == 0)
            pCreature->MultiplyOwnedProjectileSpeed(1.0f / factor);
    }
    pCreature->SetStatus(73, 0, -1, 2.0f);
    return 1;
}

// ---- Types 53 and 55: flag and row statuses ------------------------------------------------------------------------
// Not kept: their statuses stay until the creature's status list is emptied (a revival does that).

int32_t CEffectListHandler::OnApplyEffectFlagStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    // Returns 1 even after setting the status, so the effect itself goes while status 76 stays on
    // the creature.
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature != nullptr && pEffect != nullptr)
        pCreature->SetStatus(76, 1, -1, 2.0f);
    return 1;
}

int32_t CEffectListHandler::OnRemoveEffectFlagStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                     CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature != nullptr && pEffect != nullptr)
        pCreature->SetStatus(76, 0, -1, 2.0f);
    return 1;
}

// The effect's row travels as the parameter of status 91. That is the one place where it survives,
// as the effect itself is not kept.
int32_t CEffectListHandler::OnApplyEffectRowStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                   CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature != nullptr && pEffect != nullptr)
        pCreature->SetStatus(91, 1, pEffect->m_nRowIndex, 2.0f);
    return 1;
}

// Switches status 91 off without naming a row, so it does not matter which row set it.
int32_t CEffectListHandler::OnRemoveEffectRowStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature != nullptr && pEffect != nullptr)
        pCreature->SetStatus(91, 0, -1, 2.0f);
    return 1;
}

// ---- Type 50: multi status -----------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectMultiStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                     CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    // Columns 1 to 4 stand for statuses 69 to 72, with the cell as the parameter: 30 in column 2
    // sets status 70 with 30. Column 0 is the row label, hence the + 1. Cells of 0 or below leave
    // their status alone and do not switch it off.
    for (int32_t i = 0; i < 4; ++i)
    {
        const int32_t parameter = IntAt(kMultiStatusTable, row, i + 1);
        if (parameter > 0)
            pCreature->SetStatus(69 + i, 1, parameter, 2.0f);
    }
    // Held without a time of its own; the remove handler reads the same cell again to take it
    // down.
    CreateHeldCrust(Int(kMultiStatusTable, row, "DurationCrust"), *pCreature, 1, 0);
    return 0;
}

// Only the shield (69) goes; 70 to 72 stay as they are.
int32_t CEffectListHandler::OnRemoveEffectMultiStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                      CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    pCreature->SetStatus(69, 0, -1, 2.0f);
    RemoveCrust(Int(kMultiStatusTable, pEffect->m_nRowIndex, "DurationCrust"), *pCreature);
    return 1;
}

// ---- Type 2: crust status ------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                     CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    // Works only in combat and from row 1 up, so the row stored with status 35 below is always
    // above 0.
    if (pCreature == nullptr || pEffect == nullptr || pCreature->m_bInCombat == 0 || pEffect->m_nRowIndex <= 0)
        return 1;
    // Read by position: column 6 of the row, and the remove handler has to use the same number. An
    // empty cell leaves the crust out, but the status still goes on.
    const int32_t crust = IntAt(kCrustStatusTable, pEffect->m_nRowIndex, 6);
    if (crust > 0)
        CreateHeldCrust(crust, *pCreature, 0, 1);
    pCreature->SetStatus(35, 1, pEffect->m_nRowIndex, 2.0f);
    return 0;
}

// Takes the row from the status parameter, not from the effect: the creature itself remembers
// which row's crust it was given.
int32_t CEffectListHandler::OnRemoveEffectCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                      CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // Has to run before status 35 is switched off, since the row of the crust is read from that
    // status.
    RemoveCrust(IntAt(kCrustStatusTable, pCreature->GetStatusParam(35), 6), *pCreature);
    pCreature->SetStatus(35, 0, -1, 2.0f);
    return 1;
}

// ---- Type 49: fixed crust status -----------------------------------------------------------------------------------

namespace status_effects
{
constexpr int32_t kFixedStatusCrust = 174;
constexpr int32_t kReplacedCrust = 142;
} // namespace status_effects

int32_t CEffectListHandler::OnApplyEffectFixedCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                          CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    pCreature->SetStatus(61, 1, -1, 2.0f);
    // Crust 142 gives way to 174 so that the two do not show together. It is not brought back when
    // this effect ends.
    if (CCrustEffect::Find(pCreature->GetObjectId(), kReplacedCrust) != nullptr)
        RemoveCrust(kReplacedCrust, *pCreature);
    CreateHeldCrust(kFixedStatusCrust, *pCreature, 1, 0);
    return 0;
}

// Needs nothing from the effect's row, as status 61 and crust 174 are the same for each effect of
// this type.
int32_t CEffectListHandler::OnRemoveEffectFixedCrustStatus(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                           CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    pCreature->SetStatus(61, 0, -1, 2.0f);
    RemoveCrust(kFixedStatusCrust, *pCreature);
    return 1;
}

// ---- Type 24: host -------------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectHost(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                              CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    // A host carries another effect: it marks the creature with status 43 and then applies the
    // effect its row names. The same row is not hosted twice at once, though different rows can
    // be.
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    const int32_t row = pEffect->m_nRowIndex;
    if (row <= 0 || pCreature->HasStatusWithParam(43, row))
        return 1;
    // Checked before the status is set, so a row without an effect to carry leaves no mark on the
    // creature.
    const int32_t hostEffect = Int(kHostTable, row, "HostEffect");
    if (hostEffect <= 0)
        return 1;
    // The status goes on before the host effect is applied: a host effect that is this same host again then
    // finds it held and stops.
    pCreature->SetStatus(43, 1, row, 2.0f);
    // The creature is entered as the creator of what it hosts. Two host rows that name each other
    // stop by themselves, as the first row is found held on the second visit; longer chains run
    // into the limit in ApplySpawned.
    if (CGameEffect* pHosted = CEffectListHandler::CreateEffect(hostEffect, Int(kHostTable, row, "HostParameter")))
    {
        pHosted->SetCreator(pCreature->GetObjectId());
        ApplySpawned(*pCreature, pHosted);
    }
    return 0;
}

// Takes back only the mark, and only the one with this row. The hosted effect was given to the
// creature as an effect of its own and is not looked for here.
int32_t CEffectListHandler::OnRemoveEffectHost(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                               CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature != nullptr && pEffect != nullptr)
        pCreature->SetStatus(43, 0, pEffect->m_nRowIndex, 2.0f);
    return 1;
}

// ---- Type 40: texture replace --------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectTextureReplace(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                        CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // Turns the result round: a replacement that took hold gives 0 and the effect is kept, one
    // that did not gives 1, and no effect stays behind whose removal would reset the texture.
    return pCreature->ApplyTextureReplacement(pEffect->m_nRowIndex) != 0 ? 0 : 1;
}

int32_t CEffectListHandler::OnRemoveEffectTextureReplace(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                         CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    // Replacement 0 stands for none, so it also clears a texture that a type 5 row has set
    // meanwhile.
    if (pCreature != nullptr && pEffect != nullptr)
        pCreature->ApplyTextureReplacement(0);
    return 1;
}

// ---- Type 36: invisible --------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectInvisible(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                   CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    // A missing row or cell reads 0.0, and that value goes to the model like any other.
    const float alpha = Float(kInvisibleTable, row, "Alpha");
    if (BodyModel(creature) != nullptr)
        creature.SetModelAlpha(alpha);
    // The player carries the value in a second field as well; the two are changed together here
    // and in the remove handler, so they do not drift apart.
    if (IsPlayer(creature))
        creature.m_fDestAlpha = alpha;
    const int32_t crust = Int(kInvisibleTable, row, "CrustEffect");
    if (crust > 0)
    {
        // The effect's duration comes first and its override stands in when there is none: 0 and
        // an override of 6.0 give a crust of 6000 ms.
        const float seconds = pEffect->m_fDuration > 0.0f ? pEffect->m_fDuration : pEffect->m_fOverrideDuration;
        CCrustEffect::Create(crust, creature.GetObjectId(), 1, Milliseconds(seconds), 0, -1, 1);
        // Status 68 goes on only along with a crust, but the remove handler switches it off in any
        // case.
        creature.SetStatus(68, 1, -1, 2.0f);
    }
    return 0;
}

// Sets alpha to 1.0 and not to a remembered value, so whatever alpha the creature had before the
// effect is not restored.
int32_t CEffectListHandler::OnRemoveEffectInvisible(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    if (BodyModel(creature) != nullptr)
        creature.SetModelAlpha(1.0f);
    if (IsPlayer(creature))
        creature.m_fDestAlpha = 1.0f;
    RemoveCrust(Int(kInvisibleTable, pEffect->m_nRowIndex, "CrustEffect"), creature);
    creature.SetStatus(68, 0, -1, 2.0f);
    // Signalled last, when the alpha, the crust and status 68 are already back, so triggers meet
    // the creature in its visible state.
    creature.SignalCombatTriggers(1);
    return 1;
}

// ---- Type 12: stun -------------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectStun(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                              CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    // One stun at a time: unlike the type 5 rule, any held status 32 refuses the new one,
    // whichever row it came from. The first stun's period and crust therefore stay in force.
    if (pCreature == nullptr || pEffect == nullptr || pCreature->IsDeadOrDying() || pEffect->m_nRowIndex < 0 ||
        pCreature->HasStatus(32))
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    creature.SetStatus(32, 1, row, 2.0f);
    // The period comes from the row, over anything the effect brought along. The immediate pulse
    // makes the first damage arrive at the start of the stun and not one period later.
    pEffect->m_fPulsePeriod = Float(kStunTable, row, "Period");
    pEffect->m_bImmediatePulse = 1;
    CreateHeldCrust(Int(kStunTable, row, "DurationVFXCrust"), creature, 1, 1);
    SetStatusQuietly(creature, CCreature::kStatusHeld, -1);
    // Comes after both statuses, so that the ready animation is chosen for a creature that is
    // stunned and held.
    InterruptAndReady(creature);
    return 0;
}

// The stun's damage arrives as a further effect; applied last, since it may end this stun.
int32_t CEffectListHandler::OnPulseEffectStun(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                              CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // The stun's own row is handed on as the parameter, which ties the damage to the stun it
    // belongs to. Without a damage effect the pulse passes and the stun goes on.
    CGameEffect* pDamage = CEffectListHandler::CreateEffect(kStunPulseEffectRow, pEffect->m_nRowIndex);
    if (pDamage == nullptr)
        return 0;
    // The one who caused the stun is also named as the creator of each damage, so the harm is
    // credited to that creature and not to the victim. Slot 0 holds the victim and slot 1 the
    // creator.
    pDamage->SetCreator(pEffect->m_nCreator);
    pDamage->SetObject(0, pCreature->GetObjectId());
    pDamage->SetObject(1, pEffect->m_nCreator);
    // Nothing after this line may touch pEffect: the damage can break the stun, and the record may
    // then be off the list.
    ApplySpawned(*pCreature, pDamage);
    return 0;
}

// The order matters at the end: both statuses go before PlayReady, so the creature returns to the
// ready animation it has without them.
int32_t CEffectListHandler::OnRemoveEffectStun(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                               CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    RemoveCrust(Int(kStunTable, pEffect->m_nRowIndex, "DurationVFXCrust"), *pCreature);
    pCreature->SetStatus(32, 0, -1, 2.0f);
    pCreature->SetStatus(CCreature::kStatusHeld, 0, -1, 2.0f);
    PlayReady(*pCreature);
    return 1;
}

// ---- Type 22: evade ------------------------------------------------------------------------------------------------

namespace status_effects
{
constexpr int32_t kEvadeKind = 11;
} // namespace status_effects

int32_t CEffectListHandler::OnApplyEffectEvade(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                               CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    // An evade works in two parts. The apply turns the creature and queues the animation; the
    // remove, once the row's duration has passed, checks whether that happened and otherwise moves
    // the creature itself.
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    // The timing is set before the conditions are tested, so that an evade which cannot be played
    // still ends and reaches the remove handler.
    pEffect->SetDurationType(1);
    pEffect->m_fDuration = Float(kEvadeTable, row, "Duration");
    // Held as an id and looked up again at the end, because the object may disappear while the
    // evade runs.
    CGameObject* pToward = GameObjectServices::FindObject(pEffect->GetObjectRef(0));
    if (Int(kStyleTable, creature.GetCurrentStyleId(), "EvasionAllowed") > 0 && !creature.HasStatus(72) &&
        pToward != nullptr && pToward->GetPositional() != nullptr)
    {
        creature.SetOrientation(pToward->GetPosition() - creature.GetPosition(), 1, 0, 360.0f);
        // Flushed before the evade is queued; the other way round the flush would throw the new
        // entry out.
        FlushQueue(creature);
        // Status 47 tells the remove handler that the animation was really queued. If it were set
        // for a refused entry, the creature would neither play the evade nor be moved.
        if (QueueAnimation(creature, Int(kEvadeTable, row, "Animation"), kEvadeKind))
        {
            creature.SetStatus(27, 1, -1, 2.0f);
            creature.SetStatus(47, 1, -1, 2.0f);
        }
    }
    // Kept in both cases, since the remove handler has work to do above all when nothing was
    // queued.
    return 0;
}

// An evade that was never queued still lands: the creature is put next to what it evaded towards when it
// is too far from it.
int32_t CEffectListHandler::OnRemoveEffectEvade(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    // The queued animation has done the moving, so only the mark is cleared and the position is
    // left alone.
    if (creature.HasStatus(47))
    {
        creature.SetStatus(47, 0, -1, 2.0f);
        return 1;
    }
    if (GameObjectServices::InCutscene())
        return 1;
    CGameObject* pToward = GameObjectServices::FindObject(pEffect->GetObjectRef(0));
    if (pToward == nullptr || pToward->GetPositional() == nullptr)
        return 1;
    const Vector target = pToward->GetPosition();
    const Vector offset = target - creature.GetPosition();
    const float distance = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // With a TeleportDistance of 4.0, an offset of (3, 0, 4) is 5 long and the creature is moved;
    // at exactly 4 it stays. An empty cell reads 0, so then any distance above 0 counts as too
    // far.
    if (distance > Float(kEvadeTable, pEffect->m_nRowIndex, "TeleportDistance"))
        creature.SetPosition(target, 1);
    return 1;
}

// ---- Type 8: knockback ---------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectKnockback(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                   CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    // Collects what the row and the effect say, lets the creature's knock-back controller fill the
    // gaps, then starts it. The effect always returns 1: from Start on, the motion belongs to the
    // controller and not to this record.
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    // The held status alone does not stop a knock-back, only together with 25. A dead or dying
    // creature is still thrown unless its personal radius is 1.0 or more.
    if (creature.HasStatus(29) || creature.HasStatus(72) || creature.HasStatus(94) ||
        (creature.HasStatus(CCreature::kStatusHeld) && creature.HasStatus(25)) ||
        (creature.IsDeadOrDying() && creature.GetPersonalRadius() >= 1.0f))
        return 1;
    // A move that its style flags is played to its end. The flag is asked for only while the queue
    // is busy, as the current animation counts only then.
    if (CCombat* pCombat = CombatManager(); pCombat != nullptr && creature.m_pAnimQueue != nullptr &&
                                            creature.m_pAnimQueue->IsBusy() &&
                                            pCombat->GetStyleMoveFlag(creature.m_pAnimQueue->GetCurrentAnimation(),
                                                                      creature.GetCurrentStyleId()) != 0)
        return 1;
    creature.PlaySoundSetEvent(13);
    int32_t row = pEffect->m_nRowIndex;
    // A blocking creature takes row 27 in place of the effect's row when integer 2 is set, and
    // this works even for an effect whose own row is 0. In other cases a row of 0 or below means
    // no knock-back.
    if (pEffect->GetInteger(2) != 0 && creature.HasStatus(kStatusBlocking))
        row = 27;
    else if (row <= 0)
        return 1;
    // Tested before the controller is reset, so a bad row does not cut off a knock-back that is
    // still running.
    if (!HasRow(Table(kKnockbackTable), row))
        return 1;
    CKnockback* pKnock = creature.m_pKnockback.get();
    if (pKnock == nullptr)
        return 1;
    pKnock->Reset();
    // When the creature is its own creator, the real source is in object slot 0. The reaction
    // handler (type 28) later reads this field to find the attacker.
    pKnock->m_nSource = pEffect->m_nCreator == creature.GetObjectId() ? pEffect->GetObjectRef(0) : pEffect->m_nCreator;
    const int32_t slide = IntAt(kKnockbackTable, row, 1);
    const float distance = FloatAt(kKnockbackTable, row, 2);
    float speed = FloatAt(kKnockbackTable, row, 3);
    // The two defaults differ from 0 on purpose. An animation of 0 asks the controller to choose,
    // so an empty cell has to read -1 to mean none; an empty kind reads as 6.
    const int32_t rowAnimation = IntAt(kKnockbackTable, row, 4, -1);
    const int32_t rowKind = IntAt(kKnockbackTable, row, 5, 6);
    const int32_t rowClass = IntAt(kKnockbackTable, row, 6);
    if (IntAt(kKnockbackTable, row, 7) != 0 && IsPlayer(creature))
        return 1;
    const int32_t getUp = IntAt(kKnockbackTable, row, 8, -1);
    const int32_t request = pEffect->GetInteger(1);
    int32_t animation = -1;
    int32_t kind = CKnockback::kKindCrusted;
    int32_t dirClass = rowClass;
    // A held creature, and a row without a reaction animation (-1), take the crusted kind and the row's
    // class; a row animation is used as it stands; 0 lets the controller choose.
    if (creature.HasStatus(CCreature::kStatusHeld))
        speed = 10.0f;
    else if (rowAnimation != 0 && rowAnimation != -1)
    {
        // Column 4 of 120 with an empty column 5 gives animation 120 of kind 6; the controller is
        // not asked.
        animation = rowAnimation;
        kind = rowKind;
    }
    else if (rowAnimation == 0)
    {
        // The controller leaves its choice in its own fields. They are copied out because the
        // common block at the end writes these locals back for every case.
        pKnock->ChooseReaction(request);
        dirClass = pKnock->m_nDirClass;
        animation = pKnock->m_nReactionAnim;
        kind = pKnock->m_nKind;
    }
    // A class of -1, from the row or from the controller's choice, means that the direction still
    // has to be worked out from the request.
    if (dirClass == -1)
    {
        pKnock->ComputeDirection(request);
        dirClass = pKnock->m_nDirClass;
    }
    pKnock->m_bSlide = slide;
    if (slide != 0)
    {
        // Without a slide both fields stay as Reset left them, so the fixed speed of 10 for a held
        // creature counts only in a sliding row.
        pKnock->m_fDistance = distance;
        pKnock->m_fSpeed = speed;
    }
    pKnock->m_vStart = creature.GetPosition();
    pKnock->m_nRow = row;
    pKnock->m_nGetUpAnim = getUp;
    pKnock->m_nReactionAnim = animation;
    pKnock->m_nKind = kind;
    pKnock->m_nDirClass = dirClass;
    // Has to come last, when start point, row, animations, kind and class are all in place.
    pKnock->Start(1);
    return 1;
}

// ---- Type 28: reaction ---------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectReaction(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                  CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr || pCreature->m_pKnockback == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    // The attacker is the source noted by the last knock-back, not the creator of this effect, so
    // a type 8 effect has to have set it first. Without a living record of that source the
    // reaction is refused.
    CCreature* pAttacker = CreatureOf(GameObjectServices::FindObject(creature.m_pKnockback->m_nSource));
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    const bool byPlayer = pAttacker != nullptr && pPlayer != nullptr && pAttacker == pPlayer;
    // The active henchman reacts only when the player is the attacker. The null test on the
    // attacker also protects the later steps.
    if (creature.IsDeadOrDying() || pAttacker == nullptr || creature.IsDeathPrevented(1) ||
        (!byPlayer && creature.IsActiveHenchman()))
        return 1;

    // Forced movement, status 6 and the AI's pending actions are cleared before the reaction is
    // queued, so that none of them works against it.
    creature.SetStatus(CCreature::kStatusForcedMove, 0, -1, 2.0f);
    creature.SetStatus(6, 0, -1, 2.0f);
    if (CGameObject_AI* pAI = creature.GetAI())
        pAI->ClearAllActions();
    // The effect names its table itself, so this handler is not bound to one table; the columns 1
    // to 4 must have the same meaning in each table that is used this way.
    const int32_t table = pEffect->m_n2DA;
    const int32_t row = pEffect->m_nRowIndex;
    const int32_t animation = IntAt(table, row, 1);
    const int32_t cameraEvent = IntAt(table, row, 2);
    const int32_t visualEffect = IntAt(table, row, 3);
    const float value = FloatAt(table, row, 4);
    creature.SetStatus(CSinkReaction::kStatusSinking, 1, -1, 2.0f);
    // Only -1 leaves the animation out.
    if (animation != -1)
        QueueAnimation(creature, animation, kReactionKind);
    if (byPlayer)
    {
        creature.VisualEffect_Destroy(8009);
        // The camera event goes to the player as the attacker, not to the creature that reacts.
        if (cameraEvent != 0)
            pPlayer->SendCombatCameraEvent(cameraEvent);
    }
    if (visualEffect > 0)
        ImpactVisualEffect(creature, visualEffect);
    if (CSinkReaction* pSink = creature.m_pSinkReaction.get())
    {
        pSink->m_fDepthLimit = value;
        // Stored in 16 bits, so a number that does not fit becomes 0 and is not cut down to
        // another effect's number.
        pSink->m_nVisualEffect = visualEffect > 0 && visualEffect <= 0xFFFF ? uint16_t(visualEffect) : 0;
        // Depth and step go back to 0, so a creature that sank before starts again from the top.
        pSink->m_fDepth = 0.0f;
        pSink->m_nStep = 0;
    }
    return 1;
}

// ---- Type 21: dying ------------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectDying(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                               CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    // Outside a script, death waits until the creature is out of the combat area. Plot creatures,
    // those with a minimum health above 0 and those already dying are refused, so that kills and
    // experience below are not counted twice.
    if (!(creature.IsOutOfCombatArea() || pEffect->m_bScripted != 0) || IsPlotProtected(creature) ||
        creature.m_nMinimumHealth > 0 || creature.IsDeadOrDying())
        return 1;

    // The creature chooses the row and keeps it in the effect, so that the remove reads the same one.
    const int32_t row = creature.ChooseDeathEffectRow(pEffect);
    // The row's delay becomes the length of this effect, so its remove handler runs when the body
    // is due to be deactivated.
    pEffect->m_fDuration = Float(kDyingTypeTable, row, "DeactivateDelay");
    const uint32_t creatureId = creature.GetObjectId();
    // Copied ahead of ApplyDeath; the effect is not read again after that call, and the steps
    // below work from the two ids.
    const uint32_t creatorId = pEffect->m_nCreator;
    creature.ApplyDeath(pEffect->m_bScripted, row, 0);

    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    CGameObject_AI* pAI = creature.GetAI();
    // A reputation of 0 towards the player's faction is what counts. Who dealt the blow is not
    // asked, so such a death is recorded for the player whoever caused it.
    if (pPlayer != nullptr && pAI != nullptr && g_pRules != nullptr &&
        g_pRules->GetFactions().GetReputation(pAI->GetFaction(), pPlayer->GetAI()->GetFaction()) == 0)
    {
        pPlayer->m_Stats.RecordKill(creature.GetAppearanceType());
        // The experience value stands in the creature's blueprint; without one the kill is
        // recorded but brings no experience.
        if (const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(creature.GetStaticCResObject()))
            pPlayer->AddExperience(pBlueprint->GetExperienceValue(), CPlayerCreature::kReportExperience);
    }
    // The henchman speaks entry 26 for a death it caused and entry 27 for one the player caused.
    // The player's own death is left out of the second case by comparing the two ids.
    if (IsActiveHenchmanId(creatorId))
        ActiveHenchmanSpeak(26);
    else if (pPlayer != nullptr && creatorId == pPlayer->GetObjectId() && creatureId != creatorId)
    {
        if (float(crt::rand()) / 32767.0f <= 1.0f)
            ActiveHenchmanSpeak(27);
    }
    // Focus mode must not outlast the player, so the player's death ends it.
    if (pPlayer != nullptr && creatureId == pPlayer->GetObjectId())
    {
        if (IApplication* pApplication = GameObjectServices::GetApplication())
            pApplication->DeactivateFocusMode(1);
    }
    return 0;
}

int32_t CEffectListHandler::OnRemoveEffectDying(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    // A creature that already holds the dead status is left alone, so one that died by another
    // path meanwhile is not marked and deactivated a second time.
    if (Int(kDyingTypeTable, pEffect->m_nRowIndex, "Deactivate") > 0 && !pCreature->HasStatus(CCreature::kStatusDead))
    {
        pCreature->SetDead();
        pCreature->Deactivate(0);
    }
    return 1;
}

// ---- Type 4: dead --------------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectDead(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                              CGameEffect* pEffect, int32_t restoring)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    CGameObject_Effects* pEffects = creature.GetEffects();
    // Looks for a type 4 effect other than this one. The comparison is needed because this effect
    // may be on the list already, and it must not refuse itself.
    CGameEffect* pOther = pEffects != nullptr ? pEffects->FindEffect(4, -1) : nullptr;
    // A restored death skips the combat area test, as the creature was already dead when it was
    // saved. An inactive or plot creature is refused even then.
    if (!creature.GetActiveBit() || (pOther != nullptr && pOther != pEffect) ||
        !(creature.IsOutOfCombatArea() || pEffect->m_bScripted != 0 || restoring == 1) || IsPlotProtected(creature))
        return 1;

    creature.LeaveCombatTriggers();
    if (restoring == 1)
        creature.SetStatus(57, 1, -1, 2.0f);
    GameObjectServices::PostScriptEvent(creature.GetObjectId(), creature.GetObjectId(), 39);

    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (IsPlayer(creature))
    {
        // The player's target is dropped before the campaign's death sequence starts; the dead
        // status is not set in this branch.
        SetCreatureTarget(creature, kNoObject);
        if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
            pCampaign->StartPlayerDeathSequence();
    }
    else if (restoring == 1)
    {
        creature.SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
        // A restored body goes straight to its lying pose. One that already plays it is left
        // alone, since starting it again would restart the animation.
        if (!BodyPlays(creature, "deadbck2"))
        {
            // HeadModel answers null for a head that is the body's own model, so the pose is not
            // started twice on it.
            for (Gob* pModel : {BodyModel(creature), HeadModel(creature)})
            {
                if (pModel == nullptr)
                    continue;
                // Cleared again for both models when the effect is removed.
                pModel->SetFlag1(true);
                pModel->PlayAnimation("deadbck2", 1.0f, 0, 0.0f, -1.0f, nullptr);
            }
        }
    }
    else
    {
        // Asked first, as the end of a dying effect marks the creature dead through SetDead and
        // may have come before this one.
        if (!creature.HasStatus(CCreature::kStatusDead))
            creature.SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
        // The top five bits of an object id give its type: 0x30000005 >> 27 is 6. The invalid id
        // has a type-like top as well, so it is ruled out by itself.
        if (pPlayer != nullptr && (pPlayer->GetCurrentTargetId() >> 27) == kObjectTypePlaceable &&
            pPlayer->GetCurrentTargetId() != kNoObject)
        {
            if (CCombat* pCombat = CombatManager())
                pCombat->m_bHostileRecheck = 1;
        }
    }
    creature.SetEmotion(6, 0.0f, 0.0f);
    creature.SetStatus(90, 0, -1, 2.0f);
    return 0;
}

// Only the models are put back. The dead status stays on and is switched off by the resurrect
// handler, which empties the whole status list.
int32_t CEffectListHandler::OnRemoveEffectDead(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                               CGameEffect* pEffect)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    if (Gob* pBody = BodyModel(*pCreature))
    {
        pBody->SetFlag1(false);
        if (Gob* pHead = HeadModel(*pCreature))
            pHead->SetFlag1(false);
    }
    return 1;
}

// ---- Type 20: decapitate -------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectDecapitate(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                    CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    const int32_t row = pEffect->m_nRowIndex;
    // The head can come off only when the neck of the creature's appearance fits the row. Two
    // missing cells both read 0 and count as a fit.
    const bool possible = Int(kAppearanceTable, creature.GetAppearanceType(), "NeckSocketType") ==
                          Int(kDecapitateTable, row, "NeckSocket");
    // One draw in five keeps the head.
    const float draw = float(crt::rand()) / 32767.0f;
    // A draw of 6553 gives 0.19999 and the head stays on; 6554 gives 0.20002 and it comes off, if
    // the neck fits.
    const bool cut = possible && draw > 0.2f;
    IGameOptions* pOptions = GameObjectServices::GetOptions();
    // The gore option decides only whether the head is exchanged for the eye; the dying effect is
    // chosen the same way with it on or off.
    if (cut && pOptions != nullptr && pOptions->GetGore() != 0)
    {
        const int32_t head = Int(kDecapitateTable, row, "ReplacementHead");
        if (head > 0)
        {
            // Set before the new head is built, because the head type is asked for in the next
            // call.
            creature.m_nHeadTypeOverride = head;
            creature.GetAppearance().CreateHeadAppearance(creature.GetHeadType(), 0);
        }
    }
    // Parameter 1 is for a creature that keeps its head. A cut takes the row's DyingEffect in its
    // place, and a cell of 0 or below applies no dying effect.
    int32_t parameter = 1;
    if (cut)
    {
        parameter = Int(kDecapitateTable, row, "DyingEffect");
        if (parameter <= 0)
            return 1;
    }
    if (CGameEffect* pDying = CEffectListHandler::CreateEffect(kDyingEffectRow, parameter))
    {
        // With the creature as its own creator, neither the henchman nor the player is named as
        // the cause when the dying handler chooses a spoken line.
        pDying->SetCreator(creature.GetObjectId());
        pDying->SetHostile(1);
        pDying->m_nSpellId = pEffect->m_nSpellId;
        // The scripted mark has to be passed on: the dying handler refuses a creature still in the
        // combat area unless the mark is set.
        pDying->m_bScripted = pEffect->m_bScripted;
        ApplySpawned(creature, pDying);
    }
    return 1;
}

// ---- Type 11: resurrect --------------------------------------------------------------------------------------------

int32_t CEffectListHandler::OnApplyEffectResurrect(CEffectListHandler* /*pHandler*/, CGameObject* pObject,
                                                   CGameEffect* pEffect, int32_t /*restoring*/)
{
    using namespace status_effects;
    CCreature* pCreature = HandlerCreature(pObject, pEffect);
    if (pCreature == nullptr || pEffect == nullptr)
        return 1;
    CCreature& creature = *pCreature;
    // Activated first, so the steps below work on an active creature.
    if (!creature.GetActiveBit())
        creature.Activate();
    // Both go before the statuses are cleared. The remove handler of a dying effect marks dead and
    // deactivates a creature that does not hold the dead status, so clearing the list first could
    // let it switch off the creature just revived.
    creature.RemoveEffectType21();
    creature.RemoveEffectType4();
    // The status list empties; only held statuses are switched off, so that the side effects of switching
    // one off (focus mode's) run only where it was on.
    for (int status = 0; status < CCreature::kStatusCount; ++status)
    {
        if (creature.HasStatus(status))
            creature.SetStatus(status, 0, -1, 2.0f);
    }
    // The effect says in integer 0 whether the revival is announced to the combat triggers.
    if (pEffect->GetInteger(0) != 0)
        creature.SignalCombatTriggers(0);
    creature.SetHealth(creature.GetHealthBase());
    // In combat the queue gets the creature up. Outside it, a body still in the lying pose plays
    // 260 to rise from it, and any other plays 313.
    if (creature.m_bInCombat != 0)
        GetUp(creature, 0, -1);
    else if (BodyPlays(creature, "deadbck2"))
        creature.PlayAnimation(260, 1.0f, 64, 0, 0);
    else
        creature.PlayAnimation(313, 1.0f, 0, 0, 0);
    // Undoes an alpha that an invisible effect may have left on the model.
    if (BodyModel(creature) != nullptr)
        creature.SetModelAlpha(1.0f);
    return 1;
}

// The numbers are the types the rest of the code looks for: the dead handler searches for 4, and
// the resurrect handler takes off 21 and 4. Moving a handler to another number means changing
// those places too.
void CEffectListHandler::RegisterStatusHandlers(CEffectListHandler* pHandler)
{
    pHandler->SetHandlers(2, &CEffectListHandler::OnApplyEffectCrustStatus, &CEffectListHandler::OnRemoveEffectCrustStatus,
                          nullptr);
    pHandler->SetHandlers(4, &CEffectListHandler::OnApplyEffectDead, &CEffectListHandler::OnRemoveEffectDead,
                          nullptr);
    pHandler->SetHandlers(5, &CEffectListHandler::OnApplyEffectStatus, &CEffectListHandler::OnRemoveEffectStatus,
                          nullptr);
    // Knock-back, resurrect, decapitate and reaction return 1 from their apply on every path, so
    // they are not kept and have nothing to undo.
    pHandler->SetHandlers(8, &CEffectListHandler::OnApplyEffectKnockback, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(11, &CEffectListHandler::OnApplyEffectResurrect, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    // The one type here with a pulse; its period is set by the apply from the stun's row.
    pHandler->SetHandlers(12, &CEffectListHandler::OnApplyEffectStun, &CEffectListHandler::OnRemoveEffectStun,
                          &CEffectListHandler::OnPulseEffectStun);
    pHandler->SetHandlers(20, &CEffectListHandler::OnApplyEffectDecapitate, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(21, &CEffectListHandler::OnApplyEffectDying, &CEffectListHandler::OnRemoveEffectDying,
                          nullptr);
    pHandler->SetHandlers(22, &CEffectListHandler::OnApplyEffectEvade, &CEffectListHandler::OnRemoveEffectEvade,
                          nullptr);
    pHandler->SetHandlers(24, &CEffectListHandler::OnApplyEffectHost, &CEffectListHandler::OnRemoveEffectHost,
                          nullptr);
    pHandler->SetHandlers(28, &CEffectListHandler::OnApplyEffectReaction, &CEffectListHandler::OnRemoveEffectNone,
                          nullptr);
    pHandler->SetHandlers(29, &CEffectListHandler::OnApplyEffectFactionStatus, &CEffectListHandler::OnRemoveEffectFactionStatus,
                          nullptr);
    pHandler->SetHandlers(36, &CEffectListHandler::OnApplyEffectInvisible, &CEffectListHandler::OnRemoveEffectInvisible,
                          nullptr);
    pHandler->SetHandlers(40, &CEffectListHandler::OnApplyEffectTextureReplace, &CEffectListHandler::OnRemoveEffectTextureReplace,
                          nullptr);
    pHandler->SetHandlers(49, &CEffectListHandler::OnApplyEffectFixedCrustStatus, &CEffectListHandler::OnRemoveEffectFixedCrustStatus,
                          nullptr);
    pHandler->SetHandlers(50, &CEffectListHandler::OnApplyEffectMultiStatus, &CEffectListHandler::OnRemoveEffectMultiStatus,
                          nullptr);
    pHandler->SetHandlers(51, &CEffectListHandler::OnApplyEffectTimeFactorStatus, &CEffectListHandler::OnRemoveEffectTimeFactorStatus,
                          nullptr);
    pHandler->SetHandlers(53, &CEffectListHandler::OnApplyEffectFlagStatus, &CEffectListHandler::OnRemoveEffectFlagStatus,
                          nullptr);
    pHandler->SetHandlers(55, &CEffectListHandler::OnApplyEffectRowStatus, &CEffectListHandler::OnRemoveEffectRowStatus,
                          nullptr);
}
