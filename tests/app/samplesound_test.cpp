// The sample data's sound install, heard through the real voice layer on the loopback device: the menu
// music starts, and the change to the area music fades the menu piece out while the area piece plays.
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundcue.h"
#include "support/testpaths.h"

#include "support/soundfixture.h"
#include "support/soundinstall.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using namespace vesktest;

bool Plays(int32_t voice)
{
    return voice != -1 && (SOUNDAPI_GetStatus(voice) & SOUNDAPI_FLAG_PLAYING) != 0;
}

TEST(SampleSoundTest, TheMenuMusicIsHeardAndTheAreaMusicFadesItOut)
{
    ScopedTempDir dir;
    ScopedQorBase base;
    std::filesystem::create_directory_symlink(std::filesystem::path(vesktest::GameDataDir()) / "Sound",
                                              "Sound");
    ScopedSoundManager sound;
    ASSERT_TRUE(sound->IsOn());

    sound->StartMusic(false);
    EXPECT_EQ(sound->GetMusicVariation(), 0) << "the menu piece";
    EXPECT_GT(Rms(RenderLoopback(0.5)), 0.05) << "the menu music is in the mix";

    // Area tracks 100 to 199 name the area piece; the sheet's transition fades the menu piece out over 2 s.
    sound->RequestMusic(150, 0, 0);
    sound->Update(nullptr, 0);
    EXPECT_EQ(sound->GetMusicVariation(), 1);
    EXPECT_TRUE(sound->IsMusicFadingOut());
    EXPECT_TRUE(Plays(sound->GetOldMusicVoice()));
    EXPECT_TRUE(Plays(sound->GetMusicCue()->GetVoice()));
    EXPECT_GT(Rms(RenderLoopback(0.5)), 0.05);
}

} // namespace
