// What a load of the player's saved form settles beyond the fields it reads: the faction, the current style
// (and the start style of a character carried into a new game), the area index in the player's id and the
// fields that belong to a transition under way.
#include "../world/worldfixture.h"
#include "base/d3dlog.h"
#include "base/resgff.h"
#include "combat/styledescriptor.h"
#include "objects/gameobject_ai.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// Loads players from files put together in memory. The file is saved through the base class, so it
// holds only the creature's fields, and each test adds the player fields it is about. That way a
// file can take forms that the player's own Save would not write.
class PlayerLoadTest : public worldtest::WorldTest
{
protected:
    // Loads a plain player file (the creature's fields, "CurrentArea" as given) in the load mode.
    int Load(CPlayerCreature& player, int32_t mode, int32_t area = 0, bool areaAsDword = false)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        CPlayerCreature source;
        source.Init();
        // The qualified call skips the player's override of Save; otherwise "CurrentArea" would
        // already be in the file with the type the player gives it.
        EXPECT_EQ(source.CCreature::Save(&gff, &top), 1);
        // The file carries the player's own styles, disabled ones too (as an edited file may), with no
        // current style.
        CResStruct stats;
        // The styles come from the same player that then loads the file, so a test sets up the
        // file's styles by adding them to the player beforehand.
        CResList styles;
        EXPECT_NE(gff.GetStructField(&stats, &top, "Stats"), 0);
        EXPECT_NE(gff.GetListField(&styles, &stats, "Styles"), 0);
        for (const std::unique_ptr<CStyleDescriptor>& pStyle : player.m_lstStyles)
        {
            CResStruct element;
            EXPECT_NE(gff.AddListElement(&element, &styles, 0), 0);
            EXPECT_EQ(pStyle->Save(&gff, &element), 1);
        }
        if (areaAsDword)
            gff.WriteFieldDword(&top, uint32_t(area), "CurrentArea");
        else
            gff.WriteFieldInt(&top, area, "CurrentArea");
        // The load reads its mode from the campaign, not from an argument, so the mode is set just
        // before the call and put back right after it.
        Campaign().m_nPlayerImportStage = mode;
        // The log starts anew with this load.
        ResetD3DLog();
        D3DLogPrintf("load\n");
        const int result = player.Load(&gff, &top);
        Campaign().m_nPlayerImportStage = CObjectStorage::kImportNone;
        return result;
    }

    // The saved player struct's string field, "" when absent.
    static std::string SavedString(CPlayerCreature& player, const char* label)
    {
        // An absent field and an empty one both come back as "", so a check against "" does not
        // tell them apart.
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(player.Save(&gff, &top), 1);
        return gff.ReadFieldString(&top, label, nullptr, CQorString("")).CStr();
    }
};

// With styles 5, 23 and 52 a carried character starts at index 1, style 23, as 5 is not a
// beginner's style. A disabled entry is passed over but keeps its place in the list, so with 21
// disabled and 52 known the index is again 1. With 5 and 7 no beginner's style is found, and the
// first style stays current. An ordinary load never forces a style and logs nothing about it.
TEST_F(PlayerLoadTest, ThePlayerTakesItsFactionAndACarriedCharacterStartsInTheFirstBeginnersStyleItKnows)
{
    struct Case
    {
        std::vector<int32_t> styles; // a negative id is a disabled entry of its opposite
        int32_t mode;
        int32_t index;
        const char* logLine; // nullptr: no start-style line
    };
    const Case cases[] = {
        {{5, 23, 52}, CObjectStorage::kImportPlayerOnly, 1, "VESK MASTER LOAD: Forcing Start Style: Springing Cat\n"},
        {{-21, 52}, CObjectStorage::kImportPlayerOnly, 1, "VESK MASTER LOAD: Forcing Start Style: Ancient Strike\n"},
        {{7, 25}, CObjectStorage::kImportPlayerOnly, 1, "VESK MASTER LOAD: Forcing Start Style: "},
        {{5, 7}, CObjectStorage::kImportPlayerOnly, 0, "VESK MASTER LOAD: Player knows no martial styles?!?\n"},
        {{}, CObjectStorage::kImportPlayerOnly, -1, "VESK MASTER LOAD: Player knows no martial styles?!?\n"},
        {{5, 23}, CObjectStorage::kImportNone, 0, nullptr},
        {{}, CObjectStorage::kImportNone, -1, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.styles.size() << " styles, mode " << c.mode);
        CPlayerCreature player;
        player.Init();
        for (int32_t id : c.styles)
        {
            player.AddStyle(id < 0 ? -id : id, 1);
            // Disabled after it was added, so the entry is in the list and counts for the indices
            // but not as known.
            if (id < 0)
                player.m_lstStyles.back()->Disable();
        }
        // A faction other than 0 is set first, so that the 0 afterwards can only come from the
        // load.
        player.GetAI()->SetFaction(3);
        ASSERT_EQ(Load(player, c.mode), 1);
        EXPECT_EQ(player.GetAI()->GetFaction(), 0);
        EXPECT_EQ(player.m_nCurrentStyleIndex, c.index);
        if (c.index >= 0)
        {
            ASSERT_NE(player.GetCurrentStyleDescriptor(), nullptr);
            // The table marks a disabled style with a minus sign, so the absolute value gives the
            // id.
            EXPECT_EQ(player.GetCurrentStyleDescriptor()->m_nStyleId, std::abs(c.styles[size_t(c.index)]));
            EXPECT_EQ(int32_t(player.m_nCurrentStyleId), std::abs(c.styles[size_t(c.index)]))
                << "the id goes with the index";
        }
        const std::string log = Log();
        if (c.logLine != nullptr)
        {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << log;
        }
        else
        {
            EXPECT_EQ(log.find("VESK MASTER LOAD"), std::string::npos) << log;
        }
    }
}

