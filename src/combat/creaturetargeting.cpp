/*
 * Decides whom each creature fights and keeps that choice as one object id plus a kind: current
 * for a foe it takes on, locked for one it only holds in view. Update drives it: the player merely
 * drops vanished targets, while other creatures settle engagement, mode and assigned target, test
 * the target they hold, and otherwise go through AcquireTarget, which ends in SetTarget or LockOn.
 * The opponent, engaged and handed-off flags are shared state in effect, since one creature's
 * methods write them on others. Through them the player's chosen foe can pass the fight to a
 * substitute and take it back.
 */
#include "combat/creaturetargeting.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combatanimqueue.h"
#include "combat/combatservices.h"
#include "combat/rules.h"
#include "combat/samecombatareas.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int kStatusNoDecision = 58;
// ClassifyTarget compares only with 100 and 50 and calls the rest hostile, while AssignTarget
// insists on exactly 0. A reputation of 30 is therefore hostile to the first and refused by the
// second.
constexpr int32_t kReputationHostileOnly = 0;
constexpr int32_t kReputationFriendly = 100;
constexpr int32_t kReputationNeutral = 50;
// A hostile player this near is taken at once, whatever else the fight holds.
constexpr float kPlayerCloseDistance = 4.0f;
// A fighter this far beyond its reach cannot fight now.
constexpr float kFightMargin = 3.0f;
// Frames a fighter keeps the player's henchman before it may turn back to the player.
constexpr int32_t kHenchmanPersistence = 120;
// Rolled on each Update that meets the other conditions, so it comes up about once in 200 such
// updates.
constexpr float kTurnOnHenchmanChance = 0.005f;
constexpr float kLeaveHenchmanChance = 0.3f;
constexpr float kAssistPlayerChance = 0.7f;
// The health bar's two sizes.
constexpr float kHealthBarSize = 1.8f;

// A probability roll on the run-time generator.
bool Roll(float probability)
{
    // The factor is about 1/32767, which maps rand values up to 32767 onto 0 to 1. A value of
    // 16384 gives about 0.5: it passes a probability of 0.7 and fails one of 0.3.
    return float(crt::rand()) * 0.00003051851f <= probability;
}

// Gives null alike for the invalid id, an id with no object and an object that is no creature, so
// callers need a single test.
CCreature* FindCreature(uint32_t id)
{
    if (id == kInvalidObjectId)
        return nullptr;
    CGameObject* object = GameObjectServices::FindObject(id);
    return object != nullptr ? object->AsCreature() : nullptr;
}

bool IsDown(const CCreature& creature)
{
    return creature.HasStatus(CCreature::kStatusDead) || creature.HasStatus(CCreature::kStatusDying);
}

bool IsHeld(const CCreature& creature)
{
    return creature.HasStatus(CCreature::kStatusHeld) || creature.HasStatus(kStatusNoDecision);
}

// The order of the arguments matters: callers pass the faction of the creature that asks first,
// then the faction it asks about.
int32_t Reputation(int32_t column, int32_t row)
{
    // Without the rules object every pair reads as a pair outside the table.
    return g_pRules != nullptr ? g_pRules->GetFactions().GetReputation(column, row) : kReputationNeutral;
}

// Needs a creature whose GetAI() is not null, as the result is used unchecked.
int32_t FactionOf(CCreature& creature)
{
    return creature.GetAI()->GetFaction();
}

