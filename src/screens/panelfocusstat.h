// CPanelFocusStat (panel 94, layout "focusstat"): what the player's focus meter unlocks, one row per row
// of the "focuseffects" table with its name and threshold, greyed once the focus maximum reaches the
// threshold, and a bar of the focus maximum against the highest threshold. Accepting a row shows its
// description. The game stays paused while the panel exists.
#pragma once

#include "base/2da.h"
#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPanelFocusStat : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 94;
    static constexpr CGuiColour kReachedColour{0.91f, 0.91f, 0.91f};

    explicit CPanelFocusStat(CGuiManager* manager);
    ~CPanelFocusStat() override;

    void Update(float frameTime) override;

    // The back button (event 6): panel 94 goes.
    void OnBack(CGuiControl* control, intptr_t value);
    // The accept button (event 5) on a row: a single-button box with the row's description.
    void OnStatAccept(CGuiControl* control, intptr_t value);

    int32_t GetRowCount() const { return int32_t(m_aStats.size()); }
    CGuiButton& GetStatButton(int32_t n) { return *m_aStats[size_t(n)]; }
    CGuiLabel& GetStatNumber(int32_t n) { return *m_aStatNums[size_t(n)]; }
    int32_t GetFocusMaximum() const { return m_nFocus; }

    CGuiLabel m_lTitle;
    CGuiProgressBar m_pbFocus;
    CGuiLabel m_lCurFocus;
    CGuiLabel m_lStatTitle;
    CGuiLabel m_lB;
    CGuiLabel m_lBText;
    CGuiLabel m_la;
    CGuiLabel m_latext;
    CGuiLabel m_ldpad;
    CGuiLabel m_ldpadtext;

private:
    void BuildStatRows();
    void UpdateFocusBar();

    std::unique_ptr<CGuiHostToken> m_pPause = HoldPauseToken();
    std::vector<std::unique_ptr<CGuiButton>> m_aStats;
    std::vector<std::unique_ptr<CGuiLabel>> m_aStatNums;
    C2DA m_FocusEffects;
    int32_t m_bRedraw = 0;
    int32_t m_nFocus = 0;
    CGuiColour m_LockedColour;
};
