// CCreature: the game object of a creature (object type 2), and the base of the player's creature.
//
// CCreature is responsible for what the application, the campaign and the object model read and write of
// a creature: its template (the "CRE " blueprint: name, looks, bases, scripts), its health, chi and focus,
// its attributes, its statuses and combat flags, its animation speeds, and its saved state. Movement,
// actions, fighting styles, models and the remaining parts join it with the creature subsystem.
//
// Saved fields besides the common ones (absent fields read as shown):
//   "CurrentHealth" int    current health; absent: -1, the health base once the template is known
//   "Chi"           float  current chi;    absent: -1.0, the chi base once the template is known
//   "FocusPoints"   float  focus points (0.0)
//   "Body", "Mind", "Spirit"  int  attributes (0; read as at least 1)
//   "Appearance"    int    appearance override (-1: the template's)
//   "StatusList"    list   one element per status that is on: "Status" (int)
#pragma once

#include "base/qordebug.h"
#include "base/qorstring.h"
#include "objects/creatureblueprint.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/statuslist.h"
#include "world/pathfinder.h"

#include <cstdint>

class CAIAction;

class CCreature : public CGameObject
{
public:
    // Main animation channels of a creature's model.
    static constexpr int kBodyChannel = 255;
    static constexpr int kHeadChannel = 254;
    // Statuses the game tests by number: 8 dying, 9 dead, 18 tints the screen, 46 holds chi, 66 refuses
    // focus mode.
    static constexpr int kStatusDying = 8;
    static constexpr int kStatusDead = 9;
    static constexpr int kStatusScreenTint = 18;
    static constexpr int kStatusChiLocked = 46;
    static constexpr int kStatusNoFocusMode = 66;
    static constexpr int kStatusCount = 128;
    // Health, chi and the appearance override before anything set them.
    static constexpr int32_t kUnsetHealth = -1;
    static constexpr float kUnsetChi = -1.0f;
    static constexpr int32_t kNoAppearanceOverride = -1;

    CCreature();
    // A creature outside the registry (hosts and tools that drive frames without a loaded game).
    explicit CCreature(uint32_t objectId);
    ~CCreature() override;

