/*
 * Checks the player creature's plain queries, its saved form and its arrival in an area. The query
 * tests work on a bare player, while the others use a fixture with a campaign, an area and a
 * player in it. Most saving tests take one path: fields are set on a player, the player is written
 * to an image in memory, the image's records are looked at, and a second player loads it and is
 * compared. Other tests write the file by hand to get older, edited or broken forms. The
 * campaign's import stage steers every load, so code that changes it puts it back right after the
 * load.
 */
#include "../world/worldfixture.h"
#include "../scene/animrig.h"
#include "../world/walkmeshfixture.h"

#include "base/resgff.h"
#include "base/qorresman.h"
#include "support/twodabuilder.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "combat/styletable.h"
#include "world/projectile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using vesktest::Bytes;

// Types 4, 5 and 6 are Body, Mind and Spirit, 0 is the health base and 1 the chi base. Raising an
// attribute also raises its meter by ten a point: three of Body take health from 100 to 130, and
// one of Spirit takes chi from 40 to 50. Raising a meter type adds just the amount given, so 5
// more chi make 55.
TEST(PlayerQueriesTest, StatsBringTheirMeterBasesAndMakeTheSocialValues)
{
    CPlayerCreature player(0x1234u);
    // Attributes may be stored as 0 or less; the floor of 1 is applied when they are read through
    // GetStatBase.
    player.SetAttributes(0, 4, -2);
    EXPECT_EQ(player.GetStatBase(4), 1) << "a Body of 0 reads 1";
    EXPECT_EQ(player.GetStatBase(6), 1) << "a negative Spirit reads 1";
    player.SetHealthBase(100);
    player.SetFocusBase(30);
    player.SetChiBase(40);
    EXPECT_EQ(player.GetStatBase(0), 100) << "the meters stay the creature's";

    player.ModifyStatBase(5, 2, 1);
    EXPECT_EQ(player.GetStatBase(5), 6);
    EXPECT_FLOAT_EQ(player.m_FocusMeter.GetMaximum(), 20.0f) << "ten of the focus maximum per point of Mind";
    player.ModifyStatBase(4, 3, 0);
    player.ModifyStatBase(6, 1, 0);
    EXPECT_EQ(player.GetHealthBase(), 130);
    EXPECT_EQ(player.GetChiBase(), 50);
    player.ModifyStatBase(1, 5, 0);
    EXPECT_EQ(player.GetChiBase(), 55) << "a meter type goes to the creature as it is";

    // Each social value is the mean of two attributes, rounded up. Body 3 and Mind 4 give 3.5, so
    // 4 for charm; Body 3 and Spirit 1 give 2 for intimidation; Mind 4 and Spirit 1 give 2.5, so 3
    // for intuition.
    player.SetAttributes(3, 4, 1);
    player.m_nCharm = 2;
    EXPECT_EQ(player.GetCharm(), 4 + 2) << "the ceiling of 3.5, and the creature's own charm";
    EXPECT_EQ(player.GetIntimidate(), 2);
    EXPECT_EQ(player.GetIntuition(), 3);
}

TEST(PlayerQueriesTest, AStalePendingMoveAndAnIndexBeyondTheHenchmenChangeNothing)
{
    CPlayerCreature player(0x1234u);
    // 29 frames is the oldest move that is still accepted. The later call with 30 is not just
    // ignored: it also drops the move held from here.
    player.SetPendingMove(Vector{1, 2, 0}, Vector{3, 4, 0}, 29);
    ASSERT_TRUE(player.HasPendingMove());
    EXPECT_EQ(player.GetPendingMoveTo(), (Vector{3, 4, 0}));
    EXPECT_EQ(player.GetPendingMoveFrames(), 29);
    player.SetPendingMove(Vector{5, 5, 0}, Vector{6, 6, 0}, 30);
    EXPECT_FALSE(player.HasPendingMove()) << "30 frames or more clear it";

    // There are 13 records, so 12 is the last valid index. It gets values other than the defaults
    // to make a stray write from the calls below visible.
    player.m_aHenchmanRecords[12].m_nFollowPlayer = 1;
    player.m_aHenchmanRecords[12].m_nLevel = 4;
    // The first index past each end of the records. Readers answer with a neutral value, 0 or -1
    // depending on the query, and setters must write nothing.
    for (const int32_t index : {13, -1})
    {
        EXPECT_EQ(player.GetHenchmanFlag(index, 0), 0);
        EXPECT_EQ(player.GetHenchmanAvailable(index, 1), 0);
        EXPECT_EQ(player.GetHenchmanLevel(index), -1);
        EXPECT_EQ(player.GetHenchmanRow(index), -1);
        EXPECT_EQ(player.GetHenchmanCombatModeType(index), -1);
        EXPECT_EQ(player.GetHenchmanDescription(index), 0);
        EXPECT_EQ(player.GetHenchmanFollowMode(index), 0);
        player.SetHenchmanFollowMode(index, 7);
        player.SetHenchmanPortraitType(index, 7);
        player.SetHenchmanLockedLine(index, 7);
    }
    EXPECT_EQ(player.GetHenchmanFollowMode(12), 1) << "the last record is untouched";
    EXPECT_EQ(player.GetHenchmanLevel(12), 4);
    // The lock flag counts only together with a selected henchman, so setting it alone still reads
    // 0.
    player.m_nHenchLock = 1;
    EXPECT_EQ(player.GetHenchLock(), 0) << "no henchman selected";
    player.m_nActiveHenchman = 3;
    EXPECT_EQ(player.GetHenchLock(), 1);
}

