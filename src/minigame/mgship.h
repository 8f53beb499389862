// The player's aircraft of the minigame. CMGShip holds the flight, damage, death and respawn of a ship;
// CMGPlayerShip supplies its four fire operations and its bank limits. The mission owns its ships as one
// array and drives them every frame.
#pragma once

#include "base/qorstring.h"
#include "minigame/mgobject.h"
#include "minigame/mgobjmanager.h"

struct CMGInputRecord;
class CMiniGame;
class CMGProjectile;
class CMGTrackingDrone;
class CResGFF;
struct CResStruct;

// One damage bark of the mission: a line shown when the ship's damage crosses a percent.
struct CMGDamageBark
{
    int32_t m_nDamagePercent = 0;
    uint32_t m_nText = 0xFFFFFFFFu;
};

// What the ship tells the flight HUD, which the GUI manager holds in its minigame slot while a mission runs:
// the chi and health bars every frame, the reserve ships after each respawn, and a blink when a special
// cannot be paid for.
class IMGFlightHud
{
public:
    virtual void SetBars(int32_t chi, int32_t health) = 0;
    virtual void SetShipMode(int32_t count) = 0;
    virtual void Blink(int32_t flag) = 0;

protected:
    ~IMGFlightHud() = default;
};

class CMGShip : public CMGObject
{
public:
    static constexpr int32_t kSpecialSlotCount = 3;
    static constexpr int32_t kStartChi = 1000;

    CMGShip();
    ~CMGShip() override;

    void Update(float dt) override;
    bool IsInvulnerable() override;
    bool IsProjectile() override;
    bool IsPlayer() override;
    bool IsShootable() override;
    // Respawn at the bottom of the view.
    void Spawn() override;
    bool TakeDamage(int32_t amount) override;
    virtual void Move(const CMGInputRecord& input);
    virtual bool LoadFromStruct(CResGFF* gff, CResStruct* shipStruct);
    virtual void FirePrimary() = 0;
    virtual void FireSecondary() = 0;
    virtual void FireSpecial() = 0;
    virtual void GetReticlePoint(Vector* out) = 0;
    virtual void UpdateDamageAnimation();
    virtual void ClearDrone();

    bool LoadReticle(const CResRef& reticle);
    void SetReticleScale(float scale);
    void SetScale(float scale);
    void ScrollBy(float dy);
    void CycleSpecial(int32_t step);
    void SetSpecials(const int32_t rows[kSpecialSlotCount]);
    void AddKill(int32_t points);
    void PickUp(int32_t kind);
    void StartGhost(float duration);
    void UpdateHud();
    void UpdateDeathFall(float dt);
    void ShowReticle(bool show);
    // Back to the values a mission starts with: timers, bank, ghost, and the fly-out of an ending.
    void Reset();
    // armor and max armor from the hit points and the damage taken.
    void RefreshArmor();

    // Of the barks whose percent lies in (oldPercent, newPercent], one of those with the highest percent,
    // drawn with the run-time generator when there are several; null when none was crossed.
    static const CMGDamageBark* PickDamageBark(const EngineArray<CMGDamageBark>& barks, int64_t oldPercent,
                                               int64_t newPercent);
    // The flight HUD of the running mission, or null.
    static IMGFlightHud* GetFlightHud();

    int32_t GetScore() const { return m_nScore; }
    int32_t GetDeaths() const { return m_nDeaths; }
    int32_t GetLives() const { return m_nLives; }
    int32_t GetChi() const { return m_nChi; }
    int32_t GetSpecial(int32_t slot) const
    {
        return slot >= 0 && slot < kSpecialSlotCount ? m_aSpecials[slot] : -1;
    }
    int32_t GetCurrentSpecial() const { return m_nCurrentSpecial; }
    int32_t GetPrimaryLevel() const { return m_nPrimaryLevel; }
    int32_t GetSecondaryLevel() const { return m_nSecondaryLevel; }
    CMGWeaponStyleTable& GetWeaponStyleTable() { return m_WeaponStyleTable; }
    const CResRef& GetReticleName() const { return m_ReticleName; }
    int32_t GetControllerPort() const { return m_nControllerPort; }
    void SetControllerPort(int32_t port) { m_nControllerPort = port; }

    float m_fShipSpeed = 0.0f;
    float m_fArmor = 0.0f;
    float m_fBaseArmor = 0.0f;
    float m_fMaxArmor = 0.0f;
    int32_t m_nCurrentSpecial = -1;
    int32_t m_nPrimaryLevel = 0;
    int32_t m_nSecondaryLevel = 0;
    uint8_t m_bGhostActive = 0;
    float m_fGhostDuration = 0.0f;
    float m_fGhostElapsed = 0.0f;
    float m_fGhostBlinkInterval = 0.0f;
    float m_fGhostBlinkTimer = 0.0f;
    uint8_t m_bGhostBlinkPhase = 0;
    CMGWeaponStyleTable m_WeaponStyleTable;
    float m_fMaxBank = 0.0f;
    float m_fBankRate = 0.0f;
    float m_fBank = 0.0f;
    float m_fPitch = 0.0f;
    float m_fTargetBank = 0.0f;
    float m_fTargetPitch = 0.0f;
    float m_fInvulnerabilityTimer = 0.0f;
    CMGTrackingDrone* m_pDrone = nullptr;
    int32_t m_nDroneWeapon = -1;
    float m_fBaseRadius = 0.0f;
    int32_t m_nScore = 0;
    float m_fPrimaryCooldown = 0.0f;
    float m_fSecondaryCooldown = 0.0f;
    float m_fDeathTimer = 0.0f;
    int32_t m_nKills = 0;
    int32_t m_nShots = 0;
    Vector m_vPreviousPosition;
    Gob* m_pReticleModel = nullptr;
    CResRef m_ReticleName;
    float m_fReticleScale = 1.0f;
    float m_fShipScale = 1.0f;
    int32_t m_nControllerPort = -1;
    CQorString m_sEngineSoundName;
    CSoundCue m_EngineCue;
    CSoundCue m_SecondCue;
    int32_t m_nDeaths = 0;
    int32_t m_aSpecials[kSpecialSlotCount] = {-1, -1, -1};
    int32_t m_nSpecialCount = 0;
    int32_t m_nChi = kStartChi;
    int32_t m_nLives = 1;
    // What an ending mission moves the ship up the screen by this frame; grows every frame of the ending.
    // It belongs to the ship, so each mission's fly-out starts from the first step again.
    float m_fFlyOutStep = 1.0f;

protected:
    // The flight of states 2 and 4: fly-out, bank, reticle, invulnerability, flash and ghost.
    void UpdateFlight(CMiniGame& mission, float dt);
    void UpdateGhost(float dt);
    // Shows the bark of the percents this hit crossed, and its voice; `leftNoHealth` lengthens the end.
    void ShowDamageBark(CMiniGame& mission, int32_t hit, bool leftNoHealth);
};

class CMGPlayerShip : public CMGShip
{
public:
    CMGPlayerShip();
    ~CMGPlayerShip() override;

    // Ships are not kept in a manager pool.
    CMGObject* Next() override;
    void FirePrimary() override;
    void FireSecondary() override;
    void FireSpecial() override;
    void GetReticlePoint(Vector* out) override;

private:
    // A shot of the weapon row from the ship's position on the player's team, owned by the ship; null when
    // none was made.
    CMGProjectile* FireShot(int32_t weapon, const Vector& direction, bool scrollRelative);
    // The drone when it still flies for this ship; a drone whose slot has gone (shot down, out of view, or
    // taken by another) is forgotten.
    CMGTrackingDrone* LiveDrone();
};
