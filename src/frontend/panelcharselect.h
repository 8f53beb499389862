// CPanelCharSelect: character selection (panel 5), the first screen of a new game.
//
// The player pages through the playable characters of the "players" table (rows whose column 13 is 1),
// sees each one's name, stats, two starting styles and description, and accepts one: the name-entry panel
// asks for a name and the character summary (panel 70) then starts the game. The custom character record
// that the custom stats and style screens fill is shared through this panel.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include <cstdint>
#include <memory>
#include <vector>

// The custom character record passed between the character screens.
struct CCustomCharacter
{
    int32_t nBody = 0;
    int32_t nMind = 0;
    int32_t nSpirit = 0;
    int32_t nStyleA = -1;
    int32_t nStyleB = -1;
};

// One listed row of "players".
struct CCharacterRow
{
    int32_t nAppearance = 0;
    int8_t bFemale = 0;
    int32_t nNameStrRef = 0;
    int32_t nDescStrRef = 0;
    int32_t nStyle1NameStrRef = 35668;
    int32_t nStyle1 = -1;
    int32_t nStyle2NameStrRef = 35668;
    int32_t nStyle2 = -1;
    int32_t nBody = 0;
    int32_t nMind = 0;
    int32_t nSpirit = 0;
    int32_t nStatDescStrRef = 0;
    int32_t nRow = 0;
};

class CPanelCharSelect : public CGuiPanel
{
public:
    explicit CPanelCharSelect(CGuiManager* manager);
    ~CPanelCharSelect() override;
    // The base's, then the model view beside the panel (opened on the first call after construction).
    void SetExtent(const CGuiRect& rect) override;
    void LayoutModelView();

    void Draw(float frameTime) override;
    void LoadCharacterRows();
    void SelectRow(int32_t index);
    void CycleRow(int32_t step);
    void SelectRowByAppearance(int32_t appearance, int32_t force);
    void ReselectCurrent();
    void Accept();
    void FreeCustomRecord() { m_pCustom.reset(); }
    void FillDescription(int32_t index);
    // The name-entry panel's two endings.
    void OnNameAccepted(const CQorString& name);
    void OnNameCancelled();

    void OnBack(CGuiControl* control, intptr_t value);
    void OnAccept(CGuiControl* control, intptr_t value);
    void OnTechnique(CGuiControl* control, intptr_t value);
    void OnMaster(CGuiControl* control, intptr_t value);
    void OnPrevious(CGuiControl* control, intptr_t value);
    void OnNameLeft(CGuiControl* control, intptr_t value);
    void OnNext(CGuiControl* control, intptr_t value);
    void OnNameClick(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);
    void OnNameFocusLost(CGuiControl* control, intptr_t value);
    void OnNameWheel(CGuiControl* control, intptr_t value);
    // The second stick (26 up, 14 down) moves the description a line; page up and down (46, 47) a page.
    void OnScrollUp(CGuiControl* control, intptr_t value);
    void OnScrollDown(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value);
    void OnPageDown(CGuiControl* control, intptr_t value);
    // Shows the help text in the description list.
    void OnHelp(CGuiControl* control, intptr_t value);

    // FillDescription's index for the help text.
    static constexpr int32_t kHelpDescription = -2;

    const std::vector<CCharacterRow>& GetRows() const { return m_aRows; }
    int32_t GetCurrent() const { return m_nCurrent; }
    CCustomCharacter* GetCustom() const { return m_pCustom.get(); }
    const CQorString& GetName() const { return m_sName; }

    CGuiButton m_ButtonBack;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonTechnique;
    CGuiButton m_ButtonHelp;
    CGuiButton m_bNameStr;
    CGuiButton m_ButtonMaster;
    CGuiLabel m_LabelArrowLeft;
    CGuiLabel m_LabelArrowRight;
    CGuiLabel m_lStyle1;
    CGuiLabel m_lStyle2;
    CGuiProgressBar m_ProgressBody;
    CGuiProgressBar m_ProgressMind;
    CGuiProgressBar m_ProgressSpirit;
    CGuiLabel m_LabelBodyStat;
    CGuiLabel m_LabelMindStat;
    CGuiLabel m_LabelSpiritStat;
    CGuiLabel m_LabelStatDesc;
    CGuiListBox m_ListBoxDescStr;
    CGuiLabel m_LabelDescStr;

private:
    void PagePrevious();

    CQorString m_sName;
    int32_t m_nCurrent = -1;
    std::vector<CCharacterRow> m_aRows;
    std::unique_ptr<CCustomCharacter> m_pCustom;
    // Set once the panel is built: the model view is opened by the first extent after that.
    bool m_bBuilt = false;
};

// CPanelCharSummary: the character summary (panel 70): the chosen character's values, then Accept fades
// to black for two seconds and asks the application for a new game behind the loading screen.
class CPanelCharSummary : public CGuiPanel
{
public:
    static constexpr float kFadeSeconds = 2.0f;

    explicit CPanelCharSummary(CGuiManager* manager);
    ~CPanelCharSummary() override;
    void SetExtent(const CGuiRect& rect) override;

    void Update(float frameTime) override;
    // Draws with the renderer's frame-buffer effects off, and puts the switch back afterwards.
    void Draw(float frameTime) override;
    void SetName(const CQorString& name);
    void SetBody(int32_t n);
    void SetMind(int32_t n);
    void SetSpirit(int32_t n);
    void SetStyles(int32_t styleA, int32_t styleB);
    void SetStatDescStrRef(int32_t strRef) { m_LabelType.GetText().SetStrRef(strRef); }
    void ShowStatBars();
    void StartGame();
    int32_t GetLoadScreenRow();

    void OnAccept(CGuiControl* control, intptr_t value);
    void OnBack(CGuiControl* control, intptr_t value);
    void GoBack(CGuiControl* control, intptr_t value);
    void OnScrollUp(CGuiControl* control, intptr_t value);
    void OnScrollDown(CGuiControl* control, intptr_t value);
    void OnPageUp(CGuiControl* control, intptr_t value);
    void OnPageDown(CGuiControl* control, intptr_t value);
    void OnFocus(CGuiControl* control, intptr_t value);

    int32_t GetHealth() const { return int32_t(m_LabelHealthStat.m_nUserValue); }

    CGuiLabel m_LabelName;
    CGuiLabel m_LabelBodyStat;
    CGuiLabel m_LabelMindStat;
    CGuiLabel m_LabelSpiritStat;
    CGuiLabel m_LabelHealthStat;
    CGuiLabel m_LabelFocusStat;
    CGuiLabel m_LabelChiStat;
    CGuiLabel m_lStyleHeader1;
    CGuiLabel m_lStyleHeader2;
    CGuiLabel m_LabelType;
    CGuiLabel m_DescLabel; // before the list, which lets go of it when it is destroyed
    CGuiListBox m_LBDesc;
    CGuiProgressBar m_ProgBarBody;
    CGuiProgressBar m_ProgBarMind;
    CGuiProgressBar m_ProgBarSpirit;
    CGuiButton m_ButtonAccept;
    CGuiButton m_ButtonBack;

    int32_t m_nAppearance = -1;
    int32_t m_bFemale = -1;
    int32_t m_bCustom = 0;
    int32_t m_bStartRequested = 0;
};
