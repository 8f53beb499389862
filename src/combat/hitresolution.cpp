// The collision queues of CCombatCD: scheduling hit checks when an attack starts, arming them with the
// attacker's hit window, and each frame's sweeps that turn touches into contacts.
#include "combat/combatcd.h"

#include "base/qordebug.h"
#include "combat/cdtree.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/effectlodmanager.h"
#include "combat/gameeffect.h"
#include "combat/styleanimstorage.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "scene/cdvolume.h"
#include "script/scriptevent.h"
#include "world/area.h"
#include "world/artplaceable.h"

#include <cmath>
#include <vector>

namespace
{
constexpr uint32_t kHitNoObject = 0xFFFFFFFFu;
constexpr int kHitStatusParalysed = 1;
constexpr int kHitStatusDisarmedRecheck = 2;
constexpr int kHitStatusEvading = 27;
// Works on both sides: the sweeps skip a creature victim that has it, and an attacker that has it
// can have its checks neither armed nor disarmed.
constexpr int kHitStatusNotHittable = 55;
constexpr int kHitStatusCannotFight = 58;
constexpr int kHitStatusHeadHit = 95;
// Effects a victim with status 2 loses when it is hit.
constexpr uint16_t kHitBrokenEffectType = 29;
// Script events posted by hits: a placeable struck.
constexpr uint16_t kHitPlaceableEvent = 4;
// How far towards the viewer a hit point is moved, so that its spark is not hidden in the body.
constexpr float kHitTowardsViewer = 0.1f;

// Not owned. While set, it takes precedence over the collision part of the combat manager in
// GetActive.
CCombatCD* g_pInstalledCollision = nullptr;
CCombatCD::AnimLookupFn g_fnAnimLookup;

bool HitIsPlayer(uint32_t id)
{
    // The no-object id is ruled out explicitly, so a free check never counts as the player's.
    const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return pPlayer != nullptr && id != kHitNoObject && pPlayer->GetObjectId() == id;
}

CCreature* HitFindCreature(uint32_t id)
{
    CGameObject* pObject = id != kHitNoObject ? GameObjectServices::FindObject(id) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// Moves a point 0.1 towards the campaign camera, when there is one.
Vector HitTowardsViewer(const Vector& point)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    ICamera* pCamera = pCampaign != nullptr ? pCampaign->GetCamera() : nullptr;
    if (pCamera == nullptr)
        return point;
    Vector toViewer = pCamera->GetPosition() - point;
    const float length = Vector::Length(toViewer);
    // A camera exactly on the point has no direction and would divide by zero below; written as a
    // negation, the test also turns away a NaN length.
    if (!(length > 0.0f))
        return point;
    // Dividing by the length makes the step the same at any distance: with the camera 4 units away
    // the offset is scaled by 0.1 / 4 = 0.025, which moves the point 0.1.
    return point + toViewer * (kHitTowardsViewer / length);
}
} // namespace

// ---- Construction and the installed part

CCombatCD::CCombatCD(CCombat* owner) : m_pOwner(owner) {}

CCombatCD::~CCombatCD()
{
    // The installed pointer is dropped with its object, so GetActive falls back to the combat
    // manager instead of returning a dangling pointer.
    if (g_pInstalledCollision == this)
        g_pInstalledCollision = nullptr;
}

CCombatCD* CCombatCD::GetActive()
{
    if (g_pInstalledCollision != nullptr)
        return g_pInstalledCollision;
    CCombat* pCombat = CCombatAI::GetCombatManager();
    return pCombat != nullptr ? pCombat->GetCollision() : nullptr;
}

void CCombatCD::SetActive(CCombatCD* pCollision)
{
    g_pInstalledCollision = pCollision;
}

// ---- Table look-ups

void CCombatCD::SetAnimLookup(AnimLookupFn lookup)
{
    g_fnAnimLookup = std::move(lookup);
}

