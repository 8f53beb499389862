// What a hit does: who may be hit, the hit's sounds, sparks and crusts, its on-hit script, the move's
// effect, retaliation and contagion, and the damage effects on the victim. Damage is not subtracted here:
// the effects built from the effect-definition rows carry it to the victim's effect handlers.
#include "combat/combatcd.h"

#include "base/2da.h"
#include "combat/combat.h"
#include "combat/crusteffect.h"
#include "creatures/cutscenemovequeue.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styleanimstorage.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "sound/qorsound.h"
#include "world/artplaceable.h"

#include <cstdio>
#include <vector>

namespace
{
// A hit directly writes just one of these statuses, kResolveStatusLostFight; the others are read.
// For retaliation and contagion the status parameter matters too: it is the row number in the
// matching table.
constexpr int kResolveStatusBlocking = 17;
constexpr int kResolveStatusChiStrikes = 23;
constexpr int kResolveStatusRetaliation = 35;
constexpr int kResolveStatusContagion = 43;
constexpr int kResolveStatusCannotFight = 58;
constexpr int kResolveStatusLostFight = 59;
constexpr int kResolveStatusUnblockable = 61;
// Effect-definition rows a hit builds: the move's status, the meter damages, the chi a chi strike costs.
constexpr int32_t kRowMoveStatus = 5;
constexpr int32_t kRowChiCost = 10;
constexpr int32_t kRowHealthDamage = 22;
constexpr int32_t kRowChiDamage = 23;
constexpr int32_t kRowFocusDamage = 24;
constexpr int32_t kRowDrunkDamage = 25;
// What the four retaliation columns (2 to 5 of table 51) build against the attacker.
constexpr int32_t kRetaliationRows[4] = {21, 23, 24, 25};
// Tables: hit sounds, blocked-hit sounds, retaliation, contagion, appearances.
constexpr int32_t kHitSoundTable = 45;
constexpr int32_t kBlockSoundTable = 46;
constexpr int32_t kRetaliationTable = 51;
constexpr int32_t kContagionTable = 69;
constexpr int32_t kAppearanceTableIndex = 3;
// Script event of a friendly creature's blow, and its integer.
constexpr uint16_t kFriendlyHitEvent = 11;
constexpr int32_t kFriendlyHitCode = 1021;
// Sound-set entries: the victim's pain, the henchman's comment on a blocked unblockable move.
constexpr int32_t kSoundSetHurt = 4;
constexpr int32_t kSoundSetHenchmanComment = 27;
constexpr float kHenchmanCommentChance = 0.1f;
// The sound limiter's category for hits.
constexpr int32_t kHitSoundCategory = 4;
// Style-table indexes of the player's improvised weapons, and the sounds they always make.
constexpr int32_t kFirstImprovisedStyle = 42;
constexpr const char* kImprovisedHitCues[4] = {"hams", "cb_hit_lmetal_wood", "cb_hit_smetal_gen", "cb_hit_wood_wood"};
// Factions whose members strike anyone but their friends (the player's faction among them).
constexpr int32_t kFightingFactions[5] = {0, 2, 4, 5, 7};

// Null before the rules exist, so callers must check the result before reading from it.
const C2DA* ResolveTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

// Gives null for the id 0xFFFFFFFF, for an object that no longer exists and for one that is not a
// creature. Resolution keeps ids and calls this again after each step that may remove someone,
// since an earlier pointer could then be dead.
CCreature* ResolveCreature(uint32_t id)
{
    CGameObject* pObject = id != 0xFFFFFFFFu ? GameObjectServices::FindObject(id) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

bool ResolveIsPlayer(const CCreature* pCreature)
{
    // Compares object ids, not pointers. A null creature, or no player at all, counts as "not the
    // player", so callers need no check of their own.
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return pCreature != nullptr && pPlayer != nullptr && pPlayer->GetObjectId() == pCreature->GetObjectId();
}

CGameEffect* ResolveMakeEffect(int32_t row, int32_t value)
{
    // Row 0 and negative rows mean "no effect" and give null, as does a missing campaign. A
    // non-null result belongs to the caller until it is handed to ResolveApply.
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr && row > 0 ? pCampaign->CreateGameEffect(row, value) : nullptr;
}

float ResolveDurationMult(const CCreature& creature)
{
    const CStyleDescriptor* pStyle = creature.GetCurrentStyleDescriptor();
    return pStyle != nullptr ? pStyle->m_fDurationMult : 1.0f;
}

// Origin code 1 (a style move) or 2 (a blow's damage) in the subtype word.
void ResolveSetOrigin(CGameEffect& effect, int32_t code)
{
    // Both origin bits are cleared first, so setting a new origin replaces the old one instead of
    // leaving the two bits on together. The other bits of the subtype word are kept.
    uint16_t subtype = uint16_t(effect.m_nSubtype & ~(CGameEffect::kOriginBit3 | CGameEffect::kOriginBit4));
    subtype = uint16_t(subtype | (code == 1 ? CGameEffect::kOriginBit3 : CGameEffect::kOriginBit4));
    effect.m_nSubtype = subtype;
}

// Shared by all CCombatCD objects. While it is set, effects going through ResolveApply reach this
// function and not the creatures.
CCombatCD::EffectSinkFn g_fnEffectSink;
// When set, this queue wins over the owner's own in GetCutsceneMoves; null brings the owner's
// back.
CCutsceneMoveQueue* g_pInstalledCutsceneMoves = nullptr;

// The scripted move the attacker performs, when it has one of its own in the queue.
const CCutsceneMove* ResolveCutsceneMove(const CCutsceneMoveQueue* pMoves, const CCreature& attacker)
{
    // The index alone is not enough: the slot must be inside the queue and the move in it must
    // name this attacker as its actor, otherwise the hit is resolved as an ordinary one.
    const int32_t slot = attacker.m_nScriptedMoveIndex;
    if (pMoves == nullptr || slot < 0 || slot >= pMoves->GetCount())
        return nullptr;
    const CCutsceneMove& move = (*pMoves)[slot];
    return move.m_nActorId == attacker.GetObjectId() ? &move : nullptr;
}

// Applies to the creature when it still exists; the effect is deleted otherwise.
void ResolveApply(uint32_t targetId, int32_t row, CGameEffect* pEffect)
{
    if (pEffect == nullptr)
        return;
    // The sink is asked before the target is looked up, so it also receives effects for creatures
    // that are gone. Nothing is deleted after the call, so the sink has to take care of the
    // effect.
    if (g_fnEffectSink)
    {
        g_fnEffectSink(targetId, row, pEffect);
        return;
    }
    CCreature* pTarget = ResolveCreature(targetId);
    if (pTarget == nullptr)
    {
        delete pEffect;
        return;
    }
    pTarget->ApplyEffect(pEffect, 0, 0);
}

void ResolvePostEvent(uint32_t targetId, uint32_t callerId, uint16_t type, int32_t integer0)
{
    // The master is checked before the event is allocated, so without one there is nothing to
    // free.
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return;
    CScriptEvent* pEvent = new CScriptEvent();
    pEvent->m_nType = type;
    pEvent->SetInteger(0, integer0);
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, callerId, targetId, AI_EVENT_SCRIPT_EVENT, payload);
}

// A visual-effect id from data: ids are 16-bit.
bool ResolveEffectId(int32_t value, uint16_t* pId)
{
    // Out-of-range values are refused, not cut down: 65536 would otherwise become id 0 and show
    // some other effect. On refusal *pId is left as it was, so use it only after a true result.
    if (value < 0 || value > 0xFFFF)
        return false;
    *pId = uint16_t(value);
    return true;
}

// The cue the player's improvised weapon always makes; null for any other style.
const char* ImprovisedCue(const CCreature* pCreature)
{
    if (!ResolveIsPlayer(pCreature))
        return nullptr;
    // Styles 42 to 45 map to entries 0 to 3: style 44 gives 2, "cb_hit_smetal_gen". Style 41 gives
    // -1 and style 46 gives 4, both outside the array, hence the two bounds.
    const int32_t style = pCreature->GetCurrentStyleId() - kFirstImprovisedStyle;
    return style >= 0 && style < 4 ? kImprovisedHitCues[style] : nullptr;
}
} // namespace

