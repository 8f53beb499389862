// The minimap (panel 30): its three sizes and the growing step, windows fitted to narrow maps, scrolling
// with the player and its clamp at the map's edges, icons placed and shown as the world says, rows that
// are no map, and the fog texture following the area's grid.
#include "screens/panelareaminimap.h"

#include "base/2da.h"
#include "gui/guipanelmanager.h"
#include "support/twodabuilder.h"

#include "gui/guitest_fixture.h"

#include <algorithm>
#include <vector>

namespace
{

using namespace guitest;

// Runs the minimap panel against a scripted world and checks the rectangles, icons and fog texels
// that result. The panel gets its area table, player position, icons and explored cells through
// the IMiniMapWorld interface, which this class answers from plain public fields. A test changes
// those fields, lets the panel take them in with SetArea, UpdateFrame or Draw, and compares
// pixels. The world must be installed before a panel is opened and must outlive it, which the
// fixture's SetUp and TearDown see to.
class FakeMiniMapWorld : public IMiniMapWorld
{
public:
    const C2DA* GetTable() override { return m_pTable; }
    // The player is found on every call, so these tests cover only the case of a known position.
    bool GetPlayer(float& x, float& y, float& heading) override
    {
        x = m_fX;
        y = m_fY;
        heading = m_fHeading;
        return true;
    }
    // An empty word list means the area has no fog grid. The pointer handed out leads into
    // m_aWords and lasts only until SetGrid refills it.
    bool GetFogGrid(int32_t& columns, int32_t& rows, const uint32_t*& words) override
    {
        if (m_aWords.empty())
            return false;
        columns = m_nColumns;
        rows = m_nRows;
        words = m_aWords.data();
        return true;
    }
    // Reports a change once: the flag is cleared on reading, and with no change the four bounds
    // are left untouched.
    bool TakeFogChanges(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override
    {
        if (!m_bChanged)
            return false;
        left = m_aChange[0];
        top = m_aChange[1];
        right = m_aChange[2];
        bottom = m_aChange[3];
        m_bChanged = false;
        return true;
    }
    std::vector<Icon> CollectIcons() override { return m_aIcons; }
    // The shift moves creatures but not waypoints. A hidden object still returns true with visible
    // off, whereas a gone one returns false.
    bool GetIconState(const Icon& icon, float& x, float& y, bool& visible) override
    {
        x = icon.m_fX + m_fCreatureShift * (icon.m_bWaypoint ? 0.0f : 1.0f);
        y = icon.m_fY;
        visible = icon.m_nId != m_nHiddenId;
        return icon.m_nId != m_nGoneId;
    }
    // Each row starts on a new word, so the width is rounded up: 40 columns need 2 words a row, 70
    // need 3. All cells start unexplored, and no change is flagged.
    void SetGrid(int32_t columns, int32_t rows)
    {
        m_nColumns = columns;
        m_nRows = rows;
        m_aWords.assign(size_t(rows) * size_t((columns + 31) / 32), 0u);
    }

    const C2DA* m_pTable = nullptr;
    float m_fX = 50.0f, m_fY = 50.0f, m_fHeading = 30.0f;
    int32_t m_nColumns = 0, m_nRows = 0;
    // One bit per cell, set once it is explored: bit column % 32 of word row x words per row +
    // column / 32.
    std::vector<uint32_t> m_aWords;
    bool m_bChanged = false;
    // Left, top, right and bottom of the changed cells, in that order.
    int32_t m_aChange[4] = {};
    std::vector<Icon> m_aIcons;
    float m_fCreatureShift = 0.0f;
    // The ids in these tests start at 1, so 0 here and below matches no icon.
    uint32_t m_nHiddenId = 0;
    uint32_t m_nGoneId = 0;
};

// Owns the panel, the world and the table. The world keeps a bare pointer to the table, which ties
// their lifetimes together.
class MiniMapTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        vesktest::TwoDATable table;
        table.columns = {"Label", "Tag",  "Image", "Left", "Top",  "Right", "Bottom", "M3", "M2", "M1", "M0",
                         "MX",    "MY",   "Name",  "Shown", "Scale", "U16", "Rotated", "U18", "Scroll", "Fog"};
        // Fills the 21 columns from the few that differ between areas. The fixed 0.5 in the Fog
        // column is the alpha expected when the fog is drawn.
        auto row = [&](const char* tag, const char* image, const char* left, const char* top, const char* right,
                       const char* bottom, const char* scale, const char* rotated, const char* scroll) {
            table.Row({tag, tag, image, left, top, right, bottom, "****", "****", "****", "****", "0", "0", "0", "1",
                       scale, "0", rotated, "0", scroll, "0.5"});
        };
        row("world", "****", "0", "0", "640", "480", "****", "0", "0");
        // Top is larger than bottom because world y grows upwards while pixels grow downwards. 100
        // x 100 units at scale 2.0 make an image of 200 x 200.
        row("marsh", "mm_marsh", "0", "100", "100", "0", "2.0", "0", "1");
        row("narrow", "mm_narrow", "0", "50", "100", "0", "1.0", "0", "0");
        row("tiny", "mm_tiny", "0", "100", "100", "0", "0.4", "0", "1");
        // Left equals right, so the area has no width and cannot be a map. The next row has proper
        // bounds but no image.
        row("flat", "mm_flat", "10", "100", "10", "0", "2.0", "0", "1");
        row("nomap", "****", "0", "100", "100", "0", "2.0", "0", "1");
        row("turned", "mm_turned", "0", "100", "100", "0", "2.0", "1", "0");
        vesktest::WriteFile(m_dir.Join("override/worldmapinfo.2da"), vesktest::Build2DAText(table));
        PutLayout("areaminimap", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {512, 8, 120, 120});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "LabelMapImage", 0, {0, 0, 64, 64});
            AddControl(gff, list, "LabelCompass", 1, {0, 0, 120, 120});
            AddControl(gff, list, "LabelPlayer", 2, {0, 0, 10, 10});
            AddControl(gff, list, "lNorth", 3, {0, 0, 20, 8});
            AddControl(gff, list, "lMapNote", 4, {0, 0, 8, 8});
        });
        m_pTable = std::make_unique<C2DA>(CResRef("worldmapinfo"), 0);
        // The table is read from the file just written, so it has to be loaded before the world
        // hands it to a panel.
        ASSERT_TRUE(m_pTable->Load2DArray());
        m_world.m_pTable = m_pTable.get();
        SetMiniMapWorld(&m_world);
    }
    // The panel goes first because it asks the world, then the world is taken out, and the table
    // it points to goes last.
    void TearDown() override
    {
        m_pPanel.reset();
        SetMiniMapWorld(nullptr);
        m_pTable.reset();
        GuiTest::TearDown();
    }
    // Replaces the panel of an earlier call, so references returned before are no longer valid.
    // The area is set before the mode, because an area that is no map puts the mode to 0.
    CPanelAreaMiniMap& Open(const char* area, int32_t mode)
    {
        m_pPanel = std::make_unique<CPanelAreaMiniMap>(&m_gui);
        m_pPanel->SetArea(area);
        m_pPanel->SetMapMode(mode);
        return *m_pPanel;
    }

    CGuiPanelManager m_gui;
    FakeMiniMapWorld m_world;
    std::unique_ptr<C2DA> m_pTable;
    std::unique_ptr<CPanelAreaMiniMap> m_pPanel;
};

