// A world for the fighting styles' tests: a player in combat in a flat room, the combat manager built over
// a small style table, and a player input whose held buttons, stance and enabled actions the test sets.
//
// Style 0 ("fist", not chained, chi unit 2, may evade with block and stick) has these moves:
//   0 block (0x10)  1 chi power-up (0x1000)  2 jab (0x1)  3 cross after the jab (0x1)
//   4 strong (0x100)  5 needs advance 0x4 (0x1)  6 chi kick, chi cost 1 (0x101)
//   7 charged strike after the jab, chi charge 1 (0x100)  8 hook after the cross (0x1)
//   9 a move whose animation is negative (0x1)  10 drunken lurch, drunk cost 5 (0x1000100)
// Its animations 0..11 are named "fist<i>"; 2 is followed by 8, 8 by 9; 5 names a follow-up past the table;
// 11 follows itself. Animation 4 carries a move effect (row 33, flag set, 2.5 s, parameter 7); animation 8
// reaches 2.0 far.
// Style 1 ("chain") continues the 40 shared animations with the same moves and names a second resource image
// that does not exist; style 2 is not loaded; style 3 has an animation set without its third image; style 4
// costs 5 chi ("StyleCost"); style 5 costs 3 and is a transformation; style 6 names a resource image outside
// the data folder. Style 0 shows crust 21 while current.
#pragma once

#include "base/twoda_fixture.h"
#include "combat/combat.h"
#include "combat/combatplayerinput.h"
#include "combat/combatservices.h"
#include "combat/combatstyles.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_fixture.h"
#include "objects/iapplication.h"
#include "render/screentext.h"
#include "world/walkmeshfixture.h"

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace stylestest
{

constexpr int kStyleColumns = 41;
constexpr int kMoveColumns = 14;
constexpr int kAnimColumns = 42;

inline std::vector<std::string> Row(int columns, const std::string& name,
                                    std::initializer_list<std::pair<int, std::string>> cells)
{
    std::vector<std::string> row(size_t(columns), "****");
    row[0] = name;
    for (const auto& [column, text] : cells)
        row[size_t(column)] = text;
    return row;
}

inline vesktest::TwoDATable Table(int columns)
{
    vesktest::TwoDATable table;
    for (int c = 0; c < columns; ++c)
        table.columns.push_back("C" + std::to_string(c));
    return table;
}

// The player input as the styles read it.
struct TestInput : ICombatPlayerInput
{
    void Reset() override {}
    void Update() override {}
    void ProcessCombatInput(CInputControlTable*) override {}
    bool IsActionEnabled(int action) const override { return action != disabled; }
    int32_t GetButtonsDown() const override { return buttons; }
    void ClearFlushWord() override { ++flushWordClears; }
    int32_t GetStanceWord() const override { return stance; }

    int disabled = -1;
    int32_t buttons = 0;
    int32_t stance = 1;
    int32_t flushWordClears = 0;
};

class TestApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    std::unique_ptr<ICombatPlayerInput> CreatePlayerInput(CCombat&) override
    {
        auto input = std::make_unique<TestInput>();
        m_pInput = input.get();
        return input;
    }
    TestInput* m_pInput = nullptr;
};