const CStyleAnim* CCombatCD::FindAnim(int32_t style, int32_t anim)
{
    // An installed look-up replaces the style tables completely: its answer is final, even when
    // null, and it also receives negative styles.
    if (g_fnAnimLookup)
        return g_fnAnimLookup(style, anim);
    if (style < 0)
        return nullptr;
    const CStyleStorage* pStorage = CStyleTable::Shared().GetStorage(uint32_t(style));
    const CStyleAnimStorage* pAnims = pStorage != nullptr ? pStorage->GetAnimStorage() : nullptr;
    if (pAnims == nullptr)
        return nullptr;
    const CStyleAnim* pAnim = pAnims->GetAnim(anim);
    // An index the table lacks gives the shared empty record, which is no animation at all.
    return pAnim == &CStyleAnimStorage::GetEmptyAnim() ? nullptr : pAnim;
}

int32_t CCombatCD::IsMoveUnblockable(int32_t style, int32_t anim)
{
    const CStyleAnim* pAnim = FindAnim(style, anim);
    return pAnim != nullptr && pAnim->m_bEffectFlag != 0 ? 1 : 0;
}

bool CCombatCD::EffectBudgetAllows()
{
    // A cutscene ignores the budget; elsewhere a count equal to the budget still passes.
    return GameObjectServices::InCutscene() || CEffectLodManager::GetCount() <= kEffectBudget;
}

// ---- Scheduling

void CCombatCD::ScheduleHitChecks(uint32_t attacker, int32_t anim, int32_t move, int32_t style, uint8_t level)
{
    const CStyleAnim* pAnim = FindAnim(style, anim);
    // Without attacker parts a sweep has nothing to test, so such a move takes up no queue slots.
    if (pAnim == nullptr || pAnim->m_nAttackerPartMask == 0)
        return;
    CGameObject* pAttackerObject = GameObjectServices::FindObject(attacker);
    CCreature* pAttacker = pAttackerObject != nullptr ? pAttackerObject->AsCreature() : nullptr;
    if (pAttacker == nullptr)
        return;
    // With status 27 the fixed evade reach replaces the move's own reach; it is not added to it.
    const float reach = pAttacker->HasStatus(kHitStatusEvading) ? kEvadeReach : pAnim->m_fColumn4 + kBaseReach;
    const Vector position = pAttacker->GetPosition();
    CArea* pArea = GameObjectServices::GetActiveArea();

    // The pool's id array is scratch space that the next query reuses: take a copy first.
    auto gather = [&](uint32_t type)
    {
        std::vector<uint32_t> found;
        uint32_t* pIds = nullptr;
        const uint32_t count = pArea != nullptr ? pArea->GetObjectsInRadius(position, reach, type, &pIds) : 0;
        if (pIds != nullptr)
            found.assign(pIds, pIds + count);
        return found;
    };
    const std::vector<uint32_t> creatures = gather(OBJECT_TYPE_CREATURE);
    // Creatures go in first, then the player, then placeables, so when slots run short the
    // placeables are the first to go without a check.
    AddHitChecks(attacker, int32_t(creatures.size()), creatures.data(), anim, move, style, level);
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer != nullptr)
    {
        const Vector offset = pPlayer->GetPosition() - position;
        // Squared lengths are compared to spare a square root; a player at exactly the reach is
        // left out.
        if (Vector::Dot(offset, offset) < reach * reach)
            AddPlayerVictimCheck(attacker, anim, move, style, level);
    }
    const std::vector<uint32_t> placeables = gather(OBJECT_TYPE_PLACEABLE);
    AddHitChecks(attacker, int32_t(placeables.size()), placeables.data(), anim, move, style, level);
}