TEST_F(MiniMapTest, CyclingGrowsIntoTheLargeSizeAndHidesAtOnce)
{
    CPanelAreaMiniMap& map = Open("marsh", 1);
    EXPECT_EQ(map.m_LabelMapImage.GetExtent(), (CGuiRect{0, 0, 200, 200}));
    // The window is the layout's 120 x 120 moved in by 1 pixel and made 3 smaller.
    EXPECT_EQ(map.GetExtent(), (CGuiRect{513, 9, 117, 117}));
    EXPECT_EQ(map.m_lNorth.GetExtent().left, 117 / 2 - 10) << "north stays centred";

    map.CycleMapMode();
    EXPECT_EQ(map.GetMapMode(), 2);
    EXPECT_EQ(map.GetExtent(), CPanelAreaMiniMap::kSmallRect) << "grows from the small rectangle";
    // Growing takes 0.25 seconds in all, so this is half way and the width must lie strictly
    // between both sizes.
    map.Update(0.125f);
    EXPECT_GT(map.GetExtent().width, 120);
    EXPECT_LT(map.GetExtent().width, 197);
    map.Update(0.125f);
    EXPECT_EQ(map.GetExtent(), (CGuiRect{433, 9, 197, 197}));
    // The compass frame runs its own animation and needs its own Update. It ends one pixel outside
    // the window on every side, 197 + 2 = 199.
    map.m_LabelCompass.Update(0.25f);
    EXPECT_EQ(map.m_LabelCompass.GetExtent(), (CGuiRect{-1, -1, 199, 199})) << "the frame grows with it";

    map.CycleMapMode();
    EXPECT_EQ(map.GetMapMode(), 0);
    EXPECT_EQ(map.GetExtent(), (CGuiRect{0, 0, -2, -2})) << "hidden without animation";
    // Longer than a whole growth, so an animation left running would show up here.
    map.Update(0.3f);
    EXPECT_EQ(map.GetExtent(), (CGuiRect{0, 0, -2, -2})) << "no growth left pending";
    map.CycleMapMode();
    EXPECT_EQ(map.GetMapMode(), 1);
}

