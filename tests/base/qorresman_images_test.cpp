// Resource images: uses, references and locks, pending removals, background loads and the states they
// pass through, and removal while resources inside are still demanded.
#include "qorres_fixture.h"

#include <cstring>

using namespace restest;

namespace
{

class ImageTest : public ResManTest
{
protected:
    void SetUp() override
    {
        ResManTest::SetUp();
        Put("Data/area-a.rim",
            vesktest::BuildResourceImage({{"wall", kTxt, "stone"}, {"door", kTxt, "oak"}}));
    }
    int32_t State() { return m_pResMan->GetResourceImageState(kName); }
    int32_t Refs() { return m_pResMan->FindResourceImageTable(kName)->GetResourceImage()->GetRefCount(); }
    int32_t Uses() { return m_pResMan->FindResourceImageTable(kName)->m_nUses; }

    const CQorString kName = "HD0:Data\\area-a";
};

} // namespace

TEST_F(ImageTest, UsesCountAddsAndReleases)
{
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
    EXPECT_EQ(m_pResMan->GetResourceImageSize(kName), 0u);
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);
    EXPECT_TRUE(m_pResMan->IsResourceImageLoaded("hd0:data\\AREA-A")); // names compare without case
    EXPECT_EQ(m_pResMan->GetResourceImageSize(kName), 20u + 2 * 32 + 8);

    EXPECT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    EXPECT_EQ(Uses(), 2);
    EXPECT_EQ(m_pResMan->AddResourceImage(kName, 1, 0), 1); // a background add of a loaded image: nothing
    EXPECT_EQ(Uses(), 2);

    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 1);
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 0);
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), -1);
}

TEST_F(ImageTest, ResourcesAreServedFromTheImageWithoutCopy)
{
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    const int32_t budget = m_pResMan->GetAvailableMemory();
    CountingRes* res = Attach("wall", kTxt);
    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(res->Text(), "stone");
    EXPECT_EQ(m_pResMan->GetAvailableMemory(), budget);
    EXPECT_EQ(Refs(), 1);
    res->Demand();
    EXPECT_EQ(Refs(), 1); // one reference per demanded resource, not per demand
    res->Release();
    res->Release();
    EXPECT_EQ(Refs(), 0);
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 1);
    // Image data is not freed by letting go of it; it is simply taken off the released list.
    res->FreeIfUnused();
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
    EXPECT_EQ(res->Text(), "stone");
    m_pResMan->ReleaseResObject(res);
    delete res;
}

TEST_F(ImageTest, LocksHoldARemoveWhenUnusedImage)
{
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 1), 1);
    EXPECT_EQ(m_pResMan->LockResourceImage(kName), 1);
    EXPECT_EQ(m_pResMan->LockResourceImage(kName), 1);
    EXPECT_EQ(m_pResMan->GetLockedImageCount(), 1);
    EXPECT_EQ(m_pResMan->LockResourceImage("HD0:Data\\nothing"), 0);

    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 2); // no uses, two references: it stays
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);
    EXPECT_EQ(m_pResMan->UnlockResourceImage(kName), 1);
    EXPECT_EQ(m_pResMan->GetLockedImageCount(), 1);
    EXPECT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 0);
    EXPECT_EQ(m_pResMan->UnlockResourceImage(kName), 1);
    EXPECT_EQ(m_pResMan->GetLockedImageCount(), 0);
    ASSERT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 1);

    m_pResMan->RemovePendingResourceImages();
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
    EXPECT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 0);
    EXPECT_EQ(m_pResMan->UnlockResourceImage(kName), 0);
}

