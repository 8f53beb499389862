// The world map (panel 49) over a layout and a "worldmapinfo" table built in code and a world the test
// describes: which rows become markers (and which rows cannot be mapped), the pointer's highlight range, the
// answers to a confirmed marker, the area view's missing picture and fogged icons, and the travel question's
// format text.
#include "screens/panelworldmap.h"

#include "base/2da.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelfactory.h"
#include "screens/panelingametabs.h"
#include "screens/panelmaplegend.h"
#include "screens/panelselectarea.h"
#include "support/twodabuilder.h"

#include "gui/guitest_fixture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace guitest;

// One area row of the table, by the columns the map reads.
struct AreaRow
{
    std::string tag;
    std::string image;
    // World coordinates with y pointing up, so top is the larger: the marsh runs from -20 to 20
    // and from 10 to -10, which makes it 40 wide and 20 high.
    int left, top, right, bottom;
    // The marker's place on the world image, in the units of the world row's size and not in the
    // area's own coordinates.
    float x, y;
    int name;
    int shown;
    // Opacity of the overlay on unexplored cells. Above 0.95 it also hides the icons that stand on
    // them.
    float fog = 0.0f;
    // With 1 the area picture is turned by 180 degrees, and the positions and headings on it turn
    // with it.
    int rotated = 0;
};

std::string WorldTable(int worldWidth, int worldHeight, const std::vector<AreaRow>& rows)
{
    vesktest::TwoDATable table;
    for (int c = 0; c <= 20; ++c)
        table.columns.push_back("C" + std::to_string(c));
    // The first row describes the world, not an area. Its columns 5 and 6 are the image size,
    // while in an area row the same columns hold right and bottom.
    std::vector<std::string> world(21, "");
    world[0] = "world";
    world[5] = std::to_string(worldWidth);
    world[6] = std::to_string(worldHeight);
    table.Row(world);
    for (const AreaRow& r : rows)
    {
        std::vector<std::string> cells(21, "");
        cells[1] = r.tag;
        cells[2] = r.image;
        cells[3] = std::to_string(r.left);
        cells[4] = std::to_string(r.top);
        cells[5] = std::to_string(r.right);
        cells[6] = std::to_string(r.bottom);
        // The four state pictures stand in reverse order: state s is in column 10 - s, so state 2
        // is found in column 8.
        cells[7] = "mk_state3";
        cells[8] = "mk_state2";
        cells[9] = "mk_state1";
        cells[10] = "mk_state0";
        cells[11] = std::to_string(r.x);
        cells[12] = std::to_string(r.y);
        cells[13] = std::to_string(r.name);
        cells[14] = std::to_string(r.shown);
        cells[17] = std::to_string(r.rotated);
        cells[20] = std::to_string(r.fog);
        table.Row(cells);
    }
    return vesktest::Build2DAText(table);
}

// Answers the map's questions from plain members that a test sets. Since the map asks again as it
// goes, a test can change a state or the fog grid while the panel is open.
class FakeWorld : public IWorldMapWorld
{
public:
    const C2DA* GetTable() override { return m_pTable; }
    const C2DA* GetMapNoteTable() override { return m_pNotes; }
    bool HasActiveArea() override { return !m_sActive.empty(); }
    CQorString GetActiveAreaTag() override { return CQorString(m_sActive.c_str()); }
    const uint32_t* GetFogGrid(int32_t& columns, int32_t& rows) override
    {
        // The size is reported even when there is no grid, in which case the pointer is null.
        columns = m_nFogColumns;
        rows = m_nFogRows;
        return m_aFog.empty() ? nullptr : m_aFog.data();
    }
    // Explored ground is whatever lies west of one x; y plays no part. The default limit is so
    // large that the whole area counts as explored.
    bool IsPointExplored(float x, float) override { return x < m_fExploredBelowX; }
    bool GetPlayer(CWorldMapPlayerInfo& out) override
    {
        out = m_Player;
        return m_bHasPlayer;
    }
    uint16_t GetAreaState(const CQorString& tag) override
    {
        // A tag that no test has set is in state 0, in which an area can be highlighted. The
        // lookup is by exact spelling.
        const auto it = m_States.find(tag.CStr());
        return it != m_States.end() ? it->second : 0;
    }
    std::vector<CWorldMapIconInfo> CollectIcons() override { return m_Icons; }
    bool IsIconExplored(const CWorldMapIconInfo& icon) override
    {
        // Icons follow the same limit as points, so setting one number fogs both.
        return IsPointExplored(icon.m_fX, icon.m_fY);
    }
    CQorString GetIconText(const CWorldMapIconInfo& icon) override { return CQorString("icon"); }
    // Travel is just recorded, so a test can check both the tag and that it happened once.
    void Travel(const CQorString& tag) override { m_Travels.push_back(tag.CStr()); }

