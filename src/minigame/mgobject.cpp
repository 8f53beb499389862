#include "minigame/mgobject.h"

CMGObject::CMGObject() = default;

CMGObject::~CMGObject() = default;

void CMGObject::Update(float /*dt*/) {}

bool CMGObject::IsInvulnerable()
{
    return m_nState == kStateInvulnerable;
}

bool CMGObject::IsProjectile()
{
    return false;
}

bool CMGObject::IsPlayer()
{
    return false;
}

bool CMGObject::IsShootable()
{
    return false;
}

void CMGObject::Spawn() {}

void CMGObject::Deactivate() {}

bool CMGObject::TakeDamage(int32_t /*amount*/)
{
    return false;
}

int32_t CMGObject::Create(const CResRef& /*modelName*/, const Vector& /*position*/, float /*speed*/,
                          int32_t /*hitPoints*/, int32_t /*contactDamage*/, int32_t /*team*/, int32_t /*tag*/)
{
    return 0;
}

Vector CMGObject::GetPosition() const
{
    return Vector();
}

Vector* CMGObject::GetWeaponHook(int32_t /*weapon*/, int32_t /*hookIndex*/) const
{
    static Vector s_Hook;
    s_Hook = Vector();
    return &s_Hook;
}

CMGObject* CMGObject::Fire(int32_t /*weaponRow*/, int32_t /*weapon*/, int32_t /*hookIndex*/)
{
    return nullptr;
}

bool CMGObject::IsOnScreen() const
{
    return false;
}

bool CMGObject::Overlaps(const CMGObject& /*other*/) const
{
    return false;
}

void CMGObject::OnSpawnDone() {}

void CMGObject::OnDieDone() {}

int CMGObject::CompareWeaponHooks(const void* /*a*/, const void* /*b*/)
{
    return 0;
}
