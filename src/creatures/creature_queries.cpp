// Small creature queries the AI actions, combat, effects and scripts call: status parameters, meters, the
// alignment meter, the hit-reaction choice, fights the player takes no part in, factions and the values
// scripts set for the combat AI.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/geometry.h"
#include "combat/rules.h"
#include "combat/crusteffect.h"
#include "combat/styletable.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "script/scriptevent.h"
#include "world/area.h"
#include "world/trigger.h"

#include <algorithm>

namespace
{
constexpr int kStatusChiCharged = 23;
// The script event a creature whose chi ran out hears: kind 11 with the integer 1022.
constexpr uint16_t kScriptEventChiOut = 11;
constexpr int32_t kChiOutValue = 1022;
// Factions 0..8 exist; 5 is the neutral one.
constexpr int32_t kLastFaction = 8;
constexpr int32_t kMaxAggressiveness = 9;
// Minigame weapons: items of category 7, whose weapon is data column 2 of the item table; 12 is the
// weapon a creature without one flies.
constexpr int32_t kItemTable = 12;
constexpr uint8_t kItemCategoryMinigameWeapon = 7;
constexpr int32_t kMinigameWeaponColumn = 2;
constexpr int32_t kDefaultMinigameWeapon = 12;
// Objects flagged so do not hold their place against others standing there.
constexpr uint32_t kObjectFlagPassable = 0x40;
// Two creatures stand on one point while their centres are closer than their radii less this (squared).
constexpr float kStandClearance = 0.2f;
constexpr int kStatusAlignmentChanged = 80;
constexpr int kStatusAlignmentDown = 82;
constexpr int kStatusAlignmentUp = 83;
// A hit of at least this share of the health base is a heavy one.
constexpr float kHeavyHitShare = 0.2f;
} // namespace

int32_t CCreature::GetStatusParam(int status) const
{
    if (status < 0 || status >= kStatusCount)
        return -1;
    const CStatusEntry* pEntry = m_Statuses.Find(int16_t(status));
    return pEntry != nullptr ? pEntry->m_nValue2 : -1;
}

int32_t CCreature::GetStatValue(int32_t meter) const
{
    switch (meter)
    {
    case 0:
        return GetHealth();
    case 1:
        return int32_t(GetChi());
    case 2:
        return int32_t(m_FocusMeter.GetCurrent());
    case 3:
        return int32_t(m_fDrunk);
    default:
        return 0;
    }
}

void CCreature::SetAlignment(int32_t value)
{
    if (value == m_nAlignment)
        return;
    if (IsPlayer())
        SetStatus(value > m_nAlignment ? kStatusAlignmentUp : kStatusAlignmentDown, 1, -1, 2.0f);
    SetStatus(kStatusAlignmentChanged, 1, -1, 2.0f);
    m_nAlignment = std::clamp(value, 0, 255);
}

void CCreature::GetHitReaction(float damage, int32_t type, int32_t source, int32_t& kind, int32_t& animation)
{
    if (HasStatus(kStatusBlocking) && damage == 0.0f)
    {
        // A guard held in its second stance (74) answers with its own block; a duel seen in focus mode with
        // the variant of either.
        kind = 13;
        const bool secondStance = m_pAnimQueue != nullptr && m_pAnimQueue->GetCurrentAnimation() == 74;
        const IApplication* pApp = GameObjectServices::GetApplication();
        const uint32_t focusId = pApp != nullptr ? pApp->GetFocusCreatureId() : kInvalidObjectId;
        CGameObject* pFocus = focusId != kInvalidObjectId && focusId != GetObjectId()
                                  ? GameObjectServices::FindObject(focusId)
                                  : nullptr;
        const bool focusOnOther = pFocus != nullptr && pFocus->AsCreature() != nullptr;
        animation = secondStance ? (focusOnOther ? 76 : 75) : (focusOnOther ? 73 : 72);
        return;
    }
    kind = 1;
    // A creature without a health base takes every hit as a heavy one rather than dividing by zero.
    const int32_t base = GetHealthBase();
    const bool heavy = base > 0 ? damage / float(base) >= kHeavyHitShare : damage > 0.0f;
    switch (type)
    {
    case 0:
        animation = heavy ? 16 : 14;
        break;
    case 1:
        animation = heavy ? 20 : 18;
        break;
    case 2:
        animation = heavy ? 24 : 22;
        break;
    case 3:
        animation = heavy ? 28 : 26;
        break;
    case 4:
    case 6:
        animation = 158;
        break;
    case 5:
        animation = 158;
        kind = 0;
        if (m_pCombatReaction != nullptr)
            m_pCombatReaction->m_bArrived = false;
        break;
    case 7:
        animation = 162;
        kind = 0;
        if (m_pCombatReaction != nullptr)
            m_pCombatReaction->m_bArrived = false;
        break;
    case 8:
        animation = source != 0 ? (heavy ? 6 : 4) : 12;
        break;
    case 9:
        animation = source == 1 ? (heavy ? 2 : 0) : 12;
        break;
    case 10:
        animation = source != 0 ? (heavy ? 2 : 0) : 10;
        break;
    default:
        animation = 0;
        break;
    }
}

