// The player's fighting styles through a quick save and a load in a fresh application: the styles it
// knows come back with their levels and values, the style it fights in stays current, and a style it
// dropped stays dropped.
#include "app/appglobals.h"
#include "app/saveslots.h"
#include "combat/styledescriptor.h"
#include "creatures/playercreature.h"
#include "app/campaign.h"

#include "sampleapp_fixture.h"

#include <vector>

namespace
{

// Edits the player's style list in a new game, saves through the frame loop, restarts the
// application and compares the loaded player with values recorded before the save. The helper
// reduces the list to the ids of enabled styles, so one vector comparison checks presence, absence
// and order together. The restart replaces the running game, so the player must be looked up again
// after the load and the old pointers must not be used.
class PlayerStylesEndToEnd : public vesktest::SampleAppTest
{
protected:
    CPlayerCreature* Player() const { return Campaign() ? Campaign()->GetPlayerCreature() : nullptr; }

    // Keeps the list's own order and skips null entries and disabled styles, so a dropped style
    // leaves no id behind.
    static std::vector<int32_t> EnabledIds(const CCreature* pCreature)
    {
        std::vector<int32_t> ids;
        for (const std::unique_ptr<CStyleDescriptor>& pStyle : pCreature->m_lstStyles)
        {
            if (pStyle != nullptr && pStyle->IsEnabled())
                ids.push_back(pStyle->m_nStyleId);
        }
        return ids;
    }
};

TEST_F(PlayerStylesEndToEnd, ThePlayersStylesAndCurrentStyleComeBackFromAQuickSave)
{
    StartNewGame();
    CPlayerCreature* player = Player();
    ASSERT_NE(player, nullptr);
    // Taken before the additions: 3 and 5 are appended below in the order they are added, while 8
    // is left out because it gets disabled.
    std::vector<int32_t> expected = EnabledIds(player);
    const uint32_t startStyle = player->m_nCurrentStyleId;
    ASSERT_GE(player->GetCurrentStyleIndex(), 0) << "a new game's player fights in a style";

    player->AddStyle(3, 2);
    player->AddStyle(5, 4);
    player->AddStyle(8, 1);
    CStyleDescriptor* pThree = player->m_lstStyles[size_t(player->FindKnownStyle(3))].get();
    pThree->m_lstResistances.push_back(CStyleResistance{2, 1.5f});
    pThree->m_fTimeSpentInStyle = 30.0f;
    player->m_lstStyles[size_t(player->FindKnownStyle(8))]->Disable();
    // Out of combat the switch happens at once.
    ASSERT_EQ(player->StartStyleSwitch(5, 1, 0), 1);
    ASSERT_EQ(player->m_nCurrentStyleId, 5u);
    expected.push_back(3);
    expected.push_back(5);

    // This only raises a flag; the frame run next carries out the save, so the slot can be checked
    // right after it.
    g_bQuickSaveRequested = 1;
    m_loop->RunFrame();
    ASSERT_TRUE(SaveSlotExists("Quick Save"));

    Restart();
    LoadSlot("Quick Save");
    player = Player();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(EnabledIds(player), expected);
    EXPECT_EQ(player->FindKnownStyle(8), -1) << "the dropped style stays dropped";
    const CStyleDescriptor* pCurrent = player->GetCurrentStyleDescriptor();
    ASSERT_NE(pCurrent, nullptr);
    EXPECT_EQ(pCurrent->m_nStyleId, 5);
    EXPECT_EQ(pCurrent->m_nStyleLevel, 4);
    EXPECT_EQ(player->m_nCurrentStyleId, 5u);
    EXPECT_EQ(player->m_nPreviousStyleId, startStyle);
    const int32_t three = player->FindKnownStyle(3);
    ASSERT_GE(three, 0);
    const CStyleDescriptor& loaded = *player->m_lstStyles[size_t(three)];
    EXPECT_EQ(loaded.m_nStyleLevel, 2);
    EXPECT_FLOAT_EQ(loaded.m_fTimeSpentInStyle, 30.0f);
    ASSERT_EQ(loaded.m_lstResistances.size(), 1u);
    EXPECT_FLOAT_EQ(loaded.m_lstResistances[0].m_fAmount, 1.5f);
}

} // namespace
