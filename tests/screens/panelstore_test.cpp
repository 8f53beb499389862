// The store screen: what the side column shows for a focused row, buying and selling with their limits and
// refusals, the gem rows, and the two modes with their back action.
#include "screens/panelstore.h"

#include "../creatures/creaturefixture.h"
#include "base/qortlktable.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemtable.h"
#include "world/store.h"

#include "gui/guitest_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using creaturetest::ScopedRulesTables;

// Stands in for the game's talk table with texts from a map. An unknown number gives an empty text
// and false, which is the case for items whose name or description column is blank.
class StoreTalkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        const auto it = m_Texts.find(strRef);
        result.m_sText = it == m_Texts.end() ? "" : it->second.c_str();
        return it != m_Texts.end();
    }
    std::map<int32_t, std::string> m_Texts = {{201, "Minor spirit"}, {211, "A wisp in a jar."}, {502, "Moss gem"},
                                               {512, "Soft and green."}};
};

// Item rows: 0 coin, 1 spirit (25), 2 moss gem (kind 1, 60), 3 onyx gem (kind 2, 40), 4 a gem of a kind the
// gem table lacks, 5 a key without a cost.
enum : uint16_t
{
    // Item ids are row indices, so these values must follow the order of the item rows added in
    // SetUp. Inserting a row there without changing them would make the tests trade other items.
    kCoin = 0,
    kSpirit = 1,
    kMoss = 2,
    kOnyx = 3,
    kStray = 4,
    kKey = 5,
};

void WriteStoreLayout(const std::string& path)
{
    vesktest::WriteFile(path, vesktest::BuildGff("GUI ", [](CResGFF& gff, const CResStruct& top) {
        guitest::WriteRect(gff, top, {0, 0, 640, 480});
        CResList list;
        gff.AddListField(&list, &top, "CONTROLS");
        // One counter runs through both loops, so buttons, labels and lists get distinct ids.
        int32_t id = 0;
        for (const char* tag : {"LabelTitle", "LabelPlayerInv", "LabelStoreInv", "YourGoldTitle", "PlayerSilverIcon",
                                "PlayerSilver", "ButtonPurchase", "ButtonD", "ButtonInv", "ButtonExit",
                                "LabelItemCost", "LabelItemAvail", "LabelItemInInv", "ItemCost", "ItemAvail",
                                "ItemInInv"})
            guitest::AddControl(gff, list, tag, id++, {0, 0, 100, 20});
        for (const char* tag : {"ListBoxPlayerInventory", "ListBoxStoreItems", "ListBoxDesc"})
        {
            CResStruct control = guitest::AddControl(gff, list, tag, id++, {40, 80, 300, 200});
            CResStruct proto;
            gff.AddStructField(&proto, &control, "PROTOITEM", 0);
            // The description list gets another kind of prototype row than the two item lists.
            gff.WriteFieldInt(&proto, std::string(tag) == "ListBoxDesc" ? 4 : 6, "CONTROLTYPE");
            guitest::WriteRect(gff, proto, {0, 0, 280, 20});
        }
    }));
}

