// Binary models written in JSON: boxes become outward-facing geometry, skins bind each box to its bone with
// the bone's inverse bind transform, and a description's mistakes stop the build.
#include "databuilder/modeljson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "databuilder/databuilder.h"
#include "databuilder/twodatext.h"
#include "support/testenv.h"

namespace
{
using nlohmann::json;
using namespace veskwriters;

// Three tests share this model. The neck sits 0.5 above the hip, which is at z 1, so it is at z
// 1.5 in the model. The middles of the two boxes are (0, 0, 0.5) and (0.5, 0.5, 1.5), and the
// tests that check facing repeat these numbers, so they must change together.
const char* kFigure = R"({
  "name": "figure",
  "root": { "name": "figure", "children": [
    { "name": "hip", "position": [0, 0, 1], "children": [
      { "name": "neck", "position": [0, 0, 0.5] } ] },
    { "name": "body", "kind": "skin", "colour": "FF000080",
      "boxes": [ { "min": [-1, -1, 0], "max": [1, 1, 1], "bone": "hip" },
                 { "min": [0, 0, 1], "max": [1, 1, 2], "bone": "neck" } ] },
    { "name": "lamp", "kind": "light", "color": [1, 0.5, 0], "radius": 4 }
  ] }
})";

TEST(ModelJsonTest, SkinBoxesAreBoundToTheirBonesAndFaceOutwards)
{
    const MdlModel model = veskdata::ParseModelJson(json::parse(kFigure), "figure");
    const MdlNode& body = model.root.children[1];
    // Each box has six sides with four vertices of their own, so that every side can have its own
    // normal: 2 x 6 x 4 = 48. Two triangles a side make 24 faces, and three indices a face make
    // 72.
    ASSERT_EQ(body.mesh.vertices.size(), 48u);
    ASSERT_EQ(body.mesh.faces.size(), 24u);
    EXPECT_EQ(body.mesh.indices.size(), 72u);
    EXPECT_EQ(body.mesh.vertices[0].colour, 0x80FF0000u) << "RRGGBBAA is stored as ARGB";
    // Every triangle's winding agrees with its vertices' normal: counter-clockwise seen from outside.
    for (const MdlFace& face : body.mesh.faces)
    {
        const Vec3& a = body.mesh.vertices[size_t(face.vertices[0])].position;
        const Vec3& b = body.mesh.vertices[size_t(face.vertices[1])].position;
        const Vec3& c = body.mesh.vertices[size_t(face.vertices[2])].position;
        // The cross product of two edges from the first corner gives the normal that the winding
        // implies. For a top side at z 1 with edges (2, 0, 0) and (0, 2, 0) it is (0, 0, 4). Run
        // the other way round, the corners would give (0, 0, -4).
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        // The first corner stands in for the side's centre: every point in the face's plane gives
        // the same product with the normal.
        const Vec3& centre = a;
        // The face's normal points away from the box's middle.
        const Vec3 middle = face.vertices[0] < 24 ? Vec3{0, 0, 0.5f} : Vec3{0.5f, 0.5f, 1.5f};
        // Vertices 0 to 23 belong to the first box and 24 to 47 to the second, so a face's first
        // index is enough to pick the middle. The top side from the example above gives 4 x (1 -
        // 0.5) = 2, which is positive and so faces out.
        const float outward = n[0] * (centre[0] - middle[0]) + n[1] * (centre[1] - middle[1]) +
                              n[2] * (centre[2] - middle[2]);
        EXPECT_GT(outward, 0.0f);
    }
    // Node numbers in pre-order: figure 0, hip 1, neck 2, body 3, lamp 4. Slots in the order boxes name them.
    const MdlSkin& skin = body.skin;
    // One entry for each node of the model, holding the node's bone slot or -1 if no box names it.
    // The hip, node 1, has slot 0 and the neck, node 2, has slot 1. boneNodeNumbers is the
    // reverse, from slot to node.
    ASSERT_EQ(skin.boneSlots.size(), 5u);
    EXPECT_EQ(skin.boneSlots[1], 0);
    EXPECT_EQ(skin.boneSlots[2], 1);
    EXPECT_EQ(skin.boneSlots[0], -1);
    EXPECT_EQ(skin.boneNodeNumbers[1], 2);
    // Vertex 30 lies in the second box, so it follows the neck in slot 1. The vertex stores the
    // slot as MdlBoneRegister converts it, and its one bone takes the full weight.
    EXPECT_EQ(body.mesh.vertices[30].bones[0], MdlBoneRegister(1));
    EXPECT_EQ(body.mesh.vertices[30].weights[0], 1.0f);
    // The first index is the node number, not the slot: the neck is node 2 but slot 1. The inverse
    // bind undoes the bone's place in the model, so z is -(1 + 0.5).
    EXPECT_FLOAT_EQ(skin.invBindTranslations[2][2], -1.5f) << "the neck sits at z 1.5 in the model";
    EXPECT_EQ(model.root.children[2].light.radius, 4.0f);
    // The writer takes it as it is.
    EXPECT_FALSE(BuildModel(model).mdx.empty());
}

