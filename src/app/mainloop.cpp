// The main loop: frame pacing and frame times, movies, pauses, the lost device, update, drawing, sound,
// saves, area transitions and the pending application request.
#include "app/mainloop.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/entry.h"
#include "app/modelhold.h"
#include "app/renderframe.h"
#include "app/shellhelpers.h"
#include "app/startup.h"
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qortimer.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "combat/rumblemanager.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/worldtimer.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/enginewindow.h"
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/guioverlay.h"
#include "render/rendersystem.h"
#include "render/screenshot.h"
#include "render/screentext.h"
#include "render/textureregistry.h"
#include "scene/camera.h"
#include "scene/verdaninterface.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"

#include <cstdio>

namespace
{
// Pacing target: about 30 frames a second.
constexpr uint32_t kFrameMs = 33;
// Frame times are clamped so that a stall never advances the game by more than a quarter second.
constexpr float kMaxFrameTime = 0.25f;
constexpr float kMinFrameTime = 0.0001f;
// Physical memory the memory meter measures against, in KB.
constexpr double kMemoryBudgetKB = 131072.0;
// A save keeps the loading screen up at least this long, in 17 steps.
constexpr uint32_t kSaveScreenMs = 3000;
constexpr int kSaveScreenSteps = 17;
// Talk-table texts of the save: the quick-save slot's name and the loading screen's "Saving".
constexpr int32_t kQuickSaveNameStrRef = 130592;
constexpr int32_t kSavingStrRef = 4065;
// The main menu idle this long starts the attract movie.
constexpr uint64_t kAttractIdleUs = 30000000;

ICamera* CampaignCamera()
{
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    return campaign ? campaign->GetCamera() : nullptr;
}

// The game world runs (a game or a minigame mission is under way), so losing the window or the device
// must hold combat.
bool IsGameWorldRunning()
{
    CAppBase* app = g_pAppBase;
    if (app->m_pGuiManager && app->m_pGuiManager->m_bInGame)
        return true;
    return app->m_pCampaign && app->m_pCampaign->IsMiniGameRunning();
}

void ClipCursorToRenderArea()
{
    const RenderSettings& settings = g_pRenderSystem->GetSettings();
    RECT clip = {0, 0, settings.m_nWidth, settings.m_nHeight};
    ClipCursor(&clip);
}

void UpdateSoundWithCampaignCamera()
{
    if (!g_pSound)
        return;
    ICamera* camera = CampaignCamera();
    if (!camera)
    {
        g_pSound->Update(nullptr, 0);
        return;
    }
    CSoundListenerPose listener;
    listener.position = camera->GetPosition();
    listener.orientation = camera->GetOrientation();
    g_pSound->Update(&listener, 0);
}

// Milliseconds until a pacing target, when it lies ahead by at most one frame; 0 otherwise. A target that
// seems further ahead can only come from the 32-bit count wrapping (after 49.7 days) and counts as
// reached, so that it cannot stall the loop.
uint32_t MsUntil(uint32_t target, uint32_t now)
{
    const uint32_t ahead = target - now;
    return ahead <= kFrameMs ? ahead : 0;
}

// GetTimeMs's clock; its origin is taken at the first call.
CMillisecondClock g_TimeMsClock;
} // namespace

uint32_t GetTimeMs()
{
    return g_TimeMsClock.Now();
}

void ResetTimeMs()
{
    g_TimeMsClock.Reset();
}

bool HasRoomForSave()
{
    char root[MAX_PATH] = "";
    SettingsSerializer::GetExeDriveRoot(root, sizeof(root));
    ULARGE_INTEGER freeToCaller;
    if (!GetDiskFreeSpaceExA(root, &freeToCaller, nullptr, nullptr))
        return false;
    return freeToCaller.QuadPart >= kMinFreeBytesForSave;
}

bool CMainLoop::Start()
{
    return PumpMessages() != 0;
}

void CMainLoop::Run()
{
    if (!Start())
        return;
    while (RunFrame())
    {
    }
}

void RunMainLoop(int clampFps)
{
    CMainLoop loop(clampFps);
    loop.Run();
}