// The fixture writes small rule tables, a layout and a price table into the override directory,
// then makes one store that the tests fill before opening it. Trades run through the real player,
// store and screen objects, so results are checked on both sides.
class PanelStoreTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        SetGuiDrawBackend(&m_backend);
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable items;
        items.columns = {"Label", "Category", "Kind", "Cost", "Icon", "ResRef", "NameStrRef", "DescStrRef"};
        items.Row({"coin", "vesks", "", "1", "i_vesk", "", "", ""});
        items.Row({"spirit", "spirits", "", "25", "i_spirit", "", "201", "211"});
        items.Row({"moss", "gems", "1", "60", "i_moss", "", "502", "512"});
        items.Row({"onyx", "gems", "2", "40", "i_onyx", "", "", ""});
        items.Row({"stray", "gems", "9", "10", "", "", "", ""});
        items.Row({"key", "plot_items", "", "", "i_key", "", "", ""});
        m_rules->Put(12, items);
        vesktest::TwoDATable gems;
        gems.columns = {"Label", "CombatOnly", "Level"};
        // A gem's kind is its row here: 0 is none, 1 moss and 2 onyx. Kind 9 lies beyond the three
        // rows, which makes the stray gem unknown.
        for (const char* label : {"none", "moss", "onyx"})
            gems.Row({label, "0", "0"});
        m_rules->Put(71, gems);
        m_rules->Load();
        // The gem table is built after the rules are loaded, since its rows are among the tables
        // just put in.
        GameObjectServices::GetGemTable()->Build();
        WriteStoreLayout(m_dir.Join("override") + "/kyv_store.gui");
        vesktest::TwoDATable prices;
        prices.columns = {"Label", "MaxPrice"};
        // The tests run against the second row, whose limit is 31; the prologue's 30 would already
        // question a price of 31.
        prices.Row({"prologue", "30"});
        prices.Row({"one", "31"});
        vesktest::WriteFile(m_dir.Join("override") + "/chapterprice.2da", vesktest::Build2DAText(prices));
        // Removing and adding the directory makes the resource manager take stock of it again,
        // including the layout and the price table written just above.
        g_pResMan->RemoveDirectory("OVERRIDE:");
        g_pResMan->AddDirectory("OVERRIDE:");
        // The previous table is kept for TearDown, because m_talk dies with the fixture and the
        // base pointer must not outlive it.
        m_pPreviousTalk = m_base->m_pTlkTable;
        m_base->m_pTlkTable = &m_talk;

        Campaign().GetList(kObjectTypeStore)->Allocate(0, kObjectTypeStore, 1, 0);
        m_pStore = Object<CStore>(kObjectTypeStore, 0, true);
        ASSERT_NE(m_pStore, nullptr);
        // With these factors a spirit worth 25 would cost 31.25 to buy, and an onyx worth 40 sells
        // for 20.
        m_pStore->m_fBuyMultiplier = 1.25f;
        m_pStore->m_fSellMultiplier = 0.5f;
        Player()->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }
    void TearDown() override
    {
        // A test may end with the screen still open. It is deleted while the talk table, the rules
        // and the draw backend it works with are still in place.
        if (Gui()->IsPanelOpen(CPanelStore::kPanelType))
            Gui()->DeletePanel(CPanelStore::kPanelType);
        m_base->m_pTlkTable = m_pPreviousTalk;
        m_rules.reset();
        SetGuiDrawBackend(nullptr);
        CreatureFixture::TearDown();
    }

    CGuiPanelManager* Gui() { return GameObjectServices::GetGuiManager(); }
    // Opens the screen through the store, as the game does. The result is null when no such screen
    // came up, which callers check before using it.
    CPanelStore* Open()
    {
        m_pStore->OpenStore();
        return Gui()->GetPanelAs<CPanelStore>(CPanelStore::kPanelType);
    }
    // A count of 255 means an unlimited supply, and an unlock of -1 sets no condition. The entry's
    // place is chosen by InsertSorted, so the order of calls need not be the order of the rows.
    void Offer(uint16_t item, uint8_t count, int32_t unlock = -1)
    {
        CInventoryItem entry;
        entry.m_nItemId = item;
        entry.m_nCount = count;
        entry.m_nCondVariable = unlock;
        m_pStore->GetInventory()->InsertSorted(entry);
    }
    void Carry(int32_t kind, uint16_t item)
    {
        std::unique_ptr<CGem> gem(CGem::CGemFromKind(kind));
        // The kind is written again after creation, so the gem carries the number asked for, even
        // 9, which the gem table lacks.
        gem->m_nKind = kind;
        gem->m_nItemId = item;
        Player()->m_aGems.push_back(std::move(gem));
    }
    static std::string Text(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }
    static std::vector<int32_t> Rows(const CGuiListBox& list)
    {
        std::vector<int32_t> rows;
        for (int32_t i = 0; i < list.GetItemCount(); ++i)
            rows.push_back(CPanelStore::GetRowItemType(list, i));
        return rows;
    }
    CPanelConfirmation* Box() { return Gui()->GetPanelAs<CPanelConfirmation>(kPanelConfirmation); }

    guitest::FakeBackend m_backend;
    std::unique_ptr<ScopedRulesTables> m_rules;
    StoreTalkTable m_talk;
    CQorTlkTable* m_pPreviousTalk = nullptr;
    CStore* m_pStore = nullptr;
};

