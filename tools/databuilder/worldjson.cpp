/*
 * Turns JSON descriptions of area geometry and placeable state machines into the contents of their
 * files. Each builder follows the same path: parse strictly, check and convert the fields into a
 * writer's structure, then let that writer produce the bytes or text. The small helpers at the top
 * check one value each and throw ContentError with the source's name, so the builders can convert
 * and store what they return directly. The builders share no state.
 */
#include "databuilder/worldjson.h"

#include "databuilder/strictjson.h"
#include "databuilder/twodatext.h"
#include "writers/fsmwriter.h"
#include "writers/hexgridwriter.h"
#include "writers/pwkwriter.h"
#include "writers/walkmeshwriter.h"

#include <nlohmann/json.hpp>

#include <array>
#include <stdexcept>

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

// Both bounds are inclusive, and the callers choose them so that the result fits the narrower type
// they cast it to. A number written as 3.0 is refused, since the parser holds it as a
// floating-point value.
int64_t Integer(const json& value, const std::string& source, int64_t low, int64_t high)
{
    if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high)
        FailWorld(source,
                  "an integer from " + std::to_string(low) + " to " + std::to_string(high) + " was expected");
    return value.get<int64_t>();
}

// Reads exactly `count` numbers, where count may be at most 3, the size of the array. With a count
// of 2 the third element stays 0, and callers use only the first two.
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
        // Each rectangle is built as a mesh of its own, with vertex indices that start at 0, and
        // is then appended to the common mesh. Rectangles that touch are not joined here: each
        // brings its own vertices along the shared edge.
        const veskwriters::WalkMesh part =
            veskwriters::FlatWalkMesh(lo[0], lo[1], hi[0], hi[1], Number(rect.at("z"), source), int(cx), int(cy),
                                      uint32_t(Integer(rect.at("material"), source, 0, 4095)),
                                      uint32_t(Integer(rect.at("flags"), source, 0, 15)));
        // Must be taken before the part's vertices are appended, because it is the index that the
        // part's first vertex gets in the common mesh.
        const size_t base = mesh.vertices.size();
        // Faces hold 16-bit vertex indices, so 65536 vertices, with 65535 as the highest index, is
        // the most they can address. The check comes before the cast below, which would otherwise
        // wrap around.
        if (base + part.vertices.size() > 0x10000)
            FailWorld(source, "more than 65536 vertices");
        mesh.vertices.insert(mesh.vertices.end(), part.vertices.begin(), part.vertices.end());
        for (veskwriters::WalkMeshTriangle face : part.faces)
        {
            // Moves the part's indices to their place in the common mesh: with 9 vertices already
            // there, the part's vertex 2 becomes 11. The face is a copy, so the part itself is
            // unchanged.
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
    // The product is taken in 64 bits; the largest grid, 4096 by 4096, has 16777216 cells.
    const int64_t cells = int64_t(grid.width) * grid.height;
    grid.costs.assign(size_t(cells), uint32_t(Integer(spec.value("cost", json(0)), source, 0, 255)));
    // Runs after the fill, so 255 replaces the common cost. A cell is named by one index into the
    // whole grid: a 10 by 5 grid accepts 0 to 49. Naming a cell twice changes nothing.
    for (const json& cell : spec.value("blocked", json::array()))
        grid.costs[size_t(Integer(cell, source, 0, cells - 1))] = 255;
    return veskwriters::BuildHexGridText(grid);
}

std::string MakeFsm(const std::string& jsonText, const std::string& source)
{
    const json spec = ParseStrictJson(jsonText, source);
    veskwriters::Fsm fsm;
    // Shared by the states and the inputs, both of which must be present and not empty. The names
    // are appended in the order of the source.
    auto names = [&](const char* key, std::vector<std::string>& out) {
        if (!spec.contains(key) || !spec[key].is_array() || spec[key].empty())
            FailWorld(source, std::string("\"") + key + "\" must list at least one name");
        for (const json& name : spec[key])
        {
            // The size counts bytes of UTF-8, so a letter outside ASCII uses up more than one of
            // the 23.
            if (!name.is_string() || name.get<std::string>().size() >= 24)
                FailWorld(source, "a name must be a text of at most 23 characters");
            out.push_back(name.get<std::string>());
        }
    };
    names("states", fsm.states);
    names("inputs", fsm.inputs);
    // Transitions may be left out. Only the shape of each one is checked here; its names are
    // passed to the writer as they stand.
    for (const json& t : spec.value("transitions", json::array()))
    {
        if (!t.is_array() || t.size() != 3 || !t[0].is_string() || !t[1].is_string() || !t[2].is_string())
            FailWorld(source, "a transition is [from state, input, to state]");
        fsm.transitions.push_back({t[0].get<std::string>(), t[1].get<std::string>(), t[2].get<std::string>()});
    }
    for (const json& sound : spec.value("sounds", json::array()))
        fsm.sounds.push_back(int32_t(Integer(sound, source, -1, 1000000)));
    fsm.machineClass = int32_t(Integer(spec.value("class", json(0)), source, 0, 100));
    // The writer reports bad input as std::invalid_argument, without knowing the source. It is
    // rethrown as ContentError so that the message names the file.
    try
    {
        const veskwriters::Bytes bytes = veskwriters::BuildFsm(fsm);
        return std::string(bytes.begin(), bytes.end());
    }
    catch (const std::invalid_argument& e)
    {
        FailWorld(source, e.what());
    }
}

std::string MakePwk(const std::string& jsonText, const std::string& source)
{
    const json spec = ParseStrictJson(jsonText, source);
    if (!spec.contains("states") || !spec["states"].is_array() || spec["states"].empty())
        FailWorld(source, "\"states\" must list one entry per state");
    veskwriters::Pwk pwk;
    for (const json& entry : spec["states"])
    {
        // Without a "box" the state keeps its default contents, and a "material" given for it is
        // not read.
        veskwriters::PwkState state;
        if (entry.contains("box"))
        {
            const json& box = entry["box"];
            if (!box.is_array() || box.size() != 5)
                FailWorld(source, "\"box\" is [x0, y0, x1, y1, height]");
            // This assignment replaces the whole state, so it has to come before the walk-to
            // points are added, or they would be lost.
            state = veskwriters::BlockingBoxState(Number(box[0], source), Number(box[1], source),
                                                  Number(box[2], source), Number(box[3], source),
                                                  Number(box[4], source),
                                                  int32_t(Integer(entry.value("material", json(0)), source, 0, 4095)));
        }
        for (const json& point : entry.value("walkTo", json::array()))
        {
            if (!point.is_array() || point.size() != 4)
                FailWorld(source, "a walk-to point is [x, y, z, facing]");
            state.walkTo.push_back({{Number(point[0], source), Number(point[1], source), Number(point[2], source)},
                                    Number(point[3], source)});
        }
        pwk.states.push_back(state);
    }
    return veskwriters::BuildPwkText(pwk);
}

} // namespace veskdata
