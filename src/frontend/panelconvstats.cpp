/*
 * Loads the panel's controls from its layout and writes nine numbers into its labels from the
 * player creature. The constructor runs the whole sequence: it loads the controls, attaches the
 * close handlers, ends the layout load and calls FillScores, which uses fixed numbers when there
 * is no player. The button and the panel-wide events share one handler, OnClose, which has the
 * panel manager delete the panel.
 */
#include "frontend/panelconvstats.h"

#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"

#include <algorithm>
#include <string>
#include <utility>

namespace
{

void ShowConvStat(CGuiLabel& label, int32_t value)
{
    label.GetText().SetText(CQorString(std::to_string(value).c_str()));
}
} // namespace

CPanelConvStats::CPanelConvStats(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_convstats");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_LabelTitle, "LabelTitle"},     {&m_lBackground, "lBackground"},
        {&m_lCharm, "lCharm"},             {&m_lCharm1, "lCharm1"},
        {&m_lCharm2, "lCharm2"},           {&m_lNumCharm, "lNumCharm"},
        {&m_lCharm1Score, "lCharm1Score"}, {&m_lCharm2Score, "lCharm2Score"},
        {&m_lIntuition, "lIntuition"},     {&m_lIntui1, "lIntui1"},
        {&m_lIntui2, "lIntui2"},           {&m_lNumIntui, "lNumIntui"},
        {&m_lIntui1Score, "lIntui1Score"}, {&m_lIntui2Score, "lIntui2Score"},
        {&m_lIntimidate, "lIntimidate"},   {&m_lIntimi1, "lIntimi1"},
        {&m_lIntimi2, "lIntimi2"},         {&m_lNumIntim, "lNumIntim"},
        {&m_lIntimi1Score, "lIntimi1Score"}, {&m_lIntimi2Score, "lIntimi2Score"},
        {&m_ButtonClose, "ButtonClose"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);
    for (int32_t event : {5, 41})
        m_ButtonClose.SetEventHandler(event, this, &CPanelConvStats::OnClose);
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelConvStats::OnClose);
    EndLoadFromLayout();
    FillScores();
}

CPanelConvStats::~CPanelConvStats() = default;

void CPanelConvStats::FillScores()
{
    // These are the numbers shown without a player: 0 for each skill and 1 for each base score,
    // the same floor that a stored score gets below. The skills themselves have no floor and show
    // as read.
    int32_t charm = 0, intuition = 0, intimidate = 0;
    int32_t body = 1, mind = 1, spirit = 1;
    if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
    {
        charm = player->GetCharm();
        intuition = player->GetIntuition();
        intimidate = player->GetIntimidate();
        // A stored score below 1 shows as 1, as everywhere the player sees it.
        body = std::max(player->GetBody(), 1);
        mind = std::max(player->GetMind(), 1);
        spirit = std::max(player->GetSpirit(), 1);
    }
    // Each base score feeds two skills and so appears twice: Charm pairs body with mind, Intuition
    // spirit with mind, and Intimidate spirit with body.
    ShowConvStat(m_lNumCharm, charm);
    ShowConvStat(m_lCharm1Score, body);
    ShowConvStat(m_lCharm2Score, mind);
    ShowConvStat(m_lNumIntui, intuition);
    ShowConvStat(m_lIntui1Score, spirit);
    ShowConvStat(m_lIntui2Score, mind);
    ShowConvStat(m_lNumIntim, intimidate);
    ShowConvStat(m_lIntimi1Score, spirit);
    ShowConvStat(m_lIntimi2Score, body);
}

void CPanelConvStats::OnClose(CGuiControl* /*control*/, intptr_t value)
{
    // The values 0 and -1 leave the panel open; any other value closes it. The deletion is the
    // last step, so no member is used after it.
    if (value == 0 || value == -1)
        return;
    if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
        panels->DeletePanel(kPanelType);
}
