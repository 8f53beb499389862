// The game's resource callbacks for the engine: opening by extension, shared model holders, the texture
// rasters with their source priority, and room resource images.
#include "app/gamehostcallbacks.h"
#include "support/testpaths.h"

#include "base/qorres_fixture.h"
#include "base/restga.h"
#include "base/restxb.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace
{

// Drives the callback table from MakeGameHostCallbacks against a resource manager over a scratch
// folder. Tests write small files there, register the folder, then open, measure and release
// resources through function pointers, as an engine would. Every block or raster handed out must
// be given back with the values its load returned. A shared count of open holders shows whether
// that balance is kept, and it must be zero when a test ends. The last test goes further and
// installs the table globally, so that a scene loads its rooms through it.
class GameHostCallbacksTest : public restest::ResManTest
{
protected:
    // The loose folder is listed when it is added, so tests add it after writing their files.
    void ServeOverride() { ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1); }
    void TearDown() override
    {
        // Checked before the base teardown, while the resource manager the tests used is still in
        // place. A test that forgets one close or release fails here even if its own checks
        // passed.
        EXPECT_EQ(GetOpenHostResourceCount(), 0);
        ResManTest::TearDown();
    }

    // Copies by range rather than from a C string, so zero bytes inside a built texture do not cut
    // it short.
    static std::string Text(const vesktest::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

    HostCallbacks m_host = MakeGameHostCallbacks();
};

TEST_F(GameHostCallbacksTest, ExtensionsOpenWithOrWithoutTheDotAndUnknownOnesGiveNull)
{
    Put("override/chair.mdl", "model bytes");
    ServeOverride();
    // With and without the dot, and in upper, lower and mixed case, the extension must map to the
    // same type, 2002. The size 11 is the length of "model bytes", with no terminator counted.
    for (const char* extension : {".mdl", "MDL", "Mdl"})
    {
        int32_t size = 0;
        uint16_t type = 0;
        const uint8_t* data = m_host.openResource("chair", extension, &size, &type);
        ASSERT_NE(data, nullptr) << extension;
        EXPECT_EQ(size, 11);
        EXPECT_EQ(type, 2002);
        m_host.closeResource(data, size, type);
    }
    int32_t size = 0;
    uint16_t type = 0;
    EXPECT_EQ(m_host.openResource("chair", "xyz", &size, &type), nullptr);
    EXPECT_EQ(m_host.openResource("chair", "2da", &size, &type), nullptr); // not an engine kind
    EXPECT_EQ(m_host.openResource("", "mdl", &size, &type), nullptr);
    // The resource exists here, so the null result comes from the missing size pointer alone.
    // Nothing was opened, so there is nothing to close.
    EXPECT_EQ(m_host.openResource("chair", "mdl", nullptr, &type), nullptr);
}

TEST_F(GameHostCallbacksTest, ADataBlockOpensThroughItsOwnHolderWhichItsCloseDestroys)
{
    Put("override/table.pvd", "block");
    ServeOverride();
    int32_t size = 0;
    uint16_t type = 0;
    const uint8_t* data = m_host.openResource("table", "pvd", &size, &type);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size_t(size)), "block");
    EXPECT_EQ(type, 11);
    EXPECT_EQ(GetOpenHostResourceCount(), 1);
    m_host.closeResource(data, size, type);
    EXPECT_EQ(GetOpenHostResourceCount(), 0) << "the close found the holder through the stamp";
    // A failed open must not leave a holder behind, because the caller gets no pointer with which
    // to close it.
    EXPECT_EQ(m_host.openResource("nothing", "pvd", &size, &type), nullptr);
    EXPECT_EQ(GetOpenHostResourceCount(), 0);
}

TEST_F(GameHostCallbacksTest, AModelOpenedTwiceLivesUntilItsSecondClose)
{
    Put("override/chair.mdl", "model bytes");
    ServeOverride();
    int32_t size = 0;
    uint16_t type = 0;
    const uint8_t* first = m_host.openResource("chair", "mdl", &size, &type);
    // The different case still names the same resource, so the second open returns the first
    // pointer and adds a claim instead of loading a copy. Two opens therefore need two closes.
    const uint8_t* second = m_host.openResource("CHAIR", "mdl", &size, &type);
    ASSERT_EQ(first, second);
    m_host.closeResource(first, size, type);
    // Still readable after the first close.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), size_t(size)), "model bytes");
    m_host.closeResource(second, size, type);
    EXPECT_EQ(GetOpenHostResourceCount(), 0);
    m_host.closeResource(second, size, type); // a third close finds nothing to give back
}

