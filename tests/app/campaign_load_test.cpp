// Reading a campaign file into the campaign: absent fields, the difficulty rules, the failures that stop a
// load, the player-only stage and which folder a load reads. Campaign files are built in code; the area
// they name is the sample data's.
#include "app/gameoptions.h"
#include "app/saveslots.h"
#include "base/resgff.h"
#include "world/area.h"
#include "creatures/creature.h"
#include "objects/gameobject_inventory.h"
#include "story/journal.h"

#include "sampleapp_fixture.h"
#include "support/gffbuilder.h"

#include <functional>

namespace
{

// What a test changes in the campaign file it loads.
struct CampaignFile
{
    // The defaults describe a file that loads; a test changes just the members it is about, so a
    // failed load can be put down to that one change.
    bool withAreaState = true;
    bool withChapter = true;
    bool withAreaList = true;
    bool withCampaignStruct = true;
    bool miniGameWithoutResRef = false;
    // Wider than the 32-bit field it is written to, so that a negative value can mean that the
    // field is left out.
    int64_t minCombatDifficulty = -1;
    // 0 leaves the field out, and such a file loads; any other value is written as it stands.
    uint32_t version = 0;
    // An area listed before the sample's, which then stands at index 1 and is the player's current area.
    bool withAreaBefore = false;
    // An edited save whose player lists more henchman records than there are slots.
    bool playerWithTooLongJournal = false;
};

// Writes the whole campaign file in memory: the campaign struct, the area list, the player and the
// minigame list. Parts are left out rather than written empty, because the tests are about how the
// reader treats an absent field or struct.
vesktest::Bytes BuildCampaignFile(const CampaignFile& file)
{
    return vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        if (file.withCampaignStruct)
        {
            CResStruct campaign;
            gff.AddStructField(&campaign, &top, "Campaign", 0);
            if (file.version != 0)
                gff.WriteFieldDword(&campaign, file.version, "Version");
            gff.WriteFieldResRef(&campaign, CResRef("vr_main"), "ResRef");
            if (file.withChapter)
                gff.WriteFieldDword(&campaign, 4, "Chapter");
            if (file.minCombatDifficulty >= 0)
                gff.WriteFieldDword(&campaign, uint32_t(file.minCombatDifficulty), "MinCombatDiff");
            // One line of history, which the tests later count as 1 after a full load and 0 after
            // a player-only one.
            CResList history;
            gff.AddListField(&history, &campaign, "ConvHistList");
            CResStruct line;
            gff.AddListElement(&line, &history, 0);
            CQorLocString text;
            text.m_sText = "Hello";
            gff.WriteFieldLocString(&line, text, "Text");
        }
        if (file.withAreaList)
        {
            CResList areas;
            gff.AddListField(&areas, &top, "AreaList");
            if (file.withAreaBefore)
            {
                // Added ahead of the sample area, since an area's index is its place in the list.
                // This one has no state and is only there to take index 0.
                CResStruct before;
                gff.AddListElement(&before, &areas, 0);
                gff.WriteFieldResRef(&before, CResRef("ar_elsewhere"), "ResRef");
                gff.WriteFieldString(&before, "elsewhere", "Tag");
            }
            CResStruct area;
            gff.AddListElement(&area, &areas, 0);
            gff.WriteFieldResRef(&area, CResRef("ar_duskmarsh"), "ResRef");
            gff.WriteFieldString(&area, "duskmarsh", "Tag");
            if (file.withAreaState)
                gff.WriteFieldWord(&area, 1, "AreaState");
        }
        CResStruct player;
        gff.AddStructField(&player, &top, "PlayerCreature", 0);
        gff.WriteFieldResRef(&player, CResRef("pc_wanderer"), "ResRef");
        // Must agree with the list order above: with the extra area in front, the sample area the
        // player stands in is at index 1. Without it the field is absent.
        if (file.withAreaBefore)
            gff.WriteFieldInt(&player, 1, "CurrentArea");
        if (file.playerWithTooLongJournal)
        {
            CResList quests;
            gff.AddListField(&quests, &player, "Journal");
            // The loop runs up to and including kMaxQuests and so writes one quest more than that
            // number, the smallest list that is too long. The quests can stay empty, as it is
            // their number that matters.
            for (int32_t i = 0; i <= CJournal::kMaxQuests; ++i)
            {
                CResStruct quest;
                gff.AddListElement(&quest, &quests, 0);
            }
        }
        CResStruct positional;
        gff.AddStructField(&positional, &player, "Positional", 0);
        // The tests recognise the player from the file by this position of (2, 3, 0).
        gff.WriteFieldVector(&positional, Vector(2.0f, 3.0f, 0.0f), "Position");
        CResStruct stats;
        CResStruct other;
        gff.AddStructField(&stats, &player, "Stats", 0);
        gff.AddStructField(&other, &player, "Other", 0);
        CResList miniGames;
        gff.AddListField(&miniGames, &top, "MiniGameList");
        CResStruct miniGame;
        gff.AddListElement(&miniGame, &miniGames, 0);
        // Without the name the list still holds one element, so the load meets an unnamed minigame
        // and not an empty list.
        if (!file.miniGameWithoutResRef)
            gff.WriteFieldResRef(&miniGame, CResRef("mg_skyrun"), "ResRef");
    });
}

