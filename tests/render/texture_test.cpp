/*
 * Checks the life of a named texture: GetTexture registers it and reads its information file,
 * ProcessPendingTextures reads the image and makes the device textures, Bind puts one on the
 * stage, and ReleaseTexture gives up a reference. The information has to be written before the
 * request and the image before the processing, so the tests add their files first. Registry,
 * pending list, handle list, deferral switch and holds are shared by the textures, which is why
 * tests release what they made or reset a switch before they end. The later tests follow device
 * textures set aside between a release and the next request of the same name.
 */
#include "render/texture.h"

#include "models/modelmaterials.h"
#include "render/material.h"
#include "render/proceduraltexture.h"
#include "render/rendermodelmaterials.h"
#include "texturefixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using vesktest::TextureFixture;

class TextureTest : public TextureFixture
{
protected:
    // Goes through GetTexture, so every call takes another reference; a test that needs the
    // texture destroyed must release it as often as it asked for it.
    Texture* Get(const char* name) { return GetTexture(name)->AsTexture(); }
};

// Two different names whose registry keys are equal.
std::pair<std::string, std::string> CollidingNames()
{
    // Tries the 26 * 26 * 26 = 17576 three-letter names against a 16-bit key, which has 65536
    // values. A collision is therefore very likely but not certain, so the caller has to check for
    // an empty result.
    std::map<uint16_t, std::string> seen;
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            for (char c = 'a'; c <= 'z'; ++c)
            {
                const std::string name{a, b, c};
                // emplace leaves an existing entry alone, so on a repeated key the iterator points
                // at the earlier name, and the pair comes back in the order the names were tried.
                auto [it, inserted] = seen.emplace(TextureNameHash(name.c_str()), name);
                if (!inserted)
                    return {it->second, name};
            }
    return {};
}

} // namespace

TEST_F(TextureTest, NamesAreSharedWithoutCaseAndCutTo31)
{
    ITexture* first = GetTexture("Rock01");
    ITexture* second = GetTexture("rock01");
    EXPECT_EQ(first, second);
    // Both requests count on the one object: two references, to be given back by two releases
    // below.
    EXPECT_EQ(first->AsTexture()->m_nRefCount, 2);
    EXPECT_EQ(FindTexture("ROCK01"), first);
    EXPECT_EQ(GetRegisteredTextureCount(), 1);

    // 40 characters against a limit of 31. The lookup must cut its argument in the same way as the
    // creation did, or the full name would no longer find the texture it made.
    const std::string longName(40, 'x');
    ITexture* cut = GetTexture(longName.c_str());
    EXPECT_EQ(std::string(cut->GetName()), std::string(31, 'x'));
    EXPECT_EQ(FindTexture(std::string(31, 'x').c_str()), cut);
    EXPECT_EQ(FindTexture(longName.c_str()), cut);

    ReleaseTexture(nullptr);
    // The count goes from 2 to 1 here, so the name still resolves; the second release destroys the
    // texture and takes it out of the registry.
    ReleaseTexture(first);
    EXPECT_EQ(FindTexture("rock01"), first);
    ReleaseTexture(second);
    EXPECT_EQ(FindTexture("rock01"), nullptr);
    // Only the texture with the cut name is still registered, and nothing has been processed yet,
    // so both sides are 1. A destroyed texture left in the pending list would raise the left side,
    // or be used after its end.
    EXPECT_EQ(ProcessPendingTextures(), GetRegisteredTextureCount()) << "the destroyed one left the pending list";
}

TEST_F(TextureTest, NamesWithEqualKeysAreBothFoundInCreationOrder)
{
    const auto [a, b] = CollidingNames();
    // Without a colliding pair the checks below would pass without testing anything.
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(TextureNameHash(a.c_str()), TextureNameHash(b.c_str()));
    ITexture* ta = GetTexture(a.c_str());
    ITexture* tb = GetTexture(b.c_str());
    // An equal key must not be taken for an equal name: the second request makes its own texture,
    // and a lookup has to compare names among entries that share a key.
    EXPECT_NE(ta, tb);
    EXPECT_EQ(FindTexture(a.c_str()), ta);
    EXPECT_EQ(FindTexture(b.c_str()), tb);
    EXPECT_EQ(TextureNameHash(""), 0);
}

