// The data builder: the sample data it makes from content/ (files, archives served by the resource
// manager, the talk table, byte-for-byte repeatable builds) and the mistakes in sources that stop it.
#include "databuilder/databuilder.h"
#include "support/testpaths.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "base/restga.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using veskdata::BuildInstallFolder;
using veskdata::ContentError;

namespace
{

// The base library's warnings are switched on for this test binary (before anything asks whether they
// are), so the tests can see that the sample data gives none.
[[maybe_unused]] const bool g_bWarningsOn = []
{
    // The last argument replaces a value inherited from the shell. The initialiser runs before
    // main, so it comes ahead of the first test; the returned bool exists just to give the lambda
    // a variable to initialise.
    setenv("VESK_WARNINGS", "1", 1);
    return true;
}();

// SetUp only builds the folder; a test that needs the game's services calls MountEarlySources
// first, and MountGlobalArchives after that when it wants the later archives too. Splitting the
// two lets a test prove which tables are available before the global archives are.
class SampleDataTest : public ::testing::Test
{
protected:
    // The scratch folder is the install folder, as the executable's folder is for the game ("HD0:").
    void SetUp() override
    {
        // The returned paths are relative to the install folder, so the tests join them to this
        // folder, to a second build or to the build tree's copy.
        m_files = BuildInstallFolder(vesktest::ContentDir(), m_dir.Path());
        // The hook captures this fixture, so it has to be cleared before the fixture goes away;
        // TearDown does that first. It is set after the build, so m_warnings starts with what the
        // test itself provokes.
        SetDebugOutputHook([this](const char* text) { m_warnings += text; });
    }

    // The sources the application registers before it loads the talk table and the rules tables, over a
    // base services object with start-up's aliases ...
    void MountEarlySources()
    {
        // 256 shifted left by 20 is 268435456 bytes, or 256 MiB. The override is in place before
        // the base object and the resource manager are created, so the tests do not depend on the
        // memory of the machine they run on.
        SetPhysicalMemoryOverride(256ull << 20);
        m_pBase = std::make_unique<CQorBase>(nullptr);
        // The global is a plain pointer to the object m_pBase owns. It is set before the resource
        // manager is constructed, and g_pResMan follows in the same way once that manager exists.
        g_pQorBase = m_pBase.get();
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        // The two localized aliases point into the scratch folder. They must be added before
        // AddDirectory uses LOCALIZEDOVERRIDE below, and before the talk table test loads through
        // LOCALIZEDROOT.
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDROOT", m_dir.Join("English").c_str());
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDOVERRIDE", m_dir.Join("English/Override").c_str());
        m_pResMan = std::make_unique<CQorResMan>();
        g_pResMan = m_pResMan.get();
        EXPECT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
        EXPECT_EQ(m_pResMan->AddDirectory("LOCALIZEDOVERRIDE:"), 1);
        EXPECT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\loadscreens", RESMAN_CAPSULE_AFTER_IMAGES), 1);
        EXPECT_EQ(m_pResMan->AddResourceImage("HD0:Data\\globalunload-a", 0, 1), 1);
        EXPECT_EQ(m_pResMan->AddResourceImage("HD0:Data\\miniglobal-a", 0, 1), 1);
        // ... which skips the global archives while "miniglobal-a" is ready.
        EXPECT_EQ(m_pResMan->GetResourceImageState("HD0:Data\\miniglobal-a"), RESMAN_IMAGE_READY);
    }
    // The global archives, registered later in start-up.
    void MountGlobalArchives()
    {
        // This uses the manager that MountEarlySources creates; without that call m_pResMan is
        // null.
        EXPECT_EQ(m_pResMan->AddKeyFile("HD0:CHITIN"), 1);
        EXPECT_EQ(m_pResMan->AddResourceImage("HD0:Data\\global-a", 0, 1), 1);
    }

    // This also serves tests that mounted nothing: resetting an empty unique_ptr does nothing. The
    // globals are cleared because they outlive the fixture and would otherwise dangle into the
    // next test.
    void TearDown() override
    {
        SetDebugOutputHook(nullptr);
        // The resource manager goes first, while both globals are still set, because it was
        // created on top of the base object. The base object is destroyed last, after its global
        // is cleared.
        m_pResMan.reset();
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        m_pBase.reset();
        SetPhysicalMemoryOverride(0);
    }

