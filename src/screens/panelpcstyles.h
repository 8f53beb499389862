// CPanelPcStyles: the stances screen (panel 27, layout "kyv_stance"), the player's overview of the styles
// they know: one row per style in four columns (quick-slot digit, name, school, level).
//
// The hub of the style screens: Info opens the level-up screen for the selected style and Remap the
// quick-slot map (panel 43); both, and the style map (panel 82), call back to assign a style to a quick
// slot and to rebuild the rows. Styles on quick slots 1-4 lead in slot order, the rest follow by name.
// While style points remain, every fourth opening reminds the player of them.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <vector>

class CStyleDescriptor;

class CPanelPcStyles : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 27;
    static constexpr int32_t kItemHeight = 25;
    // The reminder shows on every this many openings with points to spend.
    static constexpr int32_t kReminderEvery = 4;

    explicit CPanelPcStyles(CGuiManager* manager);
    ~CPanelPcStyles() override;

    void OnOpen() override;

    // Rebuilds the four columns; answers the number of styles shown.
    int32_t Refresh();
    // The panel refresh other code reaches through the panel base (a script placing a style on a slot).
    void RefreshSlots(int32_t) override { Refresh(); }
    // Puts the style selected in the names column into a quick slot (0-9; the low 8 bits count).
    void AssignSelectedStyleToQuickSlot(int32_t slot);
    // The selected row's style; null when the selection lies outside the rows.
    CStyleDescriptor* GetSelectedStyle() const;
    const std::vector<CStyleDescriptor*>& GetStyles() const { return m_aStyles; }

    void OnOpenLevelUp(CGuiControl* control, intptr_t value);
    void OnOpenRemap(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    // The vertical moves and pages go on to the icons column.
    void OnPassUp(CGuiControl*, intptr_t value) { PassToIcons(25, value); }
    void OnPassDown(CGuiControl*, intptr_t value) { PassToIcons(13, value); }
    void OnPassPageUp(CGuiControl*, intptr_t value) { PassToIcons(46, value); }
    void OnPassPageDown(CGuiControl*, intptr_t value) { PassToIcons(47, value); }
    void OnFocus(CGuiControl* control, intptr_t value);

    // The run's reminder counter (every screen shares it).
    static int32_t& ReminderCounter();

    CGuiButton m_ButtonInfo;
    CGuiButton m_ButtonRemap;
    CGuiButton m_ButtonBack;
    CGuiLabel m_lName;
    CGuiLabel m_lLevel;
    CGuiLabel m_lSchool;
    CGuiLabel m_lPoints;
    CGuiLabel m_lAdvancementPoints;
    CGuiListBox m_ListBoxDesc;
    CGuiLabel m_Llegend;
    CGuiLabel m_Lsta;
    CGuiListBox m_lsStanceIcons;
    CGuiListBox m_lsStanceNames;
    CGuiListBox m_lsStanceSchools;
    CGuiListBox m_lsStanceLevels;

    CGuiColour m_UnmappedColour{0.91f, 0.91f, 0.91f};
    CGuiColour m_MappedColour{0.0f, 0.0f, 0.0f};

private:
    void PassToIcons(int32_t event, intptr_t value);
    void BuildStyleArray();
    void SortStyles();
    void ShowPoints();
    CGuiListBox* Columns(int32_t index);
    // The first quick slot that holds the style, -1 when none.
    int32_t SlotOf(int32_t styleId) const;

    std::vector<CStyleDescriptor*> m_aStyles;
    // Set while the columns follow one another's selection.
    int32_t m_bSyncing = 0;
};
