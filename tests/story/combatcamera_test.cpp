// The combat camera on a bare camera and a small world of its own: its settings rows, how far it frames,
// how it turns, lifts and orbits, where it places itself in front of obstacles and what it fades.
#include "story/combatcamera.h"

#include "base/qortable.h"
#include "scene/camera.h"
#include "support/mathexpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using vesktest::VectorsNear;

// Rows of text cells; a row may be shorter than the header.
class CombatCamTestTable : public CQorTable
{
public:
    // The columns value plays the part of the header's width and is separate from the length of
    // each row. A test can thus build a table that lacks columns altogether (3 instead of 9),
    // which is a different case from one whose cells are empty.
    explicit CombatCamTestTable(std::vector<std::vector<std::string>> rows, int32_t columns = 9)
        : m_rows(std::move(rows)), m_columns(columns)
    {
    }
    int32_t GetColumnCount() const override { return m_columns; }
    int32_t GetRowCount() const override { return int32_t(m_rows.size()); }
    // Returns false both for an empty cell and for a column past the end of a short row, and sets
    // out to an empty string in either case. A position outside the row count or the header's
    // width also fails the test, while a short row inside that width is legal input.
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override
    {
        // Reading outside the table is the fault under test: it must never happen.
        EXPECT_TRUE(row >= 0 && row < GetRowCount() && column >= 0 && column < m_columns);
        // The row checks must come first, because the last term indexes m_rows with that row. The
        // column is compared with the row's own length here, not with m_columns.
        const bool inside =
            row >= 0 && row < GetRowCount() && column >= 0 && column < int32_t(m_rows[row].size());
        out = inside ? m_rows[row][column].c_str() : "";
        return inside && !m_rows[row][column].empty();
    }
    // Labels cannot be looked up in this table, so code under test has to address its cells by row
    // and column index.
    bool GetColumnLabel(int32_t, CQorString& out) const override
    {
        out = "";
        return false;
    }
    bool GetRowLabel(int32_t, CQorString& out) const override
    {
        out = "";
        return false;
    }

private:
    std::vector<std::vector<std::string>> m_rows;
    int32_t m_columns;
};

// The defaults describe a living, idle, fully opaque creature that faces +y, so a test sets just
// the values its case depends on.
struct CombatCamTestObject
{
    bool creature = true;
    bool placeable = false;
    bool body = true;
    Vector position;
    Vector facing{0.0f, 1.0f, 0.0f};
    // Node heights are measured up from the object's position. GetNodePosition uses this one for
    // the node "camerahook" and haloHeight for every other node name.
    float hookHeight = 1.6f;
    float haloHeight = 2.0f;
    float head = 1.7f;
    float radius = 0.5f;
    std::set<int> statuses;
    // Keyed by status number. An entry counts only while the same number is in statuses, and a
    // status without an entry has parameter 0.
    std::map<int, int> parameters;
    bool moving = false;
    bool busy = false;
    uint32_t target = kInvalidObjectId;
    bool active = true;
    bool neutral = false;
    // SetModelOpacity writes opacity and leaves this value alone, so a fade can be compared with
    // what the object itself asks for.
    float ownOpacity = 1.0f;
    float opacity = 1.0f;
};

// An obstacle in the shape of a sphere. fadeAllowed decides whether a marking hit test may set
// marked; an obstacle that may not fade still blocks, but stays unmarked.
struct CombatCamTestPlaceable
{
    Vector centre;
    float radius = 1.0f;
    bool fadeAllowed = true;
    bool marked = false;
    float base = 1.0f;
    float opacity = 1.0f;
};

// Flat ground at `ground` (-9: no walk mesh), an optional wall across y = wallY, spherical placeables.
class CombatCamTestWorld : public ICombatCameraWorld
{
public:
    // Objects and placeables live in separate maps but share one range of ids. An id present in
    // both would have both opacities written by SetModelOpacity, so the tests keep the numbers
    // apart.
    static constexpr uint32_t kPlayer = 1;
    static constexpr uint32_t kFoe = 2;

    std::map<uint32_t, CombatCamTestObject> objects;
    std::map<uint32_t, CombatCamTestPlaceable> placeables;
    std::vector<uint32_t> participants;
    // Not owned. A test that points this at its own table has to keep that table alive for as long
    // as the behaviour may read a row; null stands for a missing table.
    const CQorTable* table = nullptr;
    // One height for the whole world, since GetHeightAtPoint ignores the point it is given.
    float ground = 0.0f;
    bool hasArea = true;
    bool hasWall = false;
    float wallY = 0.0f;
    bool combatPause = false;
    int32_t previousKind = 0;

    // Looks in objects alone and gives null for an unknown id, which is why the queries below test
    // the result before using it. The pointer stays valid until that entry is erased.
    const CombatCamTestObject* Find(uint32_t id) const
    {
        auto it = objects.find(id);
        return it != objects.end() ? &it->second : nullptr;
    }

