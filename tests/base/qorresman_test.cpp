// The resource manager: budget, lookup order, demand/release caching, FreeChunk, holders, requests and
// raw reads.
#include "qorres_fixture.h"

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace restest;
using vesktest::Bytes;

// The budget is half of the physical memory, rounded down, and a machine of 32 MB is the point
// where that half equals the 16 MB floor.
TEST(ResManBudget, HalfOfPhysicalMemoryWithA16MbFloor)
{
    // 0x2000001 / 2 drops the odd byte and still gives 0x1000000, while 0x2000002 / 2 gives
    // 0x1000001, the first budget above the floor. In the last row the reported 0xFFFFFFFF halves
    // to 0x7FFFFFFF, the largest value that still fits the signed count of available memory.
    const struct
    {
        uint64_t physical;
        uint32_t budget;
    } cases[] = {
        {32ull << 20, 0x1000000u}, {0x2000001ull, 0x1000000u}, {0x2000002ull, 0x1000001u},
        {64ull << 20, 0x2000000u}, {16ull << 30, 0x7FFFFFFFu}, // the platform reports at most 0xFFFFFFFF
                                                               // bytes
    };
    for (const auto& c : cases)
    {
        // The override has to be in place before the manager is built, so that the budget it
        // reports belongs to this row.
        SetPhysicalMemoryOverride(c.physical);
        CQorResMan resMan;
        EXPECT_EQ(resMan.GetTotalMemory(), c.budget) << c.physical;
        EXPECT_EQ(resMan.GetAvailableMemory(), int32_t(c.budget));
    }
    // A plain TEST has no fixture TearDown, so the override is cleared by hand; otherwise it would
    // carry over into later tests of the same process.
    SetPhysicalMemoryOverride(0);
}

// ---- Lookup order ----------------------------------------------------------------------------------

TEST_F(ResManTest, LookupOrderAcrossSourceKinds)
{
    // The names are spread so that a row below settles one question: "ovkey" sets a folder against
    // the key file, "c2img" an image against a class 2 capsule, "c1img" an image against a class 1
    // capsule. "c2key" and "onlykey" sit in one source and show that it is searched at all.
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin",
                              {{"data\\base.bif", {{"ovkey", kTxt, "key"}, {"onlykey", kTxt, "key"}}}});
    Put("override/ovkey.txt", "folder");
    Put("Data/late.mod", vesktest::BuildCapsule({{"c2img", kTxt, "capsule2"}, {"c2key", kTxt, "capsule2"}}));
    Put("Data/early.mod", vesktest::BuildCapsule({{"c1img", kTxt, "capsule1"}}));
    Put("Data/other.mod", vesktest::BuildCapsule({{"never", kTxt, "capsule3"}}));
    Put("Data/img.rim", vesktest::BuildResourceImage({{"c2img", kTxt, "image"}, {"c1img", kTxt, "image"}}));
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\late", 2), 1);
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\early", 1), 1);
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\other", 3), 1);
    // The image is added last and still loses "c1img" to the class 1 capsule, so between these
    // kinds the order of adding does not decide.
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\img", 0, 0), 1);

    const struct
    {
        const char* name;
        const char* text;
        int32_t kind;
    } cases[] = {
        {"ovkey", "folder", RESMAN_KIND_DIRECTORY},      {"c2img", "image", RESMAN_KIND_RESOURCEIMAGE},
        {"c1img", "capsule1", RESMAN_KIND_ENCAPSULATED}, {"c2key", "capsule2", RESMAN_KIND_ENCAPSULATED},
        {"onlykey", "key", RESMAN_KIND_KEYFILE},
    };
    for (const auto& c : cases)
    {
        // Exists reports the kind without attaching anything, while Read attaches a CRes and
        // demands it. Checking both shows that the search and the load settle on the same entry.
        int32_t kind = 0;
        EXPECT_TRUE(m_pResMan->Exists(CResRef(c.name), kTxt, &kind)) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(Read(c.name, kTxt), c.text) << c.name;
    }
    // A capsule of any other class value is never searched.
    EXPECT_FALSE(m_pResMan->Exists(CResRef("never"), kTxt));
}

