#include "walkmeshfixture.h"
#include "worldfixture.h"

#include "app/inputstaterequest.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/resgff.h"
#include "combat/ampeffect.h"
#include "combat/rules.h"
#include "creatures/playercontrol.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "objects/animbase.h"
#include "platform/crt/crt.h"
#include "render/material.h"
#include "render/texture.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/hostcallbacks.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "scene/sceneenvironment.h"
#include "scene/scenefakes.h"
#include "scene/sceneroom.h"
#include "scene/sceneroomanimation.h"
#include "scene/verdaninterface.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "story/beziertrack.h"
#include "story/camerabehaviormanager.h"
#include "story/cutscenecamera.h"
#include "story/playercamera.h"
#include "support/soundinstall.h"
#include "support/testenv.h"
#include "support/twodabuilder.h"
#include "world/pathfinder.h"
#include "world/polygon.h"
#include "writers/rampwriter.h"
#include "world/trigger.h"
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
                       "[Grass01]\ngrassid=4\ngrassdensity=2\ngrassfalloff=5 20\nGrasssParseclumpsize=7\n"
                       "GrasssParselevel=3\nGrasssParseclumpradius=2.5\n"
                       "[hall]\nCamFOV=200\nCamDistance=0.5\nCamTargetOffset=-3\nfogenabled=1\nFogNear=12\n"
                       "CamStationary=0\nCamPointCount=10\n";
    for (int i = 0; i < 10; ++i)
        text += "CamPoint" + std::to_string(i) + "=" + std::to_string(i) + " 0 0 0 0 0 1 0 0\n";
    text +=
        "[hall_]\nFadeTime=3\nCamPointCount=99\nCamPoint0=0 0 9 0 0 0 1 0 0\nCamPoint1=2 0 9 0 0 0 0 0 0\n"
        "CamHeight=500\nCamFOV=nan\nCamHeightMax=-4\n"
        "[bighall_]\nCamPointCount=0\nCamStartPosition=0.25\nCamPoint0=0 0 9 0 0 0 1 0 0\n"
        "CamPoint1=2 0 9 0 0 0 0 0 0\nCamPoint2=4 0 9 0 0 0 0 0 0\n"
        "[yard]\nCamPointCount=1\nCamPoint0=1 2\nFadeTime=0.5\n";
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
        // The rooms' colour ramps, which the stack reads when a room shows them.
        for (const char* ramp : {"override/amp_grey.amp", "override/amp_green.amp"})
        {
            const veskwriters::Bytes bytes = veskwriters::BuildColourRamp(veskwriters::IdentityColourRamp());
            vesktest::WriteFile(m_dir.Join(ramp), std::string(bytes.begin(), bytes.end()));
        }
        WriteRoomList();
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        Area()->SetResRef(CResRef("marsh"));
        CArea::SetLayoutOverride(CResRef("marshlyt"));
    }
    void TearDown() override
    {
        // Rooms set process-wide values: the colour ramps and the clear colour.
        CAmpEffect::ClearAll();
        SetRendererClearColour(0xFF000000u);
        CArea::SetLayoutOverride(CResRef());
        g_bAutoLoadArea = 0;
        g_AutoLoadArea = CResRef();
        WorldTest::TearDown();
    }
    void WriteWok(const char* name, const veskwriters::WalkMesh& mesh)
    {
        const veskwriters::Bytes bytes = veskwriters::BuildWalkMesh(mesh);
        vesktest::WriteFile(m_dir.Join(std::string("override/") + name + ".wok"),
                            std::string(bytes.begin(), bytes.end()));
    }
    // The rules' table 161, the room list: another area's "hall" first, then this area's "hall", which
    // names the henchman "kai" (and "jin" with 0), and "yard", which names "jin".
    void WriteRoomList()
    {
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        for (int i = 0; i <= 161; ++i)
            master.Row({i == 161 ? "roomlist" : "none", "0", "****", "****"});
        vesktest::WriteFile(m_dir.Join("override/2DAs.2da"), vesktest::Build2DAText(master));
        vesktest::TwoDATable rooms;
        rooms.columns = {"Area", "Room", "jin", "kai"};
        rooms.Row({"a0", "hall", "1", "1"});
        rooms.Row({"MARSH", "HALL", "0", "1"});
        rooms.Row({"marsh", "yard", "1", "0"});
        vesktest::WriteFile(m_dir.Join("override/roomlist.2da"), vesktest::Build2DAText(rooms));
    }
    // The rules read again, now that the room list can be found.
    void LoadRoomList()
    {
        g_pRules->Shutdown();
        g_pRules->Initialize();
        ASSERT_NE(g_pRules->GetTable(161), nullptr);
    }
    // The rules' table 0, the surface materials, with these rows (columns Label, WalkCheck, LineOfSight,
    // Walk, Drivable) beside the room list; the rules are read again only by LoadSurfaceTable.
    void WriteSurfaceTable(std::initializer_list<std::vector<std::string>> rows)
    {
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        for (int i = 0; i <= 161; ++i)
            master.Row({i == 0 ? "surfacemat" : i == 161 ? "roomlist" : "none", "0", "****", "****"});
        vesktest::WriteFile(m_dir.Join("override/2DAs.2da"), vesktest::Build2DAText(master));
        vesktest::TwoDATable surfaces;
        surfaces.columns = {"Label", "WalkCheck", "LineOfSight", "Walk", "Drivable"};
        for (const std::vector<std::string>& row : rows)
            surfaces.Row(row);
        vesktest::WriteFile(m_dir.Join("override/surfacemat.2da"), vesktest::Build2DAText(surfaces));
    }
    // The override folder listed again so that files written since are found, and the rules read again.
    void LoadSurfaceTable()
    {
        ASSERT_EQ(g_pResMan->RemoveDirectory("OVERRIDE:"), 1);
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        LoadRoomList();
        ASSERT_NE(g_pRules->GetTable(0), nullptr);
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
        {{5, 5, 0}, "hall", 2.0f},
        {{15, 5, 40}, "yard", 1.0f},
        {{25, 5, 0}, nullptr, -9.0f},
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

// Each face's word is built from its own material row, whether the id repeats, comes back after others,
// lies past the table or beyond the small ids.
TEST_F(AreaLayout, EveryFaceTakesTheFlagsOfItsOwnMaterialRow)
{
    WriteSurfaceTable({{"dirt", "1", "0", "1", "0"},
                       {"wall", "1", "1", "0", "0"},
                       {"road", "0", "0", "1", "1"},
                       {"void", "****", "****", "****", "****"}});
    veskwriters::WalkMesh mesh = FlatWalkMesh(0, 0, 10, 10, 2.0f, 4, 1, 0, 0);
    const uint32_t materials[] = {1, 0, 1, 2, 3, 7, 300, 2};
    ASSERT_EQ(mesh.faces.size(), std::size(materials));
    for (size_t i = 0; i < std::size(materials); ++i)
        mesh.faces[i].material = materials[i];
    WriteWok("bighall_", mesh);
    ASSERT_NO_FATAL_FAILURE(LoadSurfaceTable());

    Area()->ActivateArea(nullptr, 0);
    const CRoomWalkMesh* walk = Area()->GetRoom(IndexOf("bighall_"))->GetWalkMesh();
    ASSERT_NE(walk, nullptr);
    // Walk 1, drivable 2, line of sight 4, walk check 8.
    const uint32_t flagsOf[] = {8 | 1, 8 | 4, 1 | 2, 0};
    for (int32_t face = 0; face < int32_t(std::size(materials)); ++face)
    {
        const uint32_t id = materials[face];
        EXPECT_EQ(walk->GetFaceMaterial(face), id << 4 | (id < 4 ? flagsOf[id] : 0u)) << "face " << face;
    }
}

// Two walk-mesh rooms side by side: "bighall_" (x 0..10, floor 2) and "yard_" (x 10..20, floor 1). The
// player's sweep (slot 4) is stopped by faces without the drivable bit, other creatures' (slot 1) by faces
// without the walk bit; the open edge where the rooms meet stops neither.
TEST_F(AreaLayout, AMoverCrossesTheJoinOfTwoRoomsButNotAFloorItMayNotWalkOn)
{
    WriteSurfaceTable(
        {{"earth", "1", "1", "1", "1"}, {"creaturesonly", "1", "1", "1", "0"}, {"wall", "1", "1", "0", "0"}});
    WriteWok("bighall_", FlatWalkMesh(0, 0, 10, 10, 2.0f, 2, 2, 0, 0));
    // The yard's cells by x 10..15: y 0..3.3 a wall, y 3.3..6.7 a floor only other creatures may walk on;
    // the rest earth.
    veskwriters::WalkMesh yard = FlatWalkMesh(0, 0, 10, 10, 1.0f, 2, 3, 0, 0);
    yard.faces[0].material = yard.faces[1].material = 2;
    yard.faces[4].material = yard.faces[5].material = 1;
    WriteWok("yard_", yard);
    ASSERT_NO_FATAL_FAILURE(LoadSurfaceTable());
    Area()->ActivateArea(nullptr, 0);
    const CRoom* yardRoom = Area()->GetRoom(IndexOf("yard_"));
    ASSERT_NE(yardRoom, nullptr);

    constexpr int32_t kPlayer = 4;
    constexpr int32_t kCreature = 1;
    constexpr uint32_t kPasses = 99;
    struct Case
    {
        const char* m_sName;
        Vector m_vFrom;
        Vector m_vTo;
        int32_t m_nSlot;
        uint32_t m_nStoppedBy; // the surface row of the face that stops the mover; kPasses: nothing does
    } cases[] = {
        {"player into the yard", {9.0f, 8.5f, 2.0f}, {11.0f, 8.5f, 1.0f}, kPlayer, kPasses},
        {"player back into the hall", {11.0f, 8.5f, 1.0f}, {9.0f, 8.5f, 2.0f}, kPlayer, kPasses},
        {"creature into the yard", {9.0f, 8.5f, 2.0f}, {11.0f, 8.5f, 1.0f}, kCreature, kPasses},
        {"player along the yard", {16.0f, 1.0f, 1.0f}, {16.0f, 9.0f, 1.0f}, kPlayer, kPasses},
        {"player into the wall", {9.0f, 1.5f, 2.0f}, {11.0f, 1.5f, 1.0f}, kPlayer, 2},
        {"creature into the wall", {9.0f, 1.5f, 2.0f}, {11.0f, 1.5f, 1.0f}, kCreature, 2},
        {"player onto the creatures' floor", {9.0f, 5.0f, 2.0f}, {11.0f, 5.0f, 1.0f}, kPlayer, 1},
        {"creature onto its floor", {9.0f, 5.0f, 2.0f}, {11.0f, 5.0f, 1.0f}, kCreature, kPasses},
    };
    for (const Case& c : cases)
    {
        CWalkMeshHitTest slot;
        slot.m_nMaterialIndex = c.m_nSlot;
        CWalkMeshHitTest hit;
        const int result = Area()->HitTest(c.m_vFrom, c.m_vTo, 0.3f, 1.8f, &slot, kInvalidObjectId, 0, &hit);
        if (c.m_nStoppedBy == kPasses)
        {
            EXPECT_EQ(result, 1) << c.m_sName;
            continue;
        }
        EXPECT_EQ(result, -1) << c.m_sName;
        EXPECT_EQ(hit.m_pRoom, yardRoom) << c.m_sName;
        EXPECT_EQ(yardRoom->GetWalkMesh()->GetFaceMaterial(hit.m_nFace) >> 4, c.m_nStoppedBy) << c.m_sName;
        EXPECT_GE(hit.m_vHitPoint.x, 10.0f) << c.m_sName << ": stopped on the yard's side of the join";
    }
}

TEST_F(AreaLayout, TheArtFileFillsRoomsCamerasAndGrass)
{
    {
        worldtest::WarningCapture warnings;
        Area()->ActivateArea(nullptr, 0);
        EXPECT_TRUE(warnings.Holds("CBezierTrack::AddCurve() - No Curves Left."));
        EXPECT_FALSE(warnings.Holds(".art file for room hall_ has badly formed CamPoint2 (need 9 floats)"))
            << "points the section does not give are passed over quietly";
    }
    const CRoom* hall = Area()->GetRoom(IndexOf("hall"));
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(hall->m_pCameraSettings, nullptr);
    EXPECT_FLOAT_EQ(hall->m_pCameraSettings->m_fFieldOfView, 160.0f);
    EXPECT_FLOAT_EQ(hall->m_pCameraSettings->m_fDistance, 1.0f);
    EXPECT_FLOAT_EQ(hall->m_pCameraSettings->m_fTargetOffset, 0.0f);
    ASSERT_NE(hall->m_pCameraSettings->m_pTrack, nullptr);
    EXPECT_EQ(hall->m_pCameraSettings->m_pTrack->GetCurveCount(), 8);
    EXPECT_FLOAT_EQ(hall->m_fFadeTime, 1.0f) << "a section without FadeTime fades over a second";
    EXPECT_FLOAT_EQ(hall->m_fFogNear, 12.0f);
    EXPECT_EQ(hall->m_bFogEnabled, 1);
    EXPECT_FLOAT_EQ(Area()->GetRoom(IndexOf("hall_"))->m_fFadeTime, 3.0f) << "sections match whole names";
    EXPECT_FLOAT_EQ(Area()->GetRoom(IndexOf("attic"))->m_fFadeTime, 0.0f);
    EXPECT_EQ(Area()->GetRoom(IndexOf("attic"))->m_pCameraSettings, nullptr);
    const CRoom* yard = Area()->GetRoom(IndexOf("yard"));
    ASSERT_NE(yard->m_pCameraSettings->m_pTrack, nullptr);
    EXPECT_EQ(yard->m_pCameraSettings->m_pTrack->GetCurveCount(), 0) << "a badly formed point is skipped";
    // A count of 0 or beyond the points given reads the points there are; clamps and a value that is no
    // number (which keeps the default).
    const CAreaCameraTrack* zero = Area()->GetRoom(IndexOf("bighall_"))->m_pCameraSettings.get();
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(zero->m_pTrack, nullptr);
    EXPECT_EQ(zero->m_pTrack->GetCurveCount(), 2);
    EXPECT_FLOAT_EQ(zero->m_pTrack->GetProgress(), 0.25f) << "CamStartPosition";
    const CAreaCameraTrack* many = Area()->GetRoom(IndexOf("hall_"))->m_pCameraSettings.get();
    ASSERT_NE(many->m_pTrack, nullptr);
    EXPECT_EQ(many->m_pTrack->GetCurveCount(), 1);
    EXPECT_FLOAT_EQ(many->m_fHeight, 100.0f);
    EXPECT_FLOAT_EQ(many->m_fFieldOfView, 60.0f);
    EXPECT_FLOAT_EQ(many->m_fHeightMax, 1.0f);

    ASSERT_EQ(Area()->m_aGrassKinds.size(), 2u);
    EXPECT_EQ(Area()->m_aGrassKinds[0].first, 3);
    EXPECT_EQ(Area()->m_aGrassKinds[1].first, 4);
    EXPECT_FLOAT_EQ(Area()->m_aGrassKinds[1].second.m_fSize, 0.7f) << "the second kind inherits grasssize";
    EXPECT_FLOAT_EQ(Area()->m_aGrassKinds[1].second.m_fDensity, 2.0f);
    EXPECT_STREQ(Area()->m_aGrassKinds[1].second.m_szTexture, "gr_marsh");

    // A kind without "grassfalloff" keeps the engine's fall-off pair; one with it has its squares.
    ASSERT_GT(g_aGrassTypes.count, 4);
    const GrassRecord engine;
    EXPECT_FLOAT_EQ(g_aGrassTypes[3].nearDistanceSq, engine.nearDistanceSq);
    EXPECT_FLOAT_EQ(g_aGrassTypes[3].farDistanceSq, engine.farDistanceSq);
    EXPECT_GT(engine.nearDistanceSq, 0.0f);
    EXPECT_FLOAT_EQ(g_aGrassTypes[4].nearDistanceSq, 25.0f);
    EXPECT_FLOAT_EQ(g_aGrassTypes[4].farDistanceSq, 400.0f);
    // The clump keys go to the engine's set-up with the rest of the kind (which of them a type keeps is
    // the engine's business).
    const GrassRecord second = CArea::ToEngineGrassRecord(Area()->m_aGrassKinds[1].second);
    EXPECT_EQ(second.clumpSize, 7);
    EXPECT_FLOAT_EQ(second.sparseLevel, 3.0f);
    EXPECT_FLOAT_EQ(second.clumpRadius, 2.5f);
}

TEST_F(AreaLayout, TheListenerMustMoveFiveHundredthsBeforeTheRoomIsTrackedAgain)
{
    Area()->ActivateArea(nullptr, 0);
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    ICamera* camera = Campaign().GetCamera();
    auto frameAt = [&](float x)
    {
        player->GetPositional()->SetPosition({x, 5, 3});
        Area()->Update();
        return Area()->GetCurrentRoom() != nullptr ? Area()->GetCurrentRoom()->GetName() : CQorString("");
    };
    EXPECT_STRCASEEQ(frameAt(9.98f).CStr(), "hall");
    ASSERT_NE(camera, nullptr);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 160.0f) << "the room's track camera takes its field of view";
    EXPECT_STRCASEEQ(frameAt(10.02f).CStr(), "hall") << "a move of 0.04 keeps the room";
    EXPECT_STRCASEEQ(frameAt(10.08f).CStr(), "yard");
    EXPECT_EQ(Area()->m_nRoomIndex, IndexOf("yard"));
    frameAt(30.0f);
    EXPECT_STRCASEEQ(Area()->GetCurrentRoom()->GetName().CStr(), "yard")
        << "no room under the listener keeps it";
    EXPECT_EQ(Area()->m_nRoomIndex, -1);
}

