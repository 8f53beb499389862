/*
 * Runs a shop screen with two modes, m_nMode 1 for buying and 0 for selling, over one side column
 * that describes the focused row. The two fill methods build rows that carry item types, and the
 * focus handlers look goods, prices and counts up again from those types. A deal is first noted in
 * m_nPendingItem, then completed at once or, above the chapter's price limit, after a yes/no
 * question. Completing it moves one piece and the money, then rebuilds both lists. The store is
 * kept as an object id, so SetStore has to run before a deal can go through.
 */
#include "screens/panelstore.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "combat/styletable.h"
#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelcurselobj.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "objects/gemtable.h"
#include "objects/icampaign.h"
#include "platform/crt/crt.h"
#include "screens/screenrows.h"
#include "world/store.h"

#include <algorithm>
#include <string>

namespace
{
// The talk-table texts of the screen.
constexpr int32_t kNotEnoughMoneyStrRef = 102339;
constexpr int32_t kConfirmPurchaseStrRef = 3857;
constexpr int32_t kConfirmSaleStrRef = 3993;
constexpr int32_t kStoreUnlimitedStrRef = 104766;
constexpr int32_t kBuyStrRef = 105913;
constexpr int32_t kSellStrRef = 105914;
// The same text as kSellStrRef in a second role: in buy mode it labels the button that switches to
// selling, in sell mode the button that makes the sale.
constexpr int32_t kToSellModeStrRef = 105914;
constexpr int32_t kToBuyModeStrRef = 130216;
constexpr int32_t kBuyCostCaptionStrRef = 45192;
constexpr int32_t kSellCostCaptionStrRef = 108759;
constexpr int32_t kBuyInInvCaptionStrRef = 53450;
constexpr int32_t kSellInInvCaptionStrRef = 108751;
constexpr int32_t kStoreBackStrRef = 43017;
// Item table columns: the base cost, the icon and the name.
constexpr int32_t kStoreIconColumn = 4;
constexpr int32_t kStoreNameColumn = 6;
// The two ferry styles and the token each takes out of a store's offer.
constexpr int32_t kFerryStyleA = 29;
// The expected name of the style is checked along with its number, so a style table that holds
// another style in that row does not cost the store its token.
constexpr int32_t kFerryStyleAName = 129700;
constexpr int32_t kFerryTokenA = 367;
constexpr int32_t kFerryStyleB = 49;
constexpr int32_t kFerryStyleBName = 129720;
constexpr int32_t kFerryTokenB = 369;
// The infinity sign, U+221E.
constexpr const char* kStoreInfinity = "\xE2\x88\x9E";

CQorString StoreNumber(int32_t value)
{
    return CQorString(std::to_string(value).c_str());
}

// The text of a string reference for gender 0, without tokens; the talk table's gender is left as it was.
CQorString StoreText(int32_t strRef)
{
    // Stays empty when there is no talk table, so callers can use the result without a check.
    CQorString text;
    CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (talk == nullptr)
        return text;
    const uint8_t gender = talk->GetGender();
    talk->FetchString(text, strRef, 1, 0);
    talk->SetGender(gender);
    return text;
}

// Null until the rules exist. Callers test the pointer and also the row count, because an item
// type comes from an inventory and may lie beyond the table.
const C2DA* StoreItemTable()
{
    return g_pRules != nullptr ? g_pRules->GetTable(ITEM_TABLE_INDEX) : nullptr;
}

// Gems are held one object per piece rather than as a stack with a count, so the number carried is
// found by counting. Empty slots are skipped.
int32_t StoreGemsOfItem(const CPlayerCreature* player, int32_t itemType)
{
    if (player == nullptr)
        return 0;
    return int32_t(std::count_if(player->m_aGems.begin(), player->m_aGems.end(), [itemType](const auto& gem) {
        return gem && gem->m_nItemId == itemType;
    }));
}

// Sets a control's alpha at once, or ramps it over `duration`: a control whose alpha reaches 0 is hidden.
void StoreFade(CGuiControl& control, float from, float to, float step, float duration, float delay, int32_t keep)
{
    control.GetScheduler().AddAlphaFade(from, to, step, duration, delay, keep);
}
} // namespace

