#include "creatures/creature.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "gui/floaty.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/aimaster.h"
#include "objects/objectstorage.h"
#include "script/scriptevent.h"
#include "world/area.h"

namespace
{
// Index of a main channel in the creature's small tables; -1 for any other channel.
int ChannelIndex(int channel)
{
    if (channel == CCreature::kBodyChannel)
        return 0;
    if (channel == CCreature::kHeadChannel)
        return 1;
    return -1;
}

// Event ids the creature handles itself.
constexpr int32_t kEventDestroy = 3;
} // namespace

CCreature::CCreature()
{
    BindParts();
}

CCreature::CCreature(uint32_t objectId) : CCreature()
{
    CCreature::SetObjectId(objectId);
}

CCreature::~CCreature()
{
    CCreature::Remove();
}

void CCreature::Remove()
{
    CGameObject::Remove();
}

void CCreature::Init()
{
    CGameObject::Init();
    // Creatures start targetable.
    m_nFlags &= ~OBJECT_FLAG_UNTARGETABLE;
    ResetCreatureState();
}

void CCreature::ResetCreatureState()
{
    m_Statuses.RemoveAll(0);
    m_TimedStatuses.RemoveAll(0);
    m_nCurrentHealth = kUnsetHealth;
    m_fChi = kUnsetChi;
    m_nBody = 0;
    m_nMind = 0;
    m_nSpirit = 0;
    m_nAppearanceOverride = kNoAppearanceOverride;
    m_nAreaIndex = 0;
    m_fFocusPoints = 0.0f;
    m_fFocusTimeFactor = 1.0f;
    m_bInCombat = 0;
    m_bCombatAI = 0;
    SetAnimationSpeed(1.0f);
    m_bHasChannel[0] = m_bHasChannel[1] = true;
    m_fChannelSpeed[0] = m_fChannelSpeed[1] = 1.0f;
    m_Positional.SetPosition(Vector());
    m_Positional.SetPreviousPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    // A reused slot must not carry the last creature's items into a load, which adds to what is there.
    m_Inventory.ClearStacks();
    m_bMoving = 0;
    m_bPlayerInArea = 0;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign();
        pCampaign != nullptr && pCampaign->GetPathFinder())
        pCampaign->GetPathFinder()->ResetRequest(m_PathRequest);
    m_PathRequest = CPathRequest();
    m_nLastAnimation = -1;
    m_fLastAnimationSpeed = 0.0f;
    m_fMovementRate = 1.0f;
    m_fStrafeRate = 0.0f;
}

void CCreature::Update()
{
    m_TimedStatuses.RemoveExpired();
    CGameObject::Update();
}

void CCreature::SetObjectId(uint32_t objectId)
{
    CGameObject::SetObjectId(objectId);
    m_nAreaIndex = objectId == OBJECT_INVALID ? 0 : CObjectId::GetAreaIndex(objectId);
}

void CCreature::Activate()
{
    CGameObject::Activate();
    // Effects read with a saved game take hold now that the creature is active.
    m_Effects.ApplyPendingEffects();
}

void CCreature::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
}

void CCreature::SetPosition(const Vector& position, int32_t onGround)
{
    if (onGround != 0)
        m_Positional.SetPositionOnGround(position, GetArea());
    else
        m_Positional.SetPosition(position);
}

void CCreature::EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t /*dueDay*/,
                             uint32_t /*dueTime*/)
{
    CArea* pArea = GetArea();
    if (pArea != nullptr && pArea == GameObjectServices::GetActiveArea())
    {
        if (eventId == AI_EVENT_RUN_SCRIPT)
            RunDeferredScriptEvent(payload);
        else if (eventId == AI_EVENT_SCRIPT_EVENT)
        {
            if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CCreature::EventHandler"))
            {
                HandleScriptEvent(*pEvent, callerId);
                delete pEvent;
            }
        }
        else if (eventId == kEventDestroy)
        {
            Deactivate(0);
            if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
                pStorage->DeleteObject(m_nObjectId);
        }
    }
    // Queued actions and model changes join with the AI part and the model binding; the payload is
    // consumed here in every case.
    payload.Free();
}

