/*
 * Runs the part of combat that all fighters share: it builds and frees the serving parts, steps
 * them each frame, picks the player's target and answers lookups into the modifier and style
 * tables. Initialize comes first; until then the parts are null and the calls that use them do
 * nothing or return a fallback. UpdatePlayerTarget asks PlayerNeedsAutoTarget whether to search
 * around the player, then settles the camera and the depth-of-field focus. CyclePlayerTarget
 * gathers candidates from the combat areas and leaves the choice to PickCycledTarget, which ranks
 * them with the Cycle helpers. The target id itself lives in the player creature, so both paths
 * change it through SetTarget.
 */
#include "combat/combat.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combatai.h"
#include "combat/combatcd.h"
#include "combat/combatplayerinput.h"
#include "combat/combatstyles.h"
#include "creatures/cutscenemovequeue.h"
#include "combat/samecombatareas.h"
#include "combat/styletable.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "scene/verdaninterface.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"
#include "story/combatcamera.h"
#include "world/area.h"
#include "world/artplaceable.h"
#include "world/collisionmesh.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <cmath>
#include <cstdio>

namespace
{
// The id that means no object; passing it to SetTarget leaves the player without a target.
constexpr uint32_t kCombatNoObject = 0xFFFFFFFFu;
// A placeable in this state is no target any longer (broken, used up).
constexpr int32_t kCombatSpentPlaceableState = 2;
// A target with this status, or in the neutral faction, is given up for another.
constexpr int kCombatStatusDead = 9;
constexpr int32_t kCombatNeutralFaction = 5;
// Participants of this faction are cycled to whatever their relation to the player.
constexpr int32_t kCombatArenaFaction = 8;
// Camera behaviours that targeting leaves running: the transition, first-person and free cameras.
constexpr int32_t kCombatCameraTransition = 4210;
constexpr int32_t kCombatCameraFirstPerson = 4211;
constexpr int32_t kCombatCameraFree = 4212;
// The sight test of cycling sweeps the player's radius along this height.
constexpr float kCombatSightHeight = 0.5f;
const char* const kCombatAIProbTable = "CombatAIProb";
constexpr int32_t kCombatAIProbLabelStep = 1000;

// Dying counts the same as dead here, so targeting lets go of a creature as soon as it starts to
// die.
bool CombatIsDeadOrDying(const CCreature& creature)
{
    return creature.HasStatus(CCreature::kStatusDead) || creature.HasStatus(CCreature::kStatusDying);
}

bool CombatIsPaused()
{
    // Without an application nothing can be paused, so the answer is false and camera and facing
    // go on as usual.
    const IApplication* app = GameObjectServices::GetApplication();
    return app != nullptr && app->IsCombatPaused();
}

CPanelCurSelObj* CombatTargetPanel()
{
    // Null when there is no GUI manager, so each caller tests the panel before using it.
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    return gui != nullptr ? gui->GetCurSelObjPanel() : nullptr;
}

CBehaviorCombatCamera* CombatCameraOf(CPlayerCreature& player)
{
    // Null without a camera manager; CombatFrame then does nothing, and the focus code falls back
    // to the player.
    return player.m_pCameraManager ? player.m_pCameraManager->GetCombatCamera() : nullptr;
}

// The type of the behaviour that moves the campaign camera; 0 when none does.
int32_t CombatRunningCameraType(CPlayerCreature& player)
{
    return player.m_pCameraManager ? player.m_pCameraManager->GetRunningType() : 0;
}

void CombatFrame(CPlayerCreature& player, uint32_t second, bool quick)
{
    // The player is the first of the two combatants; second may be kCombatNoObject when there is
    // nobody to frame with it. Automatic targeting passes quick as true, cycling as false.
    if (CBehaviorCombatCamera* camera = CombatCameraOf(player))
        camera->SetCombatants(player.GetObjectId(), second, quick);
}

bool CombatQueueIdle(const CCreature& creature)
{
    // A creature without an animation queue counts as idle, since it has no move that a turn could
    // disturb.
    return creature.m_pAnimQueue == nullptr || !creature.m_pAnimQueue->IsBusy();
}

float CombatDistanceSq(const Vector& a, const Vector& b)
{
    // Left squared to spare the root, so results may only be compared with squared limits: 6 units
    // apart gives 36, which is kCloseDistanceSq.
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

// ---- The cycle ordering

constexpr float kCyclePi = 3.1415927f;
constexpr float kCycleTwoPi = 6.2831855f;
// One degree in radians; with the next constant, a full turn less one degree, it bounds the window
// in which a bearing counts as near the current one.
constexpr float kCycleOneDegree = 0.017453292f;
constexpr float kCycle359Degrees = 6.265732f;

// One candidate as seen from the centre of the cycle. CycleMeasure fills the index, the bearing
// and the key; PickCycledTarget adds relative and the three flags, which depend on the current
// target and mean nothing before that.
struct CycleEntry
{
    // Place in the caller's candidate array; it is what PickCycledTarget returns, and the last
    // tie-break of the key.
    int32_t index = 0;
    // Angle in radians from the positive x axis, counter-clockwise, brought into one turn from 0.
    float bearing = 0.0f;
    // How far counter-clockwise of the current target's bearing this one lies, in radians and not
    // negative.
    float relative = 0.0f;
    // The key: horizontal distance squared, then the height, x and y offsets, then the list order.
    float h = 0.0f, dz = 0.0f, dx = 0.0f, dy = 0.0f;
    // Exactly the current target's bearing, compared without tolerance; beyond is set only
    // together with this.
    bool onBearing = false;
    bool beyond = false;
    bool nearCurrent = false;
};

CycleEntry CycleMeasure(const CCycleCandidate& candidate, int32_t index, const Vector& centre)
{
    CycleEntry entry;
    entry.index = index;
    entry.dx = candidate.m_fX - centre.x;
    entry.dy = candidate.m_fY - centre.y;
    entry.dz = candidate.m_fZ - centre.z;
    entry.h = entry.dx * entry.dx + entry.dy * entry.dy;
    // atan2 gives -pi to pi, so negative angles are moved up by a full turn. An offset of (0, -5)
    // gives -1.57 and becomes 4.71; a candidate right at the centre gets 0.
    float bearing = std::atan2(entry.dy, entry.dx);
    if (bearing < 0.0f)
        bearing += kCycleTwoPi;
    entry.bearing = bearing;
    return entry;
}

// Element by element: whether a's key is below b's.
bool CycleKeyLess(const CycleEntry& a, const CycleEntry& b)
{
    // Exact comparison is intended: each field decides only when all before it are equal, and the
    // differing indices at the end keep two candidates from ever tying. On one bearing this ranks
    // the nearer candidate lower.
    if (a.h != b.h)
        return a.h < b.h;
    if (a.dz != b.dz)
        return a.dz < b.dz;
    if (a.dx != b.dx)
        return a.dx < b.dx;
    if (a.dy != b.dy)
        return a.dy < b.dy;
    return a.index < b.index;
}

bool CycleLowerHalf(float bearing)
{
    // Pi itself belongs to the upper half.
    return bearing < kCyclePi;
}

// Whether a bearing near the current one lies just counter-clockwise of it.
bool CycleJustCounterClockwise(float bearing, float current)
{
    // Plain comparison fails where bearings jump from a full turn back to 0. With the current one
    // at 359.8 degrees and the other at 0.3, the last clause still gives true; with 0.2 and 359.9
    // the exclusion in the first clause gives false.
    return (bearing >= current && !(current < kCyclePi && kCyclePi < bearing)) ||
           (current > kCyclePi && bearing < kCyclePi);
}

// Whether x comes before k in the cycle that starts at the current bearing b0.
bool CycleComesFirst(const CycleEntry& x, const CycleEntry& k, float b0)
{
    // Candidates in line with the current target sit at both ends of the cycle: those beyond it
    // come before every other bearing, those nearer come after. With the current one at squared
    // distance 25, one at 36 is first and one at 16 is last, so stepping goes outward, round the
    // circle, then back in from the near side.
    if (x.onBearing)
    {
        if (k.onBearing)
            return x.beyond != k.beyond ? x.beyond : CycleKeyLess(x, k);
        return x.beyond;
    }
    if (k.onBearing)
        return !k.beyond;
    // On a shared bearing the angle cannot decide, so the key does: the horizontally nearer
    // candidate comes first.
    if (x.bearing == k.bearing)
        return CycleKeyLess(x, k);
    // A candidate within a degree of b0 is either at the very start of the cycle or at its very
    // end, depending on the side it lies on, so its side alone ranks it against one farther round.
    if (x.nearCurrent && !k.nearCurrent)
        return CycleJustCounterClockwise(x.bearing, b0);
    if (x.nearCurrent && k.nearCurrent)
    {
        const bool h0 = CycleLowerHalf(b0);
        const bool hb = CycleLowerHalf(x.bearing);
        const bool hk = CycleLowerHalf(k.bearing);
        const float b = x.bearing;
        const float kb = k.bearing;
        // With all three in one half no bearing wraps through 0, and the three tests are the
        // rotations of the cyclic order b0, b, kb. For b0 = 1.00, b = 1.01 and kb = 0.99 the
        // second holds, so x comes first.
        if (h0 == hb && hb == hk)
            return (b0 < b && b < kb) || (kb < b0 && b0 < b) || (b < kb && kb < b0);
        if (h0 == hb)
            return b >= b0;
        if (hb == hk)
            return b0 > kb;
        if (h0 == hk)
            return b < kb;
        // Of three half flags at least two agree, so one of the tests above has already returned;
        // the lines here only close the function.
        QOR_ASSERT("CCombat::PickCycledTarget: impossible bearing halves");
        return CycleKeyLess(x, k);
    }
    // The mirror of the case above: x comes first unless k lies just counter-clockwise, where k
    // would open the cycle.
    if (!x.nearCurrent && k.nearCurrent)
        return !CycleJustCounterClockwise(k.bearing, b0);
    // Neither entry is near b0 any more, so relative does not wrap between them, and a gap of more
    // than a degree settles the order: 1.57 comes before 4.71.
    if (std::fabs(x.relative - k.relative) > kCycleOneDegree)
        return x.relative < k.relative;
    const bool hb = CycleLowerHalf(x.bearing);
    const bool hk = CycleLowerHalf(k.bearing);
    if (hb == hk)
        return x.bearing < k.bearing;
    return !hb && hk;
}
} // namespace

// ---- CAIProbModifierTable

void CAIProbModifierTable::Clear()
{
    // Empties all groups; lookups then answer 0 until LoadCombatAIProb fills them again.
    for (CQorArrayList<int32_t>& group : m_aGroups)
        group.SetSize(0);
}

// ---- Life cycle

CCombat::CCombat() = default;

// Defined here and not in the header, because destroying the unique_ptr members needs their
// complete types and the header only declares them.
CCombat::~CCombat()
{
    Shutdown();
}

void CCombat::Initialize()
{
    // A second Initialize first frees the parts of the earlier one, so everything is rebuilt from
    // a clean start.
    if (m_bInitialized)
        Shutdown();
    m_sUnused = CQorString();
    m_nReserved0 = 0;
    m_nReserved1 = 0;
    m_bCombatEvents = 0;
    m_AIProbModifiers.Clear();
    m_nTutorialStep = -1;
    m_bVictory = 0;
    m_fSceneValue = 0.0f;
    m_bScriptedHold = 0;
    // Every fighter's combat AI weighs its options by this manager's modifier table.
    CCombatAI::SetCombatManager(this);
    // Without an application there is no input part; Update and ResetPlayerCommands test for that.
    if (IApplication* app = GameObjectServices::GetApplication())
        m_pPlayerInput = app->CreatePlayerInput(*this);
    // The parts receive this manager's address, so the manager must outlive them and must not
    // move; its copy operations are deleted.
    m_pStyles = std::make_unique<CCombatStyles>(this);
    m_pCollision = std::make_unique<CCombatCD>(this);
    m_pCutsceneMoves = std::make_unique<CCutsceneMoveQueue>(this);
    m_bHostileRecheck = 0;
    LoadCombatAIProb();
    m_bInitialized = true;
}

void CCombat::Shutdown()
{
    // Unregisters only itself: if another manager has registered since, the combat AI keeps that
    // one.
    if (CCombatAI::GetCombatManager() == this)
        CCombatAI::SetCombatManager(nullptr);
    // The parts go in the reverse of the order Initialize made them. Resetting an empty pointer
    // does nothing, which lets the destructor follow an explicit Shutdown.
    m_pCutsceneMoves.reset();
    m_pCollision.reset();
    m_pStyles.reset();
    m_pPlayerInput.reset();
    m_AIProbModifiers.Clear();
    m_sUnused = CQorString();
    m_bInitialized = false;
}

// ---- Per frame

int32_t CCombat::IsAnyCombatActive() const
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr)
        return 0;
    // Checked before the area is walked, so the player's own combat mode answers at once and wins
    // over the value 2.
    if (player->m_bInCombat != 0)
        return 1;
    CArea* area = GameObjectServices::GetActiveArea();
    if (area == nullptr)
        return 0;
    uint32_t cursor = 0;
    for (CGameObject* object = area->GetFirstObjectOfType(OBJECT_TYPE_TRIGGER, cursor); object != nullptr;
         object = area->GetNextObjectOfType(OBJECT_TYPE_TRIGGER, cursor))
    {
        CTrigger* trigger = object->AsTrigger();
        if (trigger != nullptr && trigger->GetCombatArea() != nullptr)
            return 2;
    }
    return 0;
}