void CCombatCD::SetEffectSink(EffectSinkFn sink)
{
    // Setting an empty function sends effects to the creatures again.
    g_fnEffectSink = std::move(sink);
}

void CCombatCD::ApplyHitEffect(uint32_t target, int32_t row, CGameEffect* pEffect)
{
    ResolveApply(target, row, pEffect);
}

void CCombatCD::SetCutsceneMoves(CCutsceneMoveQueue* pMoves)
{
    g_pInstalledCutsceneMoves = pMoves;
}

CCutsceneMoveQueue* CCombatCD::GetCutsceneMoves() const
{
    if (g_pInstalledCutsceneMoves != nullptr)
        return g_pInstalledCutsceneMoves;
    return m_pOwner != nullptr ? m_pOwner->GetCutsceneMoves() : nullptr;
}

// ---- Who may be hit

int32_t CCombatCD::CanHit(CCreature* pAttacker, CCreature* pVictim, int32_t anim, int32_t style, int32_t /*move*/)
{
    if (pAttacker == nullptr || pVictim == nullptr)
        return 0;
    // The relation is asked of the victim, about the attacker. Together with the attacker's
    // faction it decides which of the two sets of rules below applies.
    const int32_t relation = pVictim->ClassifyTarget(pAttacker, 0);
    const int32_t faction = pAttacker->GetAI()->GetFaction();
    bool fighting = false;
    for (const int32_t candidate : kFightingFactions)
        fighting = fighting || candidate == faction;
    // For these factions a friend is never hit, and a neutral is spared only by the player; other
    // members may strike neutrals. A creature hitting itself skips this block and goes by the
    // rules below, whatever its faction.
    if (fighting && pAttacker != pVictim)
    {
        if (relation == CCreature::kRelationFriendly)
            return 0;
        if (relation == CCreature::kRelationNeutral && ResolveIsPlayer(pAttacker))
            return 0;
        return 1;
    }
    if (relation != CCreature::kRelationFriendly)
        return 1;
    // A friend's blow does no harm, but its status effect takes hold and the victim hears of it.
    const uint32_t attackerId = pAttacker->GetObjectId();
    // Both ids are taken before the status effect is applied, because that may remove the victim.
    // It is looked up again before being written to, while the event needs only the ids.
    const uint32_t victimId = pVictim->GetObjectId();
    ApplyMoveStatusEffect(pAttacker, pVictim, anim, style);
    if (CCreature* pStill = ResolveCreature(victimId))
        pStill->m_nLastFriendlyAttacker = attackerId;
    ResolvePostEvent(victimId, attackerId, kFriendlyHitEvent, kFriendlyHitCode);
    return 0;
}