float Distance(CGameObject& a, CGameObject& b)
{
    const Vector d = a.GetPosition() - b.GetPosition();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The creatures of the active area (the player lives in its own pool and is not among them).
std::vector<CCreature*> AreaCreatures()
{
    // The list is a snapshot, so callers may change the targeting of its creatures while they
    // loop. It is empty when no area is active.
    std::vector<CCreature*> creatures;
    CArea* area = GameObjectServices::GetActiveArea();
    if (area == nullptr)
        return creatures;
    const int slots = area->GetStaticCreatureCount() + area->GetDynamicCreatureCount();
    for (int i = 0; i < slots; ++i)
    {
        CCreature* creature = area->GetCreatureSlot(i);
        if (creature != nullptr && !creature->IsPlayer())
            creatures.push_back(creature);
    }
    return creatures;
}

// Free to take the player on: no script target, or the player as script target.
bool IsFree(const CCreature& creature, uint32_t playerId)
{
    const uint32_t assigned = creature.m_Targeting.m_nAssignedTargetId;
    return assigned == kInvalidObjectId || assigned == playerId;
}

// A fighter that stands too far beyond its reach, or is held, cannot fight now.
bool CannotFightNow(CCreature& creature, bool inclusive)
{
    ICombatServices& services = GetCombatServices();
    const float gap = services.GetCombatAIGap(creature);
    const float limit = services.GetAttackReach(creature) + kFightMargin;
    // The flag settles the exact boundary. With a reach of 2 the limit is 5: a gap of exactly 5
    // rules the creature out when inclusive and lets it fight when not.
    return (inclusive ? gap >= limit : gap > limit) || IsHeld(creature);
}

bool IsMarkable(CGameObject* object)
{
    return object != nullptr && (object->AsCreature() != nullptr || object->AsPlaceable() != nullptr);
}

// Accepts null, because IsMarkable tests for it before the effects are looked at.
void DestroyMarker(CGameObject* object)
{
    if (IsMarkable(object) && object->GetVisualEffects() != nullptr)
        object->VisualEffect_Destroy(CCreatureTargeting::kMarkerEffect);
}

void RemoveHealthBar(CPlayerCreature& player)
{
    // -1 means no bar is up. The handle goes back to -1 afterwards, so a second call removes
    // nothing.
    if (player.m_nTargetHealthBarFloaty != -1)
        RemoveManagedFloaty(uint32_t(player.m_nTargetHealthBarFloaty), kInvalidObjectId);
    player.m_nTargetHealthBarFloaty = -1;
}

// The health bar of the player's new target: a creature's carries its appearance's label and its health base.
void AddHealthBar(CPlayerCreature& player, CGameObject& target)
{
    CFloatyBarParams params;
    params.m_nOwnerId = target.GetObjectId();
    params.m_fWidth = kHealthBarSize;
    params.m_fHeight = kHealthBarSize;
    // A target that is not a creature still gets a bar, but with the label and maximum left at
    // their defaults.
    if (CCreature* creature = target.AsCreature())
    {
        // A creature without a template or an appearance of its own has no row to name it, nor a health base.
        const bool hasTemplate = creature->GetStaticCResObject() != nullptr;
        const bool hasAppearance = creature->GetAppearanceOverride() >= 0 || hasTemplate;
        const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(CCreature::kAppearanceTable) : nullptr;
        CQorString label;
        if (hasAppearance && table != nullptr && table->GetString(creature->GetAppearanceType(), "Label", label))
            params.m_sLabel = label.CStr();
        if (hasTemplate)
            params.m_fMaximum = float(creature->GetHealthBase());
    }
    // Overwrites the stored handle, so RemoveHealthBar has to come first or the old bar could no
    // longer be found.
    player.m_nTargetHealthBarFloaty = AddManagedFloaty(params);
}
} // namespace

CCreatureTargeting::CCreatureTargeting() : m_nTargetId(kInvalidObjectId), m_nAssignedTargetId(kInvalidObjectId) {}

// Returns the whole state to its start, including the script's assigned target and the mode, and
// binds it to the given owner.
void CCreatureTargeting::Reset(CCreature* owner)
{
    // Has to come before the fields are cleared: it reads the engaged flag and needs the old
    // owner, who carries the effect.
    if (m_bEngaged != 0 && m_pOwner != nullptr && m_pOwner->GetVisualEffects() != nullptr)
        m_pOwner->VisualEffect_Destroy(kEngagedEffect);
    m_nTargetId = kInvalidObjectId;
    m_nKind = kKindNone;
    m_nReserved = 0;
    m_bOpponent = 0;
    m_bEngaged = 0;
    m_bHandedOff = 0;
    m_nAssignedTargetId = kInvalidObjectId;
    m_nMode = kModeFree;
    m_nSwitchCountdown = 0;
    m_nPersistence = 0;
    m_pOwner = owner;
}

// Reports a current target only. A creature that is merely locked on looks as if it had no target
// here, and GetSecondaryTargetId gives its id instead.
uint32_t CCreatureTargeting::GetTargetId() const
{
    return m_nKind == kKindCurrent ? m_nTargetId : kInvalidObjectId;
}

uint32_t CCreatureTargeting::GetSecondaryTargetId() const
{
    return m_nKind == kKindLocked ? m_nTargetId : kInvalidObjectId;
}

