// The style level-up screen: the cursor over rows of three and five options, purchases and refunds with
// their refusals, Back applying whenever the choices differ from the style's (a purchase of cost 0 is kept,
// a purchase refunded again is not), Apply raising the style's level and booking the points, and the level
// table read from a workbook when the switch and the style's row ask for one.
#include "objects/gameobject_fixture.h"
#include "app/gamepanels.h"
#include "base/2damanager.h"
#include "creatures/playercreature.h"
#include "gui/panelconfirmation.h"
#include "screens/panelpcstyles.h"
#include "screens/panelstylelevelup.h"
#include "screens/stylescreenplayer.h"

#include "support/gffbuilder.h"
#include "support/xlsbuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The list element is added first because the fields below are written through the struct that
// AddListElement fills in. EXTENT is a nested struct holding the rectangle, not four fields of the
// control itself.
void WriteControl(CResGFF& gff, const CResList& list, const std::string& tag, int32_t id, const CGuiRect& r)
{
    CResStruct control;
    gff.AddListElement(&control, &list, 0);
    gff.WriteFieldString(&control, CQorString(tag.c_str()), "TAG");
    gff.WriteFieldInt(&control, id, "ID");
    CResStruct extent;
    gff.AddStructField(&extent, &control, "EXTENT", 0);
    gff.WriteFieldInt(&extent, r.left, "LEFT");
    gff.WriteFieldInt(&extent, r.top, "TOP");
    gff.WriteFieldInt(&extent, r.width, "WIDTH");
    gff.WriteFieldInt(&extent, r.height, "HEIGHT");
}

// Level table rows: level 1 has three options (upgrades 0, 1, 2), level 2 five (3-7), level 3 two (8, 9).
vesktest::TwoDATable LevelTable(const std::string& firstTitle)
{
    vesktest::TwoDATable levels;
    // Title is column 1, the one the workbook test reads back by index. The O columns hold upgrade
    // rows, and Count tells how many of the five are in use.
    levels.columns = {"Count", "Title", "O1", "O2", "O3", "O4", "O5"};
    // The first title is the one cell in which the two copies of this table differ: 300 in the
    // 2DA, 399 in the worksheet. Reading it back shows which source was used.
    levels.Row({"3", firstTitle, "0", "1", "2", "****", "****"});
    levels.Row({"5", "301", "3", "4", "5", "6", "7"});
    levels.Row({"2", "302", "8", "9", "****", "****", "****"});
    return levels;
}

