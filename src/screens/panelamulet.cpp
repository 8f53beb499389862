/*
 * Builds the amulet view and fills it with the worn gems and the player's scores. The constructor
 * does the whole job in a fixed order: controls are bound between the start and end of the layout
 * load, and then gems and numbers are written into them. Score labels live in a map keyed by
 * layout name, which is how ShowStats finds them.
 */
#include "screens/panelamulet.h"

#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "platform/crt/crt.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t kAmuletViewBackHelpStrRef = 130071;
// A label that ShowStats writes must be named here; otherwise its lookup gives null and the number
// is silently left out.
const char* const kAmuletViewLabels[] = {
    "LabelBaseScores", "LabelBody",       "LabelHealth",      "LabelSpirit",      "LabelChi",       "LabelMind",
    "LabelFocus",      "lTitle",          "lCharm1",          "lCharm2",          "lIntui1",        "lIntui2",
    "lIntimi1",        "lIntimi2",        "lCharm",           "lIntui",           "lIntimi",        "LabelBodyDisplay",
    "LabelHealthDisp", "LabelSpiritDisp", "LabelChiDisplay",  "LabelMindDisplay", "LabelFocusDisp", "lCharm1Score",
    "lCharm2Score",    "lIntui1Score",    "lIntui2Score",     "lIntimi1Score",    "lIntimi2Score",  "lNumCharm",
    "lNumIntui",       "lNumIntimi"};
} // namespace

CPanelAmulet::CPanelAmulet(CGuiManager* manager) : CPanelAmuletBase(manager)
{
    StartLoadFromLayout("kyv_amulet3");
    LoadControl(&m_BackButton, "ButtonBack", true);
    for (int32_t event : {5, 41})
        m_BackButton.SetEventHandler(event, this, &CPanelAmulet::OnClose);
    m_BackButton.SetEventHandler(29, this, &CPanelAmulet::OnFocusHelp);
    // OnBlurHelp belongs to the base class, so the object pointer is cast to match the member
    // pointer's class.
    m_BackButton.SetEventHandler(30, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::OnBlurHelp);
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        if (CGuiPanel* help = panels->NewPanel(kPanelHelpBar))
            help->SetActive(true);
    }
    LoadControl(&m_Amulet, "LabelAmulet", true);
    LoadControl(&m_DescBox, "LBDescription", true);
    LoadControl(&m_ButtonBLabel, "LabelButtonB", true);
    LoadControl(&m_ButtonBText, "LabelButtonBText", true);
    LoadControl(&m_Title, "LabelTitle", true);
    // Null leaves the sockets' opacity as the layout set it.
    BindSockets(nullptr);
    ShowAmuletImage();
    for (const char* name : kAmuletViewLabels)
    {
        // The panel works with the raw pointer while the map owns the label; moving the unique_ptr
        // into the map does not change the label's address.
        auto label = std::make_unique<CGuiLabel>();
        LoadControl(label.get(), name, true);
        m_Labels[name] = std::move(label);
    }
    EndLoadFromLayout();
    ShowSocketGems();
    ShowStats();
    AddEventHandler(6, this, &CPanelAmulet::OnClose);
    AddEventHandler(37, this, &CPanelAmulet::OnClose);
    SetFocusControl(&m_BackButton, 0);
}

CPanelAmulet::~CPanelAmulet()
{
    // The labels die with the map, before the base class destructor runs, so the panel must drop
    // its pointers to them first.
    for (auto& entry : m_Labels)
        ForgetControl(entry.second.get());
}

CGuiLabel* CPanelAmulet::GetScoreLabel(const char* name) const
{
    const auto it = m_Labels.find(name);
    return it != m_Labels.end() ? it->second.get() : nullptr;
}

void CPanelAmulet::ShowStats()
{
    CPlayerCreature* player = Player();
    if (player == nullptr)
        return;
    // Attributes are shown as at least 1, the three meters as at least 0, and the last three
    // values unclamped. A body of 0 thus reads 1 in LabelBodyDisplay, lCharm1Score and
    // lIntimi2Score alike.
    const int32_t body = std::max(1, player->GetBody());
    const int32_t mind = std::max(1, player->GetMind());
    const int32_t spirit = std::max(1, player->GetSpirit());
    const std::pair<const char*, int32_t> values[] = {
        {"LabelBodyDisplay", body},
        {"LabelMindDisplay", mind},
        {"LabelSpiritDisp", spirit},
        {"LabelHealthDisp", std::max(0, player->GetHealthBase())},
        {"LabelChiDisplay", std::max(0, player->GetChiBase())},
        {"LabelFocusDisp", std::max(0, crt::FloatToInt(player->m_FocusMeter.GetMaximum()))},
        {"lCharm1Score", body},
        {"lCharm2Score", mind},
        {"lIntui1Score", spirit},
        {"lIntui2Score", mind},
        {"lIntimi1Score", spirit},
        {"lIntimi2Score", body},
        {"lNumCharm", player->GetCharm()},
        {"lNumIntui", player->GetIntuition()},
        {"lNumIntimi", player->GetIntimidate()},
    };
    for (const auto& [name, value] : values)
        if (CGuiLabel* label = GetScoreLabel(name))
            label->GetText().SetText(CQorString(std::to_string(value).c_str()));
}

void CPanelAmulet::OnClose(CGuiControl* control, intptr_t value)
{
    // This asks for the deletion of the very panel it runs in, so keep it the last step and touch
    // no member afterwards.
    if (CGuiPanelManager* panels = PanelsOf(this); panels != nullptr && IsGuiPress(value))
        panels->DeletePanel(kPanelAmulet);
}

void CPanelAmulet::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    // Any other control gets the same string that OnBlurHelp sets.
    SetHelp(control == &m_BackButton ? kAmuletViewBackHelpStrRef : 130138);
}
