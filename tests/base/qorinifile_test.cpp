// CQorIniFile: whole-file loading, line rules, section and key lookups, and section walking.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorinifile.h"
#include "base/qorresman.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Restores the process-wide pointers a test replaces, also when it ends early.
struct GlobalsGuard
{
    CQorBase* m_pBase = g_pQorBase;
    CQorResMan* m_pResMan = g_pResMan;
    ~GlobalsGuard()
    {
        g_pQorBase = m_pBase;
        g_pResMan = m_pResMan;
    }
};

class QorIniFileTest : public ::testing::Test
{
protected:
    // Writes `text` to a file of the scratch folder and loads it.
    void Load(const std::string& text, const char* name = "test.ini")
    {
        vesktest::WriteFile(m_dir.Join(name), text);
        ASSERT_NE(m_ini.LoadFile(name), nullptr);
    }
    std::string Get(const char* section, const char* key, int keepCase = 0)
    {
        char out[256];
        if (!m_ini.GetString(out, sizeof(out), nullptr, section, key, keepCase, 0))
            return "<none>";
        return out;
    }

    vesktest::ScopedTempDir m_dir;
    vesktest::BoxCapture m_boxes;
    CQorIniFile m_ini;
};

} // namespace

TEST_F(QorIniFileTest, LookupsInCrLfAndLfFiles)
{
    for (const char* eol : {"\r\n", "\n"})
    {
        std::string text = std::string("; leading comment") + eol + "[General]" + eol + "Key = Value" + eol +
                           "  ;Hidden = 1" + eol + eol + "Other=\tTwo Words" + eol + "[Second]" + eol +
                           "Later = x" + eol + "fontsize = 12" + eol + eol + eol;
        Load(text);
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        EXPECT_EQ(Get("General", "KEY"), "value");
        EXPECT_EQ(Get("general", "key", 1), "Value");
        EXPECT_EQ(Get("General", "other", 1), "Two Words");
        EXPECT_EQ(Get("General", "hidden"), "<none>"); // a comment line hides only itself
        EXPECT_EQ(Get("General", "later"), "<none>");  // a key of a later section is not found
        EXPECT_EQ(Get("Second", "later"), "x");
        EXPECT_EQ(Get("Second", "size"), "12");   // substring match before the '='
        EXPECT_EQ(Get("Second", "12"), "<none>"); // after the '=' it does not count
        EXPECT_EQ(Get("Missing", "key"), "<none>");
        EXPECT_EQ(m_ini.CountSections(nullptr, 0), 2);
    }
}

TEST_F(QorIniFileTest, LookupsNeverChangeTheStoredText)
{
    Load("[Names]\nFirst = MixedCase\nSecond = AlsoMixed\n");
    // A lower-case lookup passes both lines first; a later keep-case lookup still sees the file's case.
    EXPECT_EQ(Get("names", "third"), "<none>");
    EXPECT_EQ(Get("names", "second"), "alsomixed");
    EXPECT_EQ(Get("names", "second", 1), "AlsoMixed");
    EXPECT_EQ(Get("names", "first", 1), "MixedCase");
    EXPECT_STREQ(m_ini.GetData(), "[Names]");

    // Values of both kinds stay valid until the text goes.
    const char* line = m_ini.FindSection("names", 0);
    ASSERT_NE(line, nullptr);
    const char* lower = m_ini.FindValue(line, "first", 0);
    const char* kept = m_ini.FindValue(line, "second", 1);
    EXPECT_STREQ(lower, "mixedcase");
    EXPECT_STREQ(kept, "AlsoMixed");
    // A position handed back from either copy is accepted; one from elsewhere is not read.
    EXPECT_STREQ(m_ini.FindValue(lower, "second", 1), "AlsoMixed");
    const char outside[] = "second = 1";
    EXPECT_EQ(m_ini.FindValue(outside, "second", 0), nullptr);
}

TEST_F(QorIniFileTest, FindSectionRules)
{
    Load("[MySection]\r\nA=1\r\n[Tail]");
    EXPECT_NE(m_ini.FindSection("mysection", 0), nullptr);
    EXPECT_NE(m_ini.FindSection("MYSECTION", 1), nullptr);
    EXPECT_EQ(m_ini.FindSection("MYSECTION", 0), nullptr); // not lowered: never matches upper case
    EXPECT_STREQ(m_ini.FindValue(m_ini.FindSection("sect", 0), "a", 0), "1"); // substring of the header
    // A header on the last line gives an empty position, in which nothing is found.
    const char* tail = m_ini.FindSection("tail", 0);
    ASSERT_NE(tail, nullptr);
    EXPECT_STREQ(tail, "");
    EXPECT_EQ(m_ini.FindValue(tail, "a", 0), nullptr);
    std::string longName(400, 'x');
    EXPECT_EQ(m_ini.FindSection(longName.c_str(), 1), nullptr);
}

TEST_F(QorIniFileTest, LongLinesAreBounded)
{
    const std::string value(10000, 'V');
    Load("[S]\nkey = " + value + "\n");
    std::vector<char> big(value.size() + 1);
    EXPECT_TRUE(m_ini.GetValue(big.data(), big.size(), m_ini.FindSection("s", 0), "key", 1));
    EXPECT_EQ(std::string(big.data()), value);

    std::vector<char> small(8);
    EXPECT_TRUE(m_ini.GetString(small.data(), small.size(), nullptr, "s", "key", 1, 0));
    EXPECT_STREQ(small.data(), "VVVVVVV");
}

