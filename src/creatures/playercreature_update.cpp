// The player creature's frame: the steps after the creature's own update, the interaction selection and its
// use, the drive state of the stick and the return to the player's own appearance.
#include "combat/crusteffect.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "gui/guipanelmanager.h"
#include "gui/panelcurselobj.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "script/scriptevent.h"
#include "world/area.h"
#include "world/trigger.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kStatusFocusDrainHeld = 45;
constexpr int kStatusNoUse = 68;
constexpr int kStatusNoRunning = 72;
constexpr int kStatusRewardA = 80;
constexpr int kStatusRewardB = 81;
// The area's time stands still (a transformation's freeze); the time factor of a freeze.
constexpr int kStatusAreaTimeFrozen = 73;
constexpr double kAreaFreezeFactor = 1e-6;
// Statuses a transformation leaves that go with the return to the own appearance.
constexpr int kTransformationStatuses[] = {29, 30, 31, 72, 42, 67, 74, 84};
constexpr int32_t kCrustNoFocus = 181;
// Reach of the selection: area transitions and objects.
constexpr float kTransitionReach = 9.0f;
constexpr float kSelectionReach = 6.0f;
// The selected companion is only taken while the player faces it this squarely (cosine).
constexpr float kCompanionFacing = 0.94f;
// Movement below this since the last frame keeps the selection cycle.
constexpr float kMovedDistance = 0.001f;
// Eye height the selection's line of sight starts from.
constexpr float kSelectionEyeHeight = 1.5f;
// The player slows from running near its target: none within 2.0, easing up to 2.5.
constexpr float kRunStopDistance = 2.0f;
constexpr float kRunEaseDistance = 2.5f;
// Seconds from the end of the run-up to full running.
constexpr float kRunUpRamp = 0.25f;
constexpr int32_t kActionDrive = 28;
constexpr int32_t kDriveOff = 0;
constexpr int32_t kDriveRunning = 1;

CPanelCurSelObj* CurrentTargetPanel()
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    return pGui != nullptr ? pGui->GetCurSelObjPanel() : nullptr;
}

void ShowCurrentTarget(uint32_t id)
{
    if (CPanelCurSelObj* pPanel = CurrentTargetPanel())
        pPanel->SetObjectId(id);
}

bool CutsceneRunning()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0;
}
} // namespace

void CPlayerCreature::Update()
{
    UpdateLevelUpNotice();
    CCreature::Update();
    ++m_nUpdateCount;
    UpdateCamera();
    UpdateCombatXPFloaty();

    // The stick's top speed is the appearance's; nothing in the game scales it by the third value.
    if (m_pPlayerControl != nullptr && FindAppearance() != nullptr)
        m_pPlayerControl->SetMaxSpeed(GetAppearance().m_fMaxSpeedA);

    // Focus mode drains the focus meter and ends with it.
    if (HasStatus(kStatusFocusMode) && !HasStatus(kStatusFocusDrainHeld))
    {
        m_FocusMeter.AddCurrent(-GetFrameSeconds());
        if (GetFocus() <= 0.0f)
        {
            SetStatus(kStatusFocusMode, 0, -1, 0.0f);
            if (CCrustEffect::Find(GetObjectId(), kCrustNoFocus) == nullptr)
                CCrustEffect::Create(kCrustNoFocus, GetObjectId(), 3, -1, 1, 0, 1);
        }
    }
    // The depth of field and the current target follow focus mode.
    const bool focus = HasStatus(kStatusFocusMode);
    if (focus && m_bFocusActive == 0)
    {
        m_bFocusActive = 1;
        SetDepthOfField(true);
        SetCurrentTargetId(GetObjectId());
    }
    else if (!focus && m_bFocusActive != 0)
    {
        m_bFocusActive = 0;
        SetDepthOfField(false);
        SetCurrentTargetId(OBJECT_INVALID);
    }

    const Vector position = GetPosition();
    const Vector moved = position - m_vSelectionPosition;
    if (std::sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z) > kMovedDistance)
        m_nSelectionCycle = 0;
    m_vSelectionPosition = position;
    // Where the player walks, the area's map is explored.
    if (CArea* pArea = GetArea())
        pArea->RevealFogOfWar(position);

    if ((m_nUpdateCount & 1u) == 0)
        UpdateInteractionSelection();

    if (m_bInCombat != 0 && !HasStatus(kStatusDead))
    {
        UpdateHeartbeat();
        UpdateCombatEndWait();
    }

    // What was gained is shown; with nothing left to show the reward statuses end together.
    if (HasPendingRewards())
        UpdateRewardsFeedback();
    else if (HasStatus(kStatusRewardA) && HasStatus(kStatusRewardB))
    {
        SetStatus(kStatusRewardB, 0, -1, 0.0f);
        SetStatus(kStatusRewardA, 0, -1, 0.0f);
    }

    UpdateAlignmentGlow(GetLastAnimation());

    // Whatever hid the player's body or head (a cutscene, a camera inside it) gives them back each frame.
    if (CAnimBase* pBase = GetAnimBase())
        for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
            if (Gob* pModel = pBase->GetModel(slot))
                pModel->ClearHidden();

    // The companion walks the player's trail.
    RecordHenchmanTrail();
    FollowHenchmanTrail();

    ReturnToOwnAppearance();
}