// No rumble manager is set up in this test, and only the pattern id kept by the player is checked.
// The id has to follow the health even when there is nothing to play it.
TEST(PlayerHeartbeatTest, BeatsBelowThreeTenthsOfTheHealthBaseInCombatModeOnly)
{
    CPlayerCreature player(0x1234u);
    player.SetHealthBase(100);
    player.SetHealth(29);
    player.UpdateHeartbeat();
    EXPECT_EQ(player.m_nHeartbeatRumble, -1) << "outside combat mode";
    player.SetCombatMode(1);
    struct Case
    {
        int32_t health;
        int32_t pattern;
    };
    for (const Case& c : {Case{29, 29}, Case{10, 28}, Case{5, 27}, Case{30, -1}, Case{12, 28}})
    {
        player.SetHealth(c.health);
        player.UpdateHeartbeat();
        EXPECT_EQ(player.m_nHeartbeatRumble, c.pattern) << c.health;
    }
    // Called with 12 health and combat mode still on, so the stop does not depend on either of
    // them changing.
    player.StopHeartbeat();
    EXPECT_EQ(player.m_nHeartbeatRumble, -1);
}

// Styles known by id, level and school: the index of a known style, and the best of a school (the style
// table's school; none recorded is school 0), where a disabled entry or a level of 0 never counts.
TEST(PlayerQueriesTest, TheBestStyleOfASchoolIsTheHighestLevelledKnownOne)
{
    struct Known
    {
        int32_t id;
        uint8_t level;
        bool disabled;
    };
    // School 1 holds styles 1, 3, 4, 5 and 6. Style 4 would win with level 9 but is disabled, and
    // 5 has level 0, which leaves 3 and 6 at level 3, where the earlier entry wins. School -1 asks
    // for any school and finds style 2 with level 5.
    const Known known[] = {{1, 2, false}, {2, 5, false}, {3, 3, false}, {4, 9, true}, {5, 0, false},
                           {6, 3, false}, {9, 1, false}};
    // The style table is shared by the whole program, so it is emptied before use and again at the
    // end, to keep these schools out of other tests.
    CStyleTable::Shared().Clear();
    // Style 9 is left out on purpose: with no entry it belongs to school 0, where it is then the
    // only one.
    for (const auto& [id, school] : {std::pair{1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 1}})
    {
        CStyleTableEntry entry;
        entry.m_nRowKind = school;
        CStyleTable::Shared().SetEntry(uint32_t(id), std::move(entry));
    }
    CPlayerCreature player(0x1234u);
    for (const Known& k : known)
    {
        auto style = std::make_unique<CStyleDescriptor>();
        style->m_nStyleId = k.id;
        style->m_nStyleLevel = k.level;
        if (k.disabled)
            style->Disable();
        player.m_lstStyles.push_back(std::move(style));
    }
    struct Case
    {
        int32_t school;
        int32_t best;
    };
    for (const Case& c : {Case{1, 3}, Case{2, 2}, Case{-1, 2}, Case{0, 9}, Case{7, -1}})
    {
        const CStyleDescriptor* pBest = player.GetBestStyleOfSchool(c.school);
        EXPECT_EQ(pBest != nullptr ? pBest->m_nStyleId : -1, c.best) << "school " << c.school;
    }
    EXPECT_EQ(player.GetBestStyleOfSchool(1), player.m_lstStyles[2].get()) << "the earlier of two level 3s";
    EXPECT_EQ(player.GetStyleIndex(3), 2);
    EXPECT_EQ(player.GetStyleIndex(77), -1);
    // Index 3 holds style 4, the disabled one. It is in the list, but asking for its id gives -1.
    EXPECT_EQ(player.GetStyleIndex(player.m_lstStyles[3]->m_nStyleId), -1) << "a disabled entry is not known";
    CStyleTable::Shared().Clear();
}

// Adds the two halves of a round trip to the world fixture. SavePlayer returns the finished file
// as bytes, so a test can check which fields are there at all, and LoadPlayer reads such bytes
// into another player.
class PlayerCreatureTest : public worldtest::WorldTest
{
protected:
    // Goes through the player's own Save, unlike the tests that call the base class version to get
    // a file without the player's fields.
    Bytes SavePlayer(CPlayerCreature& player)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        EXPECT_EQ(player.Save(&gff, &top), 1);
        return vesktest::ImageOf(gff);
    }
    // A player made as the pool makes one and loaded from the image.
    void LoadPlayer(CPlayerCreature& player, const Bytes& image)
    {
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "player.sav"), 0);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        // Init comes before every load, as a load does not reset all that it does not find. It
        // also lets a test load twice into the same object without keeping anything from the first
        // time.
        player.Init();
        ASSERT_EQ(player.Load(&gff, &top), 1);
    }
};

