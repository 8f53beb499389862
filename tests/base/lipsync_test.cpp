// Lip-sync tables: the text form, the binary form, their round trip through the lip and bip holders,
// and refusal of binary data whose counts run past it.
#include "base/lipfile.h"
#include "base/lipsyncdata.h"

#include "qorres_fixture.h"
#include "writers/lipwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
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

    // Fewer key lines than frames: the table ends with the last line (its last frame follows), a line that
    // holds no numbers still counts as a key (zero), and a last line without its end is read.
    ASSERT_EQ(Parse(data, LipText(4, 8, {KeyLine(4, KeyValues()), "x", KeyLine(6, WrappingValues())}) + "7 0.5"),
              1);
    ASSERT_EQ(data.GetKeyCount(), 4);
    EXPECT_EQ(data.m_nLastFrame, 8);
    ASSERT_EQ(Parse(data, LipText(0, 3, {KeyLine(0, KeyValues())})), 1);
    ASSERT_EQ(data.GetKeyCount(), 1);
    EXPECT_EQ(data.m_nLastFrame, 1);
    EXPECT_EQ(data.m_pKeys[0], 106);
    CLipSyncData blank;
    ASSERT_EQ(Parse(blank, LipText(0, 5, {"x"})), 1);
    ASSERT_EQ(blank.GetKeyCount(), 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(blank.m_pKeys[i], i % 2 == 0 && i < 6 ? uint8_t((i / 2 + 6) * 10.625f) : 0) << i;

    // The text ends in the middle of the header: fields read so far are kept.
    CLipSyncData partial;
    ASSERT_EQ(Parse(partial, "lip header\n250"), 1);
    EXPECT_FLOAT_EQ(partial.m_fTime, 250.0f);
    EXPECT_EQ(partial.GetKeyCount(), 0);

    // A key count far beyond the text sizes nothing beyond the lines present.
    CLipSyncData huge;
    EXPECT_EQ(Parse(huge, LipText(0, 2000000000, {KeyLine(0, KeyValues())})), 1);
    EXPECT_EQ(huge.GetKeyCount(), 1);
    CLipSyncData none;
    EXPECT_EQ(Parse(none, LipText(0, 2000000000, {})), 1);
    EXPECT_EQ(none.GetKeyCount(), 0);
    EXPECT_EQ(none.m_pKeys, nullptr);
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

    // The same table from the writer, byte for byte.
    veskwriters::BipTable table{1500.0f, 7, 3, 5, {}};
    for (int k = 0; k < 2; ++k)
    {
        veskwriters::BipKey key;
        std::memcpy(key.bytes.data(), parsed.m_pKeys.get() + 9 * k, 9);
        std::memcpy(key.angles.data(), parsed.m_pAngles.get() + 7 * k, 7 * sizeof(float));
        table.keys.push_back(key);
    }
    EXPECT_EQ(veskwriters::BuildBip(table), image);

    // Just a header with equal frames: a table without keys.
    CLipSyncData empty;
    ASSERT_EQ(copyExact(empty, veskwriters::BuildBip({250.0f, 0, 9, 9, {}})), 1);
    EXPECT_EQ(empty.GetKeyCount(), 0);
    EXPECT_NEAR(empty.GetDuration(), 0.55f, 1e-6f);

    std::vector<uint8_t> truncated(image.begin(), image.end() - 1);
    std::vector<uint8_t> wide = image;
    const int32_t minFrame = INT32_MIN;
    std::memcpy(&wide[8], &minFrame, 4);
    // The last frame before the first (a negative count) with room for keys all the same.
    const std::vector<uint8_t> backwards = veskwriters::BuildBip({1500.0f, 0, 5, 3, table.keys});
    for (const auto& bytes :
         {std::vector<uint8_t>(), std::vector<uint8_t>(image.begin(), image.begin() + 15), truncated, wide, backwards})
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
    // The text as the sample data's writer makes it.
    veskwriters::LipText lip{1500.0f, 7, 0, 2, {}};
    for (const std::vector<float>& values : {KeyValues(), WrappingValues()})
    {
        veskwriters::LipTextKey key;
        key.frame = int32_t(lip.keys.size());
        std::copy(values.begin(), values.end(), key.values.begin());
        lip.keys.push_back(key);
    }
    const std::string text = veskwriters::BuildLipText(lip);
    CLipSyncData parsed;
    ASSERT_EQ(Parse(parsed, text), 1);
    std::vector<uint8_t> bip = parsed.ToBinary();
    Put("override/line1.lip", text);
    Put("override/line1.bip", bip);
    bip.resize(bip.size() - 5);
    Put("override/broken.bip", bip);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);

    CLipFile lipFile;
    CBipFile bipFile;
    ASSERT_TRUE(lipFile.Load("line1"));
    ASSERT_TRUE(bipFile.Load("line1"));
    EXPECT_EQ(lipFile.GetFrameCount(), 2);
    EXPECT_EQ(bipFile.GetFrameCount(), 2);
    EXPECT_NEAR(lipFile.GetDuration(), 1.8f, 1e-6f);
    EXPECT_NEAR(bipFile.GetDuration(), 1.8f, 1e-6f);
    EXPECT_EQ(std::memcmp(lipFile.GetKeys(), bipFile.GetKeys(), 18), 0);
    EXPECT_EQ(std::memcmp(lipFile.GetAngles(), bipFile.GetAngles(), 14 * sizeof(float)), 0);
    EXPECT_EQ(lipFile.GetRes()->GetDemands(), 1);

    // Loading again keeps a single demand; the cached lip text parses the same.
    ASSERT_TRUE(lipFile.Load("line1"));
    EXPECT_EQ(lipFile.GetRes()->GetDemands(), 1);
    EXPECT_EQ(std::memcmp(lipFile.GetKeys(), bipFile.GetKeys(), 18), 0);
    lipFile.Unload();
    EXPECT_FALSE(lipFile.IsLoaded());
    EXPECT_EQ(lipFile.GetRes()->GetDemands(), 0);

    CBipFile broken;
    EXPECT_FALSE(broken.Load("broken"));
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_EQ(broken.GetRes()->GetDemands(), 0);
    CBipFile missing;
    EXPECT_FALSE(missing.Load("nosuchline"));
}

} // namespace
