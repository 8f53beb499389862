#include "walkmeshfixture.h"
#include "worldfixture.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/performancesettings.h"
#include "scene/sceneroom.h"
#include "scene/verdaninterface.h"
#include "story/beziertrack.h"
#include "support/testenv.h"
#include "world/pathfinder.h"
#include "world/polygon.h"
#include "writers/hexgridwriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using veskwriters::FlatWalkMesh;

// The "marsh" area: "hall" (x 0..10) binds to "bighall_" (the first walk-mesh room whose name contains
// "hall", floor at 2.0), not to "hall_" (floor at 5.0); "yard" (x 10..20) binds to "yard_" (floor 1.0);
// "attic" has no walk-mesh room.
const char* const kLayout = "beginlayout\n"
                            "roomcount 6\n"
                            "hall 0 0 0\nbighall_ 0 0 0\nhall_ 0 0 0\nyard 0 0 0\nyard_ 10 0 0\nattic 0 0 0\n"
                            "trackcount 0\nobstaclecount 0\nartplaceablecount 0\ndonelayout\n";

std::string ArtFile()
{
    std::string text = "[scene]\ngrasstexture=gr_marsh\ngrasscount=2\n"
                       "[Grass00]\ngrassid=3\ngrasssize=0.7\ngrasssize_rand=0.3\n"
                       "[Grass01]\ngrassid=4\ngrassdensity=2\n"
                       "[hall]\nCamFOV=200\nCamDistance=0.5\nCamTargetOffset=-3\nfogenabled=1\nFogNear=12\n"
                       "CamPointCount=10\n";
    for (int i = 0; i < 10; ++i)
        text += "CamPoint" + std::to_string(i) + "=" + std::to_string(i) + " 0 0 0 0 0 1 0 0\n";
    text += "[hall_]\nFadeTime=3\n[yard]\nCamPointCount=1\nCamPoint0=1 2\nFadeTime=0.5\n";
    return text;
}

class AreaLayout : public worldtest::WorldTest
{
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        vesktest::WriteFile(m_dir.Join("override/marshlyt.lyt"), kLayout);
        vesktest::WriteFile(m_dir.Join("override/marshlyt.art"), ArtFile());
        WriteWok("bighall_", FlatWalkMesh(0, 0, 10, 10, 2.0f, 2, 2, 0, 15));
        WriteWok("hall_", FlatWalkMesh(0, 0, 10, 10, 5.0f, 2, 2, 0, 15));
        WriteWok("yard_", FlatWalkMesh(0, 0, 10, 10, 1.0f, 2, 2, 0, 15));
        veskwriters::HexGridText hex;
        hex.width = 8;
        hex.height = 8;
        hex.costs.assign(64, 0);
        hex.costs[9] = 255;
        vesktest::WriteFile(m_dir.Join("override/marsh.hex"), veskwriters::BuildHexGridText(hex));
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        Area()->SetResRef(CResRef("marsh"));
        CArea::SetLayoutOverride(CResRef("marshlyt"));
    }
    void TearDown() override
    {
        CArea::SetLayoutOverride(CResRef());
        WorldTest::TearDown();
    }
    void WriteWok(const char* name, const veskwriters::WalkMesh& mesh)
    {
        const veskwriters::Bytes bytes = veskwriters::BuildWalkMesh(mesh);
        vesktest::WriteFile(m_dir.Join(std::string("override/") + name + ".wok"),
                            std::string(bytes.begin(), bytes.end()));
    }
    int32_t IndexOf(const char* name)
    {
        for (int32_t i = 0; i < Area()->GetRoomCount(); ++i)
        {
            if (strcasecmp(Area()->GetRoom(i)->GetName().CStr(), name) == 0)
                return i;
        }
        return -1;
    }
};
} // namespace

