/*
 * Builds the records of a model tree and decides what each one is. MakeNodeRecord maps an exact
 * kind to a structure, whose constructor fixes m_nRecordKind for good; the As functions check that
 * and the changeable m_nKind before they cast. A new structure therefore needs a case in
 * MakeNodeRecord and, if it derives from MeshNode or CdVolumeNode, an entry in RecordIsStructure.
 * Heads are told apart by their kind byte, and only models are counted.
 */
#include "models/modelrecords.h"

#include <algorithm>

namespace
{
// True when a record made as `recordKind` is (or derives from) the structure of `structureKind`.
bool RecordIsStructure(uint32_t recordKind, uint32_t structureKind)
{
    switch (structureKind)
    {
    case kNodeBase:
        return true;
    case kNodeMesh:
        return recordKind == kNodeMesh || recordKind == kNodeSkin || recordKind == kNodeAabb ||
               recordKind == kNodeWeaponTrail || recordKind == kNodeCloth;
    case kNodeCdVolume:
        // The bare pattern kNodeCdVolume is left out because MakeNodeRecord makes a plain
        // ModelNode for it, which must not be cast to CdVolumeNode.
        return recordKind == kNodeCdSphere || recordKind == kNodeCdSegment || recordKind == kNodeCdQuad;
    default:
        return recordKind == structureKind;
    }
}

template <class T> T* KindTest(ModelNode* node, uint32_t mask)
{
    // A quad volume (0x22001) passes the dangly-bone mask 0x20001 but fails the record test. A
    // node whose m_nKind is 0 fails every mask, since bit 0 is in all of them.
    if (!node || (node->m_nKind & mask) != mask || !RecordIsStructure(node->m_nRecordKind, mask))
        return nullptr;
    return static_cast<T*>(node);
}
} // namespace

// ---- Heads -----------------------------------------------------------------------------------------------

ModelBase::~ModelBase() = default;

int32_t ModelBase::AddRef(ModelBase* head)
{
    Model* model = AsModel(head);
    return model ? ++model->m_nRefCount : 0;
}

int32_t ModelBase::Release(ModelBase* head)
{
    Model* model = AsModel(head);
    if (!model)
        return 0;
    // A new model starts at 0, so its first holder must call AddRef before this. The count is
    // copied because the model may be gone after Destroy.
    const int32_t count = --model->m_nRefCount;
    if (count == 0)
        Destroy(model);
    return count;
}

Model::Model()
{
    static uint32_t s_nextSerial = 0;
    m_nKindByte = kHeadModel;
    // Incremented before use, so the first model gets 1.
    m_nSortSerial = ++s_nextSerial;
}

Model::~Model() = default;

Animation::Animation()
{
    m_nKindByte = kHeadAnimation;
}

Model* AsModel(ModelBase* head)
{
    // GetKind masks off the binary bit: a model head with byte 0x82 still compares as 2.
    return head && head->GetKind() == kHeadModel ? static_cast<Model*>(head) : nullptr;
}

const Model* AsModel(const ModelBase* head)
{
    // The cast selects the non-const overload; without it this function would call itself.
    return AsModel(const_cast<ModelBase*>(head));
}

Animation* AsAnimation(ModelBase* head)
{
    return head && head->GetKind() == kHeadAnimation ? static_cast<Animation*>(head) : nullptr;
}

// ---- Nodes -----------------------------------------------------------------------------------------------

ModelNode::~ModelNode()
{
    // Each child must be a separate heap object in one list only. Deleting a child does not remove
    // it from its parent's list.
    for (auto it = m_apChildren.rbegin(); it != m_apChildren.rend(); ++it)
        delete *it;
}

void InitNodeHead(ModelNode* node)
{
    node->m_nKind = kNodeBase;
    node->m_nNodeNumber = 0;
    node->m_nNameIndex = 0;
    node->m_pParent = nullptr;
    // Drops the pointers without deleting the children, so a caller that still owns them here must
    // have dealt with them first.
    node->m_apChildren.clear();
    node->m_vPosition = Vector{};
    node->m_qOrientation = Quaternion{};
    node->m_fScale = 1.0f;
    node->m_fMaxAnimDistance = kMaxAnimDistanceInherit;
}

EmitterNode::EmitterNode() : ModelNode(kNodeEmitter)
{
    // Parameters not set here keep the 0 of the array's initializer.
    m_afParams[kEmitPercentStart] = 255.0f;
    m_afParams[kEmitPercentMid] = 255.0f;
    m_afParams[kEmitPercentEnd] = 255.0f;
    m_afParams[kEmitBlurLength] = 1.0f;
    m_afParams[kEmitNumControlPts] = 1.0f;
}

bool IsAlwaysAnimated(const EmitterNode* node)
{
    return node && (node->m_nFlags & kEmitterAlwaysAnimates);
}

bool IsGobSorted(const EmitterNode* node)
{
    return node && (node->m_nFlags & kEmitterSortGob);
}

bool IsParticleSorted(const EmitterNode* node)
{
    return node && (node->m_nFlags & kEmitterSortParticle);
}

