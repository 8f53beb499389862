// CPanelHenchmen: the henchman roster of the in-game tabs (panel 83, layout "kyv_henchmen"): one button per
// companion with a place in the roster, the active companion's selection frame, its fighting mode (attack or
// support) and the focused companion's description.
//
// GUI slots 7 and 8 both stand for record 10 (its two forms); HenchmanGuiSlotToRecord maps a slot to its
// record and form.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <utility>

class CPlayerCreature;

// (record, form) of a GUI slot: 7 -> (10, 0), 8 -> (10, 1), 10 -> (10, the selected record's form), n -> (n, 0).
std::pair<int32_t, int32_t> HenchmanGuiSlotToRecord(int32_t slot);

class CPanelHenchmen : public CGuiPanel
{
public:
    static constexpr int32_t kButtonCount = 13;

    explicit CPanelHenchmen(CGuiManager* manager);
    ~CPanelHenchmen() override;

    void OnFocus(CGuiControl* control, intptr_t value);
    void OnModeButton(CGuiControl* control, intptr_t value);
    void OnSelectHenchman(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void ForwardEvent46(CGuiControl* control, intptr_t value);
    void ForwardEvent47(CGuiControl* control, intptr_t value);
    void ForwardScrollUp(CGuiControl* control, intptr_t value);
    void ForwardScrollDown(CGuiControl* control, intptr_t value);

    bool CanChangeMode(int32_t slot) const;
    void UpdateModeButtons(int32_t slot);
    void ShowDescription(int32_t slot);
    void PlaceSelectionFrame();
    void SetPortraits();

    CGuiButton& GetHenchmanButton(int32_t slot) { return m_aButtons[slot]; }
    CGuiButton& GetAttackButton() { return m_AttackButton; }
    CGuiButton& GetSupportButton() { return m_SupportButton; }
    CGuiButton& GetBackButton() { return m_BackButton; }
    CGuiLabel& GetSelectionFrame() { return m_Select; }
    CGuiLabel& GetModeLabel() { return m_Mode; }
    CGuiLabel& GetDescriptionItem() { return m_DescItem; }
    // The number of quotes played (the selection cue of each companion chosen).
    int32_t GetQuoteCount() const { return m_nQuotes; }

private:
    // The slot of the selected record (7 or 8 for record 10 by its form); -1 none.
    int32_t SelectedSlot() const;
    // The GUI slot of a record, -1 when it has no button.
    static int32_t GuiIndexOf(int32_t record);
    void ShowMessage(int32_t strRef);
    static void FadeButton(CGuiButton& button, bool enabled);

    CGuiLabel m_Label;
    CGuiButton m_aButtons[kButtonCount];
    CGuiButton m_Placeholder;
    CGuiButton m_AttackButton;
    CGuiButton m_SupportButton;
    CGuiButton m_BackButton;
    CGuiLabel m_Select;
    CGuiLabel m_Mode;
    CGuiListBox m_Desc;
    CGuiLabel m_Legend;
    CGuiLabel m_Lhen;
    CGuiLabel m_DescItem;
    int32_t m_nQuotes = 0;
};