TEST_F(PlayerCreatureTest, SavesATransitionOnlyWhileOneIsUnderWay)
{
    CPlayerCreature* player = Player();
    player->m_nLevel = 3;
    player->SetExperience(1200);
    player->SetAttributes(5, 0, 2);
    player->m_FocusMeter.SetMaximum(20.0f);
    player->m_FocusMeter.SetCurrent(12.5f);
    player->SetStatus(40, 1, -1, 2.0f);
    player->GetPositional()->SetPosition({1, 2, 3});

    // Saved with no pending area, so that the field must be missing and not merely empty; -1 from
    // the record search means that it is not there.
    const Bytes settled = SavePlayer(*player);
    EXPECT_EQ(vesktest::GffFindFieldRecord(settled, "PendingArea"), -1)
        << "its mere presence would send the load down the transition path";
    CPlayerCreature loaded;
    LoadPlayer(loaded, settled);
    EXPECT_EQ(loaded.m_nCurrentArea, kAreaIndex) << "the active area is the one the player stands in";
    EXPECT_EQ(loaded.m_nLevel, 3);
    EXPECT_EQ(loaded.GetExperience(), 1200u);
    EXPECT_EQ(loaded.GetBody(), 5);
    EXPECT_FLOAT_EQ(loaded.GetFocus(), 12.5f);
    EXPECT_TRUE(loaded.HasStatus(40));
    EXPECT_EQ(loaded.GetPosition(), (Vector{1, 2, 3}));
    EXPECT_TRUE(loaded.m_sPendingArea.IsEmpty());

    player->m_sPendingArea = CQorString("marsh");
    player->m_sPendingWaypoint = CQorString("wp_gate");
    player->m_sPendingAreaFrom = CQorString("a0");
    // The same player object loads again, this time from a file with a transition in it.
    LoadPlayer(loaded, SavePlayer(*player));
    EXPECT_EQ(loaded.m_sPendingArea, CQorString("marsh"));
    EXPECT_EQ(loaded.m_sPendingWaypoint, CQorString("wp_gate"));
    // "a0" was set on the member, but Save writes the tag of the area the player is in, so "marsh"
    // comes back.
    EXPECT_EQ(loaded.m_sPendingAreaFrom, CQorString("marsh")) << "the area the player stands in";
}

// The points yet to assign travel in the creature's "Stats" struct, only when there are any; the start data
// read after a carried-over character leaves the carried character's points alone.
TEST_F(PlayerCreatureTest, UnassignedPointsTravelInTheStatsStructWhenThereAreAny)
{
    struct Case
    {
        int32_t points;
        int32_t importStage;
        int32_t loaded; // what a player holding 9 has after the load
    };
    // The loading player holds 9 points beforehand. A file without the field must turn them into
    // 0, and a file with 7 into 7; only under kImportKeepPlayer do the 9 stay, whatever the file
    // says.
    for (const Case& c : {Case{0, CObjectStorage::kImportNone, 0}, Case{7, CObjectStorage::kImportNone, 7},
                          Case{7, CObjectStorage::kImportPlayerOnly, 7},
                          Case{7, CObjectStorage::kImportKeepPlayer, 9}})
    {
        SCOPED_TRACE(testing::Message() << c.points << " points, import stage " << c.importStage);
        Player()->m_nUnassignedPts = c.points;
        const Bytes image = SavePlayer(*Player());
        CResGFF gff;
        ASSERT_EQ(vesktest::LoadGffFile(gff, image, "player.sav"), 0);
        CResStruct top, stats;
        gff.GetTopLevelStruct(&top);
        ASSERT_EQ(gff.GetStructField(&stats, &top, "Stats"), 1);
        EXPECT_EQ(gff.GetFieldType(&stats, "UnassignedPts", -1), c.points != 0 ? 4 : -1) << "a DWORD, or absent";
        // A copy on the top level would be a second place for the same value, so the test insists
        // that there is none.
        EXPECT_EQ(gff.GetFieldType(&top, "UnassignedPts", -1), -1) << "not beside the struct";

        // A kept player is loaded over as it stands, without being made afresh.
        CPlayerCreature loaded;
        loaded.Init();
        // Set after Init, so that it is the load alone that changes or keeps the 9.
        loaded.m_nUnassignedPts = 9;
        Campaign().m_nPlayerImportStage = c.importStage;
        EXPECT_EQ(loaded.Load(&gff, &top), 1);
        Campaign().m_nPlayerImportStage = CObjectStorage::kImportNone;
        EXPECT_EQ(loaded.m_nUnassignedPts, c.loaded);
    }
}

