// The corner area map (panel 29): the cells around the player are recorded as visited (nine positions, each
// clamped to the map), the map scrolls the player to the window's centre and stops at its edges, and a
// plot giver's point shows only once its cell was visited, while it is neither dying nor dead. And the
// minimap over the game's own objects: a plot giver's icon hides while it is dying or dead.
#include "objects/gameobject_fixture.h"
#include "creatures/playercreature.h"
#include "screens/panelareamap.h"
#include "screens/panelareaminimap.h"
#include "support/twodabuilder.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

class AreaMapTest : public objtest::ObjectWorldTest
{
protected:
    // The world-map table with the active area's row ("" tag: the test area has none).
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable table;
        for (int c = 0; c < 21; ++c)
            table.columns.push_back("c" + std::to_string(c));
        std::vector<std::string> row(21, "****");
        row[0] = "bench";
        row[1] = "testarea";
        row[2] = "mm_test";
        row[3] = "0";
        row[4] = "512";
        row[5] = "512";
        row[6] = "0";
        row[15] = "0.5";
        row[19] = "1";
        table.Row(row);
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()}, {20, vesktest::Build2DAText(table)}};
    }
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 1, 0));
        m_pPlayer = GameObjectServices::GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);
        m_pGiver = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
        ASSERT_NE(m_pGiver, nullptr);
        m_pGiver->m_bPlotGiver = 1;
        m_pGiver->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        m_pGiver->GetPositional()->SetPosition({300.0f, 100.0f, 0.0f});
        m_pServices->m_GuiManager.Create();
    }
    void Place(float x, float y) { m_pPlayer->GetPositional()->SetPosition({x, y, 0.0f}); }

    CPlayerCreature* m_pPlayer = nullptr;
    CCreature* m_pGiver = nullptr;
};

TEST_F(AreaMapTest, VisitedCellsScrollingAndPoints)
{
    // No area blueprint: the default map of 512 x 256 (the assertion is reported).
    Place(10.0f, 10.0f);
    CPanelAreaMap map(m_pServices->m_GuiManager.Get());
    EXPECT_EQ(map.GetExtent(), CPanelAreaMap::kWindow);
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().width, 256);
    map.UpdateFrame();
    // At (10, 10): its cell and those 23 units right, below and diagonally; left and up clamp to 0.
    for (auto [column, row, visited] : {std::tuple{0, 0, true}, {1, 0, true}, {0, 1, true}, {1, 1, true},
                                        {2, 0, false}, {12, 4, false}})
        EXPECT_EQ(map.IsVisited(column, row), visited) << column << "," << row;
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().left, 0) << "stops at the map's left edge";
    EXPECT_EQ(map.GetArrow().GetExtent(), (CGuiRect{5 - 4, 5 - 4, 8, 8}));
    EXPECT_EQ(map.GetPointCount(), 0) << "the giver's cell is not visited yet";

    Place(300.0f, 100.0f);
    map.UpdateFrame();
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().left, 44 - 150);
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().top, 44 - 50);
    ASSERT_EQ(map.GetPointCount(), 1);
    EXPECT_EQ(map.GetPoint(0).GetExtent(), (CGuiRect{44 - 4, 44 - 4, 8, 8})) << "centred on its map point";

    m_pGiver->SetStatus(CCreature::kStatusDead, 1, -1, 0.0f);
    map.UpdateFrame();
    EXPECT_EQ(map.GetPointCount(), 0) << "a dead giver shows no point";

    Place(5000.0f, -40.0f);
    map.UpdateFrame();
    EXPECT_EQ(map.m_LabelMapImage.GetExtent().left, 88 - 256) << "stops at the right edge";
    EXPECT_TRUE(map.IsVisited(21, 0)) << "a position beyond the map is clamped onto it";
}

TEST_F(AreaMapTest, AMinimapIconOfAPlotGiverHidesWhileItIsDyingOrDead)
{
    Place(10.0f, 10.0f);
    CPanelAreaMiniMap map(m_pServices->m_GuiManager.Get());
    map.SetArea("TestArea");
    ASSERT_EQ(map.GetIcons().size(), 1u) << "the giver";
    const CGuiLabel& icon = *map.GetIcons()[0].m_pLabel;
    for (auto [status, shown] : {std::pair{-1, true}, {int(CCreature::kStatusDying), false}, {-1, true},
                                 {int(CCreature::kStatusDead), false}, {-1, true}})
    {
        for (int s : {int(CCreature::kStatusDying), int(CCreature::kStatusDead)})
            m_pGiver->SetStatus(s, s == status ? 1 : 0, -1, 0.0f);
        map.UpdateFrame();
        EXPECT_EQ(icon.IsVisible(), shown) << status;
    }
    m_pGiver->m_bPlotGiver = 0;
    map.UpdateFrame();
    EXPECT_FALSE(icon.IsVisible()) << "no longer a plot giver";
}

} // namespace