// Answers of earlier searches are remembered; every change of the tables must show in the next search.
TEST_F(ResManTest, SearchesFollowEveryChangeOfTheTables)
{
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", {{"k", kTxt, "key"}}}});
    Put("override/k.txt", "folder");
    Put("Data/caps.mod", vesktest::BuildCapsule({{"k", kTxt, "capsule"}, {"late", kTxt, "capsule"}}));
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    // Each step is followed by the answers for "k" and for "late" (kind 0 when absent), both asked twice.
    const auto answers = [&]()
    {
        // For a name the string holds the kind twice, then the text or "-", then a space. "11key
        // 00- " therefore means that "k" came from the key file (kind 1) in both searches and that
        // "late" was absent in both.
        std::string out;
        for (const char* name : {"k", "late"})
        {
            // The second question can be answered from what the first one left behind. Misses
            // matter as much as hits here: a remembered "absent" for "late" has to give way once a
            // table holds it.
            for (int twice = 0; twice < 2; twice++)
            {
                int32_t kind = 0;
                const bool found = m_pResMan->Exists(CResRef(name), kTxt, &kind);
                out += std::to_string(found ? kind : 0);
            }
            out += m_pResMan->Exists(CResRef(name), kTxt) ? Read(name, kTxt) : std::string("-");
            out += " ";
        }
        return out;
    };
    EXPECT_EQ(answers(), "11key 00- ");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(answers(), "22folder 00- ");
    // A file added to the folder shows once the folder is added again.
    Put("override/late.txt", "late file");
    EXPECT_EQ(answers(), "22folder 00- ");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(answers(), "22folder 22late file ");
    // Deleting the file alone changes no table. Adding the folder again rebuilds its table without
    // "k", and the search falls through to the key file's entry.
    std::filesystem::remove(m_dir.Join("override/k.txt"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(answers(), "11key 22late file ");
    // A removed table's entries are gone (a remembered entry would point into freed slots).
    ASSERT_EQ(m_pResMan->RemoveDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(answers(), "11key 00- ");
    // The class 1 capsule also holds "k" and goes before the key file, so this one add changes
    // both answers, a hit and a miss.
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\caps", 1), 1);
    EXPECT_EQ(answers(), "33capsule 33capsule ");
    ASSERT_EQ(m_pResMan->RemoveKeyTable("HD0:Data\\caps", RESMAN_KIND_ENCAPSULATED), 1);
    EXPECT_EQ(answers(), "11key 00- ");
}

// Among folders the latest added one is searched first, and a CRes attached to the older folder's
// entry moves to the new one even while it is demanded.
TEST_F(ResManTest, LastAddedFolderWinsAndTakesOverAttachedResources)
{
    Put("override/dup.txt", "first");
    Put("second/dup.txt", "second");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CountingRes* res = Attach("dup", kTxt);
    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(res->Text(), "first");

    // The new folder takes the attached CRes over: its data stays until the last release, then the next
    // demand reads from the new folder.
    ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
    EXPECT_EQ(res->Text(), "first");
    // The top two bits of the id give the source (3 is a folder) and bits 14 to 19 the table.
    // "OVERRIDE:" has table id 0 and "SECOND:" id 1, so the id is 0xC0004000 plus the entry's
    // part, and 0xC0004000 >> 14 & 0x3F gives 1.
    EXPECT_EQ(res->m_nID & 0xC0000000u, 0xC0000000u);
    EXPECT_EQ((res->m_nID >> 14) & 0x3F, 1u);
    // A last release normally leaves the data cached. Here the block came from the old folder, so
    // it is freed instead; a cached "first" would be handed out as if it were the new folder's
    // file.
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(res->m_pResource, nullptr);
    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(res->Text(), "second");
    // One service for each folder's data: the takeover itself read nothing.
    EXPECT_EQ(res->m_nServiced, 2);
    res->Release();
    EXPECT_EQ(m_pResMan->ReleaseResObject(res), 0);
    delete res;
    EXPECT_EQ(Read("dup", kTxt), "second");
}

// ---- Holders -----------------------------------------------------------------------------------------

TEST_F(ResManTest, HolderProtocol)
{
    Put("override/a.txt", "hello");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);

    // GetResObject returns the CRes attached to a key, not an answer to whether the key exists.
    // The file is in the table already, but nothing has been attached to it.
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("a"), kTxt), nullptr);
    CountingRes* res = Attach("a", kTxt);
    EXPECT_EQ(res->m_nRefs, 1);
    // Folder source bits, table 0 and entry 0 leave just 0xC0000000.
    EXPECT_EQ(res->m_nID, 0xC0000000u);
    CResRef name;
    uint16_t type = 0;
    res->GetResRefAndType(&name, &type);
    // The file and the attach used "a", so the case of a resource name makes no difference.
    EXPECT_TRUE(name == "A");
    EXPECT_EQ(type, kTxt);

    // A second CRes for the same key is refused and stays detached.
    CountingRes second;
    EXPECT_EQ(m_pResMan->SetResObject(CResRef("a"), kTxt, &second), RES_ID_NONE);
    EXPECT_EQ(second.m_nID, RES_ID_NONE);
    EXPECT_EQ(second.Demand(), nullptr);

    // A successful GetResObject counts as one more holder, taking m_nRefs from 1 to 2. It needs
    // its own ReleaseResObject, which returns the holders left, here 1.
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("a"), kTxt), res);
    EXPECT_EQ(m_pResMan->ReleaseResObject(res), 1);

    // Letting go while demanded warns; the data stays usable and is freed at the last release.
    ASSERT_NE(res->Demand(), nullptr);
    // Holders and demands are counted apart. The last holder going returns 0 and unhooks the CRes
    // from its entry, yet the standing demand keeps the block alive.
    EXPECT_EQ(m_pResMan->ReleaseResObject(res), 0);
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("a"), kTxt), nullptr);
    EXPECT_EQ(res->Text(), "hello");
    // With no entry left to find the CRes by, its data is not worth caching: the release frees the
    // block and puts nothing on the released list.
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(res->m_pResource, nullptr);
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
    delete res;

    // An absent key leaves the CRes detached.
    CountingRes absent;
    EXPECT_EQ(m_pResMan->SetResObject(CResRef("nothere"), kTxt, &absent), RES_ID_NONE);
    EXPECT_EQ(absent.Demand(), nullptr);
    // Release reports -1 when there is no demand to give back, for a detached CRes as for a null
    // one.
    EXPECT_EQ(absent.Release(), -1);
    EXPECT_EQ(m_pResMan->Release(nullptr), -1);
    EXPECT_EQ(m_pResMan->Demand(nullptr), nullptr);
}

