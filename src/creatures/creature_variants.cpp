// Model variants and stunt models: numbered body and head variants from the variant tables laid over the
// appearance's models, a replacement texture with its glow, the transformation of a fighting style, and the
// stunt models whose animations the models take on for combat, for the area and for the appearance.
#include "creatures/creature.h"

#include "base/2da.h"
#include "base/d3dlog.h"
#include "base/enginearray.h"
#include "combat/rules.h"
#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "world/area.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t kBodyVariantTable = 78;
constexpr int32_t kHeadVariantTable = 79;
constexpr int32_t kTextureTable = 109;
constexpr int32_t kMaxVariant = 5;
// How long a replacement texture's glow lasts: as long as the texture, in practice.
constexpr float kTextureGlowSeconds = 100000.0f;
constexpr int kMaxSupermodelDepth = 32;
// Parts of a model a variant replaces: the body (or the face), the head (or the hair), the clothing.
constexpr int32_t kPartBody = 0;
constexpr int32_t kPartHead = 1;
constexpr int32_t kPartClothMisc = 2;
// Statuses: 16 stunt animations allowed, 29 no transformation, 42 transformation applied, 72 transformed.
constexpr int kStatusStunt = 16;
constexpr int kStatusNoTransform = 29;
constexpr int kStatusTransformApplied = 42;
constexpr int kStatusTransformed = 72;

C2DA* RulesTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

// The variant's cell: the column is the word followed by the variant number ("Body3"); empty when absent.
std::string VariantCell(const C2DA& table, int32_t row, const char* word, int32_t variant)
{
    const std::string column = word + std::to_string(variant);
    CQorString text;
    if (!table.GetString(row, column.c_str(), text))
        return {};
    return text.CStr();
}

int32_t Replace(Gob* pModel, std::initializer_list<int32_t> parts, const std::string& name)
{
    EngineArray<int32_t> numbers;
    EngineArray<const char*> names;
    for (const int32_t part : parts)
    {
        numbers.Append(part);
        names.Append(name.c_str());
    }
    return pModel->ReplaceParts(numbers, names);
}
} // namespace

int32_t CCreature::GetHeadType() const
{
    if (m_nHeadTypeOverride >= 0)
        return m_nHeadTypeOverride;
    const CCreatureBlueprint* pBlueprint = BlueprintOf<CCreatureBlueprint>(m_pStaticCResObject);
    return pBlueprint != nullptr ? pBlueprint->GetHeadType() : -1;
}

int32_t CCreature::SetBodyOverride(int32_t variant)
{
    if (m_pAnimBase == nullptr)
        return 0;
    m_nBodyOverride = std::clamp(variant, 0, kMaxVariant);
    // Variant 0 is the plain model; a variant laid over it stays until the model is rebuilt.
    if (m_nBodyOverride == 0)
        return 1;
    C2DA* pTable = RulesTable(kBodyVariantTable);
    Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    if (pTable == nullptr || pBody == nullptr)
        return 0;
    const int32_t row = GetAppearanceType();
    EngineArray<int32_t> parts;
    EngineArray<const char*> names;
    const std::string body = VariantCell(*pTable, row, "Body", m_nBodyOverride);
    const std::string cloth = VariantCell(*pTable, row, "Cloth_Misc", m_nBodyOverride);
    if (!body.empty())
    {
        parts.Append(kPartBody);
        names.Append(body.c_str());
    }
    if (!cloth.empty())
    {
        parts.Append(kPartClothMisc);
        names.Append(cloth.c_str());
    }
    if (parts.count == 0)
        return 0;
    return pBody->ReplaceParts(parts, names);
}

int32_t CCreature::SetHeadOverride(int32_t variant)
{
    C2DA* pBodyTable = RulesTable(kBodyVariantTable);
    C2DA* pHeadTable = RulesTable(kHeadVariantTable);
    if (pBodyTable == nullptr || pHeadTable == nullptr || m_pAnimBase == nullptr)
        return 0;
    if (Gob* pHead = m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD))
    {
        m_nHeadOverride = std::clamp(variant, 0, kMaxVariant);
        if (m_nHeadOverride == 0)
            return 1;
        const std::string name = VariantCell(*pHeadTable, GetHeadType(), "Head", m_nHeadOverride);
        if (name.empty())
            return 0;
        return Replace(pHead, {kPartBody, kPartHead}, name);
    }
    // A head that is part of the body follows the body's variant; the head variant is not stored.
    if (m_nBodyOverride == 0)
        return 1;
    Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    const std::string name = VariantCell(*pBodyTable, GetAppearanceType(), "Head", m_nBodyOverride);
    if (name.empty() || pBody == nullptr)
        return 0;
    return Replace(pBody, {kPartHead}, name);
}

int32_t CCreature::ApplyTextureReplacement(int32_t row)
{
    if (m_pAnimBase == nullptr || m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) == nullptr)
        return 0;
    Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pHead = m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD);
    if (row <= 0)
    {
        pBody->RestoreBaseTextures();
        if (pHead != nullptr)
            pHead->RestoreBaseTextures();
        IlluminationClear();
        return 0;
    }
    C2DA* pTable = RulesTable(kTextureTable);
    if (pTable == nullptr)
    {
        QOR_ASSERT("ccreature: no texture replacement table");
        return 0;
    }
    CQorString texture;
    pTable->GetString(row, "Texture", texture);
    // The model's texture call answers nothing; a model takes the texture when it has a material to hold it.
    pBody->SetBaseTexture(texture.CStr());
    const int32_t result = pBody->HasMeshMaterials() ? 1 : 0;
    bool applied = result != 0;
    if (applied && pHead != nullptr)
    {
        pHead->SetBaseTexture(texture.CStr());
        applied = pHead->HasMeshMaterials();
    }
    Vector colour;
    if (applied && pTable->GetFloat(row, "R", colour.x) && pTable->GetFloat(row, "G", colour.y) &&
        pTable->GetFloat(row, "B", colour.z))
        IlluminationSet(colour, kTextureGlowSeconds);
    return result;
}

