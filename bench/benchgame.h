// The real program on the sample data for a benchmark's whole run: headless on the recording device, with a
// clock that stands still unless a frame is played, and a new game started in the sample area.
//
// The recording device fills memory it clears and copies the texels of StretchRect the way a card would; a bench
// that times loading screens turns both off so software clears and frame copies stay out of its figures, one that
// times no frame may keep them. A bench may instead run on the GL device the program itself uses headless (Mesa's
// llvmpipe), so that what it times of the frames is the game's drawing rather than the test device's records.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"

#include "support/sampleinstall.h"

#include <cstdlib>
#include <optional>

namespace benchgame
{

// Stands still while a step is timed; Advance moves it on.
class StandingClock : public IPlatformClock
{
public:
    uint64_t NowNanoseconds() override { return m_nNow; }
    void SleepMilliseconds(DWORD) override {}
    void Advance(uint64_t nanoseconds) { m_nNow += nanoseconds; }

private:
    uint64_t m_nNow = 1000000000ull;
};

struct SampleGameOptions
{
    bool fillsClearedMemory = false;
    // Likewise the software copies of whole frames that the frame-buffer effects ask of StretchRect.
    bool copiesStretchedTexels = false;
    bool glDevice = false;
};

class SampleGame
{
public:
    explicit SampleGame(SampleGameOptions options = SampleGameOptions{})
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetScreenGlobals(640, 480);
        SetPlatformClock(&m_clock);
        if (!options.glDevice)
        {
            m_device.emplace();
            (*m_device)->fillsClearedMemory = options.fillsClearedMemory;
            (*m_device)->copiesStretchedTexels = options.copiesStretchedTexels;
        }
        int clampFps = 0;
        if (StartApplication(&clampFps) != 0)
            return;
        m_loop.Start();
        CarryOut(new CAppRequestNewGame);
        m_bStarted = g_pAppBase->m_pCampaign && g_pAppBase->m_pCampaign->GetActiveArea() &&
                     g_pAppBase->m_pCampaign->GetPlayerCreature();
    }
    ~SampleGame()
    {
        ShutdownApplication();
        SetPlatformClock(nullptr);
    }
    SampleGame(const SampleGame&) = delete;
    SampleGame& operator=(const SampleGame&) = delete;

    // The new game runs in its area with its player.
    bool Started() const { return m_bStarted; }

    // A request of the application carried out by the next frame.
    void CarryOut(CAppRequest* request)
    {
        g_pAppBase->SetPendingRequest(request);
        m_loop.RunFrame();
    }
    // Frames of 33 ms, as a player plays them.
    void Play(int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            m_clock.Advance(33000000ull);
            m_loop.RunFrame();
        }
    }

    // The recording devices keep a record of every call; emptied between runs so it does not grow.
    void ForgetDeviceRecords()
    {
        if (!m_device)
            return;
        for (RecordingDevice* device : (*m_device)->Devices())
            device->ClearRecords();
    }
    // Recording devices made so far (0 on the GL device).
    size_t DeviceCount() const { return m_device ? (*m_device)->Devices().size() : 0; }

private:
    StandingClock m_clock;
    vesktest::SampleInstall m_install{VESK_GAME_DATA};
    std::optional<ScopedRecordingDirect3D> m_device;
    CMainLoop m_loop{0};
    bool m_bStarted = false;
};

} // namespace benchgame