// A caster's shadow mesh: its boxes as closed shells, so that moving the vertices that face away from a light
// stretches the shell without tearing it. Every edge is shared by two triangles that run it in opposite
// directions, every triangle faces out, and the skin binds each shell's eight corners to its bone.
TEST(ModelJsonTest, ShellBoxesAreClosedOutwardShellsBoundToTheirBones)
{
    json spec = json::parse(kFigure);
    // The same figure, with only the body turned into a shell, so the two tests differ in nothing
    // else.
    spec["root"]["children"][1]["shell"] = true;
    const MdlModel model = veskdata::ParseModelJson(spec, "figure");
    const MdlMesh& mesh = model.root.children[1].mesh;
    // Eight corners a box instead of 24. The sides share their corners, and without that no edge
    // could be common to two triangles.
    ASSERT_EQ(mesh.vertices.size(), 16u);
    ASSERT_EQ(mesh.faces.size(), 24u);
    // Counts directed edges: the key is the corner an edge leaves and the corner it reaches, so
    // {0, 1} and {1, 0} are separate entries.
    std::map<std::pair<int, int>, int> edges;
    for (const MdlFace& face : mesh.faces)
    {
        // The remainder closes the triangle, giving corners 0 to 1, 1 to 2 and 2 to 0.
        for (int i = 0; i < 3; ++i)
            ++edges[{face.vertices[size_t(i)], face.vertices[size_t((i + 1) % 3)]}];
        const Vec3& a = mesh.vertices[size_t(face.vertices[0])].position;
        const Vec3& b = mesh.vertices[size_t(face.vertices[1])].position;
        const Vec3& c = mesh.vertices[size_t(face.vertices[2])].position;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        const Vec3 middle = face.vertices[0] < 8 ? Vec3{0, 0, 0.5f} : Vec3{0.5f, 0.5f, 1.5f};
        EXPECT_GT(n[0] * (a[0] - middle[0]) + n[1] * (a[1] - middle[1]) + n[2] * (a[2] - middle[2]), 0.0f);
    }
    EXPECT_EQ(edges.size(), 72u) << "each shell has 18 edges, each run once each way";
    for (const auto& [edge, count] : edges)
    {
        // Taken together, the two checks mean that exactly two triangles meet at each edge and run
        // it in opposite directions. A count of 2 would mean two triangles wound against each
        // other, and a missing reverse would mean a hole.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(edges.count({edge.second, edge.first}), 1u) << edge.first << " " << edge.second;
    }
    // Vertices 7 and 8 are the last of the first shell and the first of the second, so the bone
    // has to change exactly between them.
    EXPECT_EQ(mesh.vertices[7].bones[0], MdlBoneRegister(0));
    EXPECT_EQ(mesh.vertices[8].bones[0], MdlBoneRegister(1));
    EXPECT_EQ(mesh.vertices[15].weights[0], 1.0f);
}

