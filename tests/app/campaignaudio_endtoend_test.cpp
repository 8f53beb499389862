// The sample campaign's sound and movie in the running program: the marsh's music and ambience are started
// from the first frame under the player's control, a fight switches to the battle piece and its end brings
// the marsh's back (each change of piece with no record lost: the sanitizer build reports one); the first
// crossing into the fen plays the hold's arrival movie full screen, then the hold's own music and ambience.
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/settingsserializer.h"
#include "creatures/playercreature.h"
#include "frontend/panelloadingscreen.h"
#include "gui/paneltypes.h"
#include "platform/win32/system.h"
#include "render/screenshot.h"
#include "sound/qormovieplayer.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "world/area.h"
#include "world/areaambients.h"

#include "support/bmppicture.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{

// The test's clock, with a look at the program each time it sleeps: a movie that plays inside one frame of
// the main loop sleeps between its frames, so this is where the test sees it.
class WatchingClock : public IPlatformClock
{
public:
    explicit WatchingClock(CManualClock& clock) : m_Clock(clock) {}
    uint64_t NowNanoseconds() override { return m_Clock.NowNanoseconds(); }
    void SleepMilliseconds(DWORD ms) override
    {
        m_Clock.SleepMilliseconds(ms);
        if (m_OnSleep)
            m_OnSleep();
    }
    std::function<void()> m_OnSleep;

private:
    CManualClock& m_Clock;
};

class CampaignAudioEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }

    // A cue is heard: it has a voice on the sound device and that voice plays (not held back, not paused).
    static bool Heard(const CSoundCue& cue)
    {
        return cue.m_pInstance != nullptr && cue.m_pInstance->nVoice != -1 &&
               (SOUNDAPI_GetStatus(cue.m_pInstance->nVoice) & SOUNDAPI_FLAG_PLAYING) != 0;
    }
    // The music of the track plays: the piece the track names, started on the music cue and heard.
    static void ExpectMusic(uint16_t track, int variation, const char* what)
    {
        ASSERT_NE(g_pSound, nullptr);
        ASSERT_TRUE(g_pSound->IsOn());
        EXPECT_FALSE(g_pSound->IsHoldingSounds()) << what;
        EXPECT_EQ(g_pSound->GetCurrentTrack(), track) << what;
        EXPECT_EQ(g_pSound->GetMusicVariation(), variation) << what;
        EXPECT_TRUE(g_pSound->GetMusicCue()->IsPlaying()) << what;
        EXPECT_TRUE(Heard(*g_pSound->GetMusicCue())) << what;
    }
    // The area's own ambient sounds, each started and heard, named by cue.
    static void ExpectAmbience(std::initializer_list<const char*> cues)
    {
        CAreaAmbients* ambients = Area()->GetAmbients();
        ASSERT_NE(ambients, nullptr);
        ASSERT_EQ(ambients->GetBaseCount(), cues.size());
        uint32_t index = 0;
        for (const char* name : cues)
        {
            CSoundCue& cue = ambients->GetBaseCue(index++);
            EXPECT_TRUE(cue.IsPlaying()) << name;
            EXPECT_TRUE(Heard(cue)) << name;
            EXPECT_EQ(cue.m_nCueIndex, g_pSound->FindCueEntry(name)->nCueIndex) << name;
        }
    }
};

TEST_F(CampaignAudioEndToEnd, TheMarshPlaysItsMusicAndAmbienceAndAFightPlaysTheBattleMusicUntilItEnds)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    ExpectMusic(150, 1, "the marsh's piece");
    ExpectAmbience({"amb_marsh"});

    CPlayerCreature* player = Player();
    CCreature* a = CreatureByTag("cr_raider_a");
    CCreature* b = CreatureByTag("cr_raider_b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    WalkBetween(*a, *b, [&] { return player->m_bInCombat != 0; });
    ASSERT_EQ(player->m_bInCombat, 1) << "the raiders took the player into a fight";
    Frames(*m_loop, 2);
    ExpectMusic(3300, 3, "the battle piece");
    EXPECT_TRUE(Area()->GetAmbients()->GetBaseCue(0).IsPlaying()) << "the marsh goes on under the fight";

    a->ApplyDeath(0, 1, 0);
    b->ApplyDeath(0, 1, 0);
    for (int frame = 0; frame < 400 && player->m_bInCombat != 0; ++frame)
        Frames(*m_loop, 1);
    ASSERT_EQ(player->m_bInCombat, 0) << "the fight ended";
    Frames(*m_loop, 2);
    ExpectMusic(150, 1, "the marsh's piece again");
}

