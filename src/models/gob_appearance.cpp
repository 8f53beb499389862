// How game code changes the look of a gob without touching its model (colour modifier, rim light, fog,
// texture detail, the texture override and materials), the character-fade distances, and what the
// render list asks of a gob (translucency, its sort key, the billboard turn before a frame).
#include "models/gob.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "models/parttreewalks.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"

namespace
{
// These are the fade distances in force at start-up and after ResetCharacterFade. They are stored
// as they stand, without the doubling that SetCharacterFade applies to the far distance.
constexpr float kDefaultCharacterFadeNear = 16.0f;
constexpr float kDefaultCharacterFadeFar = 24.0f;

float g_fCharacterFadeNear = kDefaultCharacterFadeNear;
float g_fCharacterFadeFar = kDefaultCharacterFadeFar;

// A copy of the numbered material of that name for one gob (one reference, the caller's); null when the
// name is no number or names no material.
Material* LoadOwnMaterial(const char* name)
{
    if (!name || !*name)
        return nullptr;
    // strtol sets end to the first character it didn't use, so "12" passes, while "12abc" and
    // "abc" are refused. The upper bound keeps the cast to int32_t lossless where long has 64
    // bits.
    char* end = nullptr;
    const long id = std::strtol(name, &end, 10);
    if (end == name || *end != '\0' || id < 0 || id > 0x7fffffffL)
        return nullptr;
    IModelMaterials& materials = ModelMaterials();
    Material* shared = materials.GetMaterialById(int32_t(id));
    if (!shared)
        return nullptr;
    // The copy is made from the shared material, so the lookup's reference may only be given back
    // after this call.
    Material* copy = materials.CreateMaterialCopy(shared);
    materials.ReleaseMaterial(shared);
    return copy;
}

// Material files are named by their number in plain decimal.
void FormatMaterialName(int32_t id, char (&out)[16])
{
    // The longest result, "-2147483648", takes 12 bytes with its terminator and so fits. A
    // negative id is still formatted here, but LoadOwnMaterial refuses it.
    std::snprintf(out, sizeof(out), "%d", int(id));
}

// Walks the whole tree first and then keeps only the mesh parts, in the same order. Meshes are
// appended to out without clearing it, and a null root adds none.
void CollectPreOrder(Part* root, std::vector<MeshPart*>& out)
{
    std::vector<Part*> parts;
    if (root)
        CollectPartsPreOrder(root, parts);
    for (Part* part : parts)
        if (MeshPart* mesh = part->AsMeshPart())
            out.push_back(mesh);
}
} // namespace

void GetDefaultCharacterFade(float* nearDistance, float* farDistance)
{
    if (nearDistance)
        *nearDistance = kDefaultCharacterFadeNear;
    if (farDistance)
        *farDistance = kDefaultCharacterFadeFar;
}

void GetCharacterFade(float* nearDistance, float* farDistance)
{
    if (nearDistance)
        *nearDistance = g_fCharacterFadeNear;
    if (farDistance)
        *farDistance = g_fCharacterFadeFar;
}

// Near is clamped to zero or more, and far is raised to just above near before doubling, so far
// always ends up beyond near for ordinary numbers. For example, (10, 30) stores 10 and 60, and
// (-5, 0) stores 0 and 0.0002. GetCharacterFade returns the doubled value, so passing its results
// back in doubles far again; the defaults 16 and 24 would become 16 and 48.
void SetCharacterFade(float nearDistance, float farDistance)
{
    // The doubling is the areas' setting as their data were tuned with it.
    g_fCharacterFadeNear = nearDistance > 0.0f ? nearDistance : 0.0f;
    const float above = g_fCharacterFadeNear + 0.0001f;
    g_fCharacterFadeFar = 2.0f * (above > farDistance ? above : farDistance);
}

void ResetCharacterFade()
{
    g_fCharacterFadeNear = kDefaultCharacterFadeNear;
    g_fCharacterFadeFar = kDefaultCharacterFadeFar;
}

// ---- Alpha and colour ----------------------------------------------------------------------------------

void Gob::SetColourModifier(float r, float g, float b, float a, bool notify)
{
    m_vColourModifier = Vector{r, g, b};
    m_fColourModifierAlpha = a;
    // Squaring lets negative components count too: (-0.5, 0, 0) gives 0.25 and switches the
    // modifier on. It goes inactive only when colour and alpha are all zero.
    m_nColourModifierActive = (r * r + g * g + b * b > 0.0f || a != 0.0f) ? 1 : 0;
    if (notify)
        Notify(kGobEventColourModifier, nullptr);
}