    // ---- CGameObject
    void Remove() override;
    // The base's reset, then the creature is targetable (bit 1 cleared) and its own state cleared.
    void Init() override;
    void Update() override;
    CCreature* AsCreature() override { return this; }
    CQorString GetFullName() const override;
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Moves the creature; with onGround nonzero onto the ground of its area.
    void SetPosition(const Vector& position, int32_t onGround) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_Inventory* GetInventory() override { return &m_Inventory; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    CGameObject_Effects* GetEffects() override { return &m_Effects; }
    CGameObject_VisualEffects* GetVisualEffects() override { return &m_VisualEffects; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    // Applies a game effect through the creature's effects part, which takes it over (the gems use it).
    int ApplyEffect(CGameEffect* pEffect, int32_t loading, int32_t replace)
    {
        return m_Effects.ApplyEffect(pEffect, loading, replace);
    }
    // Finds and demands the "CRE " blueprint; health and chi not yet set take the template's bases.
    // 1 when it was parsed.
    int CreateBlueprint() override;
    void SetObjectId(uint32_t objectId) override;
    // Acts only while the creature's area is the active area. Event 3 destroys a creature (deactivate,
    // then the registry's DeleteObject); scripts, actions and model changes (0, 1, 2, 5) join with their
    // parts. The payload is always consumed.
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    bool IsDead() override { return HasStatus(kStatusDead); }
    void Activate() override;
    void Deactivate(int32_t keepActive) override;
    const CResRef* GetScript(int32_t slot) override;
    int32_t GetGender() override;

    virtual bool IsPlayer() const { return false; }

    // ---- Template values (assert "CCreature::<accessor>() Static CResObject NULL" without a blueprint)
    // The override when >= 0, else the template's.
    int32_t GetAppearanceType() const
    {
        if (m_nAppearanceOverride >= 0)
            return m_nAppearanceOverride;
        const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
        if (pBlueprint == nullptr)
        {
            QOR_ASSERT("CCreature::GetAppearanceType() Static CResObject NULL");
            return 0;
        }
        return pBlueprint->GetAppearance();
    }
    CResRef GetConversation() const;
    virtual int32_t GetHealthBase() const;
    int32_t GetChiBase() const;
    int32_t GetFocusBase() const;
    CQorString GetSoundset() const;

    // ---- Attributes, health, chi, focus
    int32_t GetBody() const { return m_nBody > 0 ? m_nBody : 1; }
    int32_t GetMind() const { return m_nMind > 0 ? m_nMind : 1; }
    int32_t GetSpirit() const { return m_nSpirit > 0 ? m_nSpirit : 1; }
    void SetAttributes(int32_t body, int32_t mind, int32_t spirit)
    {
        m_nBody = body;
        m_nMind = mind;
        m_nSpirit = spirit;
    }
    int32_t GetHealth() const { return m_nCurrentHealth < 0 ? 0 : m_nCurrentHealth; }
    float GetChi() const { return m_fChi < 0.0f ? 0.0f : m_fChi; }
    // Clamped between 0 and the health base; reaching 0 starts dying (status 8).
    void SetHealth(int32_t value);
    // Clamped between 0 and the chi base; ignored while status 46 is on.
    void SetChi(float value);
    // Focus points back to the focus base.
    void RefillFocus();
    void SetAppearanceOverride(int32_t appearance) { m_nAppearanceOverride = appearance; }
    int32_t GetAppearanceOverride() const { return m_nAppearanceOverride; }

    // ---- Statuses
    bool HasStatus(int status) const
    {
        return status >= 0 && status < kStatusCount && m_Statuses.Has(int16_t(status));
    }
    // Switches a status on (`on` non-zero) or off; the callers pass parameter -1 and value 2.0. On: an
    // entry {status, no floating text, parameter} unless one is there (any with parameter -1, else one
    // with that parameter). Off: with parameter -1 every entry of the status, else the first with it.
    void SetStatus(int status, int on, int parameter, float value);
    // The creature leaves status 17 (blocking), taking down the status's floating text; a hostile effect
    // arriving on a blocking creature calls it.
    void EndStatus17();
    // The statuses that expire by themselves (effect handlers add them); the update drops the expired ones.
    CStatusList& GetTimedStatusList() { return m_TimedStatuses; }
    // The appearance table's "LargeCreature" value for the creature's appearance (bigger crusts).
    bool IsLargeCreature() const;
    // Whether the other creature is an active hostile target of this one (not while this one is dead or
    // dying); false until the creature's targeting rates hostility.
    bool IsHostileTarget(const CCreature* pOther) const;

    // ---- Animation speeds
    // The animation speed factor and its double copy, always set together.
    float GetAnimationSpeed() const { return m_fAnimationSpeed; }
    void SetAnimationSpeed(float speed)
    {
        m_fAnimationSpeed = speed;
        m_dAnimationSpeed = speed;
    }
    double GetAnimationSpeedCopy() const { return m_dAnimationSpeed; }
    // Whether the creature's model has the channel (255 or 254), and its speed (1.0 without it).
    bool HasAnimationChannel(int channel) const;
    float GetAnimationChannelSpeed(int channel) const;
    // Ignored for a channel the model does not have.
    void SetAnimationChannelSpeed(int channel, float speed);
    // The model gains (or loses) a main channel; the model binding calls it.
    void SetHasAnimationChannel(int channel, bool has);

    // Plays an entry of the creature's sound set (9: entering focus mode) through its sound source.
    void PlaySoundSetEntry(int entry) { m_SoundSource.PlayCue(entry); }

    // Whether the two stand inside one active combat area; there are none until triggers have them.
    bool SharesCombatAreaWithObject(uint32_t objectId) const;
    bool SharesCombatAreaWith(const CCreature* pOther) const;

    // The area index of the creature's id (its area's position in the campaign's area list).
    uint32_t GetAreaIndex() const { return m_nAreaIndex; }

    // ---- AI: the creature's action handlers and the calls the AI part makes (creatures/creature_ai.cpp)
    // Handlers of the creature's own actions; each answers 1 (in progress), 2 (done) or 3 (failed).
    int32_t AIActionJumpToPoint(CAIAction* pAction);
    int32_t AIActionCheckMoveAwayFromObject(CAIAction* pAction);
    int32_t AIActionMoveToPoint(CAIAction* pAction);
    int32_t AIActionCheckMoveToObjectRadius(CAIAction* pAction);
    int32_t AIActionSetFacing(CAIAction* pAction);
    int32_t AIActionCheckMoveAwayFromLocation(CAIAction* pAction);
    int32_t AIActionRandomWalk(CAIAction* pAction);
    int32_t AIActionJumpToObject(CAIAction* pAction);
    int32_t AIActionChangeFacingPoint(CAIAction* pAction);
    int32_t AIActionCastSpellObject(CAIAction* pAction);
    int32_t AIActionFollowCreature(CAIAction* pAction);
    int32_t AIActionCheckFollowCreature(CAIAction* pAction);
    int32_t AIActionCombatMove(CAIAction* pAction);
    // Plays an animation; records it as the last one played. 1.
    int32_t PlayAnimation(int32_t animation, float speed, uint32_t flags, int32_t extra, int32_t unused);
    int32_t GetLastAnimation() const { return m_nLastAnimation; }
    float GetLastAnimationSpeed() const { return m_fLastAnimationSpeed; }
    // Turns the creature; an orientation that is not a number is rejected (0), else 1.
    using CGameObject::SetOrientation;
    int32_t SetOrientation(const Vector& orientation, int32_t a, int32_t b, float turnRate);
    // Non-zero when the head tracks the object.
    int32_t LookAtObject(uint32_t objectId, float distance, int32_t flag);

    // ---- Reaching and using objects (creatures/creature_reach.cpp)
    // How far from an object the creature stands to use it, and within which distance it reaches it.
    static constexpr float kInteractionDistance = 1.0f;
    static constexpr float kReachRadius = 2.0f;
    // Where the creature stands to use the object (on the line from the object toward the creature) and
    // within which radius of the object it reaches it; 0 when the object is unknown or has no position.
    int32_t GetInteractionPoint(uint32_t objectId, Vector& point, float& radius);
    // Whether the creature reaches the object: both in the same area and the object within radius + slack.
    bool IsInReachOf(uint32_t objectId, float radius, int32_t unused, float slack);
    // Queue ActionMoveToPoint (x, y, z, object, flags & 3, radius, value, a, b) at the tail or the head of
    // the creature's queue, then release its orientation lock. A player creature outside cutscene mode
    // queues nothing (its input moves it). 1.
    int32_t AddPositionAction(int16_t groupId, const Vector& point, uint32_t objectId, int32_t flags, float radius,
                              float value, int32_t a, int32_t b);
    int32_t AddPositionActionToFront(int16_t groupId, const Vector& point, uint32_t objectId, int32_t flags,
                                     float radius, float value, int32_t a, int32_t b);
    // The walking speed factor and the strafe rate the animation actions set.
    void SetMovementRates(float speed, float strafeRate)
    {
        m_fMovementRate = speed;
        m_fStrafeRate = strafeRate;
    }
    float GetMovementRate() const { return m_fMovementRate; }
    float GetStrafeRate() const { return m_fStrafeRate; }
    // Back to the idle animation (313 at speed 1.0).
    int32_t ReturnToIdle(int32_t flag);
    static constexpr int32_t kIdleAnimation = 313;
    // The routines for joining and leaving combat, run when a faction change moves the creature to or from
    // a neutral faction.
    virtual void JoinCombatFromFaction() {}
    virtual void LeaveCombatFromFaction() {}
    // Cleared at the start of each run of the action queue, set after a move action ran.
    int32_t m_bMoving = 0;
    // Perception: whether the creature has seen the player in its area.
    int32_t m_bPlayerInArea = 0;
    // The creature's pending path search; handed back when a queued move is removed.
    CPathRequest m_PathRequest;

    float m_fFocusPoints = 0.0f;
    // How much faster than the world the creature acts in focus mode (the world runs at this factor).
    float m_fFocusTimeFactor = 1.0f;
    // Set while the creature fights (combat mode), and while its combat AI is to run.
    int32_t m_bInCombat = 0;
    int32_t m_bCombatAI = 0;
    // The parameter of the last script run by a script event of type 19.
    int32_t m_nScriptParam = 0;
    // The object that last blocked the creature's way (script event type 31).
    uint32_t m_nBlockingObjectId = kInvalidObjectId;

protected:
    // Runs the script of a script event's slot (event 1 of the AI event queue).
    void HandleScriptEvent(const CScriptEvent& event, uint32_t callerId);

    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
    CGameObject_AI m_AI;
    CGameObject_Effects m_Effects;
    CGameObject_VisualEffects m_VisualEffects;
    CGameObject_SoundSource m_SoundSource;

private:
    // The creature's own state back to its constructed values.
    void ResetCreatureState();

    // Untimed entries {status, floating-text id or -1, parameter}.
    CStatusList m_Statuses;
    CStatusList m_TimedStatuses;
    int32_t m_nCurrentHealth = kUnsetHealth;
    float m_fChi = kUnsetChi;
    int32_t m_nBody = 0;
    int32_t m_nMind = 0;
    int32_t m_nSpirit = 0;
    int32_t m_nAppearanceOverride = kNoAppearanceOverride;
    uint32_t m_nAreaIndex = 0;
    float m_fAnimationSpeed = 1.0f;
    double m_dAnimationSpeed = 1.0;
    int32_t m_nLastAnimation = -1;
    float m_fLastAnimationSpeed = 0.0f;
    float m_fMovementRate = 1.0f;
    float m_fStrafeRate = 0.0f;
    bool m_bHasChannel[2] = {true, true};
    float m_fChannelSpeed[2] = {1.0f, 1.0f};
};

// The player's creature lives in its own header; most callers that reach creatures reach it too.
#include "creatures/playercreature.h"
