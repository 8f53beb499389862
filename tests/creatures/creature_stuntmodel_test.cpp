// A creature leaving its area loses its cutscene stand-ins: the campaign's stunt-model manager forgets
// them and the creature is no longer under stunt control; other creatures keep theirs.
#include "creaturefixture.h"

#include "story/stuntmodelmanager.h"

#include <gtest/gtest.h>

using creaturetest::CreatureFixture;

TEST_F(CreatureFixture, DeactivationClearsOnlyThatCreaturesCutsceneStuntModels)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    ASSERT_EQ(Campaign().m_pStuntModels, nullptr);
    Campaign().m_pStuntModels = new CStuntModelManager;
    CStuntModelManager& models = *Campaign().m_pStuntModels;
    models.AddCutsceneStuntModel("hero_fall", pOther->GetObjectId());
    // A name already in use stands in for the newer object.
    models.AddCutsceneStuntModel("hero_fall", pCreature->GetObjectId());
    models.AddCutsceneStuntModel("hero_kneel", pCreature->GetObjectId());
    models.AddCutsceneStuntModel("guard_point", pOther->GetObjectId());
    ASSERT_EQ(models.GetCount(), 3u);
    pCreature->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1);
    pOther->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1);
    pCreature->GetAppearance();
    ASSERT_NE(pCreature->FindAppearance(), nullptr);

    pCreature->Deactivate(0);
    EXPECT_FALSE(models.FindCutsceneStuntModel("hero_fall"));
    EXPECT_FALSE(models.FindCutsceneStuntModel("hero_kneel"));
    EXPECT_FALSE(pCreature->IsStuntModel());
    EXPECT_EQ(pCreature->FindAppearance(), nullptr);
    uint32_t standsFor = 0;
    EXPECT_TRUE(models.FindCutsceneStuntModel("guard_point", &standsFor));
    EXPECT_EQ(standsFor, pOther->GetObjectId());
    EXPECT_TRUE(pOther->IsStuntModel());

    // Without stunt models of its own a creature keeps its flag bits as they are.
    pOther->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1);
    Campaign().ClearCutsceneStuntModels(pCreature);
    Campaign().ClearCutsceneStuntModels(nullptr);
    EXPECT_EQ(models.GetCount(), 1u);
}