TEST_F(AreaLayout, ActivationBindsRoomsToTheFirstWalkMeshRoomContainingTheirName)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_EQ(Area()->GetRoomCount(), 6);
    EXPECT_EQ(Area()->IsArtFileLoaded(), 1);
    EXPECT_NE(Log().find("---Done Activating Area (marsh)---"), std::string::npos);

    struct Case
    {
        Vector m_vPoint;
        const char* m_sRoom;
        float m_fHeight;
    } cases[] = {
        {{5, 5, 0}, "hall", 2.0f},   {{15, 5, 40}, "yard", 1.0f},  {{25, 5, 0}, nullptr, -9.0f},
        {{5, 5, 1500}, nullptr, -9.0f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Area()->GetRoomIndexAtPoint(c.m_vPoint), c.m_sRoom != nullptr ? IndexOf(c.m_sRoom) : -1)
            << c.m_vPoint.x;
        EXPECT_FLOAT_EQ(Area()->GetHeightAtPoint(c.m_vPoint, 1, 0), c.m_fHeight) << c.m_vPoint.x;
    }
    // Walk-mesh rooms are never found by a line test, and a room bound to nothing has no walk mesh.
    CCollisionMeshHit hit;
    EXPECT_FALSE(Area()->GetRoom(IndexOf("bighall_"))->LineTest({5, 5, 10}, {5, 5, -10}, hit));
    EXPECT_EQ(Area()->GetRoom(IndexOf("attic"))->GetWalkMeshModel(), nullptr);
    EXPECT_EQ(Area()->GetRoom(IndexOf("hall"))->GetWalkMeshModel()->m_Name, CResRef("bighall_"));

    // The hex grid is read and handed to the campaign's path finder.
    EXPECT_EQ(Area()->GetGrid().GetCellCount(), 64);
    EXPECT_EQ(Area()->GetGrid().GetCellByte(9), 255);
    EXPECT_EQ(Campaign().GetPathFinder()->GetGrid(), &Area()->GetGrid());
}

TEST_F(AreaLayout, TheArtFileFillsRoomsCamerasAndGrass)
{
    Area()->ActivateArea(nullptr, 0);
    const CRoom* hall = Area()->GetRoom(IndexOf("hall"));
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(hall->m_pCameraSettings, nullptr);
    EXPECT_FLOAT_EQ(hall->m_pCameraSettings->m_fFieldOfView, 160.0f);
    EXPECT_FLOAT_EQ(hall->m_pCameraSettings->m_fDistance, 1.0f);
    EXPECT_FLOAT_EQ(hall->m_pCameraSettings->m_fTargetOffset, 0.0f);
    ASSERT_NE(hall->m_pCameraSettings->m_pTrack, nullptr);
    EXPECT_EQ(hall->m_pCameraSettings->m_pTrack->GetCurveCount(), 8);
    EXPECT_NE(Log().find("CBezierTrack::AddCurve() - No Curves Left."), std::string::npos);
    EXPECT_FLOAT_EQ(hall->m_fFadeTime, 1.0f) << "a section without FadeTime fades over a second";
    EXPECT_FLOAT_EQ(hall->m_fFogNear, 12.0f);
    EXPECT_EQ(hall->m_bFogEnabled, 1);
    EXPECT_FLOAT_EQ(Area()->GetRoom(IndexOf("hall_"))->m_fFadeTime, 3.0f) << "sections match whole names";
    EXPECT_FLOAT_EQ(Area()->GetRoom(IndexOf("attic"))->m_fFadeTime, 0.0f);
    EXPECT_EQ(Area()->GetRoom(IndexOf("attic"))->m_pCameraSettings, nullptr);
    const CRoom* yard = Area()->GetRoom(IndexOf("yard"));
    ASSERT_NE(yard->m_pCameraSettings->m_pTrack, nullptr);
    EXPECT_EQ(yard->m_pCameraSettings->m_pTrack->GetCurveCount(), 0) << "a badly formed point is skipped";

    ASSERT_EQ(Area()->m_aGrassKinds.size(), 2u);
    EXPECT_EQ(Area()->m_aGrassKinds[0].first, 3);
    EXPECT_EQ(Area()->m_aGrassKinds[1].first, 4);
    EXPECT_FLOAT_EQ(Area()->m_aGrassKinds[1].second.m_fSize, 0.7f) << "the second kind inherits grasssize";
    EXPECT_FLOAT_EQ(Area()->m_aGrassKinds[1].second.m_fDensity, 2.0f);
    EXPECT_STREQ(Area()->m_aGrassKinds[1].second.m_szTexture, "gr_marsh");
}