// The camera looks from its place at the point (within a small angle).
::testing::AssertionResult LooksAt(const ICamera& camera, const Vector& point)
{
    Vector toPoint = point - camera.GetPosition();
    Vector::Normalize(toPoint);
    const float dot = Vector::Dot(camera.GetForward(), toPoint);
    if (dot > 0.999f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "forward . direction = " << dot;
}

// Entering rooms switches the player's camera behaviours: the hall's track camera rides its track (x 0..8 on
// the x axis) beside the player; a room without a track hands over to the player camera with the room's
// distance and height, blending from where the camera was; a second such room re-attaches the running
// player camera and fades the field of view. A cutscene takes the camera and gives it back where it was,
// moved as the player moved.
TEST_F(AreaLayout, RoomsSwitchThePlayersCameraBetweenTheirTrackAndThePlayerCamera)
{
    Area()->ActivateArea(nullptr, 0);
    CPlayerCreature* player = Player();
    ICamera* camera = Campaign().GetCamera();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(camera, nullptr);
    // The body model the cameras follow (no camera hook: its own position).
    player->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    Gob* body = new Gob("playerbody");
    player->GetAnimBase()->AdoptModel(body);
    player->SetOrientation(Vector{1.0f, 0.0f, 0.0f});
    // A frame: the manager hands over, the camera runs its behaviour, a finished blend hands over.
    auto step = [&](float dt)
    {
        CCameraBehaviorManager* manager = player->m_pCameraManager.get();
        manager->Update(dt);
        camera->Update(dt);
        manager->Update(0.0f);
    };
    auto placePlayer = [&](const Vector& where)
    {
        player->GetPositional()->SetPosition(where);
        body->SetPosition(where.x, where.y, where.z);
    };
    auto frameAt = [&](float x, float dt)
    {
        placePlayer({x, 5, 3});
        Area()->Update();
        step(dt);
    };
    // A new manager asks for the player camera (here without a room: nothing is attached).
    placePlayer({50, 50, 3});
    CCameraBehaviorManager* holder = GetPlayerCameraManager(*player, true);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    EXPECT_EQ(GetPlayerCameraManager(*player, true), holder) << "made once";
    EXPECT_EQ(holder->GetPlayerCamera()->GetTarget(), body);
    camera->SetPosition({0, 20, 10});

    // The hall: the track camera with its field of view at once, through a transition; the camera starts
    // farther than 4 from the player, so the transition gives up in its first frame.
    placePlayer({5, 5, 3});
    Area()->Update();
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorTrack);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 160.0f);
    EXPECT_EQ(Area()->m_aEngineAnimations.GetCount(), 0);
    ASSERT_TRUE(holder->IsTransitionRunning());
    EXPECT_EQ(camera->GetController(-1), holder->GetTransitionCamera());
    step(0.1f);
    EXPECT_FALSE(holder->IsTransitionRunning());
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorTrack);
    EXPECT_EQ(camera->GetController(-1), holder->GetTrackCamera());
    // Walking along: the camera keeps the track's target distance (4) behind the player's projection on
    // the track, stepping over a curve a frame, and looks at the player.
    for (int frame = 0; frame < 10; ++frame)
        frameAt(7.0f, 1.0f / 30.0f);
    EXPECT_NEAR(Vector::Length(camera->GetPosition() - Vector{3, 0, 0}), 0.0f, 1e-3f);
    EXPECT_TRUE(LooksAt(*camera, Vector{7, 5, 3}));

    // The yard without a track: the player camera, springing to behind the player at the yard's distance,
    // two above the ground (the yard's floor at 1).
    CAreaCameraTrack* yard = Area()->GetRoom(IndexOf("yard"))->m_pCameraSettings.get();
    ASSERT_NE(yard, nullptr);
    yard->m_pTrack.reset();
    yard->m_fDistance = 3.0f;
    yard->m_fHeight = 2.0f;
    yard->m_fFieldOfView = 50.0f;
    frameAt(15.0f, 0.0f);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    EXPECT_EQ(holder->GetPreviousType(), kCameraBehaviorTrack);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 50.0f);
    EXPECT_FLOAT_EQ(holder->GetPlayerCamera()->GetCameraDistance(), 3.0f);
    for (int frame = 0; frame < 90; ++frame)
        frameAt(15.0f, 1.0f / 30.0f);
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);
    EXPECT_NEAR(Vector::Length(camera->GetPosition() - Vector{12, 5, 3}), 0.0f, 1e-2f);
    EXPECT_NEAR(holder->GetPlayerCamera()->GetHeading(), -90.0f + 360.0f, 1e-2f)
        << "facing +x, at the player";

    // Back in the hall, now without its track: the running player camera re-attaches (the hall's distance 1)
    // and its field of view fades over a second.
    CAreaCameraTrack* hall = Area()->GetRoom(IndexOf("hall"))->m_pCameraSettings.get();
    hall->m_pTrack.reset();
    frameAt(5.0f, 0.0f);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    EXPECT_FALSE(holder->IsTransitionRunning());
    EXPECT_FLOAT_EQ(holder->GetPlayerCamera()->GetCameraDistance(), 1.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 50.0f);
    StepEngineAnimations(Area()->m_aEngineAnimations, 0.5f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 105.0f);
    StepEngineAnimations(Area()->m_aEngineAnimations, 0.5f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 160.0f);

    // A cutscene takes the camera; a new request for another camera is refused while it runs.
    const Vector before = camera->GetPosition();
    Campaign().StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorCutscene);
    EXPECT_EQ(Campaign().GetCameraBehaviorType(), kCameraBehaviorCutscene);
    EXPECT_EQ(Campaign().GetPlayerCutsceneCamera(), holder->GetCutsceneCamera());
    EXPECT_EQ(camera->GetController(-1), holder->GetCutsceneCamera()) << "at once";
    holder->SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorCutscene);
    camera->SetPosition({1, 1, 9});
    step(0.1f);
    EXPECT_EQ(camera->GetPosition(), Vector(1, 1, 9)) << "the cutscene places the camera";
    // Its end puts the camera back where the player camera had it, moved as the player moved, at once.
    placePlayer({6, 6, 3});
    Campaign().EndCutscene(0, 0, 0);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    EXPECT_FALSE(holder->IsTransitionRunning());
    EXPECT_NEAR(Vector::Length(camera->GetPosition() - (before + Vector{1, 1, 0})), 0.0f, 1e-3f);

    // A locked manager refuses switches; no room under the player restores nothing but a warning.
    holder->m_bLocked = 1;
    holder->SetCameraBehavior(kCameraBehaviorTrack, nullptr);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    holder->m_bLocked = 0;
    placePlayer({50, 50, 3});
    {
        worldtest::WarningCapture warnings;
        holder->RestoreDefRoomCameraBehavior();
        EXPECT_TRUE(warnings.Holds(
            "RestoreDefRoomCameraBehavior: No room found when trying to restore default camera behavior"));
    }
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    Area()->UnloadArea();
}