TEST_F(ImageTest, LastReleaseOfADemandedResourceQueuesTheImage)
{
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 1), 1);
    CountingRes* res = Attach("door", kTxt);
    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 1);

    // Queued while still referenced: the pass warns and keeps it queued.
    m_pResMan->QueueResourceImageRemoval(kName);
    m_pResMan->QueueResourceImageRemoval(kName);
    EXPECT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 1);
    m_pResMan->RemovePendingResourceImages();
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);
    EXPECT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 1);

    EXPECT_EQ(res->Release(), 0);
    m_pResMan->RemovePendingResourceImages();
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
    EXPECT_EQ(res->m_nID, RES_ID_NONE);
    EXPECT_EQ(res->m_pResource, nullptr);
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
    EXPECT_EQ(m_pResMan->ReleaseResObject(res), 0);
    delete res;
}

TEST_F(ImageTest, PendingRemovalPassRules)
{
    // A queued image that was added again (it has uses) leaves the queue and stays.
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 1), 1);
    m_pResMan->QueueResourceImageRemoval(kName);
    m_pResMan->QueueResourceImageRemoval("HD0:Data\\gone");
    m_pResMan->RemovePendingResourceImages();
    EXPECT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 0);
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);

    // The main menu's image leaves the queue quietly while referenced, and stays loaded.
    Put("Data/mmenu-a.rim", vesktest::BuildResourceImage({{"logo", kTxt, "x"}}));
    const CQorString menu = "HD0:\\Data\\mmenu-a";
    ASSERT_EQ(m_pResMan->AddResourceImage(menu, 0, 1), 1);
    ASSERT_EQ(m_pResMan->LockResourceImage(menu), 1);
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(menu), 1);
    m_pResMan->QueueResourceImageRemoval(menu);
    m_pResMan->RemovePendingResourceImages();
    EXPECT_EQ(m_pResMan->GetPendingImageRemovals().GetCount(), 0);
    EXPECT_EQ(m_pResMan->GetResourceImageState(menu), RESMAN_IMAGE_READY);

    // Without uses or references the image is removed.
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 0);
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
}

TEST_F(ImageTest, BackgroundLoadStates)
{
    SetOverlappedPollCompletes(false);
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 1, 0), 1);
    EXPECT_EQ(State(), RESMAN_IMAGE_LOADING);
    EXPECT_EQ(m_pResMan->GetResourceImageSize(kName), 0u);
    EXPECT_FALSE(m_pResMan->Exists(CResRef("wall"), kTxt)); // nothing is in the table yet
    EXPECT_EQ(m_pResMan->AddResourceImage(kName, 1, 0), 1); // still loading: leaves the read running
    EXPECT_EQ(State(), RESMAN_IMAGE_LOADING);

    // An add without the background flag waits for the read and adds the contents.
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);
    EXPECT_EQ(Read("wall", kTxt), "stone");
    EXPECT_EQ(Uses(), 1); // finishing the load is the same use
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 0);
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);

    // When polling completes the read, the image reports state 2 until it is added.
    SetOverlappedPollCompletes(true);
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 1, 0), 1);
    EXPECT_EQ(State(), RESMAN_IMAGE_READ_COMPLETE);
    EXPECT_EQ(m_pResMan->GetResourceImageSize(kName), 20u + 2 * 32 + 8);
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    EXPECT_EQ(State(), RESMAN_IMAGE_READY);
    EXPECT_EQ(Read("door", kTxt), "oak");

    // Removing an image whose background read is still running waits for it first.
    Put("Data/other-a.rim", vesktest::BuildResourceImage({{"x", kTxt, "y"}}));
    SetOverlappedPollCompletes(false);
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\other-a", 1, 0), 1);
    EXPECT_EQ(m_pResMan->RemoveKeyTable("HD0:Data\\other-a", RESMAN_KIND_RESOURCEIMAGE), 1);
}

TEST_F(ImageTest, BackgroundLoadOfAMissingImageIsRefusedWhenFinished)
{
    const CQorString missing = "HD0:Data\\missing-a";
    ASSERT_EQ(m_pResMan->AddResourceImage(missing, 1, 0), 1);
    EXPECT_EQ(m_pResMan->GetResourceImageState(missing), RESMAN_IMAGE_READ_COMPLETE);
    EXPECT_EQ(m_pResMan->AddResourceImage(missing, 0, 0), 0);
    EXPECT_EQ(m_pResMan->GetResourceImageState(missing), RESMAN_IMAGE_NONE);
}