TEST_F(AreaLayout, TheListenerMustMoveFiveHundredthsBeforeTheRoomIsTrackedAgain)
{
    Area()->ActivateArea(nullptr, 0);
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    ICamera* camera = Campaign().GetCamera();
    auto frameAt = [&](float x) {
        player->GetPositional()->SetPosition({x, 5, 3});
        Area()->Update();
        return Area()->GetCurrentRoom() != nullptr ? Area()->GetCurrentRoom()->GetName() : CQorString("");
    };
    EXPECT_STRCASEEQ(frameAt(9.98f).CStr(), "hall");
    if (camera != nullptr)
    {
        EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 160.0f) << "the room's camera settings reach the camera";
    }
    EXPECT_STRCASEEQ(frameAt(10.02f).CStr(), "hall") << "a move of 0.04 keeps the room";
    EXPECT_STRCASEEQ(frameAt(10.08f).CStr(), "yard");
    EXPECT_EQ(Area()->m_nRoomIndex, IndexOf("yard"));
    frameAt(30.0f);
    EXPECT_STRCASEEQ(Area()->GetCurrentRoom()->GetName().CStr(), "yard") << "no room under the listener keeps it";
    EXPECT_EQ(Area()->m_nRoomIndex, -1);
}

TEST_F(AreaLayout, APlaceablesTopRaisesTheGroundAndTheStandingTestReadsTheGrid)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 1, 0));
    auto* crate = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    ASSERT_NE(crate, nullptr);
    crate->GetPositional()->SetPosition({5, 5, 2});
    // The crate's top (walk-checked, not walkable) at height 3 over [4, 6] x [4, 6].
    veskwriters::WalkMesh top = FlatWalkMesh(-1, -1, 1, 1, 1.0f, 1, 1, 0, 8);
    auto geometry = worldtest::GeometryOf(top, {5, 5, 2});
    CRoomWalkMesh mesh;
    mesh.Bind(geometry.get());
    crate->m_pWalkMesh = &mesh;
    EXPECT_NEAR(Area()->GetHeightAtPoint(Vector{5, 5, 0}, 1, 0), 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Area()->GetHeightAtPoint(Vector{8, 5, 0}, 1, 0), 2.0f) << "beside the crate, the floor";
    crate->m_pWalkMesh = nullptr;

    // Standing: off the walk mesh never; on a blocked cell of the grid not for others than the player.
    CGameObject* player = Player();
    EXPECT_EQ(Area()->CanStandAt({5, 5, CArea::kNoGroundHeight}, player, 1.8f, nullptr, nullptr, 0, 0, 1), 0);
    const Vector blocked = Area()->GetGrid().GetCellCenter(9);
    const Vector open = Area()->GetGrid().GetCellCenter(10);
    EXPECT_EQ(Area()->CanStandAt({open.x, open.y, 2}, crate, 1.8f, nullptr, nullptr, 0, 0, 1), 1);
    EXPECT_EQ(Area()->CanStandAt({blocked.x, blocked.y, 2}, crate, 1.8f, nullptr, nullptr, 0, 0, 1), 0);
    EXPECT_EQ(Area()->CanStandAt({blocked.x, blocked.y, 2}, player, 1.8f, nullptr, nullptr, 0, 0, 1), 1);
    Vector found;
    ASSERT_EQ(Area()->FindSafePointNear(blocked.x, blocked.y, 0, 3.0f, crate, 1.8f, found, nullptr, 0, 0, 1), 1);
    EXPECT_NE(Area()->GetGrid().GetCellAtPosition(found.x, found.y, false), 9u);
    EXPECT_FLOAT_EQ(found.z, 2.0f);
}

TEST_F(AreaLayout, AnOffsetPointOnABlockedCellGivesAFreePointBeside)
{
    Area()->ActivateArea(nullptr, 0);
    const Vector blocked = Area()->GetGrid().GetCellCenter(9);
    const Vector start{blocked.x - 2.0f, blocked.y, 2.0f};
    Vector out;
    ASSERT_EQ(Area()->FindSafePointAtOffset(start, Vector{2.0f, 0, 0}, 3.0f, nullptr, 1.8f, out, nullptr, 0, 0, 1),
              1);
    EXPECT_NE(Area()->GetGrid().GetCellAtPosition(out.x, out.y, false), 9u);
    EXPECT_FLOAT_EQ(out.z, 2.0f);
}

