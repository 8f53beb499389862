// The creature's per-frame update and its entry into and exit from the active area.
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "creatures/animationsystem.h"
#include "creatures/creatureappearance.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "screens/panelfloatingcombat.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"

#include <cmath>
#include <memory>

namespace
{
constexpr int kStatusChiCharge = 23;
// Heads turn only while the camera is nearer than 10 units.
constexpr float kHeadTrackCameraSq = 100.0f;
// A facing target is followed by the head from any distance.
constexpr float kFacingTargetLookRange = 1000.0f;
// Shoved: the position is set without checks and the collision code steps the push record.
constexpr int kStatusSinking = 41;
// Blocking without the block crust.
constexpr int kStatusBlockCrustHeld = 89;
// A style switch waits for the fight to take it (the style id is in m_nCombatState).
constexpr int kStatusPendingStyle = 28;
constexpr int kUpdateStatusSteering = 93;
// The player's camera behaviour that steers the player itself.
constexpr int32_t kRoomCameraBehavior = 0x1073;
constexpr uint16_t kNoAnimation16 = 0xFFFF;
// How long a body is run in its rest pose when it comes into play.
constexpr float kActivationPoseStep = 0.01f;
// The effect that carries a power-up's amount over a stay out of play (its float 1 holds the amount).
constexpr uint16_t kChiPowerUpEffect = 35;
// The effect a creature that enters play already dead or dying gets once.
constexpr int32_t kDeathEffectRow = 33;
// A faded corpse leaves play this long after the fade ended.
constexpr uint32_t kCorpseLingerMs = 3000;

uint64_t GameTimeMs()
{
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    return pTimer != nullptr ? pTimer->GetTime() / 1000u : 0;
}
} // namespace

