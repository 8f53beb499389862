// CMGPowerUp: a pick-up floating on the flight plane (health, a weapon upgrade, a bomb or a life). The
// timeline places them and enemies drop them; a ship that touches one collects it.
#pragma once

#include "minigame/mgobject.h"

// Power-up kinds, with their timeline keywords.
enum EMGPowerUpKind : int32_t
{
    kMGPowerUpNone = 0,   // "NOPOWERUP" or any unknown word
    kMGPowerUpHealth = 1, // "HEALTH"
    kMGPowerUpWeapon = 2, // "WEAPON"
    kMGPowerUpBomb = 3,   // "BOMB"
    kMGPowerUpLife = 4,   // "LIFE"
};

// The model of a kind; "Could not find model" for kind 0 and unknown kinds (no model is made then).
const char* GetPowerUpModelName(int32_t kind);

class CMGPowerUp : public CMGObject
{
public:
    CMGPowerUp() = default;
    ~CMGPowerUp() override;

    void Update(float dt) override;
    CMGObject* Next() override;
    // Only MG_KILL_DAMAGE counts.
    bool TakeDamage(int32_t amount) override;

    // 1 when made: the kind is stored, then the object is made with speed 0, hit points 4, no contact
    // damage, team 0 and tag 0.
    int32_t Create(const CResRef& modelName, const Vector& position, int32_t kind);
    int32_t GetKind() const { return m_nKind; }

    int32_t m_nKind = kMGPowerUpNone;
};
