// The fight's share of the creature's per-frame update: targeting, repeats of a stored combat entry, the
// combat decision and the combat AI's reaction hooks, the end of focus mode, block and style crusts, the
// player's wind push, and the switch between known fighting styles. Also the way into a fight and out of it,
// the two ways of ending one from outside, the neutral behaviour of a neutral fighter, and how the creature
// answers the fight (a broken block, a hit's worth, the nearest hostile, the state cleared on leaving, the
// end of a temporary style).
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "combat/combat.h"
#include "combat/combatai.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/ingamepanels.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "render/screentext.h"
#include "script/scriptevent.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int kStatusActing = 7;
constexpr int kStatusSwitchHeld = 29;
constexpr int kStatusSwitchRefused = 49;
constexpr int kStatusFacesPlayer = 53;
constexpr int kStatusNoDecision = 58;
// The combat AI's state while an action of its own is under way.
constexpr int32_t kCombatAIActing = 5;
// The input hint a block under attack answers, and the player's event while the tutorial waits for it.
constexpr int32_t kBlockHintCategory = 21;
constexpr int32_t kBlockHintEvent = 1066;
// The user-defined script event a creature posts itself when its block breaks, while scripts ask for it.
constexpr uint16_t kUserDefinedScriptEvent = 11;
constexpr int32_t kBlockBrokenEvent = 1067;
constexpr int32_t kBlockCrustRow = 141;
// The script event a combat trigger takes as "this one joins the fight again".
constexpr int32_t kLargeBlockCrustRow = 190;
// The player's body pushes the wind by this much per unit of speed.
constexpr float kMotionEffectPerSpeed = 0.15f;

bool IsDown(const CCreature& creature)
{
    return creature.HasStatus(CCreature::kStatusDead) || creature.HasStatus(CCreature::kStatusDying);
}

CCreature* FindCreature(uint32_t id)
{
    if (id == kInvalidObjectId)
        return nullptr;
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// Starts a crust that stays until it is ended, unless the creature already shows one of the row.
void ShowCrust(int32_t row, uint32_t ownerId)
{
    if (CCrustEffect::Find(ownerId, row) == nullptr)
        CCrustEffect::Create(row, ownerId, 0, -2, 1, 0, 1);
}
} // namespace

void CCreature::UpdateCombatStep(float frameTime)
{
    ICombatServices& services = GetCombatServices();
    services.UpdateTargeting(*this);
    RepeatStoredAnimation();
    UpdateCombatDecision();
    // The combat AI's own movement, and the position changes it counts while the creature fights; the
    // player's only while a scripted move walks it up to its partner.
    if ((!IsPlayer() || m_nCombatFlags != 0) && m_bCombatAISuspended == 0 && m_bDisableCombatAI == 0 && !IsDown(*this))
    {
        services.UpdateCombatAIMovement(*this, frameTime);
        if (CCombatAI* pAI = FindCombatAI(); pAI != nullptr && Vector::Length(GetPosition() - m_vLastPosition) > 0.0f)
            ++pAI->m_nStepCounter;
    }
    // The recovery after a combat animation runs out frame by frame; no order runs before it has.
    if (m_nRecoveryCounter > 0)
        --m_nRecoveryCounter;
    if (m_nCombatCounter > 0)
        --m_nCombatCounter;
    UpdateGroundPiles();

    IApplication* pApp = GameObjectServices::GetApplication();
    const uint32_t focusId = pApp != nullptr ? pApp->GetFocusCreatureId() : kInvalidObjectId;
    if (focusId == kInvalidObjectId)
        services.ClearFocusModeGlobals();
    else if (focusId == GetObjectId())
    {
        if (GetFocus() <= 0.0f)
            pApp->DeactivateFocusMode(1);
        else
            DecayFocus(frameTime, 1);
    }
}

void CCreature::RepeatStoredAnimation()
{
    if (m_nRepeatCount == 1)
    {
        m_nRepeatCount = 0;
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->Flush(0, 0);
        return;
    }
    if (m_nRepeatCount <= 0)
        return;
    if (m_pAnimQueue != nullptr && m_pAnimQueue->GetCurrentAnimation() != m_RepeatEntry.m_nAnimation)
    {
        CAnimQueueEntry entry = m_RepeatEntry;
        m_pAnimQueue->QueueEntry(&entry, 0);
    }
    if (CGameObject* pTarget = GetCurrentTarget())
        FaceTarget(pTarget, 1, 0);
    --m_nRepeatCount;
}

