/*
 * Exercises an area's fog-of-war grid from four sides: the table that sizes it, reveal and conceal
 * around a point, the save image, and the callers that change it, a player's frame and script
 * commands. The fixture installs the tables, and SetupFogOfWar must then run before a grid exists,
 * unless a load supplied one. Checks read back the number of explored cells and the rectangle of
 * changed cells, which ClearFogOfWarBounds resets.
 */
#include "worldfixture.h"

#include "base/resgff.h"
#include "combat/rules.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "support/testenv.h"
#include "support/twodabuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The world-map table (rules table 20) names the map of "marsh": x from 0 to 100.5 (101 cells, 4 words a
// row), y from 10 to 42 (32 cells); "moor" has a flat extent and so no map.
class AreaFogOfWar : public worldtest::WorldTest
{
protected:
    // Both files are written before the override folder is added so that its listing finds them,
    // and the rules restart last because they read their tables in Initialize. In another order
    // table 20 would be missing and no area would get a map.
    void SetUp() override
    {
        WorldTest::SetUp();
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        // A rules table's number is its row here, so rows 0 to 19 are fillers that put
        // worldmapinfo at 20.
        for (int i = 0; i <= 20; ++i)
            master.Row({i == 20 ? "worldmapinfo" : "none", "0", "****", "****"});
        vesktest::WriteFile(m_dir.Join("override/2DAs.2da"), vesktest::Build2DAText(master));
        vesktest::TwoDATable map;
        map.columns = {"Tag", "Top", "Bottom", "Right", "Left"};
        map.Row({"moor", "5", "5", "30", "0"});
        map.Row({"MARSH", "42", "10", "100.5", "0"});
        vesktest::WriteFile(m_dir.Join("override/worldmapinfo.2da"), vesktest::Build2DAText(map));
        ASSERT_EQ(g_pResMan->AddDirectory("OVERRIDE:"), 1);
        g_pRules->Shutdown();
        g_pRules->Initialize();
        ASSERT_NE(g_pRules->GetTable(20), nullptr);
    }

    int32_t ExploredCells()
    {
        int32_t count = 0;
        for (int32_t row = 0; row < Area()->GetFogOfWarHeight(); ++row)
            for (int32_t column = 0; column < Area()->GetFogOfWarWidth(); ++column)
                count += Area()->GetFOWCellByCellIndex(column, row) != 0 ? 1 : 0;
        return count;
    }

    struct Rect
    {
        int32_t left, top, right, bottom;
        bool operator==(const Rect&) const = default;
    };
    Rect Changed()
    {
        Rect r{};
        Area()->GetFogOfWarBounds(r.left, r.top, r.right, r.bottom);
        return r;
    }
};