// The combat camera in a fight, the combat-end transition when the fight is over, the player's first-person
// view and the free camera: which requests each takes, the input token (no input) a blend into the combat
// or first-person view holds, and what the look and stick input do to each.
TEST_F(AreaLayout, CombatFirstPersonAndFreeCamerasTakeTheirTurnsAndHoldTheInputWhileTheyBlendIn)
{
    Area()->ActivateArea(nullptr, 0);
    CPlayerCreature* player = Player();
    ICamera* camera = Campaign().GetCamera();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(camera, nullptr);
    Area()->GetRoom(IndexOf("yard"))->m_pCameraSettings->m_pTrack.reset();
    player->SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    player->GetPositional()->SetPosition({15, 5, 3});
    // The body model the first-person and free cameras hang on (no camera hook: its chest).
    player->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    Gob* body = new Gob("playerbody");
    player->GetAnimBase()->AdoptModel(body);
    body->SetPosition(15, 5, 3);
    player->StartPlayerControl(camera);
    CCameraBehaviorManager* holder = GetPlayerCameraManager(*player, true);
    ASSERT_NE(holder, nullptr);
    auto step = [&](float dt)
    {
        holder->Update(dt);
        camera->Update(dt);
        holder->Update(0.0f);
    };
    step(0.0f);
    ASSERT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);
    for (const int32_t type : {kCameraBehaviorCombat, kCameraBehaviorRoom, kCameraBehaviorFixed})
        EXPECT_NE(holder->GetBehavior(type), nullptr) << type;
    const int requestsBefore = GetInputStateRequestCount();
    auto settle = [&]
    {
        step(2.0f);
        step(0.0f);
    };

    // A fight in the yard's arena with a target: the combat camera blends in holding the input.
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 1, 0));
    auto* arena = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    auto* foe = Object<CCreature>(kObjectTypeCreature, 0, true);
    arena->GetGeometry().SetVertices({{10, 0, 0}, {20, 0, 0}, {20, 10, 0}, {10, 10, 0}});
    arena->Activate();
    CTriggerCombatArea* combat = arena->CreateCombatArea();
    combat->SetCombatState(1);
    foe->GetPositional()->SetPosition({15, 9, 3});
    combat->AddParticipant(player->GetObjectId());
    combat->AddParticipant(foe->GetObjectId());
    // The player stands in the arena as its trigger list tells (the fight's questions read the list).
    player->m_TriggerIds.Add(arena->GetObjectId());
    player->m_bInCombat = 1;
    player->SetCurrentTargetId(foe->GetObjectId());
    holder->GetCombatCamera()->SetCombatants(player->GetObjectId(), foe->GetObjectId(), true);
    EXPECT_EQ(holder->SendCombatCameraEvent(4), 0) << "not while the player camera runs";
    holder->SetCameraBehavior(kCameraBehaviorCombat, nullptr);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorCombat);
    EXPECT_TRUE(holder->IsTransitionRunning());
    EXPECT_TRUE(holder->HoldsInputToken());
    EXPECT_EQ(GetTopInputStateRequestKind(), CInputStateRequest::kNoInput);
    EXPECT_TRUE(foe->HasStatus(63)) << "the fighters are marked while the camera blends in";
    EXPECT_EQ(player->GetPlayerControl()->m_bCameraRelative, 1);
    settle();
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorCombat);
    EXPECT_FALSE(holder->HoldsInputToken());
    EXPECT_EQ(GetInputStateRequestCount(), requestsBefore);
    EXPECT_FALSE(foe->HasStatus(63));
    for (int frame = 0; frame < 90; ++frame)
        holder->Update(0.033f);
    EXPECT_GT(camera->GetForward().y, 0.9f) << "from behind the player along the fight";
    EXPECT_LT(camera->GetPosition().y, 5.0f - CBehaviorCombatCamera::kMinDistance + 1.0f);
    EXPECT_EQ(player->SendCombatCameraEvent(4), 1);
    EXPECT_EQ(holder->GetCombatCamera()->GetCameraMode(), 4);
    // In combat with a target a request for the player camera is dropped.
    player->SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorCombat);
    // A change of form: the combat camera takes row 5 and frames the player and its target again.
    holder->OnPlayerTransformed();
    EXPECT_EQ(holder->GetCombatCamera()->GetCameraMode(), CCameraBehaviorManager::kTransformCameraRow);
    EXPECT_EQ(holder->GetCombatCamera()->GetSecondCombatant(), foe->GetObjectId());

    // The fight is over (no hostile participant, the arena not armed) and no target is left: the player
    // camera's request stands and the combat-end transition waits, holding the input, 300 frames at most.
    player->SetCurrentTargetId(OBJECT_INVALID);
    holder->SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer);
    EXPECT_EQ(holder->m_bTransitionFlag, 1);
    settle();
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);
    EXPECT_TRUE(holder->HoldsInputToken()) << "kept while the combat-end transition waits";
    for (int frame = 0; frame < CCameraBehaviorManager::kCombatEndWaitFrames; ++frame)
        holder->UpdateCombatEndWait();
    EXPECT_EQ(holder->m_bTransitionFlag, 1);
    {
        worldtest::WarningCapture warnings;
        holder->UpdateCombatEndWait();
    }
    EXPECT_EQ(holder->m_bTransitionFlag, 0);
    EXPECT_FALSE(holder->HoldsInputToken());
    player->m_bInCombat = 0;

    // The first-person view: asked for by the player, it blends in holding the input; the look input turns
    // it and the player with it; asked again, it ends with the player facing the way it looked.
    player->m_bRoomCameraRequest = 1;
    holder->HandleCameraInput(0.0f, 0.0f, 0.0f, 0.0f, 0.1f);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorRoom);
    EXPECT_EQ(player->m_bRoomCameraRequest, 0);
    EXPECT_TRUE(holder->HoldsInputToken());
    settle();
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorRoom);
    EXPECT_FALSE(holder->HoldsInputToken());
    EXPECT_LT(Vector::Length(camera->GetPosition() - Vector{15, 5.25f, 4.1f}), 1e-3f) << "at the eyes";
    EXPECT_EQ(holder->HandleCameraInput(0.0f, 0.0f, 135.0f, 0.0f, 0.1f), 1);
    EXPECT_EQ(holder->HandleCameraInput(0.0f, 0.0f, 135.0f, 0.0f, 0.1f), 1);
    const Vector view = camera->GetForward();
    EXPECT_GT(view.x, 0.9f) << "22.5 then 45 degrees to the right of the player's +y heading";
    EXPECT_GT(Vector::Dot(player->GetOrientation(), view), 0.999f);
    player->m_bRoomCameraRequest = 1;
    holder->HandleCameraInput(0.0f, 0.0f, 0.0f, 0.0f, 0.1f);
    EXPECT_FALSE(holder->GetRoomCamera()->IsRunning());
    EXPECT_EQ(player->m_bRoomCameraRequest, 0);
    EXPECT_GT(Vector::Dot(player->GetOrientation(), view), 0.999f);
    holder->HandleCameraInput(0.0f, 0.0f, 0.0f, 0.0f, 0.1f);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorPlayer)
        << "a stopped view gives way to the player camera";
    settle();

    // The free camera runs at once and flies by the stick; it does not drive the player's stick.
    holder->SetCameraBehavior(kCameraBehaviorFixed, nullptr);
    EXPECT_EQ(holder->GetRunningType(), kCameraBehaviorFixed);
    const Vector parked = camera->GetPosition();
    step(0.1f);
    EXPECT_EQ(camera->GetPosition(), parked);
    EXPECT_EQ(holder->HandleCameraInput(0.0f, 1.0f, 0.0f, 0.0f, 0.1f), 0);
    EXPECT_NEAR(Vector::Length(camera->GetPosition() - parked), 1.5f, 1e-3f);

    // Back to the room's own camera in a room without a track: the first-person view when the player
    // toggled it on (asked for on the next input frame).
    player->m_bRoomCameraToggle = 1;
    holder->RestoreDefRoomCameraBehavior();
    EXPECT_EQ(player->m_bRoomCameraRequest, 1);
    EXPECT_EQ(holder->GetCurrentType(), kCameraBehaviorFixed) << "nothing switched yet";
    Area()->UnloadArea();
}

TEST_F(AreaLayout, TheStickInputsMouseMovementOrbitsThePlayerCameraAndTheLookAxisDoesNot)
{
    Area()->ActivateArea(nullptr, 0);
    CPlayerCreature* player = Player();
    ICamera* camera = Campaign().GetCamera();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(camera, nullptr);
    Area()->GetRoom(IndexOf("yard"))->m_pCameraSettings->m_pTrack.reset();
    // The body model the camera follows.
    player->SetAnimBase(std::make_unique<CCreatureAnimBase>());
    Gob* body = new Gob("playerbody");
    player->GetAnimBase()->AdoptModel(body);
    player->SetOrientation(Vector{0.0f, 1.0f, 0.0f});
    player->GetPositional()->SetPosition({15, 5, 3});
    body->SetPosition(15, 5, 3);
    player->StartPlayerControl(camera);
    CCameraBehaviorManager* holder = GetPlayerCameraManager(*player, true);
    ASSERT_NE(holder, nullptr);
    holder->Update(0.0f);
    camera->Update(0.0f);
    holder->Update(2.0f);
    ASSERT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);
    CBehaviorPlayerCamera* orbit = holder->GetPlayerCamera();
    ASSERT_NE(orbit, nullptr);
    ASSERT_EQ(orbit->GetTarget(), body);
    const auto flatDistance = [&](const Vector& point)
    {
        Vector way = point - player->GetPosition();
        way.z = 0.0f;
        return Vector::Length(way);
    };

    // The look axis alone turns the player, not the camera's orbit.
    player->HandleStickInput(0.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ(player->m_bCameraOrbitInput, 0);
    EXPECT_FALSE(orbit->IsOrbiting());

    // A sideways mouse movement orbits the camera round the player at its distance, from where it stands.
    const float pitch = orbit->GetPitch();
    player->HandleStickInput(0.0f, 0.0f, 0.0f, 0.0f, 10.0f, -20.0f);
    EXPECT_EQ(player->m_bCameraOrbitInput, 1);
    ASSERT_TRUE(orbit->IsOrbiting());
    const float first = orbit->GetOrbitHeading();
    EXPECT_NEAR(flatDistance(orbit->GetOrbitPosition()), orbit->GetCameraDistance(), 1e-3f);
    camera->Update(0.02f);
    EXPECT_LT(Vector::Length(camera->GetPosition() - orbit->GetOrbitPosition()), 1e-4f);
    EXPECT_NEAR(orbit->GetPitch(), std::min(pitch + 1.0f, CBehaviorPlayerCamera::kMaxPitch), 1e-4f)
        << "the upward movement raises the view";
    player->HandleStickInput(0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f);
    EXPECT_NEAR(orbit->GetOrbitHeading(), first - 10.0f, 1e-3f);

    // Without movement the orbit eases off and the camera follows again.
    for (int frame = 0; frame < 3; ++frame)
        player->HandleStickInput(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(player->m_bCameraOrbitInput, 0);
    EXPECT_FALSE(orbit->IsOrbiting());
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
    ASSERT_EQ(Area()->FindSafePointNear(blocked.x, blocked.y, 0, 3.0f, crate, 1.8f, found, nullptr, 0, 0, 1),
              1);
    EXPECT_NE(Area()->GetGrid().GetCellAtPosition(found.x, found.y, false), 9u);
    EXPECT_FLOAT_EQ(found.z, 2.0f);
}

// The combat camera's sight test marks every placeable in the way that may fade, not only the nearest.
TEST_F(AreaLayout, APlaceableTestWithMarkingMarksEveryPlaceableInTheWayThatMayFade)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 3, 0));
    veskwriters::WalkMesh top = FlatWalkMesh(-1, -1, 1, 1, 1.0f, 1, 1, 0, 8);
    std::vector<std::unique_ptr<CRoomWalkMesh>> meshes;
    std::vector<decltype(worldtest::GeometryOf(top, {}))> geometries;
    CArtPlaceable* crates[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        crates[i] = Object<CArtPlaceable>(kObjectTypePlaceable, i, true);
        ASSERT_NE(crates[i], nullptr);
        const Vector at{5.0f + 4.0f * float(i), 5, 2};
        crates[i]->GetPositional()->SetPosition(at);
        geometries.push_back(worldtest::GeometryOf(top, at));
        meshes.push_back(std::make_unique<CRoomWalkMesh>());
        meshes.back()->Bind(geometries.back().get());
        crates[i]->m_pWalkMesh = meshes.back().get();
    }
    crates[1]->m_bFadeAllowed = 0;
    // Skimming the first two crates' tops; the third stands beyond the end.
    const Vector from{3, 5, 3.2f};
    const Vector to{10, 5, 3.2f};
    // The query kind the combat camera's sight test asks with.
    CWalkMeshHitTest hit;
    hit.m_nMaterialIndex = 2;
    EXPECT_EQ(Area()->HitTestPlaceables(from, to, 0.35f, &hit, 0, kInvalidObjectId), 0);
    EXPECT_EQ(crates[0]->m_bOccluderMark, 0) << "no marks without the flag";
    EXPECT_EQ(Area()->HitTestPlaceables(from, to, 0.35f, nullptr, 1, kInvalidObjectId), 0);
    EXPECT_EQ(crates[0]->m_bOccluderMark, 1);
    EXPECT_EQ(crates[1]->m_bOccluderMark, 0) << "not allowed to fade";
    EXPECT_EQ(crates[2]->m_bOccluderMark, 0) << "not in the way";
    crates[0]->m_bOccluderMark = 0;
    CWalkMeshHitTest marked;
    marked.m_nMaterialIndex = 2;
    EXPECT_EQ(Area()->HitTestPlaceables({14, 5, 3.2f}, {3, 5, 3.2f}, 0.35f, &marked, 1, kInvalidObjectId), 0);
    EXPECT_EQ(marked.m_nHitObject, crates[2]->GetObjectId()) << "the nearest hit is reported";
    EXPECT_EQ(crates[0]->m_bOccluderMark, 1);
    EXPECT_EQ(crates[2]->m_bOccluderMark, 1);
    for (CArtPlaceable* crate : crates)
        crate->m_pWalkMesh = nullptr;
}

