// The inventory part: stacks by category, counts capped at 255, moves between inventories, unlock flags,
// the player's gained and lost lists, and the saved form.
#include "objects/gameobject_inventory.h"

#include "creatures/creature.h"
#include "gameobject_fixture.h"
#include "objects/variabletable.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace objtest;

namespace
{

// Holds an inventory without a creature as its owner, so most tests see plain stack handling. The
// gained and lost lists need a player and are tested on one.
class InventoryTest : public ObjectWorldTest
{
protected:
    // (item id, count) of every stack, in order.
    static std::vector<std::pair<uint16_t, int>> Stacks(CGameObject_Inventory& inventory)
    {
        std::vector<std::pair<uint16_t, int>> stacks;
        // The position of this walk is kept by the inventory itself, which is why the parameter is
        // not const. A second walk started inside the loop would move the same position.
        for (CInventoryItem* item = inventory.GetFirstItem(); item != nullptr; item = inventory.GetNextItem())
            stacks.emplace_back(item->m_nItemId, item->m_nCount);
        return stacks;
    }
    using StackList = std::vector<std::pair<uint16_t, int>>;

    CGameObject_Inventory m_inventory;
};

TEST_F(InventoryTest, ItemRowsGiveCategoryNameDescriptionAndCost)
{
    const std::pair<uint16_t, uint8_t> categories[] = {
        {kCoin, ITEM_CATEGORY_VESKS},  {kGem, ITEM_CATEGORY_GEMS},          {kPotion, ITEM_CATEGORY_POWERUPS},
        {kStaff, ITEM_CATEGORY_WEAPONS}, {kKey, ITEM_CATEGORY_PLOT_ITEMS}, {kOdd, ITEM_CATEGORY_UNKNOWN},
        {200, ITEM_CATEGORY_UNKNOWN}, // beyond the table
    };
    for (const auto& [id, category] : categories)
    {
        // The item is built with stored category 0, so a right answer has to come from the item's
        // table row and not from its own field.
        CInventoryItem item{id, 0, 1, -1};
        EXPECT_EQ(item.GetCategory(), category) << id;
    }

    CInventoryItem gem{kGem, 0, 1, -1};
    EXPECT_EQ(gem.GetNameStrRef(), 201);
    EXPECT_EQ(gem.GetDescriptionStrRef(), 0) << "an empty cell";
    // Starts at -1, a value no row gives here, so the 50 below must have been written by
    // GetBaseCost.
    int32_t cost = -1;
    EXPECT_TRUE(gem.GetBaseCost(&cost));
    EXPECT_EQ(cost, 50);
    CInventoryItem potion{kPotion, 0, 1, -1};
    // A row without a cost makes the call return false, which keeps "no cost" apart from a cost of
    // 0.
    EXPECT_FALSE(potion.GetBaseCost(&cost));
    CInventoryItem beyond{300, 0, 1, -1};
    EXPECT_EQ(beyond.GetNameStrRef(), 0);

    EXPECT_EQ(CGameObject_Inventory::FindItemIdByName("staff"), kStaff);
    EXPECT_EQ(CGameObject_Inventory::FindItemIdByName("Staff"), ITEM_ID_NONE) << "case-sensitive";
    EXPECT_EQ(CGameObject_Inventory::FindItemIdByName("nothing"), ITEM_ID_NONE);
}

TEST_F(InventoryTest, StacksStayInCategoryOrderAndCapAt255)
{
    // The trailing numbers are the categories. Stacks are kept in rising order of category, and a
    // new stack goes behind those of equal category, whatever the order of the calls.
    m_inventory.AddItem(kStaff, 1, 1);  // 5
    m_inventory.AddItem(kGem, 2, 1);    // 1
    m_inventory.AddItem(kPotion, 3, 1); // 4
    m_inventory.AddItem(kOdd, 1, 1);    // 0: first
    m_inventory.AddItem(kWard, 4, 1);   // 4: after the potion, before the staff
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kOdd, 1}, {kGem, 2}, {kPotion, 3}, {kWard, 4}, {kStaff, 1}}));

    m_inventory.AddItem(kGem, 248, 1);
    // 2 + 248 makes 250, and 10 more would make 260, beyond what a byte holds. The count stops at
    // 255 and the rest is dropped, not put in a second stack: index 5 below is still empty.
    m_inventory.AddItem(kGem, 10, 1);
    int32_t index = -1;
    ASSERT_TRUE(m_inventory.FindItem(kGem, &index));
    EXPECT_EQ(m_inventory.GetItemAt(index)->m_nCount, 255);
    EXPECT_EQ(m_inventory.GetItemAt(5), nullptr);
    EXPECT_EQ(m_inventory.GetItemAt(-1), nullptr);

    // InsertSorted merges only a stack of the same category; MergeStack any stack of the same item.
    m_inventory.InsertSorted(CInventoryItem{kStaff, ITEM_CATEGORY_WEAPONS, 2, -1});
    // The insert before this one finds the weapons stack and raises it from 1 to 3. Here the
    // category is 0, so the same item starts a stack of its own near the front, behind the other
    // item of category 0.
    m_inventory.InsertSorted(CInventoryItem{kStaff, ITEM_CATEGORY_UNKNOWN, 1, -1});
    EXPECT_EQ(Stacks(m_inventory),
              (StackList{{kOdd, 1}, {kStaff, 1}, {kGem, 255}, {kPotion, 3}, {kWard, 4}, {kStaff, 3}}));
    // MergeStack looks at the item id alone and stops at the first match, so 6 is added to the
    // stack of category 0 at index 1, although the passed category is weapons.
    m_inventory.MergeStack(CInventoryItem{kStaff, ITEM_CATEGORY_WEAPONS, 6, -1});
    EXPECT_EQ(Stacks(m_inventory)[1], (std::pair<uint16_t, int>{kStaff, 7})) << "the first stack of the item";
    // An item not yet held is inserted at its sorted place, here between the gems and the
    // powerups.
    m_inventory.MergeStack(CInventoryItem{kCoin, ITEM_CATEGORY_VESKS, 9, -1});
    EXPECT_EQ(Stacks(m_inventory)[3], (std::pair<uint16_t, int>{kCoin, 9}));
}

