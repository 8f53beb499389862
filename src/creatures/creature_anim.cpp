// The creature's animation side: its model binding, its animation controller and the gait speeds its
// locomotion animations are chosen by.
#include "creatures/creature.h"

#include "base/2da.h"
#include "combat/rules.h"
#include "creatures/animationsystem.h"
#include "objects/gameobjectservices.h"

void CCreature::SetAnimBase(std::unique_ptr<CCreatureAnimBase> pAnimBase)
{
    m_pAnimBase = std::move(pAnimBase);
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
    return m_AnimController.PlayAnimation(animation, speed, flags, start, nullptr);
}

void CCreature::LoadGaitSpeeds()
{
    m_Gaits = CCreatureGaits();
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    if (pTable == nullptr)
        return;
    const int32_t row = GetAppearanceType();
    float value = 0.0f;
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
