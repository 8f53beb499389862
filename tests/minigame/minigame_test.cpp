// The minigame mission: loading its data file and layout (the level's fields, the rooms and their walk-mesh
// binding, refused layouts), and the frame services the objects use (slow motion, end delay, music
// nesting, kills, shakes, the end of a mission, the view).
#include "minigame/minigame.h"

#include "base/geometry.h"
#include "base/qorkeytable.h"
#include "base/qorresman.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "scene/camera.h"
#include "writers/walkmeshwriter.h"

#include "app/appobject_fixture.h"
#include "minigame/mgobj_fixture.h"
#include "minigame/minigamedata.h"
#include "writers/archivewriter.h"
#include "writers/mgtablewriter.h"
#include "writers/twodawriter.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

class MiniGameMissionTest : public apptest::AppObjectTest
{
protected:
    void SetUp() override
    {
        AppObjectTest::SetUp();
        m_camera.reset(CreateCamera("mgcamera"));
        m_camera->SetFieldOfView(60.0f);
    }
    void TearDown() override
    {
        m_mission.reset();
        m_camera.reset();
        AppObjectTest::TearDown();
    }

    void PutFile(const std::string& name, const std::string& text)
    {
        vesktest::WriteFile(m_dir.Join("override/" + name), text);
    }
    void PutBytes(const std::string& name, const vesktest::Bytes& bytes)
    {
        PutFile(name, std::string(bytes.begin(), bytes.end()));
    }
    // The data file, the layout "mgtest" of `rooms` and a flat walk mesh for each "_" room; then a new
    // mission with the test camera.
    CMiniGame& Prepare(const mgtest::DataSpec& data, const std::vector<std::string>& rooms = {"mg_a", "mg_a_", "mg_b"})
    {
        PutBytes("flyerminigame.min", mgtest::BuildMiniGameData(data));
        PutFile("mgtest.lyt", mgtest::BuildLayoutText(rooms));
        for (const std::string& room : rooms)
        {
            if (!room.empty() && room.back() == '_')
                PutBytes(room + ".wok", veskwriters::BuildWalkMesh(veskwriters::FlatWalkMesh(-20, -20, 20, 200, 0.0f, 2, 4, 1, 15)));
        }
        EXPECT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        m_mission = std::make_unique<CMiniGame>();
        m_mission->SetCamera(m_camera.get());
        return *m_mission;
    }
    // A mission without data, with the test camera looking straight down from (0, 0, 50).
    CMiniGame& Bare()
    {
        m_mission = std::make_unique<CMiniGame>();
        m_mission->SetCamera(m_camera.get());
        m_camera->SetPosition(Vector{0.0f, 0.0f, 50.0f});
        return *m_mission;
    }

    // Flyable data: a ball of a ship, weapon 0 firing again while held and weapon 1 only on a press, the
    // ship's style rows {0} and {1}, and the mission's timeline "mgt_tl" at difficulties 1 and 2.
    mgtest::DataSpec FlyableData(bool twoPlayers)
    {
        m_models.Add(mgobjtest::MGServedModels::Ball("mgt_ball", 0.5f));
        veskwriters::MGWeaponRow repeating;
        repeating.model = "mgt_ball";
        repeating.repeat = 1;
        repeating.speed = 10.0f;
        veskwriters::MGWeaponRow single = repeating;
        single.repeat = 0;
        PutFile("mgweapons.2da", veskwriters::Build2DAText(veskwriters::BuildMGWeaponsTable({repeating, single})));
        veskwriters::MGEnemyRow enemy;
        enemy.model = "mgt_ball";
        PutFile("mgenemies.2da", veskwriters::Build2DAText(veskwriters::BuildMGEnemiesTable({enemy})));
        PutFile("mgtstyle.2da", "2DA V2.0\n\n\tPrimary\tSecondary\tSpare\n0\t0\t-1\t****\n1\t1\t-1\t****\n");
        PutFile("mgt_tl1.txt", "0 sss 3\n");
        PutFile("mgt_tl2.txt", "0 sss 5\n0 sch 40\n");
        mgtest::DataSpec data;
        data.ships[0].model = "mgt_ball";
        data.ships[0].weaponStyle = "mgtstyle";
        data.levels[0].timeLine = "mgt_tl";
        data.levels[0].playerStart = Vector{0.0f, 0.0f, 10.0f};
        m_app->m_pOptions->SetMinigameDifficulty(2);
        (void)twoPlayers;
        return data;
    }

