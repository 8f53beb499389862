// CPanelMGSpecials: the minigame's specials heads-up display (panel 90, layout "kyv_mgspecials"): the icons
// of the three special weapons the ship carries, the selected one bright at the first slot's place and the
// others dimmed, the selected one's name, and for a mission started from the minigame list the score and the
// high score. The mission opens it and closes it with itself; it handles no input.
#pragma once

#include "base/2da.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <array>
#include <cstdint>

class CPanelMGSpecials : public CGuiPanel
{
public:
    static constexpr int32_t kSlots = 3;
    // Columns of a weapon's "mgweapons" row: its name's string reference and its icon.
    static constexpr int32_t kNameColumn = 16;
    static constexpr int32_t kIconColumn = 18;

    explicit CPanelMGSpecials(CGuiManager* manager);
    ~CPanelMGSpecials() override;

    // The three carried weapons ("mgweapons" rows, -1 for an empty slot); slot 0 is selected when filled.
    void SetSpecials(const int32_t rows[kSlots]);
    // The player changed the special by `step` (+1 or -1): the icons turn to put the new one first.
    void CycleSpecial(int32_t step);
    void SetScore(int32_t score);
    void SetHighScore(int32_t score);

    int32_t GetCurrentSpecial() const { return m_nCurrentSpecial; }
    int32_t GetSpecialCount() const { return m_nSpecialCount; }
    int32_t GetSlotWeapon(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_aSlotWeapons[size_t(slot)] : -1; }
    // The place (0 the selected one's, 1, 2) the icon of a slot now occupies.
    int32_t GetLabelPosition(int32_t slot) const
    {
        return slot >= 0 && slot < kSlots ? m_aLabelPositions[size_t(slot)] : -1;
    }
    const CGuiRect& GetSlotRect(int32_t position) const { return m_aSlotRects[size_t(position)]; }
    int32_t GetHighScore() const { return m_nHighScore; }
    bool HasScoreLabels() const { return m_bScoreLabels; }

    std::array<CGuiLabel, kSlots> m_aLabelSpecial;
    CGuiLabel m_LabelName;
    CGuiLabel m_LabelHigh;
    CGuiLabel m_LabelHighS;
    CGuiLabel m_LabelScoreH;
    CGuiLabel m_LabelScoreHS;
    CGuiLabel m_LabelScore;
    CGuiLabel m_LabelScoreS;

private:
    // Whether the running mission was started from the minigame list (only then are scores shown).
    static bool MissionStartedFromList();
    // "LabelName" shows the weapon's name and is as wide as it.
    void ShowName(int32_t weapon);
    CQorString WeaponIcon(int32_t weapon) const;

    std::array<CGuiRect, kSlots> m_aSlotRects{};
    std::array<int32_t, kSlots> m_aLabelPositions{0, 1, 2};
    std::array<int32_t, kSlots> m_aSlotWeapons{-1, -1, -1};
    int32_t m_nCurrentSpecial = -1;
    int32_t m_nSpecialCount = 0;
    int32_t m_nHighScore = -1;
    bool m_bScoreLabels = false;
    C2DA m_Weapons;
};
