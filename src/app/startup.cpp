// Start-up: RunApplication and the pieces it runs before the main loop, the loading frame and the
// surface-material hand-over.
#include "app/startup.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/entry.h"
#include "app/gameoptions.h"
#include "app/inputstaterequest.h"
#include "app/mainloop.h"
#include "app/modelhold.h"
#include "app/renderframe.h"
#include "app/shellhelpers.h"
#include "app/soundhost.h"
#include "base/2da.h"
#include "base/2damanager.h"
#include "base/d3dlog.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "combat/combat.h"
#include "combat/crusteffect.h"
#include "combat/dyingtypes.h"
#include "combat/rules.h"
#include "combat/rumblemanager.h"
#include "creatures/animationsystem.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/panelstatic.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gemtable.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/d3drender.h"
#include "render/displaysettings.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/enginewindow.h"
#include "render/guioverlay.h"
#include "render/rendersystem.h"
#include "render/screentext.h"
#include "render/textureregistry.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "script/virtualmachine.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelplayerstatus.h"
#include "script/virtualmachinecommands.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"
#include "story/interpolator.h"

#include <cstdlib>
#include <vector>

namespace
{
// Resource groups preloaded before the first decision (auto-load or menu) and before the menu.
constexpr const char* kStartGroups[] = {"startsound", "startbips1", "startbips2"};
// Loaded when no area is auto-loaded, even if a pending request then takes the place of the menu.
constexpr const char* kMenuGroups[] = {"stylestunt", "stylevisual"};

// Needs the application object and its GUI manager; the result is null while the backdrop is not
// open.
CPanelStatic* StaticPanel()
{
    return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelStatic>(kPanelStatic);
}

// A new random picture on the start-up backdrop, drawn at once; nothing when the backdrop is closed.
void ShowNextBackdrop()
{
    if (CPanelStatic* backdrop = StaticPanel())
    {
        backdrop->ShowRandomBackground();
        RenderLoadingScreenFrame(0, 1);
    }
}

// Loads the groups in order and changes the backdrop picture after each one that brought something
// in, so the picture changes double as a sign of progress.
void PreloadGroups(const char* const* groups, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Starts at 0 so that a call which leaves it untouched counts as nothing loaded and keeps
        // the current picture.
        int32_t loaded = 0;
        g_pAppBase->PreloadResourceGroup(groups[i], &loaded);
        if (StaticPanel() && loaded > 0)
            ShowNextBackdrop();
    }
}

// `failureFormat` must hold exactly one integer conversion, since the error code is its only
// argument. A failed clip is logged and start-up goes on.
void ClipCursorToScreen(const char* logLine, const char* failureFormat)
{
    D3DLogPrintf("%s", logLine);
    const RenderSettings& settings = g_pRenderSystem->GetSettings();
    // ClipCursor takes screen coordinates with exclusive right and bottom edges: at 1024 x 768 the
    // cursor can reach x 1023 and y 767.
    RECT clip = {0, 0, settings.m_nWidth, settings.m_nHeight};
    if (!ClipCursor(&clip))
        D3DLogPrintf(failureFormat, int(GetLastError()));
}
} // namespace

int CheckSingleInstance()
{
    // The mutex's existence is the signal, not its ownership, so nobody waits on it and it is
    // created unowned below.
    if (HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, "VeskRealm"))
    {
        // An open handle here would keep the name alive after the other copy has ended.
        CloseHandle(other);
        return 1;
    }
    g_hSingleInstanceMutex = CreateMutexA(nullptr, FALSE, "VeskRealm");
    return 0;
}