// The master-game list reads the player's attributes and meter bases from "Stats" without loading the
// player, so they are written there as DWORDs; on load the copy in "Stats" wins over the creature's own.
TEST_F(PlayerCreatureTest, AttributesAndMeterBasesTravelInTheStatsStruct)
{
    CPlayerCreature* player = Player();
    player->SetAttributes(5, 3, 2);
    player->SetHealthBase(40);
    player->SetChiBase(12);
    const Bytes image = SavePlayer(*player);

    CResGFF gff;
    ASSERT_EQ(vesktest::LoadGffFile(gff, image, "player.sav"), 0);
    CResStruct top, stats;
    gff.GetTopLevelStruct(&top);
    ASSERT_EQ(gff.GetStructField(&stats, &top, "Stats"), 1);
    // The five labels and their DWORD type are a fixed form, because a reader that never builds a
    // player looks them up directly.
    const struct
    {
        const char* label;
        uint32_t value;
    } fields[] = {{"Body", 5}, {"Mind", 3}, {"Spirit", 2}, {"HealthBase", 40}, {"ChiBase", 12}};
    for (const auto& field : fields)
    {
        SCOPED_TRACE(field.label);
        EXPECT_EQ(gff.GetFieldType(&stats, field.label, -1), 4) << "a DWORD";
        EXPECT_EQ(gff.ReadFieldDword(&stats, field.label, nullptr, 0), field.value);
    }

    CPlayerCreature loaded;
    LoadPlayer(loaded, image);
    EXPECT_EQ(loaded.GetBody(), 5);
    EXPECT_EQ(loaded.GetMind(), 3);
    EXPECT_EQ(loaded.GetSpirit(), 2);
    EXPECT_EQ(loaded.GetHealthBase(), 40);
    EXPECT_EQ(loaded.GetChiBase(), 12);


    // A file whose attributes stand only in "Stats" (as an editor or an older writer leaves them).
    CResGFF edited;
    CResStruct editedTop, editedStats;
    ASSERT_NE(edited.CreateNew(&editedTop, CQorString("SAV ")), 0);
    CPlayerCreature source;
    source.Init();
    // The base class version is used because it writes no "Body" on the top level, as the next
    // line confirms. The values put into "Stats" afterwards are then the only source the load can
    // have.
    ASSERT_EQ(source.CCreature::Save(&edited, &editedTop), 1);
    ASSERT_EQ(edited.GetFieldType(&editedTop, "Body", -1), -1);
    ASSERT_EQ(edited.GetStructField(&editedStats, &editedTop, "Stats"), 1);
    edited.WriteFieldDword(&editedStats, 7, "Body");
    edited.WriteFieldDword(&editedStats, 4, "Spirit");
    CResStruct looks;
    edited.AddStructField(&looks, &editedTop, "Looks", 0);
    CPlayerCreature fromStats;
    LoadPlayer(fromStats, vesktest::ImageOf(edited));
    EXPECT_EQ(fromStats.GetBody(), 7);
    EXPECT_EQ(fromStats.GetSpirit(), 4);
}

// A body model that records where it is put and turned.
class RecordingBody : public CCreatureAnimBase
{
public:
    void SetPosition(const Vector& position) override { placed = position; }
    int SetDirection(const Vector& direction) override
    {
        facing = direction;
        return 1;
    }
    Vector placed;
    Vector facing;
};

// The waypoint gives both position and direction, and the player and its body model must receive
// the same. Once the player has arrived, the pending area and waypoint are empty, so a later save
// no longer counts as being in a transition.
TEST_F(PlayerCreatureTest, EnteringAnAreaPlacesThePlayerOnTheWaypointAndEndsTheTransition)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeWaypoint, 1, 0));
    CGameObject* gate = Campaign().GetObjectByIndex(kObjectTypeWaypoint, 0, true);
    gate->SetTag(CQorString("WP_Gate"));
    gate->GetPositional()->SetPosition({5, 6, 0});
    gate->SetOrientation({0, 1, 0});

    CPlayerCreature* player = Player();
    player->GetPositional()->SetPosition({1, 1, 1});
    player->m_sPendingArea = CQorString("marsh");
    player->m_sPendingWaypoint = CQorString("wp_gate");
    auto body = std::make_unique<RecordingBody>();
    // Ownership moves to the player two statements on, so the plain pointer is taken first to read
    // the recorded values later.
    RecordingBody* model = body.get();
    player->SetAnimBase(std::move(body));
    // Stands for a use prompt still open in the area left, which entering the new one must forget.
    player->m_nPromptFloaty = 7;
    player->m_bPromptShown = 1;
    // The name passed in is the text of the same member that EnterArea empties, so the waypoint
    // has to be looked up before the member is cleared.
    player->EnterArea(player->m_sPendingWaypoint.CStr());
    EXPECT_TRUE(player->IsActive());
    EXPECT_EQ(player->m_nPromptFloaty, -1) << "no use prompt from the area left";
    EXPECT_EQ(player->m_bPromptShown, 0);
    EXPECT_EQ(player->GetPosition(), (Vector{5, 6, 0})) << "tags match without regard to case";
    EXPECT_EQ(player->GetOrientation(), (Vector{0, 1, 0}));
    EXPECT_EQ(model->placed, (Vector{5, 6, 0})) << "the body model stands where the player does";
    EXPECT_EQ(model->facing, (Vector{0, 1, 0}));
    EXPECT_TRUE(player->m_sPendingArea.IsEmpty());
    EXPECT_TRUE(player->m_sPendingWaypoint.IsEmpty());

    // The position from the first arrival is still in place, so an unknown name is seen to keep it
    // rather than to send the player to the origin.
    player->EnterArea("nowhere");
    EXPECT_EQ(player->GetPosition(), (Vector{5, 6, 0})) << "an unknown waypoint leaves the player where it is";
}

