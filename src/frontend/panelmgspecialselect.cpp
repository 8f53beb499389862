/*
 * Lets the player pick the weapons a minigame mission is launched with. The constructor only loads
 * the controls and the weapon table and leaves the weapon buttons hidden, so SetMinigame has to
 * follow before the panel is of use. Button i stands for m_aOffered[i], while m_aChosen holds
 * weapon values in the order they were picked. A press goes through OnWeapon, which edits
 * m_aChosen and has ShowChoice redraw the result. OnStart and OnBack both delete the panel, so
 * they copy the members they still need into locals first.
 */
#include "frontend/panelmgspecialselect.h"

#include "base/qordebug.h"
#include "frontend/frontendhost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

#include <algorithm>
#include <string>

namespace
{
// Dims the text only: a dimmed Start still has its handlers, and OnStart itself refuses the press.
constexpr float kUnchosenAlpha = 0.5f;

} // namespace

CPanelMGSpecialSelect::CPanelMGSpecialSelect(CGuiManager* manager)
    : CGuiPanel(manager), m_Weapons(CResRef("mgweapons"), 0)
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
        m_aWeapons[size_t(i)].SetEventHandler(29, this, &CPanelMGSpecialSelect::OnWeaponFocus);
        m_aWeapons[size_t(i)].SetVisible(false);
    }
    LoadControl(&m_ButtonStart, "ButtonStart", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    LoadControl(&m_LabelDescStr, "LabelDescStr", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonStart.SetEventHandler(event, this, &CPanelMGSpecialSelect::OnStart);
        m_ButtonBack.SetEventHandler(event, this, &CPanelMGSpecialSelect::OnBack);
    }
    EndLoadFromLayout();
    if (!m_Weapons.Load2DArray())
        QOR_WARNING("CPanelMGSpecialSelect::LoadWeapons(): Couldn't open and load mgweapons.2da");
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
    // Empty slots are skipped, so the offer has no gaps: slots 4, -1, 9 give m_aOffered = {4, 9},
    // shown on the first two buttons.
    if (fromList)
    {
        for (int32_t i = 0; i < kWeaponButtons; ++i)
            if (const int32_t slot = host.GetMiniGameUnlockedSlot(i); slot != -1)
                m_aOffered.push_back(slot);
    }
    else
    {
        int32_t weapons[kWeaponButtons] = {};
        // The count becomes a pointer range into a ten-element array, so it is held to 0..10;
        // anything else would read outside it.
        const int32_t count = std::clamp(host.GetPlayerMiniGameWeapons(weapons), 0, kWeaponButtons);
        m_aOffered.assign(weapons, weapons + count);
    }
    for (int32_t i = 0; i < kWeaponButtons; ++i)
    {
        CGuiButton& button = m_aWeapons[size_t(i)];
        const bool offered = size_t(i) < m_aOffered.size();
        button.SetVisible(offered);
        if (!offered)
            continue;
        const int32_t weapon = m_aOffered[size_t(i)];
        if (const int32_t name = WeaponStrRef(weapon, kNameColumn); name != -1)
        {
            button.GetText().SetStrRef(name);
        }
        else
        {
            // A weapon the table does not name still has to be told apart from the others.
            CQorString text;
            text.Format("%d", int(weapon));
            button.GetText().SetText(text);
        }
    }
    ShowChoice();
    m_LabelDescStr.GetText().SetText(CQorString());
    // Called directly so that the description matches the first weapon without waiting for a focus
    // event.
    if (!m_aOffered.empty())
        OnWeaponFocus(&m_aWeapons[0], 1);
    SetFocusControl(m_aOffered.empty() ? static_cast<CGuiControl*>(&m_ButtonStart) : &m_aWeapons[0], 0);
}

int32_t CPanelMGSpecialSelect::WeaponStrRef(int32_t weapon, int32_t column) const
{
    int32_t strRef = -1;
    // The range test comes first, so a weapon value without a row never reaches the cell lookup.
    if (weapon < 0 || weapon >= m_Weapons.GetRowCount() || !m_Weapons.GetIntByIndex(weapon, column, strRef))
        return -1;
    return strRef;
}

// Finds the weapon by comparing the control's address with the buttons. A weapon without a
// description clears the label, so the previous weapon's text does not linger.
void CPanelMGSpecialSelect::OnWeaponFocus(CGuiControl* control, intptr_t value)
{
    for (size_t i = 0; i < m_aOffered.size() && i < m_aWeapons.size(); ++i)
    {
        if (control != &m_aWeapons[i])
            continue;
        const int32_t description = WeaponStrRef(m_aOffered[i], kDescriptionColumn);
        if (description != -1)
            m_LabelDescStr.GetText().SetStrRef(description);
        else
            m_LabelDescStr.GetText().SetText(CQorString());
        return;
    }
}

void CPanelMGSpecialSelect::ShowChoice()
{
    // Chosen weapons stand out; Start waits for a first choice when there is anything to choose.
    for (size_t i = 0; i < m_aOffered.size() && i < m_aWeapons.size(); ++i)
    {
        const bool chosen = std::find(m_aChosen.begin(), m_aChosen.end(), m_aOffered[i]) != m_aChosen.end();
        m_aWeapons[i].GetText().SetAlpha(chosen ? 1.0f : kUnchosenAlpha);
    }
    // With nothing on offer Start is ready at once, or it would wait for a pick that cannot be
    // made. OnStart applies the same rule.
    const bool ready = m_aOffered.empty() || !m_aChosen.empty();
    m_ButtonStart.GetText().SetAlpha(ready ? 1.0f : kUnchosenAlpha);
}

void CPanelMGSpecialSelect::OnWeapon(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    for (size_t i = 0; i < m_aOffered.size() && i < m_aWeapons.size(); ++i)
    {
        if (control != &m_aWeapons[i])
            continue;
        // A chosen weapon is taken back; a fourth is not taken.
        const int32_t weapon = m_aOffered[i];
        // With {2, 5, 7} chosen, pressing 9 changes nothing; pressing 5 leaves {2, 7}, and 9 then
        // gives {2, 7, 9}.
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
    // m_nMission is -1 until SetMinigame sets it, so Start does nothing before that.
    if (!IsGuiPress(value) || m_nMission < 0 || (!m_aOffered.empty() && m_aChosen.empty()))
        return;
    // Unpicked slots stay -1: {2, 7} is sent as {2, 7, -1}. The copy has no bound of its own and
    // relies on OnWeapon keeping m_aChosen within kCarried.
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
    // Read before DeletePanel, as the member goes with the panel.
    const bool fromList = m_bFromList != 0;
    panels->DeletePanel(kPanelMiniGameSpecialSelect);
    // This panel is gone from here on; the minigame list it came from opens again.
    if (fromList)
        panels->NewPanel(kPanelMiniGameList);
}