TEST_F(InventoryTest, RemoveItem)
{
    m_inventory.AddItem(kCoin, 5, 1);
    m_inventory.AddItem(kGem, 3, 1);
    m_inventory.RemoveItem(kCoin, 2);
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 3}, {kCoin, 3}}));
    // As a count, 255 is a marker and no amount: the stack of 3 stays whole, where the 9 taken
    // from 3 gems further down removes the stack.
    m_inventory.RemoveItem(kCoin, 255);
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 3}, {kCoin, 3}})) << "255 leaves the stack";
    // Removing an item that is not held changes nothing, so callers need not look for it first.
    m_inventory.RemoveItem(kStaff, 1);
    m_inventory.RemoveItem(kCoin, 3);
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 3}})) << "an equal count removes the stack";
    // More than the stack holds empties it; a plain subtraction in a byte would wrap 3 - 9 to 250.
    m_inventory.RemoveItem(kGem, 9);
    EXPECT_TRUE(Stacks(m_inventory).empty());
}

TEST_F(InventoryTest, MoveItemIntoMovesTheSameCountOnBothSides)
{
    CGameObject_Inventory target;
    target.AddItem(kCoin, 1, 1);
    m_inventory.AddItem(kCoin, 5, 1);
    m_inventory.AddItem(kGem, 2, 1);

    m_inventory.MoveItemInto(&target, kCoin); // one by default
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 2}, {kCoin, 4}}));
    EXPECT_EQ(Stacks(target), (StackList{{kCoin, 2}}));

    m_inventory.MoveItemInto(&target, kCoin, 3);
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 2}, {kCoin, 1}}));
    EXPECT_EQ(Stacks(target), (StackList{{kCoin, 5}}));

    // One coin is left and 10 are asked for. The count is cut to 1 before either side changes, so
    // the target goes from 5 to 6 and no coins are made from nothing.
    m_inventory.MoveItemInto(&target, kCoin, 10); // more than the stack holds: only what is there
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 2}}));
    EXPECT_EQ(Stacks(target), (StackList{{kCoin, 6}}));

    // Three calls that must change nothing: a stack that does not exist, a count of 0, and a move
    // of an inventory into itself.
    m_inventory.MoveItemInto(&target, kStaff, 1); // no such stack
    m_inventory.MoveItemInto(&target, kGem, 0);
    m_inventory.MoveItemInto(&m_inventory, kGem, 1);
    EXPECT_EQ(Stacks(m_inventory), (StackList{{kGem, 2}}));
    EXPECT_EQ(Stacks(target), (StackList{{kCoin, 6}}));

    // The target already has 6 coins, so 250 more would make 256, and the cap leaves 255. The
    // source is emptied all the same, and the coin above the cap is lost.
    m_inventory.AddItem(kCoin, 250, 1);
    m_inventory.MoveAllInto(&target);
    EXPECT_EQ(m_inventory.GetCount(), 0);
    EXPECT_EQ(Stacks(target), (StackList{{kGem, 2}, {kCoin, 255}}));
}