// HoldResObject joins the lookup, the making of the CRes and the attach in one call. The factory
// runs only when the key exists and has no CRes yet, so a caller has nothing to clean up after a
// miss.
TEST_F(ResManTest, HoldAttachesOnceAndMakesNothingForAMissingKey)
{
    Put("override/a.txt", "hello");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    // Being static, the counter needs no capture, and a lambda without captures can still convert
    // to a plain function pointer.
    static int made = 0;
    // The static survives from one run of the test to the next in the same process, so it is reset
    // at the start.
    made = 0;
    const auto make = []() -> CRes*
    {
        ++made;
        return new CountingRes;
    };

    EXPECT_EQ(m_pResMan->HoldResObject(CResRef("nothere"), kTxt, make), nullptr);
    EXPECT_EQ(made, 0);

    CRes* first = m_pResMan->HoldResObject(CResRef("a"), kTxt, make);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_nRefs, 1);
    EXPECT_EQ(first->m_nID, 0xC0000000u);
    // A second hold returns the CRes already attached and adds a holder to it; the factory is not
    // called again.
    EXPECT_EQ(m_pResMan->HoldResObject(CResRef("a"), kTxt, make), first);
    EXPECT_EQ(first->m_nRefs, 2);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("a"), kTxt), first);
    ASSERT_NE(first->Demand(), nullptr);
    EXPECT_EQ(static_cast<CountingRes*>(first)->Text(), "hello");
    EXPECT_EQ(first->Release(), 0);
    // Three holders stand: two from HoldResObject and one from GetResObject. Their releases return
    // 2, 1 and 0.
    for (int holders = 2; holders >= 0; --holders)
        EXPECT_EQ(m_pResMan->ReleaseResObject(first), holders);
    // ReleaseResObject does not delete the CRes, even at 0 holders; that is left to the caller.
    delete first;
}

// ---- Demand and release ----------------------------------------------------------------------------

