// CPanelOptCont: the controls option page (panel 13): the five input options of the port-0 bindings, and
// the way to the keyboard-and-mouse (91) and controller (107) binding panels. The page edits a copy of the
// options and writes them back (and saves the bindings) only on Accept.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;

class CPanelOptCont : public CGuiPanel
{
public:
    static constexpr int32_t kRowCount = 5;
    static constexpr int32_t kOptionCount = 7;
    static constexpr int32_t kKeyBindingsPanel = 91;
    static constexpr int32_t kControllerBindingsPanel = 107;

    struct RowInfo
    {
        int32_t labelStrRef;
        int32_t defaultValue;
        int32_t minimum;
        int32_t maximum;
        int32_t descStrRef;
    };
    static const RowInfo kRows[kRowCount];

    explicit CPanelOptCont(CGuiManager* manager);
    ~CPanelOptCont() override;

    void OnCancel(CGuiControl* control, intptr_t value);
    void OnDiscardConfirmed(CGuiControl* control, intptr_t value);
    void OnAccept(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnKeyboardBindings(CGuiControl* control, intptr_t value);
    void OnControllerBindings(CGuiControl* control, intptr_t value);
    void OnStepLeft(CGuiControl* control, intptr_t value);
    void OnStepRight(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnWrapUp(CGuiControl* control, intptr_t value);
    void OnWrapDown(CGuiControl* control, intptr_t value);

    // The working copy's value of a row (0..4), and the text its value label shows.
    int32_t GetValue(int32_t row) const { return row >= 0 && row < kRowCount ? m_aWorking[row] : 0; }
    CGuiLabel* GetValueLabel(int32_t row) const;

    CGuiLabel m_TitleLabel;
    CGuiListBox m_ListBoxToggle;
    CGuiListBox m_ListBoxLabels;
    CGuiLabel m_LabelDesc;
    CGuiLabel m_LabelUnused;
    CGuiLabel m_ArrowRight;
    CGuiLabel m_ArrowLeft;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonDefault;
    CGuiButton m_ButtonKBMS;
    CGuiButton m_ButtonCont;

private:
    void Step(int32_t delta);
    void ShowValue(int32_t row);
    bool IsButton(CGuiControl* control) const;
    void Leave(bool withSound);

    std::unique_ptr<CGuiHostToken> m_pPause;
    // The port-0 input options as the page edits them; all seven are copied back on Accept.
    int32_t m_aWorking[kOptionCount] = {};
};
