// A placeable's walk meshes and walk-to points read from its "PWK v1.0" text: a sound file, a file
// without states, and damaged files (short vertex lines, faces naming absent vertices, counts that
// promise more than the text holds, a broken state with and without a mesh).
#include "world/placeablewalkmesh.h"

#include "world/worldfixture.h"
#include "writers/pwkwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// State 0 is a thin leaf beside the doorway, x from -1.2 to -0.9; state 1 is a slab right across
// it, x from -1.2 to 1.2; state 2 has neither box nor walk-to points. The order matters: tests ask
// for states by index, and Replaced damages the first match in the text.
veskwriters::Pwk ThreeStates()
{
    veskwriters::Pwk pwk;
    veskwriters::PwkState open = veskwriters::BlockingBoxState(-1.2f, 0.0f, -0.9f, 2.0f, 2.5f, 0);
    open.walkTo = {{{0.0f, -1.2f, 0.0f}, 0.0f}, {{0.0f, 1.2f, 0.0f}, 180.0f}};
    veskwriters::PwkState closed = veskwriters::BlockingBoxState(-1.2f, -0.2f, 1.2f, 0.2f, 2.5f, 0);
    closed.walkTo = open.walkTo;
    pwk.states = {open, closed, veskwriters::PwkState{}};
    return pwk;
}

// Allocates the set anew before parsing, so one set can take several texts in a test. The text is
// a local copy that is gone on return, so what the tests read afterwards has to live in the set
// itself.
int Parse(CArtPlaceableMeshSet& set, std::string text, int32_t states = 3)
{
    set.Allocate(states);
    return set.Parse(text.data(), text.data() + text.size());
}

// The text with the first occurrence of `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    // A missing `from` is reported and the text comes back unchanged; without the check below,
    // replace at npos would throw.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(PlaceableWalkMesh, ReadsEachStatesMeshAndWalkToPoints)
{
    CArtPlaceableMeshSet set;
    ASSERT_EQ(Parse(set, veskwriters::BuildPwkText(ThreeStates())), 1);
    CArtPlaceableMesh* closed = set.GetMesh(1);
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->GetVertexCount(), 8);
    EXPECT_EQ(closed->GetFaceCount(), 8);
    ASSERT_EQ(closed->GetWalkToCount(), 2);
    EXPECT_FLOAT_EQ(closed->GetWalkToPoint(1)->y, 1.2f);
    EXPECT_FLOAT_EQ(closed->GetWalkToPoint(1)->orientation, 180.0f);
    EXPECT_EQ(set.GetMesh(2)->GetFaceCount(), 0);
    EXPECT_EQ(set.GetCurrent(), nullptr) << "no state chosen yet";

    // A sphere walking into the closed door's side is stopped; the open door lets it by.
    float radius = 0.0f;
    EXPECT_EQ(set.SweepSphere({}, {}, {}, {}, 0.3f, nullptr), 1) << "no current mesh, no hit";
    // At x = 0 a sphere of radius 0.3 reaches to x = -0.3, which leaves 0.6 to the open leaf's
    // edge at -0.9, while the closed slab's side at y = -0.2 lies across the way from -2 to 2. The
    // sweep returns 0 when blocked and 1 when the way is free.
    for (auto [state, blocked] : {std::pair{1, true}, {0, false}})
    {
        ASSERT_EQ(set.SetCurrent(state), 1);
        EXPECT_EQ(set.GetRadiusSquared(radius), 1);
        CWalkMeshHitTest hit;
        hit.m_nMaterialIndex = 1;
        EXPECT_EQ(set.SweepSphereInBox({0.0f, -2.0f, 1.0f}, {0.0f, 2.0f, 1.0f}, -1000.0f, 1000.0f, 0.3f, &hit),
                  blocked ? 0 : 1)
            << "state " << state;
    }
    EXPECT_EQ(set.SetCurrent(3), 0);
}

TEST(PlaceableWalkMesh, AFileWithoutStatesLoadsEmptyAndAWrongVersionOrCountFails)
{
    worldtest::WarningCapture warnings;
    CArtPlaceableMeshSet set;
    EXPECT_EQ(Parse(set, "PWK v1.0\n"), 1);
    EXPECT_EQ(Parse(set, "PWK v1.0\r\n\r\n  \tNothing else\n"), 1);
    EXPECT_EQ(set.GetMesh(0)->GetFaceCount(), 0);
    EXPECT_EQ(Parse(set, "PWK v1.0\nStates 3\n"), 1) << "ends right after the count";

    EXPECT_EQ(Parse(set, "PWK v2.0\nStates 3\n"), 0);
    EXPECT_TRUE(warnings.Holds("The PWK version does not match the expected one or this is not a PWK file."));
    // The text itself is sound; it fails because it counts 3 states and the set was allocated for
    // 4.
    EXPECT_EQ(Parse(set, veskwriters::BuildPwkText(ThreeStates()), 4), 0) << "the machine has 4 states";
}

