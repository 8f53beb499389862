/*
 * Drives ScreenShot() on a recording Direct3D device and checks what each call leaves behind: the
 * present, the log text, the request flag and the picture file. A test sets the global
 * ScreenShotRequested, calls ScreenShot(), then reads m_recording, m_debugOutput and a temporary
 * folder. Where the format or the folder matters, UseScreenShotJpg() has to run before the
 * request, because it writes the setting that picks JPEG or BMP. Failures come from injected
 * Direct3D results or from a write seam that breaks one chosen write step.
 */
#include "render/screenshot.h"

#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "d3drender_fixture.h"
#include "platform/win32/files.h"
#include "support/writefaults.h"

#include <cstdio>

namespace
{

class ScreenShotTest : public vesktest::D3DRenderFixture
{
protected:
    void TearDown() override
    {
        // Both globals outlive a test, so they are put back here; a request left set would make
        // the next test's first ScreenShot() save a picture.
        ScreenShotRequested = 0;
        SetModuleFileNameOverride("");
        D3DRenderFixture::TearDown();
    }

    // A settings file in the current folder with "Game"/"ScreenShotJpg" set.
    static void UseScreenShotJpg(const vesktest::ScopedTempDir& dir, int value)
    {
        // The override goes in before Init() so that the settings code already sees the temporary
        // folder when it starts.
        SetModuleFileNameOverride(dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SettingsSerializer::WriteInt("Game", "ScreenShotJpg", value);
    }

    bool Logged(const std::string& text) const { return m_debugOutput.find(text) != std::string::npos; }
};

TEST_F(ScreenShotTest, WithoutARequestItOnlyUnbindsStreamZeroAndPresents)
{
    // A bound buffer gives the unbinding something to change; with stream zero empty from the
    // start, the null check below would prove nothing.
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    m_device->SetStreamSource(0, buffer, 0, 16);

    EXPECT_EQ(ScreenShot(0), D3D_OK);
    EXPECT_EQ(m_recording->state.streams[0].buffer, nullptr);
    EXPECT_EQ(m_recording->presentCount, 1);
    EXPECT_EQ(m_recording->CountCalls("GetBackBuffer"), 0u);
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("Screen0001.jpg")));

    // The present's result is handed back unchecked.
    m_d3d->InjectResult("Present", D3DERR_DEVICELOST);
    EXPECT_EQ(ScreenShot(0), D3DERR_DEVICELOST);
    buffer->Release();
}