void Gob::SetRimLight(float r, float g, float b, bool notify)
{
    m_vRimLight = Vector{r, g, b};
    // Unlike the colour modifier, a rim light of (0, 0, 0) still counts as active.
    m_nRimLightActive = 1;
    if (notify)
        Notify(kGobEventRimLight, nullptr);
}

// ---- Fog and texture detail ----------------------------------------------------------------------------

void Gob::DisableFog()
{
    SetMeshFogFlag(m_pRootPart, 0);
}

void Gob::EnableFog()
{
    SetMeshFogFlag(m_pRootPart, 1);
}

int32_t Gob::SetDownsampleMax(int32_t level)
{
    // An unchanged level returns 0 without walking the tree; otherwise the result is whatever the
    // tree walk reports.
    if (level == int32_t(m_nDownsampleMax))
        return 0;
    m_nDownsampleMax = uint8_t(level);
    return SetTextureDownsampleInTree(m_pRootPart, level);
}

// ---- Textures ------------------------------------------------------------------------------------------

bool Gob::SetTextureOverride(const char* name)
{
    IModelMaterials& materials = ModelMaterials();
    Texture* texture = nullptr;
    // A null or empty name, or "NULL" in any letter case, skips the lookup and leaves texture
    // null, which clears the override and returns true.
    if (name && name[0] && crt::stricmp(name, "NULL") != 0)
    {
        texture = materials.GetTexture(name);
        if (!texture)
            return false;
        if (materials.IsMissingTexture(texture))
        {
            materials.ReleaseTexture(texture);
            return false;
        }
    }
    // The old texture is released only after the new one has been fetched, so setting the same
    // name again can't let go of the last reference in between. The hold and the plain pointer
    // must change together.
    materials.ReleaseTexture(m_OverrideTextureHold.m_pTexture);
    m_OverrideTextureHold.m_pTexture = texture;
    m_pTextureOverride = texture;
    if (texture)
    {
        // The gob's own copies carry the mark, so the shared materials of the model keep theirs.
        EngineArray<Material*> own;
        CollectMeshMaterials(m_pRootPart, own);
        for (Material* material : own)
            materials.SetEnvironmentMapped(materials.GetBaseTexture(material));
    }
    return true;
}

// Finds textures through the material each mesh currently uses, ignoring letter case in the name.
// Returns 1 if at least one texture matched, otherwise 0.
int32_t Gob::ApplyTextureInfo(const char* textureName, const char* text)
{
    if (!textureName || !text)
        return 0;
    IModelMaterials& materials = ModelMaterials();
    std::vector<MeshPart*> meshes;
    CollectPreOrder(m_pRootPart, meshes);
    // Matches are gathered without duplicates first, so a texture shared by several meshes gets
    // the text applied once.
    EngineArray<Texture*> matched;
    for (MeshPart* mesh : meshes)
    {
        Texture* base = materials.GetBaseTexture(mesh->GetEffectiveMaterial());
        if (base && crt::stricmp(materials.GetTextureName(base), textureName) == 0)
            matched.AppendUnique(base);
    }
    for (Texture* texture : matched)
    {
        materials.ApplyTextureInfoText(texture, text);
        materials.RememberCustomTextureInfo(texture);
    }
    return matched.count > 0 ? 1 : 0;
}

// ---- Materials -----------------------------------------------------------------------------------------

void Gob::GetMaterialIds(EngineArray<int32_t>& out) const
{
    // Clearing first means a gob without a model yields an empty list. The ids come from the
    // model's nodes, not the gob's parts, so materials swapped on single meshes don't show up
    // here.
    out.count = 0;
    if (!m_pModel || !m_pModel->m_pRoot)
        return;
    std::vector<const ModelNode*> stack{m_pModel->m_pRoot.get()};
    while (!stack.empty())
    {
        const ModelNode* node = stack.back();
        stack.pop_back();
        if (const MeshNode* mesh = AsMesh(node); mesh && mesh->m_pMaterial)
            out.AppendUnique(mesh->m_nMaterialId);
        // Children are pushed in reverse because the stack pops the last one first. With children
        // A and B, A and its whole subtree are visited before B, so ids are listed in pre-order of
        // first appearance.
        for (auto it = node->m_apChildren.rbegin(); it != node->m_apChildren.rend(); ++it)
            if (*it)
                stack.push_back(*it);
    }
}