void CCombatCD::ApplyMoveStatusEffect(CCreature* pAttacker, CCreature* pVictim, int32_t anim, int32_t style)
{
    const CStyleAnim* pAnim = FindAnim(style, anim);
    // Column 41 holds the value the status effect is built with; zero or less means the move has
    // none.
    if (pAttacker == nullptr || pVictim == nullptr || pAnim == nullptr || pAnim->m_nColumn41 <= 0)
        return;
    CGameEffect* pEffect = ResolveMakeEffect(kRowMoveStatus, pAnim->m_nColumn41);
    if (pEffect == nullptr)
        return;
    pEffect->SetCreator(pAttacker->GetObjectId());
    pEffect->m_nSpellId = style;
    ResolveSetOrigin(*pEffect, 1);
    pEffect->SetInteger(1, 0);
    pEffect->SetHostile(1);
    // Integer 2 is 1 for a move that can be blocked and 0 for one that cannot. Only the move
    // itself counts here, whereas ResolveHit also treats a move as unblockable when the attacker
    // has status 61.
    pEffect->SetInteger(2, IsMoveUnblockable(style, anim) != 0 ? 0 : 1);
    ResolveApply(pVictim->GetObjectId(), kRowMoveStatus, pEffect);
}

// ---- Sounds

void CCombatCD::PlayHitSound(CCreature* pVictim, CCreature* pAttacker, int32_t anim, int32_t style,
                             int32_t unblockable)
{
    if (pVictim == nullptr || pAttacker == nullptr || g_pSound == nullptr)
        return;
    // The limiter may silence the hit entirely. Once it allows the sound, the hit is noted at
    // once, before a cue is found, so a hit that ends up with no cue still counts against the
    // category.
    if (!pVictim->SoundLimiterAllows(kHitSoundCategory))
        return;
    g_pSound->GetLimiter().NotePlayed(kHitSoundCategory);

    CQorString cue;
    if (const char* pOverride = ImprovisedCue(pVictim))
        cue = pOverride;
    if (pVictim->HasStatus(kResolveStatusBlocking))
    {
        // The random draw comes last, so it is made only for an unblockable move by the player
        // against a blocking victim. A draw of 3276 gives 0.09998 and passes, 3277 gives 0.10001
        // and fails: about one time in ten.
        if (unblockable != 0 && ResolveIsPlayer(pAttacker) &&
            float(crt::rand()) / 32767.0f <= kHenchmanCommentChance)
        {
            uint32_t henchmanId = 0xFFFFFFFFu;
            static_cast<CPlayerCreature*>(pAttacker)->GetActiveHenchmanId(&henchmanId);
            if (CCreature* pHenchman = ResolveCreature(henchmanId); pHenchman != nullptr && !pHenchman->IsDead())
                pHenchman->PlaySoundSetEntry(kSoundSetHenchmanComment);
        }
        if (cue.IsEmpty())
        {
            // The block sound is the victim style's: its first own animation names the row.
            const CStyleAnimStorage* pShared = CStyleTable::Shared().GetSharedAnimStorage();
            // Animation numbers below the shared storage's count mean shared animations, so the
            // count itself is the number of the style's first own one. Without shared storage the
            // own animations start at 0.
            const CStyleAnim* pFirst =
                FindAnim(pVictim->GetCurrentStyleId(), pShared != nullptr ? pShared->GetCount() : 0);
            const C2DA* pTable = ResolveTable(kBlockSoundTable);
            if (pFirst != nullptr && pTable != nullptr)
                pTable->GetString(pFirst->m_nHitSoundRow, "sound", cue);
        }
    }
    else if (cue.IsEmpty())
    {
        // The victim's appearance chooses the column and the move chooses the row. Type 1 stands
        // in when the appearance table or its value cannot be read.
        int32_t type = 1;
        if (const C2DA* pAppearances = ResolveTable(kAppearanceTableIndex))
            if (!pAppearances->GetInt(pVictim->GetAppearanceType(), "HitSoundType", type))
                type = 1;
        const CStyleAnim* pAnim = FindAnim(style, anim);
        const C2DA* pTable = ResolveTable(kHitSoundTable);
        // Column type + 1 is read, so type 1 reads column 2 and needs a table of at least three
        // columns. A row or type out of range leaves the cue empty and the hit silent.
        if (pAnim != nullptr && pTable != nullptr && type >= 0 && pAnim->m_nHitSoundRow >= 0 &&
            pAnim->m_nHitSoundRow < pTable->GetRowCount() && type + 1 < pTable->GetColumnCount())
            pTable->GetCell(pAnim->m_nHitSoundRow, type + 1, cue);
    }
    if (!cue.IsEmpty())
        pVictim->SoundSource_PlayOneShotCue(cue.CStr(), -1);
}

