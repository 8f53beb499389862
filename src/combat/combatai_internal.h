// Helpers the three files of the combat AI share (kept out of the unnamed namespace: the sanitizer build
// compiles sources in batches).
#pragma once

#include "base/vectormath.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "objects/gameobjectservices.h"
#include "objects/igameoptions.h"
#include "world/area.h"
#include "world/collisionmesh.h"

#include <cstdint>

class C2DA;

namespace combatai_detail
{
inline constexpr float kRandScale = 0.00003051851f;
inline constexpr int kStatusStunnedA = 6;
inline constexpr int kStatusStunnedB = 7;
inline constexpr int kStatusDying = 8;
inline constexpr int kStatusDead = 9;
inline constexpr int kStatusRunning = 45;
// Walk-mesh material slots of a step: the faces a creature, or the player, cannot walk on.
inline constexpr int32_t kCreatureWalkSlot = 1;
inline constexpr int32_t kPlayerWalkSlot = 4;

inline const C2DA* Table(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

inline int32_t DifficultyLevel()
{
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    return pOptions != nullptr ? pOptions->GetCombatDifficulty() : 1;
}

inline CCreature* FindCreatureById(uint32_t id)
{
    if (id == 0xFFFFFFFFu)
        return nullptr;
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

inline bool IsAttackKind(int32_t kind)
{
    return kind == 11 || kind == 12 || kind == 13 || kind == 17;
}

inline constexpr int kStatusHeld = 1;
inline constexpr int kStatusCrowded = 2;
inline constexpr int kStatusHealing = 5;
inline constexpr int kStatusSwitching = 16;
inline constexpr int kStatusBlocking = 17;
inline constexpr int kStatusNoSwitch = 24;
inline constexpr int kStatusEvading = 27;
inline constexpr int kStatusOpening = 34;
inline constexpr int kStatusTurning = 44;
inline constexpr int kStatusTired = 50;
inline constexpr int kStatusRoaming = 51;
inline constexpr int kStatusThreat = 75;
inline constexpr int32_t kKindBlock = 2;
inline constexpr int32_t kKindAttackEntry = 0;
inline constexpr int32_t kKindEvade = 11;
inline constexpr int32_t kKindHeld = 13;
inline constexpr int32_t kKindPlain = 14;

inline bool IsDown(const CCreature& creature)
{
    return creature.HasStatus(kStatusDead) || creature.HasStatus(kStatusDying);
}

// The threat level (1..3) the target's status 75 shows; 0 for none.
inline int32_t ThreatOf(const CCreature& target)
{
    for (int32_t level = 1; level <= 3; ++level)
        if (target.HasStatusWithParam(kStatusThreat, level))
            return level;
    return 0;
}

inline bool CanEvade(CCreature& creature)
{
    const CCreatureAppearance* pAppearance = creature.FindAppearance();
    return pAppearance != nullptr && pAppearance->m_bEvadeAI != 0;
}

inline float TargetReach(const CCreature& target)
{
    const CCombatAI* pAI = target.FindCombatAI();
    return pAI != nullptr ? pAI->GetAttackReach() : 0.0f;
}

inline Vector Horizontal(const Vector& v)
{
    return Vector(v.x, v.y, 0.0f);
}

inline Vector Normalised(const Vector& v)
{
    const float length = Vector::Length(v);
    return length > 0.0f ? v * (1.0f / length) : Vector();
}

inline constexpr int kStatusReadyOnly = 63;
inline constexpr int32_t kKindBlockEntry = 2;
inline constexpr int32_t kKindPauseEntry = 12;

// The AI's own move action and the actions that may carry its step.
inline constexpr int32_t kActionMoveToPoint = 5;
inline constexpr int32_t kActionCombatMove = 32;
inline constexpr uint16_t kPositionActionId = 65535;

inline float HorizontalDistance(const Vector& a, const Vector& b)
{
    return Vector::Length(Horizontal(a - b));
}

// Walks the creature to the point when a sweep with its personal radius finds the way clear.
inline bool StepWithCollision(CCreature& creature, const Vector& point)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    // Only faces the creature cannot walk on stop the step: the floor it stands on is no obstacle.
    CWalkMeshHitTest walking;
    walking.m_nMaterialIndex = creature.IsPlayer() ? kPlayerWalkSlot : kCreatureWalkSlot;
    if (pArea != nullptr &&
        pArea->HitTest(creature.GetPosition(), point, creature.GetPersonalRadius(), 1.0f, &walking,
                       creature.GetObjectId(), 0) != 1)
        return false;
    return creature.TryMoveTo(point, 1) != 0;
}

inline bool IsEvade(const CCombatAIOrder& order)
{
    return order.m_nKind == CCombatAIOrder::kAnimation && order.m_nParam >= -4 && order.m_nParam <= -1;
}

} // namespace combatai_detail
