// The ferryman's amulet in the running program: the player buys a gem at his store, sets it into the amulet
// on the amulet tab, sees the charm it lends among the scores, and a save and load keep it socketed.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gem.h"
#include "objects/gemholder.h"
#include "screens/panelamulet.h"
#include "screens/panelamuletinventory.h"
#include "screens/panelingametabs.h"
#include "screens/panelstore.h"
#include "story/conversation.h"

#include "support/newgamefixture.h"

#include <string>

namespace
{

// The item expected in the store's first row, and later in socket 0 before and after the load.
constexpr int32_t kMossGemItem = 9;

class AmuletEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // Dereferences both pointers, so it may be used only while the application and its panel
    // manager exist.
    CGuiPanelManager& Gui() const { return *g_pAppBase->m_pGuiManager; }
    static std::string Text(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }
};

// The stages depend on each other: the conversation opens the store, the store supplies the gem,
// and the gem is socketed, saved and loaded. Waits are bounded by a number of frames and followed
// by a check, so a stage that stalls fails the test instead of hanging it.
TEST_F(AmuletEndToEnd, AGemBoughtFromTheFerrymanIsSocketedOnTheAmuletTabAndStaysThroughASaveAndLoad)
{
    BeginNewGame();
    PlayUntilControlled();
    // Enough for one gem: 100 less the price of 75 leaves the 25 checked after the purchase.
    Player()->SetMoney(100, 0);
    CGameObject* heron = ObjectByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    CGameObject_AI* ai = heron->GetAI();
    ASSERT_EQ(ai->StartConversation(Player()->GetObjectId(), CResRef("ferry_trade"), 0, 0), 1);
    // The conversation may not exist in the first frames, so it is tested for null before its
    // replies are read.
    for (int frame = 0; frame < 600 && (ai->GetConversation() == nullptr ||
                                        ai->GetConversation()->m_OfferedReplies.empty());
         ++frame)
        Frames(*m_loop, 1);
    Frames(*m_loop, 60);
    Tap(SDL_SCANCODE_RETURN);
    for (int frame = 0; frame < 600 && !Gui().IsPanelOpen(CPanelStore::kPanelType); ++frame)
        Frames(*m_loop, 1);
    auto* store = Gui().GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(Player()->GetGemHolder().GetType(), 1) << "the ferryman's amulet";
    // Fatal when it fails, because the next Return buys the selected row and the later checks rely
    // on that being the moss gem.
    ASSERT_EQ(CPanelStore::GetRowItemType(store->GetStoreList(), 0), kMossGemItem);
    EXPECT_EQ(Text(store->GetCostLabel()), "75");
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Player()->GetMoney(), 25);
    ASSERT_EQ(Player()->m_aGems.size(), 1u);
    Tap(SDL_SCANCODE_ESCAPE);
    ASSERT_FALSE(Gui().IsPanelOpen(CPanelStore::kPanelType));
    // The heron has the last word; Enter takes any reply it still offers.
    for (int frame = 0; frame < 1200 && ai->GetConversation() != nullptr; ++frame)
    {
        Frames(*m_loop, 1);
        // Enter is pressed on frames 119, 239 and so on, at most ten times, which gives a line
        // time to run between presses.
        if (frame % 120 == 119)
            Tap(SDL_SCANCODE_RETURN);
    }
    ASSERT_EQ(ai->GetConversation(), nullptr);
    Frames(*m_loop, 30);

    // The pause menu's tabs (as the start button asks); Tab steps through them to the amulet's.
    g_pAppBase->m_bOpenInGameTabs = 1;
    // An open panel can still be waiting to open, so both are asked. IsPanelOpen comes first and
    // keeps GetPanel from being used on a panel that is not there.
    for (int frame = 0; frame < 300 && (!Gui().IsPanelOpen(kPanelInGameTabs) ||
                                        Gui().GetPanel(kPanelInGameTabs)->IsAwaitingOpen());
         ++frame)
        Frames(*m_loop, 1);
    ASSERT_TRUE(Gui().IsPanelOpen(kPanelInGameTabs));
    // Stops as soon as the amulet's tab shows; nine steps without it make the check below fail.
    for (int step = 0; step < 9 && !Gui().IsPanelOpen(kPanelAmuletInventory); ++step)
    {
        Tap(SDL_SCANCODE_TAB);
        Frames(*m_loop, 20);
    }
    auto* tab = Gui().GetPanelAs<CPanelAmuletInventory>(kPanelAmuletInventory);
    ASSERT_NE(tab, nullptr);
    // Removed so that the focus check and the Return that sockets the gem concern the tab itself.
    Gui().DeletePanel(kPanelConfirmation);
    Frames(*m_loop, 2);
    EXPECT_EQ(tab->GetFocusControl(), &tab->GetSelectButton());
    ASSERT_EQ(tab->GetGemList().GetItemCount(), 1);
    EXPECT_EQ(Text(tab->GetUsedText()), "Sockets used: 0 of 3");
    // Taken before the gem is set, so the checks below measure the gain of 2 and do not depend on
    // the starting score.
    const int32_t charm = Player()->GetCharm();

    Tap(SDL_SCANCODE_RETURN);
    const CGem* worn = Player()->GetGemHolder().GetSocket(0);
    ASSERT_NE(worn, nullptr);
    EXPECT_EQ(worn->m_nItemId, kMossGemItem);
    // The gem moves from the player's loose gems to the socket; it must not be in both places.
    EXPECT_TRUE(Player()->m_aGems.empty());
    EXPECT_EQ(Player()->GetCharm(), charm + 2) << "the moss gem lends charm";
    EXPECT_EQ(Text(tab->GetUsedText()), "Sockets used: 1 of 3");

    // The scores: the view opens over the tab and shows the charm the gem lends.
    ASSERT_NE(Gui().NewPanel(kPanelAmulet), nullptr);
    Frames(*m_loop, 2);
    auto* view = Gui().GetPanelAs<CPanelAmulet>(kPanelAmulet);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Text(*view->GetScoreLabel("lNumCharm")), std::to_string(charm + 2));
    Tap(SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(Gui().IsPanelOpen(kPanelAmulet));
    Gui().DeletePanel(kPanelInGameTabs);
    Frames(*m_loop, 30);

    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("Amulet", 0), 1);
    // Taking the gem out after saving makes the later check meaningful: a gem found in socket 0
    // can then come only from the save, not from the state left in memory.
    Player()->UnequipGem(0);
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("Amulet"), 0, 0));
    Frames(*m_loop, 3);
    // The player and the socket are looked up again, since pointers taken before the load may no
    // longer be valid.
    ASSERT_NE(Player(), nullptr);
    const CGem* loaded = Player()->GetGemHolder().GetSocket(0);
    ASSERT_NE(loaded, nullptr) << "the socketed gem came back with the save";
    EXPECT_EQ(loaded->m_nItemId, kMossGemItem);
    EXPECT_EQ(Player()->GetGemHolder().GetType(), 1);
    EXPECT_EQ(Player()->GetCharm(), charm + 2);
}

} // namespace
