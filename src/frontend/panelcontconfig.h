// CPanelContConfig: the controller binding panel (panel 107, layout "kyv_cont_cfg").
//
// Lists 16 of the 20 controller functions (the four fighting-style functions are not shown; they always
// follow the connected controller's profile) with the control bound to each. Confirm on a stick function
// lets left and right step through the axes; on any other function it arms a capture that takes the
// next button that goes down, asking first when another function holds it. The panel edits a copy of
// port 0's bindings; Accept asks, then writes the copy to the settings file and back to the live record.
#pragma once

#include "frontend/bindingpanelstate.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "objects/inputbindings.h"

#include <memory>

class CGuiHostToken;

class CPanelContConfig : public CGuiPanel
{
public:
    static constexpr int32_t kRowCount = 16;
    static constexpr int32_t kFreeLookFunction = 19;
    static constexpr int32_t kNoTargetFunction = 18;
    static constexpr int32_t kFreeLookNameStrRef = 130694;
    static constexpr int32_t kFreeLookBoundStrRef = 130695;
    static constexpr int32_t kFreeLookIdleStrRef = 130696;
    static constexpr int32_t kNoControllerStrRef = 130658;
    static constexpr int32_t kTargetPairStrRef = 130690;
    static constexpr int32_t kChooseAxisStrRef = 130689;
    static constexpr int32_t kPressButtonStrRef = 130121;

    explicit CPanelContConfig(CGuiManager* manager);
    ~CPanelContConfig() override;

    void Update(float frameTime) override;

    // The controller function a row shows (rows 6..15 skip the four fighting-style functions).
    static int32_t FunctionOfRow(int32_t row) { return row < 6 ? row : row + 4; }

    void OnConfirm(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    void OnAxisPrevious(CGuiControl* control, intptr_t value);
    void OnAxisNext(CGuiControl* control, intptr_t value);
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
    const CInputBindings& GetWorkingBindings() const { return m_Bindings; }
    int32_t GetSelectedRow() const { return m_ListBoxBound.GetSelection(); }
    void SelectRow(int32_t row);

    CGuiListBox m_ListBoxAction;
    CGuiListBox m_ListBoxBound;
    CGuiLabel m_LabelTitle;
    CGuiLabel m_LabelBG;
    CGuiLabel m_LabelAction;
    CGuiLabel m_LabelBound;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonDefault;
    CGuiLabel m_LabelDirections;

private:
    void AdvanceStatus();
    void SetIdleStatus();
    // The bound texts from the working copy; `checkPresence` shows the no-controller text on every row
    // when no controller is present (the first build only).
    void RefreshBoundTexts(bool checkPresence);
    void SetBoundText(int32_t row);
    void SetListsLocked(bool locked);
    void SetButtonsTakeFocus(bool take);
    void PollCapture();
    void StepAxis(int32_t step);
    void Ask(int32_t holder, int32_t control);
    bool FocusOnButton() const;
    void ClosePanel();

    int32_t m_nRowCount = kRowCount;
    CBindingStatusDelay m_Delay;
    CInputBindings m_Bindings;
    int32_t m_nPendingFunction = -1;
    int32_t m_nPendingControl = -1;
    int32_t m_bDevicePresent = 0;
    std::unique_ptr<CGuiHostToken> m_pInputRequest;
    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nMode = kBindingSettling;
};
