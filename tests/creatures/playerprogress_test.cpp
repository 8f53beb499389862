// The player's saved groups beyond the character: the journal, the worn gems' "Amulet", the statistics of
// "Progress", a henchman combat mode checked against its type, the bounds of an edited file, and the
// position a recorded save stands the player on.
#include "../objects/gameobject_fixture.h"

#include "base/resgff.h"
#include "creatures/playercreature.h"
#include "objects/objectstorage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string KillTable()
{
    vesktest::TwoDATable table;
    table.columns = {"App"};
    table.Row({"30"});
    table.Row({"31"});
    return vesktest::Build2DAText(table);
}

// Combat modes: the kind each allows in column 8.
std::string CombatModeTable()
{
    vesktest::TwoDATable table;
    table.columns = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "Kind"};
    table.Row({"****", "****", "****", "****", "****", "****", "****", "****", "0"});
    table.Row({"****", "****", "****", "****", "****", "****", "****", "****", "2"});
    table.Row({"****", "****", "****", "****", "****", "****", "****", "****", "5"});
    return vesktest::Build2DAText(table);
}

// Combat-mode types: the kinds each allows in columns 1-3.
std::string CombatModeTypeTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Name", "KindA", "KindB", "KindC"};
    table.Row({"brawler", "2", "3", "****"});
    return vesktest::Build2DAText(table);
}

// Henchmen: base name in column 1, the default combat mode in column 2, the combat-mode type in column 9.
std::string HenchmanTable()
{
    vesktest::TwoDATable table;
    table.columns = {"Henchman", "BaseResref", "CombatMode", "h3", "h4", "h5", "h6", "h7", "h8", "CombatModeType"};
    table.Row({"dawn", "q00h_dawn", "0", "****", "****", "****", "****", "****", "****", "0"});
    return vesktest::Build2DAText(table);
}

class PlayerProgressTest : public objtest::ObjectWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{53, KillTable()}, {80, CombatModeTable()}, {84, HenchmanTable()}, {159, CombatModeTypeTable()}};
    }

    // The player's struct with the creature's fields and `extra` written by the test.
    template <class Extra> int Load(CPlayerCreature& player, Extra extra, int32_t mode = CObjectStorage::kImportNone)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        CPlayerCreature source;
        source.Init();
        EXPECT_EQ(source.CCreature::Save(&gff, &top), 1);
        extra(gff, top);
        player.Init();
        Campaign()->m_nPlayerImportStage = mode;
        const int result = player.Load(&gff, &top);
        Campaign()->m_nPlayerImportStage = CObjectStorage::kImportNone;
        return result;
    }

    // Saves `from` and loads the image into `to`.
    int RoundTrip(CPlayerCreature& from, CPlayerCreature& to, int32_t mode = CObjectStorage::kImportNone)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(from.Save(&gff, &top), 1);
        to.Init();
        Campaign()->m_nPlayerImportStage = mode;
        const int result = to.Load(&gff, &top);
        Campaign()->m_nPlayerImportStage = CObjectStorage::kImportNone;
        return result;
    }
};

TEST_F(PlayerProgressTest, TheJournalAmuletAndProgressComeBackInTheirOwnGroups)
{
    CPlayerCreature player;
    player.Init();
    EXPECT_EQ(player.m_Stats.m_aKills.size(), 2u) << "one record per tracked appearance";
    for (const char* quest : {"q_marsh", "q_well"})
    {
        CResGFF definition;
        CResStruct questTop;
        ASSERT_NE(definition.CreateNew(&questTop, CQorString("QST ")), 0);
        definition.WriteFieldResRef(&questTop, CResRef(quest), "QuestResRef");
        ASSERT_NE(player.m_Journal.AddQuest(&questTop, &definition), nullptr);
    }
    player.m_Stats.RecordKill(31);
    player.m_Stats.RecordKill(99);
    player.m_Stats.SetScriptValue(7, 1);
    player.m_Stats.SetScriptValue(7, 4);
    player.m_Stats.m_nHighScore = 120;

    CResGFF gff;
    CResStruct top;
    ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
    ASSERT_EQ(player.Save(&gff, &top), 1);
    CResStruct amulet, progress;
    EXPECT_NE(gff.GetStructField(&amulet, &top, "Amulet"), 0);
    EXPECT_GE(gff.GetFieldType(&amulet, "OpenGemsList", -1), 0) << "the worn gems live in the amulet";
    EXPECT_LT(gff.GetFieldType(&top, "OpenGemsList", -1), 0);
    ASSERT_NE(gff.GetStructField(&progress, &top, "Progress"), 0);
    EXPECT_EQ(gff.ReadFieldInt(&progress, "Kills", nullptr, 0), 2);
    CResList scripts;
    ASSERT_NE(gff.GetListField(&scripts, &progress, "ScriptList"), 0);
    EXPECT_EQ(gff.GetListCount(&scripts), 1) << "one record per id, the last value";

    CPlayerCreature loaded;
    ASSERT_EQ(RoundTrip(player, loaded), 1);
    ASSERT_EQ(loaded.m_Journal.GetQuestCount(), 2);
    EXPECT_TRUE(loaded.m_Journal.GetQuest(1, 0)->m_ResRef == "q_well");
    EXPECT_EQ(loaded.m_Stats.m_nKills, 2);
    EXPECT_EQ(loaded.m_Stats.m_nHighScore, 120);
    EXPECT_EQ(loaded.m_Stats.GetScriptValue(7, -1), 4);
    ASSERT_EQ(loaded.m_Stats.m_aKills.size(), 2u) << "the saved kills replace the table's, not add to them";
    EXPECT_EQ(loaded.m_Stats.m_aKills[1].m_nValue, 1);

    // Carrying the character into a new game skips the journal; the new game's start data keeps the
    // character's progress.
    CPlayerCreature carried;
    ASSERT_EQ(RoundTrip(player, carried, CObjectStorage::kImportPlayerOnly), 1);
    EXPECT_EQ(carried.m_Journal.GetQuestCount(), 0);
    EXPECT_EQ(carried.m_Stats.m_nKills, 2);
    CPlayerCreature kept;
    kept.Init();
    kept.m_Stats.m_nKills = 9;
    CResGFF gff2;
    CResStruct top2;
    ASSERT_NE(gff2.CreateNew(&top2, CQorString("SAV ")), 0);
    ASSERT_EQ(player.Save(&gff2, &top2), 1);
    Campaign()->m_nPlayerImportStage = CObjectStorage::kImportKeepPlayer;
    ASSERT_EQ(kept.Load(&gff2, &top2), 1);
    Campaign()->m_nPlayerImportStage = CObjectStorage::kImportNone;
    EXPECT_EQ(kept.m_Stats.m_nKills, 9);
    EXPECT_EQ(kept.m_Journal.GetQuestCount(), 2);

    player.m_Stats.RemoveScriptValue(7);
    EXPECT_TRUE(player.m_Stats.m_aScriptValues.empty());
}