TEST_F(AreaLayout, ARoomsFaceAndHeightUnderABridgeAreTheBridgesWhereItIsWalkable)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 1, 0));
    auto* bridge = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    ASSERT_NE(bridge, nullptr);
    bridge->SetFlags(bridge->GetFlags() | OBJECT_FLAG_ACTIVE);
    bridge->GetPositional()->SetPosition({5, 5, 2});
    CRoom* hall = Area()->GetRoom(IndexOf("hall"));
    ASSERT_NE(hall, nullptr);
    CRoomWalkMesh* floor = hall->GetWalkMesh();
    struct Case
    {
        const char* m_sName;
        uint32_t m_nFlags;
        float m_fTop;
        float m_fHeight;
        bool m_bBridgeFace;
    } cases[] = {
        {"a walkable deck above the floor", 15, 1.0f, 3.0f, true},
        {"a deck that is not walkable", 8, 1.0f, 2.0f, false},
        {"a walkable deck below the floor", 15, -1.0f, 2.0f, false},
    };
    for (const Case& c : cases)
    {
        // The deck over [4, 6] x [4, 6], c.m_fTop above the placeable's position.
        auto geometry =
            worldtest::GeometryOf(FlatWalkMesh(-1, -1, 1, 1, c.m_fTop, 1, 1, 0, c.m_nFlags), {5, 5, 2});
        CRoomWalkMesh mesh;
        mesh.Bind(geometry.get());
        bridge->m_pWalkMesh = &mesh;
        const CCollisionMesh* found = nullptr;
        EXPECT_GE(floor->GetFaceAtPoint({5, 5, 2}, 1, 0, {1, 1, 0}, &found), 0) << c.m_sName;
        EXPECT_EQ(found == &mesh, c.m_bBridgeFace) << c.m_sName;
        EXPECT_NEAR(hall->GetHeightAtPoint(5, 5, 2, 1, 0), c.m_fHeight, 1e-4f) << c.m_sName;
        EXPECT_NEAR(hall->GetHeightAtPoint(8, 5, 2, 1, 0), 2.0f, 1e-4f)
            << "beside it, the floor: " << c.m_sName;
        bridge->m_pWalkMesh = nullptr;
    }
}

TEST_F(AreaLayout, ActivationEntersThePlayerRegistersTheAreaAndPointsTheDataPathAtItsFolder)
{
    Area()->ActivateArea(nullptr, 0);
    Area()->ActivateAllObjects(nullptr, 0);
    EXPECT_TRUE(Player()->IsActive()) << "the player arrived";
    EXPECT_EQ(Campaign().GetObjectIdByTag(CQorString("marsh"), 0, 0), Area()->GetObjectId());
    EXPECT_EQ(Campaign().GetObjectIdByTag(CQorString("marsh"), 1, 0), kInvalidObjectId) << "entered once";
    EXPECT_EQ(strcasecmp(g_pResMan->GetDataPath().CStr(), "HD0:\\Data\\marsh\\"), 0);

    // A name from a saved game that is no folder name leaves the path as it was.
    worldtest::WarningCapture warnings;
    for (const char* name : {"..", "a\\b", "c:d", "e/f"})
    {
        Area()->SetResRef(CResRef(name));
        Area()->SetAreaDataPath();
        EXPECT_EQ(strcasecmp(g_pResMan->GetDataPath().CStr(), "HD0:\\Data\\marsh\\"), 0) << name;
    }
    EXPECT_TRUE(warnings.Holds("is no folder name")) << warnings.Text();
    Area()->SetResRef(CResRef("marsh"));
}

TEST_F(AreaLayout, ActivationStepsAnOpenLoadingScreenOncePerStage)
{
    CGuiPanelManager& gui = *m_app->m_pGuiManager;
    // Without the loading panel the steps do nothing.
    Area()->ActivateArea(nullptr, 0);
    EXPECT_EQ(gui.GetPanel(kPanelLoadingScreen), nullptr);

    auto* loading = gui.NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(loading, nullptr);
    loading->SetProgressRange(100);
    loading->SetProgress(0);
    Area()->ActivateArea(nullptr, 0);
    EXPECT_EQ(loading->GetProgress(), 4) << "before and after the base activation, the grid, the path finder";
    // One step per object type (nine), after the ambient sounds, the data path and the sound banks.
    Area()->ActivateAllObjects(nullptr, 0);
    EXPECT_EQ(loading->GetProgress(), 16);
    gui.DeletePanel(kPanelLoadingScreen);
}

TEST_F(AreaLayout, TheAutomaticLoadBuildsItsLayoutPlacesTheArrivalAndTakesTheObjectsOutOfPlay)
{
    vesktest::WriteFile(m_dir.Join("HD0:art"), "[Autoload]\nArea=marshlyt\nStartPosition=1 2 3\n");
    CArea::SetLayoutOverride(CResRef());
    g_AutoLoadArea = CResRef("marshlyt");
    g_bAutoLoadArea = 1;
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypePlaceable, 1, 0));
    auto* crate = Object<CArtPlaceable>(kObjectTypePlaceable, 0, true);
    crate->SetFlags(crate->GetFlags() | OBJECT_FLAG_ACTIVE);

    Area()->ActivateArea(nullptr, 0);
    EXPECT_EQ(Area()->GetRoomCount(), 6) << "the automatic load's layout";
    EXPECT_EQ(m_app->m_bStartPositionOverride, 1);
    EXPECT_EQ(m_app->m_vStartPositionOverride, (Vector{1, 2, 3}));
    Area()->ActivateAllObjects(nullptr, 0);
    EXPECT_FALSE(crate->IsActive()) << "the bare layout: objects leave play";
    g_bAutoLoadArea = 0;
    g_AutoLoadArea = CResRef();
}

TEST_F(AreaLayout, FootprintsStampedOnAGridThatIsRebuiltOrGoneAreNeverWrittenBack)
{
    Area()->ActivateArea(nullptr, 0);
    CPathFinder* finder = Campaign().GetPathFinder();
    ASSERT_EQ(finder->GetGrid(), &Area()->GetGrid());
    // Cell 9 is a wall in the file; opened while the area ran, a creature's footprint lands on it.
    Area()->GetGrid().SetCellByte(9, 1);
    finder->StampFootprint(9, CPathFinder::kCreatureCentre, CPathFinder::kCreatureRing);
    ASSERT_GT(finder->GetFootprintCount(), 0);

    // Activated again (a saved game loaded into the same area), the grid is read anew: the wall stays.
    Area()->ActivateArea(nullptr, 0);
    EXPECT_EQ(finder->GetFootprintCount(), 0);
    finder->ClearFootprints();
    EXPECT_EQ(Area()->GetGrid().GetCellByte(9), CGrid::kCostBlocked);

    // Leaving play writes the stamps back onto the area's own grid and lets the finder go of it.
    finder->StampFootprint(10, CPathFinder::kCreatureCentre, CPathFinder::kCreatureRing);
    const uint8_t stamped = Area()->GetGrid().GetCellByte(10);
    Area()->UnloadArea();
    EXPECT_EQ(finder->GetGrid(), nullptr);
    EXPECT_EQ(finder->GetFootprintCount(), 0);
    EXPECT_LT(Area()->GetGrid().GetCellByte(10), stamped);
}

