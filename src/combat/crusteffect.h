// CCrustEffect: a crust of small effect models covering a creature's body nodes (or standing in the area),
// made from a row of the crust table "visualcrusts" (2DA 37), and the process-wide lists of crusts.
//
// CCrustEffect is responsible for one crust's elements (one model per node column of its row, each read
// from a visual-effect row: model, rumble, shake and colour ramp), for running them together through the
// phases 0 new, 1 started, 2 impact requested, 3 impact playing, 4 duration, 5 cessation and 6 ended, with
// the crust's sound and the game effects its creator attached to each phase, and for the live list that
// the application updates once a frame and the postponed list of crusts put aside with their owner. A
// crust keeps its owner by id and looks it up every frame: a crust whose owner is gone ends, and nothing
// touches the deleted owner. Crusts exist only while the "Debug"/"EnableCrustEffects" setting is on.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGameEffect;
class CGameObject;
class CSoundCue;
class Gob;

// One model of a crust.
class CCrustElement
{
public:
    CCrustElement() = default;
    // Takes its colour ramp off the ramp stack, stops its cue and deletes its model.
    ~CCrustElement();
    CCrustElement(const CCrustElement&) = delete;
    CCrustElement& operator=(const CCrustElement&) = delete;

    Gob* m_pModel = nullptr;
    float m_fRumbleCutOff = 0.0f;
    int32_t m_nRumblePattern = -1;
    float m_fRumbleRadius = 0.0f;
    int32_t m_nShakeStrength = 0;
    int32_t m_nShakeDelay = 0;
    int32_t m_nShakeDuration = 0;
    int32_t m_nMaterialRow = -1;
    CResRef m_RampName;
    CResRef m_ModelName;
    CQorString m_sNodeName;
    int32_t m_nOrientWithGround = 0;
    CQorString m_sSoundName;
    std::unique_ptr<CSoundCue> m_pSoundCue;
};

class CCrustEffect
{
public:
    static constexpr int32_t kTimerByAnimation = -1;
    static constexpr int32_t kTimerUntilEnded = -2;
    // No more crusts are made while this many exist.
    static constexpr int32_t kMaxCrusts = 500;

    enum Phase : int32_t
    {
        kPhaseNew = 0,
        kPhaseStarted = 1,
        kPhaseImpactRequested = 2,
        kPhaseImpact = 3,
        kPhaseDuration = 4,
        kPhaseCessation = 5,
        kPhaseEnded = 6,
    };

    // The owner's crust of that row (new, or the live one restarted with the new LOD class, attach mode and
    // timer), or null: crusts disabled, kMaxCrusts exist, a row of 1 or less or outside the table, no
    // crust table, or an owner that is no active creature. The timer is the duration phase in ms,
    // kTimerByAnimation for the longest "duration" animation, kTimerUntilEnded until ended. `attach` and
    // `source` make the attach mode handed to the engine; `rumble` runs the rumble on scaled time.
    static CCrustEffect* Create(int32_t row, uint32_t ownerId, int32_t lodClass, int32_t timerMs, int32_t attach,
                                int32_t source, int32_t rumble);
    // One model standing in the active area at `position`, turned toward `facing` about z: it runs its
    // phases and goes. Null when crusts are off, too many exist or the model cannot be made.
    static CCrustEffect* CreateFireAndForget(const CResRef& modelName, const Vector& position, int32_t lodClass,
                                             int32_t timerMs, const Vector& facing);
    // The first live crust of that owner and row; with `skipEnding`, crusts in their cessation do not
    // count. Ended crusts (phase 6) never do.
    static CCrustEffect* Find(uint32_t ownerId, int32_t row, bool skipEnding = false);
    // Starts the cessation of a live crust (forced: destroys it). A postponed crust is deleted at once; a
    // pointer in neither list is ignored (it may already be gone). Nothing for null.
    static void End(CCrustEffect* crust, int32_t force = 0);
    // End for the live crusts of that owner and row; the named form plays `cessation` as their cessation
    // animation (sound stage 3).
    static void Remove(uint32_t ownerId, int32_t row, int32_t force);
    static void RemoveNamed(uint32_t ownerId, int32_t row, const CQorString& cessation, int32_t force);
    // Ends the owner's live crusts and deletes its postponed ones.
    static void EndAllForObject(uint32_t ownerId);
    // The owner's crusts go at once, live (their models are deleted now, the crusts at the next update)
    // and postponed; when the owner itself goes.
    static void DestroyAllForObject(uint32_t ownerId);
    // Puts the owner's postponeable crusts aside (the others end) and brings them back from their rows.
    static void Postpone(uint32_t ownerId);
    static void Resume(uint32_t ownerId);
    // Per frame from the application's update.
    static void UpdateAll(float frameTime);
    // Deletes every crust, postponed then live; at campaign teardown.
    static void ClearAll();
    // Phase 6 now: leaves the level-of-detail manager, forgets the owner's crust row, stops the sound.
    static void Destroy(CCrustEffect* crust);
    // Whether the crust is in the live list (a kept pointer is checked before use).
    static bool IsLive(const CCrustEffect* crust);
    static int32_t GetLiveCount();
    static int32_t GetPostponedCount();
    static int32_t GetExistingCount() { return s_nExisting; }