TEST_F(PlayerProgressTest, AnEditedFileWithAnOverlongJournalOrKillListFailsTheLoad)
{
    struct Case
    {
        int32_t quests;
        int32_t kills;
        int result;
    };
    for (const Case& c : {Case{1024, 4096, 1}, Case{1025, 0, 0}, Case{0, 4097, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.quests << " quests, " << c.kills << " kills");
        CPlayerCreature player;
        const int result = Load(player, [&](CResGFF& gff, CResStruct& top) {
            CResList journal;
            gff.AddListField(&journal, &top, "Journal");
            for (int32_t i = 0; i < c.quests; ++i)
            {
                CResStruct element;
                gff.AddListElement(&element, &journal, 0);
                gff.WriteFieldInt(&element, 1, "QuestActive");
            }
            CResStruct progress;
            gff.AddStructField(&progress, &top, "Progress", 0);
            CResList kills;
            gff.AddListField(&kills, &progress, "KillList");
            for (int32_t i = 0; i < c.kills; ++i)
            {
                CResStruct element;
                gff.AddListElement(&element, &kills, 0);
            }
        });
        EXPECT_EQ(result, c.result);
        if (c.result == 1)
        {
            EXPECT_EQ(player.m_Journal.GetQuestCount(), c.quests);
            EXPECT_EQ(player.m_Stats.m_aKills.size(), size_t(c.kills));
        }
    }
}

// A henchman's saved combat mode is kept only when its kind is one its combat-mode type allows.
TEST_F(PlayerProgressTest, AHenchmanCombatModeItsTypeDoesNotAllowLoadsAsTheTableDefault)
{
    struct Case
    {
        uint32_t mode;
        uint32_t expected;
    };
    // Mode 1 is of kind 2 (allowed); mode 2 of kind 5 (not); mode 0 has no kind; mode 7 is no row.
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{0, 0}, Case{7, 0}})
    {
        SCOPED_TRACE(c.mode);
        CPlayerCreature player;
        ASSERT_EQ(Load(player,
                       [&](CResGFF& gff, CResStruct& top) {
                           CResStruct henchmen;
                           gff.AddStructField(&henchmen, &top, "Henchmen", 0);
                           CResList list;
                           gff.AddListField(&list, &henchmen, "HenchList");
                           CResStruct element;
                           gff.AddListElement(&element, &list, 0);
                           gff.WriteFieldDword(&element, c.mode, "CombatMode");
                       }),
                  1);
        EXPECT_EQ(player.m_aHenchmanRecords[0].m_nCombatMode, c.expected);
        EXPECT_EQ(player.m_aHenchmanRecords[0].m_sBaseResref, CQorString("q00h_dawn"));
    }
}

// A save with a recorded position stands the player one unit behind it, facing the recorded way, and the
// player is back where it was afterwards.
TEST_F(PlayerProgressTest, ARecordedPositionIsSavedOneUnitBehindItAndThePlayerStaysPut)
{
    CPlayerCreature player;
    player.Init();
    player.GetPositional()->SetPosition({5.0f, 5.0f, 0.0f});
    player.GetPositional()->SetOrientationVector({0.0f, 1.0f, 0.0f});
    player.m_bHoldPosition = 1;
    player.m_vHoldPoint = {2.0f, 0.0f, 0.0f};
    player.m_vHoldDirection = {1.0f, 0.0f, 0.0f};

    CPlayerCreature loaded;
    ASSERT_EQ(RoundTrip(player, loaded), 1);
    EXPECT_EQ(player.m_bHoldPosition, 0);
    EXPECT_NEAR(player.GetPosition().x, 5.0f, 1e-6f);
    EXPECT_NEAR(player.GetOrientation().y, 1.0f, 1e-6f);
    EXPECT_NEAR(loaded.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(loaded.GetPosition().y, 0.0f, 1e-5f);
    EXPECT_NEAR(loaded.GetOrientation().x, 1.0f, 1e-5f);
}

} // namespace