TEST_F(TextureTest, CellsOfAnImageAndFrameSelection)
{
    AddRaster("sheet", 128, 128);
    // Two cells across and two down cut the 128 x 128 image into four of 64 x 64. Width and height
    // then report one cell, and there is one handle per cell.
    AddFile("sheet", "txi", "numx 2\nnumy 2\n");
    Texture* sheet = Get("sheet");
    EXPECT_FALSE(sheet->IsProcessed());
    ProcessPendingTextures();
    EXPECT_TRUE(sheet->IsProcessed());
    EXPECT_EQ(sheet->GetWidth(), 64);
    EXPECT_EQ(sheet->GetHeight(), 64);
    ASSERT_NE(sheet->m_pHandles, nullptr);
    EXPECT_EQ(sheet->GetTexels(), nullptr) << "texels live only while device textures are made";

    struct Case
    {
        int32_t frame, mode, cell;
    };
    // Mode 0 wraps over the four cells: 5 gives 1 and -1 gives 3. Mode 1 clamps: 9 gives 3 and -2
    // gives 0. Another mode, here 7, takes a frame in range and ignores one outside it, so the
    // last case relies on the one before having left cell 2 selected.
    for (const Case& c : {Case{5, 0, 1}, Case{9, 1, 3}, Case{-2, 1, 0}, Case{-1, 0, 3}, Case{2, 7, 2}, Case{9, 7, 2}})
    {
        SetTextureFrame("SHEET", c.frame, c.mode);
        EXPECT_EQ(sheet->GetCurrentCell(), c.cell) << c.frame << " mode " << c.mode;
        EXPECT_EQ(sheet->GetCurrentHandle(), sheet->m_pHandles[c.cell]);
    }
    // Selecting a frame of an unknown name must not create a texture under that name.
    SetTextureFrame("absent", 1, 0);
    EXPECT_EQ(FindTexture("absent"), nullptr);
}

