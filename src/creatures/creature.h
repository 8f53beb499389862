// CCreature: the game object of a creature (object type 2), and the base of the player's creature.
//
// CCreature is responsible for what the application, the campaign and the object model read and write of
// a creature: its template (the "CRE " blueprint: name, looks, bases, scripts), its health, chi and focus,
// its attributes, its statuses and combat flags, its animation speeds, and its saved state. Movement,
// actions, fighting styles, models and the remaining parts join it with the creature subsystem.
//
// The instance file (one element of an area's "CreatureList") is written by Save and read by Load in
// creatures/creature_save.cpp; every field there is optional and written only when it differs from its
// default, except the structs "Movement", "Stats", "Other" and "CombatProb".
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
#include "objects/lootdrops.h"
#include "objects/statuslist.h"
#include "creatures/animationcontroller.h"
#include "creatures/statmeter.h"
#include "combat/cdfighter.h"
#include "combat/knockback.h"
#include "combat/pushrecord.h"
#include "combat/styledescriptor.h"
#include "combat/combatanimqueue.h"
#include "combat/creaturetargeting.h"
#include "objects/animbase.h"
#include "world/pathfinder.h"
#include "world/triggeridlist.h"
#include "base/qorarraylist.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class C2DA;
class CAIAction;
struct CAIActionTarget;
class CBipFile;
class CLipFile;
class CCreatureAppearance;
class CCrustEffect;
class CCombatAI;
struct CCombatAIDeleter
{
    void operator()(CCombatAI* pAI) const;
};
struct AnimationEventListener;
class Gob;
class Part;

// Frees a creature's appearance where its class is known (creatures/creatureappearance.cpp).
struct CCreatureAppearanceDeleter
{
    void operator()(CCreatureAppearance* pAppearance) const;
};

// Reference speeds of the locomotion animations (the appearance's "DriveAnimWalk", "DriveAnimJog",
// "DriveAnimRun") and their scale ("AnimMoveScale").
struct CCreatureGaits
{
    float m_fWalk = 1.75f;
    float m_fJog = 3.0f;
    float m_fRun = 5.0f;
    float m_fMoveScale = 1.0f;
    // "DRIVEACCL" and "SpinRate" (degrees per second).
    float m_fAcceleration = 20.0f;
    float m_fSpinRate = 360.0f;
    // "DriveAnimSneak": the reference speed of the sneaking animations.
    float m_fSneak = 0.7f;
};


class CCreature : public CGameObject
{
public:
    // Main animation channels of a creature's model.
    static constexpr int kBodyChannel = 255;
    static constexpr int kHeadChannel = 254;
    // Statuses the game tests by number: 1 held in place, 5 healing, 7 moved by force, 8 dying, 9 dead,
    // 17 blocking, 18 focus mode (which also tints the screen), 22 powering up chi, 27 lunging, 41 skips the
    // move checks, 44 turning, 46 holds chi, 66 refuses focus mode.
    static constexpr int kStatusHeld = 1;
    static constexpr int kStatusHealing = 5;
    static constexpr int kStatusForcedMove = 7;
    static constexpr int kStatusDying = 8;
    static constexpr int kStatusDead = 9;
    static constexpr int kStatusBlocking = 17;
    static constexpr int kStatusScreenTint = 18;
    static constexpr int kStatusFocusMode = 18;
    static constexpr int kStatusChiPowerUp = 22;
    static constexpr int kStatusLunge = 27;
    static constexpr int kStatusNoChecks = 41;
    static constexpr int kStatusTurning = 44;
    static constexpr int kStatusChiLocked = 46;
    static constexpr int kStatusNoFocusMode = 66;
    static constexpr int kStatusCount = 128;
    // The rules' appearance and fighting-style tables, and the faction that fights no one.
    static constexpr int32_t kAppearanceTable = 3;
    static constexpr int32_t kStyleTable = 18;
    static constexpr int32_t kNeutralFaction = 5;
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
    // ---- Health, effects and death (creatures/creature_health.cpp)
    // The one way in for effects; takes the effect over (a dropped one is deleted). Nothing takes hold while
    // the combat AI holds flag 4. A boss swaps an effect for its table row's "BossEffect" (-1: ignores it;
    // the swapped effect is not swapped again). A timed effect of a type and row already running with time
    // left extends that one instead (and may break a block); a new one lasts at most 5 s on the player or a
    // boss, 20 s on others. 1 when applied or merged, 0 when dropped.
    int ApplyEffect(CGameEffect* pEffect, int32_t loading, int32_t replace);
    // The combat AI's boss flag.
    bool IsBoss() const;
    // Health = value (never below the minimum health, never above the health base; the player is held at 1
    // while the tabs panel is open or scripts forbid death); unchanged without force while death is
    // prevented. Becoming badly hurt is voiced; below 1 the dying effect starts (row 32 unless the killing
    // style names another).
    void SetHealth(float value, int32_t force = 0);
    // A meter changes by the amount: 0 health (a shield, status 69, absorbs losses first), 1 chi, 2 focus,
    // 3 drunkenness; other types nothing.
    void ModifyStat(int32_t type, float amount);
    // The dying-type row the death effect carries out (the player's and its companions' is 9; milder rows
    // with gore off; the appearance's own dying effect otherwise). The effect's "RowIndex" follows it.
    int32_t ChooseDeathEffectRow(CGameEffect* pEffect);
    // Dying gives way to dead; an active creature puts its style weapons away and takes the death effect.
    void SetDead();
    // The body's animation events while a death animation plays out of combat: "done" + "diebck2" ends it.
    void OnDeathAnimationEvent(const char* event);
    void ListenForDeathAnimation();
    AnimationEventListener* m_hDeathAnimEvent = nullptr;
    Gob* m_pDeathEventModel = nullptr;
    // The effect of the creature's scripted-move entry goes to its partner: 1 when the entry names a
    // partner and an effect row of 0 or more.
    int32_t ApplyScriptedMoveEffect();
    // Set by scripts: the player's health does not fall below 1.
    static int32_t s_bNoDeath;
    // Carries out a death once the dying effect took hold: the row of the dying-type table (2DA 52) says how.
    // `dying` marks a scripted death (status 8 with 888); the third argument is not read.
    void ApplyDeath(int32_t dying, int32_t row, int32_t unused);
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
    bool IsDeadOrDying() const { return HasStatus(kStatusDead) || HasStatus(kStatusDying); }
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
    // The template's decal tint (0.5 a channel leaves the colour as it is).
    Vector GetDecalTint() const;
    // On activation: the decal tint on body and head, then the instance's material override.
    void ApplyActivationLooks();
    // A henchman between the camera and the player fades towards 0.4 the closer it stands to the line of
    // sight and steps aside when the player is within its personal radius; it fades back afterwards.
    void UpdateCameraFade();
    int32_t m_bFadeRestoring = 0;
    virtual int32_t GetHealthBase() const;
    int32_t GetChiBase() const;
    int32_t GetFocusBase() const;
    int32_t GetDrunkBase() const;
    // Set the creature's own override of a base; the blueprint, which other creatures share, keeps its
    // value.
    void SetHealthBase(int32_t value);
    void SetChiBase(int32_t value);
    void SetFocusBase(int32_t value);
    void SetDrunkBase(int32_t value);
    // Base of a meter by type: 0 health, 1 chi, 2 focus, 3 drunkenness.
    virtual int32_t GetStatBase(int32_t meter) const;
    // Raises (or lowers) a meter's base by type, 0 health, 1 chi, 2 focus (its maximum), 3 drunkenness; with
    // alsoCurrent the current value moves with it (never the focus). Other types change nothing. The floating
    // combat display's bars follow.
    virtual void ModifyStatBase(int32_t type, int32_t amount, int32_t alsoCurrent);
    // The creature's own social values ("Charm", "Intimidate", "Intuition"); the player adds its stats.
    virtual int32_t GetCharm() const { return m_nCharm; }
    virtual int32_t GetIntimidate() const { return m_nIntimidate; }
    virtual int32_t GetIntuition() const { return m_nIntuition; }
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
    void AddAttributes(int32_t body, int32_t mind, int32_t spirit)
    {
        m_nBody += body;
        m_nMind += mind;
        m_nSpirit += spirit;
    }
    // The current health truncated toward zero.
    int32_t GetHealth() const { return m_fHealth < 0.0f ? 0 : int32_t(m_fHealth); }
    float GetHealthValue() const { return m_fHealth; }
    float GetChi() const { return m_fChi < 0.0f ? 0.0f : m_fChi; }
    // Clamped between 0 and the chi base; ignored while status 46 is on and, unless forced, in a fight the
    // player takes no part in. The power-up amount never exceeds it; running out posts the creature a script
    // event (11, integer 1022).
    void SetChi(float value, int32_t force = 0);
    // The focus meter's current value back to its maximum.
    void RefillFocus();
    void FillFocus() { RefillFocus(); }
    // The focus meter's current value.
    float GetFocus() const { return m_FocusMeter.GetCurrent(); }
    float GetFocusMaximum() const { return m_FocusMeter.GetMaximum(); }
    // Raises the focus meter's capacity and current value by the amount, its threshold effects applied;
    // nothing inside an active combat area.
    void AddFocus(float amount);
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
    // Empties the untimed status list without running the switches' side effects (a companion brought
    // into play starts clean).
    void ClearStatusList() { m_Statuses.RemoveAll(1); }
    // Whether an entry of the status has that parameter.
    bool HasStatusWithParam(int status, int parameter) const;
    bool HasStatusWithParameter(int status, int parameter) const { return HasStatusWithParam(status, parameter); }
    // Set by effect handlers: status 5 coming on shows the healing text.
    int32_t m_bStatusFloaty = 0;
    // The creature leaves status 17 (blocking), taking down the status's floating text; a hostile effect
    // arriving on a blocking creature calls it.
    void EndStatus17();
    // The statuses that expire by themselves (effect handlers add them); the update drops the expired ones.
    CStatusList& GetTimedStatusList() { return m_TimedStatuses; }
    // The appearance table's "LargeCreature" value for the creature's appearance (bigger crusts).
    bool IsLargeCreature() const;
    // Whether the other creature is a hostile target of this one: both active, alive (not dead or dying) and
    // in combat, and the relation between them is hostile (kRelationHostile).
    bool IsHostileTarget(const CCreature* pOther) const;
    // The relation of this creature to a candidate: 0 either is dead, dying or inactive; 1 they share no
    // running combat area (asked only with checkAreas); 2 hostile; 3 friendly; 4 neutral, the candidate
    // itself or none. Hostility comes from the reputation between the two factions.
    static constexpr int32_t kRelationNone = 0;
    static constexpr int32_t kRelationOutsideArea = 1;
    static constexpr int32_t kRelationHostile = 2;
    static constexpr int32_t kRelationFriendly = 3;
    static constexpr int32_t kRelationNeutral = 4;
    static constexpr int32_t kRelationHandedOff = 5;
    int32_t ClassifyTarget(const CCreature* pCandidate, int32_t checkAreas) const;

