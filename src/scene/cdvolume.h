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
#include "models/part.h"

// The shared base of the three shapes: the world position of point A, the last move of the centre, the
// collision tree's mark and the contact of the last successful sweep.
class CdVolume : public Part
{
public:
    CdVolume* AsCdVolume() override { return this; }
    using Part::AsCdVolume;

    // The volume operations, in the order the shapes override them.
    // The node's shape in the part's frame, times the scale.
    virtual void SetupFromNode() = 0;
    virtual Vector GetCentre() const = 0;
    virtual const Vector& GetMotion() const { return m_vMotion; }
    // The axis box of the shape's points, grown by the margin.
    virtual void GetBounds(Vector* outMin, Vector* outMax, float margin) const = 0;
    // The shape inflated by radius A (with the flag) or B, times the scale: the point just beyond the
    // surface nearest the segment, when the segment comes within it.
    virtual bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const = 0;
    // A point inside the shape inflated by radius B moves to just beyond its surface.
    virtual bool PushOutPoint(const Vector& point, Vector* out) const;
    virtual bool IsNear(const Vector& point, float extra, float radius) const;
    virtual bool IsNearOwnRadius(const Vector& point, float extra) const
    {
        return IsNear(point, extra, GetScaledRadius());
    }
    virtual float DistanceToSurface(const Vector& point, float radius) const;
    virtual void GetSurfaceNormal(Vector* out, const Vector& point) const = 0;
    // Moves the shape to the part's world transform and records the move of its centre.
    virtual void UpdateWorld() = 0;

    const Vector& GetPoint() const { return m_vPoint; }
    const Vector& GetContact() const { return m_vContact; }
    // The capsule's point B or the lozenge's four corners (null for a sphere); the lozenge's unit normal
    // (null for the other shapes).
    const Vector* GetPoints() const;
    const Vector* GetQuadNormal() const;
    // Squared distance from the point to the (uninflated) shape.
    float DistanceSquared(const Vector& point) const
    {
        Vector closest;
        return ClosestPoint(point, &closest);
    }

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

    // A capsule over the node with its shape left at zero until its first world update: projectiles build
    // theirs along their flight and never take the node's local shape.
    static CdCapsule* CdVolumeSegment(ModelNode* node);

protected:
    explicit CdVolume(ModelNode* node) : Part(node) {}

    // Squared distance from the point to the shape and the shape's nearest point.
    virtual float ClosestPoint(const Vector& point, Vector* outClosest) const = 0;
    float Scale() const;
    // World position of a local point of the node: P + rotate(Q, local x scale).
    Vector ToWorld(const Vector& local, const Vector& position, const Quaternion& orientation) const;

    Vector m_vPoint;
    Vector m_vMotion;
    uint8_t m_nMark = 0;
    Vector m_vContact;
};

class CdSphere : public CdVolume
{
public:
    explicit CdSphere(ModelNode* node) : CdVolume(node) {}
    CdSphere* AsCdSphere() override { return this; }
    using Part::AsCdSphere;

    void SetupFromNode() override;
    Vector GetCentre() const override { return m_vPoint; }
    void GetBounds(Vector* outMin, Vector* outMax, float margin) const override;
    bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const override;
    void GetSurfaceNormal(Vector* out, const Vector& point) const override;
    void UpdateWorld() override;

protected:
    float ClosestPoint(const Vector& point, Vector* outClosest) const override;
};

class CdCapsule : public CdVolume
{
public:
    explicit CdCapsule(ModelNode* node) : CdVolume(node) {}
    CdCapsule* AsCdCapsule() override { return this; }
    using Part::AsCdCapsule;

    void SetupFromNode() override;
    Vector GetCentre() const override { return (m_vPoint + m_vPointB) * 0.5f; }
    void GetBounds(Vector* outMin, Vector* outMax, float margin) const override;
    bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const override;
    void GetSurfaceNormal(Vector* out, const Vector& point) const override;
    void UpdateWorld() override;

    const Vector& GetPointB() const { return m_vPointB; }

protected:
    float ClosestPoint(const Vector& point, Vector* outClosest) const override;

private:
    Vector m_vPointB;

    friend class CdVolume;
};

class CdLozenge : public CdVolume
{
public:
    explicit CdLozenge(ModelNode* node) : CdVolume(node) {}
    CdLozenge* AsCdLozenge() override { return this; }
    using Part::AsCdLozenge;

    void SetupFromNode() override;
    Vector GetCentre() const override;
    void GetBounds(Vector* outMin, Vector* outMax, float margin) const override;
    bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* out, bool useRadiusA) const override;
    void GetSurfaceNormal(Vector* out, const Vector& point) const override;
    void UpdateWorld() override;

    // The four corners A, B, C, A - B + C around the parallelogram, and its unit normal.
    const Quad& GetQuad() const { return m_aCorners; }
    const Vector& GetNormal() const { return m_vNormal; }

protected:
    float ClosestPoint(const Vector& point, Vector* outClosest) const override;

private:
    Quad m_aCorners;
    Vector m_vNormal;

    friend class CdVolume;
};

// The part factory's creators, one per node kind: the part over the node with its local shape set up.
// Null when the node is not of the kind.
CdSphere* CreateCdSphere(ModelNode* node);
CdCapsule* CreateCdCapsule(ModelNode* node);
CdLozenge* CreateCdLozenge(ModelNode* node);
