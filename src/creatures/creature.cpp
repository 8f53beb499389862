#include "creatures/creature.h"

#include "base/2da.h"
#include "base/resgff.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/combatanimqueue.h"
#include "creatures/creatureappearance.h"
#include "gui/floaty.h"
#include "render/screentext.h"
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

// The effect-definition row of the dying effect a creature gets when its health runs out.
constexpr int32_t kDyingEffectRow = 32;
constexpr uint16_t kDyingEffectType = 21;

} // namespace

CCreature::CCreature() : m_AnimController(this)
{
    BindParts();
    m_Targeting.Reset(this);
    // The path finder asks the request whose it is (its stamps skip the mover; a cutscene placement skips
    // the search).
    m_PathRequest.m_pMover = this;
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
    m_bActivatedInArea = 0;
    // The crusts the creature owns (chi, block, givers, casts) go at once; the markers forget theirs.
    CCrustEffect::DestroyAllForObject(GetObjectId());
    m_pPlotGiverCrust = nullptr;
    m_pTravelGiverCrust = nullptr;
    if (m_nMarkerFloatyId != -1)
        RemoveManagedFloaty(uint32_t(m_nMarkerFloatyId), GetObjectId());
    m_nMarkerFloatyId = -1;
    m_nMarkerState = -1;
    m_bChiCrustShown = 0;
    m_pSinkReaction.reset();
    m_pCombatReaction.reset();
    m_pKnockback.reset();
    RemoveCombatAnimationEvents();
    // The glow's saved colours go with the models; the glow itself ends.
    ReleaseAnimBase();
    m_fIlluminationDuration = 0.0f;
    m_pAppearance.reset();
    m_pAnimState.reset();
    m_pAnimQueue.reset();
    // The cue goes before the sound source that plays it.
    if (m_pVoiceCue != nullptr)
    {
        m_SoundSource.StopCue(m_pVoiceCue.get(), 1);
        m_pVoiceCue.reset();
    }
    // What the slot's next creature must not inherit: the animation speed, meters, fighting state and the
    // combat AI with its switches.
    SetAnimationSpeed(1.0f);
    m_fChiPowerUpAmount = 0.0f;
    m_fHealth = 0.0f;
    m_nAlignment = 127;
    ResetCombatAI();
    m_Statuses.RemoveAll(0);
    m_bInCombat = 0;
    m_bTempStyleActive = 0;
    m_bCombatAISuspended = 0;
    m_bDisableCombatAI = 0;
    m_nCombatCounter = 0;
    m_nAlwaysPacking = 0;
    m_nPickUpCountdown = 0;
    m_fHealAccumHealth = 0.0f;
    m_fHealAccumChi = 0.0f;
    m_Targeting.Reset(this);
    m_bUseDefaultDeath = 1;
    m_bPlotGiver = 0;
    // The models are gone, so the variants are only forgotten (nothing to take them off).
    m_nBodyOverride = 0;
    m_nHeadOverride = 0;
    m_bHenchman = 0;
    m_nHenchmanState = 0;
    m_bHenchmanArrival = 0;
    m_nMaterialOverride = 0;
    m_nCastCrustRow = -1;
    // The fight's leftovers: held reactions, repeats, the pending style, the combat flags and the styles.
    m_nBlockHold = 0;
    m_nHealHold = 0;
    m_nActionHold = 0;
    m_nRepeatCount = 0;
    m_nCombatState = 0;
    m_nCombatFlags = 0;
    m_lstStyles.clear();
    m_lstStyles.shrink_to_fit();
}

void CCreature::ResetCombatAI()
{
    m_nCombatAIFlags = 0;
    m_nCombatAIEffectId = 0;
    m_nCombatAIState = 0;
    m_nCombatAISteps = 0;
    m_bCombatAIChanged = 0;
}

void CCreature::ReleaseAnimBase()
{
    // Listeners live in the body model: deleting it drops them, so only the handles are forgotten.
    SetAnimBase(nullptr);
    for (AnimationEventListener*& handle : m_hCombatEvents)
        handle = nullptr;
    m_bStarEventSet = 0;
    m_pCombatEventModel = nullptr;
    for (AnimationEventListener*& handle : m_hActivateEvents)
        handle = nullptr;
    m_lstWeaponHooks.clear();
}

CCreatureAppearance& CCreature::CreateAppearance(const CResRef& model, int32_t slot)
{
    ReleaseAnimBase();
    m_pAppearance.reset();
    auto pBase = std::make_unique<CCreatureAnimBase>();
    const bool loaded = model.IsValid() && pBase->LoadModel(model, uint8_t(slot)) != 0;
    SetAnimBase(std::move(pBase));
    if (loaded)
        ReturnToIdle(0);
    m_pAppearance.reset(new CCreatureAppearance(m_pAnimBase.get(), GetObjectId()));
    return *m_pAppearance;
}