bool Gob::SetMaterialById(int32_t id)
{
    char name[16];
    FormatMaterialName(id, name);
    return SetMaterial(name);
}

bool Gob::SetPartMaterialById(const char* partName, int32_t id)
{
    char name[16];
    FormatMaterialName(id, name);
    return SetPartMaterial(partName, name);
}

bool Gob::SetPartMaterial(const char* partName, const char* materialName)
{
    Part* part = ::FindPartByName(m_pRootPart, partName);
    MeshPart* mesh = part ? part->AsMeshPart() : nullptr;
    if (!mesh)
        return false;
    // The material is loaded before the mesh is touched, so a bad name or number returns false and
    // leaves the part as it was.
    Material* material = LoadOwnMaterial(materialName);
    if (!material)
        return false;
    mesh->SetMaterial(material);
    ModelMaterials().DropMaterial(material);
    return true;
}

// Entry i of ids is replaced by entry i of names. With ids {10, 20} and names {"30"}, meshes of
// material 10 get a copy of 30, while those of 20 are skipped for want of a name.
void Gob::ReplaceMaterials(const EngineArray<int32_t>& ids, const EngineArray<const char*>& names)
{
    std::vector<Material*> loaded(size_t(ids.count), nullptr);
    std::vector<MeshPart*> meshes;
    CollectPreOrder(m_pRootPart, meshes);
    for (MeshPart* mesh : meshes)
    {
        const MeshNode* node = mesh->GetMeshNode();
        if (!node || !node->m_pMaterial)
            continue;
        // The match uses the id in the model's node, not the material the mesh has now, so a later
        // call still has to name the model's own ids.
        const int32_t i = ids.Find(node->m_nMaterialId);
        if (i < 0 || i >= names.count || !names[i])
            continue;
        // Each replacement is loaded when the first mesh needs it and then shared by the other
        // meshes with that id. If loading fails, the mesh keeps its current material.
        if (!loaded[size_t(i)])
            loaded[size_t(i)] = LoadOwnMaterial(names[i]);
        if (loaded[size_t(i)])
            mesh->SetMaterial(loaded[size_t(i)]);
    }
    for (Material* material : loaded)
        ModelMaterials().DropMaterial(material);
}

// Gives every mesh of a material group the same copy, pairing groupIds[i] with names[i]. All names
// are loaded up front, so one that fails makes the result false even if no mesh uses its group;
// the remaining groups are still applied. A null name is not counted as a failure.
bool Gob::ShareMaterials(const EngineArray<int32_t>& groupIds, const EngineArray<const char*>& names)
{
    bool ok = true;
    std::vector<Material*> loaded(size_t(names.count), nullptr);
    for (int32_t i = 0; i < names.count; ++i)
    {
        if (!names[i])
            continue;
        loaded[size_t(i)] = LoadOwnMaterial(names[i]);
        ok = ok && loaded[size_t(i)] != nullptr;
    }
    std::vector<MeshPart*> meshes;
    CollectPreOrder(m_pRootPart, meshes);
    for (MeshPart* mesh : meshes)
    {
        const MeshNode* node = mesh->GetMeshNode();
        if (!node)
            continue;
        int32_t found = -1;
        // The search runs to the end, so the last duplicate wins: with groupIds {3, 5, 3}, a node
        // of group 3 gets index 2.
        for (int32_t i = 0; i < groupIds.count; ++i)
            if (groupIds[i] == node->m_nMaterialGroupId)
                found = i;
        // A listed group without a loaded material passes null to SetMaterial, whereas
        // ReplaceMaterials leaves such meshes alone. Meshes of unlisted groups are not touched.
        if (found >= 0)
            mesh->SetMaterial(found < names.count ? loaded[size_t(found)] : nullptr);
    }
    for (Material* material : loaded)
        ModelMaterials().DropMaterial(material);
    return ok;
}

// ---- The render item ------------------------------------------------------------------------------------

