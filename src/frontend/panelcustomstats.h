// CPanelCustomStats: the first step of a custom character (panel 96, layout "kyv_customstats"). The player
// spreads a budget of points over body, mind and spirit (each 2 to 6, the three and the points left always
// 10), sees the derived health, focus and chi, and reads the focused stat's description. It works on the
// character select panel's custom record: Accept passes on to the custom style panel, Back returns to the
// character select panel and resets the record.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

struct CCustomCharacter;

class CPanelCustomStats : public CGuiPanel
{
public:
    static constexpr int32_t kMinStat = 2;
    static constexpr int32_t kMaxStat = 6;
    static constexpr int32_t kBudget = 10;
    static constexpr int32_t kPointsLeftStrRef = 66885;

    explicit CPanelCustomStats(CGuiManager* manager);
    ~CPanelCustomStats() override;
    void SetExtent(const CGuiRect& rect) override;

    // Called right after the panel opens: the stats from the record, at least 2 each (2 without one).
    void SetRecord(CCustomCharacter* record);
    // The description list shows that text, or the help text when 0.
    void SetDescription(int32_t strRef);

    void RaiseFocused();
    void LowerFocused();
    int32_t GetAvailablePoints() const { return m_nAvailablePoints; }
    int32_t GetStat(int32_t which) const { return Bar(which).GetValue(); }

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnHelp(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnArrowLeft(CGuiControl* control, intptr_t value) { LowerFocused(); }
    void OnArrowRight(CGuiControl* control, intptr_t value) { RaiseFocused(); }
    void OnLeft(CGuiControl* control, intptr_t value);
    void OnRight(CGuiControl* control, intptr_t value);
    void OnWheel(CGuiControl* control, intptr_t value);
    // The second stick (26 up, 14 down) moves the description a line; page up and down (46, 47) a page.
    void OnScrollUp(CGuiControl* control, intptr_t value);
    void OnScrollDown(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value);
    void OnPageDown(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelTitle;
    CGuiLabel m_lInstructions;
    CGuiLabel m_lBody, m_lHealth, m_lMind, m_lFocus, m_lSpirit, m_lChi;
    CGuiLabel m_lBodyScore, m_lHealthScore, m_lMindScore, m_lFocusScore, m_lSpiritScore, m_lChiScore;
    CGuiLabel m_lAvailable;
    CGuiLabel m_lAvailPoints;
    CGuiListBox m_lbStatDesc;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonHelp;
    CGuiButton m_bBody;
    CGuiButton m_bMind;
    CGuiButton m_bSpirit;
    CGuiButton m_ArrowLeft;
    CGuiButton m_ArrowRight;
    CGuiProgressBar m_pbBody;
    CGuiProgressBar m_pbMind;
    CGuiProgressBar m_pbSpirit;

private:
    // 0 body, 1 mind, 2 spirit; -1 when the focus is on no stat button.
    int32_t FocusedStat();
    CGuiProgressBar& Bar(int32_t which);
    const CGuiProgressBar& Bar(int32_t which) const;
    void UpdateTexts();
    void UpdateAcceptOpacity();

    int32_t m_nAvailablePoints = 4;
    CCustomCharacter* m_pCustom = nullptr;
    CGuiLabel m_DescLabel;
};
