// Alias paths: resolution, hostile names, the fixed aliases and their folders, and folder listings.
#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// A base services object published for the test (the extension lookup needs it) and withdrawn after.
class QorAliasListTest : public ::testing::Test
{
protected:
    // The list belongs to the base services object, so it starts empty of test aliases in each
    // test and goes away with m_base.
    CQorAliasList& Aliases() { return *m_base->GetAliasList(); }
    // HD0 gets an empty folder, which AddAlias doesn't store, so "HD0:Data\\x" resolves through
    // the same working-folder fallback as an unknown alias. OVERRIDE4 is registered with its digit
    // so that the shorter "OVERRIDE" has to find it by prefix.
    void AddFixedAliases()
    {
        Aliases().AddAlias("HD0", "");
        Aliases().AddAlias("OVERRIDE4", "override");
        Aliases().AddAlias("SAVE", "Save");
        Aliases().AddAlias("LOGS", "Logs");
    }
    // Drops the success flag, so a refused name and an empty path look alike here; tests that care
    // call the overload with an output argument. Type 0xFFFF adds no extension.
    std::string Resolve(const char* name, uint16_t type = 0xFFFF)
    {
        return Aliases().ResolveFileName(name, type).CStr();
    }

    // Declared before m_base and therefore destroyed after it, so boxes raised while the base
    // object is built or torn down are still captured.
    vesktest::BoxCapture m_boxes;
    vesktest::ScopedQorBase m_base;
};

std::vector<std::string> ToVector(const CQorStringArray& array)
{
    std::vector<std::string> out;
    for (const CQorString& s : array)
        out.push_back(s.CStr());
    return out;
}

} // namespace

