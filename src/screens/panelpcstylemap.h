// CPanelPcStyleMap: the quick-slot map (panel 43, layout "kyv_stylemap2"), opened by Remap on the stances
// screen. The left side lists the styles the player may map (icon and name columns), the right side the ten
// quick slots (key digit, icon and name columns). The player picks one item on each side, in either order;
// the second pick writes the binding at once. Closing refreshes the stances screen and the style selector.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <vector>

class CStyleDescriptor;

class CPanelPcStyleMap : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 43;
    static constexpr int32_t kEmptySlotStrRef = 130067;
    static constexpr int32_t kDoneStrRef = 299;
    static constexpr int32_t kCancelStrRef = 121;

    explicit CPanelPcStyleMap(CGuiManager* manager);
    ~CPanelPcStyleMap() override;

    void FillStyleLists();
    // 0 (with a debug line) while the style array is empty.
    int32_t FillQuickLists();
    void ApplyMapping();
    // 0 locks the list (its choice pulses, the other rows dim), 1 unlocks it.
    void LockList(CGuiListBox& list, int32_t unlocked);

    void OnChooseStyle(CGuiControl* control, intptr_t value);
    void OnChooseSlot(CGuiControl* control, intptr_t value);
    void OnDone(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnScrolled(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    void OnLeft(CGuiControl* control, intptr_t value);
    void OnRight(CGuiControl* control, intptr_t value);

    int32_t GetChosenStyle() const { return m_nChosenStyle; }
    int32_t GetChosenSlot() const { return m_nChosenSlot; }
    const std::vector<CStyleDescriptor*>& GetStyles() const { return m_aStyles; }

    CGuiLabel m_LabelTitle;
    CGuiLabel m_LabelAvailable;
    CGuiLabel m_LabelMapped;
    CGuiListBox m_ListStyleIcons;
    CGuiListBox m_ListStyleNames;
    CGuiListBox m_ListQuickIcons;
    CGuiListBox m_ListQuickNames;
    CGuiListBox m_ListQuickMaps;
    CGuiButton m_ButtonDone;

private:
    bool IsStyleColumn(const CGuiListBox* list) const
    {
        return list == &m_ListStyleIcons || list == &m_ListStyleNames;
    }
    bool IsSlotColumn(const CGuiListBox* list) const
    {
        return list == &m_ListQuickIcons || list == &m_ListQuickNames || list == &m_ListQuickMaps;
    }
    // The column that holds the focus (its list, or the list of a focused item); null for the button.
    CGuiListBox* FocusedColumn() const;
    void SelectRow(std::initializer_list<CGuiListBox*> lists, int32_t row);
    void Follow(CGuiListBox& from, std::initializer_list<CGuiListBox*> lists);
    void FocusRow(CGuiListBox& list, int32_t row);
    void Close();

    int32_t m_bInFocus = 0;
    int32_t m_nChosenStyle = -1;
    int32_t m_nChosenSlot = -1;
    std::vector<CStyleDescriptor*> m_aStyles;
};
