// CVisualEffect: one running instance of a row of the visual-effect table (2DA 7) on an object or at a
// point of an area, held by the owner's visual-effect part.
//
// CVisualEffect is responsible for the life of the effect: its model ("fxnode") hung from a node of the
// owner's body or stood in the area, played through its "impact", "duration" and "cessation" animations;
// its sound (once per phase, or looping through the duration); the camera shake and controller rumble its
// row asks for; and at most one type effect that changes the owner's look (texture replacement, added
// texture, beam to a target, texture with a value, or motion blur). Phases: 400 not started, 401 impact,
// 402 duration, 403 cessation; after the last phase the effect lingers while its model fades and then
// reports itself removable to its holder. The owner and target are kept by id and looked up whenever they
// are used, so an effect outliving either never touches a deleted object.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>
#include <memory>

class CAnimBase;
class CGameObject;
class CGameObject_VisualEffects;
class CSoundCue;
class Gob;

class CVisualEffect
{
public:
    // The type code of an effect without a type effect.
    static constexpr uint8_t kKindNone = 255;
    static constexpr uint8_t kTypeTexture = 1;
    static constexpr uint8_t kTypeAddedTexture = 2;
    static constexpr uint8_t kTypeBeam = 3;
    static constexpr uint8_t kTypeModelTexture = 5;
    static constexpr uint8_t kTypeMotionBlur = 6;

    static constexpr int16_t kPhaseNotStarted = 400;
    static constexpr int16_t kPhaseImpact = 401;
    static constexpr int16_t kPhaseDuration = 402;
    static constexpr int16_t kPhaseCessation = 403;

    // How long the impact of an effect without an "impact" animation lasts, and how long an ended effect
    // lingers for its model to fade.
    static constexpr uint32_t kImpactMs = 1000;
    static constexpr uint32_t kLingerMs = 3000;

    explicit CVisualEffect(CGameObject_VisualEffects* pHolder);
    // Unregisters from the level-of-detail manager and releases the models and the sound.
    ~CVisualEffect();
    CVisualEffect(const CVisualEffect&) = delete;
    CVisualEffect& operator=(const CVisualEffect&) = delete;

    // Sets the effect up from the row of effect `id`: `instant` and `duration` both 0 make an effect held
    // until ended (each further hold needs its own End); `instant` 0 gives it a duration phase of
    // `duration` ms (0: until ended). The nodes fall back to "root" where the models lack them. False when
    // the effect cannot run (no owner, no row, or an area effect whose model fails); the holder deletes it.
    bool LoadVisualEffect(uint16_t id, int32_t instant, uint32_t duration, int32_t lodClass, uint32_t ownerId,
                          uint32_t targetId, const CQorString& targetNode, const CQorString& ownerNode,
                          const Vector& offset, const Vector& areaPosition);
    // Hangs the models on the owner (or puts the area model in the area's scene) and starts the type
    // effect; only when forced or while the type effect has not started.
    void Attach(int32_t force);
    // Plays the first phase, the sound and the rumble; once, after Attach.
    void Start();
    // Per frame from the holder.
    void Update();
    // Lengthens a running effect by `ms` (0: one more hold); false when it cannot (not started, or ending).
    bool Extend(uint32_t ms);
    // Starts the cessation; unforced, each hold of an effect without a duration needs one call.
    void End(int32_t force);
    bool IsRemovable() const;
    // Stops the type effect, releases the models and stops the sound (the holder's destroy-all).
    void Destroy();
    // Where the effect stands: the area model's position, else the owner's, else the origin.
    Vector GetPosition();

    void StartTypeEffect();
    void StopTypeEffect();
    void RemoveMotionBlur();
    // The holder's type-priority pass shows (re-attaches) or hides (detaches) the effect.
    void ReattachModels();
    void DetachModels();
    void ApplyLod();
    // The level-of-detail manager hides the effect; its holder ends it.
    void OnLodHide();

