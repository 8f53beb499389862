// CPanelRewards: the list of what the player gained and lost (panel 67): one line per experience or money
// amount, item, style or text, each a text with an icon, and a second list of the items taken away.
//
// The lines are kept as texts and icon names; the panel draws nothing of its own yet (its layout and its
// done button come with the in-game screens), so what it would show can be read back from the two lists,
// and it closes by itself a few seconds after its last line instead of waiting for the button.
#pragma once

#include "base/qorstring.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <vector>

class CPanelRewards : public CGuiPanel
{
public:
    struct CLine
    {
        CQorString m_sText;
        CQorString m_sIcon;
    };

    // Seconds the panel stays after its last line.
    static constexpr float kShownSeconds = 4.0f;

    explicit CPanelRewards(CGuiManager* manager);

    void AddExperienceLine(int32_t experience);
    void AddMoneyLine(int32_t amount);
    // The item's name and icon from the item table; an item the table lacks gives an empty line.
    void AddItemLine(int32_t itemId);
    void AddRemovedItemLine(int32_t itemId);
    void AddStyleLine(int32_t styleId);
    void AddTextLine(int32_t strRef, const CQorString& icon);
    // A line of text as it is given (a script's caption), with no icon.
    void AddCaptionLine(const CQorString& text);
    void SetCloseScript(const CQorString& script) { m_sCloseScript = script; }

    const std::vector<CLine>& GetRewardLines() const { return m_aRewardLines; }
    const std::vector<CLine>& GetRemovedLines() const { return m_aRemovedLines; }
    const CQorString& GetCloseScript() const { return m_sCloseScript; }

private:
    CLine ItemLine(int32_t itemId) const;
    void AddLine(std::vector<CLine>& lines, CLine line);

    std::vector<CLine> m_aRewardLines;
    std::vector<CLine> m_aRemovedLines;
    CQorString m_sCloseScript;
};