void Gob::PrepareRender(float /*dt*/)
{
    // The tree is searched for translucent parts only after a change, and the answer is kept in a
    // flag that IsTranslucent reads. That flag is therefore as fresh as the last call here.
    if (m_nFlags & kGobTreeChanged)
    {
        if (TreeHasTranslucentPart(m_pRootPart))
            m_nFlags |= kGobHasTranslucent;
        else
            m_nFlags &= ~uint32_t(kGobHasTranslucent);
        m_nFlags &= ~uint32_t(kGobTreeChanged);
    }
    const Part* gobNode = m_pFirstGobNodePart;
    const GobNode* node = gobNode ? AsGobNode(gobNode->m_pNode) : nullptr;
    ICamera* camera = GetCurrentCamera();
    if (!node || !node->m_bBillBoardGob || !camera)
        return;
    // The gob turns about the axes the node's billboard axis lets through, and keeps its roll.
    Vector toCamera;
    // Each component of the offset is scaled by the axis. With axis (1, 1, 0), an offset of (3, 4,
    // 5) becomes (3, 4, 0), so the camera's height has no effect.
    Vector::MultiplyComponents(toCamera, camera->GetPosition() - m_vPosition, node->m_vBillBoardAxis);
    // A zero vector gives no direction to face, as when the camera sits exactly at the gob's
    // position, so the orientation is left alone.
    if (Vector::LengthSquared(toCamera) == 0.0f)
        return;
    // Roll has to be read before m_qOrientation is overwritten below. The turn is worked out from
    // the orientation without roll, whose forward direction is +Y.
    const float roll = Quaternion::GetRoll(m_qOrientation);
    Quaternion level;
    Quaternion::FromEulerDegrees(level, Quaternion::GetHeading(m_qOrientation), Quaternion::GetPitch(m_qOrientation),
                                 0.0f);
    Vector forward;
    Quaternion::Rotate(forward, level, Vector{0.0f, 1.0f, 0.0f});
    Quaternion turn;
    Quaternion::FromTwoVectors(turn, forward, toCamera);
    const Quaternion facing = turn * level;
    // The turn between two vectors can bring in a roll of its own, so only heading and pitch are
    // taken from the result and the saved roll is put back.
    Quaternion::FromEulerDegrees(m_qOrientation, Quaternion::GetHeading(facing), Quaternion::GetPitch(facing), roll);
}

void Gob::PrepareRenderContext(SceneRenderContext& context, int pass)
{
    Vector centre;
    float radius = 0.0f;
    GetBoundingSphere(&centre, &radius);
    context.position = m_vPosition;
    context.radius = radius;
    context.lightPosition = m_vPosition;
    context.pass = pass;
    context.kind = 3;
    // Bit 0x800 of the model or being split half B selects light mask 1; everything else gets 2.
    // The mask and the other fields are filled in before ChooseLights runs.
    const bool roomLit = (m_pModel && (m_pModel->m_nModelFlags & 0x800)) || IsSplitHalfB();
    context.lightMask = roomLit ? 1 : 2;
    context.lightSet = &m_lightSet;
    // The shader lights are read from the lights the context chose for this gob.
    context.ChooseLights();
    UpdateShaderLight(context);
}

void Gob::UpdateShaderLight(const SceneRenderContext& context)
{
    // Without chosen lights or a model, the rim light keeps its previous state.
    if (context.lights && m_pModel)
        UpdateRimLight(*context.lights);
}

bool Gob::IsOpaqueDrawable() const
{
    // Any one of the three model bits rules the gob out, as does either hidden flag: model flags
    // 0x21 fail because of 0x20, while 0x1 alone passes.
    return (m_nFlags & kGobHasDrawable) && !(m_nFlags & (kGobHidden | kGobHidden2)) && m_pModel &&
           !(m_pModel->m_nModelFlags & (0x20 | 0x100 | 0x4000));
}

bool Gob::HasModelFlag1() const
{
    return m_pModel && (m_pModel->m_nModelFlags & 0x1);
}

bool Gob::IsTranslucent() const
{
    // The margin below 1 absorbs rounding in the combined alpha: 0.9995 still counts as opaque,
    // 0.99 does not.
    return GetTotalAlpha() < 0.999f || (m_nFlags & kGobHasTranslucent);
}

uint32_t Gob::GetRenderSortKey() const
{
    if (!m_pModel)
        return 0;
    // The serial fills the bits above the low byte, so gobs with equal serials sort together and
    // bit 0x4000 only orders them within that group. Serial 3 gives 768, or 769 with the bit set.
    return m_pModel->m_nSortSerial * 256u + ((m_pModel->m_nModelFlags & 0x4000) ? 1u : 0u);
}