bool CMainLoop::RunFrame()
{
    CAppBase* app = g_pAppBase;
    if (g_bQuitRequested)
        return false;

    if (m_bClampFps)
        PaceFrame();
    UpdateMemoryMeter();
    UpdateFrameTimes();

    // A movie outside the loading screen replaces the whole game for this frame; requests wait for it.
    if (!PlayMovieFrame())
    {
        ApplyPauseRequest();

        bool sceneVisible = false;
        const bool deviceUsable = BeginFrame(sceneVisible);
        ICamera* camera = CampaignCamera();
        if (deviceUsable && sceneVisible && camera)
            camera->RenderStage(0);

        if (app->m_bPaused)
        {
            app->PausedFrame();
            camera = CampaignCamera();
            if (g_bRenderFrame && sceneVisible && camera)
                camera->RenderStage(1);
        }
        else
        {
            app->m_bGameRunning = 1;
            if (BaseClockMicroseconds() >= app->m_nIdleClock + kAttractIdleUs && app->CanStartAttractMode())
                app->StartAttractMode();
            app->Update(sceneVisible ? 1 : 0);
            ++g_nFrameCount;
        }

        camera = CampaignCamera();
        if (app->m_pCampaign && sceneVisible && g_bRenderFrame && camera)
            camera->RenderStage(2);

        DrawAndPresent(deviceUsable);
        g_bInFrame = 0;
        // A load at the end of the last frame kept its area's models until this frame took them up again.
        ReleaseHeldModels();
        ReleaseHeldTextures();

        if (app->m_pCampaign)
            UpdateSoundWithCampaignCamera();
        ServePlotSave();
        ServeSaveRequest();
        ServeAreaTransition();
        app->CarryOutPendingRequest();
        ServeInGameTabsRequest();
    }

    return PumpMessages() != 0;
}

void CMainLoop::PaceFrame()
{
    uint32_t now = GetTimeMs();
    if (uint32_t wait = MsUntil(m_nNextFrameMs, now))
    {
        // Sleep rather than spin until the target.
        do
        {
            Sleep(wait);
            now = GetTimeMs();
        } while ((wait = MsUntil(m_nNextFrameMs, now)) != 0);
        m_nNextFrameMs += kFrameMs;
    }
    else
    {
        Sleep(0);
        m_nNextFrameMs = now + kFrameMs;
    }
}

void CMainLoop::UpdateMemoryMeter()
{
    g_nMemoryUsedKB = int32_t(kMemoryBudgetKB - double(GetAvailablePhysicalMemoryKB()));
    if (g_nMemoryUsedKB > g_nPeakMemoryUsedKB)
        g_nPeakMemoryUsedKB = g_nMemoryUsedKB;
}

void CMainLoop::UpdateFrameTimes()
{
    CAppBase* app = g_pAppBase;
    // The frame time is the length of the previous frame: the delta of the previous update, read before
    // this frame's update.
    if (CWorldTimer* real = app->m_pRealTimer)
    {
        float frameTime = float(real->GetTimeDelta()) * 0.000001f;
        if (frameTime > kMaxFrameTime)
            frameTime = kMaxFrameTime;
        else if (frameTime <= 0.0f)
            frameTime = kMinFrameTime;
        g_fFrameTime = frameTime;
        app->m_fFrameTime = frameTime;
        // The renderer's fades and timed screen text age by the same frame time.
        FrameTime = frameTime;
        real->Update(1.0f);
    }

    CWorldTimer* game = app->m_pGameTimer;
    if (game && !game->m_bFrozen)
    {
        app->m_fGameFrameTime = float(game->GetTimeDelta()) * 0.000001f;
        game->Update(1.0f);
    }
    else
    {
        app->m_fGameFrameTime = 0.0f;
    }

    CWorldTimer* focus = app->m_pFocusTimer;
    if (focus && !focus->m_bFrozen)
    {
        const float scale = app->GetFocusTimeScale();
        app->m_fFocusFrameTime = float(focus->GetTimeDelta()) * 0.000001f;
        focus->Update(scale);
    }
    else
    {
        app->m_fFocusFrameTime = 0.0f;
    }
}

bool CMainLoop::PlayMovieFrame()
{
    CAppBase* app = g_pAppBase;
    CQorMoviePlayer* player = app->m_pMoviePlayer;
    if (!player || !player->IsPlaying() || IsPanelOpen(app->m_pGuiManager, kPanelLoadingScreen))
        return false;

    player->m_bFramePresented = 0;
    // A due movie frame is drawn inside a scene of its own over a cleared screen; the screenshot routine
    // below presents it. A frame not yet due leaves the last one on screen.
    const bool drawing = player->IsFrameDue() && AppFrame::Begin();
    if (drawing)
        AppFrame::ClearTargets();
    const int shown = player->UpdateInRect(0, 0, -1, -1, -1);
    if (drawing)
        D3DRender::EndFrame();
    if (shown)
    {
        if (player->m_bFramePresented)
            ScreenShot(0);
        if (app->m_pRumble)
            app->m_pRumble->Update(g_fFrameTime, g_fFrameTime);
        if (!player->IsSkipRequested())
            player->Stop();
    }
    else
    {
        player->Stop();
    }
    return true;
}