    vesktest::ScopedTempDir m_dir;
    vesktest::BoxCapture m_boxes;
    std::vector<std::string> m_files;
    // Debug output is appended here in the order it arrives. Tests compare it with "" at their
    // end, so one unexpected message fails them and shows its text.
    std::string m_warnings;
    std::unique_ptr<CQorBase> m_pBase;
    std::unique_ptr<CQorResMan> m_pResMan;
};

// The table is found through the globals, so the sources must be mounted before the call. A failed
// load is recorded without stopping the test, and the table object is returned even then, so
// callers can query it without a null check.
std::unique_ptr<C2DA> LoadTable(const char* name)
{
    auto table = std::make_unique<C2DA>(CResRef(name), 0);
    EXPECT_TRUE(table->Load2DArray()) << name;
    return table;
}

} // namespace

TEST_F(SampleDataTest, InstallFolderHoldsWhatStartUpOpens)
{
    for (const char* file : {"VeskRealm.ini", "CHITIN.key", "Data/frontend.bif", "Data/global-a.rim",
                             "Data/globalunload-a.rim", "Data/miniglobal-a.rim", "Data/loadscreens.mod",
                             "English/dialog.tlk", "English/dialogF.tlk", veskdata::kWrittenListName})
        EXPECT_TRUE(fs::is_regular_file(m_dir.Join(file))) << file;
    for (const char* folder : {"override", "Sound", "English/Fonts", "English/Movies", "English/Override"})
        EXPECT_TRUE(fs::is_directory(m_dir.Join(folder))) << folder;
    EXPECT_NE(vesktest::ReadFile(m_dir.Join("VeskRealm.ini")).find("Windowed=1"), std::string::npos);
    // The list of written files is the build system's stamp.
    std::string list;
    // A newline follows the last name too, so files a and b give "a\nb\n". The comparison is
    // exact, which also pins the order of the names.
    for (const std::string& file : m_files)
        list += file + "\n";
    EXPECT_EQ(vesktest::ReadFile(m_dir.Join(veskdata::kWrittenListName)), list);
}

TEST_F(SampleDataTest, BuildsAreRepeatableAndMatchTheBuildTreeFolder)
{
    const std::string again = m_dir.Join("again");
    // Comparing the returned lists first pins the names and their order; the loop then compares
    // contents. A file missing from the second build would already differ here.
    EXPECT_EQ(BuildInstallFolder(vesktest::ContentDir(), again), m_files);
    for (const std::string& file : m_files)
    {
        const std::string bytes = vesktest::ReadFile(m_dir.Join(file));
        EXPECT_EQ(vesktest::ReadFile(again + "/" + file), bytes) << file;
        // The game rewrites its settings file when it runs; everything else stays as the build made it.
        if (file != "VeskRealm.ini")
        {
            // This compares with the folder the build system made earlier, not with one made by
            // this test. It fails when content/ or the builder changed and that folder was not
            // made again.
            EXPECT_EQ(vesktest::ReadFile(vesktest::GameDataDir() + "/" + file), bytes)
                << file << " in the build tree is stale";
        }
    }
}

