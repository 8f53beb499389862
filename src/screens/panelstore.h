// CPanelStore: the store screen (panel 48), opened by a store for the player.
//
// CPanelStore is responsible for the two lists the player trades between: the store's goods with the
// prices the store asks (buy prices) and the player's own items with the prices the store pays (sell
// prices). The store fills it as it opens; closing it goes back through the store, which runs the
// store's close event.
#pragma once

#include "gui/guipanel.h"

#include <cstdint>
#include <vector>

class CStore;

class CPanelStore : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 48;

    // One line of either list: an item, its count and the price of one.
    struct CLine
    {
        int32_t m_nIndex = 0;
        uint16_t m_nItemId = 0;
        int32_t m_nCount = 0;
        int32_t m_nPrice = 0;
        bool operator==(const CLine&) const = default;
    };

    explicit CPanelStore(CGuiManager* manager);
    ~CPanelStore() override;

    // The store is kept by its object id, so a store deleted while the panel is open is never reached.
    void SetStore(CStore* store);
    CStore* GetStore() const;
    // The store's goods with their buy prices, in inventory order.
    void FillStoreList();
    // The player's items with the prices the store pays for them.
    void FillPlayerInventory();
    // The player leaves the store: the store closes the panel.
    void Leave();

    const std::vector<CLine>& GetStoreLines() const { return m_aStoreLines; }
    const std::vector<CLine>& GetPlayerLines() const { return m_aPlayerLines; }

private:
    uint32_t m_nStoreId = 0xFFFFFFFFu;
    std::vector<CLine> m_aStoreLines;
    std::vector<CLine> m_aPlayerLines;
};
