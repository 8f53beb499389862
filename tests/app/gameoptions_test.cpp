// CGameOptions: defaults and gore by talk-table language, the minigame records, the damage multipliers
// from "diffmodify" (and their defaults without it), and the nesting of pause tokens.
#include "app/gameoptions.h"
#include "base/settingsserializer.h"
#include "platform/win32/system.h"

#include "appobject_fixture.h"
#include "base/tlk_fixture.h"
#include "support/testenv.h"
#include "support/tlkbuilder.h"
#include "support/writefaults.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The talk-table world (a talk table of a chosen language, a resource manager over an "override" folder for
// tables) with the settings file in its scratch folder.
class GameOptionsTest : public tlktest::TalkTableWorldTest<>
{
protected:
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        TalkTableWorldTest::SetUp();
    }
    void TearDown() override
    {
        TalkTableWorldTest::TearDown();
        SetModuleFileNameOverride("");
    }

    void LoadTalkTable(uint32_t language)
    {
        vesktest::TlkOptions options;
        options.language = language;
        vesktest::WriteTlk(m_dir.Join("English/dialog.tlk"), {{0, "text"}}, options);
        ASSERT_TRUE(m_table.Load("LOCALIZEDROOT:dialog"));
    }

};

TEST_F(GameOptionsTest, GoreIsOfferedOnlyWithATalkTableOfLanguageZero)
{
    struct Case
    {
        int language; // -1: no talk table
        int expectedGore;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{2, 0}})
    {
        SCOPED_TRACE(c.language);
        m_table.Close();
        if (c.language >= 0)
            LoadTalkTable(uint32_t(c.language));
        // A stored gore value is ignored without a language-0 table, and never written for one.
        SettingsSerializer::WriteInt("Feedback", "Gore", 7);
        CGameOptions options;
        EXPECT_EQ(options.m_nSubtitles, 2);
        EXPECT_EQ(options.m_bGore, c.language == 0 ? 7 : c.expectedGore);
        options.m_bGore = 5;
        options.Save();
        EXPECT_EQ(SettingsSerializer::ReadInt("Feedback", "Gore", -1, true), c.language == 0 ? 5 : 7);
    }
}

TEST_F(GameOptionsTest, MinigameRecordsAreKeptInTheSettings)
{
    {
        CGameOptions options;
        EXPECT_EQ(options.GetHighScore(3), -1);
        EXPECT_EQ(options.GetHighScore(20), -1);

        // Out of range: no record, but the options are saved all the same.
        options.m_nMusicVolume = 55;
        EXPECT_FALSE(options.RecordHighScore(20, 500));
        EXPECT_EQ(SettingsSerializer::ReadInt("Sound", "MusicVolume", -1, true), 55);

        EXPECT_TRUE(options.RecordHighScore(3, 500));
        EXPECT_FALSE(options.RecordHighScore(3, 400)) << "a lower score keeps the record";
        EXPECT_EQ(SettingsSerializer::ReadInt("Minigame", "HighScore3", -1, true), 500);

        EXPECT_FALSE(options.IsMiniGameUnlocked(5));
        EXPECT_EQ(options.UnlockMiniGame(5), 1);
        EXPECT_EQ(options.UnlockMiniGame(32), 0);
        EXPECT_TRUE(options.IsMiniGameUnlocked(5));
        EXPECT_FALSE(options.IsMiniGameUnlocked(40));

        // Unlock values fill the first free entry once each; a full list takes no more.
        for (int32_t value = 100; value < 110; ++value)
            options.RecordUnlock(value);
        options.RecordUnlock(100);
        EXPECT_EQ(options.GetUnlocked(0), 100);
        EXPECT_EQ(options.GetUnlocked(9), 109);
        options.RecordUnlock(200);
        for (int32_t i = 0; i < CGameOptions::kUnlockedCount; ++i)
            EXPECT_NE(options.GetUnlocked(i), 200);
        options.SetSpecial(1, 42);
    }
    // A new run reads them back.
    CGameOptions options;
    EXPECT_EQ(options.GetHighScore(3), 500);
    EXPECT_TRUE(options.IsMiniGameUnlocked(5));
    EXPECT_EQ(options.GetUnlocked(4), 104);
    EXPECT_EQ(options.GetSpecial(1), 42);

    SettingsSerializer::WriteInt("Debug", "MiniGamesUnlocked", 1);
    EXPECT_TRUE(options.IsMiniGameUnlocked(40)) << "the debug key unlocks every mission";
}