// The order matters: the application object comes first because the later steps go through it, and
// the window must exist before the first frame is drawn. `clampFps` is written only on success, so
// the caller sets it beforehand.
int StartApplication(int* clampFps)
{
    // The global is set before Initialize runs, so code called from there can already reach the
    // application through it.
    g_pAppBase = new CAppBase;
    CAppBase* app = g_pAppBase;
    app->Initialize();

    app->m_Input.GetBindings(0).Load();
    app->m_pTalkTable->SetTextVariant(app->m_nTextVariant);

    g_hGameWindow = CreateEngineWindow("Vesk Realm", 1, EngineWindowProc);
    if (!g_hGameWindow)
        return 1;

    app->CheckSaveFolders();

    // A start with a request already waiting skips this backdrop. ShowNextBackdrop and
    // PreloadGroups cope with its absence, so the later steps need no second test.
    if (!app->m_pPendingRequest)
    {
        if (auto* backdrop = app->m_pGuiManager->NewPanelAs<CPanelStatic>(kPanelStatic))
        {
            backdrop->ShowRandomBackground();
            backdrop->Refresh();
        }
        RenderLoadingScreenFrame(0, 1);
    }
    app->PrepareLoadingScreenForRequest();

    SetDepthTestFunction(3);
    app->SetupInputControlTables();

    g_pScene = CreateScene("scene");
    g_bDynamicLightListingRequested = 0;
    SetScreenTextColours("1.0 1.0 1.0 1.0 1.0 1.0 1.0 0.5");

    PreloadGroups(kStartGroups, std::size(kStartGroups));

    if (g_pResMan->GetResourceImageState("HD0:Data\\global-a") != RESMAN_IMAGE_READY)
        app->RegisterGlobalArchives();

    if (auto* loadingScreen = app->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen))
    {
        loadingScreen->StepProgress();
        RenderLoadingScreenFrame(0, 1);
    }

    // Installed before the CQorSound is made, so the hooks are in place by the time its
    // constructor runs.
    InstallGameSoundHooks();
    g_pSound = new CQorSound;
    // The options are unsigned percentages.
    g_pSound->SetMusicVolume(float(app->m_pOptions->m_nMusicVolume) * 0.01f);
    // The same scaling as for the music: a setting of 85 becomes 0.85.
    g_pSound->SetDialogVolume(float(app->m_pOptions->m_nVoiceVolume) * 0.01f);
    g_pSound->SetEffectsVolume(float(app->m_pOptions->m_nEffectsVolume) * 0.01f);

    app->m_nIdleClock = BaseClockMicroseconds();

    CQorString autoLoadArea;
    // An entry that is present but empty counts as no auto-load and leads to the menu path.
    if (ReadIniString(autoLoadArea, g_sAutoLoadFile.CStr(), "Autoload", "Area") && !autoLoadArea.IsEmpty())
    {
        g_AutoLoadArea = autoLoadArea;
        g_bAutoLoadArea = 1;
        app->m_Input.SetActivePort(0);
        app->m_pCampaign->StartNewCampaign();
        // The player starts in the first area of the list (area index 0 of its id), at its saved position.
        app->m_pCampaign->SetActiveArea(0, "", -1);
    }
    else
    {
        ShowNextBackdrop();
        PreloadGroups(kMenuGroups, std::size(kMenuGroups));
        // Sampled before the request is carried out, because afterwards the pointer need not tell
        // whether there was one.
        const bool requestPending = app->m_pPendingRequest != nullptr;
        app->CarryOutPendingRequest();
        // A request decides for itself what appears next; the main menu opens only when none was
        // waiting.
        if (!requestPending)
        {
            app->m_pGuiManager->DeletePanel(kPanelStatic);
            app->m_bMainMenuShown = 1;
            if (auto* menu = app->m_pGuiManager->NewPanelAs<CPanelMenu>(kPanelMainMenu))
                menu->SetListMode(1, 0);
        }
    }

    SetBrightness(app->m_pOptions->m_fBrightness);
    LoadSurfaceMaterials();

    // The first frame's delta starts here.
    app->m_pRealTimer->Update(1.0f);
    // Taken a second time so that the time spent loading is not counted as idle time.
    app->m_nIdleClock = BaseClockMicroseconds();

    // Closes the backdrop on the auto-load and request paths; the menu path has already deleted
    // it.
    app->m_pGuiManager->DeletePanel(kPanelStatic);

    *clampFps = SettingsSerializer::ReadInt("Game", "ClampFPS", 1, true);
    // A quit flagged while loading is dropped here, so the main loop begins with the flag down.
    g_bQuitRequested = false;
    ClipCursorToScreen("WinMain SET #1!!!\n", "Unable to clip rect: (%i)");
    return 0;
}

// Neither way out calls ShutdownApplication. Until the caller does, a second run in the same
// process would find this run's own mutex and be turned away with 1.
int RunApplicationInProcess()
{
    if (CheckSingleInstance())
        return 1;
    int clampFps = 1;
    if (StartApplication(&clampFps))
        return 1;
    CMainLoop(clampFps).Run();
    return 0;
}

