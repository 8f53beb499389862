// The engine interface's stored switches, the surface-material table and the memory meter.
#include "scene/verdaninterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "render/d3drender_fixture.h"
#include "render/displaysettings.h"
#include "render/dx9state.h"
#include "render/textureregistry.h"
#include "scene/scenepasses.h"

namespace
{

// Only the lower end is limited here: 1.5 is above 1 and is kept.
TEST(VerdanInterfaceTest, BrightnessBelowZeroBecomesZero)
{
    SetBrightness(-0.5f);
    EXPECT_FLOAT_EQ(GetBrightness(), 0.0f);
    SetBrightness(1.5f);
    EXPECT_FLOAT_EQ(GetBrightness(), 1.5f);
}

TEST(VerdanInterfaceTest, SurfaceMaterialTableIsCopiedWithColumnDefaults)
{
    uint8_t walk[3] = {1, 0, 1};
    uint8_t trigger[3] = {0, 0, 1};
    // The five pointers are the columns 0 to 4, one byte per material. A null column is allowed
    // and reads as a default that depends on the column: 1 for column 1, 0 for column 3.
    SetSurfaceMaterialTable(3, 2, walk, nullptr, trigger, nullptr, nullptr);
    walk[0] = 0; // the table holds its own copy

    EXPECT_EQ(GetSurfaceMaterialCount(), 3);
    EXPECT_EQ(GetTriggerSurfaceMaterial(), 2);
    // Still 1 although the caller's array was changed to 0 after the call.
    EXPECT_EQ(GetSurfaceMaterialFlag(0, 0), 1);
    EXPECT_EQ(GetSurfaceMaterialFlag(1, 0), 0);
    EXPECT_EQ(GetSurfaceMaterialFlag(1, 1), 1); // no drivable column: 1
    EXPECT_EQ(GetSurfaceMaterialFlag(2, 2), 1);
    EXPECT_EQ(GetSurfaceMaterialFlag(2, 3), 0); // no flare-block column: 0
    // Out of range gives 0.
    EXPECT_EQ(GetSurfaceMaterialFlag(-1, 0), 0);
    // Index 3 equals the count, the first one past the end; column 5 below is likewise the first
    // past the five.
    EXPECT_EQ(GetSurfaceMaterialFlag(3, 0), 0);
    EXPECT_EQ(GetSurfaceMaterialFlag(0, 5), 0);

    // With no materials left each lookup is out of range, so even material 0 reads 0. This also
    // leaves an empty table for later tests.
    SetSurfaceMaterialTable(0, 0x40000000, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetSurfaceMaterialFlag(0, 0), 0);
}

// There are two tints, each a colour with an amount. The single setter writes both, the single
// getter reads the first, and the getters skip outputs passed as null.
TEST(VerdanInterfaceTest, ScreenTintSetsBothColoursPairSetsEach)
{
    SetScreenTint(0.5f, 0.25f, 0.125f, 0.4f);
    EngineColour a, b;
    float amountA = 0.0f, amountB = 0.0f;
    GetScreenTintPair(&a, &amountA, &b, &amountB);
    EXPECT_FLOAT_EQ(b.g, 0.25f);
    EXPECT_FLOAT_EQ(amountB, 0.4f);

    // The amounts differ, 0 and 0.4, so a getter that read the wrong half of the pair would show.
    SetScreenTintPair({1, 1, 1}, 0.0f, {1, 1, 1}, 0.4f);
    GetScreenTint(nullptr, &amountA);
    GetScreenTintPair(nullptr, nullptr, nullptr, &amountB);
    EXPECT_FLOAT_EQ(amountA, 0.0f);
    EXPECT_FLOAT_EQ(amountB, 0.4f);
}

TEST(VerdanInterfaceTest, TextureFrameUpdateSamplesTheMemoryMeter)
{
    SetAvailableMemorySampler([] { return 2048.0f; });
    TextureFrameUpdate();
    EXPECT_FLOAT_EQ(GetAvailablePhysicalMemoryKB(), 2048.0f);
    // Null puts the built-in sampler back, whose figure depends on the machine, so the check below
    // asks only for more than zero. The frame step in between is needed, or the read would return
    // the old 2048.
    SetAvailableMemorySampler(nullptr);
    TextureFrameUpdate();
    EXPECT_GT(GetAvailablePhysicalMemoryKB(), 0.0f);
}

// The figure is sampled once per read after frame steps, not once per step: a loading frame runs the step
// twice (its own and the scene's), and the meter reads once a frame.
TEST(VerdanInterfaceTest, MemoryFigureIsSampledAtItsFirstReadAfterAFrameStep)
{
    // Static, so the sampler can use both without a capture.
    static int s_samples = 0;
    static float s_figure = 0.0f;
    SetAvailableMemorySampler(
        []
        {
            ++s_samples;
            return s_figure;
        });
    s_figure = 1000.0f;
    // Two steps in a row only mark the figure as out of date. The sampler runs at the read, which
    // is why the figure becomes 3000, set after the steps, and not 1000.
    TextureFrameUpdate();
    TextureFrameUpdate();
    s_figure = 3000.0f;
    EXPECT_EQ(s_samples, 0) << "nobody has read it yet";
    EXPECT_FLOAT_EQ(GetAvailablePhysicalMemoryKB(), 3000.0f) << "the machine's figure at the read";
    s_figure = 5000.0f;
    // The sampler would now give 5000, but the stored sample stands until another frame step.
    EXPECT_FLOAT_EQ(GetAvailablePhysicalMemoryKB(), 3000.0f) << "no frame step since: the same sample";
    EXPECT_EQ(s_samples, 1);
    TextureFrameUpdate();
    EXPECT_FLOAT_EQ(GetAvailablePhysicalMemoryKB(), 5000.0f);
    EXPECT_EQ(s_samples, 2);
    // Takes the counting sampler out again so that later reads use the built-in one.
    SetAvailableMemorySampler(nullptr);
}

TEST(VerdanInterfaceTest, ClampedValuesAndVersionNames)
{
    // The fourth value, 0.25, is below its minimum of 1 and is raised; the third is stored as
    // given. Setting the values also raises the restart request that TakeBloomRestart reports.
    SetBloomParams(0.1f, 0.2f, 0.3f, 0.25f);
    float a = 0, b = 0, c = 0, d = 0;
    GetBloomParams(&a, &b, &c, &d);
    EXPECT_FLOAT_EQ(c, 0.3f);
    EXPECT_FLOAT_EQ(d, 1.0f) << "raised to 1";
    EXPECT_TRUE(TakeBloomRestart());
    // Each pair is the level asked for and the level stored. The results are 2 or 4: 3 goes up to
    // 4, while -1 and 9 go to the nearer end.
    for (auto [level, stored] : {std::pair{2, 2}, {3, 4}, {-1, 2}, {9, 4}})
    {
        SetRenderLevel(level);
        EXPECT_EQ(GetRenderLevel(), stored) << level;
    }
    SetRenderLevel(2);
    // Versions 3, 5 and 7 have names. The cases 2 and 8 lie just outside that range, and -1 checks
    // that a negative number is not used to look up a name.
    for (auto [version, name] : {std::pair{2, "INVALID"}, {3, "VR0027"}, {5, "VR0029"}, {7, "VR0031"},
                                 {8, "INVALID"}, {-1, "INVALID"}})
        EXPECT_STREQ(GetModelVersionName(version), name) << version;
}

TEST(VerdanInterfaceTest, BoundedTextFunctionsAlwaysTerminate)
{
    char buffer[6];
    // Filled with a visible character, so a missing terminator would show in the comparisons
    // below.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(SafeStrncpy(buffer, "longer than six", 6), buffer);
    // Size 6 counts the terminator, which leaves room for five characters.
    EXPECT_STREQ(buffer, "longe");
    EXPECT_EQ(SafeStrncpy(buffer, "zero", 0), nullptr);
    EXPECT_STREQ(buffer, "longe") << "size 0 writes nothing";
    // "42-words" has 8 characters. The result is that full length, though just five of them fit in
    // the buffer, so a result at or above the size means the text was cut.
    EXPECT_EQ(SafeSnprintf(buffer, 6, "%d-%s", 42, "words"), 8) << "the formatter's result";
    EXPECT_STREQ(buffer, "42-wo");
    EXPECT_EQ(SafeSnprintf(buffer, 0, "%d", 1), 0);
}

// Code 0 points, 1 and 3 wireframe, 2 solid; other codes leave the mode alone.
TEST(VerdanInterfaceTest, FillModeCodesSetTheDeviceFillMode)
{
    // The order matters: codes 4 and -1 expect wireframe because code 3 set it just before and
    // they change nothing.
    for (auto [code, mode] : {std::pair{0, D3DFILL_POINT}, {1, D3DFILL_WIREFRAME}, {2, D3DFILL_SOLID},
                              {3, D3DFILL_WIREFRAME}, {4, D3DFILL_WIREFRAME}, {-1, D3DFILL_WIREFRAME}})
    {
        SetFillModeCode(code);
        EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_FILLMODE], DWORD(mode)) << code;
    }
    // The fill mode is shared state, so solid is put back for later tests.
    SetFillModeCode(2);
}

