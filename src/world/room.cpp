#include "world/room.h"

#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "scene/camera.h"
#include "story/beziertrack.h"

#include <cstring>

namespace
{
constexpr uint16_t kResTypeWok = 2016;
// Vertical probes run this far above and below a point.
constexpr float kProbeReach = 1000.0f;
// The nudge of a second line test when the first ran exactly along an edge: 0.001 along the diagonal.
constexpr float kDiagonalNudge = 0.0007071068f;
} // namespace

bool ReadResourceBytes(const CResRef& name, uint16_t type, std::vector<uint8_t>& out)
{
    out.clear();
    if (g_pResMan == nullptr || !name.IsValid())
        return false;
    CRes* res = g_pResMan->GetResObject(name, type);
    if (res == nullptr)
    {
        res = new CRes;
        g_pResMan->SetResObject(name, type, res);
    }
    bool read = false;
    if (const void* data = res->Demand())
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.assign(bytes, bytes + res->GetSize());
        res->Release();
        read = true;
    }
    if (g_pResMan->ReleaseResObject(res) == 0)
        delete res;
    return read;
}

// ---- CRoomWalkMesh ----------------------------------------------------------------------------------------------

CRoomWalkMesh::CRoomWalkMesh() : CCollisionMesh(kRoomWalkMeshType, kRoomModelType)
{
    m_nWalkMask = 1;
    m_nDrivableMask = 2;
    m_nLineOfSightMask = 4;
    m_nWalkCheckMask = 8;
    m_nFifthMask = 15;
}

void CRoomWalkMesh::Bind(const CRoomModelGeometry* model)
{
    m_pModel = model;
    SetEngineMesh(model != nullptr ? &model->m_Data : nullptr);
    if (model == nullptr)
    {
        m_aMaterialWords.clear();
        return;
    }
    SetEnginePlacement(model->m_vPosition, model->m_Data.m_qOrientation);
    m_bWorldSpace = model->m_Data.m_bWorldSpace;
    m_vPivot = model->m_Data.m_vPivot;
    m_avHeaderPoints[0] = model->m_Data.m_avHeaderPoints[0];
    m_avHeaderPoints[1] = model->m_Data.m_avHeaderPoints[1];
    // The file's words until the layout step makes them anew from the surface-material table.
    m_aMaterialWords = model->m_Data.m_aMaterials;
    m_bShared = 1;
}

bool CRoomWalkMesh::LineTest(const Vector& from, const Vector& to, CCollisionMeshHit& hit) const
{
    if (m_pModel == nullptr)
        return false;
    uint32_t mask = 0;
    if ((hit.m_nMask & m_nWalkMask) != 0)
        mask |= m_nWalkMask;
    if ((hit.m_nMask & m_nDrivableMask) != 0)
        mask |= m_nDrivableMask;
    if ((hit.m_nMask & m_nLineOfSightMask) != 0)
        mask |= m_nLineOfSightMask;
    if (hit.m_nMask == 15)
        mask = 15;
    const Vector p0 = WorldToLocal(from);
    Vector p1 = WorldToLocal(to);
    int32_t face = m_pModel->m_Data.HitSegment(p0, p1, mask);
    if (face < 0)
    {
        const Vector nudge{kDiagonalNudge, kDiagonalNudge, 0.0f};
        p1 = WorldToLocal(to) + nudge;
        face = m_pModel->m_Data.HitSegment(p0 + nudge, p1, mask);
    }
    if (face < 0)
        return false;
    hit.m_bHit = 1;
    hit.m_vHitPoint = LocalToWorld(p1);
    hit.m_nFace = face;
    hit.m_fHitValue = hit.m_vHitPoint.z;
    return true;
}

uint32_t CRoomWalkMesh::GetMaterialAtPoint(const Vector& point) const
{
    CCollisionMeshHit hit(15, 1);
    const Vector top{point.x, point.y, point.z + kProbeReach};
    const Vector bottom{point.x, point.y, point.z - kProbeReach};
    return LineTest(top, bottom, hit) ? GetFaceMaterial(hit.m_nFace) >> 4 : 0u;
}

int32_t CRoomWalkMesh::GetFaceAtPoint(const Vector& point, int32_t walk, int32_t drive, const Vector& nudge) const
{
    CCollisionMeshHit hit((walk != 0 ? m_nWalkMask : 0u) | (drive != 0 ? m_nDrivableMask : 0u), 1);
    Vector top{point.x, point.y, point.z + kProbeReach};
    Vector bottom{point.x, point.y, point.z - kProbeReach};
    if (LineTest(top, bottom, hit))
        return hit.m_nFace;
    Vector shift = nudge;
    Vector::Normalize(shift);
    shift *= 0.001f;
    top += shift;
    bottom += shift;
    return LineTest(top, bottom, hit) ? hit.m_nFace : -1;
}

float CRoomWalkMesh::GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const
{
    const int32_t face = GetFaceAtPoint({x, y, z}, walk, drive, {1.0f, 1.0f, 0.0f});
    if (face < 0)
        return CRoom::kNoGround;
    // The face's plane at (x, y), in mesh space and back.
    const Vector local = WorldToLocal({x, y, z});
    const Vector normal = GetFaceNormal(face);
    if (normal.z == 0.0f)
        return CRoom::kNoGround;
    const float localZ = -(normal.x * local.x + normal.y * local.y + GetFacePlaneDistance(face)) / normal.z;
    return LocalToWorld({local.x, local.y, localZ}).z;
}

Vector CRoomWalkMesh::GetModelBoxMin() const
{
    return m_pModel != nullptr ? LocalToWorld(m_pModel->m_Data.m_vBoxMin) : Vector();
}

