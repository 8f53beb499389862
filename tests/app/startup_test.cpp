/*
 * Tests start-up at three depths: a second copy of the program run as a child process, single
 * classes on a scratch settings file, and the whole of StartApplication on a copy of the sample
 * data. They all lean on process-wide state, such as the module file name override, the settings
 * and g_pAppBase, so the in-process tests set it up first and put the override back at the end. On
 * the sample data a test writes its settings and extra files before it starts the application,
 * since start-up reads them once on its way to the main loop; afterwards it inspects the globals,
 * the panels and the recorded device calls.
 */
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/gameoptions.h"
#include "app/startup.h"
#include "base/2damanager.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/settingsserializer.h"
#include "combat/rules.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/guipanelmanager.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "sound/qorsound.h"
#include "support/testpaths.h"

#include "support/sampleinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace
{
using vesktest::ScopedLockFolder;
namespace fs = std::filesystem;
using vesktest::ScopedTempDir;

// ---- Single instance -------------------------------------------------------------------------------------

TEST(StartUp, ASecondInstanceExitsWithCodeOne)
{
    // Declared before the lock folder that lies inside it, so it is destroyed after it.
    ScopedTempDir dir;
    // A lock folder of this test's own: the program started below looks there too, and no other copy does.
    ScopedLockFolder lockFolder(dir.Join("locks"));
    // The test process plays the first instance. FALSE leaves the mutex without an owner, which is
    // enough: the child is turned away because the name exists, not because anyone has locked it.
    HANDLE held = CreateMutexA(nullptr, FALSE, "VeskRealm");
    ASSERT_NE(held, nullptr);
    // CreateMutexA returns a good handle even when the name was already taken, so the last error
    // alone tells whether this process made it. If another process held the name, the child's exit
    // would prove nothing about this mutex.
    ASSERT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));

    // The child runs from a copy in the scratch folder but is started from the root directory. A
    // "Logs" folder beside the program would thus show up where the last check looks, without
    // touching the build folder.
    const std::string exe = dir.Join("veskrealm");
    fs::copy_file(vesktest::GameExe(), exe);
    const std::string command = "cd / && '" + exe + "' > /dev/null 2>&1";
    // The call waits for the child, so the mutex must stay open until it returns; closing the
    // handle earlier would let the child start as the first instance.
    const int status = std::system(command.c_str());
    CloseHandle(held);

    // std::system gives a wait status, not an exit code, and WEXITSTATUS means something only
    // after a normal exit. A copy the shell could not run would give 126 or 127, so 1 can only
    // come from the program itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(dir.Join("Logs"))) << "turned away before anything was set up";
}

// ---- The save-folder scan --------------------------------------------------------------------------------

// A settings file of its own, a "SAVE:" alias on "Save" and an application object that only scans.
class SaveFolderScan : public ::testing::Test
{
protected:
    // The override comes before Init so that the settings belong to the scratch folder. The "Save"
    // folder is made last, and the scan test empties and refills it for each case.
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        m_base->GetAliasList()->AddAlias("SAVE", "Save");
        vesktest::MakeDirs(m_dir.Join("Save"));
    }
    // A posted request is left for the test to delete. The pointer is cleared at once because
    // m_app outlives this method and must not be destroyed holding a dangling one.
    void TearDown() override
    {
        delete m_app.m_pPendingRequest;
        m_app.m_pPendingRequest = nullptr;
        SetModuleFileNameOverride("");
    }

    // A slot folder; with an archive (a count of 0 files) when `archive` is set.
    void AddSlot(const std::string& name, bool archive)
    {
        vesktest::MakeDirs(m_dir.Join("Save/" + name));
        if (archive)
            vesktest::WriteFile(m_dir.Join("Save/" + name + "/save.sac"), std::string(4, '\0'));
    }

    // The order matters: the application object is built last and destroyed first, while the base
    // with its alias list and the scratch folder are still there.
    ScopedTempDir m_dir;
    vesktest::ScopedQorBase m_base;
    CAppBase m_app;
};

