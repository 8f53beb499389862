/*
 * Answers what a creature's update, targeting and combat animation queue ask of the combat code,
 * mostly by passing the call to the object that holds the state. Callers get the service object
 * from GetCombatServices, which hands out an installed implementation or else the built-in one
 * defined here. Calls about one fighter go to its combat AI, animation queue or knockback
 * controller; where that part is looked up and absent, the call does nothing or returns a neutral
 * value. Calls about the player's input and the scripted moves first reach the combat manager, and
 * a missing link on that path is treated the same way. The only state kept here is the installed
 * pointer and the two focus-mode words.
 */
#include "combat/combatservices.h"

#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatcd.h"
#include "combat/combatplayerinput.h"
#include "combat/combatstyles.h"
#include "combat/cutscenemovequeue.h"
#include "combat/knockback.h"
#include "combat/pushrecord.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "render/screentext.h"
#include "story/camerabehaviormanager.h"
#include "story/combatcamera.h"

#include <cmath>

// Defined outside the unnamed namespaces because the header declares it extern for other code;
// ClearFocusModeGlobals below puts both words back to 0.
int32_t g_anFocusModeWords[2] = {0, 0};

namespace
{
ICombatServices g_DefaultCombatServices;
// Null means that the built-in object answers, so GetCombatServices has an object to return even
// before anything is installed.
ICombatServices* g_pCombatServices = nullptr;
} // namespace

// The reference is looked up afresh on each call. A caller that keeps it across SetCombatServices
// goes on talking to the earlier object.
ICombatServices& GetCombatServices()
{
    return g_pCombatServices != nullptr ? *g_pCombatServices : g_DefaultCombatServices;
}

void SetCombatServices(ICombatServices* services)
{
    // Only the pointer changes: the previous services are neither deleted nor told that they were
    // replaced.
    g_pCombatServices = services;
}

void ICombatServices::UpdateTargeting(CCreature& creature)
{
    creature.m_Targeting.Update();
}

uint32_t ICombatServices::GetLockedTargetId(const CCreature& creature)
{
    return creature.GetLockedTargetId();
}

void ICombatServices::OnTargetChanged(CCreature& creature)
{
    if (CCombatAI* pAI = creature.FindCombatAI())
        pAI->OnTargetChanged();
}

void ICombatServices::ClearCombatAIOrders(CCreature& creature)
{
    if (CCombatAI* pAI = creature.FindCombatAI())
        pAI->GetOrders().Clear();
}

// The combat AI's gap to its target; a fighter whose combat AI has no target yet is measured to the
// targeting's target.
float ICombatServices::GetCombatAIGap(CCreature& creature)
{
    const CCombatAI* pAI = creature.FindCombatAI();
    // The combat AI's own gap wins whenever it has a target; the distance below is worked out only
    // when there is no AI or its target is null.
    if (pAI != nullptr && pAI->GetTarget() != nullptr)
        return pAI->GetGap();
    CGameObject* object = GameObjectServices::FindObject(creature.m_Targeting.m_nTargetId);
    CCreature* target = object != nullptr ? object->AsCreature() : nullptr;
    // A fighter aimed at itself must be caught here, since the formula below would give minus
    // twice its radius. The 0 returned for no target cannot be told apart from two fighters that
    // just touch.
    if (target == nullptr || target == &creature)
        return 0.0f;
    const Vector d = target->GetPosition() - creature.GetPosition();
    // The distance between the centres less both radii is the space between the bodies. Positions
    // (0,0,0) and (3,4,0) with radii of 0.5 give 5 - 0.5 - 0.5 = 4. Overlapping fighters give a
    // negative gap, which is not clamped.
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - creature.GetPersonalRadius() - target->GetPersonalRadius();
}

float ICombatServices::GetAttackReach(CCreature& creature)
{
    const CCombatAI* pAI = creature.FindCombatAI();
    return pAI != nullptr ? pAI->GetAttackReach() : 0.0f;
}

// ---- Combat AI: each call goes to the creature's own CCombatAI.
void ICombatServices::SetCombatAITarget(CCreature& attacker, CCreature* pTarget, int32_t attacking)
{
    // The AI takes ids rather than pointers, so a null target has to become kInvalidObjectId
    // before it is handed on.
    attacker.GetCombatAI().SetTarget(attacker.GetObjectId(), pTarget != nullptr ? pTarget->GetObjectId() : kInvalidObjectId,
                                     attacking);
}

void ICombatServices::StartAttack(CCreature& attacker)
{
    attacker.GetCombatAI().UpdateAgainstTarget();
}

