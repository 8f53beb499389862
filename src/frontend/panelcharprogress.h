// CPanelCharProgress: the character progress list (panel 37, layout "kyv_char_prog"), opened from the
// character record: the player's kills, its progress notes, and its best fighting style of each category.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPanelCharProgress : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 37;
    static constexpr int32_t kKillsStrRef = 5304;
    static constexpr int32_t kAnyStyleTitleStrRef = 44905;
    // The rules table of fighting-style categories; column 4 names each category.
    static constexpr int32_t kStyleCategoryTable = 43;
    static constexpr int32_t kItemHeight = 22;

    explicit CPanelCharProgress(CGuiManager* manager);
    ~CPanelCharProgress() override;

    void FillList();
    void OnBack(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void OnListUp(CGuiControl* control, intptr_t value);
    void OnListDown(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value);
    void OnPageDown(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelTitle;
    CGuiLabel m_LabelLegend;
    CGuiListBox m_ListBoxMain;
    CGuiButton m_ButtonBack;

private:
    CGuiButton& AddItem(const CQorString& text);

    std::vector<std::unique_ptr<CGuiButton>> m_aItems;
};