// Stores the id and matching kind alone, with none of the marker, health bar or provoking that
// SetTarget brings.
void CCreatureTargeting::SetTargetId(uint32_t id)
{
    m_nTargetId = id;
    m_nKind = id != kInvalidObjectId ? kKindCurrent : kKindNone;
}

void CCreatureTargeting::ClearTarget()
{
    m_nTargetId = kInvalidObjectId;
    m_nKind = kKindNone;
}

// Ends the engagement and drops the target, but leaves the opponent flag, the assigned target and
// the mode as they are.
void CCreatureTargeting::Release()
{
    m_bEngaged = 0;
    ClearTarget();
}

// The full change of target. For the player it moves the marker and health bar and appoints the
// one opponent; for others it notifies the combat services and turns the owner to a creature
// target. Either way a valid target is then provoked into answering.
void CCreatureTargeting::SetTarget(uint32_t id, int32_t force)
{
    if (m_pOwner == nullptr)
        return;
    CPlayerCreature* player = m_pOwner->AsPlayerCreature();
    // In a cutscene an unforced call leaves the target as it is, though the player still loses the
    // marker and the health bar.
    if (GameObjectServices::InCutscene())
    {
        if (player != nullptr)
        {
            DestroyMarker(GameObjectServices::FindObject(m_nTargetId));
            RemoveHealthBar(*player);
        }
        if (force == 0)
            return;
    }

    // Setting the same target again counts as having no previous one; otherwise the marker created
    // below would be destroyed again a few steps later. Going from 7 to 9 gives 7, and from 7 to 7
    // gives the invalid id.
    const uint32_t previousId = m_nTargetId != id ? m_nTargetId : kInvalidObjectId;
    m_nTargetId = id;
    // The kind becomes current even when the id is invalid, so a test for having a target must
    // look at the id as well.
    m_nKind = kKindCurrent;
    CGameObject* target = GameObjectServices::FindObject(id);
    CCreature* targetCreature = target != nullptr ? target->AsCreature() : nullptr;

    if (player != nullptr)
    {
        if (IsMarkable(target) && target->GetVisualEffects() != nullptr)
            target->VisualEffect_Create(kMarkerEffect, 0, 0, nullptr, 0.0f, 0, CQorString("HeadBone"),
                                        CQorString("Root"), Vector());
        if (targetCreature != nullptr)
        {
            // The player's new foe is its one opponent: whoever was engaged with the player lets go.
            for (CCreature* creature : AreaCreatures())
            {
                CCreatureTargeting& other = creature->m_Targeting;
                if (other.m_bEngaged != 0)
                    other.Release();
                else
                    other.m_bOpponent = 0;
                // Creatures with a mode follow or avoid the player's target, so they are brought
                // up to date here rather than at their own next Update.
                if (other.m_nMode != kModeFree)
                    other.UpdateMode(true);
            }
            // Must follow the loop, which may have cleared the opponent flag on this very
            // creature.
            targetCreature->m_Targeting.m_bHandedOff = 0;
            targetCreature->m_Targeting.m_bOpponent = 1;
        }
        CGameObject* previous = previousId != kInvalidObjectId ? GameObjectServices::FindObject(previousId) : nullptr;
        DestroyMarker(previous);
        CCreature* previousCreature = previous != nullptr ? previous->AsCreature() : nullptr;
        // Applies only when the new target is no creature. On a change from one creature to
        // another, the loop above has already dealt with the old foe.
        if (targetCreature == nullptr && previousCreature != nullptr)
        {
            // Leaving a foe for something else (or nothing) leaves that foe to fight the player.
            if (previousCreature->m_Targeting.m_bHandedOff == 0)
                previousCreature->m_Targeting.SetEngaged(player->GetObjectId());
            previousCreature->m_Targeting.m_bOpponent = 0;
        }
        RemoveHealthBar(*player);
        CArtPlaceable* placeable = target != nullptr ? target->AsPlaceable() : nullptr;
        // A placeable with the plot flag can carry the marker but gets no health bar.
        const bool protectedPlaceable = placeable != nullptr && (placeable->GetFlags() & OBJECT_FLAG_PLOT) != 0;
        if (target != nullptr && !protectedPlaceable)
            AddHealthBar(*player, *target);
    }
    else
    {
        GetCombatServices().OnTargetChanged(*m_pOwner);
        if (targetCreature != nullptr)
        {
            targetCreature->m_Targeting.m_bOpponent = 0;
            m_pOwner->FaceTarget(targetCreature, 1, 0);
        }
    }

    if (id != kInvalidObjectId)
        ProvokeTarget();
}

