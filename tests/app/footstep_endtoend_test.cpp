// Footsteps in the running program on the sample data: the sample body's walk carries "Footstep" events, and
// the player walking with W over the shore plays the shore's footstep cue through its own sound source; a
// step the head model reports is not heard.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "sound/qorsound.h"
#include "sound/soundapi.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"
#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

class FootstepEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // The voice of the first wave of a cue's first sound (a one-shot plays on it); -2 without the cue.
    static int32_t CueWaveVoice(const char* cue)
    {
        CCueEntry* entry = g_pSound->FindCueEntry(cue);
        if (entry == nullptr || entry->aRefs.empty() || entry->aRefs[0].pSound == nullptr ||
            entry->aRefs[0].pSound->aVariations.empty())
            return -2;
        const CSBVariation& variation = entry->aRefs[0].pSound->aVariations[0];
        if (variation.pWaveList == nullptr || variation.nWaveIndex < 0 ||
            variation.nWaveIndex >= variation.pWaveList->GetCount())
            return -2;
        return variation.pWaveList->aEntries[size_t(variation.nWaveIndex)].nVoice;
    }
    // Whether the voice plays the cue's wave, itself or as one of its pooled copies.
    static bool FromCue(int32_t voice, const char* cue)
    {
        const SOUNDAPI_SOUND* wave = SOUNDAPI_Decode(CueWaveVoice(cue));
        const SOUNDAPI_SOUND* played = SOUNDAPI_Decode(voice);
        return wave != nullptr && played != nullptr && (played == wave || played->pPoolOwner == wave);
    }
    static bool Plays(int32_t voice)
    {
        return voice != -1 && (SOUNDAPI_GetStatus(voice) & SOUNDAPI_FLAG_PLAYING) != 0;
    }
};

TEST_F(FootstepEndToEnd, WalkingOnTheShorePlaysTheShoresFootstepAndTheHeadsStepsAreNotHeard)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    ASSERT_NE(g_pSound, nullptr);
    ASSERT_TRUE(g_pSound->IsOn());
    CPlayerCreature* player = Player();
    CGameObject_SoundSource* pSource = player->GetSoundSource();
    pSource->m_nOneShotVoice = -1;
    Frames(*m_loop, 10);
    EXPECT_EQ(pSource->m_nOneShotVoice, -1) << "no step while standing";

    // Up to a second of W: the walk's steps fall at 0.3 s and 0.9 s of each cycle.
    PushKey(SDL_SCANCODE_W, true);
    for (int i = 0; i < 20 && pSource->m_nOneShotVoice == -1; ++i)
        Frames(*m_loop, 1);
    const int32_t step = pSource->m_nOneShotVoice;
    PushKey(SDL_SCANCODE_W, false);
    Frames(*m_loop, 1);
    ASSERT_NE(step, -1) << "a step was heard";
    EXPECT_TRUE(FromCue(step, "fs_earth")) << "the shore's footstep cue";
    EXPECT_FALSE(FromCue(step, "fs_splash"));

    // The step goes through the player's own sound source; the head model's step is ignored.
    CAnimBase* pBase = player->GetAnimBase();
    ASSERT_NE(pBase, nullptr);
    pSource->m_nOneShotVoice = -1;
    player->OnFootstep(pBase->GetModel(CANIMBASE_CREATURE_HEAD), 0);
    EXPECT_EQ(pSource->m_nOneShotVoice, -1) << "the head's step";
    player->OnFootstep(pBase->GetModel(CANIMBASE_CREATURE_BODY), 1);
    EXPECT_TRUE(Plays(pSource->m_nOneShotVoice)) << "the body's step";
    EXPECT_TRUE(FromCue(pSource->m_nOneShotVoice, "fs_earth"));
}

} // namespace
