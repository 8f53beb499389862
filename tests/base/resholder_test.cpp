// Resource holders: name switching and its bookkeeping, stamps and their resolution, the model holder,
// plain-body resources and the critical-section wrapper.
#include "base/modelresholder.h"
#include "base/qorcriticalsection.h"
#include "base/qorresholder.h"
#include "base/resbody.h"

#include "qorres_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace
{

using restest::kTxt;

// A plain-body resource that counts its destructions.
class CountedBody : public CResBody
{
public:
    ~CountedBody() override { s_nDestroyed++; }
    static int s_nDestroyed;
};
int CountedBody::s_nDestroyed = 0;

using CountedHolder = CQorResHolder<CountedBody, kTxt>;

class ResHolderTest : public restest::ResManTest
{
protected:
    void SetUp() override
    {
        ResManTest::SetUp();
        CountedBody::s_nDestroyed = 0;
    }
    void AddOverride() { ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1); }
};

TEST_F(ResHolderTest, RenamingCancelsRequestsAndDeletesTheLastReference)
{
    Put("override/alpha.txt", "A");
    Put("override/beta.txt", "B");
    AddOverride();
    {
        CountedHolder a;
        CountedHolder b;
        a.SetResRef("alpha", 1);
        CRes* alpha = a.GetRes();
        ASSERT_NE(alpha, nullptr);
        EXPECT_TRUE(a.IsRequested());
        EXPECT_EQ(alpha->m_nRequests, 1);
        EXPECT_EQ(alpha->m_nRefs, 1);

        // The same name (names are upper-cased) changes nothing: no second request, no release.
        a.SetResRef("ALPHA", 1);
        EXPECT_EQ(a.GetRes(), alpha);
        EXPECT_EQ(alpha->m_nRequests, 1);
        EXPECT_EQ(alpha->m_nRefs, 1);

        // A second holder of the name shares the object.
        b.SetResRef("alpha", 0);
        EXPECT_EQ(b.GetRes(), alpha);
        EXPECT_EQ(alpha->m_nRefs, 2);
        EXPECT_FALSE(b.IsRequested());

        // Renaming gives back a's request and reference; b keeps the object alive.
        a.SetResRef("beta", 0);
        EXPECT_FALSE(a.IsRequested());
        EXPECT_EQ(alpha->m_nRequests, 0);
        EXPECT_EQ(alpha->m_nRefs, 1);
        EXPECT_EQ(CountedBody::s_nDestroyed, 0);
        EXPECT_EQ(m_pResMan->GetRequestedCount(), 0);

        // The empty name leaves b with nothing; the last reference deletes the object.
        b.SetResRef("", 1);
        EXPECT_EQ(b.GetRes(), nullptr);
        EXPECT_FALSE(b.GetResRef().IsValid());
        EXPECT_FALSE(b.IsRequested());
        EXPECT_EQ(CountedBody::s_nDestroyed, 1);
        EXPECT_EQ(m_pResMan->GetResObject("alpha", kTxt), nullptr);

        CountedBody* beta = a.GetResource();
        ASSERT_NE(beta->Demand(), nullptr);
        EXPECT_EQ(std::string(static_cast<const char*>(beta->GetBody()), beta->GetBodySize()), "B");
        beta->Release();
    }
    EXPECT_EQ(CountedBody::s_nDestroyed, 2);
    EXPECT_EQ(m_pResMan->GetResObject("beta", kTxt), nullptr);
}

TEST_F(ResHolderTest, UnknownNameGivesADetachedObjectWithoutData)
{
    AddOverride();
    {
        CountedHolder holder;
        holder.SetResRef("missing", 1);
        ASSERT_NE(holder.GetRes(), nullptr);
        EXPECT_EQ(holder.GetRes()->m_nID, RES_ID_NONE);
        EXPECT_EQ(holder.GetRes()->Demand(), nullptr);
    }
    EXPECT_EQ(CountedBody::s_nDestroyed, 1);
}

TEST_F(ResHolderTest, PlainBodyIsTheWholeDataAndIsForgottenWhenFreed)
{
    Put("override/room.vis", "visible rooms");
    AddOverride();
    CQorResHolder<CResVIS, RESTYPE_VIS> holder;
    holder.SetResRef("room", 0);
    CResVIS* vis = holder.GetResource();
    void* data = vis->Demand();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(vis->GetBody(), data);
    EXPECT_EQ(vis->GetBodySize(), 13u);
    vis->Release();
    vis->FreeIfUnused();
    EXPECT_EQ(vis->GetBody(), nullptr);
    EXPECT_EQ(vis->GetBodySize(), 0u);
}