TEST_F(SampleDataTest, ArchivesServeTheTablesStartUpReadsWhenItReadsThem)
{
    // The rules tables load before the global archives are registered.
    MountEarlySources();
    const int32_t savedNoExcel = g_bNoExcel;
    g_bNoExcel = 1;
    {
        // The inner block limits the manager's lifetime: it is destroyed before the flag is put
        // back and before LoadTable reads single tables below.
        C2DAManager manager;
        EXPECT_EQ(manager.LoadTables(), 1) << "every row of the master table loads";
        // A count above 110 means that index 110, the highest one used below, exists. It is an
        // ASSERT because the lookups that follow make no sense without it.
        ASSERT_GT(manager.GetTableCount(), 110);

        const C2DA* surfaces = manager.GetTable(0);
        ASSERT_NE(surfaces, nullptr);
        // A column that is found has an index of 0 or more, so a negative result means the table
        // lacks it.
        for (const char* column : {"Walk", "Drivable", "Label", "FlareBlock"})
            EXPECT_GE(surfaces->GetColumnIndex(column), 0) << column;
        int32_t triggerRows = 0;
        for (int32_t row = 0; row < surfaces->GetRowCount(); row++)
        {
            CQorString label;
            surfaces->GetString(row, "Label", label);
            // CompareNoCase is read as a yes or no answer, nonzero for a match, unlike strcmp,
            // where zero means equal. Exactly one row may carry the label, in whatever case it is
            // written.
            triggerRows += label.CompareNoCase("Trigger") ? 1 : 0;
        }
        EXPECT_EQ(triggerRows, 1);

        ASSERT_NE(manager.GetTable(3), nullptr);
        EXPECT_GE(manager.GetTable(3)->GetColumnIndex("DefaultSoundSet"), 0);
        ASSERT_NE(manager.GetTable(7), nullptr);
        for (const char* column :
             {"Model", "RumblePattern", "RumbleCutOff", "RumbleRadius", "ShakeType", "ShakeDelay",
              "ShakeDuration", "Sound", "AmpEffect", "OrientWithGround", "LowGoreModel"})
            EXPECT_GE(manager.GetTable(7)->GetColumnIndex(column), 0) << column;
        ASSERT_NE(manager.GetTable(110), nullptr);
        EXPECT_GE(manager.GetTable(110)->GetColumnIndex("File"), 0);
        EXPECT_GE(manager.GetTable(110)->GetColumnIndex("BlendTime"), 0);
    }
    g_bNoExcel = savedNoExcel;

    // These three are loaded before MountGlobalArchives, so the early sources must supply them.
    // Moving them below that call would weaken the check.
    EXPECT_EQ(LoadTable("dyingType")->GetColumnCount(), 7);
    EXPECT_EQ(LoadTable("StringTokens")->GetColumnCount(), 7);
    EXPECT_EQ(LoadTable("diffmodify")->GetRowCount(), 5);

    MountGlobalArchives();
    // The results are dropped at once; the check is the expectation inside LoadTable, which names
    // the table that failed.
    for (const char* name :
         {"hintsgeneral", "hintstech", "loadmovie", "mggroups", "mggroupdata", "loadscreen"})
        LoadTable(name);

    // Exists reports through this variable which kind of source serves the resource. The picture
    // load_dusk must come from an encapsulated file, as loadscreens was mounted, and ui_white from
    // a resource image.
    int32_t kind = 0;
    EXPECT_TRUE(m_pResMan->Exists(CResRef("load_dusk"), RESTYPE_TGA, &kind));
    EXPECT_EQ(kind, RESMAN_KIND_ENCAPSULATED);
    EXPECT_TRUE(m_pResMan->Exists(CResRef("ui_white"), RESTYPE_TGA, &kind));
    EXPECT_EQ(kind, RESMAN_KIND_RESOURCEIMAGE);
    EXPECT_EQ(m_pResMan->GetResourceImageState("HD0:Data\\global-a"), RESMAN_IMAGE_READY);

    // A generated picture reaches the game's picture reader intact.
    CResTGA* picture = new CResTGA;
    // The picture is attached to its name before Demand loads the data. Demand is paired with
    // Release, and SetResObject with ReleaseResObject, undone in the reverse order.
    m_pResMan->SetResObject(CResRef("load_dusk"), RESTYPE_TGA, picture);
    ASSERT_NE(m_pResMan->Demand(picture), nullptr);
    int32_t width = 0, height = 0, bits = 0;
    ASSERT_TRUE(picture->GetImageInfo(&width, &height, &bits));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    EXPECT_EQ(bits, 32);
    // This points into the demanded data, so the pixels are read before Release. At 32 bits a
    // pixel takes four bytes.
    const uint8_t* pixel = picture->GetPixelData();
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{0x4A, 0x2A, 0x3A, 0xFF})) << "fill, BGRA";
    // Pixel 8 starts at byte 32, still inside the first stored row, which is 64 times 4, or 256
    // bytes long. Its colour must differ from the fill at pixel 0, which shows that the pattern
    // was drawn.
    const uint8_t* checker = pixel + 8 * 4;
    EXPECT_EQ(std::vector<int>(checker, checker + 4), (std::vector<int>{0x5A, 0x3F, 0x5C, 0xFF}));
    m_pResMan->Release(picture);
    // The test deletes the object only when ReleaseResObject returns 0; with another result it
    // leaves the object alone.
    if (m_pResMan->ReleaseResObject(picture) == 0)
        delete picture;
    EXPECT_EQ(m_boxes.AssertCount(), 0);
    EXPECT_EQ(m_warnings, "");
}

