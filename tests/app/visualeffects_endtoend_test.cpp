// The sample game's glow: a visual effect started on the warden near the player plays its impact,
// duration and cessation from the glow model, rumbles the plugged-in pad while the player fights, and the
// glow's crust tints the screen through its colour ramp until it goes.
#include "app/appbase.h"
#include "app/campaign.h"
#include "combat/ampeffect.h"
#include "combat/crusteffect.h"
#include "combat/rumblemanager.h"
#include "combat/visualeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject_visualeffects.h"
#include "objects/gameobjectservices.h"

#include "support/newgamefixture.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{

class VisualEffectsEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    void TearDown() override
    {
        NewGameEndToEndTest::TearDown();
        m_pad.Unplug();
    }

    CCreature* CreatureByTag(const char* tag) const
    {
        CGameObject* object = GameObjectServices::FindObject(g_pAppBase->m_pCampaign->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }

    // Frames until `done` holds, at most `limit`; whether it came.
    bool FramesUntil(const std::function<bool()>& done, int limit)
    {
        for (int frame = 0; frame < limit; ++frame)
        {
            if (done())
                return true;
            Frames(*m_loop, 1);
        }
        return done();
    }

    // Written by the pad until it is closed in TearDown.
    vesktest::RumbleLog m_rumble;
    vesktest::PluggedPad m_pad;
};

constexpr uint16_t kGlowEffect = 5;   // the sample visual-effect row with the glow model and pattern 0
constexpr int32_t kGlowTintCrust = 2; // the sample crust row whose element pushes the dusk ramp

TEST_F(VisualEffectsEndToEnd, AGlowOnTheWardenPlaysItsPhasesRumblesThePadAndTintsTheScreenForAWhile)
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_TRUE(m_pad.Plug(vesktest::XboxPadDesc(&m_rumble))) << SDL_GetError();
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(warden, nullptr);
    // Rumble without the special flag is only felt in a fight.
    player->SetCombatMode(1);
    const int rumbleCallsBefore = m_rumble.calls;

    ASSERT_EQ(warden->VisualEffect_Create(kGlowEffect, 0, 3, nullptr, 0.0f, 1000, CQorString("HeadBone"),
                                          CQorString(), Vector()),
              1);
    CGameObject_VisualEffects* part = warden->GetVisualEffects();
    CVisualEffect* glow = part->GetEffectAt(part->GetEffectCount() - 1);
    ASSERT_NE(glow, nullptr);
    ASSERT_NE(glow->GetModel(), nullptr) << "the glow model of the sample data";
    Gob* body = warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    EXPECT_EQ(glow->GetModel()->GetScene(), body->GetScene()) << "it hangs from the warden's head";
    EXPECT_EQ(glow->GetPhase(), CVisualEffect::kPhaseImpact);
    EXPECT_EQ(glow->GetPhaseTimer(), 500u) << "the model's impact animation";
    EXPECT_TRUE(glow->IsRumbleStarted());
    EXPECT_EQ(g_pAppBase->m_pRumble->GetActiveCount(), 1);

    bool padRumbled = false;
    auto watchPad = [&] { padRumbled = padRumbled || (m_rumble.calls > rumbleCallsBefore && m_rumble.low > 0); };
    EXPECT_TRUE(FramesUntil([&] { watchPad(); return glow->GetPhase() == CVisualEffect::kPhaseDuration; }, 60));
    EXPECT_TRUE(FramesUntil([&] { watchPad(); return glow->GetPhase() == CVisualEffect::kPhaseCessation; }, 90));
    EXPECT_TRUE(padRumbled) << "the pattern reached the pad's low-frequency motor";
    EXPECT_TRUE(FramesUntil([&] { return !part->HasVisualEffect(kGlowEffect); }, 300)) << "the glow goes";
    EXPECT_TRUE(FramesUntil([&] { return g_pAppBase->m_pRumble->GetActiveCount() == 0; }, 60));

    // The glow's crust pushes the dusk ramp while it lasts and takes it away when it goes.
    const int32_t rampsBefore = CAmpEffect::GetCount();
    CCrustEffect* crust = CCrustEffect::Create(kGlowTintCrust, warden->GetObjectId(), 0, 500, 1, 0, 1);
    ASSERT_NE(crust, nullptr);
    ASSERT_EQ(crust->GetElementCount(), 1);
    ASSERT_EQ(CAmpEffect::GetCount(), rampsBefore + 1);
    EXPECT_EQ(CAmpEffect::GetAt(CAmpEffect::GetCount() - 1)->GetRampName(), CResRef("ramp_dusk"));
    EXPECT_TRUE(FramesUntil([&] { return crust->GetPhase() == CCrustEffect::kPhaseDuration; }, 60));
    EXPECT_TRUE(FramesUntil([&] { return CCrustEffect::Find(warden->GetObjectId(), kGlowTintCrust) == nullptr; },
                            300));
    EXPECT_EQ(CAmpEffect::GetCount(), rampsBefore) << "the neutral ramp is back";
    player->SetCombatMode(0);
    CCrustEffect::ClearAll();
}

} // namespace
