/*
 * Tears down model and animation heads, hands vertex buffers to cloth nodes and builds empty
 * models in code. ModelBase::Destroy picks one of two paths. A head from binary first frees the
 * textures and buffers its model has listed, then runs its destroy routine and closes its file. A
 * head made by code runs the routine, destroys its node records and then frees its members.
 * Teardown can reach the same node more than once, so pointers and handles are reset as soon as
 * they are given back.
 */
#include "models/modelrelease.h"

#include <cstring>

#include "models/enginefile.h"
#include "models/modellist.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "render/bufferpool.h"
#include "render/d3drender_buffers.h"

namespace
{
void ReleaseFlareTextures(LightNode* light)
{
    // Each slot is bound by reference, so the null lands in the light itself. A light listed in
    // m_aLights is reached again through the node tree, and the cleared slot keeps its texture
    // from being given back twice.
    for (Texture*& texture : light->m_apFlareTextures)
    {
        ModelMaterials().ReleaseTexture(texture);
        texture = nullptr;
    }
}

void ReleaseChildrenResources(ModelNode* node)
{
    for (auto it = node->m_apChildren.rbegin(); it != node->m_apChildren.rend(); ++it)
        ReleaseNodeResources(*it);
}
} // namespace

// Handles the node's own resources first and then descends. The kind word is left as it was;
// DestroyNodeRecord zeroes it after this returns.
void ReleaseNodeResources(ModelNode* node)
{
    if (!node)
        return;
    switch (node->m_nKind)
    {
    case kNodeLight:
        ReleaseFlareTextures(static_cast<LightNode*>(node));
        break;
    case kNodeMesh:
    case kNodeSkin:
    case kNodeAabb:
    case kNodeWeaponTrail:
    case kNodeCloth:
    {
        auto* mesh = static_cast<MeshNode*>(node);
        mesh->m_pStreamTable.reset();
        ModelMaterials().ReleaseMaterial(mesh->m_pMaterial);
        mesh->m_pMaterial = nullptr;
        break;
    }
    case kNodeBase:
    case kNodeEmitter:
    case kNodeCamera:
    case kNodeReference:
    case kNodeTrigger:
    case kNodeGob:
    case kNodeCdVolume:
    case kNodeCdSphere:
    case kNodeCdSegment:
    case kNodeCdQuad:
    case kNodeAnim:
    // The nodes below a dangly bone hold materials and textures too: the walk goes on below it.
    case kNodeDanglyBone:
        break;
    default:
        // A released node (kind 0) or a kind without records of its own: nothing below is visited.
        return;
    }
    ReleaseChildrenResources(node);
}

// Takes ownership of the node, which must come from new and must no longer be held by a smart
// pointer.
void DestroyNodeRecord(ModelNode* node)
{
    if (!node)
        return;
    MeshNode* mesh = AsMesh(node);
    // The index buffer is freed only for meshes that are none of these three kinds; their
    // materials are still given back by ReleaseNodeResources below.
    if (mesh && !AsAabbMesh(node) && !AsSkin(node) && !AsWeaponTrail(node))
    {
        D3DRender::FreeBuffer(mesh->m_hIndexBuffer);
        mesh->m_hIndexBuffer = -1;
        ModelMaterials().ReleaseMaterial(mesh->m_pMaterial);
        mesh->m_pMaterial = nullptr;
    }
    // A node already marked 0 skips the release, but its children and the record itself are still
    // destroyed.
    if (node->m_nKind != 0)
    {
        // This covers the whole subtree yet leaves the kinds below unchanged, so each child that
        // still has a kind is walked again when its own record is destroyed.
        ReleaseNodeResources(node);
        node->m_nKind = 0;
    }
    for (auto it = node->m_apChildren.rbegin(); it != node->m_apChildren.rend(); ++it)
        DestroyNodeRecord(*it);
    // The children are deleted by now, so the dangling pointers go before the node's destructor
    // runs.
    node->m_apChildren.clear();
    delete node;
}

void AddBufferHandleToOwner(ModelNode* node, int32_t handle)
{
    // Without a node, or with an owner that is not a Model, the handle is recorded nowhere and
    // remains the caller's concern.
    if (Model* model = node ? AsModel(node->m_pOwner) : nullptr)
        Model::AddBufferHandle(model, handle);
}

void AddLightToOwner(LightNode* light)
{
    if (Model* model = light ? AsModel(light->m_pOwner) : nullptr)
        model->m_aLights.push_back(light);
}

void Model::AddBufferHandle(Model* model, int32_t handle)
{
    model->m_aBuffers.push_back(handle);
}

// Drops both lists without releasing what they refer to. FreeMembers relies on that: the node
// records are already destroyed by then, so the light pointers must not be followed.
void Model::ForgetArrays(Model* model)
{
    std::vector<LightNode*>().swap(model->m_aLights);
    std::vector<int32_t>().swap(model->m_aBuffers);
}

// Must run while the node tree is alive, because m_aLights holds plain pointers to its nodes.
// Swapping with an empty vector also gives back the storage, which clear() would keep.
void Model::ReleaseDeviceResources(Model* model)
{
    for (LightNode* light : model->m_aLights)
        ReleaseFlareTextures(light);
    std::vector<LightNode*>().swap(model->m_aLights);
    for (int32_t& handle : model->m_aBuffers)
    {
        D3DRender::FreeBuffer(handle);
        handle = -1;
    }
    std::vector<int32_t>().swap(model->m_aBuffers);
}

