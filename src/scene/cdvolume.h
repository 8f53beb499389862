// Collision volumes: spheres, capsules and lozenges in a model's part tree.
//
// Fighters' bodies, weapons and projectiles are tested against each other with these simple shapes: a
// sphere (point A), a capsule (segment A-B) and a lozenge (the parallelogram A, B, C, A - B + C), each
// inflated by radii given per test or taken from the node. Every frame a volume moves its shape into world
// space (UpdateWorld) and records how far it moved. Sweeps report a contact point on each inflated surface;
// point and segment tests report surface points 0.1 % beyond the inflated surface. All tests compare
// squared distances; square roots are taken only to normalise directions and for DistanceToSurface.
#pragma once

#include <cstdint>

#include "base/polygonqueries.h"
#include "base/vectormath.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"

class CdVolume : public CollisionVolumePart
{
public:
    // Over a sphere, segment or quad volume node; the shape starts as the node's, times the gob's scale.
    explicit CdVolume(ModelNode* node);

    // The node's shape in the part's frame, times the scale.
    void SetupFromNode();
    Vector GetCentre() const;
    const Vector& GetMotion() const { return m_vMotion; }
    const Vector& GetPoint() const { return m_vPoint; }
    const Vector& GetContact() const { return m_vContact; }
    // The capsule's point B or the lozenge's four corners; the lozenge's unit normal.
    const Vector* GetPoints() const { return IsLozenge() ? m_aCorners.c : &m_vPointB; }
    const Vector& GetQuadNormal() const { return m_vNormal; }
    const Quad& GetQuad() const { return m_aCorners; }
    // The axis box of the shape's points, grown by the margin.
    void GetBounds(Vector* outMin, Vector* outMax, float margin) const;

    // The shape inflated by radius A (with the flag) or B, times the scale: the point just beyond the
    // surface nearest the segment, when the segment comes within it.
    bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const;
    // A point inside the shape inflated by radius B moves to just beyond its surface.
    bool PushOutPoint(const Vector& point, Vector* out) const;
    bool IsNear(const Vector& point, float extra, float radius) const;
    // Squared distance from the point to the (uninflated) shape.
    float DistanceSquared(const Vector& point) const
    {
        Vector closest;
        return PointDistanceSquared(point, &closest);
    }
    bool IsNearOwnRadius(const Vector& point, float extra) const { return IsNear(point, extra, GetScaledRadius()); }
    float DistanceToSurface(const Vector& point, float radius) const;
    void GetSurfaceNormal(Vector* out, const Vector& point) const;
    // Moves the shape to the part's world transform and records the move of its centre.
    void UpdateWorld();

    float GetScaledRadius() const;
    float GetScaledRadiusB() const;
    // 0 to 3 become the mark (true); anything else is refused.
    bool SetSweepMode(int32_t mode);
    // 1 marks tested, 2 touched; the two together make 3.
    bool AddSweepMode(int32_t mode);
    uint8_t GetMark() const { return m_nMark; }
    // 1 when the two shapes, each inflated by its radius, touch; both contacts are then set. Two lozenges
    // are never tested.
    int Sweep(CdVolume* other, float radiusThis, float radiusOther);

    bool IsSphere() const { return m_pNode->m_nKind == kNodeCdSphere; }
    bool IsCapsule() const { return m_pNode->m_nKind == kNodeCdSegment; }
    bool IsLozenge() const { return m_pNode->m_nKind == kNodeCdQuad; }

private:
    float Scale() const;
    // Squared distance from the point to the shape and the shape's nearest point.
    float PointDistanceSquared(const Vector& point, Vector* outClosest) const;
    void LocalShape(Vector* a, Vector* b, Vector* c) const;

    Vector m_vPoint;
    Vector m_vMotion;
    uint8_t m_nMark = 0;
    Vector m_vContact;
    Vector m_vPointB;
    Quad m_aCorners;
    Vector m_vNormal;
};

// The volume part of a collision node (the part factory's).
CdVolume* CreateCdVolume(ModelNode* node);