    // These point at tables that WorldMapTest owns, and stay null until a test supplies one.
    const C2DA* m_pTable = nullptr;
    const C2DA* m_pNotes = nullptr;
    std::string m_sActive;
    CWorldMapPlayerInfo m_Player;
    bool m_bHasPlayer = true;
    std::map<std::string, uint16_t> m_States;
    std::vector<CWorldMapIconInfo> m_Icons;
    float m_fExploredBelowX = 1.0e9f;
    int32_t m_nFogColumns = 0;
    int32_t m_nFogRows = 0;
    // One word for each grid row, with bit c standing for column c; a set bit means explored.
    std::vector<uint32_t> m_aFog;
    std::vector<std::string> m_Travels;
};

class WorldMapTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        CPanelFactory& factory = GetPanelFactory();
        // The factory is shared and keeps its makers from one test to the next, so a maker is
        // registered just when it is not there yet.
        if (!factory.HasMaker(kPanelWorldMap))
            factory.RegisterMaker(kPanelWorldMap, MakePanel<CPanelWorldMap>);
        if (!factory.HasMaker(kPanelConfirmation))
            factory.RegisterMaker(kPanelConfirmation, MakePanel<CPanelConfirmation>);
        if (!factory.HasMaker(kPanelInGameTabs))
            factory.RegisterMaker(kPanelInGameTabs, MakePanel<CPanelInGameTabs>);
        if (!factory.HasMaker(kPanelMapLegend))
            factory.RegisterMaker(kPanelMapLegend, MakePanel<CPanelMapLegend>);
        if (!factory.HasMaker(kPanelSelectArea))
            factory.RegisterMaker(kPanelSelectArea, MakePanel<CPanelSelectArea>);
        // The remembered hover is kept outside the panel, so without this reset a highlight from
        // an earlier test could show up in this one.
        CPanelWorldMap::ResetHoverMemories();
        SetWorldMapWorld(&m_world);
        // The map image label is 560 x 300 at (40, 70): the map is 512 x 256 at (64, 92).
        PutLayout("kyv_worldmap",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      AddControl(gff, list, "TitleArea", id++, {40, 20, 560, 30});
                      AddControl(gff, list, "LabelMapImage", id++, {40, 70, 560, 300});
                      AddControl(gff, list, "LabelAreaMap", id++, {40, 70, 560, 300});
                      AddControl(gff, list, "LabelPlayer", id++, {0, 0, 8, 8});
                      AddControl(gff, list, "LabelSelect", id++, {0, 0, 40, 40});
                      AddControl(gff, list, "ButtonLegend", id++, {60, 410, 150, 30});
                      AddControl(gff, list, "ButtonBack", id++, {430, 410, 150, 30});
                      AddControl(gff, list, "ButtonToggle", id++, {245, 410, 150, 30});
                      AddControl(gff, list, "LabelText", id++, {0, 0, 120, 20});
                      AddControl(gff, list, "LabelPlayerArea", id++, {0, 0, 12, 12});
                      AddControl(gff, list, "LabelMapNote", id++, {0, 0, 10, 10});
                      AddControl(gff, list, "Ltextna", id++, {200, 205, 240, 30});
                  });
    }
    void TearDown() override
    {
        // The panels go first, while the world and the tables they read from still exist.
        m_gui.DestroyPanels();
        SetWorldMapWorld(nullptr);
        m_table.reset();
        m_notes.reset();
        GuiTest::TearDown();
    }

    // Writes the table as an override file, has the directory listed anew so the file is found,
    // and loads it. Assigning m_table frees the table loaded before, so a map opened on that one
    // has to be deleted before the next call.
    void UseTable(int worldWidth, int worldHeight, const std::vector<AreaRow>& rows)
    {
        vesktest::WriteFile(m_dir.Join("override/worldmapinfo.2da"),
                            WorldTable(worldWidth, worldHeight, rows));
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
        m_table = std::make_unique<C2DA>(CResRef("worldmapinfo"), 0);
        ASSERT_TRUE(m_table->Load2DArray());
        m_world.m_pTable = m_table.get();
    }

    CPanelWorldMap* Open() { return m_gui.NewPanelAs<CPanelWorldMap>(kPanelWorldMap); }
    // Puts the cursor on a point and lets the draw find the nearest target.
    void PointAt(CPanelWorldMap& map, int32_t x, int32_t y)
    {
        // Moving the cursor does not pick a target yet; the draw that follows does.
        map.MoveCursor(x, y, true);
        map.Draw(0.0f);
    }
    CPanelConfirmation* Box() { return m_gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation); }

    CGuiPanelManager m_gui;
    FakeWorld m_world;
    std::unique_ptr<C2DA> m_table;
    std::unique_ptr<C2DA> m_notes;
};