TEST_F(AreaLayout, AnOffsetPointOnABlockedCellGivesAFreePointBeside)
{
    Area()->ActivateArea(nullptr, 0);
    const Vector blocked = Area()->GetGrid().GetCellCenter(9);
    const Vector start{blocked.x - 2.0f, blocked.y, 2.0f};
    Vector out;
    ASSERT_EQ(
        Area()->FindSafePointAtOffset(start, Vector{2.0f, 0, 0}, 3.0f, nullptr, 1.8f, out, nullptr, 0, 0, 1),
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
        {{2, 2, 9}, true},     {{5, 2, 0}, false}, {{2, -0.5f, 0}, false}, {{3.9f, 3.9f, 0}, true},
        {{2, 4.5f, 0}, false}, {{0, 2, 0}, true},  {{2, 0, 0}, true},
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
    auto ids = [](const CTriggerIdList& list)
    {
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

TEST_F(AreaLayout, SlippingCreaturesPassOthersAndCutsceneWalkersIgnoreTheGrid)
{
    Area()->ActivateArea(nullptr, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 2, 0));
    auto* mover = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto* other = Object<CCreature>(kObjectTypeCreature, 1, true);
    for (CCreature* creature : {mover, other})
        creature->SetFlags(creature->GetFlags() | OBJECT_FLAG_ACTIVE);
    mover->GetPositional()->SetPosition({2, 5, 2});
    other->GetPositional()->SetPosition({5, 5, 2});
    const Vector from{2, 5, 2};
    const Vector to{8, 5, 2};
    const uint32_t moverId = mover->GetObjectId();
    // The walk mesh tests faces without the walk bit (walls): the floor never blocks.
    CWalkMeshHitTest floorOnly;
    floorOnly.m_nMaterialIndex = 1;

    // Status 27 lets a creature in combat mode through, unless its parameter is 2; a target that holds
    // it does not block its attacker, in or out of combat mode.
    struct Case
    {
        const char* m_sName;
        int m_nMoverParameter; // -1: no status
        int32_t m_bInCombat;
        int m_nTargetParameter; // -1: no status (the other creature is the mover's target)
        int m_nSweep;
        int m_nCombined;
    } cases[] = {
        {"no status", -1, 1, -1, 0, -3},
        {"mover slips in combat", 0, 1, -1, 1, 1},
        {"mover slips out of combat", 0, 0, -1, 0, -3},
        {"mover's parameter 2", 2, 1, -1, 0, -3},
        {"target slips", -1, 0, 5, 1, 1},
        {"target's parameter 2", -1, 0, 2, 0, -3},
    };
    for (const Case& c : cases)
    {
        mover->SetStatus(27, 0, 0, 0.0f);
        other->SetStatus(27, 0, 0, 0.0f);
        if (c.m_nMoverParameter >= 0)
            mover->SetStatus(27, 1, c.m_nMoverParameter, 0.0f);
        if (c.m_nTargetParameter >= 0)
            other->SetStatus(27, 1, c.m_nTargetParameter, 0.0f);
        mover->m_bInCombat = c.m_bInCombat;
        mover->m_Targeting.SetTargetId(other->GetObjectId());
        EXPECT_EQ(Area()->HitTestCreatures(from, to, moverId, nullptr, nullptr), c.m_nSweep) << c.m_sName;
        EXPECT_EQ(Area()->HitTest(from, to, 0.3f, 1.0f, &floorOnly, moverId, 0), c.m_nCombined) << c.m_sName;
    }
    mover->SetStatus(27, 0, 0, 0.0f);
    other->SetStatus(27, 0, 0, 0.0f);
    mover->m_bInCombat = 0;
    mover->m_Targeting.SetTargetId(kInvalidObjectId);

    // On a blocked cell of the grid: a creature may not stand, unless a cutscene places it without
    // walking; then its path search finds the goal at once with no path.
    const Vector blocked = Area()->GetGrid().GetCellCenter(9);
    const Vector standing{blocked.x, blocked.y, 2};
    EXPECT_EQ(Area()->CanStandAt(standing, other, 1.8f, nullptr, nullptr, 0, 0, 1), 0);
    other->m_bCutsceneWalk = 0;
    EXPECT_EQ(Area()->CanStandAt(standing, other, 1.8f, nullptr, nullptr, 0, 0, 1), 0) << "outside cutscenes";
    Campaign().m_nCutsceneDepth = 1;
    EXPECT_EQ(Area()->CanStandAt(standing, other, 1.8f, nullptr, nullptr, 0, 0, 1), 1);

    // From cell 8 to cell 10 the straight line crosses the wall at 9: only the search could go around.
    CPathFinder* finder = Campaign().GetPathFinder();
    CPathRequest& request = other->m_PathRequest;
    const Vector start = Area()->GetGrid().GetCellCenter(8);
    other->GetPositional()->SetPosition({start.x, start.y, 2});
    Vector goal = Area()->GetGrid().GetCellCenter(10);
    ASSERT_EQ(finder->StartSearch(8, 10, goal, kInvalidObjectId, request, -1, -1), 1);
    EXPECT_EQ(finder->Search(request), CPathFinder::kFound);
    EXPECT_EQ(request.m_bFound, 1);
    EXPECT_EQ(request.m_Path.m_nCount, 0);
    EXPECT_EQ(finder->GetPool().GetInUse(), 0) << "the start node went back to the pool";
    Campaign().m_nCutsceneDepth = 0;
    finder->ResetRequest(request);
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

// The layout's visibility file gives each room the rooms it sees; the walk-mesh models come after them.
TEST_F(AreaLayout, RoomsSeeWhatTheVisibilityFileListsBesideTheWalkMeshModels)
{
    // The engine reads the file through the game's resource callbacks, answered here by the test.
    static const std::string vis = "hall 2\n  hall\n  yard\nyard 1\n  yard\n";
    HostCallbacks host;
    host.openResource = [](const char* name, const char* ext, int32_t* size, uint16_t* type) -> const uint8_t*
    {
        if (crt::stricmp(name, "marshlyt") != 0 || crt::stricmp(ext, "vis") != 0)
            return nullptr;
        *size = int32_t(vis.size());
        *type = 3001;
        return reinterpret_cast<const uint8_t*>(vis.data());
    };
    host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
    std::unique_ptr<Scene> scene(CreateScene("arealayout"));
    ASSERT_NE(scene, nullptr);
    InstallHostCallbacks(host);
    Area()->ActivateArea(scene.get(), 0);
    InstallHostCallbacks(HostCallbacks{});
    SceneRoom* hall = scene->FindRoom("hall");
    SceneRoom* yard = scene->FindRoom("yard");
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(yard, nullptr);
    ASSERT_EQ(hall->visibleRooms.count, 5);
    EXPECT_EQ(hall->visibleRooms.data[0], hall);
    EXPECT_EQ(hall->visibleRooms.data[1], yard);
    EXPECT_EQ(yard->visibleRooms.count, 4);
    EXPECT_LT(yard->visibleRooms.Find(hall), 0);
    EXPECT_EQ(scene->FindRoom("attic")->visibleRooms.count, 3)
        << "a room the file leaves out sees the walk meshes";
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
    auto frameAt = [&](float x)
    {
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
    EXPECT_EQ(Area()->m_aEngineAnimations.GetCount(), 0)
        << "fog and bloom are set at once, and the track camera takes the field of view at once";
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

namespace
{
// A scene provider without camera or player, standing for a GUI view's rooms.
class SceneOnlyProvider : public CSceneProvider
{
public:
    explicit SceneOnlyProvider(IScene* scene) : m_pScene(scene) {}
    IScene* GetProviderScene() override { return m_pScene; }
    ICamera* GetProviderCamera() override { return nullptr; }
    CPlayerCreature* GetProviderPlayer() override { return nullptr; }
    bool HasCurrentRoom() override { return false; }

private:
    IScene* m_pScene;
};
} // namespace

TEST_F(AreaLayout, EnteringARoomSetsItsOceanWindColourRampClearColourAndRain)
{
    std::unique_ptr<Scene> scene(CreateScene("roomenvironment"));
    SceneOnlyProvider provider(scene.get());
    CRoom shore, reeds, hut;
    shore.m_bOceanEnabled = 1;
    shore.m_fOceanHeight = 1.5f;
    // Kept y then x.
    shore.m_afOceanScroll[0] = 0.25f;
    shore.m_afOceanScroll[1] = 0.75f;
    shore.m_afWaveHeights[2] = 0.3f;
    shore.m_OceanBumpMap = CResRef("oc_bump");
    shore.m_OceanCubeMap = CResRef("cube_null");
    shore.m_vOceanMaximum = {50, 50, 3};
    shore.m_vWindDirection = {0, 1, 0};
    shore.m_afWindVariation[1] = 0.4f;
    shore.m_fWindGustFactor = 3.0f;
    shore.m_bFogEnabled = 1;
    shore.m_vFogColor = {0.2f, 0.4f, 1.0f};
    shore.m_ColorRamp = CResRef("amp_grey");
    shore.m_RainModelName = CResRef("fx_rain");
    reeds.m_RainModelName = CResRef("FX_RAIN");
    reeds.m_ColorRamp = CResRef("amp_green");
    hut.m_RainModelName = CResRef("fx_drizzle");

    shore.m_vOceanDiffuse = {0.1f, 0.2f, 0.3f};
    shore.m_fOceanScrollSpeed = 0.5f;

    shore.Update(&provider, nullptr, 1, 0);
    const SceneEnvironment* environment = GetSceneEnvironment(scene.get());
    const SceneOceanState& ocean = scene->GetOceanState();
    EXPECT_TRUE(ocean.enabled);
    EXPECT_FLOAT_EQ(ocean.height, 1.5f);
    EXPECT_FLOAT_EQ(ocean.uvScrollX, 0.75f);
    EXPECT_FLOAT_EQ(ocean.uvScrollY, 0.25f);
    EXPECT_FLOAT_EQ(ocean.uvSpeed, 0.5f);
    EXPECT_FLOAT_EQ(ocean.waveHeight[2], 0.3f);
    EXPECT_FLOAT_EQ(ocean.waveFreq[0], 0.0f) << "every wave row is the room's";
    EXPECT_FLOAT_EQ(ocean.boundsMax.z, 3.0f);
    EXPECT_FLOAT_EQ(ocean.clipFar, 0.0f);
    const Material* material = scene->GetOceanMaterial();
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->BumpMap, nullptr);
    EXPECT_STRCASEEQ(material->BumpMap->GetName(), "oc_bump");
    EXPECT_EQ(material->EnvMap, nullptr) << "a name that says NULL gives no texture";
    EXPECT_EQ(material->Texture[0], nullptr) << "no base texture";
    EXPECT_FLOAT_EQ(material->Diffuse[2], 0.3f);
    EXPECT_FLOAT_EQ(environment->wind.direction.y, 1.0f);
    EXPECT_FLOAT_EQ(environment->wind.variation[1], 0.4f);
    EXPECT_FLOAT_EQ(environment->wind.gustFactor, 3.0f);
    EXPECT_EQ(GetRendererClearColour(), 0xFF3366FFu) << "the fog colour, times 255, opaque";
    ASSERT_EQ(CAmpEffect::GetCount(), 1);
    EXPECT_TRUE(CAmpEffect::GetAt(0)->GetRampName() == CResRef("amp_grey"));
    SceneRainModel* rain = shore.GetRainModel();
    ASSERT_NE(rain, nullptr);
    EXPECT_EQ(GetSceneRainModelCount(scene.get()), 1);
    EXPECT_EQ(rain->GetLayer(), 3);

    // The same rain next door goes on as it is; the ocean goes off and the ramps change places.
    reeds.Update(&provider, &shore, 1, 0);
    EXPECT_EQ(scene->GetOceanMaterial(), material) << "a room without an ocean makes no material";
    EXPECT_EQ(reeds.GetRainModel(), rain);
    EXPECT_EQ(shore.GetRainModel(), nullptr);
    EXPECT_EQ(GetSceneRainModelCount(scene.get()), 1);
    EXPECT_FALSE(ocean.enabled);
    EXPECT_EQ(environment->wind.direction.x, 1.0f) << "the reeds' default wind";
    ASSERT_EQ(CAmpEffect::GetCount(), 1);
    EXPECT_TRUE(CAmpEffect::GetAt(0)->GetRampName() == CResRef("amp_green"));

    // Another rain is a model of its own; a room without rain, or the rain switch, ends it.
    hut.Update(&provider, &reeds, 1, 0);
    ASSERT_NE(hut.GetRainModel(), nullptr);
    EXPECT_STREQ(hut.GetRainModel()->GetName(), "FX_DRIZZLE");
    EXPECT_EQ(reeds.GetRainModel(), nullptr);
    EXPECT_EQ(GetSceneRainModelCount(scene.get()), 1);
    shore.Update(&provider, &hut, 1, 1);
    EXPECT_EQ(hut.GetRainModel(), nullptr);
    EXPECT_EQ(shore.GetRainModel(), nullptr);
    EXPECT_EQ(GetSceneRainModelCount(scene.get()), 0);

    // An area that overrides the ocean keeps it whatever the room says.
    hut.Update(&provider, &shore, 1, 0);
    ASSERT_FALSE(ocean.enabled);
    Area()->m_bOceanOverride = 1;
    shore.Update(&provider, &hut, 1, 0);
    EXPECT_FALSE(ocean.enabled);
}

TEST_F(AreaLayout, ASavedOceanOverrideGoesOntoTheSceneAndASaveRecordsTheScenesOcean)
{
    std::unique_ptr<Scene> scene(CreateScene("savedocean"));
    Area()->ActivateArea(scene.get(), 0);
    CRoom shore;
    shore.m_bOceanEnabled = 1;
    shore.m_fOceanHeight = 1.5f;
    shore.m_afWaveOffsets[3] = 0.125f;
    SceneOnlyProvider provider(scene.get());
    shore.Update(&provider, nullptr, 1, 0);
    // A save records the ocean the scene shows.
    const vesktest::Bytes image = SaveAreaImage();
    {
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "area.sav"), 0);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        EXPECT_FLOAT_EQ(gff.ReadFieldFloat(&top, "OceanHeight", nullptr, 0.0f), 1.5f);
        EXPECT_EQ(gff.ReadFieldInt(&top, "OceanEnabled", nullptr, 0), 1);
        int32_t found = 1;
        gff.ReadFieldInt(&top, "OceanOverride", &found, 0);
        EXPECT_EQ(found, 0) << "written only when set";
    }
    // An area saved with its own ocean puts every value of it on the scene, zeros included.
    const vesktest::Bytes overriding =
        vesktest::BuildGff("SAV ",
                           [](CResGFF& gff, const CResStruct& top)
                           {
                               gff.WriteFieldInt(&top, 1, "OceanOverride");
                               gff.WriteFieldInt(&top, 1, "OceanEnabled");
                               gff.WriteFieldFloat(&top, 4.0f, "OceanHeight");
                               gff.WriteFieldFloat(&top, 0.5f, "OceanUVSpeed");
                               gff.WriteFieldVector(&top, Vector{1, 2, 3}, "OceanMax");
                               const uint8_t wave[16] = {0, 0, 0x80, 0x3F};
                               gff.WriteFieldBinary(&top, wave, sizeof(wave), "OceanWaveY");
                           });
    {
        vesktest::BoxCapture noLists;
        ASSERT_TRUE(LoadAreaImage(overriding));
    }
    const SceneOceanState& ocean = scene->GetOceanState();
    EXPECT_TRUE(ocean.enabled);
    EXPECT_FLOAT_EQ(ocean.height, 4.0f);
    EXPECT_FLOAT_EQ(ocean.uvSpeed, 0.5f);
    EXPECT_FLOAT_EQ(ocean.boundsMax.y, 2.0f);
    EXPECT_FLOAT_EQ(ocean.waveDirY[0], 1.0f);
    EXPECT_FLOAT_EQ(ocean.waveOffset[3], 0.0f) << "a wave row the file lacks is zero";
    EXPECT_FLOAT_EQ(ocean.tiling, 0.0f);
    // The rooms now leave it alone.
    shore.Update(&provider, nullptr, 1, 0);
    EXPECT_FLOAT_EQ(scene->GetOceanState().height, 4.0f);
}

namespace
{
std::vector<std::string> g_playedAnimations;

bool RecordAnimation(ISceneGob* gob, const char* name, float /*speed*/, uint32_t flags, float /*start*/,
                     float /*length*/)
{
    g_playedAnimations.push_back(std::string(gob->GetName()) + ":" + name + ":" + std::to_string(flags));
    return true;
}
} // namespace

TEST_F(AreaLayout, ARoomModelPlaysItsLoopsAndALoadedListedRoomBringsItsHenchmanAsTheLoadBarRetries)
{
    LoadRoomList();
    std::unique_ptr<Scene> scene(CreateScene("roomhenchmen"));
    Area()->ActivateArea(scene.get(), 0);
    SetGobPlayAnimationHook(&RecordAnimation);
    g_playedAnimations.clear();
    SceneRoom* hall = scene->FindRoom("hall");
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(hall->loadCallback, &CRoom::OnModelState);
    hall->m_aSectionAGobs.Append(new vesktest::FakeGob("hall_a"));
    hall->m_aSectionBGobs.Append(new vesktest::FakeGob("hall_b"));

    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 2, 0));
    auto* jin = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto* kai = Object<CCreature>(kObjectTypeCreature, 1, true);
    // The player's henchman records name them for the room (jin's own tag plays no part); kai is a companion
    // by its blueprint and tag, so its arrival puts it in play.
    jin->SetTag(CQorString("jin"));
    kai->SetResRef(CResRef("q00h_kai0"));
    kai->SetTag(CQorString("Q00H_KAI"));
    Player()->m_aHenchmanRecords[3].m_sBaseResref = "q00h_jin";
    Player()->m_aHenchmanRecords[7].m_sBaseResref = "Q00H_KAI";
    Player()->m_aHenchmen[3] = jin->GetObjectId();
    Player()->m_aHenchmen[7] = kai->GetObjectId();

    EXPECT_EQ(FindRoomListRow("Hall"), 1) << "the row of this area's hall, not the first hall";
    EXPECT_EQ(FindRoomListRow("attic"), -1);

    // The hall's model loads: its loops play on every section gob, and the arrival starts the load bar.
    hall->state = kRoomLoaded;
    hall->loadCallback(hall);
    EXPECT_EQ(g_playedAnimations,
              (std::vector<std::string>{"hall_a:animloop1:8", "hall_b:animloop1:8", "hall_a:animloop2:8",
                                        "hall_b:animloop2:8", "hall_a:animloop3:8", "hall_b:animloop3:8"}));
    EXPECT_FLOAT_EQ(m_app->m_fLoadBarTime, 3.0f);
    EXPECT_EQ(m_app->m_nRoomHenchmanRow, 1);
    EXPECT_FALSE(kai->IsActive()) << "the start only opens the bar";

    // Every half second a retry: the row names kai alone, who arrives and keeps the bar up.
    m_app->m_fFrameTime = 0.3f;
    m_app->m_fLoadBarTime = 1.0f;
    m_app->StepRoomHenchmanRetries();
    EXPECT_FALSE(kai->IsActive());
    m_app->StepRoomHenchmanRetries();
    EXPECT_TRUE(kai->IsActive());
    EXPECT_FALSE(jin->IsActive());
    EXPECT_FLOAT_EQ(m_app->m_fLoadBarTime, 3.0f);
    EXPECT_EQ(ActivateRoomHenchmen(1, 2, nullptr), 0) << "a henchman in play does not arrive again";

    // No arrival in a cutscene, nor in another mode.
    kai->Deactivate(0);
    Campaign().m_nCutsceneDepth = 1;
    EXPECT_EQ(ActivateRoomHenchmen(1, 2, nullptr), 0);
    EXPECT_EQ(ActivateRoomHenchmen(1, 2, hall), 0);
    Campaign().m_nCutsceneDepth = 0;
    EXPECT_EQ(ActivateRoomHenchmen(1, 1, nullptr), 0);
    EXPECT_EQ(ActivateRoomHenchmen(7, 2, nullptr), 0) << "a row outside the table";
    EXPECT_EQ(ActivateRoomHenchmen(2, 2, nullptr), 1);
    EXPECT_TRUE(jin->IsActive());

    // Going out stops the loops; a room in any other state only starts the arrival.
    g_playedAnimations.clear();
    hall->state = kRoomNotLoaded;
    hall->loadCallback(hall);
    EXPECT_EQ(g_playedAnimations, (std::vector<std::string>{"hall_a:null:0", "hall_b:null:0"}));
    m_app->m_nRoomHenchmanRow = -1;
    g_playedAnimations.clear();
    hall->state = kRoomPending;
    hall->loadCallback(hall);
    EXPECT_TRUE(g_playedAnimations.empty());
    EXPECT_EQ(m_app->m_nRoomHenchmanRow, 1);

    // The area starts and stops every room's loops; only loaded rooms play them.
    hall->state = kRoomLoaded;
    Area()->StartRoomAnimLoops();
    EXPECT_EQ(g_playedAnimations.size(), 6u);
    g_playedAnimations.clear();
    Area()->StopRoomAnimLoops();
    EXPECT_EQ(g_playedAnimations, (std::vector<std::string>{"hall_a:null:0", "hall_b:null:0"}));
    SetGobPlayAnimationHook(nullptr);
    hall->state = kRoomNotLoaded;
}