TEST(PlaceableWalkMesh, DamagedStatesFailWithTheirMessage)
{
    const std::string good = veskwriters::BuildPwkText(ThreeStates());
    struct Case
    {
        const char* name;
        std::string text;
        int result;
        const char* message;
    };
    // Vertices are numbered from 0, so 8 is the first index outside a mesh of 8. 2000000000 still
    // fits an int32_t, so that row tests the count against the text and not number overflow. The
    // last row returns 1 because "WalkToPoints 0" belongs to the empty third state, which has no
    // mesh; the states before it count 2 points.
    const Case cases[] = {
        {"a two-number vertex line", Replaced(good, "-1.200000 0.000000 0.000000", "-1.2 0.0"), 0,
         "PWK parser did not find expected number of verts."},
        {"a face naming vertex 8 of 8", Replaced(good, "0 1 5 0", "0 1 8 0"), 0, "names a vertex outside"},
        {"a negative face index", Replaced(good, "0 1 5 0", "0 -1 5 0"), 0, "names a vertex outside"},
        {"a vertex count beyond the text", Replaced(good, "Verts 8", "Verts 2000000000"), 0,
         "PWK parser did not find expected number of verts."},
        {"a negative face count", Replaced(good, "Faces 8", "Faces -3"), 0,
         "PWK parser did not find expected number of faces."},
        {"a missing State tag", Replaced(good, "State\n", "Stat\n"), 0,
         "PWK parser did not find expected tag \"State\"."},
        {"a walk-to point without orientation", Replaced(good, "Orientation", "Facing"), 0,
         "PWK parser did not find expected tag \"Orientation\"."},
        {"fewer walk-to points than counted", Replaced(good, "WalkToPoints 0", "WalkToPoints 2"), 1,
         "PWK parser did not find expected number of walk-to points."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each row, so that a warning from one row cannot satisfy the next.
        worldtest::WarningCapture warnings;
        CArtPlaceableMeshSet set;
        EXPECT_EQ(Parse(set, c.text), c.result) << c.name;
        EXPECT_TRUE(warnings.Holds(c.message)) << c.name << ": " << warnings.Text();
    }
}

TEST(PlaceableWalkMesh, ABrokenStateWithoutMeshEndsTheReadingWithSuccessOneWithAMeshFails)
{
    veskwriters::Pwk pwk = ThreeStates();
    // State 0 loses its box but gets a walk-to point, so the first "Position" tag, the one broken
    // below, belongs to a state without a mesh.
    pwk.states[0] = veskwriters::PwkState{};
    pwk.states[0].walkTo = {{{0.0f, -1.0f, 0.0f}, 0.0f}};
    const std::string text = Replaced(veskwriters::BuildPwkText(pwk), "Position", "Place");
    CArtPlaceableMeshSet set;
    EXPECT_EQ(Parse(set, text), 1);
    EXPECT_EQ(set.GetMesh(1)->GetFaceCount(), 0) << "the states after it stay empty";

    // Here the first "Position" belongs to the open state, which has its box, and the same damage
    // fails the file.
    const std::string meshed = Replaced(veskwriters::BuildPwkText(ThreeStates()), "Position", "Place");
    EXPECT_EQ(Parse(set, meshed), 0);
}

TEST(PlaceableWalkMesh, ABoxWithACornerAtTheOriginIsMeasuredAgainOnEveryQuery)
{
    CArtPlaceableMesh mesh;
    mesh.AllocateVertices(2);
    mesh.SetVertex(0, {0.0f, 0.0f, 0.0f});
    mesh.SetVertex(1, {1.0f, 2.0f, 3.0f});
    Vector lo, hi;
    ASSERT_EQ(mesh.GetBoundingBox(lo, hi), 1);
    EXPECT_FLOAT_EQ(hi.z, 3.0f);
    // The vertex moves with no call that marks the box as stale; a box kept from the first query
    // would still give 1 for hi.x.
    mesh.SetVertex(1, {4.0f, 2.0f, 3.0f});
    mesh.GetBoundingBox(lo, hi);
    EXPECT_FLOAT_EQ(hi.x, 4.0f);
    EXPECT_EQ(CArtPlaceableMesh().GetBoundingBox(lo, hi), 0);
}

} // namespace
