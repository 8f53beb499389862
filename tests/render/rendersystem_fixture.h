// The render system started on a recording device object, with the settings file and the render log in a
// scratch folder. Tests write "Render" keys first, then call Init (and HandOverDevice when D3DRender must
// draw on the device, as the display start-up does).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/d3dlog.h"
#include "base/settingsserializer.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/renderdevice.h"
#include "render/rendersystem.h"
#include "support/testenv.h"

namespace vesktest
{

class RenderSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SetDebugOutputHook([this](const char* text) { m_log += text; });
        ResetD3DLog();
        D3DRender::g_State = D3DRender::State{};
    }

    void TearDown() override
    {
        D3DRender::SetEngineDevice(nullptr);
        g_pRenderSystem->Shutdown();
        D3DRender::g_State = D3DRender::State{};
        InstallEngineHostHooks(EngineHostHooks{});
        SetScreenGlobals(640, 480);
        SetDebugOutputHook(nullptr);
        SetModuleFileNameOverride("");
    }

    static void SetRender(const char* key, int value) { SettingsSerializer::WriteInt("Render", key, value); }
    static int Init() { return g_pRenderSystem->Init(nullptr); }
    // What the display start-up does after Init: D3DRender takes the device and creates its objects.
    static void HandOverDevice() { D3DRender::SetEngineDevice(g_pRenderSystem->GetD3DDevice()); }

    RecordingAdapter& Adapter(UINT index = 0) { return m_d3d->Adapter(index); }
    static RecordingDevice* Device() { return AsRecordingDevice(g_pRenderSystem->GetD3DDevice()); }
    static RenderSettings& Settings() { return g_pRenderSystem->GetSettings(); }
    bool Logged(const std::string& text) const { return m_log.find(text) != std::string::npos; }

    // The render log's lines (they reach the debugger output as well).
    std::string m_log;
    ScopedTempDir m_dir;
    ScopedRecordingDirect3D m_d3d;
};

} // namespace vesktest
