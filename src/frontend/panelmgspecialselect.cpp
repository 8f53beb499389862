#include "frontend/panelmgspecialselect.h"

#include "frontend/frontendhost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

#include <algorithm>
#include <string>

namespace
{
constexpr float kUnchosenAlpha = 0.5f;

bool Acts(intptr_t value)
{
    return value == 1 || AsGuiMouse(value) != nullptr;
}

CGuiPanelManager* PanelsOf(CGuiPanel* panel)
{
    return panel->GetManager() ? panel->GetManager()->GetPanelManager() : nullptr;
}
} // namespace

CPanelMGSpecialSelect::CPanelMGSpecialSelect(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_mgspsel");
    for (int32_t event : {6, 7, 37})
        AddEventHandler(event, this, &CPanelMGSpecialSelect::OnBack);
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    for (int32_t i = 0; i < kWeaponButtons; ++i)
    {
        LoadControl(&m_aWeapons[size_t(i)], ("bWeapon" + std::to_string(i + 1)).c_str(), true);
        for (int32_t event : {5, 41})
            m_aWeapons[size_t(i)].SetEventHandler(event, this, &CPanelMGSpecialSelect::OnWeapon);
        m_aWeapons[size_t(i)].SetVisible(false);
    }
    LoadControl(&m_ButtonStart, "ButtonStart", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonStart.SetEventHandler(event, this, &CPanelMGSpecialSelect::OnStart);
        m_ButtonBack.SetEventHandler(event, this, &CPanelMGSpecialSelect::OnBack);
    }
    EndLoadFromLayout();
}

CPanelMGSpecialSelect::~CPanelMGSpecialSelect() = default;

void CPanelMGSpecialSelect::SetMinigame(int32_t mission, const CQorString& area, const CQorString& waypoint,
                                        int32_t flag, int32_t objectId, int32_t fromList)
{
    m_nMission = mission;
    m_sArea = area;
    m_sWaypoint = waypoint;
    m_nFlag = flag;
    m_nObjectId = objectId;
    m_bFromList = fromList;
    m_aOffered.clear();
    m_aChosen.clear();
    CFrontEndHost& host = GetFrontEndHost();
    if (fromList)
    {
        for (int32_t i = 0; i < kWeaponButtons; ++i)
            if (const int32_t slot = host.GetMiniGameUnlockedSlot(i); slot != -1)
                m_aOffered.push_back(slot);
    }
    else
    {
        int32_t weapons[kWeaponButtons] = {};
        const int32_t count = std::clamp(host.GetPlayerMiniGameWeapons(weapons), 0, kWeaponButtons);
        m_aOffered.assign(weapons, weapons + count);
    }
    for (int32_t i = 0; i < kWeaponButtons; ++i)
    {
        CGuiButton& button = m_aWeapons[size_t(i)];
        const bool offered = size_t(i) < m_aOffered.size();
        button.SetVisible(offered);
        if (offered)
        {
            // The weapon's item value names it (the sample has no minigame item names).
            CQorString text;
            text.Format("%d", int(m_aOffered[size_t(i)]));
            button.GetText().SetText(text);
        }
    }
    ShowChoice();
    SetFocusControl(m_aOffered.empty() ? static_cast<CGuiControl*>(&m_ButtonStart) : &m_aWeapons[0], 0);
}

void CPanelMGSpecialSelect::ShowChoice()
{
    // Chosen weapons stand out; Start waits for a first choice when there is anything to choose.
    for (size_t i = 0; i < m_aOffered.size() && i < m_aWeapons.size(); ++i)
    {
        const bool chosen = std::find(m_aChosen.begin(), m_aChosen.end(), m_aOffered[i]) != m_aChosen.end();
        m_aWeapons[i].GetText().SetAlpha(chosen ? 1.0f : kUnchosenAlpha);
    }
    const bool ready = m_aOffered.empty() || !m_aChosen.empty();
    m_ButtonStart.GetText().SetAlpha(ready ? 1.0f : kUnchosenAlpha);
}

void CPanelMGSpecialSelect::OnWeapon(CGuiControl* control, intptr_t value)
{
    if (!Acts(value))
        return;
    for (size_t i = 0; i < m_aOffered.size() && i < m_aWeapons.size(); ++i)
    {
        if (control != &m_aWeapons[i])
            continue;
        // A chosen weapon is taken back; a fourth is not taken.
        const int32_t weapon = m_aOffered[i];
        const auto found = std::find(m_aChosen.begin(), m_aChosen.end(), weapon);
        if (found != m_aChosen.end())
            m_aChosen.erase(found);
        else if (int32_t(m_aChosen.size()) < kCarried)
            m_aChosen.push_back(weapon);
        ShowChoice();
        return;
    }
}

void CPanelMGSpecialSelect::OnStart(CGuiControl* control, intptr_t value)
{
    if (!Acts(value) || m_nMission < 0 || (!m_aOffered.empty() && m_aChosen.empty()))
        return;
    int32_t carried[kCarried] = {-1, -1, -1};
    std::copy(m_aChosen.begin(), m_aChosen.end(), carried);
    const int32_t mission = m_nMission;
    CGuiPanelManager* panels = PanelsOf(this);
    if (panels)
        panels->DeletePanel(kPanelMiniGameSpecialSelect);
    // This panel is gone from here on.
    GetFrontEndHost().RequestMiniGameLaunch(mission, carried);
}

void CPanelMGSpecialSelect::OnBack(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    const bool fromList = m_bFromList != 0;
    panels->DeletePanel(kPanelMiniGameSpecialSelect);
    // This panel is gone from here on; the minigame list it came from opens again.
    if (fromList)
        panels->NewPanel(kPanelMiniGameList);
}
