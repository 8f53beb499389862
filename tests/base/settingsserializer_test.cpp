#include "base/settingsserializer.h"

#include "base/qorstring.h"
#include "platform/win32/files.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using vesktest::ReadFile;
using vesktest::ScopedTempDir;
namespace fs = std::filesystem;

// Starts the store as if the executable lived in a fresh scratch folder.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
    }
    void TearDown() override { SetModuleFileNameOverride(""); }

    std::string IniPath() const { return m_dir.Join("VeskRealm.ini"); }
    std::string Ini() const { return ReadFile(IniPath()); }
    fs::file_time_type Stamp() const { return fs::last_write_time(IniPath()); }

    ScopedTempDir m_dir;
};

TEST_F(SettingsTest, FirstRunWritesEveryKeyButDebug)
{
    EXPECT_EQ(fs::current_path().string(), m_dir.Path());
    EXPECT_EQ(std::string(SettingsSerializer::GetSettingsPath()), IniPath());

    const std::string ini = Ini();
    const char* const expected[] = {
        "Combat=1",        "Minigame=1",      "Subtitles=2",     "Rumble=1",           "MiniMapMode=1",
        "ShellChapter=1",  "SaveGameSortAscending=0",            "ScreenShotJpg=1",    "ClampFPS=1",
        "MGStatus=0",      "WeaponStatus=0",  "EnviroFX=1",      "NoSound=0",          "SoundFXVolume=80",
        "MusicVolume=80",  "MovieVolume=80",  "VoiceVolume=80",  "D3DAdapter=0",       "Widescreen=0",
        "ScrW=640",        "ScrH=480",        "DispFmt=1",       "Windowed=0",         "SkinSW=0",
        "SoftShadows=1",   "FSAA=0",          "BloomLighting=1", "FrameBufferFx=1",    "FocusTrails=1",
        "ForceShader1=0",  "NoMovies=0",      "NoLogos=0",       "FontScale=50",       "AllowAtiFSAA=0",
        "PresentImmediate=0",                 "VertexOpt=1"};
    for (const char* line : expected)
        EXPECT_NE(ini.find(line), std::string::npos) << line;
    for (const char* section : {"[Difficulty]", "[Feedback]", "[Game]", "[Minigame]", "[Sound]", "[Render]"})
        EXPECT_NE(ini.find(section), std::string::npos) << section;
    EXPECT_EQ(ini.find("Debug"), std::string::npos);
    EXPECT_EQ(ini.find("ShowFPS"), std::string::npos);
}

TEST_F(SettingsTest, SecondInitRewritesNothing)
{
    const std::string before = Ini();
    const auto stamp = Stamp();
    SettingsSerializer::Init("VeskRealm");
    EXPECT_EQ(Ini(), before);
    EXPECT_EQ(Stamp(), stamp);
}

TEST_F(SettingsTest, DebugSectionAndNoWriteReadsNeverWrite)
{
    const auto stamp = Stamp();
    EXPECT_EQ(SettingsSerializer::ReadInt("Debug", "AutoLoad", 7), 7);
    EXPECT_EQ(SettingsSerializer::ReadInt("debug", "ShowFPS", 0), 0);
    EXPECT_STREQ(SettingsSerializer::ReadString("Debug", "Name", "x"), "x");
    EXPECT_EQ(SettingsSerializer::ReadInt("Game", "LogExceptions", 1, true), 1);
    EXPECT_STREQ(SettingsSerializer::ReadString("Game", "Title", "t", true), "t");
    EXPECT_EQ(Stamp(), stamp);
    EXPECT_EQ(Ini().find("LogExceptions"), std::string::npos);
}

TEST_F(SettingsTest, ReadsWriteBackTheirValue)
{
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "RefreshRate", 60), 60);
    EXPECT_NE(Ini().find("RefreshRate=60"), std::string::npos);
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "RefreshRate", 75), 60) << "a stored value wins";

    EXPECT_STREQ(SettingsSerializer::ReadString("InputOptions", "Jump", "Space"), "Space");
    EXPECT_NE(Ini().find("Jump=Space"), std::string::npos);

    // Negative values round-trip.
    SettingsSerializer::WriteInt("Minigame", "HighScore3", -1);
    EXPECT_EQ(SettingsSerializer::ReadInt("Minigame", "HighScore3", 5), -1);
}

