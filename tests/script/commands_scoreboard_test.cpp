// Score boards: the commands that add, rank, clear and show them, the board files (sorted on every load, a
// bad file an empty board, a failed save keeping the old one, names kept inside the scratch folder) and
// the board panel's table and roll modes.
#include "objectfromint.h"
#include "objects/gameobject_fixture.h"
#include "app/gamepanels.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "screens/panelscoreboard.h"
#include "screens/scoreboard.h"

#include "support/gffbuilder.h"
#include "support/scriptrun.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Appends one control to the layout's list. The control struct must be added to the list before
// its fields, and EXTENT is a struct nested in it, holding the rectangle as position and size.
void WriteLabel(CResGFF& gff, const CResList& list, const char* tag, int32_t id, const CGuiRect& r)
{
    CResStruct control;
    gff.AddListElement(&control, &list, 0);
    gff.WriteFieldString(&control, CQorString(tag), "TAG");
    gff.WriteFieldInt(&control, id, "ID");
    CResStruct extent;
    gff.AddStructField(&extent, &control, "EXTENT", 0);
    gff.WriteFieldInt(&extent, r.left, "LEFT");
    gff.WriteFieldInt(&extent, r.top, "TOP");
    gff.WriteFieldInt(&extent, r.width, "WIDTH");
    gff.WriteFieldInt(&extent, r.height, "HEIGHT");
}

// The row number in table 30 is the board number that scripts pass. The tests drive the boards
// through commands 898 (rank), 899 (add), 934 (clear) and 897 (show), and read the files and the
// panel behind them directly.
class ScoreBoardTest : public objtest::AIWorldTest
{
protected:
    // Boards: 0 "reedrace" shown as a table highest first; 1 and 2 names that would leave the scratch
    // folder or enter a folder in it; 3 a roll a whole duration apart in hours form, lowest first; 4 a roll
    // sliding up; 5 a name one character too long.
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable boards;
        boards.columns = {"Label", "File", "Format", "Mode", "Order", "Use1", "Title1", "Use2", "Title2",
                          "Use3", "Title3", "UseBg", "Bg", "Duration"};
        // Title pairs 1 and 3 are in use and pair 2 is not, so strings 500 and 502 both qualify;
        // the table mode test expects 502.
        boards.Row({"reeds", "reedrace", "0", "0", "1", "1", "500", "0", "501", "1", "502", "1", "ui_board", "2.0"});
        boards.Row({"escape", "..\\outside", "0", "0", "1", "0", "0", "0", "0", "0", "0", "0", "****", "2.0"});
        boards.Row({"aside", "inprogress\\board", "0", "0", "1", "0", "0", "0", "0", "0", "0", "0", "****", "2.0"});
        boards.Row({"roll", "rollboard", "2", "3", "0", "0", "0", "0", "0", "0", "0", "0", "****", "2.0"});
        boards.Row({"slide", "rollboard", "0", "1", "1", "0", "0", "0", "0", "0", "0", "0", "****", "2.0"});
        boards.Row({"long", "abcdefghijklmnopq", "0", "0", "1", "0", "0", "0", "0", "0", "0", "0", "****", "2.0"});
        // The boards go in under index 30, beside the item table.
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()}, {30, vesktest::Build2DAText(boards)}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine().AttachCommands(m_pServices->m_Commands.Get());
        vesktest::MakeDirs(m_dir.Join("scratch"));
        // The alias ties SCRATCH to the folder made just above, so board "reedrace" is found at
        // scratch/reedrace.gff, the path the tests read and overwrite.
        g_pQorBase->GetAliasList()->AddAlias("SCRATCH", "scratch");
        // The panel's layout: 300 x 200, row prototypes 20 high at y 40.
        Put("override/scoreboard.gui", vesktest::BuildGff("GUI ", [](CResGFF& gff, const CResStruct& top) {
                CResStruct extent;
                gff.AddStructField(&extent, &top, "EXTENT", 0);
                gff.WriteFieldInt(&extent, 100, "LEFT");
                gff.WriteFieldInt(&extent, 100, "TOP");
                gff.WriteFieldInt(&extent, 300, "WIDTH");
                gff.WriteFieldInt(&extent, 200, "HEIGHT");
                CResList list;
                gff.AddListField(&list, &top, "CONTROLS");
                const char* headers[] = {"lTitle", "lName", "lScore", "lLegend"};
                // The four headers stand 10 high at y 0, 10, 20 and 30, ending where the
                // prototypes begin.
                for (int32_t i = 0; i < 4; ++i)
                    WriteLabel(gff, list, headers[i], i, {0, 10 * i, 100, 10});
                // The three prototype cells lie side by side and fill the panel's width: 20 + 180
                // + 100 = 300.
                WriteLabel(gff, list, "lProtoIcon", 4, {0, 40, 20, 20});
                WriteLabel(gff, list, "lProtoName", 5, {20, 40, 180, 20});
                WriteLabel(gff, list, "lProtoScore", 6, {200, 40, 100, 20});
            }));
        // The layout was written after the base set-up, so the folder is taken out and added again
        // for the resource manager to find it.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }

    CGuiPanelManager& Gui() { return *m_pServices->m_GuiManager.Get(); }
    CVirtualMachine& Machine() { return *m_pServices->m_VirtualMachine.Get(); }
    int32_t Run(const std::string& source) { return vesktest::RunAssembledCode(Machine(), source); }
    // Arguments are pushed last first, so the board ends on top. The stack is cleared beforehand
    // so that cell 0 can only be the command's result; -1000 marks no result at all, apart from
    // the -1 that means no rank.
    int32_t Rank(int32_t board, int32_t score)
    {
        Machine().m_Stack.ClearStack();
        EXPECT_EQ(Run(Int(score) + Int(board) + Call(898, 2)), 0);
        const int32_t result = Machine().m_Stack.m_nStackPointer > 0 ? Machine().m_Stack.m_pValues[0].m_nInt : -1000;
        Machine().m_Stack.ClearStack();
        return result;
    }
    // The name is spliced into assembler text between quotes, so it must not contain one. A failed
    // assertion here leaves only this helper, not the calling test.
    void AddScore(int32_t board, const std::string& name, int32_t score)
    {
        ASSERT_EQ(Run(Int(score) + "PushConstant string \"" + name + "\"\n" + Int(board) + Call(899, 3)), 0);
    }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }
    // Walks the whole test folder and not just scratch, so a board written to "..\outside" or to a
    // subfolder would show up as well.
    std::vector<std::string> BoardFiles()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path()))
            if (entry.path().extension() == ".gff")
                files.push_back(entry.path().lexically_relative(m_dir.Path()).string());
        return files;
    }
};

