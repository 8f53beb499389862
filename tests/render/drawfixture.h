// Fixture of the buffer, draw-path and shader tests: a recording device handed to D3DRender directly (no
// device-object hooks run) with a scene open, and clean-up of everything the draw code keeps process-wide.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "d3drender_fixture.h"
#include "render/bufferpool.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/vertexprogrammanager.h"

namespace drawtest
{

// The D3DRender fixture with a scene open, since draws outside one fail on the device.
class DrawFixture : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }

    void TearDown() override
    {
        D3DRender::DestroyBufferPool();
        D3DRender::ReleaseDynamicBuffers();
        D3DRender::ReleasePixelShaders();
        D3DRender::ClearVertexProgramTable();
        VertexProgramManager::Get().Release();
        D3DRender::SetVertexProgramPath(false);
        D3DRenderFixture::TearDown();
    }

    // A new device in place of the current one (configure m_d3d->Adapter(0) first), with a scene open.
    void CreateDevice()
    {
        D3DRenderFixture::CreateDevice();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }

    bool AllDrawsValid() const { return vesktest::AllDrawsValid(*m_recording); }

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
};

} // namespace drawtest