class CampaignLoad : public vesktest::SampleAppTest
{
protected:
    // LoadCampaignData on a campaign file; the new-game request's campaign is the one filled.
    int LoadFile(const CampaignFile& file)
    {
        auto* gff = new CResGFF;
        // An expectation and not an assertion, because a function that returns a value cannot use
        // the fatal form. A file that was built wrongly is reported here, before the load's own
        // result is judged.
        EXPECT_EQ(vesktest::LoadGffFile(*gff, BuildCampaignFile(file)), GFF_FILEDATA_OK);
        return Campaign()->LoadCampaignData(gff, CQorString());
    }

    const std::string& Log() const { return m_output; }
};

TEST_F(CampaignLoad, AbsentFieldsTakeTheirDefaults)
{
    CampaignFile file;
    file.withAreaState = false;
    file.withChapter = false;
    // A load returns 1 on success and 0 on failure; the checks that follow make sense only for a
    // campaign that was filled.
    ASSERT_EQ(LoadFile(file), 1);
    CCampaign* campaign = Campaign();
    EXPECT_EQ(campaign->m_bCampaignLoaded, 1);
    ASSERT_EQ(campaign->GetAreaListCount(), 1);
    // The area is in the saved list but has no state of its own, which gives 3, while a written
    // state of 1 is read back as 1 in the second half.
    EXPECT_EQ(campaign->GetAreaState("duskmarsh"), 3) << "a saved area without \"AreaState\"";
    EXPECT_EQ(campaign->m_nChapter, 1u);
    // The builder writes neither this field nor the next, so both show the default whatever the
    // file's flags are.
    EXPECT_EQ(campaign->m_nHintOverride, -1);
    EXPECT_EQ(campaign->m_bCountYPound, 1u);
    EXPECT_EQ(campaign->GetMiniGameListCount(), 1u);
    EXPECT_EQ(campaign->GetConversationHistoryCount(), 1);
    ASSERT_NE(campaign->GetPlayerCreature(), nullptr);
    EXPECT_EQ(campaign->GetPlayerCreature()->GetPosition(), Vector(2.0f, 3.0f, 0.0f));

    file.withAreaState = true;
    file.withChapter = true;
    // The same file with both fields present: reading 1 and 4 here shows that the 3 and 1 above
    // were defaults and not values that ignore the file.
    ASSERT_EQ(LoadFile(file), 1);
    EXPECT_EQ(Campaign()->GetAreaState("duskmarsh"), 1);
    EXPECT_EQ(Campaign()->m_nChapter, 4u);
}

