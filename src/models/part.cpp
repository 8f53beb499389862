/*
 * Implements the base behaviour of parts, the runtime tree nodes built from model nodes.
 * CreatePartForNode makes a single part of the class that fits the node's kind and copies the
 * node's transform into it; AppendChild and RemoveChild then shape the tree. A parent owns its
 * children and deletes them with itself. World transforms are not stored but worked out on request
 * by walking up the parents to the gob.
 */
#include "models/part.h"

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/cdvolume.h"
#include "render/d3drender.h"

int32_t Part::s_nLiveParts = 0;
int32_t Part::s_nLiveMeshParts = 0;

namespace
{

// p' = position + rotate(orientation, scale * p), the rotation skipped for w = +-1.
Vector Compose(const Vector& position, const Quaternion& orientation, float scale, const Vector& p)
{
    Vector rotated;
    Quaternion::Rotate(rotated, orientation, p * scale);
    return position + rotated;
}

Quaternion Conjugate(const Quaternion& q)
{
    // This equals the inverse only for a unit quaternion, so callers must pass normalized
    // orientations.
    return {q.w, -q.x, -q.y, -q.z};
}

} // namespace

Part::Part(ModelNode* node) : m_pNode(node)
{
    ++s_nLiveParts;
}

Part::~Part()
{
    // Children go with their parent, but a part deleted directly is not taken out of its own
    // parent's list here, so call RemoveChild first.
    for (Part* child : m_apChildren)
        delete child;
    --s_nLiveParts;
}

const char* Part::GetName() const
{
    // Only a model's nodes have names here: nodes of an animation answer "".
    if (!m_pNode || !AsModel(m_pNode->m_pOwner))
        return "";
    return GetNodeName(m_pNode);
}

void Part::GetWorldTransform(Vector* position, Quaternion* orientation) const
{
    // Without a gob the part's own values are returned as they are, and its parents are not
    // consulted.
    if (!m_pGob)
    {
        *position = m_vPosition;
        *orientation = m_qOrientation;
        return;
    }
    Vector p;
    Quaternion q;
    // Walks from this part up to the root, carrying the result into each parent's space. With no
    // rotation, a part at (0,0,2) below a root at (1,0,0) with scale 2 gives (0,0,2), then
    // (1,0,4); a gob at (10,0,0) with scale 1 makes it (11,0,4). A part's own scale therefore acts
    // on what lies below it, not on its own position.
    for (const Part* part = this; part; part = part->m_pParent)
    {
        if (IsGobNode(part->m_pNode))
            continue;
        p = Compose(part->m_vPosition, part->m_qOrientation, part->m_fScale, p);
        q = part->m_qOrientation * q;
    }
    *position = Compose(m_pGob->m_vPosition, m_pGob->m_qOrientation, m_pGob->m_fScale, p);
    *orientation = m_pGob->m_qOrientation * q;
}

void Part::WorldToLocal(Vector* point, Quaternion* orientation) const
{
    float pendingScale = 1.0f;
    if (m_pParent)
    {
        // The recursion reaches the root before any part applies its own step, so the gob is
        // handled first and this part last.
        m_pParent->WorldToLocal(point, orientation);
        pendingScale = m_pParent->m_fScale;
    }
    else if (m_pGob)
    {
        const Quaternion inverse = Conjugate(m_pGob->m_qOrientation);
        Quaternion::Rotate(*point, inverse, *point - m_pGob->m_vPosition);
        *orientation = inverse * *orientation;
        pendingScale = m_pGob->m_fScale;
    }
    const Quaternion inverse = Conjugate(m_qOrientation);
    *orientation = inverse * *orientation;
    Quaternion::Rotate(*point, inverse, *point - m_vPosition);
    *point = *point * (1.0f / pendingScale);
}

void Part::ApplyTransform()
{
    // A gob node's part leaves its position and orientation out, as GetWorldTransform does, but
    // its scale is still applied below.
    if (!AsGobNodePart())
        D3DRender::MultTransformLocal(m_qOrientation, m_vPosition);
    if (m_fScale != 1.0f)
        D3DRender::ScaleLocal(m_fScale, m_fScale, m_fScale);
}