TEST_F(PanelStoreTest, AnUnlimitedItemShowsInfinityAndStaysWhileTheMoneyDropsByThePriceShown)
{
    Offer(kMoss, 255);
    Offer(kCoin, 2);
    // The fixed price replaces the calculated one, which would be 60 times 1.25, or 75. The label
    // and the purchase must both use 20.
    m_pStore->AddBuyPrice(kMoss, 20);
    Player()->SetMoney(100, 0);
    CPanelStore* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Rows(panel->GetStoreList()), (std::vector<int32_t>{kMoss, kCoin}));
    EXPECT_EQ(panel->GetStoreList().GetSelection(), 0);
    // The three bytes are the UTF-8 form of the infinity sign.
    EXPECT_EQ(Text(panel->GetAvailLabel()), "\xE2\x88\x9E");
    EXPECT_EQ(Text(panel->GetCostLabel()), "20") << "the store's fixed price, which the purchase charges";
    EXPECT_EQ(Text(panel->GetInInvLabel()), "0");
    EXPECT_EQ(Text(panel->GetDescriptionLabel()), "Soft and green.");
    EXPECT_EQ(Text(panel->GetMoneyLabel()), "100");

    panel->GetPurchaseButton().HandleInputEvent(5, 1);
    EXPECT_EQ(Box(), nullptr) << "20 is below the chapter's 31";
    EXPECT_EQ(Player()->GetMoney(), 80);
    EXPECT_EQ(Text(panel->GetMoneyLabel()), "80");
    EXPECT_EQ(Rows(panel->GetStoreList()), (std::vector<int32_t>{kMoss, kCoin})) << "255 never runs out";
    EXPECT_EQ(Text(panel->GetAvailLabel()), "\xE2\x88\x9E");
    EXPECT_EQ(Text(panel->GetInInvLabel()), "1") << "the gem bought";
    EXPECT_EQ(panel->GetBoughtThisVisit(), (std::vector<int32_t>{kMoss}));
}

TEST_F(PanelStoreTest, BuyingTheLastUnitOfTheLastRowSelectsTheNewLastRow)
{
    Offer(kSpirit, 3);
    Offer(kCoin, 1);
    // The third argument ties the key to condition variable 7, which is not set here, so the store
    // does not list it.
    Offer(kKey, 1, 7);
    Player()->SetMoney(100, 0);
    CPanelStore* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Rows(panel->GetStoreList()), (std::vector<int32_t>{kSpirit, kCoin})) << "the locked key is not offered";
    // Row 1 is the single coin. Buying it leaves one row, so the old selection would point past
    // the end and has to move to row 0.
    panel->GetStoreList().SelectItem(1, false);
    panel->OnPurchase(nullptr, 1);
    EXPECT_EQ(Rows(panel->GetStoreList()), (std::vector<int32_t>{kSpirit}));
    EXPECT_EQ(panel->GetStoreList().GetSelection(), 0);
    // The coin's price of 1 times 1.25 is charged as 1.
    EXPECT_EQ(Player()->GetMoney(), 99);
}

