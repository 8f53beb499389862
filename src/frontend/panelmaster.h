// CPanelMaster: the master panel (panel 108, layout "kyv_master"). The player starts with the character of
// an earlier game: the manual saves are listed, the focused one's player values (body, health, spirit, chi,
// mind, focus, alignment, gold) are shown and the character select panel points at the matching character;
// Accept, after a question, loads the save as a master game (only its player goes into a new game).
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelCharSelect;
class CSaveListItem;
struct CMasterSaveValues;

class CPanelMaster : public CGuiPanel
{
public:
    static constexpr int32_t kUnreadableStrRef = 130277;
    static constexpr int32_t kGoldStrRef = 130281;
    static constexpr int32_t kConfirmStrRef = 130662;

    explicit CPanelMaster(CGuiManager* manager);
    ~CPanelMaster() override;

    void FillSaveList();
    void PreviewSave(CGuiControl* entry);
    void ShowMessage(int32_t strRef);
    void ShowMessageText(const CQorString& text);
    void ConfirmLoad(CGuiControl* control, intptr_t value);
    void LoadMaster(CGuiControl* control, intptr_t value);
    void Cancel(CGuiControl* control, intptr_t value);

    void OnPreview(CGuiControl* control, intptr_t value) { PreviewSave(control); }
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnListUp(CGuiControl* control, intptr_t value);
    void OnListDown(CGuiControl* control, intptr_t value);
    void OnNothing(CGuiControl* control, intptr_t value) {}
    void OnCloseBox(CGuiControl* control, intptr_t value);

    CPanelCharSelect* GetCharSelect() const { return m_pCharSelect; }
    int32_t GetCharSelectRow() const { return m_nCharSelectRow; }

    CGuiLabel m_LabelTitle;
    CGuiLabel m_lInstructions;
    CGuiListBox m_lbGames;
    CGuiButton m_bAccept;
    CGuiButton m_bCancel;
    CGuiButton m_bStyles;
    CGuiLabel m_lBody, m_lHealth, m_lSpirit, m_lChi, m_lMind, m_lFocus;
    CGuiLabel m_lBodyStat, m_lHealthStat, m_lSpiritStat, m_lChiStat, m_lMindStat, m_lFocusStat;
    CGuiLabel m_lAlignment;
    CGuiLabel m_lSilver;

private:
    void ShowValues(const CMasterSaveValues& values);

    CPanelCharSelect* m_pCharSelect = nullptr;
    int32_t m_nCharSelectRow = -1;
};