void CCreature::Init()
{
    CGameObject::Init();
    // Creatures start targetable and free to move.
    m_nFlags &= ~(OBJECT_FLAG_UNTARGETABLE | OBJECT_FLAG_HOLD_POSE);
    ResetCreatureState();
    // The minimum health starts at 0 through its setter, which puts its notice on the debug screen text.
    SetMinHealth(0);
    m_pSinkReaction = std::make_unique<CSinkReaction>(GetObjectId());
    m_pCombatReaction = std::make_unique<CCombatMoveState>();
    m_pKnockback = std::make_unique<CKnockback>(this);
}

void CCreature::ResetCreatureState()
{
    m_Statuses.RemoveAll(0);
    m_TimedStatuses.RemoveAll(0);
    m_TriggerIds.SetSize(0);
    m_fHealth = float(kUnsetHealth);
    m_fChi = kUnsetChi;
    m_fDrunk = 0.0f;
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
    m_PathRequest.m_pMover = this;
    m_nLastAnimation = -1;
    m_nLastMoveIndex = -1;
    m_fLastAnimationSpeed = 0.0f;
    m_fMovementRate = 1.0f;
    m_fStrafeRate = 0.0f;
    ResetInstanceFields();
}

void CCreature::ResetInstanceFields()
{
    m_bEnableOrientationChanges = 1;
    m_nMaterialOverride = 0;
    m_bUseDefaultDeath = 1;
    m_bPlotGiver = 0;
    m_bTravelGiver = 0;
    m_nPauseType = 1;
    m_nBodyOverride = 0;
    m_nHeadOverride = 0;
    m_fMoveSpeed = 0.0f;
    m_fMoveRate = 0.0f;
    m_fLocomotionRate = 0.0f;
    m_nCharm = 0;
    m_nIntimidate = 0;
    m_nIntuition = 0;
    m_nMinimumHealth = 0;
    m_nAlignment = 127;
    m_nHeadTypeOverride = -1;
    m_nPreviousStyleId = 0;
    m_nCurrentStyleIndex = -1;
    m_nCurrentStyleId = 0x80000000u;
    m_nPendingAnimation = -1;
    m_bUseDefaultStyleAI = 0;
    m_nCombatTemplate = 0;
    m_nAggressiveness = 0;
    m_nCombatTeam = 0;
    m_nRecoveryTime = 0;
    m_nFavoredMove = 0;
    m_bObtainPowerUp = 0;
    m_bPilePending = 0;
    m_nPickUpCountdown = 0;
    m_nNeutralBehavior = 0;
    m_fDestAlpha = 1.0f;
    m_bDisableCombatAI = 0;
    m_fIlluminationDuration = 0.0f;
    m_vIllumination = Vector();
    m_nAttackPattern = 0;
    for (int i = 0; i < 6; ++i)
        m_fCombatProb[i] = kDefaultCombatProb[i];
    m_LootDrops = CLootDrops::ForCreature();
    m_bHealthBaseOver = m_nHealthBaseOver = 0;
    m_bChiBaseOver = m_nChiBaseOver = 0;
    m_bFocusBaseOver = m_nFocusBaseOver = 0;
    m_bDrunkBaseOver = m_nDrunkBaseOver = 0;
    m_vTargetFacing = Vector();
    m_vNextFacing = Vector();
    m_nTurnAnim = m_nResumeAnim = 0xFFFF;
    m_fTurnThreshold = 60.0f;
    m_nTurningFrames = 0;
    m_nAnimModFlags = 0;
    m_nBlockedGroupsAdjust = 0;
    m_pAnimState.reset();
    m_nCastCrustRow = -1;
    m_bTempStyleActive = 0;
    m_nTempStyleUses = 0;
    m_nLastSpellRow = -1;
    m_idLastSpellTarget = kInvalidObjectId;
    m_aTransformations.clear();
    m_aSavedForms.clear();
    // Each initialisation makes the combat AI anew.
    ResetCombatAI();
    m_bFadePending = 0;
    m_fSizeScale = 1.0f;
    m_AnimController.SetCurrent(-1);
    m_bDeathCheck = 1;
    m_fChiPowerUpAmount = 0.0f;
    m_nChiPowerUpFrames = 0;
    m_nChiCountdown = 1;
    m_bChiCrustShown = 0;
    m_fRunTimer = 1000000.0f;
    m_fRunTimeAccum = 0.0f;
    m_bTriggerUpdatePending = 1;
    m_nCombatCounter = 0;
    m_nAnimOnActivate = 0xFFFF;
    m_nAnimOnDeactivate = 0xFFFF;
    m_fDeactivateAnimTime = 0.0f;
    m_nFadeStartMs = m_nFadeEndMs = 0;
    m_fFadeAlpha = 1.0f;
    m_fPersonalRadius = 0.5f;
    m_bCutsceneWalk = 1;
    m_nPathFrames = 0;
    m_bHenchman = 0;
}


