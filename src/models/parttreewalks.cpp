/*
 * Walks a model's part tree to find parts, gather them into arrays, and change materials, fog and
 * textures across it. Two templates drive nearly all of it: a depth-first walk that its callback
 * can stop by answering true, and a breadth-first walk that runs to the end. Finders and
 * collectors use the first; the Gob material operations use the second. Collectors append to the
 * caller's array without clearing it, so one array can gather from several trees. Where a material
 * is made for a part, the part takes its reference first and the creation reference is dropped
 * afterwards.
 */
#include "models/parttreewalks.h"

#include <cstdio>
#include <deque>

#include "models/gob.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"

namespace
{
// Pre-order over the tree; `fn` answers true to stop the walk, and the walk answers whether it stopped.
template <class Fn> bool WalkPreOrder(Part* part, Fn&& fn)
{
    // Covers empty child slots as well as an empty tree, since the loop below passes children on
    // unchecked.
    if (!part)
        return false;
    // While fn runs, the loops of the callers above are still inside their parts' child arrays, so
    // fn must not add or remove children there.
    if (fn(part))
        return true;
    for (Part* child : part->m_apChildren)
        if (WalkPreOrder(child, fn))
            return true;
    return false;
}

// Breadth first from the root (the root included), each part handled when taken from the queue.
template <class Fn> void WalkQueueOrder(Part* root, Fn&& fn)
{
    if (!root)
        return;
    std::deque<Part*> queue{root};
    while (!queue.empty())
    {
        // With children A and B under the root and C under A, the order is root, A, B, C; the
        // pre-order walk would give root, A, C, B.
        Part* part = queue.front();
        queue.pop_front();
        fn(part);
        for (Part* child : part->m_apChildren)
            if (child)
                queue.push_back(child);
    }
}

// The callback answers false even on a match, so the whole tree is visited and matches arrive in
// pre-order.
template <class T, class Query> void CollectByQuery(Part* root, EngineArray<T*>& out, Query query)
{
    WalkPreOrder(root,
                 [&](Part* part)
                 {
                     if (T* found = query(part))
                         out.Append(found);
                     return false;
                 });
}

bool HasNodeMaterial(const MeshPart& mesh)
{
    const MeshNode* node = mesh.GetMeshNode();
    return node && node->m_pMaterial;
}
} // namespace

// Case is ignored, and when several parts share a name the first in pre-order wins.
Part* FindPartByName(Part* root, const char* name)
{
    if (!name)
        return nullptr;
    Part* found = nullptr;
    WalkPreOrder(root,
                 [&](Part* part)
                 {
                     if (crt::stricmp(part->GetName(), name) != 0)
                         return false;
                     found = part;
                     return true;
                 });
    return found;
}

GobNodePart* FindFirstGobNodePart(Part* root)
{
    GobNodePart* found = nullptr;
    WalkPreOrder(root,
                 [&](Part* part)
                 {
                     // Overwriting found at each part is harmless: a match stops the walk at once,
                     // and without one the last value stored is null.
                     found = part->AsGobNodePart();
                     return found != nullptr;
                 });
    return found;
}

void Gob::ForEachPart(bool (*predicate)(Part*), EngineArray<Part*>& list) const
{
    // A null predicate accepts every part.
    CollectByQuery(m_pRootPart, list, [predicate](Part* part) { return !predicate || predicate(part) ? part : nullptr; });
}

void CollectLightParts(Part* root, EngineArray<LightPart*>& out)
{
    CollectByQuery(root, out, [](Part* part) { return part->AsLightPart(); });
}

void CollectClothParts(Part* root, EngineArray<ClothPart*>& out)
{
    CollectByQuery(root, out, [](Part* part) { return part->AsClothPart(); });
}

void CollectCollisionVolumes(Part* root, EngineArray<CdVolume*>& out)
{
    CollectByQuery(root, out, [](Part* part) { return part->AsCollisionVolume(); });
}

void CollectMeshParts(Part* root, EngineArray<MeshPart*>& out)
{
    CollectByQuery(root, out, [](Part* part) { return part->AsMeshPart(); });
}

// Without `all`, a bone directly under another dangly bone is left out, so only the head of each
// chain is listed. For dangly A, its dangly child B, a plain part C under B and dangly D under C,
// the result is A and D.
void CollectDanglyBones(Part* root, EngineArray<DanglyBonePart*>& out, bool all)
{
    CollectByQuery(root, out,
                   [all](Part* part) -> DanglyBonePart*
                   {
                       DanglyBonePart* bone = part->AsDanglyBonePart();
                       if (!bone || all)
                           return bone;
                       return part->m_pParent && part->m_pParent->AsDanglyBonePart() ? nullptr : bone;
                   });
}