// Makes the target turn on the owner, unless it is the player, already targets the owner, or has
// another target assigned to it.
void CCreatureTargeting::ProvokeTarget()
{
    // Waits out the countdown first. From 3, the first call lowers it to 2 and returns, and the
    // second lowers it to 1 and goes on. It then stays at 1, so later calls act at once.
    if (m_nSwitchCountdown > 1)
    {
        --m_nSwitchCountdown;
        if (m_nSwitchCountdown > 1)
            return;
    }
    if (m_pOwner == nullptr || m_nKind != kKindCurrent)
        return;
    CCreature* target = FindCreature(m_nTargetId);
    if (target == nullptr || target->IsPlayer())
        return;
    const uint32_t self = m_pOwner->GetObjectId();
    CCreatureTargeting& theirs = target->m_Targeting;
    // This also ends the exchange when two creatures provoke each other: the first has stored its
    // target before it provokes, so the answer finds itself already targeted.
    if (theirs.GetTargetId() == self)
        return;
    if (theirs.m_nAssignedTargetId != kInvalidObjectId && theirs.m_nAssignedTargetId != self)
        return;
    target->SetTarget(self, 0);
}

// Holds a target without taking it on: there is no provoking, no marker and no notice to the
// combat services, and the id is reported by GetSecondaryTargetId.
void CCreatureTargeting::LockOn(uint32_t id)
{
    m_nTargetId = id;
    m_nKind = kKindLocked;
    if (m_pOwner != nullptr)
        m_pOwner->FaceTarget(nullptr, 1, 0);
}

// Makes a creature other than the player an engaged fighter, or releases it when given the invalid
// id. While it is engaged another valid id changes nothing: a creature engaged with 7 that is
// given 9 stays with 7.
void CCreatureTargeting::SetEngaged(uint32_t id)
{
    if (m_pOwner == nullptr || m_pOwner->IsPlayer())
        return;
    if (m_bEngaged == 0 && id != kInvalidObjectId)
    {
        m_nTargetId = id;
        m_nKind = kKindCurrent;
        m_bEngaged = 1;
        GetCombatServices().ClearCombatAIOrders(*m_pOwner);
    }
    else if (m_bEngaged != 0 && id == kInvalidObjectId)
        Release();
}

// Going back to free also drops the target. The other modes depend on the player and are granted
// only to creatures friendly to it.
void CCreatureTargeting::SetMode(int32_t mode)
{
    if (mode == m_nMode)
        return;
    if (mode < kModeFree || mode > kModeNotPlayersTarget)
    {
        QOR_WARNING("CCreatureTargeting::SetMode(): no such targeting mode; the mode stays.");
        return;
    }
    if (mode == kModeFree)
    {
        ClearTarget();
        m_nMode = kModeFree;
        return;
    }
    // Asked from the side that is not the player, as every relation is.
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const bool friendly = player != nullptr && m_pOwner != nullptr &&
                          Reputation(FactionOf(*m_pOwner), FactionOf(*player)) == kReputationFriendly;
    // A creature that is not friendly, or a game without a player, ends up in the free mode
    // instead of the one asked for.
    m_nMode = friendly ? mode : kModeFree;
}

// Only records the id, and returns 1 if it did; the next Update that gets as far as the assigned
// target acts on it. The id must belong to a creature with which the owner's faction has a
// reputation of exactly 0.
int32_t CCreatureTargeting::AssignTarget(uint32_t id)
{
    CCreature* creature = FindCreature(id);
    if (creature == nullptr || m_pOwner == nullptr || m_pOwner->IsPlayer())
        return 0;
    if (Reputation(FactionOf(*m_pOwner), FactionOf(*creature)) != kReputationHostileOnly)
        return 0;
    m_nAssignedTargetId = id;
    return 1;
}

// Clears the assigned target, not the locked one that GetSecondaryTargetId reports, and tells
// whether there was one.
bool CCreatureTargeting::ClearSecondary()
{
    const bool had = m_nAssignedTargetId != kInvalidObjectId;
    m_nAssignedTargetId = kInvalidObjectId;
    return had;
}