CPanelStore::CPanelStore(CGuiManager* manager) : CGuiPanel(manager)
{
    // Taken before anything is loaded and released at the end of the destructor, so the pause
    // spans the life of the screen.
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("kyv_store");
    LoadControl(&m_Title, "LabelTitle", true);
    LoadControl(&m_PlayerInvTitle, "LabelPlayerInv", true);
    LoadControl(&m_StoreInvTitle, "LabelStoreInv", true);
    LoadControl(&m_MoneyTitle, "YourGoldTitle", true);
    LoadControl(&m_MoneyIcon, "PlayerSilverIcon", true);
    LoadControl(&m_Money, "PlayerSilver", true);
    m_PlayerList.SetVisible(true);
    m_StoreList.SetVisible(true);
    LoadControl(&m_PurchaseButton, "ButtonPurchase", true);
    LoadControl(&m_BackButton, "ButtonD", true);
    LoadControl(&m_ModeButton, "ButtonInv", true);
    LoadControl(&m_ExitButton, "ButtonExit", true);
    for (int32_t event : {5, 41})
    {
        // This handler is only the first one: SetMode points the purchase button at OnPurchase or
        // OnSell each time the mode changes. The other three buttons keep theirs.
        m_PurchaseButton.SetEventHandler(event, this, &CPanelStore::OnPurchase);
        m_BackButton.SetEventHandler(event, this, &CPanelStore::OnBack);
        m_ModeButton.SetEventHandler(event, this, &CPanelStore::OnToggleMode);
        m_ExitButton.SetEventHandler(event, this, &CPanelStore::OnExit);
    }
    for (CGuiButton* button : {&m_PurchaseButton, &m_BackButton, &m_ModeButton, &m_ExitButton})
    {
        button->SetEventHandler(29, this, &CPanelStore::OnButtonFocused);
        button->SetEventHandler(30, this, &CPanelStore::OnButtonUnfocused);
    }
    // These events reach the panel itself and are passed on to the lists, so the rows and the
    // description can be scrolled while a button has the focus.
    AddEventHandler(25, this, &CPanelStore::OnItemListUp);
    AddEventHandler(13, this, &CPanelStore::OnItemListDown);
    AddEventHandler(46, this, &CPanelStore::OnDescriptionEvent46);
    AddEventHandler(47, this, &CPanelStore::OnDescriptionEvent47);
    m_StoreList.SetEventHandler(5, this, &CPanelStore::OnPurchase);
    m_PlayerList.SetEventHandler(5, this, &CPanelStore::OnSell);

    // The help bar: this panel's own only when none was open.
    if (CGuiPanelManager* panels = manager != nullptr ? manager->GetPanelManager() : nullptr)
    {
        if (CGuiPanel* help = panels->GetPanel(kPanelHelpBar))
            help->SetActive(true);
        else if (CGuiPanel* created = panels->NewPanel(kPanelHelpBar))
        {
            created->SetActive(true);
            created->SetAlpha(1.0f);
            m_bOwnsHelpBar = 1;
        }
        panels->SetHelpText(CQorString());
    }

    LoadControl(&m_PlayerList, "ListBoxPlayerInventory", true);
    LoadControl(&m_StoreList, "ListBoxStoreItems", true);
    LoadControl(&m_DescList, "ListBoxDesc", true);
    LoadControl(&m_ItemCostCaption, "LabelItemCost", true);
    LoadControl(&m_ItemAvailCaption, "LabelItemAvail", true);
    LoadControl(&m_ItemInInvCaption, "LabelItemInInv", true);
    LoadControl(&m_ItemCost, "ItemCost", true);
    LoadControl(&m_ItemAvail, "ItemAvail", true);
    LoadControl(&m_ItemInInv, "ItemInInv", true);
    m_DescList.m_fRepeatInterval = 0.24f;
    m_DescList.m_fRepeatReset = 0.24f;

    SetFocusControl(&m_PurchaseButton, 0);
    AddEventHandler(6, this, &CPanelStore::OnBack);
    AddEventHandler(37, this, &CPanelStore::OnBack);
    AddEventHandler(14, this, &CPanelStore::OnScrollDescription);
    AddEventHandler(26, this, &CPanelStore::OnScrollDescription);

    UpdateMoney();
    EndLoadFromLayout();
    // The member is set before the call because SetMode sends a focus event to the first row, and
    // the row handlers ignore events while m_nMode names the other list.
    m_nMode = 1;
    SetMode(1, 0.0f);

    // When the table does not load, the pointer is dropped and PriceLimit returns 0, so every deal
    // with a price above 0 asks first.
    m_pChapterPrices = std::make_unique<C2DA>(CResRef("chapterprice"), 0);
    if (!m_pChapterPrices->Load2DArray())
        m_pChapterPrices.reset();
    m_nPendingItem = -1;
    m_nPendingSellPrice = 0;
}

CPanelStore::~CPanelStore()
{
    m_pChapterPrices.reset();
    CGuiPanelManager* panels = PanelsOf(this);
    if (panels != nullptr)
    {
        if (CPanelCurSelObj* target = panels->GetCurSelObjPanel())
            target->Flash();
        // A help bar that was open before this screen stays open. The second test covers a bar of
        // its own that something else has closed in the meantime.
        if (m_bOwnsHelpBar && panels->IsPanelOpen(kPanelHelpBar))
            panels->DeletePanel(kPanelHelpBar);
    }
    // A question of this screen still open would answer into a panel that is gone.
    CloseQuestionOf(*this);
    m_DescList.ClearItems();
    m_pPause.reset();
}