void CCombat::Update()
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // The input runs before the hit checks below, so both happen in that order within one frame.
    // The hit checks do not depend on the player's combat mode.
    if (player != nullptr && player->m_bInCombat != 0 && m_pPlayerInput)
        m_pPlayerInput->Update();
    if (m_pCollision)
    {
        m_pCollision->ProcessPlayerQueue();
        m_pCollision->ProcessGeneralQueue();
    }
}

// ---- Automatic targeting

bool CCombat::PlayerNeedsAutoTarget()
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr || !player->IsAutoTargeting())
        return false;
    const uint32_t targetId = player->GetCurrentTargetId();
    if (targetId == kCombatNoObject)
        return true;
    CGameObject* target = GameObjectServices::FindObject(targetId);
    // An id whose object is gone, or an object that has become untargetable, calls for a new
    // search just like having no target.
    if (target == nullptr || (target->GetFlags() & OBJECT_FLAG_UNTARGETABLE) != 0)
        return true;
    if (CArtPlaceable* placeable = target->AsPlaceable())
        return placeable->m_nState == kCombatSpentPlaceableState;
    CCreature* creature = target->AsCreature();
    // A target that is neither placeable nor creature gives no reason to search and is kept.
    if (creature == nullptr)
        return false;
    if (CombatIsDeadOrDying(*creature))
    {
        // The moves queued against it are dropped; a dead player keeps its own ending.
        if (!CombatIsDeadOrDying(*player) && player->m_pAnimQueue != nullptr)
            player->m_pAnimQueue->Flush(0, 0);
        return true;
    }
    if (creature->HasStatus(kCombatStatusDead))
        return true;
    return creature->GetAI()->GetFaction() == kCombatNeutralFaction;
}

