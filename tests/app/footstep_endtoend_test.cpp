// Footsteps and swings in the running program on the sample data: the sample body's walk carries "Footstep"
// events, and the player walking with W over the shore plays the shore's footstep cue through its own sound
// source; a step the head model reports is not heard, and a rolling walker leaves tracks without a sound.
// The attack animations carry "snd_swing" events whose cues the appearance and the fixed table name.
#include "app/appbase.h"
#include "app/campaign.h"
#include "base/2da.h"
#include "base/qortable.h"
#include "combat/crusteffect.h"
#include "combat/rules.h"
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

// The footstep table with its first row made a rolling one.
class RollingFootsteps : public CQorTable
{
public:
    explicit RollingFootsteps(const C2DA& base) : m_base(base), m_rolling(base.GetColumnIndex("Rolling")) {}
    int32_t GetColumnCount() const override { return m_base.GetColumnCount(); }
    int32_t GetRowCount() const override { return m_base.GetRowCount(); }
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override
    {
        if (row == 0 && column == m_rolling)
        {
            out = CQorString("1");
            return true;
        }
        return m_base.GetCell(row, column, out);
    }
    bool GetColumnLabel(int32_t column, CQorString& out) const override { return m_base.GetColumnLabel(column, out); }
    bool GetRowLabel(int32_t row, CQorString& out) const override { return m_base.GetRowLabel(row, out); }

private:
    const C2DA& m_base;
    int32_t m_rolling;
};

TEST_F(FootstepEndToEnd, ARollingWalkerLeavesTracksButIsNotHeard)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    ASSERT_NE(g_pRules, nullptr);
    C2DA* pSteps = g_pRules->GetTable(1);
    ASSERT_NE(pSteps, nullptr);
    C2DA original;
    ASSERT_TRUE(original.CopyFrom(*pSteps));
    ASSERT_TRUE(pSteps->CopyFrom(RollingFootsteps(original)));

    CPlayerCreature* player = Player();
    CGameObject_SoundSource* pSource = player->GetSoundSource();
    pSource->m_nOneShotVoice = -1;
    const int32_t before = CCrustEffect::GetExistingCount();
    int32_t most = before;
    PushKey(SDL_SCANCODE_W, true);
    for (int i = 0; i < 30; ++i)
    {
        Frames(*m_loop, 1);
        most = std::max(most, CCrustEffect::GetExistingCount());
    }
    PushKey(SDL_SCANCODE_W, false);
    Frames(*m_loop, 1);
    EXPECT_EQ(pSource->m_nOneShotVoice, -1) << "no step is heard";
    EXPECT_GT(most, before) << "the shore's footprints were left";
    pSteps->CopyFrom(original);
}

TEST_F(FootstepEndToEnd, TheAttackAnimationsSwingWithTheirCues)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CPlayerCreature* player = Player();
    Gob* pBody = player->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(pBody, nullptr);
    CGameObject_SoundSource* pSource = player->GetSoundSource();
    // "wing1" swings with parameter 24: the appearance's "cb_sw_hero" and the digit 2; "beak1" with 0.
    for (const auto& [animation, cue] : {std::pair{"wing1", "cb_sw_hero2"}, std::pair{"beak1", "cb_sw_unarmed1"}})
    {
        SCOPED_TRACE(animation);
        pSource->m_nOneShotVoice = -1;
        ASSERT_NE(pBody->PlayAnimation(animation, 1.0f, 0, 0.0f, -1.0f, nullptr), 0);
        pBody->UpdateInOwnScene(0.27f);
        EXPECT_TRUE(Plays(pSource->m_nOneShotVoice));
        EXPECT_TRUE(FromCue(pSource->m_nOneShotVoice, cue));
    }
}

} // namespace