// ---- Meters

bool CCreature::IsInFlaggedCombatArea() const
{
    // A fight the player takes no part in: its participants' meters and lives are the script's to keep.
    return m_TriggerIds.FindFlaggedCombatArea(1);
}

void CCreature::SetChi(float value, int32_t force)
{
    if ((force == 0 && IsInFlaggedCombatArea()) || HasStatus(kStatusChiLocked))
        return;
    const float before = GetChi();
    const float base = float(GetChiBase());
    if (value > base)
        value = base;
    if (!(value > 0.0f))
        value = 0.0f;
    m_fChi = value;
    if (m_fChiPowerUpAmount > value)
        m_fChiPowerUpAmount = value;
    if (value == 0.0f && before > 0.0f)
    {
        // The creature's scripts hear that its chi ran out.
        CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        if (pMaster == nullptr)
            return;
        auto* pEvent = new CScriptEvent;
        pEvent->m_nType = kScriptEventChiOut;
        pEvent->SetInteger(0, kChiOutValue);
        CAIVariantData payload;
        payload.SetScriptEvent(pEvent);
        pMaster->AddEvent(0, 0, GetObjectId(), GetObjectId(), AI_EVENT_SCRIPT_EVENT, payload);
    }
}

void CCreature::SetDrunk(float value)
{
    if (IsInFlaggedCombatArea())
        return;
    if (m_bDrunkBaseOver != 0 || GetStaticCResObject() != nullptr)
        value = std::min(value, float(GetDrunkBase()));
    m_fDrunk = value;
}

void CCreature::EndChiPowerUp(int32_t stage)
{
    m_nChargeStage = stage;
    if (m_bChiCrustShown != 0)
    {
        if (CCrustEffect* pCrust = CCrustEffect::Find(GetObjectId(), GetAlignmentCrustRow()))
            CCrustEffect::End(pCrust);
        m_bChiCrustShown = 0;
    }
    m_fChiPowerUpAmount = 0.0f;
    m_nChiPowerUpFrames = 0;
    if (HasStatus(kStatusChiCharged))
        SetStatus(kStatusChiCharged, 0, -1, 2.0f);
    else if (HasStatus(kStatusChiPowerUp))
        SetStatus(kStatusChiPowerUp, 0, -1, 2.0f);
}

void CCreature::StartChiPowerUp()
{
    // A power-up already under way keeps what it has gathered; only its sound plays again.
    if (!HasStatus(kStatusChiPowerUp))
    {
        m_fChiPowerUpAmount = 0.0f;
        m_nChiPowerUpFrames = 0;
        SetStatus(kStatusChiPowerUp, 1, -1, 2.0f);
    }
    m_SoundSource.PlayOneShotCue("CHIPowerUp", 0);
}

void CCreature::StopChiPowerUp()
{
    SetStatus(kStatusChiPowerUp, 0, -1, 2.0f);
}

// ---- Places, factions and the combat AI's switches