// Works in a fixed order: clear the movie flags, begin the frame, draw the camera view, then the
// panels and screen text over it, and present. With `panelsOnly` set, the target is not cleared
// and the panels go over what it already holds.
void RenderLoadingScreenFrame(int panelsOnly, int drawCamera)
{
    CAppBase* app = g_pAppBase;
    if (!panelsOnly && app->m_bLoadingScreenWaiting)
        return;

    // Both movie players can show a frame here: the application's, and the loading screen's own, which plays
    // the movies queued on the screen while it waits for the player.
    auto* loadingScreen = app->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    CQorMoviePlayer* loadingMovie = loadingScreen ? loadingScreen->GetMoviePlayer() : nullptr;
    ReleaseFrameTextures();
    // Both flags go down before drawing, so one found set afterwards was raised during this frame.
    if (app->m_pMoviePlayer)
        app->m_pMoviePlayer->m_bFramePresented = 0;
    if (loadingMovie)
        loadingMovie->m_bFramePresented = 0;
    // Nothing has been drawn yet, so a frame that cannot begin is left without an end or a
    // present.
    if (!AppFrame::Begin())
        return;

    if (!panelsOnly)
    {
        TextureFrameUpdate();
        AppFrame::ClearTargets();
        // Start-up draws its first frames before a campaign is under way, so the camera is
        // optional.
        if (drawCamera && app->m_pCampaign && app->m_pCampaign->GetCamera())
            app->m_pCampaign->GetCamera()->Render();
    }

    // Set after the camera has drawn, since rendering the scene may leave another viewport behind.
    SetupGuiViewport();
    BeginLite2D();
    if (loadingScreen)
    {
        loadingScreen->Update(g_fFrameTime);
        loadingScreen->Draw(g_fFrameTime);
    }
    if (CGuiPanel* backdrop = app->m_pGuiManager->GetPanel(kPanelStatic))
        backdrop->Draw(g_fFrameTime);
    EndLite2D();
    DrawScreenText();

    // A requested screenshot waits while the loading screen holds a picture that is not the movie's. The
    // screen may have closed itself in its update: its player is looked up again.
    loadingScreen = app->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    loadingMovie = loadingScreen ? loadingScreen->GetMoviePlayer() : nullptr;
    const bool moviePresented = (app->m_pMoviePlayer && app->m_pMoviePlayer->m_bFramePresented) ||
                                (loadingMovie && loadingMovie->m_bFramePresented);
    if (app->m_bLoadingScreenWaiting && !moviePresented)
        AppFrame::EndAndPresentWithoutShot();
    else
        AppFrame::EndAndPresent();
}

// Turns the table into four byte arrays with one entry per row and passes them on together with
// the row labelled "Trigger". Missing rules or an empty table list raises an assertion, a null
// first table ends the call silently, and in both cases the scene keeps what it had.
void LoadSurfaceMaterials()
{
    C2DAManager* tables = g_pRules ? g_pRules->Get2DAManager() : nullptr;
    if (!tables || tables->GetTableCount() == 0)
    {
        QOR_ASSERT("LoadSurfaceMaterials(): no surface-material table");
        return;
    }
    C2DA* table = tables->GetTable(0);
    if (!table)
        return;

    // A column the table lacks gets index -1. GetIntByIndex refuses that index, so the flag is 0
    // for every row and loading still succeeds.
    const int32_t walkColumn = table->GetColumnIndex("Walk");
    const int32_t drivableColumn = table->GetColumnIndex("Drivable");
    const int32_t labelColumn = table->GetColumnIndex("Label");
    const int32_t flareColumn = table->GetColumnIndex("FlareBlock");
    const int32_t rows = table->GetRowCount();

    // Only the value 1 sets a flag: "1" and "0x1" do, while "2", "****" and an empty cell do not.
    // For a missing column `value` receives the table's default but the answer is false, so a
    // default of 1 sets nothing.
    auto isOne = [table](int32_t row, int32_t column) -> uint8_t
    {
        int32_t value = 0;
        return table->GetIntByIndex(row, column, value) && value == 1 ? 1 : 0;
    };

    const size_t count = size_t(rows);
    std::vector<uint8_t> walk(count), drivable(count), trigger(count), flare(count);
    // Passed on unchanged when no row is labelled "Trigger".
    int32_t triggerRow = 0x40000000;
    for (int32_t row = 0; row < rows; ++row)
    {
        walk[size_t(row)] = isOne(row, walkColumn);
        drivable[size_t(row)] = isOne(row, drivableColumn);
        flare[size_t(row)] = isOne(row, flareColumn);
        CQorString label;
        // The comparison ignores case. If rows 3 and 7 both match, both are flagged in `trigger`,
        // but `triggerRow` ends as 7, the last one.
        if (table->GetCell(row, labelColumn, label) && crt::stricmp(label.CStr(), "Trigger") == 0)
        {
            trigger[size_t(row)] = 1;
            triggerRow = row;
        }
    }
    // The arrays are freed when this function returns, so these pointers are good only for the
    // duration of the call.
    SetSurfaceMaterialTable(rows, triggerRow, walk.data(), drivable.data(), trigger.data(), flare.data(),
                            nullptr);
}

