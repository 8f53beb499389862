/*
 * Runs one visual effect on an object or in an area, from table row to removal. LoadVisualEffect
 * fills it from the row of its id, Attach puts its models in a scene, Start picks the first phase,
 * Update moves it on frame by frame and End cuts it short. Two tracks run side by side: the
 * model's phases, timed by m_nPhaseTimer, and a type effect such as a texture, beam or blur,
 * tracked by m_nTypeEffectState. The type effect needs Attach to have run, but both Attach and
 * Start try to begin it. IsRemovable tells when both tracks and any shake are over. Motion blur
 * effects share s_nMotionBlurCount.
 */
#include "combat/visualeffect.h"

#include "base/2da.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "combat/effectlodmanager.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "render/engineservices.h"
#include "scene/animinstance.h"
#include "scene/verdaninterface.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Shared by all effects: StartTypeEffect raises it for a motion blur, RemoveMotionBlur lowers it,
// and the focus trails go off when it reaches zero.
int32_t CVisualEffect::s_nMotionBlurCount = 0;

namespace
{
constexpr int32_t kVfxTable = 7;
// Sound stages handed with the effect's sounds: the cessation, the looping duration and the impact.
constexpr int32_t kVfxStageCessation = 0;
constexpr int32_t kVfxStageLoop = 1;
constexpr int32_t kVfxStageImpact = 2;
// Engine value given to every new effect model.
constexpr int32_t kVfxModelFlagValue = 3;
// The priority of a texture-with-value ("M") type effect among effects of its type.
constexpr uint8_t kVfxModelTexturePriority = 20;
// The value handed with the texture of an "M" type effect.
constexpr float kVfxModelTextureValue = 0.02f;
constexpr float kVfxBlurTrailStrength = 0.75f;

uint8_t VfxTypeFromCell(const CQorString& type)
{
    // Exact, one upper-case letter: "t" is no type effect.
    if (type == "T")
        return CVisualEffect::kTypeTexture;
    if (type == "E")
        return CVisualEffect::kTypeAddedTexture;
    if (type == "B")
        return CVisualEffect::kTypeBeam;
    if (type == "M")
        return CVisualEffect::kTypeModelTexture;
    if (type == "R")
        return CVisualEffect::kTypeMotionBlur;
    // Empty and unknown cells end up here; Start and StartTypeEffect then leave the type effect
    // out and only the model counts.
    return CVisualEffect::kKindNone;
}

// A null table and a failed read both give the fallback, so callers need no check of their own.
// The fallback is returned explicitly, whatever GetInt may have left in value.
int32_t VfxReadInt(const C2DA* pTable, int32_t row, const char* column, int32_t fallback)
{
    int32_t value = fallback;
    if (pTable == nullptr || !pTable->GetInt(row, column, value))
        return fallback;
    return value;
}

float VfxReadFloat(const C2DA* pTable, int32_t row, const char* column)
{
    float value = 0.0f;
    if (pTable == nullptr || !pTable->GetFloat(row, column, value))
        return 0.0f;
    return value;
}

CQorString VfxReadString(const C2DA* pTable, int32_t row, const char* column)
{
    CQorString value;
    if (pTable == nullptr || !pTable->GetString(row, column, value))
        return CQorString();
    return value;
}

// Gives null when the object, its anim base or its body model is absent, so callers can pass an
// unresolved owner or target straight in.
Gob* VfxBodyModel(CGameObject* pObject)
{
    CAnimBase* pAnimBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    return pAnimBase != nullptr ? pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

// The caller owns the result: ReleaseModels or DropBeamModel deletes it later. A failed creation
// gives null.
Gob* VfxCreateModel(const CQorString& name, const char* kind)
{
    Gob* pModel = CreateModelGob(name.CStr(), kind, nullptr, nullptr, nullptr);
    if (pModel != nullptr)
    {
        pModel->PushValue(kVfxModelFlagValue);
        pModel->Show();
    }
    return pModel;
}

// The campaign camera's running behaviour, or null.
CBehaviorCamera* VfxRunningCameraBehavior()
{
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    if (pPlayer == nullptr || !pPlayer->m_pCameraManager)
        return nullptr;
    return pPlayer->m_pCameraManager->GetRunning();
}
} // namespace

// Gives -1 when no rules are loaded, which LoadVisualEffect rejects like any other negative row.
int32_t GetVisualEffectRow(int32_t id)
{
    return g_pRules != nullptr ? g_pRules->GetVisualEffectRow(id) : -1;
}

CVisualEffect::CVisualEffect(CGameObject_VisualEffects* pHolder) : m_pHolder(pHolder)
{
}

// Unregisters first, so that the LOD manager is told while the effect is still whole. It doesn't
// undo the type effect on the owner; End, Destroy and DetachModels do that through StopTypeEffect.
CVisualEffect::~CVisualEffect()
{
    if (m_bLodRegistered != 0)
        CEffectLodManager::Unregister(this);
    m_bLodRegistered = 0;
    ReleaseModels();
    StopLoopingSound();
}

// The effect keeps object ids, not pointers, and looks them up at every use. An object that is
// gone therefore shows up as null, and callers must check for it each time.
CGameObject* CVisualEffect::ResolveOwner() const
{
    return m_nOwnerId != kInvalidObjectId ? GameObjectServices::FindObject(m_nOwnerId) : nullptr;
}

CGameObject* CVisualEffect::ResolveTarget() const
{
    return m_nTargetId != kInvalidObjectId ? GameObjectServices::FindObject(m_nTargetId) : nullptr;
}

// Only prepares the effect: nothing plays until Start. It returns false for a missing owner, a
// missing row, or an area effect that has neither a model nor a camera shake. A model that fails
// to load on an ordinary object only logs a warning and still returns true.
bool CVisualEffect::LoadVisualEffect(uint16_t id, int32_t instant, uint32_t duration, int32_t lodClass,
                                     uint32_t ownerId, uint32_t targetId, const CQorString& targetNode,
                                     const CQorString& ownerNode, const Vector& offset,
                                     const Vector& areaPosition)
{
    // A lasting effect without a duration is open-ended and begins with one hold, which End must
    // release. Instant and timed effects begin with none. For example, instant 0 and duration 0
    // give 1, while instant 0 and duration 5000 give 0.
    m_nHoldCount = instant == 0 && duration == 0 ? 1 : 0;
    m_nLodClass = lodClass;
    m_nOwnerId = ownerId;
    m_nTargetId = targetId;
    m_nEffectId = id;
    m_sTargetNode = targetNode;
    m_sOwnerNode = ownerNode;
    // Done means that no model is left to wait for. It starts set, so an effect without a model
    // depends only on its type effect; the branches below clear it when a model is expected.
    m_bDone = 1;

    CGameObject* pOwner = ResolveOwner();
    if (pOwner == nullptr)
        return false;
    CGameObject* pTarget = ResolveTarget();

    m_nRow = GetVisualEffectRow(id);
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kVfxTable) : nullptr;
    // The row is checked against the table size as well as for -1, and m_nRow goes back to -1 on
    // failure because UpdateShake reads the table again for any row from 0 up.
    if (m_nRow < 0 || pTable == nullptr || m_nRow >= pTable->GetRowCount())
    {
        QOR_WARNING_F("CVisualEffect::LoadVisualEffect: No row for visual effect %d.", int(id));
        m_nRow = -1;
        return false;
    }
    IGameOptions* pOptions = GameObjectServices::GetOptions();
    // Without options gore counts as on. The low gore model is used only when gore is off and its
    // cell is filled; otherwise the normal model is read.
    const bool gore = pOptions == nullptr || pOptions->GetGore() != 0;
    CQorString modelName = VfxReadString(pTable, m_nRow, "LowGoreModel");
    if (gore || modelName.IsEmpty())
        modelName = VfxReadString(pTable, m_nRow, "Model");
    m_nType = VfxTypeFromCell(VfxReadString(pTable, m_nRow, "Type"));
    m_nTypePriority = m_nType == kTypeModelTexture ? kVfxModelTexturePriority : 0;
    m_sBeamModelName = VfxReadString(pTable, m_nRow, "ProgModel");
    m_sTextureName = VfxReadString(pTable, m_nRow, "ProgTexture");
    m_nShakeStrength = VfxReadInt(pTable, m_nRow, "ShakeType", 0);
    m_nShakeDelay = VfxReadInt(pTable, m_nRow, "ShakeDelay", 0);
    m_nShakeDuration = VfxReadInt(pTable, m_nRow, "ShakeDuration", 0);
    // The fallback is -1 rather than 0 because StartRumble takes -1 as "no rumble".
    m_nRumblePattern = VfxReadInt(pTable, m_nRow, "RumblePattern", -1);
    m_fRumbleCutOff = VfxReadFloat(pTable, m_nRow, "RumbleCutOff");
    m_fRumbleRadius = VfxReadFloat(pTable, m_nRow, "RumbleRadius");
    m_sSoundName = VfxReadString(pTable, m_nRow, "Sound");
    m_bOrientationOff = VfxReadInt(pTable, m_nRow, "OrientationOff", 0) != 0 ? 1 : 0;
    const bool cameraShake = VfxReadInt(pTable, m_nRow, "CameraShake", 0) != 0;
    m_nHasDuration = instant == 0 ? 1 : 0;