void CCombat::UpdatePlayerTarget()
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr)
        return;
    const IApplication* app = GameObjectServices::GetApplication();
    const bool paused = CombatIsPaused();
    CArea* area = GameObjectServices::GetActiveArea();
    const Vector position = player->GetPosition();

    // The search is skipped while the game window is inactive, but the code further down, camera
    // choice included, still runs.
    if ((app == nullptr || app->IsGameWindowActive()) && area != nullptr && PlayerNeedsAutoTarget())
    {
        CGameObject* best = nullptr;
        // Starts at the limit, and the test below is strict, so an object exactly 20 units away
        // (400 squared) is not taken. Creatures are searched before placeables, so at equal
        // distance the creature stays chosen.
        float bestDistanceSq = kTargetSearchDistanceSq;
        for (const uint32_t type : {uint32_t(OBJECT_TYPE_CREATURE), uint32_t(OBJECT_TYPE_PLACEABLE)})
        {
            uint32_t* ids = nullptr;
            const uint32_t count = area->GetObjectsInRadius(position, kTargetSearchRadius, type, &ids);
            for (uint32_t i = 0; i < count && ids != nullptr; ++i)
            {
                CGameObject* object = GameObjectServices::FindObject(ids[i]);
                if (object == nullptr || object == player || !object->HasPositional())
                    continue;
                const Vector at = object->GetPosition();
                Vector wall;
                // A result of 0 from the walkmesh query rules the object out, as does the
                // untargetable flag.
                if (area->GetNearestWalkmeshIntersection(position, at, &wall) == 0 ||
                    (object->GetFlags() & OBJECT_FLAG_UNTARGETABLE) != 0)
                    continue;
                if (CCreature* creature = object->AsCreature())
                {
                    // Creatures must share the player's combat areas and be hostile; placeables
                    // skip both tests and compete by distance alone.
                    if (!IsInSameCombatAreas(player, creature) || !player->IsHostileTarget(creature))
                        continue;
                }
                else if (object->AsPlaceable() == nullptr)
                {
                    continue;
                }
                const float distanceSq = CombatDistanceSq(position, at);
                if (distanceSq < bestDistanceSq)
                {
                    best = object;
                    bestDistanceSq = distanceSq;
                }
            }
        }

        if (best != nullptr)
        {
            player->SetTarget(best->GetObjectId(), 0);
            if (CPanelCurSelObj* panel = CombatTargetPanel())
                panel->SetObject(best);
            // While paused the new target and the panel are set, but neither the camera nor the
            // player's facing moves.
            if (!paused)
            {
                CombatFrame(*player, best->GetObjectId(), true);
                // The player turns only with an idle queue, so that a move already under way is
                // not disturbed.
                if (CombatQueueIdle(*player))
                    player->FaceTarget(nullptr, 1, 0);
            }
        }
        else if (player->GetCurrentTargetId() != kCombatNoObject)
        {
            // A dead target goes the creature's way, a vanished or non-creature one the targeting's; both
            // leave the player without a target.
            CGameObject* target = GameObjectServices::FindObject(player->GetCurrentTargetId());
            CCreature* creature = target != nullptr ? target->AsCreature() : nullptr;
            if (creature == nullptr || CombatIsDeadOrDying(*creature))
                player->SetTarget(kCombatNoObject, 0);
            // The panel is emptied even when the target stays: a living creature that has turned
            // neutral or untargetable remains the target if the search found nothing better.
            if (CPanelCurSelObj* panel = CombatTargetPanel())
                panel->SetObject(nullptr);
        }
    }

    if (player->GetCurrentTargetId() == kCombatNoObject)
    {
        const uint32_t selectedId = player->GetSelectedObjectId();
        CGameObject* selected = selectedId != kCombatNoObject ? GameObjectServices::FindObject(selectedId) : nullptr;
        if (selected != nullptr && player->IsAutoTargeting() && selected->AsCreature() != nullptr &&
            (selected->GetFlags() & OBJECT_FLAG_ACTIVE) != 0 && !paused)
            CombatFrame(*player, selectedId, true);
    }

    // True only in a frame where a recheck finds no hostile nearby. That frame takes the player's
    // camera even though a target, such as a placeable, is still set.
    bool noHostiles = false;
    if (m_bHostileRecheck != 0)
    {
        // Cleared before the scan and also while paused, so one request leads to one scan. Without
        // an active area the count is 0 and the result is no hostiles.
        m_bHostileRecheck = 0;
        noHostiles = true;
        uint32_t* ids = nullptr;
        const uint32_t count =
            area != nullptr ? area->GetObjectsInRadius(position, kTargetSearchRadius, OBJECT_TYPE_CREATURE, &ids)
                            : 0;
        for (uint32_t i = 0; i < count && ids != nullptr && noHostiles; ++i)
        {
            CGameObject* object = GameObjectServices::FindObject(ids[i]);
            if (object != nullptr && player->IsHostileTarget(object->AsCreature()))
                noHostiles = false;
        }
    }

    // With automatic targeting off the player holds no target, so this undoes one left from
    // before.
    if (!player->IsAutoTargeting() && player->GetCurrentTargetId() != kCombatNoObject)
        player->SetTarget(kCombatNoObject, 0);

    // Everything above keeps the target up to date during a pause; the camera and the focus below
    // wait until it ends.
    if (paused)
        return;

    const int32_t running = CombatRunningCameraType(*player);
    const bool keepsCamera = running == kCombatCameraTransition || running == kCombatCameraFirstPerson ||
                             running == kCombatCameraFree;
    IApplication* application = GameObjectServices::GetApplication();
    if (player->GetCurrentTargetId() != kCombatNoObject && !noHostiles)
    {
        // Requested only when another behaviour is running, so the combat camera is not set anew
        // each frame.
        if (running != kCameraBehaviorCombat && !keepsCamera)
            player->SetCameraBehavior(kCameraBehaviorCombat, nullptr);
        if (GetDepthOfField() && application != nullptr)
            application->SetDepthOfFieldFocus(player->GetCurrentTargetId());
    }
    else
    {
        if (running != kCameraBehaviorPlayer && !keepsCamera)
            player->SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
        CombatFrame(*player, kCombatNoObject, true);
        if (GetDepthOfField() && application != nullptr)
        {
            CBehaviorCombatCamera* camera = CombatCameraOf(*player);
            // With no target the focus goes to the camera's first combatant, or to the player when
            // there is no combat camera.
            application->SetDepthOfFieldFocus(camera != nullptr ? camera->GetFirstCombatant()
                                                                : player->GetObjectId());
        }
    }
}