void SetDepthTestFunction(int index)
{
    // Direct3D numbers its comparisons from 1 (D3DCMP_NEVER). Index 3, which start-up passes,
    // becomes 4, D3DCMP_LESSEQUAL, so a surface at equal depth still draws.
    SetRenderState(D3DRS_ZFUNC, DWORD(index + 1));
}

// Takes things down from users to providers: held models and textures, then the campaign, combat
// and rules, the application object, sound and scene, and last the resource manager and base
// services. The globals freed here are set to null, so a second call skips their blocks.
void ShutdownApplication()
{
    ReleaseHeldModels();
    ReleaseHeldTextures();
    if (CAppBase* app = g_pAppBase)
    {
        // The pointers are cleared as well, so that nothing later in the teardown, the
        // application's destructor included, meets a freed object.
        delete app->m_pPendingRequest;
        app->m_pPendingRequest = nullptr;
        delete app->m_pExplorationToken;
        app->m_pExplorationToken = nullptr;
        delete app->m_pCombatToken;
        app->m_pCombatToken = nullptr;
        if (app->m_pGuiManager)
            app->m_pGuiManager->DestroyPanels();
        // The floaties let their panels go while the GUI manager that holds them is still there.
        CreateFloatyLists(1);
        // Queued events look their receivers up through the campaign: clear them while it still exists.
        if (app->m_pAIMaster)
            app->m_pAIMaster->Clear();
        // Crusts standing in the area on their own (footprints, the dust of a fall) end only by time: the
        // ones still showing go now, while the scene their models stand in is still there.
        CCrustEffect::ClearAll();
        app->m_Services.m_Campaign.Reset();
        if (app->m_pCombat)
            app->m_pCombat->Shutdown();
        app->m_Services.m_Combat.Reset();
        DeleteAllInterpolators(app->m_Interpolators);
        FreeDyingTypeTable(app->m_DyingTypes);
        if (g_pRules)
            g_pRules->Shutdown();
        // Remembered in a local because the application object is gone by the time the table is
        // deleted, after the resource manager and the base services.
        CQorTlkTable* talkTable = app->m_pTalkTable;
        // The other services go with the application object, in the reverse of their creation.
        delete app;
        g_pAppBase = nullptr;
        CGameObject::ReleaseRecycledMemory();

        delete g_pSound;
        g_pSound = nullptr;
        delete g_pScene;
        g_pScene = nullptr;
        // Empty hook sets replace the installed ones, so these callbacks cannot reach into the
        // application object that was just deleted.
        CVerdanInterface::InstallHostCallbacks(HostCallbacks{});
        InstallEngineHostHooks(EngineHostHooks{});
        InstallMoviePlayerHostHooks(MoviePlayerHostHooks{});
        InstallFloatingCombatHooks(FloatingCombatHooks{});
        InstallPlayerStatusHooks(PlayerStatusHooks{});
        delete g_pResMan;
        g_pResMan = nullptr;
        delete g_pQorBase;
        g_pQorBase = nullptr;
        delete talkTable;
    }

    // Kept outside the application block, so a window is closed even when no application object is
    // left.
    if (g_hGameWindow)
    {
        // The display goes first, while the window it presents to still exists.
        if (DisplaySettings* display = GetDisplaySettings())
            display->Shutdown(1);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::g_State = D3DRender::State{};
        // The window goes without ending the program.
        g_EngineWindow.ignoreNextDestroy = true;
        DestroyWindow(g_hGameWindow);
        MSG message;
        // Empties the thread's queue without dispatching. A leftover message, above all WM_QUIT,
        // would otherwise reach the message loop of the next run in this process.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
        ResetEngineWindowState();
        g_hGameWindow = nullptr;
    }

    if (g_hSingleInstanceMutex)
    {
        // Closing the last handle removes the named mutex, which lets the next CheckSingleInstance
        // succeed.
        CloseHandle(g_hSingleInstanceMutex);
        g_hSingleInstanceMutex = nullptr;
    }
    g_AutoLoadArea = CResRef();
    // StartApplication only ever raises this flag, so without the reset a later run that loads no
    // area would still carry it.
    g_bAutoLoadArea = 0;
    g_fFrameTime = 0.1f;
    g_bQuitRequested = false;
}
