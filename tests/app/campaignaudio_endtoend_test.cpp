// The sample campaign's sound in the running program: the marsh's music and ambience are started from the
// first frame under the player's control, a fight switches to the battle piece and its end brings the marsh's
// back (each change of piece with no record lost: the sanitizer build reports one); the crossing into the
// fen starts the hold's own music and ambience.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "world/area.h"
#include "world/areaambients.h"

#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{

class CampaignAudioEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }

    // The music of the track plays: the piece the track names, started on the music cue.
    static void ExpectMusic(uint16_t track, int variation, const char* what)
    {
        ASSERT_NE(g_pSound, nullptr);
        ASSERT_TRUE(g_pSound->IsOn());
        EXPECT_EQ(g_pSound->GetCurrentTrack(), track) << what;
        EXPECT_EQ(g_pSound->GetMusicVariation(), variation) << what;
        EXPECT_TRUE(g_pSound->GetMusicCue()->IsPlaying()) << what;
    }
    // The area's own ambient sounds, each started, named by cue.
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

TEST_F(CampaignAudioEndToEnd, TheCrossingIntoTheFenStartsTheHoldsMusicAndAmbience)
{
    BeginNewGame();
    PlayUntilControlled();
    CPlayerCreature* player = Player();
    player->SetPosition(Vector{-8.5f, 9.0f, player->GetPosition().z}, 0);
    Frames(*m_loop, 2);
    const auto inFen = [] { return Area() != nullptr && Area()->GetTag() == "fenhold"; };
    WalkTowards(Vector{-8.5f, 13.0f, 0.0f}, 400, inFen);
    ASSERT_TRUE(inFen()) << "the gate took the player into the fen";
    PlayUntilControlled();
    Frames(*m_loop, 2);
    ExpectMusic(250, 2, "the hold's piece");
    ExpectAmbience({"amb_wind", "amb_hearth"});
}

} // namespace
