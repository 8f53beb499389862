// The level of detail of optional effects: the eleventh registration hides the oldest, room for
// decorative effects, and no registration without a campaign.
#include "effects_fixture.h"

namespace
{
using namespace effectstest;

using EffectLodTest = EffectsTest;

TEST_F(EffectLodTest, TheEleventhOptionalEffectHidesTheFirstAndRoomEndsAtSix)
{
    CCreature* owner = m_Creatures[0];
    std::vector<CVisualEffect*> effects;
    for (int i = 0; i < 10; ++i)
    {
        // Instant effects, so none extends another.
        effects.push_back(Make(owner, kPhases, 1, 0, 2));
        ASSERT_NE(effects.back(), nullptr);
        EXPECT_TRUE(effects.back()->IsLodRegistered());
        EXPECT_EQ(effects.back()->GetLodClass(), 1) << "class 2 counts as optional";
        EXPECT_EQ(CEffectLodManager::HasRoom(), i + 1 <= 5) << (i + 1) << " registered";
    }
    EXPECT_FALSE(effects[0]->IsHidden());
    CVisualEffect* eleventh = Make(m_Creatures[1], kPhases, 1, 0, 1);
    ASSERT_NE(eleventh, nullptr);
    EXPECT_EQ(CEffectLodManager::GetCount(), 10);
    EXPECT_TRUE(eleventh->IsLodRegistered());
    EXPECT_FALSE(effects[0]->IsLodRegistered());
    EXPECT_TRUE(effects[0]->IsHidden());
    EXPECT_TRUE(effects[0]->IsFinished()) << "its holder ended it";
    EXPECT_FALSE(effects[1]->IsHidden());

    // Ending an effect takes it off the list; a class-3 effect never joins.
    effects[1]->End(1);
    EXPECT_EQ(CEffectLodManager::GetCount(), 9);
    EXPECT_FALSE(Make(m_Creatures[2], kPhases, 1, 0, 3)->IsLodRegistered());
    CEffectLodManager::Clear();
    EXPECT_EQ(CEffectLodManager::GetCount(), 0);
    EXPECT_TRUE(CEffectLodManager::HasRoom());
}

TEST_F(EffectLodTest, WithoutACampaignNothingRegistersAndThereIsAlwaysRoom)
{
    CGameServiceHub& hub = GameObjectServices::Hub();
    ICampaign* campaign = hub.m_pCampaign;
    for (int i = 0; i < 6; ++i)
        CEffectLodManager::RegisterVisualEffect(reinterpret_cast<CVisualEffect*>(uintptr_t(0x1000 + i)));
    EXPECT_FALSE(CEffectLodManager::HasRoom());
    hub.m_pCampaign = nullptr;
    EXPECT_FALSE(CEffectLodManager::IsAvailable());
    EXPECT_TRUE(CEffectLodManager::HasRoom());
    hub.m_pCampaign = campaign;
    CEffectLodManager::Clear();
    EXPECT_TRUE(CEffectLodManager::GetEntries().empty());
}

} // namespace
