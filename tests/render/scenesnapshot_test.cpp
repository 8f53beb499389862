// The scene snapshot: its file names, its size in wide and tall viewports, a render through the "camera"
// object into a file of that size, and a clean refusal without one.
#include "render/scenesnapshot.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "d3drender_fixture.h"
#include "render/d3drender.h"
#include "render/engineservices.h"
#include "render/immrender.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace
{

class SceneSnapshotTest : public vesktest::D3DRenderFixture
{
protected:
    static std::vector<uint8_t> ReadAll(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

TEST_F(SceneSnapshotTest, NamesAreNumberedWhenNoneIsGivenAndGetTheExtensionOnce)
{
    char name[300];
    SceneSnapshotFileName(nullptr, name, sizeof(name));
    EXPECT_STREQ(name, "snap1.tga");
    SceneSnapshotFileName("NULL", name, sizeof(name));
    EXPECT_STREQ(name, "snap2.tga");
    const struct
    {
        const char* given;
        const char* written;
    } cases[] = {{"shot", "shot.tga"}, {"a.TGA", "a.TGA"}, {"tga", "tga.tga"}, {"pic.tgax", "pic.tgax.tga"}};
    for (const auto& c : cases)
    {
        SceneSnapshotFileName(c.given, name, sizeof(name));
        EXPECT_STREQ(name, c.written) << c.given;
    }
}

TEST_F(SceneSnapshotTest, TheSizeFollowsTheViewportsLongerSide)
{
    const struct
    {
        int viewportWidth, viewportHeight, square, width, height;
    } cases[] = {
        {1024, 768, 0, 512, 384},
        {1024, 768, 1, 512, 512},
        {1022, 768, 0, 512, 384}, // the width is taken rounded up to 1024
        {600, 800, 0, 384, 512},  // not wider than tall: scaled by the height
        {800, 800, 0, 512, 512},
    };
    for (const auto& c : cases)
    {
        int width = 0, height = 0;
        SceneSnapshotSize(c.viewportWidth, c.viewportHeight, 512, c.square, &width, &height);
        EXPECT_EQ(width, c.width) << c.viewportWidth << "x" << c.viewportHeight;
        EXPECT_EQ(height, c.height) << c.viewportWidth << "x" << c.viewportHeight;
    }
}

TEST_F(SceneSnapshotTest, WithoutACameraNothingIsDrawnOrWritten)
{
    std::unique_ptr<Scene> scene(CreateScene("mainscene"));
    m_recording->ClearRecords();
    EXPECT_FALSE(SaveSceneSnapshot("nocamera", 512, 1));
    EXPECT_TRUE(ReadAll(m_dir.Join("nocamera.tga")).empty());
    EXPECT_EQ(m_recording->CountCalls("SetRenderTarget"), 0u);
    EXPECT_EQ(m_recording->CountCalls("Clear"), 0u);
}

TEST_F(SceneSnapshotTest, TheCameraRendersTheSceneIntoAPictureOfTheSnapshotSize)
{
    ASSERT_TRUE(D3DRender::CreateMatrixStacks());
    ImmRender::CreateStreams();
    D3DRender::SetViewport(0, 0, 640, 480);
    std::unique_ptr<Scene> scene(CreateScene("mainscene"));
    scene->SetFogColour(Vector{0.0f, 0.5f, 1.0f});
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetScene(scene.get(), 1);
    g_bFrameBufferEffectsOn = 1;
    // What the scene's first frame makes stays with the scene; only the snapshot's own objects go.
    camera->Render();
    const size_t liveBefore =
        m_recording->LiveResourceCount(D3DPOOL_DEFAULT) + m_recording->LiveResourceCount(D3DPOOL_SYSTEMMEM);
    m_recording->ClearRecords();

    ASSERT_TRUE(SaveSceneSnapshot("shot", 512, 0));
    const std::vector<uint8_t> file = ReadAll(m_dir.Join("shot.tga"));
    ASSERT_EQ(file.size(), 18u + 512u * 384u * 4u);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(file[12] | file[13] << 8, 512);
    EXPECT_EQ(file[14] | file[15] << 8, 384);
    EXPECT_EQ(file[16], 32);
    EXPECT_EQ(file[18 + 3], 255) << "every pixel is opaque";
    EXPECT_EQ(g_bFrameBufferEffectsOn, 1) << "the effects switch is back";
    // The snapshot target was cleared to the fog colour, and the old target is current again.
    bool foggedClear = false;
    for (const auto& clear : m_recording->clears)
        foggedClear = foggedClear || clear.color == D3DCOLOR_ARGB(255, 0, 127, 255);
    EXPECT_TRUE(foggedClear);
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_DEFAULT) + m_recording->LiveResourceCount(D3DPOOL_SYSTEMMEM),
              liveBefore)
        << "the snapshot's surfaces are released";
}

} // namespace
