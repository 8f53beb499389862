// Parts: the per-instance tree a gob (models/gob.h) builds over a model's shared node records.
//
// A loaded model is a read-only tree of node records (models/modelrecords.h). Every gob that shows the
// model owns a tree of parts of the same shape: each part points at its node record and holds that node's
// per-instance state (local transform, parent and children, owning gob); the subclasses of
// models/partclasses.h add the per-kind state that animation controllers change. Nothing is ever written
// through a part into its node.
//
// Parts are made only by the factory CreatePartForNode (or the constructors it calls) and live in exactly
// one tree; deleting a part deletes its subtree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/vectormath.h"

class Gob;
class Material;
class SceneQuery;
struct ModelNode;
// The record the shadow walk hands each part and its children (the mesh forms never write it).
struct ShadowVolumeRecord
{
    int32_t words[4] = {};
};

class Part;
class LightPart;
class CameraPart;
class MeshPart;
class WeaponTrailPart;
class EmitterPart;
class ReferencePart;
class AabbPart;
class ClothPart;
class SkinPart;
class TriggerMesh;
class GobNodePart;
class DanglyBonePart;
class CdVolume;
class CdSphere;
class CdCapsule;
class CdLozenge;

// The materials a gob made for its parts and the node materials they were copied from, index for index:
// parts whose nodes share a material id share one made material.
struct OwnMaterialLists
{
    std::vector<Material*> m_apCreated;
    std::vector<Material*> m_apSource;
};

// The public face of a part.
class IPart
{
public:
    virtual ~IPart() = default;

    // The node's name in its model's name table; "" for a node of an animation or without a model.
    virtual const char* GetName() const = 0;
    // Takes a world point and orientation into this part's frame (see Part).
    virtual void WorldToLocal(Vector* point, Quaternion* orientation) const = 0;
    virtual void GetWorldTransform(Vector* position, Quaternion* orientation) const = 0;
    virtual Part* const* GetChildren() const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual Part* GetParent() const = 0;
    virtual Gob* GetGob() const = 0;

    // Per-instance materials (mesh parts only; the others answer false or do nothing).
    virtual bool MakeOwnMaterial(OwnMaterialLists& lists) = 0;
    virtual bool SetMaterial(Material* material) = 0;
    virtual void SetDiffuse(OwnMaterialLists& lists, const Vector& colour) = 0;
    virtual void SetAmbient(OwnMaterialLists& lists, const Vector& colour) = 0;
    virtual void SetFalloff(OwnMaterialLists& lists, float value) = 0;
    virtual void SetCubeMultiplier(OwnMaterialLists& lists, float value) = 0;
    virtual void SetBumpCoordMultiplier(OwnMaterialLists& lists, float value) = 0;
};

class Part : public IPart
{
public:
    // Made over a node record, which is not owned: the model outlives every part made from it.
    explicit Part(ModelNode* node);
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    // Deletes the children in index order (null entries skipped); the node is left alone.
    ~Part() override;

    const char* GetName() const override;
    // The parent chain first; at the root the gob's inverse transform. The division by the pending scale
    // comes after the subtraction of the position, so with scales other than 1 this is no exact inverse of
    // GetWorldTransform: animation code relies on that result as it is.
    void WorldToLocal(Vector* point, Quaternion* orientation) const override;
    // The local transform without a gob; else composed up the parent chain (gob-node parts contribute
    // nothing) and through the gob's position, orientation and scale.
    void GetWorldTransform(Vector* position, Quaternion* orientation) const override;
    Part* const* GetChildren() const override { return m_apChildren.data(); }
    int32_t GetChildCount() const override { return int32_t(m_apChildren.size()); }
    Part* GetParent() const override { return m_pParent; }
    Gob* GetGob() const override { return m_pGob; }

    bool MakeOwnMaterial(OwnMaterialLists&) override { return false; }
    bool SetMaterial(Material*) override { return false; }
    void SetDiffuse(OwnMaterialLists&, const Vector&) override {}
    void SetAmbient(OwnMaterialLists&, const Vector&) override {}
    void SetFalloff(OwnMaterialLists&, float) override {}
    void SetCubeMultiplier(OwnMaterialLists&, float) override {}
    void SetBumpCoordMultiplier(OwnMaterialLists&, float) override {}

    // Called for every part of a tree once the whole tree belongs to a gob.
    virtual void OnAttachToGob() {}
    virtual void Reset() {}

    // Type queries: the class named answers itself, every other class null.
    virtual LightPart* AsLightPart() { return nullptr; }
    virtual CameraPart* AsCameraPart() { return nullptr; }
    // Every mesh class answers this one.
    virtual MeshPart* AsMeshPart() { return nullptr; }
    virtual WeaponTrailPart* AsWeaponTrailPart() { return nullptr; }
    virtual EmitterPart* AsEmitterPart() { return nullptr; }
    virtual ReferencePart* AsReferencePart() { return nullptr; }
    virtual AabbPart* AsAabbPart() { return nullptr; }
    virtual ClothPart* AsClothPart() { return nullptr; }
    virtual SkinPart* AsSkinPart() { return nullptr; }
    virtual TriggerMesh* AsTriggerMesh() { return nullptr; }
    virtual GobNodePart* AsGobNodePart() { return nullptr; }
    virtual DanglyBonePart* AsDanglyBonePart() { return nullptr; }
    // All three volume kinds answer this one.
    virtual CdVolume* AsCdVolume() { return nullptr; }
    virtual CdSphere* AsCdSphere() { return nullptr; }
    virtual CdCapsule* AsCdCapsule() { return nullptr; }
    virtual CdLozenge* AsCdLozenge() { return nullptr; }
    const CdVolume* AsCdVolume() const { return const_cast<Part*>(this)->AsCdVolume(); }
    const CdSphere* AsCdSphere() const { return const_cast<Part*>(this)->AsCdSphere(); }
    const CdCapsule* AsCdCapsule() const { return const_cast<Part*>(this)->AsCdCapsule(); }
    const CdLozenge* AsCdLozenge() const { return const_cast<Part*>(this)->AsCdLozenge(); }
    // The same queries under the names the model loader's code uses.
    CdVolume* AsCollisionVolume() { return AsCdVolume(); }
    CdSphere* AsSphereVolume() { return AsCdSphere(); }
    CdCapsule* AsSegmentVolume() { return AsCdCapsule(); }
    CdLozenge* AsQuadVolume() { return AsCdLozenge(); }