TEST_F(ScoreBoardTest, ScoresAreRankedOnTheBoardSortedLowestFirstOnEveryLoad)
{
    // The rank is the index of the first entry at or above the score: among 10, 20 and 30, a score
    // of 15 stops at 20 and gives 1, 10 gives 0, and 31 finds none and gives -1.
    EXPECT_EQ(Rank(0, 10), -1) << "no file and no default: an empty board";
    AddScore(0, "Ada", 30);
    AddScore(0, "Bo", 10);
    AddScore(0, "Cy", 20);
    EXPECT_EQ(Rank(0, 15), 1) << "the entries read 10, 20, 30";
    EXPECT_EQ(Rank(0, 10), 0);
    EXPECT_EQ(Rank(0, 31), -1) << "a score above every entry";

    CScoreBoard board;
    // The second argument of Load picks the order: 0 puts the highest first, 1 the lowest.
    ASSERT_EQ(board.Load(CQorString("reedrace"), 0), 1);
    ASSERT_EQ(board.GetEntries().size(), 3u);
    EXPECT_EQ(board.GetEntries()[0].m_nScore, 30) << "descending when asked";
    EXPECT_EQ(board.GetEntries()[0].m_Name.m_sText, CQorString("Ada"));
    // A name given as text carries no string reference, which is stored as -1.
    EXPECT_EQ(board.GetEntries()[0].m_Name.m_nStrRef, -1);
    ASSERT_EQ(board.Load(CQorString("reedrace"), 1), 1);
    EXPECT_EQ(board.GetEntries().size(), 6u) << "a load appends";

    ASSERT_EQ(Run(Int(0) + Call(934, 1)), 0);
    EXPECT_EQ(Rank(0, 0), -1) << "cleared";
    ASSERT_TRUE(std::filesystem::exists(m_dir.Join("scratch/reedrace.gff"))) << "an empty board is still a file";

    // With the stack empty the command claims two arguments it cannot pop, and the run returns
    // that error.
    Machine().m_Stack.ClearStack();
    EXPECT_EQ(Run(Call(898, 2)), VM_ERROR_POP_FAILED);
}