// ---- Store and inventories

void CPanelStore::SetStore(CStore* store)
{
    // A ferry token is useless to a player who already knows the matching style, so SetStore takes
    // one piece of it out of the offer. The rows are not rebuilt here: FillStoreList has to run
    // afterwards for the list to show this store's goods.
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const CStyleTable& styles = CStyleTable::Shared();
    const bool knowsA = player != nullptr && player->KnowsStyle(kFerryStyleA) &&
                        styles.GetStyleNameStrRef(uint32_t(kFerryStyleA)) == kFerryStyleAName;
    const bool knowsB = player != nullptr && player->KnowsStyle(kFerryStyleB) &&
                        styles.GetStyleNameStrRef(uint32_t(kFerryStyleB)) == kFerryStyleBName;
    if (store == nullptr)
        return;
    m_nStoreId = store->GetObjectId();
    if (knowsA)
        store->GetInventory()->RemoveItem(uint16_t(kFerryTokenA), 1);
    if (knowsB)
        store->GetInventory()->RemoveItem(uint16_t(kFerryTokenB), 1);
}

// The id is looked up anew on each call instead of keeping a pointer, so a store that has gone
// from the world gives null. 0xFFFFFFFF stands for no store and skips the lookup.
CStore* CPanelStore::GetStore() const
{
    CGameObject* object = m_nStoreId != 0xFFFFFFFFu ? GameObjectServices::FindObject(m_nStoreId) : nullptr;
    return object != nullptr ? object->AsStore() : nullptr;
}

// A result other than null also proves that GetStore finds the store, which OnStoreItemFocused and
// CompletePurchase rely on when they use the store without a test of its own.
CGameObject_Inventory* CPanelStore::StoreInventory() const
{
    CStore* store = GetStore();
    return store != nullptr ? store->GetInventory() : nullptr;
}

CGameObject_Inventory* CPanelStore::PlayerInventory() const
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    return player != nullptr ? player->GetInventory() : nullptr;
}

// The highest price that goes through without a question, taken from the row of the current
// chapter, or row 0 without a campaign. The callers compare with greater than: at a limit of 100,
// a price of 100 is settled at once and 101 asks.
int32_t CPanelStore::PriceLimit() const
{
    if (!m_pChapterPrices)
        return 0;
    ICampaign* campaign = GameObjectServices::GetCampaign();
    const int32_t chapter = campaign != nullptr ? int32_t(campaign->GetChapter()) : 0;
    int32_t limit = 0;
    m_pChapterPrices->GetInt(chapter, "MaxPrice", limit);
    return limit;
}

// Gives -1 when the list has no such row, for example when it is empty. Callers must test for that
// before narrowing the type to uint16_t, where -1 would turn into 65535.
int32_t CPanelStore::GetRowItemType(const CGuiListBox& list, int32_t row)
{
    const CGuiControl* item = list.GetItem(row);
    return item != nullptr ? int32_t(item->m_nUserValue) : -1;
}

bool CPanelStore::WasBoughtThisVisit(int32_t itemType) const
{
    return std::find(m_aBought.begin(), m_aBought.end(), itemType) != m_aBought.end();
}

// ---- Lists

CGuiIconTextLabel* CPanelStore::MakeRow(CGuiListBox& list, int32_t itemType, bool pulsing,
                                        void (CPanelStore::*focus)(CGuiControl*, intptr_t))
{
    CQorString icon;
    // An item type outside the table still gets a row, with no icon and a name reference of -1, so
    // the lists keep showing everything that is held.
    int32_t nameStrRef = -1;
    if (const C2DA* items = StoreItemTable(); items != nullptr && itemType >= 0 && itemType < items->GetRowCount())
    {
        items->GetCell(itemType, kStoreIconColumn, icon);
        nameStrRef = items->GetIntOrZero(itemType, kStoreNameColumn);
    }
    CGuiIconTextLabel* row = MakeListRow(list, pulsing);
    row->GetText().SetStrRef(nameStrRef);
    // Comes after the text is set, since the row is sized to the text it holds. The height of the
    // list's prototype row is passed in alongside.
    FitRowToText(*row, ListProtoHeight(list));
    // The only link from a row back to its goods. GetRowItemType and both focus handlers read it,
    // so a row made without it could be neither described nor dealt in.
    row->m_nUserValue = itemType;
    row->SetIconPair(icon.CStr(), icon.CStr(), 0);
    row->SetEventHandler(29, this, focus);
    return row;
}

// Adds the rows and puts the selection back near its old place. With previous at 4 and only four
// rows left, row 3 is selected; with previous at -1, row 0 is. An empty list gets no selection.
void CPanelStore::PutRows(CGuiListBox& list, const std::vector<CGuiControl*>& rows, int32_t previous)
{
    list.AddControls(rows, true, false, true, false);
    const int32_t count = list.GetItemCount();
    if (count == 0)
        return;
    if (previous <= 0)
        list.SelectItem(0, false);
    else if (previous >= count)
        list.SelectItem(count - 1, false);
    else
        list.SelectItem(previous, false);
}