void DestroyModelRoutine(ModelBase* head)
{
    Model* model = AsModel(head);
    if (!model)
        return;
    // The model leaves the list before anything is taken apart, so a search of the list cannot
    // find it half destroyed.
    RemoveModelFromList(model);
    if (Model* super = model->m_pSuperModel)
    {
        // The link is cleared before the release, so this model no longer points at a supermodel
        // that the call may destroy.
        model->m_pSuperModel = nullptr;
        ModelBase::Release(super);
    }
    for (auto it = model->m_aAnimations.rbegin(); it != model->m_aAnimations.rend(); ++it)
    {
        if ((*it)->m_pfnDestroy)
            (*it)->m_pfnDestroy(it->get());
    }
    model->m_pStreamBuffers.clear();
    ReleaseNodeResources(model->m_pRoot.get());
}

void DestroyPlainHeadRoutine(ModelBase* head)
{
    if (head && head->m_pRoot)
        ReleaseNodeResources(head->m_pRoot.get());
}

void ModelBase::Destroy(ModelBase* head)
{
    if (!head)
        return;
    if (head->IsFromBinary())
    {
        // The model pointer is fetched once, up front, and stays valid until the delete because
        // the destroy routine does not delete the head.
        Model* model = AsModel(head);
        if (model)
            Model::ReleaseDeviceResources(model);
        if (head->m_pfnDestroy)
            head->m_pfnDestroy(head);
        if (model)
        {
            EngineFileClose(model->m_pMdxFile, 0);
            model->m_pMdxFile = nullptr;
        }
        delete head;
        return;
    }
    // For a head made by code, a kind byte of 0 means there is nothing to do, and the head is not
    // deleted either.
    if (head->m_nKindByte == 0)
        return;
    if (head->m_pfnDestroy)
        head->m_pfnDestroy(head);
    // DestroyNodeRecord deletes the root itself, so the smart pointer has to let go of it first or
    // the root would be deleted twice.
    DestroyNodeRecord(head->m_pRoot.release());
    if (Model* model = AsModel(head))
        FreeMembers(model);
    delete head;
}

void ModelBase::FreeMembers(Model* model)
{
    if (model->m_nKindByte != 0)
    {
        // Zeroed before the members go, so a second call skips this block and only empties the
        // containers again.
        model->m_nKindByte = 0;
        while (!model->m_aAnimations.empty())
        {
            // Ownership moves to Destroy, which works on a raw pointer; the emptied slot is then
            // popped, and that is what ends the loop.
            ModelBase::Destroy(model->m_aAnimations.back().release());
            model->m_aAnimations.pop_back();
        }
        // The placeholder buffer of a model made by code is its own; nothing else frees it.
        D3DRender::FreeBuffer(model->m_hVertexBuffer);
        model->m_hVertexBuffer = -1;
        model->m_aNames.clear();
        model->m_aSnaps.clear();
    }
    std::vector<TransitionSnap>().swap(model->m_aSnaps);
    std::vector<std::string>().swap(model->m_aNames);
    model->m_aAnimations.clear();
    Model::ForgetArrays(model);
}

Model* CreateModel(const char* name)
{
    auto* model = new Model;
    if (name)
    {
        std::strncpy(model->m_szName, name, sizeof(model->m_szName) - 1);
        // strncpy adds no terminator when the name fills the whole count, so the last byte is set
        // by hand. Longer names are cut; a null name leaves the default.
        model->m_szName[sizeof(model->m_szName) - 1] = '\0';
    }
    model->m_pfnDestroy = DestroyModelRoutine;
    D3DRender::AllocBuffer(false, 1, 0, 0, &model->m_hVertexBuffer);
    AddModelToList(model);
    return model;
}

// The first call hands out the node's range in the shared buffer; later calls make a private copy.
// With offset 4096 and size 640, the first call returns the shared handle and offset 4096, the
// second a new 640-byte buffer and offset 0. A result of -1 means no buffer. A private buffer is
// not added to the model's list here.
int32_t ClothNode::TakeVertexBuffer(ClothNode* node, int32_t* outOffset)
{
    *outOffset = 0;
    const Model* model = AsModel(node->m_pOwner);
    const VertexStreamTable* table = node->m_pStreamTable.get();
    if (!model || !table || table->pool[0] < 0 || model->m_pStreamBuffers.empty())
        return -1;
    // The buffer that holds this node's stream 0 (its pool's), not simply the model's stream-0 buffer, which
    // is another pool's when the model also has software-skinned skins.
    const int32_t shared = model->m_pStreamBuffers[size_t(table->pool[0])];
    if (!node->m_bBufferTaken)
    {
        node->m_bBufferTaken = 1;
        *outOffset = table->offset[0];
        return shared;
    }
    const uint32_t bytes = uint32_t(table->size[0]);
    int32_t own = -1;
    if (D3DRender::AllocBuffer(false, bytes, kBufferUsageWriteOnly | kBufferUsageDynamic, 0, &own) == -1)
        return -1;
    const void* from = D3DRender::LockBuffer(shared, uint32_t(table->offset[0]), bytes, D3DLOCK_READONLY);
    void* to = D3DRender::LockBuffer(own, 0, 0, 0);
    if (from && to)
        std::memcpy(to, from, bytes);
    D3DRender::UnlockBuffer(shared);
    D3DRender::UnlockBuffer(own);
    return own;
}
