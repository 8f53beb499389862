/*
 * Builds and launches a projectile from a placeable, using one row of a rules table for its type,
 * speed and range. Nothing is allocated until the table, the row and its projectile number have
 * been checked, so a refused launch returns 0 and leaves no projectile behind.
 */
#include "world/artplaceable.h"

#include "base/2da.h"
#include "combat/rules.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "world/projectile.h"

namespace
{
constexpr int32_t kTrapSpellTable = 13;
} // namespace

int32_t CArtPlaceable::LaunchProjectile(int32_t row, const Vector& position, uint32_t targetId, int32_t effectRow,
                                        int32_t effectParameter)
{
    C2DA* pSpells = g_pRules != nullptr ? g_pRules->GetTable(kTrapSpellTable) : nullptr;
    if (pSpells == nullptr || row < 0 || row >= pSpells->GetRowCount())
        return 0;
    int32_t projectileRow = 0;
    // A projectile number of 0 counts as no projectile, just like a cell that cannot be read.
    if (!pSpells->GetInt(row, "Projectile", projectileRow) || projectileRow == 0)
        return 0;
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CProjectile* pProjectile = pStorage != nullptr ? pStorage->AllocateProjectile() : nullptr;
    if (pProjectile == nullptr)
        return 0;
    float speed = 0.0f;
    float range = 0.0f;
    // Unlike the projectile number, these two reads are not checked: a row without them does not
    // stop the launch.
    pSpells->GetFloat(row, "Speed", speed);
    pSpells->GetFloat(row, "Range", range);
    pProjectile->m_idShooter = GetObjectId();
    pProjectile->m_idDesiredTarget = targetId;
    pProjectile->m_nSpellRow = row;
    pProjectile->m_nEffectRow = effectRow;
    pProjectile->m_nEffectParameter = effectParameter;
    pProjectile->SetupFromPlaceable(projectileRow, GetObjectId(), position, targetId, speed, range);
    pProjectile->Activate();
    return 1;
}