    // ---- Animation speeds
    // The animation speed factor and its double copy, always set together.
    float GetAnimationSpeed() const { return m_fAnimationSpeed; }
    void SetAnimationSpeed(float speed)
    {
        m_fAnimationSpeed = speed;
        m_dAnimationSpeed = speed;
    }
    double GetAnimationSpeedCopy() const { return m_dAnimationSpeed; }
    // Multiplies the time factor (the animation speed) through its double copy, so a freeze by 1e-6 and the
    // thaw by 1e6 give back the factor held before.
    void ScaleTimeFactor(double factor);
    // Whether the creature's model has the channel (255 or 254), and its speed (1.0 without it).
    bool HasAnimationChannel(int channel) const;
    float GetAnimationChannelSpeed(int channel) const;
    // Ignored for a channel the model does not have.
    void SetAnimationChannelSpeed(int channel, float speed);
    // The model gains (or loses) a main channel; the model binding calls it.
    void SetHasAnimationChannel(int channel, bool has);

    // Plays an entry of the creature's sound set (9: entering focus mode) through its sound source.
    void PlaySoundSetEntry(int entry) { m_SoundSource.PlayCue(entry); }

    // ---- Animation sound events (creatures/creature_animsounds.cpp)
    // Registers the sound handlers ("Land", "snd_jump", "Footstep", "snd_attack", "snd_swing", "snd_soundset",
    // "snd_wpn_gnd", "snd_ambient", "runtranl", "runtranr") on the body model; they die with the model.
    void AddSoundAnimationEvents();
    void OnSoundWeaponGround(int32_t parameter);
    void OnSoundSoundSet(int32_t parameter);
    void OnSoundAmbient(int32_t parameter);
    void OnSoundJump(int32_t parameter);
    void OnSoundAttack(int32_t parameter);
    void OnSoundSwing(int32_t parameter);
    // Only a footstep of the body model itself is heard (foot 0 left, 1 right).
    void OnFootstep(const Gob* pModel, int32_t foot);
    void OnLand(int32_t parameter);
    void OnRunTurnLeft(int32_t parameter);
    void OnRunTurnRight(int32_t parameter);
    // The voice of an attack: entry 1 of the sound set, and entry 2 once the countdown has run out.
    void PlayAttackVoice();
    // Hit resolution's sound-set entries (4 and 13 only; status 39 silences them, status 56 everything).
    void PlaySoundSetEvent(int32_t entry);
    // The swing cue of a "snd_swing" parameter; empty outside 0..28 (or without the appearance's prefix).
    CQorString GetSwingCueName(int32_t parameter) const;
    // The limiter lets this creature's sound of a category play (the player, the player's target and a large
    // creature always may).
    bool SoundLimiterAllows(int32_t category) const;
    // Attacks until the sound set's entry 2 plays again.
    int32_t m_nAttackSoundCountdown = 15 + 2 * (crt::rand() % 5);
    // Where a foot stands (foot 0 left, 1 right): the fighter's lower-leg volume when it has one, else half a
    // facing ahead of the creature.
    Vector GetFootPosition(int32_t foot) const;
    // The player asked for a move without the chi for it: the sound set's entry 10, or the GUI's sound 13
    // when the last one is less than 5 s of game time ago.
    void PlayNoChiSound();
    // Game time in whole seconds of the last no-chi entry.
    int32_t m_nLastNoChiSoundTime = 0;
    // A named cue on the creature's own sound source (the effect code's sounds); PlayCue's result.
    int32_t PlaySourceCue(const char* cueName, CSoundCue* pCue, int32_t variation);
    // The block-hit crust (row 183, 189 for a large creature) unless it shows already.
    void StartBlockHitCrust();
    // While blocking, the block crust ends with its "shatter" cessation.
    void ShatterBlockCrust();
    // The combat listeners: the hit window opens and closes; "slamfx" starts the slam crust.
    void OnHitOn();
    void OnHitOff();
    void OnSlamEffect();

    // Whether the two stand inside one active combat area; there are none until triggers have them.
    bool SharesCombatAreaWithObject(uint32_t objectId) const;
    bool SharesCombatAreaWith(const CCreature* pOther) const;

    // The area index of the creature's id (its area's position in the campaign's area list).
    uint32_t GetAreaIndex() const { return m_nAreaIndex; }

    // The style block of "Stats": "PreviousStyleId", "CurrentStyleId" and the "Styles" list.
    int SaveStyles(CResGFF* pGFF, CResStruct* pStats);
    // Reads that block back (the creature's load calls it): a present "CurrentStyleId" replaces the style
    // list with the "Styles" list and makes its style current. 0 when "CurrentStyleId" or "Styles" is
    // missing or an element cannot be read (that element is left out); the rest is still taken.
    int LoadStyles(CResGFF* pGFF, CResStruct* pStats);

    // ---- Queries (creatures/creature_queries.cpp)
    // The parameter of the first entry of the status; -1 when none.
    int32_t GetStatusParam(int status) const;
    // A meter's current value (0 health, 1 chi, 2 focus, 3 drunk) truncated; 0 for another type.
    int32_t GetStatValue(int32_t meter) const;
    // Stores the alignment clamped to 0..255; a change switches status 80 on, and for the player 83 (up) or
    // 82 (down).
    void SetAlignment(int32_t value);
    int32_t GetAlignment() const { return m_nAlignment; }
    // The hit reaction a hit of `damage` of hit type `type` from a source of kind `source` calls for: the
    // reaction kind (13 blocked, 1 hit, 0 a knock-down) and its animation.
    void GetHitReaction(float damage, int32_t type, int32_t source, int32_t& kind, int32_t& animation);
    // Drunkenness, at most the drunk base when the creature has one; not in a fight without the player.
    void SetDrunk(float value);
    float GetDrunk() const { return m_fDrunk; }
    // Whether the creature stands in an active combat area the player takes no part in.
    bool IsInFlaggedCombatArea() const;
    bool IsOutOfCombatArea() const { return !IsInFlaggedCombatArea(); }
    // Ends a chi power-up: the charge stage is stored, a shown chi crust ends, the amount and frame count
    // go to 0, and status 23 (else 22) goes off.
    void EndChiPowerUp(int32_t stage);
    int32_t m_nChargeStage = 0;
    static int32_t GetAlignmentCrustRow() { return 16; }
    // Whether the creature stands elsewhere than at its last update.
    bool HasMovedFromMark() const;
    // Faction 5 or none of 0..8.
    bool IsNeutralFaction() const;
    bool IsFeedbackSuppressed() const { return IsNeutralFaction() && m_bFeedbackSuppressed != 0; }
    // Whether this is the player's selected henchman.
    bool IsActiveHenchman() const;
    // Whether the creature may not die now: in a fight without the player, as a plot creature (object
    // flag 0x20) or, with checkMinimum, while its health is down to its minimum.
    bool IsDeathPrevented(int32_t checkMinimum) const;
    // At most 9.
    void SetAggressiveness(int32_t value);
    // A changed combat template row makes the combat AI re-plan.
    void SetCombatTemplate(int32_t row);
    // Six values scripts set for the combat AI; an index outside 0..5 reads 0.
    static constexpr int32_t kScriptCombatValues = 6;
    float GetScriptCombatValue(int32_t index) const;
    void SetScriptCombatValues(float a, float b, float c, float d, float e, float f);
    float m_afScriptCombatValues[kScriptCombatValues] = {};
    void SetPlotGiver(int32_t flag);
    // The minigame weapons the creature carries (items of category 7), in inventory order, into the ten
    // words; the rest -1, the first 12 when it carries none. The number found.
    static constexpr int32_t kMinigameWeaponSlots = 10;
    int32_t GetMinigameWeapons(int32_t* pWeapons);
    void SetTravelGiver(int32_t flag);
    // The appearance override takes the blueprint's appearance.
    void ResetAppearanceType();
    // 1 when no other creature stands on the point of the active area (within their two personal radii),
    // 0 when one does or the point is in no room. Creatures of other rooms, inactive or dead ones and
    // `ignoreId` are not asked; the player is asked wherever it stands. A creature flagged 0x40 never holds
    // its place; without checkFlag neither does one jumping or walking to a point (AI actions 1 and 5).
    int32_t IsPointFree(const Vector& point, int32_t checkFlag, uint32_t ignoreId);
    // Takes up the triggers at the point of the area (the active one): those left and entered hear it. 1 when
    // the creature was in triggers or finds some there; 0 for another area or no triggers either way.
    int32_t RefreshTriggersAt(const Vector& point, uint32_t areaId);
    // Set by the activation into an area, cleared by deactivation and removal.
    bool IsActivatedInArea() const { return m_bActivatedInArea != 0; }
    int32_t m_bActivatedInArea = 0;
    // Index of the style in the known styles; -1 when it is not known (or the id is negative).
    int32_t GetStyleIndex(int32_t styleId) const;
    // The known style of the school (-1: any) with the highest positive level; the earliest of equals;
    // null when none. A style the style table has no record of counts as school 0.
    CStyleDescriptor* GetBestStyleOfSchool(int32_t school) const;

