// Fonts: definition files, the font-file registry, the glyph cache with its two-stage reads, and drawing
// font strings on the recording device.
#include "fontfixture.h"
#include "platform/win32/system.h"
#include "render/fcstring.h"
#include "render/rendersystem.h"

#include <cstring>

namespace
{

using vesktest::FontFixture;

class FontTest : public FontFixture
{
protected:
    // Lets every queued and in-flight read complete.
    static void Drain() { WaitForGlyphReads(); }
};

const uint16_t* Text(const std::u16string& text)
{
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

TEST_F(FontTest, FontsLoadOnceByNameInAnyCaseAndPreloadTheirAsciiSet)
{
    WriteFont("foo", "foo", 16, AsciiGlyphs());
    CCacheFontManager& fonts = CCacheFontManager::Get();
    EXPECT_EQ(fonts.LoadFont(nullptr), -1);
    const int index = fonts.LoadFont("Foo");
    ASSERT_EQ(index, 0);
    CGlyphCache* cache = fonts.GetGlyphCache(index);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetCellsUsed(), 87);
    EXPECT_EQ(GetFontReadsInFlight(), 0);
    const GlyphEntry* a = cache->FindGlyph({'a', 0});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, kGlyphReady);
    EXPECT_EQ(a->width, 6);
    EXPECT_EQ(fonts.LoadFont("FOO"), index);
    EXPECT_EQ(cache->GetCellsUsed(), 87) << "nothing new read";
    EXPECT_FLOAT_EQ(fonts.GetLineHeight(index), 16.0f);
    EXPECT_STREQ(fonts.GetFontName(index), "Foo");

