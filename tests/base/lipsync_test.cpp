// Lip-sync tables: the text form, the binary form, their round trip through the lip and bip holders,
// and refusal of binary data whose counts run past it.
#include "base/lipfile.h"
#include "base/lipsyncdata.h"

#include "qorres_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// One key line: a frame number and 26 values.
std::string KeyLine(int frame, const std::vector<float>& values)
{
    std::ostringstream out;
    out << "  " << frame;
    for (float v : values)
        out << ' ' << v;
    return out.str();
}

std::vector<float> KeyValues()
{
    std::vector<float> v(26, 0.1f);
    v[4] = 0.8f;
    v[9] = 0.8f;
    v[2] = 0.5f;
    v[15] = 0.2f;
    v[16] = 1.0f;
    v[17] = 0.4f;
    v[18] = 0.6f;
    for (int i = 19; i < 26; ++i)
        v[size_t(i)] = float(i) / 10.0f;
    return v;
}

// Out-of-range weights keep the low 8 bits of the truncated value.
std::vector<float> WrappingValues()
{
    std::vector<float> v(26, 0.0f);
    v[0] = 1.5f;   // 382 -> 126
    v[15] = -0.5f; // -127 -> 129
    return v;
}

std::string LipText(int first, int last, const std::vector<std::string>& keys)
{
    std::string text = "lip header\r\n1500.0\r\n\r\n\tcount\r\n3\r\nrate\n  4\nframes\n7 " +
                       std::to_string(first) + " " + std::to_string(last) + "\n";
    for (const std::string& key : keys)
        text += key + "\r\n";
    return text;
}

// Parses over an exact-size copy, without a terminator, so a read past the text is caught.
int Parse(CLipSyncData& data, const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size()]);
    std::memcpy(copy.get(), text.data(), text.size());
    return data.ParseText(copy.get(), copy.get() + text.size());
}

TEST(LipSyncData, TextKeysPickTheThreeStrongestVisemes)
{
    CLipSyncData data;
    ASSERT_EQ(Parse(data, LipText(10, 12, {KeyLine(10, KeyValues()), KeyLine(11, WrappingValues())})), 1);
    EXPECT_FLOAT_EQ(data.m_fTime, 1500.0f);
    EXPECT_EQ(data.m_nHeader, 7);
    EXPECT_EQ(data.m_nFirstFrame, 10);
    EXPECT_EQ(data.m_nLastFrame, 12);
    ASSERT_EQ(data.GetKeyCount(), 2);
    EXPECT_NEAR(data.GetDuration(), 1.8f, 1e-6f);

    // Visemes 4 and 9 tie at 0.8 and keep index order; then viseme 2 at 0.5.
    const std::vector<uint8_t> first(data.m_pKeys.get(), data.m_pKeys.get() + 9);
    EXPECT_EQ(first, (std::vector<uint8_t>{106, 204, 159, 204, 85, 127, 51, 255, 127}));
    const std::vector<float> angles(data.m_pAngles.get(), data.m_pAngles.get() + 7);
    EXPECT_EQ(angles, (std::vector<float>{2.1f, 1.9f, 2.0f, 2.2f, 2.4f, 2.3f, 2.5f}));

    const std::vector<uint8_t> second(data.m_pKeys.get() + 9, data.m_pKeys.get() + 18);
    EXPECT_EQ(second, (std::vector<uint8_t>{63, 126, 74, 0, 85, 0, 129, 0, 0}));
}

TEST(LipSyncData, SelectTopVisemesIsAStableDescendingSort)
{
    float weights[15] = {};
    int32_t codes[3] = {};
    SelectTopVisemes(weights, codes);
    EXPECT_EQ(std::vector<int32_t>(codes, codes + 3), (std::vector<int32_t>{0, 1, 2}));
    weights[14] = 0.3f;
    weights[7] = 0.9f;
    weights[3] = 0.3f;
    SelectTopVisemes(weights, codes);
    EXPECT_EQ(std::vector<int32_t>(codes, codes + 3), (std::vector<int32_t>{7, 3, 14}));
}