void CPlayerCreature::UpdateInteractionSelection()
{
    if (m_bInCombat != 0 || CutsceneRunning())
        return;
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr)
        return;
    const Vector position = GetPosition();

    // The nearest area transition within reach shows its text; without one a selection that has nothing to
    // prompt closes the prompt.
    CTrigger* pTransition = nullptr;
    float nearest = kTransitionReach * kTransitionReach;
    uint32_t cursor = 0;
    for (CGameObject* pObject = pArea->GetFirstObjectOfType(OBJECT_TYPE_TRIGGER, cursor); pObject != nullptr;
         pObject = pArea->GetNextObjectOfType(OBJECT_TYPE_TRIGGER, cursor))
    {
        CTrigger* pTrigger = pObject->AsTrigger();
        if (pTrigger == nullptr || pTrigger->GetAreaTransitionText().IsEmpty())
            continue;
        const Vector d = pTrigger->GetPosition() - position;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        if (d2 <= nearest)
        {
            nearest = d2;
            pTransition = pTrigger;
        }
    }
    if (pTransition != nullptr)
        pTransition->HighlightOn();
    else if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
    {
        CGameObject* pSelected = GameObjectServices::FindObject(m_nSelectedObject);
        // Placeables carry no use text yet: a selected placeable has nothing to prompt.
        if (pSelected == nullptr || pSelected->AsPlaceable() != nullptr)
            pGui->DeletePanel(kPanelAreaTransition);
    }

    uint32_t henchmanId = OBJECT_INVALID;
    GetActiveHenchmanId(&henchmanId);
    m_bPickingSelection = 1;
    uint32_t ranked = pArea->FindObjectsNearPoint(nullptr, position, kSelectionReach, &m_nSelectionCycle,
                                                  kSelectionEyeHeight, GetObjectId(), m_bSelectionBackwards);
    if (ranked != m_nSelectedObject && m_bSelectionStep == 0 && ranked != OBJECT_INVALID &&
        ranked == henchmanId)
    {
        if (m_nSelectedObject != OBJECT_INVALID)
        {
            // Something else was selected: the companion does not take the selection from it.
            ++m_nSelectionCycle;
            ranked = pArea->FindObjectsNearPoint(nullptr, position, kSelectionReach, &m_nSelectionCycle,
                                                 kSelectionEyeHeight, GetObjectId(), m_bSelectionBackwards);
        }
        else if (CGameObject* pCompanion = GameObjectServices::FindObject(ranked))
        {
            Vector toCompanion = pCompanion->GetPosition() - position;
            toCompanion.z = 0.0f;
            const float length = std::sqrt(toCompanion.x * toCompanion.x + toCompanion.y * toCompanion.y);
            const Vector facing = GetOrientation();
            const float dot =
                length > 0.0f ? (facing.x * toCompanion.x + facing.y * toCompanion.y) / length : 1.0f;
            if (dot < kCompanionFacing)
                ranked = OBJECT_INVALID;
        }
    }
    m_bPickingSelection = 0;

    if (ranked != m_nSelectedObject)
    {
        if (CGameObject* pPrevious = GameObjectServices::FindObject(m_nSelectedObject))
            pPrevious->HighlightOff();
    }
    if (CGameObject* pNew = ranked != OBJECT_INVALID ? GameObjectServices::FindObject(ranked) : nullptr)
    {
        if (ranked != m_nSelectedObject)
            pNew->HighlightOn();
        ShowCurrentTarget(ranked);
        m_nSelectedObject = ranked;
        m_bSelectionCleared = 0;
    }
    else
    {
        m_nSelectionCycle = 0;
        m_nSelectedObject = OBJECT_INVALID;
        ClearSelectedObject(1);
    }
    m_bSelectionStep = 0;
    m_bSelectionBackwards = 0;
}