Vector CRoomWalkMesh::GetModelBoxMax() const
{
    return m_pModel != nullptr ? LocalToWorld(m_pModel->m_Data.m_vBoxMax) : Vector();
}

// ---- Camera settings ---------------------------------------------------------------------------------------------

CAreaCameraTrack::CAreaCameraTrack() = default;
CAreaCameraTrack::~CAreaCameraTrack() = default;

// ---- CRoom ---------------------------------------------------------------------------------------------------------

CRoom::CRoom() : m_pWalkMesh(std::make_unique<CRoomWalkMesh>()) {}

CRoom::CRoom(const CQorString& name) : CRoom()
{
    m_Name = CResRef(name);
}

CRoom::~CRoom() = default;

void CRoom::Create(const CResRef& name, const Vector& position, IScene* scene)
{
    m_pWalkMeshModel.reset();
    m_pWalkMesh->Bind(nullptr);
    m_pCameraSettings.reset();
    m_Name = name;
    m_vPosition = position;
    m_pScene = scene;
}

bool CRoom::IsWalkMeshRoom() const
{
    const auto terminated = m_Name.GetTerminated();
    const size_t length = std::strlen(terminated.m_sName);
    return length > 0 && terminated.m_sName[length - 1] == '_';
}

bool CRoom::LoadModelGeometry()
{
    std::vector<uint8_t> bytes;
    if (!ReadResourceBytes(m_Name, kResTypeWok, bytes))
    {
        QOR_WARNING_F("CRoom: no walk-mesh file for room model %s.", m_Name.GetTerminated().m_sName);
        return false;
    }
    auto model = std::make_shared<CRoomModelGeometry>();
    CQorString error;
    if (!model->m_Data.Parse(bytes.data(), bytes.size(), &error))
    {
        QOR_WARNING_F("CRoom: walk-mesh file %s refused: %s.", m_Name.GetTerminated().m_sName, error.CStr());
        return false;
    }
    model->m_Name = m_Name;
    model->m_vPosition = m_vPosition + model->m_Data.m_vPosition;
    m_pOwnModel = std::move(model);
    return true;
}

void CRoom::SetWalkMeshModel(std::shared_ptr<const CRoomModelGeometry> model)
{
    m_pWalkMeshModel = std::move(model);
    m_pWalkMesh->Bind(m_pWalkMeshModel.get());
}

int CRoom::SetWalkMeshName()
{
    m_pWalkMesh->SetResRef(m_Name);
    return 1;
}

bool CRoom::IsLineTestable() const
{
    return m_pWalkMeshModel != nullptr && m_pWalkMeshModel != m_pOwnModel;
}

void CRoom::ComputeBounds()
{
    if (!IsLineTestable() || m_pWalkMesh->GetVertexCount() == 0)
        return;
    const CWalkMeshData& data = m_pWalkMeshModel->m_Data;
    const Vector a = m_pWalkMesh->LocalToWorld(data.m_vBoxMin);
    const Vector b = m_pWalkMesh->LocalToWorld(data.m_vBoxMax);
    // A rotated mesh can swap the corners.
    Vector::Min(m_vBoundsMin, a, b);
    Vector::Max(m_vBoundsMax, a, b);
}

bool CRoom::BoundsContainXY(float x, float y) const
{
    return x >= m_vBoundsMin.x && x <= m_vBoundsMax.x && y >= m_vBoundsMin.y && y <= m_vBoundsMax.y;
}

bool CRoom::LineTest(const Vector& from, const Vector& to, CCollisionMeshHit& hit) const
{
    return IsLineTestable() && m_pWalkMesh->LineTest(from, to, hit);
}

bool CRoom::LineTestWithMaterials(const Vector& from, const Vector& to, CCollisionMeshHit& hit, int32_t walk,
                                  int32_t drive) const
{
    if (!IsLineTestable())
        return false;
    hit.m_nMask = (walk != 0 ? m_pWalkMesh->GetWalkMask() : 0u) | (drive != 0 ? m_pWalkMesh->GetDrivableMask() : 0u);
    hit.m_nFlag = 1;
    return m_pWalkMesh->LineTest(from, to, hit);
}

int CRoom::HitTest(const Vector& from, const Vector& to, float bottom, float top, float radius,
                   CWalkMeshHitTest* pHit) const
{
    if (m_pWalkMesh->GetEngineMesh() == nullptr)
        return 1;
    return m_pWalkMesh->SweepSphereInBox(from, to, bottom, top, radius, pHit);
}

int CRoom::IntersectSegment(const Vector& from, const Vector& to, Vector& outPoint) const
{
    if (!ModelStateIs1())
        return 1;
    CCollisionMeshHit hit(15, 1);
    hit.m_nMask = m_pWalkMesh->GetLineOfSightMask();
    if (!m_pWalkMesh->LineTest(from, to, hit))
        return 1;
    outPoint = hit.m_vHitPoint;
    return 0;
}

float CRoom::GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const
{
    if (m_pWalkMesh->GetEngineMesh() == nullptr)
        return kNoGround;
    return m_pWalkMesh->GetHeightAtPoint(x, y, z, walk, drive);
}

void CRoom::Update(CSceneProvider* provider, CRoom* previous, int32_t cameraFlag, int32_t /*rainFlag*/)
{
    if (provider == nullptr)
        return;
    // The camera: until the camera behaviours exist, the provider's camera takes the room's field of view.
    ICamera* camera = provider->GetProviderCamera();
    if (cameraFlag != 0 && m_pCameraSettings != nullptr && camera != nullptr && previous != this &&
        m_pCameraSettings->m_fFieldOfView > 0.0f)
        camera->SetFieldOfView(m_pCameraSettings->m_fFieldOfView);
    // Ocean, bloom, fog, wind and rain go to the scene's environment, which the scene does not offer
    // yet; the room keeps the values for it.
}
