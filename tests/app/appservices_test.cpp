/*
 * Checks the smaller services of the application object, most of them against the state they leave
 * behind: the settings file, the panel manager, the frame flags or a caller's buffer. Several
 * depend on what is already there, so the tests call them twice or in both situations, as with a
 * HUD that is already shown or a loading screen that is already open. The in-game menu resources
 * share a use count among their holders, and only the first and the last use touch the effect
 * switches. Two tests work on plain functions and need little or nothing from the application.
 */
#include "app/appservices.h"

#include "frontend/panelloadingscreen.h"
#include "gui/panelconfirmation.h"
#include "gui/panelcurselobj.h"
#include "render/engineservices.h"
#include "screens/panelareaminimap.h"

#include "appobject_fixture.h"
#include "support/twodabuilder.h"

#include <string>

namespace
{
using apptest::AppObjectTest;

class AppServicesTest : public AppObjectTest
{
protected:
    CGuiPanelManager& Gui() const { return *m_app->m_pGuiManager; }
    // Reads the file itself, so a comparison of two results shows whether anything was written in
    // between.
    std::string Ini() const { return vesktest::ReadFile(SettingsSerializer::GetSettingsPath()); }
};

// ---- Seen cutscenes ---------------------------------------------------------------------------------------

TEST_F(AppServicesTest, ACutsceneIsMarkedOnceAndFoundInAnyCase)
{
    // The call both asks and marks: false means not seen before, and the name is stored on the
    // way. Entries are numbered from 1, so the first goes under Cutscene1 with a count of 1 and
    // the next under Cutscene2.
    EXPECT_FALSE(m_app->CheckAndMarkCutsceneSeen("Intro01"));
    EXPECT_EQ(SettingsSerializer::ReadInt("Cutscene", "Count", 0, true), 1);
    EXPECT_STREQ(SettingsSerializer::ReadString("Cutscene", "Cutscene1", "", true), "Intro01");

    const std::string written = Ini();
    EXPECT_TRUE(m_app->CheckAndMarkCutsceneSeen("INTRO01"));
    EXPECT_EQ(Ini(), written) << "a seen cutscene writes nothing";

    EXPECT_FALSE(m_app->CheckAndMarkCutsceneSeen("Outro"));
    EXPECT_EQ(SettingsSerializer::ReadInt("Cutscene", "Count", 0, true), 2);
    EXPECT_STREQ(SettingsSerializer::ReadString("Cutscene", "Cutscene2", "", true), "Outro");
    // Looks for the older of two entries in yet another spelling, so the search must cover the
    // whole list and not just the latest name.
    EXPECT_TRUE(m_app->CheckAndMarkCutsceneSeen("intro01"));
}

// ---- In-game menu resources -------------------------------------------------------------------------------

TEST_F(AppServicesTest, TwoMenusSwitchTheFrameBufferEffectsOffOnceAndBackAfterTheLast)
{
    g_bFrameBufferEffectsOn = 1;
    D3DRender::SetFrameBufferFx(true);
    g_bRenderFrame = 1;
    g_bInFrame = 1;
    {
        // The inner block ends the holders' lives before the final checks. The journal is not
        // released by hand, so the count reaches 0 only if its destructor gives the use back.
        CInGameMenuResources tabs;
        CInGameMenuResources journal;
        tabs.Acquire(1);
        EXPECT_EQ(g_bFrameBufferEffectsOn, 0);
        EXPECT_FALSE(D3DRender::GetFrameBufferFxRequest());
        EXPECT_EQ(g_bRenderFrame, 0) << "the frame in progress is cut short";
        EXPECT_EQ(g_bInFrame, 0);
        ASSERT_NE(tabs.GetArchive(), nullptr);
        EXPECT_EQ(tabs.GetArchive()->m_nMode, 1);
        EXPECT_EQ(tabs.GetArchive()->m_sName, "HD0:\\Data\\InGameMenu-a");

        // A drawer that turned the effects on meanwhile must not be remembered by the second menu.
        g_bFrameBufferEffectsOn = 0;
        journal.Acquire(0);
        journal.Acquire(0); // again: still one use for this holder
        EXPECT_EQ(CInGameMenuResources::GetUseCount(), 2);

        // The count goes from 2 to 1. The effects may return only at 0, because the other menu
        // still relies on their being off.
        tabs.Release();
        EXPECT_EQ(g_bFrameBufferEffectsOn, 0);
        EXPECT_FALSE(D3DRender::GetFrameBufferFxRequest()) << "still off while the journal is open";
        tabs.Release();
        EXPECT_EQ(CInGameMenuResources::GetUseCount(), 1) << "a second release gives nothing back";

        journal.UnloadArchive();
        EXPECT_EQ(journal.GetArchive()->m_nMode, 0);
        tabs.Acquire(2);
        tabs.UnloadArchive();
        // Unloading keeps the archive object and puts its mode at 0, here after an acquire with 2.
        EXPECT_EQ(tabs.GetArchive()->m_nMode, 0);
        tabs.Release();
    } // the journal gives its use back as it closes
    EXPECT_EQ(CInGameMenuResources::GetUseCount(), 0);
    EXPECT_EQ(g_bFrameBufferEffectsOn, 1) << "the switch as the first menu found it";
    EXPECT_TRUE(D3DRender::GetFrameBufferFxRequest());
}

// ---- Whole files ------------------------------------------------------------------------------------------

TEST_F(AppServicesTest, LoadFileToBufferReadsWholeFilesAndLeavesNothingOnFailure)
{
    // The explicit length of 7 keeps the zero byte in the middle. Code that treated the content as
    // a C string would stop after three bytes.
    vesktest::WriteFile(m_dir.Join("data.bin"), std::string("abc\0def", 7));
    vesktest::WriteFile(m_dir.Join("empty.bin"), std::string());
    // A folder can be named but not read as a file, and it is reported as a failed read and not as
    // a failed open, the same as the empty file.
    vesktest::MakeDirs(m_dir.Join("folder"));

    struct Case
    {
        const char* path;
        int result;
        std::string content;
    } const cases[] = {
        {"data.bin", LOADFILE_OK, std::string("abc\0def", 7)},
        {"missing.bin", LOADFILE_CANNOT_OPEN, ""},
        {"empty.bin", LOADFILE_READ_FAILED, ""},
        {"folder", LOADFILE_READ_FAILED, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Both outputs start with values no result would have, so a failure must actively set the
        // buffer to null and the size to 0.
        uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 99;
        EXPECT_EQ(LoadFileToBuffer(m_dir.Join(c.path).c_str(), &buffer, &size), c.result);
        EXPECT_EQ(size, c.content.size());
        EXPECT_EQ(buffer != nullptr, c.result == LOADFILE_OK);
        if (buffer)
        {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), c.content);
        }
        // The buffer belongs to the caller and comes from an array new. After a failure it is
        // null, for which delete[] does nothing.
        delete[] buffer;
    }
}

