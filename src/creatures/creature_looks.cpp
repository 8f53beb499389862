// How an activated creature looks beyond its models: its template's decal tint and its material override.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/creatureblueprint.h"

namespace
{
// The table of override materials and the column of the material's name.
constexpr int32_t kMaterialTable = 29;
constexpr const char* kMaterialNameColumn = "Mat";
} // namespace

Vector CCreature::GetDecalTint() const
{
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CCreature::GetDecalTint() Static CResObject NULL");
        return Vector{0.5f, 0.5f, 0.5f};
    }
    return pBlueprint->GetDecalTint();
}

void CCreature::ApplyActivationLooks()
{
    CCreatureAnimBase* pBase = m_pAnimBase.get();
    if (pBase == nullptr)
        return;
    if (m_pStaticCResObject != nullptr)
    {
        const Vector tint = GetDecalTint();
        pBase->SetTint(tint);
        pBase->SetHeadTint(tint);
    }
    if (m_nMaterialOverride <= 0)
        return;
    C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kMaterialTable) : nullptr;
    CQorString material;
    // A row the table lacks (saved games come from anyone) leaves the models as they are.
    if (pTable == nullptr || m_nMaterialOverride >= pTable->GetRowCount() ||
        !pTable->GetString(m_nMaterialOverride, kMaterialNameColumn, material) || material.IsEmpty())
    {
        QOR_WARNING_F("CCreature::Activate(): No material for override %d", m_nMaterialOverride);
        return;
    }
    for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
    {
        if (Gob* pModel = pBase->GetModel(slot))
            pModel->SetMaterial(material.CStr());
    }
}