void CCreature::Update()
{
    CGameObject::Update();
    const float dt = GetFrameSeconds();

    if (m_bDeathCheck != 0)
    {
        if (GetHealthValue() <= 0.0f || HasStatus(kStatusDead) || HasStatus(kStatusDying))
        {
            if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
            {
                if (CGameEffect* pEffect = pCampaign->CreateGameEffect(kDeathEffectRow, 0))
                    ApplyEffect(pEffect, 1, 0);
            }
        }
        m_bDeathCheck = 0;
    }

    UpdateHenchmanState();

    if (!IsActive() || m_pAnimBase == nullptr)
    {
        // Without a model the creature still lets its timed statuses run out.
        m_TimedStatuses.RemoveExpired();
        return;
    }

    if (m_fIlluminationDuration > 0.0f)
    {
        m_fIlluminationDuration -= dt;
        if (m_fIlluminationDuration <= 0.0f)
        {
            IlluminationClear();
            m_vIllumination = Vector();
        }
    }
    if (m_pSinkReaction != nullptr && HasStatus(kStatusSinking))
        GetCombatServices().StepSinkReaction(*this, *m_pSinkReaction);
    UpdateInteractionMarkers();
    m_pAnimBase->UpdateChannels(dt);
    if (m_fArrivalFadeLeft > 0.0f)
    {
        m_fArrivalFadeLeft = std::max(m_fArrivalFadeLeft - dt, 0.0f);
        SetModelAlpha(1.0f - m_fArrivalFadeLeft / m_fArrivalFadeSeconds);
    }
    if (GetRoomIndex() < 0 && GetRoomIndex() != ROOM_INDEX_UNKNOWN)
        return;

    if (m_bInCombat != 0)
    {
        UpdateCombatStep(dt);
        if (!IsActive() || m_pAnimBase == nullptr)
            return;
    }
    // The player under the room camera stands where the camera's own steering puts it.
    const CPlayerCreature* pAsPlayer = AsPlayerCreature();
    if (pAsPlayer == nullptr || pAsPlayer->m_pCameraManager == nullptr ||
        pAsPlayer->m_pCameraManager->GetCurrentType() != kRoomCameraBehavior)
        ApplyModelMotion();
    if (pAsPlayer != nullptr)
        UpdateMotionEffect(dt);
    UpdateHeadTrackingNearCamera();
    UpdateTurning();

    UpdateChiPowerUp();
    if (m_bInCombat != 0 && HasStatus(kStatusBlocking) && !HasStatus(kStatusBlockCrustHeld))
        ShowBlockCrustIfStyleKnown();
    UpdateChiCrust();
    if (m_bInCombat != 0)
        UpdateStyleCrusts();

    // Running: a run resets the timer and feeds the accumulator (a sprint four times over).
    m_fRunTimer += dt;
    const int32_t current = m_AnimController.GetCurrent();
    if (current == 4 || current == 270 || current == 269 || current == 6)
    {
        m_fRunTimer = 0.0f;
        m_fRunTimeAccum += current == 270 ? 4.0f * dt : dt;
    }
    else if (m_fRunTimeAccum != 0.0f && m_fRunTimer > 0.2f)
    {
        m_fRunTimeAccum = 0.0f;
        // The player stopped running in a fight: it lets go of the stick's pace and faces its target.
        if (IsPlayer() && m_bInCombat != 0)
        {
            SetStatus(kUpdateStatusSteering, 0, -1, 2.0f);
            FaceTarget(nullptr, 1, 0);
        }
    }

    if (m_pAnimQueue != nullptr && IsActive())
        m_pAnimQueue->Update();
    UpdateHealing();

    // The first update after the creature was placed takes up the triggers it stands in.
    if (m_bTriggerUpdatePending != 0 && GetRoomIndex() >= 0 && !IsDead())
    {
        UpdateTriggersForMove(GetPosition(), true);
        SignalCombatTriggers(0);
        m_bTriggerUpdatePending = 0;
    }
    m_vLastPosition = GetPosition();
    if (m_bInCombat != 0 && HasStatus(kStatusPendingStyle))
        StartStyleSwitch(m_nCombatState, 0, 1);
    m_TimedStatuses.RemoveExpired();
    // A fighter that is turning keeps turning toward its target.
    if (m_bInCombat != 0 && HasStatus(kStatusTurning))
    {
        if (CGameObject* pTarget = GetCurrentTarget())
            FaceTarget(pTarget, 1, 0);
    }

    if (m_fDeactivateAnimTime > 0.0f)
    {
        m_fDeactivateAnimTime -= dt;
        if (m_fDeactivateAnimTime < 0.0f)
        {
            m_nAnimOnDeactivate = kNoAnimation16;
            m_fDeactivateAnimTime = 0.0f;
            Deactivate(0);
            return;
        }
    }
    UpdateCorpseFade(GameTimeMs());
    if (!IsActive())
        return;
    // A face asked for with a delay shows once its time has come.
    UpdateEmotion();
    if (m_bHenchman != 0)
        UpdateCameraFade();
}

void CCreature::UpdateHeadTrackingNearCamera()
{
    if (m_bInCombat != 0)
        return;
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    ICamera* pCamera = pCampaign != nullptr ? pCampaign->GetCamera() : nullptr;
    if (pCamera == nullptr ||
        Vector::LengthSquared(pCamera->GetPosition() - GetPosition()) >= kHeadTrackCameraSq)
    {
        StopHeadTracking();
        return;
    }
    const uint32_t target = m_AI.GetLockOnTarget();
    if (target == kInvalidObjectId)
    {
        SelectHeadTrackingTarget();
        return;
    }
    // A target the head cannot follow is faced with the whole body.
    if (LookAtObject(target, kFacingTargetLookRange, 0) == 0)
        m_AI.FaceObject(target);
}

void CCreature::ModifyStatBase(int32_t type, int32_t amount, int32_t alsoCurrent)
{
    switch (type)
    {
    case 0:
        SetHealthBase(GetHealthBase() + amount);
        if (alsoCurrent != 0)
            ModifyStat(0, float(amount));
        break;
    case 1:
        SetChiBase(GetChiBase() + amount);
        if (alsoCurrent != 0)
            ModifyStat(1, float(amount));
        break;
    case 2:
    {
        // The focus meter's maximum only; its current value stays (within the new maximum).
        const float current = m_FocusMeter.GetCurrent();
        m_FocusMeter.SetMaximum(m_FocusMeter.GetMaximum() + float(amount));
        m_FocusMeter.SetCurrent(current);
        break;
    }
    case 3:
        SetDrunkBase(GetDrunkBase() + amount);
        if (alsoCurrent != 0)
            ModifyStat(3, float(amount));
        break;
    default:
        return;
    }
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (auto* pHud = pGui != nullptr ? pGui->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat) : nullptr)
        pHud->UpdateBars();
}

