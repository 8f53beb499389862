// Key tables and archives: slot counts, the hash, building from each source kind, and archives whose
// fields are corrupt or cut short (only the bad entries are lost, nothing is read past the file).
#include "qorres_fixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

using namespace restest;
using vesktest::Bytes;

TEST(KeyTableMath, SlotCounts)
{
    // The expected counts fit 1.5 times the keys up to 256 and 1.1 times above, rounded down and
    // then made odd, with 0 keys giving 0 slots. For 10 keys that is 15. For 256 it is 384, made
    // 385. For 257 it is 282, made 283, so the table shrinks when the factor changes. The pair 256
    // and 257 pins that border.
    const struct
    {
        uint32_t keys;
        uint32_t slots;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {10, 15}, {256, 385}, {257, 283}, {1000, 1101}};
    for (const auto& c : cases)
        EXPECT_EQ(CQorKeyTable::SlotCountFor(c.keys), c.slots) << c.keys << " keys";
}

TEST(KeyTableMath, HashOfNameAndType)
{
    // The exact number is pinned, so any change to how the name or type is mixed in shows up here,
    // even one that would leave lookups working.
    EXPECT_EQ(CQorKeyTable::HashKey(CResRef("AB"), 2017), 97859410u);
    // 97859410 is 7 * 13979915 + 5. Seven is also the slot count that four listed files get in
    // FolderListingRules.
    EXPECT_EQ(CQorKeyTable::HashKey(CResRef("AB"), 2017) % 7, 5u);
    // Only the type's low byte takes part.
    EXPECT_EQ(CQorKeyTable::HashKey(CResRef("AB"), 2017), CQorKeyTable::HashKey(CResRef("AB"), 2017 + 256));
}

namespace
{

// Squeezes the state of several resources into one string, so that each row of the corruption
// tables further down can state its whole outcome as a single expected text.
class KeyTableTest : public ResManTest
{
protected:
    // For each name: "-" when no table holds it, else the text a demand reads ("<null>" when it fails).
    std::string Probe(std::initializer_list<const char*> names, uint16_t type)
    {
        std::string out;
        for (const char* name : names)
        {
            if (!out.empty())
                out += ",";
            // Exists is asked before the read to keep two outcomes apart: a key that was dropped
            // while the table was built gives "-", while a key that was kept but whose archive
            // cannot deliver gives "<null>".
            out += m_pResMan->Exists(CResRef(name), type) ? Read(name, type) : std::string("-");
        }
        return out;
    }
};

} // namespace

TEST_F(KeyTableTest, KeyFileWithTwoArchives)
{
    // Two BIFs with differing path case and backslashes are used, so finding them also covers the
    // path handling. The ids follow the order of the lists: alpha and beta are entries 0 and 1 of
    // BIF 0, gamma is entry 0 of BIF 1.
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin",
                              {{"data\\one.bif", {{"alpha", k2da, "AAA"}, {"beta", kTxt, "BBBB"}}},
                               {"Data\\Two.bif", {{"gamma", kGff, "GG"}}}});
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);

    int32_t kind = 0;
    // The key was written as "alpha", so this lookup shows that case does not matter. The type
    // does: the same name with kTxt is not found.
    EXPECT_TRUE(m_pResMan->Exists(CResRef("ALPHA"), k2da, &kind));
    EXPECT_EQ(kind, RESMAN_KIND_KEYFILE);
    EXPECT_FALSE(m_pResMan->Exists(CResRef("alpha"), kTxt));
    EXPECT_EQ(Read("alpha", k2da), "AAA");
    EXPECT_EQ(Read("beta", kTxt), "BBBB");
    EXPECT_EQ(Read("gamma", kGff), "GG");

    CQorKeyTable* table = m_pResMan->FindKeyTable("HD0:chitin", RESMAN_KIND_KEYFILE);
    ASSERT_NE(table, nullptr);
    // 3 keys give 4.5, rounded down to 4 and made odd, so 5 slots.
    EXPECT_EQ(table->m_nSlots, 5u); // 3 keys
    // In a key file's id the BIF index sits from bit 20 upward and the entry index below it. Gamma
    // is entry 0 of BIF 1, which leaves just 1 << 20.
    EXPECT_EQ(table->FindKey(CResRef("gamma"), kGff)->m_nResID, 1u << 20);
    // Each BIF stays open on the reference its table holds.
    EXPECT_EQ(table->GetArchive(0)->GetRefCount(), 1);
    EXPECT_TRUE(table->GetArchive(1)->IsOpen());
}