// ---- Target cycling

void CCombat::CyclePlayerTarget(int32_t direction)
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    CArea* area = GameObjectServices::GetActiveArea();
    if (player == nullptr || area == nullptr)
        return;
    const uint32_t targetId = player->GetCurrentTargetId();
    // Cycling needs a living reference to start from: with no target, or one whose object is gone,
    // the command does nothing.
    if (targetId == kCombatNoObject || GameObjectServices::FindObject(targetId) == nullptr)
        return;

    const Vector position = player->GetPosition();
    const CCreatureAppearance* appearance = player->FindAppearance();
    // The player's head height is added to both ends of the sight test, so the target's own height
    // plays no part.
    const Vector eye{0.0f, 0.0f, appearance != nullptr ? appearance->GetHeadBoneHeight() : 0.0f};
    CCycleCandidate candidates[kMaxCycleCandidates];
    int32_t count = 0;
    // Stays 0 if the current target does not pass the filters below; the first candidate listed
    // then serves as the starting bearing.
    int32_t current = 0;
    int32_t close = 0;

    // A copy: nothing below changes the list, but the player's triggers are its own to change.
    const CQorArrayList<uint32_t> triggers = player->m_TriggerIds;
    for (const uint32_t triggerId : triggers)
    {
        CGameObject* triggerObject = GameObjectServices::FindObject(triggerId);
        CTrigger* trigger = triggerObject != nullptr ? triggerObject->AsTrigger() : nullptr;
        CTriggerCombatArea* combatArea = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
        if (combatArea == nullptr || !combatArea->IsOn())
            continue;
        for (int32_t p = 0; p < combatArea->GetParticipantCount(); ++p)
        {
            const uint32_t id = combatArea->GetParticipant(p);
            CGameObject* object = GameObjectServices::FindObject(id);
            if (object == nullptr || object == player || !object->HasPositional())
                continue;
            const Vector at = object->GetPosition();
            CWalkMeshHitTest hit;
            const int clear = area->HitTest(position + eye, at + eye, player->GetPersonalRadius(), kCombatSightHeight,
                                            nullptr, player->GetObjectId(), 0, &hit);
            // The sight line may end at the candidate itself, since its own body can be what the
            // sweep hits; any other obstacle rules it out.
            if (clear != 1 && hit.m_nHitObject != id)
                continue;
            if ((object->GetFlags() & OBJECT_FLAG_UNTARGETABLE) != 0)
                continue;
            // Combat areas may overlap and name the same participant; listing it once keeps the
            // close count and the cycle right.
            bool listed = false;
            for (int32_t i = 0; i < count && !listed; ++i)
                listed = candidates[i].m_nId == id;
            if (listed)
                continue;
            CCreature* creature = object->AsCreature();
            if (creature != nullptr && !IsInSameCombatAreas(player, creature))
                continue;
            if (object->AsPlaceable() == nullptr)
            {
                const CGameObject_AI* ai = object->GetAI();
                const bool arena = ai != nullptr && ai->GetFaction() == kCombatArenaFaction;
                if (!arena && !player->IsHostileTarget(creature))
                    continue;
            }
            // Tested after all filters, so duplicates and unsuitable objects neither use up places
            // nor raise the assert.
            if (count >= kMaxCycleCandidates)
            {
                QOR_ASSERT("Too many targets in area. Increase list size.");
                continue;
            }
            candidates[count] = CCycleCandidate{id, at.x, at.y, at.z};
            if (id == targetId)
                current = count;
            // Counts the current target too. The target and two others within 6 units make 3,
            // which keeps the cycle to that reach; with only one other the count is 2 and the
            // reach widens to 20.
            if (CombatDistanceSq(position, at) < kCloseDistanceSq)
                ++close;
            ++count;
        }
    }
    if (count == 0)
        return;

    // Direction 0 takes the first of the cycle, the next target counter-clockwise; any other value
    // takes the last, the next one clockwise.
    const int32_t chosen = PickCycledTarget(candidates, count, current, position, direction == 0,
                                            close < kCloseCandidatesForNarrowCycle);
    if (chosen == current && candidates[chosen].m_nId == targetId)
    {
        if (CPanelCurSelObj* panel = CombatTargetPanel())
            panel->Flash();
        return;
    }
    const uint32_t chosenId = candidates[chosen].m_nId;
    player->m_Targeting.m_nSwitchCountdown = kTargetSwitchFrames;
    player->SetTarget(chosenId, 0);
    CombatFrame(*player, chosenId, false);
    if (CPanelCurSelObj* panel = CombatTargetPanel())
        panel->SetObject(GameObjectServices::FindObject(chosenId));
    if (!CombatIsPaused() && CombatQueueIdle(*player))
        player->FaceTarget(nullptr, 1, 0);
}

