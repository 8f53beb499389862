// Saving the game in progress: the fields of "save.sav", the save kinds, slot names and replacement, the
// automatic-save limit, numbered slots, the most recently used save, and failed saves that keep the old one.
#include "app/campaign.h"

#include "app/savegamearchive.h"
#include "app/saveslots.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "creatures/playercreature.h"
#include "gui/panelconfirmation.h"
#include "scene/camera.h"
#include "world/area.h"

#include "appfixture.h"
#include "support/writefaults.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

// Answers fetches from a small map of texts, expanding tokens when asked.
class StubTalkTable : public CQorTlkTable
{
public:
    // The result is filled in on a miss too: an unknown reference gives empty text and a false
    // return, so nothing from an earlier fetch stays in `result`.
    bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int) override
    {
        auto it = m_Texts.find(strRef);
        result.m_sText = it == m_Texts.end() ? "" : it->second.c_str();
        result.m_nEntryValue = 0;
        // Runs on the copy in `result`, so the stored pattern keeps its tokens and the next save
        // can expand it with other numbers. Text 71143 becomes "2h 5m L4" when the custom tokens
        // hold 2, 5 and 4.
        if (parseTokens)
            ParseTokens(result.m_sText);
        return it != m_Texts.end();
    }
    // 57810 and 93204 are the prefixes of automatic and numbered slots, and 71143 is the tail that
    // follows the number. 130647 is a printf pattern: "%s" takes the slot name and "%%" prints a
    // single percent sign.
    std::map<int32_t, std::string> m_Texts = {{57810, "Auto"},
                                              {93204, "Msav"},
                                              {71143, "<CUSTOM0>h <CUSTOM1>m L<CUSTOM2>"},
                                              {130647, "Saved as %s (100%%)."}};
};