void Part::Prepare(Part* root)
{
    for (Part* child : m_apChildren)
    {
        if (child)
            child->Prepare(root);
    }
}

// The base part has no shape: it answers 0 and leaves the output arguments untouched, so callers
// must check the result before reading them.
int Part::GetBoundsShape(Vector*, Vector*, float*, int)
{
    return 0;
}

// Needs a node. The values are copied, so moving the part later does not change the node.
void Part::CopyFromNode()
{
    m_vPosition = m_pNode->m_vPosition;
    m_qOrientation = m_pNode->m_qOrientation;
    m_fScale = m_pNode->m_fScale;
}

// Ownership passes to this part. The child must not be in another parent's list, or both parents
// would delete it.
void Part::AppendChild(Part* child)
{
    m_apChildren.push_back(child);
    child->m_pParent = this;
}

// Searches direct children only. On success the child is not deleted and belongs to the caller
// again; on false nothing has changed.
bool Part::RemoveChild(Part* child)
{
    for (auto it = m_apChildren.begin(); it != m_apChildren.end(); ++it)
    {
        if (*it == child)
        {
            m_apChildren.erase(it);
            m_apChildren.shrink_to_fit();
            child->m_pParent = nullptr;
            return true;
        }
    }
    return false;
}

// Makes a part for this node alone, not for its children, and the caller owns it. Kinds without a
// case, such as kNodeTrigger and kNodeCdVolume, give null.
Part* CreatePartForNode(ModelNode* node)
{
    if (!node)
        return nullptr;
    Part* part = nullptr;
    // The exact kind decides, not the kind tests: kinds that merely pass a test have no part.
    switch (node->m_nKind)
    {
    case kNodeBase:
    case kNodeAnim:
        part = new Part(node);
        break;
    case kNodeEmitter:
        // Its class comes from the node's update string; it copies the node's values itself.
        return CreateEmitterPart(node);
    case kNodeLight:
        part = new LightPart(node);
        break;
    case kNodeCamera:
        part = new CameraPart(node);
        break;
    case kNodeReference:
        part = new ReferencePart(node);
        break;
    case kNodeMesh:
        part = new MeshPart(node);
        break;
    case kNodeSkin:
        part = new SkinPart(node);
        break;
    case kNodeAabb:
        part = new AabbPart(node);
        break;
    case kNodeWeaponTrail:
        part = new WeaponTrailPart(node);
        break;
    case kNodeGob:
        part = new GobNodePart(node);
        break;
    case kNodeCloth:
        part = new ClothPart(node);
        break;
    case kNodeCdSphere:
        part = CreateCdSphere(node);
        break;
    case kNodeCdSegment:
        part = CreateCdCapsule(node);
        break;
    case kNodeCdQuad:
        part = CreateCdLozenge(node);
        break;
    case kNodeDanglyBone:
        part = new DanglyBonePart(node);
        break;
    default:
        return nullptr;
    }
    // Every case that breaks out of the switch must leave a real part in the variable, since it is
    // used here without a test.
    part->CopyFromNode();
    return part;
}

// Appends to the list without clearing it. A root A with children B and D, where B has a child C,
// yields A, B, C, D, so parents come before their children.
void CollectPartsPreOrder(Part* part, std::vector<Part*>& out)
{
    if (!part)
        return;
    out.push_back(part);
    for (Part* child : part->m_apChildren)
        CollectPartsPreOrder(child, out);
}

bool UpdateGeometryBelow(Part* part)
{
    if (!part)
        return false;
    bool below = part->AsMeshPart() || AsEmitter(part->m_pNode);
    // The call stands left of the || so that it runs for every child. The other way round, the
    // first hit would skip the remaining siblings and leave their flags stale.
    for (Part* child : part->m_apChildren)
        below = UpdateGeometryBelow(child) || below;
    part->m_bHasGeometryBelow = below ? 1 : 0;
    return below;
}
