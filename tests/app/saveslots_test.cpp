// Save slots: names, numbering, writing a slot whole before it replaces an older one, recovery of an
// interrupted save, deletion and the newest slot.
#include "app/saveslots.h"

#include "app/savegamearchive.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "platform/win32/files.h"

#include "support/testenv.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

class SaveSlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vesktest::MakeDirs(m_dir.Join("Save"));
        vesktest::MakeDirs(m_dir.Join("Scratch/INPROGRESS"));
        m_base->GetAliasList()->AddAlias("SAVE", "Save");
        m_base->GetAliasList()->AddAlias("SCRATCH", "Scratch");
    }

    std::string SavePath(const std::string& relative) const { return m_dir.Join("Save/" + relative); }

    // A slot folder holding an archive (enough for SaveSlotExists).
    void MakeSlot(const std::string& name, const std::string& archive = std::string(4, '\0'))
    {
        vesktest::MakeDirs(SavePath(name));
        vesktest::WriteFile(SavePath(name + "/save.sac"), archive);
    }

    // The names of the folders below "Save", hidden ones included.
    std::vector<std::string> SaveFolders() const
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA((m_dir.Join("Save") + "/*").c_str(), &entry);
        if (find == INVALID_HANDLE_VALUE)
            return names;
        do
        {
            const std::string name = entry.cFileName;
            if (name != "." && name != "..")
                names.push_back(name);
        } while (FindNextFileA(find, &entry));
        FindClose(find);
        return names;
    }

    vesktest::ScopedTempDir m_dir;
    vesktest::ScopedQorBase m_base;
};

TEST(SaveSlotNames, Utf16ConversionKeepsTo127Bytes)
{
    CQorString out;
    EXPECT_TRUE(SlotNameFromUtf16(u"Quick Save", out));
    EXPECT_EQ(out, "Quick Save");
    EXPECT_TRUE(SlotNameFromUtf16(u"S\u00e4ve \U0001F600", out));
    EXPECT_EQ(out, "S\xC3\xA4ve \xF0\x9F\x98\x80");

    const std::u16string fits(127, u'a');
    EXPECT_TRUE(SlotNameFromUtf16(fits.c_str(), out));
    EXPECT_EQ(out.GetLength(), 127);
    const std::u16string tooLong(64, u'\u00e4'); // 128 bytes of UTF-8
    EXPECT_FALSE(SlotNameFromUtf16(tooLong.c_str(), out));
    EXPECT_TRUE(out.IsEmpty());
    const char16_t unpaired[] = {u'a', char16_t(0xD800), u'b', 0};
    EXPECT_FALSE(SlotNameFromUtf16(unpaired, out));
    EXPECT_FALSE(SlotNameFromUtf16(nullptr, out));
}

TEST(SaveSlotNames, OnlyPlainVisibleNamesAreUsable)
{
    for (const char* good : {"Msav 3 0h 12m", "PP_chapter2", "a..b"})
        EXPECT_TRUE(IsUsableSlotName(good)) << good;
    for (const char* bad : {"", ".", "..", "..\\x", "a/b", "a\\b", "C:x", ".~saving", ".hidden", "tab\there"})
        EXPECT_FALSE(IsUsableSlotName(bad)) << bad;
    EXPECT_TRUE(IsUsableSlotName(CQorString(std::string(127, 'a').c_str())));
    EXPECT_FALSE(IsUsableSlotName(CQorString(std::string(128, 'a').c_str())));
}