void CCombatCD::PlayPlaceableHitSound(CCreature* pAttacker, CArtPlaceable* pPlaceable, int32_t anim, int32_t style)
{
    if (pAttacker == nullptr || pPlaceable == nullptr)
        return;
    CQorString cue;
    if (const char* pOverride = ImprovisedCue(pAttacker))
        cue = pOverride;
    else
    {
        // A placeable has no appearance to give a type, so column 3 is fixed, the one a creature
        // of type 2 would use. The sound limiter is not asked on this path.
        const CStyleAnim* pAnim = FindAnim(style, anim);
        const C2DA* pTable = ResolveTable(kHitSoundTable);
        if (pAnim != nullptr && pTable != nullptr && pAnim->m_nHitSoundRow >= 0 &&
            pAnim->m_nHitSoundRow < pTable->GetRowCount() && 3 < pTable->GetColumnCount())
            pTable->GetCell(pAnim->m_nHitSoundRow, 3, cue);
    }
    if (!cue.IsEmpty())
        pPlaceable->SoundSource_PlayOneShotCue(cue.CStr(), -1);
}

// ---- Resolution

void CCombatCD::ResolveHit(uint32_t attacker, uint32_t victim, int32_t anim, int32_t style, int32_t /*move*/,
                           int32_t damageArmed, const Vector& hitPoint, int32_t frontal, int32_t part,
                           int32_t column40, int32_t noRetaliation)
{
    // CanHit comes first because it does more than answer: for some friendly blows it applies the
    // status effect and posts the event itself, and the hit then ends here with nothing else done.
    CCreature* pAttacker = ResolveCreature(attacker);
    CCreature* pVictim = ResolveCreature(victim);
    if (pAttacker == nullptr || pVictim == nullptr || CanHit(pAttacker, pVictim, anim, style, -1) == 0)
        return;
    const CStyleAnim* pAnim = FindAnim(style, anim);
    // Taken before any effect or script runs. Compared with the same status later, it tells a
    // victim disabled by this hit from one that already could not fight.
    const bool hadCannotFight = pVictim->HasStatus(kResolveStatusCannotFight);

    int32_t health = 0;
    int32_t chi = 0;
    int32_t focus = 0;
    int32_t drunk = 0;
    int32_t effectValue = 0;
    // When damage is not armed these stay 0, so the health, chi, focus and drunk effects are
    // skipped further down and the move's effect gets a strength of 0. Sound, spark, crust and
    // script go ahead regardless.
    if (damageArmed != 0 && pAnim != nullptr)
    {
        health = pAnim->m_nBaseHealthDamage;
        chi = pAnim->m_nBaseChiDamage;
        focus = pAnim->m_nBaseFocusDamage;
        drunk = pAnim->m_nBaseDrunkDamage;
        effectValue = pAnim->m_nMoveEffectStrength;
    }
    if (damageArmed != 0)
        pVictim->PlaySoundSetEvent(kSoundSetHurt);

    const int32_t unblockable =
        IsMoveUnblockable(style, anim) != 0 || pAttacker->HasStatus(kResolveStatusUnblockable) ? 1 : 0;
    PlayHitSound(pVictim, pAttacker, anim, style, unblockable);

    // Impact spark and crust.
    int32_t impact = pAnim != nullptr ? pAnim->m_nImpactVisualEffect : -1;
    // Only -1 hands the choice to the attacker's current style; any other value is taken as the
    // move's own. If the style gives -1 as well, no spark is made.
    if (impact == -1)
        if (const CStyleDescriptor* pStyle = pAttacker->GetCurrentStyleDescriptor())
            impact = pStyle->m_nImpactEffect;
    uint16_t impactId = 0;
    if (impact != -1 && ResolveEffectId(impact, &impactId))
        pVictim->VisualEffect_CreateInArea(impactId, 1, 1, 0, 0.0f, hitPoint);
    if (pAnim != nullptr && pAnim->m_nImpactCrust != -1)
        CCrustEffect::Create(pAnim->m_nImpactCrust, victim, 1, -1, 1, 0, 0);

    // The on-hit script may do anything, the victim's or attacker's removal included.
    if (pAnim != nullptr && !pAnim->m_sHitScript.IsEmpty())
    {
        // Stored before the script starts, so the point of this blow is already on the victim
        // while the script runs.
        pVictim->m_vLastHitPoint = hitPoint;
        if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
            pMachine->RunScript(pAnim->m_sHitScript.CStr(), victim, 1);
        // Either one missing ends the hit here, before the move's effect and any damage.
        pAttacker = ResolveCreature(attacker);
        pVictim = ResolveCreature(victim);
        if (pAttacker == nullptr || pVictim == nullptr)
            return;
    }

    // The move's effect; a scripted move may give its own row (0: none) in place of the move's.
    const CCutsceneMove* pScripted = ResolveCutsceneMove(GetCutsceneMoves(), *pAttacker);
    // A scripted type of 0 or more takes over even when it is 0: then no move effect is built, and
    // the move's status effect is left out as well. With -1 the move's own row and status effect
    // are used.
    const bool scriptedRow = pScripted != nullptr && pScripted->m_nEffectType >= 0;
    const int32_t effectRow = scriptedRow ? pScripted->m_nEffectType : pAnim != nullptr ? pAnim->m_nEffectRow : -1;
    if (effectRow > 0)
    {
        // pAnim is not null in the second case: without an animation and without a scripted row,
        // effectRow is -1 and this block is not entered.
        CGameEffect* pEffect = ResolveMakeEffect(effectRow, scriptedRow ? pScripted->m_nEffectParameter
                                                                        : pAnim->m_nEffectParameter);
        if (pEffect != nullptr && scriptedRow)
        {
            // The scripted time counts frames of the real clock; the effect runs on the unscaled game clock.
            if (pEffect->GetDurationType() != 0)
            {
                const IApplication* pApp = GameObjectServices::GetApplication();
                // With a GetFrameTime of 0.02 the divisor is 20, so a scripted time of 60 becomes
                // a duration of 3.
                const float frame = pApp != nullptr ? pApp->GetFrameTime() * 1000.0f : 0.0f;
                // A frame of no time (a paused or first frame) would make the effect last for ever.
                pEffect->m_fDuration = frame > 0.0f ? pScripted->m_fEffectTime / frame : pScripted->m_fEffectTime;
            }
            pEffect->m_bScripted = 1;
        }
        else if (pEffect != nullptr)
        {
            if (pEffect->GetDurationType() != 0)
                pEffect->m_fDuration = pAnim->m_fEffectDuration;
            pEffect->m_fDuration += ResolveDurationMult(*pAttacker);
        }
        if (pEffect != nullptr)
        {
            pEffect->SetCreator(attacker);
            const int32_t scaled = pAttacker->ScaleByStyleEffectOpp(effectValue);
            pEffect->m_nEffectiveDamage = uint32_t(scaled);
            ResolveSetOrigin(*pEffect, 1);
            pEffect->SetHostile(unblockable);
            pEffect->m_nSpellId = style;
            // Type 1 effects carry the body part and the frontal flag in integers 1 and 2, the
            // same places the damage effects below use.
            if (pEffect->m_nType == 1)
            {
                pEffect->SetInteger(1, part);
                pEffect->SetInteger(2, frontal);
            }
            pEffect->SetObject(0, victim);
            pEffect->SetObject(1, attacker);
            ResolveApply(victim, effectRow, pEffect);
        }
    }

    // The attacker's hit specials (a chi move) may take the hit over.
    pAttacker = ResolveCreature(attacker);
    // A non-zero answer ends the hit: no status effect, retaliation, contagion or damage follows.
    // The sound, spark, script and move effect have already happened by then.
    if (pAttacker == nullptr || pAttacker->RunHitSpecials(victim, anim, style) != 0)
        return;

    pAttacker = ResolveCreature(attacker);
    pVictim = ResolveCreature(victim);
    if (pAttacker == nullptr || pVictim == nullptr)
        return;
    if (!scriptedRow)
        ApplyMoveStatusEffect(pAttacker, pVictim, anim, style);

    // Retaliation: the victim strikes back through up to four effects.
    pAttacker = ResolveCreature(attacker);
    pVictim = ResolveCreature(victim);
    if (pAttacker == nullptr || pVictim == nullptr)
        return;
    const C2DA* pRetaliation = ResolveTable(kRetaliationTable);
    if (noRetaliation == 0 && pRetaliation != nullptr && pVictim->HasStatus(kResolveStatusRetaliation) &&
        !pVictim->HasStatus(kResolveStatusBlocking))
    {
        // The row is checked in the loop condition, so a bad one simply gives no retaliation. Row
        // 0 is valid here, unlike in the contagion table.
        const int32_t row = pVictim->GetStatusParam(kResolveStatusRetaliation);
        const float durationMult = ResolveDurationMult(*pVictim);
        for (int32_t column = 2; column <= 5 && row >= 0 && row < pRetaliation->GetRowCount(); ++column)
        {
            int32_t value = 0;
            if (!pRetaliation->GetIntByIndex(row, column, value) || value <= 0)
                continue;
            // Columns 2, 3, 4 and 5 build effect rows 21, 23, 24 and 25. A column that is
            // unreadable, zero or negative is skipped.
            CGameEffect* pEffect = ResolveMakeEffect(kRetaliationRows[column - 2], value);
            if (pEffect != nullptr)
            {
                pEffect->SetInteger(0, value);
                pEffect->SetCreator(victim);
                pEffect->SetHostile(1);
                pEffect->m_fDuration += durationMult;
                ResolveApply(attacker, kRetaliationRows[column - 2], pEffect);
            }
            // The visuals are inside the loop, so they come once for each positive column: a row
            // with values in columns 2 and 4 shows them twice. The spark is made through the
            // victim, the crust is put on the attacker.
            int32_t visual = 0;
            uint16_t visualId = 0;
            if (pRetaliation->GetInt(row, "ImpactVisualEffect", visual) && visual > 0 &&
                ResolveEffectId(visual, &visualId))
                if (CCreature* pStill = ResolveCreature(victim))
                    pStill->VisualEffect_CreateInArea(visualId, 1, 1, 0, 0.0f, hitPoint);
            int32_t crust = 0;
            if (pRetaliation->GetInt(row, "ImpactCrustEffect", crust) && crust > 0 && ResolveCreature(attacker))
                CCrustEffect::Create(crust, attacker, 1, -1, 1, 0, 1);
        }
    }

    // Contagion: the attacker's disease passes to the victim.
    pAttacker = ResolveCreature(attacker);
    pVictim = ResolveCreature(victim);
    if (pAttacker == nullptr || pVictim == nullptr)
        return;
    const C2DA* pContagion = ResolveTable(kContagionTable);
    const int32_t contagion = pAttacker->GetStatusParam(kResolveStatusContagion);
    // Row 0 of the table counts as no disease, so usable rows run from 1 to the row count less
    // one.
    if (pContagion != nullptr && pAttacker->HasStatus(kResolveStatusContagion) && contagion > 0 &&
        contagion < pContagion->GetRowCount())
    {
        int32_t effectRow = 0;
        int32_t parameter = 0;
        pContagion->GetInt(contagion, "ContagiousEffect", effectRow);
        pContagion->GetInt(contagion, "ContagiousParameter", parameter);
        if (effectRow > 0)
            if (CGameEffect* pEffect = ResolveMakeEffect(effectRow, parameter))
            {
                pEffect->SetCreator(attacker);
                pEffect->m_fDuration += ResolveDurationMult(*pAttacker);
                ResolveApply(victim, effectRow, pEffect);
            }
    }

    pAttacker = ResolveCreature(attacker);
    pVictim = ResolveCreature(victim);
    if (pAttacker == nullptr || pVictim == nullptr)
        return;
    // A victim that lost the ability to fight during this hit is marked so that it plays no reaction.
    const bool lostFight = !hadCannotFight && pVictim->HasStatus(kResolveStatusCannotFight);
    // The mark covers the damage and chi strike effects that follow and is taken off at the very
    // end. A return added in between would leave the victim marked.
    if (lostFight)
        pVictim->SetStatus(kResolveStatusLostFight, 1, -1, 2.0f);

    // Expects an amount already scaled by the attacker's style. It works from the ids, so if one
    // damage effect removes the victim, the next is deleted in ResolveApply and no dead pointer is
    // used. Integers 0 to 4 carry amount, part, frontal, column 40 and style.
    auto damage = [&](int32_t row, int32_t amount)
    {
        CGameEffect* pEffect = ResolveMakeEffect(row, amount);
        if (pEffect == nullptr)
            return;
        pEffect->SetCreator(attacker);
        ResolveSetOrigin(*pEffect, 2);
        pEffect->SetInteger(0, amount);
        pEffect->SetInteger(1, part);
        pEffect->SetInteger(2, frontal);
        pEffect->SetInteger(3, column40);
        pEffect->SetInteger(4, style);
        pEffect->SetHostile(unblockable);
        pEffect->m_nSpellId = style;
        ResolveApply(victim, row, pEffect);
    };

    if (health != 0)
    {
        // Written before the health effect goes out, so the victim already names this attacker and
        // style when its handlers run.
        pVictim->m_nLastAttacker = attacker;
        pVictim->m_nLastAttackerStyle = style;
        damage(kRowHealthDamage, pAttacker->ScaleByStyleHealthOpp(health));
    }

    // Chi strikes: a style animation of its own spends the style's chi unit on both sides.
    pAttacker = ResolveCreature(attacker);
    const CStyleAnimStorage* pShared = CStyleTable::Shared().GetSharedAnimStorage();
    // The sign is tested before the cast, as -1 would turn into the huge index 4294967295.
    const CStyleTableEntry* pStyleRecord = style >= 0 ? CStyleTable::Shared().GetRecord(uint32_t(style)) : nullptr;
    // With 40 shared animations, number 39 spends nothing and number 40 can. The attacker needs
    // only some chi left, not the whole unit.
    if (pAttacker != nullptr && pAttacker->HasStatus(kResolveStatusChiStrikes) && pStyleRecord != nullptr &&
        anim >= (pShared != nullptr ? pShared->GetCount() : 0) && pStyleRecord->m_nChiUnit > 0 &&
        pAttacker->GetChi() > 0.0f)
    {
        // The unit comes from the style of the hit, but the multiplier and the style number come
        // from the style the attacker is in now. All are read before the cost is applied, since
        // that may change or remove the attacker.
        const int32_t unit = pStyleRecord->m_nChiUnit;
        const CStyleDescriptor* pStyle = pAttacker->GetCurrentStyleDescriptor();
        const float chiMult = pStyle != nullptr ? pStyle->m_fChiChMult : 1.0f;
        const int32_t currentStyle = pAttacker->GetCurrentStyleId();
        // A unit of 5 sends row 10 with -5 to the attacker and row 22 with 5 to the victim. The
        // multiplier travels in float 0 of both and is not applied here.
        if (CGameEffect* pCost = ResolveMakeEffect(kRowChiCost, -unit))
        {
            pCost->SetCreator(attacker);
            pCost->SetHostile(1);
            pCost->SetFloat(0, chiMult);
            ResolveApply(attacker, kRowChiCost, pCost);
        }
        if (CGameEffect* pStrike = ResolveMakeEffect(kRowHealthDamage, unit))
        {
            pStrike->SetCreator(attacker);
            pStrike->m_nSpellId = currentStyle;
            pStrike->SetInteger(4, currentStyle);
            pStrike->SetFloat(0, chiMult);
            ResolveApply(victim, kRowHealthDamage, pStrike);
        }
    }

    // The attacker's style scales these three amounts, so they are dropped if the attacker did not
    // survive the steps before.
    pAttacker = ResolveCreature(attacker);
    if (pAttacker != nullptr)
    {
        if (chi != 0)
            damage(kRowChiDamage, pAttacker->ScaleByStyleChiOpp(chi));
        if (focus != 0)
            damage(kRowFocusDamage, pAttacker->ScaleByStyleFocusOpp(focus));
        if (drunk != 0)
            damage(kRowDrunkDamage, pAttacker->ScaleByStyleDrunkOpp(drunk));
    }

    // Looked up once more, because the damage just applied may have removed the victim.
    if (lostFight)
        if (CCreature* pStill = ResolveCreature(victim))
            pStill->SetStatus(kResolveStatusLostFight, 0, -1, 2.0f);
}

// ---- The creature's hit window

void CCreature::OnHitOnEvent()
{
    // Arms this creature in the active CCombatCD. Without an active one the event is lost, as
    // nothing is stored for later.
    if (CCombatCD* pCollision = CCombatCD::GetActive())
        pCollision->SetAttackerArmed(GetObjectId(), 1);
}

void CCreature::OnHitOffEvent()
{
    // The counterpart of OnHitOnEvent: the same id with 0 disarms the creature again.
    if (CCombatCD* pCollision = CCombatCD::GetActive())
        pCollision->SetAttackerArmed(GetObjectId(), 0);
}