// Marsh 40 x 20 world units at marker (32, 8) of a 64 x 32 world image; fen 20 x 20 at (48, 24).
const AreaRow kMarsh{"duskmarsh", "map_marsh", -20, 10, 20, -10, 32.0f, 8.0f, 500, 1};
const AreaRow kFen{"fenhold", "map_fen", -10, 10, 10, -10, 48.0f, 24.0f, 501, 1};

TEST_F(WorldMapTest, ShownRowsAndTheCurrentAreaBecomeMarkersAndUnmappableRowsAreLeftOff)
{
    AreaRow hiddenCurrent = kMarsh;
    hiddenCurrent.shown = 0;
    AreaRow hiddenOther = kFen;
    hiddenOther.shown = 0;
    // Both rows are marked as shown, so their size is the sole reason to skip them: here left
    // equals right, and in the next row top equals bottom.
    AreaRow noWidth{"flat", "", 5, 10, 5, -10, 10.0f, 10.0f, 502, 1};
    AreaRow noHeight{"thin", "", -5, 3, 5, 3, 12.0f, 10.0f, 503, 1};
    UseTable(64, 32, {hiddenCurrent, hiddenOther, noWidth, noHeight});
    // The table spells the tag in lower case, so the current area is matched without regard to
    // case.
    m_world.m_sActive = "DUSKMARSH";
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetAreaCount(), 1)
        << "only the current area, though not shown; zero-sized rows are skipped";
    // Indexes count the markers that were made, so the areas left off take up no numbers.
    EXPECT_EQ(map->GetCurrentArea(), 0);
    const CWorldMapAreaButton* marsh = map->GetAreaButton(0);
    // Marker at 40 + 560 * 32 / 64 = 320, 70 + 300 * 8 / 32 = 145.
    EXPECT_EQ(marsh->m_Marker, (CGuiRect{304, 129, 32, 32}));
    EXPECT_EQ(marsh->m_nWidth, 40);
    EXPECT_EQ(marsh->m_nHeight, 20);
    // The 512 x 256 map is centred in the 560 x 300 label: 40 + (560 - 512) / 2 = 64 and 70 + (300
    // - 256) / 2 = 92.
    EXPECT_EQ(map->GetMapRect(), (CGuiRect{64, 92, 512, 256}));
    // 40 x 20 fitted into 512 x 256: 512 x 256, centred.
    EXPECT_EQ(map->GetAreaMapRect(), (CGuiRect{64, 92, 512, 256}));
    EXPECT_EQ(map->GetView(), 1);

    // The toggle shows the world view with the one marker highlighted.
    map->Toggle();
    map->Draw(0.0f);
    EXPECT_EQ(map->GetView(), 0);
    EXPECT_EQ(map->GetSelectedArea(), 0);
    EXPECT_TRUE(map->GetTooltip().IsVisible());
    EXPECT_EQ(map->GetTooltip().GetText().GetProps().m_nStrRef, 500);
    // The frame is 40 x 40 and centred on the marker at (320, 145), so its corner is at (300,
    // 125).
    EXPECT_EQ(map->GetSelectLabel().GetExtent(), (CGuiRect{300, 125, 40, 40}));
}

TEST_F(WorldMapTest, WithoutATableOrAnyRowOrAWorldSizeNothingIsIndexed)
{
    // No table at all.
    m_world.m_sActive = "duskmarsh";
    // m_pTable is still null here. The calls below have nothing to check but that the map gets
    // through them with no areas.
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetAreaCount(), 0);
    EXPECT_EQ(map->GetCurrentArea(), -1);
    map->Toggle();
    map->Toggle();
    map->PlacePlayerInArea();
    PointAt(*map, 100, 100);
    m_gui.DeletePanel(kPanelWorldMap);
    // DeletePanel is followed by a Draw so that the manager is done with the old map before
    // another is opened.
    m_gui.Draw(0.0f);

    // A world row of size 0 puts the markers at the image's corner instead of dividing by it.
    UseTable(0, 0, {kMarsh});
    map = Open();
    ASSERT_EQ(map->GetAreaCount(), 1);
    // With no size to scale by, the marker's centre falls on the label's corner (40, 70), and half
    // its 32 units comes off each coordinate: (24, 54).
    EXPECT_EQ(map->GetAreaButton(0)->m_Marker, (CGuiRect{24, 54, 32, 32}));
}