bool CCreatureTargeting::IsAssignedToPlayer() const
{
    const CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    return player != nullptr && m_nAssignedTargetId != kInvalidObjectId &&
           m_nAssignedTargetId == player->GetObjectId();
}

// The order of the tests is the rule: a creature that is down or inactive has no relation,
// whatever its faction, and reputation is consulted only when nothing earlier has decided.
int32_t CCreatureTargeting::ClassifyTarget(const CCreature* pCandidate, int32_t checkAreas) const
{
    if (pCandidate == nullptr || m_pOwner == nullptr)
        return kRelationNeutral;
    CCreature* candidate = const_cast<CCreature*>(pCandidate);
    CCreature* owner = m_pOwner;
    if (IsDown(*owner) || IsDown(*candidate) || !owner->IsActive() || !candidate->IsActive())
        return kRelationNone;
    if (candidate == owner)
        return kRelationNeutral;
    if (checkAreas != 0 && !owner->SharesCombatAreaWith(candidate))
        return kRelationOutsideArea;
    // A foe that has handed its fight to another is not reported as hostile, so AcquireTarget's
    // search passes it over.
    if (candidate->m_Targeting.m_bHandedOff != 0)
        return kRelationHandedOff;
    // Asked from the side that is not the player.
    CCreature* asker = owner->IsPlayer() ? candidate : owner;
    CCreature* other = asker == owner ? candidate : owner;
    const int32_t reputation = Reputation(FactionOf(*asker), FactionOf(*other));
    if (reputation == kReputationFriendly)
        return kRelationFriendly;
    if (reputation == kReputationNeutral)
        return kRelationNeutral;
    return kRelationHostile;
}

// Tells whether the mode allows a candidate. When the player has no target, the player's-target
// mode accepts nobody and the opposite mode accepts everybody.
bool CCreatureTargeting::AcceptsByMode(uint32_t candidateId) const
{
    if (m_nMode == kModeFree)
        return true;
    const CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const uint32_t playersTarget = player != nullptr ? player->GetCurrentTargetId() : kInvalidObjectId;
    const bool isPlayersTarget = candidateId != kInvalidObjectId && candidateId == playersTarget;
    return m_nMode == kModePlayersTarget ? isPlayersTarget : !isPlayersTarget;
}

void CCreatureTargeting::UpdateMode(bool clearPlayersTarget)
{
    const CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const uint32_t playersTarget = player != nullptr ? player->GetCurrentTargetId() : kInvalidObjectId;
    // The player's target is copied as the assigned one, so a player without a target clears the
    // assignment too.
    if (m_nMode == kModePlayersTarget)
        m_nAssignedTargetId = playersTarget;
    else if (m_nMode == kModeNotPlayersTarget && clearPlayersTarget && playersTarget != kInvalidObjectId &&
             m_nTargetId == playersTarget)
        ClearTarget();
}