    // An area has no body to attach to, so the effect gets its own anim base at areaPosition and
    // drops its target.
    if (pOwner->AsArea() != nullptr)
    {
        m_nTargetId = kInvalidObjectId;
        m_pAreaAnimBase = std::make_unique<CVisualEffectAnimBase>();
        m_bPlacedInArea = 1;
        // An effect that only shakes the camera may stand in the area without a model.
        if (!m_pAreaAnimBase->LoadModel(CResRef(modelName), CANIMBASE_CREATURE_BODY) && !cameraShake)
            return false;
        // Borrowed from the anim base, which keeps ownership; ReleaseModels must not delete this
        // pointer in the area case.
        m_pModel = m_pAreaAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
        if (m_pModel == nullptr && !cameraShake)
            return false;
        m_pAreaAnimBase->SetPosition(areaPosition);
        m_bDone = 0;
    }
    else
    {
        // Node names are checked now, while both bodies are at hand, and a node that the body
        // lacks becomes "root", so later attaching uses a valid name.
        Gob* pTargetModel = VfxBodyModel(pTarget);
        if (pTargetModel != nullptr && pTargetModel->FindPart(m_sTargetNode.CStr()) == nullptr)
            m_sTargetNode = "root";
        Gob* pOwnerModel = VfxBodyModel(pOwner);
        // When the owner has no body, its node name is checked against the target's body instead.
        if (pOwnerModel == nullptr)
            pOwnerModel = pTargetModel;
        if (pOwnerModel != nullptr && pOwnerModel->FindPart(m_sOwnerNode.CStr()) == nullptr)
            m_sOwnerNode = "root";
        if (!modelName.IsEmpty())
        {
            m_pModel = VfxCreateModel(modelName, "fxnode");
            m_bDone = 0;
            if (m_pModel == nullptr)
                QOR_WARNING("CVisualEffect::LoadVisualEffect: Failed to load visual effect.");
        }
    }