    // ---- Combat AI switches, focus values, stat damage (creatures/creature_queries_combat.cpp)
    // The combat AI's own word: flag 1 holds a neutral creature back from fighting, flag 2 keeps the
    // creature alive; the effect its faction bond applied (0 none); its state; the steps it ran.
    static constexpr uint32_t kCombatAIHoldBack = 1u;
    static constexpr uint32_t kCombatAIKeepAlive = 2u;
    uint32_t m_nCombatAIFlags = 0;
    uint64_t m_nCombatAIEffectId = 0;
    int32_t m_nCombatAIState = 0;
    uint32_t m_nCombatAISteps = 0;
    int32_t m_bCombatAISuspended = 0;
    // The player's combat AI runs only while this is set (scripted fights).
    int32_t m_bForceCombatAI = 0;
    // Switching on in combat stops blocking, ends the combat AI and returns to the ready stance; switching
    // off starts it again.
    void SetCombatAISuspended(int32_t on);
    void SetDisableCombatAI(int32_t on);
    // One frame of the combat AI: 1 when it ran (never while dead, dying or without an appearance; the
    // player only when forced; others unless suspended or disabled, and while their AI part is active).
    int32_t UpdateCombatAI(float frameTime);
    int32_t GetCombatAIState() const { return m_nCombatAIState; }
    // ---- The combat AI's share of the creature
    // The creature's combat AI (made on first use); its recovery counter (no order runs while it is nonzero), its permission to walk to the area's marked
    // points (1), its focus-trigger value (positive: the AI may start focus mode) and its no-switch field
    // (set: the AI switches no style).
    CCombatAI& GetCombatAI();
    CCombatAI* FindCombatAI() const { return m_pCombatAI.get(); }
    int32_t m_nRecoveryCounter = 0;
    int32_t m_nAreaPointPermission = 0;
    int32_t m_nFocusTrigger = 0;
    int32_t m_bNoStyleSwitch = 0;
    // The blueprint's rank (the rank table's row); 0 without a blueprint.
    int32_t GetRank() const
    {
        const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
        return pBlueprint != nullptr ? pBlueprint->GetRank() : 0;
    }
    // The faction while it is a fighting one; otherwise the combat AI lets go (its effect removed, flags
    // cleared) and 0.
    int32_t LeaveFactionIfInvalid();
    // The focus meter's new capacity, with the threshold effects it crosses; the current value keeps its
    // distance to it. Not in a flagged combat area.
    void SetFocusMaximum(float value);
    // The portions the focus meter drains in (0 for none).
    void SetFocusPackets(int32_t count) { m_FocusMeter.SetPackets(count); }
    // The packet count as an integer (a count set from the largest integer reads back as it).
    int32_t GetFocusPackets() const
    {
        const float packets = m_FocusMeter.GetPackets();
        return packets >= 2147483648.0f ? INT32_MAX : crt::FloatToInt(packets);
    }
    int32_t GetFocusPacketValue() const
    {
        return int32_t(std::min<int64_t>(int64_t(GetFocusPackets()) * 5, INT32_MAX));
    }
    // ---- State the meter and compound effect handlers keep on the creature
    // The spell id of the effect behind the last meter change; -1 for none.
    int32_t m_nLastMeterChangeOrigin = -1;
    // A form the creature was in before a transformation: its style and, when it has one, the form record
    // with its appearance. The last entry is the one a change back returns to.
    struct CSavedForm
    {
        int32_t m_nStyleId = -1;
        int32_t m_bHasFormRecord = 0;
        int32_t m_nAppearance = -1;
    };
    // The forms left by transformations, the latest last (filled by Transform).
    std::vector<CSavedForm> m_aSavedForms;
    // Transform's bookkeeping before a change to `appearance` (m_nTransformWord holds the row left).
    void SaveFormBeforeTransform(int32_t appearance);
    // The forms left go with the creature's "Stats": a list "SavedForms", written only when it holds any, so
    // a save without it (an older one, or a creature never transformed) loads with none.
    int SaveForms(CResGFF* pGFF, CResStruct* pStats) const;
    void LoadForms(const CResGFF* pGFF, const CResStruct* pStats);
    // At most this many forms are read back; a longer list in a file is cut there.
    static constexpr int32_t kMaxSavedForms = 64;
    // Current / maximum x packets (0 with no maximum); the "5" form x 5.
    float GetFocusFillValue() const;
    float GetFocusFillValue5() const { return GetFocusFillValue() * 5.0f; }
    // The damage a meter (0 health, 1 chi, 2 focus, 3 drunk) takes from `amount`; `blocked` is set when
    // nothing gets through. Chi and drunk lose at most what they hold; the player takes at least 1.
    float ComputeStatDamage(int32_t meter, float amount, int32_t move, uint32_t attackerId, int32_t resist,
                            int32_t shield, int32_t& blocked);
    int32_t m_bIgnoreResistances = 0;
    // A forced move that ran out of time ends in a jump at once: to the object, else to the point within
    // 20 units. 0 without an AI part.
    int32_t StartJumpFromEvent(const CAIActionTarget& record);

    // ---- Appearance (creatures/creatureappearance.cpp)
    // The creature's appearance, made on first use for its animation base, its drive values read for the
    // current appearance row.
    CCreatureAppearance& GetAppearance();
    // The appearance when it has been made, else null (nothing is made).
    CCreatureAppearance* FindAppearance() const { return m_pAppearance.get(); }
    // Releases the animation base and the appearance and makes new ones (the base tagged with the creature's
    // id); a valid model name is loaded into the new base in the given slot and the creature returns to
    // idle. The new appearance, which has loaded nothing else yet.
    CCreatureAppearance& CreateAppearance(const CResRef& model, int32_t slot);
    // Deletes the animation base with its models; the animation-event registrations die with the body model,
    // so their handles are forgotten, and the weapon hooks that pointed into it go too.
    void ReleaseAnimBase();

    // ---- Transformation (creatures/creature_transform.cpp)
    // Turns the creature where it stands into another appearance row (head type -1: the blueprint's): new
    // models, hooks and appearance settings, the same place, facing and animation speed, the ready stance
    // in combat. Nothing for a negative row or a creature without a body model.
    // Virtual: the player's camera, control and HUD follow its change of form.
    virtual void Transform(int32_t appearance, int32_t headType);
    // The appearance row before the last transformation (passing it back undoes it).
    int32_t m_nTransformWord = 0;
    // The appearance's "AlwaysPacking": the creature carries its style's weapons at all times.
    int32_t m_nAlwaysPacking = 0;
    // Loads the current style's weapons and hangs them from the weapon hooks (creatures/creature_styleweapon.cpp):
    // unless forced, only while the creature fights inside a combat trigger. Nothing for the player during the
    // camera's combat-end transition; status 87 is only cleared.
    void UpdateStyleWeapon(int32_t force);
    // Takes the current style's weapons off their hooks and out of the scene, and lets go of them unless the
    // creature always packs.
    void DetachStyleWeapons();
    // The triggers the creature stands in that hold a combat area.
    int32_t CountCombatTriggers();
    // The head-turn animation of an appearance that tracks heads ("" for none).
    CQorString m_strMisc;
    // The two "*" listeners every active creature's body model carries: the evade events and the talk
    // events (null when not registered).
    AnimationEventListener* m_hActivateEvents[2] = {};
    // Registers on the body model each of the two activation listeners whose handle is null.
    void RegisterActivateEvents();
    // The body model's parts named "WeapHook<n>", in the order of n.
    std::vector<Part*> m_lstWeaponHooks;
    static int32_t IsWeaponHookPart(const Part* pPart);
    // n of a's name less n of b's.
    static int32_t CompareWeaponHooks(const Part* pA, const Part* pB);
    // Fills the weapon hooks anew from the body model (empty without one).
    void CollectWeaponHooks();
    // Settles a model made anew into its rest pose before its first frame: "pause" played with startFlags,
    // the model advanced by `step` seconds (its scene woken for that moment when wakeScene, then put back to
    // sleep if it slept), then endName played with endFlags. Nothing without a model.
    static void PoseNewModel(Gob* pModel, int32_t startFlags, float step, bool wakeScene, const char* endName,
                             int32_t endFlags);

