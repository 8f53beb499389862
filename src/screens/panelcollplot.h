// CPanelCollPlot: the collected items (panels 25 and 47): the player's items of one category at a time (all
// items, plot items, improvements, minigame weapons), each with its description. Openers offer the
// categories; the filter button steps through them.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <vector>

// Keeps the offered categories apart from the one on show, so openers can add to the first without
// disturbing the second. The lists are rebuilt from the journal world at each change of category
// and are not updated in between.
class CPanelCollPlot : public CGuiPanel
{
public:
    // The panel's own numbers, not the item categories of the game data; CollItemCategoryOf
    // translates them. None is 0, which m_nCategory uses for "not chosen yet".
    enum ECategory
    {
        kAllItems = 1,
        kPlotItems = 2,
        kImprovements = 3,
        kMiniGameWeapons = 4,
    };

    explicit CPanelCollPlot(CGuiManager* manager);
    ~CPanelCollPlot() override;

    void AddCategory(int32_t category);
    void SetTitleStrRef(int32_t strRef);
    void SelectNextCategory(bool advance);
    // Rereads the inventory, and moves the focus to Back and the selection to the first row.
    void FillList();
    void Layout();
    void ShowDescription(int32_t strRef);

    int32_t GetCategory() const { return m_nCategory; }
    const std::vector<int32_t>& GetCategories() const { return m_aCategories; }
    CGuiListBox& GetItemList() { return m_ItemList; }
    CGuiListBox& GetDescriptionList() { return m_DescList; }
    CGuiButton& GetFilterButton() { return m_ButtonFilter; }
    CGuiButton& GetBackButton() { return m_ButtonBack; }
    CGuiLabel& GetFilterLabel() { return m_FilterLabel; }
    CGuiLabel& GetTitle() { return m_Title; }
    CGuiLabel& GetLegendA() { return m_LabelA; }
    CGuiLabel& GetFilterBack() { return m_FilterBack; }

    void OnFilter(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnControlFocused(CGuiControl* control, intptr_t value);
    void OnControlUnfocused(CGuiControl* control, intptr_t value);
    void OnListUp(CGuiControl* control, intptr_t value);
    void OnListDown(CGuiControl* control, intptr_t value);
    void OnScrollDescription(CGuiControl* control, intptr_t value);
    void OnDescEvent46(CGuiControl* control, intptr_t value);
    void OnDescEvent47(CGuiControl* control, intptr_t value);

private:
    void MakeItemRow(uint16_t itemType, std::vector<CGuiControl*>& rows);
    void RegisterScroll();

    // 0 only until the constructor makes its first choice.
    int32_t m_nCategory = 0;
    CGuiButton m_ButtonFilter;
    CGuiButton m_ButtonBack;
    CGuiLabel m_Title;
    CGuiListBox m_ItemList;
    CGuiListBox m_DescList;
    CGuiLabel m_FilterLabel;
    CGuiLabel m_LabelA;
    CGuiLabel m_LabelAText;
    CGuiLabel m_LabelB;
    CGuiLabel m_LabelBText;
    CGuiLabel m_FilterBack;
    // Without duplicates and in the order offered, which is the order the filter steps through.
    std::vector<int32_t> m_aCategories;
    // Lent to m_DescList by ShowDescription, so the list has to be emptied before this label goes.
    CGuiLabel m_DescLabel;
};