TEST_F(ScreenShotTest, ARequestSavesTheBackBufferUnderTheFirstFreeNumber)
{
    struct Case
    {
        int jpg;
        std::vector<std::string> existing;
        const char* expected;
        const char* magic;
    };
    // The magic is the first two bytes of the file, FF D8 for JPEG and "BM" for a bitmap, so a
    // picture saved in the wrong format under the right name still fails.
    const Case cases[] = {
        {1, {"Screen0001.jpg", "Screen0002.jpg"}, "Screen0003.jpg", "\xFF\xD8"},
        // Each format counts on its own.
        {0, {"Screen0001.jpg"}, "Screen0001.bmp", "BM"},
        // A gap is filled first.
        {1, {"Screen0002.jpg"}, "Screen0001.jpg", "\xFF\xD8"},
        // A file that differs only in case is taken, so it is never overwritten.
        {1, {"screen0001.JPG"}, "Screen0002.jpg", "\xFF\xD8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Each case gets a fresh folder, since a picture left by one case would take a number in
        // the next.
        vesktest::ScopedTempDir dir;
        UseScreenShotJpg(dir, c.jpg);
        for (const std::string& name : c.existing)
            vesktest::WriteFile(dir.Join(name), "old");
        m_debugOutput.clear();
        m_recording->ClearRecords();

        ScreenShotRequested = 1;
        EXPECT_EQ(ScreenShot(0), D3D_OK);
        EXPECT_EQ(ScreenShotRequested, 0);
        EXPECT_EQ(m_recording->presentCount, 1);
        EXPECT_TRUE(Logged(std::string("ScreenShot: Saved to file ") + c.expected + "\n")) << m_debugOutput;
        const std::string written = vesktest::ReadFile(dir.Join(c.expected));
        EXPECT_EQ(written.compare(0, 2, c.magic), 0);
        // The files that were there first must still hold "old", which catches a save that went to
        // a taken name.
        for (const std::string& name : c.existing)
            EXPECT_EQ(vesktest::ReadFile(dir.Join(name)), "old");
    }
}

// A screenshot whose file fails at any write step is logged as not saved and leaves no picture (whole or
// half) under its name; the next one takes that name.
TEST_F(ScreenShotTest, AFileFailedAtAnyWriteStepIsLoggedAndLeavesNoPicture)
{
    vesktest::ScopedTempDir dir;
    UseScreenShotJpg(dir, 1);
    vesktest::ScopedWriteSeam seam;
    // One run without a fault counts the write steps of a whole save. Its picture is then removed
    // so that number 0001 is free for the failing runs.
    ScreenShotRequested = 1;
    ScreenShot(0);
    const uint64_t steps = seam.Steps();
    ASSERT_TRUE(std::remove(dir.Join("Screen0001.jpg").c_str()) == 0);
    for (PlatformWriteFault fault : vesktest::kWriteFaults)
    {
        // Steps count from 1. Every pass expects the name Screen0001.jpg, so a file left over from
        // one failure would also break the next pass by pushing it to 0002.
        for (uint64_t step = 1; step <= steps; ++step)
        {
            m_debugOutput.clear();
            seam.Arm(step, fault);
            // The flag is set again in each pass because ScreenShot() clears it, even when the
            // save fails.
            ScreenShotRequested = 1;
            EXPECT_EQ(ScreenShot(0), D3D_OK);
            seam.Reset();
            const std::string what = vesktest::ScopedWriteSeam::Describe(fault, step);
            EXPECT_TRUE(Logged("ScreenShot: D3DXSaveSurfaceToFile() fails saving to file Screen0001.jpg\n"))
                << what << m_debugOutput;
            EXPECT_FALSE(vesktest::FileExists(dir.Join("Screen0001.jpg"))) << what;
        }
    }
}

TEST_F(ScreenShotTest, FailuresAreLoggedTheRequestIsDroppedAndTheFrameStillPresented)
{
    // Injected without a count, this failure is used up by one call; the second half of the test
    // relies on GetBackBuffer() working again.
    m_d3d->InjectResult("GetBackBuffer", D3DERR_INVALIDCALL);
    ScreenShotRequested = 1;
    ScreenShot(0);
    EXPECT_TRUE(Logged("ScreenShot: GetBackBuffer() call failed!\n    ")) << m_debugOutput;
    EXPECT_TRUE(Logged("vrddxcore(14703)")) << m_debugOutput;
    EXPECT_EQ(ScreenShotRequested, 0);
    EXPECT_EQ(m_recording->presentCount, 1);

    // The back buffer cannot be read: nothing is saved.
    m_d3d->InjectResult("LockRect", D3DERR_INVALIDCALL, RecordingDirect3D::kForever);
    // LockRect and GetRenderTargetData both keep failing, so neither a retry nor the other way of
    // reading the surface can succeed.
    m_d3d->InjectResult("GetRenderTargetData", D3DERR_INVALIDCALL, RecordingDirect3D::kForever);
    ScreenShotRequested = 1;
    ScreenShot(0);
    EXPECT_TRUE(Logged("ScreenShot: D3DXSaveSurfaceToFile() fails saving to file Screen0001.jpg\n"))
        << m_debugOutput;
    EXPECT_EQ(ScreenShotRequested, 0);
    // The records are not cleared between the two halves, so this counts one present from each.
    EXPECT_EQ(m_recording->presentCount, 2);
    // The back buffer reference taken for the save is given back.
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
}

} // namespace
