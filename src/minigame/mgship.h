// The player's aircraft of the minigame. CMGShip holds the flight, damage, death and respawn of a ship;
// CMGPlayerShip supplies its four fire operations and its bank limits. The mission owns its ships as one
// array and drives them every frame.
#pragma once

#include "base/qorstring.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgobject.h"

struct CMGInputRecord;
class CMGTrackingDrone;
class CResGFF;
struct CResStruct;

// One damage bark of the mission: a line shown when the ship's damage crosses a percent.
struct CMGDamageBark
{
    int32_t m_nDamagePercent = 0;
    uint32_t m_nText = 0xFFFFFFFFu;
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
    void Reset();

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
};