    mgobjtest::MGServedModels m_models;
    std::unique_ptr<Camera> m_camera;
    std::unique_ptr<CMiniGame> m_mission;
};

TEST_F(MiniGameMissionTest, TheLevelsFieldsReachTheMissionAndItsCamera)
{
    mgtest::DataSpec data;
    mgtest::LevelSpec& level = data.levels[0];
    level.resumeScript = "mg_resume";
    level.cameraPosition = Vector{1.0f, -20.0f, 60.0f};
    level.cameraAngle = 20.0f;
    level.playerStart = Vector{0.0f, 0.0f, 10.0f};
    level.scrollSpeed = 4.0f;
    level.enemiesToEnd = 7;
    level.damageBarks = {{25, 501}, {50, 502}};
    CMiniGame& mission = Prepare(data);

    ASSERT_EQ(mission.Load(0, 3), 1);
    EXPECT_EQ(mission.GetMission(), 0);
    EXPECT_EQ(mission.GetGroup(), 3);
    EXPECT_STREQ(mission.GetResult().m_szScript, "MG_RESUME");
    EXPECT_EQ(m_camera->GetPosition(), (Vector{1.0f, -20.0f, 60.0f}));
    EXPECT_EQ(mission.m_vCameraBase, (Vector{1.0f, -20.0f, 60.0f}));
    EXPECT_FLOAT_EQ(mission.m_fCameraHeightTarget, 60.0f);
    EXPECT_FLOAT_EQ(mission.GetFlightHeight(), 10.0f);
    EXPECT_FLOAT_EQ(mission.GetScrollSpeed(), 4.0f);
    EXPECT_EQ(mission.m_nEnemiesToEnd, 7);
    EXPECT_EQ(mission.m_nFriendliesToEnd, -1);
    EXPECT_FLOAT_EQ(CMiniGame::s_fSpeedBase, 10.0f);
    EXPECT_EQ(mission.GetShipCount(), 1);
    ASSERT_EQ(mission.GetDamageBarks().count, 2);
    EXPECT_EQ(mission.GetDamageBarks().data[1].m_nDamagePercent, 50);
    EXPECT_EQ(mission.GetDamageBarks().data[1].m_nText, 502u);
    // A pitch of 20 degrees tilts the view from straight down toward the flight.
    EXPECT_GT(m_camera->GetForward().y, 0.3f);
    EXPECT_LT(m_camera->GetForward().z, -0.9f);
}

// The clip planes as loaded: a far plane nearer than the near plane is swapped; equal planes are kept.
// Each mission takes a use of the data image and gives it back when it goes: flights one after another leave
// the image unused, and so removed, instead of adding a use that keeps it loaded for good.
TEST_F(MiniGameMissionTest, AMissionGivesBackItsUseOfTheDataImage)
{
    const vesktest::Bytes data = mgtest::BuildMiniGameData(mgtest::DataSpec{});
    vesktest::MakeDirs(m_dir.Join("Data"));
    const veskwriters::Bytes image = veskwriters::BuildResourceImage(
        {veskwriters::ImageResource{"flyerminigame", CMiniGame::kDataFileType, std::string(data.begin(), data.end())}});
    vesktest::WriteFile(m_dir.Join("Data/Minigame-a.rim"), image);
    for (int flight = 0; flight < 3; ++flight)
    {
        CMiniGame& mission = Prepare(mgtest::DataSpec{});
        ASSERT_EQ(mission.Load(0, 0), 1);
        ASSERT_TRUE(g_pResMan->IsResourceImageLoaded(CMiniGame::kDataImage)) << flight;
        EXPECT_EQ(g_pResMan->FindResourceImageTable(CQorString(CMiniGame::kDataImage))->m_nUses, 1) << flight;
        m_mission.reset();
        EXPECT_FALSE(g_pResMan->IsResourceImageLoaded(CMiniGame::kDataImage)) << "after flight " << flight;
    }
}

