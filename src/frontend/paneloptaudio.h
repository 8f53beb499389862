// CPanelOptAudio: the audio option page (panel 9): four volume sliders and the environment-effects switch.
//
// The volumes are heard while the sliders move; they reach the options on Accept and are undone by yes on
// the discard question. The switch is applied only on Accept.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;
class CGuiSlider;

class CPanelOptAudio : public CGuiPanel
{
public:
    static constexpr int32_t kRowCount = 5;
    static constexpr int32_t kSliderRows = 4;
    static constexpr int32_t kSwitchRow = 4;
    static constexpr int32_t kDefaultVolume = 80;
    static constexpr int32_t kOnStrRef = 147;
    static constexpr int32_t kOffStrRef = 148;

    struct RowInfo
    {
        int32_t labelStrRef;
        int32_t descStrRef;
    };
    static const RowInfo kRows[kRowCount];

    explicit CPanelOptAudio(CGuiManager* manager);
    ~CPanelOptAudio() override;
    void Draw(float frameTime) override { CGuiPanel::Draw(frameTime); }

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnDiscardConfirmed(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnStepLeft(CGuiControl* control, intptr_t value);
    void OnStepRight(CGuiControl* control, intptr_t value);
    void OnSliderMoved(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnWrapUp(CGuiControl* control, intptr_t value);
    void OnWrapDown(CGuiControl* control, intptr_t value);

    // The slider of a volume row (null for the switch row or out of range), the switch's label.
    CGuiSlider* GetSlider(int32_t row) const;
    CGuiLabel* GetSwitchLabel() const;
    bool IsSwitchOn() const;

    CGuiLabel m_TitleLabel;
    CGuiListBox m_ListBoxLabels;
    CGuiListBox m_ListBoxSliders;
    CGuiLabel m_LabelDesc;
    CGuiLabel m_LabelLegend;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonDefault;
    CGuiLabel m_ArrowLeft;
    CGuiLabel m_ArrowRight;

private:
    void Step(int32_t delta, intptr_t value);
    // Moves a volume row's slider to `target`, shows and applies the value, and plays the tick.
    void SetRowValue(int32_t row, int32_t target, bool tick);
    // The row label shows the value through custom token 0.
    void RefreshRowLabel(int32_t row, int32_t value);
    void ApplyVolume(int32_t row, int32_t value);
    bool FocusIsList() const;

    std::unique_ptr<CGuiHostToken> m_pPause;
};
