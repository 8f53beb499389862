// Opaque data blocks: the demand step, its stamp in front of the data, and what a holder without a
// resource answers.
#include "models/binarydataresource.h"

#include "base/qorres_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

class BinaryDataResourceTest : public restest::ResManTest
{
protected:
    // The file is put in place before the directory is added. A failed ASSERT leaves this helper,
    // not the test that called it.
    void Serve(const char* file, const std::string& bytes)
    {
        Put(std::string("override/") + file, bytes);
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    }
};

TEST_F(BinaryDataResourceTest, TheDataIsThereOnlyWhileDemandedAndOneHolderDemandsOnce)
{
    Serve("mai_3.pvd", "moves");
    // The file name is lower case and this name upper case, so the match must not depend on case.
    BinaryDataResource holder{CResRef("MAI_3")};
    ASSERT_NE(holder.GetRes(), nullptr);
    EXPECT_EQ(holder.GetData(), nullptr) << "the resource exists but is not demanded";
    EXPECT_EQ(holder.GetSize(), 0u);

    ASSERT_EQ(holder.Demand(), 1);
    EXPECT_EQ(holder.Demand(), 1);
    EXPECT_EQ(holder.GetRes()->GetDemands(), 1) << "a second demand of one holder is no second demand";
    const auto* data = static_cast<const uint8_t*>(holder.GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), holder.GetSize()), "moves");
    // The stamp in front names the type and leads back to this holder.
    uint16_t type = 0;
    // The 16-bit type lies six bytes before the data; memcpy reads it without needing alignment.
    std::memcpy(&type, data - 6, sizeof(type));
    EXPECT_EQ(type, RESTYPE_PVD);
    uint16_t resolvedType = 0;
    EXPECT_EQ(ResolveHolderStamp(data, true, &resolvedType), &holder);
    EXPECT_EQ(resolvedType, RESTYPE_PVD);

    holder.Release();
    EXPECT_EQ(holder.GetData(), nullptr);
    EXPECT_EQ(holder.GetRes()->GetDemands(), 0);
    // A release with no demand outstanding must leave the count at 0 and not take it to -1.
    holder.Release();
    EXPECT_EQ(holder.GetRes()->GetDemands(), 0) << "nothing more to give back";
}

TEST_F(BinaryDataResourceTest, WithoutANameOrAResourceTheDemandFails)
{
    Serve("aai_1.pvd", "anims");
    BinaryDataResource empty{CResRef("")};
    EXPECT_EQ(empty.GetRes(), nullptr);
    EXPECT_EQ(empty.Demand(), 0);
    // The name is well formed but only aai_1 is served, so this demand fails for want of a
    // resource, where the one above fails for want of a name.
    BinaryDataResource missing{CResRef("AAI_9")};
    EXPECT_EQ(missing.Demand(), 0);
    EXPECT_EQ(missing.GetData(), nullptr);
    EXPECT_EQ(missing.GetSize(), 0u);
}

} // namespace