TEST_F(GameHostCallbacksTest, TgaRastersOf16BitsAreRefused)
{
    vesktest::TgaImage image;
    image.width = 2;
    image.height = 2;
    image.depth = 16;
    // 2 x 2 pixels at 2 bytes each take 8 bytes; the 24-bit image below needs 2 x 2 x 3 = 12, the
    // size later passed to releaseRaster.
    image.pixels.assign(8, 0x11);
    Put("override/sixteen.tga", vesktest::BuildTga(image));
    image.depth = 24;
    image.pixels.assign(12, 0x22);
    Put("override/deep.tga", vesktest::BuildTga(image));
    ServeOverride();

    int32_t width = 0, height = 0, bytesPerPixel = 0;
    EXPECT_EQ(m_host.loadTgaRaster("sixteen", &width, &height, &bytesPerPixel), nullptr);
    uint8_t* pixels = m_host.loadTgaRaster("deep", &width, &height, &bytesPerPixel);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(bytesPerPixel, 3);
    EXPECT_EQ(pixels[0], 0x22);
    // Released as the wrong kind, nothing is given back; as the right kind, it is.
    m_host.releaseRaster(pixels, 12, 0, true);
    EXPECT_EQ(GetOpenHostResourceCount(), 1);
    EXPECT_EQ(pixels[0], 0x22) << "the pixels stay the engine's";
    // The last argument selects the kind: false for a raster from loadTgaRaster, true for one from
    // loadTxbRaster. It must match the loader, or the holder stays open.
    m_host.releaseRaster(pixels, 12, 0, false);
    EXPECT_EQ(GetOpenHostResourceCount(), 0);
}

TEST_F(GameHostCallbacksTest, ALooseTgaBeatsABinaryTextureFromTheKeyFile)
{
    vesktest::TxbImage txb;
    txb.width = 4;
    txb.height = 4;
    txb.formatFlags = 0x2;
    txb.pixels.assign(8, 0x33);
    txb.trailing = {'t', 'x', 'i'};
    // Both textures have the same content. Only "wall" later gets a loose TGA, so "floor" shows
    // that the binary texture loads when nothing outranks it.
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin",
                              {{"data\\tex.bif",
                                {{"wall", RESTYPE_TXB, Text(vesktest::BuildTxb(txb))},
                                 {"floor", RESTYPE_TXB, Text(vesktest::BuildTxb(txb))}}}});
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    vesktest::TgaImage tga;
    tga.width = tga.height = 1;
    tga.pixels.assign(3, 0x44);
    Put("override/wall.tga", vesktest::BuildTga(tga));
    ServeOverride();

    int32_t width = 0, height = 0, compressed = 0, plain = 0, trailing = 0, frames = 0;
    int8_t format = 0, mips = 0;
    float alpha = 0, mean = 0;
    // Null although the key file does hold a binary "wall": the loose TGA has the higher priority,
    // so the binary loader declines.
    EXPECT_EQ(m_host.loadTxbRaster("wall", &width, &height, &format, &compressed, &plain, &trailing, &frames,
                                   &alpha, &mean, &mips),
              nullptr);
    uint8_t* pixels = m_host.loadTxbRaster("floor", &width, &height, &format, &compressed, &plain, &trailing,
                                           &frames, &alpha, &mean, &mips);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(format, 3);
    EXPECT_EQ(trailing, 3);

    // The texture information of a binary texture is its trailing data, with the size complemented.
    int32_t size = 0;
    uint16_t type = 0;
    const uint8_t* txi = m_host.openResource("floor", "txi", &size, &type);
    ASSERT_NE(txi, nullptr);
    // The complement makes the size negative, ~3 = -4, which tells this case from an ordinary
    // block. Applying ~ again gives back the 3 bytes of "txi".
    EXPECT_EQ(size, ~3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(txi), 3), "txi");
    // The complemented size goes back unchanged. The text block and the raster are separate claims
    // on "floor", so each needs its own release.
    m_host.closeResource(txi, size, type);
    m_host.releaseRaster(pixels, plain, trailing, true);
}