    m_vOffset = offset;
    if (m_nHasDuration != 0)
    {
        m_nDuration = duration;
        m_nTypeEffectTimer = 0;
    }
    else
    {
        m_nDuration = 0;
        m_nTypeEffectTimer = kImpactMs;
    }
    m_bAwaitingStart = 1;
    m_bRumbleStarted = 0;
    ApplyLod();
    return true;
}

// Does nothing on a second call unless forced, because m_bTypeEffectStarted stays set once
// attached. Models go to the owner's body here; a beam is moved on to its target by
// StartTypeEffect.
void CVisualEffect::Attach(int32_t force)
{
    if (force == 0 && m_bTypeEffectStarted != 0)
        return;
    if (m_bPlacedInArea == 0)
    {
        Gob* pOwnerModel = VfxBodyModel(ResolveOwner());
        if (pOwnerModel != nullptr)
        {
            if (m_pModel != nullptr)
            {
                // The model joins the owner's scene before it is attached to a part of the owner's
                // body.
                m_pModel->SetScene(pOwnerModel->GetScene(), 0);
                if (m_bOrientationOff != 0)
                {
                    m_pModel->AttachToGobPart(pOwnerModel, m_sOwnerNode.CStr(), 3, 0);
                    m_pModel->SetRootOrientation(Quaternion());
                }
                else
                {
                    m_pModel->AttachToGobPart(pOwnerModel, m_sOwnerNode.CStr(), 0, 0);
                }
            }
            if (m_pBeamModel != nullptr)
            {
                m_pBeamModel->SetScene(pOwnerModel->GetScene(), 0);
                m_pBeamModel->AttachToGobPart(pOwnerModel, "root", 0, 0);
            }
        }
    }
    else if (m_pAreaAnimBase != nullptr)
    {
        CArea* pArea = GameObjectServices::GetActiveArea();
        if (pArea != nullptr)
            m_pAreaAnimBase->SetScene(pArea->GetProviderScene());
    }
    // Must be set before the call below, since StartTypeEffect returns at once while this flag is
    // zero.
    m_bTypeEffectStarted = 1;
    m_bAttached = 1;
    StartTypeEffect();
}

// The result steers the phases: callers choose the next phase by whether the animation could be
// played. lengthMs is written only on success, in whole milliseconds, so a length of 1.5 seconds
// gives 1500.
bool CVisualEffect::PlayModelAnimation(Gob* pModel, const char* name, bool loop, uint32_t* lengthMs)
{
    if (pModel == nullptr)
        return false;
    // The engine falls back to a model's "default" animation; an effect phase needs its own.
    const Animation* pAnimation = pModel->FindAnimation(name, nullptr);
    if (pAnimation == nullptr || strcasecmp(pAnimation->m_szName, name) != 0)
        return false;
    const float length = pAnimation->m_fLength;
    int32_t status = 0;
    if (pModel->PlayAnimation(name, 1.0f, loop ? 0 : kAnimOnce, 0.0f, -1.0f, &status) == 0)
        return false;
    if (lengthMs != nullptr)
        *lengthMs = uint32_t(length * 1000.0f);
    return true;
}