TEST_F(InventoryTest, IsItemUnlockedReadsTheCampaignsGlobalFlags)
{
    // InsertSorted is used because AddItem has no parameter for the condition. Both items carry
    // category 0, so they stay in the order of insertion: index 0 has no condition (-1), index 1
    // waits for flag 40.
    m_inventory.InsertSorted(CInventoryItem{kCoin, 0, 1, -1});
    m_inventory.InsertSorted(CInventoryItem{kGem, 0, 1, 40});
    EXPECT_TRUE(m_inventory.IsItemUnlocked(0));
    EXPECT_FALSE(m_inventory.IsItemUnlocked(1));
    Campaign()->m_GlobalVariables.SetInt(0x80000001u, 0, 1 << 8); // flag 40: bit 8 of the second word
    EXPECT_TRUE(m_inventory.IsItemUnlocked(1));
    // Sets all the bits but the wanted one, which shows that the test looks at bit 8 alone and not
    // at whether the word is nonzero.
    Campaign()->m_GlobalVariables.SetInt(0x80000001u, 0, ~(1 << 8));
    EXPECT_FALSE(m_inventory.IsItemUnlocked(1));
    EXPECT_FALSE(m_inventory.IsItemUnlocked(2));
    EXPECT_FALSE(m_inventory.IsItemUnlocked(-1));

    // The hub is shared by the whole program, so its campaign pointer is kept and put back below.
    // The check in between is an EXPECT, which goes on after a failure, so the pointer is restored
    // in that case too.
    ICampaign* campaign = GameObjectServices::Hub().m_pCampaign;
    GameObjectServices::Hub().m_pCampaign = nullptr;
    EXPECT_FALSE(m_inventory.IsItemUnlocked(0)) << "no campaign";
    GameObjectServices::Hub().m_pCampaign = campaign;
}

TEST_F(InventoryTest, SaveWritesOnlyNonDefaultFieldsAndLoadAddsAndMerges)
{
    m_inventory.InsertSorted(CInventoryItem{kGem, ITEM_CATEGORY_GEMS, 7, -1});
    // Category 0 sorts this item before the gems, so it becomes element 0 of the saved list. Its
    // id, count and category are all 0 and can be left out.
    m_inventory.InsertSorted(CInventoryItem{0, 0, 0, 12}); // item 0: every default but the condition
    int result = 0;
    const vesktest::Bytes image =
        SaveImage([&](CResGFF* gff, CResStruct* s) { return m_inventory.Save(gff, s); }, &result);
    EXPECT_EQ(result, 1);
    {
        auto gff = Parse(image);
        CResStruct top;
        CResList list;
        CResStruct element;
        gff->GetTopLevelStruct(&top);
        ASSERT_EQ(gff->GetListField(&list, &top, "ItemList"), 1);
        ASSERT_EQ(gff->GetListCount(&list), 2);
        gff->GetListElement(&element, &list, 0);
        EXPECT_EQ(gff->GetFieldCount(&element), 1) << "only CondVariable";
        EXPECT_EQ(gff->ReadFieldInt(&element, "CondVariable", nullptr, -1), 12);
        // The gem's condition is -1, the default, so CondVariable is not written for it.
        gff->GetListElement(&element, &list, 1);
        EXPECT_EQ(gff->GetFieldCount(&element), 3) << "Count, ItemId, Type";
    }

    CGameObject_Inventory loaded;
    // Gives the loading inventory one gem beforehand. Load does not clear what is held, so the 7
    // saved gems are added to it and make 8.
    loaded.InsertSorted(CInventoryItem{kGem, ITEM_CATEGORY_GEMS, 1, -1});
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return loaded.Load(gff, s); }), 1);
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(*loaded.GetItemAt(0), (CInventoryItem{0, 0, 0, 12}));
    EXPECT_EQ(*loaded.GetItemAt(1), (CInventoryItem{kGem, ITEM_CATEGORY_GEMS, 8, -1})) << "added to the held stack";

    // Two elements of one item and category merge; a struct without the list changes nothing.
    const vesktest::Bytes twice = vesktest::BuildGff("TST ", [](CResGFF& gff, const CResStruct& top) {
        CResList list;
        gff.AddListField(&list, &top, "ItemList");
        for (uint8_t count : {3, 4})
        {
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            gff.WriteFieldByte(&element, count, "Count");
            gff.WriteFieldWord(&element, kGem, "ItemId");
            gff.WriteFieldByte(&element, ITEM_CATEGORY_GEMS, "Type");
        }
    });
    CGameObject_Inventory merged;
    EXPECT_EQ(LoadImage(twice, [&](CResGFF* gff, CResStruct* s) { return merged.Load(gff, s); }), 1);
    EXPECT_EQ(Stacks(merged), (StackList{{kGem, 7}}));
    const vesktest::Bytes empty = vesktest::BuildGff("TST ", [](CResGFF&, const CResStruct&) {});
    // A missing list still counts as success, and the 7 gems loaded before stay as they are.
    EXPECT_EQ(LoadImage(empty, [&](CResGFF* gff, CResStruct* s) { return merged.Load(gff, s); }), 1);
    EXPECT_EQ(Stacks(merged), (StackList{{kGem, 7}}));
}