int32_t CCreature::GetTransformation(int32_t row, int32_t raw)
{
    int32_t transformation = 0;
    if (C2DA* pTable = RulesTable(kStyleTable))
    {
        if (!pTable->GetInt(row, "Transformation", transformation))
            transformation = 0;
    }
    if (raw != 0)
        return transformation;
    if (HasStatus(kStatusTransformed) && transformation == 0 && !m_aTransformations.empty())
    {
        transformation = m_aTransformations.back().m_nTransformation;
        if (!HasStatus(kStatusTransformApplied))
        {
            SetStatus(kStatusTransformApplied, 1, -1, 2.0f);
            // The combat AI re-plans with the new shape.
            m_bCombatAIChanged = 1;
        }
    }
    return transformation > 0 && !HasStatus(kStatusNoTransform) ? transformation : 0;
}

int32_t CCreature::CheckStuntModel(const char* name, Gob* pModel, int32_t verbose)
{
    Model* pStunt = LoadModel(name);
    if (pStunt == nullptr)
        return 0;
    ModelBase::AddRef(pStunt);
    bool fits = false;
    if (pStunt->m_pSuperModel != nullptr && pModel != nullptr && pModel->m_pModel != nullptr)
    {
        const Model* pLink = pModel->m_pModel->m_pSuperModel;
        for (int depth = 0; pLink != nullptr && depth < kMaxSupermodelDepth && !fits; ++depth)
        {
            fits = pLink == pStunt->m_pSuperModel ||
                   crt::stricmp(pLink->m_szName, pStunt->m_pSuperModel->m_szName) == 0;
            pLink = pLink->m_pSuperModel;
        }
    }
    CQorString stuntName(pStunt->m_szName);
    ModelBase::Release(pStunt);
    if (fits)
        return 1;
    if (!HasStatus(kStatusNoTransform))
        SetStatus(kStatusStunt, 0, -1, 2.0f);
    if (verbose != 0)
    {
        D3DLogPrintf("**********************************************************\n");
        D3DLogPrintf("HEAD %s loading stunt model %s. Supermodels don't match\n", GetTag().CStr(), stuntName.CStr());
        D3DLogPrintf("**********************************************************\n");
    }
    return 0;
}

int32_t CCreature::LoadCombatStuntModel()
{
    if (m_pAnimBase == nullptr)
    {
        QOR_ASSERT("Animbase doesn't exist. We're in trouble.");
        return 0;
    }
    int32_t result = 0;
    for (const uint8_t slot : {CANIMBASE_CREATURE_HEAD, CANIMBASE_CREATURE_BODY})
    {
        Gob* pModel = m_pAnimBase->GetModel(slot);
        if (pModel != nullptr && CheckStuntModel("S_Combat_", pModel, 0) != 0)
            result = pModel->AddAnimationModel("S_Combat_", 0);
    }
    return result;
}

int32_t CCreature::LoadAreaStuntModels()
{
    if (m_pAnimBase == nullptr)
        return 0;
    Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pHead = m_pAnimBase->GetModel(CANIMBASE_CREATURE_HEAD);
    if (pBody == nullptr)
        return 0;
    int32_t result = 0;
    // The area's own stunt model, then the one every area shares.
    const auto takeBoth = [&](const char* name, bool first) {
        if (CheckStuntModel(name, pBody, 1) != 0)
        {
            const int32_t answer = pBody->AddAnimationModel(name, 0);
            result = first ? answer : (result != 0 || answer != 0 ? 1 : 0);
        }
        if (pHead != nullptr && CheckStuntModel(name, pHead, 1) != 0)
        {
            const int32_t answer = pHead->AddAnimationModel(name, 0);
            result = result != 0 || answer != 0 ? 1 : 0;
        }
    };
    if (CArea* pArea = GameObjectServices::GetActiveArea())
    {
        const CResRef area = pArea->GetResRef();
        if (area.CStr()[0] != '\0')
            takeBoth(area.CStr(), true);
    }
    takeBoth("S_Area_", false);

    // The appearance's own stunt model plays below the others.
    CQorString stunt;
    C2DA* pAppearances = RulesTable(kAppearanceTable);
    if (pAppearances != nullptr && pAppearances->GetString(GetAppearanceType(), "AreaStuntModel", stunt) &&
        stunt.CStr()[0] != '\0')
    {
        if (CheckStuntModel(stunt.CStr(), pBody, 1) != 0)
            result = pBody->AddAnimationModel(stunt.CStr(), 1) != 0 && result != 0 ? 1 : 0;
        if (pHead != nullptr && CheckStuntModel(stunt.CStr(), pHead, 1) != 0)
            result = pHead->AddAnimationModel(stunt.CStr(), 1) != 0 || result != 0 ? 1 : 0;
    }
    return result;
}