    // ---- Animation (creatures/creature_anim.cpp)
    CAnimBase* GetAnimBase() override { return m_pAnimBase.get(); }
    CCreatureAnimBase* GetCreatureAnimBase() { return m_pAnimBase.get(); }
    // Gives the creature its model binding (activation, tools and tests); null releases it.
    void SetAnimBase(std::unique_ptr<CCreatureAnimBase> pAnimBase);
    CAnimationController& GetAnimController() { return m_AnimController; }
    // The animation condition mask the alternatives of an animation are chosen by: the appearance's base
    // and the creature's own bits, with badly hurt (0x100), status 36 (0x800) and still running (0x4).
    int32_t GetAnimationModFlags() const;
    // Random animation groups the creature may not draw from: the appearance's, adjusted.
    int32_t GetBlockedAnimationGroups() const;
    // The extra modifier row (m_nPauseType of rules table 163) adds its modifier bits and its "More" groups
    // and takes away its "Less" groups; at activation.
    void ApplyExtraAnimationMods();
    // Scales the animation speed factor and gives both models the new speed.
    void MultiplyAnimationSpeed(float factor);
    // Passes a model flag to body and head.
    void SetModelsFlag(uint32_t flag);
    // Projectiles of the projectile pool that this creature shot fly `factor` times as fast, their models
    // animating at the new speed.
    void MultiplyOwnedProjectileSpeed(float factor);
    // Seconds since the player last gave input (the player creature answers; others 0).
    virtual float GetSecondsSinceInput() const { return 0.0f; }
    // The player's run factor that drops to 0 near a locked target; 1 for others.
    virtual float GetRunFactor() const { return 1.0f; }
    // False only for a neutral creature whose combat AI holds back.
    bool IsCombatCapable() const { return !(IsNeutralFaction() && (m_nCombatAIFlags & kCombatAIHoldBack) != 0); }
    // Health below 30 % of the health base (never with a base of 0).
    bool IsBadlyHurt() const;
    // In combat, not held out of it (status 45), and able to fight (the player also needs someone to fight).
    virtual bool IsEngaged() const { return m_bInCombat != 0 && !HasStatus(45) && IsCombatCapable(); }
    // The reference walking speed of the current fighting style (its record in the style table); `walk`
    // when the style has none.
    float GetStyleReferenceSpeed(float walk) const;
    // The speed the creature moves at (set by each movement step).
    float GetMovementSpeed() const { return m_fMoveRate; }
    const CCreatureGaits& GetGaitSpeeds() const { return m_Gaits; }
    // The fastest the creature may move: a sprint at the run's reference speed.
    float GetTopSpeed() const { return 2.0f * m_Gaits.m_fRun * m_Gaits.m_fMoveScale; }
    // The current target (the player's is the one its input picked; other creatures' is set by their
    // targeting); null when there is none, it is gone or it is the creature itself.
    CGameObject* GetCurrentTarget() const;
    // The targeting's current target (kind 1) and locked target (kind 2); the invalid id for none.
    uint32_t GetCurrentTargetId() const { return m_Targeting.GetTargetId(); }
    uint32_t GetLockedTargetId() const { return m_Targeting.GetSecondaryTargetId(); }
    // Sets the current target through the targeting, markers and all (`force` goes on in a cutscene).
    void SetTarget(uint32_t id, int32_t force) { m_Targeting.SetTarget(id, force); }
    bool HasTarget() const { return GetCurrentTarget() != nullptr; }
    // Whether the current target stands within the squared distance (horizontally and in height).
    bool IsTargetWithin(float distanceSq) const;
    // Whom the creature fights (its owner is set when the creature is made and when it is removed).
    CCreatureTargeting m_Targeting;
    float GetPersonalRadius() override { return m_fPersonalRadius; }
    float m_fPersonalRadius = 0.5f;
    void SetGaitSpeeds(const CCreatureGaits& gaits) { m_Gaits = gaits; }
    // Reads the gait speeds of the creature's appearance row (defaults for missing cells).
    void LoadGaitSpeeds();
    // The combat animation queue's return to the ready stance (nothing without a queue).
    void ReturnToReady(float blend)
    {
        if (m_pAnimQueue != nullptr)
            m_pAnimQueue->PlayReady(blend);
    }
    // Model scale from the "Size" code (1 0.95, 2 1.05, 3 from the tag, else 1.0).
    static float ScaleFromTag(const CQorString& tag);
    float GetSizeScale() const { return m_fSizeScale; }
    void SetSizeScale(float scale) { m_fSizeScale = scale; }

    // ---- Movement (creatures/creature_move.cpp)
    // Movement speed in units per second: in a fight the style's pace (the player's up to its run by the
    // stick, status 93 telling it steers); otherwise the run, and with applyState focus mode and being
    // badly hurt.
    float GetMoveRate(int32_t applyState);
    // The position update with checks: 1 when moved, 0 when a status refuses it.
    int32_t TryMoveTo(const Vector& point, int32_t onGround);
    // A standing point near the point: written to pOut, or (without pOut) the creature moves there.
    int32_t MoveToValidPoint(const Vector& point, Vector* pOut);
    // One step along the path request: 1 under way, 2 arrived (or no step possible), 3 blocked.
    int32_t FollowPathStep(float frameTime);
    // Puts a short wait at the head of the queue (0.3 s, 0.1 s for the player).
    int32_t QueueShortWait(int16_t groupId);
    int32_t AIActionSlideToPoint(CAIAction* pAction);
    // One step of a slide toward the target: in progress, done when there, failed when blocked.
    int32_t SlideStep(CAIAction* pAction, const Vector& target, const CCombatMoveState* pMove);
    // Walk during cutscenes; outside cutscenes the flag always reads 1.
    int32_t m_bCutsceneWalk = 1;
    int32_t GetCutsceneWalkFlag() const;
    // The locomotion animation that fits the creature's speed (idle while it stands).
    int32_t PlayDefaultAnimation() { return m_AnimController.PlayMovementAnimation(0, 0); }
    // Set while the creature is one of the player's henchmen.
    int32_t m_bHenchman = 0;
    // A henchman's activation: 0 not yet registered, 1 waiting for a loaded room, 2 active, 3 put away.
    int32_t m_nHenchmanState = 0;
    // Set by the player summoning a henchman: its next activation fades it in with the arrival effect.
    int32_t m_bHenchmanArrival = 0;
    // Seconds left of the arrival fade-in.
    float m_fArrivalFadeLeft = 0.0f;
    static constexpr float kArrivalFadeSeconds = 0.5f;
    // The length of the running fade-in (an arrival's, or a jump's in a fight).
    float m_fArrivalFadeSeconds = kArrivalFadeSeconds;
    // Starts the arrival effect and fades the models in from invisible over `seconds`.
    void StartFadeIn(uint16_t effect, float seconds);
    // Set for the time of a jump's standing-point search: the player then keeps to the hex grid too.
    int32_t m_bJumpHexTest = 0;
    static constexpr uint16_t kArrivalEffect = 8104;
    // The frame time the movement steps use: the real clock's last advance (tests may fix it).
    static float GetFrameSeconds();
    static float s_fFrameTimeOverride;
    Vector m_vLastSetPosition;
    // Frames spent on the current path, and when its search began (microseconds).
    int32_t m_nPathFrames = 0;
    uint64_t m_nLastPathSearchTime = 0;

    // ---- Triggers, model motion and evasion (creatures/creature_motion.cpp)
    // The triggers the creature stands in.
    CTriggerIdList m_TriggerIds;
    // Brings the trigger list up to date for the point, posting exit and enter events; unless forced, a
    // trigger that may not be left or entered refuses (false, nothing changes).
    bool UpdateTriggersForMove(const Vector& point, bool forced);
    // 1 when every trigger left and entered by a move to the point lets the creature through.
    int32_t CanCrossTriggersTo(const Vector& point);
    // A creature forced or pushed onto a burning floor takes its effect instead of the move (true).
    bool AppliedFloorEffect(const Vector& point);
    // Follows what the body model did by itself (an animation carried or turned it).
    void ApplyModelMotion();
    // The evade move by the stick direction: 1 when it started, 0 when refused.
    int32_t DoEvade(float x, float y, int32_t parameter);
    // The body model's animation events: the end of an evade, its "Evade" mark, the "slam".
    void OnAnimationEvent(const char* event);
    // A "done<name>" event of the body that the combat animation queue waits for goes to it (not the dead
    // poses, nor the ready and pause loops).
    void ForwardDoneEventToCombatQueue(const char* event);
    // The evade part of it: the end of an evade and its "Evade" mark (the activation's listener).
    void OnEvadeAnimationEvent(const char* event);
    // The talk listener of the activation: a talking spirit's crusts follow its talk and face events.
    void OnTalkEvent(const char* event);
    // Hears every event of the body model (the activation calls it).
    void ListenToBodyEvents();
    // The last evade entry asked of the combat animation queue.
    int32_t m_nQueuedEvadeMeta = -1;
    int32_t m_nQueuedEvadeParameter = 0;
    // The combat animation queue: made by the activation, deleted by the deactivation.
    std::unique_ptr<CCombatAnimQueue> m_pAnimQueue;
    // The style switches this creature made, newest last (the style switch fills it, the player's update
    // empties it).
    CStyleChangeList m_StyleChanges;
    // The fighting move that carries the creature along; null while none has.
    std::unique_ptr<CCombatMoveState> m_pCombatReaction;
    // Lets the slam crust (row 182, 191 for a large creature) finish when it shows.
    void StopSlamCrust();
    // The appearance's "DefaultSoundCue" as the activation started it on the creature's sound source; null
    // when the appearance gives none or the creature is not active.
    const CSoundCue* GetVoiceCue() const { return m_pVoiceCue.get(); }

    // ---- AI: the creature's action handlers and the calls the AI part makes (creatures/creature_ai.cpp)
    // Handlers of the creature's own actions; each answers 1 (in progress), 2 (done) or 3 (failed).
    int32_t AIActionJumpToPoint(CAIAction* pAction);
    // In a fight with the combat AI deciding (jumps then fade in and respect the fences).
    bool IsFightingWithCombatAI() const;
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
    int32_t PlayAnimation(int32_t animation, float speed, uint32_t flags, int32_t extra, int32_t unused,
                          float start = 0.0f);
    int32_t GetLastAnimation() const { return m_nLastAnimation; }
    float GetLastAnimationSpeed() const { return m_fLastAnimationSpeed; }
    using CGameObject::SetOrientation;
    // ---- Head tracking (creatures/creature_headtrack.cpp)
    // Turns the head (and the body model's head bone) towards a creature or placeable within `distance`
    // and inside the head arc (half of it with `half`) while the camera is near: 1 when the target was taken
    // (or its animation holds the head still), 0 when refused. The invalid id or the creature's own id
    // stops tracking; its own id keeps it off until the invalid id comes.
    int32_t LookAtObject(uint32_t objectId, float distance, int32_t half);
    // Releases the look-at of the head model and then of the body model.
    void StopHeadTracking();
    // 1 when the object lies within the horizontal head arc + 5 degrees of the facing (half with `half`).
    int32_t IsWithinHeadArc(CGameObject* pObject, int32_t half);
    // Each update: turns the head toward the nearest of the player, a live creature and a placeable within
    // 4 units inside the head arc; nothing in combat with a target; a dead creature stops tracking. Without
    // a candidate the head keeps its target unless the current animation holds the head still.
    void SelectHeadTrackingTarget();
    // The update's head and face step: a delayed emotion whose time has come, then the head-tracking target.
    void UpdateHeadAndFace();
    bool CurrentAnimationBlocksHeadTracking();
    // The selection marker (visual effect 8016 over the head bone, else the root) and the highlight flag.
    void HighlightOn() override;
    void HighlightOff() override;
    int32_t m_bHighlighted = 0;
    // The face of an emotion: at once, or with `seconds` above 0 once they have passed (UpdateEmotion).
    void SetEmotion(int32_t emotion, float value, float seconds);
    // Plays a delayed emotion whose time has come; each update.
    void UpdateEmotion();
    // The models' scale: 2 x `scale` less the appearance row's "CharacterScale" (1.0 when missing).
    void ApplyCharacterScale(float scale);
    // Lights every mesh part of head and body in the colour for `seconds` (the update counts it down),
    // keeping each part's own colour to give back; 0 seconds or less only clears.
    void IlluminationSet(const Vector& colour, float seconds);
    // Gives the parts their own colours back; the stored colour stays, the duration becomes 0.
    void IlluminationClear();
    // The part colours IlluminationSet replaced, per model, parent before children.
    struct CPartColours
    {
        const void* m_pModel = nullptr;
        std::vector<Vector> m_aColours;
    };
    CPartColours m_HeadModelPartIllumination;
    CPartColours m_BodyModelPartIllumination;
    int32_t m_nEmotion = 0;
    float m_fEmotionValue = 0.0f;
    // Game-clock microseconds at which a delayed emotion plays; 0 none.
    uint64_t m_nEmotionExpiry = 0;
    // The object the head tracks (the invalid id for none) and the part of a tracked creature looked at.
    uint32_t m_idLookAt = 0xFFFFFFFFu;
    CQorString m_sHeadBoneName{"HeadBone"};