// ---- Small services ---------------------------------------------------------------------------------------

TEST_F(AppServicesTest, TheWorldMapDestinationIsCutToItsBuffer)
{
    m_app->SetWorldMapDestination("area_03");
    EXPECT_STREQ(m_app->GetWorldMapDestination(), "area_03");
    // The buffer takes 255 characters and the terminator, so 400 letters lose the last 145.
    m_app->SetWorldMapDestination(std::string(400, 'w').c_str());
    EXPECT_EQ(std::string(m_app->GetWorldMapDestination()), std::string(255, 'w'));
    m_app->SetWorldMapDestination("");
    EXPECT_STREQ(m_app->GetWorldMapDestination(), "");
}

// Only the first four letters count, in upper or lower case. Nothing has to follow them, but they
// must stand at the very start, and a null name is answered with false.
TEST(AppServicesFree, ManualSaveFolderNames)
{
    EXPECT_TRUE(IsMsavFolderName("msav 3 Day"));
    EXPECT_TRUE(IsMsavFolderName("MSAVx"));
    EXPECT_TRUE(IsMsavFolderName("Msav"));
    EXPECT_FALSE(IsMsavFolderName("Msa"));
    EXPECT_FALSE(IsMsavFolderName("PP_Msav"));
    EXPECT_FALSE(IsMsavFolderName(nullptr));
}