TEST_F(AreaLayout, AMoverStepsAwayAtRightAnglesAndAroundABlockedCell)
{
    Area()->ActivateArea(nullptr, 0);
    const Vector from{5, 5, 2};
    const Vector other{7, 5, 2};
    // The step at right angles to the line weighs most; turned clockwise from the other point it is -y.
    const Vector step = Area()->FindMoveAwayPoint(from, other, 2.0f, 0.3f, kInvalidObjectId);
    EXPECT_NEAR(step.x, 5.0f, 1e-4f);
    EXPECT_NEAR(step.y, 3.0f, 1e-4f);
    EXPECT_FLOAT_EQ(step.z, 2.0f);

    // With that cell blocked the mover still gets away, onto another cell and no nearer the other point.
    CGrid& grid = Area()->GetGrid();
    const uint32_t blocked = grid.GetCellAtPosition(5.0f, 3.0f, false);
    ASSERT_NE(blocked, CGrid::kNoCell);
    grid.SetCellByte(blocked, CGrid::kCostBlocked);
    const Vector around = Area()->FindMoveAwayPoint(from, other, 2.0f, 0.3f, kInvalidObjectId);
    EXPECT_NE(grid.GetCellAtPosition(around.x, around.y, false), blocked);
    EXPECT_GT(Vector::Length(around - other), 2.0f);
    EXPECT_GT(Vector::Length(around - from), 0.5f);
}

TEST(Polygon, TheInsideTestCountsEdgesAboveThePoint)
{
    CPolygon square;
    // A repeated vertex and a vertical edge at x = 0.
    square.SetVertices({{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}});
    struct Case
    {
        Vector m_vPoint;
        bool m_bInside;
    } cases[] = {
        {{2, 2, 9}, true},   {{5, 2, 0}, false},  {{2, -0.5f, 0}, false}, {{3.9f, 3.9f, 0}, true},
        {{2, 4.5f, 0}, false}, {{0, 2, 0}, true}, {{2, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.ContainsPoint(c.m_vPoint), c.m_bInside) << c.m_vPoint.x << " " << c.m_vPoint.y;

    Vector point;
    Vector normal;
    ASSERT_TRUE(square.IntersectsSegment({2, 2, 0}, {6, 2, 0}, &point, &normal));
    EXPECT_FLOAT_EQ(point.x, 4.0f);
    EXPECT_FLOAT_EQ(point.y, 2.0f);
    EXPECT_NEAR(normal.x, 1.0f, 1e-3f) << "the edge's direction turned clockwise";
    EXPECT_NEAR(normal.y, 0.0f, 1e-3f);
    EXPECT_FALSE(square.IntersectsSegment({1, 1, 0}, {3, 3, 0}, nullptr, nullptr));
}

TEST_F(AreaLayout, TriggersGiveWhatAnObjectEnteredAndLeftAtAPointAndAlongItsWay)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 3, 0));
    auto* pond = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    auto* gate = Object<CTrigger>(kObjectTypeTrigger, 1, true);
    auto* asleep = Object<CTrigger>(kObjectTypeTrigger, 2, true);
    ASSERT_NE(asleep, nullptr);
    pond->GetGeometry().SetVertices({{2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}});
    gate->GetGeometry().SetVertices({{6, 0, 0}, {7, 0, 0}, {7, 10, 0}, {6, 10, 0}});
    asleep->GetGeometry().SetVertices({{2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}});
    pond->Activate();
    gate->Activate();
    const uint32_t p = pond->GetObjectId();
    const uint32_t g = gate->GetObjectId();
    auto ids = [](const CTriggerIdList& list) {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < list.GetCount(); ++i)
            out.push_back(list[i]);
        return out;
    };

    CTriggerIdList at;
    EXPECT_TRUE(GetTriggersAtPoint({3, 3, 2}, &at, true));
    EXPECT_EQ(ids(at), std::vector<uint32_t>{p}) << "an inactive trigger holds nothing";
    EXPECT_FALSE(GetTriggersAtPoint({5, 5, 2}, nullptr, false));

    // Stepping in, standing still, stepping out.
    CTriggerIdList current;
    CTriggerIdList entered;
    EXPECT_TRUE(GetTriggerChangesAtPoint({3, 3, 2}, current, entered));
    EXPECT_EQ(ids(entered), std::vector<uint32_t>{p});
    EXPECT_TRUE(current.GetCount() == 0);
    current = entered;
    entered.SetSize(0);
    CTriggerIdList stay = current;
    EXPECT_FALSE(GetTriggerChangesAtPoint({3, 3, 2}, stay, entered)) << "no move, no change";
    EXPECT_EQ(stay.GetCount(), 0);
    EXPECT_TRUE(GetTriggerChangesAtPoint({5, 5, 2}, current, entered));
    EXPECT_EQ(ids(current), std::vector<uint32_t>{p}) << "the pond was left";
    EXPECT_EQ(entered.GetCount(), 0);

    // Along a way through both outlines from outside, and out of the pond.
    CTriggerIdList a;
    CTriggerIdList b;
    EXPECT_TRUE(GetTriggerChangesAlongSegment({1, 3, 2}, {8, 3, 2}, a, b));
    EXPECT_EQ(ids(a), (std::vector<uint32_t>{p, g}));
    EXPECT_EQ(ids(b), (std::vector<uint32_t>{p, g}));
    a.SetSize(0);
    b.SetSize(0);
    EXPECT_TRUE(GetTriggerChangesAlongSegment({3, 3, 2}, {5, 3, 2}, a, b));
    EXPECT_EQ(ids(a), std::vector<uint32_t>{p});
    EXPECT_EQ(b.GetCount(), 0);
    // Nothing refuses a crossing without a combat area: the fence test lets the way through.
    CWalkMeshHitTest fences;
    fences.m_bTestTriggers = 1;
    fences.m_nMaterialIndex = 1;
    EXPECT_EQ(Area()->HitTestTriggers({1, 3, 2}, {8, 3, 2}, Player()->GetObjectId(), &fences), 1);
}