TEST_F(AreaFogOfWar, TheMapTableSizesTheGridAndRevealsMarkACircleOfCells)
{
    Area()->SetupFogOfWar();
    ASSERT_TRUE(Area()->HasFogOfWar());
    EXPECT_EQ(Area()->GetFogOfWarWidth(), 101) << "a width of 100.5 units rounds up";
    EXPECT_EQ(Area()->GetFogOfWarHeight(), 32);
    EXPECT_FLOAT_EQ(Area()->m_fMapScaleX, 512.0f / 100.5f);
    EXPECT_FLOAT_EQ(Area()->m_fMapScaleY, 256.0f / 32.0f);
    EXPECT_EQ(Changed(), (Rect{0, 0, 101, 32})) << "a new map is drawn whole";
    EXPECT_EQ(ExploredCells(), 0);

    // x 50.25 is column ceil(50.25 / 100.5 x 101) = 51; y 26 is row ceil(32 x (1 - 16 / 32)) = 16.
    Area()->ClearFogOfWarBounds();
    Area()->RevealFogOfWar({50.25f, 26.0f, 0.0f});
    EXPECT_NE(Area()->GetFOWCellByCellIndex(51, 16), 0);
    EXPECT_NE(Area()->GetFOWCellAtPoint({50.25f, 26.0f, 0.0f}), 0);
    EXPECT_EQ(Area()->GetFOWCellAtPoint({50.25f, 35.0f, 0.0f}), 0) << "nine units away stays hidden";
    // A full circle of radius 8 has 197 whole points; 195 fits offsets from -8 to 7, which drop
    // the two points at +8. The rectangle below agrees: columns 51 - 8 = 43 to 51 + 7 = 58, and
    // rows 16 - 7 = 9 to 16 + 8 = 24, since rows count down as y rises.
    EXPECT_EQ(ExploredCells(), 195) << "the whole-unit points of a circle of radius 8";
    EXPECT_EQ(Changed(), (Rect{43, 9, 58, 24}));
    Area()->ConcealFogOfWar({50.25f, 26.0f, 0.0f});
    EXPECT_EQ(ExploredCells(), 0);

    // In a corner only the cells inside the grid change; the changed rectangle stays inside it too.
    Area()->ClearFogOfWarBounds();
    // This point is column 1, row 1, so about three quarters of the circle falls outside the grid.
    // The count starts from 0 because the conceal above cleared the first circle.
    Area()->RevealFogOfWar({0.5f, 41.5f, 0.0f});
    const Rect corner = Changed();
    EXPECT_EQ(corner.left, 0);
    EXPECT_EQ(corner.top, 0);
    EXPECT_GT(ExploredCells(), 0);
    EXPECT_LT(ExploredCells(), 195 / 2);
    // A cell explored before still counts as changed after the map panel has drawn it.
    Area()->ClearFogOfWarBounds();
    Area()->RevealFogOfWar({0.5f, 41.5f, 0.0f});
    EXPECT_EQ(Changed(), corner);

    {
        vesktest::BoxCapture boxes;
        EXPECT_EQ(Area()->GetFOWCellByCellIndex(-1, 0), 0);
        ASSERT_EQ(boxes.AssertCount(), 1);
        EXPECT_NE(boxes.Boxes()[0].text.find("Need Entry in Worldmapinfo.2da"), std::string::npos);
    }
    EXPECT_EQ(Area()->GetFOWCellByCellIndex(101, 0), 0);
    EXPECT_EQ(Area()->GetFOWCellByCellIndex(0, 32), 0);

    Area()->RevealAllFogOfWar();
    EXPECT_EQ(ExploredCells(), 101 * 32);
    EXPECT_EQ(Changed(), (Rect{0, 0, 101, 32}));
}

TEST_F(AreaFogOfWar, AnAreaWithoutAMapHasNoFogAndSavesNone)
{
    // The row for moor has its top equal to its bottom, and fen has no row at all; either way the
    // calls below must cope without a grid.
    for (const char* tag : {"moor", "fen"})
    {
        Area()->SetTag(CQorString(tag));
        Area()->SetupFogOfWar();
        EXPECT_FALSE(Area()->HasFogOfWar()) << tag;
        Area()->RevealFogOfWar({1, 1, 0});
        EXPECT_EQ(Area()->GetFOWCellAtPoint({1, 1, 0}), 0) << tag;
        const vesktest::Bytes image = SaveAreaImage();
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "area.sav"), 0);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        int32_t found = 1;
        gff.ReadFieldInt(&top, "FogOfWarW", &found, 0);
        EXPECT_EQ(found, 0) << tag;
        gff.GetFieldBinaryLength(&top, "FogOfWar", &found);
        EXPECT_EQ(found, 0) << tag;
    }
}