void CPlayerCreature::ClearSelectedObject(int32_t show)
{
    if (m_nSelectedObject == OBJECT_INVALID)
    {
        if (show != 0)
            ShowCurrentTarget(OBJECT_INVALID);
        if (m_nPromptFloaty != -1)
        {
            RemoveManagedFloaty(uint32_t(m_nPromptFloaty), GetObjectId());
            m_nPromptFloaty = -1;
        }
    }
    else
    {
        if (CGameObject* pSelected = GameObjectServices::FindObject(m_nSelectedObject); pSelected && show)
            pSelected->HighlightOff();
        ShowCurrentTarget(OBJECT_INVALID);
    }
    m_nSelectedObject = OBJECT_INVALID;
    m_bSelectionCleared = 1;
}

void CPlayerCreature::UseSelection()
{
    if (m_nSelectedObject == OBJECT_INVALID || HasStatus(kStatusNoUse))
        return;
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return;
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = SCRIPT_EVENT_TYPE_CLICKED;
    pEvent->SetObject(0, GetObjectId());
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, GetObjectId(), m_nSelectedObject, AI_EVENT_SCRIPT_EVENT, payload);
}

void CPlayerCreature::StepSelection(int32_t backwards)
{
    if (m_bSelectionStep != 0)
        return;
    m_nSelectionCycle += backwards != 0 ? -1 : 1;
    m_bSelectionStep = 1;
    m_bSelectionBackwards = backwards != 0 ? 1 : 0;
}

void CPlayerCreature::ReturnToOwnAppearance()
{
    if (m_bInCombat != 0 || m_bPolymorphed != 0 || HasStatus(kStatusDead) || HasStatus(kStatusDying) ||
        m_nPlayerOrigApp < 0)
        return;
    // A player without a template wears no appearance to leave.
    if (GetAppearanceOverride() < 0 && GetStaticCResObject() == nullptr)
        return;
    if (GetAppearanceType() == m_nPlayerOrigApp)
        return;
    Transform(m_nPlayerOrigApp, -1);
    // A player the transformation refused (no body model, no area) keeps its looks and its transformation.
    if (GetAppearanceType() != m_nPlayerOrigApp)
        return;
    m_aTransformations.clear();
    for (int status : kTransformationStatuses)
        SetStatus(status, 0, -1, 0.0f);
    // The player fights in its first style again, whatever statuses would hold the switch.
    if (!m_lstStyles.empty() && m_lstStyles.front() != nullptr)
        StartStyleSwitch(m_lstStyles.front()->m_nStyleId, 1, 0);
    // The body and head come back with the player's own variants.
    SetBodyOverride(m_nBodyOverride);
    SetHeadOverride(m_nHeadOverride);
    // A transformation froze the area's time until its end; coming back ends that.
    if (HasStatus(kStatusAreaTimeFrozen))
        ScaleCurrentAreaTime(0);
    RefreshCombatHudBars();
}