// Keeps no handle to the sound, so it can't be moved or stopped afterwards. Looping sounds go
// through m_pSoundCue for that reason.
void CVisualEffect::PlaySoundOnce(int32_t stage)
{
    if (m_sSoundName.IsEmpty() || g_pSound == nullptr)
        return;
    g_pSound->PlayOneShotCueAt(m_sSoundName.CStr(), GetPosition(), stage);
}

void CVisualEffect::PlaySoundLooping()
{
    if (m_sSoundName.IsEmpty() || g_pSound == nullptr)
        return;
    // The cue object is made once and reused; StopLoopingSound releases the sound but keeps the
    // object.
    if (!m_pSoundCue)
        m_pSoundCue = std::make_unique<CSoundCue>();
    const Vector position = GetPosition();
    g_pSound->PlayCueAtPosition(m_pSoundCue.get(), m_sSoundName.CStr(), position.x, position.y, position.z,
                                kVfxStageLoop);
}

void CVisualEffect::StopLoopingSound()
{
    if (m_pSoundCue)
        m_pSoundCue->Release();
}

void CVisualEffect::DropBeamModel()
{
    delete m_pBeamModel;
    m_pBeamModel = nullptr;
}

void CVisualEffect::ReleaseModels()
{
    DropBeamModel();
    if (m_pAreaAnimBase != nullptr)
    {
        // The binding owns the area model.
        m_pAreaAnimBase->ReleaseModel(CANIMBASE_CREATURE_BODY);
        m_pModel = nullptr;
    }
    else
    {
        delete m_pModel;
        m_pModel = nullptr;
    }
}

// Runs once: m_bAwaitingStart is cleared below, and an effect already finished by End is refused.
// The model track starts with "impact" if it has that animation, otherwise with "duration" for a
// lasting effect.
void CVisualEffect::Start()
{
    if (m_bAwaitingStart == 0 || m_bFinished != 0)
        return;
    if (m_pModel != nullptr)
    {
        m_nPhaseTimer = 0;
        uint32_t lengthMs = 0;
        if (PlayModelAnimation(m_pModel, "impact", false, &lengthMs))
        {
            m_nPhase = kPhaseImpact;
            m_nPhaseTimer = lengthMs;
            if (m_bLodHidden == 0)
                PlaySoundOnce(kVfxStageImpact);
        }
        else if (m_nHasDuration != 0)
        {
            m_nPhase = kPhaseDuration;
            PlayModelAnimation(m_pModel, "duration", true, nullptr);
            if (m_bLodHidden == 0)
                PlaySoundLooping();
        }
        else
        {
            // An instant effect without an "impact" animation still gets a timed impact phase, so
            // Update has a timer to run down and can finish it.
            m_nPhase = kPhaseImpact;
            m_nPhaseTimer = kImpactMs;
        }
    }

    m_nTypeEffectState = 0;
    DropBeamModel();
    if (m_nType == kTypeBeam && !m_sBeamModelName.IsEmpty())
        m_pBeamModel = VfxCreateModel(m_sBeamModelName, "fxbeam");
    // Attach may have tried this already. For a beam that try came to nothing, as the model is
    // only made just above; for other types m_bTypeEffectActive keeps it from starting twice.
    StartTypeEffect();
    if (m_nType != kKindNone)
    {
        // State 2 has no countdown in Update, so a lasting type effect goes on until End sets the
        // state to 0. State 1 ends by itself after kImpactMs.
        if (m_nHasDuration != 0)
        {
            m_nTypeEffectState = 2;
        }
        else
        {
            m_nTypeEffectState = 1;
            m_nTypeEffectTimer = kImpactMs;
        }
    }
    m_bAwaitingStart = 0;
    // With neither a model nor a type effect there is nothing to play out, so the effect counts as
    // finished at once. Its rumble can still start below.
    if (m_pModel == nullptr && m_nType == kKindNone)
        m_bFinished = 1;
    StartRumble();
    // Gives an effect that isn't registered after loading another chance to register.
    ApplyLod();
}

