// CPanelCurSelHench: the corner of the heads-up display that shows the active henchman (panel 33, layout
// "kyv_curselhench"): its portrait, its health bar with a "dead" mark, and the status words of the effects
// running on it.
//
// The effect handlers keep the status words: an effect with a feedback text that takes hold on the active
// henchman adds its text reference (RefreshStatus on), its removal takes it away again (off).
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPanelCurSelHench : public CGuiPanel
{
public:
    explicit CPanelCurSelHench(CGuiManager* manager);
    ~CPanelCurSelHench() override;

    // The base's update; then the health of the active henchman, when there is one, and the "dead" mark
    // while that health is 0 or less.
    void Update(float frameTime) override;
    // One status line per text reference, in the order given; the old lines go.
    void SetStatusList(const std::vector<int32_t>& strRefs);
    // With `on` the text reference joins the lines (once); without it, it leaves them.
    void RefreshStatus(int32_t strRef, int32_t on);
    const std::vector<int32_t>& GetStatusList() const { return m_aStatus; }
    // The portrait and name of the companion; 255 fades the panel out over half a second.
    void ShowHenchman(int32_t index, const CQorString& name, const CQorString& portrait) override;
    int32_t GetShownHenchman() const { return m_nShown; }
    const CQorString& GetShownName() const { return m_sName; }

private:
    CGuiLabel m_Portrait;
    CGuiLabel m_Back;
    CGuiProgressBar m_Health;
    CGuiLabel m_Dead;
    CGuiListBox m_StatusList;
    std::vector<int32_t> m_aStatus;
    std::vector<std::unique_ptr<CGuiLabel>> m_aLines;
    // -1 until the panel is told which companion to show.
    int32_t m_nShown = -1;
    CQorString m_sName;
};