TEST_F(AreaLayout, TheScenesCurrentRoomFollowsThePlayerOrInACutsceneTheAreaAndTheCamera)
{
    std::unique_ptr<Scene> scene(CreateScene("currentroom"));
    Area()->ActivateArea(scene.get(), 0);
    // The world scene is this one for the test.
    struct WorldSceneSwap
    {
        IScene* previous = g_pScene;
        ~WorldSceneSwap() { g_pScene = previous; }
    } swap;
    g_pScene = scene.get();
    CPlayerCreature* player = Player();
    player->GetPositional()->SetPosition({15, 5, 3});
    player->SetRoomIndex(-1);
    SceneRoom* yard = Area()->GetRoom(IndexOf("yard"))->GetSceneRoom();
    SceneRoom* hall = Area()->GetRoom(IndexOf("hall"))->GetSceneRoom();

    m_app->ChooseSceneRoom();
    EXPECT_EQ(scene->GetCurrentRoom(), nullptr) << "not before the player's control starts";

    m_app->m_pExplorationToken = new CInputStateRequest(CInputStateRequest::kExploration);
    m_app->ChooseSceneRoom();
    EXPECT_EQ(scene->GetCurrentRoom(), yard);
    EXPECT_EQ(player->GetRoomIndex(), IndexOf("yard")) << "the room under the player is stored";
    player->SetRoomIndex(IndexOf("hall"));
    m_app->ChooseSceneRoom();
    EXPECT_EQ(scene->GetCurrentRoom(), hall) << "the player's own room index comes first";

    // In a cutscene: the area's room, else the player's, else the room under the camera.
    Campaign().m_nCutsceneDepth = 1;
    Area()->m_nRoomIndex = IndexOf("yard");
    m_app->ChooseSceneRoom();
    EXPECT_EQ(scene->GetCurrentRoom(), yard);
    Area()->m_nRoomIndex = -1;
    player->SetRoomIndex(-1);
    ICamera* camera = Campaign().GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetPosition({5, 5, 3});
    m_app->ChooseSceneRoom();
    EXPECT_EQ(scene->GetCurrentRoom(), hall);
    EXPECT_EQ(Area()->m_nRoomIndex, IndexOf("hall"));
    camera->SetPosition({50, 50, 3});
    Area()->m_nRoomIndex = -1;
    m_app->ChooseSceneRoom();
    EXPECT_EQ(scene->GetCurrentRoom(), nullptr) << "no room under the camera clears it";
    Campaign().m_nCutsceneDepth = 0;
}

TEST_F(AreaLayout, ACombatAreaFencesItsParticipantsAndKeepsTheirPathsInsideOrOutside)
{
    Area()->ActivateArea(nullptr, 0);
    CGrid& grid = Area()->GetGrid();
    ASSERT_TRUE(grid.HasCells());
    const uint32_t columns = uint32_t(grid.GetColumns());
    auto cellAt = [&](uint32_t row, uint32_t column) { return row * columns + column; };
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 1, 0));
    auto* arena = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    auto* fighter = Object<CCreature>(kObjectTypeCreature, 0, true);
    // The arena holds the centres of rows 2 to 5, columns 2 to 5.
    const Vector low = grid.GetCellCenter(cellAt(2, 2));
    const Vector high = grid.GetCellCenter(cellAt(5, 5));
    arena->GetGeometry().SetVertices({{low.x - 0.2f, low.y - 0.2f, 0},
                                      {high.x + 0.2f, low.y - 0.2f, 0},
                                      {high.x + 0.2f, high.y + 0.2f, 0},
                                      {low.x - 0.2f, high.y + 0.2f, 0}});
    arena->Activate();
    CTriggerCombatArea* combat = arena->CreateCombatArea();
    const uint32_t startCell = cellAt(3, 3);
    const Vector inside = grid.GetCellCenter(startCell);
    fighter->SetFlags(fighter->GetFlags() | OBJECT_FLAG_ACTIVE);
    fighter->GetPositional()->SetPosition({inside.x, inside.y, 2});
    const uint32_t id = fighter->GetObjectId();
    const Vector outside{high.x + 2.0f, inside.y, 2};

    // The gates hold participants only; while armed the leave gate stays shut.
    combat->SetLeaveAllowed(0);
    EXPECT_TRUE(arena->CanObjectLeave(id)) << "not a participant";
    combat->AddParticipant(id);
    combat->AddParticipant(id);
    EXPECT_EQ(combat->GetParticipantCount(), 1);
    EXPECT_FALSE(arena->CanObjectLeave(id));
    EXPECT_TRUE(arena->CanObjectEnter(id));
    CWalkMeshHitTest fence;
    EXPECT_EQ(Area()->HitTestTriggers({inside.x, inside.y, 2}, outside, id, &fence), 0)
        << "stepping out is refused";
    EXPECT_EQ(fence.m_nHitObject, arena->GetObjectId());
    EXPECT_EQ(Area()->HitTestTriggers(outside, {inside.x, inside.y, 2}, id, nullptr), 1)
        << "stepping in is not";
    combat->SetCombatState(2);
    combat->SetLeaveAllowed(1);
    EXPECT_FALSE(arena->CanObjectLeave(id)) << "armed";
    combat->SetCombatState(0);
    EXPECT_TRUE(arena->CanObjectLeave(id)) << "disarming opens the gate";

    // On, shut and in combat: the fighter's paths stay inside the arena.
    combat->SetCombatState(1);
    combat->SetLeaveAllowed(0);
    fighter->m_bInCombat = 1;
    CPathFinder& finder = *Campaign().GetPathFinder();
    CPathRequest request;
    request.m_pMover = fighter;
    request.m_nStartCell = startCell;
    finder.StampObstacles(request);
    int32_t free = 0;
    for (uint32_t cell = 0; cell < uint32_t(grid.GetCellCount()); ++cell)
    {
        if (!grid.IsMasked(cell))
            ++free;
        if (!arena->GetGeometry().ContainsPoint(grid.GetCellCenter(cell)) && cell != startCell)
        {
            EXPECT_TRUE(grid.IsMasked(cell)) << cell;
        }
    }
    EXPECT_FALSE(grid.IsMasked(startCell));
    EXPECT_FALSE(grid.IsMasked(cellAt(4, 4)));
    EXPECT_GE(free, 9);

    // Out of combat mode nothing holds it; a shut enter gate keeps every creature's paths out.
    fighter->m_bInCombat = 0;
    finder.StampObstacles(request);
    EXPECT_FALSE(grid.IsMasked(cellAt(4, 4)));
    EXPECT_FALSE(grid.IsMasked(cellAt(0, 0)));
    combat->SetEnterAllowed(0);
    finder.StampObstacles(request);
    EXPECT_TRUE(grid.IsMasked(cellAt(4, 4)));
    EXPECT_FALSE(grid.IsMasked(cellAt(0, 0)));
    EXPECT_FALSE(grid.IsMasked(startCell)) << "a mover can always leave the cell it stands in";
    arena->Deactivate(0);
    finder.StampObstacles(request);
    EXPECT_FALSE(grid.IsMasked(cellAt(4, 4))) << "an inactive trigger fences nothing";
}