    // Render operations, driven by the gob's draw walk (models/partrender.cpp).
    virtual bool IsVisible() { return false; }
    virtual void RenderShadowVolume(const Vector& /*light*/, float /*value*/, ShadowVolumeRecord* /*out*/,
                                    int /*flag*/)
    {
    }
    // Multiplies the local transform onto the current matrix: position and orientation (not for gob-node
    // parts), then the scale when it is not 1.
    virtual void ApplyTransform();
    virtual void BeginRender() {}
    virtual void EndRender() {}
    virtual void Render(bool /*setupOnly*/) {}
    virtual void AdvanceTrail(float /*dt*/) {}

    // Runs once a new tree is built; the base passes it on to the children.
    virtual void Prepare(Part* root);
    // The sphere around this subtree's geometry: the base merges its children's spheres; false when
    // there is none.
    virtual bool GetBoundingSphere(Vector* centre, float* radius);
    // What the part adds to its gob's bounds: 2 a box (a min, b max), 3 a sphere (a centre, radius), 0
    // nothing.
    virtual int GetBoundsShape(Vector* a, Vector* b, float* radius, int flag);
    // True when GetBoundsShape answers in world space rather than in the part's frame.
    virtual bool HasWorldSpaceBounds() const { return false; }
    // Takes the local transform (and, in subclasses, the per-instance parameters) from the node.
    virtual void CopyFromNode();
    // Grows the box [min, max] (in the gob's frame) by the mesh vertices of this subtree, visited through
    // the faces, scaled by `scale` times the scales of the parts on the way down.
    void GrowBounds(Vector* min, Vector* max, float scale);

    // Segment queries (models/gob_segment.cpp). p0 and p1 are in the parent's frame, `scale` is the product
    // of the scales above: the part that owns the nearest hit in this subtree (itself or a descendant), its
    // point in the parent's frame into *out and the query; null when nothing is hit. A null query stands
    // for a default one.
    Part* IntersectSegment(Vector p0, Vector p1, Vector* out, SceneQuery* query, float scale);
    // The part's own geometry, p0 and *p1 in its frame: 0 for no hit, else *p1 has moved to the hit.
    virtual int HitTestGeometry(const Vector& /*p0*/, Vector* /*p1*/, Vector* /*out*/, SceneQuery* /*query*/,
                                float /*scale*/)
    {
        return 0;
    }

    // Appends a child and makes this part its parent.
    void AppendChild(Part* child);
    // Removes a child (the array shrinks by one) and clears its parent; false when it is no child.
    bool RemoveChild(Part* child);

    ModelNode* m_pNode;
    Vector m_vPosition;
    Quaternion m_qOrientation;
    float m_fScale = 1.0f;
    // Set when this part or a part below it has geometry; bounds walks skip subtrees without.
    uint8_t m_bHasGeometryBelow = 0;
    // Owned; exactly as long as the node's child list, entries may be null.
    std::vector<Part*> m_apChildren;
    Part* m_pParent = nullptr;
    Gob* m_pGob = nullptr;
    // 0..2: while not 0 the gob's animation leaves the local transform alone.
    int32_t m_nAnimLock = 0;
    // The part of the same node number and name in the gob's pose entry, or null.
    Part* m_pLinkedPart = nullptr;

    // Live parts and live mesh parts, for leak checks.
    static int32_t s_nLiveParts;
    static int32_t s_nLiveMeshParts;
};

// The part of the class the node's exact kind calls for, over that node, with the node's values copied;
// no parent, no children, no gob. Null for a null node and for kinds that have no part (trigger 0x401,
// the bare volume pattern 0x2001 and every value not listed).
Part* CreatePartForNode(ModelNode* node);

// Sets m_bHasGeometryBelow over the subtree: on a part that is a mesh or an emitter or has such a part
// below it. Answers the root's flag.
bool UpdateGeometryBelow(Part* part);

// Appends the part and then each child's subtree in child order; null entries are skipped.
void CollectPartsPreOrder(Part* part, std::vector<Part*>& out);
// Applies `fn` to every part below `part` (not to the part itself) in descendant stack order: when a part
// is taken from the stack, each of its children in order is visited and pushed, and the last pushed is
// taken next. Reference parts are instanced in this order.
template <typename Fn>
void ForEachDescendant(Part* part, Fn fn)
{
    std::vector<Part*> stack;
    stack.reserve(8);
    stack.push_back(part);
    while (!stack.empty())
    {
        Part* next = stack.back();
        stack.pop_back();
        for (Part* child : next->m_apChildren)
        {
            if (child)
            {
                fn(child);
                stack.push_back(child);
            }
        }
    }
}