// Gives each victim that shares the attacker's combat area a free slot in the queue picked by the
// attacker: the player's attacks have a queue of their own and all others share the general one.
// The checks wait there until SetAttackerArmed opens the hit window.
void CCombatCD::AddHitChecks(uint32_t attacker, int32_t count, const uint32_t* victims, int32_t anim, int32_t move,
                             int32_t style, uint8_t level)
{
    if (victims == nullptr)
        return;
    const bool playerAttacks = HitIsPlayer(attacker);
    CHitCheck* checks = playerAttacks ? m_aPlayerChecks : m_aGeneralChecks;
    const int32_t size = playerAttacks ? kPlayerChecks : kGeneralChecks;
    for (int32_t v = 0; v < count; ++v)
    {
        const uint32_t victim = victims[v];
        if (victim == attacker || !CGameObject::ObjectsShareCombatArea(attacker, victim))
            continue;
        CHitCheck* pFree = nullptr;
        // The search starts again at the front for each victim, so slots freed earlier are reused
        // wherever they lie.
        for (int32_t i = 0; i < size && pFree == nullptr; ++i)
            if (checks[i].IsFree())
                pFree = &checks[i];
        if (pFree == nullptr)
        {
            if (playerAttacks)
            {
                QorLog("Player collision queue is full. Add more slots.\n");
                QOR_WARNING("Player collision queue is full. Add more slots.");
                ++m_nPlayerQueueFullReports;
            }
            // A full queue ends the whole call: the victims still to come get no check. Only the
            // player's queue reports this.
            return;
        }
        pFree->Reset();
        pFree->m_nAttacker = attacker;
        pFree->m_nVictim = victim;
        pFree->m_nAnim = anim;
        pFree->m_nMove = move;
        pFree->m_nStyle = style;
        pFree->m_nStyleLevel = level;
    }
}

// Queues the player as the victim of someone else's attack, so the check goes to the general
// queue. It does nothing when the player is the attacker or is outside the attacker's combat area,
// and a full queue drops the check without a report.
void CCombatCD::AddPlayerVictimCheck(uint32_t attacker, int32_t anim, int32_t move, int32_t style, uint8_t level)
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr || HitIsPlayer(attacker) ||
        !CGameObject::ObjectsShareCombatArea(attacker, pPlayer->GetObjectId()))
        return;
    for (CHitCheck& check : m_aGeneralChecks)
        if (check.IsFree())
        {
            check.m_nAttacker = attacker;
            check.m_nVictim = pPlayer->GetObjectId();
            check.m_nAnim = anim;
            check.m_nMove = move;
            check.m_nStyle = style;
            check.m_nStyleLevel = level;
            return;
        }
}

void CCombatCD::ClearAttacker(uint32_t attacker)
{
    // The player's queue is filled only by the player's own attacks, so it can be emptied without
    // comparing ids; the general queue mixes attackers and must be filtered.
    if (HitIsPlayer(attacker))
    {
        for (CHitCheck& check : m_aPlayerChecks)
            check.Reset();
        return;
    }
    for (CHitCheck& check : m_aGeneralChecks)
        if (check.m_nAttacker == attacker)
            check.Reset();
}

// Opens or closes the hit window on the checks already queued for this attacker, so
// ScheduleHitChecks has to run first; checks added later are not touched by this call.
void CCombatCD::SetAttackerArmed(uint32_t attacker, int32_t armed)
{
    CCreature* pAttacker = HitFindCreature(attacker);
    if (pAttacker != nullptr && pAttacker->HasStatus(kHitStatusNotHittable))
        return;
    const bool player = HitIsPlayer(attacker);
    CHitCheck* checks = player ? m_aPlayerChecks : m_aGeneralChecks;
    const int32_t size = player ? kPlayerChecks : kGeneralChecks;
    for (int32_t i = 0; i < size; ++i)
        if (checks[i].m_nAttacker == attacker)
        {
            // The two flags change together but serve different steps: m_bArmed lets ProcessQueue
            // sweep the check, while m_bDamageArmed is handed on to ResolveHit.
            checks[i].m_bArmed = armed != 0 ? 1 : 0;
            checks[i].m_bDamageArmed = armed != 0 ? 1 : 0;
        }
}

// ---- Per frame