TEST_F(AreaLayout, ASegmentFindsTheWalkMeshRoomsItCrossesAndTheAreaSetsItsMusic)
{
    Area()->ActivateArea(nullptr, 0);
    auto names = [](const std::vector<CRoom*>& rooms)
    {
        std::vector<std::string> out;
        for (const CRoom* room : rooms)
            out.push_back(room->GetName().CStr());
        return out;
    };
    EXPECT_EQ(names(CRoom::FindRoomsOnSegment({1, 5, 2}, {9, 5, 2})), std::vector<std::string>{"BIGHALL_"});
    EXPECT_EQ(names(CRoom::FindRoomsOnSegment({9, 5, 1}, {18, 5, 1})), std::vector<std::string>{"YARD_"});
    EXPECT_TRUE(CRoom::FindRoomsOnSegment({30, 30, 2}, {40, 40, 2}).empty());

    // Without a blueprint the map keeps its default size.
    EXPECT_EQ(Area()->GetMapImageWidth(), 512);
    EXPECT_EQ(Area()->GetMapImageHeight(), 256);

    ASSERT_NE(g_pSound, nullptr);
    const uint16_t areaTrack = g_pSound->GetAreaTrack();
    Area()->SetCurrentMusic(-1);
    EXPECT_EQ(Area()->m_nOverrideMusic, -1);
    EXPECT_EQ(g_pSound->GetAreaTrack(), areaTrack) << "no track leaves the manager's alone";
    Area()->SetCurrentMusic(12);
    EXPECT_EQ(Area()->m_nOverrideMusic, 12);
    EXPECT_EQ(g_pSound->GetAreaTrack(), 12);

    // A save records the track the sound manager plays, not the one the area was loaded with.
    Area()->m_nCurrentMusic = g_pSound->GetCurrentTrack() + 5;
    const vesktest::Bytes image = SaveAreaImage();
    CResGFF gff;
    ASSERT_EQ(vesktest::LoadGffFile(gff, image, "area.sav"), 0);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    int32_t found = 0;
    EXPECT_EQ(gff.ReadFieldWord(&top, "CurrentMusic", &found, 0xFFFF), g_pSound->GetCurrentTrack());
    EXPECT_EQ(found, 1);
}

namespace
{
TEST_F(AreaLayout, ARoomCopyTakesTheRoomAndClearingItLeavesTheOriginalsColourRamp)
{
    Area()->ActivateArea(nullptr, 0);
    CRoom* hall = Area()->GetRoom(IndexOf("hall"));
    ASSERT_NE(hall, nullptr);
    hall->m_ColorRamp = CResRef("amp_grey");
    CAmpEffect::Create(hall->m_ColorRamp, 0.0f);

    auto copy = std::make_unique<CRoom>();
    copy->CopyFrom(*hall);
    EXPECT_STRCASEEQ(copy->GetName().CStr(), "hall");
    EXPECT_FLOAT_EQ(copy->m_fFogNear, 12.0f);
    EXPECT_EQ(copy->GetWalkMeshModel(), hall->GetWalkMeshModel());
    EXPECT_FLOAT_EQ(copy->GetHeightAtPoint(5, 5, 3, 1, 0), 2.0f) << "the copy walks on its original's mesh";
    ASSERT_NE(copy->m_pCameraSettings, nullptr);
    EXPECT_NE(copy->m_pCameraSettings, hall->m_pCameraSettings) << "settings of its own";
    EXPECT_FLOAT_EQ(copy->m_pCameraSettings->m_fFieldOfView, 160.0f);
    ASSERT_NE(copy->m_pCameraSettings->m_pTrack, nullptr);
    EXPECT_EQ(copy->m_pCameraSettings->m_pTrack->GetCurveCount(), 8);

    copy->ClearResources();
    EXPECT_EQ(copy->m_pCameraSettings, nullptr);
    EXPECT_EQ(copy->GetWalkMeshModel(), nullptr);
    copy.reset();
    ASSERT_EQ(CAmpEffect::GetCount(), 1) << "the original still shows its colour ramp";
    EXPECT_NE(hall->m_pCameraSettings, nullptr);
    EXPECT_FLOAT_EQ(hall->GetHeightAtPoint(5, 5, 3, 1, 0), 2.0f);
}

TEST_F(AreaLayout, TheGuiKeepsACopyOfThePlayersRoomForTheModelView)
{
    Area()->ActivateArea(nullptr, 0);
    ICamera* camera = Campaign().GetCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetPosition({1, 2, 30});
    CGuiPanelManager gui;

    Player()->GetPositional()->SetPosition({50, 50, 3});
    gui.AttachPlayerRoom();
    EXPECT_EQ(gui.GetRoomCopy(), nullptr) << "no room under the player";

    Player()->GetPositional()->SetPosition({5, 5, 3});
    gui.AttachPlayerRoom();
    ASSERT_NE(gui.GetRoomCopy(), nullptr);
    EXPECT_STRCASEEQ(gui.GetRoomCopy()->GetName().CStr(), "hall");
    EXPECT_TRUE(gui.GetRoomCopy()->m_vPosition == Vector(1, 2, 30)) << "placed where the view stands";
    EXPECT_FLOAT_EQ(gui.GetRoomCopy()->m_afViewValues[0], camera->GetFieldOfView());
    EXPECT_FLOAT_EQ(gui.GetRoomCopy()->m_afViewValues[1], camera->GetFarDistance());

    // Detaching outside a running game only lets the copy go; in a game it also reads the grass again.
    struct Case
    {
        int32_t inGame;
        size_t grassKinds;
    };
    for (const Case& c : {Case{0, 0u}, Case{1, 2u}})
    {
        gui.AttachPlayerRoom();
        Area()->m_aGrassKinds.clear();
        gui.m_bInGame = c.inGame;
        gui.DetachPlayerRoom();
        EXPECT_EQ(gui.GetRoomCopy(), nullptr);
        EXPECT_EQ(Area()->m_aGrassKinds.size(), c.grassKinds) << "in game " << c.inGame;
    }
    EXPECT_NE(Area()->GetRoom(IndexOf("hall"))->m_pCameraSettings, nullptr);
}
} // namespace

TEST_F(AreaLayout, ScriptsTakeAndPutBackTheVisibilitySnapshotAndPreloadRooms)
{
    std::unique_ptr<Scene> scene(CreateScene("arealayout"));
    ASSERT_NE(scene, nullptr);
    CVirtualMachine vm;
    CVirtualMachineCommands commands;
    vm.AttachCommands(&commands);
    auto run = [&](int32_t command, const char* room)
    {
        if (room != nullptr)
            vm.PushString(CQorString(room));
        EXPECT_EQ(commands.RunCommand(command, room != nullptr ? 1 : 0), 0) << command;
        int32_t result = -1;
        EXPECT_NE(vm.PopInteger(result), 0);
        return result;
    };
    Area()->ActivateArea(scene.get(), 0);
    Area()->m_nRoomIndex = IndexOf("hall");
    SceneRoom* hall = scene->FindRoom("hall");
    const int32_t visible = hall->visibleRooms.count;
    EXPECT_EQ(run(1040, nullptr), 1);
    EXPECT_EQ(run(1040, nullptr), 0) << "one snapshot at a time";
    EXPECT_EQ(run(1042, "attic"), 1);
    EXPECT_EQ(hall->visibleRooms.count, visible + 1);
    EXPECT_EQ(run(1041, nullptr), 1);
    EXPECT_EQ(hall->visibleRooms.count, visible);
    EXPECT_EQ(run(1041, nullptr), 0) << "the snapshot went back";
    EXPECT_EQ(run(1040, nullptr), 1) << "and a new one can be taken";
    Area()->UnloadArea();
}

TEST_F(AreaLayout, PreloadedRoomsJoinTheCurrentRoomsViewUntilTheRecordedListsArePutBack)
{
    std::unique_ptr<Scene> scene(CreateScene("arealayout"));
    ASSERT_NE(scene, nullptr);
    Area()->ActivateArea(scene.get(), 0);
    SceneRoom* hall = scene->FindRoom("hall");
    SceneRoom* attic = scene->FindRoom("attic");
    SceneRoom* yard = scene->FindRoom("yard");
    Area()->m_nRoomIndex = -1;
    EXPECT_EQ(Area()->SaveVisibilityGraph(), 0) << "no current room";
    {
        worldtest::WarningCapture warnings;
        EXPECT_EQ(Area()->PreloadRoom(CResRef("attic")), 0);
        EXPECT_TRUE(warnings.Holds("CArea::PreloadRoom(): SaveVisibilityGraph() not yet Called! Danger!"));
    }

    Area()->m_nRoomIndex = IndexOf("hall");
    ASSERT_EQ(Area()->SaveVisibilityGraph(), 1);
    EXPECT_EQ(Area()->SaveVisibilityGraph(), 0) << "the first record is kept";
    EXPECT_EQ(Area()->PreloadRoom(CResRef("attic")), 1);
    EXPECT_EQ(Area()->PreloadRoom(CResRef("ATTIC")), 1);
    EXPECT_EQ(Area()->PreloadRoom(CResRef("cellar")), 0);
    EXPECT_EQ(hall->visibleRooms.count, 4) << "the attic is added once";
    EXPECT_EQ(hall->visibleRooms.data[3], attic);

    // The player has moved on: the lists go back to the hall, which becomes the current room again.
    Area()->m_nRoomIndex = IndexOf("yard");
    EXPECT_EQ(Area()->PreloadRoom(CResRef("hall")), 1);
    EXPECT_EQ(yard->visibleRooms.count, 4);
    ASSERT_EQ(Area()->RestoreVisibilityGraph(), 1);
    EXPECT_EQ(Area()->m_nRoomIndex, IndexOf("hall"));
    EXPECT_EQ(hall->visibleRooms.count, 3);
    EXPECT_LT(hall->visibleRooms.Find(attic), 0);
    EXPECT_EQ(yard->visibleRooms.count, 4) << "only the recorded room's lists go back";
    EXPECT_FALSE(Area()->HasVisibilityRecord());
    EXPECT_EQ(Area()->RestoreVisibilityGraph(), 0);

    // Activation starts without a record.
    ASSERT_EQ(Area()->SaveVisibilityGraph(), 1);
    Area()->UnloadArea();
    Area()->ActivateArea(nullptr, 0);
    EXPECT_FALSE(Area()->HasVisibilityRecord());
}