void CCreature::UpdateCombatDecision()
{
    if (FindAppearance() == nullptr || IsDown(*this))
        return;
    ICombatServices& services = GetCombatServices();
    const bool queueIdle = m_pAnimQueue == nullptr || !m_pAnimQueue->IsBusy();

    if (m_nScriptedMoveIndex != -1)
    {
        bool pending = false;
        const bool exists = services.FindScriptedMove(m_nScriptedMoveIndex, &pending);
        if (exists && pending)
        {
            if (queueIdle && m_AI.GetCurrentAction() == 0 && !HasStatus(kStatusActing) && m_nCombatFlags == 0)
                services.StartScriptedMove(m_nScriptedMoveIndex);
        }
        else if (queueIdle)
        {
            services.RemoveScriptedMove(m_nScriptedMoveIndex, 1, 1);
            // The queue lets go of its actor with the entry.
            m_nScriptedMoveIndex = -1;
        }
        return;
    }

    const bool aiOff = m_bCombatAISuspended != 0 || m_bDisableCombatAI != 0;
    if (!aiOff && m_AI.GetAIActive() != 0 && m_nRepeatCount == 0 && !IsPlayer() && !HasStatus(kStatusNoDecision))
    {
        if (IsActiveHenchman())
        {
            // The player has told its companion to follow rather than fight.
            const CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
            const int32_t slot = pPlayer != nullptr ? pPlayer->m_nActiveHenchman : -1;
            if (slot >= 0 && slot < CPlayerCreature::kHenchmanSlotCount &&
                pPlayer->m_aHenchmanRecords[slot].m_nFollowPlayer != 0)
                return;
        }
        CGameObject* pTargetObject = GetCurrentTarget();
        CCreature* pTarget = pTargetObject != nullptr ? pTargetObject->AsCreature() : nullptr;
        CCreature* pLocked = FindCreature(services.GetLockedTargetId(*this));
        if (UpdateModelsSwitch(pTarget, pLocked) == 0)
            return;
        if (pTarget != nullptr)
        {
            if (!IsDown(*pTarget))
                OnCombatAIAttack(pTarget);
            else if (m_pAnimQueue != nullptr)
                m_pAnimQueue->PlayReady(-1.0f);
        }
        else if (pLocked != nullptr)
        {
            if (!IsDown(*pLocked))
                OnCombatAIStop(pLocked);
            else if (m_pAnimQueue != nullptr)
                m_pAnimQueue->PlayReady(-1.0f);
        }
        else
            OnCombatAIReset();
        return;
    }
    if (aiOff && m_pAnimQueue != nullptr && m_pAnimQueue->IsBusy() &&
        !GameObjectServices::InCutscene())
        m_pAnimQueue->PlayReady(-1.0f);
}

void CCreature::OnCombatAIAttack(CCreature* pTarget)
{
    if (pTarget == nullptr)
        return;
    ICombatServices& services = GetCombatServices();
    services.SetCombatAITarget(*this, pTarget, 1);
    services.StartAttack(*this);
    if (m_nBlockHold == 1 || (m_nBlockHold == 0 && HasStatus(kStatusBlocking)))
        services.StopBlocking(*this);
    if (m_nHealHold == 1 || (m_nHealHold == 0 && HasStatus(kStatusHealing)))
    {
        SetStatus(kStatusHealing, 0, -1, 2.0f);
        m_nHealHold = 0;
    }
    if (m_nActionHold == 1 || (m_nActionHold == 0 && m_nCombatAIState == kCombatAIActing))
    {
        m_nActionHold = 0;
        if (!services.HasPendingAction(*this) && m_pAnimQueue != nullptr)
            m_pAnimQueue->Flush(0, 0);
    }
    if (m_nBlockHold > 1 && HasStatus(kStatusBlocking))
    {
        FaceTarget(pTarget, 1, 0);
        --m_nBlockHold;
    }
    if (m_nHealHold > 1 && HasStatus(kStatusHealing))
        --m_nHealHold;
    if (m_nActionHold > 1 && m_nCombatAIState == kCombatAIActing)
    {
        FaceTarget(pTarget, 1, 0);
        --m_nActionHold;
    }
    services.AddAttacker(*pTarget, *this);
}