void CMainLoop::ApplyPauseRequest()
{
    CAppBase* app = g_pAppBase;
    if (app->m_bRequestedPause != app->m_bPaused)
        app->SetPaused(app->m_bRequestedPause, app->m_bRequestedPauseMenu);
    // A refused request is dropped, not retried.
    app->m_bRequestedPause = app->m_bPaused;
}

bool CMainLoop::BeginFrame(bool& sceneVisible)
{
    CAppBase* app = g_pAppBase;
    ReleaseFrameTextures();
    sceneVisible = g_nPanelScenesActive == 0;
    g_bRenderFrame = 1;
    g_bInFrame = 1;
    const bool deviceUsable = AppFrame::Begin();

    if (!deviceUsable)
    {
        if (IsGameWorldRunning() && !app->m_bPaused)
        {
            OutputDebugStringA("SETTING COMBAT PAUSE BECAUSE RENDERING DEVICE IS LOST!\n");
            app->SetCombatPause(1, 0);
            m_bPausedByFocusLoss = true;
            D3DLogPrintf("WinMain NULL #1!!!\n");
            ClipCursor(nullptr);
        }
        sceneVisible = false;
        g_bRenderFrame = 0;
        return false;
    }

    const bool windowActive = IsGameWindowActive() != 0;
    if (!windowActive && IsGameWorldRunning() && !app->m_bPaused)
    {
        OutputDebugStringA("SETTING COMBAT PAUSE BECAUSE WINDOW ISN'T ACTIVE!\n");
        app->SetCombatPause(1, 0);
        m_bPausedByFocusLoss = true;
        D3DLogPrintf("WinMain NULL #2!!!\n");
        ClipCursor(nullptr);
    }
    else if (windowActive && m_bPausedByFocusLoss)
    {
        OutputDebugStringA("SETTING COMBAT UNPAUSED BECAUSE WINDOW IS NOW ACTIVE AND WE ARE IN SCENE!\n");
        app->SetCombatPause(0, 0);
        m_bPausedByFocusLoss = false;
        D3DLogPrintf("WinMain SET #2!!!\n");
        ClipCursorToRenderArea();
    }
    AppFrame::ClearTargets();
    return true;
}

void CMainLoop::DrawAndPresent(bool deviceUsable)
{
    CAppBase* app = g_pAppBase;
    // A menu that took the screen during the update has ended the frame itself and cleared g_bRenderFrame.
    const bool draw = g_bRenderFrame && deviceUsable && AppFrame::IsDeviceUsable();
    if (draw)
    {
        SetupGuiViewport();
        if (app->m_pGuiManager)
            app->m_pGuiManager->Draw(g_fFrameTime);
    }

    if (SettingsSerializer::ReadInt("Debug", "ShowFPS", 0))
        QueueDebugOverlay();

    if (draw)
    {
        DrawScreenText();
        AppFrame::EndAndPresent();
    }
}

void QueueDebugOverlay()
{
    char text[64];
    const int column = int(g_fScreenScaleX * 20.0f + 0.5f);
    std::snprintf(text, sizeof(text), "FPS: %5.2f", GetFramesPerSecond());
    AddScreenText(text, column, int(g_fScreenScaleY * 30.0f + 0.5f), 1.0f);
    std::snprintf(text, sizeof(text), "Mouse (%i,%i)", int(g_nGuiMouseX), int(g_nGuiMouseY));
    AddScreenText(text, column, int(g_fScreenScaleY * 32.0f + 0.5f), 1.0f);
}

void CMainLoop::ServePlotSave()
{
    CAppBase* app = g_pAppBase;
    CCampaign* campaign = app->m_pCampaign;
    if (!campaign || !campaign->m_bPlotSaveRequested)
        return;
    // Dropped, not postponed, while the player fights.
    if (!app->IsPlayerInCombatMode())
        campaign->SaveGame(campaign->m_sPlotSaveName.GetText(0), 1);
    campaign->m_bPlotSaveRequested = 0;
}