// Runs real saves in a temporary directory against a campaign with one player and one area. The
// tests change the campaign through `m_campaign`, save, and then look at the files, the slot list
// or the in-memory record.
class CampaignSaveTest : public vesktest::AppFrameFixture
{
protected:
    // The base fixture must come first, since it provides `m_dir` and `m_app`. The folders,
    // aliases and talk table are in place before any save, because slot names are built from talk
    // table texts.
    void SetUp() override
    {
        AppFrameFixture::SetUp();
        vesktest::MakeDirs(m_dir.Join("Save"));
        vesktest::MakeDirs(m_dir.Join("Scratch"));
        g_pQorBase->GetAliasList()->AddAlias("SAVE", "Save");
        g_pQorBase->GetAliasList()->AddAlias("SCRATCH", "Scratch");
        m_app->m_pTalkTable = &m_talk;
        // This name is reached without going through the campaign, so it is emptied here and again
        // in TearDown. Otherwise a slot remembered by one test could show up in the next.
        MostRecentSaveName() = "";

        // A campaign with its player and one loaded area, everything else at its start value.
        m_campaign = m_app->m_pCampaign;
        ASSERT_TRUE(
            m_campaign->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(m_campaign->GetList(kObjectTypeArea)->Allocate(0, kObjectTypeArea, 1, 0));
        CArea* area = m_campaign->GetObjectByIndex(kObjectTypeArea, 0, true)->AsArea();
        ASSERT_NE(area, nullptr);
        area->SetResRef(CResRef("ar_test"));
        area->SetTag("ar_test");
        // The area's own object id makes it the active one. Its resource name decides the file a
        // save writes for it, here "ar_test.sav" in the in-progress folder.
        m_campaign->m_nActiveAreaId = area->GetObjectId();
        m_campaign->m_CampaignResRef = CResRef("c_test");
        // With the value 1 a save leaves "CountYPound" out; the test of changed values sets 0 to
        // get the field written.
        m_campaign->m_bCountYPound = 1;
        // Play time runs from here on the fixture's clock, so only AdvanceMicroseconds moves it. A
        // test that leaves the clock alone gets "0h 0m" in its slot names.
        m_campaign->StartPlayClock();
        CAreaListEntry entry;
        entry.m_ResRef = CResRef("ar_test");
        // State 3 is the value a save omits, so this entry writes nothing but its name until a
        // test changes it.
        entry.m_nState = 3;
        m_campaign->m_aAreaList.Add(entry);
    }

    void TearDown() override
    {
        // The application holds the address of a fixture member, so the pointer is cleared before
        // the base class takes the application down.
        m_app->m_pTalkTable = nullptr;
        MostRecentSaveName() = "";
        AppFrameFixture::TearDown();
    }

    std::string InProgress(const std::string& name) const { return m_dir.Join("Scratch/INPROGRESS/" + name); }

    // The write steps of saving the in-progress folder, which a save takes before its slot's.
    uint64_t InProgressSaveSteps()
    {
        // Counts by doing a real save: the counter is reset, the folder is written once, and the
        // steps taken are returned. If that is 12, a fault armed at 12 + 1 lets the next save
        // finish the in-progress folder and hits the first write of its slot. This holds only
        // while the campaign stays unchanged between the two saves.
        ResetPlatformWriteSeam();
        EXPECT_EQ(m_campaign->SaveInProgress(0), 1);
        return GetPlatformWriteStepCount();
    }
    std::string SavePath(const std::string& relative) const { return m_dir.Join("Save/" + relative); }

    void MakeSlot(const std::string& name)
    {
        // A folder holding a four-byte "save.sac" is enough for a slot to be listed, numbered and
        // deleted, which spares these tests a full save for each one.
        vesktest::MakeDirs(SavePath(name));
        vesktest::WriteFile(SavePath(name + "/save.sac"), std::string(4, '\0'));
    }

    // Visible folders below "Save", in listing order.
    std::vector<std::string> Slots() const
    {
        std::vector<CSaveSlotInfo> slots;
        ListSaveSlots(slots, true);
        std::vector<std::string> names;
        for (const CSaveSlotInfo& slot : slots)
            names.push_back(slot.m_sName.CStr());
        // Sorted by name, so the result does not depend on the order in which folders are found.
        // Expected lists must be written in the same order, for example "Auto 1 ..." before "Mine"
        // before "PP_Bridge".
        std::sort(names.begin(), names.end());
        return names;
    }

    // Loads the in-progress "save.sav" into `gff`; `top` and `campaign` get its two main structs.
    void ReadSaveFile(CResGFF& gff, CResStruct& top, CResStruct& campaign)
    {
        // The ASSERT macros need a function returning void, which is why the results go out
        // through references. The two structs are used together with the `gff` they were read
        // from.
        ASSERT_EQ(gff.GetFileData(InProgress("save.sav").c_str()), GFF_FILEDATA_OK);
        gff.GetTopLevelStruct(&top);
        ASSERT_TRUE(gff.GetStructField(&campaign, &top, "Campaign"));
    }

    static bool Has(const CResGFF& gff, const CResStruct& s, const char* label)
    {
        // A missing label gives the fallback of -1. Zero is a valid field type, so the test must
        // be `>= 0` and not `> 0`.
        return gff.GetFieldType(&s, label, -1) >= 0;
    }

    StubTalkTable m_talk;
    CCampaign* m_campaign = nullptr;
};

TEST_F(CampaignSaveTest, DefaultCampaignWritesOnlyTheFieldsThatAreAlwaysWritten)
{
    ASSERT_EQ(m_campaign->SaveGame(CQorString(), 4), 1);
    // File names match without regard to case, as the game data expects.
    EXPECT_NE(GetFileAttributesA(InProgress("ar_test.sav").c_str()), INVALID_FILE_ATTRIBUTES);
    // Kind 4 makes no slot.
    EXPECT_TRUE(Slots().empty());

    CResGFF gff;
    CResStruct top, campaign;
    ReadSaveFile(gff, top, campaign);
    EXPECT_EQ(vesktest::ReadFile(InProgress("save.sav")).substr(0, 8), "SAV V3.2");
    for (const char* label : {"ResRef", "WTCalendar", "WTTimeOf", "FocusCalendar", "FocusTimeOf",
                              "MinCombatDiff", "RandomSeed", "VarTable", "TutorialList"})
        EXPECT_TRUE(Has(gff, campaign, label)) << label;
    // These fields are left out while the campaign holds its start values, so whoever loads the
    // file has to supply the same values as defaults.
    for (const char* label :
         {"Version", "CameraPos", "CameraOrient", "HintNum", "HintOverride", "CountYPound", "LastRing",
          "TimePlayed", "Chapter", "ConvHistList", "MinimapMode"})
        EXPECT_FALSE(Has(gff, campaign, label)) << label;
    for (const char* label : {"FactionList", "AreaList", "PlayerCreature", "MiniGameList"})
        EXPECT_TRUE(Has(gff, top, label)) << label;
    EXPECT_EQ(gff.ReadFieldResRef(&campaign, "ResRef", nullptr, CResRef()), CResRef("C_TEST"));

    // An area-list entry of state 3 without tag or name writes its name only.
    CResList areas;
    CResStruct entry;
    ASSERT_TRUE(gff.GetListField(&areas, &top, "AreaList"));
    ASSERT_EQ(gff.GetListCount(&areas), 1);
    ASSERT_TRUE(gff.GetListElement(&entry, &areas, 0));
    EXPECT_EQ(gff.GetFieldCount(&entry), 1);
    EXPECT_TRUE(Has(gff, entry, "ResRef"));
}

TEST_F(CampaignSaveTest, ChangedValuesAreWrittenAndTheHistoryOldestFirst)
{
    // Each value set below differs from its start value, because an unchanged one would not be
    // written. The reads further down pass a default that differs from the expected value, so a
    // missing field cannot pass for a correct one.
    m_campaign->m_nChapter = 3;
    m_campaign->m_nHintNum = 5;
    m_campaign->m_nHintOverride = 7;
    m_campaign->m_bCountYPound = 0;
    m_campaign->m_nLastRing = -2;
    m_campaign->m_nMinCombatDifficulty = 2;
    m_campaign->GetCamera()->SetPosition(Vector(1.0f, 2.0f, 3.0f));
    // 3,725,500,000 microseconds are 1 hour, 2 minutes and 5.5 seconds. "TimePlayed" stores the
    // full count, without rounding to seconds.
    m_clock.AdvanceMicroseconds(3725500000ull);
    CAreaListEntry& area = m_campaign->m_aAreaList[0];
    area.m_sTag = "ar_test";
    area.m_Name.m_nStrRef = 44;
    area.m_nState = 1;
    area.m_nVisits = 2;
    area.m_nHintsUsed = 4;
    // Only entry 1 gets a name. The list must still be saved with two elements, so that "mg_two"
    // keeps its index.
    m_campaign->SetMiniGameListCount(2);
    m_campaign->GetMiniGameListEntry(1) = CResRef("mg_two");
    // 137 lines into a ring of 100: the oldest kept is line 37.
    for (int line = 0; line < 137; ++line)
    {
        CQorLocString text;
        text.m_sText = ("line " + std::to_string(line)).c_str();
        m_campaign->AddConversationHistory(CQorLocString(), text, CResRef());
    }
    ASSERT_EQ(m_campaign->GetConversationHistoryStart(), 37u);

    ASSERT_EQ(m_campaign->SaveInProgress(4), 1);
    CResGFF gff;
    CResStruct top, campaign;
    ReadSaveFile(gff, top, campaign);
    EXPECT_EQ(gff.ReadFieldDword(&campaign, "Chapter", nullptr, 1), 3u);
    EXPECT_EQ(gff.ReadFieldDword(&campaign, "HintNum", nullptr, 0), 5u);
    EXPECT_EQ(gff.ReadFieldDword(&campaign, "HintOverride", nullptr, 0xFFFFFFFFu), 7u);
    EXPECT_EQ(gff.ReadFieldByte(&campaign, "CountYPound", nullptr, 1), 0);
    EXPECT_EQ(gff.ReadFieldInt(&campaign, "LastRing", nullptr, 0), -2);
    EXPECT_EQ(gff.ReadFieldDword(&campaign, "MinCombatDiff", nullptr, 0), 2u);
    EXPECT_EQ(gff.ReadFieldDword64(&campaign, "TimePlayed", nullptr, 0), 3725500000ull);
    EXPECT_EQ(gff.ReadFieldVector(&campaign, "CameraPos", nullptr, Vector()).y, 2.0f);

    CResList list;
    CResStruct element;
    ASSERT_TRUE(gff.GetListField(&list, &top, "AreaList"));
    ASSERT_TRUE(gff.GetListElement(&element, &list, 0));
    EXPECT_EQ(gff.ReadFieldString(&element, "Tag", nullptr, CQorString()), "ar_test");
    EXPECT_EQ(gff.ReadFieldLocString(&element, "AreaName", nullptr, CQorLocString()).m_nStrRef, 44);
    EXPECT_EQ(gff.ReadFieldWord(&element, "AreaState", nullptr, 3), 1);
    EXPECT_EQ(gff.ReadFieldDword(&element, "AreaVisits", nullptr, 0), 2u);
    EXPECT_EQ(gff.ReadFieldDword(&element, "HintsUsed", nullptr, 0), 4u);

    ASSERT_TRUE(gff.GetListField(&list, &top, "MiniGameList"));
    ASSERT_EQ(gff.GetListCount(&list), 2);
    ASSERT_TRUE(gff.GetListElement(&element, &list, 1));
    EXPECT_EQ(gff.ReadFieldResRef(&element, "ResRef", nullptr, CResRef()), CResRef("MG_TWO"));

    ASSERT_TRUE(gff.GetListField(&list, &campaign, "ConvHistList"));
    ASSERT_EQ(gff.GetListCount(&list), 100);
    ASSERT_TRUE(gff.GetListElement(&element, &list, 0));
    EXPECT_EQ(gff.ReadFieldLocString(&element, "Text", nullptr, CQorLocString()).m_sText, "line 37");
    // The speaker and sound were added empty, and empty ones are left out of the element.
    EXPECT_FALSE(Has(gff, element, "Speaker"));
    EXPECT_FALSE(Has(gff, element, "SoundBank"));
    ASSERT_TRUE(gff.GetListElement(&element, &list, 99));
    EXPECT_EQ(gff.ReadFieldLocString(&element, "Text", nullptr, CQorLocString()).m_sText, "line 136");
}

TEST_F(CampaignSaveTest, InMemoryKindWritesNothingToDisk)
{
    ASSERT_EQ(m_campaign->SaveGame(CQorString(), 3), 1);
    EXPECT_FALSE(vesktest::FileExists(m_dir.Join("Scratch/INPROGRESS")));
    EXPECT_TRUE(Slots().empty());

    const CInMemorySave* record = m_campaign->GetInMemorySave();
    ASSERT_NE(record, nullptr);
    // Guards the read below, which takes the first eight bytes of the image as the file type and
    // version.
    ASSERT_GT(record->m_nCampaignImageSize, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->m_pCampaignImage), 8), "SAV V3.2");
    EXPECT_NE(record->m_pAreaImage, nullptr);
    EXPECT_GT(record->m_nAreaImageSize, 0u);
}