TEST_F(PlayerCreatureTest, EnteringAnAreaOutsideEveryRoomWarns)
{
    // The room covers 20 to 24 in x and 0 to 4 in y. The waypoint at 22, 2 lies inside it, and 60,
    // 60 lies outside every room.
    worldtest::AddFlatRoom(Area(), "r0", 20, 0, 24, 4, 0);
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeWaypoint, 1, 0));
    CGameObject* gate = Campaign().GetObjectByIndex(kObjectTypeWaypoint, 0, true);
    gate->SetTag(CQorString("WP_Gate"));
    gate->GetPositional()->SetPosition({22, 2, 0});
    CPlayerCreature* player = Player();
    player->SetAnimBase(std::make_unique<RecordingBody>());
    {
        // This capture ends with its block, so the second one below starts empty and holds only
        // what the second arrival says.
        worldtest::WarningCapture warnings;
        player->EnterArea("WP_Gate");
        EXPECT_FALSE(warnings.Holds("Neither player nor camera is in a room.")) << warnings.Text();
    }
    gate->GetPositional()->SetPosition({60, 60, 0});
    worldtest::WarningCapture warnings;
    player->EnterArea("WP_Gate");
    EXPECT_TRUE(warnings.Holds("Neither player nor camera is in a room."));
}

// The arriving player's id carries the active area's index, and the creature's area index follows it.
TEST_F(PlayerCreatureTest, TheArrivingPlayerTakesTheActiveAreasIndexIntoItsId)
{
    CPlayerCreature* player = Player();
    player->SetAnimBase(std::make_unique<RecordingBody>());
    uint32_t id = player->GetObjectId();
    // The area bits are cleared first, and the check below that kAreaIndex is not 0 makes sure
    // there is a change to be seen.
    CObjectId::SetAreaIndex(id, 0);
    player->SetObjectId(id);
    ASSERT_NE(kAreaIndex, 0);
    // An empty name asks for no waypoint, so the change of the id is tested apart from any
    // placing.
    player->EnterArea("");
    EXPECT_EQ(CObjectId::GetAreaIndex(player->GetObjectId()), uint32_t(kAreaIndex));
    EXPECT_EQ(player->GetAreaIndex(), uint32_t(kAreaIndex));
    EXPECT_EQ(player->GetObjectId() & ~CObjectId::kAreaIndexMask, id & ~CObjectId::kAreaIndexMask)
        << "only the area bits change";
    EXPECT_EQ(Campaign().GetPlayerCreature(), player);
    // Lookups go by the id, so the player must be found under its new one straight after the
    // change.
    EXPECT_EQ(GameObjectServices::FindObject(player->GetObjectId()), player);
}

// Only the active projectiles of the player's area go out of play.
TEST_F(PlayerCreatureTest, DeactivatingProjectilesTakesOnlyTheActiveOnesOfThePlayersArea)
{
    CPlayerCreature* player = Player();
    // The player's area is read from its id, so the id is brought to the active area before any
    // projectile is compared with it.
    player->TakeActiveAreaIndex();
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeProjectile, 0, 0));
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    CProjectile* here = storage->AllocateProjectile();
    CProjectile* elsewhere = storage->AllocateProjectile();
    CProjectile* idle = storage->AllocateProjectile();
    ASSERT_TRUE(here != nullptr && elsewhere != nullptr && idle != nullptr);
    here->Activate();
    elsewhere->Activate();
    // The second projectile is allocated and activated like the first, and then only its id is
    // moved to the next area. The area index is thus the one difference between the two.
    uint32_t id = elsewhere->GetObjectId();
    CObjectId::SetAreaIndex(id, kAreaIndex + 1);
    elsewhere->SetObjectId(id);
    ASSERT_EQ(CObjectId::GetAreaIndex(here->GetObjectId()), uint32_t(kAreaIndex));
    player->DeactivateProjectiles();
    EXPECT_FALSE(here->GetActiveBit());
    EXPECT_TRUE(elsewhere->GetActiveBit()) << "another area's";
    // It was never activated; the call must not switch it on.
    EXPECT_FALSE(idle->GetActiveBit());
}

