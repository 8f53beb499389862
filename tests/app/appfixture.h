// An application object built by hand for tests of the frame: the services the main loop and the update
// call, on a manual clock, in a scratch folder with its own settings file, without any game data.
#pragma once

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "app/gameservices.h"
#include "app/mainloop.h"
#include "base/qorstring.h"
#include "base/settingsserializer.h"
#include "combat/combat.h"
#include "combat/rumblemanager.h"
#include "creatures/animationsystem.h"
#include "gui/guipanelmanager.h"
#include "objects/aimaster.h"
#include "objects/worldtimer.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"

#include "support/soundinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesktest
{

class AppFrameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SetPlatformClock(&m_clock);
        ResetTimeMs();
        SetDebugOutputHook([this](const char* text) { m_output += text; });
        // The base clock reads the manual clock from here on.
        m_base = std::make_unique<ScopedQorBase>();

        g_pAppBase = m_app = new CAppBase;
        CGameServices& services = m_app->m_Services;
        m_app->CreateRunServices();
        services.m_AIMaster.Create();
        services.m_FocusTimer.Create();
        services.m_GameTimer.Create();
        services.m_RealTimer.Create();
        services.m_Campaign.Create();
        services.m_Combat.Create()->Initialize();
        services.m_Attract.Create("attract");
        services.m_Rumble.Create();
        services.m_MoviePlayer.Create();
        m_app->ResetIdleTimer();
        vesktest::WriteOneClickSoundInstall();
        g_pSound = new CQorSound;
        g_EngineWindow.windowActive = 1;
    }

    void TearDown() override
    {
        delete m_app->m_pPendingRequest;
        m_app->m_pGuiManager->DestroyPanels();
        // The services go with the application object.
        delete m_app;
        delete g_pSound;
        g_pSound = nullptr;

        if (m_bDevice)
        {
            D3DRender::SetEngineDevice(nullptr);
            g_pRenderSystem->Shutdown();
            D3DRender::g_State = D3DRender::State{};
        }
        g_EngineWindow.windowActive = 1;
        ResetAppGlobals();
        ClipCursor(nullptr);
        SetDiskFreeSpaceOverride(false, 0);
        m_base.reset();
        SetDebugOutputHook(nullptr);
        SetPlatformClock(nullptr);
        ResetTimeMs();
        SetModuleFileNameOverride("");
    }

    // A recording device under the render system, handed to the renderer as the display start-up does, so
    // that frames begin, clear and present.
    void UseRecordingDevice()
    {
        m_d3d = std::make_unique<ScopedRecordingDirect3D>();
        ASSERT_EQ(g_pRenderSystem->Init(nullptr), 0);
        D3DRender::SetEngineDevice(g_pRenderSystem->GetD3DDevice());
        m_bDevice = true;
    }

    // Times a line was sent to the debugger output.
    int OutputCount(const std::string& line) const
    {
        int count = 0;
        for (size_t at = m_output.find(line); at != std::string::npos; at = m_output.find(line, at + 1))
            ++count;
        return count;
    }

    ScopedTempDir m_dir;
    CManualClock m_clock;
    std::unique_ptr<ScopedQorBase> m_base;
    std::unique_ptr<ScopedRecordingDirect3D> m_d3d;
    bool m_bDevice = false;
    CAppBase* m_app = nullptr;
    std::string m_output;
};

} // namespace vesktest
