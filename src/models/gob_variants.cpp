// Model variants: numbered parts of a model whose contents another model replaces (a different body, head or
// piece of clothing on the same skeleton).
#include "models/gob.h"

#include "models/modellist.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "models/parttreewalks.h"
#include "scene/cdvolume.h"

#include <algorithm>
#include <cstdio>

void Gob::GetPartSlotName(int32_t number, char (&out)[32])
{
    std::snprintf(out, sizeof(out), "partslot%d", number);
}

int32_t Gob::ReplaceParts(const EngineArray<int32_t>& parts, const EngineArray<const char*>& names)
{
    if (parts.count <= 0 || parts.count != names.count)
        return 0;
    bool replaced = false;
    bool failed = false;
    for (int32_t i = 0; i < parts.count; ++i)
    {
        char slotName[32];
        GetPartSlotName(parts.data[i], slotName);
        Part* slot = FindPartByName(slotName);
        if (slot == nullptr)
            continue;
        // The new model must load before the old contents go, so a bad name loses nothing.
        Model* model = LoadModel(names.data[i]);
        if (model == nullptr)
        {
            failed = true;
            continue;
        }
        ModelBase::AddRef(model);
        // Everything below the slot goes, with the models earlier replacements attached there and the
        // per-gob lists and scene entries of its parts.
        std::vector<Part*> gone;
        for (Part* child : slot->m_apChildren)
        {
            if (child != nullptr)
                CollectPartsPreOrder(child, gone);
        }
        const std::vector<Model*> released = ForgetParts(gone);
        while (!slot->m_apChildren.empty())
        {
            Part* child = slot->m_apChildren.back();
            slot->m_apChildren.pop_back();
            delete child;
        }
        // The parts read their nodes as they go: their models are let go after them.
        for (Model* each : released)
            ModelBase::Release(each);
        m_nFlags |= kGobTreeChanged | kGobBoundsStale;
        // AttachModel takes its own reference.
        const bool attached = AttachModel(names.data[i], slotName);
        ModelBase::Release(model);
        if (attached)
            replaced = true;
        else
            failed = true;
    }
    return replaced && !failed ? 1 : 0;
}

namespace
{
void CollectMeshParts(Gob& gob, std::vector<MeshPart*>& out)
{
    std::vector<Part*> parts;
    if (gob.m_pRootPart != nullptr)
        CollectPartsPreOrder(gob.m_pRootPart, parts);
    for (Part* part : parts)
    {
        if (MeshPart* mesh = part->AsMeshPart())
            out.push_back(mesh);
    }
}
} // namespace

int32_t Gob::SetBaseTexture(const char* name)
{
    std::vector<MeshPart*> meshes;
    CollectMeshParts(*this, meshes);
    OwnMaterialLists lists;
    for (MeshPart* mesh : meshes)
    {
        if (mesh->GetMeshNode()->m_pMaterial == nullptr)
            continue;
        // Parts drawing with the shared node material get a copy first, so the texture stays with this gob.
        if (mesh->m_pOwnMaterial == nullptr && !mesh->MakeOwnMaterial(lists))
            continue;
        // Parts that share a copy replace its texture once more, which changes nothing.
        ModelMaterials().ReplaceBaseTexture(mesh->m_pOwnMaterial, name);
    }
    // The parts hold their copies; the creation references go back.
    for (Material* made : lists.m_apCreated)
        ModelMaterials().DropMaterial(made);
    // The answer says nothing: callers that need to know whether a texture could land ask HasMeshMaterials.
    return 0;
}

bool Gob::HasMeshMaterials() const
{
    EngineArray<MeshPart*> meshes;
    ::CollectMeshParts(m_pRootPart, meshes);
    for (const MeshPart* mesh : meshes)
        if (mesh->GetMeshNode()->m_pMaterial != nullptr)
            return true;
    return false;
}

int32_t Gob::RestoreBaseTextures()
{
    std::vector<MeshPart*> meshes;
    CollectMeshParts(*this, meshes);
    for (MeshPart* mesh : meshes)
    {
        if (mesh->m_pOwnMaterial != nullptr)
            ModelMaterials().RestoreBaseTexture(mesh->m_pOwnMaterial, mesh->GetMeshNode()->m_pMaterial);
    }
    return 1;
}