void CPanelStore::FillStoreList()
{
    // The side column belongs to the list on show; its new selection fills it again.
    if (m_nMode == 1)
        ClearItemInfo();
    // Read before ClearItems, which removes the row the selection refers to. PutRows needs the old
    // number to keep the player's place after a deal.
    const int32_t previous = m_StoreList.GetSelection();
    m_StoreList.ClearItems();
    std::vector<CGuiControl*> rows;
    if (CGameObject_Inventory* goods = StoreInventory())
    {
        for (int32_t i = 0; i < goods->GetCount(); ++i)
        {
            // Locked goods get no row, so a row number is not an inventory index. With entries 0,
            // 1 and 2 and entry 1 locked, row 1 shows entry 2. This is why the handlers go through
            // the item type and FindItem.
            if (!goods->IsItemUnlocked(i))
                continue;
            rows.push_back(MakeRow(m_StoreList, goods->GetItemAt(i)->m_nItemId, false,
                                   &CPanelStore::OnStoreItemFocused));
        }
    }
    PutRows(m_StoreList, rows, previous);
}

void CPanelStore::FillPlayerInventory()
{
    if (m_nMode == 0)
        ClearItemInfo();
    const int32_t previous = m_PlayerList.GetSelection();
    m_PlayerList.ClearItems();
    std::vector<CGuiControl*> rows;
    if (CGameObject_Inventory* items = PlayerInventory())
    {
        for (int32_t i = 0; i < items->GetCount(); ++i)
        {
            CInventoryItem* item = items->GetItemAt(i);
            // Of the ordinary inventory only this category is offered for sale; items of other
            // categories are left out without a message.
            if (item->GetCategory() != ITEM_CATEGORY_GEMS)
                continue;
            rows.push_back(MakeRow(m_PlayerList, item->m_nItemId, WasBoughtThisVisit(item->m_nItemId),
                                   &CPanelStore::OnPlayerItemFocused));
        }
    }
    // One row per gem kind carried, from its last gem; a kind the gem table does not know is left out.
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const CGemTable* catalogue = GetGemCatalogue();
    if (player != nullptr)
    {
        // One flag per kind in the gem table. Without a table the vector is empty, so each gem
        // fails the range test below and none is listed.
        std::vector<bool> listed(size_t(catalogue != nullptr ? catalogue->GetCount() : 0), false);
        // Walks from the newest end of the gem list, which also sets the row order. Gems of kinds
        // 2, 5, 2 give a row for kind 2 from the last gem, then one for kind 5; the first gem is
        // skipped as already listed.
        for (auto it = player->m_aGems.rbegin(); it != player->m_aGems.rend(); ++it)
        {
            const CGem* gem = it->get();
            if (gem == nullptr)
                continue;
            if (gem->m_nKind < 0 || size_t(gem->m_nKind) >= listed.size())
            {
                QOR_WARNING("CPanelStore::FillPlayerInventory - gem kind outside the gem table, not listed");
                continue;
            }
            if (listed[size_t(gem->m_nKind)])
                continue;
            listed[size_t(gem->m_nKind)] = true;
            rows.push_back(MakeRow(m_PlayerList, gem->m_nItemId, WasBoughtThisVisit(gem->m_nItemId),
                                   &CPanelStore::OnPlayerItemFocused));
        }
    }
    PutRows(m_PlayerList, rows, previous);
}

// ---- Side column

void CPanelStore::ShowDescription(int32_t strRef)
{
    m_DescList.ShowSingleLabel(
        m_DescLabel, [strRef](CGuiText& text) { text.SetStrRef(strRef); },
        "CPanelStore::ShowDescription - the description list's prototype item is not a label");
}

// Blanks the side column before a refill, so that a list which ends up empty does not leave the
// details of a row that no longer exists.
void CPanelStore::ClearItemInfo()
{
    ShowDescription(-1);
    m_ItemCost.GetText().SetText(CQorString());
    m_ItemInInv.GetText().SetText(CQorString());
    m_ItemAvail.GetText().SetText(CQorString());
}

void CPanelStore::UpdateMoney()
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    m_Money.GetText().SetText(StoreNumber(player != nullptr ? player->GetMoney() : 0));
}