TEST(ModelJsonTest, AMeshWithoutNormalsIsWrittenWithoutThem)
{
    const MdlModel model = veskdata::ParseModelJson(json::parse(R"({
      "name": "floor",
      "root": { "name": "floor", "children": [
        { "name": "lit", "kind": "mesh", "boxes": [ { "min": [0, 0, 0], "max": [1, 1, 1] } ] },
        { "name": "flat", "kind": "mesh", "normals": false, "colour": "102030FF",
          "boxes": [ { "min": [0, 0, 0], "max": [1, 1, 1] } ] } ] }
    })"), "floor");
    // The format is a set of flags. Normals are there unless the node turns them off, and vertex
    // colours come in only when the node gives a colour.
    EXPECT_EQ(model.root.children[0].mesh.vertexFormat, kMdlPosition | kMdlNormal | kMdlTex0);
    EXPECT_EQ(model.root.children[1].mesh.vertexFormat, kMdlPosition | kMdlTex0 | kMdlColour);
    EXPECT_FALSE(BuildModel(model).mdx.empty());
}

TEST(ModelJsonTest, MistakesNameTheSource)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // Each text is meant to fail on one rule. The long name has 33 characters, the single cloth
    // column is refused although 1 x 3 makes three vertices, and the last case has all four
    // corners so that the interval is what stops it.
    const Case cases[] = {
        {R"({"name": "m", "root": {"name": "m", "wings": 2}})", "unknown key \"wings\""},
        {R"({"name": "m", "root": {"name": "m", "children": [{"name": "m"}]}})", "used twice"},
        {R"({"name": "m", "root": {"name": "m", "kind": "teapot"}})", "unknown node kind"},
        {R"({"name": "m", "root": {"name": "m", "kind": "skin", "boxes": [{"min": [0,0,0], "max": [1,1,1],
            "bone": "ghost"}]}})",
         "names no node \"ghost\""},
        {R"({"name": "m", "root": {"name": "m", "kind": "mesh", "boxes": [{"min": [0,0], "max": [1,1,1]}]}})",
         "list of 3 numbers"},
        {R"({"name": "a_name_that_is_far_longer_than_31", "root": {"name": "m"}})", "at most 31"},
        {R"({"name": "m"})", "\"root\" is missing"},
        {R"({"name": "m", "root": {"name": "m", "kind": "cloth", "cloth": {"columns": 1, "rows": 3, "width": 1,
            "height": 1, "attachTo": "m"}}})",
         "2 to 1024 vertices"},
        {R"({"name": "m", "root": {"name": "m", "kind": "danglybone", "dangly": {"mass": 0}}})",
         "positive \"length\" and \"mass\""},
        {R"({"name": "m", "root": {"name": "m", "kind": "weapontrail", "trail": {"corners": [[0,0,0], [0,0,1],
            [1,0,0]]}}})",
         "four \"corners\""},
        {R"({"name": "m", "root": {"name": "m", "kind": "weapontrail", "trail": {"corners": [[0,0,0], [0,0,1],
            [1,0,0], [1,0,1]], "segmentInterval": 0}}})",
         "positive \"segmentInterval\""},
    };
    for (const Case& c : cases)
    {
        try
        {
            // The second argument is only the name that messages begin with; the text is parsed in
            // memory and no such file is needed.
            veskdata::ParseModelJson(json::parse(c.text), "content/m.mdl.json");
            ADD_FAILURE() << "accepted: " << c.text;
        }
        catch (const veskdata::ContentError& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the source's name.
            EXPECT_EQ(std::string(error.what()).rfind("content/m.mdl.json: ", 0), 0u);
        }
    }
}

