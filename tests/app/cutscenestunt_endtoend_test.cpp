// Cutscene stunt models in the running program on the sample data: in a cutscene the marsh heron takes the
// sample body's jump as a stunt, which holds the cutscene subject until its length has passed; a staff
// prop appears in the area's scene, hangs on the heron's head and goes with the cutscene's end, which gives
// the heron its own animation back. A stunt and a prop left when the program stops go with the campaign.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/creature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "story/cutscenestuntmodel.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

namespace
{
class CutsceneStuntEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    static CCampaign& Campaign() { return *g_pAppBase->m_pCampaign; }
};

TEST_F(CutsceneStuntEndToEnd, TheHeronJumpsAsAStuntWithAStaffOnItsHeadUntilTheCutsceneEnds)
{
    BeginNewGame();
    PlayUntilControlled();
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    Gob* body = heron->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Campaign().AddCutsceneStuntProp(CQorString("i_staff"), CQorString("staff")), 0) << "no cutscene";

    Campaign().StartCutscene(Player()->GetObjectId(), 0, 0, -1.0f, -1.0f, 0);
    ASSERT_EQ(Campaign().AddCutsceneStuntModel(heron->GetObjectId(), CQorString("hero01"), CQorString("jump"), 0, 0,
                                               1, -1.0f),
              1);
    EXPECT_TRUE(heron->IsStuntModel());
    EXPECT_TRUE(body->HasAddAnimationModel("hero01"));
    EXPECT_EQ(Player()->GetAI()->m_nConversationBusy, 1) << "the subject waits for the stunt";
    ASSERT_EQ(Campaign().AddCutsceneStuntProp(CQorString("i_staff"), CQorString("staff")), 1);
    CCutsceneStuntModel* staff = Campaign().m_pStuntModels->FindCutsceneStuntModel(CQorString("staff"));
    ASSERT_NE(staff, nullptr);
    Gob* prop = staff->GetPropGob();
    ASSERT_NE(prop, nullptr);
    EXPECT_NE(prop->GetScene(), nullptr) << "the prop stands in the area's scene";
    EXPECT_EQ(Campaign().AttachCutsceneStuntProp(CQorString("staff"), CQorString("CR_HERON"), CQorString("head")), 1);

    // The jump plays on the heron; the subject's wait ends once its length has passed.
    Frames(*m_loop, 2);
    const char* name = nullptr;
    float time = 0.0f;
    float length = 0.0f;
    int32_t flags = 0;
    float speed = 0.0f;
    ASSERT_NE(body->GetTopInstance(&name, &time, &length, &flags, &speed), nullptr);
    EXPECT_STREQ(name, "jump");
    Vector headAt;
    ASSERT_TRUE(body->GetPartWorldTransform("head", &headAt, nullptr));
    const Vector propAt = prop->GetPosition();
    EXPECT_NEAR(propAt.x, headAt.x, 0.05f);
    EXPECT_NEAR(propAt.z, headAt.z, 0.05f);
    for (int i = 0; i < 200 && Player()->GetAI()->m_nConversationBusy > 0; ++i)
        Frames(*m_loop, 1);
    EXPECT_EQ(Player()->GetAI()->m_nConversationBusy, 0);

    Campaign().EndCutscene(0, 0, 0);
    EXPECT_EQ(Campaign().m_pStuntModels->GetCount(), 0);
    EXPECT_FALSE(heron->IsStuntModel());
    EXPECT_FALSE(body->HasAddAnimationModel("hero01"));
    Frames(*m_loop, 2);

    // A new cutscene's stunt and prop are still there when the program stops.
    Campaign().StartCutscene(Player()->GetObjectId(), 0, 0, -1.0f, -1.0f, 0);
    ASSERT_EQ(Campaign().AddCutsceneStuntModel(heron->GetObjectId(), CQorString("hero01"), CQorString("walk"), 1, 0,
                                               0, -1.0f),
              1);
    ASSERT_EQ(Campaign().AddCutsceneStuntProp(CQorString("i_staff"), CQorString("left")), 1);
    Frames(*m_loop, 2);
}
} // namespace
