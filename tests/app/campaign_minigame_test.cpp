// Minigame missions: the mission drawn from a group, the launch's scene, camera, input token and forced
// difficulty, the end of a mission, and the two launch requests (combat, the in-progress save, the
// return folder) up to the request carried out.
#include "app/campaign.h"

#include "app/apprequest.h"
#include "app/inputstaterequest.h"
#include "app/savegamearchive.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "creatures/playercreature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigame.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "world/area.h"

#include "appobject_fixture.h"
#include "support/twodabuilder.h"

#include <cstring>
#include <string>

namespace
{

class MiniGameLaunchTest : public apptest::AppObjectTest
{
protected:
    void SetUp() override
    {
        AppObjectTest::SetUp();
        vesktest::MakeDirs(m_dir.Join(ScratchFolder()));
        m_base->GetAliasList()->AddAlias("SCRATCH", m_dir.Join(ScratchFolder()).c_str());
    }
    virtual std::string ScratchFolder() const { return "scratch"; }

    void TearDown() override
    {
        if (m_app->m_pCampaign)
            m_app->m_pCampaign->EndMiniGame();
        AppObjectTest::TearDown();
    }

    CCampaign& Campaign() const { return *m_app->m_pCampaign; }
    CGuiPanelManager& Gui() const { return *m_app->m_pGuiManager; }

    // "mggroups" with the groups of its rows in its first column.
    void PutGroups(std::initializer_list<const char*> groups)
    {
        vesktest::TwoDATable table;
        table.columns = {"Group", "TitleStrRef"};
        for (const char* group : groups)
            table.Row({group, "****"});
        vesktest::WriteFile(m_dir.Join("override/mggroups.2da"), vesktest::Build2DAText(table));
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
    }

    // A player standing in one loaded area, so that the game in progress can be saved.
    CPlayerCreature* MakePlayerInArea()
    {
        CCampaign& campaign = Campaign();
        EXPECT_TRUE(
            campaign.GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        EXPECT_TRUE(campaign.GetList(kObjectTypeArea)->Allocate(0, kObjectTypeArea, 1, 0));
        CArea* area = campaign.GetObjectByIndex(kObjectTypeArea, 0, true)->AsArea();
        area->SetResRef(CResRef("ar_test"));
        area->SetTag("ar_test");
        campaign.m_nActiveAreaId = area->GetObjectId();
        CAreaListEntry entry;
        entry.m_ResRef = CResRef("ar_test");
        entry.m_sTag = "ar_test";
        campaign.m_aAreaList.Add(entry);
        return campaign.GetPlayerCreature();
    }

    bool InProgressSaveExists() const
    {
        return GetFileAttributesA(m_dir.Join("scratch/INPROGRESS/save.sav").c_str()) !=
               INVALID_FILE_ATTRIBUTES;
    }

    static std::string ResolvedInProgressFolder()
    {
        CQorString folder;
        EXPECT_TRUE(ResolveInProgressFolder(folder));
        return folder.CStr();
    }
};

// The mission of a group is one of the group's rows, drawn with one step of the base generator; a group
// without rows, or no table, launches mission 0 and draws nothing. A relaunch takes the mission as given.
TEST_F(MiniGameLaunchTest, TheMissionIsDrawnFromTheGroupsRowsWithOneStepOfTheGenerator)
{
    struct Case
    {
        const char* what;
        bool table;
        int32_t group;
        uint8_t relaunch;
        uint32_t seed;
    } const cases[] = {
        {"no table", false, 1, 0, 77},  {"a group without rows", true, 5, 0, 77},
        {"three rows", true, 1, 0, 77}, {"three rows, another seed", true, 1, 0, 0x12345678u},
        {"a relaunch", true, 4, 1, 77},
    };
    // Rows 1, 3 and 4 belong to group 1.
    const int32_t groupRows[3] = {1, 3, 4};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.table)
        {
            ASSERT_NO_FATAL_FAILURE(PutGroups({"0", "1", "2", "1", "1"}));
        }
        g_pQorBase->m_nRandomSeed = c.seed;
        const int32_t carried[3] = {7, -1, 9};
        Campaign().LaunchMiniGame(c.group, 2, 11, 1, 40, 0, carried, c.relaunch);