TEST_F(PlayerLoadTest, TheLoadedAreaIndexGoesIntoThePlayersId)
{
    // A DWORD as the player writes it, or an INT as older saves did.
    for (const bool dword : {true, false})
    {
        for (int32_t area : {0, 7, 255})
        {
            SCOPED_TRACE(testing::Message() << (dword ? "dword " : "int ") << area);
            CPlayerCreature player;
            player.Init();
            ASSERT_EQ(Load(player, CObjectStorage::kImportNone, area, dword), 1);
            EXPECT_NE(player.GetObjectId(), kInvalidObjectId) << "an id of -1 is taken as 0";
            EXPECT_EQ(CObjectId::GetAreaIndex(player.GetObjectId()), uint32_t(area));
            EXPECT_EQ(player.GetAreaIndex(), uint32_t(area));
        }
        // 256 is the first index that no longer fits, as 255 is the largest the id can hold. The
        // load must fail rather than cut the value down to area 0.
        CPlayerCreature player;
        player.Init();
        EXPECT_EQ(Load(player, CObjectStorage::kImportNone, 256, dword), 0) << "past the id's area bits";
    }

    // Here the player's own Save writes the file, to show which of the two accepted types it uses.
    CResGFF gff;
    CResStruct top;
    ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
    ASSERT_EQ(Player()->Save(&gff, &top), 1);
    EXPECT_EQ(gff.GetFieldType(&top, "CurrentArea", -1), 4) << "written as a DWORD";
    EXPECT_EQ(gff.ReadFieldDword(&top, "CurrentArea", nullptr, 0), uint32_t(kAreaIndex));
}

TEST_F(PlayerLoadTest, AWaypointAndTheAreaLeftAreSavedOnlyWithATransitionAndTheAreaLeftIsWhereThePlayerStands)
{
    CPlayerCreature* player = Player();
    // Both texts are set while the pending area is still empty. The pending area alone decides
    // whether a transition is under way, so neither may reach the file.
    player->m_sPendingWaypoint = CQorString("wp_gate");
    player->m_sPendingAreaFrom = CQorString("a0");
    EXPECT_EQ(SavedString(*player, "PendingWP"), "") << "no transition under way";
    EXPECT_EQ(SavedString(*player, "PendingAreaFrom"), "");

    player->m_sPendingArea = CQorString("a1");
    EXPECT_EQ(SavedString(*player, "PendingArea"), "a1");
    EXPECT_EQ(SavedString(*player, "PendingWP"), "wp_gate");
    // The member holds "a0", yet the file gets "marsh", the tag of the area the player is in: the
    // saved value comes from the player's place and not from the member.
    EXPECT_EQ(SavedString(*player, "PendingAreaFrom"), "marsh");
}

} // namespace

// Each file names area 7. With neither mode on, the 7 stays; with either mode or both, index 3 of
// the demo area replaces it. When the campaign has no such tag, the 7 stays as well and the log
// gets a warning.
TEST_F(PlayerLoadTest, EitherGlobalModeStartsTheLoadedPlayerInTheDemoAreaWhenTheCampaignKnowsIt)
{
    // The campaign's areas are "a0", "a1", "marsh" and, at index 3, the demo's.
    CAreaListEntry demo;
    demo.m_sTag = "qdk_01";
    Campaign().m_aAreaList.Add(demo);
    struct Case
    {
        int32_t kiosk, safePlacement;
        bool demoKnown;
        uint32_t expected;
        bool warned;
    };
    const Case cases[] = {
        {0, 0, true, 7, false}, {1, 0, true, 3, false}, {0, 1, true, 3, false},
        {1, 1, true, 3, false}, {1, 0, false, 7, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "kiosk " << c.kiosk << " safe " << c.safePlacement << " known "
                                          << c.demoKnown);
        // The entry is renamed in place and not removed, so the list keeps its length while the
        // tag can no longer be found.
        Campaign().m_aAreaList[3].m_sTag = c.demoKnown ? "qdk_01" : "qdk_02";
        m_app->m_bKioskMode = c.kiosk;
        m_app->m_bSafePlacementMode = c.safePlacement;
        CPlayerCreature player;
        player.Init();
        ASSERT_EQ(Load(player, CObjectStorage::kImportNone, 7), 1) << "an unknown demo area fails nothing";
        EXPECT_EQ(CObjectId::GetAreaIndex(player.GetObjectId()), c.expected);
        EXPECT_EQ(player.GetAreaIndex(), c.expected);
        // The log is started anew inside Load, so a warning from an earlier row cannot be found
        // here.
        EXPECT_EQ(Log().find("no area \"qdk_01\"") != std::string::npos, c.warned);
    }
    m_app->m_bKioskMode = 0;
    m_app->m_bSafePlacementMode = 0;
}
