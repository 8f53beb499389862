// The creature's animation side: its model binding, its animation controller and the gait speeds its
// locomotion animations are chosen by.
#include "creatures/creature.h"

#include "base/2da.h"
#include "combat/rules.h"
#include "creatures/animationsystem.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "models/gob.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "world/projectile.h"

#include <vector>

void CCreature::SetAnimBase(std::unique_ptr<CCreatureAnimBase> pAnimBase)
{
    // The fighter shapes point into the old body model.
    m_pFighterShapes.reset();
    m_pAnimBase = std::move(pAnimBase);
    // Saved part colours belong to the models that went with the old binding.
    m_HeadModelPartIllumination = CPartColours();
    m_BodyModelPartIllumination = CPartColours();
    SetHasAnimationChannel(kBodyChannel, m_pAnimBase != nullptr && m_pAnimBase->HasBody());
    SetHasAnimationChannel(kHeadChannel, m_pAnimBase != nullptr && m_pAnimBase->HasHead());
}

int32_t CCreature::PlayAnimation(int32_t animation, float speed, uint32_t flags, int32_t /*extra*/,
                                 int32_t /*unused*/, float start)
{
    m_nLastAnimation = animation;
    m_fLastAnimationSpeed = speed;
    // A creature without a model (or while its animations are switched off) takes the request as done.
    if (m_pAnimBase == nullptr || m_bEnableOrientationChanges == 0 ||
        GameObjectServices::GetAnimationSystem() == nullptr)
        return 1;
    // A new animation lets go of a held pose.
    m_nFlags &= ~OBJECT_FLAG_HOLD_POSE;
    return m_AnimController.PlayAnimation(animation, speed, flags, start, nullptr);
}

