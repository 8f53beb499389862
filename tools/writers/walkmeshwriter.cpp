/*
 * Builds a walk mesh file from vertices and triangles, and makes flat grid meshes to feed it. A
 * bounding-box tree over the faces is built first, because its node count decides where the later
 * parts go. The header then takes the computed offsets, and the parts follow in exactly that
 * order. Tree nodes refer to each other and to faces by index.
 */
#include "writers/walkmeshwriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace veskwriters
{

namespace
{
using Vec = std::array<float, 3>;

// Either a leaf with `face` set, or an inner node with both children set; the unused indexes stay
// -1.
struct Node
{
    Vec min{};
    Vec max{};
    int32_t first = -1;
    int32_t second = -1;
    int32_t face = -1;
    uint32_t nearMask = 0;
};

Vec VecSub(const Vec& a, const Vec& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

Vec Cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

float VecDot(const Vec& a, const Vec& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Splits the faces in halves down to one per leaf, so n faces give 2n - 1 nodes. Three faces make
// a root 0, leaf 1, inner node 2 and leaves 3 and 4.
class TreeBuilder
{
public:
    TreeBuilder(const WalkMesh& mesh) : m_mesh(mesh) {}

    std::vector<Node> Build()
    {
        std::vector<int32_t> faces(m_mesh.faces.size());
        std::iota(faces.begin(), faces.end(), 0);
        // Add reads the first face of its list and so must not get an empty one. A mesh without
        // faces has no nodes.
        if (!faces.empty())
            Add(faces);
        return m_nodes;
    }

private:
    // The mean of the three corners, used only to order faces along an axis.
    Vec Centre(int32_t face) const
    {
        Vec c{};
        for (uint16_t v : m_mesh.faces[size_t(face)].vertices)
            for (int k = 0; k < 3; ++k)
                c[size_t(k)] += m_mesh.vertices[v][size_t(k)] / 3.0f;
        return c;
    }

    int32_t Add(std::vector<int32_t> faces)
    {
        const int32_t index = int32_t(m_nodes.size());
        // Reserves the parent's place before its children are added, which puts the root at index
        // 0.
        m_nodes.emplace_back();
        // Filled in as a local copy, because the recursive calls grow `m_nodes` and could leave a
        // reference into it dangling.
        Node node;
        // Starts the box at a real corner, so that the origin isn't drawn into it.
        node.min = node.max = m_mesh.vertices[m_mesh.faces[size_t(faces[0])].vertices[0]];
        for (int32_t f : faces)
            for (uint16_t v : m_mesh.faces[size_t(f)].vertices)
                for (size_t k = 0; k < 3; ++k)
                {
                    node.min[k] = std::min(node.min[k], m_mesh.vertices[v][k]);
                    node.max[k] = std::max(node.max[k], m_mesh.vertices[v][k]);
                }
        if (faces.size() == 1)
            node.face = faces[0];
        else
        {
            // Picks the longest side of the box, the earlier axis winning a tie. Sides of 4, 9 and
            // 2 give axis 1 and so a near mask of 2.
            size_t axis = 0;
            for (size_t k = 1; k < 3; ++k)
                if (node.max[k] - node.min[k] > node.max[axis] - node.min[axis])
                    axis = k;
            std::sort(faces.begin(), faces.end(),
                      [&](int32_t a, int32_t b) { return Centre(a)[axis] < Centre(b)[axis]; });
            // Splitting by count leaves neither half empty, even when centres coincide, so the
            // recursion ends. Five faces split into 2 and 3.
            const size_t half = faces.size() / 2;
            // The first child holds the lower half: it is near for a segment moving up the axis.
            node.nearMask = uint32_t(1u << axis);
            node.first = Add(std::vector<int32_t>(faces.begin(), faces.begin() + std::ptrdiff_t(half)));
            node.second = Add(std::vector<int32_t>(faces.begin() + std::ptrdiff_t(half), faces.end()));
        }
        m_nodes[size_t(index)] = node;
        return index;
    }

    // A reference, so the mesh must outlive the builder.
    const WalkMesh& m_mesh;
    std::vector<Node> m_nodes;
};

void WriteVec(CByteWriter& out, const Vec& v)
{
    for (float f : v)
        out.WriteF32(f);
}
} // namespace

Bytes BuildWalkMesh(const WalkMesh& mesh)
{
    const std::vector<Node> nodes = TreeBuilder(mesh).Build();
    const uint32_t vertexOffset = uint32_t(kWokHeaderSize);
    const uint32_t faceOffset = vertexOffset + uint32_t(mesh.vertices.size() * 12);
    const uint32_t nodeOffset = faceOffset + uint32_t(mesh.faces.size() * kWokFaceSize);
    const uint32_t valueOffset = nodeOffset + uint32_t(nodes.size() * kWokNodeSize);
    // Without face values the materials start where the values would have, and the header holds 0
    // for the value offset.
    const uint32_t materialOffset = valueOffset + (mesh.withFaceValues ? uint32_t(mesh.faces.size() * 4) : 0u);

    Bytes bytes;
    CByteWriter out(bytes);
    out.WriteBytes("WOK V1.0", 8);
    out.WriteU32(mesh.worldSpace);
    WriteVec(out, mesh.headerPoints[0]);
    WriteVec(out, mesh.headerPoints[1]);
    WriteVec(out, mesh.position);
    out.WriteU32(uint32_t(mesh.vertices.size()));
    out.WriteU32(vertexOffset);
    out.WriteU32(uint32_t(mesh.faces.size()));
    WriteVec(out, mesh.pivot);
    out.WriteU32(faceOffset);
    out.WriteU32(uint32_t(nodes.size()));
    out.WriteU32(nodeOffset);
    out.WriteU32(mesh.withFaceValues ? valueOffset : 0u);
    out.WriteU32(materialOffset);
    for (float f : mesh.orientation)
        out.WriteF32(f);

    for (const Vec& v : mesh.vertices)
        WriteVec(out, v);
    for (const WalkMeshTriangle& face : mesh.faces)
    {
        const Vec& a = mesh.vertices[face.vertices[0]];
        Vec normal =
            Cross(VecSub(mesh.vertices[face.vertices[1]], a), VecSub(mesh.vertices[face.vertices[2]], a));
        const float length = std::sqrt(VecDot(normal, normal));
        // A triangle without area keeps a zero normal instead of dividing by zero.
        if (length > 0.0f)
            for (float& f : normal)
                f /= length;
        WriteVec(out, normal);
        // The plane's distance term: normal · p plus this is 0 for points on the face. A level
        // face at z = 2 whose normal points up gives -2.
        out.WriteF32(-VecDot(normal, a));
        out.WriteU32(face.material);
        for (uint16_t v : face.vertices)
            out.WriteU16(v);
        // Fills the three 16-bit indexes up to eight bytes.
        out.WriteU16(0);
    }
    for (const Node& node : nodes)
    {
        WriteVec(out, node.min);
        WriteVec(out, node.max);
        out.WriteI32(node.first);
        out.WriteI32(node.second);
        out.WriteI32(node.face);
        out.WriteU32(node.nearMask);
    }
    if (mesh.withFaceValues)
        for (size_t i = 0; i < mesh.faces.size(); ++i)
            out.WriteF32(float(i));
    // The flags take the low four bits and the material the rest: material 3 with flags 5 gives
    // 53. Higher flag bits are dropped.
    for (const WalkMeshTriangle& face : mesh.faces)
        out.WriteU32(face.material << 4 | (face.flags & 15u));
    return bytes;
}

// Both cell counts must be at least 1, as they are divisors. A grid of 2 by 1 cells gives 6
// vertices and 4 faces.
WalkMesh FlatWalkMesh(float x0, float y0, float x1, float y1, float z, int cellsX, int cellsY, uint32_t material,
                      uint32_t flags)
{
    WalkMesh mesh;
    for (int j = 0; j <= cellsY; ++j)
        for (int i = 0; i <= cellsX; ++i)
            mesh.vertices.push_back({x0 + (x1 - x0) * float(i) / float(cellsX),
                                     y0 + (y1 - y0) * float(j) / float(cellsY), z});
    // Vertices lie row by row, so with two cells across, corner (1, 1) is vertex 4. Indexes are 16
    // bits, which limits the grid to 65536 corners.
    auto at = [&](int i, int j) { return uint16_t(j * (cellsX + 1) + i); };
    for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i)
        {
            // The two triangles share the cell's diagonal. With x1 above x0 and y1 above y0 both
            // wind so that their normals point up.
            mesh.faces.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, material, flags});
            mesh.faces.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}, material, flags});
        }
    return mesh;
}

} // namespace veskwriters