// Runs one scan per table row and checks two separate results: the manual-save flag, which does
// not depend on the auto-load number, and the posted request, which needs both a matching number
// and an archive.
TEST_F(SaveFolderScan, FindsTheWantedSlotOrOnlyNotesManualSaves)
{
    // `slots` pairs a folder name with whether it gets an archive. In the last row the backslashes
    // are ordinary characters of one folder name on this file system. That folder starts with
    // "Msav 3" and has an archive, yet it must neither be loaded nor raise the flag.
    struct Case
    {
        const char* what;
        int autoLoad;
        std::vector<std::pair<std::string, bool>> slots;
        int manualSaves;
        const char* loaded; // slot of the posted load request, or null for none
    } const cases[] = {
        {"no auto-load: the first Msav only sets the flag",
         0,
         {{"Msav 1 Day", true}, {"Msav 3 Day", true}},
         1,
         nullptr},
        {"auto-load 3 finds Msav 3", 3, {{"Msav 1 Day", true}, {"Msav 3 Night", true}}, 1, "Msav 3 Night"},
        {"lower-case prefix counts", 3, {{"msav 3 x", true}}, 1, "msav 3 x"},
        {"a slot without an archive is not loaded", 3, {{"Msav 3 Day", false}}, 1, nullptr},
        {"no slot of that number", 2, {{"Msav 1 Day", true}, {"Msav 3 Day", true}}, 1, nullptr},
        {"other folders are parsed too, short ones are not",
         3,
         {{"ab", true}, {"Msav", true}, {"PP_03", true}},
         1,
         nullptr},
        {"no Msav folder", 0, {{"PP_First", true}}, 0, nullptr},
        {"a name that would leave the save folder is no slot",
         3,
         {{"Msav 3 a\\..\\..\\x", true}},
         0,
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Folders of an earlier row would spoil a later one: the first row leaves a "Msav 3 Day"
        // with an archive, which would make the row without an archive load after all.
        fs::remove_all(m_dir.Join("Save"));
        vesktest::MakeDirs(m_dir.Join("Save"));
        for (const auto& [name, archive] : c.slots)
            AddSlot(name, archive);
        SettingsSerializer::WriteInt("Debug", "AutoLoad", c.autoLoad);
        // The previous row's request has to go, or a row that expects none would find the old one.
        delete m_app.m_pPendingRequest;
        m_app.m_pPendingRequest = nullptr;
        // 7 is neither of the expected values, so the check also proves that the scan writes a 0
        // when it finds no manual save, rather than leaving the flag as it was.
        m_app.m_bManualSavesExist = 7;

        m_app.CheckSaveFolders();

        EXPECT_EQ(m_app.m_bManualSavesExist, c.manualSaves);
        if (!c.loaded)
        {
            EXPECT_EQ(m_app.m_pPendingRequest, nullptr);
            continue;
        }
        ASSERT_NE(m_app.m_pPendingRequest, nullptr);
        const CAppRequest& request = *m_app.m_pPendingRequest;
        EXPECT_EQ(request.m_nKind, CAppRequest::kLoad);
        // The path is the bare folder name in its own spelling, without the "SAVE:" alias: "msav 3
        // x" stays in lower case although the prefix was matched regardless of case.
        EXPECT_STREQ(request.GetLoadPath().CStr(), c.loaded);
        EXPECT_EQ(request.m_nLoadScreenRow, 1);
        EXPECT_EQ(request.m_nLoadMovieRow, -1);
        EXPECT_EQ(request.m_nLoadHintStrRef, -1);
        EXPECT_EQ(request.m_nInputPort, 0);
        EXPECT_EQ(request.m_MiniGameResult.m_nStats[0], -1);
        EXPECT_EQ(request.m_bRestart, 0);
    }
}

// ---- Options ---------------------------------------------------------------------------------------------

TEST(GameOptions, ButtonMapsAnswerTheBoundControls)
{
    ScopedTempDir dir;
    SetModuleFileNameOverride(dir.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    {
        // The options live in an inner block so that they are gone before the override is lifted
        // and the scratch folder is removed.
        CGameOptions options;
        EXPECT_EQ(options.GetButtonControl(0, 4), -1) << "no function on button 4 of map 0";
        EXPECT_EQ(options.GetButtonControl(0, 9), 6) << "function 2";
        EXPECT_EQ(options.GetButtonControl(1, 8), -1) << "map 1 has eight buttons";
        // Map 1 has buttons 0 to 7, so 8 is the first number past its end and must not be kept:
        // the entry reads -1 afterwards. The control scheme below likewise reads back as 3 after 7
        // was asked for.
        options.SetButtonMapping(1, 0, 8);
        EXPECT_EQ(options.GetButtonMapping(1, 0), -1);
        EXPECT_EQ(options.GetButtonMapping(2, 0), -1);
        options.SetControlScheme(7);
        EXPECT_EQ(options.GetControlScheme(), 3);
    }
    SetModuleFileNameOverride("");
}

// Difficulty 3 lives only in the running game. With 2 in the settings, setting 3 changes
// m_nCombatDifficulty but leaves the value in force at 2; Save stores that 2, and the member still
// holds 3 afterwards.
TEST(GameOptions, ForcedDifficultyThreeIsNeverStored)
{
    ScopedTempDir dir;
    SetModuleFileNameOverride(dir.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    // Both settings are written before the options object exists, because its constructor is what
    // reads them. The music volume is not written, so the 80 checked below is its default.
    SettingsSerializer::WriteInt("Difficulty", "Combat", 2);
    SettingsSerializer::WriteInt("Sound", "NoSound", 1);
    {
        CGameOptions options;
        EXPECT_EQ(options.m_nSubtitles, 0) << "no sound: no subtitles";
        EXPECT_EQ(options.m_nMusicVolume, 80u);
        options.SetCombatDifficulty(3);
        EXPECT_EQ(options.m_nCombatDifficulty, 3);
        EXPECT_EQ(options.m_nCombatDifficultyInForce, 2);
        options.Save();
        // The fallback of -1 keeps a missing entry from passing for a stored 2.
        EXPECT_EQ(SettingsSerializer::ReadInt("Difficulty", "Combat", -1, true), 2);
        EXPECT_EQ(options.m_nCombatDifficulty, 3) << "the running game returns to 3";
    }
    SetModuleFileNameOverride("");
}

// ---- Start-up on the sample data -------------------------------------------------------------------------

// The install folder the build writes the sample data into.
fs::path SampleDataFolder()
{
    return fs::path(vesktest::GameDataDir());
}

// The sample data copied into a scratch folder (the program writes its settings and folders there), the
// recording device, a manual clock and every message box, warning and log line captured.
class StartUpOnSampleData : public ::testing::Test
{
protected:
    // The environment is set once, before the first start-up of the suite can read it. The last
    // argument of 0 keeps a value the caller has already set, so another video driver can be
    // chosen from outside.
    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Warnings reach the debugger output, where the test sees them.
        setenv("VESK_WARNINGS", "1", 0);
    }

    // Comes before any start-up code, which then finds the copied folder, the manual clock and the
    // hook in place. If the sample data is missing, the assertion ends SetUp; the test body is
    // then skipped, but TearDown still runs.
    void SetUp() override
    {
        const fs::path source = SampleDataFolder();
        ASSERT_TRUE(fs::exists(source / "CHITIN.key")) << "the sample data is built into " << source;
        m_install = std::make_unique<vesktest::SampleInstall>(source.string());
        SetScreenGlobals(640, 480);
        SetDebugOutputHook([this](const char* text) { m_output += text; });
        SetPlatformClock(&m_clock);
    }

    void TearDown() override
    {
        // Runs after every test, including one that has shut the application down itself and one
        // whose SetUp failed, so ShutdownApplication has to bear being called with nothing
        // running. The clock and the hook are withdrawn after it, because shutdown may still use
        // them, and before the fixture dies, because both point into it.
        ShutdownApplication();
        SetPlatformClock(nullptr);
        SetDebugOutputHook(nullptr);
        SetModuleFileNameOverride("");
    }

    // Everything up to the main loop; asserts that it got there.
    void Start()
    {
        // Starts at -1 so that the check for 1 shows StartApplication has written it.
        int clampFps = -1;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        EXPECT_EQ(clampFps, 1);
    }

    // Reads g_pAppBase without a check, so it may be called only once Start or Initialize has run.
    CGuiPanelManager* Gui() const { return g_pAppBase->m_pGuiManager; }

    std::unique_ptr<vesktest::SampleInstall> m_install;
    ScopedRecordingDirect3D m_d3d;
    vesktest::BoxCapture m_boxes;
    CManualClock m_clock;
    std::string m_output;
};

TEST_F(StartUpOnSampleData, OpensTheMainMenuWithoutAWarning)
{
    Start();
    ASSERT_NE(g_pAppBase, nullptr);

    // The message after the check is built only when the check fails, so front() is never asked of
    // an empty list.
    EXPECT_TRUE(m_boxes.Boxes().empty())
        << m_boxes.Boxes().front().caption << ": " << m_boxes.Boxes().front().text;
    // Warnings and failed device calls read "<source>(<line>): ..." on the debugger output.
    EXPECT_EQ(m_output.find("): "), std::string::npos) << "no warning:\n" << m_output;

    auto* menu = Gui()->GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr) << "the main menu is asked for";
    EXPECT_EQ(menu->GetListMode(), 1);
    EXPECT_EQ(g_pAppBase->m_bMainMenuShown, 1);
    EXPECT_FALSE(Gui()->IsPanelOpen(kPanelStatic)) << "the start-up backdrop is closed";
    EXPECT_EQ(g_pAppBase->m_pPendingRequest, nullptr);
    EXPECT_FALSE(g_bQuitRequested);

    // The services Initialize builds, and the process-wide objects of the start-up.
    EXPECT_NE(g_pQorBase, nullptr);
    EXPECT_NE(g_pResMan, nullptr);
    EXPECT_NE(g_pAppBase->m_pCampaign, nullptr);
    EXPECT_NE(g_pAppBase->m_pRealTimer, nullptr);
    ASSERT_NE(g_pScene, nullptr);
    EXPECT_STREQ(g_pScene->GetName(), "scene");
    EXPECT_NE(g_hGameWindow, nullptr);
    EXPECT_EQ(g_pResMan->GetResourceImageState("HD0:Data\\global-a"), RESMAN_IMAGE_READY);
    EXPECT_GT(GetSurfaceMaterialCount(), 0) << "the surface materials reached the scene";
}

// The GUI fonts' glyph texture goes with the device at shutdown, so a program started again in the same
// process never draws glyphs from a texture of the device it had before.
TEST_F(StartUpOnSampleData, ShuttingDownReleasesTheGlyphCacheWithItsDevice)
{
    Start();
    CCacheFontManager& fonts = CCacheFontManager::Get();
    // Without a loaded font the zero after shutdown would prove nothing, so the test first makes
    // sure that there is a font and a texture to release.
    ASSERT_GT(fonts.GetFontCount(), 0) << "the menu's texts load their fonts";
    ASSERT_NE(fonts.GetGlyphCache(0), nullptr);
    ShutdownApplication();
    EXPECT_EQ(fonts.GetFontCount(), 0);
    EXPECT_EQ(fonts.GetGlyphCache(0), nullptr);
}

TEST_F(StartUpOnSampleData, TheLanguageOverrideFolderComesBeforeTheArchives)
{
    // Has to be in place before Start, which sets up the resource folders and archives.
    vesktest::WriteFile(m_install->Dir().Join("English/Override/appearances.2da"),
                        "2DA V2.0\n\n\tLabel\n0\tprobe\n");
    Start();
    int32_t kind = 0;
    ASSERT_TRUE(g_pResMan->Exists("appearances", 2017, &kind));
    // That the resource exists does not tell where it was found; the kind does, and a directory
    // means the override won.
    EXPECT_EQ(kind, RESMAN_KIND_DIRECTORY);
}

TEST_F(StartUpOnSampleData, RulesTablesComeFromTheir2DAResourcesNeverFromAWorkbook)
{
    // Start-up sets this flag to 1 and it outlives the application, so an earlier test may have
    // left it on. Clearing it makes the check below prove that this start-up set it.
    g_bNoExcel = 0; // as a fresh process has it
    Start();
    ASSERT_NE(g_pRules, nullptr);
    EXPECT_EQ(g_bNoExcel, 1);
    EXPECT_EQ(g_pRules->Get2DAManager()->GetUseExcel(), 0);
}

// The comparison constants run from D3DCMP_NEVER, 1, to D3DCMP_ALWAYS, 8, while the engine counts
// from 0. Index 3 thus gives 4, D3DCMP_LESSEQUAL, and the two ends, 0 and 7, are tried in the
// loop.
TEST_F(StartUpOnSampleData, TheDepthTestIndexIsOneBelowTheComparison)
{
    Start();
    RecordingDevice* device = AsRecordingDevice(D3DRender::GetEngineDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->state.renderStates[D3DRS_ZFUNC], DWORD(D3DCMP_LESSEQUAL)) << "start-up sets index 3";
    for (const auto& [index, comparison] : {std::pair{0, D3DCMP_NEVER}, {7, D3DCMP_ALWAYS}})
    {
        SetDepthTestFunction(index);
        EXPECT_EQ(device->state.renderStates[D3DRS_ZFUNC], DWORD(comparison));
        // The engine keeps its own copy of the render states, which must change together with the
        // device's.
        EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZFUNC], DWORD(comparison)) << "cached";
    }
}