int32_t CCombat::PickCycledTarget(const CCycleCandidate* candidates, int32_t count, int32_t current,
                                  const Vector& centre, bool pickFirst, bool wide)
{
    // An index outside the list comes back unchanged, so the caller must make sure its own index
    // is valid before using the result.
    if (candidates == nullptr || current < 0 || current >= count)
        return current;
    const float reachSq = wide ? kTargetSearchDistanceSq : kCloseDistanceSq;
    // The current candidate is not held to the reach: even a distant target still fixes the
    // starting bearing.
    CycleEntry reference = CycleMeasure(candidates[current], current, centre);
    const float b0 = reference.bearing;

    bool haveChosen = false;
    CycleEntry chosen;
    for (int32_t i = 0; i < count; ++i)
    {
        if (i == current)
            continue;
        CycleEntry entry = CycleMeasure(candidates[i], i, centre);
        // Distance in space, height included, although the bearing uses x and y alone. A candidate
        // exactly at the reach is kept.
        if (entry.h + entry.dz * entry.dz > reachSq)
            continue;
        // The difference can be negative when the bearing has wrapped: with b0 = 6.0 and a bearing
        // of 0.5 it is -5.5, which becomes 0.78.
        float relative = entry.bearing - b0;
        while (relative < 0.0f)
            relative += kCycleTwoPi;
        entry.relative = relative;
        entry.onBearing = entry.bearing == b0;
        entry.beyond = entry.onBearing && CycleKeyLess(reference, entry);
        entry.nearCurrent = relative <= kCycleOneDegree || relative >= kCycle359Degrees;
        // A single pass keeps the best so far. With the centre at the origin, the current one at
        // (5, 0) and others at (0, 5) and (0, -5), the relative bearings are 1.57 and 4.71:
        // pickFirst gives (0, 5), otherwise (0, -5).
        if (!haveChosen)
        {
            chosen = entry;
            haveChosen = true;
        }
        else if (CycleComesFirst(entry, chosen, b0) == pickFirst)
        {
            chosen = entry;
        }
    }
    return haveChosen ? chosen.index : current;
}