void CPanelStore::OnStoreItemFocused(CGuiControl* control, intptr_t value)
{
    // The side column follows the list on show: a refill of the hidden list leaves it alone.
    if (value <= 0 || control == nullptr || m_nMode != 1)
        return;
    // The row may be older than the stock, so the type is searched again. If the store no longer
    // has it, the column is left as it is.
    const int32_t itemType = int32_t(control->m_nUserValue);
    CGameObject_Inventory* goods = StoreInventory();
    int32_t index = -1;
    if (goods == nullptr || !goods->FindItem(uint16_t(itemType), &index))
        return;
    CInventoryItem* entry = goods->GetItemAt(index);
    ShowDescription(entry->GetDescriptionStrRef());
    // The price the purchase will charge (a fixed price of the store's list included).
    int32_t price = 0;
    GetStore()->GetItemBuyPrice(index, &price);
    m_ItemCost.GetText().SetText(StoreNumber(price));
    m_ItemAvail.GetText().SetText(entry->m_nCount == kUnlimitedCount ? CQorString(kStoreInfinity)
                                                                      : StoreNumber(entry->m_nCount));
    // The player's own count comes from the inventory entry if there is one. Otherwise the gems of
    // that item type are counted, which gives 0 when none are carried.
    CGameObject_Inventory* mine = PlayerInventory();
    int32_t held = -1;
    if (mine != nullptr && mine->FindItem(uint16_t(itemType), &held))
        m_ItemInInv.GetText().SetText(StoreNumber(mine->GetItemAt(held)->m_nCount));
    else
        m_ItemInInv.GetText().SetText(
            StoreNumber(StoreGemsOfItem(GameObjectServices::GetPlayerCreature(), itemType)));
}

void CPanelStore::OnPlayerItemFocused(CGuiControl* control, intptr_t value)
{
    // The mirror of OnStoreItemFocused for sell mode. Here the fields swap sides: ItemAvail shows
    // what the player holds and ItemInInv what the store has, under captions that SetMode changes
    // to match.
    if (value <= 0 || control == nullptr || m_nMode != 0)
        return;
    const int32_t itemType = int32_t(control->m_nUserValue);
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    CGameObject_Inventory* mine = PlayerInventory();
    int32_t held = -1;
    int32_t cost = 0;
    const bool inInventory = mine != nullptr && mine->FindItem(uint16_t(itemType), &held);
    if (inInventory)
    {
        CInventoryItem* entry = mine->GetItemAt(held);
        ShowDescription(entry->GetDescriptionStrRef());
        entry->GetBaseCost(&cost);
    }
    else if (player != nullptr && player->GetGemKindByItem(itemType) >= 0)
    {
        CGem record;
        const CGemTable* catalogue = GetGemCatalogue();
        if (catalogue != nullptr && catalogue->GetEntry(player->GetGemKindByItem(itemType), &record))
        {
            ShowDescription(record.m_nDescStrRef);
            cost = record.m_nBaseCost;
        }
    }
    CStore* store = GetStore();
    const float multiplier = store != nullptr ? store->m_fSellMultiplier : 1.0f;
    // The same formula as in OnSell, so the price on show is the price paid: a base cost of 150 at
    // a multiplier of 0.5 gives 75. A change to one has to be made to both. Without a store the
    // multiplier is 1.
    m_ItemCost.GetText().SetText(StoreNumber(crt::FloatToInt(float(cost) * multiplier)));
    if (inInventory)
    {
        const int32_t count = mine->GetItemAt(held)->m_nCount;
        m_ItemAvail.GetText().SetText(count == kUnlimitedCount ? CQorString(kStoreInfinity) : StoreNumber(count));
    }
    else
        m_ItemAvail.GetText().SetText(StoreNumber(StoreGemsOfItem(player, itemType)));
    CGameObject_Inventory* goods = StoreInventory();
    int32_t offered = -1;
    if (goods != nullptr && goods->FindItem(uint16_t(itemType), &offered))
    {
        const int32_t count = goods->GetItemAt(offered)->m_nCount;
        if (count == kUnlimitedCount)
            m_ItemInInv.GetText().SetStrRef(kStoreUnlimitedStrRef);
        else
            m_ItemInInv.GetText().SetText(StoreNumber(count));
    }
    else
        m_ItemInInv.GetText().SetText(CQorString("0"));
}

// ---- Deals

void CPanelStore::ShowRefusal(int32_t strRef)
{
    // Uses the same panel as the yes/no question but with a single button, whose two press events
    // both lead to OnMessageClosed. If the box cannot be made, the refusal goes unannounced and
    // the deal still does not happen.
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels != nullptr ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (box == nullptr)
        return;
    box->SetMessageStrRef(strRef);
    box->SetSingleButton(1);
    for (int32_t event : {5, 41})
        box->GetOkButton().SetEventHandler(event, this, &CPanelStore::OnMessageClosed);
}

// Opens the question and returns at once; the deal goes on only when `accept` is called. When the
// player declines or the box cannot be made, m_nPendingItem keeps its value until the next deal
// overwrites it.
void CPanelStore::AskConfirmation(int32_t strRef, const CQorString& itemName,
                                  void (CPanelStore::*accept)(CGuiControl*, intptr_t))
{
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels != nullptr ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (box == nullptr)
        return;
    // Token 0 carries the item's name into the question and has to be set before Ask is given the
    // text that may use it.
    if (CQorTlkTable* talk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr)
        talk->SetCustomToken(0, itemName);
    box->Ask(strRef, this, accept, {5, 41});
}

