// CPanelCustomStyle: the second step of a custom character (panel 97, layout "kyv_char_style"). The fighting
// styles a new character may start with stand as a grid of icons; the style every custom character has is
// marked, and the player picks the second one. The choice goes into the character select panel's custom
// record; Done (after a question) hands back to the character select panel's name entry, Back returns to the
// custom stats panel.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class C2DA;
struct CCustomCharacter;

// One style a new character may start with.
struct CStyleEntry
{
    CQorString sChosenIcon;
    CQorString sUnchosenIcon;
    int32_t nRow = -1;
    int32_t bFixed = 0;
    int32_t nNameStrRef = 0;
};

// The offered styles of the style table (column 11: 0 not offered, 1 offered, 2 offered and fixed), the fixed
// ones moved to the front.
std::vector<CStyleEntry> BuildStyleEntries(const C2DA* styles);

class CPanelCustomStyle : public CGuiPanel
{
public:
    static constexpr int32_t kStyleTable = 18;
    static constexpr int32_t kFixedStyleStrRef = 73179;
    static constexpr int32_t kConfirmStrRef = 95879;
    static constexpr int32_t kHelpStrRef = 130101;

    explicit CPanelCustomStyle(CGuiManager* manager);
    ~CPanelCustomStyle() override;
    void SetExtent(const CGuiRect& rect) override;

    // Keeps the record, pre-chooses the fixed styles and refreshes the icons.
    void SetRecord(CCustomCharacter* record);
    void SetDescription(int32_t strRef);
    void ShowMessage(int32_t strRef);
    void RefreshIcons();

    void OnDone(CGuiControl* control, intptr_t value);
    void OnConfirmDone(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnHelp(CGuiControl* control, intptr_t value);
    void OnChoose(CGuiControl* control, intptr_t value);
    void OnStyleClick(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}
    void OnScrollUp(CGuiControl* control, intptr_t value);
    void OnScrollDown(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value);
    void OnPageDown(CGuiControl* control, intptr_t value);

    const std::vector<CStyleEntry>& GetEntries() const { return m_aEntries; }
    CGuiButton& GetStyleButton(size_t i) { return *m_aButtons[i]; }
    CGuiLabel& GetStyleIcon(size_t i) { return *m_aIcons[i]; }
    CCustomCharacter* GetRecord() const { return m_pCustom; }

    CGuiLabel m_LabelTitle;
    CGuiListBox m_lbDesc;
    CGuiButton m_ButtonDone;
    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonHelp;

private:
    // The entry a style button points to, or null.
    const CStyleEntry* EntryOf(const CGuiControl* button) const;
    bool DoneAvailable() const;

    std::vector<CStyleEntry> m_aEntries;
    std::vector<std::unique_ptr<CGuiButton>> m_aButtons;
    std::vector<std::unique_ptr<CGuiLabel>> m_aIcons;
    CCustomCharacter* m_pCustom = nullptr;
    CGuiLabel m_DescLabel;
};