// This changes the tree as well as reading it: a mesh still using its node's material gets a copy
// of its own, which later calls find and reuse. Meshes without a node material are passed over, as
// are those whose copy could not be made.
void CollectMeshMaterials(Part* root, EngineArray<Material*>& out)
{
    IModelMaterials& materials = ModelMaterials();
    WalkPreOrder(root,
                 [&](Part* part)
                 {
                     MeshPart* mesh = part->AsMeshPart();
                     if (!mesh || !HasNodeMaterial(*mesh))
                         return false;
                     if (!mesh->m_pOwnMaterial)
                     {
                         Material* copy = materials.CreateMaterialCopy(mesh->GetMeshNode()->m_pMaterial);
                         if (!copy)
                             return false;
                         // The part holds the only reference.
                         mesh->SetMaterial(copy);
                         // Must follow SetMaterial: dropped earlier, the copy would lose its
                         // creation reference before the part had taken one.
                         materials.DropMaterial(copy);
                     }
                     // Parts sharing one material, or a material already in the caller's array,
                     // give a single entry.
                     if (out.Find(mesh->m_pOwnMaterial) < 0)
                         out.Append(mesh->m_pOwnMaterial);
                     return false;
                 });
}

bool TreeHasTranslucentPart(Part* root)
{
    return WalkPreOrder(root,
                        [](Part* part)
                        {
                            MeshPart* mesh = part->AsMeshPart();
                            return mesh && mesh->IsTranslucent(nullptr, 0);
                        });
}

// Recurses by itself because a part without a gob must cut off its whole subtree, while a callback
// answering false in WalkPreOrder would still descend into the children.
bool TreeHasOwnedMesh(Part* root)
{
    if (!root || !root->m_pGob)
        return false;
    if (root->AsMeshPart())
        return true;
    for (Part* child : root->m_apChildren)
        if (TreeHasOwnedMesh(child))
            return true;
    return false;
}

void SetMeshFogFlag(Part* root, uint8_t value)
{
    WalkPreOrder(root,
                 [value](Part* part)
                 {
                     if (MeshPart* mesh = part->AsMeshPart())
                         mesh->m_bFog = value;
                     return false;
                 });
}

int32_t SetTextureDownsampleInTree(Part* root, int32_t value)
{
    IModelMaterials& materials = ModelMaterials();
    char line[32];
    // The longest text, for the lowest 32-bit value, takes 26 bytes with its terminator, so it
    // fits the buffer.
    std::snprintf(line, sizeof(line), "downsamplemax %d", int(value));
    int32_t changed = 0;
    WalkPreOrder(root,
                 [&](Part* part)
                 {
                     MeshPart* mesh = part->AsMeshPart();
                     Texture* base = mesh ? materials.GetBaseTexture(mesh->GetEffectiveMaterial()) : nullptr;
                     if (base)
                     {
                         materials.ApplyTextureInfoText(base, line);
                         // Counts mesh parts, not distinct textures: three meshes sharing one base
                         // texture add 3.
                         ++changed;
                     }
                     return false;
                 });
    return changed;
}

// ---- Gob operations over the walks ----------------------------------------------------------------------

bool Gob::GetGobNodePosition(Vector* out) const
{
    const Part* part = FindFirstGobNodePart(m_pRootPart);
    // On failure `out` keeps its old value.
    if (!part || !out)
        return false;
    *out = part->m_vPosition;
    return true;
}

bool Gob::GetGobNodeOrientation(Quaternion* out) const
{
    const Part* part = FindFirstGobNodePart(m_pRootPart);
    if (!part || !out)
        return false;
    *out = part->m_qOrientation;
    return true;
}

// The pointer returned leads into the part itself: writing through it turns the node, and it must
// not outlive the part.
Quaternion* Gob::ResetGobNodeTransform()
{
    Part* part = FindFirstGobNodePart(m_pRootPart);
    if (!part)
        return nullptr;
    part->m_vPosition = Vector{};
    part->m_qOrientation = Quaternion::Identity;
    return &part->m_qOrientation;
}

void Gob::SetMaterialColour(int32_t which, const Vector& colour)
{
    if (which != 0 && which != 1)
        return;
    // One set of lists serves every part of the walk, and its creation references are held until
    // the walk is over.
    OwnMaterialLists lists;
    WalkQueueOrder(m_pRootPart,
                   [&](Part* part)
                   {
                       if (which == 0)
                           part->SetAmbient(lists, colour);
                       else
                           part->SetDiffuse(lists, colour);
                   });
    // The parts hold the materials made; the lists' creation references go back.
    for (Material* made : lists.m_apCreated)
        ModelMaterials().DropMaterial(made);
}

// The selectors carry on from SetMaterialColour's 0 and 1; anything outside 2 to 4 is ignored.
void Gob::SetMaterialScalar(int32_t which, float value)
{
    if (which < 2 || which > 4)
        return;
    OwnMaterialLists lists;
    WalkQueueOrder(m_pRootPart,
                   [&](Part* part)
                   {
                       if (which == 2)
                           part->SetCubeMultiplier(lists, value);
                       else if (which == 3)
                           part->SetBumpCoordMultiplier(lists, value);
                       else
                           part->SetFalloff(lists, value);
                   });
    for (Material* made : lists.m_apCreated)
        ModelMaterials().DropMaterial(made);
}

// Pointers gathered earlier by CollectMeshMaterials must not be used after this.
void Gob::ReleaseOwnMaterials()
{
    // A part's own material is the gob's alone (made for it or loaded for it), so taking it off every part
    // frees it.
    WalkQueueOrder(m_pRootPart,
                   [](Part* part)
                   {
                       if (MeshPart* mesh = part->AsMeshPart(); mesh && mesh->m_pOwnMaterial)
                           mesh->SetMaterial(nullptr);
                   });
}