// The "players" table names the capsule of the player's models; a name that leaves the data folder is refused.
TEST_F(PlayerCreatureTest, TheModelCapsuleNameOfTheAppearanceMustStayInTheDataFolder)
{
    vesktest::TwoDATable players;
    players.columns = {"Label", "Model"};
    players.Row({"safe", "capsule01"});
    players.Row({"escaping", "..\\..\\elsewhere"});
    vesktest::WriteFile(m_dir.Join("override") + "/players.2da", vesktest::Build2DAText(players));
    // The table was written after the folder had been registered, so the folder is taken out and
    // added again to make the new file known.
    g_pResMan->RemoveDirectory("OVERRIDE:");
    g_pResMan->AddDirectory("OVERRIDE:");
    CPlayerCreature* player = Player();
    player->SetAnimBase(std::make_unique<RecordingBody>());
    struct Case
    {
        int32_t row;
        bool refused;
    };
    // Row 0 holds a plain capsule name, and row 1 climbs out of the folder with parent steps. Only
    // the second may give the refusal warning, and the arrival itself goes on in both cases.
    for (const Case& c : {Case{0, false}, Case{1, true}})
    {
        player->SetAppearanceOverride(c.row);
        worldtest::WarningCapture warnings;
        player->EnterArea("");
        EXPECT_EQ(warnings.Holds("refused"), c.refused) << c.row << ": " << warnings.Text();
    }
}

// A binding whose body and head are small scene rigs.
class RiggedPlayerBody : public CCreatureAnimBase
{
public:
    // Slots other than body and head have no model and give null, which the player's update has to
    // cope with.
    Gob* GetModel(uint8_t slot) override
    {
        return slot == CANIMBASE_CREATURE_BODY ? m_body.Get() : slot == CANIMBASE_CREATURE_HEAD ? m_head.Get() : nullptr;
    }
    vesktest::AnimRig m_body;
    vesktest::AnimRig m_head;
};

TEST_F(PlayerCreatureTest, ThePlayersFrameShowsAHiddenBodyAndHeadAgain)
{
    CPlayerCreature* player = Player();
    auto base = std::make_unique<RiggedPlayerBody>();
    // Both models are fetched before the binding moves to the player; they live inside the binding
    // and stay valid as long as the player keeps it.
    Gob* body = base->GetModel(CANIMBASE_CREATURE_BODY);
    Gob* head = base->GetModel(CANIMBASE_CREATURE_HEAD);
    player->SetAnimBase(std::move(base));
    body->SetHidden();
    head->SetHidden();
    player->Update();
    EXPECT_EQ(body->GetFlags() & kGobHidden, 0u);
    EXPECT_EQ(head->GetFlags() & kGobHidden, 0u);
}

// Player objects are reused, so Init has to undo whatever the last use left behind. This matters
// most for lists such as the inventory, to which a load only adds.
TEST_F(PlayerCreatureTest, AReusedSlotForgetsItsLastLife)
{
    CPlayerCreature* player = Player();
    player->m_sPendingArea = CQorString("marsh");
    player->m_aFeedbackItems.Add(7);
    player->SetStatus(9, 1, -1, 2.0f);
    CInventoryItem stack;
    stack.m_nItemId = 4;
    stack.m_nCategory = 2;
    stack.m_nCount = 9;
    player->GetInventory()->InsertSorted(stack);

    player->Init();
    EXPECT_TRUE(player->m_sPendingArea.IsEmpty());
    EXPECT_EQ(player->m_aFeedbackItems.GetCount(), 0);
    EXPECT_FALSE(player->IsDead());
    EXPECT_EQ(player->GetInventory()->GetCount(), 0) << "a later load adds to what the inventory holds";
    EXPECT_FALSE(player->GetFlagBit(1)) << "creatures start targetable";
}

// What a player saves with 0 gold and experience, and what comes back of a player with both.
TEST_F(PlayerCreatureTest, ZeroGoldAndExperienceAreNotWrittenAndTheCharacterComesBack)
{
    CPlayerCreature* player = Player();
    Bytes image = SavePlayer(*player);
    EXPECT_EQ(vesktest::GffFindFieldRecord(image, "Gold"), -1);
    EXPECT_EQ(vesktest::GffFindFieldRecord(image, "CurrentXP"), -1);
    EXPECT_NE(vesktest::GffFindFieldRecord(image, "Selected"), -1) << "no henchman is written as 255";

    player->SetMoney(250, 0);
    player->SetExperience(900);
    player->SetPlayerName(CQorString("Rill"), -1);
    player->m_nHairColor = 3;
    // Only the first and the last quick slot are filled. The empty ones between them must come
    // back as 0xFFFFFFFF and not as style 0.
    player->m_aStyleMap[0] = 21;
    player->m_aStyleMap[9] = 52;
    player->m_nActiveHenchman = 0;
    player->m_aHenchmanRecords[4].m_fCombatTime = 2.5f;
    player->m_aHenchmanRecords[4].m_nState = 1;
    // Recipe 0 is a valid entry and must survive beside 7, so a 0 may not be read as the end or as
    // nothing.
    player->m_aRecipes = {0, 7};
    image = SavePlayer(*player);
    EXPECT_EQ(vesktest::GffFindFieldRecord(image, "Selected"), -1) << "henchman 0 is the load default";
    CPlayerCreature loaded;
    LoadPlayer(loaded, image);
    EXPECT_EQ(loaded.GetMoney(), 250);
    EXPECT_EQ(loaded.GetExperience(), 900u);
    EXPECT_EQ(loaded.GetFullName(), CQorString("Rill"));
    EXPECT_EQ(loaded.m_nHairColor, 3);
    EXPECT_EQ(loaded.m_aStyleMap[0], 21u);
    EXPECT_EQ(loaded.m_aStyleMap[1], 0xFFFFFFFFu);
    EXPECT_EQ(loaded.m_aStyleMap[9], 52u);
    EXPECT_EQ(loaded.m_nActiveHenchman, 0);
    EXPECT_FLOAT_EQ(loaded.m_aHenchmanRecords[4].m_fCombatTime, 2.5f);
    EXPECT_EQ(loaded.m_aHenchmanRecords[4].m_nState, 1);
    EXPECT_EQ(loaded.m_aRecipes, (std::vector<int32_t>{0, 7}));
}