    // ---- Reaching and using objects (creatures/creature_reach.cpp)
    // The point the creature uses the object at and its interaction radius; 0 when the object is missing or
    // in no area. A creature: its position, radius 1.5. An area transition: its position; another trigger:
    // its outline's first vertex, the creature's personal radius + 0.5. A placeable: its use point nearest
    // to the creature, else its position. Others: their position. The radius is otherwise the personal one.
    int32_t GetInteractionPoint(uint32_t objectId, Vector& point, float& radius);
    // Whether the creature reaches the object in its own area: an area transition by standing on it; else,
    // unless skipLineTest, no wall between the two at chest height, and the interaction point within the
    // reach rule (creatures/reachrule.h) for the interaction radius + extra.
    bool IsInReachOf(uint32_t objectId, float extra, int32_t skipLineTest, float unused);
    // Queue ActionMoveToPoint (x, y, z, object, flags & 3, radius, value, a, b) at the tail or the head of
    // the creature's queue, then release its orientation lock. A player creature outside cutscene mode
    // queues nothing (its input moves it). 1.
    int32_t AddPositionAction(int16_t groupId, const Vector& point, uint32_t objectId, int32_t flags, float radius,
                              float value, int32_t a, int32_t b);
    int32_t AddPositionActionToFront(int16_t groupId, const Vector& point, uint32_t objectId, int32_t flags,
                                     float radius, float value, int32_t a, int32_t b);
    // The walking speed factor and the strafe rate the animation actions set. A creature given a rate
    // moves again, so a pose held after an animation action is let go.
    void SetMovementRates(float speed, float strafeRate)
    {
        m_nFlags &= ~OBJECT_FLAG_HOLD_POSE;
        m_fMovementRate = speed;
        m_fStrafeRate = strafeRate;
    }
    float GetMovementRate() const { return m_fMovementRate; }
    float GetStrafeRate() const { return m_fStrafeRate; }
    // Back to the idle animation (313 at speed 1.0), not while dead or dying; with `variation`, after the
    // one-shot that plays.
    int32_t ReturnToIdle(int32_t variation);
    // The locomotion animation of movement `kind` (0 forward, 1..7 the combat directions) at the creature's
    // speed, through the animation controller. 0, playing nothing, while dead or dying, while a stunt model
    // stands in, while the combat queue holds the fighter, while a move-to-point or play-animation action
    // runs (those actions choose the animation), or while a turn animation is recorded; also 0 while a pose
    // is held.
    int32_t PlayMovementAnimation(int32_t kind, uint32_t flags);
    // The plain idle: what ReturnToIdle plays, and what the movement animation starts for a creature
    // standing still.
    static constexpr int32_t kIdleAnimation = 8;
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

    // The focus meter: capacity, current value, packets and the focus-state values the focus effects write
    // (the time factor the world runs at in focus mode, the damage factor of the focus creature's hits).
    CStatMeter m_FocusMeter;
    // Set while the creature fights (combat mode), and while its combat AI is to run.
    int32_t m_bInCombat = 0;
    int32_t m_bCombatAI = 0;
    // The parameter of the last script run by a script event of type 19.
    int32_t m_nScriptParam = 0;
    // The object that last blocked the creature's way (script event type 31).
    uint32_t m_nBlockingObjectId = kInvalidObjectId;

    // ---- Fields of the instance file (creatures/creature_save.cpp)
    int32_t m_bEnableOrientationChanges = 1;
    int32_t m_nMaterialOverride = 0;
    int32_t m_bUseDefaultDeath = 1;
    int32_t m_bPlotGiver = 0;
    int32_t m_bTravelGiver = 0;
    // A neutral creature with this set gets no feedback floaties (its damage and status words stay hidden).
    int32_t m_bFeedbackSuppressed = 0;
    int32_t m_nPauseType = 1;
    int32_t m_nBodyOverride = 0;
    int32_t m_nHeadOverride = 0;
    float m_fMoveSpeed = 0.0f;
    // The speed of the last movement step.
    float m_fMoveRate = 0.0f;
    float m_fLocomotionRate = 0.0f;
    int32_t m_nCharm = 0;
    int32_t m_nIntimidate = 0;
    int32_t m_nIntuition = 0;
    int32_t m_nMinimumHealth = 0;
    // Health never drops below the value; shown as an on-screen debug line.
    void SetMinHealth(int32_t value);
    int32_t GetCurrentStyleIndex() const { return m_nCurrentStyleIndex; }
    // The current style's descriptor; asserts "This creature knows no styles." and answers null when the
    // creature knows none (also null when no entry is current).
    CStyleDescriptor* GetCurrentStyleDescriptor() const;
    int32_t m_nAlignment = 127;
    int32_t m_nHeadTypeOverride = -1;
    float m_fDrunk = 0.0f;
    uint32_t m_nPreviousStyleId = 0;
    // Index into the known styles; -1 none. Styles arrive with the fighting-style code.
    int32_t m_nCurrentStyleIndex = -1;
    uint32_t m_nCurrentStyleId = 0x80000000u;
    // The animation a loaded creature was playing, submitted again once it has its model.
    int32_t m_nPendingAnimation = -1;
    int32_t m_bUseDefaultStyleAI = 0;
    uint16_t m_nCombatTemplate = 0;
    int16_t m_nAggressiveness = 0;
    int16_t m_nCombatTeam = 0;
    int16_t m_nRecoveryTime = 0;
    int16_t m_nFavoredMove = 0;
    int32_t m_bObtainPowerUp = 0;
    int32_t m_nNeutralBehavior = 0;
    float m_fDestAlpha = 1.0f;
    int32_t m_bDisableCombatAI = 0;
    float m_fIlluminationDuration = 0.0f;
    Vector m_vIllumination;
    int32_t m_nAttackPattern = 0;
    // Attack, block, heal, move, switch style, idle.
    float m_fCombatProb[6] = {0.4f, 0.15f, 0.15f, 0.2f, 0.05f, 0.05f};
    // The reward the creature gives when defeated (weight 1, inactive until its area's loot row is read).
    CLootDrops m_LootDrops = CLootDrops::ForCreature();
    int32_t m_bHealthBaseOver = 0;
    int32_t m_nHealthBaseOver = 0;
    int32_t m_bChiBaseOver = 0;
    int32_t m_nChiBaseOver = 0;
    int32_t m_bFocusBaseOver = 0;
    int32_t m_nFocusBaseOver = 0;
    int32_t m_bDrunkBaseOver = 0;
    int32_t m_nDrunkBaseOver = 0;
    // The facing a turn goes to and the one the turning step applies next.
    Vector m_vTargetFacing;
    Vector m_vNextFacing;

    // ---- Casting (creatures/creature_cast.cpp)
    // The body model's "Cast" event: -1 while the combat animation queue plays no move, else the spell row
    // cast (0 for none); other events 0.
    int32_t OnCastAnimationEvent(const char* eventName);
    // The move the combat animation queue plays; -1 when it is idle.
    int32_t GetCombatQueueAnimation() const;
    // Queues ActionCastSpellObject (group 0xFFFE) at a creature in the caster's area while the caster's AI
    // part is active; 1 when queued.
    int32_t AddCastSpellAction(int32_t spell, uint32_t targetId, int32_t castFlag);
    // Casts the spell row at the target: a projectile when the row names one, else its impact script and
    // the style move's effect at once; then the cast crust and a use of a temporary style. Style slot and
    // move index are -1 for a cast that belongs to no style move.
    void CastSpell(int32_t spell, uint32_t targetId, int32_t styleSlot, int32_t moveIndex, float rangeScale);
    // What a style move's spell does without a projectile (nothing for a cast of no style move).
    void ApplySpellToTarget(int32_t spell, uint32_t targetId, int32_t styleSlot, int32_t moveIndex);
    // Registers the creature's animation events on the body model again ("*", "Cast", the hit window and
    // the slam), dropping the earlier registrations first.
    void RegisterAnimationEvents();
    // Drops what RegisterAnimationEvents registered.
    void RemoveCombatAnimationEvents();
    // One use of a temporary style; after the last the count is -10 and the style is dropped.
    void UseTempStyle();
    // Handles of the registered events ("*", "Cast", "HitOn", "HitOff", "slam", "slamfx") and whether the
    // "*" one is registered; the model they were registered on.
    AnimationEventListener* m_hCombatEvents[6] = {};
    int32_t m_bStarEventSet = 0;
    Gob* m_pCombatEventModel = nullptr;
    // The crust row the last cast started (-1 none), the temporary style and its remaining uses.
    int32_t m_nCastCrustRow = -1;
    int32_t m_bTempStyleActive = 0;
    int32_t m_nTempStyleUses = 0;
    // The last spell cast without a projectile and its target, as the AI part keeps them.
    int32_t m_nLastSpellRow = -1;
    uint32_t m_idLastSpellTarget = kInvalidObjectId;