void ICombatServices::StopAttack(CCreature& attacker)
{
    // Differs from StartAttack only in the opponent: this step of the AI runs against the locked
    // target, the other against the combat target.
    attacker.GetCombatAI().UpdateAgainstLockedTarget();
}

void ICombatServices::StopBlocking(CCreature& creature)
{
    creature.GetCombatAI().StopBlocking();
}

bool ICombatServices::HasPendingAction(const CCreature& creature)
{
    // A pause that ends leaves a stunned fighter's reaction alone.
    const CCombatAI* pAI = creature.FindCombatAI();
    return pAI != nullptr && pAI->IsStunned();
}

bool ICombatServices::IsActing(CCreature& creature, int32_t reset)
{
    CCombatAI* pAI = creature.FindCombatAI();
    // The reset request travels with the question, so asking with 1 may change the AI's state;
    // that is why the AI is not taken as const here, unlike in HasPendingAction.
    return pAI != nullptr && pAI->IsActing(reset);
}

void ICombatServices::ResetCombatAI(CCreature& creature)
{
    creature.GetCombatAI().ClearCombatState();
    // This state word is a field of the creature, not of the AI, so it is cleared by hand along
    // with the AI's state.
    creature.m_nCombatAIState = 0;
}

void ICombatServices::UpdateCombatAIWithoutTarget(CCreature& creature)
{
    creature.GetCombatAI().UpdateWithoutTarget();
}

bool ICombatServices::UpdateCombatAIMovement(CCreature& creature, float frameTime)
{
    return creature.GetCombatAI().UpdateMovement(frameTime);
}

// The attacker's order runs once its block, heal and pause counters have been stepped.
void ICombatServices::AddAttacker(CCreature& /*target*/, CCreature& attacker)
{
    // The target is not used: the built-in step acts on the attacker alone and runs the newest of
    // its orders.
    CCombatAI& ai = attacker.GetCombatAI();
    ai.GetOrders().ExecuteNewest(ai);
}

// The built-in services drop the notification; only an installed implementation that overrides
// this call can act on it.
void ICombatServices::NotifyCombatManager(CCreature& /*creature*/, int32_t /*notification*/)
{
}

namespace
{
// The combat manager's scripted move at a slot; null for a slot the queue does not hold.
CCutsceneMove* ServicesScriptedMove(int32_t index)
{
    // Goes from the styles object to its owner, the combat manager, and on to its queue, stopping
    // with null at the first missing link. With three entries the slots 0 to 2 are found, while -1
    // and 3 give null. The result points into the queue itself, so a write through it changes the
    // queued entry.
    CCombatStyles* pStyles = CCombatStyles::Get();
    CCombat* pCombat = pStyles != nullptr ? pStyles->GetOwner() : nullptr;
    CCutsceneMoveQueue* pMoves = pCombat != nullptr ? pCombat->GetCutsceneMoves() : nullptr;
    return pMoves != nullptr && index >= 0 && index < pMoves->GetCount() ? &(*pMoves)[index] : nullptr;
}

CCreature* ServicesCreature(uint32_t id)
{
    // Gives null for the invalid id, for an id that finds no object and for an object that is not
    // a creature; callers need not tell these apart.
    CGameObject* pObject = id != kInvalidObjectId ? GameObjectServices::FindObject(id) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}
} // namespace

bool ICombatServices::FindScriptedMove(int32_t index, bool* pending)
{
    const CCutsceneMove* pMove = ServicesScriptedMove(index);
    // The flag is written even when the slot is empty, so the caller reads false there and not an
    // old value.
    if (pending != nullptr)
        *pending = pMove != nullptr && pMove->m_bPending != 0;
    return pMove != nullptr;
}

void ICombatServices::StartScriptedMove(int32_t index)
{
    CCutsceneMove* pMove = ServicesScriptedMove(index);
    CCombatStyles* pStyles = CCombatStyles::Get();
    if (pMove == nullptr || pStyles == nullptr)
        return;
    // The mark is cleared in the queue before the move is played, so code reached from
    // PlayCutsceneMove already finds the entry started. An early return above leaves the mark set,
    // and the entry goes on waiting.
    pMove->m_bPending = 0;
    // Working from a copy keeps the ids and the move number steady even if the queue changes while
    // the creatures are looked up and the move is played.
    const CCutsceneMove move = *pMove;
    // An actor or target whose id no longer names a creature is passed on as null.
    pStyles->PlayCutsceneMove(move.m_nMove, ServicesCreature(move.m_nActorId), ServicesCreature(move.m_nTargetId),
                              move.m_bApproach);
}