void CCreature::UpdateChiPowerUp()
{
    if (HasStatus(kStatusChiPowerUp))
    {
        ++m_nChiPowerUpFrames;
        const int32_t base = GetChiBase();
        // A chi base of 0 or less has nothing to power up (the period would divide by it).
        if (base > 0)
        {
            int32_t step = base / 100;
            int32_t period = 1;
            if (step < 1)
            {
                step = 1;
                period = 100 / base;
            }
            if (period > 0 && m_nChiPowerUpFrames % period == 0 && m_fChiPowerUpAmount < m_fChi)
                m_fChiPowerUpAmount = std::min(m_fChiPowerUpAmount + float(step), m_fChi);
        }
    }
    m_nChiCountdown -= int32_t(m_fChiPowerUpAmount);
    if (m_nChiCountdown <= 0)
    {
        m_nChiCountdown += 100;
        if (m_bChiCrustShown == 0)
        {
            CCrustEffect::Create(GetAlignmentCrustRow(), GetObjectId(), 0, -2, 1, 0, 1);
            m_bChiCrustShown = 1;
        }
    }
}

void CCreature::UpdateChiCrust()
{
    const uint32_t self = GetObjectId();
    const int32_t row = GetAlignmentCrustRow();
    if (m_bInCombat == 0)
    {
        if (m_bChiCrustShown != 0)
        {
            CCrustEffect::End(CCrustEffect::Find(self, row));
            m_bChiCrustShown = 0;
        }
        return;
    }
    if (HasStatus(kStatusChiCharge))
    {
        if (m_bChiCrustShown == 0)
        {
            CCrustEffect::Create(row, self, 0, -2, 1, 0, 1);
            m_bChiCrustShown = 1;
        }
        else if (m_fChi <= 0.0f)
            EndChiPowerUp(m_nChargeStage);
        return;
    }
    if (m_bChiCrustShown == 0 && m_fChiPowerUpAmount > 0.0f)
    {
        CCrustEffect::Create(row, self, 0, -2, 1, 0, 1);
        m_bChiCrustShown = 1;
    }
    if (m_fChiPowerUpAmount <= 0.0f && m_bChiCrustShown != 0)
    {
        CCrustEffect::End(CCrustEffect::Find(self, row));
        m_bChiCrustShown = 0;
    }
}

void CCreature::UpdateCorpseFade(uint64_t nowMs)
{
    if (m_bFadePending == 0 || IsPlayer() || !(HasStatus(kStatusDead) || HasStatus(kStatusDying)))
        return;
    float alpha = m_fFadeAlpha;
    if (nowMs > m_nFadeEndMs)
    {
        alpha = 0.0f;
        if (nowMs > uint64_t(m_nFadeEndMs) + kCorpseLingerMs)
        {
            m_bFadePending = 0;
            SetModelAlpha(alpha);
            Deactivate(0);
            return;
        }
    }
    else if (nowMs > m_nFadeStartMs && m_nFadeEndMs > m_nFadeStartMs)
        alpha = std::clamp(float(m_nFadeEndMs - nowMs) / float(m_nFadeEndMs - m_nFadeStartMs), 0.0f, 1.0f);
    SetModelAlpha(alpha);
}