// Plays if the player owns the effect, at whatever distance, or if the player is within the row's
// radius. A radius of 0 leaves only the first case.
void CVisualEffect::StartRumble()
{
    if (m_bRumbleStarted != 0 || m_nRumblePattern == -1)
        return;
    CRumbleManager* pRumble = GameObjectServices::GetRumbleManager();
    CGameObject* pOwner = ResolveOwner();
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    bool play = false;
    if (pPlayer != nullptr && pOwner == static_cast<CGameObject*>(pPlayer))
    {
        play = true;
    }
    else if (pPlayer != nullptr && m_fRumbleRadius > 0.0f)
    {
        // Compares squares to avoid a root, and the edge itself is outside. With a personal radius
        // of 0.5 and a rumble radius of 10, reach is 10.5; an offset of (6, 8, 0) gives 100, below
        // 110.25, so the rumble plays.
        const float reach = pPlayer->GetPersonalRadius() + m_fRumbleRadius;
        const Vector d = GetPosition() - pPlayer->GetPosition();
        play = d.x * d.x + d.y * d.y + d.z * d.z < reach * reach;
    }
    if (!play || pRumble == nullptr)
        return;
    // These effects rumble even while the player is at peace.
    const int32_t special = m_nEffectId >= 9035 && m_nEffectId <= 9037 ? 1 : 0;
    pRumble->PlayPattern(m_nRumblePattern, 1, special);
    m_bRumbleStarted = 1;
}

// Runs the delay down first and then the duration, carrying the rest of the frame over. With delay
// 100, duration 500 and frames of 30, the delay goes 70, 40, 10; the fourth frame uses 10 for the
// delay and 20 for the shake, which starts with 480 left.
void CVisualEffect::UpdateShake(int32_t& cameraShake)
{
    if (m_nShakeStrength == 0)
        return;
    if (m_nShakeDelay > m_nFrameMs)
    {
        m_nShakeDelay -= m_nFrameMs;
        return;
    }
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kVfxTable) : nullptr;
    // Update sees this value only once the delay is over; a nonzero one keeps it from moving the
    // looping sound.
    if (m_nRow >= 0)
        cameraShake = VfxReadInt(pTable, m_nRow, "CameraShake", 0);
    const int32_t frame = m_nFrameMs - m_nShakeDelay;
    m_nShakeDelay = 0;
    if (m_nShakeDuration > frame)
    {
        m_nShakeDuration -= frame;
        CBehaviorCamera* pCamera = VfxRunningCameraBehavior();
        // Called each frame while time is left, so the check keeps a running shake from being
        // restarted. If no camera behaviour is running yet, the shake can still begin later with
        // the time that remains.
        if (pCamera != nullptr && !pCamera->IsShaking())
            pCamera->StartShake(m_nShakeStrength, 0, m_nShakeDuration);
    }
    else
    {
        m_nShakeDuration = 0;
    }
}

// Meant to be called once per frame, as every timer here drops by the frame's length. It does
// nothing for a removable effect or while the owner can't be found.
void CVisualEffect::Update()
{
    if (IsRemovable())
        return;
    if (ResolveOwner() == nullptr)
        return;
    m_nFrameMs = int32_t(FrameTime * 1000.0f);
    // Clamped before the conversion, because a negative value would turn into a huge unsigned one
    // and end all timers at once.
    const uint32_t frameMs = uint32_t(std::max(m_nFrameMs, 0));

    int32_t cameraShake = 0;
    UpdateShake(cameraShake);

    if (m_nTypeEffectState == 1)
    {
        // Stops at 0 instead of wrapping round: 20 ms left and a 33 ms frame give 0. The phase
        // timer below does the same.
        m_nTypeEffectTimer = m_nTypeEffectTimer > frameMs ? m_nTypeEffectTimer - frameMs : 0;
        if (m_nTypeEffectTimer == 0)
        {
            StopTypeEffect();
            DropBeamModel();
            m_nTypeEffectState = 0;
            m_bFinished = 1;
        }
    }
    else if (m_nTypeEffectState == 2 && m_nType == kTypeMotionBlur && m_bTypeEffectStarted != 0 &&
             m_bAttached != 0 && m_bFinished == 0)
    {
        UpdateMotionBlurOwner();
    }

    // A phase timer of 0 means that no countdown is running, not that one has just ended. An
    // open-ended duration phase stays at 0 and is therefore left alone here.
    if (m_nPhaseTimer != 0)
    {
        m_nPhaseTimer = m_nPhaseTimer > frameMs ? m_nPhaseTimer - frameMs : 0;
        if (m_nPhaseTimer == 0)
        {
            if (m_nPhase == kPhaseImpact && m_nHasDuration != 0)
            {
                m_nPhase = kPhaseDuration;
                PlayModelAnimation(m_pModel, "duration", true, nullptr);
                if (m_bLodHidden == 0)
                    PlaySoundLooping();
                if (m_nDuration != 0)
                {
                    m_nPhaseTimer = m_nDuration;
                    m_bLingerArmed = 1;
                }
            }
            else if (m_nPhase == kPhaseImpact)
            {
                // The effect is finished but its model stays for kLingerMs; m_bDone, and with it
                // IsRemovable, has to wait for the countdown at the end of this function.
                m_nLingerTimer = kLingerMs;
                m_bFinished = 1;
                m_bLingerArmed = 1;
            }
            else if (m_nPhase == kPhaseDuration && m_nHoldCount == 0)
            {
                uint32_t lengthMs = 0;
                // Without a "cessation" animation the effect stays in its duration until it is ended.
                if (PlayModelAnimation(m_pModel, "cessation", false, &lengthMs))
                {
                    m_nPhase = kPhaseCessation;
                    m_nPhaseTimer = lengthMs;
                    if (m_bLodHidden == 0)
                        PlaySoundOnce(kVfxStageCessation);
                    StopLoopingSound();
                }
            }
            else if (m_nPhase == kPhaseCessation)
            {
                m_nLingerTimer = kLingerMs;
                m_bFinished = 1;
                m_bLingerArmed = 1;
            }
        }
    }

    // The looping cue was started at a fixed position, so it has to be moved by hand to follow the
    // owner.
    if (cameraShake == 0 && m_pSoundCue)
    {
        const Vector position = GetPosition();
        m_pSoundCue->SetPosition(position.x, position.y, position.z);
    }

    if (m_bLingerArmed != 0 && m_bDone == 0)
    {
        // With 40 ms left and frames of 33 ms, the first frame leaves 7 and the second sets
        // m_bDone.
        if (frameMs >= m_nLingerTimer)
        {
            m_nLingerTimer = 0;
            m_bDone = 1;
        }
        else
        {
            m_nLingerTimer -= frameMs;
        }
    }
}