int32_t CCombatCD::PickHitPart(uint32_t mask)
{
    // Besides meaning "no touch", this guards the loop below, which needs at least one set bit to
    // stop.
    if (mask == 0)
        return -1;
    // The order of this list is the priority: when several parts are touched at once, the head
    // wins over the second part and that over the third, whatever their bit numbers.
    for (const int32_t part : {kHeadPart, kSecondPart, kThirdPart})
        if ((mask & (1u << part)) != 0)
            return part;
    int32_t highest = 31;
    // Reached only when none of the three preferred parts was touched. A mask with only bits 8 and
    // 12 set, if neither is a preferred part, walks down from 31 and gives 12.
    while ((mask & (1u << highest)) == 0)
        --highest;
    return highest;
}

uint32_t CCombatCD::Sweep(CCreature& attacker, CGameObject& victim, uint32_t mask, float tolerance)
{
    // An installed sweep takes over entirely, before the trees are looked at, so it also works for
    // objects that have none.
    if (m_fnSweep)
        return m_fnSweep(attacker, victim, mask, tolerance);
    CCdTree* pOwn = attacker.GetCollisionTree();
    CCdTree* pOther = victim.GetCollisionTree();
    // A missing tree on either side counts as no touch.
    if (pOwn == nullptr || pOther == nullptr)
        return 0;
    const uint32_t result = pOwn->Collide(pOther, mask, tolerance);
    pOwn->ResetSweepModes();
    pOther->ResetSweepModes();
    return result;
}

Vector CCombatCD::PartPoint(CGameObject& victim, int32_t part)
{
    CCdTree* pTree = victim.GetCollisionTree();
    CdVolume* pPart = pTree != nullptr ? pTree->GetPart(part) : nullptr;
    // Without a tree, or without that part in it, the object's own position stands in, so callers
    // get a point to place the spark in either case.
    const Vector at = pPart != nullptr ? pPart->GetCentre() : victim.GetPosition();
    return HitTowardsViewer(at);
}

void CCombatCD::ProcessPlayerQueue()
{
    // Both queues draw their stamps from one counter, so the larger stamp tells which queue ran
    // last: from 0, a player pass followed by a general pass leaves 1 and 2.
    m_nPlayerStamp = ++m_nSteps;
    ProcessQueue(kPlayerQueue);
}

void CCombatCD::ProcessGeneralQueue()
{
    m_nGeneralStamp = ++m_nSteps;
    ProcessQueue(kGeneralQueue);
}

// Walks one queue and sweeps each armed check whose attacker can strike. Objects are looked up by
// id for every check, because a hit handled earlier in the same pass may have removed them. A
// check that is skipped keeps its slot and its armed state, so it is tried again on the next pass.
void CCombatCD::ProcessQueue(int32_t queue)
{
    const bool player = queue == kPlayerQueue;
    CHitCheck* pChecks = GetChecks(queue);
    const int32_t count = player ? kPlayerChecks : kGeneralChecks;
    for (int32_t i = 0; i < count; ++i)
    {
        CHitCheck& check = pChecks[i];
        if (check.m_nAttacker == kHitNoObject || check.m_nVictim == kHitNoObject || check.m_bArmed == 0)
            continue;
        CCreature* pAttacker = HitFindCreature(check.m_nAttacker);
        if (pAttacker == nullptr || pAttacker->HasStatus(kHitStatusParalysed) ||
            pAttacker->HasStatus(kHitStatusCannotFight))
        {
            // A player that cannot strike this frame strikes with none of its checks.
            if (player)
                return;
            continue;
        }
        CGameObject* pVictim = GameObjectServices::FindObject(check.m_nVictim);
        if (pVictim == nullptr)
            continue;
        const CStyleAnim* pAnim = FindAnim(check.m_nStyle, check.m_nAnim);
        const uint32_t mask = pAnim != nullptr ? uint32_t(pAnim->m_nAttackerPartMask) : 0u;
        if (CCreature* pVictimCreature = pVictim->AsCreature())
        {
            // An empty mask is turned away here, before the sweep, as is a victim that is dead or
            // has status 55.
            if (!HasSweepTarget(*pVictimCreature) || pVictimCreature->IsDead() ||
                pVictimCreature->HasStatus(kHitStatusNotHittable) || mask == 0)
                continue;
            // The tolerance depends on the queue: the player's attacks get the player tolerance,
            // and others get 0 unless the attacker is playing a scripted move (an index other than
            // -1), which gets the cutscene tolerance.
            float tolerance = player ? kPlayerTolerance : 0.0f;
            if (!player && pAttacker->m_nScriptedMoveIndex != -1)
                tolerance = kCutsceneTolerance;
            ResolveTouch(i, queue, Sweep(*pAttacker, *pVictimCreature, mask, tolerance));
        }
        else if (CArtPlaceable* pPlaceable = pVictim->AsPlaceable())
        {
            if (HasSweepTarget(*pPlaceable) && mask != 0)
                ProcessPlaceable(check, *pAttacker, *pPlaceable, queue);
        }
    }
}

