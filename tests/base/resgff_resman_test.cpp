// CResGFF demanded through the resource manager: from a folder and from a resource image, the demand
// held and given up on the first edit, and the data refused for a wrong file type.
#include "base/resgff.h"
#include "qorres_fixture.h"
#include "support/gffbuilder.h"

#include <string>

using namespace restest;

namespace
{

class GffResManTest : public ResManTest
{
protected:
    // Copies by iterators, so zero bytes inside a GFF survive; the image builder below takes an
    // entry's content as a string.
    std::string Text(const vesktest::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
};

} // namespace

TEST_F(GffResManTest, DemandedFromAFolderReadsInPlaceUntilEdited)
{
    Put("override/sample.gff", vesktest::SampleGffBytes());
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE4:"), 1);

    // Kept on the heap so that it can be destroyed further down while the second GFF still holds
    // the same resource.
    CResGFF* gff = new CResGFF(kGff, "TST ", CResRef("sample"));
    ASSERT_TRUE(gff->IsLoaded());
    EXPECT_TRUE(gff->HoldsDemand());
    EXPECT_TRUE(gff->IsBorrowed());
    EXPECT_EQ(gff->GetDemands(), 1);
    vesktest::ExpectSampleGff(*gff);

    // The first edit copies the data and gives the resource back.
    CResStruct top;
    gff->GetTopLevelStruct(&top);
    ASSERT_EQ(gff->WriteFieldInt(&top, 5, "Edited"), 1);
    EXPECT_FALSE(gff->HoldsDemand());
    EXPECT_FALSE(gff->IsBorrowed());
    EXPECT_FALSE(gff->IsLoaded());
    EXPECT_EQ(gff->GetDemands(), 0);
    // IsLoaded() is already false here, yet the sample's fields must still read, now from the
    // GFF's own copy.
    vesktest::ExpectSampleGff(*gff);
    int32_t found = 0;
    EXPECT_EQ(gff->ReadFieldInt(&top, "Edited", &found, 0), 5);

    // The entry is free again: another GFF can demand the same resource.
    CResGFF second(kGff, "TST ", CResRef("sample"));
    EXPECT_TRUE(second.IsLoaded());
    // The first GFF gave its demand back at the edit, so destroying it must not disturb the data
    // the second one reads in place.
    delete gff;
    vesktest::ExpectSampleGff(second);
}

TEST_F(GffResManTest, DestroyingALoadedGffReleasesItsResource)
{
    Put("override/sample.gff", vesktest::SampleGffBytes());
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE4:"), 1);
    // The second round loads only if the first destructor gave the entry back. The name is asked
    // in upper case here and in lower case below, and both must mean the same entry.
    for (int i = 0; i < 2; ++i)
    {
        CResGFF gff(kGff, "TST ", CResRef("SAMPLE"));
        ASSERT_TRUE(gff.IsLoaded());
    }
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("sample"), kGff), nullptr);
}

TEST_F(GffResManTest, WrongTypeOrMissingResourceLeavesItEmpty)
{
    vesktest::Bytes oldVersion = vesktest::SampleGffBytes();
    // Byte 7 is the last character of "V3.2", so this file claims "V3.0".
    oldVersion[7] = '0';
    Put("override/sample.gff", vesktest::SampleGffBytes());
    Put("override/old.gff", oldVersion);
    // Eight bytes carry the right type and version but end long before the 56-byte header does.
    Put("override/short.gff", std::string("TST V3.2"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE4:"), 1);

    struct Case
    {
        const char* fileType;
        const char* name;
    };
    const Case cases[] = {
        {"ARE ", "sample"}, {"", "sample"}, {"TST ", "old"}, {"TST ", "short"}, {"TST ", "absent"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.fileType) + c.name);
        CResGFF gff(kGff, c.fileType, CResRef(c.name));
        EXPECT_FALSE(gff.IsLoaded());
        EXPECT_FALSE(gff.HasHeader());
        EXPECT_FALSE(gff.HoldsDemand());
        EXPECT_EQ(m_pResMan->GetResObject(CResRef(c.name), kGff), nullptr);
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        // Starts at 1, so the 0 expected below must have been written by the failed read.
        int32_t found = 1;
        EXPECT_EQ(gff.ReadFieldInt(&top, "Int", &found, 3), 3);
        EXPECT_EQ(found, 0);
    }
}

TEST_F(GffResManTest, DemandedFromAResourceImage)
{
    const vesktest::Bytes sample = vesktest::SampleGffBytes();
    Put("Data/img.rim", vesktest::BuildResourceImage({{"inimage", kGff, Text(sample)}}));
    // The path has no extension; the image is found as Data/img.rim.
    ASSERT_EQ(m_pResMan->AddResourceImage("HD0:Data\\img", 0, 0), 1);
    {
        // The scope ends this GFF before the same entry is demanded again, so the second demand
        // meets an entry that was used and released.
        CResGFF gff(kGff, "TST ", CResRef("inimage"));
        ASSERT_TRUE(gff.IsLoaded());
        vesktest::ExpectSampleGff(gff);
    }
    CResGFF gff(kGff, "TST ", CResRef("inimage"));
    ASSERT_TRUE(gff.IsLoaded());
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    ASSERT_EQ(gff.WriteFieldInt(&top, 1, "Edited"), 1);
    EXPECT_FALSE(gff.IsBorrowed());
    vesktest::ExpectSampleGff(gff);
}

TEST_F(GffResManTest, CreateNewGivesUpTheDemand)
{
    Put("override/sample.gff", vesktest::SampleGffBytes());
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE4:"), 1);
    CResGFF gff(kGff, "TST ", CResRef("sample"));
    ASSERT_TRUE(gff.HoldsDemand());
    CResStruct top;
    // Starting a new file drops the borrowed data without copying it: the new top-level struct has
    // no fields.
    ASSERT_EQ(gff.CreateNew(&top, "NEW "), 1);
    EXPECT_FALSE(gff.HoldsDemand());
    EXPECT_FALSE(gff.IsBorrowed());
    EXPECT_EQ(gff.GetDemands(), 0);
    EXPECT_EQ(gff.GetFieldCount(&top), 0);
    EXPECT_EQ(m_pResMan->GetResObject(CResRef("sample"), kGff), nullptr);
}