// A player file as older saves or an editor leave it: the creature's fields, then the fields given.
class PlayerFileTest : public PlayerCreatureTest
{
protected:
    // The defaults describe a well-formed file: 13 records, as many as the player has, and no
    // field for the selected one.
    struct Henchmen
    {
        int32_t elements = 13;
        int32_t selected = -1; // -1: no "Selected" field
        bool dwordCombatTime = false;
    };

    // Loads a file with "MapUp" (no "Map1"), gold 40 and the henchmen as given, into a player holding
    // gold 7 and henchman 3 selected. The load's result.
    int LoadFile(CPlayerCreature& player, const Henchmen& henchmen, int32_t mode = CObjectStorage::kImportNone)
    {
        CResGFF gff;
        CResStruct top;
        EXPECT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        CPlayerCreature source;
        source.Init();
        // Only the creature's part is saved here, so each player field in the file is one written
        // below, in the older form where there is one.
        EXPECT_EQ(source.CCreature::Save(&gff, &top), 1);
        gff.WriteFieldString(&top, CQorString("Tam"), "FirstName");
        CResStruct map, stats, hench;
        gff.AddStructField(&map, &top, "Map", 0);
        gff.WriteFieldDword(&map, 23, "MapUp");
        gff.WriteFieldDword(&map, 25, "Map2");
        gff.GetStructField(&stats, &top, "Stats");
        gff.WriteFieldDword(&stats, 40, "Gold");
        gff.AddStructField(&hench, &top, "Henchmen", 0);
        CResList list;
        gff.AddListField(&list, &hench, "HenchList");
        // The count is free and may differ from the 13 the player has room for, which is what the
        // tests for edited files use.
        for (int32_t i = 0; i < henchmen.elements; ++i)
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            if (henchmen.dwordCombatTime)
                gff.WriteFieldDword(&element, 5, "CombatTime");
            gff.WriteFieldByte(&element, 1, "State");
        }
        // A byte is written, so 255 is the largest selection a file can ask for and the -1 for "no
        // field" never collides with one.
        if (henchmen.selected >= 0)
            gff.WriteFieldByte(&hench, uint8_t(henchmen.selected), "Selected");
        // This is 647 below INT32_MAX, close enough for the next gain in experience to run past
        // it.
        gff.WriteFieldInt(&top, 2147483000, "FeedbackXP");

        player.Init();
        // Gold 7 and henchman 3 are set after Init and before the load. A value still there
        // afterwards was left alone by the load, and 40 or another henchman came from the file.
        player.SetMoney(7, 0);
        player.m_nActiveHenchman = 3;
        Campaign().m_nPlayerImportStage = mode;
        const int result = player.Load(&gff, &top);
        Campaign().m_nPlayerImportStage = CObjectStorage::kImportNone;
        return result;
    }
};

// An old file names the first quick slot "MapUp" and may hold the combat time as a DWORD. The 5
// whole seconds must become 5.0, not the float whose bits happen to be those of the integer 5.
TEST_F(PlayerFileTest, OlderFieldsLoadAndACombatTimeInWholeSecondsBecomesAFloat)
{
    CPlayerCreature player;
    ASSERT_EQ(LoadFile(player, {13, -1, true}), 1);
    EXPECT_EQ(player.m_aStyleMap[0], 23u) << "\"MapUp\" fills quick slot 1";
    EXPECT_EQ(player.m_aStyleMap[1], 25u);
    EXPECT_EQ(player.m_aStyleMap[2], 0xFFFFFFFFu);
    for (const CHenchmanRecord& record : player.m_aHenchmanRecords)
        EXPECT_FLOAT_EQ(record.m_fCombatTime, 5.0f);
    EXPECT_EQ(player.m_nActiveHenchman, 0) << "no \"Selected\" selects henchman 0";
}

TEST_F(PlayerFileTest, AnEditedFileCannotReachBeyondTheHenchmanSlots)
{
    struct Case
    {
        Henchmen henchmen;
        int result;
        int32_t selected;
    };
    // Index 12 is the last that is taken; 13, 200 and 255 all end as -1, no henchman. Too few or
    // too many records are no error: with 5 the rest keep their initial state, and those beyond
    // the 13th have no place to go.
    for (const Case& c : {Case{{13, 12}, 1, 12}, Case{{13, 13}, 1, -1}, Case{{13, 200}, 1, -1},
                          Case{{13, 255}, 1, -1}, Case{{5, 2}, 1, 2}, Case{{14, 2}, 1, 2},
                          Case{{40, 12}, 1, 12}})
    {
        SCOPED_TRACE(testing::Message() << c.henchmen.elements << " records, selected " << c.henchmen.selected);
        CPlayerCreature player;
        EXPECT_EQ(LoadFile(player, c.henchmen), c.result);
        if (c.result == 1)
        {
            EXPECT_EQ(player.m_nActiveHenchman, c.selected);
        }
    }
}