TEST_F(ResHolderTest, ModelHolderStampsInFrontAndResolves)
{
    Put("override/hero.mdl", "MODELBYTES");
    AddOverride();
    CQorResHolder<CResMDL, RESTYPE_MDL> other;
    other.SetResRef("hero", 0);
    auto* holder = new CModelResHolder("hero", 0);
    EXPECT_EQ(holder->GetData(), nullptr);
    ASSERT_TRUE(holder->DemandAndStamp());
    EXPECT_TRUE(holder->IsDemanded());
    auto* data = static_cast<const uint8_t*>(holder->GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(holder->GetSize(), 10u);

    // Layout: uint16 type, then the 32-bit handle, little-endian.
    const uint32_t handle = holder->GetStampHandle();
    const uint8_t expected[6] = {
        0xD2, 0x07, uint8_t(handle), uint8_t(handle >> 8), uint8_t(handle >> 16), uint8_t(handle >> 24)};
    EXPECT_EQ(std::memcmp(data - 6, expected, 6), 0);
    uint16_t type = 0;
    EXPECT_EQ(ResolveHolderStamp(data, true, &type), holder);
    EXPECT_EQ(type, RESTYPE_MDL);

    // Destruction gives the demand back; the other holder keeps the object.
    CRes* res = holder->GetRes();
    EXPECT_EQ(res->GetDemands(), 1);
    delete holder;
    EXPECT_EQ(res->GetDemands(), 0);
    EXPECT_EQ(other.GetRes(), res);
    EXPECT_EQ(ResolveHolderHandle(handle), nullptr);
}

TEST_F(ResHolderTest, ModelInAResourceImageIsStampedAsideWithoutTouchingTheImage)
{
    Put("Data/models.rim", vesktest::BuildResourceImage({{"hero", RESTYPE_MDL, "MODELBYTES"}}));
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\models", 0, 0), 1);
    CModelResHolder holder("hero", 0);
    CRes* res = holder.GetRes();
    ASSERT_NE(res->Demand(), nullptr);
    const auto* data = static_cast<const uint8_t*>(res->m_pResource);
    uint8_t before[6];
    std::memcpy(before, data - 6, 6);

    ASSERT_TRUE(holder.DemandAndStamp());
    EXPECT_EQ(std::memcmp(before, data - 6, 6), 0);
    uint16_t type = 0;
    EXPECT_EQ(ResolveHolderStamp(data, true, &type), &holder);
    EXPECT_EQ(type, RESTYPE_MDL);
    holder.Release();
    res->Release();
}

TEST_F(ResHolderTest, AModelTakenOverFromAnImageWhileDemandedIsStillStampedAside)
{
    // "hero" follows "shield" in the image: the 6 bytes in front of the hero are the shield's.
    Put("Data/models.rim", vesktest::BuildResourceImage({{"shield", RESTYPE_MDL, "SHIELDBYTES"},
                                                         {"hero", RESTYPE_MDL, "MODELBYTES"}}));
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\models", 0, 0), 1);
    CModelResHolder first("hero", 0);
    ASSERT_TRUE(first.DemandAndStamp());
    const auto* data = static_cast<const uint8_t*>(first.GetData());

    // A folder added later takes the model over; its data stays the image's until the last release.
    Put("override/hero.mdl", "OTHERBYTES");
    AddOverride();
    CModelResHolder second("hero", 0);
    ASSERT_EQ(second.GetRes(), first.GetRes());
    ASSERT_TRUE(second.DemandAndStamp());
    EXPECT_EQ(second.GetData(), data);
    EXPECT_EQ(ResolveHolderStamp(data, true), &second);
    EXPECT_EQ(Read("shield", RESTYPE_MDL), "SHIELDBYTES");
}

TEST(ResHolderStamps, SuffixPlacementStaleHandlesAndHandleZero)
{
    uint8_t buffer[32] = {};
    auto* holder = new CQorResHolder<CResMDX, RESTYPE_MDX>;
    auto* second = new CQorResHolder<CResMDX, RESTYPE_MDX>;
    const uint32_t handle = holder->GetStampHandle();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(holder->GetStampHandle(), handle);
    EXPECT_NE(second->GetStampHandle(), handle);

    // Suffix stamps start 4 bytes after the end of the stamped bytes.
    WriteHolderStamp(buffer + 10, false, RESTYPE_MDX, handle);
    EXPECT_EQ(buffer[14], RESTYPE_MDX & 0xFF);
    EXPECT_EQ(buffer[15], RESTYPE_MDX >> 8);
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= uint32_t(buffer[16 + i]) << (8 * i);
    EXPECT_EQ(stored, handle);
    EXPECT_EQ(ResolveHolderStamp(buffer + 10, false), holder);

    // A destroyed holder's stamp never resolves, also not to a holder made later.
    delete holder;
    auto* later = new CQorResHolder<CResMDX, RESTYPE_MDX>;
    EXPECT_NE(later->GetStampHandle(), handle);
    EXPECT_EQ(ResolveHolderStamp(buffer + 10, false), nullptr);

    WriteHolderStamp(buffer + 10, true, RESTYPE_MDX, 0);
    uint16_t type = 0;
    EXPECT_EQ(ResolveHolderStamp(buffer + 10, true, &type), nullptr);
    EXPECT_EQ(type, RESTYPE_MDX);
    delete second;
    delete later;
}

TEST(QorCriticalSection, CreateOnceEnterRecursivelyAndDestroy)
{
    QorCriticalSectionHandle slot = nullptr;
    QorCriticalSectionCreate(&slot);
    ASSERT_NE(slot, nullptr);
    QorCriticalSectionHandle first = slot;
    QorCriticalSectionCreate(&slot);
    EXPECT_EQ(slot, first);

    // The owner may enter again; once it has left as often as it entered, another thread gets in.
    QorCriticalSectionEnter(&slot);
    QorCriticalSectionEnter(&slot);
    QorCriticalSectionLeave(&slot);
    QorCriticalSectionLeave(&slot);
    bool otherGotIn = false;
    std::thread other(
        [&]
        {
            QorCriticalSectionEnter(&slot);
            otherGotIn = true;
            QorCriticalSectionLeave(&slot);
        });
    other.join();
    EXPECT_TRUE(otherGotIn);

    QorCriticalSectionDestroy(&slot);
    EXPECT_EQ(slot, nullptr);
    // An empty slot is skipped.
    QorCriticalSectionEnter(&slot);
    QorCriticalSectionLeave(&slot);
    QorCriticalSectionDestroy(&slot);
}

} // namespace
