/*
 * Turns a loaded model into a gob: parts are built to mirror the model's nodes, prepared,
 * attached, and then wired to each other by name. CreateModelGob drives the whole run and
 * InitGobFromPartTrees does the wiring. Order matters: attaching the main tree fills the cloth,
 * bone and volume lists that the later steps read. The zero-length update comes before the cloth
 * is placed, so the vertices start from posed transforms.
 */
#include "models/gobbuilder.h"

#include <algorithm>
#include <cstring>

#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"

namespace
{

// `ancestors` holds just the path from the root to this node. A node reached through two separate
// branches is therefore built twice, while a node met below itself gives a null child at that spot
// and the rest of the tree goes on building. A node without a part drops its whole subtree.
Part* BuildSubtree(ModelNode* node, std::vector<const ModelNode*>& ancestors)
{
    if (std::find(ancestors.begin(), ancestors.end(), node) != ancestors.end())
        return nullptr;
    Part* part = CreatePartForNode(node);
    if (!part)
        return nullptr;
    ancestors.push_back(node);
    part->m_apChildren.assign(node->m_apChildren.size(), nullptr);
    for (size_t i = 0; i < node->m_apChildren.size(); ++i)
    {
        Part* child = BuildSubtree(node->m_apChildren[i], ancestors);
        part->m_apChildren[i] = child;
        if (child)
            child->m_pParent = part;
    }
    // Popped before returning, so that the next sibling does not take this node for an ancestor.
    ancestors.pop_back();
    return part;
}

// The part of that name in the main tree, when it is a collision volume.
CdVolume* FindVolume(Gob* gob, const std::string& name)
{
    Part* part = gob->FindPartByName(name.c_str());
    return part ? part->AsCdVolume() : nullptr;
}

bool IsDanglyBone(const Part* part)
{
    return part && const_cast<Part*>(part)->AsDanglyBonePart();
}

} // namespace

Part* BuildPartTree(ModelNode* node)
{
    if (!node)
        return nullptr;
    std::vector<const ModelNode*> ancestors;
    return BuildSubtree(node, ancestors);
}

Part* BuildPartTreeAndPrepare(ModelNode* node)
{
    Part* root = BuildPartTree(node);
    if (root)
        root->Prepare(root);
    return root;
}

void AttachPartTree(Part* root, Gob* gob, bool main)
{
    if (!root)
        return;
    std::vector<Part*> parts;
    CollectPartsPreOrder(root, parts);
    // Every part gets its gob before the first OnAttachToGob runs, so a hook that looks at other
    // parts of the tree finds their m_pGob set.
    for (Part* part : parts)
        part->m_pGob = gob;
    for (Part* part : parts)
        part->OnAttachToGob();
    if (main)
    {
        for (Part* part : parts)
        {
            if (WeaponTrailPart* trail = part->AsWeaponTrailPart())
                gob->m_apTrailParts.push_back(trail);
            if (ClothPart* cloth = part->AsClothPart())
                gob->m_apClothParts.push_back(cloth);
            // A chain is listed by its top bone: three dangly bones in a row give one entry, as
            // the lower two have a bone for a parent.
            DanglyBonePart* bone = part->AsDanglyBonePart();
            if (bone && !IsDanglyBone(part->m_pParent))
                gob->m_apDanglyRoots.push_back(bone);
            if (CdVolume* volume = part->AsCdVolume())
                gob->m_apVolumeParts.push_back(volume);
        }
        gob->m_apTrailParts.shrink_to_fit();
    }
    InstanceReferences(gob, root);
    gob->Notify(kGobEventTreeAttached, nullptr);
}

