// CCollisionMesh: the game's view of a walk mesh: triangles with a material word each, placed in the
// world by a transform, and the swept-sphere, line and material queries that movement, line of sight and
// footsteps ask of it.
//
// A room walk mesh (CRoomWalkMesh) answers from the walk-mesh data of its room model (CWalkMeshData, read
// from the room's "wok" file); a placeable's mesh holds arrays of its own and overrides the accessors.
// Material words: the surface-material row ("Surfacemat.2da", rules table 0) in bits 4 and up, and the
// flag bits the mesh's masks form from that row's columns (room and placeable meshes: walkable 1,
// drivable 2, line of sight 4, walk-checked 8).
//
// Queries work in mesh space: only the query's points are transformed, never the triangles.
#pragma once

#include "base/resref.h"
#include "base/vectormath.h"

#include <cfloat>
#include <cstdint>
#include <vector>

class CRoom;
class CWalkMeshData;

// The area's hit record of segment and sweep tests.
struct CWalkMeshHitTest
{
    int32_t m_bHit = 0;
    int32_t m_nFace = -1;
    Vector m_vHitPoint;
    // Facing the mover.
    Vector m_vNormal;
    // The obstacle's own point (a creature's centre); the sweeps put their start here.
    Vector m_vReferencePoint;
    // The segment's start; the sweeps put their end here.
    Vector m_vStartPoint;
    Vector m_vSecondNormal;
    uint32_t m_nHitObject = 0xFFFFFFFFu;
    int32_t m_bContact = 0;
    int32_t m_nFlag = 0;
    // From the start to the hit, squared; the sweeps store the distance travelled (not squared).
    float m_fSquaredDistance = FLT_MAX;
    // Which surface materials count: 0..6 through WalkMeshMaterialFromMask, -1 any. The sweeps read it
    // as a material slot 0..7.
    int32_t m_nMaterialIndex = -1;
    CRoom* m_pRoom = nullptr;
    int32_t m_bTestTriggers = 0;

    // The result fields back to "nothing hit"; the query fields stay.
    void Reset()
    {
        m_bHit = 0;
        m_nFace = -1;
        m_vHitPoint = m_vNormal = m_vReferencePoint = m_vStartPoint = m_vSecondNormal = Vector();
        m_nHitObject = 0xFFFFFFFFu;
        m_bContact = 0;
        m_fSquaredDistance = FLT_MAX;
    }
};

// The query record of room line tests.
struct CCollisionMeshHit
{
    explicit CCollisionMeshHit(uint32_t mask = 0, int32_t flag = 0) : m_nMask(mask & 15u), m_nFlag(flag) {}

    uint32_t m_nMask = 0;
    int32_t m_nFlag = 0;
    int32_t m_nReserved = 0;
    int32_t m_bHit = 0;
    int32_t m_nFace = -1;
    Vector m_vHitPoint;
    // The height of the hit.
    float m_fHitValue = 0.0f;
};

// Material slot of an index 0..6 (0→1, 1→0, 2→7, 3→4, 4→3, 5→6, 6→5); any other index asserts "bad walkmesh
// material mask" and gives 0.
int32_t WalkMeshMaterialFromMask(int32_t index);

// The smaller root of a t² + b t + c = 0 when it lies in [0, limit], else the larger when the smaller is
// negative and the larger lies in [0, limit); false when neither (or a is 0).
bool SolveLowestRoot(float a, float b, float c, float limit, float* pRoot);

class CCollisionMesh
{
public:
    static constexpr int16_t kRoomWalkMeshType = 2016;
    static constexpr int16_t kRoomModelType = 2002;

    CCollisionMesh(int16_t walkMeshType, int16_t modelType);
    virtual ~CCollisionMesh() = default;
    CCollisionMesh(const CCollisionMesh&) = delete;
    CCollisionMesh& operator=(const CCollisionMesh&) = delete;

    // The engine's walk-mesh data the accessors answer from (not owned; null for none).
    virtual void SetEngineMesh(const CWalkMeshData* data) { m_pEngineMesh = data; }
    const CWalkMeshData* GetEngineMesh() const { return m_pEngineMesh; }
    // The engine node's placement in the world, used instead of position and pivot when there is an
    // engine mesh.
    void SetEnginePlacement(const Vector& position, const Quaternion& orientation)
    {
        m_vEnginePosition = position;
        m_qEngineOrientation = orientation;
    }

    // The box of the vertices turned into world space; 0 when there is no box.
    virtual int GetWorldBoundingBox(Vector& outMin, Vector& outMax) const;
    virtual int GetCentre(Vector& out) const;
    virtual int GetRadiusSquared(float& out) const;
    virtual int GetBoundingBox(Vector& outMin, Vector& outMax) const;
    virtual void ClearBoundingBox() { m_vBoxMin = m_vBoxMax = Vector(); }
    virtual int32_t GetFaceCount() const;
    virtual void GetFaceVertices(int32_t face, int32_t& a, int32_t& b, int32_t& c) const;
    virtual Vector GetVertex(int32_t index) const;
    virtual int32_t GetVertexCount() const;
    Vector GetVertexWorld(int32_t index) const { return LocalToWorld(GetVertex(index)); }
    void GetVertexWorldXYZ(int32_t index, float& x, float& y, float& z) const
    {
        const Vector v = GetVertexWorld(index);
        x = v.x;
        y = v.y;
        z = v.z;
    }
    const CResRef& GetResRef() const { return m_ResRef; }
    void SetResRef(const CResRef& name) { m_ResRef = name; }