void CCreature::OnCombatAIStop(CCreature* pTarget)
{
    if (pTarget == nullptr)
        return;
    ICombatServices& services = GetCombatServices();
    services.SetCombatAITarget(*this, pTarget, 0);
    services.StopAttack(*this);
    if (m_nBlockHold == 1 || (m_nBlockHold == 0 && HasStatus(kStatusBlocking)))
        services.StopBlocking(*this);
    if (m_nActionHold == 1 || (m_nActionHold == 0 && m_nCombatAIState == kCombatAIActing))
    {
        m_nActionHold = 0;
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->Flush(0, 0);
    }
    if (m_nBlockHold > 1 && HasStatus(kStatusBlocking))
    {
        FaceTarget(pTarget, 0, 0);
        --m_nBlockHold;
    }
    if (m_nActionHold > 1 && m_nCombatAIState == kCombatAIActing)
    {
        FaceTarget(pTarget, 1, 0);
        --m_nActionHold;
    }
}

void CCreature::OnCombatAIReset()
{
    ICombatServices& services = GetCombatServices();
    services.SetCombatAITarget(*this, nullptr, 0);
    services.UpdateCombatAIWithoutTarget(*this);
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (services.IsActing(*this, 1) || pPlayer == nullptr)
        return;
    if (HasStatus(kStatusFacesPlayer))
    {
        FaceTarget(pPlayer, 1, 1);
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->PlayReady(-1.0f);
        return;
    }
    if (CCreature* pPlayersTarget = FindCreature(pPlayer->GetCurrentTargetId()))
        FaceTarget(pPlayersTarget, 1, 0);
}

int32_t CCreature::UpdateModelsSwitch(CCreature* pOther, CCreature* pFallback)
{
    if (IsDown(*this))
        return 1;
    int32_t value = 1;
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody != nullptr && (!pBody->IsShown() || pBody->m_fFadeAlpha == 0.0f))
    {
        // Out of sight only the player's side of the fight goes on.
        const CCreature* pWho = pOther != nullptr ? pOther : pFallback;
        const bool keeps = IsActiveHenchman() ||
                           (pWho != nullptr && (pWho->IsPlayer() || pWho->IsActiveHenchman() || IsDown(*pWho)));
        value = keeps ? 1 : 0;
    }
    m_nModelsSwitch = value;
    // The models keep animating (flag 1) only while the creature's fight goes on.
    SetModelsFlag(uint32_t(value));
    return value;
}

void CCreature::UpdateMotionEffect(float frameTime)
{
    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pBody == nullptr)
        return;
    // A frame of no length has no speed (rather than a division by zero).
    const float speed = frameTime > 0.0f ? Vector::Length(GetPosition() - m_vLastPosition) / frameTime : 0.0f;
    if (speed > 0.0f)
        pBody->SetMotionEffect(1, kMotionEffectPerSpeed * speed, 0.0f, 0.0f);
    else
        pBody->SetMotionEffect(0, 0.0f, 0.0f, 0.0f);
}

void CCreature::StartBlockCrust()
{
    ShowCrust(IsLargeCreature() ? kLargeBlockCrustRow : kBlockCrustRow, GetObjectId());
}

void CCreature::StopBlocking(int32_t clearStatus)
{
    if (clearStatus != 0)
        SetStatus(kStatusBlocking, 0, -1, 2.0f);
    CCrustEffect::End(CCrustEffect::Find(GetObjectId(), IsLargeCreature() ? kLargeBlockCrustRow : kBlockCrustRow));
}

void CCreature::ShowBlockCrustIfStyleKnown()
{
    if (GetCombatServices().HasStyleRecord(m_nCurrentStyleId))
        StartBlockCrust();
}

void CCreature::UpdateStyleCrusts()
{
    int32_t readyRow = 0;
    int32_t idleRow = 0;
    GetCombatServices().GetStyleCrustRows(m_nCurrentStyleId, &readyRow, &idleRow);
    const uint32_t self = GetObjectId();
    if (readyRow > 0)
    {
        const CAnimChannels* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetChannels(CANIMBASE_CREATURE_BODY) : nullptr;
        if (pBody != nullptr && pBody->GetLength("ready") >= 0.0f)
        {
            if (m_bStyleCrustEnabled != 0)
                ShowCrust(readyRow, self);
        }
        else
            CCrustEffect::End(CCrustEffect::Find(self, readyRow));
    }
    if (idleRow > 0)
    {
        if (m_pAnimQueue == nullptr || !m_pAnimQueue->IsBusy())
            ShowCrust(idleRow, self);
        else
            CCrustEffect::End(CCrustEffect::Find(self, idleRow));
    }
}