bool CCombatCD::HasSweepTarget(CGameObject& victim) const
{
    // An installed sweep answers for objects without a tree of their own.
    return m_fnSweep != nullptr || victim.GetCollisionTree() != nullptr;
}

void CCombatCD::ResolveTouch(int32_t index, int32_t queue, uint32_t touched)
{
    // No touched part gives -1, and the check stays armed, so the sweep is repeated on later
    // passes until something is touched or the window closes.
    const int32_t part = PickHitPart(touched);
    if (part < 0)
        return;
    CHitCheck& check = GetChecks(queue)[index];
    // The status is set before the contact is handled, so it is already on the victim when
    // ResolveHit runs.
    if (part == kHeadPart)
        if (CCreature* pVictim = HitFindCreature(check.m_nVictim))
            pVictim->SetStatus(kHitStatusHeadHit, 1, -1, 2.0f);
    OnContact(index, part, queue);
    // One hit per window: the check waits for the attacker's next "HitOn". The contact may have freed it.
    check.m_bArmed = 0;
    check.m_bDamageArmed = 0;
}

// Sweeps a strike against a placeable. A touch brings a spark and a sound, may post a script
// event, and then frees the check; ResolveHit is not involved, unlike for a creature.
void CCombatCD::ProcessPlaceable(CHitCheck& check, CCreature& attacker, CArtPlaceable& placeable, int32_t queue)
{
    const bool player = queue == kPlayerQueue;
    const float tolerance = player ? kPlayerTolerance : 0.0f;
    const CStyleAnim* pAnim = FindAnim(check.m_nStyle, check.m_nAnim);
    const uint32_t mask = pAnim != nullptr ? uint32_t(pAnim->m_nAttackerPartMask) : 0u;
    const uint32_t touched = Sweep(attacker, placeable, mask, tolerance);
    if (touched == 0)
        return;
    // Here the lowest touched part is taken, without the priorities of PickHitPart: bits 8 and 12
    // give 8. The early return above guarantees that a set bit exists.
    int32_t lowest = 0;
    while ((touched & (1u << lowest)) == 0)
        ++lowest;
    const uint32_t attackerId = attacker.GetObjectId();
    const uint32_t placeableId = placeable.GetObjectId();
    const int32_t anim = check.m_nAnim;
    const int32_t style = check.m_nStyle;
    if (!player || EffectBudgetAllows())
    {
        placeable.VisualEffect_CreateInArea(kHitSpark, 1, 1, 0, 0.0f, PartPoint(placeable, lowest));
        PlayPlaceableHitSound(&attacker, &placeable, anim, style);
    }
    // A strike from the general queue posts the event whatever the placeable's value; the player's
    // strike posts it only when that value is at least 1.
    if (!player || placeable.m_nHitEventValue >= 1)
    {
        CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        if (pMaster != nullptr)
        {
            CScriptEvent* pEvent = new CScriptEvent();
            pEvent->m_nType = kHitPlaceableEvent;
            pEvent->SetObject(0, attackerId);
            CAIVariantData payload;
            payload.SetScriptEvent(pEvent);
            pMaster->AddEvent(0, 0, attackerId, placeableId, AI_EVENT_SCRIPT_EVENT, payload);
        }
    }
    // The slot is freed, not just disarmed as after a creature hit, so a second hit window of the
    // same move cannot strike this placeable again. This happens even when no event was posted.
    check.Reset();
}

