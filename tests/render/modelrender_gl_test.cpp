// The sample chair drawn on the OpenGL device through its mesh render path, lit by a light of the sample
// lamp's colour and reach: the chair covers the middle of the picture where the camera and the gob's
// transform put it, and a light in front of it lights it more than the same light behind it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/modelmaterials.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "platform/d3d9/backends.h"
#include "platform/win32/files.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/material.h"
#include "render/rendermodelmaterials.h"
#include "render/skinrender.h"
#include "render/textureregistry.h"
#include "render/tgafile.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/hostcallbacks.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "support/presentparams.h"
#include "support/testenv.h"
#include "support/testpaths.h"

namespace
{
using namespace vesktest;

constexpr UINT kSize = 64;

class ModelRenderGLTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        for (const char* name : {"chair01", "hero01"})
        {
            for (const char* ext : {".mdl", ".mdx"})
            {
                std::ifstream in(vesktest::GameDataDir() + "/override/" + name + ext, std::ios::binary);
                if (in)
                    files[std::string(name) + ext].assign(std::istreambuf_iterator<char>(in), {});
            }
        }
        // The sample materials the models name by number.
        for (const char* id : {"1", "4"})
        {
            std::ifstream in(vesktest::GameDataDir() + "/override/" + id + ".mab", std::ios::binary);
            if (in)
                files[std::string(id) + ".mab"].assign(std::istreambuf_iterator<char>(in), {});
        }
        m_gl = CreateGLDirect3D();
        if (!m_gl)
            GTEST_SKIP() << "the OpenGL backend is not available";
        D3DPRESENT_PARAMETERS pp = WindowedPresentParameters(kSize, kSize);
        const HRESULT hr = m_gl->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                              &pp, &m_glDevice);
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no OpenGL 3.3 core context can be made here";
        ASSERT_EQ(hr, D3D_OK);
        D3DRender::g_State.engineDevice = m_glDevice;
        Dx9_State::SetDevice(m_glDevice);
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();

        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        MakeDirs(m_dir.Join("shaderpc"));
        for (const char* name : {"VertexColorVP", "SkinTexVP", "FFDiffuseTex1VP", "FFDiffuseVP", "FFLitVP"})
            WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
        WriteFile(m_dir.Join("shaderpc/ColorOnly.pso"), "ps");
        D3DRender::LoadPixelShaders();
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        InstallRendererModelMaterials();

        scene.reset(CreateScene("chairview"));
        SetCurrentScene(scene.get());
        camera.reset(CreateCamera("camera"));
        // From 3 units in front (-y), looking along +y at the chair's middle.
        camera->SetPosition({0.0f, -3.0f, 0.5f});
        Quaternion look;
        ComputeLookAtOrientation(look, Vector{0.0f, 1.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f});
        camera->SetOrientation(look);
        SetCurrentCamera(camera.get());
        D3DRender::SetViewport(0, 0, kSize, kSize);
        D3DRender::SetPerspective(45.0, 1.0, 0.1, 100.0);
        D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
        D3DRender::SetMatrixMode(2);
        D3DRender::LoadIdentity();
    }

    void TearDown() override
    {
        chair.reset();
        hero.reset();
        SetCurrentCamera(nullptr);
        camera.reset();
        SetCurrentScene(nullptr);
        scene.reset();
        UninstallRendererModelMaterials();
        ReleaseSkinFallbackBuffers();
        if (m_glDevice)
        {
            VertexProgramManager::Get().Release();
            D3DRender::ReleasePixelShaders();
            D3DRender::SetVertexProgramPath(false);
            D3DRender::ClearVertexProgramTable();
        }
        SetModuleFileNameOverride("");
        ResetDeviceCapsCache();
        ModelFixture::TearDown();
        if (m_glDevice)
        {
            EXPECT_EQ(m_glDevice->Release(), 0u);
        }
        SafeRelease(m_gl);
    }

    // The chair as a gob, its mesh drawn by the vertex-colour light-mapped path without a texture.
    void MakeChair()
    {
        ASSERT_FALSE(files["chair01.mdl"].empty()) << "the install folder has no sample models";
        chair.reset(CreateModelGob("chair01", nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(chair, nullptr);
        MeshPart* part = chair->FindPart("chair_mesh")->AsMeshPart();
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = 8;
        part->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
    }

    std::vector<uint32_t> Draw(const Vector& lightPosition) { return Draw(chair.get(), lightPosition); }

    // Without the scene the gob draws as it does where no scene is current (a skin takes the fallback).
    std::vector<uint32_t> Draw(Gob* gob, const Vector& lightPosition, bool withScene = true)
    {
        // The sample lamp's light: warm white, reach 8.
        SceneLight light;
        light.position = lightPosition;
        light.colour = {1.0f, 0.9f, 0.7f};
        light.radius = 8.0f;
        SceneLight* lights[] = {&light};
        scene->GetLightManager().SetSelection(lights, nullptr, 1);
        m_glDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_glDevice->BeginScene();
        VertexProgramManager::Get().ForgetCurrentProgram();
        if (!withScene)
            SetCurrentScene(nullptr);
        gob->Render();
        // The scene's cloth pass draws cloth (here held at rest: no scene steps it) after the gob.
        EngineArray<ClothPart*> cloth;
        for (ClothPart* part : gob->m_apClothParts)
            cloth.Append(part);
        RenderCloth(cloth, nullptr, 0.0f);
        SetCurrentScene(scene.get());
        m_glDevice->EndScene();
        std::vector<uint32_t> pixels = ReadBack();
        scene->GetLightManager().RemoveLight(&light);
        return pixels;
    }

    std::vector<uint32_t> ReadBack()
    {
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* copy = nullptr;
        std::vector<uint32_t> pixels(kSize * kSize);
        EXPECT_EQ(m_glDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        EXPECT_EQ(m_glDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                          &copy, nullptr),
                  D3D_OK);
        if (backBuffer && copy && m_glDevice->GetRenderTargetData(backBuffer, copy) == D3D_OK)
        {
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT y = 0; y < kSize; ++y)
                std::memcpy(&pixels[y * kSize], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                            kSize * 4);
            copy->UnlockRect();
        }
        SafeRelease(copy);
        SafeRelease(backBuffer);
        return pixels;
    }

    // A picture against its reference image (tests/render/reference/<name>.tga, 24 bits, written from a run
    // whose pictures met every rule of these tests): every channel of every pixel within 8, apart from at
    // most 1% of the pixels, the edges a rasteriser may place a pixel off. With VESK_WRITE_REFERENCES set the
    // picture replaces the reference instead.
    static void ExpectMatchesReference(const std::vector<uint32_t>& pixels, const char* name)
    {
        const std::string path = std::string(VESK_REFERENCE_DIR) + "/" + name + ".tga";
        if (std::getenv("VESK_WRITE_REFERENCES"))
        {
            std::vector<uint8_t> rgb(size_t(kSize) * kSize * 3);
            for (size_t i = 0; i < pixels.size(); ++i)
            {
                rgb[i * 3 + 0] = uint8_t(pixels[i] >> 16);
                rgb[i * 3 + 1] = uint8_t(pixels[i] >> 8);
                rgb[i * 3 + 2] = uint8_t(pixels[i]);
            }
            ASSERT_TRUE(WriteTgaFile(path.c_str(), int32_t(kSize), int32_t(kSize), 3, rgb.data())) << path;
            return;
        }
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        constexpr size_t kHeader = 18;
        ASSERT_EQ(file.size(), kHeader + size_t(kSize) * kSize * 3) << path;
        ASSERT_EQ(file[12] | (file[13] << 8), int(kSize));
        ASSERT_EQ(file[14] | (file[15] << 8), int(kSize));
        ASSERT_EQ(file[16], 24);
        int odd = 0;
        int worst = 0;
        for (UINT y = 0; y < kSize; ++y)
        {
            for (UINT x = 0; x < kSize; ++x)
            {
                // Rows are stored bottom first, each pixel blue, green, red.
                const uint8_t* ref = &file[kHeader + (size_t(kSize - 1 - y) * kSize + x) * 3];
                const uint32_t p = pixels[size_t(y) * kSize + x];
                const int d =
                    std::max({std::abs(int(p & 0xFF) - ref[0]), std::abs(int((p >> 8) & 0xFF) - ref[1]),
                              std::abs(int((p >> 16) & 0xFF) - ref[2])});
                worst = std::max(worst, d);
                odd += d > 8 ? 1 : 0;
            }
        }
        EXPECT_LE(odd, int(kSize * kSize / 100))
            << name << ": pixels off by more than 8, the worst by " << worst;
    }

    static int Brightness(uint32_t pixel)
    {
        return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
    }

    // Columns holding any lit pixel, as [first, last]; {-1, -1} for an empty picture.
    static std::pair<int, int> CoveredColumns(const std::vector<uint32_t>& pixels)
    {
        int first = -1;
        int last = -1;
        for (UINT x = 0; x < kSize; ++x)
        {
            for (UINT y = 0; y < kSize; ++y)
            {
                if (Brightness(pixels[y * kSize + x]) > 0)
                {
                    first = first < 0 ? int(x) : first;
                    last = int(x);
                    break;
                }
            }
        }
        return {first, last};
    }

    IDirect3D9* m_gl = nullptr;
    IDirect3DDevice9* m_glDevice = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<Gob> chair;
    std::unique_ptr<Gob> hero;
};