TEST(ModelJsonTest, ClothIsASheetHangingFromItsHolderAndDanglyBonesKeepTheirValues)
{
    const MdlModel model = veskdata::ParseModelJson(json::parse(R"({
      "name": "caped",
      "root": { "name": "caped", "children": [
        { "name": "back", "position": [0, 0, 2], "children": [
          { "name": "cape", "kind": "cloth", "position": [0, -0.5, -0.25],
            "cloth": { "columns": 3, "rows": 4, "width": 1, "height": 1.5, "attachTo": "back",
                       "gravity": [0, 0, -9], "accuracy": 2 } },
          { "name": "tail", "kind": "danglybone",
            "dangly": { "length": 0.5, "mass": 2, "constraintDegrees": 60, "localGravity": [1, 0, 0],
                        "localCollisions": true, "volumes": ["ball"] } } ] } ] }
    })"), "caped");
    const MdlNode& back = model.root.children[0];
    const MdlNode& cape = back.children[0];
    ASSERT_EQ(cape.kind, uint32_t(kMdlCloth));
    // Three columns by four rows make 12 vertices, and the 2 x 3 cells between them make two
    // triangles each. The checks below index up to vertex 11 and rely on this size.
    ASSERT_EQ(cape.mesh.vertices.size(), 12u);
    EXPECT_EQ(cape.mesh.faces.size(), 12u);
    // Rows, columns and both diagonals of each cell.
    EXPECT_EQ(cape.cloth.movableConstraints.size(), size_t(2 * 4 + 3 * 3 + 2 * 6));
    // The 29 links are 8 along the rows, 9 down the columns and 12 diagonals.
    for (const MdlClothConstraint& k : cape.cloth.movableConstraints)
    {
        const Vec3& a = cape.mesh.vertices[size_t(k.a)].position;
        const Vec3& b = cape.mesh.vertices[size_t(k.b)].position;
        // The sheet is flat in y, so x and z give the whole distance. Cells are 0.5 wide and 0.5
        // high, so a link rests at 0.5 along a side and at about 0.707 across a diagonal.
        EXPECT_FLOAT_EQ(k.restDistance, std::hypot(a[0] - b[0], a[2] - b[2]));
    }
    // The top row hangs from the holder at its rest place in the holder's frame.
    ASSERT_EQ(cape.cloth.attachments.size(), 3u);
    EXPECT_EQ(cape.cloth.attachments[0].name, "back");
    // An attachment is the cape's own position plus the vertex's place in the sheet. The sheet is
    // centred in x, so the first of the top row is at (0 - 0.5, -0.5, -0.25). The holder's height
    // of 2 plays no part, because the values are in its frame.
    EXPECT_FLOAT_EQ(cape.cloth.attachments[0].values[0], -0.5f);
    EXPECT_FLOAT_EQ(cape.cloth.attachments[0].values[1], -0.5f);
    EXPECT_FLOAT_EQ(cape.cloth.attachments[2].values[2], -0.25f);
    EXPECT_FLOAT_EQ(cape.mesh.vertices[11].position[2], -1.5f);
    // Every face looks back (-y), the way its vertex normals point.
    for (const MdlFace& face : cape.mesh.faces)
    {
        const Vec3& a = cape.mesh.vertices[size_t(face.vertices[0])].position;
        const Vec3& b = cape.mesh.vertices[size_t(face.vertices[1])].position;
        const Vec3& c = cape.mesh.vertices[size_t(face.vertices[2])].position;
        // The y part of the cross product of the edges a to b and a to c. Edges (0.5, 0, 0) and
        // (0, 0, 0.5) give 0 - 0.5 x 0.5 = -0.25, a face that looks towards -y.
        const float ny = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
        EXPECT_LT(ny, 0.0f);
    }
    const MdlDanglyBone& tail = back.children[1].dangly;
    EXPECT_EQ(back.children[1].kind, uint32_t(kMdlDanglyBone));
    EXPECT_EQ(tail.length, 0.5f);
    EXPECT_EQ(tail.mass, 2.0f);
    EXPECT_EQ(tail.constraintAngleDegrees, 60.0f);
    EXPECT_EQ(tail.localCollisions, 1);
    EXPECT_EQ(tail.collisionVolumes, (std::vector<std::string>{"ball"}));
}

TEST(ModelJsonTest, AModelFileMakesItsMdlAndMdxAndMustBeNamedAfterTheModel)
{
    vesktest::ScopedTempDir dir;
    vesktest::WriteFile(dir.Join("c/figure.mdl.json"), kFigure);
    // One source makes two resources, and their order matters here: the MDL, type 2002, comes
    // first and the MDX, type 3016, second.
    const auto resources = veskdata::MakeResourcesOf(dir.Join("c"), "figure.mdl.json");
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].name, "figure");
    EXPECT_EQ(resources[0].type, 2002);
    EXPECT_EQ(resources[1].type, 3016);
    EXPECT_EQ(resources[0].data[0], '\0') << "the binary form starts with a zero byte";

    // The text is the one that built above, so the file name, which no longer matches the model's
    // name "figure", is all that can cause the error.
    vesktest::WriteFile(dir.Join("c/other.mdl.json"), kFigure);
    EXPECT_THROW(veskdata::MakeResourcesOf(dir.Join("c"), "other.mdl.json"), veskdata::ContentError);
}

} // namespace