void CCreature::HandleScriptEvent(const CScriptEvent& event, uint32_t callerId)
{
    // Conversations, death, the dead body, clicks within reach and conversation hand-overs go with the
    // creature's conversation and death handling; the events below run the script of their slot.
    const bool player = AsPlayerCreature() != nullptr;
    switch (event.m_nType)
    {
    case SCRIPT_EVENT_TYPE_PERCEPTION:
        if (!player)
            RunScriptSlot(SCRIPT_EVENT_ON_PERCEPTION);
        break;
    case SCRIPT_EVENT_TYPE_PERCEPTION_VANISHED:
        if (!player)
            RunScriptSlot(SCRIPT_EVENT_ON_PERCEPTION_VANISHED);
        break;
    case SCRIPT_EVENT_TYPE_DAMAGED:
        SetLastDamagerId(callerId);
        RunScriptSlot(SCRIPT_EVENT_ON_DAMAGED);
        break;
    case SCRIPT_EVENT_TYPE_SPAWN:
        if (!player)
            RunScriptSlot(SCRIPT_EVENT_ON_SPAWN);
        m_AI.m_bSpawned = 1;
        break;
    case SCRIPT_EVENT_TYPE_USER_DEFINED:
        m_AI.m_nUserDefinedEventNumber = event.GetInteger(0);
        RunScriptSlot(SCRIPT_EVENT_ON_USER_DEFINED);
        break;
    case SCRIPT_EVENT_TYPE_RUN_SCRIPT:
        m_nScriptParam = event.GetInteger(0);
        RunScriptOnSelf(event.GetString(0));
        break;
    case SCRIPT_EVENT_TYPE_BLOCKED:
        if (!player)
        {
            m_nBlockingObjectId = callerId;
            RunScriptSlot(SCRIPT_EVENT_ON_BLOCKED);
        }
        break;
    case SCRIPT_EVENT_TYPE_RUN_NAMED:
        RunScriptOnSelf(event.GetString(0));
        break;
    default:
        break;
    }
}

// ---- Template values ----------------------------------------------------------------------------------------------

int CCreature::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CCreatureBlueprint* pBlueprint = CBlueprint::Acquire<CCreatureBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    // A creature made now (not read from a save) starts at its template's full health and chi.
    if (m_nCurrentHealth == kUnsetHealth)
        m_nCurrentHealth = int32_t(pBlueprint->GetHealthBase());
    if (m_fChi == kUnsetChi)
        m_fChi = float(pBlueprint->GetChiBase());
    return pBlueprint->IsParsed() ? 1 : 0;
}

CQorString CCreature::GetFullName() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetFullName() Static CResObject NULL");
        return CQorString();
    }
    return pBlueprint->GetFullName().GetText(pBlueprint->GetGender());
}

CResRef CCreature::GetConversation() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetConversation() Static CResObject NULL");
        return CResRef();
    }
    return pBlueprint->GetConversation();
}

int32_t CCreature::GetHealthBase() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetHealthBase() Static CResObject NULL");
        return 0;
    }
    return int32_t(pBlueprint->GetHealthBase());
}

int32_t CCreature::GetChiBase() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetChiBase() Static CResObject NULL");
        return 0;
    }
    return int32_t(pBlueprint->GetChiBase());
}

int32_t CCreature::GetFocusBase() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetFocusBase() Static CResObject NULL");
        return 0;
    }
    return int32_t(pBlueprint->GetFocusBase());
}

CQorString CCreature::GetSoundset() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetSoundset() Static CResObject NULL");
        return CQorString();
    }
    return pBlueprint->GetSoundset();
}

const CResRef* CCreature::GetScript(int32_t slot)
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}

int32_t CCreature::GetGender()
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetGender() Static CResObject NULL");
        return 0;
    }
    return pBlueprint->GetGender();
}

// ---- Health, chi, focus, statuses ---------------------------------------------------------------------------------

void CCreature::SetHealth(int32_t value)
{
    const int32_t base = GetHealthBase();
    if (value > base)
        value = base;
    if (value < 0)
        value = 0;
    m_nCurrentHealth = value;
    if (value == 0 && !HasStatus(kStatusDead))
        SetStatus(kStatusDying, 1, -1, 2.0f);
}

void CCreature::SetChi(float value)
{
    if (HasStatus(kStatusChiLocked))
        return;
    const float base = float(GetChiBase());
    if (value > base)
        value = base;
    if (!(value > 0.0f))
        value = 0.0f;
    m_fChi = value;
}

void CCreature::RefillFocus()
{
    m_fFocusPoints = float(GetFocusBase());
}