TEST_F(ScoreBoardTest, NamesThatCouldLeaveTheScratchFolderReadAndWriteNothing)
{
    // The folder exists so that only the name check can keep board 2 from being written there;
    // without it a missing folder would hide a name let through.
    vesktest::MakeDirs(m_dir.Join("scratch/inprogress"));
    // The table has rows 0 to 5, so 99 and -1 name no board. AddScore still asserts a result of 0:
    // a refused board does not end the script.
    for (int32_t board : {1, 2, 5, 99, -1})
        AddScore(board, "Ada", 30);
    AddScore(0, "Ada", 30);
    EXPECT_EQ(BoardFiles(), std::vector<std::string>{"scratch/reedrace.gff"});
    struct Case
    {
        const char* name;
        bool safe;
    } const cases[] = {{"reedrace", true},   {"Reed_Race-2", true}, {"abcdefghijklmnop", true},
                       {"abcdefghijklmnopq", false}, {"", false},   {"a/b", false},
                       {"a\\b", false},      {"..", false},         {"c:d", false},
                       {"a.gff", false},     {"a b", false}};
    // The limit is 16 characters: the name ending in p has 16 and passes, the one ending in q has
    // 17 and fails. Upper case, digits, underscore and hyphen pass; separators, dots, colons,
    // spaces and the empty name do not.
    for (const Case& c : cases)
        EXPECT_EQ(CScoreBoard::IsSafeName(CQorString(c.name)), c.safe) << c.name;
}

TEST_F(ScoreBoardTest, ABadFileLoadsAsAnEmptyBoardAndAFailedSaveKeepsTheOldOne)
{
    AddScore(0, "Ada", 30);
    AddScore(0, "Bo", 10);
    const std::string good = vesktest::ReadFile(m_dir.Join("scratch/reedrace.gff"));

    {
        // The seam lives only in this block, so the writes further down are not disturbed.
        vesktest::ScopedWriteSeam seam;
        seam.Arm(1, PlatformWriteFault::Error);
        CScoreBoard board;
        ASSERT_EQ(board.Load(CQorString("reedrace"), 1), 1);
        board.Add(CQorLocString(), 5);
        EXPECT_EQ(board.Save(CQorString("reedrace")), 0);
    }
    EXPECT_EQ(vesktest::ReadFile(m_dir.Join("scratch/reedrace.gff")), good);
    // With 10 and 30 on file, 20 ranks 1; had the 5 been saved too, it would rank 2.
    EXPECT_EQ(Rank(0, 20), 1) << "the earlier board still loads";

    // Three ways to be bad: bytes that do not parse, the right file type without the list, and the
    // right list under another file type.
    struct Bad
    {
        const char* what;
        vesktest::Bytes bytes;
    } const bads[] = {
        {"not a GFF", vesktest::Bytes{'x', 'y', 'z'}},
        {"no list", vesktest::BuildGff("GFF ", [](CResGFF& gff, const CResStruct& top) {
             gff.WriteFieldInt(&top, 1, "Other");
         })},
        {"another file type", vesktest::BuildGff("UTC ", [](CResGFF& gff, const CResStruct& top) {
             CResList list;
             gff.AddListField(&list, &top, "ScoreBoard");
         })},
    };
    for (const Bad& bad : bads)
    {
        vesktest::WriteFile(m_dir.Join("scratch/reedrace.gff"), bad.bytes);
        CScoreBoard board;
        // One entry is present before the load, so the count shows that a failed load neither adds
        // to nor empties the board.
        board.Add(CQorLocString(), 7);
        EXPECT_EQ(board.Load(CQorString("reedrace"), 1), 0) << bad.what;
        EXPECT_EQ(board.GetEntries().size(), 1u) << bad.what << ": nothing added";
        EXPECT_EQ(Rank(0, 0), -1) << bad.what;
    }
}

