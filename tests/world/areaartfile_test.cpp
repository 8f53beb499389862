/*
 * Feeds CAreaArtFile one in-memory text full of awkward lines, then walks a table of section and
 * key pairs through Find, where a null expected value means the lookup must fail. Load has to
 * succeed before the lookups, and the closing checks cover HasSection and a text of no length.
 */
#include "world/areaartfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(AreaArtFile, SectionsAndKeysMatchWholeNamesInAnyCaseAndTheFirstOneCounts)
{
    // The first section called hall answers alone: fognear gives 4, not the later 5, and fogfar in
    // the second [hall] stays unfound. A section line lacking its closing bracket still opens
    // yard, and wind splits at its first equals sign.
    const std::string text = "; a comment\n"
                             "[Hall_]\nFogNear=1\n"
                             "  [ HALL ]  \r\n"
                             "camheightmax = 9 \r\n"
                             "CamHeight=3\n"
                             "fognear=4\n"
                             "FOGNEAR=5\n"
                             ";fogfar=6\n"
                             "novalue\n"
                             "empty=\n"
                             "[hall]\nfogfar=7\n"
                             "[yard\nwind=a=b\n"
                             "[]\nkey=8\n";
    // Names longer than any usual one.
    const std::string longKey(70, 'k');
    const std::string longSection = "room" + std::string(66, 'x');
    const std::string upperKey(70, 'K');
    const std::string upperSection = "ROOM" + std::string(66, 'X');
    const std::string all = text + "[" + longSection + "]\n" + longKey + "=long\n" + longKey + "k=longer\n";
    CAreaArtFile art;
    ASSERT_TRUE(art.Load(all.data(), all.size()));
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"hall", "FogNear", "4"},        {"Hall", "CAMHEIGHT", "3"},   {"hall", "CamHeightMax", "9"},
        {"hall", "camheightma", nullptr}, {"hall", "camheightmaxx", nullptr}, {"hall", "fogfar", nullptr},
        {"hall", "novalue", nullptr},    {"hall", "empty", ""},         {"hall_", "fognear", "1"},
        {"hal", "fognear", nullptr},     {"hall__", "fognear", nullptr}, {"YARD", "wind", "a=b"},
        {"", "key", "8"},                {"nowhere", "key", nullptr},
        {upperSection.c_str(), upperKey.c_str(), "long"}, {upperSection.c_str(), "kkk", nullptr},
    };
    for (const Case& c : cases)
    {
        // Null and an empty string differ here: "empty=" yields "", whereas "novalue", having no
        // equals sign, yields null.
        const char* found = art.Find(c.section, c.key);
        if (c.value == nullptr)
            EXPECT_EQ(found, nullptr) << c.section << "/" << c.key;
        else
        {
            ASSERT_NE(found, nullptr) << c.section << "/" << c.key;
            EXPECT_STREQ(found, c.value) << c.section << "/" << c.key;
        }
    }
    EXPECT_TRUE(art.HasSection("HALL_"));
    EXPECT_FALSE(art.HasSection("hal"));
    EXPECT_FALSE(art.Load("", 0));
}
