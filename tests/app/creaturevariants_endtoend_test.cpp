// The sample game's creatures wear their saved body variants and cast from the sample spell table: the
// warden's instance asks for body variant 2, which puts the variant table's hat on its model at activation
// and again after a save and a load; a cast of the sample spell table's first spell lights its crust.
#include "app/saveslots.h"
#include "combat/crusteffect.h"
#include "creatures/creature.h"
#include "models/gob.h"
#include "models/part.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"

#include "sampleapp_fixture.h"

namespace
{

class CreatureVariantsEndToEnd : public vesktest::SampleAppTest
{
protected:
    CCreature* CreatureByTag(const char* tag) const
    {
        CGameObject* object = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    // The name of what hangs below the body model's clothing part, "" for nothing.
    static std::string Clothing(CCreature* creature)
    {
        Gob* body = creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
        Part* slot = body != nullptr ? body->FindPartByName("partslot2") : nullptr;
        if (slot == nullptr)
            return "<no clothing part>";
        return slot->GetChildCount() > 0 && slot->GetChildren()[0] != nullptr ? slot->GetChildren()[0]->GetName() : "";
    }
};

TEST_F(CreatureVariantsEndToEnd, TheWardenWearsItsBodyVariantAfterActivationAndAfterASaveAndALoad)
{
    StartNewGame();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->m_nBodyOverride, 2);
    EXPECT_EQ(Clothing(warden), "hero01_hat2");
    Gob* body = warden->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body->FindPartByName("hat2"), nullptr) << "the hat's mesh hangs from the warden's head";
    EXPECT_EQ(body->FindPartByName("hat2")->GetGob(), body);
    EXPECT_EQ(Clothing(Campaign()->GetPlayerCreature()), "") << "the player wears no variant";

    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("variant", 0), 1);
    Restart();
    LoadSlot("variant");
    warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    EXPECT_EQ(warden->m_nBodyOverride, 2);
    EXPECT_EQ(Clothing(warden), "hero01_hat2");
}

TEST_F(CreatureVariantsEndToEnd, TheWardenCastsTheSampleGlowAtThePlayerThroughItsQueue)
{
    StartNewGame();
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(warden, nullptr);
    const uint32_t player = Campaign()->GetPlayerCreature()->GetObjectId();
    warden->GetAI()->ClearAllActions();
    ASSERT_EQ(warden->AddCastSpellAction(1, player, 0), 1);
    for (int frame = 0; frame < 10 && warden->m_nLastSpellRow != 1; ++frame)
        m_loop->RunFrame();
    EXPECT_EQ(warden->m_nLastSpellRow, 1);
    EXPECT_EQ(warden->m_idLastSpellTarget, player);
    EXPECT_EQ(warden->m_nCastCrustRow, 1);
    EXPECT_NE(CCrustEffect::Find(warden->GetObjectId(), 1), nullptr) << "the spell's crust glows on the warden";
    // The crust registry outlives the application's shutdown; its crusts go with the test.
    CCrustEffect::ClearAll();
}

} // namespace