void ICombatServices::RemoveScriptedMove(int32_t index)
{
    if (CCombatStyles* pStyles = CCombatStyles::Get())
        pStyles->RemoveCutsceneMove(index);
}

int32_t ICombatServices::GetScriptedMoveLastAnimation(int32_t index)
{
    const CCutsceneMove* pMove = ServicesScriptedMove(index);
    return pMove != nullptr ? pMove->m_nLastAnimation : -1;
}

bool ICombatServices::HasStyleRecord(uint32_t styleId)
{
    return CStyleTable::Shared().GetRecord(styleId) != nullptr;
}

int32_t ICombatServices::GetStyleDeathEffect(int32_t styleIndex, int32_t* pParameter)
{
    // The sign is tested before the cast, because -1 would otherwise turn into style 4294967295. A
    // negative index and a style without a record both end as row 0 and parameter 0.
    const CStyleTableEntry* pRecord =
        styleIndex >= 0 ? CStyleTable::Shared().GetRecord(uint32_t(styleIndex)) : nullptr;
    if (pParameter != nullptr)
        *pParameter = pRecord != nullptr ? pRecord->GetDeathEffectParameter() : 0;
    return pRecord != nullptr ? pRecord->GetDeathEffectRow() : 0;
}

int16_t ICombatServices::GetMoveEffectParameter(int32_t styleIndex, int32_t move)
{
    // The move is found through the collision code's lookup, so a table installed with
    // CCombatCD::SetAnimLookup also answers here and in GetMoveTiming.
    const CStyleAnim* pAnim = CCombatCD::FindAnim(styleIndex, move);
    return pAnim != nullptr ? int16_t(pAnim->m_nEffectParameter) : int16_t(0);
}

float ICombatServices::GetMoveTiming(int32_t styleIndex, int32_t move)
{
    const CStyleAnim* pAnim = CCombatCD::FindAnim(styleIndex, move);
    return pAnim != nullptr ? pAnim->m_fColumn36 : 0.0f;
}

int32_t ICombatServices::GetBlockCount(int32_t /*animation*/, uint32_t /*styleId*/)
{
    // The built-in services know no block amount, so a block takes nothing off a hit unless an
    // installed implementation overrides this.
    return 0;
}

void ICombatServices::NotifyPlayerInput(int32_t category, int32_t event)
{
    // The manager comes from the combat AI class here, not from the styles object as in
    // GetPlayerButtonFlags, so the event gets through even while there is no styles object.
    CCombat* pCombat = CCombatAI::GetCombatManager();
    if (ICombatPlayerInput* pInput = pCombat != nullptr ? pCombat->GetPlayerInput() : nullptr)
        pInput->NotifyInput(category, event);
}

void ICombatServices::GetStyleCrustRows(uint32_t styleId, int32_t* pReadyRow, int32_t* pIdleRow)
{
    const CStyleTableEntry* pRecord = CStyleTable::Shared().GetRecord(styleId);
    // Either pointer may be null when the caller wants just one row. A style without a record
    // writes 0, which stands for no crust.
    if (pReadyRow != nullptr)
        *pReadyRow = pRecord != nullptr ? pRecord->m_nCrustRow1 : 0;
    if (pIdleRow != nullptr)
        *pIdleRow = pRecord != nullptr ? pRecord->m_nCrustRow2 : 0;
}

void ICombatServices::ClearFocusModeGlobals()
{
    g_anFocusModeWords[0] = 0;
    g_anFocusModeWords[1] = 0;
}

void ICombatServices::StartStyleSwitchAnimations(CCreature& creature, const CAnimQueueEntry& entry)
{
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->StartStyleSwitchAnimations(entry.m_nStyle, entry.m_nStyleLevel, entry.m_nMove, 0);
}

void ICombatServices::FinishStyleSwitchAnimations(CCreature& creature, const CAnimQueueEntry& entry)
{
    // The entry was queued by index; the list may have changed since, so it must still name the style.
    if (entry.m_nStyle < 0 || creature.GetStyleIdAt(entry.m_nMove) != entry.m_nStyle)
    {
        // Reached for a negative style or a list position that now holds something else. An entry
        // queued for style 4 at position 2 is refused once position 2 holds style 6: nothing is
        // selected and the queue's finishing step does not run.
        QOR_WARNING("ICombatServices::FinishStyleSwitchAnimations(): the switch names no known style; the "
                    "style stays.");
        return;
    }
    // The selection comes first, so that the queue's finishing step runs after the creature has
    // been switched. The entry's move field is the position in the list of known styles here.
    creature.SelectStyleIndex(entry.m_nMove, entry.m_nStyle, 0);
    if (creature.m_pAnimQueue != nullptr)
        creature.m_pAnimQueue->FinishStyleSwitchAnimations(entry.m_nStyle, entry.m_nStyleLevel);
}