class StyleLevelUpTest : public objtest::AIWorldTest
{
protected:
    // Style 0 reads level table "lvl_test"; style 1 asks for worksheet "levels" of workbook "stylebook".
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable styles;
        for (int c = 0; c < 37; ++c)
            styles.columns.push_back("c" + std::to_string(c));
        for (int r = 0; r < 2; ++r)
        {
            // Cells not set below read as 0, so a number can be taken from any column of a style
            // row.
            std::vector<std::string> row(37, "0");
            row[0] = "s" + std::to_string(r);
            row[4] = std::to_string(r);
            row[29] = "7";
            row[30] = "777";
            styles.Row(row);
        }
        vesktest::TwoDATable files;
        files.columns = {"Label", "UseExcel", "Workbook", "LevelUpWorksheet", "LevelUp2DA"};
        files.Row({"plain", "0", "****", "****", "lvl_test"});
        // This row names the 2DA as well as the workbook, so if the workbook were passed over, the
        // title read would be 300 and not 399.
        files.Row({"book", "1", "stylebook", "levels", "lvl_test"});
        // Upgrades: description 400 + row, cost 1 but 0 for upgrade 3 and 5 for upgrade 2.
        vesktest::TwoDATable upgrades;
        for (int c = 0; c < 16; ++c)
            upgrades.columns.push_back("c" + std::to_string(c));
        for (int r = 0; r < 10; ++r)
        {
            std::vector<std::string> row(16, "****");
            row[0] = "u" + std::to_string(r);
            // The description gives an upgrade away: cell 5 (level 2, option 1) holds upgrade 3,
            // so its text is 403.
            row[1] = std::to_string(400 + r);
            // The three costs serve three cases: 1 for an ordinary purchase, 0 for one that leaves
            // the points unchanged, and 5 for one that a small purse cannot pay.
            row[2] = r == 3 ? "0" : r == 2 ? "5" : "1";
            upgrades.Row(row);
        }
        // The keys are table indexes, while the level table is found by name and so comes from
        // NamedTables.
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()},
                {18, vesktest::Build2DAText(styles)},
                {77, vesktest::Build2DAText(files)},
                {87, vesktest::Build2DAText(upgrades)}};
    }
    std::map<std::string, std::string> NamedTables() override
    {
        // The name has to match the LevelUp2DA cells written in Tables.
        return {{"lvl_test", vesktest::Build2DAText(LevelTable("300"))}};
    }

    void SetUp() override
    {
        // The switch is a global that outlives the test, so its value is kept here for TearDown to
        // put back.
        m_nSavedNoExcel = g_bNoExcel;
        g_bNoExcel = 0; // the rules' 2DA manager may read workbooks
        vesktest::XlsWorkbook workbook;
        // The sheet name has to match the LevelUpWorksheet cell of the second row in Tables.
        vesktest::AddTableSheet(workbook, "levels", LevelTable("399"));
        m_workbook = vesktest::BuildXls(workbook);
        AIWorldTest::SetUp();
        Put("override/stylebook.xls", m_workbook);
        Put("override/kyv_stylelevel.gui", vesktest::BuildGff("GUI ", [](CResGFF& gff, const CResStruct& top) {
                CResList list;
                gff.AddListField(&list, &top, "CONTROLS");
                int32_t id = 0;
                for (const char* tag : {"lStyleName", "lOption1", "lOption2", "lOption3", "lDescription", "lPoints",
                                        "lPointsNum", "lCost", "lCostNum", "lbDesc", "ButtonBack", "LabelPower",
                                        "LabelSpeed", "LabelRange", "LabelSpecial", "PBPower", "PBSpeed", "PBRange",
                                        "PBSpecial", "bUp", "bDown"})
                    WriteControl(gff, list, tag, id++, {0, 10 * id, 100, 10});
                // Fifteen icons make three rows of five cells. The ids run on from the 21 named
                // controls, so bIcon1 gets id 21 and bIcon15 id 35.
                for (int32_t n = 1; n <= 15; ++n)
                    WriteControl(gff, list, "bIcon" + std::to_string(n), id++, {20 * n, 300, 16, 16});
            }));
        // The directory is taken out and added again so that the resource manager's listing takes
        // in the workbook and the layout just written.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = GameObjectServices::GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);
        // The expected points in the tests count down from this 10, except where a test sets its
        // own number before opening the screen.
        m_pPlayer->m_nMapAvailablePoints = 10;
        // The panel makers have to be registered before a test asks the manager for one of these
        // panels.
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        m_style.m_nStyleId = 0;
        // Apply adds the number of options bought to this level, so three purchases lead to 4.
        m_style.m_nStyleLevel = 1;
        m_style.m_nFirstLoad = 0;
    }
    void TearDown() override
    {
        // The base is torn down while the switch still has the test's value, and the saved value
        // goes back last.
        AIWorldTest::TearDown();
        g_bNoExcel = m_nSavedNoExcel;
    }

    CGuiPanelManager& Gui() { return *m_pServices->m_GuiManager.Get(); }
    // The screen gets the address of m_style, so what Apply writes can be read from m_style
    // afterwards. The manager's holder keeps the open screen, and the tests take an empty holder
    // as the sign that it closed.
    CPanelStyleLevelUp& Open()
    {
        auto* panel = dynamic_cast<CPanelStyleLevelUp*>(Gui().OpenStyleLevelUp(&m_style));
        EXPECT_NE(panel, nullptr);
        EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp), panel);
        return *panel;
    }
    // Moves the cursor to an option (row 0-2, column 0-4) as the focus does.
    static void Point(CPanelStyleLevelUp& screen, int32_t row, int32_t column)
    {
        // Cells are numbered 5 * row + column even for rows with fewer options, so row 1, column 0
        // is cell 5 although row 0 has three options.
        screen.GetCell(5 * row + column).HandleInputEvent(29, 1);
    }
    // Returns the message of the open confirmation box, or -1 if there is none, and removes the
    // box so that the next step cannot read an old refusal.
    int32_t BoxMessage()
    {
        auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        const int32_t message = box != nullptr ? box->GetMessageStrRef() : -1;
        Gui().DeletePanel(kPanelConfirmation);
        return message;
    }

    CPlayerCreature* m_pPlayer = nullptr;
    CStyleDescriptor m_style;
    vesktest::Bytes m_workbook;
    int32_t m_nSavedNoExcel = 1;
};