TEST_F(SettingsTest, TextThatIsNotANumberReadsZeroAndIsReplaced)
{
    SettingsSerializer::WriteString("Render", "FSAA", "lots");
    EXPECT_EQ(SettingsSerializer::ReadInt("Render", "FSAA", 0), 0);
    EXPECT_NE(Ini().find("FSAA=0"), std::string::npos);
    EXPECT_EQ(Ini().find("lots"), std::string::npos);
}

TEST_F(SettingsTest, LongTextsAreWrittenOnceAndKeptWhole)
{
    const std::string longText(300, 'k');
    SettingsSerializer::WriteString("Config1", "Binding", longText.c_str());
    EXPECT_NE(Ini().find("Binding=" + longText), std::string::npos);
    const auto stamp = Stamp();
    SettingsSerializer::WriteString("Config1", "Binding", longText.c_str());
    EXPECT_EQ(Stamp(), stamp) << "an unchanged long text is not rewritten";

    // A read hands back at most 127 characters.
    EXPECT_EQ(std::string(SettingsSerializer::ReadString("Config1", "Binding", "", true)), longText.substr(0, 127));
}

TEST_F(SettingsTest, ABatchWritesWhatWritesOneByOneWouldAndNothingWhenUnchanged)
{
    // Unchanged values: the file keeps its time stamp.
    const auto stamp = Stamp();
    SettingsSerializer::WriteBatch unchanged;
    unchanged.AddInt("Sound", "MusicVolume", 80);
    unchanged.AddInt("Render", "ScrW", 640);
    unchanged.Commit();
    EXPECT_EQ(Stamp(), stamp);

    SettingsSerializer::WriteBatch batch;
    batch.AddInt("Sound", "MusicVolume", 35);
    batch.AddInt("Minigame", "Special2", -1);
    batch.AddString("Config1", "Jump", "Space");
    batch.AddInt("Render", "ScrW", 640);
    batch.Commit();
    const std::string batched = Ini();

    ScopedTempDir other;
    SetModuleFileNameOverride(other.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    SettingsSerializer::WriteInt("Sound", "MusicVolume", 35);
    SettingsSerializer::WriteInt("Minigame", "Special2", -1);
    SettingsSerializer::WriteString("Config1", "Jump", "Space");
    SettingsSerializer::WriteInt("Render", "ScrW", 640);
    EXPECT_EQ(ReadFile(other.Join("VeskRealm.ini")), batched);
    EXPECT_NE(batched.find("MusicVolume=35"), std::string::npos);
}

TEST_F(SettingsTest, ExeDriveRootIsTheFirstFolder)
{
    char root[16];
    SettingsSerializer::GetExeDriveRoot(root, sizeof(root));
    EXPECT_STREQ(root, "/");
}

TEST(ReadIniString, ReadsAnyProfileFileAsNamed)
{
    ScopedTempDir dir;
    // The name reaches the profile function unchanged: "HD0:art" is a file of that name in the current folder.
    vesktest::WriteFile(dir.Join("HD0:art"), "[Autoload]\r\nArea=m01aa\r\nStartPosition=\r\n");
    CQorString area("unchanged");
    EXPECT_TRUE(ReadIniString(area, "HD0:art", "autoload", "Area"));
    EXPECT_STREQ(area.CStr(), "m01aa");

    CQorString start("unchanged");
    EXPECT_FALSE(ReadIniString(start, "HD0:art", "Autoload", "StartPosition"));
    EXPECT_FALSE(ReadIniString(start, "HD0:art", "Autoload", "Missing"));
    EXPECT_FALSE(ReadIniString(start, "nofile.ini", "Autoload", "Area"));
    EXPECT_STREQ(start.CStr(), "unchanged");
}

} // namespace
