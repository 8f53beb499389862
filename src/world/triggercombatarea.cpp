#include "world/triggercombatarea.h"

#include "base/resgff.h"
#include "creatures/creature.h"
#include "objects/gameobjectservices.h"
#include "creatures/playercreature.h"

void CTriggerCombatArea::Load(CResGFF& gff, CResStruct& trigger, int32_t tableValue)
{
    m_nStartRequest = gff.ReadFieldByte(&trigger, "CombatActive", nullptr, 0);
    m_nCombatMusicState = gff.ReadFieldInt(&trigger, "CombatMusicState", nullptr, 0);
    m_Rewards.m_nRewardXP = gff.ReadFieldInt(&trigger, "RRewardXP", nullptr, 0);
    m_Rewards.m_nRewardSilver = gff.ReadFieldInt(&trigger, "RRewardSilver", nullptr, 0);
    m_Rewards.m_nRewardTreasure = gff.ReadFieldInt(&trigger, "RRewardTreasure", nullptr, 0);
    m_Rewards.m_sRewardPUpClass = gff.ReadFieldString(&trigger, "RRewardPUpClass", nullptr, CQorString());
    m_Rewards.m_nRewardPUpChance = gff.ReadFieldInt(&trigger, "RRewardPUpChance", nullptr, 0);
    m_Rewards.m_nRewardWeight = gff.ReadFieldInt(&trigger, "RRewardWeight", nullptr, 0);
    m_Rewards.m_bRewardRefresh = gff.ReadFieldInt(&trigger, "RRewardRefresh", nullptr, 1);
    m_Rewards.m_nRewardWOver = gff.ReadFieldInt(&trigger, "RRewardWOver", nullptr, 0);
    m_Rewards.m_bRewardActive = gff.ReadFieldInt(&trigger, "RRewardActive", nullptr, 1);
    m_fInitialCameraAngle = gff.ReadFieldFloat(&trigger, "InitialCamAngle", nullptr, kDefaultCameraAngle);
    m_nTableValue = tableValue;
}

void CTriggerCombatArea::Save(CResGFF& gff, CResStruct& trigger) const
{
    gff.WriteFieldByte(&trigger, 1, "CombatArea");
    // A running area is saved as active, so it switches on again after loading.
    const int32_t active = m_nStartRequest != 0 ? m_nStartRequest : m_bOn;
    if (active != 0)
        gff.WriteFieldByte(&trigger, uint8_t(active), "CombatActive");
    gff.WriteFieldInt(&trigger, m_nCombatMusicState, "CombatMusicState");
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardXP, "RRewardXP", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardSilver, "RRewardSilver", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardTreasure, "RRewardTreasure", 0);
    if (!m_Rewards.m_sRewardPUpClass.IsEmpty())
        gff.WriteFieldString(&trigger, m_Rewards.m_sRewardPUpClass, "RRewardPUpClass");
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardPUpChance, "RRewardPUpChance", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardWeight, "RRewardWeight", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_bRewardRefresh, "RRewardRefresh", 1);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_nRewardWOver, "RRewardWOver", 0);
    gff.WriteIntUnlessDefault(&trigger, m_Rewards.m_bRewardActive, "RRewardActive", 1);
    // The angle is written as it is: cutting it to a whole number of 0..255 degrees would turn 300.5 into 44.
    gff.WriteFloatUnlessDefault(&trigger, m_fInitialCameraAngle, "InitialCamAngle", kDefaultCameraAngle);
}

void CTriggerCombatArea::ApplyStartRequest()
{
    if (m_nStartRequest == 0)
        return;
    m_nStartRequest = 0;
    SetCombatState(1);
}

void CTriggerCombatArea::SetCombatState(int32_t state)
{
    const bool wasArmed = m_bArmed != 0;
    m_bOn = state == 1 ? 1 : 0;
    m_bArmed = state == 2 ? 1 : 0;
    if (m_bOn == 0 && wasArmed && m_bArmed == 0)
        m_bLeaveAllowed = 1;
}

void CTriggerCombatArea::SetLeaveAllowed(int32_t allowed)
{
    m_bLeaveAllowed = allowed != 0 && m_bArmed == 0 ? 1 : 0;
}

void CTriggerCombatArea::AddParticipant(uint32_t objectId)
{
    if (!IsParticipant(objectId))
        m_aParticipants.Add(objectId);
}

void CTriggerCombatArea::RemoveParticipant(uint32_t objectId)
{
    const int32_t index = m_aParticipants.IndexOf(objectId);
    if (index >= 0)
        m_aParticipants.RemoveAt(index);
}

bool CTriggerCombatArea::IsParticipant(uint32_t objectId) const
{
    return m_aParticipants.IndexOf(objectId) >= 0;
}

bool CTriggerCombatArea::HasHostileParticipants() const
{
    const int32_t count = m_aParticipants.GetCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CGameObject* first = GameObjectServices::FindObject(m_aParticipants[i]);
        CCreature* a = first != nullptr ? first->AsCreature() : nullptr;
        if (a == nullptr)
            continue;
        for (int32_t j = i + 1; j < count; ++j)
        {
            CGameObject* second = GameObjectServices::FindObject(m_aParticipants[j]);
            CCreature* b = second != nullptr ? second->AsCreature() : nullptr;
            if (b != nullptr && a->ClassifyTarget(b, 0) == CCreature::kRelationHostile)
                return true;
        }
    }
    return false;
}

void CTriggerCombatArea::StartCombat()
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const bool playerTakesPart = player != nullptr && IsParticipant(player->GetObjectId());
    // A copy: entering combat may change who takes part.
    const CQorArrayList<uint32_t> participants = m_aParticipants;
    for (const uint32_t id : participants)
    {
        CGameObject* object = GameObjectServices::FindObject(id);
        if (CCreature* creature = object != nullptr ? object->AsCreature() : nullptr)
        {
            creature->EnterCombat();
            creature->SetModelsFlag(playerTakesPart ? 0u : 1u);
        }
    }
    if (m_bFighting != 0)
        return;
    m_bFighting = 1;
    m_bLeaveAllowed = 0;
}