TEST_F(WorldMapTest, ThePointerHighlightsWithinThirtyUnitsAndNeverAnAreaInStateThree)
{
    UseTable(64, 32, {kMarsh, kFen});
    m_world.m_sActive = "duskmarsh";
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    map->Toggle();
    // The fen's marker centre: 40 + 560 * 48 / 64 = 460, 70 + 300 * 24 / 32 = 295.
    struct Case
    {
        int dx, dy;
        uint16_t state;
        bool highlighted;
    };
    // Offset (18, 24) is exactly 30 away and still counts, while (22, 21) is about 30.4 away and
    // does not. State 3 is tried right on the centre, so distance cannot be what rules it out.
    const Case cases[] = {
        {30, 0, 0, true}, {18, 24, 1, true}, {31, 0, 0, false}, {22, 21, 2, false}, {0, 0, 3, false},
    };
    for (const Case& c : cases)
    {
        m_world.m_States["fenhold"] = c.state;
        // Clears the highlight of the case before, which would otherwise pass for a hit.
        PointAt(*map, 100, 400); // nothing near
        PointAt(*map, 460 + c.dx, 295 + c.dy);
        // Both conditions are needed: the selected index alone does not tell whether anything is
        // highlighted at the moment.
        EXPECT_EQ(map->GetTooltip().IsVisible() && map->GetSelectedArea() == 1, c.highlighted)
            << "offset " << c.dx << "," << c.dy << " state " << c.state;
    }
}