    // ---- Model variants and stunt models (creatures/creature_variants.cpp)
    // The head type: the override when >= 0, else the blueprint's (-1 without one).
    int32_t GetHeadType() const;
    // Lays body variant 0..5 (clamped, stored) over the body model: 1 for variant 0, the model's answer when
    // variant parts were named, else 0.
    int32_t SetBodyOverride(int32_t variant);
    // Likewise for the head model; a head that is part of the body follows the body's variant.
    int32_t SetHeadOverride(int32_t variant);
    // Row > 0 of the texture table sets its texture on the models (and its colour as the glow); row <= 0
    // gives the models their own textures back. The texture answer, 0 for a restore.
    int32_t ApplyTextureReplacement(int32_t row);
    // The transformation number of a style row (the last transformation effect's while transformed), 0 for
    // none; with `raw` the table's value as it stands.
    int32_t GetTransformation(int32_t row, int32_t raw);
    // 1 when the named stunt model's supermodel is in the model's supermodel chain; otherwise the stunt
    // animations are turned off (status 16) and, with `verbose`, the mismatch is reported.
    int32_t CheckStuntModel(const char* name, Gob* pModel, int32_t verbose);
    // The models take the animations of the combat stunt model, and of the area's and the appearance's.
    int32_t LoadCombatStuntModel();
    int32_t LoadAreaStuntModels();
    // The transformation effects on the creature, oldest first: each one's transformation number and the
    // id of the effect that keeps it (a style change removes the newest by that id).
    struct CTransformationEntry
    {
        int32_t m_nTransformation = 0;
        uint64_t m_nEffectId = 0;
    };
    std::vector<CTransformationEntry> m_aTransformations;
    // Set when the creature's shape changed under its combat AI, which re-plans.
    int32_t m_bCombatAIChanged = 0;

    // ---- Orientation (creatures/creature_orientation.cpp)
    // Asks to face the horizontal direction: 1 when the facing is set or reached (and whenever changes are
    // forbidden: locked, dying or dead), 0 while a turn is under way. `immediate` lets the facing jump to it
    // on the next turning step; mode 0 turns the shorter way, 2 the negative sense, others the positive
    // sense; a remaining turn of at least `threshold` degrees plays the turn animation.
    int32_t SetOrientation(const Vector& orientation, int32_t immediate, int32_t mode, float threshold);
    // The per-frame turning step of the update.
    void UpdateTurning();
    // Turns toward the object (the player's current target when null) after the refusals; the result of
    // SetOrientation when it turned, else 0.
    int32_t FaceTarget(CGameObject* pTarget, int32_t turnNow, int32_t immediate);
    // Plays a spoken line's lip-sync table on the creature's face (the first track given; 0 when neither
    // holds keys), replacing a weight track already running. Stunt models talk with the cutscene face.
    int32_t PlayFaceWeightTrack(const CLipFile* pLip, const CBipFile* pBip);
    // Ends the running weight track.
    void StopFaceWeightTrack();
    // The facing at once, model included, with no guard; the turn's target and next facing follow it.
    void SetFacingImmediate(const Vector& direction);
    // One turning step in radians: the spin rate over the frame, at most 10 degrees, times the animation speed.
    float TurningStep();
    // The turn animation of the running turn (0xFFFF none), the threshold in degrees from which it plays, and
    // the animation a cutscene turn interrupted.
    uint16_t m_nTurnAnim = 0xFFFF;
    float m_fTurnThreshold = 60.0f;
    uint16_t m_nResumeAnim = 0xFFFF;
    // Frames the fighter has spent turning (counted in combat, zeroed when a turn ends).
    int32_t m_nTurningFrames = 0;
    // Animation condition bits and the adjustment of the blocked groups.
    int32_t m_nAnimModFlags = 0;
    int32_t m_nBlockedGroupsAdjust = 0;
    // The saved animation state waiting for the next activation.
    std::unique_ptr<CAnimStateRecord> m_pAnimState;
    // ---- Animation-state record (creatures/animstaterecord.cpp)
    // Reads the struct's "AnimState" into a new record, dropping any older one; no record without it.
    void LoadAnimationState(CResGFF* pGFF, CResStruct* pStruct);
    // Drops the record (the activation, once the animation base has taken it over).
    void FreeAnimationState();
    const CAnimStateRecord* GetAnimationState() const { return m_pAnimState.get(); }
    // A corpse fade-out has been scheduled.
    int32_t m_bFadePending = 0;

    // ---- Items and ground piles (creatures/creature_items.cpp)
    // Gives the creature `count` items of the item row, each category its way; a row with an acquisition
    // text also posts one script event (19) per unit. `flag` 0 shows the acquisition for the player.
    void AcquireItem(int32_t itemRow, int32_t count, int32_t flag);
    // The player runs the power-up row's "script" once per item; another creature keeps the items.
    void UsePowerUp(int32_t itemRow, int32_t count);
    // Adds the items; the player is told of them unless `floaty` is set (then they are not reported).
    void AddItemWithFloaty(int32_t itemRow, int32_t count, int32_t floaty);
    // A minigame weapon: the player's options record its kind (item column 2) as collected.
    void AddCollectedItem(int32_t itemRow, int32_t count, int32_t flag);
    // Gems: the player carries `count` new gems of the row's kind (beyond what a save holds, items); unless
    // silent it is told with a floating text and a history line. Another creature keeps them as items.
    void AcquireGems(int32_t itemRow, int32_t count, int32_t silent);
    // An improvement: on the player, the two effects of its improvement-table row; then the items.
    void AddItemWithEffects(int32_t itemRow, int32_t count, int32_t flag);

    // ---- Set-up services (creatures/creature_setup.cpp)
    // Removes every listed effect of that type (through its remove handler).
    void RemoveEffectsOfType(uint16_t type);
    // The first dying (21) or dead (4) effect of any row, through its remove handler; a revival uses them.
    void RemoveEffectType21() { RemoveFirstEffectOfType(21); }
    void RemoveEffectType4() { RemoveFirstEffectOfType(4); }
    void RemoveFirstEffectOfType(uint16_t type);
    // Lets go of the style's resource images; 0 without a body and a head model, else 1.
    int32_t ReleaseStyleImages(int32_t style);
    // The body and head models back to their own size.
    void ResetModelScale();
    // Picks up the active area's piles within reach (the player, or a creature that obtains power-ups).
    void UpdateGroundPiles();
    // A defeated creature's inventory becomes a ground pile where it fell (never the player's).
    void DropInventoryAsGroundPile();
    // Updates left before a pile out of reach is flagged as pending.
    static constexpr int32_t kPilePickUpCountdown = 165;
    int32_t m_bPilePending = 0;
    int32_t m_nPickUpCountdown = 0;

    // ---- Update state (creatures/creature_update.cpp)
    // The one-time death check of the first update is still due.
    int32_t m_bDeathCheck = 1;
    float m_fChiPowerUpAmount = 0.0f;
    int32_t m_nChiPowerUpFrames = 0;
    int32_t m_nChiCountdown = 1;
    int32_t m_bChiCrustShown = 0;
    float m_fRunTimer = 1000000.0f;
    float m_fRunTimeAccum = 0.0f;
    int32_t m_bTriggerUpdatePending = 1;
    int16_t m_nCombatCounter = 0;
    uint16_t m_nAnimOnActivate = 0xFFFF;
    uint16_t m_nAnimOnDeactivate = 0xFFFF;
    float m_fDeactivateAnimTime = 0.0f;
    uint32_t m_nFadeStartMs = 0;
    uint32_t m_nFadeEndMs = 0;
    // The alpha the corpse fade last gave the models.
    float m_fFadeAlpha = 1.0f;
    Vector m_vLastPosition;
    // The chi power-up step: the amount grows toward the current chi while status 22 holds; its countdown
    // starts the chi crust.
    void UpdateChiPowerUp();
    // The chi crust in and out of combat: it shows while the power-up runs and ends with it.
    void UpdateChiCrust();
    // Healing from chi while status 5 holds (creatures/creature_update_healing.cpp).
    void UpdateHealing();
    // The player's healing reaches its active henchman; with nothing to share the henchman's crust ends.
    void ShareHealingWithHenchman(float amount);
    // Fractions of health and chi carried between frames.
    float m_fHealAccumHealth = 0.0f;
    float m_fHealAccumChi = 0.0f;
    int32_t m_bHealCrust = 0;
    // Near the camera and out of combat the head follows the facing target, else what it picks; far from
    // the camera it stops.
    void UpdateHeadTrackingNearCamera();
    // The corpse fade at game time nowMs (milliseconds).
    void UpdateCorpseFade(uint64_t nowMs);
    // The alpha of body and head.
    void SetModelAlpha(float alpha);
    // The activation and putting away of a henchman as its room loads and unloads (the update's step for
    // henchmen, also run while the creature waits inactive).
    void UpdateHenchmanState();
    // At activation: a creature the player holds as a henchman becomes one (its record's appearance taken);
    // a new henchman waits (false) while its room is not loaded and differs from the player's.
    bool PrepareHenchmanActivation();
    // The body model of the creature's appearance (column "Model" of the appearance table).
    CResRef GetBodyModelName() const;
    // The model the character record shows: while a transformation holds the creature (statuses 72 and
    // 29), the form it left last ("MODELA" of that appearance row), so the record keeps showing who it is;
    // otherwise, or when that row names nothing, GetBodyModelName.
    CResRef GetRecordModelName() const;