    // Erasing the player's entry is enough to make the player vanish: the id turns invalid here,
    // and Exists and IsPlayer turn false with it.
    uint32_t GetPlayerId() const override { return Find(kPlayer) ? kPlayer : kInvalidObjectId; }
    bool Exists(uint32_t id) const override { return Find(id) != nullptr || placeables.count(id) != 0; }
    bool IsPlayer(uint32_t id) const override { return id == kPlayer && Find(id) != nullptr; }
    bool IsCreature(uint32_t id) const override { return Find(id) && Find(id)->creature; }
    bool IsPlaceable(uint32_t id) const override { return placeables.count(id) != 0; }
    bool HasBodyModel(uint32_t id) const override { return Find(id) && Find(id)->body; }
    Vector GetPosition(uint32_t id) const override { return Find(id) ? Find(id)->position : Vector(); }
    Vector GetOrientationVector(uint32_t id) const override { return Find(id) ? Find(id)->facing : Vector(); }
    Quaternion GetModelOrientation(uint32_t id) const override
    {
        Quaternion q;
        // An unknown id is given the facing +y, so there is a usable direction to build the
        // rotation from.
        const Vector f = Find(id) ? Find(id)->facing : Vector{0, 1, 0};
        // A pitch of 90 is the level one, as in the fixture's camera, so the model stands upright
        // and only its heading varies.
        Quaternion::FromEulerDegrees(q, Vector::GetHeading(f), 90.0f, 0.0f);
        return q;
    }
    bool GetNodePosition(uint32_t id, const char* node, Vector& out) const override
    {
        const CombatCamTestObject* o = Find(id);
        // Without a body model, or for something that is not a creature, there are no nodes to
        // find. The call then fails and leaves out as the caller had it.
        if (o == nullptr || !o->body || !o->creature)
            return false;
        out = o->position + Vector{0, 0, std::string(node) == "camerahook" ? o->hookHeight : o->haloHeight};
        return true;
    }
    float GetHeadBoneHeight(uint32_t id) const override { return Find(id) ? Find(id)->head : 0.0f; }
    float GetPersonalRadius(uint32_t id) const override { return Find(id) ? Find(id)->radius : 0.0f; }
    bool HasStatus(uint32_t id, int status) const override
    {
        return Find(id) && Find(id)->statuses.count(status);
    }
    // The status must be set and its parameter must match. Asking for parameter 0 also succeeds
    // when no parameter was recorded, while any other value then fails.
    bool HasStatusWithParam(uint32_t id, int status, int parameter) const override
    {
        const CombatCamTestObject* o = Find(id);
        if (o == nullptr || !o->statuses.count(status))
            return false;
        auto it = o->parameters.find(status);
        return (it != o->parameters.end() ? it->second : 0) == parameter;
    }
    // Statuses 8 and 9 both count, so a test makes a fighter dead by putting either number into
    // statuses.
    bool IsDeadOrDying(uint32_t id) const override { return HasStatus(id, 8) || HasStatus(id, 9); }
    bool IsMoving(uint32_t id) const override { return Find(id) && Find(id)->moving; }
    bool IsBodyModelUndrawn(uint32_t) const override { return false; }
    bool IsCombatAnimationBusy(uint32_t id) const override { return Find(id) && Find(id)->busy; }
    uint32_t GetCurrentTarget(uint32_t id) const override
    {
        return Find(id) ? Find(id)->target : kInvalidObjectId;
    }
    bool IsActive(uint32_t id) const override { return Find(id) && Find(id)->active; }
    bool IsNeutralFaction(uint32_t id) const override { return Find(id) && Find(id)->neutral; }
    float GetOwnOpacity(uint32_t id) const override { return Find(id) ? Find(id)->ownOpacity : 1.0f; }
    float GetModelOpacity(uint32_t id) const override { return Find(id) ? Find(id)->opacity : 1.0f; }
    void SetModelOpacity(uint32_t id, float opacity) override
    {
        // The count check matters because indexing a map with an unknown id would create a new
        // object or placeable, which Exists would report from then on.
        if (objects.count(id))
            objects[id].opacity = opacity;
        if (placeables.count(id))
            placeables[id].opacity = opacity;
    }
    // These answers are fixed so that no pause outside combat, open panel or focus creature gets
    // in the way of the camera. A test that needs another answer has to turn it into a field, as
    // was done for previousKind.
    bool IsPausedOutsideCombat() const override { return false; }
    bool IsCombatPause() const override { return combatPause; }
    bool IsPanelOpen(int32_t) const override { return false; }
    bool HasFocusCreature() const override { return false; }
    bool IsCameraControlAllowed() const override { return true; }
    void CentreCursor() override {}
    int32_t GetPreviousCameraKind() const override { return previousKind; }
    void EnableCameraInput() override {}
    const CQorTable* GetSettingsTable() const override { return table; }
    bool HasArea() const override { return hasArea; }
    float GetHeightAtPoint(const Vector&) const override { return ground; }
    // The wall is an endless plane across y = wallY, and the unnamed number is ignored. A segment
    // from y = 0 to y = -8 with the wall at -4 gives t = -4 / -8 = 0.5, so the hit lies halfway,
    // at y = -4.
    bool HitTestWalkmesh(const Vector& from, const Vector& to, float, Vector& hit) const override
    {
        // A positive product means both ends lie on the same side. An end exactly on the wall
        // gives 0 and counts as a hit. The last check drops segments parallel to the wall, which
        // would divide by zero below.
        if (!hasWall || (from.y - wallY) * (to.y - wallY) > 0.0f || from.y == to.y)
            return false;
        const float t = (wallY - from.y) / (to.y - from.y);
        hit = from + (to - from) * t;
        return true;
    }
    // Visits every placeable even after a hit, so that with mark set all fadeable ones along the
    // segment are marked in a single call. Only the hit nearest to from is written to hit, which
    // may be null.
    bool HitTestPlaceables(const Vector& from, const Vector& to, float radius, bool mark,
                           Vector* hit) override
    {
        bool any = false;
        float best = 1e30f;
        for (auto& [id, p] : placeables)
        {
            // The nearest point of the segment to the sphere's centre.
            const Vector d = to - from;
            const float length2 = Vector::LengthSquared(d);
            // The projection is clamped to the segment's ends, and a segment of length 0 tests its
            // start point alone. From y = 0 to y = -8 with a centre at y = -6, t = 48 / 64 = 0.75.
            const float t =
                length2 > 0.0f ? std::clamp(Vector::Dot(p.centre - from, d) / length2, 0.0f, 1.0f) : 0.0f;
            // This point is also what gets reported as the hit. It is the place nearest the
            // centre, not where the segment enters the sphere, so a segment through the middle
            // reports the centre itself.
            const Vector nearest = from + d * t;
            if (Vector::Length(nearest - p.centre) > p.radius + radius)
                continue;
            // Marks are only ever added here. They stay until ClearOccluderMarks removes them, so
            // results of several hit tests add up.
            if (mark && p.fadeAllowed)
                p.marked = true;
            any = true;
            const float distance = Vector::Length(nearest - from);
            if (hit != nullptr && distance < best)
            {
                best = distance;
                *hit = nearest;
            }
        }
        return any;
    }
    void ClearOccluderMarks() override
    {
        for (auto& entry : placeables)
            entry.second.marked = false;
    }
    // Takes whatever opacity each placeable has at the moment of the call as the value to return
    // to, so the moment matters: a placeable recorded while faded would have its faded value as
    // base.
    void RecordBaseOpacities() override
    {
        for (auto& entry : placeables)
            entry.second.base = entry.second.opacity;
    }
    void GetPlaceables(std::vector<CCombatCameraPlaceable>& out) const override
    {
        out.clear();
        for (const auto& [id, p] : placeables)
            out.push_back({id, p.marked, p.base, p.opacity});
    }
    // The flag is ignored; the list is exactly what the test put into participants, in that order.
    void GetCombatParticipants(bool, std::vector<uint32_t>& out) const override { out = participants; }
    void SetFocusPosition(const Vector&) override {}
};