TEST_F(WorldMapTest, AConfirmedMarkerAsksTravelsOrRefuses)
{
    m_talk.m_texts[7673] = "Travel to %s?";
    m_talk.m_texts[501] = "Fen Hold";
    UseTable(64, 32, {kMarsh, kFen});
    m_world.m_sActive = "duskmarsh";
    m_world.m_Player.m_sAreaTag = "duskmarsh";
    // The tabs are opened so that accepting the question can be seen to close them.
    m_gui.NewPanel(kPanelInGameTabs);
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    // One call does three things: it permits travel, switches to the world view and selects the
    // named area.
    map->ShowMapDestination("fenhold");
    ASSERT_TRUE(map->IsTravelAllowed());
    ASSERT_EQ(map->GetView(), 0);
    EXPECT_EQ(map->GetSelectedArea(), 1);

    // The area the player stands in, even with travel allowed.
    map->SelectArea(0);
    map->GetAreaButton(0)->HandleInputEvent(5, 1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetMessageStrRef(), 123921);
    EXPECT_EQ(Box()->GetSingleButton(), 1);
    m_gui.DeletePanel(kPanelConfirmation);
    m_gui.Draw(0.0f);

    // A state that forbids travel.
    map->SelectArea(1);
    // The state is changed with the map open, and the press has to go by the new value.
    m_world.m_States["fenhold"] = 2;
    map->GetAreaButton(1)->HandleInputEvent(5, 1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetMessageStrRef(), 8080);
    Box()->GetOkButton().HandleInputEvent(5, 1);
    EXPECT_EQ(Box(), nullptr) << "its button closes the refusal";
    m_gui.Draw(0.0f);

    // Allowed: the question names the area; accepting it closes the tabs and travels.
    m_world.m_States["fenhold"] = 1;
    map->GetAreaButton(1)->HandleInputEvent(5, 1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_STREQ(Box()->GetMessageText().CStr(), "Travel to Fen Hold?");
    EXPECT_EQ(Box()->GetSingleButton(), 0);
    Box()->GetOkButton().HandleInputEvent(5, 1);
    // The list holds a single entry, so the two refused presses before this one started no travel.
    EXPECT_EQ(m_world.m_Travels, (std::vector<std::string>{"fenhold"}));
    EXPECT_EQ(m_gui.GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_EQ(Box(), nullptr);
}

TEST_F(WorldMapTest, WithoutPermissionEveryMarkerIsRefusedAndTheQuestionsTextIsNeverAFormatOfOtherKinds)
{
    m_talk.m_texts[501] = "Fen Hold";
    UseTable(64, 32, {kMarsh, kFen});
    m_world.m_sActive = "duskmarsh";
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    map->Toggle();
    map->SelectArea(1);
    map->GetAreaButton(1)->HandleInputEvent(5, 1);
    ASSERT_NE(Box(), nullptr);
    // The fen is in state 0 here, so the refusal comes from the missing permission. The message is
    // the same as for a state that forbids travel.
    EXPECT_EQ(Box()->GetMessageStrRef(), 8080);
    m_gui.DeletePanel(kPanelConfirmation);
    m_gui.Draw(0.0f);

    map->EnableTravel();
    map->Toggle();
    // The markers are pressed in the world view, so the view is made certain before the loop.
    ASSERT_EQ(map->GetView(), 0);
    // The name is filled in just when the text has one %s and no other conversion. These four have
    // a wrong kind, one too many, an added %n, and none at all, so they appear unchanged.
    for (const char* text : {"Go to %d?", "%s and %s", "%n%s", "Travel on?"})
    {
        // The text is swapped while the map is open, so it has to be read anew for each question.
        m_talk.m_texts[7673] = text;
        map->SelectArea(1);
        map->GetAreaButton(1)->HandleInputEvent(5, 1);
        ASSERT_NE(Box(), nullptr);
        EXPECT_STREQ(Box()->GetMessageText().CStr(), text) << "shown as it stands";
        m_gui.DeletePanel(kPanelConfirmation);
        m_gui.Draw(0.0f);
    }
}

TEST_F(WorldMapTest, TheAreaViewShowsItsMissingPictureAndHidesFoggedIcons)
{
    AreaRow noImage = kMarsh;
    noImage.image = "";
    UseTable(64, 32, {noImage});
    m_world.m_sActive = "duskmarsh";
    m_world.m_Icons = {{0, true, -10.0f, 0.0f, ""}, {3, false, 10.0f, 0.0f, ""}};
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->GetNoMapLabel().IsVisible());
    // Both icons exist although neither is visible. Nothing is fogged at this point, so it is the
    // missing picture that hides them.
    ASSERT_EQ(map->GetIconCount(), 2);
    EXPECT_FALSE(map->GetIcon(0)->IsVisible());
    EXPECT_FALSE(map->GetIcon(1)->IsVisible());
    m_gui.DeletePanel(kPanelWorldMap);
    m_gui.Draw(0.0f);

    // With a picture: above 0.95 the icon on an unexplored cell stays hidden and has no tooltip.
    for (const float fog : {0.95f, 0.96f})
    {
        AreaRow fogged = kMarsh;
        fogged.fog = fog;
        UseTable(64, 32, {fogged});
        m_world.m_fExploredBelowX = 0.0f; // the west half is explored
        // Keeps the icon hovered in the first round from counting in the second.
        CPanelWorldMap::ResetHoverMemories();
        map = Open();
        ASSERT_NE(map, nullptr);
        EXPECT_FALSE(map->GetNoMapLabel().IsVisible());
        ASSERT_EQ(map->GetIconCount(), 2);
        // x -10 of -20..20 lies at a quarter of the 512 map: 64 + 128 = 192; y 0 at the middle row 220.
        EXPECT_EQ(map->GetIcon(0)->GetExtent(), (CGuiRect{187, 215, 10, 10}));
        EXPECT_TRUE(map->GetIcon(0)->IsVisible());
        // The limit itself still shows the icon: 0.95 leaves it visible and 0.96 hides it. Icon 0
        // stands on explored ground and is visible both times.
        EXPECT_EQ(map->GetIcon(1)->IsVisible(), fog <= 0.95f) << fog;
        // Icon 1 at x 10 is three quarters across: 64 + 384 = 448, which is 320 + 128.
        PointAt(*map, 320 + 128, 220);
        EXPECT_EQ(map->GetTooltip().IsVisible(), fog <= 0.95f) << fog;
        m_gui.DeletePanel(kPanelWorldMap);
        m_gui.Draw(0.0f);
    }
}

TEST_F(WorldMapTest, AnInvalidStateLeavesTheMarkerWithoutAPictureAndTheLegendOpensOnlyInTheAreaView)
{
    UseTable(64, 32, {kMarsh, kFen});
    m_world.m_sActive = "duskmarsh";
    // The table has pictures for states 0 to 3, so state 4 has none to show and the marker's fill
    // stays empty.
    m_world.m_States["fenhold"] = 4;
    m_world.m_States["duskmarsh"] = 2;
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->GetAreaButton(1)->m_bHasPicture);
    EXPECT_EQ(map->GetAreaButton(1)->GetBorder().GetProps().m_Fill, CResRef());
    EXPECT_EQ(map->GetAreaButton(0)->GetBorder().GetProps().m_Fill, CResRef("mk_state2"));

    map->Toggle();
    map->GetLegendButton().HandleInputEvent(5, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelMapLegend), nullptr) << "the world view's legend button does nothing";
    map->Toggle();
    map->GetLegendButton().HandleInputEvent(5, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelMapLegend), nullptr) << "not while it fades in";
    // Ten draws of 0.05 add up to 0.5, enough for the fade to end, after which the same press
    // opens the legend.
    for (int i = 0; i < 10; ++i)
        map->Draw(0.05f);
    map->GetLegendButton().HandleInputEvent(5, 1);
    EXPECT_NE(m_gui.GetPanel(kPanelMapLegend), nullptr);
}