void ICombatServices::StepSinkReaction(CCreature& creature, CSinkReaction& record)
{
    record.Step(creature);
}
// ---- The combat animation queue's calls; the built-in ones stand for a fight without hit checks, knockback
// controller, combat AI or player combo state.

void ICombatServices::ClearHitChecks(CCreature& creature)
{
    if (CCombatCD* pCollision = CCombatCD::GetActive())
        pCollision->ClearAttacker(creature.GetObjectId());
}

void ICombatServices::ScheduleHitChecks(CCreature& creature, int32_t animation, int32_t move, int32_t style,
                                        int32_t level)
{
    // Checks are kept by attacker id, which lets ClearHitChecks drop them later without a pointer.
    // The level is narrowed to 8 bits, so 256 would arrive as 0.
    if (CCombatCD* pCollision = CCombatCD::GetActive())
        pCollision->ScheduleHitChecks(creature.GetObjectId(), animation, move, style, uint8_t(level));
}

void ICombatServices::StartKnockback(CCreature& creature)
{
    if (creature.m_pKnockback != nullptr)
        creature.m_pKnockback->Start(1);
}

void ICombatServices::StopKnockback(CCreature& creature)
{
    // The combat reaction and the knockback controller are tested separately, since a creature may
    // have one without the other. Start with 0 is how the controller is told to stop.
    if (creature.m_pCombatReaction != nullptr)
        creature.m_pCombatReaction->Stop();
    if (creature.m_pKnockback != nullptr)
        creature.m_pKnockback->Start(0);
}

int32_t ICombatServices::GetKnockbackGetUpAnimation(CCreature& creature)
{
    return creature.m_pKnockback != nullptr ? creature.m_pKnockback->m_nGetUpAnim : -1;
}

// The combat AI's answers to its creature's combat animation queue.
void ICombatServices::StartRecoveryWait(CCreature& creature)
{
    // Without a combat AI the counter keeps the value it had; it is not set to 0. LoadBlockTimer
    // treats the block hold in the same way.
    if (const CCombatAI* pAI = creature.FindCombatAI())
        creature.m_nRecoveryCounter = pAI->GetRecoveryTime();
}

void ICombatServices::LoadBlockTimer(CCreature& creature)
{
    if (const CCombatAI* pAI = creature.FindCombatAI())
        creature.m_nBlockHold = pAI->GetBlockTime();
}

// Back on its feet the fighter decides afresh.
void ICombatServices::AfterGetUp(CCreature& creature)
{
    if (CCombatAI* pAI = creature.FindCombatAI())
        pAI->ResetState();
}

float ICombatServices::GetReadySpeed(CCreature& creature)
{
    const CCombatAI* pAI = creature.FindCombatAI();
    // A factor of 1 leaves the ready animation at its normal speed when there is no AI to set
    // another.
    return pAI != nullptr ? pAI->GetReadyFactor() : 1.0f;
}

bool ICombatServices::RefusesHitReactions(CCreature& creature)
{
    const CCombatAI* pAI = creature.FindCombatAI();
    return pAI != nullptr && pAI->HasFlag(3);
}

void ICombatServices::ClearComboReactionFlags(CCreature& creature)
{
    if (CCombatAI* pAI = creature.FindCombatAI())
        pAI->m_bBlockReacted = pAI->m_bCounterReacted = 0;
}

void ICombatServices::ResetPlayerCombo()
{
    if (CCombatStyles* pStyles = CCombatStyles::Get())
        pStyles->ResetCombo();
}

uint32_t ICombatServices::GetPlayerButtonFlags()
{
    CCombatStyles* pStyles = CCombatStyles::Get();
    CCombat* pCombat = pStyles != nullptr ? pStyles->GetOwner() : nullptr;
    ICombatPlayerInput* pInput = pCombat != nullptr ? pCombat->GetPlayerInput() : nullptr;
    // A result of 0 means that no button is held or that no player input can be reached; the
    // caller cannot tell which.
    return pInput != nullptr ? uint32_t(pInput->GetButtonsDown()) : 0u;
}

int32_t ICombatServices::ActivateBlocking(CCreature& creature, int32_t animation)
{
    CCombatStyles* pStyles = CCombatStyles::Get();
    // The queue is required up front because the result is read from it after the call.
    if (pStyles == nullptr || creature.m_pAnimQueue == nullptr)
        return 0;
    pStyles->ActivateBlocking(animation, &creature);
    // Success is judged by whether the ring holds a block entry now, not by an answer from
    // ActivateBlocking. A block that was already queued before the call therefore also counts as
    // 1.
    return creature.m_pAnimQueue->GetRing().FindKind(CCombatAnimQueue::kKindBlock) >= 0 ? 1 : 0;
}

