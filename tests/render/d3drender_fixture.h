// A recording device handed to the render-state cache and to D3DRender for one test, with the D3DRender
// state, the matrix stacks and the immediate streams put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/immrender.h"
#include "support/presentparams.h"
#include "support/testenv.h"

namespace vesktest
{

// True when every draw recorded since the last ClearRecords succeeded on the device (inside a scene, within
// its buffers) and used no index outside its declared vertex range.
inline bool AllDrawsValid(const RecordingDevice& device)
{
    for (const DrawCall& draw : device.draws)
    {
        if (draw.result != D3D_OK || draw.indicesOutsideRange)
            return false;
    }
    return true;
}

class D3DRenderFixture : public ::testing::Test
{
protected:
    // A windowed 640x480 device in place of the current one, with `blendStages` texture blend stages (the
    // rest of m_d3d->Adapter(0) as the test configured it).
    void CreateDevice(DWORD blendStages = 8)
    {
        if (m_device)
        {
            D3DRender::g_State.engineDevice = nullptr;
            Dx9_State::SetDevice(nullptr);
            SafeRelease(m_device);
        }
        m_d3d->Adapter(0).caps.MaxTextureBlendStages = blendStages;
        D3DPRESENT_PARAMETERS pp = WindowedPresentParameters(640, 480);
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                      &device),
                  D3D_OK);
        m_device = device;
        m_recording = AsRecordingDevice(device);
        Dx9_State::SetDevice(device);
        D3DRender::g_State = D3DRender::State{};
        D3DRender::g_State.engineDevice = device;
    }

    void SetUp() override
    {
        SetDebugOutputHook([this](const char* text) { m_debugOutput += text; });
        CreateDevice();
    }

    void TearDown() override
    {
        ImmRender::ReleaseStreams();
        D3DRender::ReleaseMatrixStacks();
        D3DRender::ClearViewportStack();
        D3DRender::g_State = D3DRender::State{};
        Dx9_State::SetDevice(nullptr);
        SafeRelease(m_device);
        SetDebugOutputHook(nullptr);
    }

    // Everything written to the debugger output (the render log goes there too).
    std::string m_debugOutput;
    ScopedTempDir m_dir;
    ScopedRecordingDirect3D m_d3d;
    IDirect3DDevice9* m_device = nullptr;
    RecordingDevice* m_recording = nullptr;
};

} // namespace vesktest