// Options saved while the settings file cannot be replaced, failed at any step in any way, report the
// failure and leave the stored options as the next run reads them.
TEST_F(GameOptionsTest, ASaveFailedAtAnyWriteStepKeepsTheStoredOptions)
{
    {
        CGameOptions stored;
        stored.m_nMusicVolume = 55;
        stored.m_nSubtitles = 1;
        ASSERT_TRUE(stored.Save());
    }
    const std::string settings = m_dir.Join("VeskRealm.ini");
    const std::string storedFile = vesktest::ReadFile(settings);

    CGameOptions options;
    options.m_nMusicVolume = 20;
    options.m_nSubtitles = 3;
    options.SetCombatDifficulty(0);
    vesktest::ScopedWriteSeam seam;
    ASSERT_TRUE(options.Save());
    const uint64_t steps = seam.Steps();
    ASSERT_GT(steps, 0u);
    for (PlatformWriteFault fault : vesktest::kWriteFaults)
    {
        for (uint64_t step = 1; step <= steps; ++step)
        {
            vesktest::WriteFile(settings, storedFile);
            seam.Arm(step, fault);
            const std::string what = vesktest::ScopedWriteSeam::Describe(fault, step);
            EXPECT_FALSE(options.Save()) << what;
            seam.Reset();
            EXPECT_EQ(vesktest::ReadFile(settings), storedFile) << what;
            CGameOptions next;
            EXPECT_EQ(next.m_nMusicVolume, 55u) << what;
            EXPECT_EQ(next.m_nSubtitles, 1) << what;
            EXPECT_EQ(next.m_nCombatDifficulty, 1) << what;
        }
    }
}

TEST_F(GameOptionsTest, DamageMultipliersComeFromTheTableAndDefaultToOne)
{
    {
        CGameOptions options;
        EXPECT_FLOAT_EQ(options.GetDamageToPlayer(), 1.0f) << "no table: the multipliers stay 1.0";
        EXPECT_FLOAT_EQ(options.GetDamageFromPlayer(), 1.0f);
        EXPECT_FLOAT_EQ(options.GetMinigameModifier(), 1.0f);
    }
    vesktest::WriteFile(m_dir.Join("override/diffmodify.2da"),
                        std::string("2DA V2.0\n\n   DamageToPC DamageFromPC Minigame\n"
                                    "0  0.5        2.0          0.25\n"
                                    "1  1.0        1.0          1.0\n"
                                    "2  1.5        0.75         1.5\n"
                                    "3  2.0        0.5          2.0\n"
                                    "4  3.0        0.25         3.0\n"));
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    SettingsSerializer::WriteInt("Difficulty", "Combat", 2);
    CGameOptions options;
    EXPECT_FLOAT_EQ(options.GetDamageToPlayer(), 1.5f);
    EXPECT_FLOAT_EQ(options.GetDamageFromPlayer(), 0.75f);
    EXPECT_FLOAT_EQ(options.GetMinigameModifier(), 1.5f);
    options.SetCombatDifficulty(0);
    EXPECT_FLOAT_EQ(options.GetDamageToPlayer(), 0.5f);
}

TEST_F(GameOptionsTest, ControlSchemeChoosesItsIconAndButtonsTheirs)
{
    CGameOptions options;
    EXPECT_EQ(options.GetControlSchemeIcon(), CResRef("ctrl_stype"));
    options.SetControlScheme(0);
    EXPECT_EQ(options.GetControlSchemeIcon(), CResRef("ctrl_stand"));
    EXPECT_STREQ(CGameOptions::GetButtonIconName(0), "ui_button_a");
    EXPECT_STREQ(CGameOptions::GetButtonIconName(7), "ui_RButton");
    EXPECT_STREQ(CGameOptions::GetButtonIconName(8), "");
    EXPECT_STREQ(CGameOptions::GetButtonIconName(-1), "");
}

} // namespace

namespace apptest
{
namespace
{
using ScopedPauseTest = AppObjectTest;

TEST_F(ScopedPauseTest, NestedTokensPauseOnceAndResumeWithTheLast)
{
    EXPECT_EQ(CScopedPause::GetCount(), 0);
    {
        CScopedPause outer;
        EXPECT_EQ(m_app->m_bPaused, 1);
        {
            CScopedPause inner;
            EXPECT_EQ(CScopedPause::GetCount(), 2);
        }
        EXPECT_EQ(m_app->m_bPaused, 1) << "the outer token still holds the pause";
    }
    EXPECT_EQ(m_app->m_bPaused, 0);
    EXPECT_EQ(CScopedPause::GetCount(), 0);
}
} // namespace
} // namespace apptest
