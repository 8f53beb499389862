// CPanelStore: the store screen (panel 48, layout "kyv_store"), opened by a store for the player.
//
// CPanelStore is responsible for the two item lists the player trades between, one shown at a time: in buy
// mode the store's offer, in sell mode the player's gems. A side column shows the focused item's
// description, price, availability and how many the other side holds; the bottom line shows the player's
// money. A deal above the chapter's price limit ("chapterprice", column "MaxPrice") is confirmed first. The
// game stays paused while the panel exists; closing goes back through the store, which runs the store's
// close event.
#pragma once

#include "base/2da.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGameObject_Inventory;
class CGuiHostToken;
class CGuiIconTextLabel;
class CPlayerCreature;
class CStore;

class CPanelStore : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 48;
    // A stack count that never runs out.
    static constexpr int32_t kUnlimitedCount = 255;

    explicit CPanelStore(CGuiManager* manager);
    ~CPanelStore() override;

    // Takes the store to serve (kept by its object id, so a store deleted while the panel is open is never
    // reached). A player who knows either of the two ferry styles takes one unit of its token out of the
    // store's offer.
    void SetStore(CStore* store);
    CStore* GetStore() const;
    // The store's offered entries, one row each; the selection is kept where it can be.
    void FillStoreList();
    // The player's gems: gem items of the inventory, then one row per gem kind carried.
    void FillPlayerInventory();
    // 1 buy mode (store list shown), 0 sell mode (player list shown); the lists cross-fade over `duration`.
    void SetMode(int32_t mode, float duration);
    int32_t GetMode() const { return m_nMode; }
    void UpdateMoney();
    // The player's purchase and sale once agreed; nothing without a pending item.
    void CompletePurchase();
    void CompleteSale();

    // ---- Handlers
    void OnPurchase(CGuiControl* control, intptr_t value);
    void OnSell(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnToggleMode(CGuiControl* control, intptr_t value);
    void OnExit(CGuiControl* control, intptr_t value);
    void OnButtonFocused(CGuiControl* control, intptr_t value);
    void OnButtonUnfocused(CGuiControl* control, intptr_t value);
    void OnStoreItemFocused(CGuiControl* control, intptr_t value);
    void OnPlayerItemFocused(CGuiControl* control, intptr_t value);
    void OnItemListUp(CGuiControl* control, intptr_t value);
    void OnItemListDown(CGuiControl* control, intptr_t value);
    void OnScrollDescription(CGuiControl* control, intptr_t value);
    void OnDescriptionEvent46(CGuiControl* control, intptr_t value);
    void OnDescriptionEvent47(CGuiControl* control, intptr_t value);
    void OnMessageClosed(CGuiControl* control, intptr_t value);
    void OnConfirmPurchase(CGuiControl* control, intptr_t value);
    void OnConfirmSale(CGuiControl* control, intptr_t value);

    // ---- What the screen shows
    CGuiListBox& GetStoreList() { return m_StoreList; }
    CGuiListBox& GetPlayerList() { return m_PlayerList; }
    CGuiListBox& GetDescriptionList() { return m_DescList; }
    CGuiButton& GetPurchaseButton() { return m_PurchaseButton; }
    CGuiButton& GetModeButton() { return m_ModeButton; }
    CGuiButton& GetBackButton() { return m_BackButton; }
    CGuiButton& GetExitButton() { return m_ExitButton; }
    CGuiLabel& GetCostLabel() { return m_ItemCost; }
    CGuiLabel& GetAvailLabel() { return m_ItemAvail; }
    CGuiLabel& GetInInvLabel() { return m_ItemInInv; }
    CGuiLabel& GetMoneyLabel() { return m_Money; }
    CGuiLabel& GetDescriptionLabel() { return m_DescLabel; }
    // The item type a row of either list stands for; -1 for a row that is not there.
    static int32_t GetRowItemType(const CGuiListBox& list, int32_t row);
    const std::vector<int32_t>& GetBoughtThisVisit() const { return m_aBought; }
    int32_t GetPendingItem() const { return m_nPendingItem; }
    bool OwnsHelpBar() const { return m_bOwnsHelpBar != 0; }

private:
    CGameObject_Inventory* StoreInventory() const;
    CGameObject_Inventory* PlayerInventory() const;
    // The chapter's price above which a deal asks first; 0 without the table.
    int32_t PriceLimit() const;
    CGuiIconTextLabel* MakeRow(CGuiListBox& list, int32_t itemType, bool pulsing,
                               void (CPanelStore::*focus)(CGuiControl*, intptr_t));
    void PutRows(CGuiListBox& list, const std::vector<CGuiControl*>& rows, int32_t previous);
    void ShowDescription(int32_t strRef);
    void ClearItemInfo();
    void AskConfirmation(int32_t strRef, const CQorString& itemName,
                         void (CPanelStore::*accept)(CGuiControl*, intptr_t));
    void ShowRefusal(int32_t strRef);
    bool WasBoughtThisVisit(int32_t itemType) const;

    int32_t m_bOwnsHelpBar = 0;
    CGuiButton m_PurchaseButton;
    CGuiButton m_BackButton;
    CGuiButton m_ModeButton;
    CGuiButton m_ExitButton;
    int32_t m_nMode = 1;
    CGuiListBox m_PlayerList;
    CGuiListBox m_StoreList;
    CGuiListBox m_DescList;
    CGuiLabel m_Title;
    CGuiLabel m_PlayerInvTitle;
    CGuiLabel m_StoreInvTitle;
    CGuiLabel m_MoneyTitle;
    CGuiLabel m_MoneyIcon;
    CGuiLabel m_Money;
    CGuiLabel m_ItemCostCaption;
    CGuiLabel m_ItemAvailCaption;
    CGuiLabel m_ItemInInvCaption;
    CGuiLabel m_ItemCost;
    CGuiLabel m_ItemAvail;
    CGuiLabel m_ItemInInv;
    // The description list's one item (not owned by the list).
    CGuiLabel m_DescLabel;
    std::vector<int32_t> m_aBought;
    uint32_t m_nStoreId = 0xFFFFFFFFu;
    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nPendingItem = -1;
    int32_t m_nPendingSellPrice = 0;
    std::unique_ptr<C2DA> m_pChapterPrices;
};