void CPanelStore::OnMessageClosed(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (value > 0 && panels != nullptr)
        panels->DeletePanel(kPanelConfirmation);
}

void CPanelStore::OnPurchase(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The item comes from the list's selection, not from `control`, because both the purchase
    // button and the store list send their presses here.
    const int32_t itemType = GetRowItemType(m_StoreList, m_StoreList.GetSelection());
    CStore* store = GetStore();
    CGameObject_Inventory* goods = StoreInventory();
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    int32_t index = -1;
    if (itemType < 0 || store == nullptr || player == nullptr || !goods->FindItem(uint16_t(itemType), &index))
        return;
    int32_t price = 0;
    // A price that cannot be worked out is refused with the same message as one the player cannot
    // pay. Having exactly the price is enough.
    if (!store->GetItemBuyPrice(index, &price) || price > player->GetMoney())
    {
        ShowRefusal(kNotEnoughMoneyStrRef);
        return;
    }
    // For a purchase this is an index into the store's inventory, while OnSell puts an item type
    // in the same member. The value must therefore only reach the completing method of its own
    // kind.
    m_nPendingItem = index;
    if (price > PriceLimit())
    {
        int32_t nameStrRef = -1;
        if (const C2DA* items = StoreItemTable(); items != nullptr && itemType < items->GetRowCount())
            nameStrRef = items->GetIntOrZero(itemType, kStoreNameColumn);
        AskConfirmation(kConfirmPurchaseStrRef, StoreText(nameStrRef), &CPanelStore::OnConfirmPurchase);
        return;
    }
    CompletePurchase();
}

void CPanelStore::OnConfirmPurchase(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The deal is completed before the box is deleted. Completing it sets m_nPendingItem back to
    // -1, so a further confirmation would find nothing pending and change nothing.
    CompletePurchase();
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelConfirmation);
}

void CPanelStore::CompletePurchase()
{
    if (m_nPendingItem == -1)
        return;
    CStore* store = GetStore();
    CGameObject_Inventory* goods = StoreInventory();
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // The entry is fetched again from the index, since a question may have been open since
    // OnPurchase looked it up.
    CInventoryItem* entry = goods != nullptr ? goods->GetItemAt(m_nPendingItem) : nullptr;
    if (entry == nullptr || player == nullptr)
    {
        m_nPendingItem = -1;
        return;
    }
    // Type and price are both taken before RemoveItem: removing the last piece may do away with
    // the entry, and the index could then stand for other goods.
    const uint16_t itemType = entry->m_nItemId;
    int32_t price = 0;
    store->GetItemBuyPrice(m_nPendingItem, &price);
    // Unlimited goods are never counted down. Otherwise one piece goes, whatever the size of the
    // stack.
    if (entry->m_nCount != kUnlimitedCount)
        goods->RemoveItem(itemType, 1);
    player->SetMoney(player->GetMoney() - price, 1);
    player->AcquireItem(itemType, 1, 1);
    // The refills come after stock and money have changed, because they and the focus handlers
    // they trigger read the present state.
    FillPlayerInventory();
    FillStoreList();
    UpdateMoney();
    m_nPendingItem = -1;
    m_aBought.push_back(itemType);
}

void CPanelStore::OnSell(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    const int32_t itemType = GetRowItemType(m_PlayerList, m_PlayerList.GetSelection());
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (itemType < 0 || player == nullptr)
        return;
    int32_t cost = 0;
    int32_t nameStrRef = -1;
    CGameObject_Inventory* mine = PlayerInventory();
    int32_t held = -1;
    // Looks in the inventory first and among the gems second, the same order as
    // OnPlayerItemFocused and CompleteSale. All three must agree, or the piece handed over might
    // not be the one priced.
    if (mine != nullptr && mine->FindItem(uint16_t(itemType), &held))
    {
        mine->GetItemAt(held)->GetBaseCost(&cost);
        nameStrRef = mine->GetItemAt(held)->GetNameStrRef();
    }
    else if (const CGem* gem = player->GetGemOfKind(player->GetGemKindByItem(itemType)))
    {
        cost = gem->m_nBaseCost;
        nameStrRef = gem->m_nNameStrRef;
    }
    CStore* store = GetStore();
    // The price is fixed here and paid out unchanged by CompleteSale, so the player gets the
    // amount that was compared with the limit.
    m_nPendingSellPrice = crt::FloatToInt(float(cost) * (store != nullptr ? store->m_fSellMultiplier : 1.0f));
    m_nPendingItem = itemType;
    if (m_nPendingSellPrice > PriceLimit())
    {
        AskConfirmation(kConfirmSaleStrRef, nameStrRef != -1 ? StoreText(nameStrRef) : CQorString(),
                        &CPanelStore::OnConfirmSale);
        return;
    }
    CompleteSale();
}