TEST_F(ResManTest, DemandReadsOnceAndReleasedDataIsCached)
{
    // Three sources are walked through the same cycle, because key file, folder and capsule data
    // is copied into a block charged to the budget. Image data is served in place and charges
    // nothing, so it is left out of this loop.
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", {{"inbif", kTxt, "bifdata"}}}});
    Put("override/infolder.txt", "folderdata");
    Put("Data/cap.mod", vesktest::BuildCapsule({{"incapsule", kTxt, "capsuledata"}}));
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\cap", 1), 1);
    // Taken after the tables are added, so that the differences below come from the resource data
    // alone.
    const int32_t budget = m_pResMan->GetAvailableMemory();

    for (const char* name : {"inbif", "infolder", "incapsule"})
    {
        SCOPED_TRACE(name);
        CountingRes* res = Attach(name, kTxt);
        void* data = res->Demand();
        ASSERT_NE(data, nullptr);
        // A second demand hands out the same block and raises the demand count without another
        // service or another charge to the budget.
        EXPECT_EQ(res->Demand(), data);
        EXPECT_EQ(res->m_nServiced, 1);
        EXPECT_EQ(res->GetDemands(), 2);
        EXPECT_EQ(res->m_nStatus, RES_STATUS_SERVICED);
        EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget - int32_t(res->GetSize()));

        // The result is a state and not a count: 2 while a demand is left (here one), 0 at the
        // last release, -1 when nothing was demanded.
        EXPECT_EQ(res->Release(), 2);
        EXPECT_EQ(res->Release(), 0);
        EXPECT_EQ(res->Release(), -1);
        // The data is still in memory and still charged to the budget. The released bit marks it
        // as something FreeChunk may take.
        EXPECT_EQ(res->m_nStatus, RES_STATUS_SERVICED | RES_STATUS_RELEASED);
        EXPECT_EQ(m_pResMan->GetReleasedCount(), 1);
        EXPECT_EQ(res->m_pResource, data);

        // Demanded again: no read. Released again before FreeChunk passed it: freed at once.
        EXPECT_EQ(res->Demand(), data);
        EXPECT_EQ(res->m_nServiced, 1);
        EXPECT_EQ(res->Release(), 0);
        EXPECT_EQ(res->m_nFreed, 1);
        EXPECT_EQ(res->m_pResource, nullptr);
        EXPECT_EQ(res->m_nStatus, 0u);
        EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
        EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget);

        ASSERT_NE(res->Demand(), nullptr);
        EXPECT_EQ(res->m_nServiced, 2);
        res->Release();
        // The CRes is cached again at this point. Letting the holder go and deleting it must give
        // back the block, the list entry and the budget, or the next name in the loop would start
        // from a wrong baseline.
        m_pResMan->ReleaseResObject(res);
        delete res;
        EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
        EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget);
    }
}

TEST_F(ResManTest, PrefixAndSuffixSpaceAroundTheData)
{
    Put("override/a.txt", "abc");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    // The first round asks for suffix space and the second for prefix space, so each is tested
    // without the other.
    for (int prefix = 0; prefix < 2; prefix++)
    {
        CountingRes* res = new CountingRes;
        // Both flags have to be set before the demand, since that is when the block is allocated.
        res->m_bPrefixSpace = prefix;
        res->m_bSuffixSpace = 1 - prefix;
        m_pResMan->SetResObject(CResRef("a"), kTxt, res);
        // Demand returns the start of the data, not of the block: with prefix space,
        // RES_PREFIX_SPACE bytes lie in front of the pointer. Suffix space starts right after the
        // three bytes of "abc".
        char* data = static_cast<char*>(res->Demand());
        ASSERT_NE(data, nullptr);
        // The spare bytes belong to the block (ASan checks the writes).
        if (prefix)
            std::memset(data - RES_PREFIX_SPACE, 0x55, RES_PREFIX_SPACE);
        else
            std::memset(data + 3, 0x55, RES_SUFFIX_SPACE);
        // Filling the spare bytes must leave the data itself untouched.
        EXPECT_EQ(std::string(data, 3), "abc");
        res->Release();
        m_pResMan->ReleaseResObject(res);
        delete res;
    }
}

TEST_F(ResManTest, RejectedDataIsNotKept)
{
    Put("override/bad.txt", "junk");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    const int32_t budget = m_pResMan->GetAvailableMemory();
    CountingRes* res = Attach("bad", kTxt);
    res->m_bReject = true;
    // OnResourceServiced returning 0 makes the demand fail: the block is freed, the status cleared
    // and the budget restored, as if nothing had been read.
    EXPECT_EQ(res->Demand(), nullptr);
    EXPECT_EQ(res->m_nStatus, 0u);
    EXPECT_EQ(res->m_pResource, nullptr);
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget);
    // A second demand checks the data again rather than handing out what was refused.
    EXPECT_EQ(res->Demand(), nullptr);
    EXPECT_EQ(res->m_nServiced, 2);
    m_pResMan->ReleaseResObject(res);
    delete res;
}