void CMainLoop::ServeSaveRequest()
{
    CAppBase* app = g_pAppBase;
    CCampaign* campaign = app->m_pCampaign;
    const bool quickSave = g_bQuickSaveRequested != 0;
    const bool campaignSave = campaign && campaign->m_bSaveRequested;
    if (!quickSave && !campaignSave)
        return;

    // Dropped, not postponed, while the player fights or when the disk is (nearly) full.
    if (campaign && !app->IsPlayerInCombatMode() && HasRoomForSave())
    {
        if (g_pSound)
        {
            OutputDebugStringA("My Pause\n");
            g_pSound->PauseAll(true);
            Sleep(250);
            OutputDebugStringA("Post Pause\n");
        }

        app->SetPaused(1, 0);
        auto* loadingScreen =
            app->m_pGuiManager ? app->m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen, 1)
                               : nullptr;
        if (loadingScreen)
        {
            loadingScreen->SetProgressRange(20);
            loadingScreen->SetProgress(0);
            loadingScreen->SetTextStrRef(kSavingStrRef);
        }
        const uint64_t started = BaseClockMicroseconds();
        RenderLoadingScreenFrame(0, 1);

        if (quickSave)
        {
            CQorString name;
            if (app->m_pTalkTable)
                app->m_pTalkTable->FetchString(name, kQuickSaveNameStrRef, 1, 0);
            // The earlier quick save goes only once the new one is complete: a failed save keeps it.
            campaign->SaveGame(name, 0, true);
        }
        else
        {
            campaign->SaveGame(CQorString(), 2);
        }

        // The loading screen stays up at least three seconds in all, in 17 steps.
        const uint64_t elapsedMs = (BaseClockMicroseconds() - started) / 1000;
        uint32_t remaining = elapsedMs < kSaveScreenMs ? uint32_t(kSaveScreenMs - elapsedMs) : 0;
        for (int steps = kSaveScreenSteps; steps >= 1; --steps)
        {
            if (auto* screen = app->m_pGuiManager
                                   ? app->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen)
                                   : nullptr)
                screen->StepProgress();
            RenderLoadingScreenFrame(0, 1);
            const uint32_t slice = remaining / uint32_t(steps);
            Sleep(slice);
            remaining -= slice;
        }

        if (app->m_pGuiManager)
            app->m_pGuiManager->DeletePanel(kPanelLoadingScreen);
        app->SetPaused(0, 0);
        if (g_pSound)
        {
            OutputDebugStringA("My Resume\n");
            g_pSound->ResumeAll();
            Sleep(50);
            OutputDebugStringA("Post Resume\n");
        }
    }

    if (campaign)
        campaign->m_bSaveRequested = 0;
    g_bQuickSaveRequested = 0;
}

void CMainLoop::ServeAreaTransition()
{
    CAppBase* app = g_pAppBase;
    CCampaign* campaign = app->m_pCampaign;
    if (!campaign || !campaign->m_bAreaTransitionRequested)
        return;

    CQorString folder;
    folder.Format("SCRATCH:\\%s\\", "INPROGRESS");
    CQorString path = g_pQorBase ? g_pQorBase->GetAliasList()->ResolveFileName(folder, 0xFFFF) : folder;

    auto* request = new CAppRequestLoad(path, g_nGameMode, app->m_Input.GetActivePort());
    const int32_t movieRow = campaign->PlayPendingLoadMovie();

    if (auto* loadingScreen =
            app->m_pGuiManager ? app->m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen, 0)
                               : nullptr)
    {
        const char* area = campaign->m_sPendingAreaTag.CStr();
        loadingScreen->SetProgressRange(1);
        loadingScreen->SetProgress(0);
        loadingScreen->m_nHintCounter = int32_t(campaign->GetAreaHintsUsed(area));
        loadingScreen->m_sAreaName = area;
        loadingScreen->SetBackgroundForArea(area);
        loadingScreen->SetLoadHint(-1, 0);
        request->m_nLoadScreenRow = loadingScreen->m_nBackgroundRow;
        request->m_nLoadHintStrRef = loadingScreen->m_nHint;
        loadingScreen->PlayLoadMovie(movieRow, 0);
    }
    request->m_nLoadMovieRow = movieRow;

    app->SetPendingRequest(request);
    campaign->m_bAreaTransitionRequested = 0;

    app->PrepareAreaTransition();
}

void CMainLoop::ServeInGameTabsRequest()
{
    CAppBase* app = g_pAppBase;
    if (!app->m_bOpenInGameTabs)
        return;
    if (app->m_pGuiManager && !IsPanelOpen(app->m_pGuiManager, kPanelKeyBindings) &&
        !IsPanelOpen(app->m_pGuiManager, kPanelConversationReply))
        app->m_pGuiManager->NewPanel(kPanelInGameTabs);
    app->m_bOpenInGameTabs = 0;
}