int32_t CCreature::ReturnToIdle(int32_t variation)
{
    if (HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return 0;
    // A fighter's idle is its combat queue's ready stance.
    if (m_bInCombat != 0 && m_pAnimQueue != nullptr)
    {
        m_pAnimQueue->PlayReady(-1.0f);
        return 1;
    }
    uint32_t flags = 0;
    CAnimChannels* body = m_pAnimBase != nullptr ? m_pAnimBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
    const CAnimChannel* first = body != nullptr ? body->Get(0) : nullptr;
    // With a variation, a one-shot that plays finishes first: what was queued behind it goes, and the idle
    // waits for it.
    if (variation != 0 && first != nullptr && (first->m_nFlags & kAnimPlayOnce) != 0)
    {
        body->Play(nullptr, 1.0f, kAnimPlayDropQueued, -1.0f, -1.0f);
        flags |= kAnimPlayQueued;
    }
    return PlayAnimation(kIdleAnimation, 1.0f, flags, 0, 0);
}

int32_t CCreature::PlayMovementAnimation(int32_t kind, uint32_t flags)
{
    if (HasStatus(kStatusDead) || HasStatus(kStatusDying) || (m_nFlags & OBJECT_FLAG_STUNT_MODEL) != 0)
        return 0;
    if (m_bInCombat != 0 && m_pAnimQueue != nullptr && !m_pAnimQueue->CanStartMove())
        return 0;
    CGameObject_AI* pAI = GetAI();
    if (pAI != nullptr)
    {
        const int32_t action = pAI->GetCurrentAction();
        if (action == AI_ACTION_MOVE_TO_POINT || action == AI_ACTION_PLAY_ANIMATION)
            return 0;
    }
    if (m_nTurnAnim != 0xFFFF)
        return 0;
    // A conversation that has ended (or whose owner is gone) no longer claims the creature.
    if (pAI != nullptr && pAI->GetConversationOwner() != kInvalidObjectId)
    {
        CGameObject* pOwner = GameObjectServices::FindObject(pAI->GetConversationOwner());
        CGameObject_AI* pOwnerAI = pOwner != nullptr ? pOwner->GetAI() : nullptr;
        if (pOwnerAI == nullptr || pOwnerAI->GetConversation() == nullptr)
            pAI->SetConversationOwner(kInvalidObjectId);
    }
    if ((m_nFlags & OBJECT_FLAG_HOLD_POSE) != 0)
        return 0;
    return m_AnimController.PlayMovementAnimation(kind, flags);
}

void CCreature::LoadGaitSpeeds()
{
    m_Gaits = CCreatureGaits();
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    if (pTable == nullptr)
        return;
    const int32_t row = GetAppearanceType();
    float value = 0.0f;
    if (pTable->GetFloat(row, "DriveAnimSneak", value) && value > 0.0f)
        m_Gaits.m_fSneak = value;
    if (pTable->GetFloat(row, "DriveAnimWalk", value) && value > 0.0f)
        m_Gaits.m_fWalk = value;
    if (pTable->GetFloat(row, "DriveAnimJog", value) && value > 0.0f)
        m_Gaits.m_fJog = value;
    if (pTable->GetFloat(row, "DriveAnimRun", value) && value > 0.0f)
        m_Gaits.m_fRun = value;
    if (pTable->GetFloat(row, "AnimMoveScale", value) && value > 0.0f)
        m_Gaits.m_fMoveScale = value;
    if (pTable->GetFloat(row, "DRIVEACCL", value) && value > 0.0f)
        m_Gaits.m_fAcceleration = value;
    int32_t spin = 0;
    if (pTable->GetInt(row, "SpinRate", spin) && spin > 0)
        m_Gaits.m_fSpinRate = float(spin);
}

// ---- Illumination --------------------------------------------------------------------------------------------

namespace
{
// Every mesh part of the tree, parent before children.
void CollectMeshParts(Part* part, std::vector<MeshPart*>& out)
{
    if (part == nullptr)
        return;
    if (MeshPart* mesh = part->AsMeshPart())
        out.push_back(mesh);
    for (Part* child : part->m_apChildren)
        CollectMeshParts(child, out);
}

std::vector<MeshPart*> MeshPartsOf(Gob* model)
{
    std::vector<MeshPart*> parts;
    if (model != nullptr)
        CollectMeshParts(model->FindPart("root"), parts);
    return parts;
}

void LightModel(Gob* model, const Vector& colour, CCreature::CPartColours& saved)
{
    saved = CCreature::CPartColours();
    if (model == nullptr)
        return;
    const std::vector<MeshPart*> parts = MeshPartsOf(model);
    saved.m_pModel = model;
    saved.m_aColours.reserve(parts.size());
    for (MeshPart* mesh : parts)
    {
        saved.m_aColours.push_back(mesh->m_vSelfIllumColor);
        mesh->m_vSelfIllumColor = colour;
    }
}

void RestoreModel(Gob* model, CCreature::CPartColours& saved)
{
    // Colours go back only to the model they were taken from, and only while its parts still match.
    if (model != nullptr && model == saved.m_pModel)
    {
        const std::vector<MeshPart*> parts = MeshPartsOf(model);
        if (parts.size() == saved.m_aColours.size())
            for (size_t i = 0; i < parts.size(); ++i)
                parts[i]->m_vSelfIllumColor = saved.m_aColours[i];
    }
    saved = CCreature::CPartColours();
}
} // namespace

void CCreature::IlluminationClear()
{
    CAnimBase* base = GetAnimBase();
    RestoreModel(base != nullptr ? base->GetModel(CANIMBASE_CREATURE_HEAD) : nullptr, m_HeadModelPartIllumination);
    RestoreModel(base != nullptr ? base->GetModel(CANIMBASE_CREATURE_BODY) : nullptr, m_BodyModelPartIllumination);
    m_fIlluminationDuration = 0.0f;
}

void CCreature::IlluminationSet(const Vector& colour, float seconds)
{
    IlluminationClear();
    if (!(seconds > 0.0f))
    {
        m_fIlluminationDuration = 0.0f;
        m_vIllumination = Vector();
        return;
    }
    if (CAnimBase* base = GetAnimBase())
    {
        LightModel(base->GetModel(CANIMBASE_CREATURE_HEAD), colour, m_HeadModelPartIllumination);
        LightModel(base->GetModel(CANIMBASE_CREATURE_BODY), colour, m_BodyModelPartIllumination);
    }
    m_fIlluminationDuration = seconds;
    m_vIllumination = colour;
}

// ---- Animation modifiers and speed ---------------------------------------------------------------------------

namespace
{
constexpr int32_t kExtraAnimModTable = 163;
constexpr int32_t kModBadlyHurt = 0x100;
constexpr int32_t kModStatus36 = 0x800;
constexpr int32_t kModKeepsRunning = 0x4;
constexpr int kStatusModFlag = 36;
// Below this share of its health base a creature moves as badly hurt.
constexpr float kBadlyHurtShare = 0.3f;
// A run counts as kept up within this many seconds of the last running animation, once it has lasted
// the creature's (or the player's shorter) time.
constexpr float kRunGapSeconds = 0.2f;
constexpr float kRunLongSeconds = 2.0f;
constexpr float kPlayerRunLongSeconds = 0.4f;
} // namespace

int32_t CCreature::GetAnimationModFlags() const
{
    const CCreatureAppearance* appearance = FindAppearance();
    int32_t flags = (appearance != nullptr ? appearance->m_nAnimModBase : 0) | m_nAnimModFlags;
    // A creature whose health was never set (or that has no blueprint to give a base) is not hurt.
    if (m_fHealth >= 0.0f && (m_bHealthBaseOver != 0 || m_pStaticCResObject != nullptr))
    {
        const int32_t base = GetHealthBase();
        if (base > 0 && float(GetHealth()) / float(base) < kBadlyHurtShare)
            flags |= kModBadlyHurt;
    }
    if (HasStatus(kStatusModFlag))
        flags |= kModStatus36;
    const float longRun = IsPlayer() ? kPlayerRunLongSeconds : kRunLongSeconds;
    if (m_fRunTimer < kRunGapSeconds && m_fRunTimeAccum > longRun)
        flags |= kModKeepsRunning;
    return flags;
}

int32_t CCreature::GetBlockedAnimationGroups() const
{
    const CCreatureAppearance* appearance = FindAppearance();
    return (appearance != nullptr ? appearance->m_nBlockedGroups : 0) ^ m_nBlockedGroupsAdjust;
}

void CCreature::ApplyExtraAnimationMods()
{
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kExtraAnimModTable) : nullptr;
    if (table == nullptr)
        return;
    int32_t value = 0;
    if (table->GetInt(m_nPauseType, "MoreModFlags", value))
        m_nAnimModFlags |= value;
    const int32_t base = GetAppearance().m_nBlockedGroups;
    int32_t more = 0;
    int32_t less = 0;
    table->GetInt(m_nPauseType, "MoreGroupsBlocked", more);
    table->GetInt(m_nPauseType, "LessGroupsBlocked", less);
    m_nBlockedGroupsAdjust = (more & ~base) ^ (less & base);
}

