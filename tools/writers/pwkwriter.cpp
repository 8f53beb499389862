/*
 * Writes walkmesh states as line-based text, each list preceded by its count, and builds a
 * ready-made state whose mesh is the four walls of a box.
 */
#include "writers/pwkwriter.h"

#include <cstdio>

namespace veskwriters
{

namespace
{
// Formats up to three numbers; printf ignores arguments the format does not use. Three floats of
// the largest magnitude after "Position " take 152 characters, so the buffer holds them.
std::string PwkLine(const char* format, double a = 0, double b = 0, double c = 0)
{
    char text[160];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return std::string(text) + "\n";
}
} // namespace

std::string BuildPwkText(const Pwk& pwk)
{
    std::string out = "PWK v1.0\n";
    out += "States " + std::to_string(pwk.states.size()) + "\n";
    for (const PwkState& state : pwk.states)
    {
        out += "State\n";
        out += state.withMesh ? "WalkMesh 1\n" : "WalkMesh 0\n";
        // Without a mesh the vertex and face lists are left out altogether, even when the state
        // has some; the walk-to points follow either way.
        if (state.withMesh)
        {
            out += "Verts " + std::to_string(state.vertices.size()) + "\n";
            for (const auto& v : state.vertices)
                out += PwkLine("%f %f %f", v[0], v[1], v[2]);
            out += "Faces " + std::to_string(state.faces.size()) + "\n";
            for (const auto& f : state.faces)
                out += std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + " " +
                       std::to_string(f[3]) + "\n";
        }
        out += "WalkToPoints " + std::to_string(state.walkTo.size()) + "\n";
        for (const PwkWalkTo& p : state.walkTo)
        {
            out += "WalkTo\n";
            out += PwkLine("Position %f %f %f", p.position[0], p.position[1], p.position[2]);
            out += PwkLine("Orientation %f", p.orientation);
        }
    }
    return out;
}

PwkState BlockingBoxState(float x0, float y0, float x1, float y1, float height, int32_t material)
{
    PwkState state;
    state.withMesh = true;
    // Corners 0 to 3 lie at height zero and corner i + 4 is directly above corner i.
    state.vertices = {{x0, y0, 0.0f},   {x1, y0, 0.0f},   {x1, y1, 0.0f},   {x0, y1, 0.0f},
                      {x0, y0, height}, {x1, y0, height}, {x1, y1, height}, {x0, y1, height}};
    // Each side faces outwards (counter-clockwise seen from outside).
    const int32_t sides[4][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    // Each side splits along its diagonal, keeping the winding: 0, 1, 5, 4 becomes 0, 1, 5 and 0,
    // 5, 4. Outward facing relies on x0 < x1, y0 < y1 and a positive height.
    for (const auto& s : sides)
    {
        state.faces.push_back({s[0], s[1], s[2], material});
        state.faces.push_back({s[0], s[2], s[3], material});
    }
    return state;
}

} // namespace veskwriters