TEST_F(CampaignSaveTest, SlotKindsNameTheirSlotsAndRememberThem)
{
    m_campaign->m_nChapter = 4;
    ASSERT_EQ(m_campaign->SaveGame("Mine", 0), 1);
    EXPECT_EQ(m_campaign->m_sMRUSaveName, "Mine");
    EXPECT_EQ(m_campaign->m_sMRUSaveFolder, "Mine\\");
    EXPECT_EQ(m_app->m_pOptions->m_nShellChapter, 4);
    EXPECT_EQ(ExtractSaveGameArchive("Mine", 0), SAVEARCHIVE_OK);

    // A named slot is never changed in place, unless the caller asks to replace it (the quick save).
    EXPECT_EQ(m_campaign->SaveGame("Mine", 0), 0);
    // The third argument permits replacing; without it the same call has just returned 0.
    EXPECT_EQ(m_campaign->SaveGame("Mine", 0, true), 1);

    // Plot-point slots replace their namesake.
    ASSERT_EQ(m_campaign->SaveGame("Bridge", 1), 1);
    ASSERT_EQ(m_campaign->SaveGame("Bridge", 1), 1);
    EXPECT_EQ(m_campaign->m_sMRUSaveName, "PP_Bridge");

    // Automatic slots: prefix, next number, then hours, minutes and the player's level.
    m_campaign->GetPlayerCreature()->m_nLevel = 4;
    // 7,500 seconds, or 7,500,000,000 microseconds. That does not fit in 32 bits, so the `ull`
    // factor is needed.
    m_clock.AdvanceMicroseconds((2 * 3600 + 5 * 60) * 1000000ull);
    ASSERT_EQ(m_campaign->SaveGame(CQorString(), 2), 1);
    // The automatic slot gets number 1 although two other slots exist: only automatic saves count
    // towards its number.
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Auto 1 2h 5m L4", "Mine", "PP_Bridge"}));
    EXPECT_TRUE(m_campaign->SaveGameExists(u"Auto 1 2h 5m L4"));
}