// A texture handed over in one frame survives that frame's end and is released at the next; a picture
// replaced by name is released at once, whichever list holds it.
TEST(VerdanInterfaceTest, TrackedGuiTexturesLiveOneFrameMoreOrUntilUntracked)
{
    // There are two lists of tracked textures. The end of a frame releases the older list and
    // makes the current one the older, so the first call keeps this texture and the second lets it
    // go.
    TrackGuiTexture(GetTexture("gui_frame"));
    ReleaseFrameTextures();
    EXPECT_NE(FindTexture("gui_frame"), nullptr);
    ReleaseFrameTextures();
    EXPECT_EQ(FindTexture("gui_frame"), nullptr);

    TrackGuiTexture(GetTexture("gui_portrait"));
    // Swaps the lists without the wait for a frame's end, so the next tracking of the same picture
    // puts a second reference into the other list.
    FlipFrameTextures();
    TrackGuiTexture(GetTexture("gui_portrait"));
    TrackGuiTexture(GetTexture("gui_other"));
    // The different case is deliberate: names match without regard to it. One reference left in
    // either list would keep the texture findable.
    UntrackGuiTextureByName("GUI_Portrait");
    EXPECT_EQ(FindTexture("gui_portrait"), nullptr) << "both references, from both lists";
    EXPECT_NE(FindTexture("gui_other"), nullptr);
    // Releases what the lists still hold, here gui_other.
    ReleaseCachedTextures();
    EXPECT_EQ(FindTexture("gui_other"), nullptr);
}

