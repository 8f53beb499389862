// CPanelStyleQuick: the quick style select (panel 81, layout "kyv_stylequick"), a small pop-up list that the
// floating style selector opens beside a quick slot held for half a second. It lists the styles the player
// may map, ordered by name; choosing one puts it into that quick slot (and in a fight switches to it at
// once). The game stays paused while it is open, and the selector's name label hides meanwhile.
#pragma once

#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>
#include <vector>

class CGuiHostToken;

class CPanelStyleQuick : public CGuiPanel
{
public:
    static constexpr int32_t kPanelType = 81;

    struct CEntry
    {
        CQorString m_sName;
        CQorString m_sIcon;
        int32_t m_nStyleId = -1;
        int32_t m_nLevel = 0;
    };

    explicit CPanelStyleQuick(CGuiManager* manager);
    ~CPanelStyleQuick() override;

    void Draw(float frameTime) override;

    // Moves the list's focus to the row of that style (none when no row has it); 1.
    int32_t SelectStyle(int32_t styleId);
    // Puts the panel's left edge 2 units left of the slot and its bottom 2 units below the slot's bottom.
    void PlaceAtSlot(int32_t x, int32_t y, int32_t width, int32_t height);

    void OnChoose(CGuiControl* control, intptr_t value);
    void OnClose(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnUp(CGuiControl* control, intptr_t value);
    void OnDown(CGuiControl* control, intptr_t value);

    const std::vector<CEntry>& GetEntries() const { return m_aEntries; }

    CGuiLabel m_LabelTitle;
    CGuiListBox m_ListBoxStyles;
    CGuiLabel m_aLabelIcons[4];
    CGuiLabel m_aLabelLevels[4];
    CGuiButton m_ButtonCancel;
    int32_t m_nQuickSlot = 0;
    int32_t m_bLabelsDirty = 0;
    int32_t m_bSelectorWasFading = 0;

private:
    void BuildEntries();
    void BuildList();
    void FillSideLabels();
    void CloseSelf();

    std::unique_ptr<CGuiHostToken> m_pPause;
    std::vector<CEntry> m_aEntries;
};