// ---- Commands and areas

void CCombat::ResetPlayerCommands()
{
    // Counts each call, even when no part exists, and neither Initialize nor Shutdown sets it
    // back, so two readings can be compared to see whether a reset happened between them.
    ++m_nCommandResets;
    if (m_pPlayerInput)
        m_pPlayerInput->Reset();
    if (m_pStyles)
        m_pStyles->ResetCommands();
}

void CCombat::EndPlayerCombatAreas(int32_t flag)
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player == nullptr)
        return;
    // Switching an area off may reach back into the player's triggers: walk a copy.
    const CQorArrayList<uint32_t> triggers = player->m_TriggerIds;
    for (const uint32_t triggerId : triggers)
    {
        CGameObject* object = GameObjectServices::FindObject(triggerId);
        CTrigger* trigger = object != nullptr ? object->AsTrigger() : nullptr;
        CTriggerCombatArea* combatArea = trigger != nullptr ? trigger->GetCombatArea() : nullptr;
        // With flag 0 the walk changes nothing; areas whose combat is already off are left alone.
        if (combatArea != nullptr && flag != 0 && combatArea->IsOn())
            combatArea->SetCombatState(0);
    }
}

void CCombat::SetAreaCombatAISuspended(int32_t flag)
{
    CArea* area = GameObjectServices::GetActiveArea();
    if (area == nullptr)
        return;
    // Reaches only creatures in the area at the time of the call; one that arrives later keeps its
    // own setting.
    uint32_t cursor = 0;
    for (CGameObject* object = area->GetFirstObjectOfType(OBJECT_TYPE_CREATURE, cursor); object != nullptr;
         object = area->GetNextObjectOfType(OBJECT_TYPE_CREATURE, cursor))
    {
        if (CCreature* creature = object->AsCreature())
            creature->SetCombatAISuspended(flag);
    }
}