// Zero adds a hold in any phase, to be matched by one more End. Other values lengthen the effect
// but never shorten a timed one. The result is false when the effect hasn't started or is already
// in its cessation.
bool CVisualEffect::Extend(uint32_t ms)
{
    if (ms == 0)
    {
        m_nHoldCount++;
        return true;
    }
    if (m_nPhase == kPhaseImpact)
    {
        // Times aren't added up; the longer one wins. A duration of 5000 extended by 3000 stays
        // 5000, and Update loads it into the timer when the impact ends.
        m_nDuration = std::max(m_nDuration, ms);
        return true;
    }
    if (m_nPhase == kPhaseDuration)
    {
        if (m_nDuration != 0)
        {
            // Compared with the time still left, not the full duration: 300 ms left and a call
            // with 1000 give 1000, while a call with 200 leaves 300.
            m_nPhaseTimer = std::max(ms, m_nPhaseTimer);
            m_nDuration = m_nPhaseTimer;
        }
        else
        {
            // An open-ended duration gets its first countdown here. Any holds still apply when it
            // runs out.
            m_nPhaseTimer = ms;
            m_bLingerArmed = 1;
            m_nDuration = ms;
        }
        return true;
    }
    return false;
}

// Without force each call releases one hold, and only the last one ends the effect. An open-ended
// effect extended once with 0 has two holds: the first call leaves 1 and returns, the second goes
// on. Force drops all holds at once.
void CVisualEffect::End(int32_t force)
{
    if (m_bLodRegistered != 0)
    {
        CEffectLodManager::Unregister(this);
        m_bLodRegistered = 0;
    }
    if (force != 0)
    {
        m_nHoldCount = 0;
    }
    else if (m_nHoldCount > 0)
    {
        m_nHoldCount--;
        if (m_nHoldCount > 0)
            return;
    }
    if (m_bAwaitingStart != 0 && m_bFinished == 0 && m_nPhase == kPhaseNotStarted)
    {
        // Never started: nothing to play out, but the model still has to go, so it lingers like an ended
        // effect instead of waiting for a phase that never comes.
        m_bFinished = 1;
        m_bLingerArmed = 1;
        m_nLingerTimer = 0;
    }
    else
    {
        m_bAwaitingStart = 1;
        m_bFinished = 1;
        m_nPhaseTimer = 0;
        uint32_t lengthMs = 0;
        // The closing animation is still played to its end: Update counts down its length and
        // handles the end of the phase.
        if (m_pModel != nullptr && PlayModelAnimation(m_pModel, "cessation", false, &lengthMs))
        {
            m_nPhase = kPhaseCessation;
            m_nPhaseTimer = lengthMs;
        }
        else if (m_pModel != nullptr)
        {
            // A model without a "cessation" animation has nothing left to show, so it is done
            // without lingering.
            m_bDone = 1;
            m_bLingerArmed = 1;
        }
        else
        {
            m_bLingerArmed = 1;
        }
    }
    // Comes before the beam is dropped, because stopping a beam effect detaches the model from its
    // scene and needs it alive.
    StopTypeEffect();
    DropBeamModel();
    m_nTypeEffectState = 0;
    if (m_bLodHidden == 0)
        PlaySoundOnce(kVfxStageCessation);
    StopLoopingSound();
    if (m_bAttached == 0)
        DetachModels();
}