TEST_F(SampleDataTest, TalkTableFetchesStringsPerGenderAndKnowsItsTokens)
{
    // The talk table is opened through the LOCALIZEDROOT alias, which exists only after this call.
    MountEarlySources();
    CQorTlkTable talk;
    ASSERT_TRUE(talk.Load("LOCALIZEDROOT:dialog"));
    EXPECT_EQ(talk.GetTokens().size(), 7u);
    // The name is passed with its length, and "PlayerName" has 10 characters.
    EXPECT_NE(talk.FindToken("PlayerName", 10), nullptr);

    struct Case
    {
        uint8_t gender;
        int32_t strref;
        const char* text;
    };
    // An unlisted reference such as 7 still fetches successfully and gives an empty text.
    // Reference 14 differs between the genders, while 1 reads the same for both.
    for (const Case& c : {Case{0, 1, "Vesk Realm"}, Case{0, 46952, "That journey could not be loaded."},
                          Case{0, 7, ""} /* not listed: empty */, Case{0, 14, "Well met, brother."},
                          Case{1, 14, "Well met, sister."}, Case{1, 1, "Vesk Realm"} /* from its base */})
    {
        CQorTlkResult result;
        // The gender is a setting of the table that stays until changed, so it is set before each
        // fetch rather than relying on the order of the cases.
        talk.SetGender(c.gender);
        EXPECT_TRUE(talk.Fetch(c.strref, result, 0, 0)) << c.strref;
        EXPECT_STREQ(result.m_sText.CStr(), c.text) << c.strref << " for gender " << int(c.gender);
    }
    EXPECT_EQ(m_boxes.AssertCount(), 0);
    EXPECT_EQ(m_warnings, "");
}

// ---- Mistakes in the sources ----

namespace
{

// Sources go to content and results to out, both below one scratch folder. The out folder stays
// between builds within a test, which the removal check at the end of the file relies on.
class ContentTest : public ::testing::Test
{
protected:
    void Put(const std::string& relative, const std::string& text)
    {
        // Putting the same path again replaces its text, so a test can change one source and build
        // again while the others stay.
        vesktest::WriteFile(m_dir.Join("content/" + relative), text);
    }
    std::vector<std::string> Build() { return BuildInstallFolder(m_dir.Join("content"), m_dir.Join("out")); }
    // The message of the ContentError the build throws ("" when it succeeds).
    std::string BuildError()
    {
        // Only ContentError becomes a message; another exception type passes through and fails the
        // test. An accepted build gives "", in which no expected message can be found, so it fails
        // the case as well.
        try
        {
            Build();
        }
        catch (const ContentError& error)
        {
            return error.what();
        }
        return "";
    }

    vesktest::ScopedTempDir m_dir;
};

// The smallest useful table: the version line, one column A, and row 0 with the single cell 1.
const char* kSmallTable = "2DA V2.0\n\tA\n0\t1\n";

} // namespace