// Turns a touch between two creatures into a hit: it places the spark, works out whether the blow
// came from the front, strips the effects that a hit breaks, and passes everything to ResolveHit.
// ResolveTouch disarms the check afterwards.
void CCombatCD::OnContact(int32_t index, int32_t part, int32_t queue)
{
    if (index < 0 || index >= (queue == kPlayerQueue ? kPlayerChecks : kGeneralChecks))
        return;
    // Copied on purpose: the scripts and effects set off below may free or refill the slot, while
    // the later steps still need the original ids and move.
    const CHitCheck check = GetChecks(queue)[index];
    CCreature* pAttacker = HitFindCreature(check.m_nAttacker);
    CCreature* pVictim = HitFindCreature(check.m_nVictim);
    if (pAttacker == nullptr || pVictim == nullptr)
        return;

    const Vector hitPoint = PartPoint(*pVictim, part);
    const bool playerAttacks = HitIsPlayer(check.m_nAttacker);
    if (playerAttacks || EffectBudgetAllows())
        pVictim->VisualEffect_CreateInArea(kHitSpark, 1, 1, 0, 0.0f, hitPoint);

    // From the front when the attacker stands within 90 degrees of where the victim faces; an attacker
    // straight ahead (a dot product of 1, or a rounding above it) is in front too.
    Vector toAttacker = pAttacker->GetPosition() - pVictim->GetPosition();
    const float length = Vector::Length(toAttacker);
    // Stays 0 when both stand on the same spot, since there is no direction to compare.
    int32_t frontal = 0;
    if (length > 0.0f)
    {
        // For a victim facing (1, 0, 0) and an attacker at offset (3, 4, 0), the length is 5 and
        // the dot product 0.6, so the hit is frontal. An attacker exactly to the side gives 0,
        // which is not.
        const float dot = Vector::Dot(toAttacker * (1.0f / length), pVictim->GetOrientation());
        frontal = dot > 0.0f ? 1 : 0;
    }

    if (pVictim->HasStatus(kHitStatusDisarmedRecheck))
    {
        CGameObject_Effects* pEffects = pVictim->GetEffects();
        // Ids are collected first and removed afterwards, because removing while counting through
        // the list could shift the entries and skip some.
        std::vector<uint64_t> doomed;
        for (int32_t i = 0; pEffects != nullptr && i < pEffects->GetEffectCount(); ++i)
        {
            const CGameEffect* pEffect = pEffects->GetEffectAt(i);
            if (pEffect != nullptr && pEffect->m_nType == kHitBrokenEffectType)
                doomed.push_back(pEffect->m_nId);
        }
        for (const uint64_t id : doomed)
            if (CGameObject* pStill = GameObjectServices::FindObject(check.m_nVictim))
                pStill->GetEffects()->RemoveEffectById(id, 0);
    }

    const CStyleAnim* pAnim = FindAnim(check.m_nStyle, check.m_nAnim);
    const int32_t column40 = pAnim != nullptr ? pAnim->m_nColumn40 : 0;
    // The parties are passed by id, and the damage flag is the one copied before the contact, so
    // disarming the slot meanwhile does not change this hit.
    ResolveHit(check.m_nAttacker, check.m_nVictim, check.m_nAnim, check.m_nStyle, check.m_nMove,
               check.m_bDamageArmed, hitPoint, frontal, part, column40, 0);

    // The attacker may be gone after the hit's scripts and effects.
    pAttacker = HitFindCreature(check.m_nAttacker);
    // Only an attacker with a positive hit count and without status 27 has the contact counted.
    // The count is read after the hit is resolved, so a change made by the hit's own effects is
    // taken into account.
    if (pAttacker != nullptr && pAttacker->m_nCountedHits > 0 && !pAttacker->HasStatus(kHitStatusEvading))
        pAttacker->CountHit();
}