// The player at the origin facing +y, the foe 4 ahead; rows 0..10 neutral, row 6 the missing-combatant row.
struct CombatCamFixture
{
    CombatCamFixture()
    {
        std::vector<std::vector<std::string>> rows;
        // After the name the cells are player shot, distance scale, camera lift scale, look lift
        // scale, angle, other side, follow and snap. Neutral means scales of 1 and everything else
        // 0.
        for (int i = 0; i <= 10; ++i)
            rows.push_back({"row", "0", "1", "1", "1", "0", "0", "0", "0"});
        // Differs from its neighbours in the distance scale alone, 1.5 instead of 1, so a test can
        // tell from the scale that this row was loaded.
        rows[6] = {"missing", "0", "1.5", "1", "1", "0", "0", "0", "0"};
        table = std::make_unique<CombatCamTestTable>(rows);
        world.table = table.get();
        world.objects[CombatCamTestWorld::kPlayer].position = {0, 0, 0};
        world.objects[CombatCamTestWorld::kFoe].position = {0, 4, 0};
        world.objects[CombatCamTestWorld::kFoe].facing = {0, -1, 0};
        world.objects[CombatCamTestWorld::kPlayer].target = CombatCamTestWorld::kFoe;
        camera.reset(CreateCamera("combat"));
        camera->SetFieldOfView(60.0f);
        // Six behind the player and two up, looking level along +y, so player and foe are both
        // straight ahead before the first update.
        camera->SetPosition({0, -6, 2});
        Quaternion level;
        Quaternion::FromEulerDegrees(level, 0.0f, 90.0f, 0.0f);
        camera->SetOrientation(level);
    }
    // The behaviour is handed the fixture's camera and world by pointer, so it must not outlive
    // the fixture. Changes a test makes to the world before this call are already visible to
    // Reset.
    std::unique_ptr<CBehaviorCombatCamera> Make(uint32_t second = CombatCamTestWorld::kFoe)
    {
        auto combat = std::make_unique<CBehaviorCombatCamera>(camera.get(), CombatCamTestWorld::kPlayer,
                                                              second, &world);
        combat->Reset(false);
        return combat;
    }

    CombatCamTestWorld world;
    std::unique_ptr<CombatCamTestTable> table;
    std::unique_ptr<Camera> camera;
};

TEST(CombatCamera, SettingsRowsReadEmptyCellsAsZeroAndNeverReadOutsideTheTable)
{
    // Column by column the last row covers a scale below 0, one above the limit, a value that is
    // no number and falls back to 1, and an angle above 90.
    const CombatCamTestTable table({
        {"full", "1", "1.5", "0.5", "2", "30", "1", "0", "1"},
        {"empty cells", "", "", "", "", "", "", "", ""},
        {"out of range", "0", "-3", "50", "nan", "400", "0", "2", "0"},
    });
    // Its header ends after the distance scale. The columns that do not exist take the defaults,
    // so both lift scales are 1 here, whereas empty cells in the full table make them 0.
    const CombatCamTestTable narrow({{"three columns", "1", "2"}}, 3);
    // The default settings are the expected answer for each way of having no row: past the end,
    // negative, or no table at all.
    const CCombatCameraSettings neutral;
    struct Case
    {
        const char* what;
        const CQorTable* table;
        int32_t row;
        CCombatCameraSettings expected;
    } const cases[] = {
        {"a full row", &table, 0, {1, 1.5f, 0.5f, 2.0f, 30.0f, 1, 0, 1}},
        {"empty cells read 0", &table, 1, {0, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0}},
        {"missing columns take the defaults", &narrow, 0, {1, 2.0f, 1.0f, 1.0f, 0.0f, 0, 0, 0}},
        {"values out of range are clamped", &table, 2, {0, 0.0f, kMaxSettingsScale, 1.0f, 90.0f, 0, 2, 0}},
        {"a row past the end", &table, 3, neutral},
        {"a negative row", &table, -1, neutral},
        {"no table", nullptr, 0, neutral},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CCombatCameraSettings s = ReadCombatCameraSettings(c.table, c.row);
        EXPECT_EQ(s.m_nPlayerShot, c.expected.m_nPlayerShot);
        EXPECT_FLOAT_EQ(s.m_fDistanceScale, c.expected.m_fDistanceScale);
        EXPECT_FLOAT_EQ(s.m_fCameraLiftScale, c.expected.m_fCameraLiftScale);
        EXPECT_FLOAT_EQ(s.m_fLookLiftScale, c.expected.m_fLookLiftScale);
        EXPECT_FLOAT_EQ(s.m_fAngle, c.expected.m_fAngle);
        EXPECT_EQ(s.m_nOtherSide, c.expected.m_nOtherSide);
        EXPECT_EQ(s.m_nFollow, c.expected.m_nFollow);
        EXPECT_EQ(s.m_nSnap, c.expected.m_nSnap);
    }
}