TEST_F(CampaignLoad, TheSavedDifficultyMeetsTheOptions)
{
    // Each row gives the options' setting, the saved one, and what must hold after the load. The
    // minimum comes out as the lower of the two, as in 1 and 2 giving 1, except that a saved 3
    // wins over the options and raises them to 3 as well.
    const struct
    {
        int32_t optionsCombat;
        int64_t saved;
        uint32_t minimum;
        int32_t combatAfter;
        int32_t difficulty3;
        const char* logged;
    } cases[] = {
        // A game played at difficulty 3 stays there.
        {1, 3, 3, 3, 1, "Loaded Difficulty: 3\n"},
        // Options set lower than the game was played: the options rule.
        {1, 2, 1, 1, 0, "Global Difficulty Lower Than Game: Global=1, Game=2\n"},
        {2, 1, 1, 2, 0, "Loaded Difficulty: 1\n"},
        // Nothing saved: the options' setting.
        {2, -1, 2, 2, 0, "Loaded Difficulty: 2\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        CGameOptions* options = g_pAppBase->m_pOptions;
        // Set anew for each row because a load can change the options: the first row leaves combat
        // at 3, which would spoil the rows after it.
        options->SetCombatDifficulty(c.optionsCombat);
        options->SetMinigameDifficulty(c.optionsCombat);
        CampaignFile file;
        file.minCombatDifficulty = c.saved;
        ASSERT_EQ(LoadFile(file), 1);
        EXPECT_EQ(Campaign()->m_nMinCombatDifficulty, c.minimum);
        EXPECT_EQ(options->m_nCombatDifficulty, c.combatAfter);
        // The flag is up only in the row that ends at 3, and the next row must find it taken down
        // again.
        EXPECT_EQ(g_pAppBase->m_bDifficulty3, c.difficulty3);
        // The rows expect different texts, since the log is not cleared here between loads and a
        // repeated text could be an earlier row's.
        EXPECT_NE(Log().find(c.logged), std::string::npos);
    }
}

TEST_F(CampaignLoad, AFileMissingWhatALoadNeedsFailsIt)
{
    // One thing is broken per row, each with its own message, so the log tells which step stopped
    // the load. The version row has to stay last: the error string checked after the loop is the
    // one it leaves behind.
    const struct
    {
        std::function<void(CampaignFile&)> change;
        const char* logged;
    } cases[] = {
        {[](CampaignFile& f) { f.miniGameWithoutResRef = true; },
         "CCampaign::LoadCampaignData - QxCAMPAIGN_OBJECTRESREF FAILED\n"},
        {[](CampaignFile& f) { f.withAreaList = false; }, "CCampaign::LoadCampaignData - Area List FAILED\n"},
        {[](CampaignFile& f) { f.withCampaignStruct = false; },
         "CCampaign::LoadCampaignData - GetStructFromStruct FAILED\n"},
        {[](CampaignFile& f) { f.playerWithTooLongJournal = true; },
         "CCampaign::LoadCampaignData - Load objects FAILED\n"},
        {[](CampaignFile& f) { f.version = 7; }, "CCampaign::LoadCampaignData - VERSION FAILED\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.logged);
        // A fresh file each time, so that the faults of earlier rows do not add up and hide the
        // one being tested.
        CampaignFile file;
        c.change(file);
        EXPECT_EQ(LoadFile(file), 0);
        // A load that stops halfway must not leave the campaign marked as loaded, whatever it had
        // read by then.
        EXPECT_EQ(Campaign()->m_bCampaignLoaded, 0);
        EXPECT_NE(Log().find(c.logged), std::string::npos);
    }
    // Looks at the state left by the last row, the version of 7, which also sets a message to show
    // to the player.
    EXPECT_EQ(Campaign()->m_nLoadErrorStrRef, CCampaign::kVersionMismatchStrRef);
}

TEST_F(CampaignLoad, ThePlayerOnlyStageReadsNothingButThePlayer)
{
    // Has to be set before the load, which decides by it what to read.
    Campaign()->m_nPlayerImportStage = CCampaign::kImportPlayerOnly;
    // The default file holds one area, one minigame and one line of history, so the zeros below
    // mean they were skipped and not that they were missing.
    ASSERT_EQ(LoadFile(CampaignFile()), 1);
    EXPECT_EQ(Campaign()->GetAreaListCount(), 0);
    EXPECT_EQ(Campaign()->GetMiniGameListCount(), 0u);
    EXPECT_EQ(Campaign()->GetConversationHistoryCount(), 0);
    ASSERT_NE(Campaign()->GetPlayerCreature(), nullptr);
    EXPECT_EQ(Campaign()->GetPlayerCreature()->GetPosition(), Vector(2.0f, 3.0f, 0.0f));
}

TEST_F(CampaignLoad, ALoadReadsTheSlotItNamesOrTheInProgressFolderAsItStands)
{
    // A name that matches neither a slot nor the in-progress folder gives 3, a result apart from
    // the 0 and 1 of LoadCampaignData.
    EXPECT_EQ(Campaign()->Load("no such slot"), 3);
    EXPECT_NE(Log().find("CCampaign::Load - NO INPROGRESS SAVE(no such slot)\n"), std::string::npos);

    // A game in the in-progress folder and no slot at all: a name holding "INPROGRESS" reads the folder.
    StartNewGame();
    // Fills the in-progress folder without making a slot, which the empty slot list below
    // confirms. Without that check the load could be reading a slot instead.
    ASSERT_EQ(Campaign()->SaveGame("INPROGRESS", 4), 1);
    std::vector<CSaveSlotInfo> slots;
    ListSaveSlots(slots, true);
    ASSERT_TRUE(slots.empty());
    CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
    EXPECT_EQ(Campaign()->m_bCampaignLoaded, 1);
    EXPECT_NE(Campaign()->GetActiveArea(), nullptr);
    // The name of the most recent save must stay empty, or the in-progress folder would be offered
    // as if the player had saved there.
    EXPECT_TRUE(Campaign()->m_sMRUSaveName.IsEmpty()) << "the in-progress folder is no save";
}

// The area a loaded player stands in becomes active under its own list index, which the next save
// writes back as the player's current area.
TEST_F(CampaignLoad, AGameLoadedInItsSecondAreaEntersThatAreaUnderItsIndex)
{
    CampaignFile file;
    file.withAreaBefore = true;
    // Emptied first, so that the load finds only the file written below and no area state left by
    // another game.
    ASSERT_TRUE(EmptyInProgressFolder());
    CResGFF gff;
    ASSERT_EQ(vesktest::LoadGffFile(gff, BuildCampaignFile(file)), GFF_FILEDATA_OK);
    // Puts the built file where a save in progress would stand, so that this test goes through the
    // whole load request and not only through LoadCampaignData.
    ASSERT_EQ(gff.WriteToFile("SCRATCH:\\INPROGRESS\\save", 2057), 1);

    CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    EXPECT_STREQ(Campaign()->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    // The id of the active area carries the list index. Index 0 belongs to "elsewhere", so a load
    // that always entered the first area would be caught here.
    EXPECT_EQ(CObjectId::GetAreaIndex(Campaign()->m_nActiveAreaId), 1u);
    // Entering counts as one visit for the area entered; the area listed before it must stay at 0.
    EXPECT_EQ(Campaign()->GetAreaVisits("duskmarsh"), 1u);
    EXPECT_EQ(Campaign()->GetAreaVisits("elsewhere"), 0u);
}

// A load with the restart flag takes only the character from the save into a new campaign.
TEST_F(CampaignLoad, ACharacterTakenFromASaveStartsANewCampaignAtTheHardestDifficulty)
{
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    // From here the saved game is made to differ from a new one: goods, position, health and
    // chapter. Of these only the goods may survive the restart; the 5 added here are part of the
    // 25 counted at the end.
    player->GetInventory()->AddItem(0, 5, 1);
    player->SetPosition(Vector(7.0f, 8.0f, 0.0f), 0);
    player->SetHealth(3);
    Campaign()->m_nChapter = 5;
    ASSERT_EQ(Campaign()->SaveGame("hero", 0), 1);

    auto* request = new CAppRequestLoad(CQorString("hero"), g_nGameMode, 0);
    // Without this flag the request would be an ordinary load that goes on with the saved
    // campaign.
    request->m_bRestart = 1;
    CarryOut(request);
    // Campaign and player are fetched again, because the pointers from before the request belong
    // to the game that was saved.
    CCampaign* campaign = Campaign();
    player = campaign->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(campaign->GetActiveArea(), nullptr);
    int32_t index = -1;
    // Asserted, because the index used next is valid only when the item was found.
    ASSERT_TRUE(player->GetInventory()->FindItem(0, &index));
    EXPECT_EQ(player->GetInventory()->GetItemAt(index)->m_nCount, 25) << "the character keeps its goods";
    // The health of 3 that was saved is given up for the character's full base value.
    EXPECT_EQ(player->GetHealth(), player->GetHealthBase()) << "and starts with full health";
    EXPECT_EQ(player->GetPosition(), Vector(1.0f, 1.0f, 1.5f)) << "at the new campaign's start, on the walk mesh";
    EXPECT_EQ(campaign->m_nChapter, 1u);
    // The new campaign starts with 3 as its lowest difficulty, and the application's flag goes up
    // with it, just as for a loaded game saved at 3.
    EXPECT_EQ(campaign->m_nMinCombatDifficulty, 3u);
    EXPECT_EQ(g_pAppBase->m_bDifficulty3, 1);
    // The stage must be back at none, as a player-only stage left behind would make the next load
    // skip areas, minigames and history.
    EXPECT_EQ(campaign->m_nPlayerImportStage, CCampaign::kImportNone);
}

} // namespace