TEST(LipSyncData, ShortOrOddTexts)
{
    CLipSyncData data;
    EXPECT_EQ(data.ParseText(nullptr, nullptr), 1);

    // Equal first and last frame: no keys.
    ASSERT_EQ(Parse(data, LipText(5, 5, {})), 1);
    EXPECT_EQ(data.GetKeyCount(), 0);
    EXPECT_EQ(data.m_pKeys, nullptr);

    // Missing key lines leave the rest of the table zero.
    ASSERT_EQ(Parse(data, LipText(0, 3, {KeyLine(0, KeyValues())})), 1);
    ASSERT_EQ(data.GetKeyCount(), 3);
    EXPECT_EQ(data.m_pKeys[0], 106);
    for (int i = 9; i < 27; ++i)
        EXPECT_EQ(data.m_pKeys[i], 0) << i;

    // The text ends in the middle of the header: fields read so far are kept.
    CLipSyncData partial;
    ASSERT_EQ(Parse(partial, "lip header\n250"), 1);
    EXPECT_FLOAT_EQ(partial.m_fTime, 250.0f);
    EXPECT_EQ(partial.GetKeyCount(), 0);

    // A key count the text cannot hold is not allocated.
    CLipSyncData huge;
    EXPECT_EQ(Parse(huge, LipText(0, 2000000000, {KeyLine(0, KeyValues())})), 0);
    EXPECT_EQ(huge.m_pKeys, nullptr);
    EXPECT_EQ(huge.m_pAngles, nullptr);
}

TEST(LipSyncData, BinaryCountsMustFitTheData)
{
    CLipSyncData parsed;
    ASSERT_EQ(Parse(parsed, LipText(3, 5, {KeyLine(3, KeyValues()), KeyLine(4, WrappingValues())})), 1);
    const std::vector<uint8_t> image = parsed.ToBinary();
    ASSERT_EQ(image.size(), 16u + 2 * 37);

    auto copyExact = [](CLipSyncData& data, const std::vector<uint8_t>& bytes)
    {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
        if (!bytes.empty())
            std::memcpy(copy.get(), bytes.data(), bytes.size());
        return data.Copy(copy.get(), uint32_t(bytes.size()));
    };

    CLipSyncData copied;
    ASSERT_EQ(copyExact(copied, image), 1);
    EXPECT_EQ(copied.ToBinary(), image);

    std::vector<uint8_t> truncated(image.begin(), image.end() - 1);
    std::vector<uint8_t> wide = image;
    const int32_t minFrame = INT32_MIN;
    std::memcpy(&wide[8], &minFrame, 4);
    for (const auto& bytes :
         {std::vector<uint8_t>(), std::vector<uint8_t>(image.begin(), image.begin() + 15), truncated, wide})
    {
        CLipSyncData data;
        EXPECT_EQ(copyExact(data, bytes), 0);
        EXPECT_EQ(data.m_pKeys, nullptr);
        EXPECT_EQ(data.GetKeyCount(), 0);
    }
}

class LipFileTest : public restest::ResManTest
{
};

TEST_F(LipFileTest, LipAndBipLoadTheSameTable)
{
    const std::string text = LipText(0, 2, {KeyLine(0, KeyValues()), KeyLine(1, WrappingValues())});
    CLipSyncData parsed;
    ASSERT_EQ(Parse(parsed, text), 1);
    std::vector<uint8_t> bip = parsed.ToBinary();
    Put("override/line1.lip", text);
    Put("override/line1.bip", bip);
    bip.resize(bip.size() - 5);
    Put("override/broken.bip", bip);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);

    CLipFile lip;
    CBipFile bipFile;
    ASSERT_TRUE(lip.Load("line1"));
    ASSERT_TRUE(bipFile.Load("line1"));
    EXPECT_EQ(lip.GetFrameCount(), 2);
    EXPECT_EQ(bipFile.GetFrameCount(), 2);
    EXPECT_NEAR(lip.GetDuration(), 1.8f, 1e-6f);
    EXPECT_NEAR(bipFile.GetDuration(), 1.8f, 1e-6f);
    EXPECT_EQ(std::memcmp(lip.GetKeys(), bipFile.GetKeys(), 18), 0);
    EXPECT_EQ(std::memcmp(lip.GetAngles(), bipFile.GetAngles(), 14 * sizeof(float)), 0);
    EXPECT_EQ(lip.GetRes()->GetDemands(), 1);

    // Loading again keeps a single demand; the cached lip text parses the same.
    ASSERT_TRUE(lip.Load("line1"));
    EXPECT_EQ(lip.GetRes()->GetDemands(), 1);
    EXPECT_EQ(std::memcmp(lip.GetKeys(), bipFile.GetKeys(), 18), 0);
    lip.Unload();
    EXPECT_FALSE(lip.IsLoaded());
    EXPECT_EQ(lip.GetRes()->GetDemands(), 0);

    CBipFile broken;
    EXPECT_FALSE(broken.Load("broken"));
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_EQ(broken.GetRes()->GetDemands(), 0);
    CBipFile missing;
    EXPECT_FALSE(missing.Load("nosuchline"));
}

} // namespace