TEST_F(MiniMapTest, ANarrowMapGetsANarrowerWindowAtTheRightEdge)
{
    CPanelAreaMiniMap& map = Open("narrow", 2);
    // Lets the growth finish, as the final rectangle is what counts.
    map.Update(0.25f);
    // The right edge stays where the full window has it: 533 + 97 = 630, as 433 + 197.
    EXPECT_EQ(map.GetExtent(), (CGuiRect{533, 9, 97, 47})) << "432 + 200 - 100 + 1, height the image's 50 - 3";
}

TEST_F(MiniMapTest, TheMapFollowsThePlayerAndStopsAtItsEdges)
{
    CPanelAreaMiniMap& map = Open("marsh", 1);
    // Window 117: half a window is 117 div 4 = 29 world units at scale 2.
    m_world.m_fX = 50.0f;
    m_world.m_fY = 50.0f;
    map.UpdateFrame();
    // (0 - 50 + 29) x 2 = -42 across, and (50 - 100 + 29) x 2 = -42 down, measured from the map's
    // top at 100.
    EXPECT_EQ(map.m_LabelMapImage.GetExtent(), (CGuiRect{-42, -42, 200, 200}));
    EXPECT_EQ(map.m_LabelPlayer.GetExtent().left, 117 / 2 - 5) << "the marker in the middle";
    EXPECT_FLOAT_EQ(map.m_LabelPlayer.GetBorder().GetProps().m_fFillRotation, 30.0f);

    m_world.m_fX = 10.0f; // near the map's left edge: X would be (0 - 10 + 29) x 2 = 38
    map.UpdateFrame();
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().left, 0);
    EXPECT_EQ(map.m_LabelPlayer.GetExtent().left, 117 / 2 - 38 - 5) << "left of the centre by the clamping shift";
    // The wanted shift is now 58, which would put the marker at 58 - 58 - 5 = -5.
    m_world.m_fX = 0.0f;
    map.UpdateFrame();
    EXPECT_EQ(map.m_LabelPlayer.GetExtent().left, 0) << "kept inside the window";
    m_world.m_fX = 100.0f;
    map.UpdateFrame();
    // Centring would give (0 - 100 + 29) x 2 = -142, but the image may go no further than window
    // minus image, -83.
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().left, 117 - 200);

    // This opens a new panel in place of the first, so map must not be used after it.
    CPanelAreaMiniMap& still = Open("narrow", 1);
    for (float x : {0.0f, 50.0f, 100.0f})
    {
        m_world.m_fX = x;
        still.UpdateFrame();
        EXPECT_EQ(still.m_LabelMapImage.GetExtent(), (CGuiRect{0, 0, 100, 50})) << "scroll flag 0 keeps it still";
    }
}

TEST_F(MiniMapTest, RowsThatAreNoMapHideTheMinimapAndAScaleBelowAHalfDoesNotScroll)
{
    CPanelAreaMiniMap& map = Open("tiny", 1);
    EXPECT_EQ(map.m_LabelMapImage.GetExtent(), (CGuiRect{0, 0, 40, 40}));
    m_world.m_fX = 10.0f;
    map.UpdateFrame();
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().left, 0) << "trunc(2 x 0.4) is 0: no scrolling";

    for (const char* area : {"flat", "nomap"})
    {
        // Starting from a proper map in mode 1 shows that SetArea itself switches the minimap off.
        CPanelAreaMiniMap& none = Open("marsh", 1);
        none.SetArea(area);
        EXPECT_EQ(none.GetMapMode(), 0) << area;
        EXPECT_TRUE(none.GetIcons().empty()) << area;
        // A frame update and a cycle must both cope with having no map.
        none.UpdateFrame();
        none.CycleMapMode();
        EXPECT_EQ(none.GetMapMode(), 0) << area << ": nothing to cycle to";
    }
    CPanelAreaMiniMap& unknown = Open("marsh", 1);
    unknown.SetArea("elsewhere");
    EXPECT_EQ(unknown.m_LabelMapImage.GetExtent().width, 200) << "no row: the previous map stays";
}