void CCreature::SetStatus(int status, int on, int parameter, float /*value*/)
{
    if (status < 0 || status >= kStatusCount)
        return;
    const int16_t id = int16_t(status);
    if (on != 0)
    {
        const bool present = parameter == -1 ? m_Statuses.Has(id) : m_Statuses.FindIndexWithValue2(id, parameter) >= 0;
        if (!present)
            m_Statuses.Add(id, -1, parameter, 0);
        return;
    }
    if (CStatusEntry* pEntry = m_Statuses.Find(id))
    {
        if (pEntry->m_nValue != -1)
            RemoveManagedFloaty(uint32_t(pEntry->m_nValue), OBJECT_INVALID);
    }
    if (parameter == -1)
        m_Statuses.Remove(id, 0, 1);
    else
        m_Statuses.RemoveAt(m_Statuses.FindIndexWithValue2(id, parameter), 0);
}

void CCreature::EndStatus17()
{
    // Switching off takes the status's floating text down with it. The script event that tells a
    // fighting creature its block broke joins with the combat AI.
    SetStatus(17, 0, -1, 2.0f);
}

bool CCreature::IsLargeCreature() const
{
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    int32_t large = 0;
    if (pTable == nullptr || !pTable->GetInt(GetAppearanceType(), "LargeCreature", large))
        return false;
    return large != 0;
}

bool CCreature::IsHostileTarget(const CCreature* /*pOther*/) const
{
    return false;
}

bool CCreature::SharesCombatAreaWithObject(uint32_t /*objectId*/) const
{
    return false;
}

bool CCreature::SharesCombatAreaWith(const CCreature* /*pOther*/) const
{
    return false;
}

// ---- Animation speeds ------------------------------------------------------------------------------------------------

bool CCreature::HasAnimationChannel(int channel) const
{
    const int index = ChannelIndex(channel);
    return index >= 0 && m_bHasChannel[index];
}

float CCreature::GetAnimationChannelSpeed(int channel) const
{
    const int index = ChannelIndex(channel);
    return index >= 0 && m_bHasChannel[index] ? m_fChannelSpeed[index] : 1.0f;
}

void CCreature::SetAnimationChannelSpeed(int channel, float speed)
{
    const int index = ChannelIndex(channel);
    if (index >= 0 && m_bHasChannel[index])
        m_fChannelSpeed[index] = speed;
}

void CCreature::SetHasAnimationChannel(int channel, bool has)
{
    const int index = ChannelIndex(channel);
    if (index >= 0)
        m_bHasChannel[index] = has;
}

// ---- Saved state --------------------------------------------------------------------------------------------------------

int CCreature::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_nCurrentHealth = pGFF->ReadFieldInt(pStruct, "CurrentHealth", nullptr, kUnsetHealth);
    if (m_nCurrentHealth < kUnsetHealth)
        m_nCurrentHealth = kUnsetHealth;
    m_fChi = pGFF->ReadFieldFloat(pStruct, "Chi", nullptr, kUnsetChi);
    if (!(m_fChi >= 0.0f))
        m_fChi = kUnsetChi;
    m_fFocusPoints = pGFF->ReadFieldFloat(pStruct, "FocusPoints", nullptr, 0.0f);
    m_nBody = pGFF->ReadFieldInt(pStruct, "Body", nullptr, 0);
    m_nMind = pGFF->ReadFieldInt(pStruct, "Mind", nullptr, 0);
    m_nSpirit = pGFF->ReadFieldInt(pStruct, "Spirit", nullptr, 0);
    m_nAppearanceOverride = pGFF->ReadFieldInt(pStruct, "Appearance", nullptr, kNoAppearanceOverride);

    if (m_Statuses.Load(pGFF, pStruct, "StatusList", 0) == 0 ||
        m_TimedStatuses.Load(pGFF, pStruct, "TimedStatusList", 1) == 0)
        return 0;
    return 1;
}

int CCreature::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    if (pGFF->WriteIntUnlessDefault(pStruct, m_nCurrentHealth, "CurrentHealth", kUnsetHealth) == 0 ||
        pGFF->WriteFloatUnlessDefault(pStruct, m_fChi, "Chi", kUnsetChi) == 0 ||
        pGFF->WriteFloatUnlessDefault(pStruct, m_fFocusPoints, "FocusPoints", 0.0f) == 0 ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nBody, "Body", 0) == 0 ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nMind, "Mind", 0) == 0 ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nSpirit, "Spirit", 0) == 0 ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nAppearanceOverride, "Appearance", kNoAppearanceOverride) == 0)
        return 0;
    if (m_Statuses.Save(pGFF, pStruct, "StatusList") == 0 ||
        m_TimedStatuses.Save(pGFF, pStruct, "TimedStatusList") == 0)
        return 0;
    return 1;
}