TEST(SaveSlotNames, NumbersParseAsTheCLibraryReadsThem)
{
    const struct
    {
        const char* text;
        int32_t number;
    } cases[] = {{" 12 0h", 12}, {"7", 7},   {"-3x", -3},  {"+4", 4},
                 {"", 0},        {"abc", 0}, {"\t\n9", 9}, {"99999999999", INT_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseSaveNumber(c.text), c.number) << c.text;
}

TEST_F(SaveSlotsTest, NextNumberFollowsTheHighestOfEitherPrefix)
{
    MakeSlot("Auto 7 0h");
    MakeSlot("AUTO 12 1h");
    MakeSlot("Msav 30 2h");
    MakeSlot("Other 99");
    MakeSlot(".hidden 500");

    const CSaveNumbering numbering = ScanSaveNumbers("Auto", "Msav");
    EXPECT_EQ(numbering.m_nNextNumber, 31);
    EXPECT_EQ(numbering.m_nAutomaticCount, 2u);
    // Hidden folders are never slots; an empty prefix matches nothing.
    EXPECT_EQ(ScanSaveNumbers("", "").m_nNextNumber, 1);
    EXPECT_EQ(ScanSaveNumbers(".hidden", "").m_nNextNumber, 1);
}

TEST_F(SaveSlotsTest, OldestAutomaticSaveIsTheFirstCreated)
{
    // Created in name order, so equal creation times fall back to the listing's order, which agrees.
    char name[32];
    for (int i = 1; i <= 100; ++i)
    {
        std::snprintf(name, sizeof(name), "Auto %03d", i);
        MakeSlot(name);
    }
    const CSaveNumbering numbering = ScanSaveNumbers("auto", "Msav");
    EXPECT_EQ(numbering.m_nAutomaticCount, 100u);
    EXPECT_EQ(numbering.m_sOldestAutomatic, "Auto 001");
    EXPECT_EQ(numbering.m_nNextNumber, 101);
}

TEST_F(SaveSlotsTest, WritesASlotWholeAndReplacesOnlyWhenAllowed)
{
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/save.sav"), std::string("first"));
    int steps = 0;
    ASSERT_TRUE(WriteSaveSlot("Quick", false, [&] { ++steps; }));
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(SaveSlotExists("Quick"));
    EXPECT_TRUE(vesktest::FileExists(SavePath("Quick/SaveImage.tga")));
    const std::string first = vesktest::ReadFile(SavePath("Quick/save.sac"));

    // A slot is never changed in place without leave to replace it.
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/save.sav"), std::string("second"));
    EXPECT_FALSE(WriteSaveSlot("Quick", false, nullptr));
    EXPECT_EQ(vesktest::ReadFile(SavePath("Quick/save.sac")), first);

    ASSERT_TRUE(WriteSaveSlot("Quick", true, nullptr));
    EXPECT_NE(vesktest::ReadFile(SavePath("Quick/save.sac")), first);
    EXPECT_EQ(SaveFolders(), std::vector<std::string>{"Quick"});
}

// Replacing a slot, failed at each step in each way: a failure leaves the earlier slot and nothing else; a
// failure after the new slot is in place (removing the old one) is no failure of the save. A stop leaves
// what the next recovery turns into one or the other.
TEST_F(SaveSlotsTest, AWriteFailedAtAnyStepLeavesTheEarlierSaveAndNoLeftovers)
{
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/save.sav"), std::string(1000, 'a'));
    ASSERT_TRUE(WriteSaveSlot("Quick", false, nullptr));
    const std::string before = vesktest::ReadFile(SavePath("Quick/save.sac"));

    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/save.sav"), std::string(1000, 'b'));
    vesktest::ScopedWriteSeam seam;
    ASSERT_TRUE(WriteSaveSlot("Quick", true, nullptr));
    const uint64_t steps = seam.Steps();
    const std::string after = vesktest::ReadFile(SavePath("Quick/save.sac"));
    for (PlatformWriteFault fault : vesktest::kWriteFaults)
    {
        for (uint64_t step = 1; step <= steps; ++step)
        {
            vesktest::WriteFile(SavePath("Quick/save.sac"), before);
            seam.Arm(step, fault);
            const bool written = WriteSaveSlot("Quick", true, nullptr);
            const bool stopped = seam.Stopped();
            const std::string what = vesktest::ScopedWriteSeam::Describe(fault, step);
            seam.Reset();
            // As the next save or listing does first.
            RecoverInterruptedSaves();
            const std::string archive = vesktest::ReadFile(SavePath("Quick/save.sac"));
            if (archive == after)
            {
                EXPECT_TRUE(written || stopped) << what;
                continue;
            }
            EXPECT_EQ(archive, before) << what;
            EXPECT_FALSE(written) << what;
            EXPECT_EQ(SaveFolders(), std::vector<std::string>{"Quick"}) << what;
        }
    }

    // A new slot that fails is not there at all.
    seam.Arm(1, PlatformWriteFault::Error);
    EXPECT_FALSE(WriteSaveSlot("New", false, nullptr));
    seam.Reset();
    EXPECT_FALSE(SaveSlotExists("New"));
    RecoverInterruptedSaves();
    EXPECT_EQ(SaveFolders(), std::vector<std::string>{"Quick"});
}

TEST_F(SaveSlotsTest, UnsafeSlotNamesTouchNothing)
{
    MakeSlot("keep");
    vesktest::WriteFile(m_dir.Join("Scratch/INPROGRESS/save.sav"), std::string("x"));
    for (const char* bad : {"..", "..\\Scratch", "a/b", "C:x", ".~saving"})
    {
        EXPECT_FALSE(WriteSaveSlot(bad, true, nullptr)) << bad;
        EXPECT_FALSE(DeleteSaveSlot(bad)) << bad;
        EXPECT_FALSE(SaveSlotExists(bad)) << bad;
    }
    EXPECT_TRUE(vesktest::FileExists(m_dir.Join("Scratch/INPROGRESS/save.sav")));
    EXPECT_EQ(SaveFolders(), std::vector<std::string>{"keep"});
}

TEST_F(SaveSlotsTest, DeleteRemovesTheFolderWithEveryFile)
{
    MakeSlot("Old");
    vesktest::WriteFile(SavePath("Old/SaveImage.tga"), std::string("tga"));
    vesktest::WriteFile(SavePath("Old/SaveImage.txi"), std::string("txi"));
    EXPECT_TRUE(DeleteSaveSlot("Old"));
    EXPECT_FALSE(SaveSlotExists("Old"));
    EXPECT_TRUE(SaveFolders().empty());
    // A slot that is not there is gone already.
    EXPECT_TRUE(DeleteSaveSlot("Old"));
}

TEST_F(SaveSlotsTest, RecoveryRestoresAMovedAsideSlotAndDropsUnfinishedOnes)
{
    // The process ended after the old slot was moved aside and before the new one got its name.
    MakeSlot(".~old Lost", "old archive");
    // ... and after the new one got its name, before the old one was deleted.
    MakeSlot(".~old Done", "older");
    MakeSlot("Done", "newer");
    MakeSlot(".~saving", "half");

    RecoverInterruptedSaves();
    EXPECT_EQ(vesktest::ReadFile(SavePath("Lost/save.sac")), "old archive");
    EXPECT_EQ(vesktest::ReadFile(SavePath("Done/save.sac")), "newer");
    EXPECT_EQ(SaveFolders(), (std::vector<std::string>{"Done", "Lost"}));
}

TEST_F(SaveSlotsTest, MostRecentSlotIsTheNewestVisibleOne)
{
    EXPECT_TRUE(FindMostRecentSaveSlot().IsEmpty());
    MakeSlot("First");
    // Folder times come from a coarse clock: recreate the second until it is strictly newer.
    auto created = [this](const std::string& name)
    {
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA(SavePath(name).c_str(), &entry);
        EXPECT_NE(find, INVALID_HANDLE_VALUE);
        FindClose(find);
        return (uint64_t(entry.ftCreationTime.dwHighDateTime) << 32) | entry.ftCreationTime.dwLowDateTime;
    };
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
        MakeSlot("Second");
        if (created("Second") > created("First"))
            break;
        DeleteSaveSlot("Second");
    }
    ASSERT_GT(created("Second"), created("First"));
    EXPECT_EQ(FindMostRecentSaveSlot(), "Second");

    std::vector<CSaveSlotInfo> slots;
    ListSaveSlots(slots, true);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].m_sName, "First");
    ListSaveSlots(slots, false);
    EXPECT_EQ(slots[0].m_sName, "Second");
}

} // namespace