TEST_F(ModelRenderGLTest, TheSampleChairIsLitByTheLampWhereItsTransformPutsIt)
{
    MakeChair();
    const std::vector<uint32_t> front = Draw(Vector{0.0f, -2.0f, 1.5f});
    // The seat's front edge is in the middle of the picture, the corners are background.
    const uint32_t middle = front[(kSize / 2) * kSize + kSize / 2];
    EXPECT_GT(Brightness(middle), 60) << std::hex << middle;
    EXPECT_EQ(front[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(front[kSize * kSize - 1] & 0xFFFFFF, 0u);
    // Brown: more red than green, more green than blue (the vertex colour A0703C under a warm light).
    EXPECT_GT((middle >> 16) & 0xFF, (middle >> 8) & 0xFF);
    EXPECT_GT((middle >> 8) & 0xFF, middle & 0xFF);
    ExpectMatchesReference(front, "chair01_lit_from_the_front");

    // The same light behind the chair leaves the faces the camera sees darker.
    const std::vector<uint32_t> back = Draw(Vector{0.0f, 2.0f, 1.5f});
    EXPECT_LT(Brightness(back[(kSize / 2) * kSize + kSize / 2]), Brightness(middle));

    // The chair is 0.6 wide around its origin; moved 0.5 to the right (+x) its pixels move right.
    const std::pair<int, int> here = CoveredColumns(front);
    ASSERT_GE(here.first, 0);
    EXPECT_NEAR((here.first + here.second) / 2.0, kSize / 2.0, 2.0);
    chair->SetPosition(0.5f, 0.0f, 0.0f);
    const std::pair<int, int> moved = CoveredColumns(Draw(Vector{0.5f, -2.0f, 1.5f}));
    EXPECT_GT(moved.first, here.first + 4);
    EXPECT_GT(moved.second, here.second + 4);
}

// Columns of a picture row holding a lit pixel, as [first, last]; {-1, -1} for none.
std::pair<int, int> CoveredInRow(const std::vector<uint32_t>& pixels, int row)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < int(kSize); ++x)
    {
        const uint32_t p = pixels[size_t(row) * kSize + size_t(x)];
        if ((p & 0xFFFFFF) != 0)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

// With a scene the skinned programs deform the character on the card; without one the fallback deforms
// its card-packed streams on the processor and draws them through the fixed-function replacement, and on
// a device without vertex programs through the fixed-function pipeline. All put the figure in the same
// place and move the head with its bone.
TEST_F(ModelRenderGLTest, TheSampleCharacterStandsInItsBindPoseAndItsHeadFollowsItsBone)
{
    ASSERT_FALSE(files["hero01.mdl"].empty()) << "the install folder has no sample models";
    // From 4 units behind (models face +y), level with z = 1: 64 pixels span 2 x 4 tan(22.5 deg) = 3.31
    // units, so a point (x, z) lands at column 32 + x / 3.31 x 64 and row 32 - (z - 1) / 3.31 x 64.
    camera->SetPosition({0.0f, -4.0f, 1.0f});
    D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
    auto rowOf = [](float z) { return int(32.0f - (z - 1.0f) / 3.3137f * 64.0f); };
    const float pixelsPerUnit = 64.0f / 3.3137f;

    // Without a scene, or on a device without vertex programs, the processor fallback deforms the skin; the
    // latter draws it through the fixed-function pipeline.
    struct Case
    {
        const char* name;
        bool withScene;
        bool programs;
    };
    for (const Case& c : {Case{"skinned programs", true, true}, Case{"processor fallback", false, true},
                          Case{"fixed-function fallback", true, false}})
    {
        SCOPED_TRACE(c.name);
        const bool withScene = c.withScene;
        const uint32_t savedMask = D3DRender::g_State.capsMask;
        if (!c.programs)
            D3DRender::g_State.capsMask &= ~(D3DRender::kCapsVertexShader11 | (1u << 21));
        ResetDeviceCapsCache();
        ASSERT_EQ(SupportsProgramMaskA() != 0, c.programs);
        struct RestoreCaps
        {
            uint32_t mask;
            ~RestoreCaps()
            {
                D3DRender::g_State.capsMask = mask;
                ResetDeviceCapsCache();
            }
        } restore{savedMask};
        hero.reset(CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(hero->FindPart("hero_skin")->AsSkinPart(), nullptr);
        const std::vector<uint32_t> bind = Draw(hero.get(), Vector{0.0f, -3.0f, 1.5f}, withScene);
        // Feet at z = 0 and the top of the head at 1.85: the figure's rows, nothing above or below.
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < int(kSize); ++y)
        {
            if (CoveredInRow(bind, y).first >= 0)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        EXPECT_NEAR(top, rowOf(1.85f), 2);
        EXPECT_NEAR(bottom, rowOf(0.0f), 2);
        // The torso (0.44 wide) is wider than the head (0.24), both centred.
        const std::pair<int, int> torso = CoveredInRow(bind, rowOf(1.3f));
        const std::pair<int, int> head = CoveredInRow(bind, rowOf(1.75f));
        EXPECT_NEAR(torso.second - torso.first + 1, 0.44f * pixelsPerUnit, 2.0f);
        EXPECT_NEAR(head.second - head.first + 1, 0.24f * pixelsPerUnit, 2.0f);
        EXPECT_NEAR((head.first + head.second) / 2.0, 31.5, 1.5);
        // The legs in the material's blue, or in the vertices' own blue: more blue than red.
        const uint32_t leg = bind[size_t(rowOf(0.5f)) * kSize + 34];
        EXPECT_GT(leg & 0xFF, (leg >> 16) & 0xFF) << std::hex << leg;
        if (c.withScene && c.programs)
        {
            // The red cape hangs on the back, over the chest.
            const uint32_t back = bind[size_t(rowOf(1.3f)) * kSize + 32];
            EXPECT_GT((back >> 16) & 0xFF, back & 0xFF) << std::hex << back;
            ExpectMatchesReference(bind, "hero01_bind_pose");
        }

        // The head bone moved half a unit to the right takes the head's vertices with it, and only them.
        hero->FindPart("head")->m_vPosition.x += 0.5f;
        const std::vector<uint32_t> moved = Draw(hero.get(), Vector{0.0f, -3.0f, 1.5f}, withScene);
        const std::pair<int, int> headMoved = CoveredInRow(moved, rowOf(1.75f));
        EXPECT_NEAR((headMoved.first + headMoved.second) / 2.0 - (head.first + head.second) / 2.0,
                    0.5f * pixelsPerUnit, 1.5f);
        EXPECT_EQ(CoveredInRow(moved, rowOf(1.3f)), torso);
    }
}

TEST_F(ModelRenderGLTest, AMeshWithoutNormalsShowsItsVertexColourThroughTheFixedFunctionReplacement)
{
    // A room piece as the sample rooms make them: position, one texture set and a colour, no normals and
    // no material. Its packed colour lives in stream 3, not after the position as the replacement
    // program's own declaration has it.
    MdlNode wall = Node(kMdlMesh, "wall");
    wall.mesh.vertexFormat = kMdlPosition | kMdlTex0 | kMdlColour;
    const float corners[4][2] = {{-1.0f, -0.5f}, {1.0f, -0.5f}, {1.0f, 1.5f}, {-1.0f, 1.5f}};
    for (const auto& c : corners)
    {
        MdlVertex v;
        v.position = {c[0], 0.0f, c[1]};
        v.uv[0] = {c[0], c[1]};
        v.colour = 0xFF30C050; // ARGB
        wall.mesh.vertices.push_back(v);
    }
    wall.mesh.faces = {{{0, 1, 2}, 0}, {{0, 2, 3}, 0}};
    wall.mesh.indices = {0, 1, 2, 0, 2, 3};
    Add(SimpleModel("wallpiece", {wall}));
    std::unique_ptr<Gob> piece(CreateModelGob("wallpiece", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(piece, nullptr);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const std::vector<uint32_t> pixels = Draw(piece.get(), Vector{0.0f, -2.0f, 1.5f});
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // The same colour everywhere the wall covers, the middle and a corner of the picture alike.
    for (const size_t at : {size_t(kSize / 2) * kSize + kSize / 2, size_t(kSize / 4) * kSize + kSize / 4})
    {
        const uint32_t p = pixels[at];
        EXPECT_NEAR(int((p >> 16) & 0xFF), 0x30, 3) << std::hex << p;
        EXPECT_NEAR(int((p >> 8) & 0xFF), 0xC0, 3) << std::hex << p;
        EXPECT_NEAR(int(p & 0xFF), 0x50, 3) << std::hex << p;
    }
}

// Grass on a lightmapped walk mesh stands where the camera looks, in the blade image lit by the ground's
// light map; the same ground without its light map draws no grass.
TEST_F(ModelRenderGLTest, GrassOnALightmappedWalkMeshStandsWhereTheCameraLooks)
{
    HostCallbacks host = GetHostCallbacks();
    // Blade images solid green, the light map white.
    host.loadTgaRaster = [](const char* name, int32_t* w, int32_t* h, int32_t* bytes) -> uint8_t*
    {
        const bool blade = crt::stricmp(name, "gr_test") == 0;
        if (!blade && crt::stricmp(name, "lm_test") != 0)
            return nullptr;
        *w = 8;
        *h = 8;
        *bytes = 4;
        auto* texels = static_cast<uint8_t*>(std::malloc(256));
        for (int i = 0; i < 64; ++i)
        {
            texels[4 * i] = blade ? 40 : 255;
            texels[4 * i + 1] = blade ? 200 : 255;
            texels[4 * i + 2] = blade ? 40 : 255;
            texels[4 * i + 3] = 255;
        }
        return texels;
    };
    host.releaseRaster = [](uint8_t* texels, int32_t, int32_t, bool) { std::free(texels); };
    InstallHostCallbacks(host);
    for (const char* program : {"LightmapGrassVP"})
        WriteFile(m_dir.Join(std::string("shaderpc/") + program + ".vso"), "vs");
    WriteFile(m_dir.Join("shaderpc/LightMap.pso"), "ps");
    D3DRender::LoadPixelShaders();
    VertexProgramManager::Get().Release();
    VertexProgramManager::Get().Initialize();
    GrassRecord kind;
    std::strcpy(kind.textureName, "gr_test");
    kind.density = 8.0f;
    kind.size = 0.5f;
    kind.nearDistanceSq = 100.0f;
    kind.farDistanceSq = 400.0f;
    SetupGrass(0, kind);

    // A 2 x 2 walk mesh on the ground from 3 to 5 units in front of the camera (whose eye is 0.5 up).
    for (const bool lightmapped : {true, false})
    {
        SCOPED_TRACE(lightmapped ? "lightmapped" : "without light map");
        AabbMeshNode node;
        if (lightmapped)
            node.m_nRenderFlags = uint16_t(node.m_nRenderFlags | kMeshLightmapped);
        std::strcpy(node.m_szTexture1, "lm_test");
        node.m_avWalkVertices = {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}, {-1, 2, 0}};
        node.m_aWalkUVs.assign(4, {0.5f, 0.5f});
        node.m_aFaces.resize(2);
        node.m_aFaces[0].m_anVertex[0] = 0, node.m_aFaces[0].m_anVertex[1] = 1,
        node.m_aFaces[0].m_anVertex[2] = 2;
        node.m_aFaces[1].m_anVertex[0] = 0, node.m_aFaces[1].m_anVertex[1] = 2,
        node.m_aFaces[1].m_anVertex[2] = 3;
        AabbPart ground(&node);
        GrassObject grass(&ground, ground.IsLightmapped());
        for (int i = 0; i < ground.GetGroundFaceCount(); ++i)
        {
            GrassFaceRef face;
            Vector world[3];
            ASSERT_TRUE(ground.GetGroundFace(i, face, world));
            grass.AddFace(face, world[0], world[1], world[2]);
        }
        grass.Finalise();
        grass.SetDistanceSq(16.0f);
        ProcessPendingTextures();
        grass.Prepare();
        ASSERT_GT(grass.GetBladeTotal(), 20);
        EngineArray<GrassObject*> list;
        list.Append(&grass);

        m_glDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_glDevice->BeginScene();
        VertexProgramManager::Get().ForgetCurrentProgram();
        RenderGrass(list, scene.get());
        m_glDevice->EndScene();
        const std::vector<uint32_t> pixels = ReadBack();
        // The blades (up to 0.6 high, 0.5 wide) stand between the ground's near edge (row 45) and a little
        // above the eye's height (row 32), inside the columns the ground spans; nothing is drawn elsewhere.
        int green = 0;
        int elsewhere = 0;
        for (UINT y = 0; y < kSize; ++y)
            for (UINT x = 0; x < kSize; ++x)
            {
                const uint32_t p = pixels[y * kSize + x];
                if ((p & 0xFFFFFF) == 0)
                    continue;
                const bool bladeColour = ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) < 100;
                if (bladeColour && y >= 26 && y <= 48 && x >= 4 && x <= 60)
                    ++green;
                else
                    ++elsewhere;
            }
        if (lightmapped)
            EXPECT_GT(green, 60);
        else
            EXPECT_EQ(green, 0);
        EXPECT_EQ(elsewhere, 0);
    }
    ClearGrassTypes();
}

// The sample character's skin is drawn by the skinned light-mapped path in its vertex colours: a tint of its
// parts scales each channel of its lit colour (0.5 leaves a channel, 1.0 doubles it), and its alpha blends it
// over what lies behind once, not twice.
TEST_F(ModelRenderGLTest, TheSampleCharactersTintScalesItsColourAndItsAlphaBlendsItOnce)
{
    ASSERT_FALSE(files["hero01.mdl"].empty()) << "the install folder has no sample models";
    camera->SetPosition({0.0f, -4.0f, 1.0f});
    D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
    hero.reset(CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(hero, nullptr);
    // A leg at z = 0.5 (row 41), right of the middle; the background is black.
    auto leg = [&](const std::vector<uint32_t>& pixels)
    {
        const uint32_t p = pixels[size_t(41) * kSize + 34];
        return std::array<int, 3>{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    };
    const Vector lamp{0.0f, -3.0f, 1.5f};
    const std::array<int, 3> plain = leg(Draw(hero.get(), lamp));
    ASSERT_GT(plain[0] + plain[1] + plain[2], 60) << "the leg is lit";

    hero->ApplyTintToParts(1, Vector{1.0f, 0.5f, 0.25f});
    const std::array<int, 3> tinted = leg(Draw(hero.get(), lamp));
    // Doubled red saturates the lit colour (clamped to 1 before the material's diffuse scales it).
    EXPECT_GE(tinted[0], plain[0] * 3 / 2);
    EXPECT_NEAR(tinted[1], plain[1], 3);
    EXPECT_NEAR(tinted[2], plain[2] / 2, 3);

    hero->ApplyTintToParts(1, Vector{0.5f, 0.5f, 0.5f});
    for (const float alpha : {0.5f, 0.25f})
    {
        SCOPED_TRACE(alpha);
        hero->SetModAlpha(alpha);
        const std::array<int, 3> faded = leg(Draw(hero.get(), lamp));
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(faded[c], float(plain[c]) * alpha, 3.0f) << "channel " << c;
    }
}

} // namespace