void CPanelStore::OnConfirmSale(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CompleteSale();
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelConfirmation);
}

void CPanelStore::CompleteSale()
{
    if (m_nPendingItem == -1)
        return;
    const int32_t itemType = m_nPendingItem;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    CGameObject_Inventory* mine = PlayerInventory();
    CGameObject_Inventory* goods = StoreInventory();
    int32_t held = -1;
    // Searched again instead of trusting OnSell, since the question may have stayed open for a
    // while. A gem is only looked for when the inventory has no such item, so exactly one of the
    // two removals below applies.
    const bool inInventory = mine != nullptr && mine->FindItem(uint16_t(itemType), &held);
    const int32_t gemIndex =
        !inInventory && player != nullptr ? player->FindGemIndexOfKind(player->GetGemKindByItem(itemType)) : -1;
    // Nothing of the kind left to hand over (sold meanwhile): no deal, and nothing changes.
    if (player == nullptr || goods == nullptr || (!inInventory && gemIndex < 0))
    {
        QOR_WARNING("CPanelStore::CompleteSale - the player holds nothing of the item any more, no sale");
        m_nPendingItem = -1;
        m_nPendingSellPrice = 0;
        return;
    }
    // Everything that can stop the sale has been tested above, so the store's gain, the payment
    // and the player's loss happen together or not at all.
    goods->AddItem(uint16_t(itemType), 1, 0);
    player->SetMoney(player->GetMoney() + m_nPendingSellPrice, 0);
    if (inInventory)
        mine->RemoveItem(uint16_t(itemType), 1);
    else
        player->RemoveGemAt(gemIndex);
    FillStoreList();
    FillPlayerInventory();
    UpdateMoney();
    // Takes out one entry only, as each purchase adds its own: an item bought twice and sold once
    // still counts as bought this visit.
    if (auto it = std::find(m_aBought.begin(), m_aBought.end(), itemType); it != m_aBought.end())
        m_aBought.erase(it);
    m_nPendingItem = -1;
    m_nPendingSellPrice = 0;
}

// ---- Modes

void CPanelStore::SetMode(int32_t mode, float duration)
{
    // The present alphas are read before any fade is added, so a change of mode in the middle of a
    // title's fade starts from what is on screen instead of jumping. Callers must have set m_nMode
    // to `mode` already.
    const float playerAlpha = m_PlayerList.GetBorder().GetProps().m_fAlpha;
    const float storeAlpha = m_StoreList.GetBorder().GetProps().m_fAlpha;
    const float descAlpha = m_DescList.GetBorder().GetProps().m_fAlpha;
    const float playerTitleAlpha = m_PlayerInvTitle.GetBorder().GetProps().m_fAlpha;
    const float storeTitleAlpha = m_StoreInvTitle.GetBorder().GetProps().m_fAlpha;
    const bool buy = mode == 1;
    SetFocusControl(&m_PurchaseButton, 0);
    m_PurchaseButton.GetText().SetStrRef(buy ? kBuyStrRef : kSellStrRef);
    m_ModeButton.GetText().SetStrRef(buy ? kToSellModeStrRef : kToBuyModeStrRef);
    m_ItemCostCaption.GetText().SetStrRef(buy ? kBuyCostCaptionStrRef : kSellCostCaptionStrRef);
    m_ItemInInvCaption.GetText().SetStrRef(buy ? kBuyInInvCaptionStrRef : kSellInInvCaptionStrRef);
    m_BackButton.GetText().SetStrRef(kStoreBackStrRef);
    // Replaces the handlers of the purchase button, which is one control for both kinds of deal.
    // Both press events must change together, or one of them would still make the other kind.
    for (int32_t event : {5, 41})
    {
        if (buy)
            m_PurchaseButton.SetEventHandler(event, this, &CPanelStore::OnPurchase);
        else
            m_PurchaseButton.SetEventHandler(event, this, &CPanelStore::OnSell);
    }
    m_ItemCost.GetText().SetText(CQorString());
    m_ItemAvail.GetText().SetText(CQorString());
    m_ItemInInv.GetText().SetText(CQorString());
    ShowDescription(-1);
    CGuiListBox& shown = buy ? m_StoreList : m_PlayerList;
    shown.SelectItem(0, false);
    // The focus event is sent by hand so that the column just cleared is filled for row 0 even if
    // that row was selected before. With an empty list the column stays blank.
    if (CGuiControl* first = shown.GetItem(0))
        first->HandleInputEvent(29, 1);
    SetBackgroundImage(buy ? "ui_stobackpk" : "ui_storebk");
    const float playerTarget = buy ? 0.0f : 1.0f;
    const float storeTarget = buy ? 1.0f : 0.0f;
    // The lists change over with a duration of 0 while their titles use `duration`. This also
    // hides the list not in use, which the visibility tests in OnItemListUp and OnItemListDown
    // depend on.
    StoreFade(m_PlayerList, playerAlpha, playerTarget, 0.05f, 0.0f, 0.0f, 0);
    StoreFade(m_PlayerInvTitle, playerTitleAlpha, playerTarget, 0.05f, duration, 0.0f, 0);
    StoreFade(m_StoreList, storeAlpha, storeTarget, 0.05f, 0.0f, 0.0f, 0);
    StoreFade(m_StoreInvTitle, storeTitleAlpha, storeTarget, 0.05f, duration, 0.0f, 0);
    StoreFade(m_DescList, descAlpha, 0.0f, 0.1f, 0.0f, 0.0f, 0);
    // Follows the drop to 0 above: with a duration of 0.25 the description stays invisible for
    // 0.25, then rises to full over another 0.25. The constructor passes 0, which shows it without
    // a wait.
    StoreFade(m_DescList, 0.0f, 1.0f, 0.1f, duration, duration, 1);
}