TEST_F(KeyTableTest, DuplicateKeyKeepsTheFirst)
{
    Put("data/one.bif", vesktest::BuildBif({{kTxt, "first"}, {kTxt, "second"}}));
    // Both keys have the same name and type but point at different entries, ids 0 and 1, so the
    // text that is read tells which of them survived.
    Put("chitin.key", vesktest::BuildKeyFile({"data\\one.bif"}, {{"twice", kTxt, 0}, {"twice", kTxt, 1}}));
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    // The second key is dropped rather than stored beside the first, hence a count of 1 and not 2.
    EXPECT_EQ(m_pResMan->FindKeyTable("HD0:chitin", RESMAN_KIND_KEYFILE)->GetKeyCount(), 1u);
    EXPECT_EQ(Read("twice", kTxt), "first");
}

TEST_F(KeyTableTest, KeyFileFailures)
{
    // No file, a wrong signature, both counts 0, and a BIF path without extension all refuse the key file.
    EXPECT_EQ(m_pResMan->AddKeyFile("HD0:missing"), 0);

    Bytes wrong = vesktest::BuildKeyFile({"data\\one.bif"}, {{"a", kTxt, 0}});
    // One changed byte in an otherwise loadable key file is enough, so the signature alone causes
    // the refusal.
    wrong[0] = 'X';
    Put("wrong.key", wrong);
    EXPECT_EQ(m_pResMan->AddKeyFile("HD0:wrong"), 0);

    Put("empty.key", vesktest::BuildKeyFile({}, {}));
    EXPECT_EQ(m_pResMan->AddKeyFile("HD0:empty"), 0);

    Put("noext.key", vesktest::BuildKeyFile({"data\\one"}, {{"a", kTxt, 0}}));
    EXPECT_EQ(m_pResMan->AddKeyFile("HD0:noext"), 0);
    // A refused key file must not stay registered as an empty or half-built table.
    EXPECT_EQ(m_pResMan->FindKeyTable("HD0:noext", RESMAN_KIND_KEYFILE), nullptr);
    // Refusals are reported through the return value alone. None of the cases above may raise an
    // assertion box.
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(KeyTableTest, AKeyFileWithArchivesButNoKeysRegisteredAgainKeepsOneOpenArchive)
{
    // Each open archive holds one descriptor of this process.
    auto openDescriptors = []
    {
        // The directory iterator holds a descriptor of its own while it runs, and that one is
        // counted too. It adds the same amount to every call, so only differences between two
        // counts have a meaning.
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            count++;
        return count;
    };
    Put("data/one.bif", vesktest::BuildBif({{kTxt, "unlisted"}}));
    // There is one BIF but no key. Unlike the file with both counts 0 in KeyFileFailures, this one
    // is accepted, so a table without keys can still own an open archive.
    Put("chitin.key", vesktest::BuildKeyFile({"data\\one.bif"}, {}));
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    // Taken after the first registration, so the BIF's descriptor is already included. A second
    // copy left open by the next call would raise the count.
    const size_t open = openDescriptors();

    // Start-up registers the global archives from two places.
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    EXPECT_EQ(openDescriptors(), open);
    CQorKeyTable* table = m_pResMan->FindKeyTable("HD0:chitin", RESMAN_KIND_KEYFILE);
    ASSERT_NE(table, nullptr);
    // The second registration must not append the same BIF to the table again, which would show as
    // 2 archives here.
    EXPECT_EQ(table->m_nArchives, 1u);
    EXPECT_TRUE(table->GetArchive(0)->IsOpen());
}

TEST_F(KeyTableTest, FolderListingRules)
{
    // Of these four files only the two named m01aa become keys: "readme.xyz" and the nameless
    // ".mdl" are listed but yield none.
    Put("override/readme.xyz", "r");
    Put("override/.mdl", "e");
    Put("override/M01AA.mdl", "model");
    Put("override/m01aa.mdx", "extra");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);

    CQorKeyTable* table = m_pResMan->FindKeyTable("OVERRIDE:", RESMAN_KIND_DIRECTORY);
    ASSERT_NE(table, nullptr);
    // The slots are sized from the listing, before unusable files drop out: 4 files give 6, made
    // odd to 7. The 2 keys that remain would have given only 3.
    EXPECT_EQ(table->m_nSlots, 7u); // four files listed
    EXPECT_EQ(table->GetKeyCount(), 2u);
    ASSERT_NE(table->FindKey(CResRef("M01AA"), kMdl), nullptr);
    ASSERT_NE(table->FindKey(CResRef("M01AA"), kMdx), nullptr);
    // The two top bits mark an id that belongs to a folder. The same value placed in a key file is
    // rejected in CorruptKeyFilesAndBifs, because there those bits must be clear.
    EXPECT_EQ(table->FindKey(CResRef("M01AA"), kMdl)->m_nResID, 0xC0000000u);
    EXPECT_EQ(Read("m01aa", kMdl), "model");
    EXPECT_EQ(Read("m01aa", kMdx), "extra");
}