TEST_F(GameHostCallbacksTest, TextureInfoIsReadWithoutKeepingTheTexture)
{
    vesktest::TgaImage tga;
    tga.width = 3;
    tga.height = 2;
    tga.depth = 32;
    // 3 x 2 pixels at 4 bytes each, hence 24 bytes and the 4 bytes per pixel expected below.
    tga.pixels.assign(24, 0x55);
    Put("override/banner.tga", vesktest::BuildTga(tga));
    vesktest::TxbImage txb;
    txb.width = 8;
    txb.height = 4;
    txb.formatFlags = 0x2;
    txb.pixels.assign(16, 0x66);
    txb.trailing = {'a', 'b'};
    Put("override/cloth.txb", vesktest::BuildTxb(txb));
    ServeOverride();

    int32_t width = 0, height = 0, bytesPerPixel = 0;
    EXPECT_EQ(m_host.getTgaInfo("banner", &width, &height, &bytesPerPixel), 1);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(bytesPerPixel, 4);
    EXPECT_EQ(m_host.getTgaInfo("missing", &width, &height, &bytesPerPixel), 0);
    EXPECT_EQ(m_host.getTgaInfo("a_name_of_17_char", &width, &height, &bytesPerPixel), 0);

    int32_t compressed = 0, plain = 0, trailing = 0, frames = 0;
    int8_t format = 0, mips = 0;
    float alpha = 0, mean = 0;
    EXPECT_EQ(m_host.getTxbInfo("cloth", &width, &height, &format, &compressed, &plain, &trailing, &frames,
                                &alpha, &mean, &mips),
              1);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(trailing, 2);
    // Nothing stays demanded or held: both can be read again and neither counts as open.
    for (const auto& [name, type] : {std::pair{"banner", RESTYPE_TGA}, std::pair{"cloth", RESTYPE_TXB}})
    {
        // Either outcome is fine: no resource object at all, or one whose demand count has
        // returned to zero.
        CRes* res = m_pResMan->GetResObject(CResRef(name), type);
        EXPECT_TRUE(res == nullptr || res->GetDemands() == 0) << name;
    }
    EXPECT_EQ(GetOpenHostResourceCount(), 0);
    EXPECT_STREQ(m_host.getDataPath(), m_pResMan->GetDataPath().CStr());
    EXPECT_EQ(m_host.isResourceImageLoaded("../x"), 0);
    EXPECT_EQ(m_host.getResourceImageSize("missing-a"), 0u);
}

TEST_F(GameHostCallbacksTest, ResourceImageNamesStayInTheDataFolder)
{
    EXPECT_EQ(m_host.addResourceImage("..\\secret", 0), 0);
    EXPECT_EQ(m_host.addResourceImage("a/b", 0), 0);
    EXPECT_EQ(m_host.getResourceImageState("../x"), 0);
    // A plain name with no image behind it gives the same 0 as a refused path, so the result does
    // not tell the two apart.
    EXPECT_EQ(m_host.addResourceImage("missing-a", 0), 0);
}

// The sample area's room image, as the data builder made it, read by a scene through these callbacks.
TEST_F(GameHostCallbacksTest, TheSampleMarshImageLaysOutItsRoomsWithTheirVisibility)
{
    // The folder must exist first, since copy_file does not create parent directories.
    vesktest::MakeDirs(m_dir.Join("Data/ar_duskmarsh"));
    std::filesystem::copy_file(vesktest::GameDataDir() + "/Data/ar_duskmarsh/duskmarsh-a.rim",
                               m_dir.Join("Data/ar_duskmarsh/duskmarsh-a.rim"));
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\ar_duskmarsh\\duskmarsh-a", 0, 1), 1);
    // The scene takes no callback table as an argument, so the table has to be installed before
    // LoadLayout reads anything.
    InstallHostCallbacks(m_host);
    {
        // The inner block destroys the scene while the callbacks are still installed, so whatever
        // it gives back can go through them.
        std::unique_ptr<Scene> scene(CreateScene("scene"));
        // The five rooms are dm_shore, dm_reeds, dm_pool and the walk-mesh rooms dm_shore_ and
        // dm_reeds_.
        ASSERT_EQ(scene->LoadLayout("duskmarsh"), 5);
        const SceneRoom* shore = scene->FindRoom("dm_shore");
        ASSERT_NE(shore, nullptr);
        // The shore sees itself and the reeds; the walk-mesh rooms are in no visibility list.
        EXPECT_EQ(shore->visibleRooms.count, 2);
        // Find returns an index, or -1 when the room is not in the list.
        EXPECT_NE(shore->visibleRooms.Find(scene->FindRoom("dm_reeds")), -1);
        EXPECT_EQ(shore->visibleRooms.Find(scene->FindRoom("dm_shore_")), -1);
        ASSERT_NE(scene->FindRoom("dm_reeds_"), nullptr);
        EXPECT_EQ(scene->FindRoom("dm_reeds_")->visibleRooms.count, 0);
        // The pool is seen from the reeds only.
        EXPECT_EQ(shore->visibleRooms.Find(scene->FindRoom("dm_pool")), -1);
        // Each room has its own list, so this entry in the reeds' list does not put the pool in
        // the shore's.
        EXPECT_NE(scene->FindRoom("dm_reeds")->visibleRooms.Find(scene->FindRoom("dm_pool")), -1);
    }
    // The installed table outlives the fixture, so an empty one replaces it before the next test
    // runs.
    InstallHostCallbacks(HostCallbacks{});
}

} // namespace