TEST_F(TextureTest, AnimatedSequenceLoadsThroughTheSecondPattern)
{
    // The frames carry two-digit numbers. Each becomes one cell of a column, so a range of 4 gives
    // four rows while width and height remain those of a single 16 x 16 frame.
    for (const char* frame : {"fire00", "fire01", "fire02", "fire03"})
        AddRaster(frame, 16, 16);
    AddFile("fire", "txi", "filerange 4\n");
    Texture* fire = Get("fire");
    ProcessPendingTextures();
    EXPECT_FALSE(fire->IsMissing());
    EXPECT_EQ(fire->GetNumY(), 4);
    EXPECT_EQ(fire->GetWidth(), 16);
    EXPECT_EQ(fire->GetHeight(), 16);
    ASSERT_NE(fire->m_pHandles, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(fire->m_pHandles[i], 0);

    // A frame under neither name leaves no texels: the texture is missing, not drawn with a hole.
    AddRaster("smoke0", 8, 8);
    // The range asks for two frames, but smoke0 is the one image there is.
    AddFile("smoke", "txi", "filerange 2\n");
    Texture* smoke = Get("smoke");
    ProcessPendingTextures();
    EXPECT_TRUE(smoke->IsMissing());
}

TEST_F(TextureTest, TexturesWithCustomInformationAreListedOnceUntilTheyGo)
{
    ITexture* rock = GetTexture("rock01");
    // Counts are compared with this starting value, so entries already in the list do not matter.
    const int32_t before = CountCustomTextureInfo();
    RememberCustomTextureInfo(rock);
    RememberCustomTextureInfo(rock);
    RememberCustomTextureInfo(nullptr);
    RememberCustomTextureInfo(GetDefaultTexture());
    EXPECT_TRUE(HasCustomTextureInfo(rock));
    EXPECT_EQ(CountCustomTextureInfo(), before + 1) << "once each, and never the unregistered default texture";
    ReleaseTexture(rock);
    EXPECT_EQ(CountCustomTextureInfo(), before) << "a destroyed texture leaves the list";
    // The list is about the object, not the name. The new texture may even get the address of the
    // destroyed one, so an entry left behind would show up here.
    ITexture* again = GetTexture("rock01");
    EXPECT_FALSE(HasCustomTextureInfo(again));
    ReleaseTexture(again);
}

TEST_F(TextureTest, MissingTexturesAndTheDefaultTexture)
{
    Texture* absent = Get("nothing_here");
    // These two checks come before any processing: the request itself settles the information
    // state and writes the debug line, while the missing mark is checked after the batch.
    EXPECT_EQ(absent->GetTxiState(), 2);
    EXPECT_NE(m_debugOutput.find("**** TEXTURE MISSING TEXTURE: nothing_here ****"), std::string::npos);
    ProcessPendingTextures();
    EXPECT_TRUE(absent->IsMissing());
    EXPECT_EQ(absent->GetCurrentHandle(), 0);

    ITexture* none = GetDefaultTexture();
    EXPECT_TRUE(none->IsDefaultTexture());
    EXPECT_FALSE(none->IsMissing());
    none->SetAlphaMean(0.25f);
    EXPECT_EQ(none->GetAlphaMean(), -1.0f) << "setters do nothing on the default texture";
    // Releasing the default texture does not destroy it; the next request returns the same object.
    ReleaseTexture(none);
    EXPECT_EQ(GetDefaultTexture(), none);
}

TEST_F(TextureTest, ProcessingOrdersHandlesByAlphaMeanStably)
{
    // Created as half, opaque, half, clear, and listed by falling alpha mean: opaque, half_a,
    // half_b, clear. The two halves have equal means, so their order shows that the sort keeps
    // creation order.
    AddRaster("half_a", 4, 4, 128);
    AddRaster("opaque", 4, 4, 255);
    AddRaster("half_b", 4, 4, 128);
    AddRaster("clear", 4, 4, 0);
    Texture* halfA = Get("half_a");
    Texture* opaque = Get("opaque");
    Texture* halfB = Get("half_b");
    Texture* clear = Get("clear");
    EXPECT_EQ(ProcessPendingTextures(), 4);
    EXPECT_EQ(ProcessPendingTextures(), 0) << "nothing pending";
    int32_t count = 0;
    const int32_t* handles = GetTextureHandleList(&count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(handles[0], opaque->GetCurrentHandle());
    EXPECT_EQ(handles[1], halfA->GetCurrentHandle());
    EXPECT_EQ(handles[2], halfB->GetCurrentHandle());
    EXPECT_EQ(handles[3], clear->GetCurrentHandle());
    // The highest handle is the largest number given out, wherever the sort has put it in the
    // list.
    EXPECT_EQ(GetHighestTextureHandle(), std::max({handles[0], handles[1], handles[2], handles[3]}));
    EXPECT_FLOAT_EQ(clear->GetAlphaMean(), 0.0f);
}

TEST_F(TextureTest, BindSkipsTheHandleAlreadyOnTheStageAndReloadKeepsTheInformation)
{
    AddRaster("stone", 8, 8);
    AddFile("stone", "txi", "clamp 1\n");
    Texture* stone = Get("stone");
    ProcessPendingTextures();
    const int before = CountTextureFrame();
    stone->Bind();
    stone->Bind();
    // Two binds count once, because the second finds its handle already on the stage.
    EXPECT_EQ(CountTextureFrame(), before + 1);
    EXPECT_EQ(D3DRender::GetBoundTexture(), stone->GetCurrentHandle());
    GetDefaultTexture()->Bind();
    EXPECT_EQ(D3DRender::GetBoundTexture(), 0);

    // The image is read a second time, hence two loads in total, but the information stays: clamp
    // is still 1 afterwards.
    ReloadAllTextures();
    EXPECT_TRUE(stone->IsProcessed());
    EXPECT_EQ(stone->GetClamp(), 1);
    EXPECT_EQ(m_rasterLoads, 2);
}

// ---- texture information --------------------------------------------------------------------------------

TEST_F(TextureTest, TxiFlagsAndCounts)
{
    struct Case
    {
        const char* line;
        int mipmap;
        int bumpKind;
    };
    // Mipmapping starts on, and 0 or "false" in either case turns it off; "no" is not recognised
    // and leaves it on. A bump kind is taken as a number, with TRUE giving 1.
    for (const Case& c : {Case{"MipMap 0", 0, 0}, Case{"mipmap false", 0, 0}, Case{"mipmap FALSE", 0, 0},
                          Case{"mipmap no", 1, 0}, Case{"isbumpmap 2", 1, 2}, Case{"isbumpmap TRUE", 1, 1},
                          Case{"  mipmap 0", 0, 0} /* the loader strips the indent */})
    {
        AddFile("t", "txi", std::string(c.line) + "\r\n");
        Texture* t = Get("t");
        EXPECT_EQ(t->GetMipmap(), c.mipmap != 0) << c.line;
        EXPECT_EQ(t->m_nBumpMapKind, c.bumpKind) << c.line;
        // The name is used again by the next case. Without this release the next request would
        // return the old texture and never read the new file.
        ReleaseTexture(t);
    }
    Texture* t = Get("u");
    // The minimum also raises the current downsample value to 2.
    ParseTextureInfoLine(t, "downsamplemin 2");
    EXPECT_EQ(t->m_nDownsampleMin, 2);
    EXPECT_EQ(t->m_nDownsample, 2);
    // Two of three components are given; the third keeps its value of 1.
    ParseTextureInfoLine(t, "specularcolor 0.5 0.25");
    EXPECT_FLOAT_EQ(t->GetSpecularColor()[0], 0.5f);
    EXPECT_FLOAT_EQ(t->GetSpecularColor()[2], 1.0f);

    // The switch wins even over an explicit "mipmap 1". It is global, so it has to be turned off
    // again for the tests that follow.
    SetNoMipmapTextures(true);
    AddFile("thumb", "txi", "mipmap 1\n");
    EXPECT_FALSE(GetTexture("thumb")->GetMipmap());
    SetNoMipmapTextures(false);
}

TEST_F(TextureTest, TxiProceduralKinds)
{
    Texture* t = Get("water_surface");
    ParseTextureInfoLine(t, "proceduretype Water");
    EXPECT_EQ(t->GetProcedural(), nullptr) << "kinds are compared with case";
    ParseTextureInfoLine(t, "proceduretype water");
    ProceduralTexture* first = t->GetProcedural();
    ASSERT_NE(first, nullptr);
    // A later kind line is accepted on a texture that already has a procedural; the random kind
    // then also stops the image being loaded from a file, and speed goes to the procedural current
    // at that moment.
    ParseTextureInfoLine(t, "proceduretype cycle");
    EXPECT_NE(t->GetProcedural(), nullptr);
    ParseTextureInfoLine(t, "proceduretype random");
    EXPECT_EQ(t->m_bLoadFromFile, 0);
    ParseTextureInfoLine(t, "speed 3");
    EXPECT_FLOAT_EQ(t->GetProcedural()->m_fSpeed, 3.0f);

    // A procedural texture without a file gets blank texels of its default size and animates.
    AddFile("noise", "txi", "proceduretype random\ndefaultwidth 8\ndefaultheight 4\n");
    Texture* noise = Get("noise");
    ProcessPendingTextures();
    EXPECT_FALSE(noise->IsMissing());
    EXPECT_EQ(noise->GetWidth(), 8);
    EXPECT_EQ(noise->GetHeight(), 4);
    EXPECT_NE(noise->GetCurrentHandle(), 0);
}

TEST_F(TextureTest, TxiFontCoordinatesInAllThreeListForms)
{
    // First form: a count, then that many text lines of three numbers. Parsing must resume after
    // the last of them, which fontheight proves.
    AddFile("fnt_lines", "txi", "numchars 3\nupperleftcoords 3\n0 0 0\n0.5 0 0\n0 0.5 0\nfontheight 0.1\n");
    Texture* lines = Get("fnt_lines");
    ASSERT_NE(lines->GetFontInfo(), nullptr);
    EXPECT_EQ(lines->GetFontInfo()->upperleftcoords.count, 3);
    EXPECT_EQ(lines->GetFontInfo()->lowerrightcoords.count, 0);
    EXPECT_FLOAT_EQ(lines->GetFontInfo()->upperleftcoords[1].x, 0.5f);
    EXPECT_FLOAT_EQ(lines->GetFontInfo()->fontheight, 0.1f);
    EXPECT_EQ(lines->GetFontInfo()->numchars, 3);

    // "upperleftcoords 2 b" then 24 bytes of raw floats.
    std::string raw = "upperleftcoords 2 b\n";
    const float values[6] = {1, 2, 3, 4, 5, 6};
    // Appended with an explicit length, since the floats contain zero bytes that would end a C
    // string.
    raw.append(reinterpret_cast<const char*>(values), sizeof(values));
    // The line feed puts the next keyword at the start of a line after the raw block. The list
    // that follows is the third form, without a count and closed by endlist.
    raw += "\nlowerrightcoords\n1 1 0\nendlist\n";
    AddFile("fnt_raw", "txi", raw);
    Texture* rawFont = Get("fnt_raw");
    ASSERT_NE(rawFont->GetFontInfo(), nullptr);
    ASSERT_EQ(rawFont->GetFontInfo()->upperleftcoords.count, 2);
    // Entry 1 starts at the fourth float, so its z is the sixth, 6.
    EXPECT_FLOAT_EQ(rawFont->GetFontInfo()->upperleftcoords[1].z, 6.0f);
    EXPECT_EQ(rawFont->GetFontInfo()->lowerrightcoords.count, 1);

    // A count the bytes cannot hold is cut to what is there.
    std::string shortRaw = "upperleftcoords 1000 b\n";
    // 24 bytes at 12 per coordinate hold two entries, so the claimed 1000 becomes 2.
    shortRaw.append(reinterpret_cast<const char*>(values), sizeof(values));
    AddFile("fnt_short", "txi", shortRaw);
    Texture* cut = Get("fnt_short");
    ASSERT_NE(cut->GetFontInfo(), nullptr);
    EXPECT_EQ(cut->GetFontInfo()->upperleftcoords.count, 2);

    AddFile("plain", "txi", "numchars 3\n");
    EXPECT_EQ(Get("plain")->GetFontInfo(), nullptr) << "kept only with upper-left coordinates";
}

// New textures wait for the frame's batch unless made while deferring is off (as during a room's load);
// clearing the mark of a waiting texture makes it at once and its handle joins the handle list; the
// renderer's model materials clear it for a material's slots and a mesh's extra texture.
TEST_F(TextureTest, TheDeferredMarkDecidesWhetherANewTextureWaitsForTheBatch)
{
    for (const char* name : {"later", "atonce", "slot", "extra"})
        AddRaster(name, 4, 4);
    Texture* later = Get("later");
    EXPECT_TRUE(later->IsDeferred());
    EXPECT_FALSE(later->IsProcessed());
    // Deferral is off for this one request and is switched back on at once, so the textures asked
    // for further down wait again.
    SetDeferNewTextures(false);
    Texture* now = Get("atonce");
    SetDeferNewTextures(true);
    EXPECT_FALSE(now->IsDeferred());
    EXPECT_TRUE(now->IsProcessed());
    EXPECT_NE(now->GetCurrentHandle(), 0);
    EXPECT_FALSE(later->IsProcessed()) << "only the new texture is made";
    int32_t count = 0;
    GetTextureHandleList(&count);
    // The texture made at once is already listed, while the waiting one is not.
    EXPECT_EQ(count, 1);

    later->ClearDeferredMark();
    EXPECT_FALSE(later->IsDeferred());
    EXPECT_TRUE(later->IsProcessed());
    GetTextureHandleList(&count);
    EXPECT_EQ(count, 2);

    Texture* slot = Get("slot");
    Texture* extra = Get("extra");
    Material material;
    material.Texture[2] = slot;
    InstallRendererModelMaterials();
    ModelMaterials().CreateDeferredTextures(&material, extra);
    // A mesh may have neither material nor extra texture; null for both is accepted.
    ModelMaterials().CreateDeferredTextures(nullptr, nullptr);
    UninstallRendererModelMaterials();
    // The slot is emptied while its texture still lives, so the material does not keep a pointer
    // to a texture released below.
    material.Texture[2] = nullptr;
    EXPECT_TRUE(slot->IsProcessed());
    EXPECT_TRUE(extra->IsProcessed());
    EXPECT_FALSE(slot->IsDeferred() || extra->IsDeferred());
    EXPECT_EQ(ProcessPendingTextures(), 0) << "nothing is left waiting";
    // Four images, each read once: being made early does not lead to a second load by the batch.
    EXPECT_EQ(m_rasterLoads, 4);
    for (Texture* texture : {later, now, slot, extra})
        ReleaseTexture(texture);
}

// ---- device textures held over a teardown --------------------------------------------------------------

// A texture let go while released textures are held and asked for again keeps its device texture only
// when the image read again and the texture's values are the same; whatever differs makes a new one.
TEST_F(TextureTest, HeldDeviceTexturesAreTakenOverOnlyForTheSameImageAndValues)
{
    // Reads the first byte of the top level, enough to tell the edited or replaced image from the
    // old one.
    const auto firstTexel = [](IDirect3DBaseTexture9* base)
    {
        D3DLOCKED_RECT locked{};
        auto* texture = static_cast<IDirect3DTexture9*>(base);
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t value = static_cast<const uint8_t*>(locked.pBits)[0];
        texture->UnlockRect(0);
        return value;
    };
    // The change runs after the hold begins and before the release. setAside tells whether the
    // release keeps the device texture for later, and reused whether the next request gets it
    // back. An edited file is therefore set aside but not reused: the difference is found when the
    // image is read again.
    struct Case
    {
        const char* what;
        bool hold;
        std::function<void(Texture*)> change;
        bool setAside;
        bool reused;
    } const cases[] = {
        {"the same file", true, [](Texture*) {}, true, true},
        {"not held", false, [](Texture*) {}, false, false},
        {"a texel of the file edited", true, [this](Texture*) { m_rasters["crate"].texels[0] = 0x11; }, true,
         false},
        {"the file replaced by a larger one", true, [this](Texture*) { AddRaster("crate", 32, 32); }, true,
         false},
        {"other texture information", true, [this](Texture*) { AddFile("crate", "txi", "clamp 1\n"); }, true,
         false},
        {"device texels replaced after processing", true,
         [](Texture* old)
         {
             // 16 x 16 texels of four bytes, the size of the image. The device texture no longer
             // shows what the file holds, so it must not be set aside under that name.
             std::vector<uint8_t> other(16 * 16 * 4, 0x22);
             old->CreateDeviceTextures(true, other.data(), int64_t(other.size()));
         },
         false, false},
        {"the hold ended before the request", true, [](Texture*) { ReleaseHeldTextures(); }, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the information file an earlier case may have written; a leftover "clamp 1" would
        // make the old and new values agree.
        m_files.clear();
        AddRaster("crate", 16, 16);
        Texture* old = Get("crate");
        ProcessPendingTextures();
        ASSERT_NE(old->m_pHandles, nullptr);
        IDirect3DBaseTexture9* oldDevice = D3DRender::GetDeviceTexture(old->GetCurrentHandle());
        ASSERT_NE(oldDevice, nullptr);
        // This reference keeps the old device texture alive, so a new one cannot be given the same
        // address and pass for it in the comparison below. It also lets the test read the
        // remaining count at the end.
        oldDevice->AddRef();
        const int32_t oldHandle = old->GetCurrentHandle();

        if (c.hold)
            HoldReleasedTextures();
        c.change(old);
        ReleaseTexture(old);
        EXPECT_EQ(CountTexturesSetAside(), c.setAside ? 1 : 0);
        Texture* again = Get("crate");
        ProcessPendingTextures();
        IDirect3DBaseTexture9* device = D3DRender::GetDeviceTexture(again->GetCurrentHandle());
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device == oldDevice, c.reused);
        if (c.reused)
        {
            // A takeover passes on the handle together with the device texture.
            EXPECT_EQ(again->GetCurrentHandle(), oldHandle);
        }
        else
        {
            EXPECT_EQ(firstTexel(device), m_rasters["crate"].texels[0]) << "made from the file as read now";
        }

        // The record is what a new creation sets, whoever made the device texture.
        const D3DRender::SamplerRecord* record = D3DRender::GetSamplerRecord(again->GetCurrentHandle());
        ASSERT_NE(record, nullptr);
        // Only the case that writes "clamp 1" takes the first value; the others have no
        // information file.
        const int32_t address = again->GetClamp() ? 2 : 3;
        EXPECT_EQ(record->addressU, address);
        EXPECT_EQ(record->addressV, address);
        EXPECT_EQ(record->minFilter, 6);
        EXPECT_EQ(D3DRender::GetCurrentTextureHandle(), again->GetCurrentHandle());

        ReleaseHeldTextures();
        EXPECT_EQ(CountTexturesSetAside(), 0);
        // Release returns the references left. Zero means the test held the last one; after a
        // takeover the new texture still holds the device texture, so the count is not checked
        // there.
        const ULONG left = oldDevice->Release();
        if (!c.reused)
        {
            EXPECT_EQ(left, 0u) << "what was not taken over is given back";
        }
        ReleaseTexture(again);
        // The name leaves the registry at once, even when the device texture behind it is set
        // aside.
        EXPECT_EQ(FindTexture("crate"), nullptr);
        // A texture made in the hold waits for the next one: none comes here.
        DropTexturesSetAside(true);
    }
}

// The loading screen's images are made by a load and let go when its panel closes, a frame later (still in
// that load's hold) or during play: they wait for the next load, and go with that load's hold when it does
// not ask for them.
TEST_F(TextureTest, ATextureALoadMadeWaitsForTheNextLoadOnceLetGo)
{
    AddRaster("frame", 16, 16);
    const auto deviceOf = [](ITexture* texture)
    { return D3DRender::GetDeviceTexture(texture->GetCurrentHandle()); };

    HoldReleasedTextures();
    Texture* first = Get("frame");
    ProcessPendingTextures();
    IDirect3DBaseTexture9* device = deviceOf(first);
    ASSERT_NE(device, nullptr);
    // Held across all three rounds, so the address stays comparable and the last Release can show
    // that nobody else keeps the texture.
    device->AddRef();
    ReleaseTexture(first);
    // The end of the hold that made the texture does not drop it; it waits for one more hold.
    ReleaseHeldTextures();
    EXPECT_EQ(CountTexturesSetAside(), 1) << "let go within the hold that made it";

    HoldReleasedTextures();
    Texture* second = Get("frame");
    ProcessPendingTextures();
    EXPECT_EQ(deviceOf(second), device);
    // This time the hold ends while the texture is in use, and the release comes outside any hold.
    // Having been made in a hold is enough for it to be set aside.
    ReleaseHeldTextures();
    ReleaseTexture(second);
    EXPECT_EQ(CountTexturesSetAside(), 1) << "let go during play";

    // A hold in which nobody asks for the waiting texture: its end drops it.
    HoldReleasedTextures();
    ReleaseHeldTextures();
    EXPECT_EQ(CountTexturesSetAside(), 0) << "that load did not ask for it";
    EXPECT_EQ(device->Release(), 0u);

    // A texture made outside any hold and let go outside one is freed at once, as always.
    Texture* plain = Get("frame");
    ProcessPendingTextures();
    ReleaseTexture(plain);
    EXPECT_EQ(CountTexturesSetAside(), 0);
}

namespace
{
// Handles that hold a sampler record: every texture handle given out and not given back.
int32_t LiveTextureHandles()
{
    int32_t live = 0;
    // Starts at 1 because handle 0 stands for no texture.
    for (int32_t handle = 1; handle < D3DRender::GetTextureTableCount(); ++handle)
        live += D3DRender::GetSamplerRecord(handle) != nullptr ? 1 : 0;
    return live;
}
} // namespace

TEST_F(TextureTest, CellCountsThatCutBelowATexelOrAreNotPositiveAreRefused)
{
    struct Case
    {
        const char* name;
        int32_t width, height;
        const char* txi;
        int32_t numX, numY, cellWidth, cellHeight;
    };
    // In the first three cases a cell would be narrower or lower than one texel, and both counts
    // fall back to 1 even when one of them would fit: 4 rows could be cut in 2, but 1 column could
    // not. Counts of zero or below are ignored and leave the earlier value, so "keeps" stays at 2
    // x 4, with cells of 4 / 2 = 2 by 4 / 4 = 1 texels, the smallest allowed.
    const Case cases[] = {
        {"tiny", 2, 2, "numx 400\nnumy 400\n", 1, 1, 2, 2},
        {"narrow", 1, 4, "numx 2\nnumy 2\n", 1, 1, 1, 4},
        {"flat", 8, 1, "numx 2\nnumy 2\n", 1, 1, 8, 1},
        {"none", 4, 4, "numx 0\nnumy -3\n", 1, 1, 4, 4},
        {"keeps", 4, 4, "numx 2\nnumx 0\nnumy 4\n", 2, 4, 2, 1},
    };
    // Taken before any case makes a texture; each case must return to this number after its
    // release.
    const int32_t before = LiveTextureHandles();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AddRaster(c.name, c.width, c.height);
        AddFile(c.name, "txi", c.txi);
        Texture* texture = Get(c.name);
        ProcessPendingTextures();
        EXPECT_FALSE(texture->IsMissing());
        EXPECT_EQ(texture->GetNumX(), c.numX);
        EXPECT_EQ(texture->GetNumY(), c.numY);
        EXPECT_EQ(texture->GetWidth(), c.cellWidth);
        EXPECT_EQ(texture->GetHeight(), c.cellHeight);
        EXPECT_EQ(texture->HandleCount(), c.numX * c.numY);
        EXPECT_EQ(LiveTextureHandles(), before + c.numX * c.numY);
        ReleaseTexture(texture);
        EXPECT_EQ(LiveTextureHandles(), before) << "every handle made goes back with the texture";
    }
}

TEST_F(TextureTest, AProceduralTextureOfSeveralCellsUploadsNoMoreThanItsImage)
{
    // Two cells of 2 x 2 across a 4 x 2 file: the water computes one cell's image and hands it over.
    AddRaster("ripple", 4, 2);
    AddFile("ripple", "txi", "proceduretype water\nnumx 2\n");
    Texture* ripple = Get("ripple");
    ASSERT_NE(ripple->GetProcedural(), nullptr);
    ProcessPendingTextures();
    ASSERT_EQ(ripple->HandleCount(), 2);
    ASSERT_EQ(ripple->GetWidth(), 2);
    ProceduralClock& clock = GetProceduralClock();
    // A new frame with some time passed gives the water something to compute. The stage is then
    // cleared, so that Bind does not find the texture's handle already there.
    clock.frame += 1;
    clock.frameTime = 0.03f;
    D3DRender::BindTexture(0);
    ripple->Bind();
    // Both cells show the one image computed.
    std::vector<uint8_t> cells[2];
    for (int32_t cell = 0; cell < 2; ++cell)
    {
        auto* device = static_cast<IDirect3DTexture9*>(D3DRender::GetDeviceTexture(ripple->m_pHandles[cell]));
        ASSERT_NE(device, nullptr);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(device->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const uint8_t* bits = static_cast<const uint8_t*>(locked.pBits);
        // Copies 8 bytes a row, two texels of four bytes, and steps by the pitch, which may be
        // wider than the row.
        for (int row = 0; row < 2; ++row)
            cells[cell].insert(cells[cell].end(), bits + row * locked.Pitch, bits + row * locked.Pitch + 8);
        device->UnlockRect(0);
    }
    EXPECT_EQ(cells[0], cells[1]);
    EXPECT_NE(cells[0], std::vector<uint8_t>(16, 0x80)) << "the computed image, not the file's";
}