TEST_F(ResManTest, ShortFolderReadFailsTheService)
{
    // A sysfs attribute reports a page-sized file but holds a few bytes: a read comes up short.
    std::string target;
    for (const char* candidate : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                                  "/sys/kernel/kexec_loaded", "/sys/power/state"})
    {
        struct stat info
        {
        };
        // The size must be well above the few bytes the attribute really holds, or the read would
        // not come up short. Which of these files exist depends on the kernel, hence several
        // candidates and the skip below.
        if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 64)
        {
            target = candidate;
            break;
        }
    }
    if (target.empty())
        GTEST_SKIP() << "no sysfs attribute to read short";
    // The link carries a .txt name, so the folder lists it as resource "short" with the size the
    // attribute reports.
    std::filesystem::create_symlink(target, m_dir.Join("override/short.txt"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    const int32_t budget = m_pResMan->GetAvailableMemory();
    CountingRes* res = Attach("short", kTxt);
    EXPECT_EQ(res->Demand(), nullptr);
    // The failure comes before the class sees the data: OnResourceServiced is not called, and the
    // block's charge is taken back.
    EXPECT_EQ(res->m_nServiced, 0);
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget);
    m_pResMan->ReleaseResObject(res);
    delete res;
}

TEST_F(ResManTest, FreeChunkFreesMostRecentlyReleasedFirst)
{
    // A 32 MB machine: a 16 MB budget.
    delete m_pResMan;
    // The budget belongs to the manager, so the fixture's one is replaced after the override is
    // set. Storing the new one in m_pResMan lets TearDown delete it and restore the setting.
    SetPhysicalMemoryOverride(32ull << 20);
    m_pResMan = new CQorResMan;
    g_pResMan = m_pResMan;
    ASSERT_EQ(m_pResMan->GetTotalMemory(), 0x1000000u);

    // Sixteen files of 0x100000 bytes add up to 0x1000000, exactly the budget, so the next demand
    // has to free something.
    const std::string megabyte(0x100000, 'm');
    for (int i = 0; i < 16; i++)
        Put("override/r" + std::to_string(i) + ".txt", megabyte);
    Put("override/big.txt", megabyte + megabyte);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);

    // The resources write their tags here when freed, so they must all be deleted before this
    // vector goes out of scope.
    std::vector<std::string> freed;
    std::vector<CountingRes*> held;
    for (int i = 0; i < 16; i++)
    {
        const std::string name = "r" + std::to_string(i);
        CountingRes* res = Attach(name.c_str(), kTxt);
        res->m_pFreeLog = &freed;
        ASSERT_NE(res->Demand(), nullptr);
        res->Release();
        held.push_back(res);
    }
    // Releasing gave nothing back: all sixteen blocks are cached and still charged.
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), 0);
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 16);

    // 2 MB needed: each FreeChunk stops after one megabyte, so the two latest releases go.
    CountingRes* big = Attach("big", kTxt);
    ASSERT_NE(big->Demand(), nullptr);
    EXPECT_EQ(freed, (std::vector<std::string>{"r15", "r14"}));
    // Freeing r15 and r14 made 2 MB available, and "big" used up all of it.
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), 0);

    // A released resource demanded again only leaves the list when FreeChunk passes it.
    ASSERT_NE(held[13]->Demand(), nullptr);
    EXPECT_TRUE(m_pResMan->FreeChunk());
    EXPECT_EQ(freed, (std::vector<std::string>{"r15", "r14", "r12"}));
    EXPECT_EQ(held[13]->m_nStatus, RES_STATUS_SERVICED);
    EXPECT_NE(held[13]->m_pResource, nullptr);
    // Off the list, r13 counts as newly released and is cached again. Had it still been listed,
    // this release would have freed it at once.
    EXPECT_EQ(held[13]->Release(), 0);
    EXPECT_EQ(held[13]->m_nStatus, RES_STATUS_SERVICED | RES_STATUS_RELEASED);

    // FreeChunk returns false once the list holds nothing to free, which ends the loop.
    while (m_pResMan->FreeChunk())
    {
    }
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
    EXPECT_FALSE(m_pResMan->FreeChunk());

    // Over budget with nothing left to free: the allocations still go ahead and the budget goes negative.
    for (CountingRes* res : held)
        ASSERT_NE(res->Demand(), nullptr);
    // Sixteen blocks of 1 MB plus the 2 MB of "big" make 18 MB against a budget of 16 MB, hence -2
    // MB. The count must stay signed for this.
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), -0x200000);
    for (CountingRes* res : held)
        res->Release();

    big->Release();
    m_pResMan->ReleaseResObject(big);
    delete big;
    for (CountingRes* res : held)
    {
        m_pResMan->ReleaseResObject(res);
        delete res;
    }
    // All blocks are gone, so the budget is back at its full 16 MB; anything less would be a
    // charge not returned.
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), 0x1000000);
}