void CCreature::SetModelAlpha(float alpha)
{
    m_fFadeAlpha = alpha;
    if (m_pAnimBase == nullptr)
        return;
    for (const uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
    {
        if (Gob* pModel = m_pAnimBase->GetModel(slot))
            pModel->SetModAlpha(alpha);
    }
}

void CCreature::Activate()
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr)
    {
        // Nothing to enter: the creature stays out of play.
        QOR_ASSERT("CCreature::Activate() : Trying to activate a creating in a non-existant area!\n");
        return;
    }
    CGameObject::Activate();
    if (!PrepareHenchmanActivation())
        return;
    m_bActivatedInArea = 1;
    InitStyles();
    // Just placed: the standing point it gets below takes no area transition.
    m_bTriggerUpdatePending = 1;
    // Without a template (or an appearance override) there is no appearance row to read.
    const bool hasAppearance = m_pStaticCResObject != nullptr || GetAppearanceOverride() >= 0;
    if (hasAppearance)
        LoadGaitSpeeds();
    if (m_pAnimBase == nullptr)
    {
        // A new binding and appearance: the row's body, the head of the head type, then the row's shadow
        // and spawn crust. Without a row there is nothing to make an appearance of: an empty binding.
        if (!hasAppearance)
            SetAnimBase(std::make_unique<CCreatureAnimBase>());
        else
        {
            CCreatureAppearance& appearance = CreateAppearance(CResRef(), CANIMBASE_CREATURE_HEAD);
            const int32_t row = GetAppearanceType();
            appearance.CreateBodyAppearance(row);
            if (!m_pAnimBase->HasBody())
                QOR_WARNING("CCreature::ActivateInArea(): No AnimBase for a creature! Crashy crashy!");
            appearance.CreateHeadAppearance(GetHeadType(), 0);
            // The models were loaded into the base after the creature took it.
            SetHasAnimationChannel(kBodyChannel, m_pAnimBase->HasBody());
            SetHasAnimationChannel(kHeadChannel, m_pAnimBase->HasHead());
            appearance.CreateShadow(row);
            appearance.SpawnCrust(row);
        }
        // The saved variants and the stunt models go onto the models the appearance gave.
        SetBodyOverride(m_nBodyOverride);
        SetHeadOverride(m_nHeadOverride);
        LoadCombatStuntModel();
        LoadAreaStuntModels();
        AddSoundAnimationEvents();
        ApplyExtraAnimationMods();
        // A glow that outlived the old models lights the new ones for what is left of it.
        if (m_fIlluminationDuration > 0.0f)
            IlluminationSet(m_vIllumination, m_fIlluminationDuration);
    }
    m_pAnimBase->SetScene(g_pScene);
    if (m_pAnimQueue == nullptr)
        m_pAnimQueue = std::make_unique<CCombatAnimQueue>(this);
    if (m_pFighterShapes == nullptr)
    {
        // Without an appearance there is no skeleton kind: the shapes stay empty.
        const int32_t skeleton =
            hasAppearance ? GetAppearance().m_nSkeleton : CCreatureAppearance::kSkeletonOther;
        m_pFighterShapes = std::make_unique<CCdFighter>(m_pAnimBase.get(), skeleton);
    }
    CollectWeaponHooks();
    // Whether the style's weapons stay on at all times ("AlwaysPacking", 0 when the row has none).
    int32_t packing = 0;
    if (const C2DA* pRows = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
        hasAppearance && pRows != nullptr)
        pRows->GetInt(GetAppearanceType(), "AlwaysPacking", packing);
    m_nAlwaysPacking = packing;
    if (m_nAlwaysPacking != 0)
        UpdateStyleWeapon(0);

    // Placement on a safe standing point; the player's own activation places the player.
    if (!IsPlayer())
    {
        Vector point;
        const Vector position = GetPosition();
        if (pArea->FindSafePointNear(position.x, position.y, position.z, 1.0f, this, 0.5f, point, nullptr, 1,
                                     1, 1) != 0)
            SetPosition(point, 1);
        else
            SetPosition(position, 1);
    }
    else if (m_pAnimBase != nullptr)
        m_pAnimBase->SetPosition(GetPosition());
    SetRoomIndex(ROOM_INDEX_UNKNOWN);
    UpdateRoom();
    // The facing it stands with is also the one it turns toward: a turn left over from before it left
    // play does not start again.
    SetFacingImmediate(m_Positional.GetOrientation());
    m_fMoveRate = 0.0f;
    m_fLocomotionRate = 0.0f;

    // The body settles into its rest pose in the scene (woken for it if asleep), and the pose is let go of.
    PoseNewModel(m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY), 0, kActivationPoseStep, true, "pause",
                 kAnimStopNamed);

    bool restored = false;
    if (m_pAnimState != nullptr)
    {
        m_pAnimBase->RestoreAnimationState(*m_pAnimState);
        restored = !m_pAnimState->m_Body.m_aChannels.empty();
        FreeAnimationState();
    }
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    float radius = 0.5f;
    if (!hasAppearance || pTable == nullptr || !pTable->GetFloat(GetAppearanceType(), "PERSPACE", radius) ||
        !(radius > 0.0f))
        radius = 0.5f;
    m_fPersonalRadius = radius;
    if (Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY))
        pBody->SetPersonalSpace(radius);
    // Whatever it looked at before, it looks at nothing until something catches its eye.
    m_idLookAt = kInvalidObjectId;
    // Head tracking of the row (a kept binding was never read for it): without "HEADTRACK" the head never
    // turns, whatever arcs the row gives.
    int32_t track = 0;
    const bool tracks =
        hasAppearance && pTable != nullptr && pTable->GetInt(GetAppearanceType(), "HEADTRACK", track);
    if (hasAppearance)
    {
        CCreatureAppearance& look = GetAppearance();
        look.m_nHeadTrack = tracks ? track : 0;
        look.m_fHeadArcH = 0.0f;
        look.m_fHeadArcV = 0.0f;
        if (tracks)
        {
            pTable->GetFloat(GetAppearanceType(), "HEAD_ARC_H", look.m_fHeadArcH);
            pTable->GetFloat(GetAppearanceType(), "HEAD_ARC_V", look.m_fHeadArcV);
        }
    }
    m_strMisc = tracks ? CQorString("hturn_g") : CQorString();

    // A creature that was playing something when saved goes on with it; else it idles.
    if (m_nPendingAnimation >= 0)
    {
        const int32_t animation = m_nPendingAnimation;
        m_nPendingAnimation = -1;
        m_AnimController.SetCurrent(-1);
        CAnimRequest request(animation, GetObjectId(), 3);
        request.m_nRequestFlags |= ANIMREQ_ALWAYS_SYNC;
        if (CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem())
        {
            // The restored channels already play it where it was: the system only keeps its copy of the
            // request. Without saved channels it is played afresh.
            if (restored)
            {
                pSystem->RecordRequest(request);
                m_AnimController.SetCurrent(animation);
            }
            else if (pSystem->Submit(request) == 1)
                m_AnimController.SetCurrent(animation);
        }
    }
    // Idle unless something plays (a binding made anew plays nothing, whatever the controller remembers).
    const CAnimChannels* pBody = m_pAnimBase->GetChannels(CANIMBASE_CREATURE_BODY);
    if (m_AnimController.GetCurrent() < 0 || (pBody != nullptr && pBody->GetCount() == 0))
    {
        // The controller may still name the idle that a new body does not play: it is asked afresh, and
        // keeps naming the idle if even that fails.
        const int32_t before = m_AnimController.GetCurrent();
        m_AnimController.SetCurrent(-1);
        if (PlayMovementAnimation(0, 2) != 0)
        {
            // Whatever the body had queued before it came into play must not follow the idle.
            if (CAnimChannels* pChannels = m_pAnimBase->GetChannels(CANIMBASE_CREATURE_BODY))
                pChannels->Play(nullptr, 1.0f, kAnimPlayDropQueued, -1.0f, -1.0f);
        }
        else if (before == kIdleAnimation)
            m_AnimController.SetCurrent(kIdleAnimation);
    }

    m_Effects.ApplyPendingEffects();
    // A power-up still charged lives on as an effect of its own (the stage-2 ending below clears the amount).
    if (m_fChiPowerUpAmount > 0.0f)
    {
        CGameEffect* pEffect = new CGameEffect(1);
        pEffect->m_nType = kChiPowerUpEffect;
        pEffect->SetDurationType(0);
        pEffect->SetFloat(1, m_fChiPowerUpAmount);
        // Its own power-up: nothing of the creature's resists it.
        pEffect->m_nCreator = GetObjectId();
        ApplyEffect(pEffect, 1, 0);
        m_bChiCrustShown = 1;
    }
    // Every creature in play hears its evade and talk events; the combat listeners come with a fight
    // (EnterCombat), or at once for one that is still in a fight it entered before (it will not enter again).
    RegisterActivateEvents();
    if (m_bInCombat != 0)
        RegisterAnimationEvents();
    // The appearance's own sound (a hum, a buzz) plays on the creature while it is in play.
    CQorString soundCue;
    if (hasAppearance && pTable != nullptr &&
        pTable->GetString(GetAppearanceType(), "DefaultSoundCue", soundCue) && !soundCue.IsEmpty())
    {
        if (m_pVoiceCue != nullptr)
            m_SoundSource.StopCue(m_pVoiceCue.get(), 1);
        m_pVoiceCue = std::make_unique<CSoundCue>();
        m_SoundSource.PlayCue(m_pVoiceCue.get(), soundCue.CStr(), -1, -1.0f, 0);
    }
    // The combat AI fights for this creature.
    GetCombatServices().SetCombatAIOwner(*this);
    m_LootDrops.Setup(this);
    SetModelsFlag(m_bPlotGiver == 0 ? 1u : 0u);
    m_bTriggerUpdatePending = 1;
    m_vLastSetPosition = GetPosition();
    m_vLastPosition = GetPosition();
    // A power-up does not outlast leaving play: its crust, amount, counter and status end (stage 2).
    EndChiPowerUp(2);

    if (m_nAnimOnActivate != kNoAnimation16 && m_bEnableOrientationChanges != 0)
    {
        m_nFlags &= ~OBJECT_FLAG_HOLD_POSE;
        m_AnimController.PlayAnimation(m_nAnimOnActivate, 1.0f, 0x802, 0.0f, nullptr);
    }
    for (const uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
    {
        if (Gob* pModel = m_pAnimBase->GetModel(slot))
            pModel->SetScale(pModel->GetScale() * m_fSizeScale, true);
    }
    ApplyActivationLooks();
    if (m_fDestAlpha != 1.0f)
        SetModelAlpha(m_fDestAlpha);

    if (m_bHenchman != 0 && m_nHenchmanState == 1)
    {
        m_nHenchmanState = 2;
        if (m_bHenchmanArrival != 0)
        {
            // Summoned: it appears out of thin air.
            m_VisualEffects.CreateVisualEffect(kArrivalEffect, 1, 3, nullptr, 0.0f, -1,
                                               CQorString("HeadBone"), CQorString("Root"), Vector());
            SetModelAlpha(0.0f);
            m_fArrivalFadeLeft = m_fArrivalFadeSeconds = kArrivalFadeSeconds;
            m_bHenchmanArrival = 0;
        }
    }
}

