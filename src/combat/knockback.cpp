#include "combat/knockback.h"

#include "combat/combatanimqueue.h"
#include "combat/combatcd.h"
#include "combat/crusteffect.h"
#include "combat/pushrecord.h"
#include "combat/styleanimstorage.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "world/area.h"
#include "world/collisionmesh.h"

#include <cmath>

namespace
{
constexpr int kKnockStatusKnockedDown = 7;
constexpr int kKnockStatusHitReaction = 6;
constexpr int kKnockStatusStaggered = 24;
constexpr int kKnockStatusKnockDownsOnly = 33;
// A dot product beyond this (cos 45 degrees) puts a direction into the front or back class.
constexpr float kKnockClassCosine = 0.7071067811865f;
// A source pushes from this far behind where it stands.
constexpr float kKnockSourceSetBack = 0.1f;
// Large targets slide at most this far, and no slide is slower than the least speed (outside cutscenes).
constexpr float kKnockLargeSlide = 1.0f;
constexpr float kKnockLeastSpeed = 1.0f;
constexpr float kKnockLargeRadius = 1.0f;
constexpr int32_t kKnockNotLargeAppearance = 55;
// The walk material slots the slide sweeps with, the same ones the player's and everyone else's own steps use:
// only faces the mover cannot walk stop it, never the floor it slides over.
constexpr int32_t kKnockPlayerTest = 4;
constexpr int32_t kKnockCreatureTest = 1;
// A chain of follow-up animations longer than this is taken as a loop in the data.
constexpr int32_t kKnockMaxFollowUps = 16;
constexpr float kKnockLeastLength = 0.00000001f;

// Class → (animation, kind) when the knock names no animation; the last row for anything else.
struct KnockClassReaction
{
    int32_t anim;
    int32_t kind;
};
constexpr KnockClassReaction kKnockClassReactions[5] = {
    {34, CKnockback::kKindFaceUp}, {41, CKnockback::kKindFaceDown}, {37, CKnockback::kKindFaceUp},
    {39, CKnockback::kKindFaceUp}, {32, CKnockback::kKindFaceUp}};

Vector KnockFlatten(Vector v)
{
    v.z = 0.0f;
    const float length = Vector::Length(v);
    return length > 0.0f ? v * (1.0f / length) : v;
}

bool KnockIsZero(const Vector& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

Gob* KnockBody(CCreature& creature)
{
    CAnimBase* pBase = creature.GetAnimBase();
    return pBase != nullptr ? pBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// The reaction entry the queue plays for the knock: the current style at level 1, continuing what went before.
CAnimQueueEntry KnockEntry(CCreature& creature, int32_t anim, int32_t kind)
{
    CAnimQueueEntry entry;
    entry.m_nAnimation = anim;
    entry.m_nKind = kind;
    entry.m_nStyle = creature.GetCurrentStyleId();
    entry.m_nStyleLevel = 1;
    entry.m_bKeep = 1;
    return entry;
}

// The queue's side of a knock: the current entry is cut short, then the reaction entry is queued.
void KnockInterrupt(CCombatAnimQueue& queue)
{
    queue.Interrupt(1, 0);
}

void KnockQueue(CCombatAnimQueue& queue, CAnimQueueEntry entry)
{
    queue.QueueEntry(&entry, 0);
}

void KnockQueueHitReaction(CCombatAnimQueue& queue, int32_t anim, int32_t kind)
{
    queue.QueueHitReaction(anim, kind, 0, 0);
}
} // namespace

CKnockback::CKnockback(CCreature* pOwner) : m_pCreature(pOwner) {}

void CKnockback::Reset()
{
    m_nRow = 0;
    m_bActive = 0;
    m_fDistance = 0.0f;
    m_fSpeed = 0.0f;
    m_vStart = Vector();
    m_vTarget = Vector();
    m_vDirection = Vector();
    m_bSlide = 0;
    m_nReactionAnim = -1;
    m_nKind = kKindFaceUp;
    m_nGetUpAnim = -1;
    m_nDirClass = 0;
    m_fAnimLength = 0.0f;
    m_fSavedDistance = 0.0f;
}

Vector CKnockback::GetFacing() const
{
    if (m_pCreature == nullptr || !m_pCreature->HasPositional())
        return Vector{0.0f, 1.0f, 0.0f};
    return m_pCreature->GetOrientation();
}

int32_t CKnockback::ClassifyDirection(const Vector& facing, const Vector& direction)
{
    const float dot = Vector::Dot(facing, direction);
    if (dot > kKnockClassCosine)
        return kClassForwards;
    if (dot < -kKnockClassCosine)
        return kClassBackwards;
    return facing.x * direction.y - facing.y * direction.x < 0.0f ? kClassSideA : kClassSideB;
}

void CKnockback::GetClassReaction(int32_t dirClass, int32_t* pAnim, int32_t* pKind)
{
    const KnockClassReaction& row = kKnockClassReactions[dirClass >= 0 && dirClass < 4 ? dirClass : 4];
    if (pAnim != nullptr)
        *pAnim = row.anim;
    if (pKind != nullptr)
        *pKind = row.kind;
}

void CKnockback::SetDirectionByClass(int32_t dirClass)
{
    const Vector f = GetFacing();
    switch (dirClass)
    {
    case kClassForwards:
        m_vDirection = f;
        break;
    case kClassSideA:
        m_vDirection = Vector{f.y, -f.x, 0.0f};
        break;
    case kClassSideB:
        m_vDirection = Vector{-f.y, f.x, 0.0f};
        break;
    default:
        dirClass = kClassBackwards;
        m_vDirection = Vector{-f.x, -f.y, -f.z};
        break;
    }
    m_nDirClass = dirClass;
    m_vDirection = KnockFlatten(m_vDirection);
}

void CKnockback::ComputeDirection(int32_t request)
{
    static constexpr int32_t kRequestClass[5] = {0, kClassBackwards, kClassForwards, kClassSideB, kClassSideA};
    if (request >= 1 && request <= 4)
    {
        SetDirectionByClass(kRequestClass[request]);
        return;
    }
    if (request != 0)
    {
        m_vDirection = KnockFlatten(m_vDirection);
        return;
    }
    CGameObject* pSource = m_nSource != 0xFFFFFFFFu ? GameObjectServices::FindObject(m_nSource) : nullptr;
    CCreature* pSourceCreature = pSource != nullptr ? pSource->AsCreature() : nullptr;
    const Vector f = GetFacing();
    if (pSourceCreature != nullptr && pSourceCreature != m_pCreature && m_pCreature != nullptr)
    {
        const Vector from = pSourceCreature->GetPosition() - pSourceCreature->GetOrientation() * kKnockSourceSetBack;
        m_vDirection = m_pCreature->GetPosition() - from;
    }
    else
        m_vDirection = Vector{-f.x, -f.y, -f.z};
    m_vDirection = KnockFlatten(m_vDirection);
    m_nDirClass = ClassifyDirection(f, m_vDirection);
}

void CKnockback::ChooseReaction(int32_t request)
{
    ComputeDirection(request);
    GetClassReaction(m_nDirClass, &m_nReactionAnim, &m_nKind);
}

float CKnockback::GetAnimLength() const
{
    float total = 0.0f;
    Gob* pBody = m_pCreature != nullptr ? KnockBody(*m_pCreature) : nullptr;
    const int32_t style = m_pCreature != nullptr ? m_pCreature->GetCurrentStyleId() : -1;
    if (pBody != nullptr)
    {
        auto lengthOf = [&](int32_t anim)
        {
            const CStyleAnim* pAnim = CCombatCD::FindAnim(style, anim);
            float length = 0.0f;
            if (pAnim != nullptr && !pAnim->m_sAnimName.IsEmpty() &&
                !pBody->HasAnimation(pAnim->m_sAnimName.CStr(), &length, nullptr))
                length = 0.0f;
            return length;
        };
        total = lengthOf(m_nReactionAnim);
        // Follow-ups chain through the records; the last one is not waited for. A chain that comes back on
        // itself or runs on too long ends where it is.
        int32_t current = m_nReactionAnim;
        float last = 0.0f;
        bool followed = false;
        for (int32_t step = 0; step < kKnockMaxFollowUps; ++step)
        {
            const CStyleAnim* pAnim = CCombatCD::FindAnim(style, current);
            const int32_t next = pAnim != nullptr ? pAnim->m_nFollowUpAnim : -1;
            if (next < 0 || next == current || next == m_nReactionAnim)
                break;
            last = lengthOf(next);
            total += last;
            followed = true;
            current = next;
        }
        if (followed)
            total -= last;
    }
    return total > 0.0f ? total : kKnockLeastLength;
}

bool CKnockback::IsLargeTarget() const
{
    return m_pCreature != nullptr && m_pCreature->GetPersonalRadius() >= kKnockLargeRadius &&
           m_pCreature->GetAppearanceType() != kKnockNotLargeAppearance;
}

void CKnockback::ComputeSlideTarget()
{
    CCreature& creature = *m_pCreature;
    if (KnockIsZero(m_vDirection))
        SetDirectionByClass(m_nDirClass);
    float distance = m_fDistance;
    if (IsLargeTarget() && m_nReactionAnim != -1 && !GameObjectServices::InCutscene() &&
        distance > kKnockLargeSlide)
        distance = kKnockLargeSlide;
    if (KnockIsZero(m_vTarget))
        m_vTarget = m_vStart + m_vDirection * distance;
    else if (distance < m_fDistance)
    {
        // A given target is brought in to the large target's reach as well.
        Vector toTarget = m_vTarget - m_vStart;
        const float length = Vector::Length(toTarget);
        if (length > distance && length > 0.0f)
            m_vTarget = m_vStart + toTarget * (distance / length);
    }
    CArea* pArea = GameObjectServices::GetActiveArea();
    CCreatureAppearance* pAppearance = creature.FindAppearance();
    if (pArea == nullptr || pAppearance == nullptr)
        return;
    CWalkMeshHitTest tmpl;
    tmpl.m_nMaterialIndex = creature.IsPlayer() ? kKnockPlayerTest : kKnockCreatureTest;
    CWalkMeshHitTest hit;
    const int clear = pArea->HitTest(m_vStart, m_vTarget, creature.GetPersonalRadius(),
                                     pAppearance->GetHeadBoneHeight(), &tmpl, creature.GetObjectId(), 0, &hit);
    if (clear != 1 && !KnockIsZero(hit.m_vHitPoint))
        m_vTarget = hit.m_vHitPoint;
    if (pArea->GetHeightAtPoint(m_vTarget, 1, 0) == kNoGroundHeight)
        m_vTarget = m_vStart;
    creature.m_PathRequest.SetNonSearchDestination(m_vTarget);
}

void CKnockback::Start(int32_t active)
{
    if (m_pCreature == nullptr)
        return;
    CCreature& creature = *m_pCreature;
    if (active == 0)
    {
        m_bActive = 0;
        creature.SetStatus(kKnockStatusKnockedDown, 0, -1, 2.0f);
        creature.SetStatus(kKnockStatusHitReaction, 0, -1, 2.0f);
        if (CCombatCD* pCollision = CCombatCD::GetActive())
            pCollision->ClearAttacker(creature.GetObjectId());
        return;
    }

    // Queueing the knock's own entry may ask the controller to start again (a kind-6 entry while status 7
    // is off); that request is the knock already under way.
    if (m_bStarting)
        return;
    m_bStarting = true;
    StartKnock();
    m_bStarting = false;
}

void CKnockback::StartKnock()
{
    CCreature& creature = *m_pCreature;
    m_bActive = 1;
    m_fAnimLength = 0.0f;
    creature.SetStatus(kKnockStatusKnockedDown, 0, -1, 2.0f);
    creature.SetStatus(kKnockStatusKnockedDown, 1, m_nKind, 2.0f);
    creature.SetStatus(kKnockStatusStaggered, 0, -1, 2.0f);
    creature.GetAI()->ClearAllActions();
    m_fSavedDistance = m_fDistance;
    if (creature.HasPositional())
        m_vStart = creature.GetPosition();

    if (KnockBody(creature) == nullptr)
        return;
    CCombatAnimQueue* pQueue = creature.m_pAnimQueue.get();

    if (m_bSlide == 0)
    {
        if (pQueue != nullptr)
        {
            KnockInterrupt(*pQueue);
            KnockQueue(*pQueue, KnockEntry(creature, m_nReactionAnim, m_nKind));
        }
        creature.StopBlocking(0);
        return;
    }

    ComputeSlideTarget();

    if (m_nReactionAnim != -1)
    {
        if (creature.HasStatus(kKnockStatusKnockDownsOnly))
        {
            creature.SetStatus(kKnockStatusKnockedDown, 0, -1, 2.0f);
            if (pQueue != nullptr)
                KnockQueueHitReaction(*pQueue, m_nReactionAnim,
                                      m_nReactionAnim == kHeavyKnockDownAnim ? kKindKnockDownHeavy : kKindKnockDown);
        }
        else
        {
            if (pQueue != nullptr)
                KnockInterrupt(*pQueue);
            m_fAnimLength = GetAnimLength();
            m_fDistance = Vector::Length(m_vTarget - m_vStart);
            m_fSpeed = m_fDistance / m_fAnimLength;
            if (m_fSpeed < kKnockLeastSpeed && !GameObjectServices::InCutscene())
                m_fSpeed = kKnockLeastSpeed;
            if (pQueue != nullptr)
                KnockQueue(*pQueue, KnockEntry(creature, m_nReactionAnim, m_nKind));
            if (m_nKind == kKindCrusted)
                CCrustEffect::Create(kCrustedRow, creature.GetObjectId(), 1, 1000, 1, 0, 1);
        }
    }

    // The slide itself: the body is carried to the target at the knock's speed. The slide action reads the
    // knock's kind (a fallen creature slides on only for a knock) and its direction from the move record.
    if (CCombatMoveState* pMove = creature.m_pCombatReaction.get())
    {
        pMove->m_nKind = m_nKind;
        pMove->m_nMoveId = -1;
        pMove->m_vDirection = m_vDirection;
        pMove->m_vTarget = m_vTarget;
        pMove->m_fDistance = m_fDistance;
        pMove->m_bArrived = false;
    }
    const float x = m_vTarget.x;
    const float y = m_vTarget.y;
    const float z = m_vTarget.z;
    const float speed = m_fSpeed;
    creature.GetAI()->AddActionToFront(AI_ACTION_COMBAT_MOVE, -1,
                                       {{AI_PARAM_FLOAT, &x}, {AI_PARAM_FLOAT, &y}, {AI_PARAM_FLOAT, &z},
                                        {AI_PARAM_FLOAT, &speed}});
    m_vTarget = Vector();
    creature.StopBlocking(0);
}

// ---- Sinking

void CSinkReaction::Step(CCreature& creature)
{
    Gob* pBody = KnockBody(creature);
    if (pBody == nullptr)
        return;
    creature.SetStatus(kKnockStatusKnockedDown, 0, -1, 2.0f);
    creature.SetStatus(kKnockStatusHitReaction, 0, -1, 2.0f);
    creature.GetAI()->ClearAllActions();

    if (m_nStep == 0)
    {
        // The first step throws the creature clear of where its knock began.
        const CKnockback* pKnock = creature.m_pKnockback.get();
        const Vector from = pKnock != nullptr ? pKnock->m_vStart : creature.GetPosition();
        Vector away = creature.GetPosition() - from;
        const float length = Vector::Length(away);
        away = length > 0.0f ? away * (1.0f / length) : Vector();
        creature.SetPosition(creature.GetPosition() + away * kFirstMove, 1);
        m_nStep = 1;
        m_vPosition = creature.GetPosition();
    }
    else
    {
        m_vPosition.z -= kDepthStep;
        creature.SetPosition(m_vPosition, 0);
        m_fDepth += kDepthStep;
        const float alpha = pBody->GetModelAlpha() - kAlphaStep;
        creature.SetModelAlpha(alpha > 0.0f ? alpha : 0.0f);
    }

    if (m_fDepth >= m_fDepthLimit)
    {
        creature.SetModelAlpha(0.0f);
        if (m_nVisualEffect != 0)
            creature.VisualEffect_Destroy(m_nVisualEffect);
        if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
            pPlayer->SendCombatCameraEvent(0);
        creature.SetStatus(kStatusSinking, 0, -1, 2.0f);
        creature.SetHealth(-2 * creature.GetHealth());
        m_nStep = 0;
    }
}