MeshNode::MeshNode(uint32_t kind) : ModelNode(kind)
{
    // The array has no initializer in the class, so its values would be indeterminate without this
    // fill.
    std::fill(std::begin(m_aComponentOffset), std::end(m_aComponentOffset), -1);
}

MeshNode::~MeshNode() = default;

int ControllerValuesPerKey(const NodeController& controller)
{
    static const int kColumns[] = {0, 1, 3, 4, 1, 2};
    const int code = controller.m_nType & 0x0F;
    // The low 4 bits can reach 15 but the table ends at 5.
    if (code >= int(std::size(kColumns)))
        return 0;
    // A Bezier key stores three sets of values: type 0x12 is a vector, so 3 x 3 = 9 floats, while
    // 0x02 takes 3.
    return kColumns[code] * (controller.IsBezier() ? 3 : 1);
}

std::unique_ptr<ModelNode> MakeNodeRecord(uint32_t exactKind)
{
    switch (exactKind)
    {
    case kNodeLight:
        return std::make_unique<LightNode>();
    case kNodeEmitter:
        return std::make_unique<EmitterNode>();
    case kNodeReference:
        return std::make_unique<ReferenceNode>();
    case kNodeMesh:
        return std::make_unique<MeshNode>();
    case kNodeSkin:
        return std::make_unique<SkinNode>();
    case kNodeAabb:
        return std::make_unique<AabbMeshNode>();
    case kNodeWeaponTrail:
        return std::make_unique<WeaponTrailNode>();
    case kNodeCloth:
        return std::make_unique<ClothNode>();
    case kNodeGob:
        return std::make_unique<GobNode>();
    case kNodeCdSphere:
        return std::make_unique<CdSphereNode>();
    case kNodeCdSegment:
        return std::make_unique<CdSegmentNode>();
    case kNodeCdQuad:
        return std::make_unique<CdQuadNode>();
    case kNodeDanglyBone:
        return std::make_unique<DanglyBoneNode>();
    case kNodeAnim:
        return std::make_unique<AnimNode>();
    default:
        // Cameras and triggers end up here; AsCamera can still find its record because the kind is
        // kept.
        return std::make_unique<ModelNode>(exactKind);
    }
}

MeshNode* AsMesh(ModelNode* node)
{
    return KindTest<MeshNode>(node, kNodeMesh);
}
SkinNode* AsSkin(ModelNode* node)
{
    return KindTest<SkinNode>(node, kNodeSkin);
}
AabbMeshNode* AsAabbMesh(ModelNode* node)
{
    return KindTest<AabbMeshNode>(node, kNodeAabb);
}
WeaponTrailNode* AsWeaponTrail(ModelNode* node)
{
    return KindTest<WeaponTrailNode>(node, kNodeWeaponTrail);
}
ClothNode* AsCloth(ModelNode* node)
{
    return KindTest<ClothNode>(node, kNodeCloth);
}
LightNode* AsLight(ModelNode* node)
{
    return KindTest<LightNode>(node, kNodeLight);
}
EmitterNode* AsEmitter(ModelNode* node)
{
    return KindTest<EmitterNode>(node, kNodeEmitter);
}
ModelNode* AsCamera(ModelNode* node)
{
    return KindTest<ModelNode>(node, kNodeCamera);
}
ReferenceNode* AsReference(ModelNode* node)
{
    return KindTest<ReferenceNode>(node, kNodeReference);
}
GobNode* AsGobNode(ModelNode* node)
{
    return KindTest<GobNode>(node, kNodeGob);
}
CdVolumeNode* AsCdVolume(ModelNode* node)
{
    return KindTest<CdVolumeNode>(node, kNodeCdVolume);
}
CdSphereNode* AsCdSphere(ModelNode* node)
{
    return KindTest<CdSphereNode>(node, kNodeCdSphere);
}
CdSegmentNode* AsCdSegment(ModelNode* node)
{
    return KindTest<CdSegmentNode>(node, kNodeCdSegment);
}
CdQuadNode* AsCdQuad(ModelNode* node)
{
    return KindTest<CdQuadNode>(node, kNodeCdQuad);
}
DanglyBoneNode* AsDanglyBone(ModelNode* node)
{
    return KindTest<DanglyBoneNode>(node, kNodeDanglyBone);
}
AnimNode* AsAnimNode(ModelNode* node)
{
    return KindTest<AnimNode>(node, kNodeAnim);
}

const char* GetNodeName(const ModelNode* node)
{
    if (!node || !node->m_pOwner)
        return "";
    const Model* model = AsModel(node->m_pOwner);
    if (!model)
    {
        // An animation has no name table of its own, so the lookup moves to its model's.
        if (Animation* animation = AsAnimation(node->m_pOwner))
            model = animation->m_pModel;
    }
    if (!model || node->m_nNameIndex < 0 || size_t(node->m_nNameIndex) >= model->m_aNames.size())
        return "";
    // The pointer belongs to the model's table and is valid only while that string stays
    // unchanged.
    return model->m_aNames[size_t(node->m_nNameIndex)].c_str();
}