TEST_F(KeyTableTest, CapsuleIdsNameTheirResourceListEntry)
{
    // Added first so that the capsule under test gets table id 1. With id 0 the table fields of
    // its resource ids would be zero and the check on the id below would prove little.
    Put("Data/first.mod", vesktest::BuildCapsule({{"one", kTxt, "1"}}));
    // Key i stores id 5 - i, so the key list and the resource list run in opposite orders.
    std::vector<vesktest::CapsuleResource> resources;
    for (int i = 0; i < 6; i++)
        resources.push_back({"r" + std::to_string(i), kTxt, "data" + std::to_string(i), 5 - i});
    Put("Data/second.mod", vesktest::BuildCapsule(resources));
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\first", 2), 1);
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\second", 2), 1);

    CQorKeyTable* table = m_pResMan->FindKeyTable("HD0:Data\\second", RESMAN_KIND_ENCAPSULATED);
    ASSERT_NE(table, nullptr);
    const uint32_t t = table->GetTableId();
    EXPECT_EQ(t, 1u);
    // With t = 1 this is 0x80104005: the top bit for a capsule, the table id at bit 20 and again
    // at bit 14, and in the low bits the resource list index 5 that the key r0 stores.
    EXPECT_EQ(table->FindKey(CResRef("r0"), kTxt)->m_nResID, 0x80000000u | t << 20 | t << 14 | 5u);
    EXPECT_EQ(Read("r0", kTxt), "data0");
    EXPECT_EQ(Read("r5", kTxt), "data5");
}

TEST_F(KeyTableTest, ACapsuleAddedAgainIsReadAgainOnlyWhenItHasChanged)
{
    namespace fs = std::filesystem;
    const std::string path = m_dir.Join("Data/area.mod");
    // Writes the capsule with one text resource and dates it `age` back.
    const auto write = [&](const char* text, std::chrono::seconds age) {
        Put("Data/area.mod", vesktest::BuildCapsule({{"note", kTxt, text}}));
        // Setting the write time back does not set the change time back: the file system stamps
        // that with the present moment, which is why the test waits after the first write.
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    };
    const auto add = [&] {
        // A fatal ASSERT needs a function that returns void, so this lambda checks with EXPECT and
        // returns null when the table is missing. The caller then stops on the null.
        EXPECT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\area", 2), 1);
        CQorKeyTable* table = m_pResMan->FindKeyTable("HD0:Data\\area", RESMAN_KIND_ENCAPSULATED);
        return table ? table->GetArchive(0) : nullptr;
    };

    write("a", std::chrono::hours(1));
    // Its change time is now: only a change time well past tells every later change.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    // The archive object's address serves as its identity: the same pointer after another add
    // means the open archive was kept, a different one means the file was opened anew.
    CQorArchive* first = add();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(add(), first) << "an unchanged capsule keeps its open archive";
    EXPECT_EQ(Read("note", kTxt), "a");

    // Same size, same folder entry: the write time alone tells the change.
    write("b", std::chrono::minutes(30));
    CQorArchive* second = add();
    EXPECT_NE(second, first);
    EXPECT_EQ(Read("note", kTxt), "b");

    // A capsule written a moment ago could change again within its time stamp's granularity: it is
    // read again every time until it has settled.
    write("c", std::chrono::seconds(0));
    CQorArchive* fresh = add();
    EXPECT_NE(fresh, second);
    EXPECT_NE(add(), fresh);
    EXPECT_EQ(Read("note", kTxt), "c");
}