void CCreature::SignalCombatTriggers(int32_t activeOnly)
{
    m_TriggerIds.m_nOwnerId = GetObjectId();
    m_TriggerIds.SignalCombatTriggers(activeOnly);
}

// ---- Styles known and the switch between them ------------------------------------------------------------

int32_t CCreature::FindKnownStyle(int32_t styleId) const
{
    // A negative id would match a disabled entry (their ids carry bit 31); it names no style.
    if (styleId < 0)
        return -1;
    for (size_t i = 0; i < m_lstStyles.size(); ++i)
    {
        if (m_lstStyles[i] != nullptr && m_lstStyles[i]->m_nStyleId == styleId)
            return int32_t(i);
    }
    return -1;
}

int32_t CCreature::StartStyleSwitch(int32_t styleId, int32_t force, int32_t tag)
{
    if (IsPlayer())
        AddScreenText("StartStyleSwitch", 10, 5, 3.0f);
    if ((HasStatus(kStatusSwitchHeld) && force == 0) || HasStatus(kStatusSwitchRefused))
        return 1;
    const int32_t index = FindKnownStyle(styleId);
    if (index < 0)
        return 0;
    const int32_t current = std::max(m_nCurrentStyleIndex, 0);
    CStyleDescriptor& wanted = *m_lstStyles[size_t(index)];
    if (index == current)
    {
        const IApplication* pApp = GameObjectServices::GetApplication();
        if (pApp != nullptr && pApp->IsPaused() && m_pAnimQueue != nullptr)
            m_pAnimQueue->CancelStyleSwitchMeta();
        // Taking up the temporary style again restores its uses; the improvised-weapon bar shows those added.
        if (m_bInCombat != 0 && m_nTempStyleUses > 0)
        {
            const int32_t before = m_nTempStyleUses;
            m_nTempStyleUses = wanted.m_nDuration;
            CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
            CGuiPanel* pPanel = pGui != nullptr ? pGui->GetPanel(kPanelImprovWeapon) : nullptr;
            if (m_nTempStyleUses > before && pPanel != nullptr)
                GetInGamePanels().SetImprovWeaponRemaining(*pPanel, m_nTempStyleUses - before);
        }
        return 0;
    }
    if (m_bInCombat != 0)
    {
        if (m_pAnimQueue == nullptr)
            return 0;
        CAnimQueueEntry entry;
        entry.m_nKind = CCombatAnimQueue::kKindMeta;
        entry.m_nAnimation = CCombatAnimQueue::kMetaStyleSwitch;
        entry.m_nMove = index;
        entry.m_nStyle = styleId;
        entry.m_nStyleLevel = uint8_t(wanted.m_nStyleLevel);
        m_pAnimQueue->QueueMetaAnimation(&entry);
        m_nSwitchTag = tag;
        return 1;
    }
    if (wanted.m_nDuration > 0)
    {
        // A temporary style is only taken up in a fight.
        wanted.Disable();
        return 0;
    }
    if (size_t(current) < m_lstStyles.size() && m_lstStyles[size_t(current)] != nullptr)
        m_nPreviousStyleId = uint32_t(m_lstStyles[size_t(current)]->m_nStyleId);
    m_nCurrentStyleIndex = index;
    m_nCurrentStyleId = uint32_t(styleId);
    m_nSwitchTag = tag;
    return 1;
}

namespace combat_entry_detail
{
constexpr int kStatusTempStyleDropped = 87;
constexpr int kStatusCombatEnding = 84;
constexpr int kStatusStyleWaiting = 28;
constexpr int32_t kPanelCombatOnly = 101;
constexpr int32_t kNeutralBehaviorTable = 91;
// The faction MakeNeutral gives.
constexpr int32_t kNeutralFactionValue = 50;
// The index of the "Cast" listener among the combat animation events.
constexpr int kCastEventSlot = 1;

uint64_t GameTime()
{
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    return pTimer != nullptr ? pTimer->GetTime() : 0;
}

// The head tracking of a model's head bone: off releases the running look-at and keeps the head tracking
// from starting another while the fight lasts; on lets the head tracking take it up again.
void SetHeadboneLookAt(Gob* pModel, bool on)
{
    if (pModel != nullptr)
        pModel->SetLookAtSwitch("headbone", on);
}

int32_t NeutralCell(const C2DA* pTable, int32_t row, int32_t column)
{
    int32_t value = 0;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount() || !pTable->GetIntByIndex(row, column, value))
        return 0;
    return value;
}
} // namespace combat_entry_detail