bool CCreature::HasMovedFromMark() const
{
    return const_cast<CCreature*>(this)->GetPosition() != m_vLastPosition;
}

bool CCreature::IsNeutralFaction() const
{
    const int32_t faction = const_cast<CCreature*>(this)->m_AI.GetFaction();
    return faction == kNeutralFaction || faction < 0 || faction > kLastFaction;
}

bool CCreature::IsActiveHenchman() const
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr)
        return false;
    uint32_t henchmanId = OBJECT_INVALID;
    pPlayer->GetActiveHenchmanId(&henchmanId);
    return henchmanId != OBJECT_INVALID && henchmanId == GetObjectId();
}

bool CCreature::IsDeathPrevented(int32_t checkMinimum) const
{
    if (IsInFlaggedCombatArea() || (m_nFlags & OBJECT_FLAG_PLOT) != 0 ||
        (m_nCombatAIFlags & kCombatAIKeepAlive) != 0)
        return true;
    if (checkMinimum != 0 && float(m_nMinimumHealth) >= m_fHealth)
        return true;
    // The player and its companion live on only while the camera holds a scene for them; the camera
    // behaviours carry no hold yet.
    return false;
}

void CCreature::SetAggressiveness(int32_t value)
{
    m_nAggressiveness = int16_t(std::min(value, kMaxAggressiveness));
}

void CCreature::SetCombatTemplate(int32_t row)
{
    if (uint16_t(row) != m_nCombatTemplate)
    {
        m_nCombatTemplate = uint16_t(row);
        m_bCombatAIChanged = 1;
    }
}

float CCreature::GetScriptCombatValue(int32_t index) const
{
    return index >= 0 && index < kScriptCombatValues ? m_afScriptCombatValues[index] : 0.0f;
}

void CCreature::SetScriptCombatValues(float a, float b, float c, float d, float e, float f)
{
    const float values[kScriptCombatValues] = {a, b, c, d, e, f};
    std::copy(values, values + kScriptCombatValues, m_afScriptCombatValues);
}

void CCreature::SetPlotGiver(int32_t flag)
{
    m_bPlotGiver = flag;
    // A plot giver's models follow the distance rule; every other creature keeps animating.
    SetModelsFlag(flag == 0 ? 1u : 0u);
}

int32_t CCreature::ClassifyTarget(const CCreature* pCandidate, int32_t checkAreas) const
{
    return m_Targeting.ClassifyTarget(pCandidate, checkAreas);
}

bool CCreature::IsHostileTarget(const CCreature* pOther) const
{
    if (pOther == nullptr)
        return false;
    auto* self = const_cast<CCreature*>(this);
    auto* other = const_cast<CCreature*>(pOther);
    // A paralysed creature (status 1) rates nobody a target.
    if (!self->IsActive() || !other->IsActive() || HasStatus(kStatusDead) || HasStatus(kStatusDying) ||
        HasStatus(1) ||
        other->HasStatus(kStatusDead) || other->HasStatus(kStatusDying) || m_bInCombat == 0 ||
        other->m_bInCombat == 0)
        return false;
    return ClassifyTarget(pOther, 1) == kRelationHostile;
}

void CCreature::SetTravelGiver(int32_t flag)
{
    m_bTravelGiver = flag;
}

void CCreature::ResetAppearanceType()
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint != nullptr)
        SetAppearanceOverride(pBlueprint->GetAppearance());
}

bool CCreature::StandsOn(CCreature* pOther, const Vector& point) const
{
    const Vector d = pOther->GetPosition() - point;
    const float reach = pOther->GetPersonalRadius() + m_fPersonalRadius;
    return d.x * d.x + d.y * d.y + d.z * d.z <= reach * reach - kStandClearance;
}

bool CCreature::HoldsItsPlace(CCreature* pOther, int32_t checkFlag) const
{
    const bool passable = (pOther->GetFlags() & kObjectFlagPassable) != 0;
    if (checkFlag != 0 && !passable)
        return true;
    if (passable)
        return false;
    // A creature on its way elsewhere (jumping or walking to a point) gives way.
    const int32_t action = pOther->GetAI()->GetCurrentAction();
    return action != AI_ACTION_JUMP_TO_POINT && action != AI_ACTION_MOVE_TO_POINT;
}