// ---- The probability modifiers

void CCombat::LoadCombatAIProb()
{
    // Emptied first because values are appended: a reload without this would leave the old rows in
    // front of the new ones.
    m_AIProbModifiers.Clear();
    C2DA table(CResRef(kCombatAIProbTable), 0);
    if (!table.Load2DArray())
        return;
    for (int32_t group = 0; group < CAIProbModifierTable::kGroupCount; ++group)
    {
        CQorArrayList<int32_t>& values = m_AIProbModifiers.GetGroup(group);
        // Rows are labelled 1000 x (group + 1) + k for k = 0, 1, ... up to the first label missing; each
        // label names its own row, so the walk ends within the table's rows.
        for (int32_t k = 0; k <= table.GetRowCount(); ++k)
        {
            char label[16];
            // Row 3 of group 2 is labelled 3003. A group must stay below 1000 rows, since k = 1000
            // in group 0 would ask for 2000, the first row of group 1.
            std::snprintf(label, sizeof(label), "%d", kCombatAIProbLabelStep * (group + 1) + k);
            const int32_t row = table.GetRowIndex(label);
            if (row < 0)
                break;
            for (int32_t column = 0; column < CAIProbModifierTable::kRowLength; ++column)
            {
                int32_t value = 0;
                // Column 0 names the row; the seven values follow it.
                if (!table.GetIntByIndex(row, column + 1, value))
                {
                    // An empty cell counts as 0 so that the row keeps its seven places and the rows after
                    // it stay where the combat AI looks for them.
                    QOR_WARNING_F("CCombat::LoadCombatAIProb: row %s lacks column %d; read as 0", label,
                                  column + 1);
                    value = 0;
                }
                values.Add(value);
            }
        }
    }
}

