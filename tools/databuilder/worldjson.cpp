#include "databuilder/worldjson.h"

#include "databuilder/strictjson.h"
#include "databuilder/twodatext.h"
#include "writers/hexgridwriter.h"
#include "writers/walkmeshwriter.h"

#include <nlohmann/json.hpp>

#include <array>

namespace veskdata
{

namespace
{
using nlohmann::json;

[[noreturn]] void FailWorld(const std::string& source, const std::string& message)
{
    throw ContentError(source + ": " + message);
}


float Number(const json& value, const std::string& source)
{
    if (!value.is_number())
        FailWorld(source, "a number was expected");
    return value.get<float>();
}

int64_t Integer(const json& value, const std::string& source, int64_t low, int64_t high)
{
    if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high)
        FailWorld(source,
                  "an integer from " + std::to_string(low) + " to " + std::to_string(high) + " was expected");
    return value.get<int64_t>();
}

std::array<float, 3> Triple(const json& value, size_t count, const std::string& source)
{
    if (!value.is_array() || value.size() != count)
        FailWorld(source, "a list of " + std::to_string(count) + " numbers was expected");
    std::array<float, 3> out{};
    for (size_t i = 0; i < count; ++i)
        out[i] = Number(value[i], source);
    return out;
}
} // namespace

std::string MakeWalkMesh(const std::string& jsonText, const std::string& source)
{
    const json spec = ParseStrictJson(jsonText, source);
    veskwriters::WalkMesh mesh;
    if (spec.contains("position"))
        mesh.position = Triple(spec["position"], 3, source);
    if (!spec.contains("rects") || !spec["rects"].is_array() || spec["rects"].empty())
        FailWorld(source, "\"rects\" must list at least one rectangle");
    for (const json& rect : spec["rects"])
    {
        const auto lo = Triple(rect.at("min"), 2, source);
        const auto hi = Triple(rect.at("max"), 2, source);
        const int64_t cx = Integer(rect.at("cells")[0], source, 1, 64);
        const int64_t cy = Integer(rect.at("cells")[1], source, 1, 64);
        const veskwriters::WalkMesh part =
            veskwriters::FlatWalkMesh(lo[0], lo[1], hi[0], hi[1], Number(rect.at("z"), source), int(cx), int(cy),
                                      uint32_t(Integer(rect.at("material"), source, 0, 4095)),
                                      uint32_t(Integer(rect.at("flags"), source, 0, 15)));
        const size_t base = mesh.vertices.size();
        if (base + part.vertices.size() > 0x10000)
            FailWorld(source, "more than 65536 vertices");
        mesh.vertices.insert(mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
        for (veskwriters::WalkMeshTriangle face : part.faces)
        {
            for (uint16_t& v : face.vertices)
                v = uint16_t(v + base);
            mesh.faces.push_back(face);
        }
    }
    const veskwriters::Bytes bytes = veskwriters::BuildWalkMesh(mesh);
    return std::string(bytes.begin(), bytes.end());
}

std::string MakeHexGrid(const std::string& jsonText, const std::string& source)
{
    const json spec = ParseStrictJson(jsonText, source);
    veskwriters::HexGridText grid;
    grid.edge = Number(spec.at("edge"), source);
    const auto start = Triple(spec.at("start"), 2, source);
    grid.startX = start[0];
    grid.startY = start[1];
    grid.width = int32_t(Integer(spec.at("width"), source, 1, 4096));
    grid.height = int32_t(Integer(spec.at("height"), source, 1, 4096));
    const int64_t cells = int64_t(grid.width) * grid.height;
    grid.costs.assign(size_t(cells), uint32_t(Integer(spec.value("cost", json(0)), source, 0, 255)));
    for (const json& cell : spec.value("blocked", json::array()))
        grid.costs[size_t(Integer(cell, source, 0, cells - 1))] = 255;
    return veskwriters::BuildHexGridText(grid);
}

} // namespace veskdata