TEST_F(MiniMapTest, IconsSitWhereTheirObjectsAreAndShowAsTheWorldSays)
{
    // A waypoint without an image name gets ui_mp_reg and one with a name keeps it, while the
    // third, a creature, gets ui_mp_plot.
    m_world.m_aIcons = {{1, true, 25.0f, 75.0f, CQorString("")}, {2, true, 50.0f, 50.0f, CQorString("ui_mp_shop")},
                        {3, false, 10.0f, 10.0f, CQorString("")}};
    CPanelAreaMiniMap& map = Open("narrow", 1);
    ASSERT_EQ(map.GetIcons().size(), 3u);
    EXPECT_EQ(map.GetWaypointIconCount(), 2);
    EXPECT_EQ(map.GetIcons()[0].m_pLabel->GetBorder().GetProps().m_Fill, CResRef("ui_mp_reg"));
    EXPECT_EQ(map.GetIcons()[1].m_pLabel->GetBorder().GetProps().m_Fill, CResRef("ui_mp_shop"));
    EXPECT_EQ(map.GetIcons()[2].m_pLabel->GetBorder().GetProps().m_Fill, CResRef("ui_mp_plot"));

    // Three changes at once, each for a different purpose: creatures move by 20, icon 3 is hidden
    // and the object of icon 1 is gone.
    m_world.m_fCreatureShift = 20.0f;
    m_world.m_nHiddenId = 3;
    m_world.m_nGoneId = 1;
    map.UpdateFrame();
    // Map 100 x 50 at (0, 0): u = x / 100, v = y / 50 from the bottom.
    EXPECT_EQ(map.GetIcons()[1].m_pLabel->GetExtent().left, 50);
    // y = 50 is the top of this map, so v = 1 and the icon sits at pixel 0.
    EXPECT_EQ(map.GetIcons()[1].m_pLabel->GetExtent().top, 0);
    EXPECT_EQ(map.GetIcons()[2].m_pLabel->GetExtent().left, 30) << "a creature's icon follows it";
    // The creature's y of 10 gives v = 0.2, which is 50 - 10 = 40 pixels from the top.
    EXPECT_EQ(map.GetIcons()[2].m_pLabel->GetExtent().top, 40);
    EXPECT_FALSE(map.GetIcons()[2].m_pLabel->IsVisible());
    EXPECT_FALSE(map.GetIcons()[0].m_pLabel->IsVisible()) << "its object is gone";
    EXPECT_TRUE(map.GetIcons()[1].m_pLabel->IsVisible());
    m_world.m_nHiddenId = 0;
    map.UpdateFrame();
    EXPECT_TRUE(map.GetIcons()[2].m_pLabel->IsVisible()) << "shown again";

    // The area again: the old icons leave the panel, its own controls stay in their order, and the new
    // icons join after them.
    std::vector<const CGuiControl*> own;
    // Collects the panel's own controls by leaving out the icon labels and empty entries, as the
    // order to compare with after the reload.
    for (const CGuiControl* control : map.GetControls())
        if (control && std::none_of(map.GetIcons().begin(), map.GetIcons().end(),
                                    [control](const auto& icon) { return icon.m_pLabel.get() == control; }))
            own.push_back(control);
    const CGuiLabel* oldIcon = map.GetIcons()[0].m_pLabel.get();
    // Drops the creature, so the area comes back with the two waypoints only.
    m_world.m_aIcons.pop_back();
    map.SetArea("narrow");
    ASSERT_EQ(map.GetIcons().size(), 2u);
    // Must be an assertion that stops the test: std::equal below reads own.size() controls without
    // checking the second range's length.
    ASSERT_EQ(map.GetControls().size(), own.size() + 2);
    EXPECT_TRUE(std::equal(own.begin(), own.end(), map.GetControls().begin()));
    EXPECT_EQ(map.GetControls()[own.size()], map.GetIcons()[0].m_pLabel.get());
    EXPECT_EQ(map.GetControls()[own.size() + 1], map.GetIcons()[1].m_pLabel.get());
    EXPECT_NE(map.GetIcons()[0].m_pLabel.get(), oldIcon);
    EXPECT_EQ(map.GetIcons()[1].m_pLabel->GetBorder().GetProps().m_Fill, CResRef("ui_mp_shop"));

    CPanelAreaMiniMap& turned = Open("turned", 1);
    turned.UpdateFrame();
    // Map 200 x 200 in a 117 x 117 window: (50, 50) lands at (100, 100), mirrored to (17, 17).
    EXPECT_EQ(turned.GetIcons()[1].m_pLabel->GetExtent().left, 117 - 100);
    EXPECT_EQ(turned.GetIcons()[1].m_pLabel->GetExtent().top, 117 - 100);
    EXPECT_FLOAT_EQ(turned.m_LabelMapImage.GetBorder().GetProps().m_fFillRotation, 180.0f);
    // The half turn of the map is added to the player's heading, 30 + 180.
    EXPECT_FLOAT_EQ(turned.m_LabelPlayer.GetBorder().GetProps().m_fFillRotation, 210.0f);
}

