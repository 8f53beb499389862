// The effect lists of the running sample game dispatch through the handler tables: a shrinking effect on
// the player pulses from the game's own frames, and an effect of a type without handlers is discarded.
#include "app/campaign.h"
#include "combat/gameeffect.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"

#include "app/sampleapp_fixture.h"

namespace
{

class EffectListSampleEndToEnd : public vesktest::SampleAppTest
{
protected:
    // Moves the effects' clock on (the platform clock stands still) and plays one frame.
    void FrameAfter(uint32_t ms)
    {
        CWorldTimer* timer = GameObjectServices::GetFocusTimer();
        uint32_t day = 0;
        uint32_t now = 0;
        timer->GetWorldTime(day, now);
        timer->SetCalendar(day, now + ms, false);
        m_loop->RunFrame();
    }

    static CGameEffect* NewEffect(uint16_t type, int32_t durationType, uint32_t creator)
    {
        auto* effect = new CGameEffect(1);
        effect->m_nType = type;
        effect->SetDurationType(durationType);
        effect->SetCreator(creator);
        return effect;
    }
};

TEST_F(EffectListSampleEndToEnd, ThePlayersEffectsRunThroughTheHandlerTablesInTheGamesFrames)
{
    StartNewGame();
    ASSERT_NE(Campaign(), nullptr);
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    CAnimBase* base = player->GetAnimBase();
    Gob* body = base != nullptr ? base->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    ASSERT_NE(body, nullptr);
    const float startScale = body->GetScale();
    CGameObject_Effects* effects = player->GetEffects();
    const int32_t listed = effects->GetEffectCount();

    for (uint16_t type : {7, 9, 10, 56})
        player->ApplyEffect(NewEffect(type, 2, player->GetObjectId()), 0, 0);
    EXPECT_EQ(effects->GetEffectCount(), listed) << "types without handlers are discarded";

    player->ApplyEffect(NewEffect(46, 5, player->GetObjectId()), 0, 0);
    ASSERT_EQ(effects->GetEffectCount(), listed + 1);
    for (int frame = 0; frame < 4; ++frame)
        FrameAfter(34);
    EXPECT_NEAR(body->GetScale(), startScale * 0.9f, 1e-4f) << "four pulses of 0.025";
    FrameAfter(11000);
    EXPECT_EQ(effects->GetEffectCount(), listed) << "expired after its ten seconds";
}

} // namespace