void CPlayerCreature::ScaleCurrentAreaTime(int32_t freeze)
{
    // Only an outstanding freeze is thawed: status 73 alone (a slowing effect sets it too) must not speed
    // the area up a millionfold.
    if ((freeze != 0) == (m_bAreaTimeFrozen != 0))
        return;
    m_bAreaTimeFrozen = freeze != 0 ? 1 : 0;
    const double factor = freeze != 0 ? kAreaFreezeFactor : 1.0 / kAreaFreezeFactor;
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage(); pStorage != nullptr && pArea != nullptr)
    {
        const uint32_t areaIndex = CObjectId::GetAreaIndex(pArea->GetObjectId());
        const uint32_t slots = pStorage->GetSlotCount(kObjectTypeCreature);
        for (uint32_t index = 0; index < slots; ++index)
        {
            CGameObject* pObject = pStorage->GetLiveObjectAt(kObjectTypeCreature, index);
            CCreature* pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
            if (pCreature != nullptr && pCreature != this &&
                CObjectId::GetAreaIndex(pObject->GetObjectId()) == areaIndex)
                pCreature->ScaleTimeFactor(factor);
        }
    }
    ScaleTimeFactor(factor);
    SetStatus(kStatusAreaTimeFrozen, freeze != 0 ? 1 : 0, -1, 2.0f);
    if (IScene* pScene = pArea != nullptr ? pArea->GetProviderScene() : nullptr)
        pScene->MultiplyTimeScale(float(factor), 3, 1);
}

float CPlayerCreature::GetRunFactor() const
{
    if (HasStatus(kStatusNoRunning))
        return 0.0f;
    // No running before the run-up ran out moving forward, then full running a quarter second later.
    const float h = m_fRunUpTimer;
    float factor = 1.0f;
    if (h > 0.0f || m_nCombatMoveIndex != 0)
        factor = 0.0f;
    else if (h > -kRunUpRamp)
        factor = -h / kRunUpRamp;
    if (CGameObject* pTarget = GameObjectServices::FindObject(GetCurrentTargetId()); pTarget && pTarget != this)
    {
        const Vector d = pTarget->GetPosition() - const_cast<CPlayerCreature*>(this)->GetPosition();
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (distance < kRunStopDistance)
            factor = 0.0f;
        else if (distance < kRunEaseDistance)
            factor = std::min(factor, 2.0f * (distance - kRunStopDistance));
    }
    return factor;
}

bool CPlayerCreature::StepDriveState(bool stickMoved)
{
    CGameObject_AI* pAI = GetAI();
    if (!stickMoved)
    {
        if (m_nDriveState == kDriveRunning)
        {
            if (pAI != nullptr)
                pAI->ClearAllActions();
            m_nDriveState = kDriveOff;
        }
        return false;
    }
    m_nSelectionCycle = 0;
    if (m_nDriveState == kDriveRunning)
        return true;
    if (m_nDriveState == kDriveOff && pAI != nullptr)
    {
        // Queued on an earlier frame and not yet run.
        for (QorListPosition p = pAI->GetActionQueue().GetHeadPosition(); p != nullptr; p = p->next)
            if (static_cast<CAIAction*>(p->data)->m_nActionId == kActionDrive)
                return true;
        // The drive action takes over the queue; the stick already moves the player this frame, so that a
        // key moves the player on the frame that reads it.
        pAI->ClearAllActions();
        if (pAI->GetAIActive() != 0)
            pAI->AddAction(kActionDrive, -1);
        return true;
    }
    return false;
}
