// Walk meshes for tests: room model geometry made by the walk-mesh writer and read back by the game's
// reader, and rooms bound to it.
#pragma once

#include "world/area.h"
#include "world/room.h"
#include "world/walkmeshdata.h"
#include "writers/walkmeshwriter.h"

#include <memory>

namespace worldtest
{

// Geometry read from the writer's bytes for the mesh; null when the reader refuses them.
inline std::shared_ptr<CRoomModelGeometry> GeometryOf(const veskwriters::WalkMesh& mesh, const Vector& position = {})
{
    auto geometry = std::make_shared<CRoomModelGeometry>();
    const veskwriters::Bytes bytes = veskwriters::BuildWalkMesh(mesh);
    if (!geometry->m_Data.Parse(bytes.data(), bytes.size()))
        return nullptr;
    geometry->m_vPosition = position + geometry->m_Data.m_vPosition;
    return geometry;
}

// A room bound to a flat walk mesh over [x0, x1] x [y0, y1] at height z (every flag set on its faces),
// its model in load state `state`.
inline CRoom* AddFlatRoom(CArea* area, const char* name, float x0, float y0, float x1, float y1, float z,
                          int32_t state = CRoom::kModelLoaded)
{
    auto room = std::make_unique<CRoom>(CQorString(name));
    room->SetWalkMeshModel(GeometryOf(veskwriters::FlatWalkMesh(x0, y0, x1, y1, z, 2, 2, 0, 15)));
    room->ComputeBounds();
    room->SetModelState(true, state);
    return area->AddRoom(std::move(room));
}

} // namespace worldtest