void CCreature::AddStyle(int32_t styleId, int32_t level)
{
    if (styleId < 0)
        return;
    CStyleDescriptor* pTarget = nullptr;
    for (const std::unique_ptr<CStyleDescriptor>& pStyle : m_lstStyles)
    {
        if (pStyle == nullptr ||
            int32_t(uint32_t(pStyle->m_nStyleId) & ~CStyleDescriptor::kDisabledBit) != styleId)
            continue;
        if (pStyle->IsEnabled())
            return;
        pTarget = pStyle.get();
        break;
    }
    if (pTarget == nullptr)
    {
        m_lstStyles.push_back(std::make_unique<CStyleDescriptor>());
        pTarget = m_lstStyles.back().get();
    }
    // A disabled entry is learnt afresh: the style table's record, the appearance's resistances, the
    // weapons.
    pTarget->Load(styleId, level, 0, GetAppearanceType());
    // The descriptor's load starts every style at level 1; the level learnt at is kept.
    pTarget->m_nStyleLevel = uint8_t(level < 1 ? 1 : (level > 255 ? 255 : level));
    OnStyleGained(styleId);
}

void CCreature::AddHenchmanStyle(int32_t row, const C2DA* pTable)
{
    std::unique_ptr<C2DA> pOwn;
    if (pTable == nullptr)
    {
        pOwn = std::make_unique<C2DA>(CResRef("henchstyles"), 0);
        if (!pOwn->Load2DArray())
            return;
        pTable = pOwn.get();
    }
    int32_t styleId = -1;
    if (row < 0 || row >= pTable->GetRowCount() || !pTable->GetInt(row, "ID", styleId) || styleId < 0)
        return;
    if (FindKnownStyle(styleId) >= 0)
        return;
    int32_t level = 1;
    int32_t school = 0;
    pTable->GetInt(row, "LEVEL", level);
    pTable->GetInt(row, "SCHOOL", school);
    m_lstStyles.push_back(std::make_unique<CStyleDescriptor>());
    CStyleDescriptor& style = *m_lstStyles.back();
    style.Load(styleId, level, uint8_t(school), GetAppearanceType());
    style.m_nStyleLevel = uint8_t(level < 1 ? 1 : (level > 255 ? 255 : level));
    // The row's own values, where it gives them, over the style table's.
    int32_t integer = 0;
    if (pTable->GetInt(row, "ADVANCEINFO", integer))
        style.m_nAdvanceInfo = uint32_t(integer);
    static const char* const kFactorColumns[CStyleData::kFactorCount] = {
        "HEALTHMOD", "CHIMOD", "FOCUSMOD", "DRUNKMOD", "HEALTHOPP", "CHIOPP", "FOCUSOPP",
        "DRUNKOPP", "EFFECTOPP", "HEALTHBLK", "CHIBLK", "FOCUSBLK", "DRUNKBLK", "EFFECTBLK"};
    for (int32_t i = 0; i < CStyleData::kFactorCount; ++i)
    {
        float value = 0.0f;
        if (pTable->GetFloat(row, kFactorColumns[i], value))
            style.m_aFactors[i] = value;
    }
    if (pTable->GetInt(row, "VISUALEFFECT", integer))
        style.m_nVisualEffect = integer;
    if (pTable->GetInt(row, "HEALSPEED", integer))
        style.m_fHealSpeed = float(integer);
    if (pTable->GetInt(row, "CHIHEALCOST", integer))
        style.m_fChiHealCost = float(integer);
    float speed = 0.0f;
    if (pTable->GetFloat(row, "SPEEDMULT", speed))
        style.m_fSpeedMult = speed;
    // Its columns are the style's levels already: the activation's rebuild must not overwrite them.
    style.m_nFirstLoad = 0;
    m_nCurrentStyleIndex = int32_t(m_lstStyles.size()) - 1;
    m_nCurrentStyleId = uint32_t(styleId);
}