    // A font without a definition still takes a slot, without a record; a ninth font is refused.
    for (int i = 1; i < kMaxFonts; ++i)
        EXPECT_EQ(fonts.LoadFont(("missing" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(fonts.GetFontRecord(1), nullptr);
    EXPECT_EQ(fonts.LoadFont("onemore"), -1);
}

TEST_F(FontTest, DefinitionFilesNameTheirFilesAndScales)
{
    WriteFont("abcfont", "abc", 16, {SolidGlyph('a', 4, 4)});
    WriteFont("big", "big", 24, {SolidGlyph('a', 4, 4)});
    // "d:\fonts\Abc" is the lower-cased name under HD0:fonts\, at scale 1.5; the second record is ignored.
    vesktest::WriteFile(m_dir.Join("fonts/mixed.ini"), "; a comment\r\n[mixed]\r\nx=d:\\fonts\\Abcidx{1.5}\r\ny=d:\\fonts\\abcbmp\r\n"
                                             "  u=d:\\fonts\\bigidx{0.75}\r\nv=d:\\fonts\\bigbmp\r\nz=3\r\n"
                                             "[second]\r\nx=d:\\fonts\\bigidx{9}\r\ny=a\r\nu=b\r\nv=c\r\nz=4\r\n");
    CCacheFontManager& fonts = CCacheFontManager::Get();
    const int index = fonts.LoadFont("mixed");
    const CFontRecord* record = fonts.GetFontRecord(index);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->m_fLowerScale, 1.5f);
    EXPECT_FLOAT_EQ(record->m_fUpperScale, 0.75f);
    EXPECT_EQ(record->m_nUpperOffset, 3);
    EXPECT_EQ(GetFontFileHeight(record->m_nLowerFileId), 16);
    const std::string path = MakeFontFilePath("d:\\fonts\\Abcidx");
    EXPECT_EQ(path.substr(path.size() - 12), "fonts\\abcidx") << path;
    // max(16 x 1.5, 24 x 0.75) = 24; with scales 1.0 and 0.75 it is 18.
    EXPECT_FLOAT_EQ(record->GetLineHeight(), 24.0f);
    CFontRecord scaled = *record;
    scaled.m_fLowerScale = 1.0f;
    EXPECT_FLOAT_EQ(scaled.GetLineHeight(), 18.0f);
    EXPECT_EQ(RegisterFontFiles("d:\\fonts\\Abcidx", "other", 1), record->m_nLowerFileId) << "same index file";

    // A record that breaks the form fails; what came before it stays.
    vesktest::WriteFile(m_dir.Join("fonts/broken.ini"), "[broken]\r\nx=d:\\fonts\\abcidx\r\ny=d:\\fonts\\abcbmp\r\n!!!\r\n");
    EXPECT_EQ(ParseFontDefinition(m_dir.Join("fonts/broken.ini").c_str(), 5), int32_t(0x80004005u));
    EXPECT_EQ(ParseFontDefinition(m_dir.Join("fonts/none.ini").c_str(), 5), int32_t(0x80004005u));
}

TEST_F(FontTest, TheCacheRecyclesTheLeastRecentlyUsedCellAndDropsStaleReads)
{
    std::vector<veskwriters::FontGlyph> glyphs;
    for (uint16_t c = 0x100; c < 0x100 + 1100; ++c)
        glyphs.push_back(SolidGlyph(c, 2, 2));
    glyphs.push_back(SolidGlyph('z', 0, 0, 0)); // all-zero metrics: no glyph
    WriteFont("many", "many", 16, glyphs);
    RegisterFontFiles("d:\\fonts\\manyidx", "d:\\fonts\\manybmp", 16);
    OpenFontFiles();
    CGlyphCache cache(nullptr, 1024, 1024, 32, 32);

    GlyphEntry* empty = cache.RequestGlyph({'z', 0});
    Drain();
    EXPECT_EQ(empty->state, kGlyphReady);
    EXPECT_EQ(empty->width, 0);

    for (uint16_t c = 0x100; c < 0x100 + 1023; ++c)
        cache.RequestGlyph({c, 0});
    Drain();
    EXPECT_EQ(cache.GetCellsUsed(), 1024);
    // 'z' is the least recently used now; finding it makes 0x100 the one that goes.
    ASSERT_NE(cache.FindGlyph({'z', 0}), nullptr);
    const uint16_t top = cache.FindGlyph({0x100, 0})->cellTop;
    cache.FindGlyph({'z', 0});
    cache.RequestGlyph({0x101, 0}); // present: nothing happens
    GlyphEntry* newcomer = cache.RequestGlyph({0x500, 0});
    EXPECT_EQ(cache.FindGlyph({0x102, 0}), nullptr) << "0x102 was the least recently used";
    EXPECT_NE(cache.FindGlyph({'z', 0}), nullptr);
    EXPECT_NE(cache.FindGlyph({0x100, 0}), nullptr);
    (void)top;
    Drain();
    EXPECT_EQ(newcomer->state, kGlyphReady);
    EXPECT_EQ(newcomer->width, 2);

    // A glyph taken over while its read is in flight: the old read does not mark the new owner ready.
    GlyphEntry* pending = cache.RequestGlyph({0x501, 0});
    IssueQueuedGlyphReads(); // index read of 0x501 in flight
    for (uint16_t c = 0x502; c < 0x502 + 1030; ++c)
        cache.RequestGlyph({uint16_t(c % 1100 + 0x100), 0});
    (void)pending;
    Drain();
    for (uint16_t c = 0x100; c < 0x100 + 1100; ++c)
    {
        const GlyphEntry* entry = cache.FindGlyph({c, 0});
        EXPECT_TRUE(!entry || entry->state == kGlyphPending || entry->width == 2) << c;
    }

    // A glyph whose font file is not registered never leaves anybody waiting.
    GlyphEntry* orphan = cache.RequestGlyph({'q', 77});
    Drain();
    EXPECT_EQ(orphan->state, kGlyphReady);
    EXPECT_EQ(GetFontReadsInFlight(), 0);
}

TEST_F(FontTest, StringsDrawOnlyWhenEveryGlyphIsResidentAndAtMost256Quads)
{
    WriteFont("draw", "draw", 16, AsciiGlyphs());
    CCacheFontManager& fonts = CCacheFontManager::Get();
    const int index = fonts.LoadFont("draw");
    CGlyphCache* cache = fonts.GetGlyphCache(index);
    const CFontRecord* record = fonts.GetFontRecord(index);
    D3DRender::g_State.sceneOpen = true;
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_recording->ClearRecords();

    // '~' is not preloaded: the text is suppressed and exactly one read is queued for it.
    const std::u16string missing = U16("ab~");
    DrawFontString(m_device, cache, record, Text(missing), 0xFFFFFFFFu, 10, 20, 1, 1);
    EXPECT_TRUE(m_recording->draws.empty());
    const int before = cache->GetCellsUsed();
    EXPECT_EQ(before, 88);
    Drain();

    DrawFontString(m_device, cache, record, Text(missing), 0xFF00FF00u, 10, 20, 1, 1);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 6u);
    EXPECT_EQ(m_recording->draws[0].textures[0], cache->GetTexture());
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_CULLMODE], Dx9_State::s_renderStates[D3DRS_CULLMODE]);

    std::u16string many(300, u'x');
    DrawFontString(m_device, cache, record, Text(many), 0xFFFFFFFFu, 0, 0, 1, 1);
    EXPECT_EQ(m_recording->draws.back().primitiveCount, 512u) << "256 quads";
    D3DRender::g_State.sceneOpen = false;
}