void CPanelStore::OnToggleMode(CGuiControl* control, intptr_t value)
{
    m_nMode = m_nMode == 0 ? 1 : 0;
    SetMode(m_nMode, 0.25f);
}

void CPanelStore::OnBack(CGuiControl* control, intptr_t value)
{
    // Back from selling returns to the buying list and leaves the store open, so closing the store
    // from there takes a second press. In buy mode a value of 0 or less does nothing.
    if (m_nMode == 0)
    {
        m_nMode = 1;
        SetMode(1, 0.25f);
        return;
    }
    if (value > 0)
    {
        if (CStore* store = GetStore())
            store->CloseStore();
    }
}

// Leaves the shop from either mode without passing through the buying list, and takes the in-game
// tabs down with it when they are open.
void CPanelStore::OnExit(CGuiControl* control, intptr_t value)
{
    if (value > 0)
    {
        if (CStore* store = GetStore())
            store->CloseStore();
    }
    CGuiPanelManager* panels = PanelsOf(this);
    if (panels != nullptr && panels->IsPanelOpen(kPanelInGameTabs))
        panels->DeletePanel(kPanelInGameTabs);
}

// ---- Help and scrolling

void CPanelStore::OnButtonFocused(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (panels == nullptr)
        return;
    const bool sell = m_nMode == 0;
    // Each button has a help text for each mode, except the exit button, whose text is the same in
    // both. A control that is none of the four leaves -1, which empties the help bar.
    int32_t strRef = -1;
    if (control == &m_PurchaseButton)
        strRef = sell ? 130261 : 130262;
    else if (control == &m_BackButton)
        strRef = sell ? 130263 : 130264;
    else if (control == &m_ModeButton)
        strRef = sell ? 130265 : 130266;
    else if (control == &m_ExitButton)
        strRef = 130267;
    if (strRef == -1)
        panels->SetHelpText(CQorString());
    else
        panels->SetHelpStrRef(strRef);
}

void CPanelStore::OnButtonUnfocused(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpText(CQorString());
}

void CPanelStore::OnItemListUp(CGuiControl* control, intptr_t value)
{
    for (CGuiListBox* list : {&m_PlayerList, &m_StoreList})
    {
        // Picks the list on show, as the other one is hidden by its alpha of 0. A list that has
        // the focus itself is passed over, and then the event is not stopped here.
        if (list->IsVisible() && GetFocusControl() != list)
        {
            list->HandleInputEvent(25, value);
            StopEvent();
            return;
        }
    }
}

void CPanelStore::OnItemListDown(CGuiControl* control, intptr_t value)
{
    for (CGuiListBox* list : {&m_PlayerList, &m_StoreList})
    {
        if (list->IsVisible() && GetFocusControl() != list)
        {
            list->HandleInputEvent(13, value);
            StopEvent();
            return;
        }
    }
}

void CPanelStore::OnScrollDescription(CGuiControl* control, intptr_t value)
{
    // Only the sign of these four values matters: 1 and 3 become one step up, -1 and -3 one step
    // down. Other values, 0 included, do not move the text.
    if (value == 1 || value == 3)
        m_DescList.HandleInputEvent(25, 1);
    else if (value == -1 || value == -3)
        m_DescList.HandleInputEvent(13, 1);
}

void CPanelStore::OnDescriptionEvent46(CGuiControl* control, intptr_t value)
{
    // Events coming from the two item lists are kept away from the description, so that it does
    // not move along with them. OnDescriptionEvent47 applies the same rule.
    if (control != &m_PlayerList && control != &m_StoreList)
        m_DescList.HandleInputEvent(46, value);
}

void CPanelStore::OnDescriptionEvent47(CGuiControl* control, intptr_t value)
{
    if (control != &m_PlayerList && control != &m_StoreList)
        m_DescList.HandleInputEvent(47, value);
}