    uint16_t GetId() const { return m_nEffectId; }
    uint8_t GetKind() const { return m_nType; }
    uint8_t GetPriority() const { return m_nTypePriority; }
    int16_t GetPhase() const { return m_nPhase; }
    uint32_t GetPhaseTimer() const { return m_nPhaseTimer; }
    uint32_t GetLingerTimer() const { return m_nLingerTimer; }
    uint32_t GetDuration() const { return m_nDuration; }
    int32_t GetHoldCount() const { return m_nHoldCount; }
    bool HasDuration() const { return m_nHasDuration != 0; }
    bool IsFinished() const { return m_bFinished != 0; }
    bool IsDone() const { return m_bDone != 0; }
    bool IsAwaitingStart() const { return m_bAwaitingStart != 0; }
    bool IsAttached() const { return m_bAttached != 0; }
    bool IsHidden() const { return m_bLodHidden != 0; }
    bool IsLodRegistered() const { return m_bLodRegistered != 0; }
    bool IsRumbleStarted() const { return m_bRumbleStarted != 0; }
    bool IsPlacedInArea() const { return m_bPlacedInArea != 0; }
    int32_t GetLodClass() const { return m_nLodClass; }
    int32_t GetTypeEffectState() const { return m_nTypeEffectState; }
    bool IsTypeEffectActive() const { return m_bTypeEffectActive != 0; }
    int32_t GetRumblePattern() const { return m_nRumblePattern; }
    int32_t GetShakeDuration() const { return m_nShakeDuration; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    uint32_t GetTargetId() const { return m_nTargetId; }
    const CQorString& GetOwnerNode() const { return m_sOwnerNode; }
    const CQorString& GetTargetNode() const { return m_sTargetNode; }
    const Vector& GetOffset() const { return m_vOffset; }
    Gob* GetModel() const { return m_pModel; }
    Gob* GetBeamModel() const { return m_pBeamModel; }
    CGameObject_VisualEffects* GetHolder() const { return m_pHolder; }
    CAnimBase* GetAreaAnimBase() const { return m_pAreaAnimBase.get(); }

    // The count of running motion-blur effects shared by all effects.
    static int32_t GetMotionBlurCount() { return s_nMotionBlurCount; }
    static void ResetMotionBlurCount() { s_nMotionBlurCount = 0; }

private:
    CGameObject* ResolveOwner() const;
    CGameObject* ResolveTarget() const;
    // Plays a model animation once or looping; its length in ms through `lengthMs`. False when the model
    // lacks an animation of exactly that name.
    static bool PlayModelAnimation(Gob* pModel, const char* name, bool loop, uint32_t* lengthMs);
    void PlaySoundOnce(int32_t stage);
    void PlaySoundLooping();
    void StopLoopingSound();
    void DropBeamModel();
    void ReleaseModels();
    void StartRumble();
    void UpdateShake(int32_t& cameraShake);
    void UpdateMotionBlurOwner();
    void StartBlurTrails(bool on);

    CQorString m_sTargetNode;
    CQorString m_sOwnerNode;
    CQorString m_sBeamModelName;
    CQorString m_sTextureName;
    Vector m_vOffset;
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    uint32_t m_nTargetId = 0xFFFFFFFFu;
    uint32_t m_nPhaseTimer = 0;
    int16_t m_nPhase = kPhaseNotStarted;
    Gob* m_pModel = nullptr;
    Gob* m_pBeamModel = nullptr;
    uint32_t m_nLingerTimer = 0;
    uint32_t m_nTypeEffectTimer = 0;
    int32_t m_bTypeEffectStarted = 0;
    int32_t m_bDone = 0;
    int32_t m_bLingerArmed = 0;
    int32_t m_bAwaitingStart = 0;
    int32_t m_bFinished = 0;
    uint16_t m_nEffectId = 0;
    uint8_t m_nTypeEffectState = 0;
    uint8_t m_nHasDuration = 0;
    uint8_t m_nTypePriority = 0;
    uint8_t m_nType = kKindNone;
    int32_t m_bAttached = 0;
    CQorString m_sSoundName;
    std::unique_ptr<CSoundCue> m_pSoundCue;
    int32_t m_bRumbleStarted = 0;
    int32_t m_bTypeEffectActive = 0;
    int32_t m_nFrameMs = 0;
    int32_t m_nShakeStrength = 0;
    int32_t m_nShakeDelay = 0;
    int32_t m_nShakeDuration = 0;
    int32_t m_nRumblePattern = -1;
    float m_fRumbleCutOff = 0.0f;
    float m_fRumbleRadius = 0.0f;
    int32_t m_bLodSettled = 0;
    int32_t m_bLodRegistered = 0;
    int32_t m_bLodHidden = 0;
    // The model's binding when the effect stands in an area (its model is then the binding's).
    std::unique_ptr<CAnimBase> m_pAreaAnimBase;
    int32_t m_bPlacedInArea = 0;
    uint32_t m_nDuration = 0;
    int32_t m_nHoldCount = 0;
    int32_t m_nLodClass = 3;
    int32_t m_bOrientationOff = 0;
    // The row the effect was loaded from (-1 before).
    int32_t m_nRow = -1;
    CGameObject_VisualEffects* m_pHolder;

    static int32_t s_nMotionBlurCount;
};

// The row of the visual-effect table (2DA 7) whose label is the effect id, through the rules object's
// index; -1 when no row has it or there is no rules object.
int32_t GetVisualEffectRow(int32_t id);