namespace
{
// The room of a room index, loaded or not (unloaded rooms are kept as -3 - room); -1 for none.
int32_t RoomOfIndex(int32_t index)
{
    if (index >= 0)
        return index;
    return index <= -3 ? -index - 3 : -1;
}

CPlayerCreature* PlayerCreature()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
}

} // namespace

bool CCreature::PrepareHenchmanActivation()
{
    CPlayerCreature* pPlayer = PlayerCreature();
    if (pPlayer != nullptr && pPlayer != this && m_nHenchmanState == 0)
    {
        // A companion is known by its blueprint and its tag, so a loaded one is found before its record
        // holds its id.
        const int32_t slot = pPlayer->GetHenchmanIndex(this);
        if (slot >= 0)
        {
            pPlayer->ApplyHenchmanLevelTable(slot, *this, 0);
            m_bHenchman = 1;
            const int32_t appearance = pPlayer->m_aHenchmanRecords[slot].m_nCurrAppearance;
            if (appearance != -1)
                SetAppearanceOverride(appearance);
        }
    }
    if (m_bHenchman == 0 || m_nHenchmanState != 0)
        return true;
    m_nHenchmanState = 1;
    UpdateRoom();
    if (pPlayer != nullptr && pPlayer->GetRoomIndex() == ROOM_INDEX_UNKNOWN)
        pPlayer->UpdateRoom();
    const int32_t playerRoom = pPlayer != nullptr ? RoomOfIndex(pPlayer->GetRoomIndex()) : -1;
    // Outside cutscenes a henchman whose room is not loaded waits for it (the update activates it then),
    // unless the player stands in that room.
    return GameObjectServices::InCutscene() || GetRoomIndex() >= 0 ||
           RoomOfIndex(GetRoomIndex()) == playerRoom;
}

