// CPanelFloatStyle: the floating style selector of the heads-up display (layout "kyv_floatstyle").
//
// Shows the player's ten style quick slots, either as the four directions of the pad's cross (slots 0-3 as
// left, right, up, down) or as a row of ten numbered icons, and the name of the chosen style. In a fight a
// release of a direction switches to the slot's style (at most once every 0.5 s) and flashes its icon; a
// direction held for 0.5 s opens the quick style select (panel 81) for that slot. The GUI manager holds
// the one selector, built when an area has activated its objects; the combat HUD tells it when the
// player's chi or focus changed, and the style screens ask it to read the quick slots again.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelFloatStyle : public CGuiPanel
{
public:
    static constexpr int32_t kSlots = 10;
    // The four d-pad directions, which are quick slots 0-3.
    enum EDirection
    {
        kLeft = 0,
        kRight = 1,
        kUp = 2,
        kDown = 3,
    };
    static constexpr float kHoldSeconds = 0.5f;
    static constexpr float kSwitchCooldown = 0.5f;
    static constexpr int32_t kIconSpacing = 30;

    explicit CPanelFloatStyle(CGuiManager* manager);
    ~CPanelFloatStyle() override;

    void HandleInputEvent(int32_t event, intptr_t value) override;
    void Update(float frameTime) override;
    void Draw(float frameTime) override;

    // ---- The direction and slot inputs: 1 or -1 choose (pressed), 2 or -2 switch (released), 3 or -3 held.
    void OnRight(CGuiControl* control, intptr_t value);
    void OnLeft(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);
    // A numbered slot in ten-slot mode, with the positive values.
    void OnSlotInput(int32_t slot, int32_t value);

    // Reads the quick slots again (only marks a redraw while the panel is not active).
    void RefreshSlots(int32_t flag) override;
    void SetCurrentStyle(int32_t styleId, int32_t flag) override;
    void PokeLeft();
    // In a fight switches to the slot's style; out of one only highlights the slot.
    void SelectSlot(int32_t slot, int32_t flag);
    CGuiRect GetNameRect() const { return m_LabelStyleName.GetExtent(); }
    void SetShown(int32_t flag);
    // y of the style name while shown, else 480.
    int32_t GetNameTop() const;
    // The player's chi or focus changed: slots whose lock changed are drawn again.
    void OnStatsChanged() override;
    // While the player holds an improvised weapon the selector is dimmed.
    void SetImprovisedWeapon(int32_t flag) override;

    void SetDpadMode(int32_t flag);
    void HandleStyleInput(int32_t value);
    void SetAlpha(float alpha);
    float GetSelectorAlpha() const { return m_fSelectorAlpha; }
    static int32_t GetDpadModeFlag();

    CGuiLabel m_LabelStyleName;
    CGuiLabel m_LabelFlash;
    CGuiLabel m_aIcons[kSlots];
    CGuiLabel m_aHotKeys[kSlots];
    CGuiLabel m_LabelCross;
    CGuiLabel m_LabelCrossLeft;
    CGuiLabel m_LabelCrossRight;
    CGuiLabel m_LabelCrossUp;
    CGuiLabel m_LabelCrossDown;
    CGuiLabel m_LabelLeft;
    CGuiLabel m_LabelRight;
    CGuiLabel m_LabelUp;
    CGuiLabel m_LabelDown;
    CGuiLabel m_lExploreDir;

    int32_t m_bRedrawPending = 0;
    int32_t m_nPendingStyleName = -1;
    float m_fHoldTime = 0.0f;
    int32_t m_bHolding = 0;
    float m_fCooldown = 0.0f;
    int32_t m_nChosenSlot = -1;
    int32_t m_nCurrentStyle = -1;
    int32_t m_bForce = 0;
    int32_t m_aFocusNeeded[kSlots] = {};
    int32_t m_aChiNeeded[kSlots] = {};
    int32_t m_aChiLocked[kSlots] = {};
    int32_t m_aFocusLocked[kSlots] = {};
    float m_fSelectorAlpha = 1.0f;
    // The turn of "lExploreDir" in degrees: the direction the cross last pointed out of a fight.
    float m_fExploreArrowRotation = 0.0f;

private:
    // The four direction operations share these steps.
    void DirectionInput(int32_t direction, int32_t value);
    void ShowStyleName(int32_t styleId);
    void HighlightSlot(int32_t slot);
    void ShowDpadChoice(int32_t direction);
    void ShowDpadExplore(int32_t direction);
    void SetExploreArrow(int32_t direction);
    void FlashSlot(int32_t slot);
    void UpdateSlotImage(int32_t slot);
    bool IsStyleLocked(int32_t slot) const;
    void StartSlotStyle(int32_t slot);
    // The label that shows a slot in the current mode; null for a slot it does not show.
    CGuiLabel* SlotLabel(int32_t slot);
    CGuiLabel* CrossLabel(int32_t direction);
    // The slot holding the style, -1 when none.
    int32_t FindSlotOfStyle(int32_t styleId) const;
};