int32_t CCreature::EnterCombat()
{
    using namespace combat_entry_detail;
    if (m_bInCombat != 0)
        return 1;
    m_Targeting.ClearFightWords();
    m_nCombatCounter = 0;
    if (!IsActive() || IsDeadOrDying())
        return 1;

    SetStatus(kStatusTempStyleDropped, 0, -1, 2.0f);
    m_nCombatStartTime = GameTime();
    CPlayerCreature* pPlayer = AsPlayerCreature();
    if (pPlayer != nullptr)
        pPlayer->SetCombatMode(1);
    else
        m_bInCombat = 1;
    LookAtObject(kInvalidObjectId, 0.0f, 0);
    m_AI.ClearAllActions();

    if (m_pAnimBase != nullptr)
    {
        // The fight's listeners join the activation ones: hits, casts and the queue's "done" events.
        RegisterAnimationEvents();
        Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
        Gob* pHead = m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD);
        // A fighter looks where it fights; a large creature's head keeps its own look-at.
        const bool freeHead = !GameObjectServices::InCutscene() && !IsLargeCreature();
        if (freeHead)
            SetHeadboneLookAt(pBody, false);
        // The models keep animating whatever their distance while the fight lasts.
        if (pBody != nullptr)
            pBody->SetFlag1(true);
        if (pHead != nullptr)
        {
            pHead->SetFlag1(true);
            if (freeHead)
                SetHeadboneLookAt(pHead, false);
        }
        if (m_pAnimQueue != nullptr)
        {
            m_pAnimQueue->Flush(0, 0);
            m_pAnimQueue->m_bCombat = 1;
            m_pAnimQueue->PlayReady(-1.0f);
        }
    }

    // The current style when it is a known one, else the first known style of the list.
    const int32_t count = int32_t(m_lstStyles.size());
    const bool currentKnown = m_nCurrentStyleIndex >= 0 && m_nCurrentStyleIndex < count &&
                              m_lstStyles[size_t(m_nCurrentStyleIndex)] != nullptr &&
                              m_lstStyles[size_t(m_nCurrentStyleIndex)]->IsEnabled();
    int32_t styleIndex = currentKnown ? m_nCurrentStyleIndex : -1;
    if (!currentKnown)
    {
        if (m_nCurrentStyleIndex < 0)
            m_nCurrentStyleIndex = 0;
        for (int32_t i = 0; i < count && styleIndex < 0; ++i)
            if (m_lstStyles[size_t(i)] != nullptr && m_lstStyles[size_t(i)]->IsEnabled())
                styleIndex = i;
        if (styleIndex >= 0)
            m_nCurrentStyleIndex = styleIndex;
    }
    if (styleIndex >= 0)
    {
        const CStyleDescriptor& style = *m_lstStyles[size_t(styleIndex)];
        CAnimQueueEntry entry;
        entry.m_nKind = CCombatAnimQueue::kKindMeta;
        entry.m_nAnimation = 1;
        entry.m_nMove = styleIndex;
        entry.m_nStyle = style.m_nStyleId;
        entry.m_nStyleLevel = uint8_t(style.m_nStyleLevel);
        GetCombatServices().StartStyleSwitchAnimations(*this, entry);
    }

    ICombatServices& services = GetCombatServices();
    if (pPlayer != nullptr)
    {
        CGameObject* pTarget = GetCurrentTarget();
        services.SetCombatAITarget(*this, pTarget != nullptr ? pTarget->AsCreature() : nullptr, 0);
        services.LoadStyleData(*this);
        services.ResetCombatAI(*this);
    }
    else
        services.StartCombat(*this);
    // A companion of the player takes up its combat setup.
    if (m_bHenchman != 0)
        if (CPlayerCreature* pOwner = GameObjectServices::GetPlayerCreature(); pOwner != nullptr && pOwner != this)
            pOwner->HenchmanEnterCombat(pOwner->GetHenchmanIndex(this));
    return ApplyNeutralBehavior();
}

