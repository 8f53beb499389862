// A cutscene's speech in the running program on the sample data: walking into the marsh's intro trigger
// starts the fly-by, whose script plays the scene's speech; the area's cutscene face tracks ("cutscenelips")
// give the heron its line half a second in, and its face moves to it while the camera flies.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "scene/facialtrack.h"
#include "sound/qorsound.h"
#include "sound/soundcue.h"

#include "support/newgamefixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{

class CutsceneSpeechEndToEnd : public vesktest::NewGameEndToEndTest
{
};

TEST_F(CutsceneSpeechEndToEnd, TheIntroSceneSpeaksAndTheHeronsFaceTakesItsLineHalfASecondIn)
{
    BeginNewGame();
    PlayUntilControlled();
    ASSERT_NE(g_pSound, nullptr);
    ASSERT_TRUE(g_pSound->IsOn());
    const auto& table = g_pSound->GetCutsceneLips();
    ASSERT_EQ(table.size(), 1u) << "the marsh's cutscenes were read as the area loaded";
    EXPECT_STREQ(table[0].m_sName.CStr(), "cs_marsh_intro");

    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    Gob* body = heron->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    auto faceTrack = [body]() -> FacialTrackInstance* {
        for (AnimationInstance* instance : body->m_aInstances)
            if (FacialTrackInstance* track = instance->AsFacialTrack())
                return track;
        return nullptr;
    };
    ASSERT_EQ(faceTrack(), nullptr);

    // The player walks into the trigger in the shore's south-west corner.
    const Vector trigger{-10.0f, -6.0f, 0.0f};
    PushKey(SDL_SCANCODE_W, true);
    for (int frame = 0; frame < 200 && campaign->GetCutsceneDepth() == 0; ++frame)
    {
        if (frame % 5 == 0)
        {
            const Vector at = Player()->GetPosition();
            Player()->SetFacingImmediate(Vector{trigger.x - at.x, trigger.y - at.y, 0.0f});
        }
        Frames(*m_loop, 1);
    }
    PushKey(SDL_SCANCODE_W, false);
    ASSERT_EQ(campaign->GetCutsceneDepth(), 1) << "walking in started the scene";
    ASSERT_NE(g_pSound->GetSelectedCutscene(), nullptr) << "the scene's speech selected its face tracks";
    EXPECT_TRUE(g_pSound->GetCutsceneCue()->IsPlaying()) << "the speech plays";

    // Its one line belongs to the heron at 0.5 s: before that no face moves, soon after the heron's does.
    bool tracked = false;
    float at = -1.0f;
    for (int frame = 0; frame < 60 && !tracked; ++frame)
    {
        Frames(*m_loop, 1);
        tracked = faceTrack() != nullptr;
        at = g_pSound->GetLipTimer();
    }
    ASSERT_TRUE(tracked) << "the heron's face took its line";
    EXPECT_GE(at, 0.5f);
    EXPECT_LT(at, 0.75f);
    EXPECT_EQ(faceTrack()->count, 45) << "the line's 45 keys";
    EXPECT_EQ(g_pSound->GetCutsceneCue()->GetOwnerId(), heron->GetObjectId());
    EXPECT_FALSE(g_pSound->IsLipTimerOn()) << "the scene's last line was taken";
}

} // namespace
