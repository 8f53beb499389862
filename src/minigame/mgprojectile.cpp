/*
 * Sets a shot up from its weapon row, keeps that row for the impact effect at its end, and gives
 * the classes built on it their frame time and model moves. Init wipes the owner, hook and scroll
 * flag, so SetOwner and SetScrollRelative last only when called after it. The fire sound runs the
 * other way: it must be set before Init, which plays it, and Deactivate drops it.
 */
#include "minigame/mgprojectile.h"

#include "minigame/mgobjmanager.h"
#include "minigame/minigame.h"
#include "models/gob.h"
#include "sound/qorsound.h"

#include <cstring>

CMGProjectile::~CMGProjectile() = default;

bool CMGProjectile::IsProjectile()
{
    return true;
}

void CMGProjectile::Deactivate()
{
    m_pFireSound = nullptr;
    CMGObject::Deactivate();
}

bool CMGProjectile::TakeDamage(int32_t amount)
{
    // Taken before the hit: a projectile without a death animation loses its model while it dies.
    const Vector position = m_pModel != nullptr ? GetPosition() : Vector();
    const bool destroyed = CMGObject::TakeDamage(amount);
    if (destroyed && m_pWeaponRow != nullptr)
    {
        const CQorString& impact = m_pWeaponRow->m_sImpactModel;
        CMiniGame* mission = CMiniGame::GetCurrent();
        if (mission != nullptr && !impact.IsEmpty() && std::strcmp(impact.CStr(), "*") != 0)
            mission->GetObjManager().SpawnImpactEffect(CResRef(impact), position, nullptr);
    }
    return destroyed;
}

void CMGProjectile::SetOwner(CMGObject* owner, int32_t hook)
{
    m_pOwner = owner;
    m_nOwnerHook = hook;
}

void CMGProjectile::SetScrollRelative(uint8_t flag)
{
    m_bScrollRelative = flag;
}

bool CMGProjectile::Init(CMGWeaponParams* row, const Vector& position, int32_t team, int32_t tag)
{
    if (row == nullptr)
        return false;
    m_pOwner = nullptr;
    m_bScrollRelative = 0;
    m_nOwnerHook = 0;
    // On failure the owner fields are already cleared, while the values and the row stay as they
    // were.
    if (!Create(CResRef(row->m_sModelName), position, row->m_fSpeed, row->m_nHitPoints, row->m_nContactDamage,
                team, tag))
        return false;
    m_fValueA = row->m_fValueA;
    m_fValueB = row->m_fValueB;
    // Only the pointer is kept and TakeDamage reads through it later, so the row must outlive the
    // projectile.
    m_pWeaponRow = row;
    if (m_pModel != nullptr)
        m_pModel->SetScale(row->m_fModelScale, true);
    if (g_pSound != nullptr && m_pFireSound != nullptr && m_pFireSound[0] != '\0')
        g_pSound->PlayOneShotCueAt(m_pFireSound, position, -1);
    return true;
}

float CMGProjectile::PlayerTime(int32_t team, float dt)
{
    const CMiniGame* mission = CMiniGame::GetCurrent();
    // A scale of 0 would divide by zero, so dt then passes unchanged; at 0.5, a dt of 0.01 becomes
    // 0.02.
    if (team == kTeamPlayer && mission != nullptr && mission->IsSlowMotionOn() &&
        mission->GetTimeScale() > 0.0f)
        return dt / mission->GetTimeScale();
    return dt;
}

void CMGProjectile::MoveModelTo(const Vector& position)
{
    if (m_pModel != nullptr)
        m_pModel->SetPosition(position.x, position.y, position.z);
}
