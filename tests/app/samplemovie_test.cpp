// The sample data's logo movie through the real movie library: every frame decodes, the square that
// crosses it is where the movie description puts it, and its sound track decodes in full; and the same
// movie played full screen by the running program's main loop.
#include "combat/rumblemanager.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "platform/bink/bink.h"
#include "render/engineservices.h"
#include "render/rendersystem.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "support/testpaths.h"

#include "sampleapp_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

struct Rgb565
{
    int r, g, b;
};

Rgb565 TexelAt(const std::vector<uint8_t>& image, int pitch, int x, int y)
{
    uint16_t texel = 0;
    std::memcpy(&texel, image.data() + size_t(y) * size_t(pitch) + size_t(x) * 2, 2);
    return {texel >> 11, (texel >> 5) & 63, texel & 31};
}

TEST(SampleMovieTest, TheLogoMovieDecodesEveryFrameAndItsSound)
{
    const std::string path = vesktest::GameDataDir() + "/English/Movies/Tnlogo.bik";
    HBINK bink = BinkOpen(path.c_str(), 0);
    ASSERT_NE(bink, nullptr) << BinkGetError();
    EXPECT_EQ(bink->Width, 160u);
    EXPECT_EQ(bink->Height, 96u);
    ASSERT_EQ(bink->Frames, 30u);
    EXPECT_DOUBLE_EQ(BinkFrameRate(bink), 15.0);

    const int pitch = int(bink->Width) * 2;
    std::vector<uint8_t> image(size_t(pitch) * bink->Height);
    for (uint32_t frame = 1; frame <= bink->Frames; frame++)
    {
        ASSERT_EQ(bink->FrameNum, frame);
        ASSERT_EQ(BinkDoFrame(bink), 0) << frame;
        ASSERT_EQ(
            BinkCopyToBuffer(bink, image.data(), pitch, bink->Height, 0, 0, BINKSURFACE565 | BINKCOPYALL), 0);
        // The 32-px square starts at the left edge and reaches the right edge on the last frame: it covers
        // the centre (80, 48) from frame 13 (left 52) to frame 19 (left 79). Frames near its edges are
        // not judged, since the encoder softens them.
        const Rgb565 centre = TexelAt(image, pitch, 80, 48);
        if (frame >= 14 && frame <= 17)
        {
            EXPECT_GE(centre.r, 27) << frame;
            EXPECT_NEAR(centre.g, 44, 3) << frame;
        }
        else if (frame <= 11 || frame >= 21)
        {
            EXPECT_LE(centre.r, 4) << frame;
            EXPECT_NEAR(centre.b, 6, 2) << frame;
        }
        BinkNextFrame(bink);
    }
    EXPECT_EQ(bink->FrameNum, 1u) << "after the last frame the movie starts again";
    // Two seconds of tone at 44100 Hz, 16-bit stereo.
    EXPECT_NEAR(double(BinkDecodedSoundBytes(bink)), 2.0 * 44100 * 4, 44100 * 4 * 0.05);
    BinkClose(bink);
}

// The movie layer is handed the sound device when a movie starts; once the sound system has shut down, a
// movie opened directly must not reach the device that is gone (the sanitizer build reports it if it does).
TEST(SampleMovieTest, AMovieOpenedAfterTheSoundShutdownDoesNotReachTheOldDevice)
{
    DSoundUseLoopback(44100);
    ASSERT_EQ(SOUNDAPI_Init(nullptr, 0), DS_OK);
    ASSERT_NE(SOUNDAPI_GetDevice(), nullptr);
    BinkSetSoundSystem(BinkOpenDirectSound, reinterpret_cast<uintptr_t>(SOUNDAPI_GetDevice()));
    SOUNDAPI_Shutdown();
    DSoundUseLoopback(0);

    HBINK bink = BinkOpen((vesktest::GameDataDir() + "/English/Movies/Tnlogo.bik").c_str(), 0);
    ASSERT_NE(bink, nullptr) << BinkGetError();
    EXPECT_EQ(BinkDoFrame(bink), 0);
    BinkClose(bink);
}

class SampleMovieLoopTest : public vesktest::SampleAppTest
{
};

TEST_F(SampleMovieLoopTest, TheMainLoopShowsEveryFrameOfTheLogoMovieThenGoesBackToTheGame)
{
    CManualClock clock;
    SetPlatformClock(&clock);
    CQorMoviePlayer* player = g_pAppBase->m_pMoviePlayer;
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Play("Tnlogo"), -1);
    ASSERT_EQ(player->GetFrameCount(), 30);
    // The sample "movierumble" table gives the logo one pattern, played while the movie shows.
    CRumbleManager* rumble = g_pAppBase->m_pRumble;
    ASSERT_NE(rumble, nullptr);
    EXPECT_TRUE(rumble->IsMovieMode());
    EXPECT_EQ(rumble->GetActiveCount(), 1);
    int presented = 0;
    for (int frame = 0; frame < 100 && player->IsPlaying(); frame++)
    {
        m_loop->RunFrame();
        presented += player->m_bFramePresented;
        clock.AdvanceMilliseconds(70);
    }
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(presented, 30);
    EXPECT_FALSE(rumble->IsMovieMode()) << "closing the movie ends its rumble";
    EXPECT_EQ(rumble->GetActiveCount(), 0);
    EXPECT_TRUE(rumble->IsEnabled()) << "game patterns may still rumble";
    if (g_pSound)
    {
        EXPECT_EQ(g_pSound->GetPauseCount(), 0) << "the sound paused for the movie plays again";
    }
    SetPlatformClock(&m_clock);
}

// A device reset while the loading screen plays its movie: the render system pauses that player and gives up
// the movie's surfaces before the reset, and makes them again and plays on after it.
TEST_F(SampleMovieLoopTest, ADeviceResetPausesTheLoadingScreensMovieAndResumesIt)
{
    EXPECT_EQ(GetLoadingScreenMovie(), nullptr) << "no loading screen";
    auto* loading = g_pAppBase->m_pGuiManager->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(loading, nullptr);
    CQorMoviePlayer* player = loading->GetMoviePlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->Play("Tnlogo"), -1);
    IEngineMoviePlayer* movie = GetLoadingScreenMovie();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->IsPlaying());
    ASSERT_NE(CQorMoviePlayer::GetSharedTexture(), nullptr);

    ASSERT_NE(g_pRenderSystem, nullptr);
    g_pRenderSystem->BeforeReset();
    EXPECT_EQ(CQorMoviePlayer::GetSharedTexture(), nullptr) << "the movie's surfaces are given up";
    g_pRenderSystem->AfterReset();
    EXPECT_NE(CQorMoviePlayer::GetSharedTexture(), nullptr);
    EXPECT_TRUE(player->IsPlaying());
    player->Stop();
}

} // namespace
