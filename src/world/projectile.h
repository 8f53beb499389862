// CProjectile: the game object of a projectile in flight (object type 8). Projectiles are made during
// play from the projectile pool's dynamic slots and filled by their shooter (a creature's cast, an effect,
// a placeable's trap), which then sets them up from the projectile table and activates them. Each frame a
// projectile steps its flight path and follows it; on arrival it resolves a combat hit or applies its
// effect, plays its ending animation, runs the spell's impact script and deletes itself. Projectiles have
// no template and never outlive a save: a loaded one deletes itself at once.
#pragma once

#include "base/qorstring.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "sound/soundcue.h"

#include <memory>
#include <vector>

class CAnimBase;
class CCreature;
class CGameEffect;
class CProjectilePath;
class Gob;

class CProjectile : public CGameObject
{
public:
    // Script event types of an arrival: the impact the projectile hands itself, and the hit a placeable
    // hears.
    static constexpr uint16_t kImpactEventType = 10;
    static constexpr uint16_t kPlaceableHitEventType = 4;
    // More locked resource images than this and a launch fails.
    static constexpr int32_t kMaxLockedImages = 3;

    CProjectile();
    ~CProjectile() override;

    void Remove() override;
    void Init() override;
    void Update() override;
    CProjectile* AsProjectile() override { return this; }
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Projectiles have no blueprint: nothing to do, 1.
    int CreateBlueprint() override { return 1; }
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    CAnimBase* GetAnimBase() override { return m_pAnimBase.get(); }
    void Activate() override;
    void Deactivate(int32_t keepActive) override;

    // ---- Launching
    // A creature's or an effect's launch from the projectile table's row toward the target (the invalid
    // id: along the shooter's facing). 0 when the style's resource image cannot be locked (too many are
    // locked already; the lock is kept for the deactivation to release), else 1.
    int32_t SetupFromTable(int32_t row, uint32_t shooterId, uint32_t targetId, float speed, float range);
    // A placeable trap's launch from `start` toward the target (a body height above its feet), or along
    // the placeable's forward axis without one. Only straight rows fly.
    void SetupFromPlaceable(int32_t row, uint32_t placeableId, const Vector& start, uint32_t targetId,
                            float speed, float range);
    // A new model binding (of the projectile kind) with the model loaded when the name is valid.
    void BindModel(const CResRef& name, int32_t flag);
    // The position and facing of the object and its model.
    void SetPosition(const Vector& position);
    void SetDirection(const Vector& direction);
    // Appends a flight path (taken over); only the first one flies.
    void AddMotion(CProjectilePath* pPath);
    void DropFirstMotion();
    CProjectilePath* GetFirstMotion() const { return m_apMotions.empty() ? nullptr : m_apMotions.front(); }
    // The effect applied to a creature it reaches (taken over; a previous one is freed).
    void SetHitEffect(CGameEffect* pEffect);
    CGameEffect* GetHitEffect() const { return m_pHitEffect; }

    // The creature, placeable or effect owner that fired it, and the factor its flight step is scaled by
    // (creatures slow or speed their own projectiles while they fly).
    uint32_t m_idShooter = kInvalidObjectId;
    float m_fSpeedMultiplier = 1.0f;

    int32_t m_bFlying = 0;
    // The spell whose "ImpactScript" runs on impact; -1 when an effect launched it.
    int32_t m_nSpellRow = 0;
    Vector m_vDesiredPosition;
    uint32_t m_idDesiredTarget = kInvalidObjectId;
    int32_t m_nProjectileRow = 0;
    int32_t m_nMotionType = 0;
    // The shooter's fighting style and the move whose hit it resolves (-1: no combat hit).
    int32_t m_nStyleIndex = -1;
    int32_t m_nMoveIndex = -1;
    int32_t m_bImageLocked = 0;
    CQorString m_sSoundName;
    int32_t m_bEndedWithoutHit = 0;
    // An effect-definition row (and its parameter) applied to a creature it reaches; -1 none.
    int32_t m_nEffectRow = -1;
    int32_t m_nEffectParameter = -1;

    bool HasBeam() const { return m_pBeam != nullptr; }
    Gob* GetBeam() const { return m_pBeam; }
    // Spans a beam from where it hangs to a point: its z axis is turned towards the point and it is scaled so
    // that its model's length along z (`modelLength`; 1 when not above 0.01) reaches it. Nothing for a point
    // on top of it.
    static void StretchBeam(Gob& beam, const Vector& to, float modelLength);
    const CSoundCue& GetFlightCue() const { return m_FlightCue; }

private:
    // The style's resource image name ("HD0:Data\" + its name); empty without one or for a name that
    // would leave the data folder.
    CQorString StyleImageName() const;
    // Releases the style's resource image when this projectile holds its lock.
    void UnlockStyleImage();
    // Frees the paths, the model, the beam and an unapplied hit effect.
    void ReleaseFlight();
    // The model goes into the active area's scene and starts its flight animation.
    void ShowModel();
    // Starts a model animation (once or looping) unless it already plays.
    void PlayModelAnimation(const char* name, int32_t flags);
    bool IsModelPlaying(const char* name) const;
    Gob* GetModel() const;
    // A body to animate (an engine model, or the channels a tool gave the binding).
    bool HasModel() const;
    // What an arrival does to the object reached: a placeable hears of the hit; a creature takes the
    // combat move's hit, else the effect row's or the carried effect.
    void HitObject(CGameObject* pObject);
    void HitCreature(CCreature& creature, const Vector& hitPoint);
    void CreateBeam(uint32_t shooterId, const CQorString& spawnNode);

    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
    CGameObject_SoundSource m_SoundSource;
    std::unique_ptr<CAnimBase> m_pAnimBase;
    CSoundCue m_FlightCue;
    std::vector<CProjectilePath*> m_apMotions;
    CGameEffect* m_pHitEffect = nullptr;
    Gob* m_pBeam = nullptr;
    // The beam model's own length along its z axis, taken when it is made.
    float m_fBeamLength = 1.0f;
};