TEST_F(WorldMapTest, ThePlayerMarkerFollowsThePlayerAndARotatedAreaMirrorsIt)
{
    for (const int rotated : {0, 1})
    {
        AreaRow marsh = kMarsh;
        marsh.rotated = rotated;
        UseTable(64, 32, {marsh});
        m_world.m_sActive = "duskmarsh";
        m_world.m_Player.m_fX = 10.0f; // three quarters across
        m_world.m_Player.m_fY = 5.0f;  // three quarters up
        m_world.m_Player.m_fHeading = 30.0f;
        // The icon stands where the player does, so the two are expected around one centre: 6 off
        // for the 12-unit marker, 5 off for the 10-unit icon.
        m_world.m_Icons = {{0, true, 10.0f, 5.0f, ""}};
        CPanelWorldMap* map = Open();
        ASSERT_NE(map, nullptr);
        const int32_t x = rotated ? 64 + 128 : 64 + 384;
        // y 5 lies a quarter below the top of the range 10 to -10, which is 64 of 256. Turned
        // round, it is the same distance from the bottom: 192.
        const int32_t y = rotated ? 92 + 192 : 92 + 64;
        EXPECT_EQ(map->GetCursorX(), x);
        EXPECT_EQ(map->GetCursorY(), y);
        EXPECT_EQ(map->GetPlayerMarker().GetExtent(), (CGuiRect{x - 6, y - 6, 12, 12}));
        EXPECT_EQ(map->GetIcon(0)->GetExtent(), (CGuiRect{x - 5, y - 5, 10, 10}));
        // Turning the picture by 180 degrees turns the heading too: 30 + 180 = 210.
        EXPECT_FLOAT_EQ(map->GetPlayerHeading(), rotated ? 210.0f : 30.0f);
        EXPECT_FLOAT_EQ(map->GetPlayerMarker().GetBorder().GetProps().m_fFillRotation,
                        rotated ? 210.0f : 30.0f);
        EXPECT_FLOAT_EQ(map->GetAreaMapLabel().GetBorder().GetProps().m_fFillRotation,
                        rotated ? 180.0f : 0.0f);
        // The map has to be gone before the next round's UseTable frees the table it was opened
        // on.
        m_gui.DeletePanel(kPanelWorldMap);
        m_gui.Draw(0.0f);
    }
}

