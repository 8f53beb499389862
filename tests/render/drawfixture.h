// Fixture of the buffer, draw-path and shader tests: a recording device handed to D3DRender directly (no
// device-object hooks run), and clean-up of everything the draw code keeps process-wide.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/d3d9/recording/recordingdevice.h"
#include "render/bufferpool.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/vertexprogrammanager.h"

namespace drawtest
{

class DrawFixture : public ::testing::Test
{
protected:
    void SetUp() override { CreateDevice(); }

    void TearDown() override
    {
        D3DRender::DestroyBufferPool();
        D3DRender::ReleaseDynamicBuffers();
        D3DRender::ReleasePixelShaders();
        D3DRender::ClearVertexProgramTable();
        VertexProgramManager::Get().Release();
        D3DRender::SetVertexProgramPath(false);
        D3DRender::g_State.engineDevice = nullptr;
        Dx9_State::SetDevice(nullptr);
        if (m_device)
            m_device->Release();
        m_device = nullptr;
        m_rec = nullptr;
    }

    // A windowed device on adapter 0 (configure m_d3d->Adapter(0) before calling it again).
    void CreateDevice()
    {
        if (m_device)
        {
            D3DRender::g_State.engineDevice = nullptr;
            m_device->Release();
        }
        D3DPRESENT_PARAMETERS pp{};
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        IDirect3DDevice9* device = nullptr;
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                      &device),
                  D3D_OK);
        m_device = device;
        m_rec = AsRecordingDevice(device);
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        // Draws outside a scene fail on the device, so every test draws inside one.
        device->BeginScene();
    }

    // True when every draw recorded since the last ClearRecords succeeded on the device (the recording
    // device refuses reads past a buffer) and used no index outside its declared vertex range.
    bool AllDrawsValid() const
    {
        for (const DrawCall& draw : m_rec->draws)
        {
            if (draw.result != D3D_OK || draw.indicesOutsideRange)
                return false;
        }
        return true;
    }

    // The bytes a device buffer holds now.
    template <class Buffer> static std::vector<uint8_t> DeviceBytes(Buffer* buffer)
    {
        std::vector<uint8_t> bytes;
        if (!buffer)
            return bytes;
        void* data = nullptr;
        if (buffer->Lock(0, 0, &data, D3DLOCK_READONLY) < 0 || !data)
            return bytes;
        uint8_t* begin = static_cast<uint8_t*>(data);
        UINT size = 0;
        if constexpr (std::is_same_v<Buffer, IDirect3DVertexBuffer9>)
        {
            D3DVERTEXBUFFER_DESC desc{};
            buffer->GetDesc(&desc);
            size = desc.Size;
        }
        else
        {
            D3DINDEXBUFFER_DESC desc{};
            buffer->GetDesc(&desc);
            size = desc.Size;
        }
        bytes.assign(begin, begin + size);
        buffer->Unlock();
        return bytes;
    }

    // Locks a pooled buffer whole and writes `bytes` at its start.
    static void Fill(int32_t handle, const std::vector<uint8_t>& bytes, DWORD flags = 0)
    {
        void* data = D3DRender::LockBuffer(handle, 0, 0, flags);
        ASSERT_NE(data, nullptr);
        std::memcpy(data, bytes.data(), bytes.size());
        D3DRender::UnlockBuffer(handle);
    }

    std::string CurrentProgram() const
    {
        VertexProgram* program = VertexProgramManager::Get().GetCurrent();
        return program ? program->Name() : "";
    }

    ScopedRecordingDirect3D m_d3d;
    IDirect3DDevice9* m_device = nullptr;
    RecordingDevice* m_rec = nullptr;
};

} // namespace drawtest