void CCreatureTargeting::Update()
{
    // While a scripted move is set on the creature, its targeting stands still and the persistence
    // count does not advance.
    if (m_pOwner == nullptr || m_pOwner->m_nScriptedMoveIndex != -1)
        return;
    // 0 means the count is not running. It is started at 1 when the creature turns on the
    // henchman, and goes up by one per Update from there.
    if (m_nPersistence > 0)
        ++m_nPersistence;

    if (m_pOwner->IsPlayer())
    {
        CGameObject* target = m_nTargetId != kInvalidObjectId ? GameObjectServices::FindObject(m_nTargetId) : nullptr;
        // A target that has left play (or the registry) is let go.
        if ((target != nullptr && target->AsCreature() != nullptr && !target->IsActive()) ||
            (target == nullptr && m_nTargetId != kInvalidObjectId))
            SetTarget(kInvalidObjectId, 0);
        else if (m_nSwitchCountdown > 0)
            ProvokeTarget();
        return;
    }

    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const uint32_t playerId = player != nullptr ? player->GetObjectId() : kInvalidObjectId;
    if (IsDown(*m_pOwner))
    {
        // A fallen fighter can still be the engaged one, and UpdateEngagement then finds another
        // to take its place.
        if (m_bEngaged != 0)
            UpdateEngagement();
        else if (player != nullptr && m_nTargetId == playerId && m_nKind != kKindNone && !player->IsAutoTargeting())
        {
            // Clearing the target afterwards makes this happen once: the next Update no longer
            // finds the player as this creature's target.
            PassPlayerToNearest();
            ClearTarget();
        }
        return;
    }

    UpdateEngagement();
    if (m_nMode != kModeFree)
        UpdateMode(true);

    bool reacquire = false;
    if (m_nAssignedTargetId != kInvalidObjectId)
    {
        CCreature* assigned = FindCreature(m_nAssignedTargetId);
        const bool hostile = assigned != nullptr && m_pOwner->IsHostileTarget(assigned);
        // The assignment is satisfied only if that creature is already the target and still
        // hostile. Otherwise the target is cleared so that AcquireTarget can choose again, and an
        // assignment that is no longer hostile is dropped as well.
        if (!(m_nAssignedTargetId == m_nTargetId && hostile))
        {
            if (!hostile)
                m_nAssignedTargetId = kInvalidObjectId;
            ClearTarget();
            reacquire = true;
        }
    }

    if (!reacquire && m_nTargetId != kInvalidObjectId && m_nKind != kKindNone)
    {
        CCreature* held = FindCreature(m_nTargetId);
        const uint32_t self = m_pOwner->GetObjectId();
        if (held == nullptr || held->m_Targeting.m_bHandedOff != 0)
            reacquire = true;
        else if (m_bEngaged == 0 && m_bOpponent == 0)
        {
            const bool targetsMe = held->GetCurrentTargetId() == self;
            if (m_nKind == kKindCurrent)
            {
                const bool playerBusy = player != nullptr && player->m_Targeting.m_nSwitchCountdown < 1 &&
                                        player->IsAutoTargeting() &&
                                        player->GetCurrentTargetId() != kInvalidObjectId;
                // A current target that does not look back is given up. The player is the
                // exception, kept until its automatic targeting is set on somebody else and its
                // switch countdown is below 1.
                reacquire = !targetsMe && (!held->IsPlayer() || playerBusy);
            }
            else
                reacquire = !targetsMe && held->GetLockedTargetId() != kInvalidObjectId;
        }

        if (!reacquire)
        {
            uint32_t henchmanId = kInvalidObjectId;
            if (player != nullptr)
                player->GetActiveHenchmanId(&henchmanId);
            CCreature* henchman = FindCreature(henchmanId);
            // The henchman matters only while the player targets this creature or the persistence
            // count is running.
            const bool watched = player != nullptr && (player->GetCurrentTargetId() == self || m_nPersistence > 0);
            if (watched && henchman != nullptr)
            {
                if (held == player && m_nAssignedTargetId == henchmanId &&
                    henchman->GetLockedTargetId() == self && Roll(kTurnOnHenchmanChance))
                {
                    m_pOwner->SetTarget(henchmanId, 0);
                    // Starts the count at 1, since 0 would not advance. After 120 further updates
                    // it reads 121, and the roll to leave the henchman becomes possible.
                    m_nPersistence = 1;
                    return;
                }
                if (held == henchman && m_nPersistence > kHenchmanPersistence && Roll(kLeaveHenchmanChance))
                {
                    m_nPersistence = 0;
                    reacquire = true;
                }
            }
            if (!reacquire && m_pOwner->IsHostileTarget(held))
                return;
            reacquire = true;
        }
    }

    // Reached with no target as well as with one to replace. If nothing is found while an old id
    // remains, the queue is asked to play on and the whole state is reset; without an old id
    // nothing is touched.
    if (AcquireTarget(1) == 0 && m_nTargetId != kInvalidObjectId)
    {
        if (m_pOwner->m_pAnimQueue != nullptr)
            m_pOwner->m_pAnimQueue->PlayReady(-1.0f);
        Reset(m_pOwner);
    }
}