// The prescribed angle is a magnitude: the camera's current side gives its sign, and the
// other-side cell turns that round. The turn rate is a tenth of the gap, so from 10 to 30 it is 2,
// and from 10 to -30 it is 4. A snap closes the gap first and leaves a rate of 0.
TEST(CombatCamera, ARowThatPrescribesAnAngleSetsItsSideSnapAndTurnRate)
{
    CombatCamFixture f;
    auto combat = f.Make();
    struct Case
    {
        const char* what;
        std::vector<std::string> row;
        float current;
        float target;
        float currentAfter;
        float turnRate;
    } const cases[] = {
        {"the same side as the camera",
         {"r", "0", "1", "1", "1", "30", "0", "0", "0"},
         10.0f,
         30.0f,
         10.0f,
         2.0f},
        {"the other side", {"r", "0", "1", "1", "1", "30", "1", "0", "0"}, 10.0f, -30.0f, 10.0f, 4.0f},
        {"a current angle of 0 counts as positive",
         {"r", "0", "1", "1", "1", "30", "0", "0", "0"},
         0.0f,
         30.0f,
         0.0f,
         3.0f},
        {"snap: the angle jumps at once and no turn is left",
         {"r", "0", "1", "1", "1", "30", "0", "0", "1"},
         -10.0f,
         -30.0f,
         -30.0f,
         0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Four equal rows, because the mode selected below is row 3 and has to exist.
        std::vector<std::vector<std::string>> rows(4, c.row);
        CombatCamTestTable table(rows);
        f.world.table = &table;
        combat->m_fCurrentAngle = c.current;
        // The same behaviour serves all the cases, so the row is put back to 0 to start each
        // switch to row 3 from the same place.
        combat->GetShot().m_nRow = 0;
        combat->SetCameraMode(3, true);
        EXPECT_FLOAT_EQ(combat->m_fTargetAngle, c.target);
        EXPECT_FLOAT_EQ(combat->m_fCurrentAngle, c.currentAfter);
        EXPECT_FLOAT_EQ(combat->m_fTurnRate, c.turnRate);
        EXPECT_EQ(combat->m_bFixedAngle, 1);
    }
}

TEST(CombatCamera, TheFramingDistanceStaysWithinItsLimits)
{
    CombatCamFixture f;
    auto combat = f.Make();
    CCombatCameraShot& shot = combat->GetShot();
    // Three tenths of the field of view, here the tangent of 18 degrees, about 0.325. A half span
    // of 2 therefore needs 2 / 0.325, about 6.16, while 0.5 would need just 1.54 and is raised to
    // the nearest distance of 5.
    const float tangent = std::tan(0.3f * 60.0f * kDegreesToRadians);
    struct Case
    {
        const char* what;
        float scale;
        float halfSpan;
        float ends;
        float angle;
        float expected;
    } const cases[] = {
        {"a small fight is framed from the nearest distance", 1.0f, 0.5f, 1.0f, 20.0f, 5.0f},
        {"a wide one from far enough to hold both", 1.0f, 2.0f, 4.0f, 20.0f, 2.0f / tangent},
        {"the ends of the shot keep their margin", 1.0f, 0.5f, 6.0f, 20.0f, 6.6f},
        {"an angle of exactly 1 widens the margin", 1.0f, 0.5f, 6.0f, -1.0f, 7.2f},
        {"a huge scale stops at the farthest distance", 10.0f, 2.0f, 4.0f, 20.0f, 20.0f},
        {"a zero scale stops at the nearest", 0.0f, 2.0f, 1.0f, 20.0f, 5.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        combat->m_fDistanceScale = c.scale;
        combat->m_fCurrentAngle = c.angle;
        // The ends are placed by hand so that the distance between them is exactly c.ends. With 6
        // between them, the expected 6.6 is 1.1 times that, and 7.2 at an angle of magnitude 1 is
        // 1.2 times.
        shot.m_vP1 = {0, 0, 0};
        shot.m_vP4 = {0, c.ends, 0};
        float d = 0.0f;
        ASSERT_TRUE(combat->FramingDistance(c.halfSpan, 0.75f, d));
        EXPECT_NEAR(d, c.expected, 1e-4f);
    }
}

// There is no usable tangent to divide by at such an angle. Update still answers true, because
// there are fighters to frame, but moves nothing; the two calculations answer false.
TEST(CombatCamera, AFieldOfViewOfZeroOrLessKeepsTheCameraWhereItIs)
{
    for (const float fov : {0.0f, -30.0f})
    {
        SCOPED_TRACE(fov);
        CombatCamFixture f;
        auto combat = f.Make();
        f.camera->SetFieldOfView(fov);
        const Vector position = f.camera->GetPosition();
        const Quaternion orientation = f.camera->GetOrientation();
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_TRUE(combat->Update(0.033f));
        EXPECT_TRUE(VectorsNear(f.camera->GetPosition(), position, 0.0f));
        EXPECT_EQ(f.camera->GetOrientation(), orientation);
        // Recognisable values, so the check after the failed call shows that the output was left
        // unwritten.
        Vector start{1, 2, 3};
        Vector look{4, 5, 6};
        EXPECT_FALSE(combat->ComputeStartPose(start, look));
        EXPECT_EQ(start, Vector(1, 2, 3));
        float d = 0.0f;
        EXPECT_FALSE(combat->FramingDistance(1.0f, 1.0f, d));
    }
}

TEST(CombatCamera, FramesBehindThePlayerAndAnswersFalseWithNobodyToFrame)
{
    CombatCamFixture f;
    auto combat = f.Make();
    // About four seconds of frames, enough for the blended movement to settle before the position
    // is judged.
    for (int frame = 0; frame < 120; ++frame)
        ASSERT_TRUE(combat->Update(0.033f));
    const Vector position = f.camera->GetPosition();
    EXPECT_LT(position.y, -CBehaviorCombatCamera::kMinDistance + 0.5f) << "behind the player";
    EXPECT_LE(position.z, f.world.ground + combat->GetMaxHeight() + 1e-4f);
    EXPECT_GT(f.camera->GetForward().y, 0.9f) << "looking along the fight";

    // With no valid fighter Update reports false and leaves the camera where the last good frame
    // put it.
    combat->SetCombatants(kInvalidObjectId, kInvalidObjectId, true);
    EXPECT_FALSE(combat->Update(0.033f));
    EXPECT_EQ(f.camera->GetPosition(), position);
}

// The 1 takes the sign of the direction of the turn. From 5 toward -45 it becomes -1; from -5 the
// other side is +45, the rate is again 50 * 0.1 = 5, and the result is 1. The angle is thus never
// left at 0, which would belong to neither side.
TEST(CombatCamera, ATurnThatLandsOnZeroGivesPlusOrMinusOne)
{
    struct Case
    {
        float current;
        float expected;
    } const cases[] = {{5.0f, -1.0f}, {-5.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.current);
        CombatCamFixture f;
        // A fixed angle of 45 on the other side: the turn rate is |current - target| * 0.1 = 5.
        CombatCamTestTable table(
            std::vector<std::vector<std::string>>(4, {"r", "0", "1", "1", "1", "45", "1", "0", "0"}));
        f.world.table = &table;
        auto combat = f.Make();
        combat->m_fCurrentAngle = c.current;
        combat->SetCameraMode(3, true);
        // The case depends on this exact rate: with any other, one turn would not land on zero and
        // the check below would say nothing about it.
        ASSERT_FLOAT_EQ(combat->m_fTurnRate, 5.0f);
        combat->TurnAngle(5.0f);
        EXPECT_FLOAT_EQ(combat->m_fCurrentAngle, c.expected);
    }
}

// Selecting the row gives the target 30, on the side of the current 10. Each turn then reverses
// the target's sign before it is checked, so the first value seen is -30.
TEST(CombatCamera, InRowSevenTheTargetFlipsEachTurnAndTheAngleStays)
{
    CombatCamFixture f;
    CombatCamTestTable table(
        std::vector<std::vector<std::string>>(8, {"r", "0", "1", "1", "1", "30", "0", "0", "0"}));
    f.world.table = &table;
    auto combat = f.Make();
    combat->m_fCurrentAngle = 10.0f;
    combat->SetCameraMode(7, true);
    for (const float target : {-30.0f, 30.0f, -30.0f})
    {
        combat->TurnAngle(5.0f);
        EXPECT_FLOAT_EQ(combat->m_fTargetAngle, target);
        EXPECT_FLOAT_EQ(combat->m_fCurrentAngle, 10.0f);
    }
}

TEST(CombatCamera, TheViewTurnsByTheFrameTime)
{
    CombatCamFixture f;
    auto combat = f.Make();
    const Quaternion start = f.camera->GetOrientation();
    // Looking toward +x from the origin: a quarter turn away from the camera's +y.
    combat->m_vSmoothedLook = {10, 0, 0};
    // The smoothed look point was set equal to the requested one, so the turn of the view is the
    // only thing that can move between these two calls.
    combat->ApplyView({0, 0, 0}, {10, 0, 0}, 0.0f, CombatCamTestWorld::kPlayer);
    EXPECT_EQ(f.camera->GetOrientation(), start) << "a frame time of 0 leaves the orientation";
    combat->ApplyView({0, 0, 0}, {10, 0, 0}, 0.01f, CombatCamTestWorld::kPlayer);
    const Vector forward = f.camera->GetForward();
    // With x as the first argument the angle is measured from +y toward +x: 0 is the starting
    // view, 90 the goal.
    EXPECT_NEAR(std::atan2(forward.x, forward.y) * kRadiansToDegrees, 45.0f, 0.5f)
        << "0.01 s closes half the gap";
}

TEST(CombatCamera, PlaceablesFadeToAQuarterAndBackToTheirBaseOpacity)
{
    CombatCamFixture f;
    auto combat = f.Make();
    f.world.placeables[10] = {{0, -3, 1}, 0.5f, true, true, 1.0f, 1.0f};
    // Unmarked and already faded, with a base below 1, so it has to rise and stop at 0.8 rather
    // than at full opacity. Both placeables are added after Make, which keeps their hand-set base
    // values out of reach of the reset.
    f.world.placeables[11] = {{5, 5, 0}, 0.5f, true, false, 0.8f, 0.3f};
    for (int frame = 0; frame < 40; ++frame)
    {
        EXPECT_TRUE(combat->FadePlaceables());
        EXPECT_GE(f.world.placeables[10].opacity, CBehaviorCombatCamera::kPlaceableFadeFloor);
        EXPECT_LE(f.world.placeables[11].opacity, 0.8f);
    }
    EXPECT_FLOAT_EQ(f.world.placeables[10].opacity, 0.25f);
    EXPECT_FLOAT_EQ(f.world.placeables[11].opacity, 0.8f);
    // Leaving the combat camera restores every placeable at once and clears the marks.
    combat->RestoreFadedObjects();
    EXPECT_FLOAT_EQ(f.world.placeables[10].opacity, 1.0f);
    EXPECT_FALSE(f.world.placeables[10].marked);
}

TEST(CombatCamera, CreaturesNearTheCameraFadeWithinSixTenthsAndOne)
{
    CombatCamFixture f;
    auto combat = f.Make();
    CombatCamTestWorld& w = f.world;
    // A large creature beside the camera, a neutral one far off, a dead large one already faded, a small
    // fighter that never fades, and the player's target beside the camera.
    w.objects[20].position = {0.5f, -6, 0};
    // Size decides who fades: at a radius of 1.2, and for the foe at 1.0, the creature fades near
    // the camera, while number 23 keeps the default 0.5 and does not.
    w.objects[20].radius = 1.2f;
    w.objects[21].position = {30, 30, 0};
    w.objects[21].neutral = true;
    // Starts inside the allowed range but below 1, so the return to full opacity can be seen and
    // the bounds hold from the first frame.
    w.objects[21].opacity = 0.62f;
    w.objects[22].position = {0, -6, 0};
    w.objects[22].radius = 1.5f;
    w.objects[22].statuses = {9};
    w.objects[22].opacity = 0.7f;
    w.objects[23].position = {0, -6, 0};
    // Neither 0.6 nor 1, the two values a fade could end at, so finding 0.9 unchanged proves the
    // creature was left alone.
    w.objects[23].opacity = 0.9f;
    w.objects[CombatCamTestWorld::kFoe].radius = 1.0f;
    w.objects[CombatCamTestWorld::kFoe].position = {0, -5, 0};
    w.participants = {20, 21, 22, 23, CombatCamTestWorld::kFoe};
    const Vector cameraPosition{0, -6, 2};
    for (int frame = 0; frame < 20; ++frame)
    {
        EXPECT_TRUE(combat->FadeCreatures(cameraPosition));
        for (const uint32_t id : {20u, 21u})
        {
            EXPECT_GE(w.objects[id].opacity, CBehaviorCombatCamera::kCreatureFadeFloor);
            EXPECT_LE(w.objects[id].opacity, 1.0f);
        }
    }
    EXPECT_FLOAT_EQ(w.objects[20].opacity, 0.6f);
    EXPECT_FLOAT_EQ(w.objects[21].opacity, 1.0f);
    EXPECT_FLOAT_EQ(w.objects[22].opacity, 1.0f) << "a dead fighter is shown again";
    EXPECT_FLOAT_EQ(w.objects[23].opacity, 0.9f) << "small fighters are left to other code";
    EXPECT_FLOAT_EQ(w.objects[CombatCamTestWorld::kFoe].opacity, 0.6f);
    // While the camera is too close the player's target is shown again.
    combat->m_bTooClose = 1;
    // A single call takes the target from 0.6 to 1, so this return happens at once and not in
    // steps.
    combat->FadeCreatures(cameraPosition);
    EXPECT_FLOAT_EQ(w.objects[CombatCamTestWorld::kFoe].opacity, 1.0f);
}

// The upper limit is the ground plus the maximum, 2 + 3 = 5. At the lower end 0.5 is raised to the
// ground at 2 while 1.5 stays, so a small dip below the ground is tolerated. A ground of -9 means
// no walk mesh, and then even -50 passes unchanged.
TEST(CombatCamera, HeightsStayBetweenTheGroundUnderTheFighterAndTheRoomsMaximum)
{
    CombatCamFixture f;
    auto combat = f.Make();
    combat->SetMaxHeight(3.0f);
    f.world.ground = 2.0f;
    struct Case
    {
        float ground;
        float z;
        float expected;
    } const cases[] = {
        {2.0f, 0.5f, 2.0f}, {2.0f, 1.5f, 1.5f},      {2.0f, 5.0f, 5.0f},
        {2.0f, 9.0f, 5.0f}, {-9.0f, -50.0f, -50.0f},
    };
    for (const Case& c : cases)
    {
        f.world.ground = c.ground;
        EXPECT_FLOAT_EQ(combat->ClampHeight({3, 3, c.z}), c.expected) << c.ground << " " << c.z;
    }
    combat->SetCombatants(kInvalidObjectId, kInvalidObjectId, false);
    f.world.ground = 2.0f;
    EXPECT_FLOAT_EQ(combat->ClampHeight({3, 3, 9.0f}), 9.0f)
        << "without a fighter there is nothing to measure from";
}

TEST(CombatCamera, ObstaclesPullTheCameraInFrontOfThem)
{
    CombatCamFixture f;
    auto combat = f.Make();
    // The look point and the candidate share one height and one x, so every expected position
    // differs from them in y alone.
    const Vector look{0, 0, 1.5f};
    const Vector candidate{0, -8, 1.5f};
    // Nothing in the way.
    EXPECT_TRUE(VectorsNear(combat->ResolvePosition(candidate, look), candidate));
    EXPECT_EQ(combat->m_bPulledIn, 0);
    // A wall at y = -4: the camera stands at the wall, inside the fighters' circle.
    f.world.hasWall = true;
    f.world.wallY = -4.0f;
    EXPECT_TRUE(VectorsNear(combat->ResolvePosition(candidate, look), {0, -4, 1.5f}, 1e-4f));
    EXPECT_EQ(combat->m_bPulledIn, 1);
    EXPECT_EQ(combat->m_bTooClose, 0);
    // The same kind of hit, but now one unit from the look point instead of four. That is near
    // enough to raise the too-close flag and to record the spot in m_vClosePosition.
    f.world.wallY = -1.0f;
    combat->ResolvePosition(candidate, look);
    EXPECT_EQ(combat->m_bTooClose, 1);
    EXPECT_TRUE(VectorsNear(combat->m_vClosePosition, {0, -1, 1.5f}, 1e-4f));
    // A placeable that may not fade blocks the view: the camera stands 0.2 in front of where the view from
    // the last look point meets it.
    f.world.hasWall = false;
    f.world.placeables[30] = {{0, -6, 1.5f}, 0.5f, false, false, 1.0f, 1.0f};
    combat->m_vLastLookPoint = look;
    const Vector placed = combat->ResolvePosition(candidate, look);
    // The view runs from y = 0 to y = -8 and meets the obstacle at y = -6, so 0.2 in front means
    // toward the look point, at -5.8.
    EXPECT_NEAR(placed.y, -6.0f + 0.2f, 1e-3f);
    EXPECT_EQ(combat->m_bPulledIn, 1);
    // One that may fade is marked and fades instead.
    f.world.placeables[30].fadeAllowed = true;
    EXPECT_TRUE(VectorsNear(combat->ResolvePosition(candidate, look), candidate));
    EXPECT_TRUE(f.world.placeables[30].marked);
    EXPECT_FLOAT_EQ(f.world.placeables[30].opacity, 0.95f);
    // Without an area nothing is in the way.
    f.world.hasArea = false;
    // Made blocking again, so that the missing area is the only reason left for the candidate to
    // come back unchanged.
    f.world.placeables[30].fadeAllowed = false;
    EXPECT_TRUE(VectorsNear(combat->ResolvePosition(candidate, look), candidate));
}

TEST(CombatCamera, AMissingCombatantSelectsRowSixOnceAndTheAutomaticRowWhenBothAreBack)
{
    CombatCamFixture f;
    auto combat = f.Make();
    combat->Update(0.033f);
    EXPECT_EQ(combat->GetCameraMode(), 0);
    // A copy, because erasing the entry destroys the object that has to return later.
    CombatCamTestObject foe = f.world.objects[CombatCamTestWorld::kFoe];
    f.world.objects.erase(CombatCamTestWorld::kFoe);
    combat->Update(0.033f);
    EXPECT_EQ(combat->GetCameraMode(), CCombatCameraShot::kMissingCombatantRow);
    EXPECT_FLOAT_EQ(combat->m_fTargetDistanceScale, 1.5f);
    // A value no row holds. If the next update loaded row 6 again, it would be overwritten with
    // 1.5.
    combat->m_fTargetDistanceScale = 7.0f;
    combat->Update(0.033f);
    EXPECT_FLOAT_EQ(combat->m_fTargetDistanceScale, 7.0f) << "loaded once";
    f.world.objects[CombatCamTestWorld::kFoe] = foe;
    combat->Update(0.033f);
    EXPECT_EQ(combat->GetCameraMode(), 0);
    EXPECT_FLOAT_EQ(combat->m_fTargetDistanceScale, 1.0f);
}

TEST(CombatCamera, TheShotSnapsOnTheFirstFrameAndTheLiftMovesAQuarterOfAtMostAStep)
{
    CombatCamFixture f;
    auto combat = f.Make();
    CCombatCameraShot& shot = combat->GetShot();
    // The shot is driven directly, without Update, so the angle here and the camera distance
    // further down have to be supplied by hand.
    combat->m_fCurrentAngle = 30.0f;
    shot.ChooseShot(CombatCamTestWorld::kPlayer, CombatCamTestWorld::kFoe);
    // Built from the framing points without blending: P1 = P2 = X; P3 = P4 the corner; lift on P2 and P3.
    EXPECT_TRUE(VectorsNear(shot.m_vP1, shot.m_vX));
    EXPECT_FLOAT_EQ(shot.m_vP2.z, shot.m_vX.z + shot.m_fLiftOffset);
    EXPECT_FLOAT_EQ(shot.m_fLiftOffset, 1.7f) << "the head height of the lower fighter";
    // The first call took the framing points as they were. With the flag cleared, later calls
    // blend from the previous frame.
    combat->m_bFirstFrame = 0;
    // The foe's halo stands much higher: the lift rises by a quarter of at most 0.15 a frame.
    f.world.objects[CombatCamTestWorld::kFoe].haloHeight = 4.0f;
    f.world.objects[CombatCamTestWorld::kFoe].head = 3.0f;
    combat->m_fCameraDistance = 6.0f;
    for (int frame = 0; frame < 10; ++frame)
    {
        const float before = shot.m_fLiftOffset;
        shot.ChooseShot(CombatCamTestWorld::kPlayer, CombatCamTestWorld::kFoe);
        // A quarter of 0.15 is 0.0375. The raised foe keeps the goal more than one full step away
        // for all ten frames, so each of them moves by the same capped amount, 0.375 in total.
        EXPECT_NEAR(shot.m_fLiftOffset - before, 0.0375f, 1e-5f);
    }
    // The lift is added once: P2 settles at its built height plus the lift, not above it.
    for (int frame = 0; frame < 200; ++frame)
        shot.ChooseShot(CombatCamTestWorld::kPlayer, CombatCamTestWorld::kFoe);
    // If the lift were added onto the blended point again, P2 would climb with every one of the
    // 200 calls and this difference would outgrow the lift.
    EXPECT_NEAR(shot.m_vP2.z - shot.m_vP1.z, shot.m_fLiftOffset, 1e-3f);
}

TEST(CombatCamera, ManualOrbitPausesThenCoastsForAsManyFramesAsItsRamp)
{
    CombatCamFixture f;
    auto combat = f.Make();
    combat->m_fCameraDistance = 6.0f;
    // Input for five frames: the ramp climbs 1, 2, 3, 4, 5 (the release frame, which still averages in the
    // last input, takes it to 6).
    for (int frame = 0; frame < 5; ++frame)
        combat->UpdateManualOrbit(20.0f);
    EXPECT_FLOAT_EQ(combat->m_fOrbitRamp, 5.0f);
    EXPECT_EQ(combat->m_bManualOrbit, 1);
    const Vector before = f.camera->GetPosition();
    int pause = 0;
    // The pause is the release frame plus 16 frames, since 15 * 0.033 = 0.495 falls just short of
    // 0.5. The call that finally answers false has already coasted one step, taking the ramp from
    // 6 to 5. The limit of 100 keeps a failure from looping forever.
    while (combat->UpdateManualOrbit(0.0f) && pause < 100)
        ++pause;
    EXPECT_EQ(pause, 17)
        << "the release frame still carries half the last input, then 0.5 s at 0.033 a frame";
    EXPECT_NE(f.camera->GetPosition(), before);
    // Coasting: the ramp falls one a frame; then the orbit is over.
    EXPECT_FLOAT_EQ(combat->m_fOrbitRamp, 5.0f);
    EXPECT_EQ(combat->m_bAfterOrbit, 1);
    int coast = 0;
    while (combat->m_fOrbitRamp > 1.0f && coast < 100)
    {
        combat->UpdateManualOrbit(0.0f);
        ++coast;
    }
    // Four calls bring the ramp from 5 to 1. With the call that ended the pause and the closing
    // one below, that makes six, the height the ramp had reached.
    EXPECT_EQ(coast, 4);
    EXPECT_FALSE(combat->UpdateManualOrbit(0.0f));
    EXPECT_FLOAT_EQ(combat->m_fOrbitRadius, 0.0f);
}

TEST(CombatCamera, TheStartPoseStandsSquareToTheShotAndLooksFromTheCameraAfterTheFirstPersonView)
{
    CombatCamFixture f;
    // The camera comes from the player's left, looking across the fight.
    f.camera->SetPosition({-6, 0, 2});
    Quaternion across;
    Quaternion::FromEulerDegrees(across, -90.0f, 90.0f, 0.0f);
    f.camera->SetOrientation(across);
    auto combat = f.Make();
    Vector position;
    Vector look;
    ASSERT_TRUE(combat->ComputeStartPose(position, look));
    // Square to the shot's span P1..P4, at the framing distance from its middle.
    const CCombatCameraShot& shot = combat->GetShot();
    // The pose is measured from the middle between the ends of the shot, not from the player,
    // although the look point is the player.
    const Vector middle = (shot.m_vP1 + shot.m_vP4) * 0.5f;
    const Vector span = shot.m_vP4 - shot.m_vP1;
    const Vector out = position - middle;
    // A dot product of 0 over x and y means a right angle seen from above. Height is left out
    // because the camera's lift is not part of that rule.
    EXPECT_NEAR(out.x * span.x + out.y * span.y, 0.0f, 1e-3f);
    const float flat = std::sqrt(out.x * out.x + out.y * out.y);
    EXPECT_GE(flat, CBehaviorCombatCamera::kMinDistance - 1e-4f);
    EXPECT_LE(flat, CBehaviorCombatCamera::kMaxDistance + 1e-4f);
    EXPECT_FLOAT_EQ(look.x, 0.0f) << "looking at the player";
    EXPECT_FLOAT_EQ(look.y, 0.0f);
    // The smoothing starts at the look point just returned, so the first blended frame has no
    // older point to swing away from.
    EXPECT_TRUE(VectorsNear(combat->m_vSmoothedLook, look));
    f.world.previousKind = CBehaviorCombatCamera::kFirstPersonKind;
    ASSERT_TRUE(combat->ComputeStartPose(position, look));
    // After the first-person view the look point is the camera's own position instead of the
    // player's, with the same shot and the same fighters.
    EXPECT_EQ(look, f.camera->GetPosition());
    // The foe is still there, so this shows that a start pose cannot be built without the player
    // even when the other fighter exists.
    f.world.objects.erase(CombatCamTestWorld::kPlayer);
    EXPECT_FALSE(combat->ComputeStartPose(position, look));
}

} // namespace