void CCreature::SetObjectId(uint32_t objectId)
{
    CGameObject::SetObjectId(objectId);
    m_nAreaIndex = objectId == OBJECT_INVALID ? 0 : CObjectId::GetAreaIndex(objectId);
    // The slot's id can come after its set-up: the push record names its owner by it.
    if (m_pSinkReaction != nullptr)
        m_pSinkReaction->m_idOwner = objectId;
}






// ---- Template values ----------------------------------------------------------------------------------------------

int CCreature::CreateBlueprint()
{
    // The new hold comes before the old one goes, so that asking again keeps the blueprint already made.
    CCreatureBlueprint* pBlueprint = CBlueprint::Acquire<CCreatureBlueprint>(m_ResRef);
    CBlueprint::Drop(m_pStaticCResObject);
    m_pStaticCResObject = pBlueprint;
    // A creature made now (not read from a save) starts at its template's full health and chi.
    if (m_fHealth == float(kUnsetHealth))
        m_fHealth = float(pBlueprint->GetHealthBase());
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
    if (m_bHealthBaseOver != 0)
        return m_nHealthBaseOver;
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
    if (m_bChiBaseOver != 0)
        return m_nChiBaseOver;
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
    if (m_bFocusBaseOver != 0)
        return m_nFocusBaseOver;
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

void CCreature::RefillFocus()
{
    m_fFocusPoints = float(GetFocusBase());
}

bool CCreature::IsLargeCreature() const
{
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    int32_t large = 0;
    if (pTable == nullptr || !pTable->GetInt(GetAppearanceType(), "LargeCreature", large))
        return false;
    return large != 0;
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

// ---- Bases -------------------------------------------------------------------------------------------------------------

int32_t CCreature::GetDrunkBase() const
{
    if (m_bDrunkBaseOver != 0)
        return m_nDrunkBaseOver;
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetDrunkBase() Static CResObject NULL");
        return 0;
    }
    return int32_t(pBlueprint->GetDrunkBase());
}

// The override stays the creature's own: writing the shared blueprint would change every creature made
// from it.
void CCreature::SetHealthBase(int32_t value)
{
    m_bHealthBaseOver = 1;
    m_nHealthBaseOver = value;
}

void CCreature::SetChiBase(int32_t value)
{
    m_bChiBaseOver = 1;
    m_nChiBaseOver = value;
}

void CCreature::SetFocusBase(int32_t value)
{
    m_bFocusBaseOver = 1;
    m_nFocusBaseOver = value;
}

void CCreature::SetDrunkBase(int32_t value)
{
    m_bDrunkBaseOver = 1;
    m_nDrunkBaseOver = value;
}

int32_t CCreature::GetStatBase(int32_t meter) const
{
    switch (meter)
    {
    case 0:
        return GetHealthBase();
    case 1:
        return GetChiBase();
    case 2:
        return GetFocusBase();
    case 3:
        return GetDrunkBase();
    default:
        return 0;
    }
}

bool CCreature::IsBadlyHurt() const
{
    // Without a template there is no health base to compare with.
    if (m_bHealthBaseOver == 0 && m_pStaticCResObject == nullptr)
        return false;
    const int32_t base = GetHealthBase();
    if (base == 0)
        return false;
    return float(GetHealth()) / float(uint32_t(base)) < 0.3f;
}

// ---- Minimum health and the current style ------------------------------------------------------------------------

void CCreature::SetMinHealth(int32_t value)
{
    m_nMinimumHealth = value;
    AddScreenText("Setting Min Health", 6, 6, 3.0f);
}

CStyleDescriptor* CCreature::GetCurrentStyleDescriptor() const
{
    if (m_lstStyles.empty())
    {
        QOR_ASSERT("This creature knows no styles.");
        return nullptr;
    }
    if (m_nCurrentStyleIndex < 0 || size_t(m_nCurrentStyleIndex) >= m_lstStyles.size())
        return nullptr;
    return m_lstStyles[size_t(m_nCurrentStyleIndex)].get();
}

// ---- Leaving play ------------------------------------------------------------------------------------------------

void CCreature::LeavePlayParts()
{
    // Its crusts (the death crusts among them) and its selection image go with it.
    CCrustEffect::DestroyAllForObject(GetObjectId());
    m_pPlotGiverCrust = nullptr;
    m_pTravelGiverCrust = nullptr;
    m_bChiCrustShown = 0;
    if (m_nMarkerFloatyId != -1)
        RemoveManagedFloaty(uint32_t(m_nMarkerFloatyId), GetObjectId());
    m_nMarkerFloatyId = -1;
    m_nMarkerState = -1;
    LeaveCombatTriggers();
}
