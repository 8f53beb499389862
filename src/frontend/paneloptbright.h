// CPanelOptBright: the brightness option page (panel 10), opened from the video options: one slider beside
// three sample screen pictures that cross-fade in turn. The brightness is seen while the slider moves and
// is kept by Accept or undone by yes on the discard question.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;

class CPanelOptBright : public CGuiPanel
{
public:
    static constexpr int32_t kSliderMax = 100;
    static constexpr int32_t kRowStrRef = 166;
    static constexpr int32_t kSliderDescStrRef = 167;
    static constexpr int32_t kPictureTable = 147;
    static constexpr int32_t kImageCount = 3;

    explicit CPanelOptBright(CGuiManager* manager);
    ~CPanelOptBright() override;
    void Draw(float frameTime) override;

    // The slider curve: the maximum gives 0.1, the middle 1.0 and 0 gives 3.0; and its inverse.
    static float BrightnessOfPosition(int32_t position);
    static int32_t PositionOfBrightness(float brightness);

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnDiscardConfirmed(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnStepLeft(CGuiControl* control, intptr_t value);
    void OnStepRight(CGuiControl* control, intptr_t value);
    void OnSliderMoved(CGuiControl* control, intptr_t value);
    void OnLeaveList(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}

    CGuiHilightLabel* GetRow() const;
    int32_t GetNextPicture() const { return m_nNextPicture; }

    CGuiLabel m_TitleLabel;
    CGuiListBox m_ListBoxToggle;
    CGuiListBox m_ListBoxLabels;
    CGuiSlider m_SliderBright;
    CGuiLabel m_LabelDesc;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonDefault;
    CGuiLabel m_LabelLegend;
    CGuiLabel m_aScreens[kImageCount];
    CGuiLabel m_ArrowLeft;
    CGuiLabel m_ArrowRight;

private:
    void Step(CGuiControl* control, int32_t delta, intptr_t value);
    void StartPictures();
    // The picture of the next index on the image; the index moves on.
    void ShowNextPicture(CGuiLabel& image);

    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nNextPicture = 0;
    int32_t m_nPictureCount = 0;
};