// Three calls tell the cases apart. The first clears, draws and presents; the second, with the
// waiting flag set, does nothing; the third, with the arguments swapped, draws and presents
// despite the flag but does not clear. The draw count therefore goes 1, 1, 2, the clears stay at 1
// and the presents rise by 2.
TEST_F(StartUpOnSampleData, ALoadingFrameDrawsTheLoadingScreenUnlessItWaitsForThePlayer)
{
    Start();
    RecordingDevice* device = AsRecordingDevice(D3DRender::GetEngineDevice());
    ASSERT_NE(device, nullptr);
    auto* loadingScreen = Gui()->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(loadingScreen, nullptr);
    // Drops the clears recorded during start-up, so that the list counts only those of this test.
    // The present count is compared with the value taken here instead.
    device->ClearRecords();
    const int presents = device->presentCount;

    // Before the first main-loop frame the frame time is its start value, a tenth of a second.
    RenderLoadingScreenFrame(0, 1);
    EXPECT_FLOAT_EQ(loadingScreen->GetUpdateTime(), 0.1f);
    EXPECT_EQ(loadingScreen->GetDrawCount(), 1);
    ASSERT_EQ(device->clears.size(), 1u);
    EXPECT_EQ(device->clears[0].flags, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
    EXPECT_EQ(device->clears[0].z, 1.0f);
    EXPECT_EQ(device->presentCount, presents + 1);

    g_pAppBase->m_bLoadingScreenWaiting = 1;
    RenderLoadingScreenFrame(0, 1);
    EXPECT_EQ(loadingScreen->GetDrawCount(), 1) << "skipped while the loading screen waits";
    RenderLoadingScreenFrame(1, 0);
    EXPECT_EQ(loadingScreen->GetDrawCount(), 2) << "the panels alone are drawn all the same";
    EXPECT_EQ(device->clears.size(), 1u) << "without clearing the targets";
    EXPECT_EQ(device->presentCount, presents + 2);
}

TEST_F(StartUpOnSampleData, VolumesOfTheOptionsBecomeFractions)
{
    // Stored as percentages and read at start-up. The effects' 25 becomes 0.25, whose root is
    // exactly 0.5; the voice's 80 becomes 0.8, whose root times 0.95 is about 0.85.
    SettingsSerializer::WriteInt("Sound", "MusicVolume", 80);
    SettingsSerializer::WriteInt("Sound", "VoiceVolume", 80);
    SettingsSerializer::WriteInt("Sound", "SoundFXVolume", 25);
    Start();
    ASSERT_NE(g_pSound, nullptr);
    EXPECT_FLOAT_EQ(g_pSound->GetMusicVolume(), 0.8f);
    // Dialog and effects are heard through a square-root curve, dialog a little lower.
    EXPECT_FLOAT_EQ(g_pSound->GetDialogGain(), std::sqrt(0.8f) * 0.95f);
    EXPECT_FLOAT_EQ(g_pSound->GetEffectsGain(), 0.5f);
}

TEST_F(StartUpOnSampleData, AutoLoadOfASaveSlotLoadsInsteadOfOpeningTheMenu)
{
    SettingsSerializer::WriteInt("Debug", "AutoLoad", 3);
    vesktest::MakeDirs(m_install->Dir().Join("Save/Msav 3 Evening"));
    // The slot needs this file: a folder without an archive is passed over by the scan.
    vesktest::WriteFile(m_install->Dir().Join("Save/Msav 3 Evening/save.sac"), std::string(4, '\0'));

    // The scan itself, on the services Initialize built: it posts the load request.
    g_pAppBase = new CAppBase;
    // Builds the services without StartApplication, so that the request can be examined right
    // after the scan posts it. TearDown's shutdown takes this object down as well.
    g_pAppBase->Initialize();
    g_pAppBase->CheckSaveFolders();
    ASSERT_NE(g_pAppBase->m_pPendingRequest, nullptr);
    EXPECT_EQ(g_pAppBase->m_pPendingRequest->m_nKind, CAppRequest::kLoad);
    EXPECT_STREQ(g_pAppBase->m_pPendingRequest->GetLoadPath().CStr(), "Msav 3 Evening");

    // The loading screen a request posted at start shows: kind 4 starts at position 2 of 30.
    g_pAppBase->PrepareLoadingScreenForRequest();
    // The panel is only looked up here, not made, so finding it shows that the preparation above
    // created it.
    auto* loadingScreen = Gui()->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(loadingScreen, nullptr);
    EXPECT_EQ(loadingScreen->GetProgressRange(), 30);
    EXPECT_EQ(loadingScreen->GetProgress(), 2);
    EXPECT_EQ(loadingScreen->m_nBackgroundRow, 1);
}

TEST_F(StartUpOnSampleData, TheAutoLoadFileNamesAnAreaToStartIn)
{
    // The profile file "HD0:art" reaches the system as it stands: a file of that name in the start folder.
    vesktest::WriteFile(m_install->Dir().Join("HD0:art"), "[Autoload]\nArea=testarea01\n");
    Start();
    // The area is written in lower case in the file and must arrive in upper case.
    EXPECT_EQ(g_bAutoLoadArea, 1);
    EXPECT_TRUE(g_AutoLoadArea == "TESTAREA01");
    EXPECT_EQ(g_pAppBase->m_Input.GetActivePort(), 0);
    EXPECT_FALSE(Gui()->IsPanelOpen(kPanelMainMenu)) << "no menu while an area loads";
}

} // namespace