class StylesWorld : public objtest::AIWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        // Columns 41 and 42 are read by label: "StyleCost" and "Transformation".
        constexpr int kColumns = kStyleColumns + 2;
        vesktest::TwoDATable styles = Table(kStyleColumns);
        styles.columns.push_back("StyleCost");
        styles.columns.push_back("Transformation");
        styles.Row(Row(kColumns, "fist", {{4, "0"}, {9, "0"}, {12, "2"}, {15, "1"}, {16, "21"}, {19, "Fist"}, {20, "1"}}));
        styles.Row(Row(kColumns, "chain", {{4, "0"}, {9, "1"}, {12, "2"}, {15, "1"}, {19, "Chain"}, {40, "img_none"}}));
        styles.Row(Row(kColumns, "off", {{4, "0"}, {15, "3"}}));
        styles.Row(Row(kColumns, "set", {{4, "0"}, {8, "st_set"}, {15, "1"}, {19, "Set"}}));
        styles.Row(Row(kColumns, "costly", {{4, "0"}, {15, "1"}, {19, "Costly"}, {41, "5"}}));
        styles.Row(Row(kColumns, "beast", {{4, "0"}, {15, "1"}, {19, "Beast"}, {41, "3"}, {42, "1"}}));
        styles.Row(Row(kColumns, "escape", {{4, "0"}, {15, "1"}, {19, "Escape"}, {40, "../saves/x"}}));
        vesktest::TwoDATable sources;
        sources.columns = {"Label", "UseExcel", "Workbook", "MoveWorksheet", "AnimSoundWorksheet", "Move2DA",
                           "AnimSound2DA", "CutSceneMove2DA"};
        for (int i = 0; i < 34; ++i)
            sources.Row({"r", "0", "****", "****", "****", i == 0 ? "mv_fist" : "****",
                         i == 0 ? "an_fist" : (i == 33 ? "an_shared" : "****"), i == 0 ? "cs_fist" : "****"});
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()},
                {CStyleTable::kStyleTableIndex, vesktest::Build2DAText(styles)},
                {CStyleTable::kSourceTableIndex, vesktest::Build2DAText(sources)}};
    }

    std::map<std::string, std::string> NamedTables() override
    {
        // Columns: 4 advances, 5 predecessor, 6 input mask, 7 animation, 8 health, 9 chi, 11 drunk, 13 charge.
        vesktest::TwoDATable moves = Table(kMoveColumns);
        moves.Row(Row(kMoveColumns, "block", {{5, "-1"}, {6, "16"}, {7, "1"}}));
        moves.Row(Row(kMoveColumns, "chi", {{5, "-1"}, {6, "4096"}, {7, "1"}}));
        moves.Row(Row(kMoveColumns, "jab", {{5, "-1"}, {6, "1"}, {7, "2"}}));
        moves.Row(Row(kMoveColumns, "cross", {{5, "2"}, {6, "1"}, {7, "3"}}));
        moves.Row(Row(kMoveColumns, "strong", {{5, "-1"}, {6, "256"}, {7, "4"}}));
        moves.Row(Row(kMoveColumns, "adv", {{4, "4"}, {5, "-1"}, {6, "1"}, {7, "5"}}));
        moves.Row(Row(kMoveColumns, "chikick", {{5, "-1"}, {6, "257"}, {7, "6"}, {9, "1"}}));
        moves.Row(Row(kMoveColumns, "charged", {{5, "2"}, {6, "256"}, {7, "7"}, {13, "1"}}));
        moves.Row(Row(kMoveColumns, "hook", {{5, "3"}, {6, "1"}, {7, "8"}}));
        moves.Row(Row(kMoveColumns, "broken", {{5, "-1"}, {6, "1"}, {7, "-3"}}));
        moves.Row(Row(kMoveColumns, "lurch", {{5, "-1"}, {6, "16777472"}, {7, "10"}, {11, "5"}}));

        vesktest::TwoDATable anims = Table(kAnimColumns);
        for (int i = 0; i < 12; ++i)
        {
            std::vector<std::string> row = Row(kAnimColumns, "a", {{1, "fist" + std::to_string(i)}});
            const std::map<int, std::string> followUps = {{2, "8"}, {8, "9"}, {5, "50"}, {11, "11"}};
            if (followUps.count(i) != 0)
                row[14] = followUps.at(i);
            if (i == 8)
                row[4] = "2.0"; // the far range the combat AI reads
            if (i == 4)
            {
                row[19] = "33";
                row[20] = "2.5";
                row[21] = "7";
                row[25] = "1";
            }
            anims.Row(row);
        }
        vesktest::TwoDATable shared = Table(kAnimColumns);
        for (int i = 0; i < 40; ++i)
            shared.Row(Row(kAnimColumns, "a", {{1, "shared" + std::to_string(i)}}));

        // The cutscene moves: row 0 opens, 1 follows 0, 2 follows 1.
        vesktest::TwoDATable cutscene = Table(8);
        cutscene.Row(Row(8, "c0", {{5, "-1"}, {7, "2"}}));
        cutscene.Row(Row(8, "c1", {{5, "0"}, {7, "3"}}));
        cutscene.Row(Row(8, "c2", {{5, "1"}, {7, "8"}}));
        return {{"mv_fist", vesktest::Build2DAText(moves)},
                {"an_fist", vesktest::Build2DAText(anims)},
                {"an_shared", vesktest::Build2DAText(shared)},
                {"cs_fist", vesktest::Build2DAText(cutscene)}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        m_PreviousMaker = SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        AddFlatRoom(m_pArea, -20.0f, -20.0f, 20.0f, 20.0f, 0.0f, CRoom::kModelLoaded);
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 2, 0));
        m_PreviousApp = std::exchange(GameObjectServices::Hub().m_pApplication, &m_App);
        m_Combat.Initialize();
        SetCombatServices(&m_Services);
        ASSERT_NE(m_App.m_pInput, nullptr);

        CPlayerCreature& player = *Player();
        player.SetFlags(player.GetFlags() | OBJECT_FLAG_ACTIVE);
        player.m_bInCombat = 1;
        player.SetHealthBase(100);
        player.SetChiBase(100);
        player.SetHealth(100);
        player.AddStyle(0, 1);
        player.AddStyle(1, 1);
        player.SetCurrentStyleById(0);
        player.m_pAnimQueue = std::make_unique<CCombatAnimQueue>(&player);
    }

    void TearDown() override
    {
        ClearScreenText(); // the switches note themselves on screen
        Player()->m_pAnimQueue.reset();
        SetCombatServices(nullptr);
        m_Combat.Shutdown();
        GameObjectServices::Hub().m_pApplication = m_PreviousApp;
        SetGameObjectMaker(m_PreviousMaker);
        AIWorldTest::TearDown();
    }

    CPlayerCreature* Player() { return Campaign()->GetPlayerCreature(); }
    CCombatStyles& Styles() { return *m_Combat.GetStyles(); }
    TestInput& Input() { return *m_App.m_pInput; }

    // The combo is the styles' own here: the queue of a player without a model cannot play what it is given
    // and would reset the combo at once.
    struct KeepComboServices : ICombatServices
    {
        void ResetPlayerCombo() override {}
    } m_Services;
    CCombat m_Combat;
    TestApplication m_App;
    IApplication* m_PreviousApp = nullptr;
    GameObjectMaker m_PreviousMaker = nullptr;
    CArea* m_pArea = nullptr;
};

} // namespace stylestest
