#include "screens/panelrewards.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "combat/styletable.h"
#include "objects/gameobject_inventory.h"

#include <string>
#include <utility>

namespace
{
// Talk-table texts of the lines: the experience and money formats and the style prefix.
constexpr int32_t kExperienceFormatStrRef = 46320;
constexpr int32_t kMoneyFormatStrRef = 46321;
constexpr int32_t kStyleGainedStrRef = 130054;
// Item table columns of the icon and the name.
constexpr int32_t kItemIconColumn = 4;
constexpr int32_t kItemNameColumn = 6;

CQorString RewardText(int32_t strRef)
{
    CQorString text;
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 1, 0);
    return text;
}

// The format's one integer conversion, whatever else the text holds: "%d" is filled in, "%%" kept as a
// percent sign, and any other conversion left as it stands.
CQorString FormatAmount(const CQorString& format, int32_t amount)
{
    std::string out;
    const char* text = format.CStr();
    bool filled = false;
    for (size_t i = 0; text[i] != '\0'; ++i)
    {
        if (text[i] == '%' && text[i + 1] == '%')
        {
            out += '%';
            ++i;
        }
        else if (text[i] == '%' && text[i + 1] == 'd' && !filled)
        {
            out += std::to_string(amount);
            filled = true;
            ++i;
        }
        else
            out += text[i];
    }
    return CQorString(out.c_str());
}
} // namespace

CPanelRewards::CPanelRewards(CGuiManager* manager) : CGuiPanel(manager) {}

void CPanelRewards::AddLine(std::vector<CLine>& lines, CLine line)
{
    lines.push_back(std::move(line));
    m_fAutoCloseTime = kShownSeconds;
}

void CPanelRewards::AddExperienceLine(int32_t experience)
{
    AddLine(m_aRewardLines, {FormatAmount(RewardText(kExperienceFormatStrRef), experience), "ui_ex_xpoints"});
}

void CPanelRewards::AddMoneyLine(int32_t amount)
{
    AddLine(m_aRewardLines, {FormatAmount(RewardText(kMoneyFormatStrRef), amount), "ui_i_money"});
}

CPanelRewards::CLine CPanelRewards::ItemLine(int32_t itemId) const
{
    const C2DA* pItems = g_pRules != nullptr ? g_pRules->GetTable(ITEM_TABLE_INDEX) : nullptr;
    if (pItems == nullptr || itemId < 0 || itemId >= pItems->GetRowCount())
        return {RewardText(0), CQorString()};
    CLine line;
    line.m_sText = RewardText(pItems->GetIntOrZero(itemId, kItemNameColumn));
    pItems->GetCell(itemId, kItemIconColumn, line.m_sIcon);
    return line;
}

void CPanelRewards::AddItemLine(int32_t itemId)
{
    AddLine(m_aRewardLines, ItemLine(itemId));
}

void CPanelRewards::AddRemovedItemLine(int32_t itemId)
{
    AddLine(m_aRemovedLines, ItemLine(itemId));
}

void CPanelRewards::AddStyleLine(int32_t styleId)
{
    const CStyleTable& styles = CStyleTable::Shared();
    CQorString text = RewardText(kStyleGainedStrRef);
    text += RewardText(styles.GetStyleNameStrRef(uint32_t(styleId)));
    CQorString icon;
    styles.GetStyleResRef(uint32_t(styleId)).CopyToString(icon);
    AddLine(m_aRewardLines, {text, icon});
}

void CPanelRewards::AddTextLine(int32_t strRef, const CQorString& icon)
{
    AddLine(m_aRewardLines, {RewardText(strRef), icon});
}

void CPanelRewards::AddCaptionLine(const CQorString& text)
{
    AddLine(m_aRewardLines, {text, CQorString()});
}