TEST_F(KeyTableTest, CapsuleFailures)
{
    Put("Data/empty.mod", vesktest::BuildCapsule({}));
    EXPECT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\empty", 1), 0);
    Bytes version = vesktest::BuildCapsule({{"a", kTxt, "x"}});
    // Only the last of the first eight bytes changes, so a capsule that differs in nothing but its
    // version is refused.
    version[7] = '1';
    Put("Data/version.mod", version);
    EXPECT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\version", 1), 0);
    EXPECT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\missing", 1), 0);
}

TEST_F(KeyTableTest, ImageWithoutResourcesIsRefused)
{
    Put("Data/none.rim", vesktest::BuildResourceImage({}));
    EXPECT_EQ(m_pResMan->AddResourceImage("HD0:Data\\none", 0, 0), 0);
    // The refused image leaves no state behind under its name.
    EXPECT_EQ(m_pResMan->GetResourceImageState("HD0:Data\\none"), RESMAN_IMAGE_NONE);
    EXPECT_EQ(m_pResMan->AddResourceImage("HD0:Data\\absent", 0, 0), 0);
}

// ---- Corrupt and truncated archives ----------------------------------------------------------------

namespace
{

// One row of the corruption table. The callback may damage the key file, the first BIF or both,
// and finds the fields through the layouts that the builders filled in. The second BIF is not
// passed, so it stays intact in every row.
struct KeyCase
{
    const char* what;
    std::function<void(Bytes& key, const vesktest::KeyLayout&, Bytes& bif, const vesktest::BifLayout&)>
        corrupt;
    int added;
    const char* probe; // alpha, beta, gamma
};

} // namespace