TEST_F(InventoryTest, APlayerOwnerRecordsGainsAndLossesAndAnImportDropsPlotItems)
{
    CPlayerCreature player(CObjectId::Make(0, kObjectTypePlayerCreature, 0, false, true, 0));
    player.Init();
    CGameObject_Inventory* inventory = player.GetInventory();
    ASSERT_NE(inventory, nullptr);
    ASSERT_EQ(inventory->GetOwner(), &player);

    // The last argument decides about the player's lists: 0 records the gain, 1 keeps it quiet.
    // That leaves the coin as the one gained entry, though two items are added.
    inventory->AddItem(kCoin, 2, 0);
    inventory->AddItem(kGem, 1, 1); // quiet
    // Removing 255 leaves both coins in the stack but still reports a loss, so the coin is in the
    // lost list while the inventory holds it.
    inventory->RemoveItem(kCoin, 255);
    inventory->RemoveItem(kStaff, 1); // not held: nothing reported
    ASSERT_EQ(player.m_aFeedbackItems.GetCount(), 1);
    EXPECT_EQ(player.m_aFeedbackItems[0], kCoin);
    ASSERT_EQ(player.m_aFeedbackLostItems.GetCount(), 1);
    EXPECT_EQ(player.m_aFeedbackLostItems[0], kCoin);
    EXPECT_EQ(Stacks(*inventory), (StackList{{kGem, 1}, {kCoin, 2}}));

    CGameObject_Inventory source;
    source.AddItem(kKey, 1, 1);
    // With category 0 stored, a filter that trusted the saved field would let this key through.
    // The import has to ask the item table.
    source.InsertSorted(CInventoryItem{kKey, 0, 1, -1}); // plot item whose category is not stored
    source.AddItem(kStaff, 1, 1);
    const vesktest::Bytes image = SaveImage([&](CResGFF* gff, CResStruct* s) { return source.Save(gff, s); });

    // Load adds to what is held, so the stacks are cleared before each load to make the results
    // depend on the image alone.
    inventory->ClearStacks();
    Campaign()->m_nPlayerImportStage = CObjectStorage::kImportPlayerOnly;
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return inventory->Load(gff, s); }), 1);
    EXPECT_EQ(Stacks(*inventory), (StackList{{kStaff, 1}})) << "an imported player keeps no plot items";

    Campaign()->m_nPlayerImportStage = CObjectStorage::kImportNone;
    inventory->ClearStacks();
    EXPECT_EQ(LoadImage(image, [&](CResGFF* gff, CResStruct* s) { return inventory->Load(gff, s); }), 1);
    // Outside an import both keys are kept. They differ in stored category and therefore stay two
    // stacks, which with the staff makes three.
    EXPECT_EQ(inventory->GetCount(), 3);
}

} // namespace