bool CVisualEffect::IsRemovable() const
{
    // Shake time only counts while there is a shake to run it down: a row with a shake duration but no
    // strength would otherwise keep its effect for ever.
    const bool shakeLeft = m_nShakeStrength != 0 && m_nShakeDuration > 0;
    return !shakeLeft && m_bDone != 0 && m_bFinished != 0 && m_nTypeEffectState == 0;
}

// Stops the type effect first, while the beam model that it may have to detach still exists, and
// only then deletes the models.
void CVisualEffect::Destroy()
{
    StopTypeEffect();
    ReleaseModels();
    StopLoopingSound();
}

// Area effects use their own anim base, others the owner's current position. Without an owner that
// has a position, a default Vector comes back, so callers get no sign of failure.
Vector CVisualEffect::GetPosition()
{
    Vector position;
    if (m_bPlacedInArea != 0 && m_pAreaAnimBase != nullptr)
    {
        m_pAreaAnimBase->GetPosition(position);
        return position;
    }
    CGameObject* pOwner = ResolveOwner();
    if (pOwner != nullptr && pOwner->GetPositional() != nullptr)
        return pOwner->GetPosition();
    return Vector();
}

void CVisualEffect::StartBlurTrails(bool on)
{
    if (on)
        StartFocusTrails();
    else
        StopFocusTrails();
}

// May be called repeatedly: it returns unless the effect has been attached, has a type and isn't
// active yet. Reaching the end sets m_bTypeEffectActive, which pairs each start with one stop.
void CVisualEffect::StartTypeEffect()
{
    if (m_bTypeEffectStarted == 0 || m_bTypeEffectActive != 0 || m_nType == kKindNone)
        return;
    CGameObject* pOwner = ResolveOwner();
    CAnimBase* pAnimBase = pOwner != nullptr ? pOwner->GetAnimBase() : nullptr;
    switch (m_nType)
    {
    case kTypeTexture:
        if (pAnimBase != nullptr)
            pAnimBase->SetOverrideTexture(1, 0, m_sTextureName.CStr(), CANIMBASE_CREATURE_BODY);
        break;
    case kTypeAddedTexture:
        if (pAnimBase != nullptr)
        {
            // The anim base's override is cleared first and the texture is then set on the body
            // model itself, unlike the case above, where the anim base carries it.
            pAnimBase->SetOverrideTexture(0, 0, "", CANIMBASE_CREATURE_BODY);
            if (Gob* pBody = pAnimBase->GetModel(CANIMBASE_CREATURE_BODY))
                pBody->SetOverrideTexture(m_sTextureName.CStr());
        }
        break;
    case kTypeBeam:
    {
        // The beam only counts as shown once it exists: Start makes it after the first attach.
        if (m_pBeamModel == nullptr)
            return;
        Gob* pTargetModel = VfxBodyModel(ResolveTarget());
        Gob* pOwnerModel = VfxBodyModel(pOwner);
        // The beam hangs on the target's node if the target has a body, otherwise on the owner's
        // node.
        if (pTargetModel != nullptr)
            m_pBeamModel->AttachToGobPart(pTargetModel, m_sTargetNode.CStr(), 0, 0);
        else if (pOwnerModel != nullptr)
            m_pBeamModel->AttachToGobPart(pOwnerModel, m_sOwnerNode.CStr(), 0, 0);
        PlayModelAnimation(m_pBeamModel, "cast01", false, nullptr);
        break;
    }
    case kTypeModelTexture:
        m_nTypePriority = kVfxModelTexturePriority;
        if (pAnimBase != nullptr)
            pAnimBase->StartNamedEffect(m_sTextureName.CStr(), kVfxModelTextureValue);
        break;
    case kTypeMotionBlur:
        if (pOwner != nullptr)
        {
            // Blurs on other creatures are counted too, but here the trails are switched on only
            // for the player's own blur, or when there is no player, and only if it is the first.
            s_nMotionBlurCount++;
            CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
            if ((pPlayer == nullptr || pOwner == static_cast<CGameObject*>(pPlayer)) && s_nMotionBlurCount == 1)
            {
                SetFocusTrailStrength(kVfxBlurTrailStrength);
                StartBlurTrails(true);
            }
        }
        break;
    default:
        return;
    }
    m_bTypeEffectActive = 1;
}