TEST_F(CampaignSaveTest, HundredAutomaticSavesDropTheOldestOnlyAfterTheNewOneIsWritten)
{
    char name[32];
    for (int i = 1; i <= 99; ++i)
    {
        std::snprintf(name, sizeof(name), "Auto %03d", i);
        MakeSlot(name);
    }
    // 99 automatic saves: nothing is deleted.
    int32_t number = 0;
    // With 99 saves there is still room for one more, so the call only returns the next number, 99
    // + 1.
    ASSERT_EQ(CCampaign::GetNextSaveNumber(&number), 1);
    EXPECT_EQ(number, 100);
    EXPECT_EQ(Slots().size(), 99u);

    MakeSlot("Auto 100");
    // A save whose slot fails keeps all of them.
    vesktest::ScopedWriteSeam seam;
    // The argument is evaluated before Arm runs, so the counting save inside it finishes without a
    // fault.
    seam.Arm(InProgressSaveSteps() + 1, PlatformWriteFault::Error);
    EXPECT_EQ(m_campaign->SaveGame(CQorString(), 2), 0);
    seam.Reset();
    EXPECT_EQ(Slots().size(), 100u);

    // The same save without the fault: "Auto 101" is written and "Auto 001" goes, so the count
    // stays at 100.
    ASSERT_EQ(m_campaign->SaveGame(CQorString(), 2), 1);
    const std::vector<std::string> slots = Slots();
    EXPECT_EQ(slots.size(), 100u);
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "Auto 001"), 0);
    EXPECT_EQ(std::count(slots.begin(), slots.end(), "Auto 101 0h 0m L0"), 1);

    // Asked on its own, numbering deletes the oldest at once.
    MakeSlot("Auto 102");
    // There are now 101 automatic slots, 002 to 102. The number returned is the highest plus one,
    // 103, and not the count plus one, which would be 102 and already taken.
    ASSERT_EQ(CCampaign::GetNextSaveNumber(&number), 1);
    EXPECT_EQ(number, 103);
    const std::vector<std::string> after = Slots();
    EXPECT_EQ(std::count(after.begin(), after.end(), "Auto 002"), 0);
}