TEST_F(StyleLevelUpTest, TheCursorStopsAtARowsLastOptionAndWrapsLeftToIt)
{
    CPanelStyleLevelUp& screen = Open();
    EXPECT_EQ(screen.GetCursorRow(), 0) << "the first cell takes the focus";
    EXPECT_EQ(screen.GetCursorColumn(), 0);
    EXPECT_EQ(screen.GetPoints(), 10);
    EXPECT_EQ(screen.m_PBPower.GetValue(), 0) << "no range: clamped to the bar";
    // Starting at column 0, the first two moves reach columns 1 and 2; the third stays at 2, since
    // row 0 has three options.
    for (int32_t step : {1, 2, 2})
    {
        screen.MoveCursor(1, 0);
        EXPECT_EQ(screen.GetCursorColumn(), step) << "right on a row of three stops at option 3";
    }
    // The three moves go from column 2 to 1, to 0, and then round to 2.
    screen.MoveCursor(-1, 0);
    screen.MoveCursor(-1, 0);
    screen.MoveCursor(-1, 0);
    EXPECT_EQ(screen.GetCursorColumn(), 2) << "left from option 1 goes to the row's last option";
    screen.MoveCursor(0, -1);
    EXPECT_EQ(screen.GetCursorRow(), CPanelStyleLevelUp::kBackRow);
    EXPECT_EQ(screen.GetFocusControl(), &screen.m_ButtonBack);
    screen.MoveCursor(0, -1);
    EXPECT_EQ(screen.GetCursorRow(), 2);
    // Cell 10 is row 2, column 0, so the column 2 held in the first row is not carried over. Row 2
    // has just two options and no such column.
    EXPECT_EQ(screen.GetFocusControl(), &screen.GetCell(10));
    EXPECT_FALSE(screen.m_bUp.IsVisible());
}

TEST_F(StyleLevelUpTest, PurchasesAndRefundsFollowTheOrderOfTheOptions)
{
    // The bits number cells, not upgrades: bit 5 is row 1, column 0, whose option is upgrade 3.
    m_style.m_nLevelInfo = uint64_t(1) << 5; // option 1 of level 2, owned before
    CPanelStyleLevelUp& screen = Open();
    // The steps build on one another, so their order matters: option 1 can be refused a refund
    // only after option 2 has been bought.
    struct Step
    {
        int32_t row, column;
        int32_t refusal; // 0: allowed
        int32_t points;  // after the step
    } const steps[] = {
        {0, 1, 22621, 10}, // option 2 before option 1
        {0, 0, 0, 9},      // buy option 1
        {0, 1, 0, 8},      // buy option 2
        {0, 0, 22645, 8},  // refund option 1 while option 2 is owned
        {1, 0, 22620, 8},  // owned before the screen opened
        {0, 1, 0, 9},      // refund option 2
    };
    for (const Step& s : steps)
    {
        Point(screen, s.row, s.column);
        // Toggle works on the cell under the cursor and either buys or refunds it, so Point has to
        // come first.
        screen.Toggle();
        EXPECT_EQ(BoxMessage(), s.refusal == 0 ? -1 : s.refusal) << s.row << "," << s.column;
        EXPECT_EQ(screen.GetPoints(), s.points) << s.row << "," << s.column;
    }
    EXPECT_FLOAT_EQ(screen.GetCellFlash(0), CPanelStyleLevelUp::kFlashTime) << "a purchase flashes its cell";
    screen.Update(0.5f);
    // Half a unit of time leaves 1.5, so the flash starts at 2 and runs down with Update.
    EXPECT_FLOAT_EQ(screen.GetCellFlash(0), 1.5f);
    // Option 2 has been refunded by now and option 1 is still owned, so this cell can be bought
    // again and shows a different help line from the locked cell below.
    Point(screen, 0, 1);
    EXPECT_EQ(Gui().GetHelpStrRef(), 130058);
    Point(screen, 1, 0);
    EXPECT_EQ(Gui().GetHelpStrRef(), 130055) << "owned before: locked";
    EXPECT_EQ(screen.m_lDescription.GetText().GetProps().m_nStrRef, 403);
    EXPECT_EQ(screen.m_lCostNum.GetText().GetProps().m_sText, CQorString("0"));
}

