// CPanelRewards: the list of what the player gained and lost (panel 67, layout "rewards"): one line per
// experience or money amount, item, style or text, each a text with an icon, and a second list of the items
// taken away.
//
// Lines may be added while the panel is open; the lists take them at the next draw, and the panel grows to
// its content and stays centred on the screen. The game is paused while it is open; it closes only when
// the player confirms, and then runs its close script with the player as the object.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGuiHostToken;

class CPanelRewards : public CGuiPanel
{
public:
    // What a line says and shows.
    struct CLine
    {
        CQorString m_sText;
        CQorString m_sIcon;
    };
    // No line is lower than this.
    static constexpr int32_t kMinLineHeight = 32;

    explicit CPanelRewards(CGuiManager* manager);
    ~CPanelRewards() override;

    void Draw(float frameTime) override;

    void AddExperienceLine(int32_t experience);
    void AddMoneyLine(int32_t amount);
    // The item's name and icon from the item table; an item the table lacks gives the text of StrRef 0.
    void AddItemLine(int32_t itemId);
    void AddRemovedItemLine(int32_t itemId);
    // Nothing for a style whose table entry suppresses its rewards line.
    void AddStyleLine(int32_t styleId);
    void AddTextLine(int32_t strRef, const CQorString& icon);
    void SetCloseScript(const CQorString& script) { m_sCloseScript = script; }

    // Puts the lists, the headers and the done button one below the other and centres the panel.
    void Layout();
    void OnDone(CGuiControl* control, intptr_t value);

    const std::vector<CLine>& GetRewardLines() const { return m_aRewardLines; }
    const std::vector<CLine>& GetRemovedLines() const { return m_aRemovedLines; }
    const CQorString& GetCloseScript() const { return m_sCloseScript; }
    CGuiListBox& GetRewardList() { return m_RewardList; }
    CGuiListBox& GetRemovedList() { return m_RemovedList; }
    CGuiLabel& GetHeader() { return m_Header; }
    CGuiLabel& GetRemovedHeader() { return m_RemovedHeader; }
    CGuiButton& GetDoneButton() { return m_DoneButton; }

private:
    void AddLine(std::vector<CGuiControl*>& rows, std::vector<CLine>& lines, CLine line);
    CLine ItemLine(int32_t itemId) const;

    CGuiListBox m_RewardList;
    CGuiListBox m_RemovedList;
    CGuiButton m_DoneButton;
    CGuiLabel m_Header;
    CGuiLabel m_RemovedHeader;
    // The rows built for the two lists (owned here; the lists only show them).
    std::vector<CGuiControl*> m_aRewardRows;
    std::vector<CGuiControl*> m_aRemovedRows;
    std::vector<CLine> m_aRewardLines;
    std::vector<CLine> m_aRemovedLines;
    CQorString m_sCloseScript;
    std::unique_ptr<CGuiHostToken> m_pPause;
};