TEST_F(KeyTableTest, CorruptKeyFilesAndBifs)
{
    // The rows show three grades of damage. A bad key, BIF name or BIF entry drops just the keys
    // that depend on it ("-"). A BIF whose own table cannot be trusted keeps its keys, but reading
    // them fails ("<null>"). A key file whose header or key table does not fit is refused as a
    // whole, and then nothing is registered.
    const KeyCase cases[] = {
        {"intact", [](Bytes&, const vesktest::KeyLayout&, Bytes&, const vesktest::BifLayout&) {}, 1,
         "A,BB,C"},
        {"bif name offset past the block",
         [](Bytes& key, const vesktest::KeyLayout& k, Bytes&, const vesktest::BifLayout&)
         { CByteWriter(key).PatchU32(k.BifNameOffsetField(0), 0xFFFFFF00u); },
         1, "-,-,C"},
        {"bif name without terminator",
         [](Bytes& key, const vesktest::KeyLayout& k, Bytes&, const vesktest::BifLayout&)
         {
             // Moves the second BIF's name to the last byte before the key table and overwrites
             // that byte with a letter. The name then reaches the end of its block without a zero,
             // and must not be continued into the key table. Gamma, the only key of that BIF, is
             // lost.
             CByteWriter(key).PatchU32(k.BifNameOffsetField(1), k.keyTableOffset - 1);
             key[k.keyTableOffset - 1] = 'x';
         },
         1, "A,BB,-"},
        {"key names a bif that does not exist",
         [](Bytes& key, const vesktest::KeyLayout& k, Bytes&, const vesktest::BifLayout&)
         { CByteWriter(key).PatchU32(k.KeyIdField(1), 7u << 20 | 1u); },
         1, "A,-,C"},
        {"key id with source bits set",
         [](Bytes& key, const vesktest::KeyLayout& k, Bytes&, const vesktest::BifLayout&)
         { CByteWriter(key).PatchU32(k.KeyIdField(0), 0xC0000000u); },
         1, "-,BB,C"},
        {"key names an entry past the bif table",
         [](Bytes& key, const vesktest::KeyLayout& k, Bytes&, const vesktest::BifLayout&)
         { CByteWriter(key).PatchU32(k.KeyIdField(1), 9u); },
         1, "A,-,C"},
        {"bif entry runs past the file",
         [](Bytes&, const vesktest::KeyLayout&, Bytes& bif, const vesktest::BifLayout& b)
         { CByteWriter(bif).PatchU32(b.EntrySizeField(0), 0xFFFFFFF0u); },
         1, "-,BB,C"},
        {"bif entry offset past the file",
         [](Bytes&, const vesktest::KeyLayout&, Bytes& bif, const vesktest::BifLayout& b)
         { CByteWriter(bif).PatchU32(b.EntryOffsetField(1), 0x7FFFFFFFu); },
         1, "A,-,C"},
        {"bif count beyond the file refuses the bif",
         [](Bytes&, const vesktest::KeyLayout&, Bytes& bif, const vesktest::BifLayout&)
         { CByteWriter(bif).PatchU32(vesktest::BifLayout::kHeaderCount, 0x10000000u); },
         1, "<null>,<null>,C"},
        {"bif cut inside its data",
         [](Bytes&, const vesktest::KeyLayout&, Bytes& bif, const vesktest::BifLayout&)
         { bif.resize(bif.size() - 1); },
         1, "A,-,C"},
        {"key count beyond the file",
         [](Bytes& key, const vesktest::KeyLayout&, Bytes&, const vesktest::BifLayout&)
         { CByteWriter(key).PatchU32(vesktest::KeyLayout::kHeaderKeyCount, 0x08000000u); },
         0, "-,-,-"},
        {"key table offset before the file table",
         [](Bytes& key, const vesktest::KeyLayout&, Bytes&, const vesktest::BifLayout&)
         { CByteWriter(key).PatchU32(vesktest::KeyLayout::kHeaderKeyTable, 4); },
         0, "-,-,-"},
        {"key file cut inside its key table",
         [](Bytes& key, const vesktest::KeyLayout&, Bytes&, const vesktest::BifLayout&)
         { key.resize(key.size() - 5); },
         0, "-,-,-"},
        {"key file cut inside its header",
         [](Bytes& key, const vesktest::KeyLayout&, Bytes&, const vesktest::BifLayout&) { key.resize(20); },
         0, "-,-,-"},
    };
    for (const KeyCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        vesktest::BifLayout bifLayout;
        Bytes one = vesktest::BuildBif({{kTxt, "A"}, {kTxt, "BB"}}, &bifLayout);
        Bytes two = vesktest::BuildBif({{kTxt, "C"}});
        vesktest::KeyLayout keyLayout;
        // The ids combine BIF and entry: 0 and 1 are the two entries of one.bif, 1 << 20 is entry
        // 0 of two.bif. Damage to the first BIF can therefore cost alpha and beta but never gamma.
        Bytes key = vesktest::BuildKeyFile({"data\\one.bif", "data\\two.bif"},
                                           {{"alpha", kTxt, 0}, {"beta", kTxt, 1}, {"gamma", kTxt, 1u << 20}},
                                           &keyLayout);
        // Runs after both files are built, since the callback needs the finished layouts, and
        // before they are written. Every round starts from fresh bytes, so no damage carries over
        // to the next row.
        c.corrupt(key, keyLayout, one, bifLayout);
        Put("data/one.bif", one);
        Put("data/two.bif", two);
        Put("chitin.key", key);
        EXPECT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), c.added);
        // Also probed after a refusal, where three "-" show that no key of the refused file was
        // left behind.
        EXPECT_EQ(Probe({"alpha", "beta", "gamma"}, kTxt), c.probe);
        // All rows use the same file name, so an accepted table has to go before the next round
        // registers a new one. After a refusal there is none to remove.
        if (c.added)
            m_pResMan->RemoveKeyTable("HD0:chitin", RESMAN_KIND_KEYFILE);
    }
}