void CCreature::UpdateHenchmanState()
{
    if (m_bHenchman == 0)
        return;
    if (m_nHenchmanState == 1 && GetRoomIndex() >= 0)
    {
        Activate();
        return;
    }
    if (m_nHenchmanState != 2 || GetRoomIndex() >= 0)
        return;
    uint32_t active = kInvalidObjectId;
    if (const CPlayerCreature* pPlayer = PlayerCreature())
        pPlayer->GetActiveHenchmanId(&active);
    // The henchman that goes with the player stays; the others are put away while their room is unloaded.
    if (active == GetObjectId() || GameObjectServices::InCutscene() || (GetFlags() & 0x8) != 0 ||
        HasStatus(kStatusDead) || HasStatus(kStatusDying))
        return;
    m_nHenchmanState = 3;
    Deactivate(0);
}

void CCreature::Deactivate(int32_t keepActive)
{
    if (m_nAnimOnDeactivate != kNoAnimation16 && m_bEnableOrientationChanges != 0 && m_pAnimBase != nullptr &&
        m_fDeactivateAnimTime <= 0.0f && keepActive == 0 && IsActive())
    {
        m_nFlags &= ~OBJECT_FLAG_HOLD_POSE;
        m_AnimController.PlayAnimation(m_nAnimOnDeactivate, 1.0f, 0, 0.0f, nullptr);
        const int32_t ms = m_pAnimBase->GetAnimationLength(m_nAnimOnDeactivate);
        m_fDeactivateAnimTime = ms > 0 ? float(ms) / 1000.0f : 1.0f;
        // The update deactivates the creature once the animation has played.
        return;
    }
    LeavePlayParts();
    m_AnimController.SetCurrent(-1);
    m_bActivatedInArea = 0;
    CGameObject::Deactivate(keepActive);
    // A creature leaving its area takes no cutscene stand-in with it.
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        pCampaign->ClearCutsceneStuntModels(this);
    if (m_pAnimBase != nullptr)
        m_pAnimBase->SetScene(nullptr);
    ReleaseAnimBase();
    m_pAppearance.reset();
    m_pAnimQueue.reset();
    if (m_pVoiceCue != nullptr)
    {
        m_SoundSource.StopCue(m_pVoiceCue.get(), 1);
        m_pVoiceCue.reset();
    }
    SetHasAnimationChannel(kBodyChannel, false);
    SetHasAnimationChannel(kHeadChannel, false);
}

CResRef CCreature::GetBodyModelName() const
{
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(3) : nullptr;
    CQorString name;
    if (pTable == nullptr || !pTable->GetString(GetAppearanceType(), "Model", name))
        return CResRef();
    return CResRef(name.CStr());
}

CResRef CCreature::GetRecordModelName() const
{
    constexpr int kStatusRecordTransformed = 72;
    constexpr int kStatusRecordTransformPending = 29;
    if ((HasStatus(kStatusRecordTransformed) || HasStatus(kStatusRecordTransformPending)) && !m_aSavedForms.empty() &&
        m_aSavedForms.back().m_bHasFormRecord != 0)
    {
        C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kAppearanceTable) : nullptr;
        CQorString name;
        if (pTable != nullptr && pTable->GetString(m_aSavedForms.back().m_nAppearance, "MODELA", name) &&
            !name.IsEmpty())
            return CResRef(name.CStr());
    }
    return GetBodyModelName();
}