TEST_F(ContentTest, MistakesStopTheBuildWithTheirSource)
{
    struct Case
    {
        const char* manifest;
        const char* message;
    };
    const Case cases[] = {
        {R"({"folder": ["x"]})", "content/manifest.json: unknown key \"folder\""},
        {R"({"files": [{"source": "t/a.2da", "target": "../a.2da"}]})", "must name a place below"},
        {R"({"files": [{"source": "t/a.2da", "target": "/abs"}]})", "must be a relative path"},
        {R"({"resourceImages": [{"target": "x", "resources": []}]})", "needs at least one resource"},
        {R"({"resourceImages": [{"target": "x", "resources": ["t/a.2da", "t/*.2da"]}]})", "listed twice"},
        {R"({"resourceImages": [{"target": "x", "resources": ["t/missing.2da"]}]})", "not a file"},
        {R"({"resourceImages": [{"target": "x", "resources": ["t/*.2da"]},
                                {"target": "x", "resources": ["t/*.2da"]}]})",
         "\"x.rim\" is written twice"},
        {R"({"keyFiles": [{"target": "K", "bifs": [{"target": "d.zip", "resources": ["t/a.2da"]}]}]})",
         "must end in \".bif\""},
        {R"({"looseFolders": [{"target": "override", "resources": ["t/a.2da"]}]})",
         "content/t/b.2da: is not named by manifest.json"},
        {R"({"files": [{"source": "t/a.2da", "target": "a"}], "folders": [3]})", "a folder must be a text"},
        {R"({"talkTables": [{"source": "t/a.2da", "target": "d"}]})",
         "content/t/a.2da: not JSON: [json.exception"},
        // The plain JSON reader keeps the last of two equal keys; a merge that leaves two blocks must fail.
        {R"({"looseFolders": [], "files": [], "looseFolders": []})",
         "content/manifest.json: the key \"looseFolders\" appears twice in one object"},
        {R"({"resourceImages": [{"target": "x", "resources": ["t/*.2da"], "target": "y"}]})",
         "the key \"target\" appears twice"},
        {R"({"programFiles": [{"folder": "p", "extension": ".pso", "names": ["A"]}]})", "plain file ending"},
        {R"({"programFiles": [{"folder": "p", "extension": "pso", "names": ["a/b"]}]})",
         "may not hold a folder"},
    };
    // Both files exist for every case. Several manifests leave t/b.2da unnamed yet expect a
    // different message, so their own mistake must be reported before the check for unnamed files.
    Put("t/a.2da", kSmallTable);
    Put("t/b.2da", kSmallTable);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.manifest);
        Put("manifest.json", c.manifest);
        const std::string error = BuildError();
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(ContentTest, ResourceSourcesAreNamedAndCheckedByTheirEnding)
{
    struct Case
    {
        const char* file;
        const char* text;
        const char* message;
    };
    // Several cases sit just past a limit: "seventeen_chars_x" has 17 characters against 16, and
    // the level 256 is one above 255. The table row has one cell for two columns, and the error
    // gives its line, 3.
    const Case cases[] = {
        {"seventeen_chars_x.2da", kSmallTable, "a name of 1 to 16 characters"},
        {"noending", "x", "a name of 1 to 16 characters"},
        {"a.qqq", "x", "\"qqq\" is not a resource type"},
        {"a.gff.yaml", "x", "unknown ending \".gff.yaml\""},
        {"a.2da", "2DA V2.0\n\tA\tB\n0\t1\n", "content/a.2da:3: row \"0\" holds 1 cells"},
        {"p.tga.json", R"({"width": 0, "height": 1, "fill": "FFFFFFFF"})", "\"width\" must lie between 1"},
        {"p.tga.json", R"({"width": 1, "height": 1, "fill": "white"})", "eight hexadecimal digits"},
        {"p.tga.json", R"({"width": 1, "height": 1, "fill": "FFFFFFFF", "size": 2})", "unknown key \"size\""},
        {"s.ncs.asm", "PushConstant int 1\nJump nowhere", "content/s.ncs.asm: line 2"},
        {"s.ncs.json", "{}", "\"ncs\" is not a resource type written as GFF"},
        {"r.amp.json", R"({"red": [0, 256]})", "levels lie in 0-255"},
        {"r.amp.json", R"({"red": [0]})", "[output at black, output at white]"},
        {"r.amp.json", R"({"alpha": [0, 1]})", "unknown key \"alpha\""},
        {"l.lip.json", R"({"time": 1500, "keys": [[0.5, 1]]})", "each key holds 26 numbers"},
        {"l.lip.json", R"({"time": "long", "keys": []})", "\"time\" must be a number"},
        {"l.lip.json", R"({"time": 1, "frames": 2, "keys": []})", "unknown key \"frames\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Put(c.file, c.text);
        try
        {
            // MakeResource is called directly, so no manifest is needed and files left by earlier
            // cases do not matter. Reaching the next statement means that the bad source was
            // accepted.
            veskdata::MakeResource(m_dir.Join("content"), c.file);
            ADD_FAILURE() << "accepted";
        }
        catch (const ContentError& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }

    // A script source is stored assembled, as a compiled script.
    Put("s.ncs.asm", "; nothing to do\nReturn\n");
    const veskdata::BuiltResource script = veskdata::MakeResource(m_dir.Join("content"), "s.ncs.asm");
    EXPECT_EQ(script.type, 2010);
    // The length 15 is given because the bytes contain zeros, at which a plain C string would end:
    // 9 characters, four zeros, 0x20 and a last zero.
    EXPECT_EQ(script.data, std::string("QCS V1.0B\0\0\0\0\x20\0", 15));

    // Colour ramps: the plain layout, or the remap layout when a remap line is given.
    Put("r.amp.json", R"({"green": [0, 0], "blue": [255, 0]})");
    const veskdata::BuiltResource ramp = veskdata::MakeResource(m_dir.Join("content"), "r.amp.json");
    EXPECT_EQ(ramp.type, 3024);
    // Three tables of 256 bytes follow one another: red from 0, green from 256 and blue from 512.
    // The size is asserted before the bytes are indexed.
    ASSERT_EQ(ramp.data.size(), 768u);
    // The cast matters where char is signed: the byte 200 would otherwise read as -56. Green runs
    // from 0 to 0, so its entry 200 is 0, and blue starts at 255 for black.
    EXPECT_EQ(uint8_t(ramp.data[200]), 200) << "red left out: the identity";
    EXPECT_EQ(uint8_t(ramp.data[256 + 200]), 0);
    EXPECT_EQ(uint8_t(ramp.data[512]), 255);
    Put("r.amp.json", R"({"remap": [0, 0]})");
    // A remap line adds 256 bytes to the 768 of the plain layout.
    EXPECT_EQ(veskdata::MakeResource(m_dir.Join("content"), "r.amp.json").data.size(), 1024u);

    // A lip-sync table becomes the text form; its keys run from the first frame and the last frame follows.
    std::string keys = "[";
    // This builds one key of 26 numbers, zero except for 0.8 at index 4, so a value written in the
    // wrong place shows up in the output.
    for (int i = 0; i < 26; ++i)
        keys += std::string(i ? ", " : "") + (i == 4 ? "0.8" : "0");
    keys += "]";
    // Two equal keys starting at frame 3 occupy frames 3 and 4, and the frames line below ends in
    // 5. The first key's line then reads 3, four zeros and 0.8.
    Put("l.lip.json", "{\"time\": 1500, \"first\": 3, \"keys\": [" + keys + ", " + keys + "]}");
    const veskdata::BuiltResource lip = veskdata::MakeResource(m_dir.Join("content"), "l.lip.json");
    EXPECT_EQ(lip.type, 3004);
    EXPECT_EQ(lip.data.substr(0, 10), "time\n1500\n");
    EXPECT_NE(lip.data.find("frames\n0 3 5\n3 0 0 0 0 0.8 "), std::string::npos) << lip.data;

    // Any other file of a known type is stored as it is.
    Put("notes.txt", "plain text");
    const veskdata::BuiltResource text = veskdata::MakeResource(m_dir.Join("content"), "notes.txt");
    EXPECT_EQ(text.name, "notes");
    EXPECT_EQ(text.type, 10);
    EXPECT_EQ(text.data, "plain text");
}

TEST_F(ContentTest, TablesAreStoredPackedUnlessTheirTextsOutgrowSixteenBitOffsets)
{
    Put("small.2da", kSmallTable);
    EXPECT_EQ(veskdata::MakeResource(m_dir.Join("content"), "small.2da").data.substr(0, 8), "2DA V2.b");

    // 300 distinct texts of 255 characters: the pool passes 65535 bytes, so the text form is kept.
    std::string big = "2DA V2.0\n\tText\n";
    // The suffix runs from 100 to 399, three digits throughout, so each text has 252 + 3 = 255
    // characters and no two are equal. Together they take 76500 bytes, which sharing equal texts
    // could not reduce.
    for (int row = 0; row < 300; row++)
        big += std::to_string(row) + "\t" + std::string(252, 'a') + std::to_string(100 + row) + "\n";
    Put("big.2da", big);
    const std::string data = veskdata::MakeResource(m_dir.Join("content"), "big.2da").data;
    EXPECT_EQ(data.substr(0, 8), "2DA V2.0");
}

TEST_F(ContentTest, TalkTableEntriesAreCheckedAndFilesNoLongerMadeAreRemoved)
{
    Put("t/a.2da", kSmallTable);
    Put("t/dialog.json", R"({"strings": [{"strref": 2, "text": "two"}, {"strref": 2, "text": "again"}]})");
    Put("manifest.json", R"({"looseFolders": [{"target": "override", "resources": ["t/a.2da"]}],
                             "talkTables": [{"source": "t/dialog.json", "target": "dialog"}]})");
    // The first entry is not quietly replaced by the second: within one file a repeated reference
    // is an error, while the same reference in a file and its base is allowed, as shown below.
    EXPECT_NE(BuildError().find("content/t/dialog.json: the reference 2 is listed twice"), std::string::npos);

    // A base that names itself, through another file, never ends.
    Put("t/dialog.json", R"({"base": "t/other.json"})");
    Put("t/other.json", R"({"base": "t/dialog.json"})");
    EXPECT_NE(BuildError().find("too long (or loops)"), std::string::npos);

    // The voice 149101 is 0x2466D, which needs more than 16 bits, so a field cut short or written
    // in the wrong byte order is noticed. The voice 9 must disappear together with the text it
    // belongs to.
    Put("t/other.json", R"({"strings": [{"strref": 0, "text": "zero", "voice": 149101},
                                          {"strref": 2, "text": "replaced", "voice": 9}]})");
    Put("t/dialog.json", R"({"base": "t/other.json", "strings": [{"strref": 2, "text": "two"}]})");
    // The manifest does not name t/other.json, yet the build succeeds, so being used as a base
    // counts as being named.
    EXPECT_EQ(Build(), (std::vector<std::string>{"dialog.tlk", "override/a.2da"}));
    // Entry 0 from the base, entry 1 empty, entry 2 the file's own text over the base's; a voice number
    // goes with its text, so the entry that replaces the base's keeps none.
    const std::string tlk = vesktest::ReadFile(m_dir.Join("out/dialog.tlk"));
    // A 32-byte header, three entries of 10 bytes and the texts "zero" and "two" make 69 bytes.
    // Entry 1 adds no text, so the texts start at 62 and follow each other without a separator.
    EXPECT_EQ(tlk.size(), 32u + 3 * 10 + 4 + 3);
    EXPECT_EQ(tlk.substr(32 + 3 * 10), "zerotwo");
    // Reads the first four bytes of an entry as a little-endian number, starting from the highest
    // byte. For entry 0 the bytes 6D 46 02 00 give 149101. The entry index is not checked, so it
    // must stay below 3.
    auto voiceOf = [&tlk](size_t entry)
    {
        uint32_t value = 0;
        for (int b = 3; b >= 0; --b)
            value = value << 8 | uint8_t(tlk[32 + entry * 10 + size_t(b)]);
        return value;
    };
    EXPECT_EQ(voiceOf(0), 149101u);
    EXPECT_EQ(voiceOf(1), 0u);
    EXPECT_EQ(voiceOf(2), 0u);

    // The table moves from the override folder to a plain file, so its source is still named. The
    // second build into the same out folder must delete the old copy but keep the folder that held
    // it.
    Put("manifest.json", R"({"talkTables": [{"source": "t/dialog.json", "target": "dialog"}],
                             "files": [{"source": "t/a.2da", "target": "kept.2da"}]})");
    EXPECT_EQ(Build(), (std::vector<std::string>{"dialog.tlk", "kept.2da"}));
    EXPECT_FALSE(fs::exists(m_dir.Join("out/override/a.2da")));
    EXPECT_TRUE(fs::is_directory(m_dir.Join("out/override")));
}