namespace
{

// As KeyCase, but a capsule holds its keys and data in one file, so the callback gets a single
// buffer and its layout.
struct CapsuleCase
{
    const char* what;
    std::function<void(Bytes&, const vesktest::CapsuleLayout&)> corrupt;
    int added;
    const char* probe; // one, two, three
};

// Differs from CapsuleCase only in the layout type, which knows the fields of a resource image.
struct ImageCase
{
    const char* what;
    std::function<void(Bytes&, const vesktest::ImageLayout&)> corrupt;
    int added;
    const char* probe;
};

} // namespace

TEST_F(KeyTableTest, CorruptCapsules)
{
    using L = vesktest::CapsuleLayout;
    // With three resources the valid ids are 0 to 2, so an id of 3 is the first one out of range
    // and costs its key alone. An offset equal to the file size is likewise the first position
    // with no byte left to read. Where the header or list as a whole is unusable, the result is
    // either a refusal or keys that all read as "<null>".
    const CapsuleCase cases[] = {
        {"intact", [](Bytes&, const L&) {}, 1, "1,22,333"},
        {"key id past the count", [](Bytes& b, const L& l) { CByteWriter(b).PatchU32(l.KeyIdField(1), 3); },
         1, "1,-,333"},
        {"list entry past the file",
         [](Bytes& b, const L& l) { CByteWriter(b).PatchU32(l.ListOffsetField(2), uint32_t(b.size())); }, 1,
         "1,22,-"},
        {"list entry size past the file",
         [](Bytes& b, const L& l) { CByteWriter(b).PatchU32(l.ListSizeField(0), 0xFFFFFFFFu); }, 1,
         "-,22,333"},
        {"resource count beyond the file",
         [](Bytes& b, const L&) { CByteWriter(b).PatchU32(L::kHeaderResourceCount, 0x01000000u); }, 0,
         "-,-,-"},
        // The keys still fit but the resource list does not: the capsule keeps its keys, none can be read.
        {"cut inside the resource list", [](Bytes& b, const L& l) { b.resize(l.resourceListOffset + 4); }, 1,
         "<null>,<null>,<null>"},
        {"localized strings past the file",
         [](Bytes& b, const L&) { CByteWriter(b).PatchU32(12, 0x7FFFFFFFu); }, 1, "<null>,<null>,<null>"},
        {"cut inside the header", [](Bytes& b, const L&) { b.resize(100); }, 0, "-,-,-"},
    };
    for (const CapsuleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        vesktest::CapsuleLayout layout;
        // The three texts differ in length and content, so a read that picks a neighbouring entry
        // or a wrong size cannot pass for the right one.
        Bytes bytes = vesktest::BuildCapsule(
            {{"one", kTxt, "1"}, {"two", kTxt, "22"}, {"three", kTxt, "333"}}, &layout);
        c.corrupt(bytes, layout);
        Put("Data/cap.mod", bytes);
        EXPECT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\cap", 1), c.added);
        EXPECT_EQ(Probe({"one", "two", "three"}, kTxt), c.probe);
        if (c.added)
            m_pResMan->RemoveKeyTable("HD0:Data\\cap", RESMAN_KIND_ENCAPSULATED);
    }
}