TEST_F(CampaignSaveTest, FailedQuickSaveLeavesThePreviousSaveLoadable)
{
    ASSERT_EQ(m_campaign->SaveGame("Quick", 0), 1);
    const std::string before = vesktest::ReadFile(SavePath("Quick/save.sac"));

    // Makes the new save differ from the old one, so the byte comparison would show an archive
    // that had been replaced.
    m_campaign->m_nChapter = 9;
    vesktest::ScopedWriteSeam seam;
    seam.Arm(InProgressSaveSteps() + 1, PlatformWriteFault::Error);
    EXPECT_EQ(m_campaign->SaveGame("Quick", 0, true), 0);
    seam.Reset();
    EXPECT_EQ(vesktest::ReadFile(SavePath("Quick/save.sac")), before);
    EXPECT_EQ(ExtractSaveGameArchive("Quick", 1), SAVEARCHIVE_OK);
    // The failed attempt must not leave a second visible folder beside the old slot either.
    EXPECT_EQ(Slots(), std::vector<std::string>{"Quick"});
}

TEST_F(CampaignSaveTest, NewNumberedSlotsConfirmWithTheirName)
{
    ASSERT_EQ(m_campaign->SaveGameToNewSlot(), 1);
    auto* panel = m_app->m_pGuiManager->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetMessageStrRef(), 130646);
    EXPECT_EQ(panel->GetSingleButton(), 1);
    EXPECT_EQ(m_app->m_bManualSavesExist, 1);
    // Removes the first panel, so the lookup after the second save can only find the new one.
    // `panel` must not be used again until it is reassigned.
    m_app->m_pGuiManager->DestroyPanels();

    ASSERT_EQ(m_campaign->SaveGameToNewSlot(), 1);
    panel = m_app->m_pGuiManager->GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetMessageText(), "Saved as Msav 2 0h 0m L0 (100%).");
    EXPECT_EQ(Slots(), (std::vector<std::string>{"Msav 1 0h 0m L0", "Msav 2 0h 0m L0"}));
    // The most recently used save is left alone.
    EXPECT_TRUE(m_campaign->m_sMRUSaveName.IsEmpty());
}

