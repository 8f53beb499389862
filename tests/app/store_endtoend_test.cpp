// The ferryman's store in the running program: a conversation reply's script opens the store panel with the
// ferryman's goods at his prices; a script reads a price and opens the store with its own multiplier.
#include "app/appbase.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "screens/panelstore.h"
#include "script/virtualmachine.h"
#include "story/conversation.h"
#include "world/store.h"
#include "writers/scriptassembler.h"

#include "support/newgamefixture.h"

#include <string>

namespace
{

// Both tests reach the store through the same conversation. The first drives replies and scripts
// by direct calls, the second by key presses.
class StoreEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    // Null while no store is open. The tests ask again after each opening or closing instead of
    // trusting an earlier pointer.
    CPanelStore* StorePanel() const
    {
        return g_pAppBase->m_pGuiManager->GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
    }
};

TEST_F(StoreEndToEnd, AConversationReplyOpensTheFerrymansStore)
{
    BeginNewGame();
    PlayUntilControlled();
    CGameObject* heron = ObjectByTag("cr_heron");
    CGameObject* object = ObjectByTag("st_ferryman");
    ASSERT_NE(heron, nullptr);
    ASSERT_NE(object, nullptr);
    CStore* store = object->AsStore();
    ASSERT_NE(store, nullptr);
    CGameObject_AI* ai = heron->GetAI();
    // The 1 says only that the conversation was accepted. It comes into being in a later frame and
    // offers its replies later still, so the loop below waits for both, at most 600 frames, and
    // tests for null before looking at the replies.
    ASSERT_EQ(ai->StartConversation(Player()->GetObjectId(), CResRef("ferry_trade"), 0, 0), 1);
    for (int frame = 0; frame < 600 && (ai->GetConversation() == nullptr ||
                                        ai->GetConversation()->m_OfferedReplies.empty());
         ++frame)
        Frames(*m_loop, 1);
    CConversation* conversation = ai->GetConversation();
    ASSERT_NE(conversation, nullptr);
    ASSERT_EQ(conversation->m_OfferedReplies.size(), 2u);
    EXPECT_STREQ(conversation->m_OfferedReplies[0].m_Text.m_sText.CStr(), "Show me what he left.");
    EXPECT_EQ(StorePanel(), nullptr);

    // Answers directly, without the keyboard, using the link position and entry that the
    // conversation itself holds at this moment.
    heron->ContinueConversation(1, conversation->m_OfferedReplies[0].m_nLinkPosition, 0,
                                conversation->m_nCurrentEntry);
    // The script's effect is awaited frame by frame; the loop stops as soon as the panel is there
    // and gives up after ten frames.
    for (int frame = 0; frame < 10 && StorePanel() == nullptr; ++frame)
        Frames(*m_loop, 1);
    CPanelStore* panel = StorePanel();
    ASSERT_NE(panel, nullptr) << "the reply's script opened the store";
    EXPECT_EQ(panel->GetStore(), store);
    EXPECT_EQ(CPanelStore::GetRowItemType(panel->GetStoreList(), 3), 1);
    // The price label follows the selected row, so the row is chosen before it is read: 25 times
    // 1.25 is 31.25, shown as 31.
    panel->GetStoreList().SelectItem(3, false);
    EXPECT_STREQ(panel->GetCostLabel().GetText().GetProps().m_sText.CStr(), "31")
        << "a minor spirit's 25 at the ferryman's own 1.25";
    // Closes the panel as its exit control would. From here on `panel` is not used again, and the
    // script's store is looked up afresh.
    panel->OnExit(nullptr, 1);
    Frames(*m_loop, 2);
    EXPECT_EQ(StorePanel(), nullptr);

    // A script reads the price and opens the store at its own buy percentage; the sell multiplier stays.
    CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
    ASSERT_NE(vm, nullptr);
    // Runs assembled code on the game's own machine and returns the bottom stack value as an
    // integer. The stack is cleared before, so that the value is this script's, and after, so that
    // nothing is left for the game's scripts. An empty stack gives -1000, which none of the
    // expected answers can be mistaken for.
    const auto run = [&](const std::string& source) {
        vm->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        vm->RunByteCode(address, code.data(), int32_t(code.size()));
        const int32_t result = vm->m_Stack.m_nStackPointer > 0 ? vm->m_Stack.m_pValues[0].m_nInt : -1000;
        vm->m_Stack.ClearStack();
        return result;
    };
    // Looks the store up by its tag and leaves it on the stack for the next command. Arguments are
    // pushed last one first, so whatever a caller pushes before this piece ends up behind the
    // store in the command's argument list.
    const std::string store_ = "PushConstant int 0\nPushConstant string \"st_ferryman\"\nCallCommand 200 2\n";
    // Asks for goods of type 1, the type found in row 3 above, and must get the same 31 that the
    // panel showed.
    EXPECT_EQ(run("PushConstant int 1\n" + store_ + "CallCommand 381 2\n"), 31);
    EXPECT_EQ(run("PushConstant int 200\n" + store_ + "CallCommand 381 2\n"), -1) << "no such goods";
    EXPECT_EQ(run("PushConstant int 1\nPushConstant int 0\nPushConstant string \"cr_heron\"\nCallCommand 200 2\n"
                  "CallCommand 381 2\n"),
              0)
        << "no store";
    // Pushed last one first, the 150 is the buy percentage and the 0 the sell percentage; 150
    // becomes a multiplier of 1.5.
    run("PushConstant int 0\nPushConstant int 150\n" + store_ + "CallCommand 378 3\n");
    EXPECT_FLOAT_EQ(store->m_fBuyMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(store->m_fSellMultiplier, 0.5f) << "0 leaves it";
    // The script only asks for the panel; it takes a frame to appear.
    Frames(*m_loop, 1);
    ASSERT_NE(StorePanel(), nullptr);
    StorePanel()->GetStoreList().SelectItem(3, false);
    EXPECT_STREQ(StorePanel()->GetCostLabel().GetText().GetProps().m_sText.CStr(), "38")
        << "25 at 1.5 (37.5 rounds to even)";
}

TEST_F(StoreEndToEnd, ThePlayerBuysFromTheFerrymanAndTheMoneyDropsByTheShownPrice)
{
    BeginNewGame();
    PlayUntilControlled();
    // Enough for one gem at 75 but not for two, and it makes the remainder a fixed 25.
    Player()->SetMoney(100, 0);
    CGameObject* heron = ObjectByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    CGameObject_AI* ai = heron->GetAI();
    ASSERT_EQ(ai->StartConversation(Player()->GetObjectId(), CResRef("ferry_trade"), 0, 0), 1);
    for (int frame = 0; frame < 600 && (ai->GetConversation() == nullptr ||
                                        ai->GetConversation()->m_OfferedReplies.empty());
         ++frame)
        Frames(*m_loop, 1);
    ASSERT_NE(ai->GetConversation(), nullptr);
    Frames(*m_loop, 60);
    // Enter takes the first reply, whose script opens the store.
    Tap(SDL_SCANCODE_RETURN);
    for (int frame = 0; frame < 600 && StorePanel() == nullptr; ++frame)
        Frames(*m_loop, 1);
    CPanelStore* panel = StorePanel();
    ASSERT_NE(panel, nullptr);
    // The Enter key below goes to the control in focus, so the purchase depends on this.
    EXPECT_EQ(panel->GetFocusControl(), &panel->GetPurchaseButton());
    // The moss gem comes first: 60 at the ferryman's 1.25.
    EXPECT_EQ(CPanelStore::GetRowItemType(panel->GetStoreList(), panel->GetStoreList().GetSelection()), 9);
    // A copy of the text, since the purchase may change the label. The assertion after it also
    // makes sure that std::stoi gets a number when the money is checked.
    const std::string shown = panel->GetCostLabel().GetText().GetProps().m_sText.CStr();
    ASSERT_EQ(shown, "75");
    EXPECT_STREQ(panel->GetMoneyLabel().GetText().GetProps().m_sText.CStr(), "100");

    // Enter on the buy button: 75 is within the chapter's limit, so no question is asked.
    Tap(SDL_SCANCODE_RETURN);
    EXPECT_FALSE(g_pAppBase->m_pGuiManager->IsPanelOpen(kPanelConfirmation));
    // The price is taken from the label rather than written again, so what is shown and what is
    // charged are held together: 100 less 75 leaves 25.
    EXPECT_EQ(Player()->GetMoney(), 100 - std::stoi(shown));
    EXPECT_STREQ(panel->GetMoneyLabel().GetText().GetProps().m_sText.CStr(), "25");
    EXPECT_EQ(Player()->m_aGems.size(), 1u) << "the gem bought";

    // Escape leaves the store and the game goes on.
    Tap(SDL_SCANCODE_ESCAPE);
    Frames(*m_loop, 2);
    EXPECT_EQ(StorePanel(), nullptr);
}

} // namespace