TEST_F(AreaLayout, IdleCreaturesNearAPathStepAsideOutsideCutscenes)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 2, 0));
    auto* near = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto* far = Object<CCreature>(kObjectTypeCreature, 1, true);
    for (CCreature* creature : {near, far})
        creature->SetFlags(creature->GetFlags() | OBJECT_FLAG_ACTIVE);
    near->GetPositional()->SetPosition({5, 5.2f, 2});
    far->GetPositional()->SetPosition({5, 9, 2});
    const Vector from{1, 5, 2};
    const Vector to{9, 5, 2};

    Campaign().m_nCutsceneDepth = 1;
    EXPECT_EQ(Area()->ClearPathOfCreatures(Player(), from, to, 0.5f), 0);
    EXPECT_EQ(near->GetAI()->GetCurrentAction(), 0);
    Campaign().m_nCutsceneDepth = 0;

    EXPECT_EQ(Area()->ClearPathOfCreatures(Player(), from, to, 0.5f), 1);
    EXPECT_EQ(near->GetAI()->GetCurrentAction(), AI_ACTION_MOVE_TO_POINT);
    EXPECT_EQ(far->GetAI()->GetCurrentAction(), 0) << "beyond its radius and the margin";
}

TEST_F(AreaLayout, RoomsJoinTheScenesRoomsAndWalkMeshModelsAreKeptInEveryRoomsView)
{
    std::unique_ptr<Scene> scene(CreateScene("arealayout"));
    ASSERT_NE(scene, nullptr);
    Area()->ActivateArea(scene.get(), 0);
    ASSERT_EQ(scene->GetRoomCount(), Area()->GetRoomCount());
    for (int32_t i = 0; i < Area()->GetRoomCount(); ++i)
    {
        EXPECT_EQ(Area()->GetRoom(i)->GetSceneRoom(), scene->GetRoom(i));
        EXPECT_STRCASEEQ(scene->GetRoom(i)->GetName(), Area()->GetRoom(i)->GetName().CStr());
    }
    SceneRoom* hall = scene->FindRoom("hall");
    for (const char* walkRoom : {"bighall_", "hall_", "yard_"})
    {
        SceneRoom* model = scene->FindRoom(walkRoom);
        EXPECT_TRUE(model->kept) << walkRoom;
        EXPECT_GE(hall->visibleRooms.Find(model), 0) << walkRoom;
        EXPECT_GE(scene->FindRoom("attic")->visibleRooms.Find(model), 0) << walkRoom;
    }
    EXPECT_FALSE(hall->kept);
    EXPECT_EQ(hall->visibleRooms.count, 3);

    // The room's model state is the scene's; the walk meshes answer whatever it is.
    CRoom* room = Area()->GetRoom(IndexOf("hall"));
    EXPECT_FALSE(room->ModelStateIs1());
    hall->state = kRoomLoaded;
    EXPECT_TRUE(room->ModelStateIs1());
    EXPECT_FLOAT_EQ(Area()->GetHeightAtPoint(Vector{5, 5, 0}, 1, 0), 2.0f);
    Area()->UnloadRoomModels();
    EXPECT_EQ(hall->state, kRoomNotLoaded);

    Area()->UnloadArea();
    EXPECT_EQ(Area()->GetRoomCount(), 0);
    EXPECT_FALSE(Area()->IsActive()) << "the area leaves play with its rooms";
}

