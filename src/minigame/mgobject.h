// CMGObject: the base of every object of the shooter minigame (ships, enemies, projectiles, power-ups and
// effects). It owns the object's scene model and collision tree, its radius, state, hit points and damage,
// plays the spawn, damage and death animations and sounds, finds the model's weapon hooks and fires from
// them, and tells whether it is in view.
#pragma once

#include "base/enginearray.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "sound/soundcue.h"

#include <cstdint>

class CCdTree;
class Gob;
class Part;

// The damage that destroys any destructible minigame object.
constexpr int32_t MG_KILL_DAMAGE = 1073741824;

// Animation-event handle of a model (0 none).
using MGAnimEventHandle = uintptr_t;

class CMGObject
{
public:
    // Object states: 0 free (the pool slot holds no object), 1 spawned (waiting to enter the view),
    // 2 active (in view), 3 destroyed (the death animation runs), 4 invulnerable.
    enum EState : int32_t
    {
        kStateFree = 0,
        kStateSpawned = 1,
        kStateActive = 2,
        kStateDestroyed = 3,
        kStateInvulnerable = 4,
    };
    // Teams: the player's (ships, their shots, friendly enemies) and hostile.
    static constexpr int32_t kTeamHostile = 0;
    static constexpr int32_t kTeamPlayer = 1;
    // Weapons of GetWeaponHook and Fire.
    static constexpr int32_t kWeaponPrimary = 0;
    static constexpr int32_t kWeaponSecondary = 1;

    CMGObject();
    virtual ~CMGObject();
    CMGObject(const CMGObject&) = delete;
    CMGObject& operator=(const CMGObject&) = delete;

    virtual void Update(float dt);
    virtual bool IsInvulnerable();
    virtual bool IsProjectile();
    virtual bool IsPlayer();
    virtual bool IsShootable();
    // The object that follows this one in its pool (each class answers for its own pool).
    virtual CMGObject* Next() = 0;
    virtual void Spawn();
    virtual void Deactivate();
    // True when this call destroyed the object.
    virtual bool TakeDamage(int32_t amount);

    // 1 when the model was made, else 0.
    int32_t Create(const CResRef& modelName, const Vector& position, float speed, int32_t hitPoints,
                   int32_t contactDamage, int32_t team, int32_t tag);
    // The model's position; (0, 0, 0) with a warning without a model.
    Vector GetPosition() const;
    // World position of a weapon hook (0 primary, 1 secondary) in a process-wide vector that the next call
    // overwrites; (0, 0, 0) when there is no such hook.
    Vector* GetWeaponHook(int32_t weapon, int32_t hookIndex) const;
    // The projectile made, or null for row -1.
    CMGObject* Fire(int32_t weaponRow, int32_t weapon, int32_t hookIndex);
    bool IsOnScreen() const;
    // True when the distance between the two positions is less than the sum of the radii.
    bool Overlaps(const CMGObject& other) const;
    // Live: spawned, active or invulnerable.
    bool IsLive() const
    {
        return m_nState == kStateSpawned || m_nState == kStateActive || m_nState == kStateInvulnerable;
    }

    // Animation-event handlers of the model.
    void OnSpawnDone();
    void OnDieDone();

    // Hook nodes are ordered by the number in the last two characters of their names.
    static int CompareWeaponHooks(const void* a, const void* b);
    static void SortWeaponHooks(EnginePtrArray<Part>& hooks);

    // The collision volumes keep world positions of their own: the collision pass moves them to where the
    // model now stands before it tests anything.
    void SyncCollisionVolumes();
    // The minigame's named looks: "om_MGFlash" lights a hit object up, "om_MGGhost" fades a ghosted ship.
    // The engine has no named override materials, so the looks are the model's colour offset and alpha.
    void SetMaterialOverride(const char* name);
    void ClearMaterialOverride();
    // The look in force, null when none.
    const char* GetMaterialOverride() const { return m_pMaterialOverride; }
    // Lets go of the model's animation-event handlers.
    void RemoveAnimationEvents();
    // Deletes the collision tree, and the model too when the object owns it.
    void ReleaseModel();

    int32_t GetState() const { return m_nState; }
    void SetState(int32_t state) { m_nState = state; }
    Gob* GetModel() const { return m_pModel; }
    CCdTree* GetCollisionTree() const { return m_pCollisionTree; }
    float GetRadius() const { return m_fRadius; }
    int32_t GetTeam() const { return m_nTeam; }
    int32_t GetTag() const { return m_nTag; }
    int32_t GetContactDamage() const { return m_nContactDamage; }
    int32_t GetHitPoints() const { return m_nHitPoints; }
    int32_t GetDamage() const { return m_nDamage; }

    int32_t m_nState = kStateFree;
    float m_fSpeed = 0.0f;
    float m_fRadius = 0.0f;
    Gob* m_pModel = nullptr;
    CResRef m_Name;
    uint8_t m_bOwnsModel = 1;
    uint8_t m_bInView = 0;
    int32_t m_nFlashCountdown = 0;
    CCdTree* m_pCollisionTree = nullptr;
    int32_t m_nDamage = 0;
    int32_t m_nHitPoints = 0;
    MGAnimEventHandle m_hDieEvent = 0;
    MGAnimEventHandle m_hSpawnEvent = 0;
    Vector m_vDirection{0.0f, 0.0f, 0.0f};
    int32_t m_nContactDamage = 0;
    int32_t m_nTeam = kTeamHostile;
    EnginePtrArray<Part> m_PrimaryHooks;
    EnginePtrArray<Part> m_SecondaryHooks;
    const char* m_pDeathSoundName = nullptr;
    CSoundCue m_DeathCue;
    int32_t m_nDamageStage = -1;
    int32_t m_nTag = 0;
    const char* m_pMaterialOverride = nullptr;
};