TEST_F(PanelStoreTest, ThePriceLimitAsksAboveItAndTooLittleMoneyRefusesWithoutAChange)
{
    struct Case
    {
        int32_t m_nMoney;
        float m_fMultiplier;
        // The third case shows the order of the checks: a price of 32 is above the limit too, but
        // with 31 in hand the refusal 102339 comes up instead of the question 3857.
        int32_t m_nAsked;  // message of the box, 0 none
        int32_t m_nMoneyAfter;
    };
    // 25 at 1.24 is 31 (the limit of chapter 1), at 1.28 it is 32.
    const Case cases[] = {{100, 1.24f, 0, 69}, {100, 1.28f, 3857, 100}, {31, 1.28f, 102339, 31}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_nAsked);
        // All cases share one store, so stock left from the previous case is cleared before five
        // new spirits are offered.
        m_pStore->GetInventory()->ClearStacks();
        Offer(kSpirit, 5);
        m_pStore->m_fBuyMultiplier = c.m_fMultiplier;
        Player()->SetMoney(c.m_nMoney, 0);
        CPanelStore* panel = Open();
        ASSERT_NE(panel, nullptr);
        panel->OnPurchase(nullptr, 1);
        EXPECT_EQ(Box() != nullptr ? Box()->GetMessageStrRef() : 0, c.m_nAsked);
        EXPECT_EQ(Player()->GetMoney(), c.m_nMoneyAfter);
        if (c.m_nAsked == 3857)
        {
            // Token 0 holds the item's name for the text of the question.
            EXPECT_STREQ(m_talk.GetCustomToken(0)->CStr(), "Minor spirit");
            // Nothing is charged until the question is accepted; then 100 less 32 leaves 68.
            Box()->GetOkButton().HandleInputEvent(5, 1);
            EXPECT_EQ(Player()->GetMoney(), 68) << "the accepted purchase";
        }
        Gui()->DeletePanel(kPanelConfirmation);
        m_pStore->CloseStore();
        // Closing the store leaves its screen waiting to be deleted. Destroying it here lets the
        // next case open a new one with its own factor and money.
        Gui()->DestroyPanels();
    }
}

TEST_F(PanelStoreTest, GemRowsAreOnePerKindAndASaleOfAKindNoLongerCarriedChangesNothing)
{
    Carry(1, kMoss);
    Carry(1, kMoss);
    Carry(2, kOnyx);
    Carry(9, kStray);
    // This moss gem is an inventory item, separate from the two carried as gems, so moss gets a
    // row from each source.
    Player()->GetInventory()->AddItem(kMoss, 1, 1);
    Player()->SetMoney(10, 0);
    Offer(kSpirit, 255);
    CPanelStore* panel = Open();
    ASSERT_NE(panel, nullptr);
    // The inventory's gem item, then the kinds from the last gem back; the stray kind is left out.
    EXPECT_EQ(Rows(panel->GetPlayerList()), (std::vector<int32_t>{kMoss, kOnyx, kMoss}));
    // The screen opens for buying, mode 1; the toggle brings it to selling, mode 0.
    panel->OnToggleMode(nullptr, 1);
    ASSERT_EQ(panel->GetMode(), 0);
    panel->GetPlayerList().SelectItem(1, false);
    EXPECT_EQ(Text(panel->GetCostLabel()), "20") << "the onyx's 40 at half";
    EXPECT_EQ(Text(panel->GetAvailLabel()), "1");
    EXPECT_EQ(Text(panel->GetInInvLabel()), "0");

    // The onyx leaves the player behind the screen's back: the sale finds nothing to hand over.
    Player()->m_aGems.erase(Player()->m_aGems.begin() + 2);
    panel->OnSell(nullptr, 1);
    EXPECT_EQ(Player()->GetMoney(), 10);
    int32_t index = -1;
    // The store must not gain an onyx the player did not hand over, just as the money stayed at
    // 10.
    EXPECT_FALSE(m_pStore->GetInventory()->FindItem(kOnyx, &index));
    EXPECT_EQ(panel->GetPendingItem(), -1);

    // A carried moss gem sells from the gem list once the inventory's one is gone.
    Player()->GetInventory()->RemoveItem(kMoss, 1);
    // The inventory was changed directly, so the rows are filled again by hand. The two moss gems
    // then share the single remaining row.
    panel->FillPlayerInventory();
    EXPECT_EQ(Rows(panel->GetPlayerList()), (std::vector<int32_t>{kMoss}));
    EXPECT_EQ(Text(panel->GetCostLabel()), "30");
    EXPECT_EQ(Text(panel->GetAvailLabel()), "2") << "the gems of the item carried";
    panel->OnSell(nullptr, 1);
    // Half of 60 is 30, added to the 10 in hand. One of the two gems goes, and the store now
    // stocks the moss.
    EXPECT_EQ(Player()->GetMoney(), 40);
    EXPECT_EQ(Player()->CountGemsOfKind(1), 1);
    EXPECT_TRUE(m_pStore->GetInventory()->FindItem(kMoss, &index));
}