        CMiniGame* mission = Campaign().GetMiniGame();
        ASSERT_NE(mission, nullptr);
        const bool drawn = c.table && c.group == 1 && !c.relaunch;
        const uint32_t advanced = c.seed * 22695477u + 1u;
        EXPECT_EQ(g_pQorBase->m_nRandomSeed, drawn ? advanced : c.seed);
        int32_t expected = c.relaunch ? c.group : 0;
        if (drawn)
            expected = groupRows[((advanced >> 16) & 0x7FFF) % 3];
        EXPECT_EQ(mission->GetMission(), expected);
        EXPECT_EQ(mission->GetGroup(), c.relaunch ? -1 : c.group);
        Campaign().EndMiniGame();
    }
}

// A mission runs in a scene of its own, seen through the campaign camera, with the minigame input state;
// its end takes the token, the mission and the scene away.
TEST_F(MiniGameLaunchTest, AMissionHoldsItsSceneCameraAndTokenUntilItEnds)
{
    const int before = GetInputStateRequestCount();
    Campaign().LaunchMiniGame(3, 6, 8, 0, -1, 0, nullptr, 1);
    CMiniGame* mission = Campaign().GetMiniGame();
    ASSERT_NE(mission, nullptr);
    ASSERT_NE(g_pScene, nullptr);
    EXPECT_EQ(Campaign().GetCamera()->GetScene(), g_pScene);
    EXPECT_EQ(mission->GetCamera(), Campaign().GetCamera());
    EXPECT_EQ(GetInputStateRequestCount(), before + 1);
    EXPECT_EQ(GetTopInputStateRequestKind(), CInputStateRequest::kMiniGame);
    EXPECT_NE(Log().find("CMiniGame::LaunchMiniGame: 3 -1 6 8\n"), std::string::npos);

    // A second launch replaces the mission and its token rather than leaving them behind.
    Campaign().LaunchMiniGame(4, 6, 8, 0, -1, 0, nullptr, 1);
    EXPECT_EQ(GetInputStateRequestCount(), before + 1);
    ASSERT_NE(Campaign().GetMiniGame(), nullptr);
    EXPECT_EQ(Campaign().GetMiniGame()->GetMission(), 4);

    Campaign().EndMiniGame();
    EXPECT_EQ(Campaign().GetMiniGame(), nullptr);
    EXPECT_EQ(g_pScene, nullptr);
    EXPECT_EQ(GetInputStateRequestCount(), before);

    // Without a mission the world scene belongs to the area and stays.
    g_pScene = CreateScene("scene");
    Campaign().DestroyMiniGame();
    EXPECT_NE(g_pScene, nullptr);
    delete g_pScene;
    g_pScene = nullptr;
}

// At the forced difficulty a mission forces it everywhere: the minigame's, the lowest combat difficulty of
// the game and the application's flag.
TEST_F(MiniGameLaunchTest, TheForcedDifficultyCarriesIntoTheMission)
{
    for (int32_t difficulty : {1, 3})
    {
        SCOPED_TRACE(difficulty);
        m_app->m_pOptions->SetCombatDifficulty(difficulty);
        m_app->m_bDifficulty3 = 0;
        Campaign().m_nMinCombatDifficulty = CCampaign::kNoCombatDifficulty;
        Campaign().LaunchMiniGame(0, -1, -1, 0, -1, 0, nullptr, 1);
        const bool forced = difficulty == 3;
        EXPECT_EQ(m_app->m_pOptions->m_nMinigameDifficulty == 3, forced);
        EXPECT_EQ(Campaign().m_nMinCombatDifficulty, forced ? 3u : CCampaign::kNoCombatDifficulty);
        EXPECT_EQ(m_app->m_bDifficulty3, forced ? 1 : 0);
        Campaign().EndMiniGame();
    }
}

// In combat a launch request does nothing at all: no loading screen, no save, no request.
TEST_F(MiniGameLaunchTest, ALaunchRequestInCombatDoesNothingAtAll)
{
    CPlayerCreature* player = MakePlayerInArea();
    ASSERT_NE(player, nullptr);
    player->m_bInCombat = 1;
    RequestMiniGameLaunch(2, "ar_home", "wp_home", 0, -1, 0, -1, -1, -1);
    EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
    EXPECT_FALSE(InProgressSaveExists());
    EXPECT_TRUE(player->m_sPendingArea.IsEmpty());
}