// Vertices are equal when every vector, the colour and the further value are close; presence bits do not
// count, an absent vector reads zero, and an absent colour white.
TEST(MeshVertexKeyTest, EqualWithinTheTolerances)
{
    const Vector p{1, 2, 3};
    const Vector e{0, 0, 1};
    const Vector zero{0, 0, 0};
    const Vector white{1, 1, 1};
    const Vector red{1, 0, 0};
    // The tolerance of 1e-3 is bracketed from both sides: 0.0005 apart counts as equal, 0.002 does
    // not. The further value uses the same two steps.
    const Vector nearP{1.0005f, 2, 3};
    const Vector farP{1.002f, 2, 3};
    const float small = 0.0005f;
    const float big = 0.002f;
    const MeshVertexKey base(p, e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // No optional value was given, so no presence bit is set and the colour falls back to white.
    EXPECT_EQ(base.present, 0);
    EXPECT_EQ(base.colour, white);
    struct Case
    {
        MeshVertexKey key;
        bool equal;
        const char* what;
    } cases[] = {
        {{nearP, e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, true, "position within 1e-3"},
        {{farP, e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, false, "position 2e-3 apart"},
        {{p, e, &zero, nullptr, nullptr, &zero, &white, nullptr}, true, "zero vectors given, white given"},
        {{p, e, nullptr, nullptr, &red, nullptr, nullptr, nullptr}, false, "vector C differs"},
        {{p, e, nullptr, nullptr, nullptr, nullptr, &red, nullptr}, false, "colour differs"},
        {{p, e, nullptr, nullptr, nullptr, nullptr, nullptr, &small}, true, "further 5e-4 apart"},
        {{p, e, nullptr, nullptr, nullptr, nullptr, nullptr, &big}, false, "further 2e-3 apart"},
        {{p, red, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, false, "E differs"},
    };
    for (const Case& c : cases)
    {
        // Compared in both directions, since equality must not depend on which key is asked.
        EXPECT_EQ(base.Equals(c.key), c.equal) << c.what;
        EXPECT_EQ(c.key.Equals(base), c.equal) << c.what;
    }
    const MeshVertexKey full(p, e, &red, &red, &red, &red, &red, &big);
    // Six optional values are given but 15 is four bits, so not every one of them has a presence
    // bit.
    EXPECT_EQ(full.present, 15);
    EXPECT_EQ(full.further, big);
}

TEST(VerdanInterfaceTest, OneDisplayContextCountsItsUsesAndTheSmoothingSwitchStartsOn)
{
    // The count is compared with its value at the start, because it lives beyond this test. Each
    // GetDisplayContext call adds one, the call inside the comparison included.
    const int uses = GetDisplayContextUseCount();
    DisplaySettings* first = GetDisplayContext();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GetDisplayContext(), first);
    EXPECT_EQ(GetDisplayContextUseCount(), uses + 2);
    EXPECT_TRUE(GetSceneRenderFlag());
    SetSceneRenderFlag(false);
    EXPECT_FALSE(GetSceneRenderFlag());
    // Switched back on, because the setting would otherwise stay off for later tests.
    SetSceneRenderFlag(true);
}

// The hooks are plain functions without a context argument, so they count in globals.
int g_nReleases = 0;
int g_nRestores = 0;
void CountRelease()
{
    ++g_nReleases;
}
void CountRestore()
{
    ++g_nRestores;
}

class RenderDeviceTest : public vesktest::D3DRenderFixture
{
};

// The device's objects go before it is detached and come back only for a new device.
TEST_F(RenderDeviceTest, AttachingADeviceReleasesTheOldObjectsAndMakesThemAgain)
{
    // Kept in a local because detaching clears the engine's pointer, and the same device is
    // attached again below.
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    ASSERT_NE(device, nullptr);
    D3DRender::RegisterDeviceObjectHooks(CountRelease, CountRestore);
    // Zeroed after registering, so the counts cover the two SetRenderDevice calls alone.
    g_nReleases = g_nRestores = 0;
    SetRenderDevice(nullptr);
    EXPECT_EQ(g_nReleases, 1);
    EXPECT_EQ(g_nRestores, 0);
    EXPECT_EQ(D3DRender::GetEngineDevice(), nullptr);
    SetRenderDevice(device);
    EXPECT_EQ(g_nReleases, 1) << "no device was held";
    EXPECT_EQ(g_nRestores, 1);
    EXPECT_EQ(D3DRender::GetEngineDevice(), device);
    // The hooks go before the fixture tears down, so later device changes do not call them.
    D3DRender::UnregisterDeviceObjectHooks(CountRelease, CountRestore);
}

} // namespace
