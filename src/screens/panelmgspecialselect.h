// CPanelMGSpecialSelect: the special-weapon select before a minigame mission (panel 87, layout "kyv_mgspsel").
//
// The player moves up to three special weapons from the list of available ones into three slots, reads the
// focused weapon's description, and starts the mission, which receives the three choices. The candidates
// are the options' collected minigame specials when the mission was chosen from the minigame list, else
// the player creature's minigame weapons; those the options remember as the last choice start in the
// slots. Filled slots always come first: removing one moves the later ones down.
#pragma once

#include "base/2da.h"
#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <array>
#include <cstdint>
#include <vector>

// An entry of the available list: the weapon row it stands for.
class CMGSpecialItem : public CGuiIconTextLabel
{
public:
    int32_t m_nWeapon = -1;
};

class CPanelMGSpecialSelect : public CGuiPanel
{
public:
    static constexpr int32_t kSlots = 3;
    // At most this many candidates; a -1 ends the list sooner.
    static constexpr int32_t kMaxCandidates = 10;
    // Columns of a weapon's "mgweapons" row.
    static constexpr int32_t kNameColumn = 16;
    static constexpr int32_t kIconColumn = 18;
    static constexpr int32_t kDescriptionColumn = 19;
    // The message when every slot is taken.
    static constexpr int32_t kSlotsFullStrRef = 117547;

    explicit CPanelMGSpecialSelect(CGuiManager* manager);
    ~CPanelMGSpecialSelect() override;

    // The launch: the mission, the two places play returns to, a flag and a value (passed on as they are),
    // and whether the minigame list opened it (only then is there a way back).
    void SetMinigame(int32_t mission, const CQorString& name, const CQorString& second, uint8_t flag,
                     int32_t value, uint8_t fromList);

    void OnSelect(CGuiControl* control, intptr_t value);
    void OnSlotStep(CGuiControl* control, intptr_t value);
    void OnAreaStep(CGuiControl* control, intptr_t value);
    void OnPointerOver(CGuiControl* control, intptr_t value);
    void OnStart(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);

    int32_t GetSlotWeapon(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_aSlotWeapons[size_t(slot)] : -1; }
    bool IsSlotUsed(int32_t slot) const { return slot >= 0 && slot < kSlots && m_aSlotUsed[size_t(slot)] != 0; }
    int32_t GetNextSlot() const { return m_nNextSlot; }
    // The weapons of the available list, in its order.
    std::vector<int32_t> GetAvailable() const;
    int32_t GetMission() const { return m_nMission; }
    uint8_t IsFromList() const { return m_bFromList; }

    CGuiLabel m_LabelSelected;
    CGuiLabel m_LabelAvailable;
    CGuiListBox m_ListAvailable;
    CGuiIconTextLabel m_TGuiLabel;
    CGuiLabel m_LabelDescStr;
    CGuiListBox m_ListDesc;
    std::array<CGuiIconTextLabel, kSlots> m_aBtnSpecial;
    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonStart;

private:
    void LoadWeapons();
    void OnAdd();
    void OnRemove();
    void UpdateDescription();
    // A new list entry for the weapon (name and icon from its row), null when none could be made.
    CMGSpecialItem* MakeItem(int32_t weapon);
    // Puts the weapon into the next free slot.
    void FillSlot(int32_t weapon);
    // Shows the slots' weapons (an empty slot shows nothing).
    void ShowSlots();
    // Lays the list out again from the items.
    void RefillList();
    // The slot whose button has the focus, -1 for none.
    int32_t FocusedSlot() const;
    int32_t WeaponStrRef(int32_t weapon, int32_t column) const;
    CQorString WeaponIcon(int32_t weapon) const;

    std::array<int32_t, kSlots> m_aSlotWeapons{-1, -1, -1};
    std::array<uint8_t, kSlots> m_aSlotUsed{0, 0, 0};
    int32_t m_nNextSlot = 0;
    // The list's entries; the panel owns them.
    std::vector<CMGSpecialItem*> m_aItems;
    C2DA m_Weapons;
    bool m_bWeaponsLoaded = false;
    int32_t m_nMission = -1;
    CQorString m_sName;
    CQorString m_sSecond;
    uint8_t m_bFlag = 0;
    int32_t m_nValue = -1;
    uint8_t m_bFromList = 0;
};
