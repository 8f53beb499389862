// The positional part: moves, facing, ground placement and its saved form.
#include "objects/gameobject_positional.h"

#include "gameobject_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using namespace objtest;

namespace
{

TEST(PositionalTest, SetPositionKeepsThePreviousAndOrientationIsCopiedUnlessNaN)
{
    CGameObject_Positional part;
    // Two moves are needed: the second shifts (1, 2, 3) into the previous position as (4, 5, 6)
    // becomes current.
    part.SetPosition({1, 2, 3});
    part.SetPosition({4, 5, 6});
    EXPECT_EQ(part.GetPreviousPosition(), (Vector{1, 2, 3}));
    EXPECT_EQ(part.GetPosition(), (Vector{4, 5, 6}));

    // Counts the asserts raised from here on: none for the finite facing, then one for each of the
    // three NaN vectors below.
    vesktest::BoxCapture boxes;
    part.SetOrientationVector({3, 4, 0});
    EXPECT_EQ(part.GetOrientation(), (Vector{3, 4, 0})) << "not normalised";
    EXPECT_EQ(boxes.AssertCount(), 0);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Vector withNaN[] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}};
    for (const Vector& orientation : withNaN)
    {
        // Restores a known facing each round, so (0, 1, 0) can only come from the NaN call. One
        // NaN component replaces the whole vector, not just that component.
        part.SetOrientationVector({3, 4, 0});
        part.SetOrientationVector(orientation);
        EXPECT_EQ(part.GetOrientation(), (Vector{0, 1, 0}));
    }
    EXPECT_EQ(boxes.AssertCount(), 3);
}

TEST(PositionalTest, SaveOmitsAZeroOrientationAndLoadReadsItBackAsZero)
{
    // The facing is never set here, so this part is saved with its initial zero orientation.
    CGameObject_Positional saved;
    saved.SetPosition({7, -8, 9.5f});
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* s) { return saved.Save(gff, s); });
    {
        auto gff = Parse(image);
        CResStruct top;
        CResStruct positional;
        gff->GetTopLevelStruct(&top);
        ASSERT_EQ(gff->GetStructField(&positional, &top, "Positional"), 1);
        // The -1 passed in is what GetFieldType hands back for an absent field, so these two lines
        // tell a written field from an omitted one.
        EXPECT_NE(gff->GetFieldType(&positional, "Position", -1), -1);
        EXPECT_EQ(gff->GetFieldType(&positional, "Orientation", -1), -1);
    }
    CGameObject_Positional loaded;
    // Starts from a non-zero facing, so the zero expected after loading proves that Load
    // overwrites it when the field is absent.
    loaded.SetOrientationVector({1, 0, 0});
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return loaded.Load(gff, s); }), 1);
    EXPECT_EQ(loaded.GetPosition(), (Vector{7, -8, 9.5f}));
    EXPECT_EQ(loaded.GetOrientation(), Vector());

    saved.SetOrientationVector({0, -1, 0});
    CGameObject_Positional turned;
    EXPECT_EQ(LoadImage(SaveImage([&](CResGFF* gff, CResStruct* s) { return saved.Save(gff, s); }),
                        [&](CResGFF* gff, CResStruct* s) { return turned.Load(gff, s); }),
              1);
    EXPECT_EQ(turned.GetOrientation(), (Vector{0, -1, 0}));
}

TEST(PositionalTest, LoadFailsWithoutTheStructOrItsPosition)
{
    CGameObject_Positional part;
    const vesktest::Bytes none = vesktest::BuildGff("TST ", [](CResGFF&, const CResStruct&) {});
    EXPECT_EQ(LoadImage(none, [&](CResGFF* gff, CResStruct* s) { return part.Load(gff, s); }), 0);

    const vesktest::Bytes noPosition = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        CResStruct positional;
        gff.AddStructField(&positional, &top, "Positional", 0);
        gff.WriteFieldVector(&positional, {0, 1, 0}, "Orientation");
    });
    // A failed load still changes the part: Load returns 0, yet (5, 5, 5) becomes the origin, so
    // callers can't count on the old position surviving.
    part.SetPosition({5, 5, 5});
    EXPECT_EQ(LoadImage(noPosition, [&](CResGFF* gff, CResStruct* s) { return part.Load(gff, s); }), 0);
    EXPECT_EQ(part.GetPosition(), Vector()) << "an absent position is the origin";
}

class PositionalWorldTest : public ObjectWorldTest
{
};

TEST_F(PositionalWorldTest, SetPositionOnGroundFollowsTheActiveAreasWalkMesh)
{
    CGameObject_Positional part;
    part.SetPosition({0, 0, 4});

    // No area given and none active: the point is taken as it is.
    part.SetPositionOnGround({1, 1, 9}, nullptr);
    EXPECT_EQ(part.GetPosition(), (Vector{1, 1, 9}));

    CArea* area = MakeActiveArea();
    ASSERT_NE(area, nullptr);
    // The floor spans x and y from 0 to 10 at height 2.5, so (3, 3) below lies on it and (50, 60)
    // does not.
    AddFlatRoom(area, 0, 0, 10, 10, 2.5f, CRoom::kModelLoaded);

    part.SetPositionOnGround({3, 3, 9}, area);
    EXPECT_EQ(part.GetPosition(), (Vector{3, 3, 2.5f})) << "placed on the walk mesh";

    // Off the mesh, x and y are still taken, but the requested height 9 is ignored in favour of
    // the 2.5 left by the previous call.
    part.SetPositionOnGround({50, 60, 9}, area);
    EXPECT_EQ(part.GetPosition(), (Vector{50, 60, 2.5f})) << "no walk mesh: the current height stays";

    // Another area than the active one changes nothing, not even the previous position.
    CArea other;
    const Vector previous = part.GetPreviousPosition();
    part.SetPositionOnGround({1, 1, 1}, &other);
    // A null area is refused now that another area is active; the first call passed null too, but
    // matched because none was active then.
    part.SetPositionOnGround({1, 1, 1}, nullptr);
    EXPECT_EQ(part.GetPosition(), (Vector{50, 60, 2.5f}));
    EXPECT_EQ(part.GetPreviousPosition(), previous);
}

} // namespace