TEST_F(MiniMapTest, TheFogTextureFollowsTheAreaGrid)
{
    m_world.SetGrid(40, 3);
    m_world.m_aWords[0] = 0x1u;                        // cell (0, 0) explored
    // 40 columns take 2 words a row, so row 2 starts at word 4, and column 33 is bit 1 of the word
    // after it.
    m_world.m_aWords[2 * 2 + 1] = 1u << (33 - 32);     // cell (33, 2)
    CPanelAreaMiniMap& map = Open("marsh", 1);
    auto* fog = dynamic_cast<CGuiMemoryPixelTexture*>(map.GetFogTexture());
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->GetWidth(), 40);
    EXPECT_EQ(fog->GetTexel(0, 0), 0) << "explored: clear";
    EXPECT_EQ(fog->GetTexel(1, 0), 0xFFFF) << "unexplored: opaque";
    EXPECT_EQ(fog->GetTexel(33, 2), 0);

    // Word 2 is the first of row 1, and bit 1 in it is column 1.
    m_world.m_aWords[2] = 0x2u; // cell (1, 1)
    m_world.m_bChanged = true;
    m_world.m_aChange[0] = 1;
    m_world.m_aChange[1] = 1;
    m_world.m_aChange[2] = 40; // bounds may reach the grid's size
    m_world.m_aChange[3] = 3;
    // Draw collects the reported change, updates the texels and then paints the fog once over the
    // map image.
    map.Draw(0.016f);
    EXPECT_EQ(fog->GetTexel(1, 1), 0);
    EXPECT_EQ(fog->m_nDraws, 1);
    EXPECT_FLOAT_EQ(fog->m_LastQuad.alpha, 0.5f);
    EXPECT_EQ(fog->m_LastQuad.rect, map.m_LabelMapImage.GetExtent());

    // Another area with a larger grid: a texture of its size, so that no cell lands outside it.
    m_world.SetGrid(70, 5);
    // 70 columns take 3 words a row: word 14 is the last of the 15, and bit 5 in it is column 69,
    // the grid's far corner.
    m_world.m_aWords[4 * 3 + 2] = 1u << (69 - 64);
    map.SetArea("narrow");
    // The texture has to be fetched again, since a grid of another size brings a new one.
    fog = dynamic_cast<CGuiMemoryPixelTexture*>(map.GetFogTexture());
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->GetWidth(), 70);
    EXPECT_EQ(fog->GetHeight(), 5);
    EXPECT_EQ(fog->GetTexel(69, 4), 0);
    // SetGrid flags no change, so the panel has to notice the new size itself when it draws.
    m_world.SetGrid(8, 2);
    map.Draw(0.016f);
    fog = dynamic_cast<CGuiMemoryPixelTexture*>(map.GetFogTexture());
    ASSERT_NE(fog, nullptr);
    EXPECT_EQ(fog->GetWidth(), 8) << "a grid changed under a drawn map is followed too";
}

} // namespace