TEST_F(WorldMapTest, TheLegendNamesTheFirstSevenNoteTypesAndTheAreaListHandsTheMapItsEmptyChoice)
{
    // Three note types: one with an icon, one with an empty icon cell, one whose row ends before the icon.
    vesktest::TwoDATable notes;
    notes.columns = {"Label", "Icon", "Name"};
    notes.Row({"Landmark", "ui_mn_landmark", "610"});
    notes.Row({"Shrine", "", "611"});
    notes.Row({"Short"});
    vesktest::WriteFile(m_dir.Join("override/mapnotes.2da"), vesktest::Build2DAText(notes));
    m_pResMan->RemoveDirectory("OVERRIDE:");
    m_pResMan->AddDirectory("OVERRIDE:");
    m_notes = std::make_unique<C2DA>(CResRef("mapnotes"), 0);
    ASSERT_TRUE(m_notes->Load2DArray());
    m_world.m_pNotes = m_notes.get();
    auto* legend = m_gui.NewPanelAs<CPanelMapLegend>(kPanelMapLegend);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetIcon(0).GetBorder().GetProps().m_Fill, CResRef("ui_mn_landmark"));
    // An empty icon cell, a row that ends too early and a row that does not exist all fall back to
    // the same picture.
    for (int32_t row = 1; row < CPanelMapLegend::kRows; ++row)
        EXPECT_EQ(legend->GetIcon(row).GetBorder().GetProps().m_Fill, CResRef("ui_mapnote")) << row;
    // The missing icon does not cost the row its name.
    EXPECT_EQ(legend->GetName(1).GetText().GetProps().m_nStrRef, 611);
    EXPECT_EQ(legend->GetFocusControl(), &legend->GetBackButton());
    // Neither 0 nor -1 counts as a press, so the button leaves the legend open.
    for (const intptr_t value : {intptr_t(0), intptr_t(-1)})
    {
        legend->GetBackButton().HandleInputEvent(5, value);
        EXPECT_NE(m_gui.GetPanel(kPanelMapLegend), nullptr) << value;
    }
    legend->HandleInputEvent(37, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelMapLegend), nullptr);

    UseTable(64, 32, {kMarsh, kFen});
    m_world.m_sActive = "duskmarsh";
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    map->SelectArea(1);
    ASSERT_TRUE(map->GetTooltip().IsVisible());
    auto* areas = m_gui.NewPanelAs<CPanelSelectArea>(kPanelSelectArea);
    ASSERT_NE(areas, nullptr);
    EXPECT_EQ(areas->GetAreaIndex(), -1);
    // The list has no area chosen, so closing it passes -1 to the map, which takes that as
    // highlighting nothing.
    areas->HandleInputEvent(6, 1);
    EXPECT_FALSE(map->GetTooltip().IsVisible()) << "its -1 clears the map's highlight";
    EXPECT_EQ(m_gui.GetPanel(kPanelSelectArea), nullptr);
}

TEST_F(WorldMapTest, ThePadMovesFromTheButtonsOntoTheMapAndAlongItsMarkersAndTheAreaViewStaysOnTheCurrentArea)
{
    AreaRow third = kFen;
    third.tag = "ridge";
    third.x = 8.0f;
    UseTable(64, 32, {kMarsh, kFen, third});
    m_world.m_sActive = "duskmarsh";
    // The third marker is there to be skipped: without it, stepping between two markers would not
    // show that those without a picture are passed by.
    m_world.m_States["ridge"] = 5; // no picture: the pad passes it by
    m_world.m_Icons = {{0, true, -10.0f, 0.0f, ""}, {1, true, 10.0f, 0.0f, ""}};
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->GetFocusControl(), &map->GetBackButton());

    // Area view: down from a button goes to the first visible icon; next and previous step the icons.
    map->GetBackButton().HandleInputEvent(13, -1);
    EXPECT_EQ(map->GetFocusControl(), map->GetIcon(0));
    EXPECT_EQ(map->GetHoveredIcon(), 0);
    map->GetIcon(0)->HandleInputEvent(18, -1);
    EXPECT_EQ(map->GetHoveredIcon(), 1);
    map->GetIcon(1)->HandleInputEvent(18, -1);
    EXPECT_EQ(map->GetHoveredIcon(), 0) << "wrapping";
    map->GetIcon(0)->HandleInputEvent(25, 1);
    EXPECT_EQ(map->GetFocusControl(), &map->GetToggleButton()) << "up from the map goes to the toggle";

    // World view: onto the selected marker, then along the markers that have a picture.
    map->Toggle();
    // The area selected on entering the world view is the current one, so the focus lands on
    // marker 0.
    map->GetToggleButton().HandleInputEvent(13, -1);
    EXPECT_EQ(map->GetFocusControl(), map->GetAreaButton(0));
    map->GetAreaButton(0)->HandleInputEvent(18, -1);
    EXPECT_EQ(map->GetSelectedArea(), 1);
    EXPECT_EQ(map->GetFocusControl(), map->GetAreaButton(1));
    map->GetAreaButton(1)->HandleInputEvent(18, -1);
    EXPECT_EQ(map->GetSelectedArea(), 0) << "the marker without a picture is passed by";
    // The opposite direction from marker 0 also ends at 1, since the marker in between has no
    // picture.
    map->GetAreaButton(0)->HandleInputEvent(22, 1);
    EXPECT_EQ(map->GetSelectedArea(), 1);

    // Steering moves the cursor 4 units a step; while it steers the pointer does not move it.
    const int32_t x = map->GetCursorX();
    const int32_t y = map->GetCursorY();
    map->HandleInputEvent(19, 1);
    map->HandleInputEvent(23, -3);
    map->HandleInputEvent(23, -1);
    map->HandleInputEvent(14, 1);
    // Taken together, the four events move the cursor by one step of 4 to the left and one of 4
    // up.
    EXPECT_EQ(map->GetCursorX(), x - 4);
    EXPECT_EQ(map->GetCursorY(), y - 4);
    g_GuiMouse.x = 10;
    g_GuiMouse.y = 20;
    map->HandleInputEvent(33, GuiMouseValue());
    EXPECT_EQ(map->GetCursorX(), x - 4) << "the pad steers";
    // This event ends the steering, and the same pointer event that was ignored above now moves
    // the cursor.
    map->HandleInputEvent(26, -2);
    map->HandleInputEvent(33, GuiMouseValue());
    EXPECT_EQ(map->GetCursorX(), 10);
    EXPECT_EQ(map->GetCursorY(), 20);
    EXPECT_EQ(map->GetPointerLabel().GetExtent().left, 10);

    // Back to the area view: it shows the current area, not the one highlighted.
    map->Toggle();
    EXPECT_EQ(map->GetView(), 1);
    // The fen was the last area highlighted, yet the title is 500, the marsh's, because the area
    // view follows the current area.
    EXPECT_EQ(map->GetTitle().GetText().GetProps().m_nStrRef, 500);
    EXPECT_EQ(map->GetCurrentArea(), 0);
}