int32_t ICombatServices::SetCombatCameraRow(CCreature& player, int32_t row)
{
    CPlayerCreature* pPlayer = player.AsPlayerCreature();
    // The row is taken only while the combat camera is the active behavior; a creature that is not
    // the player, or a player without a camera manager, gets 0.
    if (pPlayer == nullptr || !pPlayer->m_pCameraManager ||
        pPlayer->m_pCameraManager->GetActiveType() != kCameraBehaviorCombat)
        return 0;
    auto* pCamera = dynamic_cast<CBehaviorCombatCamera*>(pPlayer->m_pCameraManager->GetRunning());
    // Asking for the row already in use returns 0 as well, so 1 means a real change: with the
    // camera on row 3, a request for 3 gives 0 and a request for 5 gives 1.
    if (pCamera == nullptr || pCamera->GetCameraMode() == row)
        return 0;
    pCamera->SetCameraMode(row, false);
    return 1;
}

void ICombatServices::SetDead(CCreature& creature)
{
    SetCreatureDead(creature);
}

bool ICombatServices::AllowsHitReactions(CCreature& creature)
{
    const CCreatureAppearance* pAppearance = creature.FindAppearance();
    // A creature without an appearance may play hit reactions; only an appearance whose flag is 0
    // forbids them.
    return pAppearance == nullptr || pAppearance->m_bPlayDamageAnimations != 0;
}

bool ICombatServices::IsTargetModeTransitionRunning(CCreature& player)
{
    const CPlayerCreature* pPlayer = player.AsPlayerCreature();
    // The transition belongs to the player's camera manager, so any other creature, or a player
    // without one, reports false.
    return pPlayer != nullptr && pPlayer->m_pCameraManager != nullptr &&
           pPlayer->m_pCameraManager->m_bTransitionFlag != 0;
}

void ICombatServices::CloseFreeTargetState(CCreature& player)
{
    if (CPlayerCreature* pPlayer = player.AsPlayerCreature())
        pPlayer->SetFreeTargetMode(0);
}

float ICombatServices::GetAnimationInterruptibility(CCreature& /*creature*/, int32_t animation)
{
    // The rules pointer is tested before the table is asked, and the id before its row is read. An
    // unknown animation gives 1, so it does not hold the player the way a factor of 0 would.
    if (g_pRules == nullptr || !g_pRules->GetAnimationContainer().IsValid(animation))
        return 1.0f;
    return g_pRules->GetAnimationContainer().GetMoveFactor(animation, nullptr);
}

void ICombatServices::ShowConsoleText(const char* text)
{
    QOR_WARNING(text);
    AddScreenText(text, 2, 8, 5.0f);
}


void ICombatServices::StartCombat(CCreature& creature)
{
    // A pattern of 0 or less on the creature leaves the AI's own pattern alone. Creature value 4
    // against AI row 2 is applied, 4 against 4 is skipped so that the running pattern is not set
    // again, and 0 against 2 changes nothing.
    CCombatAI& ai = creature.GetCombatAI();
    // The creature's "AttackPattern" is taken up once; the pattern then runs on from fight to fight.
    if (creature.m_nAttackPattern != ai.m_nPatternRow && creature.m_nAttackPattern > 0)
        ai.SetAttackPattern(creature.m_nAttackPattern);
    // Comes after the pattern is set, so that the fight opens with it.
    ai.StartCombat(creature.GetObjectId());
}

void ICombatServices::SetCombatAIOwner(CCreature& creature)
{
    // The ownership is recorded through the ordinary target call: the creature's own id as
    // attacker, no target, and 0 for not attacking.
    creature.GetCombatAI().SetTarget(creature.GetObjectId(), kInvalidObjectId, 0);
}

void ICombatServices::RestartCombatAI(CCreature& creature)
{
    // The same start as in StartCombat but without the attack pattern step, so a style change in a
    // fight does not touch the pattern.
    creature.GetCombatAI().StartCombat(creature.GetObjectId());
}

void ICombatServices::LoadStyleData(CCreature& creature)
{
    creature.GetCombatAI().LoadStyleData();
}

void ICombatServices::ReapplyStyle(CCreature& /*creature*/, CStyleDescriptor& style, int32_t appearance)
{
    // Only the style's resistances are loaded for the appearance row; the creature is not used by
    // the built-in step.
    style.LoadResistances(appearance);
}
