// The walk meshes of a placeable, one per state of its machine (an open and a closed door block different
// ground), and the points where a creature stands to use it, read from the placeable's "PWK v1.0" text
// (2053 "pwk", named after its model).
//
// The text, one keyword a line (compared case-sensitively over the keyword's length; blank lines and
// leading blanks skipped):
//   PWK v1.0
//   States <n>                 (must equal the machine's state count; without it nothing is read)
//   n times:  State
//             WalkMesh <0 or 1>
//             (with a mesh)  Verts <v>, v lines "x y z";  Faces <f>, f lines "a b c material"
//             WalkToPoints <w>, w times: WalkTo / Position x y z / Orientation angle
// Face corners must name vertices of their own state; a face that does not fails its state.
#pragma once

#include "world/collisionmesh.h"

#include <array>
#include <memory>
#include <vector>

struct CArtPlaceableWalkToPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float orientation = 0.0f;
};

// A collision mesh holding its own arrays (mesh space).
class CArtPlaceableMesh : public CCollisionMesh
{
public:
    static constexpr int16_t kResType = 2053;

    CArtPlaceableMesh() : CCollisionMesh(kResType, kResType) {}

    void ComputeFacePlanes() override;
    // Recomputed from the vertices whenever a cached corner is exactly the origin.
    int GetBoundingBox(Vector& outMin, Vector& outMax) const override;
    int32_t GetFaceCount() const override { return int32_t(m_aFaces.size()); }
    void GetFaceVertices(int32_t face, int32_t& a, int32_t& b, int32_t& c) const override;
    Vector GetVertex(int32_t index) const override;
    int32_t GetVertexCount() const override { return int32_t(m_aVertices.size()); }
    float GetFacePlaneDistance(int32_t face) const override;
    // Placeable meshes carry no per-face values.
    float GetFaceValue(int32_t /*face*/) const override { return -1.0f; }
    Vector GetFaceNormal(int32_t face) const override;
    void AllocateFaces(int32_t count) override;
    void AllocateFaceValues(int32_t count) override;
    void AllocateVertices(int32_t count) override;

    void SetVertex(int32_t index, const Vector& v);
    // The corners and the material id (turned into a word by CreateNewMaterialIDs).
    void SetFace(int32_t face, int32_t a, int32_t b, int32_t c, uint32_t material);

    int AllocateWalkToPoints(int32_t count);
    int32_t GetWalkToCount() const { return int32_t(m_aWalkTo.size()); }
    CArtPlaceableWalkToPoint* GetWalkToPoint(int32_t index);

private:
    std::vector<Vector> m_aVertices;
    std::vector<std::array<int32_t, 3>> m_aFaces;
    std::vector<Vector> m_aNormals;
    std::vector<float> m_aPlaneDistances;
    std::vector<float> m_aFaceValues;
    std::vector<CArtPlaceableWalkToPoint> m_aWalkTo;
    mutable Vector m_vCachedMin;
    mutable Vector m_vCachedMax;
};

class CArtPlaceableMeshSet
{
public:
    static constexpr uint16_t kResType = 2053;

    // n new empty meshes; 0 when n is not positive.
    int Allocate(int32_t count);
    void SetName(const CResRef& name) { m_Name = name; }
    const CResRef& GetName() const { return m_Name; }
    // Reads the named file through the resource manager; 0 when it is missing or does not parse.
    int Load();
    // Parses the text of a file (changed in place: line ends become NULs).
    int Parse(char* text, const char* end);

    int SetCurrent(int32_t index);
    CArtPlaceableMesh* GetCurrent() const { return GetMesh(m_nCurrent); }
    int32_t GetCurrentIndex() const { return m_nCurrent; }
    CArtPlaceableMesh* GetMesh(int32_t index) const;
    int32_t GetCount() const { return int32_t(m_aMeshes.size()); }

    // Forwarders to the current mesh, answering "no hit" or nothing without one.
    int SweepSphereInBox(const Vector& start, const Vector& end, float lowZ, float highZ, float radius,
                         CWalkMeshHitTest* pHit) const;
    int SweepSphere(const Vector& start, const Vector& end, const Vector& boxMin, const Vector& boxMax, float radius,
                    CWalkMeshHitTest* pHit) const;
    int GetWorldBoundingBox(Vector& outMin, Vector& outMax) const;
    int GetBoundingBox(Vector& outMin, Vector& outMax) const;
    int GetCentre(Vector& out) const;
    int GetRadiusSquared(float& out) const;

private:
    std::vector<std::unique_ptr<CArtPlaceableMesh>> m_aMeshes;
    int32_t m_nCurrent = -1;
    CResRef m_Name;
};