TEST_F(QorIniFileTest, WalkingSections)
{
    Load("[One]\nk=1\n\n;x\n[Two]\n[]\n[\n[" + std::string(300, 'n') + "]\n");
    std::vector<char> name(QORINI_SECTION_NAME_SIZE); // exactly the documented size
    struct Step
    {
        int32_t from;
        std::string name;
        int32_t next;
    } steps[] = {
        {0, "One", 1}, {1, "Two", 3}, {3, "", 4}, {4, "", 5}, {5, std::string(255, 'n'), 6}, {6, "", 6},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(m_ini.GetSectionName(name.data(), nullptr, s.from, 0), s.next) << s.from;
        EXPECT_EQ(std::string(name.data()), s.name) << s.from;
    }
    EXPECT_EQ(m_ini.CountSections(nullptr, 0), 5);
}

TEST_F(QorIniFileTest, LoadFlagLoadsAndFrees)
{
    vesktest::WriteFile(m_dir.Join("a.ini"), "[s]\nk=v\n");
    char out[16];
    EXPECT_TRUE(m_ini.GetString(out, sizeof(out), "a.ini", "S", "K", 0, 1));
    EXPECT_STREQ(out, "v");
    EXPECT_EQ(m_ini.GetData(), nullptr);
    char name[QORINI_SECTION_NAME_SIZE];
    EXPECT_EQ(m_ini.GetSectionName(name, "a.ini", 0, 1), 1);
    EXPECT_STREQ(name, "s");
    EXPECT_EQ(m_ini.CountSections("a.ini", 1), 1);
    EXPECT_EQ(m_ini.GetData(), nullptr);
}

TEST_F(QorIniFileTest, ReaderWithoutTextAndUnopenableFiles)
{
    char out[16] = "junk";
    EXPECT_FALSE(m_ini.GetString(out, sizeof(out), nullptr, "s", "k", 0, 0));
    EXPECT_STREQ(out, "");
    EXPECT_EQ(m_ini.FindSection("s", 1), nullptr);
    EXPECT_EQ(m_ini.FindValue("k=1", "k", 0), nullptr);
    char name[QORINI_SECTION_NAME_SIZE] = "junk";
    EXPECT_EQ(m_ini.GetSectionName(name, nullptr, 0, 0), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(m_ini.CountSections(nullptr, 0), 0);
    EXPECT_EQ(m_ini.LoadFile("missing.ini"), nullptr);

    // A file that cannot be opened leaves the held text in place.
    Load("[s]\nk=1\n");
    char* held = m_ini.GetData();
    EXPECT_EQ(m_ini.LoadFile("missing.ini"), held);
    EXPECT_EQ(Get("s", "k"), "1");

    // An empty file is text without lines.
    Load("");
    EXPECT_EQ(m_ini.CountSections(nullptr, 0), 0);
    Load("\r\n\r\n\n");
    EXPECT_EQ(m_ini.CountSections(nullptr, 0), 0);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(QorIniFileTest, AliasNames)
{
    GlobalsGuard guard;
    CQorBase base(nullptr);
    g_pQorBase = &base;
    base.GetAliasList()->AddAlias("SAVE", "Save");
    vesktest::WriteFile(m_dir.Join("Save/debug.ini"), "[d]\nk=alias\n");
    vesktest::WriteFile(m_dir.Join("plain.txt"), "[d]\nk=plain\n");
    vesktest::WriteFile(m_dir.Join("secret.ini"), "[d]\nk=secret\n");

    EXPECT_NE(m_ini.LoadFile("SAVE:debug"), nullptr); // the "ini" extension is added
    EXPECT_EQ(Get("d", "k"), "alias");
    EXPECT_NE(m_ini.LoadFile("plain.txt"), nullptr); // no alias: the name as it stands
    EXPECT_EQ(Get("d", "k"), "plain");
    m_ini.Free();
    EXPECT_EQ(m_ini.LoadFile("SAVE:..\\secret"), nullptr); // refused, and not retried as a plain name
    EXPECT_EQ(m_ini.LoadFile("SAVE:..\\secret.ini"), nullptr);
}

TEST_F(QorIniFileTest, LoadResource)
{
    GlobalsGuard guard;
    g_pResMan = nullptr;
    EXPECT_EQ(m_ini.LoadResource("room", 3023), nullptr); // no resource manager

    CQorBase base(nullptr);
    g_pQorBase = &base;
    vesktest::WriteFile(m_dir.Join("arts/room.art"), "[Grass]\r\nDensity = 0.5\r\n");
    std::unique_ptr<CQorResMan> resMan(new CQorResMan);
    g_pResMan = resMan.get();
    ASSERT_TRUE(g_pResMan->AddDirectory("HD0:arts"));

    for (int pass = 0; pass < 2; ++pass) // the resource object is handed back each time
    {
        ASSERT_NE(m_ini.LoadResource("room", 3023), nullptr);
        EXPECT_EQ(Get("grass", "density"), "0.5");
        EXPECT_EQ(g_pResMan->GetResObject("room", 3023), nullptr);
    }
    // A resource another holder keeps attached is shared, not refused.
    CRes* holder = new CRes;
    g_pResMan->SetResObject("room", 3023, holder);
    EXPECT_NE(m_ini.LoadResource("room", 3023), nullptr);
    EXPECT_EQ(holder->m_nRefs, 1);
    EXPECT_EQ(g_pResMan->ReleaseResObject(holder), 0);
    delete holder;

    char* held = m_ini.GetData();
    EXPECT_EQ(m_ini.LoadResource("nothere", 3023), nullptr);
    EXPECT_EQ(m_ini.GetData(), held);

    EXPECT_EQ(m_boxes.AssertCount(), 0);
}