void CCreature::LeaveCombat(int32_t keepEffectsWhenDead)
{
    using namespace combat_entry_detail;
    if (m_bInCombat == 0 || !GetActiveBit())
        return;
    const uint32_t self = GetObjectId();
    CPlayerCreature* pPlayer = AsPlayerCreature();
    if (pPlayer != nullptr)
    {
        // The combat-only gems come off before the effects are stripped: a permanent change is undone by
        // an opposite effect, which the strip below then takes with the change it undoes.
        pPlayer->GetGemHolder().ApplyGemEffects(0);
        if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager(); pGui != nullptr && pGui->IsPanelOpen(kPanelCombatOnly))
            pGui->DeletePanel(kPanelCombatOnly);
    }

    if (keepEffectsWhenDead == 0 || !IsDeadOrDying())
        RemoveAllEffects();
    VisualEffect_DestroyAll();
    SetStatus(kStatusCombatEnding, 0, -1, 2.0f);

    CStyleDescriptor* pStyle = nullptr;
    if (m_nCurrentStyleIndex >= 0 && size_t(m_nCurrentStyleIndex) < m_lstStyles.size())
        pStyle = m_lstStyles[size_t(m_nCurrentStyleIndex)].get();
    const bool styleValid = pStyle != nullptr && pStyle->IsEnabled();
    const uint64_t now = GameTime();
    if (styleValid && now >= m_nCombatStartTime)
        pStyle->m_fTimeSpentInStyle += float(double(now - m_nCombatStartTime) * 1e-6);

    if (pPlayer != nullptr)
        SetTarget(kInvalidObjectId, 0);
    m_Targeting.Reset(this);

    Gob* pBody = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    Gob* pHead = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD) : nullptr;
    if (m_hCombatEvents[kCastEventSlot] != nullptr)
    {
        // A listener lives on the model it was registered on; a model made since never had it.
        if (pBody != nullptr && pBody == m_pCombatEventModel)
            pBody->RemoveAnimationEvent(m_hCombatEvents[kCastEventSlot]);
        m_hCombatEvents[kCastEventSlot] = nullptr;
    }
    SetHeadboneLookAt(pBody, true);
    if (!IsDeadOrDying())
    {
        if (pBody != nullptr)
            pBody->SetFlag1(false);
        if (pHead != nullptr)
        {
            pHead->SetFlag1(false);
            SetHeadboneLookAt(pHead, true);
        }
    }

    m_fChiPowerUpAmount = 0.0f;
    m_nChiPowerUpFrames = 0;
    if (styleValid && m_nAlwaysPacking == 0)
        DetachStyleWeapons();

    if (m_nTempStyleUses > 0)
    {
        if (m_bInCombat != 0)
        {
            if (!HasStatus(kStatusTempStyleDropped))
                SetStatus(kStatusTempStyleDropped, 1, -1, 2.0f);
            GetCombatAI().m_bTempStyleMark = 1;
            SwitchToPreviousStyle();
        }
        else
        {
            EndTemporaryStyle(m_nCurrentStyleIndex);
            const int32_t previous = FindKnownStyle(int32_t(m_nPreviousStyleId));
            m_nCurrentStyleIndex = previous >= 0 ? previous : 0;
            if (size_t(m_nCurrentStyleIndex) < m_lstStyles.size() && m_lstStyles[size_t(m_nCurrentStyleIndex)])
                m_nCurrentStyleId = uint32_t(m_lstStyles[size_t(m_nCurrentStyleIndex)]->m_nStyleId);
        }
    }

    if (CCombatAI* pAI = FindCombatAI())
    {
        pAI->SetTarget(self, kInvalidObjectId, 0);
        pAI->EndCombat();
    }
    ResetCombatState();

    if (styleValid)
    {
        if (const CStyleTableEntry* pEntry = CStyleTable::Shared().GetRecord(uint32_t(pStyle->m_nStyleId)))
        {
            for (const int32_t row : {pEntry->m_nCrustRow1, pEntry->m_nCrustRow2, pEntry->m_nCrustRow3})
                if (row > 0)
                    CCrustEffect::Remove(self, row, 0);
        }
    }
    if (m_nCastCrustRow > 0)
        CCrustEffect::Remove(self, m_nCastCrustRow, 0);
    StopSlamCrust();
    LeaveFactionIfInvalid();

    m_nScriptedMoveIndex = -1;
    if (pPlayer != nullptr)
        pPlayer->SetCombatMode(0, 0);
    else
        m_bInCombat = 0;
}