void CCreature::MultiplyAnimationSpeed(float factor)
{
    m_fAnimationSpeed *= factor;
    m_dAnimationSpeed *= double(factor);
    CAnimBase* base = GetAnimBase();
    if (base == nullptr)
        return;
    Gob* body = base->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* head = base->GetModel(CANIMBASE_CREATURE_HEAD);
    // The models' time scale (a frozen or slowed area scales them) multiplies what they are given, so the
    // factor is divided by it to come out as asked.
    const float divisor = body != nullptr ? body->GetTimeScale() : head != nullptr ? head->GetTimeScale() : 1.0f;
    if (!(divisor > 0.0f))
        return;
    for (Gob* model : {body, head})
        if (model != nullptr)
            model->SetSpeed(m_fAnimationSpeed / divisor);
}

void CCreature::SetModelsFlag(uint32_t flag)
{
    CAnimBase* base = GetAnimBase();
    if (base == nullptr)
        return;
    // The models' flag 1 keeps them animating however far they are from the camera; 0 lets them drop to
    // the distance rule again.
    for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
        if (Gob* model = base->GetModel(slot))
            model->SetFlag1(flag != 0);
}

void CCreature::MultiplyOwnedProjectileSpeed(float factor)
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    if (storage == nullptr)
        return;
    const uint32_t slots = storage->GetSlotCount(kObjectTypeProjectile);
    for (uint32_t index = 0; index < slots; ++index)
    {
        CGameObject* object = storage->GetLiveObjectAt(kObjectTypeProjectile, index);
        CProjectile* projectile = object != nullptr ? object->AsProjectile() : nullptr;
        if (projectile == nullptr || projectile->m_idShooter != GetObjectId())
            continue;
        projectile->m_fSpeedMultiplier *= factor;
        CAnimBase* binding = projectile->GetAnimBase();
        if (Gob* model = binding != nullptr ? binding->GetModel(CANIMBASE_CREATURE_BODY) : nullptr)
            model->SetSpeed(projectile->m_fSpeedMultiplier);
    }
}