// The first row sits on both limits, 64 gems and area 255, and loads. Each of the others breaks a
// single limit, so a failure points to the check behind it. Unlike a bad henchman selection, these
// make the whole load fail.
TEST_F(PlayerFileTest, AnEditedFileWithTooManyGemsOrAnAreaOutsideTheIdFailsTheLoad)
{
    struct Case
    {
        int32_t gems;
        int32_t area;
        int result;
    };
    for (const Case& c : {Case{64, 255, 1}, Case{65, 0, 0}, Case{0, 256, 0}, Case{0, -1, 0}})
    {
        SCOPED_TRACE(testing::Message() << c.gems << " gems, area " << c.area);
        CResGFF gff;
        CResStruct top;
        ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
        CPlayerCreature source;
        source.Init();
        ASSERT_EQ(source.CCreature::Save(&gff, &top), 1);
        gff.WriteFieldInt(&top, c.area, "CurrentArea");
        CResList gems;
        gff.AddListField(&gems, &top, "Gems");
        for (int32_t i = 0; i < c.gems; ++i)
        {
            CResStruct element;
            gff.AddListElement(&element, &gems, 0);
        }
        CPlayerCreature player;
        player.Init();
        EXPECT_EQ(player.Load(&gff, &top), c.result);
        if (c.result == 1)
        {
            EXPECT_EQ(player.m_aGems.size(), size_t(c.gems));
            EXPECT_EQ(player.m_nCurrentArea, c.area);
        }
    }
}

TEST_F(PlayerFileTest, LoadModesTakeTheCharacterOrTheNewGamesGroups)
{
    // Mode 2 (a new game's start data over a carried character) keeps name, gold and map and takes the
    // henchmen; mode 1 (the character read from a save) the reverse.
    CPlayerCreature keep;
    // The file selects henchman 5 while the player holds 3, so the number afterwards shows which
    // side won.
    ASSERT_EQ(LoadFile(keep, {13, 5}, CObjectStorage::kImportKeepPlayer), 1);
    EXPECT_EQ(keep.GetMoney(), 7);
    EXPECT_EQ(keep.m_aStyleMap[0], 0xFFFFFFFFu);
    EXPECT_NE(keep.GetFullName(), CQorString("Tam"));
    EXPECT_EQ(keep.m_nActiveHenchman, 5);
    EXPECT_EQ(keep.m_aHenchmanRecords[0].m_nState, 1);

    // The same file in the other mode: gold, name and quick slots are now the file's, and the
    // henchmen stay as Init and the helper left them.
    CPlayerCreature carry;
    ASSERT_EQ(LoadFile(carry, {13, 5}, CObjectStorage::kImportPlayerOnly), 1);
    EXPECT_EQ(carry.GetMoney(), 40);
    EXPECT_EQ(carry.m_aStyleMap[0], 23u);
    EXPECT_EQ(carry.GetFullName(), CQorString("Tam"));
    EXPECT_EQ(carry.m_nActiveHenchman, 3);
    EXPECT_EQ(carry.m_aHenchmanRecords[0].m_nState, 0);
    // The file holds 2147483000 here. The 0 shows that a carried character does not bring along
    // experience still waiting to be reported.
    EXPECT_EQ(carry.m_nFeedbackXP, 0);
}

TEST_F(PlayerFileTest, ExperienceGoldAndRewardsStopAtTheirLimitsInsteadOfWrapping)
{
    CPlayerCreature player;
    ASSERT_EQ(LoadFile(player, {}), 1);
    EXPECT_EQ(player.m_nFeedbackXP, 2147483000);
    // 2147483000 + 1000 would pass INT32_MAX by 353, so the sum stops at the limit instead of
    // turning negative.
    player.AddExperience(1000);
    EXPECT_EQ(player.m_nFeedbackXP, INT32_MAX);

    player.SetExperience(0xFFFFFF00u);
    // Unsigned addition would wrap to 0xF00 and cost the player nearly all its experience; the
    // total stays at the largest value instead.
    player.AddExperience(0x1000);
    EXPECT_EQ(player.GetExperience(), 0xFFFFFFFFu);
    player.SetMoney(3, 0);
    // Only the upper end is limited: taking 5 from 3 leaves a debt of 2.
    player.TakeMoney(5);
    EXPECT_EQ(player.GetMoney(), -2) << "money is not limited at 0";
    player.SetMoney(INT32_MAX - 1, 0);
    player.AddMoney(10, 0);
    EXPECT_EQ(player.GetMoney(), INT32_MAX);
}

} // namespace
