// In the running sample game: the warden made a plot giver lets its models follow the distance rule, and
// keeps being one after a save and a load; the warden turned into the marsh wolf's appearance stands where it
// stood with new models in the scene, the frames go on, a save and a load keep the form it left, and it turns
// back; the sample transform effect
// changes the player and, held to change back, returns it to the form it left.
#include "app/saveslots.h"
#include "combat/gameeffect.h"
#include "creatures/playercreature.h"
#include "support/gameclock.h"
#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "scene/weakref.h"

#include "sampleapp_fixture.h"

namespace
{

constexpr int32_t kWardenRow = 1;
constexpr int32_t kMarshWolfRow = 2;

class CreatureTransformEndToEnd : public vesktest::SampleAppTest
{
protected:
    CCreature* Warden() const
    {
        CGameObject* object = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag("cr_warden", 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    static Gob* Model(CCreature* creature, uint8_t slot)
    {
        return creature->GetAnimBase() != nullptr ? creature->GetAnimBase()->GetModel(slot) : nullptr;
    }
    static bool KeepsAnimating(CCreature* creature)
    {
        Gob* body = Model(creature, CANIMBASE_CREATURE_BODY);
        Gob* head = Model(creature, CANIMBASE_CREATURE_HEAD);
        return body != nullptr && body->TestFlags(kGobFlag1) && (head == nullptr || head->TestFlags(kGobFlag1));
    }
};

TEST_F(CreatureTransformEndToEnd, APlotGiversModelsFollowTheDistanceRuleAlsoAfterASaveAndALoad)
{
    StartNewGame();
    CCreature* warden = Warden();
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->m_bPlotGiver, 0);
    EXPECT_TRUE(KeepsAnimating(warden)) << "activation flags a creature that gives no plot";

    warden->SetPlotGiver(1);
    EXPECT_FALSE(KeepsAnimating(warden));
    EXPECT_FALSE(Model(warden, CANIMBASE_CREATURE_BODY)->TestFlags(kGobFlag1));
    m_loop->RunFrame();

    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("plotgiver", 0), 1);
    Restart();
    LoadSlot("plotgiver");
    warden = Warden();
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->m_bPlotGiver, 1);
    ASSERT_NE(Model(warden, CANIMBASE_CREATURE_BODY), nullptr);
    EXPECT_FALSE(Model(warden, CANIMBASE_CREATURE_BODY)->TestFlags(kGobFlag1));

    warden->SetPlotGiver(0);
    EXPECT_TRUE(KeepsAnimating(warden));
}

TEST_F(CreatureTransformEndToEnd, TheWardenTurnsIntoTheMarshWolfWhereItStandsAndBack)
{
    StartNewGame();
    CCreature* warden = Warden();
    ASSERT_NE(warden, nullptr);
    ASSERT_EQ(warden->GetAppearanceType(), kWardenRow);
    m_loop->RunFrame();
    const Vector position = warden->GetPosition();
    // Held weakly: the transformation deletes the old body, and a new one of the same model may well be given
    // the old one's address, so comparing addresses would say nothing.
    const WeakRef<Gob> oldBody(Model(warden, CANIMBASE_CREATURE_BODY));
    ASSERT_TRUE(oldBody);
    ASSERT_NE(oldBody->GetScene(), nullptr);

    const int32_t listeners = oldBody->m_aAnimationListeners.count;

    warden->Transform(kMarshWolfRow, -1);
    for (int frame = 0; frame < 5; ++frame)
        m_loop->RunFrame();
    Gob* body = Model(warden, CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->m_aAnimationListeners.count, listeners) << "the new body hears what the old one heard";
    ASSERT_EQ(warden->m_aSavedForms.size(), 1u);
    EXPECT_EQ(warden->m_aSavedForms[0].m_nAppearance, kWardenRow) << "the form left is kept for the way back";
    EXPECT_FALSE(oldBody) << "the old body is gone";
    EXPECT_NE(body->GetScene(), nullptr) << "the new body is in the area's scene";
    EXPECT_EQ(warden->GetAppearanceType(), kMarshWolfRow);
    EXPECT_EQ(warden->m_nTransformWord, kWardenRow);
    EXPECT_NEAR(warden->GetPosition().x, position.x, 1e-4f);
    EXPECT_NEAR(warden->GetPosition().y, position.y, 1e-4f);
    EXPECT_NEAR(body->GetPosition().x, position.x, 1e-4f);
    EXPECT_FLOAT_EQ(warden->m_fPersonalRadius, 0.6f);
    EXPECT_EQ(warden->GetAppearance().m_nSkeleton, CCreatureAppearance::kSkeletonFox);
    EXPECT_EQ(warden->GetAppearance().m_nHeadTrack, 0) << "the wolf tracks no heads";

    // A save and a load keep the wolf's looks and the form it left for the way back.
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("wolf", 0), 1);
    Restart();
    LoadSlot("wolf");
    warden = Warden();
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->GetAppearanceType(), kMarshWolfRow);
    ASSERT_EQ(warden->m_aSavedForms.size(), 1u);
    EXPECT_EQ(warden->m_aSavedForms[0].m_nAppearance, kWardenRow);
    EXPECT_EQ(warden->m_aSavedForms[0].m_bHasFormRecord, 1);
    m_loop->RunFrame();

    warden->Transform(kWardenRow, -1);
    m_loop->RunFrame();
    EXPECT_EQ(warden->GetAppearanceType(), kWardenRow);
    EXPECT_TRUE(warden->m_aSavedForms.empty());
    EXPECT_EQ(warden->GetAppearance().m_nSkeleton, CCreatureAppearance::kSkeletonHuman);
    EXPECT_EQ(warden->GetAppearance().m_nHeadTrack, 1);
    EXPECT_STREQ(warden->m_strMisc.CStr(), "hturn_g");
}

// The sample transform effect turns the player into the beast row once its delay has passed on the game
// clock; held to change back (status 42), the same effect takes the player back to the form it left.
TEST_F(CreatureTransformEndToEnd, TheTransformEffectChangesThePlayerAndChangesItBackToTheFormItLeft)
{
    constexpr int32_t kTransformEffectRow = 41;
    constexpr int32_t kBeastRow = 1;
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    m_loop->RunFrame();
    const int32_t own = player->GetAppearanceType();
    ASSERT_NE(own, kBeastRow);
    // Out of combat the player would return to its own looks at once: it stays polymorphed here.
    player->m_bPolymorphed = 1;

    auto transformAndWait = [&] {
        CGameEffect* effect = Campaign()->CreateGameEffect(kTransformEffectRow, kBeastRow);
        ASSERT_NE(effect, nullptr);
        player->ApplyEffect(effect, 0, 0);
        // The row's delay is 2 s of game time.
        for (int step = 0; step < 6; ++step)
        {
            vesktest::AdvanceGameClock(500);
            m_loop->RunFrame();
        }
    };
    transformAndWait();
    ASSERT_EQ(player->GetAppearanceType(), kBeastRow);
    ASSERT_EQ(player->m_aSavedForms.size(), 1u);
    EXPECT_EQ(player->m_aSavedForms[0].m_nAppearance, own);
    EXPECT_EQ(player->m_aSavedForms[0].m_bHasFormRecord, 1);

    // The change back: the transform's own effect has run out, and the creature is held to change back.
    player->RemoveEffectsOfType(16);
    player->SetStatus(42, 1, 1, 2.0f);
    transformAndWait();
    EXPECT_EQ(player->GetAppearanceType(), own) << "back to the form it left";
    EXPECT_TRUE(player->m_aSavedForms.empty());
}

} // namespace
