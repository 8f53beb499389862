// CPanelOptDiff: the difficulty option page (panel 11): the combat difficulty (four levels, the fourth
// being Vesk Master) and the minigame difficulty (three levels). Nothing is applied before Accept. Vesk
// Master cannot be entered or left here: a game started at it keeps it, and no other game is switched
// into it; the page explains why with messages.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;

class CPanelOptDiff : public CGuiPanel
{
public:
    static constexpr int32_t kCombatRow = 0;
    static constexpr int32_t kMinigameRow = 1;
    static constexpr int32_t kVeskMaster = 3;
    static constexpr int32_t kVeskMasterStrRef = 130282;
    static constexpr int32_t kVeskMasterSavedStrRef = 130283;
    static constexpr int32_t kAcceptSavedStrRef = 130285;
    static constexpr int32_t kAcceptStrRef = 130286;
    static constexpr float kDimmed = 0.3f;

    explicit CPanelOptDiff(CGuiManager* manager);
    ~CPanelOptDiff() override;

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnDiscardConfirmed(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnStepLeft(CGuiControl* control, intptr_t value);
    void OnStepRight(CGuiControl* control, intptr_t value);
    void OnWheel(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}
    void OnWrapUp(CGuiControl* control, intptr_t value);
    void OnWrapDown(CGuiControl* control, intptr_t value);

    // Steps a row's value by `delta` (wrapping) and shows it; delta 0 only shows it.
    void Step(int32_t delta, int32_t row);
    int32_t GetValue(int32_t row) const;
    CGuiLabel* GetValueLabel(int32_t row) const;
    // Accept and Default are shown dimmed: a Vesk Master choice stands (the alpha their texts fade to).
    bool IsAcceptDimmed() const { return m_fAcceptTarget < 1.0f; }

    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonDefault;
    CGuiLabel m_ArrowLeft;
    CGuiLabel m_ArrowRight;
    CGuiLabel m_TitleLabel;
    CGuiListBox m_ListBoxLabels;
    CGuiListBox m_ListBoxDiff;
    CGuiLabel m_LabelDesc;
    CGuiLabel m_LabelLegend;

private:
    // The value's description, with the explanations of Vesk Master.
    int32_t DescriptionOf(int32_t row, int32_t value) const;
    void FadeButtons(float to, bool withDefault);
    void Leave();

    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_aValues[2] = {1, 1};
    float m_fAcceptTarget = 1.0f;
};