void CVisualEffect::StopTypeEffect()
{
    if (m_bTypeEffectActive == 0)
        return;
    // Cleared before the work, so a second call, such as DetachModels after End, can't lower the
    // blur count twice.
    m_bTypeEffectActive = 0;
    CGameObject* pOwner = ResolveOwner();
    CAnimBase* pAnimBase = pOwner != nullptr ? pOwner->GetAnimBase() : nullptr;
    switch (m_nType)
    {
    case kTypeTexture:
        if (pAnimBase != nullptr)
            pAnimBase->ReapplyOverrideTexture();
        break;
    case kTypeAddedTexture:
        if (pAnimBase != nullptr)
        {
            // Removes the texture set directly on the body before the anim base puts its own
            // override back.
            if (Gob* pBody = pAnimBase->GetModel(CANIMBASE_CREATURE_BODY))
                pBody->SetOverrideTexture("");
            pAnimBase->ReapplyOverrideTexture();
        }
        break;
    case kTypeBeam:
        if (m_pBeamModel != nullptr)
        {
            m_pBeamModel->SetController(nullptr, false);
            m_pBeamModel->SetScene(nullptr, 0);
        }
        break;
    case kTypeModelTexture:
        if (pAnimBase != nullptr)
            pAnimBase->StopNamedEffect();
        break;
    case kTypeMotionBlur:
        RemoveMotionBlur();
        break;
    default:
        break;
    }
}

// Trails go off only with the last blur: from 2 to 1 they stay, from 1 to 0 they stop. The count
// is kept from going below 0, since a negative one would spoil the "first blur" test in
// StartTypeEffect.
void CVisualEffect::RemoveMotionBlur()
{
    if (ResolveOwner() == nullptr)
        return;
    s_nMotionBlurCount--;
    if (s_nMotionBlurCount < 0)
    {
        QOR_WARNING("CVisualEffect::RemoveMotionBlur: motion blur count below 0");
        s_nMotionBlurCount = 0;
        StartBlurTrails(false);
    }
    else if (s_nMotionBlurCount == 0)
    {
        StartBlurTrails(false);
    }
}

// Called each frame for a lasting blur, so the trails follow who the player is now: on while the
// owner is the player, off while it is another object.
void CVisualEffect::UpdateMotionBlurOwner()
{
    CGameObject* pOwner = ResolveOwner();
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    StartBlurTrails(!(pOwner != nullptr && pOwner != static_cast<CGameObject*>(pPlayer)));
}

// Counterpart of DetachModels. It needs force, because m_bTypeEffectStarted stays set after
// detaching and Attach would otherwise return at once.
void CVisualEffect::ReattachModels()
{
    if (m_bAttached != 0)
        return;
    Attach(1);
}

// Takes the models out of the scene but keeps them, along with the phase and its timers, so
// ReattachModels can bring the effect back where it was.
void CVisualEffect::DetachModels()
{
    StopTypeEffect();
    if (m_bPlacedInArea != 0 && m_pAreaAnimBase != nullptr)
    {
        m_pAreaAnimBase->SetScene(nullptr);
    }
    else if (m_pModel != nullptr)
    {
        m_pModel->SetController(nullptr, false);
        m_pModel->SetScene(nullptr, 0);
    }
    if (m_pBeamModel != nullptr)
    {
        m_pBeamModel->SetController(nullptr, false);
        m_pBeamModel->SetScene(nullptr, 0);
    }
    m_bAttached = 0;
}

// Folds the classes into two, 3 into 0 and 2 into 1, and registers only class 1 with the manager.
// Returns early if already registered, so calls from both LoadVisualEffect and Start do no harm.
void CVisualEffect::ApplyLod()
{
    if (m_bLodRegistered != 0 || !CEffectLodManager::IsAvailable())
        return;
    if (m_nLodClass == 3)
        m_nLodClass = 0;
    else if (m_nLodClass == 2)
        m_nLodClass = 1;
    m_bLodHidden = 0;
    if (m_nLodClass == 1)
    {
        m_bLodRegistered = CEffectLodManager::RegisterVisualEffect(this);
        if (m_bLodRegistered != 0)
        {
            CEffectLodManager::Trim();
            // Set only after Trim. If OnLodHide reaches this effect during Trim while
            // m_bLodSettled is still zero, it just clears the registration, and that zero is then
            // copied here.
            m_bLodSettled = m_bLodRegistered;
        }
    }
}

// An effect that hasn't settled merely loses its registration and goes on. A settled one is marked
// hidden, which mutes its sounds, and is handed to its holder to be destroyed.
void CVisualEffect::OnLodHide()
{
    if (m_bLodRegistered == 0)
        return;
    m_bLodRegistered = 0;
    if (m_bLodSettled == 0)
        return;
    m_bLodHidden = 1;
    // Kept as the last statement: no member is touched after the holder has been asked to destroy
    // the effect.
    if (m_pHolder != nullptr)
        m_pHolder->DestroyVisualEffect(m_nEffectId);
}