TEST_F(AppServicesTest, TheHudIsHiddenAndShownForTheApplication)
{
    m_app->m_pOptions->m_nMiniMapMode = 2;
    m_app->HideHud();
    // The mask holds one bit per reason for hiding, and 32 is the single bit used here. Showing
    // the HUD clears it, and the mask is 0 because no other reason was set.
    EXPECT_EQ(Gui().GetHudHiddenMask(), 32u);

    m_app->ShowHud();
    EXPECT_EQ(Gui().GetHudHiddenMask(), 0u);
    auto* miniMap = Gui().GetPanelAs<CPanelAreaMiniMap>(kPanelMiniMap);
    ASSERT_NE(miniMap, nullptr);
    EXPECT_EQ(miniMap->GetMapMode(), 2);
    EXPECT_NE(Gui().GetCurSelObjPanel(), nullptr);
    EXPECT_NE(Gui().GetPanel(kPanelHenchman), nullptr);

    // Shown again: the open minimap is only activated, not replaced or given the mode again.
    miniMap->SetActive(false);
    // Differs from the 2 in the options, so giving the mode again would show up as a change back
    // to 2.
    miniMap->SetMapMode(0);
    CPanelCurSelObj* target = Gui().GetCurSelObjPanel();
    m_app->ShowHud();
    EXPECT_EQ(Gui().GetPanel(kPanelMiniMap), miniMap);
    EXPECT_TRUE(miniMap->IsActive());
    EXPECT_EQ(miniMap->GetMapMode(), 0);
    EXPECT_EQ(Gui().GetCurSelObjPanel(), target);
}

TEST_F(AppServicesTest, AMovieJoinsAnOpenLoadingScreenOrPlaysBehindANewOne)
{
    auto* open = Gui().NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(open, nullptr);
    g_bRenderFrame = 1;
    m_app->PlayMovieWithLoadingScreen("mg_intro", "mg_done");
    EXPECT_EQ(open->GetMovieCount(), 1);
    // The name is stored in upper case, although it was passed in lower case.
    EXPECT_EQ(open->GetMovieAt(0), "MG_INTRO");
    EXPECT_EQ(open->GetCompletionScriptCount(), 1);
    EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), open) << "the open screen plays it when it closes";
    EXPECT_EQ(g_bRenderFrame, 1);

    // With the screen gone, the same call has to take the other path. It finishes within the call,
    // so no loading screen is left to find afterwards.
    Gui().DeletePanel(kPanelLoadingScreen);
    m_app->PlayMovieWithLoadingScreen("mg_intro", "mg_done");
    EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr) << "opened, drawn and closed to play the movie";
    EXPECT_EQ(g_bRenderFrame, 0);
    EXPECT_EQ(g_bInFrame, 0);
}

TEST_F(AppServicesTest, AMiniGameEncounterPromptsWithTheTableRowOrItsDefaults)
{
    vesktest::TwoDATable table;
    table.columns = {"Message", "Image", "TakeOff"};
    table.Row({"5120", "mg_map", "mg_fly"});

    struct Case
    {
        const char* what;
        int row;
        int32_t message;
        const char* image;
    } const cases[] = {
        {"no table", 0, -1, ""},
        {"a row of the table", 0, 5120, "mg_map"},
        {"no such row", 7, -1, ""},
    };
    // The rows must run in this order. The table file is written during the second round and
    // stays, so the first round is the only one without a table, and the third finds the table but
    // no row 7.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.message == 5120)
        {
            vesktest::WriteFile(m_dir.Join("override/mggroupdata.2da"), vesktest::Build2DAText(table));
            ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        }
        // Clears the panels of the round before, so the backdrop and the box found below come from
        // this call.
        Gui().DestroyPanels();
        m_app->DoMGEncounter("area_07", "wp_land", c.row, 0x1234);

        CGuiPanel* backdrop = Gui().GetPanel(kPanelStatic);
        ASSERT_NE(backdrop, nullptr);
        EXPECT_STRCASEEQ(backdrop->GetBackgroundImage().CStr(), c.image);
        auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetMessageStrRef(), c.message);
        EXPECT_EQ(box->GetConfirmStrRef(), 35200);
        EXPECT_EQ(box->GetCancelStrRef(), 35201);
        // The trigger, row, area and tag travel on the box unchanged, even when the row does not
        // exist; only the message and the image fall back to defaults.
        EXPECT_EQ(box->m_nMGTrigger, 0x1234u);
        EXPECT_EQ(box->m_nMGRow, c.row);
        EXPECT_EQ(box->m_sMGArea, "area_07");
        EXPECT_EQ(box->m_sMGTag, "wp_land");
        EXPECT_EQ(box->m_bMGEncounterPending, 1);
    }
}

} // namespace
