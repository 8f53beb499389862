// CPanelOptFeed: the feedback option page (panel 12): rumble, the subtitle mode (four modes) and gore (only
// with a talk table of language 0). Nothing is applied before Accept.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class CGuiHostToken;

class CPanelOptFeed : public CGuiPanel
{
public:
    static constexpr int32_t kRumbleRow = 0;
    static constexpr int32_t kSubtitleRow = 1;
    static constexpr int32_t kGoreRow = 2;
    static constexpr int32_t kDefaultSubtitles = 2;

    explicit CPanelOptFeed(CGuiManager* manager);
    ~CPanelOptFeed() override;

    // Gore shows only with a loaded talk table of language 0.
    static bool IsGoreAvailable();

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnCancel(CGuiControl* control, intptr_t value);
    void OnDiscardConfirmed(CGuiControl* control, intptr_t value);
    void OnDefault(CGuiControl* control, intptr_t value);
    void OnStepLeft(CGuiControl* control, intptr_t value);
    void OnStepRight(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnCheckClicked(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}
    void OnWrapUp(CGuiControl* control, intptr_t value);
    void OnWrapDown(CGuiControl* control, intptr_t value);

    int32_t GetSubtitleMode() const { return m_nSubtitleMode; }
    CGuiCheckButton* GetCheck(int32_t row) const;
    int32_t GetRowCount() const { return m_ListBoxLabels.GetItemCount(); }

    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonCancel;
    CGuiButton m_ButtonDefault;
    CGuiLabel m_ArrowLeft;
    CGuiLabel m_ArrowRight;
    CGuiLabel m_TitleLabel;
    CGuiListBox m_ListBoxToggle;
    CGuiListBox m_ListBoxLabels;
    CGuiLabel m_LabelDesc;
    CGuiLabel m_LabelLegend;
    CGuiLabel m_LabelSubtitle;

private:
    void Step(bool right);
    void SetSubtitleMode(int32_t mode);
    void SetCheck(int32_t row, bool on);
    bool IsChecked(int32_t row) const;
    void Leave();

    std::unique_ptr<CGuiHostToken> m_pPause;
    int32_t m_nSubtitleMode = kDefaultSubtitles;
};