// The result is folder, rest and extension joined: "SAVE:slot" with type 2037 gives "Save\\" +
// "slot" + ".gff". The final count shows that even the unknown alias NOSUCH resolves without an
// assert.
TEST_F(QorAliasListTest, ResolvesAliasPaths)
{
    AddFixedAliases();
    struct Case
    {
        const char* name;
        uint16_t type;
        const char* expected;
    } cases[] = {
        {"SAVE:mygame\\save.sac", 0xFFFF, "Save\\mygame\\save.sac"},
        {"SAVE:\\mygame", 0xFFFF, "Save\\mygame"}, // one backslash after the colon is dropped
        {"save:x", 0xFFFF, "Save\\x"},             // alias names compare without case
        {"HD0:Data\\global-a", 0xFFFF, "Data\\global-a"},
        {"OVERRIDE:tex.tga", 0xFFFF, "override\\tex.tga"}, // prefix rule reaches OVERRIDE4
        {"SAVE:slot", 2037, "Save\\slot.gff"},
        {"LOGS:debug", 7, "Logs\\debug.ini"},
        {"SAVE:a..b\\...\\..c", 0xFFFF, "Save\\a..b\\...\\..c"}, // dots inside names are not ".."
        {"NOSUCH:x", 0xFFFF, "x"},                               // unknown alias: the working folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.name, c.type), c.expected) << c.name;
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// Covers no colon, a colon with nothing before it, and an empty name. The output starts as "junk"
// to prove that a failed call clears it instead of leaving the old text behind.
TEST_F(QorAliasListTest, NameWithoutAliasResolvesToNothing)
{
    AddFixedAliases();
    for (const char* name : {"save.sac", ":save.sac", ""})
    {
        CQorString out("junk");
        EXPECT_FALSE(Aliases().ResolveFileName(name, 0xFFFF, out)) << name;
        EXPECT_TRUE(out.IsEmpty()) << name;
    }
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

// A single letter before the colon is reported with an assert, unlike the longer unknown alias
// NOSUCH. The drive is then dropped along with one backslash, leaving a path relative to the
// working folder.
TEST_F(QorAliasListTest, DriveLetterAssertsAndStaysRelative)
{
    AddFixedAliases();
    EXPECT_EQ(Resolve("c:\\games\\x.txt"), "games\\x.txt");
    EXPECT_EQ(m_boxes.AssertCount(), 1);
}

// A ".." component is refused wherever it stands, even in "SAVE:x\\..\\y", which would still end
// inside Save. Only one backslash after the colon is dropped, so "\\\\server" and "\\/etc" still
// begin with a separator and fail. Passing type 2037 shows that no lone ".gff" is left in the
// output either.
TEST_F(QorAliasListTest, HostileRestNeverLeavesItsFolder)
{
    AddFixedAliases();
    const char* hostile[] = {
        "SAVE:..\\secret",  "SAVE:..",       "SAVE:a\\..\\..\\etc\\passwd",
        "SAVE:a/../../x",   "SAVE:a\\..",    "SAVE:\\\\server\\x",
        "SAVE:/etc/passwd", "SAVE:\\/etc",   "SAVE:c:\\windows",
        "SAVE:C:x",         "HD0:..\\..\\x", "OVERRIDE:../x",
        "c:\\..\\x",        "SAVE:x\\..\\y",
    };
    for (const char* name : hostile)
    {
        CQorString out;
        EXPECT_FALSE(Aliases().ResolveFileName(name, 2037, out)) << name;
        EXPECT_EQ(std::string(out.CStr()), "") << name;
    }
    EXPECT_EQ(m_boxes.AssertCount(), 1); // only the drive-letter name asserts
}

// Stored paths end in exactly one backslash, so "Save" becomes "Save\\" while "dir\\" stays as it
// is. OVERRIDE4 is added before OVERRIDE2 to show that a prefix lookup follows the sorted order,
// not the order of adding.
TEST_F(QorAliasListTest, AddAliasRules)
{
    Aliases().AddAlias("SAVE", "Save");
    Aliases().AddAlias("save", "Elsewhere"); // an existing name: the older stays in force
    Aliases().AddAlias("ROOT", "dir\\");     // a trailing backslash is not doubled
    Aliases().AddAlias("EMPTY", "");         // an empty folder adds nothing
    Aliases().AddAlias("OVERRIDE4", "four");
    Aliases().AddAlias("OVERRIDE2", "two"); // sorts before OVERRIDE4, so the prefix finds it first

    EXPECT_STREQ(Aliases().GetAliasPath("SAVE").CStr(), "Save\\");
    EXPECT_STREQ(Aliases().GetAliasPath("root").CStr(), "dir\\");
    EXPECT_STREQ(Aliases().GetAliasPath("EMPTY").CStr(), "");
    EXPECT_STREQ(Aliases().GetAliasPath("OVERRIDE").CStr(), "two\\");
    EXPECT_STREQ(Aliases().GetAliasPath("OVERRIDE4").CStr(), "four\\");
    // The length 4 cuts the name to "SAVE", so a caller can pass a whole path and the position of
    // its colon.
    EXPECT_STREQ(Aliases().GetAliasPath("SAVE:anything", 4).CStr(), "Save\\");
    // An empty name finds nothing, although it is a prefix of every alias. "SAVES" fails too,
    // because a stored name shorter than the one asked for doesn't match.
    EXPECT_STREQ(Aliases().GetAliasPath("").CStr(), "");
    EXPECT_STREQ(Aliases().GetAliasPath("SAVES").CStr(), "");
}

TEST_F(QorAliasListTest, SetupAliasesCreatesFoldersAndLogs)
{
    vesktest::ScopedTempDir dir;
    // These two are made by hand because CheckAliasFolder ends the program when a folder is
    // missing and its second argument is 0.
    vesktest::MakeDirs(dir.Join("override"));
    vesktest::MakeDirs(dir.Join("Sound"));
    vesktest::MakeDirs(dir.Join("Save")); // already there: not created, not logged
    ResetD3DLog();

    m_base->SetupAliases();

    EXPECT_TRUE(m_boxes.Boxes().empty());
    for (const char* folder : {"Logs", "Save", "Scratch", "Persistent"})
        EXPECT_TRUE(vesktest::FileExists(dir.Join(folder))) << folder;
    // The line about 'Logs' is itself in Logs/d3d.log, so that folder has to exist before its
    // creation can be logged.
    const std::string log = vesktest::ReadFile(dir.Join("Logs/d3d.log"));
    EXPECT_NE(log.find("-- ALIAS: Created folder 'Logs'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("-- ALIAS: Created folder 'Scratch'\n"), std::string::npos);
    EXPECT_NE(log.find("-- ALIAS: Created folder 'Persistent'\n"), std::string::npos);
    EXPECT_EQ(log.find("'Save'"), std::string::npos);

    // AddFixedAliases isn't called in this test, so these folders can only come from SetupAliases.
    EXPECT_EQ(Resolve("OVERRIDE:a.tga"), "override\\a.tga");
    EXPECT_EQ(Resolve("SOUND:a.wav"), "Sound\\a.wav");
    EXPECT_EQ(Resolve("SCRATCH:INPROGRESS\\save.sav"), "Scratch\\INPROGRESS\\save.sav");
    EXPECT_EQ(Resolve("PERSISTENT:p"), "Persistent\\p");
    EXPECT_EQ(Resolve("HD0:Data\\x"), "Data\\x");
}

// With 1 as second argument a missing folder may be created, but only one level deep. The result
// is 1 when the folder is there and 0 when creation failed.
TEST_F(QorAliasListTest, FolderThatCannotBeCreatedShowsTheErrorBox)
{
    vesktest::ScopedTempDir dir;
    vesktest::MakeDirs(dir.Join("Here"));
    EXPECT_EQ(m_base->CheckAliasFolder("Here", 0), 1);
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // The parent is missing, so the folder cannot be created: the box is shown and start-up goes on.
    EXPECT_EQ(m_base->CheckAliasFolder("Missing\\Deeper", 1), 0);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].caption, "Vesk Realm Error");
    EXPECT_EQ(m_boxes.Boxes()[0].text,
              "The Missing\\Deeper subfolder is missing, please reinstall the game to correct this.");
    EXPECT_TRUE(m_boxes.Boxes()[0].type & MB_ICONERROR);
}

TEST_F(QorAliasListTest, MissingRequiredFolderEndsTheProgram)
{
    // EXPECT_EXIT runs its block in a child process and matches the child's stderr, which is why
    // the hook prints the box text instead of recording it. Both processes see the same disk, so
    // the parent can check afterwards that Sound was not created.
    vesktest::ScopedTempDir dir;
    EXPECT_EXIT(
        {
            SetMessageBoxHook(
                [](const char* text, const char* caption, UINT)
                {
                    std::fprintf(stderr, "%s: %s\n", caption, text);
                    return int(IDOK);
                });
            m_base->CheckAliasFolder("Sound", 0);
        },
        ::testing::ExitedWithCode(0), "Vesk Realm Error: The Sound subfolder is missing");
    EXPECT_FALSE(vesktest::FileExists(dir.Join("Sound")));
}

// The last two arguments of GetDirectoryContents choose folders over files and sorted over
// appended. Names come back in lower case: "a.GFF" is listed as "a.gff" and "Zed" as "zed".
TEST_F(QorAliasListTest, DirectoryContents)
{
    vesktest::ScopedTempDir dir;
    AddFixedAliases();
    vesktest::WriteFile(dir.Join("Save/B.gff"), "b");
    vesktest::WriteFile(dir.Join("Save/a.GFF"), "a");
    vesktest::WriteFile(dir.Join("Save/c.txt"), "c");
    vesktest::MakeDirs(dir.Join("Save/Zed"));
    vesktest::MakeDirs(dir.Join("Save/sub"));
    // Lies one level above Save, so it would turn up in the "SAVE:.." listing below if that path
    // were followed.
    vesktest::WriteFile(dir.Join("secret.gff"), "s");

    CQorStringArray gff;
    m_base->GetDirectoryContents(&gff, "SAVE:", 2037, 0, 1);
    EXPECT_EQ(ToVector(gff), (std::vector<std::string>{"a.gff", "b.gff"}));

    CQorStringArray all;
    all.Add("b.zzz"); // not cleared; sorted names go before the first greater-or-equal element
    m_base->GetDirectoryContents(&all, "SAVE:", 0xFFFF, 0, 1);
    EXPECT_EQ(ToVector(all), (std::vector<std::string>{"a.gff", "b.gff", "b.zzz", "c.txt"}));

    CQorStringArray folders;
    m_base->GetDirectoryContents(&folders, "SAVE:", 2037, 1, 0); // the type is ignored for folders
    EXPECT_EQ(ToVector(folders), (std::vector<std::string>{"sub", "zed"}));

    // Without sorting, names go after what the array already holds: "zz" stays first, where sorted
    // insertion would have put both files before it.
    CQorStringArray unsorted;
    unsorted.Add("zz");
    m_base->GetDirectoryContents(&unsorted, "save:\\", 2037, 0, 0);
    EXPECT_EQ(ToVector(unsorted), (std::vector<std::string>{"zz", "a.gff", "b.gff"}));

    // A folder path that would leave its alias lists nothing.
    CQorStringArray hostile;
    m_base->GetDirectoryContents(&hostile, "SAVE:..", 2037, 0, 1);
    EXPECT_EQ(hostile.GetCount(), 0);

    m_base->GetDirectoryContents(nullptr, "SAVE:", 2037, 0, 1); // warns and returns
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}
