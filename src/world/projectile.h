// CProjectile: the game object of a projectile in flight (object type 8). Projectiles are made during
// play from the projectile pool's dynamic slots and filled by the combat code; they have no template.
#pragma once

#include "objects/gameobject.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"

class CProjectile : public CGameObject
{
public:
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
    void Activate() override;
    void Deactivate(int32_t keepActive) override;

    // The creature, placeable or effect owner that fired it, and the factor its flight step is scaled by
    // (creatures slow or speed their own projectiles while they fly).
    uint32_t m_idShooter = kInvalidObjectId;
    float m_fSpeedMultiplier = 1.0f;

private:
    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
    CGameObject_SoundSource m_SoundSource;
};
