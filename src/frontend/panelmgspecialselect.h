// CPanelMGSpecialSelect: the minigame weapon choice (panel 87, layout "kyv_mgspsel"). Opened when a mission
// could carry more weapons than it takes: it lists the weapons on offer (the options' unlocked minigame
// slots when started from the minigame list, else the player's minigame weapons), the player picks up to
// three in order, and Start launches the mission with them through the application's minigame launch.
// Each weapon shows the name its "mgweapons" row gives; the focused one's description stands below.
#pragma once

#include "base/2da.h"
#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <array>
#include <vector>

class CPanelMGSpecialSelect : public CGuiPanel
{
public:
    static constexpr int32_t kWeaponButtons = 10;
    static constexpr int32_t kCarried = 3;

    explicit CPanelMGSpecialSelect(CGuiManager* manager);
    ~CPanelMGSpecialSelect() override;

    // Keeps the mission's values, lists the weapons on offer (from the options' unlocked slots when
    // `fromList` is set, else the player's) and focuses the first weapon (Start without one).
    void SetMinigame(int32_t mission, const CQorString& area, const CQorString& waypoint, int32_t flag,
                     int32_t objectId, int32_t fromList);

    const std::vector<int32_t>& GetOffered() const { return m_aOffered; }
    const std::vector<int32_t>& GetChosen() const { return m_aChosen; }
    int32_t GetMission() const { return m_nMission; }

    void OnWeapon(CGuiControl* control, intptr_t value);
    void OnStart(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnWeaponFocus(CGuiControl* control, intptr_t value);

    // Columns of a weapon's "mgweapons" row.
    static constexpr int32_t kNameColumn = 16;
    static constexpr int32_t kDescriptionColumn = 19;

    CGuiLabel m_LabelTitle;
    std::array<CGuiButton, kWeaponButtons> m_aWeapons;
    CGuiButton m_ButtonStart;
    CGuiButton m_ButtonBack;
    CGuiLabel m_LabelDescStr;

private:
    void ShowChoice();
    // The talk-table reference in `column` of the weapon's row, -1 when the row or cell is missing.
    int32_t WeaponStrRef(int32_t weapon, int32_t column) const;

    int32_t m_nMission = -1;
    CQorString m_sArea;
    CQorString m_sWaypoint;
    int32_t m_nFlag = 0;
    int32_t m_nObjectId = -1;
    int32_t m_bFromList = 0;
    std::vector<int32_t> m_aOffered;
    std::vector<int32_t> m_aChosen;
    C2DA m_Weapons;
};