TEST_F(AreaLayout, EnteringARoomSetsItsFogAndBloomAtOnceOrFadesFromThePreviousRoom)
{
    std::unique_ptr<Scene> scene(CreateScene("arealayout"));
    Area()->ActivateArea(scene.get(), 0);
    CPlayerCreature* player = Player();
    auto frameAt = [&](float x) {
        player->GetPositional()->SetPosition({x, 5, 3});
        Area()->Update();
    };
    float fogNear = 0, fogFar = 0;
    float bloom[4] = {};

    // The first room has no room before it: everything at once.
    SetBloomParams(0.5f, 0.5f, 0.5f, 1.5f);
    frameAt(5.0f);
    scene->GetFogRange(&fogNear, &fogFar);
    EXPECT_TRUE(scene->IsFogEnabled());
    EXPECT_EQ(Area()->m_aEngineAnimations.GetCount(), 0);
    EXPECT_FLOAT_EQ(fogNear, 12.0f);
    EXPECT_FLOAT_EQ(fogFar, 500.0f);
    GetBloomParams(&bloom[0], &bloom[1], &bloom[2], &bloom[3]);
    EXPECT_FLOAT_EQ(bloom[0], 0.92f);
    EXPECT_FLOAT_EQ(bloom[3], 2.0f);

    // A room without fog switches it off, even though it fades its other values in.
    frameAt(15.0f);
    EXPECT_STRCASEEQ(Area()->GetCurrentRoom()->GetName().CStr(), "yard");
    EXPECT_FALSE(scene->IsFogEnabled());
    scene->SetFogRange(2.0f, 20.0f);
    scene->SetFogColour({0, 0, 0});
    DeleteEngineAnimations(Area()->m_aEngineAnimations);

    // Back into the hall, which fades over a second from what the scene shows.
    frameAt(5.0f);
    scene->GetFogRange(&fogNear, &fogFar);
    EXPECT_TRUE(scene->IsFogEnabled());
    EXPECT_FLOAT_EQ(fogNear, 2.0f) << "the fade has not stepped yet";
    StepEngineAnimations(Area()->m_aEngineAnimations, 0.5f);
    scene->GetFogRange(&fogNear, &fogFar);
    EXPECT_FLOAT_EQ(fogNear, 7.0f);
    EXPECT_FLOAT_EQ(fogFar, 260.0f);
    EXPECT_FLOAT_EQ(scene->GetFogColour().x, 127.5f);
    StepEngineAnimations(Area()->m_aEngineAnimations, 0.6f);
    scene->GetFogRange(&fogNear, &fogFar);
    EXPECT_FLOAT_EQ(fogNear, 12.0f);
    EXPECT_FLOAT_EQ(fogFar, 500.0f);
    EXPECT_EQ(Area()->m_aEngineAnimations.GetCount(), 0) << "finished fades leave the running list";
    Area()->UnloadArea();
}

TEST_F(AreaLayout, PerformanceSettingsComeFromTheAreasSectionAndFallBackToTheirDefaults)
{
    vesktest::WriteFile(m_dir.Join("override/gg_performance.ini"),
                        "[marsh]\ngrassbinsize=3.5\nuse2passocean=1\nshadowlodfar=far\ncharacterfadenear=8\n"
                        "[cliffs]\nclothlodfar=40\n");
    // The game's own alias for the file's folder.
    g_pQorBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
    Area()->ActivateArea(nullptr, 0);
    const EnginePerformanceSettings& set = g_EnginePerformance;
    EXPECT_FLOAT_EQ(set.grassBinSize, 3.5f);
    EXPECT_EQ(set.twoPassOcean, 1);
    EXPECT_FLOAT_EQ(set.shadowLodFar, 24.0f) << "a value that does not parse";
    EXPECT_FLOAT_EQ(set.characterFadeNear, 8.0f);
    EXPECT_FLOAT_EQ(set.characterFadeFar, 24.0f);

    // The next area's settings do not inherit the last one's.
    CArea::ApplyPerformanceSettings(CQorString("cliffs"));
    EXPECT_FLOAT_EQ(set.grassBinSize, 12.6f);
    EXPECT_EQ(set.twoPassOcean, 0);
    EXPECT_FLOAT_EQ(set.clothLodFar, 40.0f);
    CArea::ApplyPerformanceSettings(CQorString("plains"));
    EXPECT_FLOAT_EQ(set.clothLodFar, 24.0f);
    EXPECT_FLOAT_EQ(set.characterFadeNear, 16.0f);
}