TEST_F(ResManTest, DestroyingACachedResourceLeavesTheReleasedList)
{
    Put("override/a.txt", "abc");
    Put("override/b.txt", "def");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CountingRes* a = Attach("a", kTxt);
    CountingRes* b = Attach("b", kTxt);
    a->Demand();
    a->Release();
    b->Demand();
    b->Release();
    b->Demand(); // on the list and demanded again
    // "b" is demanded again but still has its place on the list, so both count.
    ASSERT_EQ(m_pResMan->GetReleasedCount(), 2);
    delete a; // without ReleaseResObject: the entry and the list let go of it
    delete b; // still demanded: warns and frees all the same
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("a"), kTxt), nullptr);
    // Were a deleted CRes still on the list, this call would walk into freed memory.
    EXPECT_FALSE(m_pResMan->FreeChunk());
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), int32_t(m_pResMan->GetTotalMemory()));
}

// ---- Requests and raw reads ------------------------------------------------------------------------

TEST_F(ResManTest, RequestsKeepTheArchiveOpen)
{
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", {{"a", kTxt, "abc"}}}});
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    // The table itself holds one reference to the archive, so the counts below read 1 when idle
    // and 2 with a request standing.
    CQorArchive* bif = m_pResMan->FindKeyTable("HD0:chitin", RESMAN_KIND_KEYFILE)->GetArchive(0);
    CountingRes* res = Attach("a", kTxt);

    EXPECT_EQ(m_pResMan->Request(nullptr), 0);
    EXPECT_EQ(m_pResMan->CancelRequest(nullptr), 0);
    EXPECT_EQ(res->CancelRequest(), 0); // neither demanded nor requested: warns
    EXPECT_EQ(res->Request(), 1);
    EXPECT_EQ(res->Request(), 1);
    EXPECT_EQ(res->m_nRequests, 2);
    // Two requests on the same CRes take a single archive reference, 1 + 1 = 2, and the manager
    // counts requested resources, not requests.
    EXPECT_EQ(bif->GetRefCount(), 2);
    EXPECT_EQ(m_pResMan->GetRequestedCount(), 1);
    // CancelRequest returns the requests left. The archive reference goes back with the last one.
    EXPECT_EQ(res->CancelRequest(), 1);
    EXPECT_EQ(res->CancelRequest(), 0);
    EXPECT_EQ(bif->GetRefCount(), 1);
    EXPECT_EQ(m_pResMan->GetRequestedCount(), 0);

    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(res->Request(), 0); // serviced already
    res->Release();

    // A CRes destroyed with a request standing gives the reference back.
    res->FreeIfUnused();
    EXPECT_EQ(res->Request(), 1);
    m_pResMan->ReleaseResObject(res);
    delete res;
    EXPECT_EQ(bif->GetRefCount(), 1);
    EXPECT_EQ(m_pResMan->GetRequestedCount(), 0);
}