TEST_F(MiniGameMissionTest, ClipPlanesAreSwappedWhenReversed)
{
    const struct
    {
        float nearClip, farClip, wantNear, wantFar;
    } cases[] = {{1.0f, 200.0f, 1.0f, 200.0f}, {100.0f, 50.0f, 50.0f, 100.0f}, {30.0f, 30.0f, 30.0f, 30.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nearClip);
        mgtest::DataSpec data;
        data.levels[0].nearClip = c.nearClip;
        data.levels[0].farClip = c.farClip;
        CMiniGame& mission = Prepare(data);
        ASSERT_EQ(mission.Load(0, 0), 1);
        EXPECT_FLOAT_EQ(m_camera->GetNearDistance(), c.wantNear);
        EXPECT_FLOAT_EQ(m_camera->GetFarDistance(), c.wantFar);
    }
}

// Loads that fail leave no rooms or no ships: a missing element, a level without "ShipIndex", a layout
// with more rooms than the mission names, and names that are not plain resource names.
TEST_F(MiniGameMissionTest, BadDataFailsTheLoad)
{
    std::vector<std::string> many;
    for (int i = 0; i < 63; ++i)
        many.push_back("mg_r" + std::to_string(i));
    struct Case
    {
        const char* what;
        int32_t mission;
        std::optional<int32_t> shipIndex;
        std::string layout;
        std::vector<std::string> rooms;
        bool roomsBuilt;
    } const cases[] = {
        {"no such level", 1, 0, "mgtest", {"mg_a"}, false},
        {"no ShipIndex", 0, std::nullopt, "mgtest", {"mg_a"}, true},
        {"ShipIndex past the list", 0, 4, "mgtest", {"mg_a"}, true},
        {"63 rooms", 0, 0, "mgtest", many, false},
        {"a layout name leaving its folder", 0, 0, "..\\mgtest", {"mg_a"}, false},
        {"a room name leaving its folder", 0, 0, "mgtest", {"mg_a", "..\\mg_b"}, false},
        {"no layout", 0, 0, "", {"mg_a"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mgtest::DataSpec data;
        data.levels[0].shipIndex = c.shipIndex;
        data.levels[0].layout = c.layout;
        CMiniGame& mission = Prepare(data, c.rooms);
        EXPECT_EQ(mission.Load(c.mission, 0), 0);
        EXPECT_EQ(mission.GetShipCount(), 0);
        EXPECT_EQ(mission.GetRoomCount() > 0, c.roomsBuilt);
    }
}

// A room walks on the first "_" room whose name holds its name; a "_" room walks on its own mesh; a room
// without such a partner stays unbound.
TEST_F(MiniGameMissionTest, RoomsAreBoundToTheirWalkMeshRooms)
{
    CMiniGame& mission = Prepare(mgtest::DataSpec{}, {"mg_a", "mg_a_", "mg_b"});
    ASSERT_EQ(mission.Load(0, 0), 1);
    ASSERT_EQ(mission.GetRoomCount(), 3);
    const CRoomModelGeometry* walk = mission.GetRoom(1)->GetModelGeometry().get();
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(mission.GetRoom(0)->GetWalkMeshModel(), walk);
    EXPECT_EQ(mission.GetRoom(1)->GetWalkMeshModel(), walk);
    EXPECT_EQ(mission.GetRoom(2)->GetWalkMeshModel(), nullptr);
    EXPECT_STREQ(mission.m_asResourceImages[0].CStr(), "HD0:\\Data\\MGTEST");
    EXPECT_STREQ(mission.m_asResourceImages[3].CStr(), "MG_A_");
}

TEST_F(MiniGameMissionTest, FrameServicesOfTheObjects)
{
    CMiniGame& mission = Bare();
    // The end delay is at least 3 seconds.
    mission.SetEndDelay(1.0f);
    EXPECT_FLOAT_EQ(mission.GetEndDelay(), 3.0f);
    mission.SetEndDelay(7.5f);
    EXPECT_FLOAT_EQ(mission.GetEndDelay(), 7.5f);

    // Kills: positive counts add to the enemies, negative to the friendlies, zero is a kill event only.
    mission.CountKill(3);
    mission.CountKill(0);
    mission.CountKill(-2);
    EXPECT_EQ(mission.m_nEnemiesKilled, 3);
    EXPECT_EQ(mission.m_nFriendliesLost, 2);
    EXPECT_EQ(mission.GetResult().m_nStats[CMiniGameResult::kStatKillEvents], 2);
    EXPECT_EQ(mission.GetResult().m_nStats[CMiniGameResult::kStatLossEvents], 1);

    // Override music nests; a stop without a start still counts.
    mission.StopOverrideMusic();
    EXPECT_EQ(mission.m_nMusicOverrideDepth, -1);
    mission.StartOverrideMusic();
    mission.StartOverrideMusic();
    EXPECT_EQ(mission.m_nMusicOverrideDepth, 1);

    // Slow motion of no length ends on the next frame with the time scale back at 1.
    mission.m_nEnemiesToEnd = -1;
    mission.StartSlowMotion(0.0f);
    EXPECT_TRUE(mission.HasScreenTint());
    mission.m_TimeLine.m_nCount = 1; // keeps the end test away
    mission.Update(0.05f);
    EXPECT_FALSE(mission.HasScreenTint());
    EXPECT_FLOAT_EQ(mission.GetTimeScale(), 1.0f);
}

// A shake too small to have steps moves nothing (no division by zero), and the siege launcher's double
// shake comes at 1.667 s and 4.697 s.
TEST_F(MiniGameMissionTest, CameraShakes)
{
    CMiniGame& mission = Bare();
    mission.m_TimeLine.m_nCount = 1;
    mission.m_vCameraBase = Vector{0.0f, 0.0f, 50.0f};
    mission.m_fCameraHeightTarget = 50.0f;
    mission.StartCameraShake(1.0f, 0.0004f);
    mission.Update(0.1f);
    EXPECT_EQ(m_camera->GetPosition(), (Vector{0.0f, 0.0f, 50.0f}));

    mission.m_bSiege = 1;
    float time = 0.0f;
    std::vector<std::pair<float, float>> shakes; // (time, magnitude) when a new shake starts
    float lastDuration = mission.m_fShakeDuration;
    float lastMagnitude = mission.m_fShakeMagnitude;
    for (int i = 0; i < 600; ++i)
    {
        mission.Update(0.01f);
        time += 0.01f;
        if (mission.m_fShakeMagnitude != lastMagnitude || mission.m_fShakeDuration != lastDuration)
        {
            shakes.emplace_back(time, mission.m_fShakeMagnitude);
            lastMagnitude = mission.m_fShakeMagnitude;
            lastDuration = mission.m_fShakeDuration;
        }
    }
    ASSERT_EQ(shakes.size(), 2u);
    EXPECT_NEAR(shakes[0].first, 1.67f, 0.011f);
    EXPECT_FLOAT_EQ(shakes[0].second, 5.0f);
    EXPECT_NEAR(shakes[1].first, 4.70f, 0.011f);
    EXPECT_FLOAT_EQ(shakes[1].second, 8.0f);
    EXPECT_EQ(mission.m_bSiege, 0);
}

// With the timeline exhausted and no enemy alive the mission ends: at once without the banner, and after
// the end delay's fade the mission finishes.
TEST_F(MiniGameMissionTest, AnExhaustedTimelineEndsTheMission)
{
    CMiniGame& mission = Bare();
    mission.Update(0.1f);
    EXPECT_TRUE(mission.IsEnding());
    EXPECT_TRUE(mission.IsEndFadeStarted());
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
    for (int i = 0; i < 60 && !m_app->m_pPendingRequest; ++i)
        mission.Update(0.1f);
    ASSERT_NE(m_app->m_pPendingRequest, nullptr) << "the end delay ran out";
    EXPECT_EQ(m_app->m_pPendingRequest->m_nKind, CAppRequest::kLoad);
}

// The view of a camera looking down from (0, 0, 50): a point is in view up to the margin outside a side,
// inside only at the margin within, and clamping brings it the margin inside.
TEST_F(MiniGameMissionTest, ThePointsOfTheView)
{
    CMiniGame& mission = Bare();
    Plane planes[4];
    ASSERT_TRUE(mission.GetViewPlanes(planes));
    EXPECT_TRUE(mission.IsInView(Vector{0.0f, 0.0f, 10.0f}, 0.0f));
    EXPECT_TRUE(mission.IsInsideView(Vector{0.0f, 0.0f, 10.0f}, 1.0f));
    const Vector far{500.0f, 0.0f, 10.0f};
    EXPECT_FALSE(mission.IsInView(far, 0.0f));
    Vector clamped = far;
    mission.ClampToView(clamped, 2.0f);
    EXPECT_LT(clamped.x, 500.0f);
    EXPECT_TRUE(mission.IsInsideView(clamped, 1.9f));
    EXPECT_FALSE(mission.IsInsideView(clamped, 2.1f));
}

// A camera that has not drawn yet still places the timeline's anchors in its view: on its sides, in the
// right order, around where it looks; and they are the ones its first drawn view gives.
TEST_F(MiniGameMissionTest, AnUndrawnCameraPlacesTheAnchorsInItsView)
{
    CMiniGame& mission = Bare();
    m_camera->SetPosition(Vector{30.0f, 40.0f, 50.0f});
    Quaternion pitched;
    Quaternion::FromEulerDegrees(pitched, 0.0f, 20.0f, 0.0f);
    m_camera->SetOrientation(pitched);
    ASSERT_FALSE(m_camera->HasFrustum());
    const int32_t codes[] = {CMGTimeLine::kAnchorTC, CMGTimeLine::kAnchorBC, CMGTimeLine::kAnchorLC,
                             CMGTimeLine::kAnchorRC, CMGTimeLine::kAnchorIC};
    Vector before[5];
    for (int i = 0; i < 5; ++i)
        mission.GetTimeLine().GetAnchorPoint(&before[i], codes[i], 0.0f);
    const Vector& top = before[0];
    const Vector& bottom = before[1];
    const Vector& left = before[2];
    const Vector& right = before[3];
    const Vector& centre = before[4];
    EXPECT_GT(top.y, bottom.y + 10.0f);
    EXPECT_LT(left.x, right.x - 10.0f);
    EXPECT_NEAR(centre.x, 30.0f, 0.01f);
    EXPECT_GT(centre.y, bottom.y);
    EXPECT_LT(centre.y, top.y);
    for (const Vector& point : before)
    {
        EXPECT_TRUE(mission.IsInView(point, 0.01f)) << point.x << " " << point.y;
    }
    EXPECT_TRUE(mission.IsInsideView(centre, 1.0f));

    // The camera's own view at the same pose gives the same points.
    ASSERT_TRUE(m_camera->BeginView());
    m_camera->EndView();
    for (int i = 0; i < 5; ++i)
    {
        Vector after;
        mission.GetTimeLine().GetAnchorPoint(&after, codes[i], 0.0f);
        EXPECT_NEAR(after.x, before[i].x, 1e-3f) << "anchor " << codes[i];
        EXPECT_NEAR(after.y, before[i].y, 1e-3f) << "anchor " << codes[i];
    }
}

// The camera comes to a mission with the planes of the last view it drew (the area it left): loading the
// mission gives it those of the mission's camera, so the first frame's spawns are in the mission's view.
TEST_F(MiniGameMissionTest, ALoadReplacesThePlanesOfTheAreasLastView)
{
    mgtest::DataSpec data;
    data.levels[0].cameraPosition = Vector{0.0f, -20.0f, 60.0f};
    data.levels[0].cameraAngle = 20.0f;
    data.levels[0].playerStart = Vector{0.0f, 0.0f, 10.0f};
    CMiniGame& mission = Prepare(data);
    m_camera->SetPosition(Vector{500.0f, 500.0f, 40.0f});
    ASSERT_TRUE(m_camera->BeginView());
    m_camera->EndView();
    ASSERT_EQ(mission.Load(0, 0), 1);
    Vector centre;
    mission.GetTimeLine().GetAnchorPoint(&centre, CMGTimeLine::kAnchorIC, 0.0f);
    EXPECT_NEAR(centre.x, 0.0f, 0.01f);
    EXPECT_LT(std::fabs(centre.y), 60.0f);
    EXPECT_FLOAT_EQ(centre.z, 10.0f);
    EXPECT_TRUE(mission.IsInsideView(centre, 1.0f));
}

// Two players fly two ships, the second 15 along x from the first; the timeline is the level's name with
// the difficulty digit, a difficulty above 2 reading the text of 2.
TEST_F(MiniGameMissionTest, TwoShipsAndTheTimelineOfTheDifficulty)
{
    const mgtest::DataSpec data = FlyableData(true);
    m_app->m_pOptions->SetMinigameDifficulty(5);
    CMiniGame& mission = Prepare(data);
    mission.m_bTwoPlayers = 1;
    ASSERT_EQ(mission.Load(0, 0), 1);
    ASSERT_EQ(mission.GetShipCount(), 2);
    ASSERT_NE(mission.GetShip(1)->GetModel(), nullptr);
    const Vector first = mission.GetShip(0)->GetPosition();
    const Vector second = mission.GetShip(1)->GetPosition();
    EXPECT_FLOAT_EQ(second.x - first.x, 15.0f);
    EXPECT_FLOAT_EQ(second.y, first.y);
    EXPECT_EQ(mission.GetTimeLine().m_nCount, 2) << "the text of difficulty 2";
}

// A press fires; holding fires again only with a weapon whose repeat field is set. Once the end fade has
// started the ship still steers but fires nothing and is no longer held in the view.
TEST_F(MiniGameMissionTest, TheFireControlsOfTheShip)
{
    CMiniGame& mission = Prepare(FlyableData(false));
    ASSERT_EQ(mission.Load(0, 0), 1);
    CMGPlayerShip& ship = *mission.GetShip(0);
    ASSERT_NE(ship.GetModel(), nullptr);
    m_camera->SetPosition(Vector{0.0f, 0.0f, 50.0f});
    m_camera->SetOrientation(Quaternion::Identity);
    // The view is that of the camera's last frame: one is started where the camera now stands.
    ASSERT_TRUE(m_camera->BeginView());
    m_camera->EndView();
    ship.m_nState = CMGObject::kStateActive;
    ship.GetModel()->SetPosition(0.0f, 0.0f, 10.0f);

    CMGInputRecord record;
    CMGInputRecord* records[2] = {&record, nullptr};
    struct Case
    {
        const char* what;
        int32_t level;
        int32_t control;
        int32_t shots;
    } const cases[] = {
        {"a press", 1, CMGInputRecord::kPressed, 1},
        {"held, repeating weapon", 0, CMGInputRecord::kHeld, 1},
        {"held, single-shot weapon", 1, CMGInputRecord::kHeld, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ship.m_nPrimaryLevel = c.level;
        const int32_t before = ship.m_nShots;
        record.m_aControls[CMGInputRecord::kPrimaryFire] = c.control;
        mission.ProcessInput(records);
        EXPECT_EQ(ship.m_nShots - before, c.shots);
    }

    // Steering is held inside the view by the ship's radius while the mission runs.
    m_app->m_fFrameTime = 0.05f;
    record.m_aControls[CMGInputRecord::kPrimaryFire] = 0;
    record.m_fLeftRight = 1.0f;
    for (int i = 0; i < 400; ++i)
        mission.ProcessInput(records);
    EXPECT_GT(ship.GetPosition().x, 1.0f);
    EXPECT_TRUE(mission.IsInsideView(ship.GetPosition(), ship.GetRadius() - 0.01f));

    mission.m_bEndFadeStarted = 1;
    const int32_t before = ship.m_nShots;
    record.m_aControls[CMGInputRecord::kPrimaryFire] = CMGInputRecord::kPressed;
    record.m_fLeftRight = 1.0f;
    const float x = ship.GetPosition().x;
    for (int i = 0; i < 400; ++i)
        mission.ProcessInput(records);
    EXPECT_EQ(ship.m_nShots, before);
    EXPECT_GT(ship.GetPosition().x, x);
    EXPECT_FALSE(mission.IsInView(ship.GetPosition(), 0.0f)) << "steered out of the view";
}

// The finish records the first ship's score as the mission's high score and posts the request of how the
// mission was started or left: back to the list, a quit with the result, or the return to the game.
TEST_F(MiniGameMissionTest, TheFinishRecordsTheScoreAndPostsTheWayBack)
{
    struct Case
    {
        const char* what;
        uint8_t fromList;
        uint8_t quit;
        int32_t kind;
    } const cases[] = {
        {"from the list", 1, 0, CAppRequest::kReturn},
        {"quit from the options", 0, 1, CAppRequest::kReturn},
        {"the end of a launched mission", 0, 0, CAppRequest::kLoad},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_app->SetPendingRequest(nullptr);
        CMiniGame& mission = Prepare(mgtest::DataSpec{});
        ASSERT_EQ(mission.Load(0, 0), 1);
        mission.m_bFromList = c.fromList;
        mission.m_bQuitRequested = c.quit;
        mission.SetReturnFolder("INPROGRESS");
        mission.GetShip(0)->m_nScore = 120;
        mission.GetShip(0)->m_nDeaths = 0;
        mission.GetShip(0)->m_nLives = 1;
        m_app->m_pOptions->RecordHighScore(0, 80);
        mission.Finish();
        EXPECT_EQ(m_app->m_pOptions->GetHighScore(0), 120);
        ASSERT_NE(m_app->m_pPendingRequest, nullptr);
        EXPECT_EQ(m_app->m_pPendingRequest->m_nKind, c.kind);
        EXPECT_EQ(m_app->m_pPendingRequest->m_bToMiniGameList, c.fromList);
        if (!c.fromList)
        {
            EXPECT_EQ(m_app->m_pPendingRequest->m_MiniGameResult.m_nStats[CMiniGameResult::kStatScore], 120);
        }
        if (c.kind == CAppRequest::kLoad)
        {
            EXPECT_STREQ(m_app->m_pPendingRequest->GetLoadPath().CStr(), "INPROGRESS");
        }
    }
}

// The return to the launching game reloads the in-progress folder: from the folder the launch carried, and
// from the folder's own name when the carried one was cut short of it (a long install path) or is missing;
// never from an empty path, which would name a save slot.
TEST_F(MiniGameMissionTest, TheReturnAlwaysNamesTheInProgressFolder)
{
    const std::string carried = "/games/vesk/Scratch/INPROGRESS/";
    const std::string cut = "/home/someone/a/rather/long/install/path/of/the/game/Scratch/INP";
    for (const std::string& folder : {carried, cut, std::string()})
    {
        SCOPED_TRACE(folder);
        m_app->SetPendingRequest(nullptr);
        CMiniGame& mission = Prepare(mgtest::DataSpec{});
        ASSERT_EQ(mission.Load(0, 0), 1);
        mission.SetReturnFolder(folder.c_str());
        mission.GetShip(0)->m_nLives = 1;
        mission.Finish();
        ASSERT_NE(m_app->m_pPendingRequest, nullptr);
        ASSERT_EQ(m_app->m_pPendingRequest->m_nKind, CAppRequest::kLoad);
        const std::string path = m_app->m_pPendingRequest->GetLoadPath().CStr();
        EXPECT_EQ(path, folder == carried ? carried : std::string("INPROGRESS"));
    }
}

} // namespace