    // The level-of-detail manager hides the crust: its models go.
    void OnLodHide();
    // The game effects applied to the owner as the impact, duration and cessation begin (owned).
    void SetPhaseEffects(CGameEffect* impact, CGameEffect* duration, CGameEffect* cessation);

    int32_t GetRow() const { return m_nRow; }
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    int32_t GetPhase() const { return m_nPhase; }
    int32_t GetTimer() const { return m_nTimer; }
    int32_t GetLodClass() const { return m_nLodClass; }
    int32_t GetAttachMode() const { return m_nAttachMode; }
    bool IsHeldUntilEnded() const { return m_nTimer == kTimerUntilEnded; }
    bool IsPlacedInArea() const { return m_bPlacedInArea != 0; }
    bool IsPostponeable() const { return m_bPostponeable != 0; }
    bool IsOwnerGone() const { return m_bOwnerGone != 0; }
    bool IsLodRegistered() const { return m_bLodRegistered != 0; }
    bool IsLodHidden() const { return m_bLodHidden != 0; }
    const CQorString& GetCessationName() const { return m_sCessationName; }
    int32_t GetElementCount() const { return int32_t(m_Elements.size()); }
    const CCrustElement* GetElement(int32_t index) const
    {
        return index >= 0 && index < GetElementCount() ? m_Elements[size_t(index)].get() : nullptr;
    }

private:
    CCrustEffect();
    ~CCrustEffect();
    // Deletes the postponed crusts of that owner.
    static void DeletePostponed(uint32_t ownerId);
    CCrustEffect(const CCrustEffect&) = delete;
    CCrustEffect& operator=(const CCrustEffect&) = delete;

    // The owner when it is an active creature, else null.
    CGameObject* ResolveActiveOwner() const;
    void BuildElements(CGameObject& owner);
    void AttachElement(std::unique_ptr<CCrustElement> element, CGameObject& owner);
    void StandElement(std::unique_ptr<CCrustElement> element, const Vector& position,
                      const Quaternion& orientation);
    void MoveElementsToOwner(CGameObject& owner);
    void Start(int32_t rumble);
    void SetPhase(int32_t phase);
    bool ElementsReachedEnd(const char* animation) const;
    int32_t LongestDuration() const;
    void ShakeCamera() const;
    void ApplyLod();
    void StopSound();
    void DeleteElements();

    std::vector<std::unique_ptr<CCrustElement>> m_Elements;
    int32_t m_nRow = -1;
    int32_t m_nTimer = 0;
    int32_t m_nPhase = kPhaseNew;
    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    int32_t m_nUnused0 = 0;
    int32_t m_nUnused1 = -1;
    int32_t m_bOwnerGone = 0;
    int32_t m_bPostponeable = 1;
    int32_t m_bPlacedInArea = 0;
    int32_t m_bAutomaticTimer = 0;
    int32_t m_nLodClass = 3;
    std::unique_ptr<CGameEffect> m_pImpactEffect;
    std::unique_ptr<CGameEffect> m_pDurationEffect;
    std::unique_ptr<CGameEffect> m_pCessationEffect;
    CQorString m_sCessationName{"cessation"};
    int32_t m_nCessationStage = 0;
    int32_t m_nAttachMode = 2;
    CQorString m_sSoundName;
    std::unique_ptr<CSoundCue> m_pSoundCue;
    int32_t m_bLodRegistered = 0;
    int32_t m_bLodHidden = 0;

    static int32_t s_nExisting;
};

// Column indexes of the visual-effect table (2DA table 7) and of table 110, -1 when absent; filled by
// LoadCrustEffectColumns at start-up.
struct CCrustEffectColumns
{
    int32_t model = -1, rumblePattern = -1, rumbleCutOff = -1, rumbleRadius = -1, shakeType = -1,
            shakeDelay = -1, shakeDuration = -1, sound = -1, ampEffect = -1, orientWithGround = -1,
            lowGoreModel = -1;
    int32_t ampFile = -1, ampBlendTime = -1;
};
extern CCrustEffectColumns g_CrustEffectColumns;
// Reads the column indexes from the rules object's tables 7 and 110 (all -1 without them).
void LoadCrustEffectColumns();

// The colour ramp back to neutral; at the game's teardown.
void ResetAmpEffects();
// Empties the visual-effect level-of-detail manager; at the game's teardown.
void ClearEffectLodManager();
