// CPanelKbmsConfig: the keyboard and mouse binding panel (panel 91, layout "kyv_kbms_cfg").
//
// Lists the keyboard actions 0..34 with the two keys or mouse buttons bound to each. Confirm on a key
// column arms a capture: after the status delay the next key that goes down (or mouse button, for the
// actions that take them) is bound to that slot; a key another action holds raises a question first.
// The panel edits a copy of port 0's bindings; Accept asks, then writes the copy to the settings file
// and back to the live record. Opened from the controls page, which it asks for again when it closes
// in the front end.
#pragma once

#include "frontend/bindingpanelstate.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "objects/inputbindings.h"

#include <memory>

class CGuiHostToken;

class CPanelKbmsConfig : public CGuiPanel
{
public:
    static constexpr int32_t kRowCount = 35;
    // Actions whose keys are fixed (Escape and Print Screen by default): never captured.
    static constexpr int32_t kFixedActionA = 13;
    static constexpr int32_t kFixedActionB = 29;
    static constexpr int32_t kFixedActionStrRef = 130670;

    explicit CPanelKbmsConfig(CGuiManager* manager);
    ~CPanelKbmsConfig() override;

    void Update(float frameTime) override;

    void OnConfirm(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    void OnSwitchColumn(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value);
    void OnPageDown(CGuiControl* control, intptr_t value);
    void OnClose(CGuiControl* control, intptr_t value);
    void OnSync(CGuiControl* control, intptr_t value);
    void OnAccept(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnSave(CGuiControl* control, intptr_t value);
    void OnConflictYes(CGuiControl* control, intptr_t value);
    void OnConflictNo(CGuiControl* control, intptr_t value);

    int32_t GetMode() const { return m_nMode; }
    int32_t GetColumn() const { return m_nColumn; }
    const CInputBindings& GetWorkingBindings() const { return m_Bindings; }
    // The selected row of the active key column (-1 none).
    int32_t GetSelectedRow() const;
    // Selects a row in the lists (the active column keeps the selection) and gives the lists the focus.
    void SelectRow(int32_t row);

    CGuiListBox m_ListBoxAction;
    CGuiListBox m_aListBoxKey[2];
    CGuiLabel m_LabelTitle;
    CGuiLabel m_LabelBG;
    CGuiLabel m_LabelAction;
    CGuiLabel m_LabelKey1;
    CGuiLabel m_LabelKey2;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonDefault;
    CGuiLabel m_LabelDirections;

private:
    void AdvanceStatus();
    void SetStatusStrRef(int32_t strRef);
    void RefreshKeyTexts();
    // Lists and buttons take the pointer (unlocked) or ignore it (locked, while a capture runs).
    void SetPointerLocked(bool locked);
    void PollCapture();
    void Ask(int32_t holder, int32_t slot, int32_t key);
    void SelectInLists(int32_t row, int32_t top);
    bool FocusOnButton() const;
    bool IsListControl(const CGuiControl* control) const;
    // The row of a key row control in either key column, with its column; -1 when it is none.
    int32_t FindKeyRow(const CGuiControl* control, int32_t& column) const;
    void ClosePanel();

    int32_t m_nRowCount = kRowCount;
    CBindingStatusDelay m_Delay;
    int32_t m_nColumn = 0;
    CInputBindings m_Bindings;
    int32_t m_nPendingAction = -1;
    int32_t m_nPendingSlot = 1;
    int32_t m_nPendingKey = -1;
    std::unique_ptr<CGuiHostToken> m_pInputRequest;
    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nMode = kBindingSettling;
};