void CCreature::CancelCombat()
{
    D3DLogPrintf("CCreature::CancelCombat(): creature %u\n", unsigned(GetObjectId()));
    m_AI.ClearAllActions();
    // The player's fight is ended by its combat mode, not here.
    if (m_bInCombat != 0 && !IsPlayer())
        LeaveCombat(0);
    m_Targeting.SetTarget(kInvalidObjectId, 0);
}

void CCreature::MakeNeutral()
{
    using namespace combat_entry_detail;
    CancelCombat();
    RemoveAllEffects();
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer != nullptr && pPlayer != this && g_pRules != nullptr &&
        g_pRules->GetFactions().GetReputation(m_AI.GetFaction(), pPlayer->GetAI()->GetFaction()) <= 50)
    {
        pPlayer->CancelCombat();
        pPlayer->RemoveAllEffects();
    }
    // The faction change tells the creature first (it joins or leaves fights by it), then takes effect.
    m_AI.SetFaction(kNeutralFactionValue);
}

void CCreature::SetNeutralBehavior(int32_t value)
{
    const bool neutralFighter = m_bInCombat != 0 && IsNeutralFaction();
    if (neutralFighter)
        LeaveFactionIfInvalid();
    m_nNeutralBehavior = value;
    if (neutralFighter)
        ApplyNeutralBehavior();
}

int32_t CCreature::ApplyNeutralBehavior()
{
    if (!IsNeutralFaction())
        return 0;
    return ApplyBehaviorRow(m_nNeutralBehavior);
}

int32_t CCreature::ApplyBehaviorRow(int32_t row)
{
    using namespace combat_entry_detail;
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kNeutralBehaviorTable) : nullptr;
    if (pTable == nullptr || row < 0 || row >= pTable->GetRowCount())
        return 0;
    CCombatAI& ai = GetCombatAI();
    if (NeutralCell(pTable, row, 1) == 0)
    {
        int32_t value = NeutralCell(pTable, row, 5);
        if (value < 1)
            value = 8;
        ai.SetFlag(1, 1, value);
        m_nCombatAIFlags |= kCombatAIHoldBack;
    }
    if (NeutralCell(pTable, row, 2) == 0)
    {
        ai.SetFlag(2, 1, -1);
        m_nCombatAIFlags |= kCombatAIKeepAlive;
    }
    if (NeutralCell(pTable, row, 3) == 0)
        ai.SetFlag(3, 1, -1);
    const int32_t effectRow = NeutralCell(pTable, row, 6);
    if (effectRow > 0)
    {
        ICampaign* pCampaign = GameObjectServices::GetCampaign();
        if (CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(effectRow, NeutralCell(pTable, row, 7)) : nullptr)
        {
            const uint64_t id = pEffect->m_nId;
            if (ApplyEffect(pEffect, 0, 0) != 0)
            {
                ai.SetFlag(5, 1, int32_t(id));
                m_nCombatAIEffectId = id;
            }
        }
    }
    // Last: with flag 4 no effect would take hold, the behaviour's own included.
    if (NeutralCell(pTable, row, 4) == 0)
        ai.SetFlag(4, 1, -1);
    return 0;
}


void CCreature::BreakBlock()
{
    // The block crust shatters (while the status still says the creature blocks); a crust left over without
    // one goes at once: a broken guard does not fade out.
    if (HasStatus(kStatusBlocking))
        ShatterBlockCrust();
    else
        CCrustEffect::Remove(GetObjectId(), IsLargeCreature() ? kLargeBlockCrustRow : kBlockCrustRow, 1);
    if (m_pAnimQueue != nullptr)
        m_pAnimQueue->CancelKind(CCombatAnimQueue::kKindBlock, 1);
    // Switching the status off takes its floating label down with every entry.
    SetStatus(kStatusBlocking, 0, -1, 2.0f);
    // Scripts that asked for it (a tutorial) hear of the broken block at once.
    const CCombat* pCombat = CCombatAI::GetCombatManager();
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pCombat != nullptr && pCombat->m_bCombatEvents != 0 && pMaster != nullptr)
    {
        auto* pEvent = new CScriptEvent();
        pEvent->m_nType = kUserDefinedScriptEvent;
        pEvent->SetInteger(0, kBlockBrokenEvent);
        CAIVariantData payload;
        payload.SetScriptEvent(pEvent);
        pMaster->AddEvent(0, 0, GetObjectId(), GetObjectId(), AI_EVENT_SCRIPT_EVENT, payload);
    }
}