TEST_F(ResManTest, RawReadsFromEachSource)
{
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", {{"inbif", kTxt, "0123456789"}}}});
    Put("override/infolder.txt", "0123456789");
    Put("Data/cap.mod", vesktest::BuildCapsule({{"incapsule", kTxt, "0123456789"}}));
    Put("Data/img.rim", vesktest::BuildResourceImage({{"inimage", kTxt, "0123456789"}}));
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\cap", 1), 1);
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\img", 0, 0), 1);

    const struct
    {
        const char* name;
        int longRead;          // result of asking for more than the resource holds
        uint32_t longReadSize; // m_nSize afterwards
    } cases[] = {
        {"inbif", 1, 10}, // a BIF read is cut to the resource's size
        {"infolder", 0, 20},
        {"incapsule", 0, 20},
        {"inimage", 0, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingRes* res = Attach(c.name, kTxt);
        // Zero filling ends the string after the four bytes read, and 32 bytes leave room for the
        // 20 asked for below.
        char buffer[32] = {};
        EXPECT_EQ(res->ReadRaw(4, buffer), 1);
        EXPECT_EQ(std::string(buffer), "0123");
        // A raw read overwrites the resource's size with the amount asked for, here 4 of 10 bytes.
        EXPECT_EQ(res->GetSize(), 4u);
        // For the BIF, 20 is cut to 10 and the read succeeds. The other sources fail and leave the
        // size at 20, so GetSize says nothing about the resource after a failed raw read.
        EXPECT_EQ(res->ReadRaw(20, buffer), c.longRead);
        EXPECT_EQ(res->GetSize(), c.longReadSize);
        EXPECT_EQ(res->m_nStatus, 0u); // never serviced by a raw read
        EXPECT_EQ(res->m_nServiced, 0);
        EXPECT_EQ(res->ReadRaw(4, nullptr), 0);
        m_pResMan->ReleaseResObject(res);
        delete res;
    }
    CountingRes detached;
    char buffer[4];
    EXPECT_EQ(detached.ReadRaw(4, buffer), 0);
}

// ---- Tables ------------------------------------------------------------------------------------------

TEST_F(ResManTest, SixtyThreeTablesOfAKind)
{
    // Ids 0 to 62 are handed out in rising order and 63 is refused, which leaves 63 tables. The
    // test creates none of these folders on disk, and the tables are added all the same.
    for (int i = 0; i < 63; i++)
        ASSERT_EQ(m_pResMan->AddDirectory(CQorString(("HD0:dir" + std::to_string(i)).c_str())), 1) << i;
    EXPECT_EQ(m_boxes.AssertCount(), 0);
    EXPECT_EQ(m_pResMan->AddDirectory("HD0:dir63"), 0);
    ASSERT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_NE(m_boxes.Boxes()[0].text.find("ASSERT CQorResMan::AddKeyTable MaxID:64 CurrID:63"),
              std::string::npos);

    // A removed table's id is the lowest free one again.
    ASSERT_EQ(m_pResMan->RemoveDirectory("HD0:dir5"), 1);
    ASSERT_EQ(m_pResMan->AddDirectory("HD0:dir63"), 1);
    // "HD0:dir5" was the sixth table added and had id 5. That is the one free id, and the new
    // table gets it.
    EXPECT_EQ(m_pResMan->FindKeyTable("HD0:dir63", RESMAN_KIND_DIRECTORY)->GetTableId(), 5u);
    // Other kinds have their own ids.
    Put("Data/cap.mod", vesktest::BuildCapsule({{"a", kTxt, "x"}}));
    ASSERT_EQ(m_pResMan->AddEncapsulatedFile("HD0:Data\\cap", 1), 1);
    EXPECT_EQ(m_pResMan->FindKeyTable("HD0:Data\\cap", RESMAN_KIND_ENCAPSULATED)->GetTableId(), 0u);
}

TEST_F(ResManTest, AddAndRemoveKeyTableArguments)
{
    // Neither 5 nor 0 is a kind of table, and both are refused before anything is added.
    EXPECT_EQ(m_pResMan->AddKeyTable("HD0:x", 5, 0, 0, 0), 0);
    EXPECT_EQ(m_pResMan->AddKeyTable("HD0:x", 0, 0, 0, 0), 0);
    EXPECT_EQ(m_pResMan->RemoveKeyTable("HD0:x", 9), 0);
    EXPECT_EQ(m_pResMan->RemoveKeyTable("OVERRIDE:", RESMAN_KIND_DIRECTORY), 0);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    // Names compare case-sensitively.
    EXPECT_EQ(m_pResMan->RemoveDirectory("override:"), 0);
    EXPECT_EQ(m_pResMan->RemoveDirectory("OVERRIDE:"), 1);
    // Bad arguments and unknown names are reported by the result alone, without an assert box.
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(ResManTest, RemovingAFolderWhileItsResourceIsDemanded)
{
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", {{"x", kTxt, "from key"}}}});
    Put("override/x.txt", "from folder");
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CountingRes* res = Attach("x", kTxt);
    const char* data = static_cast<const char*>(res->Demand());
    ASSERT_NE(data, nullptr);

    ASSERT_EQ(m_pResMan->RemoveDirectory("OVERRIDE:"), 1);
    // The data stays usable until released; the CRes now belongs to the key file's entry.
    EXPECT_EQ(std::string(data, 11), "from folder");
    // Removing the table looks its keys up again in the remaining sources, and "x" is found in the
    // key file. The id changes at once, while the block with the folder's bytes stays.
    EXPECT_EQ(res->m_nID >> 30, RES_SOURCE_KEYFILE);
    // This check adds a holder, which the next line gives back so that the count stays balanced.
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("x"), kTxt), res);
    m_pResMan->ReleaseResObject(res);
    // The block does not match the new entry, so it is freed rather than cached, and the next
    // demand reads from the key file.
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(res->m_pResource, nullptr);
    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(res->Text(), "from key");
    res->Release();

    // With no other source the CRes is detached; undemanded data goes at once.
    Put("override/y.txt", "only here");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CountingRes* lone = Attach("y", kTxt);
    lone->Demand();
    lone->Release();
    ASSERT_EQ(m_pResMan->RemoveDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(lone->m_nID, RES_ID_NONE);
    EXPECT_EQ(lone->m_pKeyEntry, nullptr);
    // "y" was cached and not demanded, so nobody can be using the block and there is no release to
    // wait for.
    EXPECT_EQ(lone->m_pResource, nullptr);
    EXPECT_EQ(lone->Demand(), nullptr);
    EXPECT_EQ(m_pResMan->ReleaseResObject(lone), 0);
    delete lone;
    m_pResMan->ReleaseResObject(res);
    delete res;
}

TEST_F(ResManTest, RebuildingAFolderKeepsAttachedResources)
{
    Put("override/x.txt", "old");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CountingRes* res = Attach("x", kTxt);
    ASSERT_NE(res->Demand(), nullptr);
    // The id names table and entry. Keeping it shows that the rebuilt table took the CRes over in
    // place.
    const uint32_t id = res->m_nID;

    Put("override/z.txt", "new file");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1); // the same name rebuilds the table
    EXPECT_EQ(m_pResMan->FindKeyTable("OVERRIDE:", RESMAN_KIND_DIRECTORY)->GetKeyCount(), 2u);
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("x"), kTxt), res);
    m_pResMan->ReleaseResObject(res);
    EXPECT_EQ(res->m_nID, id);
    EXPECT_EQ(res->Text(), "old");
    // No second service: a rebuild that still holds the name leaves demanded data alone and does
    // not read the file again.
    EXPECT_EQ(res->m_nServiced, 1);

    // Rebuilt without the file: the demanded CRes is detached (with a warning) and keeps its data.
    std::filesystem::remove(m_dir.Join("override/x.txt"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(res->m_nID, RES_ID_NONE);
    EXPECT_EQ(res->Text(), "old");
    // The CRes has no entry any more, so the last release frees the data instead of caching it.
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(res->m_pResource, nullptr);
    EXPECT_EQ(m_pResMan->ReleaseResObject(res), 0);
    delete res;
    EXPECT_EQ(Read("z", kTxt), "new file");
}

TEST_F(ResManTest, ReleasingAnImageResourceWithoutItsTableAsserts)
{
    CountingRes res;
    // The id is made up by hand: source bits 01 for an image and table 9, which was never added.
    // Release cannot find the table whose reference it should give back, so it asserts and returns
    // -1.
    res.m_nID = 0x40000000u | 9u << 14;
    EXPECT_EQ(res.Release(), -1);
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_NE(m_boxes.Boxes()[0].text.find("Trying to free a CRes that failed to demand!"),
              std::string::npos);
    // Detached again before the destructor runs, so that it does not look for table 9 as well.
    res.m_nID = RES_ID_NONE;
}

TEST_F(ResManTest, HoldersMayOutliveTheManager)
{
    Put("override/a.txt", "abc");
    Put("override/b.txt", "def");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CountingRes* cached = Attach("a", kTxt);
    CountingRes* demanded = Attach("b", kTxt);
    cached->Demand();
    cached->Release();
    ASSERT_NE(demanded->Demand(), nullptr);

    // The destructor frees cached data and detaches every CRes from its entry, but a demanded
    // block is left to its CRes.
    delete m_pResMan;
    // TearDown deletes this pointer too; null makes that a no-op.
    m_pResMan = nullptr;
    EXPECT_EQ(g_pResMan, nullptr);
    EXPECT_EQ(cached->m_pResource, nullptr);
    EXPECT_EQ(cached->m_pKeyEntry, nullptr);
    EXPECT_EQ(demanded->m_nID, RES_ID_NONE);
    EXPECT_EQ(demanded->Text(), "def");
    CResRef name;
    uint16_t type = 0;
    // Without an entry there is no key to report, so the name comes back invalid and the type as
    // kResTypeInvalid.
    demanded->GetResRefAndType(&name, &type);
    EXPECT_FALSE(name.IsValid());
    EXPECT_EQ(type, kResTypeInvalid);
    delete cached;
    delete demanded; // frees its block without a manager (LeakSanitizer checks)
}