TEST_F(CampaignAudioEndToEnd, TheFirstCrossingIntoTheFenPlaysTheArrivalMovieThenTheHoldsMusicAndAmbience)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    player->SetPosition(Vector{-8.5f, 9.0f, player->GetPosition().z}, 0);
    Frames(*m_loop, 2);

    // While the movie plays (its frames inside the crossing's frame), Print Screen is asked for once it is
    // halfway through: the loading frame that shows the next movie frame saves the picture.
    SettingsSerializer::WriteInt("Game", "ScreenShotJpg", 0);
    WatchingClock clock(m_clock);
    int32_t lastFrame = 0;
    int32_t frameCount = 0;
    int32_t shotAt = 0;
    clock.m_OnSleep = [&]
    {
        auto* screen = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
        CQorMoviePlayer* movie = screen != nullptr ? screen->GetMoviePlayer() : nullptr;
        if (movie == nullptr || !movie->IsPlaying())
            return;
        lastFrame = movie->GetFrameNumber();
        frameCount = movie->GetFrameCount();
        if (shotAt == 0 && lastFrame >= frameCount / 2)
        {
            ScreenShotRequested = 1;
            shotAt = lastFrame;
        }
    };
    SetPlatformClock(&clock);
    const auto inFen = [] { return Area() != nullptr && Area()->GetTag() == "fenhold"; };
    WalkTowards(Vector{-8.5f, 13.0f, 0.0f}, 400, inFen);
    SetPlatformClock(&m_clock);
    ASSERT_TRUE(inFen()) << "the gate took the player into the fen";
    EXPECT_EQ(frameCount, 24) << "the arrival movie played on the crossing";
    EXPECT_EQ(lastFrame, frameCount) << "to its last frame";
    ASSERT_GT(shotAt, 0);

    if (!m_recording)
    {
        // The movie's picture stretched over the 640 x 480 screen (2 x 2.5 per movie pixel): its dark green
        // field, and on the middle row the pale 64-pixel square (128 screen pixels) on its way across.
        vesktest::Picture picture;
        ASSERT_TRUE(picture.Read(m_install->Dir().Join("Screen0001.bmp"))) << "the movie's frame was saved";
        const vesktest::Rgb field{0x0E, 0x3A, 0x24};
        const vesktest::Rgb square{0xD8, 0xE8, 0xF0};
        for (unsigned x : {20u, 320u, 620u})
            EXPECT_TRUE(vesktest::Near(picture.At(x, 60), field, 12))
                << x << ": " << vesktest::Describe(picture.At(x, 60));
        int pale = 0;
        unsigned first = 0;
        for (unsigned x = 0; x < picture.width; ++x)
            if (vesktest::Near(picture.At(x, 240), square, 12))
            {
                first = pale == 0 ? x : first;
                ++pale;
            }
        EXPECT_NEAR(pale, 128, 8) << "the square, once, on the middle row";
        EXPECT_GT(first, 40u) << "halfway across, not at an edge";
        EXPECT_LT(first, 480u);
        EXPECT_TRUE(vesktest::Near(picture.At(first > 20 ? first - 20 : 0, 240), field, 12));
    }

    // After the movie: the hold under the player's control, with its music and ambience.
    PlayUntilControlled();
    Frames(*m_loop, 2);
    EXPECT_EQ(g_pAppBase->m_pGuiManager->GetPanel(kPanelLoadingScreen), nullptr);
    ExpectMusic(250, 2, "the hold's piece");
    ExpectAmbience({"amb_wind", "amb_hearth"});
}

} // namespace