// Looks for a target and returns 1 once one is set or locked. The order of preference is the
// nearest free foe, the target of a friend, a hostile player, a foe already busy, and last the
// player's own target for the mode that avoids it. An assigned target replaces the search.
int32_t CCreatureTargeting::AcquireTarget(int32_t sameAreas)
{
    if (m_pOwner == nullptr || m_pOwner->IsPlayer())
        return 0;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    CCreature* owner = m_pOwner;
    const bool playerHostile = player != nullptr && owner->IsHostileTarget(player);
    const uint32_t playersTarget = player != nullptr ? player->GetCurrentTargetId() : kInvalidObjectId;

    // A nonzero argument gives two passes, first with creatures that share the owner's combat
    // areas and then without that limit. An unassigned creature hostile to the player finishes in
    // its first pass, because the player is there to fall back on.
    for (int32_t pass = sameAreas != 0 ? 1 : 0; pass >= 0; --pass)
    {
        CCreature* engage = nullptr;
        CCreature* assist = nullptr;
        CCreature* lock = nullptr;
        bool straightToPlayer = false;
        if (m_nAssignedTargetId == kInvalidObjectId)
        {
            if (player != nullptr && ClassifyTarget(player, 1) == kRelationFriendly)
            {
                // When the roll or the mode fails, assist stays empty and a friend found in the
                // areas below may fill it.
                if (Roll(kAssistPlayerChance) && AcceptsByMode(playersTarget))
                    assist = player;
            }
            else if (playerHostile && Distance(*owner, *player) < kPlayerCloseDistance)
                straightToPlayer = true;

            // With a hostile player close by the search is skipped, and the player branch further
            // down takes over.
            if (!straightToPlayer)
            {
                float nearest = 0.0f;
                // A copy: targeting changes nothing in the lists, but the owner's triggers are its own.
                const CQorArrayList<uint32_t> triggers = owner->m_TriggerIds;
                for (const uint32_t triggerId : triggers)
                {
                    CGameObject* triggerObject = GameObjectServices::FindObject(triggerId);
                    CTrigger* trigger = triggerObject != nullptr ? triggerObject->AsTrigger() : nullptr;
                    CTriggerCombatArea* area = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
                    if (area == nullptr || !area->IsOn())
                        continue;
                    for (int32_t p = 0; p < area->GetParticipantCount(); ++p)
                    {
                        CCreature* e = FindCreature(area->GetParticipant(p));
                        if (e == nullptr || e == owner)
                            continue;
                        // The first pass settles the shared areas here, so ClassifyTarget is told
                        // not to check them again.
                        const int32_t relation = pass != 0 && !IsInSameCombatAreas(owner, e)
                                                     ? kRelationOutsideArea
                                                     : ClassifyTarget(e, 0);
                        if (relation == kRelationHostile && AcceptsByMode(e->GetObjectId()))
                        {
                            const CCreatureTargeting& theirs = e->m_Targeting;
                            const bool busy = theirs.GetTargetId() != kInvalidObjectId ||
                                              theirs.m_nAssignedTargetId != kInvalidObjectId ||
                                              theirs.m_bOpponent != 0 || theirs.m_bEngaged != 0;
                            // A busy foe is kept only for locking, and the last one seen wins.
                            // Free foes compete on distance: with free ones at 6 and 4 and a busy
                            // one at 2, the one at 4 is engaged.
                            if (busy)
                                lock = e;
                            else
                            {
                                const float distance = Distance(*owner, *e);
                                if (engage == nullptr || distance < nearest)
                                {
                                    engage = e;
                                    nearest = distance;
                                }
                            }
                        }
                        else if (relation == kRelationFriendly && assist == nullptr &&
                                 e->m_nCombatTeam == owner->m_nCombatTeam && AcceptsByMode(e->GetCurrentTargetId()))
                            assist = e;
                    }
                }
            }
        }
        else if (CCreature* assigned = FindCreature(m_nAssignedTargetId))
        {
            const CCreatureTargeting& theirs = assigned->m_Targeting;
            // An assigned player, or a foe already fighting the player, is only locked on; another
            // assigned creature is taken on directly.
            if (assigned == player || theirs.m_bOpponent != 0 || theirs.m_bEngaged != 0)
                lock = assigned;
            else
                engage = assigned;
        }

        if (!straightToPlayer)
        {
            if (engage != nullptr)
            {
                SetTarget(engage->GetObjectId(), 0);
                return 1;
            }
            if (assist != nullptr)
            {
                // Helping means locking on to the friend's target, not taking it on. If the friend
                // has no creature as target, the choice falls through to the next preference.
                if (CCreature* theirTarget = FindCreature(assist->GetCurrentTargetId()))
                {
                    LockOn(theirTarget->GetObjectId());
                    return 1;
                }
            }
        }
        if (m_nAssignedTargetId == kInvalidObjectId && playerHostile)
        {
            // Only the creature the player is targeting takes the player on; the others lock on
            // and wait.
            if (playersTarget == owner->GetObjectId())
                SetTarget(player->GetObjectId(), 0);
            else
                LockOn(player->GetObjectId());
            return 1;
        }
        if (lock != nullptr)
        {
            LockOn(lock->GetObjectId());
            return 1;
        }
        if (m_nMode == kModeNotPlayersTarget && playersTarget != kInvalidObjectId)
        {
            LockOn(playersTarget);
            return 1;
        }
    }
    return 0;
}