    uint32_t GetDrivableMask() const { return m_nDrivableMask; }
    uint32_t GetWalkCheckMask() const { return m_nWalkCheckMask; }
    uint32_t GetLineOfSightMask() const { return m_nLineOfSightMask; }
    uint32_t GetWalkMask() const { return m_nWalkMask; }
    // The mask a walking query filters with: the walk mask.
    uint32_t GetWalkMaskForQuery() const { return GetWalkMask(); }
    uint32_t GetFifthMask() const { return m_nFifthMask; }

    // The face's material word; -1 (all bits) out of range.
    virtual uint32_t GetFaceMaterial(int32_t face) const;
    int IsFaceWalkable(int32_t face) const;
    int IsFaceDrivable(int32_t face) const;
    virtual float GetFacePlaneDistance(int32_t face) const;
    virtual float GetFaceValue(int32_t face) const;
    virtual Vector GetFaceNormal(int32_t face) const;

    Vector WorldToLocal(const Vector& point) const;
    Vector LocalToWorld(const Vector& point) const;
    Vector RotateToWorld(const Vector& vector) const;
    Vector RotateToLocal(const Vector& vector) const;
    float WorldZToLocal(float z) const;
    float LocalZToWorld(float z) const;

    // Hooks a derived mesh answers differently: a query the base answers 1, a value hook the base answers
    // 1 (room meshes 0), and the hook through which a room hands its position over (nothing here: a room
    // mesh takes its placement from its model's walk-mesh node).
    virtual int32_t AnswersQuery() const { return 1; }
    virtual int32_t TakeHookValue(int32_t /*value*/) { return 1; }
    virtual void TakeRoomPosition(const Vector& /*position*/) {}

    // Takes a walk-mesh file's header and material words (shared from then on): its world-space flag,
    // its two header points and its pivot. 1, or 0 for no file.
    virtual int32_t AttachToResource(const CWalkMeshData* file);
    // Lets the file go: the words are no longer shared. Answers 1.
    virtual int32_t Detach();

    // The face planes, per-face values and vertices of a mesh that holds its own arrays (a placeable's);
    // nothing for a mesh that answers from its model's data.
    virtual void ComputeFacePlanes() {}
    virtual void AllocateFaceValues(int32_t /*count*/) {}
    virtual void AllocateVertices(int32_t /*count*/) {}
    // The material words: `count` zeroed words replace the array.
    virtual void AllocateFaces(int32_t count);
    // Forms every face's word from its material row and the masks; warns "CCollisionMesh::
    // CreateNewMaterialIDs(): No Surfacemat.2da" and changes nothing without the table.
    void CreateNewMaterialIDs();
    // The "Footstep" column of the face's material row; empty without the table.
    CResRef GetFootstepSound(int32_t face) const;

    // Sphere sweeps in mesh space (see the record's fields); 0 on a hit, 1 on none.
    int SweepSphere(const Vector& start, const Vector& end, const Vector& boxMin, const Vector& boxMax, float radius,
                    CWalkMeshHitTest* pHit) const;
    int SweepSphereInBox(const Vector& start, const Vector& end, float lowZ, float highZ, float radius,
                         CWalkMeshHitTest* pHit) const;
    int SweepSphereEngine(const Vector& start, const Vector& end, float radius, CWalkMeshHitTest* pHit) const;

    uint32_t m_bWorldSpace = 0;
    Vector m_vPosition;
    Vector m_vPivot;
    Quaternion m_qOrientation;
    int16_t m_nWalkMeshType = 0;
    int16_t m_nModelType = 0;
    int32_t m_bShared = 0;
    Vector m_avHeaderPoints[2];

protected:
    // Which faces a material slot lets a query hit; false for the slots that test nothing.
    bool SlotAccepts(int32_t slot, uint32_t word, bool* pTestsAnything) const;
    int SweepFaces(const Vector& start, const Vector& end, const std::vector<int32_t>& faces, float radius,
                   bool flat, CWalkMeshHitTest* pHit) const;

    CResRef m_ResRef;
    const CWalkMeshData* m_pEngineMesh = nullptr;
    Vector m_vEnginePosition;
    Quaternion m_qEngineOrientation;
    Vector m_vBoxMin;
    Vector m_vBoxMax;
    std::vector<uint32_t> m_aMaterialWords;
    uint32_t m_nLineOfSightMask = 15;
    uint32_t m_nWalkMask = 15;
    uint32_t m_nWalkCheckMask = 15;
    uint32_t m_nFifthMask = 15;
    uint32_t m_nDrivableMask = 15;
};