int32_t CCombat::GetAIProbRowMode(int32_t group, int32_t row) const
{
    // Column -1 cancels the + 1 in the index and so lands on value 0 of the row.
    return GetAIProbRowValue(group, -1, row);
}

int32_t CCombat::GetAIProbRowValue(int32_t group, int32_t column, int32_t row) const
{
    // The column is not checked here, so callers keep it within -1 to 5; a 6 would land on the
    // mode of the next row.
    if (group < 0 || group >= CAIProbModifierTable::kGroupCount || row < 0)
        return 0;
    const CQorArrayList<int32_t>& values = m_AIProbModifiers.GetGroup(group);
    // Rows lie one after another, seven values each with the mode in front: row 2, column 3 is 2 *
    // 7 + 3 + 1 = 18. The 64-bit product keeps a huge row from overflowing before the range test.
    const int64_t index = int64_t(row) * CAIProbModifierTable::kRowLength + column + 1;
    if (index < 0 || index >= values.GetCount())
        return 0;
    return values[int32_t(index)];
}

// ---- Style moves

namespace
{
// The animation record of a style's animation index; null for a style outside the table or not loaded.
const CStyleAnim* CombatStyleAnim(const CCombatStyles* styles, int32_t animation, int32_t style)
{
    const CStyleTable* table = styles != nullptr ? styles->GetStyleTable() : nullptr;
    // A negative style turns into a very large unsigned index and so counts as outside the table.
    const CStyleStorage* storage = table != nullptr ? table->GetStorage(uint32_t(style)) : nullptr;
    const CStyleAnimStorage* anims = storage != nullptr ? storage->GetAnimStorage() : nullptr;
    return anims != nullptr ? anims->GetAnim(animation) : nullptr;
}
} // namespace

int32_t CCombat::GetStyleMoveEffectRow(int32_t animation, int32_t style) const
{
    const CStyleAnim* anim = CombatStyleAnim(m_pStyles.get(), animation, style);
    // The fallback is -1 and not 0, because 0 is itself a row number.
    return anim != nullptr ? anim->m_nEffectRow : -1;
}

int32_t CCombat::GetStyleMoveFlag(int32_t animation, int32_t style) const
{
    const CStyleAnim* anim = CombatStyleAnim(m_pStyles.get(), animation, style);
    return anim != nullptr ? anim->m_bEffectFlag : 0;
}

float CCombat::GetStyleMoveDuration(int32_t animation, int32_t style) const
{
    const CStyleAnim* anim = CombatStyleAnim(m_pStyles.get(), animation, style);
    return anim != nullptr ? anim->m_fEffectDuration : 0.0f;
}

int32_t CCombat::GetStyleMoveEffectValue(int32_t animation, int32_t style) const
{
    const CStyleAnim* anim = CombatStyleAnim(m_pStyles.get(), animation, style);
    return anim != nullptr ? anim->m_nEffectParameter : 0;
}

void CCombat::AcquireStyleRecord(int32_t style)
{
    // Does nothing before Initialize or after Shutdown, when there is no styles part to hold the
    // count.
    if (m_pStyles)
        m_pStyles->AcquireStyleRecord(style);
}
