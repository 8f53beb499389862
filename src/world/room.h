// CRoom: one room of an area: its name from the layout, the walk mesh that finds which room a point lies
// in and how high the ground is there, and the load state of its scene model.
//
// The room-model loader fills the walk mesh and reports the model's load state; objects ask the area,
// which asks its rooms (CGameObject::UpdateRoom, ground placement).
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>
#include <vector>

class CRoom
{
public:
    // Load states of a room's scene model; 1 and 3 count as loaded.
    static constexpr int32_t kModelNone = 0;
    static constexpr int32_t kModelLoaded = 1;
    static constexpr int32_t kModelLoading = 2;
    static constexpr int32_t kModelResident = 3;

    CRoom() = default;
    explicit CRoom(const CQorString& name) : m_sName(name) {}

    const CQorString& GetName() const { return m_sName; }

    // Adds one walk-mesh triangle (corners in any winding).
    void AddWalkTriangle(const Vector& a, const Vector& b, const Vector& c);
    int32_t GetWalkTriangleCount() const { return int32_t(m_aWalkMesh.size() / 3); }
    // The height of the highest walk-mesh triangle that a vertical ray through (x, y) meets between
    // bottom and top; false when none does.
    bool HeightAt(const Vector& point, float bottom, float top, float* pHeight) const;

    // Whether the room's scene model reports load state 1 (respectively 3); false without a model.
    bool ModelStateIs1() const { return m_bHasModel && m_nModelState == kModelLoaded; }
    bool ModelStateIs3() const { return m_bHasModel && m_nModelState == kModelResident; }
    bool HasModel() const { return m_bHasModel; }
    // The room-model loader reports the model and its state.
    void SetModelState(bool hasModel, int32_t state)
    {
        m_bHasModel = hasModel;
        m_nModelState = state;
    }

    // The room's default lighting value and colour, which a pixel flare can restore.
    float m_fDefaultLighting = 1.0f;
    Vector m_vDefaultColor{1.0f, 1.0f, 1.0f};

private:
    CQorString m_sName;
    // Three corners per triangle.
    std::vector<Vector> m_aWalkMesh;
    bool m_bHasModel = false;
    int32_t m_nModelState = kModelNone;
};
