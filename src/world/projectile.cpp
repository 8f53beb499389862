#include "world/projectile.h"

CProjectile::CProjectile()
{
    BindParts();
}

CProjectile::~CProjectile()
{
    CProjectile::Remove();
}

void CProjectile::Remove()
{
    CGameObject::Remove();
}

void CProjectile::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_idShooter = kInvalidObjectId;
    m_fSpeedMultiplier = 1.0f;
}

void CProjectile::Update()
{
    CGameObject::Update();
}

void CProjectile::Activate()
{
    CGameObject::Activate();
}

void CProjectile::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
}

int CProjectile::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Load(pGFF, pStruct);
}

int CProjectile::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    return CGameObject::Save(pGFF, pStruct);
}

void CProjectile::EventHandler(int32_t /*eventId*/, uint32_t /*callerId*/, CAIVariantData payload,
                               uint32_t /*dueDay*/, uint32_t /*dueTime*/)
{
    // Impact events join with the combat code; until then they are consumed.
    payload.Free();
}