TEST_F(WorldMapTest, TheFogOverlayDarkensTheUnexploredCellsOfTheAreaViewOnly)
{
    for (const int rotated : {0, 1})
    {
        AreaRow marsh = kMarsh;
        marsh.fog = 0.6f;
        marsh.rotated = rotated;
        UseTable(64, 32, {marsh});
        m_world.m_sActive = "duskmarsh";
        // Three cells by two: the top row's first and last cells are explored.
        m_world.m_nFogColumns = 3;
        m_world.m_nFogRows = 2;
        // 0x5 is binary 101: columns 0 and 2 of the top row are explored and column 1 is not. The
        // second word is 0, so nothing in the bottom row is.
        m_world.m_aFog = {0x5u, 0x0u};
        CPanelWorldMap* map = Open();
        ASSERT_NE(map, nullptr);
        auto* fog = dynamic_cast<CGuiMemoryPixelTexture*>(map->GetFogTexture());
        ASSERT_NE(fog, nullptr);
        ASSERT_EQ(fog->GetWidth(), 3);
        ASSERT_EQ(fog->GetHeight(), 2);
        // An explored cell has a texel of 0 and lets the picture through; an unexplored one is not
        // 0 and gets darkened.
        EXPECT_EQ(fog->GetTexel(0, 0), 0);
        EXPECT_NE(fog->GetTexel(1, 0), 0);
        EXPECT_EQ(fog->GetTexel(2, 0), 0);
        EXPECT_NE(fog->GetTexel(0, 1), 0);

        map->Draw(0.0f);
        ASSERT_EQ(fog->m_nDraws, 1);
        EXPECT_EQ(fog->m_LastQuad.rect, map->GetAreaMapLabel().GetBorder().GetInnerRect());
        // The row's fog value becomes the opacity of the whole overlay, while the texels decide
        // where it falls.
        EXPECT_FLOAT_EQ(fog->m_LastQuad.alpha, 0.6f);
        EXPECT_EQ(fog->m_LastQuad.colour, (CGuiColour{0.0f, 0.0f, 0.0f}));
        EXPECT_FLOAT_EQ(fog->m_LastQuad.rotation, rotated ? 180.0f : 0.0f);
        map->Toggle();
        map->Draw(0.0f);
        EXPECT_EQ(fog->m_nDraws, 1) << "not over the world view";

        // A grid of another size (another area's) is never drawn with this texture.
        map->Toggle();
        // The texture is still three cells wide, so its size no longer fits the grid and the draw
        // count has to stay at 1.
        m_world.m_nFogColumns = 4;
        map->Draw(0.0f);
        EXPECT_EQ(fog->m_nDraws, 1);
        m_gui.DeletePanel(kPanelWorldMap);
        m_gui.Draw(0.0f);
    }

    // Without an active area there is no texture.
    m_world.m_sActive = "";
    // Set back to the size that did give a texture, so that the missing area is the reason for
    // having none here.
    m_world.m_nFogColumns = 3;
    CPanelWorldMap* map = Open();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetFogTexture(), nullptr);
}

} // namespace