void InitGobFromPartTrees(Gob* gob)
{
    AttachPartTree(gob->m_pRootPart, gob, true);
    for (Part* further : gob->m_apFurtherRoots)
        AttachPartTree(further, gob, false);

    std::vector<Part*> parts;
    CollectPartsPreOrder(gob->m_pRootPart, parts);
    gob->m_pFirstGobNodePart = nullptr;
    for (Part* part : parts)
    {
        // Stops at the first match in pre-order. Each miss stores null again, so the field ends
        // null when no part matches.
        if ((gob->m_pFirstGobNodePart = part->AsGobNodePart()) != nullptr)
            break;
    }
    if (gob->m_pModel)
        gob->m_nDisplayMode = int16_t(gob->m_pModel->m_nDisplayMode);
    if (gob->m_apVolumeParts.empty())
        gob->ClearFlags(kGobHasVolumes);
    else
        gob->SetFlags(kGobHasVolumes);

    // Cloth and dangly bones name the volumes they collide with; names the tree lacks are skipped for
    // cloth and kept as null entries for bones and attachments.
    for (ClothPart* cloth : gob->m_apClothParts)
    {
        const ClothNode* node = AsCloth(cloth->m_pNode);
        for (const std::string& name : node->m_aCollisionVolumes)
        {
            if (CdVolume* volume = FindVolume(gob, name))
                cloth->m_apCollisionParts.push_back(volume);
        }
        for (const ClothAttachment& attachment : node->m_aAttachments)
        {
            ClothAttachmentEntry entry;
            entry.m_nVertex = attachment.m_nVertex;
            std::memcpy(entry.m_afValues, attachment.m_afValues, sizeof(entry.m_afValues));
            // Any kind of part will do here, whereas the collision lists take volumes alone.
            entry.m_pPart = gob->FindPartByName(attachment.m_szName);
            cloth->m_aAttachments.push_back(entry);
        }
    }
    bool drawable = false;
    for (Part* part : parts)
    {
        if (DanglyBonePart* bone = part->AsDanglyBonePart())
        {
            // One entry is added per name, found or not, so entries stay in step with the node's
            // name list.
            for (const std::string& name : AsDanglyBone(bone->m_pNode)->m_aCollisionVolumes)
                bone->m_apCollisionParts.push_back(FindVolume(gob, name));
        }
        drawable = drawable || (part->AsMeshPart() && part->m_pGob == gob);
    }

    if (drawable)
        gob->SetFlags(kGobHasDrawable);
    else
        gob->ClearFlags(kGobHasDrawable);
    UpdateGeometryBelow(gob->m_pRootPart);

    Vector min;
    Vector max;
    gob->GetWorldBounds(&min, &max);
    gob->m_vBoundsMin = gob->m_vLocalMin;
    gob->m_vBoundsMax = gob->m_vLocalMax;
    gob->SetFlags(kGobTreeChanged);

    const Vector at = gob->GetPosition();
    gob->MoveTo(at.x, at.y, at.z);
    // A first update of no time: the lights take their world positions and the tree its first pose.
    gob->Update(0.0f);
    for (ClothPart* cloth : gob->m_apClothParts)
    {
        Vector p;
        Quaternion q;
        // The qualified call takes Part's own transform, whatever ClothPart may override.
        cloth->Part::GetWorldTransform(&p, &q);
        cloth->PlaceVertices(p, q);
    }
    gob->ResetDanglyBones();
}

Gob* CreateModelGob(const char* fileName, const char* gobName, FILE* modelFile, FILE* vertexFile,
                    FILE* materialFile)
{
    // With an open model stream, fileName is not used at all.
    Model* model = modelFile ? LoadModelFromFiles(modelFile, vertexFile, materialFile) : LoadModel(fileName);
    if (!model)
        return nullptr;
    Gob* gob = new Gob(gobName && gobName[0] ? gobName : model->m_szName);
    gob->m_pModel = model;
    ModelBase::AddRef(model);
    if (model->m_pRoot)
        gob->m_pRootPart = BuildPartTreeAndPrepare(model->m_pRoot.get());
    InitGobFromPartTrees(gob);
    return gob;
}