TEST_F(AreaLayout, AmbientSoundsPlayForTheAreaAndSwitchWithTheListenersSoundEnvironment)
{
    // Looping sounds of one bank; the area's own environment plays the wind (attenuated) and never the
    // bell; the hall (x 0..10) adds frogs and drips, the yard (x 10..20) drips and the bell, switched off.
    vesktest::SoundInstallBank ambient;
    ambient.bank.name = "AMB";
    ambient.bank.categories = {"Effects"};
    for (const char* name : {"wind", "frogs", "drip", "bell"})
    {
        vesktest::SoundInstallBank::Sound sound =
            vesktest::OneWaveSound("AMB", name, int(ambient.waves.size()));
        sound.loopCount = 0xFFFF;
        ambient.bank.sounds.push_back(sound);
        ambient.bank.cues.push_back(
            {std::string("amb_") + name, 0, {{name, int(ambient.bank.cues.size())}}, {}});
        ambient.waves.push_back({std::string(name) + ".wav", vesktest::ShortTone()});
    }
    // A positional splash: the reverb of the listener's environment reaches such sounds.
    ambient.bank.sounds.push_back(vesktest::OneWaveSound("AMB", "splash", int(ambient.waves.size()), true));
    ambient.bank.cues.push_back({"amb_splash", 0, {{"splash", int(ambient.bank.cues.size())}}, {}});
    ambient.waves.push_back({"splash.wav", vesktest::ShortTone()});
    vesktest::WriteSoundInstall({ambient});
    // Reverb presets: row 2 has a hall's reverb; row 1's empty cells read as 0.
    vesktest::TwoDATable presets;
    presets.columns = {"lRoom",          "lRoomHF",      "flRoomRolloffFactor", "flDecayTime",
                       "flDecayHFRatio", "lReflections", "flReflectionsDelay",  "lReverb",
                       "flReverbDelay",  "flDiffusion",  "flDensity",           "flHFReference"};
    presets.Row({"", "", "", "", "", "", "", "", "", "", "", ""});
    presets.Row({"-1000", "", "", "0.5", "", "", "", "", "", "", "", ""});
    presets.Row(
        {"-1000", "-1100", "0.0", "2.3", "0.6", "-1200", "0.02", "-600", "0.03", "100", "80", "5000"});
    vesktest::WriteFile(m_dir.Join("override/envaudio.2da"), vesktest::Build2DAText(presets));
    ASSERT_EQ(g_pResMan->RemoveDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
    vesktest::ScopedSoundManager sound;
    ASSERT_TRUE(sound->IsOn());
    ASSERT_EQ(sound->GetEnvironmentPresetCount(), 3);
    EXPECT_EQ(sound->GetEnvironmentPreset(1)->lRoomHF, 0);
    EXPECT_FLOAT_EQ(sound->GetEnvironmentPreset(2)->flDecayTime, 2.3f);
    EXPECT_EQ(sound->GetEnvironmentPreset(2)->lReverb, -600);
    EXPECT_FLOAT_EQ(sound->GetEnvironmentPreset(2)->flHFReference, 5000.0f);
    // The sound manager's listener step asks the area, as the game's hooks do.
    static CArea* s_pArea;
    s_pArea = Area();
    SoundHostHooks hooks;
    hooks.listenerEnvironmentAt = [](const Vector& point)
    { return int(s_pArea->FindListenerSoundEnvironment(point)); };
    hooks.applyListenerEnvironment = [](int environment)
    { s_pArea->GetListenerSoundEnvironment(environment); };
    InstallSoundHostHooks(hooks);
    struct HooksReset
    {
        ~HooksReset() { InstallSoundHostHooks(SoundHostHooks()); }
    } hooksReset;

    struct Ambient
    {
        const char* m_sCue;
        uint8_t m_bActive;
    };
    auto environment = [](CResGFF& gff, const CResList& list, int32_t music, int32_t reverb,
                          float attenuation, std::initializer_list<Ambient> sounds)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldInt(&element, music, "MusicState");
        gff.WriteFieldInt(&element, reverb, "Reverb");
        gff.WriteFieldFloat(&element, attenuation, "Attenuation");
        CResList ambients;
        gff.AddListField(&ambients, &element, "AmbientSoundsLis");
        for (const Ambient& a : sounds)
        {
            CResStruct s;
            gff.AddListElement(&s, &ambients, 0);
            gff.WriteFieldString(&s, CQorString(a.m_sCue), "SoundCue");
            gff.WriteFieldByte(&s, a.m_bActive, "Active");
        }
    };
    auto zone = [](CResGFF& gff, const CResList& list, uint32_t index, float left)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, index, "Index");
        CResList geometry;
        gff.AddListField(&geometry, &element, "Geometry");
        for (const Vector& corner :
             {Vector{left, 0, 0}, Vector{left + 10, 0, 0}, Vector{left + 10, 10, 0}, Vector{left, 10, 0}})
        {
            CResStruct vertex;
            gff.AddListElement(&vertex, &geometry, 0);
            gff.WriteFieldVector(&vertex, corner, "Vertex");
        }
    };
    const vesktest::Bytes blueprint = vesktest::BuildGff(
        "ARE ",
        [&](CResGFF& gff, const CResStruct& top)
        {
            gff.WriteFieldResRef(&top, CResRef("marshlyt"), "Layout");
            CResStruct scripts;
            gff.AddStructField(&scripts, &top, "Scripts", 0);
            CResList environments;
            gff.AddListField(&environments, &top, "SoundEnvironment");
            environment(gff, environments, 3, 0, 0.5f, {{"amb_wind", 1}, {"amb_bell", 0}});
            environment(gff, environments, 7, 2, 1.0f, {{"amb_frogs", 1}, {"amb_drip", 1}});
            environment(gff, environments, 0, 7, 1.0f, {{"amb_drip", 1}, {"amb_bell", 0}});
            CResList zones;
            gff.AddListField(&zones, &top, "EnvironmentList");
            // A zone of the area's own environment overlaps the hall's west end and comes first, and a second
            // yard zone overlaps the hall: the first zone that holds the point decides.
            zone(gff, zones, 0, -8.0f);
            zone(gff, zones, 1, 0.0f);
            zone(gff, zones, 2, 10.0f);
            zone(gff, zones, 2, 5.0f);
        });
    vesktest::WriteFile(m_dir.Join("override/marsh.are"), std::string(blueprint.begin(), blueprint.end()));
    // The folder is read again so that the new file is found.
    ASSERT_EQ(g_pResMan->RemoveDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(Area()->CreateBlueprint(), 1);
    ASSERT_EQ(Area()->GetNumberEnvironments(), 3);

    Area()->CreateAmbients();
    CAreaAmbients* ambients = Area()->GetAmbients();
    ASSERT_NE(ambients, nullptr);
    ASSERT_EQ(ambients->GetBaseCount(), 2u);
    EXPECT_TRUE(ambients->GetBaseCue(0).IsPlaying()) << "the area's own wind plays from the start";
    EXPECT_FALSE(ambients->GetBaseCue(1).IsPlaying()) << "a sound switched off never plays";
    ASSERT_EQ(ambients->GetSlotCount(), 2u);

    auto playing = [&](uint32_t slot) { return ambients->GetEnvironmentCue(slot).IsPlaying(); };
    auto cueOf = [&](const char* name) { return sound->FindCueEntry(name)->nCueIndex; };
    auto walkTo = [&](const Vector& point) { sound->ChooseListenerEnvironment(point); };
    Area()->m_nRoomIndex = 0;
    EXPECT_EQ(Area()->FindListenerSoundEnvironment({7, 5, 0}), 1) << "where the hall and the yard overlap";
    EXPECT_EQ(Area()->FindListenerSoundEnvironment({1, 5, 0}), 1)
        << "a zone of the area's own environment (0) that comes first does not hide the yard under it";
    EXPECT_EQ(Area()->FindListenerSoundEnvironment({-5, 5, 0}), 0) << "only the area's own zone";
    walkTo({5, 5, 0});
    EXPECT_EQ(sound->GetListenerEnvironment(), 1);
    EXPECT_EQ(sound->GetAreaTrack(), 7);
    EXPECT_EQ(sound->GetReverbPreset(), sound->GetEnvironmentPreset(2)) << "the hall's reverb";
    auto splashHasReverb = [&]
    {
        CSoundCue splash;
        EXPECT_NE(sound->PlayCueAtPosition(&splash, "amb_splash", 5, 5, 0, -1), 0);
        return ((uint32_t(splash.GetVoice()) >> 16) & SOUNDAPI_KIND_REVERB) != 0;
    };
    EXPECT_TRUE(splashHasReverb());
    ASSERT_TRUE(playing(0) && playing(1));
    EXPECT_EQ(ambients->GetEnvironmentCue(0).m_nCueIndex, cueOf("amb_frogs"));
    EXPECT_EQ(ambients->GetEnvironmentCue(1).m_nCueIndex, cueOf("amb_drip"));
    EXPECT_FLOAT_EQ(ambients->GetBaseCue(0).m_fParameterValue, 0.5f) << "attenuated to environment 0's level";
    EXPECT_EQ(sound->GetParameterFadeCount(), 1) << "the wind glides there over 1.5 s";
    const CCueInstance* drip = ambients->GetEnvironmentCue(1).m_pInstance;

    // Next door the drips go on without a restart, the frogs stop and the bell stays off.
    walkTo({15, 5, 0});
    EXPECT_EQ(sound->GetListenerEnvironment(), 2);
    EXPECT_EQ(sound->GetAreaTrack(), 3) << "no music of its own: the area's";
    EXPECT_EQ(sound->GetReverbPreset(), sound->GetEnvironmentPreset(2)) << "preset 7 is beyond the table";
    EXPECT_FALSE(playing(0));
    ASSERT_TRUE(playing(1));
    EXPECT_EQ(ambients->GetEnvironmentCue(1).m_pInstance, drip);

    // Outside every zone only the area's own sounds play.
    walkTo({30, 5, 0});
    EXPECT_EQ(sound->GetListenerEnvironment(), 0);
    EXPECT_EQ(sound->GetReverbPreset(), nullptr) << "the area's own environment has no reverb";
    EXPECT_FALSE(splashHasReverb());
    EXPECT_FALSE(playing(0) || playing(1));
    EXPECT_TRUE(ambients->GetBaseCue(0).IsPlaying());

    // Music a saved game restored survives the first change only; the area's override track wins.
    Area()->m_bMusicRestored = 1;
    walkTo({5, 5, 0});
    EXPECT_EQ(sound->GetAreaTrack(), 3);
    Area()->m_nOverrideMusic = 12;
    walkTo({15, 5, 0});
    EXPECT_EQ(sound->GetAreaTrack(), 12);
    // No room under the listener: nothing changes.
    Area()->m_nRoomIndex = -1;
    walkTo({5, 5, 0});
    EXPECT_EQ(sound->GetListenerEnvironment(), 2);
    // A new set of ambients (the area entered again) enters the environment under the listener afresh,
    // though its number is the one last applied.
    Area()->m_nRoomIndex = 0;
    Area()->CreateAmbients();
    ambients = Area()->GetAmbients();
    walkTo({15, 5, 0});
    EXPECT_TRUE(playing(0)) << "the yard's drips start in the new player";
    Area()->GetListenerSoundEnvironment(3);
    EXPECT_EQ(sound->GetAreaTrack(), 12) << "an environment the area lacks";

    // With environment reverb switched off no preset is selected; row 0 still clears one.
    sound->SelectEnvironment(2);
    ASSERT_NE(sound->GetReverbPreset(), nullptr);
    sound->SetEnviroFX(false);
    sound->SelectEnvironment(0);
    EXPECT_EQ(sound->GetReverbPreset(), nullptr);
    sound->SelectEnvironment(2);
    EXPECT_EQ(sound->GetReverbPreset(), nullptr);
    EXPECT_EQ(sound->GetSelectedEnvironment(), 2);
    sound->SetEnviroFX(true);
    sound->SelectEnvironment(-1);
    EXPECT_EQ(sound->GetSelectedEnvironment(), 2) << "a negative row is outside the table";

    Area()->DeleteAmbients();
    EXPECT_EQ(sound->GetActiveCueCount(), 0) << "leaving the area releases every cue";
}