TEST_F(StyleLevelUpTest, AnOptionDearerThanThePointsIsRefused)
{
    m_pPlayer->m_nMapAvailablePoints = 4;
    CPanelStyleLevelUp& screen = Open();
    // Options 1 and 2 are bought first because option 3 would otherwise be refused for its order.
    // They leave 4 - 2 = 2 points, fewer than the 5 that option 3 costs.
    for (int32_t column : {0, 1})
    {
        Point(screen, 0, column);
        screen.Toggle();
    }
    Point(screen, 0, 2);
    screen.Toggle();
    EXPECT_EQ(BoxMessage(), 37359);
    EXPECT_EQ(screen.GetPoints(), 2);
    EXPECT_EQ(Gui().GetHelpStrRef(), 130057);
}

TEST_F(StyleLevelUpTest, ApplyRaisesTheLevelByTheOptionsBoughtAndBooksThePoints)
{
    // The stances screen is opened before the level-up screen so that its points label can be seen
    // to change from 10 to 8 when the other one closes.
    auto* stances = Gui().NewPanelAs<CPanelPcStyles>(CPanelPcStyles::kPanelType);
    ASSERT_NE(stances, nullptr);
    EXPECT_STREQ(stances->m_lAdvancementPoints.GetText().GetProps().m_sText.CStr(), "10");
    CPanelStyleLevelUp& screen = Open();
    for (auto [row, column] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}})
    {
        // A press buys; its release (value 2) does not give the option back.
        Point(screen, row, column);
        // The purchase goes through the cell's own input here instead of Toggle, which also covers
        // the handling of press and release.
        screen.GetCell(5 * row + column).HandleInputEvent(5, 1);
        screen.GetCell(5 * row + column).HandleInputEvent(5, 2);
    }
    EXPECT_EQ(screen.GetPoints(), 8) << "1 + 1 + 0";
    // The choices now differ from the style's, so Back puts up the question instead of closing,
    // and nothing is written until it is answered.
    screen.m_ButtonBack.HandleInputEvent(5, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 19684);
    EXPECT_EQ(box->GetConfirmStrRef(), 120);
    EXPECT_EQ(box->GetCancelStrRef(), 121);
    box->GetOkButton().HandleInputEvent(5, 1);
    // The level rises from 1 by the number of options, not by their cost: the option of cost 0
    // counts too, giving 1 + 3 = 4 for 2 points.
    EXPECT_EQ(m_style.m_nStyleLevel, 4) << "three options bought";
    EXPECT_EQ(m_style.m_nLevelInfo, (uint64_t(1) << 0) | (uint64_t(1) << 1) | (uint64_t(1) << 5));
    EXPECT_EQ(m_pPlayer->m_nMapAvailablePoints, 8u);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp), nullptr);
    EXPECT_STREQ(stances->m_lAdvancementPoints.GetText().GetProps().m_sText.CStr(), "8")
        << "the closing screen refreshed the stances screen";
}