TEST_F(ScoreBoardTest, TheTableModeKeepsItsHeadersAndStacksTheRows)
{
    AddScore(0, "Ada", 30);
    AddScore(0, "Bo", 50);
    ASSERT_EQ(Run(Int(0) + Call(897, 1)), 0);
    auto* panel = dynamic_cast<CPanelScoreBoard*>(Gui().GetHolder(CGuiPanelManager::kHolderScoreBoard));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_aNames.size(), 2u);
    EXPECT_EQ(panel->m_aNames[0]->GetText().GetProps().m_sText, CQorString("Bo")) << "column 4 non-zero: highest first";
    EXPECT_EQ(panel->m_aScores[1]->GetText().GetProps().m_sText, CQorString("30"));
    // Row i lies at the prototype's y plus i times its height: 40, then 60. The prototypes
    // themselves stay hidden.
    EXPECT_EQ(panel->m_aNames[0]->GetExtent(), (CGuiRect{20, 40, 180, 20}));
    EXPECT_EQ(panel->m_aNames[1]->GetExtent(), (CGuiRect{20, 60, 180, 20}));
    EXPECT_TRUE(panel->m_lTitle.IsVisible());
    EXPECT_TRUE(panel->m_lLegend.IsVisible());
    EXPECT_FALSE(panel->m_lProtoName.IsVisible());
    EXPECT_EQ(panel->GetDescription().m_nTitleStrRef, 502) << "the last title pair in use wins";
    EXPECT_STRCASEEQ(panel->GetBackgroundImage().CStr(), "ui_board");

    // This event closes the panel and empties its holder, so the pointer must not be used from
    // here on.
    panel->HandleInputEvent(6, 1);
    EXPECT_EQ(Gui().GetHolder(CGuiPanelManager::kHolderScoreBoard), nullptr);
}

TEST_F(ScoreBoardTest, RollModesHideTheHeadersAndSpaceTheRowsInTime)
{
    // Boards 3 and 4 name the same file, so scores added through board 3 serve both cases.
    for (int32_t score : {3725, 10, 20})
        AddScore(3, "R", score);
    struct Case
    {
        int32_t board;
        float interval;
    } const cases[] = {{3, 2.0f}, {4, 2.0f * 20.0f / 200.0f}};
    // Board 3 spaces its rows by the whole duration of 2 s. Board 4 spaces them by the time a row
    // takes to travel its own height: 2 s x 20 / 200 = 0.2 s.
    for (const Case& c : cases)
    {
        ASSERT_NE(Gui().OpenScoreBoard(c.board), nullptr) << c.board;
        auto* panel = dynamic_cast<CPanelScoreBoard*>(Gui().GetHolder(CGuiPanelManager::kHolderScoreBoard));
        ASSERT_NE(panel, nullptr);
        EXPECT_FLOAT_EQ(panel->GetRowInterval(), c.interval) << c.board;
        EXPECT_FALSE(panel->m_lTitle.IsVisible()) << c.board;
        EXPECT_FALSE(panel->m_lName.IsVisible()) << c.board;
        ASSERT_EQ(panel->m_aNames.size(), 3u);
        EXPECT_EQ(panel->m_aNames[2]->GetExtent().top, 200) << "rows start at the bottom edge";
        // The third row starts two intervals in: still at the bottom just before, moving just after.
        panel->m_aNames[2]->Update(2.0f * c.interval - 0.01f);
        EXPECT_EQ(panel->m_aNames[2]->GetExtent().top, 200) << c.board;
        // For board 3 the clock goes from 3.99 s to 5.01 s with the third row starting at 4 s; for
        // board 4 it goes from 0.39 s to 1.41 s with a start at 0.4 s. Both have then moved for
        // 1.01 s.
        panel->m_aNames[2]->Update(0.02f + 0.5f * 2.0f);
        EXPECT_LT(panel->m_aNames[2]->GetExtent().top, 200) << c.board;
    }
}

} // namespace
