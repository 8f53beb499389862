// The sound manager's stored state: volumes, the counted pause and the music hold.
#include "sound/qorsound.h"

#include <gtest/gtest.h>

namespace
{

TEST(QorSoundTest, VolumesAreClampedToUnitRange)
{
    CQorSound sound;
    sound.SetMusicVolume(80 * 0.01f);
    sound.SetDialogVolume(-0.5f);
    sound.SetEffectsVolume(1.5f);
    EXPECT_FLOAT_EQ(sound.GetMusicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(sound.GetDialogVolume(), 0.0f);
    EXPECT_FLOAT_EQ(sound.GetEffectsVolume(), 1.0f);
}

TEST(QorSoundTest, PauseIsCountedAndMusicPausesOnlyWhenAsked)
{
    CQorSound sound;
    sound.ResumeAll(); // an unmatched resume changes nothing
    EXPECT_EQ(sound.GetPauseCount(), 0);

    sound.PauseAll(false);
    EXPECT_FALSE(sound.IsMusicPaused());
    sound.PauseAll(true);
    EXPECT_TRUE(sound.IsMusicPaused());
    sound.ResumeAll();
    EXPECT_FALSE(sound.IsMusicPaused());
    EXPECT_EQ(sound.GetPauseCount(), 1);
    sound.ResumeAll();
    EXPECT_EQ(sound.GetPauseCount(), 0);
}

TEST(QorSoundTest, MusicHoldKeepsTheRequestedTrackWaiting)
{
    CQorSound sound;
    sound.m_nMusicHold = 1;
    sound.RequestMusic(7, 1, 0);
    EXPECT_EQ(sound.GetCurrentTrack(), 0);
    sound.Update(nullptr, 0);
    EXPECT_EQ(sound.GetCurrentTrack(), 0);

    sound.m_nMusicHold = 0;
    sound.UpdateMusic();
    EXPECT_EQ(sound.GetCurrentTrack(), 7);
    // Track 0 applied at once is silence.
    sound.RequestMusic(0, 1, 0);
    EXPECT_EQ(sound.GetCurrentTrack(), 0);
}

TEST(QorSoundTest, UpdateTakesTheListenerPose)
{
    CQorSound sound;
    CSoundListenerPose pose;
    pose.position = {1.0f, 2.0f, 3.0f};
    sound.Update(&pose, 0);
    EXPECT_EQ(sound.GetListener().position, pose.position);
    sound.Update(nullptr, 0); // no camera: the listener stays where it was
    EXPECT_EQ(sound.GetListener().position, pose.position);
}

} // namespace