// Keeps somebody fighting the player. The first half lets an opponent that cannot fight pass its
// place to a substitute; the second lets an engaged substitute step back or be replaced.
void CCreatureTargeting::UpdateEngagement()
{
    if (m_pOwner == nullptr || (m_bOpponent == 0 && m_bEngaged == 0))
        return;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr)
        return;
    const uint32_t playerId = player->GetObjectId();
    CCreature* owner = m_pOwner;

    if (m_bOpponent != 0 && m_bHandedOff == 0 && CannotFightNow(*owner, false))
    {
        const float gap = GetCombatServices().GetCombatAIGap(*owner);
        for (CCreature* creature : AreaCreatures())
        {
            // The first suitable creature closer to the player than the owner's own gap is taken,
            // not the nearest. If there is none, the owner remains the opponent.
            if (creature == owner || IsDown(*creature) || !IsFree(*creature, playerId) || IsHeld(*creature) ||
                !creature->IsHostileTarget(player) || !(Distance(*creature, *player) < gap))
                continue;
            // The substitute is engaged before the owner lets go. The handed-off flag then keeps
            // others from choosing the owner, and since Release clears its engaged flag, the
            // second half is skipped.
            creature->m_Targeting.SetEngaged(playerId);
            Release();
            m_bHandedOff = 1;
            break;
        }
    }

    if (m_bEngaged == 0)
        return;
    // The player's target here is the foe whose place was taken. If the player targets something
    // that is no creature, neither branch applies and the substitute carries on.
    if (CCreature* target = FindCreature(player->GetCurrentTargetId()))
    {
        ICombatServices& services = GetCombatServices();
        // The substitute stays while it is fit, no farther off than the target, and the target
        // still cannot fight. With a reach of 2 the target hands over at a gap of 5.1, is still
        // replaced at 5.0 and takes over again at 4.9.
        const bool stays = !IsHeld(*owner) && !(services.GetCombatAIGap(*owner) > services.GetCombatAIGap(*target)) &&
                           !owner->HasStatus(CCreature::kStatusDying) && CannotFightNow(*target, true);
        if (!stays)
        {
            Release();
            // Without this the returning foe would go on being classified as handed off.
            target->m_Targeting.m_bHandedOff = 0;
        }
    }
    else if (player->GetCurrentTargetId() == kInvalidObjectId && IsDown(*owner))
    {
        // The substitute has fallen and the player has no target, so the first fit hostile
        // creature of the area is engaged, whatever its distance.
        Release();
        for (CCreature* creature : AreaCreatures())
        {
            if (creature == owner || IsDown(*creature) || IsHeld(*creature) || !creature->IsHostileTarget(player))
                continue;
            creature->m_Targeting.SetEngaged(playerId);
            break;
        }
    }
}

// Gives the player to the nearest fit hostile creature without another assigned target. It only
// locks on, so taking the player on is left to that creature's own Update. With no candidate
// nothing changes.
void CCreatureTargeting::PassPlayerToNearest()
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr || m_pOwner == nullptr)
        return;
    const uint32_t playerId = player->GetObjectId();
    CCreature* nearest = nullptr;
    float best = 0.0f;
    for (CCreature* creature : AreaCreatures())
    {
        if (creature == m_pOwner || IsDown(*creature) || !IsFree(*creature, playerId) || IsHeld(*creature) ||
            !creature->IsHostileTarget(player))
            continue;
        const float distance = Distance(*creature, *player);
        // The null test lets the first candidate in, so the starting distance of 0 is not
        // compared.
        if (nearest == nullptr || distance < best)
        {
            nearest = creature;
            best = distance;
        }
    }
    if (nearest != nullptr)
        nearest->m_Targeting.LockOn(playerId);
}