// The second argument of OnBack is the value of the press. Leaving sell mode ignores it, but
// closing needs 1, so the same call with 0 first returns to buying and then does nothing.
TEST_F(PanelStoreTest, BackInSellModeReturnsToBuyingEvenForNoValueAndClosesOnlyForAPress)
{
    Offer(kSpirit, 255);
    CPanelStore* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->OnToggleMode(nullptr, 1);
    EXPECT_EQ(panel->GetMode(), 0);
    panel->OnBack(nullptr, 0);
    EXPECT_EQ(panel->GetMode(), 1);
    EXPECT_TRUE(Gui()->IsPanelOpen(CPanelStore::kPanelType));
    panel->OnBack(nullptr, 0);
    EXPECT_TRUE(Gui()->IsPanelOpen(CPanelStore::kPanelType)) << "no press, no closing";
    panel->OnBack(nullptr, 1);
    EXPECT_FALSE(Gui()->IsPanelOpen(CPanelStore::kPanelType));
}

TEST_F(PanelStoreTest, AScreenClosedUnderItsOpenQuestionTakesTheQuestionWithIt)
{
    Offer(kSpirit, 5);
    // The spirit now costs 25 times 4, or 100: above the limit of 31 and below the money of 500,
    // so the purchase stops at the question.
    m_pStore->m_fBuyMultiplier = 4.0f;
    Player()->SetMoney(500, 0);
    CPanelStore* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->OnPurchase(nullptr, 1);
    ASSERT_NE(Box(), nullptr);
    // A script closes the store while the question is up; the next frame deletes the screen.
    m_pStore->CloseStore();
    // The draw deletes the closed screen, and the box has to go with it because its answer would
    // call back into that screen.
    Gui()->Draw(0.02f);
    EXPECT_FALSE(Gui()->IsPanelOpen(CPanelStore::kPanelType));
    EXPECT_EQ(Box(), nullptr) << "an answer would reach a screen that is gone";
    EXPECT_EQ(Player()->GetMoney(), 500);
}

TEST_F(PanelStoreTest, APlayerWhoKnowsTheFerryStyleTakesOneTokenOutOfEachStoreOpened)
{
    // The style table is shared by the whole program, so it is emptied before the test's entries
    // go in and again at the end.
    CStyleTable::Shared().Clear();
    CStyleTableEntry ferry;
    ferry.m_nNameStrRef = 129700;
    CStyleTableEntry renamed;
    // Style 49 is known to the player as well but has a different name number. Its item 369 must
    // stay at 3, which shows that the name counts and not the style id alone.
    renamed.m_nNameStrRef = 5;
    CStyleTable::Shared().SetEntry(29, std::move(ferry));
    CStyleTable::Shared().SetEntry(49, std::move(renamed));
    Player()->AddStyle(29, 1);
    Player()->AddStyle(49, 1);
    Offer(367, 3);
    Offer(369, 3);
    for (int32_t opening = 1; opening <= 2; ++opening)
    {
        ASSERT_NE(Open(), nullptr);
        m_pStore->CloseStore();
        // This draw removes the closed screen, so the second pass opens a new one and takes
        // another token: 3 becomes 2, then 1.
        Gui()->Draw(0.02f);
        int32_t index = -1;
        ASSERT_TRUE(m_pStore->GetInventory()->FindItem(367, &index));
        EXPECT_EQ(m_pStore->GetInventory()->GetItemAt(index)->m_nCount, 3 - opening);
        ASSERT_TRUE(m_pStore->GetInventory()->FindItem(369, &index));
        EXPECT_EQ(m_pStore->GetInventory()->GetItemAt(index)->m_nCount, 3) << "style 49 goes by another name";
    }
    CStyleTable::Shared().Clear();
}

} // namespace