TEST_F(StyleLevelUpTest, BackAppliesWhenTheChoicesDifferWhateverThePointsSay)
{
    struct Case
    {
        const char* what;
        // Row and column of the cells to toggle, in order. Cell (1, 0) can be bought with nothing
        // owned in row 0, so the order of options holds within a row.
        std::vector<std::pair<int32_t, int32_t>> toggles;
        bool asks;
    } const cases[] = {
        {"nothing changed", {}, false},
        {"a purchase of cost 0 keeps the points", {{1, 0}}, true},
        {"a purchase refunded again", {{0, 0}, {0, 0}}, false},
    };
    for (const Case& c : cases)
    {
        // The cases share one style, so its owned options are cleared before the screen opens on
        // it.
        m_style.m_nLevelInfo = 0;
        CPanelStyleLevelUp& screen = Open();
        for (auto [row, column] : c.toggles)
        {
            Point(screen, row, column);
            screen.Toggle();
        }
        // The points are 10 in all three cases, so they cannot tell the second case, which has to
        // ask, from the other two.
        EXPECT_EQ(screen.GetPoints(), 10) << c.what;
        screen.HandleInputEvent(6, 1);
        auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
        EXPECT_EQ(box != nullptr, c.asks) << c.what;
        // While the question is up the screen stays in its holder. Without a question it has
        // closed at once.
        EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp) != nullptr, c.asks) << c.what;
        if (box == nullptr)
            continue;
        box->GetCancelButton().HandleInputEvent(5, 1);
        EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp), nullptr) << c.what << ": discarded";
        EXPECT_EQ(m_style.m_nLevelInfo, 0u) << c.what << ": nothing applied";
    }
}

TEST_F(StyleLevelUpTest, TheLevelTableComesFromTheWorkbookWhenTheSwitchAndTheRowAskForIt)
{
    m_style.m_nStyleId = 1;
    CPanelStyleLevelUp& screen = Open();
    ASSERT_NE(screen.GetLevelTable(), nullptr);
    int32_t title = 0;
    ASSERT_TRUE(screen.GetLevelTable()->GetIntByIndex(0, 1, title));
    EXPECT_EQ(title, 399) << "the worksheet's row";

    // The first screen is dropped from the holder before the second style's screen is opened.
    Gui().SetHolder(CGuiPanelManager::kHolderStyleLevelUp, nullptr);
    m_style.m_nStyleId = 0;
    CPanelStyleLevelUp& plain = Open();
    ASSERT_TRUE(plain.GetLevelTable()->GetIntByIndex(0, 1, title));
    EXPECT_EQ(title, 300) << "\"LevelUp2DA\"";
}

TEST_F(StyleLevelUpTest, TheManagerOpensAndHoldsTheScreenForOneStyle)
{
    Gui().OpenStyleLevelUp(&m_style);
    auto* screen = dynamic_cast<CPanelStyleLevelUp*>(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp));
    ASSERT_NE(screen, nullptr);
    // The screen edits a copy of the style, which is how a cancelled change can leave m_style as
    // it was.
    EXPECT_EQ(screen->GetWorkingCopy().m_nStyleId, m_style.m_nStyleId);
    screen->HandleInputEvent(37, 1);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp), nullptr) << "nothing chosen: it closes";
}

TEST_F(StyleLevelUpTest, ClosingTakesTheManagersPopupPanelWithIt)
{
    CPanelStyleLevelUp& screen = Open();
    auto* popup = new CGuiPanel(&Gui());
    Gui().AddPanel(popup, 0, false);
    Gui().SetHolder(CGuiPanelManager::kHolderStyleScreen, popup);
    screen.HandleInputEvent(6, 1);
    ASSERT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleLevelUp), nullptr) << "nothing chosen: it closes";
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderStyleScreen), nullptr);
    // The popup has left its holder but is still there to be read, marked as closing. This check
    // has to come before the Draw, which lets the manager deal with closing panels.
    EXPECT_NE(popup->GetCloseState(), 0);
    Gui().Draw(0.02f);
}

} // namespace