int32_t CCreature::IsPointFree(const Vector& point, int32_t checkFlag, uint32_t ignoreId)
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    const int32_t room = pArea != nullptr ? pArea->GetRoomIndexAtPoint(point) : -1;
    if (room < 0)
        return 0;
    const int32_t slots = pArea->GetStaticCreatureCount() + pArea->GetDynamicCreatureCount();
    for (int32_t i = 0; i < slots; ++i)
    {
        CCreature* pOther = pArea->GetCreatureSlot(i);
        if (pOther == nullptr || pOther == this || !pOther->IsActive() || pOther->IsDead() ||
            pOther->GetObjectId() == ignoreId || pOther->GetRoomIndex() != room)
            continue;
        if (HoldsItsPlace(pOther, checkFlag) && StandsOn(pOther, point))
            return 0;
    }
    // The player lives in its own pool: asked the same, wherever its room.
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (!IsPlayer() && pPlayer != nullptr && pPlayer->IsActive() && !pPlayer->IsDead() &&
        pPlayer->GetObjectId() != ignoreId && HoldsItsPlace(pPlayer, checkFlag) && StandsOn(pPlayer, point))
        return 0;
    return 1;
}

int32_t CCreature::RefreshTriggersAt(const Vector& point, uint32_t areaId)
{
    CGameObject* pObject = GameObjectServices::FindObject(areaId);
    CArea* pArea = pObject != nullptr ? pObject->AsArea() : nullptr;
    if (pArea == nullptr || pArea != GameObjectServices::GetActiveArea())
        return 0;
    CTriggerIdList found;
    GetTriggersAtPoint(point, &found, true);
    if (m_TriggerIds.GetCount() == 0 && found.GetCount() == 0)
        return 0;
    // Placed there outright: the triggers it leaves and enters hear it, none may refuse.
    return UpdateTriggersForMove(point, true) ? 1 : 0;
}

int32_t CCreature::GetMinigameWeapons(int32_t* pWeapons)
{
    std::fill(pWeapons, pWeapons + kMinigameWeaponSlots, -1);
    const C2DA* pItems = g_pRules != nullptr ? g_pRules->GetTable(kItemTable) : nullptr;
    int32_t found = 0;
    for (CInventoryItem* pItem = m_Inventory.GetFirstItem(); pItem != nullptr && found < kMinigameWeaponSlots;
         pItem = m_Inventory.GetNextItem())
    {
        if (pItem->GetCategory() != kItemCategoryMinigameWeapon)
            continue;
        int32_t weapon = 0;
        if (pItems != nullptr)
            pItems->GetIntByIndex(pItem->m_nItemId, kMinigameWeaponColumn, weapon);
        pWeapons[found++] = weapon;
    }
    // Without a weapon of its own the player flies the minigame's standard one.
    if (pWeapons[0] == -1)
        pWeapons[0] = kDefaultMinigameWeapon;
    return found;
}

int32_t CCreature::GetStyleIndex(int32_t styleId) const
{
    return FindKnownStyle(styleId);
}

CStyleDescriptor* CCreature::GetBestStyleOfSchool(int32_t school) const
{
    CStyleDescriptor* pBest = nullptr;
    for (const std::unique_ptr<CStyleDescriptor>& pStyle : m_lstStyles)
    {
        // Disabled entries carry a negative id: they are no longer known.
        if (pStyle == nullptr || !pStyle->IsEnabled() || pStyle->m_nStyleLevel == 0)
            continue;
        if (school != -1)
        {
            if (CStyleTable::Shared().GetSchool(uint32_t(pStyle->m_nStyleId)) != school)
                continue;
        }
        if (pBest == nullptr || pStyle->m_nStyleLevel > pBest->m_nStyleLevel)
            pBest = pStyle.get();
    }
    return pBest;
}