TEST_F(KeyTableTest, CorruptResourceImages)
{
    using L = vesktest::ImageLayout;
    // No row expects "<null>": entries are checked while the image's table is built, so a bad
    // entry has no key at all, and a bad count, table offset or header refuses the image.
    const ImageCase cases[] = {
        {"intact", [](Bytes&, const L&) {}, 1, "1,22,333"},
        {"entry offset past the image",
         [](Bytes& b, const L& l) { CByteWriter(b).PatchU32(l.EntryOffsetField(0), uint32_t(b.size())); }, 1,
         "-,22,333"},
        {"entry size past the image",
         [](Bytes& b, const L& l) { CByteWriter(b).PatchU32(l.EntrySizeField(2), 0xFFFFFFFFu); }, 1,
         "1,22,-"},
        {"entry id past the count",
         [](Bytes& b, const L& l) { CByteWriter(b).PatchU32(l.EntryIdField(1), 0x3FFF); }, 1, "1,-,333"},
        {"count beyond the image",
         [](Bytes& b, const L&) { CByteWriter(b).PatchU32(L::kHeaderCount, 0x08000000u); }, 0, "-,-,-"},
        {"table offset past the image",
         [](Bytes& b, const L&) { CByteWriter(b).PatchU32(L::kHeaderTable, 0xFFFFFFF0u); }, 0, "-,-,-"},
        {"cut inside the header", [](Bytes& b, const L&) { b.resize(14); }, 0, "-,-,-"},
    };
    for (const ImageCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        vesktest::ImageLayout layout;
        Bytes bytes = vesktest::BuildResourceImage(
            {{"one", kTxt, "1"}, {"two", kTxt, "22"}, {"three", kTxt, "333"}}, &layout);
        c.corrupt(bytes, layout);
        Put("Data/img.rim", bytes);
        EXPECT_EQ(m_pResMan->AddResourceImage("HD0:Data\\img", 0, 0), c.added);
        EXPECT_EQ(Probe({"one", "two", "three"}, kTxt), c.probe);
        if (c.added)
        {
            // One add is matched by one release, and the 0 shows that no reference is left.
            // Without it the next row would meet the image of this one under the same name.
            EXPECT_EQ(m_pResMan->ReleaseResourceImage("HD0:Data\\img"), 0);
        }
    }
}

TEST_F(KeyTableTest, ArchiveSizesAreBoundedByTheirTable)
{
    // With a single resource, index 0 is the only valid one and index 1 is already the first past
    // the end.
    Put("Data/img.rim", vesktest::BuildResourceImage({{"one", kTxt, "1"}}));
    CQorResourceImageFile image("HD0:Data\\img");
    // The steps depend on each other: the handle must be open before ParseTable can read the
    // entries, and the bounds that the checks below rely on come from that table.
    ASSERT_EQ(image.OpenFileHandle(), 1);
    std::vector<CQorImageKey> keys;
    ASSERT_EQ(image.ParseTable(keys), 1);
    EXPECT_EQ(image.GetResourceSize(0), 1u);
    EXPECT_EQ(image.GetResourceSize(1), 0u);
    // 0x3FFF is the largest value that fits in the 14 bits below the table fields of a resource
    // id.
    EXPECT_EQ(image.GetResourceSize(0x3FFF), 0u);
    EXPECT_EQ(image.GetResourceData(7), nullptr);
    char buffer[4] = {};
    EXPECT_EQ(image.ReadResource(3, buffer, sizeof(buffer)), 0u);
    EXPECT_EQ(image.OpenFile(), 0); // images are not opened this way

    Put("data/one.bif", vesktest::BuildBif({{kTxt, "abc"}}));
    CQorResFile bif("HD0:data\\one");
    ASSERT_EQ(bif.OpenFile(), 1);
    // Opening a file that is already open succeeds without taking another reference, so the count
    // in the next line stays at 1.
    EXPECT_EQ(bif.OpenFile(), 1);
    EXPECT_EQ(bif.GetRefCount(), 1);
    EXPECT_EQ(bif.GetResourceSize(1), 0u);
    EXPECT_EQ(bif.ReadResource(0, buffer, 2), 2u); // min(size, resource size)
    // The length is given because just two of the three bytes of "abc" were asked for, and a read
    // of raw data is not expected to end them with a zero.
    EXPECT_EQ(std::string(buffer, 2), "ab");
    EXPECT_EQ(bif.ReadResource(1, buffer, 2), 0u);
    // The entry is valid here, so it is the null buffer alone that makes the read return 0.
    EXPECT_EQ(bif.ReadResource(0, nullptr, 2), 0u);
}