    // ---- The fight's share of the update (creatures/creature_update_combat.cpp)
    // In combat: targeting, the stored entry's repeats, the combat decision, the combat counter, ground piles
    // and the end of focus mode when the meter runs dry.
    void UpdateCombatStep(float frameTime);
    // A stored combat-queue entry played again while its repeat count lasts: 1 ends it (the queue is
    // flushed), above 1 queues it again unless it is what plays and turns to the target.
    void RepeatStoredAnimation();
    int32_t m_nRepeatCount = 0;
    CAnimQueueEntry m_RepeatEntry;
    // The combat decision: a waiting scripted move starts (or its link is dropped), else the combat AI attacks
    // the living current target, stops at a living locked one, resets without either, or goes back to ready.
    void UpdateCombatDecision();
    // The entry of the scripted-move queue this creature acts in; -1 for none.
    int32_t m_nScriptedMoveIndex = -1;
    // Set while the creature's fighting is driven from outside its own decisions (a scripted move's actor
    // walking up to its partner): the combat AI then moves it even when it is the player, its combat state
    // is kept through EndCombat, and a pending scripted move waits for it to clear.
    int32_t m_nCombatFlags = 0;
    // The combat AI's reactions: start an attack on the target, stop short of it, or let go of both.
    void OnCombatAIAttack(CCreature* pTarget);
    void OnCombatAIStop(CCreature* pTarget);
    void OnCombatAIReset();
    // Deferred reactions: 1 acts at the next hook, above 1 counts down while its condition holds.
    int32_t m_nBlockHold = 0;
    int32_t m_nHealHold = 0;
    int32_t m_nActionHold = 0;
    // The models are shown (1) unless the body is hidden or faded out, in which case only the player's side
    // of a fight keeps them; set on body and head and returned. 1 while dead or dying.
    int32_t UpdateModelsSwitch(CCreature* pOther, CCreature* pFallback);
    int32_t m_nModelsSwitch = 1;
    // The focus meter drains by its rate (the maximum over its packets) times the frame, a fifth of that
    // when fast and a hundredth otherwise; it stays within 0 and the maximum.
    void DecayFocus(float frameTime, int32_t fast) { m_FocusMeter.Decay(frameTime, fast); }
    // The player's body stirs the wind while it moves: strength 0.15 x its speed, off when it stands.
    void UpdateMotionEffect(float frameTime);
    // The block crust (141, or 190 for a large creature), created unless present.
    void StartBlockCrust();
    // Blocking ends: status 17 off with `clearStatus`, and the block crust ends when present.
    void StopBlocking(int32_t clearStatus);
    // While blocking in a fight: the block crust when the style storage knows the current style.
    void ShowBlockCrustIfStyleKnown();
    // The current style's two crust rows in a fight: one while the body has its "ready" animation, one while
    // the combat animation queue is idle.
    void UpdateStyleCrusts();
    // Set when the style's ready crust may start.
    int32_t m_bStyleCrustEnabled = 1;

    // Every combat trigger the creature stands in (only those whose area is on, with `activeOnly`) hears
    // script event 12 from it, so that it joins their fights again.
    void SignalCombatTriggers(int32_t activeOnly);

    // ---- Fighter collision shapes
    // Made at activation for the appearance's skeleton kind; they point into the body model, so they go with
    // it (deactivation, a new model, a new binding).
    std::unique_ptr<CCdFighter> m_pFighterShapes;
    bool HasFighterShapes() override { return m_pFighterShapes != nullptr; }
    CCdTree* GetCollisionTree() override { return m_pFighterShapes.get(); }

    // ---- Hits (combat/hitresolution*.cpp)
    // The attacker whose hit last took health, and its style index; the last creature of the creature's
    // own side that struck it; where the last hit with an on-hit script landed.
    uint32_t m_nLastAttacker = 0xFFFFFFFFu;
    int32_t m_nLastAttackerStyle = -1;
    uint32_t m_nLastFriendlyAttacker = 0xFFFFFFFFu;
    Vector m_vLastHitPoint;
    // The move (an animation index of its style) that last gave this creature its lasting move effect; -1
    // none. A chi move's status 90 carries it.
    int32_t m_nLastMoveIndex = -1;
    // Counted-hit mode: hits still to land before the mode ends (0: off).
    int32_t m_nCountedHits = 0;
    void CountHit()
    {
        if (m_nCountedHits > 0)
            --m_nCountedHits;
    }
    // The "HitOn" and "HitOff" animation events: they open and close the hit window of the creature's
    // checks (ignored with status 55).
    void OnHitOnEvent();
    void OnHitOffEvent();
    // The player's special hit rules (creature_hitspecials.cpp): a move with a lasting effect parameter
    // puts that effect (row 110) on an ordinary victim; a flagged move landing on a creature that carries a
    // chi-move marker (a row of the chi-move table in its timed status list) spends the row's chi and, when
    // the player had it, gives the row's effect instead of the hit. Nonzero when the hit was taken.
    int32_t RunHitSpecials(uint32_t victimId, int32_t animation, int32_t style);
    void ApplyLastingMoveEffect(CCreature& victim, int32_t animation, int32_t style);

    // ---- Sinking into the ground
    // The record of the sinking reaction (status 41): made when the slot is set up, deleted on removal,
    // stepped each frame while status 41 holds.
    std::unique_ptr<CSinkReaction> m_pSinkReaction;
    // The knock controller (made with the creature's slot, deleted on removal); the knockback effect fills
    // and starts it.
    std::unique_ptr<CKnockback> m_pKnockback;

    // ---- Interaction markers (creatures/creature_update_markers.cpp)
    // Once a frame: the plot-giver crust or the selection image the creature should show (by plot giver,
    // fight, cutscene, highlight and the player's reach), and the travel-giver crust.
    void UpdateInteractionMarkers();
    // The managed floating image of the selection marker (-1 none) and which one it is (-1 none;
    // 0 "ui_select_a", 1 "ui_select_a1", 2 "ui_select_ad").
    int32_t m_nMarkerFloatyId = -1;
    int32_t m_nMarkerState = -1;
    // The giver crusts the markers started (checked against the crust registry before use).
    CCrustEffect* m_pPlotGiverCrust = nullptr;
    CCrustEffect* m_pTravelGiverCrust = nullptr;

    // ---- Combat entry (creatures/creature_update_combat.cpp)
    // Puts the creature into a fight: actions cleared, combat listeners registered, the queue ready, a style
    // chosen and its switch animations started, the combat AI started. 0 when it ran; 1 when already in a
    // fight, inactive, dead or dying (only the combat counter is cleared then).
    int32_t EnterCombat();
    // Game time (microseconds) at which the current fight began.
    uint64_t m_nCombatStartTime = 0;
    // ---- Combat exit (creatures/creature_combat_entry.cpp)
    // Undoes EnterCombat: effects stripped (kept on a dead or dying creature with keepEffectsWhenDead), the
    // time in the style booked, targeting reset, models and style weapons put back, a temporary style ended,
    // the combat AI stopped and the combat crusts taken off. Nothing when not in combat.
    void LeaveCombat(int32_t keepEffectsWhenDead);
    // Actions cleared and, in combat, out of it (the player only drops its target).
    void CancelCombat();
    // Ends the creature's fight (and the player's when their factions are not friendly) and gives the
    // creature the neutral faction 50.
    void MakeNeutral();
    // What a neutral creature does in combat (table 91's row), applied at once in a fight.
    void SetNeutralBehavior(int32_t value);
    // The neutral behaviour row's combat AI flags and effect; only for a neutral faction. 1 when it ran.
    int32_t ApplyNeutralBehavior();
    // The behaviour row's settings (table 91) whatever the faction; what ApplyNeutralBehavior applies.
    int32_t ApplyBehaviorRow(int32_t row);

    // ---- Combat hooks (creatures/creature_combat_hooks.cpp)
    // The block of the creature breaks: the crust shatters, the queue moves on, status 17 and its label go,
    // and scripts hear of it when the combat manager says so.
    void BreakBlock();
    // What a hit of the move is worth against this creature: the current style's value, plus the block
    // amount while it blocks an unmarked hit (then *pBlocked = 1 and a blocked reaction is queued).
    int32_t HitQuery(int32_t move, int32_t mark, uint32_t attackerId, int32_t* pBlocked);
    // The nearest creature this one rates hostile among the participants of its combat triggers.
    uint32_t FindNearestHostileInCombatAreas();
    // The fight's state goes on leaving combat: blocking, healing, lunges, the chi charge and the combat AI's
    // state (nothing for a dead creature).
    void ResetCombatState();
    // A temporary style in use goes (in combat only with keepInCombat 0: status 87 marks it for later).
    void DropTempStyle(int32_t keepInCombat);
    // A companion's style of a "henchstyles" row (the table loaded for the call when none is given) becomes
    // known and current, with the row's level, school and own factors. Nothing when it is known already.
    void AddHenchmanStyle(int32_t row, const C2DA* pTable);

    // ---- Styles known and the switch between them
    // The known styles in learning order; disabled entries stay in the list.
    std::vector<std::unique_ptr<CStyleDescriptor>> m_lstStyles;
    // The third argument of the last accepted switch.
    int32_t m_nSwitchTag = 0;