// Flag B clear: the player is sent home on return and the game in progress is saved before the request;
// flag B set: no save. Either way the request carries the loading screen's choices and the return folder.
TEST_F(MiniGameLaunchTest, ALaunchRequestSavesTheGameUnlessFlagBIsSet)
{
    CPlayerCreature* player = MakePlayerInArea();
    ASSERT_NE(player, nullptr);
    m_app->m_Input.SetActivePort(2);
    for (uint8_t flagB : {uint8_t(1), uint8_t(0)})
    {
        SCOPED_TRACE(int(flagB));
        Gui().DestroyPanels();
        RequestMiniGameLaunch(6, "ar_home", "wp_home", 1, 33, flagB, 4, 5, -1);
        auto* loading = Gui().GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
        ASSERT_NE(loading, nullptr);
        const CAppRequest* request = m_app->m_pPendingRequest;
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->m_nKind, CAppRequest::kMiniGame);
        EXPECT_EQ(request->m_nLoadScreenRow, loading->m_nBackgroundRow);
        EXPECT_EQ(request->m_nMiniGameHint, loading->m_nHint);
        EXPECT_EQ(request->m_nLoadHintStrRef, -1);
        EXPECT_EQ(request->m_nMiniGameGroup, 6);
        EXPECT_EQ(request->m_nMission, 33);
        EXPECT_EQ(request->m_nMiniGamePort, 2);
        EXPECT_EQ(request->m_bMiniGameFlagA, 1);
        EXPECT_EQ(request->m_bMiniGameFlagB, flagB);
        EXPECT_EQ(request->m_bRelaunch, flagB);
        EXPECT_EQ(request->m_nCarried0, 4);
        EXPECT_EQ(request->m_nCarried1, 5);
        EXPECT_EQ(request->m_nCarried2, -1);
        EXPECT_STREQ(request->m_szReturnFolder, ResolvedInProgressFolder().c_str());
        EXPECT_EQ(InProgressSaveExists(), flagB == 0);
        EXPECT_STREQ(player->m_sPendingArea.CStr(), flagB ? "" : "ar_home");
        EXPECT_STREQ(player->m_sPendingWaypoint.CStr(), flagB ? "" : "wp_home");
    }
}

// A relaunch needs no combat test and saves nothing: the same mission again, as a relaunch.
TEST_F(MiniGameLaunchTest, ARelaunchRequestPostsTheMissionAgain)
{
    CPlayerCreature* player = MakePlayerInArea();
    ASSERT_NE(player, nullptr);
    player->m_bInCombat = 1;
    RequestMiniGameRelaunch(9, 1, 3, -1, 2);
    EXPECT_NE(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    const CAppRequest* request = m_app->m_pPendingRequest;
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_nMiniGameGroup, 9);
    EXPECT_EQ(request->m_nMission, -1);
    EXPECT_EQ(request->m_nLoadMovieRow, -1);
    EXPECT_EQ(request->m_bMiniGameFlagA, 0);
    EXPECT_EQ(request->m_bMiniGameFlagB, 1);
    EXPECT_EQ(request->m_bRelaunch, 1);
    EXPECT_EQ(request->m_nCarried0, 3);
    EXPECT_EQ(request->m_nCarried2, 2);
    EXPECT_FALSE(InProgressSaveExists());
}

class MiniGameLongFolderTest : public MiniGameLaunchTest
{
protected:
    std::string ScratchFolder() const override { return std::string(80, 'd'); }
};

// A return folder longer than the request's field is cut to 63 characters and its terminator.
TEST_F(MiniGameLongFolderTest, ALongReturnFolderIsCutToSixtyThreeCharacters)
{
    const std::string folder = ResolvedInProgressFolder();
    ASSERT_GT(folder.size(), 63u);
    RequestMiniGameRelaunch(1, 0, -1, -1, -1);
    const CAppRequest* request = m_app->m_pPendingRequest;
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(std::strlen(request->m_szReturnFolder), 63u);
    EXPECT_EQ(std::string(request->m_szReturnFolder), folder.substr(0, 63));
}

// The request carried out at the end of the frame launches the mission in the rebuilt campaign, which takes
// the return folder.
TEST_F(MiniGameLaunchTest, TheCarriedOutRequestLaunchesTheMissionWithItsReturnFolder)
{
    ASSERT_NO_FATAL_FAILURE(PutGroups({"0", "1", "1", "1"}));
    RequestMiniGameLaunch(1, "", "", 0, -1, 1, -1, -1, -1);
    ASSERT_NE(m_app->m_pPendingRequest, nullptr);
    // Flag B marks a mission chosen by number: the group field is the mission.
    m_app->CarryOutPendingRequest();
    EXPECT_EQ(m_app->m_pPendingRequest, nullptr);
    CMiniGame* mission = Campaign().GetMiniGame();
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetMission(), 1);
    EXPECT_STREQ(mission->GetReturnFolder().CStr(), ResolvedInProgressFolder().c_str());
    EXPECT_EQ(Campaign().GetActiveArea(), nullptr);
}

} // namespace