int32_t CCreature::HitQuery(int32_t move, int32_t mark, uint32_t attackerId, int32_t* pBlocked)
{
    if (pBlocked != nullptr)
        *pBlocked = 0;
    // What the current style holds against the attacker's move; a block that is not forced open adds the
    // block amount of the animation it plays.
    const CStyleDescriptor* pStyle = m_lstStyles.empty() ? nullptr : GetCurrentStyleDescriptor();
    int32_t result = pStyle != nullptr ? pStyle->GetResistance(move, attackerId) : 0;
    if (HasStatus(kStatusBlocking) && mark == 0)
    {
        ICombatServices& services = GetCombatServices();
        if (IsPlayer())
            services.NotifyPlayerInput(kBlockHintCategory, kBlockHintEvent);
        const float factor = pStyle != nullptr ? pStyle->m_aFactors[CStyleDescriptor::kEffectBlk] : 0.0f;
        const int32_t playing = m_pAnimQueue != nullptr ? m_pAnimQueue->GetCurrentAnimation() : -1;
        const int32_t count = services.GetBlockCount(playing, uint32_t(GetCurrentStyleId()));
        result += crt::FloatToInt(float(count) * factor);
        int32_t kind = 0;
        int32_t animation = 0;
        GetHitReaction(0.0f, 0, 0, kind, animation);
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->QueueHitReaction(animation, kind, 0, 0);
        if (pBlocked != nullptr)
            *pBlocked = 1;
    }
    return result;
}

uint32_t CCreature::FindNearestHostileInCombatAreas()
{
    uint32_t best = kInvalidObjectId;
    float bestDistance = std::numeric_limits<float>::max();
    for (int32_t t = 0; t < m_TriggerIds.GetCount(); ++t)
    {
        const CTriggerCombatArea* pArea = m_TriggerIds.GetCombatArea(t, 0);
        if (pArea == nullptr)
            continue;
        for (int32_t i = 0; i < pArea->GetParticipantCount(); ++i)
        {
            CGameObject* pOther = GameObjectServices::FindObject(pArea->GetParticipant(i));
            CCreature* pCreature = pOther != nullptr ? pOther->AsCreature() : nullptr;
            if (pCreature == nullptr || pCreature == this || !IsHostileTarget(pCreature))
                continue;
            const float distance = Vector::Length(pCreature->GetPosition() - GetPosition());
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = pCreature->GetObjectId();
            }
        }
    }
    return best;
}

void CCreature::ResetCombatState()
{
    using namespace combat_entry_detail;
    if (HasStatus(kStatusDead))
        return;
    if (m_pAnimQueue != nullptr)
    {
        m_nBlockHold = 0;
        m_pAnimQueue->CancelKind(CCombatAnimQueue::kKindBlock, 1);
        StopBlocking(1);
        StopSlamCrust();
    }
    for (const int status : {kStatusHealing, kStatusForcedMove, 15, kStatusStyleWaiting, kStatusLunge})
        SetStatus(status, 0, -1, 2.0f);
    switch (m_nChargeStage)
    {
    case 0:
        SetStatus(kStatusChiPowerUp, 0, -1, 2.0f);
        break;
    case 1:
        for (const int status : {19, 20, 21})
            SetStatus(status, 0, -1, 2.0f);
        break;
    case 2:
        SetStatus(23, 0, -1, 2.0f);
        break;
    default:
        break;
    }
    m_nCombatAIState = 0;
    m_nCombatAISteps = 0;
}

void CCreature::DropTempStyle(int32_t keepInCombat)
{
    using namespace combat_entry_detail;
    if (m_nTempStyleUses <= 0)
        return;
    if (m_bInCombat != 0)
    {
        if (keepInCombat == 0)
        {
            SetStatus(kStatusTempStyleDropped, 1, -1, 2.0f);
            EndTemporaryStyle(m_nCurrentStyleIndex);
        }
        return;
    }
    EndTemporaryStyle(m_nCurrentStyleIndex);
    const int32_t previous = FindKnownStyle(int32_t(m_nPreviousStyleId));
    m_nCurrentStyleIndex = previous >= 0 ? previous : 0;
    if (size_t(m_nCurrentStyleIndex) < m_lstStyles.size() && m_lstStyles[size_t(m_nCurrentStyleIndex)] != nullptr)
        m_nCurrentStyleId = uint32_t(m_lstStyles[size_t(m_nCurrentStyleIndex)]->m_nStyleId);
}