TEST_F(ImageTest, RemovingAnImageWhileItsResourceIsDemanded)
{
    // A key file holds the same name: image resources are still detached, never moved.
    vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", {{"wall", kTxt, "brick"}}}});
    ASSERT_EQ(m_pResMan->AddKeyFile("HD0:chitin"), 1);
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    CountingRes* res = Attach("wall", kTxt);
    const char* data = static_cast<const char*>(res->Demand());
    ASSERT_NE(data, nullptr);

    // Without the remove-when-unused flag the last use removes it at once.
    EXPECT_EQ(m_pResMan->ReleaseResourceImage(kName), 0);
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
    EXPECT_EQ(res->m_nID, RES_ID_NONE);
    // The bytes outlive the image until the resource is released (ASan checks this read).
    EXPECT_EQ(std::string(data, 5), "stone");
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(m_boxes.AssertCount(), 0);
    EXPECT_EQ(res->m_pResource, nullptr);
    EXPECT_EQ(m_pResMan->GetReleasedCount(), 0);
    m_pResMan->ReleaseResObject(res);
    delete res;
    EXPECT_EQ(Read("wall", kTxt), "brick");
}

TEST_F(ImageTest, RebuildingAnImageKeepsItsResourcesUsable)
{
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    CountingRes* demanded = Attach("wall", kTxt);
    CountingRes* cached = Attach("door", kTxt);
    const char* wall = static_cast<const char*>(demanded->Demand());
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(cached->Demand(), nullptr);
    cached->Release();

    // The same name added as a table rebuilds it from a new image.
    Put("Data/area-a.rim", vesktest::BuildResourceImage({{"wall", kTxt, "STONE"}, {"door", kTxt, "OAK"}}));
    ASSERT_EQ(m_pResMan->AddKeyTable(kName, RESMAN_KIND_RESOURCEIMAGE, 0, 0, 0), 1);
    EXPECT_EQ(std::string(wall, 5), "stone");
    EXPECT_EQ(Refs(), 1); // the demand holds the new image now
    EXPECT_EQ(demanded->Release(), 0);
    EXPECT_EQ(Refs(), 0);
    ASSERT_NE(cached->Demand(), nullptr);
    EXPECT_EQ(cached->Text(), "OAK");
    cached->Release();
    for (CountingRes* res : {demanded, cached})
    {
        m_pResMan->ReleaseResObject(res);
        delete res;
    }
    EXPECT_EQ(Read("wall", kTxt), "STONE");
}

TEST_F(ImageTest, AResourceTakenOverWhileDemandedIsReadFromItsNewSourceAfterItsRelease)
{
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    CountingRes* res = Attach("wall", kTxt);
    ASSERT_NE(res->Demand(), nullptr);

    // A folder added later that also holds the name takes the demanded resource over.
    Put("override/wall.txt", "plaster");
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    EXPECT_EQ(res->m_nID >> 30, RES_SOURCE_DIRECTORY);
    EXPECT_EQ(res->Text(), "stone"); // usable until released
    EXPECT_EQ(res->Release(), 0);
    EXPECT_EQ(Refs(), 0);

    ASSERT_NE(res->Demand(), nullptr);
    EXPECT_EQ(res->Text(), "plaster");
    EXPECT_TRUE(res->OwnsData());
    EXPECT_EQ(res->Release(), 0);
    m_pResMan->ReleaseResObject(res);
    delete res;
}

TEST_F(ImageTest, EmptyImageAddedAgainIsRemoved)
{
    ASSERT_EQ(m_pResMan->AddResourceImage(kName, 0, 0), 1);
    Put("Data/area-a.rim", vesktest::BuildResourceImage({}));
    EXPECT_EQ(m_pResMan->AddKeyTable(kName, RESMAN_KIND_RESOURCEIMAGE, 0, 0, 0), 0);
    EXPECT_EQ(State(), RESMAN_IMAGE_NONE);
}