TEST_F(CampaignSaveTest, MostRecentSaveIsCheckedAndFound)
{
    // A name passed in is taken over without checking that the slot exists. Passing null is what
    // starts the check and, if needed, the search for another slot.
    m_campaign->UpdateMRUSaveGame("Gone");
    EXPECT_EQ(m_campaign->m_sMRUSaveName, "Gone");
    // A remembered save that no longer exists is forgotten; with none, nothing offers to load one.
    m_campaign->UpdateMRUSaveGame(nullptr);
    EXPECT_TRUE(m_campaign->m_sMRUSaveName.IsEmpty());
    EXPECT_TRUE(m_campaign->m_sMRUSaveFolder.IsEmpty());

    MakeSlot("Only");
    m_campaign->UpdateMRUSaveGame(nullptr);
    EXPECT_EQ(m_campaign->m_sMRUSaveName, "Only");
    EXPECT_EQ(m_campaign->m_sMRUSaveFolder, "Only\\");

    EXPECT_EQ(CCampaign::DeleteSaveGame(u"Only"), 1);
    EXPECT_EQ(CCampaign::SaveGameExists(u"Only"), 0);
    // SetUp created this folder beside "Save", so the 0 does not come from a missing folder: a
    // name leading out of "Save" is refused.
    EXPECT_EQ(CCampaign::DeleteSaveGame(u"..\\Scratch"), 0);
}

TEST_F(CampaignSaveTest, SaveWithoutPlayerFailsWithItsMessage)
{
    // Takes away the player allocated in SetUp. The save must then fail in its in-progress step,
    // report that once and create no slot.
    m_campaign->GetList(kObjectTypePlayerCreature)->Free();
    EXPECT_EQ(m_campaign->SaveGame("NoPlayer", 0), 0);
    EXPECT_EQ(OutputCount("CCampaign::SaveInProgress FAILED\n"), 1);
    EXPECT_TRUE(Slots().empty());
}

} // namespace