    // ---- Player moves and style switches (combat/combatstyles.cpp, combat/combatanimqueue_styleswitch.cpp)
    // The block animation a block press or a re-activated block plays.
    int16_t m_nBlockAnimation = 74;
    // How chi strikes work: 2 switches them with status 23; any other value charges chi.
    int32_t m_nChiMode = 0;
    // The chi charged for a strike (never above the current chi).
    float m_fChargedChi = 0.0f;
    // The player's last command (its buttons, animation and style) and how often it came in a row.
    int32_t m_nCommandRepeat = 0;
    int32_t m_nLastCommand = 0;
    int32_t m_nLastCommandAnimation = -1;
    int32_t m_nLastCommandStyle = -1;
    // Set while the second resource image of the style switched to is held for the creature.
    int32_t m_bStyleImageLoaded = 0;
    void StartChiPowerUp();
    void StopChiPowerUp();
    // The pending style id that status 28 asks to switch to in a fight.
    int32_t m_nCombatState = -1;
    // Asks for a switch to the style: out of combat at once (a temporary style is disabled instead), in
    // combat queued as a kind-14 entry. 1 when accepted or ignored by status 29 or 49, 0 otherwise.
    int32_t StartStyleSwitch(int32_t styleId, int32_t force, int32_t tag);
    // Makes the entry at the index current (the queue's finished switch or an instant one): the old style
    // becomes the previous one unless a temporary style is in use, a temporary style in use is left first,
    // the style timer restarts, the transformation effect follows the row, and the temporary-style count
    // takes the new entry's "Duration". `flag` is not read here.
    virtual void SelectStyleIndex(int32_t index, int32_t row, int32_t flag);
    // Game time (microseconds) at which the current style was taken up.
    uint64_t m_nStyleStartTime = 0;
    // Index of the first enabled entry with the id; -1 when none.
    int32_t FindKnownStyle(int32_t styleId) const;
    // Learns the style at the level: nothing when it is known, a disabled entry of it enabled again, else a
    // new entry appended. A negative id names no style and adds nothing.
    void AddStyle(int32_t styleId, int32_t level);
    // Gives a creature without a current style the appearance's "StyleSuper" (0 when the row has none) at
    // level 1 as its current style.
    void InitStyles();
    // Rebuilds every known style whose chosen upgrades are not applied yet ("FirstLoad" set): reloaded from
    // the style tables for the appearance, then each chosen upgrade applied again from its level-up table.
    void ApplyStyleLevelUps();
    // Applies to `style` the upgrades chosen in `saved` that it lacks, in level and choice order; its
    // level grows by their number and it takes the saved choices.
    void ApplyLevelUpRows(CStyleDescriptor& style, const CStyleData& saved, const C2DA& table);
    // The level-up screen's confirmation: the options chosen in `working` that `style` lacks are applied
    // from the style's level table, its level grows by their number and it takes the working choices.
    // `spent` (the points the screen used) is the caller's to book.
    void ApplyStyleUpgrades(CStyleDescriptor& style, const CStyleData& working, const C2DA& table, int32_t spent)
    {
        (void)spent;
        ApplyLevelUpRows(style, working, table);
    }
    // The level table of a style: the worksheet its style-file row names when the 2DA manager may read
    // workbooks and the row asks for one ("UseExcel"), else the 2DA its "LevelUp2DA" names. An empty table
    // when neither loads.
    static std::unique_ptr<C2DA> LoadStyleLevelUpTable(int32_t styleId);
    // One upgrade of the advancement table: its flags, names and weapon go into the style, its effects
    // onto the creature.
    void ApplyStyleAdvancement(CStyleDescriptor& style, int32_t row);

    // ---- Style list queries and bookkeeping (creatures/creature_styles.cpp)
    // 1 when an enabled entry has the id.
    int32_t KnowsStyle(int32_t styleId) const;
    // The id at the index; -1 outside the list or for a disabled entry.
    int32_t GetStyleIdAt(int32_t index) const;
    // The number of enabled entries.
    int32_t GetStyleCount() const;
    // The current entry's id and "StyleLevel"; with an empty list the assertion is reported and -1 / 0 come
    // back. Setting the level of an empty list changes nothing; a fighter other than the player restarts its
    // combat AI so that the level's data is read.
    int32_t GetCurrentStyleId() const;
    uint8_t GetCurrentStyleLevel() const;
    void SetCurrentStyleLevel(uint8_t level);
    // Makes the first entry with the id current, enabled or not; nothing else.
    void SetCurrentStyleById(int32_t styleId);
    // A switch has finished: the player's style panel and combat AI learn of it (1); any other creature's
    // combat AI starts again against itself (0).
    virtual int32_t OnCurrentStyleChanged(int32_t styleId);
    // A style was learnt (new, or a disabled entry enabled again); the player tells of it with its rewards.
    virtual void OnStyleGained(int32_t /*styleId*/) {}
    // Disables every entry of the id, moving the current style to the previous one (or entry 0) first; the
    // player's style slots holding it are emptied.
    void RemoveStyle(int32_t styleId);
    // Removes every style whose id differs from the table's "ID" at the row (nothing without the row).
    void RemoveStylesExcept(const C2DA* pTable, int32_t row);
    // Back to the previous style (entry 0's when it is gone); StartStyleSwitch's result, 0 with no styles.
    int32_t SwitchToPreviousStyle();
    // Ends a temporary style in use (count above 0 or spent at -10): the count is cleared, the improvised
    // weapon panel closed and the entry at the index disabled.
    void EndTemporaryStyle(int32_t index);
    // 1 when the chi, truncated, covers the style's chi condition.
    // `show`: the player shows why a style it cannot afford is refused (a creature shows nothing).
    virtual int32_t HasChiForStyle(int32_t styleId, int32_t show = 0) const;
    // The style's cost row "Condition" when its "Stat" is `stat` (its "NoStat" into *pNoStat); else 0.
    static int32_t GetStyleCostCondition(int32_t styleId, int32_t stat, int32_t* pNoStat);
    // The amount scaled by the current style's factor on what reaches the opponent; the player's positive
    // results take the difficulty's damage factor and are at least 1.
    int32_t ScaleByStyleChiOpp(int32_t amount) const;
    int32_t ScaleByStyleFocusOpp(int32_t amount) const;
    int32_t ScaleByStyleDrunkOpp(int32_t amount) const;
    int32_t ScaleByStyleEffectOpp(int32_t amount) const;
    // The health member: also status 91's parameter and, as the focus creature, the focus damage factor.
    int32_t ScaleByStyleHealthOpp(int32_t amount) const;
    // Every known style is applied again for the creature's appearance (after a change of form).
    void RefreshStyleAppearances();
    // The current style's primary weapons play "open" or "closed".
    void SetStyleWeaponsOpen(int32_t open);

    static constexpr float kDefaultCombatProb[6] = {0.4f, 0.15f, 0.15f, 0.2f, 0.05f, 0.05f};

    // ---- Events (creatures/creature_events.cpp)
    // Postponements of a conversation while the voice-over is not ready.
    int32_t m_nConversationRetries = 0;
    static constexpr int32_t kMaxConversationRetries = 300;
    // Whether the voice-overs of the object's conversation are ready to play; the sound manager's bank
    // readiness (tests replace it).
    static bool (*s_pfnVoiceOverReady)(CGameObject* pObject);
    // Schedules the corpse fade of the creature's dying type: at the death event (atDeath) or at the dead
    // event. True when a fade was scheduled.
    bool ScheduleCorpseFade(bool atDeath);
    // The dead event's corpse: the fade of the dying type, else the appearance's body bag 6 s later.
    void FadeOrBagCorpse();
    // The creature leaves the fights of the combat areas of the triggers it stands in (it stays in the list).
    void LeaveCombatTriggers();
    // Deactivation's share: the creature's crusts, its selection image and its combat-area fights go.
    void LeavePlayParts();

    // Conversation events of any object (creatures, placeables, triggers) wait for the first speaker's
    // voice-over: true when the event was posted again for the next frame (at most kMaxConversationRetries
    // times in a row, then the conversation goes on without it).
    static bool RepostUntilVoiceReady(CGameObject& self, int32_t& retries, const CScriptEvent& event,
                                      uint32_t callerId, CGameObject* pVoiced);
    // Conversation (type 7) and hand-over (type 44) of an object with its own AI part; false when postponed
    // for the voice-over.
    static bool RunConversationEvent(CGameObject& self, CGameObject_AI& ai, int32_t& retries,
                                     const CScriptEvent& event, uint32_t callerId, bool handOver);

protected:
    // Runs the script of a script event's slot (event 1 of the AI event queue).
    void HandleScriptEvent(const CScriptEvent& event, uint32_t callerId);
    // Conversation (type 7) and hand-over (type 44); false when postponed for the voice-over.
    bool HandleConversationEvent(const CScriptEvent& event, uint32_t callerId, bool handOver);
    void HandleForcedAction(const CAIActionTarget& record);
    void HandleModelChange(const CResRef& model);

    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
    CGameObject_AI m_AI;
    CGameObject_Effects m_Effects;
    CGameObject_VisualEffects m_VisualEffects;
    CGameObject_SoundSource m_SoundSource;

private:
    // ApplyEffect with the depth of boss substitutions already made.
    int ApplyEffectAtDepth(CGameEffect* pEffect, int32_t loading, int32_t replace, int32_t depth);
    // The dying effect starts when health is below 1 and the creature is neither dying nor dead.
    void StartDyingIfDown();
    // Whether the other creature, standing where it stands, covers the point for this one; and whether it
    // holds its place at all.
    bool StandsOn(CCreature* pOther, const Vector& point) const;
    bool HoldsItsPlace(CCreature* pOther, int32_t checkFlag) const;
    // Focus mode's side effects on each switch of status 18: the focus panel (up to chapter 1), the sound's
    // focus mode and the application's screen tint.
    void ApplyFocusStatus(bool on);
    // The creature's own state back to its constructed values.
    void ResetCreatureState();
    void ResetInstanceFields();
    // The combat AI's own state back to a new combat AI's.
    void ResetCombatAI();
    void StartEvadeStatus();
    void QueueEvadeMeta(int32_t meta, int32_t parameter);
    // Turning (creatures/creature_orientation.cpp): the turn animation ends (back to idle when the model has
    // it); the turn stops (status 44 off); the next facing is applied to the creature and, unless the player
    // steers it, to its model.
    void EndTurnAnimation();
    void StopTurning();
    void ApplyNextFacing(bool inCutscene);
    // The steps of the two facing actions: the first call (flag parameter set) starts the turn, later calls
    // wait for it to end.
    int32_t RunFacingAction(CAIAction* pAction, const Vector& point, int32_t mode, int32_t flagIndex,
                            bool completesWithoutModel);

    // Untimed entries {status, floating-text id or -1, parameter}.
    CStatusList m_Statuses;
    CStatusList m_TimedStatuses;
    std::unique_ptr<CCreatureAnimBase> m_pAnimBase;
    std::unique_ptr<CCreatureAppearance, CCreatureAppearanceDeleter> m_pAppearance;
    std::unique_ptr<CCombatAI, CCombatAIDeleter> m_pCombatAI;
    std::unique_ptr<CSoundCue> m_pVoiceCue;
    CAnimationController m_AnimController;
    CCreatureGaits m_Gaits;
    float m_fSizeScale = 1.0f;
    float m_fHealth = float(kUnsetHealth);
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
