// Face tracks of spoken lines: a bip table is taken before the lip text of the same name, a female
// player's own recording before the plain one unless the line forbids it, and a missing name loads nothing.
#include "base/lipfile.h"
#include "base/lipsyncdata.h"
#include "sound/qorsound.h"

#include "../base/qorres_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

bool g_bFemale = false;

class LipTrackTest : public restest::ResManTest
{
protected:
    void SetUp() override
    {
        ResManTest::SetUp();
        g_bFemale = false;
        SoundHostHooks hooks;
        hooks.isPlayerFemale = [] { return g_bFemale; };
        InstallSoundHostHooks(hooks);
    }
    void TearDown() override
    {
        InstallSoundHostHooks(SoundHostHooks());
        ResManTest::TearDown();
    }
    // A table of `keys` keys as bip bytes, or as the lip text it was written from.
    static std::string LipText(int keys)
    {
        std::string text = "lip\n1000.0\n\n\tcount\n3\nrate\n  4\nframes\n7 0 " + std::to_string(keys) + "\n";
        for (int k = 0; k < keys; ++k)
        {
            text += "  " + std::to_string(k);
            for (int v = 0; v < 26; ++v)
                text += " 0.5";
            text += "\n";
        }
        return text;
    }
    static vesktest::Bytes Bip(int keys)
    {
        std::string text = LipText(keys);
        CLipSyncData data;
        data.ParseText(text.data(), text.data() + text.size());
        return data.ToBinary();
    }
};

TEST_F(LipTrackTest, BipBeforeLipAndTheFemaleVariantFirstUnlessForbidden)
{
    Put("override/line1.bip", Bip(2));
    Put("override/line1f.lip", LipText(3));
    Put("override/line2.lip", LipText(4));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CQorSound sound;
    struct Case
    {
        const char* name;
        bool female;
        int32_t noFemale;
        int32_t loaded;
        bool bip;
        int32_t frames;
    };
    const Case cases[] = {
        {"line1", false, 0, 1, true, 2}, {"line1", true, 0, 1, false, 3}, {"line1", true, 1, 1, true, 2},
        {"line2", true, 0, 1, false, 4}, {"line3", false, 0, 0, false, 0}, {"", false, 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        g_bFemale = c.female;
        std::unique_ptr<CLipFile> lip;
        std::unique_ptr<CBipFile> bip;
        EXPECT_EQ(sound.LoadLipTrack(c.name, c.noFemale, &lip, &bip), c.loaded) << c.name << c.female;
        EXPECT_EQ(bip != nullptr, c.loaded && c.bip) << c.name << c.female;
        EXPECT_EQ(lip != nullptr, c.loaded && !c.bip) << c.name << c.female;
        if (c.loaded)
        {
            EXPECT_EQ(c.bip ? bip->GetFrameCount() : lip->GetFrameCount(), c.frames) << c.name;
        }
    }
}

} // namespace
