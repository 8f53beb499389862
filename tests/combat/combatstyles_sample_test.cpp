// The sample game's fighting styles as the running program reads them: the block and the style switch's
// transform (animation 74) have an animation to play in each style the player can fight in.
#include "app/appbase.h"
#include "combat/combat.h"
#include "combat/combatstyles.h"
#include "combat/styletable.h"

#include "app/sampleapp_fixture.h"

namespace
{

class StylesSampleEndToEnd : public vesktest::SampleAppTest
{
};

TEST_F(StylesSampleEndToEnd, EveryLoadedSampleStyleHasItsBlockAnimation)
{
    ASSERT_NE(g_pAppBase->m_pCombat, nullptr);
    const CStyleTable* table = g_pAppBase->m_pCombat->GetStyles()->GetStyleTable();
    ASSERT_NE(table, nullptr);
    for (const uint32_t style : {0u, 1u})
    {
        const CStyleStorage* storage = table->GetStorage(style);
        ASSERT_NE(storage, nullptr) << style;
        const CStyleAnim* block = storage->GetAnimStorage()->GetAnim(CCombatStyles::kBlockAnimation);
        EXPECT_STREQ(block->m_sAnimName.CStr(), "block") << style;
    }
}

} // namespace