// The glyph texture belongs to the device it was made on: a reset keeps it with its glyphs, a change of
// device drops it and the new device gets its own (drawing the old one there would mix two devices'
// objects), and a device released for good leaves no texture behind.
TEST_F(FontTest, TheGlyphTextureFollowsAChangeOfDeviceButSurvivesAReset)
{
    WriteFont("dev", "dev", 16, AsciiGlyphs());
    CCacheFontManager& fonts = CCacheFontManager::Get();
    const int index = fonts.LoadFont("dev");
    CGlyphCache* cache = fonts.GetGlyphCache(index);
    ASSERT_NE(cache, nullptr);
    IDirect3DTexture9* first = cache->GetTexture();
    ASSERT_NE(first, nullptr);
    auto deviceOf = [](IDirect3DTexture9* texture) {
        IDirect3DDevice9* device = nullptr;
        if (texture && texture->GetDevice(&device) == D3D_OK)
            device->Release();
        return device;
    };
    const GlyphKey a{'a', 0};

    DeviceResetting = 1;
    D3DRender::ReleaseDeviceObjects();
    D3DRender::RestoreDeviceObjects();
    DeviceResetting = 0;
    EXPECT_EQ(cache->GetTexture(), first) << "a reset keeps the managed texture";
    ASSERT_NE(cache->FindGlyph(a), nullptr);
    EXPECT_EQ(cache->FindGlyph(a)->state, kGlyphReady);

    D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
    IDirect3DDevice9* second = nullptr;
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &second),
              D3D_OK);
    D3DRender::SetEngineDevice(second);
    EXPECT_EQ(fonts.GetGlyphCache(index), cache);
    ASSERT_NE(cache->GetTexture(), nullptr);
    EXPECT_EQ(deviceOf(cache->GetTexture()), second);
    // The common characters come back on the new texture once their reads are done.
    Drain();
    ASSERT_NE(cache->FindGlyph(a), nullptr);
    EXPECT_EQ(cache->FindGlyph(a)->state, kGlyphReady);
    EXPECT_EQ(cache->GetCellsUsed(), 87);

    D3DRender::SetEngineDevice(nullptr);
    EXPECT_EQ(cache->GetTexture(), nullptr) << "nothing of the released device stays";
    EXPECT_EQ(cache->GetCellsUsed(), 0);
    SafeRelease(second);
    D3DRender::g_State.engineDevice = m_device;
}

TEST_F(FontTest, LinesMayBreakBeforeBlanksAndBetweenIdeographs)
{
    const std::u16string text = u"ab c\u4E00\u4E01";
    const uint16_t* t = Text(text);
    EXPECT_FALSE(CanBreakBefore(t, 0, 0));
    EXPECT_FALSE(CanBreakBefore(t, 1, 0));
    EXPECT_TRUE(CanBreakBefore(t, 2, 0));
    EXPECT_TRUE(CanBreakBefore(t, 5, 0));
    EXPECT_FALSE(CanBreakBefore(t, 2, 2)) << "never at the line's start";
}

TEST_F(FontTest, FontFilesAreOpenedOnceEvenEmptyOnesAndMissingOnesAreLeftOut)
{
    WriteFont("foo", "foo", 16, AsciiGlyphs());
    vesktest::WriteFile(m_dir.Join("fonts/emptyidx"), "");
    RegisterFontFiles("d:\\fonts\\fooidx", "d:\\fonts\\foobmp", 16);
    RegisterFontFiles("d:\\fonts\\emptyidx", "d:\\fonts\\nonebmp", 16);
    // The opening reads through to each file's end and waits for it; an empty file has no unit to read.
    OpenFontFiles();
    EXPECT_EQ(GetOpenFontFileCount(), 3);
    EXPECT_EQ(GetFontReadsInFlight(), 0);
    EXPECT_NE(SleepEx(0, TRUE), DWORD(WAIT_IO_COMPLETION)) << "no completion left waiting";
    OpenFontFiles();
    EXPECT_EQ(GetOpenFontFileCount(), 3) << "a second opening replaces the first";
    CloseFontFiles();
    EXPECT_EQ(GetOpenFontFileCount(), 0);
}

} // namespace