TEST_F(AreaFogOfWar, TheExploredCellsComeBackFromTheSaveAndBadSizesAreRefused)
{
    Area()->SetupFogOfWar();
    Area()->RevealFogOfWar({50.25f, 26.0f, 0.0f});
    // Maps to column ceil(100 / 100.5 x 101) = 101, one past the grid, and row 31. The circle
    // still reaches column 100 through its point at x 99, which is how the last cell gets
    // explored.
    Area()->RevealFogOfWar({100.0f, 11.0f, 0.0f});
    const int32_t explored = ExploredCells();
    const vesktest::Bytes image = SaveAreaImage();
    Area()->FreeFogOfWar();
    ASSERT_TRUE(LoadAreaImage(image));
    ASSERT_TRUE(Area()->HasFogOfWar());
    EXPECT_EQ(ExploredCells(), explored);
    EXPECT_NE(Area()->GetFOWCellByCellIndex(51, 16), 0);
    EXPECT_NE(Area()->GetFOWCellByCellIndex(100, 31), 0) << "the last word of the last row";
    EXPECT_EQ(Changed(), (Rect{0, 0, 101, 32}));
    Area()->SetupFogOfWar();
    EXPECT_EQ(ExploredCells(), explored) << "activation keeps a loaded grid";

    // Sizes and rows that do not agree are refused with a warning; activation then starts a fresh map.
    struct Case
    {
        const char* m_sName;
        int32_t m_nWidth;
        int32_t m_nHeight;
        uint32_t m_nBytes;
    };
    // A row of 101 cells takes 4 words, so 32 rows need 512 bytes; the first two cases miss that
    // by one word. The negative width carries the right length, so only its sign is wrong. One
    // word a row times 0x40000000 rows is 2^32 bytes, which no longer fits 32 bits.
    const Case cases[] = {
        {"rows too short", 101, 32, 4 * 4 * 32 - 4},
        {"rows too long", 101, 32, 4 * 4 * 32 + 4},
        {"a negative width", -101, 32, 4 * 4 * 32},
        {"a height no map has", 1, 0x40000000, 4},
        {"a width no map has", 0x7FFFFFFF, 1, 0x10000000},
    };
    for (const Case& c : cases)
    {
        const vesktest::Bytes file = vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
            gff.WriteFieldInt(&top, c.m_nWidth, "FogOfWarW");
            gff.WriteFieldInt(&top, c.m_nHeight, "FogOfWarH");
            // A length of a megabyte or more is cut to 16 bytes, so the widest case claims a 256
            // MB row without the test building it.
            const std::string bytes(c.m_nBytes < 1024 * 1024 ? c.m_nBytes : 16, '\xFF');
            gff.WriteFieldBinary(&top, bytes.data(), uint32_t(bytes.size()), "FogOfWar");
        });
        worldtest::WarningCapture warnings;
        vesktest::BoxCapture missingLists;
        ASSERT_TRUE(LoadAreaImage(file)) << c.m_sName;
        // The area holds a grid before every load here, from the save or from the previous case,
        // so a refusal must also drop the old one.
        EXPECT_FALSE(Area()->HasFogOfWar()) << c.m_sName;
        EXPECT_TRUE(warnings.Holds("CArea::LoadFogOfWar(): refused")) << c.m_sName;
        Area()->SetupFogOfWar();
        EXPECT_EQ(Area()->GetFogOfWarWidth(), 101) << c.m_sName;
        EXPECT_EQ(ExploredCells(), 0) << c.m_sName;
    }
}

} // namespace

TEST_F(AreaFogOfWar, ThePlayersFrameExploresTheMapWhereItStands)
{
    Area()->SetupFogOfWar();
    ASSERT_TRUE(Area()->HasFogOfWar());
    CPlayerCreature* player = Player();
    ASSERT_EQ(player->GetArea(), Area());
    player->SetPosition(Vector{50.0f, 25.0f, 0.0f}, 0);
    // Moving the player alone explores nothing; the reveal comes with Update.
    ASSERT_EQ(ExploredCells(), 0);
    player->Update();
    int32_t column = 0;
    int32_t row = 0;
    Area()->GetFogOfWarCell(50.0f, 25.0f, column, row);
    EXPECT_NE(Area()->GetFOWCellByCellIndex(column, row), 0);
    Area()->GetFogOfWarCell(90.0f, 25.0f, column, row);
    EXPECT_EQ(Area()->GetFOWCellByCellIndex(column, row), 0) << "far from the player the map stays dark";
}

TEST_F(AreaFogOfWar, ScriptsRevealAndConcealAtAPointAndRevealTheWholeMap)
{
    Area()->SetupFogOfWar();
    CVirtualMachine vm;
    CVirtualMachineCommands commands;
    vm.AttachCommands(&commands);
    auto atPoint = [&](const Vector& point, int32_t reveal) {
        // Arguments go on in reverse, since the command pops the last one pushed first: the point,
        // then the flag.
        vm.PushInteger(reveal);
        vm.PushVector(point);
        return commands.RunCommand(1027, 2);
    };
    ASSERT_EQ(atPoint({50.25f, 26.0f, 0.0f}, 1), 0);
    EXPECT_EQ(ExploredCells(), 195);
    ASSERT_EQ(atPoint({50.25f, 26.0f, 0.0f}, 0), 0);
    EXPECT_EQ(ExploredCells(), 0);
    EXPECT_EQ(commands.RunCommand(1027, 2), VM_ERROR_POP_FAILED) << "nothing to pop";
    ASSERT_EQ(commands.RunCommand(1032, 0), 0);
    EXPECT_EQ(ExploredCells(), 101 * 32);
}
