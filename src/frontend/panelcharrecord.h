// CPanelCharRecord: the character record (panel 35, layout "kyv_char_record"), the first tab of the in-game
// tabs. It shows the player's name, base scores, health, focus and chi, level with the experience into it,
// money and alignment beside the model view, which it opens in game (so the view stands in the player's
// alignment room), and leads to the conversation statistics, the collected items, the progress list and
// the level-up screen.
#pragma once

#include "frontend/frontendhost.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

class CPanelModelView;

class CPanelCharRecord : public CGuiPanel
{
public:
    static constexpr int32_t kBackInGameStrRef = 115254;
    static constexpr int32_t kLevelFormatStrRef = 102439;
    static constexpr int32_t kIdleHelpStrRef = 130079;
    // The hidden slider's range and the view's.
    static constexpr int32_t kAlignmentMax = 230;
    static constexpr int32_t kViewAlignmentMax = 205;

    explicit CPanelCharRecord(CGuiManager* manager);
    ~CPanelCharRecord() override;

    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;

    // The experience bar's span: from the requirement of the level reached to that of the next one
    // (levels above the player's count while their requirement is below its experience).
    struct LevelSpan
    {
        int32_t nLevel = 0;
        uint32_t nFrom = 0;
        uint32_t nTo = 0;
    };
    static LevelSpan ComputeLevelSpan(int32_t level, uint32_t experience, CFrontEndHost& host);
    // "current/maximum": the current value truncated, each shown as 0 when negative.
    static CQorString MeterText(float current, float maximum);

    const CPlayerRecordValues& GetValues() const { return m_Values; }
    bool MayLevelUp() const;

    void OnOpenPanel(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnFocusHelp(CGuiControl* control, intptr_t value);
    void OnFocusLost(CGuiControl* control, intptr_t value);

    CGuiLabel m_LabelName;
    CGuiLabel m_LabelBaseScores, m_LabelBody, m_LabelMind, m_LabelSpirit, m_LabelHealth, m_LabelFocus, m_LabelChi,
        m_LabelLevel, m_Llegend, m_Lcha, m_LabelCashSign;
    CGuiLabel m_LabelBodyDisplay, m_LabelMindDisplay, m_LabelSpiritDisplay;
    CGuiLabel m_LabelHealthDisplay, m_LabelFocusDisplay, m_LabelChiDisplay;
    CGuiLabel m_LabelLevelDisplay;
    CGuiProgressBar m_LevelProgress;
    CGuiLabel m_LabelLevelCurrent;
    CGuiLabel m_LabelCashDisplay;
    CGuiButton m_ButtonConv, m_ButtonTechniques, m_ButtonStats, m_ButtonBack, m_ButtonLevelUp;
    CGuiLabel m_GoodEvilBack;
    CGuiSlider m_GoodEvil;
    CGuiLabel m_LabelLevelUp;
    CGuiLabel m_LabelModelBorder;

private:
    void FillTexts();
    void ShowModel();
    CPanelModelView* View() const;

    CPlayerRecordValues m_Values;
    bool m_bHasPlayer = false;
};
